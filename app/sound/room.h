#pragma once
// Rooms group sources and listeners; an environment is a room with acoustic parameters that can
// be the sound system's current environment.

#include <list>
#include <string>

class environment_c;
class sound_listener_c;
class sound_source_c;
class sound_system_c;

class room_c {
public:
  explicit room_c(const std::string& _name = std::string());
  // Leaves its environment, then deletes every source and listener in it.
  virtual ~room_c();
  room_c(const room_c&) = delete;
  room_c& operator=(const room_c&) = delete;

  virtual environment_c* getEnvironment() const { return environment; }
  // Whether the room's environment is active.
  virtual bool isActive() const;

  // Takes a source without a room of the same system (the room then owns it); answers it, else
  // null.
  sound_source_c* addSource(sound_source_c* _source);
  // Hands a source of this room back to its system's own list.
  void removeSource(sound_source_c* _source);
  sound_listener_c* addListener(sound_listener_c* _listener);
  void removeListener(sound_listener_c* _listener);

  const std::string& getName() const { return name; }
  sound_system_c* getSystem() const { return system; }
  const std::list<sound_source_c*>& getSources() const { return sources; }
  const std::list<sound_listener_c*>& getListeners() const { return listeners; }

  // For environments only.
  void setEnvironment(environment_c* _environment) { environment = _environment; }
  // For the sound system's destruction: the room and everything in it forget the system.
  virtual void detachSystem();

protected:
  sound_system_c* system;

private:
  std::string name;
  environment_c* environment = nullptr;
  std::list<sound_source_c*> sources;
  std::list<sound_listener_c*> listeners;
};

class environment_c : public room_c {
public:
  static constexpr float speed_of_sound = 343.3f;

  // Becomes the system's current environment when it has none.
  explicit environment_c(const std::string& _name = std::string());
  ~environment_c() override;

  environment_c* getEnvironment() const override;
  // Whether it is its system's current environment.
  bool isActive() const override;

  void makeCurrent();
  void setRollOff(float _rollOff);
  void setDopplerFactor(float _factor);
  void setCutoffGain(float _gain);
  // Takes a room of this environment out of it; the room then has no environment.
  void removeRoom(room_c* _room);
  void detachSystem() override;

  float getCutoffGain() const { return cutoffGain; }
  float getRollOff() const { return rollOff; }
  float getDopplerFactor() const { return dopplerFactor; }
  float getSpeedOfSound() const { return speed_of_sound; }
  const std::list<room_c*>& getRooms() const { return rooms; }

private:
  float cutoffGain = 0.1f;
  float rollOff = 1.0f;
  float dopplerFactor = 1.0f;
  std::list<room_c*> rooms;
};
