#pragma once
// An X server of a test's own (Xvfb on a free display number, which it names once clients can
// connect), so that what the test does with the pointer and the keyboard reaches no other test's
// windows and theirs none of its own. Stopped with the object.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

class x_server_c {
public:
  // The server names its display as soon as it is up; the limit only stops one that never comes
  // up. On a two-core machine whose cores are busy with other work, a start (which compiles the
  // keyboard map with a program of its own) took more than 10 s.
  static constexpr auto startTimeout = std::chrono::seconds(90);

  x_server_c() = default;
  ~x_server_c() { stop(); }
  x_server_c(const x_server_c&) = delete;
  x_server_c& operator=(const x_server_c&) = delete;

  static bool available() { return std::system("command -v Xvfb >/dev/null 2>&1") == 0; }

  // Starts a server with one screen of the size (24-bit colour); false when it did not come up.
  bool start(int _width, int _height) {
    int ready[2];
    if (pipe(ready) != 0) return false;
    const std::string screen = std::to_string(_width) + "x" + std::to_string(_height) + "x24";
    pid_ = fork();
    if (pid_ < 0) {
      close(ready[0]);
      close(ready[1]);
      pid_ = 0;
      return false;
    }
    if (pid_ == 0) {
      close(ready[0]);
      const int quiet = open("/dev/null", O_WRONLY);
      if (quiet >= 0) dup2(quiet, 2);
      const std::string fd = std::to_string(ready[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(ready[1]);
    fcntl(ready[0], F_SETFL, O_NONBLOCK);
    std::string number;
    const auto end = std::chrono::steady_clock::now() + startTimeout;
    while (std::chrono::steady_clock::now() < end && number.find('\n') == std::string::npos) {
      char c;
      const ssize_t got = read(ready[0], &c, 1);
      if (got == 1) {
        number += c;
      } else if (got == 0) {
        break;
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    }
    close(ready[0]);
    if (number.find('\n') == std::string::npos) {
      stop();
      return false;
    }
    display = ":" + number.substr(0, number.find('\n'));
    return true;
  }

  void stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = 0;
  }

  // A shell command run with the server as its display; the command's status.
  int run(const std::string& _command) const { return std::system(("DISPLAY=" + display + " " + _command).c_str()); }

  // ":<number>" once started.
  std::string display;

private:
  pid_t pid_ = 0;
};
