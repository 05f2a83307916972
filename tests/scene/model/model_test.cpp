/*
 * Checks a model's slot tables, its sharing of mesh data and renderer resources, and the shadow
 * volume made from it. Most tests build geometry with the cube helper, hand it to a model and read
 * the result back through the model's getters. Binding tests first add the model to an object that
 * owns the surfaces, since ownership decides what may be bound. Upload tests depend on one global
 * current renderer, so they clear it before their local renderer goes out of scope.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <memory>

#include "scene/geom_object.h"
#include "tests/render/fake/recording_renderer.h"
#include "cube_mesh.h"

namespace {

// Each call makes a new mesh, yet static models built under the same name still meet in one
// renderer cache entry. A test that needs a separate resource must pass a distinct name.
geometry_source_c cubeSource(const char* _name = "cube") {
  geometry_source_c source(_name);
  source.setFormat(vertex_format_c(1, 0, 0, 0, 0));
  source.addMesh(makeCubeMesh());
  return source;
}

TEST(Model, TypeAndLodRange) {
  model_c model(nullptr);
  EXPECT_EQ(model.getName(), "(unnamed)");
  float lo, hi;
  model.getLODDistance(lo, hi);
  EXPECT_EQ(lo, 0.0f);
  EXPECT_EQ(hi, FLT_MAX);
  // Types outside the accepted range, here 7 and -1, read back as 0; the others are kept as given.
  struct {
    int set, expected;
  } types[] = {{7, 0}, {-1, 0}, {3, 3}, {1, 1}, {0, 0}};
  for (const auto& t : types) {
    model.setType(t.set);
    EXPECT_EQ(model.getType(), t.expected) << t.set;
  }
  // The two distances are sorted and negatives are raised to 0: (50, 10) reads back as 10 to 50,
  // and (-5, -1) collapses to 0 to 0.
  struct {
    float a, b, lo, hi;
  } ranges[] = {{50, 10, 10, 50}, {-5, 20, 0, 20}, {-5, -1, 0, 0}};
  for (const auto& r : ranges) {
    model.setLODDistance(r.a, r.b);
    model.getLODDistance(lo, hi);
    EXPECT_EQ(lo, r.lo);
    EXPECT_EQ(hi, r.hi);
  }
  // Renaming to null gives an empty name, unlike constructing with null, which gives the
  // placeholder.
  model.rename(nullptr);
  EXPECT_EQ(model.getName(), "");
}

TEST(Model, SurfaceBoneAndLimitTables) {
  geom_object_c object("object"), other("other");
  surface_c* mine = object.addSurface(new surface_c("mine"));
  surface_c* foreign = other.addSurface(new surface_c("foreign"));
  // The model joins its object before anything is bound, because each binding is checked against
  // the model's owner.
  model_c* model = object.addModel(new model_c("m", cubeSource(), false, false));

  // Binding slot 3 alone makes 3 the highest index. The unbound slots below it, and indices
  // outside the table, read as null.
  model->setSurface(3, mine);
  EXPECT_EQ(model->getMaxSurfaceIndex(), 3);
  EXPECT_EQ(model->getSurface(0), nullptr);
  EXPECT_EQ(model->getSurface(3), mine);
  EXPECT_EQ(model->getSurface(4), nullptr);
  EXPECT_EQ(model->getSurface(-1), nullptr);
  // Clearing the only bound slot takes the highest index back to -1, not to 2, since slots 0 to 2
  // never held anything.
  model->setSurface(3, nullptr);
  EXPECT_EQ(model->getMaxSurfaceIndex(), -1);
  // A surface owned by another object is refused.
  model->setSurface(1, foreign);
  EXPECT_EQ(model->getMaxSurfaceIndex(), -1);
  model->setSurface(-2, mine);
  EXPECT_EQ(model->getMaxSurfaceIndex(), -1);

  entity_c bone("bone");
  bone.setOwner(&object);
  // Slot 0 takes no bone, although the same bone binds at slot 2.
  model->setBone(0, &bone);
  EXPECT_EQ(model->getMaxBoneIndex(), -1);
  model->setBone(2, &bone);
  EXPECT_EQ(model->getMaxBoneIndex(), 2);
  EXPECT_EQ(model->getBone(2), &bone);
  entity_c stray("stray");
  // An entity without the model's owner is not merely ignored: setting it also clears the bone
  // already in slot 2.
  model->setBone(2, &stray);
  EXPECT_EQ(model->getMaxBoneIndex(), -1);
  bone.setOwner(nullptr);

  // Slots that were never set read as limit -1 and offset 0, so -1 stands for no limit, and
  // setting it again below removes the limit of 10.
  EXPECT_EQ(model->getCountLimit(5), -1);
  EXPECT_EQ(model->getStartOffset(5), 0);
  model->setCountLimit(2, 10);
  EXPECT_EQ(model->getCountLimit(2), 10);
  EXPECT_EQ(model->getCountLimit(1), -1);
  model->setCountLimit(2, -1);
  model->setCountLimit(-1, 4);
  EXPECT_EQ(model->getCountLimit(2), -1);

  // A script names the slot: the last one binds, one past it (or far past it) does nothing.
  model->setSurface(65535, mine);
  EXPECT_EQ(model->getMaxSurfaceIndex(), 65535);
  EXPECT_EQ(model->getSurface(65535), mine);
  model->setSurface(65535, nullptr);
  // 65536 is one past the last slot, and 2147483647 is the largest int, where computing a table
  // size as index + 1 would overflow.
  for (int past : {65536, 2147483647}) {
    model->setSurface(past, mine);
    EXPECT_EQ(model->getMaxSurfaceIndex(), -1) << past;
    // The bone gets its proper owner back here, so that only the slot number can be the reason for
    // the refusal.
    bone.setOwner(&object);
    model->setBone(past, &bone);
    EXPECT_EQ(model->getMaxBoneIndex(), -1) << past;
    bone.setOwner(nullptr);
    model->setCountLimit(past, 4);
    EXPECT_EQ(model->getCountLimit(past), -1) << past;
  }

  // A model without an owner binds nothing.
  model_c loose("loose");
  loose.setSurface(0, mine);
  EXPECT_EQ(loose.getMaxSurfaceIndex(), -1);
}

TEST(Model, CountsAndBounds) {
  geometry_source_c source = cubeSource();
  source.addMesh(makeCubeMesh(4));
  model_c model("m", source, false, false);
  // Two cubes of 8 vertices and 12 triangles each give 16 and 24. The bounds cover both meshes, so
  // the larger cube, with edge 4, sets the maximum of 2.
  EXPECT_EQ(model.countVertices(), 16);
  EXPECT_EQ(model.countPrimitives(3), 24);
  EXPECT_EQ(model.computeBoundingBox().getMaximum(), vec3_c(2, 2, 2));
  EXPECT_FALSE(model_c("empty").computeBoundingBox().isValid());
}

TEST(Model, CopiesShareMeshesUntilModified) {
  model_c model("m", cubeSource(), false, false);
  model.setCountLimit(0, 6);
  model_c copy(model);
  EXPECT_EQ(copy.getCountLimit(0), 6);
  EXPECT_EQ(copy.getGeometrySource().getMeshes()[0], model.getGeometrySource().getMeshes()[0]);
  // Asking for modifiable meshes turns the copy dynamic and gives it meshes of its own, so the
  // write below leaves the original's corner at -0.5.
  geometry_source_c& meshes = copy.modifyMeshes();
  EXPECT_TRUE(copy.isDynamic());
  EXPECT_NE(meshes.getMeshes()[0], model.getGeometrySource().getMeshes()[0]);
  meshes.getMeshes()[0]->positions[0] = vec3_c(9, 9, 9);
  EXPECT_EQ(model.getGeometrySource().getMeshes()[0]->positions[0], vec3_c(-0.5f, -0.5f, -0.5f));
  // A dynamic model's copy gets meshes of its own at once.
  model_c second(copy);
  EXPECT_NE(second.getGeometrySource().getMeshes()[0], copy.getGeometrySource().getMeshes()[0]);
  EXPECT_EQ(second.getGeometrySource().getMeshes()[0]->positions[0], vec3_c(9, 9, 9));
}

TEST(Model, ResourcesComeFromTheCurrentRenderer) {
  model_c a("a", cubeSource(), false, true), b("b", cubeSource(), false, false);
  // With no current renderer an upload leaves the resource empty. This relies on earlier tests
  // having reset the current renderer.
  a.uploadResources();
  EXPECT_FALSE(a.getGeometryResource());

  recording_renderer_c renderer;
  renderer.becomeCurrent();
  a.uploadResources();
  b.uploadResources();
  ASSERT_TRUE(a.getGeometryResource());
  // One cache entry per source key.
  EXPECT_EQ(a.getGeometryResource(), b.getGeometryResource());
  model_c copy(a);
  EXPECT_EQ(copy.getGeometryResource(), a.getGeometryResource());

  // Modifying drops the shared resource; the next upload makes a private one.
  copy.modifyMeshes();
  EXPECT_FALSE(copy.getGeometryResource());
  EXPECT_EQ(copy.flush(), copy.getGeometryResource());
  ASSERT_TRUE(copy.getGeometryResource());
  EXPECT_NE(copy.getGeometryResource(), a.getGeometryResource());
  EXPECT_TRUE(static_cast<fake_geometry_c*>(copy.getGeometryResource().get())->dynamic);
  // The private resource exists by now, so this only marks the model as changed; the next flush
  // refills that same resource, which keeps the raw pointer taken below valid.
  copy.modifyMeshes();
  EXPECT_TRUE(copy.isChanged());
  // A refill that fails leaves the model changed, and the next flush tries again.
  auto* held = static_cast<fake_geometry_c*>(copy.getGeometryResource().get());
  held->refreshResult = false;
  copy.flush();
  EXPECT_TRUE(copy.isChanged());
  EXPECT_EQ(held->refreshes, 1);
  held->refreshResult = true;
  copy.flush();
  EXPECT_FALSE(copy.isChanged());
  EXPECT_EQ(held->refreshes, 2);

  // Another renderer's resource is replaced.
  {
    recording_renderer_c second;
    second.becomeCurrent();
    // The resource held so far belongs to the first renderer, so the upload must compare renderers
    // and not just test for null.
    a.uploadResources();
    EXPECT_EQ(a.getGeometryResource()->getRenderer(), &second);
    // Whatever came from the second renderer is released and flushed inside this block, before
    // that renderer is destroyed.
    a.freeResources();
    EXPECT_FALSE(a.getGeometryResource());
    b.freeResources();
    second.flushAll();
  }
  // The renderer made current in the block is gone, so the first one must be current again before
  // its remaining resources are released.
  renderer.becomeCurrent();
  copy.freeResources();
  renderer.flushAll();
  renderer_c::makeCurrent(nullptr);
}

// The second flag reaches the renderer's creation, through the cache for a static model and
// directly for a dynamic one. Each model has a source of its own, so that none finds another's.
TEST(Model, TheSecondFlagReachesTheRenderer) {
  recording_renderer_c renderer;
  renderer.becomeCurrent();
  const struct {
    const char* source;
    bool dynamic;
    bool secondFlag;
  } rows[] = {{"static on", false, true}, {"static off", false, false}, {"dynamic on", true, true}, {"dynamic off", true, false}};
  for (const auto& row : rows) {
    model_c model("m", cubeSource(row.source), row.dynamic, row.secondFlag);
    model.uploadResources();
    // The cast holds because the recording renderer creates its geometry as this fake type, which
    // keeps the flags it was given.
    auto* made = static_cast<fake_geometry_c*>(model.getGeometryResource().get());
    ASSERT_NE(made, nullptr) << row.source;
    EXPECT_EQ(made->dynamic, row.dynamic) << row.source;
    EXPECT_EQ(made->secondFlag, row.secondFlag) << row.source;
  }
  renderer.flushAll();
  renderer_c::makeCurrent(nullptr);
}

TEST(Model, ShadowVolumeModel) {
  // Neither a null model nor one without meshes yields a volume, so callers must expect null.
  EXPECT_EQ(model_c::createShadowVolume("none", nullptr), nullptr);
  model_c empty("empty");
  EXPECT_EQ(model_c::createShadowVolume("none", &empty), nullptr);
  model_c cube("cube", cubeSource("box"), false, false);
  std::unique_ptr<model_c> volume(model_c::createShadowVolume("shadow", &cube));
  ASSERT_TRUE(volume);
  EXPECT_EQ(volume->getName(), "shadow");
  EXPECT_EQ(volume->getType(), model_c::TYPE_SHADOW_VOLUME);
  EXPECT_EQ(volume->getGeometrySource().getName(), "box (shadow volume)");
  EXPECT_EQ(volume->getGeometrySource().getFormat(), vertex_format_c(1, 0, 1, 0, 0));
  EXPECT_FALSE(volume->isDynamic());
  EXPECT_TRUE(volume->getSecondFlag());
  // Each of the 12 triangles gets 3 vertices of its own, 36 in all. The indices are 36 for the
  // triangles plus 6 for each of the 18 shared edges: 36 + 108 = 144.
  EXPECT_EQ(volume->countVertices(), 36);
  EXPECT_EQ(volume->getGeometrySource().getMeshes()[0]->indices.size(), 144u);
}

TEST(Model, DestroyingAModelTakesItOutOfItsObject) {
  geom_object_c object("object");
  model_c* model = object.addModel(new model_c("m"));
  // A model that already has its place in an object is refused with null, not listed twice.
  EXPECT_EQ(object.addModel(model), nullptr);
  // Deleting the model directly also removes it from the object's list, so the object is left with
  // no pointer to it.
  delete model;
  EXPECT_EQ(object.countModels(), 0);
}

}  // namespace
