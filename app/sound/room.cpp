/*
 * Moves sources between the sound system's own list and a room's list, and keeps listeners, which
 * have no list in the system. A room counts as active only through its environment, and an
 * environment only while the system points at it; changes made then hold the system's lock, others
 * skip it. Destroying a room deletes its sources and listeners, and destroying an environment
 * deletes its rooms first.
 */
#include "app/sound/room.h"

#include "app/sound/sound_listener.h"
#include "app/sound/sound_source.h"
#include "app/sound/sound_system.h"

#include <algorithm>

namespace {

template <class T>
bool contains(const std::list<T*>& _list, const T* _item) {
  return std::find(_list.begin(), _list.end(), _item) != _list.end();
}

}  // namespace

room_c::room_c(const std::string& _name)
    : system(sound_system_c::getCurrent()), name(_name.empty() ? UNNAMED_SOUND_OBJECT : _name) {}

room_c::~room_c() {
  if (environment != nullptr) {
    environment->removeRoom(this);
  }
  // Not active any more (an environment stops being current first), so no lock is needed.
  for (sound_source_c* source : sources) {
    // With its room cleared, the source's destructor does not call removeSource, which would
    // change the list this loop walks.
    source->setRoom(nullptr);
    delete source;
  }
  for (sound_listener_c* listener : listeners) {
    listener->setRoom(nullptr);
    delete listener;
  }
}

void room_c::detachSystem() {
  system = nullptr;
  for (sound_source_c* source : sources) {
    source->detachSystem();
  }
  for (sound_listener_c* listener : listeners) {
    listener->detachSystem();
  }
}

bool room_c::isActive() const { return environment != nullptr && environment->isActive(); }

sound_source_c* room_c::addSource(sound_source_c* _source) {
  // Two null systems compare equal, so a detached room still accepts a detached source.
  if (_source == nullptr || _source->getRoom() != nullptr || _source->getSystem() != system) {
    return nullptr;
  }
  sound_lock_c guard(system, isActive());
  if (system != nullptr) {
    // A source is in the system's list or in a room's, never both, so it leaves the first before
    // joining the second.
    system->removeSource(_source);
  }
  _source->setRoom(this);
  sources.push_back(_source);
  return _source;
}

void room_c::removeSource(sound_source_c* _source) {
  if (_source == nullptr || _source->getRoom() != this) {
    return;
  }
  sound_lock_c guard(system, isActive());
  sources.remove(_source);
  // The room must be cleared before addSource below, which ignores a source that still has one.
  // That call takes the lock again, which the same thread may do.
  _source->setRoom(nullptr);
  if (system != nullptr) {
    system->addSource(_source);
  }
}

sound_listener_c* room_c::addListener(sound_listener_c* _listener) {
  if (_listener == nullptr || _listener->getRoom() != nullptr ||
      _listener->getSystem() != system) {
    return nullptr;
  }
  sound_lock_c guard(system, isActive());
  _listener->setRoom(this);
  listeners.push_back(_listener);
  return _listener;
}

void room_c::removeListener(sound_listener_c* _listener) {
  if (_listener == nullptr || _listener->getRoom() != this || !contains(listeners, _listener)) {
    return;
  }
  sound_lock_c guard(system, isActive());
  listeners.remove(_listener);
  // The listener goes back to no list: from here the room no longer deletes it, and the caller
  // must.
  _listener->setRoom(nullptr);
}

environment_c::environment_c(const std::string& _name) : room_c(_name) {
  // An environment is its own room's environment, so sources placed directly in it find their
  // acoustic parameters.
  setEnvironment(this);
  if (system != nullptr && system->getEnvironment() == nullptr) {
    system->setEnvironment(this);
  }
}

environment_c::~environment_c() {
  if (system != nullptr && system->getEnvironment() == this) {
    system->setEnvironment(nullptr);
  }
  for (room_c* room : rooms) {
    // Keeps the room's destructor from calling removeRoom and changing the list during the loop.
    room->setEnvironment(nullptr);
    delete room;
  }
  // The base must not try to leave itself.
  setEnvironment(nullptr);
}

environment_c* environment_c::getEnvironment() const {
  return const_cast<environment_c*>(this);
}

bool environment_c::isActive() const {
  return system != nullptr && system->getEnvironment() == this;
}

void environment_c::makeCurrent() {
  if (system != nullptr) {
    system->setEnvironment(this);
  }
}

void environment_c::setRollOff(float _rollOff) {
  sound_lock_c guard(system, isActive());
  rollOff = std::max(_rollOff, 0.0f);
}

void environment_c::setDopplerFactor(float _factor) {
  sound_lock_c guard(system, isActive());
  dopplerFactor = std::max(_factor, 0.0f);
}

void environment_c::setCutoffGain(float _gain) {
  sound_lock_c guard(system, isActive());
  // At 0 sources get an infinite cut-off distance. With gain 0.1 and roll-off 1, a source of
  // reference distance 2 is cut off at 2 * (1 + (10 - 1) / 1) = 20.
  cutoffGain = std::min(std::max(_gain, 0.0f), 1.0f);
}

void environment_c::detachSystem() {
  room_c::detachSystem();
  for (room_c* room : rooms) {
    room->detachSystem();
  }
}

void environment_c::removeRoom(room_c* _room) {
  if (_room == nullptr || !contains(rooms, _room)) {
    return;
  }
  sound_lock_c guard(system, isActive());
  _room->setEnvironment(nullptr);
  rooms.remove(_room);
}
