/*
 * Checks that channel numbers and the floats they drive agree in both directions: a number set on
 * an envelope must move the right member, and the address of a member must give its number back.
 * Two tables feed the tests. The first lists, for each class, the channels an address may resolve
 * to, and the tests sweep it over the whole channel range and with an address outside the object.
 * The second pairs literal channel numbers with getters, so the result is read without going
 * through getChannelMember. The tests build a new object for each attachment, so no earlier
 * envelope can disturb the result.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "scene/aggregate.h"
#include "scene/bone.h"
#include "scene/camera.h"
#include "scene/controller.h"
#include "scene/emitter.h"
#include "scene/geom_object.h"
#include "scene/light.h"
#include "scene/material.h"
#include "scene/null_object.h"
#include "scene/projector.h"
#include "scene/rigged_object.h"
#include "scene/scene.h"
#include "scene/sprite.h"
#include "scene/terrain.h"

namespace {

// Both ends are included, so range(4, 6) gives {4, 5, 6}. A first above the last gives an empty
// set.
std::set<int> range(int _first, int _last) {
  std::set<int> channels;
  for (int c = _first; c <= _last; ++c) channels.insert(c);
  return channels;
}

// The first set is taken by value and grown, so the caller's set, such as the dissolve set shared
// by several rows, stays as it was.
std::set<int> join(std::set<int> _a, const std::set<int>& _b) {
  _a.insert(_b.begin(), _b.end());
  return _a;
}

// Every class that can own controllers, and the channels whose member is its own: the only ones a
// member address may give. Entity members (13 to 24) are driven, but never derived from an address.
struct class_row_t {
  const char* name;
  // Returns a new object on each call, and the caller owns it. The tests put it straight into a
  // unique_ptr.
  std::function<animation_c*()> make;
  // An empty set does not mean that getChannelMember returns null for the class. It means that
  // attaching by whatever address it returns must leave the envelope on channel_none.
  std::set<int> own;
};

std::vector<class_row_t> classTable() {
  const std::set<int> dissolve{channel_dissolve};
  return {
      {"material_c", [] { return new material_c("m"); }, range(channel_luminosity_r, channel_specularity_b)},
      {"entity_c", [] { return new entity_c("e"); }, {}},
      {"projector_c", [] { return new projector_c("p"); }, {}},
      {"camera_c", [] { return new camera_c("c"); }, {}},
      {"bone_c", [] { return new bone_c("b"); }, {}},
      {"light_c", [] { return new light_c("l"); }, range(channel_light_r, channel_light_intensity)},
      {"null_object_c", [] { return new null_object_c("n"); }, dissolve},
      {"aggregate_c", [] { return new aggregate_c("a"); }, dissolve},
      {"scene_c", [] { return new scene_c("s"); }, join(dissolve, range(channel_ambient_r, channel_ambient_intensity))},
      {"sprite_c", [] { return new sprite_c("s"); }, dissolve},
      {"flare_c", [] { return new flare_c("f"); }, join(dissolve, {channel_flare_intensity})},
      {"geom_object_c", [] { return new geom_object_c("g"); }, dissolve},
      {"rigged_object_c", [] { return new rigged_object_c("r"); }, dissolve},
      {"emitter_c", [] { return new emitter_c("e"); }, dissolve},
      {"terrain_c", [] { return new terrain_c("t"); }, dissolve},
  };
}

// A single key makes the curve constant, so the tests can pick any time and still expect this
// exact value. The tests never delete the envelope; they hand it to an object through
// addController.
envelope_c* constantEnvelope(float _value) {
  auto* e = new envelope_c("by member", 77);  // the member address replaces this channel
  e->insertKey(envelope_key_c(_value, 0, envelope_key_c::linear));
  return e;
}

}  // namespace

TEST(ChannelTable, MemberAddressesGiveOnlyTheOwnersChannels) {
  for (const class_row_t& row : classTable()) {
    // The whole range is tried on every class, not just its own channels, so an address that
    // wrongly resolves to a number is caught too.
    for (int channel = 1; channel < channel_count; ++channel) {
      SCOPED_TRACE(std::string(row.name) + " channel " + std::to_string(channel));
      std::unique_ptr<animation_c> object(row.make());
      float* member = object->getChannelMember(channel);
      const bool own = row.own.count(channel) != 0;
      // This has to come before the null check below, which would otherwise skip an owned channel
      // that has no member and let the test pass.
      if (own) ASSERT_NE(member, nullptr);
      if (!member) continue;

      envelope_c* envelope = constantEnvelope(0.625f);
      ASSERT_EQ(object->addController(envelope, member), envelope);
      // A member that can be reached but is not owned, such as an entity one, still takes the
      // envelope, but the channel must become channel_none instead of staying at 77.
      EXPECT_EQ(envelope->getChannel(), own ? channel : int(channel_none));
      if (own) {
        // Attached by member, the envelope animates that member.
        object->setTime(3.0f);
        // 0.625 is 5/8, which a float holds exactly, so plain equality works.
        EXPECT_EQ(*member, 0.625f);
      }
    }
  }
}

// The envelope is still accepted and returned, but on channel_none it must drive nothing. Its
// value is 1, so a write through the foreign address would change the 0 in elsewhere.
TEST(ChannelTable, AnAddressOutsideTheObjectGivesNoChannel) {
  float elsewhere = 0.0f;
  for (const class_row_t& row : classTable()) {
    SCOPED_TRACE(row.name);
    std::unique_ptr<animation_c> object(row.make());
    envelope_c* envelope = constantEnvelope(1.0f);
    ASSERT_EQ(object->addController(envelope, &elsewhere), envelope);
    EXPECT_EQ(envelope->getChannel(), int(channel_none));
    object->setTime(1.0f);
    EXPECT_EQ(elsewhere, 0.0f);
  }
}

namespace {

// One row per channel number with a member of its own: the class that owns it and that member,
// read back through the class's public interface.
struct member_row_t {
  // Written as a plain number in the table, not as an enumerator, so the expected values do not
  // follow along if the enumeration is renumbered.
  int channel;
  std::function<animation_c*()> make;
  std::function<float(animation_c&)> read;
};

// T has to be spelled out by the caller, because it cannot be deduced from a lambda; the lambda
// captures nothing and so converts to the function pointer. The cast is unchecked, so the make of
// a row must build a T or a class derived from it.
template <class T>
std::function<float(animation_c&)> reading(float (*_member)(const T&)) {
  return [_member](animation_c& _object) { return _member(static_cast<const T&>(_object)); };
}

// Channel 29 has three rows, for a null object, a sprite and a scene, all read through
// null_object_c because the dissolve value is inherited from there. Numbers 13 to 24 have no row.
std::vector<member_row_t> memberTable() {
  auto material = [] { return new material_c("m"); };
  auto light = [] { return new light_c("l"); };
  auto scene = [] { return new scene_c("s"); };
  return {
      {1, material, reading<material_c>([](const material_c& m) { return m.getLuminosity().r; })},
      {2, material, reading<material_c>([](const material_c& m) { return m.getLuminosity().g; })},
      {3, material, reading<material_c>([](const material_c& m) { return m.getLuminosity().b; })},
      {4, material, reading<material_c>([](const material_c& m) { return m.getAmbience().r; })},
      {5, material, reading<material_c>([](const material_c& m) { return m.getAmbience().g; })},
      {6, material, reading<material_c>([](const material_c& m) { return m.getAmbience().b; })},
      {7, material, reading<material_c>([](const material_c& m) { return m.getDiffusion().r; })},
      {8, material, reading<material_c>([](const material_c& m) { return m.getDiffusion().g; })},
      {9, material, reading<material_c>([](const material_c& m) { return m.getDiffusion().b; })},
      {10, material, reading<material_c>([](const material_c& m) { return m.getSpecularity().r; })},
      {11, material, reading<material_c>([](const material_c& m) { return m.getSpecularity().g; })},
      {12, material, reading<material_c>([](const material_c& m) { return m.getSpecularity().b; })},
      {25, light, reading<light_c>([](const light_c& l) { return l.getColor().r; })},
      {26, light, reading<light_c>([](const light_c& l) { return l.getColor().g; })},
      {27, light, reading<light_c>([](const light_c& l) { return l.getColor().b; })},
      {28, light, reading<light_c>([](const light_c& l) { return l.getIntensity(); })},
      {29, [] { return new null_object_c("n"); }, reading<null_object_c>([](const null_object_c& n) { return n.getDissolve(); })},
      {29, [] { return new sprite_c("s"); }, reading<null_object_c>([](const null_object_c& n) { return n.getDissolve(); })},
      {29, scene, reading<null_object_c>([](const null_object_c& n) { return n.getDissolve(); })},
      {30, scene, reading<scene_c>([](const scene_c& s) { return s.getAmbientColor().r; })},
      {31, scene, reading<scene_c>([](const scene_c& s) { return s.getAmbientColor().g; })},
      {32, scene, reading<scene_c>([](const scene_c& s) { return s.getAmbientColor().b; })},
      {33, scene, reading<scene_c>([](const scene_c& s) { return s.getAmbientIntensity(); })},
      {34, [] { return new flare_c("f"); }, reading<flare_c>([](const flare_c& f) { return f.getIntensity(); })},
  };
}

}  // namespace

TEST(ChannelTable, EachNumberDrivesItsNamedMemberAndIsFoundFromIt) {
  for (const member_row_t& row : memberTable()) {
    SCOPED_TRACE("channel " + std::to_string(row.channel));
    // Given the number, the envelope drives the named member and no other channel's member.
    std::unique_ptr<animation_c> object(row.make());
    // No member is passed here, so the number set afterwards is what selects the target. It must
    // be set before setTime, which writes the value into the member.
    object->addController(constantEnvelope(0.375f))->setChannel(row.channel);
    object->setTime(1.0f);
    EXPECT_EQ(row.read(*object), 0.375f);
    // Relies on no member starting out at 0.375, since any other member with that value counts as
    // driven by mistake.
    for (int other = 1; other < channel_count; ++other)
      if (other != row.channel)
        if (const float* member = object->getChannelMember(other)) EXPECT_NE(*member, 0.375f) << "channel " << other;

    // Given the member's address, the number comes back.
    std::unique_ptr<animation_c> fresh(row.make());
    // The envelope starts on 77, which no row uses, so a matching number can only come from the
    // address.
    envelope_c* byMember = constantEnvelope(0.375f);
    fresh->addController(byMember, fresh->getChannelMember(row.channel));
    EXPECT_EQ(byMember->getChannel(), row.channel);
  }
}
