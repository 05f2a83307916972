-- The demo's armoured truck: it drives the level's roads alone or in a convoy, its gunner turns
-- the turret ("hrot") and raises the gun ("vrot") toward what its radar finds, and it carries a
-- crate on its bed. When it is destroyed its fuel blasts what stands close by.
type = "vehicle_c"
category = 8
model = "models/demo_vehicle.ent"
model_coll = "box"
material = 1
energy = 40
destr = "models/demo_fighter_wreck.ent"
boom = { q7e = "effects/explosion.ent", time = 3, q7e_cut_dist = 2000,
         snd = "sounds/explosion.wav", nominal = 800, gain = 1, priority = 0.9 }
max_camera_distance = 500

-- Driving: top speed, how fast it speeds up and how hard it brakes (times 15) in a convoy.
max_speed_init = 12
grnd_acc = 3
grnd_dec = 2
-- The blast of its fuel when it dies: 30 at the centre, nothing 15 units away.
power = 30
range = 15

-- The gunner: the radar, the level's light machine gun in the turret, turning at most this fast.
radar_range = 800
radar_scan_period = 1
ground_mg = 1
air_mg = 1
machine_gun = 1
gun_hrot_speed = 1.5
gun_vrot_speed = 1
guns_low_stop = -0.1
guns_high_stop = 0.8
machine_gun_sounds = { snd1 = "sounds/gun.wav" }

-- The engine: low while it idles, higher with speed.
engine_loop = { snd = "sounds/vehicle_engine.wav", ambient = true, i0 = 0, g0 = 0.3, p0 = 0.7, i1 = 1, g1 = 0.9, p1 = 1.3 }
engine_layers = { "engine_loop" }

-- What it carries: the crate on its cargo null.
cargo = { name = "cargo", script = "units/demo_crate.lua", null = "cargo" }
children = { "cargo" }

-- The view that follows it.
follow_camera_params = { rot_speed = 1, shift = { 0, 5, -14 } }
