-- The signature of every function of the level state's and the manoeuvre library's classes,
-- checked through the texts of their refusals: whether self is read-only, the declared type of
-- each argument in order, how many trailing arguments are optional, and that none may be added.
-- Nothing here reaches an operation: every call is refused. Globals: game (the level state), lib
-- (its manoeuvre library), m (a manoeuvre from addManeuvre) and readOnlyManeuvre (one from
-- getManeuvre).

-- name, self ("const" when the read-only twin is declared), declared types, optional trailing count.
-- A value-class argument marked "or nil" takes nil as no object; every other one refuses it. Units
-- and manoeuvres take nil as no object, strings as no text and booleans as false; numbers refuse it.
local classes = {
  {"state_game_c", "game", 82, {
    {"missionFailed", "plain", {}},
    {"missionSucceeded", "plain", {}},
    {"getCurrentTime", "const", {}},
    {"getDeltaTime", "const", {}},
    {"pause", "plain", {"boolean"}},
    {"gameArea", "plain", {"const vec3_c", "const vec3_c", "number"}, 1},
    {"getGameAreaMin", "const", {}},
    {"getGameAreaMax", "const", {}},
    {"playerGameArea", "plain", {"const vec3_c", "const vec3_c"}},
    {"getPlayerGameAreaMin", "const", {}},
    {"getPlayerGameAreaMax", "const", {}},
    {"setMinimalHeight", "plain", {"number"}},
    {"getMinimalHeight", "const", {}},
    {"createBullet", "plain",
     {"number", "const vec3_c", "const mat3x3_c or nil", "const hpb_c or nil", "game_object_c"}},
    {"loadAmbientScene", "plain", {"string", "number"}, 1},
    {"createPassabilityMap", "plain", {"string", "number", "number"}},
    {"loadPassabilityMap", "plain", {"string", "number"}},
    {"getManeuvresLibrary", "plain", {}},
    {"burnShadowsForObject", "plain", {"string", "string", "number"}},
    {"createFormation", "plain", {}},
    {"deleteFormation", "plain", {"number"}},
    {"addToFormation", "plain", {"creature_c", "number"}},
    {"updateFormation", "plain", {"number"}},
    {"formationFollowPath", "plain", {"number", "string"}},
    {"setupGeneratedObjectsGroup", "plain",
     {"string", "string", "number", "string", "number", "number", "boolean", "boolean", "number"}},
    {"randomize", "plain", {"number", "number"}},
    {"distance", "plain", {"const vec3_c", "const vec3_c"}},
    {"loadSceAndGetFirstObject", "plain",
     {"string", "const vec3_c or nil", "const hpb_c or nil", "const vec3_c or nil", "number", "boolean"}},
    {"getNextObjectFromLastLoadedSce", "plain", {}},
    {"setLightMap", "plain", {"string", "string", "number", "number", "number", "number"}},
    {"getTerrainHeightAt", "const", {"number", "number"}},
    {"getObjectAltitude", "const", {"game_object_c"}},
    {"isObjectOverWater", "const", {"game_object_c"}},
    {"getPointPosition", "const", {"string"}},
    {"pointExists", "const", {"string"}},
    {"getPointRadius", "const", {"string"}},
    {"setControlPointsDefault", "plain", {"game_object_c"}},
    {"addCloudsLayer", "plain", {"string", "number", "number", "number", "string", "number", "number"}, 3},
    {"addWater", "plain", {"string", "number", "string"}},
    {"addBorderOrSomething", "plain", {"string", "const vec3_c", "const vec3_c", "string"}},
    {"setFollowCamera", "plain", {"game_object_c", "boolean", "boolean"}, 1},
    {"setTrackCamera", "plain", {"game_object_c", "const vec3_c", "boolean"}},
    {"setFPPCamera", "plain", {"const vec3_c", "const vec3_c", "boolean"}},
    {"setStationaryCamera", "plain", {"const vec3_c", "const vec3_c", "boolean"}},
    {"cameraAnimate", "plain",
     {"game_object_c", "const hpb_c", "const hpb_c", "const vec3_c", "const vec3_c", "number", "boolean", "boolean"}},
    {"cameraAnimateCurrent", "plain",
     {"const hpb_c", "const hpb_c", "const vec3_c", "const vec3_c", "number", "boolean", "boolean"}},
    {"stopAnimation", "plain", {"boolean"}},
    {"cameraSetTarget", "plain", {"game_object_c", "boolean"}},
    {"cameraStartMovePath", "plain", {"boolean", "boolean", "boolean"}},
    {"cameraStartRotationPath", "plain", {"number", "boolean", "boolean", "boolean"}},
    {"cameraStartFOVPath", "plain", {"boolean", "boolean", "boolean"}},
    {"cameraAddRotationPath", "plain", {"const hpb_c", "number", "number", "boolean"}},
    {"cameraAddMovePath", "plain", {"const vec3_c", "number", "number", "boolean"}},
    {"cameraAddFOVPath", "plain", {"number", "number", "number", "boolean"}},
    {"cameraSetFOV", "plain", {"number", "boolean"}},
    {"cameraGetFOV", "plain", {"boolean"}},
    {"cameraClearPaths", "plain", {"boolean", "boolean", "boolean", "boolean"}},
    {"playVisualFx", "plain",
     {"string", "number", "number", "const vec3_c", "const mat3x3_c or nil", "const hpb_c or nil", "number"}},
    {"playSoundFx", "plain",
     {"string", "boolean", "boolean", "boolean", "number", "number", "number", "number", "number",
      "const vec3_c or nil", "const mat3x3_c or nil", "const hpb_c or nil"}},
    {"stopVisualFx", "plain", {"number"}},
    {"stopSoundFx", "plain", {"number"}},
    {"loadMusic", "plain", {"string"}},
    {"playMusic", "plain", {"number", "boolean"}},
    {"fadeoutMusic", "plain", {}},
    {"getGameObject", "plain", {"number"}},
    {"createObject", "plain",
     {"string", "string", "const vec3_c or nil", "const mat3x3_c or nil", "const hpb_c or nil", "number", "number",
      "const vec3_c or nil", "const vec3_c or nil"}},
    {"loadHUD", "plain", {"string"}},
    {"setHUDMap", "plain", {"string", "number"}},
    {"message", "plain",
     {"number", "string", "number", "number", "number", "string", "number", "number", "number", "string", "number",
      "number"}, 5},
    {"clearCurrentMessages", "plain", {}},
    {"repeatObjectives", "plain", {"boolean"}, 1},
    {"removeObjective", "plain", {"number"}},
    {"removeAllObjectives", "plain", {}},
    {"markObjective", "plain", {"game_object_c"}},
    {"markArea", "plain", {"const vec3_c", "number"}},
    {"markOff", "plain", {"number"}},
    {"timeEvent", "plain", {"string", "number", "number"}},
    {"save", "plain", {"number"}},
    {"rain", "plain", {"boolean"}},
    {"exitMission", "plain", {}},
    {"enableDynamicLights", "plain", {"boolean"}},
  }},
  {"maneuvre_c", "m", 16, {
    {"getHPBTurn", "plain", {}},
    {"setHPBTurn", "plain", {"const hpb_c"}},
    {"getStartSpeed", "plain", {}},
    {"setStartSpeed", "plain", {"number"}},
    {"getEndSpeedDifference", "plain", {}},
    {"setEndSpeedDifference", "plain", {"number"}},
    {"getManeuvreType", "plain", {}},
    {"setManeuvreType", "plain", {"number"}},
    {"getName", "plain", {}},
    {"setName", "plain", {"string"}},
    {"getID", "plain", {}},
    {"setID", "plain", {"number"}},
    {"getAICategory", "plain", {}},
    {"setAICategory", "plain", {"number"}},
    {"getMaxTime", "plain", {}},
    {"setMaxTime", "plain", {"number"}},
  }},
  {"maneuvres_library_c", "lib", 15, {
    {"size", "plain", {}},
    {"getManeuvre", "plain", {"number"}},
    {"addManeuvre", "plain", {}},
    {"removeManeuvre", "plain", {"maneuvre_c"}},
    {"clear", "plain", {}},
    {"getLinearWeight", "plain", {}},
    {"setLinearWeight", "plain", {"number"}},
    {"getAngularWeight", "plain", {}},
    {"setAngularWeight", "plain", {"number"}},
    {"getTimeWeight", "plain", {}},
    {"setTimeWeight", "plain", {"number"}},
    {"getThreshold", "plain", {}},
    {"setThreshold", "plain", {"number"}},
    {"addAICategory", "plain", {"number", "string"}},
    {"getAICategory", "plain", {"const game_object_c"}},
  }},
}

-- The declared type without its "or nil" mark, and whether nil passes its check.
local function typeOf(declared)
  local plain, marked = string.gsub(declared, " or nil$", "")
  return plain, marked > 0
end

local function nilPasses(declared)
  local plain, marked = typeOf(declared)
  if plain == "number" then return false end
  if plain == "string" or plain == "boolean" or marked then return true end
  return plain == "game_object_c" or plain == "const game_object_c" or plain == "creature_c" or plain == "maneuvre_c"
end

-- A value that passes the check of each declared type.
local function passing(declared)
  declared = typeOf(declared)
  if declared == "number" then return 1 end
  if declared == "string" then return "x" end
  if declared == "boolean" then return false end
  if declared == "game_object_c" or declared == "const game_object_c" or declared == "creature_c" or
     declared == "maneuvre_c" then
    return nil
  end
  if declared == "const vec3_c" then return vec3_c(0, 0, 0) end
  if declared == "const hpb_c" then return hpb_c(0, 0, 0) end
  if declared == "const mat3x3_c" then return mat3x3_c(1, 0, 0, 0, 1, 0, 0, 0, 1) end
  error("no passing value for " .. declared)
end

local cases = {}

for _, class in ipairs(classes) do
  local className, selfName, count, functions = class[1], class[2], class[3], class[4]
  local classTable = _G[className]
  cases[#cases + 1] = {className .. " holds exactly its functions", function()
    local names = checkFunctionSet(classTable, functions, className == "state_game_c" and {"instance"} or nil)
    expect(tostring(names), tostring(count), "names")
    return true
  end}
  for _, entry in ipairs(functions) do
    local name, selfKind, declared, optional = entry[1], entry[2], entry[3], entry[4] or 0
    local f = classTable[name]
    local selfType = (selfKind == "const" and "const " or "") .. className
    local valid = {}
    for i, kind in ipairs(declared) do valid[i] = passing(kind) end
    local n = #declared
    cases[#cases + 1] = {className .. "." .. name .. ": self", function()
      expectSelfRefused(f, name, selfType, valid, n)
      if className == "maneuvre_c" then
        -- Every manoeuvre function is declared on the writable class.
        expect(refusal(f, readOnlyManeuvre, valid, n), argumentError(name, 1, "const maneuvre_c", "maneuvre_c"),
               "a read-only manoeuvre as self")
      end
      return true
    end}
    cases[#cases + 1] = {className .. "." .. name .. ": arguments", function()
      local self = _G[selfName]
      expectTablesRefused(f, self, name, valid, declared, typeOf)
      local required = n - optional
      expectMissingRefused(f, self, name, valid, required, declared, typeOf)
      -- nil in each position: refused there, or passed on to a refusal of what follows it.
      for i = 1, n do
        local args = argumentsWith(valid, i, nil)
        local wanted
        if i < n then
          args[i + 1] = {}
          wanted = argumentError(name, i + 2, "table", typeOf(declared[i + 1]))
        else
          args[i + 1] = 7
          wanted = argumentError(name, i + 2, "number", "[no object]")
        end
        if not nilPasses(declared[i]) then
          local plain = typeOf(declared[i])
          wanted = argumentError(name, i + 1, "nil", plain == "number" and "number" or "value")
        end
        expect(refusal(f, self, args, i + 1), wanted, "nil as argument " .. i)
      end
      expectSurplusRefused(f, self, name, valid, n)
      return true
    end}
  end
end

runCases(cases)
