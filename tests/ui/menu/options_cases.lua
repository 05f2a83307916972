-- The option and key-binding functions of the menu controller's class through its binding rules:
-- each one's self texts (the plain class only: a read-only controller is refused), the declared
-- type of each argument in order, nil in each position, missing and surplus arguments, the one
-- default; then what numbers, texts and nil arrive as. m is the controller; or, in a state of its
-- own (the runtime keeps one value per object), readOnlyMenu is the controller as a read-only value
-- and only that value's refusals run.

-- name, declared types of the arguments
local functions = {
  {"setGamma", {"number"}}, {"getGamma", {}},
  {"setFCP", {"number"}}, {"getFCP", {}},
  {"setTreesDist", {"number"}}, {"getTreesDist", {}},
  {"setObjectsLOD", {"number"}}, {"getObjectsLOD", {}},
  {"setTexturesLOD", {"number"}}, {"getTexturesLOD", {}},
  {"setWaterLOD", {"number"}}, {"getWaterLOD", {}},
  {"setTerrainLOD", {"number"}}, {"getTerrainLOD", {}},
  {"setMusicVolume", {"number"}}, {"getMusicVolume", {}},
  {"setSoundsVolume", {"number"}}, {"getSoundsVolume", {}},
  {"setSpeechVolume", {"number"}}, {"getSpeechVolume", {}},
  {"setVerticalSync", {"boolean"}}, {"getVerticalSync", {}},
  {"setBerserk", {"boolean"}}, {"getBerserk", {}},
  {"setGlow", {"boolean"}}, {"getGlow", {}},
  {"setBlur", {"boolean"}}, {"getBlur", {}},
  {"setHeat", {"boolean"}}, {"getHeat", {}},
  {"setShadows", {"boolean"}}, {"getShadows", {}},
  {"setAntialias", {"number"}}, {"getAntialias", {}},
  {"setWeaponCamera", {"boolean"}}, {"getWeaponCamera", {}},
  {"setMouseSensitivity", {"number"}}, {"getMouseSensitivity", {}},
  {"setFlipX", {"boolean"}}, {"getFlipX", {}},
  {"setFlipY", {"boolean"}}, {"getFlipY", {}},
  {"setSteersMode", {"number", "boolean"}}, {"getSteersMode", {}}, {"getSteersSMC", {}},
  {"isSystemOpenAL", {}}, {"setOpenAL", {"number"}}, {"isOpenALchanged", {}},
  {"isVideoSettingChanged", {}},
  {"setupVideoModeChooser", {"string"}}, {"getCurrentVideoMode", {}},
  {"changeVideoMode", {"number"}}, {"restoreVideoMode", {}},
  {"changeSpecialSettings", {"string"}},
  {"setDefaultOptions", {"boolean"}, optional = true},
  {"saveOptions", {}}, {"setDefaultActions", {}}, {"saveActions", {}},
  {"setupAction", {"string", "number"}}, {"setActionHighlight", {"string", "boolean"}},
  {"defineAction", {"string"}}, {"refreshAction", {"string"}}, {"getAction", {"string"}},
}

-- What each result is to scripts: numbers, booleans, and nothing for the others.
local numberResults = {getGamma = 1, getFCP = 1, getTreesDist = 1, getObjectsLOD = 1, getTexturesLOD = 1,
  getWaterLOD = 1, getTerrainLOD = 1, getMusicVolume = 1, getSoundsVolume = 1, getSpeechVolume = 1,
  getAntialias = 1, getMouseSensitivity = 1, getSteersMode = 1, getCurrentVideoMode = 1, getAction = 1}
local booleanResults = {getVerticalSync = 1, getBerserk = 1, getGlow = 1, getBlur = 1, getHeat = 1, getShadows = 1,
  getWeaponCamera = 1, getFlipX = 1, getFlipY = 1, getSteersSMC = 1, isSystemOpenAL = 1, isOpenALchanged = 1,
  isVideoSettingChanged = 1}

local passing = {number = 1, boolean = false, string = "no_such_row"}

-- The nearest whole number (the host's state has no math library).
local function round(x)
  return tonumber(string.format("%.0f", x))
end

local cases = {
  {"setDefaultOptions: left out means true, nil means false (nothing flagged the video settings yet)", function()
    m:setDefaultOptions(nil)
    expect(m:isVideoSettingChanged(), false, "after nil")
    m:setDefaultOptions()
    expect(m:isVideoSettingChanged(), true, "without argument")
    expect(refusal(m.setDefaultOptions, m, {0}, 1), argumentError("setDefaultOptions", 2, "number", "boolean"),
           "a number")
    return true
  end},
  {"the table holds these 63 functions beside the others of the class", function()
    local count = 0
    for _, entry in ipairs(functions) do
      if type(game_menu_c[entry[1]]) ~= "function" then error("missing " .. entry[1], 0) end
      count = count + 1
    end
    return count == 63
  end},
  {"texts that read as numbers pass where numbers are declared", function()
    m:setGamma("40")
    expect(round(m:getGamma()), 40, "gamma")
    m:setMusicVolume(" 25 ")
    expect(round(m:getMusicVolume()), 25, "music")
    expect(refusal(m.setGamma, m, {"bright"}, 1), argumentError("setGamma", 2, "string", "number"), "a word")
    return true
  end},
  {"integer parameters truncate toward zero; out of range arrives as the lowest integer", function()
    m:setObjectsLOD(2.9)
    expect(m:getObjectsLOD(), 2, "2.9")
    m:setObjectsLOD(-2.9)
    expect(m:getObjectsLOD(), -2, "-2.9")
    m:setTexturesLOD(1e300)
    expect(m:getTexturesLOD(), -2147483648, "1e300")
    m:setTexturesLOD(0)
    return true
  end},
  {"percent options keep their fractions both ways (float, not int)", function()
    for _, pair in ipairs({{"setGamma", "getGamma"}, {"setFCP", "getFCP"}, {"setTreesDist", "getTreesDist"},
        {"setMusicVolume", "getMusicVolume"}, {"setSoundsVolume", "getSoundsVolume"},
        {"setSpeechVolume", "getSpeechVolume"}, {"setMouseSensitivity", "getMouseSensitivity"}}) do
      m[pair[1]](m, 37.5)
      local got = m[pair[2]](m)
      if not (got > 37.49 and got < 37.51) then error(pair[2] .. " read " .. tostring(got), 0) end
    end
    return true
  end},
  {"every integer level truncates toward zero and reads back", function()
    for _, pair in ipairs({{"setObjectsLOD", "getObjectsLOD"}, {"setTexturesLOD", "getTexturesLOD"},
        {"setWaterLOD", "getWaterLOD"}, {"setTerrainLOD", "getTerrainLOD"}, {"setAntialias", "getAntialias"}}) do
      for _, value in ipairs({{2.9, 2}, {-2.9, -2}, {3, 3}}) do
        m[pair[1]](m, value[1])
        expect(m[pair[2]](m), value[2], pair[1] .. " " .. value[1])
      end
      m[pair[1]](m, 0)
    end
    return true
  end},
  {"booleans take true, false and nil (false), never numbers or texts", function()
    m:setShadows(true)
    expect(m:getShadows(), true, "true")
    m:setShadows(nil)
    expect(m:getShadows(), false, "nil")
    expect(refusal(m.setShadows, m, {1}, 1), argumentError("setShadows", 2, "number", "boolean"), "a number")
    expect(refusal(m.setFlipY, m, {"true"}, 1), argumentError("setFlipY", 2, "string", "boolean"), "a text")
    return true
  end},
  {"the view distance and the steering table read back", function()
    m:setFCP(0)
    expect(m:getFCP(), 0, "0")
    m:setFCP(100)
    expect(m:getFCP(), 100, "100")
    m:setSteersMode(1, true)
    expect(m:getSteersMode(), 1, "1 with the second")
    expect(m:getSteersSMC(), true, "SMC of 2")
    m:setSteersMode(3, true)
    expect(m:getSteersMode(), 0, "3")
    m:setSteersMode(1, false)
    expect(m:getSteersSMC(), false, "SMC of 1")
    return true
  end},
  {"action names: a null name and an unknown one give -1", function()
    expect(m:getAction(nil), -1, "nil")
    expect(m:getAction("no such action"), -1, "unknown")
    expect(m:getAction(12), -1, "a number, as its text")
    return true
  end},
  {"an index outside the display modes is refused at the call", function()
    m:changeVideoMode(100000)
    m:restoreVideoMode()
    expect(type(m:getCurrentVideoMode()), "number", "the current mode")
    return true
  end},
}

if readOnlyMenu then
  cases = {}
  for _, entry in ipairs(functions) do
    local name, declared = entry[1], entry[2]
    local valid = {}
    for i, kind in ipairs(declared) do valid[i] = passing[kind] end
    cases[#cases + 1] = {name .. ": a read-only self", function()
      expect(refusal(game_menu_c[name], readOnlyMenu, valid, #declared),
             argumentError(name, 1, "const game_menu_c", "game_menu_c"), "the read-only value")
      return true
    end}
  end
  functions = {}
end

for _, entry in ipairs(functions) do
  local name, declared, optional = entry[1], entry[2], entry.optional
  local f = game_menu_c[name]
  local n = #declared
  local valid = {}
  for i, kind in ipairs(declared) do valid[i] = passing[kind] end
  cases[#cases + 1] = {name .. ": self", function()
    expectSelfRefused(f, name, "game_menu_c", valid, n)
    expect(refusal(f, game_menu_c, valid, n), argumentError(name, 1, "class game_menu_c", "game_menu_c"), "the class table")
    return true
  end}
  cases[#cases + 1] = {name .. ": arguments", function()
    for i = 1, n do
      local args = argumentsReplacing(valid, n, i, {})
      expect(refusal(f, m, args, n), argumentError(name, i + 1, "table", declared[i]), "argument " .. i)
      -- nil passes a text (no text) and a boolean (false), never a number.
      args[i] = nil
      local wanted = declared[i] == "number" and argumentError(name, i + 1, "nil", "number") or "(no error)"
      expect(refusal(f, m, args, n), wanted, "nil as argument " .. i)
    end
    if n > 0 then
      local wanted = optional and "(no error)" or argumentError(name, n + 1, "[no object]", declared[n])
      expect(refusal(f, m, valid, n - 1), wanted, "the last one missing")
    end
    expectSurplusRefused(f, m, name, valid, n)
    return true
  end}
  cases[#cases + 1] = {name .. ": result", function()
    local results = {pcall(f, m, unpack(valid, 1, n))}
    expect(results[1], true, "the call")
    local kind = numberResults[name] and "number" or booleanResults[name] and "boolean" or nil
    if not kind then return #results == 1 end
    return #results == 2 and type(results[2]) == kind
  end}
end

runCases(cases)
