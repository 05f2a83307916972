// A host's session over the real transport on 127.0.0.1 with an honest scripted peer (Blue) and a
// hostile one (Red) that sends game messages byte by byte: uids it may not take, more units than
// a fighter can have, join requests and hit requests in floods, forged shooters and damage, kills
// farmed for another player and names with control characters. The host and Blue play on, the
// scores stay as an honest game leaves them and the log holds a few lines per kind. The clock of
// the rate limits and log summaries moves only when a test moves it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "app/net/net_clock.h"
#include "game/mission/multiplayer/multiplayer_session.h"
#include "game/objects/damage/damage_model.h"
#include "tests/app/net/net_test_support.h"
#include "tests/game/mission/multiplayer/hosting_network.h"
#include "tests/game/mission/multiplayer/session_fakes.h"

using namespace game_message;

namespace {

// The first uid of the blocks the host hands to its first and second joiner: the first two lanes of
// 16 blocks of 10000 uids from 0x40000000 on.
const uint32_t FIRST_BLOCK = 0x40000000u, SECOND_BLOCK = FIRST_BLOCK + 160000, THIRD_BLOCK = SECOND_BLOCK + 160000;
const uint32_t HOST_FIGHTER = 1000;

// The host's transport, whose round trip to a player a test may set (seconds): the transport's own
// measure is none on the tests' clock, which moves only when a test moves it.
class delayed_net_c : public GameNetManager {
public:
  double roundTrip(uint16_t _player) const override
  {
    auto set = delays.find(_player);
    return set != delays.end() ? set->second : GameNetManager::roundTrip(_player);
  }
  std::map<uint16_t, double> delays;
};

class hostile_session_test : public ::testing::Test {
protected:
  void SetUp() override
  {
    // A peer is dropped after 10 s without a word: a busy machine can leave the pump unscheduled
    // for longer than the usual second, and a dropped peer would leave every later wait to time out.
    useTestNetworkSettings(10000);
    setNetClock(&clock);
    hostNet.open(1);
    hostNet.setLogCallback(&onHostLog, this);
    level.imageUids = FIRST_BLOCK;
    level.uidCounter = 50000;  // the host keeps a uid count: announcements need a block
    level.nextUid = HOST_FIGHTER;
    session_settings_s settings;
    settings.mode = 1;
    settings.sessionName = settings.gameName = "arena";
    settings.maxPlayers = 8;
    settings.limitType = multiplayer_session_c::KILL_LIMIT;
    settings.limit = 10;
    session = std::make_unique<multiplayer_session_c>(hostNet, level, settings);
    level.session = session.get();
    ASSERT_NE(nullptr, level.spawnSelectedPlane());
  }
  void TearDown() override
  {
    if (HasFailure()) {
      for (const std::string& line : level.lines) std::printf("host: %s\n", line.c_str());
      for (const std::string& line : hostLog) std::printf("host transport: %s\n", line.c_str());
    }
    peers.clear();
    level.session = nullptr;
    session.reset();
    setNetClock(nullptr);
  }

  static void onHostLog(int, const char* _text, void* _user)
  {
    static_cast<hostile_session_test*>(_user)->hostLog.push_back(_text);
  }

  // Waits generously: a busy machine may take many seconds over a flood; a wait that is met returns at once.
  bool pump(const std::function<bool()>& _done, int _ms = 60000)
  {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(_ms);
    while (std::chrono::steady_clock::now() < deadline) {
      session->update(0.002);
      for (test_peer_c* p : peers) p->net.update(0.002f);
      if (_done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }
  // One frame of the host and the peers: the host's record takes the units' places now.
  void frame()
  {
    pump([] { return true; });
  }
  // Ends the test with a failure naming _what, from a helper that returns a value (where ASSERT
  // cannot): the test does not go on with a peer or a fighter that is not there.
  [[noreturn]] static void stopTest(const std::string& _what) { throw std::runtime_error(_what); }
  // Sends _peer's message of _type again every two seconds until _arrived: the transport may drop a
  // message that is not sent reliably (the unit state) on a busy machine.
  bool sendUntil(test_peer_c& _peer, uint16_t _type, const net_message_c& _body, const std::function<bool()>& _arrived)
  {
    std::chrono::steady_clock::time_point sent{};
    return pump([&] {
      if (_arrived()) return true;
      if (std::chrono::steady_clock::now() - sent > std::chrono::seconds(2)) {
        sent = std::chrono::steady_clock::now();
        _peer.net.send(wordOf(_type), _body, true, false, false);
      }
      return false;
    });
  }
  // Joins _peer to the session and asks for the level; the first uid of the block it was given.
  uint32_t enter(test_peer_c& _peer, const char* _name)
  {
    peers.push_back(&_peer);
    _peer.net.connect("127.0.0.1:" + std::to_string(hostNet.hostPort()));
    if (!pump([&] { return _peer.count(7) > 0; })) stopTest(std::string(_name) + " did not connect");
    _peer.net.join(_name);
    if (!pump([&] { return _peer.net.getOwnId() != 0 && _peer.count(3) > 0; }))
      stopTest(std::string(_name) + " did not join");
    net_message_c empty;
    _peer.net.send(wordOf(JOIN_REQUEST), empty, false, false, false);
    if (!pump([&] { return _peer.count(JOIN_ANSWER) > 0; }))
      stopTest(std::string(_name) + " had no answer to its join request");
    return blockOf(*_peer.last(JOIN_ANSWER));
  }
  // _blue and _red join and each flies a fighter at the first uid of its block; the two blocks.
  std::pair<uint32_t, uint32_t> twoFighters(test_peer_c& _blue, test_peer_c& _red)
  {
    const uint32_t blueBlock = enter(_blue, "Blue");
    const uint32_t redBlock = enter(_red, "Red");
    announce(_blue, blueBlock, OBJ_PLAYER_FIGHTER, true);
    announce(_red, redBlock, OBJ_PLAYER_FIGHTER, true);
    if (!settle(_blue, blueBlock)) stopTest("Blue's fighter is not in play");
    if (!settle(_red, redBlock)) stopTest("Red's fighter is not in play");
    return {blueBlock, redBlock};
  }
  // Waits for the destroyed message (201) to reach the unit _uid; false when there is no such unit.
  bool destroyed(uint32_t _uid)
  {
    if (level.units.count(_uid) == 0) return false;
    const auto& messages = level.units[_uid]->messages;
    return pump([&] { return !messages.empty() && messages.back().first == 201; });
  }
  static uint32_t blockOf(const received_c& _answer)
  {
    return uidBlockOfAnswer(_answer.payload.data(), _answer.payload.size());
  }
  static int16_t id(test_peer_c& _peer) { return int16_t(_peer.net.getOwnId()); }
  void announce(test_peer_c& _peer, uint32_t _uid, uint32_t _type, bool _relay, const std::string& _name = "unit")
  {
    object_announce_s a;
    a.sender = a.owner = id(_peer);
    a.uid = _uid;
    a.image = alaImage(std::to_string(_type) + " " + std::to_string(_uid) + " " + std::to_string(a.owner) + " " + _name);
    net_message_c body;
    ASSERT_TRUE(write(body, a));
    _peer.net.send(wordOf(OBJECT_ANNOUNCE), body, _relay, false, false);
  }
  // _peer's fighter _uid sends its flight state; answers once the host has applied it and Blue has
  // had it relayed: everything _peer sent before has been handled by then. The states of two
  // settles in a row differ: a copy of the last one sent again still on its way is not this one.
  bool settle(test_peer_c& _peer, uint32_t _uid, test_peer_c* _relayedTo = nullptr)
  {
    if (!pump([&] { return level.units.count(_uid) != 0; })) return false;
    test_unit_c* unit = level.units[_uid].get();
    const size_t applied = unit->messages.size();
    const size_t relayed = _relayedTo ? _relayedTo->messages.size() : 0;
    settleState_ = settleState_ == 1 ? 2 : 1;
    unit_value_s state;
    state.sender = id(_peer);
    state.uid = _uid;
    state.value = settleState_;
    net_message_c body;
    writeValue(body, state);
    const auto appliedHere = [&] {
      for (size_t i = applied; i < unit->messages.size(); ++i)
        if (unit->messages[i] == std::make_pair(203, float(state.value))) return true;
      return false;
    };
    const auto relayedThere = [&] {
      for (size_t i = relayed; i < _relayedTo->messages.size(); ++i) {
        if (_relayedTo->messages[i].type != FLIGHT_STATE) continue;
        net_message_c copy;
        copy.appendBytes(_relayedTo->messages[i].payload.data(), _relayedTo->messages[i].payload.size());
        unit_value_s got;
        const char* why = nullptr;
        if (readValue(copy, FLIGHT_STATE, got, why) && got.uid == _uid && got.value == state.value) return true;
      }
      return false;
    };
    // Sent at once and again every two seconds until it arrives: after a flood, the host's receive
    // queue can be full when it comes, and a full queue drops what arrives, whatever it is.
    std::chrono::steady_clock::time_point sent{};
    return pump([&] {
      if (appliedHere() && (!_relayedTo || relayedThere())) return true;
      if (std::chrono::steady_clock::now() - sent > std::chrono::seconds(2)) {
        sent = std::chrono::steady_clock::now();
        _peer.net.send(wordOf(FLIGHT_STATE), body, true, false, false);
      }
      return false;
    });
  }
  // The body of _peer's unit state of its unit _uid, at the origin with _energy.
  static net_message_c unitState(test_peer_c& _peer, uint32_t _uid, float _energy)
  {
    unit_state_s state;
    state.sender = id(_peer);
    state.uid = _uid;
    state.energy = _energy;
    net_message_c body;
    write(body, state);
    return body;
  }
  // _from asks the host to apply _shooter's hit of _damage on _owner's unit _victim.
  static void requestHit(test_peer_c& _from, int16_t _owner, uint32_t _victim, uint32_t _shooter, float _damage = 1.0f,
                         bool _relay = false, const vec3_c& _point = vec3_c(0, 0, 0))
  {
    hit_s hit;
    hit.point = _point;
    hit.owner = _owner;
    hit.uid = _victim;
    hit.damage = _damage;
    hit.shooter = _shooter;
    net_message_c body;
    write(body, hit);
    _from.net.send(wordOf(HIT_REQUEST), body, _relay, false, false);
  }
  // _peer enters and its fighter, at the first uid of its block, is in play; that uid.
  uint32_t fighterInPlay(test_peer_c& _peer, const char* _name)
  {
    const uint32_t block = enter(_peer, _name);
    announce(_peer, block, OBJ_PLAYER_FIGHTER, true);
    if (!settle(_peer, block)) stopTest(std::string(_name) + "'s fighter is not in play");
    return block;
  }
  // Blue and Red fly fighters of a plane (a top speed of 230) whose gun deals 10 a round, 10 rounds a
  // second, with hits reaching 800, and whose launchers fire _launches, their blasts dealing
  // _launchDamage a second; no hit deals more than _hitDamage. Their blocks and the host's fighter.
  struct armed_match_s {
    uint32_t blueBlock, redBlock;
    test_unit_c* hostFighter;
  };
  armed_match_s armedMatch(test_peer_c& _blue, test_peer_c& _red, std::vector<fighter_loadout_s::launch_s> _launches,
                           float _launchDamage, float _hitDamage)
  {
    level.loadout = fighter_loadout_s{230.0f, 10.0f, std::move(_launches)};
    level.loadout.roundsPerSecond = 10.0f;
    level.loadout.launchDamagePerSecond = _launchDamage;
    level.damagePerSecond = 100.0f + _launchDamage;
    level.hitReach = 800.0f;
    level.hitDamage = _hitDamage;
    const std::pair<uint32_t, uint32_t> blocks = twoFighters(_blue, _red);
    return {blocks.first, blocks.second, level.units[HOST_FIGHTER].get()};
  }
  // Blue and Red enter and their fighters, at the first uids of their blocks, are in play.
  void inPlay(test_peer_c& _blue, uint32_t& _blueBlock, test_peer_c& _red, uint32_t& _redBlock)
  {
    _blueBlock = enter(_blue, "Blue");
    _redBlock = enter(_red, "Red");
    announce(_blue, _blueBlock, OBJ_PLAYER_FIGHTER, true);
    announce(_red, _redBlock, OBJ_PLAYER_FIGHTER, true);
    ASSERT_TRUE(settle(_blue, _blueBlock));
    ASSERT_TRUE(settle(_red, _redBlock, &_blue));
  }
  // The body of a message _peer received, read as its type's record.
  template <class Message>
  static Message decoded(const received_c& _received)
  {
    Message message;
    const char* why = nullptr;
    net_message_c body;
    body.appendBytes(_received.payload.data(), _received.payload.size());
    EXPECT_TRUE(read(body, message, why));
    return message;
  }
  size_t hostLines(const std::string& _text) const { return linesWith(level.lines, _text); }
  size_t transportLines(const std::string& _text) const { return linesWith(hostLog, _text); }
  size_t announcedTo(test_peer_c& _peer, uint32_t _uid) const
  {
    size_t n = 0;
    for (const received_c& r : _peer.messages) {
      if (r.type != OBJECT_ANNOUNCE || r.payload.size() < 8) continue;
      uint32_t uid = 0;
      std::memcpy(&uid, r.payload.data() + 4, 4);
      n += uid == _uid;
    }
    return n;
  }

  manual_net_clock_c clock;
  // The flight state of the last settle (1 or 2).
  int settleState_ = 0;
  test_level_c level;
  delayed_net_c hostNet;
  std::unique_ptr<multiplayer_session_c> session;
  std::vector<test_peer_c*> peers;
  std::vector<std::string> hostLog;
};

}  // namespace

// Red announces fighters under the uids the host hands out next, under Blue's block and under a uid
// of no block: none is made or relayed, so neither the host's next objects nor Blue's can meet one
// of them; the uids of its own block are its to use. A connection that never asked for the level
// has no block and announces nothing. Six refusals of one kind leave three lines and one summary.
TEST_F(hostile_session_test, UidsOutsideTheSendersBlockAreRefusedAndHideNothing) {
  test_peer_c blue, red, green;
  ASSERT_EQ(FIRST_BLOCK, enter(blue, "Blue"));
  ASSERT_EQ(SECOND_BLOCK, enter(red, "Red"));
  const size_t toBlue = blue.count(OBJECT_ANNOUNCE);

  for (uint32_t uid : {40030u, 40031u, 40032u, FIRST_BLOCK, FIRST_BLOCK + 1, 500u})
    announce(red, uid, OBJ_PLAYER_FIGHTER, true);
  announce(red, SECOND_BLOCK + 9999, OBJ_PLAYER_FIGHTER, true);  // the last uid of its block
  ASSERT_TRUE(settle(red, SECOND_BLOCK + 9999, &blue));
  for (uint32_t uid : {40030u, 40031u, 40032u, FIRST_BLOCK, FIRST_BLOCK + 1, 500u}) {
    EXPECT_EQ(nullptr, level.findObject(uid)) << uid;
    EXPECT_EQ(0u, announcedTo(blue, uid)) << uid;
  }
  EXPECT_EQ(toBlue + 1, blue.count(OBJECT_ANNOUNCE));

  // Blue's own fighter at the first uid of its block is made and not hidden.
  announce(blue, FIRST_BLOCK, OBJ_PLAYER_FIGHTER, true);
  ASSERT_TRUE(settle(blue, FIRST_BLOCK, &red));
  EXPECT_EQ(id(blue), level.findObject(FIRST_BLOCK)->getOwnerID());
  EXPECT_EQ(1u, announcedTo(red, FIRST_BLOCK));

  // Green joins the session but never asks for the level.
  peers.push_back(&green);
  green.net.connect("127.0.0.1:" + std::to_string(hostNet.hostPort()));
  ASSERT_TRUE(pump([&] { return green.count(7) > 0; }));
  green.net.join("Green");
  ASSERT_TRUE(pump([&] { return green.net.getOwnId() != 0; }));
  announce(green, 60000, OBJ_PLAYER_FIGHTER, true);
  ASSERT_TRUE(pump([&] { return hostLines("announcement before the join answer") > 0; }));
  EXPECT_EQ(nullptr, level.findObject(60000));

  EXPECT_EQ(3u, hostLines("Dropped game message 259: uid outside the sender's block"));
  // The rest in a summary (two, when the refusals came in two of the host's frames).
  const size_t summaries =
      hostLines("Dropped game messages 259 of player " + std::to_string(id(red)) + ": uid outside the sender's block (");
  EXPECT_GE(summaries, 1u);
  EXPECT_LE(summaries, 2u);
  // The host and the honest player play on.
  EXPECT_NE(nullptr, session->findRecord(id(blue)));
  EXPECT_NE(nullptr, session->findRecord(id(red)));
  EXPECT_NE(nullptr, level.findObject(HOST_FIGHTER));
}

// Red owns one fighter and what its weapons can have alive (its loadout's figure: 6 here, the
// level's far more). Relayed
// or not, more is dropped: 40 relayed missiles leave the burst of 16 announcements (its fighter's
// took one) past the rate limit, of which 6 are made and relayed; a second flood after a second of
// refill adds nothing. A second fighter is refused as well, and so is a projectile while one left
// at no energy by its state stands.
TEST_F(hostile_session_test, APeerAnnouncesNoMoreThanItsFighterAndWeaponsCanHaveAlive) {
  level.projectiles = 6;
  test_peer_c blue, red;
  enter(blue, "Blue");
  const uint32_t block = enter(red, "Red");
  announce(red, block, OBJ_PLAYER_FIGHTER, true);
  ASSERT_TRUE(settle(red, block, &blue));

  for (uint32_t i = 1; i <= 40; ++i) announce(red, block + i, OBJ_MISSILE, true);
  ASSERT_TRUE(settle(red, block, &blue));
  clock.advance(1.0);
  announce(red, block + 81, OBJ_PLAYER_FIGHTER, false);
  for (uint32_t i = 41; i <= 80; ++i) announce(red, block + i, OBJ_MISSILE, false);
  ASSERT_TRUE(settle(red, block, &blue));

  EXPECT_EQ(1u, level.countAlive(id(red), true));
  EXPECT_EQ(6u, level.countAlive(id(red), false));
  for (uint32_t i = 1; i <= 6; ++i) EXPECT_NE(nullptr, level.findObject(block + i)) << i;
  EXPECT_EQ(nullptr, level.findObject(block + 7));
  EXPECT_EQ(nullptr, level.findObject(block + 81));
  size_t missilesToBlue = 0;
  for (uint32_t i = 1; i <= 81; ++i) missilesToBlue += announcedTo(blue, block + i);
  EXPECT_EQ(6u, missilesToBlue);
  EXPECT_EQ(3u, hostLines("Dropped game message 259: more projectiles than the player's weapons fire"));
  EXPECT_EQ(1u, hostLines("Dropped game message 259: a second fighter of the player"));
  EXPECT_LE(hostLines("Dropped game messages 259 of player"), 2u);

  // A projectile its owner's state leaves at no energy is his until its kill or its end here: it
  // makes no room, whenever the next comes.
  ASSERT_TRUE(sendUntil(red, UNIT_STATE, unitState(red, block + 2, 0.0f),
                        [&] { return level.units[block + 2]->getEnergy() == 0.0f; }));
  clock.advance(10.0);
  announce(red, block + 89, OBJ_MISSILE, true);
  ASSERT_TRUE(settle(red, block, &blue));
  EXPECT_EQ(nullptr, level.findObject(block + 89));
  EXPECT_EQ(0u, announcedTo(blue, block + 89));

  // A projectile that is gone makes room for one more.
  level.units[block + 1]->kill();
  clock.advance(1.0);
  announce(red, block + 90, OBJ_MISSILE, true);
  ASSERT_TRUE(pump([&] { return level.findObject(block + 90) != nullptr; }));
}

// Red's fighter fires missiles and bombs, 6 of either alive and a launch a second of either, from
// one launcher that fires one or the other: of both together, no more. With 6 missiles alive a
// bomb is refused, however long after; once they are gone, of 6 bombs at once the 2 launches its
// launcher loaded in the 2 s since are made.
TEST_F(hostile_session_test, ProjectilesOfEveryTypeTogetherAreNoMoreThanAllTheLaunchersHaveAlive) {
  level.projectiles = 6;
  level.launchesPerSecond = 1.0f;
  level.loadout = {800.0f, 1000.0f, {{OBJ_MISSILE, 0.0f, 1000.0f}, {OBJ_WW2BOMB, 0.0f, 1000.0f}}};
  test_peer_c red;
  const uint32_t redBlock = fighterInPlay(red, "Red");
  auto made = [&](uint32_t _from, uint32_t _to) {
    size_t n = 0;
    for (uint32_t uid = _from; uid <= _to; ++uid) n += level.findObject(uid) != nullptr;
    return n;
  };
  for (uint32_t uid = redBlock + 1; uid <= redBlock + 6; ++uid) announce(red, uid, OBJ_MISSILE, true);
  ASSERT_TRUE(settle(red, redBlock));
  EXPECT_EQ(6u, made(redBlock + 1, redBlock + 6));
  clock.advance(2.0);
  announce(red, redBlock + 7, OBJ_WW2BOMB, true);
  ASSERT_TRUE(settle(red, redBlock));
  EXPECT_EQ(0u, made(redBlock + 7, redBlock + 7));
  EXPECT_EQ(1u, hostLines("Dropped game message 259: more projectiles than the player's weapons fire"));
  for (uint32_t uid = redBlock + 1; uid <= redBlock + 6; ++uid) level.units[uid]->kill();
  for (uint32_t uid = redBlock + 8; uid <= redBlock + 13; ++uid) announce(red, uid, OBJ_WW2BOMB, true);
  ASSERT_TRUE(settle(red, redBlock));
  EXPECT_EQ(2u, made(redBlock + 8, redBlock + 13));
}

// Every join request makes the host save its level and hand out a block of uids: one is answered
// at once, the next five seconds later. A flood of them is answered by none and told in one line.
TEST_F(hostile_session_test, JoinRequestsAreAnsweredAtTheirRate) {
  test_peer_c blue, red;
  enter(blue, "Blue");
  const uint32_t block = enter(red, "Red");
  announce(red, block, OBJ_PLAYER_FIGHTER, true);
  ASSERT_TRUE(settle(red, block));
  net_message_c empty;
  for (int i = 0; i < 200; ++i) red.net.send(wordOf(JOIN_REQUEST), empty, false, false, false);
  ASSERT_TRUE(settle(red, block));
  EXPECT_EQ(1u, red.count(JOIN_ANSWER));
  EXPECT_EQ(1u, transportLines("Dropped messages 257 from connection"));
  EXPECT_EQ(0u, hostLines("257"));

  clock.advance(multiplayer_session_c::JOIN_PERIOD);
  for (int i = 0; i < 5; ++i) red.net.send(wordOf(JOIN_REQUEST), empty, false, false, false);
  ASSERT_TRUE(pump([&] { return red.count(JOIN_ANSWER) == 2; }));
  ASSERT_TRUE(settle(red, block));
  EXPECT_EQ(2u, red.count(JOIN_ANSWER));
  // The new answer gives the seat's block again: answers use up no uids. The host and Blue play on.
  EXPECT_EQ(block, blockOf(*red.last(JOIN_ANSWER)));
  EXPECT_NE(nullptr, hostNet.findPlayer(uint16_t(id(blue))));
}

// A hit request names the sender's own unit as shooter, or none; its damage is at most one hit of
// the level's weapons (80 here), and requests come at a bounded rate: of 200 more only what is left
// of the burst of 16 reaches Blue.
TEST_F(hostile_session_test, HitRequestsNameTheSendersShooterDealOneWeaponsHitAtMostAndAreRateLimited) {
  level.hitDamage = 80.0f;
  test_peer_c blue, red;
  const std::pair<uint32_t, uint32_t> blocks = twoFighters(blue, red);
  ASSERT_FALSE(HasFailure());
  const uint32_t blueBlock = blocks.first, redBlock = blocks.second;
  const int16_t hostId = int16_t(hostNet.getOwnId());
  auto request = [&](int16_t _owner, uint32_t _uid, float _damage, uint32_t _shooter, bool _relay = false) {
    requestHit(red, _owner, _uid, _shooter, _damage, _relay);
  };
  test_unit_c* hostFighter = level.units[HOST_FIGHTER].get();

  // Blue's fighter as shooter: refused, the host's fighter untouched.
  request(hostId, HOST_FIGHTER, 1e30f, blueBlock);
  request(hostId, HOST_FIGHTER, 10.0f, blueBlock, true);
  ASSERT_TRUE(settle(red, redBlock));
  EXPECT_TRUE(hostFighter->hits.empty());
  EXPECT_EQ(1u, hostLines("Dropped game message 265: shooter not the sender's"));
  EXPECT_EQ(1u, hostLines("Dropped game message 265: relay refused for this type"));

  // Red's own fighter as shooter: the damage is one weapon's hit at most.
  request(hostId, HOST_FIGHTER, 1e30f, redBlock);
  ASSERT_TRUE(settle(red, redBlock));
  ASSERT_EQ(1u, hostFighter->hits.size());
  EXPECT_FLOAT_EQ(80.0f, hostFighter->hits[0]);

  // On to Blue, with no shooter: forwarded with that damage.
  request(id(blue), blueBlock, 5e9f, 0);
  ASSERT_TRUE(pump([&] { return blue.count(HIT_DELIVERY) == 1; }));
  hit_s delivered;
  const char* why = nullptr;
  net_message_c body;
  body.appendBytes(blue.last(HIT_DELIVERY)->payload.data(), blue.last(HIT_DELIVERY)->payload.size());
  ASSERT_TRUE(read(body, delivered, why));
  EXPECT_FLOAT_EQ(80.0f, delivered.damage);

  // A flood: 16 of the burst, less the 3 taken above (the relayed one was refused before its
  // bucket), reach Blue.
  for (int i = 0; i < 200; ++i) request(id(blue), blueBlock, 1.0f, redBlock);
  ASSERT_TRUE(settle(red, redBlock, &blue));
  EXPECT_EQ(1u + 13u, blue.count(HIT_DELIVERY));
  EXPECT_EQ(1u, transportLines("Dropped messages 265 from connection"));
  EXPECT_NE(nullptr, session->findRecord(id(blue)));
}

// Red reports its own fighter's death twelve times, naming Blue as the killer without any hit of
// Blue's: the first report counts the death and no kill, the others are late (a life ends once),
// and what reaches Blue names no killer. Once Blue's hit has reached Red's next fighter through the
// host, Red's report of its death scores for Blue, here and on Blue's machine; a hit of the host's
// own units vouches for the host the same way.
TEST_F(hostile_session_test, AKillerScoresOnlyForAHitThisMachineSaw) {
  test_peer_c blue, red;
  const std::pair<uint32_t, uint32_t> blocks = twoFighters(blue, red);
  ASSERT_FALSE(HasFailure());
  const uint32_t blueBlock = blocks.first, redBlock = blocks.second;
  // The death as Red's machine reports it: Red's deaths so far, and the killer's counts as an
  // honest report of a kill carries them.
  auto reportDeath = [&](uint32_t _victim, uint32_t _killer, int _deaths) {
    net_message_c body;
    write(body, killOf(id(red), _victim, false, 0, _deaths, _killer, true, 1, 0));
    red.net.send(wordOf(KILL), body, true, false, false);
  };
  auto killerOfLast = [&] {
    kill_s kill;
    const char* why = nullptr;
    net_message_c body;
    body.appendBytes(blue.last(KILL)->payload.data(), blue.last(KILL)->payload.size());
    return read(body, kill, why) ? kill.killer : 0xFFFFFFFFu;
  };
  // Red's next fighter, after the respawn delay; its last one went down with its death.
  auto nextFighter = [&](uint32_t _uid) {
    level.units[_uid - 1]->kill();
    clock.advance(multiplayer_session_c::RESPAWN_DELAY);
    announce(red, _uid, OBJ_PLAYER_FIGHTER, true);
    return settle(red, _uid);
  };

  for (int i = 0; i < 12; ++i) reportDeath(redBlock, blueBlock, i + 1);
  // The first report's relay, waited for itself: the flight state settling Red's fighter was
  // relayed to Blue too, and may reach him after the settling below has begun counting.
  ASSERT_TRUE(pump([&] { return blue.count(KILL) > 0; }));
  ASSERT_TRUE(settle(red, redBlock, &blue));
  // The relayed kill and the flight state may travel apart.
  ASSERT_TRUE(pump([&] { return blue.count(KILL) > 0; }));
  EXPECT_EQ(1u, blue.count(KILL));
  EXPECT_EQ(0u, killerOfLast());
  EXPECT_EQ(0, session->findRecord(id(blue))->kills);
  EXPECT_EQ(1, session->findRecord(id(red))->deaths);
  EXPECT_EQ(0u, hostLines("Game message 261 of player"));
  EXPECT_FALSE(session->isGameOver());

  // Blue's guns take the whole energy of Red's next fighter: the host forwards the hit to Red and
  // remembers it.
  ASSERT_TRUE(nextFighter(redBlock + 1));
  requestHit(blue, id(red), redBlock + 1, blueBlock, 100.0f);
  ASSERT_TRUE(pump([&] { return red.count(HIT_DELIVERY) == 1; }));
  reportDeath(redBlock + 1, blueBlock, 2);
  ASSERT_TRUE(pump([&] { return blue.count(KILL) == 2; }));
  EXPECT_EQ(blueBlock, killerOfLast());
  EXPECT_EQ(1, session->findRecord(id(blue))->kills);
  EXPECT_EQ(2, session->findRecord(id(red))->deaths);

  // The host's own fighter hit Red's third.
  ASSERT_TRUE(nextFighter(redBlock + 2));
  session->noteHit(redBlock + 2);
  reportDeath(redBlock + 2, HOST_FIGHTER, 3);
  ASSERT_TRUE(pump([&] { return blue.count(KILL) == 3; }));
  EXPECT_EQ(HOST_FIGHTER, killerOfLast());
  EXPECT_EQ(1, session->findRecord(hostNet.getOwnId())->kills);
  EXPECT_EQ(0u, hostLines("Game message 261 of player"));
}

// Red's fighter (energy 100) has two damage areas: a wing of 20 (x 5 to 10) and a body of 180 (x -4
// to 4). Blue's hits on it are counted as its own damage model counts them: the wing destroyed by
// 20 takes the whole fighter, and Red's report of its death naming Blue's fighter scores for Blue;
// 20 on the body takes 20 / 200 of its 100, 80 on it 40, less than the 60 left, and the same
// report scores nobody; 100 and 80 on it destroy the body and score. The fighter is turned a
// quarter turn and away from the origin: the hits' points, given in the world, are taken into its
// own frame to find the area they struck.
TEST_F(hostile_session_test, AKillThroughADamageAreaScoresItsHitter) {
  struct case_s {
    const char* name;
    std::vector<std::pair<float, vec3_c>> hits;
    bool scores;
  } const cases[] = {
      {"the wing destroyed", {{20.0f, vec3_c(7, 0, 0)}}, true},
      {"the body hit as hard", {{20.0f, vec3_c(0, 0, 0)}}, false},
      {"the body hit by 80", {{80.0f, vec3_c(1, 0, 0)}}, false},
      {"the body destroyed", {{100.0f, vec3_c(1, 0, 0)}, {80.0f, vec3_c(-1, 0, 1)}}, true},
  };
  test_peer_c blue, red;
  const std::pair<uint32_t, uint32_t> blocks = twoFighters(blue, red);
  ASSERT_FALSE(HasFailure());
  const uint32_t blueBlock = blocks.first;
  uint32_t redFighter = blocks.second;
  int deaths = 0;
  for (const case_s& c : cases) {
    if (deaths > 0) {
      level.units[redFighter]->kill();
      clock.advance(multiplayer_session_c::RESPAWN_DELAY);
      announce(red, ++redFighter, OBJ_PLAYER_FIGHTER, true);
      ASSERT_TRUE(settle(red, redFighter)) << c.name;
    }
    test_unit_c& fighter = *level.units[redFighter];
    fighter.damage = std::make_unique<damage_model_c>();
    fighter.damage->totalEnergy = 100.0f;
    for (const auto& area : {std::make_tuple("wing", 20.0f, 5.0f, 10.0f), std::make_tuple("body", 180.0f, -4.0f, 4.0f)}) {
      auto made = std::make_unique<damage_area_c>(std::get<0>(area));
      made->energy = made->energyMax = std::get<1>(area);
      made->rect[damage_area_c::X_MIN] = std::get<2>(area);
      made->rect[damage_area_c::X_MAX] = std::get<3>(area);
      made->rect[damage_area_c::Z_FRONT] = 2.0f;
      made->rect[damage_area_c::Z_BACK] = -2.0f;
      fighter.damage->areasEnergyMax += made->energyMax;
      fighter.damage->addArea(std::move(made));
    }
    mat3x3_c turned;
    turned.setRotation(1, float(M_PI / 2));
    fighter.setOrientation(turned);
    fighter.setPosition(fighter.getPosition() + vec3_c(30, -20, 50));
    const size_t delivered = red.count(HIT_DELIVERY);
    for (const auto& hit : c.hits) {
      vec3_c inWorld;
      inWorld.setProduct(hit.second, fighter.getTransformation());
      requestHit(blue, id(red), redFighter, blueBlock, hit.first, false, inWorld);
    }
    ASSERT_TRUE(pump([&] { return red.count(HIT_DELIVERY) == delivered + c.hits.size(); })) << c.name;
    const int kills = session->findRecord(id(blue))->kills;
    net_message_c body;
    write(body, killOf(id(red), redFighter, false, 0, ++deaths, blueBlock, true, kills + 1, 0));
    red.net.send(wordOf(KILL), body, true, false, false);
    ASSERT_TRUE(pump([&] { return session->findRecord(id(red))->deaths == deaths; })) << c.name;
    EXPECT_EQ(kills + (c.scores ? 1 : 0), session->findRecord(id(blue))->kills) << c.name;
  }
}

// Names arrive with a terminal escape, a bell and bytes that are no UTF-8: the transport's roster,
// what the other players hear of the name, and the scoreboard keep one clean line of UTF-8.
TEST_F(hostile_session_test, NamesAreCleanedOnArrival) {
  test_peer_c blue, red;
  enter(blue, "Blue");
  peers.push_back(&red);
  red.net.connect("127.0.0.1:" + std::to_string(hostNet.hostPort()));
  ASSERT_TRUE(pump([&] { return red.count(7) > 0; }));
  red.net.join("Red\x1b[2J\xff\xc3");
  ASSERT_TRUE(pump([&] { return red.net.getOwnId() != 0; }));
  const std::string clean = "Red [2J\xEF\xBF\xBD\xEF\xBF\xBD";
  EXPECT_EQ(clean, hostNet.findPlayer(uint16_t(id(red)))->name);
  ASSERT_TRUE(pump([&] { return blue.net.findPlayer(uint16_t(id(red))) != nullptr; }));
  EXPECT_EQ(clean, blue.net.findPlayer(uint16_t(id(red)))->name);

  net_message_c empty;
  red.net.send(wordOf(JOIN_REQUEST), empty, false, false, false);
  ASSERT_TRUE(pump([&] { return red.count(JOIN_ANSWER) > 0; }));
  const uint32_t block = blockOf(*red.last(JOIN_ANSWER));
  announce(red, block, OBJ_PLAYER_FIGHTER, true, "Ace\x07\x9b\xc2\x85x");
  ASSERT_TRUE(pump([&] { return session->findRecord(id(red)) != nullptr; }));
  EXPECT_EQ("Ace \xEF\xBF\xBD x", session->findRecord(id(red))->name);
}

// A flood of forged unit states (Blue's unit, from Red) leaves three lines of the session and a
// summary, and at most one summary of the transport, while the clock stands; Blue gets none.
TEST_F(hostile_session_test, AFloodOfRefusedMessagesLeavesAFewLinesAndASummary) {
  test_peer_c blue, red;
  const std::pair<uint32_t, uint32_t> blocks = twoFighters(blue, red);
  ASSERT_FALSE(HasFailure());
  const uint32_t blueBlock = blocks.first, redBlock = blocks.second;
  const size_t states = blue.count(UNIT_STATE);
  unit_state_s state;
  state.sender = id(red);
  state.uid = blueBlock;
  state.energy = 0;
  net_message_c body;
  write(body, state);
  for (int i = 0; i < 2000; ++i) red.net.send(wordOf(UNIT_STATE), body, true, false, false);
  ASSERT_TRUE(settle(red, redBlock));
  pump([] { return false; }, 100);
  EXPECT_EQ(states, blue.count(UNIT_STATE));
  EXPECT_EQ(3u, hostLines("Dropped game message 260: not the sender's unit"));
  const size_t summaries =
      hostLines("Dropped game messages 260 of player " + std::to_string(id(red)) + ": not the sender's unit (");
  EXPECT_GE(summaries, 1u);
  EXPECT_LE(summaries, 2u);
  // One line per kind: refused by the game's check, and perhaps the receive queue full.
  EXPECT_LE(transportLines("Dropped messages 260 from connection"), 2u);
  EXPECT_FLOAT_EQ(100.0f, level.findObject(blueBlock)->getEnergy());
}

// Red's block starts at B: the uids just outside it (B - 1, B + 10000), the largest uid, one with
// the top bit set (negative as a signed number), 0, the host's own fighter and Blue's fighter are
// refused as missiles and as fighters, relayed or not; none is made or passed on, and the units
// they name keep their owners. B and B + 9999 are Red's.
TEST_F(hostile_session_test, UidsAtTheBlockEdgesAndTheEndsOfTheRangeAreRefused) {
  test_peer_c blue, red;
  const uint32_t blueBlock = enter(blue, "Blue");
  const uint32_t block = enter(red, "Red");
  ASSERT_EQ(SECOND_BLOCK, block);
  announce(blue, blueBlock, OBJ_PLAYER_FIGHTER, true);
  ASSERT_TRUE(settle(blue, blueBlock, &red));
  const size_t toBlue = blue.count(OBJECT_ANNOUNCE);
  const size_t hostFighterToBlue = announcedTo(blue, HOST_FIGHTER);  // at Blue's join
  const uint32_t refused[] = {block - 1, block + 10000, 0xFFFFFFFFu, 0x80000000u, 0u, HOST_FIGHTER, blueBlock};
  for (uint32_t uid : refused) announce(red, uid, OBJ_MISSILE, true);
  clock.advance(1.0);  // a fresh burst of the rate limit for each round
  for (uint32_t uid : refused) announce(red, uid, OBJ_PLAYER_FIGHTER, false);
  clock.advance(1.0);
  announce(red, block, OBJ_PLAYER_FIGHTER, true);
  announce(red, block + 9999, OBJ_MISSILE, true);
  ASSERT_TRUE(settle(red, block, &blue));
  ASSERT_TRUE(pump([&] { return announcedTo(blue, block + 9999) == 1; }));

  for (uint32_t uid : refused) {
    EXPECT_EQ(uid == HOST_FIGHTER ? hostFighterToBlue : 0u, announcedTo(blue, uid)) << uid;
    if (uid != HOST_FIGHTER && uid != blueBlock) {
      EXPECT_EQ(nullptr, level.findObject(uid)) << uid;
    }
  }
  EXPECT_EQ(toBlue + 2, blue.count(OBJECT_ANNOUNCE));
  EXPECT_EQ(int16_t(hostNet.getOwnId()), level.findObject(HOST_FIGHTER)->getOwnerID());
  EXPECT_EQ(uint32_t(OBJ_PLAYER_FIGHTER), level.findObject(HOST_FIGHTER)->getType());
  EXPECT_EQ(id(blue), level.findObject(blueBlock)->getOwnerID());
  EXPECT_EQ(id(red), level.findObject(block + 9999)->getOwnerID());
  EXPECT_EQ(2u, hostLines("Dropped game message 259: image names another uid"));
  EXPECT_EQ(3u, hostLines("Dropped game message 259: uid outside the sender's block"));
}

// Blue plays and leaves. Red, there before and after, may not take up Blue's uids, neither its
// fighter's nor the rest of its block; when Blue comes back it has a new block, which is not Red's
// either, and its old one stays closed to it.
TEST_F(hostile_session_test, APlayersBlockIsNobodyElsesAfterHeLeaves) {
  test_peer_c blue, red, blueAgain;
  const std::pair<uint32_t, uint32_t> blocks = twoFighters(blue, red);
  ASSERT_FALSE(HasFailure());
  const uint32_t blueBlock = blocks.first, redBlock = blocks.second;
  const int16_t blueId = id(blue);
  blue.net.close();
  ASSERT_TRUE(pump([&] { return session->findRecord(blueId) == nullptr; }));
  peers.erase(std::find(peers.begin(), peers.end(), &blue));

  level.units.erase(blueBlock);  // the host's manager has let go of the dead ghost
  announce(red, blueBlock, OBJ_MISSILE, true);
  announce(red, blueBlock + 1, OBJ_MISSILE, true);
  ASSERT_TRUE(settle(red, redBlock));
  EXPECT_EQ(nullptr, level.findObject(blueBlock));
  EXPECT_EQ(nullptr, level.findObject(blueBlock + 1));

  const uint32_t newBlock = enter(blueAgain, "Blue");
  EXPECT_EQ(THIRD_BLOCK, newBlock);
  announce(red, newBlock, OBJ_PLAYER_FIGHTER, true);
  announce(blueAgain, blueBlock + 2, OBJ_PLAYER_FIGHTER, true);
  ASSERT_TRUE(settle(red, redBlock, &blueAgain));
  EXPECT_EQ(nullptr, level.findObject(newBlock));
  EXPECT_EQ(nullptr, level.findObject(blueBlock + 2));
  announce(blueAgain, newBlock, OBJ_PLAYER_FIGHTER, true);
  ASSERT_TRUE(settle(blueAgain, newBlock, &red));
  EXPECT_EQ(id(blueAgain), level.findObject(newBlock)->getOwnerID());
  EXPECT_EQ(4u, hostLines("Dropped game message 259: uid outside the sender's block") +
                    hostLines("Dropped game messages 259 of player"));
}

// Red names units that are not its own in every message about a unit: Blue's fighter and the host's
// fighter in a firing (262), an object value (263), a side (264), a bullet's shooter (267) and a
// flight state (271). Nothing is applied to those units, no bullet is fired and nothing reaches Blue.
TEST_F(hostile_session_test, MessagesAboutAnotherPlayersUnitAreRefused) {
  test_peer_c blue, red;
  const uint32_t blueBlock = enter(blue, "Blue");
  const uint32_t redBlock = enter(red, "Red");
  announce(blue, blueBlock, OBJ_PLAYER_FIGHTER, true);
  announce(red, redBlock, OBJ_PLAYER_FIGHTER, true);
  ASSERT_TRUE(settle(blue, blueBlock));
  ASSERT_TRUE(settle(red, redBlock, &blue));
  auto heard = [&] {
    return blue.count(FIRING) + blue.count(OBJECT_VALUE) + blue.count(SIDE) + blue.count(BULLET_FIRED);
  };
  const size_t blueHeard = heard();
  const size_t blueApplied = level.units[blueBlock]->messages.size();
  const size_t hostApplied = level.units[HOST_FIGHTER]->messages.size();
  const size_t blueStates = blue.count(FLIGHT_STATE);
  const int16_t hostId = int16_t(hostNet.getOwnId());
  for (uint32_t victim : {blueBlock, HOST_FIGHTER}) {
    for (int16_t sender : {id(red), victim == blueBlock ? id(blue) : hostId}) {
      unit_value_s value;
      value.sender = sender;
      value.uid = victim;
      value.value = 1;
      net_message_c body;
      writeFiring(body, value);
      red.net.send(wordOf(FIRING), body, true, false, false);
      writeValue(body, value);
      red.net.send(wordOf(FLIGHT_STATE), body, true, false, false);
      red.net.send(wordOf(OBJECT_VALUE), body, true, false, false);
      side_s side;
      side.sender = sender;
      side.uid = victim;
      side.side = false;
      write(body, side);
      red.net.send(wordOf(SIDE), body, true, false, false);
      bullet_fired_s shot;
      shot.sender = sender;
      shot.bulletType = 1;
      shot.shooter = victim;
      write(body, shot);
      red.net.send(wordOf(BULLET_FIRED), body, true, false, false);
    }
  }
  ASSERT_TRUE(settle(red, redBlock, &blue));
  EXPECT_EQ(blueApplied, level.units[blueBlock]->messages.size());
  EXPECT_EQ(hostApplied, level.units[HOST_FIGHTER]->messages.size());
  EXPECT_TRUE(level.shots.empty());
  // Blue heard only Red's own flight state of the settling.
  EXPECT_EQ(blueHeard, heard());
  EXPECT_EQ(blueStates + 1, blue.count(FLIGHT_STATE));
}

// Blue's hit on Red's fighter vouches for the kill Red reports within 30 s of it, and only for a
// kill of that fighter: reported 29.9 s after the hit it scores; a hit 30.1 s before the report
// does not. Green's flood of hit requests on Blue's units meanwhile does not make the host forget
// Blue's hit.
TEST_F(hostile_session_test, AHitVouchesForAKillForThirtySecondsWhateverOthersHit) {
  test_peer_c blue, red, green;
  const uint32_t blueBlock = enter(blue, "Blue");
  const uint32_t redBlock = enter(red, "Red");
  const uint32_t greenBlock = enter(green, "Green");
  announce(blue, blueBlock, OBJ_PLAYER_FIGHTER, true);
  announce(red, redBlock, OBJ_PLAYER_FIGHTER, true);
  announce(green, greenBlock, OBJ_PLAYER_FIGHTER, true);
  for (uint32_t i = 1; i <= 6; ++i) announce(blue, blueBlock + i, OBJ_MISSILE, true);
  ASSERT_TRUE(settle(blue, blueBlock));
  ASSERT_TRUE(settle(red, redBlock));
  ASSERT_TRUE(settle(green, greenBlock));
  auto hitBy = [&](test_peer_c& _from, int16_t _owner, uint32_t _victim, uint32_t _shooter, float _damage = 1.0f) {
    requestHit(_from, _owner, _victim, _shooter, _damage);
  };
  auto reportDeath = [&](uint32_t _victim, int _deaths) {
    net_message_c body;
    write(body, killOf(id(red), _victim, false, 0, _deaths, blueBlock, true, 1, 0));
    red.net.send(wordOf(KILL), body, true, false, false);
  };

  hitBy(blue, id(red), redBlock, blueBlock, 100.0f);
  ASSERT_TRUE(pump([&] { return red.count(HIT_DELIVERY) == 1; }));
  // Green hits Blue's fighter and missiles 640 times, at the rate the host takes.
  for (int round = 0; round < 40; ++round) {
    for (int i = 0; i < 16; ++i) hitBy(green, id(blue), blueBlock + uint32_t(i % 7), greenBlock);
    ASSERT_TRUE(settle(green, greenBlock));
    clock.advance(16.0 / multiplayer_session_c::relayRate(HIT_REQUEST) + 0.001);
  }
  ASSERT_TRUE(pump([&] { return blue.count(HIT_DELIVERY) == 640; }));
  clock.advance(29.9 - 40 * (16.0 / multiplayer_session_c::relayRate(HIT_REQUEST) + 0.001));
  reportDeath(redBlock, 1);
  ASSERT_TRUE(pump([&] { return blue.count(KILL) == 1; }));
  EXPECT_EQ(1, session->findRecord(id(blue))->kills);

  // Red's next fighter: Blue's hit is 30.1 s old when Red reports its death.
  level.units[redBlock]->kill();
  clock.advance(multiplayer_session_c::RESPAWN_DELAY);
  announce(red, redBlock + 1, OBJ_PLAYER_FIGHTER, true);
  ASSERT_TRUE(settle(red, redBlock + 1));
  hitBy(blue, id(red), redBlock + 1, blueBlock, 100.0f);
  ASSERT_TRUE(pump([&] { return red.count(HIT_DELIVERY) == 2; }));
  clock.advance(30.1);
  reportDeath(redBlock + 1, 2);
  ASSERT_TRUE(pump([&] { return blue.count(KILL) == 2; }));
  EXPECT_EQ(1, session->findRecord(id(blue))->kills);
  EXPECT_EQ(2, session->findRecord(id(red))->deaths);
}

// Red joins, takes the level, plays and leaves, again and again, each time on a new connection as a
// new player: each time it is handed the first block of a lane no one else holds, never Blue's or
// the host's uids, while Blue plays on with its own block.
TEST_F(hostile_session_test, APlayerWhoRejoinsInALoopTakesNoOneElsesUids) {
  test_peer_c blue;
  const uint32_t blueBlock = enter(blue, "Blue");
  announce(blue, blueBlock, OBJ_PLAYER_FIGHTER, true);
  ASSERT_TRUE(settle(blue, blueBlock));
  for (uint32_t round = 0; round < 8; ++round) {
    test_peer_c red;
    const uint32_t block = enter(red, "Red");
    ASSERT_EQ(FIRST_BLOCK + (round + 1) * (SECOND_BLOCK - FIRST_BLOCK), block) << round;
    announce(red, block, OBJ_PLAYER_FIGHTER, true);
    announce(red, blueBlock + 1, OBJ_MISSILE, true);
    ASSERT_TRUE(settle(red, block, &blue)) << round;
    EXPECT_EQ(nullptr, level.findObject(blueBlock + 1)) << round;
    const int16_t redId = id(red);
    red.net.close();
    peers.erase(std::find(peers.begin(), peers.end(), &red));
    ASSERT_TRUE(pump([&] { return session->findRecord(redId) == nullptr; })) << round;
  }
  EXPECT_EQ(id(blue), level.findObject(blueBlock)->getOwnerID());
  EXPECT_TRUE(level.findObject(blueBlock)->isAlive());
  EXPECT_NE(nullptr, session->findRecord(id(blue)));
  EXPECT_NE(nullptr, level.findObject(HOST_FIGHTER));
}

// Red has no fighter and floods hit requests on the host's fighter with no shooter (a collision's
// form), as a fighterless peer could: none counts, on this fighter or the next. Red's fighter far
// from the host's (reach 150 + the 250 its limit of 1000 flies while the known positions get 0.25 s
// old, the host's fighter standing) counts no better, with itself or no shooter named; once near,
// its hits count. Its missile near the host's fighter carries the blast that names the fighter far
// away. Blue's fighter named by Red counts never.
TEST_F(hostile_session_test, AHitCountsOnlyFromTheSendersLiveUnitWithinReach) {
  level.hitReach = 150.0f;
  // Its missile's blast reaches as far as its rounds.
  level.loadout.launches[0].range = 150.0f;
  level.hitDamage = 10.0f;
  test_peer_c blue, red;
  const uint32_t blueBlock = enter(blue, "Blue");
  const uint32_t redBlock = enter(red, "Red");
  announce(blue, blueBlock, OBJ_PLAYER_FIGHTER, true);
  ASSERT_TRUE(settle(blue, blueBlock));
  const int16_t hostId = int16_t(hostNet.getOwnId());
  test_unit_c* hostFighter = level.units[HOST_FIGHTER].get();
  const vec3_c at = hostFighter->getPosition();
  level.units[blueBlock]->setPosition(at + vec3_c(0, 0, 50));
  auto request = [&](uint32_t _shooter, const vec3_c& _point = vec3_c(0, 0, 0)) {
    requestHit(red, hostId, HOST_FIGHTER, _shooter, 10.0f, false, _point);
  };
  // The attack: a peer without a fighter, 40 requests in a second.
  const size_t drops = session->droppedCount();
  for (int i = 0; i < 40; ++i) request(0);
  ASSERT_TRUE(pump([&] { return session->droppedCount() == drops + 40; }));
  EXPECT_EQ(3u, hostLines("Dropped game message 265: no unit of the sender within reach"));
  clock.advance(1.0);

  announce(red, redBlock, OBJ_PLAYER_FIGHTER, true);
  ASSERT_TRUE(settle(red, redBlock));
  test_unit_c* redFighter = level.units[redBlock].get();
  redFighter->setPosition(at + vec3_c(400.1f, 0, 0));
  request(0);
  request(redBlock);
  request(blueBlock);
  ASSERT_TRUE(settle(red, redBlock));
  EXPECT_TRUE(hostFighter->hits.empty());
  EXPECT_EQ(1u, hostLines("Dropped game message 265: shooter not the sender's"));

  // Red's missile went off by the host's fighter: its blast names the missile, and says it went
  // off where the missile flew since (250 at its limit of 1000 in 0.25 s), within its blast of the
  // host's fighter.
  announce(red, redBlock + 1, OBJ_MISSILE, true);
  ASSERT_TRUE(settle(red, redBlock));
  level.units[redBlock + 1]->setPosition(at + vec3_c(0, 0, -399.9f));
  request(redBlock + 1, at + vec3_c(0, 0, -150.0f));
  ASSERT_TRUE(settle(red, redBlock));
  EXPECT_EQ(1u, hostFighter->hits.size());
  // Its rounds and its collisions come from its fighter: the missile within reach of the host's
  // fighter lends them none.
  request(redBlock);
  request(0);
  ASSERT_TRUE(settle(red, redBlock));
  EXPECT_EQ(1u, hostFighter->hits.size());
  level.units[redBlock + 1]->kill();

  // Red's fighter within reach: its rounds and its collisions count.
  redFighter->setPosition(at + vec3_c(399.9f, 0, 0));
  request(redBlock);
  request(0);
  ASSERT_TRUE(settle(red, redBlock));
  EXPECT_EQ(3u, hostFighter->hits.size());
  EXPECT_NE(nullptr, session->findRecord(id(blue)));
}

// The damage of a player's hit requests is bounded by what his fighter's weapons deal in half a
// second (50 a second here, 25), plus one hit's most (10): of seven hits of 10, three and a half
// land (the last one cut to what is left); half a second later 25 more do.
TEST_F(hostile_session_test, AHitRequestsDamageIsBoundedByWhatTheWeaponsFire) {
  level.hitDamage = 10.0f;
  level.damagePerSecond = 50.0f;
  test_peer_c red;
  const uint32_t redBlock = enter(red, "Red");
  announce(red, redBlock, OBJ_PLAYER_FIGHTER, true);
  ASSERT_TRUE(settle(red, redBlock));
  test_unit_c* hostFighter = level.units[HOST_FIGHTER].get();
  level.units[redBlock]->setPosition(hostFighter->getPosition());
  auto request = [&](int _count) {
    for (int i = 0; i < _count; ++i) requestHit(red, int16_t(hostNet.getOwnId()), HOST_FIGHTER, redBlock, 1e30f);
  };
  request(7);
  ASSERT_TRUE(settle(red, redBlock));
  ASSERT_EQ(4u, hostFighter->hits.size());
  EXPECT_FLOAT_EQ(10.0f, hostFighter->hits[0]);
  EXPECT_FLOAT_EQ(10.0f, hostFighter->hits[2]);
  EXPECT_FLOAT_EQ(5.0f, hostFighter->hits[3]);
  EXPECT_EQ(3u, hostLines("Dropped game message 265: more damage than the sender's weapons fire"));
  clock.advance(0.5);
  request(4);
  ASSERT_TRUE(settle(red, redBlock));
  ASSERT_EQ(7u, hostFighter->hits.size());
  EXPECT_FLOAT_EQ(5.0f, hostFighter->hits[6]);
}

// The demo fighter's guns as the host counts them: one barrel ("gun_nose") firing a round of 10
// every 0.1 s, 100 a second, of range 800; its limit 230 x 1.25 = 287.5. Its hits reach 800 and what
// it flies while the host's positions get 0.25 s old, 71.875 (the host's fighter standing): 871.875.
// Its budget holds half a second of fire and one round, 50 + 10 = 60, less than a fighter's 100.
// Red, 1050 from the host's fighter, sends 20 hits of 1e30 in one frame: none lands. From 871 one
// lands, from 873 none. From 700, 20 in one frame land 60 and the fighter lives. At close range a
// second of held fire, a round every 0.1 s, lands every round and takes the fighter's 100.
// With the host's fighter flying at 230 the reach grows by its 57.5: from 929 a hit lands, from 930 none.
TEST_F(hostile_session_test, TheDemoFightersHitsAreBoundByItsOwnGuns) {
  level.loadout = fighter_loadout_s{230.0f, 10.0f, {}};
  level.loadout.roundsPerSecond = 10.0f;
  level.damagePerSecond = 100.0f;
  level.hitReach = 800.0f;
  level.hitDamage = 120.0f;  // the arena's heaviest blast: it bounds no round
  test_peer_c red;
  const uint32_t redBlock = fighterInPlay(red, "Red");
  test_unit_c* hostFighter = level.units[HOST_FIGHTER].get();
  const vec3_c at = hostFighter->getPosition();
  const int16_t hostId = int16_t(hostNet.getOwnId());
  struct case_s {
    float distance;
    int frames, hitsAFrame;
    float landed;
    float victimSpeed = 0.0f;
  } const cases[] = {
      {1050.0f, 1, 20, 0.0f}, {873.0f, 1, 1, 0.0f}, {871.0f, 1, 1, 10.0f}, {700.0f, 1, 20, 60.0f}, {50.0f, 10, 1, 100.0f},
      // The host's fighter flying at 230: the reach grows by 57.5, to 929.375.
      {929.0f, 1, 1, 10.0f, 230.0f}, {930.0f, 1, 1, 0.0f, 230.0f},
  };
  for (const case_s& c : cases) {
    // A full budget again, and the fighter's hits counted from here.
    clock.advance(10.0);
    hostFighter->hits.clear();
    hostFighter->setEnergy(100.0f, 0.0f);
    hostFighter->setLinearVelocity(vec3_c(0, 0, c.victimSpeed));
    level.units[redBlock]->setPosition(at + vec3_c(c.distance, 0, 0));
    for (int frame = 0; frame < c.frames; ++frame) {
      if (frame > 0) clock.advance(0.1);
      for (int i = 0; i < c.hitsAFrame; ++i) requestHit(red, hostId, HOST_FIGHTER, redBlock, 1e30f);
      ASSERT_TRUE(settle(red, redBlock)) << c.distance;
    }
    float landed = 0.0f;
    for (float damage : hostFighter->hits) landed += damage;
    EXPECT_FLOAT_EQ(c.landed, landed) << c.distance;
    EXPECT_FLOAT_EQ(100.0f - c.landed, hostFighter->getEnergy()) << c.distance;
  }
  EXPECT_EQ(0, session->findRecord(id(red))->kills);
}

// A fighter whose gun fires a round of 10 from each barrel twice a second, and whose model has three
// barrels, deals 60 a second, 30 a volley: a budget of 30 + 30. From 700, 20 hits of its rounds in
// one frame land 60; another player's fighter of the same plane without a model fires from itself,
// one round a volley, 20 a second: 10 + 10 land.
TEST_F(hostile_session_test, EveryBarrelOfTheFightersModelCounts) {
  level.loadout = fighter_loadout_s{230.0f, 10.0f, {}};
  level.loadout.roundsPerSecond = 2.0f;
  level.damagePerSecond = 20.0f;
  level.hitReach = 800.0f;
  level.hitDamage = 120.0f;
  const struct {
    int barrels;
    float landed;
  } cases[] = {{3, 60.0f}, {0, 20.0f}};
  std::vector<std::unique_ptr<test_peer_c>> peers;
  for (const auto& c : cases) {
    level.barrels = c.barrels;
    peers.push_back(std::make_unique<test_peer_c>());
    test_peer_c& red = *peers.back();
    const uint32_t redBlock = fighterInPlay(red, "Red");
    test_unit_c* hostFighter = level.units[HOST_FIGHTER].get();
    hostFighter->hits.clear();
    hostFighter->setEnergy(100.0f, 0.0f);
    level.units[redBlock]->setPosition(hostFighter->getPosition() + vec3_c(700.0f, 0, 0));
    for (int i = 0; i < 20; ++i) requestHit(red, int16_t(hostNet.getOwnId()), HOST_FIGHTER, redBlock, 1e30f);
    ASSERT_TRUE(settle(red, redBlock)) << c.barrels;
    float landed = 0.0f;
    for (float damage : hostFighter->hits) landed += damage;
    EXPECT_FLOAT_EQ(c.landed, landed) << c.barrels;
  }
}

// A fighter of a gun and a missile launcher, as a unit script would lend them: a round of 10 from
// one barrel every 0.1 s (100 a second, 10 a volley) and a missile of 80 every 2 s (40 a second) of
// speed 350 and a blast of 30, 140 a second in all. A hit that names the fighter is its rounds: at
// most a volley, from a budget of half a second of its guns and a volley, 50 + 10. A blast of 80
// lands only from a live missile of Red's, once on each unit its explosion catches, whatever the
// guns' budget. A blast goes off where the missile may have flown from where the host knows it, at
// its limit, (230 + 350) x 1.25 = 725, in the time since its last state (no more than 0.54 s) and
// 0.25 s more, and reaches 30 from there: 181.25 + 30 = 211.25 at once, 543.75 + 30 = 573.75 half a
// second later, 572.75 + 30 = 602.75 however long the missile kept silent. Red's missile launched
// beside Red's fighter 700 or 860 away blasts nothing. A blast that catches Blue's fighter too
// deals it the whole 80, and names Red's fighter to it as the shooter, as a round's hit would;
// Blue's fighter counts when it was within 30 of where the missile went off as it went off,
// wherever it flew since, and never for how far it flew.
// Each row from a full budget on the host's fighter of 100, with a missile of its own.
TEST_F(hostile_session_test, AFightersOwnHitsDealAVolleyAndABlastOnlyFromItsLiveProjectile) {
  test_peer_c blue, red;
  const armed_match_s match = armedMatch(blue, red, {{OBJ_MISSILE, 350.0f, 80.0f, 30.0f}}, 40.0f, 120.0f);
  ASSERT_FALSE(HasFailure());
  const uint32_t blueBlock = match.blueBlock, redBlock = match.redBlock;
  test_unit_c* hostFighter = match.hostFighter;
  const vec3_c at = hostFighter->getPosition();
  const int16_t hostId = int16_t(hostNet.getOwnId());
  level.units[blueBlock]->setPosition(at + vec3_c(0, 0, 20.0f));
  // A bomb of Red's alive by the host's fighter, of a kind his fighter's launchers do not fire (as
  // one left from a life of another plane): its blast is no blast of his loadout.
  level.add(redBlock + 1, OBJ_WW2BOMB, id(red))->setPosition(at);
  // A live missile of Blue's and one of the host's, each by the host's fighter.
  level.add(blueBlock + 1, OBJ_MISSILE, id(blue))->setPosition(at);
  level.add(HOST_FIGHTER + 1, OBJ_MISSILE, hostId)->setPosition(at);
  enum shooter_e { FIGHTER, MISSILE, MISSILE_GONE, BOMB, BLUES_MISSILE, HOSTS_MISSILE };
  struct case_s {
    const char* name;
    shooter_e shooter;
    float distance;  // of Red's fighter from the host's
    int frames, hitsAFrame;
    float damage, landed;
    float missileAt = 0.0f;  // where the row's missile is from the host's fighter
    double quiet = 0.0;      // seconds from the missile's announcement to the hits
    bool blastAfter = false;  // a blast of 80 of the missile after the frame's hits
    float blueLanded = -1.0f;  // a blast of 80 of the missile on Blue's fighter then: what it deals
    double blueLater = 0.0;   // how long after the hits on the host's fighter
    float extent = 0.0f;      // of the host's fighter: a blast reaches its surface
    bool killedFirst = false;  // the missile's kill came before Blue's blast
    float blueAt = 20.0f;      // Blue's fighter then: this far above the missile's place
    float blueSpeed = 0.0f;    // and flying this fast
    float missileOn = 0.0f;    // the missile flew on this far after the hits on the host's fighter
    bool blueRefused = false;  // Blue's blast refused, not late
    float pointAt = -1.0f;     // where the blast says it went off from the host's fighter; -1: at the missile
    vec3_c blueThen = vec3_c(0, 0, 20.0f);  // Blue's fighter from where it went off, when it went off
  } const cases[] = {
      {"a one-frame burst of blasts named by the fighter", FIGHTER, 50.0f, 1, 20, 1e30f, 60.0f},
      {"a blast named by the fighter", FIGHTER, 50.0f, 1, 1, 80.0f, 10.0f},
      {"a blast of the live missile", MISSILE, 50.0f, 1, 1, 80.0f, 80.0f},
      {"a one-frame burst of blasts of the live missile", MISSILE, 50.0f, 1, 20, 1e30f, 80.0f},
      {"a blast of the missile gone off", MISSILE_GONE, 50.0f, 1, 1, 80.0f, 0.0f},
      {"a blast of a bomb the loadout does not fire", BOMB, 50.0f, 1, 1, 80.0f, 10.0f},
      {"a second of rounds close by", FIGHTER, 50.0f, 10, 1, 10.0f, 100.0f},
      {"a second of rounds at the guns' range", FIGHTER, 790.0f, 10, 1, 10.0f, 100.0f},
      {"a one-frame burst of rounds and a missile's blast", FIGHTER, 50.0f, 1, 10, 10.0f, 140.0f, 0.0f, 0.0, true},
      // A blast goes off where its missile may have flown unseen: (230 + 350) x 1.25 = 725 a second,
      // for the time since its last state (its announcement here) and 0.25 s, 181.25 at once; that
      // time is no longer than a state interval and 0.25 s (0.09 + 0.2 + 0.25 = 0.54), 572.75 at
      // most. Its blast of 30 reaches the host's fighter from there. A row's blasts say it went off
      // as far towards the host's fighter as it may have flown, or where its blast just reaches it.
      {"a burst of blasts of a missile beside the fighter 700 away", MISSILE, 700.0f, 1, 20, 1e30f, 0.0f, 700.0f, 0.0,
       false, -1.0f, 0.0, 0.0f, false, 20.0f, 0.0f, 0.0f, false, 519.0f},
      {"a burst of blasts of a missile beside the fighter 860 away", MISSILE, 860.0f, 1, 20, 1e30f, 0.0f, 860.0f, 0.0,
       false, -1.0f, 0.0, 0.0f, false, 20.0f, 0.0f, 0.0f, false, 30.0f},
      {"a blast at the edge of its missile's reach", MISSILE, 50.0f, 1, 1, 80.0f, 80.0f, 211.0f, 0.0, false, -1.0f, 0.0,
       0.0f, false, 20.0f, 0.0f, 0.0f, false, 30.0f},
      {"a blast just past it", MISSILE, 50.0f, 1, 1, 80.0f, 0.0f, 212.0f, 0.0, false, -1.0f, 0.0, 0.0f, false, 20.0f,
       0.0f, 0.0f, false, 30.0f},
      {"a blast half a second on at the edge of its reach", MISSILE, 50.0f, 1, 1, 80.0f, 80.0f, 573.0f, 0.5, false,
       -1.0f, 0.0, 0.0f, false, 20.0f, 0.0f, 0.0f, false, 30.0f},
      {"a blast half a second on just past it", MISSILE, 50.0f, 1, 1, 80.0f, 0.0f, 574.0f, 0.5, false, -1.0f, 0.0, 0.0f,
       false, 20.0f, 0.0f, 0.0f, false, 30.0f},
      {"a blast of a missile kept silent 2 s at the edge of its reach", MISSILE, 50.0f, 1, 1, 80.0f, 80.0f, 602.0f, 2.0,
       false, -1.0f, 0.0, 0.0f, false, 20.0f, 0.0f, 0.0f, false, 30.0f},
      {"a blast of a missile kept silent 2 s just past it", MISSILE, 50.0f, 1, 1, 80.0f, 0.0f, 603.0f, 2.0, false, -1.0f,
       0.0, 0.0f, false, 20.0f, 0.0f, 0.0f, false, 30.0f},
      {"a burst of blasts of a missile kept silent 2 s beside the fighter 860 away", MISSILE, 860.0f, 1, 20, 1e30f, 0.0f,
       860.0f, 2.0, false, -1.0f, 0.0, 0.0f, false, 20.0f, 0.0f, 0.0f, false, 30.0f},
      {"a blast that catches Blue's fighter too", MISSILE, 50.0f, 1, 1, 80.0f, 80.0f, 0.0f, 0.0, false, 80.0f},
      // The missile's explosion is open for the rest of its units until its kill comes, or 10 s:
      // one unit's blast resent on a lossy link comes late and lands.
      {"a blast on Blue's fighter a second after", MISSILE, 50.0f, 1, 1, 80.0f, 80.0f, 0.0f, 0.0, false, 80.0f, 1.0},
      {"a blast on Blue's fighter 1.5 s after, before the missile's kill", MISSILE, 50.0f, 1, 1, 80.0f, 80.0f, 0.0f,
       0.0, false, 80.0f, 1.5},
      {"a blast on Blue's fighter 1.5 s after, after the missile's kill", MISSILE, 50.0f, 1, 1, 80.0f, 80.0f, 0.0f,
       0.0, false, 0.0f, 1.5, 0.0f, true},
      {"a blast on Blue's fighter 9.5 s after", MISSILE, 50.0f, 1, 1, 80.0f, 80.0f, 0.0f, 0.0, false, 80.0f, 9.5},
      {"a blast on Blue's fighter 10.5 s after", MISSILE, 50.0f, 1, 1, 80.0f, 80.0f, 0.0f, 0.0, false, 0.0f, 10.5},
      // A later blast counts on a unit the explosion could catch when it went off, wherever it flew
      // since: Blue's fighter 20 from where it went off then, 205 from it 1.5 s later at 230 a
      // second, takes its 80; one 205 from it then, come 20 from it, nothing.
      {"a blast 1.5 s after on Blue's fighter 20 from the explosion then, 205 now", MISSILE, 50.0f, 1, 1, 80.0f, 80.0f,
       0.0f, 0.0, false, 80.0f, 1.5, 0.0f, false, 205.0f, 230.0f},
      {"a blast 1.5 s after on Blue's fighter 205 from the explosion then, 20 now", MISSILE, 50.0f, 1, 1, 80.0f, 80.0f,
       0.0f, 0.0, false, 0.0f, 1.5, 0.0f, false, 20.0f, 230.0f, 0.0f, true, -1.0f, vec3_c(0, 0, 205.0f)},
      {"a blast on Blue's fighter 20 from the explosion then after the missile's kill", MISSILE, 50.0f, 1, 1, 80.0f,
       80.0f, 0.0f, 0.0, false, 0.0f, 1.5, 0.0f, true, 205.0f, 230.0f},
      // Its blast of 30 reaches Blue's fighter 30 from its place, not 31.
      {"a blast on Blue's fighter 30 from the explosion", MISSILE, 50.0f, 1, 1, 80.0f, 80.0f, 0.0f, 0.0, false, 80.0f,
       0.0, 0.0f, false, 30.0f, 0.0f, 0.0f, false, -1.0f, vec3_c(0, 0, 30.0f)},
      {"a blast on Blue's fighter 31 from the explosion", MISSILE, 50.0f, 1, 1, 80.0f, 80.0f, 0.0f, 0.0, false, 0.0f,
       0.0, 0.0f, false, 31.0f, 0.0f, 0.0f, true, -1.0f, vec3_c(0, 0, 31.0f)},
      // Where a missile went off at the edge of its reach: a unit 40 from there is past its blast.
      {"a blast on Blue's fighter 40 from where its missile went off", MISSILE, 50.0f, 1, 1, 80.0f, 80.0f, 211.0f, 0.0,
       false, 0.0f, 0.0, 0.0f, false, 40.0f, 0.0f, 0.0f, true, 30.0f, vec3_c(0, 0, 40.0f)},
      // The explosion is where the blast says it went off, not where its missile was last known: a
      // missile known 180 along went off 20 along (160 flown unseen, within its 181.25), and Blue's
      // fighter 20 from there, 161 from where the missile was known, is caught.
      {"a blast on Blue's fighter 20 from where its missile went off 160 short of its known place", MISSILE, 50.0f, 1,
       1, 80.0f, 80.0f, 180.0f, 0.0, false, 80.0f, 0.0, 0.0f, false, 20.0f, 0.0f, 0.0f, false, 20.0f},
      // The explosion stays where it went off: a missile flying on past it brings its blast nowhere.
      {"a blast on Blue's fighter by the missile flown on 500", MISSILE, 50.0f, 1, 1, 80.0f, 80.0f, 0.0f, 0.0, false,
       0.0f, 1.5, 0.0f, false, 20.0f, 0.0f, 500.0f, true, -1.0f, vec3_c(500.0f, 0, 20.0f)},
      {"a blast at the edge of its reach on a fighter 20 across", MISSILE, 50.0f, 1, 1, 80.0f, 80.0f, 221.0f, 0.0,
       false, -1.0f, 0.0, 20.0f, false, 20.0f, 0.0f, 0.0f, false, 40.0f},
      {"a blast just past it on a fighter 20 across", MISSILE, 50.0f, 1, 1, 80.0f, 0.0f, 222.0f, 0.0, false, -1.0f,
       0.0, 20.0f, false, 20.0f, 0.0f, 0.0f, false, 40.0f},
      {"a burst of blasts of Blue's missile", BLUES_MISSILE, 50.0f, 1, 20, 80.0f, 0.0f},
      {"a burst of blasts of the host's missile", HOSTS_MISSILE, 50.0f, 1, 20, 80.0f, 0.0f},
  };
  uint32_t missile = redBlock + 1;
  for (const case_s& c : cases) {
    // Blue's fighter stands where the row has it when the missile goes off.
    level.units[blueBlock]->setPosition(at + vec3_c(c.pointAt < 0.0f ? c.missileAt : c.pointAt, 0, 0) + c.blueThen);
    frame();
    clock.advance(10.0);
    hostFighter->hits.clear();
    hostFighter->setEnergy(100.0f, 0.0f);
    hostFighter->setExtent(c.extent);
    level.units[redBlock]->setPosition(at + vec3_c(c.distance, 0, 0));
    // The row's missile starts beside Red's fighter and is where the row says.
    ++missile;
    level.starts[missile] = level.units[redBlock]->getPosition();
    announce(red, missile, OBJ_MISSILE, true);
    ASSERT_TRUE(settle(red, redBlock)) << c.name;
    ASSERT_EQ(1u, level.units.count(missile)) << c.name;
    level.units[missile]->setPosition(at + vec3_c(c.missileAt, 0, 0));
    if (c.shooter == MISSILE_GONE) level.units[missile]->kill();
    clock.advance(c.quiet);
    const uint32_t shooter = c.shooter == FIGHTER         ? redBlock
                             : c.shooter == BOMB          ? redBlock + 1
                             : c.shooter == BLUES_MISSILE ? blueBlock + 1
                             : c.shooter == HOSTS_MISSILE ? HOST_FIGHTER + 1
                                                          : missile;
    // Where the blasts say the missile went off.
    const vec3_c point = c.pointAt < 0.0f ? level.units[missile]->getPosition() : at + vec3_c(c.pointAt, 0, 0);
    for (int frame = 0; frame < c.frames; ++frame) {
      if (frame > 0) clock.advance(0.1);
      for (int i = 0; i < c.hitsAFrame; ++i) requestHit(red, hostId, HOST_FIGHTER, shooter, c.damage, false, point);
      if (c.blastAfter) requestHit(red, hostId, HOST_FIGHTER, missile, 80.0f, false, point);
      ASSERT_TRUE(settle(red, redBlock)) << c.name;
    }
    float landed = 0.0f;
    for (float damage : hostFighter->hits) landed += damage;
    EXPECT_FLOAT_EQ(c.landed, landed) << c.name;
    if (c.blueLanded >= 0.0f) {
      clock.advance(c.blueLater);
      const vec3_c place = point;
      level.units[missile]->setPosition(place + vec3_c(c.missileOn, 0, 0));
      level.units[blueBlock]->setPosition(place + vec3_c(c.missileOn, 0, c.blueAt));
      level.units[blueBlock]->setLinearVelocity(vec3_c(0, 0, c.blueSpeed));
      // The ghost goes down with the missile's kill, as a real ghost does on its 201.
      if (c.killedFirst) level.units[missile]->kill();
      const size_t before = blue.count(HIT_DELIVERY), dropped = session->droppedCount();
      requestHit(red, id(blue), blueBlock, missile, 80.0f, false, point);
      ASSERT_TRUE(settle(red, redBlock, &blue)) << c.name;
      // A blast that lands is waited for: on a loaded machine a copy of an earlier settle's state,
      // sent again, can end this one before the blast is handled.
      if (c.blueLanded > 0.0f) {
        EXPECT_TRUE(pump([&] { return blue.count(HIT_DELIVERY) > before; })) << c.name;
      }
      EXPECT_EQ(c.blueRefused ? 1u : 0u, session->droppedCount() - dropped) << c.name;
      level.units[blueBlock]->setPosition(at + vec3_c(0, 0, 20.0f));
      level.units[blueBlock]->setLinearVelocity(vec3_c(0, 0, 0));
      float dealt = 0.0f;
      for (size_t i = 0, n = 0; i < blue.messages.size(); ++i) {
        if (blue.messages[i].type != HIT_DELIVERY || n++ < before) continue;
        const hit_s delivered = decoded<hit_s>(blue.messages[i]);
        dealt += delivered.damage;
        EXPECT_EQ(redBlock, delivered.shooter) << c.name;
      }
      EXPECT_FLOAT_EQ(c.blueLanded, dealt) << c.name;
    }
    // The missile went off.
    level.units[missile]->kill();
  }
  EXPECT_EQ(1u, hostLines("Dropped game message 265: shooter not alive"));
  EXPECT_EQ(3u, hostLines(std::string("Dropped game message 265: ") + peer_rules_c::FAR_FROM_PROJECTILE));
  EXPECT_EQ(3u, hostLines(std::string("Dropped game message 265: ") + peer_rules_c::NOT_REACHED));
  // Blue's and the host's missile named by Red: the first three told one by one, the rest summed up.
  EXPECT_EQ(3u, hostLines("Dropped game message 265: shooter not the sender's"));
  EXPECT_EQ(2u, hostLines("265 of player " + std::to_string(id(red)) + ": shooter not the sender's ("));
  // What is late leaves no line.
  EXPECT_EQ(0u, hostLines(peer_rules_c::SPENT));
}

// Red's fighter carries the shipped loadout's missile (80, a blast of 30) and bomb (120, 25), whose
// blasts its launchers deal at 110 a second. Each explosion of a live projectile lands in full,
// however close behind another it comes; a projectile kept silent gains no reach, its explosion
// none either. The projectiles stand by the host's fighter, Red's fighter 50 from it, Blue's 1,100
// above them.
TEST_F(hostile_session_test, EachExplosionOfALiveProjectileLandsInFullOnceAndNoFurtherForItsSilence) {
  test_peer_c blue, red;
  const armed_match_s match =
      armedMatch(blue, red, {{OBJ_MISSILE, 350.0f, 80.0f, 30.0f}, {OBJ_WW2BOMB, 0.0f, 120.0f, 25.0f}}, 110.0f, 150.0f);
  ASSERT_FALSE(HasFailure());
  const uint32_t blueBlock = match.blueBlock, redBlock = match.redBlock;
  test_unit_c* hostFighter = match.hostFighter;
  const vec3_c at = hostFighter->getPosition();
  const int16_t hostId = int16_t(hostNet.getOwnId());
  level.units[redBlock]->setPosition(at + vec3_c(50.0f, 0, 0));
  level.units[blueBlock]->setPosition(at + vec3_c(0, 1100.0f, 0));
  enum victim_e { HOST, BLUE };
  struct blast_s {
    int projectile;  // of the row's
    victim_e victim;
    double after;  // seconds after the last blast
    float landed;
  };
  struct case_s {
    const char* name;
    std::vector<uint32_t> projectiles;
    double quiet;     // from their announcements to the first blast
    std::vector<blast_s> blasts;
  } const cases[] = {
      {"two missiles going off in one frame", {OBJ_MISSILE, OBJ_MISSILE}, 0.0, {{0, HOST, 0.0, 80.0f}, {1, HOST, 0.0, 80.0f}}},
      {"two missiles 0.1 s apart", {OBJ_MISSILE, OBJ_MISSILE}, 0.0, {{0, HOST, 0.0, 80.0f}, {1, HOST, 0.1, 80.0f}}},
      {"a missile and a bomb in one frame", {OBJ_MISSILE, OBJ_WW2BOMB}, 0.0,
       {{0, HOST, 0.0, 80.0f}, {1, HOST, 0.0, 120.0f}}},
      // Both go off by the host's fighter, then each names Blue's fighter: 1,100 from each
      // explosion and from every unit of Red's.
      {"two missiles kept silent 9.5 s", {OBJ_MISSILE, OBJ_MISSILE}, 9.5,
       {{0, HOST, 0.0, 80.0f}, {1, HOST, 0.0, 80.0f}, {0, BLUE, 0.0, 0.0f}, {1, BLUE, 0.0, 0.0f}}},
  };
  uint32_t next = redBlock + 1;
  for (const case_s& c : cases) {
    SCOPED_TRACE(c.name);
    clock.advance(10.0);
    std::vector<uint32_t> uids;
    for (uint32_t type : c.projectiles) {
      clock.advance(0.01);
      uids.push_back(next);
      level.starts[next] = level.units[redBlock]->getPosition();
      announce(red, next++, type, true);
    }
    ASSERT_TRUE(settle(red, redBlock));
    for (uint32_t uid : uids) {
      ASSERT_EQ(1u, level.units.count(uid));
      level.units[uid]->setPosition(at);
    }
    clock.advance(c.quiet);
    for (const blast_s& b : c.blasts) {
      clock.advance(b.after);
      hostFighter->hits.clear();
      hostFighter->setEnergy(100.0f, 0.0f);
      const size_t delivered = blue.count(HIT_DELIVERY);
      if (b.victim == HOST) requestHit(red, hostId, HOST_FIGHTER, uids[size_t(b.projectile)], 1000.0f, false, at);
      else requestHit(red, id(blue), blueBlock, uids[size_t(b.projectile)], 1000.0f, false, at);
      ASSERT_TRUE(settle(red, redBlock, &blue));
      float landed = 0.0f;
      for (float damage : hostFighter->hits) landed += damage;
      for (size_t i = 0, n = 0; i < blue.messages.size(); ++i)
        if (blue.messages[i].type == HIT_DELIVERY && n++ >= delivered) landed += decoded<hit_s>(blue.messages[i]).damage;
      EXPECT_FLOAT_EQ(b.landed, landed) << b.projectile << " " << b.victim;
    }
    for (uint32_t uid : uids) level.units[uid]->kill();
  }
}

// A blast judged by where the units were when it went off. Red's fighter fires missiles (350 a
// second, 80 within 30, a life of 6 s) and bombs (120 within 25, a life of 20 s); the host's
// fighter circles at 150 a second on a circle of 300, its place recorded at each of the host's
// frames (every 1/16 s here); Red's link has no delay unless a row says so. An explosion's moment is
// its blast's arrival less Red's round trip (at most a second back); the unit it names counts when
// it was within 30 of its point at some moment of the 0.49 s either side of it, no later than the
// arrival: its place s before the blast came was 600 sin(s / 4) from where it was s later.
// - A missile's blast on the circling fighter seen 0.5 s late lands its 80 (it was 1.5 from the
//   point 0.49 s before the blast came); seen 0.71 s late, before the window (33 from it), or where
//   the fighter will be 0.3 s on, after it (45), nothing. Rewound 3 s it deals nothing, also on a
//   link that claims a round trip of 5 s, which counts as one: a point 1.15 s late lands on it as
//   on an honest link of a second (22.5 from the fighter's place 1 s back).
// - The explosion of a missile on Blue's standing fighter, 1,382 to 1,982 from the circling
//   fighter, deals it nothing 9.6 s on; another, 633 to 1,233 from it, nothing 3.1 s on.
// - Two missiles that go off on the host's standing fighter (80 each) deal Blue's fighter 329 from
//   them nothing.
// - A bomb kept silent 25 s beside the host's fighter (its life 20 s) blasts nothing.
// - Red's missile, 1,000 from the host's fighter, has its states bring it beside the fighter (10
//   from it) and half a second later take it back as far as its limit lets (397.5, to 407.5): its
//   blast naming the place beside the fighter, on a link that claims 0.5 s, is far from where the
//   missile was when the blast came.
TEST_F(hostile_session_test, ABlastIsJudgedByWhereTheUnitsWereWhenItWentOff) {
  test_peer_c blue, red;
  fighter_loadout_s::launch_s missiles{OBJ_MISSILE, 350.0f, 80.0f, 30.0f};
  missiles.life = 6.0f;
  fighter_loadout_s::launch_s bombs{OBJ_WW2BOMB, 0.0f, 120.0f, 25.0f};
  bombs.life = 20.0f;
  const armed_match_s match = armedMatch(blue, red, {missiles, bombs}, 110.0f, 150.0f);
  ASSERT_FALSE(HasFailure());
  const uint32_t blueBlock = match.blueBlock, redBlock = match.redBlock;
  test_unit_c* hostFighter = match.hostFighter;
  test_unit_c* blueFighter = level.units[blueBlock].get();
  test_unit_c* redFighter = level.units[redBlock].get();
  const vec3_c centre = hostFighter->getPosition();
  const int16_t hostId = int16_t(hostNet.getOwnId());
  const double frameStep = 1.0 / 16.0;
  auto circling = [&](double _t) {
    return centre + vec3_c(float(300.0 * std::cos(0.5 * _t)), 0, float(300.0 * std::sin(0.5 * _t)));
  };
  auto now = [&] { return clock.seconds(); };
  // The host's frames for _seconds, its fighter circling while _circle. The transports run in the
  // real time, which may pass slowly beside the test's clock: every 2 s of it each player hears
  // from the host (the other's flight state relayed), so that neither takes the host for silent.
  auto fly = [&](double _seconds, bool _circle) {
    double quiet = 0.0;
    for (double flown = 0.0; flown < _seconds - 1e-9; flown += frameStep) {
      clock.advance(frameStep);
      if (_circle) hostFighter->setPosition(circling(now()));
      frame();
      if ((quiet += frameStep) < 2.0) continue;
      quiet = 0.0;
      if (!settle(red, redBlock, &blue) || !settle(blue, blueBlock, &red)) stopTest("the players do not hear the host");
    }
  };
  // Red launches a projectile of _type at _at, its fighter beside it.
  uint32_t next = redBlock + 1;
  auto launch = [&](uint32_t _type, const vec3_c& _at) {
    redFighter->setPosition(_at + vec3_c(0, 100, 0));
    level.starts[next] = _at;
    announce(red, next, _type, true);
    if (!settle(red, redBlock) || level.units.count(next) == 0) stopTest("Red's projectile is not in play");
    return next++;
  };
  // What Red's blast of _projectile at _point deals the host's fighter, or Blue's; a blast that
  // _lands is waited for (see the settle in the table above).
  auto onHost = [&](uint32_t _projectile, const vec3_c& _point, bool _lands) {
    hostFighter->hits.clear();
    hostFighter->setEnergy(100.0f, 0.0f);
    requestHit(red, hostId, HOST_FIGHTER, _projectile, 80.0f, false, _point);
    if (!settle(red, redBlock)) stopTest("Red's blast did not come");
    if (_lands) pump([&] { return !hostFighter->hits.empty(); });
    float landed = 0.0f;
    for (float damage : hostFighter->hits) landed += damage;
    return landed;
  };
  auto onBlue = [&](uint32_t _projectile, const vec3_c& _point, bool _lands) {
    const size_t before = blue.count(HIT_DELIVERY);
    requestHit(red, id(blue), blueBlock, _projectile, 80.0f, false, _point);
    if (!settle(red, redBlock, &blue)) stopTest("Red's blast did not come");
    if (_lands) pump([&] { return blue.count(HIT_DELIVERY) > before; });
    float dealt = 0.0f;
    for (size_t i = 0, n = 0; i < blue.messages.size(); ++i)
      if (blue.messages[i].type == HIT_DELIVERY && n++ >= before) dealt += decoded<hit_s>(blue.messages[i]).damage;
    return dealt;
  };

  const struct {
    const char* name;
    double stale, delay;
    float landed;
  } seen[] = {
      {"seen 0.5 s late", 0.5, 0.0, 80.0f},
      {"seen 0.71 s late", 0.71, 0.0, 0.0f},
      {"where it will be 0.3 s on", -0.3, 0.0, 0.0f},
      {"rewound 3 s", 3.0, 0.0, 0.0f},
      {"rewound 3 s on a link that claims 5 s", 3.0, 5.0, 0.0f},
      {"seen 1.15 s late on a link that claims 5 s", 1.15, 5.0, 80.0f},
  };
  for (const auto& c : seen) {
    SCOPED_TRACE(c.name);
    fly(2.0, true);
    hostNet.delays[uint16_t(id(red))] = c.delay;
    const vec3_c point = circling(now() - c.stale);
    const uint32_t missile = launch(OBJ_MISSILE, point);
    EXPECT_FLOAT_EQ(c.landed, onHost(missile, point, c.landed > 0.0f));
    level.units[missile]->kill();
  }
  hostNet.delays.clear();
  const std::string dropped = "Dropped game message 265: ";
  EXPECT_EQ(3u, hostLines(dropped + peer_rules_c::NOT_REACHED));

  // Explosions on Blue's standing fighter, far from the circling one.
  for (const float across : {1682.0f, 933.0f}) {
    SCOPED_TRACE(across);
    blueFighter->setPosition(centre + vec3_c(across, 0, 0));
    fly(1.0, true);
    const uint32_t missile = launch(OBJ_MISSILE, blueFighter->getPosition());
    EXPECT_FLOAT_EQ(80.0f, onBlue(missile, blueFighter->getPosition(), true));
    fly(across > 1000.0f ? 9.6 : 3.1, true);
    EXPECT_GE((hostFighter->getPosition() - blueFighter->getPosition()).getMagnitude(), across - 300.0f);
    EXPECT_FLOAT_EQ(0.0f, onHost(missile, hostFighter->getPosition(), false));
    level.units[missile]->kill();
  }

  // Two missiles on the host's standing fighter; Blue's fighter 329 from them.
  hostFighter->setPosition(centre);
  blueFighter->setPosition(centre + vec3_c(329.0f, 0, 0));
  fly(1.0, false);
  const uint32_t first = launch(OBJ_MISSILE, centre), second = launch(OBJ_MISSILE, centre);
  EXPECT_FLOAT_EQ(80.0f, onHost(first, centre, true));
  EXPECT_FLOAT_EQ(80.0f, onHost(second, centre, true));
  fly(0.5, false);
  EXPECT_FLOAT_EQ(0.0f, onBlue(first, centre, false));
  EXPECT_FLOAT_EQ(0.0f, onBlue(second, centre, false));
  level.units[first]->kill();
  level.units[second]->kill();

  // A bomb kept silent 25 s beside the host's fighter.
  const uint32_t bomb = launch(OBJ_WW2BOMB, centre + vec3_c(5.8f, 0, 0));
  fly(25.0, false);
  EXPECT_FLOAT_EQ(0.0f, onHost(bomb, centre + vec3_c(5.8f, 0, 0), false));
  EXPECT_EQ(1u, hostLines(dropped + peer_rules_c::PAST_LIFE));
  level.units[bomb]->kill();

  // States that bring a missile beside the host's fighter and take it away again.
  const uint32_t missile = launch(OBJ_MISSILE, centre + vec3_c(1000.0f, 0, 0));
  fly(2.0, false);
  test_unit_c* round = level.units[missile].get();
  auto state = [&](const vec3_c& _where) {
    unit_state_s s;
    s.sender = id(red);
    s.uid = missile;
    s.transform = mat4x3_c(1, 0, 0, 0, 1, 0, 0, 0, 1, _where.x, _where.y, _where.z);
    s.energy = 100.0f;
    net_message_c body;
    write(body, s);
    const vec3_c before = round->getPosition();
    return sendUntil(red, UNIT_STATE, body, [&] { return round->getPosition() != before; });
  };
  ASSERT_TRUE(state(centre + vec3_c(10.0f, 0, 0)));
  EXPECT_NEAR(10.0f, round->getPosition().x - centre.x, 0.01f);
  fly(0.5, false);
  ASSERT_TRUE(state(centre + vec3_c(1000.0f, 0, 0)));
  EXPECT_NEAR(407.5f, round->getPosition().x - centre.x, 0.01f);
  hostNet.delays[uint16_t(id(red))] = 0.5;
  EXPECT_FLOAT_EQ(0.0f, onHost(missile, centre + vec3_c(10.0f, 0, 0), false));
  EXPECT_EQ(1u, hostLines(dropped + peer_rules_c::FAR_FROM_PROJECTILE));
  EXPECT_EQ(0u, hostLines(dropped + peer_rules_c::TOO_OLD));
}

// Red's fighter may have two projectiles alive, and the host keeps the explosions of two of its
// projectiles. Four missiles one after another each go off by the host's fighter and are killed
// (their kills came): each lands its 80 in full, the explosions of those gone making room for the
// next, and none is refused.
TEST_F(hostile_session_test, TheExplosionsOfAPlayersProjectilesGoneMakeRoomForHisNextOnes) {
  level.projectiles = 2;
  test_peer_c blue, red;
  const armed_match_s match = armedMatch(blue, red, {{OBJ_MISSILE, 350.0f, 80.0f, 30.0f}}, 40.0f, 150.0f);
  ASSERT_FALSE(HasFailure());
  const uint32_t redBlock = match.redBlock;
  test_unit_c* hostFighter = match.hostFighter;
  const vec3_c at = hostFighter->getPosition();
  const int16_t hostId = int16_t(hostNet.getOwnId());
  level.units[redBlock]->setPosition(at + vec3_c(50.0f, 0, 0));
  for (uint32_t i = 1; i <= 4; ++i) {
    SCOPED_TRACE(i);
    clock.advance(1.0);
    level.starts[redBlock + i] = at;
    announce(red, redBlock + i, OBJ_MISSILE, true);
    ASSERT_TRUE(settle(red, redBlock));
    ASSERT_EQ(1u, level.units.count(redBlock + i));
    hostFighter->hits.clear();
    hostFighter->setEnergy(100.0f, 0.0f);
    requestHit(red, hostId, HOST_FIGHTER, redBlock + i, 1000.0f, false, at);
    ASSERT_TRUE(settle(red, redBlock));
    float landed = 0.0f;
    for (float damage : hostFighter->hits) landed += damage;
    EXPECT_FLOAT_EQ(80.0f, landed);
    // Its kill came: its ghost goes down.
    level.units[redBlock + i]->kill();
  }
  EXPECT_EQ(0u, hostLines("Dropped"));
}

// A flood of explosions: Red's fighter may have 2000 missiles alive, and each of them goes off on
// Blue's fighter and stays alive. Blue's missile went off on the host's fighter first: what Red adds
// never takes the place of Blue's explosion, which stays spent (a second blast of it lands 0). Nor
// does one of Red's take the place of another of his that lives: past the 1024 explosions kept for
// one player, his missiles go off nowhere, and his first stays spent.
TEST_F(hostile_session_test, OnePlayersFloodOfExplosionsLeavesAnothersExplosionSpent) {
  level.loadout = fighter_loadout_s{230.0f, 10.0f, {{OBJ_MISSILE, 350.0f, 80.0f, 30.0f}}};
  level.loadout.launchDamagePerSecond = 1.0e6f;
  level.projectiles = 2000;
  level.hitDamage = 120.0f;
  test_peer_c blue, red;
  const std::pair<uint32_t, uint32_t> blocks = twoFighters(blue, red);
  ASSERT_FALSE(HasFailure());
  const uint32_t blueBlock = blocks.first, redBlock = blocks.second;
  test_unit_c* hostFighter = level.units[HOST_FIGHTER].get();
  const vec3_c at = hostFighter->getPosition();
  const int16_t hostId = int16_t(hostNet.getOwnId());
  level.units[blueBlock]->setPosition(at + vec3_c(0, 0, 20.0f));
  level.units[redBlock]->setPosition(at + vec3_c(50.0f, 0, 0));
  auto landedOnHost = [&] {
    float landed = 0.0f;
    for (float damage : hostFighter->hits) landed += damage;
    hostFighter->hits.clear();
    hostFighter->setEnergy(100.0f, 0.0f);
    return landed;
  };
  const uint32_t blues = blueBlock + 1;
  level.starts[blues] = at;
  announce(blue, blues, OBJ_MISSILE, true);
  ASSERT_TRUE(settle(blue, blueBlock));
  requestHit(blue, hostId, HOST_FIGHTER, blues, 80.0f, false, at);
  ASSERT_TRUE(settle(blue, blueBlock));
  EXPECT_FLOAT_EQ(80.0f, landedOnHost());
  for (uint32_t i = 1; i <= 2000; ++i) {
    // At the pace the host takes announcements from one sender.
    clock.advance(1.0 / 16.0);
    level.starts[redBlock + i] = at;
    announce(red, redBlock + i, OBJ_MISSILE, true);
    requestHit(red, id(blue), blueBlock, redBlock + i, 80.0f, false, at);
    if (i % 8 == 0) ASSERT_TRUE(settle(red, redBlock)) << i;
  }
  ASSERT_EQ(1u, level.units.count(redBlock + 2000));
  requestHit(blue, hostId, HOST_FIGHTER, blues, 80.0f, false, at);
  ASSERT_TRUE(settle(blue, blueBlock));
  EXPECT_FLOAT_EQ(0.0f, landedOnHost());
  // Red keeps the explosions of 1024 of its live missiles: those past them land nothing, and the
  // first, still alive, stays spent.
  requestHit(red, hostId, HOST_FIGHTER, redBlock + 1, 80.0f, false, at);
  ASSERT_TRUE(settle(red, redBlock));
  EXPECT_FLOAT_EQ(0.0f, landedOnHost());
  EXPECT_EQ(3u, hostLines("Dropped game message 265: more explosions than the sender's projectiles alive"));
}

// Kill farming with a second connection: Blue's fighter hits Red's, Red reports its death naming
// Blue, announces its next fighter at once and again. The first one announced before the respawn
// delay (less the host's slack of a second) is held until the delay has passed and then taken; the
// others meanwhile are refused: in 6.3 s Red has two lives, Blue two kills; a second report of one
// life's death adds nothing. The match (limit 10) goes on. Each of Red's fighters goes down in its
// explosion.
TEST_F(hostile_session_test, KillFarmingGoesNoFasterThanTheRespawnDelay) {
  test_peer_c blue, red;
  const uint32_t blueBlock = enter(blue, "Blue");
  const uint32_t redBlock = enter(red, "Red");
  announce(blue, blueBlock, OBJ_PLAYER_FIGHTER, true);
  ASSERT_TRUE(settle(blue, blueBlock));
  int lives = 0;
  int deaths = 0;
  // How each of Red's fighters went down here: 0 in its explosion, 1 without.
  std::vector<float> downs;
  // Red's fighter shot down and reported dead twice.
  auto shootDown = [&](uint32_t _fighter) {
    requestHit(blue, id(red), _fighter, blueBlock, 100.0f);
    net_message_c body;
    const size_t delivered = red.count(HIT_DELIVERY);
    ASSERT_TRUE(pump([&] { return red.count(HIT_DELIVERY) > delivered; }));
    ++deaths;
    const size_t before = session->droppedCount();
    for (int again = 0; again < 2; ++again) {
      write(body, killOf(id(red), _fighter, false, 0, deaths, blueBlock, true, deaths, 0));
      red.net.send(wordOf(KILL), body, true, false, false);
    }
    ASSERT_TRUE(pump([&] { return session->droppedCount() > before; }));
    EXPECT_EQ(deaths, session->findRecord(id(red))->deaths);
    ASSERT_FALSE(level.units[_fighter]->messages.empty());
    downs.push_back(level.units[_fighter]->messages.back().second);
    // The ghost goes down with the report, as a real ghost does on its 201.
    level.units[_fighter]->kill();
  };
  // A round every 0.3 s, for 6.3 s.
  for (uint32_t round = 0; round <= 20; ++round) {
    const uint32_t fighter = redBlock + round;
    announce(red, fighter, OBJ_PLAYER_FIGHTER, true);
    // Red's flight state after it reaches Blue once the host has handled the announcement, whether
    // it took, held or refused it.
    const size_t relayed = blue.count(FLIGHT_STATE);
    unit_value_s state;
    state.sender = id(red);
    state.uid = fighter;
    state.value = 1;
    net_message_c probe;
    writeValue(probe, state);
    red.net.send(wordOf(FLIGHT_STATE), probe, true, false, false);
    ASSERT_TRUE(pump([&] { return blue.count(FLIGHT_STATE) > relayed; })) << round;
    const player_record_c* record = session->findRecord(id(red));
    game_object_c* alive = record && record->fighter ? level.findObject(record->fighter) : nullptr;
    if (alive && !alive->isKilled()) {
      ++lives;
      ASSERT_NO_FATAL_FAILURE(shootDown(alive->getUID())) << round;
    }
    clock.advance(0.3);
  }
  EXPECT_EQ(2, lives);
  EXPECT_EQ(2, session->findRecord(id(blue))->kills);
  EXPECT_EQ(2, session->findRecord(id(red))->deaths);
  EXPECT_FALSE(session->isGameOver());
  EXPECT_EQ(3u, hostLines("Dropped game message 259: a new fighter before the respawn delay"));
  // The second life is the fighter held from the round after the first one's death, taken at the
  // first round 4 s or more after that death; the one announced in that round is a second one.
  EXPECT_NE(nullptr, level.findObject(redBlock + 1));
  EXPECT_EQ(nullptr, level.findObject(redBlock + 14));
  EXPECT_EQ(1u, hostLines("Dropped game message 259: a second fighter of the player"));

  // Every one of Red's fighters goes down in its explosion: the first, the second 4.2 s later, and
  // the next one, held from the round after that, 13.9 s after that.
  clock.advance(13.9);
  ASSERT_TRUE(settle(red, redBlock + 15));
  net_message_c body;
  write(body, killOf(id(red), redBlock + 15, false, 0, 3, 0, true, 0, 0));
  red.net.send(wordOf(KILL), body, true, false, false);
  // The unit's messages hold its flight state (203) from settling too: wait for the 201.
  const auto& messages = level.units[redBlock + 15]->messages;
  ASSERT_TRUE(pump([&] { return !messages.empty() && messages.back().first == 201; }));
  downs.push_back(messages.back().second);
  EXPECT_EQ((std::vector<float>{0.0f, 0.0f, 0.0f}), downs);
}

// Kill farming with five puppets: Blue names each puppet's live fighter in a hit, and the puppet
// reports its death "killed by Blue". Hits of damage 0 take no energy, even of a fighter reported at
// none, and hits of 1 do not take a fighter's 100: no kill in either round. Puppets that report
// their energy down to 0.5 first are shot down by a hit of 1, but the kills come at a real fight's
// pace: 3 at once, then one every 3 s (5 s later, one). The deaths count each time; the match
// (limit 10) goes on.
TEST_F(hostile_session_test, KillFarmingWithHitsThatTakeNoEnergyScoresNothing) {
  test_peer_c blue;
  test_peer_c puppets[5];
  const uint32_t blueBlock = fighterInPlay(blue, "Blue");
  uint32_t blocks[5];
  for (int i = 0; i < 5; ++i) blocks[i] = fighterInPlay(puppets[i], "Puppet");
  ASSERT_FALSE(HasFailure());
  auto energyDown = [&](test_peer_c& _puppet, uint32_t _uid, float _energy) {
    unit_state_s state;
    state.sender = id(_puppet);
    state.uid = _uid;
    state.transform = mat4x3_c(1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0);
    state.energy = _energy;
    net_message_c body;
    write(body, state);
    _puppet.net.send(wordOf(UNIT_STATE), body, true, false, false);
  };
  // One round: each puppet's fighter _life, its energy reported down to _energy (unless negative), is
  // hit by Blue with _damage and reported dead; Blue's kills after it.
  auto round = [&](uint32_t _life, float _damage, float _energy) {
    for (int i = 0; i < 5; ++i) {
      const uint32_t fighter = blocks[i] + _life;
      if (_life > 0) {
        announce(puppets[i], fighter, OBJ_PLAYER_FIGHTER, true);
        EXPECT_TRUE(settle(puppets[i], fighter));
      }
      if (_energy >= 0.0f) {
        energyDown(puppets[i], fighter, _energy);
        EXPECT_TRUE(pump([&] { return level.units[fighter]->getEnergy() == _energy; }));
      }
      const size_t delivered = puppets[i].count(HIT_DELIVERY);
      requestHit(blue, id(puppets[i]), fighter, blueBlock, _damage);
      // A hit of 0 is forwarded as it is (the owner's machine takes nothing from it).
      EXPECT_TRUE(pump([&] { return puppets[i].count(HIT_DELIVERY) > delivered; }));
      net_message_c body;
      write(body, killOf(id(puppets[i]), fighter, false, 0, int(_life) + 1, blueBlock, true, 1, 0));
      puppets[i].net.send(wordOf(KILL), body, true, false, false);
      EXPECT_TRUE(destroyed(fighter));
      level.units[fighter]->kill();
    }
    clock.advance(multiplayer_session_c::RESPAWN_DELAY);
    return session->findRecord(id(blue))->kills;
  };
  EXPECT_EQ(0, round(0, 0.0f, 0.0f));
  EXPECT_EQ(0, round(1, 1.0f, -1.0f));
  EXPECT_EQ(3, round(2, 1.0f, 0.5f));
  EXPECT_EQ(4, round(3, 1.0f, 0.5f));
  for (test_peer_c& puppet : puppets) EXPECT_EQ(4, session->findRecord(id(puppet))->deaths);
  EXPECT_EQ(0, session->findRecord(id(blue))->deaths);
  EXPECT_FALSE(session->isGameOver());
}

// An honest fight of three: Green's hit takes 60 of Red's 100, a unit state Red sent before it came
// says 100, and Blue's hit takes the last 40; Red reports Blue its killer. The stale state gives
// no damage back: Blue scores.
TEST_F(hostile_session_test, AStaleEnergyReportGivesNoDamageBack) {
  test_peer_c blue, red, green;
  const uint32_t blueBlock = fighterInPlay(blue, "Blue");
  const uint32_t redBlock = fighterInPlay(red, "Red");
  const uint32_t greenBlock = fighterInPlay(green, "Green");
  ASSERT_FALSE(HasFailure());
  requestHit(green, id(red), redBlock, greenBlock, 60.0f);
  ASSERT_TRUE(pump([&] { return red.count(HIT_DELIVERY) == 1; }));
  unit_state_s state;
  state.sender = id(red);
  state.uid = redBlock;
  state.transform = mat4x3_c(1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0);
  state.energy = 100.0f;
  net_message_c body;
  write(body, state);
  red.net.send(wordOf(UNIT_STATE), body, true, false, false);
  ASSERT_TRUE(pump([&] { return blue.count(UNIT_STATE) == 1; }));
  requestHit(blue, id(red), redBlock, blueBlock, 40.0f);
  ASSERT_TRUE(pump([&] { return red.count(HIT_DELIVERY) == 2; }));
  write(body, killOf(id(red), redBlock, false, 0, 1, blueBlock, true, 1, 0));
  red.net.send(wordOf(KILL), body, true, false, false);
  ASSERT_TRUE(destroyed(redBlock));
  EXPECT_EQ(1, session->findRecord(id(blue))->kills);
  EXPECT_EQ(0, session->findRecord(id(green))->kills);
  EXPECT_EQ(1, session->findRecord(id(red))->deaths);
  EXPECT_EQ(0u, hostLines("Game message 261 of player"));
}

// One puppet rejoins again and again, each time on a new connection that the host sees from a new
// loopback address (127.0.0.2, .3, .4), as a new player under a new name: each time Blue's hit took
// its fighter's energy and it reported its death, left and asked for the level at once. The host
// answers 4.01 s after the death and not at 3.99 s (the respawn delay less its slack), whatever the
// address: three lives in three rounds, and Blue's three kills come at that pace.
TEST_F(hostile_session_test, ARejoinerFromANewAddressWaitsOutTheRespawnDelayAllTheSame) {
  test_peer_c blue;
  test_peer_c rounds[4];
  const uint32_t blueBlock = fighterInPlay(blue, "Blue");
  uint32_t fighter = fighterInPlay(rounds[0], "Puppet");
  ASSERT_FALSE(HasFailure());
  for (int i = 1; i < 4; ++i) {
    test_peer_c& last = rounds[i - 1];
    requestHit(blue, id(last), fighter, blueBlock, 100.0f);
    ASSERT_TRUE(pump([&] { return last.count(HIT_DELIVERY) == 1; })) << i;
    net_message_c body;
    write(body, killOf(id(last), fighter, false, 0, 1, blueBlock, true, i, 0));
    last.net.send(wordOf(KILL), body, true, false, false);
    ASSERT_TRUE(destroyed(fighter)) << i;
    EXPECT_EQ(i, session->findRecord(id(blue))->kills) << i;
    const int16_t gone = id(last);
    last.net.close();
    peers.erase(std::find(peers.begin(), peers.end(), &last));
    ASSERT_TRUE(pump([&] { return hostNet.findPlayer(uint16_t(gone)) == nullptr; })) << i;

    test_peer_c& next = rounds[i];
    peers.push_back(&next);
    next.net.connect("127.0.0.1:" + std::to_string(hostNet.hostPort()));
    ASSERT_TRUE(pump([&] { return next.count(7) > 0; })) << i;
    next.net.join("Puppet" + std::to_string(i));
    ASSERT_TRUE(pump([&] { return next.net.getOwnId() != 0 && next.count(3) > 0; })) << i;
    ASSERT_TRUE(pump([&] { return hostNet.findPlayer(uint16_t(id(next))) != nullptr; })) << i;
    hostNet.findPlayer(uint16_t(id(next)))->remoteHost = "127.0.0." + std::to_string(i + 1);
    net_message_c empty;
    next.net.send(wordOf(JOIN_REQUEST), empty, false, false, false);
    clock.advance(3.99);
    pump([] { return false; }, 300);
    EXPECT_EQ(0u, next.count(JOIN_ANSWER)) << i;
    clock.advance(0.02);
    ASSERT_TRUE(pump([&] { return next.count(JOIN_ANSWER) == 1; })) << i;
    fighter = blockOf(*next.last(JOIN_ANSWER));
    announce(next, fighter, OBJ_PLAYER_FIGHTER, true);
    ASSERT_TRUE(settle(next, fighter)) << i;
  }
  EXPECT_EQ(3, session->findRecord(id(blue))->kills);
  EXPECT_EQ(0u, hostLines("a new fighter before the respawn delay"));
  EXPECT_FALSE(session->isGameOver());
}

// Each of a peer's projectiles ends in an explosion on every machine: they come no faster than its
// fighter's launchers fire them (1 a second here, the level's far more), after a burst of what
// they can have alive (6).
// Twenty missiles announced and killed at once leave six explosions; a second later one more.
TEST_F(hostile_session_test, ProjectilesComeNoFasterThanTheLaunchersFire) {
  level.projectiles = 6;
  level.launchesPerSecond = 1.0f;
  test_peer_c red;
  const uint32_t redBlock = enter(red, "Red");
  announce(red, redBlock, OBJ_PLAYER_FIGHTER, true);
  ASSERT_TRUE(settle(red, redBlock));
  auto cycle = [&](uint32_t _from, uint32_t _count) {
    for (uint32_t uid = _from; uid < _from + _count; ++uid) {
      announce(red, uid, OBJ_MISSILE, true);
      net_message_c body;
      write(body, killOf(id(red), uid, true, 0, 0, 0, true, 0, 0));
      red.net.send(wordOf(KILL), body, true, false, false);
    }
    EXPECT_TRUE(settle(red, redBlock));
    for (auto& unit : level.units)
      if (unit.first != redBlock && !unit.second->messages.empty()) unit.second->kill();
  };
  auto made = [&] {
    size_t n = 0;
    for (auto& unit : level.units) n += unit.second->getOwnerID() == id(red) && unit.first != redBlock;
    return n;
  };
  cycle(redBlock + 1, 10);
  clock.advance(0.5);
  cycle(redBlock + 11, 10);
  EXPECT_EQ(6u, made());
  EXPECT_EQ(3u, hostLines("Dropped game message 259: projectiles faster than the player's weapons fire"));
  clock.advance(1.0);
  cycle(redBlock + 21, 10);
  EXPECT_EQ(7u, made());
}

// The host remembers one hit per unit a player hit: Blue's 65 hits on Green's fighter take one
// place among his last 64, so his earlier hit on Red's fighter still vouches for its death.
TEST_F(hostile_session_test, ManyHitsOnOneUnitKeepAPlayersHitOnAnother) {
  test_peer_c blue, red, green;
  const uint32_t blueBlock = enter(blue, "Blue");
  const uint32_t redBlock = enter(red, "Red");
  const uint32_t greenBlock = enter(green, "Green");
  announce(blue, blueBlock, OBJ_PLAYER_FIGHTER, true);
  announce(red, redBlock, OBJ_PLAYER_FIGHTER, true);
  announce(green, greenBlock, OBJ_PLAYER_FIGHTER, true);
  ASSERT_TRUE(settle(blue, blueBlock));
  ASSERT_TRUE(settle(red, redBlock));
  ASSERT_TRUE(settle(green, greenBlock));
  auto hitBy = [&](int16_t _owner, uint32_t _victim) { requestHit(blue, _owner, _victim, blueBlock); };
  requestHit(blue, id(red), redBlock, blueBlock, 100.0f);
  ASSERT_TRUE(pump([&] { return red.count(HIT_DELIVERY) == 1; }));
  for (int sent = 0; sent < 65;) {
    for (int i = 0; i < 13 && sent < 65; ++i, ++sent) hitBy(id(green), greenBlock);
    const size_t expected = size_t(sent);
    ASSERT_TRUE(pump([&] { return green.count(HIT_DELIVERY) == expected; }));
    clock.advance(16.0 / multiplayer_session_c::relayRate(HIT_REQUEST) + 0.001);
  }
  net_message_c body;
  write(body, killOf(id(red), redBlock, false, 0, 1, blueBlock, true, 1, 0));
  red.net.send(wordOf(KILL), body, true, false, false);
  ASSERT_TRUE(pump([&] { return blue.count(KILL) == 1; }));
  EXPECT_EQ(1, session->findRecord(id(blue))->kills);
  EXPECT_EQ(1, session->findRecord(id(red))->deaths);
}

// Kill farming by reconnecting: Blue's hit on Red's fighter scores when Red reports its death; Red
// leaves at once and comes back on a new connection from the same address, as a new player under
// another name, asks for the level and announces a fighter at once. The host holds its answer until
// the respawn delay of the fighter that died is over (less the host's slack of a second): none
// 3.99 s after the death, and no fighter taken; the answer 4.01 s after it, and the fighter taken.
// Blue has the one kill an honest game leaves. A player who leaves just after his death and comes
// back once the delay is over has the level and flies at once. A second game of a player whose
// fighter died, started from his address before the first one leaves, waits the same, and no
// longer for a death from there after it asked.
TEST_F(hostile_session_test, ARejoinerWaitsOutTheRespawnDelayOfHisLastFighter) {
  test_peer_c blue, red, redAgain, redLater, redSecond;
  const std::pair<uint32_t, uint32_t> blocks = twoFighters(blue, red);
  const uint32_t blueBlock = blocks.first, redBlock = blocks.second;
  auto reportDeath = [&](test_peer_c& _peer, uint32_t _victim, uint32_t _killer) {
    net_message_c body;
    write(body, killOf(id(_peer), _victim, false, 0, 1, _killer, true, _killer ? 1 : 0, 0));
    _peer.net.send(wordOf(KILL), body, true, false, false);
    return destroyed(_victim);
  };
  auto leave = [&](test_peer_c& _peer) {
    const int16_t gone = id(_peer);
    _peer.net.close();
    peers.erase(std::find(peers.begin(), peers.end(), &_peer));
    return pump([&] { return session->findRecord(gone) == nullptr && hostNet.findPlayer(uint16_t(gone)) == nullptr; });
  };
  // Whether the host takes _peer's fighter _uid now.
  auto taken = [&](test_peer_c& _peer, uint32_t _uid) {
    const size_t drops = session->droppedCount();
    announce(_peer, _uid, OBJ_PLAYER_FIGHTER, true);
    EXPECT_TRUE(pump([&] { return level.findObject(_uid) != nullptr || session->droppedCount() > drops; }));
    return level.findObject(_uid) != nullptr;
  };

  requestHit(blue, id(red), redBlock, blueBlock, 100.0f);
  ASSERT_TRUE(pump([&] { return red.count(HIT_DELIVERY) == 1; }));
  ASSERT_TRUE(reportDeath(red, redBlock, blueBlock));
  ASSERT_EQ(1, session->findRecord(id(blue))->kills);
  ASSERT_TRUE(leave(red));

  // _peer connects from the address of a fighter that died just now, asks for the level and
  // announces fighters at once, the first ones of uid _early on (of a block it was not given):
  // no answer and no fighter taken 3.99 s after the death, the answer 4.01 s after it and then
  // the fighter of its block taken. The block.
  auto comeBack = [&](test_peer_c& _peer, uint32_t _early, const std::function<void()>& _meanwhile) -> uint32_t {
    peers.push_back(&_peer);
    _peer.net.connect("127.0.0.1:" + std::to_string(hostNet.hostPort()));
    EXPECT_TRUE(pump([&] { return _peer.count(7) > 0; }));
    _peer.net.join("Ace");
    EXPECT_TRUE(pump([&] { return _peer.net.getOwnId() != 0 && _peer.count(3) > 0; }));
    net_message_c empty;
    _peer.net.send(wordOf(JOIN_REQUEST), empty, false, false, false);
    EXPECT_FALSE(taken(_peer, _early));
    clock.advance(3.99);
    EXPECT_FALSE(taken(_peer, _early + 1));
    if (_meanwhile) _meanwhile();
    pump([] { return false; }, 200);
    EXPECT_EQ(0u, _peer.count(JOIN_ANSWER));
    clock.advance(0.02);
    EXPECT_TRUE(pump([&] { return _peer.count(JOIN_ANSWER) == 1; }));
    const uint32_t block = _peer.count(JOIN_ANSWER) > 0 ? blockOf(*_peer.last(JOIN_ANSWER)) : 0;
    EXPECT_TRUE(taken(_peer, block));
    return block;
  };

  // Back at once: the join request, and a fighter of the block Red had before.
  const uint32_t block = comeBack(redAgain, redBlock + 1, nullptr);
  ASSERT_FALSE(HasFailure());
  EXPECT_EQ(2u, hostLines("Dropped game message 259: announcement before the join answer"));
  EXPECT_EQ(1, session->findRecord(id(blue))->kills);
  EXPECT_EQ(0, session->findRecord(id(blue))->deaths);
  EXPECT_EQ(0, session->findRecord(id(redAgain))->kills);
  EXPECT_EQ(0, session->findRecord(id(redAgain))->deaths);
  EXPECT_FALSE(session->isGameOver());

  // The honest way: dead, gone, and back after the delay.
  ASSERT_TRUE(reportDeath(redAgain, block, 0));
  ASSERT_TRUE(leave(redAgain));
  clock.advance(multiplayer_session_c::RESPAWN_DELAY);
  const uint32_t later = enter(redLater, "Ace");
  EXPECT_TRUE(taken(redLater, later));
  EXPECT_EQ(0u, hostLines("a new fighter before the respawn delay"));
  EXPECT_EQ(1, session->findRecord(id(blue))->kills);

  // A second game from the same address that asks for the level after the fighter died, while the
  // first game is still there, waits as well; a death from that address after it asked (Blue's,
  // 3.99 s later) keeps it waiting no longer.
  ASSERT_TRUE(reportDeath(redLater, later, 0));
  comeBack(redSecond, later + 1, [&] { EXPECT_TRUE(reportDeath(blue, blueBlock, 0)); });
  EXPECT_EQ(1, session->findRecord(id(blue))->kills);
}

// Red's fighter goes down; unit states it sent before (still under way when its death arrived) and
// one of a unit of its own block that the host has not made come after. They change nothing, leave
// no line on either layer and are relayed on (each receiver drops them as well). A unit state
// about a uid of no block of Red's that is no unit here (in Blue's block, among the host's uids)
// is refused with a line, as is one about Blue's fighter.
TEST_F(hostile_session_test, LateUnitStatesOfTheSendersOwnUnitsLeaveNoLine) {
  test_peer_c blue, red;
  const std::pair<uint32_t, uint32_t> blocks = twoFighters(blue, red);
  const uint32_t blueBlock = blocks.first, redBlock = blocks.second;
  auto stateOf = [&](uint32_t _uid) { return unitState(red, _uid, 50.0f); };
  net_message_c body;
  write(body, killOf(id(red), redBlock, false, 0, 1, 0, true, 0, 0));
  red.net.send(wordOf(KILL), body, true, false, false);
  ASSERT_TRUE(destroyed(redBlock));
  level.units[redBlock]->kill();  // as a real ghost goes on its 201
  const size_t lines = level.lines.size();
  const size_t toBlue = blue.count(UNIT_STATE);

  // One at a time, each until Blue has it.
  for (uint32_t uid : {redBlock, redBlock, redBlock, redBlock + 7}) {
    const size_t before = blue.count(UNIT_STATE);
    ASSERT_TRUE(sendUntil(red, UNIT_STATE, stateOf(uid), [&] { return blue.count(UNIT_STATE) > before; })) << uid;
  }
  ASSERT_LE(toBlue + 4, blue.count(UNIT_STATE));
  EXPECT_EQ(lines, level.lines.size());
  EXPECT_EQ(0u, transportLines("Dropped messages 260"));
  EXPECT_EQ(0u, transportLines("Dropped message 260"));
  EXPECT_FLOAT_EQ(100.0f, level.units[redBlock]->getEnergy());
  EXPECT_EQ(nullptr, level.findObject(redBlock + 7));

  const size_t relayed = blue.count(UNIT_STATE);
  for (uint32_t uid : {blueBlock + 5, HOST_FIGHTER + 7, blueBlock}) {
    const size_t before = hostLines("Dropped game message 260: not the sender's unit");
    ASSERT_TRUE(sendUntil(red, UNIT_STATE, stateOf(uid), [&] {
      return hostLines("Dropped game message 260: not the sender's unit") > before;
    })) << uid;
  }
  ASSERT_TRUE(pump([&] { return transportLines("Dropped messages 260") > 0; }));
  EXPECT_EQ(relayed, blue.count(UNIT_STATE));
  EXPECT_FLOAT_EQ(100.0f, level.findObject(blueBlock)->getEnergy());
}

// Kill farming with fighters left standing: Red turns each of its fighters to energy 0 with a unit
// state (or makes it so on the host some other way) without reporting its death, announces the next
// one at once, and so gathers fighters; Red2, a second connection of the same machine under another
// name, hits each of them, and Red then reports all their deaths at once naming Red2. A player's
// fighter is his until its death is reported: the next one is refused meanwhile, so that in 2 s
// Red2 scores one kill, Red has one death, and the match (limit 10) goes on.
TEST_F(hostile_session_test, AFighterLeftAtNoEnergyStaysThePlayersUntilItsDeath) {
  test_peer_c red, red2;
  const uint32_t redBlock = enter(red, "Red");
  const uint32_t red2Block = fighterInPlay(red2, "Red2");
  auto zeroEnergy = [&](uint32_t _uid) {
    unit_state_s state;
    state.sender = id(red);
    state.uid = _uid;
    state.transform = mat4x3_c(1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0);
    state.energy = 0.0f;
    net_message_c body;
    write(body, state);
    red.net.send(wordOf(UNIT_STATE), body, true, false, false);
  };
  // Ten rounds in 2 s: a fighter, its energy to 0, and the next fighter.
  for (uint32_t i = 0; i < 10; ++i) {
    announce(red, redBlock + i, OBJ_PLAYER_FIGHTER, true);
    ASSERT_TRUE(settle(red2, red2Block));
    if (test_unit_c* fighter = level.units.count(redBlock + i) ? level.units[redBlock + i].get() : nullptr) {
      zeroEnergy(redBlock + i);
      ASSERT_TRUE(pump([&] { return fighter->getEnergy() == 0.0f; }));
    }
    clock.advance(0.2);
  }
  for (uint32_t i = 0; i < 10; ++i) requestHit(red2, id(red), redBlock + i, red2Block, 1.0f);
  ASSERT_TRUE(settle(red2, red2Block));
  for (uint32_t i = 0; i < 10; ++i) {
    net_message_c body;
    write(body, killOf(id(red), redBlock + i, false, 0, int(i) + 1, red2Block, true, int(i) + 1, 0));
    red.net.send(wordOf(KILL), body, true, false, false);
  }
  ASSERT_TRUE(settle(red, redBlock));
  EXPECT_EQ(3u, hostLines("Dropped game message 259: a second fighter of the player"));
  EXPECT_EQ(nullptr, level.findObject(redBlock + 1));
  EXPECT_EQ(1, session->findRecord(id(red2))->kills);
  EXPECT_EQ(1, session->findRecord(id(red))->deaths);
  EXPECT_FALSE(session->isGameOver());
  EXPECT_NE(nullptr, level.findObject(HOST_FIGHTER));
}

namespace {

// One forged death report of Red's: what it does, and what an honest game leaves of the scores.
struct forged_death_s {
  const char* name;
  // Red's forgery, with Blue's and Red's fighters in play (Red's is redBlock, Blue's blueBlock).
  std::function<void(class forged_death_test&, uint32_t _blueBlock, uint32_t _redBlock)> forge;
  int redDeaths, blueDeaths, redKills, blueKills;
  const char* line;  // the host's line about it, told this many times
  size_t lines;
};

class forged_death_test : public hostile_session_test, public ::testing::WithParamInterface<forged_death_s> {
public:
  test_peer_c blue, red;
  void reportDeath(uint32_t _victim, uint32_t _killer, int _deaths)
  {
    net_message_c body;
    write(body, killOf(id(red), _victim, false, 0, _deaths, _killer, true, 1, 0));
    red.net.send(wordOf(KILL), body, true, false, false);
  }
  // Red's fighter _uid is reported dead, goes down as its ghost does on the report, and its next
  // one may come after the respawn delay.
  void honestDeath(uint32_t _uid, int _deaths)
  {
    reportDeath(_uid, 0, _deaths);
    ASSERT_TRUE(pump([&] { return session->findRecord(id(red))->deaths == _deaths; }));
    level.units[_uid]->kill();
  }
  using hostile_session_test::announce;
  using hostile_session_test::announcedTo;
  using hostile_session_test::clock;
  using hostile_session_test::id;
  using hostile_session_test::level;
  using hostile_session_test::pump;
  using hostile_session_test::session;
  using hostile_session_test::requestHit;
  using hostile_session_test::settle;
};

const forged_death_s FORGED_DEATHS[] = {
    {"AnotherPlayersFighter",
     [](forged_death_test& _t, uint32_t _blue, uint32_t _red) { _t.reportDeath(_blue, _red, 1); }, 0, 0, 0, 0,
     "Dropped game message 261: victim not the sender's", 1},
    {"TheHostsFighter",
     [](forged_death_test& _t, uint32_t, uint32_t _red) { _t.reportDeath(HOST_FIGHTER, _red, 1); }, 0, 0, 0, 0,
     "Dropped game message 261: victim not the sender's", 1},
    // Blue hit Red's fighter and left: the death counts, the kill of a player gone nowhere.
    {"KillerWhoLeft",
     [](forged_death_test& _t, uint32_t _blue, uint32_t _red) {
       _t.requestHit(_t.blue, _t.id(_t.red), _red, _blue, 1.0f);
       ASSERT_TRUE(_t.pump([&] { return _t.red.count(HIT_DELIVERY) == 1; }));
       const int16_t blueId = _t.id(_t.blue);
       _t.blue.net.close();
       ASSERT_TRUE(_t.pump([&] { return _t.session->findRecord(blueId) == nullptr; }));
       _t.reportDeath(_red, _blue, 1);
     },
     1, -1, 0, -1, "", 0},
    // The death of a fighter not yet announced, and its announcement after it: nothing dies, and
    // the fighter comes when the respawn delay of the one before is over.
    {"DeathBeforeTheFightersAnnouncement",
     [](forged_death_test& _t, uint32_t _blue, uint32_t _red) {
       _t.honestDeath(_red, 1);
       _t.clock.advance(multiplayer_session_c::RESPAWN_DELAY);
       _t.reportDeath(_red + 1, _blue, 2);
       _t.announce(_t.red, _red + 1, OBJ_PLAYER_FIGHTER, true);
       ASSERT_TRUE(_t.settle(_t.red, _red + 1));
       EXPECT_TRUE(_t.level.findObject(_red + 1)->isAlive());
     },
     1, 0, 0, 0, "", 0},
    // The fighter gone down is announced again under its uid, at once and after the respawn delay:
    // it is not made again, and Blue is not told of it.
    {"TheUidOfTheFighterGoneDown",
     [](forged_death_test& _t, uint32_t, uint32_t _red) {
       _t.honestDeath(_red, 1);
       _t.announce(_t.red, _red, OBJ_PLAYER_FIGHTER, true);
       _t.clock.advance(multiplayer_session_c::RESPAWN_DELAY);
       _t.announce(_t.red, _red, OBJ_PLAYER_FIGHTER, true);
       _t.announce(_t.red, _red + 1, OBJ_PLAYER_FIGHTER, true);
       ASSERT_TRUE(_t.settle(_t.red, _red + 1, &_t.blue));
       EXPECT_TRUE(_t.level.findObject(_red)->isKilled());
       EXPECT_EQ(1u, _t.announcedTo(_t.blue, _red));
       EXPECT_EQ(1u, _t.announcedTo(_t.blue, _red + 1));
     },
     1, 0, 0, 0, "Dropped game message 259: announces a unit gone down", 2},
};

}  // namespace

// Red reports deaths it may not: another player's fighter, the host's, its own naming a killer who
// has left, one of a fighter yet to come, and announces its fighter gone down again. The host and
// Blue play on, and the scores are what an honest game leaves (-1: the player has left).
TEST_P(forged_death_test, LeavesTheScoresAsAnHonestGame) {
  const forged_death_s& c = GetParam();
  uint32_t blueBlock = 0, redBlock = 0;
  ASSERT_NO_FATAL_FAILURE(inPlay(blue, blueBlock, red, redBlock));
  c.forge(*this, blueBlock, redBlock);
  // Red's live fighter tells when the host has handled all Red sent.
  game_object_c* next = level.findObject(redBlock + 1);
  ASSERT_TRUE(settle(red, next && next->isAlive() ? redBlock + 1 : redBlock, c.blueDeaths < 0 ? nullptr : &blue));
  const player_record_c* blueRecord = session->findRecord(id(blue));
  const player_record_c* redRecord = session->findRecord(id(red));
  ASSERT_NE(nullptr, redRecord);
  EXPECT_EQ(c.redDeaths, redRecord->deaths);
  EXPECT_EQ(c.redKills, redRecord->kills);
  if (c.blueDeaths < 0) {
    EXPECT_EQ(nullptr, blueRecord);
  } else {
    ASSERT_NE(nullptr, blueRecord);
    EXPECT_EQ(c.blueDeaths, blueRecord->deaths);
    EXPECT_EQ(c.blueKills, blueRecord->kills);
    EXPECT_TRUE(level.findObject(blueBlock)->isAlive());
  }
  EXPECT_EQ(0, session->findRecord(int16_t(hostNet.getOwnId()))->deaths);
  EXPECT_EQ(0, session->findRecord(int16_t(hostNet.getOwnId()))->kills);
  EXPECT_TRUE(level.findObject(HOST_FIGHTER)->isAlive());
  EXPECT_FALSE(session->isGameOver());
  if (*c.line) EXPECT_EQ(c.lines, hostLines(c.line));
}

INSTANTIATE_TEST_SUITE_P(Red, forged_death_test, ::testing::ValuesIn(FORGED_DEATHS),
                         [](const ::testing::TestParamInfo<forged_death_s>& _info) { return _info.param.name; });

// Red's fighter, 5000 away from the host's, says in its unit states that it sits beside it, at a
// million units a second, to make its hits count. A unit moves no faster than its own limit: its
// plane's top speed of 200 and a quarter, 250 a second, with a second of it and the margin of the
// known positions (300) at once, 550; a new unit has nothing to move at first. The host and Blue
// see it stay where it was announced, then come 250 nearer a second later and 550 nearer 3 s after
// that, its velocity cut to 250; its hits beside the host's fighter count only once it has flown
// there. Red's missile, whose weapon flies at 1000 on top of its launcher's 200, moves 1500 a
// second, none at its start. Blue's fighter at 200 a second, its states every 0.09 s, is where it
// says at every state.
TEST_F(hostile_session_test, AUnitStateMovesAUnitNoFasterThanItsOwnTopSpeed) {
  level.hitReach = 300.0f;
  level.hitDamage = 10.0f;
  level.loadout = {200.0f, 10.0f, {{OBJ_MISSILE, 1000.0f, 10.0f}}};
  test_peer_c blue, red;
  uint32_t blueBlock = 0, redBlock = 0;
  ASSERT_NO_FATAL_FAILURE(inPlay(blue, blueBlock, red, redBlock));
  test_unit_c* hostFighter = level.units[HOST_FIGHTER].get();
  const vec3_c at = hostFighter->getPosition();
  test_unit_c* redFighter = level.units[redBlock].get();
  redFighter->setPosition(at + vec3_c(5000, 0, 0));
  // _from's unit state of _uid, sent until _arrived.
  auto state = [&](test_peer_c& _from, uint32_t _uid, const vec3_c& _where, const vec3_c& _velocity,
                   const std::function<bool()>& _arrived) {
    unit_state_s s;
    s.sender = id(_from);
    s.uid = _uid;
    s.transform = mat4x3_c(1, 0, 0, 0, 1, 0, 0, 0, 1, _where.x, _where.y, _where.z);
    s.linear = _velocity;
    s.energy = 100.0f;
    net_message_c body;
    write(body, s);
    return sendUntil(_from, UNIT_STATE, body, _arrived);
  };
  auto lastToBlue = [&] { return decoded<unit_state_s>(*blue.last(UNIT_STATE)); };
  // At once, 1 s later, 3 s after that; then from 900 away 3 s later, beside the host's fighter.
  const double waits[] = {0.0, 1.0, 3.0, 3.0};
  const float expected[] = {5000.0f, 4750.0f, 4200.0f, 350.0f};
  for (size_t step = 0; step < 4; ++step) {
    clock.advance(waits[step]);
    if (step == 3) redFighter->setPosition(at + vec3_c(900, 0, 0));
    const size_t toBlue = blue.count(UNIT_STATE);
    ASSERT_TRUE(state(red, redBlock, at + vec3_c(10, 0, 0), vec3_c(1.0e6f, 0, 0),
                      [&] { return blue.count(UNIT_STATE) > toBlue; }))
        << step;
    EXPECT_NEAR(expected[step], redFighter->getPosition().x - at.x, 0.01f) << step;
    const unit_state_s relayed = lastToBlue();
    EXPECT_NEAR(expected[step], relayed.transform.x - at.x, 0.01f) << step;
    EXPECT_FLOAT_EQ(250.0f, relayed.linear.x) << step;
    requestHit(red, int16_t(hostNet.getOwnId()), HOST_FIGHTER, redBlock, 10.0f);
    ASSERT_TRUE(settle(red, redBlock)) << step;
    EXPECT_EQ(step == 3 ? 1u : 0u, hostFighter->hits.size()) << step;
  }
  EXPECT_EQ(3u, hostLines("Dropped game message 265: no unit of the sender within reach"));

  // Red's missile, launched from its fighter, says it is 1300 on at once, then 0.5 s later.
  const uint32_t missile = redBlock + 1;
  level.starts[missile] = redFighter->getPosition();
  announce(red, missile, OBJ_MISSILE, true);
  ASSERT_TRUE(settle(red, redBlock));
  ASSERT_NE(nullptr, level.findObject(missile));
  const vec3_c launched = level.units[missile]->getPosition();
  for (double wait : {0.0, 0.5}) {
    clock.advance(wait);
    const size_t toBlue = blue.count(UNIT_STATE);
    ASSERT_TRUE(state(red, missile, launched + vec3_c(0, 1300, 0), vec3_c(0, 1.0e6f, 0),
                      [&] { return blue.count(UNIT_STATE) > toBlue; }))
        << wait;
    EXPECT_NEAR(wait == 0.0 ? 0.0f : 750.0f, level.units[missile]->getPosition().y - launched.y, 0.01f) << wait;
    EXPECT_FLOAT_EQ(1500.0f, lastToBlue().linear.y) << wait;
  }

  // Blue flies at 200 a second.
  test_unit_c* blueFighter = level.units[blueBlock].get();
  const vec3_c start = blueFighter->getPosition();
  for (int i = 1; i <= 20; ++i) {
    clock.advance(0.09);
    ASSERT_TRUE(state(blue, blueBlock, start + vec3_c(0, 0, 18.0f * float(i)), vec3_c(0, 0, 200),
                      [&] { return blueFighter->getPosition().z == start.z + 18.0f * float(i); }))
        << i;
  }
  EXPECT_FLOAT_EQ(200.0f, blueFighter->getLinearVelocity().z);
}

// Red's torpedoes run on the water at 30 and fall in the air at 100 on top of their fighter's 200.
// One on the water, which Red's states say is 1000 on 2 s after its launch, moves its run and a
// quarter, 37.5 a second: 75, its velocity cut to 37.5; ten seconds later, the most it gathers,
// a second of it and the margin of the known positions (300): 337.5 more. One in the air 500
// above the water moves (200 + 100) x 1.25 = 375 a second: 675 of the 1000 its states say 2 s
// after its launch (a second of it and the margin). One dropped honestly from 50 above the water at
// 70, falling 3.19 s and then running at 30, sending its state every 0.09 s, is where it says at
// every state, on the water as in the air.
TEST_F(hostile_session_test, ATorpedoRunsOnTheWaterNoFasterThanItsRunAndFallsNoFasterThanItsFall) {
  level.hitReach = 300.0f;
  level.hitDamage = 10.0f;
  level.loadout = {200.0f, 10.0f, {{OBJ_TORPEDO, 30.0f, 10.0f, 15.0f, {}, 0.0f, 0, 0.0f, 100.0f}}};
  test_peer_c blue, red;
  uint32_t blueBlock = 0, redBlock = 0;
  ASSERT_NO_FATAL_FAILURE(inPlay(blue, blueBlock, red, redBlock));
  level.units[redBlock]->setPosition(vec3_c(5000, 250, 0));
  auto lastToBlue = [&] { return decoded<unit_state_s>(*blue.last(UNIT_STATE)); };
  uint32_t next = redBlock + 1;
  // Red's torpedo launched at _at; its unit.
  auto launch = [&](const vec3_c& _at) -> test_unit_c* {
    const uint32_t uid = next++;
    level.starts[uid] = _at;
    announce(red, uid, OBJ_TORPEDO, true);
    if (!settle(red, redBlock) || !level.findObject(uid)) stopTest("Red's torpedo was not made");
    return level.units[uid].get();
  };
  // Red's state of its torpedo _round at _where, moving at _velocity; relayed to Blue.
  auto state = [&](test_unit_c& _round, const vec3_c& _where, const vec3_c& _velocity) {
    unit_state_s s;
    s.sender = id(red);
    s.uid = _round.getUID();
    s.transform = mat4x3_c(1, 0, 0, 0, 1, 0, 0, 0, 1, _where.x, _where.y, _where.z);
    s.linear = _velocity;
    s.energy = 100.0f;
    net_message_c body;
    write(body, s);
    const size_t toBlue = blue.count(UNIT_STATE);
    return sendUntil(red, UNIT_STATE, body, [&] { return blue.count(UNIT_STATE) > toBlue; });
  };

  const vec3_c water(5000, 0, 0);
  test_unit_c* running = launch(water);
  clock.advance(2.0);
  ASSERT_TRUE(state(*running, water + vec3_c(1000, 0, 0), vec3_c(1.0e6f, 0, 0)));
  EXPECT_NEAR(75.0f, running->getPosition().x - water.x, 0.01f);
  EXPECT_FLOAT_EQ(37.5f, lastToBlue().linear.x);
  clock.advance(10.0);
  ASSERT_TRUE(state(*running, water + vec3_c(1000, 0, 0), vec3_c(30, 0, 0)));
  EXPECT_NEAR(412.5f, running->getPosition().x - water.x, 0.01f);

  const vec3_c air(5000, 500, 0);
  test_unit_c* falling = launch(air);
  clock.advance(2.0);
  ASSERT_TRUE(state(*falling, air + vec3_c(1000, 0, 0), vec3_c(1.0e6f, 0, 0)));
  EXPECT_NEAR(675.0f, falling->getPosition().x - air.x, 0.01f);
  EXPECT_FLOAT_EQ(375.0f, lastToBlue().linear.x);

  const vec3_c dropped(5000, 50, 300);
  test_unit_c* honest = launch(dropped);
  const float gravity = 9.81f;
  float x = 0.0f;
  bool inWater = false;
  for (int step = 1; step <= 60; ++step) {
    clock.advance(0.09);
    const float t = 0.09f * float(step);
    float y = 50.0f - 0.5f * gravity * t * t;
    vec3_c velocity(70.0f, -gravity * t, 0.0f);
    if (inWater || y < 0.0f) {
      // On the water: set there, running at 30 along its heading.
      x = inWater ? x + 30.0f * 0.09f : 70.0f * t;
      inWater = true;
      y = 0.0f;
      velocity = vec3_c(30.0f, 0.0f, 0.0f);
    } else {
      x = 70.0f * t;
    }
    ASSERT_TRUE(state(*honest, vec3_c(dropped.x + x, y, dropped.z), velocity)) << step;
    EXPECT_NEAR(dropped.x + x, honest->getPosition().x, 0.001f) << step;
    EXPECT_NEAR(y, honest->getPosition().y, 0.001f) << step;
  }
  EXPECT_TRUE(inWater);
}

// Red's missile, whose weapon flies at 1000 on top of its launcher's 200 (1500 a second with the
// margin) for a life of 1.5 s, is launched 14,000 from the host's fighter, and Red's states bring it
// 1400 nearer every second. Its states keep coming, so it lives on as a busy game's would, but no
// longer than 4 lives: for those 6 s it moves as they say, 8,400, and it keeps the 400 it had not
// used of its limit: 8,800 is where it stays, however long its ghost waits for its kill and
// whatever its states say. Its blast at the host's fighter 10 s after its launch (past 4 lives)
// and its fighter's rounds there land nothing: honest, it would have gone off 6 s after its launch
// at the latest, as far as it flies in that time.
TEST_F(hostile_session_test, AProjectileFliesNoFurtherThanItsLifeTakesIt) {
  level.hitReach = 300.0f;
  level.hitDamage = 10.0f;
  level.loadout = {200.0f, 10.0f, {{OBJ_MISSILE, 1000.0f, 10.0f, 30.0f}}};
  level.loadout.launches[0].life = 1.5f;
  ASSERT_EQ(6.0, peer_rules_c::LIFE_STRETCH * 1.5);
  test_peer_c red;
  const uint32_t redBlock = fighterInPlay(red, "Red");
  test_unit_c* hostFighter = level.units[HOST_FIGHTER].get();
  const vec3_c at = hostFighter->getPosition();
  test_unit_c* redFighter = level.units[redBlock].get();
  const vec3_c start = at + vec3_c(14000, 0, 0);
  redFighter->setPosition(start);
  const uint32_t missile = redBlock + 1;
  level.starts[missile] = start;
  announce(red, missile, OBJ_MISSILE, true);
  ASSERT_TRUE(settle(red, redBlock));
  ASSERT_NE(nullptr, level.findObject(missile));
  test_unit_c* round = level.units[missile].get();
  for (int second = 1; second <= 10; ++second) {
    clock.advance(1.0);
    unit_state_s s;
    s.sender = id(red);
    s.uid = missile;
    const vec3_c to = start - vec3_c(1400.0f * float(second), 0, 0);
    s.transform = mat4x3_c(1, 0, 0, 0, 1, 0, 0, 0, 1, to.x, to.y, to.z);
    s.linear = vec3_c(-1400, 0, 0);
    s.energy = 100.0f;
    net_message_c body;
    write(body, s);
    const vec3_c before = round->getPosition();
    if (second <= 7)
      ASSERT_TRUE(sendUntil(red, UNIT_STATE, body, [&] { return round->getPosition() != before; })) << second;
    else
      red.net.send(wordOf(UNIT_STATE), body, true, false, false);
    ASSERT_TRUE(settle(red, redBlock)) << second;
    EXPECT_NEAR(std::min(1400.0f * float(second), 8800.0f), start.x - round->getPosition().x, 0.5f) << second;
  }
  requestHit(red, int16_t(hostNet.getOwnId()), HOST_FIGHTER, missile, 10.0f, false, at);
  requestHit(red, int16_t(hostNet.getOwnId()), HOST_FIGHTER, redBlock, 10.0f);
  ASSERT_TRUE(settle(red, redBlock));
  EXPECT_TRUE(hostFighter->hits.empty());
  EXPECT_EQ(1u, hostLines("Dropped game message 265: no unit of the sender within reach"));
  EXPECT_EQ(1u, hostLines(std::string("Dropped game message 265: ") + peer_rules_c::PAST_LIFE));
}

// Red's fighter flies 5000 from the host's; Red announces a missile beside the host's fighter and
// names its fighter as the shooter of hits there: the missile is refused, nothing is relayed, and
// the hits count for nothing. A projectile starts within what its fighter flies in a second at its
// limit (a top speed of 200 and a quarter: 250) and the margin of the known positions (300): 550
// from it is taken, 550.5 refused. Red's missile launched from its fighter 1000 from the host's is
// taken, flies beside it in a second (its weapon's 1000 on top of its launcher's 200, and a quarter)
// and its blast counts; its fighter's rounds there, 1000 from it, do not.
TEST_F(hostile_session_test, AProjectileStartsOnTheSendersFighter) {
  level.hitReach = 100.0f;
  level.hitDamage = 10.0f;
  level.loadout = {200.0f, 10.0f, {{OBJ_MISSILE, 1000.0f, 10.0f, 100.0f}}};
  test_peer_c blue, red;
  uint32_t blueBlock = 0, redBlock = 0;
  ASSERT_NO_FATAL_FAILURE(inPlay(blue, blueBlock, red, redBlock));
  const int16_t hostId = int16_t(hostNet.getOwnId());
  test_unit_c* hostFighter = level.units[HOST_FIGHTER].get();
  const vec3_c at = hostFighter->getPosition();
  test_unit_c* redFighter = level.units[redBlock].get();
  redFighter->setPosition(at + vec3_c(5000, 0, 0));
  const vec3_c fighter = redFighter->getPosition();
  const std::string refused = "Dropped game message 259: a projectile launched far from the sender's fighter";

  // The attack.
  level.starts[redBlock + 1] = at + vec3_c(0, 0, 10);
  announce(red, redBlock + 1, OBJ_MISSILE, true);
  ASSERT_TRUE(settle(red, redBlock, &blue));
  EXPECT_EQ(nullptr, level.findObject(redBlock + 1));
  EXPECT_EQ(0u, announcedTo(blue, redBlock + 1));
  EXPECT_EQ(1u, hostLines(refused));
  for (uint32_t shooter : {redBlock, redBlock + 1}) requestHit(red, hostId, HOST_FIGHTER, shooter, 10.0f);
  ASSERT_TRUE(settle(red, redBlock));
  EXPECT_TRUE(hostFighter->hits.empty());
  EXPECT_FLOAT_EQ(100.0f, hostFighter->getEnergy());
  for (int16_t player : {hostId, id(blue), id(red)}) {
    ASSERT_NE(nullptr, session->findRecord(player));
    EXPECT_EQ(0, session->findRecord(player)->kills);
    EXPECT_EQ(0, session->findRecord(player)->deaths);
  }

  // The bounds, straight above Red's fighter.
  uint32_t uid = redBlock + 2;
  for (float above : {550.0f, 550.5f}) {
    clock.advance(1.0);
    level.starts[uid] = fighter + vec3_c(0, above, 0);
    announce(red, uid, OBJ_MISSILE, true);
    ASSERT_TRUE(settle(red, redBlock, &blue)) << above;
    const bool taken = above == 550.0f;
    EXPECT_EQ(taken, level.findObject(uid) != nullptr) << above;
    // The relay of a missile taken may travel apart from the flight state that settled it.
    if (taken) EXPECT_TRUE(pump([&] { return announcedTo(blue, uid) == 1; })) << above;
    EXPECT_EQ(taken ? 1u : 0u, announcedTo(blue, uid)) << above;
    if (level.findObject(uid)) level.units[uid]->kill();
    ++uid;
  }
  EXPECT_EQ(2u, hostLines(refused));

  // The honest missile: from Red's launcher 1000 from the host's fighter, on to beside it a second
  // later.
  clock.advance(1.0);
  redFighter->setPosition(at + vec3_c(1000, 0, 0));
  level.starts[uid] = redFighter->getPosition() + vec3_c(0, -2, 5);
  announce(red, uid, OBJ_MISSILE, true);
  ASSERT_TRUE(settle(red, redBlock, &blue));
  ASSERT_NE(nullptr, level.findObject(uid));
  EXPECT_TRUE(pump([&] { return announcedTo(blue, uid) == 1; }));
  clock.advance(1.0);
  unit_state_s state;
  state.sender = id(red);
  state.uid = uid;
  state.transform = mat4x3_c(1, 0, 0, 0, 1, 0, 0, 0, 1, at.x + 50, at.y, at.z);
  state.energy = 1.0f;
  net_message_c body;
  write(body, state);
  red.net.send(wordOf(UNIT_STATE), body, true, false, false);
  ASSERT_TRUE(pump([&] { return level.findObject(uid)->getPosition().x == at.x + 50; }));
  requestHit(red, hostId, HOST_FIGHTER, uid, 10.0f, false, at + vec3_c(50, 0, 0));
  requestHit(red, hostId, HOST_FIGHTER, redBlock, 10.0f);
  ASSERT_TRUE(settle(red, redBlock));
  EXPECT_EQ(1u, hostFighter->hits.size());
  EXPECT_EQ(2u, hostLines(refused));
  EXPECT_EQ(2u, hostLines("Dropped game message 265: no unit of the sender within reach"));
}

// Reach through a missile, in a level like the arena: its fighters' plane tops at 200 (a limit of
// 250 a second) and carries a gun of rounds of 10 and no launched weapon, while the level's own
// weapons include a missile of 80. Red's fighter, 2500 from the host's, announces a missile at
// its own place: refused, as a bomb and a torpedo are; the hits its shooter names count for
// nothing. A fighter of a plane the host does not know is refused. Red's fighter, brought beside
// the host's, hits it with a damage of 1e30: its round's 10 is dealt, not the level's 80. In a
// level whose fighters carry missiles alone, Blue's missile is taken and its bomb is not, and its
// blast deals the missile's 80.
TEST_F(hostile_session_test, APeerLaunchesOnlyWhatItsFightersLoadoutFires) {
  level.hitReach = 100.0f;
  level.hitDamage = 80.0f;
  level.loadout = {200.0f, 10.0f, {}};
  test_peer_c blue, red, stranger;
  uint32_t blueBlock = 0, redBlock = 0;
  ASSERT_NO_FATAL_FAILURE(inPlay(blue, blueBlock, red, redBlock));
  const int16_t hostId = int16_t(hostNet.getOwnId());
  test_unit_c* hostFighter = level.units[HOST_FIGHTER].get();
  const vec3_c at = hostFighter->getPosition();
  test_unit_c* redFighter = level.units[redBlock].get();
  redFighter->setPosition(at + vec3_c(2500, 0, 0));
  const std::string refused = "Dropped game message 259: a projectile the sender's fighter does not fire";
  uint32_t uid = redBlock + 1;
  for (uint32_t type : {uint32_t(OBJ_MISSILE), uint32_t(OBJ_WW2BOMB), uint32_t(OBJ_TORPEDO)}) {
    level.starts[uid] = redFighter->getPosition();
    announce(red, uid, type, true);
    ASSERT_TRUE(settle(red, redBlock)) << type;
    EXPECT_EQ(nullptr, level.findObject(uid)) << type;
    requestHit(red, hostId, HOST_FIGHTER, uid, 80.0f);
    ++uid;
  }
  ASSERT_TRUE(settle(red, redBlock, &blue));
  EXPECT_EQ(3u, hostLines(refused));
  for (uint32_t missile = redBlock + 1; missile < uid; ++missile) EXPECT_EQ(0u, announcedTo(blue, missile));
  EXPECT_TRUE(hostFighter->hits.empty());
  EXPECT_FLOAT_EQ(100.0f, hostFighter->getEnergy());

  level.knownPlane = false;
  const uint32_t strangerBlock = enter(stranger, "Stranger");
  const size_t drops = session->droppedCount();
  announce(stranger, strangerBlock, OBJ_PLAYER_FIGHTER, true);
  ASSERT_TRUE(pump([&] { return session->droppedCount() > drops; }));
  EXPECT_EQ(nullptr, level.findObject(strangerBlock));
  EXPECT_EQ(1u, hostLines("Dropped game message 259: a fighter of a plane this machine does not know"));
  level.knownPlane = true;

  redFighter->setPosition(at + vec3_c(50, 0, 0));
  requestHit(red, hostId, HOST_FIGHTER, redBlock, 1e30f);
  ASSERT_TRUE(settle(red, redBlock));
  ASSERT_EQ(1u, hostFighter->hits.size());
  EXPECT_FLOAT_EQ(10.0f, hostFighter->hits[0]);
  for (int16_t player : {hostId, id(blue), id(red)}) {
    EXPECT_EQ(0, session->findRecord(player)->kills);
    EXPECT_EQ(0, session->findRecord(player)->deaths);
  }

  // Blue's next fighter carries missiles alone.
  level.loadout = {200.0f, 10.0f, {{OBJ_MISSILE, 1000.0f, 80.0f}}};
  net_message_c body;
  write(body, killOf(id(blue), blueBlock, true, 0, 1, 0, true, 0, 0));
  blue.net.send(wordOf(KILL), body, true, false, false);
  ASSERT_TRUE(destroyed(blueBlock));
  level.units[blueBlock]->kill();
  clock.advance(multiplayer_session_c::RESPAWN_DELAY);
  announce(blue, blueBlock + 1, OBJ_PLAYER_FIGHTER, true);
  ASSERT_TRUE(settle(blue, blueBlock + 1));
  announce(blue, blueBlock + 2, OBJ_MISSILE, true);
  announce(blue, blueBlock + 3, OBJ_WW2BOMB, true);
  ASSERT_TRUE(settle(blue, blueBlock + 1));
  EXPECT_NE(nullptr, level.findObject(blueBlock + 2));
  EXPECT_EQ(nullptr, level.findObject(blueBlock + 3));
  EXPECT_EQ(4u, hostLines(refused));
  // Its missile goes off by the host's fighter, the blast naming the missile: the blast's 80 is
  // dealt, not a round's 10.
  level.units[blueBlock + 2]->setPosition(at);
  requestHit(blue, hostId, HOST_FIGHTER, blueBlock + 2, 1e30f, false, at);
  ASSERT_TRUE(settle(blue, blueBlock + 1));
  ASSERT_EQ(2u, hostFighter->hits.size());
  EXPECT_FLOAT_EQ(80.0f, hostFighter->hits[1]);
}

// Red's fighter dies at t0 and its death report reaches the host's transport then; the host's frame
// stalls S seconds before it reads it. Red's next fighter, announced at t0 + 5.0, is taken whatever
// the stall: S = 0, 0.9, 1.1, 1.5 and 3.0 s, whether or not the report names a killer the host
// does not vouch for. The death counts from its arrival, as the
// announcement does: one announced 3.5 s after the death and read after a stall at 4.5 s is
// refused. One announced early is held until the delay has passed; what its player fires from it
// meanwhile goes without a word of either the session or the transport.
TEST_F(hostile_session_test, AfterAHostStallAnHonestNextFighterIsTaken) {
  test_peer_c red;
  const uint32_t redBlock = fighterInPlay(red, "Red");
  ASSERT_FALSE(HasFailure());
  const uint32_t connection = hostNet.findPlayer(uint16_t(id(red)))->connection;
  directplay_net_c& transport = *hostNet.getTransport();
  const double stalls[] = {0.0, 0.9, 1.1, 1.5, 3.0};
  for (uint32_t i = 0; i < 5; ++i) {
    const double stall = stalls[i];
    const uint32_t fighter = redBlock + i;
    ASSERT_TRUE(pump([&] { return transport.queuedFrom(connection) == 0; })) << stall;
    net_message_c body;
    // Every other report names the host's fighter as the killer, a hit the host never saw: the
    // report, rewritten without its killer, keeps its arrival.
    write(body, killOf(id(red), fighter, true, 0, int(i) + 1, i % 2 ? HOST_FIGHTER : 0, true, 0, 0));
    red.net.send(wordOf(KILL), body, true, false, false);
    // The report waits in the host's queue while its frame stalls.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (transport.queuedFrom(connection) == 0 && std::chrono::steady_clock::now() < deadline) {
      red.net.update(0.002f);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_NE(0u, transport.queuedFrom(connection)) << stall;
    clock.advance(stall);
    ASSERT_TRUE(destroyed(fighter)) << stall;
    EXPECT_EQ(int(i) + 1, session->findRecord(id(red))->deaths) << stall;
    level.units[fighter]->kill();
    clock.advance(5.0 - stall);
    const size_t drops = session->droppedCount();
    announce(red, fighter + 1, OBJ_PLAYER_FIGHTER, true);
    ASSERT_TRUE(pump([&] { return level.findObject(fighter + 1) != nullptr || session->droppedCount() > drops; }))
        << stall;
    EXPECT_NE(nullptr, level.findObject(fighter + 1)) << stall;
  }
  EXPECT_EQ(0u, hostLines("a new fighter before the respawn delay"));

  // Red sends messages only now: whatever waits in the host's queue is its own.
  auto queued = [&](const std::function<void()>& _send) {
    ASSERT_TRUE(pump([&] { return transport.queuedFrom(connection) == 0; }));
    _send();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (transport.queuedFrom(connection) == 0 && std::chrono::steady_clock::now() < deadline) {
      red.net.update(0.002f);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_NE(0u, transport.queuedFrom(connection));
  };
  const uint32_t last = redBlock + 5;
  net_message_c body;
  write(body, killOf(id(red), last, true, 0, 6, 0, true, 0, 0));
  red.net.send(wordOf(KILL), body, true, false, false);
  ASSERT_TRUE(destroyed(last));
  level.units[last]->kill();
  // One announced 3.5 s after the death and read 0.4 s later is held, and taken 4 s after the
  // death (the respawn delay less the host's slack), refused by nobody.
  clock.advance(3.5);
  ASSERT_NO_FATAL_FAILURE(queued([&] { announce(red, last + 1, OBJ_PLAYER_FIGHTER, true); }));
  clock.advance(0.4);
  ASSERT_TRUE(pump([&] { return transport.queuedFrom(connection) == 0; }));
  pump([] { return false; }, 100);
  EXPECT_EQ(nullptr, level.findObject(last + 1));
  // Meanwhile its player fires at the host's fighter: his hits and his missile come from the
  // fighter held, and go without a word on either layer (no refusal, no count of the transport's).
  const int16_t hostId = int16_t(hostNet.getOwnId());
  const size_t lines = level.lines.size();
  ASSERT_NO_FATAL_FAILURE(queued([&] {
    for (int i = 0; i < 5; ++i) requestHit(red, hostId, HOST_FIGHTER, last + 1, 10.0f);
    announce(red, last + 2, OBJ_MISSILE, true);
  }));
  ASSERT_TRUE(pump([&] { return transport.queuedFrom(connection) == 0; }));
  pump([] { return false; }, 100);
  EXPECT_TRUE(level.units[HOST_FIGHTER]->hits.empty());
  EXPECT_EQ(nullptr, level.findObject(last + 2));
  EXPECT_EQ(lines, level.lines.size());
  EXPECT_EQ(0u, transportLines("Dropped"));
  const size_t drops = session->droppedCount();
  clock.advance(0.1);
  ASSERT_TRUE(pump([&] { return level.findObject(last + 1) != nullptr; }));
  EXPECT_EQ(drops, session->droppedCount());
  EXPECT_EQ(0u, hostLines("a new fighter before the respawn delay"));
  clock.advance(2.0);
  pump([] { return false; }, 100);
  EXPECT_EQ(0u, transportLines("Dropped"));
  // A message of a type no game message has is a refusal all the same: the transport tells it.
  net_message_c empty;
  red.net.send(uint16_t(net_word::no_time | (FLIGHT_STATE + 1)), empty, false, false, false);
  ASSERT_TRUE(pump([&] { return transportLines("Dropped") > 0; }));
  EXPECT_EQ(1u, transportLines("272 from connection"));
  EXPECT_EQ(1u, transportLines("rejected by the game's check"));

  // A held fighter is judged again when it is made: after the next death, one announced 3.5 s
  // later is held; another, announced 4.1 s after the death and read in the same frame, is in
  // time and taken at once; the held one is then a second fighter and is not made.
  const uint32_t next = last + 1;
  write(body, killOf(id(red), next, true, 0, 7, 0, true, 0, 0));
  red.net.send(wordOf(KILL), body, true, false, false);
  ASSERT_TRUE(destroyed(next));
  level.units[next]->kill();
  // Both wait in the host's queue, read in one frame: the host's ping at the new time is answered
  // and read first, so that nothing else of Red's is queued with them.
  clock.advance(3.5);
  pump([] { return false; }, 200);
  ASSERT_NO_FATAL_FAILURE(queued([&] { announce(red, next + 1, OBJ_PLAYER_FIGHTER, true); }));
  const size_t waiting = transport.queuedFrom(connection);
  clock.advance(0.6);
  announce(red, next + 2, OBJ_PLAYER_FIGHTER, true);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (transport.queuedFrom(connection) == waiting && std::chrono::steady_clock::now() < deadline) {
    red.net.update(0.002f);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_EQ(waiting + 1, transport.queuedFrom(connection));
  ASSERT_TRUE(pump([&] { return level.findObject(next + 2) != nullptr; }));
  ASSERT_TRUE(pump([&] { return hostLines("a second fighter of the player") > 0 || level.findObject(next + 1); }));
  EXPECT_EQ(nullptr, level.findObject(next + 1));
  EXPECT_EQ(1u, hostLines("Dropped game message 259: a second fighter of the player"));
}

// A player's first death of the match holds his next fighter as any later death does: announced
// 0.3 s after the death, it is held (neither made nor refused) until the respawn delay less the
// host's slack has passed, 4 s after the death (not yet 3.9 s after it), then made. Rows: the first
// death reported with no
// killer, with Blue as the killer after Blue's hit reached the fighter, and with the host's
// fighter named as the killer without a hit (rewritten without one).
TEST_F(hostile_session_test, APlayersFirstDeathHoldsHisNextFighterAsALaterOneDoes) {
  ASSERT_EQ(4.0, multiplayer_session_c::RESPAWN_DELAY - multiplayer_session_c::RESPAWN_SLACK);
  test_peer_c blue;
  const uint32_t blueBlock = fighterInPlay(blue, "Blue");
  enum killer_e { NONE, BLUE_AFTER_HIT, HOST_UNVOUCHED };
  const killer_e rows[] = {NONE, BLUE_AFTER_HIT, HOST_UNVOUCHED};
  test_peer_c reds[3];
  for (int row = 0; row < 3; ++row) {
    test_peer_c& red = reds[row];
    const uint32_t first = fighterInPlay(red, "Red");
    ASSERT_FALSE(HasFailure()) << row;
    ASSERT_EQ(0, session->findRecord(id(red))->deaths) << row;
    uint32_t killer = 0;
    if (rows[row] == BLUE_AFTER_HIT) {
      const size_t delivered = red.count(HIT_DELIVERY);
      requestHit(blue, id(red), first, blueBlock, 100.0f);
      ASSERT_TRUE(pump([&] { return red.count(HIT_DELIVERY) > delivered; })) << row;
      killer = blueBlock;
    } else if (rows[row] == HOST_UNVOUCHED) {
      killer = HOST_FIGHTER;
    }
    net_message_c body;
    write(body, killOf(id(red), first, false, 0, 1, killer, true, killer == blueBlock ? 1 : 0, 0));
    red.net.send(wordOf(KILL), body, true, false, false);
    ASSERT_TRUE(destroyed(first)) << row;
    EXPECT_EQ(1, session->findRecord(id(red))->deaths) << row;
    level.units[first]->kill();
    const size_t lines = level.lines.size();
    clock.advance(0.3);
    announce(red, first + 1, OBJ_PLAYER_FIGHTER, true);
    // Red's flight state of the next fighter reaches Blue once the host has handled the announcement.
    const size_t relayed = blue.count(FLIGHT_STATE);
    unit_value_s state;
    state.sender = id(red);
    state.uid = first + 1;
    state.value = 1;
    net_message_c probe;
    writeValue(probe, state);
    red.net.send(wordOf(FLIGHT_STATE), probe, true, false, false);
    ASSERT_TRUE(pump([&] { return blue.count(FLIGHT_STATE) > relayed; })) << row;
    EXPECT_EQ(nullptr, level.findObject(first + 1)) << row;
    EXPECT_EQ(lines, level.lines.size()) << row;
    // 3.9 s after the death: still held.
    clock.advance(3.6);
    pump([] { return false; }, 100);
    EXPECT_EQ(nullptr, level.findObject(first + 1)) << row;
    // 4.1 s after the death.
    clock.advance(0.2);
    ASSERT_TRUE(pump([&] { return level.findObject(first + 1) != nullptr; })) << row;
    EXPECT_EQ(0u, hostLines("Dropped game message 259")) << row;
  }
  EXPECT_EQ(1, session->findRecord(id(blue))->kills);
}

// Red spreads its hits over every unit within reach, the host's fighter, Blue's fighter and Blue's
// missiles, seven hits of 10, to beat a bound on each: what they deal together is its one budget
// of half a second of 50 a second and one hit more, 35, whoever they hit.
TEST_F(hostile_session_test, HitsSpreadOverManyUnitsDrawOnTheSendersOneBudget) {
  level.hitDamage = 10.0f;
  level.damagePerSecond = 50.0f;
  test_peer_c blue, red;
  uint32_t blueBlock = 0, redBlock = 0;
  ASSERT_NO_FATAL_FAILURE(inPlay(blue, blueBlock, red, redBlock));
  for (uint32_t i = 1; i <= 3; ++i) announce(blue, blueBlock + i, OBJ_MISSILE, true);
  ASSERT_TRUE(settle(blue, blueBlock));
  test_unit_c* hostFighter = level.units[HOST_FIGHTER].get();
  for (uint32_t i = 0; i <= 3; ++i) level.units[blueBlock + i]->setPosition(hostFighter->getPosition());
  level.units[redBlock]->setPosition(hostFighter->getPosition());
  const int16_t hostId = int16_t(hostNet.getOwnId());
  requestHit(red, hostId, HOST_FIGHTER, redBlock, 10.0f);
  for (uint32_t i = 0; i <= 3; ++i) requestHit(red, id(blue), blueBlock + i, redBlock, 10.0f);
  requestHit(red, hostId, HOST_FIGHTER, redBlock, 10.0f);
  requestHit(red, id(blue), blueBlock, redBlock, 10.0f);
  ASSERT_TRUE(settle(red, redBlock));
  // 10 to the host's fighter, to Blue's fighter and its first missile, 5 to the second missile.
  ASSERT_TRUE(pump([&] { return blue.count(HIT_DELIVERY) == 3; }));
  float dealt = 0.0f;
  for (float damage : hostFighter->hits) dealt += damage;
  for (const received_c& r : blue.messages)
    if (r.type == HIT_DELIVERY) dealt += decoded<hit_s>(r).damage;
  EXPECT_FLOAT_EQ(35.0f, dealt);
  EXPECT_EQ(3u, hostLines("Dropped game message 265: more damage than the sender's weapons fire"));
  EXPECT_EQ(1u, hostFighter->hits.size());
}

// Red's fighter went down beside the host's and Red claims collisions with it (no shooter) again and
// again, every half second or so: its last moments count for 3 s, at its budget's pace (10 each,
// 50 a second), and no longer; a second death report does not open the window again.
TEST_F(hostile_session_test, CollisionsClaimedAfterTheSendersDeathCountForThreeSeconds) {
  level.hitReach = 150.0f;
  level.hitDamage = 10.0f;
  level.damagePerSecond = 50.0f;
  test_peer_c red;
  const uint32_t redBlock = fighterInPlay(red, "Red");
  test_unit_c* hostFighter = level.units[HOST_FIGHTER].get();
  level.units[redBlock]->setPosition(hostFighter->getPosition() + vec3_c(399.0f, 0, 0));
  net_message_c body;
  write(body, killOf(id(red), redBlock, false, 0, 1, 0, true, 0, 0));
  red.net.send(wordOf(KILL), body, true, false, false);
  ASSERT_TRUE(pump([&] { return session->findRecord(id(red))->deaths == 1; }));
  level.units[redBlock]->kill();
  const int16_t hostId = int16_t(hostNet.getOwnId());
  const double times[] = {0.0, 1.0, 2.0, 2.9, 3.1, 4.0};
  double now = 0.0;
  for (double t : times) {
    clock.advance(t - now);
    now = t;
    const size_t drops = session->droppedCount();
    const size_t hits = hostFighter->hits.size();
    if (t > 3.0) red.net.send(wordOf(KILL), body, true, false, false);
    requestHit(red, hostId, HOST_FIGHTER, 0, 10.0f);
    // The second death report is dropped too, quietly.
    const size_t dropped = drops + (t > 3.0 ? 2 : 1);
    ASSERT_TRUE(pump([&] { return hostFighter->hits.size() > hits || session->droppedCount() >= dropped; })) << t;
    EXPECT_EQ(t < 3.0 ? hits + 1 : hits, hostFighter->hits.size()) << t;
  }
  for (float damage : hostFighter->hits) EXPECT_FLOAT_EQ(10.0f, damage);
  EXPECT_EQ(2u, hostLines("Dropped game message 265: no unit of the sender within reach"));
  EXPECT_EQ(1, session->findRecord(id(red))->deaths);
}

// Red's fighter goes down 400.5 from the host's (a hit reaches 150 here, with the 250 its limit of
// 1000 flies in 0.25 s: 400) and Red claims a collision with it 2 s later: refused, beyond reach of where it died. With
// the host's fighter 399.5 from that place, a claim 2.5 s after the death counts.
TEST_F(hostile_session_test, ACollisionClaimedAfterTheSendersDeathCountsOnlyNearWhereHeDied) {
  level.hitReach = 150.0f;
  level.hitDamage = 10.0f;
  test_peer_c red;
  const uint32_t redBlock = fighterInPlay(red, "Red");
  test_unit_c* hostFighter = level.units[HOST_FIGHTER].get();
  const vec3_c died = hostFighter->getPosition() + vec3_c(400.5f, 0, 0);
  level.units[redBlock]->setPosition(died);
  net_message_c body;
  write(body, killOf(id(red), redBlock, false, 0, 1, 0, true, 0, 0));
  red.net.send(wordOf(KILL), body, true, false, false);
  ASSERT_TRUE(destroyed(redBlock));
  level.units[redBlock]->kill();
  const int16_t hostId = int16_t(hostNet.getOwnId());
  clock.advance(2.0);
  const size_t drops = session->droppedCount();
  requestHit(red, hostId, HOST_FIGHTER, 0, 10.0f);
  ASSERT_TRUE(pump([&] { return session->droppedCount() > drops || !hostFighter->hits.empty(); }));
  EXPECT_TRUE(hostFighter->hits.empty());
  EXPECT_EQ(1u, hostLines("Dropped game message 265: no unit of the sender within reach"));
  hostFighter->setPosition(died - vec3_c(399.5f, 0, 0));
  clock.advance(0.5);
  requestHit(red, hostId, HOST_FIGHTER, 0, 10.0f);
  ASSERT_TRUE(pump([&] { return hostFighter->hits.size() == 1; }));
  EXPECT_EQ(1u, hostLines("Dropped game message 265: no unit of the sender within reach"));
}

// Red's fighter has gone down here (killed, not yet let go of, its death not yet reported) and Red
// announces a missile where it went down: refused, as a launch from no fighter; its hits naming
// the fighter count for nothing.
TEST_F(hostile_session_test, ALaunchFromAFighterGoneDownIsRefused) {
  test_peer_c blue, red;
  uint32_t blueBlock = 0, redBlock = 0;
  ASSERT_NO_FATAL_FAILURE(inPlay(blue, blueBlock, red, redBlock));
  level.units[redBlock]->kill();
  level.starts[redBlock + 1] = level.units[redBlock]->getPosition();
  const size_t drops = session->droppedCount();
  announce(red, redBlock + 1, OBJ_MISSILE, true);
  requestHit(red, id(blue), blueBlock, redBlock, 10.0f);
  ASSERT_TRUE(pump([&] { return session->droppedCount() >= drops + 2 || level.findObject(redBlock + 1) != nullptr; }));
  EXPECT_EQ(nullptr, level.findObject(redBlock + 1));
  EXPECT_EQ(0u, announcedTo(blue, redBlock + 1));
  EXPECT_EQ(1u, hostLines("Dropped game message 259: a projectile launched far from the sender's fighter"));
  EXPECT_EQ(0u, blue.count(HIT_DELIVERY));
}

// Blue is an honest ace who downs a fighter every 2.2 s, faster than the pace of kills (3 at once,
// then one every 3 s). A kill refused for the pace leaves what Blue had gained towards the next:
// after his three at once, the kills at 2.2 s (0.73 gained) and 8.8 s (0.93) are refused and those
// at 4.4 s (1.47), 6.6 s (1.2) and 11 s (1.67) credited: six in all, never none past the burst.
TEST_F(hostile_session_test, KillsPastTheBurstComeAtThePaceForAFasterKiller) {
  test_peer_c blue;
  test_peer_c puppets[5];
  const uint32_t blueBlock = fighterInPlay(blue, "Blue");
  uint32_t blocks[5];
  for (int i = 0; i < 5; ++i) blocks[i] = fighterInPlay(puppets[i], "Puppet");
  ASSERT_FALSE(HasFailure());
  int lives[5] = {0, 0, 0, 0, 0};
  auto down = [&](int _i) {
    test_peer_c& puppet = puppets[_i];
    const uint32_t fighter = blocks[_i] + uint32_t(lives[_i]);
    if (lives[_i] > 0) {
      announce(puppet, fighter, OBJ_PLAYER_FIGHTER, true);
      EXPECT_TRUE(settle(puppet, fighter));
    }
    const size_t delivered = puppet.count(HIT_DELIVERY);
    requestHit(blue, id(puppet), fighter, blueBlock, 100.0f);
    EXPECT_TRUE(pump([&] { return puppet.count(HIT_DELIVERY) > delivered; }));
    ++lives[_i];
    net_message_c body;
    write(body, killOf(id(puppet), fighter, false, 0, lives[_i], blueBlock, true, session->findRecord(id(blue))->kills + 1, 0));
    puppet.net.send(wordOf(KILL), body, true, false, false);
    EXPECT_TRUE(destroyed(fighter));
    level.units[fighter]->kill();
    return session->findRecord(id(blue))->kills;
  };
  EXPECT_EQ(1, down(0));
  EXPECT_EQ(2, down(1));
  EXPECT_EQ(3, down(2));
  const int victims[] = {3, 4, 0, 1, 2};
  const int expected[] = {3, 4, 5, 5, 6};
  for (int k = 0; k < 5; ++k) {
    clock.advance(2.2);
    EXPECT_EQ(expected[k], down(victims[k])) << "kill at " << 2.2 * (k + 1) << " s";
  }
  EXPECT_EQ(0u, hostLines("a new fighter before the respawn delay"));
}

// Blue's fighter and the five missiles it has alive (its loadout may have twenty) each send their
// state every 0.09 s for 13.5 s, as the game does: the host refuses none of the 900, each unit at
// its own pace (4 / 0.09 a second, a burst of 16), though one fighter's pace holds 616. What
// passes is metered per unit alive: of 400 states of its fighter sent at one instant, the
// fighter's burst of 16 reaches Red, however many projectiles its loadout may have, and of 3,000 a
// second over a second, 60; of 402 sent at
// one instant, 67 of each of its six units, 16 of each, 96 (a unit state is not resent: one lost on
// the way, as a busy machine may lose a few of a flood, is not made up for).
TEST_F(hostile_session_test, UnitStatesComeAtThePaceOfEachUnitAlive) {
  level.projectiles = 20;
  test_peer_c blue, red;
  const std::pair<uint32_t, uint32_t> blocks = twoFighters(blue, red);
  ASSERT_FALSE(HasFailure());
  const uint32_t blueBlock = blocks.first;
  std::vector<uint32_t> units{blueBlock};
  for (uint32_t uid = blueBlock + 1; uid <= blueBlock + 5; ++uid) {
    announce(blue, uid, OBJ_MISSILE, true);
    ASSERT_TRUE(pump([&] { return level.findObject(uid) != nullptr && announcedTo(red, uid) == 1; }));
    units.push_back(uid);
  }
  auto stateOf = [&](uint32_t _uid) { return unitState(blue, _uid, 1.0f); };
  const size_t drops = session->droppedCount();
  const size_t before = red.count(UNIT_STATE);
  size_t sent = 0;
  for (int round = 0; round < 150; ++round) {
    for (uint32_t uid : units) blue.net.send(wordOf(UNIT_STATE), stateOf(uid), true, false, false);
    sent += units.size();
    // Each round comes in its own 0.09 s.
    pump([&] { return red.count(UNIT_STATE) >= before + sent; }, 2000);
    clock.advance(0.09);
  }
  ASSERT_EQ(900u, sent);
  ASSERT_TRUE(settle(blue, blueBlock, &red));
  EXPECT_EQ(drops, session->droppedCount());
  EXPECT_EQ(0u, transportLines("Dropped messages 260"));

  clock.advance(10.0);
  size_t flooded = red.count(UNIT_STATE);
  for (int i = 0; i < 400; ++i) blue.net.send(wordOf(UNIT_STATE), stateOf(blueBlock), true, false, false);
  ASSERT_TRUE(settle(blue, blueBlock, &red));
  pump([] { return false; }, 200);
  EXPECT_LE(red.count(UNIT_STATE) - flooded, 16u);
  EXPECT_GE(red.count(UNIT_STATE) - flooded, 14u);

  // 3,000 states a second of its fighter alone, 300 every 0.1 s from 0 to 1 s: its burst of 16 at
  // once and 44.4 a second after, 4 or 5 each 0.1 s, 60 in all (not the pace of the twenty
  // projectiles its loadout may have alive).
  clock.advance(10.0);
  flooded = red.count(UNIT_STATE);
  for (int tenth = 0; tenth <= 10; ++tenth) {
    if (tenth > 0) clock.advance(0.1);
    for (int i = 0; i < 300; ++i) blue.net.send(wordOf(UNIT_STATE), stateOf(blueBlock), true, false, false);
    ASSERT_TRUE(settle(blue, blueBlock, &red));
  }
  pump([] { return false; }, 200);
  EXPECT_LE(red.count(UNIT_STATE) - flooded, 60u);
  EXPECT_GE(red.count(UNIT_STATE) - flooded, 54u);

  clock.advance(10.0);
  flooded = red.count(UNIT_STATE);
  for (int i = 0; i < 67; ++i)
    for (uint32_t uid : units) blue.net.send(wordOf(UNIT_STATE), stateOf(uid), true, false, false);
  ASSERT_TRUE(settle(blue, blueBlock, &red));
  pump([] { return false; }, 200);
  EXPECT_LE(red.count(UNIT_STATE) - flooded, 96u);
  EXPECT_GE(red.count(UNIT_STATE) - flooded, 86u);
}
