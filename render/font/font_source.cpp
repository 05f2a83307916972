/*
 * Builds font descriptions and spells each one's fields into the key text that tells cached fonts
 * apart.
 */
#include "render/font/font_source.h"

#include "foundation/text/string.h"

namespace {

const char* const FONT_KEY_FORMAT = "\"%s\" s:%g w:%g h:%g b:%d i:%d s:%d";

}  // namespace

font_source_c::font_source_c(const std::string& _family, float _size, bool _bold, bool _italic, bool _scaled)
    : family(_family), size(_size), bold(_bold), italic(_italic), scaled(_scaled) {}

font_source_c::font_source_c(const char* _family, float _size, bool _bold, bool _italic, bool _scaled)
    : font_source_c(std::string(_family ? _family : ""), _size, _bold, _italic, _scaled) {}

void font_source_c::reset() { *this = font_source_c(); }

bool font_source_c::isValid() const {
  // A NaN size or scale fails these comparisons and makes the description invalid.
  return !family.empty() && size > 0.0f && widthScale > 0.0f && heightScale > 0.0f;
}

std::string font_source_c::getKey() const {
  // %g keeps six significant digits, so sizes 12 and 12.00001 give the same key.
  return formatString(FONT_KEY_FORMAT, family.c_str(), double(size), double(widthScale), double(heightScale),
                      int(bold), int(italic), int(scaled));
}
