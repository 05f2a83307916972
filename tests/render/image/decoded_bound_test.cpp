// The pixel bound of the image readers counts the pixels the game decodes a file into (32 bits),
// not the bits the file stores: a grey PNG is expanded fourfold before it is compressed.

#include <gtest/gtest.h>

#include <boost/filesystem/exception.hpp>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "foundation/fs/load_limits.h"
#include "foundation/fs/vfs.h"
#include "render/image/image.h"
#include "render/image/image_file_error.h"
#include "render/image/texture_image.h"
#include "tests/peak_memory.h"

namespace {

void putBe32(std::vector<uint8_t>& _out, uint32_t _value) {
  for (int shift = 24; shift >= 0; shift -= 8) _out.push_back(uint8_t(_value >> shift));
}

void chunk(std::vector<uint8_t>& _out, const char* _type, const std::vector<uint8_t>& _body) {
  putBe32(_out, uint32_t(_body.size()));
  const size_t start = _out.size();
  _out.insert(_out.end(), _type, _type + 4);
  _out.insert(_out.end(), _body.begin(), _body.end());
  putBe32(_out, uint32_t(crc32(0, _out.data() + start, uInt(_out.size() - start))));
}

// A black PNG of _width x _height pixels of 8 bits, grey (colour type 0) or RGB (2), deflated row by
// row so that a huge one costs little memory to make.
std::vector<uint8_t> blackPng(uint32_t _width, uint32_t _height, int _colourType) {
  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  std::vector<uint8_t> header;
  putBe32(header, _width);
  putBe32(header, _height);
  header.insert(header.end(), {8, uint8_t(_colourType), 0, 0, 0});
  chunk(out, "IHDR", header);

  const size_t rowBytes = 1 + size_t(_width) * (_colourType == 2 ? 3 : 1);
  const std::vector<uint8_t> row(rowBytes, 0);  // filter 0, black pixels
  z_stream z{};
  if (deflateInit(&z, 9) != Z_OK) std::abort();
  std::vector<uint8_t> compressed;
  std::vector<uint8_t> buffer(1 << 16);
  for (uint32_t y = 0; y <= _height; ++y) {
    const bool last = y == _height;
    z.next_in = last ? nullptr : const_cast<uint8_t*>(row.data());
    z.avail_in = last ? 0 : uInt(row.size());
    int result = Z_OK;
    do {
      z.next_out = buffer.data();
      z.avail_out = uInt(buffer.size());
      result = deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
      compressed.insert(compressed.end(), buffer.data(), buffer.data() + (buffer.size() - z.avail_out));
    } while (z.avail_out == 0 || (last && result != Z_STREAM_END));
  }
  deflateEnd(&z);
  chunk(out, "IDAT", compressed);
  chunk(out, "IEND", {});
  return out;
}

bool loads(const std::vector<uint8_t>& _file) {
  image_c image;
  try {
    image.loadFromMemory(_file.data(), _file.size(), "levels/demo/ground.png");
  } catch (const boost::filesystem::filesystem_error& _error) {
    EXPECT_EQ(fsErrorCode(invalid_data), _error.code().value());
    return false;
  }
  return true;
}

// What loading _file charges to a fresh budget; the error's text in _error when it fails.
uint64_t charged(const std::vector<uint8_t>& _file, const char* _path, std::string* _error = nullptr) {
  startDecodedBudget();
  image_c image;
  try {
    image.loadFromMemory(_file.data(), _file.size(), _path);
  } catch (const boost::filesystem::filesystem_error& _failure) {
    if (_error) *_error = _failure.what();
  }
  const uint64_t spent = getDecodedSpent();
  stopDecodedBudget();
  return spent;
}

}  // namespace

// Under a bound of 4 MiB: 1024 x 1024 pixels fill it at 32 bits, grey or not; a row more, or a
// grey 2048 x 2048 image (4 MiB at the 8 bits the file stores, 16 MiB decoded), is refused.
TEST(DecodedImageBound, GreyImagesCountTheirExpandedPixels) {
  const size_t saved = getMaxImageBytes();
  setMaxImageBytes(size_t(4) << 20);
  struct row_s {
    uint32_t width, height;
    int colourType;
    bool loads;
  } const rows[] = {
      {1024, 1024, 0, true},  {1024, 1024, 2, true},   {1024, 1025, 0, false},
      {1025, 1024, 2, false}, {2048, 2048, 0, false},  {2048, 512, 0, true},
  };
  for (const row_s& row : rows) {
    SCOPED_TRACE(std::to_string(row.width) + " x " + std::to_string(row.height) + " type " +
                 std::to_string(row.colourType));
    EXPECT_EQ(row.loads, loads(blackPng(row.width, row.height, row.colourType)));
  }
  setMaxImageBytes(saved);
}

// The same for grey BMP and PSD files: 1024 x 1024 fills 4 MiB decoded, 2048 x 1024 does not
// (2 MiB at the file's 8 bits).
TEST(DecodedImageBound, GreyBmpAndPsdFilesCountTheirExpandedPixels) {
  const size_t saved = getMaxImageBytes();
  for (image_c::type_e type : {image_c::TYPE_BMP, image_c::TYPE_PSD}) {
    for (int width : {1024, 2048}) {
      SCOPED_TRACE(std::to_string(int(type)) + " " + std::to_string(width));
      image_c grey(width, 1024, FORMAT_L8);
      std::fill(grey.getPixels(), grey.getPixels() + grey.getDataSize(), uint8_t(9));
      std::vector<uint8_t> file;
      grey.saveToMemory(file, type, 1.0f, "grey");
      setMaxImageBytes(size_t(4) << 20);
      EXPECT_EQ(width == 1024, loads(file));
      setMaxImageBytes(saved);
    }
  }
}

// A 16384 x 16384 grey PNG is 256 MiB at its own 8 bits and 1 GiB decoded: the game's bound of
// 256 MiB refuses it from its header, for the texture loader too, with next to no memory taken.
TEST(DecodedImageBound, AHugeGreyGroundIsRefusedFromItsHeader) {
  ASSERT_EQ(size_t(256) << 20, getMaxImageBytes());
  const std::vector<uint8_t> file = blackPng(16384, 16384, 0);
  ASSERT_LT(file.size(), 1u << 20);
  const peak_memory_c peak;
  EXPECT_FALSE(loads(file));
  std::string error;
  charged(file, "levels/demo/ground.png", &error);
  EXPECT_EQ("filesystem_error: is 16384 x 16384 pixels, 1073741824 bytes once decoded, more than the 268435456 "
            "bytes an image may take; it is not loaded: \"levels/demo/ground.png\"",
            error);
  texture_image_c texture;
  EXPECT_THROW(texture.loadFromMemory(file.data(), file.size(), "levels/demo/ground.png"),
               boost::filesystem::filesystem_error);
  EXPECT_LT(peak.used(), 32L << 20);
}

namespace {
bool closing() { return true; }
}  // namespace

// Once the game is closing no image is decoded: each is refused with a line of its own, before
// its pixels take memory.
TEST(DecodedImageBound, AClosingGameReadsNoMoreImages) {
  const std::vector<uint8_t> file = blackPng(64, 64, 2);
  ASSERT_TRUE(loads(file));
  setLoadStopCheck(closing);
  image_c image;
  try {
    image.loadFromMemory(file.data(), file.size(), "menu/picture.png");
    ADD_FAILURE() << "loaded while closing";
  } catch (const boost::filesystem::filesystem_error& _error) {
    EXPECT_NE(std::string::npos, std::string(_error.what()).find(LOAD_STOPPED_TEXT)) << _error.what();
    EXPECT_NE(std::string::npos, std::string(_error.what()).find("menu/picture.png")) << _error.what();
  }
  EXPECT_FALSE(image.isValid());
  setLoadStopCheck(nullptr);
  EXPECT_TRUE(loads(file));
}

// The images of one level or menu share 512 MiB decoded: 8192 x 4096 RGB (128 MiB at 32 bits) fits
// four times, a fifth is refused with a line naming it and counts nothing; a new budget takes it.
TEST(DecodedImageBound, TheImagesOfALevelShareTheirBudget) {
  ASSERT_EQ(uint64_t(512) << 20, DECODED_BUDGET);
  // A header is enough: the budget is counted before the pixels are read, which then fail.
  std::vector<uint8_t> file = blackPng(8192, 4096, 2);
  file.resize(100);
  startDecodedBudget();
  for (int n = 0; n < 5; ++n) {
    SCOPED_TRACE(n);
    image_c image;
    try {
      image.loadFromMemory(file.data(), file.size(), "levels/x/picture.png");
    } catch (const boost::filesystem::filesystem_error& _error) {
      const std::string text = _error.what();
      if (n < 4) {
        EXPECT_EQ(std::string::npos, text.find("it is not loaded")) << text;
      } else {
        EXPECT_NE(std::string::npos,
                  text.find("decodes to 134217728 bytes, and the images and sounds of this level or menu already "
                            "take 536870912 of the 536870912 bytes they may share; it is not loaded"))
            << text;
        EXPECT_NE(std::string::npos, text.find("levels/x/picture.png")) << text;
      }
    }
    EXPECT_EQ(uint64_t(std::min(n + 1, 4)) << 27, getDecodedSpent());
  }
  startDecodedBudget();
  EXPECT_EQ(0u, getDecodedSpent());
  image_c image;
  EXPECT_THROW(image.loadFromMemory(file.data(), file.size(), "levels/x/picture.png"),
               boost::filesystem::filesystem_error);
  EXPECT_EQ(uint64_t(1) << 27, getDecodedSpent());
  stopDecodedBudget();
}

namespace {

void putSegment(std::vector<uint8_t>& _out, uint8_t _marker, const std::vector<uint8_t>& _body) {
  _out.insert(_out.end(), {0xFF, _marker, uint8_t((_body.size() + 2) >> 8), uint8_t(_body.size() + 2)});
  _out.insert(_out.end(), _body.begin(), _body.end());
}

// A progressive JPEG of _side x _side pixels and _components components at full resolution, of a
// few hundred bytes: one scan of the DC coefficients per component, each coefficient the one-bit
// code of a zero difference, and the end marker at once, so the library supplies the zero bits of
// every block itself. Every coefficient is then 0: each component's samples are 128.
// _luma is the first component's sampling factors (0x22: the others at half the resolution both
// ways). _baseline makes it a baseline file with the same scan a component, each of the whole
// block (its AC coefficients the one-bit code of the end of the block).
std::vector<uint8_t> progressiveJpeg(uint16_t _side, int _components, uint8_t _luma = 0x11, bool _baseline = false) {
  std::vector<uint8_t> out = {0xFF, 0xD8};
  putSegment(out, 0xE0, {'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0});
  std::vector<uint8_t> table(65, 1);
  table[0] = 0;
  putSegment(out, 0xDB, table);
  std::vector<uint8_t> frame = {8, uint8_t(_side >> 8), uint8_t(_side), uint8_t(_side >> 8), uint8_t(_side),
                                uint8_t(_components)};
  for (int c = 0; c < _components; ++c) frame.insert(frame.end(), {uint8_t(c + 1), c == 0 ? _luma : uint8_t(0x11), 0});
  putSegment(out, _baseline ? 0xC0 : 0xC2, frame);
  std::vector<uint8_t> huffman = {0x00, 1};
  huffman.resize(17, 0);
  huffman.push_back(0);  // the one code, of one bit, stands for a difference of category 0
  putSegment(out, 0xC4, huffman);
  if (_baseline) {
    huffman[0] = 0x10;  // the same code in the AC table stands for the end of the block
    putSegment(out, 0xC4, huffman);
  }
  for (int c = 0; c < _components; ++c)
    putSegment(out, 0xDA, {1, uint8_t(c + 1), 0x00, 0, uint8_t(_baseline ? 63 : 0), 0});
  out.insert(out.end(), {0xFF, 0xD9});
  return out;
}

}  // namespace

// A progressive JPEG holds the coefficients of every component for the whole image before a pixel
// is decoded (2 bytes a sample). Only grey and colour files are shown: one of four components at
// 8192 x 8192 (256 MiB at 32 bits a pixel, within the bound) would take 512 MiB for coefficients
// before its colours were refused, so it is refused from its header. A small grey or colour one
// decodes to its samples of 128.
TEST(DecodedImageBound, AJpegOfOtherThanOneOrThreeComponentsIsRefusedFromItsHeader) {
  ASSERT_EQ(size_t(256) << 20, getMaxImageBytes());
  {
    const std::vector<uint8_t> file = progressiveJpeg(8192, 4);
    ASSERT_LT(file.size(), 1024u);
    const peak_memory_c peak;
    image_c image;
    try {
      image.loadFromMemory(file.data(), file.size(), "menu/cmyk.jpg");
      ADD_FAILURE() << "a JPEG of four components loaded";
    } catch (const boost::filesystem::filesystem_error& _error) {
      EXPECT_EQ(fsErrorCode(invalid_data), _error.code().value()) << _error.what();
      EXPECT_NE(std::string::npos, std::string(_error.what()).find("menu/cmyk.jpg")) << _error.what();
    }
    EXPECT_LT(peak.used(), 32L << 20);
  }
  for (int components : {2, 5}) {
    SCOPED_TRACE(components);
    EXPECT_FALSE(loads(progressiveJpeg(64, components)));
  }
  struct row_s {
    int components;
    format_e format;
  } const rows[] = {{1, FORMAT_L8}, {3, FORMAT_X8R8G8B8}};
  for (const row_s& row : rows) {
    SCOPED_TRACE(row.components);
    const std::vector<uint8_t> file = progressiveJpeg(16, row.components);
    image_c image;
    image.loadFromMemory(file.data(), file.size(), "menu/small.jpg");
    ASSERT_TRUE(image.isValid());
    EXPECT_EQ(16, image.getWidth());
    EXPECT_EQ(row.format, image.getFormat());
    const uint8_t* corner = image.getPixels() + 15 * image.getRowSize() + 15 * (row.components == 1 ? 1 : 4);
    for (int c = 0; c < row.components; ++c) EXPECT_EQ(128, corner[c]) << c;
  }
}


// What one image takes while it is decoded is charged to the budget before a pixel is decoded:
// the pixels at 32 bits for a JPEG, grey or colour, and, for a progressive one, the coefficients
// it holds for the whole image (64 of 2 bytes a block of 8 x 8 samples, each component's blocks
// padded to its sampling factors); a DDS file at the bits of its own format.
TEST(DecodedImageBound, AnImageChargesItsPixelsAndTheDecodersWorkingMemory) {
  image_c grey(64, 64, FORMAT_L8);
  std::fill(grey.getPixels(), grey.getPixels() + grey.getDataSize(), uint8_t(9));
  std::vector<uint8_t> baselineGrey;
  grey.saveToMemory(baselineGrey, image_c::TYPE_JPEG, 1.0f, "grey.jpg");
  image_c dxt(1024, 1024, FORMAT_DXT1);
  std::fill(dxt.getPixels(), dxt.getPixels() + dxt.getDataSize(), uint8_t(0));
  std::vector<uint8_t> dds;
  dxt.saveToMemory(dds, image_c::TYPE_DDS, 1.0f, "menu/dxt.dds");
  struct row_s {
    const char* what;
    std::vector<uint8_t> file;
    uint64_t bytes;
  } const rows[] = {
      // 1024 x 1024 x 4 = 4 MiB of pixels; 128 x 128 blocks a component, 2 MiB of coefficients each.
      {"progressive colour 1024", progressiveJpeg(1024, 3), (4u << 20) + 3 * (2u << 20)},
      {"progressive grey 1024", progressiveJpeg(1024, 1), (4u << 20) + (2u << 20)},
      // 125 x 125 blocks of 128 bytes a component: 2,000,000 bytes.
      {"progressive grey 1000", progressiveJpeg(1000, 1), 4000000 + 2000000},
      // Sampled 2 x 2: 128 x 128 blocks for the first, 64 x 64 for the others.
      {"progressive 4:2:0 1024", progressiveJpeg(1024, 3, 0x22), (4u << 20) + (16384 + 2 * 4096) * 128},
      // 125 blocks of the first component padded to 126; 63 x 63 for the others.
      {"progressive 4:2:0 1000", progressiveJpeg(1000, 3, 0x22), 4000000 + (126 * 126 + 2 * 63 * 63) * 128},
      // One scan of every component: the library keeps a row of blocks only.
      {"baseline grey 64", baselineGrey, 64 * 64 * 4},
      // A baseline file whose components come in scans of their own keeps them all, as a
      // progressive one does.
      {"baseline colour 1024 in a scan a component", progressiveJpeg(1024, 3, 0x11, true),
       (4u << 20) + 3 * (2u << 20)},
      // DXT1: 4 bits a pixel.
      {"DXT1 1024", dds, 1024 * 1024 / 2},
  };
  for (const row_s& row : rows) {
    SCOPED_TRACE(row.what);
    std::string error;
    EXPECT_EQ(row.bytes, charged(row.file, "menu/picture", &error)) << error;
  }
}

namespace {

int stopChecks = 0;
// Answers true from its second question on: the image's header is read, its rows are not.
bool closingAfterTheHeader() { return ++stopChecks > 1; }

}  // namespace

// A decode looks at the close request every band of rows and stops with the closing refusal
// naming the file: one large image does not hold a closing game. An interlaced PNG's passes and a
// progressive JPEG's scans are read under the same look.
TEST(DecodedImageBound, AClosingGameStopsAnImageItIsDecoding) {
  struct row_s {
    const char* path;
    std::vector<uint8_t> file;
  } const rows[] = {
      {"menu/wide.png", blackPng(256, 1024, 2)},
      {"menu/progressive.jpg", progressiveJpeg(1024, 3)},
  };
  for (const row_s& row : rows) {
    SCOPED_TRACE(row.path);
    ASSERT_TRUE(loads(row.file));
    stopChecks = 0;
    setLoadStopCheck(closingAfterTheHeader);
    image_c image;
    try {
      image.loadFromMemory(row.file.data(), row.file.size(), row.path);
      ADD_FAILURE() << "decoded whole while closing";
    } catch (const boost::filesystem::filesystem_error& _error) {
      EXPECT_NE(std::string::npos, std::string(_error.what()).find(LOAD_STOPPED_TEXT)) << _error.what();
      EXPECT_NE(std::string::npos, std::string(_error.what()).find(row.path)) << _error.what();
    }
    EXPECT_EQ(2, stopChecks);
    EXPECT_FALSE(image.isValid());
    setLoadStopCheck(nullptr);
  }
}

// The work after a decode looks at the close request every band of rows as well while a picture
// is made (a load stop scope stands): scaling looks every 64 rows, compressing every 16 rows of
// blocks; the second look sees the game closing and stops with the closing refusal naming the
// picture. Outside a scope the same work runs whole and never asks.
TEST(DecodedImageBound, AClosingGameStopsThePictureItIsMakingEveryBandOfRows) {
  struct row_s {
    const char* what;
    format_e format;
    void (*work)(image_c&);
  } const rows[] = {
      {"scaling", FORMAT_X8R8G8B8, [](image_c& _image) { _image.scale(512, 512, RESAMPLE_BICUBIC); }},
      {"scaling a grey picture by points", FORMAT_L8, [](image_c& _image) { _image.scale(512, 512, RESAMPLE_POINT); }},
      {"compressing", FORMAT_A8R8G8B8, [](image_c& _image) { _image.changeFormat(FORMAT_DXT3, 0.0f); }},
  };
  for (const row_s& row : rows) {
    SCOPED_TRACE(row.what);
    for (const bool inScope : {true, false}) {
      SCOPED_TRACE(inScope ? "while a picture is made" : "outside a load");
      image_c image;
      image.create(1024, 1024, row.format);
      image.fill(bgra_c(10, 20, 30, 255));
      const format_e before = image.getFormat();
      stopChecks = 0;
      setLoadStopCheck(closingAfterTheHeader);
      try {
        std::unique_ptr<load_stop_scope_c> scope(inScope ? new load_stop_scope_c("menu/large.png") : nullptr);
        row.work(image);
        EXPECT_FALSE(inScope) << "made whole while closing";
        EXPECT_EQ(0, stopChecks);
      } catch (const boost::filesystem::filesystem_error& _error) {
        EXPECT_TRUE(inScope) << _error.what();
        EXPECT_EQ(std::string("filesystem_error: ") + LOAD_STOPPED_TEXT + ": \"menu/large.png\"", _error.what());
        EXPECT_EQ(2, stopChecks);
        // The picture is left as it was.
        EXPECT_EQ(1024, image.getWidth());
        EXPECT_EQ(before, image.getFormat());
      }
      setLoadStopCheck(nullptr);
    }
  }
}

namespace {

void appendPng(png_structp _png, png_bytep _data, png_size_t _count) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(_png));
  out->insert(out->end(), _data, _data + _count);
}

// An RGB PNG of _side x _side pixels whose pixel (x, y) is (x, y, x ^ y), Adam7-interlaced or not.
std::vector<uint8_t> patternPng(uint32_t _side, bool _interlaced) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, appendPng, nullptr);
  png_set_IHDR(png, info, _side, _side, 8, PNG_COLOR_TYPE_RGB,
               _interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  std::vector<uint8_t> pixels(size_t(_side) * _side * 3);
  std::vector<png_bytep> rows(_side);
  for (uint32_t y = 0; y < _side; ++y) {
    rows[y] = pixels.data() + size_t(y) * _side * 3;
    for (uint32_t x = 0; x < _side; ++x) {
      rows[y][x * 3] = uint8_t(x), rows[y][x * 3 + 1] = uint8_t(y), rows[y][x * 3 + 2] = uint8_t(x ^ y);
    }
  }
  png_set_rows(png, info, rows.data());
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

}  // namespace

// The rows of an interlaced PNG are read pass by pass into their places: it decodes to the same
// pixels as the plain file (blue, green, red, unused).
TEST(DecodedImageBound, AnInterlacedPngDecodesAsAPlainOne) {
  for (bool interlaced : {false, true}) {
    SCOPED_TRACE(interlaced);
    const std::vector<uint8_t> file = patternPng(77, interlaced);
    image_c image;
    image.loadFromMemory(file.data(), file.size(), "menu/pattern.png");
    ASSERT_TRUE(image.isValid());
    ASSERT_EQ(FORMAT_X8R8G8B8, image.getFormat());
    int wrong = 0;
    for (int y = 0; y < 77; ++y) {
      const uint8_t* row = image.getPixels() + size_t(y) * image.getRowSize();
      for (int x = 0; x < 77; ++x) wrong += row[x * 4] != uint8_t(x ^ y) || row[x * 4 + 1] != y || row[x * 4 + 2] != x;
    }
    EXPECT_EQ(0, wrong);
  }
}
