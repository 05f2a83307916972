// The host's own kill of a joined player, through the running arena on 127.0.0.1: the host's
// fighter hits the joined player's ghost, the ghost forwards the hit to its owner and the host
// remembers it; the owner reports its fighter's death naming the host's fighter, and the host's
// record gains the kill. Without the hit the same report scores nothing.
#include "tests/game/mission/demo_level/demo_level_fixture.h"

#include <chrono>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>

#include "app/net/game_net_manager.h"
#include "foundation/save/save_archive.h"
#include "game/mission/multiplayer/level_multiplayer.h"
#include "game/objects/core/object_manager.h"
#include "game/objects/net/game_messages.h"
#include "main/hooks/game_hooks.h"
#include "tests/app/net/net_test_support.h"
#include "tests/game/mission/multiplayer/hosting_network.h"

namespace {
namespace host_kill_credit_cases {

using namespace game_message;

std::vector<uint8_t> imageOf(const save_archive_c& _archive)
{
  std::vector<uint8_t> image(_archive.getImageSize());
  image.resize(_archive.writeImage(image.data()));
  return image;
}

class host_kill_credit_test : public demo_level_fixture_c {};

TEST_F(host_kill_credit_test, TheHostsHitOnAGhostScoresTheKillItsOwnerReports)
{
  useShippedMission();
  useTestNetworkSettings(5000);
  hosted_arena_s arena(devicePlatform, multiplayer_session_c::KILL_LIMIT, 10);
  application_c& core = arena.app.core;
  GameNetManager& hostNet = arena.hostNet;
  hosting_network_c& hosting = *arena.hosting;
  state_game_c& level = arena.level;
  game_object_c* hostFighter = level.getPlayerObject();
  ASSERT_EQ(&level, core.getCurrentState());
  ASSERT_NE(nullptr, hostFighter);
  ASSERT_NE(nullptr, hosting.session);
  ASSERT_NE(0, hostNet.hostPort());
  multiplayer_session_c& session = *hosting.session;
  const int16_t hostId = int16_t(hostNet.getOwnId());

  test_peer_c red;
  double now = 10.0;
  auto pump = [&](const std::function<bool()>& _done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      level.tick(now += 0.02);
      red.net.update(0.02f);
      if (_done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  };

  // Red joins and announces a fighter made from the host's fighter's record, under its own uid.
  red.net.connect("127.0.0.1:" + std::to_string(hostNet.hostPort()));
  ASSERT_TRUE(pump([&] { return red.count(7) > 0; }));
  red.net.join("Red");
  ASSERT_TRUE(pump([&] { return red.net.getOwnId() != 0; }));
  const int16_t redId = int16_t(red.net.getOwnId());
  net_message_c body;
  red.net.send(wordOf(JOIN_REQUEST), body, false, false, false);
  ASSERT_TRUE(pump([&] { return red.count(JOIN_ANSWER) > 0; }));
  const uint32_t block =
      uidBlockOfAnswer(red.last(JOIN_ANSWER)->payload.data(), red.last(JOIN_ANSWER)->payload.size());
  ASSERT_NE(0u, block);

  save_archive_c sent;
  const std::vector<uint8_t> hostImage = level_multiplayer_c::objectImage(*hostFighter);
  sent.readImage(hostImage.data(), hostImage.size());
  std::string record = sent.getText("ala");
  auto announce = [&](uint32_t _uid) {
    std::string own = record;
    const std::string head = std::to_string(OBJ_PLAYER_FIGHTER) + " " + std::to_string(hostFighter->getUID()) + " ";
    own.replace(0, head.size(), std::to_string(OBJ_PLAYER_FIGHTER) + " " + std::to_string(_uid) + " ");
    save_archive_c archive;
    archive.setText("ala", own);
    object_announce_s a;
    a.sender = a.owner = redId;
    a.uid = _uid;
    a.image = imageOf(archive);
    net_message_c m;
    ASSERT_TRUE(write(m, a));
    red.net.send(wordOf(OBJECT_ANNOUNCE), m, true, false, false);
    ASSERT_TRUE(pump([&] { return level.getObjects()->getObject(_uid) != nullptr; }));
  };
  auto reportDeath = [&](uint32_t _fighter, int _deaths) {
    net_message_c m;
    kill_s kill;
    kill.sender = redId;
    kill.victim = _fighter;
    kill.victimDeaths = _deaths;
    kill.killer = hostFighter->getUID();
    kill.killerKills = 1;
    write(m, kill);
    red.net.send(wordOf(KILL), m, true, false, false);
    ASSERT_TRUE(pump([&] { return session.findRecord(redId) && session.findRecord(redId)->deaths == _deaths; }));
  };
  ASSERT_NO_FATAL_FAILURE(announce(block));
  game_object_c* ghost = level.getObjects()->getObject(block);
  ASSERT_EQ(OBJ_SHADOW_FIGHTER, ghost->getType());

  // The host's fighter's round strikes the ghost, as the bullets do: the hit goes to Red.
  const vec3_c point = ghost->getPosition();
  EXPECT_TRUE(ghost->hit(10.0f, hostFighter, &point));
  ASSERT_TRUE(pump([&] { return red.count(HIT_DELIVERY) == 1; }));
  ASSERT_NO_FATAL_FAILURE(reportDeath(block, 1));
  EXPECT_EQ(1, session.findRecord(hostId)->kills);

  // Red's next fighter, after the respawn delay, dies with no hit of the host's: no kill.
  const auto wait = std::chrono::steady_clock::now() + std::chrono::duration<double>(multiplayer_session_c::RESPAWN_DELAY);
  ASSERT_TRUE(pump([&] { return std::chrono::steady_clock::now() > wait; }));
  ASSERT_NO_FATAL_FAILURE(announce(block + 1));
  ASSERT_NO_FATAL_FAILURE(reportDeath(block + 1, 2));
  EXPECT_EQ(1, session.findRecord(hostId)->kills);
  EXPECT_EQ(0u, hosting.linesWith("Dropped"));

  core.changeState("menu", nullptr);
}

// Red's fighter of the shipped plane (one barrel firing a round of 10 every 0.1 s, range 800),
// announced 1050 from the host's standing fighter, sends 20 hit requests of 1e30 in one frame: its
// hits reach 800 and the 71.875 its limit of 287.5 flies in 0.25 s, so none lands and nobody scores.
// Brought 50 away, its rounds one each 0.1 s or more (the pace of its gun) bring the host's
// fighter (energy 100) down and Red scores the kill.
TEST_F(host_kill_credit_test, AShippedFightersHitsReachAndDealOnlyWhatItsGunsDo)
{
  useShippedMission();
  useTestNetworkSettings(5000);
  hosted_arena_s arena(devicePlatform, multiplayer_session_c::KILL_LIMIT, 10);
  application_c& core = arena.app.core;
  GameNetManager& hostNet = arena.hostNet;
  hosting_network_c& hosting = *arena.hosting;
  state_game_c& level = arena.level;
  game_object_c* hostFighter = level.getPlayerObject();
  ASSERT_EQ(&level, core.getCurrentState());
  ASSERT_NE(nullptr, hostFighter);
  ASSERT_NE(nullptr, hosting.session);
  multiplayer_session_c& session = *hosting.session;
  const int16_t hostId = int16_t(hostNet.getOwnId());
  const uint32_t hostUid = hostFighter->getUID();
  ASSERT_FLOAT_EQ(100.0f, hostFighter->getEnergy());

  test_peer_c red;
  double now = 10.0;
  // Where Red's fighter is as the host knows it, from when it was announced (its ghost, held
  // there every frame as its unit states would).
  game_object_c* ghost = nullptr;
  vec3_c redAt;
  auto pump = [&](const std::function<bool()>& _done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      if (ghost) ghost->setPosition(redAt);
      level.tick(now += 0.02);
      if (ghost) ghost->setPosition(redAt);
      red.net.update(0.02f);
      if (_done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  };
  red.net.connect("127.0.0.1:" + std::to_string(hostNet.hostPort()));
  ASSERT_TRUE(pump([&] { return red.count(7) > 0; }));
  red.net.join("Red");
  ASSERT_TRUE(pump([&] { return red.net.getOwnId() != 0; }));
  const int16_t redId = int16_t(red.net.getOwnId());
  net_message_c body;
  red.net.send(wordOf(JOIN_REQUEST), body, false, false, false);
  ASSERT_TRUE(pump([&] { return red.count(JOIN_ANSWER) > 0; }));
  const uint32_t block =
      uidBlockOfAnswer(red.last(JOIN_ANSWER)->payload.data(), red.last(JOIN_ANSWER)->payload.size());
  ASSERT_NE(0u, block);

  // Red's fighter: the host's fighter's record under Red's uid.
  save_archive_c sent;
  const std::vector<uint8_t> hostImage = level_multiplayer_c::objectImage(*hostFighter);
  sent.readImage(hostImage.data(), hostImage.size());
  std::string record = sent.getText("ala");
  const std::string head = std::to_string(OBJ_PLAYER_FIGHTER) + " " + std::to_string(hostUid) + " ";
  record.replace(0, head.size(), std::to_string(OBJ_PLAYER_FIGHTER) + " " + std::to_string(block) + " ");
  save_archive_c archive;
  archive.setText("ala", record);
  object_announce_s a;
  a.sender = a.owner = redId;
  a.uid = block;
  a.image = imageOf(archive);
  net_message_c m;
  ASSERT_TRUE(write(m, a));
  red.net.send(wordOf(OBJECT_ANNOUNCE), m, true, false, false);
  ASSERT_TRUE(pump([&] { return level.getObjects()->getObject(block) != nullptr; }));
  ghost = level.getObjects()->getObject(block);
  ASSERT_EQ(OBJ_SHADOW_FIGHTER, ghost->getType());

  auto requestHits = [&](int _count) {
    for (int i = 0; i < _count; ++i) {
      hit_s hit;
      hit.point = hostFighter->getPosition();
      hit.owner = hostId;
      hit.uid = hostUid;
      hit.damage = 1e30f;
      hit.shooter = block;
      net_message_c h;
      write(h, hit);
      red.net.send(wordOf(HIT_REQUEST), h, false, false, false);
    }
  };
  const size_t drops = session.droppedCount();
  redAt = hostFighter->getPosition() + vec3_c(1050.0f, 0, 0);
  ghost->setPosition(redAt);
  requestHits(20);
  ASSERT_TRUE(pump([&] { return session.droppedCount() >= drops + 20; }));
  EXPECT_FALSE(hostFighter->isKilled());
  EXPECT_FLOAT_EQ(100.0f, hostFighter->getEnergy());
  EXPECT_EQ(0, session.findRecord(redId)->kills);
  EXPECT_EQ(0, session.findRecord(hostId)->deaths);

  // Close by, at the pace of its gun: ten rounds take the host's fighter's 100.
  redAt = hostFighter->getPosition() + vec3_c(50.0f, 0, 0);
  for (int round = 0; round < 10 && !hostFighter->isKilled(); ++round) {
    const auto next = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    requestHits(1);
    ASSERT_TRUE(pump([&] { return std::chrono::steady_clock::now() >= next; }));
  }
  ASSERT_TRUE(pump([&] { return session.findRecord(redId)->kills == 1; }));
  EXPECT_EQ(1, session.findRecord(hostId)->deaths);

  core.changeState("menu", nullptr);
}

}  // namespace host_kill_credit_cases
}  // namespace
