-- The demo fighter's heads-up model (hud/demo_fighter_hud.scn, made by tools/demodata): dials for
-- speed, altitude and the ammunition's tens and units, and the guns' indicator. Each gauge is a
-- needle whose animation turns it over times 0..1.
hud = "hud/demo_fighter_hud.scn"

-- The one weapon slot: the guns, dim while idle, bright when selected, orange while cooling.
weapons = { "guns" }
guns = { "guns_idle", "guns_selected", "guns_alternate" }

-- The speed dial reads 0 to 900 km/h, a mark every 100 and the figures at 0, 300, 600 and 900: the
-- readout's km/h are the speed times the start-up factor player_vel (3.6, config.lua), so its full
-- scale is 900 / 3.6 = 250 of the game's speed. The fighter cruises at 132 (475 km/h) hands off the
-- throttle, flies at 200 (720 km/h) with it held and some 230 (830 km/h) diving.
speed = "speed"
speed_max = 250
-- The altitude dial: the short hand turns once per 1000, the long one once per 100.
altitude_gruba = "altitude_coarse"
altitude_chuda = "altitude_fine"
ammo_x_ = "ammo_tens"
ammo__x = "ammo_units"
