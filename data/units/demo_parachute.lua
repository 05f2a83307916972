-- The demo's parachute: it sinks under its canopy and lands a crate on the ground or a pontoon on
-- the water.
type = "parachute_c"
category = 0x1000
model = "models/demo_parachute.ent"
model_coll = "box"
material = 3
energy = 5
dynamics = { shape = "box", mass = 80, size = { 6, 6, 6 } }
-- Air drag, the fastest sink, and the largest spin correction about the pitch, yaw and roll axes.
drag_coeff = 0.3
falling_speed = 6
air_pitch = 0.5
air_yaw = 0.5
air_roll = 0.5
parachute_landed = "units/demo_crate.lua"
pontoon_script = "units/demo_pontoon.lua"
