#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "scene/controller.h"
#include "scene/entity.h"
#include "tests/scene/stream_fixture.h"

namespace {

const float halfPi = 1.57079632679f;

void expectNear(const mat4x3_c& _a, const mat4x3_c& _b, float _tolerance = 1e-5f) {
  for (int i = 0; i < mat4x3_c::ELEMENTS; ++i) EXPECT_NEAR(_a.data()[i], _b.data()[i], _tolerance) << "element " << i;
}

void expectNear(const mat3x3_c& _a, const mat3x3_c& _b, float _tolerance = 1e-5f) {
  for (int i = 0; i < mat3x3_c::ELEMENTS; ++i) EXPECT_NEAR(_a.data()[i], _b.data()[i], _tolerance) << "element " << i;
}

void expectNear(const vec3_c& _a, const vec3_c& _b, float _tolerance = 1e-5f) {
  EXPECT_NEAR(_a.x, _b.x, _tolerance);
  EXPECT_NEAR(_a.y, _b.y, _tolerance);
  EXPECT_NEAR(_a.z, _b.z, _tolerance);
}

mat4x3_c translation(float _x, float _y, float _z) { return mat4x3_c(1, 0, 0, 0, 1, 0, 0, 0, 1, _x, _y, _z); }

// Entities in one stand-in group (the groups own nothing here).
struct family_t {
  entity_c group{"group"};
  entity_c parent{"parent"};
  entity_c child{"child"};
  family_t() {
    parent.setOwner(&group);
    child.setOwner(&group);
  }
};

}  // namespace

TEST(Entity, Construction) {
  entity_c e;
  EXPECT_EQ(e.getFlags(), 0xF0000u);
  EXPECT_STREQ(e.getClassName(), "entity_c");
  EXPECT_EQ(e.getClassId(), fourCC("ENTT"));
  mat4x3_c identity;
  identity.setIdentity();
  EXPECT_EQ(e.getLocalTransformation(), identity);
  EXPECT_EQ(e.getWorldTransformation(), identity);
  EXPECT_EQ(e.getInverseWorldTransformation(), identity);
  EXPECT_TRUE(e.isWorldIdentityScale());
  EXPECT_EQ(e.getOwner(), nullptr);
  EXPECT_EQ(e.getParent(), nullptr);
  EXPECT_EQ(e.getChild(0), nullptr);
}

TEST(Entity, LocalMatrixScalesRotatesThenMoves) {
  entity_c e;
  e.setTranslation(vec3_c(1, 2, 3));
  e.setRotation(hpb_c(halfPi, 0, 0));  // forward +Z turns to +X
  e.setScale(vec3_c(2, 2, 2));
  expectNear(e.getLocalTransformation(), mat4x3_c(0, 0, -2, 0, 2, 0, 2, 0, 0, 1, 2, 3));
  EXPECT_FALSE(e.isLocalIdentityScale());
  EXPECT_TRUE(e.isLocalUniformScale());
  expectNear(e.getLocalDirection(), vec3_c(2, 0, 0));
  expectNear(e.getLocalPosition(), vec3_c(1, 2, 3));
  // The inverse undoes the matrix; the orientation keeps directions and normals apart from scale.
  mat4x3_c product;
  product.setProduct(e.getWorldTransformation(), e.getInverseWorldTransformation());
  expectNear(product, translation(0, 0, 0));
  expectNear(e.getWorldOrientation(), mat3x3_c(0, 0, -0.5f, 0, 0.5f, 0, 0.5f, 0, 0));
  expectNear(e.getInverseWorldOrientation(), mat3x3_c(0, 0, 2, 0, 2, 0, -2, 0, 0));

  // Negative scale components count as 0; neither scale bit is set.
  e.setRotation(hpb_c(0, 0, 0));
  e.setScale(vec3_c(2, -1, 2));
  expectNear(e.getLocalTransformation(), mat4x3_c(2, 0, 0, 0, 0, 0, 0, 0, 2, 1, 2, 3));
  EXPECT_FALSE(e.isLocalIdentityScale());
  EXPECT_FALSE(e.isLocalUniformScale());
  EXPECT_FALSE(e.isWorldUniformScale());

  // An uneven scale is applied before the turn: x doubled, then +X turned to -Z.
  e.setRotation(hpb_c(halfPi, 0, 0));
  e.setScale(vec3_c(2, 1, 1));
  expectNear(e.getLocalTransformation(), mat4x3_c(0, 0, -2, 0, 1, 0, 1, 0, 0, 1, 2, 3));
}

TEST(Entity, RigidWorldUsesTheTransposedInverse) {
  entity_c e;
  e.setTranslation(vec3_c(5, 0, 0));
  e.setRotation(hpb_c(halfPi, 0, 0));
  EXPECT_TRUE(e.isWorldIdentityScale());
  expectNear(e.getInverseWorldTransformation(), mat4x3_c(0, 0, 1, 0, 1, 0, -1, 0, 0, 0, 0, -5));
  expectNear(e.getWorldOrientation(), mat3x3_c(e.getWorldTransformation().getRotationPart()));
  expectNear(e.getWorldDirection(), vec3_c(1, 0, 0));
}

TEST(Entity, RotationModes) {
  entity_c e;
  e.setTranslation(vec3_c(0, 0, 0));
  e.setRotation(hpb_c(0, 0, halfPi));
  // Target mode: heading and pitch look at the point, the bank stays.
  e.setTargetPosition(vec3_c(10, 0, 0));
  EXPECT_TRUE(e.getFlags() & entity_c::target_mode);
  mat4x3_c expected;
  // The angles of a direction come from the math library's arc functions: within 2^-11.
  expected.setRotation(hpb_c(halfPi, 0, halfPi));
  expectNear(e.getLocalTransformation(), expected, 1e-3f);
  e.setTargetPosition(vec3_c(0, -10, 10));  // down and ahead: pitch +45 degrees
  expected.setRotation(hpb_c(0, halfPi / 2, halfPi));
  expectNear(e.getLocalTransformation(), expected, 1e-3f);

  const quat_c q(vec3_c(0, 1, 0), 0.7f);
  e.setQuaternion(q);
  EXPECT_FALSE(e.getFlags() & entity_c::target_mode);
  EXPECT_TRUE(e.getFlags() & entity_c::quaternion_mode);
  expected.setRotation(q);
  expectNear(e.getLocalTransformation(), expected);
  // Angles after a quaternion leave quaternion mode.
  e.setRotation(hpb_c(0.4f, 0, 0));
  EXPECT_FALSE(e.getFlags() & entity_c::quaternion_mode);
  expected.setRotation(hpb_c(0.4f, 0, 0));
  expectNear(e.getLocalTransformation(), expected);
  e.setQuaternion(q);

  e.setTargetPosition(vec3_c(1, 1, 1));
  EXPECT_FALSE(e.getFlags() & entity_c::quaternion_mode);
  e.setRotation(hpb_c(0.1f, 0.2f, 0.3f));
  EXPECT_FALSE(e.getFlags() & (entity_c::target_mode | entity_c::quaternion_mode));
  expected.setRotation(hpb_c(0.1f, 0.2f, 0.3f));
  expectNear(e.getLocalTransformation(), expected);
}

TEST(Entity, WorldThroughAParentChain) {
  entity_c group("group"), a("a"), b("b"), c("c");
  for (entity_c* e : {&a, &b, &c}) e->setOwner(&group);
  EXPECT_EQ(b.setParent(&a), &a);
  EXPECT_EQ(c.setParent(&b), &b);
  a.setTranslation(vec3_c(10, 0, 0));
  a.setRotation(hpb_c(halfPi, 0, 0));
  b.setTranslation(vec3_c(0, 0, 5));
  b.setScale(3);
  c.setTranslation(vec3_c(0, 1, 1));
  // b sits 5 ahead of a, which faces +X: (15, 0, 0); c is 1 up and 1 ahead in b's space scaled 3.
  expectNear(b.getWorldPosition(), vec3_c(15, 0, 0));
  expectNear(c.getWorldPosition(), vec3_c(18, 3, 0));
  EXPECT_FALSE(c.isWorldIdentityScale());
  EXPECT_TRUE(c.isWorldUniformScale());
  expectNear(c.getWorldTransformation(), mat4x3_c(0, 0, -3, 0, 3, 0, 3, 0, 0, 18, 3, 0));

  // Moving the top of the chain flags every descendant.
  a.setTranslation(vec3_c(0, 0, 0));
  EXPECT_TRUE(c.getFlags() & entity_c::world_dirty);
  expectNear(c.getWorldPosition(), vec3_c(8, 3, 0));
  EXPECT_EQ(a.countChildren(), 1);
  EXPECT_EQ(a.getChild(0), &b);
}

TEST(Entity, TargetUnderAParent) {
  // The parent stands at (0, 0, 10) turned to face +X; the child sits 2 along the parent's +Z and
  // looks at a point 5 along the parent's +X, that is at the parent's -Z: heading 90 degrees.
  family_t f;
  f.child.setParent(&f.parent);
  f.parent.setTranslation(vec3_c(0, 0, 10));
  f.parent.setRotation(hpb_c(halfPi, 0, 0));
  f.child.setTranslation(vec3_c(0, 0, 2));
  f.child.setTargetPosition(vec3_c(5, 0, 2));
  // Local: rows (0, 0, -1), (0, 1, 0), (1, 0, 0), translation (0, 0, 2). World = local x parent.
  expectNear(f.child.getLocalTransformation(), mat4x3_c(0, 0, -1, 0, 1, 0, 1, 0, 0, 0, 0, 2), 1e-3f);
  expectNear(f.child.getWorldTransformation(), mat4x3_c(-1, 0, 0, 0, 1, 0, 0, 0, -1, 2, 0, 10), 1e-3f);
  expectNear(f.child.getWorldDirection(), vec3_c(0, 0, -1), 1e-3f);
  // Moving the child keeps it looking at the point.
  f.child.setTranslation(vec3_c(5, 0, 0));
  expectNear(f.child.getLocalDirection(), vec3_c(0, 0, 1), 1e-3f);
}

TEST(Entity, GroupsAndParents) {
  // A group that has an owner itself places its members; a root group does not.
  entity_c root("root"), nested("nested"), a("a"), b("b");
  nested.setOwner(&root);
  nested.setTranslation(vec3_c(100, 0, 0));
  a.setOwner(&nested);
  b.setOwner(&nested);
  a.setTranslation(vec3_c(1, 0, 0));
  expectNear(a.getWorldPosition(), vec3_c(101, 0, 0));
  // With a parent, the parent's world replaces the group's.
  b.setTranslation(vec3_c(0, 2, 0));
  b.setParent(&a);
  expectNear(b.getWorldPosition(), vec3_c(101, 2, 0));

  entity_c loose("loose");
  loose.setTranslation(vec3_c(0, 0, 7));
  root.setTranslation(vec3_c(50, 50, 50));
  loose.setOwner(&root);
  expectNear(loose.getWorldPosition(), vec3_c(0, 0, 7));  // the root group places nothing
}

TEST(Entity, SetParentRules) {
  family_t f;
  entity_c stranger("stranger"), lone("lone");
  EXPECT_EQ(f.child.setParent(&f.parent), &f.parent);
  EXPECT_EQ(f.child.setParent(&f.child), nullptr);  // itself: detaches
  EXPECT_EQ(f.parent.countChildren(), 0);
  EXPECT_EQ(f.child.setParent(&stranger), nullptr);  // another owner
  EXPECT_EQ(lone.setParent(&f.parent), nullptr);    // no owner
  EXPECT_EQ(f.child.setParent(&f.parent), &f.parent);
  EXPECT_EQ(f.child.setParent(&f.parent), &f.parent);
  EXPECT_EQ(f.parent.countChildren(), 1);
  // The parent it has already: nothing happens, the children keep their order and nothing is
  // flagged.
  entity_c sibling("sibling");
  sibling.setOwner(&f.group);
  sibling.setParent(&f.parent);
  f.child.flush();
  ASSERT_FALSE(f.child.getFlags() & entity_c::world_dirty);
  EXPECT_EQ(f.child.setParent(&f.parent), &f.parent);
  ASSERT_EQ(f.parent.countChildren(), 2);
  EXPECT_EQ(f.parent.getChild(0), &f.child);
  EXPECT_EQ(f.parent.getChild(1), &sibling);
  EXPECT_FALSE(f.child.getFlags() & entity_c::world_dirty);
  sibling.setParent(nullptr);
  // A descendant cannot become the parent: the loop would never end.
  EXPECT_EQ(f.parent.setParent(&f.child), nullptr);
  EXPECT_EQ(f.child.getParent(), &f.parent);
  EXPECT_EQ(f.child.setParent(nullptr), nullptr);
  EXPECT_EQ(f.parent.countChildren(), 0);
}

TEST(Entity, DeletingANodeDetachesItsLinks) {
  entity_c group("group");
  auto* top = new entity_c("top");
  auto* middle = new entity_c("middle");
  entity_c leaf("leaf");
  for (entity_c* e : {top, middle, &leaf}) e->setOwner(&group);
  middle->setParent(top);
  leaf.setParent(middle);
  middle->setTranslation(vec3_c(0, 4, 0));
  leaf.setTranslation(vec3_c(1, 0, 0));
  expectNear(leaf.getWorldPosition(), vec3_c(1, 4, 0));

  delete middle;
  EXPECT_EQ(top->countChildren(), 0);
  EXPECT_EQ(leaf.getParent(), nullptr);
  expectNear(leaf.getWorldPosition(), vec3_c(1, 0, 0));  // world recomputed without the parent
  EXPECT_EQ(leaf.setParent(top), top);
  delete top;
  EXPECT_EQ(leaf.getParent(), nullptr);
}

TEST(Entity, LocalAndWorldMatricesSetByHand) {
  family_t f;
  f.child.setParent(&f.parent);
  f.parent.setTranslation(vec3_c(0, 10, 0));
  // The matrix set replaces one the position would have rebuilt.
  f.child.setTranslation(vec3_c(5, 5, 5));
  f.child.setLocalTransformation(translation(3, 0, 0), true, true);
  expectNear(f.child.getLocalTransformation(), translation(3, 0, 0));
  expectNear(f.child.getWorldPosition(), vec3_c(3, 10, 0));

  const mat4x3_c world(0, 2, 0, -2, 0, 0, 0, 0, 2, 7, 8, 9);
  f.parent.setWorldTransformation(world, false, true);
  EXPECT_TRUE(f.child.getFlags() & entity_c::world_dirty);
  EXPECT_EQ(f.parent.getWorldTransformation(), world);
  EXPECT_FALSE(f.parent.isWorldIdentityScale());
  mat4x3_c product;
  product.setProduct(world, f.parent.getInverseWorldTransformation());
  expectNear(product, translation(0, 0, 0));
  expectNear(f.child.getWorldPosition(), vec3_c(7, 14, 9));
  // The next setter goes back to the local matrix.
  f.parent.setTranslation(vec3_c(0, 20, 0));
  expectNear(f.parent.getWorldPosition(), vec3_c(0, 20, 0));
  expectNear(f.child.getWorldPosition(), vec3_c(3, 20, 0));
}

// A world matrix set by hand lasts until the local matrix is rebuilt, even by a query.
TEST(Entity, RebuildingTheLocalMatrixDropsAWorldSetByHand) {
  entity_c e;
  e.setTranslation(vec3_c(1, 2, 3));
  e.setWorldTransformation(translation(7, 8, 9), true, true);
  expectNear(e.getWorldPosition(), vec3_c(7, 8, 9));
  expectNear(e.getLocalPosition(), vec3_c(1, 2, 3));
  expectNear(e.getWorldPosition(), vec3_c(1, 2, 3));
}

// A new parent or a new group moves an entity whose world matrix was up to date.
TEST(Entity, NewLinksMoveACleanEntity) {
  entity_c root("root"), nested("nested"), parent("parent"), e("e");
  nested.setOwner(&root);
  nested.setTranslation(vec3_c(100, 0, 0));
  parent.setOwner(&nested);
  parent.setTranslation(vec3_c(0, 10, 0));
  e.setTranslation(vec3_c(1, 0, 0));
  expectNear(e.getWorldPosition(), vec3_c(1, 0, 0));
  e.setOwner(&nested);
  expectNear(e.getWorldPosition(), vec3_c(101, 0, 0));
  e.setParent(&parent);
  expectNear(e.getWorldPosition(), vec3_c(101, 10, 0));
}

// Setters invalidate once: an entity already flagged is not invalidated again.
TEST(Entity, SettersInvalidateOnlyACleanEntity) {
  struct counting_entity_c : entity_c {
    int invalidations = 0;
    void invalidate() override {
      ++invalidations;
      entity_c::invalidate();
    }
  } e;
  e.flush();
  e.setTranslation(vec3_c(1, 0, 0));
  e.setScale(vec3_c(2, 2, 2));
  e.setRotation(hpb_c(0.5f, 0, 0));
  EXPECT_EQ(e.invalidations, 1);
  e.flush();
  e.setQuaternion(quat_c(vec3_c(0, 1, 0), 0.5f));
  EXPECT_EQ(e.invalidations, 2);
}

TEST(Entity, ControllersMoveTheEntityOnlyWhenValuesChange) {
  entity_c e;
  auto* x = new envelope_c("x", channel_position_x);
  x->insertKey(envelope_key_c(0, 0, envelope_key_c::linear));
  x->insertKey(envelope_key_c(10, 10, envelope_key_c::linear));
  e.addController(x);
  e.setTime(0);
  e.flush();
  EXPECT_FALSE(e.getFlags() & (entity_c::local_dirty | entity_c::world_dirty));
  e.setTime(0.0000001f);  // moves by less than 2^-23
  EXPECT_FALSE(e.getFlags() & (entity_c::local_dirty | entity_c::world_dirty));
  e.setTime(4);
  EXPECT_TRUE(e.getFlags() & entity_c::local_dirty);
  EXPECT_TRUE(e.getFlags() & entity_c::world_dirty);
  expectNear(e.getWorldPosition(), vec3_c(4, 0, 0));
}

// A moving controller invalidates the whole family even when the entity is already flagged dirty:
// a child whose world matrix was set by hand in between follows the animated parent again.
TEST(Entity, ControllersInvalidateChildrenOfADirtyEntity) {
  family_t f;
  f.child.setParent(&f.parent);
  auto* x = new envelope_c("x", channel_position_x);
  x->insertKey(envelope_key_c(0, 0, envelope_key_c::linear));
  x->insertKey(envelope_key_c(10, 10, envelope_key_c::linear));
  f.parent.addController(x);
  f.parent.setTime(0);
  f.parent.flush();
  f.child.flush();
  f.parent.setTranslation(vec3_c(0, 1, 0));  // the parent is dirty from here on
  f.child.setWorldTransformation(translation(100, 0, 0), true, true);
  EXPECT_TRUE(f.parent.getFlags() & entity_c::world_dirty);
  EXPECT_FALSE(f.child.getFlags() & entity_c::world_dirty);
  f.parent.setTime(5);
  EXPECT_TRUE(f.child.getFlags() & entity_c::world_dirty);
  expectNear(f.child.getWorldPosition(), vec3_c(5, 1, 0));
}

// A controller that moves only the target still flags the entity: the target is one of the four
// values compared.
TEST(Entity, ControllersOfTheTargetFlagTheEntity) {
  entity_c e;
  e.setTargetPosition(vec3_c(0, 0, 10));
  auto* tx = new envelope_c("tx", channel_target_x);
  tx->insertKey(envelope_key_c(0, 0, envelope_key_c::linear));
  tx->insertKey(envelope_key_c(10, 10, envelope_key_c::linear));
  e.addController(tx);
  e.setTime(0);
  e.flush();
  ASSERT_FALSE(e.getFlags() & (entity_c::local_dirty | entity_c::world_dirty));
  e.setTime(10);
  EXPECT_TRUE(e.getFlags() & entity_c::local_dirty);
  EXPECT_TRUE(e.getFlags() & entity_c::world_dirty);
  // Looking from the origin at (10, 0, 10): the forward direction turns to +x by half.
  expectNear(e.getWorldTransformation().getRow(2), vec3_c(0.70710678f, 0, 0.70710678f));
}

TEST(Entity, CloneTakesTheTransformButNoLinks) {
  family_t f;
  f.child.setParent(&f.parent);
  f.child.setTranslation(vec3_c(1, 2, 3));
  f.child.setQuaternion(quat_c(vec3_c(1, 0, 0), 0.3f));
  f.child.addController(new controller_c("c", channel_scale_x));
  f.child.flush();
  std::unique_ptr<entity_c> copy(f.child.clone());
  EXPECT_EQ(copy->getParent(), nullptr);
  EXPECT_EQ(copy->getOwnerNode(), nullptr);
  EXPECT_EQ(copy->countChildren(), 0);
  EXPECT_EQ(copy->getFlags(), f.child.getFlags());
  EXPECT_EQ(copy->getLocalTransformation(), f.child.getLocalTransformation());
  EXPECT_EQ(copy->getWorldTransformation(), f.child.getWorldTransformation());
  EXPECT_EQ(copy->countControllers(), 1);
  EXPECT_EQ(copy->getController(0)->getOwner(), copy.get());
}

class EntityFile : public stream_files_c {};

TEST_F(EntityFile, SavedThenLoadedIsEqual) {
  family_t f;
  f.child.setParent(&f.parent);
  f.parent.setTranslation(vec3_c(0, 100, 0));
  entity_c& e = f.child;
  e.rename("saved");
  e.setTranslation(vec3_c(1, 2, 3));
  e.setScale(vec3_c(1, 2, 3));
  e.setTargetPosition(vec3_c(4, 5, 6));
  auto* env = new envelope_c("bank", channel_bank);
  env->insertKey(envelope_key_c(0, 0, envelope_key_c::tcb));
  env->insertKey(envelope_key_c(1, 10, envelope_key_c::tcb));
  e.addController(env);
  e.setTimeOffset(2);
  e.setTime(7);
  const hpb_c rotationAt5 = e.getRotation();

  e.save(path("entity.bin"), fs());
  // The entity is back in its family, at its time, and its world matrix includes the parent again.
  EXPECT_EQ(e.getParent(), &f.parent);
  EXPECT_EQ(f.parent.countChildren(), 1);
  EXPECT_EQ(e.getOwnerNode(), &f.group);
  EXPECT_FLOAT_EQ(e.getTime(), 5.0f);
  EXPECT_EQ(e.getRotation(), rotationAt5);
  expectNear(e.getWorldPosition(), vec3_c(1, 102, 3));

  std::unique_ptr<entity_c> back(loadObjectFile<entity_c>(path("entity.bin"), fs()));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->getName(), "saved");
  EXPECT_EQ(back->getParent(), nullptr);
  EXPECT_EQ(back->getOwnerNode(), nullptr);
  EXPECT_EQ(back->countChildren(), 0);
  EXPECT_EQ(back->getTime(), 0.0f);  // written at local time 0
  EXPECT_EQ(back->getTimeOffset(), 2.0f);
  EXPECT_EQ(back->getTranslation(), e.getTranslation());
  EXPECT_EQ(back->getScale(), e.getScale());
  EXPECT_EQ(back->getTargetPosition(), e.getTargetPosition());
  EXPECT_EQ(back->getRotation(), hpb_c(0, 0, 0));  // the envelope's value at local time 0
  EXPECT_EQ(back->getFlags(), entity_c::target_mode);  // clean, no scale bits for (1, 2, 3)
  ASSERT_EQ(back->countControllers(), 1);
  EXPECT_EQ(back->getController(0)->getChannel(), channel_bank);

  // The same entity at local time 0, without parent, gives the same matrices.
  entity_c reference(e);
  reference.setTime(2);
  EXPECT_EQ(back->getLocalTransformation(), reference.getLocalTransformation());
  EXPECT_EQ(back->getWorldTransformation(), reference.getWorldTransformation());
  EXPECT_EQ(back->getInverseWorldTransformation(), reference.getInverseWorldTransformation());
  EXPECT_EQ(back->getWorldOrientation(), reference.getWorldOrientation());
  EXPECT_EQ(back->getInverseWorldOrientation(), reference.getInverseWorldOrientation());

  // Written again it gives the same file.
  back->save(path("entity2.bin"), fs());
  EXPECT_EQ(readBytes(path("entity2.bin")), readBytes(path("entity.bin")));
}
