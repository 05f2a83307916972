#pragma once
// The menu application state: runs the main menu of the player interface, loading its pages on
// every activation behind the loading bar and unloading them when left.

#include <string>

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
  // The notices of a refused key file: why it was refused, and what makes it usable.
  static constexpr int KEY_NOT_PLAIN_TEXT = 1105;
  static constexpr int KEY_NOT_OWNED_TEXT = 1106;
  static constexpr int KEY_SHARED_TEXT = 1107;
  static constexpr int KEY_WRONG_SIZE_TEXT = 1108;
  static constexpr int KEY_PRIVATE_REMEDY = 1109;
  static constexpr int KEY_REPLACE_REMEDY = 1110;
  // The notice of a damaged profile left in place, and the notice that games cannot be saved.
  static constexpr int PROFILE_NOT_KEPT_TEXT = 1111;
  static constexpr int PROFILE_NOT_KEPT_REMEDY = 1112;
  static constexpr int SAVING_OFF_TITLE = 1113;
  static constexpr int SAVING_OFF_TEXT = 1114;
  static constexpr int SAVING_OFF_REMEDY = 1115;
  // A save of another version of the game, which this one cannot load.
  static constexpr int LOAD_REFUSED_OTHER_VERSION_TEXT = 1116;
  // The notice of a save that Delete left where it is: a save this game cannot load that could
  // not be moved aside (it is moved, never deleted), or a file the system would not remove.
  static constexpr int DELETE_REFUSED_TITLE = 1117;
  static constexpr int DELETE_NOT_MOVED_TEXT = 1118;
  static constexpr int DELETE_NOT_REMOVED_TEXT = 1119;
  static constexpr int DELETE_REFUSED_REMEDY = 1120;
  // The notice of a network game that could not be joined.
  static constexpr int JOIN_FAILED_TITLE = 1122;
  static constexpr int JOIN_FAILED_TEXT = 1123;
  static constexpr int JOIN_FAILED_REMEDY = 1124;
  // The notice of a joined network game that ended under the player: its host ended it, or
  // stopped answering.
  static constexpr int GAME_ENDED_TITLE = 1125;
  static constexpr int HOST_ENDED_TEXT = 1126;
  static constexpr int HOST_SILENT_TEXT = 1127;
  static constexpr int GAME_ENDED_REMEDY = 1128;

  // Why a save could not be loaded, when nothing of this installation is at fault.
  enum refusal_e { REFUSED_DAMAGED, REFUSED_FOREIGN_KEY, REFUSED_OTHER_VERSION };
  // The page shown on return instead of the pages that only make sense before a mission.
  static constexpr const char* RETURN_PAGE = "StatusEskadry";

  explicit state_menu_c(const char* _name);
  ~state_menu_c() override;

  // The one menu state, or null.
  static state_menu_c* instance();

  // The next activation shows the credits dialog.
  void requestCredits() { creditsRequested_ = true; }
  // The next activation shows the notice that a network game could not be joined; _detail names
  // the host's address and why.
  void requestJoinFailed(const std::string& _detail) {
    notice_ = {JOIN_FAILED_TITLE, JOIN_FAILED_TEXT, _detail, JOIN_FAILED_REMEDY};
  }
  // The next activation shows the notice that the joined game at _address ended: its host ended
  // it, or (_silent) stopped answering.
  void requestGameEnded(bool _silent, const std::string& _address) {
    notice_ = {GAME_ENDED_TITLE, _silent ? HOST_SILENT_TEXT : HOST_ENDED_TEXT, _address, GAME_ENDED_REMEDY};
  }
  // While the menu runs: the message that a save cannot be loaded, and why.
  void showLoadRefused(refusal_e _refusal);
  // While the menu runs: the notice that a save cannot be loaded because the key file _keyFile is
  // refused, why (_whyText) and what to do (_remedyText).
  void showKeyRefused(const char* _keyFile, int _whyText, int _remedyText);
  // While the menu runs: the notice that Delete left a save where it is; _notMoved: it could not
  // be moved aside, else the system did not remove it. _detail names the file and why.
  void showDeleteRefused(bool _notMoved, const char* _detail);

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
  // A notice of the network game waiting for the next activation (no title: none).
  struct notice_s {
    int title = 0, text = 0;
    std::string detail;
    int remedy = 0;
  } notice_;
};
