// Two games play each other over a laggy, lossy link: every datagram between them passes a relay on
// the loopback (udp_relay.h) that holds it 150 ms and drops a seeded 5 % of each direction. A hosts
// on its own port; B's port (VO_NET_PORT) is the relay's, so B's search asks the relay, the host
// answers the relay (it answers the address a datagram came from), and the row B joins names the
// relay: B's log shows the join of 127.0.0.1 at the relay's port. The transport carries no address
// in what it sends (a search answer is read for its sender's address; a connection's datagrams
// name the connection by number), so nothing B or A sends leads past the relay.
//
// Honest play over that link lands, and is credited on both scoreboards, with no refusal line in
// either log. On the shipped data: B's guns take A's fighter down, B leaves and joins again (its
// next fighter then stands opposite A's: each game counts the spawn circle's points from the count
// its join answer gave it), and A's missiles take B's down; and in the other order, B's missiles,
// then A's guns. On a copy of the data in which the bomb's blast reaches across the spawn circle
// (the shipped bomb's 120 within 25 reaches nothing from a fighter standing on it), bombs each way,
// torpedoes, missiles, as the two-game test on the loopback flies them. And every weapon of the
// shipped fighter fired by the joined game at the host's fighter, each judged by the host: its
// missiles, its guns, its bomb (on the copy), then the host's bomb back, and a torpedo each way. The
// relay took datagrams both ways and dropped some of each.

#include "tests/app/play/multiplayer_game.h"
#include "tests/app/play/udp_relay.h"

#include <iostream>
#include <string>
#include <vector>

namespace {
namespace multiplayer_relay_cases {

using namespace game_process;
using namespace multiplayer_game;

// The link: one way's delay, each direction's dropped share, and the seed of the drops (a run is
// the same link each time: the same datagrams of each direction's order are dropped).
constexpr auto LINK_DELAY = std::chrono::milliseconds(150);
constexpr double LINK_DROP = 0.05;
constexpr uint32_t LINK_SEED = 162;
// A relay ends within a moment of SIGTERM; the bound only ends the wait for one that does not.
constexpr auto RELAY_STOP_TIMEOUT = std::chrono::seconds(10);
// A kill over the link: the guns' rounds, or a missile's flight, and the kill's reports both ways;
// generous for a busy machine.
constexpr auto RELAY_KILL_TIMEOUT = std::chrono::seconds(120);
// Missiles launched at most this often, each launch held this long; each given MISSILE_WAIT.
constexpr int MISSILE_LAUNCHES = 3;
constexpr double MISSILE_HOLD_SECONDS = 4.0;
constexpr auto MISSILE_WAIT = std::chrono::seconds(40);
// Bombs dropped at most this often, each given BOMB_WAIT for its fall, its blast and the kill's
// reports both ways.
constexpr int BOMB_DROPS = 3;
constexpr auto BOMB_WAIT = std::chrono::seconds(30);
// A torpedo's drop from a standing fighter, its end on the ground and the reports both ways.
constexpr auto TORPEDO_WAIT = std::chrono::seconds(10);

// The two games of multiplayer_test, B's link to A through the relay.
class multiplayer_relay_test : public multiplayer_test {
protected:
  void SetUp() override {
    multiplayer_test::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    folder = boost::filesystem::path(testScratchDir()) /
             ("play-" + std::string(info->test_suite_name()) + "." + info->name() + "-relay");
    boost::filesystem::remove_all(folder);
    boost::filesystem::create_directories(folder);
    udp_relay_c::settings_s link;
    link.target = uint16_t(port);
    link.delay = LINK_DELAY;
    link.drop = LINK_DROP;
    link.seed = LINK_SEED;
    link.summary = (folder / "relay.txt").string();
    std::string why;
    ASSERT_TRUE(relay.start(link, why)) << why;
    // A hosts on its own port; B knows only the relay's, and its join must name it.
    // A joiner's connection attempt takes a round trip of 300 ms and more; one whose datagram is
    // lost outlasts the half second after which the joiner makes another (failingRefusals).
    abandonedAttemptsExpected = true;
    a.netPort = port;
    b.netPort = relay.port();
    port = relay.port();
    std::cout << "relay: 127.0.0.1:" << relay.port() << " -> 127.0.0.1:" << link.target << ", "
              << LINK_DELAY.count() << " ms each way, " << LINK_DROP * 100 << " % dropped, seed " << LINK_SEED
              << std::endl;
  }
  void TearDown() override {
    if (relay.running()) {
      std::string why;
      EXPECT_TRUE(relay.stop(RELAY_STOP_TIMEOUT, why)) << why;
    }
    multiplayer_test::TearDown();
  }

  // Once both games have ended: the relay ends on SIGTERM and tells what it carried: datagrams
  // both ways, some of each direction dropped, none refused or past its hold limit. The host's
  // lines of connection attempts given up are told.
  void relayCarriedTheGame() {
    std::istringstream lines(a.log());
    for (std::string line; std::getline(lines, line);)
      if (line.find(ABANDONED_ATTEMPTS) != std::string::npos) std::cout << "the host: " << line << std::endl;
    std::string why;
    ASSERT_TRUE(relay.stop(RELAY_STOP_TIMEOUT, why)) << why;
    const udp_relay_c::counts_s link = udp_relay_c::readSummary((folder / "relay.txt").string());
    std::cout << "relay summary:\n" << link.text << std::flush;
    ASSERT_TRUE(link.read) << link.text;
    EXPECT_GT(link.toTarget, 100u) << link.text;
    EXPECT_GT(link.toSenders, 100u) << link.text;
    EXPECT_GT(link.droppedToTarget, 0u) << link.text;
    EXPECT_GT(link.droppedToSenders, 0u) << link.text;
    EXPECT_EQ(0u, link.refused) << link.text;
    EXPECT_EQ(0u, link.overflow) << link.text;
  }

  // The board counts (multiplayer_test::counts) once _shooter's pilot has one kill more and the
  // other pilot one death more than the host's board shows now.
  std::vector<int> oneKillMore(const side_c& _shooter) {
    std::vector<int> expected = counts(a.lastBoard());
    const bool alpha = &_shooter == &a;
    expected[alpha ? 0 : 2] += 1;
    expected[alpha ? 3 : 1] += 1;
    return expected;
  }
  bool bothBoards(const std::vector<int>& _expected) {
    return counts(a.lastBoard()) == _expected && counts(b.lastBoard()) == _expected;
  }
  std::string boards() const { return "A: " + a.lastBoard() + "\nB: " + b.lastBoard() + "\n"; }

  // _shooter holds its guns' fire at the other fighter, standing opposite, until both boards give
  // it the kill.
  void gunKill(side_c& _shooter) {
    const std::vector<int> expected = oneKillMore(_shooter);
    ASSERT_EQ(0, _shooter.focus());
    ASSERT_EQ(0, _shooter.display("xdotool mousedown 1 >/dev/null 2>&1"));
    const wait_budget_c end = _shooter.budget(RELAY_KILL_TIMEOUT);
    while (!bothBoards(expected) && !end.over()) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    _shooter.display("xdotool mouseup 1 >/dev/null 2>&1");
    ASSERT_TRUE(bothBoards(expected)) << "no gun kill on both boards\n"
                                      << boards() << a.log() << "\n--- B ---\n"
                                      << b.log();
  }
  // _shooter launches its missiles at the other fighter, standing opposite, until both boards give
  // it the kill: a missile deals 80, a fighter has 100; a busy game may take no launch from a
  // press, and the player presses again.
  void missileKill(side_c& _shooter) {
    const std::vector<int> expected = oneKillMore(_shooter);
    for (int launch = 0; launch < MISSILE_LAUNCHES && !bothBoards(expected); ++launch) {
      ASSERT_EQ(0, _shooter.focus());
      ASSERT_NO_FATAL_FAILURE(_shooter.launch("1", MISSILE_HOLD_SECONDS));
      const wait_budget_c end = _shooter.budget(MISSILE_WAIT);
      while (!bothBoards(expected) && !end.over()) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    ASSERT_TRUE(bothBoards(expected)) << "no missile kill on both boards\n"
                                      << boards() << a.log() << "\n--- B ---\n"
                                      << b.log();
  }
  // _shooter drops its bomb until both boards give it the kill, as a player presses again when
  // nothing came of it (a busy game may read a key's press and release in one frame and take no
  // launch): three drops at most of the four it carries, each given BOMB_WAIT.
  void bombKill(side_c& _shooter) {
    const std::vector<int> expected = oneKillMore(_shooter);
    for (int drop = 0; drop < BOMB_DROPS && !bothBoards(expected); ++drop) {
      ASSERT_EQ(0, _shooter.focus());
      ASSERT_NO_FATAL_FAILURE(_shooter.launch("2", 1.0));
      const wait_budget_c end = _shooter.budget(BOMB_WAIT);
      while (!bothBoards(expected) && !end.over()) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    ASSERT_TRUE(bothBoards(expected)) << "no bomb kill on both boards\n"
                                      << boards() << a.log() << "\n--- B ---\n"
                                      << b.log();
  }
  // Each drops a torpedo, B at A first: it falls from the standing fighter onto the dry ground and
  // breaks up there without a blast. Both games are given TORPEDO_WAIT of their own processor time
  // for the torpedoes' flights and their ends to reach the other (a torpedo lives 40 s at most);
  // the boards stay as they were.
  void torpedoesBreakUpOnTheGround() {
    const std::vector<int> before = counts(a.lastBoard());
    ASSERT_EQ(0, b.focus());
    ASSERT_NO_FATAL_FAILURE(b.launch("3", 1.0));
    ASSERT_EQ(0, a.focus());
    ASSERT_NO_FATAL_FAILURE(a.launch("3", 1.0));
    const wait_budget_c host = a.budget(TORPEDO_WAIT), joined = b.budget(TORPEDO_WAIT);
    while (!host.over() || !joined.over()) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(bothBoards(before)) << "a torpedo on the ground counted\n" << boards();
  }
  // The host's fighter, killed, is back; then B leaves and joins again: its next fighter stands
  // opposite the host's.
  void hostBackThenRejoin() {
    ASSERT_TRUE(waitForLines(a, "Spawned \"Alpha\"", 2)) << a.log();
    ASSERT_NO_FATAL_FAILURE(leave(1));
    ASSERT_NO_FATAL_FAILURE(b.waitForPage("Multiplayer", "multiplayer_again"));
    ASSERT_NO_FATAL_FAILURE(joinFromTheList(2));
    // Both fighters on the spawn circle, opposite: each other's place mirrored about its middle.
    const auto lastSpawn = [](side_c& _side, const std::string& _name) {
      const std::string text = _side.log(), head = "Spawned \"" + _name + "\" at (";
      const size_t at = text.rfind(head);
      double x = 0, y = 0, z = 0;
      char comma = 0;
      if (at != std::string::npos) std::istringstream(text.substr(at + head.size())) >> x >> comma >> y >> comma >> z;
      return std::vector<double>{x, z};
    };
    const std::vector<double> alpha = lastSpawn(a, "Alpha"), bravo = lastSpawn(b, "Bravo");
    EXPECT_NEAR(alpha[0], -bravo[0], 1.0) << a.log() << "\n--- B ---\n" << b.log();
    EXPECT_NEAR(alpha[1], -bravo[1], 1.0) << a.log() << "\n--- B ---\n" << b.log();
    // Both boards list both pilots alike again before the next kill is counted from them.
    const auto agreed = [&] {
      const std::vector<int> host = counts(a.lastBoard());
      return host == counts(b.lastBoard()) && host[0] >= 0 && host[2] >= 0;
    };
    const wait_budget_c listed = a.budget(lineTimeout);
    while (!agreed() && !listed.over()) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(agreed()) << "the boards do not list both pilots alike after the join\n" << boards();
    // A moment for both games to take the new fighter.
    std::this_thread::sleep_for(std::chrono::seconds(3));
  }

  boost::filesystem::path folder;
  udp_relay_c relay;
};

// Each case starts two sanitized games and takes minutes on a busy machine: the guns and missiles
// of the shipped data in one suite, the ordnance of the changed copy in another, every weapon of
// the fighter fired by the joined game in a third.
class multiplayer_relay_ordnance_test : public multiplayer_relay_test {};
class multiplayer_relay_weapons_test : public multiplayer_relay_test {};

TEST_F(multiplayer_relay_test, TheJoinedGamesGunsThenTheHostsMissilesKillThroughALaggyLossyLink) {
  ASSERT_NO_FATAL_FAILURE(hostAndJoin());
  ASSERT_NO_FATAL_FAILURE(gunKill(b));
  b.keepScreen("gun_kill");
  ASSERT_NO_FATAL_FAILURE(hostBackThenRejoin());
  ASSERT_NO_FATAL_FAILURE(missileKill(a));
  a.keepScreen("missile_kill");
  ASSERT_NO_FATAL_FAILURE(leaveAndQuit(1, 1, 2));
  ASSERT_NO_FATAL_FAILURE(relayCarriedTheGame());
}

TEST_F(multiplayer_relay_test, TheJoinedGamesMissilesThenTheHostsGunsKillThroughALaggyLossyLink) {
  ASSERT_NO_FATAL_FAILURE(hostAndJoin());
  ASSERT_NO_FATAL_FAILURE(missileKill(b));
  b.keepScreen("missile_kill");
  ASSERT_NO_FATAL_FAILURE(hostBackThenRejoin());
  ASSERT_NO_FATAL_FAILURE(gunKill(a));
  a.keepScreen("gun_kill");
  ASSERT_NO_FATAL_FAILURE(leaveAndQuit(1, 1, 2));
  ASSERT_NO_FATAL_FAILURE(relayCarriedTheGame());
}

// Every weapon of the shipped fighter (its guns; missile, bomb and torpedo, weapons 1, 5, 6 of
// planes/demo_fighter.lua) fired by the joined game at the host's fighter over the laggy, lossy
// link: the host judges each of B's hits and blasts by where its fighter was when they were dealt,
// and takes every honest one. B's missiles take A's fighter down; B leaves and joins again to stand
// opposite it, and its guns take it down; then its bomb, and A's bomb B's fighter back. Each kill
// is credited on both boards. Then each drops a torpedo: on the arena's dry ground it breaks up
// without a blast (it runs and goes off only on the water), so both boards stay as they were. No
// layer of either game refuses a message of the other. The games run on the copy of the data in
// which the bomb's blast reaches across the spawn circle (the shipped bomb's 120 within 25 reaches
// nothing from a fighter standing on it); the guns, the missile and the torpedo are the shipped ones.
TEST_F(multiplayer_relay_weapons_test, EveryWeaponOfTheFighterLandsThroughALaggyLossyLink) {
  ASSERT_NO_FATAL_FAILURE(a.bombsReachAcross());
  ASSERT_NO_FATAL_FAILURE(b.bombsReachAcross());
  ASSERT_NO_FATAL_FAILURE(hostAndJoin());
  ASSERT_NO_FATAL_FAILURE(missileKill(b));
  b.keepScreen("missile_kill");
  ASSERT_NO_FATAL_FAILURE(hostBackThenRejoin());
  ASSERT_NO_FATAL_FAILURE(gunKill(b));
  b.keepScreen("gun_kill");
  ASSERT_TRUE(waitForLines(a, "Spawned \"Alpha\"", 3)) << a.log();
  ASSERT_NO_FATAL_FAILURE(bombKill(b));
  b.keepScreen("bomb_kill");
  ASSERT_TRUE(waitForLines(a, "Spawned \"Alpha\"", 4)) << a.log();
  ASSERT_NO_FATAL_FAILURE(bombKill(a));
  a.keepScreen("bomb_kill_back");
  ASSERT_TRUE(waitForLines(b, "Spawned \"Bravo\"", 3)) << b.log();
  ASSERT_NO_FATAL_FAILURE(torpedoesBreakUpOnTheGround());
  const std::vector<int> last = counts(a.lastBoard());
  ASSERT_NO_FATAL_FAILURE(leaveAndQuit(last[1], last[0], 2));
  ASSERT_NO_FATAL_FAILURE(relayCarriedTheGame());
}

TEST_F(multiplayer_relay_ordnance_test, BombsTorpedoesAndMissilesFlyThroughALaggyLossyLink) {
  ASSERT_NO_FATAL_FAILURE(eachDropsABombAndATorpedoAndFiresMissiles());
  ASSERT_NO_FATAL_FAILURE(relayCarriedTheGame());
}

}  // namespace multiplayer_relay_cases
}  // namespace
