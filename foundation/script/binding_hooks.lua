-- Hooks of the binding generator (tolua++ -L), shared by the script packages of the foundation.
--
-- The packages are compiled with TOLUA_RELEASE: the last overload of every name is taken without
-- argument tests, and a missing or non-number argument counts as 0, which scripts rely on. Two
-- things are added to every generated function:
--  * the last overload tests self and its object arguments against their classes (read-only
--    forms included), so a value of another class or a missing value is a script error instead
--    of a read or write outside the value; number arguments keep the rule above;
--  * the call of the bound C++ code runs inside try/catch, so that no C++ exception unwinds
--    through the interpreter: it is raised as a script error carrying the message.
-- Field accessors test self as well. A reference returned by getIm keeps its quaternion alive
-- for as long as the reference lives, and a value made by the constructor new, which the state
-- does not own, is reclaimed when the state closes.

local function isFirstOverload(f)
  return string.sub(f.cname, -2, -1) == "00"
end

local function isMethod(f)
  local class = f:inclass()
  local _, _, static = string.find(f.mod, "^%s*(static)")
  return class and f.name ~= "new" and static == nil
end

local function errorText(f)
  return output_error_hook("#ferror in function '%s'.", f.lname)
end

local function outputObjectChecks(f)
  local checks = {}
  local narg = 1
  if f:inclass() then
    if isMethod(f) then
      local selfType = f.parent.type
      if f.const ~= "" then selfType = "const " .. selfType end
      table.insert(checks, '!tolua_isusertype(tolua_S,1,"' .. selfType .. '",0,&tolua_err)')
    end
    narg = 2
  end
  if f.args[1].type ~= "void" then
    local i = 1
    while f.args[i] do
      local kind = isbasic(f.args[i].type)
      if kind == nil then
        table.insert(checks, f.args[i]:outchecktype(narg))
      end
      if kind ~= "state" then narg = narg + 1 end
      i = i + 1
    end
  end
  if #checks == 0 then return end
  output("  {")
  output("   tolua_Error tolua_err;")
  output("   if (" .. table.concat(checks, " ||\n       ") .. ")")
  output('    tolua_error(tolua_S,"' .. errorText(f) .. '",&tolua_err);')
  output("  }")
end

function pre_call_hook(f)
  if isFirstOverload(f) then outputObjectChecks(f) end
  output("  script_failure_s script_failure;")
  output("  try {")
end

-- The generator rewrites three dots in the hook file's text, so the catch-all is built.
local catchAll = "  } catch (" .. string.rep(".", 3) .. ") {"

function post_call_hook(f)
  output(catchAll)
  output("   scriptCatchCurrent(script_failure);")
  output("  }")
  output("  if (script_failure.raised) return scriptRaiseFailure(tolua_S, script_failure);")
  if f.name == "new" then
    output("  scriptAdoptUnowned(tolua_S, lua_gettop(tolua_S));")
  elseif f.name == "getIm" then
    output("  scriptKeepOwnerAlive(tolua_S, lua_gettop(tolua_S), 1);")
  end
end

-- Field accessors reach self through the class table too (vec3_c[".get"].x(5)); they test it
-- like the methods do. The generator writes the accessors itself, so the test is added after
-- its line that fetches self.
local generateVariable = classVariable.supcode

function classVariable:supcode()
  local plainOutput = output
  local variable = self
  output = function(...)
    plainOutput(...)
    local pieces = {...}
    if pieces[2] == "(tolua_S,1,0);" and variable:inclass() then
      plainOutput(" {")
      plainOutput("  tolua_Error tolua_err;")
      plainOutput('  if (!tolua_isusertype(tolua_S,1,"const ' .. variable.parent.type .. '",0,&tolua_err))')
      plainOutput('   tolua_error(tolua_S,"' ..
                  output_error_hook("#ferror in accessing variable '%s'.", variable.name) .. '",&tolua_err);')
      plainOutput(" }")
    end
  end
  local ok, failure = pcall(generateVariable, self)
  output = plainOutput
  if not ok then error(failure, 0) end
end
