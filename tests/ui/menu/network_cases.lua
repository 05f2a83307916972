-- The menu controller's network functions through their refusals: each one's self text, the
-- declared type of each argument in order, a missing and a surplus argument, nil for the texts,
-- and the kind of each result. m is the controller.

local m = game_menu_c:instance()

-- name, declared types of the arguments, result kind ("nothing", "number" or "boolean")
local functions = {
  {"getMinPlayers", {}, "number"},
  {"getMaxPlayers", {}, "number"},
  {"getMaxBots", {}, "number"},
  {"getCurrentMaxPlayers", {}, "number"},
  {"getGameMode", {}, "number"},
  {"getGameLimit", {}, "number"},
  {"insertServerName", {"string"}, "nothing"},
  {"insertServerPassword", {"string"}, "nothing"},
  {"insertPlayersName", {"string"}, "nothing"},
  {"setPlayersName", {"string"}, "nothing"},
  {"refreshServers", {"string", "string"}, "nothing"},
  {"createServer", {"string", "number", "number", "number", "number", "string", "string"}, "nothing"},
  {"joinNetworkGame", {"string", "string"}, "nothing"},
  {"selectedServerNeedsPassword", {}, "boolean"},
}

local function passing(declared)
  if declared == "number" then return 1 end
  if declared == "string" then return "no such widget" end
  error("no passing value for " .. declared)
end

local cases = {}

for _, entry in ipairs(functions) do
  local name, declared, result = entry[1], entry[2], entry[3]
  local f = game_menu_c[name]
  local valid = {}
  for i, kind in ipairs(declared) do valid[i] = passing(kind) end
  local n = #declared
  cases[#cases + 1] = {name .. ": self", function()
    expect(type(f), "function", "the function")
    expectSelfRefused(f, name, "game_menu_c", valid, n)
    expect(refusal(f, "m", valid, n), argumentError(name, 1, "string", "game_menu_c"), "a text as self")
    return true
  end}
  cases[#cases + 1] = {name .. ": arguments", function()
    expectTablesRefused(f, m, name, valid, declared)
    for i = 1, n do
      if declared[i] == "number" then
        expect(refusal(f, m, argumentsWith(valid, i, "seven"), i), argumentError(name, i + 1, "string", "number"),
               "a text for argument " .. i)
      end
    end
    expectMissingRefused(f, m, name, valid, n, declared)
    expectSurplusRefused(f, m, name, valid, n)
    return true
  end}
  -- createServer with valid arguments would host; the C++ side calls it.
  if name ~= "createServer" then
    cases[#cases + 1] = {name .. ": result", function()
      local results = {pcall(f, m, unpack(valid, 1, n))}
      expect(results[1], true, "the call")
      if result == "nothing" then
        expect(select("#", unpack(results)), 1, "results")
      else
        expect(select("#", unpack(results)), 2, "results")
        expect(type(results[2]), result, "the result")
      end
      return true
    end}
  end
end

-- nil is no text: the functions take it as the empty name.
cases[#cases + 1] = {"nil for every text", function()
  for _, entry in ipairs(functions) do
    local name, declared = entry[1], entry[2]
    if name ~= "createServer" and #declared > 0 then
      local args = {}
      for i, kind in ipairs(declared) do
        if kind ~= "string" then args[i] = passing(kind) end
      end
      expect(refusal(game_menu_c[name], m, args, #declared), "(no error)", name)
    end
  end
  return true
end}

runCases(cases)
