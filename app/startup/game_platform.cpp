/*
 * Translates the application's renderer parameters into the settings and display mode that
 * d3d_renderer_c takes, and builds the renderer on the window. createRenderer() runs both
 * conversions first and then decides whether the mode is passed at all. The conversions are static
 * and touch no state, so they can be used without a platform object.
 */
#include "app/startup/game_platform.h"

#include "render/d3d9/d3d_renderer.h"

device_settings_c game_platform_c::toDeviceSettings(const renderer_params_s& _params) {
  device_settings_c settings;
  settings.setFlag(device_settings_c::VSYNC, (_params.flags & renderer_params_s::flagVerticalSync) != 0);
  settings.setFlag(device_settings_c::STENCIL, (_params.flags & renderer_params_s::flagStencilBuffer) != 0);
  if (_params.flags & renderer_params_s::flagMultisample) {
    settings.setFlag(device_settings_c::MULTISAMPLE, true);
    // Multisample type 0 takes what the device offers; a higher type asks for its best quality.
    settings.setMultisampleLevel(_params.multisampleType);
  }
  return settings;
}

display_mode_c game_platform_c::toDisplayMode(const renderer_params_s& _params) {
  display_mode_c mode;
  if (_params.windowed) return mode;
  mode.width = _params.mode.width;
  mode.height = _params.mode.height;
  mode.bits = _params.mode.bpp;
  mode.refreshRate = 0;
  return mode;
}

std::unique_ptr<renderer_c> game_platform_c::createRenderer(const renderer_params_s& _params) {
  const device_settings_c settings = toDeviceSettings(_params);
  const display_mode_c mode = toDisplayMode(_params);
  // One missing value drops the whole mode: full screen at 1024 by 768 with 0 bits passes a null
  // pointer.
  const bool fullScreenMode = !_params.windowed && mode.width > 0 && mode.height > 0 && mode.bits > 0;
  // settings and mode are locals, so the pointers to them are good only while the constructor
  // runs.
  return std::unique_ptr<renderer_c>(new d3d_renderer_c(&window_, _params.windowed, &settings,
                                                        fullScreenMode ? &mode : nullptr, false,
                                                        _params.performanceAnalysis, _params.referenceDevice,
                                                        _params.softwareProcessing, _params.debugVs, _params.debugPs));
}
