#pragma once
// The game's one main window: a borderless window at the top-left corner of the desktop
// covering it (or of a given size, for tests), its message queue and the always-on-top style.
// It owns the window_c that carries the OpenGL context. Cursors, the system's and those made from
// images, are the cursor module's (render/image/cursor.h over platform/window/cursor.h).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/window/message_pump.h"
#include "platform/window/window.h"

class main_window_c {
public:
  // Made hidden: show() puts it on screen. A zero size covers the desktop. A class name, when
  // given, names the window's class for the desktop (X11 WM_CLASS, Wayland app id) in place of
  // the executable's name.
  main_window_c(const std::string& _title, int _width = 0, int _height = 0, const char* _className = nullptr);
  ~main_window_c();
  main_window_c(const main_window_c&) = delete;
  main_window_c& operator=(const main_window_c&) = delete;

  // Whether SDL can open windows here (a display is reachable).
  static bool isVideoAvailable();

  // Shows the window; a window that the desktop never activates is activated once (see
  // message_pump_c::activateOnce).
  void show();
  // Brings the window to the front and asks for the keyboard focus.
  void setForeground();
  // Keeps the window above all others, or not.
  void setTopmost(bool _topmost);
  bool isTopmost() const;
  bool isShown() const;
  // Moves and sizes the window without repainting it.
  void move(int _x, int _y, int _width, int _height);

  // The identifier under which other layers (the movie player) find the window.
  uint32_t getId() const;
  window_c& getWindow() { return *window_; }
  message_pump_c& getPump() { return pump_; }

  // Milliseconds since SDL started; wraps around like a 32-bit count.
  static uint32_t getTickMilliseconds();

private:
  std::unique_ptr<window_c> window_;
  void* sdlWindow_ = nullptr;  // the SDL window of window_, kept for the calls window_c lacks
  message_pump_c pump_;
};
