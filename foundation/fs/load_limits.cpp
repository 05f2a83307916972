#include "foundation/fs/load_limits.h"

#include <atomic>
#include <functional>
#include <iostream>
#include <mutex>
#include <unordered_set>

#include "foundation/text/string.h"
#include "foundation/text/told_line.h"

const char* const LOAD_STOPPED_TEXT = "not loaded: the game is closing";
const char* const DECODED_BUDGET_TEXT =
    "decodes to %llu bytes, and the images and sounds of this level or menu already take %llu of the "
    "%llu bytes they may share; it is not loaded";

namespace {

std::atomic<bool (*)()> stopCheck{nullptr};
std::atomic<bool> stopped{false};
std::atomic<bool> counting{false};
std::atomic<uint64_t> spent{0};
// Counts the starts and stops of the budget, so that bytes charged before one are not given back
// to the next.
std::atomic<uint64_t> generation{0};

}  // namespace

void setLoadStopCheck(bool (*_check)()) {
  stopCheck.store(_check);
  stopped.store(false);
}

bool loadStopRequested() {
  if (stopped.load()) return true;
  bool (*check)() = stopCheck.load();
  if (check && check()) stopped.store(true);
  return stopped.load();
}

// The lines about files: each told once while the game runs, a level's worth of them at once.
// Loaders on other threads may tell them while the program ends: the kinds are never destroyed.
told_lines_c& getLoadLines() {
  static told_lines_c& lines = *new told_lines_c(LOAD_LINES_KIND, std::cerr, [] {
    told_lines_c::rules_s rules;
    rules.remembered = LOAD_LINES_REMEMBERED;
    rules.burst = LOAD_LINES_AT_ONCE;
    rules.lineBytes = LOAD_LINE_BYTES;
    return rules;
  }());
  return lines;
}

void writeLoadLogLine(const std::string& _line) {
  // Each such line is told as it comes (a file read again is named again, as the readers always
  // did), at most LOAD_LINES_AT_ONCE at once and a few a second after that.
  static told_lines_c& lines = *new told_lines_c("lines about files on the log stream", std::clog, [] {
    told_lines_c::rules_s rules;
    rules.once = false;
    rules.remembered = LOAD_LINES_REMEMBERED;
    rules.burst = LOAD_LINES_AT_ONCE;
    rules.lineBytes = LOAD_LINE_BYTES;
    return rules;
  }());
  lines.tell(_line);
}

namespace {

std::mutex closingGuard;
bool closingWritten = false;

}  // namespace

void writeLoadLine(const std::string& _line) {
  if (_line.find(LOAD_STOPPED_TEXT) != std::string::npos) {
    std::lock_guard<std::mutex> hold(closingGuard);
    if (closingWritten) return;
    closingWritten = true;
  }
  getLoadLines().tell(_line);
}

void forgetLoadLines() {
  getLoadLines().forget();
  std::lock_guard<std::mutex> hold(closingGuard);
  closingWritten = false;
}

void startDecodedBudget() {
  generation.fetch_add(1);
  spent.store(0);
  counting.store(true);
}

void stopDecodedBudget() {
  generation.fetch_add(1);
  counting.store(false);
  spent.store(0);
}

uint64_t getDecodedSpent() { return spent.load(); }

uint64_t getDecodedBudgetStart() { return generation.load(); }

bool chargeDecoded(uint64_t _bytes, std::string& _text) {
  if (!counting.load()) return true;
  uint64_t before = spent.load();
  do {
    if (_bytes > DECODED_BUDGET || before > DECODED_BUDGET - _bytes) {
      _text = formatString(DECODED_BUDGET_TEXT, static_cast<unsigned long long>(_bytes),
                           static_cast<unsigned long long>(before), static_cast<unsigned long long>(DECODED_BUDGET))
                  .c_str();
      return false;
    }
  } while (!spent.compare_exchange_weak(before, before + _bytes));
  return true;
}

bool decoded_charge_c::charge(uint64_t _bytes, std::string& _text) {
  release();
  const uint64_t budget = generation.load();
  if (!chargeDecoded(_bytes, _text)) return false;
  // Nothing is held when the budget was not counting: there is nothing to give back.
  if (counting.load()) {
    bytes_ = _bytes;
    budget_ = budget;
  }
  return true;
}

void decoded_charge_c::release() noexcept {
  const uint64_t bytes = bytes_;
  bytes_ = 0;
  if (bytes == 0 || generation.load() != budget_) return;
  uint64_t before = spent.load();
  while (!spent.compare_exchange_weak(before, before > bytes ? before - bytes : 0)) {
  }
}
