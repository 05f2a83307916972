#pragma once
// One attached input device as the bindings see it: its usable objects (keys, buttons, axes)
// with their names and keys, the state read at each poll, and the force-feedback effects loaded
// for it.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/dinput8/dinput8.h"

// What a bound object is when read.
enum controller_object_kind_e {
  object_button = 0,
  object_absolute_axis = 1,
  object_relative_axis = 2
};

// The effects created from one effect file, by the file's base name.
class ff_effect_file_c {
public:
  std::string name;
  std::vector<std::unique_ptr<di_effect_c>> effects;
};

class controller_device_c {
public:
  // The source file named in set-up error messages.
  static constexpr const char* setUpErrorFile = "advanced_controllers_device";
  static constexpr const char* setUpErrorFormat = "Description:\n%s\n\nFile <%s>\nLine %d";
  // The folder and pattern of the force-feedback effect files, relative to the working folder.
  static constexpr const char* effectFolder = "FFEffects";
  static constexpr const char* effectExtension = ".ffe";
  // Re-acquisitions tried while a device reports its input lost.
  static constexpr int maxReacquireAttempts = 50;

  controller_device_c(const di_guid_s& _instance, const std::string& _name);
  ~controller_device_c();
  controller_device_c(const controller_device_c&) = delete;
  controller_device_c& operator=(const controller_device_c&) = delete;

  // Creates and configures the device; throws std::runtime_error with the set-up error text and
  // the step number when a call fails. The device is ready only when every step succeeded.
  void setUp(di_input_c& _input, void* _window);
  // Reads the device's state into the current buffer; false when the device cannot be read (the
  // buffer keeps its old contents).
  bool poll();
  // The value and kind of the object with the key; an unknown key reads 0 as a button.
  float readObject(uint32_t _key, controller_object_kind_e& _kind) const;
  // Loads the effects of every effect file into a force-feedback device.
  void loadEffects();
  // Starts the effects loaded from the named file (base name, any case); false when none are.
  bool playEffect(const std::string& _file);

  bool isReady() const { return ready_; }
  bool isSystemMouse() const { return guid_ == diGuidSysMouse; }
  const di_guid_s& getGuid() const { return guid_; }
  const std::string& getName() const { return name_; }
  uint32_t getObjectCount() const { return count_; }
  const std::vector<std::string>& getObjectNames() const { return objectNames_; }
  const std::vector<uint32_t>& getObjectKeys() const { return objectKeys_; }
  const std::vector<di_object_format_s>& getObjectFormats() const { return formats_; }
  const std::vector<ff_effect_file_c>& getEffectFiles() const { return effectFiles_; }
  std::vector<uint8_t>& getCurrentState() { return current_; }
  std::vector<uint8_t>& getPreviousState() { return previous_; }
  // The range of the absolute axis at the index; false when the device gives none (or an empty one).
  bool getRange(uint32_t _index, int32_t& _min, int32_t& _max) const;
  // The index of the object with the key, or -1.
  int findObject(uint32_t _key) const;
  // The name of the object with the key; the first object's name when no key matches.
  std::string objectNameOf(uint32_t _key) const;

private:
  void check(di_result_t _result, int _step) const;

  bool ready_ = false;
  di_guid_s guid_;
  std::string name_;
  std::vector<di_object_format_s> formats_;
  std::vector<std::string> objectNames_;
  std::vector<uint32_t> objectKeys_;
  uint32_t count_ = 0;
  std::unique_ptr<di_device_c> device_;
  uint32_t stateSize_ = 0;
  std::vector<uint8_t> current_;
  std::vector<uint8_t> previous_;
  std::vector<ff_effect_file_c> effectFiles_;
  bool effectStarted_ = false;
};
