/*
 * Checks how a frame picks its lights from a plain list: which directional and point lights are
 * kept, which one casts shadows, and which two reach a piece of terrain. Each test fills the
 * fixture's list through add, calls select once, and then reads the results or asks for an order
 * or choice that depends on a position. Those later calls work on what select stored, so select
 * has to come first.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "render/d3d9/frame_lights.h"
#include "render/d3d9/frame_sort.h"
#include "scene/light.h"

namespace {

class FrameLightsTest : public testing::Test {
 protected:
  // White colour makes the intensity alone set the brightness. The returned pointer stays owned by
  // the fixture, and tests use it to adjust the light or compare identity.
  light_c* add(uint32_t _type, float _brightness, uint32_t _extra = light_c::DIFFUSE,
               const vec3_c& _position = vec3_c(0, 0, 0)) {
    lights_.emplace_back(new light_c());
    light_c* l = lights_.back().get();
    l->setType(_type);
    // Cleared first so that _extra alone decides these three flags; passing 0 leaves a light that
    // is neither diffuse nor specular.
    l->disableLightFlags(light_c::DIFFUSE | light_c::SPECULAR | light_c::SHADOWS);
    l->enableLightFlags(_extra);
    l->setColor(color_c(1, 1, 1));
    l->setIntensity(_brightness);
    l->setTranslation(_position);
    list_.push_back(l);
    return l;
  }
  // Owns the lights; growing the vector moves only the pointers, so the raw ones in list_ stay
  // valid.
  std::vector<std::unique_ptr<light_c>> lights_;
  std::vector<light_c*> list_;
  counting_sorter_c sorter_;
  frame_lights_c frame_;
};

TEST_F(FrameLightsTest, NineDirectionalLightsBindTheEightStrongest) {
  // Collected in an order that is not the brightness order.
  std::vector<light_c*> byBrightness(9);
  // Index i gets brightness 9 - i, so index 8, with brightness 1, is the one dropped although it
  // is added second.
  const int order[9] = {3, 8, 0, 5, 1, 7, 2, 6, 4};
  for (int i : order) byBrightness[i] = add(light_c::TYPE_DISTANT, 9.0f - i);
  frame_.select(list_, sorter_);
  EXPECT_EQ(frame_.directionalLights, std::vector<light_c*>(byBrightness.begin(), byBrightness.begin() + 8));
  EXPECT_TRUE(frame_.pointLights.empty());
  EXPECT_EQ(frame_.shadowLight, nullptr);
}

TEST_F(FrameLightsTest, DarkUnlitAndSpotLightsAreIgnored) {
  add(light_c::TYPE_DISTANT, 0.0f);                    // intensity 0
  add(light_c::TYPE_DISTANT, 1.0f)->setColor(color_c(0, 0, 0));  // black
  add(light_c::TYPE_DISTANT, 1.0f, 0);                 // neither diffuse nor specular
  // At 5 the brightest diffuse shadow caster here, yet the point light of 2 must win because spot
  // lights don't count.
  add(light_c::TYPE_SPOT, 5.0f, light_c::DIFFUSE | light_c::SHADOWS);
  light_c* specular = add(light_c::TYPE_DISTANT, 0.5f, light_c::SPECULAR | light_c::SHADOWS);
  light_c* point = add(light_c::TYPE_POINT, 2.0f, light_c::DIFFUSE | light_c::SHADOWS);
  frame_.select(list_, sorter_);
  EXPECT_EQ(frame_.directionalLights, std::vector<light_c*>{specular});
  EXPECT_EQ(frame_.pointLights, std::vector<light_c*>{point});
  // The brightest diffuse shadow caster; a specular-only light never darkens shadows.
  EXPECT_EQ(frame_.shadowLight, point);
  frame_.clear();
  EXPECT_TRUE(frame_.directionalLights.empty() && frame_.pointLights.empty());
  EXPECT_EQ(frame_.shadowLight, nullptr);
}

TEST_F(FrameLightsTest, PointLightsFillTheSlotsLeftFree) {
  for (int i = 0; i < 7; ++i) add(light_c::TYPE_DISTANT, 10.0f);
  light_c* farther = add(light_c::TYPE_POINT, 1.0f, light_c::DIFFUSE, vec3_c(10, 0, 0));
  light_c* nearer = add(light_c::TYPE_POINT, 1.0f, light_c::DIFFUSE, vec3_c(0, 3, 0));
  frame_.select(list_, sorter_);
  ASSERT_EQ(frame_.directionalLights.size(), 7u);
  // Seven directional lights leave one of the eight slots. From the origin the distances are 3 and
  // 10; from (9,0,0) they are about 9.5 and 1, so the front changes.
  EXPECT_EQ(frame_.orderPointLightsFor(vec3_c(0, 0, 0)), 1);
  EXPECT_EQ(frame_.pointLights.front(), nearer);
  EXPECT_EQ(frame_.orderPointLightsFor(vec3_c(9, 0, 0)), 1);
  EXPECT_EQ(frame_.pointLights.front(), farther);
}

TEST_F(FrameLightsTest, TerrainTakesTheTwoNearestDiffuseLightsInRange) {
  light_c* a = add(light_c::TYPE_POINT, 2.0f, light_c::DIFFUSE | light_c::FALLOFF_LINEAR, vec3_c(5, 4, 0));
  a->setFalloffNominalDistance(1.0f);  // range 25
  // Nearest to the box centre at distance 1, but passed over for lacking the diffuse flag.
  add(light_c::TYPE_POINT, 1.0f, light_c::SPECULAR, vec3_c(5, 1, 0));
  for (float y : {2.0f, 3.0f})
    add(light_c::TYPE_POINT, 1.0f, light_c::DIFFUSE | light_c::FALLOFF_SQUARED, vec3_c(5, y, 0))
        ->setFalloffNominalDistance(0.25f);  // range 1.25
  add(light_c::TYPE_POINT, 1.0f, light_c::DIFFUSE, vec3_c(5, 6, 0));  // never fades
  frame_.select(list_, sorter_);
  terrain_light_s out[2];

  // Box (0,0,0)-(10,0,0): centre (5,0,0), half diagonal 5; the two nearest diffuse lights.
  ASSERT_EQ(frame_.chooseTerrainLights(vec3_c(0, 0, 0), vec3_c(10, 0, 0), out), 2);
  EXPECT_EQ(out[0].position, vec3_c(5, 2, 0));
  // Squared falloff at nominal distance 0.25 gives 1 / 0.25² = 16.
  EXPECT_EQ(out[0].attenuation, vec3_c(0, 0, 16));
  EXPECT_FLOAT_EQ(out[0].range, 1.25f);
  EXPECT_EQ(out[1].position, vec3_c(5, 3, 0));

  // A point-sized box at the same centre: the short-range lights are skipped though nearer.
  ASSERT_EQ(frame_.chooseTerrainLights(vec3_c(5, 0, 0), vec3_c(5, 0, 0), out), 2);
  EXPECT_EQ(out[0].position, vec3_c(5, 4, 0));
  EXPECT_EQ(out[0].attenuation, vec3_c(0, 1, 0));
  EXPECT_EQ(out[0].color, color_c(2, 2, 2));
  EXPECT_EQ(out[1].position, vec3_c(5, 6, 0));
  EXPECT_EQ(out[1].attenuation, vec3_c(1, 0, 0));

  // Far away only the light without falloff reaches; the second record keeps its defaults.
  ASSERT_EQ(frame_.chooseTerrainLights(vec3_c(40, 0, 0), vec3_c(40, 0, 0), out), 1);
  EXPECT_EQ(out[0].position, vec3_c(5, 6, 0));
  // The earlier calls filled this record, so the zeros show that an unused one is reset.
  EXPECT_EQ(out[1].range, 0.0f);
  EXPECT_EQ(out[1].color, color_c(0, 0, 0));
}

}  // namespace
