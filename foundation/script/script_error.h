#pragma once
// The boundary between C++ and the interpreter. A C++ exception must never unwind through the
// interpreter's frames, and an interpreter error (a long jump) must never skip a C++ destructor:
// every function the interpreter calls catches what its C++ part throws into a script_failure_s
// (trivially destructible, so the error can be raised after the catch), and the host turns the
// interpreter's errors back into exceptions.

#include <stdexcept>
#include <string>

#include "foundation/fs/bad_allocation.h"

struct lua_State;

// An exception caught at the boundary, kept until the interpreter error is raised.
struct script_failure_s {
  bool raised = false;
  bool outOfMemory = false;
  bool pastLimit = false;  // a script_past_limit_c
  char message[1024] = {};
};

// A script call stopped because the game is closing (the window was closed, or the process was
// asked to end): not a fault of the script.
class script_stopped_c : public std::runtime_error {
public:
  explicit script_stopped_c(const std::string& _text) : std::runtime_error(_text) {}
};

// A service a script called stopped its work because the piece of script work it runs in is past
// its time limit: at the boundary it is raised as the error the call watch raises for a script
// past its limit (script_c::RUNAWAY_TEXT), so the script is stopped as the watch stops it.
class script_past_limit_c : public std::runtime_error {
public:
  script_past_limit_c(const std::string& _service, int _limitSeconds);
  int limitSeconds() const { return limitSeconds_; }

private:
  int limitSeconds_;
};

// For a long loop of a service a script calls, checked every row or so: throws
// script_past_limit_c (naming _service) when the piece of script work the calling thread is in
// is past its deadline; nothing otherwise (and nothing outside script work).
void scriptStopWhenPastLimit(const char* _service);

// Records the exception being handled; call only inside a catch block.
void scriptCatchCurrent(script_failure_s& _failure) noexcept;
// Raises the failure as an interpreter error and does not return. An out-of-memory failure is
// raised as a marker value that scriptThrowError turns back into bad_allocation_c.
int scriptRaiseFailure(lua_State* _state, const script_failure_s& _failure);

// Runs _body (which returns the number of results it pushed) and raises whatever it throws as an
// interpreter error. Every C function registered by the foundation goes through it.
template <class F>
int scriptGuard(lua_State* _state, F&& _body)
{
  script_failure_s failure;
  int results = 0;
  try {
    results = _body();
  } catch (...) {
    scriptCatchCurrent(failure);
  }
  if (failure.raised) return scriptRaiseFailure(_state, failure);
  return results;
}

// For a protected call: sets the global named by argument 1 to argument 2 (a metamethod of the
// globals table may fail).
int scriptStoreGlobal(lua_State* _state);
// The text of a string value, or of a number converted on a copy (the value itself stays a
// number); empty for every other kind of value.
std::string scriptScalarText(lua_State* _state, int _index = -1);

// Turns a failed status of the interpreter (load or protected call) with its error value on top
// of the stack into an exception: a memory error, or the out-of-memory marker, throws
// bad_allocation_c; anything else std::runtime_error with the error text. The error value is
// popped first.
[[noreturn]] void scriptThrowError(lua_State* _state, int _status);

// Pushes the value of the global _name, read in protected mode (a metatable of the globals may
// run script code); an error throws as in scriptThrowError and pushes nothing.
void scriptPushGlobal(lua_State* _state, const char* _name);
