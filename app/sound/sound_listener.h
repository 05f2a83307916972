#pragma once
// The ear: position, velocity and orientation (second row up, third row facing).

#include "app/sound/sound_math.h"

#include <string>

class room_c;
class sound_system_c;

class sound_listener_c {
public:
  // Joins the current sound system and becomes its listener when it has none.
  explicit sound_listener_c(const std::string& _name = std::string());
  ~sound_listener_c();
  sound_listener_c(const sound_listener_c&) = delete;
  sound_listener_c& operator=(const sound_listener_c&) = delete;

  void makeCurrent();
  void setPosition(const vec3_c& _position);
  void setVelocity(const vec3_c& _velocity);
  void setOrientation(const mat3x3_c& _orientation);

  const std::string& getName() const { return name; }
  sound_system_c* getSystem() const { return system; }
  room_c* getRoom() const { return room; }
  const vec3_c& getPosition() const { return position; }
  const vec3_c& getVelocity() const { return velocity; }
  const mat3x3_c& getOrientation() const { return orientation; }
  bool isLive() const;

  // For rooms and the sound system only.
  void setRoom(room_c* _room) { room = _room; }
  void detachSystem() { system = nullptr; }

private:
  std::string name;
  sound_system_c* system;
  room_c* room = nullptr;
  vec3_c position = zeroVector();
  vec3_c velocity = zeroVector();
  mat3x3_c orientation;
};
