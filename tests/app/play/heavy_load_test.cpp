// Menus and levels whose images are each within the image bound but together, or once decoded,
// take gigabytes: the game refuses what is past the budget of its level or menu with a line naming
// the file, stays within its memory, and SIGTERM still ends it promptly with status 0.

#include "tests/app/play/game_process.h"

#include <zlib.h>

#include <map>
#include <sstream>
#include <thread>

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

// A grey progressive JPEG of _side x _side pixels (a multiple of 8) that takes long to decode and
// little to store: a scan of the DC coefficients (each the one-bit code of a zero difference),
// then _scans scans of the AC coefficients of every block, each a few end-of-band runs of 32767
// blocks. Each scan walks every block of the image.
inline std::string manyScanJpeg(uint16_t _side, int _scans) {
  std::string out = "\xFF\xD8";
  auto segment = [&out](uint8_t _marker, const std::string& _body) {
    out += char(0xFF);
    out += char(_marker);
    out += char((_body.size() + 2) >> 8);
    out += char((_body.size() + 2) & 0xFF);
    out += _body;
  };
  segment(0xE0, std::string("JFIF\0\1\1\0\0\1\0\1\0\0", 14));
  std::string table(65, char(1));
  table[0] = 0;
  segment(0xDB, table);
  segment(0xC2, std::string{8, char(_side >> 8), char(_side & 0xFF), char(_side >> 8), char(_side & 0xFF), 1, 1, 0x11, 0});
  // DC table 0 and AC table 0: one code each, of one bit ("0"): a difference of category 0, and an
  // end-of-band run of 2^14 blocks and the 14 bits that follow.
  std::string dc = {0x00, 1};
  dc.resize(17, 0);
  dc += char(0);
  segment(0xC4, dc);
  std::string ac = {0x10, 1};
  ac.resize(17, 0);
  ac += char(0xE0);
  segment(0xC4, ac);
  const uint64_t blocks = uint64_t(_side / 8) * (_side / 8);
  segment(0xDA, std::string{1, 1, 0x00, 0, 0, 0});
  out += std::string(size_t((blocks + 7) / 8), '\0');
  // Runs of 32767 blocks: the code 0, then 14 one bits; padded with one bits, 0xFF stuffed with 0.
  std::string runs;
  uint32_t bits = 0;
  int count = 0;
  auto put = [&](uint32_t _value, int _length) {
    bits = (bits << _length) | _value;
    count += _length;
    while (count >= 8) {
      const uint8_t byte = uint8_t(bits >> (count - 8));
      runs += char(byte);
      if (byte == 0xFF) runs += '\0';
      count -= 8;
    }
  };
  for (uint64_t covered = 0; covered < blocks; covered += 32767) put(0x3FFF, 15);
  if (count > 0) put((1u << (8 - count)) - 1, 8 - count);
  for (int scan = 0; scan < _scans; ++scan) {
    segment(0xDA, std::string{1, 1, 0x00, 1, 63, 0});
    out += runs;
  }
  out += "\xFF\xD9";
  return out;
}

class heavy_load_test : public pages_fixture_c {
protected:
  // The test bounds the game's memory: the sanitizers' quarantine is kept small.
  heavy_load_test() { boundedQuarantine = true; }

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

// SIGTERM while one picture of the main page decodes, a grey progressive JPEG of 8192 x 8192
// whose three thousand scans each walk its million blocks (minutes of work): the decode stops
// within a band of rows, the picture is refused as the game is closing, and the game ends with
// status 0 before it could have been decoded. The pictures after it are not read, and one line
// says the game is closing for all of them; no line of the error stream is written twice.
TEST_F(heavy_load_test, SigtermWhileAPictureDecodesEndsTheGame) {
  copyData();
  const std::string picture = manyScanJpeg(8192, 3000);
  ASSERT_LT(picture.size(), size_t(1) << 20);
  writeFile("menu/slow.jpg", picture);
  std::string afterSlow;
  for (int i = 0; i < 4; ++i) {
    const std::string name = "menu/after" + std::to_string(i) + ".png";
    boost::filesystem::copy_file(dataDir / "menu/button_quit.png", dataDir / name);
    afterSlow += "<widget type=\"picture_box\"><name>after" + std::to_string(i) +
                 "</name><left>20</left><top>400</top><right>24</right><bottom>404</bottom><auto_size>0</auto_size>"
                 "<image>" + name + "</image></widget>\n";
  }
  ASSERT_TRUE(editData("menu/main.xml", "<bg_image>menu/main_background.png</bg_image>",
                       "<bg_image>menu/main_background.png</bg_image>\n"
                       "<widget type=\"picture_box\"><name>slow</name><left>10</left><top>400</top><right>14</right>"
                       "<bottom>404</bottom><auto_size>0</auto_size><image>menu/slow.jpg</image></widget>\n" +
                           afterSlow));
  startGame({"skipmovies"});
  ASSERT_TRUE(waitForWindow()) << slurp(scratch / "err.txt");
  // The page's load has gone on past its small files once it takes 100 MiB more than the window
  // did (the picture's coefficients alone take 128 MiB); a few seconds later the picture, which
  // takes minutes, is being decoded.
  const size_t before = peakMemoryOf(game);
  const wait_budget_c budget(game, loadTimeout);
  while (peakMemoryOf(game) < before + (size_t(100) << 20) && !budget.over())
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_GE(peakMemoryOf(game), before + (size_t(100) << 20)) << slurp(scratch / "err.txt");
  std::this_thread::sleep_for(std::chrono::seconds(5));
  const double seconds = terminate();
  std::cout << "SIGTERM while a picture decodes took " << seconds << " s\n";
  expectCleanExit();
  const std::string errors = slurp(scratch / "err.txt");
  EXPECT_NE(std::string::npos, errors.find(std::string(LOAD_STOPPED_TEXT) + ": \"menu/slow.jpg\"")) << errors;
  EXPECT_EQ(1u, countLines(errors, LOAD_STOPPED_TEXT)) << errors;
  std::istringstream lines(errors);
  std::map<std::string, int> written;
  for (std::string line; std::getline(lines, line);) ++written[line];
  for (const auto& line : written) EXPECT_EQ(1, line.second) << line.first;
}

}  // namespace heavy_load
}  // namespace
