-- The dogfight's heads-up display: as the demo level's (hud/demo_hud.lua), but enemies in the air
-- get frames of their own colour (hud/frame_air_enemy*.ent, made by tools/demodata), so the player
-- tells the jets to shoot at from ground targets at a glance. No map, monitor or artificial
-- horizon; the map markers are empty models.

-- Text styles, by index: 0 the flight readouts, 1 mission messages, 2 objectives, 5 unit labels.
-- Elements: face, size, bold, italic, third style flag, colour, opacity, shadow colour, shadow
-- opacity, shadow offset, background texture, alternate colour.
fonts = { "readout", "message", "objective", "readout", "readout", "label" }
readout = { "DejaVu Sans", 12, false, false, false, { 120, 255, 120 }, 1, { 0, 0, 0 }, 0.6, 0.1, "",
            { 255, 200, 80 } }
-- Mission messages: large bold amber over a dark shadow, readable over the sky, the haze and the
-- ground alike; light green in the other colour set.
message = { "DejaVu Sans", 20, true, false, false, { 255, 220, 60 }, 1, { 0, 0, 0 }, 0.9, 0.1, "",
            { 140, 255, 140 } }
objective = { "DejaVu Sans", 14, false, false, false, { 255, 255, 255 }, 1, { 0, 0, 0 }, 0.6, 0.1, "",
              { 255, 255, 160 } }
label = { "DejaVu Sans", 10, false, false, false, { 255, 255, 255 }, 1, { 0, 0, 0 }, 0.6, 0.1, "",
          { 255, 255, 160 } }

-- Panels: top-left corner and right edge as screen fractions. 0 messages, 1 objectives.
panels = { "messages", "objectives" }
messages = { { 0.05, 0.06 }, { 0.95, 0.2 } }
objectives = { { 0.05, 0.8 }, { 0.6, 0.95 } }

-- The two colour sets (H switches between them): the texts take their styles' alternate colours,
-- and the target frames and arrows, which show the paint of their side, the other paint.
replace_textures = { "swap_enemy", "swap_friend", "swap_air_enemy" }
swap_enemy = { "hud/paint_enemy.png", "hud/paint_enemy_alternate.png" }
swap_friend = { "hud/paint_friend.png", "hud/paint_friend_alternate.png" }
swap_air_enemy = { "hud/paint_air_enemy.png", "hud/paint_air_enemy_alternate.png" }

-- The frames scene: the gunsights and target frames are placed in it over the level.
frames_scene = "hud/frames.scn"
-- Gunsights: 1 the free aiming cross, 2 the gunsight, 3 the lead mark on a target, 4 the lead mark
-- held back at the limit of the sight's correction.
celowniki = { "hud/sight_free.ent", "hud/sight_main.ent", "hud/sight_lead.ent", "hud/sight_lead_far.ent" }

-- Target frames of each kind: the frame as seen, under the gunsight and locked; the edge arrow for
-- the first two and for a lock; the map marker for the first two and for a lock.
frame_air_enemy = { "hud/frame_air_enemy.ent", "hud/frame_air_enemy_aimed.ent", "hud/frame_air_enemy_locked.ent",
                    "hud/arrow_air_enemy.ent", "hud/arrow_air_enemy.ent", "hud/marker_air_enemy.ent",
                    "hud/marker_air_enemy.ent" }
frame_objective_air = frame_air_enemy
frame_ground_enemy = { "hud/frame_enemy.ent", "hud/frame_enemy_aimed.ent", "hud/frame_enemy_locked.ent",
                       "hud/arrow_enemy.ent", "hud/arrow_enemy.ent", "hud/marker_enemy.ent", "hud/marker_enemy.ent" }
frame_objective_ground = frame_ground_enemy
frame_friend = { "hud/frame_friend.ent", "hud/frame_friend_aimed.ent", "hud/frame_friend_locked.ent",
                 "hud/arrow_friend.ent", "hud/arrow_friend.ent", "hud/marker_friend.ent", "hud/marker_friend.ent" }
frame_area = frame_friend
frame_air_friend = frame_friend
