// SDL events injected into the queue, translated by the window layer into window messages and
// carried by the window procedure into the application core.

#include "tests/app/startup/startup_fixture.h"

#include <SDL.h>

#include "foundation/fs/vfs.h"

namespace {

// Every field not set here stays zero, the keysym's sym among them, so the virtual keys the tests
// expect have to come from the scancode. SDL_Event is a union, so e.type and e.key.type are the
// same storage.
SDL_Event keyEvent(uint32_t _type, SDL_Scancode _code, bool _repeat = false, uint16_t _mod = KMOD_NONE) {
  SDL_Event e{};
  e.type = _type;
  e.key.type = _type;
  e.key.state = _type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  e.key.repeat = _repeat ? 1 : 0;
  e.key.keysym.scancode = _code;
  e.key.keysym.mod = _mod;
  return e;
}

// The text has to fit SDL's fixed array with its terminator: SDL_strlcpy cuts a longer one without
// an error.
SDL_Event textEvent(const char* _utf8) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  SDL_strlcpy(e.text.text, _utf8, sizeof(e.text.text));
  return e;
}

// A flipped wheel reports its movement with the sign reversed, so wheelEvent(1, true) has to come
// out as one notch backwards, -120.
SDL_Event wheelEvent(int _y, bool _flipped = false) {
  SDL_Event e{};
  e.type = SDL_MOUSEWHEEL;
  e.wheel.y = _y;
  e.wheel.direction = _flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
  return e;
}

SDL_Event windowEvent(uint8_t _event) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = _event;
  return e;
}

SDL_Event buttonEvent(uint32_t _type, uint8_t _button, int _x = 0, int _y = 0) {
  SDL_Event e{};
  e.type = _type;
  e.button.button = _button;
  e.button.x = _x;
  e.button.y = _y;
  return e;
}

SDL_Event motionEvent(int _x, int _y) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.x = _x;
  e.motion.y = _y;
  return e;
}

// The parts of a window message that the tests compare. Both parameters are unsigned, and drain()
// casts lParam to match, so flag bits are compared as plain bit patterns.
struct expected_s {
  uint32_t id;
  uintptr_t wParam;
  uintptr_t lParam;
};

bool operator==(const expected_s& _a, const expected_s& _b) {
  return _a.id == _b.id && _a.wParam == _b.wParam && _a.lParam == _b.lParam;
}

// GoogleTest prints a mismatch through this operator; hexadecimal makes the output read like the
// literals in the tables.
std::ostream& operator<<(std::ostream& _out, const expected_s& _m) {
  return _out << std::hex << "{0x" << _m.id << ", 0x" << _m.wParam << ", 0x" << _m.lParam << "}";
}

// Flag bits of a key message's lParam, whose low part holds the count 1. A key up is thus 1 |
// wasDown | released = 0xC0000001. The cast comes before the shift because bit 31 does not fit a
// positive int.
constexpr uintptr_t wasDown = uintptr_t(1) << 30;
constexpr uintptr_t released = uintptr_t(1) << 31;
constexpr uintptr_t alt = uintptr_t(1) << 29;

class events_test : public startup_fixture_c {
protected:
  void SetUp() override {
    startup_fixture_c::SetUp();
    ASSERT_EQ(0, SDL_InitSubSystem(SDL_INIT_EVENTS));
    // SDL's queue is shared by the whole process, so an event left in it would turn up as an extra
    // message in the first drain().
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  }
  // Undoes SetUp() in reverse: the pump is cleared while SDL's event subsystem is still running,
  // and the base fixture goes last.
  void TearDown() override {
    pump.clear();
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
    startup_fixture_c::TearDown();
  }
  // SDL_PushEvent copies the event, so the address of a parameter is enough. It returns 1 only
  // when the event was queued; 0 means a filter dropped it, which fails the test too.
  void push(SDL_Event _event) { ASSERT_EQ(1, SDL_PushEvent(&_event)); }
  // Peeks until the pump has nothing more, because one event may give no message, one or several.
  // This also leaves the queue empty for the next case.
  std::vector<expected_s> drain() {
    std::vector<expected_s> out;
    window_message_c m;
    while (pump.peek(m)) out.push_back({m.id, m.wParam, uintptr_t(m.lParam)});
    return out;
  }

  message_pump_c pump;
};

TEST_F(events_test, TranslationTable) {
  struct case_s {
    const char* what;
    std::vector<SDL_Event> events;
    std::vector<expected_s> messages;
  };
  // An empty message list means that the events are dropped. A wheel of -2 is -2 * 120 = -240,
  // held as the 16-bit 0xFF10. The four-byte text is U+1F600: less 0x10000 it is 0xF600, whose
  // upper ten bits 0x3D give 0xD83D and lower ten 0x200 give 0xDE00. In the broken text, 0xC3
  // lacks its continuation byte and ED A0 80 encodes a lone surrogate, so just '(' and 'z' remain.
  const std::vector<case_s> cases = {
      {"letter down, repeated, up",
       {keyEvent(SDL_KEYDOWN, SDL_SCANCODE_A), keyEvent(SDL_KEYDOWN, SDL_SCANCODE_A, true),
        keyEvent(SDL_KEYUP, SDL_SCANCODE_A)},
       {{wm_keydown, 0x41, 1}, {wm_keydown, 0x41, 1 | wasDown}, {wm_keyup, 0x41, 1 | wasDown | released}}},
      {"digits, function and arrow keys",
       {keyEvent(SDL_KEYDOWN, SDL_SCANCODE_0), keyEvent(SDL_KEYDOWN, SDL_SCANCODE_7),
        keyEvent(SDL_KEYDOWN, SDL_SCANCODE_F12), keyEvent(SDL_KEYDOWN, SDL_SCANCODE_LEFT),
        keyEvent(SDL_KEYDOWN, SDL_SCANCODE_KP_5), keyEvent(SDL_KEYDOWN, SDL_SCANCODE_RSHIFT)},
       {{wm_keydown, 0x30, 1}, {wm_keydown, 0x37, 1}, {wm_keydown, 0x7B, 1}, {wm_keydown, 0x25, 1},
        {wm_keydown, 0x65, 1}, {wm_keydown, 0x10, 1}}},
      {"keys that also give a character",
       {keyEvent(SDL_KEYDOWN, SDL_SCANCODE_BACKSPACE), keyEvent(SDL_KEYDOWN, SDL_SCANCODE_RETURN, true)},
       {{wm_keydown, 0x08, 1}, {wm_char, 0x08, 1}, {wm_keydown, 0x0D, 1 | wasDown}, {wm_char, 0x0D, 1 | wasDown}}},
      {"alt combinations and F10 are system keys; AltGr is not",
       {keyEvent(SDL_KEYDOWN, SDL_SCANCODE_X, false, KMOD_LALT), keyEvent(SDL_KEYDOWN, SDL_SCANCODE_F10),
        keyEvent(SDL_KEYUP, SDL_SCANCODE_F10), keyEvent(SDL_KEYDOWN, SDL_SCANCODE_Q, false, KMOD_RALT | KMOD_LCTRL)},
       {{wm_syskeydown, 0x58, 1 | alt}, {wm_syskeydown, 0x79, 1}, {wm_syskeyup, 0x79, 1 | wasDown | released},
        {wm_keydown, 0x51, 1 | alt}}},
      {"a key without a virtual key is dropped", {keyEvent(SDL_KEYDOWN, SDL_SCANCODE_AUDIOPLAY)}, {}},
      {"text as UTF-16 units, a surrogate pair as two",
       {textEvent("a\xC3\xA9"), textEvent("\xF0\x9F\x98\x80")},
       {{wm_char, 'a', 1}, {wm_char, 0xE9, 1}, {wm_char, 0xD83D, 1}, {wm_char, 0xDE00, 1}}},
      {"broken UTF-8 is dropped", {textEvent("\xC3(\xED\xA0\x80z")}, {{wm_char, '(', 1}, {wm_char, 'z', 1}}},
      {"wheel notches, flipped wheels reversed",
       {wheelEvent(1), wheelEvent(-2), wheelEvent(1, true), wheelEvent(0)},
       {{wm_mousewheel, makeLong(0, 120), 0}, {wm_mousewheel, makeLong(0, uint16_t(-240)), 0},
        {wm_mousewheel, makeLong(0, uint16_t(-120)), 0}}},
      {"motion sets the cursor, then moves",
       {motionEvent(10, 20)},
       {{wm_setcursor, 0, 0}, {wm_mousemove, 0, makeLong(10, 20)}}},
      {"three buttons, side buttons dropped",
       {buttonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 1, 2), buttonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 1, 2),
        buttonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT), buttonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_MIDDLE),
        buttonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_X1)},
       {{wm_lbuttondown, 0, makeLong(1, 2)}, {wm_lbuttonup, 0, makeLong(1, 2)}, {wm_rbuttondown, 0, 0},
        {wm_mbuttonup, 0, 0}}},
      {"focus and close",
       {windowEvent(SDL_WINDOWEVENT_FOCUS_LOST), windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED),
        windowEvent(SDL_WINDOWEVENT_MOVED), windowEvent(SDL_WINDOWEVENT_CLOSE)},
       {{wm_activateapp, 0, 0}, {wm_activateapp, 1, 0}, {wm_close, 0, 0}}},
  };
  for (const case_s& c : cases) {
    // All events of a case are queued before the first peek, so the comparison covers the order of
    // the messages across events as well.
    for (const SDL_Event& e : c.events) push(e);
    EXPECT_EQ(c.messages, drain()) << c.what;
  }
}

TEST_F(events_test, PostedMessagesComeFirstAndOneActivationIsMadeUp) {
  push(keyEvent(SDL_KEYDOWN, SDL_SCANCODE_B));
  // Asked for twice after the key was queued, yet one activation comes out, and ahead of the key.
  pump.activateOnce();
  pump.activateOnce();
  EXPECT_EQ((std::vector<expected_s>{{wm_activateapp, 1, 0}, {wm_keydown, 0x42, 1}}), drain());

  message_pump_c focused;
  push(windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED));
  window_message_c m;
  // The focus event has to be read before activateOnce() is called, since having seen it is what
  // suppresses the made-up activation.
  ASSERT_TRUE(focused.peek(m));
  focused.activateOnce();  // real focus was seen: nothing is made up
  EXPECT_FALSE(focused.peek(m));
}

TEST_F(events_test, InjectedEventsReachTheCoreAndFocusPausesItsClock) {
  writeConfig();
  services.pump = &pump;
  pump.activateOnce();
  // These wait in SDL's queue until the core exists; the first peek comes after the creation
  // message.
  const SDL_Event events[] = {
      keyEvent(SDL_KEYDOWN, SDL_SCANCODE_W), keyEvent(SDL_KEYDOWN, SDL_SCANCODE_W, true),
      keyEvent(SDL_KEYUP, SDL_SCANCODE_W), keyEvent(SDL_KEYDOWN, SDL_SCANCODE_TAB, false, KMOD_LALT),
      textEvent("\xF0\x9F\x98\x80"), wheelEvent(-3), motionEvent(300, 200),
      buttonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT)};
  for (const SDL_Event& e : events) push(e);

  // Drive the procedure by hand so that the frame input can be read before a frame resets it.
  game_shell_c shell(services);
  // The creation message carries just a raw pointer to this text, so the string has to outlive the
  // windowProc() call.
  std::string line = "skipmovies";
  window_message_c create;
  create.id = game_shell_c::WM_CREATE_CORE;
  create.lParam = reinterpret_cast<intptr_t>(line.c_str());
  shell.windowProc(create);
  application_c* core = shell.getCore();
  ASSERT_NE(nullptr, core);
  // The activation is still waiting in the pump; the loop below delivers it.
  EXPECT_TRUE(core->isInactive());

  window_message_c m;
  while (pump.peek(m)) shell.windowProc(m);
  EXPECT_FALSE(core->isInactive());
  // Both come from W, pressed and repeated. Alt+Tab arrives as a system key and is not counted.
  ASSERT_EQ(2, core->getKeyDownCount());
  int repeat = 0;
  bool down = false;
  EXPECT_EQ(0x57, core->getKeyDown(0, &repeat, &down));
  EXPECT_EQ(1, repeat);
  EXPECT_FALSE(down);
  EXPECT_EQ(0x57, core->getKeyDown(1, &repeat, &down));
  EXPECT_TRUE(down);
  EXPECT_EQ(1, core->getKeyUpCount());
  // The emoji's two UTF-16 units; the W presses add no character of their own.
  ASSERT_EQ(2, core->getCharCount());
  EXPECT_EQ(0xD83D, core->getChar(0));
  EXPECT_EQ(0xDE00, core->getChar(1));
  // Counted in notches, not in the message's units: -360 / 120 = -3.
  EXPECT_FLOAT_EQ(-3.0f, core->getWheelNotches());
  EXPECT_EQ(std::make_pair(300, 200), core->getMousePosition());
  EXPECT_TRUE(core->isButtonDown(1));

  timer_c& clock = services.core.appObject->getTimer();
  push(windowEvent(SDL_WINDOWEVENT_FOCUS_LOST));
  while (pump.peek(m)) shell.windowProc(m);
  EXPECT_TRUE(core->isInactive());
  EXPECT_TRUE(clock.isPaused());
  push(windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED));
  while (pump.peek(m)) shell.windowProc(m);
  EXPECT_FALSE(clock.isPaused());

}

TEST_F(events_test, ClosingTheWindowShutsDownInOrder) {
  writeConfig();
  // A menu state that closes the window from inside its own frame, so the request arrives while
  // the loop is running.
  struct closing_state_c : logged_state_c {
    using logged_state_c::logged_state_c;
    void tick(double _time) override {
      logged_state_c::tick(_time);
      SDL_Event e = windowEvent(SDL_WINDOWEVENT_CLOSE);
      SDL_PushEvent(&e);
    }
  };
  services.makeMenu = [](call_log_t& _log) { return new closing_state_c("menu", _log); };
  services.pump = &pump;
  // An inactive core does not tick its state, so without this the close event would never be
  // pushed.
  pump.activateOnce();
  EXPECT_EQ(0, run("skipmovies"));
  // The close is handled before another frame can run.
  EXPECT_EQ(1u, calls("tick menu").size());
  const char* order[] = {"tick menu", "state level deleted", "state menu deleted", "app object deleted", "window gone"};
  // Starts at 1 because each entry is compared with the one before it.
  for (size_t i = 1; i < sizeof(order) / sizeof(order[0]); ++i) {
    EXPECT_LT(indexOf(order[i - 1]), indexOf(order[i])) << order[i];
  }
  EXPECT_EQ(nullptr, vfs_c::getCurrent());
  EXPECT_EQ("", errors.str());
}

}  // namespace
