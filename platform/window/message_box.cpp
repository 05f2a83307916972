#include "platform/window/message_box.h"

#include <SDL.h>
#include <X11/Xlib.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>

extern char** environ;

const char* const message_box_c::logVariable = "VO_MESSAGE_BOX_LOG";

namespace {

bool recording = false;

std::vector<message_box_record_c>& records() {
  static std::vector<message_box_record_c> list;
  return list;
}

// Set, with the value "1", in the environment of the box's own process only: the executable then
// shows the box it reads on its standard input and ends, before anything of the program starts.
const char* const boxVariable = "VO_ERROR_BOX_PROCESS";
// The program's own executable, started afresh for the box.
const char* const ownExecutable = "/proc/self/exe";
// The box's process ends with this status when it could not be started or read its box.
constexpr int NOT_STARTED_STATUS = 127;
// ... and with this one when the box could not be shown (it wrote the line that says why).
constexpr int NOT_SHOWN_STATUS = 1;

std::string notShownLine(const std::string& _caption, const std::string& _reason) {
  return "the error box \"" + _caption + "\" could not be shown (" + _reason +
         "); on X it needs zenity or the X server's core fonts (Debian: xfonts-base)\n";
}

// The text cut to TEXT_BOUND bytes at the start of a UTF-8 character.
std::string boundedText(const std::string& _text) {
  if (_text.size() <= message_box_c::TEXT_BOUND) return _text;
  size_t end = message_box_c::TEXT_BOUND;
  while (end > 0 && (static_cast<unsigned char>(_text[end]) & 0xC0) == 0x80) --end;
  return _text.substr(0, end);
}

// --- The box's own process ---

// Whether this executable's main asked for the box's process (enterBoxProcess): only then is it
// started afresh as the box, which it would otherwise not become.
bool boxEntryChecked = false;

// Set, in memory the box's process shares with whatever copy of it SDL makes to draw the box on X,
// once an X request on the box's window failed: the window was destroyed by another program after
// it was shown.
volatile int* boxWindowGone = nullptr;

// Instead of Xlib's handler, which writes the error and ends the process: in the box's process the
// only X client is the box, so an error means its window is gone, and the box counts as closed.
int onBoxXError(Display*, XErrorEvent* _error) {
  if (_error->error_code != BadWindow && _error->error_code != BadDrawable) return 0;
  if (boxWindowGone) *boxWindowGone = 1;
  ::_exit(0);
}

// The screen's size in pixels, for the wrap of the box's text; 0 x 0 when there is no screen to ask.
void screenSize(int& _width, int& _height) {
  _width = _height = 0;
  // The video drivers SDL tries write to the error stream what they miss (a Wayland session, say):
  // nothing of that is the program's to tell, so the error stream is closed to them meanwhile.
  const int kept = ::dup(STDERR_FILENO);
  const int none = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (kept >= 0 && none >= 0) ::dup2(none, STDERR_FILENO);
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
    SDL_Rect bounds;
    if (SDL_GetDisplayBounds(0, &bounds) == 0) {
      _width = bounds.w;
      _height = bounds.h;
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  if (kept >= 0 && none >= 0) ::dup2(kept, STDERR_FILENO);
  if (none >= 0) ::close(none);
  if (kept >= 0) ::close(kept);
}

// Ends the box's process group: the box's process and whatever SDL started to show the box (a
// copy of the process drawing on X, or zenity), which would otherwise stay on the screen.
void endBoxGroup(int) {
  ::kill(0, SIGKILL);
  ::_exit(NOT_SHOWN_STATUS);
}

// Reads the caption and the text (caption, a zero byte, text) from the standard input, shows the
// box and waits until it is closed; the process's exit status.
int runBoxProcess() {
  std::string input;
  char buffer[4096];
  while (input.size() <= message_box_c::TEXT_BOUND + 4096) {
    const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    input.append(buffer, size_t(got));
  }
  const size_t split = input.find('\0');
  if (split == std::string::npos) return NOT_STARTED_STATUS;
  const std::string caption = input.substr(0, split);
  int width = 0, height = 0;
  screenSize(width, height);
  const std::string text = message_box_c::wrapText(boundedText(input.substr(split + 1)),
                                                   message_box_c::columnsFor(width), message_box_c::rowsFor(height));
  // The group is the box's own only when the program made it so; never end anyone else's.
  if (::getpgrp() == ::getpid()) {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = endBoxGroup;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &action, nullptr);
  }
  // A window destroyed by another program is the box closed: the X errors it brings are taken here,
  // not written raw onto the program's error stream by Xlib (SDL draws the box in a copy of this
  // process, which shares the mark).
  void* shared = ::mmap(nullptr, sizeof(int), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (shared != MAP_FAILED) boxWindowGone = static_cast<volatile int*>(shared);
  XSetErrorHandler(onBoxXError);
  if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption.c_str(), text.c_str(), nullptr) != 0) {
    if (boxWindowGone && *boxWindowGone) return 0;
    // The standard error is the program's: the line goes where the program's own lines go.
    const std::string line = notShownLine(caption, SDL_GetError());
    ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
    (void)written;
    return NOT_SHOWN_STATUS;
  }
  return 0;
}

// --- The program's side ---

// Starts the box's process with its standard input on _input (closed in the program afterwards);
// -1 when it could not be started. Everything the child does before exec is safe after a fork of
// a program with threads.
pid_t startBoxProcess(int _input) {
  std::vector<std::string> variables;
  const size_t nameLength = std::strlen(boxVariable);
  for (char** variable = environ; variable && *variable; ++variable) {
    if (std::strncmp(*variable, boxVariable, nameLength) == 0 && (*variable)[nameLength] == '=') continue;
    variables.push_back(*variable);
  }
  variables.push_back(std::string(boxVariable) + "=1");
  std::vector<char*> envp;
  for (std::string& variable : variables) envp.push_back(&variable[0]);
  envp.push_back(nullptr);
  char name[] = "error box";
  char* argv[] = {name, nullptr};

  const pid_t parent = ::getpid();
  const pid_t child = ::fork();
  if (child != 0) {
    if (child > 0) ::setpgid(child, child);  // whichever side comes first
    return child;
  }
  // A group of its own: the program's end request reaches the box and whatever it starts, and a
  // Ctrl+C on the program's terminal reaches the program only.
  ::setpgid(0, 0);
  // The box goes when the program goes, however it ends.
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (::getppid() != parent) ::_exit(NOT_STARTED_STATUS);
  // Default dispositions and no blocked signal: the program's handlers and masks are not the box's
  // (an exec keeps the ignored signals and the mask).
  struct sigaction standard;
  std::memset(&standard, 0, sizeof standard);
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  for (int signal = 1; signal < NSIG; ++signal) ::sigaction(signal, &standard, nullptr);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  if (::dup2(_input, STDIN_FILENO) != STDIN_FILENO) ::_exit(NOT_STARTED_STATUS);
  ::closefrom(STDERR_FILENO + 1);
  ::execve(ownExecutable, argv, envp.data());
  ::_exit(NOT_STARTED_STATUS);
}

void writeNotShown(const std::string& _caption, const std::string& _reason) {
  std::cerr << notShownLine(_caption, _reason) << std::flush;
}

}  // namespace

void message_box_c::enterBoxProcess() {
  boxEntryChecked = true;
  const char* marker = std::getenv(boxVariable);
  if (!marker || std::strcmp(marker, "1") != 0) return;
  ::_exit(runBoxProcess());
}

namespace {

// The number of UTF-8 bytes of the character that starts at _text[_at].
size_t characterBytes(const std::string& _text, size_t _at) {
  size_t end = _at + 1;
  while (end < _text.size() && (static_cast<unsigned char>(_text[end]) & 0xC0) == 0x80) ++end;
  return end - _at;
}

}  // namespace

std::string message_box_c::wrapText(const std::string& _text, size_t _columns, size_t _rows) {
  if (_columns == 0) _columns = 1;
  std::vector<std::string> lines;
  size_t start = 0;
  while (lines.size() <= _rows) {
    const size_t newline = _text.find('\n', start);
    const std::string line = _text.substr(start, newline == std::string::npos ? std::string::npos : newline - start);
    size_t from = 0;
    do {
      // The first _columns characters, and the last space among them and the one after them.
      size_t end = from, count = 0, space = std::string::npos;
      while (end < line.size() && count < _columns) {
        if (line[end] == ' ') space = end;
        end += characterBytes(line, end);
        ++count;
      }
      size_t next = end;
      if (end < line.size()) {
        if (line[end] == ' ') space = end;
        if (space != std::string::npos && space > from) {
          end = space;
          next = space + 1;
        }
      }
      lines.push_back(line.substr(from, end - from));
      from = next;
    } while (from < line.size() && lines.size() <= _rows);
    if (newline == std::string::npos) break;
    start = newline + 1;
  }
  // The first rows, the last of them telling that more followed.
  if (lines.size() > _rows) {
    lines.resize(_rows > 0 ? _rows - 1 : 0);
    lines.push_back(MORE_TEXT);
  }
  std::string wrapped;
  for (size_t i = 0; i < lines.size(); ++i) wrapped += (i ? "\n" : "") + lines[i];
  return wrapped;
}

size_t message_box_c::columnsFor(int _screenWidth) {
  if (_screenWidth <= 0) _screenWidth = UNKNOWN_SCREEN_WIDTH;
  return std::max<size_t>(MIN_COLUMNS, size_t(std::max(0, _screenWidth - BOX_FRAME)) / CHARACTER_WIDTH);
}

size_t message_box_c::rowsFor(int _screenHeight) {
  if (_screenHeight <= 0) _screenHeight = UNKNOWN_SCREEN_HEIGHT;
  return std::max<size_t>(MIN_ROWS, size_t(std::max(0, _screenHeight - BOX_FRAME)) / LINE_HEIGHT);
}

void message_box_c::show(const std::string& _caption, const std::string& _text, bool (*_endCheck)()) {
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
  // An executable whose main does not ask for the box's process would not become the box.
  if (!boxEntryChecked) {
    writeNotShown(_caption, "this program does not start the box's process");
    return;
  }
  std::string input = _caption;
  input += '\0';
  input += boundedText(_text);

  int sockets[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) {
    writeNotShown(_caption, std::string("its process could not be started: ") + std::strerror(errno));
    return;
  }
  const pid_t box = startBoxProcess(sockets[1]);
  const int startError = errno;
  ::close(sockets[1]);
  if (box < 0) {
    ::close(sockets[0]);
    writeNotShown(_caption, std::string("its process could not be started: ") + std::strerror(startError));
    return;
  }
  int input_ = sockets[0];
  size_t sent = 0;
  bool ended = false;
  while (true) {
    // The box's input goes out a piece at a time as the box reads it; a box that is gone takes
    // nothing more, and costs the program no signal.
    if (input_ >= 0 && sent < input.size()) {
      const ssize_t put = ::send(input_, input.data() + sent, input.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (put > 0) {
        sent += size_t(put);
      } else if (put < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
        sent = input.size();
      }
    }
    if (input_ >= 0 && sent == input.size()) {
      ::close(input_);
      input_ = -1;
    }
    // Ended, but not yet taken: while it is a zombie, its group's number is still its own.
    siginfo_t info;
    std::memset(&info, 0, sizeof info);
    const int looked = ::waitid(P_PID, id_t(box), &info, WEXITED | WNOHANG | WNOWAIT);
    if (looked == 0 && info.si_pid == box) break;
    if (looked != 0 && errno != EINTR) break;
    if (_endCheck && _endCheck()) {
      ended = true;
      break;
    }
    ::poll(nullptr, 0, END_CHECK_MS);
  }
  if (input_ >= 0) ::close(input_);
  // Whatever the box's process started goes with it: SDL's own copy of the process that draws the
  // box on X, or zenity.
  ::kill(-box, SIGKILL);
  ::kill(box, SIGKILL);
  int status = 0;
  while (::waitpid(box, &status, 0) < 0 && errno == EINTR) {
  }
  if (!ended && WIFEXITED(status) && WEXITSTATUS(status) == NOT_STARTED_STATUS) {
    writeNotShown(_caption, "its process could not be started");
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
