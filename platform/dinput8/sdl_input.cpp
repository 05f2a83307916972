// The SDL back end of the input devices: the system keyboard and mouse from the SDL events that
// pass through the event queue (an event watch sees pumped and pushed events alike, so the layer
// needs no pump of its own), and every SDL joystick with its axes, buttons and hats.
// A key, mouse button or joystick button that went down since its device's state was last read
// reads down in the next state, even when it has come up again meanwhile: a quick tap that falls
// between two reads (a long frame of a busy game) is read once, as a press, and not lost.

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/dinput8/device_base.h"
#include "platform/dinput8/key_codes.h"

// The fixed identities of the two system devices. createDevice() compares against them before it
// looks at any joystick, and each serves as both instance and product identity.
const di_guid_s diGuidSysMouse = {0x6F1D2B60, 0xD5A0, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const di_guid_s diGuidSysKeyboard = {0x6F1D2B61, 0xD5A0, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};

// Compares raw bytes, so it relies on di_guid_s having no padding between its fields.
bool operator==(const di_guid_s& _a, const di_guid_s& _b) { return std::memcmp(&_a, &_b, sizeof(di_guid_s)) == 0; }

namespace {

constexpr int mouseButtons = 5;
// Wheel counts for one notch: a turn of two notches reads 240.
constexpr int wheelNotch = 120;
// The limits and bases form one packed layout: 8 axes of 4 bytes fill offsets 0 to 31, 4 hats of 4
// bytes fill 32 to 47, and buttons take one byte each from 48. Raising the axis or hat limit means
// moving the bases behind it, or the ranges would overlap.
constexpr uint32_t joystickMaxAxes = 8;
constexpr uint32_t joystickMaxHats = 4;
constexpr uint32_t joystickMaxButtons = 128;
constexpr uint32_t joystickButtonBase = 48;
// Joystick button presses kept between two reads of their joysticks, for all joysticks together.
constexpr size_t maxJoystickPresses = 1024;
constexpr uint32_t joystickHatBase = 32;

// The SDL subsystems and the keyboard and mouse values gathered from the events; shared by the
// input interface and its devices and alive as long as any of them.
class event_feed_c {
public:
  // Hands out the living feed, or builds one when no owner is left. The weak pointer does not keep
  // it alive, so the feed ends with its last interface or device. The lock keeps two callers from
  // building two feeds. Null when SDL's joystick support does not start.
  static std::shared_ptr<event_feed_c> acquire() {
    static std::mutex guard;
    static std::weak_ptr<event_feed_c> current;
    std::lock_guard<std::mutex> lock(guard);
    std::shared_ptr<event_feed_c> feed = current.lock();
    if (!feed) {
      feed.reset(new event_feed_c());
      if (!feed->ok_) return nullptr;
      // Remembered only after success, so a failed start is tried afresh by the next call.
      current = feed;
    }
    return feed;
  }

  ~event_feed_c() {
    // The constructor stopped early in this case: there is no watch to remove and no subsystem to
    // quit.
    if (!ok_) return;
    // SDL holds a raw pointer to this object and would go on calling it, so the watch goes before
    // anything else.
    SDL_DelEventWatch(&event_feed_c::watch, this);
    // SDL counts the starts of each subsystem, so each successful one in the constructor is
    // matched by one quit.
    if (haptic_) SDL_QuitSubSystem(SDL_INIT_HAPTIC);
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_JOYSTICK);
  }

  bool keyDown(uint8_t _code) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return keys_[_code] || keysPressed_[_code];
  }
  bool mouseButton(int _i) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return buttons_[_i] || buttonsPressed_[_i];
  }
  // Whether button _button of the joystick _joystick went down since that joystick's state was last
  // read.
  bool joystickPressed(SDL_JoystickID _joystick, int _button) const {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& p : joystickPressed_)
      if (p.first == _joystick && p.second == _button) return true;
    return false;
  }
  // Forgets the presses of this joystick alone; those of the others wait for their own read.
  void joystickRead(SDL_JoystickID _joystick) {
    std::lock_guard<std::mutex> lock(mutex_);
    joystickPressed_.erase(std::remove_if(joystickPressed_.begin(), joystickPressed_.end(),
                                          [&](const std::pair<SDL_JoystickID, int>& _p) { return _p.first == _joystick; }),
                           joystickPressed_.end());
  }
  // The keyboard's, or the mouse's, state was read: the presses it showed are told.
  void keysRead() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::fill(std::begin(keysPressed_), std::end(keysPressed_), false);
  }
  void buttonsRead() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::fill(std::begin(buttonsPressed_), std::end(buttonsPressed_), false);
  }
  // The mouse counts gathered since the last call.
  void takeMouse(int32_t _counts[3]) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Copying and clearing happen under one lock, so motion that arrives meanwhile on another
    // thread falls into the next call, and each count is handed out once.
    for (int i = 0; i < 3; ++i) {
      _counts[i] = counts_[i];
      counts_[i] = 0;
    }
  }
  bool hasHaptic() const { return haptic_; }

private:
  event_feed_c() {
    ok_ = SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) == 0;
    if (!ok_) return;
    // Haptics are optional: when they do not start, ok_ stays true and hasHaptic() tells the
    // joysticks to do without.
    haptic_ = SDL_InitSubSystem(SDL_INIT_HAPTIC) == 0;
    // Done last, because events can reach take() from this moment on and it needs the members
    // ready.
    SDL_AddEventWatch(&event_feed_c::watch, this);
  }

  // SDL calls this while an event is being added, possibly on another thread, which is why take()
  // locks. The return value of a watch is ignored, so the event still reaches the queue.
  static int watch(void* _self, SDL_Event* _event) {
    static_cast<event_feed_c*>(_self)->take(*_event);
    return 0;
  }

  // SDL counts left, middle, right, while the devices here count left, right, middle, so
  // subtracting one would swap two buttons. Buttons beyond the five give -1 and are ignored.
  static int buttonIndex(uint8_t _sdlButton) {
    switch (_sdlButton) {
      case SDL_BUTTON_LEFT: return 0;
      case SDL_BUTTON_RIGHT: return 1;
      case SDL_BUTTON_MIDDLE: return 2;
      case SDL_BUTTON_X1: return 3;
      case SDL_BUTTON_X2: return 4;
      default: return -1;
    }
  }

  // Folds one event into the shared tables. Press and release both set the held state, but only a
  // press sets the pressed mark, so a release before the next read does not wipe it.
  void take(const SDL_Event& _e) {
    std::lock_guard<std::mutex> lock(mutex_);
    switch (_e.type) {
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        // Code 0 means that the key has none, so entry 0 is never written.
        if (uint8_t code = keyCodeOfScancode(_e.key.keysym.scancode)) {
          keys_[code] = _e.type == SDL_KEYDOWN;
          if (_e.type == SDL_KEYDOWN) keysPressed_[code] = true;
        }
        break;
      case SDL_JOYBUTTONDOWN: {
        // Kept until the joystick's state is read; at most one entry a button of the joysticks the
        // game can number (a button pressed again before the read is already there).
        const std::pair<SDL_JoystickID, int> p(_e.jbutton.which, _e.jbutton.button);
        // With the list full a new press is not kept, but the button still reads down while it is
        // held, because the joystick's readButton() asks SDL first.
        if (_e.jbutton.button < joystickMaxButtons &&
            std::find(joystickPressed_.begin(), joystickPressed_.end(), p) == joystickPressed_.end() &&
            joystickPressed_.size() < maxJoystickPresses)
          joystickPressed_.push_back(p);
        break;
      }
      case SDL_MOUSEMOTION:
        // Motion that SDL makes up from touches is left out of the mouse counts.
        if (_e.motion.which == SDL_TOUCH_MOUSEID) break;
        counts_[0] += _e.motion.xrel;
        counts_[1] += _e.motion.yrel;
        break;
      case SDL_MOUSEWHEEL: {
        if (_e.wheel.which == SDL_TOUCH_MOUSEID) break;
        // With flipped scrolling SDL reports the sign turned round; negating it gives the same
        // turn the same sign. A flipped y of -2 becomes 2, hence 240 counts.
        int y = _e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -_e.wheel.y : _e.wheel.y;
        counts_[2] += y * wheelNotch;
        break;
      }
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        int i = buttonIndex(_e.button.button);
        if (i >= 0 && _e.button.which != SDL_TOUCH_MOUSEID) {
          buttons_[i] = _e.type == SDL_MOUSEBUTTONDOWN;
          if (_e.type == SDL_MOUSEBUTTONDOWN) buttonsPressed_[i] = true;
        }
        break;
      }
      default:
        break;
    }
  }

  bool ok_ = false;
  bool haptic_ = false;
  // Guards the tables below, which the watch writes and the devices read, perhaps on different
  // threads. Mutable so that the const readers can lock it.
  mutable std::mutex mutex_;
  // Indexed by key code, not by SDL scancode.
  bool keys_[256] = {};
  bool buttons_[mouseButtons] = {};
  // Went down since the device's state was last read.
  bool keysPressed_[256] = {};
  bool buttonsPressed_[mouseButtons] = {};
  std::vector<std::pair<SDL_JoystickID, int>> joystickPressed_;
  // X, Y and wheel, summed up until takeMouse() collects them.
  int32_t counts_[3] = {};
};

// A null window counts as focused, so a device without a window is not lost for want of focus.
bool hasFocus(void* _window) {
  return !_window || (SDL_GetWindowFlags(static_cast<SDL_Window*>(_window)) & SDL_WINDOW_INPUT_FOCUS);
}

di_device_instance_s systemInstance(const di_guid_s& _guid, uint32_t _type, const char* _name) {
  di_device_instance_s i;
  i.instanceGuid = i.productGuid = _guid;
  i.devType = _type;
  i.instanceName = i.productName = _name;
  return i;
}

di_device_instance_s keyboardInstance() { return systemInstance(diGuidSysKeyboard, di_devtype_keyboard, "Keyboard"); }
di_device_instance_s mouseInstance() { return systemInstance(diGuidSysMouse, di_devtype_mouse, "Mouse"); }

// The bytes are copied unchanged, so data1 is made of SDL's first four bytes in the machine's own
// byte order.
di_guid_s joystickGuid(SDL_JoystickGUID _sdl) {
  di_guid_s g;
  std::memcpy(&g, _sdl.data, sizeof(g));
  return g;
}

// The model's identity is shared by every device of that model. Each device gets its own instance
// identity: the first of a model (in device order) keeps the model's, so stored bindings of a single
// device stay valid; the n-th further one has n mixed into the first 32 bits.
di_guid_s joystickInstanceGuid(int _index) {
  const di_guid_s model = joystickGuid(SDL_JoystickGetDeviceGUID(_index));
  uint32_t sameModelBefore = 0;
  for (int i = 0; i < _index; ++i)
    if (joystickGuid(SDL_JoystickGetDeviceGUID(i)) == model) ++sameModelBefore;
  di_guid_s instance = model;
  // The multiplier is odd, so different counts give different products modulo 2^32. A count of 0
  // changes nothing, the second device of a model gets 0x9E3779B9 mixed in, and the third
  // 0x3C6EF372.
  instance.data1 ^= sameModelBefore * 0x9E3779B9u;
  return instance;
}

di_device_instance_s joystickInstance(int _index) {
  di_device_instance_s i;
  i.productGuid = joystickGuid(SDL_JoystickGetDeviceGUID(_index));
  i.instanceGuid = joystickInstanceGuid(_index);
  // Asked first, so a wheel that SDL also knows as a game controller is listed as a gamepad.
  if (SDL_IsGameController(_index)) i.devType = di_devtype_gamepad;
  else if (SDL_JoystickGetDeviceType(_index) == SDL_JOYSTICK_TYPE_WHEEL) i.devType = di_devtype_driving;
  else i.devType = di_devtype_joystick;
  // SDL returns null when it has no name for the device.
  const char* name = SDL_JoystickNameForIndex(_index);
  i.instanceName = i.productName = name ? name : "Joystick";
  return i;
}

// Keeps no key state of its own: refresh() makes SDL deliver its events to the watch, and
// readButton() looks the key up in the feed. The shared pointer keeps the feed alive as long as
// the device.
class keyboard_device_c : public di_device_base_c {
public:
  explicit keyboard_device_c(std::shared_ptr<event_feed_c> _feed)
      : di_device_base_c(keyboardInstance(), keyboardObjects()), feed_(std::move(_feed)) {}

private:
  // The watch runs inside this call, so the feed is up to date when it returns, whether or not the
  // game polls events itself.
  void refresh() override { SDL_PumpEvents(); }
  void stateRead() override { feed_->keysRead(); }
  bool readButton(const di_object_instance_s& _object) const override {
    return feed_->keyDown(static_cast<uint8_t>(_object.offset));
  }
  int32_t readAxis(const di_object_instance_s&) const override { return 0; }

  std::shared_ptr<event_feed_c> feed_;
};

// Moves the feed's counts into its own sums at each refresh and clears them only in stateRead(),
// so several refreshes between two reads lose no motion: 3 counts and then 4 read as 7.
class mouse_device_c : public di_device_base_c {
public:
  explicit mouse_device_c(std::shared_ptr<event_feed_c> _feed)
      : di_device_base_c(mouseInstance(), mouseObjects()), feed_(std::move(_feed)) {}

private:
  static std::vector<di_object_instance_s> mouseObjects() {
    // Axes lie 4 bytes apart at offsets 0, 4 and 8, and buttons follow as single bytes from 12;
    // readAxis() and readButton() turn offsets back into indexes by the same rule. Instance
    // numbers run on across both kinds, so Button 1 has offset 13 and instance 4.
    std::vector<di_object_instance_s> objects = {{0, di_obj_relaxis | diMakeInstance(0), 0, "X Axis"},
                                                 {4, di_obj_relaxis | diMakeInstance(1), 0, "Y Axis"},
                                                 {8, di_obj_relaxis | diMakeInstance(2), 0, "Wheel"}};
    for (uint32_t b = 0; b < mouseButtons; ++b)
      objects.push_back({12 + b, di_obj_pshbutton | diMakeInstance(3 + b), 0, "Button " + std::to_string(b)});
    return objects;
  }
  void refresh() override {
    SDL_PumpEvents();
    int32_t taken[3];
    feed_->takeMouse(taken);
    for (int i = 0; i < 3; ++i) counts_[i] += taken[i];
  }
  void stateRead() override {
    counts_[0] = counts_[1] = counts_[2] = 0;
    feed_->buttonsRead();
  }
  bool readButton(const di_object_instance_s& _object) const override {
    return feed_->mouseButton(static_cast<int>(_object.offset - 12));
  }
  int32_t readAxis(const di_object_instance_s& _object) const override { return counts_[_object.offset / 4]; }

  std::shared_ptr<event_feed_c> feed_;
  int32_t counts_[3] = {};
};

// A force-feedback device's haptic handle, kept open while the device or an effect uses it.
struct haptic_holder_s {
  SDL_Haptic* haptic;
  ~haptic_holder_s() { SDL_HapticClose(haptic); }
};

class haptic_effect_c : public di_effect_c {
public:
  haptic_effect_c(std::shared_ptr<haptic_holder_s> _haptic, int _id) : haptic_(std::move(_haptic)), id_(_id) {}
  // This body runs before haptic_ is released, so the handle is still open when the effect is
  // removed from it.
  ~haptic_effect_c() override { SDL_HapticDestroyEffect(haptic_->haptic, id_); }
  di_result_t start(uint32_t _iterations, uint32_t _flags) override {
    // Solo silences the device's other effects, and has to come before the start or it would stop
    // this one too.
    if (_flags & di_es_solo) SDL_HapticStopAll(haptic_->haptic);
    return SDL_HapticRunEffect(haptic_->haptic, id_, _iterations) == 0 ? di_ok : di_err_generic;
  }
  di_result_t stop() override { return SDL_HapticStopEffect(haptic_->haptic, id_) == 0 ? di_ok : di_err_generic; }

private:
  std::shared_ptr<haptic_holder_s> haptic_;
  int id_;
};

// DirectInput-style levels (0..10000, microseconds) to SDL's (0..32767, milliseconds).
int16_t level(int32_t _v) { return static_cast<int16_t>(_v * 32767 / 10000); }
uint16_t ulevel(uint32_t _v) { return static_cast<uint16_t>(_v * 32767u / 10000u); }
// UINT32_MAX means endless and is kept so; 1500000 gives 1500, and anything below 1000 gives 0.
uint32_t length(uint32_t _us) { return _us == UINT32_MAX ? SDL_HAPTIC_INFINITY : _us / 1000; }
// SDL stores these times in 16 bits, so longer ones stop at 65535 ms, about 65 seconds, instead of
// wrapping round.
uint16_t millis(uint32_t _us) { return static_cast<uint16_t>(std::min<uint32_t>(_us / 1000, 65535)); }

// Fills the member of SDL's effect union that belongs to the kind. Whatever is not set here, such
// as the start delay and trigger button, stays zero from the first memset.
bool toSdl(const di_file_effect_s& _e, SDL_HapticEffect& _s) {
  std::memset(&_s, 0, sizeof(_s));
  SDL_HapticDirection dir;
  std::memset(&dir, 0, sizeof(dir));
  dir.type = SDL_HAPTIC_POLAR;
  dir.dir[0] = _e.direction;
  switch (_e.kind) {
    case di_effect_constant:
      _s.type = SDL_HAPTIC_CONSTANT;
      // This clears the type as well, since it shares its place in the union, so the next line has
      // to set it again.
      _s.constant = {};
      _s.constant.type = SDL_HAPTIC_CONSTANT;
      _s.constant.direction = dir;
      _s.constant.length = length(_e.duration);
      _s.constant.level = level(_e.magnitude);
      _s.constant.attack_length = millis(_e.attackTime);
      _s.constant.attack_level = ulevel(_e.attackLevel);
      _s.constant.fade_length = millis(_e.fadeTime);
      _s.constant.fade_level = ulevel(_e.fadeLevel);
      return true;
    case di_effect_ramp:
      _s.type = SDL_HAPTIC_RAMP;
      _s.ramp.type = SDL_HAPTIC_RAMP;
      _s.ramp.direction = dir;
      _s.ramp.length = length(_e.duration);
      _s.ramp.start = level(_e.magnitude);
      _s.ramp.end = level(_e.endMagnitude);
      return true;
    case di_effect_sine:
    case di_effect_square:
    case di_effect_triangle:
    case di_effect_sawtooth_up:
    case di_effect_sawtooth_down: {
      // Indexed by the distance from di_effect_sine, so the entries must keep the order of the
      // enumerators. A square wave is played as a sine.
      static const uint16_t types[] = {SDL_HAPTIC_SINE, SDL_HAPTIC_SINE, SDL_HAPTIC_TRIANGLE, SDL_HAPTIC_SAWTOOTHUP,
                                       SDL_HAPTIC_SAWTOOTHDOWN};
      _s.type = types[_e.kind - di_effect_sine];
      _s.periodic.type = _s.type;
      _s.periodic.direction = dir;
      _s.periodic.length = length(_e.duration);
      _s.periodic.period = millis(_e.period);
      _s.periodic.magnitude = level(_e.magnitude);
      _s.periodic.offset = level(_e.offset);
      _s.periodic.phase = static_cast<uint16_t>(_e.phase);
      _s.periodic.attack_length = millis(_e.attackTime);
      _s.periodic.attack_level = ulevel(_e.attackLevel);
      _s.periodic.fade_length = millis(_e.fadeTime);
      _s.periodic.fade_level = ulevel(_e.fadeLevel);
      return true;
    }
    default: {
      // The kinds not named above land here. The index is the distance from di_effect_spring, so
      // the table must keep the enumerators' order.
      static const uint16_t types[] = {SDL_HAPTIC_SPRING, SDL_HAPTIC_DAMPER, SDL_HAPTIC_INERTIA, SDL_HAPTIC_FRICTION};
      _s.type = types[_e.kind - di_effect_spring];
      _s.condition.type = _s.type;
      _s.condition.direction = dir;
      _s.condition.length = length(_e.duration);
      // SDL takes condition values per axis and per side; the effect has one set, which goes to
      // all three axes and both sides of the centre.
      for (int a = 0; a < 3; ++a) {
        _s.condition.right_sat[a] = _s.condition.left_sat[a] = ulevel(_e.saturation);
        _s.condition.right_coeff[a] = _s.condition.left_coeff[a] = level(_e.coefficient);
        _s.condition.deadband[a] = ulevel(_e.deadBand);
        _s.condition.center[a] = level(_e.offset);
      }
      return true;
    }
  }
}

// Owns the opened SDL joystick it is given and closes it at the end. Axes, hats and held buttons
// are asked of SDL directly; the feed adds only the button presses since the last read.
class joystick_device_c : public di_device_base_c {
public:
  joystick_device_c(std::shared_ptr<event_feed_c> _feed, int _index, SDL_Joystick* _joystick)
      : di_device_base_c(joystickInstance(_index), joystickObjects(_joystick)), feed_(std::move(_feed)),
        joystick_(_joystick) {
    if (feed_->hasHaptic() && SDL_JoystickIsHaptic(_joystick) == SDL_TRUE) {
      // A failed open is not an error: haptic_ stays null and createEffect() answers that effects
      // are unsupported.
      if (SDL_Haptic* h = SDL_HapticOpenFromJoystick(_joystick)) haptic_.reset(new haptic_holder_s{h});
    }
  }
  ~joystick_device_c() override {
    // Members are destroyed only after this body, so without the reset the device would still hold
    // the haptic handle while its joystick is being closed.
    haptic_.reset();
    SDL_JoystickClose(joystick_);
  }

  di_result_t createEffect(const di_file_effect_s& _effect, std::unique_ptr<di_effect_c>& _created) override {
    SDL_HapticEffect e;
    // The order of the tests matters: the query needs an open handle, and e.type has no value
    // until toSdl() has filled it. The query returns a mask of the effect types the device can
    // play.
    if (!haptic_ || !toSdl(_effect, e) || !(SDL_HapticQuery(haptic_->haptic) & e.type)) return di_err_unsupported;
    int id = SDL_HapticNewEffect(haptic_->haptic, &e);
    if (id < 0) return di_err_generic;
    _created.reset(new haptic_effect_c(haptic_, id));
    return di_ok;
  }

private:
  static std::vector<di_object_instance_s> joystickObjects(SDL_Joystick* _joystick) {
    static const char* const axisNames[joystickMaxAxes] = {"X Axis",     "Y Axis",     "Z Axis", "X Rotation",
                                                           "Y Rotation", "Z Rotation", "Slider", "Slider 2"};
    static const char* const hatDirections[4] = {"Up", "Right", "Down", "Left"};
    std::vector<di_object_instance_s> objects;
    // SDL reports a failed count as a negative number; raised to 0 first, it gives no objects
    // instead of a huge unsigned count.
    uint32_t axes = std::min<uint32_t>(std::max(SDL_JoystickNumAxes(_joystick), 0), joystickMaxAxes);
    uint32_t hats = std::min<uint32_t>(std::max(SDL_JoystickNumHats(_joystick), 0), joystickMaxHats);
    uint32_t buttons = std::min<uint32_t>(std::max(SDL_JoystickNumButtons(_joystick), 0), joystickMaxButtons);
    for (uint32_t a = 0; a < axes; ++a) objects.push_back({a * 4, di_obj_absaxis | diMakeInstance(a), 0, axisNames[a]});
    for (uint32_t h = 0; h < hats; ++h)
      objects.push_back({joystickHatBase + 4 * h, di_obj_pov | diMakeInstance(h), 0, "Hat " + std::to_string(h)});
    for (uint32_t b = 0; b < buttons; ++b)
      objects.push_back({joystickButtonBase + b, di_obj_pshbutton | diMakeInstance(b), 0, "Button " + std::to_string(b)});
    // Each hat is listed a second time as four buttons behind the real ones. With 10 buttons, Down
    // of hat 1 is instance 10 + 4 + 2 = 16 at offset 64. Directions that would reach instance 128
    // are left out.
    for (uint32_t h = 0; h < hats; ++h) {
      for (uint32_t d = 0; d < 4; ++d) {
        uint32_t instance = buttons + 4 * h + d;
        if (instance >= joystickMaxButtons) break;
        objects.push_back({joystickButtonBase + instance, di_obj_pshbutton | diMakeInstance(instance), 0,
                           "Hat " + std::to_string(h) + " " + hatDirections[d]});
      }
    }
    return objects;
  }

  bool exclusiveForeground() const {
    return (getCooperativeFlags() & di_scl_exclusive) && (getCooperativeFlags() & di_scl_foreground);
  }
  // Attachment is checked on every call, but focus only when _again is set and the device is both
  // exclusive and foreground. isLost() applies the same focus rule without that condition.
  di_result_t canAcquire(bool _again) const override {
    if (!SDL_JoystickGetAttached(joystick_)) return di_err_unplugged;
    if (_again && exclusiveForeground() && !hasFocus(getWindow())) return di_err_other_app_has_prio;
    return di_ok;
  }
  bool isLost() const override {
    return !SDL_JoystickGetAttached(joystick_) || (exclusiveForeground() && !hasFocus(getWindow()));
  }
  // The update also raises SDL's button events, so quick presses reach the feed through the watch.
  void refresh() override { SDL_JoystickUpdate(); }
  void stateRead() override { feed_->joystickRead(SDL_JoystickInstanceID(joystick_)); }
  bool readButton(const di_object_instance_s& _object) const override {
    int buttons = SDL_JoystickNumButtons(joystick_);
    int instance = static_cast<int>(_object.offset - joystickButtonBase);
    if (instance < buttons)
      return SDL_JoystickGetButton(joystick_, instance) != 0 ||
             feed_->joystickPressed(SDL_JoystickInstanceID(joystick_), instance);
    static const uint8_t masks[4] = {SDL_HAT_UP, SDL_HAT_RIGHT, SDL_HAT_DOWN, SDL_HAT_LEFT};
    // Undoes the numbering of joystickObjects(): with 10 buttons, instance 16 gives hat 1 and
    // direction 2, Down. Hat directions show only the present position, as the feed keeps no
    // presses for them.
    int h = (instance - buttons) / 4, d = (instance - buttons) % 4;
    return (SDL_JoystickGetHat(joystick_, h) & masks[d]) != 0;
  }
  int32_t readAxis(const di_object_instance_s& _object) const override {
    return SDL_JoystickGetAxis(joystick_, static_cast<int>(_object.offset / 4));
  }
  // SDL's axis values are signed 16-bit numbers, so the range is the same for each absolute axis;
  // other objects have none.
  bool getRange(const di_object_instance_s& _object, int32_t& _min, int32_t& _max) const override {
    if (!(_object.type & di_obj_absaxis)) return false;
    _min = -32768;
    _max = 32767;
    return true;
  }

  std::shared_ptr<event_feed_c> feed_;
  SDL_Joystick* joystick_;
  std::shared_ptr<haptic_holder_s> haptic_;
};

// Lists the devices and creates them by identity. Each device receives its own share of the feed
// and can therefore outlive this interface.
class sdl_input_c : public di_input_c {
public:
  explicit sdl_input_c(std::shared_ptr<event_feed_c> _feed) : feed_(std::move(_feed)) {}

  di_result_t enumDevices(uint32_t _class, const std::function<bool(const di_device_instance_s&)>& _callback,
                          uint32_t) override {
    if (!_callback) return di_err_invalid_param;
    // The list is finished before the first callback runs, so a callback that opens devices or
    // pumps events cannot disturb the walk over the joystick indexes.
    std::vector<di_device_instance_s> found;
    if (_class == di_class_all || _class == di_devtype_keyboard) found.push_back(keyboardInstance());
    if (_class == di_class_all || _class == di_devtype_mouse) found.push_back(mouseInstance());
    // Lets SDL notice joysticks plugged in or pulled out before they are counted.
    SDL_JoystickUpdate();
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
      di_device_instance_s j = joystickInstance(i);
      if (_class == di_class_all || _class == (j.devType & 0xFF)) found.push_back(j);
    }
    // A callback that returns false ends the listing early, which still counts as success.
    for (const di_device_instance_s& d : found)
      if (!_callback(d)) break;
    return di_ok;
  }

  di_result_t createDevice(const di_guid_s& _instance, std::unique_ptr<di_device_c>& _device) override {
    if (_instance == diGuidSysKeyboard) {
      _device.reset(new keyboard_device_c(feed_));
      return di_ok;
    }
    if (_instance == diGuidSysMouse) {
      _device.reset(new mouse_device_c(feed_));
      return di_ok;
    }
    // SDL's indexes shift as joysticks come and go, so the identity is worked out anew for each
    // index until one matches.
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
      if (joystickInstanceGuid(i) != _instance) continue;
      SDL_Joystick* j = SDL_JoystickOpen(i);
      if (!j) return di_err_generic;
      // From here the device owns j and closes it in its destructor.
      _device.reset(new joystick_device_c(feed_, i, j));
      return di_ok;
    }
    return di_err_device_not_reg;
  }

private:
  std::shared_ptr<event_feed_c> feed_;
};

}  // namespace

// The version must match exactly. On failure _input is left as it was.
di_result_t diCreate(uint32_t _version, std::unique_ptr<di_input_c>& _input) {
  if (_version != di_version) return di_err_invalid_param;
  std::shared_ptr<event_feed_c> feed = event_feed_c::acquire();
  if (!feed) return di_err_generic;
  _input.reset(new sdl_input_c(std::move(feed)));
  return di_ok;
}
