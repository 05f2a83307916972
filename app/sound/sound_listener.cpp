/*
 * Holds the listener's placement and keeps the system's pointer to it valid through its lifetime.
 * Only the system's current listener needs the lock for changes; being in a room does not matter
 * here.
 */
#include "app/sound/sound_listener.h"

#include "app/sound/room.h"
#include "app/sound/sound_system.h"

sound_listener_c::sound_listener_c(const std::string& _name)
    : name(_name.empty() ? UNNAMED_SOUND_OBJECT : _name),
      system(sound_system_c::getCurrent()),
      orientation(identityMatrix()) {
  if (system != nullptr && system->getListener() == nullptr) {
    system->setListener(this);
  }
}

sound_listener_c::~sound_listener_c() {
  // The system drops its pointer first, so the update cannot reach a listener that is being
  // destroyed.
  if (system != nullptr && system->getListener() == this) {
    system->setListener(nullptr);
  }
  if (room != nullptr) {
    // A room that is deleting its listeners has already cleared this pointer, so its list is not
    // touched.
    room->removeListener(this);
  }
}

bool sound_listener_c::isLive() const {
  return system != nullptr && system->getListener() == this;
}

void sound_listener_c::makeCurrent() {
  if (system != nullptr) {
    system->setListener(this);
  }
}

void sound_listener_c::setPosition(const vec3_c& _position) {
  sound_lock_c guard(system, isLive());
  position = _position;
}

void sound_listener_c::setVelocity(const vec3_c& _velocity) {
  sound_lock_c guard(system, isLive());
  velocity = _velocity;
}

void sound_listener_c::setOrientation(const mat3x3_c& _orientation) {
  sound_lock_c guard(system, isLive());
  orientation = _orientation;
}
