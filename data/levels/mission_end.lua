-- Shared by the level scripts, for a mission's goal and end and the log's time lines. They read
-- globals only (the level script's PANEL_MESSAGES, STYLE_MESSAGE, mission_over, STATUS_NAME and
-- statusDetail), so that they still work after a saved game has restored them.

-- A level's goal is an objective (message kind 1): the display keeps it, and O ("objective")
-- shows it again once it has gone. A copy O queues keeps the goal's wait limit, counted from when
-- the goal was first given, and is dropped once that has passed: a day of game time outlasts any
-- sortie.
KIND_OBJECTIVE = 1
OBJECTIVE_WAIT_LIMIT = 86400
function showGoal(id, text, seconds)
  state_game_c:instance():message(id, text, PANEL_MESSAGES, STYLE_MESSAGE, 0, "", seconds, KIND_OBJECTIVE, 0, "",
                                  OBJECTIVE_WAIT_LIMIT)
end

-- The mission's result, shown at once: the message on screen (the goal, if it is still there)
-- gives way, and a wait limit above every other message's (the goal's included) puts it before any
-- still queued, since the level ends a few seconds later.
RESULT_WAIT_LIMIT = OBJECTIVE_WAIT_LIMIT + 1
function showResult(id, text, seconds)
  local level = state_game_c:instance()
  level:clearCurrentMessages()
  level:message(id, text, PANEL_MESSAGES, STYLE_MESSAGE, 0, "", seconds, 0, 0, "", RESULT_WAIT_LIMIT)
end

-- The player's fighter was lost: a camera above and behind the crash watches the wreck burn until
-- the menu returns.
function watchWreck(uid)
  local level = state_game_c:instance()
  local wreck = level:getGameObject(uid)
  if not wreck then return end
  local at = wreck:getPosition()
  local eye = vec3_c(at.x + 35, at.y + 30, at.z - 70)
  level:setStationaryCamera(eye, vec3_c(at.x - eye.x, at.y - eye.y, at.z - eye.z), false)
end

-- The mission lost with the player's fighter (uid): the wreck camera, the failure message (a text
-- id of strings.txt and the text used without it) and the mission failed. Nothing once the mission
-- is over.
LOST_SECONDS = 6
function fighterLost(uid, id, text)
  if mission_over then return end
  mission_over = true
  watchWreck(uid)
  showResult(id, text, LOST_SECONDS)
  state_game_c:instance():missionFailed()
end

-- Every STATUS_PERIOD seconds of game time, a line for the log: "<STATUS_NAME>: game time <t>",
-- followed by what the level's statusDetail adds, when it has one. The level starts it with
-- level:timeEvent("printStatus", STATUS_PERIOD, 0).
STATUS_PERIOD = 10
function printStatus(value)
  local level = state_game_c:instance()
  local detail = statusDetail and statusDetail() or ""
  print(string.format("%s: game time %.0f%s", STATUS_NAME, level:getCurrentTime(), detail))
  level:timeEvent("printStatus", STATUS_PERIOD, 0)
end
