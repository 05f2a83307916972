-- The world level: the coast with its forest, grass, garden, airfield and road, and the units of
-- every kind at work at once. The player's fighter flies north over the woods towards the sea; off
-- the coast ahead a patrol boat sails north and the carrier west across the flight line, a
-- helicopter flies north over the woods, a convoy of three trucks drives the road through them and
-- a squad of soldiers walks along the airfield. A bomb falls on the airfield, a torpedo runs into
-- the boat's stern (its blast spares its own side, so the boat sails on) and a parachute lands a
-- crate by the road. Clouds hang over the land and a border walls the play area in.
--
-- The script prints a line for each event (the bomb's and the torpedo's hits, the parachute's
-- landing), a few seconds in one for each kind of unit alive and moving, and every ten seconds one
-- with the game time. Every unit is on the player's side, so nothing here fights; but a crash loses
-- the fighter, and with it the mission: the wreck camera and the failure message, then the menu
-- returns.
--
-- Units are not part of a saved script state, so the script keeps their uids in plain globals and
-- looks the units up again in private_init, which a restored game calls. A saved function comes
-- back without the values of the locals it closed over, so the functions read globals only.

level = state_game_c:instance()
dofile("levels/mission_end.lua")

SIDE = 1
-- The HUD's text panel and style for messages (hud/demo_hud.lua), and the goal and failure texts
-- of strings.txt.
PANEL_MESSAGES, STYLE_MESSAGE = 0, 1
TEXT_GOAL, TEXT_LOST = 962, 804
-- The game time of the check of the units, and how far (squared) each must have come by then.
CHECK_TIME = 8
MOVED_SQUARED = 4
-- When the ordnance and the parachute drop.
BOMB_TIME, TORPEDO_TIME, PARACHUTE_TIME = 1, 2, 1
-- How far behind the boat the torpedo drops.
TORPEDO_BEHIND = 30

mission_over = false
player_uid = 0
boat_uid, carrier_uid, helicopter_uid = 0, 0, 0
convoy_uids = {}
soldier_uids = {}
-- Where each unit stood when it was made, by uid.
start_x, start_z = {}, {}

-- The units of the stored uids; run after the level is built and after a restore.
function private_init()
  level = state_game_c:instance()
  player = level:getGameObject(player_uid)
  boat = level:getGameObject(boat_uid)
  carrier = level:getGameObject(carrier_uid)
  helicopter = level:getGameObject(helicopter_uid)
end

-- A point on the ground, _height above it.
function ground(x, z, height)
  return vec3_c(x, level:getTerrainHeightAt(x, z) + (height or 0), z)
end

-- Makes a unit of _script named _name at _at heading _heading (radians from north towards east)
-- and notes where it started.
function make(name, script, at, heading)
  local unit = level:createObject(name, script, at, nil, hpb_c(heading or 0, 0, 0), SIDE, -1, nil, nil)
  if unit then
    start_x[unit:getUID()] = at.x
    start_z[unit:getUID()] = at.z
  end
  return unit
end

-- Whether the unit of _uid is alive and has come away from where it started.
function aliveAndMoving(uid)
  local unit = level:getGameObject(uid)
  if not unit or not unit:isAlive() or not start_x[uid] then return false end
  local at = unit:getPosition()
  local dx, dz = at.x - start_x[uid], at.z - start_z[uid]
  return dx * dx + dz * dz >= MOVED_SQUARED
end

-- Whether every unit of the list is alive and moving (and there is one at least).
function allAliveAndMoving(uids)
  if #uids == 0 then return false end
  for i, uid in ipairs(uids) do
    if not aliveAndMoving(uid) then return false end
  end
  return true
end

function report(kind, ok)
  if ok then print("world: " .. kind .. " alive and moving") else print("world: " .. kind .. " not moving") end
end

function checkUnits(value)
  report("boat", aliveAndMoving(boat_uid))
  report("carrier", aliveAndMoving(carrier_uid))
  report("helicopter", aliveAndMoving(helicopter_uid))
  report("convoy", allAliveAndMoving(convoy_uids))
  report("soldiers", allAliveAndMoving(soldier_uids))
end

-- The player's fighter went down: the wreck camera watches it burn, the failure message shows and
-- the menu returns.
function playerDestroyed(uid, shooter)
  if mission_over then return end
  print("world: player " .. uid .. " lost")
  fighterLost(uid, TEXT_LOST, "Your fighter is down. Mission failed.")
end

-- The name of the log's time lines (printStatus, levels/mission_end.lua).
STATUS_NAME = "world"

-- The events.
function onObjectDeath_world_bomb(uid, shooter)
  print("world: bomb hit")
end
function onObjectDeath_world_torpedo(uid, shooter)
  print("world: torpedo hit")
end
function onParachuteLanded(uid)
  print("world: parachute landed")
end

-- A bomb over the airfield.
function dropBomb(value)
  make("world_bomb", "units/demo_bomb.lua", ground(-500, -300, 80), 0)
end
-- A torpedo on the boat's lane behind it: it runs north after the boat, faster, into its stern.
function dropTorpedo(value)
  local ship = level:getGameObject(boat_uid)
  if not ship then return end
  local at = ship:getPosition()
  make("world_torpedo", "units/demo_torpedo.lua", vec3_c(at.x, 8, at.z - TORPEDO_BEHIND), 0)
end
-- A parachute with a crate beside the road.
function dropParachute(value)
  make("world_parachute", "units/demo_parachute.lua", ground(220, -1100, 25), 0)
end

-- The play area: the terrain's 4000 square; the player keeps 100 away from its edges, and above
-- the land (200 at its highest): below 500 the fighter is steered up, ever harder the lower it
-- flies, so that the dive a turn at the area's edge can leave it in (at worst a steep one, or on
-- its side) levels out above the ground.
level:gameArea(vec3_c(-2000, -300, -2000), vec3_c(2000, 3000, 2000))
level:playerGameArea(vec3_c(-1900, 400, -1900), vec3_c(1900, 2500, 1900))
level:loadAmbientScene("levels/demo/ambient.scn", 0)

-- The terrain with its forests, garden, airfield, road and walk paths, and the player's fighter.
local first = level:loadSceAndGetFirstObject("levels/world/world.sce", nil, nil, nil, SIDE, false)
if first then
  player_uid = first:getUID()
  _G["onObjectDeath_" .. first:getNameA()] = playerDestroyed
end

-- The soldiers find their way over the land; the sea is closed to them.
level:loadPassabilityMap("levels/world/passability", 4)

-- Clouds over the land and a wall round the play area with a gate to the north.
level:addCloudsLayer("cumulus", 6, 600, 900, "levels/demo/cloud_mask.png", 4000, 7)
level:addBorderOrSomething("levels/demo/border_height.png", vec3_c(-2000, 0, -2000), vec3_c(2000, 400, 2000),
                           "levels/demo/border.png")

-- The boat sails north off the coast, the carrier west across the flight line.
local unit = make("world_boat", "units/demo_boat.lua", vec3_c(-250, 0, 1000), 0)
if unit then
  boat_uid = unit:getUID()
  tolua.cast(unit, "boat_c"):aiFollowPath("boat_lane")
end
unit = make("world_carrier", "units/demo_carrier.lua", vec3_c(250, 0, 1500), -1.5708)
if unit then
  carrier_uid = unit:getUID()
  tolua.cast(unit, "boat_c"):aiFollowPath("carrier_lane")
end

-- The helicopter flies north over the woods towards the coast.
unit = make("world_helicopter", "units/demo_helicopter.lua", ground(120, -900, 100), 0)
if unit then
  helicopter_uid = unit:getUID()
  tolua.cast(unit, "helicopter_c"):aiGoto(ground(120, 600, 100))
end

-- The convoy: three trucks on the road through the woods, the leader ahead; the others join its
-- convoy.
local leader = nil
for i = 1, 3 do
  unit = make("world_truck_" .. i, "units/demo_vehicle.lua", ground(250, -800 - 30 * (i - 1), 1), 0)
  if unit then
    convoy_uids[#convoy_uids + 1] = unit:getUID()
    local truck = tolua.cast(unit, "vehicle_c")
    truck:aiFollowPath("dirt_road_1")
    if leader then truck:joinConvoy(leader) else leader = truck end
  end
end

-- The squad: four soldiers at the airfield's northern end, walking its patrol path.
for i = 1, 4 do
  unit = make("world_soldier_" .. i, "units/demo_soldier.lua", ground(-420 + 3 * i, -260 - 4 * i, 0), 0)
  if unit then
    soldier_uids[#soldier_uids + 1] = unit:getUID()
    tolua.cast(unit, "creature_c"):aiFollowPath("patrol")
  end
end

private_init()

if player then level:setFollowCamera(player, false) end
level:loadHUD("hud/demo_hud.lua")
-- Nothing here is to be fought: the objective says so, and O shows it again.
showGoal(TEXT_GOAL, "Fly over the coast. Every unit here is on your side.", 8)

level:timeEvent("dropBomb", BOMB_TIME, 0)
level:timeEvent("dropParachute", PARACHUTE_TIME, 0)
level:timeEvent("dropTorpedo", TORPEDO_TIME, 0)
level:timeEvent("checkUnits", CHECK_TIME, 0)
level:timeEvent("printStatus", STATUS_PERIOD, 0)
