/*
 * Keeps an object's local clock and the controllers it owns, whose values are written into floats
 * of that object. Ownership is held twice, in the list here and in each controller's owner
 * pointer, and adding, removing and copying change both together. setTime asks getChannelMember
 * where each value goes; the base class knows no channels, so derived classes supply them. After
 * streaming, checkStreamLinks tests that both sides of the ownership agree.
 */
#include "scene/animation.h"

#include <algorithm>

#include "scene/controller.h"

const char* const unnamedName = "(unnamed)";

animation_c::animation_c(const char* _name) : name_(_name && *_name ? _name : unnamedName) {}

animation_c::animation_c(const animation_c& _other)
    : stream_object_c(_other), name_(_other.name_), timeOffset_(_other.timeOffset_), localTime_(_other.localTime_) {
  // With the room reserved first, push_back cannot throw and lose a fresh clone.
  controllers_.reserve(_other.controllers_.size());
  try {
    for (const controller_c* c : _other.controllers_) {
      controller_c* copy = c->clone();
      copy->owner_ = this;
      controllers_.push_back(copy);
    }
  } catch (...) {
    // The destructor does not run for an object whose constructor throws, so the clones made so
    // far are deleted here.
    for (controller_c* c : controllers_) {
      c->owner_ = nullptr;
      delete c;
    }
    throw;
  }
}

animation_c::~animation_c() {
  for (controller_c* c : controllers_) {
    // A controller that still has an owner calls removeController when deleted, which would erase
    // from the list being walked.
    c->owner_ = nullptr;
    delete c;
  }
}

// Null gives an empty name here, not unnamedName as in the constructor.
void animation_c::rename(const char* _name) { name_ = _name ? _name : ""; }

float animation_c::setTime(float _time) {
  // Time 5 with offset 2 gives local time 3; a new offset takes effect at the next call.
  localTime_ = _time - timeOffset_;
  for (const controller_c* c : controllers_) {
    if (c->channel_ == channel_none) continue;
    if (float* member = getChannelMember(c->channel_)) *member = c->getValue(localTime_);
  }
  return localTime_;
}

controller_c* animation_c::getController(int _index) const {
  return _index >= 0 && _index < countControllers() ? controllers_[_index] : nullptr;
}

controller_c* animation_c::addController(controller_c* _controller, const float* _member) {
  if (!_controller || _controller->owner_) return nullptr;
  // An address without a channel resets a channel set earlier to 0.
  if (_member) _controller->channel_ = findChannel(_member);
  controllers_.push_back(_controller);
  _controller->owner_ = this;
  return _controller;
}

controller_c* animation_c::removeController(controller_c* _controller) {
  if (!_controller || _controller->owner_ != this) return nullptr;
  _controller->owner_ = nullptr;
  controllers_.erase(std::remove(controllers_.begin(), controllers_.end(), _controller), controllers_.end());
  return _controller;
}

float* animation_c::getChannelMember(int _channel) { return nullptr; }

int animation_c::findChannel(const float* _member) { return channel_none; }

int animation_c::searchChannels(const float* _member, int _first, int _last) {
  for (int channel = _first; channel <= _last; ++channel)
    if (getChannelMember(channel) == _member) return channel;
  return channel_none;
}

void animation_c::write(ofs_file_c& _out, int _version) const {
  _out << name_ << int32_t(controllers_.size());
  for (const controller_c* c : controllers_) writeObject(_out, c);
  _out << timeOffset_ << localTime_;
}

void animation_c::read(ifs_file_c& _in, int _version) {
  _in >> name_;
  // Entries are filled as they are read, so a failed read leaves only what was read to discard.
  controllers_.clear();
  const int count = readStreamCount(_in, 4);
  controllers_.reserve(count);
  for (int i = 0; i < count; ++i) controllers_.push_back(readObjectAs<controller_c>(_in));
  _in >> timeOffset_ >> localTime_;
}

// Forgets the pointers without deleting the controllers.
void animation_c::dropStreamLinks() { controllers_.clear(); }

void animation_c::checkStreamLinks() const {
  for (size_t i = 0; i < controllers_.size(); ++i) {
    const controller_c* c = controllers_[i];
    // The search covers the entries before i, so a controller listed twice fails at its second
    // place; the destructor would delete it twice.
    if (!c || c->owner_ != this || std::find(controllers_.begin(), controllers_.begin() + i, c) != controllers_.begin() + i)
      throw stream_error_c(controllerOwnerError);
  }
}
