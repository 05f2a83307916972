/*
 * Checks how an animation keeps its name, its local time and its controllers, and how setting the
 * time drives the members of an entity. Controllers are created with new and handed to an
 * animation, which deletes those it still holds. Setting the time subtracts the offset, then
 * evaluates the controllers whose channel has a member in the entity and stores their values. Two
 * helpers make this visible: an envelope with a fixed value and a controller that counts its
 * calls.
 */
#include <gtest/gtest.h>

#include <memory>

#include "scene/animation.h"
#include "scene/controller.h"
#include "scene/entity.h"

namespace {

// A controller that returns a fixed value.
envelope_c* constant(float _value, int _channel) {
  // The caller receives a bare pointer and must hand it to an animation, which then deletes it.
  auto* e = new envelope_c("const", _channel);
  // An envelope with a single key gives that key's value at every time, so the key's time of 0
  // doesn't matter.
  e->insertKey(envelope_key_c(_value, 0, envelope_key_c::linear));
  return e;
}

// Counts its evaluations.
class counting_c : public controller_c {
public:
  using controller_c::controller_c;
  // Mutable because getValue is const and still has to count.
  mutable int calls = 0;
  float getValue(float _time) const override {
    ++calls;
    return _time;
  }
};

}  // namespace

TEST(Animation, NamesAndTime) {
  animation_c a(nullptr), b(""), c("walk");
  EXPECT_EQ(a.getName(), "(unnamed)");
  EXPECT_EQ(b.getName(), "(unnamed)");
  EXPECT_EQ(c.getName(), "walk");
  c.rename("run");
  EXPECT_EQ(c.getName(), "run");
  EXPECT_STREQ(c.getClassName(), "animation_c");
  // The first letter sits in the lowest byte: 0x41 is 'A'.
  EXPECT_EQ(c.getClassId(), 0x4D494E41u);  // 'A','N','I','M'
  EXPECT_EQ(c.getVersion(), 0);
  c.setTimeOffset(2.5f);
  // The offset is subtracted, 10 - 2.5 = 7.5, and the resulting local time is returned.
  EXPECT_EQ(c.setTime(10), 7.5f);
  EXPECT_EQ(c.getTime(), 7.5f);
}

TEST(Animation, ControllerOwnership) {
  animation_c owner("owner"), other("other");
  auto* c = new controller_c("c", 13);
  EXPECT_EQ(owner.addController(nullptr), nullptr);
  EXPECT_EQ(owner.addController(c), c);
  EXPECT_EQ(c->getOwner(), &owner);
  EXPECT_EQ(c->getChannel(), 13);
  EXPECT_EQ(other.addController(c), nullptr);  // already owned
  EXPECT_EQ(owner.addController(c), nullptr);
  EXPECT_EQ(owner.countControllers(), 1);
  EXPECT_EQ(other.removeController(c), nullptr);
  // Removal hands the controller back undeleted, so the test holds it until `other` takes it
  // below.
  EXPECT_EQ(owner.removeController(c), c);
  EXPECT_EQ(c->getOwner(), nullptr);
  EXPECT_EQ(owner.countControllers(), 0);
  EXPECT_EQ(other.addController(c), c);

  // Deleting an owned controller takes it out of its owner's list.
  auto* d = new controller_c("d", 0);
  other.addController(d);
  EXPECT_EQ(other.countControllers(), 2);
  delete d;
  EXPECT_EQ(other.countControllers(), 1);
  EXPECT_EQ(other.getController(0), c);
  EXPECT_EQ(other.getController(1), nullptr);
  // `other` deletes c; the sanitizers catch a leak or a double delete.
}

TEST(Animation, SetTimeDrivesChannelsOfTheOwner) {
  entity_c e("e");
  e.addController(constant(4, channel_position_x));
  e.addController(constant(5, channel_position_y));
  e.addController(constant(6, channel_position_y));  // later on one channel wins
  e.addController(constant(7, channel_none));        // drives nothing
  e.addController(constant(8, channel_light_intensity));  // not a member of an entity
  e.addController(constant(9, 200));
  e.setTime(1);
  // y is 6, not 5 + 6: a later controller overwrites the value instead of adding to it. z has no
  // controller and stays 0.
  EXPECT_EQ(e.getTranslation(), vec3_c(4, 6, 0));
  EXPECT_EQ(e.getScale(), vec3_c(1, 1, 1));

  // Every entity channel reaches its member.
  entity_c f;
  // Each controller's value is its own channel number, so two swapped members would show up in the
  // expected values 13 to 24.
  for (int ch = channel_position_x; ch <= channel_target_z; ++ch) f.addController(constant(float(ch), ch));
  f.setTime(0);
  EXPECT_EQ(f.getTranslation(), vec3_c(13, 14, 15));
  EXPECT_EQ(f.getRotation(), hpb_c(16, 17, 18));
  EXPECT_EQ(f.getScale(), vec3_c(19, 20, 21));
  EXPECT_EQ(f.getTargetPosition(), vec3_c(22, 23, 24));
}

TEST(Animation, MemberAddressesOfEntitiesGiveChannelZero) {
  entity_c e;
  // Starts on channel 15 so that the change to 0 is visible.
  auto* c = new controller_c("c", 15);
  EXPECT_EQ(e.addController(c, &e.getTranslation().x), c);
  EXPECT_EQ(c->getChannel(), 0);
  auto* d = new controller_c("d", 15);
  e.addController(d);  // no address: the channel stays
  EXPECT_EQ(d->getChannel(), 15);
}

TEST(Animation, CloneOwnsClonesOfTheControllers) {
  animation_c a("a");
  a.addController(constant(3, 13));
  a.addController(new controller_c("plain", 2));
  a.setTimeOffset(1);
  a.setTime(4);
  std::unique_ptr<animation_c> b(a.clone());
  EXPECT_EQ(b->getName(), "a");
  EXPECT_EQ(b->getTimeOffset(), 1.0f);
  // The clone carries over the local time, 4 - 1 = 3, without a setTime of its own.
  EXPECT_EQ(b->getTime(), 3.0f);
  ASSERT_EQ(b->countControllers(), 2);
  for (int i = 0; i < 2; ++i) {
    EXPECT_NE(b->getController(i), a.getController(i));
    EXPECT_EQ(b->getController(i)->getOwner(), b.get());
    EXPECT_EQ(b->getController(i)->getChannel(), a.getController(i)->getChannel());
  }
  EXPECT_EQ(b->getController(0)->getValue(0), 3.0f);
  EXPECT_STREQ(b->getController(0)->getClassName(), "envelope_c");
  EXPECT_STREQ(b->getController(1)->getClassName(), "controller_c");
  // A plain controller gives 0, whatever the time.
  EXPECT_EQ(b->getController(1)->getValue(5), 0.0f);
}

TEST(Animation, ControllersWithoutAMemberAreNotEvaluated) {
  entity_c e;
  auto* none = new counting_c("none", channel_none);
  auto* foreign = new counting_c("foreign", channel_dissolve);
  auto* position = new counting_c("position", channel_position_z);
  for (controller_c* c : {static_cast<controller_c*>(none), static_cast<controller_c*>(foreign), static_cast<controller_c*>(position)})
    e.addController(c);
  e.setTimeOffset(1);
  e.setTime(3);
  e.setTime(4);
  EXPECT_EQ(none->calls, 0);
  EXPECT_EQ(foreign->calls, 0);
  // One evaluation for each of the two setTime calls; setting the offset evaluates nothing.
  EXPECT_EQ(position->calls, 2);
  EXPECT_EQ(e.getTranslation().z, 3.0f);  // evaluated at the local time
}
