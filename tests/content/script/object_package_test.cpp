#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "scene/aggregate.h"
#include "scene/bone.h"
#include "scene/camera.h"
#include "scene/emitter.h"
#include "scene/geom_object.h"
#include "scene/model.h"
#include "scene/null_object.h"
#include "scene/scene.h"
#include "scene/sprite.h"
#include "scene/terrain.h"
#include "render/render_layers.h"
#include "tests/content/script/engine_state.h"
#include "tests/render/fake/recording_renderer.h"
#include "tests/scene/height_field/terrain_images.h"

namespace {

height_field_c heightField(int _side)
{
  return height_field_c(aa_box_c(vec3_c(0, 0, 0), vec3_c(float(_side - 1), 100, float(_side - 1))),
                        makeHeightImage(_side, _side, [](int c, int r) { return (c * 3 + r) % 256; }));
}

class EngineObjects : public ::testing::Test {
protected:
  void SetUp() override
  {
    counting_controller_c::destroyed = 0;
    counting_map_c::destroyed = 0;
    previous_ = renderer_c::getCurrent();
    renderer_c::makeCurrent(&renderer_);
    lua_register(script.get(), "countObject", countObject);
  }

  void TearDown() override
  {
    script.close();
    renderer_.flushAll();
    renderer_c::makeCurrent(previous_);
  }

  recording_renderer_c renderer_;
  renderer_c* previous_ = nullptr;
  engine_state_c script;
};

TEST_F(EngineObjects, NullObjectsGroupsScenesGeometryEffectsAndTerrain)
{
  null_object_c item("item");
  terrain_c terrain("terrain");
  terrain.setHeightField(heightField(33));
  terrain_c leaf("leaf");
  leaf.setHeightField(heightField(17));
  ASSERT_EQ(4, terrain.countQuads());
  ASSERT_EQ(&leaf, leaf.getRoot());
  script.setThis(&item);
  pushEngineItem(script.get(), &terrain);
  lua_setglobal(script.get(), "terrain");
  pushEngineItem(script.get(), &leaf);
  lua_setglobal(script.get(), "leaf");
  script.runCaseFile("object_cases.lua");
  script.close();
  EXPECT_EQ(4, terrain.countQuads());
  EXPECT_EQ(0.0f, item.getDissolve());
}

// Every container holds what is added to it: whatever the order in which container and member
// were made, by which constructor, and whether their values were collected while the chunk ran,
// each object dies once (the counters), and nothing leaks (the sanitizers).
struct adding_s {
  const char* container;
  const char* member;
  const char* add;
  const char* remove;
  int counted;  // objects with a counter (a model has none)
};

const adding_s addings[] = {
  {"aggregate_c", "null_object_c", "addObject", "removeObject", 2},
  {"aggregate_c", "camera_c", "addCamera", "removeCamera", 2},
  {"scene_c", "light_c", "addLight", "removeLight", 2},
  {"geom_object_c", "surface_c", "addSurface", "removeSurface", 2},
  {"geom_object_c", "model_c", "addModel", "removeModel", 1},
  {"rigged_object_c", "bone_c", "addBone", "removeBone", 2},
  {"flare_c", "flare_c", "addSecondary", "removeSecondary", 2},
  {"scene_c", "shader_c", "addPreprocess", "removePreprocess", 2},
  {"scene_c", "shader_c", "addPostprocess", "removePostprocess", 2},
};

const char* const constructors[] = {"%s('x.fx')", "%s:new('x.fx')", "%s:new_local('x.fx')"};

std::string make(const char* _class, const char* _form)
{
  char text[128];
  std::snprintf(text, sizeof text, _form, _class);
  return text;
}

TEST_F(EngineObjects, EveryAddInEveryOrderDestroysEachObjectOnce)
{
  for (const adding_s& adding : addings) {
    for (const char* containerForm : constructors) {
      for (const char* memberForm : constructors) {
        for (int variant = 0; variant < 4; ++variant) {
          SCOPED_TRACE(std::string(adding.add) + " " + containerForm + " " + memberForm + " " +
                       std::to_string(variant));
          const bool memberFirst = variant & 1;
          const bool removeAgain = variant & 2;
          std::string chunk = "local c, m\n";
          const std::string makeContainer = "c = " + make(adding.container, containerForm) + "\n";
          const std::string makeMember = "m = " + make(adding.member, memberForm) + "\n";
          chunk += memberFirst ? makeMember + makeContainer : makeContainer + makeMember;
          chunk += "countObject(c)\n";
          if (std::string(adding.member) != "model_c") chunk += "countObject(m)\n";
          chunk += std::string("assert(c:") + adding.add + "(m))\n";
          if (removeAgain) chunk += std::string("assert(c:") + adding.remove + "(m))\n";
          chunk += "m = nil\ncollectgarbage('collect')\n";
          counting_controller_c::destroyed = 0;
          counting_map_c::destroyed = 0;
          {
            engine_state_c state;
            lua_register(state.get(), "countObject", countObject);
            ASSERT_EQ("", state.run(chunk));
            ASSERT_EQ("", state.run("collectgarbage('collect')"));
          }
          EXPECT_EQ(adding.counted, counting_controller_c::destroyed + counting_map_c::destroyed);
        }
      }
    }
  }
}

// A member a chunk made and added to the program's group belongs to the group from then on; a
// program object a chunk moved into a group it made is handed back, never deleted.
TEST_F(EngineObjects, ProgramContainersKeepWhatTheyGetAndProgramObjectsSurvive)
{
  aggregate_c group("group");
  null_object_c* member = group.addObject(new null_object_c("member"));
  null_object_c loose("loose");
  pushEngineItem(script.get(), &group);
  lua_setglobal(script.get(), "group");
  pushEngineItem(script.get(), &loose);
  lua_setglobal(script.get(), "loose");
  pushEngineItem(script.get(), member);
  lua_setglobal(script.get(), "member");
  ASSERT_EQ("", script.run("local made = null_object_c('made'); countObject(made); assert(group:addObject(made))\n"
                           "local holder = aggregate_c('holder'); countObject(holder); assert(holder:addObject(loose))\n"
                           "assert(group:removeObject(member)); assert(holder:addObject(member))\n"
                           "local flare = flare_c('f'); countObject(flare)\n"
                           "made = nil; holder = nil; collectgarbage('collect')"));
  script.close();
  EXPECT_EQ(2, counting_controller_c::destroyed);  // the holder and the flare
  ASSERT_EQ(1, group.countObjects());  // made stays; member was handed back to nobody
  EXPECT_EQ("made", group.getObject(0)->getName());
  EXPECT_EQ(nullptr, loose.getOwner());
  EXPECT_EQ(nullptr, member->getOwner());
  delete member;
}

// A program object a chunk moved deep into containers it made (a group in a group, a flare's
// secondaries, a skinned object inside a group) is handed back when they die, at the close or when
// collected while the chunk runs; what the chunk made around it dies once.
TEST_F(EngineObjects, ProgramObjectsDeepInsideTheStatesContainersSurvive)
{
  struct nesting_s {
    const char* chunk;
    int counted;  // objects the chunk made with a counter
  } const nestings[] = {
      {"local g, h = aggregate_c('g'), aggregate_c('h'); countObject(g); countObject(h)\n"
       "assert(g:addObject(h) and h:addObject(node))",
       2},
      {"local g, h, i = aggregate_c:new('g'), aggregate_c('h'), aggregate_c('i')\n"
       "countObject(g); countObject(h); countObject(i)\n"
       "assert(g:addObject(h) and h:addObject(i) and i:addObject(node) and i:addObject(flare))",
       3},
      {"local f, s = flare_c('f'), flare_c('s'); countObject(f); countObject(s)\n"
       "assert(f:addSecondary(s) and s:addSecondary(flare))",
       2},
      {"local g, r = aggregate_c('g'), rigged_object_c('r'); countObject(g); countObject(r)\n"
       "assert(g:addObject(r) and r:addBone(bone) and r:addSurface(surface) and r:addModel(model))",
       2},
      {"local s = scene_c('s'); local g = aggregate_c('g'); countObject(s); countObject(g)\n"
       "assert(s:addObject(g) and g:addObject(node) and g:addObject(flare))\n"
       "s = nil; g = nil; collectgarbage('collect')",
       2},
  };
  for (const nesting_s& nesting : nestings) {
    SCOPED_TRACE(nesting.chunk);
    null_object_c node("node");
    flare_c flare("flare");
    bone_c bone("bone");
    surface_c surface("surface");
    model_c model("model");
    counting_controller_c::destroyed = 0;
    {
      engine_state_c state;
      lua_register(state.get(), "countObject", countObject);
      pushEngineItem(state.get(), &node);
      lua_setglobal(state.get(), "node");
      pushEngineItem(state.get(), &flare);
      lua_setglobal(state.get(), "flare");
      pushEngineItem(state.get(), &bone);
      lua_setglobal(state.get(), "bone");
      pushEngineItem(state.get(), &surface);
      lua_setglobal(state.get(), "surface");
      tolua_pushusertype(state.get(), &model, "model_c");
      lua_setglobal(state.get(), "model");
      ASSERT_EQ("", state.run(nesting.chunk));
      ASSERT_EQ("", state.run("collectgarbage('collect')"));
    }
    EXPECT_EQ(nesting.counted, counting_controller_c::destroyed);
    // Handed back whole and free: the program's objects are in no container.
    EXPECT_EQ(nullptr, node.getOwnerNode());
    EXPECT_EQ(nullptr, flare.getOwnerNode());
    EXPECT_EQ(nullptr, bone.getOwnerNode());
    EXPECT_EQ(nullptr, surface.getOwner());
    EXPECT_EQ(nullptr, model.getOwner());
  }
}

// The builders through the package: the object takes the name, its one model's geometry is
// named by the primitive and the arguments in their places (counts truncated toward zero), and its
// one surface, the model's surface 0, has the colour as ambience and diffusion and lighting on;
// smoothing is off for the flat shapes (quad and box) and on for the round ones.
TEST_F(EngineObjects, BuildersNameTheirGeometryByTheirArguments)
{
  struct building_s {
    const char* call;
    const char* source;
    bool smooth;
  } const buildings[] = {
      {"createQuad('made', 2.5, 3, colour)", "(quad s=2.5 g=3)", false},
      {"createBox('made', vec3_c(1, 2, 3), colour)", "(box e=1x2x3)", false},
      {"createSphere('made', 1.5, 8.9, 4.2, colour)", "(sphere r=1.5 s=8x4)", true},
      {"createCylinder('made', 1, 2, 8, 3, colour)", "(cylinder r=1 h=2 s=8x3)", true},
      {"createCone('made', 0.5, 4, 6, 2, colour)", "(cone r=0.5 h=4 s=6x2)", true},
      {"createTorus('made', 0.25, 2, 8, 6, colour)", "(torus ir=0.25 or=2 s=8x6)", true},
      {"createTeapot('made', 3, 2, colour)", "(teapot s=3x2)", true},
  };
  for (const building_s& building : buildings) {
    SCOPED_TRACE(building.call);
    ASSERT_EQ("", script.run(std::string("colour = color_c(0.25, 0.5, 0.75)\nmade = geom_object_c:") + building.call));
    lua_getglobal(script.get(), "made");
    geom_object_c* made = static_cast<geom_object_c*>(tolua_tousertype(script.get(), -1, nullptr));
    lua_pop(script.get(), 1);
    ASSERT_NE(nullptr, made);
    EXPECT_EQ("made", made->getName());
    ASSERT_EQ(1, made->countModels());
    ASSERT_EQ(1, made->countSurfaces());
    EXPECT_EQ(building.source, made->getModel(0)->getGeometrySource().getName());
    surface_c* surface = made->getSurface(0);
    EXPECT_EQ(surface, made->getModel(0)->getSurface(0));
    EXPECT_EQ(color_c(0.25f, 0.5f, 0.75f), surface->getAmbience());
    EXPECT_EQ(color_c(0.25f, 0.5f, 0.75f), surface->getDiffusion());
    EXPECT_EQ(building.smooth, surface->isSmoothingEnabled());
    EXPECT_TRUE(surface->isLightingEnabled());
  }
}

// A renderer that keeps what the last scene render handed it.
class pass_recording_renderer_c : public recording_renderer_c {
public:
  void renderLayers(const render_layers_c& _layers, camera_c* _camera, const vec4_c* _clipPlane, scene_c* _scene,
                    const render_options_c* _options) override
  {
    recording_renderer_c::renderLayers(_layers, _camera, _clipPlane, _scene, _options);
    camera = _camera;
    clipPlane = _clipPlane;
    if (_options) options = *_options;
  }
  camera_c* camera = nullptr;
  const vec4_c* clipPlane = nullptr;
  render_options_c options;
};

// render draws through the camera given, or the scene's first one, with no clip plane and the
// default options.
TEST_F(EngineObjects, RenderGoesThroughTheGivenCameraOrTheFirst)
{
  pass_recording_renderer_c renderer;
  renderer.setScreenSize(800, 600);
  renderer.becomeCurrent();
  scene_c scene("scene");
  camera_c* first = scene.addCamera(new camera_c("first"));
  camera_c* second = scene.addCamera(new camera_c("second"));
  pushEngineItem(script.get(), &scene);
  lua_setglobal(script.get(), "scene");
  pushEngineItem(script.get(), second);
  lua_setglobal(script.get(), "second");
  renderer.options.flags = 0;
  ASSERT_EQ("", script.run("scene:render(second)"));
  EXPECT_EQ(second, renderer.camera);
  EXPECT_EQ(nullptr, renderer.clipPlane);
  const render_options_c defaults;
  EXPECT_EQ(defaults.flags, renderer.options.flags);
  EXPECT_EQ(1.0f, renderer.options.dissolveScale);
  EXPECT_EQ(1.0f, renderer.options.lodScale);
  EXPECT_TRUE(renderer.options.useEffects);
  EXPECT_FALSE(renderer.options.mirrored);
  EXPECT_FALSE(renderer.options.wireframe);
  for (bool on : renderer.options.layerEnabled) EXPECT_TRUE(on);
  ASSERT_EQ("", script.run("scene:render()"));
  EXPECT_EQ(first, renderer.camera);
  EXPECT_EQ(2, renderer.count("renderLayers"));
  script.close();
  renderer.flushAll();
  renderer_.becomeCurrent();
}

// setColorMap of a terrain sets the map with the factor given (1 when left out) as its tile size.
TEST_F(EngineObjects, TerrainColorMapsTakeTheirFactor)
{
  terrain_c terrain("terrain");
  terrain.setHeightField(heightField(33));
  terrain_c expected("expected");
  expected.setHeightField(heightField(33));
  pushEngineItem(script.get(), &terrain);
  lua_setglobal(script.get(), "terrain");
  for (const char* factor : {"4", "0.5", ""}) {
    SCOPED_TRACE(factor);
    ASSERT_EQ("", script.run(std::string("assert(terrain:setColorMap(terrain_c.MAP_DETAIL_X, 'detail.png'") +
                             (*factor ? ", " : "") + factor + "))"));
    expected.setColorMap(2, "detail.png", *factor ? float(std::atof(factor)) : 1.0f);
    ASSERT_NE(nullptr, terrain.getColorMap(2));
    ASSERT_NE(nullptr, terrain.getColorMap(2)->getTransformation());
    EXPECT_TRUE(*expected.getColorMap(2)->getTransformation() == *terrain.getColorMap(2)->getTransformation());
    EXPECT_EQ(expected.getColorMap(2)->isWrapping(), terrain.getColorMap(2)->isWrapping());
  }
  EXPECT_EQ(1, terrain.countColorMaps());
}

TEST_F(EngineObjects, AChangedModeShapeOrSystemDropsTheParticleModelTheSameValueKeepsIt)
{
  emitter_c emitter("e");
  emitter.setParticleCount(3);
  script.setThis(&emitter);
  struct change_s {
    const char* chunk;
    bool drops;
  } const changes[] = {
      {"this:setMode(emitter_c.MODE_ERUPTION)", false},   {"this:setMode(emitter_c.MODE_EXPLOSION)", true},
      {"this:setType(emitter_c.TYPE_DISC)", false},       {"this:setType(emitter_c.TYPE_SPHERE)", true},
      {"this:setCoordinateSystem(emitter_c.CS_WORLD)", false}, {"this:setCoordinateSystem(emitter_c.CS_LOCAL)", true},
      {"this:setParticleCount(3)", false},                {"this:setParticleCount(4)", true},
  };
  for (const change_s& change : changes) {
    SCOPED_TRACE(change.chunk);
    ASSERT_NE(nullptr, emitter.getParticleModel());
    ASSERT_EQ(0u, emitter.getRenderFlags() & EMITTER_MODEL_DIRTY);
    ASSERT_EQ("", script.run(change.chunk));
    EXPECT_EQ(change.drops, (emitter.getRenderFlags() & EMITTER_MODEL_DIRTY) != 0);
  }
}

// A local member whose value was collected while held is no longer the collector's: removed, it
// waits for the close (the state still lists it) and dies there once.
TEST_F(EngineObjects, ARemovedMemberWaitsForTheClose)
{
  ASSERT_EQ("", script.run("g = aggregate_c:new('g'); countObject(g)\n"
                           "do local n = null_object_c('n'); countObject(n); g:addObject(n) end\n"
                           "collectgarbage('collect')\n"
                           "assert(g:removeObject(g:getObject(0))); collectgarbage('collect')"));
  EXPECT_EQ(0, counting_controller_c::destroyed);
  script.close();
  EXPECT_EQ(2, counting_controller_c::destroyed);
}

// A secondary of a flare the state cloned, taken out through its group (a secondary's owner), is
// the state's like one taken out by removeSecondary: it dies at the close.
TEST_F(EngineObjects, ASecondaryTakenOutOfTheGroupOfTheStatesFlareDiesAtTheClose)
{
  flare_c flare("flare");
  flare.addSecondary(new flare_c("ring"));
  pushEngineItem(script.get(), &flare);
  lua_setglobal(script.get(), "flare");
  ASSERT_EQ("", script.run("local copy = flare:clone(); local ring = copy:getSecondary(0); countObject(ring)\n"
                           "assert(ring:getOwner():removeObject(ring) and copy:countSecondaries() == 0)"));
  script.close();
  EXPECT_EQ(1, counting_controller_c::destroyed);
  EXPECT_EQ(1, flare.countSecondaries());
}

// The parts a builder or a load made inside an object of the state are the state's once a chunk
// removes them; a part removed from a program object stays the program's.
TEST_F(EngineObjects, PartsRemovedFromTheStatesObjectsAreTheStates)
{
  geom_object_c program("program");
  surface_c* programSurface = program.addSurface(new surface_c("kept"));
  pushEngineItem(script.get(), &program);
  lua_setglobal(script.get(), "program");
  ASSERT_EQ("", script.run("local q = geom_object_c:createQuad('q', 1, 1, color_c(1, 1, 1))\n"
                           "local s, m = q:getSurface(0), q:getModel(0); countObject(s)\n"
                           "assert(q:removeSurface(s) and q:removeModel(m))\n"
                           "local g = aggregate_c:new('g'); local inner = aggregate_c:new('inner'); g:addObject(inner)\n"
                           "local flare = flare_c:new('f'); countObject(flare); flare:addSecondary(flare_c('s'))\n"
                           "inner:addObject(flare); g:addObject(flare_c('other'))\n"
                           "assert(program:removeSurface(program:getSurface(0)))\n"
                           "q = nil; collectgarbage('collect')"));
  EXPECT_EQ(0, counting_controller_c::destroyed);  // made by a builder and new: all wait for the close
  script.close();
  EXPECT_EQ(2, counting_controller_c::destroyed);  // the surface and the flare
  EXPECT_EQ(nullptr, programSurface->getOwner());
  delete programSurface;
}

}  // namespace
