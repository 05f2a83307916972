#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <tolua++.h>

#include "foundation/fs/dpk_fs.h"
#include "foundation/fs/win32_fs.h"
#include "scene/aggregate.h"
#include "scene/material.h"
#include "scene/null_object.h"
#include "scene/shader.h"
#include "scene/texture_map.h"
#include "tests/content/script/engine_state.h"
#include "tests/foundation/fs/pack_builder.h"
#include "tests/render/fake/recording_renderer.h"

namespace {

// parameter(shader, name): the parameter's tag and values as text ("flt  3", "vec  1 2 3 1").
int describeParameter(lua_State* _state)
{
  const shader_c* shader = static_cast<shader_c*>(tolua_tousertype(_state, 1, nullptr));
  const shader_parameter_c* parameter = shader->findParameter(lua_tostring(_state, 2));
  if (!parameter) {
    lua_pushnil(_state);
    return 1;
  }
  std::string text(reinterpret_cast<const char*>(&parameter->tag), 4);
  char number[32];
  auto add = [&](double _value) {
    std::snprintf(number, sizeof number, " %g", _value);
    text += number;
  };
  if (parameter->tag == shader_tag::FLOAT) add(boost::any_cast<float>(parameter->value));
  if (parameter->tag == shader_tag::BOOL) text += boost::any_cast<bool>(parameter->value) ? " true" : " false";
  if (parameter->tag == shader_tag::VECTOR) {
    const vec4_c v = boost::any_cast<vec4_c>(parameter->value);
    add(v.x), add(v.y), add(v.z), add(v.w);
  }
  if (parameter->tag == shader_tag::MAP) {
    const map_c* map = boost::any_cast<map_c*>(parameter->value);
    text += map ? " " + map->getSource(0.0f).getName() : " none";
  }
  lua_pushstring(_state, text.c_str());
  return 1;
}

class EngineScript : public ::testing::Test {
protected:
  void SetUp() override
  {
    counting_controller_c::destroyed = 0;
    counting_map_c::destroyed = 0;
    lua_register(script.get(), "countObject", countObject);
    lua_register(script.get(), "parameter", describeParameter);
  }

  engine_state_c script;
};

}  // namespace

TEST_F(EngineScript, RegistrationRulesBoxesAndAnimations) { script.runCaseFile("rules_cases.lua"); }

TEST_F(EngineScript, EntitiesCamerasLightsAndBones)
{
  // this: "parent" in a group, with the child "child"; "sibling" is a third member.
  aggregate_c group("group");
  null_object_c* parent = group.addObject(new null_object_c("parent"));
  null_object_c* child = group.addObject(new null_object_c("child"));
  null_object_c* sibling = group.addObject(new null_object_c("sibling"));
  ASSERT_EQ(parent, child->setParent(parent));
  script.setThis(parent);
  pushEngineItem(script.get(), child);
  lua_setglobal(script.get(), "child");
  pushEngineItem(script.get(), sibling);
  lua_setglobal(script.get(), "sibling");
  script.runCaseFile("entity_cases.lua");
  script.close();
  EXPECT_EQ(3, group.countObjects());  // the state deletes nothing it did not make
}

// A chunk may overwrite the runtime's entries of the class tables; items pushed afterwards are
// still pushed as values of their own.
TEST_F(EngineScript, ItemsPushedAfterAChunkReplacedTheCacheTables)
{
  aggregate_c group("group");
  null_object_c* first = group.addObject(new null_object_c("first"));
  null_object_c* second = group.addObject(new null_object_c("second"));
  script.setThis(first);
  ASSERT_EQ("", script.run("animation_c.tolua_ubox = 5; null_object_c.tolua_ubox = 5\n"
                           "animation_c['.collector'] = 5"));
  pushEngineItem(script.get(), second);
  lua_setglobal(script.get(), "second");
  script.setThis(first);
  EXPECT_EQ("", script.run("assert(second:getName() == 'second' and this:getName() == 'first')\n"
                           "assert(tolua.type(second) == 'null_object_c')"));
  script.close();
  EXPECT_EQ(2, group.countObjects());
}

TEST_F(EngineScript, MaterialsSurfacesAndShaders) { script.runCaseFile("material_cases.lua"); }

// Records whether a swap waits ("swap waits", "swap does not wait") beside the swap itself, and
// the arguments of clears and fills as text ("clear 0.25 0.5 0.75 alpha 0.5 flags 1 0 1"); the
// script's second argument of a clear is the renderer's alpha.
class swap_recording_renderer_c : public recording_renderer_c {
public:
  bool swapBuffers(bool _wait) override
  {
    calls.push_back(_wait ? "swap waits" : "swap does not wait");
    return recording_renderer_c::swapBuffers(_wait);
  }
  void clearBuffers(const color_c& _colour, float _alpha, bool _colourFlag, bool _depthFlag, bool _stencil) override
  {
    calls.push_back(describe("clear", _colour, _alpha, _colourFlag, _depthFlag, _stencil));
    recording_renderer_c::clearBuffers(_colour, _alpha, _colourFlag, _depthFlag, _stencil);
  }
  void fillBuffers(const color_c& _colour, float _alpha, bool _colourFlag, bool _depthFlag, bool _stencil) override
  {
    calls.push_back(describe("fill", _colour, _alpha, _colourFlag, _depthFlag, _stencil));
    recording_renderer_c::fillBuffers(_colour, _alpha, _colourFlag, _depthFlag, _stencil);
  }
  void setAspect(float _aspect) { setScreenAspect(_aspect); }

private:
  static std::string describe(const char* _call, const color_c& _colour, float _alpha, bool _a, bool _b, bool _c)
  {
    char text[160];
    std::snprintf(text, sizeof text, "%s %g %g %g alpha %g flags %d %d %d", _call, double(_colour.r), double(_colour.g),
                  double(_colour.b), double(_alpha), int(_a), int(_b), int(_c));
    return text;
  }
};

TEST_F(EngineScript, Renderer)
{
  swap_recording_renderer_c renderer;
  renderer_c* const previous = renderer_c::getCurrent();
  renderer_c::makeCurrent(&renderer);
  renderer.setScreenSize(1024, 768);
  lua_pushlightuserdata(script.get(), &renderer);
  lua_pushcclosure(
      script.get(),
      [](lua_State* _state) {
        auto* r = static_cast<recording_renderer_c*>(lua_touserdata(_state, lua_upvalueindex(1)));
        lua_pushnumber(_state, r->count(luaL_checkstring(_state, 1)));
        return 1;
      },
      1);
  lua_setglobal(script.get(), "calls");
  // fillCaches(): one geometry and one texture that only the caches hold.
  lua_pushlightuserdata(script.get(), &renderer);
  lua_pushcclosure(
      script.get(),
      [](lua_State* _state) {
        auto* r = static_cast<recording_renderer_c*>(lua_touserdata(_state, lua_upvalueindex(1)));
        r->getGeometry(geometry_source_c("cached geometry"));
        r->getTexture(texture_source_c("cached texture"));
        return 0;
      },
      1);
  lua_setglobal(script.get(), "fillCaches");
  // cacheSizes(): the number of geometry and of texture entries.
  lua_pushlightuserdata(script.get(), &renderer);
  lua_pushcclosure(
      script.get(),
      [](lua_State* _state) {
        auto* r = static_cast<recording_renderer_c*>(lua_touserdata(_state, lua_upvalueindex(1)));
        lua_pushnumber(_state, lua_Number(r->getGeometryCache().size()));
        lua_pushnumber(_state, lua_Number(r->getTextureCache().size()));
        return 2;
      },
      1);
  lua_setglobal(script.get(), "cacheSizes");
  // setScreenAspect(aspect): the aspect the device would learn from its display mode.
  lua_pushlightuserdata(script.get(), &renderer);
  lua_pushcclosure(
      script.get(),
      [](lua_State* _state) {
        auto* r = static_cast<swap_recording_renderer_c*>(lua_touserdata(_state, lua_upvalueindex(1)));
        r->setAspect(float(luaL_checknumber(_state, 1)));
        return 0;
      },
      1);
  lua_setglobal(script.get(), "setScreenAspect");
  // other: a second renderer, not the current one.
  recording_renderer_c other;
  tolua_pushusertype(script.get(), static_cast<renderer_c*>(&other), "renderer_c");
  lua_setglobal(script.get(), "other");
  script.runCaseFile("renderer_cases.lua");
  script.close();
  EXPECT_EQ(&renderer, renderer_c::getCurrent());
  other.flushAll();
  renderer.flushAll();
  renderer_c::makeCurrent(previous);
}

TEST_F(EngineScript, SafetyOfChunksWhateverTheyDo)
{
  recording_renderer_c renderer;
  renderer_c* const previous = renderer_c::getCurrent();
  renderer_c::makeCurrent(&renderer);
  surface_c item("item");
  item.setShader("own.fx");
  script.setThis(&item);
  script.runCaseFile("safety_cases.lua");
  script.close();
  // The item and the shader it holds now outlive the state.
  ASSERT_NE(nullptr, item.getShader());
  EXPECT_EQ("replacement.fx", item.getShader()->getSource().getName());
  EXPECT_EQ("item", item.getName());
  renderer.flushAll();
  renderer_c::makeCurrent(previous);
}

// Ownership, by destructor counters.

TEST_F(EngineScript, ADroppedLocalObjectDiesAtAFullCollectionANewOneDoesNot)
{
  ASSERT_EQ("", script.run("local e = entity_c('local'); countObject(e); e = nil\n"
                           "local n = entity_c:new('new'); countObject(n); n = nil\n"
                           "collectgarbage('collect')"));
  EXPECT_EQ(1, counting_controller_c::destroyed);
  script.close();
  EXPECT_EQ(2, counting_controller_c::destroyed);  // the new one at close
}

TEST_F(EngineScript, AtCloseEachUnheldObjectTheStateMadeDiesOnce)
{
  ASSERT_EQ("", script.run("kept = {}\n"
                           "for _, make in ipairs {function() return entity_c('a') end,\n"
                           "  function() return camera_c:new('b') end, function() return light_c:new_local('c') end,\n"
                           "  function() return material_c:new('d') end, function() return surface_c('e'):clone() end} do\n"
                           "  local made = make(); countObject(made); kept[#kept + 1] = made\n"
                           "end\n"
                           "local deleted = animation_c:new('f'); countObject(deleted); deleted:delete()\n"
                           "local s = shader_c:new('x.fx'); countObject(s)\n"
                           "local viewed = entity_c('g'); countObject(viewed); view = viewed:getScale(); entity_c.__gc(viewed); assert(view.x == 1)\n"
                           "entity_c.__gc(kept[1])\n"));
  // The deleted one went at once, and so does an unviewed local object the class's collector
  // called by the script takes.
  EXPECT_EQ(2, counting_controller_c::destroyed);
  EXPECT_EQ(0, counting_map_c::destroyed);
  ASSERT_EQ("", script.run("collectgarbage('collect')"));
  EXPECT_EQ(2, counting_controller_c::destroyed);  // the viewed one waits for the close
  script.close();
  EXPECT_EQ(7, counting_controller_c::destroyed);
  EXPECT_EQ(1, counting_map_c::destroyed);
}

// delete destroys at once what the state made and nothing holds, with what it owns: a script
// making and deleting objects in a loop holds none of them. Only an object a live view still reads
// (directly or through what it owns) waits for the close; the refusals are in safety_cases.lua.
TEST_F(EngineScript, DeleteDestroysAtOnceUnlessAViewStillReadsTheObject)
{
  ASSERT_EQ("", script.run("for i = 1, 50 do\n"
                           "  local e = entity_c:new('e' .. i); countObject(e); e:delete()\n"
                           "  local s = shader_c:new('s.fx'); countObject(s); s:delete()\n"
                           "end\n"
                           "local parent = aggregate_c:new('parent'); countObject(parent)\n"
                           "local child = null_object_c:new('child'); countObject(child); parent:addObject(child)\n"
                           "parent:delete()\n"));
  EXPECT_EQ(52, counting_controller_c::destroyed);  // fifty entities, the parent and its child
  EXPECT_EQ(50, counting_map_c::destroyed);
  ASSERT_EQ("", script.run("local viewed = entity_c:new('viewed'); countObject(viewed)\n"
                           "view = viewed:getScale(); viewed:delete(); assert(view.x == 1)\n"
                           "local group = aggregate_c:new('group'); countObject(group)\n"
                           "local member = null_object_c:new('member'); countObject(member); group:addObject(member)\n"
                           "memberView = member:getScale(); group:delete(); assert(memberView.x == 1)\n"
                           "local after = entity_c:new('after'); countObject(after); after:delete()\n"));
  EXPECT_EQ(53, counting_controller_c::destroyed);  // only the unviewed one
  // Once its view is collected nothing reads it any more: it goes at once again. (A view with a
  // collector leaves a table of weak keys only in the collection after its own.)
  ASSERT_EQ("", script.run("local once = entity_c:new('once'); countObject(once)\n"
                           "local scale = once:getScale(); assert(scale.x == 1); scale = nil\n"
                           "collectgarbage('collect'); collectgarbage('collect')\n"
                           "once:delete()\n"));
  EXPECT_EQ(54, counting_controller_c::destroyed);
  script.close();
  EXPECT_EQ(57, counting_controller_c::destroyed);
  EXPECT_EQ(50, counting_map_c::destroyed);
}

TEST_F(EngineScript, ANewShaderGivenToASurfaceOutlivesTheState)
{
  surface_c item("item");
  script.setThis(&item);
  ASSERT_EQ("", script.run("local s = shader_c:new('given.fx'); countObject(s); this:setShader(s)\n"
                           "local l = shader_c('local.fx'); countObject(l); local other = surface_c('other')\n"
                           "other:setShader(l); l = nil; collectgarbage('collect')"));
  EXPECT_EQ(0, counting_map_c::destroyed);  // the local shader is held by the local surface
  script.close();
  EXPECT_EQ(1, counting_map_c::destroyed);  // the other surface went at close, and its shader with it
  ASSERT_NE(nullptr, item.getShader());
  EXPECT_EQ("given.fx", item.getShader()->getSource().getName());
  EXPECT_EQ(1, item.getShader()->countParameters());
}

TEST_F(EngineScript, AHandedOverLocalShaderIsNotCollected)
{
  surface_c item("item");
  script.setThis(&item);
  ASSERT_EQ("", script.run("local s = shader_c('given.fx'); countObject(s); this:setShader(s); s = nil\n"
                           "collectgarbage('collect')"));
  EXPECT_EQ(0, counting_map_c::destroyed);
  script.close();
  EXPECT_EQ(0, counting_map_c::destroyed);
  ASSERT_NE(nullptr, item.getShader());
  EXPECT_TRUE(item.getShader()->isAttached());
}

TEST_F(EngineScript, AReplacedShaderDiesOnceAndItsValueWithIt)
{
  surface_c item("item");
  script.setThis(&item);
  ASSERT_EQ("", script.run("first = shader_c:new('first.fx'); countObject(first); this:setShader(first)\n"
                           "this:setShader(shader_c:new('second.fx'))"));
  EXPECT_EQ(1, counting_map_c::destroyed);
  EXPECT_NE("", script.run("first:countParameters()"));
  script.close();
  EXPECT_EQ(1, counting_map_c::destroyed);
}

TEST_F(EngineScript, ThePackageAloneOpensTheRuntime)
{
  lua_State* state = luaL_newstate();
  EXPECT_EQ(1, registerEngineBindings(state));
  EXPECT_EQ(1, registerEngineBindings(state));  // a second time changes nothing
  lua_getglobal(state, "entity_c");
  EXPECT_TRUE(lua_istable(state, -1));
  lua_pop(state, 1);
  luaL_dostring(state, "e = entity_c:new('e')");
  lua_close(state);
}

// Every drawable class loads a file of its own class and of the classes derived from it, as that
// class; a file whose object is of another class is refused, and so is a path outside the data.
TEST_F(EngineScript, EachDrawableClassLoadsItsOwnFiles)
{
  win32_fs_c disk;
  vfs_c* const previous = vfs_c::getCurrent();
  vfs_c::setCurrent(&disk);
  const char* const classes[] = {"null_object_c", "aggregate_c", "scene_c", "geom_object_c", "rigged_object_c",
                                 "sprite_c", "flare_c", "emitter_c", "camera_c"};
  for (const char* made : classes) {
    ASSERT_EQ("", script.run(std::string("local o = ") + made + "('" + made + "'); o:save('engine_script_" + made +
                             ".obj')"));
  }
  // A loader and the files it takes: derived classes are taken, bases and siblings are not.
  struct loader_s {
    const char* loader;
    std::vector<const char*> takes;
    std::vector<const char*> refuses;
  } const loaders[] = {
      {"null_object_c", {"null_object_c", "scene_c", "flare_c", "emitter_c"}, {"camera_c"}},
      {"aggregate_c", {"aggregate_c", "scene_c"}, {"null_object_c", "geom_object_c"}},
      {"scene_c", {"scene_c"}, {"aggregate_c"}},
      {"geom_object_c", {"geom_object_c", "rigged_object_c"}, {"null_object_c", "aggregate_c"}},
      {"rigged_object_c", {"rigged_object_c"}, {"geom_object_c"}},
      {"sprite_c", {"sprite_c", "flare_c"}, {"null_object_c", "emitter_c"}},
      {"flare_c", {"flare_c"}, {"sprite_c"}},
      {"emitter_c", {"emitter_c"}, {"null_object_c", "sprite_c"}},
  };
  for (const loader_s& loader : loaders) {
    for (const char* file : loader.takes) {
      SCOPED_TRACE(std::string(loader.loader) + " takes " + file);
      EXPECT_EQ("", script.run(std::string("local o = ") + loader.loader + ":load('engine_script_" + file + ".obj')\n" +
                               "assert(tolua.type(o) == '" + loader.loader + "', tolua.type(o))\n" +
                               "assert(o:getName() == '" + file + "' and o:getClassName() == '" + file + "')"));
    }
    for (const char* file : loader.refuses) {
      SCOPED_TRACE(std::string(loader.loader) + " refuses " + file);
      EXPECT_NE("", script.run(std::string("assert(") + loader.loader + ":load('engine_script_" + file + ".obj'))"));
    }
    SCOPED_TRACE(loader.loader);
    EXPECT_NE("", script.run(std::string(loader.loader) + ":load('../engine_script_null_object_c.obj')"));
  }
  for (const char* made : classes) std::remove((std::string("engine_script_") + made + ".obj").c_str());
  vfs_c::setCurrent(previous);
}

// Saving and loading go through the current file system; a pack refuses the write.
TEST_F(EngineScript, SaveAndLoadThroughTheCurrentFileSystem)
{
  win32_fs_c disk;
  vfs_c* const previous = vfs_c::getCurrent();
  vfs_c::setCurrent(&disk);
  const std::string name = "engine_script_saved.cam";
  std::remove(name.c_str());
  EXPECT_EQ("", script.run("local c = camera_c('saved'); c:setZoom(2); c:save('" + name + "')\n"
                           "loaded = camera_c:load('" + name + "')\n"
                           "assert(tolua.type(loaded) == 'camera_c' and loaded:getZoom() == 2 and loaded:getName() == 'saved')\n"
                           "assert(not pcall(light_c.load, light_c, '" + name + "'), 'a camera is no light')"));
  EXPECT_NE("", script.run("camera_c:load('engine_script_missing.cam')"));

  std::ofstream(name, std::ios::binary | std::ios::trunc) << "not an object stream";
  EXPECT_NE("", script.run("camera_c:load('" + name + "')"));

  const std::string packName = "engine_script_pack.dpk";
  {
    const std::string image = pack_builder_c().add("inside.cam", "x").build();
    std::ofstream(packName, std::ios::binary).write(image.data(), image.size());
  }
  {
    dpk_fs_c pack(packName.c_str(), &disk);
    vfs_c::setCurrent(&pack);
    EXPECT_NE("", script.run("entity_c('e'):save('inside.cam')"));
    vfs_c::setCurrent(&disk);
  }
  vfs_c::setCurrent(previous);
  std::remove(name.c_str());
  std::remove(packName.c_str());
}

TEST_F(EngineScript, TheThirtyUserTypesAndTheirReadOnlyTwins)
{
  lua_State* state = luaL_newstate();
  tolua_open(state);
  registerEngineTypes(state);
  for (const char* name :
       {"vec2_c", "hpb_c", "renderer_c", "vec4_c", "material_c", "emitter_c", "flare_c", "sprite_c", "vec3_c",
        "aggregate_c", "rigged_object_c", "shader_c", "bone_c", "color_c", "animation_c", "quat_c", "light_c",
        "mat3x3_c", "null_object_c", "aa_box_c", "surface_c", "camera_c", "scene_c", "model_c", "projector_c",
        "mat4x3_c", "terrain_c", "mat4x4_c", "geom_object_c", "entity_c"}) {
    for (const std::string& type : {std::string(name), "const " + std::string(name)}) {
      luaL_getmetatable(state, type.c_str());
      EXPECT_TRUE(lua_istable(state, -1)) << type;
      lua_pop(state, 1);
    }
  }
  lua_close(state);
}
