-- The pilot of the enemy jets in the dogfight: a raw recruit who shoots his guns in short bursts
-- with pauses of a second or so and decides slowly. Every key left out keeps the jet's own value
-- (units/demo_jet.lua).
skills = 0.3
decision_making_interval = 3
round_period = 0.6
round_pause_min = 0.8
round_pause_max = 1.5
-- Guns only: not yet cleared to fire missiles.
air_missile = 0
