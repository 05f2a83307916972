// The multiplayer session: spawn circle, records, scoreboard, the match end, and every message a
// peer may send, hostile ones included.
#include "game/mission/multiplayer/multiplayer_session.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "tests/game/mission/multiplayer/session_fakes.h"

using namespace game_message;

namespace {

const uint16_t HOST_ID = 1, PEER_ID = 7, OTHER_ID = 9;

class session_test : public ::testing::Test {
protected:
  void start(int _mode, int _gameType = 0, int _limitType = 0, int _limit = 10)
  {
    net = std::make_unique<recording_net_c>(_mode == 1 ? HOST_ID : PEER_ID);
    session_settings_s settings;
    settings.mode = _mode;
    settings.gameName = "arena";
    settings.gameType = _gameType;
    settings.limitType = _limitType;
    settings.limit = _limit;
    session = std::make_unique<multiplayer_session_c>(*net, level, settings);
    level.session = session.get();
  }
  // A remote player's fighter ghost with its record.
  test_unit_c* ghost(int16_t _owner, uint32_t _uid, int _kills = 0, int _deaths = 0)
  {
    test_unit_c* unit = level.add(_uid, OBJ_SHADOW_FIGHTER, _owner, "ghost");
    session->updatePlayer(unit, 1, _kills, _deaths);
    return unit;
  }
  void deliver(int _type, net_message_c& _m, net_player_c* _from) { session->processMessages(_type, _m, _from); }

  test_level_c level;
  std::unique_ptr<recording_net_c> net;
  std::unique_ptr<multiplayer_session_c> session;
};

}  // namespace

TEST_F(session_test, AnUnknownModeIsRefusedAndTheSessionLeavesTheManagerAsItWas) {
  net = std::make_unique<recording_net_c>(1);
  session_settings_s settings;
  settings.mode = 0;
  EXPECT_THROW(
      {
        try {
          multiplayer_session_c s(*net, level, settings);
        } catch (const std::runtime_error& e) {
          EXPECT_STREQ("Bzdura!", e.what());
          throw;
        }
      },
      std::runtime_error);
  EXPECT_EQ(nullptr, multiplayer_session_c::current());

  start(1);
  EXPECT_TRUE(session->isJoined());
  EXPECT_NE(nullptr, net->installedCheck());
  session.reset();
  EXPECT_EQ(1, net->closes);
  EXPECT_EQ(nullptr, net->installedCheck());
  EXPECT_FALSE(net->hasCallback());
}

TEST_F(session_test, SpawnPointsGoRoundTheCircleFacingTheCentre) {
  start(1);
  session->setSpawnCentre(vec3_c(100, 500, -50));
  const float expected[4] = {0.0f, float(M_PI), float(M_PI / 2), float(3 * M_PI / 2)};
  vec3_c first;
  for (int i = 0; i < 32; ++i) {
    vec3_c p;
    hpb_c r;
    session->getSpawnPoint(p, r);
    if (i == 0) first = p;
    EXPECT_NEAR(300.0f, (p - vec3_c(100, 500, -50)).getMagnitude(), 1e-3f) << i;
    EXPECT_FLOAT_EQ(500.0f, p.y);
    // Facing the centre: the heading points from the spawn point to it.
    const vec3_c to = vec3_c(100, 500, -50) - p;
    EXPECT_NEAR(std::atan2(to.x, to.z), r.h, 1e-4f) << i;
    if (i < 4) {
      EXPECT_NEAR(100 + 300 * std::sin(expected[i]), p.x, 1e-3f) << i;
      EXPECT_NEAR(-50 - 300 * std::cos(expected[i]), p.z, 1e-3f) << i;
    }
  }
  vec3_c again;
  hpb_c r;
  session->getSpawnPoint(again, r);
  EXPECT_NEAR(first.x, again.x, 1e-4f);
  EXPECT_NEAR(first.z, again.z, 1e-4f);
}

TEST_F(session_test, AJoinerOfATeamGameGoesToTheSmallerSide) {
  struct case_s {
    int onTrue, onFalse;
    bool side;
  };
  for (const case_s c : {case_s{1, 0, false}, case_s{1, 1, true}}) {
    level.units.clear();
    start(1, multiplayer_session_c::TEAM_GAME);
    net_player_c* joiner = net->addPeer(PEER_ID);
    for (int i = 0; i < c.onTrue + c.onFalse; ++i) {
      test_unit_c* unit = level.add(uint32_t(50 + i), OBJ_SHADOW_FIGHTER, int16_t(20 + i));
      session->updatePlayer(unit, i < c.onTrue ? 1 : -1, 0, 0);
    }
    net_message_c empty;
    deliver(JOIN_REQUEST, empty, joiner);
    ASSERT_FALSE(net->sent.empty());
    const recording_net_c::sent_s& answer = net->sent.front();
    EXPECT_EQ(0x1102, answer.word);
    EXPECT_EQ(PEER_ID, answer.to);
    net_message_c m;
    m.appendBytes(answer.body.data(), answer.body.size());
    join_answer_s read_;
    const char* why = nullptr;
    ASSERT_TRUE(read(m, read_, why));
    EXPECT_EQ(c.side, read_.side) << c.onTrue << "/" << c.onFalse;
    EXPECT_EQ(-1, read_.spawnCounter);
    EXPECT_EQ(0, session->getSpawnCounter());
    // Then every existing fighter goes to the joiner alone.
    EXPECT_EQ(size_t(1 + c.onTrue + c.onFalse), net->sent.size());
    for (size_t i = 1; i < net->sent.size(); ++i) {
      EXPECT_EQ(0x1103, net->sent[i].word);
      EXPECT_EQ(PEER_ID, net->sent[i].to);
    }
    session.reset();
  }
}

TEST_F(session_test, TheScoreboardOrdersTitlesAndRows) {
  start(1, 0, multiplayer_session_c::TIME_LIMIT, 10);
  ghost(20, 50, 5, 3);
  ghost(21, 51, 5, 1);
  ghost(22, 52, 7, 9);
  const auto& players = session->getPlayers();
  ASSERT_EQ(3u, players.size());
  EXPECT_EQ(7, players[0]->kills);
  EXPECT_EQ(1, players[1]->deaths);
  EXPECT_EQ(3, players[2]->deaths);

  // 9 min 58.4 s of 10 minutes gone: a second is left.
  net->setTime(1000.0f);
  session->startClock();
  net->setTime(1000.0f + 598.4f);
  session->updateScoreboard();
  EXPECT_EQ("S620 0:01", session->getText(0));

  // Three rows while the local fighter flies; the local row below them.
  script_c script;
  game_object_c* own = session->spawnPlayer(script);
  ASSERT_NE(nullptr, own);
  EXPECT_EQ(3, session->getLocalIndex());
  EXPECT_EQ("1. ghost\n2. ghost\n3. ghost\n4. Ace\n", session->getText(1));
  EXPECT_EQ("7\n5\n5\n0\n", session->getText(2));
  // Dead: ten rows, so the local row is among them once.
  own->setEnergy(0.0f, 0.0f);
  session->updatePlayer(own, 1, 0, 1);
  EXPECT_EQ("1. ghost\n2. ghost\n3. ghost\n4. Ace\n", session->getText(1));
  EXPECT_EQ("1\n", session->getText(3).substr(session->getText(3).size() - 2));
}

TEST_F(session_test, TeamScoresAndATeamMateKill) {
  start(1, multiplayer_session_c::TEAM_GAME, multiplayer_session_c::KILL_LIMIT, 10);
  script_c script;
  game_object_c* own = session->spawnPlayer(script);
  test_unit_c* mate = level.add(60, OBJ_SHADOW_FIGHTER, 20);
  session->updatePlayer(mate, 1, 0, 0);
  test_unit_c* enemy = level.add(61, OBJ_SHADOW_FIGHTER, 21);
  session->updatePlayer(enemy, -1, 2, 0);

  // A team-mate's kill: a death for the victim, no kill for the killer.
  net->sent.clear();
  level.add(62, OBJ_PLAYER_FIGHTER, HOST_ID);
  session->reportKill(own, mate);
  EXPECT_EQ(1, session->findRecord(HOST_ID)->deaths);
  EXPECT_EQ(0, session->findRecord(20)->kills);
  ASSERT_EQ(1u, net->sent.size());
  EXPECT_EQ(0x1105, net->sent[0].word);
  EXPECT_TRUE(net->sent[0].relay);
  // The enemy's kill counts.
  session->reportKill(own, enemy);
  EXPECT_EQ(3, session->findRecord(21)->kills);

  // The team block: the other side's totals, then the local side's.
  session->updateScoreboard();
  const std::string& names = session->getText(1);
  EXPECT_EQ("S621\nS622\n", names.substr(names.size() - 10));
  const std::string& kills = session->getText(2);
  EXPECT_EQ("3\n0\n", kills.substr(kills.size() - 4));
  EXPECT_EQ("S619 7", session->getText(0));
}

TEST_F(session_test, TheHostEndsTheMatchAtEachLimit) {
  struct case_s {
    int gameType, limitType;
    int reason;
    size_t size;
  };
  const case_s cases[] = {
      {0, multiplayer_session_c::KILL_LIMIT, END_PLAYER, 8},
      {multiplayer_session_c::TEAM_GAME, multiplayer_session_c::KILL_LIMIT, END_SIDE, 10},
      {0, multiplayer_session_c::TIME_LIMIT, END_TIME, 6},
  };
  for (const case_s& c : cases) {
    level.units.clear();
    start(1, c.gameType, c.limitType, 2);
    net_player_c* peer = net->addPeer(PEER_ID);
    (void)peer;
    ghost(PEER_ID, 70, 2, 0);
    if (c.limitType == multiplayer_session_c::TIME_LIMIT) {
      net->setTime(10.0f);
      session->startClock();
      net->setTime(10.0f + 121.0f);
    }
    net->sent.clear();
    EXPECT_TRUE(session->update(0.6));
    bool found = false;
    for (const auto& s : net->sent)
      if (s.word == 0x110D) {
        found = true;
        EXPECT_EQ(c.size, s.body.size()) << c.reason;
        EXPECT_EQ(uint32_t(c.reason), getU32(s.body.data() + 2));
        EXPECT_EQ(PEER_ID, s.to);
      }
    EXPECT_TRUE(found) << c.reason;
    session.reset();
  }
}

TEST_F(session_test, AnnouncingAnObjectTooLargeThrowsAndSendsNothing) {
  start(1);
  test_unit_c* unit = level.add(80, OBJ_MISSILE, HOST_ID);
  level.objectPad = 4000;
  try {
    session->sendObject(unit, nullptr);
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ("Buffer overflow! (1)", e.what());
  }
  EXPECT_TRUE(net->sent.empty());

  // A joiner whose level image is too large is refused; the host goes on.
  level.objectPad = 0;
  level.levelImage.assign(3801, 0);
  net_player_c* joiner = net->addPeer(PEER_ID);
  net_message_c empty;
  deliver(JOIN_REQUEST, empty, joiner);
  EXPECT_TRUE(net->sent.empty());
  ASSERT_EQ(1u, net->dropped.size());
  EXPECT_EQ(PEER_ID, net->dropped[0]);
  EXPECT_NE(std::string::npos, level.lines.back().find("Buffer overflow! (2)"));
}

// --- The host and its clients' messages.

namespace {

struct hostile_s {
  const char* name;
  int type;
  std::function<void(net_message_c&)> body;
};

unit_state_s stateOf(int16_t _sender, uint32_t _uid)
{
  unit_state_s s;
  s.sender = _sender;
  s.uid = _uid;
  s.transform = mat4x3_c(1, 0, 0, 0, 1, 0, 0, 0, 1, 5, 6, 7);
  s.energy = 10.0f;
  return s;
}

}  // namespace

TEST_F(session_test, TheHostAppliesItsClientsMessages) {
  start(1);
  net_player_c* peer = net->addPeer(PEER_ID);
  net_player_c* other = net->addPeer(OTHER_ID);
  (void)other;
  // The peer announces its fighter: a named ghost.
  object_announce_s a;
  a.sender = a.owner = PEER_ID;
  a.uid = 500;
  a.image = alaImage("4 500 7 Red\x01" "Baron");
  net_message_c m;
  ASSERT_TRUE(write(m, a));
  deliver(OBJECT_ANNOUNCE, m, peer);
  ASSERT_NE(nullptr, level.findObject(500));
  EXPECT_EQ(OBJ_SHADOW_FIGHTER, level.findObject(500)->getType());
  ASSERT_NE(nullptr, session->findRecord(PEER_ID));
  EXPECT_EQ("Red Baron", session->findRecord(PEER_ID)->name);
  EXPECT_STREQ("Red Baron", level.findObject(500)->getNameA());

  // Its 260 moves the ghost.
  write(m, stateOf(PEER_ID, 500));
  deliver(UNIT_STATE, m, peer);
  EXPECT_FLOAT_EQ(6.0f, level.findObject(500)->getTransformation().y);

  // A hit on the ghost goes to its owner as 266.
  net->sent.clear();
  hit_s h;
  h.owner = PEER_ID;
  h.uid = 500;
  h.damage = 3;
  write(m, h);
  // The host's own ghost hit arrives here as a hit request from the other client.
  deliver(HIT_REQUEST, m, net->peers[2].get());
  ASSERT_EQ(1u, net->sent.size());
  EXPECT_EQ(0x110A, net->sent[0].word);
  EXPECT_EQ(PEER_ID, net->sent[0].to);

  // A shot crosses: fired here with the network mark, nothing sent back.
  net->sent.clear();
  bullet_fired_s shot;
  shot.sender = PEER_ID;
  shot.bulletType = 2;
  shot.shooter = 500;
  write(m, shot);
  EXPECT_EQ(58, m.length);
  deliver(BULLET_FIRED, m, peer);
  ASSERT_EQ(1u, level.shots.size());
  EXPECT_EQ(2 | 0x10000, level.shots[0].first);
  EXPECT_EQ(500u, level.shots[0].second);
  EXPECT_TRUE(net->sent.empty());

  // Leaving kills its objects, drops its record and tells the others.
  net_message_c left;
  left.writeShort(PEER_ID);
  deliver(4, left, nullptr);
  EXPECT_TRUE(level.units[500]->isKilled());
  EXPECT_EQ(nullptr, session->findRecord(PEER_ID));
  bool told = false;
  for (const auto& s : net->sent)
    if (s.word == 0x010E && s.to == OTHER_ID) told = getU16(s.body.data()) == PEER_ID;
  EXPECT_TRUE(told);
  EXPECT_EQ(0u, session->droppedCount());
}

TEST_F(session_test, TheHostDropsHostileMessagesWithOneLogLine) {
  start(1);
  net_player_c* peer = net->addPeer(PEER_ID);
  net->addPeer(OTHER_ID);
  test_unit_c* own = level.add(500, OBJ_SHADOW_FIGHTER, PEER_ID);
  test_unit_c* others = level.add(600, OBJ_SHADOW_FIGHTER, OTHER_ID);
  own->setPosition(vec3_c(1, 1, 1));
  others->setPosition(vec3_c(2, 2, 2));

  const hostile_s cases[] = {
      {"another owner's 260", UNIT_STATE, [](net_message_c& m) { write(m, stateOf(PEER_ID, 600)); }},
      {"a body naming another sender", UNIT_STATE, [](net_message_c& m) { write(m, stateOf(OTHER_ID, 600)); }},
      {"a NaN matrix", UNIT_STATE,
       [](net_message_c& m) {
         unit_state_s s = stateOf(PEER_ID, 500);
         s.transform.x = std::nanf("");
         write(m, s);
       }},
      {"a 260 a byte short", UNIT_STATE,
       [](net_message_c& m) {
         write(m, stateOf(PEER_ID, 500));
         --m.length;
       }},
      {"a 260 a byte long", UNIT_STATE,
       [](net_message_c& m) {
         write(m, stateOf(PEER_ID, 500));
         m.writeByte(0);
       }},
      {"a 266 to the host", HIT_DELIVERY,
       [](net_message_c& m) {
         hit_s h;
         h.owner = HOST_ID;
         h.uid = 500;
         h.damage = 1;
         write(m, h);
       }},
      {"a 265 about its own unit", HIT_REQUEST,
       [](net_message_c& m) {
         hit_s h;
         h.owner = PEER_ID;
         h.uid = 500;
         h.damage = 1;
         write(m, h);
       }},
      {"a negative damage", HIT_REQUEST,
       [](net_message_c& m) {
         hit_s h;
         h.owner = OTHER_ID;
         h.uid = 600;
         h.damage = -5;
         write(m, h);
       }},
      {"a 268 from a client", TIME,
       [](net_message_c& m) {
         time_s t;
         t.sender = PEER_ID;
         write(m, t);
       }},
      {"a 269 from a client", MATCH_OVER,
       [](net_message_c& m) {
         match_over_s o;
         o.sender = PEER_ID;
         write(m, o);
       }},
      {"a 258 to the host", JOIN_ANSWER,
       [](net_message_c& m) {
         join_answer_s j;
         write(m, j);
       }},
      {"a 259 of a building", OBJECT_ANNOUNCE,
       [](net_message_c& m) {
         object_announce_s a;
         a.sender = a.owner = PEER_ID;
         a.uid = 700;
         a.image = alaImage("16 700 7 x");
         write(m, a);
       }},
      {"a 259 of another's object", OBJECT_ANNOUNCE,
       [](net_message_c& m) {
         object_announce_s a;
         a.sender = PEER_ID;
         a.owner = OTHER_ID;
         a.uid = 701;
         a.image = alaImage("64 701 9 x");
         write(m, a);
       }},
      {"a 259 whose image names another uid", OBJECT_ANNOUNCE,
       [](net_message_c& m) {
         object_announce_s a;
         a.sender = a.owner = PEER_ID;
         a.uid = 702;
         a.image = alaImage("64 600 7 x");
         write(m, a);
       }},
      {"a 259 image past its body", OBJECT_ANNOUNCE,
       [](net_message_c& m) {
         object_announce_s a;
         a.sender = a.owner = PEER_ID;
         a.uid = 703;
         a.image = alaImage("64 703 7 x");
         write(m, a);
         m.length = uint16_t(m.length - 3);
       }},
      {"a 267 of an unknown bullet type", BULLET_FIRED,
       [](net_message_c& m) {
         bullet_fired_s b;
         b.sender = PEER_ID;
         b.bulletType = 9;
         write(m, b);
       }},
      {"a 267 already marked remote", BULLET_FIRED,
       [](net_message_c& m) {
         bullet_fired_s b;
         b.sender = PEER_ID;
         b.bulletType = 1 | 0x10000;
         write(m, b);
       }},
      {"a 267 for another's shooter", BULLET_FIRED,
       [](net_message_c& m) {
         bullet_fired_s b;
         b.sender = PEER_ID;
         b.bulletType = 1;
         b.shooter = 600;
         write(m, b);
       }},
      {"a 261 for another's victim", KILL,
       [](net_message_c& m) {
         kill_s k;
         k.sender = PEER_ID;
         k.victim = 600;
         write(m, k);
       }},
      {"a 271 for another's unit", FLIGHT_STATE,
       [](net_message_c& m) {
         unit_value_s v;
         v.sender = PEER_ID;
         v.uid = 600;
         writeValue(m, v);
       }},
      {"a 262 for another's unit", FIRING,
       [](net_message_c& m) {
         unit_value_s v;
         v.sender = PEER_ID;
         v.uid = 600;
         writeFiring(m, v);
       }},
      {"a 264 for another's unit", SIDE,
       [](net_message_c& m) {
         side_s v;
         v.sender = PEER_ID;
         v.uid = 600;
         write(m, v);
       }},
  };
  for (const hostile_s& c : cases) {
    net->sent.clear();
    const size_t lines = level.lines.size();
    const size_t units = level.units.size();
    net_message_c m;
    c.body(m);
    EXPECT_NO_THROW(deliver(c.type, m, peer)) << c.name;
    EXPECT_EQ(lines + 1, level.lines.size()) << c.name;
    EXPECT_TRUE(net->sent.empty()) << c.name;
    EXPECT_EQ(units, level.units.size()) << c.name;
    EXPECT_TRUE(level.shots.empty()) << c.name;
    EXPECT_FLOAT_EQ(1.0f, own->getTransformation().x) << c.name;
    EXPECT_FLOAT_EQ(2.0f, others->getTransformation().x) << c.name;
    EXPECT_TRUE(others->hits.empty() && own->hits.empty()) << c.name;
    EXPECT_TRUE(others->messages.empty() && own->messages.empty()) << c.name;
    EXPECT_FALSE(session->isGameOver()) << c.name;

    // The same checks stand before the relay: the peer check refuses it too.
    net_message_c again;
    c.body(again);
    EXPECT_FALSE(multiplayer_session_c::peerCheck(c.type, false, again, *peer, session.get())) << c.name;
  }

  // A client's 270 is ignored quietly.
  const size_t lines = level.lines.size();
  net_message_c left;
  writePlayerLeft(left, OTHER_ID);
  deliver(PLAYER_LEFT, left, peer);
  EXPECT_EQ(lines, level.lines.size());
  EXPECT_FALSE(others->isKilled());
}

TEST_F(session_test, ThePeerCheckRelaysOnlyTheRightTypesAtABoundedRate) {
  start(1);
  net_player_c* peer = net->addPeer(PEER_ID);
  level.add(500, OBJ_SHADOW_FIGHTER, PEER_ID);

  // Relay asked for types that are never relayed.
  for (int type : {JOIN_REQUEST, HIT_REQUEST, HIT_DELIVERY, TIME, MATCH_OVER, PLAYER_LEFT, OBJECT_VALUE}) {
    net_message_c m;
    EXPECT_FALSE(multiplayer_session_c::peerCheck(type, true, m, *peer, session.get())) << type;
  }

  // A flood of unit states is cut to its bucket; a real fighter's rate loses none.
  net_message_c state;
  write(state, stateOf(PEER_ID, 500));
  int passed = 0;
  for (int i = 0; i < 200; ++i)
    if (multiplayer_session_c::peerCheck(UNIT_STATE, true, state, *peer, session.get())) ++passed;
  EXPECT_GE(passed, int(multiplayer_session_c::RELAY_BURST));
  EXPECT_LT(passed, 40);
}

// --- A client.

namespace {

net_message_c joinAnswer(int _counter, const std::vector<uint8_t>& _image)
{
  join_answer_s j;
  j.gameName = "arena";
  j.gameType = 0;
  j.limitType = 1;
  j.limit = 10;
  j.spawnCentre = vec3_c(0, 400, 0);
  j.spawnCounter = _counter;
  j.startTime = 3.0f;
  j.image = _image;
  net_message_c m;
  write(m, j);
  return m;
}

}  // namespace

TEST_F(session_test, AClientJoinsPlaysAndEnds) {
  start(2);
  EXPECT_FALSE(session->isJoined());
  net_player_c* host = net->addPeer(HOST_ID);

  // Accepted: the join request goes to the host.
  net_message_c accepted;
  deliver(3, accepted, host);
  ASSERT_EQ(1u, net->sent.size());
  EXPECT_EQ(0x1101, net->sent[0].word);
  EXPECT_FALSE(net->sent[0].relay);

  net_message_c answer = joinAnswer(4, alaImage("level"));
  deliver(JOIN_ANSWER, answer, host);
  EXPECT_TRUE(session->isJoined());
  EXPECT_EQ(1, level.loads);
  EXPECT_FLOAT_EQ(3.0f, session->getStartTime());
  // The fighter spawns at the next point, follows in view 0 and is announced.
  ASSERT_NE(nullptr, level.followed);
  EXPECT_EQ(5, session->getSpawnCounter());
  EXPECT_EQ(PEER_ID, level.followed->getOwnerID());
  EXPECT_EQ(0x1103, net->sent.back().word);
  EXPECT_TRUE(net->sent.back().relay);

  // A second answer is dropped.
  net_message_c second = joinAnswer(4, alaImage("level"));
  deliver(JOIN_ANSWER, second, host);
  EXPECT_EQ(1, level.loads);

  // A 266 lowers the fighter's energy.
  hit_s h;
  h.owner = PEER_ID;
  h.uid = level.followed->getUID();
  h.damage = 4;
  net_message_c m;
  write(m, h);
  deliver(HIT_DELIVERY, m, host);
  EXPECT_FLOAT_EQ(96.0f, level.followed->getEnergy());

  // 268 sets the clock, 269 ends the match.
  time_s t;
  t.sender = HOST_ID;
  t.networkTime = 77.0f;
  write(m, t);
  deliver(TIME, m, host);
  EXPECT_FLOAT_EQ(77.0f, net->getTime());
  match_over_s o;
  o.sender = HOST_ID;
  write(m, o);
  deliver(MATCH_OVER, m, host);
  EXPECT_TRUE(session->isGameOver());
  EXPECT_TRUE(session->update(0.1));
}

TEST_F(session_test, AClientDropsWhatOnlyTheHostOrItsOwnerMaySend) {
  start(2);
  net_player_c* host = net->addPeer(HOST_ID);

  // Before the level: a spawn counter out of range, an image past its body.
  net_message_c far = joinAnswer(40, alaImage("level"));
  deliver(JOIN_ANSWER, far, host);
  net_message_c cut = joinAnswer(1, alaImage("level"));
  cut.length = uint16_t(cut.length - 1);
  deliver(JOIN_ANSWER, cut, host);
  EXPECT_EQ(0, level.loads);
  EXPECT_FALSE(session->isJoined());
  EXPECT_EQ(2u, level.lines.size());

  net_message_c answer = joinAnswer(1, alaImage("level"));
  deliver(JOIN_ANSWER, answer, host);
  ASSERT_TRUE(session->isJoined());

  struct case_s {
    const char* name;
    int type;
    std::function<void(net_message_c&)> body;
    const char* logged;
  };
  const case_s cases[] = {
      {"a 266 for another's unit", HIT_DELIVERY,
       [](net_message_c& m) {
         hit_s h;
         h.owner = OTHER_ID;
         h.damage = 1;
         write(m, h);
       },
       "ahoj kapitanie!"},
      {"its own 268 back", TIME,
       [](net_message_c& m) {
         time_s t;
         t.sender = PEER_ID;
         write(m, t);
       },
       "CE17"},
      {"its own 269 back", MATCH_OVER,
       [](net_message_c& m) {
         match_over_s o;
         o.sender = PEER_ID;
         write(m, o);
       },
       "CE18"},
      {"a 265 on a client", HIT_REQUEST,
       [](net_message_c& m) {
         hit_s h;
         h.owner = PEER_ID;
         h.damage = 1;
         write(m, h);
       },
       "hit request"},
      {"a 257 on a client", JOIN_REQUEST, [](net_message_c&) {}, "join request"},
  };
  for (const case_s& c : cases) {
    const size_t lines = level.lines.size();
    net_message_c m;
    c.body(m);
    EXPECT_NO_THROW(deliver(c.type, m, host)) << c.name;
    ASSERT_EQ(lines + 1, level.lines.size()) << c.name;
    EXPECT_NE(std::string::npos, level.lines.back().find(c.logged)) << c.name;
    EXPECT_FALSE(session->isGameOver()) << c.name;
  }
}

TEST_F(session_test, AClientThatCannotLoadTheLevelLeaves) {
  start(2);
  net_player_c* host = net->addPeer(HOST_ID);
  level.failLoad = true;
  net_message_c answer = joinAnswer(1, alaImage("level"));
  deliver(JOIN_ANSWER, answer, host);
  EXPECT_FALSE(session->isJoined());
  EXPECT_TRUE(session->isClosed());
  EXPECT_EQ(1u, level.lines.size());
  EXPECT_TRUE(session->update(0.0));
}

TEST_F(session_test, AWaitingClientsClockAdvancesByTheFrameOnly) {
  start(2);
  net->setTime(0.0f);
  session->update(0.0);
  session->update(0.0);
  // Two frames in quick succession: far less than a second, whatever the process's clock says.
  EXPECT_LT(net->getTime(), 1.0f);
  session->update(0.25);
  EXPECT_GE(net->getTime(), 0.25f);
}
