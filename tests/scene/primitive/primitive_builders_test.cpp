/*
 * Builds primitives through the geom_object_c factories, then follows each result from object to
 * model to geometry source and mesh, and from object to surface. A second test covers the
 * arguments for which a factory returns null. Each non-null result goes into a unique_ptr, so the
 * test deletes it on scope exit.
 */
#include <gtest/gtest.h>

#include <memory>

#include "render/geometry_source.h"
#include "scene/geom_object.h"
#include "scene/mesh.h"

namespace {

const color_c red(1, 0, 0);

TEST(PrimitiveBuilders, ObjectModelAndSurface)
{
  std::unique_ptr<geom_object_c> quad(geom_object_c::createQuad("floor", 2, 1, &red));
  // The ASSERT checks end the test here, before a null object is dereferenced or index 0 is read
  // from an empty list.
  ASSERT_TRUE(quad);
  EXPECT_EQ(quad->getName(), "floor");
  ASSERT_EQ(quad->countModels(), 1);
  ASSERT_EQ(quad->countSurfaces(), 1);
  model_c* model = quad->getModel(0);
  // The model is named after its shape, size 2 and one segment, while the object and its surface
  // take the caller's "floor".
  EXPECT_EQ(model->getName(), "(quad s=2 g=1)");
  EXPECT_EQ(model->getGeometrySource().getName(), "(quad s=2 g=1)");
  EXPECT_EQ(model->getGeometrySource().getFormat(), vertex_format_c(1, 0, 1, 0, 1, 1, 1));
  EXPECT_EQ(model->getType(), model_c::TYPE_GEOMETRY_DATA);
  EXPECT_FALSE(model->isDynamic());
  ASSERT_EQ(model->getGeometrySource().getMeshes().size(), 1u);
  EXPECT_TRUE(model->getGeometrySource().getMeshes()[0]->matchesFormat(model->getGeometrySource().getFormat()));

  surface_c* surface = quad->getSurface(0);
  // Compares pointers: model and object must share one surface, not equal copies.
  EXPECT_EQ(model->getSurface(0), surface);
  EXPECT_EQ(surface->getName(), "floor");
  EXPECT_EQ(surface->getAmbience(), red);
  EXPECT_EQ(surface->getDiffusion(), red);
  EXPECT_TRUE(surface->isLightingEnabled());
  EXPECT_FALSE(surface->isSmoothingEnabled());

  std::unique_ptr<geom_object_c> box(geom_object_c::createBox("crate", vec3_c(1, 2, 3), &red));
  ASSERT_TRUE(box);
  EXPECT_EQ(box->getModel(0)->getName(), "(box e=1x2x3)");
  EXPECT_TRUE(box->getSurface(0)->isLightingEnabled());
  // Flat-faced shapes leave smoothing off; the curved teapot below turns it on.
  EXPECT_FALSE(box->getSurface(0)->isSmoothingEnabled());

  std::unique_ptr<geom_object_c> teapot(geom_object_c::createTeapot("pot", 2, 2, &red));
  ASSERT_TRUE(teapot);
  EXPECT_TRUE(teapot->getSurface(0)->isSmoothingEnabled());
  // Omits the last two arguments, which the quad's format sets to 1.
  EXPECT_EQ(teapot->getModel(0)->getGeometrySource().getFormat(), vertex_format_c(1, 0, 1, 0, 0));
  EXPECT_TRUE(teapot->getModel(0)->getGeometrySource().getMeshes()[0]->matchesFormat(vertex_format_c(1, 0, 1, 0, 0)));
  EXPECT_NEAR(teapot->getBoundingBox().max.y, 3.15f, 1e-5f);
}

TEST(PrimitiveBuilders, RefusalsAndMissingColour)
{
  // The first radius may equal the second but not exceed it: 2 against 1 is refused, 1 against 1
  // builds.
  EXPECT_EQ(geom_object_c::createTorus("t", 2, 1, 8, 8, &red), nullptr);
  std::unique_ptr<geom_object_c> torus(geom_object_c::createTorus("t", 1, 1, 8, 8, &red));
  EXPECT_TRUE(torus);
  EXPECT_EQ(geom_object_c::createSphere("s", 1, 0, 4, &red), nullptr);
  EXPECT_EQ(geom_object_c::createSphere("s", -1, 4, 4, &red), nullptr);
  EXPECT_EQ(geom_object_c::createTeapot("p", 0, 4, &red), nullptr);
  EXPECT_EQ(geom_object_c::createBox("b", vec3_c(1, 1, 0), &red), nullptr);
  // From here the null colour alone causes refusal: a quad of 2 and 1 builds with a colour in the
  // test above.
  EXPECT_EQ(geom_object_c::createCylinder("c", 1, 2, 8, 1, nullptr), nullptr);
  EXPECT_EQ(geom_object_c::createQuad("q", 2, 1, nullptr), nullptr);
  std::unique_ptr<geom_object_c> cone(geom_object_c::createCone("c", 1, 2, 8, 1, &red));
  EXPECT_TRUE(cone);
}

}  // namespace
