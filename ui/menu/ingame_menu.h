#pragma once
// The in-game menu: the game menu controller run on the in-game menu file inside a level. Loaded
// when a level is activated, shown on the page "Ingame" when the player pauses; it can send the
// player back to the main menu, optionally to a named page. An exit request stays until the next
// show or open clears it, and every update meanwhile ends the level's frame.

#include "app/core/core_services.h"
#include "foundation/text/string.h"
#include "game/mission/level_bridges.h"

class game_menu_c;

class ingame_menu_c : public core_part_c, public level_ingame_menu_c {
public:
  static constexpr const char* PAGE = "Ingame";
  static constexpr const char* MENU_STATE = "menu";

  ingame_menu_c();
  ~ingame_menu_c() override;
  ingame_menu_c(const ingame_menu_c&) = delete;
  ingame_menu_c& operator=(const ingame_menu_c&) = delete;

  static ingame_menu_c* instance() { return instance_; }

  void open();
  void close();
  void show() override;
  void hide() override;
  bool isDefiningAction() const;
  void exitToMain() { exitToMainRequested_ = true; }
  void exitToPage(const char* _page) { exitPage_ = string_c(_page); }
  bool update(double _time) override;
  void draw() override;

  // The level's view of it.
  void load() override { open(); }
  void unload() override { close(); }
  bool isShown() const override { return shown_; }
  // A key binding is being captured: the level leaves its input actions alone.
  bool isActive() const override { return isDefiningAction(); }

  game_menu_c* getMenu() const { return menu_; }
  bool isExitToMainRequested() const { return exitToMainRequested_; }
  const string_c& getExitPage() const { return exitPage_; }

private:
  static ingame_menu_c* instance_;
  game_menu_c* menu_ = nullptr;
  bool exitToMainRequested_ = false;
  string_c exitPage_;
  bool shown_ = false;
};

// The level's in-game menu bridge: forwards to the one in-game menu, which the application core
// owns (the level deletes what its bridge gives).
class level_ingame_menu_link_c : public level_ingame_menu_c {
public:
  void load() override;
  void unload() override;
  void show() override;
  void hide() override;
  bool isShown() const override;
  bool isActive() const override;
  bool update(double _time) override;
  void draw() override;
};
