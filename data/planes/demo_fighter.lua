-- The demo's player plane: the generated fighter model flown by the player, starting in the air
-- where the level places it; in a network game it starts standing on the ground at its spawn
-- point, facing the others across the spawn circle.
type = "player_fighter_c"
category = 0x10
model = "models/demo_fighter.ent"
model_coll = "box"
material = 3
energy = 100
-- Shot down or crashed: a burnt wreck in a ball of fire, heard as far as the guns reach. The ball
-- burns for 1.5 s, within the one burst of its sprites (1.6 s): a longer time would burst again.
destr = "models/demo_fighter_wreck.ent"
boom = { q7e = "effects/explosion.ent", time = 1.5, q7e_cut_dist = 2000,
         snd = "sounds/explosion.wav", nominal = 800, gain = 1, priority = 0.9 }
max_camera_distance = 700
if multiplayer then start_on_ground = true end
-- It stands level on its gear, so its guns point along the ground at what stands in front of it.
placement_a = 0
-- The rigid body the flight models steer: without one the plane would hang where it was put.
-- The box spans the wings, the fuselage and the fin.
dynamics = { shape = "box", mass = 1000, size = { 11, 3, 14 } }

-- Flight: stall and top speed, the turn rates in the air. The model's gear and flaps (its "wheel"
-- and "flap" nodes) run out and in over 3 s, by themselves near the ground (or, with the manual
-- steering mode, on G and F); they take no share off the top speed, so that it flies the same
-- with them out: with the throttle held at 200, faster than the enemy jets, and hands off the
-- throttle halfway between, at 132.
min_speed = 64
max_speed_init = 200
flaps_slow_percent = 0
wheels_slow_percent = 0
air_acc = 100
air_dec = 25
-- How fast the turn rates follow the stick, and stop when it is let go: 3 a second each. At the
-- default of 0.52 a half loop that turns the plane back at the play area's edge ran on for some
-- two seconds once it was back inside, hands off, into a steep dive on its side that the area's
-- floor could not pull out of in time.
air_ang_acc = { 3, 3, 3 }
-- No damage areas stand for its rudder and elevators, which would count as shot away and make the
-- plane swing at full strength; the stand-in flies steady instead.
swing_max_power = 0

-- The heads-up model with the speed, altitude and ammunition dials and the guns' indicator.
hud_script = "hud/demo_fighter_hud.lua"

-- Guns: the level's light machine gun. Launched weapons (types of levels/initialize.lua): the
-- guided missile (kind 1), the free-fall bomb (kind 5) and the air-dropped torpedo (kind 6), one of
-- each kind the fighter's secondary weapon can be: the right mouse button fires the one chosen, Tab
-- takes the next, 1, 2 and 3 choose the missile, the bomb and the torpedo. The missile is chosen at
-- the start; its rounds (levels/initialize.lua gives 8, 6 or 4 by difficulty, 6 in a network game)
-- are what the heads-up display's ammunition dials count. The model has no launcher nodes, so each
-- round leaves from the fighter's own place, along its nose.
machine_gun = 1
weapons = { 1, 5, 6 }

-- The engine drone: quiet and low at idle, louder and higher at full thrust. The flight's engine
-- value is 0.4 at the stall speed and rises by 1.15 per 200 of speed above it: 0.79 at the cruise of
-- 132, 1.18 at the full 200, some 1.35 diving at full thrust. Past its last point a curve falls back
-- to gain 1 and pitch 1, so it reaches beyond the dive.
engine_loop = { snd = "sounds/engine.wav", ambient = true, i0 = 0.24, g0 = 0.3, p0 = 0.8, i1 = 1.18, g1 = 0.8, p1 = 1.4,
                i2 = 1.5, g2 = 0.85, p2 = 1.5 }
engine_layers = { "engine_loop" }

-- The gun burst: one looping shot while the trigger is held.
machine_gun_sounds = { snd1 = "sounds/gun.wav" }

-- The chase view: 6 above the nose and 24 behind it, high enough that the fin stays below the sight.
-- The guns fire at its sight, which runs parallel to the nose; the demo level's air start dives
-- along it at the first hangar (CAMERA_HEIGHT and CAMERA_BEHIND of tools/demodata/demo_level.h).
camera_speed = 7
tpp_camera_shift = { 0, 6, -24 }
