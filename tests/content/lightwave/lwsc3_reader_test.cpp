// Reading LightWave scene text: recognition, the keywords, envelopes and motions, "//" script
// lines, fog, and the messages on the error and log streams.

#include <gtest/gtest.h>

#include <cmath>

#include "content/lightwave/lwsc3_reader.h"
#include "foundation/fs/fs_file.h"
#include "scene/bone.h"
#include "scene/camera.h"
#include "scene/controller.h"
#include "scene/geom_object.h"
#include "scene/light.h"
#include "scene/model.h"
#include "scene/rigged_object.h"
#include "scene/scene.h"
#include "tests/content/lightwave/lwo2_writer.h"
#include "tests/foundation/fs/memory_fs.h"
#include "tests/foundation/stream_capture.h"

namespace {
namespace lwsc3_reader_cases {

typedef lwo2_writer_c W;

const float PI = 3.14159265f;

// One layer named "Body" with one triangle.
std::string objectFile() {
  // Layer 0 here is the layer that scenes load as "LoadObjectLayer 1": the object file counts its
  // layers from 0, the scene text from 1. After the number come the flags, the pivot and the name.
  std::string chunks = W().chunk("LAYR").u2(0).u2(0).vec12(0, 0, 0).s0("Body").end().str();
  chunks += W().chunk("PNTS").vec12(0, 0, 0).vec12(1, 0, 0).vec12(0, 1, 0).end().str();
  chunks += W().chunk("POLS").id4("FACE").u2(3).vx(0).vx(1).vx(2).end().str();
  chunks += W().chunk("TAGS").s0("A").end().str();
  // Gives polygon 0 the tag 0, which is the surface name "A" from the TAGS chunk above. The tag is
  // an index into that list, so the two chunks must agree.
  chunks += W().chunk("PTAG").id4("SURF").vx(0).u2(0).end().str();
  return W::form(chunks);
}

// A channel block of one motion with the given keys (value, time), linear curves.
std::string channel(int _j, std::initializer_list<std::pair<float, float>> _keys) {
  // The declared key count comes from the list itself, so it matches the keys that follow.
  // channel(4, {{0, 0}, {1, 1}}) gives "Channel 4", "{ Envelope", "2", two Key lines, the
  // Behaviors line and "}". Tests that need a wrong count write their block by hand.
  std::string text = "Channel " + std::to_string(_j) + "\n{ Envelope\n  " + std::to_string(_keys.size()) + "\n";
  // A Key line holds value, time, curve type and six parameters, with the value before the time.
  // std::to_string writes six decimals, so 0.1f reaches the reader as "0.100000".
  for (const auto& key : _keys)
    text += "  Key " + std::to_string(key.first) + " " + std::to_string(key.second) + " 3 0 0 0 0 0 0\n";
  return text + "  Behaviors 1 1\n}\n";
}

// A motion of _count channels each with one key of the channel's value in _values.
std::string stillMotion(const char* _keyword, const std::vector<float>& _values) {
  std::string text = std::string(_keyword) + "\nNumChannels " + std::to_string(_values.size()) + "\n";
  // Each block is numbered by its place in _values, in the order the reader demands. One key at
  // time 0 is what makes the channel still.
  for (size_t j = 0; j < _values.size(); ++j) text += channel(int(j), {{_values[j], 0.0f}});
  return text;
}

// Every test gets a fresh fixture, with its own file system, scene and message texts. A test may
// call import() several times: the reader empties the scene first, and the texts are replaced by
// those of the latest call.
class Lwsc3ReaderTest : public ::testing::Test {
protected:
  void SetUp() override { fs.files["box.lwo"] = objectFile(); }

  // Imports _text as "scene.lws" into the scene, capturing both streams.
  void import(const std::string& _text, const char* _name = "scene.lws") {
    // The text has to be stored before the file is opened below. A second import under the same
    // name overwrites the first.
    fs.files[_name] = _text;
    // Both captures are local to this call, so errorText and logText hold the messages of one
    // import and a test can compare them whole.
    stream_capture_c errors(std::cerr);
    stream_capture_c log(std::clog);
    ifs_file_c file(_name);
    importLightwaveScene(file, &scene);
    errorText = errors.str();
    logText = log.str();
  }

  // Must stay declared before the guard, which is built from its address. Members are destroyed in
  // reverse order, so the guard goes while the file system still exists.
  memory_fs_c fs;
  current_fs_guard_c current{&fs};
  scene_c scene{"old"};
  std::string errorText;
  std::string logText;
};

// Kept as a std::string so that the tests can append literals with +. Two bare literals could not
// be added.
const std::string HEAD = "LWSC\n3\n\n";

TEST_F(Lwsc3ReaderTest, RecognisesTheHeaderOnly) {
  // Accepted are capital LWSC, one line end (LF or CR LF) and a 3, with nothing needed after the
  // 3. Another version digit, lower case, a doubled CR, a text that stops early and an empty file
  // are all refused.
  const struct {
    const char* bytes;
    size_t size;
    bool scene;
  } cases[] = {
      {"LWSC\n3\n", 7, true},   {"LWSC\r\n3\n", 8, true}, {"LWSC\n3", 6, true},
      {"LWSC\n2\n", 7, false},  {"LWSC\n", 5, false},     {"LWSC\r\n3", 7, true},
      {"lwsc\n3\n", 7, false},  {"", 0, false},       {"LWSC\r\n2\n", 8, false},
      {"LWSC\r\r\n3", 8, false},
  };
  for (const auto& c : cases) {
    fs.files["probe"] = std::string(c.bytes, c.size);
    ifs_file_c file("probe");
    file.seek(3, 0);  // the test looks at the first bytes whatever the position
    EXPECT_EQ(c.scene, isLightwaveScene(file)) << c.bytes;
  }
}

TEST_F(Lwsc3ReaderTest, NamesAndEmptiesTheSceneFirst) {
  // One stale item of each kind, so that a list left unemptied would show in the counts below.
  scene.addObject(new null_object_c("stale"));
  scene.addLight(new light_c("stale light"));
  scene.addCamera(new camera_c("stale camera"));
  import(HEAD + "AddNullObject Fresh\n", "level.scene.lws");
  // Only the last extension is cut from the file name: "level.scene.lws" leaves "level.scene".
  EXPECT_EQ("level.scene", scene.getName());
  ASSERT_EQ(1, scene.countObjects());
  EXPECT_EQ("Fresh", scene.getObject(0)->getName());
  EXPECT_EQ(0, scene.countLights());
  EXPECT_EQ(0, scene.countCameras());
}

TEST_F(Lwsc3ReaderTest, LightKeywords) {
  import(HEAD +
         "AddLight\nLightName Sun\nLightType 3\nLightFalloffType 1\nAffectDiffuse 0\n"
         "AddLight\nLightName Lamp\nLightType 2\nLightFalloffType 2\nLightConeAngle 30\nLightEdgeAngle 5\n"
         "LightRange 25\nAffectSpecular 0\n"
         "AddLight\nLightType 1\nLightFalloffType 3\nLightColor 0.5 0.25 1\nLightIntensity 2\n");
  // Each light keyword acts on the light added last, so the three groups of lines in the text must
  // end up on three separate lights.
  ASSERT_EQ(3, scene.countLights());
  light_c* sun = scene.getLight(0);
  EXPECT_EQ("Sun", sun->getName());
  // The reader has no match for light type 3: it reports the type and the light is distant. Types
  // 1 and 2 below give point and spot.
  EXPECT_EQ(light_c::TYPE_DISTANT, sun->getType());
  // Falloff type 1 sets neither flag, while 2 gives the linear flag and 3 the squared one.
  EXPECT_EQ(0u, sun->getLightFlags() & (light_c::FALLOFF_LINEAR | light_c::FALLOFF_SQUARED));
  EXPECT_FALSE(sun->isAffectingDiffuse());
  EXPECT_NE(std::string::npos, errorText.find("[scene.lws] Unsupported light type\n"));
  EXPECT_NE(std::string::npos, errorText.find("[scene.lws] Unsupported intensity falloff type\n"));

  light_c* lamp = scene.getLight(1);
  EXPECT_EQ(light_c::TYPE_SPOT, lamp->getType());
  EXPECT_TRUE(lamp->getLightFlags() & light_c::FALLOFF_LINEAR);
  // The "AffectDiffuse 0" of the first light must not carry over to the second.
  EXPECT_TRUE(lamp->isAffectingDiffuse());
  EXPECT_FALSE(lamp->isAffectingSpecular());
  EXPECT_FLOAT_EQ(25.0f, lamp->getFalloffNominalDistance());
  float inner = 0, outer = 0;
  lamp->getConeAngles(inner, outer);
  // The outer angle is the cone angle, 30 degrees or about 0.5236 radians. The inner one is the
  // cone less the edge, 30 - 5 = 25 degrees or about 0.4363 radians.
  EXPECT_NEAR(30.0f * PI / 180.0f, outer, 1e-5f);
  EXPECT_NEAR(25.0f * PI / 180.0f, inner, 1e-5f);

  light_c* third = scene.getLight(2);
  EXPECT_EQ(light_c::TYPE_POINT, third->getType());
  EXPECT_TRUE(third->getLightFlags() & light_c::FALLOFF_SQUARED);
  EXPECT_FLOAT_EQ(0.25f, third->getColor().g);
  EXPECT_FLOAT_EQ(2.0f, third->getIntensity());
}

TEST_F(Lwsc3ReaderTest, ObjectKeywordsAndItemsWithoutTheirCurrentItem) {
  import(HEAD +
         // No object yet: skipped, and so are their values.
         "ObjectDissolve 0.5\nUnseenByCamera 1\nLightType 3\nCameraName X\n"
         "LoadObjectLayer 1 Objects/box.lwo\nUnseenByCamera 1\nMaxDissolveDistance 50\nDistanceDissolve 1\n"
         "UnaffectedByFog 1\nObjectDissolve 0.25\n"
         "PivotRotation 90 0 0\n");
  // Type 3 is reported when a light exists, as LightKeywords shows. No message here means the
  // keyword was passed over without its value being judged.
  EXPECT_EQ(std::string::npos, errorText.find("Unsupported light type"));
  geom_object_c* box = nullptr;
  // Searched by type because the pivot rotation adds a node to the same object list, so the index
  // of the box is not fixed.
  for (int i = 0; i < scene.countObjects(); ++i)
    if (!box) box = dynamic_cast<geom_object_c*>(scene.getObject(i));
  // The scene asks for "Objects/box.lwo" while the fixture stores "box.lwo", so finding the box
  // also shows that the directory in the scene does not stop the load.
  ASSERT_NE(nullptr, box);
  EXPECT_FALSE(box->isVisible());
  EXPECT_TRUE(box->isDistanceDissolveEnabled());
  EXPECT_FALSE(box->isAffectedByFog());
  // Starting both at -1 shows that the call wrote them. The text gives only the far distance, and
  // the near one is then 0.
  float nearDistance = -1, farDistance = -1;
  box->getDissolveDistance(nearDistance, farDistance);
  EXPECT_EQ(0.0f, nearDistance);
  EXPECT_EQ(50.0f, farDistance);
  EXPECT_FLOAT_EQ(0.25f, box->getDissolve());
  // The pivot rotation reached the assembly: a parent node of 90 degrees heading.
  ASSERT_NE(nullptr, box->getParent());
  EXPECT_NEAR(PI / 2, box->getParent()->getRotation().h, 1e-5f);
}

TEST_F(Lwsc3ReaderTest, EnvelopeOnAPlainFloatIsIgnoredAndSkipped) {
  import(HEAD + "AddCamera\nZoomFactor (envelope)\n{ Envelope\n 2\n Key 1 0 0 0 0 0 0 0 0\n}\nCameraName Eye\n");
  // A plain float cannot be animated, so the envelope is reported and dropped. The camera's name
  // comes after the block and is read only if the whole block was skipped.
  EXPECT_NE(std::string::npos, errorText.find("[scene.lws] Envelope ignored\n"));
  ASSERT_EQ(1, scene.countCameras());
  EXPECT_EQ("Eye", scene.getCamera(0)->getName());
}

TEST_F(Lwsc3ReaderTest, OneKeyDissolveEnvelopeSetsTheValueOnly) {
  import(HEAD + "AddNullObject N\nObjectDissolve (envelope)\n{ Envelope\n 1\n Key 0.75 0 0 0 0 0 0 0 0\n"
                " Behaviors 1 1\n}\n");
  null_object_c* object = scene.getObject(0);
  // A single key never changes, so its value is stored directly and no controller is made.
  EXPECT_FLOAT_EQ(0.75f, object->getDissolve());
  EXPECT_EQ(0, object->countControllers());
}

TEST_F(Lwsc3ReaderTest, EnvelopeKeysTakeTheirCurveParameters) {
  // Keys out of time order are inserted in order; a nested block is skipped; a curve and a
  // behaviour the engine lacks are reported and replaced.
  import(HEAD + "AddNullObject N\nObjectDissolve (envelope)\n{ Envelope\n 5\n"
                " Key 0.5 2 1 1 2 3 4 5 6\n"
                " Key 0.1 0 0 0.1 0.2 0.3 0.4 0.5 0.6\n"
                " { Nested { Deeper } Key 9 9 9 9 9 9 9 9 9 }\n"
                " Key 0.7 3 5 7 8 9 10 11 12\n"
                " Key 0.8 4 7 0 0 0 0 0 0\n"
                " Key 0.9 5 3 1 1 1 1 1 1\n"
                " Behaviors 9 2\n}\n");
  // In time order the five keys have curves 0, 1, 5, 7 and 3. Curve 7 causes this message and
  // behaviour 9 the next one.
  EXPECT_NE(std::string::npos, errorText.find("[scene.lws] Unsupported curve\n"));
  EXPECT_NE(std::string::npos, errorText.find("[scene.lws] Unsupported behavior\n"));
  null_object_c* object = scene.getObject(0);
  ASSERT_EQ(1, object->countControllers());
  envelope_c* envelope = dynamic_cast<envelope_c*>(object->getController(0));
  ASSERT_NE(nullptr, envelope);
  EXPECT_EQ(channel_dissolve, envelope->getChannel());
  // The controller is named after the word that stood in place of the value.
  EXPECT_EQ("(envelope)", envelope->getName());
  // The Key inside the nested block is not counted, otherwise there would be six in the text for a
  // declared count of five.
  ASSERT_EQ(5u, envelope->countKeys());
  // The member starts at the earliest key, not the first one written: the key at time 0 holds 0.1
  // and stands second in the text, after the 0.5 at time 2.
  EXPECT_FLOAT_EQ(0.1f, object->getDissolve());  // key 0 in time order
  // A TCB key takes its first three file parameters, 0.1, 0.2 and 0.3, as tension, continuity and
  // bias.
  const envelope_key_c& tcb = envelope->getKey(0);
  EXPECT_EQ(envelope_key_c::tcb, tcb.shape);
  EXPECT_FLOAT_EQ(0.1f, tcb.tension);
  EXPECT_FLOAT_EQ(0.2f, tcb.continuity);
  EXPECT_FLOAT_EQ(0.3f, tcb.bias);
  // Curve 1 at time 2, with file parameters 1 to 6. A Hermite key takes its two tangents from the
  // fourth and fifth, so 4 and 5 land in slots 0 and 1.
  const envelope_key_c& hermite = envelope->getKey(1);
  EXPECT_EQ(envelope_key_c::hermite, hermite.shape);
  EXPECT_FLOAT_EQ(4.0f, hermite.parameters[0]);
  EXPECT_FLOAT_EQ(5.0f, hermite.parameters[1]);
  // Curve 5 keeps its parameters in file order from the first: 7 goes to slot 0 and 10 to slot 3.
  const envelope_key_c& bezier = envelope->getKey(2);
  EXPECT_EQ(envelope_key_c::bezier2, bezier.shape);
  EXPECT_FLOAT_EQ(7.0f, bezier.parameters[0]);
  EXPECT_FLOAT_EQ(10.0f, bezier.parameters[3]);
  EXPECT_EQ(envelope_key_c::tcb, envelope->getKey(3).shape);  // curve 7
  EXPECT_EQ(envelope_key_c::linear, envelope->getKey(4).shape);
  // Behaviour 9 was replaced by constant, while the valid 2 beside it stays repeat. The two ends
  // are judged separately.
  EXPECT_EQ(envelope_c::constant, envelope->getPreBehaviour());
  EXPECT_EQ(envelope_c::repeat, envelope->getPostBehaviour());
}

TEST_F(Lwsc3ReaderTest, HugeKeyCountsReadWhatIsThere) {
  import(HEAD + "AddNullObject N\nObjectDissolve (envelope)\n{ Envelope\n 2000000000\n"
                " Key 0.5 0 3 0 0 0 0 0 0\n Key 0.6 1 3 0 0 0 0 0 0\n}\n");
  // The count promises two thousand million keys and the block holds two. The shortage is logged
  // as invalid data, but the keys already read are kept and still drive the member. Storage must
  // not be sized from the declared count alone.
  EXPECT_NE(std::string::npos, logText.find(makeFsError("scene.lws", invalid_data).what()));
  null_object_c* object = scene.getObject(0);
  ASSERT_EQ(1, object->countControllers());
  EXPECT_EQ(2u, static_cast<envelope_c*>(object->getController(0))->countKeys());
}

TEST_F(Lwsc3ReaderTest, BrokenEnvelopeHeadersLeaveTheMember) {
  // Four ways to spoil the header: no keys, a wrong word, no opening brace and a negative count.
  for (const char* block : {"{ Envelope 0 }", "{ Wrong 1 }", "Envelope 1", "{ Envelope -3 }"}) {
    import(HEAD + "AddNullObject N\nObjectDissolve 0.3\nObjectDissolve (envelope) " + block + "\n");
    // The expected text is built by makeFsError, so the test follows any change in the wording of
    // that message.
    EXPECT_NE(std::string::npos, logText.find(makeFsError("scene.lws", invalid_data).what())) << block;
    // The 0.3 was set by the line before the broken envelope. Finding it again shows that a failed
    // envelope writes nothing, not even a default.
    EXPECT_FLOAT_EQ(0.3f, scene.getObject(0)->getDissolve()) << block;
    EXPECT_EQ(0, scene.getObject(0)->countControllers()) << block;
  }
}

TEST_F(Lwsc3ReaderTest, StillMotionSetsTheValuesWithoutControllers) {
  import(HEAD + "AddNullObject N\n" + stillMotion("ObjectMotion", {1, 2, 3, 0.1f, 0.2f, 0.3f, 2, 3, 4}));
  null_object_c* object = scene.getObject(0);
  // The nine channels are position x, y, z, then heading, pitch, bank, then scale x, y, z. So y is
  // channel 1 with 2, bank is channel 5 with 0.3 and scale z is channel 8 with 4. Motion angles
  // are taken as radians: 0.3 stays 0.3, unlike PivotRotation, which is in degrees.
  EXPECT_EQ(0, object->countControllers());
  EXPECT_FLOAT_EQ(2.0f, object->getTranslation().y);
  EXPECT_FLOAT_EQ(0.3f, object->getRotation().b);
  EXPECT_FLOAT_EQ(4.0f, object->getScale().z);
}

TEST_F(Lwsc3ReaderTest, OneAnimatedChannelMakesAllNineControllers) {
  std::string motion = "ObjectMotion\nNumChannels 9\n";
  // Only channel 4, the pitch, has two keys. The others hold one key each, with their own number
  // as the value.
  for (int j = 0; j < 9; ++j)
    motion += j == 4 ? channel(j, {{0.0f, 0.0f}, {1.0f, 1.0f}}) : channel(j, {{float(j), 0.0f}});
  import(HEAD + "AddNullObject N\n" + motion);
  null_object_c* object = scene.getObject(0);
  ASSERT_EQ(9, object->countControllers());
  // Relies on the nine channel constants following one another from channel_position_x, in the
  // order of the file's channels. Reordering them would break this sum.
  for (int c = 0; c < 9; ++c) EXPECT_EQ(channel_position_x + c, object->getController(c)->getChannel());
}

TEST_F(Lwsc3ReaderTest, LightAndCameraMotionsTakeSixChannels) {
  import(HEAD + "AddCamera\n" + stillMotion("CameraMotion", {5, 6, 7, 0.5f, 0, 0}) + "AddLight\n" +
         stillMotion("LightMotion", {1, 1, 1, 0, 0, 0, 9, 9, 9}));
  EXPECT_FLOAT_EQ(7.0f, scene.getCamera(0)->getTranslation().z);
  EXPECT_FLOAT_EQ(0.5f, scene.getCamera(0)->getRotation().h);
  // The light's text has nine channels and a light takes six. The three 9s meant for scale are
  // read past, so the scale stays 1.
  EXPECT_FLOAT_EQ(1.0f, scene.getLight(0)->getScale().x);  // extra channels skipped
  EXPECT_FLOAT_EQ(1.0f, scene.getLight(0)->getTranslation().x);
}

TEST_F(Lwsc3ReaderTest, BadMotionsApplyNothing) {
  // The second case starts with channel 1 where 0 is due, and the third has the wrong word in
  // place of "NumChannels".
  const std::string cases[] = {
      stillMotion("ObjectMotion", {1, 2, 3}),            // too few channels for an object
      "ObjectMotion\nNumChannels 9\n" + channel(1, {{1, 0}}),  // channel numbers out of order
      "ObjectMotion\nChannels 9\n",
  };
  for (const std::string& motion : cases) {
    import(HEAD + "AddNullObject N\n" + motion);
    EXPECT_NE(std::string::npos, logText.find(makeFsError("scene.lws", invalid_data).what())) << motion;
    // The first case does carry x = 1, so a 0 here shows that a rejected motion leaves even its
    // readable channels unapplied.
    EXPECT_FLOAT_EQ(0.0f, scene.getObject(0)->getTranslation().x) << motion;
    EXPECT_EQ(0, scene.getObject(0)->countControllers()) << motion;
  }
}

TEST_F(Lwsc3ReaderTest, MotionsNeedAtLeastTheirChannelsInTheirOrder) {
  // An object has nine channels, a light six: "NumChannels" may name more (skipped), never fewer;
  // each block must carry its own number.
  auto numbered = [](const char* _keyword, int _count, int _wrong) {
    std::string text = std::string(_keyword) + "\nNumChannels " + std::to_string(_count) + "\n";
    // The wrong block gets a number beyond the whole range: with 9 channels and _wrong 4 the
    // numbers run 0 to 3, 10, 5 to 8. With _wrong -1 no block matches and all are right. Every
    // value is 2, so an applied motion shows as x = 2.
    for (int j = 0; j < _count; ++j) text += channel(j == _wrong ? _count + 1 : j, {{2.0f, 0.0f}});
    return text;
  };
  // In the last case the wrong number is on channel 6, one that a light does not use. The motion
  // is still refused, so the surplus blocks are skipped only after their numbers are checked.
  const struct {
    const char* item;
    const char* motion;
    int count, wrong;  // the channel block numbered wrongly, -1 for none
    bool applied;
  } cases[] = {
      {"AddNullObject N\n", "ObjectMotion", 9, -1, true},  {"AddNullObject N\n", "ObjectMotion", 10, -1, true},
      {"AddNullObject N\n", "ObjectMotion", 8, -1, false}, {"AddNullObject N\n", "ObjectMotion", 9, 4, false},
      {"AddLight\n", "LightMotion", 6, -1, true},           {"AddLight\n", "LightMotion", 5, -1, false},
      {"AddLight\n", "LightMotion", 7, 6, false},
  };
  for (const auto& c : cases) {
    const std::string what = std::string(c.motion) + " " + std::to_string(c.count) + " " + std::to_string(c.wrong);
    import(HEAD + c.item + numbered(c.motion, c.count, c.wrong));
    // Each case adds a single item, so if there is no object it must be the light. The cast gives
    // both branches the common base type.
    const entity_c* item = scene.countObjects() ? static_cast<entity_c*>(scene.getObject(0)) : scene.getLight(0);
    EXPECT_FLOAT_EQ(item->getTranslation().x, c.applied ? 2.0f : 0.0f) << what;
    // The message must be absent exactly when the motion applies, which checks both directions in
    // one comparison.
    EXPECT_EQ(logText.find(makeFsError("scene.lws", invalid_data).what()) == std::string::npos, c.applied) << what;
  }
}

TEST_F(Lwsc3ReaderTest, AnglesAreReadInDegreesEachComponent) {
  // 90 degrees = 90 x 0.017453292 = 1.5707963 radians, in heading, pitch and bank alike.
  const float quarter = 90.0f * 0.017453292f;
  const struct {
    const char* degrees;
    hpb_c radians;
  } cases[] = {{"90 0 0", {quarter, 0, 0}}, {"0 90 0", {0, quarter, 0}}, {"0 0 90", {0, 0, quarter}}};
  for (const auto& c : cases) {
    import(HEAD + "AddNullObject N\nPivotRotation " + c.degrees + "\n");
    null_object_c* node = nullptr;
    // A pivot rotation puts an extra node above the item, named after it with " (pivot)" added.
    // The rotation is on that node and not on "N", hence the search by name.
    for (int i = 0; i < scene.countObjects(); ++i)
      if (scene.getObject(i)->getName() == "N (pivot)") node = scene.getObject(i);
    ASSERT_NE(node, nullptr) << c.degrees;
    EXPECT_FLOAT_EQ(node->getRotation().h, c.radians.h) << c.degrees;
    EXPECT_FLOAT_EQ(node->getRotation().p, c.radians.p) << c.degrees;
    EXPECT_FLOAT_EQ(node->getRotation().b, c.radians.b) << c.degrees;
  }
}

TEST_F(Lwsc3ReaderTest, LinearBehaviourIsKept) {
  // Behaviours 0 to 5 stay; 5 (linear) is the last of them.
  import(HEAD + "AddNullObject N\nObjectDissolve (envelope)\n{ Envelope\n 2\n Key 0 0 3 0 0 0 0 0 0\n"
                " Key 1 1 3 0 0 0 0 0 0\n Behaviors 5 5\n}\n");
  // An empty error text shows that 5 was taken as it is. A behaviour outside the range would be
  // reported and replaced, as 9 is in EnvelopeKeysTakeTheirCurveParameters.
  EXPECT_EQ(errorText, "");
  ASSERT_EQ(scene.getObject(0)->countControllers(), 1);
  const envelope_c* envelope = static_cast<envelope_c*>(scene.getObject(0)->getController(0));
  EXPECT_EQ(envelope->getPreBehaviour(), envelope_c::linear);
  EXPECT_EQ(envelope->getPostBehaviour(), envelope_c::linear);
}

TEST_F(Lwsc3ReaderTest, AHexIdentifierBeyond32BitsNamesNoItem) {
  // 110000000 is 0x1_1000_0000: cut to 32 bits it would name object 0.
  import(HEAD + "AddNullObject A\nAddNullObject B\nParentItem 110000000\nAddNullObject C\nParentItem 10000000\n");
  // The whole text is compared, so exactly one of the two ParentItem lines failed. The other,
  // 10000000, names object 0, so C hangs under A.
  EXPECT_EQ(errorText, "[scene.lws] Could not find item\n");
  ASSERT_EQ(scene.countObjects(), 3);
  EXPECT_EQ(scene.getObject(1)->getParent(), nullptr);
  EXPECT_EQ(scene.getObject(2)->getParent(), scene.getObject(0));
}

TEST_F(Lwsc3ReaderTest, ABoneBeforeAnyObjectIsIgnored) {
  // Without an object "AddBone" makes nothing, and the bone keywords after it find no bone.
  import(HEAD + "AddBone\nBoneName Lost\nBoneRestPosition 1 2 3\nBoneWeightMapName W\n"
                "LoadObjectLayer 1 box.lwo\n");
  ASSERT_EQ(scene.countObjects(), 1);
  // Bones are what turn a loaded object into a rigged one. The lost bone must not be saved up for
  // the object that comes later, so the box stays plain geometry.
  EXPECT_EQ(dynamic_cast<rigged_object_c*>(scene.getObject(0)), nullptr);
  EXPECT_NE(dynamic_cast<geom_object_c*>(scene.getObject(0)), nullptr);
}

TEST_F(Lwsc3ReaderTest, ScriptLinesRunOnTheLastCreatedItem) {
  import(HEAD +
         "LoadObjectLayer 1 box.lwo\n// setVisibility(false)\n"
         "LoadObjectLayer 1 box.lwo\nAddLight\n// setVisibility(false)\n"
         "AddCamera\n// setAmbientIntensity(0.5)\n"
         "AddNullObject N\n// this:noSuchFunction()\n");
  ASSERT_GE(scene.countObjects(), 3);
  // The first script line follows the first box and hides it. The second stands after AddLight, so
  // neither the light's script nor the second box before it is affected.
  EXPECT_FALSE(scene.getObject(0)->isVisible());
  EXPECT_TRUE(scene.getObject(1)->isVisible());
  // Written after AddCamera, yet the scene's ambient intensity changes: a script on a camera line
  // can reach the scene.
  EXPECT_FLOAT_EQ(0.5f, scene.getAmbientIntensity());
  // A failing script is reported with the scene's name first and then the script's own text quoted
  // as the source of the error.
  EXPECT_NE(std::string::npos, errorText.find("[scene.lws] [string \"this:noSuchFunction()\"]"));
}

TEST_F(Lwsc3ReaderTest, AScriptLineAfterABoneOrLightDoesNothing) {
  import(HEAD + "LoadObjectLayer 1 box.lwo\nAddBone\n// setVisibility(false)\n");
  ASSERT_GE(scene.countObjects(), 1);
  EXPECT_TRUE(scene.getObject(0)->isVisible());
  // The line is still taken whole: its words are not read as keywords.
  import(HEAD + "AddLight\n// AddCamera AddLight\n");
  // Had the words after "//" been read as keywords, there would be one camera and two lights.
  EXPECT_EQ(0, scene.countCameras());
  EXPECT_EQ(1, scene.countLights());
}

TEST_F(Lwsc3ReaderTest, FogIsSetAtTheEnd) {
  import(HEAD + "BackdropColor 0 0 1\nFogType 1\nFogMinDistance 10\nFogMaxDistance 200\n"
                "FogColor 0.5 0.5 0.5\nBackdropFog 1\n");
  const fog_c& fog = scene.getFog();
  EXPECT_NE(0, fog.mode);
  // BackdropFog 1 makes the fog take the backdrop colour (0, 0, 1) in place of FogColor's grey. It
  // is the last line of the text, so the colour can be chosen only once everything is read.
  EXPECT_FLOAT_EQ(0.0f, fog.color.r);
  EXPECT_FLOAT_EQ(1.0f, fog.color.b);
  EXPECT_FLOAT_EQ(10.0f, fog.start);
  EXPECT_FLOAT_EQ(200.0f, fog.end);
  EXPECT_EQ(0.0f, fog.density);

  import(HEAD + "FogColor 0.5 0.5 0.5\n");
  // A fog colour without a FogType leaves fog off. The scene is the one used above, so this also
  // shows that the earlier mode does not survive a new import.
  EXPECT_EQ(0, scene.getFog().mode);
}

TEST_F(Lwsc3ReaderTest, ALineTooLongEndsTheReadingAndTheSceneIsStillBuilt) {
  import(HEAD + "AddNullObject A\nAddNullObject " + std::string(1024, 'x') + "\nAddNullObject C\n");
  // A name of 1024 characters is over the limit and is treated as the end of the file. A was read
  // before it and stays, while C after it is never reached.
  EXPECT_NE(std::string::npos, logText.find(makeFsError("scene.lws", end_of_file).what()));
  ASSERT_EQ(1, scene.countObjects());
  EXPECT_EQ("A", scene.getObject(0)->getName());

  import(HEAD + "AddNullObject " + std::string(1023, 'y') + "\n");
  ASSERT_EQ(1, scene.countObjects());
  // 1023 characters is the longest name that still fits, one less than the case above.
  EXPECT_EQ(1023u, scene.getObject(0)->getName().size());
}

TEST_F(Lwsc3ReaderTest, NumbersOutOfRangeAreHeld) {
  // A parent past 32 bits names nothing; a huge layer number finds no layer.
  import(HEAD + "AddNullObject A\nAddNullObject B\nParentItem 1FFFFFFFF0000000\n"
                "LoadObjectLayer 99999999999999 box.lwo\nPivotPosition 1e300 -1e300 0\n"
                "AddLight\nLightIntensity 1e99\n");
  // The identifier has 16 hex digits, so it needs 64 bits. It must be refused as a whole rather
  // than cut to its low half, F0000000.
  EXPECT_NE(std::string::npos, errorText.find("[scene.lws] Could not find item\n"));
  EXPECT_EQ(nullptr, scene.getObject(1)->getParent());
  EXPECT_FLOAT_EQ(3.4028235e38f, scene.getLight(0)->getIntensity());
}

TEST_F(Lwsc3ReaderTest, EndOfTextInsideAValue) {
  import(HEAD + "AddLight\nLightRange");
  // The keyword is there but its number is not. The missing value is logged, and the light made
  // before it stays in the scene.
  EXPECT_NE(std::string::npos, logText.find(makeFsError("scene.lws", end_of_file).what()));
  EXPECT_EQ(1, scene.countLights());
}

TEST_F(Lwsc3ReaderTest, NullSceneIsLeftAlone) {
  fs.files["scene.lws"] = HEAD + "AddNullObject A\n";
  ifs_file_c file("scene.lws");
  // The test passes if this call returns. It does not go through import(), which hands over the
  // fixture's scene.
  importLightwaveScene(file, nullptr);
}

TEST_F(Lwsc3ReaderTest, MessagesNameTheSceneByItsNativePath) {
  const std::string text = HEAD + "AddLight\nLightType 7\nAddNullObject N\n// this:noSuchFunction()\n";
  // import() stores the text under the name with "/", but the file is looked up in its native form
  // with "\\", so the text has to be there under that name too.
  fs.files["maps\\night.lws"] = text;  // the file system's own form of the name
  import(text, "maps/night.lws");
  // The scene's name drops the directory as well as the extension, while the messages keep the
  // full path.
  EXPECT_EQ("night", scene.getName());
  EXPECT_NE(std::string::npos, errorText.find("[maps\\night.lws] Unsupported light type\n")) << errorText;
  EXPECT_NE(std::string::npos, errorText.find("[maps\\night.lws] [string")) << errorText;
  EXPECT_EQ(std::string::npos, errorText.find("maps/")) << errorText;
}

TEST_F(Lwsc3ReaderTest, CurveTypesGiveTheirKeyShapes) {
  // One key per file curve type, at time t = the type; the parameters are 1..6.
  std::string block = "{ Envelope\n 7\n";
  // Value, time and curve type are all the loop number, so in time order key n is the one with
  // curve n and can be checked by index.
  for (int curve = 0; curve < 7; ++curve)
    block += " Key " + std::to_string(curve) + " " + std::to_string(curve) + " " + std::to_string(curve) + " 1 2 3 4 5 6\n";
  import(HEAD + "AddNullObject N\nObjectDissolve (envelope)\n" + block + "}\n");
  null_object_c* object = scene.getObject(0);
  ASSERT_EQ(1, object->countControllers());
  const envelope_c* envelope = static_cast<envelope_c*>(object->getController(0));
  ASSERT_EQ(7u, envelope->countKeys());
  // Curves 1 and 2 both become Hermite, and 6, which the reader does not know, falls back to TCB.
  const int shapes[7] = {envelope_key_c::tcb,    envelope_key_c::hermite, envelope_key_c::hermite, envelope_key_c::linear,
                         envelope_key_c::stepped, envelope_key_c::bezier2, envelope_key_c::tcb};
  for (int curve = 0; curve < 7; ++curve) EXPECT_EQ(shapes[curve], envelope->getKey(size_t(curve)).shape) << curve;
  // A Bezier key of the file is a Hermite key with its tangents from p4 and p5.
  EXPECT_FLOAT_EQ(4.0f, envelope->getKey(2).parameters[0]);
  EXPECT_FLOAT_EQ(5.0f, envelope->getKey(2).parameters[1]);
  // Only the unknown curve is reported.
  EXPECT_EQ("[scene.lws] Unsupported curve\n", errorText);
}

TEST_F(Lwsc3ReaderTest, KeysPastTheDeclaredCountAreIgnored) {
  import(HEAD + "AddNullObject N\nObjectDissolve (envelope)\n{ Envelope\n 2\n"
                " Key 0.5 0 3 0 0 0 0 0 0\n Key 0.6 1 3 0 0 0 0 0 0\n Key 0.7 2 3 0 0 0 0 0 0\n}\n");
  null_object_c* object = scene.getObject(0);
  ASSERT_EQ(1, object->countControllers());
  // Two keys are declared and three written. The third is passed over and, unlike a count that is
  // too high, this is not logged as an error.
  EXPECT_EQ(2u, static_cast<envelope_c*>(object->getController(0))->countKeys());
  EXPECT_EQ(std::string::npos, logText.find(makeFsError("scene.lws", invalid_data).what()));
}

TEST_F(Lwsc3ReaderTest, AmbientColourAndIntensity) {
  import(HEAD + "AmbientColor 0.1 0.2 0.3\nAmbientIntensity 0.4\n");
  EXPECT_FLOAT_EQ(0.1f, scene.getAmbientColor().r);
  EXPECT_FLOAT_EQ(0.3f, scene.getAmbientColor().b);
  EXPECT_FLOAT_EQ(0.4f, scene.getAmbientIntensity());
  EXPECT_EQ(0, scene.countControllers());

  import(HEAD + "AmbientIntensity (envelope)\n{ Envelope\n 2\n Key 0.8 0 3 0 0 0 0 0 0\n Key 0.2 1 3 0 0 0 0 0 0\n}\n");
  // The member takes the value of the key at time 0, which is 0.8. The controller belongs to the
  // scene itself, since ambient light is not part of any item.
  EXPECT_FLOAT_EQ(0.8f, scene.getAmbientIntensity());
  ASSERT_EQ(1, scene.countControllers());
  EXPECT_EQ(channel_ambient_intensity, scene.getController(0)->getChannel());
}

TEST_F(Lwsc3ReaderTest, APivotPositionMovesTheChildren) {
  import(HEAD + "AddNullObject P\nPivotPosition 1 2 3\nAddNullObject C\nParentItem 10000000\n");
  null_object_c* child = nullptr;
  // Found by name, so the test does not depend on where extra nodes may stand in the list.
  for (int i = 0; i < scene.countObjects(); ++i)
    if (scene.getObject(i)->getName() == "C") child = scene.getObject(i);
  ASSERT_NE(nullptr, child);
  // The child is moved by minus the pivot, (1, 2, 3) giving (-1, -2, -3), so that the pivot point
  // becomes the origin its parent turns about.
  EXPECT_EQ(vec3_c(-1, -2, -3), child->getTranslation());
}

TEST_F(Lwsc3ReaderTest, AStillMotionStartsFromUnitScale) {
  // The second motion's scale x channel is broken: it falls back to 1, not to the earlier 2.
  std::string broken = "ObjectMotion\nNumChannels 9\n";
  // Channel 6 has an envelope of no keys and no closing brace, yet channels 7 and 8 must still be
  // read. A bad envelope costs only its own channel, whereas a wrong channel number voids the
  // whole motion.
  for (int j = 0; j < 9; ++j) broken += j == 6 ? "Channel 6\n{ Envelope 0\n" : channel(j, {{2.0f, 0.0f}});
  import(HEAD + "AddNullObject N\n" + stillMotion("ObjectMotion", {0, 0, 0, 0, 0, 0, 2, 2, 2}) + broken);
  null_object_c* object = scene.getObject(0);
  EXPECT_EQ(0, object->countControllers());
  EXPECT_FLOAT_EQ(1.0f, object->getScale().x);
  EXPECT_FLOAT_EQ(2.0f, object->getScale().y);
  // The first motion had 0 here, so the 2 proves that the second motion was applied and the scale
  // x of 1 comes from it.
  EXPECT_FLOAT_EQ(2.0f, object->getTranslation().x);
}

TEST_F(Lwsc3ReaderTest, PlainFloatsTakeNoEnvelope) {
  // Each keyword is read once with a value and once with a two-key envelope, which gives 0 and
  // whose block is skipped: the camera's name after it is still read.
  const std::string envelope = "(envelope)\n{ Envelope\n 2\n Key 7 0 3 0 0 0 0 0 0\n Key 8 1 3 0 0 0 0 0 0\n}\n";
  const struct {
    const char* keyword;
    // A plain function pointer is enough because the lambdas below capture nothing.
    float (*get)(scene_c&);
    float perUnit;  // what 1 in the file gives
  } cases[] = {
      {"LightRange", [](scene_c& _s) { return _s.getLight(0)->getFalloffNominalDistance(); }, 1.0f},
      {"LightConeAngle",
       [](scene_c& _s) {
         float inner = 0, outer = 0;
         _s.getLight(0)->getConeAngles(inner, outer);
         return outer;
       },
       PI / 180.0f},
      {"ZoomFactor", [](scene_c& _s) { return _s.getCamera(0)->getZoom(); }, 1.0f},
      {"FogMinDistance", [](scene_c& _s) { return _s.getFog().start; }, 1.0f},
      {"FogMaxDistance", [](scene_c& _s) { return _s.getFog().end; }, 1.0f},
  };
  for (const auto& c : cases) {
    // Both items exist in every case, so each keyword finds its own. The camera is added last, yet
    // the light keywords still reach the light: the current item is kept separately for each kind.
    const std::string items = "AddLight\nAddCamera\n";
    import(HEAD + items + c.keyword + " 3.5\n");
    // 3.5 in the file stays 3.5, except for the cone angle, where 3.5 degrees gives about 0.0611
    // radians.
    EXPECT_NEAR(3.5f * c.perUnit, c.get(scene), 1e-5f) << c.keyword;
    EXPECT_EQ("", errorText) << c.keyword;
    import(HEAD + items + c.keyword + " 3.5\n" + c.keyword + " " + envelope + "CameraName Eye\n");
    // The same keyword set 3.5 just before, so a result near 0 shows that the envelope overwrites
    // the value and does not leave the old one.
    EXPECT_NEAR(0.0f, c.get(scene), 1e-6f) << c.keyword;  // a zoom is held just above 0
    EXPECT_EQ("[scene.lws] Envelope ignored\n", errorText) << c.keyword;
    EXPECT_EQ("Eye", scene.getCamera(0)->getName()) << c.keyword;
  }
}

TEST_F(Lwsc3ReaderTest, BoneKeywordsReachTheSkinnedObject) {
  std::string chunks = W().chunk("LAYR").u2(0).u2(0).vec12(0, 0, 0).s0("Body").end().str();
  chunks += W().chunk("PNTS").vec12(0, 0, 0).vec12(1, 0, 0).vec12(0, 1, 0).end().str();
  chunks += W().chunk("POLS").id4("FACE").u2(3).vx(0).vx(1).vx(2).end().str();
  chunks += W().chunk("TAGS").s0("A").end().str();
  chunks += W().chunk("PTAG").id4("SURF").vx(0).u2(0).end().str();
  // The two maps differ only in name. With a single map, a bone tied to the wrong one could not be
  // told from a right match.
  for (const char* map : {"Left", "Right"})
    chunks += W().chunk("VMAP").id4("WGHT").u2(1).s0(map).vx(0).f4(1.0f).end().str();
  fs.files["body.lwo"] = W::form(chunks);

  import(HEAD + "LoadObjectLayer 1 body.lwo\nAddBone\nBoneName Right Arm\nBoneRestPosition 0 1 0\n"
                "BoneRestDirection 90 0 0\nBoneWeightMapName Right\n" +
         stillMotion("BoneMotion", {0, 0, 0, 0, 0, 0, 2, 3, 4}));
  // The bone does not count as an object: the rigged object is the only entry in the list.
  ASSERT_EQ(1, scene.countObjects());
  auto* rigged = dynamic_cast<rigged_object_c*>(scene.getObject(0));
  ASSERT_NE(nullptr, rigged);
  ASSERT_EQ(1, rigged->countBones());
  ASSERT_GE(rigged->countModels(), 1);
  auto* bone = dynamic_cast<bone_c*>(rigged->getModel(0)->getBone(2));  // the slot of the second weight map
  ASSERT_NE(nullptr, bone);
  EXPECT_EQ("Right Arm", bone->getName());
  // A bone's motion takes all nine channels like an object's, so the last value, 4, is its scale
  // z.
  EXPECT_FLOAT_EQ(4.0f, bone->getScale().z);
  // Rest: a quarter turn of heading, then one up.
  mat4x3_c rest, move, expected;
  rest.setIdentity();
  rest.setRotation(hpb_c(PI / 2, 0, 0));
  move.setTranslation(vec3_c(0, 1, 0));
  // The rest direction is given in degrees and the bone stores the inverse of its rest placement.
  // The product is built here independently, so a swapped order of rotation and translation would
  // show.
  expected.setInverse(rest * move);
  const mat4x3_c& inverse = bone->getInverseRestTransformation();
  for (int i = 0; i < mat4x3_c::ELEMENTS; ++i) EXPECT_NEAR(expected.data()[i], inverse.data()[i], 1e-5f) << i;
}

TEST_F(Lwsc3ReaderTest, TheTextEndingInsideAnEnvelopeOrMotionHeader) {
  // The word or number that is not there is an end of file, and the header is then invalid.
  const std::string endOfFile = std::string(makeFsError("scene.lws", end_of_file).what()) + "\n";
  const std::string invalid = std::string(makeFsError("scene.lws", invalid_data).what()) + "\n";
  for (const char* tail : {"ObjectDissolve (envelope)", "ObjectDissolve (envelope) {", "ObjectDissolve (envelope) { Envelope",
                           "ObjectMotion", "ObjectMotion NumChannels", "ObjectMotion NumChannels 9",
                           "ObjectMotion NumChannels 9 Channel"}) {
    import(HEAD + "AddNullObject N\n" + tail);
    // The whole log is compared, so each cut gives these two lines once and in this order,
    // wherever in the header the text stops.
    EXPECT_EQ(endOfFile + invalid, logText) << tail;
  }
}

TEST_F(Lwsc3ReaderTest, ALightColourOfThreeEnvelopes) {
  // Red and blue hold one key each: values only. Green has two: its controller drives green.
  import(HEAD + "AddLight\nLightColor (envelope)\n"
                "{ Envelope\n 1\n Key 0.5 0 0 0 0 0 0 0 0\n Behaviors 1 1\n}\n"
                "{ Envelope\n 2\n Key 0.25 0 3 0 0 0 0 0 0\n Key 1 1 3 0 0 0 0 0 0\n Behaviors 1 1\n}\n"
                "{ Envelope\n 1\n Key 0.75 0 0 0 0 0 0 0 0\n Behaviors 1 1\n}\n");
  // The word "(envelope)" stands once for the whole colour, and three blocks follow it in the
  // order red, green, blue. Each is judged by itself.
  light_c* light = scene.getLight(0);
  EXPECT_FLOAT_EQ(0.5f, light->getColor().r);
  // Green is animated, so the light starts with the value of its key at time 0.
  EXPECT_FLOAT_EQ(0.25f, light->getColor().g);
  EXPECT_FLOAT_EQ(0.75f, light->getColor().b);
  ASSERT_EQ(1, light->countControllers());
  EXPECT_EQ(channel_light_g, light->getController(0)->getChannel());
}

}  // namespace lwsc3_reader_cases
}  // namespace
