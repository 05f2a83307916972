#pragma once
// Read-only file system over one "DPK4" pack file read through another file system.

#include <cstdint>
#include <map>
#include <unordered_map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/fs/vfs.h"

class dpk_fs_c : public vfs_c {
public:
  static constexpr uint32_t magic = 0x344B5044;  // "DPK4"
  static constexpr int headerSize = 16;
  static constexpr int entryHeaderSize = 16;

  // A deflate stream delivers at most this many bytes per byte it occupies (a 258-byte match in
  // two bits, less the block overhead): a compressed entry claiming more than its stored size times
  // this, or more than a read can deliver at all (INT_MAX), cannot be what it says.
  static constexpr uint64_t maxInflateRatio = 1032;
  // The directory is kept as entries and an index of their names, several times its bytes: a pack
  // of more than maxEntries entries, or whose directory takes more than maxDirectoryBytes, is
  // refused from its header with DIRECTORY_TOO_LARGE (the count or the bytes, and the bound).
  static constexpr uint32_t maxEntries = 262144;
  static constexpr uint32_t maxDirectoryBytes = 16u << 20;
  static constexpr const char* ENTRIES_TOO_MANY = "the pack holds %u entries, more than the %u a pack may have";
  static constexpr const char* DIRECTORY_TOO_LARGE =
      "the pack holds %u bytes of directory, more than the %u a pack may have";
  // Such entries are left out of the pack: opening them fails as for a missing name, and each is
  // named on the error stream (REFUSED_ENTRY_LINE: the pack, the entry, the claim, the stored
  // size), at most REFUSED_LINES of them, then one line (REFUSED_MORE_LINE) with the count of
  // the rest.
  static constexpr const char* REFUSED_ENTRY_LINE =
      "%s: entry \"%s\" claims %u bytes, more than its %u stored bytes can hold; it is left out";
  static constexpr int REFUSED_LINES = 8;
  static constexpr const char* REFUSED_MORE_LINE = "%s: %d more entries claim more than they can hold; they are left out";

  // What the game reads of a kind of file bounds what one entry of that kind may claim, so that
  // loading an entry whole never takes more memory than such a file can need: a script (".lua")
  // at most maxScriptEntry; an image (".png", ".jpg", ".jpeg", ".bmp", ".psd", ".dds", ".tga") at
  // most maxImageEntry, the 256 MB of pixels an image may hold with a full mip chain and its
  // header; a sound (".wav", ".ogg", ".aif", ".aiff", ".aifc", ".au") at most maxSoundEntry, the
  // most the sound loader reads of a sound file (25 minutes of stereo sound at 44.1 kHz); any other
  // file at most maxOtherEntry. A larger claim is left out like the entries
  // above, with the line REFUSED_KIND_LINE (the pack, the entry, the claim, the bound), counted
  // with them against REFUSED_LINES.
  static constexpr uint32_t maxScriptEntry = 16u << 20;
  static constexpr uint32_t maxImageEntry = 384u << 20;
  static constexpr uint32_t maxSoundEntry = 256u << 20;
  static constexpr uint32_t maxOtherEntry = 64u << 20;
  static constexpr const char* REFUSED_KIND_LINE =
      "%s: entry \"%s\" claims %u bytes, more than the %u bytes a file of its kind may hold; it is left out";
  // The most an entry of this name (native or generic form) may claim.
  static uint32_t maxEntryClaim(const std::string& _name);

  // Opens and checks the pack and loads its directory; throws filesystem_error (end_of_file,
  // bad_format, not_found) with the pack's path when it is missing or damaged.
  dpk_fs_c(const char* _packPath, vfs_c* _base);
  ~dpk_fs_c() override;

  // Every entry opens for reading, whatever the mode. Each opening has its own read state.
  int open(const char* _name, int _mode) override;
  void close(int _handle) override;
  int size(int _handle) override;
  int tell(int _handle) override;
  int read(int _handle, void* _buffer, int _count) override;

  const std::string& getPath() const { return path_; }
  int getEntryCount() const { return static_cast<int>(entries_.size()); }
  // The name of an entry as stored in the pack (native form).
  const std::string& getEntryName(int _index) const { return entries_.at(static_cast<size_t>(_index)).name; }

private:
  struct entry_s {
    uint32_t size;
    uint32_t storedSize;
    uint32_t dataOffset;
    std::string name;
  };
  struct open_entry_s;

  void loadDirectory(const std::vector<uint8_t>& _directory, uint32_t _count);
  int readStored(open_entry_s& _open, uint8_t* _buffer, int _count);
  int readCompressed(open_entry_s& _open, uint8_t* _buffer, int _count);

  std::string path_;
  vfs_c* base_;
  int packHandle_ = 0;
  uint32_t packSize_ = 0;  // the header's claim; at most the file's size
  uint64_t fileSize_ = 0;  // the pack file's real size, which bounds every entry's data
  std::vector<entry_s> entries_;
  std::unordered_map<std::string, size_t> index_;  // lower-case name -> first entry of that name
  std::map<int, std::unique_ptr<open_entry_s>> open_;
};
