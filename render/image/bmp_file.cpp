// BMP files: uncompressed 1, 4, 8, 16, 24 and 32 bits, RLE4, RLE8 and bit fields.

#include <algorithm>
#include <cstring>

#include "render/image/image_codecs.h"

namespace {

// Values of the header's compression field; readBmp refuses any other with FILE_INVALID_DATA.
const uint32_t BI_RGB = 0, BI_RLE8 = 1, BI_RLE4 = 2, BI_BITFIELDS = 3;

struct bmp_masks_c {
  uint32_t r = 0, g = 0, b = 0, a = 0;
  bool is(uint32_t _r, uint32_t _g, uint32_t _b, uint32_t _a) const {
    return r == _r && g == _g && b == _b && a == _a;
  }
};

// One channel of a bit-field pixel: the mask keeps its top 8 bits at most, scaled to 0..255.
struct channel_c {
  uint32_t mask = 0;
  int shift = 0;
  uint32_t maximum = 0;

  // Looks for the smallest shift that brings a set bit to the bottom and leaves at most 255. Mask
  // 0xF800 gives shift 11 and maximum 31; the ten-bit mask 0x3FF00000 gives shift 22 and maximum
  // 255, dropping its two low bits. The highest set bit always satisfies the test, so the loop
  // ends for every nonzero mask.
  explicit channel_c(uint32_t _mask) : mask(_mask) {
    if (!mask) return;
    while (shift < 32 && !(((mask >> shift) & 1) && (mask >> shift) <= 255)) ++shift;
    maximum = mask >> shift;
  }
  uint8_t value(uint32_t _pixel) const {
    const uint32_t v = (_pixel & mask) >> shift;
    // An absent channel has maximum 0 and must not reach the division. A five-bit value of 16
    // becomes 16 * 255 / 31 = 131.
    if (maximum == 255 || maximum == 0) return uint8_t(v);
    return uint8_t(v * 255 / maximum);
  }
};

// Names the image format whose pixels match the masks bit for bit, so that rows can be copied
// unchanged. FORMAT_NONE makes readBmp expand each pixel to 32 bits through channel_c.
format_e sixteenBitFormat(const bmp_masks_c& _m) {
  if (_m.is(0xF800, 0x07E0, 0x001F, 0)) return FORMAT_R5G6B5;
  if (_m.is(0x7C00, 0x03E0, 0x001F, 0)) return FORMAT_X1R5G5B5;
  if (_m.is(0x7C00, 0x03E0, 0x001F, 0x8000)) return FORMAT_A1R5G5B5;
  if (_m.is(0x0F00, 0x00F0, 0x000F, 0)) return FORMAT_X4R4G4B4;
  if (_m.is(0x0F00, 0x00F0, 0x000F, 0xF000)) return FORMAT_A4R4G4B4;
  return FORMAT_NONE;
}

// Decodes RLE8 or RLE4 commands into an image already filled with table entry 0.
void decodeRle(const uint8_t* _data, size_t _size, bool _rle4, image_c& _image, const uint8_t (*_table)[4]) {
  const int width = _image.getWidth(), height = _image.getHeight();
  const int bytes = _image.getBitsPerPixel() / 8;
  const size_t stride = _image.getRowSize();
  uint8_t* pixels = _image.getPixels();
  size_t at = 0;
  int64_t x = 0, row = 0;  // row counts up from the bottom
  // Writes without a bounds check, so callers ask visible first. In an L8 image only the first
  // byte of the table entry is copied, which equals the other two colours of a grey entry.
  auto put = [&](int64_t _x, int _index) {
    uint8_t* d = pixels + (height - 1 - row) * stride + _x * bytes;
    std::memcpy(d, _table[_index], bytes);
  };
  // A run that would cross the right edge is dropped whole, yet x still advances: at x 8 of a 10
  // pixel row, a run of 4 draws nothing and leaves x at 12.
  auto visible = [&](int64_t _count) { return row < height && x >= 0 && x + _count <= width; };

  while (at + 2 <= _size) {
    const int count = _data[at], value = _data[at + 1];
    at += 2;
    if (count > 0) {
      if (visible(count)) {
        // In RLE4 the two halves of the byte alternate, high half first: count 3 with value 0x12
        // draws entries 1, 2, 1.
        for (int i = 0; i < count; ++i) put(x + i, _rle4 ? ((i & 1) ? value & 15 : value >> 4) : value);
      }
      x += count;
    } else if (value == 0) {
      x = 0;
      ++row;
    } else if (value == 1) {
      return;
    } else if (value == 2) {
      if (at + 2 > _size) return;
      // Moves right and up without drawing; the pixels passed over keep the entry 0 they were
      // filled with.
      x += _data[at];
      row += _data[at + 1];
      at += 2;
    } else {
      // A literal run of 5 RLE4 pixels uses 3 bytes, and one pad byte then brings the next command
      // to an even distance.
      const size_t used = _rle4 ? (size_t(value) + 1) / 2 : size_t(value);
      if (at + used > _size) return;
      if (visible(value)) {
        for (int i = 0; i < value; ++i) {
          put(x + i, _rle4 ? ((i & 1) ? _data[at + i / 2] & 15 : _data[at + i / 2] >> 4) : _data[at + i]);
        }
      }
      x += value;
      at += used + (used & 1);
    }
    if (row >= height) return;
  }
}

}  // namespace

// Checks the headers, picks the image format, then decodes the rows. The checks run before the
// image is created, and later code relies on each fail call not returning. The guard is kept only
// after the last row.
void readBmp(byte_reader_c& _in, image_c& _image) {
  _image.release();
  release_on_failure_c guard(_image);

  const size_t fileSize = _in.size;
  if (fileSize < 14) _in.fail(FILE_END_OF_FILE);
  const uint8_t* header = _in.take(14);
  if (header[0] != 'B' || header[1] != 'M') _in.fail(FILE_BAD_FORMAT);
  const uint32_t sizeField = readU32le(header + 2);
  const uint32_t dataOffset = readU32le(header + 10);
  if (sizeField > fileSize) _in.fail(FILE_END_OF_FILE);
  if (dataOffset < 14) _in.fail(FILE_INVALID_DATA);
  if (dataOffset > fileSize) _in.fail(FILE_END_OF_FILE);

  const uint32_t room = dataOffset - 14;
  if (room < 40) _in.fail(FILE_END_OF_FILE);
  const uint32_t headerSize = readU32le(_in.at(14));
  if (headerSize > room) _in.fail(FILE_END_OF_FILE);
  // Fields beyond a short header read as zero. A 12 byte header thus gives 0 bits per pixel, for
  // which no format is found, and the file is refused.
  uint8_t info[108] = {};
  std::memcpy(info, _in.at(14), std::min<uint32_t>(headerSize, sizeof info));

  const int32_t width = int32_t(readU32le(info + 4));
  const int32_t rawHeight = int32_t(readU32le(info + 8));
  const int bits = readU16le(info + 14);
  const uint32_t compression = readU32le(info + 16);
  const uint32_t coloursUsed = readU32le(info + 32);
  if (width == 0 || rawHeight == 0) _in.fail(FILE_INVALID_DATA);
  // INT32_MIN has no positive counterpart, so negating it below would overflow.
  if (width < 0 || rawHeight == INT32_MIN) _in.fail(FILE_INVALID_DATA);
  const int height = rawHeight < 0 ? -rawHeight : rawHeight;
  const bool topDown = rawHeight < 0;

  bmp_masks_c masks;
  if (headerSize >= 56) {
    masks.r = readU32le(info + 40), masks.g = readU32le(info + 44);
    masks.b = readU32le(info + 48), masks.a = readU32le(info + 52);
  }
  size_t tableAt = 14 + size_t(headerSize);
  // With a header of 40 bytes or less the three colour masks follow it and the alpha mask stays 0.
  if (compression == BI_BITFIELDS && headerSize <= 40 && (bits == 16 || bits == 32)) {
    if (room - headerSize < 12) _in.fail(FILE_END_OF_FILE);
    masks.r = readU32le(_in.at(tableAt)), masks.g = readU32le(_in.at(tableAt + 4));
    masks.b = readU32le(_in.at(tableAt + 8));
    tableAt += 12;
  }

  // The colour table, or a grey ramp when the file has no room for it.
  uint8_t table[256][4] = {};
  bool grey = true;
  if (bits == 1 || bits == 4 || bits == 8) {
    const uint32_t entries = 1u << bits;
    const uint64_t stored = coloursUsed ? coloursUsed : entries;
    // Computed in 64 bits, so a huge colour count cannot wrap past the test. Entries beyond what
    // the bit depth can index are not copied.
    if (tableAt + stored * 4 <= dataOffset) {
      const uint32_t copied = uint32_t(std::min<uint64_t>(stored, entries));
      std::memcpy(table, _in.at(tableAt), copied * 4);
      for (uint32_t i = 0; i < copied; ++i) {
        if (table[i][0] != table[i][1] || table[i][1] != table[i][2]) grey = false;
      }
    } else {
      for (uint32_t i = 0; i < entries; ++i) {
        // For 4 bits the ramp goes in steps of 17, from 0 to 255; for 1 bit it is 0 and 255.
        table[i][0] = table[i][1] = table[i][2] = uint8_t(i * 255 / (entries - 1));
      }
    }
  }
  const format_e tableFormat = grey ? FORMAT_L8 : FORMAT_X8R8G8B8;

  format_e format = FORMAT_NONE;
  if (compression == BI_RGB) {
    if (bits == 1 || bits == 4 || bits == 8) format = tableFormat;
    else if (bits == 16) format = FORMAT_X1R5G5B5;
    else if (bits == 24 || bits == 32) format = FORMAT_X8R8G8B8;
  } else if (compression == BI_RLE8 && bits == 8) {
    format = tableFormat;
  } else if (compression == BI_RLE4 && bits == 4) {
    format = tableFormat;
  } else if (compression == BI_BITFIELDS && bits == 16) {
    format = sixteenBitFormat(masks);
    if (format == FORMAT_NONE) format = masks.a ? FORMAT_A8R8G8B8 : FORMAT_X8R8G8B8;
  } else if (compression == BI_BITFIELDS && bits == 32) {
    format = masks.a ? FORMAT_A8R8G8B8 : FORMAT_X8R8G8B8;
  }
  if (format == FORMAT_NONE) _in.fail(FILE_INVALID_DATA);
  // decodeRle counts its rows up from the bottom, so a top-down image has no place there.
  if ((compression == BI_RLE8 || compression == BI_RLE4) && topDown) _in.fail(FILE_INVALID_DATA);

  const size_t available = sizeField > dataOffset ? sizeField - dataOffset : 0;
  const bool rle = compression == BI_RLE8 || compression == BI_RLE4;
  // File rows are padded to 4 bytes: 3 pixels of 24 bits take (72 + 31) / 32 * 4 = 12 bytes.
  const uint64_t rowBytes = (uint64_t(bits) * uint64_t(width) + 31) / 32 * 4;
  // Dividing avoids an overflow of height times row size. RLE data has no fixed length, so it is
  // not measured here; decodeRle stops where the data ends.
  if (!rle && (rowBytes == 0 || uint64_t(height) > available / rowBytes)) _in.fail(FILE_END_OF_FILE);
  checkImageSize(_in.path, width, height, std::max(getBitsPerPixel(format), DECODED_BITS_PER_PIXEL));
  _image.create(width, height, format);
  uint8_t* pixels = _image.getPixels();
  const size_t stride = _image.getRowSize();
  const int bytes = _image.getBitsPerPixel() / 8;
  const uint8_t* data = _in.at(dataOffset);

  if (rle) {
    for (int y = 0; y < height; ++y) {
      // RLE commands may skip pixels or end early, so every pixel gets entry 0 beforehand.
      for (int x = 0; x < width; ++x) std::memcpy(pixels + y * stride + x * bytes, table[0], bytes);
    }
    decodeRle(data, available, compression == BI_RLE4, _image, table);
  } else {
    const format_e exact = bits == 16 && compression == BI_BITFIELDS ? sixteenBitFormat(masks) : FORMAT_NONE;
    const bool plain16 = bits == 16 && (compression == BI_RGB || exact != FORMAT_NONE);
    const bool plain32 = bits == 32 && (compression == BI_RGB ||
                                        (masks.r == 0xFF0000 && masks.g == 0xFF00 && masks.b == 0xFF &&
                                         (masks.a == 0xFF000000 || masks.a == 0)));
    const channel_c r(masks.r), g(masks.g), b(masks.b), a(masks.a);
    for (int fileRow = 0; fileRow < height; ++fileRow) {
      const uint8_t* s = data + fileRow * rowBytes;
      // Bottom-up files store the lowest row first: with height 3, file row 0 goes to image row 2.
      uint8_t* d = pixels + (topDown ? fileRow : height - 1 - fileRow) * stride;
      if (bits < 16) {
        const int perByte = 8 / bits, mask = (1 << bits) - 1;
        for (int x = 0; x < width; ++x) {
          // The leftmost pixel sits in the highest bits: at 4 bits, pixel 0 is shifted down by 4
          // and pixel 1 by 0.
          const int index = (s[x / perByte] >> ((perByte - 1 - x % perByte) * bits)) & mask;
          std::memcpy(d + x * bytes, table[index], bytes);
        }
      } else if (bits == 24) {
        for (int x = 0; x < width; ++x) {
          d[x * 4] = s[x * 3], d[x * 4 + 1] = s[x * 3 + 1], d[x * 4 + 2] = s[x * 3 + 2], d[x * 4 + 3] = 0;
        }
      } else if (plain16 || plain32) {
        std::memcpy(d, s, size_t(width) * bytes);
      } else {
        for (int x = 0; x < width; ++x) {
          const uint32_t px = bits == 16 ? readU16le(s + x * 2) : readU32le(s + x * 4);
          uint8_t* o = d + x * 4;
          o[0] = b.value(px), o[1] = g.value(px), o[2] = r.value(px);
          o[3] = masks.a ? a.value(px) : 0;
        }
      }
    }
  }
  // Leaves the reader at the end the file's own size field gives, not where decoding stopped.
  _in.seek(std::min<size_t>(sizeField, _in.size));
  guard.keep();
}

// Appends a bottom-up, uncompressed file to the buffer, keeping what it already holds; an image
// without pixels adds nothing.
void writeBmp(const image_c& _source, std::vector<uint8_t>& _out) {
  image_c copy;
  const image_c& image =
      writableImage(_source, copy,
                    {FORMAT_L8, FORMAT_X8R8G8B8, FORMAT_A8R8G8B8, FORMAT_R5G6B5, FORMAT_X1R5G5B5,
                     FORMAT_A1R5G5B5, FORMAT_X4R4G4B4, FORMAT_A4R4G4B4});
  if (!image.isValid() || !image.getPixels()) return;

  const format_e format = image.getFormat();
  int bits = 16;
  uint32_t compression = BI_BITFIELDS;
  bmp_masks_c masks;
  switch (format) {
    case FORMAT_L8: bits = 8, compression = BI_RGB; break;
    case FORMAT_X8R8G8B8: bits = 24, compression = BI_RGB; break;
    case FORMAT_X1R5G5B5: compression = BI_RGB; break;
    case FORMAT_A8R8G8B8: bits = 32, masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000}; break;
    case FORMAT_R5G6B5: masks = {0xF800, 0x07E0, 0x001F, 0}; break;
    case FORMAT_A1R5G5B5: masks = {0x7C00, 0x03E0, 0x001F, 0x8000}; break;
    case FORMAT_X4R4G4B4: masks = {0x0F00, 0x00F0, 0x000F, 0}; break;
    // Only FORMAT_A4R4G4B4 of the formats listed above is left for this case, so a format added to
    // that list needs a case of its own.
    default: masks = {0x0F00, 0x00F0, 0x000F, 0xF000}; break;
  }
  const uint32_t headerSize = compression == BI_BITFIELDS ? 56 : 40;
  // Bytes between header and pixels: 256 table entries of 4 bytes, or the three colour masks
  // repeated after the header. The sum in dataOffset must match what is written below.
  const uint32_t after = format == FORMAT_L8 ? 1024 : compression == BI_BITFIELDS ? 12 : 0;
  const int width = image.getWidth(), height = image.getHeight();
  const uint32_t rowBytes = uint32_t((uint64_t(bits) * width + 31) / 32 * 4);
  const uint32_t imageSize = rowBytes * uint32_t(height);
  const uint32_t dataOffset = 14 + headerSize + after;

  _out.reserve(_out.size() + dataOffset + imageSize);
  _out.push_back('B');
  _out.push_back('M');
  putU32le(_out, dataOffset + imageSize);
  putU32le(_out, 0);
  putU32le(_out, dataOffset);

  putU32le(_out, headerSize);
  putU32le(_out, uint32_t(width));
  putU32le(_out, uint32_t(height));
  putU16le(_out, 1);
  putU16le(_out, uint32_t(bits));
  putU32le(_out, compression);
  putU32le(_out, imageSize);
  putU32le(_out, 0);
  putU32le(_out, 0);
  putU32le(_out, format == FORMAT_L8 ? 256 : 0);
  putU32le(_out, 0);
  if (headerSize == 56) {
    putU32le(_out, masks.r), putU32le(_out, masks.g), putU32le(_out, masks.b), putU32le(_out, masks.a);
  }
  if (format == FORMAT_L8) {
    // Each entry has equal blue, green and red, which lets readBmp turn the file back into
    // FORMAT_L8.
    for (uint32_t i = 0; i < 256; ++i) putU8(_out, i), putU8(_out, i), putU8(_out, i), putU8(_out, 0);
  } else if (compression == BI_BITFIELDS) {
    putU32le(_out, masks.r), putU32le(_out, masks.g), putU32le(_out, masks.b);
  }

  const uint8_t* pixels = image.getPixels();
  const size_t stride = image.getRowSize();
  const size_t bytes = image.getBitsPerPixel() / 8;
  for (int y = height - 1; y >= 0; --y) {
    const uint8_t* s = pixels + y * stride;
    const size_t start = _out.size();
    if (format == FORMAT_X8R8G8B8) {
      // Drops the unused fourth byte, as the file stores this format in 24 bits.
      for (int x = 0; x < width; ++x) _out.insert(_out.end(), s + x * 4, s + x * 4 + 3);
    } else {
      _out.insert(_out.end(), s, s + width * bytes);
    }
    // Pads the row with zeros: 5 pixels of 24 bits are 15 bytes and grow to 16.
    _out.resize(start + rowBytes, 0);
  }
}
