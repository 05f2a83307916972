/*
 * Collects entries and lays them out as one byte string: a 16-byte header, a directory of records
 * of varying length, then the stored data. Adding only appends to a public vector; compression and
 * layout happen in build(), which changes nothing and can be called again.
 */
#pragma once
// Builds "DPK4" pack images for tests and benchmarks.

#include <zlib.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

class pack_builder_c {
public:
  struct entry_s {
    std::string name;     // native form, `\` between folders
    std::string content;
    bool compress = false;
    uint32_t padding = 0;  // extra bytes after the name inside the directory entry
    int level = 6;         // zlib compression level of a compressed entry
  };

  std::vector<entry_s> entries;

  pack_builder_c& add(const std::string& _name, const std::string& _content, bool _compress = false,
                      uint32_t _padding = 0, int _level = 6) {
    entries.push_back({_name, _content, _compress, _padding, _level});
    return *this;
  }

  // The buffer starts at zlib's worst-case size; compress2 then sets size to the length used, and
  // the rest is cut off.
  static std::string deflate(const std::string& _content, int _level = 6) {
    uLongf size = compressBound(static_cast<uLong>(_content.size()));
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(&out[0]), &size, reinterpret_cast<const Bytef*>(_content.data()),
                  static_cast<uLong>(_content.size()), _level) != Z_OK)
      throw std::runtime_error("compress2 failed");
    out.resize(size);
    return out;
  }

  // Overwrites four bytes in place, lowest first, so _out must already reach _at + 4.
  static void putU32(std::string& _out, size_t _at, uint32_t _v) {
    for (int i = 0; i < 4; ++i) _out[_at + i] = static_cast<char>(_v >> (8 * i));
  }

  // The pack image; entries' data follows the directory in order.
  std::string build() const {
    // Data is compressed before the layout, since the directory needs each stored size and offset.
    std::vector<std::string> stored;
    uint32_t directorySize = 0;
    for (const entry_s& e : entries) {
      stored.push_back(e.compress ? deflate(e.content, e.level) : e.content);
      // The 1 is the NUL after the name: "a.lua" with padding 2 takes 16 + 5 + 1 + 2 = 24 bytes.
      directorySize += 16 + static_cast<uint32_t>(e.name.size()) + 1 + e.padding;
    }
    std::string out(16 + directorySize, '\0');
    uint32_t dataOffset = 16 + directorySize;
    size_t at = 16;
    for (size_t i = 0; i < entries.size(); ++i) {
      const entry_s& e = entries[i];
      uint32_t length = 16 + static_cast<uint32_t>(e.name.size()) + 1 + e.padding;
      putU32(out, at, length);
      putU32(out, at + 4, static_cast<uint32_t>(e.content.size()));
      putU32(out, at + 8, static_cast<uint32_t>(stored[i].size()));
      putU32(out, at + 12, dataOffset);
      // The NUL after the name comes from the zero fill of out.
      out.replace(at + 16, e.name.size(), e.name);
      for (uint32_t p = 0; p < e.padding; ++p) out[at + 16 + e.name.size() + 1 + p] = static_cast<char>(0xCC);
      at += length;
      dataOffset += static_cast<uint32_t>(stored[i].size());
    }
    for (const std::string& s : stored) out += s;
    out.replace(0, 4, "DPK4");
    // Written after the data is appended, so it covers the whole image.
    putU32(out, 4, static_cast<uint32_t>(out.size()));
    putU32(out, 8, directorySize);
    putU32(out, 12, static_cast<uint32_t>(entries.size()));
    return out;
  }
};
