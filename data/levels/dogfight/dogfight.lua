-- The dogfight's mission script: the player's fighter with two wingmen over the demo valley, two
-- enemy jets coming from the north to attack it. Shooting both down wins the mission; losing the
-- fighter loses it. Either way the menu returns.
--
-- The wingmen take the player's orders (F6 attack the target in the sight, F7 help, F8 follow,
-- F10 patrol here); each order's callback prints one line, and so do the hits on the player and
-- the kills; every ten seconds of game time a line gives the time and the enemies still flying.
-- Units are not part of a saved script state, so the script keeps their uids in plain
-- globals and looks the units up again in private_init, which a restored game calls.

level = state_game_c:instance()
dofile("levels/mission_end.lua")

-- The HUD's text panels and styles (hud/dogfight_hud.lua).
PANEL_MESSAGES, STYLE_MESSAGE = 0, 1
-- Strings of strings.txt: the goal, success, failure and help texts.
TEXT_GOAL, TEXT_DONE, TEXT_LOST, TEXT_HELP = 811, 812, 813, 814
-- The wingmen's pilot.
WINGMAN_PROFILE = "levels/dogfight/wingman.lua"
-- The enemies' pilot: a capable flier but a poor shot.
ENEMY_PROFILE = "levels/dogfight/enemy.lua"

mission_over = false
player_uid = 0
wingman_uids = {}
enemy_uids = {}
kills = 0

-- The units of the stored uids, cast to their classes; run after the level is built and after a
-- restore.
function private_init()
  level = state_game_c:instance()
  player = tolua.cast(level:getGameObject(player_uid), "player_fighter_c")
  wingmen = {}
  for i, uid in ipairs(wingman_uids) do
    wingmen[i] = tolua.cast(level:getGameObject(uid), "jet_plane_c")
  end
  enemies = {}
  for i, uid in ipairs(enemy_uids) do
    enemies[i] = tolua.cast(level:getGameObject(uid), "jet_plane_c")
  end
end

-- An enemy went down: the last one wins the mission.
function enemyDestroyed(uid, shooter)
  kills = kills + 1
  print("dogfight: enemy " .. uid .. " destroyed by " .. shooter)
  if mission_over or kills < #enemy_uids then return end
  mission_over = true
  showResult(TEXT_DONE, "All enemies down. Returning to base.", 4)
  level:missionSucceeded()
  level:exitMission()
end

-- The player's fighter went down: the wreck camera (levels/mission_end.lua) watches it burn until
-- the menu returns.
function playerDestroyed(uid, shooter)
  print("dogfight: player " .. uid .. " destroyed by " .. shooter)
  fighterLost(uid, TEXT_LOST, "Your fighter is down. Mission failed.")
end

-- The log's time lines (printStatus, levels/mission_end.lua) also count the enemies still flying.
STATUS_NAME = "dogfight"
function statusDetail()
  local up = 0
  for _, uid in ipairs(enemy_uids) do
    local enemy = level:getGameObject(uid)
    if enemy and enemy:isAlive() then up = up + 1 end
  end
  return string.format(", enemies up %d", up)
end

function onPlayerFighterHit(uid, energy)
  print("dogfight: player hit, energy " .. string.format("%.2f", energy))
end

function onCommandAttack(target)
  print("dogfight: wingmen attack " .. target)
end

function onCommandHelp()
  print("dogfight: wingmen help - F6 attack your target, F7 help, F8 follow, F10 patrol")
  level:message(TEXT_HELP, "Wingmen: F6 attack your target, F7 help, F8 follow, F10 patrol.", PANEL_MESSAGES,
                STYLE_MESSAGE, 0, "", 4)
end

function onCommandFollow()
  print("dogfight: wingmen follow")
end

function onCommandPatrol(x, y, z)
  print(string.format("dogfight: wingmen patrol at %.0f %.0f %.0f", x, y, z))
end

-- The fight starts high over the demo valley, whose ground reaches beyond the play area on every
-- side: a fighter flying straight on meets the area's northern edge after a minute and a half.
-- The player's area keeps the fighter above the hills (300 high): below 400 the fighter is
-- steered up, so a dive the fighter is left in (as after the turn at the area's edge) ends in
-- level flight, not in the ground.
level:gameArea(vec3_c(-4000, -300, -2000), vec3_c(4000, 3000, 12000))
level:playerGameArea(vec3_c(-3900, 300, -1900), vec3_c(3900, 2500, 11900))
level:loadAmbientScene("levels/demo/ambient.scn", 0)

-- The terrain and the player's fighter, its wingmen on its side, then the enemies.
local first = level:loadSceAndGetFirstObject("levels/dogfight/dogfight.sce", nil, nil, nil, 1, false)
if first then
  player_uid = first:getUID()
  print("dogfight: player " .. player_uid .. " " .. first:getNameA())
  _G["onObjectDeath_" .. first:getNameA()] = playerDestroyed
end
local unit = level:loadSceAndGetFirstObject("levels/dogfight/wingmen.sce", nil, nil, nil, 1, false)
while unit do
  wingman_uids[#wingman_uids + 1] = unit:getUID()
  print("dogfight: wingman " .. unit:getUID() .. " " .. unit:getNameA())
  unit = level:getNextObjectFromLastLoadedSce()
end
unit = level:loadSceAndGetFirstObject("levels/dogfight/enemies.sce", nil, nil, nil, -1, false)
while unit do
  enemy_uids[#enemy_uids + 1] = unit:getUID()
  _G["onObjectDeath_" .. unit:getNameA()] = enemyDestroyed
  unit = level:getNextObjectFromLastLoadedSce()
end

private_init()

-- The wingmen fly with the player under their pilot; the enemies, under theirs, go for the player
-- and, having passed it, turn back for more.
for _, wingman in ipairs(wingmen) do
  wingman:setPilotProfile(WINGMAN_PROFILE)
  if player then player:addWingman(wingman) end
end
for _, enemy in ipairs(enemies) do
  print("dogfight: enemy " .. enemy:getUID() .. " " .. enemy:getNameA())
  enemy:setPilotProfile(ENEMY_PROFILE)
  if first then enemy:aiAttack(first) end
end

if first then level:setFollowCamera(first, false) end
level:loadHUD("hud/dogfight_hud.lua")
-- The goal stays long enough to read twice; the enemies are still far ahead then. It is the
-- mission's objective: O shows it again.
showGoal(TEXT_GOAL, "Enemy jets inbound. Shoot them down.", 8)
level:timeEvent("printStatus", STATUS_PERIOD, 0)
