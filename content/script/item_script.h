#pragma once
// The runners of the Lua chunks that imported scenes and surfaces carry. Each chunk runs against
// its item in a sandbox of its own: a fresh state holding only the math, colour and engine
// packages, with the item as the global this. A chunk that does not begin with "this" (any case)
// is run as "this:" followed by the chunk, so "setVisibility(false)" hides the item.
//
// Bounds of the sandbox: a chunk that runs more than itemScriptInstructionLimit virtual machine
// instructions, or whose state would hold more than itemScriptMemoryLimit bytes, ends with a
// script error. Objects the chunk made are dealt with when its state closes (engine_objects.h);
// the item and what the chunk did not make are never deleted.

#include <cstddef>

class animation_c;
class surface_c;

constexpr long itemScriptInstructionLimit = 10000000;
constexpr size_t itemScriptMemoryLimit = size_t(64) << 20;
extern const char* const itemScriptTooLongText;  // "script stopped: it ran too long"

// Runs the chunk (null: empty) against _item, an engine object pushed as the most derived class
// of the package it belongs to. Null when the chunk loaded and ran; otherwise the message (the
// interpreter's text, which begins with the chunk's own text in quotes; an engine exception's
// text; "bad allocation" when memory ran out in engine code), valid until this runner fails again.
const char* runItemScript(const char* _text, animation_c* _item);

// The same for a chunk of a surface, with a message storage of its own: neither runner's failure
// changes the message the other returned.
const char* runSurfaceScript(const char* _text, surface_c* _surface);
