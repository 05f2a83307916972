function g() x = 1 end
local d = string.dump(g) local n = 0
local f = load(function() n = n + 1 if n <= #d then return d:sub(n, n) end end) if f then f() end
