-- The crate a demo parachute lands on the ground.
type = "building_c"
category = 2
model = "models/demo_crate.ent"
material = 2
energy = 20
