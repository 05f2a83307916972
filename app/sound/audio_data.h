#pragma once
// The process-wide cache of sound-file bytes: every file is read once, whatever the case of its
// name, and shared by all decoders of that file.

#include "foundation/fs/dpk_fs.h"

#include <boost/shared_ptr.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The whole bytes of one sound file. Never changed after construction, so decoders on any thread
// may read it.
class audio_data_c {
public:
  audio_data_c(std::string _name, std::vector<unsigned char> _bytes);

  const std::string& getName() const { return name; }
  const unsigned char* getBytes() const { return bytes.data(); }
  size_t getSize() const { return bytes.size(); }

private:
  std::string name;
  std::vector<unsigned char> bytes;
};

typedef boost::shared_ptr<const audio_data_c> audio_data_ptr_t;

// The cache key of a file name: backslashes read as separators, "folder/.." folded away.
std::string audioCacheKey(const std::string& _fileName);

// The most bytes of a sound file the cache reads: as much as a pack entry of a sound may hold.
constexpr uint32_t max_sound_file_bytes = dpk_fs_c::maxSoundEntry;

// The bytes of the file, read through the current file system on the first request.
// A missing or unreadable file throws the file system's exception and caches nothing; a file
// larger than max_sound_file_bytes is refused from its size, before it is read, with
// std::runtime_error (ibuf_file_c::TOO_LARGE_TEXT, the kind "sound file"). While the game is
// closing nothing more is read, and a file whose bytes do not fit in the decoded budget of the
// level or menu is refused (foundation/fs/load_limits.h): both throw the file system's error.
audio_data_ptr_t getAudioData(const std::string& _fileName);

// Drops every cached file that no decoder uses any more.
void purgeAudioCache();

// Number of files held by the cache.
size_t getAudioCacheSize();
