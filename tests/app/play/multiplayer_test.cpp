// Two games on one machine play each other as new users would: each on its own X server with its
// own registry, home and configuration folders, both searching and hosting on 127.0.0.1 only on
// one free port. A: "Multiplayer" on the page "Main", the pilot "Alpha", "Host", then "Start" on
// the page "Server": the arena runs as host. B: "Multiplayer", the pilot "Bravo", "Refresh" lists
// A's game, its row selected and "Join": A's log welcomes "Bravo" and B's level comes up. Both
// fighters stand face to face on the spawn circle and both scoreboards list both pilots by name;
// B holds its fire: A's fighter goes down in an explosion in B's sight, both scoreboards give Bravo
// the kill, and A's fighter is back 5 s later; or A holds its fire: B's fighter goes down in an
// explosion in A's sight, both scoreboards give Alpha the kill, and B's fighter is back 5 s later. Neither game logs a refusal of either network layer. B leaves
// through the in-game menu, A's log sees its player go and its scoreboard keeps Alpha alone; or B
// leaves, joins again from the list, and A's process stands still for a few seconds while B's
// fighter goes on sending. Escape on B opens the in-game menu over its running level, and its
// "Back to Mission" returns to the flight. Alt+F4 ends both with status 0 and no critical error or
// sanitizer report.

#include "tests/app/play/multiplayer_game.h"

#include <cstring>
#include <sstream>
#include <string>

namespace {
namespace multiplayer_cases {

using namespace game_process;
using namespace multiplayer_game;

// The cases run as three suites of three, each a ctest test of its own (the executable's suites
// run side by side): each case starts two sanitized games and takes minutes on a busy machine,
// and nine in one suite came near its time limit. Kills and respawns; stalls and rejoins; the
// rest.
class multiplayer_kills_test : public multiplayer_test {};
class multiplayer_stall_test : public multiplayer_test {};

TEST_F(multiplayer_test, OneGameHostsTheOtherJoinsAndLeaves) {
  ASSERT_NO_FATAL_FAILURE(hostAndJoin());
  ASSERT_NO_FATAL_FAILURE(leaveAndQuit(0));
}

TEST_F(multiplayer_kills_test, TheJoinedGameShootsTheHostDownAndItComesBack) {
  ASSERT_NO_FATAL_FAILURE(hostAndJoin());
  // A's fighters so far: its next one is counted from these, whenever the waits below end (a busy
  // machine may take longer over them than the respawn delay).
  const size_t spawnsBefore = a.logLines("Spawned \"Alpha\"");
  ASSERT_EQ(1u, spawnsBefore) << a.log();
  // B holds its fire, aiming straight ahead: the mouse steers the aim by its motion, so the pointer
  // stays where the level found it (a move to the middle of the screen would turn the guns away).
  // The last look at A's log without the kill is when the kill had not yet been told: the kill came
  // after it.
  const std::string killed = "Scoreboard: 1. \"Bravo\" 1 0; 2. \"Alpha\" 0 1";
  ASSERT_EQ(0, b.focus());
  ASSERT_EQ(0, b.display("xdotool mousedown 1 >/dev/null 2>&1"));
  auto beforeKill = std::chrono::steady_clock::now();
  bool down = false;
  for (const wait_budget_c killEnd = a.budget(killTimeout); !down && !killEnd.over();) {
    const auto looked = std::chrono::steady_clock::now();
    down = a.log().find(killed) != std::string::npos;
    if (!down) {
      beforeKill = looked;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  b.display("xdotool mouseup 1 >/dev/null 2>&1");
  ASSERT_TRUE(down) << a.log() << "\n--- B ---\n" << b.log();
  seesTheExplosion(b, "explosion");
  ASSERT_TRUE(b.waitForLog(killed)) << b.log();
  a.keepScreen("host_shot_down");
  b.keepScreen("kill");

  // A's fighter is back, once, 5 s of game time after its death: game time never runs ahead of
  // the wall clock, so the first look that finds it comes at least that long after the last look
  // without the kill, however long the waits between took.
  const wait_budget_c respawnEnd = a.budget(lineTimeout);
  while (a.logLines("Spawned \"Alpha\"") == spawnsBefore && !respawnEnd.over())
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const double respawnAfter = std::chrono::duration<double>(std::chrono::steady_clock::now() - beforeKill).count();
  ASSERT_EQ(spawnsBefore + 1, a.logLines("Spawned \"Alpha\"")) << a.log();
  EXPECT_GE(respawnAfter, RESPAWN_SECONDS - RESPAWN_MARGIN);
  a.keepScreen("host_respawned");
  b.keepScreen("host_respawned_seen");

  ASSERT_NO_FATAL_FAILURE(leaveAndQuit(1));
}

// A holds its fire at B's fighter: its rounds hit B's fighter as the host's ghost of it, the host
// forwards the hits to B, whose fighter goes down; B reports the death and both scoreboards give
// Alpha the kill. B's fighter is back 5 s later, and the host takes it.
TEST_F(multiplayer_kills_test, TheHostShootsTheJoinedGameDownAndItComesBack) {
  ASSERT_NO_FATAL_FAILURE(hostAndJoin());
  const std::string killed = "Scoreboard: 1. \"Alpha\" 1 0; 2. \"Bravo\" 0 1";
  ASSERT_EQ(0, a.focus());
  ASSERT_EQ(0, a.display("xdotool mousedown 1 >/dev/null 2>&1"));
  const bool down = b.waitForLog(killed, killTimeout);
  a.display("xdotool mouseup 1 >/dev/null 2>&1");
  ASSERT_TRUE(down) << b.log() << "\n--- A ---\n" << a.log();
  seesTheExplosion(a, "explosion");
  ASSERT_TRUE(a.waitForLog(killed)) << a.log();
  a.keepScreen("client_shot_down");
  b.keepScreen("shot_down");

  // B's fighter is back after 5 s, the host's scoreboard shows it alive.
  const wait_budget_c respawnEnd = b.budget(lineTimeout);
  while (b.logLines("Spawned \"Bravo\"") < 2 && !respawnEnd.over())
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_EQ(2u, b.logLines("Spawned \"Bravo\"")) << b.log();
  a.keepScreen("client_respawned_seen");
  ASSERT_NO_FATAL_FAILURE(leaveAndQuit(0, 1));
}

// Each game's bomb reaches across the spawn circle (a copy of the data where its blast deals 200
// within 2000). B drops a bomb where its fighter stands: its blast takes A's fighter down through
// the host, which holds B's bomb as its ghost until B's kill of it, and both scoreboards give Bravo
// the kill. Once A's fighter is back, A drops its bomb: B's fighter goes down and both boards give
// Alpha the kill. B's next fighter comes on a point of the spawn circle where no fighter stands,
// and lives. Then each drops a torpedo (it breaks up on the ground, without a blast) and fires its
// missiles at the other. Both boards come to the same counts, and neither game logs a refusal of
// either network layer.
TEST_F(multiplayer_kills_test, EachDropsABombAndATorpedoAndFiresMissilesAndEveryKillShowsOnBothBoards) {
  ASSERT_NO_FATAL_FAILURE(eachDropsABombAndATorpedoAndFiresMissiles());
}

// B leaves and joins again from the server list, and its fighter stands on the ground; then A's
// process is stopped for 6 s (a host the system does not schedule on a loaded machine) while B's
// fighter goes on sending its state, and continued. Neither game logs a refusal of either layer:
// what B sent while A stood still was sent at its fighter's pace, and A takes all of it.
TEST_F(multiplayer_stall_test, TheJoinedGameRejoinsAndTheHostStallsWithoutARefusal) {
  ASSERT_NO_FATAL_FAILURE(hostAndJoin());
  ASSERT_NO_FATAL_FAILURE(leave(1));
  ASSERT_NO_FATAL_FAILURE(b.waitForPage("Multiplayer", "multiplayer_page"));
  ASSERT_TRUE(a.waitForLog("Scoreboard: 1. \"Alpha\" 0 0\n")) << a.log();
  ASSERT_NO_FATAL_FAILURE(joinFromTheList(2));
  ASSERT_TRUE(waitForLines(a, "Scoreboard: 1. \"Alpha\" 0 0; 2. \"Bravo\" 0 0", 2)) << a.log();
  b.keepScreen("rejoined");

  // The host stands still, then runs on; B's unit states of the while wait for it.
  const size_t statesBefore = a.logLines("Dropped");
  ASSERT_EQ(0, a.signal(SIGSTOP));
  std::this_thread::sleep_for(std::chrono::seconds(6));
  ASSERT_EQ(0, a.signal(SIGCONT));
  // A's frames run again: its scoreboard is told once more when B leaves below; meanwhile both
  // play on for a while, long enough for A to have read everything B sent.
  std::this_thread::sleep_for(std::chrono::seconds(15));
  a.keepScreen("host_after_stall");
  EXPECT_EQ(statesBefore, a.logLines("Dropped")) << refusals(a.log());
  ASSERT_NO_FATAL_FAILURE(leaveAndQuit(0, 0, 2));
}

// A holds its fire at B's fighter until it goes down; then A's whole process is stopped for 6 s
// (a host the system does not run for a while), in which B's next fighter comes 5 s after its
// death, and B holds its fire from it until some seconds after A runs again. A takes that fighter
// once it runs again, and what B fired from it while A held it back goes without a word. A then
// leaves its match through the in-game menu, B finds itself back on "Multiplayer", A hosts a second
// match from "Server" and B joins it from the list: A welcomes "Bravo" once more and both are listed
// afresh. Neither game logs a refusal of either network layer in either match.
TEST_F(multiplayer_stall_test, TheHostStallsBetweenADeathAndTheNextFighterThenHostsASecondMatch) {
  ASSERT_NO_FATAL_FAILURE(hostAndJoin());
  const std::string killed = "Scoreboard: 1. \"Alpha\" 1 0; 2. \"Bravo\" 0 1";
  ASSERT_EQ(0, a.focus());
  ASSERT_EQ(0, a.display("xdotool mousedown 1 >/dev/null 2>&1"));
  const bool down = b.waitForLog(killed, killTimeout);
  a.display("xdotool mouseup 1 >/dev/null 2>&1");
  ASSERT_TRUE(down) << b.log() << "\n--- A ---\n" << a.log();
  const size_t bravoSpawns = b.logLines("Spawned \"Bravo\"");
  ASSERT_EQ(0, a.signal(SIGSTOP));
  const auto stopped = std::chrono::steady_clock::now();
  // B fires as soon as its next fighter is made (or at the end of the stall on a slow machine).
  while (b.logLines("Spawned \"Bravo\"") == bravoSpawns &&
         std::chrono::steady_clock::now() < stopped + std::chrono::seconds(6))
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_EQ(0, b.focus());
  ASSERT_EQ(0, b.display("xdotool mousedown 1 >/dev/null 2>&1"));
  std::this_thread::sleep_until(stopped + std::chrono::seconds(6));
  ASSERT_EQ(0, a.signal(SIGCONT));
  const bool respawned = waitForLines(b, "Spawned \"Bravo\"", 2);
  std::this_thread::sleep_for(std::chrono::seconds(4));
  b.display("xdotool mouseup 1 >/dev/null 2>&1");
  ASSERT_TRUE(respawned) << b.log();
  ASSERT_TRUE(a.waitForLog(killed)) << a.log();
  // Long enough for A to have read and taken all B sent while it stood still.
  std::this_thread::sleep_for(std::chrono::seconds(10));
  a.keepScreen("host_after_stall");
  EXPECT_EQ("", refusals(a.log())) << a.log();
  EXPECT_EQ("", refusals(b.log())) << b.log();

  // A leaves its match; B's session ends with it.
  ASSERT_EQ(0, a.focus());
  ASSERT_EQ(0, a.key("Escape"));
  screenshot_c shot;
  const auto menu = [&](const screenshot_c& _shot) { return ingameMenu(_shot); };
  ASSERT_TRUE(a.waitForFrame(shot, menu, lineTimeout)) << menu(shot) << a.log();
  ASSERT_NO_FATAL_FAILURE(a.clickButton(ingameExit));
  ASSERT_NO_FATAL_FAILURE(a.waitForPage("Server", "server_again"));
  ASSERT_NO_FATAL_FAILURE(b.waitForPage("Multiplayer", "multiplayer_again"));
  // B is told that the host left; it gave nothing up for silence.
  ASSERT_NO_FATAL_FAILURE(gameEndedNotice("host_left"));
  EXPECT_NE(std::string::npos, b.log().find("Server has closed your connection!")) << b.log();
  EXPECT_EQ(std::string::npos, b.log().find("The host stopped answering")) << b.log();

  // The second match, searched for once its level runs.
  const size_t spawnsBefore = a.logLines("Spawned \"Alpha\"");
  ASSERT_NO_FATAL_FAILURE(a.click("Server", "start"));
  ASSERT_TRUE(waitForLines(a, "server is running", 2)) << a.log();
  ASSERT_TRUE(waitForLines(a, "Spawned \"Alpha\"", spawnsBefore + 1)) << a.log();
  ASSERT_NO_FATAL_FAILURE(joinFromTheList(2));
  ASSERT_TRUE(waitForLines(b, "Spawned \"Bravo\"", 3)) << b.log();
  ASSERT_TRUE(waitForLines(a, "Scoreboard: 1. \"Alpha\" 0 0; 2. \"Bravo\" 0 0", 2)) << a.log();
  b.keepScreen("joined_second_match");
  ASSERT_NO_FATAL_FAILURE(leaveAndQuit(0, 0, a.logLines("DPN_MSGID_DESTROY_PLAYER") + 1));
}

// A's process stops in the middle of the match (as a host that hangs): B's game waits some 10 to
// 16 s without a word from it, then gives the match up and is back on "Multiplayer" with the
// notice that the host stopped answering, at once: sooner than the 8 s of game time a match that
// is over shows its last scores (game time never runs ahead of the wall clock), however busy the
// machine is while the menus start. A, run again, ends with B gone.
TEST_F(multiplayer_stall_test, AHostThatStopsAnsweringIsGivenUpAndTheJoinedGameSaysSo) {
  ASSERT_NO_FATAL_FAILURE(hostAndJoin());
  ASSERT_EQ(0, a.signal(SIGSTOP));
  const bool givenUp = b.waitForLog("The host stopped answering: nothing came from it for ");
  const auto givenUpAt = std::chrono::steady_clock::now();
  ASSERT_EQ(0, a.signal(SIGCONT));
  ASSERT_TRUE(givenUp) << b.log();
  ASSERT_NO_FATAL_FAILURE(b.waitForPage("Multiplayer", "host_silent_page"));
  const double told = std::chrono::duration<double>(std::chrono::steady_clock::now() - givenUpAt).count();
  EXPECT_LT(told, 7.0) << b.log();
  ASSERT_NO_FATAL_FAILURE(gameEndedNotice("host_silent"));
  ASSERT_NO_FATAL_FAILURE(b.quit());
  ASSERT_EQ(0, a.focus());
  ASSERT_NO_FATAL_FAILURE(a.quit());
}

// B clicks Join with no game chosen and no address typed: the message "No game to join" says what
// to do. B then joins an address where no game is hosted: it is back on "Multiplayer" with a notice
// that names the address as the player typed it, host and port, and what to do, and its log tells
// why. On an 800 x 600 and on a 1024 x 768 screen the text of each stays within its dialog: no
// more pixels of its colour left and right of the dialog's panel than the page alone shows there.
TEST_F(multiplayer_test, JoinNoticesFitTheirDialogsAndAJoinWithoutAHostEndsOnTheMultiplayerPage) {
  const std::pair<int, int> screens[] = {{800, 600}, {1024, 768}};
  for (const auto& size : screens) {
    SCOPED_TRACE(std::to_string(size.first) + " x " + std::to_string(size.second));
    b.close();
    b.screen(size.first, size.second);
    b.open();
    const std::string name = std::to_string(size.first);
    b.start();
    ASSERT_TRUE(b.window()) << b.log();
    ASSERT_NO_FATAL_FAILURE(b.waitForPage("Main", "main"));
    ASSERT_EQ(0, b.focus());
    ASSERT_NO_FATAL_FAILURE(b.openMultiplayer());
    ASSERT_NO_FATAL_FAILURE(b.waitForPage("Multiplayer", "multiplayer_page"));
    ASSERT_NO_FATAL_FAILURE(b.type("Multiplayer", "pilot_name", "Bravo"));
    screenshot_c page;
    ASSERT_TRUE(b.waitForFrame(page, [&](const screenshot_c& _shot) { return b.titled(_shot, "Multiplayer"); },
                               lineTimeout));
    const int besideMessage = b.textOutside(page, "Message", "text2");
    const int besideNotice = b.textOutside(page, "Notice", "notice");

    const widget_rect_s join = widgetRect("menu/main.xml", "Multiplayer", "join");
    screenshot_c shot;
    const auto message = [&](const screenshot_c& _shot) { return b.message(_shot, "Multiplayer"); };
    ASSERT_TRUE(b.clickUntil(join.centreX(), join.centreY(), message, shot)) << message(shot) << b.log();
    b.keep("no_game_" + name);
    EXPECT_LE(b.textOutside(shot, "Message", "text2"), besideMessage);
    // OK closes the message: the page is back without it.
    const widget_rect_s ok = widgetRect("menu/dialogs.xml", "Message", "Button1");
    const auto closed = [&](const screenshot_c& _shot) {
      return message(_shot).empty() ? std::string("the message is still open\n") : b.titled(_shot, "Multiplayer");
    };
    ASSERT_TRUE(b.clickUntil(ok.centreX(), ok.centreY(), closed, shot)) << closed(shot) << b.log();

    ASSERT_NO_FATAL_FAILURE(b.type("Multiplayer", "ip", "127.0.0.1"));
    ASSERT_NO_FATAL_FAILURE(b.click("Multiplayer", "join"));
    const std::string failed = "The join of the game at 127.0.0.1:" + std::to_string(port) + " failed: ";
    ASSERT_TRUE(b.waitForLog(failed)) << b.log();
    const auto notice = [&](const screenshot_c& _shot) { return b.notice(_shot, "Multiplayer"); };
    ASSERT_TRUE(b.waitForFrame(shot, notice, lineTimeout)) << notice(shot) << b.log();
    b.keep("join_failed_" + name);
    EXPECT_LE(b.textOutside(shot, "Notice", "notice"), besideNotice);
    EXPECT_EQ(std::string::npos, b.log().find("Spawned")) << b.log();
    ASSERT_NO_FATAL_FAILURE(b.quit());
  }
}

// Escape on the joined game opens the in-game menu over its running level (a network game does
// not pause); its "Back to Mission" closes it and the level shows again, sky above the horizon.
TEST_F(multiplayer_test, EscapeOpensTheIngameMenuOnTheJoinedGameAndBackToMissionReturnsToFlight) {
  ASSERT_NO_FATAL_FAILURE(hostAndJoin());
  const widget_rect_s& back = ingameBack;
  ASSERT_EQ(0, b.focus());
  ASSERT_EQ(0, b.key("Escape"));
  screenshot_c shot;
  const auto menu = [&](const screenshot_c& _shot) { return ingameMenu(_shot); };
  ASSERT_TRUE(b.waitForFrame(shot, menu, lineTimeout)) << menu(shot) << b.log();
  b.keep("client_ingame");
  ASSERT_NO_FATAL_FAILURE(b.clickButton(back));
  const auto flying = [&](const screenshot_c& _shot) {
    std::string wrong;
    if (shows(_shot, back, interface_look::ABOUT_BUTTON)) wrong += "the in-game menu is still shown\n";
    if (!sky_watch_c::blue(sky_watch_c::skyOf(_shot))) wrong += "sky " + describe(sky_watch_c::skyOf(_shot)) + "\n";
    return wrong;
  };
  ASSERT_TRUE(b.waitForFrame(shot, flying, lineTimeout)) << flying(shot) << b.log();
  b.keep("client_back_to_mission");
  ASSERT_NO_FATAL_FAILURE(leaveAndQuit(0));
}

}  // namespace multiplayer_cases
}  // namespace
