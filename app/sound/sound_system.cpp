/*
 * Keeps the process-wide current system, the counter behind the sound clocks, and each system's
 * pointers to its environment, listener and roomless sources. Setters take the lock
 * unconditionally, and replacing an environment or listener does not delete the old one.
 */
#include "app/sound/sound_system.h"

#include "app/sound/room.h"
#include "app/sound/sound_listener.h"
#include "app/sound/sound_source.h"

#include <algorithm>
#include <atomic>

namespace {

std::atomic<const timer_counter_c*> soundCounter{nullptr};

// Made and deleted on the window thread only.
sound_system_c* currentSystem = nullptr;

}  // namespace

sound_system_c::sound_system_c() {
  // A later system does not replace the current one, and does not take over when that one is
  // destroyed.
  if (currentSystem == nullptr) {
    currentSystem = this;
  }
}

sound_system_c::~sound_system_c() {
  if (currentSystem == this) {
    currentSystem = nullptr;
  }
  // Objects that outlive the system must not call into it any more: the sources of the own
  // list, the current listener and the current environment with everything in it.
  for (sound_source_c* source : sources) {
    source->detachSystem();
  }
  if (listener != nullptr) {
    listener->detachSystem();
  }
  if (environment != nullptr) {
    environment->detachSystem();
  }
}

const timer_counter_c& getSoundCounter() {
  const timer_counter_c* counter = soundCounter.load();
  return counter ? *counter : timer_counter_c::getSystem();
}

void setSoundCounter(const timer_counter_c* _counter) { soundCounter.store(_counter); }

int64_t getSoundMilliseconds() {
  const timer_counter_c& counter = getSoundCounter();
  uint64_t frequency = counter.getFrequency();
  if (frequency == 0) frequency = 1;
  const uint64_t counts = counter.getCounter();
  // Whole seconds and remainder are scaled apart, so large counts do not overflow when multiplied
  // by 1000. At frequency 1000, 2500 counts give 2000 + 500 = 2500.
  return int64_t((counts / frequency) * 1000ull + (counts % frequency) * 1000ull / frequency);
}

sound_system_c* sound_system_c::getCurrent() { return currentSystem; }

void sound_system_c::setEnvironment(environment_c* _environment) {
  sound_lock_c guard(this);
  environment = _environment;
}

void sound_system_c::setListener(sound_listener_c* _listener) {
  sound_lock_c guard(this);
  listener = _listener;
}

void sound_system_c::addSource(sound_source_c* _source) {
  sound_lock_c guard(this);
  // The source's constructor calls this, so its system must be set by then and its room still
  // null.
  if (_source == nullptr || _source->getRoom() != nullptr || _source->getSystem() != this) {
    return;
  }
  if (std::find(sources.begin(), sources.end(), _source) == sources.end()) {
    sources.push_back(_source);
  }
}

void sound_system_c::removeSource(sound_source_c* _source) {
  sound_lock_c guard(this);
  // Removing a source that is not listed does nothing, so callers need not check.
  sources.remove(_source);
}

void sound_system_c::forgetSource(sound_source_c*) {}
