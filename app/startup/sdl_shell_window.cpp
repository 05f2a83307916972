#include "app/startup/sdl_shell_window.h"

#include <cstring>
#include <iostream>
#include <stdexcept>

#include <SDL.h>

#include "app/startup/startup_config.h"
#include "foundation/fs/load_limits.h"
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

void sdl_shell_window_c::playMovie(const char* _path, int _mode) {
  // A name longer than any path names no file, and the movie layer would name it whole in its line:
  // it is told here by its start.
  if (_path && strnlen(_path, MAX_MOVIE_NAME + 1) > MAX_MOVIE_NAME) {
    writeLoadLogLine(formatString(movieMissingLog, toldText(_path).c_str()).c_str());
    return;
  }
  play(_path, window_->getId(), _mode);
}

void sdl_shell_window_c::setSystemCursor(int _index) { ::setSystemCursor(_index); }

uint32_t sdl_shell_window_c::getTickMilliseconds() { return main_window_c::getTickMilliseconds(); }

void* sdl_shell_window_c::getNativeHandle() const { return SDL_GetWindowFromID(window_->getId()); }
