// Out-of-line destructors of the service interfaces, the installed window shell, the start-up
// values and the loading-step callback.

#include <chrono>

#include "app/core/app_services.h"
#include "app/core/core_services.h"
#include "app/core/loading_step.h"
#include "app/core/startup_values.h"
#include "app/core/window_shell.h"

// These destructors are defined outside the headers, so a program with classes derived from the
// interfaces, test fakes included, must link this unit.
frame_renderer_c::~frame_renderer_c() = default;
music_stream_c::~music_stream_c() = default;
sound_services_c::~sound_services_c() = default;
app_services_c::~app_services_c() = default;
core_part_c::~core_part_c() = default;
menu_controller_c::~menu_controller_c() = default;
loading_bar_c::~loading_bar_c() = default;
pilot_profiles_c::~pilot_profiles_c() = default;
network_object_c::~network_object_c() = default;
core_services_c::~core_services_c() = default;
app_cursor_c::~app_cursor_c() = default;
window_shell_c::~window_shell_c() = default;

namespace {
// Not owned: whoever installed the shell has to install null or another one before deleting it.
window_shell_c* currentShell = nullptr;
loading_step_callback_t loadingStepCallback = nullptr;
}  // namespace

window_shell_c* window_shell_c::getCurrent() { return currentShell; }

void window_shell_c::setCurrent(window_shell_c* _shell) { currentShell = _shell; }

uint32_t shellTickMilliseconds() {
  if (currentShell)
    return currentShell->getTickMilliseconds();
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  // The cast keeps the low 32 bits, so the count wraps after about 49.7 days. Unsigned subtraction
  // still gives the right interval across the wrap: from 4294967290 to 5 is 11 ms. Readings taken
  // with and without a shell may come from different clocks and should not be compared.
  return uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

startup_values_c& startup_values_c::get() {
  // Built on the first call, so it is usable from other static initialisers too.
  static startup_values_c values;
  return values;
}

void setLoadingStepCallback(loading_step_callback_t _callback) { loadingStepCallback = _callback; }

loading_step_callback_t getLoadingStepCallback() { return loadingStepCallback; }

void reportLoadingStep() {
  if (loadingStepCallback)
    loadingStepCallback();
}
