// A transform with no rotation in it (all zero, three rows alike) in a unit state (260) or in the
// record of an announcement (259): the host refuses it in its check, before anything is relayed or
// applied, with one line; a client refuses it from its host the same way. The physics library
// would stop the process on it. A rotation that is one is taken, here as on the other machines.
#include <gtest/gtest.h>

#include <sstream>

#include "game/mission/multiplayer/multiplayer_session.h"
#include "game/objects/net/peer_transform.h"
#include "tests/game/mission/multiplayer/session_fakes.h"

using namespace game_message;

namespace peer_transform_cases {

const uint16_t HOST_ID = 1, PEER_ID = 7;
const float S = 0.70710677f;

struct rotation_case_s {
  const char* name;
  mat4x3_c transform;
};

// The cases refused, each placed at (1, 2, 3).
const rotation_case_s NO_ROTATION[] = {
    {"all zero", mat4x3_c(0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3)},
    {"three equal rows", mat4x3_c(S, 0, S, S, 0, S, S, 0, S, 1, 2, 3)},
};
// A turn of 45 degrees about the vertical, placed at (1, 2, 3): taken as it is.
const mat4x3_c TURNED(S, 0, -S, 0, 1, 0, S, 0, S, 1, 2, 3);
const mat4x3_c START(1, 0, 0, 0, 1, 0, 0, 0, 1, 10, 20, 30);

class peer_transform_test : public ::testing::Test {
protected:
  void start(int _mode)
  {
    net = std::make_unique<recording_net_c>(_mode == 1 ? HOST_ID : PEER_ID);
    other = net->addPeer(_mode == 1 ? PEER_ID : HOST_ID);
    session_settings_s settings;
    settings.mode = _mode;
    settings.gameName = "arena";
    session = std::make_unique<multiplayer_session_c>(*net, level, settings);
    level.session = session.get();
    if (_mode == 1) return;
    join_answer_s answer;
    answer.gameName = "arena";
    answer.image = alaImage("level");
    net_message_c body;
    ASSERT_TRUE(write(body, answer));
    session->processMessages(JOIN_ANSWER, body, other);
    ASSERT_TRUE(session->isJoined());
  }
  void TearDown() override
  {
    level.session = nullptr;
    session.reset();
  }
  // The object record of a fighter _uid standing as _transform, as a machine writes it.
  std::vector<uint8_t> fighterImage(uint32_t _uid, const mat4x3_c& _transform)
  {
    test_unit_c* model = level.add(_uid, OBJ_PLAYER_FIGHTER, int16_t(other->id), "Red");
    model->setTransformation(_transform);
    std::ostringstream record;
    record << OBJ_PLAYER_FIGHTER << ' ' << _uid << ' ';
    model->saveState(record, game_object_c::NETWORK_FLAGS);
    level.units.erase(_uid);
    return alaImage(record.str());
  }
  // A message of the other machine as this one takes it: on the host the check the transport asks
  // for first (false: refused, so neither relayed nor applied), then the session.
  bool deliver(int _type, net_message_c& _body)
  {
    if (session->isHost() && !multiplayer_session_c::peerCheck(_type, true, _body, *other, session.get())) return false;
    session->processMessages(_type, _body, other);
    return true;
  }
  bool sendState(uint32_t _uid, const mat4x3_c& _transform)
  {
    unit_state_s state;
    state.sender = int16_t(other->id);
    state.uid = _uid;
    state.transform = _transform;
    state.energy = 80.0f;
    net_message_c body;
    write(body, state);
    return deliver(UNIT_STATE, body);
  }
  bool announce(uint32_t _uid, const mat4x3_c& _transform)
  {
    object_announce_s a;
    a.sender = a.owner = int16_t(other->id);
    a.uid = _uid;
    a.image = fighterImage(_uid, _transform);
    net_message_c body;
    EXPECT_TRUE(write(body, a));
    return deliver(OBJECT_ANNOUNCE, body);
  }
  size_t lines(const std::string& _text) const { return linesWith(level.lines, _text); }

  test_level_c level;
  std::unique_ptr<recording_net_c> net;
  net_player_c* other = nullptr;
  std::unique_ptr<multiplayer_session_c> session;
};

void expectTransform(const mat4x3_c& _expected, const mat4x3_c& _actual, const char* _name)
{
  for (int i = 0; i < mat4x3_c::ELEMENTS; ++i) EXPECT_NEAR(_expected.data()[i], _actual.data()[i], 1e-6f) << _name << " " << i;
}

}  // namespace peer_transform_cases

namespace peer_transform_cases {

TEST_F(peer_transform_test, TheHostRefusesAUnitStateWithoutARotation)
{
  start(1);
  test_unit_c* fighter = level.add(500, OBJ_SHADOW_FIGHTER, PEER_ID, "Red");
  fighter->setTransformation(START);
  size_t n = 0;
  for (const rotation_case_s& c : NO_ROTATION) {
    EXPECT_FALSE(sendState(500, c.transform)) << c.name;
    expectTransform(START, fighter->getTransformation(), c.name);
    EXPECT_EQ(++n, lines("Dropped game message 260: rotation not a rotation")) << c.name;
    EXPECT_TRUE(fighter->messages.empty() && fighter->getEnergy() == 100.0f) << c.name;
  }
  // Turned where it stands: a unit state moves a unit no faster than it flies, and this one has
  // had no time to fly.
  mat4x3_c turned = TURNED;
  turned.getTranslation() = START.getTranslation();
  EXPECT_TRUE(sendState(500, turned));
  expectTransform(turned, fighter->getTransformation(), "turned");
  EXPECT_FLOAT_EQ(80.0f, fighter->getEnergy());
  EXPECT_EQ(2u, lines("Dropped"));
}

TEST_F(peer_transform_test, TheHostRefusesAFighterWhoseRecordHoldsNoRotation)
{
  start(1);
  size_t n = 0;
  for (const rotation_case_s& c : NO_ROTATION) {
    EXPECT_FALSE(announce(600, c.transform)) << c.name;
    EXPECT_EQ(nullptr, level.findObject(600)) << c.name;
    EXPECT_EQ(++n, lines("Dropped game message 259: rotation not a rotation")) << c.name;
  }
  EXPECT_TRUE(announce(600, TURNED));
  ASSERT_NE(nullptr, level.findObject(600));
  EXPECT_EQ(PEER_ID, level.findObject(600)->getOwnerID());
  EXPECT_EQ(2u, lines("Dropped"));
}

TEST_F(peer_transform_test, AClientRefusesItsHostsTransformsWithoutARotation)
{
  start(2);
  size_t n = 0;
  for (const rotation_case_s& c : NO_ROTATION) {
    announce(800, c.transform);
    EXPECT_EQ(nullptr, level.findObject(800)) << c.name;
    EXPECT_EQ(++n, lines("Dropped game message 259: rotation not a rotation")) << c.name;
  }
  announce(800, TURNED);
  test_unit_c* hostFighter = level.units.count(800) ? level.units[800].get() : nullptr;
  ASSERT_NE(nullptr, hostFighter);
  hostFighter->setTransformation(START);
  n = 0;
  for (const rotation_case_s& c : NO_ROTATION) {
    sendState(800, c.transform);
    expectTransform(START, hostFighter->getTransformation(), c.name);
    EXPECT_EQ(++n, lines("Dropped game message 260: rotation not a rotation")) << c.name;
  }
  sendState(800, TURNED);
  expectTransform(TURNED, hostFighter->getTransformation(), "turned");
  EXPECT_EQ(4u, lines("Dropped"));
}

}  // namespace peer_transform_cases
