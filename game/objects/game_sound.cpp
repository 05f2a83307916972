#include "game/objects/game_sound.h"

#include "app/object/app_object.h"
#include "app/sound/room.h"
#include "app/sound/sound_source.h"
#include "foundation/fs/data_file.h"
#include "foundation/fs/path.h"

bool hasGameSoundSystem()
{
  const app_c* app = app_c::getInstance();
  return app && app->getSoundSystem();
}

float getGameSoundVolume()
{
  const app_c* app = app_c::getInstance();
  return app ? app->getSoundVolume() : 1.0f;
}

std::unique_ptr<sound_source_c> makeGameSoundSource(const std::string& _file, bool _ambient, bool _stream)
{
  if (!hasGameSoundSystem()) return nullptr;
  if (!_file.empty() && !isDataRelativePath(_file)) {
    // Names come from scripts and saves: one that leaves the data root is a missing file, which
    // gives a silent source like any other missing sound.
    try {
      requireDataPath(_file);
    } catch (const std::exception&) {
    }
    return std::make_unique<sound_source_c>(std::unique_ptr<audio_decoder_c>(), _ambient, _stream);
  }
  return std::make_unique<sound_source_c>(_file, _ambient, _stream);
}

void handToSoundSystem(sound_source_c& _source)
{
  const app_c* app = app_c::getInstance();
  environment_c* environment = app ? app->getEnvironment() : nullptr;
  if (environment && !_source.getRoom()) environment->addSource(&_source);
}

void takeBackFromSoundSystem(sound_source_c& _source)
{
  if (room_c* room = _source.getRoom()) room->removeSource(&_source);
}
