// Texture and shader sources: loading rules, the placeholder, keys and the stream form.

#include <gtest/gtest.h>

#include "foundation/fs/data_file.h"
#include "foundation/fs/fs_file.h"
#include "render/image/bgra.h"
#include "render/image/image.h"
#include "render/image/texture_image.h"
#include "render/resource_source.h"
#include "tests/render/image/memory_files.h"
#include "tests/foundation/stream_capture.h"

namespace {

// Runs texture and shader sources through naming, loading, key building and streaming, using files
// held in memory. A test adds image or text bytes under a name, builds a source from that same
// name and calls load, so the file must be added first. It then checks the data held, the key and
// the text written to std::clog or std::cerr. Captures are created before the load so that they
// catch its messages.
class source_test : public ::testing::Test {
 protected:
  // An image file of that size in the memory file system; alpha gives a 32-bit image with alpha.
  void addImage(const std::string& _name, int _width, int _height, bool _alpha,
                image_base_c::type_e _type = image_base_c::TYPE_PNG) {
    // This choice decides the compressed format expected later: the image without alpha becomes
    // DXT1 and the one with alpha DXT3.
    image_c image(_width, _height, _alpha ? FORMAT_A8R8G8B8 : FORMAT_X8R8G8B8);
    image.fill(bgra_c{40, 80, 120, 200});
    std::vector<uint8_t> bytes;
    image.saveToMemory(bytes, _type, 1.0f, _name);
    files.add(_name, bytes);
  }
  static void addText(memory_files_c& _files, const std::string& _name, const std::string& _text) {
    _files.add(_name, std::vector<uint8_t>(_text.begin(), _text.end()));
  }

  memory_files_c files;
};

TEST(power_of_two_test, NearestPowerTakesTheLowerOnTies) {
  // A tie is a value midway between two powers: 3 lies between 2 and 4 and gives 2, 96 lies
  // between 64 and 128 and gives 64. Zero has no power below it and gives 1.
  const int cases[][2] = {{0, 1}, {1, 1}, {2, 2}, {3, 2},     {5, 4},     {6, 4},       {12, 8},
                          {96, 64}, {100, 128}, {480, 512}, {640, 512}, {1000, 1024}, {4097, 4096}};
  for (const auto& c : cases) EXPECT_EQ(nearestPowerOfTwo(c[0]), c[1]) << c[0];
  // The nearest power is 2^31, which an int cannot hold, so the result stays at 2^30.
  EXPECT_EQ(nearestPowerOfTwo(2147483647), 0x40000000);
}

TEST_F(source_test, PlainImagesBecomeCompressedPowerOfTwoTextures) {
  struct case_c {
    const char* name;
    int width, height;
    bool alpha;
    // Each side is rounded on its own: 640 is 128 from 512 but 384 from 1024, so it becomes 512,
    // and 480 rises to 512. The 4096 side is already a power of two yet must come out as 2048, so
    // loading limits the size as well.
    int ewidth, eheight;
    format_e format;
    const char* log;
  } cases[] = {
      {"photo.png", 640, 480, false, 512, 512, FORMAT_DXT1, "[photo.png] compressed to DXT1\n"},
      {"tie.png", 96, 96, true, 64, 64, FORMAT_DXT3, "[tie.png] compressed to DXT3\n"},
      {"tall.png", 1, 4096, false, 1, 2048, FORMAT_DXT1, "[tall.png] compressed to DXT1\n"},
  };
  for (const case_c& c : cases) {
    SCOPED_TRACE(c.name);
    addImage(c.name, c.width, c.height, c.alpha);
    texture_source_c source(c.name);
    stream_capture_c log(std::clog);
    source.load();
    // Stops the test before the null image would be dereferenced below.
    ASSERT_TRUE(source.hasData());
    const texture_image_c& image = *source.getImage();
    EXPECT_EQ(image.getWidth(), c.ewidth);
    EXPECT_EQ(image.getHeight(), c.eheight);
    EXPECT_EQ(image.getFormat(), c.format);
    EXPECT_GT(image.getLevelCount(), 1);
    EXPECT_EQ(log.str(), c.log);
  }
}

// A 4 x 4 A8R8G8B8 cube map with three mip levels per face.
std::vector<uint8_t> cubeDds() {
  std::vector<uint8_t> bytes;
  // Writes the low byte first, as the format stores its words: 0x20534444 comes out as 44 44 53
  // 20, the letters of the signature.
  auto put = [&](uint32_t _v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(_v >> (8 * i)));
  };
  put(0x20534444);  // "DDS "
  put(124);
  put(0x21007);  // caps, height, width, pixel format, mip count
  put(4);
  put(4);
  put(16);
  put(0);
  put(3);
  for (int i = 0; i < 11; ++i) put(0);
  put(32);
  put(0x41);  // RGB with alpha
  put(0);
  put(32);
  put(0x00FF0000);
  put(0x0000FF00);
  put(0x000000FF);
  put(0xFF000000);
  put(0x401008);  // complex, mip map, texture
  put(0xFE00);    // cube map with all six faces
  put(0);
  put(0);
  put(0);
  // Each face stores its whole mip chain before the next face starts: 16 + 4 + 1 = 21 texels, so 6
  // x 21 x 4 = 504 bytes follow the 128-byte header.
  for (int face = 0; face < 6; ++face)
    for (int texels : {16, 4, 1})
      for (int t = 0; t < texels; ++t) put(0x80000000u | uint32_t(face * 0x111111));
  return bytes;
}

TEST_F(source_test, DdsFilesAreKeptAsStored) {
  files.add("sky.dds", cubeDds());
  texture_source_c source("sky.dds");
  stream_capture_c log(std::clog);
  source.load();
  ASSERT_TRUE(source.hasData());
  const texture_image_c& image = *source.getImage();
  EXPECT_TRUE(image.isCubic());
  EXPECT_EQ(image.getFaceCount(), 6);
  EXPECT_EQ(image.getLevelCount(), 3);
  EXPECT_EQ(image.getWidth(), 4);
  EXPECT_EQ(image.getFormat(), FORMAT_A8R8G8B8);
  // An empty log shows that no compression was reported, unlike for the PNG files above.
  EXPECT_EQ(log.str(), "");
}

TEST_F(source_test, MissingFileGivesTheCheckerboard) {
  texture_source_c source("nowhere.png");
  stream_capture_c errors(std::cerr);
  source.load();
  EXPECT_FALSE(errors.str().empty());
  EXPECT_EQ(errors.str().back(), '\n');
  ASSERT_TRUE(source.hasData());
  const texture_image_c& image = *source.getImage();
  EXPECT_EQ(image.getWidth(), 64);
  EXPECT_EQ(image.getHeight(), 64);
  EXPECT_EQ(image.getFormat(), FORMAT_X8R8G8B8);
  // A full chain from 64 down to 1: 64, 32, 16, 8, 4, 2, 1.
  EXPECT_EQ(image.getLevelCount(), 7);
  EXPECT_FALSE(image.isCubic());

  const image_c& top = image.getImage(0, 0);
  auto pixel = [&](int _x, int _y) { return top.getPixels() + top.getRowSize() * _y + 4 * _x; };
  // Squares are 8 pixels wide, and the shade follows the parity of x / 8 + y / 8: (8, 8) gives 2,
  // even, so 204; (63, 0) gives 7, odd, so 255.
  const int cases[][3] = {{0, 0, 204}, {8, 0, 255}, {0, 8, 255}, {8, 8, 204}, {7, 7, 204}, {63, 0, 255}};
  for (const auto& c : cases) {
    const uint8_t* p = pixel(c[0], c[1]);
    EXPECT_EQ(p[0], c[2]) << c[0] << "," << c[1];
    EXPECT_EQ(p[1], c[2]);
    EXPECT_EQ(p[2], c[2]);
    EXPECT_EQ(p[3], 255);
  }
}

TEST_F(source_test, NamesOutsideTheDataRootAreMissing) {
  // Each file is there under its name, but a name from a model, scene or script that leads out of
  // the data root is refused with one log line: the checkerboard, and no effect text.
  for (const std::string name : {"../outside.png", "models\\..\\..\\outside.png", "/root.png", "c:\\art\\skin.png"}) {
    // In the second name the first step up only cancels "models"; the next one leaves the root, so
    // backslashes must count as separators.
    SCOPED_TRACE(name);
    addImage(name, 8, 8, false);
    addText(files, name + ".fx", "float4 a;");
    texture_source_c texture(name);
    shader_source_c effect(name + ".fx");
    stream_capture_c log(std::clog);
    stream_capture_c errors(std::cerr);
    texture.load();
    effect.load();
    EXPECT_EQ(log.str(), std::string(dataPathRefusedText) + name + "\n" + dataPathRefusedText + name + ".fx\n");
    ASSERT_TRUE(texture.hasData());
    // The stored image is 8 wide, so 64 can only be the placeholder.
    EXPECT_EQ(texture.getImage()->getWidth(), 64);
    EXPECT_FALSE(effect.hasData());
  }
}

TEST_F(source_test, LoadKeepsWhatIsHeldAndIgnoresEmptyNames) {
  texture_source_c unnamed;
  unnamed.load();
  EXPECT_FALSE(unnamed.getImage());

  addImage("a.png", 8, 8, false);
  texture_source_c source("a.png");
  source.load();
  // Holding this pointer keeps the first image alive, so a reloaded image could not reuse its
  // address and pass the comparison below by chance.
  const boost::shared_ptr<texture_image_c> first = source.getImage();
  source.load();
  EXPECT_EQ(source.getImage(), first);
}

TEST_F(source_test, KeysNameTheDataByIdNotByAddress) {
  texture_source_c unloaded("a.png");
  EXPECT_EQ(unloaded.getKey(), "\"a.png\" (0x00000000)");
  EXPECT_EQ(shader_source_c("fx/water.fx").getKey(), "\"fx/water.fx\" (0x00000000)");
  // The cast picks the C string constructor; a null name must behave as an empty one.
  EXPECT_EQ(texture_source_c(static_cast<const char*>(nullptr)).getKey(), "\"\" (0x00000000)");

  addImage("a.png", 8, 8, false);
  texture_source_c one("a.png");
  one.load();
  texture_source_c copy(one);
  EXPECT_EQ(copy.getKey(), one.getKey());
  EXPECT_NE(one.getKey(), unloaded.getKey());

  // Data freed and made again, even at the same address, gets a key of its own.
  const std::string oldKey = one.getKey();
  // The copy shares the data, so both sources must let go before it can be freed.
  copy.releaseData();
  one.releaseData();
  one.load();
  EXPECT_NE(one.getKey(), oldKey);
}

TEST_F(source_test, EffectTextDropsCarriageReturnsAndNamesTheFile) {
  // The literal has a zero byte before the x. Passing sizeof text - 1 as the length keeps that
  // byte and drops only the terminator.
  const char text[] = "float4 a;\r\nfloat b;\r\n\0x";
  addText(files, "effects/water.fx", std::string(text, sizeof text - 1));
  shader_source_c source("effects/water.fx");
  source.load();
  ASSERT_TRUE(source.hasData());
  // The zero byte becomes a space, so the text after it is not cut off, and the #line directive
  // carries the file name without its directory.
  EXPECT_EQ(*source.getText(), std::string("#line 1 \"water.fx\"\nfloat4 a;\nfloat b;\n x"));

  shader_source_c missing("effects/none.fx");
  stream_capture_c errors(std::cerr);
  missing.load();
  EXPECT_FALSE(missing.hasData());
  // The text pointer is set even after a failed load, so hasData is what tells success from
  // failure.
  EXPECT_TRUE(missing.getText());
  EXPECT_FALSE(errors.str().empty());
}

TEST_F(source_test, StreamFormHoldsTheNameOnly) {
  texture_source_c texture("t.png");
  texture.setImage(boost::shared_ptr<texture_image_c>(new texture_image_c(4, 4, FORMAT_X8R8G8B8, false, false)));
  shader_source_c shader("s.fx");
  {
    // The inner scope destroys the writer before the same file is opened for reading.
    ofs_file_c out("sources.bin", &files);
    writeSourceName(out, texture);
    writeSourceName(out, shader);
  }
  texture_source_c readTexture("other");
  // Gives the target an image beforehand, so the null check below proves that reading a name drops
  // the data held.
  readTexture.setImage(texture.getImage());
  shader_source_c readShader;
  ifs_file_c in("sources.bin", &files);
  // Names carry no tag here, so they are read in the order they were written: texture, then
  // shader.
  readSourceName(in, readTexture);
  readSourceName(in, readShader);
  EXPECT_EQ(readTexture.getName(), "t.png");
  EXPECT_FALSE(readTexture.getImage());
  EXPECT_EQ(readTexture.getKey(), "\"t.png\" (0x00000000)");
  EXPECT_EQ(readShader.getName(), "s.fx");
}

}  // namespace
