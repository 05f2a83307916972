#pragma once
// The device-independent description of a font: family, size in points, scales and style flags.
// Its key text names the renderer's cached font resource.

#include <string>

class font_source_c {
 public:
  font_source_c() = default;
  font_source_c(const std::string& _family, float _size, bool _bold = false, bool _italic = false,
                bool _scaled = true);
  // A null family counts as empty.
  font_source_c(const char* _family, float _size, bool _bold = false, bool _italic = false, bool _scaled = true);

  // Empty family, size 0, scales 1, not bold, not italic, scaled.
  void reset();
  // A family and positive size and scales.
  bool isValid() const;
  // "\"family\" s:size w:width-scale h:height-scale b:bold i:italic s:scaled".
  std::string getKey() const;

  std::string family;
  float size = 0.0f;
  float widthScale = 1.0f;
  float heightScale = 1.0f;
  // Byte flags; `scaled` makes the size follow the viewport's resolution instead of the DPI.
  unsigned char bold = 0;
  unsigned char italic = 0;
  unsigned char scaled = 1;
};
