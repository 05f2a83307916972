-- Start-up configuration of the demo game, read once before the window opens.

app_name = "Vaz Odiz"
reg_key = "Marsh Orbit Labs\\Vaz Odiz"

-- Font files in the system fonts folder; the first one must exist.
fonts = { "dejavu/DejaVuSans.ttf", "dejavu/DejaVuSans-Bold.ttf" }

cursors = { arrow = "", hourglass = "" }

enemy_guns_spread = { easy = 4.0, medium = 2.5, hard = 1.5 }
player_hit_mul = { easy = 0.5, medium = 1.0, hard = 1.5 }
-- The most the guns' aim is drawn from the gunsight toward a target's predicted position (world
-- units): a target close beside the sight's line is still hit, the more so the easier the game.
gun_sight_correction = { easy = 40, medium = 25, hard = 0 }
gun_optimal_target_filter = 0.8
weapon_optimal_target_filter = 0.9

save_slots_max = 20
quicksave_slots_max = 3

-- The heads-up display's speed and altitude readouts are the fighter's speed and height in world
-- units times these factors. The demo's world unit is the metre (the fighter spans 11 and is 14
-- long): metres a second times 3.6 read in km/h, metres in m.
player_vel = 3.6
player_alt = 1

-- Loading-screen scenes (object streams) and the levels shown with them.
loading_screens = { "menu/loading/loading.scn" }
loading_screens_map = { "loading_training", "loading_demo" }
loading_training = { level = "training", screen = 0 }
loading_demo = { level = "levels/demo/demo.lua", screen = 0 }
loading_screens_map[#loading_screens_map + 1] = "loading_dogfight"
loading_dogfight = { level = "levels/dogfight/dogfight.lua", screen = 0 }

cs_bars = ""
default_player_plane = "planes/demo_fighter"

network_port = 20202
net_game_limits = { 5, 10, 20 }
net_game_limit_types = { 0, 1, 1 }

-- Decal categories: each entry names a table whose first text is the category and whose texts
-- are the decals offered in it; the images in the decals folder are offered in every category.
decals = { "decals_nose", "decals_tail" }
decals_nose = { "nose", "nose_art" }
decals_tail = { "tail", "squadron_band" }

-- The campaign's missions load with the demo's loading scene.
loading_screens_map[#loading_screens_map + 1] = "loading_campaign1_mission1"
loading_screens_map[#loading_screens_map + 1] = "loading_campaign1_mission2"
loading_campaign1_mission1 = { level = "levels/campaign/mission1.lua", screen = 0 }
loading_campaign1_mission2 = { level = "levels/campaign/mission2.lua", screen = 0 }

-- The world level loads with the demo's loading scene.
loading_screens_map[#loading_screens_map + 1] = "loading_world"
loading_world = { level = "levels/world/world.lua", screen = 0 }

-- The arena of network games loads with the demo's loading scene.
loading_screens_map[#loading_screens_map + 1] = "loading_arena"
loading_arena = { level = "levels/arena/arena.lua", screen = 0 }

-- The demo level's benchmark flight loads with the demo's loading scene.
loading_screens_map[#loading_screens_map + 1] = "loading_flight"
loading_flight = { level = "levels/demo/flight.lua", screen = 0 }
