#include "foundation/fs/load_limits.h"

#include <atomic>
#include <functional>
#include <iostream>
#include <mutex>
#include <unordered_set>

#include "foundation/text/string.h"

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

namespace {

std::mutex linesGuard;
// The lines written, by their hashes.
std::unordered_set<size_t>& linesWritten() {
  static std::unordered_set<size_t> lines;
  return lines;
}
bool closingWritten = false;

}  // namespace

void writeLoadLine(const std::string& _whole) {
  std::string cut;
  if (_whole.size() > LOAD_LINE_BYTES) {
    size_t kept = LOAD_LINE_BYTES - 3;
    while (kept > 0 && (static_cast<unsigned char>(_whole[kept]) & 0xC0) == 0x80) --kept;
    cut = _whole.substr(0, kept) + "...";
  }
  const std::string& _line = cut.empty() ? _whole : cut;
  {
    std::lock_guard<std::mutex> hold(linesGuard);
    if (_line.find(LOAD_STOPPED_TEXT) != std::string::npos) {
      if (closingWritten) return;
      closingWritten = true;
    } else {
      std::unordered_set<size_t>& lines = linesWritten();
      const size_t hash = std::hash<std::string>()(_line);
      if (lines.count(hash)) return;
      if (lines.size() < LOAD_LINES_REMEMBERED) lines.insert(hash);
    }
  }
  std::cerr << _line << '\n' << std::flush;
}

void forgetLoadLines() {
  std::lock_guard<std::mutex> hold(linesGuard);
  linesWritten().clear();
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
