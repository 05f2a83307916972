// The host's limits on what its players make it do, on a clock that moves only when told: the rates
// of join and hit requests, the period of the log's summary lines, the scoreboard lines of a kill
// farm, the uid blocks of players who join again and again, the fighter explosions alive at once and the
// pace of join answers to one address.
#include "game/mission/multiplayer/multiplayer_session.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "app/net/directplay_net.h"
#include "app/net/net_clock.h"
#include "tests/game/mission/multiplayer/session_fakes.h"

using namespace game_message;

namespace {

const uint16_t HOST_PLAYER = 1, BLUE_PLAYER = 7, RED_PLAYER = 9;
const uint32_t HOST_UNIT = 900;

// A level whose network image moves the uid counter on as the object manager's does: by 10 for
// the save and 10000 more for the network.
class counting_level_c : public test_level_c {
public:
  std::vector<uint8_t> saveLevelImage() override
  {
    uidCounter += object_manager_c::SAVE_UID_STEP + object_manager_c::NETWORK_UID_STEP;
    return test_level_c::saveLevelImage();
  }
};

class session_limits_test : public ::testing::Test {
protected:
  void SetUp() override
  {
    setNetClock(&clock);
    net = std::make_unique<recording_net_c>(HOST_PLAYER);
    level.imageUids = 20010;
    level.uidCounter = 50000;
    session_settings_s settings;
    settings.mode = 1;
    settings.gameName = "arena";
    session = std::make_unique<multiplayer_session_c>(*net, level, settings);
    level.session = session.get();
    peer = net->addPeer(BLUE_PLAYER);
    other = net->addPeer(RED_PLAYER);
  }
  void TearDown() override
  {
    level.session = nullptr;
    session.reset();
    setNetClock(nullptr);
  }
  bool check(int _type, net_message_c& _body, net_player_c* _from, bool _relay = false)
  {
    return multiplayer_session_c::peerCheck(_type, _relay, _body, *_from, session.get());
  }
  void deliver(int _type, net_message_c& _m, net_player_c* _from) { session->processMessages(_type, _m, _from); }
  // _from joins (asks for the level); the first uid of the block its answer hands out.
  uint32_t join(net_player_c* _from)
  {
    net_message_c empty;
    const size_t sent = net->sent.size();
    deliver(JOIN_REQUEST, empty, _from);
    for (size_t i = sent; i < net->sent.size(); ++i) {
      if (net_word::type(net->sent[i].word) != JOIN_ANSWER || net->sent[i].to != _from->id) continue;
      net_message_c body;
      body.appendBytes(net->sent[i].body.data(), net->sent[i].body.size());
      join_answer_s answer;
      const char* why = nullptr;
      return read(body, answer, why) ? multiplayer_session_c::uidCounterOf(answer.image) : 0;
    }
    return 0;
  }
  void leave(net_player_c* _from)
  {
    net_message_c left;
    left.writeShort(_from->id);
    deliver(directplay_net_c::player_left, left, nullptr);
  }
  // _from announces its missile _uid, launched from its fighter (given it when it has none);
  // whether the host made it.
  bool announce(net_player_c* _from, uint32_t _uid)
  {
    const player_record_c* record = session->findRecord(int16_t(_from->id));
    if (!record || !record->fighter)
      session->updatePlayer(level.add(level.nextUid++, OBJ_SHADOW_FIGHTER, int16_t(_from->id)), 1, 0, 0);
    object_announce_s a;
    a.sender = a.owner = int16_t(_from->id);
    a.uid = _uid;
    a.image = alaImage(std::to_string(OBJ_MISSILE) + " " + std::to_string(_uid) + " " + std::to_string(_from->id) + " m");
    net_message_c m;
    EXPECT_TRUE(write(m, a));
    deliver(OBJECT_ANNOUNCE, m, _from);
    return level.findObject(_uid) != nullptr;
  }
  // A hit request on the host's fighter HOST_UNIT, fired by _shooter.
  static net_message_c hitOnHost(uint32_t _shooter, float _damage)
  {
    hit_s hit;
    hit.owner = HOST_PLAYER;
    hit.uid = HOST_UNIT;
    hit.damage = _damage;
    hit.shooter = _shooter;
    net_message_c body;
    write(body, hit);
    return body;
  }
  // Blue's unit state of its unit _uid, at the origin.
  static net_message_c stateOf(uint32_t _uid)
  {
    unit_state_s state;
    state.sender = BLUE_PLAYER;
    state.uid = _uid;
    state.energy = 100.0f;
    net_message_c body;
    write(body, state);
    return body;
  }
  size_t lines(const std::string& _text) const { return linesWith(level.lines, _text); }
  size_t events(const std::string& _text) const { return linesWith(level.events, _text); }

  manual_net_clock_c clock;
  counting_level_c level;
  std::unique_ptr<recording_net_c> net;
  std::unique_ptr<multiplayer_session_c> session;
  net_player_c* peer = nullptr;
  net_player_c* other = nullptr;
};

}  // namespace

// One join request is answered at once; the next not before five seconds have passed.
TEST_F(session_limits_test, JoinRequestsAreAnsweredOnceEveryFiveSeconds) {
  net_message_c empty;
  EXPECT_TRUE(check(JOIN_REQUEST, empty, peer));
  EXPECT_FALSE(check(JOIN_REQUEST, empty, peer));
  clock.advance(4.9);
  EXPECT_FALSE(check(JOIN_REQUEST, empty, peer));
  clock.advance(0.1);
  EXPECT_TRUE(check(JOIN_REQUEST, empty, peer));
  EXPECT_FALSE(check(JOIN_REQUEST, empty, peer));
  // Another player has a bucket of his own.
  EXPECT_TRUE(check(JOIN_REQUEST, empty, other));
}

// Hit requests: a burst of 16, then 120 a second (a fighter's guns hitting 30 ghosts a second,
// four times over): a tenth of a second refills 12.
TEST_F(session_limits_test, HitRequestsComeAtMostAHundredAndTwentyASecond) {
  level.add(HOST_UNIT, OBJ_PLAYER_FIGHTER, HOST_PLAYER);
  // The sender's own fighter, beside the one it hits, fires them.
  const uint32_t blueFighter = HOST_UNIT + 1;
  session->updatePlayer(level.add(blueFighter, OBJ_SHADOW_FIGHTER, BLUE_PLAYER), 1, 0, 0);
  net_message_c body = hitOnHost(blueFighter, 1.0f);
  auto passed = [&] {
    int n = 0;
    for (int i = 0; i < 40; ++i) n += check(HIT_REQUEST, body, peer);
    return n;
  };
  EXPECT_EQ(16, passed());
  clock.advance(0.1);
  EXPECT_EQ(12, passed());
  clock.advance(0.05);
  EXPECT_EQ(6, passed());
  // 0.13 s more makes 15.6: a rate of 121.5 or more a second would make it 16 here or before.
  clock.advance(0.13);
  EXPECT_EQ(15, passed());
}

// The rate is judged when each request came off the wire, not when the host's frame reads it: 48
// hit requests that came 80 a second over 0.6 s, read all at once by a frame that stalled 2 s, are
// all taken; 48 that came at one instant are cut to the burst of 16, however late they are read.
TEST_F(session_limits_test, RequestsAreCountedAtTheirArrivalNotWhenAStalledFrameReadsThem) {
  level.add(HOST_UNIT, OBJ_PLAYER_FIGHTER, HOST_PLAYER);
  session->updatePlayer(level.add(HOST_UNIT + 1, OBJ_SHADOW_FIGHTER, BLUE_PLAYER), 1, 0, 0);
  session->updatePlayer(level.add(HOST_UNIT + 2, OBJ_SHADOW_FIGHTER, RED_PLAYER), 1, 0, 0);
  const uint64_t start = clock.counter() + 1;
  std::vector<net_message_c> steady(48, hitOnHost(HOST_UNIT + 1, 0.001f)), flood(48, hitOnHost(HOST_UNIT + 2, 0.001f));
  for (size_t i = 0; i < steady.size(); ++i) {
    steady[i].arrived = start + uint64_t(double(i) / 80.0 * double(clock.frequency()));
    flood[i].arrived = start;
  }
  clock.advance(2.0);
  int steadyTaken = 0, floodTaken = 0;
  for (net_message_c& m : steady) steadyTaken += check(HIT_REQUEST, m, peer);
  for (net_message_c& m : flood) floodTaken += check(HIT_REQUEST, m, other);
  EXPECT_EQ(48, steadyTaken);
  EXPECT_EQ(16, floodTaken);
}

// Unit states are metered per unit of the sender alive here, each at a fighter's pace: 4 / 0.09 =
// 44.4 a second and a burst of 16. Blue's fighter alone sends 3,000 states a second (Blue's
// loadout may have 20 projectiles alive): 60 pass in the first second (the burst and 44.4 more),
// 44 in the next. Blue's fighter and four missiles, each sending its state every 0.09 s over a link
// that holds them and delivers each 1.35 s of them at once (15 of each unit in a bunch), lose none
// of their 750 states.
TEST_F(session_limits_test, UnitStatesAreMeteredPerUnitAtAFightersPace) {
  ASSERT_EQ(20, level.projectiles);
  const uint32_t fighter = 600;
  level.add(fighter, OBJ_SHADOW_FIGHTER, BLUE_PLAYER);
  session->updatePlayer(level.findObject(fighter), 1, 0, 0);
  const uint64_t start = clock.counter();
  // Whether the state of _uid that came _at seconds after the start passes the host's check.
  auto taken = [&](uint32_t _uid, double _at) {
    net_message_c body = stateOf(_uid);
    body.arrived = start + uint64_t(std::llround(_at * double(clock.frequency())));
    return check(UNIT_STATE, body, peer, true);
  };
  int seconds[2] = {0, 0};
  for (int i = 0; i < 6000; ++i) seconds[i / 3000] += taken(fighter, double(i) / 3000.0);
  EXPECT_EQ(60, seconds[0]);
  EXPECT_EQ(44, seconds[1]);

  std::vector<uint32_t> units{fighter};
  for (uint32_t uid = 601; uid <= 604; ++uid) {
    level.add(uid, OBJ_SHADOW_MISSILE, BLUE_PLAYER);
    units.push_back(uid);
  }
  int passed = 0;
  for (int bunch = 1; bunch <= 10; ++bunch)
    for (int state = 0; state < 15; ++state)
      for (uint32_t uid : units) passed += taken(uid, 10.0 + 1.35 * bunch);
  EXPECT_EQ(750, passed);
}

// The states that name no unit of the sender's alive here (uids of his block, as late states of
// units gone do) share one meter of his, whatever uids they name: of 3,000 in a second, each naming
// a uid of its own, 60 pass.
TEST_F(session_limits_test, StatesOfNoUnitShareTheSendersOneMeter) {
  const uint32_t block = join(peer);
  ASSERT_NE(0u, block);
  const uint64_t start = clock.counter();
  int passed = 0;
  for (int i = 0; i < 3000; ++i) {
    net_message_c body = stateOf(block + 1 + uint32_t(i));
    body.arrived = start + uint64_t(i) * clock.frequency() / 3000;
    passed += check(UNIT_STATE, body, peer, true);
  }
  EXPECT_EQ(60, passed);
  EXPECT_EQ(0u, session->unitMeterCount());
}

// The host meters the states of at most 4096 units on their own. Of Blue's 5000 live units, each
// sending a state at one instant, the first 4096 pass on their own meters and the rest share Blue's
// one meter: 16 of those 904 pass. Once 2000 of the first ones are gone, a second later (the
// meters of units gone are looked for at most once a second) the 904 have meters of their own and
// all pass. When Blue leaves, his meters go.
TEST_F(session_limits_test, AtMost4096UnitsAreMeteredOnTheirOwn) {
  ASSERT_EQ(4096u, multiplayer_session_c::UNIT_METERS);
  for (uint32_t uid = 10000; uid < 15000; ++uid) level.add(uid, OBJ_SHADOW_MISSILE, BLUE_PLAYER);
  auto send = [&](uint32_t _from, uint32_t _to) {
    int passed = 0;
    for (uint32_t uid = _from; uid < _to; ++uid) {
      net_message_c body = stateOf(uid);
      passed += check(UNIT_STATE, body, peer, true);
    }
    return passed;
  };
  EXPECT_EQ(4096, send(10000, 14096));
  EXPECT_EQ(16, send(14096, 15000));
  EXPECT_EQ(4096u, session->unitMeterCount());
  for (uint32_t uid = 10000; uid < 12000; ++uid) level.units[uid]->kill();
  clock.advance(1.01);
  EXPECT_EQ(904, send(14096, 15000));
  EXPECT_EQ(3000u, session->unitMeterCount());
  leave(peer);
  EXPECT_EQ(0u, session->unitMeterCount());
}

// Refusals of one kind: three lines, then one summary at once and the next no sooner than a second
// after it.
TEST_F(session_limits_test, RefusalsAreSummarisedOnceASecond) {
  hit_s hit;
  hit.owner = HOST_PLAYER;
  hit.uid = HOST_UNIT;
  net_message_c body;
  write(body, hit);
  auto refuse = [&](int _count) {
    for (int i = 0; i < _count; ++i) deliver(HIT_DELIVERY, body, peer);
  };
  const std::string summary = "Dropped game messages 266 of player 7: hit delivery on the host (";
  refuse(10);
  EXPECT_EQ(3u, lines("Dropped game message 266: hit delivery on the host"));
  session->update(0.0);
  EXPECT_EQ(1u, lines(summary + "7 more)"));
  refuse(5);
  clock.advance(0.9);
  session->update(0.0);
  EXPECT_EQ(1u, lines(summary));
  clock.advance(0.1001);  // a second and a little more: the clock counts in microseconds
  session->update(0.0);
  EXPECT_EQ(1u, lines(summary + "5 more)"));
  EXPECT_EQ(3u, lines("Dropped game message 266: hit delivery on the host"));
}

// A player whose every side change claims counts the host does not hold: three lines of it, the
// rest in a summary.
TEST_F(session_limits_test, MessagesTakenInPartAreToldAFewTimesThenSummarised) {
  test_unit_c* fighter = level.add(501, OBJ_SHADOW_FIGHTER, BLUE_PLAYER, "Red");
  session->updatePlayer(fighter, 1, 2, 3);
  side_s side;
  side.sender = BLUE_PLAYER;
  side.uid = 501;
  side.kills = 1000;
  side.deaths = 0;
  for (int i = 0; i < 50; ++i) {
    side.side = i % 2 == 0;
    net_message_c m;
    write(m, side);
    deliver(SIDE, m, peer);
  }
  EXPECT_EQ(3u, lines("Game message 264 of player 7 refused in part"));
  session->update(0.0);
  EXPECT_EQ(1u, lines("Game messages 264 of player 7 refused in part (47 more)"));
  EXPECT_EQ(2, session->findRecord(BLUE_PLAYER)->kills);
}

// A kill farm changes the scoreboard twice a kill: four lines a second are told as they come, then
// the board as it stands when the second is over, and when the session ends.
TEST_F(session_limits_test, AKillFarmLeavesAFewScoreboardLinesASecond) {
  script_c script;
  game_object_c* own = session->spawnPlayer(script);
  ASSERT_NE(nullptr, own);
  test_unit_c* farmer = level.add(501, OBJ_SHADOW_FIGHTER, BLUE_PLAYER, "Farmer");
  session->updatePlayer(farmer, 1, 0, 0);
  ASSERT_EQ(2u, events("Scoreboard: "));
  for (int i = 0; i < 20; ++i) session->reportKill(own, farmer);
  EXPECT_EQ(4u, events("Scoreboard: "));
  clock.advance(0.9);
  session->update(0.0);
  EXPECT_EQ(4u, events("Scoreboard: "));
  clock.advance(0.1001);  // a second and a little more: the clock counts in microseconds
  session->update(0.0);
  ASSERT_EQ(5u, events("Scoreboard: "));
  EXPECT_EQ("Scoreboard: 1. \"Farmer\" 20 0; 2. \"Ace\" 0 20", level.events.back());
  // Three more at once (the held board was the new second's first line), the rest held to the end
  // of the session.
  for (int i = 0; i < 10; ++i) session->reportKill(own, farmer);
  EXPECT_EQ(8u, events("Scoreboard: "));
  session.reset();
  ASSERT_EQ(9u, events("Scoreboard: "));
  EXPECT_EQ("Scoreboard: 1. \"Farmer\" 30 0; 2. \"Ace\" 0 30", level.events.back());
}

// Every seat has a lane of uids apart from the host's own: a player who joins and leaves again and
// again takes a new lane each time until all have been used, then the one given back longest ago.
// No block is 0, none meets another player's or the host's uids, and the host's own counter does
// not move with the answers.
TEST_F(session_limits_test, UidBlocksAreHeldPerSeatAndReused) {
  const uint32_t first = 0x40000000u, lane = 160000, lanes = 6000;
  const uint32_t blue = join(peer), red = join(other);
  EXPECT_EQ(first, blue);
  EXPECT_EQ(first + lane, red);
  EXPECT_EQ(50000u, level.uidCounter);
  // A second answer to a player still there hands out the same block.
  clock.advance(multiplayer_session_c::JOIN_PERIOD);
  EXPECT_EQ(blue, join(peer));

  std::set<uint32_t> blocks = {blue, red};
  leave(peer);
  for (uint32_t i = 2; i < lanes; ++i) {
    // Answers to one address come one every period past the first few.
    clock.advance(multiplayer_session_c::JOIN_ANSWER_PERIOD);
    const uint32_t block = join(peer);
    ASSERT_EQ(first + i * lane, block) << i;
    ASSERT_LT(block + lane - 1, 0x80000000u);
    blocks.insert(block);
    leave(peer);
  }
  EXPECT_EQ(size_t(lanes), blocks.size());
  EXPECT_EQ(50000u, level.uidCounter);
  // Every lane has been used: the one given back first (Blue's first) comes round again; Red's is
  // still Red's.
  clock.advance(multiplayer_session_c::JOIN_ANSWER_PERIOD);
  EXPECT_EQ(first, join(peer));
  leave(peer);
  clock.advance(multiplayer_session_c::JOIN_ANSWER_PERIOD);
  EXPECT_EQ(first + 2 * lane, join(peer));
  EXPECT_TRUE(announce(other, red));
  EXPECT_FALSE(announce(peer, red + 1));
}

// A player's block runs low after hours of fighting: once his uids reach its last tenth he takes
// the next block of his lane, and so on to the end of the lane; past it, and past a block he did
// not come near the end of, nothing is his.
TEST_F(session_limits_test, APlayerWhoseBlockRunsLowTakesTheNextOne) {
  level.projectiles = 100;
  const uint32_t block = join(peer);
  ASSERT_NE(0u, block);
  EXPECT_TRUE(announce(peer, block));
  EXPECT_TRUE(announce(peer, block + 8999));
  EXPECT_FALSE(announce(peer, block + 10000));
  EXPECT_TRUE(announce(peer, block + 9000));
  EXPECT_TRUE(announce(peer, block + 10000));
  EXPECT_FALSE(announce(peer, block + 20000));
  for (uint32_t b = 2; b <= 16; ++b) {
    EXPECT_TRUE(announce(peer, block + b * 10000 - 1)) << b;
    if (b < 16) EXPECT_TRUE(announce(peer, block + b * 10000)) << b;
  }
  EXPECT_FALSE(announce(peer, block + 160000));  // the next lane's first uid
  EXPECT_EQ(3u, lines("Dropped game message 259: uid outside the sender's block"));
}

// The fighter explosions alive at once on a machine are bounded, whoever's fighters they are: 16,
// each counted for 3 s of the level's frames. Eight of Blue's fighters die at 0, eight of Red's at
// 1: all sixteen explode, Red's ninth at 1 does not. Blue leaves, and a new player from his address
// dies at 2.9: still sixteen alive, no explosion. At 3.0 Blue's eight are over: eight more explode,
// the ninth not; at 4.0 Red's are over too. Frames that lag behind the real time keep them burning
// for longer of it.
TEST_F(session_limits_test, AtMostSixteenFighterExplosionsAreAliveAtOnce) {
  ASSERT_EQ(16u, multiplayer_session_c::DEATH_EFFECTS);
  ASSERT_EQ(3.0, multiplayer_session_c::DEATH_EFFECT_TIME);
  const float shown = 0.0f, quiet = multiplayer_session_c::DESTROYED_QUIETLY;
  uint32_t next = 501;
  // _owner's next fighter dies now; how it went down (0: in its explosion, -1: no 201).
  auto death = [&](net_player_c* _owner) {
    const uint32_t uid = next++;
    test_unit_c* fighter = level.add(uid, OBJ_SHADOW_FIGHTER, int16_t(_owner->id));
    const player_record_c* record = session->findRecord(int16_t(_owner->id));
    session->updatePlayer(fighter, 1, 0, record ? record->deaths : 0);
    const int deaths = session->findRecord(int16_t(_owner->id))->deaths + 1;
    net_message_c body;
    write(body, killOf(int16_t(_owner->id), uid, false, 0, deaths, 0, true, 0, 0));
    deliver(KILL, body, _owner);
    EXPECT_EQ(deaths, session->findRecord(int16_t(_owner->id))->deaths) << uid;
    return fighter->messages.empty() || fighter->messages.back().first != 201 ? -1.0f : fighter->messages.back().second;
  };
  // The level's frames of _seconds (the clock moves with them).
  auto frames = [&](double _seconds) {
    clock.advance(_seconds);
    session->update(_seconds);
  };
  auto deaths = [&](net_player_c* _owner, int _count) {
    std::vector<float> downs;
    for (int i = 0; i < _count; ++i) downs.push_back(death(_owner));
    return downs;
  };
  const std::vector<float> eightShown(8, shown);
  EXPECT_EQ(eightShown, deaths(peer, 8));  // t = 0
  frames(1.0);
  EXPECT_EQ(eightShown, deaths(other, 8));  // 1
  EXPECT_EQ(quiet, death(other));
  // Blue comes back as a new player from the same address: the explosions of his earlier
  // fighters are still alive here.
  peer->remoteHost = "127.0.0.2";
  leave(peer);
  net_player_c* again = net->addPeer(BLUE_PLAYER + 100);
  again->remoteHost = "127.0.0.2";
  frames(1.9);
  EXPECT_EQ(quiet, death(again));  // 2.9
  frames(0.1);
  EXPECT_EQ(eightShown, deaths(again, 8));  // 3.0: Blue's eight from 0 are over
  EXPECT_EQ(quiet, death(other));
  frames(0.9);
  EXPECT_EQ(quiet, death(again));  // 3.9: Red's from 1 still burn
  frames(0.1);
  EXPECT_EQ(eightShown, deaths(other, 8));  // 4.0
  EXPECT_EQ(quiet, death(again));
  // The frames lag: 10 s of real time bring one frame of 0.5 s. The explosions burn in the level's
  // time: those of 3.0 until 6.0 of it.
  clock.advance(10.0);
  session->update(0.5);
  EXPECT_EQ(quiet, death(again));  // 4.5
  frames(1.5);
  EXPECT_EQ(eightShown, deaths(again, 8));  // 6.0
}

// In an honest game every death explodes on every machine, however often a player dies and however
// many play: sixteen players, then twenty-four, whose fighters all go down together every 4 s (the
// least the host lets one player's deaths be apart, the respawn delay less its slack), for two
// minutes: 30 deaths each, each one an explosion.
TEST_F(session_limits_test, EveryDeathOfAnHonestGameExplodes) {
  std::vector<net_player_c*> players = {peer, other};
  const double apart = multiplayer_session_c::RESPAWN_DELAY - multiplayer_session_c::RESPAWN_SLACK;
  ASSERT_EQ(4.0, apart);
  uint32_t next = 501;
  uint16_t id = 20;
  for (size_t count : {size_t(16), size_t(24)}) {
    while (players.size() < count) players.push_back(net->addPeer(id++));
    size_t explosions = 0, deaths = 0;
    for (int round = 0; round < 30; ++round) {
      for (net_player_c* player : players) {
        const uint32_t uid = next++;
        test_unit_c* fighter = level.add(uid, OBJ_SHADOW_FIGHTER, int16_t(player->id));
        const player_record_c* record = session->findRecord(int16_t(player->id));
        session->updatePlayer(fighter, 1, 0, record ? record->deaths : 0);
        net_message_c body;
        write(body, killOf(int16_t(player->id), uid, false, 0, session->findRecord(int16_t(player->id))->deaths + 1, 0,
                           true, 0, 0));
        deliver(KILL, body, player);
        ++deaths;
        explosions += !fighter->messages.empty() && fighter->messages.back() == std::make_pair(201, 0.0f);
      }
      clock.advance(apart);
      session->update(apart);
    }
    EXPECT_EQ(count * 30u, deaths) << count;
    EXPECT_EQ(deaths, explosions) << count;
  }
}

// Join answers to one address come 16 at once, then one every 2 s, whoever its players are: a
// player who leaves and joins again as a new player finds the pace where he left it. Another
// address has its own. A held request is answered in its turn.
TEST_F(session_limits_test, JoinAnswersToOneAddressArePaced) {
  ASSERT_EQ(16.0, multiplayer_session_c::JOIN_ANSWER_BURST);
  ASSERT_EQ(2.0, multiplayer_session_c::JOIN_ANSWER_PERIOD);
  std::vector<net_player_c*> players;
  for (uint16_t id = 20; id < 37; ++id) {
    players.push_back(net->addPeer(id));
    players.back()->remoteHost = "127.0.0.5";
  }
  auto answered = [&](net_player_c* _player) {
    for (const auto& sent : net->sent)
      if (net_word::type(sent.word) == JOIN_ANSWER && sent.to == _player->id) return true;
    return false;
  };
  for (net_player_c* player : players) join(player);
  for (size_t i = 0; i < 16; ++i) EXPECT_TRUE(answered(players[i])) << i;
  EXPECT_FALSE(answered(players[16]));
  // A player of another address is answered at once.
  other->remoteHost = "127.0.0.6";
  EXPECT_NE(0u, join(other));
  clock.advance(1.9);
  session->update(0.1);
  EXPECT_FALSE(answered(players[16]));
  clock.advance(0.1);
  session->update(0.1);
  EXPECT_TRUE(answered(players[16]));
  // Two of the address leave and come back as new players: the first is answered 2 s after the
  // last answer, the second 2 s after that.
  leave(players[0]);
  leave(players[1]);
  net_player_c* back1 = net->addPeer(40);
  net_player_c* back2 = net->addPeer(41);
  back1->remoteHost = back2->remoteHost = "127.0.0.5";
  clock.advance(1.0);
  EXPECT_EQ(0u, join(back1));
  EXPECT_EQ(0u, join(back2));
  clock.advance(1.0);
  session->update(0.1);
  EXPECT_TRUE(answered(back1));
  EXPECT_FALSE(answered(back2));
  clock.advance(1.9);
  session->update(0.1);
  EXPECT_FALSE(answered(back2));
  clock.advance(0.1);
  session->update(0.1);
  EXPECT_TRUE(answered(back2));
}

// Blue's fighter dies; the host's network thread, held up, finds the report when it reads it at
// 2.8 s and guesses it came at 0.5 s. The death counts from 2.8 s, the latest it came, also once
// the report is rewritten without the killer it names (the host's fighter, whose hit the host never
// saw): Blue's next fighter, stamped 2.9 s, is held until 6.8 s, the respawn delay less the host's
// slack after it.
TEST_F(session_limits_test, ADeathCountsFromTheLatestItCame) {
  level.add(HOST_UNIT, OBJ_PLAYER_FIGHTER, HOST_PLAYER);
  const uint32_t block = join(peer);
  ASSERT_NE(0u, block);
  const int16_t blue = int16_t(BLUE_PLAYER);
  session->updatePlayer(level.add(block, OBJ_SHADOW_FIGHTER, blue), 1, 0, 0);
  auto stamped = [](double _seconds) { return uint64_t(_seconds * 1e6); };
  clock.advance(3.0);
  net_message_c kill;
  write(kill, killOf(blue, block, true, 0, 1, HOST_UNIT, true, 1, 0));
  kill.arrived = stamped(0.5);
  kill.latest = stamped(2.8);
  ASSERT_TRUE(check(KILL, kill, peer));
  kill_s rewritten;
  const char* why = nullptr;
  ASSERT_TRUE(readBody(kill, rewritten, why));
  EXPECT_EQ(0u, rewritten.killer);
  deliver(KILL, kill, peer);
  ASSERT_EQ(1, session->findRecord(blue)->deaths);
  level.units[block]->kill();
  object_announce_s a;
  a.sender = a.owner = blue;
  a.uid = block + 1;
  a.image = alaImage(std::to_string(OBJ_PLAYER_FIGHTER) + " " + std::to_string(block + 1) + " " + std::to_string(blue) +
                     " Blue");
  net_message_c next;
  ASSERT_TRUE(write(next, a));
  next.arrived = next.latest = stamped(2.9);
  EXPECT_FALSE(check(OBJECT_ANNOUNCE, next, peer, true));
  EXPECT_TRUE(next.held);
  clock.advance(6.79 - 3.0);
  session->update(0.01);
  EXPECT_EQ(nullptr, level.findObject(block + 1));
  clock.advance(0.02);
  session->update(0.01);
  EXPECT_NE(nullptr, level.findObject(block + 1));
  EXPECT_EQ(0u, lines("Dropped"));
}

// Blue's fighter dies, its report stamped at 0.5 s; its next fighter comes stamped 1.0 s (a host
// that was not run for a while reads both at once and stamps them close together). The host holds
// it, relays nothing and refuses nothing, and takes it at 4.5 s, the respawn delay less the host's
// slack after the death: made here and relayed to Red, not back to Blue. While one is held, another
// fighter of Blue's before the delay is refused; one held for a player who leaves is never made.
TEST_F(session_limits_test, AFighterBeforeTheRespawnDelayIsHeldUntilItHasPassed) {
  ASSERT_EQ(5.0, multiplayer_session_c::RESPAWN_DELAY);
  ASSERT_EQ(1.0, multiplayer_session_c::RESPAWN_SLACK);
  const uint32_t block = join(peer);
  ASSERT_NE(0u, block);
  const int16_t blue = int16_t(BLUE_PLAYER);
  session->updatePlayer(level.add(block, OBJ_SHADOW_FIGHTER, blue), 1, 0, 0);
  auto stamped = [](double _seconds) { return uint64_t(_seconds * 1e6); };
  auto fighterOf = [&](uint32_t _uid, double _arrived) {
    object_announce_s a;
    a.sender = a.owner = blue;
    a.uid = _uid;
    a.image = alaImage(std::to_string(OBJ_PLAYER_FIGHTER) + " " + std::to_string(_uid) + " " + std::to_string(blue) +
                       " Blue");
    net_message_c body;
    EXPECT_TRUE(write(body, a));
    body.arrived = stamped(_arrived);
    return body;
  };
  auto announcedTo = [&](uint32_t _uid, int _to) {
    size_t n = 0;
    for (const auto& sent : net->sent) {
      if (net_word::type(sent.word) != OBJECT_ANNOUNCE || sent.to != _to) continue;
      net_message_c body;
      body.appendBytes(sent.body.data(), sent.body.size());
      object_announce_s a;
      const char* why = nullptr;
      n += read(body, a, why) && a.uid == _uid;
    }
    return n;
  };

  clock.advance(1.2);
  net_message_c kill;
  write(kill, killOf(blue, block, true, 0, 1, 0, true, 0, 0));
  kill.arrived = stamped(0.5);
  ASSERT_TRUE(check(KILL, kill, peer));
  deliver(KILL, kill, peer);
  ASSERT_EQ(1, session->findRecord(blue)->deaths);
  level.units[block]->kill();

  const size_t drops = session->droppedCount();
  net_message_c next = fighterOf(block + 1, 1.0);
  EXPECT_FALSE(check(OBJECT_ANNOUNCE, next, peer, true));
  EXPECT_TRUE(next.held);
  EXPECT_EQ(drops, session->droppedCount());
  EXPECT_EQ(0u, lines("Dropped"));
  // One held is all: another before the delay is refused.
  net_message_c another = fighterOf(block + 2, 1.1);
  EXPECT_FALSE(check(OBJECT_ANNOUNCE, another, peer));
  EXPECT_FALSE(another.held);
  EXPECT_EQ(1u, lines("Dropped game message 259: a new fighter before the respawn delay"));

  clock.advance(4.49 - 1.2 - 1e-6);
  session->update(0.01);
  EXPECT_EQ(nullptr, level.findObject(block + 1));
  EXPECT_EQ(0u, announcedTo(block + 1, RED_PLAYER));
  clock.advance(0.01);
  session->update(0.01);
  ASSERT_NE(nullptr, level.findObject(block + 1));
  EXPECT_EQ(block + 1, session->findRecord(blue)->fighter);
  EXPECT_EQ(1u, announcedTo(block + 1, RED_PLAYER));
  EXPECT_EQ(0u, announcedTo(block + 1, BLUE_PLAYER));
  EXPECT_EQ(0u, announcedTo(block + 1, HOST_PLAYER));
  EXPECT_EQ(nullptr, level.findObject(block + 2));
  EXPECT_EQ(1u, lines("Dropped"));

  // Its death; the next one is held, and Blue leaves before the delay has passed.
  clock.advance(1.0);
  write(kill, killOf(blue, block + 1, true, 0, 2, 0, true, 0, 0));
  kill.arrived = clock.counter();
  ASSERT_TRUE(check(KILL, kill, peer));
  deliver(KILL, kill, peer);
  level.units[block + 1]->kill();
  net_message_c last = fighterOf(block + 3, double(clock.counter()) / 1e6);
  EXPECT_FALSE(check(OBJECT_ANNOUNCE, last, peer));
  EXPECT_TRUE(last.held);
  leave(peer);
  clock.advance(10.0);
  session->update(0.01);
  EXPECT_EQ(nullptr, level.findObject(block + 3));
  EXPECT_EQ(0u, announcedTo(block + 3, RED_PLAYER));
  EXPECT_EQ(1u, lines("Dropped"));
}

// While Blue's next fighter is held, what that fighter launches and hits comes from a fighter not
// made here yet: dropped without a word, nothing made or relayed, as a late message is. A fighter
// held without the relay asked for is made here and relayed to nobody, as the transport would.
TEST_F(session_limits_test, WhatAHeldFighterLaunchesAndHitsGoesUnreadAndUntold) {
  const uint32_t block = join(peer);
  ASSERT_NE(0u, block);
  const int16_t blue = int16_t(BLUE_PLAYER);
  level.add(HOST_UNIT, OBJ_PLAYER_FIGHTER, HOST_PLAYER);
  session->updatePlayer(level.add(block, OBJ_SHADOW_FIGHTER, blue), 1, 0, 0);
  auto announcement = [&](int _type, uint32_t _uid) {
    object_announce_s a;
    a.sender = a.owner = blue;
    a.uid = _uid;
    a.image = alaImage(std::to_string(_type) + " " + std::to_string(_uid) + " " + std::to_string(blue) + " Blue");
    net_message_c body;
    EXPECT_TRUE(write(body, a));
    body.arrived = clock.counter();
    return body;
  };
  clock.advance(1.0);
  net_message_c kill;
  write(kill, killOf(blue, block, true, 0, 1, 0, true, 0, 0));
  kill.arrived = clock.counter();
  ASSERT_TRUE(check(KILL, kill, peer));
  deliver(KILL, kill, peer);
  level.units[block]->kill();

  clock.advance(0.5);
  net_message_c next = announcement(OBJ_PLAYER_FIGHTER, block + 1);
  EXPECT_FALSE(check(OBJECT_ANNOUNCE, next, peer, false));
  ASSERT_TRUE(next.held);
  const size_t sent = net->sent.size();
  net_message_c missile = announcement(OBJ_MISSILE, block + 2);
  EXPECT_FALSE(check(OBJECT_ANNOUNCE, missile, peer, true));
  EXPECT_FALSE(missile.held);
  // Past the last rounds of the fighter gone (3 s after its death), before the held one is due.
  clock.advance(3.1);
  net_message_c hit = hitOnHost(block + 1, 5.0f);
  hit.arrived = clock.counter();
  EXPECT_FALSE(check(HIT_REQUEST, hit, peer));
  EXPECT_EQ(nullptr, level.findObject(block + 2));
  EXPECT_EQ(0u, lines("Dropped"));
  EXPECT_EQ(sent, net->sent.size());

  clock.advance(1.0);
  session->update(0.01);
  ASSERT_NE(nullptr, level.findObject(block + 1));
  for (size_t i = sent; i < net->sent.size(); ++i)
    EXPECT_NE(OBJECT_ANNOUNCE, net_word::type(net->sent[i].word)) << "to " << net->sent[i].to;
  EXPECT_EQ(0u, lines("Dropped"));
}

// The last rounds of a fighter that died hit near where it died for 3 s after its death, judged
// by when the death report and the hit came off the wire: a hit that came 2.9 s after the death is
// taken, one that came 3.1 s after it is not, both read by a frame 4 s after the death.
TEST_F(session_limits_test, TheLastRoundsOfAFighterGoneAreJudgedByTheirArrival) {
  ASSERT_EQ(3.0, peer_rules_c::LATE_HIT);
  level.add(HOST_UNIT, OBJ_PLAYER_FIGHTER, HOST_PLAYER);
  const uint32_t blueFighter = HOST_UNIT + 1;
  session->updatePlayer(level.add(blueFighter, OBJ_SHADOW_FIGHTER, int16_t(BLUE_PLAYER)), 1, 0, 0);
  const uint64_t died = clock.counter() + clock.frequency();
  net_message_c kill;
  write(kill, killOf(int16_t(BLUE_PLAYER), blueFighter, true, 0, 1, 0, true, 0, 0));
  kill.arrived = died;
  clock.advance(1.0);
  ASSERT_TRUE(check(KILL, kill, peer));
  deliver(KILL, kill, peer);
  level.units[blueFighter]->kill();
  clock.advance(4.0);
  net_message_c inTime = hitOnHost(0, 1.0f), late = hitOnHost(0, 1.0f);
  inTime.arrived = died + uint64_t(2.9 * double(clock.frequency()));
  late.arrived = died + uint64_t(3.1 * double(clock.frequency()));
  EXPECT_TRUE(check(HIT_REQUEST, inTime, peer));
  EXPECT_FALSE(check(HIT_REQUEST, late, peer));
  EXPECT_EQ(1u, lines("Dropped game message 265: no unit of the sender within reach"));
}

// A newcomer waits for the newest death before he first asked for the level, which the host keeps
// among the newest 64 deaths of the last 5 s: of the deaths after he asked, 63 leave it and the
// 64th pushes it out (his next request is answered at once); a death 3.99 s after it leaves it too.
TEST_F(session_limits_test, TheDeathsANewcomerWaitsForAreTheNewest64OfTheLast5Seconds) {
  uint16_t next = 100;
  // A player whose fighter dies, and who leaves.
  auto dies = [&] {
    net_player_c* player = net->addPeer(next);
    const uint32_t uid = 70000u + next;
    session->updatePlayer(level.add(uid, OBJ_SHADOW_FIGHTER, int16_t(next)), 1, 0, 0);
    net_message_c kill;
    write(kill, killOf(int16_t(next), uid, true, 0, 1, 0, true, 0, 0));
    deliver(KILL, kill, player);
    leave(player);
    ++next;
  };
  struct case_s {
    int later;           // deaths after the newcomer asked
    double laterAt;      // how long after the first death they come
    bool answeredAgain;  // his next request is answered at once
  } const cases[] = {{63, 0.2, false}, {64, 0.2, true}, {1, 3.99, false}};
  for (const case_s& c : cases) {
    SCOPED_TRACE(std::to_string(c.later) + " at " + std::to_string(c.laterAt));
    clock.advance(10.0);
    dies();
    clock.advance(0.1);
    net_player_c* newcomer = net->addPeer(next++);
    newcomer->remoteHost = "127.0.3." + std::to_string(next);
    EXPECT_EQ(0u, join(newcomer));
    clock.advance(c.laterAt - 0.1);
    for (int i = 0; i < c.later; ++i) dies();
    clock.advance(0.005);
    EXPECT_EQ(c.answeredAgain, join(newcomer) != 0u);
    leave(newcomer);
  }
}

// The host keeps the join answers of 256 addresses; a new address past them makes it forget the
// one with the most answers left, whose answers have come back the most. Each address drains its
// 16 answers in turn, the last one in the list's order first; then a new one comes: the first one
// drained is forgotten and answered again at once, the others wait.
TEST_F(session_limits_test, JoinAnswerMemoryKeeps256AddressesAndForgetsTheFullest) {
  ASSERT_EQ(16.0, multiplayer_session_c::JOIN_ANSWER_BURST);
  auto addressOf = [](int _k) {
    char text[16];
    std::snprintf(text, sizeof(text), "10.0.%03d", _k);
    return std::string(text);
  };
  std::vector<net_player_c*> players(256);
  for (int k = 255; k >= 0; --k) {
    players[size_t(k)] = net->addPeer(uint16_t(1000 + k));
    players[size_t(k)]->remoteHost = addressOf(k);
    for (int answer = 0; answer < 16; ++answer) ASSERT_NE(0u, join(players[size_t(k)])) << k;
    ASSERT_EQ(0u, join(players[size_t(k)])) << k;
    clock.advance(0.001);
  }
  net_player_c* newcomer = net->addPeer(2000);
  newcomer->remoteHost = "10.1.000";
  EXPECT_NE(0u, join(newcomer));
  EXPECT_EQ(0u, join(players[0]));
  EXPECT_EQ(0u, join(players[254]));
  EXPECT_NE(0u, join(players[255]));
}
