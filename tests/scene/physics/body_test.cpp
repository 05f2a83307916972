#include <cmath>
#include <functional>
#include <stdexcept>

#include "tests/foundation/stream_capture.h"
#include "tests/scene/physics/physics_fixture.h"

namespace {

class Bodies : public physics_world_c {};

TEST(MeshMass, UnitCube) {
  dMass m;
  computeMeshMass(physics_world_c::cubeMesh(0.0f, 1.0f), m);
  EXPECT_NEAR(m.mass, 1.0, 1e-9);
  EXPECT_NEAR(m.c[0], 0.5, 1e-9);
  EXPECT_NEAR(m.c[1], 0.5, 1e-9);
  EXPECT_NEAR(m.c[2], 0.5, 1e-9);
  EXPECT_NEAR(m.I[0], 1.0 / 6, 1e-9);
  EXPECT_NEAR(m.I[5], 1.0 / 6, 1e-9);
  EXPECT_NEAR(m.I[1], 0.0, 1e-9);
  EXPECT_NEAR(m.I[6], 0.0, 1e-9);

  // Inside out: no positive volume, no mass.
  q7e::mesh_c inverted = physics_world_c::cubeMesh(0.0f, 1.0f);
  for (size_t n = 0; n < inverted.indices.size(); n += 3) std::swap(inverted.indices[n + 1], inverted.indices[n + 2]);
  computeMeshMass(inverted, m);
  EXPECT_EQ(m.mass, 0.0);
}

TEST_F(Bodies, MassFromShapes) {
  rigid_body_c* body = new rigid_body_c("body", world.get());
  body->updateMass();
  EXPECT_FLOAT_EQ(body->getMass(), 1.0f);
  EXPECT_EQ(body->getInertia(), mat3x3_c(1, 0, 0, 0, 1, 0, 0, 0, 1));

  // A 2 x 2 x 2 box of density 1 centred at (0, 1, 0), and a closed mesh cube of volume 8 at +-1.
  new shape_c("box", aa_box_c(vec3_c(-1, 0, -1), vec3_c(1, 2, 1)), world.get(), body);
  EXPECT_FLOAT_EQ(body->getMass(), 8.0f);
  EXPECT_EQ(body->getCentreOfMass(), vec3_c(0, 1, 0));
  shape_c* hull = new shape_c("hull", cubeMesh(-1.0f, 1.0f), true, true, world.get(), body);
  EXPECT_NEAR(hull->getPlacedMass().mass, 8.0, 1e-5);
  EXPECT_NEAR(hull->getPlacedMass().c[2], 0.0, 1e-6);
  EXPECT_FLOAT_EQ(body->getMass(), 16.0f);
  EXPECT_EQ(body->getCentreOfMass(), vec3_c(0, 0.5f, 0));
  hull->setMass(2.0f);
  EXPECT_FLOAT_EQ(body->getMass(), 10.0f);
  // The inertia scales with the mass: the cube's m (2² + 2²) / 12 goes from 8 x 8 / 12 to 2 x 8 / 12.
  for (const dMass* m : {&hull->getOwnMass(), &hull->getPlacedMass()})
    for (int i : {0, 5, 10}) EXPECT_NEAR(m->I[i], 2.0 * 8 / 12, 1e-5) << i;

  delete hull;
  EXPECT_EQ(body->getShapeCount(), 1u);
  EXPECT_FLOAT_EQ(body->getMass(), 8.0f);

  body->setInertia(mat3x3_c(1, 2, 3, 9, 4, 5, 9, 9, 6));
  EXPECT_FALSE(body->isMassFromShapes());
  EXPECT_EQ(body->getInertia(), mat3x3_c(1, 2, 3, 2, 4, 5, 3, 5, 6));
}

// A closed 1 × 2 × 3 box mesh centred at (5, 6, 7): the shape's copy is mirrored in z, so its own
// mass (density 1) is 6 at (5, 6, −7), with the box's inertia about its centre carried to the
// shape's origin. An offset whose rows turn x into y and y into −x, moved by (1, 2, 3), carries the
// centre to 5·(0, 1, 0) + 6·(−1, 0, 0) − 7·(0, 0, 1) + (1, 2, 3) = (−5, 7, −4).
TEST_F(Bodies, OffCentreMeshMassAndARotatedOffset) {
  q7e::mesh_c box = cubeMesh(0.0f, 1.0f);
  for (vec3_c& p : box.positions) p = vec3_c(4.5f + p.x, 5.0f + 2.0f * p.y, 5.5f + 3.0f * p.z);
  rigid_body_c* body = new rigid_body_c("body", world.get());
  shape_c* hull = new shape_c("hull", box, false, true, world.get(), body);
  const dMass& own = hull->getOwnMass();
  EXPECT_NEAR(own.mass, 6.0, 1e-4);
  EXPECT_NEAR(own.c[0], 5.0, 1e-4);
  EXPECT_NEAR(own.c[1], 6.0, 1e-4);
  EXPECT_NEAR(own.c[2], -7.0, 1e-4);
  // About the centre: m(b² + c²)/12 and so on; about the origin the parallel-axis terms add.
  const double ixx = 6.0 * (4 + 9) / 12 + 6.0 * (36 + 49), iyy = 6.0 * (1 + 9) / 12 + 6.0 * (25 + 49),
               izz = 6.0 * (1 + 4) / 12 + 6.0 * (25 + 36);
  EXPECT_NEAR(own.I[0], ixx, 1e-2);
  EXPECT_NEAR(own.I[5], iyy, 1e-2);
  EXPECT_NEAR(own.I[10], izz, 1e-2);
  EXPECT_NEAR(own.I[1], -6.0 * 5 * 6, 1e-2);   // −m·cx·cy
  EXPECT_NEAR(own.I[2], -6.0 * 5 * -7, 1e-2);  // −m·cx·cz

  mat4x3_c offset;
  offset.setIdentity();
  offset.getRow(0) = vec3_c(0, 1, 0);
  offset.getRow(1) = vec3_c(-1, 0, 0);
  offset.getRow(2) = vec3_c(0, 0, 1);
  offset.getTranslation() = vec3_c(1, 2, 3);
  hull->setTransformation(offset);
  const dMass& placed = hull->getPlacedMass();
  EXPECT_NEAR(placed.mass, 6.0, 1e-4);
  EXPECT_NEAR(placed.c[0], -5.0, 1e-4);
  EXPECT_NEAR(placed.c[1], 7.0, 1e-4);
  EXPECT_NEAR(placed.c[2], -4.0, 1e-4);
  delete body;
}

TEST_F(Bodies, MassesTheLibraryWouldRefuseAreKeptFromIt) {
  rigid_body_c* body = new rigid_body_c("body", world.get());
  // A mesh shape without computed mass and one without triangles have no mass at all.
  shape_c* flat = new shape_c("flat", groundMesh(1.0f, 0.0f), false, false, world.get(), body);
  shape_c* empty = new shape_c("empty", q7e::mesh_c(PRIMITIVE_TRIANGLES), false, true, world.get(), body);
  EXPECT_EQ(empty->getMeshCopy(), nullptr);
  EXPECT_EQ(empty->getOwnMass().mass, 0.0);
  EXPECT_EQ(flat->getOwnMass().mass, 0.0);
  EXPECT_FLOAT_EQ(body->getMass(), 0.0f);
  dMass libraryMass;
  dBodyGetMass(body->getBodyId(), &libraryMass);
  EXPECT_EQ(libraryMass.mass, 1.0);
  body->setMass(0.0f);
  run(0.1);
}

TEST_F(Bodies, DeletingABodyLeavesItsCollidersBehind) {
  rigid_body_c* body = new rigid_body_c("body", world.get());
  shape_c* box = new shape_c("box", aa_box_c(vec3_c(1, 1, 1)), world.get(), body);
  sensor_c* ray = new sensor_c("ray", vec3_c(0, 0, 0), vec3_c(0, 0, 1), world.get(), body);
  EXPECT_EQ(dGeomGetBody(box->getOuterGeom()), body->getBodyId());
  delete body;
  EXPECT_EQ(box->getBody(), nullptr);
  EXPECT_EQ(ray->getBody(), nullptr);
  EXPECT_EQ(dGeomGetBody(box->getOuterGeom()), nullptr);
  EXPECT_TRUE(world->getBodies().empty());
}

TEST_F(Bodies, OffCentreShapesAreWrappedOnce) {
  shape_c* centred = new shape_c("c", aa_box_c(vec3_c(1, 1, 1)), world.get(), nullptr);
  EXPECT_NE(dGeomGetClass(centred->getOuterGeom()), dGeomTransformClass);
  shape_c* moved = new shape_c("m", vec3_c(0, 2, 0), 1.0f, world.get(), nullptr);
  EXPECT_EQ(dGeomGetClass(moved->getOuterGeom()), dGeomTransformClass);
  EXPECT_EQ(dGeomGetClass(moved->getGeom()), dSphereClass);
  const dGeomID wrapper = moved->getOuterGeom();
  moved->setCategoryBits(5);
  moved->setTransformation(mat4x3_c(1, 0, 0, 0, 1, 0, 0, 0, 1, 3, 3, 3));
  EXPECT_EQ(moved->getOuterGeom(), wrapper);
  EXPECT_EQ(dGeomGetCategoryBits(moved->getGeom()), 5u);
  EXPECT_EQ(moved->getCategoryBits(), 5u);
  EXPECT_FALSE(moved->isEnabled());

  // Bits given before the wrapping pass to the wrapper (a new transform geometry has every bit set).
  rigid_body_c* body = new rigid_body_c("body", world.get());
  shape_c* carried = new shape_c("carried", aa_box_c(vec3_c(1, 1, 1)), world.get(), body);
  ASSERT_NE(dGeomGetClass(carried->getOuterGeom()), dGeomTransformClass);
  carried->setCategoryBits(5);
  carried->setCollideBits(6);
  carried->setTransformation(mat4x3_c(1, 0, 0, 0, 1, 0, 0, 0, 1, 3, 3, 3));
  ASSERT_EQ(dGeomGetClass(carried->getOuterGeom()), dGeomTransformClass);
  EXPECT_EQ(dGeomGetCategoryBits(carried->getOuterGeom()), 5u);
  EXPECT_EQ(dGeomGetCollideBits(carried->getOuterGeom()), 6u);
  delete body;
}

TEST_F(Bodies, ContactListsForgetOneColliderKeepingOrder) {
  shape_c* s = new shape_c("s", aa_box_c(vec3_c(1, 1, 1)), world.get(), nullptr);
  shape_c* a = new shape_c("a", aa_box_c(vec3_c(1, 1, 1)), world.get(), nullptr);
  shape_c* b = new shape_c("b", aa_box_c(vec3_c(1, 1, 1)), world.get(), nullptr);
  for (collider_c* c : {static_cast<collider_c*>(a), static_cast<collider_c*>(b), static_cast<collider_c*>(b),
                        static_cast<collider_c*>(a), static_cast<collider_c*>(b)})
    s->recordContact(c, float(s->getContactCount()), vec3_c(float(s->getContactCount()), 0, 0), vec3_c(0, 1, 0));
  s->forgetContacts(b);
  ASSERT_EQ(s->getContactCount(), 2u);
  EXPECT_EQ(s->getContactCollider(1), a);
  EXPECT_EQ(s->getContactPosition(1), vec3_c(3, 0, 0));
  EXPECT_EQ(s->getContactCollider(2), nullptr);
  EXPECT_EQ(s->getContactNormal(7), vec3_c(0, 0, 0));
  // Deleting a shape makes the whole tree forget it.
  delete a;
  EXPECT_EQ(s->getContactCount(), 0u);
  world->forgetContacts(nullptr);
}

TEST_F(Bodies, NestedSpacesCollideAndDeleteTheirChildren) {
  space_c* inner = live(new space_c("inner", -3, 8, world.get()));
  shape_c* ground = live(new shape_c("ground", aa_box_c(vec3_c(-5, -1, -5), vec3_c(5, 0, 5)), inner, nullptr));
  sensor_c* probe = live(new sensor_c("probe", vec3_c(0, 3, 0), vec3_c(0, -5, 0), world.get(), nullptr));
  run(0.01);
  EXPECT_EQ(probe->getHitCollider(), ground);
  EXPECT_NEAR(probe->getHitDistance(), 3.0f, 1e-4f);
  EXPECT_EQ(inner->getChildren().size(), 1u);
  delete inner;  // takes the ground with it; the probe's hit stays until the next step
  EXPECT_EQ(world->getChildren().size(), 1u);
  run(0.01);
  EXPECT_EQ(probe->getHitCollider(), nullptr);
}

TEST_F(Bodies, SensorRays) {
  sensor_c* zero = new sensor_c("zero", vec3_c(1, 2, 3), vec3_c(0, 0, 0), world.get(), nullptr);
  vec3_c origin, direction;
  zero->getRay(origin, direction);
  EXPECT_EQ(origin, vec3_c(1, 2, 3));
  EXPECT_EQ(direction, vec3_c(0, 0, 0));
  EXPECT_EQ(dGeomRayGetLength(zero->getGeom()), 0.0);

  rigid_body_c* body = new rigid_body_c("body", world.get());
  sensor_c* carried = new sensor_c("carried", vec3_c(0, 1, 0), vec3_c(0, 0, 4), world.get(), body);
  EXPECT_EQ(dGeomGetClass(carried->getOuterGeom()), dGeomTransformClass);
  carried->getRay(origin, direction);
  EXPECT_EQ(direction, vec3_c(0, 0, 4));
  carried->setRay(vec3_c(0, 0, 0), vec3_c(3, 0, 0));
  carried->getRay(origin, direction);
  EXPECT_EQ(direction, vec3_c(3, 0, 0));
}

// The stored unit direction is the math library's normalisation of the ray, to the last bit
// (a factor rounded to float before multiplying differs on about half of all rays).
TEST_F(Bodies, SensorDirectionIsTheLibraryNormalisation) {
  sensor_c* sensor = new sensor_c("probe", vec3_c(0, 0, 0), vec3_c(0, 0, 1), world.get(), nullptr);
  const vec3_c directions[] = {{0.3f, -1.7f, 2.9f},   {123.25f, 0.001f, -7.5f}, {-0.6f, 0.8f, 0.1f},
                               {5.5f, 5.5f, 5.5f},    {1e-3f, 2e-3f, -3e-3f},   {-40.0f, 0.7f, 13.1f},
                               {0.9f, 0.05f, -0.45f}, {17.0f, -3.3f, 0.25f}};
  for (const vec3_c& d : directions) {
    sensor->setRay(vec3_c(1, 2, 3), d);
    vec3_c unit = d;
    unit.normalize();
    vec3_c origin, direction;
    sensor->getRay(origin, direction);
    const vec3_c expected = unit * float(dGeomRayGetLength(sensor->getGeom()));
    EXPECT_EQ(direction.x, expected.x) << d.x;
    EXPECT_EQ(direction.y, expected.y) << d.x;
    EXPECT_EQ(direction.z, expected.z) << d.x;
  }
}

// The weld flag decides whether the mirrored copy of a mesh is welded: two triangles sharing an
// edge, written out as six vertices, keep six or become four.
TEST_F(Bodies, MeshShapeWeldsItsCopyOnlyWhenAsked) {
  q7e::mesh_c pair(PRIMITIVE_TRIANGLES);
  pair.positions = {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
  for (bool weld : {false, true}) {
    shape_c* shape = new shape_c("pair", pair, weld, false, world.get(), nullptr);
    ASSERT_NE(shape->getMeshCopy(), nullptr);
    EXPECT_EQ(shape->getMeshCopy()->positions.size(), weld ? 4u : 6u) << weld;
    EXPECT_EQ(shape->getMeshCopy()->indices.size(), 6u) << weld;
    for (const vec3_c& p : shape->getMeshCopy()->positions) EXPECT_EQ(p.z, -1.0f);
    delete shape;
  }
}

// A box shape is moved to its centre when any component of the centre is 2^-23 or more away from
// zero; a smaller centre leaves the offset alone.
TEST_F(Bodies, BoxCentreThresholdIsTwoToTheMinus23) {
  const float small = std::ldexp(1.0f, -24), threshold = std::ldexp(1.0f, -23);
  const struct {
    float centre;
    bool moved;
  } cases[] = {{small, false}, {threshold, true}, {-threshold, true}, {0.0f, false}};
  for (const auto& c : cases) {
    rigid_body_c* body = new rigid_body_c("body", world.get());
    shape_c* shape =
        new shape_c("box", aa_box_c(vec3_c(c.centre - 0.5f, -1, -1), vec3_c(c.centre + 0.5f, 1, 1)), world.get(), body);
    EXPECT_EQ(shape->getTransformation().getTranslation().x, c.moved ? c.centre : 0.0f) << c.centre;
    delete body;
  }
}

// The collision triangles lie where the mesh lies, also for a mesh that is not symmetric in z: a
// floor at y = 0 over z from 2 to 4 is found by a ray down at z = 3, not at z = -3.
TEST_F(Bodies, MeshShapeTrianglesLieWhereTheMeshLies) {
  q7e::mesh_c floor(PRIMITIVE_TRIANGLES);
  floor.positions = {{-1, 0, 2}, {-1, 0, 4}, {1, 0, 4}, {1, 0, 2}};
  floor.indices = {0, 1, 2, 0, 2, 3};
  shape_c* shape = live(new shape_c("floor", floor, false, false, world.get(), nullptr));
  sensor_c* over = live(new sensor_c("over", vec3_c(0, 5, 3), vec3_c(0, -10, 0), world.get(), nullptr));
  sensor_c* mirrored = live(new sensor_c("mirrored", vec3_c(0, 5, -3), vec3_c(0, -10, 0), world.get(), nullptr));
  run(0.01);
  EXPECT_EQ(over->getHitCollider(), shape);
  EXPECT_NEAR(over->getHitDistance(), 5.0f, 1e-4f);
  EXPECT_EQ(mirrored->getHitCollider(), nullptr);
}

// A new collider of every kind is disabled, with category and collide bits 0, also inside a
// wrapping transform: it takes part in no pair until game code gives it bits.
TEST_F(Bodies, NewCollidersAreDisabledWithNoBits) {
  rigid_body_c* body = new rigid_body_c("body", world.get());
  const struct {
    const char* what;
    collider_c* collider;
  } cases[] = {
      {"space", new space_c("space", -3, 8, world.get())},
      {"centred box", new shape_c("box", aa_box_c(vec3_c(1, 1, 1)), world.get(), nullptr)},
      {"moved sphere", new shape_c("sphere", vec3_c(0, 2, 0), 1.0f, world.get(), nullptr)},
      {"box on a body", new shape_c("carried", aa_box_c(vec3_c(1, 1, 1)), world.get(), body)},
      {"mesh", new shape_c("mesh", groundMesh(1.0f, 0.0f), false, false, world.get(), nullptr)},
      {"free ray", new sensor_c("ray", vec3_c(0, 0, 0), vec3_c(0, 0, 1), world.get(), nullptr)},
      {"carried ray", new sensor_c("carried ray", vec3_c(0, 0, 0), vec3_c(0, 0, 1), world.get(), body)},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(c.collider->isEnabled()) << c.what;
    EXPECT_EQ(c.collider->getCategoryBits(), 0u) << c.what;
    EXPECT_EQ(c.collider->getCollideBits(), 0u) << c.what;
    EXPECT_EQ(dGeomGetCategoryBits(c.collider->getGeom()), 0u) << c.what;
    EXPECT_EQ(dGeomGetCollideBits(c.collider->getGeom()), 0u) << c.what;
  }
  delete body;
}

// Moving a shape drops the contacts it recorded; a shape on a body too.
TEST_F(Bodies, SetTransformationForgetsTheContacts) {
  rigid_body_c* body = new rigid_body_c("body", world.get());
  shape_c* other = new shape_c("other", aa_box_c(vec3_c(1, 1, 1)), world.get(), nullptr);
  for (rigid_body_c* owner : {static_cast<rigid_body_c*>(nullptr), body}) {
    shape_c* shape = new shape_c("moved", aa_box_c(vec3_c(1, 1, 1)), world.get(), owner);
    shape->recordContact(other, 0.1f, vec3_c(1, 0, 0), vec3_c(0, 1, 0));
    shape->recordContact(other, 0.2f, vec3_c(2, 0, 0), vec3_c(0, 1, 0));
    shape->setTransformation(mat4x3_c(1, 0, 0, 0, 1, 0, 0, 0, 1, 3, 3, 3));
    EXPECT_EQ(shape->getContactCount(), 0u) << (owner ? "on a body" : "free");
    EXPECT_TRUE(shape->contactDepths.empty());
    EXPECT_TRUE(shape->contactPositions.empty());
    EXPECT_TRUE(shape->contactNormals.empty());
  }
  delete body;
}

// A sensor's hit is cleared by forgetting every collider (null) or the collider hit, and by a new
// ray; forgetting another collider keeps it. Below a space, forgetting null clears every sensor.
TEST_F(Bodies, SensorHitsAreClearedByForgettingAndByANewRay) {
  shape_c* target = new shape_c("target", aa_box_c(vec3_c(1, 1, 1)), world.get(), nullptr);
  shape_c* other = new shape_c("other", aa_box_c(vec3_c(1, 1, 1)), world.get(), nullptr);
  space_c* inner = new space_c("inner", -3, 8, world.get());
  sensor_c* deep = new sensor_c("deep", vec3_c(0, 0, 0), vec3_c(0, -1, 0), inner, nullptr);
  sensor_c* sensor = new sensor_c("probe", vec3_c(0, 0, 0), vec3_c(0, -1, 0), world.get(), nullptr);
  auto cleared = [](const sensor_c* _s) {
    return _s->getHitCollider() == nullptr && std::isinf(_s->getHitDistance()) &&
           _s->getHitPosition() == vec3_c(0, 0, 0) && _s->getHitNormal() == vec3_c(0, 0, 0);
  };
  const struct {
    const char* what;
    std::function<void()> action;
    bool clears;
  } cases[] = {
      {"forget another collider", [&] { sensor->forgetContacts(other); }, false},
      {"forget the collider hit", [&] { sensor->forgetContacts(target); }, true},
      {"forget every collider", [&] { sensor->forgetContacts(nullptr); }, true},
      {"a new ray", [&] { sensor->setRay(vec3_c(1, 1, 1), vec3_c(0, -2, 0)); }, true},
      {"the world forgets every collider", [&] { world->forgetContacts(nullptr); }, true},
  };
  for (const auto& c : cases) {
    sensor->offerHit(target, 0.5f, vec3_c(0, -0.5f, 0), vec3_c(0, 1, 0));
    deep->offerHit(target, 0.5f, vec3_c(0, -0.5f, 0), vec3_c(0, 1, 0));
    ASSERT_FALSE(cleared(sensor));
    c.action();
    EXPECT_EQ(cleared(sensor), c.clears) << c.what;
  }
  EXPECT_TRUE(cleared(deep));
}

// The library ray looks for the first contact exactly when the sensor does not keep the closest
// hit. Offered hits: in closest-hit mode a new one replaces the stored one only when strictly
// nearer; in first-contact mode the first one stays.
TEST_F(Bodies, SensorHitModes) {
  shape_c* a = new shape_c("a", aa_box_c(vec3_c(1, 1, 1)), world.get(), nullptr);
  shape_c* b = new shape_c("b", aa_box_c(vec3_c(1, 1, 1)), world.get(), nullptr);
  sensor_c* sensor = new sensor_c("probe", vec3_c(0, 0, 0), vec3_c(0, -10, 0), world.get(), nullptr);
  const struct {
    bool closest;
    float second;
    bool replaced;
  } rows[] = {{true, 1.5f, true}, {true, 2.0f, false}, {true, 2.5f, false}, {false, 1.5f, false}};
  for (const auto& r : rows) {
    sensor->setClosestHit(r.closest);
    EXPECT_EQ(dGeomRayGetFirstContact(sensor->getGeom()), r.closest ? 0 : 1) << r.closest;
    EXPECT_EQ(dGeomRayGetClosestHit(sensor->getGeom()), r.closest ? 1 : 0) << r.closest;
    sensor->forgetContacts(nullptr);
    sensor->offerHit(a, 2.0f, vec3_c(0, -2, 0), vec3_c(0, 1, 0));
    sensor->offerHit(b, r.second, vec3_c(0, -r.second, 0), vec3_c(0, 1, 0));
    EXPECT_EQ(sensor->getHitCollider(), r.replaced ? b : a) << r.closest << " " << r.second;
    EXPECT_EQ(sensor->getHitDistance(), r.replaced ? r.second : 2.0f) << r.closest << " " << r.second;
  }
}

// A wrapped geometry placed with no offset (an identity offset on its body) goes back to the
// identity inside its wrapper: no rotation, no translation.
TEST_F(Bodies, AnIdentityOffsetPutsTheWrappedGeometryBackToTheIdentity) {
  rigid_body_c* body = new rigid_body_c("body", world.get());
  shape_c* shape = new shape_c("box", aa_box_c(vec3_c(-1, 1, -1), vec3_c(1, 3, 1)), world.get(), body);
  ASSERT_EQ(dGeomGetClass(shape->getOuterGeom()), dGeomTransformClass);
  mat4x3_c turned;
  turned.setIdentity();
  turned.getRow(0) = vec3_c(0, 1, 0);
  turned.getRow(1) = vec3_c(-1, 0, 0);
  turned.getTranslation() = vec3_c(4, 5, 6);
  shape->setTransformation(turned);
  ASSERT_EQ(dGeomGetPosition(shape->getGeom())[0], 4.0);
  mat4x3_c identity;
  identity.setIdentity();
  shape->setTransformation(identity);
  EXPECT_EQ(dGeomGetClass(shape->getOuterGeom()), dGeomTransformClass);
  const dReal* at = dGeomGetPosition(shape->getGeom());
  EXPECT_EQ(at[0], 0.0);
  EXPECT_EQ(at[1], 0.0);
  EXPECT_EQ(at[2], 0.0);
  const dReal* r = dGeomGetRotation(shape->getGeom());
  const dReal expected[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  for (int n = 0; n < 12; ++n) EXPECT_EQ(r[n], expected[n]) << n;
  delete body;
}

TEST_F(Bodies, MeshShapeRefusesIndicesPastTheVertices) {
  q7e::mesh_c bad = groundMesh(1.0f, 0.0f);
  bad.indices[4] = 9;
  rigid_body_c* body = new rigid_body_c("body", world.get());
  try {
    new shape_c("bad", bad, false, true, world.get(), body);
    FAIL() << "accepted";
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), shapeMeshIndexError);
  }
  EXPECT_TRUE(world->getChildren().size() == 0u);
  EXPECT_EQ(body->getShapeCount(), 0u);
}

// Nothing that is not finite reaches the library, whose rotation update would stop the process on
// it, and no speed past the bounds: a body flying at (1, 2, 3) turning at (0, 0.5, 0) without
// gravity is handed each bad value, flown 0.1 s, and reports it once on the log.
TEST_F(Bodies, ValuesThatAreNotFiniteOrTooFastNeverReachTheLibrary) {
  const float nan = std::nanf(""), inf = INFINITY;
  struct row {
    const char* name;
    std::function<void(rigid_body_c&)> hand;
    vec3_c position, linear, angular;
    const char* line;
  };
  const vec3_c flown(0.1f, 0.2f, 0.3f), v(1, 2, 3), w(0, 0.5f, 0);
  mat4x3_c broken;
  broken.setIdentity();
  broken.getRow(1).y = nan;
  const row rows[] = {
      {"linear NaN", [&](rigid_body_c& _b) { _b.setLinearVelocity(vec3_c(0, nan, 0)); }, flown, v, w,
       "a linear velocity that is not finite is passed over"},
      {"angular infinite", [&](rigid_body_c& _b) { _b.setAngularVelocity(vec3_c(inf, 0, 0)); }, flown, v, w,
       "an angular velocity that is not finite is passed over"},
      {"too fast", [&](rigid_body_c& _b) { _b.setLinearVelocity(vec3_c(3e5f, 4e5f, 0)); },
       vec3_c(6000, 8000, 0), vec3_c(6e4f, 8e4f, 0), w, "a speed of 500000 is cut to 100000"},
      {"largest floats", [&](rigid_body_c& _b) { _b.setLinearVelocity(vec3_c(3e38f, 0, 0)); },
       vec3_c(10000, 0, 0), vec3_c(1e5f, 0, 0), w, "a speed of 3e+38 is cut to 100000"},
      {"spinning too fast", [&](rigid_body_c& _b) { _b.setAngularVelocity(vec3_c(0, 3000, 4000)); }, flown, v,
       vec3_c(0, 600, 800), "an angular speed of 5000 is cut to 1000"},
      {"position NaN", [&](rigid_body_c& _b) { _b.setPosition(vec3_c(nan, 0, 0)); }, flown, v, w,
       "a position that is not finite is passed over"},
      {"rotation NaN", [&](rigid_body_c& _b) { _b.setTransformation(broken); }, flown, v, w,
       "a transformation that is not finite is passed over"},
      {"force NaN", [&](rigid_body_c& _b) { _b.addForce(vec3_c(nan, 0, 0)); }, flown, v, w,
       "a force that is not finite is dropped"},
      {"impulse infinite", [&](rigid_body_c& _b) { _b.addImpulse(vec3_c(0, -inf, 0)); }, flown, v, w,
       "a force that is not finite is dropped"},
      {"torque infinite", [&](rigid_body_c& _b) { _b.addTorque(vec3_c(0, inf, 0)); }, flown, v, w,
       "a torque that is not finite is dropped"},
      // From rest, 1e7 adds 1e5 a step of 0.01 s: the library moves the body by the step's 1000, then
      // 2000 a step, at 2e5 each time before the speed is cut back to 1e5.
      {"pushed too fast",
       [&](rigid_body_c& _b) {
         _b.setLinearVelocity(vec3_c(0, 0, 0));
         _b.addForce(vec3_c(1e7f, 0, 0));
       },
       vec3_c(19000, 0, 0), vec3_c(1e5f, 0, 0), w, "a speed of 200000 is cut to 100000"},
      // The largest force on a mass of 1e-5 would fly the body past the float range in one step.
      {"flung past the floats",
       [&](rigid_body_c& _b) {
         _b.setMass(1e-5f);
         _b.addForce(vec3_c(1e38f, 0, 0));
       },
       vec3_c(0, 0, 0), vec3_c(0, 0, 0), vec3_c(0, 0, 0),
       "a step that left it nowhere finite; it is put back where it was, at rest"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    world.reset(new world_c("world", -3, 8));
    world->enable(true);
    world->setGravity(vec3_c(0, -9.81f, 0));
    world->step(time = 0.0);
    rigid_body_c* body = new rigid_body_c("plane", world.get());
    body->setGravityMode(false);
    body->setLinearVelocity(v);
    body->setAngularVelocity(w);
    log_capture_c log;
    r.hand(*body);
    run(0.1);
    const dReal* p = dBodyGetPosition(body->getBodyId());
    const dReal* q = dBodyGetQuaternion(body->getBodyId());
    for (int n = 0; n < 3; ++n) EXPECT_NEAR(r.position.data()[n], p[n], 1e-3 + 1e-5 * std::fabs(r.position.data()[n]));
    for (int n = 0; n < 4; ++n) EXPECT_TRUE(std::isfinite(q[n]));
    const vec3_c linear = body->getLinearVelocity(), angular = body->getAngularVelocity();
    for (int n = 0; n < 3; ++n) {
      EXPECT_NEAR(r.linear.data()[n], linear.data()[n], 1e-3f + 1e-5f * std::fabs(r.linear.data()[n]));
      EXPECT_NEAR(r.angular.data()[n], angular.data()[n], 1e-3f);
    }
    // Once in the world, however often it comes.
    r.hand(*body);
    run(0.02);
    EXPECT_EQ(std::string("physics: body \"plane\": ") + r.line + "\n", log.str());
  }
}

// The library stops the process on a rotation it cannot make orthonormal and on a place whose cell
// of the space does not fit an integer: a rotation part without volume (nothing, rows or axes
// alike or nearly so) and a place beyond half the integer cells at the space's smallest
// level (2^30 eighths for level -3: 134217728) are refused, the body staying where it was. A
// rotation of another scale, even on one axis, has volume: the library takes it as the rotation
// it scales.
TEST_F(Bodies, RotationsWithoutVolumeAndPlacesBeyondTheSpaceNeverReachTheLibrary) {
  const float s = std::sqrt(0.5f);
  const char* const ROTATION = "a rotation without volume is passed over";
  const char* const PLACE = "a place beyond 1.34218e+08 is passed over";
  struct row {
    const char* name;
    std::function<void(rigid_body_c&)> hand;
    const char* line;  // null: taken
    mat4x3_c placed;   // where the body is afterwards
  };
  const mat4x3_c start(0, 0, -1, 0, 1, 0, 1, 0, 0, 5, 6, 7);
  auto transformed = [](const mat4x3_c& _m) { return [=](rigid_body_c& _b) { _b.setTransformation(_m); }; };
  const row rows[] = {
      {"all zero", transformed(mat4x3_c(0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3)), ROTATION, start},
      {"three equal rows", transformed(mat4x3_c(s, s, 0, s, s, 0, s, s, 0, 1, 2, 3)), ROTATION, start},
      {"two axes alike", transformed(mat4x3_c(1, 1, 0, 0, 0, 1, 0, 0, 0, 1, 2, 3)), ROTATION, start},
      {"one row zero", transformed(mat4x3_c(1, 0, 0, 0, 0, 0, 0, 0, 1, 1, 2, 3)), ROTATION, start},
      {"two axes a ten-millionth apart", transformed(mat4x3_c(1, 1, 0, 0, 1e-7f, 0, 0, 0, 1, 1, 2, 3)), ROTATION, start},
      {"place beyond the cells", transformed(mat4x3_c(1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 1.35e8f, 0)), PLACE, start},
      {"position beyond the cells", [](rigid_body_c& _b) { _b.setPosition(vec3_c(-3e38f, 0, 0)); }, PLACE, start},
      {"scaled by two", transformed(mat4x3_c(0, 0, -2, 0, 2, 0, 2, 0, 0, 1, 2, 3)), nullptr,
       mat4x3_c(0, 0, -1, 0, 1, 0, 1, 0, 0, 1, 2, 3)},
      {"an axis shrunk to a ten-millionth", transformed(mat4x3_c(1, 0, 0, 0, 1, 0, 0, 0, 1e-7f, 1, 2, 3)), nullptr,
       mat4x3_c(1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 2, 3)},
      {"at the last cell taken", transformed(mat4x3_c(1, 0, 0, 0, 1, 0, 0, 0, 1, 134217728.0f, 0, 0)), nullptr,
       mat4x3_c(1, 0, 0, 0, 1, 0, 0, 0, 1, 134217728.0f, 0, 0)},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    world.reset(new world_c("world", -3, 8));
    world->enable(true);
    rigid_body_c* body = new rigid_body_c("plane", world.get());
    body->setGravityMode(false);
    live(new shape_c("box", aa_box_c(vec3_c(-1, -1, -1), vec3_c(1, 1, 1)), world.get(), body));
    body->setTransformation(start);
    EXPECT_DOUBLE_EQ(134217728.0, body->maxCoordinate());
    log_capture_c log;
    r.hand(*body);
    // The space sorts the body into its cells and the library turns it: neither stops the process.
    world->step(time += 0.01);
    const mat4x3_c& placed = body->getTransformation();
    for (int n = 0; n < mat4x3_c::ELEMENTS; ++n)
      EXPECT_NEAR(r.placed.data()[n], placed.data()[n], 1e-5 * std::max(1.0f, std::fabs(r.placed.data()[n])));
    EXPECT_EQ(r.line ? std::string("physics: body \"plane\": ") + r.line + "\n" : std::string(), log.str());
  }
  // The smallest cells of another space set the bound.
  world.reset(new world_c("world", 0, 8));
  rigid_body_c coarse("coarse", world.get());
  EXPECT_DOUBLE_EQ(1073741824.0, coarse.maxCoordinate());
}

// A mass record that is not finite is kept from the library like one that is not positive.
TEST_F(Bodies, MassesThatAreNotFiniteAreKeptFromTheLibrary) {
  rigid_body_c* body = new rigid_body_c("body", world.get());
  mat3x3_c huge;
  huge.setIdentity();
  huge.a = INFINITY;
  for (const std::function<void()>& hand : std::vector<std::function<void()>>{
           [&] { body->setMass(INFINITY); }, [&] { body->setMass(std::nanf("")); },
           [&] { body->setInertia(huge); }, [&] { body->setCentreOfMass(vec3_c(0, std::nanf(""), 0)); }}) {
    body->setMass(2.0f);
    body->setInertia(mat3x3_c(1, 0, 0, 0, 1, 0, 0, 0, 1));
    body->setCentreOfMass(vec3_c(0, 0, 0));
    hand();
    dMass libraryMass;
    dBodyGetMass(body->getBodyId(), &libraryMass);
    EXPECT_EQ(libraryMass.mass, 2.0);
    EXPECT_EQ(libraryMass.I[0], 1.0);
    run(0.02);
    const dReal* p = dBodyGetPosition(body->getBodyId());
    EXPECT_TRUE(std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]));
  }
}

}  // namespace
