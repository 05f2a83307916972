// Reading a chunk stream of 1,000 groups of four values from memory: in the order written (the
// look-up succeeds at once) and in reverse order inside each group (every value is a scan of its
// group), next to a plain copy of the values out of the block at known offsets. Goal: the reverse
// order within 1.5x of the in-order read (a scan covers one small group only), and the in-order
// read within 10x of the plain copy (every value is a tagged look-up through the buffered file).

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/chunk/chunk_saver.h"

namespace {

const int groupCount = 1000;
const char* const valueTags[] = {"posi", "rota", "scal", "name"};

struct fixture_s {
  std::string bytes;

  fixture_s() {
    CChunkSaver saver;
    saver.openBuffer(CChunkSaver::chunk_write, nullptr, 0);
    float v[3] = {1, 2, 3};
    std::string name = "object";
    for (int i = 0; i < groupCount; ++i) {
      saver.beginChunk("objc");
      saver.value("posi", sizeof v, v);
      saver.value("rota", sizeof v, v);
      saver.value("scal", sizeof v, v);
      saver.stringValue("name", name);
      saver.endChunk();
    }
    ofs_file_c* out = saver.getOutputFile();
    bytes.assign(reinterpret_cast<const char*>(out->data()), static_cast<size_t>(out->size()));
  }
};

const fixture_s& fixture() {
  static fixture_s f;
  return f;
}

void readGroups(benchmark::State& _state, bool _reverse) {
  const std::string& bytes = fixture().bytes;
  for (auto _ : _state) {
    CChunkSaver saver;
    saver.openBuffer(CChunkSaver::chunk_read, bytes.data(), static_cast<uint32_t>(bytes.size()));
    float v[3][3];
    std::string name;
    for (int i = 0; i < groupCount; ++i) {
      saver.beginChunk("objc");
      for (int k = 0; k < 4; ++k) {
        int tag = _reverse ? 3 - k : k;
        if (tag == 3) saver.stringValue(valueTags[tag], name);
        else saver.value(valueTags[tag], sizeof v[tag], v[tag]);
      }
      saver.endChunk();
    }
    benchmark::DoNotOptimize(v);
    benchmark::DoNotOptimize(name);
  }
  _state.SetBytesProcessed(int64_t(_state.iterations()) * int64_t(bytes.size()));
}

void BM_ChunkReadInOrder(benchmark::State& _state) { readGroups(_state, false); }
void BM_ChunkReadReversed(benchmark::State& _state) { readGroups(_state, true); }

// The floor: copying the block and every value out of it at known offsets.
void BM_PlainCopy(benchmark::State& _state) {
  const std::string& bytes = fixture().bytes;
  const size_t groupSize = bytes.size() / groupCount;
  for (auto _ : _state) {
    std::vector<char> copy(bytes.begin(), bytes.end());
    float v[3][3];
    std::string name;
    for (int i = 0; i < groupCount; ++i) {
      const char* group = copy.data() + i * groupSize + 8;
      for (int k = 0; k < 3; ++k) std::memcpy(v[k], group + k * 20 + 8, sizeof v[k]);
      name.assign(group + 60 + 8);
    }
    benchmark::DoNotOptimize(v);
    benchmark::DoNotOptimize(name);
  }
  _state.SetBytesProcessed(int64_t(_state.iterations()) * int64_t(bytes.size()));
}

}  // namespace

BENCHMARK(BM_ChunkReadInOrder);
BENCHMARK(BM_ChunkReadReversed);
BENCHMARK(BM_PlainCopy);
