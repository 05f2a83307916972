-- The two aircraft classes through their refusals: exactly their functions, each one's self text,
-- the declared type of each argument in order, nil in each position, missing and surplus
-- arguments. j and k are jets cast to jet_plane_c, p the player's plane cast to player_fighter_c,
-- t a unit, jetUnit another jet handed over as game_object_c.

-- name, declared types of the arguments, how many of them are needed
local classes = {
  {"jet_plane_c", function() return j end, {
    {"aiGoto", {"const vec3_c", "number"}, 2},
    {"aiPatrol", {"const vec3_c", "number"}, 2},
    {"aiGuard", {"game_object_c", "number", "number"}, 3},
    {"aiAttack", {"game_object_c", "boolean"}, 1},
    {"aiFollowPath", {"string"}, 1},
    {"aiGotoWithPriority", {"const vec3_c", "number", "number"}, 3},
    {"aiPatrolWithPriority", {"const vec3_c", "number", "number"}, 3},
    {"aiGuardWithPriority", {"game_object_c", "number", "number", "number"}, 4},
    {"aiAttackWithPriority", {"game_object_c", "number"}, 2},
    {"aiFollowPathWithPriority", {"string", "number"}, 2},
    {"aiClearOrders", {}, 0},
    {"aiStart", {}, 0},
    {"isAce", {}, 0},
    {"flapWings", {}, 0},
    {"getSpeed", {}, 0},
    {"setSpeed", {"number"}, 1},
    {"getGroundMargin", {}, 0},
    {"setGroundMargin", {"number"}, 1},
    {"getSkyMargin", {}, 0},
    {"setSkyMargin", {"number"}, 1},
    {"getRadarRange", {}, 0},
    {"setRadarRange", {"number"}, 1},
    {"enableFiring", {"number", "boolean"}, 1},
    {"disableFiring", {"number"}, 1},
    {"isFiringDisabled", {"number"}, 1},
    {"enableAllFiring", {}, 0},
    {"disableAllFiring", {}, 0},
    {"requestFire", {"number", "game_object_c"}, 2},
    {"setPilotProfile", {"string"}, 1},
    {"addSubordinate", {"jet_plane_c"}, 1},
    {"removeSubordinate", {"jet_plane_c"}, 1},
    {"getAICommander", {}, 0},
    {"deleteCommand", {}, 0},
  }, 33},
  {"player_fighter_c", function() return p end, {
    {"installWeapon", {"number"}, 1},
    {"activateWeapon", {"number"}, 1},
    {"reloadWeapon", {}, 0},
    {"resetPosition", {}, 0},
    {"addWingman", {"jet_plane_c"}, 1},
    {"removeWingman", {"jet_plane_c"}, 1},
    {"eraseWingmen", {}, 0},
    {"getWingmenNumber", {}, 0},
  }, 8},
}

-- Units and value classes are references: nil is refused with the runtime's text for a missing
-- object. Strings and booleans take nil.
local references = {["game_object_c"] = true, ["jet_plane_c"] = true, ["const vec3_c"] = true}

local function passing(declared)
  if declared == "number" then return 1 end
  if declared == "boolean" then return false end
  if declared == "string" then return "x" end
  if declared == "game_object_c" then return t end
  if declared == "jet_plane_c" then return k end
  if declared == "const vec3_c" then return vec3_c(0, 0, 0) end
  error("no passing value for " .. declared)
end

local cases = {
  {"a jet as a unit reaches the jet functions only through tolua.cast", function()
    expect(tostring(jetUnit.aiGoto), "nil", "aiGoto on the unit")
    local cast = tolua.cast(jetUnit, "jet_plane_c")
    assert(rawequal(cast, jetUnit) and tolua.type(cast) == "jet_plane_c")
    cast:aiGoto(vec3_c(0, 1000, 100), 50)
    return true
  end},
  {"the player's plane is no jet", function()
    local unit = tolua.cast(p, "game_object_c")
    expect(tostring(tolua.cast(unit, "jet_plane_c")), "nil", "the plane cast to a jet")
    expect(refusal(jet_plane_c.aiStart, p, {}, 0), argumentError("aiStart", 1, "player_fighter_c", "jet_plane_c"),
           "a jet function on the plane")
    assert(p.getUID == game_object_c.getUID and j.getUID == game_object_c.getUID)
    assert(getmetatable(jet_plane_c) == game_object_c and getmetatable(player_fighter_c) == game_object_c)
    return true
  end},
  {"aiGoto with a number as point", function()
    expect(refusal(j.aiGoto, j, {5, 10}, 2), argumentError("aiGoto", 2, "number", "const vec3_c"), "a number")
    return true
  end},
}

for _, class in ipairs(classes) do
  local className, selfOf, functions, total = class[1], class[2], class[3], class[4]
  local cls = _G[className]
  cases[#cases + 1] = {className .. " holds exactly its functions", function()
    local count = checkFunctionSet(cls, functions)
    return count == total and #functions == total
  end}

  for _, entry in ipairs(functions) do
    local name, declared, needed = entry[1], entry[2], entry[3]
    local f = rawget(cls, name)
    local valid = {}
    for i, kind in ipairs(declared) do valid[i] = passing(kind) end
    local n = #declared
    cases[#cases + 1] = {className .. "." .. name .. ": self", function()
      expectSelfRefused(f, name, className, valid, n)
      expect(refusal(f, t, valid, n), argumentError(name, 1, "game_object_c", className), "a plain unit as self")
      local other = className == "jet_plane_c" and p or j
      expect(refusal(f, other, valid, n), argumentError(name, 1, tolua.type(other), className), "the other aircraft")
      return true
    end}
    cases[#cases + 1] = {className .. "." .. name .. ": arguments", function()
      local self = selfOf()
      expectTablesRefused(f, self, name, valid, declared)
      -- nil in each position: refused unless a string or a boolean takes it
      for i = 1, n do
        local args = argumentsReplacing(valid, n, i, nil)
        if declared[i] == "number" then
          expect(refusal(f, self, args, n), argumentError(name, i + 1, "nil", "number"), "nil as argument " .. i)
        elseif references[declared[i]] then
          expect(refusal(f, self, args, n), argumentError(name, i + 1, "nil", "value"), "nil as argument " .. i)
        end
      end
      expectMissingRefused(f, self, name, valid, needed, declared)
      expectSurplusRefused(f, self, name, valid, n)
      return true
    end}
  end
end

runCases(cases)
