#pragma once
// The abstract renderer: screen, window and viewport geometry, font resolution, colour
// correction, and the four name-keyed caches of shared GPU resources. Everything that touches
// the device is a virtual operation of the implementation. One renderer is current at a time.

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>
#include <functional>
#include <map>
#include <string>

#include "foundation/math/color.h"
#include "foundation/math/vector.h"
#include "foundation/text/string.h"
#include "render/image/shared_image.h"
#include "render/render_layers.h"
#include "render/resources.h"

class image_c;
class camera_c;
class scene_c;
class shader_c;
class render_target_c;

// The misuse reported when a renderer is deleted while its caches still hold resources.
extern const char* const RENDERER_DESTRUCTOR_ERROR;  // "renderer_c::~renderer_c()"

// The one line when more missing texture names than the bound were asked for.
constexpr const char* FURTHER_MISSING_TEXTURES_TEXT =
    "more than 1024 textures, or 262144 bytes of their names, could not be loaded: further ones show the "
    "placeholder and are not named";

constexpr float MIN_GAMMA = 1.1920929e-7f;
constexpr float MAX_CONTRAST = 0.9999999f;

class renderer_c {
 public:
  template <class T>
  using cache_t = std::map<std::string, boost::shared_ptr<T>, nocase_less_c>;

  // Becomes the current renderer when there is none.
  renderer_c();
  renderer_c(const renderer_c&) = delete;
  renderer_c& operator=(const renderer_c&) = delete;
  // Stops being current. Resources still cached are a misuse, reported on the log stream; the
  // caches are emptied all the same.
  virtual ~renderer_c();

  // --- Device operations (slots 1 to 21).
  virtual geometry_res_c* newGeometry(const geometry_source_c& _source, bool _dynamic, bool _usesVertexShader) = 0;
  virtual texture_res_c* newTexture(const texture_source_c& _source, bool _dynamic, bool _renderTarget,
                                    int _depthBits, int _stencilBits) = 0;
  // Compiler messages are appended to _errors.
  virtual shader_res_c* newShader(const shader_source_c& _source, std::string& _errors) = 0;
  // Window = the size clamped to 0..screen; viewport = the whole window, aspect 1.
  virtual void setWindowSize(int _width, int _height);
  virtual void correctColor() = 0;
  virtual void syncBuffers() = 0;
  virtual bool swapBuffers(bool _wait) = 0;
  virtual void clearBuffers(const color_c& _color, float _alpha, bool _clearColor, bool _clearDepth,
                            bool _clearStencil) = 0;
  virtual bool captureScreen(image_c& _image) = 0;
  virtual void beginRendering() = 0;
  virtual void endRendering() = 0;
  virtual void renderLayers(const render_layers_c& _layers, camera_c* _camera, const vec4_c* _clipPlane,
                            scene_c* _scene, const render_options_c* _options) = 0;
  virtual void fillBuffers(const color_c& _color, float _alpha, bool _fillColor, bool _fillDepth,
                           bool _fillStencil) = 0;
  virtual void renderPreSceneEffect(shader_c* _effect, camera_c* _camera, scene_c* _scene,
                                    const render_options_c* _options) = 0;
  virtual void renderPostSceneEffect(shader_c* _effect, camera_c* _camera, scene_c* _scene,
                                     const render_options_c* _options) = 0;
  virtual void drawTexturedRect(texture_res_c* _texture, int _x, int _y, int _width, int _height, float _opacity,
                                bool _additive, bool _modulate, bool _blend) = 0;
  virtual void drawTexturedScreen(texture_res_c* _texture, float _opacity, bool _additive, bool _modulate,
                                  bool _blend) = 0;
  virtual void drawColoredRect(const color_c& _color, int _x, int _y, int _width, int _height, float _opacity,
                               bool _additive, bool _modulate) = 0;
  virtual void fillViewport(const color_c& _color, float _opacity, bool _additive, bool _modulate) = 0;
  virtual void drawMaskedScreen(texture_res_c* _texture, const color_c& _color, float _opacity, bool _additive,
                                bool _modulate) = 0;
  virtual void drawText(const font_res_c& _font, const wstring_c& _text, int _x, int _y, const color_c& _color,
                        float _opacity, texture_res_c* _background) = 0;
  // Runs _drawFrame, which draws a frame as the first frames of what is loading will be drawn
  // (from its clear to its last draw, without presenting), once for each kind of target the
  // device draws frames into, so that the device has built what those draws take before they are
  // timed. Nothing of it is shown, and the next frame's clear starts afresh. The base renderer
  // has nothing to prepare and does not call it.
  virtual void prepareFirstFrame(const std::function<void()>& _drawFrame);

  // --- Screen, window and viewport.
  void getScreenSize(int& _width, int& _height, float& _aspect) const;
  // Negative values become 0, the screen aspect 1; then setWindowSize with the same size.
  void setScreenSize(int _width, int _height);
  void getWindowSize(int& _width, int& _height) const;
  void getViewportPixels(int& _x, int& _y, int& _width, int& _height, float& _aspect) const;
  // Clamped into the window.
  void setViewportPixels(int _x, int _y, int _width, int _height, float _aspect);
  // The viewport as fractions of the window (0 along a side of length 0), and its aspect.
  void getViewport(float& _x, float& _y, float& _width, float& _height, float& _aspect) const;
  void setViewport(float _x, float _y, float _width = 1.0f, float _height = 1.0f, float _aspect = 1.0f);
  // The viewport in units of 1024 x 768 at the font resolution.
  void getResolution(int& _x, int& _y) const;

  int getDPI() const { return dpi_; }
  // Values below 1 become 1; a change rebuilds the fonts that follow the resolution.
  void setDPI(int _dpi);

  // --- Colour correction; a changed value runs correctColor when _apply is set.
  float getBrightness() const { return brightness_; }
  float getContrast() const { return contrast_; }
  float getGamma() const { return gamma_; }
  void setBrightness(float _value, bool _apply = true);
  void setContrast(float _value, bool _apply = true);
  void setGamma(float _value, bool _apply = true);

  // --- Caches: get-or-create by the source's key, any letter case.
  boost::shared_ptr<geometry_res_c> getGeometry(const geometry_source_c& _source, bool _dynamic = false,
                                                bool _usesVertexShader = false);
  boost::shared_ptr<texture_res_c> getTexture(const texture_source_c& _source, bool _dynamic = false,
                                              bool _renderTarget = false, int _depthBits = 0, int _stencilBits = 0);
  // Compiler messages go to the log stream; a failed effect is cached like any other.
  boost::shared_ptr<shader_res_c> getShader(const shader_source_c& _source);
  // Defined by the font subsystem, which knows how a font resource is built.
  boost::shared_ptr<font_res_c> getFont(const font_source_c& _source);

  // Uncached resources: dynamic ones, render targets, GUI images, glyph textures.
  boost::shared_ptr<geometry_res_c> createGeometry(const geometry_source_c& _source, bool _dynamic = false,
                                                   bool _usesVertexShader = false);
  boost::shared_ptr<texture_res_c> createTexture(const texture_source_c& _source, bool _dynamic = false,
                                                 bool _renderTarget = false, int _depthBits = 0,
                                                 int _stencilBits = 0);

  // Erase the entries nobody else holds.
  void flushGeometryCache() { flushCache(geometryCache_); }
  // Erase the one geometry entry of a source's key, whoever else holds it (a failed upload).
  void dropGeometry(const std::string& _key) { geometryCache_.erase(_key); }
  // Also forgets the missing texture names nobody holds any more.
  void flushTextureCache();
  void flushShaderCache() { flushCache(shaderCache_); }
  void flushFontCache() { flushCache(fontCache_); }

  const cache_t<geometry_res_c>& getGeometryCache() const { return geometryCache_; }
  const cache_t<texture_res_c>& getTextureCache() const { return textureCache_; }
  // The missing texture names the cache remembers and the bytes counted for them.
  const missing_image_names_s& getMissingTextureNames() const { return missingTextures_.kept(); }
  const cache_t<shader_res_c>& getShaderCache() const { return shaderCache_; }
  const cache_t<font_res_c>& getFontCache() const { return fontCache_; }

  // The target drawn into; null for the back buffer.
  render_target_c* getRenderTarget() const { return renderTarget_; }
  void setRenderTarget(render_target_c* _target) { renderTarget_ = _target; }

  static renderer_c* getCurrent() { return current_; }
  static void makeCurrent(renderer_c* _renderer) { current_ = _renderer; }

  // Rebuilds the cached fonts after a resolution change; installed by the font subsystem.
  typedef void (*font_dpi_handler_t)(cache_t<font_res_c>& _fonts, int _dpi);
  static void setFontDpiHandler(font_dpi_handler_t _handler) { fontDpiHandler_ = _handler; }

 protected:
  cache_t<font_res_c>& fontCache() { return fontCache_; }
  // For the implementation, which learns the screen's aspect from the display mode.
  void setScreenAspect(float _aspect) { screenAspect_ = _aspect; }

 private:
  template <class T>
  static void flushCache(cache_t<T>& _cache) {
    for (auto it = _cache.begin(); it != _cache.end();) {
      if (it->second.use_count() == 1)
        it = _cache.erase(it);
      else
        ++it;
    }
  }

  // Destroyed in the order font, shader, texture, geometry.
  cache_t<geometry_res_c> geometryCache_;
  cache_t<texture_res_c> textureCache_;
  // Every texture file that cannot be read (a texture neither dynamic nor a render target) shows
  // this one placeholder, alive while an entry or a holder keeps it. Its remembered names are
  // bounded as the image cache bounds its own; past the bound a name gets the placeholder but is
  // neither kept nor named, and one line (FURTHER_MISSING_TEXTURES_TEXT) says so.
  boost::weak_ptr<texture_res_c> placeholderTexture_;
  missing_names_c missingTextures_;
  cache_t<shader_res_c> shaderCache_;
  cache_t<font_res_c> fontCache_;
  int dpi_ = 96;
  int screenWidth_ = 0;
  int screenHeight_ = 0;
  float screenAspect_ = 1.0f;
  int windowWidth_ = 0;
  int windowHeight_ = 0;
  int viewportX_ = 0;
  int viewportY_ = 0;
  int viewportWidth_ = 0;
  int viewportHeight_ = 0;
  float viewportAspect_ = 1.0f;
  float brightness_ = 0.0f;
  float contrast_ = 0.0f;
  float gamma_ = 1.0f;
  render_target_c* renderTarget_ = nullptr;

  static inline renderer_c* current_ = nullptr;
  static inline font_dpi_handler_t fontDpiHandler_ = nullptr;
};
