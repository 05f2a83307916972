/*
 * Turns SDL events into window messages in the Win32 manner and hands them out through one queue.
 * peek() first lets translatePending() run, which takes events from SDL only while the queue is
 * empty, and then removes the front message; one event may give several messages or none. Messages
 * posted by the program join the same queue and keep their order among the translated ones.
 * closeRequestPending() stands apart: it looks into SDL's own queue without removing anything, so
 * a close event it finds is still there for peek().
 */
#include "platform/window/message_pump.h"

#include "platform/window/window.h"
#include "platform/window/x_errors.h"

#include <SDL.h>

#include <cstring>

namespace {

// Virtual-key codes used by the translation below.
constexpr int vkBack = 0x08;
constexpr int vkTab = 0x09;
constexpr int vkReturn = 0x0D;
constexpr int vkMenu = 0x12;  // Alt
constexpr int vkEscape = 0x1B;
constexpr int vkF10 = 0x79;

// Key-message lParam bits: repeat count in the low word, bit 30 the previous state, bit 31 the
// transition (set on release).
constexpr uintptr_t keyWasDownBit = uintptr_t(1) << 30;
// With 64-bit pointers this bit does not make lParam negative, so a release shows in the bit and
// not in the sign.
constexpr uintptr_t keyReleasedBit = uintptr_t(1) << 31;
// Bit 29: Alt was held (the context code of system keys).
constexpr uintptr_t altContextBit = uintptr_t(1) << 29;

uintptr_t altBits(uint16_t _modifiers) {
  return (_modifiers & KMOD_ALT) ? altContextBit : 0;
}

// Both ends are inclusive, and firstKey is the virtual key of first; the rest follow by their
// distance from it.
struct scancode_range_s {
  int first;
  int last;
  int firstKey;
};

// Runs of scancodes whose virtual keys are consecutive.
const scancode_range_s scancodeRanges[] = {
    {SDL_SCANCODE_A, SDL_SCANCODE_Z, 0x41},
    {SDL_SCANCODE_1, SDL_SCANCODE_9, 0x31},
    {SDL_SCANCODE_F1, SDL_SCANCODE_F12, 0x70},
    {SDL_SCANCODE_KP_1, SDL_SCANCODE_KP_9, 0x61},
    {SDL_SCANCODE_F13, SDL_SCANCODE_F24, 0x7C},
};

struct scancode_key_s {
  int scancode;
  int key;
};

// Keys that fit no run. The zeros stand here because SDL numbers 0 after 9: carrying on the run
// would give 0x31 + 9 = 0x3A instead of 0x30. Left and right Ctrl, Shift and Alt share a code, as
// do Return and the keypad's Enter, so the message does not tell them apart.
const scancode_key_s scancodeKeys[] = {
    {SDL_SCANCODE_0, 0x30},           {SDL_SCANCODE_RETURN, vkReturn},   {SDL_SCANCODE_ESCAPE, vkEscape},
    {SDL_SCANCODE_BACKSPACE, vkBack}, {SDL_SCANCODE_TAB, vkTab},         {SDL_SCANCODE_SPACE, 0x20},
    {SDL_SCANCODE_MINUS, 0xBD},       {SDL_SCANCODE_EQUALS, 0xBB},       {SDL_SCANCODE_LEFTBRACKET, 0xDB},
    {SDL_SCANCODE_RIGHTBRACKET, 0xDD}, {SDL_SCANCODE_BACKSLASH, 0xDC},   {SDL_SCANCODE_SEMICOLON, 0xBA},
    {SDL_SCANCODE_APOSTROPHE, 0xDE},  {SDL_SCANCODE_GRAVE, 0xC0},        {SDL_SCANCODE_COMMA, 0xBC},
    {SDL_SCANCODE_PERIOD, 0xBE},      {SDL_SCANCODE_SLASH, 0xBF},        {SDL_SCANCODE_CAPSLOCK, 0x14},
    {SDL_SCANCODE_PRINTSCREEN, 0x2C}, {SDL_SCANCODE_SCROLLLOCK, 0x91},   {SDL_SCANCODE_PAUSE, 0x13},
    {SDL_SCANCODE_INSERT, 0x2D},      {SDL_SCANCODE_HOME, 0x24},         {SDL_SCANCODE_PAGEUP, 0x21},
    {SDL_SCANCODE_DELETE, 0x2E},      {SDL_SCANCODE_END, 0x23},          {SDL_SCANCODE_PAGEDOWN, 0x22},
    {SDL_SCANCODE_RIGHT, 0x27},       {SDL_SCANCODE_LEFT, 0x25},         {SDL_SCANCODE_DOWN, 0x28},
    {SDL_SCANCODE_UP, 0x26},          {SDL_SCANCODE_NUMLOCKCLEAR, 0x90}, {SDL_SCANCODE_KP_DIVIDE, 0x6F},
    {SDL_SCANCODE_KP_MULTIPLY, 0x6A}, {SDL_SCANCODE_KP_MINUS, 0x6D},     {SDL_SCANCODE_KP_PLUS, 0x6B},
    {SDL_SCANCODE_KP_ENTER, vkReturn}, {SDL_SCANCODE_KP_0, 0x60},        {SDL_SCANCODE_KP_PERIOD, 0x6E},
    {SDL_SCANCODE_NONUSBACKSLASH, 0xE2}, {SDL_SCANCODE_APPLICATION, 0x5D}, {SDL_SCANCODE_LCTRL, 0x11},
    {SDL_SCANCODE_RCTRL, 0x11},       {SDL_SCANCODE_LSHIFT, 0x10},       {SDL_SCANCODE_RSHIFT, 0x10},
    {SDL_SCANCODE_LALT, vkMenu},      {SDL_SCANCODE_RALT, vkMenu},       {SDL_SCANCODE_LGUI, 0x5B},
    {SDL_SCANCODE_RGUI, 0x5C},
};

window_message_c message(uint32_t _id, uintptr_t _wParam, uintptr_t _lParam) {
  window_message_c m;
  m.id = _id;
  m.wParam = _wParam;
  m.lParam = static_cast<intptr_t>(_lParam);
  return m;
}

// Keys that the keyboard translation turns into characters besides their key message.
bool isControlCharacterKey(int _key) {
  // These key codes equal the ASCII control characters 8, 9, 13 and 27, which lets translateKey
  // send the key code itself as the character.
  return _key == vkBack || _key == vkTab || _key == vkReturn || _key == vkEscape;
}

// Alt held (without Ctrl: AltGr is Ctrl+Alt), the Alt key itself and F10 go to the system
// key messages, which the game's input never sees.
bool isSystemKey(int _key, uint16_t _modifiers) {
  bool alt = (_modifiers & KMOD_ALT) != 0;
  bool ctrl = (_modifiers & KMOD_CTRL) != 0;
  // The Alt key is tested by its own code as well, because SDL has already cleared its modifier in
  // the event of its release. With Ctrl also held, keys other than F10 stay ordinary, so AltGr
  // combinations reach the game.
  return _key == vkF10 || (_key == vkMenu && !ctrl) || (alt && !ctrl);
}

void translateKey(const SDL_KeyboardEvent& _key, std::deque<window_message_c>& _out) {
  int vk = virtualKeyOfScancode(_key.keysym.scancode);
  if (vk == 0) {
    return;
  }
  bool system = isSystemKey(vk, _key.keysym.mod);
  if (_key.type == SDL_KEYDOWN) {
    // The repeat count is 1 even for a held key. Without Alt, a first press carries 0x00000001, a
    // repeat 0x40000001 and the release below 0xC0000001.
    uintptr_t bits = 1 | (_key.repeat ? keyWasDownBit : 0) | altBits(_key.keysym.mod);
    _out.push_back(message(system ? wm_syskeydown : wm_keydown, vk, bits));
    // The character follows its key message with the same bits. Alt+Return gives only
    // wm_syskeydown; printable characters come from translateText.
    if (!system && isControlCharacterKey(vk)) {
      _out.push_back(message(wm_char, vk, bits));
    }
  } else {
    _out.push_back(message(system ? wm_syskeyup : wm_keyup, vk,
                           1 | keyWasDownBit | keyReleasedBit | altBits(_key.keysym.mod)));
  }
}

// UTF-8 text into UTF-16 code units, one character message each; invalid bytes are dropped.
void translateText(const char* _text, std::deque<window_message_c>& _out) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(_text);
  while (*p) {
    uint32_t c = *p;
    // The lead byte tells how many continuation bytes follow; -1 marks a byte that cannot start a
    // character, which is skipped alone.
    int extra = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : -1;
    if (extra < 0) {
      ++p;
      continue;
    }
    // Keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for one, two or three extra
    // bytes. For C3 A9, C3 leaves 3, and (3 << 6) | 0x29 gives 0xE9.
    c &= extra == 0 ? 0x7F : (0x3F >> extra);
    bool valid = true;
    for (int i = 1; i <= extra; ++i) {
      // The closing zero byte fails this test too, so a character cut short does not lead the loop
      // past the end of the text.
      if ((p[i] & 0xC0) != 0x80) {
        valid = false;
        // Only the bytes accepted so far are skipped, so the offending byte is read again as a
        // possible start: in E2 41 the E2 is dropped and the 41 still gives its character.
        extra = i - 1;
        break;
      }
      c = (c << 6) | (p[i] & 0x3F);
    }
    p += extra + 1;
    if (!valid || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      continue;
    }
    if (c >= 0x10000) {
      // Characters beyond 16 bits become a surrogate pair in two messages, high half first, which
      // the reader has to join. U+1F600 leaves 0xF600 here and gives 0xD83D, then 0xDE00.
      c -= 0x10000;
      _out.push_back(message(wm_char, 0xD800 + (c >> 10), 1));
      _out.push_back(message(wm_char, 0xDC00 + (c & 0x3FF), 1));
    } else {
      _out.push_back(message(wm_char, c, 1));
    }
  }
}

// Coordinates can be negative, and each is kept as a signed 16-bit half: -5 is stored as 0xFFFB.
// The reader has to sign-extend each half to get it back.
uintptr_t pointParam(int _x, int _y) {
  return makeLong(static_cast<uint16_t>(static_cast<int16_t>(_x)), static_cast<uint16_t>(static_cast<int16_t>(_y)));
}

void translateButton(const SDL_MouseButtonEvent& _button, std::deque<window_message_c>& _out) {
  bool down = _button.type == SDL_MOUSEBUTTONDOWN;
  uint32_t id = 0;
  switch (_button.button) {
    case SDL_BUTTON_LEFT: id = down ? wm_lbuttondown : wm_lbuttonup; break;
    case SDL_BUTTON_RIGHT: id = down ? wm_rbuttondown : wm_rbuttonup; break;
    case SDL_BUTTON_MIDDLE: id = down ? wm_mbuttondown : wm_mbuttonup; break;
    default: return;  // side buttons are not read
  }
  _out.push_back(message(id, 0, pointParam(_button.x, _button.y)));
}

void translateWheel(const SDL_MouseWheelEvent& _wheel, std::deque<window_message_c>& _out) {
  // A flipped wheel reports reversed values, so the sign is turned back. Purely horizontal
  // scrolling has y = 0 and sends nothing.
  int notches = _wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -_wheel.y : _wheel.y;
  if (notches == 0) {
    return;
  }
  int16_t delta = static_cast<int16_t>(notches * wheelDelta);
  _out.push_back(message(wm_mousewheel, makeLong(0, static_cast<uint16_t>(delta)), 0));
}

// A display was added, removed, turned or its mode changed: the display-change message with the
// bits per pixel and the desktop size of the screen the main window covers (the first display),
// whichever display the event names, so the window is never sized to another screen.
void translateDisplayChange(std::deque<window_message_c>& _out) {
  // The size is asked afresh for each event, and one that is not positive sends no message. A
  // single change may bring both a window and a display event, so the reader can receive the same
  // size twice.
  const window_mode_c mode = window_c::getDesktopMode();
  if (mode.width <= 0 || mode.height <= 0) return;
  _out.push_back(message(wm_displaychange, static_cast<uintptr_t>(mode.bits),
                         makeLong(static_cast<uint16_t>(mode.width), static_cast<uint16_t>(mode.height))));
}

}  // namespace

// Searches the runs first, then the single keys. The scancode of C lies two after A and gives 0x41
// + 2 = 0x43. A result of 0 means no known key, and translateKey then drops the event.
int virtualKeyOfScancode(int _scancode) {
  for (const scancode_range_s& r : scancodeRanges) {
    if (_scancode >= r.first && _scancode <= r.last) {
      return r.firstKey + (_scancode - r.first);
    }
  }
  for (const scancode_key_s& k : scancodeKeys) {
    if (k.scancode == _scancode) {
      return k.key;
    }
  }
  return 0;
}

// The flag lets a vanished window queue its close once, though this runs on each peek().
void message_pump_c::translatePending() {
  // A window destroyed by another program sends no close event: it ends the game as one.
  if (!windowGoneSeen_ && x_errors::windowGone()) {
    windowGoneSeen_ = true;
    queue_.push_back(message(wm_close, 0, 0));
  }
  SDL_Event e;
  // Stops at the first event that yields a message and passes over those that yield none. While
  // posted messages wait, SDL is not polled at all.
  while (queue_.empty() && SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        translateKey(e.key, queue_);
        break;
      case SDL_TEXTINPUT:
        translateText(e.text.text, queue_);
        break;
      case SDL_MOUSEMOTION: {
        int x = e.motion.x, y = e.motion.y;
        // The position is mapped before it is packed, as it is for buttons below, so moves and
        // clicks share the same coordinates.
        window_c::mapPointer(e.motion.windowID, x, y);
        queue_.push_back(message(wm_setcursor, 0, 0));
        queue_.push_back(message(wm_mousemove, 0, pointParam(x, y)));
        break;
      }
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        window_c::mapPointer(e.button.windowID, e.button.x, e.button.y);
        translateButton(e.button, queue_);
        break;
      case SDL_MOUSEWHEEL:
        translateWheel(e.wheel, queue_);
        break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED || e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
          // A real focus change, gained or lost, makes a later activateOnce() do nothing.
          activationSeen_ = true;
          queue_.push_back(message(wm_activateapp, e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED ? 1 : 0, 0));
        } else if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
          queue_.push_back(message(wm_close, 0, 0));
        } else if (e.window.event == SDL_WINDOWEVENT_DISPLAY_CHANGED) {
          translateDisplayChange(queue_);
        }
        break;
      case SDL_DISPLAYEVENT:
        translateDisplayChange(queue_);
        break;
      // SDL also sends this after the last window's close event, so one closing can queue wm_close
      // twice; the reader must bear the repeat.
      case SDL_QUIT:
        queue_.push_back(message(wm_close, 0, 0));
        break;
      default:
        break;
    }
  }
}

bool closeRequestPending() {
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
    return false;
  }
  // Peeking sees only what SDL has already gathered, so the system's waiting events are brought in
  // first. SDL wants this done on the thread that started video, which is why the check above
  // comes before it.
  SDL_PumpEvents();
  if (x_errors::windowGone()) {
    return true;
  }
  SDL_Event events[16];
  if (SDL_PeepEvents(events, 1, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT) > 0) {
    return true;
  }
  const int count = SDL_PeepEvents(events, 16, SDL_PEEKEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT);
  for (int i = 0; i < count; ++i) {
    if (events[i].window.event == SDL_WINDOWEVENT_CLOSE) {
      return true;
    }
  }
  return false;
}

// Does not wait. False means that nothing is queued and leaves _message untouched; wm_quit arrives
// as an ordinary message with true.
bool message_pump_c::peek(window_message_c& _message) {
  translatePending();
  if (queue_.empty()) {
    return false;
  }
  _message = queue_.front();
  queue_.pop_front();
  return true;
}

void message_pump_c::post(const window_message_c& _message) {
  queue_.push_back(_message);
}

// The quit waits its turn behind messages already queued. A negative code is widened into wParam,
// and casting it back to int restores it.
void message_pump_c::postQuit(int _exitCode) {
  post(message(wm_quit, static_cast<uintptr_t>(_exitCode), 0));
}

void message_pump_c::activateOnce() {
  if (!activationSeen_) {
    activationSeen_ = true;
    post(message(wm_activateapp, 1, 0));
  }
}

// Drops posted messages too, a waiting wm_quit among them. Pumping before the flush brings in
// input the system still holds, so it is discarded as well instead of turning up at the next
// peek(). The activation and window-gone flags keep their values.
void message_pump_c::clear() {
  queue_.clear();
  if (SDL_WasInit(SDL_INIT_EVENTS)) {
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  }
}
