#pragma once
// The allocation failure the engine reports when a library cannot get memory for its state.

#include <new>

class bad_allocation_c : public std::bad_alloc {
public:
  const char* what() const noexcept override { return "bad allocation"; }
};
