-- The demo's free-fall bomb: it falls from its carrier, turns its nose into its path and explodes
-- on contact, at sea level or when its life runs out, sparing its own side.
type = "ww2bomb_c"
-- Collides with buildings, vehicles and ships.
category = 0x1000
model = "models/demo_bomb.ent"
model_coll = "box"
material = 3
-- Any contact sets it off.
energy = 0.5
dynamics = { shape = "box", mass = 250, size = { 0.5, 0.5, 2 } }
-- Seconds of fall, the damage at the centre of the blast and the blast's radius.
time_to_live = 20
power = 120
range = 25
-- Air drag, and the largest turn of the nose per step about the pitch, yaw and roll axes.
drag_coeff = 0.02
air_pitch = 1
air_yaw = 1
air_roll = 0.5
-- Free of its carrier before it can hit anything.
collision_enable_time = 0.5
follow_camera_params = { rot_speed = 2, shift = { 0, 3, -12 } }
boom = { q7e = "effects/explosion.ent", time = 3, q7e_cut_dist = 2000,
         snd = "sounds/explosion.wav", nominal = 400, gain = 1, priority = 0.8 }
