// Loads arbitrary level save streams into a freshly activated game level (the game's own bridges:
// the real heads-up display and effects manager). The first byte is the mode word; the rest is
// cut at NUL bytes into "sg.txt", "clouds.txt", "gom.txt", "fx.txt", "hud.txt" and "sens.txt", and
// an input with fewer streams must be refused before anything changes. The script state's
// streams are fixed and empty and generator scripts are renamed away, so that no text of the
// input runs as code (a game only loads those from files that passed their seal).

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/save/save_archive.h"
#include "game/mission/state_game.h"
#include "game/objects/core/game_object.h"
#include "game/objects/core/object_manager.h"
#include "game/objects/core/object_types.h"
#include "tests/foundation/save/loaded_archive.h"
#include "tests/main/fuzz/fuzz_level.h"

namespace {

class probe_c : public game_object_c {
public:
  using game_object_c::game_object_c;
};

const char* const STREAMS[] = {"sg.txt", "clouds.txt", "gom.txt", "fx.txt", "hud.txt", "sens.txt"};

struct fixture_s : fuzz_level_s {
  fixture_s()
  {
    registerObjectType("building_c", OBJ_BUILDING, makeGameObject<probe_c>);
    fs.files["m.lua"] = "function private_init() end\n";
    fs.files["levels\\initialize.lua"] = "";
    fs.files["hud.lua"] = "fonts = {'f'}\nf = {'DejaVu Sans', 12}\npanels = {'p'}\np = {{0.1, 0.1}, {0.9, 0.3}}\n";
    start();
  }
};

// Case-insensitively renames every "gog" so that no generator script of the input runs.
void renameGenerators(std::string& _text)
{
  for (size_t i = 0; i + 3 <= _text.size(); ++i)
    if ((_text[i] | 0x20) == 'g' && (_text[i + 1] | 0x20) == 'o' && (_text[i + 2] | 0x20) == 'g') _text[i + 2] = 'x';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* _data, size_t _size)
{
  static fixture_s* fixture = new fixture_s;
  if (_size < 1) return 0;
  const int mode = _data[0] & 1;
  std::vector<std::string> streams(1);
  for (size_t i = 1; i < _size; ++i) {
    if (_data[i] == 0) {
      if (streams.size() == 6) break;
      streams.emplace_back();
    } else {
      streams.back() += char(_data[i]);
    }
  }

  save_archive_c archive;
  for (size_t i = 0; i < streams.size(); ++i) {
    if (i == 2) renameGenerators(streams[i]);
    archive.setText(STREAMS[i], streams[i]);
  }
  archive.setText("lua_funs.txt", "");
  archive.setText("lua_globals.txt", "");

  fixture->core->changeState("level", const_cast<char*>("m.lua"));
  auto* level = state_game_c::instance;
  if (level) {
    const uint32_t nextUid = level->getObjects()->getNextUid();
    try {
      level->loadGame(*loadedCopy(archive), mode);
    } catch (const std::exception&) {
      // A refused load: a missing stream must have changed nothing.
      if (streams.size() < 6 && (level->getObjects()->getNextUid() != nextUid || level->getCurrentTime() != 0.0))
        __builtin_trap();
    }
  }
  fixture->core->changeState("menu", nullptr);
  fixture->log.clear();
  return 0;
}
