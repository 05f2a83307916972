-- Tables shared by every level: bullet types, hit and collision effects, machine guns, weapons,
-- contact parameters of surface pairs and the visual effects kept ready.

-- Bullet damage by difficulty (easy, medium, hard).
bullet_power_mod_easy = 1.5
bullet_power_mod_medium = 1.0
bullet_power_mod_hard = 0.75

-- Bullet types: id, the categories the bullet hits, damage, speed, reach and the models a round is
-- drawn with (its tracer).
mg_bullet = { type = 1, mask = 0x7fff, power = 10, speed = 600, range = 800, difficulty_affected = true,
              views = "mg_bullet_views" }
mg_bullet_views = { "effects/tracer.ent" }
bullet_types = { "mg_bullet" }

-- What a bullet shows where it hits (material 0 and bullet 0: every surface and type).
bullet_hit = { material = 0, bullet = 0, q7e = "effects/hit_spark.ent", time = 0.5, q7e_cut_dist = 600 }
default_bullet_hits = { "bullet_hit" }

-- Sounds of bullets passing close by; none yet.
bullet_swisty = {}

-- Machine guns: type, the bullet type they fire and the time between volleys.
machine_gun_light = { type = 1, bullet = 1, period = 0.1 }
machine_guns = { "machine_gun_light" }

-- Launched weapons: type, kind (1: a guided missile), the projectile's script, the seconds between
-- two launches, the rounds by difficulty and the launcher nodes of the unit's model.
demo_missile = { type = 1, kind = 1, missile = "units/demo_missile.lua", load_time = 2,
                 ammo_easy = 8, ammo_medium = 6, ammo_hard = 4, ammo = 6, slot_name = "rocket" }
weapons = { "demo_missile" }
-- Kind 5: a free-fall bomb; kind 6: an air-dropped torpedo.
demo_bomb = { type = 5, kind = 5, missile = "units/demo_bomb.lua", load_time = 3,
              ammo_easy = 6, ammo_medium = 4, ammo_hard = 2, ammo = 4, slot_name = "bomb" }
weapons[#weapons + 1] = "demo_bomb"
demo_torpedo = { type = 6, kind = 6, missile = "units/demo_torpedo.lua", load_time = 5,
                 ammo_easy = 3, ammo_medium = 2, ammo_hard = 1, ammo = 2, slot_name = "torpedo" }
weapons[#weapons + 1] = "demo_torpedo"

-- Contact parameters: material 1 is ground, 2 concrete and buildings, 3 metal, 4 a carrier's
-- flight deck. The deck holds the planes parked on it without friction: its boat moves it by
-- placing it, so the physics sees it standing still and friction would keep a plane where the
-- deck was while the carrier sails on.
ground_concrete = { mat1 = 1, mat2 = 2, friction_coeff_0 = 0.9, bouncyness = 0.05, min_bounce_velocity = 1 }
ground_metal = { mat1 = 1, mat2 = 3, friction_coeff_0 = 0.6, bouncyness = 0.1, min_bounce_velocity = 1 }
metal_deck = { mat1 = 3, mat2 = 4, friction_coeff_0 = 0, friction_coeff_1 = 0 }
collision_response = { "ground_concrete", "ground_metal", "metal_deck" }

-- What a hard contact between two materials shows and sounds like.
crash_metal_concrete = { mat1 = 3, mat2 = 2, q7e = "effects/hit_spark.ent", time = 0.5,
                         snd = "sounds/gun.wav", gain = 0.6 }
crash_metal_ground = { mat1 = 3, mat2 = 1, q7e = "effects/smoke.ent", time = 4 }
collision_effects = { "crash_metal_concrete", "crash_metal_ground" }

-- Visual effects kept ready, with the sounds that go with them.
explosion = { q7e = "effects/explosion.ent", time = 3, q7e_cut_dist = 2000, precache_count = 2,
              snd = "sounds/explosion.wav", nominal = 80, gain = 1, priority = 0.9 }
hit_spark = { q7e = "effects/hit_spark.ent", time = 0.5, q7e_cut_dist = 600, precache_count = 8,
              snd = "sounds/gun.wav", nominal = 20, gain = 0.5 }
smoke = { q7e = "effects/smoke.ent", time = 8, q7e_cut_dist = 2000, precache_count = 2 }
vfx_cache = { "explosion", "hit_spark", "smoke" }

-- The player's fighter: sparks and sound at the gun muzzles, the muzzle flash, the smoke trail of
-- a damaged fighter, dust while rolling and at touchdown on the ground.
fx_ogniki_luski = { q7e = "effects/muzzle_flash.ent", time = 0.3, q7e_cut_dist = 600,
                    snd = "sounds/gun.wav", nominal = 20, gain = 0.4 }
fx_ogniki_gun = { q7e = "effects/muzzle_flash.ent", time = 0.2, q7e_cut_dist = 600 }
fx_dym_gracza = { q7e = "effects/smoke.ent", q7e_cut_dist = 2000 }
-- The smoke of the computer-flown jets.
fx_dym = { q7e = "effects/smoke.ent", q7e_cut_dist = 2000 }
fx_kolowanie = { q7e = "effects/smoke.ent", q7e_cut_dist = 1000 }
fx_ladowanie_na_terenie = { q7e = "effects/smoke.ent", time = 4, q7e_cut_dist = 1000 }

-- Screen post-effects of every level (effect files); none in the demo.
global_effects = {}

-- Roads laid along walk paths named "<road>_<n>", and patches laid on the terrain: the demo's
-- airfield and its dirt road, both in the pale grain of the terrain's detail map so they stand out
-- from the grass.
dirt_road = { fx = "shaders/terrain_patch.fx", color1 = "levels/demo/detail.png", v_scale = 0.05, width = 12,
              fadeout = 50, lod = 1 }
roads = { "dirt_road" }

airfield = { fx = "shaders/terrain_patch.fx", color1 = "levels/demo/detail.png", width = 120, height = 600,
             detail_scale = 4, lod = 1 }
terrain_patches = { "airfield" }

-- Manoeuvres of the AI planes: the turn (heading, pitch, bank in degrees) flown within maxtime
-- seconds from at least startspeed (0 the least speed, 1 the top speed), the change of speed as a
-- share of the speed range, type bits (1: turn the reference direction, 2: end level) and the AI
-- categories that may fly it. The jets chase a fleeing target with id 7 and turn around to a ground
-- target behind them with id 3. The chase lasts long enough that, behind a target far ahead, it
-- costs less than a turn (which would fly the jet in circles) and the pursuer closes in.
maneuvres = {
  { name = "follow", id = 8, hpb = { 0, 0, 0 }, startspeed = 0, endspeed_difference = 0, maxtime = 1, type = 1,
    category = 4 },
  { name = "turn_left", id = 1, hpb = { -90, 0, -60 }, startspeed = 0.2, endspeed_difference = -0.1, maxtime = 4,
    type = 2, category = 6 },
  { name = "turn_right", id = 2, hpb = { 90, 0, 60 }, startspeed = 0.2, endspeed_difference = -0.1, maxtime = 4,
    type = 2, category = 6 },
  { name = "turn_around", id = 3, hpb = { 180, 0, 70 }, startspeed = 0.4, endspeed_difference = -0.2, maxtime = 6,
    type = 2, category = 6 },
  { name = "climb", id = 4, hpb = { 0, 30, 0 }, startspeed = 0.5, endspeed_difference = -0.3, maxtime = 3, type = 0,
    category = 4 },
  { name = "dive", id = 5, hpb = { 0, -25, 0 }, startspeed = 0, endspeed_difference = 0.3, maxtime = 3, type = 0,
    category = 4 },
  { name = "chase", id = 7, hpb = { 0, 0, 0 }, startspeed = 0, endspeed_difference = 0.5, maxtime = 5, type = 1,
    category = 4 },
}

-- The AI categories: the detailed category of a unit ("detailed_category" of its script) and its
-- bits. Bit 1 flies straight at its targets without manoeuvres, bit 2 bombs ground targets, bit 4
-- is a fighter that manoeuvres.
ai_categories = {
  { "demo_jet", 4 },
}

-- Cloud patterns: clusters of sprites placed, tinted and sized at random inside each part's box
-- (positions in pattern space; colours {r, g, b, a}, each byte drawn on its own between its two
-- limits, so red, green and blue keep equal limits: a cloud is grey to white, never tinted; sizes
-- ten times the world size; uv the tile of the 4 x 4 atlas). The sprites are large beside their
-- spacing, so that they merge into one cloud. A level lays a pattern out with addCloudsLayer; none
-- is drawn otherwise.
cumulus = { name = "cumulus", shader = "fx/cloud.fx", seed = 1331, parts = "cumulus_parts" }
cumulus_base = { count = 14, pos_min = {-160, -30, -160}, pos_max = {160, 10, 160}, uv = 4,
                 col_min = {215, 215, 215, 170}, col_max = {215, 215, 215, 230}, sca_min = 1400, sca_max = 2200 }
cumulus_core = { count = 18, pos_min = {-130, 0, -130}, pos_max = {130, 70, 130}, uv = 0,
                 col_min = {240, 240, 240, 180}, col_max = {240, 240, 240, 240}, sca_min = 1300, sca_max = 2100 }
cumulus_top = { count = 10, pos_min = {-80, 60, -80}, pos_max = {80, 130, 80}, uv = 1,
                col_min = {255, 255, 255, 160}, col_max = {255, 255, 255, 230}, sca_min = 1000, sca_max = 1700 }
cumulus_parts = { "cumulus_base", "cumulus_core", "cumulus_top" }
stratus = { name = "stratus", shader = "fx/cloud.fx", seed = 2442, parts = "stratus_parts" }
stratus_sheet = { count = 30, pos_min = {-400, -10, -400}, pos_max = {400, 10, 400}, uv = 4,
                  col_min = {225, 225, 225, 90}, col_max = {225, 225, 225, 150}, sca_min = 1600, sca_max = 2600 }
stratus_parts = { "stratus_sheet" }
cloud_patterns = { "cumulus", "stratus" }
