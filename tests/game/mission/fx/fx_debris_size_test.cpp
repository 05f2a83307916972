// How hard a debris piece is thrown: in proportion to the smallest side of its box, counted as 10
// when smaller.

#include "tests/game/mission/fx/fx_fixture.h"

#include <string>

#include "foundation/math/random.h"
#include "scene/physics/rigid_body.h"

class fx_debris_size_test : public fx_fixture_c {};

TEST_F(fx_debris_size_test, APieceIsThrownByItsSmallestSideAtLeastTen)
{
  struct size_case_s {
    vec3_c extent;
    float thrownAs;
  };
  const size_case_s cases[] = {{vec3_c(2, 30, 40), 10.0f}, {vec3_c(20, 30, 40), 20.0f}, {vec3_c(40, 30, 12), 12.0f}};
  for (const size_case_s& c : cases) {
    SCOPED_TRACE(c.thrownAs);
    giveWorld();
    aggregate_c group("group");
    group.addObject(geom_object_c::createBox("piece", c.extent, &grey));
    const std::string file = "slab" + std::to_string(int(c.thrownAs)) + ".q7e";
    group.save(file.c_str(), &files);
    vfx_def_c def = visual(file.c_str());
    def.impulse = 1.0f;
    def.twist = 0.0f;
    def.velocity_to_body = 0.0f;
    globalRandom().seed(5);
    mersenne_twister_c draws(5);
    draws.uniform(0.0f, 1.0f);  // pitch
    draws.uniform(0.0f, 1.0f);  // heading
    const float k = draws.uniform(1.0f, 2.0f);
    const int uid = fx->createVisual(def, false, 0);
    fx->playVisual(uid, nullptr, nullptr, nullptr, nullptr);
    vfx_instance_c* instance = fx->findVisual(uid);
    ASSERT_NE(instance, nullptr);
    ASSERT_EQ(instance->debris_bodies.size(), 1u);
    world->step(0.02);
    EXPECT_NEAR(instance->debris_bodies[0]->getLinearVelocity().getMagnitude(), k * c.thrownAs, 0.01f);
    fx->removeVisual(uid);
  }
}

// A world that threw the debris of an effect since removed throws the next effect's debris as hard,
// whether the effect is new or taken again from the cache pool. The launch is an impulse that the
// world's next step turns into velocity: the world is stepped on to a later time each round (a step
// to a time already reached changes nothing).
TEST_F(fx_debris_size_test, ALaterEffectInTheSameWorldIsThrownAsHard)
{
  giveWorld();
  aggregate_c group("group");
  group.addObject(geom_object_c::createBox("piece", vec3_c(20, 30, 40), &grey));
  group.save("slab.q7e", &files);
  vfx_def_c def = visual("slab.q7e");
  def.impulse = 1.0f;
  def.twist = 0.0f;
  double time = 0.0;
  for (const bool pooled : {false, false, true, true}) {
    SCOPED_TRACE(pooled ? "from the pool" : "new");
    globalRandom().seed(7);
    mersenne_twister_c draws(7);
    draws.uniform(0.0f, 1.0f);  // pitch
    draws.uniform(0.0f, 1.0f);  // heading
    const float k = draws.uniform(1.0f, 2.0f);
    const int uid = pooled ? fx->takeCached(def, 0) : fx->createVisual(def, false, 0);
    fx->playVisual(uid, nullptr, nullptr, nullptr, nullptr);
    vfx_instance_c* instance = fx->findVisual(uid);
    ASSERT_NE(instance, nullptr);
    ASSERT_EQ(instance->debris_bodies.size(), 1u);
    time += 0.02;
    ASSERT_TRUE(world->step(time));
    EXPECT_NEAR(instance->debris_bodies[0]->getLinearVelocity().getMagnitude(), k * 20.0f, 0.01f);
    fx->removeVisual(uid);
    EXPECT_TRUE(world->getBodies().empty());
  }
}
