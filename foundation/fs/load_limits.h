#pragma once
// What loading a level or a menu may take: it stops when the game is told to end, and the decoded
// images and sounds of one level or menu share a budget.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

// While the check answers true (a window close or SIGTERM waits to be handled), the loaders of
// images and sounds refuse every file before decoding it, so that a menu page or a level of many
// large files stops loading in moments and the game ends as it does between frames. Once it has
// answered true it is not asked again. Null (the default) never stops; setting a check forgets an
// earlier answer.
void setLoadStopCheck(bool (*_check)());
bool loadStopRequested();
// The refusal of a file the loaders did not read because the game is closing.
extern const char* const LOAD_STOPPED_TEXT;  // "not loaded: the game is closing"

// Writes a line about a file the game did not load or made less of (refused, missing, damaged, cut
// to a bound) to the error stream, each line once while the game runs: a menu that asks for the
// file again, or for one face of a font at many sizes, adds nothing. Once the game is closing, the
// first line that holds LOAD_STOPPED_TEXT stands for every file refused for it. At most
// LOAD_LINES_REMEMBERED lines are remembered; past that each is written as it comes. Lines about
// files are one kind of told_lines_c (foundation/text/told_line.h): LOAD_LINES_AT_ONCE at once,
// then a few a second, with one line naming LOAD_LINES_KIND past that.
constexpr size_t LOAD_LINES_REMEMBERED = 65536;
constexpr size_t LOAD_LINES_AT_ONCE = 2048;
constexpr const char* LOAD_LINES_KIND = "lines about files";
// A line is written at most LOAD_LINE_BYTES long: a longer one (a file named by a script with
// megabytes) is cut before a character and ends in "...".
constexpr size_t LOAD_LINE_BYTES = 4096;
void writeLoadLine(const std::string& _line);
// The kind of the lines about files (tests set its clock).
class told_lines_c;
told_lines_c& getLoadLines();
// The same kind of line on the log stream, for what a file holds that the game passes over (a
// placement of a scene that holds nothing to draw, a forest without terrain): told as
// writeLoadLine tells, cut to LOAD_LINE_BYTES.
void writeLoadLogLine(const std::string& _line);
// Forgets the lines written (tests).
void forgetLoadLines();

// The decoded pixels of the images and the bytes of the sound files one level or one menu loads
// share DECODED_BUDGET bytes; a file that does not fit is refused, named in a line with
// DECODED_BUDGET_TEXT (its bytes, the bytes taken, the budget). The game starts the budget anew
// for every level and menu; until it is first started nothing is counted.
constexpr uint64_t DECODED_BUDGET = uint64_t(512) << 20;
extern const char* const DECODED_BUDGET_TEXT;
void startDecodedBudget();
// Counts no more (tests).
void stopDecodedBudget();
uint64_t getDecodedSpent();
// Which start (or stop) of the budget is in force: it changes with each, so that a refusal told
// once for a level or menu is told again for the next.
uint64_t getDecodedBudgetStart();
// Counts _bytes against the budget; false, counting nothing, when they do not fit. _text then
// holds the refusal (DECODED_BUDGET_TEXT filled in).
bool chargeDecoded(uint64_t _bytes, std::string& _text);

// The refusal of something built from a file (not the file's own pixels or samples) that would
// not fit the budget: its text names the file and the budget.
class decoded_budget_error_c : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Bytes charged for something the level may drop before it ends (a play-area border): they are
// given back when the holder goes, unless the budget was started anew since they were charged.
class decoded_charge_c {
public:
  decoded_charge_c() = default;
  ~decoded_charge_c() { release(); }
  decoded_charge_c(const decoded_charge_c&) = delete;
  decoded_charge_c& operator=(const decoded_charge_c&) = delete;

  // Gives back what was held, then charges _bytes; false, holding nothing, when they do not fit
  // (_text then holds the refusal, as from chargeDecoded).
  bool charge(uint64_t _bytes, std::string& _text);
  void release() noexcept;
  uint64_t getBytes() const { return bytes_; }

private:
  uint64_t bytes_ = 0;
  uint64_t budget_ = 0;  // which start of the budget the bytes were charged to
};
