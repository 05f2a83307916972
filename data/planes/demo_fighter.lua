-- The demo's player plane until it can fly: a building over the fighter model, standing where
-- the level places it.
type = "building_c"
category = 2
model = "models/demo_fighter.ent"
model_coll = "box"
material = 3
energy = 100
max_camera_distance = 700
