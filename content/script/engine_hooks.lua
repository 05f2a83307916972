-- Hooks of the binding generator for the engine package (vo_script_package ... HOOKS). The shared
-- hooks of every package run first; what this file adds for the engine's scene objects:
--  * liveness: every object argument, including the overload tests, refuses a value whose object
--    is gone (a deleted value, a shader its surface replaced) with a script error, as the shared
--    test of self does; nil still reads as none where the argument is a pointer.
--  * objects the state makes: the constructors (new, new_local, the class call), clone, load and the builders
--    hand their result to engineScriptMade, which lists it for the state (engine_objects.h).
--    Only the math values and aa_box_c keep the shared adoption of values made by new.
--  * views: a method that returns a reference to a value its object keeps (a position, a colour,
--    a matrix, a box corner) keeps the object's script value alive while the view lives, and the
--    object itself until the state closes (engineKeepOwnerAlive).
--  * strict text: variant 10 of shader_c:setParameter takes only a value of string type as the
--    file name (the runtime's string test passes numbers, which belong to the float variant).
--    The file variants of scene_c's addPreprocess and addPostprocess keep the runtime's test: a
--    number names the effect file by its text, as for surface_c:setShader.
--  * delete: no object (nil, missing, or a value that is no object) does nothing; the test of
--    self would refuse it.

dofile(_extra_parameters.shared_hooks)

-- The scene classes whose objects the engine objects list tracks (every class of the package but
-- aa_box_c and renderer_c, which the state never makes).
local trackedClasses = {
  animation_c = true, entity_c = true, projector_c = true, camera_c = true, light_c = true,
  material_c = true, shader_c = true, surface_c = true, model_c = true, null_object_c = true,
  aggregate_c = true, scene_c = true, geom_object_c = true, bone_c = true, rigged_object_c = true,
  sprite_c = true, flare_c = true, emitter_c = true, terrain_c = true,
}

-- Functions that return an object the state made (besides the constructors).
local makers = {
  clone = true, engineLoadCamera = true, engineLoadLight = true, engineLoadNullObject = true,
  engineImportNullObject = true,
  engineLoadAggregate = true, engineLoadScene = true, engineLoadGeomObject = true,
  engineLoadRiggedObject = true, engineLoadSprite = true, engineLoadFlare = true,
  engineLoadEmitter = true, engineCreateQuad = true, engineCreateBox = true,
  engineCreateSphere = true, engineCreateCylinder = true, engineCreateCone = true,
  engineCreateTorus = true, engineCreateTeapot = true, engineCreateShadowVolume = true, engineCloneModel = true,
}

-- Functions whose string argument (at the given stack index) must be a string, not a number.
local strictText = {
  engineSetTextureParameter = 3,
}

-- Every object type of the package is tested through engineIsLiveUsertype.
for _, name in ipairs {
  "vec2_c", "hpb_c", "renderer_c", "vec4_c", "material_c", "emitter_c", "flare_c", "sprite_c",
  "vec3_c", "aggregate_c", "rigged_object_c", "shader_c", "bone_c", "color_c", "animation_c",
  "quat_c", "light_c", "mat3x3_c", "null_object_c", "aa_box_c", "surface_c", "camera_c",
  "scene_c", "model_c", "projector_c", "mat4x3_c", "terrain_c", "mat4x4_c", "geom_object_c",
  "entity_c",
} do
  _is_functions[name] = "engineIsLiveUsertype"
  _is_functions["const " .. name] = "engineIsLiveUsertype"
end

local function isStatic(f)
  local _, _, static = string.find(f.mod, "^%s*(static)")
  return static ~= nil
end

local function returnsView(f)
  return f:inclass() and f.name ~= "new" and not isStatic(f) and f.ptr == "&" and
         isbasic(f.type) == nil
end

local function makesObject(f)
  if not f:inclass() then return false end
  if f.name == "new" then return trackedClasses[f.parent.type] == true end
  return makers[f.name] == true
end

local adoptLine = "  scriptAdoptUnowned(tolua_S, lua_gettop(tolua_S));"

local sharedPostCall = post_call_hook

function post_call_hook(f)
  local plainOutput = output
  local tracked = makesObject(f)
  output = function(...)
    local first = ...
    if tracked and first == adoptLine then return end
    plainOutput(...)
  end
  local ok, failure = pcall(sharedPostCall, f)
  output = plainOutput
  if not ok then error(failure, 0) end
  if tracked then
    output("  engineScriptMade(tolua_S, lua_gettop(tolua_S));")
  elseif returnsView(f) then
    output("  engineKeepOwnerAlive(tolua_S, lua_gettop(tolua_S), 1);")
  end
end

local sharedFunctionSupcode = classFunction.supcode

-- The first line of every delete: no object (nil, a missing argument or a value that is no object
-- at all) leaves before any test of self.
local deleteNone = " if (!lua_isuserdata(tolua_S,1)) return 0;"

function classFunction:supcode(local_constructor)
  local deletes = self.lname == "delete" and self:inclass()
  if not strictText[self.name] and not deletes then
    return sharedFunctionSupcode(self, local_constructor)
  end
  local plainOutput = output
  local opened = false
  output = function(first, ...)
    if deletes and not opened and first == "{" and #{...} == 0 then
      opened = true
      plainOutput(first)
      plainOutput(deleteNone)
      return
    end
    if strictText[self.name] and type(first) == "string" then
      local index = strictText[self.name]
      first = string.gsub(first, "!tolua_iscppstring%(tolua_S," .. index .. ",",
                          "!engineIsStringValue(tolua_S," .. index .. ",")
    end
    plainOutput(first, ...)
  end
  local ok, failure = pcall(sharedFunctionSupcode, self, local_constructor)
  output = plainOutput
  if not ok then error(failure, 0) end
end

local sharedPreOutput = pre_output_hook

function pre_output_hook(package)
  sharedPreOutput(package)
  output('#include "content/script/engine_objects.h"\n')
end
