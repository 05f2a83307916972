// The calls a recording stand-in library answers, with OpenAL's own types: voices and buffers
// handed out one by one and every parameter set on them, on the listener and globally kept in one
// record that the test reads. A voice plays its queue only as far as the test says (processed).

#include "tests/app/sound/openal/fake/fake_openal_record.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <algorithm>

namespace {
// Only the addresses of these two are used, as non-null handles for the opaque device and context
// types; nothing here reads through them.
char device;
char context;
// Voices and buffers draw from this one counter, so within one opening of the device no name
// stands for both. It starts at 1 because 0 means "no buffer" to OpenAL.
ALuint nextName = 1;
fake_openal_record_c record;

// Creates the voice and the parameter if either is not in the record yet, so setting a parameter
// on a deleted voice's name would bring that voice back into the map.
std::vector<float>& voiceParam(ALuint _voice, ALenum _param) {
  return record.voices[_voice].params[_param];
}
}  // namespace

#define VO_FAKE_EXPORT extern "C" __attribute__((visibility("default")))

// The address stays the same across openings of the device; only the contents are replaced.
VO_FAKE_EXPORT fake_openal_record_c* fakeOpenalRecord() { return &record; }

// The record is emptied here and not on closing, so what a sound system left behind, such as its
// deleted voices, can still be read after it has shut down.
VO_FAKE_EXPORT ALCdevice* alcOpenDevice(const ALCchar*) {
  record = fake_openal_record_c();
  nextName = 1;
  return reinterpret_cast<ALCdevice*>(&device);
}
VO_FAKE_EXPORT ALCcontext* alcCreateContext(ALCdevice*, const ALCint*) {
  return reinterpret_cast<ALCcontext*>(&context);
}
VO_FAKE_EXPORT ALCboolean alcMakeContextCurrent(ALCcontext*) { return ALC_TRUE; }
VO_FAKE_EXPORT void alcDestroyContext(ALCcontext*) {}
VO_FAKE_EXPORT void alcSuspendContext(ALCcontext*) {}
VO_FAKE_EXPORT void alcProcessContext(ALCcontext*) {}
VO_FAKE_EXPORT ALCboolean alcCloseDevice(ALCdevice*) { return ALC_TRUE; }
VO_FAKE_EXPORT ALenum alGetError() { return AL_NO_ERROR; }

// After a fresh opening, a request for 4 voices gives 1 to 4, and the next buffer generated is 5.
VO_FAKE_EXPORT void alGenSources(ALsizei _count, ALuint* _names) {
  for (ALsizei i = 0; i < _count; ++i) {
    _names[i] = nextName++;
    record.voices[_names[i]].state = AL_INITIAL;
  }
}
VO_FAKE_EXPORT void alDeleteSources(ALsizei _count, const ALuint* _names) {
  for (ALsizei i = 0; i < _count; ++i) {
    record.voices.erase(_names[i]);
    record.deletedVoices.push_back(_names[i]);
  }
}
VO_FAKE_EXPORT void alSourcef(ALuint _voice, ALenum _param, ALfloat _value) {
  voiceParam(_voice, _param) = {_value};
}
VO_FAKE_EXPORT void alSource3f(ALuint _voice, ALenum _param, ALfloat _x, ALfloat _y, ALfloat _z) {
  voiceParam(_voice, _param) = {_x, _y, _z};
}
VO_FAKE_EXPORT void alSourcefv(ALuint _voice, ALenum _param, const ALfloat* _values) {
  voiceParam(_voice, _param) = {_values[0], _values[1], _values[2]};
}
VO_FAKE_EXPORT void alSourcei(ALuint _voice, ALenum _param, ALint _value) {
  // Setting buffer 0 detaches the whole queue. The processed count goes with it, since it may not
  // exceed the queue's length.
  if (_param == AL_BUFFER && _value == 0) {
    record.voices[_voice].queue.clear();
    record.voices[_voice].processed = 0;
  }
  voiceParam(_voice, _param) = {float(_value)};
}
VO_FAKE_EXPORT void alGetSourcei(ALuint _voice, ALenum _param, ALint* _value) {
  const fake_openal_voice_c& voice = record.voices[_voice];
  if (_param == AL_BUFFERS_QUEUED) {
    *_value = ALint(voice.queue.size());
  } else if (_param == AL_BUFFERS_PROCESSED) {
    *_value = voice.processed;
  } else if (_param == AL_SOURCE_STATE) {
    *_value = voice.state;
  } else {
    *_value = 0;
  }
}
VO_FAKE_EXPORT void alSourcePlay(ALuint _voice) { record.voices[_voice].state = AL_PLAYING; }
// Stopping marks the whole queue as played, as OpenAL does, so that all of it can be unqueued:
// with 2 buffers queued, processed becomes 2.
VO_FAKE_EXPORT void alSourceStop(ALuint _voice) {
  fake_openal_voice_c& voice = record.voices[_voice];
  voice.state = AL_STOPPED;
  voice.processed = int(voice.queue.size());
}
VO_FAKE_EXPORT void alSourceQueueBuffers(ALuint _voice, ALsizei _count, const ALuint* _buffers) {
  fake_openal_voice_c& voice = record.voices[_voice];
  voice.queue.insert(voice.queue.end(), _buffers, _buffers + _count);
}
VO_FAKE_EXPORT void alSourceUnqueueBuffers(ALuint _voice, ALsizei _count, ALuint* _buffers) {
  fake_openal_voice_c& voice = record.voices[_voice];
  // Only played buffers come off. With 3 queued and 1 processed, a request for 2 writes one name,
  // leaves the second slot as it was, and ends with 2 queued and 0 processed.
  const ALsizei taken = std::min<ALsizei>(_count, voice.processed);
  for (ALsizei i = 0; i < taken; ++i) {
    _buffers[i] = voice.queue.front();
    voice.queue.erase(voice.queue.begin());
    --voice.processed;
  }
}
VO_FAKE_EXPORT void alGenBuffers(ALsizei _count, ALuint* _names) {
  for (ALsizei i = 0; i < _count; ++i) {
    _names[i] = nextName++;
    record.buffers[_names[i]] = fake_openal_buffer_c();
  }
}
VO_FAKE_EXPORT void alDeleteBuffers(ALsizei _count, const ALuint* _names) {
  for (ALsizei i = 0; i < _count; ++i) record.buffers.erase(_names[i]);
}
// The samples themselves are not kept. A buffer refilled under the same name shows in its uploads
// count, while format, size and rate are those of the latest upload.
VO_FAKE_EXPORT void alBufferData(ALuint _buffer, ALenum _format, const ALvoid*, ALsizei _bytes,
                                 ALsizei _rate) {
  fake_openal_buffer_c& buffer = record.buffers[_buffer];
  buffer.format = _format;
  buffer.bytes = _bytes;
  buffer.rate = _rate;
  ++buffer.uploads;
}
VO_FAKE_EXPORT void alListener3f(ALenum _param, ALfloat _x, ALfloat _y, ALfloat _z) {
  record.listener[_param] = {_x, _y, _z};
}
VO_FAKE_EXPORT void alListenerfv(ALenum _param, const ALfloat* _values) {
  // An orientation is two vectors, "at" and "up", hence six floats; other parameters are read as
  // three.
  record.listener[_param].assign(_values, _values + (_param == AL_ORIENTATION ? 6 : 3));
}
VO_FAKE_EXPORT void alDistanceModel(ALenum _model) {
  // The model is an enum value, kept as a float to share the map with the other global settings.
  record.globals[AL_DISTANCE_MODEL] = float(_model);
}
VO_FAKE_EXPORT void alDopplerFactor(ALfloat _factor) { record.globals[AL_DOPPLER_FACTOR] = _factor; }
VO_FAKE_EXPORT void alDopplerVelocity(ALfloat _velocity) {
  record.globals[AL_DOPPLER_VELOCITY] = _velocity;
}
VO_FAKE_EXPORT void alSpeedOfSound(ALfloat _speed) { record.globals[AL_SPEED_OF_SOUND] = _speed; }
