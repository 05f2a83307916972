// PSD files: the merged image of bitmap, grey, indexed and RGB documents, raw or PackBits.

#include <algorithm>
#include <cstring>

#include "render/image/image_codecs.h"

namespace {

// Reads the merged picture of a PSD file into an image and writes an image back as an uncompressed
// PSD. readPsd moves forwards through the header, the colour-mode data, two skipped sections and
// the pixel data, because each part's place follows from the lengths before it. The file stores
// whole channels one after another while the image interleaves its colour bytes, so both
// directions regroup the bytes channel by channel. unpackRow expands the compressed rows, and
// malformed input leaves through the reader's fail.
enum psd_mode_e { MODE_BITMAP = 0, MODE_GREY = 1, MODE_INDEXED = 2, MODE_RGB = 3 };

// Decodes one PackBits row of exactly `_width` values; a row of another length is a short file.
void unpackRow(byte_reader_c& _in, const uint8_t* _src, size_t _size, uint8_t* _dst, int _width) {
  size_t at = 0;
  int produced = 0;
  while (at < _size) {
    // The signed control byte picks the run: 0 to 127 copies the next n + 1 bytes, -1 to -127
    // repeats the next byte 1 - n times, and -128 does nothing. So FE AA 02 01 02 03 gives AA AA
    // AA 01 02 03, six values.
    const int n = int8_t(_src[at++]);
    if (n >= 0) {
      const int count = n + 1;
      // Both bounds are tested before the copy, so a run neither reads past the packed bytes nor
      // writes past the row buffer.
      if (at + count > _size || produced + count > _width) _in.fail(FILE_END_OF_FILE);
      std::memcpy(_dst + produced, _src + at, count);
      at += count;
      produced += count;
    } else if (n != -128) {
      const int count = 1 - n;
      if (at >= _size || produced + count > _width) _in.fail(FILE_END_OF_FILE);
      std::memset(_dst + produced, _src[at++], count);
      produced += count;
    }
  }
  if (produced != _width) _in.fail(FILE_END_OF_FILE);
}

}  // namespace

void readPsd(byte_reader_c& _in, image_c& _image) {
  _image.release();
  release_on_failure_c guard(_image);

  _in.need(26);
  const uint8_t* signature = _in.take(4);
  if (std::memcmp(signature, "8BPS", 4) != 0) _in.fail(FILE_BAD_FORMAT);
  if (_in.u16be() != 1) _in.fail(FILE_BAD_FORMAT);
  _in.skip(6);
  const int channels = _in.u16be();
  const uint32_t height = _in.u32be();
  const uint32_t width = _in.u32be();
  const int depth = _in.u16be();
  const int mode = _in.u16be();
  if ((depth != 1 && depth != 8) || mode > MODE_RGB) _in.fail(FILE_INVALID_DATA);

  // A combination not listed keeps FORMAT_NONE and is refused below, for example RGB with two
  // channels. One channel more than the colours need selects A8R8G8B8, so that format always has a
  // channel to fill its alpha byte.
  format_e format = FORMAT_NONE;
  if (mode == MODE_BITMAP && channels == 1 && depth == 1) {
    format = FORMAT_L8;
  } else if (mode == MODE_GREY && depth == 8 && channels >= 1) {
    format = channels == 1 ? FORMAT_L8 : FORMAT_A8R8G8B8;
  } else if (mode == MODE_INDEXED && depth == 8 && channels >= 1) {
    format = channels == 1 ? FORMAT_X8R8G8B8 : FORMAT_A8R8G8B8;
  } else if (mode == MODE_RGB && depth == 8 && channels >= 3) {
    format = channels == 3 ? FORMAT_X8R8G8B8 : FORMAT_A8R8G8B8;
  }
  if (format == FORMAT_NONE) _in.fail(FILE_INVALID_DATA);

  uint8_t table[256][4] = {};
  const uint32_t modeDataLength = _in.u32be();
  const uint8_t* modeData = _in.take(modeDataLength);
  if (mode == MODE_INDEXED) {
    if (modeDataLength != 768) _in.fail(FILE_INVALID_DATA);
    for (int i = 0; i < 256; ++i) {
      // The palette is planar: 256 reds, 256 greens, 256 blues. Entry 5 comes from bytes 5, 261
      // and 517 and is kept as B, G, R, ready to be copied into a pixel.
      table[i][2] = modeData[i], table[i][1] = modeData[256 + i], table[i][0] = modeData[512 + i];
    }
  }
  _in.skip(_in.u32be());  // image resources
  _in.skip(_in.u32be());  // layers and masks

  const int compression = _in.u16be();
  if (compression > 1) _in.fail(FILE_INVALID_DATA);
  if (compression == 1 && mode == MODE_BITMAP) _in.fail(FILE_INVALID_DATA);
  // Sizes are checked against the data before any memory is taken for them.
  // Sides are capped at 2^20 so the product cannot overflow; a capped side needs more than any file holds.
  const uint64_t cap = uint64_t(1) << 20;
  const uint64_t rows = uint64_t(channels) * std::min<uint64_t>(height, cap);
  const uint64_t rowBytes = std::min<uint64_t>(mode == MODE_BITMAP ? (uint64_t(width) + 7) / 8 : width, cap);
  // Raw data needs each row in full, packed data at least a two-byte length per row: 3 channels of
  // 100 x 50 need 15000 bytes raw, or 300 for the lengths.
  _in.need(compression == 0 ? rows * rowBytes : rows * 2);
  checkImageSize(_in.path, width, height, std::max(getBitsPerPixel(format), DECODED_BITS_PER_PIXEL));
  const int w = int(width), h = int(height);
  _image.create(w, h, format);

  uint8_t* pixels = _image.getPixels();
  const size_t stride = _image.getRowSize();
  const int alphaChannel = mode == MODE_RGB ? 3 : 1;
  const int usedChannels = format == FORMAT_A8R8G8B8 ? channels : (mode == MODE_RGB ? 3 : 1);

  const uint8_t* counts = nullptr;
  // The lengths of all rows of all channels stand before the first packed row. The pointer is used
  // throughout the loop while the reader moves on.
  if (compression == 1) counts = _in.take(uint64_t(channels) * uint64_t(h) * 2);

  std::vector<uint8_t> row(static_cast<size_t>(w));
  for (int c = 0; c < channels; ++c) {
    for (int y = 0; y < h; ++y) {
      const uint8_t* values;
      if (mode == MODE_BITMAP) {
        const uint8_t* bits = _in.take((uint64_t(w) + 7) / 8);
        // Bits run from the highest down and a set bit is black: x = 10 reads byte 1 shifted right
        // by 5.
        for (int x = 0; x < w; ++x) row[x] = (bits[x / 8] >> (7 - x % 8)) & 1 ? 0 : 255;
        values = row.data();
      } else if (compression == 0) {
        values = _in.take(uint64_t(w));
      } else {
        // Lengths are ordered by channel, then row: with h = 50, channel 2 and row 3 have index
        // 103, bytes 206 and 207.
        const size_t index = size_t(c) * h + y;
        const uint32_t bytes = uint32_t(counts[index * 2] << 8 | counts[index * 2 + 1]);
        unpackRow(_in, _in.take(bytes), bytes, row.data(), w);
        values = row.data();
      }
      if (c >= usedChannels) continue;

      uint8_t* d = pixels + y * stride;
      if (format == FORMAT_L8) {
        std::memcpy(d, values, w);
      } else if (c < alphaChannel) {
        for (int x = 0; x < w; ++x) {
          uint8_t* p = d + x * 4;
          if (mode == MODE_GREY) {
            p[0] = p[1] = p[2] = values[x];
          } else if (mode == MODE_INDEXED) {
            std::memcpy(p, table[values[x]], 3);
          } else {
            p[2 - c] = values[x];
          }
          if (format == FORMAT_X8R8G8B8) p[3] = 0;
        }
      } else if (c == alphaChannel) {
        for (int x = 0; x < w; ++x) d[x * 4 + 3] = values[x];
      } else {
        // Further channels act as extra masks multiplied into the alpha: 200 over 128 gives 25600
        // / 255 = 100. This needs the alpha channel stored first, which the outer loop over
        // channels ensures.
        for (int x = 0; x < w; ++x) d[x * 4 + 3] = uint8_t(values[x] * d[x * 4 + 3] / 255);
      }
    }
  }
  guard.keep();
}

void writePsd(const image_c& _source, std::vector<uint8_t>& _out) {
  image_c copy;
  const image_c& image = writableImage(_source, copy, {FORMAT_L8, FORMAT_X8R8G8B8, FORMAT_A8R8G8B8});
  // An image without pixels adds nothing to _out, not even a header.
  if (!image.isValid() || !image.getPixels()) return;

  const format_e format = image.getFormat();
  const int channels = format == FORMAT_L8 ? 1 : format == FORMAT_X8R8G8B8 ? 3 : 4;
  const int width = image.getWidth(), height = image.getHeight();
  _out.insert(_out.end(), {'8', 'B', 'P', 'S'});
  putU16be(_out, 1);
  _out.insert(_out.end(), 6, 0);
  putU16be(_out, uint32_t(channels));
  putU32be(_out, uint32_t(height));
  putU32be(_out, uint32_t(width));
  putU16be(_out, 8);
  putU16be(_out, format == FORMAT_L8 ? MODE_GREY : MODE_RGB);
  putU32be(_out, 0);  // colour-mode data
  putU32be(_out, 0);  // image resources
  // The length 8 covers the two zero words that follow; readPsd skips them by this length.
  putU32be(_out, 8);  // layer and mask section: no layers, no global mask
  putU32be(_out, 0);
  putU32be(_out, 0);
  putU16be(_out, 0);  // raw data

  // Channels R, G, B, A come from the bytes 2, 1, 0, 3 of each pixel; rows honour the padding.
  static const int byteOf[4] = {2, 1, 0, 3};
  const uint8_t* pixels = image.getPixels();
  const size_t stride = image.getRowSize();
  _out.reserve(_out.size() + size_t(channels) * width * height);
  // Whole channels go out in turn: two X8R8G8B8 pixels with bytes 1 2 3 0 and 4 5 6 0 become 3 6 2
  // 5 1 4.
  for (int c = 0; c < channels; ++c) {
    for (int y = 0; y < height; ++y) {
      const uint8_t* s = pixels + y * stride;
      if (format == FORMAT_L8) {
        _out.insert(_out.end(), s, s + width);
      } else {
        for (int x = 0; x < width; ++x) _out.push_back(s[x * 4 + byteOf[c]]);
      }
    }
  }
}
