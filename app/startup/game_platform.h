#pragma once
// What the application object gets of the machine in the game: the Direct3D renderer on the main
// window; the desktop mode, the OpenAL sound system and the input devices as app_platform_c has them.

#include "app/object/app_platform.h"

class device_settings_c;
struct display_mode_c;
class window_c;

class game_platform_c : public app_platform_c {
public:
  // The window must outlive every renderer made here.
  explicit game_platform_c(window_c& _window) : window_(_window) {}

  // A d3d_renderer_c on the window; throws q7e::d3d_error_c when no device can be made.
  std::unique_ptr<renderer_c> createRenderer(const renderer_params_s& _params) override;

  // The renderer's device settings and display mode for the application's parameters (the mode
  // stays all zero, the desktop's, when the parameters ask for a window or give no size).
  static device_settings_c toDeviceSettings(const renderer_params_s& _params);
  static display_mode_c toDisplayMode(const renderer_params_s& _params);

private:
  window_c& window_;
};
