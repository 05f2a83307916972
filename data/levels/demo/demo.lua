-- The demo level's mission script: the valley with its row of enemy hangars, the player's fighter
-- high over the southern end. Shooting down a hangar wins the mission; losing the fighter (a crash
-- or shot down) or the clock running out loses it. Either way the menu returns.
--
-- Units are not part of a saved script state, so the script keeps their uids in plain globals and
-- looks the units up again in private_init, which a restored game calls. A saved function comes
-- back without the values of the locals it closed over, so the functions read globals only.

level = state_game_c:instance()
dofile("levels/mission_end.lua")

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

-- The name of the log's time lines (printStatus, levels/mission_end.lua).
STATUS_NAME = "demo"

-- A hangar went down: the mission is won and ends for the menu.
function hangarDestroyed(uid, shooter)
  if mission_over then return end
  mission_over = true
  print("demo: hangar " .. uid .. " destroyed")
  showResult(TEXT_DONE, "Hangar destroyed. Returning to base.", 4)
  level:missionSucceeded()
  level:exitMission()
end

-- A hangar took a hit: a line for the log with the damage (a round of the guns does 10 to 15, the
-- blast of a missile up to 80, of a bomb up to 120) and the energy it has left, 0 to 1.
function hangarHit(uid, damage, shooter, left)
  if mission_over then return end
  print(string.format("demo: hangar %d hit for %.0f, %.2f left", uid, damage, left))
end

-- The player's fighter went down before any hangar did: the wreck camera (levels/mission_end.lua)
-- watches it burn until the menu returns.
function playerDestroyed(uid, shooter)
  if mission_over then return end
  print("demo: player " .. uid .. " lost")
  fighterLost(uid, TEXT_LOST, "Your fighter is down. Mission failed.")
end

-- The clock ran out before any hangar went down.
function timeIsUp(value)
  if mission_over then return end
  mission_over = true
  showResult(TEXT_LATE, "Out of time. Mission failed.", 6)
  level:missionFailed()
end

-- The play area: the valley's southern part and far along it to the north; the ground reaches
-- beyond it on every side. The player's area keeps to the valley (the hills east and west of its
-- floor rise to no more than some 80 within it) and steers the fighter up below 300, ever harder
-- the lower it flies. A fighter that flies out of the area is turned back in a half loop, which
-- can leave it in a dive, at worst a steep one or on its side: it levels out within some 250 of
-- that height. The air start's dive at the first hangar levels out over the valley the same way.
level:gameArea(vec3_c(-2000, -300, -2000), vec3_c(2000, 3000, 9000))
level:playerGameArea(vec3_c(-500, 200, -1900), vec3_c(500, 2500, 8900))
level:loadAmbientScene("levels/demo/ambient.scn", 0)

-- The terrain, the player's fighter and the goal for the player's side, then the enemy hangars.
local first = level:loadSceAndGetFirstObject("levels/demo/demo.sce", nil, nil, nil, 1, false)
if first then player_uid = first:getUID() end
local hangar = level:loadSceAndGetFirstObject("levels/demo/targets.sce", nil, nil, nil, -1, false)
while hangar do
  hangar_uids[#hangar_uids + 1] = hangar:getUID()
  _G["onObjectDeath_" .. hangar:getNameA()] = hangarDestroyed
  _G["onObjectHit_" .. hangar:getNameA()] = hangarHit
  hangar = level:getNextObjectFromLastLoadedSce()
end
if first then _G["onObjectDeath_" .. first:getNameA()] = playerDestroyed end

private_init()

if player then level:setFollowCamera(player, false) end
level:loadHUD("hud/demo_hud.lua")
-- The hangar on the flight line is the objective: its frame shows at any distance.
if hangars[1] then level:markObjective(hangars[1]) end
-- The goal stays long enough to read twice; a kill before it has gone replaces it at once. It is
-- the mission's objective: O shows it again.
showGoal(TEXT_GOAL, "Destroy the hangar on the flight line.", 8)
level:timeEvent("timeIsUp", TIME_LIMIT, 0)
level:timeEvent("printStatus", STATUS_PERIOD, 0)
