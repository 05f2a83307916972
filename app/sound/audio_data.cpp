/*
 * Keeps the bytes of sound files in one map, so that decoders of the same file share them. A
 * request turns the name into a key and returns the cached entry if there is one; otherwise the
 * file is read, its size is charged to a budget and only then is it stored. The purge drops the
 * entries that nobody but the map holds.
 */
#include "app/sound/audio_data.h"

#include "foundation/fs/buf_file.h"
#include "foundation/fs/load_limits.h"
#include "foundation/fs/vfs.h"
#include "foundation/script/script_watchdog.h"
#include "foundation/text/string.h"

#include <boost/filesystem/path.hpp>
#include <boost/make_shared.hpp>

#include <algorithm>
#include <map>

namespace {

// The comparison ignores case, so audioCacheKey can leave the case of a name alone.
typedef std::map<std::string, audio_data_ptr_t, nocase_less_c> audio_cache_t;

// Touched only on the window thread: decoders are made there.
audio_cache_t& audioCache() {
  static audio_cache_t cache;
  return cache;
}

// Reads the whole file through the current file system.
audio_data_ptr_t loadAudioFile(const std::string& _fileName) {
  const ibuf_file_c file(_fileName.c_str(), vfs_c::getCurrent(), max_sound_file_bytes, "sound file");
  const unsigned char* bytes = file.data();
  // A size that is not positive becomes 0 before the cast, which would turn a negative one into a
  // huge count.
  const size_t size = file.size() > 0 ? size_t(file.size()) : 0;
  std::vector<unsigned char> copy;
  if (bytes != nullptr) {
    copy.assign(bytes, bytes + size);
  }
  return boost::make_shared<const audio_data_c>(_fileName, std::move(copy));
}

}  // namespace

audio_data_c::audio_data_c(std::string _name, std::vector<unsigned char> _bytes)
    : name(std::move(_name)), bytes(std::move(_bytes)) {}

std::string audioCacheKey(const std::string& _fileName) {
  std::string name = _fileName;
  // Has to come before the normalising, which does not take a backslash for a separator on Linux:
  // "a\b\..\c.wav" becomes "a/c.wav".
  std::replace(name.begin(), name.end(), '\\', '/');
  return boost::filesystem::path(name).lexically_normal().string();
}

audio_data_ptr_t getAudioData(const std::string& _fileName) {
  const std::string key = audioCacheKey(_fileName);
  audio_cache_t& cache = audioCache();
  const audio_cache_t::const_iterator found = cache.find(key);
  if (found != cache.end()) {
    // A hit returns before the stop test and the charge, so a cached file is still handed out
    // while the game closes and is not charged again.
    return found->second;
  }
  // A closing game reads no more sounds.
  if (loadStopRequested()) {
    throw makeFsErrorText(_fileName, LOAD_STOPPED_TEXT);
  }
  busy_with_c busy("reading", _fileName.c_str());
  audio_data_ptr_t data = loadAudioFile(_fileName);
  // The file's bytes count against the budget of the level or menu that loads it.
  std::string refusal;
  if (!chargeDecoded(data->getSize(), refusal)) {
    // Thrown before the entry is stored, so a refused file leaves nothing in the cache and a later
    // request reads it again.
    throw makeFsErrorText(_fileName, refusal);
  }
  cache.emplace(key, data);
  return data;
}

void purgeAudioCache() {
  audio_cache_t& cache = audioCache();
  for (audio_cache_t::iterator i = cache.begin(); i != cache.end();) {
    // A count of 1 is the map's own reference. erase answers the next entry, so only the other
    // branch steps on.
    if (i->second.use_count() == 1) {
      i = cache.erase(i);
    } else {
      ++i;
    }
  }
}

size_t getAudioCacheSize() { return audioCache().size(); }
