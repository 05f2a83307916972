// Font registration, instances, measuring, layout, the glyph atlas and blending into images.

#include <gtest/gtest.h>

#include <boost/filesystem/exception.hpp>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

#include "foundation/fs/load_limits.h"
#include "foundation/fs/vfs.h"

#include "render/font/font_instance.h"
#include "render/font/font_source.h"
#include "render/image/image.h"
#include "tests/render/font/font_test_support.h"
#include "tests/peak_memory.h"
#include "tests/scratch_home.h"

namespace {

struct placed_glyph_c {
  int x, y, atlasX, atlasY, width, height;
};

void recordGlyph(int _x, int _y, int _atlasX, int _atlasY, int _width, int _height, const image_c&, uint32_t,
                 void* _target) {
  static_cast<std::vector<placed_glyph_c>*>(_target)->push_back({_x, _y, _atlasX, _atlasY, _width, _height});
}

std::vector<placed_glyph_c> layOut(const font_instance_c& _font, const std::u16string& _text, int _x = 0,
                                   int _y = 0, const int* _stops = nullptr, int _count = 0) {
  std::vector<placed_glyph_c> glyphs;
  _font.drawGlyphs(_text, _x, _y, 0, recordGlyph, &glyphs, _stops, _count);
  return glyphs;
}

// The pen x of each drawn glyph (its left edge less its bearing).
std::vector<int> penPositions(const font_instance_c& _font, const std::u16string& _text, const int* _stops = nullptr,
                              int _count = 0) {
  std::vector<int> pens;
  for (const placed_glyph_c& g : layOut(_font, _text, 0, 0, _stops, _count)) pens.push_back(g.x);
  for (size_t i = 0, k = 0; i < _text.size() && k < pens.size(); ++i) {
    const glyph_record_c* r = _font.getFace()->findGlyph(_text[i]);
    if (r && r->index && r->width > 0) pens[k++] -= r->left;
  }
  return pens;
}

void measure(const font_instance_c& _font, const std::u16string& _text, int& _w, int& _h, const int* _stops = nullptr,
             int _count = 0) {
  _font.measureText(_text, _w, _h, _stops, _count);
}

class font_test : public ::testing::Test {
 protected:
  void SetUp() override { registerDejaVu(); }
  void TearDown() override { clearRegisteredFonts(); }
};

std::string scratchFile(const std::string& _name, const std::string& _content) {
  const std::string path = std::string(testScratchDir()) + "/" + _name;
  std::ofstream(path, std::ios::binary) << _content;
  return path;
}

// The text with the registry's native separators written as slashes.
std::string withSlashes(std::string _text) {
  std::replace(_text.begin(), _text.end(), '\\', '/');
  return _text;
}

std::string readFile(const std::string& _path) {
  std::ifstream in(_path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

TEST(font_source_test, KeyValidityAndReset) {
  font_source_c bold("Sans", 12.5f, true, false, false);
  EXPECT_EQ(bold.getKey(), "\"Sans\" s:12.5 w:1 h:1 b:1 i:0 s:0");
  EXPECT_TRUE(bold.isValid());

  font_source_c none(static_cast<const char*>(nullptr), 10.0f);
  EXPECT_EQ(none.family, "");
  EXPECT_FALSE(none.isValid());

  bold.heightScale = 0.0f;
  EXPECT_FALSE(bold.isValid());
  bold.reset();
  EXPECT_EQ(bold.getKey(), "\"\" s:0 w:1 h:1 b:0 i:0 s:1");
}

TEST_F(font_test, RegisterFontRules) {
  // Already registered by file name in any case and separator form.
  std::string again = dejaVuFile("DejaVuSans.ttf");
  for (char& c : again)
    if (c == '/') c = '\\';
  EXPECT_TRUE(registerFont(again));
  EXPECT_TRUE(registerFont(dejaVuFile("./DejaVuSans.ttf")));

  // The same family and style from another file is refused.
  const std::string copy = scratchFile("copy-of-sans.ttf", readFile(dejaVuFile("DejaVuSans.ttf")));
  EXPECT_FALSE(registerFont(copy));

  // Unusable files are refused without an exception.
  const std::string text = scratchFile("not-a-font.ttf", "just some text, no font at all");
  const std::string cut = scratchFile("cut.ttf", readFile(dejaVuFile("DejaVuSans.ttf")).substr(0, 600));
  const std::string empty = scratchFile("empty.ttf", "");
  for (const std::string& path : {text, cut, empty, std::string("/no/such/folder/font.ttf")})
    EXPECT_FALSE(registerFont(path)) << path;
}

TEST_F(font_test, UnusableFontFilesThrowFileErrors) {
  // A bitmap font opens but does not scale.
  const std::string bitmap = scratchFile("tiny.bdf",
                                         "STARTFONT 2.1\nFONT -misc-tiny-medium-r-normal--8-80-75-75-c-80-iso10646-1\n"
                                         "SIZE 8 75 75\nFONTBOUNDINGBOX 8 8 0 0\nSTARTPROPERTIES 2\nFONT_ASCENT 8\n"
                                         "FONT_DESCENT 0\nENDPROPERTIES\nCHARS 1\nSTARTCHAR A\nENCODING 65\n"
                                         "SWIDTH 500 0\nDWIDTH 8 0\nBBX 8 8 0 0\nBITMAP\nFF\n81\n81\n81\n81\n81\n"
                                         "81\nFF\nENDCHAR\nENDFONT\n");
  const std::string text = scratchFile("plain.ttf", std::string(4000, 'x'));
  const struct {
    std::string path;
    int code;
    const char* message;
  } cases[] = {
      {bitmap, fsErrorCode(bad_format), nullptr},
      {text, fsErrorCode(unknown_error), "unknown file format"},
      {"/no/such/font.ttf", fsErrorCode(path_not_found), nullptr},
  };
  for (const auto& c : cases) {
    try {
      font_face_c face(c.path, 10, 10, 96, 96);
      ADD_FAILURE() << c.path;
    } catch (const boost::filesystem::filesystem_error& _error) {
      EXPECT_EQ(_error.code().value(), c.code) << c.path;
      std::string named = _error.path1().string();
      std::replace(named.begin(), named.end(), '\\', '/');
      EXPECT_EQ(named, c.path);
      if (c.message) EXPECT_NE(std::string(_error.what()).find(c.message), std::string::npos) << _error.what();
    }
    EXPECT_FALSE(registerFont(c.path));
  }
}

TEST_F(font_test, DamagedFontFilesNeverCrash) {
  // Cut at several points: refused at registration, or usable with what is left.
  const std::string whole = readFile(dejaVuFile("DejaVuSans.ttf"));
  ASSERT_GT(whole.size(), 100000u);
  for (size_t cut : {size_t(12), whole.size() / 8, whole.size() / 2, whole.size() - 1000}) {
    clearRegisteredFonts();
    const std::string path = scratchFile("cut-" + std::to_string(cut) + ".ttf", whole.substr(0, cut));
    if (!registerFont(path)) continue;
    try {
      font_instance_c font("DejaVu Sans", "Book", 20, 20, 96, 96);
      int w, h;
      measure(font, u"Damaged \u00e9\nfont", w, h);
      image_c image(64, 64, FORMAT_A8R8G8B8);
      font.drawText(u"Damaged \u00e9\nfont", 0, 0, 0xffffffff, image);
    } catch (const boost::filesystem::filesystem_error&) {
    }
  }
}

TEST_F(font_test, StyleSynonymsFindTheFile) {
  ASSERT_TRUE(registerFont(dejaVuFile("DejaVuSans-Oblique.ttf")));
  stream_capture_c errors(std::cerr);
  const struct {
    const char* asked;
    const char* own;
  } cases[] = {{"Regular", "Book"}, {"Book", "Book"}, {"Italic", "Oblique"}, {"Bold", "Bold"}};
  for (const auto& c : cases) {
    font_instance_c font("DejaVu Sans", c.asked, 9, 9, 96, 96);
    EXPECT_EQ(font.getFace()->getStyleName(), c.own) << c.asked;
  }
  EXPECT_EQ(errors.str(), "");
}

TEST_F(font_test, UnknownFamilyFallsBackOrFails) {
  {
    stream_capture_c errors(std::cerr);
    // The line says what it names and which font is drawn instead.
    const std::string told = "font \"No Such Family Bold\" is not on this machine; \"DejaVu Sans Bold\" stands in for it\n";
    font_instance_c fallback("No Such Family", "Bold", 12, 12, 96, 96);
    EXPECT_EQ(errors.str(), told);
    // Once for the name, however often (and in whatever case) it is asked for.
    font_instance_c again("no such family", "BOLD", 14, 14, 96, 96);
    EXPECT_EQ(errors.str(), told);
    // The first registered font in family and style order: DejaVu Sans Bold before Book.
    ASSERT_TRUE(fallback.getFace());
    EXPECT_EQ(fallback.getFace()->getStyleName(), "Bold");
  }
  clearRegisteredFonts();
  try {
    font_instance_c missing("Other Family", "", 12, 12, 96, 96);
    FAIL() << "no font registered";
  } catch (const boost::filesystem::filesystem_error& _error) {
    EXPECT_EQ(_error.path1().string(), "Other Family");
    EXPECT_EQ(_error.code().value(), fsErrorCode(not_found));
  }
}

TEST_F(font_test, InstancesShareFacesByKeyInAnyCase) {
  font_instance_c a("DejaVu Sans", "Book", 12, 12, 96, 96);
  font_instance_c b("dejavu sans", "BOOK", 12, 12, 96, 96);
  font_instance_c c("DejaVu Sans", "Book", 13, 12, 96, 96);
  EXPECT_EQ(a.getFace(), b.getFace());
  EXPECT_NE(a.getFace(), c.getFace());
  // A resolution of 0 takes the other one.
  font_instance_c d("DejaVu Sans", "Book", 12, 12, 0, 72);
  EXPECT_EQ(d.getFace()->getDpiX(), 72);
  EXPECT_EQ(d.getFace()->getDpiY(), 72);
}

TEST_F(font_test, MeasuresLinesAsDrawn) {
  font_instance_c font("DejaVu Sans", "Book", 12, 12, 96, 96);
  const int lineHeight = font.getFace()->getLineHeight();
  ASSERT_GT(lineHeight, 0);
  int abW, abH, cW, cH, w, h;
  measure(font, u"ab", abW, abH);
  measure(font, u"c", cW, cH);
  measure(font, u"ab\nc", w, h);
  EXPECT_EQ(abH, lineHeight);
  EXPECT_EQ(h, 2 * lineHeight);
  EXPECT_EQ(w, std::max(abW, cW));
  measure(font, u"", w, h);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
  // Control characters other than TAB and LF take no room.
  measure(font, u"a\x01\x1f" u"b", w, h);
  EXPECT_EQ(w, abW);
}

TEST_F(font_test, CharacterWithoutGlyphAdvancesByNothing) {
  font_instance_c font("DejaVu Sans", "Book", 12, 12, 96, 96);
  int w1, h1, w2, h2;
  measure(font, u"a", w1, h1);
  measure(font, u"a\uffff", w2, h2);
  EXPECT_EQ(w1, w2);
  const glyph_record_c* none = font.getFace()->findGlyph(u'\uffff');
  ASSERT_TRUE(none);
  EXPECT_EQ(none->index, 0);
  EXPECT_EQ(none->advance, 0);
  EXPECT_EQ(layOut(font, u"\uffff").size(), 0u);
}

TEST_F(font_test, KerningAndTheAscenderAt24PointsAnd96Dpi) {
  // 24 pt at 96 dpi is a 32-pixel em. DejaVu Sans kerns the pair "AV" by -2 pixels there, and its
  // ascender (1901 of 2048 units, 29.7 pixels) comes to 30 whole pixels. FreeType already hands
  // TrueType ascenders over in whole pixels, so this pins where the baseline lies, not how a
  // fractional ascender is rounded.
  font_instance_c font("DejaVu Sans", "Book", 24, 24, 96, 96);
  int w, h;
  measure(font, u"AV", w, h);  // prepares the two glyphs
  // Copied: the records move as more glyphs are prepared.
  const glyph_record_c* a = font.getFace()->findGlyph(u'A');
  const glyph_record_c* v = font.getFace()->findGlyph(u'V');
  ASSERT_TRUE(a && v && a->index && v->index);
  const int advanceA = a->advance, advanceV = v->advance, topA = a->top;
  EXPECT_EQ(w, advanceA + advanceV - 2);
  EXPECT_EQ(penPositions(font, u"AV"), (std::vector<int>{0, advanceA - 2}));
  // Kerning joins neighbours on one line only, and a control character breaks no pair.
  EXPECT_EQ(penPositions(font, u"A\nV"), (std::vector<int>{0, 0}));
  measure(font, u"A\x01V", w, h);
  EXPECT_EQ(w, advanceA + advanceV - 2);

  // The baseline lies the rounded ascender below the pen: a glyph's top is baseline - top bearing.
  const std::vector<placed_glyph_c> glyphs = layOut(font, u"A", 5, 100);
  ASSERT_EQ(glyphs.size(), 1u);
  EXPECT_EQ(glyphs[0].y, 100 + 30 - topA);
  EXPECT_EQ(font.getFace()->getAscender(), 30);
}

TEST_F(font_test, TabStops) {
  font_instance_c font("DejaVu Sans", "Book", 12, 12, 96, 96);
  const int stops[] = {100, 200};
  // One character, a TAB, a second character: the second sits on the first stop.
  std::vector<int> pens = penPositions(font, u"a\tb", stops, 2);
  ASSERT_EQ(pens.size(), 2u);
  EXPECT_EQ(pens[1], 100);

  // A TAB reached past its stop is a space.
  const int early[] = {5, 200};
  EXPECT_EQ(penPositions(font, u"mmmm\tb", early, 2), penPositions(font, u"mmmm b"));
  // Without stops, or with the stops used up, too.
  EXPECT_EQ(penPositions(font, u"a\tb"), penPositions(font, u"a b"));
  EXPECT_EQ(penPositions(font, u"a\tb\tc\td", stops, 2).back(), penPositions(font, u"a\tb\tc d", stops, 2).back());

  // On a second line drawing starts over with the first stop; measuring goes on to the next.
  std::vector<placed_glyph_c> lines = layOut(font, u"a\tb\nc\td", 0, 0, stops, 2);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[3].x - font.getFace()->findGlyph(u'd')->left, 100);
  int w, h;
  measure(font, u"a\tb\nc\td", w, h, stops, 2);
  EXPECT_EQ(w, 200 + font.getFace()->findGlyph(u'd')->advance);
}

TEST_F(font_test, AtlasRowsWrapAndOverflowIsNotPlaced) {
  // At this size a row holds a handful of glyphs and four rows fill the atlas.
  font_instance_c font("DejaVu Sans", "Book", 400, 400, 96, 96);
  std::u16string text;
  for (char16_t c = u'A'; c <= u'Z'; ++c) text += c;
  for (char16_t c = u'a'; c <= u'z'; ++c) text += c;
  std::vector<placed_glyph_c> drawn = layOut(font, text);
  const font_face_c& face = *font.getFace();
  const image_c& atlas = face.getAtlas();
  ASSERT_TRUE(atlas.isValid());
  EXPECT_EQ(atlas.getFormat(), FORMAT_A8);
  EXPECT_LE(atlas.getWidth(), MAX_ATLAS_SIDE);
  EXPECT_LE(atlas.getHeight(), MAX_ATLAS_SIDE);
  EXPECT_TRUE(isPowerOfTwo(atlas.getWidth()) && isPowerOfTwo(atlas.getHeight()));

  int rows = 0, unplaced = 0, previousY = -1;
  const glyph_record_c* previous = nullptr;
  for (const glyph_record_c& g : face.getGlyphs()) {
    if (g.atlasX < 0) {
      ++unplaced;
      EXPECT_GT(g.advance, 0);
      continue;
    }
    EXPECT_LE(g.atlasX + g.width, MAX_ATLAS_SIDE);
    EXPECT_LE(g.atlasY + g.height, MAX_ATLAS_SIDE);
    if (g.atlasY != previousY) {
      ++rows;
      EXPECT_EQ(g.atlasX, 0);
      // The row was left because this glyph would have passed the right edge.
      if (previous) EXPECT_GT(previous->atlasX + previous->width + g.width, MAX_ATLAS_SIDE);
    } else if (previous) {
      EXPECT_EQ(g.atlasX, previous->atlasX + previous->width);
    }
    previousY = g.atlasY;
    previous = &g;
  }
  EXPECT_GE(rows, 2);
  EXPECT_GT(unplaced, 0);
  EXPECT_EQ(drawn.size(), text.size() - size_t(unplaced));

  // Unplaced glyphs still advance the pen.
  int w, h, wNoZ, hNoZ;
  measure(font, text, w, h);
  measure(font, text.substr(0, text.size() - 1), wNoZ, hNoZ);
  EXPECT_EQ(w - wNoZ, face.findGlyph(u'z')->advance + face.getKerning(face.findGlyph(u'y')->index,
                                                                      face.findGlyph(u'z')->index));

  // A glyph ending exactly at the right edge keeps its row: at 250 points the cells of "BCEFGHKLMNO"
  // are 2048 pixels wide together, so "O" ends the first row and "P" begins the second.
  font_instance_c exact("DejaVu Sans", "Book", 250, 250, 96, 96);
  const std::u16string row = u"BCEFGHKLMNO";
  layOut(exact, row + u"P");
  const font_face_c& exactFace = *exact.getFace();
  int cells = 0;
  for (char16_t c : row) cells += exactFace.findGlyph(c)->width;
  ASSERT_EQ(cells, MAX_ATLAS_SIDE);
  const glyph_record_c& last = *exactFace.findGlyph(u'O');
  EXPECT_EQ(last.atlasY, 0);
  EXPECT_EQ(last.atlasX + last.width, MAX_ATLAS_SIDE);
  EXPECT_EQ(exactFace.findGlyph(u'P')->atlasX, 0);
  EXPECT_GT(exactFace.findGlyph(u'P')->atlasY, 0);
}

TEST(blend_glyph_test, CoverageBlendsExactly) {
  image_c atlas(4, 1, FORMAT_A8);
  const uint8_t coverage[4] = {255, 0, 128, 1};
  for (int i = 0; i < 4; ++i) atlas.getPixels()[i] = coverage[i];
  const uint32_t colour = 0x80c04020;  // a 0x80, r 0xc0, g 0x40, b 0x20
  const uint8_t target[4] = {10, 200, 30, 250};  // b, g, r, a
  struct {
    int t;
    uint8_t expected[4];
  } cases[] = {
      {255, {0x20, 0x40, 0xc0, 0x80}},
      {0, {10, 200, 30, 250}},
      // v = 129, w = 127
      {128, {uint8_t((0x20 * 129 + 10 * 127) >> 8), uint8_t((0x40 * 129 + 200 * 127) >> 8),
             uint8_t((0xc0 * 129 + 30 * 127) >> 8), uint8_t((0x80 * 129 + 250 * 127) >> 8)}},
      {1, {uint8_t((0x20 * 1 + 10 * 255) >> 8), uint8_t((0x40 + 200 * 255) >> 8), uint8_t((0xc0 + 30 * 255) >> 8),
           uint8_t((0x80 + 250 * 255) >> 8)}},
  };
  for (int i = 0; i < 4; ++i) {
    image_c image(1, 1, FORMAT_A8R8G8B8);
    for (int k = 0; k < 4; ++k) image.getPixels()[k] = target[k];
    blendGlyph(0, 0, i, 0, 1, 1, atlas, colour, &image);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(image.getPixels()[k], cases[i].expected[k]) << "coverage " << cases[i].t;
  }

  // Pixels outside the target are left out.
  image_c small(2, 2, FORMAT_X8R8G8B8);
  small.fill(bgra_c(0, 0, 0, 0));
  image_c block(4, 4, FORMAT_A8);
  for (int i = 0; i < 16; ++i) block.getPixels()[i] = 255;
  blendGlyph(-1, 1, 0, 0, 4, 4, block, 0xffffffff, &small);
  const uint8_t* p = small.getPixels();
  EXPECT_EQ(p[0], 0);
  EXPECT_EQ(p[small.getRowSize()], 255);
  EXPECT_EQ(p[small.getRowSize() + 4], 255);
}

TEST_F(font_test, DrawnPixelsLieInsideTheMeasuredBox) {
  font_instance_c font("DejaVu Sans", "Book", 14, 14, 96, 96);
  const std::u16string text = u"Hello, World\nHello Ag";
  int w, h;
  measure(font, text, w, h);
  image_c image(w + 40, h + 40, FORMAT_A8R8G8B8);
  image.fill(bgra_c(0, 0, 0, 0));
  const int x0 = 13, y0 = 17;
  font.drawText(text, x0, y0, 0xffffffff, image);
  int inked = 0, full = 0;
  for (int y = 0; y < image.getHeight(); ++y) {
    for (int x = 0; x < image.getWidth(); ++x) {
      const uint8_t* p = image.getPixels() + y * image.getRowSize() + 4 * x;
      if (!p[0]) continue;
      ++inked;
      full += p[0] == 255 && p[3] == 255;
      EXPECT_TRUE(x >= x0 && x < x0 + w && y >= y0 && y < y0 + h) << x << ", " << y;
    }
  }
  EXPECT_GT(inked, 100);
  EXPECT_GT(full, 10);

  // Only 32-bit images are drawn into.
  image_c grey(w, h, FORMAT_L8);
  for (int i = 0; i < w * h; ++i) grey.getPixels()[i] = 7;
  font.drawText(text, 0, 0, 0xffffffff, grey);
  for (int i = 0; i < w * h; ++i) ASSERT_EQ(grey.getPixels()[i], 7);
}

// A font file is read whole, and a face keeps it: a file of at most 64 MiB is read, a larger one is
// refused from its size with an error naming it, before any of it is read. The larger file here is
// sparse: it costs the scratch folder next to nothing.
TEST_F(font_test, AFontFileLargerThanItsBoundIsRefusedFromItsSize) {
  ASSERT_EQ(size_t(64) << 20, MAX_FONT_FILE_BYTES);
  const std::string path = std::string(testScratchDir()) + "/huge.ttf";
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.seekp(std::streamoff(MAX_FONT_FILE_BYTES));
    out.put('\0');
  }
  const peak_memory_c peak;
  try {
    font_face_c face(path, 10, 10, 96, 96);
    ADD_FAILURE() << "a font of 64 MiB and a byte was read";
  } catch (const boost::filesystem::filesystem_error& _error) {
    EXPECT_NE(std::string(_error.what()).find("the font file holds 67108865 bytes, more than the 67108864 a font "
                                              "may have"),
              std::string::npos)
        << _error.what();
    std::string named = _error.path1().string();
    std::replace(named.begin(), named.end(), '\\', '/');
    EXPECT_EQ(named, path);
  }
  EXPECT_FALSE(registerFont(path));
  EXPECT_LT(peak.used(), 32L << 20);
}

// Every face of one font file, at any size, reads the file once and shares its bytes; another file
// has its own.
TEST_F(font_test, FacesOfOneFileShareItsBytes) {
  font_instance_c small("DejaVu Sans", "Book", 11, 11, 96, 96);
  font_instance_c large("DejaVu Sans", "Book", 37, 37, 96, 96);
  font_instance_c wide("DejaVu Sans", "Book", 11, 20, 72, 96);
  font_instance_c bold("DejaVu Sans", "Bold", 11, 11, 96, 96);
  ASSERT_NE(small.getFace(), large.getFace());
  EXPECT_EQ(small.getFace()->getFileBytes(), large.getFace()->getFileBytes());
  EXPECT_EQ(small.getFace()->getFileBytes(), wide.getFace()->getFileBytes());
  EXPECT_NE(small.getFace()->getFileBytes(), bold.getFace()->getFileBytes());
}

// A face is opened at no more than 512 pixels (points x resolution / 72): 384 points at 96 DPI is
// exactly 512 pixels and opens as asked, 1000 points (1333 pixels) opens as 384 points, as does
// 384.75 (513 pixels), and the clamp is told once a face, naming the file.
TEST_F(font_test, ThePixelSizeIsClampedAtTheLargest) {
  ASSERT_EQ(512, MAX_FONT_PIXELS);
  error_capture_c errors;
  font_instance_c largest("DejaVu Sans", "Book", 384, 384, 96, 96);
  EXPECT_EQ("", errors.str());
  font_instance_c huge("DejaVu Sans", "Book", 1000, 1000, 96, 96);
  font_instance_c again("DejaVu Sans", "Book", 1000, 1000, 96, 96);
  EXPECT_EQ(dejaVuFile("DejaVuSans.ttf") + ": a font of 1333 pixels is drawn at 512, the largest a font may have\n",
            withSlashes(errors.str()));
  EXPECT_EQ(largest.getFace()->getLineHeight(), huge.getFace()->getLineHeight());
  // One pixel past the largest, 384.75 points at 96 DPI, is clamped as well.
  {
    error_capture_c past;
    font_instance_c justPast("DejaVu Sans", "Book", 384.75f, 384.75f, 96, 96);
    EXPECT_EQ(dejaVuFile("DejaVuSans.ttf") + ": a font of 513 pixels is drawn at 512, the largest a font may have\n",
              withSlashes(past.str()));
  }
  // Each side on its own: 1000 points wide at 36 DPI is 500 pixels and stays.
  font_instance_c narrow("DejaVu Sans", "Book", 1000, 12, 36, 96);
  font_instance_c narrowAsAsked("DejaVu Sans", "Book", 1000, 12, 36, 96);
  EXPECT_EQ(1, errors.lines());
}

// At most 256 faces are open: while 256 are held a new one is refused, naming the font file; once
// they are let go the cache makes room for it.
TEST_F(font_test, FaceCountIsBoundedAndUnusedFacesMakeRoom) {
  ASSERT_EQ(256u, MAX_FONT_FACES);
  std::vector<std::unique_ptr<font_instance_c>> held;
  for (int size = 1; size <= 256; ++size)
    held.emplace_back(new font_instance_c("DejaVu Sans", "Book", float(size) + 0.5f, 9, 96, 96));
  EXPECT_EQ(256u, getFontFaceCount());
  try {
    font_instance_c refused("DejaVu Sans", "Book", 300, 9, 96, 96);
    ADD_FAILURE() << "a 257th face was opened";
  } catch (const boost::filesystem::filesystem_error& _error) {
    EXPECT_NE(std::string(_error.what())
                  .find("DejaVu Sans Book at 9 points is not opened: 256 font faces are in use, the most the game keeps"),
              std::string::npos)
        << _error.what();
    EXPECT_EQ(dejaVuFile("DejaVuSans.ttf"), withSlashes(_error.path1().string()));
  }
  // A face already open is shared, not counted again.
  font_instance_c shared("DejaVu Sans", "Book", 1.5f, 9, 96, 96);
  EXPECT_EQ(held[0]->getFace(), shared.getFace());
  held.resize(255);
  font_instance_c opened("DejaVu Sans", "Book", 300, 9, 96, 96);
  EXPECT_TRUE(opened.getFace()->isOpen());
  EXPECT_EQ(256u, getFontFaceCount());
}

// A glyph atlas counts 5 bytes a pixel (the 8-bit atlas and the 32-bit texture) against the
// decoded budget of the level or menu, and a grown atlas only what it grew by. An atlas that does
// not fit is not built: the face draws nothing and one line names the font file.
TEST_F(font_test, GlyphAtlasesCountAgainstTheDecodedBudget) {
  startDecodedBudget();
  // 300 points at 96 DPI: 400 pixels, a glyph cell a few hundred pixels a side.
  font_instance_c font("DejaVu Sans", "Book", 300, 300, 96, 96);
  EXPECT_EQ(1u, layOut(font, u"I").size());
  const image_c& atlas = font.getFace()->getAtlas();
  // One "I": a cell at most 64 wide and more than 256 high, in an atlas of 64 x 512.
  EXPECT_EQ(64, atlas.getWidth());
  EXPECT_EQ(512, atlas.getHeight());
  EXPECT_EQ(uint64_t(64 * 512 * 5), getDecodedSpent());
  // "H" and "I" side by side, more than 256 wide: 512 x 512, of which 64 x 512 was counted before.
  EXPECT_EQ(2u, layOut(font, u"HI").size());
  EXPECT_EQ(512, atlas.getWidth());
  EXPECT_EQ(512, atlas.getHeight());
  EXPECT_EQ(uint64_t(512 * 512 * 5), getDecodedSpent());

  // With the budget all but spent the next face's atlas is refused, told once.
  std::string refusal;
  ASSERT_TRUE(chargeDecoded(DECODED_BUDGET - getDecodedSpent() - 1000, refusal));
  error_capture_c errors;
  font_instance_c refused("DejaVu Sans", "Book", 301, 301, 96, 96);
  EXPECT_EQ(0u, layOut(refused, u"I").size());
  EXPECT_EQ(0u, layOut(refused, u"I").size());
  EXPECT_FALSE(refused.getFace()->hasAtlas());
  EXPECT_EQ(1, errors.lines());
  EXPECT_NE(std::string::npos, withSlashes(errors.str()).find(dejaVuFile("DejaVuSans.ttf") + " (the glyphs of a font of "))
      << errors.str();
  EXPECT_NE(std::string::npos, errors.str().find("it is not loaded")) << errors.str();
  EXPECT_EQ(DECODED_BUDGET - 1000, getDecodedSpent());
  stopDecodedBudget();
}

// With a clip only the glyphs that show in it are laid out, and lines below it are not walked.
TEST_F(font_test, LayoutIsClippedToTheGivenRectangle) {
  font_instance_c font("DejaVu Sans", "Book", 12, 12, 96, 96);
  const font_face_c& face = *font.getFace();
  // 19 pixels of line, an "H" 12 high whose top is 3 pixels below the line's.
  const int lineHeight = face.getLineHeight();
  std::u16string column;
  for (int i = 0; i < 1000; ++i) column += u"H\n";
  layOut(font, u"H");
  const glyph_record_c& h = *face.findGlyph(u'H');
  ASSERT_EQ(19, lineHeight);
  ASSERT_EQ(15, face.getAscender());
  ASSERT_EQ(12, h.top);
  ASSERT_EQ(12, h.height);
  auto clipped = [&](const std::u16string& _text, int _x, int _y, glyph_clip_s _clip) {
    std::vector<placed_glyph_c> glyphs;
    font.drawGlyphs(_text, _x, _y, 0, recordGlyph, &glyphs, nullptr, 0, &_clip);
    return glyphs;
  };
  // Line k's "H" covers y = 19k + 3 to 19k + 15: lines 0 to 5 reach into 0..100 (line 5 from 98).
  // Line k starts at 19k: the lines from line 6 (at 114) on are not laid out, of the 1001.
  std::vector<placed_glyph_c> lines = clipped(column, 0, 0, glyph_clip_s{0, 0, 640, 100});
  ASSERT_EQ(6u, lines.size());
  EXPECT_EQ(98, lines.back().y);
  EXPECT_EQ(6u, face.getLinesLaidOut());
  // Line 5 starts at 95, inside 0..97, and is laid out, but its "H" from 98 does not show.
  EXPECT_EQ(5u, clipped(column, 0, 0, glyph_clip_s{0, 0, 640, 97}).size());
  EXPECT_EQ(6u, face.getLinesLaidOut());
  // From y = -50 line k's "H" covers 19k - 47 to 19k - 35: lines 2 (ending at 3) to 8 (from 105)
  // reach into 0..110; lines 0 and 1, above it, are laid out as well, and line 9 (at 121) is not.
  EXPECT_EQ(7u, clipped(column, 0, -50, glyph_clip_s{0, 0, 640, 110}).size());
  EXPECT_EQ(9u, face.getLinesLaidOut());
  // Along a line: "H" advances 11 pixels; cells from x = 11k + 1 reach into 0..100 for k = 0..8.
  std::u16string row(5000, u'H');
  EXPECT_EQ(9u, clipped(row, 0, 0, glyph_clip_s{0, 0, 100, 100}).size());
  // A clip the text starts below, or an empty one, lays out nothing.
  EXPECT_EQ(0u, clipped(column, 0, 100, glyph_clip_s{0, 0, 100, 100}).size());
  EXPECT_EQ(0u, face.getLinesLaidOut());
  EXPECT_EQ(0u, clipped(row, 0, 100, glyph_clip_s{0, 0, 100, 100}).size());
  EXPECT_EQ(0u, clipped(row, 0, 0, glyph_clip_s{0, 0, 0, 100}).size());
  EXPECT_EQ(0u, face.getLinesLaidOut());
  // Without a clip every glyph and line is laid out: 1000 line feeds end 1001 lines.
  EXPECT_EQ(1000u, layOut(font, column).size());
  EXPECT_EQ(1001u, face.getLinesLaidOut());
}

// Along a line, once the pen passes the clip's right edge by a line's height the rest of the line is
// neither prepared nor laid out: a letter far beyond it never gets a record, however long the line,
// and the next line is laid out from its start. What shows is what the whole layout shows there,
// whatever the text's start, kerning pairs and tab stops.
TEST_F(font_test, ALineIsLaidOutAsFarAsTheClipShowsIt) {
  font_instance_c font("DejaVu Sans", "Book", 12, 12, 96, 96);
  const font_face_c& face = *font.getFace();
  // A letter no other text of this face uses.
  const char16_t far = u'\u04dc';
  const std::u16string lines[] = {
      std::u16string(5000, u'H') + far + u"\nHH",
      std::u16string(u"AVATAR To\tWay\tLTA ") + std::u16string(3000, u'W') + far,
      std::u16string(u"\tTab\tstops\t") + std::u16string(3000, u'.') + far,
  };
  const int stops[] = {40, 90, 200};
  const glyph_clip_s clips[] = {{0, 0, 100, 100}, {30, 0, 333, 100}};
  for (const std::u16string& text : lines) {
    for (const glyph_clip_s& clip : clips) {
      for (int x : {-40, 0, 17}) {
        SCOPED_TRACE(std::to_string(x) + " " + std::to_string(clip.right));
        std::vector<placed_glyph_c> clipped;
        font.drawGlyphs(text, x, 0, 0, recordGlyph, &clipped, stops, 3, &clip);
        EXPECT_EQ(nullptr, face.findGlyph(far));
        std::vector<placed_glyph_c> shown;
        for (const placed_glyph_c& g : layOut(font, text.substr(0, text.find(far)) + text.substr(text.find(far) + 1), x,
                                              0, stops, 3))
          if (g.x < clip.right && g.x + g.width > clip.left && g.y < clip.bottom && g.y + g.height > clip.top)
            shown.push_back(g);
        ASSERT_EQ(shown.size(), clipped.size());
        for (size_t i = 0; i < shown.size(); ++i) {
          EXPECT_EQ(shown[i].x, clipped[i].x) << i;
          EXPECT_EQ(shown[i].y, clipped[i].y) << i;
        }
      }
    }
  }
}

// Drawn into an image, a text shows there what its whole layout shows, however much of it lies
// beyond the image: texts of kerning pairs, tabs at stops and without, line feeds, control
// characters, letters the face lacks and surrogate pairs, placed from far left of and above the
// image to past it, into images from one pixel to wider than a line.
TEST_F(font_test, AnImageShowsWhatTheWholeLayoutOfATextShowsThere) {
  font_instance_c font("DejaVu Sans", "Book", 13, 13, 96, 96);
  const std::u16string pieces[] = {u"AV",     u"To", u"W.", u"LT", u"y,", u"Ta",     u"Yo",         u"f",
                                   u" ",      u"  ", u"\t", u"\n", u"\x01", u"\u4e00", u"\xd83d\xde00", u"WWWWWW"};
  const int stops[] = {30, 75, 140};
  std::mt19937 random(156);
  const auto below = [&](int _n) { return int(random() % unsigned(_n)); };
  for (int round = 0; round < 600; ++round) {
    std::u16string text;
    for (int i = below(150); i > 0; --i) text += pieces[below(int(std::size(pieces)))];
    const int width = 1 + below(200), height = 1 + below(70), x = below(500) - 250, y = below(140) - 70;
    const int tabCount = below(2) ? 3 : 0;
    image_c shown(width, height, FORMAT_A8R8G8B8), whole(width, height, FORMAT_A8R8G8B8);
    shown.fill(bgra_c(0, 0, 0, 0));
    whole.fill(bgra_c(0, 0, 0, 0));
    font.drawText(text, x, y, 0xffffffff, shown, stops, tabCount);
    font.drawGlyphs(text, x, y, 0xffffffff, blendGlyph, &whole, stops, tabCount);
    ASSERT_EQ(0, std::memcmp(shown.getPixels(), whole.getPixels(), shown.getRowSize() * size_t(height)))
        << "round " << round << ": " << width << " x " << height << " at " << x << ", " << y;
  }
}

namespace {
bool closingNow() { return true; }
}  // namespace

// Once the game is closing no new face is opened (a menu of many font sizes stops making them as
// its images stop loading): the refusal names the font file; a face opened before stays usable.
TEST_F(font_test, NoFaceIsOpenedOnceTheGameIsClosing) {
  font_instance_c before("DejaVu Sans", "Book", 13, 13, 96, 96);
  setLoadStopCheck(closingNow);
  try {
    font_instance_c after("DejaVu Sans", "Book", 14, 14, 96, 96);
    ADD_FAILURE() << "a face was opened while closing";
  } catch (const boost::filesystem::filesystem_error& _error) {
    EXPECT_NE(std::string::npos, std::string(_error.what()).find(LOAD_STOPPED_TEXT)) << _error.what();
    EXPECT_EQ(dejaVuFile("DejaVuSans.ttf"), withSlashes(_error.path1().string()));
  }
  font_instance_c same("DejaVu Sans", "Book", 13, 13, 96, 96);
  EXPECT_EQ(before.getFace(), same.getFace());
  setLoadStopCheck(nullptr);
  font_instance_c afterwards("DejaVu Sans", "Book", 14, 14, 96, 96);
  EXPECT_NE(nullptr, afterwards.getFace());
}
