// Formations of people on foot: measuring, the speed rule, stepping once per round of members,
// open and closed paths, removing members, the missing path, and the saved payload.

#include "tests/game/ai/creature_fixture.h"
#include "game/ai/vehicle_convoy.h"

#include <cmath>
#include <sstream>
#include <stdexcept>

namespace {

// Each component of _actual within _tolerance of _expected.
void expectFormationNear(const vec3_c& _expected, const vec3_c& _actual, float _tolerance)
{
  EXPECT_NEAR(_expected.x, _actual.x, _tolerance);
  EXPECT_NEAR(_expected.y, _actual.y, _tolerance);
  EXPECT_NEAR(_expected.z, _actual.z, _tolerance);
}

class formation_test : public creature_fixture_c {
protected:
  // A formation of _count soldiers standing in a row across +z at x = 10, 12, 14 ..., facing +z.
  creature_formation_c& squad(int _count, const char* _maxSpeeds = nullptr)
  {
    formations.push_back(std::make_unique<creature_formation_c>(true));
    creature_formation_c& f = *formations.back();
    for (int k = 0; k < _count; ++k) {
      const std::string speed = _maxSpeeds ? std::string(" max_speed = ") + _maxSpeeds[k] : "";
      creature_c& c = creature(std::string(SOLDIER) + speed + "\n", vec3_c(10.0f + 2 * k, 1, 0),
                               ("m" + std::to_string(k)).c_str());
      c.setMovingRandomly(false);
      c.setPosition(c.getHomePoint());
      c.setOrientation(walkingOrientation(vec3_c(0, 0, 1)));
      f.addMember(&c);
    }
    return f;
  }
  // One update of every member, in order.
  void round(creature_formation_c& _f)
  {
    walkers.gameTime += walkers.subStep;
    const std::vector<creature_c*> members = _f.getMembers();
    for (creature_c* member : members) member->update(walkers.gameTime, 0);
  }
  std::string record(const creature_formation_c& _f)
  {
    std::ostringstream out;
    _f.saveRecord(out);
    return out.str();
  }
};

TEST_F(formation_test, MeasuringTakesTheCentreTheSlowestMemberAndTheOffsets)
{
  creature_formation_c& f = squad(3, "648");  // max speeds 6, 4, 8
  f.update();
  EXPECT_EQ(vec3_c(12, 1, 0), f.getFrame().getTranslation());
  EXPECT_EQ(vec3_c(0, 0, 1), f.getFrame().getRow(2));
  EXPECT_EQ(4.0f, f.getMaxSpeed());
  EXPECT_EQ(2.0f, f.getAcceleration());
  ASSERT_EQ(3u, f.getOffsets().size());
  EXPECT_EQ(vec3_c(-2, 0, 0), f.getOffsets()[0]);
  EXPECT_EQ(vec3_c(2, 0, 0), f.getOffsets()[2]);
  // A member is added once; another kind of unit is not added.
  f.addMember(f.getMembers()[0]);
  EXPECT_EQ(3u, f.getMembers().size());
  EXPECT_EQ(&f, f.getMembers()[1]->getFormation());
}

TEST_F(formation_test, TheSlowestMaxSpeedOfFourGivesAtLeastTwoBrakedOnlyAboveSeven)
{
  walk_path_c path;
  makeWalkPath(path, {vec3_c(12, 0, 0), vec3_c(12, 0, 1000)});
  walkers.paths["long"] = &path;
  creature_formation_c& f = squad(1, "4");
  f.update();
  f.followPath("long");
  float first = -1.0f;
  for (int k = 0; k < 40; ++k) {
    round(f);
    if (first < 0.0f && f.getSpeed() >= 2.0f) first = f.getSpeed();
  }
  ASSERT_GE(first, 2.0f);
  EXPECT_FLOAT_EQ(first, f.getSpeed());
  f.setSpeed(6.9f);
  round(f);
  EXPECT_FLOAT_EQ(6.9f, f.getSpeed());
  f.setSpeed(7.5f);
  round(f);
  EXPECT_FLOAT_EQ(7.5f - 15 * 2 * 0.1f, f.getSpeed());
}

TEST_F(formation_test, ThreeMembersAdvanceOncePerThreeMemberUpdates)
{
  walk_path_c path;
  makeWalkPath(path, {vec3_c(12, 0, 0), vec3_c(12, 0, 1000)});
  walkers.paths["long"] = &path;
  creature_formation_c& f = squad(3);
  f.update();
  f.followPath("long");
  for (creature_c* member : f.getMembers()) EXPECT_EQ(creature_c::STATE_WALKING, member->getMoveState());
  const double start = f.getPathParam();
  creature_c& first = *f.getMembers()[0];
  first.update(walkers.gameTime, 0);
  first.update(walkers.gameTime, 0);
  EXPECT_EQ(start, f.getPathParam());
  EXPECT_EQ(2, f.getStepCounter());
  f.getMembers()[2]->update(walkers.gameTime, 0);
  EXPECT_GT(f.getPathParam(), start);
  EXPECT_EQ(0, f.getStepCounter());
  // The members keep their places across the path, one unit above the ground.
  EXPECT_NEAR(10.0f, f.getMembers()[0]->getPosition().x, 1e-3f);
  EXPECT_NEAR(14.0f, f.getMembers()[2]->getPosition().x, 1e-3f);
  EXPECT_FLOAT_EQ(1.0f, f.getMembers()[1]->getPosition().y);
  EXPECT_EQ("AI_FOLLOW_FORMATION", first.getModeName());
}

TEST_F(formation_test, SettingAPathTurnsTheMembersTheWayTheFormationFacesAndStartsThemWalking)
{
  struct case_s {
    const char* name;
    vec3_c from, to;
    float direction;
  };
  const case_s cases[] = {
      {"ahead", vec3_c(12, 0, 0), vec3_c(12, 0, 1000), 1},
      {"behind", vec3_c(12, 0, 1000), vec3_c(12, 0, 0), -1},
      {"across to the right", vec3_c(0, 0, 0), vec3_c(100, 0, 0), 1},
      {"across to the left", vec3_c(100, 0, 0), vec3_c(0, 0, 0), 1},
  };
  for (const case_s& test : cases) {
    walk_path_c path;
    makeWalkPath(path, {test.from, test.to});
    walkers.paths["p"] = &path;
    creature_formation_c& f = squad(2);  // facing +z
    for (creature_c* member : f.getMembers()) member->freeze();
    f.update();
    f.followPath("p");
    EXPECT_EQ(test.direction, f.getDirection()) << test.name;
    vec3_c along = test.to - test.from;
    along.normalize();
    for (creature_c* member : f.getMembers()) {
      EXPECT_EQ(creature_c::STATE_WALKING, member->getMoveState()) << test.name;
      EXPECT_NEAR(test.direction * along.x, member->getOrientation().getRow(2).x, 1e-4f) << test.name;
      EXPECT_NEAR(test.direction * along.z, member->getOrientation().getRow(2).z, 1e-4f) << test.name;
      member->kill();
    }
    formations.clear();
  }
}

// The direction on a long path looks a thousandth of it ahead, as for a single unit (vehicle_test):
// the bend's legs of 5000 measure 9950, the corner at 4950 / 9950. Centred at (4995, 1, 3) the
// formation is nearest the sample 4945 / 9950; a thousandth on lies 4.95 past the corner, so the
// way ahead is (5.05, 0, -4.95) and facing (-1, 0, -3) goes the path's own way. A quarter unit on,
// still before the corner, would turn it round.
TEST_F(formation_test, OnALongPathTheDirectionLooksAThousandthOfItAhead)
{
  walk_path_c bend;
  makeWalkPath(bend, {vec3_c(0, 0, 0), vec3_c(5000, 0, 0), vec3_c(5000, 0, -5000)});
  ASSERT_EQ(9950.0f, bend.getLength());
  walkers.paths["bend"] = &bend;
  creature_formation_c& f = squad(2);
  float x = 4994.0f;
  for (creature_c* member : f.getMembers()) {
    member->freeze();
    member->setPosition(vec3_c(x, 1, 3));
    member->setOrientation(walkingOrientation(vec3_c(-1, 0, -3)));
    x += 2.0f;
  }
  f.update();
  f.followPath("bend");
  EXPECT_NEAR(4945.0 / 9950.0, f.getPathParam(), 1e-6);
  EXPECT_EQ(1.0f, f.getDirection());
}

TEST_F(formation_test, OnASlopeThePlacesAcrossThePathShrink)
{
  // Up a slope of 45 degrees the side axis is only sqrt(1/2) long: the offsets across shrink.
  walk_path_c path;
  makeWalkPath(path, {vec3_c(12, 0, 0), vec3_c(12, 100, 100)});
  walkers.paths["hill"] = &path;
  creature_formation_c& f = squad(3);
  f.update();
  f.followPath("hill");
  const float across = 2.0f * std::sqrt(0.5f);
  EXPECT_NEAR(12.0f - across, f.getMembers()[0]->getPosition().x, 1e-3f);
  EXPECT_NEAR(12.0f + across, f.getMembers()[2]->getPosition().x, 1e-3f);
  // On the terrain, not on the path: one unit above the flat ground.
  EXPECT_FLOAT_EQ(1.0f, f.getMembers()[2]->getPosition().y);
}

TEST_F(formation_test, AFormationGoingBackwardOnAClosedPathGoesOnFromItsEnd)
{
  walk_path_c path;
  makeWalkPath(path, {vec3_c(12, 0, 0), vec3_c(12, 0, 20), vec3_c(32, 0, 20), vec3_c(32, 0, 0), vec3_c(14, 0, 0)});
  walkers.paths["loop"] = &path;
  formations.push_back(std::make_unique<creature_formation_c>(true));
  creature_formation_c& f = *formations.back();
  creature_c& c = creature(SOLDIER, vec3_c(12, 1, 1));
  c.setMovingRandomly(false);
  c.setPosition(c.getHomePoint());
  c.setOrientation(walkingOrientation(vec3_c(0, 0, -1)));
  f.addMember(&c);
  f.update();
  f.followPath("loop");
  ASSERT_EQ(-1.0f, f.getDirection());
  ASSERT_TRUE(f.isClosed());
  f.setSpeed(3.0f);
  bool wrapped = false;
  for (int k = 0; k < 30; ++k) {
    const double before = f.getPathParam();
    round(f);
    if (f.getPathParam() > before) {
      wrapped = true;
      EXPECT_GT(f.getPathParam(), 0.95) << k;
    }
  }
  EXPECT_TRUE(wrapped);
  EXPECT_GT(f.getSpeed(), 0.0f);
}

TEST_F(formation_test, RemovingTheSecondOfThreeRemovesTheSecondOffset)
{
  creature_formation_c& f = squad(3);
  f.update();
  creature_c* second = f.getMembers()[1];
  const vec3_c a = f.getOffsets()[0], c = f.getOffsets()[2];
  EXPECT_TRUE(f.removeMember(second));
  EXPECT_FALSE(f.removeMember(second));
  EXPECT_EQ(nullptr, second->getFormation());
  ASSERT_EQ(2u, f.getOffsets().size());
  EXPECT_EQ(a, f.getOffsets()[0]);
  EXPECT_EQ(c, f.getOffsets()[1]);
}

TEST_F(formation_test, ACreatureAddedToASecondFormationLeavesTheFirst)
{
  creature_formation_c& first = squad(2);
  creature_c* moved = first.getMembers()[0];
  creature_c* stays = first.getMembers()[1];
  first.update();
  formations.push_back(std::make_unique<creature_formation_c>(true));
  creature_formation_c& second = *formations.back();
  second.addMember(moved);
  EXPECT_EQ(&second, moved->getFormation());
  EXPECT_EQ(std::vector<creature_c*>{stays}, first.getMembers());
  ASSERT_EQ(1u, first.getOffsets().size());
  EXPECT_EQ(vec3_c(1, 0, 0), first.getOffsets()[0]);
  // The manager deletes its objects before its formations: neither formation may touch the gone
  // creature then.
  walkerObjects.clear();
  formations.clear();
}

TEST_F(formation_test, TheStepCounterStaysBelowTheMemberCount)
{
  walk_path_c path;
  makeWalkPath(path, {vec3_c(12, 0, 0), vec3_c(12, 0, 1000)});
  walkers.paths["long"] = &path;
  creature_formation_c& f = squad(3);
  f.update();
  f.followPath("long");
  f.getMembers()[0]->update(walkers.gameTime, 0);
  f.getMembers()[0]->update(walkers.gameTime, 0);
  ASSERT_EQ(2, f.getStepCounter());
  // Killing a member takes it out; the counter equal to the new count goes one down.
  f.getMembers()[2]->kill();
  EXPECT_EQ(2u, f.getMembers().size());
  EXPECT_EQ(1, f.getStepCounter());
  f.removeMember(f.getMembers()[0]);
  EXPECT_EQ(0, f.getStepCounter());
  f.removeMember(f.getMembers()[0]);
  EXPECT_EQ(0, f.getStepCounter());
}

TEST_F(formation_test, AnOpenPathStopsTheMembersEndsFourApartLoop)
{
  for (const float gap : {30.0f, 4.0f}) {
    walk_path_c path;
    makeWalkPath(path, {vec3_c(12, 0, 0), vec3_c(12, 0, 20), vec3_c(12 + gap, 0, 20), vec3_c(12 + gap, 0, 0)});
    walkers.paths["u"] = &path;
    creature_formation_c& f = squad(2);
    f.update();
    f.followPath("u");
    EXPECT_EQ(gap < 5.0f, f.isClosed());
    f.setSpeed(20.0f);
    bool stopped = false;
    for (int k = 0; k < 200 && !stopped; ++k) {
      round(f);
      stopped = f.getSpeed() == 0.0f;
    }
    EXPECT_EQ(gap > 5.0f, stopped) << gap;
    if (stopped) {
      for (creature_c* member : f.getMembers()) {
        EXPECT_EQ(0.0f, member->getSpeed());
        EXPECT_EQ(creature_c::STATE_STANDING, member->getMoveState());
      }
    }
    for (creature_c* member : f.getMembers()) member->kill();
    formations.clear();
  }
}

TEST_F(formation_test, AnUnknownPathRaisesTheLevelsErrorTheFormationStandsWithTheNewName)
{
  walk_path_c path;
  makeWalkPath(path, {vec3_c(12, 0, 0), vec3_c(12, 0, 1000)});
  walkers.paths["long"] = &path;
  creature_formation_c& f = squad(2);
  f.update();
  f.followPath("long");
  const mat4x3_c frame = f.getFrame();
  const double param = f.getPathParam();
  try {
    f.followPath("nowhere");
    FAIL() << "no error";
  } catch (const std::runtime_error& _e) {
    EXPECT_STREQ("There is no such path (nowhere)", _e.what());
  }
  EXPECT_EQ("nowhere", f.getPathName());
  EXPECT_EQ(&path, f.getPath());
  EXPECT_EQ(param, f.getPathParam());
  EXPECT_EQ(frame, f.getFrame());
}

TEST_F(formation_test, APathOfNoLengthGivesNoNaN)
{
  walk_path_c path;
  makeWalkPath(path, {vec3_c(3, 0, 3), vec3_c(3, 0, 3)});
  walkers.paths["dot"] = &path;
  creature_formation_c& f = squad(2);
  f.update();
  f.followPath("dot");
  for (int k = 0; k < 20; ++k) round(f);
  for (creature_c* member : f.getMembers()) {
    const vec3_c& p = member->getPosition();
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
  }
  EXPECT_TRUE(std::isfinite(f.getFrame().getRow(2).x));
}

// One step at 8 (between the limit 5 and 5 + 5, so the speed holds) over the sub-step 0.1 moves
// the parameter by 0.8 / 990 = 0.000808081 along a straight path of 1000 toward (0.6, 0, 0.8)
// (the path measures 990: the last hundredth of its last stretch is not measured). The frame is
// taken at the new point path(0.000808081) = (12.484848, 0, 0.646465): forward (0.6, 0, 0.8), up
// (0, 1, 0), side up x forward = (0.8, 0, -0.6); the members stand at centre + side x their
// offsets across (-2, 0, 2), one above the ground.
TEST_F(formation_test, AStepPutsTheFrameAtTheNewPathPoint)
{
  walk_path_c path;
  makeWalkPath(path, {vec3_c(12, 0, 0), vec3_c(612, 0, 800)});
  walkers.paths["slant"] = &path;
  creature_formation_c& f = squad(3);
  f.update();
  f.followPath("slant");
  ASSERT_EQ(0.0, f.getPathParam());
  f.setSpeed(8.0f);
  round(f);
  EXPECT_FLOAT_EQ(8.0f, f.getSpeed());
  ASSERT_NEAR(990.0f, path.getLength(), 1e-2f);
  EXPECT_NEAR(0.8 / 990.0, f.getPathParam(), 1e-9);
  expectFormationNear(vec3_c(12.484848f, 0, 0.646465f), f.getFrame().getTranslation(), 1e-4f);
  expectFormationNear(vec3_c(0.6f, 0, 0.8f), f.getFrame().getRow(2), 1e-5f);
  expectFormationNear(vec3_c(0.8f, 0, -0.6f), f.getFrame().getRow(0), 1e-5f);
  const vec3_c places[] = {{10.884848f, 1, 1.846465f}, {12.484848f, 1, 0.646465f}, {14.084848f, 1, -0.553535f}};
  for (size_t k = 0; k < 3; ++k) expectFormationNear(places[k], f.getMembers()[k]->getPosition(), 1e-4f);
}

// The frame faces the average of every member's forward axis: (1, 0, 0) and (0, 0, 1) give
// (0.7071068, 0, 0.7071068), with the side axis (0.7071068, 0, -0.7071068).
TEST_F(formation_test, TheFrameFacesTheMembersAverageForwardAxis)
{
  creature_formation_c& f = squad(2);
  f.getMembers()[0]->setOrientation(walkingOrientation(vec3_c(1, 0, 0)));
  f.update();
  const float h = 0.70710677f;
  expectFormationNear(vec3_c(h, 0, h), f.getFrame().getRow(2), 1e-5f);
  expectFormationNear(vec3_c(0, 1, 0), f.getFrame().getRow(1), 1e-5f);
  expectFormationNear(vec3_c(h, 0, -h), f.getFrame().getRow(0), 1e-5f);
  expectFormationNear(vec3_c(11, 1, 0), f.getFrame().getTranslation(), 1e-5f);
}

// A member without energy is neither placed nor started walking; the others go on.
TEST_F(formation_test, AMemberWithoutEnergyIsLeftWhereItStands)
{
  walk_path_c path;
  makeWalkPath(path, {vec3_c(12, 0, 0), vec3_c(12, 0, 1000)});
  walkers.paths["long"] = &path;
  creature_formation_c& f = squad(2);  // at (10, 1, 0) and (12, 1, 0)
  f.update();
  creature_c& drained = *f.getMembers()[1];
  drained.setEnergy(0.0f, 0.0f);
  drained.setMoveState(creature_c::STATE_STANDING);
  ASSERT_FALSE(drained.isKilled());
  f.followPath("long");
  // The centre (11, 1, 0) is nearest the path's start: the frame stands at (12, 0, 0).
  EXPECT_EQ(vec3_c(11, 1, 0), f.getMembers()[0]->getPosition());
  EXPECT_EQ(creature_c::STATE_WALKING, f.getMembers()[0]->getMoveState());
  EXPECT_EQ(vec3_c(12, 1, 0), drained.getPosition());
  EXPECT_EQ(creature_c::STATE_STANDING, drained.getMoveState());
  f.setSpeed(8.0f);
  f.step();
  f.step();
  // 0.8 / 990 of the path's 1000.
  expectFormationNear(vec3_c(11, 1, 0.808081f), f.getMembers()[0]->getPosition(), 1e-4f);
  EXPECT_EQ(vec3_c(12, 1, 0), drained.getPosition());
}

// Measuring a formation without members changes nothing.
TEST_F(formation_test, MeasuringWithoutMembersChangesNothing)
{
  formations.push_back(std::make_unique<creature_formation_c>(true));
  creature_formation_c& f = *formations.back();
  f.measure();
  EXPECT_EQ(mat4x3_c(1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0), f.getFrame());
  EXPECT_EQ(0.0f, f.getMaxSpeed());
  EXPECT_EQ(0.0f, f.getAcceleration());
}

// A path is closed when its ends are less than 5 apart.
TEST_F(formation_test, APathIsClosedWhenItsEndsAreLessThanFiveApart)
{
  const std::pair<float, bool> rows[] = {{4.99f, true}, {5.0f, false}, {5.01f, false}};
  for (const auto& row : rows) {
    walk_path_c path;
    const float gap = row.first;
    makeWalkPath(path, {vec3_c(12, 0, 0), vec3_c(12, 0, 20), vec3_c(12 + gap, 0, 20), vec3_c(12 + gap, 0, 0)});
    walkers.paths["u"] = &path;
    creature_formation_c& f = squad(1);
    f.update();
    f.followPath("u");
    EXPECT_EQ(row.second, f.isClosed()) << gap;
    for (creature_c* member : f.getMembers()) member->kill();
    formations.clear();
  }
}

// Braking past zero stops the formation at 0: with the top speed 1 (limit 0.5) and the
// acceleration 10, a speed of 6 brakes by 15 x 10 x 0.1 = 15.
TEST_F(formation_test, BrakingPastZeroStopsAtZero)
{
  walk_path_c path;
  makeWalkPath(path, {vec3_c(12, 0, 0), vec3_c(12, 0, 1000)});
  walkers.paths["long"] = &path;
  formations.push_back(std::make_unique<creature_formation_c>(true));
  creature_formation_c& f = *formations.back();
  creature_c& c = creature(std::string(SOLDIER) + " max_speed = 1 acc = 10\n", vec3_c(12, 1, 0));
  c.setMovingRandomly(false);
  c.setPosition(c.getHomePoint());
  c.setOrientation(walkingOrientation(vec3_c(0, 0, 1)));
  f.addMember(&c);
  f.update();
  ASSERT_EQ(10.0f, f.getAcceleration());
  f.followPath("long");
  const double param = f.getPathParam();
  f.setSpeed(6.0f);
  f.step();
  EXPECT_EQ(0.0f, f.getSpeed());
  EXPECT_EQ(param, f.getPathParam());
}

// --- The saved payload.

TEST_F(formation_test, AFormationWithoutMembersSavesAndLoadsWithoutAPathLookup)
{
  formations.push_back(std::make_unique<creature_formation_c>(true));
  creature_formation_c& f = *formations.back();
  f.followPath("long");
  EXPECT_EQ("none", f.getPathName());
  EXPECT_EQ("none 0 0 0 0 0 1 0 ", record(f));
  std::istringstream in(record(f));
  auto loaded = creature_formation_c::loadRecord(in, walkerObjects);
  EXPECT_EQ(0, walkers.pathLookups);
  EXPECT_EQ("none", loaded->getPathName());
  EXPECT_TRUE(loaded->isRigid());
}

TEST_F(formation_test, ThePayloadRoundTripsWithMembersAndNamesWithBlanks)
{
  for (const char* name : {"long", "the long road"}) {
    walk_path_c path;
    makeWalkPath(path, {vec3_c(12, 0, 0), vec3_c(12, 0, 1000)});
    walkers.paths[name] = &path;
    creature_formation_c& f = squad(3);
    f.update();
    f.followPath(name);
    for (int k = 0; k < 7; ++k) round(f);
    const std::string saved = record(f);
    const std::vector<creature_c*> members = f.getMembers();
    formations.clear();

    std::istringstream in(saved);
    auto loaded = creature_formation_c::loadRecord(in, walkerObjects);
    EXPECT_EQ(name, loaded->getPathName());
    EXPECT_EQ(members, loaded->getMembers());
    for (creature_c* member : members) EXPECT_EQ(loaded.get(), member->getFormation());
    EXPECT_EQ(saved, record(*loaded)) << name;
    loaded.reset();
    for (creature_c* member : members) {
      EXPECT_EQ(nullptr, member->getFormation());
      member->kill();
    }
  }
}

TEST_F(formation_test, ALoadedStepCounterStaysBelowTheLoadedMemberCount)
{
  walk_path_c path;
  makeWalkPath(path, {vec3_c(12, 0, 0), vec3_c(12, 0, 1000)});
  walkers.paths["long"] = &path;
  creature_formation_c& f = squad(3);
  std::string uids;
  for (creature_c* member : f.getMembers()) uids += std::to_string(member->getUID()) + " ";
  formations.clear();
  struct case_s {
    int saved, loaded;
  };
  for (const case_s& test : {case_s{2, 2}, case_s{1, 1}, case_s{7, 2}, case_s{-3, 0}}) {
    std::istringstream in("long 0 4 2 0 " + std::to_string(test.saved) + " 1 3 " + uids +
                          "-2 0 0 0 0 0 2 0 0 ");
    auto loaded = creature_formation_c::loadRecord(in, walkerObjects);
    EXPECT_EQ(test.loaded, loaded->getStepCounter()) << test.saved;
  }
}

TEST_F(formation_test, AMemberUidOfNoCreatureIsDroppedWithItsOffset)
{
  walk_path_c path;
  makeWalkPath(path, {vec3_c(12, 0, 0), vec3_c(12, 0, 1000)});
  walkers.paths["long"] = &path;
  creature_formation_c& f = squad(2);
  f.update();
  const uint32_t kept = f.getMembers()[1]->getUID();
  std::istringstream in("long 0 4 2 0 0 1 2 999 " + std::to_string(kept) + " 7 0 0 3 0 0 ");
  auto loaded = creature_formation_c::loadRecord(in, walkerObjects);
  ASSERT_EQ(1u, loaded->getMembers().size());
  EXPECT_EQ(kept, loaded->getMembers()[0]->getUID());
  EXPECT_EQ(vec3_c(3, 0, 0), loaded->getOffsets()[0]);
}

TEST_F(formation_test, ATruncatedPayloadIsADamagedRecord)
{
  walk_path_c path;
  makeWalkPath(path, {vec3_c(12, 0, 0), vec3_c(12, 0, 1000)});
  walkers.paths["long"] = &path;
  creature_formation_c& f = squad(2);
  f.update();
  f.followPath("long");
  const std::string saved = record(f);
  const std::string cases[] = {
      "",                                         // nothing
      "\"an open quote",                          // a quoted name that never closes
      saved.substr(0, saved.find(" 1 2 ") + 3),   // the count is missing
      saved.substr(0, saved.size() / 2 + 10),     // inside the uids or offsets
      saved.substr(0, saved.size() - 4),          // inside the last offset
      "long 0 4 2 0 0 1 2000000000 ",             // a count far past the values present
      "long 0 4 2 0 0 1 -1 ",                     // a negative count
  };
  for (const std::string& text : cases) {
    std::istringstream in(text);
    try {
      creature_formation_c::loadRecord(in, walkerObjects);
      ADD_FAILURE() << "loaded: " << text;
    } catch (const std::runtime_error& _e) {
      EXPECT_STREQ(game_object_c::badRecordError, _e.what()) << text;
    }
  }
  // The members still belong to the formation they had.
  for (creature_c* member : f.getMembers()) EXPECT_EQ(&f, member->getFormation());
}

TEST_F(formation_test, ALoadedPathThatIsGoneRaisesTheLevelsError)
{
  creature_formation_c& f = squad(1);
  creature_c* member = f.getMembers()[0];
  f.removeMember(member);
  const std::string text = "gone 0 4 2 0 0 1 1 " + std::to_string(member->getUID()) + " 0 0 0 ";
  std::istringstream in(text);
  EXPECT_THROW(creature_formation_c::loadRecord(in, walkerObjects), std::runtime_error);
  // No link to the formation that failed to load is left behind.
  EXPECT_EQ(nullptr, member->getFormation());
}

TEST_F(formation_test, TheFactoryMakesFormationsForTheObjectManager)
{
  unit_group_factory_c factory;
  object_manager_c manager(&walkers, &factory);
  formation_c* made = manager.createFormation(true);
  ASSERT_NE(nullptr, made);
  EXPECT_TRUE(made->isRigid());
  EXPECT_NE(nullptr, dynamic_cast<creature_formation_c*>(made));
  EXPECT_NE(nullptr, dynamic_cast<vehicle_convoy_c*>(manager.createConvoy()));
}

// The object manager writes each formation's payload after its "FORM " tag and rebuilds the
// formation through the factory, whose creatures it finds among the manager's units.
TEST_F(formation_test, TheManagersFormRecordIsThePayloadAndTheFactoryRebuildsIt)
{
  walk_path_c path;
  makeWalkPath(path, {vec3_c(12, 0, 0), vec3_c(12, 0, 1000)});
  walkers.paths["road"] = &path;
  creature_formation_c& f = squad(2);
  f.update();
  f.followPath("road");
  for (int k = 0; k < 3; ++k) round(f);
  const std::string payload = record(f);

  std::ostringstream viaBase;
  static_cast<const formation_c&>(f).save(viaBase, 0);
  EXPECT_EQ(payload, viaBase.str());
  std::ostringstream network;
  static_cast<const formation_c&>(f).save(network, 1);
  EXPECT_EQ(payload, network.str());

  const std::vector<creature_c*> members = f.getMembers();
  formations.clear();
  unit_group_factory_c factory;
  std::istringstream in(payload);
  std::unique_ptr<formation_c> loaded = factory.loadFormation(in, 0, walkerObjects);
  auto* creatures = dynamic_cast<creature_formation_c*>(loaded.get());
  ASSERT_NE(nullptr, creatures);
  EXPECT_EQ(members, creatures->getMembers());
  EXPECT_EQ("road", creatures->getPathName());
  EXPECT_EQ(payload, record(*creatures));
  loaded.reset();
  for (creature_c* member : members) member->kill();

  object_manager_c manager(&walkers, &factory);
  ASSERT_NE(nullptr, manager.createFormation(true));
  std::ostringstream gom;
  manager.save(gom, 0);
  EXPECT_NE(std::string::npos, gom.str().find("FORM none ")) << gom.str();
}

}  // namespace
