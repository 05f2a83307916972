#pragma once
// The main window's message queue: messages posted by the program come first, then the SDL
// events of the window, translated into window messages (window_message.h). Everything runs on
// the thread that created the window.

#include <deque>

#include "platform/window/window_message.h"

class message_pump_c {
public:
  message_pump_c() = default;
  message_pump_c(const message_pump_c&) = delete;
  message_pump_c& operator=(const message_pump_c&) = delete;

  // Takes the next message out of the queue; false when nothing is waiting.
  bool peek(window_message_c& _message);
  // Appends a message to the queue.
  void post(const window_message_c& _message);
  // Appends wm_quit with the exit code.
  void postQuit(int _exitCode);
  // A window that has been shown but never told it is active (an X server without a window
  // manager never gives focus) gets one activation, so that its frames tick. Later focus
  // changes arrive as they happen.
  void activateOnce();
  // Drops every waiting message and event.
  void clear();

private:
  void translatePending();

  std::deque<window_message_c> queue_;
  bool activationSeen_ = false;
  bool windowGoneSeen_ = false;
};

// Whether the window system asks the program to end: the window was closed or destroyed by another
// program, or the process was told to end (SIGTERM, SIGINT). The window's events are gathered and
// looked at, not taken: the next peek still translates them. False before the window's video system has started.
bool closeRequestPending();

// The Windows virtual-key code of an SDL scancode; 0 for keys the game cannot name.
int virtualKeyOfScancode(int _scancode);
