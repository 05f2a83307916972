/*
 * Exercises the image readers and writers on byte buffers: small fixture files, files built by
 * hand and files the writers have just produced. Helpers turn each load into something comparable,
 * either a copy of the pixel bytes or a plain number, which is a system error code on refusal or
 * LOADED on success. Tests that damage a file start from a good one and patch a few bytes at known
 * header offsets, so the expected code belongs to that field. Pixel expectations are in memory
 * order, blue, green, red, then alpha or an unused byte. The last test alone goes through a vfs,
 * installing its own and putting the previous one back.
 */
#include <gtest/gtest.h>

#include <boost/filesystem.hpp>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "foundation/fs/buf_file.h"
#include "foundation/fs/vfs.h"
#include "foundation/fs/win32_fs.h"
#include "render/image/dds_file.h"
#include "render/image/image.h"
#include "render/image/image_errors.h"
#include "render/image/image_file.h"
#include "tests/scratch_home.h"

namespace {

// Ends with a slash, so a fixture's name is appended as it is.
const std::string FIXTURES = std::string(VO_TEST_SOURCE_DIR) + "/fixtures/";

// A fixture that cannot be opened gives an empty vector rather than an error, so a wrong name
// shows up later as a failed load. Binary mode keeps Windows from translating line ends or
// stopping at a 0x1A byte, which the PNG signature contains.
std::vector<uint8_t> readFixture(const std::string& _name) {
  std::ifstream in(FIXTURES + _name, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Shares one int with the system codes that errorCodeOf returns, so it must stay a value none of
// the expected codes takes.
const int LOADED = 1 << 30;

// The system code a reader error carries, or LOADED when the call succeeded.
int errorCodeOf(const std::vector<uint8_t>& _bytes, image_c& _image) {
  // Only file errors become a code; another exception type passes through and fails the test. The
  // caller keeps _image, so it can also check what a failed load left in it.
  try {
    _image.loadFromMemory(_bytes.data(), _bytes.size(), "test");
  } catch (const boost::filesystem::filesystem_error& e) {
    return e.code().value();
  }
  return LOADED;
}

// Puts an expected error kind into the same numbers errorCodeOf returns, so that the two can be
// compared directly.
int codeOf(fs_error_e _kind) { return fsErrorCode(_kind); }

// Copies getDataSize() bytes as they lie in memory, so unused fourth bytes are part of what is
// compared.
std::vector<uint8_t> pixelsOf(const image_c& _image) {
  const uint8_t* p = _image.getPixels();
  return std::vector<uint8_t>(p, p + _image.getDataSize());
}

// The type check is an EXPECT because gtest's ASSERT macros return void and cannot be used in a
// function that returns a value. After a wrong type the image is still handed back; a file error
// leaves here as an exception and fails the test.
image_c load(const std::string& _fixture, image_base_c::type_e _expected) {
  const std::vector<uint8_t> bytes = readFixture(_fixture);
  image_c image;
  EXPECT_EQ(image.loadFromMemory(bytes.data(), bytes.size(), _fixture), _expected) << _fixture;
  return image;
}

// An image of the given format whose bytes count up, so that every byte is checked.
image_c pattern(int _w, int _h, format_e _format) {
  // The step of 37 is odd, so the values run through all 256 before one repeats: bytes 0, 1 and 7
  // are 11, 48 and 14 (270 - 256). Swapped channels or shifted rows therefore show up in a
  // comparison.
  image_c image(_w, _h, _format);
  uint8_t* p = image.getPixels();
  for (size_t i = 0; i < image.getDataSize(); ++i) p[i] = uint8_t(i * 37 + 11);
  return image;
}

}  // namespace

TEST(ImageFile, RecognitionByContent) {
  // Rows in pairs mark the limits: a BMP needs its whole 14-byte file header, not just the two
  // letters, and a JPEG needs the JFIF marker 0xE0, the same bytes with 0xE1 being unknown. The
  // empty row checks that a size of 0 is accepted as a question.
  const struct {
    std::vector<uint8_t> start;
    image_base_c::type_e type;
  } rows[] = {
      {{'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, image_base_c::TYPE_BMP},
      {{'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, image_base_c::TYPE_NONE},  // 13 bytes
      {{'8', 'B', 'P', 'S'}, image_base_c::TYPE_PSD},
      {{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}, image_base_c::TYPE_PNG},
      {{0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0}, image_base_c::TYPE_JPEG},
      {{0xFF, 0xD8, 0xFF, 0xE1, 0, 16, 'J', 'F', 'I', 'F', 0}, image_base_c::TYPE_NONE},
      {{'G', 'I', 'F', '8', '9', 'a'}, image_base_c::TYPE_NONE},
      {{}, image_base_c::TYPE_NONE},
  };
  for (const auto& r : rows) EXPECT_EQ(recogniseImageFile(r.start.data(), r.start.size()), r.type);
  // A DDS file starts with 4 bytes of magic and a 124-byte header. 128 bytes are thus the least
  // that is recognised, even with the rest zero, and 127 are not.
  std::vector<uint8_t> dds(128, 0);
  std::memcpy(dds.data(), "DDS ", 4);
  EXPECT_EQ(recogniseImageFile(dds.data(), dds.size()), image_base_c::TYPE_DDS);
  EXPECT_EQ(recogniseImageFile(dds.data(), 127), image_base_c::TYPE_NONE);

  // The same rule seen from a full load: content no reader recognises is bad_format, whereas a
  // recognised file with wrong fields is invalid_data.
  image_c image;
  EXPECT_EQ(errorCodeOf(readFixture("exif.jpg"), image), codeOf(bad_format));
}

// Case does not matter, and an extension that is unknown or absent falls back to PNG. A dot in a
// directory name is no extension, so "dir.bmp/file" is PNG too.
TEST(ImageFile, ChoiceByExtension) {
  const struct {
    const char* path;
    image_base_c::type_e type;
  } rows[] = {
      {"a/b.bmp", image_base_c::TYPE_BMP},   {"x.PSD", image_base_c::TYPE_PSD},
      {"x.JPG", image_base_c::TYPE_JPEG},    {"x.jpeg", image_base_c::TYPE_JPEG},
      {"x.Dds", image_base_c::TYPE_DDS},     {"x.png", image_base_c::TYPE_PNG},
      {"x.tga", image_base_c::TYPE_PNG},     {"noextension", image_base_c::TYPE_PNG},
      {"dir.bmp/file", image_base_c::TYPE_PNG},
  };
  for (const auto& r : rows) EXPECT_EQ(imageTypeOfPath(r.path), r.type) << r.path;
}

TEST(ImageFile, BmpFixtures) {
  // RLE8 with a colour table: runs, a padded literal, a delta, a run past the row end not drawn.
  image_c rle8 = load("rle8.bmp", image_base_c::TYPE_BMP);
  ASSERT_EQ(rle8.getFormat(), FORMAT_X8R8G8B8);
  // Gives one grey byte for an 8-bit image, otherwise 0xRRGGBB put together from the bytes blue,
  // green, red. The fourth byte is dropped, so a test that cares about it has to read it
  // separately.
  auto px = [](const image_c& _i, int _x, int _y) {
    const uint8_t* p = _i.getPixels() + _y * _i.getRowSize() + _x * _i.getBitsPerPixel() / 8;
    return _i.getBitsPerPixel() == 8 ? uint32_t(p[0]) : uint32_t(p[2] << 16 | p[1] << 8 | p[0]);
  };
  const uint32_t k = 0, r = 0xFF0000, g = 0x00FF00, b = 0x0000FF;
  const uint32_t expected[4][6] = {{k, k, k, k, k, k}, {g, g, g, g, g, g}, {k, k, r, r, k, k}, {r, r, r, g, b, g}};
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 6; ++x) EXPECT_EQ(px(rle8, x, y), expected[y][x]) << x << "," << y;
  }

  // RLE4, grey table: absolute blocks of 3 (no pad) and 5 (one pad byte).
  image_c rle4 = load("rle4.bmp", image_base_c::TYPE_BMP);
  ASSERT_EQ(rle4.getFormat(), FORMAT_L8);
  // A 4-bit grey index n becomes n x 17, which takes 15 to 255. The last three pixels of the first
  // row are expected to stay 0.
  EXPECT_EQ(pixelsOf(rle4), (std::vector<uint8_t>{6 * 17, 7 * 17, 8 * 17, 9 * 17, 10 * 17, 0, 0, 0,  //
                                                   17, 34, 51, 68, 85, 68, 85, 68}));

  // 16-bit fields without an exact format scale 4-bit values by 255 / 15.
  image_c bf16 = load("bitfield16.bmp", image_base_c::TYPE_BMP);
  ASSERT_EQ(bf16.getFormat(), FORMAT_X8R8G8B8);
  EXPECT_EQ(px(bf16, 0, 1), 0xFF0000u);
  EXPECT_EQ(px(bf16, 1, 1), 0x00FF00u);
  EXPECT_EQ(px(bf16, 2, 1), 0x0000FFu);
  // The 4-bit value 8 becomes 8 x 255 / 15 = 136, which is 0x88.
  EXPECT_EQ(px(bf16, 3, 1), 0x888888u);
  // px drops the fourth byte, so it is read here by hand, for the first pixel of row 1: it must be
  // 0.
  EXPECT_EQ(bf16.getPixels()[bf16.getRowSize() + 3], 0);

  // 10-bit fields keep their top 8 bits unscaled.
  image_c bf32 = load("bitfield32.bmp", image_base_c::TYPE_BMP);
  // Dropping the low two bits takes 1023 to 0xFF, 512 to 0x80 and 252 to 0x3F.
  EXPECT_EQ(px(bf32, 0, 0), 0xFF803Fu);

  // The colour table decides the format: a table of greys alone gives an 8-bit image, while one
  // with a real colour, as in the next fixture, gives 32 bits.
  image_c mono = load("mono.bmp", image_base_c::TYPE_BMP);
  EXPECT_EQ(mono.getFormat(), FORMAT_L8);
  EXPECT_EQ(pixelsOf(mono), (std::vector<uint8_t>{0, 255, 0, 255, 0, 255}));
  image_c colour = load("mono_colour.bmp", image_base_c::TYPE_BMP);
  EXPECT_EQ(colour.getFormat(), FORMAT_X8R8G8B8);
  EXPECT_EQ(px(colour, 1, 0), 0xFF8000u);

  image_c top = load("topdown24.bmp", image_base_c::TYPE_BMP);
  // Each 3-byte pixel is widened to four bytes, the added one being 0.
  EXPECT_EQ(pixelsOf(top), (std::vector<uint8_t>{1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 0}));
}

namespace {

// Writes the low _bytes bytes of _v, lowest first, as BMP fields are stored; higher bits are
// dropped. _bytes may be 4 at most, since a shift by 32 or more is undefined for a 32-bit value.
void putLe(std::vector<uint8_t>& _b, uint32_t _v, int _bytes) {
  for (int i = 0; i < _bytes; ++i) _b.push_back(uint8_t(_v >> (8 * i)));
}

// A BMP with a 40-byte header, one row of pixels, the given extra bytes between the header and the
// data (masks or a colour table) and nothing else.
std::vector<uint8_t> oneRowBmp(int _width, int _bits, uint32_t _compression, const std::vector<uint8_t>& _extra,
                               const std::vector<uint8_t>& _row) {
  std::vector<uint8_t> b = {'B', 'M'};
  // The pixels follow the extra bytes at once: with three 4-byte masks the offset is 14 + 40 + 12
  // = 66, with no extra bytes 54, which leaves no gap where a colour table could be.
  const uint32_t offset = 14 + 40 + uint32_t(_extra.size());
  putLe(b, offset + uint32_t(_row.size()), 4);
  putLe(b, 0, 4);
  putLe(b, offset, 4);
  putLe(b, 40, 4);
  putLe(b, uint32_t(_width), 4);
  putLe(b, 1, 4);
  putLe(b, 1, 2);
  putLe(b, uint32_t(_bits), 2);
  putLe(b, _compression, 4);
  for (int i = 0; i < 5; ++i) putLe(b, 0, 4);  // image size, resolutions, colours used and important
  b.insert(b.end(), _extra.begin(), _extra.end());
  // The row goes in as given. BMP rows fill whole groups of 4 bytes, so the caller adds the
  // padding, as in {0xB0, 0, 0, 0} for 8 one-bit pixels.
  b.insert(b.end(), _row.begin(), _row.end());
  return b;
}

}  // namespace

// With no room for a colour table, 1- and 4-bit images take the grey ramp i × 255 / (n − 1).
// Masks whose maximum does not divide 255 scale by × 255 / maximum with integer division.
TEST(ImageFile, BmpGreyRampsAndUnevenBitFields) {
  image_c image;
  // 0xB0 is 10110000 in binary, leftmost pixel in the highest bit. With n = 2 the ramp is 0 and
  // 255, which gives 255, 0, 255, 255 and four zeros.
  std::vector<uint8_t> mono = oneRowBmp(8, 1, 0, {}, {0xB0, 0, 0, 0});
  ASSERT_EQ(errorCodeOf(mono, image), LOADED);
  ASSERT_EQ(image.getFormat(), FORMAT_L8);
  EXPECT_EQ(pixelsOf(image), (std::vector<uint8_t>{255, 0, 255, 255, 0, 0, 0, 0}));

  // The high half of a byte is the left pixel, so 0x5F, 0x1A holds 5, 15, 1, 10. With n = 16 the
  // ramp is i x 17: 85, 255, 17, 170. The two zero bytes are padding.
  std::vector<uint8_t> nibbles = oneRowBmp(4, 4, 0, {}, {0x5F, 0x1A, 0, 0});
  ASSERT_EQ(errorCodeOf(nibbles, image), LOADED);
  ASSERT_EQ(image.getFormat(), FORMAT_L8);
  EXPECT_EQ(pixelsOf(image), (std::vector<uint8_t>{85, 255, 17, 170}));

  // Red 3 bits (maximum 7), green 6 bits (63), blue 7 bits (127).
  std::vector<uint8_t> masks;
  putLe(masks, 0xE000, 4);
  putLe(masks, 0x1F80, 4);
  putLe(masks, 0x007F, 4);
  // Red 3 gives 3 x 255 / 7 = 109, green 5 gives 1275 / 63 = 20 and blue 100 gives 25500 / 127 =
  // 200, each rounded down. The second pixel, 0xFFFF, has each field at its maximum and must reach
  // exactly 255.
  const uint32_t pixel = (3u << 13) | (5u << 7) | 100u;
  std::vector<uint8_t> row;
  putLe(row, pixel, 2);
  putLe(row, 0xFFFF, 2);
  // Compression 3 is the bit field kind, which takes its masks from the bytes after the header in
  // the order red, green, blue.
  std::vector<uint8_t> fields = oneRowBmp(2, 16, 3, masks, row);
  ASSERT_EQ(errorCodeOf(fields, image), LOADED);
  ASSERT_EQ(image.getFormat(), FORMAT_X8R8G8B8);
  EXPECT_EQ(pixelsOf(image), (std::vector<uint8_t>{200, 20, 109, 0, 255, 255, 255, 0}));
}

TEST(ImageFile, BmpRefusals) {
  std::vector<uint8_t> rle = readFixture("rle8.bmp");
  const int32_t negative = -4;
  // Byte 22 is the height field. A negative height means rows from the top down, which is refused
  // together with run-length compression.
  std::memcpy(&rle[22], &negative, 4);
  image_c image;
  EXPECT_EQ(errorCodeOf(rle, image), codeOf(invalid_data));

  std::vector<uint8_t> offset = readFixture("topdown24.bmp");
  // Bytes 10 to 13 hold the offset of the pixel data; 13 would place it inside the 14-byte file
  // header.
  offset[10] = 13;
  EXPECT_EQ(errorCodeOf(offset, image), codeOf(invalid_data));

  // A width whose rows could not fit in any file: end of file, not an overflow.
  std::vector<uint8_t> wide = readFixture("topdown24.bmp");
  const int32_t huge = 0x7FFFFFFF;
  // Byte 18 is the width field. At 3 bytes a pixel this row needs 6,442,450,941 bytes, more than
  // 32 bits can count, so a wrapped size would look small enough to read.
  std::memcpy(&wide[18], &huge, 4);
  EXPECT_EQ(errorCodeOf(wide, image), codeOf(end_of_file));
  // A failed load must leave no half-made image behind.
  EXPECT_FALSE(image.isValid());

  // A compressed image asking for more memory than any texture needs.
  std::vector<uint8_t> bomb = readFixture("rle8.bmp");
  const int32_t side = 20000;
  std::memcpy(&bomb[18], &side, 4);
  std::memcpy(&bomb[22], &side, 4);
  // 400 million pixels go past the reader's limit. The length of a run-length file says little
  // about its size in pixels, so this is refused as invalid data, not as a short file like the
  // wide one above.
  EXPECT_EQ(errorCodeOf(bomb, image), codeOf(invalid_data));

  std::vector<uint8_t> bits = readFixture("topdown24.bmp");
  // Byte 28 is the low byte of the bits per pixel, and 7 is no BMP depth.
  bits[28] = 7;
  EXPECT_EQ(errorCodeOf(bits, image), codeOf(invalid_data));
}

TEST(ImageFile, PsdFixtures) {
  image_c packed = load("packbits.psd", image_base_c::TYPE_PSD);
  ASSERT_EQ(packed.getFormat(), FORMAT_A8R8G8B8);
  // PSD keeps each channel as a plane of its own; the reader weaves them into blue 30, green 10,
  // red 200, alpha 128. Only the first two pixels are compared.
  EXPECT_EQ(std::vector<uint8_t>(packed.getPixels(), packed.getPixels() + 8),
            (std::vector<uint8_t>{30, 10, 200, 128, 30, 11, 200, 128}));

  image_c five = load("five_channels.psd", image_base_c::TYPE_PSD);
  // The planes 1 2, 3 4, 5 6 and 100 200 become red, green, blue and alpha; the fifth channel
  // leaves no trace in the result.
  EXPECT_EQ(pixelsOf(five), (std::vector<uint8_t>{5, 3, 1, 100, 6, 4, 2, 200}));

  // A PackBits row that decodes to more than the width is a short file.
  std::vector<uint8_t> bad = readFixture("packbits.psd");
  // As a PackBits count, 0x7F announces 128 literal bytes.
  bad[bad.size() - 2] = 0x7F;
  image_c image;
  EXPECT_EQ(errorCodeOf(bad, image), codeOf(end_of_file));

  std::vector<uint8_t> version = readFixture("packbits.psd");
  // The version is a big-endian 16-bit number after the 4-byte signature, so byte 5 is its low
  // half. Another version counts as another format, hence bad_format and not invalid_data.
  version[5] = 2;
  EXPECT_EQ(errorCodeOf(version, image), codeOf(bad_format));
}

TEST(ImageFile, PngFixtures) {
  // Grey below 8 bits with a transparent value: expanded to 8 bits, the transparency dropped.
  image_c grey = load("grey2_trns.png", image_base_c::TYPE_PNG);
  ASSERT_EQ(grey.getFormat(), FORMAT_L8);
  // Two-bit values are spread over the full range by 255 / 3 = 85.
  EXPECT_EQ(pixelsOf(grey), (std::vector<uint8_t>{0, 85, 170, 255}));

  image_c palette = load("palette.png", image_base_c::TYPE_PNG);
  ASSERT_EQ(palette.getFormat(), FORMAT_X8R8G8B8);
  // Palette entries are resolved to colours: red, green and blue pixels, each with a fourth byte
  // of 0.
  EXPECT_EQ(pixelsOf(palette), (std::vector<uint8_t>{0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0}));

  image_c deep = load("rgba16.png", image_base_c::TYPE_PNG);
  // Each 16-bit sample comes down to one byte: red 0x12, green 0x56, blue 0x9A, alpha 0xDE.
  EXPECT_EQ(pixelsOf(deep), (std::vector<uint8_t>{0x9A, 0x56, 0x12, 0xDE}));

  image_c ga = load("grey_alpha.png", image_base_c::TYPE_PNG);
  ASSERT_EQ(ga.getFormat(), FORMAT_A8R8G8B8);
  // There is no grey format with alpha among the results here: the grey value is repeated in the
  // three colours and the alpha kept beside it.
  EXPECT_EQ(pixelsOf(ga), (std::vector<uint8_t>{10, 10, 10, 20, 30, 30, 30, 40}));
}

TEST(ImageFile, DdsFixtures) {
  image_c image;
  EXPECT_EQ(errorCodeOf(readFixture("mip_count_wrong.dds"), image), codeOf(invalid_data));

  // A cube map is a texture, not an image.
  image_c face(4, 4, FORMAT_L8);
  face.fill(bgra_c(1, 1, 1, 1));
  std::vector<uint8_t> cube;
  writeDdsHeader(cube, face, 1, true);
  // All six faces are written so that the file is complete; the refusal then comes from its being
  // a cube map, not from missing data.
  for (int f = 0; f < 6; ++f) writeDdsLevel(cube, face);
  EXPECT_EQ(errorCodeOf(cube, image), codeOf(invalid_data));

  image_c rgb = load("rgb24.dds", image_base_c::TYPE_DDS);
  ASSERT_EQ(rgb.getFormat(), FORMAT_X8R8G8B8);
  EXPECT_EQ(pixelsOf(rgb), (std::vector<uint8_t>{1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0,  //
                                                  21, 22, 23, 0, 24, 25, 26, 0, 27, 28, 29, 0}));
}

TEST(ImageFile, TruncatedFilesFailCleanly) {
  const char* fixtures[] = {"rle8.bmp",      "rle4.bmp",        "bitfield16.bmp", "bitfield32.bmp",
                            "mono.bmp",      "topdown24.bmp",   "packbits.psd",   "five_channels.psd",
                            "grey2_trns.png", "palette.png",    "rgba16.png",     "grey_alpha.png",
                            "rgb24.dds"};
  std::vector<std::vector<uint8_t>> files;
  for (const char* f : fixtures) files.push_back(readFixture(f));
  // Files made by the writers, JPEG among them.
  for (image_base_c::type_e type : {image_base_c::TYPE_JPEG, image_base_c::TYPE_PNG, image_base_c::TYPE_DDS}) {
    std::vector<uint8_t> out;
    // The odd size, 9 x 7, fits neither the 8 x 8 blocks of a JPEG nor a multiple of four.
    pattern(9, 7, FORMAT_X8R8G8B8).saveToMemory(out, type, 0.9f, "made");
    files.push_back(out);
  }
  for (const std::vector<uint8_t>& whole : files) {
    ASSERT_FALSE(whole.empty());
    // The cuts fall at nothing, inside a signature, right after the 8-byte PNG signature and the
    // 14-byte BMP file header, inside the headers, halfway, and one byte before the end. The last
    // one means that even a single lost byte has to be noticed.
    for (size_t length : {size_t(0), size_t(1), size_t(8), size_t(14), size_t(30), whole.size() / 2,
                          whole.size() - 1}) {
      // A length that reaches the whole file cuts nothing, and such a file would load.
      if (length >= whole.size()) continue;
      std::vector<uint8_t> cut(whole.begin(), whole.begin() + length);
      // Starts as a valid image, so the check below proves that the failed load cleared it.
      image_c image(2, 2, FORMAT_L8);
      EXPECT_NE(errorCodeOf(cut, image), LOADED) << length << " of " << whole.size();
      EXPECT_FALSE(image.isValid());
    }
  }
}

TEST(ImageFile, RoundTripEveryWritableFormat) {
  const format_e formats[] = {FORMAT_L8,       FORMAT_A8,       FORMAT_X8R8G8B8, FORMAT_A8R8G8B8,
                              FORMAT_R5G6B5,   FORMAT_X1R5G5B5, FORMAT_A1R5G5B5, FORMAT_X4R4G4B4,
                              FORMAT_A4R4G4B4, FORMAT_DXT1,     FORMAT_DXT3,     FORMAT_DXT5,
                              FORMAT_V8U8,     FORMAT_Q8W8V8U8};
  const image_base_c::type_e types[] = {image_base_c::TYPE_BMP, image_base_c::TYPE_PSD, image_base_c::TYPE_PNG,
                                        image_base_c::TYPE_JPEG, image_base_c::TYPE_DDS};
  for (format_e format : formats) {
    // 8 x 4 pixels are two whole 4 x 4 blocks, so the DXT formats have no partly filled block.
    const image_c source = pattern(8, 4, format);
    for (image_base_c::type_e type : types) {
      // Relies on the order of format_e: the 16-bit colour formats must stay together between
      // these two.
      const bool direct16 = format >= FORMAT_R5G6B5 && format <= FORMAT_A4R4G4B4;
      // What the file holds: the format itself, or the 32-bit copy the writer converts to.
      format_e stored = source.hasAlpha() ? FORMAT_A8R8G8B8 : FORMAT_X8R8G8B8;
      // Later lines override earlier ones, so their order matters. R5G6B5 starts as X8R8G8B8 and
      // stays so for PNG, but becomes R5G6B5 again for BMP. A4R4G4B4 starts as A8R8G8B8 and loses
      // its alpha for JPEG. DDS comes last because it keeps the source format whatever was chosen
      // before.
      if (format == FORMAT_L8 || format == FORMAT_X8R8G8B8 || format == FORMAT_A8R8G8B8) stored = format;
      if (type == image_base_c::TYPE_BMP && direct16) stored = format;
      if (type == image_base_c::TYPE_JPEG && stored == FORMAT_A8R8G8B8) stored = FORMAT_X8R8G8B8;
      if (type == image_base_c::TYPE_DDS) stored = format;
      // DDS refuses only Q8W8V8U8. The other writers refuse A8 and V8U8, which have no conversion
      // to 32 bits, yet take Q8W8V8U8 by converting it.
      const bool refused = type == image_base_c::TYPE_DDS ? format == FORMAT_Q8W8V8U8
                                                          : (format == FORMAT_A8 || format == FORMAT_V8U8);

      std::vector<uint8_t> bytes;
      if (refused) {
        EXPECT_THROW(source.saveToMemory(bytes, type, 1.0f, "x"), std::invalid_argument) << format << " " << type;
        continue;
      }
      source.saveToMemory(bytes, type, 1.0f, "x");
      image_c back;
      ASSERT_EQ(back.loadFromMemory(bytes.data(), bytes.size(), "x"), type) << format << " " << type;
      ASSERT_EQ(back.getFormat(), stored) << format << " " << type;
      ASSERT_EQ(back.getWidth(), 8);
      ASSERT_EQ(back.getHeight(), 4);

      // The wanted pixels come from the image's own conversion, so this checks that the file adds
      // no change of its own, not that the conversion is right.
      const image_c expected(source, stored, 0.75f);
      const std::vector<uint8_t> want = pixelsOf(expected), got = pixelsOf(back);
      for (size_t i = 0; i < want.size(); ++i) {
        // X8R8G8B8 read from PSD and JPEG leaves the fourth byte open; JPEG is lossy.
        if (stored == FORMAT_X8R8G8B8 && i % 4 == 3) continue;
        if (type == image_base_c::TYPE_JPEG) continue;
        ASSERT_EQ(got[i], want[i]) << format << " " << type << " byte " << i;
      }
    }
  }
}

// A PNG encoded with a check runs it before every band of 64 rows and gives the same file; what
// the check throws stops the encoding there and passes on.
TEST(ImageFile, PngEncodingChecksEveryBandOfRowsAndStopsAtWhatTheCheckThrows) {
  // The bands are the height divided by 64, rounded up: 64 rows make one, 65 make two, and 200
  // make three full ones and a rest of 8 rows.
  const struct {
    int height, bands;
  } sizes[] = {{1, 1}, {63, 1}, {64, 1}, {65, 2}, {128, 2}, {200, 4}};
  for (format_e format : {FORMAT_L8, FORMAT_X8R8G8B8, FORMAT_R5G6B5}) {
    for (const auto& size : sizes) {
      SCOPED_TRACE(std::to_string(format) + ", " + std::to_string(size.height) + " rows");
      const image_c source = pattern(5, size.height, format);
      std::vector<uint8_t> plain, checked;
      source.saveToMemory(plain, image_base_c::TYPE_PNG, 1.0f, "x.png");
      int checks = 0;
      source.savePngToMemory(checked, "x.png", [&] { ++checks; });
      EXPECT_EQ(size.bands, checks);
      EXPECT_EQ(plain, checked);
      // Stops at each band in turn. The count must equal the stopping band exactly: a higher one
      // would mean that encoding went on after the exception.
      for (int stop = 1; stop <= size.bands; ++stop) {
        checks = 0;
        std::vector<uint8_t> bytes;
        EXPECT_THROW(source.savePngToMemory(bytes, "x.png",
                                            [&] {
                                              if (++checks == stop) throw std::runtime_error("stop");
                                            }),
                     std::runtime_error);
        EXPECT_EQ(stop, checks);
      }
    }
  }
}

TEST(ImageFile, JpegKeepsASmoothImageClose) {
  image_c image(16, 16, FORMAT_X8R8G8B8);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      uint8_t* p = image.getPixels() + (y * 16 + x) * 4;
      // Blue runs from 0 to 120 across and green from 100 to 160 down, with red constant. Gentle
      // slopes like these lose little in JPEG, which is what makes a tolerance of 6 workable.
      p[0] = uint8_t(x * 8), p[1] = uint8_t(100 + y * 4), p[2] = 180, p[3] = 0;
    }
  }
  std::vector<uint8_t> bytes;
  image.saveToMemory(bytes, image_base_c::TYPE_JPEG, 0.95f, "x.jpg");
  image_c back;
  ASSERT_EQ(back.loadFromMemory(bytes.data(), bytes.size(), "x.jpg"), image_base_c::TYPE_JPEG);
  for (int i = 0; i < 16 * 16 * 4; ++i) {
    if (i % 4 != 3) {
      EXPECT_NEAR(back.getPixels()[i], image.getPixels()[i], 6) << i;
    }
  }

  image_c grey(5, 3, FORMAT_L8);
  grey.fill(bgra_c(90, 90, 90, 0));
  bytes.clear();
  grey.saveToMemory(bytes, image_base_c::TYPE_JPEG, 0.5f, "g.jpg");
  back.loadFromMemory(bytes.data(), bytes.size(), "g.jpg");
  EXPECT_EQ(back.getFormat(), FORMAT_L8);
  EXPECT_NEAR(back.getPixels()[7], 90, 2);

  // A damaged stream is reported with the library's message.
  bytes.resize(bytes.size() / 2);
  try {
    back.loadFromMemory(bytes.data(), bytes.size(), "g.jpg");
    ADD_FAILURE();
  } catch (const boost::filesystem::filesystem_error& e) {
    // The text is libjpeg's own, so this also proves that the library's message reaches the
    // exception instead of a general one.
    EXPECT_NE(std::string(e.what()).find("Premature end of input file"), std::string::npos) << e.what();
  }
}

TEST(ImageFile, WritersHonourViewPadding) {
  image_c parent = pattern(8, 6, FORMAT_X8R8G8B8);
  // The view's rows are 4 pixels wide but lie 8 pixels apart in the parent. A writer that stepped
  // by the width would take the parent's next pixels for the second row; the packed copy has no
  // such gap, so equal files show that the row size was used.
  const sub_image_c view(parent, 2, 1, 4, 3);
  const image_c packed(view);
  for (image_base_c::type_e type : {image_base_c::TYPE_BMP, image_base_c::TYPE_PSD, image_base_c::TYPE_PNG,
                                    image_base_c::TYPE_DDS, image_base_c::TYPE_JPEG}) {
    std::vector<uint8_t> fromView, fromCopy;
    view.saveToMemory(fromView, type, 1.0f, "v");
    packed.saveToMemory(fromCopy, type, 1.0f, "v");
    EXPECT_EQ(fromView, fromCopy) << type;
  }
}

TEST(ImageFile, DdsRefusesQ8W8V8U8AndSkipsInvalidImages) {
  image_c q = pattern(2, 2, FORMAT_Q8W8V8U8);
  std::vector<uint8_t> bytes;
  try {
    q.saveToMemory(bytes, image_base_c::TYPE_DDS, 1.0f, "q.dds");
    ADD_FAILURE();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), SAVE_DDS_ERROR);
  }
  image_c empty;
  empty.saveToMemory(bytes, image_base_c::TYPE_DDS, 1.0f, "e.dds");
  empty.saveToMemory(bytes, image_base_c::TYPE_BMP, 1.0f, "e.bmp");
  // Covers all three calls: the refused save must have left nothing in the buffer, and saving an
  // invalid image writes nothing and does not throw.
  EXPECT_TRUE(bytes.empty());
}

TEST(ImageFile, ThroughTheFileSystem) {
  win32_fs_c fs;
  // fs is a local object, so the previous file system is kept here and put back at the end, before
  // later tests could use a destroyed one.
  vfs_c* previous = vfs_c::getCurrent();
  vfs_c::setCurrent(&fs);
  const boost::filesystem::path scratch = boost::filesystem::path(testScratchDir()) / "scratch_files";
  boost::filesystem::create_directories(scratch);

  const image_c source = pattern(5, 3, FORMAT_A8R8G8B8);
  const std::string path = (scratch / "saved.BMP").string();
  // TYPE_NONE leaves the choice to the path, and the upper-case extension makes it a BMP, as the
  // load further down confirms.
  source.save(path.c_str(), image_base_c::TYPE_NONE, 1.0f);
  image_c back(path.c_str());
  EXPECT_EQ(back.getFormat(), FORMAT_A8R8G8B8);
  EXPECT_EQ(pixelsOf(back), pixelsOf(source));

  // Loading from an open file restores its read position.
  ibuf_file_c file(path);
  // A position in the middle shows that load reads the file from its start wherever the caller
  // stood, then goes back to 7.
  file.seek(7, 0);
  image_c again;
  EXPECT_EQ(again.load(file), image_base_c::TYPE_BMP);
  EXPECT_EQ(file.tell(), 7);

  EXPECT_THROW(image_c((scratch / "missing.png").string().c_str()), boost::filesystem::filesystem_error);
  boost::filesystem::remove_all(scratch);
  vfs_c::setCurrent(previous);
}
