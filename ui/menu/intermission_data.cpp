/*
 * Stores texts in a linked list and searches it from the front, so the oldest entry of a repeated
 * key answers get and is the one remove takes. push_back, remove and clear keep bytes_ in step
 * with the entries, which the size bound relies on.
 */
#include "ui/menu/intermission_data.h"

#include <cstring>
#include <iostream>

#include "foundation/text/told_line.h"
#include "ui/gui/widget_texts.h"

intermission_data_c* intermission_data_c::instance_ = nullptr;

intermission_data_c* intermission_data_c::create() {
  // The result of new is not stored here because the constructor registers the object in
  // instance_.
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

bool intermission_data_c::push_back(const char* _key, const char* _value, const std::string& _script) {
  const size_t keyBytes = _key ? std::strlen(_key) : 0;
  const size_t valueBytes = _value ? std::strlen(_value) : 0;
  // Subtracting from the limit avoids a sum that could overflow, and testing the key first keeps
  // the second subtraction from wrapping. With 6 bytes left, a 4-byte key leaves 2, so a 2-byte
  // value fits and a 3-byte one is refused.
  if (int(entries_.size()) >= MAX_ENTRIES || keyBytes > MAX_BYTES - bytes_ ||
      valueBytes > MAX_BYTES - bytes_ - keyBytes) {
    if (!refusalTold_) {
      refusalTold_ = true;
      // The key is named by its start: it may be as long as the script's memory.
      menuRefusalLines().tell(formatString(REFUSED_LINE, _script.empty() ? "a script" : toldText(_script).c_str(),
                                       toldText(_key, INTERMISSION_KEY_SHOWN).c_str(), int(entries_.size()), bytes_,
                                       MAX_ENTRIES, MAX_BYTES));
    }
    return false;
  }
  entries_.push_back(entry_s{string_c(_key), string_c(_value)});
  bytes_ += keyBytes + valueBytes;
  return true;
}

void intermission_data_c::clear() {
  entries_.clear();
  bytes_ = 0;
  refusalTold_ = false;
}

const char* intermission_data_c::get(const char* _key) const {
  const auto found = const_cast<intermission_data_c*>(this)->findKey(_key);
  return found == entries_.end() ? missing_.c_str() : found->value.c_str();
}

void intermission_data_c::remove(const char* _key) {
  const auto found = findKey(_key);
  if (found == entries_.end()) return;
  // The sizes are read before erase destroys the entry. Removing does not rearm the refusal line;
  // only clear does.
  bytes_ -= found->key.size() + found->value.size();
  entries_.erase(found);
}
