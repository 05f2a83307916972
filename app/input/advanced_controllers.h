#pragma once
// The input-device manager: every attached device, the list of named bindings that turn one
// object of one device into a value in [-1, 1] and a per-update delta, capture of a new object
// for a binding, and the "acac" configuration kept in a file or in the registry.

#include <cstdint>
#include <string>
#include <vector>

#include "app/input/controller_device_list.h"

class CChunkSaver;

class controller_binding_c {
public:
  std::string name;
  di_guid_s deviceGuid{};
  std::string objectName;
  controller_device_c* device = nullptr;  // not owned
  uint32_t objectKey = 0;
  float rampTime = 0.0f;
  float centringTime = 0.0f;
  uint8_t pair = 0;  // this binding and the next share one axis
  float value = 0.0f;
  float delta = 0.0f;
};

class advanced_controllers_c {
public:
  static constexpr float defaultMouseSpeed = 500.0f;
  // Capture thresholds: mouse counts, and normalised change of an absolute axis.
  static constexpr int32_t captureMouseCounts = 15;
  static constexpr double captureAxisChange = 0.15;
  // The registry values of the binding block.
  static constexpr const char* registrySize = "ac_size";
  static constexpr const char* registryVersion = "ac_version";
  static constexpr const char* registryData = "ac_data";
  // The fewest bytes one binding takes in a stored configuration: one chunk header (a binding
  // may leave chunks out, but one without any is no binding at all).
  static constexpr uint32_t minBindingBytes = 8;

  explicit advanced_controllers_c(void* _window, di_factory_t _factory = diCreate);
  ~advanced_controllers_c();
  advanced_controllers_c(const advanced_controllers_c&) = delete;
  advanced_controllers_c& operator=(const advanced_controllers_c&) = delete;

  // Polls every device, then updates every binding with the elapsed seconds.
  void update(float _elapsed);

  // Capture: the next captured object goes to the binding; then pollCapture each frame until it
  // answers true.
  void beginCapture(uint32_t _binding);
  bool pollCapture();

  // Reads or writes the configuration in the stream's direction. Reading, _available is the
  // number of bytes the stream holds: a binding count that cannot fit in them, or a negative one,
  // refuses the configuration (false) and leaves the bindings as they were.
  bool serialize(CChunkSaver& _stream, uint32_t _available = UINT32_MAX);
  bool loadFromRegistry(const std::string& _path, uint32_t _minimumVersion);
  void saveToRegistry(const std::string& _path, uint32_t _version);
  bool loadFromFile(const std::string& _name);

  // Starts the effects of the named effect file on every device that loaded it.
  bool playEffect(const std::string& _file);

  std::vector<controller_binding_c>& getBindings() { return bindings_; }
  const std::vector<controller_binding_c>& getBindings() const { return bindings_; }
  controller_device_list_c& getDeviceList() { return devices_; }
  float getMouseSpeed() const { return mouseSpeed_; }
  void setMouseSpeed(float _speed) { mouseSpeed_ = _speed; }
  uint32_t getCaptureTarget() const { return captureTarget_; }

private:
  void updateBinding(size_t _i, float _elapsed);
  void bindDevice(controller_binding_c& _binding);
  // Whether the object is free for the capture target (not bound by another binding, except an
  // axis taken for the target's pair partner).
  bool capturable(const controller_device_c& _device, uint32_t _key, bool _axis) const;

  uint32_t captureTarget_ = 0;
  controller_device_list_c devices_;
  std::vector<controller_binding_c> bindings_;
  float mouseSpeed_ = defaultMouseSpeed;
};
