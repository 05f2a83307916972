#include "foundation/text/told_line.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <ostream>

#include "foundation/text/string.h"
#include "foundation/text/utf.h"

namespace {

// [_text, _text + _length) as a line shows it within _most bytes, TOLD_CUT_MARK ending a cut one.
std::string cutText(const char* _text, size_t _length, size_t _most, bool _lineFeeds) {
  bool cut = false;
  std::string kept = oneLineUtf8(_text, _length, _most, &cut, _lineFeeds);
  if (!cut) return kept;
  const size_t mark = std::strlen(TOLD_CUT_MARK);
  if (_most <= mark) return std::string(TOLD_CUT_MARK, _most);
  // The kept text is well-formed: backing up over continuation bytes cuts before a character.
  size_t end = std::min(kept.size(), _most - mark);
  while (end > 0 && (static_cast<unsigned char>(kept[end]) & 0xC0) == 0x80) --end;
  kept.resize(end);
  return kept + TOLD_CUT_MARK;
}

// Every kind made and not yet destroyed, for forgetAll.
std::mutex kindsGuard;
std::unordered_set<told_lines_c*>& kinds() {
  static std::unordered_set<told_lines_c*>* all = new std::unordered_set<told_lines_c*>();
  return *all;
}

double steadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

std::string toldText(const char* _text, size_t _most, bool _lineFeeds) {
  if (!_text) return std::string();
  // Each byte read makes at least half a byte of the line (a two-byte control character becomes
  // one space): this many bytes make more than _most, so the text is read no further.
  const size_t bound = _most > (SIZE_MAX - 8) / 2 ? SIZE_MAX : 2 * _most + 8;
  return cutText(_text, strnlen(_text, bound), _most, _lineFeeds);
}

std::string toldText(const std::string& _text, size_t _most, bool _lineFeeds) {
  return cutText(_text.data(), _text.size(), _most, _lineFeeds);
}

told_lines_c::told_lines_c(const char* _kind, std::ostream& _stream) : told_lines_c(_kind, _stream, rules_s()) {}

told_lines_c::told_lines_c(const char* _kind, std::ostream& _stream, const rules_s& _rules, double (*_clock)())
    : kind_(_kind ? _kind : ""), stream_(_stream), rules_(_rules), clock_(_clock) {
  std::lock_guard<std::mutex> hold(kindsGuard);
  kinds().insert(this);
}

told_lines_c::~told_lines_c() {
  std::lock_guard<std::mutex> hold(kindsGuard);
  kinds().erase(this);
}

void told_lines_c::forgetAll() {
  std::lock_guard<std::mutex> hold(kindsGuard);
  for (told_lines_c* kind : kinds()) {
    std::lock_guard<std::mutex> holdKind(kind->guard_);
    kind->told_.clear();
    kind->started_ = false;
    kind->filled_ = 0;
    kind->summaryTold_ = false;
  }
}

extern "C" void forgetAllToldLines() { told_lines_c::forgetAll(); }

bool told_lines_c::tell(const std::string& _whole) {
  size_t length = _whole.size();
  while (length > 0 && (_whole[length - 1] == '\n' || _whole[length - 1] == '\r')) --length;
  const std::string line = cutText(_whole.data(), length, rules_.lineBytes, rules_.multiline);
  std::lock_guard<std::mutex> hold(guard_);
  const size_t hash = std::hash<std::string>()(line);
  if (rules_.once && told_.count(hash)) return false;
  const double at = clock_ ? clock_() : steadySeconds();
  if (!started_) {
    started_ = true;
    tokens_ = double(rules_.burst);
  } else if (at > filled_) {
    tokens_ = std::min(double(rules_.burst), tokens_ + (at - filled_) * rules_.perSecond);
  }
  filled_ = std::max(filled_, at);
  if (tokens_ < 1.0) {
    if (!summaryTold_) {
      summaryTold_ = true;
      stream_ << kind_ << formatString(FASTER_LINE, rules_.perSecond).c_str() << std::endl;
    }
    return false;
  }
  tokens_ -= 1.0;
  summaryTold_ = false;
  if (rules_.once && told_.size() < rules_.remembered) told_.insert(hash);
  stream_ << line << std::endl;
  return true;
}

void told_lines_c::setClock(double (*_clock)()) {
  std::lock_guard<std::mutex> hold(guard_);
  clock_ = _clock;
  started_ = false;
  filled_ = 0;
}

void told_lines_c::forget() {
  std::lock_guard<std::mutex> hold(guard_);
  told_.clear();
}
