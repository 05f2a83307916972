#pragma once
// What the start-up code and the main window's procedure call of the main window and of the
// later subsystems (the renderer's fonts and cursors, the game-object type registry, the level
// state, the services the application core is built with). The game wires the real ones;
// tests hand in fakes.

#include <memory>
#include <string>

#include "app/core/window_shell.h"
#include "platform/window/window_message.h"

class app_state_c;
class core_services_c;

// The main window as start-up and the window procedure use it, besides what the application
// core asks of it (window_shell_c).
class shell_window_c : public window_shell_c {
public:
  // ShowWindow and UpdateWindow.
  virtual void show() = 0;
  // MoveWindow without repainting.
  virtual void move(int _x, int _y, int _width, int _height) = 0;
  // The next translated window message; false when none is waiting.
  virtual bool peekMessage(window_message_c& _message) = 0;
};

class startup_services_c {
public:
  virtual ~startup_services_c();

  // The renderer's font registration of a font file; false when it cannot be used.
  virtual bool registerFont(const std::string& _path) = 0;
  // A cursor built from an image with its hot spot; null when it cannot be built.
  virtual std::unique_ptr<app_cursor_c> createCursor(const std::string& _image, int _hotX, int _hotY) = 0;
  // Registers the game-object types with the type registry.
  virtual void registerObjectTypes() = 0;
  // The main window, hidden, titled with the application name. Throws std::runtime_error
  // "Unable to register window class!" or "Unable to create main application window!".
  virtual std::unique_ptr<shell_window_c> createMainWindow(const std::string& _title) = 0;
  // What the application core is built with; lives as long as the services.
  virtual core_services_c& getCoreServices() = 0;
  // The level state, named "level"; it registers itself with the core.
  virtual std::unique_ptr<app_state_c> createLevelState() = 0;
  // The menu state, named "menu": state_menu_c.
  virtual std::unique_ptr<app_state_c> createMenuState();
};
