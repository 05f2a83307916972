-- The demo level's mission script: the valley with its row of enemy hangars, the player's fighter
-- high over the southern end. Shooting down a hangar wins the mission; losing the fighter (a crash
-- or shot down) or the clock running out loses it. Either way the menu returns.
--
-- Units are not part of a saved script state, so the script keeps their uids in plain globals and
-- looks the units up again in private_init, which a restored game calls. A saved function comes
-- back without the values of the locals it closed over, so the functions read globals only.

level = state_game_c:instance()

-- Time the player has to destroy a hangar, in seconds of game time.
TIME_LIMIT = 300
-- The HUD's text panels and styles (hud/demo_hud.lua).
PANEL_MESSAGES, STYLE_MESSAGE = 0, 1
-- Strings of strings.txt: the goal, success and failure texts.
TEXT_GOAL, TEXT_DONE, TEXT_LATE, TEXT_LOST = 801, 802, 803, 804

mission_over = false
player_uid = 0
hangar_uids = {}

-- The units of the stored uids; run after the level is built and after a restore.
function private_init()
  level = state_game_c:instance()
  player = level:getGameObject(player_uid)
  hangars = {}
  for i, uid in ipairs(hangar_uids) do
    hangars[i] = level:getGameObject(uid)
  end
end

-- A hangar went down: the mission is won and ends for the menu.
function hangarDestroyed(uid, shooter)
  if mission_over then return end
  mission_over = true
  print("demo: hangar " .. uid .. " destroyed")
  level:message(TEXT_DONE, "Hangar destroyed. Returning to base.", PANEL_MESSAGES, STYLE_MESSAGE, 0, "", 4)
  level:missionSucceeded()
  level:exitMission()
end

-- The player's fighter went down before any hangar did. A camera above and behind the crash watches
-- the wreck burn until the menu returns.
function playerDestroyed(uid, shooter)
  if mission_over then return end
  mission_over = true
  print("demo: player " .. uid .. " lost")
  local wreck = level:getGameObject(uid)
  if wreck then
    local at = wreck:getPosition()
    local eye = vec3_c(at.x + 35, at.y + 30, at.z - 70)
    level:setStationaryCamera(eye, vec3_c(at.x - eye.x, at.y - eye.y, at.z - eye.z), false)
  end
  level:message(TEXT_LOST, "Your fighter is down. Mission failed.", PANEL_MESSAGES, STYLE_MESSAGE, 0, "", 6)
  level:missionFailed()
end

-- The clock ran out before any hangar went down.
function timeIsUp(value)
  if mission_over then return end
  mission_over = true
  level:message(TEXT_LATE, "Out of time. Mission failed.", PANEL_MESSAGES, STYLE_MESSAGE, 0, "", 6)
  level:missionFailed()
end

-- The valley is 4000 square; the player keeps 100 away from its edges. The player's area reaches
-- well below the valley floor, so that the fighter may fly low without being steered up.
level:gameArea(vec3_c(-2000, -300, -2000), vec3_c(2000, 3000, 2000))
level:playerGameArea(vec3_c(-1900, -300, -1900), vec3_c(1900, 2500, 1900))
level:loadAmbientScene("levels/demo/ambient.scn", 0)

-- The terrain, the player's fighter and the goal for the player's side, then the enemy hangars.
local first = level:loadSceAndGetFirstObject("levels/demo/demo.sce", nil, nil, nil, 1, false)
if first then player_uid = first:getUID() end
local hangar = level:loadSceAndGetFirstObject("levels/demo/targets.sce", nil, nil, nil, -1, false)
while hangar do
  hangar_uids[#hangar_uids + 1] = hangar:getUID()
  _G["onObjectDeath_" .. hangar:getNameA()] = hangarDestroyed
  hangar = level:getNextObjectFromLastLoadedSce()
end
if first then _G["onObjectDeath_" .. first:getNameA()] = playerDestroyed end

private_init()

if player then level:setFollowCamera(player, false) end
level:loadHUD("hud/demo_hud.lua")
-- The hangar on the flight line is the objective: its frame shows at any distance.
if hangars[1] then level:markObjective(hangars[1]) end
-- The goal is shown for 2 s, gone before the guns reach the hangar, so the panel then shows the kill.
level:message(TEXT_GOAL, "Destroy the hangar on the flight line.", PANEL_MESSAGES, STYLE_MESSAGE, 0, "", 2)
level:timeEvent("timeIsUp", TIME_LIMIT, 0)
