#pragma once
// The lines the game writes that hold a text someone else handed it: a script's argument, a data
// file's name or line, a menu file's value, a peer's name. Such a text may be megabytes long and may
// come again at every frame or every call of a loop: a line shows at most a few hundred bytes of it
// (toldText), and each kind of line (told_lines_c) tells a line once and at most a few lines a
// second, so that whatever a script or a file does, the error and log streams grow by little.

#include <cstddef>
#include <iosfwd>
#include <mutex>
#include <string>
#include <unordered_set>

// The bytes a line shows of a text someone else handed the game (a name, a value).
constexpr size_t TOLD_TEXT_BYTES = 256;
// The bytes of a whole line: a longer one (an error message a script made, a library's text) is cut
// there too.
constexpr size_t TOLD_LINE_BYTES = 4096;
// What ends a text or a line that was cut.
constexpr const char* TOLD_CUT_MARK = "...";

// _text as a line shows it: one line (each control character a space, each ill-formed or cut-off
// byte U+FFFD, as oneLineUtf8) of at most _most bytes. A longer one keeps its start, cut before a
// character, and ends in TOLD_CUT_MARK within the _most bytes. The zero-terminated form reads no
// further than the kept line needs (a text of megabytes costs what is kept of it); null is empty.
// With _lineFeeds, line feeds and tabs are kept (a message of several lines).
std::string toldText(const char* _text, size_t _most = TOLD_TEXT_BYTES, bool _lineFeeds = false);
std::string toldText(const std::string& _text, size_t _most = TOLD_TEXT_BYTES, bool _lineFeeds = false);

// One kind of line (a message with the texts it names), written to one stream. A line is told
// once: the same line again (as toldText made it) is not written, for the first `remembered` lines
// of the kind; past them a line is written as it comes, within the rate. The rate: at most `burst`
// lines at once and `perSecond` lines a second after that (a bucket that fills again by that many
// a second); the first line past it writes instead one line that says so, naming the kind ("<kind>:
// further lines of this kind are not told while they come faster than N a second"), and lines are
// told again once the bucket fills. A line is cut to `lineBytes` and made one line (its line feeds
// kept with `multiline`). Safe to use from several threads.
class told_lines_c {
public:
  struct rules_s {
    bool once = true;
    size_t remembered = 1024;
    size_t burst = 64;
    double perSecond = 4;
    size_t lineBytes = TOLD_LINE_BYTES;
    bool multiline = false;
  };
  // The summary line's text after the kind's name.
  static constexpr const char* FASTER_LINE = ": further lines of this kind are not told while they come faster than %g a second";

  told_lines_c(const char* _kind, std::ostream& _stream);
  // _clock gives seconds (tests); the steady clock without one.
  told_lines_c(const char* _kind, std::ostream& _stream, const rules_s& _rules, double (*_clock)() = nullptr);
  told_lines_c(const told_lines_c&) = delete;
  told_lines_c& operator=(const told_lines_c&) = delete;

  // Writes _line (with a line feed, flushed) unless it was told or the rate is spent; whether it
  // was written.
  bool tell(const std::string& _line);
  // The lines told may be told again (a new level); the rate is kept.
  void forget();
  // Seconds from _clock from now on, the steady clock for null (tests).
  void setClock(double (*_clock)());
  // Every kind forgets the lines it told and fills its bucket (tests: each test starts as a new
  // process would).
  static void forgetAll();
  ~told_lines_c();
  const rules_s& getRules() const { return rules_; }

private:
  std::string kind_;
  std::ostream& stream_;
  rules_s rules_;
  double (*clock_)() = nullptr;
  std::mutex guard_;
  std::unordered_set<size_t> told_;
  double tokens_ = 0;
  double filled_ = 0;  // when the bucket was last filled
  bool started_ = false;
  bool summaryTold_ = false;  // since the last line told
};

// told_lines_c::forgetAll for the tests' start of each test, found by a weak reference from the
// test programs, which link the text library or not.
extern "C" void forgetAllToldLines();
