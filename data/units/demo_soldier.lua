-- A soldier on foot that finds its way over the passability map, round walls with the A* search,
-- and shoots with a machine gun.
type = "creature_c"
category = 4
model = "models/demo_soldier.ent"
material = 1
energy = 10
soldier = true
max_speed = 4
acc = 2
use_passability = true
use_astar = true
animatedstanding = true
command_radius = 0
randommove_radius = 10
machine_gun = 1
-- The six animation ranges of the model's timeline, in seconds (frames of 30 a second).
stand_on = 10 / 30
stand_off = 119 / 30
walk_on = 121 / 30
walk_off = 149 / 30
run_on = 151 / 30
run_off = 173 / 30
