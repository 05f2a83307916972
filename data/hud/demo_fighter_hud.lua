-- The demo fighter's heads-up model (hud/demo_fighter_hud.scn, made by tools/demodata): dials for
-- speed, altitude and the secondary weapon's rounds in tens and units, and the secondary weapon's
-- indicator. Each gauge is a needle whose animation turns it over times 0..1.
hud = "hud/demo_fighter_hud.scn"

-- The weapon slots of the secondary weapon, in the order of the fighter's weapon kinds: the
-- missile (kind 1), the bomb (kind 5) and the torpedo (kind 6). Each is a word in one place: the
-- chosen slot's alone shows, white while its weapon reloads or is empty, orange once it may fire.
weapons = { "missile", "bomb", "torpedo" }
missile = { "missile_idle", "missile_selected", "missile_alternate" }
bomb = { "bomb_idle", "bomb_selected", "bomb_alternate" }
torpedo = { "torpedo_idle", "torpedo_selected", "torpedo_alternate" }

-- The speed dial reads 0 to 900 km/h, a mark every 100 and the figures at 0, 300, 600 and 900: the
-- readout's km/h are the speed times the start-up factor player_vel (3.6, config.lua), so its full
-- scale is 900 / 3.6 = 250 of the game's speed. The fighter cruises at 132 (475 km/h) hands off the
-- throttle, flies at 200 (720 km/h) with it held and some 230 (830 km/h) diving.
speed = "speed"
speed_max = 250
-- The altitude dial: the short hand turns once per 1000, the long one once per 100.
altitude_gruba = "altitude_coarse"
altitude_chuda = "altitude_fine"
-- The rounds left of the chosen secondary weapon: tens and units.
ammo_x_ = "ammo_tens"
ammo__x = "ammo_units"
