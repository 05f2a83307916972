// The level with its real bullet manager and collision handler: a bullet ticked through a real
// physics world hits its target in the sub-step its rays predict, the level ends cleanly with live
// and spare bullets, a network game announces every local shot through its session's transport,
// and the collision effects live from the set-up to the unloading.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "app/net/game_net_manager.h"
#include "app/net/net_wire.h"
#include "foundation/math/color.h"
#include "game/mission/state_game.h"
#include "game/objects/bullet_manager.h"
#include "game/objects/core/object_manager.h"
#include "game/objects/object_collisions.h"
#include "scene/geom_object.h"
#include "scene/physics/sensor.h"
#include "scene/physics/shape.h"
#include "scene/physics/world.h"
#include "tests/game/mission/fakes.h"
#include "tests/game/objects/fakes.h"

namespace {
namespace level_bullets {

// What the level's set-up script gives the bullets and the collisions here. Type 1: speed 500,
// range 300, with a tracer view.
const char* const LEVEL_SCRIPT =
    "tracers = {'fx/tracer.vo'}\n"
    "gun = {type = 1, mask = 16, power = 10, speed = 500, range = 300, views = 'tracers'}\n"
    "bullet_types = {'gun'}\n"
    "spark = {q7e = 'spark.q7e'}\n"
    "default_bullet_hits = {'spark'}\n"
    "crash = {mat1 = 3, mat2 = 4, q7e = 'crash.q7e'}\n"
    "collision_effects = {'crash'}\n";

// The play area's physics world stand-in: a real world stepped to the level's game time.
class physics_world_c : public level_world_c {
public:
  physics_world_c() { world.enable(true); }
  void stepTo(double _time) override { world.step(_time); }
  world_c* getPhysicsWorld() override { return &world; }
  world_c world{"level", -3, 8};
};

class level_bullets_test : public level_fixture_c {
protected:
  void SetUp() override
  {
    level_fixture_c::SetUp();
    fs.files["m.lua"] = LEVEL_SCRIPT;
    const color_c white(1, 1, 1);
    std::unique_ptr<null_object_c> tracer(geom_object_c::createBox("tracer", vec3_c(0.1f, 0.1f, 1), &white));
    tracer->save("fx/tracer.vo", &fs);
  }
  // Starts the level with a physics world and runs its first ticks; the level's script stands in
  // for the set-up script.
  void startLevel()
  {
    start();
    auto physics = std::make_unique<physics_world_c>();
    world = &physics->world;
    level->setWorld(std::move(physics));
    level->setSubStepLength(1.0 / 25);
    runFirstTicks(10.0);
    now = 10.0 + 0.01 * (level_clock_c::FIRST_TICKS - 1);
    // A second of play, so that the objects' last effect times (0 at creation) lie well behind.
    for (int frame = 0; frame < 40; ++frame) level->tick(now += 0.03);
    bullets()->readConfig(*level->getScript());
    level->getCollisions()->readCollisionEffects(*level->getScript());
  }
  bullet_manager_c* bullets() { return level->getBulletManager(); }
  hit_log_object_c* object(uint32_t _uid, int _iff)
  {
    script_c script;
    script.load("o.lua", nullptr, "energy = 1000");
    script.call(nullptr, 0);
    auto* made = new hit_log_object_c(_uid, OBJ_VEHICLE, nullptr, &script, nullptr, 0, level->getObjects());
    made->setIFF(_iff);
    made->setCategory(0x10);
    return made;  // the level's object manager owns it
  }
  // A box of the object _centre, in the level's world (deleted with the world).
  void box(game_object_c* _object, const vec3_c& _centre)
  {
    const std::string name = "#" + std::to_string(_object->getUID());
    auto* shape = new shape_c(name.c_str(), aa_box_c(vec3_c(-1, -1, -1), vec3_c(1, 1, 1)), world, nullptr);
    mat4x3_c placement;
    placement.setIdentity();
    placement.getTranslation() = _centre;
    shape->setTransformation(placement);
    shape->setCategoryBits(0x10);
    shape->enable(true);
  }
  mat4x3_c along(const vec3_c& _origin)
  {
    mat4x3_c m;
    m.setIdentity();
    m.getTranslation() = _origin;
    return m;
  }

  world_c* world = nullptr;
  double now = 0.0;
};

TEST_F(level_bullets_test, ABulletHitsABoxAheadInThePredictedSubStep)
{
  startLevel();
  EXPECT_EQ(world, level->getPhysicsWorld());
  hit_log_object_c* target = object(100, -1);
  box(target, vec3_c(0, 0, 101));  // its face 100 ahead
  level->getBullets()->fire(1, along(vec3_c(0, 0, 0)), nullptr);
  ASSERT_EQ(1u, bullets()->getLiveBullets().size());
  EXPECT_EQ(world, bullets()->getLiveBullets().front()->ray->getParent());

  // One sub-step per frame of 0.03 s: update k places the ray over [15k, 15k + 22] (22 = 1.1 x one
  // nominal sub-step at 500), and the world tests it in sub-step k + 1. The first stretch that
  // holds 100 is [90, 112], placed by update 6: the hit comes in sub-step 7.
  const int predicted = 7;
  for (int frame = 1; frame <= predicted; ++frame) {
    level->tick(now += 0.03);
    EXPECT_EQ(frame == predicted ? 1u : 0u, target->hits.size()) << frame;
  }
  ASSERT_EQ(1u, target->hits.size());
  EXPECT_FLOAT_EQ(1.0f, target->hits[0].damage);  // without a shooter: a tenth of 10
  EXPECT_NEAR(100.0f, target->hits[0].point.z, 1e-3f);
  EXPECT_TRUE(bullets()->getLiveBullets().empty());
  EXPECT_EQ(1u, std::count(log.begin(), log.end(), "start spark.q7e 0 0 100"));
}

TEST_F(level_bullets_test, TheLevelEndsCleanlyWithLiveAndSpareBullets)
{
  startLevel();
  hit_log_object_c* target = object(100, -1);
  box(target, vec3_c(0, 0, 12));
  level->getBullets()->fire(1, along(vec3_c(0, 0, 0)), target);  // passes through its own shooter
  level->getBullets()->fire(1, along(vec3_c(5, 0, 0)), nullptr);
  level->getBullets()->fire(1, along(vec3_c(0, 0, 0)), nullptr);
  level->tick(now += 0.03);
  EXPECT_EQ(2u, bullets()->getLiveBullets().size());
  EXPECT_EQ(1u, bullets()->getType(1)->freeRecords.size());
  EXPECT_NE(nullptr, bullets()->getLiveBullets().front()->view);
  // Leaving the level deletes the bullets' rays before the world and their views with them.
  core->changeState("menu", nullptr);
  EXPECT_EQ(nullptr, level->getBullets());
  EXPECT_EQ(nullptr, level->getPhysicsWorld());
}

TEST_F(level_bullets_test, ANetworkGameAnnouncesEveryLocalShotAndRemoteShotsDoNoDamage)
{
  network->mode = level_network_c::HOST;
  network->giveSession = true;
  startLevel();
  recording_net_c net(0x0203);
  network->session->net = &net;
  hit_log_object_c* shooter = object(100, 1);
  hit_log_object_c* target = object(101, -1);
  box(target, vec3_c(50, 0, 10));

  const mat4x3_c m(1, 2, 3, 4, 5, 6, 7, 8, 9, 50, 0, 0);
  level->getBullets()->fire(1, m, shooter);
  ASSERT_EQ(std::vector<uint16_t>{0x210B}, net.words);
  const net_message_c& message = net.messages[0];
  ASSERT_EQ(58u, message.length);
  const uint8_t head[] = {0x03, 0x02, 0x01, 0x00, 0x00, 0x00};
  EXPECT_EQ(0, std::memcmp(head, message.data, sizeof head));
  for (int i = 0; i < 12; ++i) {
    uint32_t bits;
    std::memcpy(&bits, message.data + 6 + 4 * i, 4);
    float value;
    std::memcpy(&value, &bits, 4);
    EXPECT_EQ(m.data()[i], value) << i;
  }
  const uint8_t uid[] = {100, 0, 0, 0};
  EXPECT_EQ(0, std::memcmp(uid, message.data + 54, 4));

  // A dead shooter is sent as uid 0.
  shooter->kill();
  level->getBullets()->fire(1, m, shooter);
  ASSERT_EQ(2u, net.messages.size());
  EXPECT_EQ(0u, getU32(net.messages[1].data + 54));

  // Another player's bullet: not announced again, flies and shows its hit, but does no damage here.
  log.clear();
  level->getBullets()->fire(1 | 0x10000, along(vec3_c(50, 0, 0)), nullptr);
  EXPECT_EQ(2u, net.words.size());
  ASSERT_EQ(3u, bullets()->getLiveBullets().size());
  EXPECT_TRUE(bullets()->getLiveBullets().back()->remote);
  level->tick(now += 0.03);
  EXPECT_EQ(1u, std::count(log.begin(), log.end(), "start spark.q7e 50 0 9"));
  EXPECT_TRUE(target->hits.empty());
}

TEST_F(level_bullets_test, TheCollisionEffectsLiveFromTheSetUpToTheUnloading)
{
  startLevel();
  object_collisions_c* collisions = level->getCollisions();
  EXPECT_NE(nullptr, collisions->getEffects(4, 3));
  core->changeState("menu", nullptr);
  EXPECT_EQ(nullptr, collisions->getEffects(4, 3));
}

}  // namespace level_bullets
}  // namespace
