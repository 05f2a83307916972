#include <cmath>
#include <vector>

#include "scene/entity.h"
#include "scene/height_field.h"
#include "tests/scene/physics/physics_fixture.h"

namespace {

class World : public physics_world_c {};

surface_parameters_c grip() {
  surface_parameters_c p;
  p.mu = 1.0f;
  return p;
}

TEST_F(World, BoxRestsOnATriangleMeshOnlyWithContactParameters) {
  for (bool withParameters : {true, false}) {
    world.reset(new world_c("world", -3, 8));
    SetUp();
    time = 0.0;
    live(new shape_c("ground", groundMesh(10.0f, 0.0f), false, false, world.get(), nullptr));
    rigid_body_c* body = new rigid_body_c("crate", world.get());
    live(new shape_c("crate box", aa_box_c(vec3_c(1, 1, 1)), world.get(), body));
    body->setPosition(vec3_c(0.0f, 1.5f, 0.0f));
    if (withParameters) world->setSurfaceParameters(0, 0, grip());
    run(3.0);
    const float y = body->getTransformation().y;
    if (withParameters) {
      EXPECT_NEAR(y, 0.5f, 0.02f);
      EXPECT_GT(body->getShape(0)->getContactCount(), 0u);
    } else {
      EXPECT_LT(y, -10.0f);
    }
  }
}

TEST_F(World, ShapesWithoutTableEntryRecordContactsButDoNotPush) {
  shape_c* ground = live(new shape_c("ground", aa_box_c(vec3_c(0, -1, 0), vec3_c(10, 0, 10)), world.get(), nullptr));
  rigid_body_c* body = new rigid_body_c("ball", world.get());
  shape_c* ball = live(new shape_c("ball", vec3_c(0, 0, 0), 0.5f, world.get(), body));
  body->setPosition(vec3_c(5.0f, 0.45f, 5.0f));
  run(0.01);
  ASSERT_GT(ball->getContactCount(), 0u);
  EXPECT_EQ(ball->getContactCollider(0), ground);
  EXPECT_EQ(ground->getContactCollider(0), ball);
  EXPECT_EQ(ball->getContactNormal(0), -ground->getContactNormal(0));
  run(0.5);
  EXPECT_LT(body->getTransformation().y, -0.5f);
}

TEST_F(World, ClosestHitSensorReportsTheNearestSurface) {
  live(new shape_c("low", aa_box_c(vec3_c(-1, 0, -1), vec3_c(1, 1, 1)), world.get(), nullptr));
  shape_c* high = live(new shape_c("high", aa_box_c(vec3_c(-1, 2, -1), vec3_c(1, 3, 1)), world.get(), nullptr));
  live(new shape_c("ground", groundMesh(10.0f, -1.0f), false, false, world.get(), nullptr));
  sensor_c* probe = live(new sensor_c("probe", vec3_c(0.2f, 5, 0.3f), vec3_c(0, -10, 0), world.get(), nullptr));
  probe->setClosestHit(true);
  run(0.01);
  EXPECT_EQ(probe->getHitCollider(), high);
  EXPECT_NEAR(probe->getHitDistance(), 2.0f, 1e-4f);
  EXPECT_NEAR(probe->getHitPosition().y, 3.0f, 1e-4f);
  EXPECT_NEAR(probe->getHitNormal().y, 1.0f, 1e-4f);

  // A ray too short to reach anything finds nothing, and the old hit is gone.
  probe->setRay(vec3_c(0.2f, 5, 0.3f), vec3_c(0, -1, 0));
  run(0.01);
  EXPECT_EQ(probe->getHitCollider(), nullptr);
  EXPECT_TRUE(std::isinf(probe->getHitDistance()));

  // Beside the boxes the ray meets the triangle mesh below them.
  probe->setRay(vec3_c(5, 5, 5), vec3_c(0, -20, 0));
  run(0.01);
  EXPECT_NEAR(probe->getHitDistance(), 6.0f, 1e-4f);
}

// Deleting the shape a sensor hit makes the sensor forget that hit at once; deleting another
// shape leaves it.
TEST_F(World, DeletingTheHitShapeClearsTheSensorsHit) {
  shape_c* box = live(new shape_c("box", aa_box_c(vec3_c(-1, 0, -1), vec3_c(1, 1, 1)), world.get(), nullptr));
  shape_c* aside = live(new shape_c("aside", aa_box_c(vec3_c(8, 0, 8), vec3_c(9, 1, 9)), world.get(), nullptr));
  sensor_c* probe = live(new sensor_c("probe", vec3_c(0, 5, 0), vec3_c(0, -10, 0), world.get(), nullptr));
  probe->setClosestHit(true);
  run(0.01);
  ASSERT_EQ(probe->getHitCollider(), box);
  delete aside;
  EXPECT_EQ(probe->getHitCollider(), box);
  delete box;
  EXPECT_EQ(probe->getHitCollider(), nullptr);
  EXPECT_TRUE(std::isinf(probe->getHitDistance()));
}

TEST_F(World, FirstContactSensorKeepsItsFirstHit) {
  live(new shape_c("a", aa_box_c(vec3_c(-1, 0, -1), vec3_c(1, 1, 1)), world.get(), nullptr));
  live(new shape_c("b", aa_box_c(vec3_c(-1, 2, -1), vec3_c(1, 3, 1)), world.get(), nullptr));
  sensor_c* probe = live(new sensor_c("probe", vec3_c(0, 5, 0), vec3_c(0, -10, 0), world.get(), nullptr));
  run(0.01);
  ASSERT_NE(probe->getHitCollider(), nullptr);
  const float first = probe->getHitDistance();
  EXPECT_TRUE(std::fabs(first - 2.0f) < 1e-4f || std::fabs(first - 4.0f) < 1e-4f);
  // Switching mode clears the hit; switching to the mode it has does not.
  probe->setClosestHit(false);
  EXPECT_NE(probe->getHitCollider(), nullptr);
  probe->setClosestHit(true);
  EXPECT_EQ(probe->getHitCollider(), nullptr);
}

TEST_F(World, ImpulseActsForOneStepForceUntilCleared) {
  world->setGravity(vec3_c(0, 0, 0));
  rigid_body_c* body = new rigid_body_c("puck", world.get());
  body->setMass(2.0f);
  body->addImpulse(vec3_c(4, 0, 0));
  run(0.1, 0.1);
  EXPECT_NEAR(body->getLinearVelocity().x, 2.0f, 1e-4f);
  run(0.1, 0.1);
  EXPECT_NEAR(body->getLinearVelocity().x, 2.0f, 1e-4f);

  body->addForce(vec3_c(0, 2, 0));
  run(0.5, 0.1);
  EXPECT_NEAR(body->getLinearVelocity().y, 0.5f, 1e-4f);
  body->clearForces();
  run(0.2, 0.1);
  EXPECT_NEAR(body->getLinearVelocity().y, 0.5f, 1e-4f);
}

TEST_F(World, ShortStepsAreSkippedAndAddUp) {
  EXPECT_TRUE(world->step(1.0));
  EXPECT_FALSE(world->step(1.0005));
  EXPECT_DOUBLE_EQ(world->getLastTime(), 1.0);
  EXPECT_TRUE(world->step(1.0015));
  EXPECT_NEAR(world->getStepLength(), 0.0015, 1e-12);
}

TEST_F(World, DisabledWorldIntegratesButKeepsOldContacts) {
  live(new shape_c("ground", aa_box_c(vec3_c(-10, -1, -10), vec3_c(10, 0, 10)), world.get(), nullptr));
  rigid_body_c* body = new rigid_body_c("ball", world.get());
  shape_c* ball = live(new shape_c("ball", vec3_c(0, 0, 0), 0.5f, world.get(), body));
  body->setPosition(vec3_c(0, 0.45f, 0));
  run(0.01);
  const unsigned contacts = ball->getContactCount();
  ASSERT_GT(contacts, 0u);
  world->enable(false);
  body->setPosition(vec3_c(0, 50, 0));
  run(0.1);
  EXPECT_EQ(ball->getContactCount(), contacts);
  EXPECT_LT(body->getTransformation().y, 50.0f);
}

TEST_F(World, SurfaceTableIgnoresOrderAndDropsDefaults) {
  world->setSurfaceParameters(7, 3, grip());
  ASSERT_NE(world->getSurfaceParameters(3, 7), nullptr);
  EXPECT_EQ(world->getSurfaceParameters(3, 7)->mu, 1.0f);
  world->setSurfaceParameters(3, 7, surface_parameters_c());
  EXPECT_EQ(world->getSurfaceParameters(7, 3), nullptr);
  world->setSurfaceParameters(3, 7, surface_parameters_c());
  EXPECT_EQ(world->getSurfaceParameters(7, 3), nullptr);

  surface_parameters_c p;
  p.mu = -1.0f;
  p.mu2 = 2.0f;
  p.bounce = 3.0f;
  p.slip1 = 0.5f;
  p.pyramidApprox2 = true;
  dSurfaceParameters s;
  p.fillSurface(s);
  EXPECT_EQ(s.mode, dContactMu2 | dContactBounce | dContactSlip1 | dContactApprox1_2);
  EXPECT_EQ(s.mu, 0.0);
  EXPECT_EQ(s.bounce, 1.0);
  dSurfaceParameters d;
  surface_parameters_c().fillSurface(d);
  EXPECT_EQ(d.mode, 0);
  EXPECT_TRUE(std::isinf(d.mu));
}

TEST_F(World, BodiesMoveTheirEntitiesAroundTheCentreOfMass) {
  world->setGravity(vec3_c(0, 0, 0));
  entity_c entity;
  rigid_body_c* body = new rigid_body_c("body", world.get());
  body->setCentreOfMass(vec3_c(0, 1, 0));
  body->attachEntity(&entity, false);
  body->setPosition(vec3_c(3, 4, 5));
  EXPECT_EQ(entity.getWorldTransformation().getTranslation(), vec3_c(3, 3, 5));
  // Placing from the entity puts the library body on the entity's centre-of-mass point.
  entity_c other;
  mat4x3_c m;
  m.setTranslation(vec3_c(1, 1, 1));
  other.setWorldTransformation(m, true, true);
  body->attachEntity(&other, true);
  EXPECT_EQ(body->getTransformation().getTranslation(), vec3_c(1, 2, 1));
  EXPECT_EQ(other.getWorldTransformation().getTranslation(), vec3_c(1, 1, 1));
}

TEST_F(World, FreeShapesCarryTheirEntity) {
  entity_c entity;
  shape_c* box = new shape_c("box", aa_box_c(vec3_c(1, 1, 1)), world.get(), nullptr);
  EXPECT_EQ(box->attachEntity(&entity, false), &entity);
  mat4x3_c m;
  m.setTranslation(vec3_c(0, 7, 0));
  box->setTransformation(m);
  EXPECT_EQ(entity.getWorldTransformation().getTranslation(), vec3_c(0, 7, 0));
  EXPECT_EQ(box->getTransformation().getTranslation(), vec3_c(0, 7, 0));

  rigid_body_c* body = new rigid_body_c("body", world.get());
  shape_c* carried = new shape_c("carried", aa_box_c(vec3_c(1, 1, 1)), world.get(), body);
  EXPECT_EQ(carried->attachEntity(&entity, true), nullptr);
  EXPECT_EQ(carried->getFollowedEntity(), nullptr);
}

}  // namespace

namespace {

class CarriedColliders : public physics_world_c {};

TEST_F(CarriedColliders, SensorOnABodyMovesWithIt) {
  world->setGravity(vec3_c(0, 0, 0));
  live(new shape_c("ground", aa_box_c(vec3_c(-5, -1, -5), vec3_c(5, 0, 5)), world.get(), nullptr));
  rigid_body_c* body = new rigid_body_c("drone", world.get());
  sensor_c* probe = live(new sensor_c("probe", vec3_c(0.5f, 0, 0), vec3_c(0, -10, 0), world.get(), body));
  probe->setClosestHit(true);
  body->setPosition(vec3_c(0, 5, 0));
  run(0.01);
  EXPECT_NEAR(probe->getHitDistance(), 5.0f, 1e-4f);
  EXPECT_NEAR(probe->getHitPosition().x, 0.5f, 1e-4f);
  body->setPosition(vec3_c(1, 3, 0));
  run(0.01);
  EXPECT_NEAR(probe->getHitDistance(), 3.0f, 1e-4f);
  EXPECT_NEAR(probe->getHitPosition().x, 1.5f, 1e-4f);
}

TEST_F(CarriedColliders, MeshHullOnABodyRestsOnTheGround) {
  live(new shape_c("ground", aa_box_c(vec3_c(-10, -1, -10), vec3_c(10, 0, 10)), world.get(), nullptr));
  rigid_body_c* body = new rigid_body_c("hull", world.get());
  live(new shape_c("hull", cubeMesh(-1.0f, 1.0f), true, true, world.get(), body));
  EXPECT_NEAR(body->getMass(), 8.0f, 1e-4f);
  world->setSurfaceParameters(0, 0, grip());
  body->setPosition(vec3_c(0, 2, 0));
  run(2.0);
  EXPECT_NEAR(body->getTransformation().y, 1.0f, 0.05f);
}

}  // namespace

namespace {

class Materials : public physics_world_c {
protected:
  // A crate of the material dropped onto ground of material 2; its height after two seconds.
  float crateHeightOn(unsigned _crateMaterial) {
    shape_c* ground = live(new shape_c("ground", groundMesh(10.0f, 0.0f), false, false, world.get(), nullptr));
    ground->material = 2;
    rigid_body_c* body = new rigid_body_c("crate", world.get());
    shape_c* crate = live(new shape_c("crate box", aa_box_c(vec3_c(1, 1, 1)), world.get(), body));
    crate->material = _crateMaterial;
    body->setPosition(vec3_c(0.0f, 1.5f, 0.0f));
    run(2.0);
    return body->getTransformation().y;
  }
};

}  // namespace

TEST_F(Materials, OnlyThePairOfBothMaterialsDecidesTheContact) {
  // Entries for (1, 2) and for each material with itself; none for (3, 2).
  world->setSurfaceParameters(2, 1, grip());
  world->setSurfaceParameters(1, 1, grip());
  world->setSurfaceParameters(2, 2, grip());
  EXPECT_NEAR(crateHeightOn(1), 0.5f, 0.02f);
}

TEST_F(Materials, APairWithoutAnEntryPassesThrough) {
  world->setSurfaceParameters(1, 2, grip());
  world->setSurfaceParameters(3, 3, grip());
  world->setSurfaceParameters(2, 2, grip());
  EXPECT_LT(crateHeightOn(3), -5.0f);
}

TEST_F(World, BodiesJoinedByAJointDoNotCollide) {
  world->setGravity(vec3_c(0, 0, 0));
  world->setSurfaceParameters(0, 0, grip());
  for (bool joined : {false, true}) {
    SCOPED_TRACE(joined ? "joined" : "free");
    rigid_body_c* a = new rigid_body_c("a", world.get());
    rigid_body_c* b = new rigid_body_c("b", world.get());
    shape_c* boxA = live(new shape_c("a box", aa_box_c(vec3_c(1, 1, 1)), world.get(), a));
    shape_c* boxB = live(new shape_c("b box", aa_box_c(vec3_c(1, 1, 1)), world.get(), b));
    a->setPosition(vec3_c(0.0f, 0.0f, 0.0f));
    b->setPosition(vec3_c(0.5f, 0.0f, 0.0f));  // overlapping by half
    dJointID hinge = nullptr;
    if (joined) {
      hinge = dJointCreateBall(world->getWorldId(), nullptr);
      dJointAttach(hinge, a->getBodyId(), b->getBodyId());
      dJointSetBallAnchor(hinge, 0.25, 0.0, 0.0);
    }
    run(0.01);
    // Free bodies meet and are pushed apart; joined ones pass through each other untouched.
    EXPECT_EQ(boxA->getContactCount() > 0, !joined);
    EXPECT_EQ(boxB->getContactCount() > 0, !joined);
    run(0.2);
    const float gap = b->getTransformation().x - a->getTransformation().x;
    if (joined)
      EXPECT_NEAR(gap, 0.5f, 1e-3f);
    else
      EXPECT_GT(gap, 0.6f);
    if (hinge) dJointDestroy(hinge);
    delete boxA;
    delete boxB;
    delete a;
    delete b;
  }
}

namespace {

// Rays straight down onto meshes whose triangles share edges and corners: a ray through a shared
// edge or corner, or along the mesh's outer edge, finds the surface like one through a triangle's
// middle, at the height the mesh has there.
class MeshEdges : public physics_world_c {
protected:
  static constexpr float X0 = 100.0f, Z0 = -350.0f, CELL = 125.0f, GROUND = 1.0f, PEAK = 100.0f;

  // The terrain's collision mesh of a 5 x 5 height field over 4 x 4 cells of CELL from (X0, Z0):
  // two blocks a side of eight triangles fanned round the block's middle. A block's middle and the
  // field's middle are corners of eight triangles, the middle of a side shared by two blocks one of
  // four. Flat at GROUND, or with the field's middle raised to GROUND + PEAK.
  static q7e::mesh_c terrain(bool _peak) {
    image_c image(5, 5, FORMAT_L8);
    for (int j = 0; j < 5; ++j)
      for (int i = 0; i < 5; ++i) image.getPixels()[size_t(j) * image.getRowSize() + size_t(i)] = 0;
    if (_peak) image.getPixels()[2 * image.getRowSize() + 2] = 255;
    const height_field_c field(aa_box_c(vec3_c(X0, GROUND, Z0), vec3_c(X0 + 4 * CELL, GROUND + PEAK, Z0 + 4 * CELL)),
                               image);
    q7e::mesh_c mesh;
    EXPECT_TRUE(field.buildMesh(mesh, false));
    return mesh;
  }

  // 2 x 2 cells of CELL from (X0, Z0) at GROUND, each split along the same diagonal: their shared
  // corner in the middle is a corner of six triangles. The half keeps the three triangles on the
  // (X0, Z0) side of the diagonal through that corner, whose outer edge runs along it.
  static q7e::mesh_c diagonalGrid(bool _half) {
    q7e::mesh_c m(PRIMITIVE_TRIANGLES);
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i < 3; ++i) m.positions.push_back({X0 + CELL * float(i), GROUND, Z0 + CELL * float(j)});
    for (uint32_t j = 0; j < 2; ++j) {
      for (uint32_t i = 0; i < 2; ++i) {
        const uint32_t a = j * 3 + i, b = a + 1, c = a + 4, d = a + 3;
        if (!_half || i + j == 0) m.indices.insert(m.indices.end(), {a, d, b, d, c, b});
        else if (i + j == 1) m.indices.insert(m.indices.end(), {a, d, b});
      }
    }
    return m;
  }

  // A point of the grids in cells from (X0, Z0).
  static float x(float _i) { return X0 + CELL * _i; }
  static float z(float _j) { return Z0 + CELL * _j; }
};

TEST_F(MeshEdges, RaysThroughSharedEdgesAndCornersFindTheSurface) {
  enum fixture_e { FLAT, PEAKED, DIAGONAL, HALF };
  struct row_s {
    const char* name;
    fixture_e fixture;
    float x, z;
    bool hit;
    float height;  // of the surface where the ray meets it
  } rows[] = {
      {"inside a triangle", FLAT, x(0.3f), z(0.6f), true, GROUND},
      {"inside a triangle of the grid", DIAGONAL, x(0.3f), z(0.2f), true, GROUND},
      {"edge between blocks", FLAT, x(2.0f), z(0.37f), true, GROUND},
      {"edge inside a block", FLAT, x(1.0f), z(3.37f), true, GROUND},
      {"diagonal edge of a block", FLAT, x(0.4242f), z(3.5758f), true, GROUND},
      {"other diagonal edge of a block", FLAT, x(2.697f), z(2.697f), true, GROUND},
      {"diagonal edge of the grid", DIAGONAL, x(0.6f), z(0.4f), true, GROUND},
      {"corner of four triangles", FLAT, x(2.0f), z(1.0f), true, GROUND},
      {"corner of six triangles", DIAGONAL, x(1.0f), z(1.0f), true, GROUND},
      {"corner of eight triangles", FLAT, x(1.0f), z(3.0f), true, GROUND},
      {"outer edge", FLAT, x(0.0f), z(1.37f), true, GROUND},
      {"far outer edge", DIAGONAL, x(1.3f), z(2.0f), true, GROUND},
      {"outer corner", FLAT, x(4.0f), z(0.0f), true, GROUND},
      {"outer diagonal edge", HALF, x(0.6f), z(1.4f), true, GROUND},
      // Inside the mesh's bounds, but off its triangles.
      {"a centimetre past the outer diagonal edge", HALF, x(0.6f) + 0.007f, z(1.4f) + 0.007f, false, 0.0f},
      {"half a millimetre past the outer diagonal edge", HALF, x(0.6f) + 0.00035f, z(1.4f) + 0.00035f, false, 0.0f},
      // Round the peak the triangles slope differently: the ray meets a corner or a sloping edge
      // where it is, not where a neighbouring ray meets one of the triangles.
      {"peak", PEAKED, x(2.0f), z(2.0f), true, GROUND + PEAK},
      {"sloping edge to the peak", PEAKED, x(2.0f), z(1.37f), true, GROUND + 0.37f * PEAK},
      {"sloping diagonal edge to the peak", PEAKED, x(1.4242f), z(1.4242f), true, GROUND + 0.4242f * PEAK},
  };
  for (const row_s& row : rows) {
    SCOPED_TRACE(row.name);
    world.reset(new world_c("world", -3, 8));
    SetUp();
    const q7e::mesh_c mesh = row.fixture >= DIAGONAL ? diagonalGrid(row.fixture == HALF) : terrain(row.fixture == PEAKED);
    shape_c* shape = live(new shape_c("mesh", mesh, false, false, world.get(), nullptr));
    sensor_c* probe = live(new sensor_c("probe", vec3_c(row.x, 200.0f, row.z), vec3_c(0, -300.0f, 0), world.get(), nullptr));
    probe->setClosestHit(true);
    run(0.01);
    if (!row.hit) {
      EXPECT_EQ(probe->getHitCollider(), nullptr);
      continue;
    }
    EXPECT_EQ(probe->getHitCollider(), shape);
    if (!probe->getHitCollider()) continue;
    EXPECT_NEAR(probe->getHitDistance(), 200.0f - row.height, 2e-4f);
    EXPECT_NEAR(probe->getHitPosition().x, row.x, 2e-4f);
    EXPECT_NEAR(probe->getHitPosition().y, row.height, 2e-4f);
    EXPECT_NEAR(probe->getHitPosition().z, row.z, 2e-4f);
    if (row.fixture != PEAKED) EXPECT_NEAR(probe->getHitNormal().y, 1.0f, 1e-4f);
  }
}

// Turned and moved, the mesh's corners and the middles of its edges lie where the rays cast at them
// round off: each ray still finds the surface, at the corner's or edge's own height, near the
// world's origin and 30 km away from it (where a single-precision coordinate is 2 mm coarse).
// (Not the four corners of the whole field: turned, they are the extremes of the mesh's bounds,
// and a ray that rounds off outside those meets nothing.)
TEST_F(MeshEdges, RaysThroughEveryCornerAndEdgeOfATurnedMeshFindIt) {
  const q7e::mesh_c mesh = terrain(true);
  std::vector<vec3_c> points;
  for (size_t n = 0; n < 25; ++n)
    if (n != 0 && n != 4 && n != 20 && n != 24) points.push_back(mesh.positions[n]);
  for (size_t n = 0; n < mesh.indices.size(); n += 3)
    for (size_t k = 0; k < 3; ++k)
      points.push_back((mesh.positions[mesh.indices[n + k]] + mesh.positions[mesh.indices[n + (k + 1) % 3]]) * 0.5f);

  struct place_s {
    vec3_c offset;
    float tolerance;
  } places[] = {{vec3_c(-37.3f, 2.5f, 61.7f), 2e-4f}, {vec3_c(-20037.3f, 2.5f, 30061.7f), 4e-3f}};
  for (const place_s& place : places) {
    SCOPED_TRACE(place.offset.x);
    world.reset(new world_c("world", -3, 8));
    SetUp();
    shape_c* shape = live(new shape_c("mesh", mesh, false, false, world.get(), nullptr));
    mat4x3_c placement;
    placement.setRotation(1, 0.5f);
    placement.getTranslation() = place.offset;
    shape->setTransformation(placement);
    std::vector<sensor_c*> probes;
    std::vector<vec3_c> placed;
    for (const vec3_c& point : points) {
      placed.emplace_back();
      placed.back().setProduct(point, placement);
      probes.push_back(
          live(new sensor_c("probe", placed.back() + vec3_c(0, 300.0f, 0), vec3_c(0, -400.0f, 0), world.get(), nullptr)));
      probes.back()->setClosestHit(true);
    }
    run(0.01);
    for (size_t n = 0; n < points.size(); ++n) {
      SCOPED_TRACE(n);
      EXPECT_EQ(probes[n]->getHitCollider(), shape);
      EXPECT_NEAR(probes[n]->getHitPosition().y, placed[n].y, place.tolerance);
    }
  }
}

// A sensor carried by a body (placed through its own offset) finds the corner of a mesh moved
// away from where its triangles lie.
TEST_F(MeshEdges, CarriedSensorFindsAMovedMeshsCorner) {
  world->setGravity(vec3_c(0, 0, 0));
  shape_c* shape = live(new shape_c("mesh", terrain(false), false, false, world.get(), nullptr));
  mat4x3_c moved;
  moved.setIdentity();
  moved.setTranslation(vec3_c(-X0, 4.0f, -Z0));
  shape->setTransformation(moved);
  rigid_body_c* body = new rigid_body_c("drone", world.get());
  sensor_c* probe = live(new sensor_c("probe", vec3_c(0, -1, 0), vec3_c(0, -100, 0), world.get(), body));
  probe->setClosestHit(true);
  body->setPosition(vec3_c(2 * CELL, 51.0f, CELL));
  run(0.01);
  ASSERT_EQ(probe->getHitCollider(), shape);
  EXPECT_NEAR(probe->getHitDistance(), 50.0f - (GROUND + 4.0f), 2e-4f);
  EXPECT_NEAR(probe->getHitPosition().x, 2 * CELL, 2e-4f);
  EXPECT_NEAR(probe->getHitPosition().z, CELL, 2e-4f);
}

}  // namespace
