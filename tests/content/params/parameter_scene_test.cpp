// The scene-description document: its bytes, loading through the file system, objects of unknown
// type, damaged object counts, and the terrain and forest steps (with stand-in classes).

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>

#include "content/params/emitter_object.h"
#include "content/params/flare_object.h"
#include "content/params/parameter_scene.h"
#include "content/params/scene_links.h"
#include "content/params/sprite_object.h"
#include "content/params/walk_path.h"
#include "foundation/fs/vfs.h"
#include "scene/aggregate.h"
#include "scene/controller.h"
#include "scene/sprite.h"
#include "scene/terrain.h"
#include "tests/content/params/chunk_bytes.h"
#include "tests/foundation/fs/memory_fs.h"

using namespace bytes;

namespace {

// An object chunk: "obj" and a zero byte.
std::string object(const std::string& _body) { return chunk(std::string("obj\0", 4), _body); }

// _count is written as given and is not checked against _objects, so a test can claim three
// objects over two chunks, or -1. "objN" stands ahead of the object chunks inside "parO".
std::string document(const std::string& _name, int32_t _count, const std::string& _objects) {
  return chunk("scne", text("name", _name) + chunk("parO", chunk("objN", i32(_count)) + _objects));
}

// The document is taken by non-const reference because writing can change it: a linked forest gets
// its index, terrains get the halve flag, and a walk path changes its extrapolation.
std::string writeDocument(parameter_scene_c& _doc, aggregate_c* _scene = nullptr) {
  return writtenBytes([&](CChunkSaver& _s) { _doc.serialize(_scene, _s, nullptr); });
}

// Reading uses the same serialize call as writing, and the saver's mode decides the direction.
// Whatever _doc held before is gone afterwards, so a test may read into one document repeatedly.
void readDocument(const std::string& _bytes, parameter_scene_c& _doc, aggregate_c* _scene = nullptr) {
  readBytes(_bytes, [&](CChunkSaver& _s) { _doc.serialize(_scene, _s, nullptr); });
}

// Counts newline characters, so a log line counts once it is terminated.
size_t countLines(const std::string& _text) { return static_cast<size_t>(std::count(_text.begin(), _text.end(), '\n')); }

// Stand-ins for the terrain and forest objects: what the document does with them.
class test_terrain_c : public parameter_object_c, public terrain_link_c {
public:
  using parameter_object_c::parameter_object_c;
  uint32_t getType() const override { return OBJECT_TERRAIN; }
  void setHalve(bool _halve) override { halve = _halve; }
  // The flag is copied before the body is handled. A flag set only after this call would show up
  // in halve but not in halveWhenRead, and that difference is what the reduce tests look at.
  void serialize(CChunkSaver& _stream, aggregate_c* _scene, renderer_c* _context) override {
    halveWhenRead = halve;
    parameter_object_c::serialize(_stream, _scene, _context);
    // Must follow the base call, which fills name_ when reading. Writing keeps the scene object
    // that is already there.
    if (_stream.getMode() == CChunkSaver::chunk_read) setSceneObject(new terrain_c(name_.c_str()));
  }
  bool halve = false;
  // The halve flag as the body was read or written.
  bool halveWhenRead = false;
};

// Holds both forms of the link: index is what the file stores, terrain is the live pointer. The
// document turns the pointer into an index when it writes and the index into a pointer when it
// reads.
class test_forest_c : public parameter_object_c, public forest_link_c {
public:
  using parameter_object_c::parameter_object_c;
  uint32_t getType() const override { return OBJECT_FOREST; }
  int32_t getTerrainIndex() const override { return index; }
  void setTerrainIndex(int32_t _index) override { index = _index; }
  terrain_c* getTerrain() const override { return terrain; }
  void setTerrain(terrain_c* _terrain) override { terrain = _terrain; }
  void serialize(CChunkSaver& _stream, aggregate_c* _scene, renderer_c* _context) override {
    parameter_object_c::serialize(_stream, _scene, _context);
    // One call for both directions: it stores index when writing and fills it when reading. The
    // document therefore has to set the index before this body is written, and can resolve it only
    // after this body is read.
    _stream.valueOf("terI", index);
    // The scene object is built under a name that is not the forest's own. The link test later
    // finds "pines" on it, so the object's name has to reach it after this construction.
    if (_stream.getMode() == CChunkSaver::chunk_read) setSceneObject(new null_object_c("unnamed forest"));
  }
  // Counts calls, so a test can tell one rebuild after linking from none or several.
  void rebuild() override { ++rebuilds; }
  int32_t index = -1;
  terrain_c* terrain = nullptr;
  int rebuilds = 0;
};

// Swaps in the test classes for terrains and forests through the factory method. The casts to
// test_terrain_c on objects that were read are valid only for documents of this class.
class test_document_c : public parameter_scene_c {
protected:
  parameter_object_c* createObject(uint32_t _type, renderer_c* _context) override {
    if (_type == OBJECT_TERRAIN) return new test_terrain_c(_context);
    if (_type == OBJECT_FOREST) return new test_forest_c(_context);
    return parameter_scene_c::createObject(_type, _context);
  }
};

}  // namespace

TEST(ParameterScene, AnEmptyDocumentWritesItsNameAndNoObjects) {
  parameter_scene_c doc;
  // An unset name is still written, as a lone terminating zero, and an empty list still carries
  // its "objN" of 0. Neither chunk is left out.
  EXPECT_EQ(writeDocument(doc),
            chunk("scne", chunk("name", std::string(1, '\0')) + chunk("parO", chunk("objN", u32(0)))));
  doc.setName("level1");
  EXPECT_EQ(writeDocument(doc), document("level1", 0, ""));
}

TEST(ParameterScene, ObjectsAreWrittenWithTheirTypeFirst) {
  parameter_scene_c doc;
  auto* sprite = static_cast<sprite_object_c*>(doc.addObject(new sprite_object_c));
  sprite->setName("s");
  // The comparison is by bytes, so it fixes the order of the chunks as well as the defaults: a new
  // sprite has scale 1, no parameters and an empty texture name.
  const std::string spriteChunks = text("name", "s") + chunk("posi", f32x3(0, 0, 0)) + chunk("rota", f32x3(0, 0, 0)) +
                                   chunk("scal", f32x3(1, 1, 1)) + chunk("prms", chunk("nuop", u32(0))) +
                                   chunk("addi", u8(1)) + chunk("alTh", f32(0)) + text("txtr", "") +
                                   chunk("dete", u8(1)) + chunk("diss", f32(0)) + chunk("camf", u8(0)) +
                                   chunk("albl", u8(1));
  // "type" has to come first because the reader needs it to pick a class before it can read the
  // rest of the body.
  EXPECT_EQ(writeDocument(doc), document("", 1, object(chunk("type", u32(3)) + spriteChunks)));
}

TEST(ParameterScene, ReadsEveryKnownTypeAndWritesItBack) {
  parameter_scene_c doc;
  doc.setName("harbour");
  doc.addObject(new walk_path_c)->setName("path");
  doc.addObject(new emitter_object_c)->setName("smoke");
  doc.addObject(new sprite_object_c)->setName("lamp");
  parameter_object_c* flare = doc.addObject(new flare_object_c);
  flare->setName("sun");
  flare->getParameters().append(new parameter_bool_c("static"));
  // After its first write a walk path extrapolates linearly; the second write is the stable one.
  writeDocument(doc);
  const std::string file = writeDocument(doc);

  aggregate_c scene("scene");
  parameter_scene_c back;
  readDocument(file, back, &scene);
  EXPECT_EQ(back.getName(), "harbour");
  ASSERT_EQ(back.countObjects(), 4);
  const uint32_t types[] = {1, 2, 3, 4, 6, 7, 9, 10, 11};
  const char* names[] = {"path", "smoke", "lamp", "sun"};
  const char* typeNames[] = {"Walk Path", "Emitter", "Sprite", "Flare"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(back.getObject(i)->getType(), types[i]);
    EXPECT_EQ(back.getObject(i)->getName(), names[i]);
    EXPECT_STREQ(back.getObject(i)->getTypeName(), typeNames[i]);
  }
  // The list holds just the "static" parameter that came from the file; building the flare adds no
  // further one.
  EXPECT_EQ(back.getObject(3)->getParameters().size(), 1u);
  // Reading builds the scene objects of flares, sprites and emitters but places none in the scene.
  EXPECT_NE(dynamic_cast<flare_c*>(back.getObject(3)->getSceneObject()), nullptr);
  EXPECT_EQ(scene.countObjects(), 0);
  // Comparing the whole output covers every stored field that the checks above don't look at.
  EXPECT_EQ(writeDocument(back), file);
}

// One document serves all the reads, so each step also shows that nothing from the previous one
// remains.
TEST(ParameterScene, ADocumentWithoutObjectListIsNamedAndEmpty) {
  parameter_scene_c doc;
  readDocument(chunk("scne", text("name", "bare")), doc);
  EXPECT_EQ(doc.getName(), "bare");
  EXPECT_EQ(doc.countObjects(), 0);

  // Without "scne" nothing is read; an earlier content is gone all the same.
  readDocument(chunk("junk", text("name", "x")), doc);
  EXPECT_EQ(doc.getName(), "");
  // "objN" 0 or missing: no objects, whatever chunks follow.
  const std::string sprite = object(chunk("type", u32(3)) + text("name", "s"));
  readDocument(document("d", 0, sprite), doc);
  EXPECT_EQ(doc.countObjects(), 0);
  readDocument(chunk("scne", text("name", "d") + chunk("parO", sprite)), doc);
  EXPECT_EQ(doc.countObjects(), 0);
}

// The unknown object keeps its place in the list instead of being dropped. Forests name their
// terrain by position among all objects, so a missing slot would shift every later index and link
// forests to the wrong object.
TEST(ParameterScene, AnObjectOfUnknownTypeLeavesAPlaceholderAndOneLogLine) {
  const std::string before = object(chunk("type", u32(3)) + text("name", "before"));
  const std::string after = object(chunk("type", u32(4)) + text("name", "after"));
  const std::string unknowns[] = {
      object(chunk("type", u32(5)) + text("name", "odd")),
      object(chunk("type", u32(0xFFFFFFFF)) + text("name", "odd")),
      object(text("name", "no type")),
      object(chunk("type", u32(12)) + text("name", "past the last kind")),
  };
  for (const std::string& unknown : unknowns) {
    parameter_scene_c doc;
    // Created before the read and anew for each case, so the line count starts from zero.
    log_capture_c log;
    readDocument(document("d", 3, before + unknown + after), doc);
    ASSERT_EQ(doc.countObjects(), 3);
    EXPECT_EQ(doc.getObject(0)->getName(), "before");
    // Type 0 marks the placeholder; createParameterObject makes no object for it.
    EXPECT_EQ(doc.getObject(1)->getType(), 0u);
    EXPECT_EQ(doc.getObject(1)->getName(), "") << "the skipped body is not read";
    EXPECT_EQ(doc.getObject(2)->getName(), "after");
    EXPECT_EQ(doc.getObject(2)->getType(), 4u);
    EXPECT_EQ(countLines(log.str()), 1u) << log.str();
    // Positions count from 0, so the middle one of the three is "object 1".
    EXPECT_NE(log.str().find("object 1"), std::string::npos) << log.str();
  }
}

// The count is an upper limit, not a promise. With 3 claimed over two chunks the list ends at two
// objects, with no placeholder for the third; with 1 claimed the second chunk is ignored; -1 reads
// nothing. Chunks with other ids between the objects don't use up the count.
TEST(ParameterScene, TheCountNeverReadsAnObjectChunkTwice) {
  const std::string a = object(chunk("type", u32(3)) + text("name", "a"));
  const std::string b = object(chunk("type", u32(3)) + text("name", "b"));
  struct case_s {
    const char* label;
    std::string file;
    std::vector<std::string> names;
  } cases[] = {
      {"count one past the chunks", document("d", 3, a + b), {"a", "b"}},
      {"count past the chunks", document("d", 0x7FFFFFFF, a + b), {"a", "b"}},
      {"count below the chunks", document("d", 1, a + b), {"a"}},
      {"negative count", document("d", -1, a + b), {}},
      {"other chunks between", document("d", 2, a + chunk("note", "x") + b), {"a", "b"}},
  };
  for (const case_s& c : cases) {
    SCOPED_TRACE(c.label);
    parameter_scene_c doc;
    readDocument(c.file, doc);
    // A fatal check, because the loop below indexes the document by the expected size.
    ASSERT_EQ(doc.countObjects(), static_cast<int>(c.names.size()));
    for (size_t i = 0; i < c.names.size(); ++i) EXPECT_EQ(doc.getObject(static_cast<int>(i))->getName(), c.names[i]);
  }
}

TEST(ParameterScene, LoadReadsThroughTheFileSystemAndReportsAMissingFile) {
  memory_fs_c fs;
  // The current file system is global state pointing at a local object, so it is reset to null
  // before fs goes out of scope.
  vfs_c::setCurrent(&fs);
  parameter_scene_c doc;
  // Caught by hand instead of with EXPECT_THROW, since the error's code and path are checked too.
  try {
    doc.load(nullptr, "levels/none.scn", nullptr);
    ADD_FAILURE() << "no exception";
  } catch (const boost::filesystem::filesystem_error& e) {
    // 2 is ENOENT, "no such file". The path is the one given to load, unchanged.
    EXPECT_EQ(e.code().value(), 2);
    EXPECT_EQ(e.path1().string(), "levels/none.scn");
  }
  EXPECT_EQ(doc.countObjects(), 0);

  fs.files["one.scn"] = document("one", 1, object(chunk("type", u32(2)) + text("name", "fire")));
  doc.load(nullptr, "one.scn", nullptr);
  EXPECT_EQ(doc.getName(), "one");
  ASSERT_EQ(doc.countObjects(), 1);
  EXPECT_EQ(doc.getObject(0)->getName(), "fire");
  vfs_c::setCurrent(nullptr);
}

TEST(ParameterScene, ADamagedEnvelopeMakesLoadThrowAndLeaksNothing) {
  parameter_scene_c source;
  source.addObject(new walk_path_c)->setName("p");
  std::string file = writeDocument(source);
  // The first envelope's class id becomes one nobody knows.
  const size_t id = file.find("ENVL");
  ASSERT_NE(id, std::string::npos);
  // The new id has the same length as the old one, so all chunk sizes still fit and the unknown
  // class is the only damage.
  file.replace(id, 4, "ZZZZ");
  memory_fs_c fs;
  vfs_c::setCurrent(&fs);
  fs.files["bad.scn"] = file;
  parameter_scene_c doc;
  // The exception passes through load to the caller, unlike an unknown object type, which is
  // logged and skipped.
  EXPECT_THROW(doc.load(nullptr, "bad.scn", nullptr), stream_error_c);
  vfs_c::setCurrent(nullptr);
}

TEST(ParameterScene, CreateParameterObjectKnowsTheTypesOfThisLibrary) {
  const uint32_t types[] = {1, 2, 3, 4, 6, 7, 9, 10, 11};
  for (uint32_t type : types) {
    // The caller owns what the factory returns.
    std::unique_ptr<parameter_object_c> object(createParameterObject(type, nullptr));
    ASSERT_NE(object, nullptr) << type;
    EXPECT_EQ(object->getType(), type);
  }
  // An unknown type gives null, not an exception. 5 and 12 are also among the types that the
  // placeholder test feeds to a document.
  for (uint32_t type : {0u, 5u, 8u, 12u}) EXPECT_EQ(createParameterObject(type, nullptr), nullptr) << type;
}

TEST(ParameterScene, ForestsLinkToTheTerrainObjectTheyNameByIndex) {
  test_document_c doc;
  auto* terrain = static_cast<test_terrain_c*>(doc.addObject(new test_terrain_c));
  terrain->setName("ground");
  auto* built = new terrain_c("ground");
  // The forest below points at this scene object, not at the parameter object, so the document has
  // to search its objects for the one that holds it.
  terrain->setSceneObject(built);
  doc.addObject(new sprite_object_c)->setName("lamp");
  auto* forest = static_cast<test_forest_c*>(doc.addObject(new test_forest_c));
  forest->setName("pines");
  forest->setTerrain(built);
  // An unlinked forest keeps its index.
  auto* loose = static_cast<test_forest_c*>(doc.addObject(new test_forest_c));
  // 7 lies past the four objects of this document, so it can't be resolved on reading either.
  loose->index = 7;
  const std::string file = writeDocument(doc);
  // Writing replaced the initial -1 with 0, the position of "ground" in the document.
  EXPECT_EQ(forest->index, 0);
  EXPECT_EQ(loose->index, 7);

  // Declared before the document that is read, so it outlives it: deleting the terrain there still
  // takes it out of this scene.
  aggregate_c scene("scene");
  test_document_c back;
  readDocument(file, back, &scene);
  ASSERT_EQ(back.countObjects(), 4);
  auto* readTerrain = dynamic_cast<terrain_c*>(back.getObject(0)->getSceneObject());
  ASSERT_NE(readTerrain, nullptr);
  // Terrain scene objects go to the scene, and stay owned by their objects.
  EXPECT_EQ(scene.countObjects(), 1);
  EXPECT_EQ(scene.getObject(0), readTerrain);
  auto* readForest = dynamic_cast<test_forest_c*>(back.getObject(2));
  ASSERT_NE(readForest, nullptr);
  // The link leads to the terrain built by this read, not to the one in the source document.
  EXPECT_EQ(readForest->terrain, readTerrain);
  EXPECT_EQ(readForest->getSceneObject()->getName(), "pines");
  // Linking is followed by exactly one rebuild.
  EXPECT_EQ(readForest->rebuilds, 1);
  auto* readLoose = dynamic_cast<test_forest_c*>(back.getObject(3));
  EXPECT_EQ(readLoose->terrain, nullptr);
  // Both indices survive the round trip: 0 is found again from the pointer, and 7 is carried along
  // although it links to nothing.
  EXPECT_EQ(writeDocument(back), file);
  // The document deletes the terrain scene object, which leaves the scene.
  back.clear();
  EXPECT_EQ(scene.countObjects(), 0);
}

// An index links only if it is not negative, is smaller than the forest's own position and names a
// terrain. In the second file the forest stands at 1 and names 2, which is a terrain but has not
// been read yet.
TEST(ParameterScene, AForestIndexNamingNoTerrainReadBeforeItLeavesItUnlinked) {
  const std::string terrain = object(chunk("type", u32(9)) + text("name", "t"));
  const std::string sprite = object(chunk("type", u32(3)) + text("name", "s"));
  auto forest = [](int32_t _index) { return object(chunk("type", u32(11)) + text("name", "f") + chunk("terI", i32(_index))); };
  const std::string files[] = {
      document("d", 2, forest(0) + terrain),            // itself
      document("d", 3, sprite + forest(2) + terrain),   // a terrain after it
      document("d", 3, terrain + sprite + forest(1)),   // not a terrain
      document("d", 2, terrain + forest(-5)),           // negative
      document("d", 2, terrain + forest(0x7FFFFFFF)),   // past the end
  };
  for (const std::string& file : files) {
    test_document_c doc;
    readDocument(file, doc);
    // The forest's position differs from file to file, so it is found by its class.
    for (int i = 0; i < doc.countObjects(); ++i)
      if (auto* f = dynamic_cast<test_forest_c*>(doc.getObject(i))) EXPECT_EQ(f->terrain, nullptr);
  }
}

TEST(ParameterScene, TheReduceFlagHalvesEveryTerrainBeforeItReads) {
  const std::string file = document("d", 3,
                                    object(chunk("type", u32(9)) + text("name", "a")) +
                                        object(chunk("type", u32(3)) + text("name", "s")) +
                                        object(chunk("type", u32(9)) + text("name", "b")));
  // The run with false shows that the flag comes from the document and is not simply set on every
  // read.
  for (bool reduce : {false, true}) {
    test_document_c doc;
    doc.setReduce(reduce);
    readDocument(file, doc);
    // Objects 0 and 2 are the terrains. The sprite between them shows that the step does not stop
    // at the first object of another type.
    for (int i : {0, 2}) EXPECT_EQ(static_cast<test_terrain_c*>(doc.getObject(i))->halveWhenRead, reduce);
  }
}

TEST(ParameterScene, TheReduceFlagHalvesEveryTerrainBeforeItWritesToo) {
  // The step belongs to both directions: a terrain object written by a reducing document carries
  // the halve flag from then on, into its next build.
  for (bool reduce : {false, true}) {
    test_document_c doc;
    auto* a = static_cast<test_terrain_c*>(doc.addObject(new test_terrain_c));
    doc.addObject(new sprite_object_c);
    auto* b = static_cast<test_terrain_c*>(doc.addObject(new test_terrain_c));
    // Set after the objects were added, so the flag cannot have been taken over in addObject.
    doc.setReduce(reduce);
    writeDocument(doc);
    for (test_terrain_c* terrain : {a, b}) {
      EXPECT_EQ(terrain->halveWhenRead, reduce) << "the flag is set before the body is written";
      EXPECT_EQ(terrain->halve, reduce);
    }
  }
}
