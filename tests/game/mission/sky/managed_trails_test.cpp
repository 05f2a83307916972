// Managed trails: parameters from the null's name, the near test that makes and deletes the
// ribbons, the samples of a moving null, detaching when the unit goes, and the manager's ids.

#include "game/mission/sky/managed_trails.h"

#include <gtest/gtest.h>

#include <boost/any.hpp>

#include <stdexcept>
#include <vector>
#include <string>

#include "scene/aggregate.h"
#include "scene/geom_object.h"
#include "scene/material.h"
#include "scene/mesh.h"
#include "scene/model.h"
#include "scene/null_object.h"
#include "scene/shader.h"

namespace {

constexpr const char* WINGTIP = "[Trail 40 2.5 3 4 a#b.dds fx#t.fx]";

class trails_test : public ::testing::Test {
protected:
  // A null in a unit's container, which sits in the scene.
  null_object_c* addNull(const std::string& _name)
  {
    null_object_c* null = new null_object_c(_name.c_str());
    unit->addObject(null);
    return null;
  }
  static const q7e::mesh_c& mesh(const trail_ribbons_c& _ribbons, int _ribbon)
  {
    return *_ribbons.getObject(_ribbon)->getModel(0)->getGeometrySource().getMeshes().at(0);
  }

  aggregate_c scene{"scene"};
  aggregate_c* unit = static_cast<aggregate_c*>(scene.addObject(new aggregate_c("unit")));
};

}  // namespace

TEST_F(trails_test, TheNullsNameGivesTheParametersAndTheRibbonsKeepTheTrailsLength)
{
  null_object_c* null = addNull(WINGTIP);
  managed_trail_c trail(null);
  EXPECT_EQ(trail.getSampleCount(), 40);
  EXPECT_EQ(trail.getTexture(), "a/b.dds");
  EXPECT_EQ(trail.getShader(), "fx/t.fx");
  EXPECT_TRUE(trail.update(1.0f, vec3_c(0, 0, 0)));
  const trail_ribbons_c* ribbons = trail.getRibbons();
  ASSERT_NE(ribbons, nullptr);
  EXPECT_EQ(ribbons->getSampleCount(), 15);
  EXPECT_FLOAT_EQ(ribbons->getWidth(), 2.5f);
  EXPECT_FLOAT_EQ(ribbons->getLifetime(), 3.0f);
  EXPECT_FLOAT_EQ(ribbons->getSampleDistance(), 4.0f * 40.0f / 15.0f);
  for (int ribbon = 0; ribbon < 2; ++ribbon) {
    geom_object_c* object = ribbons->getObject(ribbon);
    EXPECT_EQ(object->getName(), "(trail)");
    EXPECT_EQ(object->getParent(), null);
    EXPECT_EQ(object->getOwner(), unit);
    EXPECT_EQ(object->getModel(0)->getName(), "[Trail] s:15)");
    EXPECT_EQ(mesh(*ribbons, ribbon).type, PRIMITIVE_TRIANGLE_STRIP);
    const float h = 15.0f * (4.0f * 40.0f / 15.0f) + 1.25f;
    EXPECT_FLOAT_EQ(object->getBoundingBox().max.x, h);
    EXPECT_FLOAT_EQ(object->getBoundingBox().min.y, -h);
    const surface_c* surface = object->getSurface(0);
    EXPECT_EQ(surface->getName(), "(trail)");
    ASSERT_NE(surface->getShader(), nullptr);
    for (const char* name : {"cur_time", "lifetime", "inv_lifetime", "last_position"})
      EXPECT_NE(surface->getShader()->findParameter(name), nullptr) << name;
  }
}

TEST_F(trails_test, SmallCountsAndWidthsAreRaisedToTheLeastValues)
{
  // The distance is the name's times N / min(N, N / 4 + 5): a negative N is its own reduction, so
  // its samples stay the name's distance apart; a count of 0 gives the least distance.
  const struct {
    const char* name;
    int samples;
    float width, distance;
  } cases[] = {
      {"[Trail 0 0 3 4 a b]", 1, 1.1920929e-7f, 1.1920929e-7f},
      {"[Trail -8 -1 3 4 a b]", 1, 1.1920929e-7f, 4.0f},
      {"[Trail 2 1 3 4 a b]", 2, 1.0f, 4.0f},
      {"[Trail 3 1 3 0 a b]", 3, 1.0f, 1.1920929e-7f},
  };
  for (const auto& c : cases) {
    managed_trail_c trail(addNull(c.name));
    trail.update(0.0f, vec3_c(0, 0, 0));
    ASSERT_NE(trail.getRibbons(), nullptr) << c.name;
    EXPECT_EQ(trail.getRibbons()->getSampleCount(), c.samples) << c.name;
    EXPECT_FLOAT_EQ(trail.getRibbons()->getWidth(), c.width) << c.name;
    EXPECT_FLOAT_EQ(trail.getRibbons()->getSampleDistance(), c.distance) << c.name;
  }
}

TEST_F(trails_test, ANullWithoutAContainerOrWithBadParametersEndsTheBuild)
{
  EXPECT_THROW(
      {
        try {
          managed_trail_c trail(nullptr);
        } catch (const std::runtime_error& e) {
          EXPECT_STREQ(e.what(), "Attempt to create 'managed_trail_c' without parent");
          throw;
        }
      },
      std::runtime_error);
  null_object_c loose(WINGTIP);
  EXPECT_THROW(managed_trail_c trail(&loose), std::runtime_error);

  const std::string longName(261, 'x');
  const struct {
    std::string name, params;
  } cases[] = {
      {"[Trail 40 2.5 3 4 a.dds]", "Trail 40 2.5 3 4 a.dds"},
      {"[Trial 40 2.5 3 4 a b]", "Trial 40 2.5 3 4 a b"},
      {"[Trail forty 2.5 3 4 a b]", "Trail forty 2.5 3 4 a b"},
      {"[Trail 1 1 1 1 " + longName + " b]", "Trail 1 1 1 1 " + longName + " b"},
      {"[Trail 1 1 1 1 a " + longName + "]", "Trail 1 1 1 1 a " + longName},
      // A count no model needs, whose samples would be allocated when the camera comes near.
      {"[Trail 65537 1 1 1 a b]", "Trail 65537 1 1 1 a b"},
      {"[Trail 2000000000 1 1 1 a b]", "Trail 2000000000 1 1 1 a b"},
  };
  for (const auto& c : cases) {
    try {
      managed_trail_c trail(addNull(c.name));
      ADD_FAILURE() << c.name;
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), "Bad trail parameters in object: " + c.name + " (" + c.params + ")");
    }
  }
  // 260 characters still fit; a name without ']' is read whole.
  managed_trail_c fits(addNull("[Trail 1 1 1 1 a " + std::string(260, 'y')));
  EXPECT_EQ(fits.getShader(), std::string(260, 'y'));
  managed_trail_c most(addNull("[Trail 65536 1 1 1 a b]"));
  EXPECT_EQ(most.getSampleCount(), 65536);
}

TEST_F(trails_test, TheRibbonsLiveWhileTheCameraIsWithin500Units)
{
  managed_trail_c trail(addNull(WINGTIP));
  // Never near: no ribbons.
  trail.update(0.0f, vec3_c(501, 0, 0));
  EXPECT_EQ(trail.getRibbons(), nullptr);
  trail.update(1.0f, vec3_c(499, 0, 0));
  ASSERT_NE(trail.getRibbons(), nullptr);
  // Farther away for up to the lifetime (3 s) they stay; longer, they go.
  trail.update(2.0f, vec3_c(0, 0, 501));
  trail.update(4.0f, vec3_c(0, 0, 501));
  EXPECT_NE(trail.getRibbons(), nullptr);
  EXPECT_TRUE(trail.update(4.01f, vec3_c(0, 0, 501)));
  EXPECT_EQ(trail.getRibbons(), nullptr);
  // The trail still has its unit: near again, new ribbons.
  trail.update(5.0f, vec3_c(0, 499, 0));
  EXPECT_NE(trail.getRibbons(), nullptr);
}

TEST_F(trails_test, AMovingNullLeavesSamplesAndAStillTrailEmptiesAfterItsLifetime)
{
  null_object_c* null = addNull("[Trail 8 2 1 10 a b]");
  managed_trail_c trail(null);
  // 8 samples give min(8, 8 / 4 + 5) = 7 ribbons samples, 10 * 8 / 7 apart.
  trail.update(0.0f, vec3_c(0, 0, 0));
  const trail_ribbons_c& ribbons = *trail.getRibbons();
  const float step = 10.0f * 8.0f / 7.0f;
  EXPECT_EQ(ribbons.getHead(), -1);
  EXPECT_TRUE(mesh(ribbons, 0).positions.empty());
  float t = 0.0f;
  // A little more than the sample distance each time, so that rounding cannot hide a move.
  for (int k = 1; k <= 4; ++k) {
    null->setTranslation(vec3_c(0, 0, (step + 0.5f) * float(k)));
    trail.update(t += 0.1f, vec3_c(0, 0, 0));
  }
  // The first move writes sample 0 and the head; every later move one more.
  EXPECT_EQ(ribbons.getHead(), 4);
  const q7e::mesh_c& across = mesh(ribbons, 0);
  ASSERT_EQ(across.positions.size(), 10u);
  // The first sample of an empty trail has z 0; the head's two vertices have roles 1 and 2.
  EXPECT_FLOAT_EQ(across.normals[0].z, 0.0f);
  EXPECT_FLOAT_EQ(across.normals[2].y, 0.0f);
  EXPECT_FLOAT_EQ(across.normals[2].z, 1.0f);
  EXPECT_FLOAT_EQ(across.normals[8].y, 1.0f);
  EXPECT_FLOAT_EQ(across.normals[9].y, 2.0f);
  EXPECT_FLOAT_EQ(across.uvs[0][9].x, 1.0f);
  // Moving along z, ribbon 0 lies across x, ribbon 1 across y; each 2 wide.
  EXPECT_NEAR(std::fabs(across.positions[8].x - across.positions[9].x), 2.0f, 1e-4f);
  const q7e::mesh_c& upright = mesh(ribbons, 1);
  EXPECT_NEAR(std::fabs(upright.positions[8].y - upright.positions[9].y), 2.0f, 1e-4f);
  // A short move adds nothing.
  null->setTranslation(vec3_c(0, 0, (step + 0.5f) * 4.5f));
  trail.update(t += 0.1f, vec3_c(0, 0, 0));
  EXPECT_EQ(ribbons.getHead(), 4);
  // Still for longer than the lifetime: empty.
  trail.update(t += 1.5f, vec3_c(0, 0, 0));
  EXPECT_EQ(ribbons.getHead(), -1);
  EXPECT_TRUE(mesh(ribbons, 0).positions.empty());
}

TEST_F(trails_test, AFullTrailKeepsAtMostItsSamplesPlusTheHead)
{
  null_object_c* null = addNull("[Trail 2 1 100 1 a b]");
  managed_trail_c trail(null);
  trail.update(0.0f, vec3_c(0, 0, 0));
  const trail_ribbons_c& ribbons = *trail.getRibbons();
  ASSERT_EQ(ribbons.getSampleCount(), 2);
  for (int k = 1; k <= 6; ++k) {
    null->setTranslation(vec3_c(0, 0, 2.0f * float(k)));
    trail.update(0.1f * float(k), vec3_c(0, 0, 0));
    EXPECT_LE(ribbons.getHead(), 2);
  }
  // The oldest samples went, one per move: the first one kept was settled by the fifth move.
  const q7e::mesh_c& across = mesh(ribbons, 0);
  ASSERT_EQ(across.positions.size(), 6u);
  EXPECT_NEAR(across.positions[0].z, 10.0f, 1e-4f);
  EXPECT_NEAR(across.positions[4].z, 12.0f, 1e-4f);
}

TEST_F(trails_test, TheManagerCountsFromSevenAndLetsAGoneUnitsTrailFadeInPlace)
{
  trail_manager_c manager;
  null_object_c* null = addNull(WINGTIP);
  const int first = manager.addTrail(null);
  EXPECT_EQ(first, 7);
  EXPECT_EQ(manager.addTrail(addNull(WINGTIP)), 8);
  EXPECT_THROW(manager.addTrail(nullptr), std::runtime_error);
  EXPECT_EQ(manager.addTrail(addNull(WINGTIP)), 9);
  manager.removeTrail(1234);

  null->setTranslation(vec3_c(10, 20, 30));
  manager.update(1.0f, vec3_c(0, 0, 0));
  managed_trail_c& trail = *manager.getTrails().at(first);
  geom_object_c* ribbon = trail.getRibbons()->getObject(0);
  manager.removeTrail(first);
  EXPECT_EQ(trail.getParent(), nullptr);
  // Out of the unit, in the scene, where it was.
  EXPECT_EQ(ribbon->getParent(), nullptr);
  EXPECT_EQ(ribbon->getOwner(), &scene);
  EXPECT_EQ(ribbon->getWorldPosition(), vec3_c(10, 20, 30));
  // The unit may go now; the trail stays until it has faded.
  delete unit->removeObject(null);
  manager.update(2.0f, vec3_c(0, 0, 0));
  manager.update(3.9f, vec3_c(0, 0, 0));
  ASSERT_EQ(manager.getTrails().count(first), 1u);
  EXPECT_EQ(ribbon->getWorldPosition(), vec3_c(10, 20, 30));
  manager.update(4.1f, vec3_c(0, 0, 0));
  EXPECT_EQ(manager.getTrails().count(first), 0u);
  EXPECT_EQ(manager.getTrails().size(), 2u);
  manager.clear();
  EXPECT_TRUE(manager.getTrails().empty());
  // Every ribbon left the scene with its trail.
  EXPECT_EQ(scene.countObjects(), 1);
}

TEST_F(trails_test, TheShaderGetsTheTrailsTimeLifetimeAndHeadAndTimeGoingBackStartsAnew)
{
  null_object_c* null = addNull("[Trail 8 2 4 10 a b]");
  managed_trail_c trail(null);
  trail.update(0.0f, vec3_c(0, 0, 0));
  const trail_ribbons_c& ribbons = *trail.getRibbons();
  const float step = 10.0f * 8.0f / 7.0f;
  null->setTranslation(vec3_c(0, 0, step + 0.5f));
  trail.update(0.5f, vec3_c(0, 0, 0));
  ASSERT_EQ(ribbons.getHead(), 1);
  auto value = [&](int _ribbon, const char* _name) -> const boost::any& {
    const shader_parameter_c* parameter = ribbons.getObject(_ribbon)->getSurface(0)->getShader()->findParameter(_name);
    EXPECT_NE(parameter, nullptr) << _name;
    static const boost::any none;
    return parameter ? parameter->value : none;
  };
  for (int ribbon = 0; ribbon < 2; ++ribbon) {
    SCOPED_TRACE(ribbon);
    EXPECT_FLOAT_EQ(boost::any_cast<float>(value(ribbon, "cur_time")), 0.5f);
    EXPECT_FLOAT_EQ(boost::any_cast<float>(value(ribbon, "lifetime")), 4.0f);
    EXPECT_FLOAT_EQ(boost::any_cast<float>(value(ribbon, "inv_lifetime")), 0.25f);
    // The head's two vertices are the current edge points, with w 1.
    const auto last = boost::any_cast<std::vector<vec4_c>>(value(ribbon, "last_position"));
    ASSERT_EQ(last.size(), 2u);
    for (int side = 0; side < 2; ++side) {
      const vec3_c& edge = mesh(ribbons, ribbon).positions[size_t(2 + side)];
      EXPECT_EQ(last[size_t(side)], vec4_c(edge.x, edge.y, edge.z, 1.0f)) << side;
    }
  }

  // Short of the sample distance, then the time goes back (a loaded save): the trail empties at
  // the new time and measures the next sample from where the null is now.
  null->setTranslation(vec3_c(0, 0, 1.6f * step + 0.5f));
  trail.update(0.2f, vec3_c(0, 0, 0));
  EXPECT_FLOAT_EQ(ribbons.getCurrentTime(), 0.2f);
  EXPECT_EQ(ribbons.getHead(), -1);
  EXPECT_TRUE(mesh(ribbons, 0).positions.empty());
  null->setTranslation(vec3_c(0, 0, 2.2f * step + 0.5f));
  trail.update(0.3f, vec3_c(0, 0, 0));
  EXPECT_EQ(ribbons.getHead(), -1);
  null->setTranslation(vec3_c(0, 0, 2.7f * step + 0.5f));
  trail.update(0.4f, vec3_c(0, 0, 0));
  EXPECT_EQ(ribbons.getHead(), 1);
  EXPECT_FLOAT_EQ(ribbons.getCurrentTime(), 0.4f);
}

// Samples keep the birth time and the parity of the index at which they were written, also once
// settled; the pitch ribbon stands across a climbing move.
TEST_F(trails_test, SamplesKeepTheirBirthAndParityAndTheUprightRibbonStandsAcrossAClimb)
{
  null_object_c* null = addNull("[Trail 8 2 4 10 a b]");
  managed_trail_c trail(null);
  trail.update(0.0f, vec3_c(0, 0, 0));
  const trail_ribbons_c& ribbons = *trail.getRibbons();
  const float step = 10.0f * 8.0f / 7.0f + 0.5f;
  // Climbing at 45 degrees: up and ahead alike.
  for (int k = 1; k <= 4; ++k) {
    null->setTranslation(vec3_c(0, step * float(k), step * float(k)));
    trail.update(0.125f * float(k), vec3_c(0, 0, 0));
  }
  ASSERT_EQ(ribbons.getHead(), 4);
  const float births[5] = {0.125f, 0.125f, 0.25f, 0.375f, 0.5f};
  const q7e::mesh_c& upright = mesh(ribbons, 1);
  for (size_t k = 0; k < 5; ++k) {
    SCOPED_TRACE(k);
    for (size_t side = 0; side < 2; ++side) {
      EXPECT_FLOAT_EQ(upright.normals[2 * k + side].x, births[k]);
      EXPECT_FLOAT_EQ(upright.uvs[0][2 * k + side].y, float(k & 1));
    }
    // Two wide, square to the way (0, 1, 1).
    const vec3_c across = upright.positions[2 * k + 1] - upright.positions[2 * k];
    EXPECT_NEAR(across.getMagnitude(), 2.0f, 1e-4f);
    EXPECT_NEAR(across.y + across.z, 0.0f, 1e-4f);
  }
}

// A full trail drops all its leading settled samples that are as old as the lifetime at once; a
// trail whose last sample is exactly as old as the lifetime is empty; a camera exactly 500 away is
// not near.
TEST_F(trails_test, AFullTrailDropsEveryExpiredSampleAndExpiryCountsFromTheLifetimeOn)
{
  // Two samples one apart, living 0.25 s.
  null_object_c* null = addNull("[Trail 2 1 0.25 1 a b]");
  managed_trail_c trail(null);
  trail.update(0.0f, vec3_c(0, 0, 0));
  const trail_ribbons_c& ribbons = *trail.getRibbons();
  for (int k = 1; k <= 3; ++k) {
    null->setTranslation(vec3_c(0, 0, 1.5f * float(k)));
    trail.update(0.125f * float(k), vec3_c(0, 0, 0));
  }
  // At 0.375 samples 0 and 1 (born at 0.125) have expired: both went, the one of 0.25 settled and
  // a new head followed.
  ASSERT_EQ(ribbons.getHead(), 1);
  EXPECT_FLOAT_EQ(mesh(ribbons, 0).normals[0].x, 0.25f);
  EXPECT_FLOAT_EQ(mesh(ribbons, 0).normals[2].x, 0.375f);
  trail.update(0.5f, vec3_c(0, 0, 0));
  EXPECT_EQ(ribbons.getHead(), 1);
  trail.update(0.625f, vec3_c(0, 0, 0));
  EXPECT_EQ(ribbons.getHead(), -1);

  managed_trail_c far(addNull(WINGTIP));
  far.update(0.0f, vec3_c(500, 0, 0));
  EXPECT_EQ(far.getRibbons(), nullptr);
}

// A second frame at the same game time (dt = 0) adds nothing to the trail's time and starts
// nothing anew: only time going back does.
TEST_F(trails_test, AFrameAtTheSameGameTimeKeepsTheTrail)
{
  null_object_c* null = addNull("[Trail 8 2 4 10 a b]");
  managed_trail_c trail(null);
  trail.update(0.0f, vec3_c(0, 0, 0));
  const trail_ribbons_c& ribbons = *trail.getRibbons();
  null->setTranslation(vec3_c(0, 0, 10.0f * 8.0f / 7.0f + 0.5f));
  trail.update(0.5f, vec3_c(0, 0, 0));
  ASSERT_EQ(ribbons.getHead(), 1);
  trail.update(0.5f, vec3_c(0, 0, 0));
  EXPECT_EQ(ribbons.getHead(), 1);
  EXPECT_FLOAT_EQ(ribbons.getCurrentTime(), 0.5f);
  EXPECT_EQ(mesh(ribbons, 0).positions.size(), 4u);
}

// The edge points of a trail 2 wide: the flat ribbon's are (+-1, 0, 0) turned about y by the
// heading h, (cos h, 0, -sin h) first; the upright ribbon's (0, +-1, 0) turned about x by the pitch
// (0 here). Moving along +z (h = 0) the flat ribbon's first point is on the +x side; moving along
// +x (h = 90 degrees) on the -z side.
TEST_F(trails_test, TheEdgePointsTurnWithTheHeading)
{
  const float step = 10.0f * 8.0f / 7.0f + 0.5f;
  const struct {
    const char* what;
    vec3_c to;
    vec3_c flat[2], upright[2];
  } cases[] = {
      {"along z", vec3_c(0, 0, step), {vec3_c(1, 0, step), vec3_c(-1, 0, step)}, {vec3_c(0, 1, step), vec3_c(0, -1, step)}},
      {"along x", vec3_c(step, 0, 0), {vec3_c(step, 0, -1), vec3_c(step, 0, 1)}, {vec3_c(step, 1, 0), vec3_c(step, -1, 0)}},
  };
  for (const auto& c : cases) {
    null_object_c* null = addNull("[Trail 8 2 4 10 a b]");
    managed_trail_c trail(null);
    trail.update(0.0f, vec3_c(0, 0, 0));
    null->setTranslation(c.to);
    trail.update(0.5f, vec3_c(0, 0, 0));
    const trail_ribbons_c& ribbons = *trail.getRibbons();
    for (int ribbon = 0; ribbon < 2; ++ribbon) {
      const shader_parameter_c* last =
          ribbons.getObject(ribbon)->getSurface(0)->getShader()->findParameter("last_position");
      ASSERT_NE(last, nullptr);
      const auto points = boost::any_cast<std::vector<vec4_c>>(last->value);
      ASSERT_EQ(points.size(), 2u);
      for (int side = 0; side < 2; ++side) {
        const vec3_c& wanted = ribbon == 0 ? c.flat[side] : c.upright[side];
        EXPECT_NEAR(points[size_t(side)].x, wanted.x, 1e-4f) << c.what << " ribbon " << ribbon << " side " << side;
        EXPECT_NEAR(points[size_t(side)].y, wanted.y, 1e-4f) << c.what << " ribbon " << ribbon << " side " << side;
        EXPECT_NEAR(points[size_t(side)].z, wanted.z, 1e-4f) << c.what << " ribbon " << ribbon << " side " << side;
      }
    }
    // A frame without a move keeps the cross-section the last move gave.
    trail.update(0.6f, vec3_c(0, 0, 0));
    for (int ribbon = 0; ribbon < 2; ++ribbon) {
      const auto points = boost::any_cast<std::vector<vec4_c>>(
          ribbons.getObject(ribbon)->getSurface(0)->getShader()->findParameter("last_position")->value);
      ASSERT_EQ(points.size(), 2u);
      for (int side = 0; side < 2; ++side) {
        const vec3_c& wanted = ribbon == 0 ? c.flat[side] : c.upright[side];
        EXPECT_NEAR(points[size_t(side)].x, wanted.x, 1e-4f) << c.what << " still, ribbon " << ribbon;
        EXPECT_NEAR(points[size_t(side)].y, wanted.y, 1e-4f) << c.what << " still, ribbon " << ribbon;
        EXPECT_NEAR(points[size_t(side)].z, wanted.z, 1e-4f) << c.what << " still, ribbon " << ribbon;
      }
    }
  }
}

// The parameters end before the last "]" of the name: a file name may hold one.
TEST_F(trails_test, TheParametersEndBeforeTheLastBracket)
{
  EXPECT_EQ(managed_trail_c::paramsOf("[Trail 8 2 4 10 a]x.dds b]"), "Trail 8 2 4 10 a]x.dds b");
  EXPECT_EQ(managed_trail_c::paramsOf("[Trail 8 2 4 10 a b"), "Trail 8 2 4 10 a b");
  managed_trail_c trail(addNull("[Trail 8 2 4 10 a]x.dds b]"));
  EXPECT_EQ(trail.getTexture(), "a]x.dds");
  EXPECT_EQ(trail.getShader(), "b");
}
