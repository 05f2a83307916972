dofile('/outside.lua')
