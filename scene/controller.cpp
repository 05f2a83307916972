/*
 * Holds the controller's side of the ownership link and its stream form, in which the owner is
 * written as an object reference. The destructor leaves the owner's list, so no dangling entry
 * remains there.
 */
#include "scene/controller.h"

#include <algorithm>

#include "scene/animation.h"

const char* const controllerOwnerError = "Controller not listed by its owner";

controller_c::controller_c(const char* _name, int _channel)
    : name_(_name && *_name ? _name : unnamedName), channel_(_channel) {}

controller_c::controller_c(const controller_c& _other)
    : stream_object_c(_other), name_(_other.name_), channel_(_other.channel_) {}

controller_c::~controller_c() {
  if (owner_) owner_->removeController(this);
}

void controller_c::write(ofs_file_c& _out, int _version) const {
  _out << name_;
  writeObject(_out, owner_);
  _out << uint8_t(channel_);
}

void controller_c::read(ifs_file_c& _in, int _version) {
  _in >> name_;
  owner_ = readObjectAs<animation_c>(_in);
  uint8_t channel;
  _in >> channel;
  // Only the low 8 bits are stored in the stream, so the higher bits keep their present value.
  channel_ = (channel_ & ~0xFF) | channel;
}

void controller_c::writeAlone(ofs_file_c& _out) {
  animation_c* owner = owner_;
  // write sends owner_ as a reference, so it is null for the duration and put back on both ways
  // out.
  owner_ = nullptr;
  try {
    writeObject(_out, this);
  } catch (...) {
    owner_ = owner;
    throw;
  }
  owner_ = owner;
}

void controller_c::checkStreamLinks() const {
  if (owner_ && std::find(owner_->controllers_.begin(), owner_->controllers_.end(), this) == owner_->controllers_.end())
    throw stream_error_c(controllerOwnerError);
}
