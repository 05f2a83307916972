// Scene files loaded into a running level: units (the player, the fallback building script, the
// game-area check), control areas, named paths, terrain parts with their collision meshes, the
// save's scene-file list, the loading progress, and the look-ups by name.

#include "tests/game/mission/fakes.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <cmath>
#include <memory>
#include <string>

#include "content/params/control_point_object.h"
#include "content/params/forest_object.h"
#include "content/params/forest_segment.h"
#include "content/params/garden_object.h"
#include "content/params/parameter_scene.h"
#include "content/params/terrain_object.h"
#include "content/params/vob_object.h"
#include "content/params/walk_path.h"
#include "foundation/chunk/chunk_saver.h"
#include "foundation/fs/fs_file.h"
#include "foundation/script/loading_progress.h"
#include "game/mission/object_type_registration.h"
#include "game/mission/profile/players.h"
#include "game/objects/collision_masks.h"
#include "game/objects/core/object_types.h"
#include "game/objects/core/object_generator.h"
#include "game/objects/core/object_manager.h"
#include "render/image/image.h"
#include "scene/geom_object.h"
#include "scene/object_stream.h"
#include "scene/physics/sensor.h"
#include "scene/physics/shape.h"
#include "scene/physics/world.h"
#include "scene/terrain.h"
#include "tests/content/params/vegetation_files.h"
#include "tests/foundation/stream_capture.h"
#include "tests/game/objects/fakes.h"
#include "tests/platform/system/environment_guard.h"
#include "tools/demodata/forest_scenery.h"

namespace {

// Used in three ways below: as the hangar's script file, as the selected plane's script file, and
// as text that two tests compile directly. It sets no max_camera_distance, unlike the tower and
// shed scripts further down.
const char* const HANGAR_SCRIPT = "type = 'building_c' category = 16 model = 'units/hangar.vo' material = 1 energy = 100\n";

class progress_sink_c : public loading_progress_c {
public:
  // Each reported step is kept separately instead of being summed, so a test can check how many
  // steps arrived and how large each one was.
  void addLoadingProgress(float _amount) override { amounts.push_back(_amount); }
  std::vector<float> amounts;
};

}  // namespace

// Fixture for tests that build a scene document in memory, store it with writeScene() and then
// have the running level load it. The usual order is startWithArea(), fill a parameter_scene_c
// through the helpers, writeScene(), load(), and then inspect the level or ask it for the next
// unit of the file.
class scene_loading_test : public level_fixture_c {
protected:
  // The types are registered before any script naming building_c is run, and the files are in
  // place before a test starts the level. The level script is empty here; a test that needs
  // patches or roads puts its own text under the same name before it calls startWithArea().
  void SetUp() override
  {
    level_fixture_c::SetUp();
    registerObjectTypes();
    put("levels/initialize.lua", "");
    const color_c grey(0.5f, 0.5f, 0.5f);
    std::unique_ptr<geom_object_c> box(geom_object_c::createBox("hangar", vec3_c(4, 4, 4), &grey));
    // The model goes through ofs_file_c instead of put(), yet it belongs to the same table of
    // files: a later test copies its bytes from fs.files under "units\\hangar.vo". The stream is
    // closed before anything reads the model.
    ofs_file_c out("units/hangar.vo");
    writeObject(out, box.get());
    out.close();
    put("units/hangar.lua", HANGAR_SCRIPT);
    // The default plane shares the hangar's script, so the player spawned in the simpler tests is
    // a building_c as well. Those tests look only at its name, place and side.
    put("planes/fighter.lua", HANGAR_SCRIPT);
    // The plane is named without its extension; the script stored for it is "planes/fighter.lua".
    selectedPlane = "planes/fighter";
  }
  // Stores a file under the native name the file system is asked for.
  void put(std::string _path, const std::string& _bytes)
  {
    // The keys of fs.files use backslashes, so "units/hangar.lua" is stored as
    // "units\\hangar.lua". The path is taken by value because it is rewritten here. Code that
    // reaches into fs.files directly has to use the backslash form.
    std::replace(_path.begin(), _path.end(), '/', '\\');
    fs.files[_path] = _bytes;
  }
  // Starts the level with a game area from (-2000, -10, -2000) to (2000, 2000, 2000).
  void startWithArea()
  {
    // The level is started first and given its area afterwards. Tests that run several rounds call
    // deactivate() before they come back here.
    start();
    level->gameArea(vec3_c(-2000, -10, -2000), vec3_c(2000, 2000, 2000));
  }
  // Writes the document as the scene file _path.
  void writeScene(const char* _path, parameter_scene_c& _doc)
  {
    // Opening with a null buffer of size 0 makes the saver write into memory it provides itself. A
    // failed ASSERT_TRUE returns only from this helper, so the calling test would carry on without
    // the scene file.
    CChunkSaver saver;
    ASSERT_TRUE(saver.openBuffer(CChunkSaver::chunk_write, nullptr, 0));
    _doc.serialize(nullptr, saver, nullptr);
    ofs_file_c* bytes = saver.getOutputFile();
    // The bytes are copied into a string before close(), because the pointer from getOutputFile()
    // refers to the saver's own output.
    put(_path, std::string(reinterpret_cast<const char*>(bytes->data()), size_t(bytes->size())));
    saver.close();
  }
  // Adds a unit placement to the document. The returned pointer lets the test attach rotation,
  // flags and other parameters, which has to happen before writeScene() serializes the document.
  // The file name is that of a model; the unit's script is looked for under the same path with the
  // extension ".lua", which is why "units/hangar.lwo" works although no such model is stored.
  static vob_object_c* placement(parameter_scene_c& _doc, const char* _name, const char* _file, const vec3_c& _at)
  {
    auto* vob = static_cast<vob_object_c*>(_doc.addObject(new vob_object_c));
    vob->setName(_name);
    vob->setFileName(_file);
    vob->setPosition(_at);
    return vob;
  }
  // The parameter is appended even when the value is false. A key that is present and false is a
  // different case from a missing key: "disable_generating" set to false overrides the argument of
  // the load call, while a missing one leaves that argument in force.
  static void flag(parameter_object_c& _object, const char* _name, bool _value = true)
  {
    auto* p = new parameter_bool_c(_name);
    p->setValue(_value);
    _object.getParameters().append(p);
  }
  // The size given here is what the level later reports as the point's radius and as the radius of
  // its control area.
  static control_point_object_c* point(parameter_scene_c& _doc, const char* _name, const vec3_c& _at, float _size)
  {
    auto* p = static_cast<control_point_object_c*>(_doc.addObject(new control_point_object_c));
    p->setName(_name);
    p->setPosition(_at);
    p->size = _size;
    return p;
  }
  // The path gets a name and no nodes, which is enough because the tests look only at how paths
  // are found and matched by name.
  static walk_path_c* path(parameter_scene_c& _doc, const char* _name)
  {
    auto* p = static_cast<walk_path_c*>(_doc.addObject(new walk_path_c));
    p->setName(_name);
    return p;
  }
  // Loads without offset, rotation or starting velocity. Generating is disabled by default so that
  // units are made at once and the first one can be returned; with generating on, eligible units
  // go to a generator and are not returned.
  game_object_c* load(const char* _path, int _side = 1, bool _disableGenerating = true)
  {
    return level->loadSceAndGetFirstObject(_path, nullptr, nullptr, nullptr, _side, _disableGenerating);
  }
  // A 17 x 17 height map sloping from 0 on the left (x) to 255 on the right.
  void writeSlope(const char* _path)
  {
    // Rows are addressed through getRowSize(), so possible padding at the end of a row does no
    // harm. The integer division truncates: x = 0 gives 0, x = 1 gives 15, x = 8 gives 127 and x =
    // 16 gives 255. All rows are alike, so the height changes along x only.
    image_c image(17, 17, FORMAT_L8);
    for (int y = 0; y < 17; ++y)
      for (int x = 0; x < 17; ++x) image.getPixels()[y * image.getRowSize() + x] = uint8_t(x * 255 / 16);
    std::vector<uint8_t> png;
    image.saveToMemory(png, image_c::TYPE_PNG, 1.0f, _path);
    put(_path, std::string(png.begin(), png.end()));
  }
};

// Points and paths are loaded into the level's content, not made into units, so the load returns
// null and there is no next object, yet the file is still put on the list, and once for its three
// objects.
TEST_F(scene_loading_test, AFileOfControlAreasAndPathsMakesNoUnitAndIsListedOnce)
{
  startWithArea();
  parameter_scene_c doc;
  point(doc, "Goal", vec3_c(10, 20, 30), 250);
  point(doc, "gate", vec3_c(0, 0, 0), 5);
  path(doc, "Convoy_1");
  writeScene("areas.sce", doc);
  EXPECT_EQ(load("areas.sce"), nullptr);
  EXPECT_EQ(level->getContent().sceneFiles, std::vector<std::string>{"areas.sce"});
  EXPECT_EQ(level->getNextObjectFromLastLoadedSce(), nullptr);

  // Points and paths answer in any letter case.
  EXPECT_TRUE(level->pointExists("GOAL"));
  EXPECT_TRUE(level->pointExists("goal"));
  EXPECT_FALSE(level->pointExists("goals"));
  EXPECT_EQ(level->getPointPosition("gOaL").z, 30.0f);
  EXPECT_EQ(level->getPointRadius("GOAL"), 250.0f);
  EXPECT_EQ(level->getPath("convoy_1").path->getName(), "Convoy_1");
  // Comparing the addresses shows that both spellings reach the same stored entry, not two equal
  // copies.
  EXPECT_EQ(&level->getPath("CONVOY_1"), &level->getPath("Convoy_1"));
  // A null name is treated like an empty one and appears as nothing between the brackets. FAIL()
  // records the failure and returns from the test, so a call that does not throw cannot pass
  // unnoticed.
  try {
    level->getPath(nullptr);
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "There is no such path ()");
  }
  EXPECT_THROW(level->getPointPosition("nowhere"), std::runtime_error);
  EXPECT_THROW(level->getPointRadius("nowhere"), std::runtime_error);

  // The walk path the units ask the level services for.
  level_services_c& services = *level;
  // Asked through the level_services_c base, the level hands out the very path object held in its
  // content.
  EXPECT_EQ(&services.getWalkPath("convoy_1"), level->getPath("Convoy_1").path.get());
  try {
    services.getWalkPath("x");
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "There is no such path (x)");
  }

  // The control area reads the point: its size is the radius, its counter the trigger count.
  const control_area_c* area = level->findControlArea("goal");
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(area->point.radius, 250.0f);
  // The document set only a name, a position and a size, so a trigger count of 1, a category mask
  // of 0 and the enabled state are what a point has when nothing else is said.
  EXPECT_EQ(area->point.triggerCount, 1);
  EXPECT_EQ(area->point.categoryMask, 0);
  EXPECT_TRUE(area->point.enabled);
  // The area pointer is not used from here on, since deactivating the level empties the content it
  // was loaded with.
  level->deactivate();
  EXPECT_TRUE(level->getContent().paths.empty());
  EXPECT_TRUE(level->getContent().sceneFiles.empty());
}

TEST_F(scene_loading_test, ALevelAtItsUnitsTakesOnlyThePlacementsThatFitAndTellsItOnceForEveryRoute)
{
  // The flag is static because the registered type outlives a single test; if the test is repeated
  // in the same process, the type is not registered a second time.
  static bool registered = false;
  registerObjectTypeOnce(registered, "scene_filler_c", OBJ_VEHICLE, makeGameObject<test_object_c>);
  put("units/filler.lua", "type = 'scene_filler_c'\n");
  startWithArea();
  parameter_scene_c doc;
  placement(doc, "hangar 1", "units/hangar.vo", vec3_c(0, 0, 0));
  placement(doc, "hangar 2", "units/hangar.vo", vec3_c(10, 0, 0));
  placement(doc, "hangar 3", "units/hangar.vo", vec3_c(20, 0, 0));
  writeScene("hangars.sce", doc);
  const vec3_c at(0, 100, 0);
  // Every filler has the name "u", since only their number matters. The loop stops at 510, two
  // below the limit of 512, and its ASSERT_NE ends the test if a unit is refused early; without it
  // the loop would never finish.
  auto fill = [&] {
    return level->createObject("u", "units/filler.lua", &at, nullptr, nullptr, 0, -1.0f, nullptr, nullptr);
  };
  while (level->getObjects()->getObjects().size() < 510) ASSERT_NE(fill(), nullptr);

  // Capturing starts after the level has been filled, so the text compared below comes from the
  // loads and from the one extra createObject call.
  log_capture_c log;
  // Two of the three placements fit: the first comes back, the second next, then none.
  game_object_c* first = load("hangars.sce");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->getName(), "hangar_1");
  game_object_c* second = level->getNextObjectFromLastLoadedSce();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->getName(), "hangar_2");
  EXPECT_EQ(level->getNextObjectFromLastLoadedSce(), nullptr);
  // 510 fillers and two hangars make 512; the third placement is the one turned down and the one
  // that causes the message.
  EXPECT_EQ(level->getObjects()->getObjects().size(), 512u);
  EXPECT_EQ(log.str(),
            "m.lua: loadSceAndGetFirstObject: the level already holds 512 units, and makes none while it holds 512 or more\n");

  // Full: the file makes nothing, nor does createObject, and neither says it again.
  EXPECT_EQ(load("hangars.sce"), nullptr);
  EXPECT_EQ(fill(), nullptr);
  EXPECT_EQ(level->getObjects()->getObjects().size(), 512u);
  // The log still holds the single message from the first load, although both a second load and a
  // direct createObject were refused in between.
  EXPECT_EQ(log.str(),
            "m.lua: loadSceAndGetFirstObject: the level already holds 512 units, and makes none while it holds 512 or more\n");
}

TEST_F(scene_loading_test, APlacementEndingInPlayerSpawnsTheSelectedPlaneAsThePlayer)
{
  // The three names cover an extension with mixed case, a backslash as separator, and a bare name
  // without folder or extension. What they share is that the name without its extension ends in
  // "player" in some letter case.
  for (const char* model : {"units/XPlayer.lwo", "units\\xPLAYER.lwo", "zplayer"}) {
    SCOPED_TRACE(model);
    startWithArea();
    parameter_scene_c doc;
    placement(doc, "my plane", model, vec3_c(0, 500, 0));
    placement(doc, "hangar 2", "units/hangar.lwo", vec3_c(100, 0, 0));
    writeScene("demo.sce", doc);
    game_object_c* first = load("demo.sce");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(level->getPlayerObject(), first);
    // The blank in "my plane" becomes an underscore in the unit's name. This fixture supplies no
    // pilot name, so the player keeps it.
    EXPECT_EQ(first->getName(), "my_plane");
    EXPECT_EQ(first->getPosition().y, 500.0f);
    EXPECT_EQ(first->getIFF(), 1);
    game_object_c* second = level->getNextObjectFromLastLoadedSce();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->getName(), "hangar_2");
    // The second call checks that a used-up list stays used up and does not start over from the
    // first unit.
    EXPECT_EQ(level->getNextObjectFromLastLoadedSce(), nullptr);
    EXPECT_EQ(level->getNextObjectFromLastLoadedSce(), nullptr);
    // Units do not put the file on the save's list outside a session.
    EXPECT_TRUE(level->getContent().sceneFiles.empty());
    // The level lets go of its player when the unit goes.
    level->forgetObject(first);
    EXPECT_EQ(level->getPlayerObject(), nullptr);
    level->deactivate();
  }
}

// Covers two ways a placement yields no unit: "patch_only" drops it quietly, while a position
// outside the game area ends the whole load with an exception.
TEST_F(scene_loading_test, PatchOnlyMakesNoUnitAndAUnitOutsideTheAreaStopsTheLoad)
{
  startWithArea();
  parameter_scene_c doc;
  vob_object_c* pad = placement(doc, "pad", "units/hangar.lwo", vec3_c(0, 0, 0));
  // The level script is empty here, so "tarmac" has no definition. The placement still makes no
  // unit, because "patch_only" alone decides that.
  flag(*pad, "patch_only");
  auto* patch = new parameter_string_c("terrain_patch");
  patch->setValue("tarmac");
  pad->getParameters().append(patch);
  writeScene("pad.sce", doc);
  EXPECT_EQ(load("pad.sce"), nullptr);
  EXPECT_EQ(level->getObjects()->getObjects().size(), 0u);

  parameter_scene_c far;
  // The area ends at x = 2000, so 2500 lies outside it. The message below names both the scene
  // file and the model as they were written.
  placement(far, "lost", "units/hangar.lwo", vec3_c(2500, 0, 0));
  writeScene("far.sce", far);
  try {
    load("far.sce");
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Outside game area - far.sce - units/hangar.lwo");
  }
}

// The scene holds one object of each of four kinds so that the skipping can be seen to apply to
// the unit alone. The file itself is listed too, even though it made no unit.
TEST_F(scene_loading_test, WhileASaveIsRestoredUnitsAreSkippedButTheRestLoads)
{
  startWithArea();
  writeSlope("h.png");
  parameter_scene_c doc;
  placement(doc, "hangar", "units/hangar.lwo", vec3_c(0, 0, 0));
  point(doc, "goal", vec3_c(0, 0, 0), 10);
  path(doc, "road");
  auto* ground = static_cast<terrain_object_c*>(doc.addObject(new terrain_object_c));
  ground->heightMap = "h.png";
  ground->size = vec3_c(1000, 100, 1000);
  writeScene("mixed.sce", doc);
  // The state is switched on only around the load and switched off before the checks, so nothing
  // later in the test depends on it.
  level->setRestoringSave(true);
  EXPECT_EQ(load("mixed.sce"), nullptr);
  level->setRestoringSave(false);
  EXPECT_EQ(level->getObjects()->getObjects().size(), 0u);
  EXPECT_TRUE(level->pointExists("goal"));
  EXPECT_NO_THROW(level->getPath("road"));
  EXPECT_EQ(level->getContent().terrainParts.size(), 1u);
  EXPECT_EQ(level->getContent().sceneFiles.size(), 1u);
}

// A placement whose script file does not exist gets a script written for it, with the model path
// embedded as a Lua string. The test runs that script and reads the path back, which shows whether
// the embedding survives awkward characters.
TEST_F(scene_loading_test, AModelWithoutScriptBecomesABuildingWhoseScriptYieldsThePathExactly)
{
  startWithArea();
  // The path contains a double quote, which would end a quoted Lua string, backslashes, which
  // would start escapes, and "]]", which would end a long-bracket string. Read back from the
  // script it has the same characters, with the backslashes turned into forward slashes.
  const std::string model = "units\\odd \" name\\]] end.vo";
  parameter_scene_c doc;
  placement(doc, "odd", model.c_str(), vec3_c(0, 0, 0));
  writeScene("odd.sce", doc);
  put(model, fs.files["units\\hangar.vo"]);
  // Generated: the building goes to a generator with the script text, which its priming spawn
  // compiles.
  EXPECT_EQ(load("odd.sce", -1, false), nullptr);
  // Generators are found by script name, so the model's ".vo" is replaced by ".lua". Only the part
  // after the last dot is cut, and the backslashes of the path are kept.
  std::string file = model;
  file.erase(file.rfind('.'));
  file += ".lua";
  object_generator_c* generator = level->getObjects()->getGenerator(file);
  ASSERT_NE(generator, nullptr);
  // load() takes the generator's text in place of a file, and call() runs it; the globals exist
  // only after that run, so they are read last.
  script_c compiled;
  compiled.load(file.c_str(), nullptr, generator->getScriptText().c_str());
  compiled.call(nullptr, 0);
  EXPECT_STREQ(compiled.getString("model", ""), "units/odd \" name/]] end.vo");
  EXPECT_STREQ(compiled.getString("type", ""), "building_c");
  // The written script asks for a camera distance of 700, and a distance above 0 is what lets a
  // building go to a generator.
  EXPECT_EQ(compiled.getFloat("max_camera_distance", 0), 700.0f);
}

// Points and paths count towards the progress just as other objects do: two points and one path
// give three steps of 0.01.
TEST_F(scene_loading_test, EveryObjectAddsAHundredthToTheLoadingProgress)
{
  startWithArea();
  parameter_scene_c doc;
  point(doc, "a", vec3_c(0, 0, 0), 1);
  point(doc, "b", vec3_c(0, 0, 0), 1);
  path(doc, "c");
  writeScene("three.sce", doc);
  progress_sink_c sink;
  // The current progress receiver is a shared pointer to a local object, so it is reset right
  // after the load, before the sink goes out of scope.
  loading_progress_c::setCurrent(&sink);
  load("three.sce");
  loading_progress_c::setCurrent(nullptr);
  EXPECT_EQ(sink.amounts, (std::vector<float>{0.01f, 0.01f, 0.01f}));
}

// Checks that the picture and the collision agree: a ray cast onto the terrain part has to hit at
// the height given by the height field and by the level's own height query.
TEST_F(scene_loading_test, ARayDownOntoATerrainPartHitsAtTheFieldsHeight)
{
  startWithArea();
  writeSlope("slope.png");
  parameter_scene_c doc;
  auto* ground = static_cast<terrain_object_c*>(doc.addObject(new terrain_object_c));
  ground->setName("ground");
  ground->heightMap = "slope.png";
  ground->size = vec3_c(1000, 200, 1000);
  writeScene("ground.sce", doc);
  load("ground.sce");
  ASSERT_EQ(level->getContent().terrainParts.size(), 1u);
  const terrain_part_s& part = level->getContent().terrainParts[0];
  ASSERT_NE(part.terrain, nullptr);
  ASSERT_NE(part.shape, nullptr);
  EXPECT_EQ(part.name, "ground");
  EXPECT_TRUE(part.terrain->isVisible());
  EXPECT_EQ(part.terrain->getOwner(), level->getScene());
  // The drawn grid stays whole: the collision mesh was made from a halved copy, 9 x 9 heights.
  EXPECT_EQ(part.terrain->getHeightField().heights->getWidth(), 17);
  ASSERT_NE(part.shape->getMeshCopy(), nullptr);
  // Halving 17 heights keeps (17 - 1) / 2 + 1 = 9 per side, hence 81 positions in the mesh. The
  // size of 17 above shows that the drawn field itself was not reduced.
  EXPECT_EQ(part.shape->getMeshCopy()->positions.size(), 9u * 9u);
  EXPECT_EQ(level->getTerrainParts().size(), 1u);

  world_c& world = *level->getPhysicsWorld();
  // Time goes on from the world's last step and grows by 0.02 in each round, so each new ray gets
  // a step of its own before its result is read.
  double time = world.getLastTime();
  for (float x : {-300.0f, 0.0f, 250.0f}) {
    // The ray starts at y = 500 and reaches down to -500, which spans the terrain's 200 units of
    // height. Its collide bits have to include bit 1, the category of terrain shapes, or it would
    // pass through.
    sensor_c ray("probe", vec3_c(x, 500, 10), vec3_c(0, -1000, 0), &world, nullptr);
    ray.enable(true);
    ray.setCategoryBits(1);
    ray.setCollideBits(1);
    world.step(time += 0.02);
    ASSERT_NE(ray.getHitCollider(), nullptr) << x;
    EXPECT_EQ(ray.getHitCollider(), static_cast<collider_c*>(part.shape.get()));
    // The tolerance is needed because the mesh has half the resolution of the field it is compared
    // with. The truncated pixels do not lie on one line: between 0 and 31 a straight edge passes
    // through 15.5, where the field holds 15.
    EXPECT_NEAR(ray.getHitPosition().y, part.terrain->getHeightField().getHeight(x, 10), 0.5f) << x;
    EXPECT_NEAR(ray.getHitPosition().y, level->getTerrainHeightAt(x, 10), 0.5f) << x;
  }
}

// A forest, a grass forest and a garden on one terrain: the level keeps both forests, builds
// them with its light map, sets their detail and sums their counts each tick.
TEST_F(scene_loading_test, ForestsGrassAndGardensLoadFromASceneFile)
{
  startWithArea();
  writeSlope("slope.png");
  // Makes a square image of a single value, used as an even density. It fills the pixels in one
  // run, which suits a side such as 32 whose rows carry no padding; writeSlope() steps by the row
  // size instead.
  auto grey = [&](const char* _path, int _side, uint8_t _byte) {
    image_c image(_side, _side, FORMAT_L8);
    for (int i = 0; i < _side * _side; ++i) image.getPixels()[i] = _byte;
    std::vector<uint8_t> png;
    image.saveToMemory(png, image_c::TYPE_PNG, 1.0f, _path);
    put(_path, std::string(png.begin(), png.end()));
  };
  grey("woods.png", 32, 128);
  grey("meadow.png", 32, 255);
  std::unique_ptr<geom_object_c> tree(vegetation_files_c::makePlant(3, "tree.fx", PRIMITIVE_TRIANGLES));
  ofs_file_c out("trees/tree.vo");
  writeObject(out, tree.get());
  out.close();

  parameter_scene_c doc;
  auto* ground = static_cast<terrain_object_c*>(doc.addObject(new terrain_object_c));
  ground->setName("ground");
  ground->heightMap = "slope.png";
  ground->size = vec3_c(1000, 200, 1000);
  // "trawa" is the key that makes a forest a grass forest. It is written for the woods too, with
  // the value false. Terrain index 0 refers to the ground added just before, the only terrain in
  // the document.
  auto addForest = [&](const char* _name, const char* _map, bool _grass) {
    auto* forest = static_cast<forest_object_c*>(doc.addObject(new forest_object_c));
    forest->setName(_name);
    forest->densityMap = _map;
    forest->highDetailModel = forest->lowDetailModel = "trees/tree.vo";
    forest->setTerrainIndex(0);
    flag(*forest, "trawa", _grass);
    // The woods carry no "random_pos": they take its default, random positions.
    if (_grass) flag(*forest, "random_pos", false);
  };
  // The order matters for the checks below, which take the woods from forests[0] and the grass
  // from forests[1].
  addForest("woods", "woods.png", false);
  addForest("grass", "meadow.png", true);
  auto* garden = static_cast<garden_object_c*>(doc.addObject(new garden_object_c));
  garden->setName("beds");
  garden->densityMap = "meadow.png";
  garden->heightMap = "slope.png";
  garden->plantObject = "trees/tree.vo";
  garden->treesPerTexel = 2;
  ground->rebuild();
  writeScene("woods.sce", doc);

  // Set before the load, since the forests take the light map's name when they are built;
  // woods.getLightMap() is checked for it below.
  level->setLightMap("lm.png", nullptr, -500, 500, -500, 500);
  EXPECT_EQ(load("woods.sce"), nullptr);
  const auto& forests = level->getContent().forests;
  // The scene also holds a garden, but the level's list takes only the two forests.
  ASSERT_EQ(forests.size(), 2u);
  forest_object_c& woods = *forests[0];
  forest_object_c& grass = *forests[1];
  EXPECT_EQ(woods.getName(), "woods");
  EXPECT_EQ(woods.getLightMap(), "lm.png");
  EXPECT_TRUE(woods.getRandomPositions());
  EXPECT_FALSE(grass.getRandomPositions());
  EXPECT_EQ(level->getContent().sceneFiles, std::vector<std::string>{"woods.sce"});
  ASSERT_TRUE(woods.hasTreeGroups());
  ASSERT_TRUE(grass.hasTreeGroups());
  // The default trees factor 0.75: the forest from 450 to 2250, the grass from 112.5 to 375.
  EXPECT_FLOAT_EQ(woods.getSegment(0)->getNearDistance(), 450.0f);
  // Divided by the factor 0.75, these distances come to 600 and 3000 for the forest and to 150 and
  // 500 for the grass.
  EXPECT_FLOAT_EQ(woods.getSegment(0)->getFarDistance(), 2250.0f);
  EXPECT_FLOAT_EQ(grass.getSegment(0)->getNearDistance(), 112.5f);
  EXPECT_FLOAT_EQ(grass.getSegment(0)->getFarDistance(), 375.0f);
  EXPECT_TRUE(grass.getSegment(0)->isVisible());

  level->updateVegetation();
  // Without this check the sums below would also match if neither forest had drawn a single tree.
  EXPECT_GT(level->getTreeCount(), 0);
  EXPECT_EQ(level->getTreeCount(), woods.getInstanceCount() + grass.getInstanceCount());
  EXPECT_EQ(level->getTreeObjectCount(), woods.getBatchCount() + grass.getBatchCount());

  // The forests go with the level, before its scene.
  level->deactivate();
  // The list is read through the level again. The references woods and grass refer to objects that
  // went with the level and must not be used after deactivate().
  EXPECT_TRUE(level->getContent().forests.empty());
}

// The shipped forest scenery: its forest and grass reach the level with trees, its garden stays
// in the document and goes with it.
TEST_F(scene_loading_test, TheShippedForestSceneryLoads)
{
  // The data files are read from the real disk and copied into the test's file table, so the level
  // loads them by the same route as the made-up scenes. A file that cannot be opened ends the test
  // and is named in the failure.
  startWithArea();
  const std::filesystem::path data(VO_GAME_DATA_DIR);
  for (const char* file : {forest_scenery::SCENE, forest_scenery::HEIGHT_MAP, forest_scenery::DENSITY_MAP,
                           forest_scenery::GRASS_MAP, forest_scenery::GARDEN_HEIGHT_MAP,
                           forest_scenery::GARDEN_DENSITY_MAP, forest_scenery::TREE_MODEL,
                           forest_scenery::TREE_LOW_MODEL, forest_scenery::GRASS_MODEL, forest_scenery::PLANT_MODEL}) {
    std::ifstream in(data / file, std::ios::binary);
    ASSERT_TRUE(in) << file;
    put(file, std::string(std::istreambuf_iterator<char>(in), {}));
  }
  EXPECT_EQ(load(forest_scenery::SCENE), nullptr);
  const auto& forests = level->getContent().forests;
  ASSERT_EQ(forests.size(), 2u);
  EXPECT_EQ(forests[0]->getName(), "woods");
  EXPECT_EQ(forests[1]->getName(), "meadow");
  EXPECT_TRUE(forests[0]->hasTreeGroups());
  EXPECT_TRUE(forests[1]->hasTreeGroups());
  level->updateVegetation();
  // The exact number of trees is left open, so the scenery can be changed without touching this
  // test, as long as the forests keep their names and order.
  EXPECT_EQ(level->getTreeCount(), forests[0]->getInstanceCount() + forests[1]->getInstanceCount());
  level->deactivate();
}

TEST_F(scene_loading_test, ThePlayersAreaNeedsItsSizeAndTheLightMapItsName)
{
  startWithArea();
  level->playerGameArea(vec3_c(-500, 0, -500), vec3_c(500, 500, 500));
  // Each row breaks one requirement while the rest of the box stays acceptable, except for the
  // swapped corners, where all three extents become negative.
  const struct {
    vec3_c min, max;
  } wrong[] = {{{-500, 0, -500}, {499, 500, 500}},          // 999 wide
               {{-500, 0, -500}, {500, 499, 500}},          // 499 high
               {{-500, 0, -500}, {500, 500, 499}},          // 999 deep
               {{500, 500, 500}, {-500, 0, -500}},         // corners swapped
               {{-500, 0, -500}, {500, 500, INFINITY}},    // not finite
               {{-2.0e6f, 0, -500}, {500, 500, 500}}};     // past the world
  for (const auto& box : wrong) {
    try {
      level->playerGameArea(box.min, box.max);
      FAIL();
    } catch (const std::logic_error& e) {
      EXPECT_STREQ(e.what(), "Wrong player game area");
    }
    vec3_c min, max;
    // A refused box must leave the area set earlier untouched, so the values from the first call
    // are expected after each failure.
    ASSERT_TRUE(level->getPlayerArea(min, max));
    EXPECT_EQ(min.x, -500.0f);
    EXPECT_EQ(max.y, 500.0f);
  }

  // Exactly 1000 by 500 by 1000 is enough.
  level->playerGameArea(vec3_c(0, 0, 0), vec3_c(1000, 500, 1000));
  vec3_c min, max;
  ASSERT_TRUE(level->getPlayerArea(min, max));
  EXPECT_EQ(max.z, 1000.0f);

  // A control area made without a control point of a scene file exists but has no place.
  control_point_c bare;
  // The name is stored as "Bare" and found as "bare" and "BARE". The messages below repeat the
  // name as the caller spelled it, not as it was stored.
  bare.name = "Bare";
  level->addControlArea(bare);
  EXPECT_TRUE(level->pointExists("bare"));
  try {
    level->getPointPosition("BARE");
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Attempt to get position of not existing point (BARE)");
  }
  try {
    level->getPointRadius("bare");
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Attempt to get radius of not existing point (bare)");
  }

  // An empty or null first name makes the whole call have no effect, so the second name and the
  // bounds stay too. With a valid first name everything is replaced, and a null second name clears
  // the one held before.
  level->setLightMap("lm.png", "lm2.png", 1, 2, 3, 4);
  level->setLightMap("", "other.png", 5, 6, 7, 8);
  level->setLightMap(nullptr, "other.png", 5, 6, 7, 8);
  // This is a reference into the level's content, so it shows the later setLightMap() call without
  // being fetched again.
  const light_map_s& map = level->getContent().lightMap;
  EXPECT_EQ(map.name, "lm.png");
  EXPECT_EQ(map.secondName, "lm2.png");
  EXPECT_EQ(map.maxZ, 4.0f);
  level->setLightMap("lm3.png", nullptr, 9, 10, 11, 12);
  EXPECT_EQ(map.name, "lm3.png");
  EXPECT_EQ(map.secondName, "");
  EXPECT_EQ(map.minX, 9.0f);
}

// Each of the four bounds lands in its own field.
TEST_F(scene_loading_test, TheLightMapKeepsEachBoundInItsPlace)
{
  startWithArea();
  // The four values all differ, so two bounds that were mixed up would show. The order of the
  // arguments is both x bounds first, then both z bounds.
  level->setLightMap("lm.png", nullptr, -100, 200, -300, 400);
  const light_map_s& map = level->getContent().lightMap;
  EXPECT_EQ(map.minX, -100.0f);
  EXPECT_EQ(map.maxX, 200.0f);
  EXPECT_EQ(map.minZ, -300.0f);
  EXPECT_EQ(map.maxZ, 400.0f);
}

// --- What a unit's script sees, generators, sessions, patches, roads and terrain parts.

namespace {

// The globals a unit's script carried when its object was made.
struct unit_globals_s {
  // The values are copied out of the script when the unit is made, so a test can look at them
  // later without the unit or its script.
  std::string name;
  vec3_c position{0, 0, 0};
  hpb_c rotation{0, 0, 0};
  int iff = 0;
  float energy = 0, currentEnergy = 0, commandRadius = 0;
  bool startOnGround = false, immortal = false, player = false, multiplayer = false;
  // Tells whether a starting velocity was given at all. The vector below cannot tell that, because
  // a missing one is read as zeros.
  bool velocity = false;
  vec3_c linearVelocity{0, 0, 0};
};
// Shared by the whole file because the factory that makes the units knows nothing of the fixture.
// The entries stand in the order of creation, and SetUp() clears them for each test.
std::vector<unit_globals_s> probes;

// A unit class that records its script's globals; a global that is not set reads as -7 or false.
class probe_object_c : public game_object_c {
public:
  probe_object_c(uint32_t _uid, uint32_t _type, const char* _name, script_c* _script, std::istream* _in, int _flags,
                 object_manager_c* _manager)
      : game_object_c(_uid, _type, _name, _script, _in, _flags, _manager)
  {
    unit_globals_s g;
    g.name = _name ? _name : "";
    // The value -7 is one that no scene here uses, so it marks a global that was not set. The
    // rotation and the linear velocity fall back to zeros instead, so for them a missing value
    // looks like a zero one.
    g.position = _script->getVec3("start_position", vec3_c(-7, -7, -7));
    g.rotation = _script->getHpb("start_rotation", hpb_c(0, 0, 0));
    g.iff = _script->getInt("iff", -7);
    g.energy = _script->getFloat("energy", -7);
    g.currentEnergy = _script->getFloat("current_energy", -7);
    g.commandRadius = _script->getFloat("command_radius", -7);
    g.startOnGround = _script->getBool("start_on_ground", false);
    g.immortal = _script->getBool("immortal", false);
    g.player = _script->getBool("player", false);
    g.multiplayer = _script->getBool("multiplayer", false);
    g.velocity = _script->isTable("start_linear_velocity");
    g.linearVelocity = _script->getVec3("start_linear_velocity", vec3_c(0, 0, 0));
    probes.push_back(g);
  }
};

// The terrain library's side: the patches and roads the level asks for.
class recording_terrain_c : public level_terrain_c {
public:
  // Nothing is built; the requests are only stored, in the order they arrive, so a test can
  // compare them with the scene.
  void buildPatch(const placed_patch_s& _patch) override { patches.push_back(_patch); }
  void buildRoad(const road_definition_s& _road, const walk_path_c& _path) override
  {
    // The text joins the name from the road's definition with the name of the path that matched
    // it, so both spellings can be checked in one string.
    roads.push_back(_road.name + " along " + _path.getName().c_str());
  }
  std::vector<placed_patch_s> patches;
  std::vector<std::string> roads;
};

}  // namespace

// Adds to the scene fixture a unit type that records its script's globals, a terrain side that
// records patches and roads, and a pilot name that can be changed by the test.
class scene_units_test : public scene_loading_test {
protected:
  void SetUp() override
  {
    scene_loading_test::SetUp();
    // SetUp() runs for each test, but a registered type stays for the rest of the process, so the
    // type is registered only when it is not there yet.
    if (!isObjectTypeRegistered("probe_c")) registerObjectType("probe_c", 0x7f01, makeGameObject<probe_object_c>);
    probes.clear();
    put("units/probe.lua", "type = 'probe_c'\n");
    put("planes/probe.lua", "type = 'probe_c' plane = 'probe'\n");
    // The tower meets both conditions for generating: it is a building, and its camera distance is
    // above 0.
    put("units/tower.lua", "type = 'building_c' category = 16 model = 'units/hangar.vo' max_camera_distance = 700\n");
  }
  void extendBridges(level_bridges_s& _bridges) override
  {
    // The plain pointer is taken before the move, after which the bridges own the object. It is
    // therefore good only as long as the level's side keeps that object.
    auto made = std::make_unique<recording_terrain_c>();
    terrain = made.get();
    _bridges.terrain = std::move(made);
    // The name is read when the level asks for it, not when the bridge is made, so a test may
    // still change pilotName before it loads the scene.
    _bridges.pilotName = [this] { return pilotName; };
  }
  static void number(parameter_object_c& _object, const char* _name, float _value)
  {
    auto* p = new parameter_float_c(_name);
    p->setValue(_value);
    _object.getParameters().append(p);
  }
  // Also used to write a key with the wrong kind of value, such as an energy given as text.
  static void text(parameter_object_c& _object, const char* _name, const char* _value)
  {
    auto* p = new parameter_string_c(_name);
    p->setValue(_value);
    _object.getParameters().append(p);
  }
  // Adds up the entries of all cells of the script's generator, since units at different places
  // may lie in different cells. A script without a generator counts as 0, the same as one with
  // nothing in it.
  size_t generatedEntries(const char* _script)
  {
    object_generator_c* generator = level->getObjects()->getGenerator(_script);
    size_t n = 0;
    if (generator)
      for (const auto& cell : generator->getCells()) n += cell.size();
    return n;
  }
  recording_terrain_c* terrain = nullptr;
  std::string pilotName = "Ace";

  // A scene of one placement, "my plane", whose model marks it as the player's, flying the probe.
  game_object_c* loadSoloPlayer()
  {
    // The plane is the probe type, so the player's start globals are recorded like those of any
    // other probe.
    selectedPlane = "planes/probe";
    startWithArea();
    parameter_scene_c doc;
    placement(doc, "my plane", "units/player.lwo", vec3_c(0, 100, 0));
    writeScene("solo.sce", doc);
    return load("solo.sce");
  }
};

TEST_F(scene_units_test, TheUnitsScriptGetsItsStartGlobalsOnlyWhenSet)
{
  startWithArea();
  parameter_scene_c doc;
  vob_object_c* full = placement(doc, "full unit", "units/probe.vo", vec3_c(10, 20, 30));
  full->setRotation(hpb_c(0.5f, 0.25f, 0.125f));
  number(*full, "energy", 50);
  number(*full, "current_energy", 20);
  number(*full, "command_radius", 300);
  flag(*full, "start_on_ground");
  flag(*full, "immortal");
  placement(doc, "bare", "units/probe.vo", vec3_c(1, 2, 3));
  // A key of the wrong kind is not read.
  vob_object_c* odd = placement(doc, "odd", "units/probe.vo", vec3_c(0, 0, 0));
  // The energy is expected as a number. Written as the text "50" it is passed over, and the probe
  // reads -7 just as if the key were missing.
  text(*odd, "energy", "50");
  flag(*odd, "immortal", false);
  writeScene("units.sce", doc);
  // The side passed here reaches each unit as "iff", including the two that carry no other keys.
  game_object_c* first = load("units.sce", 3);
  ASSERT_EQ(probes.size(), 3u);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->getName(), "full_unit");

  const unit_globals_s& f = probes[0];
  EXPECT_EQ(f.position.x, 10.0f);
  EXPECT_EQ(f.position.z, 30.0f);
  EXPECT_NEAR(f.rotation.h, 0.5f, 1e-5f);
  EXPECT_NEAR(f.rotation.p, 0.25f, 1e-5f);
  EXPECT_NEAR(f.rotation.b, 0.125f, 1e-5f);
  EXPECT_EQ(f.iff, 3);
  EXPECT_EQ(f.energy, 50.0f);
  EXPECT_EQ(f.currentEnergy, 20.0f);
  EXPECT_EQ(f.commandRadius, 300.0f);
  EXPECT_TRUE(f.startOnGround);
  EXPECT_TRUE(f.immortal);
  EXPECT_FALSE(f.player);
  EXPECT_FALSE(f.multiplayer);
  EXPECT_FALSE(f.velocity);
  // The bare unit and the odd one must look the same to their scripts: neither a missing key nor
  // one of the wrong kind sets a global.
  for (const unit_globals_s& g : {probes[1], probes[2]}) {
    SCOPED_TRACE(g.name);
    EXPECT_EQ(g.iff, 3);
    EXPECT_EQ(g.energy, -7.0f);
    EXPECT_EQ(g.currentEnergy, -7.0f);
    EXPECT_EQ(g.commandRadius, -7.0f);
    EXPECT_FALSE(g.startOnGround);
    EXPECT_FALSE(g.immortal);
  }
  EXPECT_EQ(probes[1].position.y, 2.0f);
  game_object_c* next = level->getNextObjectFromLastLoadedSce();
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next->getName(), "bare");
}

TEST_F(scene_units_test, AnOffsetAndARotationMoveTheFileAsAWhole)
{
  startWithArea();
  parameter_scene_c doc;
  placement(doc, "ahead", "units/probe.vo", vec3_c(0, 5, 10));
  writeScene("turned.sce", doc);
  // The unit stands at (0, 5, 10) in the file. With this offset alone it comes to (100, 55, -190),
  // as checked below.
  const vec3_c offset(100, 50, -200), velocity(1, 2, 3);
  // The offset alone moves the unit and keeps its heading; a velocity is handed on.
  level->loadSceAndGetFirstObject("turned.sce", &offset, nullptr, &velocity, 1, true);
  // A quarter turn in heading. The turn is about the file's origin and comes before the offset, so
  // taking the offset away again leaves the turned position.
  const hpb_c quarter(1.5707964f, 0, 0);
  level->loadSceAndGetFirstObject("turned.sce", &offset, &quarter, nullptr, 1, true);
  ASSERT_EQ(probes.size(), 2u);
  EXPECT_EQ(probes[0].position.x, 100.0f);
  EXPECT_EQ(probes[0].position.y, 55.0f);
  EXPECT_EQ(probes[0].position.z, -190.0f);
  EXPECT_NEAR(probes[0].rotation.h, 0.0f, 1e-5f);
  EXPECT_TRUE(probes[0].velocity);
  EXPECT_EQ(probes[0].linearVelocity.z, 3.0f);
  EXPECT_FALSE(probes[1].velocity);
  // A quarter turn: the unit ten ahead of the file's origin stays ten away, turned off the z axis,
  // and faces the way the turn took it.
  const vec3_c moved = probes[1].position - offset;
  EXPECT_NEAR(moved.y, 5.0f, 1e-3f);
  EXPECT_NEAR(moved.z, 0.0f, 1e-3f);
  EXPECT_NEAR(std::fabs(moved.x), 10.0f, 1e-3f);
  // Position and heading are compared by absolute value, which leaves the sense of the turn open
  // at this point.
  EXPECT_NEAR(std::fabs(probes[1].rotation.h), 1.5707964f, 1e-4f);
  mat3x3_c turn;
  turn.setRotation(probes[1].rotation);
  // Settles the sense of the turn: turning (0, 0, 10) by the unit's own heading has to give the
  // same x as the unit's displacement. If heading and position had turned opposite ways, the signs
  // would differ.
  const vec3_c ahead = vec3_c(0, 0, 10) * turn;
  EXPECT_NEAR(ahead.x, moved.x, 1e-3f);
}

TEST_F(scene_units_test, GeneratedUnitsShareTheirScriptsGeneratorUnlessCreatedAtOnce)
{
  startWithArea();
  parameter_scene_c doc;
  placement(doc, "t1", "units/tower.lwo", vec3_c(0, 0, 0));
  placement(doc, "t2", "units/tower.lwo", vec3_c(50, 0, 0));
  vob_object_c* now = placement(doc, "t3", "units/tower.lwo", vec3_c(100, 0, 0));
  flag(*now, "disable_generating");
  // A unit whose script is no building, creature or vehicle is made at once.
  placement(doc, "p", "units/probe.vo", vec3_c(0, 0, 0));
  writeScene("towers.sce", doc);
  game_object_c* first = load("towers.sce", 1, false);
  // t1 and t2 wait in the generator, which is kept per script. They are not returned by the load,
  // so t3, the third placement in the file, is the first object the caller gets.
  EXPECT_EQ(generatedEntries("units/tower.lua"), 2u);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->getName(), "t3");
  game_object_c* next = level->getNextObjectFromLastLoadedSce();
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next->getName(), "p");

  // The per-object key turns generating on for its object against the call's argument.
  parameter_scene_c generated;
  vob_object_c* off = placement(generated, "t4", "units/tower.lwo", vec3_c(0, 0, 0));
  flag(*off, "disable_generating", false);
  writeScene("generated.sce", generated);
  EXPECT_EQ(load("generated.sce", 1, true), nullptr);
  // The entry of the second load joins the same generator: two from the first scene and t4 make
  // three.
  EXPECT_EQ(generatedEntries("units/tower.lua"), 3u);
}

TEST_F(scene_units_test, ThePlayerTakesThePilotsNameOutsideASession)
{
  game_object_c* player = loadSoloPlayer();
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(player->getName(), "Ace");
  EXPECT_EQ(level->getPlayerObject(), player);
  ASSERT_EQ(probes.size(), 1u);
  EXPECT_TRUE(probes[0].player);
  EXPECT_FALSE(probes[0].multiplayer);
  // Made under the unit name, as the object manager names it.
  EXPECT_EQ(probes[0].name, "my_plane");
}

// A pilot without a name leaves the player its unit name: an unnamed unit would raise no death
// callback, and the mission would never see its player go down.
TEST_F(scene_units_test, APilotWithoutANameLeavesThePlayerItsUnitName)
{
  // Changed before the level is loaded, because the bridge reads the name at the time of asking.
  pilotName = "";
  game_object_c* player = loadSoloPlayer();
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(player->getName(), "my_plane");
  EXPECT_EQ(level->getPlayerObject(), player);
}

// In a session the player is not made from the selected plane's script by this level but comes
// from the session's spawn. The test prepares the unit that the spawn will hand back and then
// checks what the load does with it.
TEST_F(scene_units_test, AHostsSessionSpawnsThePlayerAndAClientMakesOnlyBuildings)
{
  // The mode has to be set before the level starts, and the session is checked for right after the
  // start.
  network->mode = level_network_c::HOST;
  network->giveSession = true;
  selectedPlane = "planes/probe";
  startWithArea();
  ASSERT_NE(network->session, nullptr);
  game_object_c* spawned = level->getObjects()->createObject("spawned", *[] {
    static script_c s;
    s.load("s", nullptr, HANGAR_SCRIPT);
    s.call(nullptr, 0);
    return &s;
  }());
  ASSERT_NE(spawned, nullptr);
  spawned->setMissionNameText(wstring_c(u"Shown"));
  network->session->spawned = spawned;
  // Clears what the start has logged, so that the count of spawn requests below covers this load
  // only.
  log.clear();
  parameter_scene_c doc;
  placement(doc, "lead one", "units/PLAYER.lwo", vec3_c(5, 300, 7));
  placement(doc, "p", "units/probe.vo", vec3_c(0, 0, 0));
  writeScene("net.sce", doc);
  EXPECT_EQ(load("net.sce"), spawned);
  // Its level name becomes the placement's, as any unit's is, so the level's callbacks for the
  // placement reach it. The boards take the name shown to the players, which the session sets to
  // the pilot's and this load leaves alone.
  EXPECT_EQ(spawned->getName(), "lead_one");
  EXPECT_EQ(spawned->getMissionName(), u"Shown");
  EXPECT_EQ(level->getPlayerObject(), spawned);
  EXPECT_EQ(std::count(log.begin(), log.end(), "spawn probe flagged"), 1);
  EXPECT_EQ(network->session->spawnPosition.y, 300.0f);
  EXPECT_EQ(network->session->spawnPosition.z, 7.0f);
  // Only the placement "p" went through the local factory. Had the player been made here as well,
  // the probe plane would have left a second entry.
  ASSERT_EQ(probes.size(), 1u);
  EXPECT_TRUE(probes[0].multiplayer);
  EXPECT_FALSE(probes[0].player);
  // In a session a created unit puts the file on the save's list.
  EXPECT_EQ(level->getContent().sceneFiles, std::vector<std::string>{"net.sce"});
  level->deactivate();

  // The mode is changed between two runs, after deactivate() and before the next start. The probe
  // entries of the host's run are cleared so that an empty list means the client made none.
  network->mode = level_network_c::CLIENT;
  startWithArea();
  probes.clear();
  parameter_scene_c client;
  placement(client, "p", "units/probe.vo", vec3_c(0, 0, 0));
  placement(client, "h", "units/hangar.lwo", vec3_c(0, 0, 0));
  writeScene("client.sce", client);
  game_object_c* first = load("client.sce");
  ASSERT_NE(first, nullptr);
  // The probe stands first in the file but is skipped on a client, so the building after it is the
  // first object returned.
  EXPECT_EQ(first->getName(), "h");
  EXPECT_TRUE(probes.empty());
}

TEST_F(scene_units_test, PatchesAndRoadsFollowTheirDefinitionsByName)
{
  // Replaces the empty level script from the base fixture, and does so before the level starts.
  // The names in the lists refer to global tables of the same name, which hold the definitions.
  put("levels/initialize.lua",
      "terrain_patches = {'Tarmac'} Tarmac = { center = {1, 2, 3}, rotation = 1.5, lod = 30 }\n"
      "roads = {'Main_Road', 'plain'} Main_Road = {} plain = {}\n");
  startWithArea();
  parameter_scene_c doc;
  vob_object_c* pad = placement(doc, "pad", "units/probe.vo", vec3_c(100, 0, 200));
  pad->setRotation(hpb_c(0.5f, 0, 0));
  text(*pad, "terrain_patch", "tarmac");
  vob_object_c* unknown = placement(doc, "unknown", "units/probe.vo", vec3_c(0, 0, 0));
  text(*unknown, "terrain_patch", "gravel");
  flag(*unknown, "patch_only");
  path(doc, "main_road_12");
  path(doc, "Plain");
  path(doc, "main");
  writeScene("airfield.sce", doc);
  load("airfield.sce");
  ASSERT_EQ(terrain->patches.size(), 1u);
  const placed_patch_s& patch = terrain->patches[0];
  // The patch lands at the placement's position plus the definition's center: (100, 0, 200) + (1,
  // 2, 3). The center is not turned by the placement's heading. The rotation is the definition's
  // minus the heading, 1.5 - 0.5 = 1.0.
  EXPECT_EQ(patch.position.x, 101.0f);
  EXPECT_EQ(patch.position.y, 2.0f);
  EXPECT_EQ(patch.position.z, 203.0f);
  EXPECT_NEAR(patch.rotation, 1.0f, 1e-5f);
  EXPECT_EQ(patch.definition.lod, 30);
  EXPECT_EQ(level->getContent().placedPatches.size(), 1u);
  // Without "patch_only" the unit is made as well; with it (even for an unknown patch) it is not.
  ASSERT_EQ(probes.size(), 1u);
  EXPECT_EQ(probes[0].name, "pad");
  // A path matches a road regardless of letter case, and "main_road_12" matches although more text
  // follows the road's name. The path "main" is shorter than "Main_Road" and gets no road.
  EXPECT_EQ(terrain->roads, (std::vector<std::string>{"Main_Road along main_road_12", "plain along Plain"}));

  // While a save is restored the patches come from the save.
  level->setRestoringSave(true);
  load("airfield.sce");
  level->setRestoringSave(false);
  // The count stays at the one patch of the first load, so the second load has asked for none.
  EXPECT_EQ(terrain->patches.size(), 1u);

  // The level of detail is held in 1..100.
  patch_definition_s definition;
  const struct {
    int lod, placed;
  } lods[] = {{0, 1}, {-5, 1}, {1, 1}, {100, 100}, {101, 100}, {40, 40}};
  for (const auto& c : lods) {
    definition.lod = c.lod;
    // Placing a patch directly goes through the same terrain bridge, so the last recorded patch
    // shows the value after it was limited: 0 and -5 become 1, and 101 becomes 100.
    level->placeTerrainPatch(definition, vec3_c(0, 0, 0), 0);
    EXPECT_EQ(terrain->patches.back().definition.lod, c.placed) << c.lod;
  }
}

TEST_F(scene_units_test, TerrainPartsShowAndCollideByTheirKeys)
{
  writeSlope("h.png");
  const struct {
    bool model, invisible;
    // The two kinds differ when invisible: a hidden terrain has no collision shape, while a hidden
    // static model keeps its shape and can still be hit.
    bool visible, shape;
  } cases[] = {{false, false, true, true}, {false, true, false, false}, {true, false, true, true}, {true, true, false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.model ? "static" : "terrain") + (c.invisible ? " invisible" : ""));
    startWithArea();
    parameter_scene_c doc;
    parameter_object_c* object;
    if (c.model) {
      object = placement(doc, "rock", "units/hangar.vo", vec3_c(30, 0, 40));
      // This key turns a plain placement into a static part of the terrain, so no unit is made
      // from it even though the hangar has a script.
      flag(*object, "terrain");
    } else {
      auto* ground = static_cast<terrain_object_c*>(doc.addObject(new terrain_object_c));
      ground->setName("rock");
      ground->heightMap = "h.png";
      ground->size = vec3_c(1000, 100, 1000);
      object = ground;
    }
    if (c.invisible) flag(*object, "invisible");
    writeScene("part.sce", doc);
    EXPECT_EQ(load("part.sce"), nullptr);
    EXPECT_EQ(level->getObjects()->getObjects().size(), 0u);
    EXPECT_EQ(level->getContent().sceneFiles.size(), 1u);
    ASSERT_EQ(level->getContent().terrainParts.size(), 1u);
    const terrain_part_s& part = level->getContent().terrainParts[0];
    EXPECT_EQ(part.name, "rock");
    EXPECT_EQ(part.visible, c.visible);
    EXPECT_EQ(part.node->isVisible(), c.visible);
    // Only a shown part is drawn into the water's reflections.
    EXPECT_EQ(level->getWaterPassEntities().count(part.node.get()), c.visible ? 1u : 0u);
    EXPECT_EQ(part.object != nullptr, c.model);
    EXPECT_EQ(part.terrain != nullptr, !c.model);
    // Fatal on a mismatch, since the checks that follow go by whether the shape exists.
    ASSERT_EQ(part.shape != nullptr, c.shape);
    if (part.shape) {
      EXPECT_TRUE(part.shape->isEnabled());
      EXPECT_EQ(part.shape->getCategoryBits(), 1u);
      EXPECT_EQ(part.shape->getCollideBits(), collisionMaskForCategory(1));
    }
    if (c.model && part.shape) {
      // The static's shape stands where the model stands.
      EXPECT_EQ(part.shape->getTransformation().getRow(3).x, 30.0f);
      EXPECT_EQ(part.shape->getTransformation().getRow(3).z, 40.0f);
    }
    // Each case ends its own level, so that the next one starts with an empty list of terrain
    // parts and can again expect exactly one.
    level->deactivate();
  }
}

// Generating is for other units whose script asks for a camera distance above 0: the player and a
// unit with the distance 0 are made at once even where generating is on.
TEST_F(scene_units_test, ThePlayerAndAUnitWithoutCameraDistanceAreNotGenerated)
{
  // The plane is a building with a distance of 700, which would be generated if it were an
  // ordinary unit. That leaves being the player as the reason it is made at once.
  put("planes/tower.lua", "type = 'building_c' category = 16 model = 'units/hangar.vo' max_camera_distance = 700\n");
  put("units/shed.lua", "type = 'building_c' category = 16 model = 'units/hangar.vo' max_camera_distance = 0\n");
  selectedPlane = "planes/tower";
  startWithArea();
  parameter_scene_c doc;
  placement(doc, "my plane", "units/player.lwo", vec3_c(0, 100, 0));
  placement(doc, "shed", "units/shed.lwo", vec3_c(50, 0, 0));
  writeScene("mixed.sce", doc);
  game_object_c* first = load("mixed.sce", 1, false);
  // No entry for either script; both units come back from the load directly, in the order of the
  // file.
  EXPECT_EQ(generatedEntries("planes/tower.lua"), 0u);
  EXPECT_EQ(generatedEntries("units/shed.lua"), 0u);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(level->getPlayerObject(), first);
  game_object_c* second = level->getNextObjectFromLastLoadedSce();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->getName(), "shed");
}

// A kill reaches the pilot profiles through the level: the shooter's pilot counts it, the
// victim's pilot is shot down.
TEST_F(scene_units_test, AKillCountsForTheShootersPilotInTheProfile)
{
  {
    // The inner block limits the life of the profiles. The level is deactivated before the block
    // ends, and afterwards the level must report no profiles at all.
    environment_guard_c folders;
    players_c players;
    players.createProfile(u"Ace", "campaign1", 1);
    startWithArea();
    // The level is never handed the profiles explicitly; it finds the players_c object that exists
    // at the moment.
    EXPECT_EQ(level->getPlayers(), &players);
    script_c hangar;
    hangar.load("s", nullptr, HANGAR_SCRIPT);
    hangar.call(nullptr, 0);
    game_object_c* shooter = level->getObjects()->createObject("shooter", hangar);
    game_object_c* victim = level->getObjects()->createObject("victim", hangar);
    ASSERT_TRUE(shooter && victim);
    // The two units need opposite sides for the kill to count as one of an enemy, and different
    // pilot ids so that the shooter's and the victim's records can be told apart.
    shooter->setIFF(1);
    shooter->setPilotID(2);
    victim->setIFF(-1);
    victim->setPilotID(5);
    // The damage is far above the script's energy of 100, so a single hit destroys the building.
    // The shooter is passed along, which is how the kill can be credited to pilot 2.
    victim->hit(10000000.0f, shooter, nullptr);
    EXPECT_EQ(players.getKillCounter(2, 4), 1);  // an enemy building
    EXPECT_EQ(players.getStatus(5), 1);
    level->deactivate();
  }
  EXPECT_EQ(level->getPlayers(), nullptr);
}
