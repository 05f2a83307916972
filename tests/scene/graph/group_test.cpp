/*
 * Tests how a group owns its objects, cameras and lights: who may join, what happens to clocks and
 * parent links as members come, go or are copied, and what the group deletes. Later tests check
 * the bounds a group computes from its members, and the plane built from three points. Most
 * members are created with new and handed to a group, which deletes those still inside when it is
 * destroyed. The probe node supplies a known box and counts its destructions.
 */
#include <gtest/gtest.h>

#include <memory>

#include "scene/aggregate.h"
#include "scene/camera.h"
#include "scene/light.h"
#include "probe_node.h"

namespace {

TEST(Group, MembersBelongToOneGroupAtATime) {
  aggregate_c first("first"), second("second");
  probe_node_c* node = new probe_node_c;
  EXPECT_EQ(first.addObject(node), node);
  EXPECT_EQ(node->getOwner(), &first);
  // A node that already has an owner is refused with null and not moved over. It must be removed
  // from its group first, as happens further down before second accepts it.
  EXPECT_EQ(second.addObject(node), nullptr);
  EXPECT_EQ(first.addObject(nullptr), nullptr);
  EXPECT_EQ(second.removeObject(node), nullptr);
  EXPECT_EQ(first.removeObject(node), node);
  EXPECT_EQ(node->getOwner(), nullptr);
  EXPECT_EQ(first.countObjects(), 0);
  EXPECT_EQ(second.addObject(node), node);

  camera_c* camera = new camera_c;
  light_c* light = new light_c;
  EXPECT_EQ(first.addCamera(camera), camera);
  EXPECT_EQ(second.addCamera(camera), nullptr);
  EXPECT_EQ(first.addLight(light), light);
  EXPECT_EQ(first.getCamera(0), camera);
  // An index past the end or below zero gives null, so callers can probe for a member without
  // checking the count.
  EXPECT_EQ(first.getCamera(1), nullptr);
  EXPECT_EQ(first.getLight(-1), nullptr);
  EXPECT_EQ(first.getObject(0), nullptr);
}

TEST(Group, AGroupNeverHoldsItselfOrAGroupAboveIt) {
  aggregate_c* outer = new aggregate_c("outer");
  aggregate_c* inner = new aggregate_c("inner");
  aggregate_c* innermost = new aggregate_c("innermost");
  EXPECT_EQ(outer->addObject(outer), nullptr);
  outer->addObject(inner);
  inner->addObject(innermost);
  // The check has to climb the whole chain of owners: outer is two levels above innermost. A cycle
  // would leave each group owning the other.
  EXPECT_EQ(innermost->addObject(outer), nullptr);
  EXPECT_EQ(inner->addObject(outer), nullptr);
  // The refused calls must not have set an owner on outer, which is still deleted by hand here and
  // takes both inner groups with it.
  EXPECT_EQ(outer->getOwnerNode(), nullptr);
  delete outer;
}

TEST(Group, MembersStartTheirClockAtTheGroupsTime) {
  aggregate_c group;
  group.setTime(5);
  probe_node_c* node = new probe_node_c;
  group.addObject(node);
  // The group's time on joining becomes the member's offset, so at group time 7.5 the member is at
  // 7.5 - 5 = 2.5.
  EXPECT_EQ(node->getTimeOffset(), 5.0f);
  camera_c* camera = new camera_c;
  group.addCamera(camera);
  group.setTime(7.5f);
  EXPECT_EQ(node->getTime(), 2.5f);
  EXPECT_EQ(camera->getTime(), 2.5f);
}

TEST(Group, RemovingAMemberDetachesItsFamily) {
  aggregate_c group;
  probe_node_c* parent = new probe_node_c("parent");
  probe_node_c* child = new probe_node_c("child");
  light_c* light = new light_c;
  group.addObject(parent);
  group.addObject(child);
  group.addLight(light);
  ASSERT_EQ(child->setParent(parent), parent);
  ASSERT_EQ(light->setParent(child), child);
  // Removal hands ownership back to the caller, hence the unique_ptr. Links are cut on both sides
  // of the removed node: from its parent and from the light below it, although the light itself
  // stays in the group.
  std::unique_ptr<null_object_c> taken(group.removeObject(child));
  EXPECT_EQ(taken->getParent(), nullptr);
  EXPECT_EQ(taken->countChildren(), 0);
  EXPECT_EQ(light->getParent(), nullptr);
  EXPECT_EQ(parent->countChildren(), 0);
}

TEST(Group, DestroyedMembersLeaveAndTheGroupDeletesTheRest) {
  // The counter is static and shared with any other test that destroys probes, so it starts again
  // from zero.
  probe_node_c::destroyed = 0;
  {
    aggregate_c group;
    probe_node_c* a = new probe_node_c("a");
    probe_node_c* b = new probe_node_c("b");
    camera_c* camera = new camera_c;
    light_c* light = new light_c;
    group.addObject(a);
    group.addObject(b);
    group.addCamera(camera);
    group.addLight(light);
    b->setParent(a);
    camera->setParent(b);
    // Deleting a member directly must take it out of the group and clear the parent link of b, or
    // the group would later delete it a second time.
    delete a;
    EXPECT_EQ(group.countObjects(), 1);
    EXPECT_EQ(b->getParent(), nullptr);
    delete camera;
    delete light;
    EXPECT_EQ(group.countCameras(), 0);
    EXPECT_EQ(group.countLights(), 0);
    // A nested group and its members go with the outer group.
    aggregate_c* inner = new aggregate_c("inner");
    inner->addObject(new probe_node_c("c"));
    group.addObject(inner);
    inner->getObject(0)->setParent(nullptr);
  }
  // The three are a, deleted by hand, then b and the nested c, deleted when the group goes out of
  // scope.
  EXPECT_EQ(probe_node_c::destroyed, 3);
}

TEST(Group, CloneRebuildsParentLinksBetweenCopies) {
  aggregate_c group;
  probe_node_c* a = new probe_node_c("a");
  probe_node_c* b = new probe_node_c("b");
  camera_c* camera = new camera_c("cam");
  light_c* light = new light_c("lamp");
  group.addObject(a);
  group.addObject(b);
  group.addCamera(camera);
  group.addLight(light);
  b->setParent(a);
  camera->setParent(b);
  // The chain runs from a through b and the camera to the light, so the clone has to match links
  // across the separate object, camera and light lists.
  light->setParent(camera);
  a->setTranslation(vec3_c(1, 2, 3));

  std::unique_ptr<aggregate_c> copy(group.clone());
  ASSERT_EQ(copy->countObjects(), 2);
  ASSERT_EQ(copy->countCameras(), 1);
  ASSERT_EQ(copy->countLights(), 1);
  null_object_c* ca = copy->getObject(0);
  null_object_c* cb = copy->getObject(1);
  EXPECT_NE(ca, a);
  EXPECT_EQ(ca->getOwner(), copy.get());
  EXPECT_EQ(cb->getParent(), ca);
  EXPECT_EQ(copy->getCamera(0)->getParent(), cb);
  EXPECT_EQ(copy->getLight(0)->getParent(), copy->getCamera(0));
  EXPECT_EQ(ca->getTranslation(), vec3_c(1, 2, 3));
  // The source keeps its own links.
  EXPECT_EQ(b->getParent(), a);
  EXPECT_EQ(a->countChildren(), 1);
}

TEST(Group, BoundsAreTheUnionOfObjectsInTheGroupsSpace) {
  aggregate_c scene("scene");
  aggregate_c* group = new aggregate_c("group");
  scene.addObject(group);
  EXPECT_FALSE(group->getBoundingBox().isValid());

  camera_c* camera = new camera_c;
  camera->setTranslation(vec3_c(100, 0, 0));
  group->addCamera(camera);
  EXPECT_FALSE(group->getBoundingBox().isValid());

  probe_node_c* a = new probe_node_c("a");
  probe_node_c* b = new probe_node_c("b");
  group->addObject(a);
  group->addObject(b);
  b->setTranslation(vec3_c(10, 0, 0));
  // A plain null object has no box of its own and must not stretch the union to include its
  // position.
  group->addObject(new null_object_c("pivot"));
  // Moving the group moves its objects, not its bounds in its own space.
  group->setTranslation(vec3_c(0, 50, 0));
  const aa_box_c& box = group->getBoundingBox();
  // Each probe spans -1 to 1, so a covers -1 to 1 in x and b at x = 10 covers 9 to 11, giving -1
  // to 11 together.
  EXPECT_EQ(box.getMinimum(), vec3_c(-1, -1, -1));
  EXPECT_EQ(box.getMaximum(), vec3_c(11, 1, 1));
  EXPECT_EQ(b->getWorldPosition(), vec3_c(10, 50, 0));
  // Seen from the scene, the group's shift of 50 in y counts, so the top is 1 + 50 = 51.
  EXPECT_EQ(scene.getBoundingBox().getMaximum(), vec3_c(11, 51, 1));
  // A group directly in the root takes no transform from it.
  scene.setTranslation(vec3_c(0, 0, 1000));
  EXPECT_EQ(group->getWorldPosition(), vec3_c(0, 50, 0));

  b->setTranslation(vec3_c(-20, 0, 0));
  // The bounds must follow a member that moves or is deleted: b now reaches -20 - 1 = -21, and
  // without it only the box of a remains.
  EXPECT_EQ(group->getBoundingBox().getMinimum(), vec3_c(-21, -1, -1));
  delete b;
  EXPECT_EQ(group->getBoundingBox().getMinimum(), vec3_c(-1, -1, -1));
}

// The member's box goes into the world and then back into the group's space, two box transforms:
// a unit cube at x = 1 in a group turned 45 degrees spans [0, 2] in x, not its own [0.5, 1.5].
TEST(Group, BoundsOfATurnedGroupEncloseTheWorldBoxes) {
  aggregate_c scene("scene");
  aggregate_c* group = new aggregate_c("group");
  scene.addObject(group);
  probe_node_c* cube = new probe_node_c("cube", aa_box_c(vec3_c(-0.5f, -0.5f, -0.5f), vec3_c(0.5f, 0.5f, 0.5f)));
  group->addObject(cube);
  cube->setTranslation(vec3_c(1, 0, 0));
  group->setRotation(hpb_c(0.78539816f, 0, 0));
  // The half width 0.5 grows by the square root of 2 to about 0.707 on the way into the world, and
  // again to 1 on the way back. Around the centre x = 1 that gives 0 to 2, and -1 to 1 in z. The
  // turn is about y, so y keeps its 0.5.
  const aa_box_c& box = group->getBoundingBox();
  EXPECT_NEAR(box.getMinimum().x, 0.0f, 1e-5f);
  EXPECT_NEAR(box.getMaximum().x, 2.0f, 1e-5f);
  EXPECT_NEAR(box.getMinimum().z, -1.0f, 1e-5f);
  EXPECT_NEAR(box.getMaximum().z, 1.0f, 1e-5f);
  EXPECT_NEAR(box.getMinimum().y, -0.5f, 1e-5f);
  EXPECT_NEAR(box.getMaximum().y, 0.5f, 1e-5f);
}

TEST(Group, PlaneFromPoints) {
  vec4_c plane;
  setPlaneFromPoints(plane, vec3_c(0, 2, 0), vec3_c(0, 2, 1), vec3_c(1, 2, 0));
  // The edges are (0, 0, 1) and (1, 0, 0), whose cross product is (0, 1, 0). The last component is
  // minus the normal times the first point, here -2. Swapping two points would flip the sign.
  EXPECT_EQ(plane, vec4_c(0, 1, 0, -2));
  setPlaneFromPoints(plane, vec3_c(1, 1, 1), vec3_c(1, 1, 1), vec3_c(2, 2, 2));
  // Coinciding points have no normal, and the result must be all zeros, not a division by zero
  // length.
  EXPECT_EQ(plane, vec4_c(0, 0, 0, 0));
}

// The normal is scaled as every vector is normalised: the float sum of squares, its fast inverse root
// in double, each product rounded once. Compared bit for bit over triangles of many shapes.
TEST(Group, PlaneFromPointsNormalisesLikeEveryVector) {
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    // The shift leaves 24 bits, which a float holds exactly. Dividing by 2 to the 24th gives 0 up
    // to but not including 1, scaled to the range from -10 to 10. The fixed seed repeats the same
    // sequence on every run.
    return static_cast<float>(seed >> 8) / 16777216.0f * 20.0f - 10.0f;
  };
  for (int t = 0; t < 200; ++t) {
    const vec3_c p1(next(), next(), next()), p2(next(), next(), next()), p3(next(), next(), next());
    const vec3_c e1(p2.x - p1.x, p2.y - p1.y, p2.z - p1.z), e2(p3.x - p1.x, p3.y - p1.y, p3.z - p1.z);
    const float n[3] = {e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
    const float square = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
    const double r = fastInvSqrt(square);
    const float a = static_cast<float>(n[0] * r), b = static_cast<float>(n[1] * r), c = static_cast<float>(n[2] * r);
    vec4_c plane;
    setPlaneFromPoints(plane, p1, p2, p3);
    EXPECT_EQ(plane.x, a) << t;
    EXPECT_EQ(plane.y, b) << t;
    EXPECT_EQ(plane.z, c) << t;
    // Uses the normal after rounding, and the first point. Another corner lies on the same plane
    // but could round to a different last bit.
    EXPECT_EQ(plane.w, -(a * p1.x + b * p1.y + c * p1.z)) << t;
  }
}

}  // namespace
