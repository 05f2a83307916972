// The model-file dispatcher: the kind of a file told by its content, the script function import
// over it, and loads nested within a scene's own scripts.

#include <gtest/gtest.h>

#include <boost/filesystem/exception.hpp>

#include "content/import/model_file.h"
#include "foundation/fs/fs_file.h"
#include "foundation/script/scene_services.h"
#include "foundation/text/string.h"
#include "scene/aggregate.h"
#include "scene/geom_object.h"
#include "scene/rigged_object.h"
#include "scene/scene.h"
#include "tests/content/lightwave/lwo2_writer.h"
#include "tests/content/script/engine_state.h"
#include "tests/foundation/fs/memory_fs.h"
#include "tests/foundation/stream_capture.h"

namespace {

typedef lwo2_writer_c W;

std::string layer(int _number, const char* _name) {
  std::string chunks = W().chunk("LAYR").u2(uint16_t(_number)).u2(0).vec12(0, 0, 0).s0(_name).end().str();
  chunks += W().chunk("PNTS").vec12(0, 0, 0).vec12(1, 0, 0).vec12(0, 1, 0).end().str();
  chunks += W().chunk("POLS").id4("FACE").u2(3).vx(0).vx(1).vx(2).end().str();
  return chunks;
}

const std::string TAGS = W().chunk("TAGS").s0("A").end().str();

class ModelFileTest : public ::testing::Test {
protected:
  void SetUp() override {
    fs.files["one.lwo"] = W::form(TAGS + layer(0, "Hull"));
    fs.files["two.lwo"] = W::form(TAGS + layer(0, "Hull") + layer(1, "Mast"));
    fs.files["unnamed.lwo"] = W::form(TAGS + W().chunk("PNTS").vec12(0, 0, 0).end().str());
    fs.files["harbour.lws"] = "LWSC\n3\n\nAddNullObject Quay\n";
    fs.files["hero.cfg"] = "#\n# cal3d model configuration file\n#\nscale=1\n";
    fs.files["notes.txt"] = "FORK and LWSC are not at the start\n";
    fs.files["short"] = "LWS";
    setModelLoader(loadModelFile);
  }
  void TearDown() override { setModelLoader(nullptr); }

  null_object_c* load(const char* _name) {
    ifs_file_c file(_name);
    return loadModelFile(file);
  }

  memory_fs_c fs;
  current_fs_guard_c current{&fs};
};

TEST_F(ModelFileTest, TheKindComesFromTheContent) {
  std::unique_ptr<null_object_c> one(load("one.lwo"));
  EXPECT_NE(nullptr, dynamic_cast<geom_object_c*>(one.get()));

  std::unique_ptr<null_object_c> two(load("two.lwo"));
  aggregate_c* aggregate = dynamic_cast<aggregate_c*>(two.get());
  ASSERT_NE(nullptr, aggregate);
  EXPECT_EQ(2, aggregate->countObjects());

  // No layer record at all: a group.
  std::unique_ptr<null_object_c> unnamed(load("unnamed.lwo"));
  EXPECT_NE(nullptr, dynamic_cast<aggregate_c*>(unnamed.get()));
  // A layer record without a name is read as "Layer1": one named layer, a single object.
  fs.files["blank.lwo"] = W::form(TAGS + layer(0, ""));
  std::unique_ptr<null_object_c> blank(load("blank.lwo"));
  EXPECT_NE(nullptr, dynamic_cast<geom_object_c*>(blank.get()));

  std::unique_ptr<null_object_c> harbour(load("harbour.lws"));
  scene_c* scene = dynamic_cast<scene_c*>(harbour.get());
  ASSERT_NE(nullptr, scene);
  EXPECT_EQ("harbour", scene->getName());
  EXPECT_EQ(1, scene->countObjects());

  std::unique_ptr<null_object_c> hero(load("hero.cfg"));
  EXPECT_NE(nullptr, dynamic_cast<rigged_object_c*>(hero.get()));

  EXPECT_EQ(nullptr, load("notes.txt"));
  EXPECT_EQ(nullptr, load("short"));
  // The file's name plays no part.
  fs.files["ship.lws"] = fs.files["one.lwo"];
  std::unique_ptr<null_object_c> renamed(load("ship.lws"));
  EXPECT_NE(nullptr, dynamic_cast<geom_object_c*>(renamed.get()));
}

TEST_F(ModelFileTest, ScriptImport) {
  engine_state_c state;
  EXPECT_EQ("", state.run("a = null_object_c:import('one.lwo')"));
  EXPECT_EQ("", state.run("assert(a ~= nil)"));
  EXPECT_EQ("", state.run("a = null_object_c:import('one.lwo')\n"
                          "assert(a ~= nil and a:getOwner() == nil)\n"
                          "assert(null_object_c:import('notes.txt') == nil)\n"));
  // Missing files and paths that leave the data root are script errors.
  EXPECT_NE("", state.run("null_object_c:import('missing.lwo')"));
  {
    stream_capture_c log(std::clog);
    EXPECT_NE("", state.run("null_object_c:import('../one.lwo')"));
  }
  // The imported object nothing holds is deleted when the state closes (the sanitizers watch).
  state.close();
}

TEST_F(ModelFileTest, ASceneThatImportsItselfIsRefusedWithinItself) {
  fs.files["loop.lws"] =
      "LWSC\n3\n\nAddNullObject Top\n"
      "// this:setDissolve(null_object_c:import('loop.lws') == nil and 0.5 or 1)\n"
      "AddNullObject After\n";
  stream_capture_c log(std::clog);
  std::unique_ptr<null_object_c> loaded(load("loop.lws"));
  scene_c* scene = dynamic_cast<scene_c*>(loaded.get());
  ASSERT_NE(nullptr, scene);
  ASSERT_EQ(2, scene->countObjects());
  EXPECT_FLOAT_EQ(0.5f, scene->getObject(0)->getDissolve());
  EXPECT_NE(std::string::npos, log.str().find(std::string(modelFileRefusedText) + "loop.lws\n"));
}

TEST_F(ModelFileTest, NestedLoadsStopAtTheirDepth) {
  // Ten scenes each importing the next: the ninth is refused, the rest finish.
  for (int n = 0; n < 10; ++n)
    fs.files["s" + std::to_string(n) + ".lws"] =
        "LWSC\n3\n\nAddNullObject N\n// this:setDissolve(null_object_c:import('s" + std::to_string(n + 1) +
        ".lws') == nil and 0.5 or 1)\n";
  stream_capture_c log(std::clog);
  std::unique_ptr<null_object_c> loaded(load("s0.lws"));
  ASSERT_NE(nullptr, loaded);
  EXPECT_NE(std::string::npos, log.str().find(std::string(modelFileRefusedText) + "s8.lws\n"));
}

// The dissolve of the first object of a loaded scene; -1 when the load gave no scene.
float firstDissolve(null_object_c* _loaded) {
  scene_c* scene = dynamic_cast<scene_c*>(_loaded);
  return scene && scene->countObjects() > 0 ? scene->getObject(0)->getDissolve() : -1.0f;
}

// A scene whose script line imports _file _times times and sets its object's dissolve to the
// number of imports that gave an object, in thousandths.
std::string importingScene(const char* _file, int _times) {
  return "LWSC\n3\n\nAddNullObject Fan\n// this:setDissolve(0) local n = 0 for i = 1, " + std::to_string(_times) +
         " do if null_object_c:import('" + _file + "') ~= nil then n = n + 1 end end this:setDissolve(n / 1000)\n";
}

TEST_F(ModelFileTest, OneLoadLoadsABudgetOfFilesWithinItAtAnyDepth) {
  fs.files["leaf.lws"] = "LWSC\n3\n\nAddNullObject Leaf\n";
  fs.files["fan.lws"] = importingScene("leaf.lws", 300);
  // The middle scene and 255 leaves spend the budget; the top's own later import is refused too.
  fs.files["top.lws"] = "LWSC\n3\n\nAddNullObject A\n// this:setDissolve(0) null_object_c:import('fan.lws')\n"
                        "AddNullObject B\n// this:setDissolve(null_object_c:import('leaf.lws') == nil and 0.5 or 1)\n";
  const std::string refused = std::string(modelFileBudgetText) + "%s (256 files loaded within it): leaf.lws\n";
  // Each top-level load starts with the whole budget, also after a load that failed.
  fs.files["broken.cfg"] = "#\n# cal3d model configuration file\n#\nskeleton=gone.csf\n";
  for (int round = 0; round < 2; ++round) {
    stream_capture_c log(std::clog);
    std::unique_ptr<null_object_c> fan(load("fan.lws"));
    EXPECT_FLOAT_EQ(firstDissolve(fan.get()), 0.256f) << round;
    EXPECT_EQ(log.str(), formatString(refused.c_str(), "fan.lws")) << round;
    EXPECT_THROW(load("broken.cfg"), boost::filesystem::filesystem_error);
  }
  stream_capture_c log(std::clog);
  std::unique_ptr<null_object_c> top(load("top.lws"));
  scene_c* scene = dynamic_cast<scene_c*>(top.get());
  ASSERT_NE(scene, nullptr);
  ASSERT_EQ(scene->countObjects(), 2);
  EXPECT_FLOAT_EQ(scene->getObject(1)->getDissolve(), 0.5f);
  EXPECT_EQ(log.str(), formatString(refused.c_str(), "top.lws"));
}

TEST_F(ModelFileTest, ACal3dConfigurationNamingAMissingFileThrows) {
  // The configuration's reader fails as the file system does; the dispatcher lets the error go
  // and keeps no half-built object.
  fs.files["hero.csf"] = "not a skeleton";
  for (const char* line : {"skeleton=gone.csf\n", "animation=../outside.caf\n"}) {
    fs.files["broken.cfg"] = std::string("#\n# cal3d model configuration file\n#\n") + line;
    stream_capture_c log(std::clog);
    EXPECT_THROW(load("broken.cfg"), boost::filesystem::filesystem_error) << line;
  }
  // A file that opens but does not read is the reader's business: the object comes back.
  fs.files["broken.cfg"] = "#\n# cal3d model configuration file\n#\nskeleton=hero.csf\n";
  stream_capture_c errors(std::cerr);
  std::unique_ptr<null_object_c> hero(load("broken.cfg"));
  EXPECT_NE(dynamic_cast<rigged_object_c*>(hero.get()), nullptr);
}

TEST_F(ModelFileTest, TheOneLayerIsLoadedWhateverItsNumber) {
  fs.files["deck.lwo"] = W::form(TAGS + layer(2, "Deck"));
  std::unique_ptr<null_object_c> deck(load("deck.lwo"));
  geom_object_c* object = dynamic_cast<geom_object_c*>(deck.get());
  ASSERT_NE(nullptr, object);
  EXPECT_GE(object->countModels(), 1);
}

}  // namespace
