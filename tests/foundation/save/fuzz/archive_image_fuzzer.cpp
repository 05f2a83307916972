// Reads any bytes as a save archive image: a damaged image is refused with an error, never read
// past its end; what was read writes back to an image that reads again.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "foundation/save/save_archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* _data, size_t _size) {
  save_archive_c archive;
  try {
    archive.readImage(_data, _size);
  } catch (const std::runtime_error&) {
    return 0;
  }
  save_archive_c copy;
  for (const std::string& name : archive.getTextNames()) copy.setText(name, archive.getText(name));
  for (const std::string& name : archive.getBinaryNames()) {
    const save_binary_entry_c& from = archive.getBinaryEntry(name);
    save_binary_entry_c& to = copy.getBinaryEntry(name);
    if (from.getSize() > 0) to.append(from.getData(), size_t(from.getSize()));
  }
  std::vector<uint8_t> image(copy.getImageSize());
  image.resize(copy.writeImage(image.data()));
  save_archive_c again;
  again.readImage(image.data(), image.size());
  return 0;
}
