#pragma once
// The application object on a real device: a platform that makes the Direct3D renderer on the
// test's own window, and core services that make the real application object over it. Pixel tests
// of running states use them behind app_fixture.h.

#include <memory>

#include "app/object/app_object.h"
#include "platform/window/window.h"
#include "render/d3d9/d3d_renderer.h"
#include "tests/app/core/fakes.h"
#include "tests/app/object/app_fixture.h"

class device_platform_c : public fake_platform_c {
public:
  explicit device_platform_c(window_c& _window) : window_(_window) {}
  std::unique_ptr<renderer_c> createRenderer(const renderer_params_s& _params) override
  {
    renderers.push_back(_params);
    device_settings_c settings;
    settings.setFlag(device_settings_c::STENCIL, true);
    auto renderer = std::make_unique<d3d_renderer_c>(&window_, true, &settings, nullptr, false, false, false, false,
                                                     false, false);
    device = renderer.get();
    return renderer;
  }
  window_c& window_;
  d3d_renderer_c* device = nullptr;
};

// The core's services with the real application object.
class app_core_services_c : public fake_core_services_c {
public:
  app_core_services_c(call_log_t& _log, app_platform_c& _platform) : fake_core_services_c(_log), platform(_platform) {}
  std::unique_ptr<app_services_c> createAppObject(bool _safemode) override
  {
    return std::make_unique<app_c>(platform, nullptr, "Test Maker\\Test Game", _safemode);
  }
  app_platform_c& platform;
};
