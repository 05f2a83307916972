#pragma once
// The game's level state (the game's own bridges) over a fake application core, a fake shell and a
// memory file system, for the fuzz targets that run a level. The object types are registered and
// the level's files set before start.

#include <memory>

#include "app/core/application.h"
#include "main/hooks/game_hooks.h"
#include "tests/app/core/fakes.h"
#include "tests/app/core/test_state.h"
#include "tests/foundation/fs/memory_fs.h"

struct fuzz_level_s {
  call_log_t log;
  fake_core_services_c services{log};
  fake_shell_c shell{log};
  memory_fs_c fs;
  std::unique_ptr<application_c> core;
  std::unique_ptr<test_state_c> menu;
  std::unique_ptr<app_state_c> state;

  // Makes the core over the shell and the file system, the menu state the level gives way to and
  // the game's level state.
  void start()
  {
    window_shell_c::setCurrent(&shell);
    vfs_c::setCurrent(&fs);
    core = std::make_unique<application_c>(services, false);
    menu = std::make_unique<test_state_c>("menu", log);
    state = createGameLevelState();
  }
};
