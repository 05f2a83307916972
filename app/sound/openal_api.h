#pragma once
// The OpenAL entry points the sound system calls, resolved by name from a library loaded at run
// time. Nothing links against OpenAL: a machine without it runs without sound.

#define AL_NO_PROTOTYPES
#define ALC_NO_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>

#include <string>

// Every entry point, in the order in which they are resolved. A library is usable only when all
// of them resolve.
#define VO_OPENAL_ENTRY_POINTS(X)                                                              \
  X(alcCreateContext, LPALCCREATECONTEXT)                                                      \
  X(alcMakeContextCurrent, LPALCMAKECONTEXTCURRENT)                                            \
  X(alcProcessContext, LPALCPROCESSCONTEXT)                                                    \
  X(alcSuspendContext, LPALCSUSPENDCONTEXT)                                                    \
  X(alcDestroyContext, LPALCDESTROYCONTEXT)                                                    \
  X(alcGetCurrentContext, LPALCGETCURRENTCONTEXT)                                              \
  X(alcGetContextsDevice, LPALCGETCONTEXTSDEVICE)                                              \
  X(alcOpenDevice, LPALCOPENDEVICE)                                                            \
  X(alcCloseDevice, LPALCCLOSEDEVICE)                                                          \
  X(alcGetError, LPALCGETERROR)                                                                \
  X(alcIsExtensionPresent, LPALCISEXTENSIONPRESENT)                                            \
  X(alcGetProcAddress, LPALCGETPROCADDRESS)                                                    \
  X(alcGetEnumValue, LPALCGETENUMVALUE)                                                        \
  X(alcGetString, LPALCGETSTRING)                                                              \
  X(alcGetIntegerv, LPALCGETINTEGERV)                                                          \
  X(alEnable, LPALENABLE)                                                                      \
  X(alDisable, LPALDISABLE)                                                                    \
  X(alIsEnabled, LPALISENABLED)                                                                \
  X(alGetString, LPALGETSTRING)                                                                \
  X(alGetBooleanv, LPALGETBOOLEANV)                                                            \
  X(alGetIntegerv, LPALGETINTEGERV)                                                            \
  X(alGetFloatv, LPALGETFLOATV)                                                                \
  X(alGetDoublev, LPALGETDOUBLEV)                                                              \
  X(alGetBoolean, LPALGETBOOLEAN)                                                              \
  X(alGetInteger, LPALGETINTEGER)                                                              \
  X(alGetFloat, LPALGETFLOAT)                                                                  \
  X(alGetDouble, LPALGETDOUBLE)                                                                \
  X(alGetError, LPALGETERROR)                                                                  \
  X(alIsExtensionPresent, LPALISEXTENSIONPRESENT)                                              \
  X(alGetProcAddress, LPALGETPROCADDRESS)                                                      \
  X(alGetEnumValue, LPALGETENUMVALUE)                                                          \
  X(alListenerf, LPALLISTENERF)                                                                \
  X(alListener3f, LPALLISTENER3F)                                                              \
  X(alListenerfv, LPALLISTENERFV)                                                              \
  X(alListeneri, LPALLISTENERI)                                                                \
  X(alListener3i, LPALLISTENER3I)                                                              \
  X(alListeneriv, LPALLISTENERIV)                                                              \
  X(alGetListenerf, LPALGETLISTENERF)                                                          \
  X(alGetListener3f, LPALGETLISTENER3F)                                                        \
  X(alGetListenerfv, LPALGETLISTENERFV)                                                        \
  X(alGetListeneri, LPALGETLISTENERI)                                                          \
  X(alGetListener3i, LPALGETLISTENER3I)                                                        \
  X(alGetListeneriv, LPALGETLISTENERIV)                                                        \
  X(alGenSources, LPALGENSOURCES)                                                              \
  X(alDeleteSources, LPALDELETESOURCES)                                                        \
  X(alIsSource, LPALISSOURCE)                                                                  \
  X(alSourcef, LPALSOURCEF)                                                                    \
  X(alSource3f, LPALSOURCE3F)                                                                  \
  X(alSourcefv, LPALSOURCEFV)                                                                  \
  X(alSourcei, LPALSOURCEI)                                                                    \
  X(alSource3i, LPALSOURCE3I)                                                                  \
  X(alSourceiv, LPALSOURCEIV)                                                                  \
  X(alGetSourcef, LPALGETSOURCEF)                                                              \
  X(alGetSource3f, LPALGETSOURCE3F)                                                            \
  X(alGetSourcefv, LPALGETSOURCEFV)                                                            \
  X(alGetSourcei, LPALGETSOURCEI)                                                              \
  X(alGetSource3i, LPALGETSOURCE3I)                                                            \
  X(alGetSourceiv, LPALGETSOURCEIV)                                                            \
  X(alSourcePlayv, LPALSOURCEPLAYV)                                                            \
  X(alSourceStopv, LPALSOURCESTOPV)                                                            \
  X(alSourceRewindv, LPALSOURCEREWINDV)                                                        \
  X(alSourcePausev, LPALSOURCEPAUSEV)                                                          \
  X(alSourcePlay, LPALSOURCEPLAY)                                                              \
  X(alSourceStop, LPALSOURCESTOP)                                                              \
  X(alSourceRewind, LPALSOURCEREWIND)                                                          \
  X(alSourcePause, LPALSOURCEPAUSE)                                                            \
  X(alSourceQueueBuffers, LPALSOURCEQUEUEBUFFERS)                                              \
  X(alSourceUnqueueBuffers, LPALSOURCEUNQUEUEBUFFERS)                                          \
  X(alGenBuffers, LPALGENBUFFERS)                                                              \
  X(alDeleteBuffers, LPALDELETEBUFFERS)                                                        \
  X(alIsBuffer, LPALISBUFFER)                                                                  \
  X(alBufferData, LPALBUFFERDATA)                                                              \
  X(alBufferf, LPALBUFFERF)                                                                    \
  X(alBuffer3f, LPALBUFFER3F)                                                                  \
  X(alBufferfv, LPALBUFFERFV)                                                                  \
  X(alBufferi, LPALBUFFERI)                                                                    \
  X(alBuffer3i, LPALBUFFER3I)                                                                  \
  X(alBufferiv, LPALBUFFERIV)                                                                  \
  X(alGetBufferf, LPALGETBUFFERF)                                                              \
  X(alGetBuffer3f, LPALGETBUFFER3F)                                                            \
  X(alGetBufferfv, LPALGETBUFFERFV)                                                            \
  X(alGetBufferi, LPALGETBUFFERI)                                                              \
  X(alGetBuffer3i, LPALGETBUFFER3I)                                                            \
  X(alGetBufferiv, LPALGETBUFFERIV)                                                            \
  X(alDopplerFactor, LPALDOPPLERFACTOR)                                                        \
  X(alDopplerVelocity, LPALDOPPLERVELOCITY)                                                    \
  X(alSpeedOfSound, LPALSPEEDOFSOUND)                                                          \
  X(alDistanceModel, LPALDISTANCEMODEL)

// The library name that an empty name stands for, and the usual fallback.
extern const char* const openal_primary_library;
extern const char* const openal_fallback_library;

// A loaded OpenAL library with its table of entry points. Empty (not loaded, every entry null)
// unless load succeeded.
class openal_api_c {
public:
  openal_api_c() = default;
  ~openal_api_c();
  openal_api_c(const openal_api_c&) = delete;
  openal_api_c& operator=(const openal_api_c&) = delete;

  // Loads the named library (the primary library for an empty name) and resolves every entry
  // point. When one is missing the table is cleared and the library freed; answers whether the
  // library is usable. Any library already loaded is unloaded first.
  bool load(const std::string& _libraryName);
  // Clears the table and frees the library.
  void unload();
  bool isLoaded() const { return library != nullptr; }

  // Number of entry points in the table.
  static size_t entryPointCount();

#define VO_OPENAL_DECLARE(name, type) type name = nullptr;
  VO_OPENAL_ENTRY_POINTS(VO_OPENAL_DECLARE)
#undef VO_OPENAL_DECLARE

private:
  void clearTable();

  void* library = nullptr;
};
