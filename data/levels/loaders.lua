-- Loading-bar weights: the progress each loading reaches (files opened, script steps), so that its
-- bar fills evenly up to the end. Each entry names what is loaded and its weight.
cnt = {
  { "levels/demo/demo.lua", 14.6 },
  { "menu/loading/loading.scn", 2.8 },
}
