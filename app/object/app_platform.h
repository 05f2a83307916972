#pragma once
// What the application object needs of the machine: the desktop's display mode, the renderer for
// the main window, the OpenAL sound system and the input devices. The start-up code hands in the
// real back ends; tests hand in fakes.

#include <cstdint>
#include <memory>

#include "app/sound/openal_sound_system.h"

class advanced_controllers_c;
class renderer_c;

struct display_mode_s {
  int width = 0;
  int height = 0;
  int bpp = 0;
  int frequency = 0;
};

// How the renderer is made from the render settings.
struct renderer_params_s {
  static constexpr uint32_t flagVerticalSync = 1;
  static constexpr uint32_t flagStencilBuffer = 2;
  static constexpr uint32_t flagMultisample = 128;

  void* window = nullptr;
  bool windowed = false;
  uint32_t flags = 0;
  int multisampleType = 0;
  display_mode_s mode;  // all zero when windowed
  bool performanceAnalysis = false;
  bool referenceDevice = false;
  bool softwareProcessing = false;
  bool debugVs = false;
  bool debugPs = false;
};

class app_platform_c {
public:
  virtual ~app_platform_c();
  // The display mode in use now (the first display's; zero without a display).
  virtual display_mode_s getDesktopMode();
  // Throws when no renderer can be made; the error leaves the application's construction.
  virtual std::unique_ptr<renderer_c> createRenderer(const renderer_params_s& _params) = 0;
  // The OpenAL sound system (createSoundSystem of app/sound); null when OpenAL cannot start.
  virtual std::unique_ptr<sound_system_c> createSoundSystem(const openal_params_c& _params);
  // The device manager for the main window; null when the machine offers no devices.
  virtual std::unique_ptr<advanced_controllers_c> createControllers(void* _window);
};
