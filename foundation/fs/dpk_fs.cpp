#include "foundation/fs/dpk_fs.h"

#include <zlib.h>

#include <cctype>
#include <climits>
#include <cstring>
#include <iostream>

#include "foundation/fs/bad_allocation.h"
#include "foundation/fs/load_limits.h"
#include "foundation/fs/path.h"
#include "foundation/text/string.h"
#include "foundation/text/told_line.h"

namespace {

// Stored bytes fetched from the base per refill of an entry's inflater.
const uint32_t inputChunk = 16384;

uint32_t readU32(const uint8_t* _p) {
  return uint32_t(_p[0]) | uint32_t(_p[1]) << 8 | uint32_t(_p[2]) << 16 | uint32_t(_p[3]) << 24;
}

std::string lowered(const std::string& _name) {
  std::string out(_name);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool endsWithNoCase(const std::string& _name, const char* _suffix) {
  const size_t n = std::strlen(_suffix);
  if (_name.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(_name[_name.size() - n + i])) != _suffix[i]) return false;
  return true;
}

}  // namespace

uint32_t dpk_fs_c::maxEntryClaim(const std::string& _name) {
  if (endsWithNoCase(_name, ".lua")) return maxScriptEntry;
  for (const char* image : {".png", ".jpg", ".jpeg", ".bmp", ".psd", ".dds", ".tga"})
    if (endsWithNoCase(_name, image)) return maxImageEntry;
  for (const char* sound : {".wav", ".ogg", ".aif", ".aiff", ".aifc", ".au"})
    if (endsWithNoCase(_name, sound)) return maxSoundEntry;
  return maxOtherEntry;
}

// The read state of one opening: the inflater and the stored bytes fetched but not yet consumed
// belong to the opening, so reading in pieces or from several entries in turn stays correct.
struct dpk_fs_c::open_entry_s {
  const entry_s* entry = nullptr;
  bool compressed = false;
  bool ended = false;        // the inflater reached the end of the stream or failed
  z_stream z{};
  uint32_t fetched = 0;      // stored bytes read from the base so far
  uint32_t delivered = 0;    // content bytes handed to the caller so far
  std::unique_ptr<uint8_t[]> input;

  ~open_entry_s() {
    if (compressed) inflateEnd(&z);
  }
};

dpk_fs_c::dpk_fs_c(const char* _packPath, vfs_c* _base) : base_(_base) {
  path_ = normalizePath(_packPath ? _packPath : "");
  if (!base_) throw makeFsError(path_, unknown_error);

  packHandle_ = base_->open(toNativePath(path_).c_str(), mode_read);
  try {
    int fileSize = base_->size(packHandle_);
    uint8_t header[headerSize];
    if (base_->read(packHandle_, header, headerSize) != headerSize) throw makeFsError(path_, end_of_file);
    if (readU32(header) != magic) throw makeFsError(path_, bad_format);
    packSize_ = readU32(header + 4);
    uint32_t directorySize = readU32(header + 8);
    uint32_t count = readU32(header + 12);
    fileSize_ = fileSize > 0 ? uint64_t(fileSize) : 0;
    if (fileSize_ < packSize_) throw makeFsError(path_, end_of_file);
    if (directorySize == 0 || count == 0) throw makeFsError(path_, not_found);
    if (count > maxEntries) throw makeFsErrorText(path_, formatString(ENTRIES_TOO_MANY, count, maxEntries).c_str());
    // A directory longer than the file cannot be read whole.
    if (uint64_t(directorySize) + headerSize > fileSize_) throw makeFsError(path_, not_found);
    if (directorySize > maxDirectoryBytes)
      throw makeFsErrorText(path_, formatString(DIRECTORY_TOO_LARGE, directorySize, maxDirectoryBytes).c_str());

    std::vector<uint8_t> directory((directorySize + 3) & ~3u, 0);
    base_->seek(packHandle_, headerSize, 0);
    if (base_->read(packHandle_, directory.data(), static_cast<int>(directorySize)) != static_cast<int>(directorySize))
      throw makeFsError(path_, not_found);
    directory.resize(directorySize);
    loadDirectory(directory, count);
  } catch (...) {
    base_->close(packHandle_);
    throw;
  }
}

void dpk_fs_c::loadDirectory(const std::vector<uint8_t>& _directory, uint32_t _count) {
  const uint64_t directorySize = _directory.size();
  uint64_t offset = 0;
  // Every entry must lie inside the directory and its data inside the file. A header may claim
  // less than the file holds (such packs are valid), so the file's size is the bound, not the claim.
  for (uint32_t i = 0; i < _count; ++i) {
    if (offset + entryHeaderSize + 1 > directorySize) throw makeFsError(path_, bad_format);
    const uint8_t* p = _directory.data() + offset;
    uint32_t length = readU32(p);
    if (length < entryHeaderSize + 1 || offset + length > directorySize) throw makeFsError(path_, bad_format);
    const char* name = reinterpret_cast<const char*>(p + entryHeaderSize);
    const void* nul = std::memchr(name, 0, length - entryHeaderSize);
    if (!nul) throw makeFsError(path_, bad_format);

    entry_s e;
    e.size = readU32(p + 4);
    e.storedSize = readU32(p + 8);
    e.dataOffset = readU32(p + 12);
    e.name.assign(name, static_cast<const char*>(nul) - name);
    if (uint64_t(e.dataOffset) + e.storedSize > fileSize_) throw makeFsError(path_, bad_format);
    entries_.push_back(std::move(e));
    offset += length;
  }
  int refused = 0;
  for (size_t i = 0; i < entries_.size(); ++i) {
    const entry_s& e = entries_[i];
    // An entry stored as is holds its size in the file; a compressed one claims what it inflates to.
    const bool believable = e.size <= uint32_t(INT_MAX) &&
                            (e.storedSize == e.size || uint64_t(e.size) <= uint64_t(e.storedSize) * maxInflateRatio);
    const uint32_t bound = maxEntryClaim(e.name);
    if (believable && e.size <= bound) {
      index_.emplace(lowered(e.name), i);
      continue;
    }
    if (++refused <= REFUSED_LINES) {
      // The name may hold any bytes: control bytes are shown as '?', one line per entry.
      std::string shown = e.name;
      for (char& c : shown)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
      const std::string line =
          believable ? formatString(REFUSED_KIND_LINE, toldText(path_).c_str(), toldText(shown).c_str(), e.size, bound)
                           .c_str()
                     : formatString(REFUSED_ENTRY_LINE, toldText(path_).c_str(), toldText(shown).c_str(), e.size,
                                    e.storedSize)
                           .c_str();
      writeLoadLine(line);
    }
  }
  if (refused > REFUSED_LINES)
    writeLoadLine(formatString(REFUSED_MORE_LINE, toldText(path_).c_str(), refused - REFUSED_LINES).c_str());
}

dpk_fs_c::~dpk_fs_c() {
  for (auto& o : open_) releaseHandle(o.first);
  open_.clear();
  if (base_ && packHandle_) base_->close(packHandle_);
}

int dpk_fs_c::open(const char* _name, int) {
  std::string name = _name ? _name : "";
  auto found = index_.find(lowered(toNativePath(normalizePath(name))));
  if (found == index_.end()) throw makeFsError(name, not_found);

  std::unique_ptr<open_entry_s> state(new open_entry_s);
  state->entry = &entries_[found->second];
  state->compressed = state->entry->storedSize != state->entry->size;
  if (state->compressed) {
    if (inflateInit(&state->z) != Z_OK) {
      state->compressed = false;
      throw bad_allocation_c();
    }
  }
  int handle = allocateHandle();
  open_[handle] = std::move(state);
  return handle;
}

void dpk_fs_c::close(int _handle) {
  auto it = open_.find(_handle);
  if (it == open_.end()) return;
  open_.erase(it);
  releaseHandle(_handle);
}

int dpk_fs_c::size(int _handle) {
  auto it = open_.find(_handle);
  return it == open_.end() ? 0 : static_cast<int>(it->second->entry->size);
}

int dpk_fs_c::tell(int _handle) {
  auto it = open_.find(_handle);
  return it == open_.end() ? 0 : static_cast<int>(it->second->delivered);
}

int dpk_fs_c::read(int _handle, void* _buffer, int _count) {
  auto it = open_.find(_handle);
  if (_count <= 0 || it == open_.end()) return 0;
  open_entry_s& o = *it->second;
  uint8_t* buffer = static_cast<uint8_t*>(_buffer);
  return o.compressed ? readCompressed(o, buffer, _count) : readStored(o, buffer, _count);
}

int dpk_fs_c::readStored(open_entry_s& _open, uint8_t* _buffer, int _count) {
  const entry_s& e = *_open.entry;
  uint32_t left = e.storedSize - _open.fetched;
  uint32_t n = static_cast<uint32_t>(_count) < left ? static_cast<uint32_t>(_count) : left;
  if (n == 0) return 0;
  int position = static_cast<int>(e.dataOffset + _open.fetched);
  if (base_->seek(packHandle_, position, 0) != position) return 0;
  int got = base_->read(packHandle_, _buffer, static_cast<int>(n));
  if (got <= 0) return 0;
  _open.fetched += static_cast<uint32_t>(got);
  _open.delivered += static_cast<uint32_t>(got);
  return got;
}

int dpk_fs_c::readCompressed(open_entry_s& _open, uint8_t* _buffer, int _count) {
  const entry_s& e = *_open.entry;
  if (_open.ended) return 0;
  // Never deliver more than the content's length, even from a damaged stream.
  uint32_t room = e.size - _open.delivered;
  if (static_cast<uint32_t>(_count) < room) room = static_cast<uint32_t>(_count);
  if (room == 0) return 0;

  z_stream& z = _open.z;
  z.next_out = _buffer;
  z.avail_out = room;
  while (z.avail_out > 0) {
    if (z.avail_in == 0) {
      uint32_t want = e.storedSize - _open.fetched;
      if (want > inputChunk) want = inputChunk;
      if (want > 0) {
        if (!_open.input) _open.input.reset(new uint8_t[inputChunk]);
        int position = static_cast<int>(e.dataOffset + _open.fetched);
        int got = base_->seek(packHandle_, position, 0) == position
                      ? base_->read(packHandle_, _open.input.get(), static_cast<int>(want))
                      : 0;
        if (got > 0) {
          _open.fetched += static_cast<uint32_t>(got);
          z.next_in = _open.input.get();
          z.avail_in = static_cast<uInt>(got);
        }
      }
      if (z.avail_in == 0) break;
    }
    int result = inflate(&z, Z_SYNC_FLUSH);
    if (result != Z_OK) {
      // The end of the stream, or damage: what was inflated so far is delivered.
      _open.ended = true;
      break;
    }
  }
  uint32_t produced = room - z.avail_out;
  _open.delivered += produced;
  return static_cast<int>(produced);
}
