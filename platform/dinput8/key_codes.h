#pragma once
// The system keyboard's key codes (scan codes of the classic PC keyboard, extended keys with
// 0x80 added) and their display names, and the translation from SDL scancodes.

#include <cstdint>

struct key_code_s {
  uint8_t code;
  const char* name;
  int sdlScancode;
};

// The keys in ascending code order.
const key_code_s* keyCodes(int& _count);
// The key code of an SDL scancode; 0 for keys without one.
uint8_t keyCodeOfScancode(int _scancode);
