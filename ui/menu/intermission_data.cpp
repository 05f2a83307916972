#include "ui/menu/intermission_data.h"

intermission_data_c* intermission_data_c::instance_ = nullptr;

intermission_data_c* intermission_data_c::create() {
  if (!instance_) new intermission_data_c();
  return instance_;
}

void intermission_data_c::destroy() { delete instance_; }

intermission_data_c::intermission_data_c() {
  if (!instance_) instance_ = this;
}

intermission_data_c::~intermission_data_c() {
  if (instance_ == this) instance_ = nullptr;
}

std::list<intermission_data_c::entry_s>::iterator intermission_data_c::findKey(const char* _key) {
  const string_c key(_key);
  for (auto i = entries_.begin(); i != entries_.end(); ++i)
    if (equalsNoCase(i->key, key)) return i;
  return entries_.end();
}

void intermission_data_c::push_back(const char* _key, const char* _value) {
  entries_.push_back(entry_s{string_c(_key), string_c(_value)});
}

const char* intermission_data_c::get(const char* _key) const {
  const auto found = const_cast<intermission_data_c*>(this)->findKey(_key);
  return found == entries_.end() ? missing_.c_str() : found->value.c_str();
}

void intermission_data_c::remove(const char* _key) {
  const auto found = findKey(_key);
  if (found != entries_.end()) entries_.erase(found);
}
