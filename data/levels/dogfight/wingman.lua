-- The pilot of the player's wingmen in the dogfight: a seasoned hand who keeps close, sees far and
-- fires in long bursts. Every key left out keeps the jet's own value (units/demo_jet.lua).
ace = true
skills = 0.8
radar_range = 3000
decision_making_interval = 1
round_period = 1.6
round_pause_min = 0.4
round_pause_max = 1
-- Keeps close to the player when told to help or follow, and patrols a tight circle.
guard_radius_1 = 150
guard_radius_2 = 350
patrol_radius = 600
-- Likes its missiles against aircraft.
air_missile = 1.5
-- Would rather fight off what threatens the player than fly close to it.
guard_score = 60
