-- The demo level's heads-up display: text styles and the panels messages are drawn in. The demo
-- has no frames scene, so there are no target frames, gunsights or map.

-- Text styles, by index: 0 the flight readouts, 1 mission messages, 2 objectives, 5 unit labels.
-- Elements: face, size, bold, italic, third style flag, colour, opacity, shadow colour, shadow
-- opacity, shadow offset, background texture, alternate colour.
fonts = { "readout", "message", "objective", "readout", "readout", "label" }
readout = { "DejaVu Sans", 12, false, false, false, { 120, 255, 120 }, 1, { 0, 0, 0 }, 0.6, 0.1, "",
            { 255, 200, 80 } }
message = { "DejaVu Sans", 16, false, false, false, { 255, 40, 255 }, 1, { 0, 0, 0 }, 0, 0, "",
            { 255, 40, 255 } }
objective = { "DejaVu Sans", 14, false, false, false, { 255, 255, 255 }, 1, { 0, 0, 0 }, 0.6, 0.1, "",
              { 255, 255, 160 } }
label = { "DejaVu Sans", 10, false, false, false, { 255, 255, 255 }, 1, { 0, 0, 0 }, 0.6, 0.1, "",
          { 255, 255, 160 } }

-- Panels: top-left corner and right edge as screen fractions. 0 messages, 1 objectives.
panels = { "messages", "objectives" }
messages = { { 0.05, 0.06 }, { 0.95, 0.2 } }
objectives = { { 0.05, 0.8 }, { 0.6, 0.95 } }
