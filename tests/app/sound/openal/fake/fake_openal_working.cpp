// The calls a working stand-in library answers, with OpenAL's own types: a context that can be
// made current, voices handed out one by one, no error ever; releasing does nothing.

#include <AL/al.h>
#include <AL/alc.h>

namespace {
char context;
ALuint nextVoice = 1;
}  // namespace

#define VO_FAKE_EXPORT extern "C" __attribute__((visibility("default")))

VO_FAKE_EXPORT ALCcontext* alcCreateContext(ALCdevice*, const ALCint*) {
  return reinterpret_cast<ALCcontext*>(&context);
}
VO_FAKE_EXPORT ALCboolean alcMakeContextCurrent(ALCcontext*) { return ALC_TRUE; }
VO_FAKE_EXPORT void alcDestroyContext(ALCcontext*) {}
VO_FAKE_EXPORT ALCboolean alcCloseDevice(ALCdevice*) { return ALC_TRUE; }
VO_FAKE_EXPORT void alGenSources(ALsizei _count, ALuint* _names) {
  for (ALsizei i = 0; i < _count; ++i) _names[i] = nextVoice++;
}
VO_FAKE_EXPORT void alDeleteSources(ALsizei, const ALuint*) {}
VO_FAKE_EXPORT ALenum alGetError() { return AL_NO_ERROR; }
VO_FAKE_EXPORT void alSourceStop(ALuint) {}
VO_FAKE_EXPORT void alSourcei(ALuint, ALenum, ALint) {}
