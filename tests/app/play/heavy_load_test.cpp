// Menus and levels whose images are each within the image bound but together, or once decoded,
// take gigabytes: the game refuses what is past the budget of its level or menu with a line naming
// the file, stays within its memory, and SIGTERM still ends it promptly with status 0.

#include "tests/app/play/game_process.h"

#include <zlib.h>

#include <sstream>

#include "foundation/fs/load_limits.h"

namespace {
namespace heavy_load {

using namespace game_process;

// The start of a level, or the main page, on a busy two-core machine with the sanitizers' build.
constexpr auto loadTimeout = std::chrono::seconds(240);

void putBe32(std::string& _out, uint32_t _value) {
  for (int shift = 24; shift >= 0; shift -= 8) _out.push_back(char(uint8_t(_value >> shift)));
}

void chunk(std::string& _out, const char* _type, const std::string& _body) {
  putBe32(_out, uint32_t(_body.size()));
  const size_t start = _out.size();
  _out.append(_type, 4);
  _out += _body;
  putBe32(_out, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(_out.data() + start), uInt(_out.size() - start))));
}

// A black PNG of _side x _side pixels of 8 bits a channel, grey (colour type 0) or RGBA (6),
// deflated row by row: a few hundred kilobytes.
std::string blackPng(uint32_t _side, int _colourType) {
  std::string out = "\x89PNG\r\n\x1a\n";
  std::string header;
  putBe32(header, _side);
  putBe32(header, _side);
  header += std::string{char(8), char(_colourType), 0, 0, 0};
  chunk(out, "IHDR", header);
  const std::string row(1 + size_t(_side) * (_colourType == 6 ? 4 : 1), '\0');
  z_stream z{};
  deflateInit(&z, 9);
  std::string compressed;
  std::vector<unsigned char> buffer(1 << 16);
  for (uint32_t y = 0; y <= _side; ++y) {
    const bool last = y == _side;
    z.next_in = last ? nullptr : reinterpret_cast<Bytef*>(const_cast<char*>(row.data()));
    z.avail_in = last ? 0 : uInt(row.size());
    int result = Z_OK;
    do {
      z.next_out = buffer.data();
      z.avail_out = uInt(buffer.size());
      result = deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
      compressed.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - z.avail_out);
    } while (z.avail_out == 0 || (last && result != Z_STREAM_END));
  }
  deflateEnd(&z);
  chunk(out, "IDAT", compressed);
  chunk(out, "IEND", "");
  return out;
}

class heavy_load_test : public pages_fixture_c {
protected:
  void writeFile(const std::string& _name, const std::string& _bytes) {
    std::ofstream((dataDir / _name).string(), std::ios::binary | std::ios::trunc) << _bytes;
  }


  // The bound of the game's resident memory with what the budget lets in: the sanitizers' game on
  // the menu or the demo level (about 0.5 GB) and the budget's images three times over (the
  // decoded image, the texture made from it and the driver's copy), with room to spare.
  static constexpr size_t peakBound = size_t(3) << 30;
};

// Twelve 8192 x 8192 RGBA pictures (256 MiB each once decoded) on the main page: those past the
// budget of the menu are refused with a line naming them, the page comes up, and SIGTERM ends the
// game with status 0.
TEST_F(heavy_load_test, TwelveHugePicturesOnTheMainPage) {
  copyData();
  const std::string picture = blackPng(8192, 6);
  std::string boxes;
  for (int n = 0; n < 12; ++n) {
    const std::string name = "menu/huge" + std::to_string(n) + ".png";
    writeFile(name, picture);
    boxes += "<widget type=\"picture_box\"><name>huge" + std::to_string(n) + "</name><left>" +
             std::to_string(10 + 5 * n) + "</left><top>400</top><right>" + std::to_string(14 + 5 * n) +
             "</right><bottom>404</bottom><auto_size>0</auto_size><image>" + name + "</image></widget>\n";
  }
  ASSERT_TRUE(editData("menu/main.xml", "<bg_image>menu/main_background.png</bg_image>",
                       "<bg_image>menu/main_background.png</bg_image>\n" + boxes));
  startGame({"skipmovies"});
  screenshot_c shot;
  ASSERT_TRUE(waitForFrame(shot, [&](const screenshot_c& _shot) { return titled(_shot, "Main"); }, loadTimeout))
      << titled(shot, "Main") << slurp(scratch / "err.txt");
  const size_t peak = peakMemoryOf(game);
  const double seconds = terminate();
  const std::string errors = slurp(scratch / "err.txt");
  std::cout << "twelve huge pictures: peak resident memory " << (peak >> 20) << " MiB, SIGTERM took " << seconds
            << " s\n";
  expectCleanExit();
  // The background (640 x 480) is read first; 512 MiB of budget then hold one picture of 256 MiB
  // and not a second: the other eleven are refused, each named.
  size_t refused = 0;
  for (size_t at = errors.find(" it is not loaded"); at != std::string::npos;
       at = errors.find(" it is not loaded", at + 1))
    ++refused;
  EXPECT_EQ(11u, refused) << errors;
  EXPECT_NE(std::string::npos, errors.find("menu/huge11.png")) << errors;
  EXPECT_GT(peak, size_t(0));
  EXPECT_LT(peak, peakBound) << "peak resident memory " << (peak >> 20) << " MiB";
}

// A 16384 x 16384 grey ground (256 MiB at its 8 bits, 1 GiB once expanded) is refused from its
// header with a line naming it; the level starts on the placeholder and SIGTERM ends the game.
TEST_F(heavy_load_test, AHugeGreyGroundIsRefusedAndTheLevelStarts) {
  copyData();
  writeFile("levels/demo/ground.png", blackPng(16384, 0));
  ASSERT_TRUE(editData("levels/demo/demo.lua", "level:timeEvent(\"timeIsUp\", TIME_LIMIT, 0)",
                       "level:timeEvent(\"timeIsUp\", TIME_LIMIT, 0)\n"
                       "function started(value)\n  print(\"demo: started\")\nend\n"
                       "level:timeEvent(\"started\", 1, 0)"));
  startGame({"skipmovies", "mission", "levels/demo/demo.lua"});
  ASSERT_TRUE(waitForText("out.txt", "demo: started", loadTimeout)) << slurp(scratch / "err.txt");
  const size_t peak = peakMemoryOf(game);
  const double seconds = terminate();
  const std::string errors = slurp(scratch / "err.txt");
  std::cout << "huge grey ground: peak resident memory " << (peak >> 20) << " MiB, SIGTERM took " << seconds << " s\n";
  expectCleanExit();
  EXPECT_NE(std::string::npos, errors.find("levels/demo/ground.png")) << errors;
  EXPECT_GT(peak, size_t(0));
  EXPECT_LT(peak, peakBound) << "peak resident memory " << (peak >> 20) << " MiB";
}

// SIGTERM while the twelve pictures load, as soon as the window shows: the pictures not yet read
// are not read, and the game ends with status 0.
TEST_F(heavy_load_test, SigtermWhileTheMenuLoadsEndsTheGame) {
  copyData();
  const std::string picture = blackPng(8192, 6);
  std::string boxes;
  for (int n = 0; n < 12; ++n) {
    const std::string name = "menu/huge" + std::to_string(n) + ".png";
    writeFile(name, picture);
    boxes += "<widget type=\"picture_box\"><name>huge" + std::to_string(n) + "</name><left>10</left><top>400</top>"
             "<right>14</right><bottom>404</bottom><auto_size>0</auto_size><image>" + name + "</image></widget>\n";
  }
  ASSERT_TRUE(editData("menu/main.xml", "<bg_image>menu/main_background.png</bg_image>",
                       "<bg_image>menu/main_background.png</bg_image>\n" + boxes));
  startGame({"skipmovies"});
  ASSERT_TRUE(waitForWindow()) << slurp(scratch / "err.txt");
  const double seconds = terminate();
  std::cout << "SIGTERM while the menu loads took " << seconds << " s\n";
  expectCleanExit();
}

// SIGTERM while a level loads, as soon as the window shows: the images not yet read are not read,
// the level's script is stopped, and the game ends with status 0.
TEST_F(heavy_load_test, SigtermWhileALevelLoadsEndsTheGame) {
  copyData();
  writeFile("levels/demo/ground.png", blackPng(8192, 6));
  startGame({"skipmovies", "mission", "levels/demo/demo.lua"});
  ASSERT_TRUE(waitForWindow()) << slurp(scratch / "err.txt");
  const double seconds = terminate();
  std::cout << "SIGTERM while the level loads took " << seconds << " s\n";
  expectCleanExit();
}

}  // namespace heavy_load
}  // namespace
