// People on foot: routes over the passability map, walking, paths, random moves, panic, command
// groups and the saved record.

#include "tests/game/ai/creature_fixture.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/sound/sound_source.h"
#include "foundation/math/random.h"
#include "game/objects/game_sound.h"
#include "tests/app/object/app_fixture.h"
#include "tests/app/sound/sound_fixtures.h"
#include "tests/scratch_home.h"

namespace {

using creature_test = creature_fixture_c;

bool finite(const vec3_c& _v) { return std::isfinite(_v.x) && std::isfinite(_v.y) && std::isfinite(_v.z); }

// --- Routes.

TEST_F(creature_test, StartAndGoalInOneColumnGiveOnlyTheGoal)
{
  openMap();
  wall(5, 0, 19);  // a wall elsewhere changes nothing
  creature_c& c = walker(vec3_c(2.5f, 0, 1.5f));
  c.aiGoto(vec3_c(2.5f, 0, 12.5f), false);
  ASSERT_EQ(1u, c.getWaypoints().size());
  EXPECT_NEAR(2.5f, c.getWaypoints()[0].x, 1e-4f);
  EXPECT_NEAR(12.5f, c.getWaypoints()[0].z, 1e-4f);
  EXPECT_EQ(AI_GOTO, kind(c));
  EXPECT_EQ(creature_c::STATE_WALKING, c.getMoveState());
}

TEST_F(creature_test, ABlockedStraightLineWithoutAstarGivesNoRouteAndTheCreatureArrivesAtOnce)
{
  openMap();
  wall(10, 0, 9);
  creature_c& c = walker(vec3_c(5.5f, 0, 2.5f), false);
  c.aiGoto(vec3_c(15.5f, 0, 8.5f), true);
  EXPECT_TRUE(c.getWaypoints().empty());
  // The order is pushed all the same, running.
  EXPECT_EQ(AI_GOTO, kind(c));
  EXPECT_EQ(creature_c::STATE_RUNNING, c.getMoveState());
  EXPECT_EQ(-1.0f, c.requestPath());
  run(c, 1);
  // Arrived: no animated standing, so frozen where it stood.
  EXPECT_NE(AI_GOTO, kind(c));
  EXPECT_EQ(creature_c::STATE_FROZEN, c.getMoveState());
  EXPECT_NEAR(5.5f, c.getPosition().x, 1e-4f);
}

TEST_F(creature_test, AstarFindsAWayRoundAWallAndTheCreatureWalksIt)
{
  passability_map_c& m = openMap();
  // The straight line (5, 3) (6, 4) (7, 5) (8, 6) ... meets the wall.
  wall(8, 3, 6);
  creature_c& c = walker(vec3_c(5.5f, 0, 3.5f));
  c.aiGoto(vec3_c(11.5f, 0, 6.5f), false);
  ASSERT_FALSE(c.getWaypoints().empty());
  for (const vec3_c& point : c.getWaypoints()) EXPECT_TRUE(m.isPositionSet(point));
  // The route starts next to the start cell, also where it leaves along the start's row.
  EXPECT_LE(std::fabs(c.getWaypoints().front().x - 5.5f), 1.0f);
  EXPECT_LE(std::fabs(c.getWaypoints().front().z - 3.5f), 1.0f);
  EXPECT_NEAR(11.5f, c.getWaypoints().back().x, 1e-4f);
  EXPECT_NEAR(6.5f, c.getWaypoints().back().z, 1e-4f);
  // Above 0: the cost of the found route; asking again builds the same route.
  const std::vector<vec3_c> route = c.getWaypoints();
  EXPECT_GT(c.requestPath(), 0.0f);
  EXPECT_EQ(route, c.getWaypoints());

  bool arrived = false;
  for (int k = 0; k < 2000 && !arrived; ++k) {
    run(c, 1);
    ASSERT_TRUE(m.isPositionSet(c.getPosition())) << "walked into the wall at step " << k;
    arrived = kind(c) != AI_GOTO;
  }
  EXPECT_TRUE(arrived);
  EXPECT_LT((c.getPosition() - vec3_c(11.5f, 1, 6.5f)).getMagnitude(), 2.0f);
  // Walking keeps the creature one unit above the flat ground.
  EXPECT_FLOAT_EQ(1.0f, c.getPosition().y);
}

TEST_F(creature_test, AStraightLineStepsByTheRatioOfColumnToRowDifference)
{
  struct cell_s {
    int i, j;
  };
  struct case_s {
    const char* name;
    cell_s start, goal;
    std::vector<cell_s> route;  // the waypoints' cells, the goal last
  };
  const case_s cases[] = {
      // Ratios 3, 2.5 and 3 step the column only, 2 steps both; the line ends where the rows meet.
      {"mostly along x", {2, 2}, {8, 4}, {{2, 2}, {3, 2}, {4, 2}, {5, 3}, {6, 3}, {8, 4}}},
      // Ratios below 0.5 step the row only; 0.5 steps both.
      {"mostly along z", {2, 2}, {3, 8}, {{2, 2}, {2, 3}, {2, 4}, {2, 5}, {2, 6}, {3, 8}}},
      {"against both axes", {9, 9}, {6, 6}, {{9, 9}, {8, 8}, {7, 7}, {6, 6}}},
      {"one row", {3, 5}, {12, 5}, {{12, 5}}},
  };
  for (const case_s& test : cases) {
    openMap();
    const vec3_c from(test.start.i + 0.5f, 0, test.start.j + 0.5f), to(test.goal.i + 0.5f, 0, test.goal.j + 0.5f);
    creature_c& c = walker(from, false);
    c.aiGoto(to, false);
    ASSERT_EQ(test.route.size(), c.getWaypoints().size()) << test.name;
    for (size_t k = 0; k < test.route.size(); ++k) {
      EXPECT_NEAR(test.route[k].i + 0.5f, c.getWaypoints()[k].x, 1e-4f) << test.name << " point " << k;
      EXPECT_NEAR(test.route[k].j + 0.5f, c.getWaypoints()[k].z, 1e-4f) << test.name << " point " << k;
    }
    // The answer of a straight line is the distance to the target point; a second request builds
    // the same route again.
    const std::vector<vec3_c> route = c.getWaypoints();
    EXPECT_FLOAT_EQ((c.getTargetPoint() - c.getPosition()).getMagnitude(), c.requestPath()) << test.name;
    EXPECT_EQ(route, c.getWaypoints()) << test.name;
    c.kill();
  }
}

TEST_F(creature_test, ANewRouteReplacesTheRouteUnderWay)
{
  struct case_s {
    const char* name;
    bool astar;
    vec3_c goal;  // the second goal
    size_t waypoints;
  };
  const case_s cases[] = {
      {"a straight line", false, vec3_c(3.5f, 0, 15.5f), 1},
      {"a goal that cannot be reached", false, vec3_c(12.5f, 0, 5.5f), 0},
  };
  for (const case_s& test : cases) {
    openMap();
    wall(12, 0, 19);
    creature_c& c = walker(vec3_c(3.5f, 0, 3.5f), test.astar);
    c.aiGoto(vec3_c(9.5f, 0, 10.5f), false);
    ASSERT_GT(c.getWaypoints().size(), 3u) << test.name;
    run(c, 3);
    c.aiGoto(test.goal, false);
    EXPECT_EQ(test.waypoints, c.getWaypoints().size()) << test.name;
    c.kill();
  }
}

TEST_F(creature_test, ASearchGivesUpAfterFiveHundredAndTwelveExpandedCells)
{
  // A wall across a 64 x 64 map, open only at its far end (rows 62 and 63). Cells already open
  // are opened again, so the search spends its rounds near the wall: from row 56 the way round
  // needs more than 512 rounds (about 1000 find it), from row 57 fewer.
  openMap(64);
  wall(32, 0, 61);
  creature_c& far = walker(vec3_c(28.5f, 0, 56.5f));
  far.aiGoto(vec3_c(36.5f, 0, 57.5f), false);
  EXPECT_EQ(-1.0f, far.requestPath());
  EXPECT_TRUE(far.getWaypoints().empty());
  creature_c& near = walker(vec3_c(28.5f, 0, 57.5f));
  near.aiGoto(vec3_c(36.5f, 0, 58.5f), false);
  EXPECT_GT(near.requestPath(), 0.0f);
  ASSERT_FALSE(near.getWaypoints().empty());
  EXPECT_GT(near.getWaypoints()[near.getWaypoints().size() / 2].z, 61.0f);
}

TEST_F(creature_test, BetweenEqualWaysRoundABlockTheSearchTakesTheOneItOpenedFirst)
{
  // One blocked cell on the diagonal from (5, 5) to (9, 9): the ways round it on either side cost
  // the same. The neighbour (1, 0) is opened before (0, 1), and the first of equal totals is
  // taken, so the route keeps to the side of larger columns.
  passability_map_c& m = openMap();
  m.setCell(7, 7, false);
  creature_c& c = walker(vec3_c(5.5f, 0, 5.5f));
  c.aiGoto(vec3_c(9.5f, 0, 9.5f), false);
  ASSERT_FALSE(c.getWaypoints().empty());
  bool aside = false;
  for (const vec3_c& point : c.getWaypoints()) {
    EXPECT_GE(point.x, point.z);
    aside = aside || point.x > point.z;
  }
  EXPECT_TRUE(aside);
}

// Cells of a map drawn as rows of text ('#' blocked), row 0 first; each cell _cell units wide.
passability_map_c& drawnMap(std::unique_ptr<passability_map_c>& _map, std::initializer_list<const char*> _rows,
                            float _cell)
{
  const int height = static_cast<int>(_rows.size());
  const int width = static_cast<int>(std::string(*_rows.begin()).size());
  _map = std::make_unique<passability_map_c>(width, height, 8, vec3_c(0, 0, 0),
                                             vec3_c(width * _cell, 0, height * _cell));
  int j = 0;
  for (const char* row : _rows) {
    for (int i = 0; i < width; ++i) _map->setCell(i, j, row[i] != '#');
    ++j;
  }
  return *_map;
}

// The cells of a creature's waypoints.
std::vector<std::pair<int, int>> routeCells(const passability_c& _map, const creature_c& _c)
{
  std::vector<std::pair<int, int>> cells;
  for (const vec3_c& point : _c.getWaypoints()) {
    int i = 0, j = 0;
    _map.worldToCell(point, i, j);
    cells.emplace_back(i, j);
  }
  return cells;
}

using route_t = std::vector<std::pair<int, int>>;

TEST_F(creature_test, OfTwoOpenCellsWithEqualTotalsTheSearchTakesTheOneOpenedFirst)
{
  // Start S (2, 3), goal T (1, 0); the straight line steps into the blocked (2, 2). In cells of
  // one unit (cost 1 straight, sqrt 2 across):
  //   (2, 3) -> (1, 3): cost 1, estimate sqrt 9 = 3, total 4
  //   (1, 3) -> (0, 2): cost 1 + sqrt 2, estimate sqrt 5, total 4.650
  //   (0, 2) opens (0, 1): cost 2 + sqrt 2, estimate sqrt 2, total 2 + 2 sqrt 2 = 4.828
  //          and (1, 1): cost 1 + 2 sqrt 2, estimate 1, total 2 + 2 sqrt 2 = 4.828
  // The tie goes to (0, 1), opened first (neighbour (0, -1) before (1, -1)); from it the goal
  // closes at its estimate, so the route passes (0, 1), not (1, 1).
  drawnMap(map, {".T.", "...", ".##", "..S"}, 1.0f);
  walkers.map = map.get();
  creature_c& c = walker(vec3_c(2.5f, 0, 3.5f));
  c.aiGoto(vec3_c(1.5f, 0, 0.5f), false);
  EXPECT_EQ((route_t{{1, 3}, {0, 2}, {0, 1}, {1, 0}}), routeCells(*map, c));
  EXPECT_NEAR(2.0f + 2.0f * std::sqrt(2.0f), c.requestPath(), 1e-4f);
}

TEST_F(creature_test, AVisitedCellReachedCheaperLaterTakesTheCheaperParent)
{
  // Cells of 4 units, so a step costs sqrt(4) = 2 (2.83 across) while the estimate counts 4 a
  // cell: the search runs north round the wall first and closes (3, 4) over (2, 3) at a cost of
  // 10.49. The way south over (1, 5) and (2, 4) reaches (3, 4) later at 5.66 + 2 = 7.66; that
  // entry replaces the visited one, and the route back from the goal runs south.
  drawnMap(map, {".....#", "..#.##", "#...#T", ".#.##.", "S#..#.", "...#.."}, 4.0f);
  walkers.map = map.get();
  creature_c& c = walker(vec3_c(0.5f * 4, 0, 4.5f * 4));
  c.aiGoto(vec3_c(5.5f * 4, 0, 2.5f * 4), false);
  EXPECT_EQ((route_t{{1, 5}, {2, 4}, {3, 4}, {4, 5}, {5, 4}, {5, 3}, {5, 2}}), routeCells(*map, c));
  // The answer is the goal's own cost, reached from the first entry of (3, 4) at 10.49 (three
  // steps across at sqrt(4 x 2) and one along at sqrt(4)) over two more steps of each kind.
  EXPECT_NEAR(5 * std::sqrt(8.0f) + 3 * 2.0f, c.requestPath(), 1e-4f);
}

TEST_F(creature_test, ARouteBackOverCellsOpenedTwiceEnds)
{
  // A maze where cells are opened twice and taken twice; the route back from the goal must
  // still reach the start (it once ran in a circle for ever here).
  const char* const rows[] = {
      "#...#..#..#......#.#..##", "#..#..#..##.##.##..#.#..", "#.#...#.......#.#....##.", "....##...##.#......###..",
      "......#.##..#..#..#.#..#", "##...#...#....#.#.#.#...", "#.#..#..#.##..######.##.", ".#..##..#....##.#.#....#",
      ".####..........#.##.##.#", "##.#.#...##.....##..#.##", ".##.#..#####.....###..##", "#....#...#..#...#..#.##.",
      ".#..#...........#.#####.", "..#.....##.##.###.#.#..#", ".###...#.##..#.#....#..#", ".#...#####.###...##..#..",
      "##...#.##.##....#.#..###", "..##.#..#..#.....#....##", "##.#.#.#.#.##.#####.#..#", "...####.#..#.####.......",
      ".#..#..#.##.####......#.", "##...##.#..##.##....#.##", "##.......#.#.##......#.#", "...#.#..##...#...##...##",
  };
  // Cells of 4 units over hills.
  map = std::make_unique<passability_map_c>(24, 24, 8, vec3_c(0, 0, 0), vec3_c(96, 0, 96));
  for (int j = 0; j < 24; ++j)
    for (int i = 0; i < 24; ++i) map->setCell(i, j, rows[j][i] == '.');
  walkers.map = map.get();
  walkers.terrain = [](float _x, float _z) { return 8.0f * std::sin(_x * 0.7f) * std::cos(_z * 0.9f); };
  creature_c& c = walker(vec3_c(16.5f * 4, 0, 23.5f * 4));
  c.aiGoto(vec3_c(14.5f * 4, 0, 15.5f * 4), false);
  ASSERT_FALSE(c.getWaypoints().empty());
  EXPECT_NEAR(14.5f * 4, c.getWaypoints().back().x, 1e-3f);
  EXPECT_NEAR(15.5f * 4, c.getWaypoints().back().z, 1e-3f);
  // Each waypoint is a passable cell next to the one before.
  int i = 16, j = 23;
  for (const vec3_c& point : c.getWaypoints()) {
    int pi = 0, pj = 0;
    map->worldToCell(point, pi, pj);
    EXPECT_TRUE(map->isCellSet(pi, pj));
    EXPECT_LE(std::abs(pi - i), 1);
    EXPECT_LE(std::abs(pj - j), 1);
    i = pi;
    j = pj;
  }
}

TEST_F(creature_test, NoWayGivesMinusOne)
{
  openMap();
  wall(10, 0, 19);
  creature_c& c = walker(vec3_c(5.5f, 0, 2.5f));
  c.aiGoto(vec3_c(15.5f, 0, 8.5f), false);
  EXPECT_EQ(-1.0f, c.requestPath());
  // A goal on a blocked cell is refused before any search.
  c.aiGoto(vec3_c(10.5f, 0, 8.5f), false);
  EXPECT_EQ(-1.0f, c.requestPath());
}

TEST_F(creature_test, PassabilityWithoutAMapIgnoresOrdersAndEndsAGotoFrozen)
{
  openMap();
  creature_c& c = walker(vec3_c(5.5f, 0, 5.5f));
  c.aiGoto(vec3_c(15.5f, 0, 15.5f), true);
  ASSERT_EQ(AI_GOTO, kind(c));
  walkers.map = nullptr;
  const vec3_c target = c.getTargetPoint();
  c.aiGoto(vec3_c(1.5f, 0, 1.5f), true);
  c.panic(5);
  c.setMovingRandomly(true);
  EXPECT_EQ(target, c.getTargetPoint());
  EXPECT_EQ(0.0f, c.getPanicTime());
  EXPECT_EQ(0.0f, c.requestPath());
  run(c, 1);
  EXPECT_NE(AI_GOTO, kind(c));
  EXPECT_EQ(creature_c::STATE_FROZEN, c.getMoveState());
}

TEST_F(creature_test, WithoutPassabilityAGotoOnlyMovesTheTargetPoint)
{
  walkers.terrain = [](float, float) { return 7.0f; };
  creature_c& c = creature(SOLDIER, vec3_c(0, 8, 0));
  c.setMovingRandomly(false);
  const size_t orders = c.getAI()->getOrderCount();
  const int before = kind(c);
  c.aiGoto(vec3_c(30, 100, 40), true);
  // The point is put on the ground, one unit up; the order stays.
  EXPECT_EQ(vec3_c(30, 8, 40), c.getTargetPoint());
  EXPECT_EQ(before, kind(c));
  EXPECT_EQ(orders, c.getAI()->getOrderCount());
}

// --- Walking.

TEST_F(creature_test, AWalkerAcceleratesPastHalfItsMaximumAndKeepsThatSpeed)
{
  creature_c& c = creature(SOLDIER, vec3_c(0, 0, 0));
  c.setMoveState(creature_c::STATE_WALKING);
  c.setSpeed(0);
  float first = -1.0f;
  for (int k = 0; k < 100; ++k) {
    c.controlSpeed(0.1f);
    if (first < 0.0f && c.getSpeed() > 5.0f) first = c.getSpeed();
  }
  ASSERT_GT(first, 5.0f);
  EXPECT_LT(first, 5.3f);
  EXPECT_FLOAT_EQ(first, c.getSpeed());

  // Between 5 and 10 nothing brakes; above 10 the walker slows down by 15 x 2 a second.
  c.setSpeed(9.5f);
  c.controlSpeed(0.1f);
  EXPECT_FLOAT_EQ(9.5f, c.getSpeed());
  c.setSpeed(12.0f);
  c.controlSpeed(0.1f);
  EXPECT_FLOAT_EQ(9.0f, c.getSpeed());
  // A stander brakes to exactly 0.
  c.setMoveState(creature_c::STATE_STANDING);
  c.setSpeed(5.5f);
  c.controlSpeed(1.0f);
  EXPECT_EQ(0.0f, c.getSpeed());
}

TEST_F(creature_test, AFrozenCreatureSpeedsUpToItsFullMaximum)
{
  // The frozen state's target speed is the maximum, as running's; standing's is 0.
  struct case_s {
    int state;
    float settles;
  };
  for (const case_s& test : {case_s{creature_c::STATE_FROZEN, 10}, case_s{creature_c::STATE_RUNNING, 10},
                             case_s{creature_c::STATE_STANDING, 0}}) {
    creature_c& c = creature(SOLDIER, vec3_c(0, 0, 0));
    c.setMoveState(test.state);
    for (int k = 0; k < 100; ++k) c.controlSpeed(0.1f);
    EXPECT_NEAR(test.settles, c.getSpeed(), 0.21f) << test.state;
    c.kill();
  }
}

struct loop_case_s {
  const char* name;
  float gap;       // distance of the path's end from its start
  bool backward;   // the creature faces against the path
  bool loops;
};

class creature_path_test : public creature_fixture_c, public ::testing::WithParamInterface<loop_case_s> {};

TEST_P(creature_path_test, ClosedPathsLoopForwardUnderOneAndBackwardUnderFive)
{
  const loop_case_s& param = GetParam();
  walk_path_c path;
  // A square of side 20 whose end stops _gap short of its start.
  makeWalkPath(path, {vec3_c(0, 0, 0), vec3_c(20, 0, 0), vec3_c(20, 0, 20), vec3_c(0, 0, 20),
                      vec3_c(0, 0, param.gap)});
  walkers.paths["square"] = &path;
  creature_c& c = creature(SOLDIER, vec3_c(10, 0, 1));
  c.setMovingRandomly(false);
  mat3x3_c facing;
  facing.setIdentity();
  if (param.backward) facing = walkingOrientation(vec3_c(-1, 0, 0));
  else facing = walkingOrientation(vec3_c(1, 0, 0));
  c.setOrientation(facing);
  c.aiFollowPath("square");
  ASSERT_EQ(AI_FOLLOW_PATH, kind(c));
  EXPECT_EQ(param.backward ? -1.0f : 1.0f, c.getPathDirection());
  c.setMoveState(creature_c::STATE_RUNNING);
  // More than twice round the 80-unit square at 10 a second.
  run(c, 200);
  EXPECT_EQ(param.loops, kind(c) == AI_FOLLOW_PATH) << param.name;
  EXPECT_TRUE(finite(c.getPosition()));
  if (!param.loops) {
    EXPECT_EQ(creature_c::STATE_STANDING, c.getMoveState());
    EXPECT_EQ(0.0f, c.getSpeed());
  }
}

INSTANTIATE_TEST_SUITE_P(Ends, creature_path_test,
                         ::testing::Values(loop_case_s{"forward, ends 0.5 apart", 0.5f, false, true},
                                           loop_case_s{"forward, ends 4 apart", 4.0f, false, false},
                                           loop_case_s{"backward, ends 4 apart", 4.0f, true, true},
                                           loop_case_s{"backward, ends 6 apart", 6.0f, true, false}),
                         [](const ::testing::TestParamInfo<loop_case_s>& _info) {
                           return std::string(_info.param.backward ? "Backward" : "Forward") +
                                  std::to_string(static_cast<int>(_info.param.gap * 10));
                         });

TEST_F(creature_test, ACreatureLoopingBackwardGoesOnFromTheEndOfThePath)
{
  walk_path_c path;
  makeWalkPath(path, {vec3_c(0, 0, 0), vec3_c(20, 0, 0), vec3_c(20, 0, 20), vec3_c(0, 0, 20), vec3_c(0, 0, 3)});
  walkers.paths["square"] = &path;
  creature_c& c = creature(SOLDIER, vec3_c(2, 0, 1));
  c.setMovingRandomly(false);
  c.setOrientation(walkingOrientation(vec3_c(-1, 0, 0)));
  c.aiFollowPath("square");
  ASSERT_EQ(-1.0f, c.getPathDirection());
  c.setMoveState(creature_c::STATE_RUNNING);
  bool wrapped = false;
  for (int k = 0; k < 60; ++k) {
    const double before = c.getPathParam();
    run(c, 1);
    // Going below 0 goes on just below 1, never back to 0.
    if (c.getPathParam() > before) {
      wrapped = true;
      EXPECT_GT(c.getPathParam(), 0.95);
    }
    EXPECT_NE(0.0, c.getPathParam()) << k;
  }
  EXPECT_TRUE(wrapped);
  EXPECT_EQ(AI_FOLLOW_PATH, kind(c));
}

TEST_F(creature_test, APathOfNoLengthLeavesTheCreatureWhereItIs)
{
  walk_path_c path;
  makeWalkPath(path, {vec3_c(3, 1, 3), vec3_c(3, 1, 3)});
  walkers.paths["dot"] = &path;
  creature_c& c = creature(SOLDIER, vec3_c(0, 0, 0));
  c.setMovingRandomly(false);
  c.aiFollowPath("dot");
  c.setMoveState(creature_c::STATE_RUNNING);
  run(c, 20);
  EXPECT_TRUE(finite(c.getPosition()));
  EXPECT_TRUE(finite(c.getOrientation().getRow(0)));
  EXPECT_EQ(AI_FOLLOW_PATH, kind(c));
}

TEST_F(creature_test, APathIsWalkedInTheSenseTheCreatureFacesAndForwardWhenItFacesAcross)
{
  walk_path_c path;
  makeWalkPath(path, {vec3_c(0, 0, 0), vec3_c(50, 0, 0)});
  walkers.paths["road"] = &path;
  struct case_s {
    vec3_c facing;
    float direction;
  };
  for (const case_s& test : {case_s{vec3_c(1, 0, 0), 1}, case_s{vec3_c(-1, 0, 0), -1}, case_s{vec3_c(0, 0, 1), 1},
                             case_s{vec3_c(0, 0, -1), 1}}) {
    creature_c& c = creature(SOLDIER, vec3_c(20, 0, 3));
    c.setMovingRandomly(false);
    c.setOrientation(walkingOrientation(test.facing));
    ASSERT_FALSE(c.getBody().getRotorSet().isRunning());
    const float now = static_cast<float>(walkers.gameTime);
    c.aiFollowPath("road");
    EXPECT_TRUE(c.getBody().getRotorSet().isRunning());  // the spin-up starts with the path
    // A spin-up begun now, not the rotors put at full speed at once.
    EXPECT_EQ(now, c.getBody().getRotorSet().getStartTime());
    EXPECT_EQ(0.0f, c.getBody().getRotorSet().getSpin());
    EXPECT_EQ(test.direction, c.getPathDirection()) << test.facing.x << " " << test.facing.z;
    // Put on the nearest point of the path, facing along it.
    EXPECT_NEAR(20.0f, c.getPosition().x, 0.5f);
    EXPECT_NEAR(0.0f, c.getPosition().z, 1e-3f);
    EXPECT_NEAR(test.direction, c.getOrientation().getRow(2).x, 1e-4f);
    c.setMoveState(creature_c::STATE_RUNNING);
    run(c, 10);
    EXPECT_EQ(test.direction > 0, c.getPosition().x > 20.5f);
    c.kill();
  }
}

TEST_F(creature_test, NearAnEndOfThePathTheCreatureFacesAlongThePointsBehindIt)
{
  // A 50-unit lane with a short hook at one end, which bends the path within its last quarter
  // unit. The tangent step is 0.25 units of path; within it of an end the heading is point(p) -
  // point(p - step), the way the creature came, not point(p + step) - point(p), which reaches
  // to or past the end.
  walk_path_c hookAtEnd, hookAtStart;
  makeWalkPath(hookAtEnd, {vec3_c(0, 0, 0), vec3_c(45, 0, 0), vec3_c(50, 0, 0), vec3_c(50, 0, 0.1f)});
  makeWalkPath(hookAtStart, {vec3_c(0, 0, 0.2f), vec3_c(0, 0, 0), vec3_c(50, 0, 0)});
  walkers.paths["end"] = &hookAtEnd;
  walkers.paths["start"] = &hookAtStart;
  struct case_s {
    const char* path;
    vec3_c facing;   // decides the direction
    float distance;  // where the creature is put: distance along the path (negative: from its end)
  };
  const case_s cases[] = {{"end", vec3_c(1, 0, 0), -0.07f}, {"start", vec3_c(-1, 0, 0), 0.1f}};
  for (const case_s& test : cases) {
    const walk_path_c& path = *walkers.paths[test.path];
    creature_c& c = creature(SOLDIER, vec3_c(25, 0, 0));
    c.setMovingRandomly(false);
    c.setOrientation(walkingOrientation(test.facing));
    c.aiFollowPath(test.path);
    const float length = path.getLength();
    c.setPathParam((test.distance < 0.0f ? length + test.distance : test.distance) / length);
    run(c, 1);
    ASSERT_EQ(AI_FOLLOW_PATH, kind(c)) << test.path;
    expectFacingTheWayItCame(path, static_cast<float>(c.getPathParam()), c.getPathDirection() * 0.25f / length,
                             c.getOrientation().getRow(2), test.path);
    c.kill();
  }
}

// The heading looks a quarter unit of path ahead, but never less than a thousandth of the path.
// The long bend measures 995 (495 + 5 + 495: each leg's last hundredth is measured with the next
// leg), so from 0.2 short of the corner a thousandth reaches about 0.8 into the next leg, where a
// quarter unit would reach only 0.05.
TEST_F(creature_test, OnALongPathTheHeadingLooksAThousandthOfThePathAhead)
{
  walk_path_c longBend;
  makeWalkPath(longBend, {vec3_c(0, 0, 0), vec3_c(0, 0, 500), vec3_c(500, 0, 500)});
  walkers.paths["long bend"] = &longBend;
  const float length = longBend.getLength();
  ASSERT_EQ(995.0f, length);
  creature_c& c = creature(SOLDIER, vec3_c(0, 0, 10));
  c.setMovingRandomly(false);
  c.setOrientation(walkingOrientation(vec3_c(0, 0, 1)));
  c.aiFollowPath("long bend");
  ASSERT_EQ(1.0f, c.getPathDirection());
  c.setPathParam(494.8f / length);
  run(c, 1);
  ASSERT_EQ(AI_FOLLOW_PATH, kind(c));
  const float s = static_cast<float>(c.getPathParam());
  vec3_c wanted = longBend.getPosition(s + 0.001f) - longBend.getPosition(s);
  wanted.normalize();
  vec3_c quarter = longBend.getPosition(s + 0.25f / length) - longBend.getPosition(s);
  quarter.normalize();
  ASSERT_GT((wanted - quarter).getMagnitude(), 0.05f);
  const vec3_c forward = c.getOrientation().getRow(2);
  EXPECT_NEAR(wanted.x, forward.x, 1e-4f);
  EXPECT_NEAR(wanted.z, forward.z, 1e-4f);
  c.kill();
}

TEST_F(creature_test, AnUnknownPathNameThrowsTheLevelsText)
{
  creature_c& c = creature(SOLDIER, vec3_c(0, 0, 0));
  try {
    c.aiFollowPath("nowhere");
    FAIL() << "no error";
  } catch (const std::runtime_error& _e) {
    EXPECT_STREQ("There is no such path (nowhere)", _e.what());
  }
  EXPECT_EQ("nowhere", c.getPathName());
}

// --- Random moves and panic.

TEST_F(creature_test, ANewCreatureWandersWithinTwentyFiveWhateverItsOwnRadius)
{
  for (int k = 0; k < 20; ++k) {
    creature_c& c = creature(std::string(SOLDIER) + "randommove_radius = 2\n", vec3_c(100, 0, 100));
    EXPECT_TRUE(c.isMovingRandomly());
    EXPECT_EQ(25.0f, c.getRandomMoveRadius());
    EXPECT_EQ(vec3_c(100, 0, 100), c.getHomePoint());
    EXPECT_EQ(creature_c::STATE_WALKING, c.getMoveState());
    EXPECT_LE((c.getTargetPoint() - c.getHomePoint()).getMagnitude(), 25.0f);
  }
}

TEST_F(creature_test, TenFailedRandomTriesKeepTheCurrentOrder)
{
  openMap(2);
  creature_c& c = walker(vec3_c(0.5f, 0, 0.5f));
  c.aiGoto(vec3_c(1.5f, 0, 1.5f), false);
  ASSERT_EQ(AI_GOTO, kind(c));
  const vec3_c target = c.getTargetPoint();
  const size_t orders = c.getAI()->getOrderCount();
  // Every point of radius 1000 around the home point lies off the 2 x 2 map (almost surely).
  c.setMovingRandomly(true, false, 1000);
  EXPECT_EQ(target, c.getTargetPoint());
  EXPECT_EQ(orders, c.getAI()->getOrderCount());
}

TEST_F(creature_test, PanicRunsToAPassablePointAndPanicsAgainOnArrival)
{
  openMap();
  creature_c& c = walker(vec3_c(10.5f, 0, 10.5f));
  c.setMovingRandomly(false, false, 3);
  c.panic(100);
  EXPECT_EQ(100.0f, c.getPanicTime());
  EXPECT_EQ(creature_c::STATE_RUNNING, c.getMoveState());
  EXPECT_EQ(AI_GOTO, kind(c));
  EXPECT_LE(std::fabs(c.getTargetPoint().x - 10.5f), 3.0f);
  EXPECT_LE(std::fabs(c.getTargetPoint().z - 10.5f), 3.0f);
  run(c, 30);
  // Still running from point to point, the panic time going down.
  EXPECT_EQ(AI_GOTO, kind(c));
  EXPECT_LT(c.getPanicTime(), 100.0f);
}

TEST_F(creature_test, WithoutPassabilityAGotoArrivesWithinHalfAUnit)
{
  creature_c& c = creature(SOLDIER, vec3_c(0, 0, 0));
  c.setMovingRandomly(true, false, 5);
  ASSERT_EQ(AI_GOTO, kind(c));
  c.setMovingRandomly(false);
  c.aiGoto(vec3_c(7.3f, 0, 0), false);
  bool arrived = false;
  float gap = 0.0f;
  for (int k = 0; k < 200 && !arrived; ++k) {
    gap = (c.getTargetPoint() - c.getPosition()).getMagnitude();
    run(c, 1);
    arrived = kind(c) != AI_GOTO;
  }
  ASSERT_TRUE(arrived);
  // It stood less than half a unit from the target point when it arrived, and did not move then.
  EXPECT_LT(gap, 0.5f);
  EXPECT_LT((c.getTargetPoint() - c.getPosition()).getMagnitude(), 0.5f);
  EXPECT_EQ(creature_c::STATE_FROZEN, c.getMoveState());
}

TEST_F(creature_test, PanicDrawsFiveTimesAndRandomMovesTenTimesForAPassablePoint)
{
  // Only the quarter of the map beyond the creature in x and z is passable: a single draw lands
  // there one time in four.
  openMap(40);
  for (int i = 0; i < 40; ++i)
    for (int j = 0; j < 40; ++j) map->setCell(i, j, i >= 20 && j >= 20);
  creature_c& c = walker(vec3_c(20.5f, 0, 20.5f), false);
  int panicked = 0, wandered = 0;
  for (int k = 0; k < 40; ++k) {
    c.panic(1);
    if (map->isPositionSet(c.getTargetPoint())) ++panicked;
    c.getAI()->clearOrders();
    c.getAI()->addDefaultOrder();
    c.setMovingRandomly(true, false, 10);
    if (kind(c) == AI_GOTO) ++wandered;
    c.setMovingRandomly(false);
  }
  // 1 - 0.75^5 = 0.76 and 1 - 0.75^10 = 0.94 against 0.25 for a single draw.
  EXPECT_GE(panicked, 22);
  EXPECT_GE(wandered, 30);
}

TEST_F(creature_test, ACreaturePanickingWhileWanderingPanicsAgainOnArrival)
{
  openMap();
  creature_c& c = walker(vec3_c(10.5f, 0, 10.5f));
  c.setMovingRandomly(true, false, 3);
  c.panic(100);
  ASSERT_EQ(creature_c::STATE_RUNNING, c.getMoveState());
  // Each arrival (a new target point) runs to a new point in panic, not a walk to a random one.
  int arrivals = 0;
  for (int k = 0; k < 300 && arrivals < 3; ++k) {
    const vec3_c target = c.getTargetPoint();
    run(c, 1);
    if (c.getTargetPoint() == target) continue;
    ++arrivals;
    EXPECT_EQ(creature_c::STATE_RUNNING, c.getMoveState()) << arrivals;
    EXPECT_EQ(AI_GOTO, kind(c)) << arrivals;
  }
  EXPECT_EQ(3, arrivals);
}

TEST_F(creature_test, WithPassabilityAGotoArrivesWithinOneOfItsLastWaypoint)
{
  openMap();
  creature_c& c = walker(vec3_c(2.5f, 0, 2.5f), false);
  c.aiGoto(vec3_c(2.5f, 0, 16.5f), false);
  ASSERT_EQ(1u, c.getWaypoints().size());
  const vec3_c last = c.getWaypoints().back();
  float gap = 0.0f;
  for (int k = 0; k < 300 && kind(c) == AI_GOTO; ++k) {
    gap = (last - c.getPosition()).getMagnitude();
    run(c, 1);
  }
  ASSERT_NE(AI_GOTO, kind(c));
  // Walking (target speed 5) from rest at 2 a second per second in steps of 0.1 s: after step k
  // the speed is 0.2 k and the creature has gone 0.01 k (k + 1); step 26 reaches 5.2 at
  // z = 2.5 + 7.02 = 9.52, and from there it goes 0.52 a step. The gaps to z = 16.5 at the
  // start of each step: 6.98, 6.46, ..., 1.78, 1.26, 0.74. At 0.74, no farther than 1, the
  // route ends where the creature stands: z = 15.76.
  EXPECT_NEAR(0.74f, gap, 0.02f);
  EXPECT_NEAR(15.76f, c.getPosition().z, 0.02f);
  EXPECT_EQ(creature_c::STATE_FROZEN, c.getMoveState());

  // A last waypoint exactly 1 away ends the route at the first step, where the creature stands.
  creature_c& next = walker(vec3_c(2.5f, 1, 2.5f), false);
  next.aiGoto(vec3_c(2.5f, 0, 3.5f), false);
  ASSERT_EQ(1u, next.getWaypoints().size());
  ASSERT_EQ(1.0f, (next.getWaypoints().back() - next.getPosition()).getMagnitude());
  run(next, 1);
  EXPECT_NE(AI_GOTO, kind(next));
  EXPECT_EQ(2.5f, next.getPosition().z);
}

// After every GOTO or path step the velocity is the facing times the speed: while walking it is
// the walk, and a creature that has stopped (arrived, at the end of an open path, or told to stand
// before it got going again) has none, so gunners do not lead a soldier standing still.
TEST_F(creature_test, ACreatureThatStopsHasNoVelocity)
{
  walk_path_c path;
  makeWalkPath(path, {vec3_c(0, 0, 0), vec3_c(20, 0, 0)});
  walkers.paths["lane"] = &path;
  struct case_s {
    const char* what;
    std::function<creature_c&()> start;
    int stoppedState;
  };
  const case_s cases[] = {
      {"goto without passability",
       [&]() -> creature_c& {
         creature_c& c = creature(SOLDIER, vec3_c(0, 0, 0));
         c.setMovingRandomly(true, false, 5);
         c.setMovingRandomly(false);
         return c;
       },
       creature_c::STATE_FROZEN},
      {"goto to the last waypoint",
       [&]() -> creature_c& {
         openMap();
         creature_c& c = walker(vec3_c(2.5f, 0, 2.5f), false);
         c.aiGoto(vec3_c(2.5f, 0, 12.5f), true);
         return c;
       },
       creature_c::STATE_FROZEN},
      {"end of an open path",
       [&]() -> creature_c& {
         creature_c& c = creature(SOLDIER, vec3_c(12, 0, 0));
         c.setMovingRandomly(false);
         c.setOrientation(walkingOrientation(vec3_c(1, 0, 0)));
         c.aiFollowPath("lane");
         c.setMoveState(creature_c::STATE_RUNNING);
         return c;
       },
       creature_c::STATE_STANDING},
  };
  for (const case_s& test : cases) {
    creature_c& c = test.start();
    const int order = kind(c);
    ASSERT_TRUE(order == AI_GOTO || order == AI_FOLLOW_PATH) << test.what;
    bool moved = false;
    for (int k = 0; k < 400 && kind(c) == order; ++k) {
      run(c, 1);
      if (kind(c) != order) break;
      // Under way: the speed along the facing.
      const vec3_c along = c.getOrientation().getRow(2) * c.getSpeed();
      EXPECT_EQ(along, c.getLinearVelocity()) << test.what << " step " << k;
      moved = moved || c.getLinearVelocity().getSquareMagnitude() > 1.0f;
    }
    EXPECT_TRUE(moved) << test.what;
    ASSERT_NE(order, kind(c)) << test.what;
    EXPECT_EQ(test.stoppedState, c.getMoveState()) << test.what;
    EXPECT_EQ(0.0f, c.getSpeed()) << test.what;
    EXPECT_EQ(vec3_c(0, 0, 0), c.getLinearVelocity()) << test.what;
    c.kill();
  }

  // Told to stand while a GOTO is under way: the next step keeps the order and has no velocity.
  creature_c& c = walker(vec3_c(2.5f, 0, 2.5f), false);
  c.aiGoto(vec3_c(2.5f, 0, 16.5f), true);
  run(c, 10);
  ASSERT_GT(c.getLinearVelocity().z, 1.0f);
  c.stand();
  run(c, 1);
  EXPECT_EQ(AI_GOTO, kind(c));
  EXPECT_EQ(vec3_c(0, 0, 0), c.getLinearVelocity());
}

TEST_F(creature_test, ACommanderGathersTheSoldiersWithinRadiusOne)
{
  creature_c& boss = creature(SOLDIER, vec3_c(50, 1, 50), "boss");
  creature_c& near = creature(SOLDIER, vec3_c(50.5f, 1, 50), "near");
  creature_c& far = creature(SOLDIER, vec3_c(53, 1, 50), "far");
  creature_c& civilian =
      creature("type = 'creature_c' category = 4 model = 'soldier.vo' material = 1\n", vec3_c(50, 1, 50.5f), "civ");
  for (creature_c* c : {&boss, &near, &far, &civilian}) {
    c->setMovingRandomly(false);
    c->setPosition(c->getHomePoint());
  }
  walkerObjects.setObjTable();
  boss.setCommander(true);
  EXPECT_EQ(1.0f, boss.getCommandRadius());
  EXPECT_TRUE(boss.isCommandPending());
  run(boss, 1);
  EXPECT_FALSE(boss.isCommandPending());
  EXPECT_EQ(&boss, boss.getCommander());
  EXPECT_EQ(std::vector<creature_c*>{&near}, boss.getSubordinates());
  EXPECT_EQ(&boss, near.getCommander());
  EXPECT_EQ(nullptr, far.getCommander());
  EXPECT_EQ(nullptr, civilian.getCommander());

  boss.setCommander(false);
  EXPECT_EQ(0.0f, boss.getCommandRadius());
  boss.deleteCommand();
  EXPECT_EQ(nullptr, boss.getCommander());
  EXPECT_EQ(nullptr, near.getCommander());
  EXPECT_TRUE(boss.getSubordinates().empty());
}

TEST_F(creature_test, AKilledCommanderIsReplacedAndALonelyCommanderStopsCommanding)
{
  creature_c& boss = creature(SOLDIER, vec3_c(50, 1, 50), "boss");
  creature_c& a = creature(SOLDIER, vec3_c(50.3f, 1, 50), "a");
  creature_c& b = creature(SOLDIER, vec3_c(50, 1, 50.3f), "b");
  for (creature_c* c : {&boss, &a, &b}) {
    c->setMovingRandomly(false);
    c->setPosition(c->getHomePoint());
  }
  walkerObjects.setObjTable();
  boss.setCommander(true);
  run(boss, 1);
  ASSERT_EQ(2u, boss.getSubordinates().size());
  creature_c* first = boss.getSubordinates()[0];
  creature_c* second = boss.getSubordinates()[1];

  boss.kill();
  EXPECT_EQ(first, first->getCommander());
  EXPECT_EQ(std::vector<creature_c*>{second}, first->getSubordinates());
  EXPECT_EQ(first, second->getCommander());

  second->kill();
  EXPECT_TRUE(first->getSubordinates().empty());
  EXPECT_EQ(nullptr, first->getCommander());
}

TEST_F(creature_test, GatheringTwiceListsEachSoldierOnceAndTheHeirIsNotItsOwnSoldier)
{
  creature_c& boss = creature(SOLDIER, vec3_c(50, 1, 50), "boss");
  creature_c& a = creature(SOLDIER, vec3_c(50.3f, 1, 50), "a");
  creature_c& b = creature(SOLDIER, vec3_c(50, 1, 50.3f), "b");
  for (creature_c* c : {&boss, &a, &b}) {
    c->setMovingRandomly(false);
    c->setPosition(c->getHomePoint());
  }
  walkerObjects.setObjTable();
  for (int k = 0; k < 2; ++k) {
    boss.setCommander(true);
    run(boss, 1);
  }
  ASSERT_EQ(2u, boss.getSubordinates().size());
  creature_c* heir = boss.getSubordinates()[0];
  creature_c* other = boss.getSubordinates()[1];
  boss.kill();
  EXPECT_EQ(std::vector<creature_c*>{other}, heir->getSubordinates());
  EXPECT_EQ(heir, heir->getCommander());
}

// --- Orders of a live creature.

TEST_F(creature_test, StopEndsAPathAndStandsFreezeHoldsAFrameStandAnimates)
{
  walk_path_c path;
  makeWalkPath(path, {vec3_c(0, 0, 0), vec3_c(50, 0, 0)});
  walkers.paths["road"] = &path;
  creature_c& c = creature(SOLDIER, vec3_c(10, 0, 0));
  c.setMovingRandomly(false);
  c.aiFollowPath("road");
  c.setMoveState(creature_c::STATE_RUNNING);
  run(c, 5);
  EXPECT_GT(c.getSpeed(), 0.0f);
  c.aiStop();
  EXPECT_NE(AI_FOLLOW_PATH, kind(c));
  EXPECT_EQ(0.0f, c.getSpeed());
  EXPECT_EQ(vec3_c(0, 0, 0), c.getLinearVelocity());
  EXPECT_EQ(creature_c::STATE_STANDING, c.getMoveState());

  c.freeze();
  EXPECT_FALSE(c.isAnimating());
  EXPECT_FLOAT_EQ(10.0f / 30, c.getEntity()->getTime());
  run(c, 3);
  EXPECT_FLOAT_EQ(10.0f / 30, c.getEntity()->getTime());
  c.stand();
  EXPECT_TRUE(c.isAnimating());
  run(c, 1);
  EXPECT_FLOAT_EQ(static_cast<float>(walkers.gameTime), c.getEntity()->getTime());
}

TEST_F(creature_test, MaxSpeedSetsTheBrakingDistance)
{
  creature_c& c = creature(SOLDIER, vec3_c(0, 0, 0));
  EXPECT_FLOAT_EQ(100.0f / 30.0f, c.getBrakingDistance());
  c.setMaxSpeed(6);
  EXPECT_EQ(6.0f, c.getMaxSpeed());
  EXPECT_EQ(10.0f, c.getNominalMaxSpeed());
  EXPECT_FLOAT_EQ(36.0f / 30.0f, c.getBrakingDistance());
}

TEST_F(creature_test, ARespawnedCreatureWandersFromWhereItCameBackAndAnimateSetsItsClock)
{
  creature_c& c = creature(SOLDIER, vec3_c(5, 1, 5));
  c.kill();
  ASSERT_TRUE(c.isKilled());
  const vec3_c back(40, 1, 60);
  c.respawn(nullptr, &back, nullptr, nullptr, 1);
  EXPECT_FALSE(c.isKilled());
  EXPECT_EQ(back, c.getHomePoint());
  ASSERT_NE(nullptr, c.getAI());
  EXPECT_NE(nullptr, c.getAI()->getCurrentOrder());

  // animate: stand_on becomes the game time less the offset, run_off the value, animating on.
  walkers.gameTime = 12.0;
  c.freeze();
  c.animate(2.0f, 7.5f);
  EXPECT_TRUE(c.isAnimating());
  EXPECT_FLOAT_EQ(10.0f, c.getAnimationTimes()[0]);
  EXPECT_FLOAT_EQ(119.0f / 30, c.getAnimationTimes()[1]);
  EXPECT_FLOAT_EQ(7.5f, c.getAnimationTimes()[5]);
}

TEST_F(creature_test, StopEndsOnlyAPathOrderAndAMemberOfAFormationDoesNotWander)
{
  openMap();
  creature_c& c = walker(vec3_c(2.5f, 0, 2.5f));
  c.aiGoto(vec3_c(2.5f, 0, 16.5f), true);
  c.aiStop();
  // A GOTO under way is kept; the creature stands all the same.
  EXPECT_EQ(AI_GOTO, kind(c));
  EXPECT_EQ(creature_c::STATE_STANDING, c.getMoveState());
  EXPECT_EQ(0.0f, c.getSpeed());

  formations.push_back(std::make_unique<creature_formation_c>(true));
  formations.back()->addMember(&c);
  const vec3_c target = c.getTargetPoint();
  const size_t orders = c.getAI()->getOrderCount();
  c.setMovingRandomly(true, false, 5);
  EXPECT_TRUE(c.isMovingRandomly());
  EXPECT_EQ(target, c.getTargetPoint());
  EXPECT_EQ(orders, c.getAI()->getOrderCount());
}

TEST_F(creature_test, AFatalHitKillsTheCreatureOutOfItsFormationAndCommand)
{
  creature_c& boss = creature(SOLDIER, vec3_c(50, 1, 50), "boss");
  creature_c& soldier = creature(SOLDIER, vec3_c(50.3f, 1, 50), "soldier");
  for (creature_c* c : {&boss, &soldier}) {
    c->setMovingRandomly(false);
    c->setPosition(c->getHomePoint());
  }
  walkerObjects.setObjTable();
  boss.setCommander(true);
  run(boss, 1);
  ASSERT_EQ(&boss, soldier.getCommander());
  formations.push_back(std::make_unique<creature_formation_c>(true));
  formations.back()->addMember(&soldier);

  EXPECT_TRUE(soldier.hit(1000, nullptr, nullptr));
  EXPECT_TRUE(soldier.isKilled());
  EXPECT_EQ(nullptr, soldier.getFormation());
  EXPECT_TRUE(formations.back()->getMembers().empty());
  EXPECT_TRUE(boss.getSubordinates().empty());
  EXPECT_EQ(nullptr, boss.getCommander());
}

// --- Weapons.

TEST_F(creature_test, AGunnerLeadsAMovingEnemyWithinItsBulletsRangeOnly)
{
  readLibrary("gb = {type = 1, mask = 16, power = 10, speed = 100, range = 300}\n"
              "bullet_types = {'gb'}\n"
              "mg = {type = 1, bullet = 1, period = 0.1}\n"
              "machine_guns = {'mg'}\n");
  struct case_s {
    float distance;
    bool fires;
  };
  for (const case_s& test : {case_s{30, true}, case_s{400, false}}) {
    creature_c& gunner = creature(std::string(SOLDIER) + "machine_gun = 1 radar_scan_period = 0.1 radar_range = 500\n",
                                  vec3_c(0, 1, 0), "gunner");
    creature_c& enemy = creature(SOLDIER, vec3_c(0, 1, test.distance), "enemy");
    enemy.setIFF(-1);
    for (creature_c* c : {&gunner, &enemy}) {
      c->setMovingRandomly(false);
      c->setPosition(c->getHomePoint());
    }
    enemy.setLinearVelocity(vec3_c(10, 0, 0));
    walkerObjects.setObjTable();
    ASSERT_TRUE(gunner.getWeapons().hasMachineGun());
    bool fired = false;
    // The first burst waits for the brain's pause between bursts (at most 3 s).
    for (int k = 0; k < 80 && !fired; ++k) {
      run(gunner, 1);
      fired = gunner.isFiring();
    }
    EXPECT_EQ(test.fires, fired) << test.distance;
    EXPECT_EQ(&enemy, gunner.getTargetObject()) << test.distance;
    if (fired) {
      // Aimed ahead of the enemy: where it will be when a bullet of speed 100 gets there.
      const vec3_c& aim = gunner.getAI()->shotPoint;
      EXPECT_GT(aim.x, 2.0f);
      EXPECT_NEAR(test.distance, aim.z, 1e-3f);
    }
    gunner.kill();
    enemy.kill();
  }
}

TEST_F(creature_test, ASoldierTakesItsCommandersTargetAndDropsOneBeyondItsRadar)
{
  readLibrary("gb = {type = 1, mask = 16, power = 10, speed = 100, range = 300}\n"
              "bullet_types = {'gb'}\n"
              "mg = {type = 1, bullet = 1, period = 0.1}\n"
              "machine_guns = {'mg'}\n");
  const std::string gunner = std::string(SOLDIER) + "machine_gun = 1 radar_scan_period = 0.1 ";
  creature_c& boss = creature(gunner + "radar_range = 500\n", vec3_c(0, 1, 0), "boss");
  // Its own radar reaches nothing.
  creature_c& soldier = creature(gunner + "radar_range = 1\n", vec3_c(0.5f, 1, 0), "soldier");
  creature_c& enemy = creature(SOLDIER, vec3_c(0, 1, 30), "enemy");
  enemy.setIFF(-1);
  for (creature_c* c : {&boss, &soldier, &enemy}) {
    c->setMovingRandomly(false);
    c->setPosition(c->getHomePoint());
  }
  walkerObjects.setObjTable();
  boss.setCommander(true);
  for (int k = 0; k < 5 && boss.getTargetObject() != &enemy; ++k) run(boss, 1);
  ASSERT_EQ(&enemy, boss.getTargetObject());
  ASSERT_EQ(&boss, soldier.getCommander());
  run(soldier, 1);
  EXPECT_EQ(&enemy, soldier.getTargetObject());

  // Far beyond the commander's radar its target is dropped.
  boss.deleteCommand();
  enemy.setPosition(vec3_c(0, 1, 2000));
  run(boss, 2);
  EXPECT_EQ(nullptr, boss.getTargetObject());
}

// An order is new (shown as "state change") for the step that gave it and no longer after the
// next step; an order given within a step (the next random move at an arrival) stays new until
// the step after that.
TEST_F(creature_test, AnOrderStaysNewUntilAStepEndsWithoutANewOne)
{
  openMap();
  creature_c& c = walker(vec3_c(10.5f, 0, 10.5f));
  c.aiGoto(vec3_c(10.5f, 0, 16.5f), false);
  ASSERT_TRUE(c.getAI()->getCurrentOrder()->fresh);
  run(c, 1);
  ASSERT_EQ(AI_GOTO, kind(c));
  EXPECT_FALSE(c.getAI()->getCurrentOrder()->fresh);

  c.setMovingRandomly(true, false, 3);
  run(c, 1);
  EXPECT_FALSE(c.getAI()->getCurrentOrder()->fresh);
  int arrivals = 0;
  for (int k = 0; k < 300 && arrivals < 2; ++k) {
    const vec3_c target = c.getTargetPoint();
    run(c, 1);
    if (c.getTargetPoint() == target) {
      EXPECT_FALSE(c.getAI()->getCurrentOrder()->fresh) << k;
      continue;
    }
    ++arrivals;
    EXPECT_TRUE(c.getAI()->getCurrentOrder()->fresh) << k;
  }
  EXPECT_EQ(2, arrivals);
}

TEST_F(creature_test, AGunnerAsksSlotOneBeyondFiftyAndUsesItsGunWithin)
{
  readLibrary("gb = {type = 1, mask = 16, power = 10, speed = 100, range = 500}\n"
              "bullet_types = {'gb'}\n"
              "mg = {type = 1, bullet = 1, period = 0.1}\n"
              "machine_guns = {'mg'}\n"
              "aa = {type = 1, kind = 1, missile = 'p_missile.lua', load_time = 0.1, ammo_medium = 4}\n"
              "weapons = {'aa'}\n");
  struct case_s {
    float distance;
    bool guns;
    bool slotOne;
  };
  // Slot 1 only farther than 50: at 50 exactly the gun answers.
  for (const case_s& test : {case_s{48, true, false}, case_s{50, true, false}, case_s{52, false, true}}) {
    creature_c& gunner = creature(
        std::string(SOLDIER) + "machine_gun = 1 weapons = {1} radar_scan_period = 0.1 radar_range = 500\n",
        vec3_c(0, 1, 0), "gunner");
    creature_c& enemy = creature(SOLDIER, vec3_c(0, 1, test.distance), "enemy");
    enemy.setIFF(-1);
    // Both stand still, the gunner facing the enemy (its launcher's axis).
    for (creature_c* c : {&gunner, &enemy}) {
      c->setMovingRandomly(false);
      c->stand();
      c->setPosition(c->getHomePoint());
      c->setOrientation(walkingOrientation(vec3_c(0, 0, 1)));
    }
    walkerObjects.setObjTable();
    ASSERT_TRUE(gunner.getWeapons().hasWeapon(1));
    bool fired = false, asked = false;
    for (int k = 0; k < 80 && !fired && !asked; ++k) {
      run(gunner, 1);
      fired = gunner.isFiring();
      asked = gunner.getAI()->getShotTarget() == &enemy && gunner.getAI()->shotSlot == 1;
    }
    EXPECT_EQ(test.guns, fired) << test.distance;
    EXPECT_EQ(test.slotOne, asked) << test.distance;
    gunner.kill();
    enemy.kill();
  }
}

// Only the gun's shot keeps the creature firing: a gunner that fired within 50 and then asks a
// slot-1 shot at the enemy beyond 50 is no longer firing.
TEST_F(creature_test, ASlotOneShotClearsTheFiringOfTheGun)
{
  readLibrary("gb = {type = 1, mask = 16, power = 10, speed = 100, range = 500}\n"
              "bullet_types = {'gb'}\n"
              "mg = {type = 1, bullet = 1, period = 0.1}\n"
              "machine_guns = {'mg'}\n"
              "aa = {type = 1, kind = 1, missile = 'p_missile.lua', load_time = 0.1, ammo_medium = 4}\n"
              "weapons = {'aa'}\n");
  creature_c& gunner = creature(
      std::string(SOLDIER) + "machine_gun = 1 weapons = {1} radar_scan_period = 0.1 radar_range = 500\n",
      vec3_c(0, 1, 0), "gunner");
  creature_c& enemy = creature(SOLDIER, vec3_c(0, 1, 48), "enemy");
  enemy.setIFF(-1);
  for (creature_c* c : {&gunner, &enemy}) {
    c->setMovingRandomly(false);
    c->stand();
    c->setPosition(c->getHomePoint());
    c->setOrientation(walkingOrientation(vec3_c(0, 0, 1)));
  }
  walkerObjects.setObjTable();
  for (int k = 0; k < 80 && !gunner.isFiring(); ++k) run(gunner, 1);
  ASSERT_TRUE(gunner.isFiring());

  enemy.setPosition(vec3_c(0, 1, 52));
  bool asked = false;
  for (int k = 0; k < 80 && !asked; ++k) {
    run(gunner, 1);
    asked = gunner.getAI()->getShotTarget() == &enemy && gunner.getAI()->shotSlot == 1;
  }
  ASSERT_TRUE(asked);
  EXPECT_FALSE(gunner.isFiring());
}

// The rotors turn with the speed over the nominal maximum ("max_speed"), not over the maximum a
// script set later; the engine sound hears the same ratio held to [0, 1].
TEST_F(creature_test, RotorsAndEngineSoundFollowTheSpeedOverTheNominalMaximum)
{
  // An application with a sound system that plays nothing, its registry in a scratch folder.
  std::string store = std::string(testScratchDir()) + "/creature_sound_XXXXXX";
  ASSERT_NE(nullptr, mkdtemp(store.data()));
  setenv("VO_REGISTRY_DIR", store.c_str(), 1);
  fs.files["config.lua"] = "decals = {}\n";
  fs.files["strings.txt"] = "[a,1]one\n";
  using namespace sound_fixtures;
  const bytes_t wav = monoWav(sine(440.0, 22050, 2205, 0.25), 22050);
  fs.files["engine.wav"] = std::string(wav.begin(), wav.end());
  vfs_c* files = vfs_c::getCurrent();
  {
    fake_platform_c platform;
    app_c app(platform, nullptr, "Test Maker\\Creature Sound", false);
    vfs_c::setCurrent(files);
    ASSERT_TRUE(hasGameSoundSystem());
    const float volume = getGameSoundVolume();
    // The engine's gain runs from 0 at input 0 to 1 at input 2.
    creature_c& c = creature(std::string(SOLDIER) +
                                 "engine_layers = {'engine'}\n"
                                 "engine = {snd = 'engine.wav', i0 = 0, g0 = 0, i1 = 2, g1 = 1, snd_cut_dist = 1000}\n",
                             vec3_c(0, 1, 0));
    walkers.hasCamera = true;
    walkers.camera = vec3_c(0, 1, 5);
    c.setMovingRandomly(false);
    ASSERT_EQ(1u, c.getSounds().getEngineLayers().size());
    // Nominal maximum 10, maximum set to 20; standing keeps any speed up to 5 above 0.
    c.setMaxSpeed(20);
    c.stand();
    struct case_s {
      float speed;
      float fastSpeed;  // (1 - clamp(speed / 10)) x 4 + 1.1
      float gain;       // clamp(speed / 10, 0, 1) / 2
    };
    for (const case_s& test : {case_s{5, 3.1f, 0.25f}, case_s{2, 4.3f, 0.1f}}) {
      c.setSpeed(test.speed);
      run(c, 1);
      EXPECT_FLOAT_EQ(test.fastSpeed, c.getBody().getRotorSet().getFastSpeed()) << test.speed;
      EXPECT_FLOAT_EQ(test.gain * volume, c.getSounds().getEngineLayers()[0]->getSource()->getGain()) << test.speed;
    }
    // 15 over 10 is 1.5: the sound hears 1 (gain 0.5, not 0.75).
    c.setSpeed(15);
    c.setMoveState(creature_c::STATE_RUNNING);
    run(c, 1);
    EXPECT_FLOAT_EQ(0.5f * volume, c.getSounds().getEngineLayers()[0]->getSource()->getGain());
    // The sound sources go before the sound system does.
    walkerObjects.clear();
  }
  unsetenv("VO_REGISTRY_DIR");
  std::filesystem::remove_all(store);
}

// --- Saving.

TEST_F(creature_test, TheRecordRoundTripsAndALoadedGotoPlansItsRouteAgain)
{
  openMap();
  wall(8, 3, 6);
  // A body made at game time 0 takes the load's time as its start: make it later.
  walkers.gameTime = 5.0;
  creature_c& c = walker(vec3_c(5.5f, 0, 3.5f), true, "animatedstanding = 1");
  c.aiGoto(vec3_c(11.5f, 0, 6.5f), false);
  run(c, 3);
  const std::vector<vec3_c> route = c.getWaypoints();
  ASSERT_FALSE(route.empty());

  std::ostringstream state, links;
  c.saveState(state, 0);
  c.saveLinks(links, 0);
  const uint32_t uid = c.getUID();
  // The uid is taken while the first creature exists.
  walkerObjects.clear();
  walkerObjects.setNextUid(uid);

  std::istringstream in(state.str());
  auto* copy = new creature_c(uid, OBJ_CREATURE, nullptr, nullptr, &in, 0, &walkerObjects);
  std::istringstream linksIn(links.str());
  copy->loadLinks(linksIn, 0);
  EXPECT_EQ(AI_GOTO, kind(*copy));
  EXPECT_EQ(creature_c::STATE_WALKING, copy->getMoveState());
  EXPECT_TRUE(copy->isSoldier());
  EXPECT_TRUE(copy->isAnimatedStanding());
  EXPECT_FALSE(copy->getWaypoints().empty());
  EXPECT_EQ(route.back(), copy->getWaypoints().back());

  std::ostringstream again;
  copy->saveState(again, 0);
  EXPECT_EQ(state.str(), again.str());
}

TEST_F(creature_test, TheRecordKeepsItsValuesInTheirPlaces)
{
  walkers.gameTime = 3.0;
  creature_c& c = creature(std::string(SOLDIER) + "use_astar = 1 command_radius = 6 "
                                                  "follow_camera_params = {rot_speed = 2, shift = {1, 2, 3}}\n",
                           vec3_c(4, 1, 4));
  c.setMovingRandomly(false, false, 9);
  c.setMaxSpeed(8);
  c.setSpeed(1.5f);
  c.panic(4);
  std::ostringstream base, state;
  c.game_object_c::saveState(base, 0);
  c.saveState(state, 0);
  ASSERT_EQ(0u, state.str().find(base.str()));
  std::istringstream in(state.str().substr(base.str().size()));
  std::vector<std::string> tokens;
  for (std::string token; tokens.size() < 40 && in >> token;) tokens.push_back(token);
  ASSERT_EQ(40u, tokens.size());
  const auto number = [&](size_t _k) { return std::stod(tokens[_k]); };
  struct field_s {
    const char* name;
    size_t at;
    double value;
  };
  const field_s fields[] = {
      {"camera rotation speed", 0, 2},   {"camera shift y", 2, 2},     {"creation time", 4, 3},
      {"path direction", 6, 1},          {"time step", 7, 0},          {"max speed", 8, 8},
      {"nominal max speed", 9, 10},      {"acceleration", 10, 2},      {"speed", 11, 1.5},
      {"braking distance", 12, 64.0 / 30}, {"animating", 13, 1},       {"stand_on", 14, 10.0 / 30},
      {"run_off", 19, 173.0 / 30},       {"target y", 21, 1},          {"panic time", 23, 4},
      {"firing", 24, 0},                 {"command radius", 25, 6},    {"command set-up pending", 26, 1},
      {"moving randomly", 27, 0},        {"random-move radius", 28, 9}, {"home x", 29, 4},
      {"use A*", 32, 1},                 {"use passability", 33, 0},
  };
  for (const field_s& field : fields) EXPECT_NEAR(field.value, number(field.at), 1e-5) << field.name;
}

TEST_F(creature_test, ALoadedCreatureTakesItsMotionStateFromItsOrder)
{
  struct case_s {
    const char* name;
    const char* keys;
    bool goTo;
    float panic;
    int state;
  };
  const case_s cases[] = {
      {"no order, animated standing", "animatedstanding = 1", false, 0, creature_c::STATE_STANDING},
      {"no order, still standing", "animatedstanding = 0", false, 0, creature_c::STATE_FROZEN},
      {"going somewhere", "use_passability = 1", true, 0, creature_c::STATE_WALKING},
      {"running in panic", "use_passability = 1", true, 3, creature_c::STATE_RUNNING},
  };
  openMap(100);
  walkers.gameTime = 5.0;
  for (const case_s& test : cases) {
    creature_c& c = creature(std::string(SOLDIER) + test.keys + "\n", vec3_c(10, 1, 10));
    c.setMovingRandomly(false);
    c.getAI()->clearOrders();
    c.getAI()->addDefaultOrder();
    if (test.goTo) c.aiGoto(vec3_c(20, 0, 20), false);
    if (test.panic > 0) c.panic(test.panic);
    std::ostringstream state, links;
    c.saveState(state, 0);
    c.saveLinks(links, 0);
    const uint32_t uid = c.getUID();
    walkerObjects.clear();
    std::istringstream in(state.str()), linksIn(links.str());
    auto* copy = new creature_c(uid, OBJ_CREATURE, nullptr, nullptr, &in, 0, &walkerObjects);
    copy->loadLinks(linksIn, 0);
    EXPECT_EQ(test.state, copy->getMoveState()) << test.name;
    EXPECT_TRUE(copy->isSoldier()) << test.name;
    walkerObjects.clear();
  }
}

TEST_F(creature_test, ATruncatedRecordIsADamagedRecord)
{
  creature_c& c = creature(SOLDIER, vec3_c(4, 0, 4));
  std::ostringstream state;
  c.saveState(state, 0);
  const std::string text = state.str();
  const uint32_t uid = walkerObjects.getNextUid();
  // Cut inside the creature's own values, inside the brain and before the path name.
  for (size_t cut : {text.size() / 2, text.size() * 3 / 4, text.size() - 3}) {
    std::istringstream in(text.substr(0, cut));
    try {
      creature_c broken(uid, OBJ_CREATURE, nullptr, nullptr, &in, 0, &walkerObjects);
      ADD_FAILURE() << "cut at " << cut << " of " << text.size();
    } catch (const std::runtime_error& _e) {
      EXPECT_STREQ(game_object_c::badRecordError, _e.what()) << "cut at " << cut;
    }
  }
}

}  // namespace
