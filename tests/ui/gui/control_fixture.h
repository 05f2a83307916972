#pragma once
// The controls on a started page of a 640 x 480 application drawn through a recording renderer
// whose viewport is 640 x 480 pixels (screen pixels are page units), with DejaVu registered, and
// image files written into the scratch folder.

#include <cstdint>
#include <string>
#include <vector>

#include "render/font/font_res.h"
#include "render/image/image.h"
#include "render/image/texture_image.h"
#include "tests/render/fake/recording_renderer.h"
#include "tests/render/font/font_test_support.h"
#include "tests/ui/gui/gui_fixture.h"

namespace gui_test {

// One drawing call with its arguments.
struct draw_call_s {
  std::string kind;  // "rect" or "text"
  texture_res_c* texture = nullptr;
  int x = 0, y = 0, width = 0, height = 0;
  float opacity = 0.0f;
  bool blend = false;
  std::u16string text;
  color_c color{0.0f, 0.0f, 0.0f};
};

class arg_renderer_c : public recording_renderer_c {
public:
  std::vector<draw_call_s> draws;

  void drawTexturedRect(texture_res_c* _texture, int _x, int _y, int _width, int _height, float _opacity, bool,
                        bool, bool _blend) override {
    draw_call_s call;
    call.kind = "rect";
    call.texture = _texture;
    call.x = _x, call.y = _y, call.width = _width, call.height = _height;
    call.opacity = _opacity;
    call.blend = _blend;
    draws.push_back(call);
  }
  void drawText(const font_res_c&, const wstring_c& _text, int _x, int _y, const color_c& _color, float _opacity,
                texture_res_c* _texture) override {
    draw_call_s call;
    call.kind = "text";
    call.texture = _texture;
    call.x = _x, call.y = _y;
    call.opacity = _opacity;
    call.text = _text;
    call.color = _color;
    draws.push_back(call);
  }
  std::vector<draw_call_s> take() {
    std::vector<draw_call_s> taken;
    taken.swap(draws);
    return taken;
  }
};

// A 32-bit pixel as the images hold it: B, G, R, A from the lowest byte.
inline uint32_t argb(uint8_t _a, uint8_t _r, uint8_t _g, uint8_t _b) {
  return uint32_t(_a) << 24 | uint32_t(_r) << 16 | uint32_t(_g) << 8 | _b;
}

inline uint32_t pixelAt(const image_c& _image, int _x, int _y) {
  const uint8_t* p = _image.getPixels() + size_t(_y) * _image.getRowSize() + size_t(_x) * 4;
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The image level 0 of a texture the controls rendered into.
inline const image_c& renderedImage(texture_res_c* _texture) {
  return _texture->getSource().getImage()->getImage(0, 0);
}

class control_test_c : public gui_test_c {
protected:
  void SetUp() override {
    gui_test_c::SetUp();
    registerDejaVu();
    renderer_.setScreenSize(640, 480);
    renderer_.setViewportPixels(0, 0, 640, 480, 4.0f / 3.0f);
    renderer_.becomeCurrent();
    page_ = new gui_page_c("Main", app_.get());
  }
  void TearDown() override {
    app_.reset();
    renderer_.flushAll();
    renderer_c::makeCurrent(nullptr);
    gui_test_c::TearDown();
  }

  // A font of 12 points at the renderer's 96 dpi.
  static font_source_c dejaVu(float _size = 12.0f) { return font_source_c("DejaVu Sans", _size, false, false, false); }

  // An image file whose pixel (x, y) is _pixel(x, y); A8R8G8B8 keeps alpha, X8R8G8B8 has none.
  template <class F>
  std::string writeImage(const std::string& _name, int _width, int _height, format_e _format, F&& _pixel) {
    image_c image(_width, _height, _format);
    for (int y = 0; y < _height; ++y)
      for (int x = 0; x < _width; ++x) {
        const uint32_t value = _pixel(x, y);
        uint8_t* p = image.getPixels() + size_t(y) * image.getRowSize() + size_t(x) * 4;
        p[0] = uint8_t(value), p[1] = uint8_t(value >> 8), p[2] = uint8_t(value >> 16), p[3] = uint8_t(value >> 24);
      }
    const std::string path = (folder_ / _name).string();
    image.save(path.c_str(), image_c::TYPE_PNG, 1.0f);
    return path;
  }
  std::string writeFlat(const std::string& _name, int _width, int _height, uint32_t _pixel,
                        format_e _format = FORMAT_A8R8G8B8) {
    return writeImage(_name, _width, _height, _format, [&](int, int) { return _pixel; });
  }

  void start() {
    app_->start();
    takeNotes();
  }
  // Draws the page and returns the calls.
  std::vector<draw_call_s> drawPage() {
    renderer_.take();
    app_->draw();
    return renderer_.take();
  }

  arg_renderer_c renderer_;
  gui_page_c* page_ = nullptr;
};

}  // namespace gui_test
