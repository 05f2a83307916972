#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "scene/rig_animation.h"

namespace {
namespace track_cases {

const quat_c identity(1, 0, 0, 0);
const quat_c quarterTurn(vec3_c(0, 1, 0), 1.5707964f);

TEST(RigTrack, Sampling) {
  rig_track_c track(nullptr);
  EXPECT_EQ(track.getName(), "(unnamed)");
  vec3_c p(5, 5, 5);
  quat_c q(0, 1, 0, 0);
  EXPECT_FALSE(track.sample(1, p, q));
  EXPECT_EQ(p, vec3_c(0, 0, 0));
  EXPECT_EQ(q, identity);

  track.addKey(rig_key_c(vec3_c(10, 0, 0), quarterTurn, 2));
  EXPECT_TRUE(track.sample(-5, p, q));
  EXPECT_EQ(p, vec3_c(10, 0, 0));
  track.addKey(rig_key_c(vec3_c(0, 0, 0), identity, 0));
  track.addKey(rig_key_c(vec3_c(0, 4, 0), identity, 4));
  ASSERT_EQ(track.countKeys(), 3);
  EXPECT_EQ(track.getKey(0).time, 0.0f);
  EXPECT_EQ(track.getKey(2).time, 4.0f);

  struct {
    float t;
    vec3_c p;
  } cases[] = {{-1, {0, 0, 0}}, {0, {0, 0, 0}}, {1, {5, 0, 0}}, {2, {10, 0, 0}}, {3, {5, 2, 0}}, {4, {0, 4, 0}}, {9, {0, 4, 0}}};
  for (const auto& c : cases) {
    EXPECT_TRUE(track.sample(c.t, p, q));
    EXPECT_EQ(p, c.p) << c.t;
  }
  // Exactly at a key: that key's rotation, no interpolation.
  track.sample(2, p, q);
  EXPECT_EQ(q, quarterTurn);
  track.sample(1, p, q);
  quat_c half;
  half.setSlerp(identity, quarterTurn, 0.5f);
  EXPECT_EQ(q, half);
  // A quarter of the way from the first key to the second: a turn of 22.5 degrees about y, so
  // (cos 11.25, 0, sin 11.25, 0); from the second key back it would be 67.5 degrees.
  track.sample(0.5f, p, q);
  EXPECT_EQ(p, vec3_c(2.5f, 0, 0));
  EXPECT_NEAR(q.a, 0.98078528f, 1e-6f);
  EXPECT_NEAR(q.b, 0.0f, 1e-6f);
  EXPECT_NEAR(q.c, 0.19509032f, 1e-6f);
  EXPECT_NEAR(q.d, 0.0f, 1e-6f);

  // A key at an existing time goes after it.
  track.addKey(rig_key_c(vec3_c(7, 7, 7), identity, 2));
  EXPECT_EQ(track.getKey(2).translation, vec3_c(7, 7, 7));
}

// Keys sharing a time: at that time the first pair that reaches it decides, so the earlier key of
// the two wins, also at the very end (an animation held at its end shows that pose).
TEST(RigTrack, KeysSharingATime) {
  const struct {
    std::vector<std::pair<float, float>> keys;  // time, x
    float t;
    float x;
  } cases[] = {
      {{{0, 0}, {2, 1}, {2, 9}}, 2, 1},        {{{0, 0}, {2, 1}, {2, 9}}, 2.5f, 9},
      {{{0, 0}, {2, 1}, {2, 9}}, 1, 0.5f},     {{{0, 3}, {0, 5}, {2, 9}}, 0, 3},
      {{{0, 3}, {0, 5}, {2, 9}}, -1, 3},       {{{0, 3}, {0, 5}, {2, 9}}, 1, 7},
      {{{0, 0}, {1, 4}, {1, 6}, {2, 8}}, 1, 4}, {{{1, 2}, {1, 4}}, 1, 2},
      {{{1, 2}, {1, 4}}, 3, 4},
  };
  for (const auto& c : cases) {
    rig_track_c track("t");
    for (const auto& k : c.keys) track.addKey(rig_key_c(vec3_c(k.second, 0, 0), identity, k.first));
    vec3_c p;
    quat_c q;
    EXPECT_TRUE(track.sample(c.t, p, q));
    EXPECT_EQ(p.x, c.x) << c.t << " over " << c.keys.size() << " keys";
  }
}

TEST(RigAnimation, AdvanceLoopsHoldsAndClampsAtStart) {
  rig_animation_c animation("walk");
  animation.setLength(2);
  animation.setStartTime(10);
  struct {
    bool loop;
    float time, local;
  } cases[] = {{true, 15, 1}, {true, 11.5f, 1.5f}, {true, 12, 2}, {false, 15, 2}, {false, 8, 0}, {true, 8, 0}};
  for (const auto& c : cases) {
    animation.setLooping(c.loop);
    EXPECT_FLOAT_EQ(animation.advance(c.time), c.local) << c.time;
    EXPECT_FLOAT_EQ(animation.getLocalTime(), c.local);
  }
  animation.setLength(0);
  animation.setLooping(true);
  EXPECT_EQ(animation.advance(13), 0.0f);
  animation.setWeight(3);
  EXPECT_EQ(animation.getWeight(), 1.0f);
  animation.setWeight(-1);
  EXPECT_EQ(animation.getWeight(), 0.0f);
}

TEST(RigAnimation, OwnsItsTracks) {
  std::unique_ptr<rig_animation_c> animation(new rig_animation_c("walk"));
  rig_track_c* a = animation->addTrack(new rig_track_c("a"));
  rig_track_c* b = animation->addTrack(new rig_track_c("b"));
  EXPECT_EQ(animation->addTrack(a), nullptr);
  EXPECT_EQ(animation->addTrack(nullptr), nullptr);
  a->addKey(rig_key_c(vec3_c(1, 2, 3), identity, 0));
  EXPECT_EQ(a->getOwner(), animation.get());

  std::unique_ptr<rig_animation_c> copy(new rig_animation_c(*animation));
  ASSERT_EQ(copy->countTracks(), 2);
  EXPECT_NE(copy->getTrack(0), a);
  EXPECT_EQ(copy->getTrack(0)->getOwner(), copy.get());
  EXPECT_EQ(copy->getTrack(0)->getKey(0).translation, vec3_c(1, 2, 3));
  EXPECT_EQ(copy->getOwner(), nullptr);

  delete b;
  EXPECT_EQ(animation->countTracks(), 1);
  std::unique_ptr<rig_track_c> taken(animation->removeTrack(a));
  EXPECT_EQ(taken->getOwner(), nullptr);
  EXPECT_EQ(animation->countTracks(), 0);
  EXPECT_EQ(copy->removeTrack(taken.get()), nullptr);
  rig_track_c copied(*taken);
  EXPECT_EQ(copied.getOwner(), nullptr);
  EXPECT_EQ(copied.countKeys(), 1);
}

}  // namespace track_cases
}  // namespace
