/*
 * Passes each of the level's input calls on to the application object, which is looked up afresh
 * on every call and never kept. A missing one reads as no slot pressed and turns the other calls
 * into no-ops.
 */
#include "game/mission/app_level_input.h"

#include "app/input/input_actions.h"
#include "app/object/app_object.h"

void app_level_input_c::update(double _now)
{
  if (app_c* app = app_c::getInstance()) app->updateActions(float(_now));
}

bool app_level_input_c::isPressed(int _slot) const
{
  app_c* app = app_c::getInstance();
  return app && app->getActions().isActionPressed(_slot);
}

void app_level_input_c::hold(int _slot)
{
  if (app_c* app = app_c::getInstance()) app->getActions().holdAction(_slot);
}

void app_level_input_c::flushAndDrain()
{
  if (app_c* app = app_c::getInstance()) {
    app->getActions().flushActions();
    app->getActions().drainActions();
  }
}

void app_level_input_c::clearLook()
{
  if (app_c* app = app_c::getInstance()) {
    app->getActions().setLookAccumulator(0, 0.0f);
    app->getActions().setLookAccumulator(1, 0.0f);
  }
}
