-- The pilot of the enemy jets in the dogfight: a raw recruit who shoots his guns in bursts of three
-- rounds with pauses of a second or two and decides slowly: a head-on pass at the player's fighter
-- hits it a few times, not ten. Every key left out keeps the jet's own value (units/demo_jet.lua).
skills = 0.3
decision_making_interval = 3
round_period = 0.3
round_pause_min = 1.2
round_pause_max = 2
-- Guns only: not yet cleared to fire missiles.
air_missile = 0
