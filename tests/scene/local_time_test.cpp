// Containers pass their own local time, not the time they were given, to what they hold: a
// container with a time offset shows the difference.

#include <gtest/gtest.h>

#include "scene/aggregate.h"
#include "scene/bone.h"
#include "scene/camera.h"
#include "scene/geom_object.h"
#include "scene/light.h"
#include "scene/material.h"
#include "scene/rigged_object.h"

TEST(LocalTime, GroupsPassTheirLocalTimeToMembers) {
  aggregate_c group("group");
  camera_c* camera = group.addCamera(new camera_c("eye"));
  light_c* light = group.addLight(new light_c("sun"));
  null_object_c* object = group.addObject(new null_object_c("marker"));
  // Each member's own offset is cleared so that its time is exactly what the group handed down.
  for (animation_c* member : {static_cast<animation_c*>(camera), static_cast<animation_c*>(light),
                              static_cast<animation_c*>(object)})
    member->setTimeOffset(0);
  group.setTimeOffset(3);
  // The offset is subtracted, 10 - 3 = 7, and setTime returns that local time. Members would read
  // 10 if the given time went straight through.
  EXPECT_EQ(group.setTime(10), 7.0f);
  EXPECT_EQ(camera->getTime(), 7.0f);
  EXPECT_EQ(light->getTime(), 7.0f);
  EXPECT_EQ(object->getTime(), 7.0f);
}

TEST(LocalTime, GeometryObjectsPassTheirLocalTimeToSurfaces) {
  geom_object_c object("hull");
  surface_c* surface = object.addSurface(new surface_c("paint"));
  surface->setTimeOffset(0.5f);
  object.setTimeOffset(2);
  object.setTime(10);
  EXPECT_EQ(object.getTime(), 8.0f);
  // Offsets add up down the chain: 10 - 2 = 8 for the object, then 8 - 0.5 = 7.5 here; the time
  // given to the object would leave 9.5.
  EXPECT_EQ(surface->getTime(), 7.5f);
}

TEST(LocalTime, SkinnedObjectsPassTheirLocalTimeToBonesAndAnimations) {
  rigged_object_c legs("legs");
  bone_c* bone = legs.addBone(new bone_c("hip"));
  bone->setTimeOffset(0);
  rig_animation_c* walk = legs.addAnimation(new rig_animation_c("walk"));
  walk->setStartTime(1);
  // Long enough that the local time of 5 checked below falls well before the end.
  walk->setLength(100);
  legs.setTimeOffset(4);
  legs.setTime(10);
  EXPECT_EQ(bone->getTime(), 6.0f);
  EXPECT_EQ(walk->getLocalTime(), 5.0f);  // 6 less its start time
}
