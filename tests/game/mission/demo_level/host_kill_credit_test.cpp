// The host's own kill of a joined player, through the running arena on 127.0.0.1: the host's
// fighter hits the joined player's ghost, the ghost forwards the hit to its owner and the host
// remembers it; the owner reports its fighter's death naming the host's fighter, and the host's
// record gains the kill. Without the hit the same report scores nothing. The host's missile's blast
// on the ghost names the missile's launcher, so that its kill, reported once the missile is gone,
// is the host's as well.
#include "tests/game/mission/demo_level/demo_level_fixture.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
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
  const uint32_t block = enterAsPeer(red, hostNet.hostPort(), "Red", pump);
  ASSERT_NE(0u, block);
  const int16_t redId = int16_t(red.net.getOwnId());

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

  // Red's third fighter stands 60 from the host's, and the host's missile, launched by its fighter,
  // ends beside it as at the end of its life: its blast reaches the ghost, which hands the hit to
  // Red naming the missile's launcher. Red reports its fighter's death, naming that shooter, once
  // the missile is gone here: the kill is the host's.
  const auto again = std::chrono::steady_clock::now() + std::chrono::duration<double>(multiplayer_session_c::RESPAWN_DELAY);
  ASSERT_TRUE(pump([&] { return std::chrono::steady_clock::now() > again; }));
  ASSERT_NO_FATAL_FAILURE(announce(block + 2));
  ghost = level.getObjects()->getObject(block + 2);
  const vec3_c at = hostFighter->getPosition() + vec3_c(0, 0, 60.0f);
  ghost->setPosition(at);
  ghost->applyTransformation();
  game_object_c* missile = level.getObjects()->spawnObject("somemissile", "units/demo_missile.lua", nullptr, &at);
  ASSERT_NE(nullptr, missile);
  ASSERT_EQ(OBJ_MISSILE, missile->getType());
  missile->setParent(hostFighter);
  missile->setOwnerID(hostId);
  const uint32_t missileUid = missile->getUID();
  EXPECT_TRUE(missile->hit(1.0e7f, nullptr, &at));
  ASSERT_TRUE(pump([&] { return red.count(HIT_DELIVERY) == 2 && !level.getObjects()->getObject(missileUid); }));
  hit_s delivered;
  net_message_c body;
  body.appendBytes(red.last(HIT_DELIVERY)->payload.data(), red.last(HIT_DELIVERY)->payload.size());
  const char* why = nullptr;
  ASSERT_TRUE(read(body, delivered, why));
  EXPECT_EQ(block + 2, delivered.uid);
  EXPECT_EQ(hostFighter->getUID(), delivered.shooter);
  ASSERT_NO_FATAL_FAILURE(reportDeath(block + 2, 3));
  EXPECT_EQ(2, session.findRecord(hostId)->kills);
  EXPECT_EQ(0u, hosting.linesWith("Dropped"));

  core.changeState("menu", nullptr);
}

// Red's fighter of the shipped plane (one barrel firing a round of 10 every 0.1 s, range 800),
// announced 1050 from the host's standing fighter, sends 20 hit requests of 1e30 in one frame: its
// hits reach 800 and the 71.875 its limit of 287.5 flies in 0.25 s, so none lands and nobody scores.
// From 800, the guns' range, 20 in one frame land its budget, half a second of its gun and a round
// (50 + 10), and the host's fighter lives. Brought 50 away, its rounds one each 0.1 s or more
// (the pace of its gun) bring the host's fighter (energy 100) down and Red scores the kill.
// Before all that, Red announces a fighter whose record names the jet's unit script as its plane,
// with the jet's gun and missile launcher to lend (a budget of 150 from 140 a second, 80 a hit): it
// is refused with one line, and its 20 hits from 800 in one frame land nothing.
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
  const uint32_t block = enterAsPeer(red, hostNet.hostPort(), "Red", pump);
  ASSERT_NE(0u, block);
  const int16_t redId = int16_t(red.net.getOwnId());

  // Red's fighter: the host's fighter's record under Red's uid, naming the plane script _plane.
  save_archive_c sent;
  const std::vector<uint8_t> hostImage = level_multiplayer_c::objectImage(*hostFighter);
  sent.readImage(hostImage.data(), hostImage.size());
  const std::string hostRecord = sent.getText("ala");
  auto announceRed = [&](const std::string& _plane) {
    std::string record = hostRecord;
    const std::string head = std::to_string(OBJ_PLAYER_FIGHTER) + " " + std::to_string(hostUid) + " ";
    record.replace(0, head.size(), std::to_string(OBJ_PLAYER_FIGHTER) + " " + std::to_string(block) + " ");
    const std::string shipped = "planes/demo_fighter.lua";
    const size_t plane = record.find(shipped);
    ASSERT_NE(std::string::npos, plane);
    record.replace(plane, shipped.size(), _plane);
    save_archive_c archive;
    archive.setText("ala", record);
    object_announce_s a;
    a.sender = a.owner = redId;
    a.uid = block;
    a.image = imageOf(archive);
    net_message_c m;
    ASSERT_TRUE(write(m, a));
    red.net.send(wordOf(OBJECT_ANNOUNCE), m, true, false, false);
  };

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
  // The jet's unit script named as the plane: refused, with one line; its hits land nothing.
  size_t drops = session.droppedCount();
  ASSERT_NO_FATAL_FAILURE(announceRed("units/demo_jet.lua"));
  ASSERT_TRUE(pump([&] { return session.droppedCount() > drops || level.getObjects()->getObject(block); }));
  EXPECT_EQ(nullptr, level.getObjects()->getObject(block));
  EXPECT_EQ(1u, hosting.linesWith("\"units/demo_jet.lua\" named as a fighter's plane is no plane"));
  ghost = level.getObjects()->getObject(block);
  redAt = hostFighter->getPosition() + vec3_c(800.0f, 0, 0);
  requestHits(20);
  // Then a match end, which only a host sends: refused with a line once the 20 before it have been
  // handled.
  match_over_s end;
  end.sender = redId;
  net_message_c endBody;
  write(endBody, end);
  red.net.send(wordOf(MATCH_OVER), endBody, false, false, false);
  ASSERT_TRUE(pump([&] { return hosting.linesWith("match end from a client") == 1; }));
  ghost = nullptr;
  EXPECT_FALSE(hostFighter->isKilled());
  EXPECT_FLOAT_EQ(100.0f, hostFighter->getEnergy());
  EXPECT_EQ(0, session.findRecord(hostId)->deaths);

  ASSERT_NO_FATAL_FAILURE(announceRed("planes/demo_fighter.lua"));
  ASSERT_TRUE(pump([&] { return level.getObjects()->getObject(block) != nullptr; }));
  ghost = level.getObjects()->getObject(block);
  ASSERT_EQ(OBJ_SHADOW_FIGHTER, ghost->getType());

  drops = session.droppedCount();
  redAt = hostFighter->getPosition() + vec3_c(1050.0f, 0, 0);
  ghost->setPosition(redAt);
  requestHits(20);
  ASSERT_TRUE(pump([&] { return session.droppedCount() >= drops + 20; }));
  EXPECT_FALSE(hostFighter->isKilled());
  EXPECT_FLOAT_EQ(100.0f, hostFighter->getEnergy());
  EXPECT_EQ(0, session.findRecord(redId)->kills);
  EXPECT_EQ(0, session.findRecord(hostId)->deaths);

  // From 800 in one frame, once the host takes 16 hit requests at once again (it takes 120 a
  // second): of the 16 it takes, the budget's 60 land (a little more if they came over a few of
  // the host's frames, its gun's 100 a second filling it meanwhile); the fighter lives.
  redAt = hostFighter->getPosition() + vec3_c(800.0f, 0, 0);
  const auto refilled = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  ASSERT_TRUE(pump([&] { return std::chrono::steady_clock::now() >= refilled; }));
  requestHits(20);
  // Then a time message, which only a host sends: refused with a line once the 20 before it
  // have been handled.
  time_s time;
  time.sender = redId;
  net_message_c timeBody;
  write(timeBody, time);
  red.net.send(wordOf(TIME), timeBody, false, false, false);
  ASSERT_TRUE(pump([&] { return hosting.linesWith("time from a client") == 1; }));
  EXPECT_FALSE(hostFighter->isKilled());
  EXPECT_LE(hostFighter->getEnergy(), 40.0f + 1e-3f);
  EXPECT_GT(hostFighter->getEnergy(), 0.0f);
  EXPECT_EQ(0, session.findRecord(redId)->kills);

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

// Every script of the shipped data folder named as a fighter's plane, each twice: only the shipped
// plane and a copy of it in a folder of its own are taken, with the plane's loadout (a top speed
// of 200, 230 diving; a round of 10; the level's missile, bomb and torpedo). The configuration, the menu, the heads-up displays, the
// levels and their helper scripts (the dogfight's enemy and wingman among them) and every unit
// (the jet, the missile, the boats, the helicopter...) fly no fighter, each refused with one line
// however often and however spelt it is named. Names that are no file leave a few lines at most.
TEST_F(host_kill_credit_test, OnlyAPlaneScriptOfThePlayersFighterIsAFightersPlane)
{
  useShippedMission();
  useTestNetworkSettings(5000);
  const std::filesystem::path data(VO_GAME_DATA_DIR), work = dir / "work";
  std::filesystem::copy(data / "menu", work / "menu", std::filesystem::copy_options::recursive);
  std::filesystem::create_directories(work / "hangar");
  std::filesystem::copy_file(data / "planes" / "demo_fighter.lua", work / "hangar" / "spare_fighter.lua");
  hosted_arena_s arena(devicePlatform, multiplayer_session_c::KILL_LIMIT, 10);
  // The shipped configuration in place of the fixture's, once the game has started.
  std::filesystem::copy_file(data / "config.lua", work / "config.lua", std::filesystem::copy_options::overwrite_existing);
  ASSERT_EQ(&arena.level, arena.app.core.getCurrentState());
  ASSERT_NE(nullptr, arena.hosting->bridge);
  level_multiplayer_c& bridge = *arena.hosting->bridge;

  std::vector<std::string> scripts;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(work))
    if (entry.is_regular_file() && entry.path().extension() == ".lua")
      scripts.push_back(entry.path().lexically_relative(work).generic_string());
  std::sort(scripts.begin(), scripts.end());
  // Each kind of script is among them.
  for (const char* kind : {"config.lua", "menu/menu.lua", "hud/demo_fighter_hud.lua", "hud/dogfight_hud.lua",
                           "levels/initialize.lua", "levels/loaders.lua", "levels/mission_end.lua",
                           "levels/arena/arena.lua", "levels/dogfight/enemy.lua", "levels/dogfight/wingman.lua",
                           "units/demo_jet.lua", "units/demo_missile.lua", "units/demo_boat.lua",
                           "units/demo_carrier.lua", "units/demo_helicopter.lua", "units/demo_soldier.lua",
                           "planes/demo_fighter.lua", "hangar/spare_fighter.lua"})
    EXPECT_NE(scripts.end(), std::find(scripts.begin(), scripts.end(), kind)) << kind;

  // The line of a script that is no plane, or of one that does not read as a script alone.
  auto linesOf = [&](const std::string& _file) {
    return arena.hosting->linesWith("The script \"" + _file + "\" named as a fighter's plane is no plane") +
           arena.hosting->linesWith("The plane \"" + _file + "\" of a fighter could not be read");
  };
  // The third time each is named in capitals (the data folder finds it all the same), after the
  // spare plane's file has been made a jet's: what was read is kept, however it is spelt.
  auto spelt = [](const std::string& _file, int _pass) {
    std::string name = _file;
    if (_pass == 2)
      for (size_t i = 0; i + 4 < name.size(); ++i) name[i] = char(std::toupper(static_cast<unsigned char>(name[i])));
    return name;
  };
  for (int pass = 0; pass < 3; ++pass) {
    if (pass == 2) {
      std::ofstream jet(work / "hangar" / "spare_fighter.lua", std::ios::app);
      jet << "\ntype = \"jet_plane_c\"\n";
    }
    for (const std::string& file : scripts) {
      script_c plane;
      plane.load(spelt(file, pass).c_str(), nullptr, "energy = 100");
      game_object_c named(7, OBJ_PLAYER_FIGHTER, "f", &plane, nullptr, 0, nullptr);
      fighter_loadout_s loadout;
      const bool isPlane = file == "planes/demo_fighter.lua" || file == "hangar/spare_fighter.lua";
      ASSERT_EQ(isPlane, bridge.loadoutOf(level_multiplayer_c::objectImage(named), loadout)) << spelt(file, pass);
      if (isPlane) {
        EXPECT_FLOAT_EQ(230.0f, loadout.topSpeed) << file;
        EXPECT_FLOAT_EQ(10.0f, loadout.roundDamage) << file;
        // The level's missile, bomb and torpedo, each of the class its projectile's script names:
        // the missile's engine of 350; what the fall of the bomb, and of the torpedo in the air,
        // from the arena's ceiling of 3000 adds to the fighter's 230 (sqrt(230^2 + 2 x 9.81 x
        // 3000) - 230 = 104.30525; their lives of 20 and 40 s and their drag of 0.02, which would
        // hold them at 490.5, allow more); the torpedo's run of 30 on the water; their blasts and
        // blast radii.
        const fighter_loadout_s::launch_s launches[] = {
            {OBJ_MISSILE, 350.0f, 80.0f, 30.0f},
            {OBJ_WW2BOMB, 104.30525f, 120.0f, 25.0f},
            {OBJ_TORPEDO, 30.0f, 150.0f, 15.0f, {}, 0.0f, 0, 0.0f, 104.30525f}};
        ASSERT_EQ(std::size(launches), loadout.launches.size()) << file;
        for (size_t i = 0; i < std::size(launches); ++i) {
          EXPECT_EQ(launches[i].type, loadout.launches[i].type) << file << " " << i;
          EXPECT_FLOAT_EQ(launches[i].speed, loadout.launches[i].speed) << file << " " << i;
          EXPECT_FLOAT_EQ(launches[i].damage, loadout.launches[i].damage) << file << " " << i;
          EXPECT_FLOAT_EQ(launches[i].range, loadout.launches[i].range) << file << " " << i;
          EXPECT_FLOAT_EQ(launches[i].fall, loadout.launches[i].fall) << file << " " << i;
        }
      }
    }
  }
  // One line each, at its first naming: the script is run once, however often and however spelt
  // it is named.
  for (const std::string& file : scripts) {
    const bool isPlane = file == "planes/demo_fighter.lua" || file == "hangar/spare_fighter.lua";
    EXPECT_EQ(isPlane ? 0u : 1u, linesOf(file)) << file;
    EXPECT_EQ(0u, linesOf(spelt(file, 2))) << file;
  }
  // Names that are no file, forty of them each named twice: sixteen lines, and one that says the
  // others are not logged.
  for (int pass = 0; pass < 2; ++pass)
    for (int i = 0; i < 40; ++i) {
      const std::string file = "planes/made_up_" + std::to_string(i) + ".lua";
      script_c plane;
      plane.load(file.c_str(), nullptr, "energy = 100");
      game_object_c named(7, OBJ_PLAYER_FIGHTER, "f", &plane, nullptr, 0, nullptr);
      fighter_loadout_s loadout;
      EXPECT_FALSE(bridge.loadoutOf(level_multiplayer_c::objectImage(named), loadout)) << file;
    }
  EXPECT_EQ(level_multiplayer_c::NO_FILE_LINES, arena.hosting->linesWith("\"planes/made_up_"));
  EXPECT_EQ(1u, arena.hosting->linesWith(level_multiplayer_c::NO_FILE_FURTHER));
  arena.app.core.changeState("menu", nullptr);
}

}  // namespace host_kill_credit_cases
}  // namespace
