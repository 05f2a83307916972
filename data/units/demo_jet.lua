-- A computer-flown jet fighter: the generated delta model, flown by its brain over a plane tracker.
-- Level scripts give it orders (aiAttack, aiGuard, aiPatrol, aiGoto, aiFollowPath); with none it
-- patrols where it is.
type = "jet_plane_c"
category = 0x10
-- Its manoeuvres: the row of "ai_categories" in levels/initialize.lua with this name.
detailed_category = "demo_jet"
model = "models/demo_jet.ent"
destr = "models/demo_jet_wreck.ent"
model_coll = "box"
material = 3
energy = 60
-- The cosine of the firing cone: it shoots when the target is within about 25 degrees of the nose.
max_fire_range = 0.9
boom = { q7e = "effects/explosion.ent", time = 3, q7e_cut_dist = 2000,
         snd = "sounds/explosion.wav", nominal = 800, gain = 1, priority = 0.9 }
dynamics = { shape = "box", mass = 800, size = { 9, 3, 13 } }

-- Guns: the level's light machine gun.
machine_gun = 1
-- Launched weapons: the level's guided missile (weapon 1 of levels/initialize.lua, kind 1), hung
-- on the launchers under the wings.
weapons = { 1 }

-- Flight, for the tracker: speeds, accelerations and turn rates in the air, on the ground and on
-- water, the emergency manoeuvre, and the margins above the ground and below the sky.
min_speed = 80
max_speed_init = 180
air_acc = 60
air_dec = 30
air_yaw = 0.8
air_pitch = 1.2
air_roll = 2.5
grnd_acc = 20
grnd_dec = 30
grnd_yaw = 0.5
water_acc = 10
water_dec = 10
water_yaw = 0.3
water_pitch = 0.3
water_roll = 0.5
emergency_coefficient = 2
emergency_duration = 1.5
collision_avoidance = true
ground_margin = 80
sky_margin = 1500
low_flight_limit = 50
attackground_dist = 800

-- The radii a player gives its wingman and the threshold of its path waypoints.
GUARD_RADIUS_1 = 200
GUARD_RADIUS_2 = 400
PATROL_RADIUS = 800
path_threshold = 75

-- The brain: gun bursts and their pauses, how long contacts are remembered, the intervals of its
-- stages (seconds), the dodge, its radar and how often it chooses a weapon.
skills = 0.5
round_period = 1.2
round_pause_min = 0.8
round_pause_max = 2
beginning_pause = true
dynamic_expiration = 20
static_expiration = 60
max_target_shift = 50
decision_making_interval = 2
track_finding_interval = 1
tracker_process_interval = 0.05
max_flap_wings_time = 2
prepare_dodge_time = 1
radar_range = 2500
radar_scan_period = 1
target_category_mask = 0x7fff
shot_test_delay = 0.2

-- Scores of the candidates it chooses among.
priority_score = 100
guard_radius_1_score = 300
guard_radius_2_score = 150
attack_score = 400
patrol_score = 50
guard_score = 200
land_score = 0
goto_score = 300
follow_path_score = 350
dynamic_attacks_me_score = 250
attacks_guarded_score = 300
attacks_friendly_score = 100
static_attacks_me_score_range = 100
persistency_score = 120
player_score = 80
player_score_frequency = 0.3

-- How much it likes each weapon against air, water and ground targets.
air_mg = 1
air_missile = 1.2
air_ww2bomb = 0.1
air_torpedo = 0.1
water_mg = 0.6
water_missile = 1
water_ww2bomb = 1
water_torpedo = 1.2
ground_mg = 0.8
ground_missile = 1
ground_ww2bomb = 1.2
ground_torpedo = 0.1

-- The distances and speeds its state judges a target by.
AreaRadius = 1500
StopSpeed = 1
SlowSpeed = 20
FastSpeed = 150
TooCloseDistance = 150
CloseDistance = 400
FarDistance = 1200
VeryFarDistance = 3000
LowHeight = 60
