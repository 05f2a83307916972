// Stand-in libraries named like OpenAL. By default every entry point but "alSpeedOfSound", so the
// library is never usable and none of its stubs is ever called. Built with
// VO_FAKE_OPENAL_DEVICELESS it has every entry point, and opening a device fails after a page of
// complaints on the error stream, as an audio library does on a machine without a sound card;
// nothing else is called then. Built with VO_FAKE_OPENAL_CHATTY it has every entry point and a
// device that works, opened after a long page of notes on the error stream; it hands out voices
// and takes every other call without doing anything. Built with VO_FAKE_OPENAL_RECORDING it has
// every entry point and a device that works, and keeps what the sound system hands it (see
// fake_openal_recording.cpp).

#include "app/sound/openal_entry_points.h"

#if defined(VO_FAKE_OPENAL_DEVICELESS) || defined(VO_FAKE_OPENAL_CHATTY) || \
    defined(VO_FAKE_OPENAL_RECORDING)
#include <unistd.h>

#include <cstdio>
#define alcOpenDevice alcOpenDevice_stub
#else
#define alSpeedOfSound alSpeedOfSound_left_out
#endif
#ifdef VO_FAKE_OPENAL_CHATTY
// Defined with their true types in fake_openal_working.cpp.
#define alcCreateContext alcCreateContext_stub
#define alcMakeContextCurrent alcMakeContextCurrent_stub
#define alcDestroyContext alcDestroyContext_stub
#define alcCloseDevice alcCloseDevice_stub
#define alGenSources alGenSources_stub
#define alDeleteSources alDeleteSources_stub
#define alGetError alGetError_stub
#define alSourceStop alSourceStop_stub
#define alSourcei alSourcei_stub
#endif

#ifdef VO_FAKE_OPENAL_RECORDING
// Defined with their true types in fake_openal_recording.cpp.
#define alcCreateContext alcCreateContext_stub
#define alcMakeContextCurrent alcMakeContextCurrent_stub
#define alcDestroyContext alcDestroyContext_stub
#define alcCloseDevice alcCloseDevice_stub
#define alGetError alGetError_stub
#define alGenSources alGenSources_stub
#define alDeleteSources alDeleteSources_stub
#define alcSuspendContext alcSuspendContext_stub
#define alcProcessContext alcProcessContext_stub
#define alSourcef alSourcef_stub
#define alSource3f alSource3f_stub
#define alSourcefv alSourcefv_stub
#define alSourcei alSourcei_stub
#define alGetSourcei alGetSourcei_stub
#define alSourcePlay alSourcePlay_stub
#define alSourceStop alSourceStop_stub
#define alSourceQueueBuffers alSourceQueueBuffers_stub
#define alSourceUnqueueBuffers alSourceUnqueueBuffers_stub
#define alGenBuffers alGenBuffers_stub
#define alDeleteBuffers alDeleteBuffers_stub
#define alBufferData alBufferData_stub
#define alListener3f alListener3f_stub
#define alListenerfv alListenerfv_stub
#define alDistanceModel alDistanceModel_stub
#define alDopplerFactor alDopplerFactor_stub
#define alDopplerVelocity alDopplerVelocity_stub
#define alSpeedOfSound alSpeedOfSound_stub
#endif

#define VO_FAKE_ENTRY(name, type) \
  extern "C" __attribute__((visibility("default"))) void name() {}
VO_OPENAL_ENTRY_POINTS(VO_FAKE_ENTRY)

#undef alcOpenDevice
// The type OpenAL's header gives the device, so that the call matches the entry point's type.
struct ALCdevice_struct;

#ifdef VO_FAKE_OPENAL_DEVICELESS
extern "C" __attribute__((visibility("default"))) ALCdevice_struct* alcOpenDevice(const char*) {
  for (int card = 0; card < 8; ++card) std::fprintf(stderr, "fake audio: (EE) cannot find card '%d'\n", card);
  static const char direct[] = "fake audio: (EE) could not open playback device 'default'\n";
  if (write(STDERR_FILENO, direct, sizeof direct - 1) < 0) return nullptr;
  return nullptr;
}
#endif

#ifdef VO_FAKE_OPENAL_CHATTY
namespace {
char device;
}  // namespace

// The page: numbered lines through the C library and written directly, more than a capture keeps
// in memory.
extern "C" __attribute__((visibility("default"))) ALCdevice_struct* alcOpenDevice(const char*) {
  for (int line = 0; line < 2000; ++line) {
    std::fprintf(stderr, "fake audio: (II) probing output %04d of a long list of outputs\n", line);
    static const char direct[] = "fake audio: (II) output answered\n";
    if (write(STDERR_FILENO, direct, sizeof direct - 1) < 0) return nullptr;
  }
  return reinterpret_cast<ALCdevice_struct*>(&device);
}
#endif
