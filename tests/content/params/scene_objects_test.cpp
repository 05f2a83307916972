// Flare, sprite and emitter objects: their chunks in order, their parameters in order, what
// reading builds, what rebuild sets on the scene-graph nodes, channels and clones.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "content/params/emitter_object.h"
#include "content/params/flare_object.h"
#include "content/params/sprite_object.h"
#include "scene/aggregate.h"
#include "scene/controller.h"
#include "scene/emitter.h"
#include "scene/sprite.h"
#include "scene/texture_map.h"
#include "tests/content/params/chunk_bytes.h"
#include "tests/content/params/setting_rows.h"

using namespace bytes;

namespace {
namespace scene_objects {

// The base chunks of an object named _name with no extra parameters, at the origin by default.
std::string baseChunks(const std::string& _name, const vec3_c& _position = vec3_c(0, 0, 0),
                       const hpb_c& _rotation = hpb_c(0, 0, 0), const vec3_c& _scale = vec3_c(1, 1, 1)) {
  // The same string serves both directions: the write tests compare against it, and the read tests
  // feed it in. The defaults (origin, no rotation, scale 1) are what a new object writes, so a
  // write test passes only the name. Chunk order matters, because writers are compared as one
  // whole string. The rotation goes out as h, p, b in radians, and the extra-parameter chunk is
  // nested, holding a count of 0.
  return text("name", _name) + chunk("posi", f32x3(_position.x, _position.y, _position.z)) +
         chunk("rota", f32x3(_rotation.h, _rotation.p, _rotation.b)) +
         chunk("scal", f32x3(_scale.x, _scale.y, _scale.z)) + chunk("prms", chunk("nuop", u32(0)));
}

// Writing and reading go through the same serialize() call; the saver handed in decides the
// direction. Both pointer arguments are null here, so the object must be able to write itself with
// no scene to refer to.
std::string writeObject(parameter_object_c& _object) {
  return writtenBytes([&](CChunkSaver& _s) { _object.serialize(_s, nullptr, nullptr); });
}

// Reading also builds the object's scene-graph node, which is why many tests start from
// readObject(baseChunks(...)) and then ask for getSceneObject(). Members whose chunk is absent
// from the bytes keep the value they had, so a test lists just the chunks it cares about and gets
// the class defaults for the rest.
void readObject(const std::string& _bytes, parameter_object_c& _object) {
  readBytes(_bytes, [&](CChunkSaver& _s) { _object.serialize(_s, nullptr, nullptr); });
}

// One expected entry of a parameter list. The kind is the number getKind() returns: 1 goes with
// float parameters, 2 with bool, 3 with int, 5 with color and 7 with vector, while 6 appears on
// textures and 8 on the emitter's "Type" list.
struct parameter_s {
  const char* name;
  uint32_t kind;
};

// Filling the list must first drop what it held: the "stale" entry goes in beforehand, and the
// size check fails if it survives. The size is an ASSERT because the loop indexes the list by the
// expected count. An ASSERT leaves just this helper, so the calling test goes on after a failure.
void expectParameters(parameter_object_c& _object, const std::vector<parameter_s>& _expected) {
  parameter_list_c list;
  list.append(new parameter_bool_c("stale"));
  _object.exchangeParameters(list, false);
  ASSERT_EQ(list.size(), _expected.size());
  for (size_t i = 0; i < _expected.size(); ++i) {
    EXPECT_EQ(list[i]->getName(), _expected[i].name) << i;
    EXPECT_EQ(list[i]->getKind(), _expected[i].kind) << _expected[i].name;
  }
}

// Looks a parameter up by name in a freshly filled list. A missing name, or a parameter that is
// not a float, yields NAN, which compares unequal to everything, so the caller's EXPECT_EQ fails
// instead of dereferencing null.
float rangeMax(parameter_object_c& _object, const char* _name) {
  parameter_list_c list;
  _object.exchangeParameters(list, false);
  auto* f = dynamic_cast<parameter_float_c*>(list.find(_name));
  return f ? f->getMax() : NAN;
}

// Collects the envelope channel numbers in index order. Tests compare the whole vector, so a
// missing, extra or reordered channel shows up.
std::vector<int> channelIds(const parameter_object_c& _object) {
  std::vector<int> ids;
  for (int i = 0; i < _object.countChannels(); ++i) ids.push_back(_object.getChannel(i)->envelope->getChannel());
  return ids;
}

// The "flDe" body of a new flare object: the 28 values at their defaults.
std::string defaultDescription() {
  // The types line up with the 28 description parameters in their list order: colors at 0000,
  // 0003, 0006, 0009 and 0012, integer counts at 0016, 0020 and 0024, and floats elsewhere.
  // Changing a default in the flare description means changing the matching chunk here, since the
  // flare write test compares these bytes exactly.
  return chunk("0000", f32x3(0, 0, 0)) + chunk("0001", f32(1.0f)) + chunk("0002", f32(1.0f)) +
         chunk("0003", f32x3(0, 0, 0)) + chunk("0004", f32(1.0f)) + chunk("0005", f32(6.0f)) +
         chunk("0006", f32x3(0, 0, 0)) + chunk("0007", f32(1.0f)) + chunk("0008", f32(2.0f)) +
         chunk("0009", f32x3(0, 0, 0)) + chunk("0010", f32(0.22f)) + chunk("0011", f32(0.02f)) +
         chunk("0012", f32x3(0, 0, 0)) + chunk("0013", f32(0.97f)) + chunk("0014", f32(0.06f)) +
         chunk("0015", f32(1.5707964f)) + chunk("0016", i32(0)) + chunk("0017", f32(1.0f)) + chunk("0018", f32(0.07f)) +
         chunk("0019", f32(0.18f)) + chunk("0020", i32(0)) + chunk("0021", f32(0.5f)) + chunk("0022", f32(0.07f)) +
         chunk("0023", f32(0.1f)) + chunk("0024", i32(0)) + chunk("0025", f32(1.0f)) +
         chunk("0026", f32(0.016666668f)) + chunk("0027", f32(0.03f));
}

// The base chunks as setting rows: a placement that no default has, and no extra parameters.
std::vector<setting_s> placementRows(bool _scaleOffered) {
  // A null parameter name marks a chunk that is stored but has no parameter showing it, as with
  // the name itself. Scale becomes such a row when _scaleOffered is false: the emitter still reads
  // and writes "scal" but does not list it.
  return {valueSetting("name", nullptr, textBody("thing"), ""),
          valueSetting("posi", "Position", f32x3(1.5f, -2.0f, 3.0f), "1.500000, -2.000000, 3.000000"),
          // Radians in the file, degrees in the list: 1 rad is 57.295776.
          valueSetting("rota", "Rotation#R", f32x3(0.0f, 0.0f, 1.0f), "0.000000, 0.000000, 57.295776"),
          valueSetting("scal", _scaleOffered ? "Scale" : nullptr, f32x3(2.0f, 3.0f, 4.0f), "2.000000, 3.000000, 4.000000"),
          valueSetting("prms", nullptr, chunk("nuop", u32(0)), "")};
}

// Takes the left side by value so the shared placement rows can be extended without touching the
// caller's copy. The right-hand rows go to the end, which keeps the table in the order the chunks
// have in the file.
std::vector<setting_s> operator+(std::vector<setting_s> _a, const std::vector<setting_s>& _b) {
  _a.insert(_a.end(), _b.begin(), _b.end());
  return _a;
}

// Position X, Y, Z are 13 to 15, rotation H, P, B are 16 to 18, and scale X, Y, Z are 19 to 21.
// Their indices in an object are 0 to 8, so channels a class adds start at index 9.
const std::vector<int> BASE_CHANNELS = {13, 14, 15, 16, 17, 18, 19, 20, 21};

// ---- chunks ----------------------------------------------------------------------------------

TEST(FlareObject, WritesItsChunksInOrder) {
  // No rebuild has happened, so there is no scene node to take the placement from and the base
  // chunks come from the object's own members.
  flare_object_c flare;
  flare.setName("sun");
  const std::string description = defaultDescription();
  // Apart from the name, these are the values of a new flare. Comparing the full string pins the
  // order and the width of each field as well as the values: flags are one byte, while the texture
  // size is a 32-bit integer.
  const std::string expected =
      baseChunks("sun") + chunk("addi", u8(0)) + chunk("alTh", f32(0)) + chunk("afBF", u8(1)) + text("txtr", "") +
      chunk("faOS", u8(0)) + chunk("faWD", u8(0)) + chunk("faIF", u8(0)) + chunk("faBO", u8(0)) +
      chunk("glBO", u8(0)) + chunk("noDi", f32(0)) + chunk("diFa", f32(0)) + chunk("inte", f32(0)) +
      chunk("diss", f32(0)) + chunk("geTe", u8(0)) + chunk("teSi", i32(128)) + chunk("liWO", u8(0)) +
      chunk("seOF", f32(0)) + chunk("fiIL", u8(0)) + chunk("flDe", description);
  EXPECT_EQ(writeObject(flare), expected);
}

TEST(SpriteObject, WritesItsChunksInOrder) {
  sprite_object_c sprite;
  sprite.setName("lamp");
  sprite.texture = "lamp.dds";
  sprite.dissolve = 0.25f;
  sprite.affectedByFog = false;  // not stored
  // The bytes end with "albl": clearing affectedByFog adds no chunk. "addi", "dete" and "albl" are
  // 1 because a new sprite starts additive, depth tested and alpha blended, while "camf" is 0.
  const std::string expected = baseChunks("lamp") + chunk("addi", u8(1)) + chunk("alTh", f32(0)) +
                               text("txtr", "lamp.dds") + chunk("dete", u8(1)) + chunk("diss", f32(0.25f)) +
                               chunk("camf", u8(0)) + chunk("albl", u8(1));
  EXPECT_EQ(writeObject(sprite), expected);
}

TEST(EmitterObject, WritesItsChunksInOrder) {
  emitter_object_c emitter;
  emitter.setName("smoke");
  emitter.shape = 2;
  emitter.gravity = vec3_c(0, -1, 0);
  // Three things differ from a new emitter here: the name, the gravity and the shape. The shape is
  // written last, as the plain index 2. Depth test and camera facing default to on, and the
  // lifetime defaults to 0.5 to 1.
  const std::string expected =
      baseChunks("smoke") + chunk("paco", f32(10)) + chunk("expl", u8(0)) + chunk("erfr", f32(10)) +
      chunk("addi", u8(0)) + chunk("pasS", f32(1)) + chunk("pasE", f32(1)) + chunk("pacS", f32x3(0, 0, 0)) +
      chunk("pacE", f32x3(0, 0, 0)) + chunk("vemi", f32(0)) + chunk("vemx", f32(0)) + chunk("anmi", f32(0)) +
      chunk("anmx", f32(0)) + chunk("radi", f32(0)) + chunk("limi", f32(0.5f)) + chunk("limx", f32(1)) +
      chunk("grav", f32x3(0, -1, 0)) + text("txtr", "") + chunk("diss", f32(0)) + chunk("dete", u8(1)) +
      chunk("camf", u8(1)) + chunk("cosy", u8(0)) + chunk("seTa", u8(0)) + chunk("paRo", f32x3(0, 0, 0)) +
      chunk("miSp", f32x3(0, 0, 0)) + chunk("maSp", f32x3(0, 0, 0)) + chunk("paTS", f32(0)) +
      chunk("paTE", f32(1)) + chunk("geTy", i32(2));
  EXPECT_EQ(writeObject(emitter), expected);
}

TEST(SceneObjects, BaseChunksTakeThePlacementBackFromTheSceneObject) {
  sprite_object_c sprite;
  readObject(baseChunks("s"), sprite);
  ASSERT_NE(sprite.getSceneObject(), nullptr);
  // The node is moved directly, without telling the sprite. Writing must therefore fetch the
  // placement from the node first; otherwise the file would get the origin that was read in.
  sprite.getSceneObject()->setTranslation(vec3_c(1, 2, 3));
  sprite.getSceneObject()->setRotation(hpb_c(0.5f, 0, 0));
  sprite.getSceneObject()->setScale(vec3_c(2, 2, 2));
  const std::string bytes = writeObject(sprite);
  // Seventy bytes is the combined length of the name, position, rotation and scale chunks for a
  // one-letter name. A longer name would need a larger cut.
  EXPECT_EQ(bytes.substr(0, 70), text("name", "s") + chunk("posi", f32x3(1, 2, 3)) + chunk("rota", f32x3(0.5f, 0, 0)) +
                                     chunk("scal", f32x3(2, 2, 2)));
  // Writing does more than save the node's placement: it also copies it back into the sprite's own
  // members.
  EXPECT_EQ(sprite.getPosition(), vec3_c(1, 2, 3));
}

// ---- each chunk and the parameter that shows it ------------------------------------------------

TEST(FlareObject, EachChunkIsTheSettingItsParameterShows) {
  // The rows follow the chunk order of the write test. A null parameter name means the chunk is
  // kept in the file but not offered in the list, as for "addi", "afBF" and "faBO". "teSi" is an
  // integer, so its text has no decimals.
  const std::vector<setting_s> rows =
      placementRows(true) +
      std::vector<setting_s>{flagSetting("addi", nullptr),
                             rangedSetting("alTh", "Alpha Threshold", f32(0.25f), "0.250000", 0, 1),
                             flagSetting("afBF", nullptr),
                             valueSetting("txtr", "Texture", textBody("sun.dds"), "sun.dds"),
                             flagSetting("faOS", "Fade Off Screen"),
                             flagSetting("faWD", "Fade With Distance"),
                             flagSetting("faIF", "Fade In Fog"),
                             // Set, it would set glow behind objects as well (a test of its own).
                             valueSetting("faBO", nullptr, u8(0), ""),
                             flagSetting("glBO", "Glow Behind Objects"),
                             rangedSetting("noDi", "Nominal Distance", f32(12.5f), "12.500000", 0, 50),
                             rangedSetting("diFa", "Distortion Factor", f32(0.125f), "0.125000", 0, 1),
                             rangedSetting("inte", "Intensity", f32(0.625f), "0.625000", 0, 1),
                             rangedSetting("diss", "Dissolve", f32(0.375f), "0.375000", 0, 1),
                             flagSetting("geTe", "Generate Texture"),
                             rangedSetting("teSi", "Texture Size", i32(256), "256", 0, 512),
                             flagSetting("liWO", "Link With Others"),
                             rangedSetting("seOF", "In Link Offset", f32(-0.5f), "-0.500000", -1, 1),
                             flagSetting("fiIL", "First In Link")};
  // The description is one nested chunk whose 28 parameters have no rows of their own. It is
  // handed over separately, at its defaults, as the part of the file that follows the rows.
  const std::string description = chunk("flDe", defaultDescription());
  expectSettings<flare_object_c>(rows, nullptr, &description);
}

TEST(FlareObject, DescriptionRanges) {
  // Covers the 23 description parameters that have a range; the other five are colors. Bounds are
  // held as floats for both kinds and cast for the integer counts, so 30 stands for the int 30.
  const struct {
    const char* name;
    float min, max;
  } ranges[] = {{"Brightness", 0, 1},
                {"Size", 0, 5},
                {"Glow size", 0, 5},
                {"Glow power", 0, 10},
                {"Dot size", 0, 1},
                {"Dot power", 0, 10},
                {"Ring size", 0, 1},
                {"Ring thickness", 0, 0.5f},
                {"Disc size", 0, 2},
                {"Disc rim", 0, 1},
                {"Flare Rotation", 0, 6.2831802f},
                {"Primary rays", 0, 30},
                {"Primary ray size", 0, 2},
                {"Primary ray thickness", 0, 0.5f},
                {"Primary ray brightness", 0, 1},
                {"Secondary rays", 0, 30},
                {"Secondary ray size", 0, 2},
                {"Secondary ray thickness", 0, 0.5f},
                {"Secondary ray brightness", 0, 1},
                {"Streaks", 0, 30},
                {"Streak size", 0, 5},
                {"Streak thickness", 0, 1},
                {"Streak brightness", 0, 1}};
  flare_object_c flare;
  parameter_list_c list;
  flare.exchangeParameters(list, false);
  for (const auto& r : ranges) {
    SCOPED_TRACE(r.name);
    parameter_c* p = list.find(r.name);
    ASSERT_NE(p, nullptr);
    if (auto* f = dynamic_cast<parameter_float_c*>(p)) {
      // The float bounds are compared exactly. "Flare Rotation" ends at 6.2831802, slightly below
      // the 6.2831855 used for the emitter's angles, and the two must not be merged into one
      // constant.
      EXPECT_EQ(f->getMin(), r.min);
      EXPECT_EQ(f->getMax(), r.max);
    } else {
      // What is not a float must be an integer parameter. The ASSERT turns any other type into a
      // test failure before n is used.
      auto* n = dynamic_cast<parameter_int_c*>(p);
      ASSERT_NE(n, nullptr);
      EXPECT_EQ(n->getMin(), static_cast<int32_t>(r.min));
      EXPECT_EQ(n->getMax(), static_cast<int32_t>(r.max));
    }
  }
}

TEST(SpriteObject, EachChunkIsTheSettingItsParameterShows) {
  // There is no row for "Affected by fog": the sprite offers it as a parameter but has no chunk
  // for it, so it cannot be checked as a stored setting.
  const std::vector<setting_s> rows =
      placementRows(true) + std::vector<setting_s>{flagSetting("addi", "Additivity"),
                                                   rangedSetting("alTh", "Alpha Threshold", f32(0.25f), "0.250000", 0, 1),
                                                   valueSetting("txtr", "Texture", textBody("lamp.dds"), "lamp.dds"),
                                                   flagSetting("dete", "Depth Test"),
                                                   rangedSetting("diss", "Dissolve", f32(0.375f), "0.375000", 0, 1),
                                                   flagSetting("camf", "Facing camera"),
                                                   flagSetting("albl", "Alpha blending")};
  const std::string nothing;
  expectSettings<sprite_object_c>(rows, nullptr, &nothing);
}

TEST(EmitterObject, EachChunkIsTheSettingItsParameterShows) {
  const float twoPi = 6.2831855f;
  // Colors are floats in the file and 0 to 255 in the list, cut down rather than rounded and
  // padded to three places: 0.2 * 255 gives " 51", while 0.5 * 255 = 127.5 gives "127". The shape
  // is stored as an index and shown by its item name, so 1 reads as "CIRCLE".
  const std::vector<setting_s> rows =
      placementRows(false) +
      std::vector<setting_s>{
          rangedSetting("paco", "Particles count", f32(12.5f), "12.500000", 0, 200),
          flagSetting("expl", "Explosion emitter"),
          rangedSetting("erfr", "Eruption frequency", f32(20.25f), "20.250000", 0, 100),
          flagSetting("addi", "Additivity"),
          rangedSetting("pasS", "Particle size start", f32(3.5f), "3.500000", 0, 1000),
          rangedSetting("pasE", "Particle size end", f32(4.5f), "4.500000", 0, 1000),
          valueSetting("pacS", "Particle color start", f32x3(0.2f, 0.4f, 0.6f), " 51, 102, 153"),
          valueSetting("pacE", "Particle color end", f32x3(1.0f, 0.5f, 0.0f), "255, 127,   0"),
          rangedSetting("vemi", "Velocity min", f32(5.5f), "5.500000", 0, 100),
          rangedSetting("vemx", "Velocity max", f32(6.5f), "6.500000", 0, 100),
          rangedSetting("anmi", "Angle min", f32(0.125f), "0.125000", 0, twoPi),
          rangedSetting("anmx", "Angle max", f32(0.625f), "0.625000", 0, twoPi),
          rangedSetting("radi", "Emission radius", f32(7.5f), "7.500000", 0, 100),
          rangedSetting("limi", "Lifetime min", f32(0.75f), "0.750000", 0, 10),
          rangedSetting("limx", "Lifetime max", f32(8.5f), "8.500000", 0, 10),
          valueSetting("grav", "Gravity", f32x3(0.0f, -9.5f, 0.25f), "0.000000, -9.500000, 0.250000"),
          valueSetting("txtr", "Texture", textBody("smoke.dds"), "smoke.dds"),
          rangedSetting("diss", "Dissolve", f32(0.375f), "0.375000", 0, 1),
          flagSetting("dete", "Depth Test"),
          flagSetting("camf", "Facing camera"),
          flagSetting("cosy", "Switch to local system"),
          flagSetting("seTa", "Self targeting"),
          // Radians in the file, degrees in the list.
          valueSetting("paRo", "Particle Rotation#R", f32x3(1.0f, 0.0f, 0.0f), "57.295776, 0.000000, 0.000000"),
          valueSetting("miSp", "Minimum spin#R", f32x3(0.0f, 2.0f, 0.0f), "0.000000, 114.591553, 0.000000"),
          valueSetting("maSp", "Maximum spin#R", f32x3(0.0f, 0.0f, 0.5f), "0.000000, 0.000000, 28.647888"),
          rangedSetting("paTS", "Particle transparency start", f32(0.1875f), "0.187500", 0, 1),
          rangedSetting("paTE", "Particle transparency end", f32(0.8125f), "0.812500", 0, 1),
          rangedSetting("geTy", "Type", i32(1), "CIRCLE", 0, 2147483647.0)};
  // Names that must be absent from the emitter's parameter list, ended by a null pointer. The
  // "scal" chunk itself is still among the rows.
  const char* notOffered[] = {"Scale", nullptr};
  const std::string nothing;
  expectSettings<emitter_object_c>(rows, notOffered, &nothing);
}

// ---- parameters -----------------------------------------------------------------------------

TEST(FlareObject, OffersItsParametersInOrder) {
  flare_object_c flare;
  // List order is not chunk order: "Texture" closes the flare's own group although "txtr" is its
  // fourth chunk, and "First In Link" comes before "In Link Offset" here but after it in the file.
  // The last 28 entries, from "Color" on, are the description's.
  expectParameters(flare, {{"Position", 7},
                           {"Rotation#R", 7},
                           {"Scale", 7},
                           {"Alpha Threshold", 1},
                           {"Fade Off Screen", 2},
                           {"Fade With Distance", 2},
                           {"Fade In Fog", 2},
                           {"Glow Behind Objects", 2},
                           {"Nominal Distance", 1},
                           {"Link With Others", 2},
                           {"First In Link", 2},
                           {"In Link Offset", 1},
                           {"Distortion Factor", 1},
                           {"Intensity", 1},
                           {"Dissolve", 1},
                           {"Generate Texture", 2},
                           {"Texture Size", 3},
                           {"Texture", 6},
                           {"Color", 5},
                           {"Brightness", 1},
                           {"Size", 1},
                           {"Glow color", 5},
                           {"Glow size", 1},
                           {"Glow power", 1},
                           {"Dot color", 5},
                           {"Dot size", 1},
                           {"Dot power", 1},
                           {"Ring color", 5},
                           {"Ring size", 1},
                           {"Ring thickness", 1},
                           {"Disc color", 5},
                           {"Disc size", 1},
                           {"Disc rim", 1},
                           {"Flare Rotation", 1},
                           {"Primary rays", 3},
                           {"Primary ray size", 1},
                           {"Primary ray thickness", 1},
                           {"Primary ray brightness", 1},
                           {"Secondary rays", 3},
                           {"Secondary ray size", 1},
                           {"Secondary ray thickness", 1},
                           {"Secondary ray brightness", 1},
                           {"Streaks", 3},
                           {"Streak size", 1},
                           {"Streak thickness", 1},
                           {"Streak brightness", 1}});
  EXPECT_EQ(rangeMax(flare, "Nominal Distance"), 50.0f);
  EXPECT_EQ(rangeMax(flare, "Flare Rotation"), 6.2831802f);
  EXPECT_EQ(rangeMax(flare, "Glow power"), 10.0f);
}

TEST(SpriteObject, OffersItsParametersInOrder) {
  sprite_object_c sprite;
  // "Affected by fog" is listed here although it is not stored, so a change to it lasts only as
  // long as the object. "Additivity" is offered as well, unlike in the flare, where the chunk
  // exists without a parameter.
  expectParameters(sprite, {{"Position", 7},
                            {"Rotation#R", 7},
                            {"Scale", 7},
                            {"Affected by fog", 2},
                            {"Depth Test", 2},
                            {"Dissolve", 1},
                            {"Additivity", 2},
                            {"Alpha blending", 2},
                            {"Alpha Threshold", 1},
                            {"Facing camera", 2},
                            {"Texture", 6}});
}

TEST(EmitterObject, OffersItsParametersInOrder) {
  emitter_object_c emitter;
  // The emitter goes from rotation straight to the particle rotation and spin, without a "Scale"
  // entry. Names ending in "#R" are the ones whose file value is in radians and whose list value
  // is in degrees.
  expectParameters(emitter, {{"Position", 7},
                             {"Rotation#R", 7},
                             {"Particle Rotation#R", 7},
                             {"Minimum spin#R", 7},
                             {"Maximum spin#R", 7},
                             {"Switch to local system", 2},
                             {"Facing camera", 2},
                             {"Depth Test", 2},
                             {"Affected by fog", 2},
                             {"Dissolve", 1},
                             {"Self targeting", 2},
                             {"Particles count", 1},
                             {"Type", 8},
                             {"Explosion emitter", 2},
                             {"Eruption frequency", 1},
                             {"Additivity", 2},
                             {"Particle size start", 1},
                             {"Particle size end", 1},
                             {"Particle color start", 5},
                             {"Particle color end", 5},
                             {"Particle transparency start", 1},
                             {"Particle transparency end", 1},
                             {"Velocity min", 1},
                             {"Velocity max", 1},
                             {"Angle min", 1},
                             {"Angle max", 1},
                             {"Emission radius", 1},
                             {"Lifetime min", 1},
                             {"Lifetime max", 1},
                             {"Gravity", 7},
                             {"Texture", 6}});
  EXPECT_EQ(rangeMax(emitter, "Particles count"), 200.0f);
  EXPECT_EQ(rangeMax(emitter, "Angle max"), 6.2831855f);
  EXPECT_EQ(rangeMax(emitter, "Particle size end"), 1000.0f);
  parameter_list_c list;
  // The shape is set before the list is filled, because the parameter takes its value at that
  // moment. Index 1 must come out as the item's name rather than as a number.
  emitter.shape = 1;
  emitter.exchangeParameters(list, false);
  EXPECT_EQ(list.find("Type")->toText(), "CIRCLE");
}

TEST(SceneObjects, ApplyingParametersRebuildsTheSceneObject) {
  sprite_object_c sprite;
  readObject(baseChunks("s"), sprite);
  parameter_list_c list;
  // Passing false copies the members into the list; passing true further down copies the edited
  // list back into the members and updates the node. The list must be filled first, since find()
  // needs the entries to exist.
  sprite.exchangeParameters(list, false);
  static_cast<parameter_bool_c*>(list.find("Additivity"))->setValue(false);
  // The list holds degrees, so 90 has to arrive in the member as 1.5707964 radians. The conversion
  // is why the final check allows for float rounding.
  static_cast<parameter_vector_c*>(list.find("Rotation#R"))->setValue(vec3_c(90, 0, 0));
  static_cast<parameter_float_c*>(list.find("Dissolve"))->setValue(0.75f);
  sprite.exchangeParameters(list, true);
  auto* node = dynamic_cast<sprite_c*>(sprite.getSceneObject());
  ASSERT_NE(node, nullptr);
  EXPECT_FALSE(node->isAdditive());
  EXPECT_EQ(node->getDissolve(), 0.75f);
  EXPECT_FLOAT_EQ(sprite.getRotation().h, 1.5707964f);
}

// ---- reading and rebuilding -------------------------------------------------------------------

TEST(EmitterObject, ParticleCountRoundsHalfUp) {
  // In range, the count is rounded by halves upward: 10.4 gives 10, 10.5 gives 11 and 0.49 gives
  // 0. Negative, NAN and huge values must give 0 particles. They cannot be represented in a
  // uint32_t, and converting such a float directly is undefined behavior in C++, so the check has
  // to come before the cast.
  const struct {
    float count;
    uint32_t particles;
  } cases[] = {{10.4f, 10}, {10.5f, 11}, {0.49f, 0}, {200.0f, 200}, {-3.0f, 0}, {NAN, 0}, {1e30f, 0}};
  for (const auto& c : cases) {
    emitter_object_c emitter;
    readObject(baseChunks("e") + chunk("paco", f32(c.count)), emitter);
    auto* node = dynamic_cast<emitter_c*>(emitter.getSceneObject());
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->countParticles(), c.particles) << c.count;
  }
}

TEST(EmitterObject, RebuildSetsTheEmitter) {
  emitter_object_c emitter;
  // Just the settings under test are in the bytes. Camera facing, fog and the end transparency are
  // left out, so the checks below see their defaults: on, on and 1. Shape 2 is the sphere, and
  // "seTa" asks for path alignment.
  readObject(baseChunks("e") + chunk("expl", u8(1)) + chunk("geTy", i32(2)) + chunk("cosy", u8(1)) +
                 chunk("seTa", u8(1)) + chunk("addi", u8(1)) + chunk("dete", u8(0)) + chunk("pasS", f32(3)) +
                 chunk("pasE", f32(4)) + chunk("vemi", f32(1)) + chunk("vemx", f32(2)) + chunk("paTS", f32(0.25f)) +
                 chunk("grav", f32x3(0, -9, 0)) + chunk("paRo", f32x3(0.5f, 0, 0)) + chunk("diss", f32(0.5f)),
             emitter);
  auto* node = dynamic_cast<emitter_c*>(emitter.getSceneObject());
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->getName(), "e");
  EXPECT_EQ(node->getMode(), uint32_t(EMITTER_EXPLOSION));
  EXPECT_EQ(node->getType(), uint32_t(EMITTER_SPHERE));
  EXPECT_EQ(node->getCoordinateSystem(), uint32_t(EMITTER_LOCAL));
  EXPECT_TRUE(node->isAdditive());
  EXPECT_FALSE(node->isDepthTestEnabled());
  EXPECT_TRUE(node->isAffectedByFog());
  // Path align and camera facing share a group: camera facing comes last and wins.
  EXPECT_TRUE(node->isCameraFacingEnabled());
  float a, b;
  // The getters return a pair through a and b, which are reused from call to call. Each pair must
  // be checked before the next getter overwrites it.
  node->getParticleSize(a, b);
  EXPECT_EQ(a, 3.0f);
  EXPECT_EQ(b, 4.0f);
  node->getVelocity(a, b);
  EXPECT_EQ(b, 2.0f);
  node->getParticleOpacity(a, b);
  EXPECT_EQ(a, 0.25f);
  EXPECT_EQ(b, 1.0f);
  EXPECT_EQ(node->getGravity().y, -9.0f);
  EXPECT_EQ(node->getParticleRotation().h, 0.5f);
  EXPECT_EQ(node->getDissolve(), 0.5f);

  // Every other setting reaches the emitter, each to its own place.
  emitter.eruptionFrequency = 4.0f;
  // The three components of each color differ, and so do the two colors. Mixing up start and end,
  // or two components, would therefore show in the green and blue checks below.
  emitter.colorStart = color_c(0.1f, 0.2f, 0.3f);
  emitter.colorEnd = color_c(0.4f, 0.5f, 0.6f);
  emitter.angleMin = 0.25f;
  emitter.angleMax = 0.75f;
  emitter.emissionRadius = 6.0f;
  emitter.lifetimeMin = 1.5f;
  emitter.lifetimeMax = 2.5f;
  emitter.minimumSpin = vec3_c(0.1f, 0.2f, 0.3f);
  emitter.maximumSpin = vec3_c(0.4f, 0.5f, 0.6f);
  emitter.texture = "spark.dds";
  // The emitter is updated in place: the node pointer fetched after reading is still used after
  // this call. Rebuild must not replace the node, or that pointer would dangle.
  emitter.rebuild();
  EXPECT_FLOAT_EQ(node->getEruptionFrequency(), 4.0f);
  color_c c0(0, 0, 0), c1(0, 0, 0);
  node->getParticleColor(c0, c1);
  EXPECT_EQ(c0.g, 0.2f);
  EXPECT_EQ(c1.b, 0.6f);
  node->getAngle(a, b);
  EXPECT_EQ(a, 0.25f);
  EXPECT_EQ(b, 0.75f);
  EXPECT_EQ(node->getEmissionRadius(), 6.0f);
  node->getLifetime(a, b);
  EXPECT_EQ(a, 1.5f);
  EXPECT_EQ(b, 2.5f);
  vec3_c s0, s1;
  node->getSpin(s0, s1);
  EXPECT_EQ(s0, vec3_c(0.1f, 0.2f, 0.3f));
  EXPECT_EQ(s1, vec3_c(0.4f, 0.5f, 0.6f));
  ASSERT_NE(node->getColorMap(), nullptr);
  EXPECT_EQ(node->getColorMap()->getSource(0).getName(), "spark.dds");

  // Shapes outside the items are discs; the shape index stays as read.
  emitter.shape = 7;
  // Self targeting is still on from the "seTa" chunk. With camera facing off nothing overrides it,
  // so path alignment is the one left standing.
  emitter.facingCamera = false;
  emitter.rebuild();
  EXPECT_EQ(node->getType(), uint32_t(EMITTER_DISC));
  EXPECT_TRUE(node->isPathAlignEnabled());
}

TEST(FlareObject, FadeBehindObjectsReadsAsGlowBehindObjects) {
  flare_object_c flare;
  // The two chunks disagree, and "faBO" comes first in the file. A set "faBO" must win, and the
  // later 0 in "glBO" must not clear it again. The node shows the result through its depth test.
  readObject(baseChunks("f") + chunk("faBO", u8(1)) + chunk("glBO", u8(0)), flare);
  EXPECT_TRUE(flare.glowBehindObjects);
  auto* node = dynamic_cast<flare_c*>(flare.getSceneObject());
  ASSERT_NE(node, nullptr);
  EXPECT_TRUE(node->isDepthTestEnabled());

  // The counterpart, with neither chunk present: the flag stays off and so does the depth test.
  // This shows that the result above comes from "faBO" and not from a default.
  flare_object_c plain;
  readObject(baseChunks("f"), plain);
  EXPECT_FALSE(plain.glowBehindObjects);
  EXPECT_FALSE(dynamic_cast<flare_c*>(plain.getSceneObject())->isDepthTestEnabled());
}

TEST(FlareObject, NewFlaresStartWithoutFadesAndAtTheSmallestDistance) {
  flare_object_c flare;
  EXPECT_FALSE(flare.fadeOffScreen || flare.fadeWithDistance || flare.fadeInFog || flare.fadeBehindObjects ||
               flare.glowBehindObjects);
  EXPECT_EQ(flare.nominalDistance, 0.0f);
  EXPECT_EQ(flare.distortionFactor, 0.0f);
  EXPECT_EQ(flare.intensity, 0.0f);
  readObject(baseChunks("f"), flare);
  auto* node = dynamic_cast<flare_c*>(flare.getSceneObject());
  ASSERT_NE(node, nullptr);
  // The member's 0 does not reach the node as 0: it is raised to the float machine epsilon,
  // 1.1920929e-7, so the node's nominal distance stays above zero.
  EXPECT_EQ(node->getNominalDistance(), 1.1920929e-7f);
  EXPECT_EQ(node->getIntensity(), 0.0f);
}

TEST(FlareObject, RebuildReplacesTheFlareInItsGroup) {
  // The group holds the node the object owns: the object goes first.
  aggregate_c group("group");
  flare_object_c flare;
  readObject(baseChunks("sun"), flare);
  // The node joins the group before the rebuild, which is the situation under test: rebuilding has
  // to leave the group with the flare's current node, neither losing it nor adding a second one.
  group.addObject(dynamic_cast<null_object_c*>(flare.getSceneObject()));
  flare.setPosition(vec3_c(4, 5, 6));
  flare.fadeOffScreen = true;
  flare.fadeWithDistance = true;
  flare.nominalDistance = 12.0f;
  flare.intensity = 0.5f;
  flare.dissolve = 0.125f;
  flare.inLinkOffset = -0.5f;
  // Out of range on purpose: the node must receive 1, the top of the 0 to 1 range. The sprite's
  // rebuild test covers the other end, where -2 becomes 0.
  flare.alphaThreshold = 3.0f;
  flare.texture = "flare.dds";
  flare.rebuild();
  ASSERT_EQ(group.countObjects(), 1);
  // The node is fetched from the group after the rebuild. A flare pointer taken before rebuild()
  // is not reused here, unlike the emitter and sprite tests, which keep theirs.
  auto* node = dynamic_cast<flare_c*>(group.getObject(0));
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node, flare.getSceneObject());
  EXPECT_EQ(node->getName(), "sun");
  EXPECT_EQ(node->getTranslation(), vec3_c(4, 5, 6));
  EXPECT_TRUE(node->isFadingOffScreen());
  EXPECT_TRUE(node->isFadingWithDistance());
  EXPECT_EQ(node->getNominalDistance(), 12.0f);
  EXPECT_EQ(node->getIntensity(), 0.5f);
  EXPECT_EQ(node->getDissolve(), 0.125f);
  EXPECT_EQ(node->getSecondaryOffset(), -0.5f);
  EXPECT_EQ(node->getAlphaThreshold(), 1.0f);
  ASSERT_NE(node->getColorMap(), nullptr);
  EXPECT_EQ(node->getColorMap()->getSource(0).getName(), "flare.dds");
}

TEST(FlareObject, TheDescriptionRoundTripsBitForBit) {
  flare_object_c flare;
  // Values no default has, each its own bit pattern.
  float next = 0.1f;
  // Each call returns a value strictly above the one before, starting near 0.137. The five colors
  // and twenty floats take 35 calls, which ends near 6,000, far from overflow. The order in which
  // the color arguments are evaluated is left open by C++, but this does no harm: the test
  // compares the flare with its copy, not with fixed numbers.
  auto odd = [&next] { return next = std::nextafter(next * 1.37f, 1e30f); };
  flare_description_s& d = flare.description;
  for (color_c* c : {&d.color, &d.glowColor, &d.dotColor, &d.ringColor, &d.discColor}) *c = color_c(odd(), odd(), odd());
  for (float* f : {&d.brightness, &d.size, &d.glowSize, &d.glowPower, &d.dotSize, &d.dotPower, &d.ringSize,
                   &d.ringThickness, &d.discSize, &d.discRim, &d.rotation, &d.primaryRaySize, &d.primaryRayThickness,
                   &d.primaryRayBrightness, &d.secondaryRaySize, &d.secondaryRayThickness,
                   &d.secondaryRayBrightness, &d.streakSize, &d.streakThickness, &d.streakBrightness})
    *f = odd();
  // The last two counts lie outside the 0 to 30 range of their parameters. They have to survive
  // the file as full signed 32-bit values.
  d.primaryRays = 7;
  d.secondaryRays = -8;
  d.streaks = 1 << 30;
  flare_object_c back;
  readObject(writeObject(flare), back);
  // Exchanging through the description alone gives just its 28 parameters, without the placement
  // and flare settings. The two lists have the same order, so index i is the same setting in both.
  parameter_list_c written, read;
  flare.description.exchangeParameters(written, false);
  back.description.exchangeParameters(read, false);
  ASSERT_EQ(written.size(), 28u);
  ASSERT_EQ(read.size(), 28u);
  for (size_t i = 0; i < 28; ++i) {
    SCOPED_TRACE(written[i]->getName());
    // Only the written side's type is tested; the cast on the read side relies on both lists
    // having the same type at the same index. Bit patterns are compared because == would, for
    // example, treat 0 and -0 as equal.
    if (auto* f = dynamic_cast<parameter_float_c*>(written[i]))
      EXPECT_EQ(bitsOf(f->getValue()), bitsOf(static_cast<parameter_float_c*>(read[i])->getValue()));
    else if (auto* c = dynamic_cast<parameter_color_c*>(written[i])) {
      const color_c a = c->getValue(), b = static_cast<parameter_color_c*>(read[i])->getValue();
      EXPECT_EQ(bitsOf(a.r), bitsOf(b.r));
      EXPECT_EQ(bitsOf(a.g), bitsOf(b.g));
      EXPECT_EQ(bitsOf(a.b), bitsOf(b.b));
    } else {
      EXPECT_EQ(static_cast<parameter_int_c*>(written[i])->getValue(), static_cast<parameter_int_c*>(read[i])->getValue());
    }
  }
  // Reads the member itself rather than a parameter built from it. 1 << 30 is far above the
  // parameter's maximum of 30, so this shows that reading does not clamp to the list range.
  EXPECT_EQ(back.description.streaks, 1 << 30);
}

TEST(SpriteObject, ASpriteReadFromAFileIsAffectedByFog) {
  sprite_object_c sprite;
  // Fog is switched off on the object that gets written, and the file has no place for it. The
  // reader is a new sprite, so it keeps its own default, which is on.
  sprite.affectedByFog = false;
  sprite_object_c back;
  readObject(writeObject(sprite), back);
  EXPECT_TRUE(back.affectedByFog);
  auto* node = dynamic_cast<sprite_c*>(back.getSceneObject());
  ASSERT_NE(node, nullptr);
  EXPECT_TRUE(node->isAffectedByFog());
}

TEST(SpriteObject, RebuildSetsTheSpriteAndAnEmptyTextureKeepsItsMap) {
  sprite_object_c sprite;
  // "addi" is left out, so the sprite keeps its additive default, while alpha blending is switched
  // off explicitly. The two are separate switches on the node.
  readObject(baseChunks("s") + text("txtr", "first.dds") + chunk("camf", u8(1)) + chunk("albl", u8(0)) +
                 chunk("alTh", f32(-2.0f)),
             sprite);
  auto* node = dynamic_cast<sprite_c*>(sprite.getSceneObject());
  ASSERT_NE(node, nullptr);
  EXPECT_TRUE(node->isAdditive());
  EXPECT_TRUE(node->isCameraFacingEnabled());
  EXPECT_FALSE(node->isAlphaBlendingEnabled());
  EXPECT_EQ(node->getAlphaThreshold(), 0.0f);
  map_c* map = node->getColorMap();
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->getSource(0).getName(), "first.dds");

  // An empty name means leaving the map alone, not removing it. The pointer comparison after the
  // rebuild demands the very same map, while the depth test change proves that the rebuild did
  // run.
  sprite.texture.clear();
  sprite.depthTest = false;
  sprite.rebuild();
  EXPECT_EQ(node->getColorMap(), map);
  EXPECT_FALSE(node->isDepthTestEnabled());
  sprite.texture = "second.dds";
  sprite.rebuild();
  ASSERT_NE(node->getColorMap(), nullptr);
  EXPECT_EQ(node->getColorMap()->getSource(0).getName(), "second.dds");
}

TEST(SceneObjects, ReadingPlacesTheBuiltNodeWithoutAddingItAnywhere) {
  aggregate_c scene("scene");
  emitter_object_c emitter;
  // This time serialize() gets a real scene, which readObject() would leave null. The node must
  // come back placed but with no owner, and the scene must stay empty: adding the node somewhere
  // is left to the caller.
  readBytes(baseChunks("e", vec3_c(1, 2, 3), hpb_c(0.1f, 0.2f, 0.3f), vec3_c(2, 3, 4)),
            [&](CChunkSaver& _s) { emitter.serialize(_s, &scene, nullptr); });
  entity_c* node = emitter.getSceneObject();
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->getTranslation(), vec3_c(1, 2, 3));
  EXPECT_EQ(node->getScale(), vec3_c(2, 3, 4));
  EXPECT_EQ(node->getRotation().b, 0.3f);
  EXPECT_EQ(node->getOwner(), nullptr);
  EXPECT_EQ(scene.countObjects(), 0);
}

// ---- channels and clones -------------------------------------------------------------------

TEST(SceneObjects, ChannelsOfEachClass) {
  flare_object_c flare;
  flare.setName("f");
  flare.createChannels();
  std::vector<int> ids = BASE_CHANNELS;
  // The flare adds intensity (34) at index 9 and dissolve (29) at index 10. The order is by index,
  // not by number, and the name checks below depend on it.
  ids.push_back(34);
  ids.push_back(29);
  EXPECT_EQ(channelIds(flare), ids);
  EXPECT_EQ(flare.getChannel(9)->name, "f.Intensity");
  EXPECT_EQ(flare.getChannel(10)->name, "f.Dissolve");
  EXPECT_EQ(flare.getChannel(0)->name, "f.Position.X");
  EXPECT_EQ(flare.getChannel(8)->name, "f.Scale.Z");

  // Neither this sprite nor the emitter below has been read or rebuilt, so channels have to be
  // created from the members alone, without a scene node. The emitter gets the same ten ids,
  // including the three scale channels, although it does not offer "Scale" as a parameter.
  sprite_object_c sprite;
  sprite.createChannels();
  ids = BASE_CHANNELS;
  ids.push_back(29);
  EXPECT_EQ(channelIds(sprite), ids);
  emitter_object_c emitter;
  emitter.createChannels();
  emitter.createChannels();  // replaces, does not add
  EXPECT_EQ(channelIds(emitter), ids);

  // Each channel starts with one key at 0 holding the member's value.
  sprite.setScale(vec3_c(4, 5, 6));
  // The channels must be created again after the member changes, as the first key takes its value
  // at creation. Index 7 is Scale.Y, hence 5.
  sprite.createChannels();
  EXPECT_EQ(sprite.getChannel(7)->envelope->countKeys(), 1u);
  EXPECT_EQ(sprite.getChannel(7)->envelope->getKey(0).value, 5.0f);
}

TEST(SceneObjects, TheNineBaseChannelsDriveTheirOwnMembers) {
  sprite_object_c sprite;
  readObject(baseChunks("s"), sprite);
  // All nine values differ, so a channel bound to the wrong member would start with the wrong key
  // value.
  sprite.setPosition(vec3_c(1, 2, 3));
  sprite.setRotation(hpb_c(0.4f, 0.5f, 0.6f));
  sprite.setScale(vec3_c(7, 8, 9));
  sprite.createChannels();
  const struct {
    const char* name;
    int id;
    float value;
  } channels[] = {{"s.Position.X", 13, 1}, {"s.Position.Y", 14, 2},  {"s.Position.Z", 15, 3},
                  {"s.Rotation.H", 16, 0.4f}, {"s.Rotation.P", 17, 0.5f}, {"s.Rotation.B", 18, 0.6f},
                  {"s.Scale.X", 19, 7},     {"s.Scale.Y", 20, 8},     {"s.Scale.Z", 21, 9}};
  for (int i = 0; i < 9; ++i) {
    SCOPED_TRACE(channels[i].name);
    const parameter_channel_s* channel = sprite.getChannel(i);
    EXPECT_EQ(channel->name, channels[i].name);
    EXPECT_EQ(channel->envelope->getChannel(), channels[i].id);
    EXPECT_EQ(channel->envelope->countKeys(), 1u);
    EXPECT_EQ(channel->envelope->getKey(0).time, 0.0f);
    EXPECT_EQ(channel->envelope->getKey(0).value, channels[i].value);
  }

  // Each channel, animated alone, moves its member and the matching placement of the node.
  for (int i = 0; i < 9; ++i) {
    SCOPED_TRACE(channels[i].name);
    // A new object for each round keeps the channels apart: whatever moved in one round cannot
    // carry over into the next.
    sprite_object_c moving;
    readObject(baseChunks("s"), moving);
    moving.createChannels();
    envelope_c& envelope = *moving.getChannel(i)->envelope;
    // Index 1 is one past the single starting key, so this adds a second key. It lies one second
    // later and one unit higher, and advancing by exactly one second lands on its value.
    envelope.setKey(1, envelope_key_c(envelope.getKey(0).value + 1.0f, 1.0f, envelope_key_c::linear));
    moving.advanceTime(1.0f);
    float members[9] = {moving.getPosition().x, moving.getPosition().y, moving.getPosition().z,
                        moving.getRotation().h, moving.getRotation().p, moving.getRotation().b,
                        moving.getScale().x,    moving.getScale().y,    moving.getScale().z};
    entity_c* node = moving.getSceneObject();
    float placed[9] = {node->getTranslation().x, node->getTranslation().y, node->getTranslation().z,
                       node->getRotation().h,    node->getRotation().p,    node->getRotation().b,
                       node->getScale().x,       node->getScale().y,       node->getScale().z};
    for (int m = 0; m < 9; ++m) {
      // Position and rotation start at 0 and scale at 1; the animated member gains 1. For i = 7
      // this gives 2 for Scale.Y, 1 for the other two scales and 0 for the rest. A channel that
      // also moved a neighbor would fail at that neighbor's m.
      const float expected = (m == i ? 1.0f : 0.0f) + (m >= 6 ? 1.0f : 0.0f);
      EXPECT_FLOAT_EQ(members[m], expected) << m;
      EXPECT_FLOAT_EQ(placed[m], expected) << m;
    }
  }
}

TEST(SceneObjects, AdvanceTimeDrivesMembersAndTheirNodes) {
  flare_object_c flare;
  readObject(baseChunks("f"), flare);
  flare.createChannels();
  // Position x from 0 to 10 and intensity from 0 to 1 over one second; dissolve stays (one key).
  flare.getChannel(0)->envelope->setKey(1, envelope_key_c(10.0f, 1.0f, envelope_key_c::linear));
  // The flare's intensity starts at 0, its default, so the half-way point of the line from 0 to 1
  // is 0.5. Index 9 is intensity and index 10 dissolve.
  flare.getChannel(9)->envelope->setKey(1, envelope_key_c(1.0f, 1.0f, envelope_key_c::linear));
  flare.advanceTime(0.5f);
  EXPECT_FLOAT_EQ(flare.getPosition().x, 5.0f);
  EXPECT_FLOAT_EQ(flare.intensity, 0.5f);
  // No rebuild() is called: advanceTime() itself has to pass the new values on to the node, both
  // the placement and the flare's own intensity.
  auto* node = dynamic_cast<flare_c*>(flare.getSceneObject());
  EXPECT_FLOAT_EQ(node->getTranslation().x, 5.0f);
  EXPECT_FLOAT_EQ(node->getIntensity(), 0.5f);
  EXPECT_EQ(flare.getLocalTime(), 0.5f);

  // Without channels only the time moves.
  sprite_object_c sprite;
  // This sprite has no scene node either, so advancing time must cope with that as well. The two
  // steps add up, 2 + 0.25 = 2.25, rather than replacing each other.
  sprite.setPosition(vec3_c(1, 1, 1));
  sprite.advanceTime(2.0f);
  sprite.advanceTime(0.25f);
  EXPECT_EQ(sprite.getLocalTime(), 2.25f);
  EXPECT_EQ(sprite.getPosition(), vec3_c(1, 1, 1));
}

TEST(SceneObjects, ExportedChannelsHaveTwoKeysOrMore) {
  // Gives each channel a second key at one second, so that each becomes eligible for export. What
  // is still left out afterwards is left out by the class, not for lack of keys.
  auto animate = [](parameter_object_c& _object) {
    _object.createChannels();
    for (int i = 0; i < _object.countChannels(); ++i)
      _object.getChannel(i)->envelope->setKey(1, envelope_key_c(1.0f, 1.0f, 0));
  };
  // Exports onto a fresh entity per call, so its controllers come from this object alone. Their
  // channel numbers are returned in the order in which they were attached.
  auto exported = [](parameter_object_c& _object) {
    entity_c target("target");
    _object.exportChannels(&target);
    std::vector<int> ids;
    for (int i = 0; i < target.countControllers(); ++i) ids.push_back(target.getController(i)->getChannel());
    return ids;
  };
  emitter_object_c emitter;
  animate(emitter);
  // The scale channels 19 to 21 have two keys here and are still missing: an emitter does not
  // export scale. The flare below exports all eleven of its channels.
  EXPECT_EQ(exported(emitter), (std::vector<int>{13, 14, 15, 16, 17, 18, 29}));
  flare_object_c flare;
  animate(flare);
  EXPECT_EQ(exported(flare), (std::vector<int>{13, 14, 15, 16, 17, 18, 19, 20, 21, 34, 29}));
  sprite_object_c sprite;
  sprite.createChannels();
  // Only index 2, Position.Z, gets a second key. The nine other channels hold a single key, which
  // describes no motion, and are skipped, leaving channel 15.
  sprite.getChannel(2)->envelope->setKey(1, envelope_key_c(1.0f, 1.0f, 0));
  EXPECT_EQ(exported(sprite), (std::vector<int>{15}));
  parameter_object_c none;
  EXPECT_TRUE(exported(none).empty());
  // A null target must be accepted. The flare still has its animated channels at this point, so
  // the call does not pass merely for want of something to export.
  flare.exportChannels(nullptr);
}

TEST(SceneObjects, ClonesCopyTheNodeAndPlacementOnly) {
  sprite_object_c sprite;
  readObject(baseChunks("s", vec3_c(1, 2, 3)), sprite);
  // Dissolve and the extra parameter are set to tell the copy apart: the clone must show a new
  // sprite's 0 and an empty list, along with an empty name.
  sprite.dissolve = 0.5f;
  sprite.getParameters().append(new parameter_bool_c("static"));
  // clone() returns a raw pointer that the caller has to delete, hence the unique_ptr here and in
  // the loop below.
  std::unique_ptr<parameter_object_c> copy(sprite.clone());
  auto* clone = dynamic_cast<sprite_object_c*>(copy.get());
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(clone->getPosition(), vec3_c(1, 2, 3));
  EXPECT_EQ(clone->getName(), "");
  EXPECT_EQ(clone->dissolve, 0.0f);
  EXPECT_TRUE(clone->getParameters().empty());
  ASSERT_NE(dynamic_cast<sprite_c*>(clone->getSceneObject()), nullptr);
  // The clone needs a node of its own. With a shared one, moving either object would move both.
  EXPECT_NE(clone->getSceneObject(), sprite.getSceneObject());

  // An object made in code has no scene object before a rebuild: its clone has none either.
  for (parameter_object_c* fresh : std::initializer_list<parameter_object_c*>{new flare_object_c, new emitter_object_c}) {
    std::unique_ptr<parameter_object_c> owner(fresh);
    fresh->setPosition(vec3_c(7, 8, 9));
    std::unique_ptr<parameter_object_c> c(fresh->clone());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->getType(), fresh->getType());
    EXPECT_EQ(c->getSceneObject(), nullptr);
    EXPECT_EQ(c->getPosition(), vec3_c(7, 8, 9));
  }
  parameter_object_c base;
  // The base class has no scene object of its own kind to copy, and its clone() returns null, so
  // code that clones through a base pointer has to check the result.
  EXPECT_EQ(base.clone(), nullptr);
}

// Each fade flag reaches its own switch of the flare: set apart, neither takes the other's value;
// the depth test follows "glow behind objects".
TEST(FlareObject, FadeOffScreenWithDistanceAndTheDepthTestAreSetApart) {
  flare_object_c flare;
  readObject(baseChunks("f"), flare);
  auto* node = dynamic_cast<flare_c*>(flare.getSceneObject());
  ASSERT_NE(node, nullptr);
  for (const bool offScreen : {true, false}) {
    SCOPED_TRACE(offScreen);
    flare.fadeOffScreen = offScreen;
    flare.fadeWithDistance = !offScreen;
    // The two "behind objects" flags are set against each other. On reading, "faBO" switches the
    // glow flag on, but a rebuild must not do so: with fadeBehindObjects true and
    // glowBehindObjects false, the depth test has to be off.
    flare.fadeBehindObjects = offScreen;
    flare.glowBehindObjects = !offScreen;
    flare.rebuild();
    // Fetched again after each rebuild, because rebuilding a flare may leave it with a different
    // node than before.
    node = dynamic_cast<flare_c*>(flare.getSceneObject());
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->isFadingOffScreen(), offScreen);
    EXPECT_EQ(node->isFadingWithDistance(), !offScreen);
    EXPECT_EQ(node->isDepthTestEnabled(), !offScreen);
  }
}

// A sprite exports its nine base channels, the three scale channels among them, and dissolve.
TEST(SpriteObject, ExportsTheNineBaseChannelsAndDissolve) {
  // Export works from the channels alone: this sprite has never been read or rebuilt. Ids 19 to 21
  // set it apart from the emitter, which drops them.
  sprite_object_c sprite;
  sprite.createChannels();
  for (int i = 0; i < sprite.countChannels(); ++i)
    sprite.getChannel(i)->envelope->setKey(1, envelope_key_c(1.0f, 1.0f, 0));
  entity_c target("target");
  sprite.exportChannels(&target);
  std::vector<int> ids;
  for (int i = 0; i < target.countControllers(); ++i) ids.push_back(target.getController(i)->getChannel());
  EXPECT_EQ(ids, (std::vector<int>{13, 14, 15, 16, 17, 18, 19, 20, 21, 29}));
}

// Camera facing follows "facing camera" alone; an empty texture name leaves the emitter's map.
TEST(EmitterObject, CameraFacingAndAnEmptyTextureName) {
  emitter_object_c emitter;
  readObject(baseChunks("e"), emitter);
  auto* node = dynamic_cast<emitter_c*>(emitter.getSceneObject());
  ASSERT_NE(node, nullptr);
  // A new emitter faces the camera, so the first round has to switch it off, the second on and the
  // third off again. Both directions are tested on the same node. Self targeting stays off, so
  // path alignment cannot affect the result.
  for (const bool facing : {false, true, false}) {
    emitter.selfTargeting = false;
    emitter.facingCamera = facing;
    emitter.rebuild();
    EXPECT_EQ(node->isCameraFacingEnabled(), facing);
  }
  emitter.texture = "spark.dds";
  emitter.rebuild();
  // The name is cleared after a map has been set, so there is something to lose: the rebuild must
  // leave the map from "spark.dds" in place.
  emitter.texture = "";
  emitter.rebuild();
  ASSERT_NE(node->getColorMap(), nullptr);
  EXPECT_EQ(node->getColorMap()->getSource(0).getName(), "spark.dds");
}

}  // namespace scene_objects
}  // namespace
