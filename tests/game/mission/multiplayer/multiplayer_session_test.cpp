// The multiplayer session: spawn circle, records, scoreboard, the match end, and every message a
// peer may send, hostile ones included.
#include "game/mission/multiplayer/multiplayer_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>

#include "app/net/directplay_net.h"
#include "app/net/net_clock.h"
#include "tests/app/net/net_test_support.h"
#include "tests/game/mission/multiplayer/session_fakes.h"

using namespace game_message;

namespace {

const uint16_t HOST_ID = 1, PEER_ID = 7, OTHER_ID = 9;

class session_test : public ::testing::Test {
protected:
  // A session of its own transport; a client's joins the host at _address.
  void start(int _mode, int _gameType = 0, int _limitType = 0, int _limit = 10, const char* _address = "")
  {
    net = std::make_unique<recording_net_c>(_mode == 1 ? HOST_ID : PEER_ID);
    session_settings_s settings;
    settings.mode = _mode;
    settings.address = _address;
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
  // The host _host answers the client's join with _answer, which the client takes.
  void joinWith(net_player_c* _host, const join_answer_s& _answer)
  {
    net_message_c m;
    ASSERT_TRUE(write(m, _answer));
    deliver(JOIN_ANSWER, m, _host);
    ASSERT_TRUE(session->isJoined());
  }
  // _from, as _sender, announces the unit _uid of _owner with the object record _record; the log
  // lines that adds.
  size_t announce(net_player_c* _from, int16_t _sender, int16_t _owner, uint32_t _uid, const std::string& _record)
  {
    object_announce_s a;
    a.sender = _sender;
    a.owner = _owner;
    a.uid = _uid;
    a.image = alaImage(_record);
    net_message_c m;
    EXPECT_TRUE(write(m, a));
    const size_t lines = level.lines.size();
    deliver(OBJECT_ANNOUNCE, m, _from);
    return level.lines.size() - lines;
  }
  // Ends the session, as a test that starts another one in its place does first.
  void endSession()
  {
    level.session = nullptr;
    session.reset();
  }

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
  // The fighter shows the pilot's name and keeps the level name it was made under; its row takes
  // the shown name.
  EXPECT_TRUE(own->getMissionName() == u"Ace");
  EXPECT_STREQ("human", own->getNameA());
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
  // The peer announces its fighter: a named ghost, shown as "Red\x01Baron", its level name
  // "red\x02lead". Both are the peer's words: each is made one clean line, and the board and the
  // ghost show the name shown to that player, never the level name.
  object_announce_s a;
  a.sender = a.owner = PEER_ID;
  a.uid = 500;
  a.image = alaImage("4 500 7 Red\x01" "Baron\nred\x02" "lead");
  net_message_c m;
  ASSERT_TRUE(write(m, a));
  deliver(OBJECT_ANNOUNCE, m, peer);
  ASSERT_NE(nullptr, level.findObject(500));
  EXPECT_EQ(OBJ_SHADOW_FIGHTER, level.findObject(500)->getType());
  ASSERT_NE(nullptr, session->findRecord(PEER_ID));
  EXPECT_EQ("Red Baron", session->findRecord(PEER_ID)->name);
  EXPECT_TRUE(level.findObject(500)->getMissionName() == u"Red Baron");
  EXPECT_STREQ("red lead", level.findObject(500)->getNameA());

  // Its 260 moves the ghost.
  write(m, stateOf(PEER_ID, 500));
  deliver(UNIT_STATE, m, peer);
  EXPECT_FLOAT_EQ(6.0f, level.findObject(500)->getTransformation().y);

  // A hit on the ghost goes to its owner as 266: the other client's fighter, by the ghost, hit it.
  session->updatePlayer(level.add(600, OBJ_SHADOW_FIGHTER, OTHER_ID), 1, 0, 0);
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

  // The same player's next fighter is cleaned the same way and shown under the row's name.
  test_unit_c* next = level.add(501, OBJ_SHADOW_FIGHTER, PEER_ID, "blue\x03" "wing");
  next->setMissionNameText(wstring_c(std::string("Blue\x01" "Max")));
  session->updatePlayer(next, 1, 0, 0);
  EXPECT_EQ("Red Baron", session->findRecord(PEER_ID)->name);
  EXPECT_TRUE(level.findObject(501)->getMissionName() == u"Red Baron");
  EXPECT_STREQ("blue wing", level.findObject(501)->getNameA());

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
      {"a 263 for another's unit", OBJECT_VALUE,
       [](net_message_c& m) {
         unit_value_s v;
         v.sender = PEER_ID;
         v.uid = 600;
         v.value = 5;
         writeValue(m, v);
       }},
      // Without the owner check the host would take the hit on the other player's unit itself.
      {"a 265 naming the host as the owner of another's unit", HIT_REQUEST,
       [](net_message_c& m) {
         hit_s h;
         h.owner = HOST_ID;
         h.uid = 600;
         h.damage = 5;
         write(m, h);
       }},
      {"a 265 naming a third player as the owner of another's unit", HIT_REQUEST,
       [](net_message_c& m) {
         hit_s h;
         h.owner = 11;
         h.uid = 600;
         h.damage = 5;
         write(m, h);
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

// The host's answer to a join: a game without teams to ten kills, started at 3 s.
join_answer_s answerOf(int _counter, const std::vector<uint8_t>& _image)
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
  return j;
}

net_message_c joinAnswer(int _counter, const std::vector<uint8_t>& _image)
{
  net_message_c m;
  write(m, answerOf(_counter, _image));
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

  ASSERT_NO_FATAL_FAILURE(joinWith(host, answerOf(1, alaImage("level"))));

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

// The reason the level failed may carry the host's own text (a script path it named): the player
// is told in the game's words with at most 40 bytes of it, on one line, cut at a character.
TEST_F(session_test, AClientThatCannotLoadTheLevelLeaves) {
  const std::string e9 = "\xC3\xA9";  // é
  std::string accents;
  for (int i = 0; i < 30; ++i) accents += e9;
  struct case_s {
    const char* name;
    std::string error;  // what loading the level threw
    std::string shown;
  } const cases[] = {
      {"a plain reason", "Can't load game!", "Can't load game!"},
      {"600 line feeds", "hud/" + std::string(600, '\n') + "x.lua", "hud/ x.lua"},
      {"tabs and a return", "a\tb\r\nc\x7F", "a b c"},
      {"a word of 3,000 bytes", std::string(3000, 'W'), std::string(40, 'W') + "..."},
      {"ill-formed UTF-8", "hud/\xFF\xC3(\xE2\x82.lua", "hud/(.lua"},
      {"40 bytes of accents", accents.substr(0, 40), accents.substr(0, 40)},
      {"a cut inside an accent", "x" + accents, "x" + accents.substr(0, 38) + "..."},
  };
  for (const case_s& c : cases) {
    SCOPED_TRACE(c.name);
    level.lines.clear();
    start(2);
    net_player_c* host = net->addPeer(HOST_ID);
    level.failLoad = true;
    level.loadError = c.error;
    net_message_c answer = joinAnswer(1, alaImage("level"));
    deliver(JOIN_ANSWER, answer, host);
    EXPECT_FALSE(session->isJoined());
    EXPECT_TRUE(session->isClosed());
    EXPECT_EQ(1u, level.lines.size());
    EXPECT_TRUE(session->update(0.0));
    // The menus tell the player why, as for any join that failed.
    const std::string why = "the host's level could not be loaded (" + c.shown + ")";
    const std::string& told = session->joinFailure();
    ASSERT_GE(told.size(), why.size());
    EXPECT_EQ(why, told.substr(told.size() - why.size()));
    EXPECT_NE(std::string::npos, level.lines.back().find(why));
    endSession();
  }
}

// A hostile or hasty host: one that answers and closes at once ends a match that was joined, and
// no join failure is told; one whose answer comes on the frame the wait runs out is joined.
TEST_F(session_test, AJoinAnsweredInTimeIsNoFailureWhateverTheHostDoesNext) {
  struct case_s {
    const char* name;
    double before;     // seconds of frames before the answer
    int after;         // what the transport reports after the answer, 0 for nothing
    bool joined;
    int why;  // why the transport says the session ended, -1 for its default
    multiplayer_session_c::game_end_e ended;
  } const cases[] = {
      {"answers and closes", 1.0, directplay_net_c::disconnected, true, -1, multiplayer_session_c::NOT_ENDED},
      {"answers and the player leaves", 1.0, directplay_net_c::disconnected, true, directplay_net_c::ended_here,
       multiplayer_session_c::NOT_ENDED},
      {"answers and ends the session", 1.0, directplay_net_c::disconnected, true, directplay_net_c::ended_by_host,
       multiplayer_session_c::HOST_ENDED},
      {"answers and falls silent", 1.0, directplay_net_c::disconnected, true, directplay_net_c::ended_host_silent,
       multiplayer_session_c::HOST_SILENT},
      {"answers as the wait runs out", multiplayer_session_c::JOIN_WAIT - 0.01, 0, true, -1,
       multiplayer_session_c::NOT_ENDED},
      {"answers and cannot be reached", 1.0, directplay_net_c::connect_failed, true, -1,
       multiplayer_session_c::NOT_ENDED},
  };
  for (const case_s& c : cases) {
    SCOPED_TRACE(c.name);
    manual_net_clock_c clock;
    net_clock_guard_c guard(&clock);
    level.lines.clear();
    start(2, 0, 0, 10, "127.0.0.2:20320");
    for (double t = 0.0; t + 0.05 <= c.before + 1e-9; t += 0.05) {
      clock.advance(0.05);
      ASSERT_FALSE(session->update(0.0));
    }
    join_answer_s answer;
    answer.image = alaImage("level");
    ASSERT_NO_FATAL_FAILURE(joinWith(net->addPeer(HOST_ID), answer));
    clock.advance(1.0);
    if (c.after != 0) {
      // Type 6 carries one zero byte; why the session ended is the transport's to tell.
      net->ended = c.why >= 0 ? uint8_t(c.why) : directplay_net_c::ended_here;
      net_message_c report;
      report.appendBytes("\0", 1);
      deliver(c.after, report, nullptr);
    }
    session->update(0.0);
    EXPECT_EQ(c.ended, session->gameEnd());
    EXPECT_EQ(c.joined, session->isJoined());
    EXPECT_EQ("", session->joinFailure());
    EXPECT_EQ(0u, linesWith(level.lines, "failed"));
    endSession();
  }
}

// A client whose join has no answer gives up 45 s after it began to connect, and one whose host
// cannot be reached or closes before its answer at once: each time the session is over, with one
// log line and the reason for the player naming the host's address as he would type it, host and
// port, whether he typed it or chose the game from a search's list (which gives the transport's
// address). A join answered in time stays.
TEST_F(session_test, AClientWhoseJoinFailsGivesUpWithTheReason) {
  const char* const typed = "127.0.0.2:20320";
  const char* const listed = "x-net:/provider=tcpip;hostname=127.0.0.2;port=20320";
  const char* const reordered = "x-net:/port=20320;hostname=127.0.0.2";
  struct case_s {
    const char* name;
    const char* address;  // as the menus give it
    int message;          // what the transport reports, 0 for nothing
    double waited;        // seconds of frames before it
    bool answered;        // the host answers the join first
    const char* why;      // the reason told, null when the join goes on
  } const cases[] = {
      {"no answer yet", listed, 0, 44.9, false, nullptr},
      {"no answer at all", typed, 0, 45.1, false, "no answer within 45 s"},
      {"no answer at all, from the list", listed, 0, 45.1, false, "no answer within 45 s"},
      {"answered in time", listed, 0, 45.1, true, nullptr},
      {"not reached", typed, directplay_net_c::connect_failed, 1.0, false, "the host could not be reached"},
      {"not reached, from the list", reordered, directplay_net_c::connect_failed, 1.0, false,
       "the host could not be reached"},
      {"closed before the answer", listed, directplay_net_c::disconnected, 1.0, false,
       "the host closed the session before its answer"},
  };
  for (const case_s& c : cases) {
    SCOPED_TRACE(c.name);
    manual_net_clock_c clock;
    net_clock_guard_c guard(&clock);
    level.lines.clear();
    start(2, 0, 0, 10, c.address);
    if (c.answered) {
      join_answer_s answer;
      answer.image = alaImage("level");
      ASSERT_NO_FATAL_FAILURE(joinWith(net->addPeer(HOST_ID), answer));
    }
    bool over = false;
    for (double t = 0.0; t + 0.05 <= c.waited + 1e-9; t += 0.05) {
      clock.advance(0.05);
      over = session->update(0.0) || over;
    }
    if (c.message != 0) {
      net_message_c none;
      deliver(c.message, none, nullptr);
      // Over at once, before the next frame.
      EXPECT_TRUE(session->isGameOver());
      over = session->update(0.0);
    }
    if (!c.why) {
      EXPECT_FALSE(over);
      EXPECT_FALSE(session->isGameOver());
      EXPECT_EQ("", session->joinFailure());
      EXPECT_EQ(0u, linesWith(level.lines, "failed"));
    } else {
      EXPECT_TRUE(over);
      EXPECT_TRUE(session->isGameOver());
      EXPECT_TRUE(session->isClosed());
      EXPECT_EQ(std::string("127.0.0.2:20320: ") + c.why, session->joinFailure());
      EXPECT_EQ(1u, linesWith(level.lines, std::string("The join of the game at 127.0.0.2:20320 failed: ") + c.why +
                                               "; back to the menus."))
          << (level.lines.empty() ? std::string() : level.lines.back());
    }
    endSession();
  }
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

namespace {

// A level image whose object stream holds _objects.
std::vector<uint8_t> levelImage(const std::string& _objects)
{
  save_archive_c archive;
  archive.setText("sg.txt", "GAMEAREA 0 0 0 1 1 1\n");
  archive.setText("gom.txt", _objects);
  std::vector<uint8_t> image(archive.getImageSize());
  image.resize(archive.writeImage(image.data()));
  return image;
}

}  // namespace

// A host's level image carries the uid counter alone; object and generator records would build
// units on the joiner from what a peer wrote, so such an answer is dropped before the level loads.
TEST_F(session_test, AJoinAnswerWhoseLevelCarriesObjectRecordsIsDropped) {
  struct case_s {
    const char* objects;
    bool taken;
  } const cases[] = {
      {"NOUID 5000\n", true},
      {"nouid 12 NOUID 13\n", true},
      {"", true},
      {"NOUID 5000\nOBJ 4 900 \"units/x.lua\"\n", false},
      {"OBJ2 900\n", false},
      {"NOUID 5000\nGOG \"units/tree.lua\" \"\"\nGOI 0 0 0 0 0 0 1 -1\n", false},
      {"CONV 1\n", false},
      {"FORM 1\n", false},
      {"NOUID many\n", false},
  };
  for (const case_s& c : cases) {
    start(2);
    net_player_c* host = net->addPeer(HOST_ID);
    level.lines.clear();
    level.loads = 0;
    net_message_c answer = joinAnswer(1, levelImage(c.objects));
    EXPECT_NO_THROW(deliver(JOIN_ANSWER, answer, host)) << c.objects;
    EXPECT_EQ(c.taken, session->isJoined()) << c.objects;
    EXPECT_EQ(c.taken ? 1 : 0, level.loads) << c.objects;
    EXPECT_EQ(c.taken ? 0u : 1u, level.lines.size()) << c.objects;
    endSession();
  }
}

// A missile's 261 names no records; one that names a killer anyway leaves the killer's record.
TEST_F(session_test, AMissilesKillLeavesTheKillersRecord) {
  start(1);
  net_player_c* peer = net->addPeer(PEER_ID);
  ghost(OTHER_ID, 61, 4, 2);
  level.add(70, OBJ_SHADOW_MISSILE, PEER_ID, "missile");
  kill_s k;
  k.sender = PEER_ID;
  k.victim = 70;
  k.killer = 61;
  net_message_c m;
  write(m, k);
  deliver(KILL, m, peer);
  const player_record_c* other = session->findRecord(OTHER_ID);
  ASSERT_NE(nullptr, other);
  EXPECT_EQ(4, other->kills);
  EXPECT_EQ(2, other->deaths);
  // The missile's ghost still hears of its end.
  auto* missile = static_cast<test_unit_c*>(level.findObject(70));
  ASSERT_EQ(1u, missile->messages.size());
  EXPECT_EQ(201, missile->messages[0].first);
}

// The whole round: opposite points, then the quarter, eighth and sixteenth points between them.
TEST_F(session_test, EverySpawnPointTakesItsAngleInTurn) {
  start(1);
  session->setSpawnCentre(vec3_c(0, 200, 0));
  const double table[16] = {0,          M_PI / 2,      M_PI / 4,      3 * M_PI / 4,  M_PI / 8,      3 * M_PI / 8,
                            5 * M_PI / 8, 7 * M_PI / 8,  M_PI / 16,     3 * M_PI / 16, 5 * M_PI / 16, 7 * M_PI / 16,
                            9 * M_PI / 16, 11 * M_PI / 16, 13 * M_PI / 16, 15 * M_PI / 16};
  for (int c = 0; c < 64; ++c) {
    const int k = c % 32;
    const double angle = table[k / 2] + (k % 2 ? M_PI : 0.0);
    vec3_c p;
    hpb_c r;
    session->getSpawnPoint(p, r);
    EXPECT_NEAR(300 * std::sin(angle), p.x, 1e-3) << c;
    EXPECT_NEAR(-300 * std::cos(angle), p.z, 1e-3) << c;
    EXPECT_EQ(k, session->getSpawnCounter()) << c;
  }
}

// Scores a peer sends are kept within what a match can reach, so no sum or difference of them
// overflows, whatever the numbers.
TEST_F(session_test, APeersScoresAreKeptWithinAMatchsReach) {
  start(1, multiplayer_session_c::TEAM_GAME, multiplayer_session_c::KILL_LIMIT, 10);
  net_player_c* peer = net->addPeer(PEER_ID);
  ghost(PEER_ID, 500);
  ghost(OTHER_ID, 501, 7, 1);
  const int32_t extremes[] = {INT32_MAX, INT32_MIN, -1};
  for (int32_t value : extremes) {
    side_s s;
    s.sender = PEER_ID;
    s.uid = 500;
    s.side = true;
    s.kills = value;
    s.deaths = value;
    net_message_c m;
    write(m, s);
    EXPECT_NO_THROW(deliver(SIDE, m, peer)) << value;
    const player_record_c* record = session->findRecord(PEER_ID);
    ASSERT_NE(nullptr, record);
    EXPECT_GE(record->kills, 0) << value;
    EXPECT_LE(record->kills, multiplayer_session_c::MAX_SCORE) << value;
    EXPECT_GE(record->deaths, 0) << value;
    EXPECT_LE(record->deaths, multiplayer_session_c::MAX_SCORE) << value;
    session->updateScoreboard();
    EXPECT_FALSE(session->getText(0).empty());
  }
}

// A joiner keeps the host's limit as sent; the kills still missing are shown without overflow.
TEST_F(session_test, AnExtremeLimitFromTheHostIsShownWithoutOverflow) {
  for (int limitType : {multiplayer_session_c::KILL_LIMIT, multiplayer_session_c::TIME_LIMIT})
  for (int32_t limit : {INT32_MIN, INT32_MAX}) {
    start(2);
    net_player_c* host = net->addPeer(HOST_ID);
    join_answer_s j;
    j.gameName = "arena";
    j.limitType = limitType;
    j.limit = limit;
    j.startTime = 3.0f;
    j.image = alaImage("level");
    ASSERT_NO_FATAL_FAILURE(joinWith(host, j));
    ghost(OTHER_ID, 501, 5, 0);
    session->updateScoreboard();
    const char* title = limitType == multiplayer_session_c::KILL_LIMIT ? "S619 " : "S620 ";
    EXPECT_EQ(0u, session->getText(0).find(title)) << session->getText(0);
    endSession();
  }
}

// A flight state is one of the fighter's five; any other number is dropped before a ghost sees it.
TEST_F(session_test, AFlightStateOutOfRangeIsDropped) {
  start(1);
  net_player_c* peer = net->addPeer(PEER_ID);
  test_unit_c* unit = ghost(PEER_ID, 500);
  struct case_s {
    int32_t state;
    bool taken;
  } const cases[] = {{0, true}, {4, true}, {2, true}, {5, false}, {-1, false}, {INT32_MAX, false}, {INT32_MIN, false}};
  // The first three refusals of the kind get a line each; the fourth is counted for a summary.
  size_t refused = 0;
  for (const case_s& c : cases) {
    unit->messages.clear();
    level.lines.clear();
    unit_value_s v;
    v.sender = PEER_ID;
    v.uid = 500;
    v.value = c.state;
    net_message_c m;
    writeValue(m, v);
    EXPECT_NO_THROW(deliver(FLIGHT_STATE, m, peer)) << c.state;
    EXPECT_EQ(c.taken ? 1u : 0u, unit->messages.size()) << c.state;
    refused += !c.taken;
    EXPECT_EQ(!c.taken && refused <= multiplayer_session_c::LOGGED_DROPS ? 1u : 0u, level.lines.size()) << c.state;
  }
  session->update(0.1);
  EXPECT_EQ(1u, linesWith(level.lines, "Dropped game messages 271 of player 7: flight state out of range (1 more)"));
}

// Each type a host relays passes the peer check when its body is its author's, and is stopped
// when the body names another sender.
TEST_F(session_test, ThePeerCheckRelaysEachRelayedTypeOfItsAuthor) {
  start(1);
  net_player_c* peer = net->addPeer(PEER_ID);
  net->addPeer(OTHER_ID);
  session->updatePlayer(level.add(500, OBJ_SHADOW_FIGHTER, PEER_ID), 1, 0, 0);
  session->updatePlayer(level.add(600, OBJ_SHADOW_FIGHTER, OTHER_ID), 1, 0, 0);
  struct case_s {
    int type;
    std::function<void(net_message_c&, int16_t)> body;
  };
  const case_s cases[] = {
      {OBJECT_ANNOUNCE,
       [](net_message_c& m, int16_t s) {
         // A missile: each player's fighter flies already.
         object_announce_s a;
         a.sender = a.owner = s;
         a.uid = 700;
         a.image = alaImage("64 700 " + std::to_string(s) + " missile");
         write(m, a);
       }},
      {UNIT_STATE, [](net_message_c& m, int16_t s) { write(m, stateOf(s, s == PEER_ID ? 500 : 600)); }},
      {KILL,
       [](net_message_c& m, int16_t s) {
         kill_s k;
         k.sender = s;
         k.victim = s == PEER_ID ? 500 : 600;
         write(m, k);
       }},
      {FIRING,
       [](net_message_c& m, int16_t s) {
         unit_value_s v;
         v.sender = s;
         v.uid = s == PEER_ID ? 500 : 600;
         v.value = 1;
         writeFiring(m, v);
       }},
      {SIDE,
       [](net_message_c& m, int16_t s) {
         side_s v;
         v.sender = s;
         v.uid = s == PEER_ID ? 500 : 600;
         write(m, v);
       }},
      {BULLET_FIRED,
       [](net_message_c& m, int16_t s) {
         bullet_fired_s b;
         b.sender = s;
         b.bulletType = 1;
         b.shooter = s == PEER_ID ? 500 : 600;
         write(m, b);
       }},
      {FLIGHT_STATE,
       [](net_message_c& m, int16_t s) {
         unit_value_s v;
         v.sender = s;
         v.uid = s == PEER_ID ? 500 : 600;
         v.value = 4;
         writeValue(m, v);
       }},
  };
  for (const case_s& c : cases) {
    net_message_c own, forged;
    c.body(own, PEER_ID);
    c.body(forged, OTHER_ID);
    EXPECT_TRUE(multiplayer_session_c::peerCheck(c.type, true, own, *peer, session.get())) << c.type;
    EXPECT_FALSE(multiplayer_session_c::peerCheck(c.type, true, forged, *peer, session.get())) << c.type;
  }
}

// Ten rows once the local fighter is down or the match is over, three while it flies; the local
// row is added below when it is not among them.
TEST_F(session_test, TheScoreboardShowsTenRowsWhenTheLocalFighterIsDown) {
  start(1, 0, multiplayer_session_c::KILL_LIMIT, 100);
  for (int i = 0; i < 12; ++i) ghost(int16_t(20 + i), uint32_t(50 + i), 20 - i, 0);
  script_c script;
  game_object_c* own = session->spawnPlayer(script);
  ASSERT_NE(nullptr, own);
  auto rows = [&] {
    const std::string& names = session->getText(1);
    return std::count(names.begin(), names.end(), '\n');
  };
  EXPECT_EQ(4, rows());
  EXPECT_NE(std::string::npos, session->getText(1).find("13. Ace\n"));
  own->setEnergy(0.0f, 0.0f);
  session->updatePlayer(own, 1, 0, 1);
  EXPECT_EQ(11, rows());
  EXPECT_NE(std::string::npos, session->getText(1).find("10. ghost\n13. Ace\n"));
}

// A joiner takes the side the host chose in a team game only; otherwise every player is on his
// own, seen on side true.
TEST_F(session_test, AJoinerTakesTheHostsSideInATeamGameOnly) {
  struct case_s {
    int gameType;
    bool sent;
    bool local;
  } const cases[] = {
      {0, false, true}, {0, true, true}, {multiplayer_session_c::TEAM_GAME, false, false},
      {multiplayer_session_c::TEAM_GAME, true, true}, {2, false, true},
  };
  for (const case_s& c : cases) {
    start(2);
    net_player_c* host = net->addPeer(HOST_ID);
    join_answer_s j;
    j.gameName = "arena";
    j.gameType = c.gameType;
    j.side = c.sent;
    j.image = alaImage("level");
    ASSERT_NO_FATAL_FAILURE(joinWith(host, j));
    EXPECT_EQ(c.local, session->getLocalSide()) << c.gameType << " " << c.sent;
    endSession();
  }
}

// The transport's report of a player gone: his objects and record go; the host tells the others
// with 270 unless the id is 0.
// The host's own relayed messages come back to it through the transport's local delivery, with its
// own player or, when it never joined as a player, with none: they are ignored without a log line
// and without counting as dropped. The same body from a client's connection is a forgery and is
// dropped with its line.
TEST_F(session_test, TheHostIgnoresItsOwnRelayedMessagesQuietly) {
  for (uint16_t own : {HOST_ID, uint16_t(0)}) {
    net = std::make_unique<recording_net_c>(own);
    session_settings_s settings;
    settings.mode = 1;
    session = std::make_unique<multiplayer_session_c>(*net, level, settings);
    level.session = session.get();
    net_player_c* peer = net->addPeer(PEER_ID);
    level.units.clear();
    test_unit_c* fighter = level.add(700, OBJ_PLAYER_FIGHTER, int16_t(own), "Alpha");
    level.lines.clear();

    unit_state_s state;
    state.sender = int16_t(own);
    state.uid = 700;
    state.transform = mat4x3_c(1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 2, 3);
    state.energy = 40;
    net_message_c m;
    write(m, state);
    deliver(UNIT_STATE, m, own ? net->self : nullptr);
    EXPECT_TRUE(level.lines.empty()) << own << ": " << level.lines.front();
    EXPECT_EQ(0u, session->droppedCount()) << own;
    EXPECT_FLOAT_EQ(100.0f, fighter->getEnergy()) << own;

    write(m, state);
    deliver(UNIT_STATE, m, peer);
    ASSERT_EQ(1u, level.lines.size()) << own;
    EXPECT_NE(std::string::npos, level.lines[0].find("Dropped game message 260")) << level.lines[0];
    EXPECT_FLOAT_EQ(100.0f, fighter->getEnergy()) << own;
    endSession();
  }
}

// The match's events in the game's log: each spawn with the pilot's name and place, and the
// players with their kills and deaths whenever they change (a join, a kill, a player gone), in the
// scoreboard's order; a scoreboard update that changes no score tells nothing.
TEST_F(session_test, SpawnsAndScoreChangesAreToldAsMatchEvents) {
  // A few scoreboard lines a second are told at once: each step below comes more than a second later.
  manual_net_clock_c clock;
  setNetClock(&clock);
  struct clock_reset_s {
    ~clock_reset_s() { setNetClock(nullptr); }
  } clockReset;
  start(1);
  session->setSpawnCentre(vec3_c(0, 5, 0));
  script_c script;
  game_object_c* own = session->spawnPlayer(script);
  ASSERT_NE(nullptr, own);
  ASSERT_EQ(2u, level.events.size());
  EXPECT_EQ("Scoreboard: 1. \"Ace\" 0 0", level.events[0]);
  EXPECT_EQ("Spawned \"Ace\" at (0, 5, -300)", level.events[1]);

  test_unit_c* peer = ghost(int16_t(PEER_ID), 500);
  peer->setName("Bravo");
  session->findRecord(PEER_ID)->name = "Bravo";
  session->updateScoreboard();
  level.events.clear();
  session->update(1.0);
  session->updateScoreboard();
  EXPECT_TRUE(level.events.empty()) << level.events.front();

  // The victim's death, then the killer's kill.
  clock.advance(1.5);
  session->reportKill(own, peer);
  ASSERT_EQ(2u, level.events.size());
  EXPECT_EQ("Scoreboard: 1. \"Bravo\" 0 0; 2. \"Ace\" 0 1", level.events[0]);
  EXPECT_EQ("Scoreboard: 1. \"Bravo\" 1 0; 2. \"Ace\" 0 1", level.events[1]);

  net_message_c left;
  left.writeShort(PEER_ID);
  clock.advance(1.5);
  deliver(4, left, nullptr);
  ASSERT_EQ(3u, level.events.size());
  EXPECT_EQ("Scoreboard: 1. \"Ace\" 0 1", level.events[2]);
  EXPECT_TRUE(level.lines.empty()) << level.lines.front();
}

TEST_F(session_test, APlayerGoneIsToldToTheOthersUnlessHisIdIsZero) {
  for (uint16_t id : {uint16_t(0), PEER_ID}) {
    start(1);
    net->addPeer(PEER_ID);
    net->addPeer(OTHER_ID);
    ghost(int16_t(id), 500);
    net->sent.clear();
    net_message_c left;
    left.writeShort(id);
    deliver(4, left, nullptr);
    EXPECT_EQ(nullptr, session->findRecord(int16_t(id))) << id;
    size_t told = 0;
    for (const auto& s : net->sent) told += s.word == 0x010E;
    EXPECT_EQ(id == 0 ? 0u : 2u, told) << id;
    endSession();
  }
}

// The match end names its winner: the leading player's id, or the side (0 for side true, 1 for
// side false); a time limit ends nothing before the clock starts.
TEST_F(session_test, TheMatchEndNamesItsWinner) {
  struct case_s {
    const char* name;
    int gameType, limitType;
    int trueKills, falseKills;  // of a player on each side
    int reason;                 // -1: no end
    int winner;
  } const cases[] = {
      {"the leader", 0, multiplayer_session_c::KILL_LIMIT, 1, 3, END_PLAYER, OTHER_ID},
      {"side true", multiplayer_session_c::TEAM_GAME, multiplayer_session_c::KILL_LIMIT, 3, 1, END_SIDE, 0},
      {"side false", multiplayer_session_c::TEAM_GAME, multiplayer_session_c::KILL_LIMIT, 1, 3, END_SIDE, 1},
      {"no limit reached", multiplayer_session_c::TEAM_GAME, multiplayer_session_c::KILL_LIMIT, 2, 2, -1, 0},
      {"a clock not started", 0, multiplayer_session_c::TIME_LIMIT, 0, 0, -1, 0},
  };
  for (const case_s& c : cases) {
    level.units.clear();
    start(1, c.gameType, c.limitType, 3);
    net->addPeer(PEER_ID);
    net->addPeer(OTHER_ID);
    session->updatePlayer(level.add(70, OBJ_SHADOW_FIGHTER, PEER_ID, "ghost"), 1, c.trueKills, 0);
    session->updatePlayer(level.add(71, OBJ_SHADOW_FIGHTER, OTHER_ID, "ghost"), -1, c.falseKills, 0);
    net->setTime(100000.0f);
    net->sent.clear();
    EXPECT_EQ(c.reason >= 0, session->update(0.6)) << c.name;
    const recording_net_c::sent_s* end = nullptr;
    for (const auto& s : net->sent)
      if (s.word == 0x110D) end = &s;
    ASSERT_EQ(c.reason >= 0, end != nullptr) << c.name;
    if (end) {
      EXPECT_EQ(uint32_t(c.reason), getU32(end->body.data() + 2)) << c.name;
      if (c.reason == END_PLAYER) EXPECT_EQ(c.winner, int(getU16(end->body.data() + 6))) << c.name;
      if (c.reason == END_SIDE) EXPECT_EQ(uint32_t(c.winner), getU32(end->body.data() + 6)) << c.name;
    }
    endSession();
  }
}

// The kills still missing: from the best side's total in a team game, from the leader's otherwise.
TEST_F(session_test, TheKillsStillMissingCountFromTheBestSideOrTheLeader) {
  for (int gameType : {multiplayer_session_c::TEAM_GAME, 0}) {
    level.units.clear();
    start(1, gameType, multiplayer_session_c::KILL_LIMIT, 10);
    session->updatePlayer(level.add(70, OBJ_SHADOW_FIGHTER, 20, "ghost"), 1, 3, 0);
    session->updatePlayer(level.add(71, OBJ_SHADOW_FIGHTER, 21, "ghost"), 1, 2, 0);
    session->updatePlayer(level.add(72, OBJ_SHADOW_FIGHTER, 22, "ghost"), -1, 4, 0);
    session->updateScoreboard();
    EXPECT_EQ(gameType ? "S619 5" : "S619 6", session->getText(0)) << gameType;
    endSession();
  }
}

// Every player for himself: the others stand on the side opposite the local player's and their
// fighters are marked hostile.
TEST_F(session_test, InAGameWithoutTeamsEveryOtherPlayerIsHostile) {
  start(1);
  // One there before the local fighter spawns, one after.
  test_unit_c* first = ghost(PEER_ID, 500);
  script_c script;
  ASSERT_NE(nullptr, session->spawnPlayer(script));
  test_unit_c* second = ghost(OTHER_ID, 501);
  EXPECT_TRUE(session->getLocalSide());
  for (test_unit_c* other : {first, second}) {
    const player_record_c* record = session->findRecord(other->getOwnerID());
    ASSERT_NE(nullptr, record);
    EXPECT_FALSE(record->side) << other->getOwnerID();
    EXPECT_EQ(-1, other->getIFF()) << other->getOwnerID();
  }
}

// An announcement carries the object's side value, negated when the local player is on side false.
TEST_F(session_test, AnAnnouncementsSideSignFollowsTheLocalSide) {
  start(1, multiplayer_session_c::TEAM_GAME);
  script_c script;
  game_object_c* own = session->spawnPlayer(script);
  ASSERT_NE(nullptr, own);
  ASSERT_EQ(0x1103, net->sent.back().word);
  EXPECT_EQ(1, int32_t(getU32(net->sent.back().body.data() + 8)));
  session->switchSide(own);
  EXPECT_FALSE(session->getLocalSide());
  session->sendObject(own, nullptr);
  ASSERT_EQ(0x1103, net->sent.back().word);
  EXPECT_EQ(-int32_t(own->getIFF()), int32_t(getU32(net->sent.back().body.data() + 8)));
  // A script may give the fighter any side: the negation keeps the side's sign, and the most
  // negative int, which has none, goes as the largest.
  const struct {
    int iff, sent;
  } sides[] = {{INT_MIN, INT_MAX}, {INT_MIN + 1, INT_MAX}, {INT_MAX, -INT_MAX}, {7, -7}, {-7, 7}, {0, 0}};
  for (const auto& side : sides) {
    own->setIFF(side.iff);
    session->sendObject(own, nullptr);
    ASSERT_EQ(0x1103, net->sent.back().word);
    EXPECT_EQ(side.sent, int32_t(getU32(net->sent.back().body.data() + 8))) << side.iff;
  }
}

// A unit state for a unit that is down moves nothing.
TEST_F(session_test, AUnitStateLeavesAUnitThatIsDown) {
  start(1);
  net_player_c* peer = net->addPeer(PEER_ID);
  test_unit_c* unit = ghost(PEER_ID, 500);
  unit->setEnergy(0.0f, 0.0f);
  const vec3_c before = unit->getPosition();
  net_message_c m;
  write(m, stateOf(PEER_ID, 500));
  deliver(UNIT_STATE, m, peer);
  EXPECT_EQ(before.y, unit->getPosition().y);
  EXPECT_EQ(0.0f, unit->getEnergy());
}

// On a client only the host announces another player's fighter (to a joiner); a relayed
// announcement of someone else's fighter is dropped.
TEST_F(session_test, AClientTakesAnotherPlayersFighterFromTheHostOnly) {
  start(2);
  net_player_c* host = net->addPeer(HOST_ID);
  net_player_c* other = net->addPeer(OTHER_ID);
  net->addPeer(12);
  ASSERT_NO_FATAL_FAILURE(joinWith(host, answerOf(1, alaImage("level"))));
  const struct {
    net_player_c* from;
    int16_t sender;
    uint32_t uid;
    bool made;
  } cases[] = {{other, OTHER_ID, 900, false}, {host, HOST_ID, 901, true}};
  for (const auto& c : cases) {
    const size_t logged = announce(c.from, c.sender, 12, c.uid, "4 " + std::to_string(c.uid) + " 12 Third");
    EXPECT_EQ(c.made, level.findObject(c.uid) != nullptr) << c.sender;
    EXPECT_EQ(c.made ? 0u : 1u, logged) << c.sender;
  }
}

// A joiner learns the fighters already in the game from the host, which announces them as it
// holds them: its own fighter, and the ghosts of the other players' fighters.
TEST_F(session_test, AJoinerTakesTheFightersTheHostAnnouncesAsGhosts) {
  start(2);
  net_player_c* host = net->addPeer(HOST_ID);
  net_player_c* other = net->addPeer(OTHER_ID);
  net->addPeer(12);
  ASSERT_NO_FATAL_FAILURE(joinWith(host, answerOf(1, alaImage("level"))));
  const struct {
    net_player_c* from;
    int16_t sender, owner;
    uint32_t type, uid;
    bool made;
  } cases[] = {
      {host, HOST_ID, HOST_ID, OBJ_PLAYER_FIGHTER, 900, true},
      {host, HOST_ID, 12, OBJ_SHADOW_FIGHTER, 901, true},
      {host, HOST_ID, HOST_ID, OBJ_SHADOW_FIGHTER, 902, false},
      {other, OTHER_ID, OTHER_ID, OBJ_SHADOW_FIGHTER, 903, false},
      {host, HOST_ID, 12, OBJ_SHADOW_MISSILE, 904, false},
  };
  for (const auto& c : cases) {
    const size_t logged = announce(c.from, c.sender, c.owner, c.uid,
                                   std::to_string(c.type) + " " + std::to_string(c.uid) + " " +
                                       std::to_string(c.owner) + " Pilot");
    EXPECT_EQ(c.made, level.findObject(c.uid) != nullptr) << c.uid;
    EXPECT_EQ(c.made ? 0u : 1u, logged) << c.uid;
    if (c.made && level.findObject(c.uid)) EXPECT_EQ(OBJ_SHADOW_FIGHTER, level.findObject(c.uid)->getType()) << c.uid;
  }
}

// What the host sends a joiner about another player's fighter is what the joiner takes.
TEST_F(session_test, TheHostAnnouncesAnotherPlayersFighterToAJoiner) {
  start(1);
  net_player_c* peer = net->addPeer(PEER_ID);
  net_player_c* joiner = net->addPeer(OTHER_ID);
  (void)peer;
  ghost(PEER_ID, 500);
  net->sent.clear();
  net_message_c request;
  deliver(JOIN_REQUEST, request, joiner);
  const recording_net_c::sent_s* announced = nullptr;
  for (const auto& s : net->sent)
    if (s.word == 0x1103 && s.to == OTHER_ID) announced = &s;
  ASSERT_NE(nullptr, announced);

  test_level_c joinerLevel;
  recording_net_c joinerNet(OTHER_ID);
  net_player_c* host = joinerNet.addPeer(HOST_ID);
  joinerNet.addPeer(PEER_ID);
  session_settings_s settings;
  settings.mode = 2;
  endSession();
  multiplayer_session_c joinerSession(joinerNet, joinerLevel, settings);
  joinerLevel.session = &joinerSession;
  net_message_c answer = joinAnswer(1, alaImage("level"));
  joinerSession.processMessages(JOIN_ANSWER, answer, host);
  ASSERT_TRUE(joinerSession.isJoined());
  net_message_c body;
  body.appendBytes(announced->body.data(), announced->body.size());
  joinerSession.processMessages(OBJECT_ANNOUNCE, body, host);
  ASSERT_NE(nullptr, joinerLevel.findObject(500));
  EXPECT_NE(nullptr, joinerSession.findRecord(PEER_ID));
  joinerLevel.session = nullptr;
}

// A 261 about the sender's own fighter moves only what the receiver can vouch for: that fighter's
// death, and one kill for the killer it names when the game counts it. The sides and the other
// numbers it carries are not taken, on the host as on a client, and the log says so; an honest
// kill is taken whole, without a line.
TEST_F(session_test, AKillTakesOnlyWhatTheReceiverCanVouchFor) {
  const struct {
    bool host;
    int16_t self, red, blue;
  } receivers[] = {{true, HOST_ID, PEER_ID, OTHER_ID}, {false, PEER_ID, OTHER_ID, 11}};
  for (const auto& r : receivers) {
    SCOPED_TRACE(r.host ? "host" : "client");
    level.units.clear();
    level.lines.clear();
    net_player_c* from = nullptr;  // the connection the messages of red and blue come by
    net_player_c* blueFrom = nullptr;
    game_object_c* own = nullptr;
    if (r.host) {
      start(1, multiplayer_session_c::TEAM_GAME);
      from = net->addPeer(uint16_t(r.red));
      blueFrom = net->addPeer(uint16_t(r.blue));
      own = level.spawnSelectedPlane();
    } else {
      start(2);
      from = blueFrom = net->addPeer(HOST_ID);
      join_answer_s answer = answerOf(1, alaImage("level"));
      answer.gameType = multiplayer_session_c::TEAM_GAME;
      answer.limitType = multiplayer_session_c::KILL_LIMIT;
      ASSERT_NO_FATAL_FAILURE(joinWith(from, answer));
      own = level.followed;
    }
    ASSERT_NE(nullptr, own);
    ASSERT_TRUE(session->getLocalSide());
    // Red is on the other side, blue on this machine's side.
    test_unit_c* red = level.add(500, OBJ_SHADOW_FIGHTER, r.red, "Red");
    session->updatePlayer(red, -1, 0, 0);
    test_unit_c* blue = level.add(600, OBJ_SHADOW_FIGHTER, r.blue, "Blue");
    session->updatePlayer(blue, 1, 0, 0);
    auto send = [&](net_player_c* _from, const kill_s& _kill) {
      net_message_c m;
      write(m, _kill);
      deliver(KILL, m, _from);
    };
    const std::string refused = "Game message 261 of player " + std::to_string(r.red) + " refused in part";

    // Red's fighter is down; red names blue its killer, on red's side, with a million kills, and
    // itself on the other side with 50 kills.
    send(from, killOf(r.red, 500, true, 50, 7, 600, false, 1000000, 9));
    const player_record_c* redRecord = session->findRecord(r.red);
    const player_record_c* blueRecord = session->findRecord(r.blue);
    ASSERT_TRUE(redRecord && blueRecord);
    EXPECT_FALSE(redRecord->side);
    EXPECT_EQ(0, redRecord->kills);
    EXPECT_EQ(1, redRecord->deaths);
    EXPECT_TRUE(blueRecord->side);
    EXPECT_EQ(1, blueRecord->kills);  // the one kill a fighter's death of the other side may give
    EXPECT_EQ(0, blueRecord->deaths);
    EXPECT_EQ(1, blue->getIFF());
    ASSERT_EQ(1u, red->messages.size());
    EXPECT_EQ(201, red->messages[0].first);
    EXPECT_EQ(1u, linesWith(level.lines, refused));

    // Red's next fighter names this machine's fighter its killer, on red's side.
    test_unit_c* red2 = level.add(501, OBJ_SHADOW_FIGHTER, r.red, "Red");
    session->updatePlayer(red2, -1, 0, 1);
    send(from, killOf(r.red, 501, false, 0, 2, own->getUID(), false, 1000000, 0));
    const player_record_c* selfRecord = session->findRecord(r.self);
    ASSERT_NE(nullptr, selfRecord);
    EXPECT_TRUE(session->getLocalSide());
    EXPECT_TRUE(selfRecord->side);
    EXPECT_EQ(1, selfRecord->kills);
    EXPECT_EQ(1, own->getIFF());
    EXPECT_EQ(-1, red2->getIFF());
    EXPECT_EQ(1, blue->getIFF());
    EXPECT_EQ(2, session->findRecord(r.red)->deaths);
    EXPECT_EQ(2u, linesWith(level.lines, refused));
    EXPECT_FALSE(session->isGameOver());

    // Blue's honest 261: its fighter shot down by red's: one death for blue, one kill for red,
    // taken whole and without a line.
    const size_t lines = level.lines.size();
    test_unit_c* red3 = level.add(502, OBJ_SHADOW_FIGHTER, r.red, "Red");
    session->updatePlayer(red3, -1, 0, 2);
    send(blueFrom, killOf(r.blue, 600, true, 1, 1, 502, false, 1, 2));
    EXPECT_EQ(1, session->findRecord(r.red)->kills);
    EXPECT_EQ(1, session->findRecord(r.blue)->deaths);
    EXPECT_EQ(1, session->findRecord(r.blue)->kills);
    EXPECT_EQ(lines, level.lines.size());
    endSession();
  }
}

// Whether a received kill scores follows the game: in a game without teams every other player's
// kill counts, in a team game only one of the other side; a player's own unit never scores.
TEST_F(session_test, AReceivedKillCountsAsTheGameCounts) {
  const struct {
    const char* name;
    int gameType;
    int16_t killerOwner;
    int killerSign;
    int kills;
  } cases[] = {
      {"every player for himself", 0, OTHER_ID, 1, 1},
      {"team game, other side", multiplayer_session_c::TEAM_GAME, OTHER_ID, 1, 1},
      {"team game, same side", multiplayer_session_c::TEAM_GAME, OTHER_ID, -1, 0},
      {"the victim's own missile", 0, PEER_ID, -1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    level.units.clear();
    start(1, c.gameType);
    net_player_c* peer = net->addPeer(PEER_ID);
    net->addPeer(OTHER_ID);
    test_unit_c* victim = level.add(500, OBJ_SHADOW_FIGHTER, PEER_ID, "Victim");
    session->updatePlayer(victim, -1, 0, 0);
    if (c.killerOwner != PEER_ID) {
      test_unit_c* killer = level.add(600, OBJ_SHADOW_FIGHTER, c.killerOwner, "Killer");
      session->updatePlayer(killer, c.killerSign, 0, 0);
    } else {
      level.add(600, OBJ_SHADOW_MISSILE, PEER_ID, "missile");
    }
    net_message_c m;
    write(m, killOf(PEER_ID, 500, false, 0, 1, 600, c.killerSign > 0, c.kills, 0));
    deliver(KILL, m, peer);
    EXPECT_EQ(c.kills, session->findRecord(c.killerOwner)->kills);
    EXPECT_EQ(1, session->findRecord(PEER_ID)->deaths);
    endSession();
  }
}

// A player's own announcement or side change moves no count the host keeps: a fighter announced
// again, or turned to the other side, with a million kills leaves its player's kills and deaths.
TEST_F(session_test, APlayersOwnMessagesMoveNoCountTheHostKeeps) {
  start(1, multiplayer_session_c::TEAM_GAME);
  net_player_c* peer = net->addPeer(PEER_ID);
  // The player's fighter went down; its next is announced.
  ghost(PEER_ID, 500, 2, 3)->kill();
  object_announce_s a;
  a.sender = a.owner = PEER_ID;
  a.uid = 501;
  a.sideSign = 1;
  a.kills = 1000000;
  a.deaths = 0;
  a.image = alaImage("4 501 7 Red");
  net_message_c m;
  ASSERT_TRUE(write(m, a));
  deliver(OBJECT_ANNOUNCE, m, peer);
  ASSERT_NE(nullptr, level.findObject(501));
  EXPECT_EQ(2, session->findRecord(PEER_ID)->kills);
  EXPECT_EQ(3, session->findRecord(PEER_ID)->deaths);
  EXPECT_EQ(1u, linesWith(level.lines, "Game message 259 of player 7 refused in part"));

  side_s side;
  side.sender = PEER_ID;
  side.uid = 501;
  side.side = false;
  side.kills = 1000000;
  side.deaths = 0;
  write(m, side);
  deliver(SIDE, m, peer);
  EXPECT_FALSE(session->findRecord(PEER_ID)->side);  // a player turns his own side
  EXPECT_EQ(2, session->findRecord(PEER_ID)->kills);
  EXPECT_EQ(3, session->findRecord(PEER_ID)->deaths);
  EXPECT_EQ(1u, linesWith(level.lines, "Game message 264 of player 7 refused in part"));

  // A new player's first fighter starts from nothing on the host, whatever it claims.
  net_player_c* other = net->addPeer(OTHER_ID);
  a.sender = a.owner = OTHER_ID;
  a.uid = 600;
  a.kills = 40;
  a.deaths = 0;
  a.image = alaImage("4 600 9 Blue");
  ASSERT_TRUE(write(m, a));
  deliver(OBJECT_ANNOUNCE, m, other);
  EXPECT_EQ(0, session->findRecord(OTHER_ID)->kills);
  // Honest messages, numbers as the host holds them, are taken without a line.
  const size_t lines = level.lines.size();
  side.sender = PEER_ID;
  side.side = true;
  side.kills = 2;
  side.deaths = 3;
  write(m, side);
  deliver(SIDE, m, peer);
  EXPECT_TRUE(session->findRecord(PEER_ID)->side);
  EXPECT_EQ(lines, level.lines.size());
}

// What a player sends about a unit that is gone here (it died or its player left while the
// message was under way) is dropped without a log line and not relayed: an honest player's late
// message is no forgery. A late hit request (its target shot down meanwhile) is let through and
// changes nothing: no layer counts it as refused. The same message about another player's live
// unit is a forgery.
TEST_F(session_test, MessagesAboutAUnitThatIsGoneAreDroppedQuietly) {
  start(1);
  net_player_c* peer = net->addPeer(PEER_ID);
  net->addPeer(OTHER_ID);
  test_unit_c* dead = ghost(OTHER_ID, 600);
  dead->kill();
  test_unit_c* ownDead = ghost(PEER_ID, 500);
  ownDead->kill();
  const struct {
    const char* name;
    int type;
    std::function<void(net_message_c&)> body;
  } cases[] = {
      {"a 260 of a dead unit", UNIT_STATE, [](net_message_c& m) { write(m, stateOf(PEER_ID, 500)); }},
      {"a 260 of a unit never announced", UNIT_STATE, [](net_message_c& m) { write(m, stateOf(PEER_ID, 777)); }},
      {"a 261 of a dead unit", KILL,
       [](net_message_c& m) { write(m, killOf(PEER_ID, 500, true, 0, 1, 0, true, 0, 0)); }},
      {"a 262 of a dead unit", FIRING,
       [](net_message_c& m) {
         unit_value_s v;
         v.sender = PEER_ID;
         v.uid = 500;
         v.value = 1;
         writeFiring(m, v);
       }},
      {"a 271 of a unit never announced", FLIGHT_STATE,
       [](net_message_c& m) {
         unit_value_s v;
         v.sender = PEER_ID;
         v.uid = 777;
         writeValue(m, v);
       }},
      {"a 265 about a unit shot down", HIT_REQUEST,
       [](net_message_c& m) {
         hit_s h;
         h.owner = OTHER_ID;
         h.uid = 600;
         h.damage = 5;
         write(m, h);
       }},
      {"a 267 of a shooter shot down", BULLET_FIRED,
       [](net_message_c& m) {
         bullet_fired_s b;
         b.sender = PEER_ID;
         b.bulletType = 1;
         b.shooter = 500;
         write(m, b);
       }},
  };
  for (const auto& c : cases) {
    net->sent.clear();
    level.lines.clear();
    const size_t drops = session->droppedCount();
    net_message_c m;
    c.body(m);
    net_message_c again = m;
    deliver(c.type, m, peer);
    EXPECT_TRUE(level.lines.empty()) << c.name << ": " << (level.lines.empty() ? "" : level.lines[0]);
    const bool lateHit = c.type == HIT_REQUEST;
    EXPECT_EQ(drops + (lateHit ? 0 : 1), session->droppedCount()) << c.name;
    EXPECT_TRUE(net->sent.empty()) << c.name;
    EXPECT_TRUE(level.shots.empty()) << c.name;
    EXPECT_TRUE(dead->hits.empty() && dead->messages.empty()) << c.name;
    EXPECT_TRUE(ownDead->messages.empty()) << c.name;
    EXPECT_EQ(lateHit, multiplayer_session_c::peerCheck(c.type, c.type != HIT_REQUEST, again, *peer, session.get()))
        << c.name;
    EXPECT_TRUE(level.lines.empty()) << c.name;
  }
}

// An object without an owner (as every object is made: -1) is announced as this machine's, and
// becomes so: a weapon's projectile is never announced as nobody's, which every peer would refuse.
TEST_F(session_test, AnObjectWithoutOwnerIsAnnouncedAsThisMachines) {
  for (int16_t owner : {int16_t(-1), int16_t(0)}) {
    start(1);
    test_unit_c* missile = level.add(800 + uint32_t(owner + 1), OBJ_MISSILE, owner, "missile");
    net->sent.clear();
    session->sendObject(missile, nullptr);
    ASSERT_EQ(1u, net->sent.size()) << owner;
    EXPECT_EQ(HOST_ID, getU16(net->sent[0].body.data() + 0)) << owner;
    EXPECT_EQ(HOST_ID, getU16(net->sent[0].body.data() + 2)) << owner;
    EXPECT_EQ(int16_t(HOST_ID), missile->getOwnerID()) << owner;
    endSession();
  }
}

// A 261 without a killer: uid 0 and the killer's side byte 0x80 with kills and deaths 0.
TEST_F(session_test, AKillWithoutKillerCarriesTheTrueSideAndNoCounts) {
  start(1);
  game_object_c* own = level.spawnSelectedPlane();
  ASSERT_NE(nullptr, own);
  net->sent.clear();
  session->reportKill(own, nullptr);
  ASSERT_EQ(1u, net->sent.size());
  const std::vector<uint8_t>& body = net->sent[0].body;
  ASSERT_EQ(28u, body.size());
  EXPECT_EQ(0x1105, net->sent[0].word);
  EXPECT_EQ(1u, getU32(body.data() + 11));  // the victim's deaths, already increased
  EXPECT_EQ(0u, getU32(body.data() + 15));
  EXPECT_EQ(0x80, body[19]);
  EXPECT_EQ(0u, getU32(body.data() + 20));
  EXPECT_EQ(0u, getU32(body.data() + 24));
}

// The record of a player: the side of a sign of 0 is true; a fighter that is down leaves the record
// with uid 0 and not alive.
TEST_F(session_test, ARecordTakesSideTrueForSignZeroAndNoUidForAFighterThatIsDown) {
  start(1, multiplayer_session_c::TEAM_GAME);
  test_unit_c* unit = level.add(500, OBJ_SHADOW_FIGHTER, PEER_ID, "Red");
  session->updatePlayer(unit, 0, 0, 0);
  ASSERT_NE(nullptr, session->findRecord(PEER_ID));
  EXPECT_TRUE(session->findRecord(PEER_ID)->side);
  EXPECT_EQ(500u, session->findRecord(PEER_ID)->fighter);
  session->updatePlayer(unit, -1, 0, 0);
  EXPECT_FALSE(session->findRecord(PEER_ID)->side);
  for (bool killed : {false, true}) {
    test_unit_c* down = level.add(501 + uint32_t(killed), OBJ_SHADOW_FIGHTER, PEER_ID, "Red");
    if (killed)
      down->kill();
    else
      down->setEnergy(0.0f, 0.0f);
    session->updatePlayer(down, 1, 0, 0);
    EXPECT_EQ(0u, session->findRecord(PEER_ID)->fighter) << killed;
    EXPECT_FALSE(session->findRecord(PEER_ID)->alive) << killed;
  }
}

// The match clock: starting it makes the very next frame send the time (the last update lies a
// second back); the time limit ends the match only once the time left is below 0.
TEST_F(session_test, TheClockSendsAtOnceAndTheTimeLimitEndsBelowZero) {
  start(1, 0, multiplayer_session_c::TIME_LIMIT, 1);
  net->addPeer(PEER_ID);
  net->setTime(100.0f);
  session->startClock();
  net->sent.clear();
  // Frames of 0.25 s (exact in floats): the first one ends at 100.
  net->setTime(99.75f);
  EXPECT_FALSE(session->update(0.25));
  ASSERT_EQ(1u, net->sent.size());
  EXPECT_EQ(0x110C, net->sent[0].word);
  float sent = 0.0f;
  std::memcpy(&sent, net->sent[0].body.data() + 6, 4);
  EXPECT_EQ(100.0f, sent);

  // 1 minute x 60 - (160 - 100) = 0 s left: not over yet.
  net->setTime(159.75f);
  EXPECT_FALSE(session->update(0.25));
  EXPECT_FALSE(session->isGameOver());
  // 60 - (160.25 - 100) = -0.25 s: over.
  EXPECT_TRUE(session->update(0.25));
}

// A 259 about a uid this machine already holds makes nothing: the object there stays.
TEST_F(session_test, AnAnnouncementOfAUidThatExistsMakesNothing) {
  start(1);
  net_player_c* peer = net->addPeer(PEER_ID);
  test_unit_c* existing = level.add(500, OBJ_VEHICLE, -1, "tank");
  EXPECT_EQ(0u, announce(peer, PEER_ID, PEER_ID, 500, "4 500 7 Red"));
  EXPECT_EQ(existing, level.units[500].get());
  EXPECT_EQ(OBJ_VEHICLE, level.units[500]->getType());
  EXPECT_EQ(nullptr, session->findRecord(PEER_ID));
}

// A joining client hears the others' units before its level arrives: their messages are dropped
// without a log line and leave nothing behind; the same after the join are taken.
TEST_F(session_test, AClientDropsTheUnitsMessagesBeforeItsLevelQuietly) {
  start(2);
  net_player_c* host = net->addPeer(HOST_ID);
  net->addPeer(OTHER_ID);
  net_message_c m;
  write(m, stateOf(OTHER_ID, 600));
  deliver(UNIT_STATE, m, host);
  EXPECT_EQ(0u, announce(host, OTHER_ID, OTHER_ID, 601, "4 601 9 Other"));
  EXPECT_EQ(nullptr, level.findObject(601));
  EXPECT_TRUE(level.lines.empty());
  EXPECT_EQ(2u, session->droppedCount());

  ASSERT_NO_FATAL_FAILURE(joinWith(host, answerOf(1, alaImage("level"))));
  EXPECT_EQ(0u, announce(host, OTHER_ID, OTHER_ID, 601, "4 601 9 Other"));
  ASSERT_NE(nullptr, level.findObject(601));
  write(m, stateOf(OTHER_ID, 601));
  deliver(UNIT_STATE, m, host);
  EXPECT_FLOAT_EQ(6.0f, level.findObject(601)->getTransformation().y);
  EXPECT_TRUE(level.lines.empty());
}

// A projectile's announcement carries kills and deaths 0 (it is no player's fighter): once its
// player has scored, they differ from his record, and are not compared. A fighter's still are.
TEST_F(session_test, AProjectilesAnnouncementOfAPlayerWhoScoredIsNotRefusedInPart) {
  start(1);
  net_player_c* peer = net->addPeer(PEER_ID);
  ghost(PEER_ID, 600, 2, 1);
  uint32_t uid = 600;
  for (uint32_t type : {uint32_t(OBJ_MISSILE), uint32_t(OBJ_WW2BOMB), uint32_t(OBJ_TORPEDO)}) {
    ++uid;
    EXPECT_EQ(0u, announce(peer, PEER_ID, PEER_ID, uid, std::to_string(type) + " " + std::to_string(uid) + " 7 shot"))
        << type;
    EXPECT_NE(nullptr, level.findObject(uid)) << type;
  }
  EXPECT_EQ(2, session->findRecord(PEER_ID)->kills);
  EXPECT_EQ(0u, linesWith(level.lines, "refused in part"));
  level.units[600]->kill();
  EXPECT_EQ(1u, announce(peer, PEER_ID, PEER_ID, 610, "4 610 7 Red"));
  EXPECT_EQ(1u, linesWith(level.lines, "Game message 259 of player 7 refused in part"));
}

// A peer announces its fighter and what its fighter's weapons fire: a missile, a bomb, a torpedo,
// each made here as its ghost. A unit of any other class (which would be made here as the real
// unit, flown by this machine: a jet with its brain and guns, a parachute, a vehicle...) and a
// record of a projectile's ghost class are refused, and nothing is made.
TEST_F(session_test, APeerAnnouncesItsProjectilesOfTheShippedClassesAndNoOtherUnit) {
  start(1);
  net_player_c* peer = net->addPeer(PEER_ID);
  ghost(PEER_ID, 600);
  struct case_s {
    uint32_t type;
    bool made;
  } const cases[] = {
      {OBJ_MISSILE, true},         {OBJ_WW2BOMB, true},         {OBJ_TORPEDO, true},
      {OBJ_JET_PLANE, false},      {OBJ_HELICOPTER, false},     {OBJ_VEHICLE, false},
      {OBJ_BUILDING, false},       {OBJ_BOAT, false},           {OBJ_CREATURE, false},
      {OBJ_PARACHUTE, false},      {OBJ_SHADOW_MISSILE, false}, {OBJ_SHADOW_WW2BOMB, false},
      {OBJ_SHADOW_TORPEDO, false},
  };
  uint32_t uid = 600;
  for (const case_s& c : cases) {
    ++uid;
    const size_t dropped = session->droppedCount();
    announce(peer, PEER_ID, PEER_ID, uid, std::to_string(c.type) + " " + std::to_string(uid) + " 7 shot");
    EXPECT_EQ(c.made, level.findObject(uid) != nullptr) << c.type;
    EXPECT_EQ(dropped + (c.made ? 0u : 1u), session->droppedCount()) << c.type;
  }
  EXPECT_LE(1u, linesWith(level.lines, "Dropped game message 259: object type not announced by peers"));
}

// A hit request's shooter is the sender's own live unit or none, and its damage at most one hit of
// the level's weapons. A shooter unknown here is no unit of the sender's: the sender names its
// shooter only while it lives, and its announcement came before.
TEST_F(session_test, AHitRequestNamesTheSendersShooterAndDealsOneWeaponsHitAtMost) {
  start(1);
  net_player_c* peer = net->addPeer(PEER_ID);
  net->addPeer(OTHER_ID);
  level.hitDamage = 150.0f;
  test_unit_c* target = level.add(700, OBJ_PLAYER_FIGHTER, HOST_ID, "Host");
  ghost(PEER_ID, 600);
  ghost(OTHER_ID, 800);
  auto request = [&](uint32_t _shooter, float _damage) {
    hit_s hit;
    hit.owner = HOST_ID;
    hit.uid = 700;
    hit.damage = _damage;
    hit.shooter = _shooter;
    net_message_c m;
    write(m, hit);
    return multiplayer_session_c::peerCheck(HIT_REQUEST, false, m, *peer, session.get());
  };
  EXPECT_FALSE(request(800, 10.0f));
  EXPECT_FALSE(request(700, 10.0f));
  EXPECT_TRUE(request(600, 10.0f));
  EXPECT_TRUE(request(0, 10.0f));
  EXPECT_FALSE(request(999, 10.0f));
  EXPECT_EQ(3u, linesWith(level.lines, "Dropped game message 265: shooter not the sender's"));

  hit_s hit;
  hit.owner = HOST_ID;
  hit.uid = 700;
  hit.damage = 1e30f;
  hit.shooter = 600;
  net_message_c m;
  write(m, hit);
  deliver(HIT_REQUEST, m, peer);
  ASSERT_EQ(1u, target->hits.size());
  EXPECT_FLOAT_EQ(150.0f, target->hits[0]);

  // The shooter shot down: its hits no longer count.
  level.units[600]->kill();
  EXPECT_FALSE(request(600, 10.0f));
  EXPECT_EQ(1u, linesWith(level.lines, "Dropped game message 265: shooter not alive"));
}

// A client hands out the uids of the block its join answer carries. An announcement of a uid of
// that block is refused whoever sends it, so that no unit of another machine takes a uid this
// machine will need; the uids just outside the block are other machines' to use.
TEST_F(session_test, AClientRefusesAnnouncementsOfUidsOfItsOwnBlock) {
  start(2);
  net_player_c* host = net->addPeer(HOST_ID);
  net->addPeer(OTHER_ID);
  join_answer_s answer;
  answer.gameName = "arena";
  save_archive_c archive;
  archive.setText(object_manager_c::GOM_STREAM, "NOUID 20010\n");
  answer.image.resize(archive.getImageSize());
  answer.image.resize(archive.writeImage(answer.image.data()));
  joinWith(host, answer);
  const std::string fighter = std::to_string(OBJ_PLAYER_FIGHTER) + " ";
  const std::string missile = std::to_string(OBJ_MISSILE) + " ";
  EXPECT_EQ(1u, announce(host, OTHER_ID, OTHER_ID, 20010, fighter + "20010 9 first"));
  EXPECT_EQ(1u, announce(host, HOST_ID, HOST_ID, 30009, missile + "30009 1 last"));
  EXPECT_EQ(nullptr, level.findObject(20010));
  EXPECT_EQ(nullptr, level.findObject(30009));
  EXPECT_EQ(0u, announce(host, OTHER_ID, OTHER_ID, 20009, fighter + "20009 9 before"));
  EXPECT_EQ(0u, announce(host, HOST_ID, HOST_ID, 30010, missile + "30010 1 after"));
  EXPECT_NE(nullptr, level.findObject(20009));
  EXPECT_NE(nullptr, level.findObject(30010));
  EXPECT_EQ(2u, linesWith(level.lines, "Dropped game message 259: uid of this machine's own block"));
}

// The host keeps the deaths of players' fighters for the respawn delay, whoever and wherever they
// were: of 65 players who each leave just after their fighter died, each from an address of his
// own, a newcomer from the first one's address, the last one's or another waits; 4 s after those
// deaths (the delay less the host's slack) they fly. A player who left alive leaves nothing behind.
TEST_F(session_test, TheHostKeepsTheNewestDeathsOfPlayersForTheRespawnDelayFromAnyAddress) {
  manual_net_clock_c clock;
  setNetClock(&clock);
  struct clock_reset_s {
    ~clock_reset_s() { setNetClock(nullptr); }
  } reset;
  start(1);
  auto address = [](int _i) { return "127.0.1." + std::to_string(_i); };
  // The player _id from _address flies a fighter, which dies when _dead; he leaves _stay s later.
  auto depart = [&](uint16_t _id, const std::string& _address, bool _dead, double _stay = 0.0) {
    net_player_c* peer = net->addPeer(_id);
    peer->remoteHost = _address;
    ghost(int16_t(_id), 5000u + _id);
    if (_dead) {
      net_message_c kill;
      write(kill, killOf(int16_t(_id), 5000u + _id, true, 0, 1, 0, true, 0, 0));
      deliver(KILL, kill, peer);
    }
    clock.advance(_stay);
    net_message_c left;
    left.writeShort(_id);
    deliver(4, left, nullptr);
  };
  // Whether a newcomer from _address may fly his first fighter now.
  auto flies = [&](uint16_t _id, const std::string& _address) {
    net_player_c* peer = net->addPeer(_id);
    peer->remoteHost = _address;
    const uint32_t uid = 9000u + _id;
    announce(peer, int16_t(_id), int16_t(_id), uid,
             std::to_string(OBJ_PLAYER_FIGHTER) + " " + std::to_string(uid) + " " + std::to_string(_id) + " Ace");
    return level.findObject(uid) != nullptr;
  };
  depart(200, address(100), false);
  EXPECT_TRUE(flies(300, address(100)));
  for (int i = 0; i < 65; ++i) depart(uint16_t(100 + i), address(i), true);
  EXPECT_FALSE(flies(301, address(0)));
  EXPECT_FALSE(flies(302, address(64)));
  EXPECT_FALSE(flies(303, address(100)));
  EXPECT_FALSE(flies(304, "127.0.0.2"));
  clock.advance(multiplayer_session_c::RESPAWN_DELAY - multiplayer_session_c::RESPAWN_SLACK + 0.01);
  EXPECT_TRUE(flies(305, address(0)));
  EXPECT_TRUE(flies(306, address(64)));

  // The delay runs from the newest death, also of one who stays a while after it. At t: a dies and
  // leaves; b dies and leaves at t + 3; at t + 4.01 c dies and leaves.
  const std::string a = "127.0.2.1", b = "127.0.2.2", c = "127.0.2.3";
  depart(400, a, true);
  depart(401, b, true, 3.0);
  clock.advance(0.5);
  EXPECT_FALSE(flies(500, c));
  clock.advance(0.51);
  EXPECT_TRUE(flies(501, c));
  depart(402, c, true);
  EXPECT_FALSE(flies(502, a));
  clock.advance(3.99);
  EXPECT_FALSE(flies(503, b));
  clock.advance(0.02);
  EXPECT_TRUE(flies(504, b));
}

// A hostile host announces the fighters of 1000 players its session does not have, one each, and
// relays a missile of each: a client makes the units of its session's players only (the roster its
// transport keeps within the session's seats), so none is made, and the refusals leave three lines
// and a summary. The fighter and the missile of a player of the session are made.
TEST_F(session_test, AClientMakesUnitsOfItsSessionsPlayersOnly) {
  start(2);
  net_player_c* host = net->addPeer(HOST_ID);
  net_message_c answer = joinAnswer(4, alaImage("level"));
  deliver(JOIN_ANSWER, answer, host);
  ASSERT_TRUE(session->isJoined());
  const size_t before = level.units.size();
  auto record = [](uint32_t _type, uint32_t _uid, int16_t _owner) {
    return std::to_string(_type) + " " + std::to_string(_uid) + " " + std::to_string(_owner) + " Ghost";
  };
  for (int i = 0; i < 1000; ++i) {
    const int16_t owner = int16_t(100 + i);
    const uint32_t uid = 20000u + 2u * uint32_t(i);
    announce(host, HOST_ID, owner, uid, record(OBJ_SHADOW_FIGHTER, uid, owner));
    announce(host, owner, owner, uid + 1, record(OBJ_MISSILE, uid + 1, owner));
  }
  EXPECT_EQ(before, level.units.size());
  EXPECT_EQ(1u, session->getPlayers().size());
  session->update(2.0);
  EXPECT_EQ(3u, linesWith(level.lines, "Dropped game message 259: a unit of no player of the session"));
  EXPECT_EQ(1u, linesWith(level.lines, "Dropped game messages 259 of player 1: a unit of no player of the session (1997 more)"));
  net->addPeer(OTHER_ID);
  announce(host, HOST_ID, OTHER_ID, 30000, record(OBJ_SHADOW_FIGHTER, 30000, OTHER_ID));
  announce(host, OTHER_ID, OTHER_ID, 30001, record(OBJ_MISSILE, 30001, OTHER_ID));
  ASSERT_NE(nullptr, level.findObject(30000));
  ASSERT_NE(nullptr, level.findObject(30001));
  EXPECT_EQ(OTHER_ID, level.findObject(30000)->getOwnerID());
  EXPECT_EQ(OTHER_ID, level.findObject(30001)->getOwnerID());
  EXPECT_EQ(2u, session->getPlayers().size());
}

// A hostile host tells a client with 270 that the client itself left, and that the host did: the
// client's fighter and its host's fighter stay, with their records, and each refusal leaves its
// line. Another player's leaving is taken: his fighter and record go.
TEST_F(session_test, AClientKeepsItsOwnAndItsHostsPlayersWhateverA270Says) {
  start(2);
  net_player_c* host = net->addPeer(HOST_ID);
  net->addPeer(OTHER_ID);
  net_message_c answer = joinAnswer(4, alaImage("level"));
  deliver(JOIN_ANSWER, answer, host);
  ASSERT_TRUE(session->isJoined());
  game_object_c* own = level.followed;
  ASSERT_NE(nullptr, own);
  test_unit_c* hostFighter = ghost(HOST_ID, 800);
  test_unit_c* otherFighter = ghost(OTHER_ID, 801);
  net_message_c m;
  writePlayerLeft(m, int16_t(PEER_ID));
  deliver(PLAYER_LEFT, m, host);
  writePlayerLeft(m, int16_t(HOST_ID));
  deliver(PLAYER_LEFT, m, host);
  EXPECT_FALSE(own->isKilled());
  EXPECT_FALSE(hostFighter->isKilled());
  EXPECT_NE(nullptr, session->findRecord(PEER_ID));
  EXPECT_NE(nullptr, session->findRecord(HOST_ID));
  EXPECT_EQ(1u, linesWith(level.lines, "Dropped game message 270: names this machine"));
  EXPECT_EQ(1u, linesWith(level.lines, "Dropped game message 270: names the host"));
  writePlayerLeft(m, int16_t(OTHER_ID));
  deliver(PLAYER_LEFT, m, host);
  EXPECT_TRUE(otherFighter->isKilled());
  EXPECT_EQ(nullptr, session->findRecord(OTHER_ID));
  EXPECT_EQ(2u, session->getPlayers().size());
}

// The end of each of this machine's units that other machines hold a ghost of goes to them as a
// kill, a projectile's as well as a fighter's, so that its ghost ends with it there; a unit of
// another kind has no ghost and is not reported.
TEST_F(session_test, TheEndOfAFighterOrAProjectileOfAnyClassIsReported) {
  start(1, 0, multiplayer_session_c::KILL_LIMIT, 10);
  struct case_s {
    uint32_t type;
    bool reported;
  } const cases[] = {
      {OBJ_PLAYER_FIGHTER, true}, {OBJ_MISSILE, true},   {OBJ_WW2BOMB, true},
      {OBJ_TORPEDO, true},        {OBJ_PARACHUTE, false}, {OBJ_VEHICLE, false},
  };
  uint32_t uid = 700;
  for (const case_s& c : cases) {
    test_unit_c* unit = level.add(++uid, c.type, HOST_ID);
    net->sent.clear();
    session->reportKill(unit, nullptr);
    ASSERT_EQ(c.reported ? 1u : 0u, net->sent.size()) << c.type;
    if (!c.reported) continue;
    EXPECT_EQ(0x1105, net->sent[0].word) << c.type;
    net_message_c body;
    body.appendBytes(net->sent[0].body.data(), net->sent[0].body.size());
    game_message::kill_s kill;
    const char* why = nullptr;
    ASSERT_TRUE(game_message::read(body, kill, why)) << c.type;
    EXPECT_EQ(uid, kill.victim) << c.type;
  }
}

// A joined player's machine and its host count the spawn points apart, and come to the same ones:
// the host's fighter back on point 2 (300, 200, 0) after its death stands where the joiner's next
// fighter would come. A point with another player's live fighter within 25 of it across the ground
// (above or below it: a standing fighter is put on the ground under its point) is passed over for
// the next; one farther, or a fighter gone down there, leaves it as it is.
TEST_F(session_test, ASpawnPointWhereAnotherPlayersFighterStandsIsPassedOver) {
  struct case_s {
    const char* name;
    std::vector<vec3_c> fighters;  // where the other players' fighters stand
    bool down;                     // they have gone down
    int counter;                   // the point taken
  } const cases[] = {
      {"free", {}, false, 2},
      {"on the point", {vec3_c(300, 200, 0)}, false, 3},
      {"beside it", {vec3_c(290, 200, 15)}, false, 3},
      {"standing on the ground under it", {vec3_c(300, 1, 0)}, false, 3},
      {"just past 25 away", {vec3_c(300, 200, 25.1f)}, false, 2},
      {"gone down on it", {vec3_c(300, 200, 0)}, true, 2},
      {"on the next two as well", {vec3_c(300, 200, 0), vec3_c(-300, 200, 0), vec3_c(212.132f, 200, -212.132f)}, false, 5},
  };
  for (const case_s& c : cases) {
    SCOPED_TRACE(c.name);
    level.units.clear();
    start(2);
    session->setSpawnCentre(vec3_c(0, 200, 0));
    uint32_t uid = 60;
    int16_t owner = 20;
    for (const vec3_c& at : c.fighters) {
      test_unit_c* fighter = level.add(++uid, OBJ_SHADOW_FIGHTER, ++owner);
      session->updatePlayer(fighter, -1, 0, 0);
      fighter->setPosition(at);
      if (c.down) fighter->kill();
    }
    // The joiner's first fighter took point 1; its next one comes now.
    vec3_c p;
    hpb_c r;
    session->getSpawnPoint(p, r);
    ASSERT_EQ(0, session->getSpawnCounter());
    session->getSpawnPoint(p, r);
    ASSERT_EQ(1, session->getSpawnCounter());
    session->getSpawnPoint(p, r);
    EXPECT_EQ(c.counter, session->getSpawnCounter());
    // Points 2 to 5 of the circle: a quarter round, three quarters, an eighth, five eighths.
    const double angles[] = {M_PI / 2, 3 * M_PI / 2, M_PI / 4, 5 * M_PI / 4};
    const double angle = angles[c.counter - 2];
    EXPECT_NEAR(300 * std::sin(angle), p.x, 1e-3);
    EXPECT_NEAR(-300 * std::cos(angle), p.z, 1e-3);
    session.reset();
  }
}
