-- The pilot of the player's wingmen in the dogfight: a steady hand who keeps close to the player,
-- sees far and keeps the enemies busy, but leaves the kills to the player more often than not: the
-- fight is the player's to win. Every key left out keeps the jet's own value (units/demo_jet.lua).
ace = true
skills = 0.7
radar_range = 3000
decision_making_interval = 1
round_period = 0.8
round_pause_min = 1.0
round_pause_max = 2.0
-- Keeps close to the player when told to help or follow, and patrols a tight circle.
guard_radius_1 = 150
guard_radius_2 = 350
patrol_radius = 600
-- Fires its missiles at aircraft as readily as its guns.
air_missile = 1
-- Would rather fight off what threatens the player than fly close to it.
guard_score = 60
