-- Hooks of the binding generator (tolua++ -L), shared by every script package of the project
-- (vo_script_package in cmake/vo.cmake). What they add to the generated code:
--  * self: every method and field accessor refuses a self that is nil, missing or of another
--    class with a script error. In release mode a method takes the read-only form ("const
--    vec3_c") of its class as well as the plain one, and so does every field accessor (a row copy
--    or an imaginary part is read-only and scripts change them); only a method that writes, a
--    field's set function and an array member's set function refuse a read-only value that the
--    program holds and a package marked (scriptMarkHeldReadOnly), such as a unit's position. The generator's own test of self, which takes nil for any class,
--    crashed the host there. With the argument tests kept, methods keep the generator's test: a
--    read-only value is a valid self only for a const method, and a nil self stops at the
--    generator's "invalid 'self'" error.
--  * object arguments: a value of the class whose box was cleared (collected early, deleted) is
--    refused like one of another class (scriptIsUsertypeArgument), in both modes.
--  * release mode (TOLUA_RELEASE, chosen per library): the last overload of every name is taken
--    without the generator's argument tests, so numbers missing or of another kind count as 0.
--    Its self and object arguments are still tested, at the top of the function before anything
--    is read, so a value of another class or a missing value is a script error instead of a read
--    or write outside the value. Array members keep their index tests in both modes.
--  * numbers: integer parameters, fields and array entries go through scriptTruncate (the plain
--    conversion of the generator is undefined for 1e300 or NaN); see script_number_s.
--  * boxed values (a value returned by value, an owned pointer, new_local) are handed to the
--    collector with scriptOwnBoxed, which deletes them as the type they were made as, also when
--    the type has no class in the state (never the runtime's default free()).
--  * the open function of every package ends with scriptGuardRuntime: the runtime's events and
--    collectors in the class tables, which scripts can call directly, are made harmless;
--    tolua.cast, tolua.takeownership and tolua.releaseownership get safe forms, tolua.setpeer and
--    tolua.inherit are removed. Each class with a base registers the test of its downcasts.
--  * a script past its time limit, or stopped because the game is closing, is stopped on entry to
--    every bound function, before anything is read or made (scriptStopIfDue): the hook that stops
--    scripts runs only every few thousand instructions, and that many calls of a service that
--    takes a while each would hold the script far past its limit.
--  * the call of the bound C++ code runs inside try/catch, so that no C++ exception unwinds
--    through the interpreter: it is raised as a script error carrying the message.
--  * an object made with new (a boxed value, a value of the constructor new) is held by the state
--    (scriptHoldNew) until the state owns it, so a memory error raised while its box is made or
--    registered, whose long jump skips this code, leaves no object behind.
--  * every value is pushed through scriptPushUsertype, which puts back the runtime's entries of
--    the class table that scripts can overwrite (the cache of values, the collector) first.
--  * delete (a destructor bound by a package) first takes the value from the collector and
--    clears it, so a deleted value is never deleted again by the collector and any later use of
--    it is a script error.
--  * a reference returned by getIm keeps its quaternion alive for as long as the reference lives,
--    and a value made by the constructor new, which the state does not own, is reclaimed when the
--    state closes.

function pre_output_hook(package)
  output('#include "foundation/script/script_binding.h"\n')
  output('#define tolua_pushusertype(state, value, type) scriptPushUsertype(state, value, type)\n')
  output('#define Mtolua_new(EXP) scriptHoldNew(tolua_S, new EXP)\n')
end

local function isFirstOverload(f)
  return string.sub(f.cname, -2, -1) == "00"
end

local function isStatic(f)
  local _, _, static = string.find(f.mod, "^%s*(static)")
  return static ~= nil
end

local function isMethod(f)
  return f:inclass() and f.name ~= "new" and not isStatic(f)
end

local function functionError(f)
  return output_error_hook("#ferror in function '%s'.", f.lname)
end

-- The test of self; writes marks a method that changes its value (not declared const), which
-- refuses the read-only values the program holds (scriptMarkHeldReadOnly).
local function selfTest(class, writes)
  return '!scriptIsSelf(tolua_S,1,"' .. class .. '",&tolua_err,' .. (writes and "true" or "false") .. ')'
end

local function writesSelf(f)
  return f.const == nil or f.const == ""
end

-- The generator's test of an object argument, made to refuse a value whose box was cleared.
local function liveArgumentTest(test)
  return (string.gsub(test, "tolua_isusertype%(", "scriptIsUsertypeArgument("))
end

-- The tests of self and of the object arguments of f, in the order of its arguments.
local function objectTests(f)
  local tests = {}
  local narg = 1
  if f:inclass() then
    if isMethod(f) then table.insert(tests, selfTest(f.parent.type, writesSelf(f))) end
    narg = 2
  end
  if f.args[1].type ~= "void" then
    local i = 1
    while f.args[i] do
      local kind = isbasic(f.args[i].type)
      if kind == nil then table.insert(tests, liveArgumentTest(f.args[i]:outchecktype(narg))) end
      if kind ~= "state" then narg = narg + 1 end
      i = i + 1
    end
  end
  return tests
end

-- Release mode leaves the last overload without tests; these run before its locals exist, so
-- the error (a long jump) skips no C++ destructor.
local function outputReleaseTests(f, write)
  local tests = objectTests(f)
  if #tests == 0 then return end
  write("#ifdef TOLUA_RELEASE\n")
  write(" {")
  write("  tolua_Error tolua_err;")
  write("  if (" .. table.concat(tests, " ||\n      ") .. ")")
  write('   tolua_error(tolua_S,"' .. functionError(f) .. '",&tolua_err);')
  write(" }")
  write("#endif\n")
end

-- The generator's own test of self in its argument test (taken over when the mode keeps it).
local function generatorSelfTest(f)
  local class = f.parent.type
  local is = get_is_function(class)
  if f.const ~= "" then class = "const " .. class end
  return "     !" .. is .. '(tolua_S,1,"' .. class .. '",0,&tolua_err) ||\n'
end

function pre_call_hook(f)
  -- A value deleted by the script leaves the collector and reads as dead from now on.
  if f.name == "delete" then output("  scriptForgetDeleted(tolua_S,1);") end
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

-- Runs a generator method with output() filtered by rewrite(write, pieces): rewrite writes what
-- it wants through write and returns true, or returns false to let the pieces through unchanged.
local function withRewrittenOutput(generate, rewrite, ...)
  local plainOutput = output
  output = function(...)
    if not rewrite(plainOutput, {...}) then plainOutput(...) end
  end
  local ok, failure = pcall(generate, ...)
  output = plainOutput
  if not ok then error(failure, 0) end
end

local registerGc = "    tolua_register_gc(tolua_S,lua_gettop(tolua_S));"

-- Binding functions: methods, static functions, constructors and operators.
local generateFunction = classFunction.supcode

function classFunction:supcode(local_constructor)
  local f = self
  local opened = false
  local boxedType = nil
  local ownSelfTest = isMethod(f) and generatorSelfTest(f) or nil
  local function rewrite(write, pieces)
    local first = pieces[1]
    if not opened and first == "{" and #pieces == 1 then
      opened = true
      write("{")
      write(" scriptStopIfDue(tolua_S);\n")
      if isFirstOverload(f) then outputReleaseTests(f, write) end
      return true
    end
    if ownSelfTest and first == ownSelfTest then
      write("#ifdef TOLUA_RELEASE\n")
      write("     " .. selfTest(f.parent.type, writesSelf(f)) .. " ||\n")
      write("#else\n")
      write(first)
      write("#endif\n")
      return true
    end
    -- The generator's own argument tests (kept outside release mode) refuse dead values too.
    if type(first) == "string" and string.find(first, "tolua_isusertype%(tolua_S,") then
      write(liveArgumentTest(first), unpack(pieces, 2))
      return true
    end
    -- What is boxed, and the type it was made as.
    if first == "    void* tolua_obj = Mtolua_new((" then
      boxedType = pieces[2]
    elseif pieces[3] == '(tolua_S,(void*)tolua_ret,"' or pieces[3] == '(tolua_S,(void *)tolua_ret,"' then
      boxedType = string.gsub(pieces[4], "^const%s+", "")
    end
    if first == registerGc and boxedType then
      write("    scriptOwnBoxed<" .. boxedType .. " >(tolua_S,lua_gettop(tolua_S));")
      return true
    end
    if type(first) == "string" and string.find(first, "^tolua_tofieldnumber%(") then
      write((string.gsub(first, "^tolua_tofieldnumber%(", "scriptNumberField(")), unpack(pieces, 2))
      return true
    end
    return false
  end
  withRewrittenOutput(generateFunction, rewrite, self, local_constructor)
end

-- Number parameters are read through script_number_s.
local buildDeclaration = classDeclaration.builddeclaration

function classDeclaration:builddeclaration(narg, cplusplus)
  local line = buildDeclaration(self, narg, cplusplus)
  if self.dim == "" and isbasic(self.type) == "number" and not string.find(self.ptr, "%*") then
    line = string.gsub(line, "tolua_tonumber%(", "scriptNumberArgument(")
  end
  return line
end

-- "get" or "set" when the output pieces start the get or set function of a field or array member.
local function accessorKind(pieces)
  local line = {}
  for _, piece in ipairs(pieces) do
    if type(piece) == "string" then table.insert(line, piece) end
  end
  local _, _, kind = string.find(table.concat(line, " "), "^%s*static%s+int%s+tolua_(%a+)_")
  if kind == "get" or kind == "set" then return kind end
  return nil
end

-- Field accessors reach self through the class table too (vec3_c[".get"].x(nil)); they test it
-- like the methods do, right after the generator's line that fetches self. Number fields are set
-- through script_number_s; object fields keep the test of the value assigned in both modes.
local generateVariable = classVariable.supcode

function classVariable:supcode()
  local variable = self
  -- The test of the assigned value stays in release mode for object fields: the setter copies
  -- through the pointer it reads, which is null for nil or a number.
  local objectField = isbasic(variable.type) == nil
  -- The generator writes the get function first, then the set function; a set function refuses a
  -- read-only value the program holds, as the methods that write do.
  local inSetter = false
  local function rewrite(write, pieces)
    local kind = accessorKind(pieces)
    if kind then inSetter = kind == "set" end
    if objectField and (pieces[1] == "#ifndef TOLUA_RELEASE\n" or pieces[1] == "#endif\n") then
      return true
    end
    if pieces[2] == "(tolua_S,1,0);" and variable:inclass() then
      write(unpack(pieces))
      write(" {")
      write("  tolua_Error tolua_err;")
      write("  if (" .. selfTest(variable.parent.type, inSetter) .. ")")
      write('   tolua_error(tolua_S,"' ..
            output_error_hook("#ferror in accessing variable '%s'.", variable.name) .. '",&tolua_err);')
      write(" }")
      return true
    end
    if pieces[1] == "tolua_tonumber" then
      pieces[1] = "scriptNumberArgument"
      write(unpack(pieces))
      return true
    end
    return false
  end
  withRewrittenOutput(generateVariable, rewrite, self)
end

-- Array members: the index is truncated with scriptTruncate and tested in both modes, and the
-- array's owner must be there; an index outside the array is a script error, never a read or
-- write beside it. The set function refuses the array of a read-only value the program holds.
local generateArray = classArray.supcode

function classArray:supcode()
  local array = self
  local function invalidOwner()
    return output_error_hook("invalid 'self' in accessing array '%s'", array.name)
  end
  local inSetter = false
  local function rewrite(write, pieces)
    local first = pieces[1]
    local kind = accessorKind(pieces)
    if kind then inSetter = kind == "set" end
    if first == "#ifndef TOLUA_RELEASE\n" or first == "#endif\n" then return true end
    local index = type(first) == "string" and string.match(first, "^ tolua_index = %(int%)tolua_tonumber%(tolua_S,2,0%)(.*);$")
    if index then
      write(" tolua_index = scriptTruncate(tolua_tonumber(tolua_S,2,0));")
      if index == "-1" then write(" if (tolua_index > INT32_MIN) --tolua_index;") end
      return true
    end
    -- The owner comes from the field ".self" of the array's proxy table: a table is required,
    -- and the field must be the owner's address the runtime put there.
    if first == ' lua_pushstring(tolua_S,".self");' then
      write(" if (!lua_istable(tolua_S,1)) tolua_error(tolua_S,\"" .. invalidOwner() .. "\",NULL);")
      write(first)
      return true
    end
    if first == "lua_touserdata(tolua_S,-1);" then
      write("(lua_islightuserdata(tolua_S,-1) ? lua_touserdata(tolua_S,-1) : NULL);")
      write(' if (!self) tolua_error(tolua_S,"' .. invalidOwner() .. '",NULL);')
      if inSetter then
        write(' if (scriptIsHeldReadOnly(tolua_S,1)) tolua_error(tolua_S,"' ..
              output_error_hook("read-only 'self' in accessing array '%s'", array.name) .. '",NULL);')
      end
      return true
    end
    if first == "tolua_tonumber" then
      pieces[1] = "scriptNumberArgument"
      write(unpack(pieces))
      return true
    end
    return false
  end
  withRewrittenOutput(generateArray, rewrite, self)
end

-- The open function of the package ends by guarding the runtime (scriptGuardRuntime).
local generatePackageRegistration = classPackage.register

function classPackage:register(pre)
  local guarded = false
  local function rewrite(write, pieces)
    if not guarded and pieces[1] == (pre or "") .. " return 1;" then
      guarded = true
      write((pre or "") .. " scriptGuardRuntime(tolua_S);")
      write(unpack(pieces))
      return true
    end
    return false
  end
  withRewrittenOutput(generatePackageRegistration, rewrite, self, pre)
end

-- Every class with a base registers the test that lets tolua.cast move a value of the base down to
-- it (scriptRegisterDowncast), right after the class itself.
local generateClassRegistration = classClass.register

function classClass:register(pre)
  generateClassRegistration(self, pre)
  if self.btype and self.btype ~= "" then
    output((pre or "") .. " scriptRegisterDowncast<" .. self.btype .. ", " .. self.type .. " >(tolua_S,\"" ..
           self.type .. "\",\"" .. self.btype .. "\");")
  end
end
