#pragma once
// A scratch folder and the user-folder variables pointed into it for one test: HOME,
// XDG_CONFIG_HOME and XDG_DOCUMENTS_DIR become "<root>/home", "<root>/config" and "<root>/docs";
// the old values come back and the folder is removed when the guard goes. The folder is made in
// the test process's scratch folder (tests/scratch_home.h).

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "tests/scratch_home.h"

class environment_guard_c {
public:
  environment_guard_c() {
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DOCUMENTS_DIR"}) {
      const char* value = std::getenv(name);
      saved_[name] = value ? std::make_pair(true, std::string(value)) : std::make_pair(false, std::string());
    }
    const std::string text = std::string(testScratchDir()) + "/env-XXXXXX";
    std::vector<char> pattern(text.begin(), text.end());
    pattern.push_back('\0');
    const char* made = ::mkdtemp(pattern.data());
    root = made ? made : testScratchDir();
    ::setenv("HOME", (root + "/home").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    ::setenv("XDG_DOCUMENTS_DIR", (root + "/docs").c_str(), 1);
  }
  ~environment_guard_c() {
    for (const auto& s : saved_) {
      if (s.second.first) ::setenv(s.first.c_str(), s.second.second.c_str(), 1);
      else ::unsetenv(s.first.c_str());
    }
    std::error_code ignored;
    if (root != testScratchDir()) std::filesystem::remove_all(root, ignored);
  }
  environment_guard_c(const environment_guard_c&) = delete;
  environment_guard_c& operator=(const environment_guard_c&) = delete;

  std::string root;

private:
  std::map<std::string, std::pair<bool, std::string>> saved_;
};
