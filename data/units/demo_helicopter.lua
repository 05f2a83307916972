-- The demo's attack helicopter: it hovers where the level puts it until a script orders it about,
-- flies its orders low over the terrain, shoots its machine gun at what it attacks and launches
-- the level's guided missile from its rocket pod.
type = "helicopter_c"
category = 0x10
model = "models/demo_helicopter.ent"
model_coll = "box"
material = 3
energy = 60
destr = "models/demo_fighter_wreck.ent"
boom = { q7e = "effects/explosion.ent", time = 3, q7e_cut_dist = 2000,
         snd = "sounds/explosion.wav", nominal = 800, gain = 1, priority = 0.9 }
max_camera_distance = 500
-- The body the tracker flies with forces; the box spans the hull and the tail.
dynamics = { shape = "box", mass = 1, size = { 2.4, 2.2, 12 } }

-- The tracker: top speed, accelerations and turn rates in the air.
min_speed = 0
max_speed_init = 40
air_acc = 10
air_dec = 10
air_yaw = 1
air_pitch = 1
air_roll = 1

-- The brain: the radar, the enemies it looks for and the weapon weights against air and ground.
radar_range = 1200
radar_scan_period = 1
air_mg = 1
air_missile = 0.6
ground_mg = 1
ground_missile = 0.8

-- Weapons: the level's light machine gun and the missile of weapon type 1 on slot 1 (launched
-- from the "rocket" node).
machine_gun = 1
weapons = { 1 }
machine_gun_sounds = { snd1 = "sounds/gun.wav" }

-- The rotor: quiet while it spins up, louder with speed.
rotor_loop = { snd = "sounds/rotor.wav", ambient = true, i0 = 0, g0 = 0.2, p0 = 0.6, i1 = 1, g1 = 0.9, p1 = 1.2 }
engine_layers = { "rotor_loop" }

-- The view that follows it.
follow_camera_params = { rot_speed = 1, shift = { 0, 6, -20 } }
