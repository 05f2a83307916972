local f, e = loadfile('/outside.lua') if f then f() end
f, e = loadfile('../outside.lua') if f then f() end
