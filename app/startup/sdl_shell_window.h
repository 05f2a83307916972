#pragma once
// The main window of the game over the platform window layer: the SDL window with its OpenGL
// context, its translated message queue, the movie player and the cursors.

#include <memory>
#include <string>

#include "app/core/application.h"
#include "app/startup/startup_services.h"

class main_window_c;

class sdl_shell_window_c : public shell_window_c {
public:
  static const char* const registerClassError;  // "Unable to register window class!"
  static const char* const createWindowError;   // "Unable to create main application window!"

  // A zero size covers the desktop. The window's class is the game's fixed class name whatever
  // the title. Throws std::runtime_error with one of the texts above when there is no display to
  // open windows on or the window cannot be made.
  explicit sdl_shell_window_c(const std::string& _title, int _width = 0, int _height = 0);
  ~sdl_shell_window_c() override;

  void show() override;
  void setForeground() override;
  void setTopmost(bool _topmost) override;
  void move(int _x, int _y, int _width, int _height) override;
  bool peekMessage(window_message_c& _message) override;
  // The longest movie name looked up (no path is longer).
  static constexpr size_t MAX_MOVIE_NAME = application_c::MOST_MOVIE_NAME;
  void playMovie(const char* _path, int _mode) override;
  void setSystemCursor(int _index) override;
  uint32_t getTickMilliseconds() override;

  main_window_c& getMainWindow() { return *window_; }
  // The SDL window, as the input devices take it.
  void* getNativeHandle() const;

private:
  std::unique_ptr<main_window_c> window_;
};
