-- The pilot of the enemy jets in the dogfight: a capable flier but a poor shot, who fires his guns
-- in short bursts with long pauses and turns back for pass after pass at the player's flight: a
-- pass hits the player's fighter now and then, it does not shoot it down. Every key left out keeps
-- the jet's own value (units/demo_jet.lua).
skills = 0.6
decision_making_interval = 2
round_period = 0.2
round_pause_min = 1.5
round_pause_max = 2.5
-- Guns only: not yet cleared to fire missiles.
air_missile = 0
