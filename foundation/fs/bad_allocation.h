#pragma once
// The allocation failure the engine reports when a library cannot get memory for its state.

#include <new>

// Notes what the game was busy with when its memory ran out (script_watchdog_c::noteOutOfMemory).
void noteOutOfMemory() noexcept;

class bad_allocation_c : public std::bad_alloc {
public:
  bad_allocation_c() noexcept { noteOutOfMemory(); }
  const char* what() const noexcept override { return "bad allocation"; }
};
