// Walk paths: the chunk bytes, arc-length re-timing around a write, positions along the curve,
// envelopes missing or damaged in a file, and clones.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "content/params/parameter_exchange.h"
#include "content/params/walk_path.h"
#include "scene/aggregate.h"
#include "scene/controller.h"
#include "tests/content/params/chunk_bytes.h"
#include "tests/content/params/setting_rows.h"

using namespace bytes;

namespace {

// An envelope of the object stream with no keys, as written after _pad bytes that bring the
// stream to a 4-byte boundary: class id, version, the envelope's version, the controller's name,
// a null owner and channel 0, the key count, pre behaviour (constant) and post behaviour.
std::string emptyEnvelope(int _pad, const std::string& _name, int32_t _keys = 0, uint8_t _post = 1) {
  std::string body = u32(fourCC("ENVL")) + i32(0) + i32(0);
  body += i32(static_cast<int32_t>(_name.size())) + _name + std::string(1, '\0');
  while (body.size() % 4 != 0) body += '\0';
  body += i32(-1) + u8(0) + std::string(3, '\0');
  body += i32(_keys) + u8(1) + u8(_post);
  return std::string(static_cast<size_t>(_pad), '\0') + body;
}

// The chunks of a walk path named "p" at (1, 2, 3) up to "keIn": 127 bytes.
std::string pathHead() {
  return text("name", "p") + chunk("posi", f32x3(1, 2, 3)) + chunk("rota", f32x3(0, 0, 0)) +
         chunk("scal", f32x3(1, 1, 1)) + chunk("vksL", f32(3.0f)) + chunk("vkss", f32(1.0f)) +
         chunk("paLe", f32(0.0f)) + chunk("sktg", u8(0)) + chunk("keIn", i32(0));
}

std::string writePath(walk_path_c& _path) {
  return writtenBytes([&](CChunkSaver& _s) { _path.serialize(_s, nullptr, nullptr); });
}

void readPath(const std::string& _bytes, walk_path_c& _path) {
  readBytes(_bytes, [&](CChunkSaver& _s) { _path.serialize(_s, nullptr, nullptr); });
}

// Sets key k of the three axes to the point at time k + 1 with the shape.
void addKey(walk_path_c& _path, size_t _k, const vec3_c& _point, int _shape = envelope_key_c::linear) {
  const float time = static_cast<float>(_k + 1);
  _path.getAxis(0)->setKey(_k, envelope_key_c(_point.x, time, _shape));
  _path.getAxis(1)->setKey(_k, envelope_key_c(_point.y, time, _shape));
  _path.getAxis(2)->setKey(_k, envelope_key_c(_point.z, time, _shape));
}

// The straight path of the examples: (0,0,0), (3,0,0), (10,0,0).
void makeStraightPath(walk_path_c& _path) {
  addKey(_path, 0, vec3_c(0, 0, 0));
  addKey(_path, 1, vec3_c(3, 0, 0));
  addKey(_path, 2, vec3_c(10, 0, 0));
}

}  // namespace

TEST(WalkPath, WritesItsChunksWithOneEnvelopeStreamEach) {
  walk_path_c path;
  path.setName("p");
  path.setPosition(vec3_c(1, 2, 3));
  // The envelopes start on offsets 135, 182 and 230 of the stream: padded to 4 bytes each.
  const std::string expected = pathHead() + chunk("enve", emptyEnvelope(1, "path0")) +
                               chunk("enve", emptyEnvelope(2, "path1")) + chunk("enve", emptyEnvelope(2, "path2"));
  EXPECT_EQ(writePath(path), expected);

  walk_path_c back;
  readPath(expected, back);
  EXPECT_EQ(back.getName(), "p");
  EXPECT_EQ(back.getPosition(0.5f), vec3_c(1, 2, 3));
  for (int a = 0; a < 3; ++a) {
    EXPECT_EQ(back.getAxis(a)->getName(), "path" + std::to_string(a));
    EXPECT_EQ(back.getAxis(a)->getPostBehaviour(), envelope_c::linear);
  }
  // A path that was read or written once extrapolates linearly past its last key.
  const std::string linear = pathHead() + chunk("enve", emptyEnvelope(1, "path0", 0, 5)) +
                             chunk("enve", emptyEnvelope(2, "path1", 0, 5)) + chunk("enve", emptyEnvelope(2, "path2", 0, 5));
  EXPECT_EQ(writePath(back), linear);
  EXPECT_EQ(writePath(path), linear);
}

TEST(WalkPath, WritingRetimesByArcLengthAndLeavesEditingTimes) {
  walk_path_c path;
  makeStraightPath(path);
  const std::string file = writePath(path);
  // In memory the keys are back at 1, 2, 3.
  for (size_t k = 0; k < 3; ++k) EXPECT_EQ(path.getAxis(0)->getKey(k).time, float(k + 1));
  // 2.97 up to the second key (the first sample is the first key), then 0.03 + 6.93.
  EXPECT_NEAR(path.getLength(), 9.93f, 1e-4f);

  walk_path_c back;
  readPath(file, back);
  EXPECT_NEAR(back.getLength(), 9.93f, 1e-4f);
  for (int a = 0; a < 3; ++a) {
    const envelope_c& axis = *back.getAxis(a);
    ASSERT_EQ(axis.countKeys(), 3u);
    EXPECT_EQ(axis.getKey(0).time, 0.0f);
    EXPECT_NEAR(axis.getKey(1).time, 2.97f / 9.93f, 1e-6f);
    EXPECT_NEAR(axis.getKey(2).time, 1.0f, 1e-6f);
  }
  // The stored times, not the editing ones: reading keeps them.
  EXPECT_NEAR(back.getPosition(0.0f).x, 0.0f, 1e-5f);
  EXPECT_NEAR(back.getPosition(1.0f).x, 10.0f, 1e-5f);
  // Past the last key the curve goes on along the last interval.
  const float slope = 7.0f / (1.0f - 2.97f / 9.93f);
  EXPECT_NEAR(back.getPosition(1.5f).x, 10.0f + 0.5f * slope, 1e-3f);
  EXPECT_EQ(back.getPosition(1.5f).y, 0.0f);
}

// A path read from a file carries its stored key times (fractions, not one unit apart); writing it
// again samples each interval over the difference of its key times, so the length stays.
TEST(WalkPath, ALoadedPathWrittenAgainKeepsItsLength) {
  walk_path_c path;
  makeStraightPath(path);
  walk_path_c back;
  readPath(writePath(path), back);
  ASSERT_NEAR(back.getAxis(0)->getKey(1).time, 2.97f / 9.93f, 1e-6f);
  walk_path_c again;
  readPath(writePath(back), again);
  EXPECT_NEAR(back.getLength(), 9.93f, 1e-4f);
  EXPECT_NEAR(again.getLength(), 9.93f, 1e-4f);
  EXPECT_NEAR(again.getAxis(0)->getKey(1).time, 2.97f / 9.93f, 1e-6f);
}

TEST(WalkPath, KeyTimesAfterAWriteAreOneTwoThreeWhateverTheyWere) {
  walk_path_c path;
  const float times[] = {-4.0f, 0.25f, 0.5f, 100.0f};
  for (size_t k = 0; k < 4; ++k)
    for (int a = 0; a < 3; ++a) path.getAxis(a)->setKey(k, envelope_key_c(float(k * a), times[k], envelope_key_c::linear));
  writePath(path);
  for (int a = 0; a < 3; ++a)
    for (size_t k = 0; k < 4; ++k) {
      EXPECT_EQ(path.getAxis(a)->getKey(k).time, float(k + 1));
      EXPECT_EQ(path.getAxis(a)->getKey(k).value, float(k * a)) << "keys keep their order";
    }
}

TEST(WalkPath, ShortAndDegeneratePaths) {
  // One key: no length, the key time as it was in the file.
  walk_path_c single;
  single.getAxis(0)->setKey(0, envelope_key_c(5.0f, 7.0f, 0));
  walk_path_c back;
  readPath(writePath(single), back);
  EXPECT_EQ(back.getLength(), 0.0f);
  EXPECT_EQ(back.getAxis(0)->getKey(0).time, 7.0f);
  EXPECT_EQ(single.getAxis(0)->getKey(0).time, 1.0f);

  // Keys at one point: length 0, every key at 0, and positions without NaN anywhere.
  walk_path_c point;
  point.setPosition(vec3_c(1, 1, 1));
  for (size_t k = 0; k < 3; ++k) addKey(point, k, vec3_c(2, 3, 4));
  walk_path_c loaded;
  readPath(writePath(point), loaded);
  EXPECT_EQ(loaded.getLength(), 0.0f);
  for (size_t k = 0; k < 3; ++k) EXPECT_EQ(loaded.getAxis(2)->getKey(k).time, 0.0f);
  for (float t : {-1.0f, 0.0f, 0.5f, 1.0f, 2.0f}) {
    const vec3_c p = loaded.getPosition(t);
    EXPECT_EQ(p, vec3_c(3, 4, 5)) << t;
  }
}

TEST(WalkPath, PositionAddsTheCurveToThePlacement) {
  walk_path_c path;
  path.setPosition(vec3_c(100, 0, -100));
  path.setRotation(hpb_c(1.0f, 0.5f, 0.0f));  // plays no part in the curve
  path.setScale(vec3_c(2, 2, 2));
  addKey(path, 0, vec3_c(1, 2, 3));
  addKey(path, 1, vec3_c(3, 2, 1));
  EXPECT_EQ(path.getPosition(1.0f), vec3_c(101, 2, -97));
  EXPECT_EQ(path.getPosition(2.0f), vec3_c(103, 2, -99));
}

TEST(WalkPath, AMissingEnvelopeChunkAddsNothingOnItsAxis) {
  walk_path_c path;
  makeStraightPath(path);
  for (size_t k = 0; k < 3; ++k) path.getAxis(2)->setKey(k, envelope_key_c(float(k), float(k + 1), 3));
  const std::string file = writePath(path);
  // Cut the third "enve" chunk off the object.
  const size_t third = file.rfind("enve");
  walk_path_c back;
  readPath(file.substr(0, third), back);
  EXPECT_EQ(back.getAxis(2)->countKeys(), 0u);
  EXPECT_EQ(back.getAxis(1)->countKeys(), 3u);
  EXPECT_EQ(back.getPosition(1.0f).z, 0.0f);
  EXPECT_NEAR(back.getPosition(1.0f).x, 10.0f, 1e-5f);
}

TEST(WalkPath, DamagedEnvelopeChunksThrowTheStreamError) {
  const std::string tail = chunk("enve", emptyEnvelope(2, "path1")) + chunk("enve", emptyEnvelope(2, "path2"));
  // The first envelope claims two keys (at least 66 bytes): the chunks after it would hold them,
  // its own body does not.
  const std::string tooManyKeys = pathHead() + chunk("enve", emptyEnvelope(1, "path0", 2)) + tail;
  // A controller that is no envelope.
  const std::string controller = std::string(1, '\0') + u32(fourCC("CTRL")) + i32(0) + i32(0) + i32(-1) + u8(0);
  const std::string otherClass = pathHead() + chunk("enve", controller) + tail;
  // A reference to an object that the chunk's stream never read.
  const std::string backReference = pathHead() + chunk("enve", std::string(1, '\0') + i32(0)) + tail;
  const std::string unknownClass = pathHead() + chunk("enve", std::string(1, '\0') + u32(fourCC("ZZZZ")) + i32(0)) + tail;
  for (const std::string* file : {&tooManyKeys, &otherClass, &backReference, &unknownClass}) {
    walk_path_c path;
    CChunkSaver saver;
    ASSERT_TRUE(saver.openBuffer(CChunkSaver::chunk_read, file->data(), static_cast<uint32_t>(file->size())));
    EXPECT_THROW(path.serialize(saver, nullptr, nullptr), stream_error_c);
    EXPECT_EQ(path.getAxis(0)->countKeys(), 0u) << "the old envelope stays";
  }
}

TEST(WalkPath, ANullEnvelopeReferenceLeavesAnEmptyAxis) {
  const std::string file = pathHead() + chunk("enve", std::string(1, '\0') + i32(-1));
  walk_path_c path;
  path.getAxis(0)->setKey(0, envelope_key_c(1.0f, 1.0f, 0));
  readPath(file, path);
  ASSERT_NE(path.getAxis(0), nullptr);
  EXPECT_EQ(path.getAxis(0)->countKeys(), 0u);
  EXPECT_EQ(path.getAxis(0)->getName(), "path0");
}

TEST(WalkPath, ParametersInTheirOrderAndRebuildSetsKeyShapes) {
  walk_path_c path;
  makeStraightPath(path);
  parameter_list_c list;
  list.append(new parameter_bool_c("stale"));
  path.exchangeParameters(list, false);
  const char* names[] = {"Vis Key Scale", "Vis Key Step Scale", "Snap keys to ground", "Key interpolation"};
  const uint32_t kinds[] = {1, 1, 2, 8};
  ASSERT_EQ(list.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(list[i]->getName(), names[i]);
    EXPECT_EQ(list[i]->getKind(), kinds[i]);
  }
  EXPECT_EQ(static_cast<parameter_float_c*>(list[0])->getMax(), 3.4028235e38f);
  EXPECT_EQ(list[3]->toText(), "TCB Spline");

  static_cast<parameter_enum_c*>(list[3])->setValue(4);
  static_cast<parameter_float_c*>(list[1])->setValue(0.5f);
  path.exchangeParameters(list, true);
  EXPECT_EQ(path.getKeyInterpolation(), 4);
  EXPECT_EQ(path.getStepScale(), 0.5f);
  for (int a = 0; a < 3; ++a)
    for (size_t k = 0; k < 3; ++k) EXPECT_EQ(path.getAxis(a)->getKey(k).shape, envelope_key_c::stepped);
  const char* items[] = {"TCB Spline", "Hermit Spline", "Bezier Spline", "Linear Spline", "Stepped Spline"};
  const auto& texts = static_cast<parameter_enum_c*>(list[3])->getItems();
  ASSERT_EQ(texts.size(), 5u);
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(texts[i], items[i]);
}

TEST(WalkPath, EachChunkIsTheSettingItsParameterShows) {
  const float most = 3.4028235e38f;
  // No "prms": a walk path keeps no extra parameters in a file; the placement is not offered.
  const std::vector<setting_s> rows = {
      valueSetting("name", nullptr, textBody("route"), ""),
      valueSetting("posi", nullptr, f32x3(1, 2, 3), ""),
      valueSetting("rota", nullptr, f32x3(0, 0, 1), ""),
      valueSetting("scal", nullptr, f32x3(2, 2, 2), ""),
      rangedSetting("vksL", "Vis Key Scale", f32(2.5f), "2.500000", -most, most),
      rangedSetting("vkss", "Vis Key Step Scale", f32(0.75f), "0.750000", -most, most),
      valueSetting("paLe", nullptr, f32(9.25f), ""),
      flagSetting("sktg", "Snap keys to ground"),
      rangedSetting("keIn", "Key interpolation", i32(3), "Linear Spline", 0, 2147483647.0)};
  const char* notOffered[] = {"Position", "Rotation#R", "Scale", nullptr};
  // Written back, the length is measured again: no bytes to compare.
  expectSettings<walk_path_c>(rows, notOffered, nullptr);
}

TEST(WalkPath, CloneOfAPathWithoutSceneObjectStaysInPlace) {
  walk_path_c path;
  path.setName("route");
  path.setPosition(vec3_c(5, 6, 7));
  path.setRotation(hpb_c(0.1f, 0.2f, 0.3f));
  path.setKeyScale(9.0f);
  path.setKeyInterpolation(3);
  makeStraightPath(path);
  path.getParameters().append(new parameter_bool_c("patrol"));
  std::unique_ptr<parameter_object_c> copy(path.clone());
  auto* clone = dynamic_cast<walk_path_c*>(copy.get());
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(clone->getName(), "route");
  EXPECT_EQ(clone->getSceneObject(), nullptr);
  EXPECT_EQ(clone->getPosition(2.0f), path.getPosition(2.0f));
  EXPECT_EQ(clone->getRotation().p, 0.2f);
  EXPECT_EQ(clone->getKeyScale(), 9.0f);
  ASSERT_EQ(clone->getParameters().size(), 1u);
  EXPECT_EQ(clone->getParameters()[0]->getName(), "patrol");
  // The envelopes are copies, not shared.
  EXPECT_NE(clone->getAxis(0), path.getAxis(0));
  path.getAxis(0)->setKey(0, envelope_key_c(50.0f, 1.0f, 3));
  EXPECT_EQ(clone->getAxis(0)->getKey(0).value, 0.0f);
}

TEST(WalkPath, CloneTakesThePlacementOfItsSceneObject) {
  walk_path_c path;
  path.setPosition(vec3_c(5, 6, 7));
  auto* node = new aggregate_c("aid");
  node->setTranslation(vec3_c(-1, -2, -3));
  node->setRotation(hpb_c(0.5f, 0, 0));
  path.setSceneObject(node);
  std::unique_ptr<parameter_object_c> clone(path.clone());
  EXPECT_EQ(clone->getPosition(), vec3_c(-1, -2, -3));
  EXPECT_EQ(clone->getRotation().h, 0.5f);
}
