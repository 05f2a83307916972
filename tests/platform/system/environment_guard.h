#pragma once
// A scratch folder and the user-folder variables pointed into it for one test: HOME,
// XDG_CONFIG_HOME and XDG_DOCUMENTS_DIR become "<root>/home", "<root>/config" and "<root>/docs";
// the old values come back and the folder is removed when the guard goes.

#include <stdlib.h>

#include <cstdlib>
#include <map>
#include <string>
#include <utility>

class environment_guard_c {
public:
  environment_guard_c() {
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DOCUMENTS_DIR"}) {
      const char* value = std::getenv(name);
      saved_[name] = value ? std::make_pair(true, std::string(value)) : std::make_pair(false, std::string());
    }
    char pattern[] = "/tmp/vo_env_XXXXXX";
    const char* made = ::mkdtemp(pattern);
    root = made ? made : "/tmp";
    ::setenv("HOME", (root + "/home").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    ::setenv("XDG_DOCUMENTS_DIR", (root + "/docs").c_str(), 1);
  }
  ~environment_guard_c() {
    for (const auto& s : saved_) {
      if (s.second.first) ::setenv(s.first.c_str(), s.second.second.c_str(), 1);
      else ::unsetenv(s.first.c_str());
    }
    if (root != "/tmp") std::system(("rm -rf '" + root + "'").c_str());
  }
  environment_guard_c(const environment_guard_c&) = delete;
  environment_guard_c& operator=(const environment_guard_c&) = delete;

  std::string root;

private:
  std::map<std::string, std::pair<bool, std::string>> saved_;
};
