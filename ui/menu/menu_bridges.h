#pragma once
// What the game menu controller drives but other parts of the game build: the network object,
// the pilot profile and its saves, the texts, credits, background and plane preview of the pages,
// the display modes and the key-binding capture. Each bridge is optional; a missing one does
// nothing (or answers the neutral value noted) until the part that builds it installs it.

#include <cstdint>
#include <functional>
#include <vector>

#include "foundation/text/string.h"

struct display_mode_c;
class game_menu_c;
class gui_application_c;
class script_c;
class text_box_c;

struct menu_bridges_s {
  // The network object's per-frame tick with the frame step.
  std::function<void(double)> tickNetwork;
  // Single play for the next level: the core's network flag cleared, network mode 0.
  std::function<void()> setSinglePlay;
  // The menus' network message handler installed as the network object's callback, or removed.
  std::function<void()> connectNetwork;
  std::function<void()> clearNetworkCallback;

  // The pilot profile's current mission (0 without a profile).
  std::function<int()> currentMission;
  // Reads and clears the profile's ask-to-skip flag (false without a profile).
  std::function<bool()> takeAskForSkipLevel;
  // The header of a save: kind 0 a numbered slot, 1 a mission's history save, 2 a quick-save
  // slot. False when the save does not exist.
  std::function<bool(int _kind, int _number, std::vector<uint8_t>& _header)> readSaveHeader;

  // Read from "menu/menu.lua" after the keys of the controller: plane parameters, the background
  // animation configuration.
  std::function<void(game_menu_c&, script_c&)> readPlaneParams;
  std::function<void(game_menu_c&, script_c&)> readBackgroundConfig;

  // The current pilot profile's pilot name (nothing is shown without it).
  std::function<wstring_c()> pilotName;
  // The credit texts of a loaded menu page set, in their order.
  std::function<std::vector<text_box_c*>(game_menu_c&, gui_application_c&)> collectCredits;
  // The background scene chosen for the current page, advanced and drawn, released.
  std::function<void(game_menu_c&)> chooseBackground;
  std::function<void(game_menu_c&)> drawBackground;
  std::function<void(game_menu_c&)> releaseBackground;
  // The plane preview drawn over the page; its cached state cleared.
  std::function<void(game_menu_c&)> drawPlanePreview;
  std::function<void(game_menu_c&)> clearPlanePreviews;

  // The adapter's display modes for the mode chooser; without it the renderer enumerates them.
  std::function<bool(std::vector<display_mode_c>&)> enumerateModes;
  // Whether the key-binding capture bound a control this frame; the bindings written. Without
  // them the application object's controllers and settings are used when it exists.
  std::function<bool()> pollCapture;
  std::function<void()> saveBindings;
};
