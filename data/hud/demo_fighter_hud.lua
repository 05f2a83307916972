-- The demo fighter's heads-up model (hud/demo_fighter_hud.scn, made by tools/demodata): dials for
-- speed, altitude and the ammunition's tens and units, and the guns' indicator. Each gauge is a
-- needle whose animation turns it over times 0..1.
hud = "hud/demo_fighter_hud.scn"

-- The one weapon slot: the guns, dim while idle, bright when selected, orange while cooling.
weapons = { "guns" }
guns = { "guns_idle", "guns_selected", "guns_alternate" }

-- The speed dial reads 0 to 400 (its marks are hundreds).
speed = "speed"
speed_max = 400
-- The altitude dial: the short hand turns once per 1000, the long one once per 100.
altitude_gruba = "altitude_coarse"
altitude_chuda = "altitude_fine"
ammo_x_ = "ammo_tens"
ammo__x = "ammo_units"
