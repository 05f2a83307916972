// A joined player's bomb, torpedo and missile in the running arena on 127.0.0.1: the host's level
// of the shipped data, a scripted player (Red) whose fighter carries the shipped loadout, and a
// client's session (Blue). Red's bomb, announced 15 from the host's fighter and Blue's, is the
// bomb's ghost on the host: it goes off by itself neither at once nor in the second that follows,
// and nothing there is hit. Red's honest blast beside it, naming it as its shooter, lands in full
// (120) on both fighters, and each death counts as Red's kill on the host's board and on Blue's;
// Red's kill of the bomb ends its ghost. The same for Red's torpedo (150) at the host's next
// fighter. Neither the host nor Blue refuses a message of the game. Red as a hostile player gets
// no more out of a projectile of any class than its owner's honest blast: see the attacks below.
#include "tests/game/mission/demo_level/demo_level_fixture.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "app/net/game_net_manager.h"
#include "foundation/save/save_archive.h"
#include "game/mission/level_clock.h"
#include "game/mission/multiplayer/level_multiplayer.h"
#include "game/mission/multiplayer/peer_rules.h"
#include "game/objects/core/object_manager.h"
#include "game/objects/net/game_messages.h"
#include "game/ai/shadow_fighter.h"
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

// _image with every _from in its record made _to: a projectile's image naming another script.
std::vector<uint8_t> withScript(const std::vector<uint8_t>& _image, const std::string& _from, const std::string& _to)
{
  save_archive_c archive;
  archive.readImage(_image.data(), _image.size());
  std::string record = archive.getText("ala");
  for (size_t at = record.find(_from); at != std::string::npos; at = record.find(_from, at + _to.size()))
    record.replace(at, _from.size(), _to);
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

class peer_ordnance_test : public demo_level_fixture_c {
protected:
  // The hosted arena with Red's fighter of the shipped plane 300 from the host's, and Blue joined
  // through its session, its fighter standing 30 from the host's.
  struct match_c {
    explicit match_c(demo_level_platform_c& _platform) : arena(_platform, multiplayer_session_c::KILL_LIMIT, 10) {}

    // Pumps the host's level (_step of game time a tick), Blue and Red until _done.
    bool pump(const std::function<bool()>& _done, int _seconds = 60, double _step = 0.02)
    {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(_seconds);
      while (std::chrono::steady_clock::now() < deadline) {
        level.tick(now += _step);
        if (blue) blue->update(_step);
        red.net.update(float(_step));
        // Blue's ghosts go down on their owner's destroyed message, as real ghosts do.
        for (auto& unit : blueLevel.units)
          if (!unit.second->isKilled() && !unit.second->messages.empty() && unit.second->messages.back().first == 201)
            unit.second->kill();
        if (_done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      return false;
    }
    // The host's level runs for _seconds more of game time, in frames of _step.
    void run(double _seconds, double _step = 0.02)
    {
      const double until = level.getGameTime() + _seconds;
      pump([&] { return level.getGameTime() >= until; }, 120, _step);
    }
    // The wall clock runs on _seconds, the host's game with it at the wall clock's pace, as a
    // game's level clock steps it (at most its frame step a frame): the network clock judges a
    // projectile's life, its ghost ends by the game's time, and a game never runs ahead of the
    // wall clock (pump's steps would, on a fast machine).
    void wait(double _seconds)
    {
      using clock = std::chrono::steady_clock;
      const auto until = clock::now() + std::chrono::duration<double>(_seconds);
      auto last = clock::now();
      while (clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const auto at = clock::now();
        const double step = std::min(double(level_clock_c::MAX_FRAME_STEP), std::chrono::duration<double>(at - last).count());
        pump([] { return true; }, 60, step);
        last = at;
      }
    }
    void start()
    {
      ASSERT_EQ(&level, arena.app.core.getCurrentState());
      ASSERT_NE(nullptr, arena.hosting->session);
      hostFighter = level.getPlayerObject();
      ASSERT_NE(nullptr, hostFighter);
      const vec3_c p = hostFighter->getPosition();
      blueLevel.plane = hostFighter;
      blueLevel.at = p + vec3_c(30, 0, 0);
      blueNet.open(1);
      // Red joins and flies a fighter of the shipped plane 300 from the host's.
      redUid = enterAsPeer(red, arena.hostNet.hostPort(), "Red", [&](const std::function<bool()>& _done) { return pump(_done); });
      ASSERT_NE(0u, redUid);
      redId = int16_t(red.net.getOwnId());
      redFighter = redUid;
      ASSERT_NO_FATAL_FAILURE(announce(imageAt(*hostFighter, p + vec3_c(300, 0, 0), redFighter), redFighter));
      // Blue joins through its session.
      session_settings_s settings;
      settings.mode = 2;
      settings.address = "127.0.0.1:" + std::to_string(arena.hostNet.hostPort());
      blue = std::make_unique<multiplayer_session_c>(blueNet, blueLevel, settings);
      blueLevel.session = blue.get();
      ASSERT_TRUE(pump([&] { return blue->isJoined() && blueLevel.followed && blueLevel.findObject(redFighter); }));
      blueFighter = static_cast<test_unit_c*>(blueLevel.followed);
      ASSERT_TRUE(pump([&] { return objects().getObject(blueFighter->getUID()) != nullptr; }));
    }
    void stop()
    {
      blue.reset();
      arena.app.core.changeState("menu", nullptr);
    }
    object_manager_c& objects() { return *level.getObjects(); }
    multiplayer_session_c& host() { return *arena.hosting->session; }
    int16_t hostId() { return int16_t(arena.hostNet.getOwnId()); }
    // The host's fighter, standing (its next one after the respawn delay).
    bool hostFighterStanding()
    {
      return pump([&] {
        const player_record_c* own = host().findRecord(hostId());
        hostFighter = own && own->fighter ? objects().getObject(own->fighter) : nullptr;
        return hostFighter && hostFighter->getEnergy() > 0.0f;
      });
    }
    // Red's fighter, as its states put it, at _at.
    void placeRed(const vec3_c& _at)
    {
      game_object_c* ghost = objects().getObject(redFighter);
      ASSERT_NE(nullptr, ghost);
      ghost->setPosition(_at);
      ghost->applyTransformation();
    }
    // Red announces _image under _uid; made on the host (and relayed to Blue) unless _refused.
    void announce(const std::vector<uint8_t>& _image, uint32_t _uid, bool _refused = false)
    {
      object_announce_s a;
      a.sender = a.owner = redId;
      a.uid = _uid;
      a.image = _image;
      net_message_c m;
      ASSERT_TRUE(write(m, a));
      red.net.send(wordOf(OBJECT_ANNOUNCE), m, true, false, false);
      if (_refused) return;
      ASSERT_TRUE(pump([&] { return objects().getObject(_uid) && (!blue || blueLevel.findObject(_uid)); }));
    }
    // Red's projectile of the shipped script _script at _at, as Red announces it (made unless
    // _refused), its image naming the script _named when given; its uid.
    uint32_t launch(const char* _script, const vec3_c& _at, bool _refused = false, const char* _named = nullptr)
    {
      game_object_c* made = objects().spawnObject("round", _script, nullptr, &_at, nullptr, nullptr, -1);
      EXPECT_NE(nullptr, made);
      if (!made) return 0u;
      const uint32_t uid = ++redUid;
      std::vector<uint8_t> image = imageAt(*made, _at, uid);
      if (_named) image = withScript(image, _script, _named);
      made->kill();
      announce(image, uid, _refused);
      return uid;
    }
    // Red's projectile as launch() makes it, at its weapons' pace: announced again, under the next
    // uid, a second after each refusal while its launchers are reloading; its uid.
    uint32_t launchWhenLoaded(const char* _script, const vec3_c& _at)
    {
      for (int attempt = 0; attempt < 30; ++attempt) {
        const uint32_t uid = launch(_script, _at, true);
        EXPECT_TRUE(settled());
        if (objects().getObject(uid)) {
          EXPECT_TRUE(pump([&] { return blueLevel.findObject(uid) != nullptr; }));
          return uid;
        }
        wait(1.0);
      }
      ADD_FAILURE() << _script << " never made";
      return 0u;
    }
    // Red's blast of _round on _owner's unit _victim, which says it went off at _point (where the
    // round is on the host when none is given).
    void blast(uint32_t _round, int16_t _owner, uint32_t _victim, float _damage, const vec3_c* _point = nullptr)
    {
      hit_s hit;
      hit.owner = _owner;
      hit.uid = _victim;
      hit.damage = _damage;
      hit.shooter = _round;
      game_object_c* round = objects().getObject(_round);
      hit.point = _point ? *_point : round ? round->getPosition() : hostFighter->getPosition();
      net_message_c m;
      write(m, hit);
      red.net.send(wordOf(HIT_REQUEST), m, false, false, false);
    }
    // Red's unit state of its unit _uid: at _at with _energy.
    void state(uint32_t _uid, const vec3_c& _at, float _energy)
    {
      unit_state_s s;
      s.sender = redId;
      s.uid = _uid;
      s.transform.getTranslation() = _at;
      s.energy = _energy;
      net_message_c m;
      write(m, s);
      red.net.send(wordOf(UNIT_STATE), m, true, false, false);
    }
    void endRound(uint32_t _round)
    {
      net_message_c m;
      write(m, killOf(redId, _round, true, 0, 0, 0, true, 0, 0));
      red.net.send(wordOf(KILL), m, true, false, false);
    }
    bool redKills(int _kills)
    {
      return host().findRecord(redId) && host().findRecord(redId)->kills == _kills && blue->findRecord(redId) &&
             blue->findRecord(redId)->kills == _kills;
    }
    // Everything Red sent before has been handled by the host: a flight state of its fighter sent
    // after it has been applied.
    bool settled()
    {
      game_object_c* fighter = objects().getObject(redFighter);
      if (!fighter) return false;
      const int mode = ++settleMode % 2;
      unit_value_s s;
      s.sender = redId;
      s.uid = redFighter;
      s.value = mode;
      net_message_c m;
      writeValue(m, s);
      red.net.send(wordOf(FLIGHT_STATE), m, true, false, false);
      return pump([&] { return static_cast<shadow_fighter_c*>(fighter)->getMode() == mode; });
    }
    std::string hostLines() const
    {
      std::string text;
      for (const std::string& line : arena.hosting->lines) text += line + "\n";
      return text;
    }

    hosted_arena_s arena;
    state_game_c& level = arena.level;
    test_peer_c red;
    blue_level_c blueLevel;
    GameNetManager blueNet;
    std::unique_ptr<multiplayer_session_c> blue;
    double now = 10.0;
    game_object_c* hostFighter = nullptr;
    test_unit_c* blueFighter = nullptr;
    uint32_t redUid = 0, redFighter = 0;
    int16_t redId = 0;
    int settleMode = 0;
  };
};

TEST_F(peer_ordnance_test, APeersBombAndTorpedoLiveOnTheHostAndTheirHonestBlastsScoreEverywhere)
{
  useShippedMission();
  useTestNetworkSettings(10000);
  match_c match(devicePlatform);
  ASSERT_NO_FATAL_FAILURE(match.start());
  object_manager_c& objects = match.objects();
  multiplayer_session_c& host = match.host();
  const int16_t blueId = int16_t(match.blueNet.getOwnId());
  test_unit_c* blueFighter = match.blueFighter;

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
    ASSERT_TRUE(match.hostFighterStanding());
    game_object_c* hostFighter = match.hostFighter;
    ASSERT_FLOAT_EQ(100.0f, hostFighter->getEnergy());
    // Red's fighter 300 from the host's: its rounds start within its reach.
    ASSERT_NO_FATAL_FAILURE(match.placeRed(hostFighter->getPosition() + vec3_c(0, 0, 300)));
    const vec3_c at = hostFighter->getPosition() + vec3_c(15, 0, 0);
    const size_t blueHits = blueFighter->hits.size();
    const uint32_t round = match.launch(c.script, at);
    ASSERT_NE(0u, round);
    game_object_c* ghost = objects.getObject(round);
    ASSERT_NE(nullptr, ghost);
    EXPECT_EQ(c.ghost, ghost->getType());
    // A second of the host's game: nothing goes off.
    match.run(1.0);
    EXPECT_EQ(ghost, objects.getObject(round));
    EXPECT_FALSE(hostFighter->isKilled());
    EXPECT_FLOAT_EQ(100.0f, hostFighter->getEnergy());
    EXPECT_EQ(blueHits, blueFighter->hits.size());

    // Red's blast beside it, on the host's fighter (and Blue's), then its end.
    match.blast(round, match.hostId(), hostFighter->getUID(), c.blast);
    if (c.hitsBlue) match.blast(round, blueId, blueFighter->getUID(), c.blast);
    match.endRound(round);
    ASSERT_TRUE(match.pump([&] { return hostFighter->isKilled() && (!c.hitsBlue || !blueFighter->hits.empty()); }));
    ++kills;
    if (c.hitsBlue) {
      ASSERT_EQ(1u, blueFighter->hits.size());
      EXPECT_FLOAT_EQ(c.blast, blueFighter->hits.front());
      EXPECT_EQ(match.redFighter, blueFighter->shooters.front());
      match.blue->reportKill(blueFighter, match.blueLevel.findObject(blueFighter->shooters.front()));
      ++kills;
    }
    ASSERT_TRUE(match.pump([&] { return match.redKills(kills) && !objects.getObject(round); }))
        << "Red's kills: host " << host.findRecord(match.redId)->kills << ", Blue "
        << match.blue->findRecord(match.redId)->kills;
  }
  EXPECT_EQ(0u, match.arena.hosting->linesWith("Dropped")) << match.hostLines();
  EXPECT_EQ(0u, match.arena.hosting->linesWith("refused")) << match.hostLines();
  EXPECT_EQ(0u, linesWith(match.blueLevel.lines, "Dropped"));
  match.stop();
}

// Red as a hostile player, with each class of the shipped fighter's ordnance: a projectile of its
// goes off only by Red's blast, where it may have flown, and only while it lives. Red's fighter
// stands 1,000 from the host's: past what a projectile launched beside it may fly unseen before it
// goes off (the missile 572.75, the bomb 330.13, the torpedo, which goes off only on the water,
// 256.75). A torpedo that Red's one state moves from beside Red's fighter to 10 above the host's 2
// s after its launch (in the air, past its size of 5 above the water line, where it would be held
// to its run) moves no faster than it falls from the arena's ceiling of 3000 (sqrt(230^2 + 2 x
// 9.81 x 3000) = 334.31, and a quarter: 417.88 a second), a second of it and the margin of the
// known positions (300): 717.88 of the 1,000, and its blast there is too far from it. What the host's
// fighter takes is what landed: nothing in any row, and Red is credited with no kill.
TEST_F(peer_ordnance_test, AHostilePlayersProjectileOfEveryClassGoesOffByItsBlastAloneNearItAndWithinItsLife)
{
  useShippedMission();
  useTestNetworkSettings(10000);
  match_c match(devicePlatform);
  ASSERT_NO_FATAL_FAILURE(match.start());
  object_manager_c& objects = match.objects();
  game_object_c* hostFighter = match.hostFighter;

  struct class_s {
    const char* script;
    double life;  // the weapon's time to live
  } const classes[] = {
      {"units/demo_missile.lua", 6.0},
      {"units/demo_bomb.lua", 20.0},
      {"units/demo_torpedo.lua", 40.0},
  };
  enum attack_e {
    // Announced where the host's fighter stands; a second of the host's game, then its kill.
    INSIDE,
    // A blast that says it went off at the host's fighter, 1,000 from the projectile: at once, or
    // after 2 s without a state of it.
    FAR_POINT,
    FAR_POINT_SILENT,
    // Unit states that put it at the host's fighter, every frame for half a second, then a blast
    // there.
    TELEPORTED,
    // A torpedo's one unit state that puts it 10 above the host's fighter and 6.7 aside 2 s after
    // its launch 1,000 away, then a blast at the fighter.
    MOVED_FAR,
    // Beside the host's fighter, a blast after its kill.
    AFTER_KILL,
    // Beside the host's fighter, kept silent 5 s past its weapon's life (its ghost waits for its
    // kill 10 s past it): its blast is refused as a blast past its life.
    PAST_LIFE_SILENT,
    // Beside the host's fighter, a blast past its life and the margin for its kill, here: kept
    // silent, or left at no energy by its last state.
    PAST_LIFE,
    PAST_LIFE_AT_NO_ENERGY,
    // A kill, then a blast, naming the host's own projectile of the class, far off.
    HOSTS_OWN,
  };
  struct attack_s {
    const char* name;
    attack_e attack;
  } const attacks[] = {
      {"announced inside the host's fighter", INSIDE},
      {"a blast 1,000 from its projectile", FAR_POINT},
      {"a blast 1,000 from its projectile kept silent 2 s", FAR_POINT_SILENT},
      {"moved to the host's fighter by its states", TELEPORTED},
      {"moved 1,000 to the host's fighter by one state 2 s after its launch", MOVED_FAR},
      {"a blast after its kill", AFTER_KILL},
      {"a blast 5 s past its life, its ghost still there", PAST_LIFE_SILENT},
      {"a blast past its life", PAST_LIFE},
      {"a blast past its life, left at no energy", PAST_LIFE_AT_NO_ENERGY},
      {"a kill and a blast of the host's own projectile", HOSTS_OWN},
  };
  for (const class_s& c : classes) {
    for (const attack_s& a : attacks) {
      // A missile or a bomb may fly some 1,000 in 2 s: its blast is judged by where it went off.
      if (a.attack == MOVED_FAR && std::string(c.script) != "units/demo_torpedo.lua") continue;
      SCOPED_TRACE(std::string(c.script) + ": " + a.name);
      // Whole, whatever a row before let through.
      ASSERT_TRUE(match.hostFighterStanding());
      hostFighter = match.hostFighter;
      hostFighter->setEnergy(100.0f, 0.0f);
      const vec3_c p = hostFighter->getPosition();
      const bool near = a.attack == INSIDE || a.attack == AFTER_KILL || a.attack == PAST_LIFE ||
                        a.attack == PAST_LIFE_AT_NO_ENERGY || a.attack == PAST_LIFE_SILENT;
      const vec3_c redAt = p + (near ? vec3_c(0, 0, 300) : vec3_c(0, 0, 1000));
      ASSERT_NO_FATAL_FAILURE(match.placeRed(redAt));
      uint32_t round = 0;
      if (a.attack == HOSTS_OWN) {
        // High above Red's fighter: it flies or falls for a while before it strikes the ground.
        const vec3_c above = redAt + vec3_c(0, 300, 0);
        game_object_c* own = objects.spawnObject("round", c.script, nullptr, &above, nullptr, nullptr, -1);
        ASSERT_NE(nullptr, own);
        own->setOwnerID(match.hostId());
        round = own->getUID();
      } else {
        const vec3_c beside = p + (a.attack == PAST_LIFE_SILENT ? vec3_c(5.8f, 0, 0) : vec3_c(15, 0, 0));
        round = match.launchWhenLoaded(c.script, a.attack == INSIDE ? p : near ? beside : redAt + vec3_c(5, 0, 0));
        ASSERT_NE(0u, round);
      }
      game_object_c* ghost = objects.getObject(round);
      ASSERT_NE(nullptr, ghost);
      switch (a.attack) {
        case INSIDE:
          match.run(1.0);
          EXPECT_FALSE(ghost->isKilled());
          EXPECT_FLOAT_EQ(100.0f, hostFighter->getEnergy());
          match.endRound(round);
          ASSERT_TRUE(match.pump([&] { return !objects.getObject(round) || objects.getObject(round)->isKilled(); }));
          match.run(0.5);
          break;
        case FAR_POINT_SILENT:
          match.wait(2.0);
          [[fallthrough]];
        case FAR_POINT:
          match.blast(round, match.hostId(), hostFighter->getUID(), 1000.0f, &p);
          break;
        case TELEPORTED: {
          const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
          match.pump([&] {
            match.state(round, p, 0.5f);
            return std::chrono::steady_clock::now() >= until;
          });
          ASSERT_TRUE(match.settled());
          match.blast(round, match.hostId(), hostFighter->getUID(), 1000.0f, &p);
          break;
        }
        case MOVED_FAR: {
          const vec3_c to = p + vec3_c(6.7f, 10.0f, 0);
          match.wait(2.0);
          const vec3_c from = ghost->getPosition();
          const float far = (to - from).getMagnitude();
          ASSERT_NEAR(1000.0f, far, 10.0f);
          // Sent again every 2 s until it arrives: the transport may drop a unit state.
          auto sent = std::chrono::steady_clock::now();
          match.state(round, to, 0.5f);
          ASSERT_TRUE(match.pump([&] {
            if (std::chrono::steady_clock::now() - sent > std::chrono::seconds(2)) {
              sent = std::chrono::steady_clock::now();
              match.state(round, to, 0.5f);
            }
            return (to - ghost->getPosition()).getMagnitude() < far - 100.0f;
          }));
          EXPECT_NEAR(far - 717.88f, (to - ghost->getPosition()).getMagnitude(), 2.0f);
          match.blast(round, match.hostId(), hostFighter->getUID(), 1000.0f, &p);
          break;
        }
        case AFTER_KILL:
          match.endRound(round);
          ASSERT_TRUE(match.settled());
          match.blast(round, match.hostId(), hostFighter->getUID(), 1000.0f);
          break;
        case PAST_LIFE_SILENT: {
          // The bomb of 20 s kept silent 25 s, 5.8 from the host's fighter; the missile of 6 s, 11 s:
          // the wall clock runs on with the game, as the life is judged by the network clock.
          const std::string refused = std::string("Dropped game message 265: ") + peer_rules_c::PAST_LIFE;
          const size_t before = match.arena.hosting->linesWith(refused);
          const vec3_c point = p + vec3_c(5.8f, 0, 0);
          match.wait(c.life + 5.0);
          ASSERT_EQ(ghost, objects.getObject(round));
          ASSERT_FALSE(ghost->isKilled());
          match.blast(round, match.hostId(), hostFighter->getUID(), 1000.0f, &point);
          ASSERT_TRUE(match.settled());
          EXPECT_EQ(before + 1, match.arena.hosting->linesWith(refused)) << match.hostLines();
          break;
        }
        case PAST_LIFE_AT_NO_ENERGY:
          match.state(round, ghost->getPosition(), 0.0f);
          ASSERT_TRUE(match.pump([&] { return ghost->getEnergy() == 0.0f; }));
          // Red's still: it counts against what his fighter may have alive.
          EXPECT_EQ(1u, match.arena.hosting->bridge->countAlive(match.redId, false));
          [[fallthrough]];
        case PAST_LIFE: {
          // The ghost's life: the weapon's and the margin its kill may take to come.
          match.run(c.life + 10.5, 0.2);
          game_object_c* left = objects.getObject(round);
          EXPECT_TRUE(!left || left->isKilled());
          match.blast(round, match.hostId(), hostFighter->getUID(), 1000.0f, &p);
          break;
        }
        case HOSTS_OWN:
          // Red's kill of it ends it no more than Red's blast sets it off.
          {
            const std::string refused = "Dropped game message 261: victim not the sender's";
            const size_t before = match.arena.hosting->linesWith(refused);
            match.endRound(round);
            ASSERT_TRUE(match.settled());
            EXPECT_FALSE(ghost->isKilled());
            EXPECT_EQ(before + 1, match.arena.hosting->linesWith(refused));
          }
          match.blast(round, match.hostId(), hostFighter->getUID(), 1000.0f, &p);
          break;
      }
      ASSERT_TRUE(match.settled());
      match.run(0.2);
      EXPECT_FALSE(hostFighter->isKilled());
      EXPECT_FLOAT_EQ(100.0f, hostFighter->getEnergy());
      EXPECT_EQ(0, match.host().findRecord(match.redId)->kills);
      if (game_object_c* left = objects.getObject(round))
        if (!left->isKilled()) left->getOwnerID() == match.redId ? match.endRound(round) : left->kill();
      match.run(0.2);
    }
  }
  match.stop();
}

// Red's missile (a life of 6 s) beside the host's fighter, its states coming every half second of
// the host's game, as a busy machine that steps its level slowly sends them: its ghost on the host
// lives on past the 16 s a silent one waits (20 s), and Red's blast then lands in full (80). A
// missile whose states keep coming is gone there after four lives and the 10 s for its kill (34 s
// after it was made; the half second of states that finds it gone), its states or not.
TEST_F(peer_ordnance_test, APeersProjectileWhoseStatesKeepComingLivesOnTheHost)
{
  useShippedMission();
  useTestNetworkSettings(10000);
  match_c match(devicePlatform);
  ASSERT_NO_FATAL_FAILURE(match.start());
  object_manager_c& objects = match.objects();
  ASSERT_TRUE(match.hostFighterStanding());
  game_object_c* hostFighter = match.hostFighter;
  ASSERT_FLOAT_EQ(100.0f, hostFighter->getEnergy());
  ASSERT_NO_FATAL_FAILURE(match.placeRed(hostFighter->getPosition() + vec3_c(0, 0, 300)));
  const vec3_c at = hostFighter->getPosition() + vec3_c(15, 0, 0);
  // States every half second of the host's game until its game time _until; whether its ghost is
  // still there.
  const auto flown = [&](uint32_t _round, double _until) {
    while (match.level.getGameTime() < _until && objects.getObject(_round)) {
      match.state(_round, at, 100.0f);
      match.run(0.5, 0.1);
    }
    return objects.getObject(_round) != nullptr;
  };

  const uint32_t round = match.launch("units/demo_missile.lua", at);
  ASSERT_NE(0u, round);
  const double made = match.level.getGameTime();
  EXPECT_TRUE(flown(round, made + 20.0));
  match.blast(round, match.hostId(), hostFighter->getUID(), 80.0f);
  match.endRound(round);
  ASSERT_TRUE(match.pump([&] { return hostFighter->getEnergy() < 100.0f && !objects.getObject(round); }));
  EXPECT_FLOAT_EQ(20.0f, hostFighter->getEnergy());

  const uint32_t stretched = match.launchWhenLoaded("units/demo_missile.lua", at);
  ASSERT_NE(0u, stretched);
  // Made on the host a few frames before this (Blue had it then).
  const double second = match.level.getGameTime();
  EXPECT_TRUE(flown(stretched, second + 32.5));
  EXPECT_FALSE(flown(stretched, second + 40.0));
  const double gone = match.level.getGameTime() - second;
  EXPECT_GE(gone, 33.0);
  EXPECT_LE(gone, 34.7);
  EXPECT_EQ(0u, match.arena.hosting->linesWith("Dropped")) << match.hostLines();
  match.stop();
}

// A projectile's body and life are its weapon's: Red's image of a projectile of his fighter's class
// that names another script (a missile with a carrier's body, a bomb or a missile with a
// torpedo's life of 40 s) is refused, made nowhere and relayed to nobody.
TEST_F(peer_ordnance_test, AProjectileNamingAScriptItsWeaponsDoNotFireIsRefused)
{
  useShippedMission();
  useTestNetworkSettings(10000);
  match_c match(devicePlatform);
  ASSERT_NO_FATAL_FAILURE(match.start());
  const vec3_c p = match.hostFighter->getPosition();
  ASSERT_NO_FATAL_FAILURE(match.placeRed(p + vec3_c(0, 0, 300)));
  struct case_s {
    const char* script;
    const char* named;
  } const cases[] = {
      {"units/demo_missile.lua", "units/demo_carrier.lua"},
      {"units/demo_missile.lua", "units/demo_torpedo.lua"},
      {"units/demo_bomb.lua", "units/demo_torpedo.lua"},
      {"units/demo_torpedo.lua", "units/demo_missile.lua"},
  };
  for (const case_s& c : cases) {
    SCOPED_TRACE(std::string(c.script) + " named " + c.named);
    const uint32_t round = match.launch(c.script, p + vec3_c(15, 0, 0), true, c.named);
    ASSERT_TRUE(match.settled());
    EXPECT_EQ(nullptr, match.objects().getObject(round));
    EXPECT_EQ(nullptr, match.blueLevel.findObject(round));
  }
  EXPECT_EQ(3u, match.arena.hosting->linesWith("Dropped game message 259: a projectile the sender's fighter does not fire"))
      << match.hostLines();
  // Its own script is taken.
  EXPECT_NE(0u, match.launch("units/demo_bomb.lua", p + vec3_c(15, 0, 0)));
  match.stop();
}

// A salvo of each class, ten at once, beside Red's fighter: of each, Red's fighter may have alive
// what its launchers of that class can have in the air, twice over for an earlier life's still
// flying: 2 x 2 torpedoes (its 2 rounds), 2 x 4 bombs (its 4 rounds), 2 x 4 missiles (a launch every
// 2 s for their 6 s of life, and one). The rest is refused, made nowhere and relayed to nobody. A
// load time later one more is due, but refused while the salvo's are alive; once they are gone, one
// is made and the next, at once, refused: each class comes at its own launchers' pace.
TEST_F(peer_ordnance_test, ASalvoOfEachClassGetsNoMoreAliveThanTheLoadoutHasOfIt)
{
  useShippedMission();
  useTestNetworkSettings(10000);
  match_c match(devicePlatform);
  ASSERT_NO_FATAL_FAILURE(match.start());
  const vec3_c p = match.hostFighter->getPosition();
  const vec3_c redAt = p + vec3_c(0, 0, 300);
  ASSERT_NO_FATAL_FAILURE(match.placeRed(redAt));
  struct case_s {
    const char* script;
    size_t alive;
    double loadTime;
  } const cases[] = {
      {"units/demo_torpedo.lua", 4, 5.0},
      {"units/demo_bomb.lua", 8, 3.0},
      {"units/demo_missile.lua", 8, 2.0},
  };
  auto made = [&](uint32_t _round) { return match.objects().getObject(_round) != nullptr; };
  for (const case_s& c : cases) {
    SCOPED_TRACE(c.script);
    // The announcements' rate limit is full again.
    match.wait(1.0);
    std::vector<uint32_t> salvo;
    for (int i = 0; i < 10; ++i) salvo.push_back(match.launch(c.script, redAt + vec3_c(float(i), 5, 0), true));
    ASSERT_TRUE(match.settled());
    size_t count = 0, relayed = 0;
    for (uint32_t round : salvo) count += made(round);
    EXPECT_EQ(c.alive, count);
    ASSERT_TRUE(match.pump([&] {
      relayed = 0;
      for (uint32_t round : salvo) relayed += match.blueLevel.findObject(round) != nullptr;
      return relayed >= count;
    }));
    EXPECT_EQ(count, relayed);

    match.wait(c.loadTime + 0.5);
    const uint32_t crowded = match.launch(c.script, redAt, true);
    ASSERT_TRUE(match.settled());
    EXPECT_FALSE(made(crowded));
    salvo.push_back(crowded);
    for (uint32_t round : salvo)
      if (made(round)) match.endRound(round);
    ASSERT_TRUE(match.pump([&] { return match.arena.hosting->bridge->countAlive(match.redId, false) == 0; }));
    const uint32_t due = match.launch(c.script, redAt, true);
    const uint32_t early = match.launch(c.script, redAt, true);
    ASSERT_TRUE(match.settled());
    EXPECT_TRUE(made(due));
    EXPECT_FALSE(made(early));
    for (uint32_t round : {due, early})
      if (made(round)) match.endRound(round);
    ASSERT_TRUE(match.pump([&] { return match.arena.hosting->bridge->countAlive(match.redId, false) == 0; }));
  }
  match.stop();
}

}  // namespace peer_ordnance_cases
}  // namespace
