#pragma once
// A census of the GL objects a process holds, by kind: every call that makes or deletes an
// object is counted on its way to the library (gl_census.cpp). Linked into a test executable, it
// counts the calls of the code linked with it; preloaded into the game (LD_PRELOAD, built as
// gl_census_preload), the calls of the whole game, and it writes the census into the file that
// VO_GL_CENSUS names, four times a second.

#include <cstddef>

namespace gl_census {

enum kind_e {
  TEXTURES,
  BUFFERS,
  // Buffers given storage (glBufferData on the name bound): the device layer makes buffer names
  // 256 at a time, and those it holds in reserve hold no memory.
  BUFFERS_STORED,
  SHADERS,
  PROGRAMS,
  FRAMEBUFFERS,
  RENDERBUFFERS,
  VERTEX_ARRAYS,
  SAMPLERS,
  QUERIES,
  SYNCS,
  KIND_COUNT
};

// "textures", "buffers", "buffers stored", ..., "syncs".
const char* nameOf(kind_e _kind);
// The objects of _kind made and not yet deleted.
size_t live(kind_e _kind);
// The objects of _kind made since the process began.
size_t made(kind_e _kind);

}  // namespace gl_census
