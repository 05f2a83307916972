-- A mission of the campaign "campaign1" in the demo valley: the demo's sortie (its units, goal,
-- messages and clock), with the outcome recorded in the pilot profile. Shooting down a hangar wins
-- the mission for the campaign, which then moves on to its next mission; losing the fighter or
-- running out of time loses it. Every second the script prints the game time, so that a restored
-- game shows where it resumed. The mission files set CAMPAIGN_MISSION and run this file.
--
-- As in the demo, saved functions come back without the locals they closed over: the functions
-- here read globals only.

dofile("levels/demo/demo.lua")

-- The demo's own outcome, kept under other names; the campaign's versions add the profile's.
demo_hangar_destroyed = hangarDestroyed
demo_player_destroyed = playerDestroyed
demo_time_is_up = timeIsUp
demo_private_init = private_init

function campaignHangarDestroyed(uid, shooter)
  if mission_over then return end
  players_c:instance():missionSucceeded()
  demo_hangar_destroyed(uid, shooter)
end

function campaignPlayerDestroyed(uid, shooter)
  if mission_over then return end
  players_c:instance():missionFailed()
  demo_player_destroyed(uid, shooter)
end

function timeIsUp(value)
  if mission_over then return end
  players_c:instance():missionFailed()
  demo_time_is_up(value)
end

-- The game time, once a second.
function printGameTime(value)
  print(string.format("campaign: mission %d time %.2f", CAMPAIGN_MISSION, level:getCurrentTime()))
  level:timeEvent("printGameTime", 1, 0)
end

-- A restored game finds its units again and says where it resumed.
function private_init()
  demo_private_init()
  local found = 0
  for i, uid in ipairs(hangar_uids) do
    if hangars[i] then found = found + 1 end
  end
  print(string.format("campaign: mission %d restored at %.2f with %d of %d hangars", CAMPAIGN_MISSION,
                      level:getCurrentTime(), found, #hangar_uids))
end

for i, uid in ipairs(hangar_uids) do
  local hangar = level:getGameObject(uid)
  if hangar then _G["onObjectDeath_" .. hangar:getNameA()] = campaignHangarDestroyed end
end
if player then _G["onObjectDeath_" .. player:getNameA()] = campaignPlayerDestroyed end
-- The player flies as pilot 0 of the profile's squadron: its kills count in the profile (the
-- squadron page shows the enemy jets shot down) and its loss marks the pilot.
if player then player:setPilotID(0) end
level:timeEvent("printGameTime", 1, 0)
