// The editing aids of walk paths and control points: their line counts, names, spheres and box,
// rebuilding, and a missing model.

#include <gtest/gtest.h>

#include <memory>

#include "content/params/control_point_object.h"
#include "content/params/walk_path.h"
#include "foundation/fs/fs_file.h"
#include "scene/aggregate.h"
#include "scene/controller.h"
#include "scene/geom_object.h"
#include "scene/material.h"
#include "scene/mesh.h"
#include "scene/model.h"
#include "scene/scene.h"
#include "tests/content/lightwave/lwo2_writer.h"
#include "tests/foundation/fs/memory_fs.h"
#include "tests/render/image/stream_capture.h"

namespace {

typedef lwo2_writer_c W;

std::string smallObject(const char* _layer) {
  std::string chunks = W().chunk("TAGS").s0("A").end().str();
  chunks += W().chunk("LAYR").u2(0).u2(0).vec12(0, 0, 0).s0(_layer).end().str();
  chunks += W().chunk("PNTS").vec12(0, 0, 0).vec12(1, 0, 0).vec12(0, 1, 0).end().str();
  chunks += W().chunk("POLS").id4("FACE").u2(3).vx(0).vx(1).vx(2).end().str();
  return W::form(chunks);
}

// The line mesh of the aid's geometry object.
const q7e::mesh_c* outlineOf(const aggregate_c& _aid, const std::string& _name, geom_object_c** _object = nullptr) {
  for (int i = 0; i < _aid.countObjects(); ++i) {
    auto* object = dynamic_cast<geom_object_c*>(_aid.getObject(i));
    if (!object || object->getName() != _name || object->countModels() != 1) continue;
    if (_object) *_object = object;
    const auto& meshes = object->getModel(0)->getGeometrySource().getMeshes();
    return meshes.empty() ? nullptr : meshes[0].get();
  }
  return nullptr;
}

class EditingAidTest : public ::testing::Test {
protected:
  void SetUp() override {
    fs.files["kulka.lwo"] = smallObject("Sphere");
    fs.files["box.lwo"] = smallObject("Box");
  }

  memory_fs_c fs;
  current_fs_guard_c current{&fs};
  scene_c scene{"level"};
};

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
    EXPECT_EQ(2 * c.lines, lines->positions.size()) << c.type;
    EXPECT_EQ(2 * c.lines, lines->indices.size()) << c.type;
    EXPECT_EQ(0u, object->getModel(0)->getName().find("gate_cp_model_"));
    EXPECT_EQ(0u, object->getModel(0)->getGeometrySource().getName().find("gate_geom_"));
    EXPECT_EQ(2, aid->countObjects());  // the outline and the box
    // The sphere's outline closes: its last step ends where the first began.
    if (c.type == control_point_object_c::SPHERE) {
      EXPECT_NEAR(0.0f, lines->positions.back().x, 1e-4f);
      EXPECT_NEAR(4.0f, lines->positions.back().z, 1e-4f);
    }
  }
}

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
}

TEST_F(EditingAidTest, WalkPathSpheresLinesAndNames) {
  walk_path_c path;
  path.setName("road");
  path.setKeyScale(3.0f);
  path.setStepScale(0.5f);
  for (int a = 0; a < 3; ++a) {
    auto* axis = new envelope_c();
    for (int k = 0; k < 3; ++k) axis->insertKey(envelope_key_c(float(10 * k + a), float(k + 1), envelope_key_c::linear));
    path.setAxis(a, axis);
  }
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
  EXPECT_EQ(3.0f, group->getObject(0)->getScale().x);
  EXPECT_EQ(0u, group->getObject(10)->getName().find("road_key_step_10_"));
  EXPECT_EQ(0.5f, group->getObject(10)->getScale().y);
  EXPECT_NEAR(20.0f, group->getObject(10)->getTranslation().x, 1e-3f);
  // The last key has its sphere only.
  EXPECT_EQ(1, static_cast<aggregate_c*>(aid->getObject(2))->countObjects());

  geom_object_c* object = nullptr;
  const q7e::mesh_c* lines = outlineOf(*aid, "road", &object);
  ASSERT_NE(nullptr, lines);
  EXPECT_EQ(40u, lines->positions.size());  // 2 intervals × 10 lines
  EXPECT_EQ(vec3_c(0, 1, 2), lines->positions[0]);
  EXPECT_EQ(0u, object->getModel(0)->getName().find("road_key_lines_model_"));
  EXPECT_EQ(0u, object->getSurface(0)->getName().find("road_key_lines_mat_"));

  // Rebuilding replaces the aid; the names of one object keep their number.
  const std::string lineModel = object->getModel(0)->getName();
  path.buildVisualisation(&scene);
  EXPECT_EQ(1, scene.countObjects());
  aid = static_cast<aggregate_c*>(path.getSceneObject());
  geom_object_c* again = nullptr;
  outlineOf(*aid, "road", &again);
  ASSERT_NE(nullptr, again);
  EXPECT_EQ(lineModel, again->getModel(0)->getName());

  walk_path_c other;
  other.setName("road");
  other.setAxis(0, path.getAxis(0)->clone());
  other.buildVisualisation(&scene);
  geom_object_c* otherLines = nullptr;
  outlineOf(*static_cast<aggregate_c*>(other.getSceneObject()), "road", &otherLines);
  ASSERT_NE(nullptr, otherLines);
  EXPECT_NE(lineModel, otherLines->getModel(0)->getName());
}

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
  ASSERT_EQ(3, aid->countObjects());
  EXPECT_EQ(0, static_cast<aggregate_c*>(aid->getObject(0))->countObjects());
  EXPECT_EQ(20u, outlineOf(*aid, "road")->positions.size());

  control_point_object_c point;
  point.setName("gate");
  point.buildVisualisation(&scene);
  EXPECT_EQ(1, static_cast<aggregate_c*>(point.getSceneObject())->countObjects());
  EXPECT_EQ(std::string(editingAidModelMissingText) + "kulka.lwo\n" + editingAidModelMissingText + "box.lwo\n",
            log.str());
}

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

}  // namespace
