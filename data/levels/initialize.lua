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

-- Contact parameters: material 1 is ground, 2 concrete and buildings, 3 metal.
ground_concrete = { mat1 = 1, mat2 = 2, friction_coeff_0 = 0.9, bouncyness = 0.05, min_bounce_velocity = 1 }
ground_metal = { mat1 = 1, mat2 = 3, friction_coeff_0 = 0.6, bouncyness = 0.1, min_bounce_velocity = 1 }
collision_response = { "ground_concrete", "ground_metal" }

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
