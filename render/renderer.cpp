#include "render/renderer.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <iostream>

#include "foundation/fs/load_limits.h"
#include "foundation/text/told_line.h"
#include "render/geometry_source.h"
#include "render/resource_source.h"

const char* const RENDERER_DESTRUCTOR_ERROR = "renderer_c::~renderer_c()";

namespace {

template <class T>
boost::shared_ptr<T> findOrAdd(renderer_c::cache_t<T>& _cache, const std::string& _key,
                               const std::function<T*()>& _make) {
  auto it = _cache.find(_key);
  if (it != _cache.end()) return it->second;
  boost::shared_ptr<T> resource(_make());
  // A factory that made nothing leaves nothing in the cache to be found later.
  if (resource) _cache.emplace(_key, resource);
  return resource;
}

// Clamps that let a NaN through as the lower bound.
float clampValue(float _value, float _low, float _high) {
  if (!(_value >= _low)) return _low;
  return _value > _high ? _high : _value;
}

}  // namespace

renderer_c::renderer_c() {
  if (!current_) current_ = this;
}

renderer_c::~renderer_c() {
  if (current_ == this) current_ = nullptr;
  if (!geometryCache_.empty() || !textureCache_.empty() || !shaderCache_.empty() || !fontCache_.empty()) {
    // The owner must flush every cache first; destructors never throw, so the misuse is logged.
    try {
      std::clog << RENDERER_DESTRUCTOR_ERROR << std::endl;
    } catch (...) {
    }
  }
}

// --- Screen, window and viewport.

void renderer_c::getScreenSize(int& _width, int& _height, float& _aspect) const {
  _width = screenWidth_;
  _height = screenHeight_;
  _aspect = screenAspect_;
}

void renderer_c::setScreenSize(int _width, int _height) {
  screenWidth_ = std::max(_width, 0);
  screenHeight_ = std::max(_height, 0);
  screenAspect_ = 1.0f;
  setWindowSize(_width, _height);
}

void renderer_c::getWindowSize(int& _width, int& _height) const {
  _width = windowWidth_;
  _height = windowHeight_;
}

void renderer_c::prepareFirstFrame(const std::function<void()>&) {}

void renderer_c::setWindowSize(int _width, int _height) {
  windowWidth_ = std::min(std::max(_width, 0), screenWidth_);
  windowHeight_ = std::min(std::max(_height, 0), screenHeight_);
  setViewportPixels(0, 0, windowWidth_, windowHeight_, 1.0f);
}

void renderer_c::getViewportPixels(int& _x, int& _y, int& _width, int& _height, float& _aspect) const {
  _x = viewportX_;
  _y = viewportY_;
  _width = viewportWidth_;
  _height = viewportHeight_;
  _aspect = viewportAspect_;
}

void renderer_c::setViewportPixels(int _x, int _y, int _width, int _height, float _aspect) {
  // Wide arithmetic: the sums below must not overflow for extreme arguments.
  int64_t x = _x, y = _y, width = _width, height = _height;
  if (x < 0) {
    width += x;
    x = 0;
  }
  if (y < 0) {
    height += y;
    y = 0;
  }
  x = std::min<int64_t>(x, windowWidth_);
  y = std::min<int64_t>(y, windowHeight_);
  width = std::max<int64_t>(width, 0);
  height = std::max<int64_t>(height, 0);
  if (x + width > windowWidth_) width = windowWidth_ - x;
  if (y + height > windowHeight_) height = windowHeight_ - y;
  viewportX_ = int(x);
  viewportY_ = int(y);
  viewportWidth_ = int(width);
  viewportHeight_ = int(height);
  viewportAspect_ = _aspect;
}

void renderer_c::getViewport(float& _x, float& _y, float& _width, float& _height, float& _aspect) const {
  const float w = windowWidth_ > 0 ? float(windowWidth_) : 0.0f;
  const float h = windowHeight_ > 0 ? float(windowHeight_) : 0.0f;
  _x = w > 0 ? viewportX_ / w : 0.0f;
  _y = h > 0 ? viewportY_ / h : 0.0f;
  _width = w > 0 ? viewportWidth_ / w : 0.0f;
  _height = h > 0 ? viewportHeight_ / h : 0.0f;
  _aspect = viewportAspect_;
}

void renderer_c::setViewport(float _x, float _y, float _width, float _height, float _aspect) {
  // The product is taken in float and then truncated toward zero: a fraction such as 0.9 or 5/6,
  // not exact in binary, still gives the whole pixel count. Values beyond the int range are held
  // at its ends.
  auto toPixels = [](float _size, float _fraction) {
    const float product = _size * _fraction;
    const double v = std::trunc(double(product));
    if (!(v == v)) return 0;
    return int(std::min(std::max(v, -2147483648.0), 2147483647.0));
  };
  setViewportPixels(toPixels(float(windowWidth_), _x), toPixels(float(windowHeight_), _y),
                    toPixels(float(windowWidth_), _width), toPixels(float(windowHeight_), _height), _aspect);
}

void renderer_c::getResolution(int& _x, int& _y) const {
  // A script may set any resolution from 1 up: past what an int holds (a viewport 8192 wide
  // reaches it near 262144 DPI) the size stays at the largest int.
  auto scaled = [this](int _size, float _unit) {
    const float value = float(int64_t(_size) * dpi_) / _unit + 0.5f;
    return value >= 2147483648.0f ? INT_MAX : int(value);
  };
  _x = scaled(viewportWidth_, 1024.0f);
  _y = scaled(viewportHeight_, 768.0f);
}

void renderer_c::setDPI(int _dpi) {
  _dpi = std::max(_dpi, 1);
  if (_dpi == dpi_) return;
  dpi_ = _dpi;
  if (fontDpiHandler_) fontDpiHandler_(fontCache_, dpi_);
}

// --- Colour correction.

void renderer_c::setBrightness(float _value, bool _apply) {
  _value = clampValue(_value, -1.0f, 1.0f);
  if (_value == brightness_) return;
  brightness_ = _value;
  if (_apply) correctColor();
}

void renderer_c::setContrast(float _value, bool _apply) {
  _value = clampValue(_value, -MAX_CONTRAST, MAX_CONTRAST);
  if (_value == contrast_) return;
  contrast_ = _value;
  if (_apply) correctColor();
}

void renderer_c::setGamma(float _value, bool _apply) {
  if (!(_value >= MIN_GAMMA)) _value = MIN_GAMMA;
  if (_value == gamma_) return;
  gamma_ = _value;
  if (_apply) correctColor();
}

// --- Caches.

boost::shared_ptr<texture_res_c> renderer_c::getTexture(const texture_source_c& _source, bool _dynamic,
                                                        bool _renderTarget, int _depthBits, int _stencilBits) {
  const std::string key = _source.getKey();
  const auto found = textureCache_.find(key);
  if (found != textureCache_.end()) return found->second;
  // The file is read here, so that one that cannot be read shares the placeholder: a script naming
  // ever new missing textures makes no texture a name.
  texture_source_c copy = _source;
  std::string failure;
  if (!_dynamic && !_renderTarget) copy.load(&failure);
  if (failure.empty()) {
    return findOrAdd<texture_res_c>(textureCache_, key, [&] {
      return newTexture(copy, _dynamic, _renderTarget, _depthBits, _stencilBits);
    });
  }
  boost::shared_ptr<texture_res_c> placeholder = placeholderTexture_.lock();
  if (!placeholder) {
    texture_source_c checkerboard;
    checkerboard.setImage(makePlaceholderTextureImage());
    placeholder.reset(newTexture(checkerboard, false, false, 0, 0));
    if (!placeholder) return placeholder;
    placeholderTexture_ = placeholder;
  }
  if (missingTextures_.admit(key)) {
    writeLoadLine(failure);
    // The entry's own share of the one placeholder, which it keeps alive: a flush sees whether
    // anyone else still holds this name.
    const boost::shared_ptr<texture_res_c> entry(placeholder.get(), [placeholder](texture_res_c*) {});
    textureCache_.emplace(key, entry);
    return entry;
  }
  if (missingTextures_.tellFurther()) writeLoadLine(FURTHER_MISSING_TEXTURES_TEXT);
  return placeholder;
}

void renderer_c::flushTextureCache() {
  const boost::shared_ptr<texture_res_c> placeholder = placeholderTexture_.lock();
  for (auto it = textureCache_.begin(); it != textureCache_.end();) {
    if (it->second.use_count() == 1) {
      if (placeholder && it->second.get() == placeholder.get()) missingTextures_.forget(it->first);
      it = textureCache_.erase(it);
    } else {
      ++it;
    }
  }
}

boost::shared_ptr<shader_res_c> renderer_c::getShader(const shader_source_c& _source) {
  return findOrAdd<shader_res_c>(shaderCache_, _source.getKey(), [&] {
    std::string errors;
    shader_res_c* resource = newShader(_source, errors);
    // An effect file's compiler messages, which quote the file: told as they come, once, cut
    // to a line's bound.
    if (!errors.empty()) {
      static told_lines_c lines("effect compiler messages", std::clog, [] {
        told_lines_c::rules_s rules;
        rules.multiline = true;
        return rules;
      }());
      lines.tell(errors);
    }
    return resource;
  });
}

boost::shared_ptr<texture_res_c> renderer_c::createTexture(const texture_source_c& _source, bool _dynamic,
                                                           bool _renderTarget, int _depthBits, int _stencilBits) {
  return boost::shared_ptr<texture_res_c>(newTexture(_source, _dynamic, _renderTarget, _depthBits, _stencilBits));
}

boost::shared_ptr<geometry_res_c> renderer_c::getGeometry(const geometry_source_c& _source, bool _dynamic,
                                                          bool _usesVertexShader) {
  return findOrAdd<geometry_res_c>(geometryCache_, _source.getKey(), [&] {
    return newGeometry(_source, _dynamic, _usesVertexShader);
  });
}

boost::shared_ptr<geometry_res_c> renderer_c::createGeometry(const geometry_source_c& _source, bool _dynamic,
                                                             bool _usesVertexShader) {
  return boost::shared_ptr<geometry_res_c>(newGeometry(_source, _dynamic, _usesVertexShader));
}
