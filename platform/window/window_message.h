#pragma once
// The messages the main window's procedure reads, with their Windows numbers and field layout:
// the event layer turns SDL events into these so that the procedure keeps the shape the game's
// input code expects (virtual-key codes, repeat counts, UTF-16 character units, wheel deltas).

#include <cstdint>

enum window_message_e : uint32_t {
  wm_null = 0x0000,
  wm_destroy = 0x0002,
  wm_close = 0x0010,
  wm_quit = 0x0012,
  wm_erasebkgnd = 0x0014,
  wm_activateapp = 0x001C,
  wm_setcursor = 0x0020,
  wm_displaychange = 0x007E,
  wm_keydown = 0x0100,
  wm_keyup = 0x0101,
  wm_char = 0x0102,
  wm_syskeydown = 0x0104,
  wm_syskeyup = 0x0105,
  wm_syschar = 0x0106,
  wm_syscommand = 0x0112,
  wm_mousemove = 0x0200,
  wm_lbuttondown = 0x0201,
  wm_lbuttonup = 0x0202,
  wm_rbuttondown = 0x0204,
  wm_rbuttonup = 0x0205,
  wm_mbuttondown = 0x0207,
  wm_mbuttonup = 0x0208,
  wm_mousewheel = 0x020A,
  wm_user = 0x0400
};

// The wheel delta of one notch, carried in the high word of wParam.
constexpr int wheelDelta = 120;

// One message: its number and its two parameters.
struct window_message_c {
  uint32_t id = wm_null;
  uintptr_t wParam = 0;
  intptr_t lParam = 0;
};

inline uint16_t loWord(uintptr_t _v) { return static_cast<uint16_t>(_v & 0xFFFF); }
inline uint16_t hiWord(uintptr_t _v) { return static_cast<uint16_t>((_v >> 16) & 0xFFFF); }
inline uintptr_t makeLong(uint16_t _low, uint16_t _high) {
  return static_cast<uintptr_t>(_low) | (static_cast<uintptr_t>(_high) << 16);
}
