/*
 * Supplies the default menu state, owned by the caller.
 */
#include "app/startup/startup_services.h"

#include "app/core/menu_state.h"

startup_services_c::~startup_services_c() = default;

std::unique_ptr<app_state_c> startup_services_c::createMenuState() {
  // Converting to app_state_c needs the complete state_menu_c type.
  return std::unique_ptr<app_state_c>(new state_menu_c("menu"));
}
