// Object placements and control points: their chunks and parameters, loading a placement's asset
// once, the activation tests of the three zone shapes, and clones of objects that built nothing.

#include <gtest/gtest.h>

#include <memory>
#include <sstream>

#include "content/params/control_point_object.h"
#include "content/params/vob_object.h"
#include "foundation/fs/fs_file.h"
#include "foundation/math/matrix.h"
#include "scene/aggregate.h"
#include "scene/controller.h"
#include "scene/null_object.h"
#include "scene/object_stream.h"
#include "tests/content/params/chunk_bytes.h"
#include "tests/content/params/setting_rows.h"
#include "tests/foundation/fs/memory_fs.h"

using namespace bytes;

namespace {
namespace placement_cases {

// Puts the caller's chunks after the base ones, "prms" included. Heading 0.5 and scale 2 are
// fixed, so each expected file carries a turn and a scale other than the usual 0 and 1.
std::string placement(const std::string& _name, const vec3_c& _p, const std::string& _own) {
  return text("name", _name) + chunk("posi", f32x3(_p.x, _p.y, _p.z)) + chunk("rota", f32x3(0.5f, 0, 0)) +
         chunk("scal", f32x3(2, 2, 2)) + chunk("prms", chunk("nuop", u32(0))) + _own;
}

// The object's one serialize call serves both directions: here the saver handed in by readBytes
// feeds it stored bytes, in writeObject below the saver collects them.
template <class T>
void readObject(const std::string& _bytes, T& _object) {
  readBytes(_bytes, [&](CChunkSaver& _s) { _object.serialize(_s, nullptr, nullptr); });
}

// Takes the object alone and returns its bytes. The two-argument writeObject used to fill asset
// files is another overload, which writes to an open file.
template <class T>
std::string writeObject(T& _object) {
  return writtenBytes([&](CChunkSaver& _s) { _object.serialize(_s, nullptr, nullptr); });
}

// A memory file system with an object-stream file holding one node, current while it lives.
class asset_fs_c {
public:
  // The file system that was current is kept and put back by the destructor, so an instance has to
  // be declared before the test opens or writes its files, and instances have to end in reverse
  // order.
  asset_fs_c() : previous_(vfs_c::getCurrent()) { vfs_c::setCurrent(&fs); }
  ~asset_fs_c() { vfs_c::setCurrent(previous_); }
  // Opens the file by path while fs is the current file system, which is how the bytes end up in
  // memory. A null _root is accepted: one test stores such a file on purpose. The file is closed
  // before a test loads it.
  void write(const char* _path, const stream_object_c* _root) {
    ofs_file_c out(_path);
    writeObject(out, _root);
    out.close();
  }
  // Public because the loading test reads its count of opened files.
  memory_fs_c fs;

private:
  vfs_c* previous_;
};

// --- Placements.

TEST(Placement, StoresFileNameAndRayVisibilityAfterTheBaseChunksAndBuildsNothing) {
  const std::string file = placement("hangar", vec3_c(1, 2, 3), text("fnam", "units/hangar.lwo") + chunk("viRa", u8(0)));
  vob_object_c vob;
  readObject(file, vob);
  EXPECT_EQ(vob.getFileName(), "units/hangar.lwo");
  EXPECT_FALSE(vob.isVisibleToRays());
  EXPECT_EQ(vob.getSceneObject(), nullptr);
  // Writing back what was read must give the same bytes, which fixes the order of the chunks as
  // well as their values.
  EXPECT_EQ(writeObject(vob), file);

  // Without "fnam" and "viRa": an empty name, visible to rays.
  vob_object_c bare;
  readObject(placement("x", vec3_c(0, 0, 0), ""), bare);
  EXPECT_EQ(bare.getFileName(), "");
  EXPECT_TRUE(bare.isVisibleToRays());
  EXPECT_EQ(vob.getType(), 6u);
  EXPECT_STREQ(vob.getTypeName(), "VOB");
}

TEST(Placement, OffersFilenameThenRayVisibility) {
  const std::vector<setting_s> rows = {valueSetting("fnam", "Filename", textBody("a.lwo"), "a.lwo"),
                                       flagSetting("viRa", "Visible to rays")};
  expectSettings<vob_object_c>(rows, nullptr, nullptr);
  vob_object_c vob;
  parameter_list_c list;
  vob.exchangeParameters(list, false);
  // The exact count matters as much as the names: none of the base object's values may turn up in
  // this list.
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]->getName(), "Filename");
  EXPECT_EQ(list[1]->getName(), "Visible to rays");
}

TEST(Placement, LoadsItsAssetOnceNamedPlacedAndVisible) {
  asset_fs_c files;
  aggregate_c asset("in file");
  // The stored node is hidden and carries another name, so the checks below pass only if loading
  // sets both visibility and name on the node it reads.
  asset.setVisibility(false);
  files.write("units/hangar.vob", &asset);

  vob_object_c vob;
  vob.setName("hangar 1");
  vob.setFileName("units/hangar.vob");
  vob.setPosition(vec3_c(10, 0, -4));
  vob.setRotation(hpb_c(0.25f, 0, 0));
  vob.setScale(vec3_c(2, 2, 2));
  vob.loadObject();
  null_object_c* loaded = vob.getLoadedObject();
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->getName(), "hangar 1");
  EXPECT_TRUE(loaded->isVisible());
  EXPECT_EQ(loaded->getTranslation().x, 10.0f);
  EXPECT_EQ(loaded->getRotation().h, 0.25f);
  EXPECT_EQ(loaded->getScale().y, 2.0f);
  // Counted after the first load. The second call must open no file and must keep the same node,
  // so pointers taken earlier stay good.
  const int opens = files.fs.opens;
  vob.loadObject();
  EXPECT_EQ(files.fs.opens, opens);
  EXPECT_EQ(vob.getLoadedObject(), loaded);
}

TEST(Placement, AMissingAssetThrowsAndAnAssetWithoutANodeLeavesItEmpty) {
  asset_fs_c files;
  vob_object_c missing;
  missing.setFileName("nowhere.vob");
  // A file that can't be opened is reported by an exception, and the placement is left without a
  // scene object. The two files written below do open, and for them loadObject returns normally
  // and logs the path instead.
  EXPECT_THROW(missing.loadObject(), boost::filesystem::filesystem_error);
  EXPECT_EQ(missing.getSceneObject(), nullptr);

  // A null first object and one that is not drawable (an envelope).
  files.write("null.vob", nullptr);
  envelope_c curve("curve", 0);
  files.write("curve.vob", &curve);
  for (const char* path : {"null.vob", "curve.vob"}) {
    // A new capture for each path, made before the load, so a message about the first file can't
    // satisfy the check for the second.
    log_capture_c log;
    vob_object_c vob;
    vob.setFileName(path);
    vob.loadObject();
    EXPECT_EQ(vob.getSceneObject(), nullptr) << path;
    EXPECT_NE(log.str().find(path), std::string::npos) << log.str();
  }
}

TEST(Placement, ACloneOfAnUnloadedPlacementTakesItsPlaceAndHasNoSceneObject) {
  vob_object_c vob;
  vob.setName("tank");
  vob.setFileName("units/tank.vob");
  // Every value set here differs from its default, so the checks on the copy can tell a field that
  // was taken over from one that was left alone.
  vob.setPosition(vec3_c(5, 6, 7));
  vob.setRotation(hpb_c(1, 0, 0));
  vob.setScale(vec3_c(3, 3, 3));
  vob.setVisibleToRays(false);
  vob.getParameters().append(new parameter_bool_c("static"));
  std::unique_ptr<vob_object_c> copy(static_cast<vob_object_c*>(vob.clone()));
  EXPECT_EQ(copy->getSceneObject(), nullptr);
  EXPECT_EQ(copy->getFileName(), "units/tank.vob");
  EXPECT_EQ(copy->getPosition().z, 7.0f);
  EXPECT_EQ(copy->getRotation().h, 1.0f);
  ASSERT_EQ(copy->getParameters().size(), 1u);
  EXPECT_EQ(copy->getParameters()[0]->getName(), "static");
  // Name, visibility to rays and scale keep the defaults.
  EXPECT_EQ(copy->getName(), "");
  EXPECT_TRUE(copy->isVisibleToRays());
  EXPECT_EQ(copy->getScale().x, 1.0f);

  // A loaded one gives a clone of its node at its place.
  vob.setSceneObject(new null_object_c("n"));
  // The node was attached after the placement was set and the test never moves it, so height 6 and
  // heading 1 on the cloned node come from the placement's position (5, 6, 7) and rotation.
  std::unique_ptr<parameter_object_c> loaded(vob.clone());
  ASSERT_NE(loaded->getSceneObject(), nullptr);
  EXPECT_NE(loaded->getSceneObject(), vob.getSceneObject());
  EXPECT_EQ(loaded->getSceneObject()->getTranslation().y, 6.0f);
  EXPECT_EQ(loaded->getSceneObject()->getRotation().h, 1.0f);
}

// --- Control points.

TEST(ControlPoint, StoresItsFieldsInOrderWithTheExtraParametersLast) {
  // The helper placement() doesn't fit here: it puts "prms" before the class's own chunks, while a
  // control point writes its own chunks first. The numbers all differ, so two fields read in the
  // wrong order would show.
  const std::string own = chunk("acOr", i32(3)) + chunk("acTy", i32(1)) + chunk("acSz", f32(12.5f)) +
                          chunk("acCo", i32(4)) + chunk("acSp", f32(90.0f)) + chunk("acAT", f32(0.5f)) +
                          chunk("iden", i32(77)) + text("scrp", "gate.lua");
  const std::string file = text("name", "gate") + chunk("posi", f32x3(1, 2, 3)) + chunk("rota", f32x3(0, 0, 0)) +
                           chunk("scal", f32x3(1, 1, 1)) + own + chunk("prms", chunk("nuop", u32(0)));
  control_point_object_c point;
  readObject(file, point);
  EXPECT_EQ(point.activationOrder, 3);
  EXPECT_EQ(point.type, 1);
  EXPECT_EQ(point.size, 12.5f);
  EXPECT_EQ(point.activationCounter, 4);
  EXPECT_EQ(point.activationSpeed, 90.0f);
  EXPECT_EQ(point.angleTolerance, 0.5f);
  EXPECT_EQ(point.id, 77);
  EXPECT_EQ(point.script, "gate.lua");
  EXPECT_EQ(point.getSceneObject(), nullptr);
  EXPECT_EQ(writeObject(point), file);

  parameter_list_c list;
  point.exchangeParameters(list, false);
  // The list has an order of its own, unlike the file's: the activation order is the first chunk
  // but the fourth setting, and the speed is the fifth chunk but the third setting.
  const char* names[] = {"Type", "Size", "Activation speed", "Activation order", "Activation counter",
                         "Activation angle tolerance", "ID", "Script"};
  ASSERT_EQ(list.size(), 8u);
  for (size_t i = 0; i < 8; ++i) EXPECT_EQ(list[i]->getName(), names[i]);
  EXPECT_EQ(list[0]->toText(), "Cylinder");
}

TEST(ControlPoint, OffersItsSettingsUnderTheirNamesAndRanges) {
  // The largest finite float, to eight digits: the float settings are bounded by their type alone,
  // as the integer ones are by INT32_MIN and INT32_MAX.
  const double fmax = 3.4028235e38;
  const std::vector<setting_s> rows = {
      rangedSetting("acOr", "Activation order", i32(3), "3", INT32_MIN, INT32_MAX),
      valueSetting("acTy", "Type", i32(2), "Passing Ring"),
      rangedSetting("acSz", "Size", f32(12.5f), "12.500000", -fmax, fmax),
      rangedSetting("acCo", "Activation counter", i32(4), "4", INT32_MIN, INT32_MAX),
      rangedSetting("acSp", "Activation speed", f32(90.0f), "90.000000", -fmax, fmax),
      rangedSetting("acAT", "Activation angle tolerance", f32(0.25f), "0.250000", -fmax, fmax),
      rangedSetting("iden", "ID", i32(77), "77", INT32_MIN, INT32_MAX),
      valueSetting("scrp", "Script", textBody("gate.lua"), "gate.lua"),
  };
  expectSettings<control_point_object_c>(rows, nullptr, nullptr);
}

TEST(ControlPoint, ThePlacementComesBackFromTheBuiltSceneObject) {
  control_point_object_c point;
  point.setName("gate");
  point.setPosition(vec3_c(1, 2, 3));
  auto* aid = new null_object_c("aid");
  point.setSceneObject(aid);
  // The node is moved behind the control point's back, which was last told (1, 2, 3). Both clone()
  // and serialize() must take the placement from the node, or they would give the old position.
  aid->setTranslation(vec3_c(7, 8, 9));
  aid->setRotation(hpb_c(0.5f, 0.25f, 0));
  aid->setScale(vec3_c(2, 2, 2));

  std::unique_ptr<control_point_object_c> copy(static_cast<control_point_object_c*>(point.clone()));
  EXPECT_EQ(copy->getPosition(), vec3_c(7, 8, 9));
  EXPECT_EQ(copy->getRotation().h, 0.5f);
  EXPECT_EQ(copy->getRotation().p, 0.25f);

  const std::string written = writeObject(point);
  const std::string placed = text("name", "gate") + chunk("posi", f32x3(7, 8, 9)) +
                             chunk("rota", f32x3(0.5f, 0.25f, 0)) + chunk("scal", f32x3(2, 2, 2));
  // Compares just the leading chunks, since the control point's own chunks follow them.
  EXPECT_EQ(written.substr(0, placed.size()), placed);
}

TEST(ControlPoint, ActivationOfEachShape) {
  // The point stays at its default place. For types 0 and 1, b lies at the centre in each row, so
  // a decides: (6, 0, 8) is at distance 10 and fails, (6, 0, 7.9) is at about 9.92 and passes. For
  // type 2, a to b is a path that must go from positive to negative z within the size: (1, 1) is
  // 1.41 from the centre and passes.
  struct case_s {
    int type;
    float size;
    vec3_c a, b;
    bool inside;
  } cases[] = {
      {0, 10, {6, 0, 8}, {0, 0, 0}, false},   // distance 10 is not less than 10
      {0, 10, {6, 0, 7.9f}, {0, 0, 0}, true},
      {1, 10, {6, 500, 7.9f}, {0, 0, 0}, true},  // whatever the height
      {1, 10, {6, 0, 8}, {0, 0, 0}, false},
      {2, 5, {1, 1, 1}, {1, 1, -1}, true},
      {2, 5, {1, 1, -1}, {1, 1, 1}, false},    // from behind
      {2, 5, {4, 4, 1}, {4, 4, -1}, false},    // crosses 5.66 from the centre
      {2, 5, {1, 1, 1}, {1, 1, 0}, false},     // stops on the ring's plane
      {2, 5, {1, 1, 0}, {1, 1, -1}, false},    // starts on it
      {3, 1000, {0, 0, 0}, {0, 0, 0}, false},  // no such shape
  };
  for (const case_s& c : cases) {
    control_point_object_c point;
    // The type is a plain number, so a value that names no shape can be stored. Such a zone is
    // never active, even with both positions at its centre and a size of 1000.
    point.type = c.type;
    point.size = c.size;
    EXPECT_EQ(point.testActivation(c.a, c.b), c.inside) << c.type << " " << c.a.x << "," << c.a.y << "," << c.a.z;
  }
}

TEST(ControlPoint, ARingIsPassedInItsOwnFrame) {
  // Turned a quarter to the right and moved: its front is +x of the world.
  control_point_object_c ring;
  ring.type = control_point_object_c::PASSING_RING;
  ring.size = 5;
  ring.setPosition(vec3_c(100, 0, 0));
  ring.setRotation(hpb_c(1.5707964f, 0, 0));
  // Asks only that exactly one of the two directions passes; which one is the front is settled by
  // the comparison with a node's frame below.
  EXPECT_NE(ring.testActivation(vec3_c(101, 1, 0), vec3_c(99, 1, 0)), ring.testActivation(vec3_c(99, 1, 0), vec3_c(101, 1, 0)));
  // This path runs along the ring's plane, x = 100, and so doesn't go through it from front to
  // back.
  EXPECT_FALSE(ring.testActivation(vec3_c(100, 1, 1), vec3_c(100, 1, -1)));

  // The ring's frame is the one a scene object so placed has: a segment given in that frame is
  // judged as if the ring stood at the origin unturned.
  const hpb_c turns[] = {{0, 0, 0}, {1.5707964f, 0, 0}, {0.3f, 0.7f, -1.1f}, {-2.5f, -0.4f, 2.0f}};
  for (const hpb_c& turn : turns) {
    SCOPED_TRACE(std::to_string(turn.h) + " " + std::to_string(turn.p) + " " + std::to_string(turn.b));
    const vec3_c at(100, -20, 30);
    ring.setPosition(at);
    ring.setRotation(turn);
    null_object_c frame("frame");
    frame.setTranslation(at);
    frame.setRotation(turn);
    // Taken after both the translation and the rotation are set, as it has to hold the two of
    // them. Points are row vectors, multiplied from the left.
    const mat4x3_c toWorld = frame.getWorldTransformation();
    auto world = [&](float _x, float _y, float _z) { return vec3_c(_x, _y, _z) * toWorld; };
    EXPECT_TRUE(ring.testActivation(world(1, 1, 1), world(1, 1, -1)));
    // Crosses at (-3, 3.5), 4.61 from the centre and inside the size of 5, with ends at unequal
    // distances from the plane. The path at (4, 4) below crosses at 5.66 and misses.
    EXPECT_TRUE(ring.testActivation(world(-3, 3.5f, 2), world(-3, 3.5f, -6)));
    EXPECT_FALSE(ring.testActivation(world(1, 1, -1), world(1, 1, 1)));
    EXPECT_FALSE(ring.testActivation(world(4, 4, 1), world(4, 4, -1)));
  }
}

TEST(ControlPoint, ACloneOfAReadPointTakesItsPlaceAndSettings) {
  control_point_object_c point;
  point.setName("goal");
  point.setPosition(vec3_c(4, 5, 6));
  point.size = 250;
  point.activationCounter = 3;
  point.script = "goal.lua";
  point.getParameters().append(new parameter_int_c("mask"));
  std::unique_ptr<control_point_object_c> copy(static_cast<control_point_object_c*>(point.clone()));
  // Unlike the clone of an unloaded vob_object_c, which has an empty name, this copy takes the
  // name over along with the settings.
  EXPECT_EQ(copy->getName(), "goal");
  EXPECT_EQ(copy->getPosition().y, 5.0f);
  EXPECT_EQ(copy->size, 250.0f);
  EXPECT_EQ(copy->activationCounter, 3);
  EXPECT_EQ(copy->script, "goal.lua");
  EXPECT_EQ(copy->getParameters().size(), 1u);
  EXPECT_EQ(copy->getSceneObject(), nullptr);
}

// A control point whose file has none of its own chunks keeps the defaults: activation order -1,
// size 1, activation speed -1, counter 1; a ring crossed exactly its size from the centre is not
// passed.
TEST(ControlPoint, DefaultsAndARingCrossedExactlyAtItsSize) {
  const std::string file = text("name", "gate") + chunk("posi", f32x3(1, 2, 3)) + chunk("rota", f32x3(0, 0, 0)) +
                           chunk("scal", f32x3(1, 1, 1)) + chunk("prms", chunk("nuop", u32(0)));
  control_point_object_c read;
  readObject(file, read);
  control_point_object_c fresh;
  // The same checks run on an untouched object and on one read from the file, so reading must
  // leave a field alone when its chunk is absent.
  for (const control_point_object_c* point : {&fresh, &read}) {
    EXPECT_EQ(point->activationOrder, -1);
    EXPECT_EQ(point->size, 1.0f);
    EXPECT_EQ(point->activationSpeed, -1.0f);
    EXPECT_EQ(point->activationCounter, 1);
    EXPECT_EQ(point->type, control_point_object_c::SPHERE);
  }

  control_point_object_c ring;
  ring.type = control_point_object_c::PASSING_RING;
  ring.size = 5;
  // At (3, 4) the distance is exactly 5, and the comparison is strict. At (3, 3.9) it is about
  // 4.92, which passes.
  EXPECT_FALSE(ring.testActivation(vec3_c(3, 4, 1), vec3_c(3, 4, -1)));
  EXPECT_TRUE(ring.testActivation(vec3_c(3, 3.9f, 1), vec3_c(3, 3.9f, -1)));
}

}  // namespace placement_cases
}  // namespace
