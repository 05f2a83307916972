-- Shared by the level scripts, for a mission's end. They read globals only (the level script's
-- PANEL_MESSAGES and STYLE_MESSAGE), so that they still work after a saved game has restored them.

-- The mission's result, shown at once: the message on screen (the goal, if it is still there)
-- gives way, and a wait limit above the other messages' (5 s) puts it before any still queued,
-- since the level ends a few seconds later.
RESULT_WAIT_LIMIT = 10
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
