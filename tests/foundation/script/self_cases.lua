-- Methods and field accessors of every class of the math and colour packages, called with a self
-- that is missing, nil, of another kind or of another class: each call is a script error that
-- names argument #1, never a crash. The read-only form of a class is a valid self for it.
-- readOnly (set by the C++ side) maps each class name to a read-only value of that class.

local classes = {
  vec2_c = vec2_c, vec3_c = vec3_c, vec4_c = vec4_c, mat3x3_c = mat3x3_c, mat4x3_c = mat4x3_c,
  mat4x4_c = mat4x4_c, hpb_c = hpb_c, ypr_c = ypr_c, quat_c = quat_c, color_c = color_c,
  hsv_c = hsv_c,
}

-- Another class for each, with the same size where there is one (a read of the wrong class
-- would stay inside the value and go unseen without the test of self).
local other = {
  vec2_c = "vec3_c", vec3_c = "hpb_c", vec4_c = "quat_c", mat3x3_c = "mat4x3_c",
  mat4x3_c = "mat3x3_c", mat4x4_c = "mat3x3_c", hpb_c = "vec3_c", ypr_c = "hpb_c",
  quat_c = "vec4_c", color_c = "hsv_c", hsv_c = "color_c",
}

-- Everything callable with a self: methods, the operators of the runtime (.eq, .mul, .geti,
-- .seti) and the field accessors.
local function membersOf(class)
  local members = {}
  for name, value in pairs(class) do
    if type(value) == "function" and string.sub(name, 1, 2) ~= "__" and name ~= "new"
        and name ~= "new_local" and name ~= ".call" and name ~= ".collector" then
      members[#members + 1] = {name, value}
    end
  end
  for _, accessors in ipairs {".get", ".set"} do
    for field, value in pairs(class[accessors] or {}) do
      members[#members + 1] = {accessors .. "." .. field, value}
    end
  end
  table.sort(members, function(a, b) return a[1] < b[1] end)
  return members
end

local function badSelves(name)
  local foreign = classes[other[name]]
  return {
    {"nil", function(f) return f(nil) end},
    {"nil with arguments", function(f) return f(nil, classes[name](), 1, 2) end},
    {"nothing", function(f) return f() end},
    {"a number", function(f) return f(5) end},
    {"a string", function(f) return f("vec3_c") end},
    {"a table", function(f) return f({}) end},
    {"the class table", function(f) return f(classes[name]) end},
    {"another class", function(f) return f(foreign()) end},
    {"another class's read-only form", function(f) return f(readOnly[other[name]]) end},
  }
end

local refusals = {}
for name, class in pairs(classes) do
  for _, member in ipairs(membersOf(class)) do
    for _, bad in ipairs(badSelves(name)) do
      refusals[#refusals + 1] = {name .. "." .. member[1] .. " with " .. bad[1] .. " as self", function()
        local message = errorOf(bad[2], member[2])
        return contains(message, "argument #1 is")
      end}
    end
  end
end
table.sort(refusals, function(a, b) return a[1] < b[1] end)
runCases(refusals)

-- The read-only form passes the test of self: whatever else a call says, it is not about self.
local readOnlyCalls = {}
for name, class in pairs(classes) do
  for _, member in ipairs(membersOf(class)) do
    readOnlyCalls[#readOnlyCalls + 1] = {name .. "." .. member[1] .. " on a read-only value", function()
      local message = errorOf(member[2], readOnly[name], classes[name]())
      return not contains(message, "argument #1 is")
    end}
  end
end
table.sort(readOnlyCalls, function(a, b) return a[1] < b[1] end)
runCases(readOnlyCalls)

runCases {
  {"the crashes that were seen", function()
    return contains(errorOf(function() vec3_c.normalize(nil) end), "argument #1 is 'nil'")
       and contains(errorOf(function() vec3_c.rotate(nil, quat_c()) end), "argument #1 is 'nil'")
       and contains(errorOf(function() color_c.saturate(nil) end), "argument #1 is 'nil'")
       and contains(errorOf(function() return vec3_c[".get"].x(nil) end), "argument #1 is 'nil'")
  end},
  {"a read-only row takes the overload its arguments ask for", function()
    local row = mat3x3_c(1, 0, 0, 0, 1, 0, 0, 0, 1)[1]
    row:rotate(quat_c(vec3_c(0, 0, 1), PI / 2))  -- the quaternion form, not the axis index form
    local scaled = mat3x3_c(1, 2, 3, 4, 5, 6, 7, 8, 9)[3]
    scaled:setProduct(scaled, 2)
    return near(row.x, 0) and near(row.y, 1) and near(row.z, 0)
       and scaled.x == 14 and scaled.y == 16 and scaled.z == 18
  end},
  {"the imaginary part of a quaternion is its own storage", function()
    local q = quat_c(1, 3, 0, 4)
    q:getIm():normalize()
    return q.a == 1 and near(q.b, 0.6) and q.c == 0 and near(q.d, 0.8)
  end},
}

-- The class tables are the runtime's metatables, so its events (__index, __gc, ...) and the
-- collector are in reach of scripts. Called with anything, they never crash; afterwards the
-- classes still work.
local function argumentLists(name)
  local class = classes[name]
  local foreign = classes[other[name]]
  return {
    {}, {nil}, {5}, {"x"}, {{}}, {class}, {foreign()}, {nil, 1}, {5, 5}, {{}, "x", 1},
    {setmetatable({}, {}), "x"}, {setmetatable({}, class), 1, 2}, {class(), "x", 1},
    {class(), 1, class()}, {class(), nil, 1}, {class(), class()}, {readOnly[name], "x", 1},
  }
end

local eventCalls = {}
for name, class in pairs(classes) do
  for entry, value in pairs(class) do
    if type(value) == "function" and (string.sub(entry, 1, 2) == "__" or entry == ".call"
        or entry == ".collector") then
      eventCalls[#eventCalls + 1] = {name .. "." .. entry .. " called by a script", function()
        for _, arguments in ipairs(argumentLists(name)) do pcall(value, unpack(arguments, 1, 3)) end
        local kept = classes[name]()
        pcall(class[".collector"], kept)
        return errorOf(function() return kept == kept end) == nil
      end}
    end
  end
end
table.sort(eventCalls, function(a, b) return a[1] < b[1] end)
runCases(eventCalls)

runCases {
  {"a collector called by a script deletes nothing", function()
    local v = vec3_c(1, 2, 3)
    vec3_c[".collector"](v)
    getmetatable(v)[".collector"](v)
    collectgarbage("collect")
    return v.x == 1 and v.z == 3
  end},
  {"a value collected early is dead, and collected once", function()
    local v, owned = vec3_c(1, 2, 3), vec3_c:new(4, 5, 6)
    vec3_c.__gc(v)
    getmetatable(owned).__gc(owned)
    vec3_c.__gc(v)
    local dead = contains(errorOf(function() return v.x end), "'live vec3_c' expected")
       and contains(errorOf(function() v:normalize() end), "argument #1")
       and contains(errorOf(function() return owned:getMagnitude() end), "argument #1")
    collectgarbage("collect")
    local fresh = vec3_c(7, 8, 9)
    return dead and fresh.x == 7 and fresh.z == 9
  end},
  {"a value collected early is refused as an argument too", function()
    local v = vec3_c(1, 2, 3)
    vec3_c.__gc(v)
    local w = vec3_c(0, 0, 0)
    return contains(errorOf(function() w:setSum(v, v) end), "argument #2")
       and contains(errorOf(function() w:setSum(vec3_c(1, 1, 1), v) end), "argument #3")
       and contains(errorOf(function() w:setCrossProduct(v, w) end), "argument #2")
       and w.x == 0
  end},
  {"a reference into a value is not the collector's", function()
    local q = quat_c(1, 2, 3, 4)
    local im = q:getIm()
    vec3_c.__gc(im)
    collectgarbage("collect")
    return im.x == 2 and q.d == 4
  end},
  {"the classes still work after the runtime's events were called with anything", function()
    local m = mat3x3_c(1, 2, 3, 4, 5, 6, 7, 8, 9)
    m[2] = vec3_c(-4, -5, -6)
    local v = vec3_c(3, 4, 0)
    v.z = 12
    return v:getMagnitude() == 13 and m[2].y == -5 and m.g == -6 and color_c(0.5).g == 0.5
  end},
}

-- What the runtime's table tolua offers scripts: retyping and ownership calls that stay inside
-- the value, and nothing that writes a peer table or into an argument of any kind.
runCases {
  {"tolua.cast moves along the class tree only", function()
    local v, q = vec3_c(1, 2, 3), quat_c(1, 2, 3, 4)
    return rawequal(tolua.cast(v, "vec3_c"), v) and rawequal(tolua.cast(v, "const vec3_c"), v)
       and tolua.cast(v, "hpb_c") == nil and tolua.cast(q, "vec4_c") == nil
       and tolua.cast(v, "no such class") == nil and tolua.cast(v, "tolua_ubox") == nil
       and tolua.cast(readOnly.vec3_c, "vec3_c") == nil
       and tolua.cast(5, "vec3_c") == nil and tolua.cast(nil, "vec3_c") == nil
       and tolua.cast({}, "vec3_c") == nil and tolua.cast(v) == nil and tolua.cast(v, 5) == nil
       and tolua.cast(newproxy(true), "vec3_c") == nil
       and v.x == 1 and q.d == 4
  end},
  {"tolua.cast of a value collected early gives nil", function()
    local v = vec3_c(1, 2, 3)
    vec3_c.__gc(v)
    return tolua.cast(v, "vec3_c") == nil
  end},
  {"tolua.takeownership takes only what the script made with new", function()
    local made = vec3_c:new(1, 2, 3)
    local taken = tolua.takeownership(made)
    local again = tolua.takeownership(made)
    local q = quat_c(1, 2, 3, 4)
    local z = readOnly.vec3_c.z
    local refused = not tolua.takeownership(vec3_c(1, 2, 3)) and not tolua.takeownership(q:getIm())
       and not tolua.takeownership(readOnly.vec3_c) and not tolua.takeownership(mat3x3_c()[1])
       and not tolua.takeownership(5) and not tolua.takeownership(newproxy(true))
    made = nil
    collectgarbage("collect")
    return taken and not again and refused and q:getIm().z == 4 and readOnly.vec3_c.z == z
  end},
  {"tolua.releaseownership sees values of a class only", function()
    return not tolua.releaseownership(5) and not tolua.releaseownership(newproxy(true))
       and not tolua.releaseownership({}) and tolua.type(vec3_c()) == "vec3_c"
  end},
  {"the cache of values in a class table, overwritten by a script, is put back", function()
    local q = quat_c(1, 2, 3, 4)
    local im = q:getIm()
    local cache = rawget(vec3_c, "tolua_ubox")
    local small = vec2_c(5, 6)
    for key, value in pairs(cache) do
      if rawequal(value, im) then cache[key] = small end
    end
    im = nil
    local again = q:getIm()
    local kept = not rawequal(again, small) and again.z == 4 and small.y == 6
    vec3_c.tolua_ubox = 5
    rawset(mat3x3_c, "tolua_ubox", nil)
    local v, m = vec3_c(1, 2, 3), mat3x3_c(1, 2, 3, 4, 5, 6, 7, 8, 9)
    return kept and v.z == 3 and m[3].z == 9
  end},
  {"the runtime's events called with a bare userdata do nothing", function()
    vec3_c.__gc(newproxy())
    vec3_c[".collector"](newproxy())
    vec3_c.__gc(newproxy(true))
    return vec3_c(1, 2, 3).y == 2
  end},
  {"peer tables and inheritance are out of the scripts' reach", function()
    return tolua.setpeer == nil and tolua.inherit == nil
  end},
  {"a reference into a quaternion keeps it alive whatever its peer table holds", function()
    local im = quat_c(1, 3, 0, 4):getIm()
    local peer = tolua.getpeer(im)
    if peer then for key in pairs(peer) do peer[key] = nil end end
    collectgarbage("collect")
    local other = quat_c(9, 9, 9, 9)
    im.x = im.x + 1
    return im.x == 4 and im.z == 4 and other.a == 9
  end},
}
