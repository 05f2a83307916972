dofile('../outside.lua')
