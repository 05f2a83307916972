-- The signature of every function of the unit class, checked through the texts of its refusals:
-- whether self is read-only, the declared type of each argument in order, and that no argument
-- is optional and none may be added. u is a unit, readOnlyUnit a unit handed out read-only.

-- name, self ("const" when the read-only twin is declared), declared types of the arguments
local functions = {
  {"getUID", "const", {}},
  {"getType", "const", {}},
  {"getCategory", "const", {}},
  {"getNameA", "plain", {}},
  {"getDetailedCategory", "plain", {}},
  {"setDetailedCategory", "plain", {"string"}},
  {"setMissionName", "plain", {"number"}},
  {"isImmortal", "plain", {}},
  {"setImmortal", "plain", {"boolean"}},
  {"getIFF", "plain", {}},
  {"setIFF", "plain", {"number"}},
  {"isAlive", "const", {}},
  {"isDead", "const", {}},
  {"getNormalizedEnergy", "const", {}},
  {"getTransformation", "const", {}},
  {"getOrientation", "const", {}},
  {"getPosition", "const", {}},
  {"getLinearVelocity", "const", {}},
  {"getLinearSpeed", "const", {}},
  {"getAngularVelocity", "const", {}},
  {"setTransformation", "plain", {"const mat4x3_c"}},
  {"setOrientation", "plain", {"const mat3x3_c"}},
  {"setPosition", "plain", {"const vec3_c"}},
  {"setLinearVelocity", "plain", {"const vec3_c"}},
  {"setAngularVelocity", "plain", {"const vec3_c"}},
  {"applyTransformation", "plain", {}},
  {"kill", "plain", {}},
  {"hit", "plain", {"number", "game_object_c", "const vec3_c"}},
  {"hit_area", "plain", {"number", "game_object_c", "number"}},
  {"getNamedNullPosition", "plain", {"string"}},
  {"setNotCollidingObject", "plain", {"game_object_c"}},
  {"animate", "plain", {"number", "number"}},
  {"isChild", "plain", {}},
  {"setPilotID", "plain", {"number"}},
  {"getPilotID", "const", {}},
}

-- A value that passes the check of each declared type.
local function passing(declared)
  if declared == "number" then return 1 end
  if declared == "string" then return "x" end
  if declared == "boolean" then return false end
  if declared == "game_object_c" then return nil end
  if declared == "const vec3_c" then return vec3_c(0, 0, 0) end
  if declared == "const mat3x3_c" then return mat3x3_c(1, 0, 0, 0, 1, 0, 0, 0, 1) end
  if declared == "const mat4x3_c" then return mat4x3_c(1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0) end
  error("no passing value for " .. declared)
end

local function refusal(f, self, args, count)
  local ok, message = pcall(f, self, unpack(args, 1, count))
  if ok then return "(no error)" end
  local text = string.gsub(tostring(message), "^.-:%d+: ", "", 1)
  return text
end

local function argumentError(name, position, given, declared)
  return "error in function '" .. name .. "'.\n     argument #" .. position .. " is '" .. given .. "'; '" ..
         declared .. "' expected.\n"
end

local function expect(got, wanted, what)
  if got ~= wanted then error(string.format("%s: %q instead of %q", what, got, wanted), 0) end
end

local cases = {
  {"the class holds exactly these functions", function()
    local listed = {}
    for _, entry in ipairs(functions) do
      listed[entry[1]] = true
      if type(game_object_c[entry[1]]) ~= "function" then error("missing " .. entry[1], 0) end
    end
    for name, entry in pairs(game_object_c) do
      if type(entry) == "function" and string.sub(name, 1, 1) ~= "." and string.sub(name, 1, 2) ~= "__" and
         not listed[name] then
        error("unexpected " .. name, 0)
      end
    end
    return #functions == 35
  end},
}

for _, entry in ipairs(functions) do
  local name, selfKind, declared = entry[1], entry[2], entry[3]
  local f = game_object_c[name]
  local selfType = (selfKind == "const" and "const " or "") .. "game_object_c"
  local valid = {}
  for i, kind in ipairs(declared) do valid[i] = passing(kind) end
  local n = #declared
  cases[#cases + 1] = {name .. ": self", function()
    expect(refusal(f, nil, valid, n), "invalid 'self' in function '" .. name .. "'", "nil self")
    expect(refusal(f, 5, valid, n), argumentError(name, 1, "number", selfType), "a number as self")
    if selfKind == "plain" then
      expect(refusal(f, readOnlyUnit, valid, n), argumentError(name, 1, "const game_object_c", "game_object_c"),
             "a read-only unit as self")
    else
      local ok, message = pcall(f, readOnlyUnit)
      if not ok then error("a read-only unit as self: " .. tostring(message), 0) end
    end
    return true
  end}
  cases[#cases + 1] = {name .. ": arguments", function()
    for i = 1, n do
      local args = {}
      for j = 1, i - 1 do args[j] = valid[j] end
      args[i] = {}
      expect(refusal(f, u, args, i), argumentError(name, i + 1, "table", declared[i]), "argument " .. i)
    end
    if n > 0 then
      expect(refusal(f, u, valid, n - 1), argumentError(name, n + 1, "[no object]", declared[n]), "the last one missing")
    end
    local surplus = {}
    for j = 1, n do surplus[j] = valid[j] end
    surplus[n + 1] = 7
    expect(refusal(f, u, surplus, n + 1), argumentError(name, n + 2, "number", "[no object]"), "a surplus one")
    return true
  end}
end

runCases(cases)
