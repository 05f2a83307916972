-- The demo's air-dropped torpedo: it falls like a bomb, then runs on the water along the heading it
-- was dropped with, trailing its wake, until it hits a ship or its life runs out.
type = "torpedo_c"
-- The category of rounds that meet ships: rounds of 0x1000 pass through boats and carriers.
category = 0x80
model = "models/demo_torpedo.ent"
model_coll = "box"
material = 3
energy = 0.5
dynamics = { shape = "box", mass = 300, size = { 0.5, 0.5, 5 } }
time_to_live = 40
power = 150
range = 15
drag_coeff = 0.02
air_pitch = 1
air_yaw = 1
air_roll = 0.5
-- The speed of its run on the water, and the fastest entry into the water it survives.
max_speed_init = 30
max_submerge_speed = 80
follow_camera_params = { rot_speed = 2, shift = { 0, 3, -12 } }
boom = { q7e = "effects/explosion.ent", time = 3, q7e_cut_dist = 2000,
         snd = "sounds/explosion.wav", nominal = 400, gain = 1, priority = 0.8 }
-- The wake of the running torpedo and its looping sound.
tail = { q7e = "effects/wake.ent", q7e_cut_dist = 1500,
         snd = "sounds/wake.wav", nominal = 60, gain = 0.8, priority = 0.4 }
