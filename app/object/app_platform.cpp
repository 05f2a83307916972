/*
 * Supplies the desktop mode, sound system and controllers from the platform and sound modules; a
 * derived class must still provide createRenderer.
 */
#include "app/object/app_platform.h"

#include "app/input/advanced_controllers.h"
#include "app/sound/sound_settings.h"
#include "platform/window/window.h"

app_platform_c::~app_platform_c() = default;

display_mode_s app_platform_c::getDesktopMode() {
  const window_mode_c mode = window_c::getDesktopMode();
  return display_mode_s{mode.width, mode.height, mode.bits, mode.refresh};
}

std::unique_ptr<sound_system_c> app_platform_c::createSoundSystem(const openal_params_c& _params) {
  // Without the leading :: the name would find this method, which would then call itself
  // endlessly.
  return ::createSoundSystem(_params);
}

std::unique_ptr<advanced_controllers_c> app_platform_c::createControllers(void* _window) {
  return std::unique_ptr<advanced_controllers_c>(new advanced_controllers_c(_window));
}
