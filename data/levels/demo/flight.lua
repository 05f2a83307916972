-- A benchmark start of the demo level (tools/bench-peer): the same valley, hangars, sky and heads-up
-- display, with the player's fighter flying level from the south-western corner across the valley
-- and the hills, high enough to pass over everything, so that a flight left alone keeps terrain in
-- view for about 35 s. Nothing is won or lost. "flight: in the air" is printed once the level runs, "flight: player <uid> lost" if the
-- fighter goes down all the same.

level = state_game_c:instance()

function playerDestroyed(uid, shooter)
  print("flight: player " .. uid .. " lost")
end

function inTheAir(value)
  print("flight: in the air")
end

level:gameArea(vec3_c(-2000, -300, -2000), vec3_c(2000, 3000, 2000))
level:playerGameArea(vec3_c(-1900, -300, -1900), vec3_c(1900, 2500, 1900))
level:loadAmbientScene("levels/demo/ambient.scn", 0)

local player = level:loadSceAndGetFirstObject("levels/demo/flight.sce", nil, nil, nil, 1, false)
local hangar = level:loadSceAndGetFirstObject("levels/demo/targets.sce", nil, nil, nil, -1, false)
while hangar do
  hangar = level:getNextObjectFromLastLoadedSce()
end
if player then
  _G["onObjectDeath_" .. player:getNameA()] = playerDestroyed
  level:setFollowCamera(player, false)
end
level:loadHUD("hud/demo_hud.lua")
level:timeEvent("inTheAir", 0, 0)
