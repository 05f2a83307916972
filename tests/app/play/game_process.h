#pragma once
// The game executable on the shipped data in data/, on an X server of the test's own: the server
// (Xvfb), the game as a child process with its output in a scratch folder, screenshots of the
// display read from the server (Xlib), and mouse and keyboard input with xdotool.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <boost/filesystem.hpp>
#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>

#include "app/object/app_settings.h"
#include "tests/platform/system/environment_guard.h"
#include "tests/platform/window/x_server.h"
#include "tools/demodata/demo_level.h"
#include "tools/demodata/interface_look.h"
#include "tests/scratch_home.h"

namespace game_process {

constexpr int colourTolerance = 3;
// A frame the test waits for shows within seconds; a game sharing its cores with other work may
// take a minute.
constexpr auto frameTimeout = std::chrono::seconds(90);
// A sanitized game takes several seconds to close on a busy machine (its leak check runs at exit),
// and more than half a minute with every core busy with other work; a game that ends sooner is not
// waited for.
constexpr auto closeTimeout = std::chrono::seconds(120);

// The processor time a process has had, all its threads' user and system time, in seconds; -1
// when it cannot be read (the process is gone).
inline double processorSeconds(pid_t _pid) {
  if (_pid <= 0) return -1.0;
  std::ifstream in("/proc/" + std::to_string(_pid) + "/stat");
  std::string text;
  if (!std::getline(in, text)) return -1.0;
  // The name in brackets may hold spaces: the fields are counted from its end. The third field is
  // the state; user and system time are the 14th and 15th, in clock ticks.
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return -1.0;
  std::istringstream fields(text.substr(close + 1));
  std::string skipped;
  for (int field = 3; field < 14; ++field) fields >> skipped;
  unsigned long long user = 0, system = 0;
  if (!(fields >> user >> system)) return -1.0;
  return double(user + system) / double(sysconf(_SC_CLK_TCK));
}

// The time a wait gives the game: it runs out once _budget of wall time has passed and the game
// has had _budget of processor time since the wait began, or at WALL_CAP times _budget of wall
// time whatever the game had. What the game shows comes with the processor time it gets: a
// machine busy with other work slows its frames, and its game time with them (a frame advances it
// by at most a fifth of a second, however long it took), so a wait measured by the wall clock
// alone fails a game that is only slow. The cap ends the wait of a game that gets no processor
// time at all (stopped, or hung in a wait of its own) in bounded time; on a free machine a wait
// that fails ends after _budget once the game has kept a core busy.
class wait_budget_c {
public:
  static constexpr int WALL_CAP = 4;
  wait_budget_c(pid_t _pid, std::chrono::steady_clock::duration _budget)
      : pid_(_pid),
        budget_(_budget),
        start_(std::chrono::steady_clock::now()),
        processorStart_(processorSeconds(_pid)) {}
  bool over() const {
    const auto now = std::chrono::steady_clock::now();
    if (now < start_ + budget_) return false;
    if (now >= start_ + budget_ * WALL_CAP) return true;
    const double processor = processorSeconds(pid_);
    if (processor < 0.0 || processorStart_ < 0.0) return true;
    return processor - processorStart_ >= std::chrono::duration<double>(budget_).count();
  }

private:
  pid_t pid_;
  std::chrono::steady_clock::duration budget_;
  std::chrono::steady_clock::time_point start_;
  double processorStart_;
};

struct rgb_s {
  int r = -1, g = -1, b = -1;
};

// The whole screen of the X display _display as rows of 8-bit red, green and blue (screen_grab.cpp,
// apart from the rest since Xlib's names are macros).
bool grabScreen(const std::string& _display, int& _width, int& _height, std::vector<unsigned char>& _pixels);
// A hash of the raw pixels of _rows rows of the X display _display from row _top (screen_grab.cpp):
// a cheap way to tell that the picture has changed, without reading the whole screen.
bool screenRowsHash(const std::string& _display, int _top, int _rows, uint64_t& _hash);
// Closes what the test keeps of the X display _display for its screenshots (a connection and a block
// of memory shared with the server; screen_grab.cpp): called before its server stops.
void forgetScreen(const std::string& _display);
// Turns the X server's pointer acceleration off on _display (screen_grab.cpp): a relative move of
// the pointer by n pixels then reaches the game as a move by n, however large.
bool unacceleratePointer(const std::string& _display);
// Turns the X server's key repeat off on _display (screen_grab.cpp): a key held down then reaches
// the game as one press however long it stays down.
bool stopKeyRepeat(const std::string& _display);

// A binary PPM with 8-bit channels.
class screenshot_c {
public:
  // The picture as a binary PPM, for a person to look at; false when it could not be written.
  bool write(const std::string& _path) const {
    std::ofstream out(_path, std::ios::binary | std::ios::trunc);
    out << "P6\n" << width << ' ' << height << "\n255\n";
    out.write(reinterpret_cast<const char*>(pixels.data()), std::streamsize(pixels.size()));
    return bool(out);
  }
  // The whole screen of the X display _display, read from the server; false when there is none.
  // A screenshot costs the test no program of its own: on a machine whose cores are all busy, a
  // converter started for each one took seconds, longer than a message shows.
  bool grab(const std::string& _display) { return grabScreen(_display, width, height, pixels); }
  rgb_s at(int _x, int _y) const {
    const size_t i = (size_t(_y) * size_t(width) + size_t(_x)) * 3;
    return rgb_s{pixels[i], pixels[i + 1], pixels[i + 2]};
  }
  int width = 0, height = 0;
  std::vector<unsigned char> pixels;
};

// A screenshot as text for the log, _columns by _rows cells, each the mean colour of its pixels:
// black ' ', greys from dark to white '.' ':' '+' '#', colours by hue 'r' 'y' 'g' 'c' 'b' 'm'
// (capitals when bright). A failed play test prints its last one, so that the log of a run whose
// scratch folder is gone still tells which page or scene the screen showed.
inline std::string sketch(const screenshot_c& _shot, int _columns = 64, int _rows = 24) {
  std::ostringstream out;
  out << "the last screenshot (" << _shot.width << " x " << _shot.height << "), " << _columns << " by " << _rows
      << " cells: black ' ', greys . : + #, colours r y g c b m (capitals bright)\n";
  if (_shot.width < _columns || _shot.height < _rows) return out.str();
  for (int row = 0; row < _rows; ++row) {
    out << '|';
    for (int column = 0; column < _columns; ++column) {
      const int x0 = column * _shot.width / _columns, x1 = (column + 1) * _shot.width / _columns;
      const int y0 = row * _shot.height / _rows, y1 = (row + 1) * _shot.height / _rows;
      long sum[3] = {0, 0, 0}, count = 0;
      for (int y = y0; y < y1; y += 2)
        for (int x = x0; x < x1; x += 2, ++count)
          for (int i = 0; i < 3; ++i) sum[i] += _shot.pixels[(size_t(y) * size_t(_shot.width) + size_t(x)) * 3 + size_t(i)];
      const int r = int(sum[0] / count), g = int(sum[1] / count), b = int(sum[2] / count);
      const int high = std::max({r, g, b}), low = std::min({r, g, b});
      char c = ' ';
      if (high < 40) {
        // Black.
      } else if (high - low < 30) {
        c = high < 100 ? '.' : high < 160 ? ':' : high < 220 ? '+' : '#';
      } else {
        // The hue's sextant: the strongest channel, and whether the next one round is strong too.
        const bool mid = [&] {
          const int middle = r + g + b - high - low;
          return middle - low > (high - low) / 2;
        }();
        if (high == r) c = mid ? (g >= b ? 'y' : 'm') : 'r';
        else if (high == g) c = mid ? (r >= b ? 'y' : 'c') : 'g';
        else c = mid ? (g >= r ? 'c' : 'm') : 'b';
        if (high > 180) c = char(c - 'a' + 'A');
      }
      out << c;
    }
    out << "|\n";
  }
  return out.str();
}

inline bool near(const rgb_s& _c, int _r, int _g, int _b, int _tolerance = colourTolerance) {
  return std::abs(_c.r - _r) <= _tolerance && std::abs(_c.g - _g) <= _tolerance && std::abs(_c.b - _b) <= _tolerance;
}
inline bool isBlack(const rgb_s& _c) { return near(_c, 0, 0, 0); }

// Whether a pixel shows the paint _paint of a lit model in a light from _darkest to _brightest
// times its colour: the light is the pixel's share of the paint, and the pixel keeps within
// _tolerance of the paint in that light.
inline bool paintInLight(const rgb_s& _c, const color_c& _paint, float _darkest, float _brightest, int _tolerance) {
  const float pr = _paint.r * 255.0f, pg = _paint.g * 255.0f, pb = _paint.b * 255.0f;
  const float light = (float(_c.r) * pr + float(_c.g) * pg + float(_c.b) * pb) / (pr * pr + pg * pg + pb * pb);
  if (light < _darkest || light > _brightest) return false;
  return near(_c, int(std::lround(light * pr)), int(std::lround(light * pg)), int(std::lround(light * pb)), _tolerance);
}

inline std::string describe(const rgb_s& _c) {
  return std::to_string(_c.r) + "," + std::to_string(_c.g) + "," + std::to_string(_c.b);
}

// The 4:3 picture of a menu page inside a screen: letterboxed or pillarboxed, page points scaled in.
struct letterbox_s {
  int barX, barY, width, height, pageWidth, pageHeight;
  letterbox_s(int _screenWidth, int _screenHeight, int _pageWidth = 640, int _pageHeight = 480)
      : width(std::min(_screenWidth, _screenHeight * 4 / 3)),
        height(std::min(_screenHeight, _screenWidth * 3 / 4)),
        pageWidth(_pageWidth),
        pageHeight(_pageHeight) {
    barX = (_screenWidth - width) / 2;
    barY = (_screenHeight - height) / 2;
  }
  int x(int _pageX) const { return barX + _pageX * width / pageWidth; }
  int y(int _pageY) const { return barY + _pageY * height / pageHeight; }
};

// The rectangle of a widget of a menu file's page, in page points, and the page's size; a button's
// picture at rest ("normal_image", empty for other widgets).
struct widget_rect_s {
  int left = 0, top = 0, right = 0, bottom = 0;
  int pageWidth = 640, pageHeight = 480;
  std::string picture;
  int centreX() const { return (left + right) / 2; }
  int centreY() const { return (top + bottom) / 2; }
};

// A menu file of the shipped data (VO_GAME_DATA_DIR), which no test changes, read once: the checks
// of a waiting test look up their widgets at every screenshot, and each reading of the main menu's
// file took longer than the screenshot.
inline const boost::property_tree::ptree& shippedMenuFile(const std::string& _file) {
  static std::mutex lock;
  static std::map<std::string, boost::property_tree::ptree> files;
  const std::lock_guard<std::mutex> guard(lock);
  auto found = files.find(_file);
  if (found == files.end()) {
    boost::property_tree::ptree tree;
    boost::property_tree::read_xml(std::string(VO_GAME_DATA_DIR) + "/" + _file, tree);
    found = files.emplace(_file, std::move(tree)).first;
  }
  return found->second;
}

// Read from the shipped data (VO_GAME_DATA_DIR).
inline widget_rect_s widgetRect(const std::string& _file, const std::string& _page, const std::string& _widget)
{
  const boost::property_tree::ptree& menu = shippedMenuFile(_file).get_child("menu");
  widget_rect_s rect;
  rect.pageWidth = menu.get<int>("page_width", 640);
  rect.pageHeight = menu.get<int>("page_height", 480);
  for (const auto& page : menu) {
    if (page.first != "page" || page.second.get<std::string>("name", "") != _page) continue;
    for (const auto& widget : page.second) {
      if (widget.first != "widget" || widget.second.get<std::string>("name", "") != _widget) continue;
      rect.left = widget.second.get<int>("left");
      rect.top = widget.second.get<int>("top");
      rect.right = widget.second.get<int>("right");
      rect.bottom = widget.second.get<int>("bottom");
      rect.picture = widget.second.get<std::string>("normal_image", "");
      return rect;
    }
  }
  throw std::runtime_error("no widget " + _widget + " on page " + _page + " of " + _file);
}

// A widget's rectangle on a page of "menu/main.xml", in page points.
struct page_rect_s {
  int left = 0, top = 0, right = 0, bottom = 0;
  int centreX() const { return (left + right) / 2; }
  int centreY() const { return (top + bottom) / 2; }
};

inline page_rect_s pageWidget(const std::string& _page, const std::string& _widget) {
  const widget_rect_s rect = widgetRect("menu/main.xml", _page, _widget);
  return page_rect_s{rect.left, rect.top, rect.right, rect.bottom};
}

// Pixels of the screen rectangle [_left, _right) x [_top, _bottom), cut to the screenshot, that pass
// _test.
template <class Test>
int countPixels(const screenshot_c& _shot, int _left, int _top, int _right, int _bottom, Test _test) {
  int count = 0;
  for (int y = std::max(_top, 0); y < std::min(_bottom, _shot.height); ++y)
    for (int x = std::max(_left, 0); x < std::min(_right, _shot.width); ++x) count += _test(_shot.at(x, y)) ? 1 : 0;
  return count;
}

// The level's sky, seen from one screenshot to the next: the middle of the screen's upper sixth.
// The level fades in over its first moments of game time, and its picture has settled once the
// screenshots of the level have shown the same sky for SETTLE_TIME. Screenshots take milliseconds:
// two in a row often show one frame, and a frame of the fade-in (darker, its colours off) stays on
// the screen while a game that shares its cores draws the next one.
class sky_watch_c {
public:
  static constexpr std::chrono::milliseconds SETTLE_TIME{1500};
  static rgb_s skyOf(const screenshot_c& _shot) { return _shot.at(_shot.width / 2, _shot.height / 6); }
  // A sky above the horizon: blue, bright enough.
  static bool blue(const rgb_s& _c) { return _c.b > _c.r + 20 && _c.b > 120; }
  // Takes the sky of a screenshot of the level; true once the screenshots have shown that sky
  // for SETTLE_TIME.
  bool settled(const screenshot_c& _shot) {
    const rgb_s now = skyOf(_shot);
    const auto at = std::chrono::steady_clock::now();
    if (!seen || !near(now, sky.r, sky.g, sky.b)) {
      seen = true;
      sky = now;
      since = at;
      return false;
    }
    return at - since >= SETTLE_TIME;
  }
  bool seen = false;
  rgb_s sky;
  std::chrono::steady_clock::time_point since;
};

inline std::string slurp(const boost::filesystem::path& _path) {
  std::ifstream in(_path.string(), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The peak resident memory of a running process (VmHWM), in bytes; 0 when it cannot be read.
inline size_t peakMemoryOf(pid_t _pid) {
  std::istringstream status(slurp("/proc/" + std::to_string(_pid) + "/status"));
  for (std::string line; std::getline(status, line);)
    if (line.compare(0, 6, "VmHWM:") == 0) return size_t(std::strtoull(line.c_str() + 6, nullptr, 10)) * 1024;
  return 0;
}

// The lines of _text that hold _part.
inline size_t countLines(const std::string& _text, const std::string& _part)
{
  std::istringstream lines(_text);
  size_t count = 0;
  for (std::string line; std::getline(lines, line);) count += line.find(_part) != std::string::npos ? 1 : 0;
  return count;
}

// The largest number that follows _prefix on a line of _text (the game times a level script
// prints, e.g. "demo: game time 30"); -1 when no line has one.
inline double printedGameTime(const std::string& _text, const std::string& _prefix)
{
  double latest = -1.0;
  std::istringstream lines(_text);
  for (std::string line; std::getline(lines, line);) {
    const size_t at = line.find(_prefix);
    if (at == std::string::npos) continue;
    const char* number = line.c_str() + at + _prefix.size();
    char* end = nullptr;
    const double value = std::strtod(number, &end);
    if (end != number) latest = std::max(latest, value);
  }
  return latest;
}

inline bool haveTool(const char* _name) {
  return std::system((std::string("command -v ") + _name + " >/dev/null 2>&1").c_str()) == 0;
}

// Waits for a child; false when it is still running when the wait's budget is over.
inline bool waitFor(pid_t& _pid, int& _status, std::chrono::steady_clock::duration _timeout) {
  const wait_budget_c budget(_pid, _timeout);
  while (!budget.over()) {
    if (waitpid(_pid, &_status, WNOHANG) == _pid) {
      _pid = 0;
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// How a process that was waited for ended: its exit status or the signal that ended it.
inline std::string endOf(int _status) {
  if (WIFEXITED(_status)) return "status " + std::to_string(WEXITSTATUS(_status));
  if (WIFSIGNALED(_status)) return std::string("signal ") + strsignal(WTERMSIG(_status));
  return "?";
}

inline void stop(pid_t& _pid) {
  if (_pid <= 0) return;
  kill(_pid, SIGKILL);
  waitpid(_pid, nullptr, 0);
  _pid = 0;
}

// Light text over the pages' dark blue: the text's own pixels and their light edges.
inline bool ink(const rgb_s& _c) { return _c.r > 128; }

// The ink of a screen rectangle, row by row.
using mask_t = std::vector<bool>;

inline mask_t maskOf(const screenshot_c& _shot, int _left, int _top, int _right, int _bottom) {
  mask_t mask;
  for (int y = _top; y < _bottom; ++y)
    for (int x = _left; x < _right; ++x) mask.push_back(ink(_shot.at(x, y)));
  return mask;
}
inline int differing(const mask_t& _a, const mask_t& _b) {
  if (_a.size() != _b.size()) return int(std::max(_a.size(), _b.size()));
  int count = 0;
  for (size_t i = 0; i < _a.size(); ++i) count += _a[i] != _b[i] ? 1 : 0;
  return count;
}
inline int inked(const mask_t& _mask) {
  int count = 0;
  for (bool b : _mask) count += b ? 1 : 0;
  return count;
}

// The server and the game of one test. A test sets the screen size before SetUp runs.
class fixture_c : public ::testing::Test {
protected:
  // The game's home, settings and documents folders (pilot profiles, saves) are the test's own:
  // games that ctest runs side by side would otherwise write the same profile. A test that needs
  // to know the folders makes its own guard, which takes over while it lives.
  environment_guard_c ownFolders;

  void SetUp() override {
    if (!haveTool("Xvfb") || !haveTool("xdotool")) GTEST_SKIP() << "needs Xvfb and xdotool";
    // One folder per test and screen: ctest runs the tests side by side.
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string test = std::string(info->test_suite_name()) + "." + info->name();
    std::replace(test.begin(), test.end(), '/', '-');
    scratch = boost::filesystem::path(testScratchDir()) / ("play-" + test);
    boost::filesystem::remove_all(scratch);
    boost::filesystem::create_directories(scratch / "registry");
    startServer();
  }
  void TearDown() override {
    if (HasFailure() && lastShot.width > 0) std::cout << sketch(lastShot);
    stop(game);
    forgetScreen(display);
    server.stop();
  }

  // Xvfb on a free display number, the size of the test's screen.
  void startServer() {
    ASSERT_TRUE(server.start(screenWidth, screenHeight)) << "Xvfb did not start";
    display = server.display;
  }

  // A command on the test's display.
  int onDisplay(const std::string& _command) { return std::system(("DISPLAY=" + display + " " + _command).c_str()); }

  // Starts the game in the data folder (dataDir) with its own registry and its output in the scratch
  // folder.
  void startGame(const std::vector<std::string>& _words) {
    if (!newcomer) syncToRefresh();
    // The output files are emptied before the game exists, not by the game as it starts: a wait
    // for a text that begins right after this call then never reads the previous start's output.
    // The error boxes' log, which the game appends to, goes for the same reason.
    boost::filesystem::remove(scratch / "boxes.txt");
    const int out = open((scratch / "out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int err = open((scratch / "err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(out, 0);
    ASSERT_GE(err, 0);
    game = fork();
    if (game != 0) {
      close(out);
      close(err);
    }
    ASSERT_GE(game, 0);
    if (game == 0) {
      setenv("DISPLAY", display.c_str(), 1);
      setenv("VO_REGISTRY_DIR", (scratch / "registry").c_str(), 1);
      // An error box waits for someone to click OK: the game writes it into boxes.txt of the
      // scratch folder instead, unless the test shows the real one.
      if (realErrorBox)
        unsetenv("VO_MESSAGE_BOX_LOG");
      else
        setenv("VO_MESSAGE_BOX_LOG", (scratch / "boxes.txt").c_str(), 1);
      if (boundedQuarantine) {
        const char* asan = std::getenv("ASAN_OPTIONS");
        const std::string options = std::string(asan && *asan ? std::string(asan) + ":" : "") + "quarantine_size_mb=16";
        setenv("ASAN_OPTIONS", options.c_str(), 1);
      }
      if (dup2(out, 1) < 0 || dup2(err, 2) < 0 || chdir(dataDir.c_str()) != 0) _exit(127);
      // The superuser writes into any folder: in a user namespace of its own the game keeps its
      // user's files but loses that right, so a folder without write permission refuses it too.
      if (withoutOverride && geteuid() == 0 && unshare(CLONE_NEWUSER) != 0) _exit(126);
      std::vector<char*> argv;
      argv.push_back(const_cast<char*>(VO_GAME_EXE));
      for (const std::string& word : _words) argv.push_back(const_cast<char*>(word.c_str()));
      argv.push_back(nullptr);
      execv(VO_GAME_EXE, argv.data());
      _exit(127);
    }
  }

  // Vertical sync on in a settings store that holds nothing yet: the test's display has no
  // refresh, so the game keeps to 60 frames a second instead of drawing as many as the processors
  // allow, and play tests run side by side on a small machine leave each other time. Every other
  // value is the game's default, as its first start would store it (a value missing from a store
  // that has settings reads as 0). A store the test or an earlier start made is left as it is.
  void syncToRefresh() {
    const boost::filesystem::path folder = scratch / "registry";
    if (boost::filesystem::exists(folder))
      for (boost::filesystem::recursive_directory_iterator it(folder), last; it != last; ++it)
        if (boost::filesystem::is_regular_file(it->path()) && it->path().filename() != ".lock") return;
    storeSettings([] {
      app_settings_s settings;
      settings.render.verticalSync = true;
      app_settings_store_c::write(settings, "Marsh Orbit Labs\\Vaz Odiz");
    });
  }

  // Runs _access on the game's settings store (its registry folder in the scratch folder); the
  // test process's own store is put back after.
  void storeSettings(const std::function<void()>& _access) {
    const char* before = std::getenv("VO_REGISTRY_DIR");
    const std::string kept = before ? before : "";
    setenv("VO_REGISTRY_DIR", (scratch / "registry").c_str(), 1);
    _access();
    if (before)
      setenv("VO_REGISTRY_DIR", kept.c_str(), 1);
    else
      unsetenv("VO_REGISTRY_DIR");
  }

  // Whether the game still runs. A game that has ended is waited for here, once: its process id
  // is forgotten at once (it may soon name another program, which a later signal or the
  // test's end must not reach), and how it ended goes to the test's output.
  bool gameRuns() {
    if (game <= 0) return false;
    if (waitpid(game, &status, WNOHANG) != game) return true;
    game = 0;
    std::cout << "the game ended: " << endOf(status) << std::endl;
    return false;
  }

  // Waits until the game's window is on screen, so that no screenshot is taken while it is mapped.
  // Returns as soon as it shows; the limit only stops a game that never opens one (a start on a
  // busy two-core machine with the sanitizers' build can take well over 20 s).
  // Asks again every tenth of a second rather than once with --sync: a search that meets a window
  // going away meanwhile (the game's start makes and drops windows of its own) ends with an X error,
  // and one such search failed a start on a busy machine. False when the game ended or a minute
  // (wait_budget_c) passed without the window.
  bool waitForWindow() {
    const wait_budget_c budget(game, std::chrono::seconds(60));
    while (!budget.over()) {
      if (onDisplay("xdotool search --onlyvisible --name 'Vaz Odiz' >/dev/null 2>&1") == 0) return true;
      if (game > 0 && !gameRuns()) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  // A screenshot of the whole display into _shot; false when none could be taken.
  bool screenshot(screenshot_c& _shot) {
    if (!_shot.grab(display)) return false;
    lastShot = _shot;
    return true;
  }

  // Screenshots of the whole display until one shows the settled frame (the test's check passes),
  // the game ends or the wait's budget (wait_budget_c) is over; the last screenshot stays in _shot.
  template <class Check>
  bool waitForFrame(screenshot_c& _shot, Check _check, std::chrono::steady_clock::duration _timeout = frameTimeout) {
    const wait_budget_c budget(game, _timeout);
    while (!budget.over()) {
      if (!gameRuns()) return false;
      if (screenshot(_shot) && _check(_shot).empty()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  // Starts the game with its movies skipped, waits for its window and then for a frame that _check
  // finds nothing wrong with (its first menu page), and keeps that one under _name. The last
  // screenshot stays in _shot.
  template <class Check>
  void startAt(screenshot_c& _shot, Check _check, const std::string& _name = "main",
               std::chrono::steady_clock::duration _timeout = frameTimeout) {
    startGame({"skipmovies"});
    ASSERT_TRUE(waitForWindow()) << slurp(scratch / "err.txt");
    ASSERT_TRUE(waitForFrame(_shot, _check, _timeout)) << _check(_shot) << slurp(scratch / "err.txt");
    keep(_name);
  }

  // Waits until the level script has printed a game time of at least _seconds after _prefix (see
  // printedGameTime); false when the game ended or the wait's budget _timeout (wait_budget_c) was
  // over first.
  bool waitForGameTime(const std::string& _prefix, double _seconds, std::chrono::steady_clock::duration _timeout) {
    const wait_budget_c budget(game, _timeout);
    while (!budget.over()) {
      if (printedGameTime(slurp(scratch / "out.txt"), _prefix) >= _seconds) return true;
      if (!gameRuns()) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  // Waits until the game's file _name of the scratch folder (out.txt, err.txt) holds _part; false
  // when the game ended or the wait's budget (wait_budget_c) was over first.
  bool waitForText(const std::string& _name, const std::string& _part, std::chrono::steady_clock::duration _timeout) {
    const wait_budget_c budget(game, _timeout);
    while (!budget.over()) {
      if (slurp(scratch / _name).find(_part) != std::string::npos) return true;
      if (!gameRuns()) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  // What is wrong with the screenshot as the level seen from the chase camera: sky above the
  // horizon, the fighter's paint in some light over enough of the lower middle; empty when it shows.
  std::string levelFrame(const screenshot_c& _shot) const {
    constexpr int litTolerance = 12;
    // The paint in any light from half to 1.2 times its colour: a fighter that flies on long enough
    // turns its sides from the sun.
    constexpr float darkest = 0.5f, brightest = 1.2f;
    const int left = screenWidth * 7 / 20, top = screenHeight * 3 / 5, right = screenWidth * 13 / 20,
              bottom = screenHeight * 19 / 20;
    // That light takes in every grey from dark to light: runway lines, a hangar or a grey menu
    // cover a few per cent of the region at most, the fighter ahead of the camera about a fifth.
    const int minFighterPixels = (right - left) * (bottom - top) / 20;
    std::ostringstream wrong;
    const rgb_s sky = sky_watch_c::skyOf(_shot);
    if (!sky_watch_c::blue(sky)) wrong << "sky " << describe(sky) << "\n";
    const int fighter = countPixels(_shot, left, top, right, bottom, [&](const rgb_s& _c) {
      return paintInLight(_c, demo_level::FIGHTER_COLOR, darkest, brightest, litTolerance);
    });
    if (fighter < minFighterPixels) wrong << "fighter: " << fighter << " pixels\n";
    return wrong.str();
  }

  // Screen points of a page point of a widget's page (its own page size, letterboxed in the screen).
  int screenX(const widget_rect_s& _rect, int _pageX) const {
    return letterbox_s(screenWidth, screenHeight, _rect.pageWidth, _rect.pageHeight).x(_pageX);
  }
  int screenY(const widget_rect_s& _rect, int _pageY) const {
    return letterbox_s(screenWidth, screenHeight, _rect.pageWidth, _rect.pageHeight).y(_pageY);
  }
  // A left click at a screen point, made as a person makes it: the pointer rests a moment before the
  // press and the button stays down a moment. The menus take the pointer's moves, presses and
  // releases in the order they came, however many fall into one frame: a click whose move, press
  // and release all come within one slow frame of a game that shares its cores with other work is
  // the widget's click all the same (quick_click_test), so the click need not outlast a frame.
  int clickScreen(int _x, int _y) {
    return onDisplay("xdotool mousemove --sync " + std::to_string(_x) + " " + std::to_string(_y) + " sleep " +
                     clickPause + " mousedown 1 sleep " + clickPause + " mouseup 1 >/dev/null 2>&1");
  }
  static constexpr const char* clickPause = "0.1";
  // A left click on the middle of a widget.
  int clickWidget(const widget_rect_s& _rect) {
    return clickScreen(screenX(_rect, _rect.centreX()), screenY(_rect, _rect.centreY()));
  }
  // The colour of a button's picture at rest, from its file (the pictures the demo data writes).
  static interface_look::rgb_s buttonColour(const widget_rect_s& _rect) {
    const std::pair<const char*, interface_look::rgb_s> pictures[] = {
        {"menu/button_start.png", interface_look::START_BUTTON},
        {"menu/button_about.png", interface_look::ABOUT_BUTTON},
        {"menu/button_quit.png", interface_look::QUIT_BUTTON},
        {"menu/button_dogfight.png", interface_look::DOGFIGHT_BUTTON}};
    for (const auto& picture : pictures)
      if (_rect.picture == picture.first) return picture.second;
    throw std::runtime_error("no known picture: " + _rect.picture);
  }
  // What is wrong with the screenshot as the button hovered: its lighter picture beside the label.
  std::string hovered(const screenshot_c& _shot, const widget_rect_s& _rect) const {
    const rgb_s side = _shot.at(screenX(_rect, _rect.left + 5), screenY(_rect, _rect.centreY()));
    const interface_look::rgb_s c = buttonColour(_rect);
    const int l = interface_look::HOVER_LIGHTER;
    return near(side, c.r + l, c.g + l, c.b + l) ? std::string() : "button not hovered: " + describe(side) + "\n";
  }
  // A left click on a button once a frame shows it hovered.
  void clickButton(const widget_rect_s& _rect) {
    ASSERT_EQ(0, onDisplay("xdotool mousemove --sync " + std::to_string(screenX(_rect, _rect.centreX())) + " " +
                           std::to_string(screenY(_rect, _rect.centreY())) + " >/dev/null 2>&1"));
    screenshot_c shot;
    const auto check = [&](const screenshot_c& _shot) { return hovered(_shot, _rect); };
    ASSERT_TRUE(waitForFrame(shot, check)) << check(shot) << slurp(scratch / "err.txt");
    ASSERT_EQ(0, onDisplay(std::string("xdotool mousedown 1 sleep ") + clickPause + " mouseup 1 >/dev/null 2>&1"));
  }
  // Pixels of _colour (any type with r, g and b) within _tolerance inside a widget's rectangle.
  template <class Colour>
  int pixelsIn(const screenshot_c& _shot, const widget_rect_s& _rect, const Colour& _colour,
               int _tolerance = colourTolerance) const {
    return countPixels(_shot, screenX(_rect, _rect.left), screenY(_rect, _rect.top), screenX(_rect, _rect.right),
                       screenY(_rect, _rect.bottom),
                       [&](const rgb_s& _c) { return near(_c, _colour.r, _colour.g, _colour.b, _tolerance); });
  }

  // The ink of a widget's rectangle.
  mask_t labelMask(const screenshot_c& _shot, const widget_rect_s& _rect) const {
    return maskOf(_shot, screenX(_rect, _rect.left), screenY(_rect, _rect.top), screenX(_rect, _rect.right),
                  screenY(_rect, _rect.bottom));
  }

  // A left click at a page point, as clickScreen clicks.
  int clickPage(int _pageX, int _pageY) {
    const letterbox_s box(screenWidth, screenHeight);
    return clickScreen(box.x(_pageX), box.y(_pageY));
  }
  // Gives the game's window the keyboard focus. The server has no window manager: until then the
  // keyboard follows the pointer, and taking the focus over makes the window lose and regain it,
  // while the game (inactive for a moment) may drop a key. Tests that send keys in the middle of
  // play focus the window once, early.
  int focusWindow() { return onDisplay("xdotool search --name 'Vaz Odiz' windowfocus --sync >/dev/null 2>&1"); }
  // A key (or a chord such as alt+F4) sent to the game's window, which has the keyboard focus already;
  // asking for it again makes the key's target certain. The server's key repeat is off first: on a
  // busy machine xdotool may release the key past the repeat delay, and a repeated Escape reached
  // the game as a second press.
  int pressKey(const std::string& _key) {
    stopKeyRepeat(display);
    focusWindow();
    return onDisplay("xdotool key " + _key + " >/dev/null 2>&1");
  }
  // Holds _key down for _seconds, as a person presses it: a press and release quicker than one
  // frame of a busy game can fall between two reads of the keyboard and be lost. A sanitizer build
  // beside other display tests on a loaded machine draws a frame in 200–300 ms at worst, so the
  // default spans more than one. The server's key repeat is off first: xdotool kept from the
  // processor may release the key well past the repeat delay (660 ms), and the repeated press would
  // reach the game as a second key.
  int holdKey(const std::string& _key, double _seconds = 0.4) {
    stopKeyRepeat(display);
    focusWindow();
    std::ostringstream command;
    command << "xdotool keydown " << _key << " sleep " << _seconds << " keyup " << _key << " >/dev/null 2>&1";
    return onDisplay(command.str());
  }
  // Holds _key down until a frame passes _check (waitForFrame), then lets it go; false when no frame
  // passed it. The game reads the keys of its actions (O, H, G, F) once a frame, as they stand:
  // a key let go before the next read is lost, and a busy game's frame may outlast any fixed
  // hold. Held until the game shows what it did, the key is taken whatever the pace, and once:
  // an action acts when its key goes down, and the server's key repeat is off.
  template <class Check>
  bool holdKeyUntil(const std::string& _key, screenshot_c& _shot, Check _check,
                    std::chrono::steady_clock::duration _timeout = frameTimeout) {
    stopKeyRepeat(display);
    focusWindow();
    if (onDisplay("xdotool keydown " + _key + " >/dev/null 2>&1") != 0) return false;
    const bool shown = waitForFrame(_shot, _check, _timeout);
    return onDisplay("xdotool keyup " + _key + " >/dev/null 2>&1") == 0 && shown;
  }
  // The program ended with status 0, and its error stream shows no critical error and no sanitizer
  // report.
  void expectCleanExit() {
    const std::string errors = slurp(scratch / "err.txt");
    ASSERT_TRUE(WIFEXITED(status)) << errors;
    EXPECT_EQ(0, WEXITSTATUS(status)) << errors;
    EXPECT_EQ(std::string::npos, errors.find("critical error")) << errors;
    EXPECT_EQ(std::string::npos, errors.find("Sanitizer")) << errors;
    EXPECT_EQ(std::string::npos, errors.find("runtime error")) << errors;
  }

  // data/ copied into the scratch folder; the game runs there.
  void copyData() {
    dataDir = scratch / "data";
    copyFolder(VO_GAME_DATA_DIR, dataDir);
  }
  static void copyFolder(const boost::filesystem::path& _from, const boost::filesystem::path& _to) {
    boost::filesystem::create_directories(_to);
    for (const auto& entry : boost::filesystem::directory_iterator(_from)) {
      const boost::filesystem::path target = _to / entry.path().filename();
      if (boost::filesystem::is_directory(entry.status()))
        copyFolder(entry.path(), target);
      else
        boost::filesystem::copy_file(entry.path(), target);
    }
  }

  // Replaces the first _from in a file of the copied data by _to; false when _from is not there.
  bool editData(const std::string& _file, const std::string& _from, const std::string& _to) {
    const boost::filesystem::path path = dataDir / _file;
    std::string text = slurp(path);
    const size_t at = text.find(_from);
    if (at == std::string::npos) return false;
    text.replace(at, _from.size(), _to);
    std::ofstream(path.string(), std::ios::binary | std::ios::trunc) << text;
    return true;
  }

  // Keeps the last screenshot under _name in the scratch folder, for a person to look at.
  void keep(const std::string& _name) const {
    if (lastShot.width > 0) lastShot.write((scratch / (_name + ".ppm")).string());
  }
  // A screenshot now, kept under _name.
  void keepScreen(const std::string& _name) {
    screenshot_c shot;
    if (screenshot(shot)) keep(_name);
  }

  // The screen of the test's X server, which the game fills. 800 x 600 unless the test's pixel
  // counts were taken on a larger one: play tests run side by side on a small machine, and the
  // software driver's time goes with the pixels drawn.
  int screenWidth = 800, screenHeight = 600;
  // The game shows its error box instead of writing it into boxes.txt (startGame).
  bool realErrorBox = false;
  // The game starts on an empty settings store, as at a player's first start, instead of one
  // with vertical sync on (syncToRefresh).
  bool newcomer = false;
  // The game runs without the superuser's right to write into folders that do not permit it.
  bool withoutOverride = false;
  // The sanitizers keep freed memory aside (their quarantine, 256 MiB by default) to catch a use
  // after free, and it fills as frames are drawn: a test that bounds the game's memory, or its
  // growth, keeps it at 16 MiB so that what it measures is the game's own.
  bool boundedQuarantine = false;
  // The folder the game runs in: the shipped data, unless a test gives it a changed copy.
  boost::filesystem::path dataDir = VO_GAME_DATA_DIR;
  boost::filesystem::path scratch;
  std::string display;
  x_server_c server;
  pid_t game = 0;
  int status = 0;
  // The last screenshot taken, which keep() writes.
  screenshot_c lastShot;
};

// A game driven through the pages of "menu/main.xml", which it tells apart by their title labels.
class pages_fixture_c : public fixture_c {
protected:
  // A page shows within seconds; a game sharing its cores with other work may take a minute.
  static constexpr auto pageTimeout = std::chrono::seconds(90);
  // A page's title covers at least this many pixels of its colour.
  static constexpr int minTitlePixels = 20;
  // A height inside the button "multiplayer" of the page "Main" that lies between "Join" and "Host"
  // on the page "Multiplayer".
  static constexpr int MULTIPLAYER_FREE_Y = 360;
  // An edit box that took the click shows at least this many pixels changed (on an 800 x 600
  // screen): its blinking caret alone (a character's cell drawn inverted) changes some 80, another
  // name of five letters some 180 to 270. The keys are queued events, which a box with the focus
  // takes in order. The text typed inks at least TYPED_TEXT_PIXELS.
  static constexpr int TYPED_CHANGED_PIXELS = 30, TYPED_TEXT_PIXELS = 20;
  // Typed keys show within this time of a busy game's frames.
  static constexpr auto TYPE_TIMEOUT = std::chrono::seconds(20);

  static widget_rect_s mainWidget(const std::string& _page, const std::string& _widget) {
    return widgetRect("menu/main.xml", _page, _widget);
  }
  // What is wrong with the screenshot as the page whose title label shows in the title colour.
  std::string titled(const screenshot_c& _shot, const std::string& _page) const {
    const int text = pixelsIn(_shot, mainWidget(_page, "title"), interface_look::TITLE_TEXT);
    return text >= minTitlePixels ? "" : _page + " title: " + std::to_string(text) + " pixels\n";
  }
  // Waits for the page to show; keeps its screenshot under _name.
  void waitForPage(const std::string& _page, const std::string& _name) {
    screenshot_c shot;
    ASSERT_TRUE(waitForFrame(shot, [&](const screenshot_c& _shot) { return titled(_shot, _page); }, pageTimeout))
        << titled(shot, _page) << slurp(scratch / "err.txt");
    keep(_name);
  }
  // A click on the middle of a widget of a page.
  void click(const std::string& _page, const std::string& _widget) {
    const widget_rect_s rect = mainWidget(_page, _widget);
    ASSERT_EQ(0, clickPage(rect.centreX(), rect.centreY()));
  }
  // Sends SIGTERM and waits for the end; the seconds it took. A game that has ended already is a
  // failure and gets no signal: kill() of process 0 would reach the test's whole process group.
  double terminate() {
    EXPECT_GT(game, 0) << "the game ended before it was told to\n" << slurp(scratch / "err.txt");
    if (game <= 0) return 0.0;
    const auto sent = std::chrono::steady_clock::now();
    EXPECT_EQ(0, kill(game, SIGTERM));
    EXPECT_TRUE(waitFor(game, status, closeTimeout)) << "the game did not end after SIGTERM";
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
  }
  // Starts the game, waits for the page "Main" (kept under _name) and gives the window the focus.
  void startAtMain(const std::string& _name = "main") {
    screenshot_c shot;
    ASSERT_NO_FATAL_FAILURE(
        startAt(shot, [&](const screenshot_c& _shot) { return titled(_shot, "Main"); }, _name, pageTimeout));
    ASSERT_EQ(0, focusWindow());
  }
  // The first row of the list _list of the page _page selected: clicked (again, should a frame not
  // show the selection band behind it within 20 s) until the frame shows it; the frame kept under
  // _name.
  void selectFirstRowOf(const std::string& _page, const std::string& _list, const std::string& _name) {
    static constexpr interface_look::rgb_s ROW_TEXT = {255, 250, 225};
    const widget_rect_s list = mainWidget(_page, _list);
    const int x = screenX(list, list.left + 4), y = screenY(list, list.top + 8);
    screenshot_c shot;
    const auto check = [&](const screenshot_c& _shot) {
      return near(_shot.at(x, y), ROW_TEXT.r, ROW_TEXT.g, ROW_TEXT.b, 10) ? std::string()
                                                                           : "first row not selected\n";
    };
    for (int attempt = 0; attempt < 3; ++attempt) {
      ASSERT_EQ(0, clickScreen(screenX(list, list.centreX()), y));
      if (waitForFrame(shot, check, std::chrono::seconds(20))) {
        keep(_name);
        return;
      }
    }
    FAIL() << check(shot) << slurp(scratch / "err.txt");
  }
  // "Multiplayer" on the page "Main", clicked where the next page has no widget: the page that
  // opens has "Host" under the button's middle, and a busy game may take the button's release
  // for a click on it.
  void openMultiplayer() {
    const page_rect_s rect = pageWidget("Main", "multiplayer");
    ASSERT_EQ(0, clickPage(rect.centreX(), MULTIPLAYER_FREE_Y));
  }
  // Replaces the text of the edit box by _text, again until a frame shows the box changed:
  // a game busy for longer than the click (as while its page starts the search for sessions)
  // reads the press with the release, takes no click and gives the box no focus, and the keys
  // then go nowhere. The game takes at most 20 characters a frame (a backspace is one) and leaves
  // out the rest: a box that shows text has it erased first, and the new text is typed once a
  // frame shows most of the old text's ink gone, so that a frame of a busy game that spans the
  // erasing and the typing does not drop the new text's last letters ("Alph", "127.0."). An empty
  // box gets no backspaces.
  void type(const std::string& _page, const std::string& _box, const std::string& _text) {
    const widget_rect_s box = mainWidget(_page, _box);
    screenshot_c shot;
    ASSERT_TRUE(screenshot(shot));
    const mask_t before = labelMask(shot, box);
    const auto typed = [&](const screenshot_c& _shot) {
      const mask_t now = labelMask(_shot, box);
      const int changed = differing(before, now), text = inked(now);
      return changed >= TYPED_CHANGED_PIXELS && text >= TYPED_TEXT_PIXELS
                 ? std::string()
                 : _box + ": " + std::to_string(changed) + " pixels changed, " + std::to_string(text) + " inked\n";
    };
    for (int attempt = 0; attempt < 3; ++attempt) {
      ASSERT_TRUE(screenshot(shot));
      const mask_t old = labelMask(shot, box);
      // Of the old text's ink, at most half is left (the caret's cell may cover a letter of it).
      const auto erased = [&](const screenshot_c& _shot) {
        const mask_t now = labelMask(_shot, box);
        int kept = 0;
        for (size_t i = 0; i < old.size() && i < now.size(); ++i) kept += old[i] && now[i] ? 1 : 0;
        return 2 * kept <= inked(old) ? std::string()
                                      : _box + ": " + std::to_string(kept) + " pixels of the old text still inked\n";
      };
      ASSERT_EQ(0, clickWidget(box));
      if (inked(old) >= TYPED_TEXT_PIXELS) {
        ASSERT_EQ(0, onDisplay("xdotool key --delay 60 --repeat 16 BackSpace >/dev/null 2>&1"));
        if (!waitForFrame(shot, erased, TYPE_TIMEOUT)) continue;
      }
      ASSERT_EQ(0, onDisplay("xdotool type --delay 120 " + _text + " >/dev/null 2>&1"));
      if (waitForFrame(shot, typed, TYPE_TIMEOUT)) return;
    }
    FAIL() << typed(shot);
  }
  // Alt+F4 ends the program cleanly.
  void quitGame() {
    ASSERT_EQ(0, pressKey("alt+F4"));
    ASSERT_TRUE(waitFor(game, status, closeTimeout)) << "the game did not end after Alt+F4";
    expectCleanExit();
  }
};

// A free TCP port on 127.0.0.1 (a network game's session and search port).
inline int freePort() {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  if (s < 0) return 0;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t size = sizeof(address);
  int port = 0;
  if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
      getsockname(s, reinterpret_cast<sockaddr*>(&address), &size) == 0)
    port = ntohs(address.sin_port);
  close(s);
  return port;
}

// A file (not a folder) at _path.
inline bool fileExists(const std::string& _path) {
  struct stat info;
  return ::stat(_path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// A game whose home, settings and documents folders are the test's own and known to
// it: the pilot profile and the saves are kept in saveFolder.
class saves_fixture_c : public pages_fixture_c {
protected:
  void SetUp() override {
    fixture_c::SetUp();
    saveFolder = guard.root + "/docs/Vaz Odiz savegames";
  }

  // The first row of the list _list of "Load" selected.
  void selectFirstRow(const std::string& _list) { selectFirstRowOf("Load", _list, "load_selected"); }

  // HOME, XDG_CONFIG_HOME and XDG_DOCUMENTS_DIR of a scratch folder, inherited by the game.
  environment_guard_c guard;
  std::string saveFolder;
};

}  // namespace game_process
