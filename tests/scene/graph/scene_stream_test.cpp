#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <memory>
#include <string>

#include "render/render_layers.h"
#include "scene/camera.h"
#include "scene/light.h"
#include "scene/scene.h"
#include "scene/shader.h"
#include "scene/texture_map.h"
#include "../stream_fixture.h"

namespace {

class SceneStream : public stream_files_c {};

std::unique_ptr<scene_c> makeScene() {
  std::unique_ptr<scene_c> scene(new scene_c("world"));
  camera_c* camera = new camera_c("eye");
  scene->addCamera(camera);
  light_c* sun = new light_c("sun");
  sun->setType(light_c::TYPE_POINT);
  scene->addLight(sun);
  aggregate_c* group = new aggregate_c("group");
  scene->addObject(group);
  group->setTranslation(vec3_c(0, 0, 40));
  null_object_c* pivot = new null_object_c("pivot");
  group->addObject(pivot);
  aggregate_c* inner = new aggregate_c("inner");
  group->addObject(inner);
  inner->setParent(pivot);
  camera->setParent(group);
  scene->setAmbientColor(color_c(0.1f, 0.2f, 0.3f));
  scene->getFog().mode = 2;
  scene->getFog().density = 0.5f;
  scene->setReflectionMap("water.dds");
  scene->addPreprocess("sky.fx");
  scene->addPostprocess("bloom.fx");
  return scene;
}

TEST_F(SceneStream, RoundTripKeepsMembersLinksAndEffects) {
  std::unique_ptr<scene_c> scene = makeScene();
  writeFile("scene.bin", scene.get());
  std::unique_ptr<scene_c> back(loadObjectFile<scene_c>(path("scene.bin"), fs()));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->getName(), "world");
  ASSERT_EQ(back->countCameras(), 1);
  ASSERT_EQ(back->countLights(), 1);
  ASSERT_EQ(back->countObjects(), 1);
  EXPECT_EQ(back->getLight(0)->getType(), light_c::TYPE_POINT);
  aggregate_c* group = back->getObject(0)->asAggregate();
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->getOwner(), back.get());
  EXPECT_EQ(back->getCamera(0)->getParent(), group);
  ASSERT_EQ(group->countObjects(), 2);
  EXPECT_EQ(group->getObject(1)->getParent(), group->getObject(0));
  EXPECT_EQ(group->getObject(1)->getClassId(), fourCC("AGGR"));
  EXPECT_EQ(back->getAmbientColor(), color_c(0.1f, 0.2f, 0.3f));
  EXPECT_EQ(back->getFog().mode, 2);
  EXPECT_EQ(back->getFog().density, 0.5f);
  ASSERT_NE(back->getReflectionMap(), nullptr);
  EXPECT_TRUE(back->getReflectionMap()->isAttached());
  ASSERT_EQ(back->countPreprocesses(), 1);
  EXPECT_EQ(back->getPreprocess(0)->getSource().getName(), "sky.fx");
  EXPECT_TRUE(back->getPreprocess(0)->isAttached());
  EXPECT_EQ(back->countPostprocesses(), 1);

  // Written again, the loaded scene gives the same bytes.
  EXPECT_EQ(writeFile("scene2.bin", back.get()), readBytes(path("scene.bin")));
  EXPECT_EQ(group->getWorldPosition(), vec3_c(0, 0, 40));
}

TEST_F(SceneStream, DamagedFilesFailCleanly) {
  std::unique_ptr<scene_c> scene = makeScene();
  const std::vector<uint8_t> bytes = writeFile("whole.bin", scene.get());
  // Every truncation either loads (reading past the end yields zeros) or throws; nothing leaks
  // or is freed twice.
  for (size_t size = 0; size < bytes.size(); size += 7) {
    writeBytes(path("cut.bin"), std::vector<uint8_t>(bytes.begin(), bytes.begin() + size));
    try {
      delete loadObjectFile<scene_c>(path("cut.bin"), fs());
    } catch (const std::exception&) {
    }
  }
}

TEST_F(SceneStream, AFaultOfTheStreamNamesTheFile) {
  std::unique_ptr<scene_c> scene = makeScene();
  const std::vector<uint8_t> bytes = writeFile("whole.bin", scene.get());
  // Cut inside the first list: a count past the end, and a reference to an object not read.
  std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + 16);
  writeBytes(path("cut short.bin"), cut);
  std::vector<uint8_t> badIndex;
  put32(badIndex, 5);
  writeBytes(path("bad index.bin"), badIndex);
  for (const char* file : {"cut short.bin", "bad index.bin"}) {
    SCOPED_TRACE(file);
    try {
      delete loadObjectFile<scene_c>(path(file), fs());
      ADD_FAILURE() << "a damaged file was loaded";
    } catch (const stream_error_c& _e) {
      EXPECT_EQ(std::string(_e.what()).rfind(path(file) + ": ", 0), 0u) << _e.what();
    }
  }
}

TEST_F(SceneStream, GroupsOwningEachOtherAreRefused) {
  aggregate_c* a = new aggregate_c("a");
  aggregate_c* b = new aggregate_c("b");
  a->addObject(b);
  const std::vector<uint8_t> bytes = writeFile("pair.bin", a);
  delete a;
  // Rebuilt so that a's owner reference introduces b, which lists a (index 0) among its objects,
  // while a lists b (index 1): each group owns the other.
  const uint8_t id[] = {'A', 'G', 'G', 'R'};
  const auto bStart = std::search(bytes.begin() + 4, bytes.end(), id, id + 4);
  ASSERT_NE(bStart, bytes.end());
  std::vector<uint8_t> minusOne;
  put32(minusOne, -1);
  const auto owner = std::search(bytes.begin() + 8, bStart, minusOne.begin(), minusOne.end());
  ASSERT_NE(owner, bStart);
  std::vector<uint8_t> looped(bytes.begin(), owner);
  looped.insert(looped.end(), bStart, bytes.end() - 4);
  put32(looped, 1);
  put32(looped, 0);
  looped.insert(looped.end(), owner + 4, bStart - 4);
  put32(looped, 1);
  put32(looped, 1);
  writeBytes(path("loop.bin"), looped);
  try {
    delete loadObjectFile<aggregate_c>(path("loop.bin"), fs());
    ADD_FAILURE() << "a loop of owners was accepted";
  } catch (const stream_error_c& _e) {
    EXPECT_EQ(_e.what(), path("loop.bin") + ": " + groupLinkError);
  }
}

TEST_F(SceneStream, AMemberOwnedByAnotherGroupIsRefused) {
  // The camera claims the inner group as its owner while the scene lists it.
  scene_c scene("world");
  aggregate_c* inner = new aggregate_c("inner");
  scene.addObject(inner);
  camera_c* camera = new camera_c("eye");
  scene.addCamera(camera);
  camera->setOwner(inner);
  writeFile("foreign.bin", &scene);
  camera->setOwner(&scene);
  EXPECT_THROW(delete loadObjectFile<scene_c>(path("foreign.bin"), fs()), stream_error_c);
}

// A group file with a node tree, as older files carry: a group holding one null object, its
// tree made of one item whose object is _itemBytes.
std::vector<uint8_t> groupWithTree(const std::vector<uint8_t>& _group, size_t _bounds,
                                   const std::vector<uint8_t>& _itemBytes, const std::vector<uint8_t>& _member) {
  std::vector<uint8_t> bytes(_group.begin(), _group.begin() + _bounds + 24);
  auto put = [&](int32_t _v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(uint32_t(_v) >> (8 * i)));
  };
  put(1);
  bytes.insert(bytes.end(), _itemBytes.begin(), _itemBytes.end());
  for (int i = 0; i < 6; ++i) put(0);  // the item's box
  put(0);                              // no child nodes
  put(0);                              // cameras
  put(0);                              // lights
  put(1);                              // objects
  bytes.insert(bytes.end(), _member.begin(), _member.end());
  return bytes;
}

TEST_F(SceneStream, NodeTreesAreReadAndDropped) {
  aggregate_c group("group");
  group.addObject(new null_object_c("pivot"));
  const std::vector<uint8_t> bytes = writeFile("tree_source.bin", &group);
  const size_t bounds = findFloats(bytes, {FLT_MAX, FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX, -FLT_MAX});
  ASSERT_NE(bounds, std::string::npos);
  // The member's reference starts after the empty tree and the two empty lists and the count.
  const std::vector<uint8_t> member(bytes.begin() + bounds + 24 + 20, bytes.end());
  std::vector<uint8_t> backReference;
  put32(backReference, 1);

  // The tree's item introduces the member; the object list refers back to it.
  writeBytes(path("tree.bin"), groupWithTree(bytes, bounds, member, backReference));
  std::unique_ptr<aggregate_c> back(loadObjectFile<aggregate_c>(path("tree.bin"), fs()));
  ASSERT_TRUE(back);
  ASSERT_EQ(back->countObjects(), 1);
  EXPECT_EQ(back->getObject(0)->getName(), "pivot");
  EXPECT_EQ(writeFile("tree_again.bin", back.get()), bytes);

  // An item object that no list takes would belong to nobody: the file is refused.
  null_object_c stray("stray");
  const std::vector<uint8_t> strayBytes = writeFile("stray.bin", &stray);
  writeBytes(path("orphan.bin"), groupWithTree(bytes, bounds, strayBytes, member));
  EXPECT_THROW(delete loadObjectFile<aggregate_c>(path("orphan.bin"), fs()), stream_error_c);
}

}  // namespace
