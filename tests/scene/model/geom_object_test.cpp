/*
 * Checks how a geometry object holds surfaces and models, derives its bounds, picks a model by
 * distance and enters itself into render layers. Objects are handed raw pointers on adding and
 * give them back on removal, where the tests take them into a unique_ptr. Most cases build on cube
 * models centred on the origin, so expected bounds and distances can be worked out by hand. Layer
 * checks pair a search for the object with a total over the layers, which also exposes surplus
 * entries.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <memory>

#include "render/render_layers.h"
#include "scene/camera.h"
#include "scene/geom_object.h"
#include "cube_mesh.h"

namespace {

// The caller receives a raw pointer to pass on to addModel. The cube reaches half of _size from
// the origin on each axis, so size 4 gives a bounds maximum of 2.
model_c* cubeModel(const char* _name, float _size = 1.0f, int _type = model_c::TYPE_GEOMETRY_DATA) {
  geometry_source_c source(_name);
  source.addMesh(makeCubeMesh(_size));
  model_c* model = new model_c(_name, source, false, false);
  model->setType(_type);
  return model;
}

// Compares addresses and stops at the first match, so a node entered twice looks the same as one
// entered once; totalEntries tells them apart.
bool collected(const render_layers_c& _layers, int _layer, const null_object_c* _node) {
  for (const null_object_c* n : _layers[_layer])
    if (n == _node) return true;
  return false;
}

// An owner that counts the changes its children report.
class watching_owner_c : public null_object_c {
public:
  using null_object_c::null_object_c;
  void childChanged() override { ++changes; }
  int changes = 0;
};

// Sums over the layers, so an entry in an unexpected layer or a repeated one changes the result.
int totalEntries(const render_layers_c& _layers) {
  int n = 0;
  for (int j = 0; j < RENDER_LAYER_COUNT; ++j) n += int(_layers[j].size());
  return n;
}

TEST(GeomObject, ConstructionAndMembership) {
  geom_object_c object("object");
  EXPECT_EQ(object.getRenderFlags(), 0x115u);
  EXPECT_TRUE(object.isVisible());
  // Set before any surface is added, because addSurface gives the surface the object's current
  // time as its offset.
  object.setTime(4);
  surface_c* surface = new surface_c("s");
  EXPECT_EQ(object.addSurface(surface), surface);
  EXPECT_EQ(surface->getTimeOffset(), 4.0f);
  // A second add of the same surface is refused with null and leaves the first in place.
  EXPECT_EQ(object.addSurface(surface), nullptr);
  EXPECT_EQ(object.getSurface(0), surface);
  EXPECT_EQ(object.getSurface(1), nullptr);
  // The largest unsigned value: the bounds check must hold at the top of the range too.
  EXPECT_EQ(object.getSurface(unsigned(-1)), nullptr);

  model_c* model = object.addModel(cubeModel("m"));
  // One surface in two slots with a gap between them. Removing it from the object has to clear
  // both, which brings the highest used slot to -1.
  model->setSurface(0, surface);
  model->setSurface(2, surface);
  geom_object_c other("other");
  // An object that does not hold the surface returns null and must leave the real owner's list
  // alone.
  EXPECT_EQ(other.removeSurface(surface), nullptr);
  std::unique_ptr<surface_c> taken(object.removeSurface(surface));
  EXPECT_EQ(taken.get(), surface);
  EXPECT_EQ(model->getMaxSurfaceIndex(), -1);
  EXPECT_EQ(taken->getOwner(), nullptr);
  EXPECT_EQ(object.countSurfaces(), 0);
  // A surface deleted while held leaves the list.
  surface_c* doomed = object.addSurface(new surface_c("doomed"));
  delete doomed;
  EXPECT_EQ(object.countSurfaces(), 0);

  // The surfaces run on the object's local time, which its own time offset shifts.
  surface_c* late = object.addSurface(new surface_c("late"));
  EXPECT_EQ(late->getTimeOffset(), 4.0f);
  object.setTimeOffset(3);
  // setTime returns the local time, 10 - 3 = 7. The surface was added at time 4, so it stands at 7
  // - 4 = 3.
  EXPECT_EQ(object.setTime(10), 7.0f);
  EXPECT_EQ(late->getTime(), 7.0f - 4.0f);
}

TEST(GeomObject, BoundsFollowTheModels) {
  geom_object_c object("object");
  // Without models there is nothing to enclose, and the box is invalid rather than a point at the
  // origin.
  EXPECT_FALSE(object.getBoundingBox().isValid());
  model_c* small = object.addModel(cubeModel("small"));
  EXPECT_EQ(object.getBoundingBox().getMaximum(), vec3_c(0.5f, 0.5f, 0.5f));
  model_c* big = object.addModel(cubeModel("big", 4));
  EXPECT_EQ(object.getBoundingBox().getMaximum(), vec3_c(2, 2, 2));
  // A removed model keeps neither the object's surfaces nor its bones.
  surface_c* surface = object.addSurface(new surface_c("s0"));
  big->setSurface(1, surface);
  entity_c bone("bone");
  bone.setOwner(&object);
  big->setBone(2, &bone);
  std::unique_ptr<model_c> taken(object.removeModel(big));
  EXPECT_EQ(taken->getOwner(), nullptr);
  EXPECT_EQ(taken->getMaxSurfaceIndex(), -1);
  EXPECT_EQ(taken->getMaxBoneIndex(), -1);
  // The bone is a local variable, so it is detached by hand while both it and the object still
  // exist.
  bone.setOwner(nullptr);
  // The box shrinks again: it is worked out from the remaining models, not just grown as they are
  // added.
  EXPECT_EQ(object.getBoundingBox().getMaximum(), vec3_c(0.5f, 0.5f, 0.5f));
  // Adding a surface leaves the bounds clean.
  object.addSurface(new surface_c("s"));
  // The bounds were read just above and are up to date, so a set bit here could only come from
  // addSurface.
  EXPECT_EQ(object.getRenderFlags() & null_object_c::BOUNDS_DIRTY, 0u);
  // A box set by hand takes the place of the one derived from the models, which stay in the
  // object.
  object.setBoundingBox(aa_box_c(vec3_c(0, 0, 0), vec3_c(9, 9, 9)));
  EXPECT_EQ(object.getBoundingBox().getMaximum(), vec3_c(9, 9, 9));
  EXPECT_EQ(object.getModel(0), small);

  // Adding or removing a model tells the object's owner too.
  watching_owner_c owner("owner");
  object.setOwner(&owner);
  // Counting starts after the attachment, so that only the add and the removal are measured.
  owner.changes = 0;
  model_c* third = object.addModel(cubeModel("third"));
  EXPECT_EQ(owner.changes, 1);
  std::unique_ptr<model_c> back(object.removeModel(third));
  EXPECT_EQ(owner.changes, 2);
  // owner is declared after object and is destroyed first, so the link is cut while both are
  // alive.
  object.setOwner(nullptr);
}

TEST(GeomObject, LevelOfDetailByDistance) {
  geom_object_c object("object");
  model_c* nearModel = object.addModel(cubeModel("near"));
  model_c* farModel = object.addModel(cubeModel("far"));
  // The ranges meet at 100, which belongs to the far model: a range includes its start and
  // excludes its end.
  nearModel->setLODDistance(0, 100);
  farModel->setLODDistance(100, FLT_MAX);
  camera_c camera;
  // The scale stretches the ranges. At 2 the border of 100 acts at 200, so 150 still gets the near
  // model and 200 gets the far one.
  struct {
    float distance, scale;
    model_c* expected;
  } cases[] = {{99.9f, 1, nearModel}, {100, 1, farModel}, {150, 2, nearModel}, {200, 2, farModel}, {0, 1, nearModel}};
  for (const auto& c : cases) {
    // The cubes are centred on the origin and the object is not moved, so the camera's offset is
    // exactly the distance measured.
    camera.setTranslation(vec3_c(0, 0, -c.distance));
    EXPECT_EQ(object.getCurrentModel(model_c::TYPE_GEOMETRY_DATA, &camera, c.scale), c.expected) << c.distance;
  }
  // The type must match as well; no distance makes a geometry model stand in for a shadow volume.
  EXPECT_EQ(object.getCurrentModel(model_c::TYPE_SHADOW_VOLUME, &camera), nullptr);
  // Without a camera only ranges that start at 0 count.
  nearModel->setLODDistance(10, 100);
  EXPECT_EQ(object.getCurrentModel(), nullptr);
  farModel->setLODDistance(0, 5);
  EXPECT_EQ(object.getCurrentModel(), farModel);
  EXPECT_EQ(geom_object_c("empty").getCurrentModel(), nullptr);
}

// The distance is measured from the centre of the bounds, carried into the world by the object's
// world matrix, not from the object's position or the untransformed centre.
TEST(GeomObject, LevelOfDetailFromTheBoundsCentreInTheWorld) {
  geom_object_c object("object");
  model_c* nearModel = object.addModel(cubeModel("near"));
  model_c* farModel = object.addModel(cubeModel("far"));
  nearModel->setLODDistance(0, 220);
  farModel->setLODDistance(220, FLT_MAX);
  // Moves the centre away from the object's position. With the border at 220, the first camera
  // position is past it only when measured from the transformed centre: the object's position is
  // 200 away and the untransformed centre 50.
  object.setBoundingBox(aa_box_c(vec3_c(40, -1, -1), vec3_c(60, 1, 1)));
  object.setScale(vec3_c(2, 2, 2));
  object.setTranslation(vec3_c(0, 0, 200));
  camera_c camera;
  // Centre (50, 0, 0) x 2 + (0, 0, 200) = (100, 0, 200): 223.6 from the origin.
  EXPECT_EQ(object.getCurrentModel(model_c::TYPE_GEOMETRY_DATA, &camera), farModel);
  camera.setTranslation(vec3_c(100, 0, 0));  // 200 from the centre
  EXPECT_EQ(object.getCurrentModel(model_c::TYPE_GEOMETRY_DATA, &camera), nearModel);
  camera.setTranslation(vec3_c(0, 0, 200));  // at the object's position, 100 from the centre
  EXPECT_EQ(object.getCurrentModel(model_c::TYPE_GEOMETRY_DATA, &camera), nearModel);
  // Measuring from the object's position would give 130 and wrongly choose the near model.
  camera.setTranslation(vec3_c(-130, 0, 200));  // 230 from the centre, 130 from the position
  EXPECT_EQ(object.getCurrentModel(model_c::TYPE_GEOMETRY_DATA, &camera), farModel);
}

TEST(GeomObject, CollectsIntoTheLayersOfItsSurfaces) {
  render_layers_c layers;
  render_options_c options;
  geom_object_c object("object");
  surface_c* opaque = object.addSurface(new surface_c("opaque"));
  surface_c* glass = object.addSurface(new surface_c("glass"));
  glass->enableAlphaBlending(true);
  geometry_source_c source("three");
  // Three meshes, drawn with the surfaces in slots 0, 1 and 2. Two are opaque, yet the object
  // enters the opaque layer once, hence two entries in total.
  for (int i = 0; i < 3; ++i) source.addMesh(makeCubeMesh());
  model_c* model = object.addModel(new model_c("three", source, false, false));
  model->setSurface(0, opaque);
  model->setSurface(1, glass);
  model->setSurface(2, opaque);
  object.collectRenderItems(nullptr, nullptr, &options, layers);
  EXPECT_EQ(totalEntries(layers), 2);
  EXPECT_TRUE(collected(layers, RENDER_LAYER_OPAQUE, &object));
  EXPECT_TRUE(collected(layers, RENDER_LAYER_TRANSPARENT, &object));

  // A dissolving object draws only as transparent.
  layers.clear();
  object.setDissolve(0.5f);
  object.collectRenderItems(nullptr, nullptr, &options, layers);
  // The opaque surfaces no longer add an entry of their own; a single transparent one covers the
  // whole object.
  EXPECT_EQ(totalEntries(layers), 1);
  EXPECT_TRUE(collected(layers, RENDER_LAYER_TRANSPARENT, &object));
}

TEST(GeomObject, RenderOptionsScaleTheLodDistances) {
  geom_object_c object("object");
  surface_c* opaque = object.addSurface(new surface_c("opaque"));
  surface_c* glass = object.addSurface(new surface_c("glass"));
  glass->enableAlphaBlending(true);
  model_c* detailed = object.addModel(cubeModel("detailed"));
  model_c* coarse = object.addModel(cubeModel("coarse"));
  detailed->setLODDistance(0, 100);
  // Each model gets a different kind of surface, so the layer the object lands in reveals which
  // model was chosen.
  detailed->setSurface(0, opaque);
  coarse->setLODDistance(100, FLT_MAX);
  coarse->setSurface(0, glass);
  camera_c camera;
  // Distance 150 lies past the border at 100, so the coarse model is used. With lodScale 2 the
  // border acts at 200 and the detailed one returns.
  camera.setTranslation(vec3_c(0, 0, -150));
  render_options_c options;
  render_layers_c layers;
  object.collectRenderItems(&camera, nullptr, &options, layers);
  EXPECT_TRUE(collected(layers, RENDER_LAYER_TRANSPARENT, &object));
  EXPECT_FALSE(collected(layers, RENDER_LAYER_OPAQUE, &object));
  // Collecting adds to what the layers already hold; the old transparent entry would fail the last
  // check.
  layers.clear();
  options.lodScale = 2;
  object.collectRenderItems(&camera, nullptr, &options, layers);
  EXPECT_TRUE(collected(layers, RENDER_LAYER_OPAQUE, &object));
  EXPECT_FALSE(collected(layers, RENDER_LAYER_TRANSPARENT, &object));
}

TEST(GeomObject, ShadowVolumesDrawOnlyWhenCastingShadows) {
  render_layers_c layers;
  geom_object_c object("object");
  object.addModel(cubeModel("volume", 1, model_c::TYPE_SHADOW_VOLUME));
  // Collecting also works without options, and here without any surface bound to the model.
  object.collectRenderItems(nullptr, nullptr, nullptr, layers);
  EXPECT_EQ(totalEntries(layers), 0);
  object.enableShadowCasting(true);
  object.collectRenderItems(nullptr, nullptr, nullptr, layers);
  EXPECT_EQ(totalEntries(layers), 1);
  EXPECT_TRUE(collected(layers, RENDER_LAYER_SHADOW, &object));
}

TEST(GeomObject, CloneBindsItsOwnSurfacesAtTheSamePositions) {
  geom_object_c object("object");
  surface_c* a = object.addSurface(new surface_c("a"));
  surface_c* b = object.addSurface(new surface_c("b"));
  model_c* model = object.addModel(cubeModel("m"));
  // The slots are bound crosswise, slot 0 to the second surface and slot 3 to the first, so a
  // clone that paired them by order would be caught.
  model->setSurface(0, b);
  model->setSurface(3, a);
  entity_c bone("bone");
  bone.setOwner(&object);
  model->setBone(1, &bone);

  std::unique_ptr<geom_object_c> copy(object.clone());
  ASSERT_EQ(copy->countSurfaces(), 2);
  ASSERT_EQ(copy->countModels(), 1);
  model_c* cm = copy->getModel(0);
  EXPECT_EQ(cm->getOwner(), copy.get());
  EXPECT_EQ(cm->getSurface(0), copy->getSurface(1));
  EXPECT_EQ(cm->getSurface(3), copy->getSurface(0));
  EXPECT_EQ(cm->getSurface(0)->getName(), "b");
  // The bone belongs to the original object, and the cloned model starts without bones instead of
  // pointing at it.
  EXPECT_EQ(cm->getMaxBoneIndex(), -1);
  EXPECT_EQ(copy->getSurface(0)->getOwner(), copy.get());
  bone.setOwner(nullptr);
}

}  // namespace
