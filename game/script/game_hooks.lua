-- Hooks of the binding generator for the game package (vo_script_package ... HOOKS). The shared
-- hooks of every package run first (the try/catch around each bound call, the collectors of boxed
-- values, integers through scriptTruncate, the guarded runtime). The game package keeps the
-- generator's argument tests, so what this file changes:
--  * the shared hooks' tests for release mode are left out of the generated code: without
--    TOLUA_RELEASE they would be dead text, and the generator's own tests are the rules scripts
--    see (types, '[no object]' for a missing or surplus argument, "invalid 'self'", defaults only
--    when absent). The generated file refuses to compile with TOLUA_RELEASE.
--  * read-only views: a method returning a const reference to a value of a class (a unit's
--    position, its transformation) marks the result as a value the program holds
--    (scriptMarkHeldReadOnly), so the math package's writing methods refuse it as self.
--  * the nil-self error names the function as scripts call it: the generator writes the C++ name
--    there, which differs for a function bound under another name (getDetailedCategory).
--  * unit classes without functions of their own (parachute_c, ww2bomb_c, torpedo_c) have no C++
--    class to test a downcast with: tolua.cast reaches them when the unit's type id is the class's
--    (gameRegisterUnitDowncast) instead of through dynamic_cast.

dofile(_extra_parameters.shared_hooks)

-- Drops the blocks "#ifdef TOLUA_RELEASE" ... "#endif" (keeping the "#else" part) that the shared
-- hooks write.
do
  local plainOutput = output
  local inRelease, inElse = false, false
  -- The generator rewrites every "..." before a closing parenthesis into a list of the arguments
  -- named arg, which counts them.
  output = function(...)
    if arg.n == 1 then
      local piece = arg[1]
      if piece == "#ifdef TOLUA_RELEASE\n" then
        inRelease = true
        return
      elseif inRelease and piece == "#else\n" then
        inRelease, inElse = false, true
        return
      elseif (inRelease or inElse) and piece == "#endif\n" then
        inRelease, inElse = false, false
        return
      end
    end
    if not inRelease then plainOutput(...) end
  end
end

local function isStatic(f)
  local _, _, static = string.find(f.mod, "^%s*(static)")
  return static ~= nil
end

local function returnsHeldReadOnly(f)
  local declared = (f.mod or "") .. " " .. f.type
  return f:inclass() and f.name ~= "new" and not isStatic(f) and f.ptr == "&" and isbasic(f.type) == nil and
         string.find(declared, "%f[%w_]const%f[^%w_]") ~= nil
end

local sharedPostCall = post_call_hook

function post_call_hook(f)
  sharedPostCall(f)
  if returnsHeldReadOnly(f) then output("  scriptMarkHeldReadOnly(tolua_S, lua_gettop(tolua_S));") end
end

local sharedClassRegister = classClass.register

function classClass:register(pre)
  local class = self
  if class.btype == nil or class.btype == "" or class[1] ~= nil then return sharedClassRegister(class, pre) end
  local plainOutput = output
  output = function(first, ...)
    if type(first) == "string" and string.find(first, "scriptRegisterDowncast<", 1, true) then
      plainOutput((pre or "") .. ' gameRegisterUnitDowncast(tolua_S,"' .. class.type .. '","' .. class.btype .. '");')
      return
    end
    plainOutput(first, ...)
  end
  local ok, failure = pcall(sharedClassRegister, class, pre)
  output = plainOutput
  if not ok then error(failure, 0) end
end

-- The function whose binding is being written, for the nil-self error text.
local writtenFunction = nil
local sharedFunctionCode = classFunction.supcode

function classFunction:supcode(local_constructor)
  local outer = writtenFunction
  writtenFunction = self
  local ok, failure = pcall(sharedFunctionCode, self, local_constructor)
  writtenFunction = outer
  if not ok then error(failure, 0) end
end

local sharedErrorText = output_error_hook

function output_error_hook(format, name)
  if format == "invalid 'self' in function '%s'" and writtenFunction ~= nil then name = writtenFunction.lname end
  return sharedErrorText(format, name)
end

local sharedPreOutput = pre_output_hook

function pre_output_hook(package)
  sharedPreOutput(package)
  output("#ifdef TOLUA_RELEASE\n#error The game package keeps the generator's argument tests\n#endif\n")
  output('#include "game/script/game_package_support.h"\n')
end
