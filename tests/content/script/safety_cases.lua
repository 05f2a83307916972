-- Chunks that misuse the package: each call is a script error, false or nil, never a crash or a
-- read of freed memory (the sanitizers watch). this is a surface holding its own shader; a
-- recording renderer is current.

local classNames = {
  "aa_box_c", "animation_c", "entity_c", "projector_c", "camera_c", "light_c", "material_c",
  "shader_c", "surface_c", "model_c", "null_object_c", "aggregate_c", "scene_c", "geom_object_c",
  "bone_c", "rigged_object_c", "sprite_c", "flare_c", "emitter_c", "terrain_c", "renderer_c",
}

-- A value of another class for each (same family where there is one).
local function foreign(name)
  if name == "shader_c" or name == "aa_box_c" or name == "renderer_c" or name == "model_c" then
    return entity_c("other")
  end
  if name == "material_c" or name == "surface_c" then return camera_c("other") end
  if name == "animation_c" then return shader_c("other.fx") end
  return material_c("other")
end

-- The methods of a class: everything but the constructors and the class functions (load,
-- import, getCurrent and the builders create...), which take no self.
local function methodsOf(class)
  local methods = {}
  for name, value in pairs(class) do
    if type(value) == "function" and string.sub(name, 1, 1) ~= "_" and string.sub(name, 1, 1) ~= "."
        and name ~= "new" and name ~= "new_local" and name ~= "getCurrent" and name ~= "load"
        and name ~= "import"
        and string.sub(name, 1, 6) ~= "create" then
      methods[#methods + 1] = {name, value}
    end
  end
  table.sort(methods, function(a, b) return a[1] < b[1] end)
  return methods
end

local badSelves = {
  {"nil", function() return nil end},
  {"a number", function() return 5 end},
  {"a string", function() return "entity_c" end},
  {"a table", function() return {} end},
  {"another class", foreign},
}

local refusals = {}
for _, name in ipairs(classNames) do
  for _, method in ipairs(methodsOf(_G[name])) do
    for _, bad in ipairs(badSelves) do
      -- delete of a value that is no object does nothing (binding_defaults_test.cpp)
      if method[1] ~= "delete" or bad[1] == "another class" then
        refusals[#refusals + 1] = {name .. "." .. method[1] .. " with " .. bad[1] .. " as self", function()
          return contains(errorOf(method[2], bad[2](name), 1, 2), "argument #1")
        end}
      end
    end
    if method[1] ~= "delete" then
      refusals[#refusals + 1] = {name .. "." .. method[1] .. " without self", function()
        return contains(errorOf(method[2]), "argument #1")
      end}
    end
  end
end
runCases(refusals)

local r = renderer_c:getCurrent()

runCases {
  {"a wrong-class object argument is a script error", function()
    local e = entity_c("e")
    return errorOf(function() e:setTranslation(color_c(1, 2, 3)) end) ~= nil
       and errorOf(function() this:setShader(entity_c("x")) end) ~= nil
       and errorOf(function() e:setParent(material_c("m")) end) ~= nil
       and errorOf(function() r:clearBuffers(vec3_c(0, 0, 0), 1, true, true, true) end) ~= nil
       and errorOf(function() shader_c("s"):setParameter("a", entity_c("x")) end) == nil
  end},
  {"nil where an object is required is a script error", function()
    local e = entity_c("e")
    return errorOf(function() e:setTranslation(nil) end) ~= nil
       and errorOf(function() e:setTranslation() end) ~= nil
       and errorOf(function() aa_box_c(nil) end) ~= nil
       and errorOf(function() r:clearBuffers(nil, 1, true, true, true) end) ~= nil
       and errorOf(function() light_c("l"):setColor(nil) end) ~= nil
  end},
  {"none where the tables give it a meaning is accepted, nil or left out", function()
    local e = entity_c("e")
    local s = surface_c("s")
    s:setShader("first.fx")
    local removedByNil = errorOf(function() s:setShader(nil) end) == nil and s:getShader() == nil
    s:setShader("second.fx")
    local removedByNothing = errorOf(function() s:setShader() end) == nil and s:getShader() == nil
    return e:setParent(nil) == false and e:setParent() == false and removedByNil and removedByNothing
  end},
  {"huge and odd numbers are truncated, never undefined", function()
    local l = light_c("l")
    l:setType(1e300)
    local c = material_c("m")
    return this.getChild == nil and entity_c("e"):getChild(1e300) == nil and entity_c("e"):getChild(0 / 0) == nil
       and c:setColorMap(1e300, "x.png") == false and c:setColorMap(-1e300, "x.png") == false
       and l:getType() == 1
  end},
}

runCases {
  {"delete refuses the renderer", function()
    return contains(errorOf(function() r:delete() end), "renderer")
       and rawequal(renderer_c:getCurrent(), r) and r:getDPI() == 96
  end},
  {"delete refuses this", function()
    return contains(errorOf(function() this:delete() end), "not made by this script")
       and this:getName() == "item"
  end},
  {"delete refuses a shader a surface holds and an object from a getter", function()
    local own = this:getShader()
    local s = surface_c("s")
    local given = shader_c("given.fx")
    s:setShader(given)
    return contains(errorOf(function() own:delete() end), "delete refused")
       and contains(errorOf(function() given:delete() end), "held")
       and own:getClassName() == "shader_c" and given:countParameters() == 0
  end},
  {"a deleted value is dead as self and as argument", function()
    local e, s, m = entity_c:new("e"), shader_c("s.fx"), material_c("m")
    local p = e:getTranslation()
    e:delete()
    s:delete()
    m:delete()
    local surface = surface_c("s")
    return contains(errorOf(function() return e:getName() end), "argument #1")
       and errorOf(function() e:delete() end) ~= nil
       and errorOf(function() surface:setShader(s) end) ~= nil
       and errorOf(function() entity_c("x"):setParent(e) end) ~= nil
       and errorOf(function() return m:getOpacity() end) ~= nil
       and p.x == 0 and surface:getShader() == nil
  end},
  {"a replaced shader's value is dead, whether made here or obtained", function()
    local s = surface_c("s")
    local first = shader_c:new("first.fx")
    s:setShader(first)
    s:setShader("second.fx")
    local second = s:getShader()
    s:setShader(nil)
    local own = this:getShader()
    this:setShader("replacement.fx")
    return errorOf(function() return first:countParameters() end) ~= nil
       and errorOf(function() return second:getClassName() end) ~= nil
       and errorOf(function() return own:countParameters() end) ~= nil
       and errorOf(function() this:setShader(own) end) ~= nil
       and this:getShader():countParameters() == 0
  end},
  {"a view of a collected local entity is still readable", function()
    local p = entity_c("e"):getTranslation()
    local q = aa_box_c(vec3_c(2, 2, 2)):getMaximum()
    collectgarbage("collect")
    local e = entity_c("x")
    local lo = aa_box_c(vec3_c(4, 4, 4))
    local view = lo:getMinimum()
    aa_box_c.__gc(lo)
    entity_c.__gc(e)
    collectgarbage("collect")
    return p.x == 0 and q.x == 1 and view.x == -2
       and errorOf(function() return e:getName() end) ~= nil
  end},
  {"the runtime's retyping and ownership calls are gone", function()
    return tolua.cast == nil and tolua.takeownership == nil and tolua.releaseownership == nil
       and tolua.setpeer == nil and tolua.getpeer == nil
       and errorOf(function() tolua.takeownership(this) end) ~= nil
  end},
  {"the class's collector called by a script deletes nothing it should not", function()
    entity_c[".collector"](entity_c("e"))
    surface_c.__gc(this)
    shader_c.__gc(this:getShader())
    local n = entity_c:new("n")
    entity_c.__gc(n)
    return this:getName() == "item" and this:getShader():countParameters() == 0 and n:getName() == "n"
  end},
  {"save refuses paths outside the data", function()
    local e = entity_c("e")
    return errorOf(function() e:save("../x") end) ~= nil and errorOf(function() e:save("/x") end) ~= nil
       and errorOf(function() e:save("c:x") end) ~= nil and errorOf(function() e:save("\\x") end) ~= nil
       and errorOf(function() e:save(nil) end) ~= nil
       and errorOf(function() camera_c:load("../x") end) ~= nil
       and errorOf(function() light_c:load("/etc/passwd") end) ~= nil
       and errorOf(function() null_object_c:import("../x") end) ~= nil
  end},
  {"setDPI takes any resolution from 1 up; the viewport's resolution stops at the largest int", function()
    local w, h = r:getScreenSize()
    r:setScreenSize(1024, 768)
    r:setWindowSize(1024, 768)
    r:setViewport(0, 0, 1, 1)
    local big = errorOf(function() r:setDPI(2 ^ 31 - 1) end)
    local top = r:getDPI()
    -- 1024 x (2^31 - 1) / 1024 rounds past the largest int.
    local x, y = r:getResolution()
    r:setDPI(262144)
    local x2, y2 = r:getResolution()
    r:setDPI(96)
    r:setScreenSize(w, h)
    return big == nil and top == 2 ^ 31 - 1 and x == 2 ^ 31 - 1 and y == 2 ^ 31 - 1 and x2 == 262144 and y2 == 262144
  end},
  {"the largest sizes at the largest resolution stay in range", function()
    local w, h = r:getScreenSize()
    r:setScreenSize(2 ^ 31 - 1, 1e300)
    r:setWindowSize(2 ^ 31 - 1, 2 ^ 31 - 1)
    r:setViewport(0, 0, 1e30, 1e30, 0 / 0)
    r:setDPI(1000)
    local x, y = r:getResolution()
    local sw, sh = r:getScreenSize()
    r:setDPI(96)
    r:setScreenSize(w, h)
    return x > 2e9 and y == 0 and sw == 2 ^ 31 - 1 and sh == 0
  end},
}

-- Last: these overwrite the runtime's entries of class tables (put back at the next push).
runCases {
  {"a replaced cache table still leaves replaced shaders and deleted objects dead", function()
    local s = surface_c("s")
    local first = shader_c:new("first.fx")
    local e = entity_c:new("e")
    shader_c.tolua_ubox = {}
    animation_c.tolua_ubox = {}
    entity_c.tolua_ubox = 5
    s:setShader(first)
    s:setShader("second.fx")
    e:delete()
    return errorOf(function() return first:countParameters() end) ~= nil
       and errorOf(function() return e:getName() end) ~= nil
       and s:getShader():countParameters() == 0 and entity_c("after"):getName() == "after"
  end},
}
