#pragma once
// A renderer without a device for tests: it records every device call as a line of text and makes
// resources that keep their source and know their renderer.

#include <string>
#include <vector>

#include "render/geometry_source.h"
#include "render/renderer.h"
#include "render/resource_source.h"

class recording_renderer_c;

class fake_texture_c : public texture_res_c {
 public:
  fake_texture_c(renderer_c* _renderer, const texture_source_c& _source, bool _renderTarget, int _depth,
                 int _stencil)
      : renderer(_renderer), source(_source), renderTarget(_renderTarget), depthBits(_depth), stencilBits(_stencil) {}
  renderer_c* getRenderer() const override { return renderer; }
  const texture_source_c& getSource() const override { return source; }
  bool refresh() override {
    ++refreshes;
    return refreshResult;
  }

  renderer_c* renderer;
  texture_source_c source;
  bool renderTarget;
  int depthBits;
  int stencilBits;
  int refreshes = 0;
  bool refreshResult = true;
};

class fake_geometry_c : public geometry_res_c {
 public:
  fake_geometry_c(renderer_c* _renderer, const geometry_source_c& _source, bool _dynamic, bool _secondFlag = false)
      : renderer(_renderer), source(_source), dynamic(_dynamic), secondFlag(_secondFlag) {}
  renderer_c* getRenderer() const override { return renderer; }
  const geometry_source_c& getSource() const override { return source; }
  bool refresh() override {
    ++refreshes;
    return refreshResult;
  }

  renderer_c* renderer;
  geometry_source_c source;
  bool dynamic;
  // The third argument of the creation.
  bool secondFlag;
  int refreshes = 0;
  bool refreshResult = true;
};

class fake_shader_c : public shader_res_c {
 public:
  fake_shader_c(renderer_c* _renderer, const shader_source_c& _source) : renderer(_renderer), source(_source) {}
  renderer_c* getRenderer() const override { return renderer; }
  const shader_source_c& getSource() const override { return source; }
  const char* getTechniqueName() const override { return technique.c_str(); }
  // Layers named in the effect's name after a '#': "water.fx#37" draws in layers 3 and 7.
  bool hasLayer(int _layer) const override {
    const size_t mark = source.getName().find('#');
    return mark != std::string::npos && source.getName().find(char('0' + _layer), mark) != std::string::npos;
  }

  renderer_c* renderer;
  shader_source_c source;
  std::string technique = "main";
};

class recording_renderer_c : public renderer_c {
 public:
  std::vector<std::string> calls;
  // Text appended to the errors of every new shader.
  std::string compilerMessage;

  int count(const std::string& _call) const {
    int n = 0;
    for (const std::string& c : calls) n += c == _call;
    return n;
  }

  geometry_res_c* newGeometry(const geometry_source_c& _source, bool _dynamic, bool _secondFlag) override {
    calls.push_back("newGeometry");
    return new fake_geometry_c(this, _source, _dynamic, _secondFlag);
  }
  texture_res_c* newTexture(const texture_source_c& _source, bool _dynamic, bool _renderTarget, int _depthBits,
                            int _stencilBits) override {
    calls.push_back("newTexture");
    return new fake_texture_c(this, _source, _renderTarget, _depthBits, _stencilBits);
  }
  shader_res_c* newShader(const shader_source_c& _source, std::string& _errors) override {
    calls.push_back("newShader");
    _errors += compilerMessage;
    return new fake_shader_c(this, _source);
  }
  void correctColor() override { calls.push_back("correctColor"); }
  void syncBuffers() override { calls.push_back("syncBuffers"); }
  bool swapBuffers(bool) override {
    calls.push_back("swapBuffers");
    return true;
  }
  // The buffers of every clear: colour, depth and stencil as 0 or 1 ("010": depth only).
  std::vector<std::string> clearedBuffers;
  // The colour and depth value of the last clear.
  color_c clearedColor{-1.0f, -1.0f, -1.0f};
  float clearedDepth = -1.0f;
  void clearBuffers(const color_c& _colorValue, float _depthValue, bool _color, bool _depth, bool _stencil) override {
    calls.push_back("clearBuffers");
    clearedColor = _colorValue;
    clearedDepth = _depthValue;
    clearedBuffers.push_back(std::string(1, char('0' + _color)) + char('0' + _depth) + char('0' + _stencil));
  }
  bool captureScreen(image_c&) override {
    calls.push_back("captureScreen");
    return false;
  }
  void beginRendering() override { calls.push_back("beginRendering"); }
  void endRendering() override { calls.push_back("endRendering"); }
  void renderLayers(const render_layers_c&, camera_c*, const vec4_c*, scene_c*, const render_options_c*) override {
    calls.push_back("renderLayers");
  }
  void fillBuffers(const color_c&, float, bool, bool, bool) override { calls.push_back("fillBuffers"); }
  void renderPreSceneEffect(shader_c*, camera_c*, scene_c*, const render_options_c*) override {
    calls.push_back("renderPreSceneEffect");
  }
  void renderPostSceneEffect(shader_c*, camera_c*, scene_c*, const render_options_c*) override {
    calls.push_back("renderPostSceneEffect");
  }
  void drawTexturedRect(texture_res_c*, int, int, int, int, float, bool, bool, bool) override {
    calls.push_back("drawTexturedRect");
  }
  void drawTexturedScreen(texture_res_c*, float, bool, bool, bool) override { calls.push_back("drawTexturedScreen"); }
  void drawColoredRect(const color_c&, int, int, int, int, float, bool, bool) override {
    calls.push_back("drawColoredRect");
  }
  void fillViewport(const color_c&, float, bool, bool) override { calls.push_back("fillViewport"); }
  void drawMaskedScreen(texture_res_c*, const color_c&, float, bool, bool) override {
    calls.push_back("drawMaskedScreen");
  }
  void drawText(const font_res_c&, const wstring_c&, int, int, const color_c&, float, texture_res_c*) override {
    calls.push_back("drawText");
  }

  // Empties the caches so the renderer can be deleted quietly.
  void flushAll() {
    flushGeometryCache();
    flushTextureCache();
    flushShaderCache();
    flushFontCache();
  }
  // Puts an entry in the font cache (fonts are built by the font subsystem).
  void addFontEntry(const std::string& _key) { fontCache()[_key] = boost::shared_ptr<font_res_c>(); }
  // Puts an entry in the font cache that only the cache holds, as a font no text uses any more: a
  // flush of the font cache drops it (the null pointer is never drawn with).
  void addUnheldFontEntry(const std::string& _key) {
    fontCache()[_key] = boost::shared_ptr<font_res_c>(static_cast<font_res_c*>(nullptr), [](font_res_c*) {});
  }
  // Makes this renderer current for the test's duration.
  void becomeCurrent() { makeCurrent(this); }
};
