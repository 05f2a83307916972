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

local cases = {
  {"the class holds exactly these functions", function()
    local count = checkFunctionSet(helicopter_c, functions)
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
    expectSelfRefused(f, name, "helicopter_c", valid, n)
    -- A unit that is not a helicopter is not one.
    expect(refusal(f, t, valid, n), argumentError(name, 1, "game_object_c", "helicopter_c"), "a plain unit as self")
    return true
  end}
  cases[#cases + 1] = {name .. ": arguments", function()
    expectTablesRefused(f, h, name, valid, declared)
    for _, position in ipairs(units) do
      expect(refusal(f, h, argumentsReplacing(valid, n, position, nil), n),
             argumentError(name, position + 1, "nil", "value"), "a nil unit")
    end
    expectMissingRefused(f, h, name, valid, needed, declared)
    expectSurplusRefused(f, h, name, valid, n)
    return true
  end}
end

runCases(cases)
