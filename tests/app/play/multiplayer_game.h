#pragma once
// Two games on one machine that play each other as new users would, for the network play tests:
// each on its own X server with its own registry, home and configuration folders, both searching
// and hosting on 127.0.0.1 only. A hosts the arena from the menus, B finds it with "Refresh" and
// joins it from the list; helpers to fire, leave, read the scoreboards and the logs' refusals.

#include "tests/app/play/game_process.h"

#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/platform/system/environment_guard.h"

namespace multiplayer_game {

using namespace game_process;

constexpr auto lineTimeout = std::chrono::seconds(90);
// B's guns need a few seconds of fire to bring A's fighter down.
constexpr auto killTimeout = std::chrono::seconds(60);
// A killed fighter comes back this long after its death, in game time, which never runs ahead of
// the wall clock; the margin covers a frame between the death and the line that tells it.
constexpr double RESPAWN_SECONDS = 5.0, RESPAWN_MARGIN = 0.5;
// The pixel counts told below were taken on a 1024 x 768 screen; the games' 800 x 600 screens
// have some 0.6 of them.
// A text inks at least minTextPixels.
constexpr int minTextPixels = 20;
// A click's effect shows within this time of a busy game's frames.
constexpr auto typeTimeout = std::chrono::seconds(20);
// A fighter's explosion seen through the sight that brought it down: at least this many pixels of
// its glow (near white: the sight's yellow and the tracers' orange have little blue, the sky is not
// as bright in red) within GLOW_REACH pixels of the screen's centre. The glow covers some 150; a
// frame without it, the guns firing or not, none.
constexpr int GLOW_PIXELS = 40, GLOW_REACH = 60;
// The text of a notice dialog (data/menu/dialogs.xml).
constexpr interface_look::rgb_s NOTICE_TEXT = {230, 235, 242};

// One of the two games: the process fixture's X server and game, in a scratch folder of its own.
class side_c : public pages_fixture_c {
public:
  explicit side_c(const std::string& _name) : name_(_name) {}
  void TestBody() override {}

  void open() {
    fixture_c::SetUp();
    scratch = scratch.parent_path() / (scratch.filename().string() + "-" + name_);
    boost::filesystem::remove_all(scratch);
    boost::filesystem::create_directories(scratch / "registry");
  }
  void close() { fixture_c::TearDown(); }
  // Starts the game with its own user folders (the guard's), which the process inherits, and
  // its network port (netPort, unless 0: then the test's VO_NET_PORT).
  void start() {
    guard_ = std::make_unique<environment_guard_c>();
    if (netPort > 0) ::setenv("VO_NET_PORT", std::to_string(netPort).c_str(), 1);
    startGame({"skipmovies"});
  }
  // The port this game hosts on and searches (VO_NET_PORT); 0 for the test's.
  int netPort = 0;
  bool window() { return waitForWindow(); }
  void click(const std::string& _page, const std::string& _widget) {
    const page_rect_s rect = pageWidget(_page, _widget);
    ASSERT_EQ(0, clickPage(rect.centreX(), rect.centreY())) << name_;
  }
  using pages_fixture_c::openMultiplayer;
  // Whether a frame shows text in the first row of the list box _list of the page _page (a session
  // the search found) within _timeout.
  bool waitForFirstRow(const std::string& _page, const std::string& _list, std::chrono::steady_clock::duration _timeout) {
    const widget_rect_s list = mainWidget(_page, _list);
    widget_rect_s row = list;
    row.bottom = std::min(list.bottom, list.top + 16);
    screenshot_c shot;
    const auto listed = [&](const screenshot_c& _shot) {
      const int text = inked(labelMask(_shot, row));
      return text >= minTextPixels ? std::string()
                                   : _list + ": no row (" + std::to_string(text) + " pixels inked)\n";
    };
    return waitForFrame(shot, listed, _timeout);
  }
  // Whether a frame shows the label of "Refresh" on the page "Multiplayer" lit, as it rests or
  // hovered, within _timeout: the search has ended (while it runs the button is disabled and its
  // label grey).
  bool waitForSearchEnd(std::chrono::steady_clock::duration _timeout) {
    const widget_rect_s button = mainWidget("Multiplayer", "refresh");
    screenshot_c shot;
    const auto lit = [&](const screenshot_c& _shot) {
      const int text = pixelsIn(_shot, button, interface_look::BUTTON_TEXT) +
                       pixelsIn(_shot, button, interface_look::BUTTON_TEXT_HOVER);
      return text >= minTextPixels ? std::string() : "refresh: " + std::to_string(text) + " pixels lit\n";
    };
    return waitForFrame(shot, lit, _timeout);
  }
  using pages_fixture_c::selectFirstRowOf;
  using pages_fixture_c::type;
  // What is wrong with the screenshot as the notice over the page _page: its title and a few lines
  // of its text.
  std::string notice(const screenshot_c& _shot, const std::string& _page) const {
    const auto part = [](const std::string& _widget) { return widgetRect("menu/dialogs.xml", "Notice", _widget); };
    std::string wrong = titled(_shot, _page);
    const int title = pixelsIn(_shot, part("text1"), interface_look::TITLE_TEXT);
    if (title < minTextPixels) wrong += "notice title: " + std::to_string(title) + " pixels\n";
    const int text = pixelsIn(_shot, part("notice"), NOTICE_TEXT, 12);
    if (text < 6 * minTextPixels) wrong += "notice text: " + std::to_string(text) + " pixels\n";
    return wrong;
  }
  // Pixels of the notice text's colour left and right of the panel of the dialog page _dialog, at
  // the height of its text widget _text: text that runs past the dialog's borders.
  int textOutside(const screenshot_c& _shot, const std::string& _dialog, const std::string& _text) const {
    const widget_rect_s panel = widgetRect("menu/dialogs.xml", _dialog, "panel");
    widget_rect_s left = widgetRect("menu/dialogs.xml", _dialog, _text), right = left;
    left.left = 0;
    left.right = panel.left;
    right.left = panel.right;
    right.right = right.pageWidth;
    return pixelsIn(_shot, left, NOTICE_TEXT, 12) + pixelsIn(_shot, right, NOTICE_TEXT, 12);
  }
  // What is wrong with the screenshot as the message dialog over the page _page: its title and a
  // few lines of its text.
  std::string message(const screenshot_c& _shot, const std::string& _page) const {
    const auto part = [](const std::string& _widget) { return widgetRect("menu/dialogs.xml", "Message", _widget); };
    std::string wrong = titled(_shot, _page);
    const int title = pixelsIn(_shot, part("text1"), interface_look::TITLE_TEXT);
    if (title < minTextPixels) wrong += "message title: " + std::to_string(title) + " pixels\n";
    const int text = pixelsIn(_shot, part("text2"), NOTICE_TEXT, 12);
    if (text < 6 * minTextPixels) wrong += "message text: " + std::to_string(text) + " pixels\n";
    return wrong;
  }
  // Clicks the page point _x, _y until a frame passes _check, three times at most.
  bool clickUntil(int _x, int _y, const std::function<std::string(const screenshot_c&)>& _check, screenshot_c& _shot) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      if (clickPage(_x, _y) != 0) return false;
      if (waitForFrame(_shot, _check, typeTimeout)) return true;
    }
    return false;
  }
  // Plays on a screen of _width x _height from the next open on.
  void screen(int _width, int _height) {
    screenWidth = _width;
    screenHeight = _height;
  }
  int focus() { return focusWindow(); }
  // The game runs on a copy of the data in which the bomb's blast deals 200 within 2000: from a
  // fighter standing on the spawn circle it reaches the one standing across it (the shipped 120
  // within 25 reaches nothing there).
  void bombsReachAcross() {
    copyData();
    ASSERT_TRUE(editData("units/demo_bomb.lua", "power = 120", "power = 200")) << name_;
    ASSERT_TRUE(editData("units/demo_bomb.lua", "range = 25", "range = 2000")) << name_;
  }
  // Chooses the secondary weapon by its key (1 the missile, 2 the bomb, 3 the torpedo) and holds
  // the right mouse button for _seconds: one launch, and one more each load time of the weapon.
  void launch(const std::string& _key, double _seconds) {
    ASSERT_EQ(0, holdKey(_key)) << name_;
    std::ostringstream command;
    command << "xdotool mousedown 3 sleep " << _seconds << " mouseup 3 >/dev/null 2>&1";
    ASSERT_EQ(0, onDisplay(command.str())) << name_;
  }
  // The last scoreboard line of the game's log; empty when there is none.
  std::string lastBoard() const {
    const std::string text = log();
    const size_t at = text.rfind("Scoreboard: ");
    if (at == std::string::npos) return std::string();
    return text.substr(at, text.find('\n', at) - at);
  }
  // Stops or continues the game's process (SIGSTOP, SIGCONT): a game the system does not schedule
  // for a while, as on a loaded machine.
  int signal(int _signal) { return game > 0 ? ::kill(game, _signal) : -1; }
  int display(const std::string& _command) { return onDisplay(_command); }
  int key(const std::string& _key) { return pressKey(_key); }
  // Waits until the game's log (its standard output) holds _part; false when it ended or time ran out.
  bool waitForLog(const std::string& _part, std::chrono::steady_clock::duration _timeout = lineTimeout) {
    return waitForText("out.txt", _part, _timeout);
  }
  std::string log() const { return slurp(scratch / "out.txt"); }
  // A wait's budget for this game (wait_budget_c): wall time, and the processor time the game had.
  wait_budget_c budget(std::chrono::steady_clock::duration _timeout) const { return wait_budget_c(game, _timeout); }
  size_t logLines(const std::string& _part) const { return countLines(log(), _part); }
  using pages_fixture_c::waitForPage;
  using fixture_c::clickButton;
  using fixture_c::keep;
  using fixture_c::keepScreen;
  using fixture_c::waitForFrame;
  using fixture_c::clickPage;
  using pages_fixture_c::titled;
  // Alt+F4 ends the program cleanly.
  void quit() {
    ASSERT_EQ(0, pressKey("alt+F4")) << name_;
    ASSERT_TRUE(waitFor(game, status, closeTimeout)) << name_ << ": the game did not end after Alt+F4";
    expectCleanExit();
  }

private:
  std::string name_;
  std::unique_ptr<environment_guard_c> guard_;
};

class multiplayer_test : public ::testing::Test {
protected:
  void SetUp() override {
    if (!haveTool("Xvfb") || !haveTool("xdotool")) GTEST_SKIP() << "needs Xvfb and xdotool";
    port = freePort();
    ASSERT_NE(0, port);
    ::setenv("VO_NET_PORT", std::to_string(port).c_str(), 1);
    ::setenv("VO_NET_HOSTS", "127.0.0.1", 1);
    // The session layer's trace (welcomes, notifications) is what these games are checked by.
    ::setenv("VO_NET_TRACE", "1", 1);
    a.open();
    b.open();
  }
  void TearDown() override {
    b.close();
    a.close();
    ::unsetenv("VO_NET_PORT");
    ::unsetenv("VO_NET_HOSTS");
    ::unsetenv("VO_NET_TRACE");
  }
  // A hosts the arena, B finds it and joins: both fighters stand face to face, each side lists both
  // pilots by name.
  void hostAndJoin() {
    a.start();
    ASSERT_TRUE(a.window()) << a.log();
    b.start();
    ASSERT_TRUE(b.window()) << b.log();
    // The menus take a moment to load after the window shows: each step waits for its page.
    ASSERT_NO_FATAL_FAILURE(a.waitForPage("Main", "main"));
    ASSERT_NO_FATAL_FAILURE(b.waitForPage("Main", "main"));

    // A hosts.
    ASSERT_EQ(0, a.focus());
    ASSERT_NO_FATAL_FAILURE(a.openMultiplayer());
    ASSERT_NO_FATAL_FAILURE(a.waitForPage("Multiplayer", "multiplayer_page"));
    ASSERT_NO_FATAL_FAILURE(a.type("Multiplayer", "pilot_name", "Alpha"));
    a.keepScreen("multiplayer");
    ASSERT_NO_FATAL_FAILURE(a.click("Multiplayer", "host"));
    ASSERT_NO_FATAL_FAILURE(a.waitForPage("Server", "server"));
    ASSERT_NO_FATAL_FAILURE(a.click("Server", "start"));
    ASSERT_TRUE(a.waitForLog("server is running")) << a.log();
    // B searches once A's level runs (its fighter is made): a game still loading its level
    // answers no search.
    ASSERT_TRUE(a.waitForLog("Spawned \"Alpha\"")) << a.log();
    // The screens kept for a person to look at are taken as soon as the log shows what they are
    // of: no case waits on a picture nobody checks.
    a.keepScreen("hosting");

    // B finds A's game and joins it.
    ASSERT_EQ(0, b.focus());
    ASSERT_NO_FATAL_FAILURE(b.openMultiplayer());
    ASSERT_NO_FATAL_FAILURE(b.waitForPage("Multiplayer", "multiplayer_page"));
    ASSERT_NO_FATAL_FAILURE(b.type("Multiplayer", "pilot_name", "Bravo"));
    ASSERT_NO_FATAL_FAILURE(joinFromTheList(1));
    // Both fighters stand on the ground of the arena, face to face across the spawn circle: A's on
    // its first point, B's opposite. Each side lists both pilots by name.
    ASSERT_TRUE(b.waitForLog("Spawned \"Bravo\" at (0, ")) << b.log();
    EXPECT_NE(std::string::npos, a.log().find("Spawned \"Alpha\" at (0, ")) << a.log();
    const std::string bothListed = "Scoreboard: 1. \"Alpha\" 0 0; 2. \"Bravo\" 0 0";
    ASSERT_TRUE(a.waitForLog(bothListed)) << a.log();
    ASSERT_TRUE(b.waitForLog("\"Alpha\" 0 0")) << b.log();
    EXPECT_TRUE(b.log().find("\"Bravo\" 0 0") != std::string::npos) << b.log();
    b.keepScreen("joined");
    a.keepScreen("host_with_client");

  }

  // B, on the page "Multiplayer" with its pilot named, finds A's game and joins it for the _join-th
  // time: A's log welcomes "Bravo" once more and B's fighter is made.
  void joinFromTheList(size_t _join) {
    // A search listens for answers 1.5 s: a host too busy to answer in that time (a sanitizer build
    // beside other games on a loaded machine) is found by the next, as a player clicks "Refresh"
    // again. A click while a search runs finds the button disabled and does nothing.
    bool found = false;
    for (int search = 0; search < 4 && !found; ++search) {
      ASSERT_NO_FATAL_FAILURE(b.click("Multiplayer", "refresh"));
      found = b.waitForFirstRow("Multiplayer", "servers", std::chrono::seconds(20));
    }
    ASSERT_TRUE(found) << "no search found the host\n" << b.log() << a.log();
    // The row seen may be one a search in flight is about to clear, and a row clicked while the list
    // is empty selects nothing: the row is clicked once the searches have ended (Refresh is lit
    // again) and it is listed, until a frame shows it selected. A refill would keep it selected.
    ASSERT_TRUE(b.waitForSearchEnd(lineTimeout)) << b.log();
    ASSERT_TRUE(b.waitForFirstRow("Multiplayer", "servers", lineTimeout)) << b.log();
    ASSERT_NO_FATAL_FAILURE(b.selectFirstRowOf("Multiplayer", "servers", "found"));
    ASSERT_NO_FATAL_FAILURE(b.click("Multiplayer", "join"));
    // The row's address is the host on the loopback at the chosen port.
    const std::string hostUrl =
        "SetHostUrl: \"x-net:/provider=tcpip;hostname=127.0.0.1;port=" + std::to_string(port) + "\"";
    ASSERT_TRUE(waitForLines(b, hostUrl, _join)) << b.log();
    ASSERT_TRUE(waitForLines(a, "Welcome new player: \"Bravo\"", _join)) << a.log();
    ASSERT_TRUE(waitForLines(b, "Spawned \"Bravo\"", _join)) << b.log();
  }

  // B is back on "Multiplayer" with the notice that its game ended under it (kept as _keep), and
  // its OK closes the notice.
  void gameEndedNotice(const std::string& _keep) {
    screenshot_c shot;
    const auto notice = [&](const screenshot_c& _shot) { return b.notice(_shot, "Multiplayer"); };
    ASSERT_TRUE(b.waitForFrame(shot, notice, lineTimeout)) << notice(shot) << b.log();
    b.keep(_keep);
    const widget_rect_s ok = widgetRect("menu/dialogs.xml", "Notice", "Button1");
    const auto closed = [&](const screenshot_c& _shot) {
      return notice(_shot).empty() ? std::string("the notice is still open\n") : b.titled(_shot, "Multiplayer");
    };
    ASSERT_EQ(0, b.focus());
    ASSERT_TRUE(b.clickUntil(ok.centreX(), ok.centreY(), closed, shot)) << closed(shot) << b.log();
  }

  // Whether a side's last scoreboard line gives Alpha the kills and deaths _alpha ("1 0") and
  // Bravo _bravo.
  static std::function<bool(side_c&)> boardHas(const std::string& _alpha, const std::string& _bravo) {
    return [=](side_c& _side) {
      const std::string board = _side.lastBoard();
      return board.find("\"Alpha\" " + _alpha) != std::string::npos &&
             board.find("\"Bravo\" " + _bravo) != std::string::npos;
    };
  }
  // A scoreboard line's counts: Alpha's kills, deaths, then Bravo's (-1 for a pilot not listed).
  static std::vector<int> counts(const std::string& _board) {
    std::vector<int> numbers;
    for (const char* name : {"\"Alpha\" ", "\"Bravo\" "}) {
      const size_t at = _board.find(name);
      int k = -1, d = -1;
      if (at != std::string::npos) std::istringstream(_board.substr(at + std::strlen(name))) >> k >> d;
      numbers.push_back(k);
      numbers.push_back(d);
    }
    return numbers;
  }

  // Waits until the game's log holds _count lines with _part.
  static bool waitForLines(side_c& _side, const std::string& _part, size_t _count,
                           std::chrono::steady_clock::duration _timeout = lineTimeout) {
    const wait_budget_c budget = _side.budget(_timeout);
    while (_side.logLines(_part) < _count) {
      if (budget.over()) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return true;
  }

  // B leaves through the in-game menu for the menus (the page it left from) and A sees its player
  // go for the _leave-th time.
  void leave(size_t _leave) {
    ASSERT_EQ(0, b.focus());
    ASSERT_EQ(0, b.key("Escape"));
    screenshot_c shot;
    const auto menu = [&](const screenshot_c& _shot) { return ingameMenu(_shot); };
    ASSERT_TRUE(b.waitForFrame(shot, menu, lineTimeout)) << menu(shot) << b.log();
    ASSERT_NO_FATAL_FAILURE(b.clickButton(ingameExit));
    ASSERT_TRUE(waitForLines(a, "DPN_MSGID_DESTROY_PLAYER", _leave)) << a.log();
  }

  // The lines of _log in which either layer of the network refuses a message: the session's
  // "Dropped game message" lines and their summaries, its "refused in part", the transport's
  // "Dropped message" lines and their summaries.
  static std::string refusals(const std::string& _log) {
    std::string found;
    size_t start = 0;
    while (start < _log.size()) {
      size_t end = _log.find('\n', start);
      if (end == std::string::npos) end = _log.size();
      const std::string line = _log.substr(start, end - start);
      if (line.find("Dropped ") != std::string::npos || line.find("refused") != std::string::npos) found += line + "\n";
      start = end + 1;
    }
    return found;
  }

  // The host's transport's line of connection attempts it dropped unfinished.
  static constexpr const char* ABANDONED_ATTEMPTS = "connection attempts: handshake not finished";
  // The refusal lines of _log that fail a test: refusals(), less the host's line of connection
  // attempts dropped unfinished when the test's link lets a joiner abandon an attempt
  // (abandonedAttemptsExpected): a joiner gives an attempt up after half a second and makes another,
  // and the host drops the one given up 2 s on. On the loopback no attempt takes that long.
  std::string failingRefusals(const std::string& _log) const {
    std::istringstream lines(refusals(_log));
    std::string failing;
    for (std::string line; std::getline(lines, line);)
      if (!abandonedAttemptsExpected || line.find(ABANDONED_ATTEMPTS) == std::string::npos) failing += line + "\n";
    return failing;
  }
  bool abandonedAttemptsExpected = false;

  // B leaves through the in-game menu, the host sees its player go and keeps Alpha alone with
  // _alphaKills kills and _alphaDeaths deaths; both end with Alt+F4.
  void leaveAndQuit(int _alphaDeaths, int _alphaKills = 0, size_t _leave = 1) {
    // B leaves through the in-game menu for the menus (the page it left from); the host sees its
    // player go and its scoreboard keeps Alpha alone.
    ASSERT_NO_FATAL_FAILURE(leave(_leave));
    ASSERT_TRUE(a.waitForLog("Scoreboard: 1. \"Alpha\" " + std::to_string(_alphaKills) + " " +
                             std::to_string(_alphaDeaths) + "\n"))
        << a.log();
    b.keepScreen("main_again");
    a.keepScreen("host_alone");

    // Neither game drops or refuses in part an honest message of the other's (unit states, flight
    // states, hits, kills); the joiner's level needs no loading-screen lookup; nobody is named after
    // a placement.
    EXPECT_EQ("", failingRefusals(a.log())) << a.log();
    EXPECT_EQ("", failingRefusals(b.log())) << b.log();
    EXPECT_EQ(std::string::npos, b.log().find("error: no loading screen")) << b.log();
    EXPECT_EQ(std::string::npos, a.log().find("\"player\"")) << a.log();
    EXPECT_EQ(std::string::npos, b.log().find("\"player\"")) << b.log();

    ASSERT_NO_FATAL_FAILURE(b.quit());
    ASSERT_NO_FATAL_FAILURE(a.quit());
  }

  // On games whose bombs reach across the spawn circle (bombsReachAcross): B drops a bomb that
  // takes A's fighter down, then A one that takes B's down, both boards giving each a kill; then
  // each drops a torpedo and fires its missiles at the other. Both boards come to the same
  // counts; B leaves and neither game logs a refusal of either network layer.
  void eachDropsABombAndATorpedoAndFiresMissiles() {
    ASSERT_NO_FATAL_FAILURE(a.bombsReachAcross());
    ASSERT_NO_FATAL_FAILURE(b.bombsReachAcross());
    ASSERT_NO_FATAL_FAILURE(hostAndJoin());
    // _side drops a bomb until both boards pass _done, as a player presses again when nothing came of
    // it: a busy game may read a key's press and release in one frame and take no launch. Three
    // drops at most (it carries four), each given 20 s.
    const auto bombUntil = [&](side_c& _side, const std::function<bool(side_c&)>& _done) {
      for (int drop = 0; drop < 3; ++drop) {
        if (_side.focus() != 0) return false;
        _side.launch("2", 1.0);
        const wait_budget_c end = _side.budget(std::chrono::seconds(20));
        while (!(_done(a) && _done(b)) && !end.over())
          std::this_thread::sleep_for(std::chrono::milliseconds(200));
        if (_done(a) && _done(b)) return true;
      }
      return false;
    };
    ASSERT_TRUE(bombUntil(b, boardHas("0 1", "1 0"))) << a.log() << "\n--- B ---\n" << b.log();
    b.keepScreen("bomb_kill");
    ASSERT_TRUE(waitForLines(a, "Spawned \"Alpha\"", 2)) << a.log();
    std::this_thread::sleep_for(std::chrono::seconds(2));

    const auto evened = boardHas("1 1", "1 1");
    ASSERT_TRUE(bombUntil(a, evened)) << a.log() << "\n--- B ---\n" << b.log();
    a.keepScreen("bomb_kill_back");
    // B's next fighter stands where no fighter does (each game counts the points of its own
    // fighters, and both came to the same next point: where A's stands since it came back), and lives.
    ASSERT_TRUE(waitForLines(b, "Spawned \"Bravo\"", 2)) << b.log();
    const auto lastSpawn = [](side_c& _side, const std::string& _name) {
      const std::string text = _side.log(), head = "Spawned \"" + _name + "\" at ";
      const size_t at = text.rfind(head);
      return at == std::string::npos ? std::string()
                                     : text.substr(at + head.size(), text.find('\n', at) - at - head.size());
    };
    EXPECT_NE(lastSpawn(a, "Alpha"), lastSpawn(b, "Bravo")) << a.log() << "\n--- B ---\n" << b.log();
    b.keepScreen("bravo_back");
    EXPECT_TRUE(evened(a) && evened(b)) << a.lastBoard() << "\n" << b.lastBoard();

    // Torpedoes and missiles, each at the other.
    ASSERT_NO_FATAL_FAILURE(b.launch("3", 1.0));
    ASSERT_EQ(0, a.focus());
    ASSERT_NO_FATAL_FAILURE(a.launch("3", 1.0));
    ASSERT_NO_FATAL_FAILURE(a.launch("1", 5.0));
    ASSERT_EQ(0, b.focus());
    ASSERT_NO_FATAL_FAILURE(b.launch("1", 5.0));
    // The last missiles' flights, kills and boards.
    std::this_thread::sleep_for(std::chrono::seconds(10));
    a.keepScreen("after_missiles");
    // Both boards come to the same kills and deaths: Alpha's kills, deaths, then Bravo's.
    const wait_budget_c agreed = a.budget(lineTimeout);
    while (counts(a.lastBoard()) != counts(b.lastBoard()) && !agreed.over())
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(counts(a.lastBoard()), counts(b.lastBoard())) << a.lastBoard() << "\n" << b.lastBoard();
    EXPECT_GE(counts(a.lastBoard())[0], 1) << a.lastBoard();
    EXPECT_GE(counts(a.lastBoard())[2], 1) << a.lastBoard();
    ASSERT_NO_FATAL_FAILURE(leave(1));
    EXPECT_EQ("", failingRefusals(a.log())) << a.log();
    EXPECT_EQ("", failingRefusals(b.log())) << b.log();
    ASSERT_NO_FATAL_FAILURE(b.quit());
    ASSERT_NO_FATAL_FAILURE(a.quit());
  }

  // What is wrong with the screenshot as the explosion of the fighter in the sight.
  static std::string explosionInSight(const screenshot_c& _shot) {
    const int x = _shot.width / 2, y = _shot.height / 2;
    const int glow = countPixels(_shot, x - GLOW_REACH, y - GLOW_REACH, x + GLOW_REACH, y + GLOW_REACH,
                                 [](const rgb_s& _c) { return _c.r >= 240 && _c.g >= 200 && _c.b >= 180; });
    return glow >= GLOW_PIXELS ? std::string()
                               : "no explosion in the sight: " + std::to_string(glow) + " pixels of its glow\n";
  }
  // The shooter's game shows the death it brought about as an explosion in its sight.
  static void seesTheExplosion(side_c& _shooter, const char* _keep) {
    screenshot_c shot;
    EXPECT_TRUE(_shooter.waitForFrame(shot, &explosionInSight, lineTimeout)) << explosionInSight(shot) << sketch(shot);
    _shooter.keep(_keep);
  }

  // What is wrong with the screenshot as the in-game menu: its "Back to Mission" and main-menu
  // buttons, at rest, hovered or pressed.
  std::string ingameMenu(const screenshot_c& _shot) const {
    return shows(_shot, ingameBack, interface_look::ABOUT_BUTTON) && shows(_shot, ingameExit, interface_look::START_BUTTON)
               ? std::string()
               : "no in-game menu\n";
  }
  static bool shows(const screenshot_c& _shot, const widget_rect_s& _button, const interface_look::rgb_s& _c) {
    const letterbox_s box(_shot.width, _shot.height, _button.pageWidth, _button.pageHeight);
    const rgb_s side = _shot.at(box.x(_button.left + 5), box.y(_button.centreY()));
    const int l = interface_look::HOVER_LIGHTER, d = interface_look::PRESSED_DARKER;
    // A button clicked shows pressed until the game has taken the release: a frame drawn before
    // that still shows the menu, whose "Back to Mission" has not yet been acted on.
    return near(side, _c.r, _c.g, _c.b) || near(side, _c.r + l, _c.g + l, _c.b + l) ||
           near(side, std::max(_c.r - d, 0), std::max(_c.g - d, 0), std::max(_c.b - d, 0));
  }
  const widget_rect_s ingameBack = widgetRect("menu/main.xml", "Ingame", "back_to_mission");
  const widget_rect_s ingameExit = widgetRect("menu/main.xml", "Ingame", "main_menu");

  int port = 0;
  side_c a{"A"};
  side_c b{"B"};
};

}  // namespace multiplayer_game
