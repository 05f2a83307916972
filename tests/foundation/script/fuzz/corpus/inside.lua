dofile('scripts/inside.lua') local f = loadfile('scripts\\inside.lua') f()
