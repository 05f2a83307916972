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

local cases = {
  {"the class holds exactly these functions and instance", function()
    local count = checkFunctionSet(players_c, functions, {"instance"})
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
    expectSelfRefused(f, name, selfType, valid, n)
    if readOnly then
      expect(refusal(f, readOnlyPlayers, valid, n), "(no error)", "the read-only value")
    else
      expect(refusal(f, readOnlyPlayers, valid, n), argumentError(name, 1, "const players_c", "players_c"),
             "the read-only value")
    end
    return true
  end}
  cases[#cases + 1] = {name .. ": arguments", function()
    expectTablesRefused(f, p, name, valid, declared)
    expectMissingRefused(f, p, name, valid, needed, declared)
    expectSurplusRefused(f, p, name, valid, n)
    return true
  end}
end

runCases(cases)
