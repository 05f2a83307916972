-- Loading-bar weights: how much loading progress each level makes, so that its bar fills evenly.
-- Each entry is a mission script and the progress its loading reaches.
cnt = {
  { "levels/demo/demo.lua", 12 },
}
