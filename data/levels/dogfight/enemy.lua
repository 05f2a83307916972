-- The pilot of the enemy jets in the dogfight: a raw recruit who shoots his guns in short bursts
-- with long pauses and decides slowly. Every key left out keeps the jet's own value
-- (units/demo_jet.lua).
skills = 0.3
decision_making_interval = 3
round_period = 0.6
round_pause_min = 1.5
round_pause_max = 3
-- Guns only: not yet cleared to fire missiles.
air_missile = 0
