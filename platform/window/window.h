#pragma once
// The game's window: one SDL2 window with an OpenGL 3.3 core context. Everything else that draws
// asks this class for the context; nothing else talks to SDL's video.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A display mode: sizes in pixels, colour depth in bits, refresh rate in hertz.
struct window_mode_c {
  int width = 0;
  int height = 0;
  int bits = 0;
  int refresh = 0;
};

class window_c {
public:
  // Opens a window of the given client size. A hidden window (for tests and tools) never shows
  // on screen but still owns a working context. Throws std::runtime_error when SDL's video or the
  // context cannot be set up.
  window_c(const std::string& _title, int _width, int _height, bool _hidden = false);
  ~window_c();
  window_c(const window_c&) = delete;
  window_c& operator=(const window_c&) = delete;

  // Client area size in pixels.
  int getWidth() const;
  int getHeight() const;
  void setClientSize(int _width, int _height);

  // The size of the picture a full-screen device stretches over the window when the display was
  // not switched to its mode; 0 × 0 (the default) when the window shows its own pixels.
  void setPresentedSize(int _width, int _height);
  // Maps a pointer position in the pixels of the window with the given SDL window id to the
  // pixels of the picture it presents, so that a program sees the positions a real mode switch
  // would give. Positions of other windows, and of windows that show their own pixels, stay.
  static void mapPointer(uint32_t _windowId, int& _x, int& _y);

  // Makes the window's context current on the calling thread.
  void makeCurrent();
  // Shows the finished frame of the default framebuffer.
  void swapBuffers();
  // Waits for the vertical blank when swapping (true) or not (false); false when refused. Where
  // the driver cannot wait (a display without a refresh), swapBuffers keeps each swap at least a
  // refresh period (the display's, or 1/60 s) after the last one instead.
  bool setVerticalSync(bool _on);
  // Whether swapBuffers keeps the refresh period itself (vertical sync on, the driver unable to).
  bool pacesSwaps() const;
  // The least time swapBuffers keeps between two swaps while it paces them: a refresh period of
  // the display, or 1/60 s where the display names no rate; zero while it does not pace them.
  std::chrono::steady_clock::duration pacedPeriod() const;

  // Address of an OpenGL entry point of the current context (null when unknown).
  static void* getProcAddress(const char* _name);
  // Whether the back buffer of a software-drawn window still holds the shown frame after
  // swapBuffers (true on X11, where the swap copies it into the window).
  static bool keepsBackBufferOnSwap();

  // Whether a display is reachable, so that windows can be opened.
  static bool isVideoAvailable();

  // Lets the driver take the drawing calls of windows opened from now on over to a thread of its
  // own (Mesa's GL thread): the caller's thread then only records them, and the driver's vertex
  // work, which a software rasterizer does on the calling thread, runs beside the game. A choice
  // the user made in the environment ("mesa_glthread") wins. Drivers without such a thread
  // ignore it. When the game makes the choice, the driver's notice of it on standard error is
  // left out ("MESA_DEBUG" "silent", unless the user set "MESA_DEBUG").
  static void useDriverThread();

  // The desktop mode of the first display, and every mode it offers; a zeroed mode and no modes
  // when there is no display.
  static window_mode_c getDesktopMode();
  static std::vector<window_mode_c> getDisplayModes();

private:
  struct impl_c;
  std::unique_ptr<impl_c> impl;
};
