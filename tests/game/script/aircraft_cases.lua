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

local function refusal(f, self, args, count)
  local ok, message = pcall(f, self, unpack(args, 1, count))
  if ok then return "(no error)" end
  return (string.gsub(tostring(message), "^.-:%d+: ", "", 1))
end

local function argumentError(name, position, given, declared)
  return "error in function '" .. name .. "'.\n     argument #" .. position .. " is '" .. given .. "'; '" ..
         declared .. "' expected.\n"
end

local function expect(got, wanted, what)
  if got ~= wanted then error(string.format("%s: %q instead of %q", what, got, wanted), 0) end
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
    local listed = {}
    for _, entry in ipairs(functions) do
      listed[entry[1]] = true
      if type(rawget(cls, entry[1])) ~= "function" then error("missing " .. entry[1], 0) end
    end
    local count = 0
    for name, entry in pairs(cls) do
      if type(entry) == "function" and string.sub(name, 1, 1) ~= "." and string.sub(name, 1, 2) ~= "__" then
        if not listed[name] then error("unexpected " .. name, 0) end
        count = count + 1
      end
    end
    return count == total and #functions == total
  end}

  for _, entry in ipairs(functions) do
    local name, declared, needed = entry[1], entry[2], entry[3]
    local f = rawget(cls, name)
    local valid = {}
    for i, kind in ipairs(declared) do valid[i] = passing(kind) end
    local n = #declared
    cases[#cases + 1] = {className .. "." .. name .. ": self", function()
      expect(refusal(f, nil, valid, n), "invalid 'self' in function '" .. name .. "'", "nil self")
      expect(refusal(f, 5, valid, n), argumentError(name, 1, "number", className), "a number as self")
      expect(refusal(f, t, valid, n), argumentError(name, 1, "game_object_c", className), "a plain unit as self")
      local other = className == "jet_plane_c" and p or j
      expect(refusal(f, other, valid, n), argumentError(name, 1, tolua.type(other), className), "the other aircraft")
      return true
    end}
    cases[#cases + 1] = {className .. "." .. name .. ": arguments", function()
      local self = selfOf()
      for i = 1, n do
        local args = {}
        for j = 1, i - 1 do args[j] = valid[j] end
        args[i] = {}
        expect(refusal(f, self, args, i), argumentError(name, i + 1, "table", declared[i]), "a table as argument " .. i)
        -- nil in this position: refused unless a string or a boolean takes it
        if declared[i] == "number" then
          args[i] = nil
          for j = i + 1, n do args[j] = valid[j] end
          expect(refusal(f, self, args, n), argumentError(name, i + 1, "nil", "number"), "nil as argument " .. i)
        elseif references[declared[i]] then
          args[i] = nil
          for j = i + 1, n do args[j] = valid[j] end
          expect(refusal(f, self, args, n), argumentError(name, i + 1, "nil", "value"), "nil as argument " .. i)
        end
      end
      if needed > 0 then
        expect(refusal(f, self, valid, needed - 1), argumentError(name, needed + 1, "[no object]", declared[needed]),
               "the last needed one missing")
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
