// The demo fighter written as a LightWave scene (its body, gear and flaps as object files, the gun
// node as a null, each with a still motion) imports with the names, placements, hierarchy,
// visibility, triangle counts and bounds of the object-stream model it was written from.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

#include "content/lightwave/lwsc3_reader.h"
#include "foundation/fs/fs_file.h"
#include "scene/aggregate.h"
#include "scene/geom_object.h"
#include "scene/mesh.h"
#include "scene/model.h"
#include "scene/object_stream.h"
#include "scene/scene.h"
#include "tests/content/lightwave/fighter_scene.h"
#include "tests/foundation/fs/memory_fs.h"

namespace {

// Every mesh of every model of the object, with the model's placement none (the twin's parts sit
// at their node's origin).
struct shape_s {
  int triangles = 0;
  aa_box_c bounds;
};

shape_s shapeOf(const geom_object_c& _object) {
  shape_s shape;
  bool first = true;
  for (int m = 0; m < _object.countModels(); ++m)
    for (const auto& mesh : _object.getModel(unsigned(m))->getGeometrySource().getMeshes()) {
      shape.triangles += mesh->countPrimitives();
      const aa_box_c box = mesh->computeBoundingBox();
      if (first) shape.bounds = box;
      else shape.bounds.merge(aa_box_c(shape.bounds), box);
      first = false;
    }
  return shape;
}

// Heading, pitch and bank as a vector, which prints its values when a check fails.
vec3_c angles(const hpb_c& _rotation) { return vec3_c(_rotation.h, _rotation.p, _rotation.b); }

TEST(Lwsc3Twin, TheDemoFighterImportsLikeItsObjectStreamTwin) {
  memory_fs_c fs;
  current_fs_guard_c current{&fs};
  std::unique_ptr<aggregate_c> twin(fighter_scene::writeFighterScene(fs));
  ASSERT_NE(nullptr, twin);

  scene_c imported;
  ifs_file_c file("demo_fighter.lws");
  ASSERT_TRUE(isLightwaveScene(file));
  importLightwaveScene(file, &imported);
  EXPECT_EQ("demo_fighter", imported.getName());
  ASSERT_EQ(twin->countObjects(), imported.countObjects());
  for (int i = 0; i < twin->countObjects(); ++i) {
    null_object_c* expected = twin->getObject(i);
    null_object_c* got = imported.getObject(i);
    // The twin writes no parent links and no hidden state: a model that gains a nested or hidden
    // node fails here, by its name, rather than only in the pixels of its silhouette.
    EXPECT_EQ(nullptr, expected->getParent()) << expected->getName();
    EXPECT_EQ(nullptr, got->getParent());
    EXPECT_EQ(expected->isVisible(), got->isVisible()) << expected->getName();
    EXPECT_EQ(expected->getTranslation(), got->getTranslation()) << expected->getName();
    EXPECT_EQ(angles(expected->getRotation()), angles(got->getRotation())) << expected->getName();
    EXPECT_EQ(expected->getScale(), got->getScale()) << expected->getName();
    auto* expectedGeometry = dynamic_cast<geom_object_c*>(expected);
    auto* gotGeometry = dynamic_cast<geom_object_c*>(got);
    ASSERT_EQ(expectedGeometry == nullptr, gotGeometry == nullptr) << expected->getName();
    // A loaded layer is named after its file and its layer ("file:layer").
    const std::string name = expected->getName();
    EXPECT_EQ(expectedGeometry ? name + ":" + name : name, got->getName());
    if (!expectedGeometry) continue;
    const shape_s a = shapeOf(*expectedGeometry), b = shapeOf(*gotGeometry);
    EXPECT_EQ(a.triangles, b.triangles);
    EXPECT_EQ(a.bounds.min, b.bounds.min);
    EXPECT_EQ(a.bounds.max, b.bounds.max);
  }
}

}  // namespace
