// The rotor set: spin-up speeds and phases, throttle, node visibility and signs, release, and the
// rotor record.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "foundation/script/script.h"
#include "game/objects/rotor_set.h"
#include "scene/aggregate.h"
#include "scene/null_object.h"

namespace {

rotor_set_c readSet(const std::string& _text)
{
  script_c script;
  script.load("unit.lua", nullptr, _text.c_str());
  script.call(nullptr, 0);
  rotor_set_c set;
  set.readScript(script);
  return set;
}

// The rotor speed over one short step at game time _time.
float speedAt(rotor_set_c& _set, float _time)
{
  const float step = 0.001f;
  const float before = _set.getAngle();
  _set.update(_time, step);
  return (_set.getAngle() - before) / step;
}

class rotor_model_test : public ::testing::Test {
protected:
  rotor_model_test()
  {
    for (const char* name : {"slowrotory_a", "slowrotory_b", "fastrotory_a", "main_rotory_1", "main_rotory_2",
                             "tail_rotory_3", "rotorx_tail"}) {
      // Groups: a plain null node is never shown.
      nodes.push_back(new aggregate_c(name));
      model.addObject(nodes.back());
    }
  }
  null_object_c* node(const std::string& _name)
  {
    for (null_object_c* n : nodes) {
      if (n->getName() == _name) return n;
    }
    return nullptr;
  }

  std::vector<null_object_c*> nodes;

  aggregate_c model{"heli"};
};

}  // namespace

TEST(rotor_set_test, TheDefaultSpinUpRisesToSixteenThenTurnsBackFromFifteenTowardsTheFastSpeed)
{
  rotor_set_c set = readSet("");
  set.start(false, 0.0f);
  EXPECT_EQ(0.0f, speedAt(set, 0.0f));
  EXPECT_NEAR(16.0f * 0.5f, speedAt(set, 7.0f * 0.7f), 0.01f);
  EXPECT_NEAR(16.0f, speedAt(set, 9.79999f), 0.01f);
  EXPECT_NEAR(-15.0f, speedAt(set, 9.80002f), 0.01f);
  // Half-way through the fast part of the spin-up.
  EXPECT_NEAR(-(15.0f + 0.5f * (1.1f - 15.0f)), speedAt(set, 11.9f), 0.01f);
  EXPECT_NEAR(-1.1f, speedAt(set, 13.99999f), 0.01f);
  EXPECT_NEAR(-1.1f, speedAt(set, 14.5f), 0.01f);
  EXPECT_EQ(1.0f, set.getSpin());
  EXPECT_EQ(-1.0f, set.getStartTime());
  // At full speed the throttle alone sets the speed.
  set.setThrottle(0.0f);
  EXPECT_NEAR(-5.1f, speedAt(set, 100.0f), 0.01f);
}

TEST(rotor_set_test, TheThrottleIsClampedAndTheScriptKeysApply)
{
  struct {
    float throttle, fastSpeed;
  } cases[] = {{0.0f, 5.1f}, {1.0f, 1.1f}, {0.5f, 3.1f}, {-1.0f, 5.1f}, {2.0f, 1.1f}};
  for (const auto& c : cases) {
    rotor_set_c set = readSet("");
    set.setThrottle(c.throttle);
    EXPECT_NEAR(c.fastSpeed, set.getFastSpeed(), 1e-5f) << c.throttle;
  }
  rotor_set_c set = readSet("rotors = { starting_time = 2, slow_frac = 0.5, max_slow_speed = 10, fast_speed1 = 8, "
                            "fast_speed2 = 3, variation = 1 }");
  EXPECT_EQ(3.0f, set.getFastSpeed());
  set.start(false, 10.0f);
  EXPECT_NEAR(10.0f * 0.25f / 0.5f, speedAt(set, 10.5f), 0.01f);
  EXPECT_NEAR(-8.0f, speedAt(set, 11.0001f), 0.01f);
  EXPECT_NEAR(-3.0f, speedAt(set, 12.5f), 0.01f);
  set.setThrottle(0.0f);
  EXPECT_NEAR(-4.0f, speedAt(set, 13.0f), 0.01f);
}

TEST(rotor_set_test, AnIdleSetStaysStillAndAZeroSpinUpEndsAtOnce)
{
  rotor_set_c idle = readSet("");
  EXPECT_EQ(0.0f, speedAt(idle, 50.0f));
  EXPECT_FALSE(idle.isRunning());

  rotor_set_c instant = readSet("rotors = { starting_time = 0 }");
  instant.start(false, 3.0f);
  const float w = speedAt(instant, 3.0f);
  EXPECT_EQ(1.0f, instant.getSpin());
  EXPECT_NEAR(-1.1f, w, 1e-3f);

  rotor_set_c atOnce = readSet("");
  atOnce.start(true, 0.0f);
  EXPECT_NEAR(-1.1f, speedAt(atOnce, 0.0f), 1e-3f);
}

TEST_F(rotor_model_test, NodesShowByPhaseAndTurnWithAlternatingSigns)
{
  rotor_set_c set = readSet("");
  set.bindNodes(&model);
  set.update(0.0f, 0.1f);
  // Not started: slow nodes shown, fast hidden, nothing turned.
  EXPECT_TRUE(node("slowrotory_a")->isVisible());
  EXPECT_FALSE(node("fastrotory_a")->isVisible());
  EXPECT_EQ(0.0f, node("main_rotory_1")->getRotation().p);

  set.start(false, 0.0f);
  set.update(4.9f, 0.5f);
  const float angle = set.getAngle();
  ASSERT_GT(angle, 0.0f);
  EXPECT_TRUE(node("slowrotory_b")->isVisible());
  EXPECT_FALSE(node("fastrotory_a")->isVisible());
  // Every node whose name holds "rotory", the slow and fast ones included, turns about y, the sign
  // alternating from node to node in model order.
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_FLOAT_EQ(i % 2 == 0 ? angle : -angle, nodes[i]->getRotation().p) << nodes[i]->getName();
  }
  EXPECT_EQ(0.0f, node("main_rotory_1")->getRotation().h);
  // The x rotor turns by its heading.
  EXPECT_FLOAT_EQ(angle, node("rotorx_tail")->getRotation().h);

  set.update(12.0f, 0.5f);
  EXPECT_FALSE(node("slowrotory_a")->isVisible());
  EXPECT_FALSE(node("slowrotory_b")->isVisible());
  EXPECT_TRUE(node("fastrotory_a")->isVisible());
}

TEST_F(rotor_model_test, AnUnboundOrReleasedSetTurnsNothing)
{
  rotor_set_c set = readSet("rotor = { name_rotory = 'nothing_here' }");
  set.bindNodes(&model);
  set.start(true, 0.0f);
  set.update(1.0f, 1.0f);
  EXPECT_EQ(0.0f, node("main_rotory_1")->getRotation().p);

  rotor_set_c released = readSet("");
  released.bindNodes(&model);
  released.start(true, 0.0f);
  released.release();
  EXPECT_EQ(1.0f, released.getStartingTime());
  EXPECT_EQ(-1.0f, released.getStartTime());
  EXPECT_EQ(0.0f, released.getSpin());
  released.update(1.0f, 1.0f);
  EXPECT_EQ(0.0f, node("main_rotory_1")->getRotation().p);
  EXPECT_EQ(0.0f, released.getAngle());
}

TEST(rotor_set_test, DefaultNamesSaveNoNamesAndOtherNamesRoundTrip)
{
  rotor_set_c set = readSet("rotor = { name_slowx = 'SLOWROTORX' }");
  set.start(false, 2.0f);
  set.update(3.0f, 0.5f);
  std::ostringstream out;
  set.save(out, 0);
  // A name differing only in letter case is still the default.
  EXPECT_EQ("1 0.0714286 0.816327 2 1.1 16 15 1.1 4 14 0.7 0 ", out.str());

  rotor_set_c back = readSet("rotor = { name_rotorz = 'other' }");
  std::istringstream in(out.str());
  back.load(in, 0);
  ASSERT_TRUE(in);
  EXPECT_EQ("rotorz", back.getName(8));
  std::ostringstream again;
  back.save(again, 0);
  EXPECT_EQ(out.str(), again.str());

  rotor_set_c named = readSet("rotor = { name_fasty = 'blur \"y\"', name_rotorz = 'prop' }");
  std::ostringstream namedOut;
  named.save(namedOut, 0);
  EXPECT_NE(std::string::npos, namedOut.str().find(" 1 \"slowrotorx\" \"fastrotorx\" \"slowrotory\" \"blur \\\"y\\\"\""))
      << namedOut.str();
  rotor_set_c namedBack;
  std::istringstream namedIn(namedOut.str());
  namedBack.load(namedIn, 0);
  ASSERT_TRUE(namedIn);
  EXPECT_EQ("blur \"y\"", namedBack.getName(3));
  EXPECT_EQ("prop", namedBack.getName(8));
  std::ostringstream namedAgain;
  namedBack.save(namedAgain, 0);
  EXPECT_EQ(namedOut.str(), namedAgain.str());
}

TEST(rotor_set_test, ATruncatedRecordFailsTheStream)
{
  rotor_set_c set;
  std::istringstream in("1 0.5 2 3");
  set.load(in, 0);
  EXPECT_FALSE(in);
}

// Reading the keys again stops a running set; a released set saves zero speeds with a spin-up
// of 1.
TEST(rotor_set_test, ReadingTheKeysAgainStopsTheSetAndAReleasedOneSavesZeroSpeeds)
{
  script_c script;
  script.load("unit.lua", nullptr, "");
  script.call(nullptr, 0);
  rotor_set_c set;
  set.readScript(script);
  set.start(false, 0.0f);
  set.update(5.0f, 0.5f);
  ASSERT_NE(0.0f, set.getAngle());
  set.readScript(script);
  EXPECT_EQ(0.0f, set.getSpin());
  EXPECT_EQ(0.0f, set.getAngle());
  EXPECT_EQ(-1.0f, set.getStartTime());
  EXPECT_FALSE(set.isRunning());

  set.start(true, 0.0f);
  set.release();
  std::ostringstream out;
  set.save(out, 0);
  EXPECT_EQ("0 0 0 -1 0 0 0 0 0 1 0 0 ", out.str());
}

TEST_F(rotor_model_test, WithNoSlowPhaseAnIdleSetStillShowsItsSlowNodes)
{
  rotor_set_c set = readSet("rotors = { slow_frac = 0 }");
  set.bindNodes(&model);
  set.update(0.0f, 0.1f);
  EXPECT_TRUE(node("slowrotory_a")->isVisible());
  EXPECT_FALSE(node("fastrotory_a")->isVisible());
}

// A set that has not spun up (spin 0) turns nothing: its rotor nodes keep the rotation their
// model gave them.
TEST_F(rotor_model_test, AnIdleSetLeavesTheModelledRotationOfItsNodesAlone)
{
  rotor_set_c set = readSet("");
  set.bindNodes(&model);
  node("main_rotory_1")->setRotation(hpb_c(0.0f, 0.3f, 0.0f));
  node("rotorx_tail")->setRotation(hpb_c(0.2f, 0.0f, 0.0f));
  set.update(5.0f, 0.5f);
  EXPECT_EQ(0.0f, set.getSpin());
  EXPECT_EQ(0.3f, node("main_rotory_1")->getRotation().p);
  EXPECT_EQ(0.2f, node("rotorx_tail")->getRotation().h);
}

// The fast phase begins when the spin reaches slow_frac: with a spin-up of 10 s and slow_frac 0.5,
// at 4.9 s (spin 0.49) the speed is 16 x 0.49 / 0.5 = 15.68 with the slow nodes shown; at 5 s
// (spin 0.5 exactly) it is -(15 + 0) = -15 with the fast nodes shown.
TEST_F(rotor_model_test, TheFastPhaseBeginsAtSlowFracExactly)
{
  struct case_s {
    float time;
    float speed;
    bool fast;
  };
  for (const case_s& test : {case_s{4.9f, 15.68f, false}, case_s{5.0f, -15.0f, true}}) {
    rotor_set_c set = readSet("rotors = { starting_time = 10, slow_frac = 0.5 }");
    set.bindNodes(&model);
    set.start(false, 0.0f);
    EXPECT_NEAR(test.speed, speedAt(set, test.time), 1e-3f) << test.time;
    EXPECT_EQ(test.fast, node("fastrotory_a")->isVisible()) << test.time;
    EXPECT_EQ(!test.fast, node("slowrotory_a")->isVisible()) << test.time;
  }
}
