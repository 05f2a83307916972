-- Cases of the math classes and the global math functions.

local function vec3Is(v, x, y, z, tolerance)
  return near(v.x, x, tolerance) and near(v.y, y, tolerance) and near(v.z, z, tolerance)
end

local function tableIs(t, x, y, z)
  return near(t[1], x) and near(t[2], y) and near(t[3], z)
end

-- Products left for the C++ side to compare with its own.
local function elements(m, names)
  local result = {}
  for n, name in ipairs(names) do result[n] = m[name] end
  return result
end
local names33 = {"a", "b", "c", "e", "f", "g", "i", "j", "k"}
local names43 = {"a", "b", "c", "e", "f", "g", "i", "j", "k", "x", "y", "z"}
local names44 = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "x", "y", "z", "w"}
local a44 = mat4x4_c(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16)
local b44 = mat4x4_c(0.5, -1, 2, 0, 3, 0.25, -2, 1, 1, 1, 1, 1, -4, 2, 0, 0.5)
product44 = elements(a44 * b44, names44)
local a43 = mat4x3_c(1, 0, 0, 0, 0, 1, 0, -1, 0, 5, 6, 7)
local b43 = mat4x3_c(2, 0, 0, 0, 3, 0, 0, 0, 4, -1, -2, -3)
product43 = elements(a43 * b43, names43)
local a33 = mat3x3_c(1, 2, 3, 4, 5, 6, 7, 8, 10)
local b33 = mat3x3_c(-1, 0.5, 2, 3, 1, 0, 0, 2, -2)
product33 = elements(a33 * b33, names33)
local moved = vec3_c()
moved:setProduct(vec3_c(1, 2, 3), a43)
point43 = {moved.x, moved.y, moved.z}

runCases {
  -- constructors and overload chains
  {"call form, new_local and new agree", function()
    local a, b, c = vec3_c(1, 2, 3), vec3_c:new_local(1, 2, 3), vec3_c:new(1, 2, 3)
    return a == b and b == c and a.x == 1 and a.y == 2 and a.z == 3
  end},
  {"missing numbers count as 0", function()
    local q = quat_c()
    return vec3Is(vec3_c(), 0, 0, 0) and q.a == 0 and q.b == 0 and q.c == 0 and q.d == 0
  end},
  {"numbers convert like Lua, others count as 0, extra arguments are ignored", function()
    return vec3Is(vec3_c("1", "2.5", {}), 1, 2.5, 0) and vec3Is(vec3_c(1, 2, 3, 4), 1, 2, 3)
  end},
  {"vec3 from vec2, with and without z", function()
    return vec3Is(vec3_c(vec2_c(1, 2)), 1, 2, 1) and vec3Is(vec3_c(vec2_c(1, 2), 5), 1, 2, 5)
  end},
  {"homogeneous projections", function()
    local v2 = vec2_c(vec3_c(2, 4, 2))
    local w1 = vec3_c(vec4_c(2, 4, 6, 1))
    return vec3Is(vec3_c(vec4_c(2, 4, 6, 2)), 1, 2, 3) and vec3Is(w1, 2, 4, 6) and v2.x == 1 and v2.y == 2
  end},
  {"vec4 constructors", function()
    local a, b = vec4_c(vec3_c(1, 2, 3)), vec4_c(vec3_c(1, 2, 3), 5)
    local c, d = vec4_c(vec2_c(1, 2)), vec4_c(vec2_c(1, 2), 3, 4)
    return a.w == 1 and b.w == 5 and c.z == 0 and c.w == 1 and d.z == 3 and d.w == 4
  end},
  {"quat axis-angle and real-imaginary forms", function()
    local q = quat_c(vec3_c(0, 1, 0), 1.5)
    local r = quat_c(1.5, vec3_c(1, 2, 3))
    return near(q.a, cos(0.75)) and near(q.c, sin(0.75)) and q.b == 0
       and r.a == 1.5 and r.b == 1 and r.c == 2 and r.d == 3
  end},
  {"quat of a rotation matrix", function()
    local m = mat3x3_c()
    m:setRotation(vec3_c.Y, 0.5)
    local q = quat_c(m)
    return near(q:getAngle(), 0.5, 1e-5) and quat_c(mat4x4_c(m)) == q and quat_c(mat4x3_c(m)) == q
  end},
  {"angles in radians: pitch of pi/2 points down", function()
    local e = hpb_c(0, PI / 2, 0)
    return near(e.p, 1.5707963705062866) and vec3Is(vec3_c(e), 0, -1, 0)
  end},
  {"ypr and hpb flip pitch and roll", function()
    local y = ypr_c(hpb_c(1, 2, 3))
    local h = hpb_c(y)
    return y.y == 1 and y.p == -2 and y.r == -3 and h == hpb_c(1, 2, 3)
  end},
  {"matrix constructors keep blocks", function()
    local m = mat4x4_c(mat4x3_c(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12))
    local n = mat3x3_c(m)
    return m.d == 0 and m.x == 10 and m.w == 1 and n.k == 9 and mat4x3_c(n).x == 0
  end},

  -- fields, methods and their argument forms
  {"field assignment converts like Lua", function()
    local e = hpb_c(0, 0, 0)
    e.h = "0.5"
    local first = e.h
    e.h = {}
    return first == 0.5 and e.h == 0
  end},
  {"setProduct with the number first or second", function()
    local w, a, b = vec3_c(1, -2, 3), vec3_c(), vec3_c()
    a:setProduct(2, w)
    b:setProduct(w, 2)
    return vec3Is(a, 2, -4, 6) and a == b
  end},
  {"vec2 setProduct tries (v, k) first, then takes (k, v) untested", function()
    local w, a, b, c = vec2_c(1, -2), vec2_c(), vec2_c(), vec2_c(5, 5)
    a:setProduct(2, w)
    b:setProduct(w, 2)
    -- Only the last form takes a number that is none (as 0); its vector is still tested.
    c:setProduct("x", w)
    return a.x == 2 and a.y == -4 and a == b and c.x == 0 and c.y == 0
       and errorOf(function() vec2_c():setProduct(w, "x") end) ~= nil
  end},
  {"setQuotient divides each way", function()
    local v = vec2_c()
    v:setQuotient(vec2_c(2, 4), 2)
    local w = vec2_c()
    w:setQuotient(8, vec2_c(2, 4))
    return v.x == 1 and v.y == 2 and w.x == 4 and w.y == 2
  end},
  {"vector methods", function()
    local c = vec3_c()
    c:setCrossProduct(vec3_c(1, 0, 0), vec3_c(0, 1, 0))
    local n = vec3_c(3, 0, 4)
    n:normalize()
    local z = vec3_c(0, 0, 0)
    z:normalize()
    return vec3Is(c, 0, 0, 1) and vec3Is(n, 0.6, 0, 0.8) and vec3Is(z, 0, 0, 0)
       and vec3_c(3, 4, 0):getMagnitude() == 5 and vec3_c(3, 4, 0):getSquareMagnitude() == 25
  end},
  {"rotations by axis index, angles and quaternion", function()
    local a = vec3_c(0, 0, 1)
    a:rotate(vec3_c.Y, PI / 2)
    local b = vec3_c(0, 0, 1)
    b:rotate(hpb_c(PI / 2, 0, 0))
    local c = vec3_c(1, 2, 3)
    c:rotate(5, 1)
    c:rotate(1e30, 1)
    return vec3Is(a, 1, 0, 0, 1e-6) and vec3Is(b, a.x, a.y, a.z, 1e-6) and vec3Is(c, 1, 2, 3)
  end},
  {"axis constants", function()
    return vec3_c.X == 0 and vec3_c.Y == 1 and mat3x3_c.Z == 2 and mat4x3_c.Y == 1 and mat4x4_c.Z == 2
  end},
  {"matrix identity, inverse and transposition", function()
    local m = mat4x4_c()
    m:setRotation(hpb_c(0.3, 0.2, 0.1))
    m:setTranslation(vec4_c(1, 2, 3, 1))
    local i = mat4x4_c()
    i:setInverse(m)
    local id = mat4x4_c()
    id:setIdentity()
    local t = mat3x3_c(1, 2, 3, 4, 5, 6, 7, 8, 9)
    t:transpose()
    local p = m * i
    local identity = true
    for _, name in ipairs(names44) do
      if not near(p[name], id[name], 1e-5) then identity = false end
    end
    return identity and t.b == 4 and t.e == 2
  end},
  {"quaternion queries", function()
    local q = quat_c(vec3_c(1, 0, 0), 1)
    local axis = q:getAxis()
    return near(q:getAngle(), 1, 1e-6) and vec3Is(axis, 1, 0, 0, 1e-6) and near(q:getMagnitude(), 1)
       and q:getRe() == q.a and near(q:getNorm(), 1, 1e-6)
  end},
  {"the imaginary part is a reference that keeps its quaternion", function()
    local q = quat_c(1, 2, 3, 4)
    local im = q:getIm()
    q.c = 30
    local seen = im.y
    q = nil
    collectgarbage()
    collectgarbage()
    local sum = vec3_c()
    sum:setSum(im, im)
    return seen == 30 and im.x == 2 and im.z == 4 and vec3Is(sum, 4, 60, 8)
  end},

  -- matrix rows by index
  {"a row read is a copy", function()
    local m = mat4x3_c(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12)
    local row = m[2]
    row.x = 100
    return vec3Is(row, 100, 5, 6) and m.e == 4 and vec3Is(m[4], 10, 11, 12) and vec3Is(m[1.9], 1, 2, 3)
  end},
  {"a row write sets the row", function()
    local m = mat4x3_c(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12)
    m[2] = vec3_c(-1, -2, -3)
    local n = mat4x4_c()
    n:setIdentity()
    n[4] = vec4_c(5, 6, 7, 8)
    return m.e == -1 and m.f == -2 and m.g == -3 and m.a == 1 and m.i == 7
       and n.x == 5 and n.w == 8 and n[4].z == 7 and n[1].x == 1
  end},
  {"methods run on read-only values", function()
    local m = mat4x3_c(3, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0)
    local row = m[1]
    assert(tolua.type(row) == "const vec3_c", tolua.type(row))
    row:normalize()
    local q = quat_c(1, 2, 3, 4)
    q:getIm():set(5, 6, 7)
    local v = m[1]
    v:set(1, 2, 3)
    v:setSum(m[1], m[1])
    local w = mat3x3_c(1, 0, 0, 0, 1, 0, 0, 0, 1)[3]
    w:rotate(vec3_c.X, 0)
    return vec3Is(row, 0.6, 0, 0.8, 1e-6) and q.b == 5 and q.c == 6 and q.d == 7 and q.a == 1
       and vec3Is(v, 6, 0, 8) and vec3Is(w, 0, 0, 1, 1e-6)
  end},
  {"rows outside the matrix are script errors", function()
    local m3, m43, m44 = mat3x3_c(), mat4x3_c(), mat4x4_c()
    return contains(errorOf(function() return m3[4] end), "row index out of range")
       and errorOf(function() return m3[0] end) ~= nil
       and errorOf(function() return m43[5] end) ~= nil
       and errorOf(function() return m44[-1] end) ~= nil
       and errorOf(function() return m44[1e300] end) ~= nil
       and errorOf(function() m43[0] = vec3_c() end) ~= nil
       and errorOf(function() m3[1] = vec4_c() end) ~= nil
  end},

  -- operators
  {"operators without an operation", function()
    local v, w, e, m = vec3_c(1, 2, 3), vec3_c(), hpb_c(), mat3x3_c()
    local tries = {
      function() return v + w end, function() return v - w end, function() return v / w end,
      function() return v * w end, function() return e * e end, function() return v < w end,
      function() return v <= w end, function() return m + m end, function() return 2 * m end,
    }
    for _, try in ipairs(tries) do
      if not contains(errorOf(try), invalidOperand) then return false end
    end
    return true
  end},
  {"negation is the language's arithmetic error", function()
    local message = errorOf(function() return -vec3_c() end)
    return message ~= nil and not contains(message, invalidOperand)
  end},
  {"equality compares within the tolerance", function()
    return vec3_c(1, 2, 3) == vec3_c(1, 2, 3 + 2^-25) and vec3_c(1, 2, 3) ~= vec3_c(1, 2, 3.001)
       and quat_c(1, 0, 0, 0) == quat_c(1, 0, 0, 0)
  end},
  {"two vec2 values compare by their components", function()
    return vec2_c(1, 2) == vec2_c(1, 2) and vec2_c(0.5, 2) == vec2_c(0.5 + 2^-25, 2)
       and vec2_c(1, 2) ~= vec2_c(1, 2.001) and vec2_c(1, 2) ~= vec2_c(1.001, 2)
  end},

  -- rotations by an axis vector and the arc between two vectors
  {"mat3x3 rotation about an axis vector", function()
    local quarter, half = mat3x3_c(), mat3x3_c()
    quarter:setRotation(vec3_c(0, 0, 2), PI / 2)  -- the axis is normalised
    half:setRotation(vec3_c(1, 1, 0), PI)
    local function rows(m, expected)
      for n, name in ipairs(names33) do
        if not near(m[name], expected[n], 1e-6) then return false end
      end
      return true
    end
    return rows(quarter, {0, 1, 0, -1, 0, 0, 0, 0, 1}) and rows(half, {0, 1, 0, 1, 0, 0, 0, 0, -1})
  end},
  {"the arc from x to y", function()
    local q = quat_c()
    q:setArc(vec3_c(1, 0, 0), vec3_c(0, 1, 0))
    local moved = vec3_c()
    moved:setProduct(vec3_c(1, 0, 0), mat3x3_c(q))
    return near(q.a, -0.70710678, 1e-6) and q.b == 0 and q.c == 0 and near(q.d, 0.70710678, 1e-6)
       and vec3Is(moved, 0, 1, 0, 1e-6)
  end},

  -- the last overload tests its objects
  {"objects of the wrong class are script errors", function()
    local v, m = vec3_c(), mat4x4_c()
    local tries = {
      function() v:setSum(v, 5) end,
      function() v:setSum(v, vec2_c(1, 2)) end,
      function() v:setCrossProduct(v) end,
      function() return m * 5 end,
      function() return m * mat3x3_c() end,
      function() vec3_c.normalize() end,
      function() vec3_c.normalize(vec2_c()) end,
      function() v:setProduct(2, "x") end,
      function() return vec3_c(1, 2, 3):getMagnitude(1) end,
      function() quat_c():setSlerp(quat_c(), vec3_c(), 0.5) end,
      function() hpb_c.setZero(5) end,
      function() return vec3_c[".get"].x(5) end,
      function() return vec3_c[".get"].z(vec2_c()) end,
      function() vec3_c[".set"].x(hpb_c(), 1) end,
    }
    for n, try in ipairs(tries) do
      if n ~= 9 and errorOf(try) == nil then return false end
    end
    return true
  end},
  {"comparing different classes does not crash", function()
    pcall(function() return vec3_c() == hpb_c() end)
    pcall(function() return vec4_c() == quat_c() end)
    return true
  end},

  -- global functions
  {"radians and degrees use single-precision pi", function()
    return radians(180) == 3.1415927410125732 and degrees(radians(180)) == 179.99999999999997
  end},
  {"rounding and fractions", function()
    return round(-2.5) == -2 and round(2.5) == 2 and round(3.5) == 4 and round(-0.4) == 0
       and frac(-1.25) == 0.75 and frac(3) == 0 and sign(-3) == -1 and sign(0) == 0 and sign(2) == 1
       and ceil(1.2) == 2 and floor(-1.2) == -2 and round(1e30) == -2147483648
  end},
  {"numeric functions", function()
    return abs("-3") == 3 and sin("0") == 0 and near(cos(PI), -1) and near(tan(0.5), 0.5463024898437905)
       and near(asin(1), PI / 2) and near(acos(1), 0) and atan(1) == atan2(1, 1)
       and near(atan2(0, -1), PI) and fmod(-7, 3) == -1 and fmod(5, 3) == 2
       and fmod(-5, 3) == -2 and fmod(5, -3) == 2 and fmod(7.5, 2) == 1.5 and sqrt(16) == 4 and pow(2, 10) == 1024
       and __pow(2, 10) == 1024 and 2 ^ 10 == 1024 and near(log(exp(2)), 2) and log10(1000) == 3
       and lerp(1, 3, 0.25) == 1.5 and PI == 3.141592653589793
  end},
  {"IEEE results for domain errors", function()
    local nan = sqrt(-1)
    return nan ~= nan and log(0) == -1 / 0
  end},
  {"min, max and clamp", function()
    return min(7) == 7 and min(3, 1, 2) == 1 and max(3, 5, 4) == 5 and select("#", min()) == 0
       and select("#", max()) == 0 and clamp(5, 0, 3) == 3 and clamp(-1, 0, 3) == 0
       and clamp(2, 0, 3) == 2
  end},
  {"a wrong argument count returns nothing", function()
    return select("#", sin(1, 2)) == 0 and select("#", sqrt()) == 0 and select("#", atan2(1)) == 0
       and select("#", lerp(1, 2)) == 0 and select("#", clamp(1, 2)) == 0 and select("#", dot({})) == 0
       and select("#", radians()) == 0 and select("#", pow(2, 3, 4)) == 0 and select("#", noise()) == 0
       and select("#", noise(1, 2, 3)) == 0 and select("#", cross({}, {}, {})) == 0
  end},
  {"random numbers", function()
    local r, s = random(), random(2, 4)
    return r >= 0 and r <= 1 and s >= 2 and s <= 4 and random(5, 5) == 5 and random(6, 5) == 6
       and select("#", random(1)) == 0 and select("#", random(1, 2, 3)) == 0
  end},
  {"noise", function()
    return noise(3) == 0 and noise(1.5, 0) == 0 and noise(2, 3) == 0 and abs(noise(0.3)) <= 1
  end},
  {"vector tables", function()
    local unit = normalize({3, 0, 4})
    local proxy = setmetatable({}, {__index = function(t, k) return k end})
    return tableIs(normalize({0, 0, 0}), 0, 0, 0) and tableIs(unit, 0.6, 0, 0.8)
       and length({3, 4}) == 5 and length(5) == 0 and magnitude({0, 0, 2}) == 2
       and distance({1, 1, 1}, {1, 1, 2}) == 1 and dot({1, 2, 3}, {4, 5, 6}) == 32
       and tableIs(cross({1, 0, 0}, {0, 1, 0}), 0, 0, 1) and near(length(proxy), sqrt(14), 1e-6)
       and length({"3", "x", 4}) == 5
  end},
}
