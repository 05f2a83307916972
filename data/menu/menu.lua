-- Menu configuration of the demo game: the page sets, their looks and the level groups.

menu_file = "menu/main.xml"
ingame_menu_file = "menu/ingame.xml"
dialogs_file = "menu/dialogs.xml"
scroller_image_file = ""
gradient_small_file = ""
gradient_large_file = ""
default_mission_preview = "menu/main_background.png"

action_dark = 0x465056
action_highlight = 0xFFC040

font_y_scale = 1
loading_screen = "menu/loading/loading.scn"

min_players = 2
max_players = 8
def_players = 4
max_bots = 8
def_game_limit = 1
def_game_mode = 0
multi_modes = { 0, 1 }
multi_limits = { 5, 10, 20 }
serverlist_tabstops = { 0, 200, 300 }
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
