#pragma once
// A per-test alarm for a test binary whose tests can hang (a watch that fails to stop a script):
// each test that runs longer than the alarm's time fails by name and ends the binary with status
// 1, instead of holding the whole run until the test runner's timeout, which names no test.

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

// The alarm of every binary that installs one: just under the test runner's limit of a test (300 s).
// A test that takes seconds may take minutes on a busy machine where it gets a small share of a
// processor; a slow test is never taken for a hung one, and a hung test is still named.
constexpr int TEST_ALARM_SECONDS = 280;

class test_alarm_c : public ::testing::EmptyTestEventListener {
public:
  explicit test_alarm_c(std::chrono::seconds _limit) : limit_(_limit) {}
  ~test_alarm_c() override { disarm(); }

  // Installs an alarm of _seconds for every test of the binary; call before the tests run (from a
  // static initialiser).
  static bool install(int _seconds)
  {
    ::testing::UnitTest::GetInstance()->listeners().Append(new test_alarm_c(std::chrono::seconds(_seconds)));
    return true;
  }

  void OnTestStart(const ::testing::TestInfo& _test) override
  {
    disarm();
    name_ = std::string(_test.test_suite_name()) + "." + _test.name();
    {
      std::lock_guard<std::mutex> lock(guard_);
      armed_ = true;
    }
    thread_ = std::thread([this] { wait(); });
  }
  void OnTestEnd(const ::testing::TestInfo&) override { disarm(); }

private:
  void wait()
  {
    std::unique_lock<std::mutex> lock(guard_);
    if (wake_.wait_for(lock, limit_, [this] { return !armed_; })) return;
    std::fprintf(stdout, "\n[  FAILED  ] %s: still running after %d s; the test hangs\n", name_.c_str(),
                 int(limit_.count()));
    std::fflush(stdout);
    std::fprintf(stderr, "%s: still running after %d s; the test hangs\n", name_.c_str(), int(limit_.count()));
    std::fflush(stderr);
    ::_exit(1);
  }
  void disarm()
  {
    {
      std::lock_guard<std::mutex> lock(guard_);
      armed_ = false;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  std::chrono::seconds limit_;
  std::string name_;
  std::mutex guard_;
  std::condition_variable wake_;
  bool armed_ = false;
  std::thread thread_;
};
