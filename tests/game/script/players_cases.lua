-- The pilot-profile class through its refusals: exactly its fifty functions, each one's self text
-- (the read-only twin for the getters of the tables), the declared type of each argument in
-- order, the arguments with a default, missing and surplus arguments. p is the manager,
-- readOnlyPlayers the same as a read-only value, plane a read-only string_c.

-- name, declared types of the arguments, how many of them are needed, read-only self
local functions = {
  {"enterMultiplayer", {}, 0, false},
  {"saveGame", {"number"}, 1, false},
  {"loadGame", {"number"}, 1, false},
  {"historyLoadGame", {"number"}, 1, false},
  {"quickLoad", {"number"}, 1, false},
  {"deleteSave", {"number"}, 1, false},
  {"saveExists", {"number"}, 1, false},
  {"historySaveExists", {"number"}, 1, false},
  {"isSaveInMission", {"number"}, 1, false},
  {"lastSave", {}, 0, false},
  {"lastQuicksave", {}, 0, false},
  {"canContinue", {}, 0, false},
  {"isSaved", {}, 0, false},
  {"canSave", {}, 0, false},
  {"missionSucceeded", {}, 0, false},
  {"missionFailed", {}, 0, false},
  {"getMissionStatus", {}, 0, false},
  {"updateMissionProgression", {"string"}, 1, false},
  {"selectPlane", {"const string_c"}, 1, false},
  {"selectPlane2", {"string"}, 1, false},
  {"getDifficultyLevel", {}, 0, false},
  {"getCurrentMission", {}, 0, false},
  {"getCampaign2", {}, 0, false},
  {"getPilotsNumber", {}, 0, true},
  {"setPilotsNumber", {"number"}, 1, false},
  {"getStatus", {"number"}, 0, true},
  {"setStatus", {"number", "number"}, 2, false},
  {"getRank", {"number"}, 0, true},
  {"setRank", {"number", "number"}, 2, false},
  {"addRank", {"number"}, 0, false},
  {"getMedal", {"number", "number"}, 2, true},
  {"setMedal", {"number", "number", "boolean"}, 3, false},
  {"getKillCounter", {"number", "number"}, 2, true},
  {"setKillCounter", {"number", "number", "number"}, 3, false},
  {"addKillCounter", {"number", "number"}, 2, false},
  {"getDisabledMission", {"number"}, 1, true},
  {"getDisabledPlane", {"number", "number"}, 2, true},
  {"enableMission", {"number"}, 1, false},
  {"disableMission", {"number"}, 1, false},
  {"enablePlaneInMission", {"number", "number"}, 2, false},
  {"disablePlaneInMission", {"number", "number"}, 2, false},
  {"confirmPilotsChanges", {}, 0, false},
  {"cancelPilotsChanges", {}, 0, false},
  {"getFloatGlobal", {"number"}, 1, true},
  {"getBoolGlobal", {"number"}, 1, true},
  {"setFloatGlobal", {"number", "number"}, 2, false},
  {"setBoolGlobal", {"number", "boolean"}, 2, false},
  {"confirmGlobalsChanges", {}, 0, false},
  {"cancelGlobalsChanges", {}, 0, false},
}

local function passing(declared)
  if declared == "number" then return 1 end
  if declared == "boolean" then return false end
  if declared == "string" then return "x" end
  if declared == "const string_c" then return plane end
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
  {"the class holds exactly these functions and instance", function()
    local listed = {instance = true}
    for _, entry in ipairs(functions) do
      listed[entry[1]] = true
      if type(players_c[entry[1]]) ~= "function" then error("missing " .. entry[1], 0) end
    end
    local count = 0
    for name, entry in pairs(players_c) do
      if type(entry) == "function" and string.sub(name, 1, 1) ~= "." and string.sub(name, 1, 2) ~= "__" then
        if not listed[name] then error("unexpected " .. name, 0) end
        count = count + 1
      end
    end
    return count == 50
  end},
  {"instance is static and gives the manager", function()
    local ok, message = pcall(players_c.instance)
    expect(ok and "(no error)" or (string.gsub(tostring(message), "^.-:%d+: ", "", 1)),
           argumentError("instance", 1, "[no object]", "players_c"), "the dot form")
    expect(refusal(players_c.instance, players_c, {7}, 1), argumentError("instance", 2, "number", "[no object]"),
           "a surplus argument")
    return players_c:instance() == p
  end},
  {"a plain text is no string_c, nil is refused", function()
    expect(refusal(p.selectPlane, p, {"planes/a.lua"}, 1), argumentError("selectPlane", 2, "string", "const string_c"),
           "a text")
    expect(refusal(p.selectPlane, p, {nil}, 1), argumentError("selectPlane", 2, "nil", "value"), "nil")
    return true
  end},
}

for _, entry in ipairs(functions) do
  local name, declared, needed, readOnly = entry[1], entry[2], entry[3], entry[4]
  local f = players_c[name]
  local selfType = readOnly and "const players_c" or "players_c"
  local valid = {}
  for i, kind in ipairs(declared) do valid[i] = passing(kind) end
  local n = #declared
  cases[#cases + 1] = {name .. ": self", function()
    expect(refusal(f, nil, valid, n), "invalid 'self' in function '" .. name .. "'", "nil self")
    expect(refusal(f, 5, valid, n), argumentError(name, 1, "number", selfType), "a number as self")
    if readOnly then
      expect(refusal(f, readOnlyPlayers, valid, n), "(no error)", "the read-only value")
    else
      expect(refusal(f, readOnlyPlayers, valid, n), argumentError(name, 1, "const players_c", "players_c"),
             "the read-only value")
    end
    return true
  end}
  cases[#cases + 1] = {name .. ": arguments", function()
    for i = 1, n do
      local args = {}
      for j = 1, i - 1 do args[j] = valid[j] end
      args[i] = {}
      expect(refusal(f, p, args, i), argumentError(name, i + 1, "table", declared[i]), "argument " .. i)
    end
    if needed > 0 then
      expect(refusal(f, p, valid, needed - 1), argumentError(name, needed + 1, "[no object]", declared[needed]),
             "the last needed one missing")
    end
    local surplus = {}
    for j = 1, n do surplus[j] = valid[j] end
    surplus[n + 1] = 7
    expect(refusal(f, p, surplus, n + 1), argumentError(name, n + 2, "number", "[no object]"), "a surplus one")
    return true
  end}
end

runCases(cases)
