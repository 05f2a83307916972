-- The helicopter class through its refusals: exactly its eight functions, each one's self text,
-- the declared type of each argument in order, nil for a unit, missing and surplus arguments.
-- h is a helicopter cast to its class, t a unit.

-- name, declared types of the arguments, how many of them are needed, the positions of units
-- (references: nil is refused)
local functions = {
  {"aiGoto", {"const vec3_c"}, 1, {}},
  {"aiPatrol", {"const vec3_c", "number"}, 2, {}},
  {"aiGuard", {"game_object_c", "number", "number"}, 3, {1}},
  {"aiAttack", {"game_object_c", "boolean"}, 1, {1}},
  {"enableFiring", {"number", "boolean"}, 1, {}},
  {"disableFiring", {"number"}, 1, {}},
  {"isFiringDisabled", {"number"}, 1, {}},
  {"requestFire", {"number", "game_object_c"}, 2, {2}},
}

local function passing(declared)
  if declared == "number" then return 1 end
  if declared == "boolean" then return false end
  if declared == "game_object_c" then return t end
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
  {"the class holds exactly these functions", function()
    local listed = {}
    for _, entry in ipairs(functions) do
      listed[entry[1]] = true
      if type(helicopter_c[entry[1]]) ~= "function" then error("missing " .. entry[1], 0) end
    end
    local count = 0
    for name, entry in pairs(helicopter_c) do
      if type(entry) == "function" and string.sub(name, 1, 1) ~= "." and string.sub(name, 1, 2) ~= "__" then
        if not listed[name] then error("unexpected " .. name, 0) end
        count = count + 1
      end
    end
    -- The unit functions come through the base.
    assert(h.getUID == game_object_c.getUID)
    return count == 8
  end},
}

for _, entry in ipairs(functions) do
  local name, declared, needed, units = entry[1], entry[2], entry[3], entry[4]
  local f = helicopter_c[name]
  local valid = {}
  for i, kind in ipairs(declared) do valid[i] = passing(kind) end
  local n = #declared
  cases[#cases + 1] = {name .. ": self", function()
    expect(refusal(f, nil, valid, n), "invalid 'self' in function '" .. name .. "'", "nil self")
    expect(refusal(f, 5, valid, n), argumentError(name, 1, "number", "helicopter_c"), "a number as self")
    -- A unit that is not a helicopter is not one.
    expect(refusal(f, t, valid, n), argumentError(name, 1, "game_object_c", "helicopter_c"), "a plain unit as self")
    return true
  end}
  cases[#cases + 1] = {name .. ": arguments", function()
    for i = 1, n do
      local args = {}
      for j = 1, i - 1 do args[j] = valid[j] end
      args[i] = {}
      expect(refusal(f, h, args, i), argumentError(name, i + 1, "table", declared[i]), "argument " .. i)
    end
    for _, position in ipairs(units) do
      local args = {}
      for j = 1, n do args[j] = valid[j] end
      args[position] = nil
      expect(refusal(f, h, args, n), argumentError(name, position + 1, "nil", "value"), "a nil unit")
    end
    expect(refusal(f, h, valid, needed - 1), argumentError(name, needed + 1, "[no object]", declared[needed]),
           "the last needed one missing")
    local surplus = {}
    for j = 1, n do surplus[j] = valid[j] end
    surplus[n + 1] = 7
    expect(refusal(f, h, surplus, n + 1), argumentError(name, n + 2, "number", "[no object]"), "a surplus one")
    return true
  end}
end

runCases(cases)
