#pragma once
// What the saved records of AI orders and brains share: a value the stream cannot give is a
// damaged object record, and references are written as uids (0 for none).

#include <cstdint>
#include <istream>
#include <stdexcept>

#include "game/objects/core/game_object.h"

namespace ai_records {

[[noreturn]] inline void damaged() { throw std::runtime_error(game_object_c::badRecordError); }

template <class T>
void read(std::istream& _in, T& _value)
{
  if (!(_in >> _value)) damaged();
}

// A flag saved as a number: any number but 0 reads as set.
inline void readFlag(std::istream& _in, bool& _value)
{
  int flag = 0;
  read(_in, flag);
  _value = flag != 0;
}

inline uint32_t uidOf(const game_object_c* _object) { return _object ? _object->getUID() : 0; }

}  // namespace ai_records
