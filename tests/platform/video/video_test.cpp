// The movie player on a short clip made with the ffmpeg tool, drawn into a real window (under
// Xvfb when there is no display).

#include <gtest/gtest.h>

#include <SDL.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include <filesystem>

#include "platform/video/video.h"
#include "platform/window/main_window.h"
#include "tests/scratch_home.h"

namespace {

const double clipSeconds = 0.4;

// Makes the clip once; empty when the ffmpeg tool is missing.
std::string clipPath() {
  static std::string path;
  static bool tried = false;
  if (!tried) {
    tried = true;
    std::filesystem::path folder = std::filesystem::path(testScratchDir()) / "Movies";
    std::filesystem::create_directories(folder);
    // Tests run in parallel processes: each makes its own copy and renames it into place.
    std::string file = (folder / "Clip.mpg").string();
    std::string own = (folder / ("clip-" + std::to_string(getpid()) + ".mpg")).string();
    std::ostringstream command;
    command << "ffmpeg -y -loglevel error -f lavfi -i testsrc=size=96x64:rate=25 -t " << clipSeconds
            << " -c:v mpeg1video -f mpeg '" << own << "' >/dev/null 2>&1";
    if (std::system(command.str().c_str()) == 0 && std::rename(own.c_str(), file.c_str()) == 0) path = file;
  }
  return path;
}

class video_test : public ::testing::Test {
protected:
  void SetUp() override {
    if (!main_window_c::isVideoAvailable()) GTEST_SKIP() << "no display";
    if (clipPath().empty()) GTEST_SKIP() << "no ffmpeg tool";
    window.reset(new main_window_c("video test", 160, 120));
    window->show();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  }
  void TearDown() override { window.reset(); }

  double secondsOf(const std::function<movie_result_e()>& _play, movie_result_e& _result) {
    auto start = std::chrono::steady_clock::now();
    _result = _play();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }

  std::unique_ptr<main_window_c> window;
};

TEST_F(video_test, ClipPlaysToItsEndAndReturns) {
  movie_result_e result;
  double seconds = secondsOf([&] { return play(clipPath().c_str(), window->getId(), movieModeFullWindow); }, result);
  EXPECT_EQ(movie_played, result);
  // Frames are shown at their times: the call lasts about as long as the clip.
  EXPECT_GE(seconds, clipSeconds * 0.5);
  // The last picture is in the window: the test pattern is far from black.
  SDL_Surface* screen = SDL_GetWindowSurface(SDL_GetWindowFromID(window->getId()));
  ASSERT_NE(nullptr, screen);
  ASSERT_EQ(0, SDL_LockSurface(screen));
  uint64_t sum = 0;
  for (int y = 0; y < screen->h; ++y) {
    const uint8_t* row = static_cast<const uint8_t*>(screen->pixels) + y * screen->pitch;
    for (int x = 0; x < screen->w * screen->format->BytesPerPixel; ++x) sum += row[x];
  }
  SDL_UnlockSurface(screen);
  EXPECT_GT(sum / uint64_t(screen->w * screen->h), 40u);
}

TEST_F(video_test, NativeStylePathWithOtherCaseFindsTheFile) {
  std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(testScratchDir());
  movie_result_e result = play("movies\\CLIP.MPG", window->getId(), movieModeFullWindow);
  std::filesystem::current_path(previous);
  EXPECT_EQ(movie_played, result);
}

TEST_F(video_test, KeyOrClickSkipsAndWindowEventsStayForTheGame) {
  SDL_Event key{};
  key.type = SDL_KEYDOWN;
  key.key.keysym.scancode = SDL_SCANCODE_SPACE;
  SDL_PushEvent(&key);
  movie_result_e result;
  double seconds = secondsOf([&] { return play(clipPath().c_str(), window->getId(), movieModeFullWindow); }, result);
  EXPECT_EQ(movie_skipped, result);
  EXPECT_LT(seconds, clipSeconds);

  SDL_Event click{};
  click.type = SDL_MOUSEBUTTONDOWN;
  click.button.button = SDL_BUTTON_LEFT;
  SDL_PushEvent(&click);
  SDL_Event close{};
  close.type = SDL_WINDOWEVENT;
  close.window.event = SDL_WINDOWEVENT_CLOSE;
  close.window.windowID = window->getId();
  SDL_PushEvent(&close);
  EXPECT_EQ(movie_skipped, play(clipPath().c_str(), window->getId(), movieModeFullWindow));
  // The close request is left for the window's own loop; the click is consumed.
  window_message_c message;
  bool closeSeen = false;
  while (window->getPump().peek(message)) {
    EXPECT_NE(uint32_t(wm_lbuttondown), message.id);
    closeSeen = closeSeen || message.id == wm_close;
  }
  EXPECT_TRUE(closeSeen);
}

TEST_F(video_test, MissingOrBrokenMoviesReturnAtOnce) {
  // A missing movie is information on the standard output; nothing reaches the log of errors.
  std::stringstream logged, told;
  std::streambuf* old = std::clog.rdbuf(logged.rdbuf());
  std::streambuf* oldOut = std::cout.rdbuf(told.rdbuf());
  movie_result_e result;
  double seconds = secondsOf([&] { return play("movies\\nothing.mpg", window->getId(), movieModeFullWindow); }, result);
  std::cout.rdbuf(oldOut);
  EXPECT_EQ(movie_missing, result);
  EXPECT_LT(seconds, 0.2);
  EXPECT_EQ("video: no movie file 'movies/nothing.mpg'\n", told.str());
  EXPECT_EQ("", logged.str());

  std::string broken = std::string(testScratchDir()) + "/broken.mpg";
  std::ofstream(broken) << "not a movie at all";
  EXPECT_EQ(movie_failed, play(broken.c_str(), window->getId(), movieModeFullWindow));
  EXPECT_EQ(movie_failed, play(clipPath().c_str(), 0, movieModeFullWindow));
  std::clog.rdbuf(old);
}

}  // namespace
