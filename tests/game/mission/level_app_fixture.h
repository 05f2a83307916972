#pragma once
// An application object with a started core and an active level state over it, "m.lua" as the
// mission and an empty "levels/initialize.lua".

#include <filesystem>
#include <functional>

#include "game/mission/state_game.h"
#include "tests/app/core/fakes.h"
#include "tests/app/core/test_state.h"
#include "tests/app/object/app_fixture.h"

class level_app_fixture_c : public app_fixture_c {
protected:
  void SetUp() override
  {
    app_fixture_c::SetUp();
    std::filesystem::create_directories(dir / "work" / "levels");
    writeFile("m.lua", "x = 1\n");
    writeFile("levels/initialize.lua", "");
  }

  // Runs _body on an active level (its bridges from _extend) over a started application.
  void withLevel(const std::function<void(state_game_c&)>& _body,
                 const std::function<void(level_bridges_s&)>& _extend = nullptr)
  {
    if (!app) start();
    call_log_t log;
    fake_core_services_c services{log};
    fake_shell_c shell{log};
    window_shell_c::setCurrent(&shell);
    {
      application_c core(services, false);
      test_state_c menu("menu", log);
      level_bridges_s bridges;
      if (_extend) _extend(bridges);
      state_game_c level(std::move(bridges));
      core.changeState("level", const_cast<char*>("m.lua"));
      _body(level);
      core.changeState("menu", nullptr);
    }
    window_shell_c::setCurrent(nullptr);
  }
  render_settings_s& render() { return app->getSettings().render; }
};
