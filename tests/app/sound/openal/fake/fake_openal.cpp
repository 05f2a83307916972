// Stand-in libraries named like OpenAL. By default every entry point but "alSpeedOfSound", so the
// library is never usable and none of its stubs is ever called. Built with
// VO_FAKE_OPENAL_DEVICELESS it has every entry point, and opening a device fails after a page of
// complaints on the error stream, as an audio library does on a machine without a sound card;
// nothing else is called then.

#include "app/sound/openal_entry_points.h"

#ifdef VO_FAKE_OPENAL_DEVICELESS
#include <unistd.h>

#include <cstdio>
#define alcOpenDevice alcOpenDevice_stub
#else
#define alSpeedOfSound alSpeedOfSound_left_out
#endif

#define VO_FAKE_ENTRY(name, type) \
  extern "C" __attribute__((visibility("default"))) void name() {}
VO_OPENAL_ENTRY_POINTS(VO_FAKE_ENTRY)

#ifdef VO_FAKE_OPENAL_DEVICELESS
#undef alcOpenDevice
// The type OpenAL's header gives the device, so that the call matches the entry point's type.
struct ALCdevice_struct;
extern "C" __attribute__((visibility("default"))) ALCdevice_struct* alcOpenDevice(const char*) {
  for (int card = 0; card < 8; ++card) std::fprintf(stderr, "fake audio: (EE) cannot find card '%d'\n", card);
  static const char direct[] = "fake audio: (EE) could not open playback device 'default'\n";
  if (write(STDERR_FILENO, direct, sizeof direct - 1) < 0) return nullptr;
  return nullptr;
}
#endif
