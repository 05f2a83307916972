-- A hangar that can be shot down: green while it stands, a low red wreck once destroyed.
type = "building_c"
category = 2
model = "models/demo_hangar.ent"
destr = "models/demo_hangar_wreck.ent"
model_coll = "box"
material = 2
energy = 100
-- The blast of its destruction: damage at the centre and its reach. The bang is heard at full
-- strength as far as the guns reach, so a pilot hears the kill.
power = 60
range = 40
boom = { q7e = "effects/explosion.ent", time = 3, q7e_cut_dist = 2000,
         snd = "sounds/explosion.wav", nominal = 800, gain = 1, priority = 0.9 }
