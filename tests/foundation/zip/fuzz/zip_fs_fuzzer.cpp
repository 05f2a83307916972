// Feeds arbitrary bytes to the zip file system as an archive and reads the members it finds.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/fs/zip_fs.h"
#include "tests/foundation/fs/memory_fs.h"

// Presents the input as an archive in a memory file system, opens it for reading and reads three
// fixed names in 4096-byte pieces. The inner handler lets the next name be tried after one fails;
// any exception other than filesystem_error escapes and ends the run as a finding.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* _data, size_t _size) {
  memory_fs_c base;
  base.files["archive.zip"] = std::string(reinterpret_cast<const char*>(_data), _size);
  const char* names[] = {"a.txt", "dir/b.bin", "A.TXT"};
  try {
    zip_fs_c zip("archive.zip", zip_fs_c::zip_read, nullptr, &base);
    std::vector<char> buffer(4096);
    for (const char* name : names) {
      try {
        int h = zip.open(name, mode_read);
        int total = 0;
        // Stops at 4 MiB for a member, so a tiny input that inflates enormously cannot stall the
        // run.
        while (total < (1 << 22)) {
          int n = zip.read(h, buffer.data(), static_cast<int>(buffer.size()));
          if (n <= 0) break;
          total += n;
        }
        zip.size(h);
      } catch (const boost::filesystem::filesystem_error&) {
      }
    }
  } catch (const boost::filesystem::filesystem_error&) {
  }
  return 0;
}
