-- Registration, the rules every bound function follows, boxes and animations.

-- The 21 classes of the global table, in order, with their bases.
local classes = {
  {"aa_box_c"}, {"animation_c"}, {"entity_c", "animation_c"}, {"projector_c", "entity_c"},
  {"camera_c", "projector_c"}, {"light_c", "projector_c"}, {"material_c", "animation_c"},
  {"shader_c"}, {"surface_c", "material_c"}, {"model_c"}, {"null_object_c", "entity_c"},
  {"aggregate_c", "null_object_c"}, {"scene_c", "aggregate_c"}, {"geom_object_c", "null_object_c"},
  {"bone_c", "entity_c"}, {"rigged_object_c", "geom_object_c"}, {"sprite_c", "null_object_c"},
  {"flare_c", "sprite_c"}, {"emitter_c", "null_object_c"}, {"terrain_c", "null_object_c"},
  {"renderer_c"},
}

local function baseOf(class)
  local meta = getmetatable(class)
  for _, entry in ipairs(classes) do
    if meta == _G[entry[1]] then return entry[1] end
  end
  return nil
end

runCases {
  {"the 21 classes with their bases", function()
    for _, entry in ipairs(classes) do
      local class = _G[entry[1]]
      if type(class) ~= "table" then error(entry[1] .. " missing") end
      if baseOf(class) ~= entry[2] then error(entry[1] .. " has base " .. tostring(baseOf(class))) end
    end
    return true
  end},
  {"every class but the renderer has new, new_local and the call; every class but the box has delete", function()
    for _, entry in ipairs(classes) do
      local class = _G[entry[1]]
      local constructs = type(class.new) == "function" and type(class.new_local) == "function"
      if constructs ~= (entry[1] ~= "renderer_c") then error(entry[1] .. " constructors") end
      if (type(class.delete) == "function") ~= (entry[1] ~= "aa_box_c") then error(entry[1] .. " delete") end
    end
    return true
  end},
  {"objects made by name are of their class", function()
    for _, entry in ipairs(classes) do
      local name = entry[1]
      if name ~= "aa_box_c" and name ~= "renderer_c" then
        local made = _G[name]("x")
        if tolua.type(made) ~= name then error(name .. " made as " .. tolua.type(made)) end
      end
    end
    return tolua.type(entity_c("e")) == "entity_c"
  end},
  {"constants are numbers in the class tables, each with its value", function()
    local constants = {
      light_c = {TYPE_DISTANT = 1, TYPE_POINT = 2, TYPE_SPOT = 4},
      model_c = {TYPE_GEOMETRY_DATA = 0, TYPE_INSTANCE_DATA = 1, TYPE_SECONDARY_DATA = 2, TYPE_SHADOW_VOLUME = 3},
      emitter_c = {MODE_ERUPTION = 131072, MODE_EXPLOSION = 262144, TYPE_DISC = 524288, TYPE_CIRCLE = 1048576,
                   TYPE_SPHERE = 2097152, CS_WORLD = 67108864, CS_LOCAL = 134217728},
      terrain_c = {QUAD_FRONT_LEFT = 0, QUAD_FRONT_RIGHT = 1, QUAD_BACK_LEFT = 2, QUAD_BACK_RIGHT = 3,
                   MAP_COLOR_Y = 0, MAP_DETAIL_Y = 1, MAP_DETAIL_X = 2, MAP_DETAIL_Z = 3},
    }
    for class, values in pairs(constants) do
      for name, value in pairs(values) do
        if rawget(_G[class], name) ~= value then
          error(class .. "." .. name .. " is " .. tostring(rawget(_G[class], name)))
        end
      end
    end
    -- No class has constants of another, its base's included.
    for _, entry in ipairs(classes) do
      for name, value in pairs(_G[entry[1]]) do
        if type(value) == "number" and not (constants[entry[1]] and constants[entry[1]][name]) then
          error(entry[1] .. "." .. name .. " is a constant of no such class")
        end
      end
    end
    return entity_c.TYPE_POINT == nil and null_object_c.TYPE_DISC == nil
  end},
  {"tolua keeps only type", function()
    local names = {}
    for name in pairs(tolua) do names[#names + 1] = name end
    return #names == 1 and names[1] == "type"
  end},
}

runCases {
  {"an animation without a name or with the empty one is (unnamed)", function()
    return animation_c:new():getName() == "(unnamed)" and animation_c(""):getName() == "(unnamed)"
       and animation_c(nil):getName() == "(unnamed)" and entity_c:new_local():getName() == "(unnamed)"
  end},
  {"rename with nil gives the empty name", function()
    local a = animation_c("a")
    a:rename(nil)
    local emptied = a:getName() == ""
    a:rename(12)
    return emptied and a:getName() == "12"
  end},
  {"time offset and time", function()
    local a = animation_c("a")
    a:setTimeOffset(-2.5)
    a:setTime(1)
    return a:getTimeOffset() == -2.5 and a:getTime() == 3.5 and a:countControllers() == 0
       and a:getClassName() == "animation_c"
  end},
  {"clone pushes the copy as the class that clones", function()
    local c = camera_c("c")
    c:setZoom(2)
    local copy = c:clone()
    local e = entity_c("e"):clone()
    return tolua.type(copy) == "camera_c" and copy:getZoom() == 2 and copy:getName() == "c"
       and tolua.type(e) == "entity_c" and rawequal(copy, c) == false
  end},
}

runCases {
  {"the class call with one vector is the extent form", function()
    local b = aa_box_c(vec3_c(2, 4, 6))
    local lo, hi = b:getMinimum(), b:getMaximum()
    return lo.x == -1 and lo.y == -2 and lo.z == -3 and hi.x == 1 and hi.y == 2 and hi.z == 3
  end},
  {"two vectors are the corners", function()
    local b = aa_box_c(vec3_c(0, 0, 0), vec3_c(1, 1, 1))
    return b:getVolume() == 1 and b:getSurfaceArea() == 6 and near(b:getDiagonal(), math.sqrt(3))
       and b:isValid()
  end},
  {"new with one vector is the extent form too", function()
    local b = aa_box_c:new(vec3_c(2, 2, 2))
    return b:getMinimum().x == -1 and b:getMaximum().z == 1
  end},
  {"after invalidate a box is not valid", function()
    local b = aa_box_c(vec3_c(1, 1, 1))
    b:invalidate()
    return b:isValid() == false
  end},
  {"a minimum view follows setMinimum", function()
    local b = aa_box_c(vec3_c(2, 2, 2))
    local lo = b:getMinimum()
    b:setMinimum(vec3_c(-5, -6, -7))
    return lo.x == -5 and lo.y == -6 and lo.z == -7
  end},
  {"box and minimum view are apart though they share an address", function()
    local b = aa_box_c(vec3_c(2, 2, 2))
    local lo = b:getMinimum()
    return tolua.type(b) == "aa_box_c" and tolua.type(lo) == "const vec3_c" and b:isValid()
  end},
  {"extent, centre and the setters", function()
    local b = aa_box_c(vec3_c(0, 0, 0), vec3_c(2, 4, 6))
    local extent, centre = b:getExtent(), b:getCenter()
    b:setCenter(vec3_c(10, 10, 10))
    local moved = b:getMinimum().x == 9 and b:getMaximum().z == 13
    b:setExtent(vec3_c(4, 4, 4))
    b:set(b:getMaximum(), vec3_c(9, 9, 9))
    return extent.x == 2 and extent.z == 6 and centre.y == 2 and moved
       and tolua.type(extent) == "vec3_c" and b:getMinimum().x == 2 and b:getMaximum().x == 9
  end},
  {"a view keeps its box alive", function()
    local lo = aa_box_c(vec3_c(2, 4, 6)):getMinimum()
    collectgarbage("collect")
    local other = aa_box_c(vec3_c(8, 8, 8))
    return lo.x == -1 and lo.y == -2 and lo.z == -3
  end},
}
