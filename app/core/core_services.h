#pragma once
// What the application core owns or calls of the player interface, the mission state, the
// network and the renderer's process-wide texture reduction. The start-up code hands the core a
// core_services_c that builds the real objects; tests hand in fakes.

#include <memory>
#include <vector>

#include "foundation/text/string.h"

class app_services_c;
class GameNetManager;

// A part the core owns and only creates and deletes (the in-game menu, the intermission data).
class core_part_c {
public:
  virtual ~core_part_c();
};

// The main menu of the player interface.
class menu_controller_c {
public:
  virtual ~menu_controller_c();
  // Mode 0 is the main menu: its page set and the dialogs.
  virtual void loadMenu(int _mode) = 0;
  virtual void startMenu() = 0;
  virtual void unloadMenu() = 0;
  // Jumps to the page of that name (case-insensitive).
  virtual void goToPage(const char* _page) = 0;
  // A dialog page with texts and buttons from the application strings and a script to run.
  virtual void showDialog(const char* _page, int _text1, int _text2, int _button1, int _button2,
                          const char* _script) = 0;
  // The notice dialog: the application strings _title and _text, then _detail as it is (a file
  // and what is wrong with it), then the string _remedy (what the player can do about it).
  virtual void showNotice(int _title, int _text, const char* _detail, int _remedy) = 0;
  // True when a frame is to be drawn.
  virtual bool update(double _time) = 0;
  virtual void draw() = 0;
  // The page shown by the first page set, or null when there is none.
  virtual const char* getCurrentPageName() = 0;
  virtual void hidePageSets() = 0;
  // Sets or clears the menu's handler as the network object's message callback.
  virtual void connectNetwork() = 0;
  virtual void disconnectNetwork() = 0;
  // The name of the menu's loading screen.
  virtual string_c getLoadingScreenName() = 0;
};

// The loading bar shown while a state loads. Deleting it releases it.
class loading_bar_c {
public:
  virtual ~loading_bar_c();
  // Clamps the fraction to [0, 1] and draws a frame.
  virtual void setProgress(float _fraction) = 0;
};

// The pilot-profile singleton.
class pilot_profiles_c {
public:
  virtual ~pilot_profiles_c();
  // Reads the profile file or sets up defaults.
  virtual void initialize() = 0;
  // Restore the working tables from the confirmed copies.
  virtual void cancelPilotsChanges() = 0;
  virtual void cancelGlobalsChanges() = 0;
  // Advances the campaign after a success with the profile's own current value; may ask the
  // menu state for the credits.
  virtual void updateMissionProgression() = 0;
  virtual void selectPlane(const char* _plane) = 0;
};

// The network object. Deleting it does not close it; the core closes it first.
class network_object_c {
public:
  virtual ~network_object_c();
  // Opens the transport of that kind (1: the session transport).
  virtual int open(int _kind) = 0;
  virtual void clearMessageCallback() = 0;
  virtual void close() = 0;
  // Lets the transport handle what arrived, _step seconds after the last update.
  virtual void update(double /*_step*/) {}
  // The network manager behind the object; null for one without a transport.
  virtual GameNetManager* getNetManager() { return nullptr; }
};

class core_services_c {
public:
  virtual ~core_services_c();

  // The application object, given the safemode flag (the start-up code knows the window and
  // the registry path).
  virtual std::unique_ptr<app_services_c> createAppObject(bool _safemode) = 0;
  virtual std::unique_ptr<pilot_profiles_c> createPilotProfiles() = 0;
  virtual std::unique_ptr<core_part_c> createIntermissionData() = 0;
  virtual std::unique_ptr<menu_controller_c> createMainMenu() = 0;
  virtual std::unique_ptr<core_part_c> createIngameMenu() = 0;
  virtual std::unique_ptr<network_object_c> createNetwork() = 0;
  // The loading bar for a loading-screen name and flag.
  virtual std::unique_ptr<loading_bar_c> createLoadingBar(const string_c& _name, bool _flag) = 0;

  // The renderer's process-wide texture reduction. The filter lists stay the caller's; the
  // renderer keeps pointers to them until clearTextureFilters.
  virtual void setTextureReduction(int _maxResolution) = 0;
  virtual void setTextureExcludeFilter(const std::vector<string_c>* _names) = 0;
  virtual void setTextureIncludeFilter(const std::vector<string_c>* _names) = 0;
  virtual void clearTextureFilters() = 0;
};
