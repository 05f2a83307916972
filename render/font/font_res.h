#pragma once
// The renderer's font resource: a font description, the font instance it names at the renderer's
// resolution, and a 32-bit texture of the instance's glyph atlas for drawing text on the device.

#include <boost/shared_ptr.hpp>
#include <memory>

#include "render/font/font_instance.h"
#include "render/font/font_source.h"
#include "render/resource_source.h"

class renderer_c;
class texture_res_c;

class font_res_c {
 public:
  // Copies the description, names the glyph texture after its key and builds the instance.
  font_res_c(renderer_c* _renderer, const font_source_c& _source);
  ~font_res_c();
  font_res_c(const font_res_c&) = delete;
  font_res_c& operator=(const font_res_c&) = delete;

  renderer_c* getRenderer() const { return renderer_; }
  const font_source_c& getSource() const { return source_; }
  // Null when the last rebuild failed.
  const font_instance_c* getInstance() const { return instance_.get(); }

  // Makes the instance afresh for the description at the renderer's current resolution. False
  // (and no instance) for a description without a positive size and scales, a scaled font in a
  // viewport without resolution, or a font that cannot be opened (its error on the error stream).
  bool rebuild();
  // The texture of the glyph atlas, refreshed when the face gained glyphs since the last refresh;
  // null before there is one.
  boost::shared_ptr<texture_res_c> getGlyphTexture();

  // The style name a description asks for: "Bold Italic", "Bold", "Italic" or "Regular".
  static const char* getStyleName(bool _bold, bool _italic);

 private:
  renderer_c* renderer_;
  font_source_c source_;
  std::unique_ptr<font_instance_c> instance_;
  size_t glyphCount_ = 0;
  texture_source_c textureSource_;
  boost::shared_ptr<texture_res_c> texture_;
};
