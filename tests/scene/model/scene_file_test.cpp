#include <gtest/gtest.h>

#include <memory>

#include "render/render_layers.h"
#include "scene/camera.h"
#include "scene/controller.h"
#include "scene/geom_object.h"
#include "scene/light.h"
#include "scene/scene.h"
#include "../stream_fixture.h"
#include "tests/render/fake/recording_renderer.h"
#include "cube_mesh.h"

namespace {

class SceneFile : public stream_files_c {
protected:
  void SetUp() override {
    renderer.setScreenSize(640, 480);
    renderer.becomeCurrent();
  }
  void TearDown() override {
    renderer_c::makeCurrent(nullptr);
    renderer.flushAll();
  }
  recording_renderer_c renderer;
};

// A scene with a camera, a light and a cube that slides along x from 0 to 100 over 10 s.
std::unique_ptr<scene_c> makeScene() {
  std::unique_ptr<scene_c> scene(new scene_c("world"));
  camera_c* camera = scene->addCamera(new camera_c("eye"));
  camera->setTranslation(vec3_c(0, 0, -30));
  scene->addLight(new light_c("sun"));
  geom_object_c* cube = new geom_object_c("cube");
  surface_c* paint = cube->addSurface(new surface_c("paint"));
  geometry_source_c source("cube");
  source.setFormat(vertex_format_c(1, 0, 0, 0, 0));
  const auto mesh = makeCubeMesh(2);
  source.addMesh(mesh);
  model_c* model = cube->addModel(new model_c("cube", source, false, false));
  model->setSurface(0, paint);
  model->setCountLimit(0, 12);
  model->setLODDistance(0, 500);
  // A second model shares the mesh: the file holds it once.
  cube->addModel(new model_c("twin", source, false, false))->setType(model_c::TYPE_SECONDARY_DATA);
  envelope_c* slide = new envelope_c("slide", channel_position_x);
  slide->insertKey(envelope_key_c(0, 0, envelope_key_c::linear));
  slide->insertKey(envelope_key_c(100, 10, envelope_key_c::linear));
  cube->addController(slide);
  scene->addObject(cube);
  return scene;
}

TEST_F(SceneFile, LoadsAnimatesAndCollects) {
  {
    std::unique_ptr<scene_c> scene = makeScene();
    ofs_file_c out(path("world.scn"), fs());
    writeObject(out, scene.get());
    out.close();
  }
  std::unique_ptr<scene_c> scene(loadObjectFile<scene_c>(path("world.scn"), fs()));
  ASSERT_TRUE(scene);
  ASSERT_EQ(scene->countObjects(), 1);
  geom_object_c* cube = dynamic_cast<geom_object_c*>(scene->getObject(0));
  ASSERT_NE(cube, nullptr);
  ASSERT_EQ(cube->countModels(), 2);
  model_c* model = cube->getModel(0);
  EXPECT_EQ(model->getOwner(), cube);
  EXPECT_EQ(model->getSurface(0), cube->getSurface(0));
  EXPECT_EQ(model->getCountLimit(0), 12);
  EXPECT_EQ(model->getLODMaximum(), 500.0f);
  EXPECT_EQ(cube->getModel(1)->getType(), model_c::TYPE_SECONDARY_DATA);
  EXPECT_EQ(model->getGeometrySource().getMeshes()[0], cube->getModel(1)->getGeometrySource().getMeshes()[0]);
  EXPECT_EQ(model->countVertices(), 8);

  scene->flush();
  EXPECT_TRUE(model->getGeometryResource());
  EXPECT_EQ(cube->getBoundingBox().getMaximum(), vec3_c(1, 1, 1));

  // At 0 s the cube is straight ahead; at 5 s it has slid 50 to the side, out of view.
  scene->setTime(0);
  scene->render();
  EXPECT_EQ(render_layers_c::getShared()[RENDER_LAYER_OPAQUE].size(), 1u);
  EXPECT_EQ(render_layers_c::getShared()[RENDER_LAYER_OPAQUE][0], cube);
  scene->setTime(5);
  EXPECT_FLOAT_EQ(cube->getTranslation().x, 50.0f);
  scene->render();
  EXPECT_EQ(render_layers_c::getShared()[RENDER_LAYER_OPAQUE].size(), 0u);
  EXPECT_EQ(renderer.count("renderLayers"), 2);
  scene->freeResources();
}

TEST_F(SceneFile, DamagedFilesLoadOrFailCleanly) {
  std::unique_ptr<scene_c> scene = makeScene();
  std::vector<uint8_t> bytes = writeFile("whole.scn", scene.get());
  // Cut short anywhere, or with a byte flipped: the load gives a scene or throws, and under the
  // sanitizers nothing leaks, dangles or is freed twice.
  for (size_t i = 0; i < bytes.size(); i += 5) {
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + i);
    std::vector<uint8_t> flipped = bytes;
    flipped[i] ^= 0x41;
    for (const auto* damaged : {&cut, &flipped}) {
      writeBytes(path("damaged.scn"), *damaged);
      try {
        delete loadObjectFile<scene_c>(path("damaged.scn"), fs());
      } catch (const std::exception&) {
      }
    }
  }
}

}  // namespace
