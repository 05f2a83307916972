/*
 * Builds the list of attached devices through an interface made by the given factory, then polls
 * the devices and finds them by GUID. setUp must come first: until it succeeds the list is empty,
 * poll does nothing and find returns null.
 */
#include "app/input/controller_device_list.h"

#include <iostream>
#include <stdexcept>

#include "foundation/text/told_line.h"

controller_device_list_c::controller_device_list_c(di_factory_t _factory) : factory_(std::move(_factory)) {}

controller_device_list_c::~controller_device_list_c() {
  devices_.clear();
  input_.reset();
}

void controller_device_list_c::setUp(void* _window) {
  created_ = factory_ && factory_(di_version, input_) == di_ok && input_;
  if (!created_) return;
  input_->enumDevices(
      di_class_all,
      [this](const di_device_instance_s& _d) {
        uint32_t type = _d.devType & 0xFF;
        // The range test works because the wanted type codes follow one another without a gap.
        if (type >= di_devtype_mouse && type <= di_devtype_driving)
          devices_.emplace_back(new controller_device_c(_d.instanceGuid, _d.instanceName));
        return true;
      },
      di_edfl_attached_only);
  for (std::unique_ptr<controller_device_c>& d : devices_) {
    // Caught for each device separately, so one failed set-up does not keep the next devices from
    // being tried.
    try {
      d->setUp(*input_, _window);
    } catch (const std::exception& _e) {
      // The device's name is its maker's: a line shows its start.
      static told_lines_c lines("input devices", std::cerr);
      lines.tell("input device " + toldText(d->getName()) + ": " + _e.what());
    }
  }
}

void controller_device_list_c::poll() {
  for (std::unique_ptr<controller_device_c>& d : devices_)
    if (d->isReady()) d->poll();
}

controller_device_c* controller_device_list_c::find(const di_guid_s& _guid) const {
  for (const std::unique_ptr<controller_device_c>& d : devices_)
    if (d->getGuid() == _guid) return d.get();
  return nullptr;
}
