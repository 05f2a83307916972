#pragma once
// What the game objects ask of the running level and of the pilot profiles. The level state and
// the profile manager implement these; the object manager is given them when the level makes it.

#include <cstdint>

#include "foundation/math/vector.h"

class camera_c;
class script_c;

// The statistics of the pilot profiles that kills and deaths feed.
class players_c {
public:
  virtual ~players_c() = default;
  // Adds one to kill counter _index of pilot _pilotId.
  virtual void addKillCounter(int _pilotId, int _index) = 0;
  // Sets the status of pilot _pilotId (1: shot down).
  virtual void setStatus(int _pilotId, int _status) = 0;
};

class level_services_c {
public:
  virtual ~level_services_c() = default;
  // The game time in seconds.
  virtual double getGameTime() const = 0;
  // 0 on the first tick after the level is activated, up to 100; -1 while inactive.
  virtual int getTickCount() const = 0;
  // The position of the main view's camera; false when the view has none.
  virtual bool getViewCameraPosition(vec3_c& _position) const = 0;
  // The level's script state, null when the level has none.
  virtual script_c* getScript() = 0;
  virtual bool isMissionOver() const = 0;
  // True while a multiplayer session runs: hits then keep no statistics and call no callbacks.
  virtual bool hasSession() const = 0;
  // The pilot profiles, null when there are none.
  virtual players_c* getPlayers() = 0;
  // The camera of view slot _slot (0 the main view, 1 the secondary one); null when it has none.
  virtual camera_c* getViewCamera(int /*_slot*/) { return nullptr; }
  // Queues one line of the debug overlay at a screen column and row in 0..1.
  virtual void addDebugText(float /*_x*/, float /*_y*/, const char* /*_text*/) {}

  // The running level that free functions of the game classes reach (the projection to the
  // screen, the debug texts); null when none. The level state sets itself while it exists.
  static level_services_c* getCurrent() { return current_; }
  static void setCurrent(level_services_c* _level) { current_ = _level; }

private:
  static inline level_services_c* current_ = nullptr;
};
