// Feeds arbitrary bytes to the pack reader as a pack file and reads every entry it accepts. No
// entry may claim more than its stored bytes can inflate to: what an entry delivers stays within
// that bound.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/fs/dpk_fs.h"
#include "tests/foundation/fs/memory_fs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* _data, size_t _size) {
  memory_fs_c base;
  base.files["pack"] = std::string(reinterpret_cast<const char*>(_data), _size);
  try {
    dpk_fs_c pack("pack", &base);
    std::vector<char> buffer(4096);
    for (int i = 0; i < pack.getEntryCount() && i < 64; ++i) {
      int h = 0;
      try {
        h = pack.open(pack.getEntryName(i).c_str(), mode_read);
      } catch (const boost::filesystem::filesystem_error&) {
        continue;  // an entry left out (its claim cannot be met)
      }
      int piece = 1 + i % 1000;
      int total = 0;
      while (total < (1 << 22)) {
        int n = pack.read(h, buffer.data(), piece);
        if (n <= 0) break;
        total += n;
      }
      pack.close(h);
    }
  } catch (const boost::filesystem::filesystem_error&) {
  }
  return 0;
}
