#include "foundation/fs/load_limits.h"
#include "render/image/shared_image.h"

#include <gtest/gtest.h>

#include <boost/weak_ptr.hpp>
#include <cstring>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "memory_files.h"
#include "render/image/image_errors.h"
#include "tests/foundation/stream_capture.h"

namespace {

std::vector<uint8_t> encode(const image_c& _image, image_base_c::type_e _type) {
  std::vector<uint8_t> bytes;
  _image.saveToMemory(bytes, _type, 1.0f, "x");
  return bytes;
}

image_c solid(int _w, int _h, format_e _format, bgra_c _colour) {
  image_c image(_w, _h, _format);
  image.fill(_colour);
  return image;
}


// Every test leaves an empty cache behind.
class ImageCache : public ::testing::Test {
 protected:
  void SetUp() override { forgetLoadLines(); }
  void TearDown() override { purgeImageCache(); }
  memory_files_c files;
};

}  // namespace

TEST(ImageCacheKey, Format) {
  EXPECT_EQ(makeImageCacheKey("menu\\a.png", 0, 0, FORMAT_NONE, FORMAT_NONE), "\"menu\\a.png\"");
  EXPECT_EQ(makeImageCacheKey("a", 64, 0, FORMAT_X8R8G8B8, FORMAT_NONE), "\"a\" w:64 f:3");
  EXPECT_EQ(makeImageCacheKey("a", 0, 32, FORMAT_NONE, FORMAT_DXT5), "\"a\" h:32 af:12");
  EXPECT_EQ(makeImageCacheKey("a", 8, 4, FORMAT_DXT1, FORMAT_A8R8G8B8), "\"a\" w:8 h:4 f:10 af:4");
}

TEST_F(ImageCache, NamesThatDifferInCaseAndSlashesShareOneImage) {
  files.add("menu/Back.png", encode(solid(4, 4, FORMAT_X8R8G8B8, bgra_c(1, 2, 3, 0)), image_base_c::TYPE_PNG));
  const shared_image_c a("menu/Back.png");
  const shared_image_c b("MENU\\back.png");
  const shared_image_c c("menu/./sub/../Back.png");
  EXPECT_EQ(a.getSharedImage(), b.getSharedImage());
  EXPECT_EQ(a.getSharedImage(), c.getSharedImage());
  EXPECT_EQ(a.getName(), "menu\\Back.png");
  // Another size is another entry.
  const shared_image_c d("menu/Back.png", 8, 0);
  EXPECT_NE(a.getSharedImage(), d.getSharedImage());
  EXPECT_EQ(d.getImage().getWidth(), 8);
  EXPECT_EQ(d.getImage().getHeight(), 4);  // the file's own height
}

TEST_F(ImageCache, MissingFileGivesThePlaceholder) {
  stream_capture_c errors(std::cerr);
  const shared_image_c missing("menu/none.png");
  const image_c& image = missing.getImage();
  ASSERT_EQ(image.getFormat(), FORMAT_X8R8G8B8);
  ASSERT_EQ(image.getWidth(), 64);
  auto at = [&](int _x, int _y) { return image.getPixels()[(_y * 64 + _x) * 4]; };
  EXPECT_EQ(at(0, 0), 204);
  EXPECT_EQ(at(8, 0), 255);
  EXPECT_EQ(at(0, 8), 255);
  EXPECT_EQ(at(9, 9), 204);
  EXPECT_EQ(image.getPixels()[3], 255);
  const std::string text = errors.str();
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;

  // Later requests get the cached placeholder; a sized one is scaled. The missing file is told
  // once however often it is asked for.
  const shared_image_c again("MENU/NONE.png");
  EXPECT_EQ(again.getSharedImage(), missing.getSharedImage());
  const shared_image_c small("menu/none.png", 16, 16);
  EXPECT_EQ(small.getImage().getWidth(), 16);
  const std::string both = errors.str();
  EXPECT_EQ(std::count(both.begin(), both.end(), '\n'), 1) << both;
}

// A name of more than 4096 bytes is neither looked up nor kept (the cache and the handle held a
// copy each, and the line of the missing file the whole name: a menu script's pictures given names
// of 8 MB wrote 100 MB of lines and kept some 30 MB a picture): the placeholder in the form asked
// for, an empty name, one line giving the name's first 64 bytes, cut before a character.
TEST_F(ImageCache, ANameOfMoreThan4096BytesIsNotLookedUp) {
  files.add(std::string(4096, 'a'), encode(solid(4, 4, FORMAT_X8R8G8B8, bgra_c(1, 2, 3, 0)), image_base_c::TYPE_PNG));
  stream_capture_c errors(std::cerr);
  // 4096 bytes name the file; one more does not.
  EXPECT_EQ(4, shared_image_c(std::string(4096, 'a').c_str()).getImage().getWidth());
  EXPECT_EQ("", errors.str());
  const std::string longer = std::string(4096, 'a') + "b";
  const shared_image_c refused(longer.c_str(), 16, 0, FORMAT_A8R8G8B8);
  EXPECT_EQ(16, refused.getImage().getWidth());
  EXPECT_EQ(64, refused.getImage().getHeight());
  EXPECT_EQ(FORMAT_A8R8G8B8, refused.getImage().getFormat());
  EXPECT_EQ("", refused.getName());
  EXPECT_EQ(std::string(64, 'a') + "...: an image named with more than 4096 bytes is not loaded\n", errors.str());
  // A character that would be cut is left out whole: "\xC3\xA9" from byte 63 on.
  const std::string accented = std::string(63, 'e') + "\xC3\xA9" + std::string(8 << 20, 'x');
  EXPECT_EQ(64, shared_image_c(accented.c_str()).getImage().getWidth());
  EXPECT_EQ(std::string(64, 'a') + "...: an image named with more than 4096 bytes is not loaded\n" + std::string(63, 'e') +
                "...: an image named with more than 4096 bytes is not loaded\n",
            errors.str());
  // Nothing was kept of either: no name is remembered, and a request again shares the one
  // placeholder of its size and format.
  purgeImageCache();
  EXPECT_EQ(0u, getMissingImageNames().names);
  const shared_image_c again(longer.c_str(), 16, 0, FORMAT_A8R8G8B8);
  EXPECT_EQ(refused.getSharedImage(), again.getSharedImage());
  EXPECT_EQ(0u, getMissingImageNames().names);
}

// A menu script looping Image.Load over ever new missing names kept a 16 KB placeholder and wrote a
// line for each until the level ended (561 MiB and 27,681 lines in 10 s). Every missing name shares
// one placeholder of its size and format; the names remembered (each told once) stop at 1024 or
// 256 KiB, and past them one line says further ones are not named.
TEST_F(ImageCache, MissingNamesShareOnePlaceholderAndAreRememberedUpToTheBound) {
  typedef shared_image_c si;
  stream_capture_c errors(std::cerr);
  auto lines = [&] {
    const std::string text = errors.str();
    return size_t(std::count(text.begin(), text.end(), '\n'));
  };
  auto nameOf = [](size_t _i) { return "menu/missing" + std::to_string(_i) + ".png"; };
  std::vector<si> held;
  // Below the bound: one line each, told once, remembered; the key "menu\missingN.png" f:3 af:4
  // and 128 bytes beside it.
  size_t expectedBytes = 0;
  for (size_t i = 0; i < 10; ++i) {
    held.emplace_back(nameOf(i).c_str(), 0, 0, FORMAT_X8R8G8B8, FORMAT_A8R8G8B8);
    expectedBytes += makeImageCacheKey(held.back().getName(), 0, 0, FORMAT_X8R8G8B8, FORMAT_A8R8G8B8).size() + 128;
  }
  EXPECT_EQ(10u, lines());
  EXPECT_NE(std::string::npos, errors.str().find("missing3.png")) << errors.str();
  EXPECT_EQ(10u, getMissingImageNames().names);
  EXPECT_EQ(expectedBytes, getMissingImageNames().bytes);
  EXPECT_EQ(held[0].getName(), "menu\\missing0.png");
  EXPECT_EQ(64, held[9].getImage().getWidth());
  si("MENU\\Missing3.png", 0, 0, FORMAT_X8R8G8B8, FORMAT_A8R8G8B8);
  EXPECT_EQ(10u, lines());
  // 10,000 more: each shares the one placeholder; the names stop at the bound, and one line says so.
  const image_c* placeholder = &held[0].getImage();
  for (size_t i = 10; i < 10000; ++i) {
    const si image(nameOf(i).c_str(), 0, 0, FORMAT_X8R8G8B8, FORMAT_A8R8G8B8);
    ASSERT_EQ(placeholder, &image.getImage()) << i;
  }
  EXPECT_EQ(si::MAX_MISSING_NAMES, getMissingImageNames().names);
  EXPECT_LE(getMissingImageNames().bytes, si::MAX_MISSING_BYTES);
  EXPECT_EQ(si::MAX_MISSING_NAMES + 1, lines());
  EXPECT_EQ(std::string(si::FURTHER_MISSING_TEXT) + "\n",
            errors.str().substr(errors.str().size() - std::strlen(si::FURTHER_MISSING_TEXT) - 1));
  // A name past the bound asked again still gets the placeholder, told no more; a remembered one
  // is still answered from the cache.
  EXPECT_EQ(placeholder, &si(nameOf(5000).c_str(), 0, 0, FORMAT_X8R8G8B8, FORMAT_A8R8G8B8).getImage());
  EXPECT_EQ(placeholder, &si(nameOf(500).c_str(), 0, 0, FORMAT_X8R8G8B8, FORMAT_A8R8G8B8).getImage());
  EXPECT_EQ(si::MAX_MISSING_NAMES + 1, lines());
  // Another size has its own placeholder, scaled.
  const si slider(nameOf(5001).c_str(), 304, 16, FORMAT_X8R8G8B8, FORMAT_A8R8G8B8);
  EXPECT_EQ(304, slider.getImage().getWidth());
  EXPECT_EQ(16, slider.getImage().getHeight());
  // A purge forgets the names no handle holds; the placeholder lives on in the handles.
  purgeImageCache();
  EXPECT_EQ(10u, getMissingImageNames().names);
  EXPECT_EQ(expectedBytes, getMissingImageNames().bytes);
  EXPECT_EQ(placeholder, &si(nameOf(0).c_str(), 0, 0, FORMAT_X8R8G8B8, FORMAT_A8R8G8B8).getImage());
  EXPECT_EQ(204, held[0].getImage().getPixels()[0]);
  EXPECT_EQ(255, held[0].getImage().getPixels()[8 * 4]);
  // Room again: a new missing name is told again.
  const size_t before = lines();
  si(nameOf(20000).c_str(), 0, 0, FORMAT_X8R8G8B8, FORMAT_A8R8G8B8);
  EXPECT_EQ(before + 1, lines());
  EXPECT_EQ(11u, getMissingImageNames().names);
  held.clear();
  purgeImageCache();
  EXPECT_EQ(0u, getMissingImageNames().names);
  EXPECT_EQ(0u, getMissingImageNames().bytes);
}

// The bytes bound holds for long names: 62 names of 4096 bytes fill 256 KiB with their keys.
TEST_F(ImageCache, LongMissingNamesStopAtTheBytesBound) {
  stream_capture_c errors(std::cerr);
  for (size_t i = 0; i < 200; ++i) {
    std::string name = std::to_string(i);
    name += std::string(4096 - name.size(), 'n');
    shared_image_c image(name.c_str());
  }
  // A key is the name and its two quotes: 4098 + 128 bytes, 62 of them in 262144.
  EXPECT_EQ(62u, getMissingImageNames().names);
  EXPECT_EQ(62u * (4098 + 128), getMissingImageNames().bytes);
  const std::string text = errors.str();
  EXPECT_EQ(63, std::count(text.begin(), text.end(), '\n'));
}

TEST_F(ImageCache, PurgeFreesOnlyUnsharedEntries) {
  files.add("a.png", encode(solid(2, 2, FORMAT_L8, bgra_c(5, 5, 5, 0)), image_base_c::TYPE_PNG));
  files.add("b.png", encode(solid(2, 2, FORMAT_L8, bgra_c(6, 6, 6, 0)), image_base_c::TYPE_PNG));
  boost::weak_ptr<image_c> first, second;
  {
    const shared_image_c a("a.png");
    first = a.getSharedImage();
  }
  const shared_image_c b("b.png");
  second = b.getSharedImage();
  EXPECT_FALSE(first.expired());  // the cache holds it
  purgeImageCache();
  EXPECT_TRUE(first.expired());
  EXPECT_FALSE(second.expired());
  // The held entry stays in the cache: a new request shares it.
  EXPECT_EQ(shared_image_c("b.png").getSharedImage(), b.getSharedImage());
}

// A grey ramp 0, 255 scaled to 4 pixels wide, height 0 keeping its own 1. Bicubic (a = -0.5) at
// the source positions 0.75, 1.25, 1.75, 2.25: 255 times -0.0703, 0.2031, 0.7969 and 1.0703, cut
// to 0, 51, 203 and 255 (bilinear would give 0, 63, 191, 255).
TEST_F(ImageCache, SizedRequestsScaleBicubically) {
  image_c ramp(2, 1, FORMAT_L8);
  ramp.getPixels()[0] = 0;
  ramp.getPixels()[1] = 255;
  files.add("ramp.png", encode(ramp, image_base_c::TYPE_PNG));
  const shared_image_c wide("ramp.png", 4, 0);
  const image_c& image = wide.getImage();
  ASSERT_EQ(image.getFormat(), FORMAT_L8);
  ASSERT_EQ(image.getWidth(), 4);
  EXPECT_EQ(image.getHeight(), 1);
  const uint8_t* p = image.getPixels();
  EXPECT_EQ(std::vector<int>(p, p + 4), (std::vector<int>{0, 51, 203, 255}));

  // A height alone is a size too: two rows of the ramp, its own width kept (the weights of each
  // row and of each whole column position add up to exactly 1).
  const shared_image_c tall("ramp.png", 0, 2);
  const image_c& rows = tall.getImage();
  ASSERT_EQ(rows.getWidth(), 2);
  ASSERT_EQ(rows.getHeight(), 2);
  const uint8_t* q = rows.getPixels();
  EXPECT_EQ(std::vector<int>(q, q + 4), (std::vector<int>{0, 255, 0, 255}));
}

TEST_F(ImageCache, FormatsAndAlphaFormats) {
  files.add("opaque.bmp", encode(solid(2, 2, FORMAT_X8R8G8B8, bgra_c(10, 20, 30, 0)), image_base_c::TYPE_BMP));
  files.add("alpha.png", encode(solid(2, 2, FORMAT_A8R8G8B8, bgra_c(10, 20, 30, 40)), image_base_c::TYPE_PNG));
  EXPECT_EQ(shared_image_c("opaque.bmp", 0, 0, FORMAT_R5G6B5, FORMAT_A4R4G4B4).getImage().getFormat(),
            FORMAT_R5G6B5);
  EXPECT_EQ(shared_image_c("alpha.png", 0, 0, FORMAT_R5G6B5, FORMAT_A4R4G4B4).getImage().getFormat(),
            FORMAT_A4R4G4B4);
  EXPECT_EQ(shared_image_c("opaque.bmp", 0, 0, FORMAT_NONE, FORMAT_A1R5G5B5).getImage().getFormat(),
            FORMAT_A1R5G5B5);
}

// The cache converts at quality 0.75: a DXT1 request gets the full compression, not the quick one
// (which fits these scattered colours differently).
TEST_F(ImageCache, ConversionIsNotTheQuickOne) {
  image_c block(4, 4, FORMAT_X8R8G8B8);
  uint8_t* p = block.getPixels();
  for (int i = 0; i < 16; ++i) {
    p[4 * i] = uint8_t(i * 53);
    p[4 * i + 1] = uint8_t(i * 97 + 40);
    p[4 * i + 2] = uint8_t(i * i * 7);
    p[4 * i + 3] = 0;
  }
  files.add("block.bmp", encode(block, image_base_c::TYPE_BMP));
  image_c full = block, quick = block;
  full.changeFormat(FORMAT_DXT1, 0.75f);
  quick.changeFormat(FORMAT_DXT1, 0.25f);
  auto bytes = [](const image_c& _image) {
    return std::vector<uint8_t>(_image.getPixels(), _image.getPixels() + _image.getDataSize());
  };
  ASSERT_NE(bytes(full), bytes(quick));
  const shared_image_c cached("block.bmp", 0, 0, FORMAT_DXT1);
  ASSERT_EQ(cached.getImage().getFormat(), FORMAT_DXT1);
  EXPECT_EQ(bytes(cached.getImage()), bytes(full));
  // An alpha format alone converts at the same quality.
  const shared_image_c alphaOnly("block.bmp", 0, 0, FORMAT_NONE, FORMAT_DXT1);
  ASSERT_EQ(alphaOnly.getImage().getFormat(), FORMAT_DXT1);
  EXPECT_EQ(bytes(alphaOnly.getImage()), bytes(full));
}

TEST_F(ImageCache, ScalingRetriedAfterConversion) {
  // A DXT file cannot be scaled as it is; converted to 32 bits it can.
  image_c dxt = solid(8, 8, FORMAT_A8R8G8B8, bgra_c(255, 0, 0, 255));
  dxt.changeFormat(FORMAT_DXT1, 0.75f);
  files.add("t.dds", encode(dxt, image_base_c::TYPE_DDS));
  const shared_image_c scaled("t.dds", 4, 2, FORMAT_A8R8G8B8);
  EXPECT_EQ(scaled.getImage().getFormat(), FORMAT_A8R8G8B8);
  EXPECT_EQ(scaled.getImage().getWidth(), 4);
  EXPECT_EQ(scaled.getImage().getHeight(), 2);
}

TEST_F(ImageCache, FailedConversionCachesNothing) {
  files.add("mask.dds", encode(solid(2, 2, FORMAT_A8, bgra_c(0, 0, 0, 9)), image_base_c::TYPE_DDS));
  try {
    shared_image_c("mask.dds", 0, 0, FORMAT_X8R8G8B8);
    ADD_FAILURE();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), CHANGE_FORMAT_ERROR);
  }
  // The plain request still loads: the failed one left no entry behind that it would share.
  const shared_image_c plain("mask.dds");
  EXPECT_EQ(plain.getImage().getFormat(), FORMAT_A8);
  EXPECT_THROW(shared_image_c("mask.dds", 0, 0, FORMAT_X8R8G8B8), std::invalid_argument);
}

namespace {

int closeQuestions = 0, closeFrom = 0;
// Counts the looks at the close request; answers true from question closeFrom on (never when 0).
bool closingFrom() { return ++closeQuestions >= closeFrom && closeFrom > 0; }

}  // namespace

// A picture's making after its decode (the scaling, the conversion, and the scaling every band of
// its rows) looks at the close request too: a game told to end just after the decode gets the placeholder, with the closing line naming
// the picture, instead of the picture made whole.
TEST_F(ImageCache, AClosingGameStopsAPictureAfterItsDecode) {
  const std::vector<uint8_t> file = encode(solid(16, 16, FORMAT_L8, bgra_c(9, 9, 9, 9)), image_base_c::TYPE_PNG);
  files.add("menu/grey.png", file);
  // The looks of the decode alone.
  closeQuestions = closeFrom = 0;
  setLoadStopCheck(closingFrom);
  image_c decoded;
  decoded.loadFromMemory(file.data(), file.size(), "menu/grey.png");
  const int decodeQuestions = closeQuestions;
  ASSERT_GT(decodeQuestions, 0);
  // The close seen at the step's own look, or at the first look of the scaling's rows.
  const struct {
    const char* what;
    int width;
    format_e format;
    int lookAfterDecode;
  } rows[] = {{"scaled", 8, FORMAT_NONE, 1}, {"converted", 0, FORMAT_X8R8G8B8, 1}, {"in the scaling's rows", 8, FORMAT_NONE, 2}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    forgetLoadLines();
    closeQuestions = 0;
    closeFrom = decodeQuestions + row.lookAfterDecode;
    setLoadStopCheck(closingFrom);
    stream_capture_c errors(std::cerr);
    const shared_image_c picture("menu/grey.png", row.width, 0, row.format);
    EXPECT_EQ(std::string("filesystem_error: ") + LOAD_STOPPED_TEXT + ": \"menu/grey.png\"\n", errors.str());
    // The placeholder, of the size asked for.
    EXPECT_EQ(row.width > 0 ? row.width : 64, picture.getImage().getWidth());
    setLoadStopCheck(nullptr);
    purgeImageCache();
  }
}
