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
// consequence. Waits until the display server has answered every request made so far, so that
// their errors (the requests that destroy a window another program destroyed first fail) reach
// this layer and not the handler SDL puts back when its video stops, which ends the process.
void forget(unsigned long _window);
// Whether a window of the game was destroyed by another program.
bool windowGone();

// The GL driver asks the display server for the size of the window it draws into (XGetGeometry)
// at the first drawing after each swap, from its own thread, and takes the size from the request's
// output whether it was answered or not: once another program has destroyed the window, that is
// whatever the driver's stack held, and the driver then draws a frame of that size past the end
// of its buffers. The process's XGetGeometry is therefore this layer's: it asks Xlib and, when a
// window of the game is no longer there, answers with the last geometry the server gave for it, so
// the driver goes on with buffers of the size they have until the game has seen the window gone
// and ended. For any other drawable it is Xlib's own.

}  // namespace x_errors
