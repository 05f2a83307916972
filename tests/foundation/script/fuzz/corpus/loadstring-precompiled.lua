function g() x = 1 end
local f = loadstring(string.dump(g)) if f then f() end
