#pragma once
// X errors of the game's windows, read by the window layer itself instead of Xlib's default
// handler: that one prints the error and ends the process with exit() from inside whatever call
// met it, in the middle of a frame. A window another program destroys (not a close request: the
// window is simply gone) makes the next calls on it fail with BadWindow; the game takes that as
// its window closed and ends as after a close request.

struct SDL_Window;

namespace x_errors {

// Takes the process's X errors over, once SDL's X11 video has started (SDL's own handler, which
// leaves full screen on an error, is kept for the errors this one does not take). Does nothing on
// other video drivers.
void install();
// The X window of _window is the game's own: an error telling that it is gone ends the game.
// Returns the window's X id for forget, 0 when it has none (another video driver).
unsigned long watch(SDL_Window* _window);
// The game destroyed its X window _window itself: errors about it that arrive late are of no
// consequence.
void forget(unsigned long _window);
// Whether a window of the game was destroyed by another program.
bool windowGone();

}  // namespace x_errors
