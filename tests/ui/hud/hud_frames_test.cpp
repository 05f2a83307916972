// Target frames, edge arrows, map markers, the candidate and lock, area marks, the colour of new
// frames, and the gauges and readouts of the heads-up model.

#include "tests/ui/hud/hud_fixture.h"

#include <cmath>
#include <functional>
#include <sstream>

#include "app/object/app_object.h"
#include "app/startup/startup_config.h"
#include "scene/aggregate.h"
#include "scene/material.h"
#include "foundation/save/text_stream.h"
#include "scene/texture_map.h"
#include "tests/foundation/stream_capture.h"

namespace {

class hud_frames_test : public hud_fixture_c {
protected:
  void SetUp() override
  {
    hud_fixture_c::SetUp();
    writeScene("frames.scn");
    std::unique_ptr<geom_object_c>(surfaced("frame", "f", "green.png"))->save("frame.vo");
    std::string kinds;
    for (const char* key : hud_c::FRAME_KEYS)
      kinds += std::string(key) + " = {'frame.vo', 'frame.vo', 'frame.vo', 'frame.vo', 'frame.vo', 'frame.vo', "
                                  "'frame.vo'}\n";
    writeHud("frames_scene = 'frames.scn'\nreplace_textures = {'pair'}\npair = {'green.png', 'amber.png'}\n" + kinds);
    hudColorAlternate = false;
    hud->load("hud.lua");
    ASSERT_NE(hud->getFramesScene(), nullptr);
    camera = cameras[0]->getCamera();
    camera->setFOV(vec2_c(1.2f, 0.9f));
  }
  // A unit at _position; category 16 is a flying one.
  view_unit_c* unit(const vec3_c& _position, int _iff, uint32_t _category = 8)
  {
    script_c script;
    script.load("o.lua", nullptr, "energy = 10");
    script.call(nullptr, 0);
    auto* made = new view_unit_c(nextUid++, 8, "u", &script, nullptr, 0, level->getObjects());
    made->setPosition(_position);
    made->setIFF(_iff);
    made->setCategory(_category);
    return made;
  }
  void report(std::vector<game_object_c*> _units, const vec3_c& _aim = vec3_c(0, 0, 1000), game_object_c* _target = nullptr,
              bool _lock = false)
  {
    hud->update(_units, 0, 0, _lock, _aim, _aim, _aim, _target, 0, nullptr);
  }
  static std::string textureOf(null_object_c* _node)
  {
    geom_object_c* geometry = dynamic_cast<geom_object_c*>(_node);
    map_c* map = geometry && geometry->countSurfaces() ? geometry->getSurface(0)->getColorMap(0) : nullptr;
    return map ? map->getSource(0.0f).getName() : std::string("<none>");
  }
  camera_c* camera = nullptr;
  uint32_t nextUid = 100;
};

TEST_F(hud_frames_test, EdgeArrowsFollowTheTableInFrontAndBehind)
{
  struct row_s {
    float x, y;
    bool behind;
    float px, py, roll;
    bool beyond;
  };
  const float pi = 3.14159265f;
  const row_s rows[] = {
      {0, 5.7f, false, 0, 2.85f, std::atan2(-0.0f, 5.7f), true},        // top, beyond
      {1, 2, false, 1.425f, 2.85f, std::atan2(-1.0f, 2.0f), false},      // top, on screen
      {7.6f, 1.9f, false, 3.8f, 0.95f, std::atan2(-7.6f, 1.9f), true},  // right
      {2, -5.7f, false, -(-1.0f), -2.85f, std::atan2(-2.0f, -5.7f), true},  // bottom: (-2.85 X / Y, -2.85)
      {-7.6f, 1.9f, false, -3.8f, 0.95f, std::atan2(7.6f, 1.9f), true},  // left
      // Behind: the mirrored edge point, roll atan2(X, -Y), always beyond.
      {1, 2, true, -1.425f, -2.85f, std::atan2(1.0f, -2.0f), true},
      {-7.6f, 1.9f, true, 3.8f, -0.95f, std::atan2(-7.6f, -1.9f), true},
      // On the axis: the bottom edge centre, never NaN.
      {0, 0, false, 0, -2.85f, pi, false},
      {0, 0, true, 0, -2.85f, pi, true},
  };
  for (const row_s& row : rows) {
    const hud_edge_s edge = hud_c::edgeArrow(row.x, row.y, row.behind);
    SCOPED_TRACE(testing::Message() << row.x << ", " << row.y << (row.behind ? " behind" : ""));
    EXPECT_NEAR(edge.point.x, row.px, 1e-5f);
    EXPECT_NEAR(edge.point.y, row.py, 1e-5f);
    EXPECT_NEAR(edge.roll, row.roll, 1e-5f);
    EXPECT_EQ(edge.beyond, row.beyond);
  }
}

TEST_F(hud_frames_test, FramesSitAtTheProjectionAndTargetsBehindShowTheirArrow)
{
  view_unit_c* ahead = unit(vec3_c(0, 0, 100), -1, 16);
  view_unit_c* behind = unit(vec3_c(10, 0, -100), -1, 16);
  view_unit_c* straightBehind = unit(vec3_c(0, 0, -100), -1, 16);
  report({ahead, behind, straightBehind});
  ASSERT_EQ(hud->getFrames().size(), 3u);
  const hud_frame_c& front = *hud->findFrame(int(ahead->getUID()));
  EXPECT_EQ(front.kind, hud_c::KIND_AIR_ENEMY);
  EXPECT_EQ(front.variant, 1);
  EXPECT_NEAR(front.model->getTranslation().x, 0.0f, 1e-4f);
  EXPECT_NEAR(front.model->getTranslation().y, 0.0f, 1e-4f);
  EXPECT_FLOAT_EQ(front.model->getTranslation().z, 5.2f);
  EXPECT_TRUE(front.model->isVisible());
  EXPECT_FALSE(front.arrow->isVisible());

  const hud_frame_c& back = *hud->findFrame(int(behind->getUID()));
  EXPECT_FALSE(back.model->isVisible());
  ASSERT_TRUE(back.arrow->isVisible());
  const vec3_c projected = hud->project(behind->getPosition());
  const hud_edge_s expected = hud_c::edgeArrow(4 * projected.x, 3 * projected.y, true);
  EXPECT_NEAR(back.arrow->getTranslation().x, expected.point.x, 1e-5f);
  EXPECT_NEAR(back.arrow->getTranslation().y, expected.point.y, 1e-5f);
  EXPECT_NEAR(back.arrow->getRotation().b, expected.roll, 1e-5f);

  const hud_frame_c& axis = *hud->findFrame(int(straightBehind->getUID()));
  EXPECT_TRUE(axis.arrow->isVisible());
  EXPECT_FALSE(std::isnan(axis.arrow->getTranslation().x));
  EXPECT_NEAR(axis.arrow->getTranslation().y, -2.85f, 1e-5f);
}

TEST_F(hud_frames_test, MapMarkersAreHeadingUpAndClampedToTheMapReach)
{
  struct row_s {
    float heading;
    vec3_c offset;
    float mx, mz;
  };
  const row_s rows[] = {
      {0, vec3_c(5000, 0, 1000), 2500, 500},
      {0, vec3_c(-3000, 0, -6000), -1250, -2500},
      {0, vec3_c(100, 0, 200), 100, 200},
      // Facing +x: a unit ahead (at +x) is drawn straight up.
      {3.14159265f / 2, vec3_c(1000, 0, 0), 0, 1000},
  };
  for (const row_s& row : rows) {
    camera->setRotation(hpb_c(row.heading, 0, 0));
    view_unit_c* target = unit(row.offset, -1, 16);
    report({target});
    const hud_frame_c& frame = *hud->findFrame(int(target->getUID()));
    const float k = 0.0004f * hud->getMapScale();
    SCOPED_TRACE(row.offset.x);
    EXPECT_NEAR(frame.marker->getTranslation().x, hud->getMapCentre().x + row.mx * k, 1e-3f);
    EXPECT_NEAR(frame.marker->getTranslation().y, hud->getMapCentre().y + row.mz * k, 1e-3f);
    EXPECT_FLOAT_EQ(frame.marker->getTranslation().z, hud->getMapCentre().z);
    EXPECT_FLOAT_EQ(frame.marker->getScale().x, hud->getMarkerScale());
    EXPECT_TRUE(frame.marker->isVisible());
  }
}

TEST_F(hud_frames_test, AFarGroundUnitShowsNothingUntilItBecomesTheCandidate)
{
  view_unit_c* far = unit(vec3_c(0, 0, 300), -1);
  report({far}, vec3_c(0, 0, 1000));
  const hud_frame_c& frame = *hud->findFrame(int(far->getUID()));
  EXPECT_EQ(frame.kind, hud_c::KIND_GROUND_ENEMY);
  EXPECT_FALSE(frame.model->isVisible());
  EXPECT_FALSE(frame.arrow->isVisible());
  EXPECT_FALSE(frame.marker->isVisible());
  // The model sits under the gunsight, so it becomes the candidate and shows.
  hud->updateSights();
  EXPECT_EQ(hud->getCandidateId(), int(far->getUID()));
  EXPECT_EQ(frame.variant, 2);
  EXPECT_TRUE(frame.model->isVisible());
  EXPECT_TRUE(frame.marker->isVisible());
}

TEST_F(hud_frames_test, AreaFramesShowOnlyBeyondTheirRadiusAndTakeFreshIds)
{
  EXPECT_EQ(hud->markArea(vec3_c(0, 0, 50), 60), -1);
  EXPECT_FALSE(hud->findFrame(-1)->model->isVisible());
  hud->markOff(-1);
  EXPECT_EQ(hud->findFrame(-1), nullptr);
  EXPECT_EQ(hud->markArea(vec3_c(0, 0, 50), 40), -2);
  EXPECT_TRUE(hud->findFrame(-2)->model->isVisible());
  EXPECT_EQ(hud->findFrame(-2)->kind, hud_c::KIND_AREA);
  // Behind the camera the arrow shows only while the centre is farther than the radius.
  for (const float radius : {60.0f, 40.0f}) {
    const int id = hud->markArea(vec3_c(0, 10, -50), radius);
    EXPECT_EQ(hud->findFrame(id)->arrow->isVisible(), radius < 50.0f) << radius;
    hud->markOff(id);
  }
  // Areas stay when the reports change.
  report({});
  EXPECT_NE(hud->findFrame(-2), nullptr);

  hud->load(nullptr);
  EXPECT_EQ(hud->markArea(vec3_c(0, 0, 50), 40), 0);
  EXPECT_TRUE(hud->getFrames().empty());
}

TEST_F(hud_frames_test, WhatALevelKeepsOnItsDisplayIsBoundedAndTheRestRefusedWithOneLineALevel)
{
  // Each row: one call of the level's script service, the count it grows, its bound and the line
  // of its first refusal. Areas, messages (plain, never shown, so they stay queued) and objectives
  // (fewer than the queue holds, so their own bound refuses first), short ones to their count and
  // texts of 1024 bytes to their bytes: a record and its text of 2048 bytes in UTF-16. The line
  // gives what is held when it refuses, then both bounds.
  struct row_s {
    const char* name;
    std::function<int()> call;
    std::function<size_t()> count;
    size_t bound;
    std::string line;
  };
  const std::string longText(hud_c::MAX_MESSAGE_TEXT, 'x');
  const size_t shortRecord = sizeof(hud_message_c) + 2 * 4, longRecord = sizeof(hud_message_c) + 2048;
  const size_t longMessages = (8u << 20) / longRecord, longObjectives = (4u << 20) / longRecord;
  const auto queueLine = [](size_t _count, size_t _bytes) {
    return "m.lua: message: the display already queues " + std::to_string(_count) + " messages of " +
           std::to_string(_bytes) + " bytes; it keeps at most 4096 messages and 8388608 bytes of them\n";
  };
  const auto listLine = [](size_t _count, size_t _bytes) {
    return "m.lua: message: the display already holds " + std::to_string(_count) + " objectives of " +
           std::to_string(_bytes) + " bytes; it keeps at most 2048 objectives and 4194304 bytes of them\n";
  };
  const row_s rows[] = {
      {"area", [&] { return level->markArea(vec3_c(0, 0, 50), 40); }, [&] { return hud->countAreaMarks(); }, 256,
       "m.lua: markArea: the display already holds 256 marked areas, the most it keeps\n"},
      {"message", [&] { return level->message(0, "wait", 0, 0, 0, nullptr, 2.0f, 0, 0, nullptr, 86400.0); },
       [&] { return hud->getMessages().size(); }, 4096, queueLine(4096, 4096 * shortRecord)},
      {"objective", [&] { return level->message(0, "goal", 0, 0, 0, nullptr, 2.0f, 1, 0, nullptr, 86400.0); },
       [&] { return hud->getObjectives().size(); }, 2048, listLine(2048, 2048 * shortRecord)},
      {"message bytes",
       [&] { return level->message(0, longText.c_str(), 0, 0, 0, nullptr, 2.0f, 0, 0, nullptr, 86400.0); },
       [&] { return hud->getMessages().size(); }, longMessages, queueLine(longMessages, longMessages * longRecord)},
      {"objective bytes",
       [&] { return level->message(0, longText.c_str(), 0, 0, 0, nullptr, 2.0f, 1, 0, nullptr, 86400.0); },
       [&] { return hud->getObjectives().size(); }, longObjectives,
       listLine(longObjectives, longObjectives * longRecord)},
  };
  for (const row_s& row : rows) {
    SCOPED_TRACE(row.name);
    for (int round = 0; round < 2; ++round) {
      log_capture_c log;
      ASSERT_EQ(row.count(), 0u);
      for (size_t i = 0; i < row.bound; ++i) ASSERT_NE(row.call(), 0) << i;
      EXPECT_EQ(log.str(), "");
      // Past the bound nothing is made, one line for all.
      for (int i = 0; i < 100; ++i) EXPECT_EQ(row.call(), 0);
      EXPECT_EQ(row.count(), row.bound);
      // What the display counts is what it holds.
      size_t queued = 0, listed = 0;
      for (const hud_message_c& m : hud->getMessages()) queued += hud_c::messageBytes(m);
      for (const hud_message_c& m : hud->getObjectives()) listed += hud_c::messageBytes(m);
      EXPECT_EQ(hud->getQueuedBytes(), queued);
      EXPECT_EQ(hud->getObjectiveBytes(), listed);
      EXPECT_EQ(log.str(), row.line);
      // The next level keeps its own and names its first refusal again.
      core->changeState("menu", nullptr);
      core->changeState("level", const_cast<char*>("m.lua"));
      hud->load("hud.lua");
    }
  }
  // A centre or radius not finite or past the world marks nothing.
  for (const float bad : {NAN, INFINITY, 2.0e6f}) {
    EXPECT_EQ(level->markArea(vec3_c(bad, 0, 50), 40), 0);
    EXPECT_EQ(level->markArea(vec3_c(0, 0, 50), bad), 0);
  }
  EXPECT_EQ(hud->countAreaMarks(), 0u);
  // A freed area makes room for one.
  for (size_t i = 0; i < hud_c::MAX_AREA_MARKS; ++i) ASSERT_EQ(level->markArea(vec3_c(0, 0, 50), 40), -int(i) - 1);
  hud->markOff(-1);
  EXPECT_NE(level->markArea(vec3_c(0, 0, 50), 40), 0);
  EXPECT_EQ(level->markArea(vec3_c(0, 0, 50), 40), 0);
}

TEST_F(hud_frames_test, ASavedDisplayKeepsNoMoreThanTheBoundsWhateverTheSaveHolds)
{
  // A saved "hud.txt" of 300 area frames, 4100 messages and 4100 objectives, one of them with a
  // text of 5000 characters.
  std::ostringstream saved;
  saved << "MSGOPT 0 5\n";
  const auto message = [&](const char* _tag, int _id, const std::string& _text) {
    saved << _tag << ' ' << _id << ' ';
    writeWideString(saved, std::u16string(_text.begin(), _text.end()));
    saved << "0 0 2 0 0 \"\" 0 0 0 5 \"\" 0\n";
  };
  message("MESSAGE", 5, std::string(5000, 'x'));
  for (int i = 1; i < 4100; ++i) message("MESSAGE", 5 + i, "m");
  for (int i = 0; i < 4100; ++i) message("OBJECTIVE", 5000 + i, "o");
  saved << "FRAMESOPT -300 0 0\n";
  for (int i = 1; i <= 300; ++i) saved << "FRAME 5 1 " << -i << " 0 0 50 40 0 0 0 0\n";
  // An area frame under a unit's id is no area.
  saved << "FRAME 5 1 7 0 0 50 40 0 0 0 0\n";
  log_capture_c log;
  std::istringstream in(saved.str());
  hud->restore(in, 0);
  EXPECT_EQ(hud->countAreaMarks(), hud_c::MAX_AREA_MARKS);
  EXPECT_EQ(hud->findFrame(7), nullptr);
  EXPECT_EQ(hud->getMessages().size(), hud_c::MAX_QUEUED_MESSAGES);
  EXPECT_EQ(hud->getObjectives().size(), hud_c::MAX_OBJECTIVES);
  ASSERT_FALSE(hud->getMessages().empty());
  EXPECT_EQ(hud->getMessages().front().text.size(), hud_c::MAX_MESSAGE_TEXT);
  // What the display counts is what it read.
  size_t queued = 0, listed = 0;
  for (const hud_message_c& m : hud->getMessages()) queued += hud_c::messageBytes(m);
  for (const hud_message_c& m : hud->getObjectives()) listed += hud_c::messageBytes(m);
  EXPECT_EQ(hud->getQueuedBytes(), queued);
  EXPECT_EQ(hud->getObjectiveBytes(), listed);
}

TEST_F(hud_frames_test, MarkedUnitsKeepTheirKindAndLockedAutomaticFramesOutliveTheirReport)
{
  view_unit_c* marked = unit(vec3_c(50, 0, 100), -1);
  view_unit_c* friendUnit = unit(vec3_c(-50, 0, 100), 0, 16);
  report({marked, friendUnit});
  EXPECT_EQ(hud->markObjective(marked), int(marked->getUID()));
  EXPECT_EQ(hud->markObjective(friendUnit), int(friendUnit->getUID()));
  report({marked});
  EXPECT_EQ(hud->findFrame(int(marked->getUID()))->kind, hud_c::KIND_OBJECTIVE_GROUND);
  EXPECT_EQ(hud->findFrame(int(friendUnit->getUID()))->kind, hud_c::KIND_FRIEND);

  // An automatic frame under the sight is locked while the trigger is held.
  view_unit_c* target = unit(vec3_c(0, 0, 100), -1, 16);
  report({target}, vec3_c(0, 0, 1000), nullptr, true);
  hud->updateSights();  // candidate
  hud->updateSights();  // locked
  EXPECT_EQ(hud->getLockedId(), int(target->getUID()));
  EXPECT_EQ(hud->findFrame(int(target->getUID()))->variant, 3);
  report({});
  ASSERT_NE(hud->findFrame(int(target->getUID())), nullptr);

  // A dead unit's frame goes at the next sights update; marking it is refused.
  target->setEnergy(0.0f, 0.0f);
  hud->updateSights();
  EXPECT_EQ(hud->findFrame(int(target->getUID())), nullptr);
  EXPECT_EQ(hud->getLockedId(), 0);
  EXPECT_EQ(hud->markObjective(target), 0);
  EXPECT_EQ(hud->markObjective(nullptr), 0);
}

// The frame model follows every change of variant; the arrow and the marker only a change of
// variant class (1 and 2 share theirs, 3 has its own). The parts on screen are tagged: a part made
// again comes untagged from its prototype.
TEST_F(hud_frames_test, ArrowAndMarkerAreMadeAgainOnlyWhenTheVariantClassChanges)
{
  view_unit_c* target = unit(vec3_c(0, 0, 100), -1, 16);
  report({target}, vec3_c(0, 0, 1000), nullptr, true);
  hud_frame_c& frame = *hud->findFrame(int(target->getUID()));
  ASSERT_EQ(frame.variant, 1);
  ASSERT_TRUE(frame.model && frame.arrow && frame.marker);
  frame.model->setTimeOffset(7);
  frame.arrow->setScale(vec3_c(7, 7, 7));
  frame.marker->setTimeOffset(7);
  hud->updateSights();  // the candidate: variant 2
  ASSERT_EQ(frame.variant, 2);
  EXPECT_EQ(frame.model->getTimeOffset(), 0.0f);
  EXPECT_EQ(frame.arrow->getScale().x, 7.0f);
  EXPECT_EQ(frame.marker->getTimeOffset(), 7.0f);
  hud->updateSights();  // locked: variant 3
  ASSERT_EQ(frame.variant, 3);
  EXPECT_NE(frame.arrow->getScale().x, 7.0f);
  EXPECT_NE(frame.marker->getTimeOffset(), 7.0f);
}

TEST_F(hud_frames_test, FramesMadeAfterToggleColorShowTheAlternateTextures)
{
  view_unit_c* first = unit(vec3_c(0, 0, 100), -1, 16);
  report({first});
  EXPECT_EQ(textureOf(hud->findFrame(int(first->getUID()))->model.get()), "green.png");
  hud->toggleColor();
  view_unit_c* later = unit(vec3_c(10, 0, 100), -1, 16);
  report({first, later});
  const hud_frame_c& made = *hud->findFrame(int(later->getUID()));
  EXPECT_EQ(textureOf(made.model.get()), "amber.png");
  EXPECT_EQ(textureOf(made.arrow.get()), "amber.png");
  EXPECT_EQ(textureOf(made.marker.get()), "amber.png");
  hud->toggleColor();
}

TEST_F(hud_frames_test, OnlyNormalGroundFramesStopAtTheRangeLimit)
{
  struct row_s {
    vec3_c at;
    uint32_t category;
    bool shown;
  };
  // Ground units show within a distance of 200; flying units at any distance.
  const row_s rows[] = {{vec3_c(30, 0, 150), 8, true},    {vec3_c(10, 0, 195), 8, true},
                        {vec3_c(30, 0, 250), 8, false},   {vec3_c(30, 0, 250), 16, true},
                        {vec3_c(30, 0, 3000), 1024, true}};
  for (const row_s& row : rows) {
    SCOPED_TRACE(testing::Message() << row.at.z << " category " << row.category);
    view_unit_c* target = unit(row.at, -1, row.category);
    report({target}, vec3_c(-500, 0, 1000));
    const hud_frame_c& frame = *hud->findFrame(int(target->getUID()));
    EXPECT_EQ(frame.model->isVisible(), row.shown);
    EXPECT_EQ(frame.marker->isVisible(), row.shown);
    report({});
  }
}

TEST_F(hud_frames_test, TheEnergyNodeOfAUnitFrameShowsItsEnergy)
{
  aggregate_c group("box");
  group.addObject(surfaced("energy", "bar", "green.png"));
  group.save("group.vo");
  std::string kinds;
  for (const char* key : hud_c::FRAME_KEYS)
    kinds += std::string(key) + " = {'group.vo', 'group.vo', 'group.vo', 'frame.vo', 'frame.vo', 'frame.vo', "
                                "'frame.vo'}\n";
  writeHud("frames_scene = 'frames.scn'\n" + kinds);
  hud->load("hud.lua");
  view_unit_c* target = unit(vec3_c(0, 0, 100), -1, 16);
  target->setEnergy(2.5f, 0.0f);
  report({target});
  const hud_frame_c& frame = *hud->findFrame(int(target->getUID()));
  ASSERT_NE(frame.energyNode, nullptr);
  EXPECT_EQ(frame.energyNode->getName(), "energy");
  EXPECT_FLOAT_EQ(frame.energyNode->getScale().x, target->getNormalizedEnergy());
  EXPECT_LT(target->getNormalizedEnergy(), 1.0f);
  EXPECT_FLOAT_EQ(frame.energyNode->getScale().y, 1.0f);
}

// A frames scene with six gunsights (four sights and two lock sights), the heads-up map, the
// horizon and a friend kind whose locked map marker (the player's marker) is its own model.
class hud_sights_test : public hud_fixture_c {
protected:
  void SetUp() override
  {
    hud_fixture_c::SetUp();
    geom_object_c* map = surfaced("map", "paper", "paper.png");
    map->addSurface(new surface_c("paper2"))->setColorMap(0, "paper2.png");
    writeScene("frames.scn", {map, surfaced("h1", "s1", "sky.png"), surfaced("h2", "s2", "ground.png")});
    writeModel("sight.vo", "sight");
    writeModel("frame.vo", "frame");
    writeModel("me.vo", "me");
    std::string kinds;
    for (const char* key : hud_c::FRAME_KEYS) {
      const std::string last = std::string(key) == "frame_friend" ? "me.vo" : "frame.vo";
      kinds += std::string(key) + " = {'frame.vo', 'frame.vo', 'frame.vo', 'frame.vo', 'frame.vo', 'frame.vo', '" +
               last + "'}\n";
    }
    writeHud("frames_scene = 'frames.scn'\nmap = {'map', 'paper', 'paper2'}\nhoriz = {'h1', 's1', 'h2', 's2'}\n"
             "celowniki = {'sight.vo', 'sight.vo', 'sight.vo', 'sight.vo', 'sight.vo', 'sight.vo'}\n" +
             kinds);
    hud->load("hud.lua");
    ASSERT_NE(hud->getFramesScene(), nullptr);
    ASSERT_EQ(hud->countGunsights(), 6);
    camera = cameras[0]->getCamera();
    camera->setFOV(vec2_c(1.2f, 0.9f));
  }
  view_unit_c* unit(const vec3_c& _position, uint32_t _category = 16, int _iff = -1)
  {
    script_c script;
    script.load("o.lua", nullptr, "energy = 10");
    script.call(nullptr, 0);
    auto* made = new view_unit_c(nextUid++, 8, "u", &script, nullptr, 0, level->getObjects());
    made->setPosition(_position);
    made->setIFF(_iff);
    made->setCategory(_category);
    return made;
  }
  // The frames-scene point of a world point.
  vec3_c onFrames(const vec3_c& _point)
  {
    const vec3_c p = hud->project(_point);
    return vec3_c(4 * p.x, 3 * p.y, 5.2f);
  }
  static void expectAt(null_object_c* _node, const vec3_c& _at)
  {
    EXPECT_NEAR(_node->getTranslation().x, _at.x, 1e-4f);
    EXPECT_NEAR(_node->getTranslation().y, _at.y, 1e-4f);
    EXPECT_NEAR(_node->getTranslation().z, _at.z, 1e-4f);
  }
  camera_c* camera = nullptr;
  uint32_t nextUid = 300;
  const vec3_c aim{0, 0, 100}, sight{20, 0, 100}, track{0, 15, 100};
};

TEST_F(hud_sights_test, SightsFollowTheModeAndFlagsAndTheLockSightTheWeaponTarget)
{
  struct row_s {
    int mode, flags;
    bool shown[4];
  };
  const row_s rows[] = {
      {0, 0, {false, true, false, false}},  {2, 0, {true, true, false, false}}, {1, 4, {false, true, true, false}},
      {2, 5, {true, true, false, true}},    {2, 7, {false, false, false, false}}, {1, 1, {false, true, false, false}},
  };
  for (const row_s& row : rows) {
    SCOPED_TRACE(testing::Message() << "mode " << row.mode << " flags " << row.flags);
    hud->update({}, row.mode, row.flags, false, aim, sight, track, nullptr, 0, nullptr);
    hud->updateSights();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(hud->getGunsight(i)->isVisible(), row.shown[i]) << "sight " << i + 1;
    expectAt(hud->getGunsight(0), onFrames(aim));
    expectAt(hud->getGunsight(1), onFrames(row.mode != 0 ? sight : aim));
    expectAt(hud->getGunsight(2), onFrames(track));
    expectAt(hud->getGunsight(3), onFrames(track));
    EXPECT_FALSE(hud->getGunsight(4)->isVisible());
    EXPECT_FALSE(hud->getGunsight(5)->isVisible());
  }
  // The track sight moved by the distance posted at (0.9, 0.9).
  hud->update({}, 0, 0, false, aim, sight, vec3_c(0, -15, 100), nullptr, 0, nullptr);
  hud->updateSights();
  const auto& posted = level->getDebugTexts().back();
  EXPECT_FLOAT_EQ(posted.x, 0.9f);
  EXPECT_FLOAT_EQ(posted.y, 0.9f);
  EXPECT_EQ(posted.text, formatString("%.3f", (onFrames(track) - onFrames(vec3_c(0, -15, 100))).getMagnitude()));

  // Lock sight 4 is the sixth gunsight, on the weapon target; it needs the weapon target.
  view_unit_c* target = unit(vec3_c(-30, 10, 100));
  hud->update({}, 0, 0, false, aim, sight, track, nullptr, 4, target);
  hud->updateSights();
  EXPECT_FALSE(hud->getGunsight(4)->isVisible());
  ASSERT_TRUE(hud->getGunsight(5)->isVisible());
  expectAt(hud->getGunsight(5), onFrames(target->getPosition()));
  hud->update({}, 0, 0, false, aim, sight, track, target, 4, nullptr);
  hud->updateSights();
  EXPECT_FALSE(hud->getGunsight(5)->isVisible());
}

TEST_F(hud_sights_test, TheCandidateIsTakenUnderTheSightPointInModeOneElseUnderTheAimPoint)
{
  view_unit_c* underSight = unit(sight);
  for (int mode : {0, 1}) {
    SCOPED_TRACE(mode);
    hud->update({underSight}, mode, 0, false, aim, sight, track, nullptr, 0, nullptr);
    hud->updateSights();
    const hud_frame_c& frame = *hud->findFrame(int(underSight->getUID()));
    EXPECT_EQ(hud->getCandidateId(), mode == 1 ? int(underSight->getUID()) : 0);
    EXPECT_EQ(frame.variant, mode == 1 ? 2 : 1);
    // Labels need both the depth and a variant above normal.
    EXPECT_EQ(frame.showLabel, mode == 1);
  }
  // A candidate nearer than a view depth of 10 has no label.
  view_unit_c* near = unit(vec3_c(0, 0, 8));
  hud->update({near}, 0, 0, false, aim, sight, track, nullptr, 0, nullptr);
  level->getClock().gameTime = 42.0;
  hud->updateSights();
  ASSERT_EQ(hud->getCandidateId(), int(near->getUID()));
  EXPECT_FALSE(hud->findFrame(int(near->getUID()))->showLabel);
  // Frame models run on the game time.
  EXPECT_FLOAT_EQ(hud->findFrame(int(near->getUID()))->model->getTime(), 42.0f);
}

TEST_F(hud_sights_test, TheCandidateNeedsToBeWithinTheCatchAndOnlyEnemiesLock)
{
  // One world unit sideways at depth 100 moves this far on the frames scene.
  const float step = onFrames(vec3_c(1, 0, 100)).x;
  for (const float offset : {0.15f, 0.3f}) {
    SCOPED_TRACE(offset);
    view_unit_c* beside = unit(vec3_c(offset / step, 0, 100));
    hud->update({beside}, 0, 0, false, aim, sight, track, nullptr, 0, nullptr);
    hud->updateSights();
    EXPECT_EQ(hud->getCandidateId(), offset < 0.2f ? int(beside->getUID()) : 0);
    hud->update({}, 0, 0, false, aim, sight, track, nullptr, 0, nullptr);
    hud->updateSights();
  }

  view_unit_c* first = unit(aim);
  view_unit_c* second = unit(sight);
  view_unit_c* wingman = unit(vec3_c(-20, 0, 100), 16, 0);
  const std::vector<game_object_c*> all = {first, second, wingman};
  const int firstId = int(first->getUID()), secondId = int(second->getUID()), wingmanId = int(wingman->getUID());
  hud->update(all, 0, 0, true, aim, sight, track, nullptr, 0, nullptr);
  EXPECT_EQ(hud->findFrame(wingmanId)->kind, hud_c::KIND_AIR_FRIEND);
  hud->updateSights();
  hud->updateSights();
  ASSERT_EQ(hud->getLockedId(), firstId);

  // The weapon target outranks the target: the lock moves to it and the old lock goes back to normal.
  hud->update(all, 0, 0, true, aim, sight, track, first, 0, second);
  hud->updateSights();
  EXPECT_EQ(hud->getCandidateId(), secondId);
  hud->updateSights();
  EXPECT_EQ(hud->getLockedId(), secondId);
  EXPECT_EQ(hud->getLockedObject(), second);
  EXPECT_EQ(hud->findFrame(secondId)->variant, 3);
  EXPECT_EQ(hud->findFrame(firstId)->variant, 1);

  // A unit of side 0 becomes the candidate but never locks.
  hud->update(all, 0, 0, true, aim, sight, track, nullptr, 0, wingman);
  hud->updateSights();
  hud->updateSights();
  EXPECT_EQ(hud->getCandidateId(), wingmanId);
  EXPECT_EQ(hud->findFrame(wingmanId)->variant, 2);
  EXPECT_EQ(hud->getLockedId(), secondId);

  // Designating another unit drops the candidate back to normal; the designated one takes its place.
  hud->update(all, 0, 0, false, aim, sight, track, nullptr, 0, first);
  hud->updateSights();
  EXPECT_EQ(hud->findFrame(wingmanId)->variant, 1);
  EXPECT_EQ(hud->getCandidateId(), firstId);
  EXPECT_EQ(hud->findFrame(firstId)->variant, 2);
  // Marking the candidate's unit keeps its frame under the sight.
  EXPECT_EQ(hud->markObjective(first), firstId);
  EXPECT_EQ(hud->findFrame(firstId)->kind, hud_c::KIND_OBJECTIVE_AIR);
  EXPECT_EQ(hud->findFrame(firstId)->variant, 2);
}

// The catch around the reference point: a new candidate must lie strictly within 0.2 of it, and a
// candidate is dropped only beyond 0.2. A frame exactly 0.2 beside the aim point (whose frame is at
// x 0) is thus no new candidate, yet a candidate that moves there stays one.
TEST_F(hud_sights_test, AFrameExactly02BesideTheAimIsNoNewCandidateButStaysOne)
{
  ASSERT_EQ(onFrames(aim).x, 0.0f);
  // A world point whose frame stands exactly _offset to the right, looked for among the floats near
  // the estimate at a few depths.
  const auto pointBeside = [&](float _offset, vec3_c& _point) {
    for (const float depth : {100.0f, 110.0f, 130.0f, 170.0f, 230.0f}) {
      const float estimate = _offset / onFrames(vec3_c(1, 0, depth)).x;
      float below = estimate, above = estimate;
      for (int n = 0; n < 256; ++n) {
        for (const float x : {below, above}) {
          if (onFrames(vec3_c(x, 0, depth)).x != _offset) continue;
          _point = vec3_c(x, 0, depth);
          return true;
        }
        below = std::nextafter(below, 0.0f);
        above = std::nextafter(above, 1e9f);
      }
    }
    return false;
  };
  vec3_c exact, inside;
  ASSERT_TRUE(pointBeside(0.2f, exact));
  ASSERT_TRUE(pointBeside(std::nextafter(0.2f, 0.0f), inside));

  view_unit_c* u = unit(exact);
  const int id = int(u->getUID());
  const auto frame = [&](const vec3_c& _at) {
    u->setPosition(_at);
    hud->update({u}, 0, 0, false, aim, sight, track, nullptr, 0, nullptr);
    hud->updateSights();
  };
  frame(exact);
  EXPECT_EQ(hud->getCandidateId(), 0);
  frame(inside);
  ASSERT_EQ(hud->getCandidateId(), id);
  frame(exact);
  EXPECT_EQ(hud->getCandidateId(), id);
  EXPECT_EQ(hud->findFrame(id)->variant, 2);
}

TEST_F(hud_sights_test, ThePlayerMarkerIsTheFriendKindsLockedMarker)
{
  hud->update({}, 0, 0, false, aim, sight, track, nullptr, 0, nullptr);
  ASSERT_NE(hud->getPlayerMarker(), nullptr);
  EXPECT_EQ(std::string(hud->getPlayerMarker()->getName().c_str()), "me");
  expectAt(hud->getPlayerMarker(), hud->getMapCentre());
  EXPECT_FLOAT_EQ(hud->getPlayerMarker()->getScale().x, hud->getMarkerScale());
}

TEST_F(hud_sights_test, TheMapScrollsHeadingUpAndTheHorizonFollowsTheView)
{
  const float range = 8000.0f;
  hud->setMap(nullptr, range);
  const hpb_c view(0.6f, -0.3f, 0.25f);
  camera->setTranslation(vec3_c(400, 50, 1200));
  camera->setRotation(view);
  hud->update({}, 0, 0, false, aim, sight, track, nullptr, 0, nullptr);
  hud->updateSights();

  map_c* paper = hud->getMapSurface()->getColorMap(0);
  ASSERT_NE(paper, nullptr);
  ASSERT_NE(paper->getTransformation(), nullptr);
  EXPECT_FALSE(paper->isLinearFiltering());
  const vec3_c eye = camera->getWorldPosition();
  mat3x3_c turn;
  turn.setRotation(hpb_c(0, 0, hpb_c(camera->getWorldOrientation()).h));
  // (u, v) about the map's middle, turned by the heading, zoomed, then moved to the camera.
  for (const vec3_c& uv : {vec3_c(0.5f, 0.5f, 0), vec3_c(1, 0.5f, 0), vec3_c(0.2f, 0.9f, 0)}) {
    vec3_c expected = (uv - vec3_c(0.5f, 0.5f, 0)) * turn * (5000.0f / range);
    expected += vec3_c(0.5f + eye.x / range, 0.5f - eye.z / range, 0);
    const vec3_c got = uv * *paper->getTransformation();
    EXPECT_NEAR(got.x, expected.x, 1e-5f) << uv.x << ", " << uv.y;
    EXPECT_NEAR(got.y, expected.y, 1e-5f) << uv.x << ", " << uv.y;
  }

  ASSERT_NE(hud->getMapSurface2(), nullptr);
  map_c* second = hud->getMapSurface2()->getColorMap(0);
  ASSERT_NE(second->getTransformation(), nullptr);
  EXPECT_TRUE(*second->getTransformation() == *paper->getTransformation());

  const hpb_c angles(camera->getWorldOrientation());
  EXPECT_NEAR(hud->getHorizonNode(1)->getRotation().b, -angles.b, 1e-5f);
  map_c* pitch = hud->getHorizonSurface(1)->getColorMap(0);
  map_c* heading = hud->getHorizonSurface(0)->getColorMap(0);
  ASSERT_NE(pitch, nullptr);
  ASSERT_NE(heading, nullptr);
  ASSERT_NE(pitch->getTransformation(), nullptr);
  ASSERT_NE(heading->getTransformation(), nullptr);
  EXPECT_NEAR(pitch->getTransformation()->getTranslation().x, 0.0f, 1e-6f);
  EXPECT_NEAR(pitch->getTransformation()->getTranslation().y, angles.p / 3.14159265f, 1e-5f);
  EXPECT_FALSE(pitch->isLinearFiltering());
  EXPECT_NEAR(heading->getTransformation()->getTranslation().x, angles.h / (2 * 3.14159265f), 1e-5f);
  EXPECT_NEAR(heading->getTransformation()->getTranslation().y, 0.0f, 1e-6f);
}

TEST_F(hud_sights_test, AMapRangeOfZeroKeepsTheLastPlacement)
{
  hud->setMap(nullptr, 8000.0f);
  camera->setTranslation(vec3_c(400, 50, 1200));
  hud->update({}, 0, 0, false, aim, sight, track, nullptr, 0, nullptr);
  hud->updateSights();
  map_c* paper = hud->getMapSurface()->getColorMap(0);
  ASSERT_NE(paper, nullptr);
  ASSERT_NE(paper->getTransformation(), nullptr);
  const mat4x3_c before = *paper->getTransformation();
  for (float range : {0.0f, -5.0f}) {
    hud->setMap(nullptr, range);
    camera->setTranslation(vec3_c(900, 50, -300));
    hud->updateSights();
    ASSERT_NE(paper->getTransformation(), nullptr);
    EXPECT_TRUE(*paper->getTransformation() == before) << range;
  }
}

class hud_gauges_test : public hud_fixture_c {
protected:
  void SetUp() override
  {
    hud_fixture_c::SetUp();
    std::vector<null_object_c*> nodes;
    for (const char* name : {"tens", "units", "coarse", "fine", "needle", "wing"})
      nodes.push_back(new null_object_c(name));
    // Shown and hidden nodes must be drawable: a plain null object is never visible.
    for (const char* name : {"g1", "g1on", "g1alt"}) nodes.push_back(surfaced(name, "s"));
    writeScene("plane.scn", nodes);
    writeFile("plane_hud.lua", "hud = 'plane.scn'\nammo_x_ = 'tens'\nammo__x = 'units'\naltitude_gruba = 'coarse'\n"
                               "altitude_chuda = 'fine'\nspeed = 'needle'\nenergy = {[3] = {'wing'}}\n"
                               "weapons = {'w1'}\nw1 = {'g1', 'g1on', 'g1alt'}\n" +
                                   more);
    hud->loadCockpit("plane_hud.lua");
    ASSERT_NE(hud->getHudScene(), nullptr);
  }
  entity_c* node(const char* _name)
  {
    for (int i = 0; i < hud->getHudScene()->countObjects(); ++i)
      if (hud->getHudScene()->getObject(i)->getName() == _name) return hud->getHudScene()->getObject(i);
    return nullptr;
  }
  std::string more;
};

TEST_F(hud_gauges_test, CountersAltitudeAndDamageRowsSetTheirNodes)
{
  struct ammo_s {
    int count;
    float tens, units;
  };
  for (const ammo_s& row : {ammo_s{7, 0.0f, 0.7f}, ammo_s{123, 0.2f, 0.3f}}) {
    hud->setAmmoCounter(row.count);
    EXPECT_NEAR(node("tens")->getTime(), row.tens, 1e-6f) << row.count;
    EXPECT_NEAR(node("units")->getTime(), row.units, 1e-6f) << row.count;
  }
  hud->setAltitudeGauge(2450);
  EXPECT_NEAR(node("coarse")->getTime(), 0.45f, 1e-5f);
  EXPECT_NEAR(node("fine")->getTime(), 0.5f, 1e-5f);

  hud->setDamageIndicator(3, 0.25f);
  EXPECT_NEAR(node("wing")->getTime(), 0.75f, 1e-6f);
  hud->setDamageIndicator(14, 0.0f);
  hud->setDamageIndicator(-1, 0.0f);
  EXPECT_NEAR(node("wing")->getTime(), 0.75f, 1e-6f);

  // No `speed_max`: the needle stays at its start instead of dividing by 0.
  hud->setSpeedGauge(300);
  EXPECT_EQ(node("needle")->getTime(), 0.0f);
}

TEST_F(hud_gauges_test, ASlotBeyondTheLastIsStoredAndChangesNoNode)
{
  hud->selectWeapon(0);
  EXPECT_TRUE(static_cast<null_object_c*>(node("g1on"))->isVisible());
  hud->selectWeapon(4);
  EXPECT_EQ(hud->getSelectedWeapon(), 4);
  EXPECT_TRUE(static_cast<null_object_c*>(node("g1on"))->isVisible());
  hud->setWeaponState(2);
  EXPECT_FALSE(static_cast<null_object_c*>(node("g1alt"))->isVisible());
  hud->selectWeapon(0);
  hud->setWeaponState(2);
  EXPECT_TRUE(static_cast<null_object_c*>(node("g1alt"))->isVisible());
  EXPECT_FALSE(static_cast<null_object_c*>(node("g1on"))->isVisible());
}

TEST_F(hud_gauges_test, APulseFadesAndAnEndlessOneKeepsItsStrength)
{
  level->getClock().gameTime = 20.0;
  hud->startPulse(-1.0f, 0.4f);
  level->getClock().gameTime = 500.0;
  EXPECT_FLOAT_EQ(hud->getPulse(), 0.4f);
  hud->startPulse(2.0f, 1.0f);
  level->getClock().gameTime = 501.0;
  EXPECT_NEAR(hud->getPulse(), 0.25f, 1e-5f);
  level->getClock().gameTime = 503.0;
  EXPECT_EQ(hud->getPulse(), 0.0f);
  level->getClock().gameTime = 501.0;
  EXPECT_EQ(hud->getPulse(), 0.0f);  // ended for good
}

TEST_F(hud_gauges_test, ReadoutsAreFormattedFromTheStringTable)
{
  writeFile("strings.txt", "[e,615]Energy\n[v,611]km/h\n[h,612]m\n[w,613]Weapon\n[g,602]Gun\n[a,614]Ammo\n");
  app_c::getInstance()->loadAppStrings();
  hud_c::flight_data_s data;
  data.energy = 80;
  data.speed = 300;
  data.altitude = 1200;
  data.weaponKind = 2;
  data.ammo = 55;
  hud->setFlightData(data);
  const float vel = startup_config_c::get().getPlayerVel(), alt = startup_config_c::get().getPlayerAlt();
  EXPECT_EQ(hud->getFlightText(), wstring_c("Energy 80\n" + std::to_string(int(300 * vel)) + " km/h\n" +
                                            std::to_string(int(1200 * alt)) + " m"));
  EXPECT_EQ(hud->getWeaponText(), wstring_c(std::string("Weapon Gun\nAmmo 55")));
}

TEST_F(hud_gauges_test, ReadoutsAreDrawnOnlyWithProfilerStatsAndNothingWithNoLayers)
{
  writeHud();  // one text style
  hud->load("hud.lua");
  hud_c::flight_data_s data;
  data.energy = 80;
  hud->setFlightData(data);
  app_settings_s& settings = app_c::getInstance()->getSettings();
  const auto drawn = [&](bool _displayOn) {
    textPlatform.renderer->texts.clear();
    hud->render(false, _displayOn);
    return textPlatform.renderer->texts.size();
  };
  settings.debug.showProfilerStats = false;
  EXPECT_EQ(drawn(true), 0u);
  settings.debug.showProfilerStats = true;
  EXPECT_GT(drawn(true), 0u);  // flight and weapon readouts (with their shadows)
  settings.debug.noHud = 0;
  EXPECT_EQ(drawn(true), 0u);
  EXPECT_EQ(drawn(false), 0u);
  settings.debug.noHud = 15;
  settings.debug.showProfilerStats = false;
}

TEST_F(hud_gauges_test, LockLampsEnergyRowAndWeaponSlotsSetTheirNodes)
{
  std::vector<null_object_c*> nodes;
  for (const char* name : {"heat", "heatlamp", "boost", "boostlamp", "hull", "spare", "needle"}) nodes.push_back(new null_object_c(name));
  for (const char* name : {"i1", "s1", "a1", "i2", "s2", "a2"}) nodes.push_back(surfaced(name, "s"));
  writeScene("plane.scn", nodes);
  writeFile("plane_hud.lua", "hud = 'plane.scn'\nheat = 'heat'\nheat_lock = 'heatlamp'\nbooster = 'boost'\n"
                             "booster_lock = 'boostlamp'\nspeed = 'needle'\nspeed_max = 400\nenergy = {[0] = {'hull'}, [1] = {'spare'}}\n"
                             "weapons = {'w1', 'w2'}\nw1 = {'i1', 's1', 'a1'}\nw2 = {'i2', 's2', 'a2'}\n");
  hud->loadCockpit("plane_hud.lua");
  ASSERT_NE(hud->getHudScene(), nullptr);
  const auto shown = [&](const char* _name) { return static_cast<null_object_c*>(node(_name))->isVisible(); };

  hud->setHeatGauge(0.3f, true);
  EXPECT_FLOAT_EQ(node("heat")->getTime(), 0.3f);
  EXPECT_FLOAT_EQ(node("heatlamp")->getTime(), 0.0f);
  hud->setHeatGauge(0.6f, false);
  EXPECT_FLOAT_EQ(node("heatlamp")->getTime(), 1.0f);
  hud->setBoosterGauge(0.2f, true);
  EXPECT_FLOAT_EQ(node("boost")->getTime(), 0.2f);
  EXPECT_FLOAT_EQ(node("boostlamp")->getTime(), 0.0f);
  hud->setBoosterGauge(0.9f, false);
  EXPECT_FLOAT_EQ(node("boostlamp")->getTime(), 1.0f);

  hud->setSpeedGauge(300);
  EXPECT_FLOAT_EQ(node("needle")->getTime(), 0.75f);

  // Energy drives row 0 only, inverted.
  hud->setEnergyGauge(0.8f);
  EXPECT_NEAR(node("hull")->getTime(), 0.2f, 1e-6f);
  EXPECT_FLOAT_EQ(node("spare")->getTime(), 0.0f);

  // Selecting hides every idle and alternate node and shows the chosen slot's selected node.
  EXPECT_TRUE(shown("i1"));
  hud->selectWeapon(1);
  EXPECT_FALSE(shown("i1"));
  EXPECT_FALSE(shown("i2"));
  EXPECT_FALSE(shown("s1"));
  EXPECT_TRUE(shown("s2"));
  struct state_s {
    int state;
    bool selected, alternate;
  };
  for (const state_s& row : {state_s{2, false, true}, state_s{0, true, false}, state_s{3, false, false},
                             state_s{1, true, false}}) {
    hud->setWeaponState(row.state);
    EXPECT_EQ(shown("s2"), row.selected) << row.state;
    EXPECT_EQ(shown("a2"), row.alternate) << row.state;
  }
  EXPECT_FALSE(shown("s1"));
  // A shown alternate node is hidden again by the next selection, of any slot.
  hud->setWeaponState(2);
  ASSERT_TRUE(shown("a2"));
  hud->selectWeapon(0);
  EXPECT_FALSE(shown("a2"));
  EXPECT_FALSE(shown("a1"));
  EXPECT_TRUE(shown("s1"));
}

}  // namespace

namespace {

// A normal ground frame shows only nearer than 200: a unit at exactly 200 shows neither frame nor
// map marker.
TEST_F(hud_frames_test, AGroundUnitAtExactly200ShowsNothing)
{
  ASSERT_EQ(camera->getWorldPosition(), vec3_c(0, 0, 0));
  view_unit_c* target = unit(vec3_c(0, 0, 200), -1, 8);
  report({target}, vec3_c(-500, 0, 1000));
  const hud_frame_c& frame = *hud->findFrame(int(target->getUID()));
  ASSERT_EQ(frame.distance, 200.0f);
  EXPECT_FALSE(frame.model->isVisible());
  EXPECT_FALSE(frame.marker->isVisible());
}

// A candidate at a view depth of exactly 10 has no label; one just beyond has.
TEST_F(hud_sights_test, ACandidateAtADepthOfExactly10HasNoLabel)
{
  for (const float depth : {10.0f, 10.5f}) {
    SCOPED_TRACE(depth);
    ASSERT_EQ(hud->project(vec3_c(0, 0, depth)).z, depth);
    view_unit_c* near = unit(vec3_c(0, 0, depth));
    hud->update({near}, 0, 0, false, aim, sight, track, nullptr, 0, nullptr);
    hud->updateSights();
    ASSERT_EQ(hud->getCandidateId(), int(near->getUID()));
    EXPECT_EQ(hud->findFrame(int(near->getUID()))->showLabel, depth > 10.0f);
    hud->update({}, 0, 0, false, aim, sight, track, nullptr, 0, nullptr);
    hud->updateSights();
  }
}

}  // namespace

// The wingmen's "attack" reads the display's targets: the first is the target of the last update,
// the second its weapon target; a unit the level forgets is returned no more.
TEST_F(hud_sights_test, TheTargetsAreTheLastUpdatesTargetAndWeaponTargetUntilTheLevelForgetsThem)
{
  EXPECT_EQ(hud->getFirstTarget(), nullptr);
  EXPECT_EQ(hud->getSecondTarget(), nullptr);
  view_unit_c* first = unit(aim);
  view_unit_c* second = unit(sight);
  unit_hud_c& display = *hud;
  hud->update({first, second}, 0, 0, false, aim, sight, track, first, 0, second);
  EXPECT_EQ(display.getFirstTarget(), first);
  EXPECT_EQ(display.getSecondTarget(), second);
  hud->update({first, second}, 0, 0, false, aim, sight, track, nullptr, 0, first);
  EXPECT_EQ(display.getFirstTarget(), nullptr);
  EXPECT_EQ(display.getSecondTarget(), first);
  hud->update({first, second}, 0, 0, false, aim, sight, track, second, 0, first);
  level->forgetObject(first);
  EXPECT_EQ(display.getFirstTarget(), second);
  EXPECT_EQ(display.getSecondTarget(), nullptr);
  level->forgetObject(second);
  EXPECT_EQ(display.getFirstTarget(), nullptr);
}
