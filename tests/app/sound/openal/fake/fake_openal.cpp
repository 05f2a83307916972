// Stubs named like the OpenAL entry points, without "alSpeedOfSound". Never called: a library
// that lacks an entry point is unloaded before any call.

#include "app/sound/openal_entry_points.h"

#define alSpeedOfSound alSpeedOfSound_left_out
#define VO_FAKE_ENTRY(name, type) \
  extern "C" __attribute__((visibility("default"))) void name() {}
VO_OPENAL_ENTRY_POINTS(VO_FAKE_ENTRY)
