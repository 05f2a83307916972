/*
 * Links SDL scancodes to the native key codes that the keyboard device exposes, and builds the
 * keyboard's object list. Both functions draw on one table, so a key reported by its scancode gets
 * the same code that its object carries as offset and instance number. The scancode direction goes
 * through a lookup array filled on first use, while the object list is built anew on each call.
 */
#include "platform/dinput8/key_codes.h"

#include <SDL2/SDL_scancode.h>

namespace {

// Rows stand in ascending code order, and keyboardObjects enumerates them as they stand, so a new
// key belongs at its sorted place. Stored bindings rely on the codes, so changing one would point
// a saved binding at another key or at none. Several keys that double another one carry its code
// plus 0x80: Enter is 0x1C and Num Enter 0x9C, Ctrl is 0x1D and Right Ctrl 0x9D. No row uses code
// 0, which leaves it free to mean "no key".
const key_code_s table[] = {
    {0x01, "Esc", SDL_SCANCODE_ESCAPE},
    {0x02, "1", SDL_SCANCODE_1},
    {0x03, "2", SDL_SCANCODE_2},
    {0x04, "3", SDL_SCANCODE_3},
    {0x05, "4", SDL_SCANCODE_4},
    {0x06, "5", SDL_SCANCODE_5},
    {0x07, "6", SDL_SCANCODE_6},
    {0x08, "7", SDL_SCANCODE_7},
    {0x09, "8", SDL_SCANCODE_8},
    {0x0A, "9", SDL_SCANCODE_9},
    {0x0B, "0", SDL_SCANCODE_0},
    {0x0C, "-", SDL_SCANCODE_MINUS},
    {0x0D, "=", SDL_SCANCODE_EQUALS},
    {0x0E, "Backspace", SDL_SCANCODE_BACKSPACE},
    {0x0F, "Tab", SDL_SCANCODE_TAB},
    {0x10, "Q", SDL_SCANCODE_Q},
    {0x11, "W", SDL_SCANCODE_W},
    {0x12, "E", SDL_SCANCODE_E},
    {0x13, "R", SDL_SCANCODE_R},
    {0x14, "T", SDL_SCANCODE_T},
    {0x15, "Y", SDL_SCANCODE_Y},
    {0x16, "U", SDL_SCANCODE_U},
    {0x17, "I", SDL_SCANCODE_I},
    {0x18, "O", SDL_SCANCODE_O},
    {0x19, "P", SDL_SCANCODE_P},
    {0x1A, "[", SDL_SCANCODE_LEFTBRACKET},
    {0x1B, "]", SDL_SCANCODE_RIGHTBRACKET},
    {0x1C, "Enter", SDL_SCANCODE_RETURN},
    {0x1D, "Ctrl", SDL_SCANCODE_LCTRL},
    {0x1E, "A", SDL_SCANCODE_A},
    {0x1F, "S", SDL_SCANCODE_S},
    {0x20, "D", SDL_SCANCODE_D},
    {0x21, "F", SDL_SCANCODE_F},
    {0x22, "G", SDL_SCANCODE_G},
    {0x23, "H", SDL_SCANCODE_H},
    {0x24, "J", SDL_SCANCODE_J},
    {0x25, "K", SDL_SCANCODE_K},
    {0x26, "L", SDL_SCANCODE_L},
    {0x27, ";", SDL_SCANCODE_SEMICOLON},
    {0x28, "'", SDL_SCANCODE_APOSTROPHE},
    {0x29, "`", SDL_SCANCODE_GRAVE},
    {0x2A, "Shift", SDL_SCANCODE_LSHIFT},
    {0x2B, "\\", SDL_SCANCODE_BACKSLASH},
    {0x2C, "Z", SDL_SCANCODE_Z},
    {0x2D, "X", SDL_SCANCODE_X},
    {0x2E, "C", SDL_SCANCODE_C},
    {0x2F, "V", SDL_SCANCODE_V},
    {0x30, "B", SDL_SCANCODE_B},
    {0x31, "N", SDL_SCANCODE_N},
    {0x32, "M", SDL_SCANCODE_M},
    {0x33, ",", SDL_SCANCODE_COMMA},
    {0x34, ".", SDL_SCANCODE_PERIOD},
    {0x35, "/", SDL_SCANCODE_SLASH},
    {0x36, "Right Shift", SDL_SCANCODE_RSHIFT},
    {0x37, "Num *", SDL_SCANCODE_KP_MULTIPLY},
    {0x38, "Alt", SDL_SCANCODE_LALT},
    {0x39, "Space", SDL_SCANCODE_SPACE},
    {0x3A, "Caps Lock", SDL_SCANCODE_CAPSLOCK},
    {0x3B, "F1", SDL_SCANCODE_F1},
    {0x3C, "F2", SDL_SCANCODE_F2},
    {0x3D, "F3", SDL_SCANCODE_F3},
    {0x3E, "F4", SDL_SCANCODE_F4},
    {0x3F, "F5", SDL_SCANCODE_F5},
    {0x40, "F6", SDL_SCANCODE_F6},
    {0x41, "F7", SDL_SCANCODE_F7},
    {0x42, "F8", SDL_SCANCODE_F8},
    {0x43, "F9", SDL_SCANCODE_F9},
    {0x44, "F10", SDL_SCANCODE_F10},
    {0x45, "Num Lock", SDL_SCANCODE_NUMLOCKCLEAR},
    {0x46, "Scroll Lock", SDL_SCANCODE_SCROLLLOCK},
    {0x47, "Num 7", SDL_SCANCODE_KP_7},
    {0x48, "Num 8", SDL_SCANCODE_KP_8},
    {0x49, "Num 9", SDL_SCANCODE_KP_9},
    {0x4A, "Num -", SDL_SCANCODE_KP_MINUS},
    {0x4B, "Num 4", SDL_SCANCODE_KP_4},
    {0x4C, "Num 5", SDL_SCANCODE_KP_5},
    {0x4D, "Num 6", SDL_SCANCODE_KP_6},
    {0x4E, "Num +", SDL_SCANCODE_KP_PLUS},
    {0x4F, "Num 1", SDL_SCANCODE_KP_1},
    {0x50, "Num 2", SDL_SCANCODE_KP_2},
    {0x51, "Num 3", SDL_SCANCODE_KP_3},
    {0x52, "Num 0", SDL_SCANCODE_KP_0},
    {0x53, "Num Del", SDL_SCANCODE_KP_PERIOD},
    {0x56, "<>", SDL_SCANCODE_NONUSBACKSLASH},
    {0x57, "F11", SDL_SCANCODE_F11},
    {0x58, "F12", SDL_SCANCODE_F12},
    {0x9C, "Num Enter", SDL_SCANCODE_KP_ENTER},
    {0x9D, "Right Ctrl", SDL_SCANCODE_RCTRL},
    {0xB5, "Num /", SDL_SCANCODE_KP_DIVIDE},
    {0xB7, "Print Screen", SDL_SCANCODE_PRINTSCREEN},
    {0xB8, "Right Alt", SDL_SCANCODE_RALT},
    {0xC5, "Pause", SDL_SCANCODE_PAUSE},
    {0xC7, "Home", SDL_SCANCODE_HOME},
    {0xC8, "Up", SDL_SCANCODE_UP},
    {0xC9, "Page Up", SDL_SCANCODE_PAGEUP},
    {0xCB, "Left", SDL_SCANCODE_LEFT},
    {0xCD, "Right", SDL_SCANCODE_RIGHT},
    {0xCF, "End", SDL_SCANCODE_END},
    {0xD0, "Down", SDL_SCANCODE_DOWN},
    {0xD1, "Page Down", SDL_SCANCODE_PAGEDOWN},
    {0xD2, "Insert", SDL_SCANCODE_INSERT},
    {0xD3, "Delete", SDL_SCANCODE_DELETE},
    {0xDB, "Left Windows", SDL_SCANCODE_LGUI},
    {0xDC, "Right Windows", SDL_SCANCODE_RGUI},
    {0xDD, "Menu", SDL_SCANCODE_APPLICATION},
};

}  // namespace

uint8_t keyCodeOfScancode(int _scancode) {
  static uint8_t map[SDL_NUM_SCANCODES] = {};
  // The initializer of a static local runs once, even if several threads make the first call
  // together, so the array is complete before any lookup. The variable exists only to trigger that
  // run.
  static bool built = [] {
    // Inverts the table: the entry for SDL_SCANCODE_A becomes 0x1E. Scancodes without a row keep
    // the zero from static initialization. If two rows shared a scancode, the later one would win.
    for (const key_code_s& k : table) map[k.sdlScancode] = k.code;
    return true;
  }();
  (void)built;
  // The range is tested before indexing, so a negative scancode or one past SDL's limit gives 0,
  // just like a key missing from the table. Callers must treat 0 as no key and not use it as an
  // offset.
  return _scancode >= 0 && _scancode < SDL_NUM_SCANCODES ? map[_scancode] : 0;
}

std::vector<di_object_instance_s> keyboardObjects() {
  std::vector<di_object_instance_s> objects;
  // The code serves both as native offset and as instance number, which makes each type unique, as
  // a data format picks its object by exact type. For A (0x1E) the type is 0x4 | 0x1E00 = 0x1E04,
  // and for Right Ctrl (0x9D) it is 0x9D04. Two rows with the same code would produce equal types,
  // and a lookup by type that stops at the first match could never reach the second.
  for (const key_code_s& k : table) objects.push_back({k.code, di_obj_pshbutton | diMakeInstance(k.code), 0, k.name});
  return objects;
}
