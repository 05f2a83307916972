#pragma once
// The sound system over OpenAL: a fixed pool of voices handed every period to the most audible
// playing sources by an update thread, which does all the OpenAL work.

#include "app/sound/audio_data.h"
#include "app/sound/openal_api.h"
#include "app/sound/sound_system.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class audio_decoder_c;

// Any failure to start OpenAL.
class openal_error_c : public std::runtime_error {
public:
  openal_error_c() : std::runtime_error("openal_error_c") {}
};

// Construction parameters, in the order the application passes them.
struct openal_params_c {
  unsigned maxVoices = 64;
  unsigned reservedVoices = 0;  // voices handed back after allocation
  int frequency = 44100;        // mixing frequency
  int refresh = 20;             // mixer refresh and update rate in hertz
  std::string library;          // empty: the primary OpenAL library
  std::string fallbackLibrary;  // tried when the first is not usable; empty: none
};

class openal_sound_system_c : public sound_system_c {
public:
  // The line written to the log stream, once per run, when no device can be opened or set up;
  // what the audio libraries printed meanwhile is dropped.
  static const char* const no_device_line;
  static const char* const no_context_line;

  // Throws openal_error_c, after undoing what was done, when no usable library, device, context
  // or voice is found or the thread cannot start.
  explicit openal_sound_system_c(const openal_params_c& _params);
  ~openal_sound_system_c() override;

  void lock() override;
  void unlock() override;
  void pause() override;
  void resume() override;
  void update() override;
  // Deletes every cached buffer when no source holds a voice; else does nothing.
  void flushBuffers() override;
  void forgetSource(sound_source_c* _source) override;

  // The most frames one buffer of a streamed source holds (a second of sound at the file's rate,
  // up to this many).
  static constexpr size_t max_streamed_frames = size_t(1) << 18;

  // For tests and diagnostics; take the lock around them while the thread runs.
  size_t getVoiceCount() const { return voices.size(); }
  // The OpenAL names of the voices; holder i plays on voice i.
  const std::vector<ALuint>& getVoices() const { return voices; }
  // How many sources have a first-seen offset kept (the candidates of the last update).
  size_t getFirstSeenCount() const { return firstSeen.size(); }
  const std::vector<sound_source_c*>& getHolders() const { return holders; }
  size_t getCachedBufferCount() const { return bufferCache.size(); }
  double getPeriod() const { return period; }
  // Number of updates the thread has run.
  uint64_t getUpdateCount() const { return updateCount.load(); }

private:
  struct buffers_c {
    ALuint first = 0;   // 0 for a whole sound that could not be loaded: its sources stay silent
    ALuint second = 0;  // 0 for a whole sound
    // A whole sound's file bytes, held while its buffer is cached: the key stays the address of
    // live data and never comes back for another file.
    audio_data_ptr_t data;
  };
  typedef std::map<const void*, buffers_c> buffer_cache_t;

  void threadMain();
  void shutDown();
  static const void* bufferKey(const sound_source_c& _source);
  void collectCandidates();
  void chooseSources();
  void releaseVoice(size_t _holder);
  void cacheBuffers();
  void giveVoices();
  void refreshVoices();
  void applySource(const sound_source_c& _source, ALuint _voice);
  void applyGlobals();
  void fillBuffer(ALuint _buffer, sound_source_c& _source, size_t _frames);
  // Decodes the source's whole sound into the buffer; false, with a line naming the file, when it
  // is longer than a whole sound may be or its samples cannot be had.
  bool fillWholeBuffer(ALuint _buffer, sound_source_c& _source);
  void deleteBuffers(const buffers_c& _buffers);

  openal_api_c al;
  ALCdevice* device = nullptr;
  ALCcontext* context = nullptr;
  std::vector<ALuint> voices;
  std::vector<sound_source_c*> holders;
  buffer_cache_t bufferCache;

  std::recursive_mutex mutex;
  std::thread thread;
  std::atomic<bool> running{false};
  std::atomic<bool> paused{false};
  std::atomic<uint64_t> updateCount{0};
  std::mutex wakeMutex;
  std::condition_variable wake;
  int64_t startMilliseconds = 0;
  double period = 1.0;

  // Working sets of one update.
  std::vector<sound_source_c*> candidates;
  std::vector<std::pair<float, sound_source_c*>> ranked;
  std::vector<sound_source_c*> chosen;
  std::map<sound_source_c*, double> firstSeen;
  std::vector<int16_t> samples;
};
