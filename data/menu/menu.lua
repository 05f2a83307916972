-- Menu configuration of the demo game: the page sets, their looks and the level groups.

menu_file = "menu/main.xml"
ingame_menu_file = "menu/ingame.xml"
dialogs_file = "menu/dialogs.xml"
scroller_image_file = ""
gradient_small_file = ""
gradient_large_file = ""
default_mission_preview = "menu/main_background.png"

-- The labels of the key-binding rows at rest and under the pointer (0xRRGGBB).
action_dark = 0xD0DCE8
action_highlight = 0xFFC040

font_y_scale = 1
loading_screen = "menu/loading/loading.scn"

min_players = 2
max_players = 8
def_players = 4
max_bots = 8
def_game_limit = 1
def_game_mode = 0
default_server_name = 666
-- The names of the game modes and of the game limits, string ids; the limits in the order of
-- net_game_limits in config.lua (5 kills, 10 minutes, 20 minutes).
multi_modes = { 661, 662 }
multi_limits = { 663, 664, 665 }
-- Server list columns after the name: players, level, mode, limit, password flag (tab i goes to
-- stop i; the page "Multiplayer" has a heading over each). The games have no passwords: the flag's
-- column starts past the list's right edge (560 wide), so its 0 is never shown.
serverlist_tabstops = { 120, 190, 300, 400, 600 }
credits_interval = 4

-- Level groups: each entry names a table describing one group.
level_descriptions = { "demo_group" }

demo_group = {
  name = "demo",
  levels = "demo_levels",
  gfxs = "demo_images",
  sggfxs = "demo_images",
  names = "demo_names",
  briefings = "demo_briefings",
}
demo_levels = { "levels/demo/demo.lua" }
demo_images = { "menu/main_background.png" }
demo_names = { 800 }
demo_briefings = { -1 }

-- The campaign "campaign1": two missions in the valley, flown by the pilot made on the page
-- "NewPilot" (InitializeGame sets up the new profile's squadron) and started from "StatusEskadry".
level_descriptions[#level_descriptions + 1] = "campaign1_group"
campaign1_group = {
  name = "campaign1",
  levels = "campaign1_levels",
  gfxs = "campaign1_images",
  sggfxs = "campaign1_images",
  names = "campaign1_names",
  briefings = "campaign1_briefings",
  planes = "campaign1_planes",
}
campaign1_levels = { "levels/campaign/mission1.lua", "levels/campaign/mission2.lua" }
campaign1_images = { "menu/main_background.png" }
campaign1_names = { 850, 851 }
campaign1_briefings = { 852, 853 }
-- One list of planes, offered in every mission.
campaign1_planes = { "campaign1_fighters" }
campaign1_fighters = { "planes/demo_fighter" }

-- The world: the coast with its forest, boats, helicopter, convoy and soldiers, started from the
-- button "world" on "Main".
level_descriptions[#level_descriptions + 1] = "world_group"
world_group = {
  name = "world",
  levels = "world_levels",
  gfxs = "world_images",
  sggfxs = "world_images",
  names = "world_names",
  briefings = "world_briefings",
}
world_levels = { "levels/world/world.lua" }
world_images = { "menu/main_background.png" }
world_names = { 961 }
world_briefings = { -1 }

-- How the plane pages show each plane: name and description strings, preview angle and field of
-- view in degrees, scale and turning speed.
plane_params = { "demo_fighter_params" }
demo_fighter_params = { file = "planes/demo_fighter", name = 877, desc = 878, angle = 20, scale = 40,
                        rot_speed = 0.5, fov = 35, object = "planes/demo_fighter" }

-- Sets up a new pilot's campaign: one pilot, every mission and plane open, the globals cleared.
-- The menus confirm what it sets.
function InitializeGame(campaign)
  local players = players_c:instance()
  players:setPilotsNumber(1)
  for mission = 0, #campaign1_levels - 1 do
    players:enableMission(mission)
  end
  for index = 0, 15 do
    players:setFloatGlobal(index, 0)
    players:setBoolGlobal(index, false)
  end
end
-- The dogfight: the player's plane and two wingmen against two enemy jets.
level_descriptions[#level_descriptions + 1] = "dogfight_group"
dogfight_group = {
  name = "dogfight",
  levels = "dogfight_levels",
  gfxs = "dogfight_images",
  sggfxs = "dogfight_images",
  names = "dogfight_names",
  briefings = "dogfight_briefings",
}
dogfight_levels = { "levels/dogfight/dogfight.lua" }
dogfight_images = { "menu/main_background.png" }
dogfight_names = { 810 }
dogfight_briefings = { -1 }

-- The plane preview stands in a lit, empty scene; the preview script of a plane is its unit script.
ambient_scene = "menu/preview_light.scn"

-- The 3-D background behind the pages without a picture: the camera's animations are time ranges
-- of the scene (from, to pairs), looped (2), swung back and forth (3) or played once (1); the
-- selected plane stands under "select_plane"; the flags wave on their own clock.
background_animations_file = "menu/background.scn"
background_animations_select_plane = "select_plane"
background_animations_times = { "bat_main", 3, "bat_briefing_to_planes", 1, "bat_planes", 3 }
bat_main = { 0, 4 }
bat_briefing_to_planes = { 4, 8 }
bat_planes = { 8, 12 }
background_animations_objects = { "flag" }

-- Network games: the levels a hosted game can be played on.
level_descriptions[#level_descriptions + 1] = "multiplayer_group"
multiplayer_group = {
  name = "multiplayer",
  levels = "multiplayer_levels",
  gfxs = "multiplayer_images",
  names = "multiplayer_names",
}
multiplayer_levels = { "levels/arena/arena.lua" }
multiplayer_images = { "menu/main_background.png" }
multiplayer_names = { 667 }
