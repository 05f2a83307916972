#pragma once
// The last resort behind the call watch and the close request. The watch stops a script from its hook, which the
// interpreter runs between instructions only: a library call that never returns (a pattern that
// backtracks without end) or a finaliser (the interpreter runs those with hooks off) is out of its
// reach. The watchdog is a thread of its own that watches the script work of one thread, the
// game's window thread: when that thread stays inside one piece of script work past the work's
// time limit by LIMIT_GRACE, or past END_GRACE after the process was told to end (SIGTERM, SIGINT),
// it writes a line naming the script on the error stream and ends the process with EXIT_STATUS,
// without the destructors the held thread could never reach. Work that ends in time is never
// touched: a script the hook can stop is stopped by the hook, and the game ends as it always does.
// It also watches the turns of the thread's loop (a frame, a window message): when the process was
// told to end and the thread stays in one turn past END_GRACE without being in script work and
// without moving on (opening a file, beginning or ending a busy_with_c label: a load winding down
// does, a decode or a drawing that never ends does not), it writes a line naming what the turn was
// busy with (the labels open on the thread) and ends the process the same way. A turn that keeps
// moving on is still ended once it has held the thread TURN_CAP after the request (a load that
// reads file after file may never wind down). A turn that comes back to the
// loop in time is never touched.
// Whatever the thread does, the process ends TURN_CAP after the end request: script work, a turn,
// the shutdown (shutting_down_c, which names its steps with busy_with_c labels) or nothing watched
// at all. A shutdown that runs out that clock ends with a line naming its step ("shutting down: the
// level"); one that ends in time is never touched.

#include <chrono>
#include <memory>
#include <string>

class script_watchdog_c {
public:
  static constexpr double LIMIT_GRACE = 10.0;
  static constexpr double END_GRACE = 5.0;
  // The most a turn may hold the thread after the end request, however it moves on.
  static constexpr double TURN_CAP = 10.0;
  // The status of a game that failed (a critical error ends with the same).
  static constexpr int EXIT_STATUS = 1;
  // The lines, with the text of the piece of work (SECTION texts below) and the limit in seconds.
  static constexpr const char* LIMIT_LINE = "%s ran longer than %d s where it could not be stopped; the game ends";
  static constexpr const char* END_LINE = "%s did not stop when the game was told to end; the game ends";
  // Added to either line when the piece of work opened a file for reading (a load the work is
  // held in names itself): the file it opened last, as it was named.
  static constexpr const char* OPENED_NOTE = " (the last file it opened: \"%s\")";
  // The line for a turn of the loop, with what it was busy with and the grace in seconds.
  static constexpr const char* TURN_END_LINE =
      "the game was busy with %s and did not move on for %d s after it was told to end; the game ends";
  // The line for a shutdown that did not end within the cap after the end request, with its step.
  static constexpr const char* SHUTDOWN_LINE =
      "the game was busy with %s and did not end within %d s of being told to end; the game ends";
  // The line when the thread was in nothing watched at all, with "the game".
  static constexpr const char* NOT_ENDED_LINE = "%s did not end within %d s of being told to end; the game ends";
  // The line for a turn that moved on but did not come back within the cap, in seconds.
  static constexpr const char* TURN_CAP_LINE =
      "the game was busy with %s and did not come back to its loop within %d s of being told to end; the game "
      "ends";

  // Memory that runs out is named. While the watchdog runs, a failed allocation of the watched
  // thread (the handler of std::set_new_handler, and a memory error the engine raises itself,
  // bad_allocation_c) notes what the thread was busy with and the file it opened last before the
  // std::bad_alloc goes on its way; the top-level handler, reached once the labels are gone, writes
  // OUT_OF_MEMORY_LINE with the labels, SCRIPT_NOTE when the memory ran out inside a piece of
  // script work (a script's call of a service that keeps what it is given: the script that asked),
  // and OPENED_NOTE when the work had opened a file.
  static constexpr const char* OUT_OF_MEMORY_LINE = "out of memory while the game was busy with %s";
  static constexpr const char* SCRIPT_NOTE = " (the script at work: %s)";
  // Notes the watched thread's labels and last file for outOfMemoryText (nothing when called on
  // another thread or while the watchdog is stopped; empty labels outside a turn).
  static void noteOutOfMemory() noexcept;
  // The line of the last note; empty when it named nothing (a failure outside the thread's turns).
  static std::string outOfMemoryText();

  // Starts watching the calling thread (again, when it was stopped), with no end request noted.
  // The graces are in seconds (tests shorten them).
  static void start(double _limitGrace = LIMIT_GRACE, double _endGrace = END_GRACE, double _turnCap = TURN_CAP);
  // Stops the watchdog's thread; the calling thread is watched no more.
  static void stop();
  // The graces the watchdog was last started with, in seconds (0 before any start).
  static double limitGrace();
  static double endGrace();
  // Notes SIGTERM and SIGINT before passing them on to the handler they had (the window system's,
  // which turns them into a close request). Call it once that handler is in place.
  static void watchSignals();
  // Notes that the process was told to end; safe in a signal handler.
  static void noteEndRequest();
  // Whether the process was told to end since the last start (or the last clearEndRequest).
  static bool endRequested();
  // Forgets the note (tests).
  static void clearEndRequest();
  // The clock the watchdog and the watched thread's notes read (tests set their own, to reach the
  // graces without waiting for them); nullptr for the steady clock. Safe in a signal handler.
  using clock_f = std::chrono::steady_clock::time_point (*)();
  static void useClock(clock_f _now);
};

// One piece of script work of the watched thread, from construction to destruction: a call, the
// compilation of a chunk, a read of values, the closing of a state. Pieces inside a piece belong
// to the outermost one. On any other thread it does nothing.
class script_section_c {
public:
  // _text names the script (copied; it ends up in the watchdog's line); the work should be over
  // by _deadline, _limitSeconds after it began.
  script_section_c(const char* _text, std::chrono::steady_clock::time_point _deadline, int _limitSeconds);
  ~script_section_c();
  script_section_c(const script_section_c&) = delete;
  script_section_c& operator=(const script_section_c&) = delete;

  // True when the calling thread is the watched one and no piece of work is open on it.
  static bool outermost();
  // True when the calling thread is the watched one and the piece of work open on it is past its
  // deadline (by the watchdog's clock): a long loop of a service a script called checks it and
  // stops (scriptStopWhenPastLimit) before the watchdog ends the game.
  static bool pastDeadline();
  // The limit of the piece of work open on the watched thread, in seconds (0 when none is open).
  static int openLimitSeconds();

private:
  bool entered_;
};

// One turn of the watched thread's loop (a frame, a window message), from construction to
// destruction; _what names it ("a frame"). Turns inside a turn belong to the outermost one. On any
// other thread it does nothing.
class watched_turn_c {
public:
  explicit watched_turn_c(const char* _what);
  ~watched_turn_c();
  watched_turn_c(const watched_turn_c&) = delete;
  watched_turn_c& operator=(const watched_turn_c&) = delete;

private:
  bool entered_;
};

// What the watched thread is busy with, from construction to destruction: a state, a feature
// ("building clouds"), a decode with its file. Labels nest ("a frame: the state \"menu\": decoding
// \"menu/a.png\""); the text is copied and cut at a few hundred bytes. On any other thread, or
// outside a turn, it does nothing.
class busy_with_c {
public:
  explicit busy_with_c(const char* _what, const char* _file = nullptr);
  ~busy_with_c();
  busy_with_c(const busy_with_c&) = delete;
  busy_with_c& operator=(const busy_with_c&) = delete;

private:
  int restore_;  // the label's length before this one, or -1 when it added nothing
};

// The shutdown of the watched thread, from construction to destruction: what it frees is labelled
// with busy_with_c ("shutting down: the renderer"). After the end request the shutdown is held to
// the cap counted from the request only, not to a turn's graces (freeing a large level may take
// seconds without a label moving on). Inside a turn it belongs to the turn; outside one it opens
// a turn of its own for its labels. On any other thread it does nothing.
class shutting_down_c {
public:
  shutting_down_c();
  ~shutting_down_c();
  shutting_down_c(const shutting_down_c&) = delete;
  shutting_down_c& operator=(const shutting_down_c&) = delete;

  // True while the calling thread is inside a shutdown (the one who opened it stops the watchdog
  // at its end, after everything it frees).
  static bool inside();

private:
  std::unique_ptr<watched_turn_c> turn_;  // the turn it opened, when it was in none
  std::unique_ptr<busy_with_c> label_;
  bool entered_;
};
