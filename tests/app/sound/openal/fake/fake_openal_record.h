#pragma once
// What the recording stand-in library was handed: the parameters of every voice, buffer and of the
// listener, the global settings and the voices deleted. The test reads it through the exported
// function "fakeOpenalRecord", under the sound system's lock while its thread runs.

#include <map>
#include <vector>

struct fake_openal_voice_c {
  std::map<int, std::vector<float>> params;  // float, vector and integer parameters alike
  std::vector<unsigned> queue;               // buffers queued, oldest first
  int processed = 0;                         // how many of the queue's first buffers have played
  int state = 0;                             // AL_INITIAL until played, stopped or paused
};

struct fake_openal_buffer_c {
  int format = 0;
  int bytes = 0;
  int rate = 0;
  int uploads = 0;
};

struct fake_openal_record_c {
  std::map<unsigned, fake_openal_voice_c> voices;  // live voices
  std::vector<unsigned> deletedVoices;             // in the order they were deleted
  std::map<unsigned, fake_openal_buffer_c> buffers;
  std::map<int, std::vector<float>> listener;
  std::map<int, float> globals;  // AL_DISTANCE_MODEL, AL_DOPPLER_FACTOR, AL_DOPPLER_VELOCITY, AL_SPEED_OF_SOUND
};

typedef fake_openal_record_c* (*fake_openal_record_fn)();
