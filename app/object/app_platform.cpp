#include "app/object/app_platform.h"

#include "app/input/advanced_controllers.h"

app_platform_c::~app_platform_c() = default;

std::unique_ptr<sound_system_c> app_platform_c::createSoundSystem(const openal_params_c& _params) {
  return std::unique_ptr<sound_system_c>(new openal_sound_system_c(_params));
}

std::unique_ptr<advanced_controllers_c> app_platform_c::createControllers(void* _window) {
  return std::unique_ptr<advanced_controllers_c>(new advanced_controllers_c(_window));
}
