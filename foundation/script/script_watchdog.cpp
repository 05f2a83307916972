#include "foundation/script/script_watchdog.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

#include "foundation/fs/bad_allocation.h"
#include "foundation/fs/file.h"

namespace {
namespace watchdog {

using clock_t_ = std::chrono::steady_clock;

// The piece of work the watched thread is in, shared with the watchdog's thread.
struct watched_s {
  std::mutex guard;
  bool open = false;
  clock_t_::time_point entered;
  clock_t_::time_point deadline;
  int limitSeconds = 0;
  char text[256] = {};
  char opened[256] = {};  // the file the work opened last, empty while it opened none
  // The turn of the loop the thread is in, and what it is busy with there.
  bool turnOpen = false;
  clock_t_::time_point turnEntered;
  // When the turn began or last moved on: opened a file, began or ended a busy label.
  clock_t_::time_point turnMoved;
  char busy[512] = {};
  int busyLength = 0;
  // The thread is shutting down: the turn's own graces give way to the cap from the request.
  bool shuttingDown = false;
};

watched_s watched;
// What the watched thread was busy with when memory last ran out there.
struct out_of_memory_s {
  char busy[512] = {};
  char script[256] = {};  // the piece of script work open then, empty outside one
  char opened[256] = {};
};
out_of_memory_s outOfMemory;
std::new_handler previousNewHandler = nullptr;
std::atomic<std::thread::id> watchedThread{std::thread::id()};
// When the process was told to end, in steady-clock ticks; 0 while it was not.
std::atomic<clock_t_::rep> endRequested{0};
thread_local int sectionDepth = 0;
thread_local int turnDepth = 0;
thread_local int shutdownDepth = 0;

std::mutex runGuard;
std::condition_variable wake;
// The watching thread. A library that ends the process with exit() from inside a call (Xlib's
// default error handler, for one) destroys it with the other statics while it runs, and a
// std::thread destroyed while joinable ends the process with std::terminate (an abort instead of
// the library's exit): it is stopped and joined first.
struct runner_s {
  std::thread thread;
  ~runner_s()
  {
    if (!thread.joinable()) return;
    if (thread.get_id() == std::this_thread::get_id()) {
      thread.detach();
      return;
    }
    script_watchdog_c::stop();
  }
};
runner_s runner;
bool running = false;
clock_t_::duration limitGrace;
clock_t_::duration endGrace;
int endGraceSeconds = 0;  // the end grace rounded up, for the turn's line
clock_t_::duration turnCap;  // the most a turn may hold the thread after the request
int turnCapSeconds = 0;

// The clock the watchdog reads: the steady clock, unless a test set its own.
std::atomic<script_watchdog_c::clock_f> clockOf{nullptr};
// Read in the end signal's handler (noteEndRequest): a lock would not be safe there.
static_assert(std::atomic<script_watchdog_c::clock_f>::is_always_lock_free, "the clock hook must be lock-free");

clock_t_::time_point readClock()
{
  const script_watchdog_c::clock_f own = clockOf.load();
  return own ? own() : clock_t_::now();
}

clock_t_::duration seconds(double _seconds)
{
  return std::chrono::duration_cast<clock_t_::duration>(std::chrono::duration<double>(_seconds));
}

[[noreturn]] void endProcess(const char* _format, const char* _text, int _limit)
{
  char line[1024];
  int length = std::snprintf(line, sizeof line - 1, _format, _text, _limit);
  if (length < 0) length = 0;
  if (length > int(sizeof line) - 2) length = int(sizeof line) - 2;
  if (watched.opened[0]) {
    const int added = std::snprintf(line + length, sizeof line - 1 - size_t(length), script_watchdog_c::OPENED_NOTE,
                                    watched.opened);
    if (added > 0) length += added;
    if (length > int(sizeof line) - 2) length = int(sizeof line) - 2;
  }
  line[length++] = '\n';
  ssize_t written = ::write(STDERR_FILENO, line, size_t(length));
  (void)written;
  ::_exit(script_watchdog_c::EXIT_STATUS);
}

// Whether the grace after the end request ran out for a piece of work entered at _entered: the
// grace runs from the request, or from the entry when the work began after it.
bool endGraceOver(clock_t_::time_point _now, clock_t_::time_point _entered, clock_t_::duration _grace = endGrace)
{
  const clock_t_::rep ended = endRequested.load();
  if (ended == 0) return false;
  const clock_t_::time_point told(clock_t_::duration{ended});
  const clock_t_::time_point since = told > _entered ? told : _entered;
  return _now > since + _grace;
}

void look()
{
  std::lock_guard<std::mutex> lock(watched.guard);
  const clock_t_::time_point now = watchdog::readClock();
  // From the end request on, the process ends within the cap whatever the thread is in: a run of
  // short pieces of script work inside one turn escapes both rules below.
  if (endGraceOver(now, clock_t_::time_point::min(), turnCap)) {
    if (watched.open) endProcess(script_watchdog_c::END_LINE, watched.text, watched.limitSeconds);
    if (watched.turnOpen && watched.shuttingDown)
      endProcess(script_watchdog_c::SHUTDOWN_LINE, watched.busy, turnCapSeconds);
    if (watched.turnOpen) endProcess(script_watchdog_c::TURN_CAP_LINE, watched.busy, turnCapSeconds);
    endProcess(script_watchdog_c::NOT_ENDED_LINE, "the game", turnCapSeconds);
  }
  if (watched.open) {
    if (now > watched.deadline + limitGrace)
      endProcess(script_watchdog_c::LIMIT_LINE, watched.text, watched.limitSeconds);
    if (endGraceOver(now, watched.entered))
      endProcess(script_watchdog_c::END_LINE, watched.text, watched.limitSeconds);
    return;
  }
  if (!watched.turnOpen || watched.shuttingDown) return;
  if (endGraceOver(now, watched.turnMoved))
    endProcess(script_watchdog_c::TURN_END_LINE, watched.busy, endGraceSeconds);
  if (endGraceOver(now, watched.turnEntered, turnCap))
    endProcess(script_watchdog_c::TURN_CAP_LINE, watched.busy, turnCapSeconds);
}

void watch()
{
  std::unique_lock<std::mutex> lock(runGuard);
  while (running) {
    wake.wait_for(lock, std::chrono::milliseconds(50));
    if (running) look();
  }
}

struct sigaction previousTerm, previousInt;

void onEndSignal(int _signal, siginfo_t* _info, void* _context)
{
  script_watchdog_c::noteEndRequest();
  const struct sigaction& previous = _signal == SIGTERM ? previousTerm : previousInt;
  if (previous.sa_flags & SA_SIGINFO) {
    if (previous.sa_sigaction) previous.sa_sigaction(_signal, _info, _context);
  } else if (previous.sa_handler == SIG_DFL) {
    // Nobody turned the signal into a request: it ends the process as it would have.
    ::signal(_signal, SIG_DFL);
    ::raise(_signal);
  } else if (previous.sa_handler != SIG_IGN) {
    previous.sa_handler(_signal);
  }
}

bool onWatchedThread() { return watchedThread.load() == std::this_thread::get_id(); }

// Notes a file the watched thread opened inside a piece of work or a turn of its loop.
void noteOpened(const char* _path)
{
  if ((sectionDepth == 0 && turnDepth == 0) || !onWatchedThread()) return;
  std::lock_guard<std::mutex> lock(watched.guard);
  std::snprintf(watched.opened, sizeof watched.opened, "%s", _path ? _path : "");
  watched.turnMoved = watchdog::readClock();
}

// The handler of failed allocations while the watchdog runs: notes the work, then fails the
// allocation as it would have failed without it.
void onNoMemory()
{
  script_watchdog_c::noteOutOfMemory();
  if (previousNewHandler) {
    previousNewHandler();
    return;
  }
  throw std::bad_alloc();
}

}  // namespace watchdog
}  // namespace

void noteOutOfMemory() noexcept { script_watchdog_c::noteOutOfMemory(); }

void script_watchdog_c::noteOutOfMemory() noexcept
{
  if (!watchdog::onWatchedThread()) return;
  // No allocation here: the memory is gone. The guard's lock allocates nothing either.
  std::lock_guard<std::mutex> lock(watchdog::watched.guard);
  static_assert(sizeof watchdog::outOfMemory.script == sizeof watchdog::watched.text, "the script's text");
  if (watchdog::watched.open)
    std::memcpy(watchdog::outOfMemory.script, watchdog::watched.text, sizeof watchdog::outOfMemory.script);
  else if (std::strcmp(watchdog::outOfMemory.busy, watchdog::watched.busy) != 0)
    watchdog::outOfMemory.script[0] = '\0';
  // Else the failure is the one a script's call noted, passed on once the call is over (the
  // interpreter's memory error raised again as the engine's): the script stays named.
  std::memcpy(watchdog::outOfMemory.busy, watchdog::watched.busy, sizeof watchdog::outOfMemory.busy);
  std::memcpy(watchdog::outOfMemory.opened, watchdog::watched.opened, sizeof watchdog::outOfMemory.opened);
}

std::string script_watchdog_c::outOfMemoryText()
{
  std::lock_guard<std::mutex> lock(watchdog::watched.guard);
  if (!watchdog::outOfMemory.busy[0]) return std::string();
  char line[1024];
  std::snprintf(line, sizeof line, OUT_OF_MEMORY_LINE, watchdog::outOfMemory.busy);
  std::string text = line;
  if (watchdog::outOfMemory.script[0]) {
    std::snprintf(line, sizeof line, SCRIPT_NOTE, watchdog::outOfMemory.script);
    text += line;
  }
  if (watchdog::outOfMemory.opened[0]) {
    std::snprintf(line, sizeof line, OPENED_NOTE, watchdog::outOfMemory.opened);
    text += line;
  }
  return text;
}

namespace {
// The graces given to the last start, as given.
double startedLimitGrace = 0.0;
double startedEndGrace = 0.0;
}  // namespace

double script_watchdog_c::limitGrace()
{
  std::lock_guard<std::mutex> lock(watchdog::runGuard);
  return startedLimitGrace;
}

double script_watchdog_c::endGrace()
{
  std::lock_guard<std::mutex> lock(watchdog::runGuard);
  return startedEndGrace;
}

void script_watchdog_c::start(double _limitGrace, double _endGrace, double _turnCap)
{
  stop();
  ifile_c::openedHook = watchdog::noteOpened;
  std::lock_guard<std::mutex> lock(watchdog::runGuard);
  watchdog::limitGrace = watchdog::seconds(_limitGrace);
  watchdog::endGrace = watchdog::seconds(_endGrace);
  watchdog::endGraceSeconds = int(std::ceil(_endGrace));
  watchdog::turnCap = watchdog::seconds(_turnCap);
  watchdog::turnCapSeconds = int(std::ceil(_turnCap));
  startedLimitGrace = _limitGrace;
  startedEndGrace = _endGrace;
  watchdog::watchedThread.store(std::this_thread::get_id());
  {
    std::lock_guard<std::mutex> noted(watchdog::watched.guard);
    watchdog::outOfMemory = watchdog::out_of_memory_s();
  }
  watchdog::previousNewHandler = std::set_new_handler(watchdog::onNoMemory);
  // A request noted before belongs to an earlier run of the loop (a shell closed in the same
  // process): held to it, the new run would be ended at once.
  watchdog::endRequested.store(0);
  watchdog::running = true;
  watchdog::runner.thread = std::thread(watchdog::watch);
}

void script_watchdog_c::stop()
{
  {
    std::lock_guard<std::mutex> lock(watchdog::runGuard);
    if (!watchdog::running) return;
    watchdog::running = false;
    watchdog::watchedThread.store(std::thread::id());
    ifile_c::openedHook = nullptr;
    std::set_new_handler(watchdog::previousNewHandler);
    watchdog::previousNewHandler = nullptr;
  }
  watchdog::wake.notify_all();
  watchdog::runner.thread.join();
}

void script_watchdog_c::watchSignals()
{
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_sigaction = watchdog::onEndSignal;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, &watchdog::previousTerm);
    sigaction(SIGINT, &action, &watchdog::previousInt);
  });
}

void script_watchdog_c::noteEndRequest()
{
  watchdog::clock_t_::rep expected = 0;
  watchdog::endRequested.compare_exchange_strong(expected, watchdog::readClock().time_since_epoch().count());
}

bool script_watchdog_c::endRequested() { return watchdog::endRequested.load() != 0; }

void script_watchdog_c::clearEndRequest() { watchdog::endRequested.store(0); }

void script_watchdog_c::useClock(clock_f _now) { watchdog::clockOf.store(_now); }

bool script_section_c::outermost()
{
  return watchdog::sectionDepth == 0 && watchdog::onWatchedThread();
}

bool script_section_c::pastDeadline()
{
  if (watchdog::sectionDepth == 0 || !watchdog::onWatchedThread()) return false;
  std::lock_guard<std::mutex> lock(watchdog::watched.guard);
  return watchdog::watched.open && watchdog::readClock() >= watchdog::watched.deadline;
}

int script_section_c::openLimitSeconds()
{
  if (watchdog::sectionDepth == 0 || !watchdog::onWatchedThread()) return 0;
  std::lock_guard<std::mutex> lock(watchdog::watched.guard);
  return watchdog::watched.open ? watchdog::watched.limitSeconds : 0;
}

script_section_c::script_section_c(const char* _text, watchdog::clock_t_::time_point _deadline, int _limitSeconds)
    : entered_(outermost())
{
  if (!entered_) {
    if (watchdog::sectionDepth > 0) ++watchdog::sectionDepth;
    return;
  }
  ++watchdog::sectionDepth;
  std::lock_guard<std::mutex> lock(watchdog::watched.guard);
  watchdog::watched.open = true;
  watchdog::watched.entered = watchdog::readClock();
  watchdog::watched.deadline = _deadline;
  watchdog::watched.limitSeconds = _limitSeconds;
  std::snprintf(watchdog::watched.text, sizeof watchdog::watched.text, "%s", _text ? _text : "");
  watchdog::watched.opened[0] = '\0';
}

script_section_c::~script_section_c()
{
  if (watchdog::sectionDepth > 0) --watchdog::sectionDepth;
  if (!entered_) return;
  std::lock_guard<std::mutex> lock(watchdog::watched.guard);
  watchdog::watched.open = false;
}

watched_turn_c::watched_turn_c(const char* _what)
    : entered_(watchdog::turnDepth == 0 && watchdog::onWatchedThread())
{
  if (!entered_) {
    if (watchdog::turnDepth > 0) ++watchdog::turnDepth;
    return;
  }
  ++watchdog::turnDepth;
  std::lock_guard<std::mutex> lock(watchdog::watched.guard);
  watchdog::watched.turnOpen = true;
  watchdog::watched.turnEntered = watchdog::watched.turnMoved = watchdog::readClock();
  const int length =
      std::snprintf(watchdog::watched.busy, sizeof watchdog::watched.busy, "%s", _what ? _what : "");
  watchdog::watched.busyLength = length < 0 ? 0 : std::min(length, int(sizeof watchdog::watched.busy) - 1);
  // A failure of memory noted in an earlier turn was handled there.
  watchdog::outOfMemory = watchdog::out_of_memory_s();
  // A turn begun inside script work leaves that work's file as it is.
  if (watchdog::sectionDepth == 0) watchdog::watched.opened[0] = '\0';
}

watched_turn_c::~watched_turn_c()
{
  if (watchdog::turnDepth > 0) --watchdog::turnDepth;
  if (!entered_) return;
  std::lock_guard<std::mutex> lock(watchdog::watched.guard);
  watchdog::watched.turnOpen = false;
  watchdog::watched.busy[0] = '\0';
  watchdog::watched.busyLength = 0;
}

busy_with_c::busy_with_c(const char* _what, const char* _file) : restore_(-1)
{
  if (watchdog::turnDepth == 0 || !watchdog::onWatchedThread()) return;
  std::lock_guard<std::mutex> lock(watchdog::watched.guard);
  char* busy = watchdog::watched.busy;
  const int size = int(sizeof watchdog::watched.busy);
  restore_ = watchdog::watched.busyLength;
  watchdog::watched.turnMoved = watchdog::readClock();
  const int added = _file ? std::snprintf(busy + restore_, size_t(size - restore_), ": %s \"%s\"", _what ? _what : "", _file)
                          : std::snprintf(busy + restore_, size_t(size - restore_), ": %s", _what ? _what : "");
  watchdog::watched.busyLength = added < 0 ? restore_ : std::min(restore_ + added, size - 1);
}

busy_with_c::~busy_with_c()
{
  if (restore_ < 0) return;
  std::lock_guard<std::mutex> lock(watchdog::watched.guard);
  watchdog::watched.busyLength = restore_;
  watchdog::watched.busy[restore_] = '\0';
  watchdog::watched.turnMoved = watchdog::readClock();
}

shutting_down_c::shutting_down_c() : entered_(watchdog::shutdownDepth == 0 && watchdog::onWatchedThread())
{
  if (!entered_) {
    if (watchdog::shutdownDepth > 0) ++watchdog::shutdownDepth;
    return;
  }
  ++watchdog::shutdownDepth;
  if (watchdog::turnDepth == 0) turn_.reset(new watched_turn_c("shutting down"));
  else label_.reset(new busy_with_c("shutting down"));
  std::lock_guard<std::mutex> lock(watchdog::watched.guard);
  watchdog::watched.shuttingDown = true;
}

shutting_down_c::~shutting_down_c()
{
  if (watchdog::shutdownDepth > 0) --watchdog::shutdownDepth;
  if (!entered_) return;
  {
    std::lock_guard<std::mutex> lock(watchdog::watched.guard);
    watchdog::watched.shuttingDown = false;
  }
  label_.reset();
  turn_.reset();
}

bool shutting_down_c::inside() { return watchdog::shutdownDepth > 0; }
