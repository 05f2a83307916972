// DDS files: the header, single levels, and the whole-image reader and writer.

#include "render/image/dds_file.h"

#include <cstring>
#include <stdexcept>

#include "render/image/image_codecs.h"
#include "render/image/image_errors.h"

namespace {

// Does not count the four signature bytes, so pixel data starts at byte 128 of the file.
const uint32_t HEADER_SIZE = 124;
const uint32_t FLAGS_REQUIRED = 0x1007;  // caps, height, width, pixel format
const uint32_t FLAG_PITCH = 0x8;
const uint32_t FLAG_MIPMAP_COUNT = 0x20000;
const uint32_t FLAG_LINEAR_SIZE = 0x80000;
const uint32_t PF_ALPHA_ONLY = 0x2;
const uint32_t PF_FOURCC = 0x4;
const uint32_t PF_RGB = 0x40;
const uint32_t PF_RGBA = 0x41;
const uint32_t PF_LUMINANCE = 0x20000;
const uint32_t PF_BUMP_DUDV = 0x80000;
const uint32_t CAPS_COMPLEX = 0x8;
const uint32_t CAPS_TEXTURE = 0x1000;
const uint32_t CAPS_MIPMAP = 0x400000;
const uint32_t CAPS2_CUBE = 0x200;
const uint32_t CAPS2_ALL_FACES = 0xFC00;

// One row describes a format for both directions: selectFormat matches a file against it and
// writeDdsHeader writes it out, so changing a row changes what is read as well as what is written.
struct pixel_format_c {
  format_e format;
  uint32_t flags;
  uint32_t bits;
  uint32_t r, g, b, a;
};

// The pixel formats a DDS file may hold, as written; X8R8G8B8 is also read from 24 bits.
const pixel_format_c PIXEL_FORMATS[] = {
    {FORMAT_A8, PF_ALPHA_ONLY, 8, 0, 0, 0, 0xFF},
    {FORMAT_R5G6B5, PF_RGB, 16, 0xF800, 0x07E0, 0x001F, 0},
    {FORMAT_X1R5G5B5, PF_RGB, 16, 0x7C00, 0x03E0, 0x001F, 0},
    {FORMAT_X4R4G4B4, PF_RGB, 16, 0x0F00, 0x00F0, 0x000F, 0},
    {FORMAT_X8R8G8B8, PF_RGB, 32, 0xFF0000, 0xFF00, 0xFF, 0},
    {FORMAT_A1R5G5B5, PF_RGBA, 16, 0x7C00, 0x03E0, 0x001F, 0x8000},
    {FORMAT_A4R4G4B4, PF_RGBA, 16, 0x0F00, 0x00F0, 0x000F, 0xF000},
    {FORMAT_A8R8G8B8, PF_RGBA, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000},
    {FORMAT_L8, PF_LUMINANCE, 8, 0xFF, 0, 0, 0},
    {FORMAT_V8U8, PF_BUMP_DUDV, 16, 0xFF, 0xFF00, 0, 0},
};

// Packs the first four characters in file byte order, so the result compares directly with a
// header field: "DXT1" gives 0x31545844. The text needs at least four characters.
uint32_t fourCC(const char* _text) { return readU32le(reinterpret_cast<const uint8_t*>(_text)); }

// Counts the mip levels below the top one, rounding down at each step: 256 gives 8, and 5 gives 2
// (5, 2, 1).
int halvingsToOne(int _side) {
  int count = 0;
  while (_side > 1) _side >>= 1, ++count;
  return count;
}

// Compares the flags as a whole, not bit by bit, so a file with an extra flag set matches nothing
// and yields FORMAT_NONE.
format_e selectFormat(uint32_t _flags, uint32_t _fourCC, uint32_t _bits, const uint32_t _masks[4]) {
  if (_flags == PF_FOURCC) {
    if (_fourCC == fourCC("DXT1")) return FORMAT_DXT1;
    if (_fourCC == fourCC("DXT3")) return FORMAT_DXT3;
    if (_fourCC == fourCC("DXT5")) return FORMAT_DXT5;
    return FORMAT_NONE;
  }
  if (_flags == PF_ALPHA_ONLY) return _bits == 8 ? FORMAT_A8 : FORMAT_NONE;
  if (_flags == PF_LUMINANCE) return _bits == 8 && _masks[0] == 0xFF ? FORMAT_L8 : FORMAT_NONE;
  if (_flags == PF_BUMP_DUDV) {
    return _bits == 16 && _masks[0] == 0xFF && _masks[1] == 0xFF00 ? FORMAT_V8U8 : FORMAT_NONE;
  }
  // Has no row in the table because it is only read, never written; readDdsLevel widens these
  // three-byte pixels to four.
  if (_flags == PF_RGB && _bits == 24 && _masks[0] == 0xFF0000 && _masks[1] == 0xFF00 && _masks[2] == 0xFF) {
    return FORMAT_X8R8G8B8;
  }
  for (const pixel_format_c& pf : PIXEL_FORMATS) {
    if (pf.flags != _flags || pf.flags == PF_ALPHA_ONLY || pf.flags == PF_LUMINANCE || pf.flags == PF_BUMP_DUDV) {
      continue;
    }
    // Without an alpha flag the alpha mask is ignored, so an X8R8G8B8 file matches whatever that
    // field holds.
    const bool alphaMatches = _flags == PF_RGB || _masks[3] == pf.a;
    if (_bits == pf.bits && _masks[0] == pf.r && _masks[1] == pf.g && _masks[2] == pf.b && alphaMatches) {
      return pf.format;
    }
  }
  return FORMAT_NONE;
}

}  // namespace

// The size test comes first, so the comparison never reads past a short buffer.
bool isDdsSignature(const uint8_t* _data, size_t _size) { return _size > 127 && std::memcmp(_data, "DDS ", 4) == 0; }

// Validates the header and leaves the reader on the first byte of pixel data. Each rejected header
// ends in a throw from fail, so a returned header has passed all the checks here.
dds_header_c readDdsHeader(byte_reader_c& _in) {
  // Tested before the signature, so a file that is too short reports end of file even if its first
  // bytes are wrong as well.
  if (_in.remaining() < 128) _in.fail(FILE_END_OF_FILE);
  const uint8_t* magic = _in.take(4);
  if (std::memcmp(magic, "DDS ", 4) != 0) _in.fail(FILE_BAD_FORMAT);
  // Offsets into h count from after the signature; the pixel format block at h + 72 is at byte 76
  // of the file.
  const uint8_t* h = _in.take(HEADER_SIZE);
  const uint32_t size = readU32le(h), flags = readU32le(h + 4);
  const uint32_t height = readU32le(h + 8), width = readU32le(h + 12);
  const uint32_t mipCount = readU32le(h + 24);
  const uint32_t pfSize = readU32le(h + 72), pfFlags = readU32le(h + 76), pfFourCC = readU32le(h + 80);
  const uint32_t bits = readU32le(h + 84);
  const uint32_t masks[4] = {readU32le(h + 88), readU32le(h + 92), readU32le(h + 96), readU32le(h + 100)};
  const uint32_t caps = readU32le(h + 104), caps2 = readU32le(h + 108);

  if (size != HEADER_SIZE || (flags & FLAGS_REQUIRED) != FLAGS_REQUIRED || pfSize != 32 || !(caps & CAPS_TEXTURE)) {
    _in.fail(FILE_INVALID_DATA);
  }
  // Checked while still unsigned, so the casts to int below cannot turn a huge value negative.
  if (width == 0 || height == 0 || width > 65536 || height > 65536) _in.fail(FILE_INVALID_DATA);
  dds_header_c header;
  header.width = int(width);
  header.height = int(height);
  if ((pfFlags & PF_FOURCC) && (!isPowerOfTwo(header.width) || !isPowerOfTwo(header.height))) {
    _in.fail(FILE_INVALID_DATA);
  }
  header.mipChain = (caps & CAPS_MIPMAP) != 0;
  if (header.mipChain) {
    // Only a complete chain down to 1x1 is accepted: 256x64 needs 1 + 8 = 9 levels. Without the
    // mipmap capability the stored count is ignored.
    const int expected = 1 + halvingsToOne(std::max(header.width, header.height));
    if (!(caps & CAPS_COMPLEX) || !isPowerOfTwo(header.width) || !isPowerOfTwo(header.height) ||
        !(flags & FLAG_MIPMAP_COUNT) || mipCount != uint32_t(expected)) {
      _in.fail(FILE_INVALID_DATA);
    }
    header.levelCount = expected;
  }
  header.cube = (caps2 & CAPS2_CUBE) != 0;
  // A cube map must have all six faces, and they must be square.
  if (header.cube && ((caps2 & CAPS2_ALL_FACES) != CAPS2_ALL_FACES || width != height)) _in.fail(FILE_INVALID_DATA);

  header.format = selectFormat(pfFlags, pfFourCC, bits, masks);
  if (header.format == FORMAT_NONE) _in.fail(FILE_INVALID_DATA);
  // Bits per pixel in the file, which differ from those in memory for 24-bit files: 24 stored, 32
  // once loaded.
  header.storedBits = isCompressed(header.format) ? getBitsPerPixel(header.format) : int(bits);
  checkImageSize(_in.path, header.width, header.height, getBitsPerPixel(header.format));
  return header;
}

// Counts the last row without padding, so a file ending right after its last pixel is still
// accepted. For 3x2 at 24 bits a row is 9 bytes, padded to 12, giving 12 + 9 = 21. The height must
// be at least 1.
uint64_t getDdsLevelBytes(int _width, int _height, format_e _format, int _storedBits) {
  if (isCompressed(_format)) return getDataSize(_width, _height, _format);
  const uint64_t rowBytes = uint64_t(_width) * uint64_t(_storedBits) / 8;
  const uint64_t padded = (rowBytes + 3) & ~uint64_t(3);
  return rowBytes + uint64_t(_height - 1) * padded;
}

// The image must already have its size and format, since both decide how many bytes are taken. A
// short file throws before any pixel is written.
void readDdsLevel(byte_reader_c& _in, image_c& _image, int _storedBits) {
  const int width = _image.getWidth(), height = _image.getHeight();
  const format_e format = _image.getFormat();
  const uint8_t* data = _in.take(getDdsLevelBytes(width, height, format, _storedBits));
  uint8_t* pixels = _image.getPixels();
  if (!pixels) return;
  if (_image.isCompressed()) {
    std::memcpy(pixels, data, _image.getDataSize());
    return;
  }
  const size_t rowBytes = size_t(width) * _storedBits / 8;
  // File rows are aligned to 4 bytes whatever the row size of the image in memory, so the two
  // strides are kept apart.
  const size_t padded = (rowBytes + 3) & ~size_t(3);
  const size_t stride = _image.getRowSize();
  for (int y = 0; y < height; ++y) {
    const uint8_t* s = data + y * padded;
    uint8_t* d = pixels + y * stride;
    if (_storedBits == 24) {
      // Spreads three bytes over four and sets the unused fourth byte to 0.
      for (int x = 0; x < width; ++x) d[x * 4] = s[x * 3], d[x * 4 + 1] = s[x * 3 + 1], d[x * 4 + 2] = s[x * 3 + 2], d[x * 4 + 3] = 0;
    } else {
      std::memcpy(d, s, rowBytes);
    }
  }
}

// Appends the signature and the 124-byte header, 128 bytes in all. The fields are written strictly
// in order, so adding or dropping one would shift all that follow.
void writeDdsHeader(std::vector<uint8_t>& _out, const image_c& _image, int _levelCount, bool _cube) {
  const format_e format = _image.getFormat();
  const int width = _image.getWidth(), height = _image.getHeight();
  const bool dxt = _image.isCompressed();
  uint32_t flags = FLAGS_REQUIRED | (dxt ? FLAG_LINEAR_SIZE : FLAG_PITCH);
  if (_levelCount > 1) flags |= FLAG_MIPMAP_COUNT;
  // For DXT this is the byte size of the top level, with a side below 4 counted as one block:
  // 64x64 DXT1 gives 8 * 16 * 16 = 2048. Otherwise it is the length of a padded row.
  const uint32_t pitch =
      dxt ? uint32_t((format == FORMAT_DXT1 ? 8 : 16) * std::max(1, width / 4) * std::max(1, height / 4))
          : uint32_t((uint64_t(width) * _image.getBitsPerPixel() / 8 + 3) & ~uint64_t(3));

  _out.insert(_out.end(), {'D', 'D', 'S', ' '});
  putU32le(_out, HEADER_SIZE);
  putU32le(_out, flags);
  putU32le(_out, uint32_t(height));
  putU32le(_out, uint32_t(width));
  putU32le(_out, pitch);
  putU32le(_out, 0);
  putU32le(_out, _levelCount > 1 ? uint32_t(_levelCount) : 0);
  // Eleven zero words bring the pixel format block to header offset 72, where readDdsHeader looks
  // for it.
  for (int i = 0; i < 11; ++i) putU32le(_out, 0);

  putU32le(_out, 32);
  if (dxt) {
    putU32le(_out, PF_FOURCC);
    const char* code = format == FORMAT_DXT1 ? "DXT1" : format == FORMAT_DXT3 ? "DXT3" : "DXT5";
    putU32le(_out, fourCC(code));
    // Fills the bit count and the four masks, which a DXT format does not use.
    for (int i = 0; i < 5; ++i) putU32le(_out, 0);
  } else {
    const pixel_format_c* pf = nullptr;
    for (const pixel_format_c& candidate : PIXEL_FORMATS) {
      if (candidate.format == format) pf = &candidate;
    }
    if (!pf) throw std::invalid_argument(SAVE_DDS_ERROR);
    putU32le(_out, pf->flags);
    putU32le(_out, 0);
    putU32le(_out, pf->bits);
    putU32le(_out, pf->r), putU32le(_out, pf->g), putU32le(_out, pf->b), putU32le(_out, pf->a);
  }
  uint32_t caps = CAPS_TEXTURE;
  if (_levelCount > 1) caps |= CAPS_COMPLEX | CAPS_MIPMAP;
  if (_cube) caps |= CAPS_COMPLEX;
  putU32le(_out, caps);
  // CAPS2_CUBE together with CAPS2_ALL_FACES, the combination readDdsHeader demands of a cube map.
  putU32le(_out, _cube ? 0xFE00 : 0);
  for (int i = 0; i < 3; ++i) putU32le(_out, 0);
}

void writeDdsLevel(std::vector<uint8_t>& _out, const image_c& _image) {
  const uint8_t* pixels = _image.getPixels();
  if (_image.isCompressed()) {
    _out.insert(_out.end(), pixels, pixels + _image.getDataSize());
    return;
  }
  const size_t rowBytes = size_t(_image.getWidth()) * _image.getBitsPerPixel() / 8;
  const size_t padded = (rowBytes + 3) & ~size_t(3);
  const size_t stride = _image.getRowSize();
  for (int y = 0; y < _image.getHeight(); ++y) {
    // Copies only the pixel bytes of a row, leaving out any padding in memory, then pads to the
    // file's own 4-byte alignment.
    _out.insert(_out.end(), pixels + y * stride, pixels + y * stride + rowBytes);
    _out.insert(_out.end(), padded - rowBytes, 0);
  }
}

void readDds(byte_reader_c& _in, image_c& _image) {
  _image.release();
  release_on_failure_c guard(_image);
  const dds_header_c header = readDdsHeader(_in);
  // A single image cannot hold six faces, so cube maps are refused here. A mip chain is accepted,
  // but only its top level is read.
  if (header.cube) _in.fail(FILE_INVALID_DATA);
  _image.create(header.width, header.height, header.format);
  readDdsLevel(_in, _image, header.storedBits);
  // Reached only once the header and the level have both been read; a throw before this leaves the
  // guard unkept.
  guard.keep();
}

void writeDds(const image_c& _image, std::vector<uint8_t>& _out) {
  // An invalid image or one without pixels leaves _out as it was, with no error.
  if (!_image.isValid() || !_image.getPixels()) return;
  // This format has no row in PIXEL_FORMATS; testing it here throws before anything is appended to
  // _out.
  if (_image.getFormat() == FORMAT_Q8W8V8U8) throw std::invalid_argument(SAVE_DDS_ERROR);
  writeDdsHeader(_out, _image, 1, false);
  writeDdsLevel(_out, _image);
}
