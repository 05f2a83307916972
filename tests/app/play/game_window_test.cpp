// The game executable on the shipped data in data/, on an X server of the test's own: the window
// appears and shows the main menu's page "Main" (read back from a screenshot of the display), closes
// on Alt+F4, and the program ends cleanly without an error or a leak report on its error stream. Mouse
// clicks open the about dialog over "Main", close it with its button, and end the program with Quit.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <boost/filesystem.hpp>

namespace {

// The flat colours of the page "Main" in data/menu/main.xml (made by tools/demodata): its background
// and its start button, which covers page points 240..400 x 300..340 of the 640 x 480 page.
constexpr int backgroundRed = 24, backgroundGreen = 72, backgroundBlue = 112;
constexpr int buttonRed = 220, buttonGreen = 160, buttonBlue = 40;
constexpr int pageWidth = 640, pageHeight = 480;
constexpr int buttonPageX = 320, buttonPageY = 320;
constexpr int colourTolerance = 3;
// The about and quit buttons below the start button, and the about dialog of data/menu/dialogs.xml:
// its panel (page 120..520 x 140..360), its title label (120..520 x 160..200, white text) and its
// button (240..400 x 290..330, the start button's picture).
constexpr int aboutRed = 60, aboutGreen = 180, aboutBlue = 90;
constexpr int quitRed = 180, quitGreen = 50, quitBlue = 60;
constexpr int panelRed = 40, panelGreen = 40, panelBlue = 48;
constexpr int aboutPageX = 320, aboutPageY = 370;
constexpr int quitPageX = 320, quitPageY = 420;
constexpr int panelPageX = 130, panelPageY = 150;
constexpr int titleLeft = 120, titleTop = 160, titleRight = 520, titleBottom = 200;
constexpr int okPageX = 250, okPageY = 310;
// A title drawn in white covers at least this many pixels of the label's screen rectangle.
constexpr int minTitlePixels = 40;
constexpr auto serverTimeout = std::chrono::seconds(10);
constexpr auto frameTimeout = std::chrono::seconds(20);
constexpr auto closeTimeout = std::chrono::seconds(10);

struct rgb_s {
  int r = -1, g = -1, b = -1;
};

// A binary PPM with 8-bit channels.
class screenshot_c {
public:
  bool read(const std::string& _path) {
    std::ifstream in(_path, std::ios::binary);
    std::string magic;
    int maxValue = 0;
    if (!(in >> magic >> width >> height >> maxValue) || magic != "P6" || maxValue != 255 || width <= 0 ||
        height <= 0)
      return false;
    in.get();
    pixels.assign(size_t(width) * size_t(height) * 3, 0);
    return bool(in.read(reinterpret_cast<char*>(pixels.data()), std::streamsize(pixels.size())));
  }
  rgb_s at(int _x, int _y) const {
    const size_t i = (size_t(_y) * size_t(width) + size_t(_x)) * 3;
    return rgb_s{pixels[i], pixels[i + 1], pixels[i + 2]};
  }
  int width = 0, height = 0;
  std::vector<unsigned char> pixels;
};

bool near(const rgb_s& _c, int _r, int _g, int _b) {
  return std::abs(_c.r - _r) <= colourTolerance && std::abs(_c.g - _g) <= colourTolerance &&
         std::abs(_c.b - _b) <= colourTolerance;
}
bool isBackground(const rgb_s& _c) { return near(_c, backgroundRed, backgroundGreen, backgroundBlue); }
bool isButton(const rgb_s& _c) { return near(_c, buttonRed, buttonGreen, buttonBlue); }
bool isBlack(const rgb_s& _c) { return near(_c, 0, 0, 0); }
bool isPanel(const rgb_s& _c) { return near(_c, panelRed, panelGreen, panelBlue); }
bool isBright(const rgb_s& _c) { return _c.r > 160 && _c.g > 160 && _c.b > 160; }

// The 4:3 picture of the page inside a screen: letterboxed or pillarboxed, page points scaled in.
struct letterbox_s {
  int barX, barY, width, height;
  letterbox_s(int _screenWidth, int _screenHeight)
      : width(std::min(_screenWidth, _screenHeight * 4 / 3)), height(std::min(_screenHeight, _screenWidth * 3 / 4)) {
    barX = (_screenWidth - width) / 2;
    barY = (_screenHeight - height) / 2;
  }
  int x(int _pageX) const { return barX + _pageX * width / pageWidth; }
  int y(int _pageY) const { return barY + _pageY * height / pageHeight; }
};

std::string describe(const rgb_s& _c) {
  return std::to_string(_c.r) + "," + std::to_string(_c.g) + "," + std::to_string(_c.b);
}

std::string slurp(const boost::filesystem::path& _path) {
  std::ifstream in(_path.string(), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool haveTool(const char* _name) {
  return std::system((std::string("command -v ") + _name + " >/dev/null 2>&1").c_str()) == 0;
}

// Waits for a child; false when it is still running at the deadline.
bool waitFor(pid_t& _pid, int& _status, std::chrono::steady_clock::duration _timeout) {
  const auto end = std::chrono::steady_clock::now() + _timeout;
  while (std::chrono::steady_clock::now() < end) {
    if (waitpid(_pid, &_status, WNOHANG) == _pid) {
      _pid = 0;
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

void stop(pid_t& _pid) {
  if (_pid <= 0) return;
  kill(_pid, SIGKILL);
  waitpid(_pid, nullptr, 0);
  _pid = 0;
}

struct screen_case_s {
  int width, height;
};

class game_window_test : public ::testing::TestWithParam<screen_case_s> {
protected:
  void SetUp() override {
    if (!haveTool("Xvfb") || !haveTool("import") || !haveTool("xdotool"))
      GTEST_SKIP() << "needs Xvfb, imagemagick's import and xdotool";
    // One folder per test and screen: ctest runs the cases of one screen side by side.
    std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(test.begin(), test.end(), '/', '-');
    scratch = boost::filesystem::path(VO_TEST_BINARY_DIR) / ("play-" + test);
    boost::filesystem::remove_all(scratch);
    boost::filesystem::create_directories(scratch / "registry");
    startServer();
  }
  void TearDown() override {
    stop(game);
    stop(server);
  }

  // Xvfb on a free display number, which it writes to a pipe once clients can connect.
  void startServer() {
    int ready[2];
    ASSERT_EQ(0, pipe(ready));
    const std::string screen = std::to_string(GetParam().width) + "x" + std::to_string(GetParam().height) + "x24";
    server = fork();
    ASSERT_GE(server, 0);
    if (server == 0) {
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
    const auto end = std::chrono::steady_clock::now() + serverTimeout;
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
    ASSERT_NE(std::string::npos, number.find('\n')) << "Xvfb did not start";
    display = ":" + number.substr(0, number.find('\n'));
  }

  // A command on the test's display.
  int onDisplay(const std::string& _command) { return std::system(("DISPLAY=" + display + " " + _command).c_str()); }

  // Starts the game in the data folder with its own registry and its output in the scratch folder.
  void startGame(const std::vector<std::string>& _words) {
    game = fork();
    ASSERT_GE(game, 0);
    if (game == 0) {
      setenv("DISPLAY", display.c_str(), 1);
      setenv("VO_REGISTRY_DIR", (scratch / "registry").c_str(), 1);
      const int out = open((scratch / "out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int err = open((scratch / "err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 || chdir(VO_GAME_DATA_DIR) != 0) _exit(127);
      std::vector<char*> argv;
      argv.push_back(const_cast<char*>(VO_GAME_EXE));
      for (const std::string& word : _words) argv.push_back(const_cast<char*>(word.c_str()));
      argv.push_back(nullptr);
      execv(VO_GAME_EXE, argv.data());
      _exit(127);
    }
  }

  // Screenshots of the whole display until one shows the settled frame (the test's check passes),
  // the game ends or the time runs out; the last screenshot stays in _shot.
  template <class Check>
  bool waitForFrame(screenshot_c& _shot, Check _check) {
    const std::string path = (scratch / "shot.ppm").string();
    const auto end = std::chrono::steady_clock::now() + frameTimeout;
    while (std::chrono::steady_clock::now() < end) {
      if (waitpid(game, &status, WNOHANG) == game) {
        game = 0;
        return false;
      }
      if (onDisplay("import -window root -depth 8 ppm:'" + path + "' 2>/dev/null") == 0 && _shot.read(path) &&
          _check(_shot).empty())
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  // A left click at a page point: the pointer moves there, and the button stays down long enough for
  // the game to see the press and the release in different frames.
  int clickPage(int _pageX, int _pageY) {
    const letterbox_s box(GetParam().width, GetParam().height);
    return onDisplay("xdotool mousemove --sync " + std::to_string(box.x(_pageX)) + " " + std::to_string(box.y(_pageY)) +
                     " sleep 0.3 mousedown 1 sleep 0.3 mouseup 1 >/dev/null 2>&1");
  }
  // The error stream must show no critical error and no sanitizer report.
  void expectCleanExit() {
    const std::string errors = slurp(scratch / "err.txt");
    ASSERT_TRUE(WIFEXITED(status)) << errors;
    EXPECT_EQ(0, WEXITSTATUS(status)) << errors;
    EXPECT_EQ(std::string::npos, errors.find("critical error")) << errors;
    EXPECT_EQ(std::string::npos, errors.find("Sanitizer")) << errors;
    EXPECT_EQ(std::string::npos, errors.find("runtime error")) << errors;
  }

  boost::filesystem::path scratch;
  std::string display;
  pid_t server = 0;
  pid_t game = 0;
  int status = 0;
};

TEST_P(game_window_test, ShowsTheMainPageInTheLetterboxAndClosesCleanlyOnAltF4) {
  startGame({"skipmovies"});
  // The whole display shows the 4:3 picture of the page, letterboxed or pillarboxed with black bars:
  // its background around the start button at their page points scaled into the picture. Returns
  // what is wrong, empty when all is well.
  const screen_case_s screen = GetParam();
  auto check = [screen](const screenshot_c& _shot) {
    std::ostringstream wrong;
    if (_shot.width != screen.width || _shot.height != screen.height)
      return std::string("screenshot of ") + std::to_string(_shot.width) + "x" + std::to_string(_shot.height);
    const int pictureWidth = std::min(_shot.width, _shot.height * 4 / 3);
    const int pictureHeight = std::min(_shot.height, _shot.width * 3 / 4);
    const int barX = (_shot.width - pictureWidth) / 2, barY = (_shot.height - pictureHeight) / 2;
    const int midX = _shot.width / 2, midY = _shot.height / 2;
    typedef std::vector<std::pair<int, int>> points_t;
    const points_t bars = barY > 0 ? points_t{{midX, barY / 2}, {midX, _shot.height - 1 - barY / 2}}
                                   : points_t{{barX / 2, midY}, {_shot.width - 1 - barX / 2, midY}};
    const points_t picture = barY > 0 ? points_t{{midX, midY}, {midX, barY + 2}, {midX, _shot.height - 3 - barY}}
                                      : points_t{{midX, midY}, {barX + 2, midY}, {_shot.width - 3 - barX, midY}};
    const points_t button = {{barX + buttonPageX * pictureWidth / pageWidth, barY + buttonPageY * pictureHeight / pageHeight}};
    for (const auto& p : bars)
      if (!isBlack(_shot.at(p.first, p.second)))
        wrong << "bar " << p.first << "," << p.second << ": " << describe(_shot.at(p.first, p.second)) << "\n";
    for (const auto& p : picture)
      if (!isBackground(_shot.at(p.first, p.second)))
        wrong << "picture " << p.first << "," << p.second << ": " << describe(_shot.at(p.first, p.second)) << "\n";
    for (const auto& p : button)
      if (!isButton(_shot.at(p.first, p.second)))
        wrong << "button " << p.first << "," << p.second << ": " << describe(_shot.at(p.first, p.second)) << "\n";
    return wrong.str();
  };
  // Screenshots start once the window is on screen, so that none is taken while it is being mapped.
  ASSERT_EQ(0, onDisplay("timeout 20 xdotool search --sync --onlyvisible --name 'Vaz Odiz' >/dev/null 2>&1"))
      << slurp(scratch / "err.txt");
  screenshot_c shot;
  const bool shown = waitForFrame(shot, check);
  ASSERT_TRUE(shown) << (shot.width ? check(shot) : std::string("no screenshot")) << slurp(scratch / "err.txt");

  // The display is the test's own: the game's is its only window. It has the keyboard focus already;
  // asking for it again makes the key's target certain.
  onDisplay("xdotool search --name 'Vaz Odiz' windowfocus --sync >/dev/null 2>&1");
  ASSERT_EQ(0, onDisplay("xdotool key alt+F4"));
  ASSERT_TRUE(waitFor(game, status, closeTimeout)) << "the game did not end after Alt+F4";
  const std::string errors = slurp(scratch / "err.txt");
  ASSERT_TRUE(WIFEXITED(status)) << errors;
  EXPECT_EQ(0, WEXITSTATUS(status)) << errors;
  EXPECT_EQ(std::string::npos, errors.find("critical error")) << errors;
  EXPECT_EQ(std::string::npos, errors.find("Sanitizer")) << errors;
  EXPECT_EQ(std::string::npos, errors.find("runtime error")) << errors;
}

TEST_P(game_window_test, AboutOpensItsDialogOverMainItsButtonClosesItAndQuitEndsTheProgram) {
  startGame({"skipmovies"});
  const letterbox_s box(GetParam().width, GetParam().height);
  // What is wrong with the screenshot, empty when the page "Main" shows with or without the dialog.
  auto mainPage = [&](bool _dialog) {
    return [&box, _dialog](const screenshot_c& _shot) {
      std::ostringstream wrong;
      const auto expect = [&](const char* _what, int _x, int _y, bool _ok) {
        if (!_ok) wrong << _what << " " << _x << "," << _y << ": " << describe(_shot.at(_x, _y)) << "\n";
      };
      const rgb_s about = _shot.at(box.x(aboutPageX), box.y(aboutPageY));
      const rgb_s quit = _shot.at(box.x(quitPageX), box.y(quitPageY));
      const rgb_s corner = _shot.at(box.x(40), box.y(40));
      const rgb_s panel = _shot.at(box.x(panelPageX), box.y(panelPageY));
      expect("about", box.x(aboutPageX), box.y(aboutPageY), near(about, aboutRed, aboutGreen, aboutBlue));
      expect("quit", box.x(quitPageX), box.y(quitPageY), near(quit, quitRed, quitGreen, quitBlue));
      expect("background", box.x(40), box.y(40), isBackground(corner));
      expect(_dialog ? "panel" : "no panel", box.x(panelPageX), box.y(panelPageY),
             _dialog ? isPanel(panel) : isBackground(panel));
      if (_dialog) {
        expect("ok", box.x(okPageX), box.y(okPageY), isButton(_shot.at(box.x(okPageX), box.y(okPageY))));
        int bright = 0;
        for (int y = box.y(titleTop); y < box.y(titleBottom); ++y)
          for (int x = box.x(titleLeft); x < box.x(titleRight); ++x) bright += isBright(_shot.at(x, y)) ? 1 : 0;
        if (bright < minTitlePixels) wrong << "title: " << bright << " bright pixels\n";
      }
      return wrong.str();
    };
  };
  ASSERT_EQ(0, onDisplay("timeout 20 xdotool search --sync --onlyvisible --name 'Vaz Odiz' >/dev/null 2>&1"))
      << slurp(scratch / "err.txt");
  screenshot_c shot;
  ASSERT_TRUE(waitForFrame(shot, mainPage(false))) << mainPage(false)(shot) << slurp(scratch / "err.txt");

  ASSERT_EQ(0, clickPage(aboutPageX, aboutPageY));
  ASSERT_TRUE(waitForFrame(shot, mainPage(true))) << mainPage(true)(shot) << slurp(scratch / "err.txt");

  ASSERT_EQ(0, clickPage(okPageX, okPageY));
  ASSERT_TRUE(waitForFrame(shot, mainPage(false))) << mainPage(false)(shot) << slurp(scratch / "err.txt");

  ASSERT_EQ(0, clickPage(quitPageX, quitPageY));
  ASSERT_TRUE(waitFor(game, status, closeTimeout)) << "the game did not end after Quit";
  expectCleanExit();
}

INSTANTIATE_TEST_SUITE_P(Screens, game_window_test,
                         ::testing::Values(screen_case_s{1280, 1024}, screen_case_s{1600, 900}),
                         [](const ::testing::TestParamInfo<screen_case_s>& _info) {
                           return std::to_string(_info.param.width) + "x" + std::to_string(_info.param.height);
                         });

}  // namespace
