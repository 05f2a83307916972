-- Calls of the unit class that the binding refuses, against the exact texts of the errors after
-- Lua's "chunk:line: " prefix. u is a vehicle unit (uid 10), readOnlyUnit a unit the program
-- handed out read-only.

local function refusal(f)
  local ok, message = pcall(f)
  if ok then return nil end
  message = tostring(message)
  local text, prefixed = string.gsub(message, "^.-:%d+: ", "", 1)
  if prefixed ~= 1 then return "(no chunk:line prefix) " .. message end
  return text
end

local cases = {
  {"a missing number", function() u:setIFF() end, argumentError("setIFF", 2, "[no object]", "number")},
  {"a nil self", function() u.setIFF(nil, 1) end, "invalid 'self' in function 'setIFF'"},
  {"a surplus argument", function() u:setIFF(1, 2) end, argumentError("setIFF", 3, "number", "[no object]")},
  {"a number as the self of a reading function", function() game_object_c.getUID(5) end,
   argumentError("getUID", 1, "number", "const game_object_c")},
  {"no self at all", function() game_object_c.getUID() end,
   argumentError("getUID", 1, "[no object]", "const game_object_c")},
  {"nil where a number is declared", function() u:setIFF(nil) end, argumentError("setIFF", 2, "nil", "number")},
  {"a text that is no number", function() u:setPilotID("x") end, argumentError("setPilotID", 2, "string", "number")},
  {"a number is not a boolean", function() u:setImmortal(1) end,
   argumentError("setImmortal", 2, "number", "boolean")},
  {"nil for a vector that must be given", function() u:setPosition(nil) end,
   argumentError("setPosition", 2, "nil", "value")},
  {"nil for a matrix that must be given", function() u:setTransformation(nil) end,
   argumentError("setTransformation", 2, "nil", "value")},
  {"nil for a rotation that must be given", function() u:setOrientation(nil) end,
   argumentError("setOrientation", 2, "nil", "value")},
  {"nil for a velocity that must be given", function() u:setLinearVelocity(nil) end,
   argumentError("setLinearVelocity", 2, "nil", "value")},
  {"nil for an angular velocity that must be given", function() u:setAngularVelocity(nil) end,
   argumentError("setAngularVelocity", 2, "nil", "value")},
  {"a number for a vector", function() u:setPosition(5) end,
   argumentError("setPosition", 2, "number", "const vec3_c")},
  {"a matrix of the other size", function() u:setOrientation(mat4x3_c()) end,
   argumentError("setOrientation", 2, "mat4x3_c", "const mat3x3_c")},
  {"a missing point of a hit", function() u:hit(5, nil) end, argumentError("hit", 4, "[no object]", "const vec3_c")},
  {"a number as the shooter", function() u:hit(5, 7, nil) end, argumentError("hit", 3, "number", "game_object_c")},
  {"a vector as a unit", function() u:setNotCollidingObject(u:getPosition()) end,
   argumentError("setNotCollidingObject", 2, "const vec3_c", "game_object_c")},
  {"a read-only unit where a plain one is declared", function() u:setNotCollidingObject(readOnlyUnit) end,
   argumentError("setNotCollidingObject", 2, "const game_object_c", "game_object_c")},
  {"a read-only unit as the self of a writing function", function() readOnlyUnit:setIFF(1) end,
   argumentError("setIFF", 1, "const game_object_c", "game_object_c")},
  {"writing the read-only position", function() u:getPosition():set(1, 2, 3) end,
   argumentError("set", 1, "const vec3_c", "vec3_c")},
  {"normalizing the read-only velocity", function() u:getLinearVelocity():normalize() end,
   argumentError("normalize", 1, "const vec3_c", "vec3_c")},
  {"writing the read-only transformation", function() u:getTransformation():setIdentity() end,
   argumentError("setIdentity", 1, "const mat4x3_c", "mat4x3_c")},
  {"writing the read-only orientation", function() u:getOrientation():setIdentity() end,
   argumentError("setIdentity", 1, "const mat3x3_c", "mat3x3_c")},
  {"writing a row of the read-only orientation", function() mat3x3_c[".seti"](u:getOrientation(), 1, vec3_c(1, 2, 3)) end,
   argumentError(".seti", 1, "const mat3x3_c", "mat3x3_c")},
}

local results = {}
for _, case in ipairs(cases) do
  results[#results + 1] = {case[1], function()
    local text = refusal(case[2])
    if text == case[3] then return true end
    error(string.format("%q instead of %q", tostring(text), case[3]), 0)
  end}
end
runCases(results)
