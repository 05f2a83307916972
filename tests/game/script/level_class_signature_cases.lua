-- The signature of every function of the level state's and the manoeuvre library's classes,
-- checked through the texts of their refusals: whether self is read-only, the declared type of
-- each argument in order, how many trailing arguments are optional, and that none may be added.
-- Nothing here reaches an operation: every call is refused. Globals: game (the level state), lib
-- (its manoeuvre library), m (a manoeuvre from addManeuvre) and readOnlyManeuvre (one from
-- getManeuvre).

-- name, self ("const" when the read-only twin is declared), declared types, optional trailing count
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
    {"createBullet", "plain", {"number", "const vec3_c", "const mat3x3_c", "const hpb_c", "game_object_c"}},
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
    {"loadSceAndGetFirstObject", "plain", {"string", "const vec3_c", "const hpb_c", "const vec3_c", "number", "boolean"}},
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
    {"playVisualFx", "plain", {"string", "number", "number", "const vec3_c", "const mat3x3_c", "const hpb_c", "number"}},
    {"playSoundFx", "plain",
     {"string", "boolean", "boolean", "boolean", "number", "number", "number", "number", "number", "const vec3_c",
      "const mat3x3_c", "const hpb_c"}},
    {"stopVisualFx", "plain", {"number"}},
    {"stopSoundFx", "plain", {"number"}},
    {"loadMusic", "plain", {"string"}},
    {"playMusic", "plain", {"number", "boolean"}},
    {"fadeoutMusic", "plain", {}},
    {"getGameObject", "plain", {"number"}},
    {"createObject", "plain",
     {"string", "string", "const vec3_c", "const mat3x3_c", "const hpb_c", "number", "number", "const vec3_c",
      "const vec3_c"}},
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

-- A value that passes the check of each declared type.
local function passing(declared)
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

local cases = {}

for _, class in ipairs(classes) do
  local className, selfName, count, functions = class[1], class[2], class[3], class[4]
  local classTable = _G[className]
  cases[#cases + 1] = {className .. " holds exactly its functions", function()
    local listed = {instance = className == "state_game_c" or nil}
    for _, entry in ipairs(functions) do
      listed[entry[1]] = true
      if type(classTable[entry[1]]) ~= "function" then error("missing " .. entry[1], 0) end
    end
    local names = 0
    for name, entry in pairs(classTable) do
      if type(entry) == "function" and string.sub(name, 1, 1) ~= "." and string.sub(name, 1, 2) ~= "__" then
        if not listed[name] then error("unexpected " .. name, 0) end
        names = names + 1
      end
    end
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
      expect(refusal(f, nil, valid, n), "invalid 'self' in function '" .. name .. "'", "nil self")
      expect(refusal(f, 5, valid, n), argumentError(name, 1, "number", selfType), "a number as self")
      if className == "maneuvre_c" then
        -- Every manoeuvre function is declared on the writable class.
        expect(refusal(f, readOnlyManeuvre, valid, n), argumentError(name, 1, "const maneuvre_c", "maneuvre_c"),
               "a read-only manoeuvre as self")
      end
      return true
    end}
    cases[#cases + 1] = {className .. "." .. name .. ": arguments", function()
      local self = _G[selfName]
      for i = 1, n do
        local args = {}
        for j = 1, i - 1 do args[j] = valid[j] end
        args[i] = {}
        expect(refusal(f, self, args, i), argumentError(name, i + 1, "table", declared[i]), "argument " .. i)
      end
      local required = n - optional
      if required > 0 then
        expect(refusal(f, self, valid, required - 1), argumentError(name, required + 1, "[no object]", declared[required]),
               "the last required one missing")
      end
      local surplus = {}
      for j = 1, n do surplus[j] = valid[j] end
      surplus[n + 1] = 7
      expect(refusal(f, self, surplus, n + 1), argumentError(name, n + 2, "number", "[no object]"), "a surplus one")
      return true
    end}
  end
end

runCases(cases)
