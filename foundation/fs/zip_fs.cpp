/*
 * Presents the members of a zip archive as files, while the archive's own bytes come from another
 * vfs_c. The zip library reaches that base through a table of callbacks, each working on a
 * stream_s. Above it, zip_fs_c keeps slots, each pairing one library archive with one handle and
 * at most one open member. Reading adds slots when several members are open at once; writing keeps
 * to a single slot. After writing, finish must be called to learn whether the archive was
 * completed, since the destructor drops that result.
 */
#include "foundation/fs/zip_fs.h"

#include <unzip.h>
#include <zip.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

#include "foundation/fs/path.h"

namespace {

// Bytes fetched per read while an archive is copied into memory.
const int copyPiece = 65536;

}  // namespace

namespace {

// One open archive file as the library sees it: a handle on the base file system, or, for an
// archive whose base cannot seek (a zip inside a pack), a copy of the whole file in memory.
struct stream_s {
  vfs_c* base = nullptr;
  int handle = 0;
  bool inMemory = false;
  std::vector<uint8_t> bytes;
  // Used only for the copy in memory; otherwise the base file system keeps the position.
  uint32_t position = 0;
};

typedef stream_s* stream_p;

// The library seeks back and forth while reading; when the base only pretends to seek, the
// archive is read into memory instead.
bool canSeek(vfs_c& _base, int _handle) {
  // Seeks to the end and back, checking what is reported each time. A base whose seek does nothing
  // stays at 0, which differs from a size of, say, 500, so the test fails. An empty file counts as
  // unseekable too, since nothing can be proved with it. On success the file is left at its start.
  int size = _base.size(_handle);
  if (size <= 0) return false;
  bool moved = _base.seek(_handle, size, 0) == size && _base.tell(_handle) == size;
  bool back = _base.seek(_handle, 0, 0) == 0;
  return moved && back;
}

void copyIntoMemory(stream_s& _stream) {
  _stream.base->seek(_stream.handle, 0, 0);
  int size = _stream.base->size(_stream.handle);
  // The size is only a hint for reserving room; the loop below reads until the base gives nothing
  // more.
  if (size > 0) _stream.bytes.reserve(static_cast<size_t>(size));
  uint8_t piece[copyPiece];
  for (;;) {
    int got = _stream.base->read(_stream.handle, piece, copyPiece);
    if (got <= 0) break;
    _stream.bytes.insert(_stream.bytes.end(), piece, piece + got);
  }
  _stream.base->close(_stream.handle);
  // With everything in memory the base file is no longer needed. The zero tells closeStream that
  // there is nothing left to close.
  _stream.handle = 0;
  _stream.inMemory = true;
}

// The callbacks run inside the library's C code: no exception may leave them.

voidpf ZCALLBACK openStream(voidpf _opaque, const char* _name, int _mode) {
  vfs_c* base = static_cast<vfs_c*>(_opaque);
  // Owned here until release() hands the stream to the library, so the early returns free it;
  // closeStream deletes it later.
  std::unique_ptr<stream_s> stream(new stream_s);
  stream->base = base;
  try {
    if ((_mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) == ZLIB_FILEFUNC_MODE_READ) {
      stream->handle = base->open(_name, mode_read);
      if (!canSeek(*base, stream->handle)) copyIntoMemory(*stream);
    } else if (_mode & ZLIB_FILEFUNC_MODE_CREATE) {
      stream->handle = base->open(_name, mode_write);
    } else {
      return nullptr;
    }
  } catch (...) {
    // The handle is still 0 when the open itself threw.
    if (stream->handle) base->close(stream->handle);
    return nullptr;
  }
  return stream.release();
}

uLong ZCALLBACK readStream(voidpf, voidpf _stream, void* _buffer, uLong _count) {
  stream_p s = static_cast<stream_p>(_stream);
  int count = static_cast<int>(std::min<uLong>(_count, INT_MAX));
  if (s->inMemory) {
    // seekStream never lets the position pass the end of the copy, so this subtraction cannot wrap
    // below zero. At the end it gives 0, and nothing is copied.
    uint32_t n = std::min<uint32_t>(static_cast<uint32_t>(s->bytes.size()) - s->position, static_cast<uint32_t>(count));
    if (n) std::memcpy(_buffer, s->bytes.data() + s->position, n);
    s->position += n;
    return n;
  }
  try {
    int got = s->base->read(s->handle, _buffer, count);
    return got > 0 ? static_cast<uLong>(got) : 0;
  } catch (...) {
    return 0;
  }
}

uLong ZCALLBACK writeStream(voidpf, voidpf _stream, const void* _buffer, uLong _count) {
  stream_p s = static_cast<stream_p>(_stream);
  // Copies in memory arise only for reading. A count the base's int cannot carry is refused whole,
  // and 0 tells the library that the write failed.
  if (s->inMemory || _count > INT_MAX) return 0;
  try {
    int put = s->base->write(s->handle, _buffer, static_cast<int>(_count));
    return put > 0 ? static_cast<uLong>(put) : 0;
  } catch (...) {
    return 0;
  }
}

long ZCALLBACK tellStream(voidpf, voidpf _stream) {
  stream_p s = static_cast<stream_p>(_stream);
  if (s->inMemory) return static_cast<long>(s->position);
  try {
    return s->base->tell(s->handle);
  } catch (...) {
    return -1;
  }
}

// Reports failure unless the file really is at the position asked for.
long ZCALLBACK seekStream(voidpf, voidpf _stream, uLong _offset, int _origin) {
  stream_p s = static_cast<stream_p>(_stream);
  try {
    int64_t from = 0;
    if (_origin == ZLIB_FILEFUNC_SEEK_CUR) from = s->inMemory ? s->position : s->base->tell(s->handle);
    else if (_origin == ZLIB_FILEFUNC_SEEK_END) from = s->inMemory ? static_cast<int64_t>(s->bytes.size()) : s->base->size(s->handle);
    else if (_origin != ZLIB_FILEFUNC_SEEK_SET) return -1;
    // The offset arrives unsigned; the library passes backward moves as their two's complement.
    int64_t target = from + static_cast<int64_t>(static_cast<long>(_offset));
    // With the position at 100, a move back by 10 arrives as a huge unsigned number, turns into
    // -10 and gives 90. Targets below 0 or beyond what the base's int offset can hold are refused.
    if (target < 0 || target > INT_MAX) return -1;
    if (s->inMemory) {
      // Exactly the end is allowed, anything beyond is not; readStream relies on this limit.
      if (target > static_cast<int64_t>(s->bytes.size())) return -1;
      s->position = static_cast<uint32_t>(target);
      return 0;
    }
    int reached = s->base->seek(s->handle, static_cast<int>(target), 0);
    return reached == target ? 0 : -1;
  } catch (...) {
    return -1;
  }
}

int ZCALLBACK closeStream(voidpf, voidpf _stream) {
  stream_p s = static_cast<stream_p>(_stream);
  try {
    if (s->handle) s->base->close(s->handle);
  } catch (...) {
  }
  // Freed even when closing the base file threw, as the library will not use the stream again.
  delete s;
  return 0;
}

int ZCALLBACK testStream(voidpf, voidpf) { return 0; }

zlib_filefunc_def fileFunctions(vfs_c* _base) {
  zlib_filefunc_def f;
  f.zopen_file = openStream;
  f.zread_file = readStream;
  f.zwrite_file = writeStream;
  f.ztell_file = tellStream;
  f.zseek_file = seekStream;
  f.zclose_file = closeStream;
  f.zerror_file = testStream;
  // The library passes this pointer to openStream as its first argument; the other callbacks find
  // the base in the stream instead.
  f.opaque = _base;
  return f;
}

}  // namespace

zip_fs_c::zip_fs_c(const char* _archivePath, int _mode, const char* _password, vfs_c* _base)
    : path_(normalizePath(_archivePath ? _archivePath : "")),
      mode_(_mode),
      password_(_password ? _password : ""),
      base_(_base) {
  // An archive is either read or written, never both, and cannot do without a base. Throwing here
  // leaves nothing to release, as no slot exists yet.
  if (!base_ || (mode_ != zip_read && mode_ != zip_write)) throw makeFsError(path_, unknown_error);
  void* archive = openArchive();
  if (!archive) throw makeFsError(path_, unknown_error);
  // The handle belongs to the slot, not to the member: it stays allocated until closeAll, and
  // later members opened in the same slot get the same value.
  slots_.push_back(slot_s{archive, false, false, 0, allocateHandle()});
}

zip_fs_c::~zip_fs_c() { closeAll(); }

// Closes every slot and tells whether all writing succeeded, counting failures noted earlier in
// failed_. Clearing the slots makes a second call harmless, as when the destructor runs after
// finish.
bool zip_fs_c::closeAll() {
  bool good = !failed_;
  for (auto it = slots_.rbegin(); it != slots_.rend(); ++it) {
    if (mode_ == zip_read) {
      if (it->inUse && !it->ended) unzCloseCurrentFile(it->archive);
      unzClose(it->archive);
    } else {
      // A member still open when the archive closes is cut off where its writing stopped.
      if (it->inUse) good = false;
      // The member must be closed before its archive, so that its final data and sizes are
      // recorded before zipClose writes the directory.
      if (it->inUse && zipCloseFileInZip(it->archive) != ZIP_OK) good = false;
      if (zipClose(it->archive, nullptr) != ZIP_OK) good = false;
    }
    releaseHandle(it->handle);
  }
  slots_.clear();
  return good;
}

void zip_fs_c::finish() {
  if (finished_) return;
  // Set before closing, so a second call returns at once even if the first one threw, and open
  // refuses from here on.
  finished_ = true;
  if (!closeAll() && mode_ == zip_write) throw makeFsError(path_, unknown_error);
}

void* zip_fs_c::openArchive() {
  zlib_filefunc_def functions = fileFunctions(base_);
  std::string native = toNativePath(path_);
  if (mode_ == zip_read) return unzOpen2(native.c_str(), &functions);
  return zipOpen2(native.c_str(), APPEND_STATUS_CREATE, nullptr, &functions);
}

zip_fs_c::slot_s* zip_fs_c::find(int _handle) {
  for (slot_s& s : slots_) {
    // A handle whose member was closed still matches its slot, but counts as unknown until the
    // slot is used again.
    if (s.handle == _handle) return s.inUse ? &s : nullptr;
  }
  return nullptr;
}

// The mode argument is ignored; the mode given to the constructor decides between reading and
// writing.
int zip_fs_c::open(const char* _name, int) {
  std::string name = _name ? _name : "";
  std::string member = normalizePath(name);
  if (finished_) throw makeFsError(path_, unknown_error);

  auto free = std::find_if(slots_.begin(), slots_.end(), [](const slot_s& s) { return !s.inUse; });
  if (free == slots_.end()) {
    // A new archive is written one member at a time.
    if (mode_ == zip_write) throw makeFsError(name, too_many_open_files);
    // A library archive has just one current member, so reading another at the same time takes a
    // further opening of the whole archive.
    void* archive = openArchive();
    if (!archive) throw makeFsError(path_, unknown_error);
    slots_.push_back(slot_s{archive, false, false, 0, allocateHandle()});
    free = slots_.end() - 1;
  }

  if (mode_ == zip_read) {
    const int ignoreCase = 2;
    // If this or the next step fails, the slot is still marked free and serves the next open.
    if (unzLocateFile(free->archive, member.c_str(), ignoreCase) != UNZ_OK) throw makeFsError(name, not_found);
    const char* password = password_.empty() ? nullptr : password_.c_str();
    if (unzOpenCurrentFilePassword(free->archive, password) != UNZ_OK) throw makeFsError(name, unknown_error);
  } else {
    // Members are written without encryption, so a password is refused rather than silently
    // ignored.
    if (!password_.empty()) throw makeFsError(name, unknown_error);
    zip_fileinfo info;
    std::memset(&info, 0, sizeof info);
    const int memoryLevel = 8;
    // The negative window size selects raw deflate data without a zlib header, the form that zip
    // members use.
    if (zipOpenNewFileInZip3(free->archive, member.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                             Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, memoryLevel, Z_DEFAULT_STRATEGY, nullptr,
                             0) != ZIP_OK)
      throw makeFsError(name, unknown_error);
  }
  free->inUse = true;
  free->ended = false;
  free->position = 0;
  return free->handle;
}

void zip_fs_c::close(int _handle) {
  slot_s* s = find(_handle);
  if (!s) return;
  if (mode_ == zip_read) {
    // When reading reached the end, read has already closed the member in the library.
    if (!s->ended) unzCloseCurrentFile(s->archive);
  } else if (zipCloseFileInZip(s->archive) != ZIP_OK) failed_ = true;
  s->inUse = false;
  s->position = 0;
}

int zip_fs_c::size(int _handle) {
  slot_s* s = find(_handle);
  if (!s) return 0;
  // While writing, the size is the number of bytes accepted so far, before compression.
  if (mode_ == zip_write) return static_cast<int>(s->position);
  unz_file_info info;
  if (unzGetCurrentFileInfo(s->archive, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) return 0;
  return static_cast<int>(std::min<uLong>(info.uncompressed_size, INT_MAX));
}

int zip_fs_c::tell(int _handle) {
  slot_s* s = find(_handle);
  return s ? static_cast<int>(s->position) : 0;
}

int zip_fs_c::read(int _handle, void* _buffer, int _count) {
  slot_s* s = find(_handle);
  if (mode_ != zip_read || _count <= 0 || !s) return 0;
  if (s->ended) return 0;
  int got = unzReadCurrentFile(s->archive, _buffer, static_cast<unsigned>(_count));
  if (got < 0) got = 0;
  // The library checks a member's CRC only when the member is closed: at the end of the member,
  // close it now, so that damaged content is never delivered as good data.
  if (unzeof(s->archive) == 1) {
    // Marked before the closing call, whatever its result, so that neither close nor closeAll
    // closes the member a second time.
    s->ended = true;
    // A CRC mismatch shows up here: the call returns 0 and the position stays where it was.
    if (unzCloseCurrentFile(s->archive) != UNZ_OK) return 0;
  }
  s->position += static_cast<uint32_t>(got);
  return got;
}

int zip_fs_c::write(int _handle, const void* _buffer, int _count) {
  slot_s* s = find(_handle);
  if (mode_ != zip_write || _count <= 0 || !s) return 0;
  if (zipWriteInFileInZip(s->archive, _buffer, static_cast<unsigned>(_count)) != ZIP_OK) {
    // Remembered for the whole archive: finish will throw even if every later write succeeds.
    failed_ = true;
    return 0;
  }
  s->position += static_cast<uint32_t>(_count);
  return _count;
}
