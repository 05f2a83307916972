#pragma once
// The system keyboard's key codes (scan codes of the classic PC keyboard, extended keys with
// 0x80 added) and their display names, and the translation from SDL scancodes.

#include <cstdint>
#include <vector>

#include "platform/dinput8/dinput8.h"

struct key_code_s {
  uint8_t code;
  const char* name;
  int sdlScancode;
};

// The key code of an SDL scancode; 0 for keys without one.
uint8_t keyCodeOfScancode(int _scancode);
// The keyboard's objects: one push button per key, its code as native offset and instance.
std::vector<di_object_instance_s> keyboardObjects();
