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
