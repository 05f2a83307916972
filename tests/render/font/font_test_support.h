#pragma once
// The system fonts the font tests draw with (the DejaVu package), found in the folder named by
// VO_FONTS_DIR or Debian's TrueType folder.

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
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

// A copy of DejaVu Sans written into _folder under the family "KernVu Sans" whose kerning pairs a
// space with the letters beside it, as many fonts do and DejaVu does not: "o" and "V" before a
// space and "T" and "A" after one are moved by -600 of the 2048 units of the em (the first four
// pairs of DejaVu's table, a hyphen before letters, give way to them). The copy's path; empty when
// DejaVu Sans cannot be read as the font this expects.
inline std::string writeSpaceKerningFont(const std::string& _folder) {
  std::ifstream in(dejaVuFile("DejaVuSans.ttf"), std::ios::binary);
  std::string font((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto read16 = [&](size_t _at) {
    return _at + 2 <= font.size() ? unsigned(uint8_t(font[_at])) << 8 | uint8_t(font[_at + 1]) : 0u;
  };
  const auto read32 = [&](size_t _at) { return size_t(read16(_at)) << 16 | read16(_at + 2); };
  const auto write16 = [&](size_t _at, int _value) {
    font[_at] = char(uint16_t(_value) >> 8);
    font[_at + 1] = char(uint16_t(_value) & 0xFF);
  };
  bool named = false, kerned = false;
  for (unsigned table = 0; table < read16(4); ++table) {
    const size_t record = 12 + 16 * size_t(table), at = read32(record + 8), length = read32(record + 12);
    if (at + length > font.size()) return std::string();
    const std::string tag = font.substr(record, 4);
    if (tag == "name") {
      // The family in the one-byte and the UTF-16 records alike: "DejaVu" becomes "KernVu".
      const std::string wide[2] = {std::string("D\0e\0j\0a", 7), std::string("K\0e\0r\0n", 7)};
      for (size_t i = at; i + 6 <= at + length; ++i) {
        if (font.compare(i, 6, "DejaVu") == 0) font.replace(i, 4, "Kern");
        if (font.compare(i, 7, wide[0]) == 0) font.replace(i, 7, wide[1]);
      }
      named = true;
    } else if (tag == "kern" && read16(at) == 0 && read16(at + 2) >= 1 && read16(at + 10) >= 4) {
      // Glyphs of DejaVu Sans: 3 the space, 82 "o", 57 "V", 55 "T", 36 "A".
      const int pairs[4][2] = {{82, 3}, {57, 3}, {3, 55}, {3, 36}};
      for (int pair = 0; pair < 4; ++pair) {
        const size_t entry = at + 18 + 6 * size_t(pair);
        write16(entry, pairs[pair][0]);
        write16(entry + 2, pairs[pair][1]);
        write16(entry + 4, -600);
      }
      kerned = true;
    }
  }
  if (!named || !kerned) return std::string();
  const std::string path = _folder + "/KernVuSans.ttf";
  std::ofstream(path, std::ios::binary) << font;
  return path;
}
