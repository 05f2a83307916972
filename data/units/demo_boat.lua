-- The demo's patrol boat: it sails where level scripts send it (aiGoto, aiFollowPath), shoots its
-- turret gun at planes and missiles coming close and launches the level's guided missile from the
-- box aft at planes and ships farther off.
type = "boat_c"
category = 0x8
model = "models/demo_boat.ent"
model_coll = "box"
material = 3
energy = 150
destr = "models/demo_boat_wreck.ent"
boom = { q7e = "effects/explosion.ent", time = 3, q7e_cut_dist = 2000,
         snd = "sounds/explosion.wav", nominal = 800, gain = 1, priority = 0.9 }
max_camera_distance = 500

-- The tracker: speeds, acceleration and turn rate on the water.
min_speed = 0
max_speed_init = 14
water_acc = 3
water_yaw = 0.25

-- The brain: its radar and the categories each weapon looks for (planes and missiles for the gun,
-- planes and ships for the missiles).
radar_range = 1500
radar_scan_period = 1
guntarget_category_mask = 0x1010
missiletarget_category_mask = 0x18

-- Weapons: the level's light machine gun in the turret ("hrot" turns, "vrot" lifts, the barrel
-- is named "gun...") and the missile of weapon type 1 on slot 1, launched from the "rocket" box.
machine_gun = 1
gun_hrot_speed = 1.5
gun_vrot_speed = 1
guns_low_stop = -0.1
guns_high_stop = 1.2
weapons = { 1 }
machine_gun_sounds = { snd1 = "sounds/gun.wav" }

-- The diesel: a low idle that rises with the throttle.
engine_loop = { snd = "sounds/boat_engine.wav", ambient = true, i0 = 0, g0 = 0.3, p0 = 0.8, i1 = 1, g1 = 0.9, p1 = 1.3 }
engine_layers = { "engine_loop" }

-- The view that follows it.
follow_camera_params = { rot_speed = 1, shift = { 0, 8, -30 } }
