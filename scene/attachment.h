#pragma once
// Ownership through the attached flag: a texture map or shader parameter set belongs to at most one
// holder, which deletes it. The holder's slot operations share these steps.

#include <iostream>

// Empties the slot: the held object's flag is cleared and the object deleted.
template <class T>
void deleteAttached(T*& _slot) {
  if (!_slot) return;
  T* held = _slot;
  _slot = nullptr;
  held->setAttached(false);
  delete held;
}

// Puts _candidate in the slot after deleting what the slot held. A null candidate, or one that
// already belongs to another holder, leaves the slot empty and gives null; the candidate is judged
// before anything is deleted, so it is never used after deletion. Setting the slot to what it
// already holds changes nothing.
template <class T>
T* replaceAttached(T*& _slot, T* _candidate) {
  if (_candidate && _candidate == _slot) return _candidate;
  const bool refused = !_candidate || _candidate->isAttached();
  deleteAttached(_slot);
  if (refused) return nullptr;
  _slot = _candidate;
  _candidate->setAttached(true);
  return _candidate;
}

// A destructor's report of an object deleted while a holder still owned it. Destructors never
// throw, so the misuse becomes a line on the log stream.
inline void reportAttachedDeletion(const char* _message) noexcept {
  try {
    std::clog << _message << std::endl;
  } catch (...) {
  }
}
