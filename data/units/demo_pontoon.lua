-- The pontoon a demo parachute lands on the water.
type = "building_c"
category = 2
model = "models/demo_pontoon.ent"
material = 3
energy = 20
