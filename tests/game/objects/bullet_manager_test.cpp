// Bullets: ray lengths and their clamps, the end at the range, flying on through the shooter's
// family, water crossings, damage factors and their gates, hit-effect throttling, remote bullets
// and network games, fly-by sounds, recycled records with their views, and the configuration.

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "app/net/game_net_manager.h"
#include "foundation/fs/vfs.h"
#include "foundation/math/color.h"
#include "scene/geom_object.h"
#include "tests/foundation/fs/memory_fs.h"
#include "tests/game/objects/bullet_fixture.h"

namespace {

const char* const SPARK_HITS =
    "spark = {q7e = 'spark.q7e'}\n"
    "default_bullet_hits = {'spark'}\n";

class bullet_test : public ::testing::Test, public bullet_fixture_c {
protected:
  // Bullet type 3 with one view, a small box saved as "fx/tracer.vo" in _fs.
  void configureTracer(memory_fs_c& _fs)
  {
    const color_c white(1, 1, 1);
    std::unique_ptr<null_object_c> tracer(geom_object_c::createBox("tracer", vec3_c(0.1f, 0.1f, 1), &white));
    tracer->save("fx/tracer.vo", &_fs);
    configure(
        "views = {'fx/tracer.vo'}\n"
        "t = {type = 3, mask = 16, speed = 100, range = 50, views = 'views'}\n"
        "bullet_types = {'t'}\n");
  }
  size_t visuals(const std::string& _file) const
  {
    size_t n = 0;
    for (const std::string& line : fx.log) n += line.rfind("visual " + _file, 0) == 0;
    return n;
  }
  size_t sounds() const
  {
    size_t n = 0;
    for (const std::string& line : fx.log) n += line.rfind("sound ", 0) == 0;
    return n;
  }
};

// A transport that is open and records what it is asked to send.
class recording_net_c : public GameNetManager {
public:
  explicit recording_net_c(uint16_t _id) { ownId = _id; }
  bool isOpen() const override { return open; }
  void send(uint16_t _word, const net_message_c& _message, bool _relay, bool _scramble, bool _flag4000) override
  {
    words.push_back(_word);
    relays.push_back(_relay);
    scrambled = scrambled || _scramble;
    messages.push_back(_message);
  }
  bool open = true;
  bool scrambled = false;
  std::vector<uint16_t> words;
  std::vector<bool> relays;
  std::vector<net_message_c> messages;
};

TEST(bullet_rays, TheRayCoversOneNominalSubStepWithinTenAndTheRange) {
  const struct {
    double subStep;
    float speed, range, shooterSpeed;
    float expected;
  } rows[] = {
      {0.0, 500, 300, 0, 10},      // sub-stepping off: 10
      {0.0, 500, 7, 0, 7},         // ... or the range when shorter
      {0.04, 500, 300, 0, 22},     // 1.1 x one sub-step
      {0.04, 100, 300, 150, 11},   // the shooter's speed adds to the bullet's
      {0.04, 100, 300, 0, 10},     // never below 10
      {0.04, 1000, 30, 0, 30},     // never past the range
      {0.04, 100, 5, 0, 5},        // the range wins over the lower bound
      {0.04, 100, -5, 0, 0},       // a negative range: no ray backwards
  };
  for (const auto& row : rows) {
    bullet_fixture_c f;
    f.level.subStep = row.subStep;
    f.configure("t = {type = 4, mask = 16, speed = " + std::to_string(row.speed) +
                ", range = " + std::to_string(row.range) + "}\nbullet_types = {'t'}\n");
    hit_log_object_c* shooter = f.target(10);
    shooter->setLinearVelocity(vec3_c(row.shooterSpeed, 0, 0));
    f.fire(4, vec3_c(0, 0, 0), row.shooterSpeed > 0 ? shooter : nullptr);
    ASSERT_EQ(1u, f.bullets->getLiveBullets().size());
    EXPECT_NEAR(row.expected, f.rayLength(), 1e-3f) << row.subStep << " " << row.speed << " " << row.range;
    EXPECT_NEAR(row.speed + row.shooterSpeed, f.bullets->getLiveBullets().front()->speed, 1e-3f);
  }
}

TEST_F(bullet_test, AShortRangeBulletEndsOncePastItsRangeLessAHundredth) {
  level.subStep = 0.0;
  configure(BULLET_CONFIG);
  fire(2, vec3_c(0, 0, 0));
  EXPECT_NEAR(7.0f, rayLength(), 1e-5f);
  const auto& live = bullets->getLiveBullets();

  step(0.06);  // 6 flown: the ray reaches from there to the range
  ASSERT_EQ(1u, live.size());
  vec3_c origin, vector;
  live.front()->ray->getRay(origin, vector);
  EXPECT_NEAR(6.0f, origin.z, 1e-4f);
  EXPECT_NEAR(1.0f, vector.z, 1e-4f);

  step(0.00985);  // 6.985
  EXPECT_EQ(1u, live.size());
  step(0.0001);  // 6.995
  EXPECT_TRUE(live.empty());
  EXPECT_FALSE(bullets->getType(2)->freeRecords.front()->ray->isEnabled());
}

TEST_F(bullet_test, ABulletFiredInsideItsShooterFliesOnPastItsFamily) {
  configure(BULLET_CONFIG);
  hit_log_object_c* shooter = target(10);
  hit_log_object_c* turret = target(11);  // a child of the shooter
  hit_log_object_c* other = target(12);
  turret->setParent(shooter);
  box(shooter, vec3_c(0, 0, 0));
  box(turret, vec3_c(0, 0, 25));
  box(other, vec3_c(0, 0, 59));
  fire(1, vec3_c(0, 0, 0), shooter);
  // Rays [0, 22], [20, 42], [40, 62]: the shooter, then its turret are hit and passed.
  step(0.04);
  step(0.04);
  EXPECT_EQ(1u, bullets->getLiveBullets().size());
  step(0.04);
  EXPECT_TRUE(bullets->getLiveBullets().empty());
  EXPECT_TRUE(shooter->hits.empty());
  EXPECT_TRUE(turret->hits.empty());
  ASSERT_EQ(1u, other->hits.size());
  EXPECT_EQ(shooter, other->hits[0].by);
  EXPECT_NEAR(58.0f, other->hits[0].point.z, 1e-3f);
}

TEST_F(bullet_test, ABulletCrossingTheWaterPlaysOneWaterEffectAndFliesOn) {
  level.subStep = 0.0;  // rays of 10 that overlap from one step to the next
  configure(std::string(BULLET_CONFIG) + SPARK_HITS +
            "water = {material = 2, q7e = 'splash.q7e'}\n"
            "default_bullet_hits = {'spark', 'water'}\n");
  fire(1, vec3_c(0, 4, 0), nullptr, vec3_c(0, -1, 1));
  for (int i = 0; i < 20; ++i) step(0.002);  // one unit per step
  EXPECT_EQ(1u, bullets->getLiveBullets().size());
  ASSERT_EQ(std::vector<std::string>{"visual splash.q7e 0 0 4"}, fx.log);
  EXPECT_TRUE(bullets->getLiveBullets().front()->waterCrossed);

  // A bullet fired from the surface itself never crosses it.
  fx.log.clear();
  fire(1, vec3_c(10, 0, 0), nullptr, vec3_c(0, -1, 1));
  for (int i = 0; i < 5; ++i) step(0.002);
  EXPECT_TRUE(fx.log.empty());

  // Without a material-2 entry the default lists play.
  fx.log.clear();
  bullet_fixture_c plain;
  plain.level.subStep = 0.0;
  plain.configure(std::string(BULLET_CONFIG) + SPARK_HITS);
  plain.fire(1, vec3_c(0, 4, 0), nullptr, vec3_c(0, -1, 1));
  plain.step(0.002);
  EXPECT_EQ(std::vector<std::string>{"visual spark.q7e 0 0 4"}, plain.fx.log);
}

TEST_F(bullet_test, DamageIsTheTypesPowerATenthForFriendsAndWithoutAShooter) {
  configure(BULLET_CONFIG);
  const struct {
    bool shooter;
    int shooterIff, targetIff;
    float damage;
  } rows[] = {
      {true, 1, -1, 10}, {true, 1, 1, 1}, {true, -1, -1, 1}, {true, 0, 1, 10}, {false, 0, -1, 1},
  };
  uint32_t uid = 10;
  float z = 10;
  for (const auto& row : rows) {
    hit_log_object_c* shooter = target(uid++, row.shooterIff, OBJ_PLAYER_FIGHTER);
    hit_log_object_c* victim = target(uid++, row.targetIff);
    box(victim, vec3_c(30, 0, z));
    fire(1, vec3_c(30, 0, z - 5), row.shooter ? shooter : nullptr);
    step(0.04);
    z += 50;
    ASSERT_EQ(1u, victim->hits.size()) << row.shooterIff << " " << row.targetIff;
    EXPECT_NEAR(row.damage, victim->hits[0].damage, 1e-5f) << row.shooterIff << " " << row.targetIff;
    EXPECT_EQ(row.shooter ? shooter : nullptr, victim->hits[0].by);
  }
}

TEST_F(bullet_test, NoDamageAfterTheMissionEndedWithoutAScriptOrWithCollisionDamageOff) {
  configure(std::string(BULLET_CONFIG) + SPARK_HITS);
  hit_log_object_c* victim = target(10, -1);
  box(victim, vec3_c(0, 0, 10));
  for (int gate = 0; gate < 3; ++gate) {
    level.missionOver = gate == 0;
    level.withScript = gate != 1;
    victim->setCollisionDamageOff(gate == 2 ? 1 : 0);
    fire(1, vec3_c(0, 0, 0));
    step(0.3);  // past the effect period each time
    EXPECT_TRUE(bullets->getLiveBullets().empty()) << gate;
  }
  EXPECT_TRUE(victim->hits.empty());
  EXPECT_EQ(3u, visuals("spark.q7e"));
}

TEST_F(bullet_test, TenHitsWithinAQuarterSecondShowOneEffectAndDealTenDamages) {
  configure(std::string(BULLET_CONFIG) + SPARK_HITS);
  hit_log_object_c* victim = target(10, -1);
  box(victim, vec3_c(0, 0, 15));
  for (int i = 0; i < 10; ++i) fire(1, vec3_c(0, 0, 0));
  step(0.04);
  EXPECT_EQ(10u, victim->hits.size());
  EXPECT_EQ(1u, visuals("spark.q7e"));
  EXPECT_DOUBLE_EQ(10.04, victim->getLastCollisionEffectTime());

  fire(1, vec3_c(0, 0, 0));
  step(0.24);  // 0.24 after the effect: damage, no effect
  EXPECT_EQ(11u, victim->hits.size());
  EXPECT_EQ(1u, visuals("spark.q7e"));
  fire(1, vec3_c(0, 0, 0));
  step(0.02);  // 0.26 after it: both again
  EXPECT_EQ(12u, victim->hits.size());
  EXPECT_EQ(2u, visuals("spark.q7e"));

  // Scenery always shows its effects.
  box(nullptr, vec3_c(20, 0, 15));
  fire(1, vec3_c(20, 0, 0));
  fire(1, vec3_c(20, 0, 0));
  step(0.04);
  EXPECT_EQ(4u, visuals("spark.q7e"));
}

TEST_F(bullet_test, RemoteBulletsAndNetworkGames) {
  configure(std::string(BULLET_CONFIG) + SPARK_HITS);
  recording_net_c net(7);
  level.net = &net;
  hit_log_object_c* victim = target(10, -1);
  box(victim, vec3_c(0, 0, 10));

  // Outside a network game nothing is sent, and the remote flag is part of the type.
  fire(1, vec3_c(0, 0, 0));
  fire(1 | 0x10000, vec3_c(0, 0, 0));
  EXPECT_EQ(1u, bullets->getLiveBullets().size());
  EXPECT_TRUE(net.words.empty());
  step(0.3);

  // In one: a local shot is announced, a remote one flies and shows its hit but does no damage.
  level.session = true;
  fire(1 | 0x10000, vec3_c(0, 0, 0));
  EXPECT_TRUE(net.words.empty());
  ASSERT_EQ(1u, bullets->getLiveBullets().size());
  EXPECT_TRUE(bullets->getLiveBullets().front()->remote);
  step(0.3);
  EXPECT_EQ(1u, victim->hits.size());
  EXPECT_EQ(2u, visuals("spark.q7e"));

  fire(1, vec3_c(0, 0, 0));
  fire(5, vec3_c(0, 0, 0));  // an unknown type is announced, then fires nothing
  EXPECT_EQ((std::vector<uint16_t>{267, 267}), net.words);
  EXPECT_EQ(1u, bullets->getLiveBullets().size());
  step(0.3);
  EXPECT_EQ(2u, victim->hits.size());

  // A transport that is not open announces nothing; the bullet still flies.
  net.open = false;
  fire(1, vec3_c(0, 0, 0));
  EXPECT_EQ(2u, net.words.size());
  EXPECT_EQ(1u, bullets->getLiveBullets().size());
}

TEST_F(bullet_test, TheFiredMessageBody) {
  const mat4x3_c m(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12);
  hit_log_object_c* shooter = target(42);
  net_message_c message;
  bullet_manager_c::writeFiredMessage(message, 0x0102, 3, m, shooter);
  ASSERT_EQ(bullet_manager_c::FIRED_MESSAGE_SIZE, message.length);
  EXPECT_EQ(0x0102, getU16(message.data));
  EXPECT_EQ(3u, getU32(message.data + 2));
  for (int i = 0; i < 12; ++i) {
    float value;
    const uint32_t bits = getU32(message.data + 6 + 4 * i);
    std::memcpy(&value, &bits, 4);
    EXPECT_EQ(float(i + 1), value) << i;
  }
  EXPECT_EQ(42u, getU32(message.data + 54));
  EXPECT_EQ(0, message.writeBitIndex);

  // No shooter, a killed one, one without energy: uid 0.
  for (int dead = 0; dead < 3; ++dead) {
    hit_log_object_c* gone = target(43 + dead);
    if (dead == 1) gone->kill();
    if (dead == 2) gone->setEnergy(0.0f, 0.0f);
    bullet_manager_c::writeFiredMessage(message, 1, 3, m, dead == 0 ? nullptr : gone);
    EXPECT_EQ(0u, getU32(message.data + 54)) << dead;
    EXPECT_EQ(58u, message.length);
  }
}

TEST_F(bullet_test, FlyBySoundsNearTheCameraAtMostThree) {
  configure(std::string(BULLET_CONFIG) +
            "whizz = {type = 1, snd = 'whizz.wav'}\n"
            "silent = {type = 1}\n"
            "bullet_swisty = {'whizz', 'silent'}\n");
  ASSERT_EQ(1u, bullets->getType(1)->flyBySounds.size());
  EXPECT_EQ("whizz", bullets->getType(1)->flyBySounds[0].name);
  level.hasCamera = true;
  level.camera = vec3_c(0, 0, 40);

  fire(1, vec3_c(0, 0, 0));
  step(0.04);  // without a sound system: none
  EXPECT_EQ(0u, sounds());

  level.soundSystem = true;
  for (int i = 0; i < 3; ++i) fire(1, vec3_c(0, 0, 0));
  level.gameTime -= 0.04;  // the new ones fly the same stretch as the first did
  for (auto& bullet : bullets->getLiveBullets()) bullet->firingTime = float(level.gameTime);
  step(0.04);
  // The ray ends at 42, 2 from the camera.
  EXPECT_EQ(3u, sounds());
  EXPECT_EQ("sound whizz.wav 0 0 42 1", fx.log[0]);
  EXPECT_EQ(3u, bullets->getFlyByCount());

  // An ended sound frees its place, which a bullet far from the camera does not take.
  fx.endedSounds.insert(fx.nextUid - 1);
  level.camera = vec3_c(0, 0, 1000);
  step(0.0);
  EXPECT_EQ(2u, bullets->getFlyByCount());
  EXPECT_EQ(3u, sounds());
  level.camera = vec3_c(0, 0, 40);
  step(0.0);
  EXPECT_EQ(4u, sounds());
  EXPECT_EQ(3u, bullets->getFlyByCount());

  // Ending a bullet forgets its sound (which plays on).
  step(1.0);
  EXPECT_TRUE(bullets->getLiveBullets().empty());
  EXPECT_EQ(0u, bullets->getFlyByCount());
}

TEST_F(bullet_test, RecordsRaysAndViewsAreReusedAndClearedOutOfTheScene) {
  memory_fs_c fs;
  vfs_c* previous = vfs_c::getCurrent();
  vfs_c::setCurrent(&fs);
  configureTracer(fs);
  ASSERT_EQ(std::vector<std::string>{"fx/tracer.vo"}, bullets->getType(3)->views);

  fire(3, vec3_c(1, 2, 3));
  const bullet_c* first = bullets->getLiveBullets().front().get();
  const sensor_c* ray = first->ray.get();
  null_object_c* view = first->view;
  ASSERT_NE(nullptr, view);
  EXPECT_EQ(1, scene.countObjects());
  EXPECT_EQ(3.0f, view->getWorldTransformation().getTranslation().z);
  EXPECT_EQ(0x80000000u, ray->getCategoryBits());
  EXPECT_EQ(16u, ray->getCollideBits());
  EXPECT_TRUE(ray->getClosestHit());
  EXPECT_EQ(&world, ray->getParent());

  step(0.1);  // 10 flown
  EXPECT_NEAR(13.0f, view->getWorldTransformation().getTranslation().z, 1e-4f);
  step(1.0);  // past the range
  EXPECT_TRUE(bullets->getLiveBullets().empty());
  EXPECT_EQ(0, scene.countObjects());
  EXPECT_FALSE(ray->isEnabled());

  fire(3, vec3_c(0, 0, 0));
  EXPECT_EQ(first, bullets->getLiveBullets().front().get());
  EXPECT_EQ(ray, first->ray.get());
  EXPECT_EQ(view, first->view);
  EXPECT_TRUE(ray->isEnabled());
  EXPECT_EQ(1, scene.countObjects());
  EXPECT_TRUE(bullets->getType(3)->freeRecords.empty());

  // One live and one free record: both go, views out of the scene first.
  fire(3, vec3_c(0, 0, 0));
  step(1.0);
  EXPECT_EQ(2u, bullets->getType(3)->freeRecords.size());
  fire(3, vec3_c(0, 0, 0));
  EXPECT_EQ(1u, bullets->getType(3)->freeRecords.size());
  EXPECT_EQ(1, scene.countObjects());
  bullets->clear();
  EXPECT_EQ(0, scene.countObjects());
  EXPECT_EQ(nullptr, bullets->getType(3));
  vfs_c::setCurrent(previous);
}

TEST_F(bullet_test, NewRecordsCopyTheViewReadOnceAndShareItsGeometry) {
  memory_fs_c fs;
  vfs_c* previous = vfs_c::getCurrent();
  vfs_c::setCurrent(&fs);
  configureTracer(fs);
  fire(3, vec3_c(0, 0, 0));
  // The file is read for the first record only: later ones do without it.
  fs.files.erase("fx/tracer.vo");
  fire(3, vec3_c(5, 0, 0));
  fire(3, vec3_c(9, 0, 0));
  ASSERT_EQ(3u, bullets->getLiveBullets().size());
  EXPECT_EQ(3, scene.countObjects());
  std::vector<geom_object_c*> views;
  for (const auto& bullet : bullets->getLiveBullets()) {
    auto* view = dynamic_cast<geom_object_c*>(bullet->view);
    ASSERT_NE(nullptr, view);
    EXPECT_EQ("tracer", std::string(view->getName()));
    ASSERT_EQ(1, view->countModels());
    views.push_back(view);
  }
  // Each record has a view of its own, placed where its bullet is, on the same geometry.
  EXPECT_NE(views[0], views[1]);
  EXPECT_NE(views[1], views[2]);
  EXPECT_EQ(5.0f, views[1]->getWorldTransformation().getTranslation().x);
  EXPECT_EQ(9.0f, views[2]->getWorldTransformation().getTranslation().x);
  const auto& meshes = views[0]->getModel(0)->getGeometrySource().getMeshes();
  ASSERT_FALSE(meshes.empty());
  EXPECT_NE(nullptr, meshes[0].get());
  EXPECT_EQ(meshes, views[2]->getModel(0)->getGeometrySource().getMeshes());
  step(1.0);
  EXPECT_EQ(0, scene.countObjects());
  bullets->clear();
  vfs_c::setCurrent(previous);
}

TEST_F(bullet_test, AViewThatFailsToLoadLeavesTheRecordsAsTheyWere) {
  configure(
      "views = {'fx/missing.vo'}\n"
      "t = {type = 3, mask = 16, views = 'views'}\n"
      "bullet_types = {'t'}\n");
  EXPECT_ANY_THROW(fire(3, vec3_c(0, 0, 0)));
  EXPECT_TRUE(bullets->getLiveBullets().empty());
  EXPECT_TRUE(bullets->getType(3)->freeRecords.empty());
}

TEST_F(bullet_test, AShooterDeletedInFlightIsNoLongerCredited) {
  configure(BULLET_CONFIG);
  hit_log_object_c* shooter = target(10, 1);
  hit_log_object_c* victim = target(11, -1);
  box(victim, vec3_c(0, 0, 10));
  fire(1, vec3_c(0, 0, 0), shooter);
  targets.erase(targets.begin());  // the shooter is deleted
  step(0.04);
  ASSERT_EQ(1u, victim->hits.size());
  EXPECT_EQ(nullptr, victim->hits[0].by);
  EXPECT_FLOAT_EQ(1.0f, victim->hits[0].damage);
}

// Ids at the ends of int (a script's createBullet or a peer's message 267 hands any) name no type:
// nothing is fired and nothing is looked up, in and out of a network game.
TEST_F(bullet_test, UnknownTypesFireNothing) {
  configure(BULLET_CONFIG);
  const int ids[] = {0, -1, 3, 99, 100, 0x7fffffff, INT_MIN, INT_MIN + 1, INT_MIN | 0x10000, -0x10000 + 1};
  for (const int type : ids) fire(type, vec3_c(0, 0, 0));
  EXPECT_TRUE(bullets->getLiveBullets().empty());
  for (const int type : ids) {
    EXPECT_EQ(nullptr, bullets->getType(type)) << type;
    EXPECT_FALSE(bullets->hasType(type)) << type;
  }
  EXPECT_NE(nullptr, bullets->getType(2));
  EXPECT_TRUE(bullets->hasType(2));

  // In a network game each is announced, then the remote flag is split off: still no type.
  recording_net_c net(7);
  level.net = &net;
  level.session = true;
  for (const int type : ids) fire(type, vec3_c(0, 0, 0));
  for (const int type : ids) fire(type | 0x10000, vec3_c(0, 0, 0));
  EXPECT_TRUE(bullets->getLiveBullets().empty());
  fire(2 | 0x10000, vec3_c(0, 0, 0));
  EXPECT_EQ(1u, bullets->getLiveBullets().size());
}

// A fly-by entry of the most negative type names no type: the reading stops there, as for any
// other undefined one.
TEST_F(bullet_test, AFlyByOfTheMostNegativeTypeStopsTheReading) {
  configure(std::string(BULLET_CONFIG) +
            "w1 = {type = 1, snd = 'one.wav'}\n"
            "bad = {type = -2147483648, snd = 'bad.wav'}\n"
            "w2 = {type = 2, snd = 'two.wav'}\n"
            "bullet_swisty = {'w1', 'bad', 'w2'}\n");
  EXPECT_EQ(1u, bullets->getType(1)->flyBySounds.size());
  EXPECT_TRUE(bullets->getType(2)->flyBySounds.empty());
}

TEST_F(bullet_test, TheConfiguration) {
  // Each difficulty takes its own factor's key.
  for (int difficulty = 0; difficulty < 3; ++difficulty) {
    bullet_fixture_c f;
    f.level.difficulty = difficulty;
    f.configure(
        "bullet_power_mod_easy = 2\nbullet_power_mod_medium = 3\nbullet_power_mod_hard = 5\n"
        "t = {type = 1, power = 7, difficulty_affected = true}\nbullet_types = {'t'}\n");
    EXPECT_FLOAT_EQ(7.0f * (difficulty == 0 ? 2 : difficulty == 1 ? 3 : 5), f.bullets->getType(1)->power) << difficulty;
  }

  level.difficulty = 0;
  configure(
      "bullet_power_mod_easy = 2\n"
      "a = {type = 1, mask = 5, power = 3, speed = 200, range = 100, difficulty_affected = true}\n"
      "again = {type = 1, power = 99}\n"
      "b = {type = 7, difficulty_affected = 1}\n"
      "c = {type = 8, difficulty_affected = 0}\n"
      "negative = {type = -1}\n"
      "five = {type = 5, power = 4}\n"
      "last = {type = 99}\n"
      "stop = {type = 100}\n"
      "late = {type = 9}\n"
      "bullet_types = {'a', 'again', 'b', 'c', 'negative', 'five', 'last', 'stop', 'late'}\n");
  EXPECT_NE(nullptr, bullets->getType(99));
  const bullet_type_c* a = bullets->getType(1);
  ASSERT_NE(nullptr, a);
  EXPECT_EQ(5u, a->mask);
  EXPECT_FLOAT_EQ(6.0f, a->power);  // the first definition of an id wins
  EXPECT_FLOAT_EQ(200.0f, a->speed);
  EXPECT_FLOAT_EQ(100.0f, a->range);
  ASSERT_NE(nullptr, bullets->getType(7));
  EXPECT_FLOAT_EQ(2.0f, bullets->getType(7)->power);  // defaults, times the factor
  EXPECT_FLOAT_EQ(100.0f, bullets->getType(7)->speed);
  EXPECT_FLOAT_EQ(300.0f, bullets->getType(7)->range);
  EXPECT_EQ(0u, bullets->getType(7)->mask);
  EXPECT_FLOAT_EQ(1.0f, bullets->getType(8)->power);
  // A negative id is skipped and the reading goes on.
  EXPECT_EQ(nullptr, bullets->getType(-1));
  ASSERT_NE(nullptr, bullets->getType(5));
  EXPECT_FLOAT_EQ(4.0f, bullets->getType(5)->power);
  EXPECT_EQ(nullptr, bullets->getType(9));  // after an invalid id
  EXPECT_FLOAT_EQ(2.0f, bullets->getPowerFactor(0));
  EXPECT_FLOAT_EQ(1.0f, bullets->getPowerFactor(1));
  EXPECT_FLOAT_EQ(0.75f, bullets->getPowerFactor(2));
}

TEST_F(bullet_test, AnUndefinedFlyByTypeStopsTheReadingBeforeTheHits) {
  configure(std::string(BULLET_CONFIG) +
            "w1 = {type = 1, snd = 'one.wav'}\n"
            "bad = {type = 5, snd = 'bad.wav'}\n"
            "w2 = {type = 2, snd = 'two.wav'}\n"
            "bullet_swisty = {'w1', 'bad', 'w2'}\n" +
            SPARK_HITS);
  EXPECT_EQ(1u, bullets->getType(1)->flyBySounds.size());
  EXPECT_TRUE(bullets->getType(2)->flyBySounds.empty());
  EXPECT_TRUE(bullets->getHitTable().getDefaults().empty());
}

TEST_F(bullet_test, HitEntriesGoToTheirListsAndNegativeOnesAreSkipped) {
  configure(std::string(BULLET_CONFIG) +
            "d = {material = 0, bullet = 1, q7e = 'default.q7e', snd = 'default.wav'}\n"
            "m = {material = 5, q7e = 'metal.q7e'}\n"
            "mb = {material = 5, bullet = 1, snd = 'metal1.wav'}\n"
            "s = {material = 6, bullet = 2, q7e = 'six2.q7e'}\n"
            "huge = {material = 2000000000, q7e = 'huge.q7e'}\n"
            "negm = {material = -3, q7e = 'neg.q7e'}\n"
            "negb = {material = 0, bullet = -1, q7e = 'neg.q7e'}\n"
            "negb5 = {material = 5, bullet = -1, q7e = 'neg.q7e'}\n"
            "none = {material = 7}\n"
            "default_bullet_hits = {'d', 'm', 'mb', 's', 'huge', 'negm', 'negb', 'negb5', 'none'}\n");
  bullet_hit_table_c& table = bullets->getHitTable();
  EXPECT_EQ(1u, table.getDefaults().visuals.size());  // material 0 with a bullet: the defaults
  EXPECT_EQ(1u, table.getDefaults().sounds.size());
  ASSERT_NE(nullptr, table.getMaterial(5));
  EXPECT_EQ(1u, table.getMaterial(5)->visuals.size());
  EXPECT_TRUE(table.getMaterial(5)->sounds.empty());
  ASSERT_NE(nullptr, table.getMaterial(5)->getBulletHits(1));
  ASSERT_EQ(1u, table.getMaterial(5)->getBulletHits(1)->sounds.size());
  // Each definition carries the name of its table.
  EXPECT_EQ("d", table.getDefaults().visuals.at(0).name);
  EXPECT_EQ("d", table.getDefaults().sounds.at(0).name);
  EXPECT_EQ("m", table.getMaterial(5)->visuals.at(0).name);
  EXPECT_EQ("mb", table.getMaterial(5)->getBulletHits(1)->sounds[0].name);
  EXPECT_EQ(nullptr, table.getMaterial(7));
  EXPECT_NE(nullptr, table.getMaterial(2000000000));
  EXPECT_EQ(nullptr, table.getMaterial(-3));

  // The choice: the bullet's lists in the material, else the material's, else the defaults.
  const struct {
    int material, bullet;
    std::vector<std::string> log;
  } rows[] = {
      {5, 1, {"sound metal1.wav 0 0 0 1"}},
      {5, 2, {"visual metal.q7e 0 0 0"}},
      {6, 2, {"visual six2.q7e 0 0 0"}},
      {6, 1, {"visual default.q7e 0 0 0", "sound default.wav 0 0 0 1"}},  // material 6 has no own lists
      {9, 1, {"visual default.q7e 0 0 0", "sound default.wav 0 0 0 1"}},
      {0, 1, {"visual default.q7e 0 0 0", "sound default.wav 0 0 0 1"}},
  };
  for (const auto& row : rows) {
    fx.log.clear();
    table.play(&fx, row.material, row.bullet, vec3_c(0, 0, 0));
    EXPECT_EQ(row.log, fx.log) << row.material << " " << row.bullet;
  }
}

TEST_F(bullet_test, AHitPlaysTheEffectsOfTheCollidersMaterialAndTheBulletsType) {
  configure(std::string(BULLET_CONFIG) +
            "d = {q7e = 'default.q7e'}\n"
            "m = {material = 5, q7e = 'metal.q7e'}\n"
            "m1 = {material = 5, bullet = 1, q7e = 'metal1.q7e'}\n"
            "w2 = {material = 2, bullet = 2, q7e = 'splash2.q7e'}\n"
            "w = {material = 2, q7e = 'splash.q7e'}\n"
            "default_bullet_hits = {'d', 'm', 'm1', 'w2', 'w'}\n");
  box(nullptr, vec3_c(0, 0, 10), 5);
  box(nullptr, vec3_c(10, 0, 3), 5);  // within type 2's range of 7
  box(nullptr, vec3_c(20, 0, 10), 0);
  fire(1, vec3_c(0, 0, 0));
  fire(2, vec3_c(10, 0, 0));
  fire(1, vec3_c(20, 0, 0));
  step(0.04);
  EXPECT_EQ((std::vector<std::string>{"visual metal1.q7e 0 0 9", "visual metal.q7e 10 0 2", "visual default.q7e 20 0 9"}),
            fx.log);

  // Crossing the water: the bullet type's entry of material 2 first, else material 2's own.
  fx.log.clear();
  level.subStep = 0.0;
  fire(2, vec3_c(40, 4, 0), nullptr, vec3_c(0, -1, 1));
  fire(1, vec3_c(50, 4, 0), nullptr, vec3_c(0, -1, 1));
  step(0.001);
  EXPECT_EQ((std::vector<std::string>{"visual splash2.q7e 40 0 4", "visual splash.q7e 50 0 4"}), fx.log);
}

TEST_F(bullet_test, AFlyBySoundStartsOnlyWithin25OfTheRaysEnd) {
  configure(std::string(BULLET_CONFIG) + "whizz = {type = 1, snd = 'whizz.wav'}\nbullet_swisty = {'whizz'}\n");
  level.hasCamera = true;
  level.soundSystem = true;
  // After 0.04 s the ray reaches from 20 to 42.
  for (const float camera : {42.0f + 25.5f, 42.0f + 24.5f}) {
    fx.log.clear();
    level.camera = vec3_c(0, 0, camera);
    fire(1, vec3_c(0, 0, 0));
    step(0.04);
    EXPECT_EQ(camera < 42.0f + 25.0f ? 1u : 0u, sounds()) << camera;
    bullets->clear();
    configure(std::string(BULLET_CONFIG) + "whizz = {type = 1, snd = 'whizz.wav'}\nbullet_swisty = {'whizz'}\n");
  }
}

// Of several hit visuals and hit sounds, fly-by sounds or tracer views one is chosen uniformly at
// random: over 40 draws each of two shows up about half the time.
TEST_F(bullet_test, OneOfSeveralEffectsSoundsAndViewsIsChosenUniformly) {
  constexpr int DRAWS = 40;
  const auto expectBoth = [&](const std::vector<std::string>& _log, const std::string& _a, const std::string& _b) {
    int a = 0, b = 0;
    for (const std::string& line : _log) {
      a += line.find(_a) != std::string::npos;
      b += line.find(_b) != std::string::npos;
    }
    EXPECT_EQ(DRAWS, a + b) << _a << " " << _b;
    EXPECT_GE(a, 8) << _a;
    EXPECT_GE(b, 8) << _b;
  };

  // Hit effects: visuals and sounds of one list.
  configure(std::string(BULLET_CONFIG) +
            "a = {q7e = 'a.q7e', snd = 'a.wav'}\n"
            "b = {q7e = 'b.q7e', snd = 'b.wav'}\n"
            "default_bullet_hits = {'a', 'b'}\n"
            "w1 = {type = 1, snd = 'whizz1.wav'}\n"
            "w2 = {type = 1, snd = 'whizz2.wav'}\n"
            "bullet_swisty = {'w1', 'w2'}\n");
  for (int i = 0; i < DRAWS; ++i) bullets->getHitTable().play(&fx, 0, 1, vec3_c(0, 0, 0));
  std::vector<std::string> visualLog, soundLog;
  for (const std::string& line : fx.log) (line.rfind("visual ", 0) == 0 ? visualLog : soundLog).push_back(line);
  expectBoth(visualLog, "a.q7e", "b.q7e");
  expectBoth(soundLog, "a.wav", "b.wav");

  // Fly-by sounds: each bullet passing the camera starts one.
  fx.log.clear();
  level.hasCamera = true;
  level.soundSystem = true;
  level.camera = vec3_c(0, 0, 40);
  for (int i = 0; i < DRAWS; ++i) {
    fire(1, vec3_c(0, 0, 0));
    step(0.04);
    step(1.0);  // past the range: the bullet ends and its sound's place is free again
  }
  expectBoth(fx.log, "whizz1.wav", "whizz2.wav");

  // Tracer views: each new record loads one of the type's views.
  memory_fs_c fs;
  vfs_c* previous = vfs_c::getCurrent();
  vfs_c::setCurrent(&fs);
  const color_c white(1, 1, 1);
  for (const char* name : {"tracerA", "tracerB"}) {
    std::unique_ptr<null_object_c> tracer(geom_object_c::createBox(name, vec3_c(0.1f, 0.1f, 1), &white));
    tracer->save(std::string("fx/") + name + ".vo", &fs);
  }
  bullets->clear();
  configure("views = {'fx/tracerA.vo', 'fx/tracerB.vo'}\n"
            "t = {type = 3, mask = 16, speed = 100, range = 50, views = 'views'}\n"
            "bullet_types = {'t'}\n");
  for (int i = 0; i < DRAWS; ++i) fire(3, vec3_c(0, 0, 0));
  std::vector<std::string> views;
  for (const auto& bullet : bullets->getLiveBullets()) {
    ASSERT_NE(nullptr, bullet->view);
    views.push_back(bullet->view->getName());
  }
  expectBoth(views, "tracerA", "tracerB");
  bullets->clear();
  vfs_c::setCurrent(previous);
}

// A bullet fired from inside its shooter passes the shooter's collider: the stretch tested for the
// water crossing ends at that ignored hit, not at the end of the ray.
TEST_F(bullet_test, TheWaterCrossingIsTestedUpToAnIgnoredHit) {
  level.subStep = 0.0;  // rays of 10
  configure(std::string(BULLET_CONFIG) + "water = {material = 2, q7e = 'splash.q7e'}\n"
                                         "default_bullet_hits = {'water'}\n");
  hit_log_object_c* shooter = target(10);
  box(shooter, vec3_c(0, 3, 0));  // from y 2 to 4
  fire(1, vec3_c(0, 3, 0), shooter, vec3_c(0, -1, 0));  // the ray reaches down to y -7
  step(0.001);  // half a unit flown, still inside the shooter
  EXPECT_EQ(1u, bullets->getLiveBullets().size());
  EXPECT_TRUE(fx.log.empty());
  EXPECT_FALSE(bullets->getLiveBullets().front()->waterCrossed);
  EXPECT_TRUE(shooter->hits.empty());
}

}  // namespace

// Shots received from other players make at most 4096 bullets alive at once: a flood of 4106 leaves
// 4096, a shot of this machine's own still flies, and once they have flown their range a received
// shot flies again.
TEST_F(bullet_test, ReceivedShotsAliveAtOnceAreBounded) {
  configure(BULLET_CONFIG);
  recording_net_c net(7);
  level.net = &net;
  level.session = true;
  for (size_t i = 0; i < bullet_manager_c::MAX_REMOTE_BULLETS + 10; ++i) fire(1 | 0x10000, vec3_c(0, 0, 0));
  EXPECT_EQ(4096u, bullets->getLiveBullets().size());
  fire(1, vec3_c(0, 0, 0));
  EXPECT_EQ(4097u, bullets->getLiveBullets().size());
  EXPECT_FALSE(bullets->getLiveBullets().back()->remote);
  step(0.7);
  EXPECT_TRUE(bullets->getLiveBullets().empty());
  fire(1 | 0x10000, vec3_c(0, 0, 0));
  ASSERT_EQ(1u, bullets->getLiveBullets().size());
  EXPECT_TRUE(bullets->getLiveBullets().front()->remote);
}
