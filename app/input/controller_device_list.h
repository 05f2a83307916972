#pragma once
// The attached input devices, in the order the device list reported them.

#include <functional>
#include <memory>
#include <vector>

#include "app/input/advanced_controllers_device.h"

// Makes the input interface; the default is the SDL back end of platform/dinput8.
typedef std::function<di_result_t(uint32_t _version, std::unique_ptr<di_input_c>& _input)> di_factory_t;

class controller_device_list_c {
public:
  explicit controller_device_list_c(di_factory_t _factory = diCreate);
  // Unacquires and releases every device, then the input interface.
  ~controller_device_list_c();
  controller_device_list_c(const controller_device_list_c&) = delete;
  controller_device_list_c& operator=(const controller_device_list_c&) = delete;

  // Creates the input interface, lists the mice, keyboards, joysticks, gamepads and driving
  // controllers and sets each up; a device whose set-up fails stays in the list, not ready.
  void setUp(void* _window);
  // Polls every ready device.
  void poll();
  // The first device with the instance GUID, or null.
  controller_device_c* find(const di_guid_s& _guid) const;

  bool isCreated() const { return created_; }
  const std::vector<std::unique_ptr<controller_device_c>>& getDevices() const { return devices_; }

private:
  di_factory_t factory_;
  std::unique_ptr<di_input_c> input_;
  bool created_ = false;
  std::vector<std::unique_ptr<controller_device_c>> devices_;
};
