#pragma once
// Input devices in the shape the input code reads them: a device list, devices that describe
// their objects (keys, buttons, axes) with stable identities and native offsets, a device state
// laid out by a data format the caller builds from those objects, axis ranges and force-feedback
// effects loaded from effect files.
//
// Identities that stored bindings rely on:
// - the system keyboard and the system mouse have the fixed instance GUIDs below;
// - keyboard keys are push buttons whose native offset is the key's scan code (Esc 0x01,
//   "1" 0x02, ..., A 0x1E, ...), enumerated in ascending code order;
// - mouse objects are, in order, the X axis (offset 0), the Y axis (4), the wheel (8) and the
//   buttons 0 to 4 (12 to 16); mouse axes are relative: counts since the last state read, the
//   wheel 120 counts per notch;
// - a joystick's instance GUID is its model GUID; its axes sit at offsets 0, 4, ..., 20 (X, Y, Z
//   and the three rotations) and 24, 28 (two sliders), its hats as direction indicators at 32 to
//   44 and its buttons from 48 (at most 128, each hat adding four direction buttons after the
//   real buttons); axes range over -32768..32767.
//
// Every call answers a result code: 0 (di_ok) or 1 (di_noeffect) for success, a negative code for
// failure.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

typedef int32_t di_result_t;

constexpr di_result_t di_ok = 0;
constexpr di_result_t di_noeffect = 1;
constexpr di_result_t di_err_generic = static_cast<di_result_t>(0x80004005u);
constexpr di_result_t di_err_unsupported = static_cast<di_result_t>(0x80004001u);
constexpr di_result_t di_err_invalid_param = static_cast<di_result_t>(0x80070057u);
constexpr di_result_t di_err_not_found = static_cast<di_result_t>(0x80070002u);
constexpr di_result_t di_err_other_app_has_prio = static_cast<di_result_t>(0x80070005u);
constexpr di_result_t di_err_not_acquired = static_cast<di_result_t>(0x8007000Cu);
constexpr di_result_t di_err_input_lost = static_cast<di_result_t>(0x8007001Eu);
constexpr di_result_t di_err_device_not_reg = static_cast<di_result_t>(0x80040154u);
constexpr di_result_t di_err_unplugged = static_cast<di_result_t>(0x80040209u);
constexpr di_result_t di_err_bad_file = static_cast<di_result_t>(0x8007000Bu);

inline bool diSucceeded(di_result_t _result) { return _result >= 0; }

constexpr uint32_t di_version = 0x0800;

// Device types (low byte of the device type).
constexpr uint32_t di_devtype_mouse = 0x12;
constexpr uint32_t di_devtype_keyboard = 0x13;
constexpr uint32_t di_devtype_joystick = 0x14;
constexpr uint32_t di_devtype_gamepad = 0x15;
constexpr uint32_t di_devtype_driving = 0x16;

// Device classes and enumeration flags.
constexpr uint32_t di_class_all = 0;
constexpr uint32_t di_edfl_attached_only = 0x1;

// Object type bits; the object's instance number sits in bits 8 to 23.
constexpr uint32_t di_obj_relaxis = 0x1;
constexpr uint32_t di_obj_absaxis = 0x2;
constexpr uint32_t di_obj_axis = 0x3;
constexpr uint32_t di_obj_pshbutton = 0x4;
constexpr uint32_t di_obj_tglbutton = 0x8;
constexpr uint32_t di_obj_button = 0xC;
constexpr uint32_t di_obj_pov = 0x10;
constexpr uint32_t di_obj_all = 0;
constexpr uint32_t diMakeInstance(uint32_t _instance) { return (_instance & 0xFFFF) << 8; }

// Object flags.
constexpr uint32_t di_doi_ff_actuator = 0x1;

// Co-operative levels.
constexpr uint32_t di_scl_exclusive = 0x1;
constexpr uint32_t di_scl_nonexclusive = 0x2;
constexpr uint32_t di_scl_foreground = 0x4;
constexpr uint32_t di_scl_background = 0x8;

// Data-format flags.
constexpr uint32_t di_df_absaxis = 0x1;
constexpr uint32_t di_df_relaxis = 0x2;

// Properties and how a property header addresses its object.
constexpr uint32_t di_prop_range = 4;
constexpr uint32_t di_ph_device = 0;
constexpr uint32_t di_ph_byoffset = 1;

// Effect flags.
constexpr uint32_t di_fef_default = 0;
constexpr uint32_t di_es_solo = 0x1;

struct di_guid_s {
  uint32_t data1;
  uint16_t data2;
  uint16_t data3;
  uint8_t data4[8];
};
static_assert(sizeof(di_guid_s) == 16, "a GUID is 16 bytes");

bool operator==(const di_guid_s& _a, const di_guid_s& _b);
inline bool operator!=(const di_guid_s& _a, const di_guid_s& _b) { return !(_a == _b); }

// The instance GUIDs of the system keyboard and the system mouse.
extern const di_guid_s diGuidSysKeyboard;
extern const di_guid_s diGuidSysMouse;

// The device-instance record (580 bytes in its original layout).
struct di_device_instance_s {
  static constexpr uint32_t recordSize = 580;
  uint32_t size = recordSize;
  di_guid_s instanceGuid{};
  di_guid_s productGuid{};
  uint32_t devType = 0;
  std::string instanceName;
  std::string productName;
};

struct di_object_instance_s {
  uint32_t offset = 0;  // native offset
  uint32_t type = 0;
  uint32_t flags = 0;
  std::string name;
};

// One object of a data format: the object is chosen by its exact type (with instance number);
// no GUID is used.
struct di_object_format_s {
  const di_guid_s* guid;
  uint32_t offset;  // where the object's value goes in the state
  uint32_t type;
  uint32_t flags;
};

struct di_data_format_s {
  uint32_t size;        // 24
  uint32_t objectSize;  // 16
  uint32_t flags;
  uint32_t dataSize;
  uint32_t objectCount;
  const di_object_format_s* objects;
};

struct di_prop_header_s {
  uint32_t size;        // 24 for a range
  uint32_t headerSize;  // 16
  uint32_t object;      // data offset with di_ph_byoffset
  uint32_t how;
};

struct di_prop_range_s {
  di_prop_header_s header;
  int32_t min;
  int32_t max;
};

// The effect kinds of an effect file.
enum di_effect_kind_e {
  di_effect_constant = 0,
  di_effect_ramp,
  di_effect_sine,
  di_effect_square,
  di_effect_triangle,
  di_effect_sawtooth_up,
  di_effect_sawtooth_down,
  di_effect_spring,
  di_effect_damper,
  di_effect_inertia,
  di_effect_friction
};

// One effect of an effect file (see ff_effect_file.h for the text format).
struct di_file_effect_s {
  std::string name;
  di_guid_s guid{};  // names the kind, as an effect GUID does
  di_effect_kind_e kind = di_effect_constant;
  uint32_t duration = 0;  // microseconds; 0xFFFFFFFF plays until stopped
  uint32_t gain = 10000;  // 0..10000
  int32_t direction = 0;  // hundredths of a degree, 0..35999
  int32_t magnitude = 0;  // -10000..10000: constant level, periodic magnitude, ramp start
  int32_t endMagnitude = 0;  // ramp end
  int32_t offset = 0;     // periodic offset; condition centre
  uint32_t period = 0;    // microseconds
  uint32_t phase = 0;     // hundredths of a degree
  int32_t coefficient = 0;  // condition coefficient, -10000..10000
  uint32_t saturation = 10000;  // condition saturation
  uint32_t deadBand = 0;  // condition dead band, 0..10000
  uint32_t attackLevel = 0;
  uint32_t attackTime = 0;
  uint32_t fadeLevel = 0;
  uint32_t fadeTime = 0;
};

class di_effect_c {
public:
  virtual ~di_effect_c();
  virtual di_result_t start(uint32_t _iterations, uint32_t _flags) = 0;
  virtual di_result_t stop() = 0;
};

class di_device_c {
public:
  virtual ~di_device_c();
  // The callback answers true to go on. _types is di_obj_all or a mask of type bits.
  virtual di_result_t enumObjects(const std::function<bool(const di_object_instance_s&)>& _callback,
                                  uint32_t _types) = 0;
  virtual di_result_t getDeviceInfo(di_device_instance_s& _info) = 0;
  // _window: the window the device belongs to (an SDL window, or null for none).
  virtual di_result_t setCooperativeLevel(void* _window, uint32_t _flags) = 0;
  virtual di_result_t setDataFormat(const di_data_format_s& _format) = 0;
  virtual di_result_t acquire() = 0;
  virtual di_result_t unacquire() = 0;
  virtual di_result_t poll() = 0;
  virtual di_result_t getDeviceState(uint32_t _size, void* _data) = 0;
  // di_prop_range with a di_prop_range_s whose header addresses an object by data offset.
  virtual di_result_t getProperty(uint32_t _property, di_prop_header_s& _header) = 0;
  // Parses the effect file at the path (a native path; '\' separators are accepted) and hands
  // each effect to the callback, which answers true to go on. di_err_bad_file for a damaged file.
  virtual di_result_t enumEffectsInFile(const char* _path,
                                        const std::function<bool(const di_file_effect_s&)>& _callback,
                                        uint32_t _flags) = 0;
  // di_err_unsupported on a device without force feedback.
  virtual di_result_t createEffect(const di_file_effect_s& _effect, std::unique_ptr<di_effect_c>& _created) = 0;
};

class di_input_c {
public:
  virtual ~di_input_c();
  // The callback answers true to go on.
  virtual di_result_t enumDevices(uint32_t _class, const std::function<bool(const di_device_instance_s&)>& _callback,
                                  uint32_t _flags) = 0;
  virtual di_result_t createDevice(const di_guid_s& _instance, std::unique_ptr<di_device_c>& _device) = 0;
};

// Makes the input interface over SDL: the system keyboard and mouse (read from the SDL events
// that pass through the process's event queue, whoever pumps it) and every SDL joystick.
di_result_t diCreate(uint32_t _version, std::unique_ptr<di_input_c>& _input);
