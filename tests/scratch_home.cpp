// Part of every test executable: before any test runs, the user's folders point into a scratch
// folder of this process below the build folder, so that whatever a test writes there (a pilot
// profile, the settings store, a save key, a documents folder, the game executable's files when
// a test starts it) never reaches the home of the user who runs it, however it is run. Caches
// (the GL driver's shader cache) go to one folder of the build that outlives the run. The scratch
// folder is removed when the executable ends. Tests that need folders of their own still point
// the variables elsewhere while they run.

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace {

class scratch_home_c {
public:
  scratch_home_c() : root_(std::filesystem::path(VO_TEST_BINARY_DIR) / ("scratch-home-" + std::to_string(::getpid()))) {
    const struct {
      const char* variable;
      std::filesystem::path folder;
    } folders[] = {
        {"HOME", root_ / "home"},
        {"XDG_CONFIG_HOME", root_ / "config"},
        {"XDG_DOCUMENTS_DIR", root_ / "documents"},
        {"XDG_DATA_HOME", root_ / "data"},
        {"XDG_STATE_HOME", root_ / "state"},
        {"XDG_CACHE_HOME", std::filesystem::path(VO_TEST_CACHE_DIR)},
    };
    std::error_code ignored;
    for (const auto& f : folders) {
      std::filesystem::create_directories(f.folder, ignored);
      ::setenv(f.variable, f.folder.c_str(), 1);
    }
  }
  // Only the process that made it removes it: a forked child that ends normally leaves it.
  ~scratch_home_c() {
    if (::getpid() != owner_) return;
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  scratch_home_c(const scratch_home_c&) = delete;
  scratch_home_c& operator=(const scratch_home_c&) = delete;

private:
  pid_t owner_ = ::getpid();
  std::filesystem::path root_;
};

const scratch_home_c scratchHome;

}  // namespace
