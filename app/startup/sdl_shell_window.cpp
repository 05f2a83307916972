#include "app/startup/sdl_shell_window.h"

#include <algorithm>
#include <cstring>
#include <iostream>
#include <stdexcept>

#include <SDL.h>

#include "app/startup/startup_config.h"
#include "foundation/text/string.h"
#include "foundation/text/told_line.h"
#include "platform/video/video.h"
#include "platform/window/main_window.h"
#include "render/image/cursor.h"

const char* const sdl_shell_window_c::registerClassError = "Unable to register window class!";
const char* const sdl_shell_window_c::createWindowError = "Unable to create main application window!";

sdl_shell_window_c::sdl_shell_window_c(const std::string& _title, int _width, int _height) {
  if (!main_window_c::isVideoAvailable()) {
    throw std::runtime_error(registerClassError);
  }
  try {
    window_.reset(new main_window_c(_title, _width, _height, startup_config_c::WINDOW_CLASS_NAME));
  } catch (const std::exception& error) {
    std::clog << error.what() << std::endl;
    throw std::runtime_error(createWindowError);
  }
}

sdl_shell_window_c::~sdl_shell_window_c() = default;

void sdl_shell_window_c::show() { window_->show(); }

void sdl_shell_window_c::setForeground() { window_->setForeground(); }

void sdl_shell_window_c::setTopmost(bool _topmost) { window_->setTopmost(_topmost); }

void sdl_shell_window_c::move(int _x, int _y, int _width, int _height) { window_->move(_x, _y, _width, _height); }

bool sdl_shell_window_c::peekMessage(window_message_c& _message) { return window_->getPump().peek(_message); }

namespace {

// The line of a movie that is not there. Its name is the game's or a menu script's
// (app_c:setMovieToPlay), of any length, named again before any change of state: the line shows
// the name's start, with folders separated by `/` as the movie layer names them, and is told once a
// name (a few a second for ever new names), on the standard output as the movie layer told it.
void tellMissingMovie(const char* _path) {
  static told_lines_c lines("missing movies", std::cout);
  std::string shown = toldText(_path);
  std::replace(shown.begin(), shown.end(), '\\', '/');
  lines.tell(formatString(movieMissingLog, shown.c_str()).c_str());
}

}  // namespace

void sdl_shell_window_c::playMovie(const char* _path, int _mode) {
  // A name longer than any path names no file and is not looked for.
  const bool named = _path && strnlen(_path, MAX_MOVIE_NAME + 1) <= MAX_MOVIE_NAME;
  if (!named || play(_path, window_->getId(), _mode, false) == movie_missing) tellMissingMovie(_path);
}

void sdl_shell_window_c::setSystemCursor(int _index) { ::setSystemCursor(_index); }

uint32_t sdl_shell_window_c::getTickMilliseconds() { return main_window_c::getTickMilliseconds(); }

void* sdl_shell_window_c::getNativeHandle() const { return SDL_GetWindowFromID(window_->getId()); }
