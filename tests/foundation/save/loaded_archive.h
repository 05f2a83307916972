#pragma once
// Test helper: an archive as loading sees it. What a test writes into an archive (its output
// streams and byte entries) comes back, through the archive's byte image, as the input streams and
// byte entries of a new archive, as a save file or a network image brings them.

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/save/save_archive.h"

inline std::unique_ptr<save_archive_c> loadedCopy(const save_archive_c& _saved)
{
  std::vector<uint8_t> image(_saved.getImageSize());
  image.resize(_saved.writeImage(image.data()));
  auto loaded = std::make_unique<save_archive_c>();
  loaded->readImage(image.data(), image.size());
  return loaded;
}
