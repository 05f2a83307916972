// A joined player's bomb and torpedo in the running arena on 127.0.0.1: the host's level of the
// shipped data, a scripted player (Red) whose fighter carries the shipped loadout, and a client's
// session (Blue). Red's bomb, announced 15 from the host's fighter and Blue's, is the bomb's ghost
// on the host: it goes off by itself neither at once nor in the second that follows, and nothing
// there is hit. Red's honest blast beside it, naming it as its shooter, lands in full (120) on both
// fighters, and each death counts as Red's kill on the host's board and on Blue's; Red's kill of
// the bomb ends its ghost. The same for Red's torpedo (150) at the host's next fighter. Neither the
// host nor Blue refuses a message of the game.
#include "tests/game/mission/demo_level/demo_level_fixture.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "app/net/game_net_manager.h"
#include "foundation/save/save_archive.h"
#include "game/mission/multiplayer/level_multiplayer.h"
#include "game/objects/core/object_manager.h"
#include "game/objects/net/game_messages.h"
#include "main/hooks/game_hooks.h"
#include "tests/app/net/net_test_support.h"
#include "tests/game/mission/multiplayer/hosting_network.h"
#include "tests/game/mission/multiplayer/session_level_fake.h"

namespace {
namespace peer_ordnance_cases {

using namespace game_message;

// The image of _object as its owner announces it, at _at and under the uid _uid.
std::vector<uint8_t> imageAt(game_object_c& _object, const vec3_c& _at, uint32_t _uid)
{
  const vec3_c was = _object.getPosition();
  _object.setPosition(_at);
  const std::vector<uint8_t> image = level_multiplayer_c::objectImage(_object);
  _object.setPosition(was);
  save_archive_c archive;
  archive.readImage(image.data(), image.size());
  std::string record = archive.getText("ala");
  const std::string head = std::to_string(_object.getType()) + " " + std::to_string(_object.getUID()) + " ";
  record.replace(0, head.size(), std::to_string(_object.getType()) + " " + std::to_string(_uid) + " ");
  save_archive_c edited;
  edited.setText("ala", record);
  std::vector<uint8_t> out(edited.getImageSize());
  out.resize(edited.writeImage(out.data()));
  return out;
}

// Blue's level: plain units, its own fighter made under the first uid of the block its join answer
// gives it and announced with the record of a fighter of the shipped plane, where Blue stands.
class blue_level_c : public test_level_c {
public:
  game_object_c* plane = nullptr;  // the fighter whose record Blue's stands for
  vec3_c at{0, 0, 0};
  void loadLevelImage(const std::vector<uint8_t>& _image) override
  {
    test_level_c::loadLevelImage(_image);
    nextUid = multiplayer_session_c::uidCounterOf(_image);
  }
  std::vector<uint8_t> saveObjectImage(game_object_c& _object) override
  {
    if (_object.getType() != OBJ_PLAYER_FIGHTER || !plane) return test_level_c::saveObjectImage(_object);
    return imageAt(*plane, at, _object.getUID());
  }
};

class peer_ordnance_test : public demo_level_fixture_c {};

TEST_F(peer_ordnance_test, APeersBombAndTorpedoLiveOnTheHostAndTheirHonestBlastsScoreEverywhere)
{
  useShippedMission();
  useTestNetworkSettings(10000);
  hosted_arena_s arena(devicePlatform, multiplayer_session_c::KILL_LIMIT, 10);
  GameNetManager& hostNet = arena.hostNet;
  hosting_network_c& hosting = *arena.hosting;
  state_game_c& level = arena.level;
  ASSERT_EQ(&level, arena.app.core.getCurrentState());
  ASSERT_NE(nullptr, hosting.session);
  multiplayer_session_c& host = *hosting.session;
  object_manager_c& objects = *level.getObjects();
  game_object_c* hostFighter = level.getPlayerObject();
  ASSERT_NE(nullptr, hostFighter);
  const vec3_c p = hostFighter->getPosition();

  test_peer_c red;
  blue_level_c blueLevel;
  blueLevel.plane = hostFighter;
  blueLevel.at = p + vec3_c(30, 0, 0);
  GameNetManager blueNet;
  blueNet.open(1);
  std::unique_ptr<multiplayer_session_c> blue;
  double now = 10.0;
  auto pump = [&](const std::function<bool()>& _done, int _seconds = 60) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(_seconds);
    while (std::chrono::steady_clock::now() < deadline) {
      level.tick(now += 0.02);
      if (blue) blue->update(0.02);
      red.net.update(0.02f);
      // Blue's ghosts go down on their owner's destroyed message, as real ghosts do.
      for (auto& unit : blueLevel.units)
        if (!unit.second->isKilled() && !unit.second->messages.empty() && unit.second->messages.back().first == 201)
          unit.second->kill();
      if (_done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  };
  // The game time the host's level runs for _seconds more.
  auto run = [&](double _seconds) {
    const double until = level.getGameTime() + _seconds;
    pump([&] { return level.getGameTime() >= until; });
  };

  // Red joins and flies a fighter of the shipped plane 300 from the host's.
  uint32_t redUid = enterAsPeer(red, hostNet.hostPort(), "Red", pump);
  ASSERT_NE(0u, redUid);
  const int16_t redId = int16_t(red.net.getOwnId());
  const uint32_t redFighter = redUid;
  auto announce = [&](const std::vector<uint8_t>& _image, uint32_t _uid) {
    object_announce_s a;
    a.sender = a.owner = redId;
    a.uid = _uid;
    a.image = _image;
    net_message_c m;
    ASSERT_TRUE(write(m, a));
    red.net.send(wordOf(OBJECT_ANNOUNCE), m, true, false, false);
    ASSERT_TRUE(pump([&] { return objects.getObject(_uid) && (!blue || blueLevel.findObject(_uid)); }));
  };
  ASSERT_NO_FATAL_FAILURE(announce(imageAt(*hostFighter, p + vec3_c(300, 0, 0), redFighter), redFighter));

  // Blue joins through its session; its fighter stands 30 from the host's.
  session_settings_s settings;
  settings.mode = 2;
  settings.address = "127.0.0.1:" + std::to_string(hostNet.hostPort());
  blue = std::make_unique<multiplayer_session_c>(blueNet, blueLevel, settings);
  blueLevel.session = blue.get();
  ASSERT_TRUE(pump([&] { return blue->isJoined() && blueLevel.followed && blueLevel.findObject(redFighter); }));
  const int16_t blueId = int16_t(blueNet.getOwnId());
  auto* blueFighter = static_cast<test_unit_c*>(blueLevel.followed);
  ASSERT_TRUE(pump([&] { return objects.getObject(blueFighter->getUID()) != nullptr; }));

  // Red's projectile of the shipped script _script at _at, as Red announces it.
  auto launch = [&](const char* _script, const vec3_c& _at) {
    game_object_c* made = objects.spawnObject("round", _script, nullptr, &_at, nullptr, nullptr, -1);
    EXPECT_NE(nullptr, made);
    if (!made) return 0u;
    const uint32_t uid = ++redUid;
    const std::vector<uint8_t> image = imageAt(*made, _at, uid);
    made->kill();
    announce(image, uid);
    return uid;
  };
  auto blast = [&](uint32_t _round, int16_t _owner, uint32_t _victim, float _damage) {
    hit_s hit;
    hit.owner = _owner;
    hit.uid = _victim;
    hit.damage = _damage;
    hit.shooter = _round;
    hit.point = objects.getObject(_round) ? objects.getObject(_round)->getPosition() : p;
    net_message_c m;
    write(m, hit);
    red.net.send(wordOf(HIT_REQUEST), m, false, false, false);
  };
  auto endRound = [&](uint32_t _round) {
    net_message_c m;
    write(m, killOf(redId, _round, true, 0, 0, 0, true, 0, 0));
    red.net.send(wordOf(KILL), m, true, false, false);
  };
  auto redKills = [&](int _kills) {
    return host.findRecord(redId) && host.findRecord(redId)->kills == _kills && blue->findRecord(redId) &&
           blue->findRecord(redId)->kills == _kills;
  };

  struct case_s {
    const char* script;
    uint32_t ghost;
    float blast;
    bool hitsBlue;
  } const cases[] = {
      {"units/demo_bomb.lua", OBJ_SHADOW_WW2BOMB, 120.0f, true},
      {"units/demo_torpedo.lua", OBJ_SHADOW_TORPEDO, 150.0f, false},
  };
  int kills = 0;
  for (const case_s& c : cases) {
    SCOPED_TRACE(c.script);
    // The host's fighter, standing (its next one after the respawn delay).
    ASSERT_TRUE(pump([&] {
      const player_record_c* own = host.findRecord(int16_t(hostNet.getOwnId()));
      hostFighter = own && own->fighter ? objects.getObject(own->fighter) : nullptr;
      return hostFighter && hostFighter->getEnergy() > 0.0f;
    }));
    ASSERT_FLOAT_EQ(100.0f, hostFighter->getEnergy());
    // Red's fighter, as its states put it, 300 from the host's: its rounds start within its reach.
    game_object_c* redGhost = objects.getObject(redFighter);
    ASSERT_NE(nullptr, redGhost);
    redGhost->setPosition(hostFighter->getPosition() + vec3_c(0, 0, 300));
    redGhost->applyTransformation();
    const vec3_c at = hostFighter->getPosition() + vec3_c(15, 0, 0);
    const size_t blueHits = blueFighter->hits.size();
    const uint32_t round = launch(c.script, at);
    ASSERT_NE(0u, round);
    game_object_c* ghost = objects.getObject(round);
    ASSERT_NE(nullptr, ghost);
    EXPECT_EQ(c.ghost, ghost->getType());
    // A second of the host's game: nothing goes off.
    run(1.0);
    EXPECT_EQ(ghost, objects.getObject(round));
    EXPECT_FALSE(hostFighter->isKilled());
    EXPECT_FLOAT_EQ(100.0f, hostFighter->getEnergy());
    EXPECT_EQ(blueHits, blueFighter->hits.size());

    // Red's blast beside it, on the host's fighter (and Blue's), then its end.
    blast(round, int16_t(hostNet.getOwnId()), hostFighter->getUID(), c.blast);
    if (c.hitsBlue) blast(round, blueId, blueFighter->getUID(), c.blast);
    endRound(round);
    ASSERT_TRUE(pump([&] { return hostFighter->isKilled() && (!c.hitsBlue || !blueFighter->hits.empty()); }));
    ++kills;
    if (c.hitsBlue) {
      ASSERT_EQ(1u, blueFighter->hits.size());
      EXPECT_FLOAT_EQ(c.blast, blueFighter->hits.front());
      EXPECT_EQ(redFighter, blueFighter->shooters.front());
      blue->reportKill(blueFighter, blueLevel.findObject(blueFighter->shooters.front()));
      ++kills;
    }
    ASSERT_TRUE(pump([&] { return redKills(kills) && !objects.getObject(round); }))
        << "Red's kills: host " << host.findRecord(redId)->kills << ", Blue " << blue->findRecord(redId)->kills;
  }
  std::string hostLines;
  for (const std::string& line : hosting.lines) hostLines += line + "\n";
  EXPECT_EQ(0u, hosting.linesWith("Dropped")) << hostLines;
  EXPECT_EQ(0u, hosting.linesWith("refused")) << hostLines;
  EXPECT_EQ(0u, linesWith(blueLevel.lines, "Dropped"));
  blue.reset();
  arena.app.core.changeState("menu", nullptr);
}

}  // namespace peer_ordnance_cases
}  // namespace
