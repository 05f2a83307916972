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
