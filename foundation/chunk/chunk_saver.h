#pragma once
// The chunk stream: nested chunks, each a four-character tag, a 32-bit body length and a body,
// written and read by the same serialising code. Reading is tolerant: a chunk is looked up by its
// tag among the siblings of the current parent, so chunks may come in any order, unknown chunks
// are skipped and a missing chunk leaves the values it would have filled at their defaults.

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/fs/fs_file.h"
#include "foundation/text/string.h"

class CChunkSaver {
public:
  enum chunk_mode_e { chunk_write = 0, chunk_read = 1, chunk_closed = 2 };
  enum chunk_op_e { op_begin = 0, op_end = 1, op_value = 2 };
  // What the destination of a value is: plain bytes, a std::string, a string_c.
  enum string_mode_e { string_none = 0, string_std = 1, string_engine = 2 };

  // Open chunks at most; a begin beyond them is refused (it reports false and its body and end
  // are skipped).
  static constexpr int maxLevels = 63;
  // The length written in place of a chunk's length until its end.
  static constexpr uint32_t lengthPlaceholder = 0xFFFFFFFFu;

  CChunkSaver();
  // Closes the stream (an output file is written then).
  ~CChunkSaver();
  CChunkSaver(const CChunkSaver&) = delete;
  CChunkSaver& operator=(const CChunkSaver&) = delete;

  // chunk_write creates the file in the current file system (written on close); chunk_read reads
  // it whole. False when the file cannot be created or read, or when there is no current file
  // system; the stream stays closed.
  bool open(int _mode, const char* _path);
  // chunk_write builds the stream in memory (read back through getOutputFile before close);
  // chunk_read reads a copy of the block. False for a null or empty block.
  bool openBuffer(int _mode, const void* _block, uint32_t _size);
  // The output file while writing, else null.
  ofs_file_c* getOutputFile() { return mode_ == chunk_write ? output_.get() : nullptr; }
  // Deletes the open file (an output file writes itself then); the stream is closed.
  void close();

  // Opens a chunk; false only when reading and the chunk is missing (or nested too deep). Every
  // begin is paired with one end, whatever it reported.
  bool beginChunk(const char* _tag);
  void endChunk();
  // Reading: from here on the chunks of the current chunk form records, each starting with a
  // chunk tagged _tag and running up to the next one. A record's tag is looked up after the
  // current record, any other tag only inside the current record, so a chunk missing from one
  // record leaves its value unchanged instead of taking another record's. Before the first record
  // and after endRecords (or leaving the chunk) lookups are as usual. Writing ignores both.
  void beginRecords(const char* _tag);
  void endRecords();
  // A value chunk of _size bytes; reading fills at most _size bytes of _data.
  void value(const char* _tag, uint32_t _size, void* _data);
  template <class T>
  void valueOf(const char* _tag, T& _value) {
    value(_tag, sizeof(T), &_value);
  }
  // Text value chunks: the text and one NUL.
  void stringValue(const char* _tag, std::string& _string);
  void textValue(const char* _tag, string_c& _string);
  // The operation in the stream's direction. _data is the bytes, a std::string or a string_c
  // as _stringMode says. Returns false only for a begin whose chunk is missing.
  bool process(int _operation, const char* _tag = nullptr, uint32_t _size = 0, void* _data = nullptr,
               int _stringMode = string_none);

  // Like beginChunk, but reading looks only at the chunks of the current parent that start at or
  // after the current position, so that sibling chunks sharing one tag are each taken once, in
  // their order; past the last of them it reports false. Writing: beginChunk.
  bool beginNextChunk(const char* _tag);
  // Reading: a new input file holding the body of the current chunk and nothing past its end,
  // positioned at the body's first byte. Positions in it keep the stream's alignment, so aligned
  // values inside the body (an object stream) read as they were written. Null when the stream is
  // not reading or the current chunk is missing.
  std::unique_ptr<ifs_file_c> openChunkBody();

  int getMode() const { return mode_; }
  int getDepth() const { return depth_; }
  const std::string& getPath() const { return path_; }

private:
  struct level_s {
    uint32_t start;   // writing: position of the length field; reading: position of the body
    bool missing;
    uint32_t length;  // reading: the body's length
  };

  bool apply(int _operation, uint32_t _tag, uint32_t _size, void* _data, int _stringMode);
  void writeBegin(uint32_t _tag);
  void writeEnd();
  void writeValue(uint32_t _tag, uint32_t _size, const void* _data);
  bool readBegin(uint32_t _tag);
  void readEnd();
  void readValue(uint32_t _tag, uint32_t _size, void* _data);
  void readText(uint32_t _tag, std::string& _text);
  // Looks for the chunk among the siblings of the current parent; when found the position is at
  // its body and pendingLength_ is its length, otherwise the position is unchanged.
  bool findChunk(uint32_t _tag);
  // The body the current level spans, bounded by the file.
  void parentRange(uint64_t& _start, uint64_t& _end) const;
  // Enters the chunk whose header is at _at: its length is pending and the stream stands on its body.
  bool enterChunkAt(uint64_t _at);
  // Finds a chunk of the tag in the parent's body: at _hint first, else the first at or after
  // _notBefore.
  bool locateChunk(uint32_t _tag, uint64_t _hint, uint64_t _notBefore);
  // Opens the next level: the found chunk's body, or a missing level.
  bool enterLevel(bool _found);
  bool insideMissing() const { return depth_ >= 0 && levels_[depth_].missing; }
  // Looks for the chunk in records (beginRecords); false when no record is open at this depth.
  bool findInRecords(uint32_t _tag, uint64_t _rangeEnd, bool& _found);

  int mode_ = chunk_closed;
  level_s levels_[maxLevels];
  int depth_ = -1;
  // Begins that opened no level (nested in a missing chunk, or too deep), each closed by an end.
  int skipped_ = 0;
  uint32_t pendingLength_ = 0;
  // Records: the tag that starts one (0 for none), the depth they were begun at and the position
  // of the current record's first chunk (noRecord before the first, pastRecords once a record was
  // looked for after the last one: nothing more is read from records then).
  static constexpr uint64_t noRecord = ~uint64_t(0);
  static constexpr uint64_t pastRecords = ~uint64_t(0) - 1;
  uint32_t recordTag_ = 0;
  int recordDepth_ = -1;
  uint64_t recordStart_ = noRecord;
  std::unique_ptr<ofs_file_c> output_;
  std::unique_ptr<ifs_file_c> input_;
  std::string path_;
};
