// Texture shaders: a function evaluated at every texel centre by drawing into a render target of
// the texture's format, whose pixels are then copied into the texture.
#include <cstring>

#include "platform/d3dx9/effect_data.h"

namespace d3dx9 {

using namespace d3d9;

namespace {

// Passes the texel coordinates (set 0) and texel size (set 1) on to the texture function.
const char* const fillVertexShader = R"(
void vs_main() {
  oPos = vec4(a_position.xy, 0.5, 1.0);
  oT0 = a_texcoord0;
  oT1 = a_texcoord1;
}
)";

// Must match fillFVF field by field: position, three floats for set 0 and two for set 1. That is
// eight floats, so the stride given to the draw call is 32 bytes.
struct fill_vertex_c {
  float x, y, z;
  float u, v, w;
  float du, dv;
};
// Set 0 is widened to three floats for cube directions and volume depth. Set 1 keeps the vertex
// format's default of two.
constexpr uint32_t fillFVF = FVF_XYZ | FVF_TEX2 | fvfTexCoordSize3(0);

// States that could change or discard the drawn pixels. The order must match fillValues, since
// both arrays are walked with one index.
const render_state_e fillStates[] = {RS_ZENABLE, RS_ZWRITEENABLE, RS_ALPHABLENDENABLE, RS_ALPHATESTENABLE, RS_CULLMODE,
                                     RS_STENCILENABLE, RS_FOGENABLE, RS_COLORWRITEENABLE, RS_SCISSORTESTENABLE,
                                     RS_CLIPPLANEENABLE, RS_FILLMODE};
// Value i belongs to fillStates[i]. Tests, blending and clipping are off, and 0xF lets all four
// colour channels be written.
const uint32_t fillValues[] = {0, 0, 0, 0, CULL_NONE, 0, 0, 0xF, 0, 0, FILL_SOLID};

// Texture coordinates of a point of the target in clip space: linear in x and y.
using coordinates_f = void (*)(float _s, float _t, int _face, float _depth, float* _out);

// Serves flat textures, with depth 0, and volume slices, with the depth of the slice centre.
void planeCoordinates(float _s, float _t, int, float _depth, float* _out) {
  _out[0] = _s;
  _out[1] = _t;
  _out[2] = _depth;
}

// Direction of a cube face texel at face coordinates s, t (0..1), faces in the device's order.
void cubeCoordinates(float _s, float _t, int _face, float, float* _out) {
  // Moves 0..1 to -1..1. The direction is linear in s and t, so values at the triangle's corners
  // interpolate exactly. It is not normalised: the centre of face 0, s = t = 0.5, gives (1, 0, 0),
  // while texels near the corners give longer vectors.
  float u = 2.0f * _s - 1.0f, v = 2.0f * _t - 1.0f;
  const float directions[6][3] = {{1, -v, -u}, {-1, -v, u}, {u, 1, v}, {u, -1, -v}, {u, -v, 1}, {-u, -v, -1}};
  // Copies three floats, so _out needs room for them, and _face must be 0 to 5.
  std::memcpy(_out, directions[_face], sizeof directions[_face]);
}

}  // namespace

// Saves what a fill changes on the device (targets, viewport, shaders, vertex format, stream 0 and
// the states below) and puts it back afterwards; only pixel constants keep the fill's values.
struct texture_fill_c {
  // The saved pointers share ownership, so the caller's objects stay alive while the fill has
  // replaced them on the device.
  explicit texture_fill_c(texture_shader_c* _shader) : shader(*_shader), device(_shader->device) {
    device->GetRenderTarget(0, &target);
    device->GetDepthStencilSurface(&depth);
    device->GetViewport(&viewport);
    device->GetVertexShader(&vertexShader);
    device->GetPixelShader(&pixelShader);
    device->GetVertexDeclaration(&declaration);
    device->GetFVF(&fvf);
    device->GetStreamSource(0, &stream, &streamOffset, &streamStride);
    for (size_t i = 0; i < sizeof fillStates / sizeof fillStates[0]; ++i) {
      // The old value must be read before the new one is set, or the destructor would restore the
      // fill's own value.
      device->GetRenderState(fillStates[i], &states[i]);
      device->SetRenderState(fillStates[i], fillValues[i]);
    }
  }
  // Runs on each way out of a fill function, including its early error returns.
  ~texture_fill_c() {
    device->SetRenderTarget(0, target);
    device->SetDepthStencilSurface(depth);
    // Direct3D 9 resets the viewport to the whole target when a render target is set, so this has
    // to follow SetRenderTarget.
    device->SetViewport(&viewport);
    device->SetVertexShader(vertexShader);
    device->SetPixelShader(pixelShader);
    // A declaration and an FVF code replace each other as the current vertex format, so only one
    // is restored; the declaration goes first if there was one.
    if (declaration) {
      device->SetVertexDeclaration(declaration);
    } else {
      device->SetFVF(fvf);
    }
    // The fill sets no stream itself, but in Direct3D 9 DrawPrimitiveUP clears stream 0.
    device->SetStreamSource(0, stream, streamOffset, streamStride);
    for (size_t i = 0; i < sizeof fillStates / sizeof fillStates[0]; ++i) device->SetRenderState(fillStates[i], states[i]);
  }

  // Draws the function into a _width x _height target of _format and hands back its pixels.
  result_e render(format_e _format, uint32_t _width, uint32_t _height, int _face, float _depth, coordinates_f _coordinates,
                  std::shared_ptr<surface_c>* _pixels) {
    // Created on the first call and kept, so further levels, faces and slices drawn by the same
    // object reuse it.
    if (!ownVertexShader && device->CreateVertexShader(fillVertexShader, &ownVertexShader) != OK) return ERR_INVALIDCALL;
    std::shared_ptr<texture_c> rt;
    std::shared_ptr<surface_c> surface;
    result_e r = device->CreateTexture(_width, _height, 1, USAGE_RENDERTARGET, _format, POOL_DEFAULT, &rt);
    if (r != OK) return r;
    rt->GetSurfaceLevel(0, &surface);
    device->SetRenderTarget(0, surface);
    // Direct3D 9 wants a depth surface at least as large as the target, which the caller's may not
    // be. Depth testing is off, so none is needed.
    device->SetDepthStencilSurface(nullptr);
    viewport_c v{0, 0, _width, _height, 0.0f, 1.0f};
    device->SetViewport(&v);
    device->SetVertexShader(ownVertexShader);
    device->SetPixelShader(shader.shader);
    // Four floats make one register. Constants are uploaded at each draw, so values set on the
    // shader between fills take effect in the next one.
    if (!shader.constants.empty()) device->SetPixelShaderConstantF(0, shader.constants.data(), uint32_t(shader.constants.size() / 4));
    // One triangle over the whole target. Pixel i has its centre at clip x = 2i / width - 1,
    // where the texel centre (i + 0.5) / width is wanted: s = (x + 1) / 2 + 0.5 / width.
    const float corners[3][2] = {{-1, 1}, {3, 1}, {-1, -3}};
    fill_vertex_c vertices[3];
    for (int i = 0; i < 3; ++i) {
      float x = corners[i][0], y = corners[i][1];
      // With width 4, the corner x = -1 gives s = 0.125, the centre of texel 0, and pixel 3 at x =
      // 0.5 gives 0.875. t runs against y because clip space points up and texture rows go down.
      float s = (x + 1.0f) * 0.5f + 0.5f / float(_width), t = (1.0f - y) * 0.5f + 0.5f / float(_height);
      float c[3];
      _coordinates(s, t, _face, _depth, c);
      // The texel size is the same at all three corners, so each pixel receives it unchanged.
      vertices[i] = fill_vertex_c{x, y, 0.5f, c[0], c[1], c[2], 1.0f / float(_width), 1.0f / float(_height)};
    }
    device->SetFVF(fillFVF);
    r = device->DrawPrimitiveUP(PT_TRIANGLELIST, 1, vertices, sizeof vertices[0]);
    if (r != OK) return r;
    // GetRenderTargetData needs a system memory surface of the target's size and format; the
    // caller can then lock this copy.
    r = device->CreateOffscreenPlainSurface(_width, _height, _format, POOL_SYSTEMMEM, _pixels);
    if (r != OK) return r;
    return device->GetRenderTargetData(surface.get(), _pixels->get());
  }

  // Held by reference, so the texture shader must outlive the fill.
  texture_shader_c& shader;
  device_c* device;
  std::shared_ptr<surface_c> target, depth;
  viewport_c viewport{};
  std::shared_ptr<vertex_shader_c> vertexShader, ownVertexShader;
  std::shared_ptr<pixel_shader_c> pixelShader;
  std::shared_ptr<vertex_declaration_c> declaration;
  uint32_t fvf = 0;
  std::shared_ptr<vertex_buffer_c> stream;
  uint32_t streamOffset = 0, streamStride = 0;
  // Entry i holds the caller's value of fillStates[i].
  uint32_t states[sizeof fillStates / sizeof fillStates[0]] = {};
};

namespace {

// Copies _rows rows of _rowBytes from a locked surface to _destination with its pitch.
result_e copyRows(surface_c* _source, uint32_t _rows, uint32_t _rowBytes, uint8_t* _destination, int32_t _pitch) {
  locked_rect_c from{};
  if (_source->LockRect(&from, nullptr, LOCK_READONLY) != OK) return ERR_INVALIDCALL;
  for (uint32_t y = 0; y < _rows; ++y) {
    // The two pitches are applied separately, since either surface may pad its rows. _rowBytes
    // must fit in both.
    std::memcpy(_destination + size_t(y) * size_t(_pitch), static_cast<const uint8_t*>(from.pBits) + size_t(y) * size_t(from.Pitch), _rowBytes);
  }
  _source->UnlockRect();
  return OK;
}

// Takes the pitch of a locked surface as its row size, padding included, which avoids working out
// bytes per pixel for each format. Gives 0 if the lock fails.
uint32_t rowBytes(const std::shared_ptr<surface_c>& _surface) {
  locked_rect_c l{};
  if (_surface->LockRect(&l, nullptr, LOCK_READONLY) != OK) return 0;
  _surface->UnlockRect();
  return uint32_t(l.Pitch);
}

}  // namespace

texture_shader_c::~texture_shader_c() = default;

result_e D3DXCompileShader(const char* _text, size_t _length, const char* _function, const char* _profile,
                           std::shared_ptr<compiled_function_c>* _compiled, std::string* _errors) {
  // Collects the messages when the caller passes no string for them.
  std::string ignored;
  std::string& messages = _errors ? *_errors : ignored;
  if (!_text || !_function || !_compiled) return ERR_INVALIDCALL;
  // Filled in privately and handed over only on success, so a failed compile leaves the caller's
  // pointer as it was.
  auto compiled = std::make_shared<compiled_function_c>();
  try {
    fx_file_c file = parseEffect(std::string(_text, _length), "shader");
    // Without a profile the function is compiled as a texture fill.
    if (!compileFunction(file, _function, _profile ? _profile : "tx_1_0", &compiled->shader, &messages)) return ERR_INVALIDCALL;
    // Kept because SetDefaults takes the initial values of the constants from them.
    compiled->parameters = file.parameters;
  } catch (const fx_error_c& e) {
    messages += std::string(e.what()) + "\n";
    return ERR_INVALIDCALL;
  }
  *_compiled = compiled;
  return OK;
}

result_e D3DXCreateTextureShader(device_c* _device, const std::shared_ptr<compiled_function_c>& _function,
                                 std::unique_ptr<texture_shader_c>* _shader) {
  // Functions that read samplers are refused because a fill binds no textures. Pixel functions are
  // accepted beside texture functions.
  if (!_device || !_function || !_shader || _function->shader.stage == compiled_shader_c::VERTEX || !_function->shader.samplers.empty()) {
    return ERR_INVALIDCALL;
  }
  std::unique_ptr<texture_shader_c> shader(new texture_shader_c);
  shader->device = _device;
  shader->function = _function;
  result_e r = _device->CreatePixelShader(_function->shader.glsl.c_str(), &shader->shader);
  if (r != OK) return r;
  // Prepares the constants before the shader is handed out, since SetVector writes into that
  // array.
  shader->SetDefaults();
  *_shader = std::move(shader);
  return OK;
}

result_e texture_shader_c::SetDefaults() {
  std::vector<int> parameters;
  std::vector<std::vector<float>> values;
  for (const auto& c : function->shader.constants) {
    // Each constant gets the index of the parameter with its name, or -1 if there is none. The
    // search doesn't stop early, so the last of several equal names counts.
    parameters.push_back(-1);
    for (size_t i = 0; i < function->parameters.size(); ++i) {
      if (function->parameters[i].name == c.name) parameters.back() = int(i);
    }
  }
  for (const fx_value_c& p : function->parameters) values.push_back(p.numbers);
  gatherConstants(function->shader, parameters, values, &constants);
  return OK;
}

// Changes one register only: for a matrix or an array that is the first row or element. A constant
// at register 3 occupies floats 12 to 15. Globals the function doesn't read have no entry and
// return ERR_INVALIDCALL.
result_e texture_shader_c::SetVector(const char* _name, const float* _xyzw) {
  for (const auto& c : function->shader.constants) {
    if (_name && c.name == _name && _xyzw) {
      std::memcpy(&constants[size_t(c.first) * 4], _xyzw, 4 * sizeof(float));
      return OK;
    }
  }
  return ERR_INVALIDCALL;
}

result_e texture_shader_c::SetFloat(const char* _name, float _value) {
  // The value fills all four components, so it doesn't matter which one the shader reads.
  const float v[4] = {_value, _value, _value, _value};
  return SetVector(_name, v);
}

namespace {

// Draws one level (or face, or slice) and copies its pixels to _destination with its pitch.
result_e fillLevel(texture_fill_c& _fill, format_e _format, uint32_t _width, uint32_t _height, int _face, float _depth,
                   coordinates_f _coordinates, uint8_t* _destination, int32_t _pitch) {
  std::shared_ptr<surface_c> pixels;
  result_e r = _fill.render(_format, _width, _height, _face, _depth, _coordinates, &pixels);
  if (r != OK) return r;
  // The smaller pitch limits the copy: with 16 bytes per source row and 12 in the destination, 12
  // are copied and the next row is not overwritten.
  return copyRows(pixels.get(), _height, std::min<uint32_t>(rowBytes(pixels), uint32_t(_pitch)), _destination, _pitch);
}

}  // namespace

result_e D3DXFillTextureTX(texture_c* _texture, texture_shader_c* _shader) {
  if (!_texture || !_shader) return ERR_INVALIDCALL;
  // One object covers all levels, so the device state is saved once and restored when the function
  // returns.
  texture_fill_c fill(_shader);
  for (uint32_t level = 0; level < _texture->GetLevelCount(); ++level) {
    // The function is evaluated anew at each level's own size instead of shrinking the level
    // above, so it sees a larger texel size on smaller levels.
    surface_desc_c desc{};
    _texture->GetLevelDesc(level, &desc);
    locked_rect_c to{};
    if (_texture->LockRect(level, &to, nullptr, 0) != OK) return ERR_INVALIDCALL;
    result_e r = fillLevel(fill, desc.Format, desc.Width, desc.Height, 0, 0.0f, planeCoordinates, static_cast<uint8_t*>(to.pBits), to.Pitch);
    // Unlocks before looking at the result, so a failed draw doesn't leave the level locked.
    // Levels already filled keep their new contents.
    _texture->UnlockRect(level);
    if (r != OK) return r;
  }
  return OK;
}

result_e D3DXFillCubeTextureTX(cube_texture_c* _texture, texture_shader_c* _shader) {
  if (!_texture || !_shader) return ERR_INVALIDCALL;
  texture_fill_c fill(_shader);
  for (uint32_t level = 0; level < _texture->GetLevelCount(); ++level) {
    surface_desc_c desc{};
    _texture->GetLevelDesc(level, &desc);
    // The face number selects both the locked face and the row of directions in cubeCoordinates,
    // so the two orders must agree.
    for (int face = 0; face < 6; ++face) {
      locked_rect_c to{};
      if (_texture->LockRect(cube_face_e(face), level, &to, nullptr, 0) != OK) return ERR_INVALIDCALL;
      result_e r = fillLevel(fill, desc.Format, desc.Width, desc.Height, face, 0.0f, cubeCoordinates, static_cast<uint8_t*>(to.pBits), to.Pitch);
      _texture->UnlockRect(cube_face_e(face), level);
      if (r != OK) return r;
    }
  }
  return OK;
}

result_e D3DXFillVolumeTextureTX(volume_texture_c* _texture, texture_shader_c* _shader) {
  if (!_texture || !_shader) return ERR_INVALIDCALL;
  texture_fill_c fill(_shader);
  for (uint32_t level = 0; level < _texture->GetLevelCount(); ++level) {
    volume_desc_c desc{};
    _texture->GetLevelDesc(level, &desc);
    locked_box_c to{};
    if (_texture->LockBox(level, &to, nullptr, 0) != OK) return ERR_INVALIDCALL;
    result_e r = OK;
    // A failure ends the loop instead of returning, so that the box, locked once for all slices,
    // is still unlocked below.
    for (uint32_t z = 0; z < desc.Depth && r == OK; ++z) {
      // Each slice is drawn as a flat target with the depth of its centre: of 4 slices, the first
      // gets 0.125 and the last 0.875. SlicePitch leads to the slice's first row.
      r = fillLevel(fill, desc.Format, desc.Width, desc.Height, 0, (float(z) + 0.5f) / float(desc.Depth), planeCoordinates,
                    static_cast<uint8_t*>(to.pBits) + size_t(z) * size_t(to.SlicePitch), to.RowPitch);
    }
    _texture->UnlockBox(level);
    if (r != OK) return r;
  }
  return OK;
}

}  // namespace d3dx9
