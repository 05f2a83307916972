#pragma once
// A music track of the level: a looping, streamed, non-positional source in the application's
// sound environment, silent until the level plays it.

#include <memory>
#include <string>

#include "game/mission/level_bridges.h"

class sound_source_c;

class level_music_source_c : public level_music_track_c {
public:
  explicit level_music_source_c(std::unique_ptr<sound_source_c> _source);
  ~level_music_source_c() override;

  bool isPlaying() const override;
  void setGain(float _gain) override;
  void stop() override;
  void setLooping(bool _looping);
  // Starts the track from its beginning.
  void play();
  // Takes the source back from the environment before the application deletes it.
  void release();
  sound_source_c* getSource() const { return source_.get(); }

private:
  std::unique_ptr<sound_source_c> source_;
};
