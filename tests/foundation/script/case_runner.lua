-- Runs tables of named cases for the script package tests. A case is {name, function}; it fails
-- when the function raises an error or returns anything but true. The C++ side reads
-- failure_count and failure_text.

failures = failures or {}

function near(a, b, tolerance)
  return abs(a - b) <= (tolerance or 1e-6)
end

function errorOf(f, ...)
  local ok, message = pcall(f, ...)
  if ok then return nil end
  return tostring(message)
end

function contains(text, part)
  return text ~= nil and string.find(text, part, 1, true) ~= nil
end

function runCases(cases)
  for _, case in ipairs(cases) do
    local ok, result = pcall(case[2])
    if not ok then
      failures[#failures + 1] = case[1] .. ": " .. tostring(result)
    elseif result ~= true then
      failures[#failures + 1] = case[1]
    end
  end
  failure_count = #failures
  failure_text = table.concat(failures, "\n")
end

invalidOperand = "Attempt to perform operation on an invalid operand"

-- Checks of a bound function's refusals, shared by the case files of the class bindings.

-- The text of the error f raises when called on self with the first count values of args, without
-- Lua's "chunk:line: " prefix; "(no error)" when the call goes through.
function refusal(f, self, args, count)
  local ok, message = pcall(f, self, unpack(args, 1, count))
  if ok then return "(no error)" end
  return (string.gsub(tostring(message), "^.-:%d+: ", "", 1))
end

-- The binding's text for a wrong value at position (self is 1): given instead of declared.
function argumentError(name, position, given, declared)
  return "error in function '" .. name .. "'.\n     argument #" .. position .. " is '" .. given .. "'; '" ..
         declared .. "' expected.\n"
end

function expect(got, wanted, what)
  if got ~= wanted then error(string.format("%s: %q instead of %q", what, tostring(got), tostring(wanted)), 0) end
end

-- Errors unless class holds, as its own fields, a function of each name that stands first in the
-- entries of functions, and no other function than those and the names in extra (names beginning
-- with "." or "__" are the runtime's). Returns how many functions the class holds.
function checkFunctionSet(class, functions, extra)
  local listed = {}
  for _, name in ipairs(extra or {}) do listed[name] = true end
  for _, entry in ipairs(functions) do
    listed[entry[1]] = true
    if type(rawget(class, entry[1])) ~= "function" then error("missing " .. entry[1], 0) end
  end
  local count = 0
  for name, entry in pairs(class) do
    if type(entry) == "function" and string.sub(name, 1, 1) ~= "." and string.sub(name, 1, 2) ~= "__" then
      if not listed[name] then error("unexpected " .. name, 0) end
      count = count + 1
    end
  end
  return count
end

-- The values of valid before position, then value there; nothing after it.
function argumentsWith(valid, position, value)
  local args = {}
  for j = 1, position - 1 do args[j] = valid[j] end
  args[position] = value
  return args
end

-- All n values of valid, but value at position.
function argumentsReplacing(valid, n, position, value)
  local args = {}
  for j = 1, n do args[j] = valid[j] end
  args[position] = value
  return args
end

-- f refuses nil as self, and a number as self with the declared self type.
function expectSelfRefused(f, name, selfType, valid, n)
  expect(refusal(f, nil, valid, n), "invalid 'self' in function '" .. name .. "'", "nil self")
  expect(refusal(f, 5, valid, n), argumentError(name, 1, "number", selfType), "a number as self")
end

-- f on self refuses a table at each argument position (after valid values, with nothing behind it)
-- as the type declared there; typeText turns an entry of declared into that text (default: as is).
function expectTablesRefused(f, self, name, valid, declared, typeText)
  for i = 1, #declared do
    local wanted = typeText and typeText(declared[i]) or declared[i]
    expect(refusal(f, self, argumentsWith(valid, i, {}), i), argumentError(name, i + 1, "table", wanted),
           "a table as argument " .. i)
  end
end

-- f on self refuses a call that stops before the needed-th argument (none when needed is 0) with
-- the type declared there; typeText as for expectTablesRefused.
function expectMissingRefused(f, self, name, valid, needed, declared, typeText)
  if needed > 0 then
    local wanted = typeText and typeText(declared[needed]) or declared[needed]
    expect(refusal(f, self, valid, needed - 1), argumentError(name, needed + 1, "[no object]", wanted),
           "the last needed one missing")
  end
end

-- f on self refuses one argument more than the n it declares.
function expectSurplusRefused(f, self, name, valid, n)
  local surplus = argumentsWith(valid, n + 1, 7)
  expect(refusal(f, self, surplus, n + 1), argumentError(name, n + 2, "number", "[no object]"), "a surplus one")
end
