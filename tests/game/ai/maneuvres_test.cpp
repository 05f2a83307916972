#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <memory>
#include <sstream>

#include "foundation/script/script.h"
#include "game/ai/maneuvres_library.h"
#include "game/objects/core/game_object.h"
#include "game/objects/core/level_services.h"

namespace {
namespace maneuvres_cases {

class fake_tracker_c : public maneuvre_tracker_c {
public:
  mat4x3_c getBodyTransformation() const override { return body; }
  vec3_c getBodyLinearVelocity() const override { return linear; }
  vec3_c getBodyAngularVelocity() const override { return angular; }
  float getMaxSpeed() const override { return maxSpeed; }
  float getMinSpeed() const override { return minSpeed; }
  float getInitialMaxSpeed() const override { return initialMaxSpeed; }
  float getAirAcc() const override { return acc; }
  float getAirDec() const override { return dec; }
  float getAirPitch() const override { return pitch; }
  float getAirYaw() const override { return yaw; }
  float getAirRoll() const override { return roll; }

  mat4x3_c body{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  vec3_c linear{0, 0, 10};
  vec3_c angular{0, 0, 0};
  float maxSpeed = 100, minSpeed = 0, initialMaxSpeed = 100;
  float acc = 1, dec = 1, pitch = 1, yaw = 1, roll = 1;
};

class area_level_c : public level_services_c {
public:
  double getGameTime() const override { return 0; }
  int getTickCount() const override { return 0; }
  bool getViewCameraPosition(vec3_c&) const override { return false; }
  script_c* getScript() override { return nullptr; }
  bool isMissionOver() const override { return false; }
  bool hasSession() const override { return false; }
  pilot_statistics_c* getPlayers() override { return nullptr; }
  float getTerrainHeightAt(float _x, float _z) const override { return _x + _z; }
  bool getGameArea(vec3_c& _min, vec3_c& _max) const override
  {
    _min = vec3_c(-1000, 0, -1000);
    _max = vec3_c(1000, 500, 1000);
    return true;
  }
  bool getPlayerArea(vec3_c& _min, vec3_c& _max) const override
  {
    _min = vec3_c(-100, 10, -100);
    _max = vec3_c(100, 200, 100);
    return true;
  }
};

std::unique_ptr<game_object_c> plane(const char* _category, float _speed)
{
  auto object = std::make_unique<game_object_c>(1, 0, "p", nullptr, nullptr, 0, nullptr);
  object->setDetailedCategory(_category);
  object->setLinearVelocity(vec3_c(0, 0, _speed));
  return object;
}

void expectNear(const vec3_c& _v, float _x, float _y, float _z)
{
  EXPECT_NEAR(_v.x, _x, 1e-5f);
  EXPECT_NEAR(_v.y, _y, 1e-5f);
  EXPECT_NEAR(_v.z, _z, 1e-5f);
}

TEST(maneuvres_library, cost_weights_distance_direction_and_time)
{
  maneuvres_library_c library;
  waypoint_c prediction;
  prediction.position = vec3_c(10, 0, 0);
  prediction.direction = vec3_c(0, 0.2f, 1);
  prediction.tag = 3;
  EXPECT_NEAR(library.cost(prediction, vec3_c(0, 0, 0), vec3_c(0, 0, 1)), 13.2f, 1e-5f);
}

TEST(maneuvre, prediction_stops_early_once_settled)
{
  fake_tracker_c tracker;
  maneuvre_c m;
  m.maxtime = 5;
  waypoint_c result;
  result.radius = 7;
  m.predict(tracker, result);
  EXPECT_EQ(result.kind, 1);
  EXPECT_FLOAT_EQ(result.tag, 0.25f);
  expectNear(result.position, 0, 0, 2.5f);
  EXPECT_FLOAT_EQ(result.speed, 10.0f);
  EXPECT_EQ(result.radius, 7.0f);
}

// Settled means a squared direction step of at most 0.04 and a speed within 2 of the end speed.
TEST(maneuvre, prediction_settles_on_the_squared_turn_step_and_a_speed_within_2)
{
  const struct {
    vec3_c reference;
    float endspeedDifference;
    float tag;
  } cases[] = {
      {vec3_c(0.1f, 0, 1), 0.0f, 0.25f},       // step length about 0.1, squared 0.01: settled
      {vec3_c(0.3f, 0, 1), 0.0f, 0.5f},        // step length about 0.29, squared 0.085: not yet
      {vec3_c(0, 0, 1), 0.015f, 0.25f},        // end speed 11.5, 1.25 away after the step
      {vec3_c(0, 0, 1), 0.0275f, 0.5f},        // end speed 12.75, 2.5 away after the step
  };
  for (const auto& c : cases) {
    fake_tracker_c tracker;
    maneuvre_c m;
    m.maxtime = 0.5f;
    m.type = maneuvre_c::TYPE_REFERENCE;
    m.reference = c.reference;
    m.endspeed_difference = c.endspeedDifference;
    waypoint_c result;
    m.predict(tracker, result);
    EXPECT_FLOAT_EQ(result.tag, c.tag) << c.reference.x << " " << c.endspeedDifference;
  }
}

TEST(maneuvre, prediction_stops_at_maxtime_while_the_speed_changes)
{
  fake_tracker_c tracker;
  maneuvre_c m;
  m.maxtime = 0.5f;
  m.endspeed_difference = 0.5f;  // end speed 10 + 100 x 0.5 = 60, reached at 1 per second squared
  waypoint_c result;
  m.predict(tracker, result);
  EXPECT_FLOAT_EQ(result.tag, 0.5f);
  // Speeds 10.25 then 10.5 over two quarter seconds.
  expectNear(result.position, 0, 0, 0.25f * 10.25f + 0.25f * 10.5f);
  EXPECT_FLOAT_EQ(result.speed, 60.0f);
}

// A speed exactly 2 from the end speed counts as settled: end speed 10 + 20 x 0.125 = 12.5, one
// step of 0.25 x 2 brings 10 to 10.5.
TEST(maneuvre, prediction_settles_with_the_speed_exactly_2_away)
{
  fake_tracker_c tracker;
  tracker.maxSpeed = tracker.initialMaxSpeed = 20;
  tracker.acc = 2;
  maneuvre_c m;
  m.maxtime = 1;
  m.endspeed_difference = 0.125f;
  waypoint_c result;
  m.predict(tracker, result);
  EXPECT_FLOAT_EQ(result.speed, 12.5f);
  EXPECT_FLOAT_EQ(result.tag, 0.25f);
}

// The end speed comes from the tracker's current maximum speed, not its initial one.
TEST(maneuvre, prediction_takes_the_current_maximum_speed)
{
  fake_tracker_c tracker;
  tracker.maxSpeed = 100;
  tracker.initialMaxSpeed = 50;
  maneuvre_c m;
  m.maxtime = 0.5f;
  m.endspeed_difference = 0.5f;
  waypoint_c result;
  m.predict(tracker, result);
  EXPECT_FLOAT_EQ(result.speed, 60.0f);
}

TEST(maneuvre, prediction_turns_toward_the_reference_within_the_limits)
{
  fake_tracker_c tracker;
  tracker.pitch = tracker.roll = 0.1f;
  maneuvre_c m;
  m.maxtime = 0.25f;
  m.type = maneuvre_c::TYPE_REFERENCE | maneuvre_c::TYPE_HORIZONTAL;
  m.reference = vec3_c(2, 3, 0);
  vec3_c target;
  m.getTargetDirection(tracker, 0.0f, target);
  expectNear(target, 1, 0, 0);
  waypoint_c result;
  m.predict(tracker, result);
  // Goal minus direction (1, 0, -1), held to (0.1, 0, -0.1), becomes the angular velocity.
  vec3_c direction(0.025f, 0, 0.975f);
  direction.normalize();
  expectNear(result.direction, direction.x, direction.y, direction.z);
  expectNear(result.position, direction.x * 2.5f, 0, direction.z * 2.5f);
}

// A manoeuvre without a time ("maxtime" missing reads 0) takes its whole turn as one step, as
// one with a time of 1 second does, and its prediction runs a single step.
TEST(maneuvre, without_a_time_the_whole_turn_is_one_step)
{
  fake_tracker_c tracker;
  maneuvre_c timed;
  timed.turn = hpb_c(1.2f, 0.3f, 0.0f);
  timed.maxtime = 1.0f;
  vec3_c whole;
  timed.getTargetDirection(tracker, 0.0f, whole);
  ASSERT_GT(std::fabs(whole.x), 0.1f);
  for (float maxtime : {0.0f, -2.0f}) {
    maneuvre_c m;
    m.turn = timed.turn;
    m.maxtime = maxtime;
    vec3_c target;
    m.getTargetDirection(tracker, 0.0f, target);
    expectNear(target, whole.x, whole.y, whole.z);
    waypoint_c result;
    m.predict(tracker, result);
    EXPECT_FLOAT_EQ(result.tag, 0.25f) << maxtime;
    EXPECT_TRUE(std::isfinite(result.position.x) && std::isfinite(result.position.y) &&
                std::isfinite(result.direction.x) && std::isfinite(result.direction.y))
        << maxtime;
  }
}

TEST(maneuvres_library, loads_the_level_tables_in_order)
{
  script_c script;
  script.load("t", nullptr,
              "maneuvres = { { name = 'loop', hpb = {90, 0, 0}, startspeed = 0.5, endspeed_difference = -0.2,"
              " maxtime = 3, type = 2, id = 4, category = 6 }, {} }\n"
              "ai_categories = { {'fighter', 2}, {'bomber', 4} }\n");
  script.call(nullptr);
  maneuvres_library_c library;
  library.addManeuvre();
  library.load(script);
  ASSERT_EQ(library.size(), 2);
  const maneuvre_c* loop = library.getAt(0);
  EXPECT_STREQ(loop->getName(), "loop");
  EXPECT_NEAR(loop->turn.h, 1.5707964f, 1e-6f);
  EXPECT_FLOAT_EQ(loop->startspeed, 0.5f);
  EXPECT_FLOAT_EQ(loop->endspeed_difference, -0.2f);
  EXPECT_FLOAT_EQ(loop->maxtime, 3.0f);
  EXPECT_EQ(loop->type, 2);
  EXPECT_EQ(loop->id, 4);
  EXPECT_EQ(loop->category, 6);
  // Keys missing from an element read as 0 and "".
  const maneuvre_c* empty = library.getAt(1);
  EXPECT_STREQ(empty->getName(), "");
  EXPECT_EQ(empty->id, 0);
  EXPECT_EQ(empty->maxtime, 0.0f);
  EXPECT_EQ(empty->category, 0);  // a manoeuvre made in code flies for category 1
  EXPECT_EQ(library.getAICategory(plane("BOMBER", 0).get()), 4);
  EXPECT_EQ(library.getAICategory(plane("tank", 0).get()), 0);
  // The first category of a name counts.
  library.addAICategory(8, "Bomber");
  EXPECT_EQ(library.getAICategory(plane("bomber", 0).get()), 4);
}

// Whole numbers of the tables are read as a script's int arguments are: truncated toward zero, a
// mask of bit 31 whole, and NaN or anything past the int range as INT_MIN (whose plain conversion
// is undefined).
TEST(maneuvres_library, whole_numbers_past_the_int_range_read_as_int_min)
{
  struct row_s {
    const char* text;
    int read;
  };
  const row_s rows[] = {{"7.9", 7},          {"-7.9", -7},         {"2147483647", INT_MAX},
                        {"-2147483648", INT_MIN}, {"2147483648", INT_MIN}, {"1e300", INT_MIN},
                        {"-1e300", INT_MIN},  {"0/0", INT_MIN},     {"1/0", INT_MIN}};
  for (const row_s& r : rows) {
    SCOPED_TRACE(r.text);
    script_c script;
    const std::string v = r.text;
    script.load("t", nullptr,
                ("maneuvres = { { type = " + v + ", id = " + v + ", category = " + v + " } }\n" +
                 "ai_categories = { {'fighter', " + v + "} }\n")
                    .c_str());
    script.call(nullptr);
    maneuvres_library_c library;
    library.load(script);
    ASSERT_EQ(library.size(), 1);
    EXPECT_EQ(library.getAt(0)->type, r.read);
    EXPECT_EQ(library.getAt(0)->id, r.read);
    EXPECT_EQ(library.getAt(0)->category, r.read);
    EXPECT_EQ(library.getAICategory(plane("fighter", 0).get()), r.read);
  }
}

// Acceleration and deceleration, and the pitch, yaw and roll limits, each bound their own part.
TEST(maneuvre, prediction_limits_each_by_its_own_tracker_value)
{
  struct {
    float endspeedDifference;
    float expectedSpeedAfterOneStep;
  } speeds[] = {{0.5f, 10.0f + 0.25f * 2.0f}, {-0.05f, 10.0f - 0.25f * 0.5f}};
  for (const auto& c : speeds) {
    fake_tracker_c tracker;
    tracker.acc = 2;
    tracker.dec = 0.5f;
    maneuvre_c m;
    m.maxtime = 0.25f;
    m.endspeed_difference = c.endspeedDifference;
    waypoint_c result;
    m.predict(tracker, result);
    expectNear(result.position, 0, 0, 0.25f * c.expectedSpeedAfterOneStep);
  }

  // Goal (1, 0, 0) from (0, 0, 1): change (1, 0, -1), x held by the pitch limit, z by the roll one.
  fake_tracker_c tracker;
  tracker.pitch = 0.2f;
  tracker.roll = 0.1f;
  maneuvre_c m;
  m.maxtime = 0.25f;
  m.type = maneuvre_c::TYPE_REFERENCE;
  m.reference = vec3_c(1, 0, 0);
  waypoint_c result;
  m.predict(tracker, result);
  vec3_c direction(0.05f, 0, 0.975f);
  direction.normalize();
  expectNear(result.direction, direction.x, direction.y, direction.z);
}

TEST(maneuvres_library, lookups_by_id_and_name)
{
  maneuvres_library_c library;
  library.addAICategory(2, "fighter");
  maneuvre_c* first = library.addManeuvre();
  maneuvre_c* second = library.addManeuvre();
  first->id = second->id = 5;
  second->category = 4;
  second->setName("Loop");
  library.setReference(vec3_c(0, 1, 0));
  EXPECT_EQ(library.getManeuvre(5, nullptr), second);
  expectNear(first->reference, 0, 1, 0);
  EXPECT_EQ(library.getManeuvre(6, nullptr), nullptr);
  // The categories must share a bit.
  EXPECT_EQ(library.getManeuvre(5, plane("fighter", 0).get()), nullptr);
  EXPECT_EQ(library.getManeuvreByName("LOOP", nullptr), second);
  EXPECT_EQ(library.getManeuvreByName("loop", plane("fighter", 0).get()), nullptr);
  // Found with an object of a shared category: it takes the reference; without one it is untouched.
  library.addAICategory(4, "bomber");
  library.setReference(vec3_c(1, 0, 0));
  EXPECT_EQ(library.getManeuvreByName("loop", nullptr), second);
  expectNear(second->reference, 0, 1, 0);
  EXPECT_EQ(library.getManeuvreByName("loop", plane("bomber", 0).get()), second);
  expectNear(second->reference, 1, 0, 0);
  EXPECT_EQ(library.getManeuvreByName("nothing", nullptr), nullptr);
}

TEST(maneuvres_library, a_new_manoeuvre_and_library_have_their_defaults)
{
  maneuvres_library_c library;
  EXPECT_EQ(library.getLinearWeight(), 1.0f);
  EXPECT_EQ(library.getAngularWeight(), 1.0f);
  EXPECT_EQ(library.getTimeWeight(), 1.0f);
  EXPECT_EQ(library.getThreshold(), 1.0f);
  const maneuvre_c* m = library.addManeuvre();
  EXPECT_STREQ(m->getName(), "follow");
  EXPECT_EQ(m->getID(), 8);
  EXPECT_EQ(m->getAICategory(), 1);
  EXPECT_EQ(m->getMaxTime(), 1.0f);
  EXPECT_EQ(m->getManeuvreType(), 0);
  EXPECT_EQ(m->getStartSpeed(), 0.0f);
  EXPECT_EQ(m->getEndSpeedDifference(), 0.0f);
  expectNear(vec3_c(m->turn.h, m->turn.p, m->turn.b), 0, 0, 0);
  EXPECT_EQ(library.size(), 1);
  EXPECT_EQ(library.getAt(0), m);
}

TEST(maneuvres_library, a_removed_manoeuvre_leaves_the_list_and_stays_alive)
{
  maneuvres_library_c library;
  maneuvre_c* kept = library.addManeuvre();
  maneuvre_c stranger;
  EXPECT_FALSE(library.removeManeuvre(&stranger));
  EXPECT_TRUE(library.removeManeuvre(kept));
  EXPECT_EQ(library.size(), 0);
  EXPECT_FALSE(library.removeManeuvre(kept));
  // Still a valid record for whoever holds it, also after the library is cleared: a script may
  // still hold it until the level ends.
  kept->setName(nullptr);
  EXPECT_STREQ(kept->getName(), "");
  library.addManeuvre();
  library.clear();
  EXPECT_EQ(library.size(), 0);
  kept->setName("again");
  EXPECT_STREQ(kept->getName(), "again");
}

TEST(maneuvres_library, cleared_records_stay_alive_out_of_the_list)
{
  maneuvres_library_c library;
  library.addAICategory(1, "fighter");
  maneuvre_c* listed = library.addManeuvre();
  listed->setID(4);
  maneuvre_c* removed = library.addManeuvre();
  ASSERT_TRUE(library.removeManeuvre(removed));
  library.clear();
  EXPECT_EQ(library.size(), 0);
  EXPECT_EQ(library.getManeuvre(4, nullptr), nullptr);
  EXPECT_EQ(library.getAICategory(nullptr), 0);
  EXPECT_EQ(library.getAICategory(plane("fighter", 0).get()), 0);
  // Both records are still valid for a holder; neither comes back into the list.
  listed->setName("held");
  removed->setMaxTime(3.0f);
  EXPECT_STREQ(listed->getName(), "held");
  EXPECT_EQ(listed->getID(), 4);
  EXPECT_FALSE(library.removeManeuvre(listed));
  EXPECT_NE(library.addManeuvre(), listed);
  EXPECT_EQ(library.size(), 1);
}

TEST(maneuvres_library, choice_of_the_cheapest_predicted_manoeuvre)
{
  maneuvres_library_c library;
  library.addAICategory(1, "fighter");
  fake_tracker_c tracker;
  maneuvre_candidate_c result;
  // No AI category: no manoeuvre.
  library.addManeuvre()->maxtime = 5;
  EXPECT_FALSE(library.chooseBest(plane("tank", 10).get(), tracker, vec3_c(0, 0, 0), vec3_c(0, 0, 1), result));

  // Relative speed 0.4: the manoeuvre that needs 0.5 is skipped though it would be cheaper.
  library.clear();
  library.addAICategory(1, "fighter");
  maneuvre_c* slow = library.addManeuvre();
  slow->maxtime = 5;
  maneuvre_c* fast = library.addManeuvre();
  fast->maxtime = 5;
  fast->startspeed = 0.5f;
  maneuvre_c* same = library.addManeuvre();
  same->maxtime = 5;
  library.setReference(vec3_c(1, 0, 0));
  ASSERT_TRUE(library.chooseBest(plane("fighter", 40).get(), tracker, vec3_c(0, 0, 2.5f), vec3_c(0, 0, 1), result));
  // slow and same predict alike: the earlier wins.
  EXPECT_EQ(result.maneuvre, slow);
  EXPECT_NEAR(result.cost, 0.25f, 1e-5f);
  expectNear(slow->reference, 1, 0, 0);
  ASSERT_TRUE(library.chooseBest(plane("fighter", 60).get(), tracker, vec3_c(0, 0, 2.5f), vec3_c(0, 0, 1), result));
  EXPECT_EQ(result.maneuvre, slow);
  // The relative speed is over the initial speed range, not the current one: 40 of 0..100 even
  // while the current maximum is 60.
  tracker.maxSpeed = 60;
  library.removeManeuvre(slow);
  library.removeManeuvre(same);
  EXPECT_FALSE(library.chooseBest(plane("fighter", 40).get(), tracker, vec3_c(0, 0, 0), vec3_c(0, 0, 1), result));
  tracker.maxSpeed = 100;
  EXPECT_TRUE(library.chooseBest(plane("fighter", 60).get(), tracker, vec3_c(0, 0, 0), vec3_c(0, 0, 1), result));
  EXPECT_EQ(result.maneuvre, fast);

  // Only the manoeuvre that needs speed, and the plane too slow: nothing.
  EXPECT_FALSE(library.chooseBest(plane("fighter", 40).get(), tracker, vec3_c(0, 0, 0), vec3_c(0, 0, 1), result));
}

// A tracker whose initial maximum speed is not above its minimum has no speed range: the plane
// counts as at full relative speed at or above the minimum, and at none below it.
TEST(maneuvres_library, choice_without_a_speed_range)
{
  const struct {
    float minSpeed, initialMaxSpeed, speed, startspeed;
    bool found;
  } cases[] = {
      {50, 50, 50, 1.0f, true},   // at the minimum: 1
      {50, 50, 40, 0.0f, true},   // below it: 0, still enough for a manoeuvre that needs nothing
      {50, 50, 40, 0.5f, false},  // but not for one that needs speed
      {50, 30, 60, 0.0f, true},   // a range below zero: above the minimum is 1
      {50, 30, 60, 1.0f, true},
      {50, 30, 45, 0.1f, false},
  };
  for (const auto& c : cases) {
    maneuvres_library_c library;
    library.addAICategory(1, "fighter");
    maneuvre_c* m = library.addManeuvre();
    m->maxtime = 5;
    m->startspeed = c.startspeed;
    fake_tracker_c tracker;
    tracker.minSpeed = c.minSpeed;
    tracker.initialMaxSpeed = c.initialMaxSpeed;
    maneuvre_candidate_c result;
    EXPECT_EQ(library.chooseBest(plane("fighter", c.speed).get(), tracker, vec3_c(0, 0, 0), vec3_c(0, 0, 1), result),
              c.found)
        << c.minSpeed << " " << c.initialMaxSpeed << " " << c.speed << " " << c.startspeed;
  }
}

TEST(waypoint, made_inside_the_player_area_and_set_inside_the_game_area)
{
  area_level_c level;
  level_services_c* previous = level_services_c::getCurrent();
  level_services_c::setCurrent(&level);
  waypoint_c made(vec3_c(500, 0, -500), vec3_c(0, 0, 1), 5, 6, 7, 3);
  expectNear(made.position, 100, 10, -100);
  EXPECT_EQ(made.kind, 3);
  EXPECT_FALSE(made.probed);

  made.probed = true;
  made.set(vec3_c(5000, 20, -5000), vec3_c(1, 0, 0), 8, 9, false);
  expectNear(made.position, 1000, 60, -1000);
  EXPECT_FALSE(made.probed);
  EXPECT_EQ(made.kind, 3);
  EXPECT_EQ(made.tag, 7.0f);
  made.set(vec3_c(30, 400, 40), vec3_c(1, 0, 0), 8, 9, true);
  expectNear(made.position, 30, 70, 40);

  std::ostringstream out;
  made.save(out);
  EXPECT_EQ(out.str(), "30 70 40 1 0 0 8 9 7 3 0 ");
  level_services_c::setCurrent(previous);
}

}  // namespace maneuvres_cases
}  // namespace
