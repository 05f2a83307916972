// The demo fighter written as a LightWave scene (its body as an object file, the gun node as a
// null with a still motion) imports with the names, hierarchy, triangle counts and bounds of the
// object-stream model it was written from.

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
#include "tests/content/lightwave/lwo2_writer.h"
#include "tests/foundation/fs/memory_fs.h"

namespace {

typedef lwo2_writer_c W;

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

// One layer named after the object holding every triangle of its meshes, one surface.
std::string lightwaveObject(const geom_object_c& _object) {
  W points, polygons, tags;
  points.chunk("PNTS");
  polygons.chunk("POLS").id4("FACE");
  uint32_t base = 0;
  int faces = 0;
  for (int m = 0; m < _object.countModels(); ++m)
    for (const auto& mesh : _object.getModel(unsigned(m))->getGeometrySource().getMeshes()) {
      for (const vec3_c& p : mesh->positions) points.vec12(p);
      for (int t = 0; t < mesh->countPrimitives(); ++t) {
        polygons.u2(3);
        for (int c = 0; c < 3; ++c) polygons.vx(base + mesh->getVertexIndex(t, c));
        ++faces;
      }
      base += uint32_t(mesh->positions.size());
    }
  W ptag;
  ptag.chunk("PTAG").id4("SURF");
  for (int f = 0; f < faces; ++f) ptag.vx(uint32_t(f)).u2(0);
  std::string chunks = W().chunk("TAGS").s0("Skin").end().str();
  chunks += W().chunk("LAYR").u2(0).u2(0).vec12(0, 0, 0).s0(_object.getName()).end().str();
  chunks += points.end().str() + polygons.end().str() + ptag.end().str();
  return W::form(chunks);
}

std::string stillMotion(const vec3_c& _p) {
  const float values[9] = {_p.x, _p.y, _p.z, 0, 0, 0, 1, 1, 1};
  std::ostringstream text;
  text << "ObjectMotion\nNumChannels 9\n";
  for (int j = 0; j < 9; ++j)
    text << "Channel " << j << "\n{ Envelope\n  1\n  Key " << values[j] << " 0 0 0 0 0 0 0 0\n  Behaviors 1 1\n}\n";
  return text.str();
}

TEST(Lwsc3Twin, TheDemoFighterImportsLikeItsObjectStreamTwin) {
  std::ifstream in(std::string(VO_GAME_DATA_DIR) + "/models/demo_fighter.ent", std::ios::binary);
  ASSERT_TRUE(in.good());
  memory_fs_c fs;
  fs.files["fighter.ent"] = std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  current_fs_guard_c current{&fs};
  std::unique_ptr<aggregate_c> twin(loadObjectFile<aggregate_c>("fighter.ent"));
  ASSERT_NE(nullptr, twin);

  // The scene: each geometry object of the twin as an object layer, each other node as a null.
  std::string scene = "LWSC\n3\n\nFirstFrame 1\n";
  for (int i = 0; i < twin->countObjects(); ++i) {
    null_object_c* node = twin->getObject(i);
    if (auto* geometry = dynamic_cast<geom_object_c*>(node)) {
      fs.files[node->getName() + ".lwo"] = lightwaveObject(*geometry);
      scene += "LoadObjectLayer 1 Objects/" + node->getName() + ".lwo\n";
    } else {
      scene += "AddNullObject " + node->getName() + "\n";
    }
    scene += stillMotion(node->getTranslation());
  }
  fs.files["demo_fighter.lws"] = scene;

  scene_c imported;
  ifs_file_c file("demo_fighter.lws");
  ASSERT_TRUE(isLightwaveScene(file));
  importLightwaveScene(file, &imported);
  EXPECT_EQ("demo_fighter", imported.getName());
  ASSERT_EQ(twin->countObjects(), imported.countObjects());
  for (int i = 0; i < twin->countObjects(); ++i) {
    null_object_c* expected = twin->getObject(i);
    null_object_c* got = imported.getObject(i);
    EXPECT_EQ(nullptr, got->getParent());
    EXPECT_EQ(expected->getTranslation(), got->getTranslation()) << expected->getName();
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
