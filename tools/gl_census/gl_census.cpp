// The census of gl_census.h. Each wrapper below has the name and the signature of a library entry
// point that makes or deletes objects: the executable's (or the preloaded library's) definition
// takes the place of the library's for every call through the dynamic linker, counts the names
// made and deleted, and calls the library's own, found with dlsym(RTLD_NEXT). A name deleted that
// was never made (0, or one made before the census) counts nothing.

#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include "tools/gl_census/gl_census.h"

#include <GL/glcorearb.h>
#include <dlfcn.h>

#include <array>
#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#ifdef VO_GL_CENSUS_PRELOAD
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#endif

namespace gl_census {
namespace {

struct census_s {
  std::mutex mutex;
  std::array<std::unordered_set<uintptr_t>, KIND_COUNT> live;
  std::array<size_t, KIND_COUNT> made{};
  // The buffer bound to each target, as the calls seen bound it (0: none, or not known); the index
  // buffer's binding belongs to the vertex array bound, by vertex array.
  std::unordered_map<GLenum, GLuint> boundBuffers;
  std::unordered_map<GLuint, GLuint> indexBuffers;
  GLuint vertexArray = 0;

  GLuint& binding(GLenum _target) {
    return _target == GL_ELEMENT_ARRAY_BUFFER ? indexBuffers[vertexArray] : boundBuffers[_target];
  }
};

census_s& census() {
  static census_s* c = new census_s;  // never destroyed: calls may come while the process exits
  return *c;
}

void added(kind_e _kind, const uintptr_t* _names, size_t _count) {
  census_s& c = census();
  std::lock_guard<std::mutex> lock(c.mutex);
  for (size_t i = 0; i < _count; ++i) {
    if (_names[i] != 0 && c.live[_kind].insert(_names[i]).second) ++c.made[_kind];
  }
}

void removed(kind_e _kind, const uintptr_t* _names, size_t _count) {
  census_s& c = census();
  std::lock_guard<std::mutex> lock(c.mutex);
  for (size_t i = 0; i < _count; ++i) {
    c.live[_kind].erase(_names[i]);
    if (_kind == BUFFERS) {
      c.live[BUFFERS_STORED].erase(_names[i]);
      for (auto* bindings : {&c.boundBuffers, &c.indexBuffers})
        for (auto& bound : *bindings)
          if (bound.second == _names[i]) bound.second = 0;
    }
  }
}

void bound(GLenum _target, GLuint _name) {
  census_s& c = census();
  std::lock_guard<std::mutex> lock(c.mutex);
  c.binding(_target) = _name;
}

void vertexArrayBound(GLuint _name) {
  census_s& c = census();
  std::lock_guard<std::mutex> lock(c.mutex);
  c.vertexArray = _name;
}

void stored(GLenum _target) {
  census_s& c = census();
  std::lock_guard<std::mutex> lock(c.mutex);
  const GLuint name = c.binding(_target);
  if (name == 0 || !c.live[BUFFERS].count(name)) return;
  if (c.live[BUFFERS_STORED].insert(name).second) ++c.made[BUFFERS_STORED];
}

template <class Name>
void addedNames(kind_e _kind, const Name* _names, long _count) {
  for (long i = 0; i < _count; ++i) {
    const uintptr_t name = uintptr_t(_names[i]);
    added(_kind, &name, 1);
  }
}

template <class Name>
void removedNames(kind_e _kind, const Name* _names, long _count) {
  for (long i = 0; i < _count; ++i) {
    const uintptr_t name = uintptr_t(_names[i]);
    removed(_kind, &name, 1);
  }
}

// The library's own entry point of the name.
template <class Function>
Function next(const char* _name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, _name));
}

}  // namespace

const char* nameOf(kind_e _kind) {
  static const char* const names[KIND_COUNT] = {"textures",      "buffers",       "buffers stored", "shaders",
                                                "programs",      "framebuffers",  "renderbuffers",  "vertex arrays",
                                                "samplers",      "queries",       "syncs"};
  return _kind < KIND_COUNT ? names[_kind] : "";
}

size_t live(kind_e _kind) {
  census_s& c = census();
  std::lock_guard<std::mutex> lock(c.mutex);
  return c.live[_kind].size();
}

size_t made(kind_e _kind) {
  census_s& c = census();
  std::lock_guard<std::mutex> lock(c.mutex);
  return c.made[_kind];
}

#ifdef VO_GL_CENSUS_PRELOAD
namespace {

// Writes the census into the file named by VO_GL_CENSUS, replaced whole each time (a reader never
// sees half of it): one line a kind, "<kind>: <live> live, <made> made".
void writeCensus(const std::string& _path) {
  const std::string scratch = _path + ".part";
  FILE* out = std::fopen(scratch.c_str(), "w");
  if (!out) return;
  for (int k = 0; k < KIND_COUNT; ++k) {
    const kind_e kind = kind_e(k);
    std::fprintf(out, "%s: %zu live, %zu made\n", nameOf(kind), live(kind), made(kind));
  }
  std::fclose(out);
  std::rename(scratch.c_str(), _path.c_str());
}

struct writer_s {
  writer_s() {
    const char* path = std::getenv("VO_GL_CENSUS");
    if (!path || !*path) return;
    std::thread([file = std::string(path)] {
      for (;;) {
        writeCensus(file);
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
      }
    }).detach();
  }
} writer;

}  // namespace
#endif

}  // namespace gl_census

using gl_census::addedNames;
using gl_census::next;
using gl_census::removedNames;
namespace k = gl_census;

// Entry points that make names in an array, and their deletions.
#define VO_CENSUS_GEN(function, deleter, kind)                                                     \
  extern "C" void function(GLsizei _count, GLuint* _names) {                                       \
    static auto real = next<void (*)(GLsizei, GLuint*)>(#function);                                \
    real(_count, _names);                                                                          \
    if (_names) addedNames(kind, _names, _count);                                                  \
  }                                                                                                \
  extern "C" void deleter(GLsizei _count, const GLuint* _names) {                                  \
    static auto real = next<void (*)(GLsizei, const GLuint*)>(#deleter);                           \
    if (_names) removedNames(kind, _names, _count);                                                \
    real(_count, _names);                                                                          \
  }

VO_CENSUS_GEN(glGenTextures, glDeleteTextures, k::TEXTURES)
VO_CENSUS_GEN(glGenBuffers, glDeleteBuffers, k::BUFFERS)
VO_CENSUS_GEN(glGenFramebuffers, glDeleteFramebuffers, k::FRAMEBUFFERS)
VO_CENSUS_GEN(glGenRenderbuffers, glDeleteRenderbuffers, k::RENDERBUFFERS)
VO_CENSUS_GEN(glGenVertexArrays, glDeleteVertexArrays, k::VERTEX_ARRAYS)
VO_CENSUS_GEN(glGenSamplers, glDeleteSamplers, k::SAMPLERS)
VO_CENSUS_GEN(glGenQueries, glDeleteQueries, k::QUERIES)
#undef VO_CENSUS_GEN

extern "C" void glBindBuffer(GLenum _target, GLuint _name) {
  static auto real = next<void (*)(GLenum, GLuint)>("glBindBuffer");
  real(_target, _name);
  gl_census::bound(_target, _name);
}

extern "C" void glBindVertexArray(GLuint _name) {
  static auto real = next<void (*)(GLuint)>("glBindVertexArray");
  real(_name);
  gl_census::vertexArrayBound(_name);
}

extern "C" void glBufferData(GLenum _target, GLsizeiptr _size, const void* _data, GLenum _usage) {
  static auto real = next<void (*)(GLenum, GLsizeiptr, const void*, GLenum)>("glBufferData");
  real(_target, _size, _data, _usage);
  gl_census::stored(_target);
}

extern "C" GLuint glCreateShader(GLenum _type) {
  static auto real = next<GLuint (*)(GLenum)>("glCreateShader");
  const GLuint name = real(_type);
  addedNames(k::SHADERS, &name, 1);
  return name;
}

extern "C" void glDeleteShader(GLuint _name) {
  static auto real = next<void (*)(GLuint)>("glDeleteShader");
  removedNames(k::SHADERS, &_name, 1);
  real(_name);
}

extern "C" GLuint glCreateProgram() {
  static auto real = next<GLuint (*)()>("glCreateProgram");
  const GLuint name = real();
  addedNames(k::PROGRAMS, &name, 1);
  return name;
}

extern "C" void glDeleteProgram(GLuint _name) {
  static auto real = next<void (*)(GLuint)>("glDeleteProgram");
  removedNames(k::PROGRAMS, &_name, 1);
  real(_name);
}

extern "C" GLsync glFenceSync(GLenum _condition, GLbitfield _flags) {
  static auto real = next<GLsync (*)(GLenum, GLbitfield)>("glFenceSync");
  GLsync sync = real(_condition, _flags);
  addedNames(k::SYNCS, &sync, 1);
  return sync;
}

extern "C" void glDeleteSync(GLsync _sync) {
  static auto real = next<void (*)(GLsync)>("glDeleteSync");
  removedNames(k::SYNCS, &_sync, 1);
  real(_sync);
}
