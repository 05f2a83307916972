// Scene files loaded into a running level: units (the player, the fallback building script, the
// game-area check), control areas, named paths, terrain parts with their collision meshes, the
// save's scene-file list, the loading progress, and the look-ups by name.

#include "tests/game/mission/fakes.h"

#include <algorithm>
#include <memory>
#include <string>

#include "content/params/control_point_object.h"
#include "content/params/parameter_scene.h"
#include "content/params/terrain_object.h"
#include "content/params/vob_object.h"
#include "content/params/walk_path.h"
#include "foundation/chunk/chunk_saver.h"
#include "foundation/fs/fs_file.h"
#include "foundation/script/loading_progress.h"
#include "game/mission/object_type_registration.h"
#include "game/objects/core/object_generator.h"
#include "game/objects/core/object_manager.h"
#include "render/image/image.h"
#include "scene/geom_object.h"
#include "scene/object_stream.h"
#include "scene/physics/sensor.h"
#include "scene/physics/shape.h"
#include "scene/physics/world.h"
#include "scene/terrain.h"

namespace {

const char* const HANGAR_SCRIPT = "type = 'building_c' category = 16 model = 'units/hangar.vo' material = 1 energy = 100\n";

class progress_sink_c : public loading_progress_c {
public:
  void addLoadingProgress(float _amount) override { amounts.push_back(_amount); }
  std::vector<float> amounts;
};

}  // namespace

class scene_loading_test : public level_fixture_c {
protected:
  void SetUp() override
  {
    level_fixture_c::SetUp();
    registerObjectTypes();
    put("levels/initialize.lua", "");
    const color_c grey(0.5f, 0.5f, 0.5f);
    std::unique_ptr<geom_object_c> box(geom_object_c::createBox("hangar", vec3_c(4, 4, 4), &grey));
    ofs_file_c out("units/hangar.vo");
    writeObject(out, box.get());
    out.close();
    put("units/hangar.lua", HANGAR_SCRIPT);
    put("planes/fighter.lua", HANGAR_SCRIPT);
    selectedPlane = "planes/fighter";
  }
  // Stores a file under the native name the file system is asked for.
  void put(std::string _path, const std::string& _bytes)
  {
    std::replace(_path.begin(), _path.end(), '/', '\\');
    fs.files[_path] = _bytes;
  }
  // Starts the level with a game area from (-2000, -10, -2000) to (2000, 2000, 2000).
  void startWithArea()
  {
    start();
    level->gameArea(vec3_c(-2000, -10, -2000), vec3_c(2000, 2000, 2000));
  }
  // Writes the document as the scene file _path.
  void writeScene(const char* _path, parameter_scene_c& _doc)
  {
    CChunkSaver saver;
    ASSERT_TRUE(saver.openBuffer(CChunkSaver::chunk_write, nullptr, 0));
    _doc.serialize(nullptr, saver, nullptr);
    ofs_file_c* bytes = saver.getOutputFile();
    put(_path, std::string(reinterpret_cast<const char*>(bytes->data()), size_t(bytes->size())));
    saver.close();
  }
  static vob_object_c* placement(parameter_scene_c& _doc, const char* _name, const char* _file, const vec3_c& _at)
  {
    auto* vob = static_cast<vob_object_c*>(_doc.addObject(new vob_object_c));
    vob->setName(_name);
    vob->setFileName(_file);
    vob->setPosition(_at);
    return vob;
  }
  static void flag(parameter_object_c& _object, const char* _name, bool _value = true)
  {
    auto* p = new parameter_bool_c(_name);
    p->setValue(_value);
    _object.getParameters().append(p);
  }
  static control_point_object_c* point(parameter_scene_c& _doc, const char* _name, const vec3_c& _at, float _size)
  {
    auto* p = static_cast<control_point_object_c*>(_doc.addObject(new control_point_object_c));
    p->setName(_name);
    p->setPosition(_at);
    p->size = _size;
    return p;
  }
  static walk_path_c* path(parameter_scene_c& _doc, const char* _name)
  {
    auto* p = static_cast<walk_path_c*>(_doc.addObject(new walk_path_c));
    p->setName(_name);
    return p;
  }
  game_object_c* load(const char* _path, int _side = 1, bool _disableGenerating = true)
  {
    return level->loadSceAndGetFirstObject(_path, nullptr, nullptr, nullptr, _side, _disableGenerating);
  }
  // A 17 x 17 height map sloping from 0 on the left (x) to 255 on the right.
  void writeSlope(const char* _path)
  {
    image_c image(17, 17, FORMAT_L8);
    for (int y = 0; y < 17; ++y)
      for (int x = 0; x < 17; ++x) image.getPixels()[y * image.getRowSize() + x] = uint8_t(x * 255 / 16);
    std::vector<uint8_t> png;
    image.saveToMemory(png, image_c::TYPE_PNG, 1.0f, _path);
    put(_path, std::string(png.begin(), png.end()));
  }
};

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
  EXPECT_EQ(&level->getPath("CONVOY_1"), &level->getPath("Convoy_1"));
  try {
    level->getPath(nullptr);
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "There is no such path ()");
  }
  EXPECT_THROW(level->getPointPosition("nowhere"), std::runtime_error);
  EXPECT_THROW(level->getPointRadius("nowhere"), std::runtime_error);

  // The control area reads the point: its size is the radius, its counter the trigger count.
  const control_area_c* area = level->findControlArea("goal");
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(area->point.radius, 250.0f);
  EXPECT_EQ(area->point.triggerCount, 1);
  EXPECT_EQ(area->point.categoryMask, 0);
  EXPECT_TRUE(area->point.enabled);
  level->deactivate();
  EXPECT_TRUE(level->getContent().paths.empty());
  EXPECT_TRUE(level->getContent().sceneFiles.empty());
}

TEST_F(scene_loading_test, APlacementEndingInPlayerSpawnsTheSelectedPlaneAsThePlayer)
{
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
    EXPECT_EQ(first->getName(), "my_plane");
    EXPECT_EQ(first->getPosition().y, 500.0f);
    EXPECT_EQ(first->getIFF(), 1);
    game_object_c* second = level->getNextObjectFromLastLoadedSce();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->getName(), "hangar_2");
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

TEST_F(scene_loading_test, PatchOnlyMakesNoUnitAndAUnitOutsideTheAreaStopsTheLoad)
{
  startWithArea();
  parameter_scene_c doc;
  vob_object_c* pad = placement(doc, "pad", "units/hangar.lwo", vec3_c(0, 0, 0));
  flag(*pad, "patch_only");
  auto* patch = new parameter_string_c("terrain_patch");
  patch->setValue("tarmac");
  pad->getParameters().append(patch);
  writeScene("pad.sce", doc);
  EXPECT_EQ(load("pad.sce"), nullptr);
  EXPECT_EQ(level->getObjects()->getObjects().size(), 0u);

  parameter_scene_c far;
  placement(far, "lost", "units/hangar.lwo", vec3_c(2500, 0, 0));
  writeScene("far.sce", far);
  try {
    load("far.sce");
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Outside game area - far.sce - units/hangar.lwo");
  }
}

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
  level->setRestoringSave(true);
  EXPECT_EQ(load("mixed.sce"), nullptr);
  level->setRestoringSave(false);
  EXPECT_EQ(level->getObjects()->getObjects().size(), 0u);
  EXPECT_TRUE(level->pointExists("goal"));
  EXPECT_NO_THROW(level->getPath("road"));
  EXPECT_EQ(level->getContent().terrainParts.size(), 1u);
  EXPECT_EQ(level->getContent().sceneFiles.size(), 1u);
}

TEST_F(scene_loading_test, AModelWithoutScriptBecomesABuildingWhoseScriptYieldsThePathExactly)
{
  startWithArea();
  const std::string model = "units\\odd \" name\\]] end.vo";
  parameter_scene_c doc;
  placement(doc, "odd", model.c_str(), vec3_c(0, 0, 0));
  writeScene("odd.sce", doc);
  put(model, fs.files["units\\hangar.vo"]);
  // Generated: the building goes to a generator with the script text, which its priming spawn
  // compiles.
  EXPECT_EQ(load("odd.sce", -1, false), nullptr);
  std::string file = model;
  file.erase(file.rfind('.'));
  file += ".lua";
  object_generator_c* generator = level->getObjects()->getGenerator(file);
  ASSERT_NE(generator, nullptr);
  script_c compiled;
  compiled.load(file.c_str(), nullptr, generator->getScriptText().c_str());
  compiled.call(nullptr, 0);
  EXPECT_STREQ(compiled.getString("model", ""), "units/odd \" name/]] end.vo");
  EXPECT_STREQ(compiled.getString("type", ""), "building_c");
  EXPECT_EQ(compiled.getFloat("max_camera_distance", 0), 700.0f);
}

TEST_F(scene_loading_test, EveryObjectAddsAHundredthToTheLoadingProgress)
{
  startWithArea();
  parameter_scene_c doc;
  point(doc, "a", vec3_c(0, 0, 0), 1);
  point(doc, "b", vec3_c(0, 0, 0), 1);
  path(doc, "c");
  writeScene("three.sce", doc);
  progress_sink_c sink;
  loading_progress_c::setCurrent(&sink);
  load("three.sce");
  loading_progress_c::setCurrent(nullptr);
  EXPECT_EQ(sink.amounts, (std::vector<float>{0.01f, 0.01f, 0.01f}));
}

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
  // The drawn grid stays whole: the collision mesh was made from a halved copy.
  EXPECT_EQ(part.terrain->getHeightField().heights->getWidth(), 17);
  EXPECT_EQ(level->getTerrainParts().size(), 1u);

  world_c& world = *level->getPhysicsWorld();
  double time = world.getLastTime();
  for (float x : {-300.0f, 0.0f, 250.0f}) {
    sensor_c ray("probe", vec3_c(x, 500, 10), vec3_c(0, -1000, 0), &world, nullptr);
    ray.enable(true);
    ray.setCategoryBits(1);
    ray.setCollideBits(1);
    world.step(time += 0.02);
    ASSERT_NE(ray.getHitCollider(), nullptr) << x;
    EXPECT_EQ(ray.getHitCollider(), static_cast<collider_c*>(part.shape.get()));
    EXPECT_NEAR(ray.getHitPosition().y, part.terrain->getHeightField().getHeight(x, 10), 0.5f) << x;
    EXPECT_NEAR(ray.getHitPosition().y, level->getTerrainHeightAt(x, 10), 0.5f) << x;
  }
}

TEST_F(scene_loading_test, ThePlayersAreaNeedsItsSizeAndTheLightMapItsName)
{
  startWithArea();
  level->playerGameArea(vec3_c(-500, 0, -500), vec3_c(500, 500, 500));
  const struct {
    vec3_c min, max;
  } wrong[] = {{{-500, 0, -500}, {499, 500, 500}},          // 999 wide
               {{500, 500, 500}, {-500, 0, -500}}};        // corners swapped
  for (const auto& box : wrong) {
    try {
      level->playerGameArea(box.min, box.max);
      FAIL();
    } catch (const std::logic_error& e) {
      EXPECT_STREQ(e.what(), "Wrong player game area");
    }
    vec3_c min, max;
    ASSERT_TRUE(level->getPlayerArea(min, max));
    EXPECT_EQ(min.x, -500.0f);
    EXPECT_EQ(max.y, 500.0f);
  }

  level->setLightMap("lm.png", "lm2.png", 1, 2, 3, 4);
  level->setLightMap("", "other.png", 5, 6, 7, 8);
  level->setLightMap(nullptr, "other.png", 5, 6, 7, 8);
  const light_map_s& map = level->getContent().lightMap;
  EXPECT_EQ(map.name, "lm.png");
  EXPECT_EQ(map.secondName, "lm2.png");
  EXPECT_EQ(map.maxZ, 4.0f);
  level->setLightMap("lm3.png", nullptr, 9, 10, 11, 12);
  EXPECT_EQ(map.name, "lm3.png");
  EXPECT_EQ(map.secondName, "");
  EXPECT_EQ(map.minX, 9.0f);
}
