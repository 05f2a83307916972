#pragma once
// One sound the game plays: a file's decoder plus everything that decides how it is heard, and a
// play clock that says, without asking the audio hardware, whether it still plays.

#include "app/sound/audio_decoder.h"
#include "app/sound/sound_math.h"
#include "app/sound/sound_system.h"

#include <memory>
#include <string>

class room_c;
class sound_system_c;

struct sound_cone_c {
  float innerAngle;  // radians
  float outerAngle;  // radians
  float outerGain;
};

class sound_source_c {
public:
  // The smallest pitch a source keeps.
  static constexpr float min_pitch = 1.1920929e-7f;

  // Chooses the decoder by content when the name is not empty; a file with more than one
  // channel makes the source two-dimensional. Joins the current sound system's own list.
  // A file that is missing, cannot be read or is not understood gives a silent source (no
  // decoder) and one line in the log stream; nothing is thrown.
  sound_source_c(const std::string& _fileName, bool _twoDimensional, bool _streamed);
  // The same over a decoder made elsewhere (null for a silent source).
  sound_source_c(std::unique_ptr<audio_decoder_c> _decoder, bool _twoDimensional, bool _streamed);
  ~sound_source_c();
  sound_source_c(const sound_source_c&) = delete;
  sound_source_c& operator=(const sound_source_c&) = delete;

  void setPitch(float _pitch);
  void setGain(float _gain);
  void setReferenceDistance(float _distance);
  void setPosition(const vec3_c& _position);
  void setVelocity(const vec3_c& _velocity);
  void setOrientation(const mat3x3_c& _orientation);
  void setPriority(float _priority);
  void setLooping(bool _looping);

  void play();
  void stop();
  void pause();
  void resume();
  // Advances the play clock and answers whether the sound still plays. With an offset in
  // seconds the answer is given for the play position minus the offset.
  bool isPlaying(double _offset = 0.0);

  // The pitch changed by the relative motion of source and listener.
  float getDopplerFactor() const;
  // The distance at which the gain falls to the environment's cut-off gain; infinite when the
  // environment has no cut-off (roll-off or cut-off gain 0), 0 without an environment.
  float getCutoffDistance() const;
  // The gain at the listener, distance and cone included; 0 when inaudible.
  float getAudibleGain() const;

  audio_decoder_c* getDecoder() const { return decoder.get(); }
  sound_system_c* getSystem() const { return system; }
  room_c* getRoom() const { return room; }
  bool isTwoDimensional() const { return twoDimensional; }
  bool isStreamed() const { return streamed; }
  float getPitch() const { return pitch; }
  float getGain() const { return gain; }
  float getReferenceDistance() const { return referenceDistance; }
  const vec3_c& getPosition() const { return position; }
  const vec3_c& getVelocity() const { return velocity; }
  const mat3x3_c& getOrientation() const { return orientation; }
  sound_cone_c getCone() const { return cone; }
  float getPriority() const { return priority; }
  double getLoopStart() const { return loopStart; }
  bool isLooping() const { return looping; }
  double getStartTime() const { return startTime; }
  double getPlayPosition() const { return playPosition; }
  bool isPaused() const { return clock.isPaused(); }

  // True when changes matter to the running update: in an active room, or without a room in the
  // current sound system.
  bool isLive() const;

  // For rooms and the sound system only.
  void setRoom(room_c* _room) { room = _room; }
  void detachSystem() { system = nullptr; }

private:
  void advanceClock();

  std::unique_ptr<audio_decoder_c> decoder;
  sound_system_c* system;
  room_c* room = nullptr;
  bool twoDimensional;
  bool streamed;
  float pitch = 1.0f;
  float gain = 1.0f;
  float referenceDistance = 0.0f;
  vec3_c position = zeroVector();
  vec3_c velocity = zeroVector();
  mat3x3_c orientation;
  sound_cone_c cone;
  float priority = 0.5f;
  double loopStart = 0.0;
  bool looping = false;
  bool playing = false;
  double startTime = 0.0;
  double playPosition = 0.0;

  // The play clock, restarted by play; its paused state is the source's. lastReading is its
  // microseconds when the position was last advanced.
  timer_c clock{getSoundCounter()};
  int64_t lastReading = 0;
};
