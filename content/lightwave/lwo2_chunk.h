#pragma once
// The cursor over LightWave object files ("LWO2"): one chunk body of an in-memory file, read with
// big-endian primitives. Nothing in the file is trusted: no read leaves the cursor's chunk, and a
// child is only handed out when it fits its parent whole (body and pad byte).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "foundation/math/vector.h"
#include "scene/object_stream.h"

class ifs_file_c;

// A chunk tag as readID4 returns it: the four bytes in file order, "FORM" is 46 4F 52 4D.
constexpr uint32_t lwo2Tag(const char (&_id)[5]) { return fourCC(_id); }

// Tags that more than one reader looks for, named once for all of them.
namespace lwo2_tag {
inline constexpr uint32_t BLOK = lwo2Tag("BLOK");
inline constexpr uint32_t CLIP = lwo2Tag("CLIP");
inline constexpr uint32_t FACE = lwo2Tag("FACE");
inline constexpr uint32_t LAYR = lwo2Tag("LAYR");
inline constexpr uint32_t RGB = lwo2Tag("RGB ");
inline constexpr uint32_t RGBA = lwo2Tag("RGBA");
inline constexpr uint32_t SURF = lwo2Tag("SURF");
inline constexpr uint32_t VMAD = lwo2Tag("VMAD");
inline constexpr uint32_t VMAP = lwo2Tag("VMAP");
inline constexpr uint32_t WGHT = lwo2Tag("WGHT");
}  // namespace lwo2_tag

// The size of a whole file as the readers take it: a file that reports a negative size is empty.
size_t lwo2FileSize(const ifs_file_c& _file);

class lwo2_chunk_c {
public:
  // Header sizes of chunks with 4-byte and 2-byte size fields.
  static constexpr uint32_t CHUNK_HEADER = 8;
  static constexpr uint32_t SUB_CHUNK_HEADER = 6;

  // An empty cursor: tag 0, size 0, nothing left.
  lwo2_chunk_c() = default;

  // The file's first chunk (normally "FORM", its tag is not tested here), positioned at the start
  // of its body. Empty when the file is shorter than 8 bytes or when the declared size, its pad
  // byte and the header do not fit in the file. The bytes are not copied: they must outlive the
  // cursor and all its children.
  static lwo2_chunk_c openFile(const uint8_t* _data, size_t _size, const std::string& _fileName);
  static lwo2_chunk_c openFile(const ifs_file_c& _file);

  const std::string& getFileName() const;
  uint32_t getTag() const { return tag_; }
  uint32_t getSize() const { return size_; }
  uint32_t getLeft() const { return left_; }
  bool hasLeft() const { return left_ != 0; }
  // True once a read or skip asked for more than was left. The cursor is spent from then on.
  bool hasFailed() const { return failed_; }

  // The next child with a 4-byte (nextChunk) or 2-byte (nextSubChunk) size, the parent advanced
  // past its body and pad byte. Empty, consuming nothing, when the header or the whole child does
  // not fit in what is left. Loops over children stop at the first child of size 0.
  lwo2_chunk_c nextChunk();
  lwo2_chunk_c nextSubChunk();

  // The current read position, then advances by _count. More than is left writes the end-of-file
  // line once (see fail), spends the cursor and returns null.
  const uint8_t* skip(uint32_t _count);
  const uint8_t* read(uint32_t _count) { return skip(_count); }

  // Big-endian primitives; 0 (or empty) after a read past the end.
  uint8_t readU1();
  uint16_t readU2();
  int16_t readI2();
  uint32_t readU4();
  uint32_t readID4();
  float readF4();
  // A 2-byte index below 0xFF00, else a 4-byte one with its top byte cleared (24 bits).
  uint32_t readVX();
  vec3_c readVEC12();
  // A zero-terminated text padded to an even length. Without a terminator inside the chunk the
  // read is past the end. A pad byte that would fall outside the chunk is not required.
  std::string readS0();
  void skipS0() { readS0(); }
  // An image file name: the text after the first colon (drive or volume dropped) with every "/"
  // turned into a backslash.
  std::string readImageFileName();

private:
  lwo2_chunk_c(std::shared_ptr<const std::string> _fileName, uint32_t _tag, const uint8_t* _body,
               uint32_t _size);
  lwo2_chunk_c nextChild(uint32_t _headerSize);
  // Writes makeFsError's end-of-file text for the file name and a newline to std::cerr the first
  // time only, then leaves nothing to read.
  void fail();

  std::shared_ptr<const std::string> fileName_;
  uint32_t tag_ = 0;
  const uint8_t* body_ = nullptr;
  uint32_t size_ = 0;
  uint32_t position_ = 0;
  uint32_t left_ = 0;
  bool failed_ = false;
};
