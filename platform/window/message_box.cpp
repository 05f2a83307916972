#include "platform/window/message_box.h"

#include <SDL.h>

#include <cstdlib>
#include <fstream>
#include <iostream>

const char* const message_box_c::logVariable = "VO_MESSAGE_BOX_LOG";

namespace {

bool recording = false;

std::vector<message_box_record_c>& records() {
  static std::vector<message_box_record_c> list;
  return list;
}

}  // namespace

void message_box_c::show(const std::string& _caption, const std::string& _text) {
  if (recording) {
    records().push_back({_caption, _text});
    return;
  }
  const char* log = std::getenv(logVariable);
  if (log && *log) {
    std::ofstream out(log, std::ios::app | std::ios::binary);
    out << _caption << '\n' << _text;
    if (_text.empty() || _text.back() != '\n') {
      out << '\n';
    }
    return;
  }
  if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, _caption.c_str(), _text.c_str(), nullptr) != 0) {
    // No box could open (no display, or on X neither zenity nor the X server's core fonts): the
    // error stream, which has the text already, tells why, and what would bring the box.
    std::cerr << "the error box \"" << _caption << "\" could not be shown (" << SDL_GetError()
              << "); on X it needs zenity or the X server's core fonts (Debian: xfonts-base)\n"
              << std::flush;
  }
}

void message_box_c::setRecording(bool _on) {
  recording = _on;
}

const std::vector<message_box_record_c>& message_box_c::getRecorded() {
  return records();
}

void message_box_c::clearRecorded() {
  records().clear();
}
