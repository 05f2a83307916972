// Part of every test executable: before any test runs, the process makes a scratch folder of its
// own (tests/scratch_home.h) and points the user's folders into it, so that whatever a test writes
// there (a pilot profile, the settings store, a save key, a documents folder, the game executable's
// files when a test starts it) never reaches the home of the user who runs it, however it is run.
// Caches (the GL driver's shader cache) go to one folder of the build that outlives the run.
//
// A test process started by another test process (its parent set VO_TEST_SCRATCH) makes its folder
// inside the parent's, so that a child the parent kills, which cannot clean up after itself, leaves
// nothing behind once the parent ends. A top-level process makes "scratch-<pid>" in the test's build
// folder and first removes the folders there of processes that no longer run (a run killed before
// it could remove its own). Tests that need folders of their own still point the variables
// elsewhere while they run.

#include "tests/scratch_home.h"

#include <errno.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

constexpr const char* PARENT_VARIABLE = "VO_TEST_SCRATCH";
constexpr const char* PREFIX = "scratch-";

// True when _name is "scratch-<pid>" (or "scratch-home-<pid>", as earlier builds named it) of a
// process that no longer runs.
bool leftBehind(const std::string& _name) {
  std::string digits;
  for (const char* prefix : {PREFIX, "scratch-home-"})
    if (_name.compare(0, std::char_traits<char>::length(prefix), prefix) == 0)
      digits = _name.substr(std::char_traits<char>::length(prefix));
  if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) return false;
  const long pid = std::strtol(digits.c_str(), nullptr, 10);
  if (pid <= 0 || pid == long(::getpid())) return false;
  return ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

class scratch_home_c {
public:
  scratch_home_c() {
    std::error_code ignored;
    const char* parent = std::getenv(PARENT_VARIABLE);
    if (parent && *parent && std::filesystem::is_directory(parent, ignored)) {
      child_ = true;
      root_ = std::filesystem::path(parent) / ("child-" + std::to_string(::getpid()));
    } else {
      const std::filesystem::path base(VO_TEST_BINARY_DIR);
      for (std::filesystem::directory_iterator it(base, ignored), end; !ignored && it != end; it.increment(ignored))
        if (leftBehind(it->path().filename().string())) std::filesystem::remove_all(it->path(), ignored);
      ignored.clear();
      root_ = base / (PREFIX + std::to_string(::getpid()));
    }
    // A folder of the same name left by an earlier process of the same number is not this one's.
    std::filesystem::remove_all(root_, ignored);
    std::filesystem::create_directories(root_, ignored);
    text_ = root_.string();
    const std::filesystem::path user = root_ / "user";
    const struct {
      const char* variable;
      std::filesystem::path folder;
    } folders[] = {
        {"HOME", user / "home"},
        {"XDG_CONFIG_HOME", user / "config"},
        {"XDG_DOCUMENTS_DIR", user / "documents"},
        {"XDG_DATA_HOME", user / "data"},
        {"XDG_STATE_HOME", user / "state"},
        {"XDG_CACHE_HOME", std::filesystem::path(VO_TEST_CACHE_DIR)},
    };
    for (const auto& f : folders) {
      std::filesystem::create_directories(f.folder, ignored);
      ::setenv(f.variable, f.folder.c_str(), 1);
    }
    ::setenv(PARENT_VARIABLE, text_.c_str(), 1);
  }
  // Only the process that made it removes it: a forked child that ends normally leaves it. With
  // VO_TEST_KEEP_SCRATCH set (to look at a failed play test's screenshots and output), a top-level
  // process keeps it and names it; the next run of the same program removes it.
  ~scratch_home_c() {
    if (::getpid() != owner_) return;
    const char* keep = std::getenv("VO_TEST_KEEP_SCRATCH");
    if (keep && *keep && !child_) {
      std::fprintf(stderr, "scratch folder kept: %s\n", text_.c_str());
      return;
    }
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  scratch_home_c(const scratch_home_c&) = delete;
  scratch_home_c& operator=(const scratch_home_c&) = delete;

  const char* folder() const { return text_.c_str(); }

private:
  pid_t owner_ = ::getpid();
  bool child_ = false;
  std::filesystem::path root_;
  std::string text_;
};

scratch_home_c& scratchHome() {
  static scratch_home_c home;
  return home;
}

// Made before main(), so that the variables are set before any test (or any thread) reads them.
const bool madeAtStart = (scratchHome(), true);

}  // namespace

// The lines the game tells once and a few a second (foundation/text/told_line.h) are told again
// in each test, as in a process of its own: a test that looks for a line finds it whatever the
// tests before it wrote. Present only in programs that link the text library.
extern "C" void forgetAllToldLines() __attribute__((weak));

namespace {

class told_lines_reset_c : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override {
    if (forgetAllToldLines) forgetAllToldLines();
  }
};

const bool resetAtEachTest = (::testing::UnitTest::GetInstance()->listeners().Append(new told_lines_reset_c), true);

}  // namespace

const char* testScratchDir() { return scratchHome().folder(); }
