#pragma once
// The menu application state: runs the main menu of the player interface, loading its pages on
// every activation behind the loading bar and unloading them when left.

#include "app/core/app_state.h"

class menu_controller_c;

class state_menu_c : public app_state_c {
public:
  // The dialog that leads to the credits after the campaign's last mission.
  static constexpr const char* CREDITS_DIALOG_PAGE = "Decoration";
  static constexpr int CREDITS_TEXT_1 = 573;
  static constexpr int CREDITS_TEXT_2 = 574;
  static constexpr int CREDITS_BUTTON = 47;
  static constexpr const char* CREDITS_SCRIPT = "Page.Jump('Credits')";
  // The message dialog, its button text and the texts of what it tells: a pilot profile that was
  // damaged and kept aside at start-up, a save that cannot be loaded because it is damaged or
  // because it was sealed with another installation's key.
  static constexpr const char* MESSAGE_DIALOG_PAGE = "Message";
  static constexpr int MESSAGE_BUTTON = 47;
  static constexpr int DAMAGED_PROFILE_TITLE = 1100;
  static constexpr int DAMAGED_PROFILE_TEXT = 1101;
  static constexpr int LOAD_REFUSED_TITLE = 1102;
  static constexpr int LOAD_REFUSED_DAMAGED_TEXT = 1103;
  static constexpr int LOAD_REFUSED_FOREIGN_KEY_TEXT = 1104;
  // The page shown on return instead of the pages that only make sense before a mission.
  static constexpr const char* RETURN_PAGE = "StatusEskadry";

  explicit state_menu_c(const char* _name);
  ~state_menu_c() override;

  // The one menu state, or null.
  static state_menu_c* instance();

  // The next activation shows the credits dialog.
  void requestCredits() { creditsRequested_ = true; }
  // While the menu runs: the message that a save cannot be loaded, and why.
  void showLoadRefused(bool _foreignKey);

  void activate(void* _parameter) override;
  void deactivate() override;
  void tick(double _time) override;
  void onDeviceLost() override;
  void onDeviceReset() override;

  const string_c& getLastPage() const { return lastPage_; }

private:
  void showCreditsDialog();

  menu_controller_c* menu_ = nullptr;
  string_c lastPage_;
  bool creditsRequested_ = false;
};
