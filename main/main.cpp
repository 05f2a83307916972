// The game's entry: runs the start-up frame on the data in the working folder with the words of
// the command line ("skipmovies", "safemode", "mission <name>", "plane <name>").

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

#include "app/startup/game_clocks.h"
#include "app/startup/game_services.h"
#include "app/startup/game_shell.h"
#include "foundation/script/script_watchdog.h"
#include "main/hooks/game_hooks.h"
#include "platform/system/heap.h"
#include "platform/window/message_box.h"
#include "platform/window/window.h"

int main(int _argc, char** _argv) {
  // Started afresh to show the error box (VO_ERROR_BOX_PROCESS=1), this process shows it and ends
  // here: nothing of the game starts in it.
  message_box_c::enterBoxProcess();
  // Level scripts report with print(); each line reaches a pipe or a log file as it is written,
  // not when the buffer happens to fill or the program ends.
  std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
  // The log stream (what the game tells as it goes: textures compressed, a font standing in for
  // another, the network session's progress) is the standard output; the standard error carries
  // only the error stream, what needs a look.
  std::clog.rdbuf(std::cout.rdbuf());
  // Before any thread starts, so that every thread allocates from the one heap that the game keeps
  // and reserves (the driver's GL thread makes the rasterizer's buffers).
  keepFreedHeapMemory();
  // The driver's vertex work and hand-over of the drawing run on its own thread beside the game's
  // (on a software rasterizer most of the engine thread's drawing time). With every core busy the
  // game draws faster so; on an idle machine a little slower, still well above what a screen shows.
  window_c::useDriverThread();
  std::string commandLine;
  for (int i = 1; i < _argc; ++i) {
    if (i > 1) commandLine += ' ';
    commandLine += _argv[i];
  }
  int status = 0;
  {
    game_clocks_c clocks;
    std::unique_ptr<game_services_c> services(new game_services_c());
    installGameHooks(*services);
    std::unique_ptr<game_shell_c> shell(new game_shell_c(*services));
    status = shell->run(commandLine);
    // Once the game was told to end, the watchdog ends it within its cap whatever the shutdown is
    // doing; each step names itself in the watchdog's line.
    shutting_down_c down;
    {
      busy_with_c step("the shell");
      shell.reset();
    }
    busy_with_c step("the services");
    services.reset();
  }
  script_watchdog_c::stop();
  return status;
}
