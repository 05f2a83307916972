#pragma once
// One open scalable font face at one character size and resolution: the font file in memory, the
// metrics of every character asked for so far, and the 8-bit coverage atlas of their glyphs.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "render/image/image.h"

struct FT_FaceRec_;

// Side length that the glyph atlas never exceeds.
constexpr int MAX_ATLAS_SIDE = 2048;
// A face keeps its whole font file in memory: a larger file is refused from its size, before any of
// it is read, with FONT_FILE_TOO_LARGE (its bytes).
constexpr size_t MAX_FONT_FILE_BYTES = size_t(64) << 20;
constexpr const char* FONT_FILE_TOO_LARGE = "the font file holds %lld bytes, more than the 67108864 a font may have";
// The largest character size in pixels (points times resolution over 72) a face is opened at; a
// larger one is drawn at this size, told once for the face in a line naming the file
// (FONT_SIZE_CLAMPED: the file, the pixels asked for).
constexpr int MAX_FONT_PIXELS = 512;
constexpr const char* FONT_SIZE_CLAMPED = "%s: a font of %lld pixels is drawn at 512, the largest a font may have";
// The bytes a glyph atlas takes for each of its pixels, counted against the images and sounds of
// the level or menu: the 8-bit atlas and the 32-bit texture made of it.
constexpr uint64_t ATLAS_BYTES_PER_PIXEL = 5;

// The part of the target a layout may show: glyphs wholly outside it are not laid out, and no
// line is walked past its bottom.
struct glyph_clip_s {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

struct glyph_record_c {
  uint16_t code = 0;
  // 0 when the font has no glyph for the code or the glyph fails to load.
  int32_t index = 0;
  // Pixels, each the 26.6 metric rounded down.
  int32_t width = 0;
  int32_t height = 0;
  int32_t left = 0;
  int32_t top = 0;
  int32_t advance = 0;
  // Place in the atlas; -1 when not placed.
  int32_t atlasX = -1;
  int32_t atlasY = -1;
};

// Called once per visible glyph with its top-left corner on the target, its cell in the atlas, the
// colour handed to the layout and the caller's target.
typedef void (*glyph_callback_t)(int _x, int _y, int _atlasX, int _atlasY, int _width, int _height,
                                 const image_c& _atlas, uint32_t _color, void* _target);

class font_face_c {
 public:
  // Reads the whole file from the folder file system (or shares the bytes another open face read
  // from the same file) and opens face 0 at the character size
  // (points) and resolution; a resolution of 0 or less takes the other one. Throws
  // boost::filesystem::filesystem_error: bad_format for a face that does not scale, invalid_data
  // for one without a character map, FreeType's message when it refuses the file or the size.
  font_face_c(const std::string& _file, float _width, float _height, int _dpiX, int _dpiY);
  ~font_face_c();
  font_face_c(const font_face_c&) = delete;
  font_face_c& operator=(const font_face_c&) = delete;

  bool isOpen() const { return face_ != nullptr; }
  const std::string& getFileName() const { return fileName_; }
  std::string getFamilyName() const;
  std::string getStyleName() const;
  // Character size in points and the resolution it was set for.
  float getWidth() const { return width_; }
  float getHeight() const { return height_; }
  int getDpiX() const { return dpiX_; }
  int getDpiY() const { return dpiY_; }

  // Distance between two baselines and the ascender, rounded up and to the nearest pixel.
  int getLineHeight() const;
  int getAscender() const;

  // Adds a record for every character of the text (but line feeds) that has none yet; a new record
  // empties the atlas. A text with a TAB also prepares the space a TAB may stand for.
  void prepareGlyphs(const char16_t* _text, size_t _length);
  // The record of a prepared character; null when it has none.
  const glyph_record_c* findGlyph(char16_t _code) const;
  size_t getGlyphCount() const { return glyphs_.size(); }
  const std::vector<glyph_record_c>& getGlyphs() const { return glyphs_; }

  // Places the glyphs in rows of at most 2048 pixels and renders them, unless the atlas is built.
  // The atlas's bytes (ATLAS_BYTES_PER_PIXEL a pixel), as far as they grow past what this face
  // counted before, are counted against the decoded budget of the level or menu: an atlas that does
  // not fit is not built, with one line naming the font file, and the face draws no glyphs.
  void buildAtlas();
  const image_c& getAtlas() const { return atlas_; }
  bool hasAtlas() const { return atlas_.isValid(); }

  // The horizontal kerning in pixels between two glyph indices; 0 without kerning.
  int getKerning(int32_t _previous, int32_t _index) const;

  // Size in pixels of the text as drawGlyphs lays it out.
  void measureText(const char16_t* _text, size_t _length, int& _width, int& _height, const int* _tabStops,
                   int _tabCount);
  // Lays the text out from the pen position (its top-left corner) and calls the callback for every
  // glyph that has pixels and an atlas place and, with a clip, shows in it. With a clip, only the
  // part of each line before the pen passes the clip's right edge by a line's height, and only the
  // lines that start above its bottom, are prepared and laid out.
  void drawGlyphs(const char16_t* _text, size_t _length, int _x, int _y, uint32_t _color, glyph_callback_t _callback,
                  void* _target, const int* _tabStops, int _tabCount, const glyph_clip_s* _clip = nullptr);
  // The lines the last drawGlyphs laid out: with a clip, up to the last that starts above its
  // bottom, however long the text; none when the text starts below it.
  size_t getLinesLaidOut() const { return linesLaidOut_; }

  // The font file's bytes, shared by every open face of the file.
  const uint8_t* getFileBytes() const { return fileData_->data(); }

 private:
  // The record of the character, made first when it has none (which empties the atlas).
  const glyph_record_c* prepareGlyph(char16_t _code);
  void renderIntoAtlas(const glyph_record_c& _glyph);

  std::shared_ptr<const std::vector<uint8_t>> fileData_;
  std::string fileName_;
  float width_ = 0.0f;
  float height_ = 0.0f;
  int dpiX_ = 0;
  int dpiY_ = 0;
  FT_FaceRec_* face_ = nullptr;
  std::vector<glyph_record_c> glyphs_;
  image_c atlas_;
  // Atlas bytes counted against the decoded budget so far.
  uint64_t atlasCharged_ = 0;
  // The budget refused the atlas: told once, and no atlas is built again.
  bool atlasRefused_ = false;
  size_t linesLaidOut_ = 0;
};
