#pragma once
// The system fonts the font tests draw with (the DejaVu package), found in the folder named by
// VO_FONTS_DIR or Debian's TrueType folder.

#include <cstdlib>
#include <iostream>
#include <string>

#include "render/font/font_instance.h"
#include "tests/foundation/stream_capture.h"

inline std::string systemFontsFolder() {
  const char* folder = std::getenv("VO_FONTS_DIR");
  return folder && *folder ? std::string(folder) : std::string("/usr/share/fonts/truetype");
}

inline std::string dejaVuFile(const std::string& _leaf) { return systemFontsFolder() + "/dejavu/" + _leaf; }

// Registers DejaVu Sans in its regular and bold styles.
inline void registerDejaVu() {
  clearRegisteredFonts();
  if (!registerFont(dejaVuFile("DejaVuSans.ttf")) || !registerFont(dejaVuFile("DejaVuSans-Bold.ttf")))
    std::cerr << "DejaVu fonts missing under " << systemFontsFolder() << std::endl;
}
