-- The demo's aircraft carrier: it sails where level scripts send it and carries planes. Level
-- scripts put planes on its deck with aiAddPlanes (the first wait on the two carriages, the rest
-- come up on the lift aft) and launch them with aiStartPlanes; "player" as the plane script puts
-- the player's selected plane on the deck.
type = "boat_c"
category = 0x2000
model = "models/demo_carrier.ent"
-- The collision mesh: planes stand on the flight deck, of the deck's material.
model_coll = "models/demo_carrier_coll.ent"
material = 4
energy = 2000
destr = "models/demo_carrier_wreck.ent"
boom = { q7e = "effects/explosion.ent", time = 3, q7e_cut_dist = 4000,
         snd = "sounds/explosion.wav", nominal = 1500, gain = 1, priority = 1 }
max_camera_distance = 1500

-- The deck: the lift and the carriages, by the names of their nodes in the model.
lift = "lift"
carriages = { "carriage_left", "carriage_right" }

-- The tracker: a slow ship that turns wide.
min_speed = 0
max_speed_init = 10
water_acc = 1
water_yaw = 0.08

-- The turbines: a deep hum that rises with the throttle.
engine_loop = { snd = "sounds/carrier_engine.wav", ambient = true, i0 = 0, g0 = 0.4, p0 = 0.8, i1 = 1, g1 = 1, p1 = 1.2 }
engine_layers = { "engine_loop" }

-- The view that follows it.
follow_camera_params = { rot_speed = 0.5, shift = { 0, 40, -200 } }
