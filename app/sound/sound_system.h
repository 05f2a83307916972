#pragma once
// The sound system: owner of everything audible. The first one made is the process-wide current
// system that every new source, listener, room and environment joins.

#include "app/clock/timer.h"

#include <list>

// The name of a listener or room created without one.
inline constexpr const char* UNNAMED_SOUND_OBJECT = "(unnamed)";

class environment_c;
class sound_listener_c;
class sound_source_c;

// The counter every sound clock (the system's and each source's timer_c) is built on: the one
// installed by the application (game_clocks_c) or by a test, the system's monotonic counter
// while none is. A clock keeps the counter it was built on.
const timer_counter_c& getSoundCounter();
// Null puts the sound clocks back on the system counter. The counter must outlive every clock
// built on it.
void setSoundCounter(const timer_counter_c* _counter);
// Milliseconds of the sound counter, read without any state (the update thread's pacing).
int64_t getSoundMilliseconds();

class sound_system_c {
public:
  sound_system_c();
  virtual ~sound_system_c();
  sound_system_c(const sound_system_c&) = delete;
  sound_system_c& operator=(const sound_system_c&) = delete;

  // The lock guards everything the update reads; it may be taken again by the thread that
  // holds it.
  virtual void lock() = 0;
  virtual void unlock() = 0;
  virtual void pause() = 0;
  virtual void resume() = 0;
  virtual void update() = 0;
  virtual void flushBuffers() = 0;

  void setEnvironment(environment_c* _environment);
  void setListener(sound_listener_c* _listener);
  // Takes a source of this system that has no room; else nothing.
  void addSource(sound_source_c* _source);
  void removeSource(sound_source_c* _source);

  environment_c* getEnvironment() const { return environment; }
  sound_listener_c* getListener() const { return listener; }
  const std::list<sound_source_c*>& getSources() const { return sources; }
  // The system time in seconds, which sources record when they start.
  double getSeconds() const { return clock.getSeconds(); }

  static sound_system_c* getCurrent();

  // Called by a source's destructor under the lock, so that nothing keeps its address.
  virtual void forgetSource(sound_source_c* _source);

protected:
  // Read under the lock, by the window thread and the update thread.
  mutable timer_c clock{getSoundCounter()};

private:
  std::list<sound_source_c*> sources;
  environment_c* environment = nullptr;
  sound_listener_c* listener = nullptr;
};

// Holds a sound system's lock for a scope; holds nothing for a null system or when the guarded
// object is not live (its changes are then invisible to the update).
class sound_lock_c {
public:
  explicit sound_lock_c(sound_system_c* _system, bool _live = true)
      : system(_live ? _system : nullptr) {
    if (system != nullptr) {
      system->lock();
    }
  }
  ~sound_lock_c() {
    if (system != nullptr) {
      system->unlock();
    }
  }
  sound_lock_c(const sound_lock_c&) = delete;
  sound_lock_c& operator=(const sound_lock_c&) = delete;

private:
  sound_system_c* system;
};
