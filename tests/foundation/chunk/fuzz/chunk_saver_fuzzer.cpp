// Reads arbitrary bytes as a chunk stream with a fixed serialising routine.

#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/chunk/chunk_saver.h"

namespace {

// Reads the same three fields at each level, then tries each tag once, descending where a chunk
// opens.
void readGroup(CChunkSaver& _saver, int _level) {
  std::string text;
  int32_t number = 0;
  float vector[4] = {};
  _saver.stringValue("name", text);
  _saver.valueOf("cnt ", number);
  _saver.value("posi", sizeof vector, vector);
  // Levels 0 to 69 look for children; level 70 reads only its fields, which bounds the recursion
  // whatever the input nests.
  if (_level < 70) {
    const char* tags[] = {"scne", "prms", "grup"};
    for (const char* tag : tags) {
      if (_saver.beginChunk(tag)) readGroup(_saver, _level + 1);
      // Runs even when beginChunk returned false.
      _saver.endChunk();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* _data, size_t _size) {
  CChunkSaver saver;
  if (saver.openBuffer(CChunkSaver::chunk_read, _data, static_cast<uint32_t>(_size))) readGroup(saver, 0);
  return 0;
}
