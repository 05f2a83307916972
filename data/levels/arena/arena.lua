-- The arena of network games: flat ground under the demo level's sky and the player's placement,
-- no other unit. The placement is the centre of the circle the players' fighters start on; the
-- level holds nothing else, so the level state a host sends a joiner stays small.

level = state_game_c:instance()

-- The ground is 4000 square and flat at 1; the players keep 100 away from its edges, and above it:
-- below 300 a fighter is steered up, ever harder the lower it flies, so that one that takes off
-- with the stick let go, or turns back at the area's edge, climbs away from the ground instead of
-- flying into it.
level:gameArea(vec3_c(-2000, -100, -2000), vec3_c(2000, 3000, 2000))
level:playerGameArea(vec3_c(-1900, 200, -1900), vec3_c(1900, 2500, 1900))
level:loadAmbientScene("levels/demo/ambient.scn", 0)

local first = level:loadSceAndGetFirstObject("levels/arena/arena.sce", nil, nil, nil, 1, false)
if first then level:setFollowCamera(first, false) end
level:loadHUD("hud/demo_hud.lua")
