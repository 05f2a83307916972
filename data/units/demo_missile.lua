-- The demo's guided missile: it flies straight for a moment after launch, then turns toward its
-- target and explodes on contact or when its life runs out, damaging what stands around it.
type = "missile_c"
-- Collides with buildings, vehicles and aircraft.
category = 0x1000
model = "models/demo_missile.ent"
model_coll = "box"
-- The collision box reaches one sub-step ahead at this speed, so the missile cannot pass through
-- a thin target between two steps.
model_coll_expand_z = 400
material = 3
-- Any contact sets it off.
energy = 0.5
dynamics = { shape = "box", mass = 50, size = { 0.6, 0.6, 4 } }
-- Seconds of flight, the damage at the centre of the blast and the blast's radius.
time_to_live = 6
power = 80
range = 30
-- Speeds (units per second), acceleration and deceleration along the nose, and the turn rates
-- (radians per second) about the pitch, yaw and roll axes.
min_speed = 60
max_speed_init = 350
air_acc = 400
air_dec = 100
air_pitch = 2.5
air_yaw = 2.5
air_roll = 4
-- The turn gain toward the target.
agility_amp = 20
-- The view that follows a launched missile.
follow_camera_params = { rot_speed = 2, shift = { 0, 3, -12 } }
boom = { q7e = "effects/explosion.ent", time = 3, q7e_cut_dist = 2000,
         snd = "sounds/explosion.wav", nominal = 400, gain = 1, priority = 0.8 }
