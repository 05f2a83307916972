// Reading a 64 MiB pack of compressed entries whole, entry by entry, as the loaders do, next to
// plain zlib inflation of the same stored streams. Goal: the pack within 1.2x of plain inflate.

#include <benchmark/benchmark.h>
#include <unistd.h>
#include <zlib.h>

#include <boost/filesystem.hpp>
#include <fstream>
#include <random>

#include "foundation/fs/buf_file.h"
#include "foundation/fs/dpk_fs.h"
#include "foundation/fs/win32_fs.h"
#include "tests/foundation/fs/memory_fs.h"
#include "tests/foundation/fs/pack_builder.h"

namespace {

// Generates one pack of compressed entries and times reading all of it back, once from memory and
// once from a file on disk, against bare zlib inflation of the same contents. The fixture is built
// on first use and shared, so every benchmark fetches it before its timed loop starts. All of them
// report inflated bytes per pass, which makes their rates directly comparable.
const size_t packTarget = size_t(64) << 20;
const size_t entrySize = size_t(1) << 20;

struct fixture_s {
  std::vector<std::string> names;
  std::vector<std::string> streams;  // the stored zlib streams
  size_t contentBytes = 0;
  std::string image;
  std::string filePath;

  fixture_s() {
    std::mt19937 gen(12345);
    pack_builder_c b;
    size_t packed = 0;
    // Text-like content with repeats: compresses about 2:1 like script and mesh data.
    std::string words[64];
    // Words are 2 to 10 letters long. The length is drawn once, in the loop's initialiser, and the
    // fixed seed gives the same words on every run.
    for (std::string& w : words)
      for (int i = 0, n = 2 + gen() % 9; i < n; ++i) w.push_back(static_cast<char>('a' + gen() % 26));
    // Stops on the estimated packed size, not on the entry count: each entry adds its deflated
    // stream, 16 bytes, and its name with a terminator.
    for (int i = 0; packed < packTarget; ++i) {
      std::string content;
      content.reserve(entrySize);
      while (content.size() < entrySize) {
        content += words[gen() % 64];
        content.push_back(static_cast<char>(gen() % 3 ? ' ' : static_cast<char>(gen())));
      }
      // The last word may overshoot, so the content is cut to exactly entrySize; BM_PlainInflate
      // sizes its output buffer by this.
      content.resize(entrySize);
      names.push_back("data\\entry" + std::to_string(i) + ".bin");
      streams.push_back(pack_builder_c::deflate(content, 6));
      packed += streams.back().size() + 16 + names.back().size() + 1;
      contentBytes += content.size();
      b.add(names.back(), content, true);
    }
    image = b.build();
    // The process id keeps two runs at the same time from sharing, and deleting, one file.
    filePath = (boost::filesystem::temp_directory_path() / ("vo-bench-" + std::to_string(::getpid()) + ".dpk")).string();
    // The temporary stream closes at the end of the statement, so the file is complete before a
    // benchmark opens it.
    std::ofstream(filePath, std::ios::binary) << image;
  }
  ~fixture_s() {
    // The error_code overload reports a failed removal without throwing out of the destructor.
    boost::system::error_code ec;
    boost::filesystem::remove(filePath, ec);
  }
};

fixture_s& fixture() {
  static fixture_s f;
  return f;
}

void readAllEntries(benchmark::State& _state, vfs_c& _pack) {
  fixture_s& f = fixture();
  for (auto _ : _state) {
    for (const std::string& name : f.names) {
      // The file object lives for one pass of the loop, so opening and closing each entry is part
      // of the measured time.
      ibuf_file_c file(name, &_pack);
      benchmark::DoNotOptimize(file.data());
    }
  }
  _state.SetBytesProcessed(static_cast<int64_t>(_state.iterations()) * static_cast<int64_t>(f.contentBytes));
  _state.counters["pack_MiB"] = static_cast<double>(f.image.size()) / (1 << 20);
}

void BM_PackFromMemory(benchmark::State& _state) {
  memory_fs_c base;
  base.files["data"] = fixture().image;
  dpk_fs_c pack("data", &base);
  readAllEntries(_state, pack);
}

void BM_PackFromFolder(benchmark::State& _state) {
  win32_fs_c base;
  dpk_fs_c pack(fixture().filePath.c_str(), &base);
  readAllEntries(_state, pack);
}

void BM_PlainInflate(benchmark::State& _state) {
  fixture_s& f = fixture();
  std::vector<uint8_t> out(entrySize);
  for (auto _ : _state) {
    for (const std::string& s : f.streams) {
      // uncompress takes the buffer's capacity in size and overwrites it with the inflated length,
      // so it is set again for each stream.
      uLongf size = static_cast<uLongf>(out.size());
      uncompress(out.data(), &size, reinterpret_cast<const Bytef*>(s.data()), static_cast<uLong>(s.size()));
      benchmark::DoNotOptimize(out.data());
    }
  }
  _state.SetBytesProcessed(static_cast<int64_t>(_state.iterations()) * static_cast<int64_t>(f.contentBytes));
}

BENCHMARK(BM_PlainInflate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PackFromMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PackFromFolder)->Unit(benchmark::kMillisecond);

}  // namespace
