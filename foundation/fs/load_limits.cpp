#include "foundation/fs/load_limits.h"

#include <atomic>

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

void startDecodedBudget() {
  spent.store(0);
  counting.store(true);
}

void stopDecodedBudget() {
  counting.store(false);
  spent.store(0);
}

uint64_t getDecodedSpent() { return spent.load(); }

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
