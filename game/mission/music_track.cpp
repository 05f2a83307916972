/*
 * Passes a level's music controls on to the one sound source it owns; with a null source the
 * controls do nothing and isPlaying answers false.
 */
#include "game/mission/music_track.h"

#include "app/sound/sound_source.h"
#include "game/objects/game_sound.h"

level_music_source_c::level_music_source_c(std::unique_ptr<sound_source_c> _source) : source_(std::move(_source)) {}

// Defined here because deleting through the unique_ptr needs the full sound_source_c, which the
// header only declares.
level_music_source_c::~level_music_source_c() = default;

bool level_music_source_c::isPlaying() const { return source_ && source_->isPlaying(); }

void level_music_source_c::setGain(float _gain)
{
  if (source_) source_->setGain(_gain);
}

void level_music_source_c::stop()
{
  if (source_) source_->stop();
}

void level_music_source_c::setLooping(bool _looping)
{
  if (source_) source_->setLooping(_looping);
}

void level_music_source_c::play()
{
  if (source_) source_->play();
}

void level_music_source_c::release()
{
  // Lends a reference: source_ keeps ownership and still deletes the source later.
  if (source_) takeBackFromSoundSystem(*source_);
}
