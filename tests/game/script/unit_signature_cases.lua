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

local cases = {
  {"the class holds exactly these functions", function()
    checkFunctionSet(game_object_c, functions)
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
    expectSelfRefused(f, name, selfType, valid, n)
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
    expectTablesRefused(f, u, name, valid, declared)
    expectMissingRefused(f, u, name, valid, n, declared)
    expectSurplusRefused(f, u, name, valid, n)
    return true
  end}
end

runCases(cases)
