#pragma once
// The capped allocator of interpreter states: every state the game makes holds at most a given
// number of bytes, so that what a script builds (a string, a table) is bounded. An allocation past
// the cap fails, which the interpreter turns into a memory error of the running call.

#include <cstddef>
#include <vector>

struct lua_State;

// What a state holds and may hold; the allocator's user data. Owned by whoever made the state and
// kept until the state is closed.
struct script_memory_s {
  size_t used = 0;
  size_t limit = 0;
  // An allocation was refused because of the cap since this was last cleared.
  bool refused = false;
  // Where the next full collection is due (scriptKeepCollectorAhead); 0: at COLLECT_SHARE of the
  // limit.
  size_t collectAt = 0;
};

// The interpreter cannot collect from inside its allocator, and its incremental collector lags
// behind a script that makes values with finalisers (every boxed value: they live through a second
// cycle) far enough for garbage alone to reach the cap. So a full collection runs at safe points
// (the call watch's hook, the end of a call) once a state holds more than 1/COLLECT_SHARE_DIVISOR
// of its limit, and again each time it has grown past what was live by that share or half of what
// was live, whichever is more, but at most by half of what is left below the limit: garbage never
// reaches the cap, live memory still does, and the collections cost a bounded share of the work.
constexpr size_t COLLECT_SHARE_DIVISOR = 16;

// Whether a full collection of _state is due.
bool scriptCollectionDue(lua_State* _state);
// Runs a full collection of _state when its record says one is due; unprotected (a finaliser may
// raise): call it where the interpreter may raise. Nothing for a state of another allocator.
void scriptKeepCollectorAhead(lua_State* _state);

// The lua_Alloc of capped states (_memory: a script_memory_s). Growth beyond the limit fails;
// freeing and shrinking never do.
void* scriptAllocate(void* _memory, void* _block, size_t _oldSize, size_t _newSize);

// The record of a state made with scriptAllocate; null for a state of another allocator.
script_memory_s* scriptMemoryOf(lua_State* _state);

// A new bare state that holds at most _limit bytes, with a record of its own that
// scriptCloseState frees. Null when even that could not be made.
lua_State* scriptNewState(size_t _limit);
// Closes a state (its finalisers run) and frees the record scriptNewState made for it. _name names
// the state in the last resort's line should a finaliser never return (script_watchdog.h).
void scriptCloseState(lua_State* _state, const char* _name);

// The states made by scriptNewState and not closed yet, in the order they were made. A state
// leaves the list before its finalisers run.
const std::vector<lua_State*>& scriptOpenStates();
