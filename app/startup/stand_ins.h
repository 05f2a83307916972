#pragma once
// The parts of the game whose subsystems are not built yet: the main menu draws only a plain
// backdrop over the 4:3 picture.

#include "app/core/app_state.h"
#include "app/core/core_services.h"
#include "foundation/math/color.h"

// The main menu until the player interface exists: every frame is drawn, filling the letterbox
// viewport (the renderer clears its viewport) with the backdrop colour through the current renderer.
class backdrop_menu_c : public menu_controller_c {
public:
  static const color_c backdropColor;

  void loadMenu(int) override {}
  void startMenu() override {}
  void unloadMenu() override {}
  void goToPage(const char*) override {}
  void showDialog(const char*, int, int, int, int, const char*) override {}
  bool update(double) override { return true; }
  void draw() override;
  const char* getCurrentPageName() override { return nullptr; }
  void hidePageSets() override {}
  void connectNetwork() override {}
  void disconnectNetwork() override {}
  string_c getLoadingScreenName() override { return string_c(); }
};
