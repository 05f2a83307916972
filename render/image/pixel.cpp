/*
 * Unpacks a stored pixel into four 8-bit channels and packs it again, with the 16-bit formats
 * going through one pair of word helpers. Narrow channels are widened to the full 0 to 255 range
 * on reading and cut to their top bits on writing. Reading and writing back in the same format
 * therefore keeps every used bit.
 */
#include "render/image/pixel.h"

namespace {

// Low byte first, whatever the machine's byte order: bytes 0x34, 0x12 give 0x1234.
uint16_t word(const uint8_t* _p) { return uint16_t(_p[0] | _p[1] << 8); }
void putWord(uint8_t* _p, uint32_t _w) {
  _p[0] = uint8_t(_w);
  _p[1] = uint8_t(_w >> 8);
}

}  // namespace

// FORMAT_A8 is absent although writePixel accepts it: readPixel has no case for it.
bool isPlainColourFormat(format_e _format) {
  switch (_format) {
    case FORMAT_L8:
    case FORMAT_X8R8G8B8:
    case FORMAT_A8R8G8B8:
    case FORMAT_R5G6B5:
    case FORMAT_X1R5G5B5:
    case FORMAT_A1R5G5B5:
    case FORMAT_X4R4G4B4:
    case FORMAT_A4R4G4B4: return true;
    default: return false;
  }
}

pixel8_c readPixel(const uint8_t* _p, format_e _format) {
  // All channels start at 0, which is what an unsupported format returns.
  pixel8_c px;
  switch (_format) {
    case FORMAT_L8: px.b = px.g = px.r = _p[0]; break;
    case FORMAT_X8R8G8B8:
      px.b = _p[0], px.g = _p[1], px.r = _p[2];
      break;
    case FORMAT_A8R8G8B8:
      px.b = _p[0], px.g = _p[1], px.r = _p[2], px.a = _p[3];
      break;
    case FORMAT_R5G6B5: {
      const uint32_t w = word(_p);
      // Red needs no mask, as the word has only 16 bits. For 0xF800 it is 31, and 31 * 2106 >> 8 =
      // 255.
      px.r = expand5(w >> 11), px.g = expand6((w >> 5) & 63), px.b = expand5(w & 31);
      break;
    }
    case FORMAT_X1R5G5B5:
    case FORMAT_A1R5G5B5: {
      const uint32_t w = word(_p);
      px.r = expand5((w >> 10) & 31), px.g = expand5((w >> 5) & 31), px.b = expand5(w & 31);
      if (_format == FORMAT_A1R5G5B5) px.a = (w & 0x8000) ? 255 : 0;
      break;
    }
    case FORMAT_X4R4G4B4:
    case FORMAT_A4R4G4B4: {
      const uint32_t w = word(_p);
      px.r = expand4((w >> 8) & 15), px.g = expand4((w >> 4) & 15), px.b = expand4(w & 15);
      if (_format == FORMAT_A4R4G4B4) px.a = expand4(w >> 12);
      break;
    }
    default: break;
  }
  return px;
}

void writePixel(uint8_t* _p, format_e _format, const pixel8_c& _px) {
  const uint32_t r = _px.r, g = _px.g, b = _px.b, a = _px.a;
  switch (_format) {
    case FORMAT_L8: _p[0] = greyOf(r, g, b); break;
    case FORMAT_A8: _p[0] = uint8_t(a); break;
    case FORMAT_X8R8G8B8:
    case FORMAT_A8R8G8B8:
      _p[0] = uint8_t(b), _p[1] = uint8_t(g), _p[2] = uint8_t(r);
      _p[3] = _format == FORMAT_A8R8G8B8 ? uint8_t(a) : 0;
      break;
    // Low bits are dropped, not rounded: r 255, g 128, b 0 packs to 0xFC00.
    case FORMAT_R5G6B5: putWord(_p, (r >> 3) << 11 | (g >> 2) << 5 | b >> 3); break;
    case FORMAT_X1R5G5B5:
    case FORMAT_A1R5G5B5: {
      uint32_t w = (r >> 3) << 10 | (g >> 3) << 5 | b >> 3;
      // Alpha keeps only its top bit: 128 and above become opaque, 127 and below transparent.
      if (_format == FORMAT_A1R5G5B5) w |= (a >> 7) << 15;
      putWord(_p, w);
      break;
    }
    case FORMAT_X4R4G4B4:
    case FORMAT_A4R4G4B4: {
      uint32_t w = (r >> 4) << 8 | (g >> 4) << 4 | b >> 4;
      if (_format == FORMAT_A4R4G4B4) w |= (a >> 4) << 12;
      putWord(_p, w);
      break;
    }
    default: break;
  }
}
