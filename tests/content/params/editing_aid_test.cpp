// The editing aids of walk paths and control points: their line counts, names, spheres and box,
// rebuilding, and a missing model.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "content/params/control_point_object.h"
#include "content/params/editing_aid.h"
#include "content/params/parameter.h"
#include "content/params/walk_path.h"
#include "foundation/fs/fs_file.h"
#include "foundation/text/string.h"
#include "scene/aggregate.h"
#include "scene/controller.h"
#include "scene/geom_object.h"
#include "scene/material.h"
#include "scene/mesh.h"
#include "scene/model.h"
#include "scene/scene.h"
#include "tests/content/lightwave/lwo2_writer.h"
#include "tests/foundation/fs/memory_fs.h"
#include "tests/render/fake/recording_renderer.h"
#include "tests/foundation/stream_capture.h"

namespace {

// Builds the editing aids of control points and walk paths against model files held in memory,
// then reads the results back from the scene graph. A test sets up a parameter object, calls
// buildVisualisation with the fixture's scene, and takes the aid from getSceneObject as an
// aggregate. A control point's aid holds a line outline and a box; a walk path's holds one group
// of spheres per key, followed by a line object when there are at least two keys. The line meshes
// are compared by vertex count and by end points, and names by a prefix plus a hexadecimal number.
// Files have to be in place, or erased, before the aid is built, since building is what loads
// them.
typedef lwo2_writer_c W;

// Returns the bytes of a minimal model: one tag, one layer with the given name, three points and a
// single triangular face. The aid tests count objects and read transforms, so the shape itself
// does not matter, only that the file loads.
std::string smallObject(const char* _layer) {
  std::string chunks = W().chunk("TAGS").s0("A").end().str();
  chunks += W().chunk("LAYR").u2(0).u2(0).vec12(0, 0, 0).s0(_layer).end().str();
  chunks += W().chunk("PNTS").vec12(0, 0, 0).vec12(1, 0, 0).vec12(0, 1, 0).end().str();
  chunks += W().chunk("POLS").id4("FACE").u2(3).vx(0).vx(1).vx(2).end().str();
  return W::form(chunks);
}

// The line mesh of the aid's geometry object.
const q7e::mesh_c* outlineOf(const aggregate_c& _aid, const std::string& _name, geom_object_c** _object = nullptr) {
  // Takes the first child that is a geometry object with this name and exactly one model; groups,
  // nulls and differently named geometry are passed over. A null result means either no such child
  // or a model without meshes.
  for (int i = 0; i < _aid.countObjects(); ++i) {
    auto* object = dynamic_cast<geom_object_c*>(_aid.getObject(i));
    if (!object || object->getName() != _name || object->countModels() != 1) continue;
    // Set before the meshes are looked at, so the caller gets the object even when the returned
    // mesh is null. Both pointers refer into the aid and are of no use once it has been rebuilt.
    if (_object) *_object = object;
    const auto& meshes = object->getModel(0)->getGeometrySource().getMeshes();
    return meshes.empty() ? nullptr : meshes[0].get();
  }
  return nullptr;
}

// Keys k = 0, 1, 2 at times 1, 2, 3, linear: axis a has the values 10 k + a.
void setThreeLinearKeys(walk_path_c& _path) {
  // The key's constructor takes the value first and the time second. For a = 2 and k = 1 that is
  // value 12 at time 2, so the path passes through (10, 11, 12) at time 2. Distinct values per
  // axis make swapped axes show up.
  for (int a = 0; a < 3; ++a) {
    auto* axis = new envelope_c();
    for (int k = 0; k < 3; ++k) axis->insertKey(envelope_key_c(float(10 * k + a), float(k + 1), envelope_key_c::linear));
    _path.setAxis(a, axis);
  }
}

// The member order matters: the guard points at fs, so fs is declared ahead of it and outlives it,
// and the scene, declared last, is destroyed first, while the memory files are still current.
class EditingAidTest : public ::testing::Test {
protected:
  void SetUp() override {
    // These are the names the aids ask for: the spheres of a walk path come from the first file
    // and the box of a control point from the second, as the missing-model test shows by its log.
    fs.files["kulka.lwo"] = smallObject("Sphere");
    fs.files["box.lwo"] = smallObject("Box");
  }

  memory_fs_c fs;
  current_fs_guard_c current{&fs};
  scene_c scene{"level"};
};

// The line counts follow from the steps of each shape. The sphere has 3 circles of 128 steps plus
// one line from the centre, 385. The cylinder has 10 steps with a top and a bottom edge, plus an
// upright at every second step, 20 + 5 = 25. The passing ring has 2 rings of 20 steps, two
// diameters and two lines from the centre, 44.
TEST_F(EditingAidTest, ControlPointOutlinesByType) {
  const struct {
    int type;
    size_t lines;
  } cases[] = {{control_point_object_c::SPHERE, 385}, {control_point_object_c::CYLINDER, 25},
               {control_point_object_c::PASSING_RING, 44}};
  for (const auto& c : cases) {
    control_point_object_c point;
    point.setName("gate");
    point.type = c.type;
    point.size = 4.0f;
    point.setPosition(vec3_c(1, 2, 3));
    point.buildVisualisation(&scene);
    auto* aid = dynamic_cast<aggregate_c*>(point.getSceneObject());
    ASSERT_NE(nullptr, aid);
    EXPECT_EQ("gate_aggr", aid->getName());
    EXPECT_EQ(&scene, aid->getOwner());
    EXPECT_EQ(vec3_c(1, 2, 3), aid->getTranslation());
    geom_object_c* object = nullptr;
    const q7e::mesh_c* lines = outlineOf(*aid, "gate", &object);
    ASSERT_NE(nullptr, lines) << c.type;
    EXPECT_EQ(PRIMITIVE_LINES, lines->type);
    // Lines share no vertices, so both the positions and the indices number two per line: 770 for
    // the sphere.
    EXPECT_EQ(2 * c.lines, lines->positions.size()) << c.type;
    EXPECT_EQ(2 * c.lines, lines->indices.size()) << c.type;
    // Finding the prefix at position 0 means the name starts with it. The number behind it comes
    // from a process-wide count and depends on what was built earlier, so it is not compared here.
    EXPECT_EQ(0u, object->getModel(0)->getName().find("gate_cp_model_"));
    EXPECT_EQ(0u, object->getModel(0)->getGeometrySource().getName().find("gate_geom_"));
    EXPECT_EQ(2, aid->countObjects());  // the outline and the box
    // The sphere's outline closes: its last step ends where the first began.
    if (c.type == control_point_object_c::SPHERE) {
      // The last line belongs to the circle in the xz plane, which starts at (0, 0, size). Its
      // 128th step must come back there, hence x = 0 and z = 4 within rounding.
      EXPECT_NEAR(0.0f, lines->positions.back().x, 1e-4f);
      EXPECT_NEAR(4.0f, lines->positions.back().z, 1e-4f);
    }
  }
}

// A control point keeps its aggregate across builds and swaps only the contents. The pointer
// comparison proves the identity, and the single object in the scene proves that no second aid was
// added beside it.
TEST_F(EditingAidTest, ControlPointRebuildRefillsTheSameGroup) {
  control_point_object_c point;
  point.setName("gate");
  point.buildVisualisation(&scene);
  entity_c* first = point.getSceneObject();
  point.type = control_point_object_c::CYLINDER;
  point.buildVisualisation(&scene);
  auto* aid = dynamic_cast<aggregate_c*>(point.getSceneObject());
  ASSERT_EQ(first, aid);
  EXPECT_EQ(2, aid->countObjects());
  EXPECT_EQ(50u, outlineOf(*aid, "gate")->positions.size());
  EXPECT_EQ(1, scene.countObjects());

  // Settings applied from an editor's list rebuild the outline: a ring of 44 lines.
  parameter_list_c list;
  // With false the call fills the list from the object; with true, below, it writes the list back
  // and rebuilds. The name check in between guards the static_cast, which relies on the first
  // entry being the type.
  point.exchangeParameters(list, false);
  ASSERT_EQ("Type", std::string(list[0]->getName().c_str()));
  static_cast<parameter_enum_c*>(list[0])->setValue(control_point_object_c::PASSING_RING);
  point.exchangeParameters(list, true);
  EXPECT_EQ(control_point_object_c::PASSING_RING, point.type);
  ASSERT_EQ(aid, point.getSceneObject());
  EXPECT_EQ(88u, outlineOf(*aid, "gate")->positions.size());
}

// Three keys give three groups and then the line object, at indices 0 to 3. The middle group is
// examined because it has a following key, and so carries steps as well as its own sphere.
TEST_F(EditingAidTest, WalkPathSpheresLinesAndNames) {
  walk_path_c path;
  path.setName("road");
  path.setKeyScale(3.0f);
  path.setStepScale(0.5f);
  setThreeLinearKeys(path);
  path.buildVisualisation(&scene);
  auto* aid = dynamic_cast<aggregate_c*>(path.getSceneObject());
  ASSERT_NE(nullptr, aid);
  EXPECT_EQ("road", aid->getName());
  EXPECT_EQ(&scene, aid->getOwner());
  ASSERT_EQ(4, aid->countObjects());  // three key groups and the lines

  auto* group = dynamic_cast<aggregate_c*>(aid->getObject(1));
  ASSERT_NE(nullptr, group);
  EXPECT_EQ(0u, group->getName().find("road_key_aggregate_1_"));
  ASSERT_EQ(11, group->countObjects());  // the key's sphere and ten steps
  EXPECT_EQ(0u, group->getObject(0)->getName().find("road_key_1_"));
  EXPECT_EQ(vec3_c(10, 11, 12), group->getObject(0)->getTranslation());
  // The key scale applies to the key's sphere at index 0 and the step scale to the spheres after
  // it. Using 3 and 0.5 keeps the two apart.
  EXPECT_EQ(3.0f, group->getObject(0)->getScale().x);
  EXPECT_EQ(0u, group->getObject(10)->getName().find("road_key_step_10_"));
  EXPECT_EQ(0.5f, group->getObject(10)->getScale().y);
  // Step 10 is the end of the interval, so it lies on the next key: key 1 starts at x = 10 and key
  // 2 has x = 20. The value is interpolated, hence the tolerance, whereas the key's own position
  // is compared exactly.
  EXPECT_NEAR(20.0f, group->getObject(10)->getTranslation().x, 1e-3f);
  // The last key has its sphere only.
  EXPECT_EQ(1, static_cast<aggregate_c*>(aid->getObject(2))->countObjects());

  geom_object_c* object = nullptr;
  const q7e::mesh_c* lines = outlineOf(*aid, "road", &object);
  ASSERT_NE(nullptr, lines);
  // Neighbouring lines repeat their common point: 20 lines with two ends each make 40 positions,
  // where a shared strip of points would need fewer.
  EXPECT_EQ(40u, lines->positions.size());  // 2 intervals × 10 lines
  EXPECT_EQ(vec3_c(0, 1, 2), lines->positions[0]);
  EXPECT_EQ(0u, object->getModel(0)->getName().find("road_key_lines_model_"));
  EXPECT_EQ(0u, object->getSurface(0)->getName().find("road_key_lines_mat_"));

  // Rebuilding replaces the aid; the names of one object keep their number.
  const std::string lineModel = object->getModel(0)->getName();
  path.buildVisualisation(&scene);
  EXPECT_EQ(1, scene.countObjects());
  // Unlike a control point, a walk path gets a new aggregate, so the pointers taken before the
  // rebuild no longer count. The aid is fetched again, and the old model name was copied into a
  // string beforehand.
  aid = static_cast<aggregate_c*>(path.getSceneObject());
  geom_object_c* again = nullptr;
  outlineOf(*aid, "road", &again);
  ASSERT_NE(nullptr, again);
  EXPECT_EQ(lineModel, again->getModel(0)->getName());

  walk_path_c other;
  other.setName("road");
  // The second path gets its own copy of the envelope, so the two paths do not hold the same one.
  // It also has the same name as the first, which leaves the number as the only thing that can
  // tell their models apart.
  other.setAxis(0, path.getAxis(0)->clone());
  other.buildVisualisation(&scene);
  geom_object_c* otherLines = nullptr;
  outlineOf(*static_cast<aggregate_c*>(other.getSceneObject()), "road", &otherLines);
  ASSERT_NE(nullptr, otherLines);
  EXPECT_NE(lineModel, otherLines->getModel(0)->getName());
}

TEST_F(EditingAidTest, WalkPathStepsLinesAndHexadecimalNames) {
  // An id above 9, so that "%x" and "%d" differ: the path takes the number after this one.
  uint32_t last = 0;
  // Runs at least once, even if earlier tests have pushed the count past 15. Stopping at exactly
  // 15 makes the next number 16, written "10" in hexadecimal and "16" in decimal. Nothing else may
  // take a number between this loop and the path, or the expected id would be off.
  do last = nextEditingAidId(); while (last < 15);
  walk_path_c path;
  const std::string id = formatString("%x", last + 1);
  path.setName("road");
  setThreeLinearKeys(path);
  path.buildVisualisation(&scene);
  auto* aid = static_cast<aggregate_c*>(path.getSceneObject());
  ASSERT_EQ(aid->countObjects(), 4);

  // Step i of key k lies at time k + 1 + i / 10: on the line 10 k + i + (0, 1, 2).
  const struct {
    int key, step;
    vec3_c at;
  } steps[] = {{0, 5, {5, 6, 7}}, {1, 3, {13, 14, 15}}, {1, 10, {20, 21, 22}}};
  // The three cases cover the middle of an interval, a later key and an interval's end. For key 1,
  // step 3, the time is 2.3 and axis 0 gives 10 + 3 = 13. Index 0 in a group is the key's sphere,
  // so step i is found at index i.
  for (const auto& c : steps) {
    auto* group = static_cast<aggregate_c*>(aid->getObject(c.key));
    EXPECT_EQ(group->getName(), formatString("road_key_aggregate_%d_", c.key) + id);
    const null_object_c* sphere = group->getObject(c.step);
    EXPECT_EQ(sphere->getName(), formatString("road_key_step_%d_", c.step) + id);
    for (int i = 0; i < 3; ++i)
      EXPECT_NEAR(sphere->getTranslation().data()[i], c.at.data()[i], 1e-4f) << c.key << " " << c.step;
  }
  EXPECT_EQ(static_cast<aggregate_c*>(aid->getObject(2))->getObject(0)->getName(), "road_key_2_" + id);

  // Line 10 k + i - 1 runs from step i - 1 (the key itself for i = 1) to step i.
  geom_object_c* object = nullptr;
  const q7e::mesh_c* lines = outlineOf(*aid, "road", &object);
  ASSERT_NE(lines, nullptr);
  EXPECT_EQ(object->getModel(0)->getName(), "road_key_lines_model_" + id);
  EXPECT_EQ(object->getModel(0)->getGeometrySource().getName(), "road_key_lines_" + id);
  EXPECT_EQ(object->getSurface(0)->getName(), "road_key_lines_mat_" + id);
  const struct {
    size_t line;
    vec3_c from, to;
  } segments[] = {{0, {0, 1, 2}, {1, 2, 3}}, {1, {1, 2, 3}, {2, 3, 4}}, {12, {12, 13, 14}, {13, 14, 15}}};
  // Segment 12 is k = 1, i = 3, since 10 + 3 - 1 = 12, and runs from 12 to 13 on axis 0. Segment 0
  // starts at the key itself. Points are looked up through the index list, as drawing would do,
  // and the assertion keeps that lookup in range.
  for (const auto& c : segments) {
    ASSERT_LT(2 * c.line + 1, lines->indices.size());
    const vec3_c& from = lines->positions[lines->indices[2 * c.line]];
    const vec3_c& to = lines->positions[lines->indices[2 * c.line + 1]];
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(from.data()[i], c.from.data()[i], 1e-4f) << c.line;
      EXPECT_NEAR(to.data()[i], c.to.data()[i], 1e-4f) << c.line;
    }
  }
}

// A model that fails to load costs only the objects made from it. The groups, the outline and the
// path's lines are still built, because their geometry is generated and not read from a file.
TEST_F(EditingAidTest, MissingModelsLeaveTheRestOfTheAid) {
  fs.files.erase("kulka.lwo");
  fs.files.erase("box.lwo");
  stream_capture_c log(std::clog);
  walk_path_c path;
  path.setName("road");
  auto* axis = new envelope_c();
  axis->insertKey(envelope_key_c(0, 1, envelope_key_c::linear));
  axis->insertKey(envelope_key_c(5, 2, envelope_key_c::linear));
  path.setAxis(0, axis);
  path.buildVisualisation(&scene);
  auto* aid = static_cast<aggregate_c*>(path.getSceneObject());
  // Two key groups and the line object remain, the groups being empty because both key and step
  // spheres need the missing model. One interval of 10 lines still gives 20 positions.
  ASSERT_EQ(3, aid->countObjects());
  EXPECT_EQ(0, static_cast<aggregate_c*>(aid->getObject(0))->countObjects());
  EXPECT_EQ(20u, outlineOf(*aid, "road")->positions.size());

  control_point_object_c point;
  point.setName("gate");
  point.buildVisualisation(&scene);
  EXPECT_EQ(1, static_cast<aggregate_c*>(point.getSceneObject())->countObjects());
  // Each missing file is reported once per build, although the path would have placed 12 spheres:
  // two keys and ten steps. The order of the lines follows the order in which the path and the
  // point were built.
  EXPECT_EQ(std::string(editingAidModelMissingText) + "kulka.lwo\n" + editingAidModelMissingText + "box.lwo\n",
            log.str());
}

// Lines and steps need an interval between two keys. With a single key the aid is one group
// holding one sphere, and no empty line object is added.
TEST_F(EditingAidTest, ASinglePointPathHasNoLines) {
  walk_path_c path;
  path.setName("stop");
  auto* axis = new envelope_c();
  axis->insertKey(envelope_key_c(0, 1, envelope_key_c::linear));
  path.setAxis(0, axis);
  path.buildVisualisation(&scene);
  auto* aid = static_cast<aggregate_c*>(path.getSceneObject());
  ASSERT_EQ(1, aid->countObjects());
  EXPECT_EQ(1, static_cast<aggregate_c*>(aid->getObject(0))->countObjects());
}

// Points of the control point's outlines: line _line's start and end for a size of 2.
TEST_F(EditingAidTest, ControlPointOutlinePoints) {
  // The angles are fractions of a full turn: 0.049087387 is 1/128 of it, the sphere's step. A
  // point at angle t has sin(t) on the first axis of its plane and cos(t) on the second, so the xy
  // circle starts at (0, R, 0).
  const float R = 2.0f, S = std::sin(0.049087387f) * R, C = std::cos(0.049087387f) * R;
  const float s45 = std::sin(0.7853982f) * R, c45 = std::cos(0.7853982f) * R;
  const float s135 = std::sin(2.3561945f) * R, c135 = std::cos(2.3561945f) * R;
  const float a2 = 2 * 0.62831855f, ring1 = 0.31415927f;
  const struct {
    int type;
    size_t line;
    vec3_c from, to;
  } cases[] = {
      {control_point_object_c::SPHERE, 0, {0, 0, 0}, {0, 0, R}},
      {control_point_object_c::SPHERE, 1, {0, R, 0}, {S, C, 0}},
      {control_point_object_c::SPHERE, 2, {0, R, 0}, {0, C, S}},
      {control_point_object_c::SPHERE, 3, {0, 0, R}, {S, 0, C}},
      {control_point_object_c::CYLINDER, 0, {0, 1000, R}, {std::sin(0.62831855f) * R, 1000, std::cos(0.62831855f) * R}},
      {control_point_object_c::CYLINDER, 1, {0, -100, R}, {std::sin(0.62831855f) * R, -100, std::cos(0.62831855f) * R}},
      {control_point_object_c::CYLINDER, 2, {0, 1000, R}, {0, -100, R}},
      {control_point_object_c::CYLINDER, 4, {std::sin(0.62831855f) * R, -100, std::cos(0.62831855f) * R},
       {std::sin(a2) * R, -100, std::cos(a2) * R}},
      {control_point_object_c::CYLINDER, 7, {std::sin(a2) * R, 1000, std::cos(a2) * R}, {std::sin(a2) * R, -100, std::cos(a2) * R}},
      {control_point_object_c::PASSING_RING, 0, {0, R, 0}, {std::sin(ring1) * R, std::cos(ring1) * R, 0}},
      {control_point_object_c::PASSING_RING, 1, {0, R / 2, 0}, {std::sin(ring1) * R / 2, std::cos(ring1) * R / 2, 0}},
      {control_point_object_c::PASSING_RING, 40, {s45, c45, 0}, {-s45, -c45, 0}},
      {control_point_object_c::PASSING_RING, 41, {s135, c135, 0}, {-s135, -c135, 0}},
      {control_point_object_c::PASSING_RING, 42, {0, 0, 0}, {0, 0, R}},
      {control_point_object_c::PASSING_RING, 43, {0, 0, 0}, {0, R, 0}},
  };
  for (const auto& c : cases) {
    control_point_object_c point;
    point.setName("gate");
    point.type = c.type;
    point.size = R;
    point.buildVisualisation(&scene);
    const q7e::mesh_c* lines = outlineOf(*static_cast<aggregate_c*>(point.getSceneObject()), "gate");
    ASSERT_NE(nullptr, lines);
    ASSERT_LT(2 * c.line + 1, lines->positions.size());
    const vec3_c& from = lines->positions[lines->indices[2 * c.line]];
    const vec3_c& to = lines->positions[lines->indices[2 * c.line + 1]];
    // Pairs the expected end with the built one, so that both ends of the line go through the same
    // three checks.
    for (const auto& pair : {std::make_pair(c.from, from), std::make_pair(c.to, to)}) {
      EXPECT_NEAR(pair.first.x, pair.second.x, 1e-4f) << c.type << " line " << c.line;
      EXPECT_NEAR(pair.first.y, pair.second.y, 1e-4f) << c.type << " line " << c.line;
      EXPECT_NEAR(pair.first.z, pair.second.z, 1e-4f) << c.type << " line " << c.line;
    }
  }
}

// The number after an aid name's last "_", read as hexadecimal.
unsigned long aidNumber(const std::string& _name) { return std::stoul(_name.substr(_name.rfind('_') + 1), nullptr, 16); }

TEST_F(EditingAidTest, AidNamesColoursAndPlacement) {
  control_point_object_c point;
  point.setName("gate");
  point.setPosition(vec3_c(1, 2, 3));
  point.setRotation(hpb_c(0.5f, 0.25f, 0.125f));
  point.buildVisualisation(&scene);
  auto* aid = static_cast<aggregate_c*>(point.getSceneObject());
  EXPECT_EQ(hpb_c(0.5f, 0.25f, 0.125f), aid->getRotation());
  geom_object_c* outline = nullptr;
  ASSERT_NE(nullptr, outlineOf(*aid, "gate", &outline));
  // The number is cut from the model's name and then expected in the names of the geometry and the
  // surface, which ties all three to one number without knowing its value.
  const std::string id = outline->getModel(0)->getName().substr(std::string("gate_cp_model_").size());
  EXPECT_EQ("gate_cp_model_" + id, outline->getModel(0)->getName());
  EXPECT_EQ("gate_geom_" + id, outline->getModel(0)->getGeometrySource().getName());
  const surface_c* surface = outline->getModel(0)->getSurface(0);
  ASSERT_NE(nullptr, surface);
  EXPECT_EQ("gate_cp_mat_" + id, surface->getName());
  EXPECT_EQ(color_c(1, 1, 0.8f), surface->getDiffusion());
  EXPECT_EQ(color_c(1, 1, 0.8f), surface->getLuminosity());

  walk_path_c path;
  path.setName("road");
  for (int a = 0; a < 3; ++a) {
    auto* axis = new envelope_c();
    axis->insertKey(envelope_key_c(0, 1, envelope_key_c::linear));
    axis->insertKey(envelope_key_c(1, 2, envelope_key_c::linear));
    path.setAxis(a, axis);
  }
  path.buildVisualisation(&scene);
  auto* road = static_cast<aggregate_c*>(path.getSceneObject());
  geom_object_c* lines = nullptr;
  ASSERT_NE(nullptr, outlineOf(*road, "road", &lines));
  // The same is done for the path, where the one number also has to appear in the names of the
  // groups, key spheres and step spheres.
  const std::string pathId = lines->getModel(0)->getName().substr(std::string("road_key_lines_model_").size());
  EXPECT_EQ("road_key_lines_model_" + pathId, lines->getModel(0)->getName());
  EXPECT_EQ("road_key_lines_" + pathId, lines->getModel(0)->getGeometrySource().getName());
  const surface_c* material = lines->getModel(0)->getSurface(0);
  ASSERT_NE(nullptr, material);
  EXPECT_EQ("road_key_lines_mat_" + pathId, material->getName());
  EXPECT_EQ(color_c(1, 1, 1), material->getLuminosity());
  EXPECT_EQ(color_c(1, 0, 0), material->getDiffusion());
  auto* group = static_cast<aggregate_c*>(road->getObject(0));
  EXPECT_EQ("road_key_aggregate_0_" + pathId, group->getName());
  EXPECT_EQ("road_key_0_" + pathId, group->getObject(0)->getName());
  EXPECT_EQ("road_key_step_1_" + pathId, group->getObject(1)->getName());

  // The numbers are those of a process-wide count written in hexadecimal: twenty objects made one
  // after another carry twenty numbers in a row.
  std::vector<unsigned long> numbers;
  // Every pass makes a fresh object, so each must use up exactly one number, however many names it
  // writes with it. A name ending in "_1f" is read as 31, and the next one must then give 32.
  for (int n = 0; n < 20; ++n) {
    control_point_object_c next;
    next.setName("p");
    next.buildVisualisation(&scene);
    geom_object_c* object = nullptr;
    outlineOf(*static_cast<aggregate_c*>(next.getSceneObject()), "p", &object);
    ASSERT_NE(nullptr, object);
    numbers.push_back(aidNumber(object->getModel(0)->getName()));
  }
  for (size_t n = 1; n < numbers.size(); ++n) EXPECT_EQ(numbers[n - 1] + 1, numbers[n]) << n;
}

TEST_F(EditingAidTest, BuildingFlushesTheRendererCaches) {
  // Declared ahead of the point and the path, which are given its address, so that it is destroyed
  // after them.
  recording_renderer_c renderer;
  control_point_object_c point(&renderer);
  walk_path_c path(&renderer);
  point.setName("gate");
  path.setName("road");
  for (parameter_object_c* object : std::initializer_list<parameter_object_c*>{&point, &path}) {
    // Entries nobody else holds go; a held one and the shaders stay.
    boost::shared_ptr<texture_res_c> held = renderer.getTexture(texture_source_c("held.png"));
    // The returned pointer is dropped at once, leaving the cache as the only holder, while the
    // texture above stays held until the end of the pass. That difference is what the count of one
    // texture after the build relies on.
    renderer.getTexture(texture_source_c("dropped.png"));
    renderer.getShader(shader_source_c("kept.fx"));
    renderer.addUnheldFontEntry("font");
    geometry_source_c source("dropped_geom");
    renderer.getGeometry(source);
    // Makes sure there is an entry to lose; otherwise the zero expected after the build would
    // prove nothing. The entry goes although the source object it was made from is still alive.
    ASSERT_EQ(1u, renderer.getGeometryCache().size());
    if (object == &point) point.buildVisualisation(&scene);
    else path.buildVisualisation(&scene);
    EXPECT_EQ(0u, renderer.getGeometryCache().size()) << object->getName();
    EXPECT_EQ(1u, renderer.getTextureCache().size()) << object->getName();
    EXPECT_EQ(1u, renderer.getShaderCache().size()) << object->getName();
    // The walk path flushes the font cache too; the control point leaves it.
    EXPECT_EQ(object == &path ? 0u : 1u, renderer.getFontCache().size()) << object->getName();
  }
  point.setSceneObject(nullptr);
  path.setSceneObject(nullptr);
  renderer.flushAll();
}

TEST_F(EditingAidTest, RebuildAndCloneBuildTheAidInTheScene) {
  control_point_object_c point;
  point.setName("gate");
  point.buildVisualisation(&scene);
  auto* aid = static_cast<aggregate_c*>(point.getSceneObject());
  // An extra child that the build did not make. It shows whether the rebuild clears the group
  // before filling it: without clearing, the count below would exceed two.
  aid->addObject(new null_object_c("marker"));
  point.type = control_point_object_c::CYLINDER;
  point.rebuild();
  ASSERT_EQ(aid, point.getSceneObject());
  EXPECT_EQ(2, aid->countObjects());  // refilled: the outline and the box
  EXPECT_EQ(50u, outlineOf(*aid, "gate")->positions.size());
  // The copy comes with an aid of its own in the same scene, without a separate call to
  // buildVisualisation.
  std::unique_ptr<parameter_object_c> pointCopy(point.clone());
  ASSERT_NE(nullptr, pointCopy->getSceneObject());
  EXPECT_EQ(&scene, pointCopy->getSceneObject()->getOwner());
  EXPECT_EQ("gate_aggr", pointCopy->getSceneObject()->getName());

  walk_path_c path;
  path.setName("road");
  auto* axis = new envelope_c();
  axis->insertKey(envelope_key_c(0, 1, envelope_key_c::linear));
  axis->insertKey(envelope_key_c(5, 2, envelope_key_c::linear));
  path.setAxis(0, axis);
  path.buildVisualisation(&scene);
  static_cast<aggregate_c*>(path.getSceneObject())->addObject(new null_object_c("marker"));
  // The marker went into the old aggregate and must not turn up in the new one. The pointer is
  // fetched after this call because a path's rebuild replaces the aid.
  path.rebuild();
  auto* road = static_cast<aggregate_c*>(path.getSceneObject());
  EXPECT_EQ(&scene, road->getOwner());
  EXPECT_EQ(3, road->countObjects());  // two key groups and the lines, no marker
  std::unique_ptr<parameter_object_c> pathCopy(path.clone());
  ASSERT_NE(nullptr, pathCopy->getSceneObject());
  EXPECT_EQ(&scene, pathCopy->getSceneObject()->getOwner());
  EXPECT_EQ("road", pathCopy->getSceneObject()->getName());

  // A built object held by a group that is no scene gets no aid on rebuild.
  aggregate_c group("group");
  walk_path_c loose;
  loose.setName("loose");
  auto* held = new aggregate_c("held");
  group.addObject(held);
  loose.setSceneObject(held);
  // rebuild takes no scene argument, so it depends on where the present object is held. Here the
  // holder is a plain aggregate: the object stays linked as it was and receives no children.
  loose.rebuild();
  EXPECT_EQ(held, loose.getSceneObject());
  EXPECT_EQ(0, held->countObjects());
  // The group still holds this object, so the path gives up its link before the two go out of
  // scope, the path first.
  loose.detachSceneObject();
}

}  // namespace
