#pragma once
// Effects and texture shaders for the Direct3D 9 style device: effect files (".fx") with
// parameters, semantics, annotations, sampler states, techniques and passes, their HLSL functions
// compiled for the device; texture shaders that fill textures procedurally. The supported subset
// of the effect syntax is described in platform/d3dx9/README.md.
//
// Handles are small numbers (0 is "none"); they stay valid for the life of their effect.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/d3d9/d3d9.h"

namespace d3dx9 {

using d3d9::result_e;
using handle_t = uint32_t;
constexpr handle_t noHandle = 0;

enum parameter_class_e : uint32_t { PC_SCALAR = 0, PC_VECTOR = 1, PC_MATRIX_ROWS = 2, PC_MATRIX_COLUMNS = 3, PC_OBJECT = 4, PC_STRUCT = 5 };
enum parameter_type_e : uint32_t {
  PT_VOID = 0,
  PT_BOOL = 1,
  PT_INT = 2,
  PT_FLOAT = 3,
  PT_STRING = 4,
  PT_TEXTURE = 5,
  PT_TEXTURE1D = 6,
  PT_TEXTURE2D = 7,
  PT_TEXTURE3D = 8,
  PT_TEXTURECUBE = 9,
  PT_SAMPLER = 10,
  PT_SAMPLER1D = 11,
  PT_SAMPLER2D = 12,
  PT_SAMPLER3D = 13,
  PT_SAMPLERCUBE = 14,
};

// Creation flags.
enum create_flags_e : uint32_t { FX_SKIPVALIDATION = 1u << 3, FX_FORCE_SOFTWARE_VS = 64, FX_FORCE_SOFTWARE_PS = 128 };
// Begin flags: what the effect does not save at Begin and restore at End.
enum begin_flags_e : uint32_t { FX_DONOTSAVESTATE = 1, FX_DONOTSAVESHADERSTATE = 2, FX_DONOTSAVESAMPLERSTATE = 4 };

struct effect_desc_c {
  uint32_t Parameters = 0, Techniques = 0, Functions = 0;
};

struct parameter_desc_c {
  std::string Name, Semantic;
  parameter_class_e Class = PC_SCALAR;
  parameter_type_e Type = PT_VOID;
  uint32_t Rows = 0, Columns = 0, Elements = 0, Annotations = 0, StructMembers = 0, Bytes = 0;
};

struct technique_desc_c {
  std::string Name;
  uint32_t Passes = 0, Annotations = 0;
};

struct pass_desc_c {
  std::string Name;
  uint32_t Annotations = 0;
};

// Told of every device state an effect writes, at passes and at the restore of End, so that a
// state cache in front of the device can forget what it believed those states to be.
class state_observer_c {
public:
  virtual ~state_observer_c() = default;
  virtual void renderStateChanged(d3d9::render_state_e _state) = 0;
  virtual void samplerStateChanged(uint32_t _sampler, d3d9::sampler_state_e _state) = 0;
  virtual void textureChanged(uint32_t _stage) = 0;
  virtual void shadersChanged() = 0;
};

struct fx_file_c;
struct effect_data_c;

class effect_c {
public:
  ~effect_c();
  effect_c(const effect_c&) = delete;
  effect_c& operator=(const effect_c&) = delete;

  result_e GetDesc(effect_desc_c* _desc) const;
  // Parameters of the effect (_parent none) by index or name; annotations of a parameter,
  // technique or pass by index or name.
  handle_t GetParameter(handle_t _parent, uint32_t _index) const;
  handle_t GetParameterByName(handle_t _parent, const char* _name) const;
  handle_t GetParameterBySemantic(handle_t _parent, const char* _semantic) const;
  handle_t GetAnnotation(handle_t _object, uint32_t _index) const;
  handle_t GetAnnotationByName(handle_t _object, const char* _name) const;
  result_e GetParameterDesc(handle_t _parameter, parameter_desc_c* _desc) const;  // parameters and annotations

  handle_t GetTechnique(uint32_t _index) const;
  handle_t GetTechniqueByName(const char* _name) const;
  result_e GetTechniqueDesc(handle_t _technique, technique_desc_c* _desc) const;
  handle_t GetPass(handle_t _technique, uint32_t _index) const;
  result_e GetPassDesc(handle_t _pass, pass_desc_c* _desc) const;
  // The first technique after _after (none: from the start) that the device can run.
  result_e FindNextValidTechnique(handle_t _after, handle_t* _technique) const;
  result_e ValidateTechnique(handle_t _technique) const;
  result_e SetTechnique(handle_t _technique);
  handle_t GetCurrentTechnique() const;

  // Values of parameters and annotations.
  result_e GetString(handle_t _parameter, std::string* _value) const;
  result_e GetBool(handle_t _parameter, bool* _value) const;
  result_e GetInt(handle_t _parameter, int32_t* _value) const;
  result_e GetFloat(handle_t _parameter, float* _value) const;
  result_e GetVector(handle_t _parameter, float* _xyzw) const;
  result_e GetMatrix(handle_t _parameter, d3d9::matrix_c* _matrix) const;
  result_e GetMatrixArray(handle_t _parameter, d3d9::matrix_c* _matrices, uint32_t _count) const;
  result_e GetTexture(handle_t _parameter, std::shared_ptr<d3d9::base_texture_c>* _texture) const;

  result_e SetBool(handle_t _parameter, bool _value);
  result_e SetBoolArray(handle_t _parameter, const bool* _values, uint32_t _count);
  result_e SetInt(handle_t _parameter, int32_t _value);
  result_e SetIntArray(handle_t _parameter, const int32_t* _values, uint32_t _count);
  result_e SetFloat(handle_t _parameter, float _value);
  result_e SetFloatArray(handle_t _parameter, const float* _values, uint32_t _count);
  result_e SetVector(handle_t _parameter, const float* _xyzw);
  result_e SetVectorArray(handle_t _parameter, const float* _xyzw, uint32_t _count);
  result_e SetMatrix(handle_t _parameter, const d3d9::matrix_c* _matrix);
  result_e SetMatrixArray(handle_t _parameter, const d3d9::matrix_c* _matrices, uint32_t _count);
  result_e SetTexture(handle_t _parameter, const std::shared_ptr<d3d9::base_texture_c>& _texture);

  // Drawing: Begin saves the states the technique's passes set (see begin_flags_e) and gives
  // the pass count; BeginPass applies a pass; CommitChanges sends values set since; End restores.
  result_e Begin(uint32_t* _passes, uint32_t _flags);
  result_e BeginPass(uint32_t _pass);
  result_e CommitChanges();
  result_e EndPass();
  result_e End();

  result_e OnLostDevice();
  result_e OnResetDevice();
  void SetStateObserver(state_observer_c* _observer);
  d3d9::device_c* GetDevice() const;

private:
  friend result_e D3DXCreateEffect(d3d9::device_c*, const char*, size_t, uint32_t, std::unique_ptr<effect_c>*, std::string*);
  effect_c();
  std::unique_ptr<effect_data_c> data;
};

// Compiles an effect from its text. Compiler messages (warnings too) are appended to _errors,
// which may be null. Fails on empty text, text outside the supported subset, and shaders that
// do not compile.
result_e D3DXCreateEffect(d3d9::device_c* _device, const char* _text, size_t _length, uint32_t _flags, std::unique_ptr<effect_c>* _effect,
                          std::string* _errors);

// One function of an effect or shader text compiled for a profile ("vs_*", "ps_*", "tx_1_0").
struct compiled_function_c;

result_e D3DXCompileShader(const char* _text, size_t _length, const char* _function, const char* _profile,
                           std::shared_ptr<compiled_function_c>* _compiled, std::string* _errors);

// A procedural texture fill: the function is evaluated at the centre of every texel with the
// texel's coordinates as POSITION (u, v for 2-D textures; direction for cube faces; u, v, w for
// volumes) and the texel size as PSIZE, and its COLOR is stored.
class texture_shader_c {
public:
  ~texture_shader_c();
  // Sets every global the function reads to the value it was declared with.
  result_e SetDefaults();
  result_e SetFloat(const char* _name, float _value);
  result_e SetVector(const char* _name, const float* _xyzw);

private:
  friend result_e D3DXCreateTextureShader(d3d9::device_c*, const std::shared_ptr<compiled_function_c>&, std::unique_ptr<texture_shader_c>*);
  friend struct texture_fill_c;
  texture_shader_c() = default;
  d3d9::device_c* device = nullptr;
  std::shared_ptr<compiled_function_c> function;
  std::shared_ptr<d3d9::pixel_shader_c> shader;
  std::vector<float> constants;  // the pixel constant registers it reads
};

result_e D3DXCreateTextureShader(d3d9::device_c* _device, const std::shared_ptr<compiled_function_c>& _function,
                                 std::unique_ptr<texture_shader_c>* _shader);
result_e D3DXFillTextureTX(d3d9::texture_c* _texture, texture_shader_c* _shader);
result_e D3DXFillCubeTextureTX(d3d9::cube_texture_c* _texture, texture_shader_c* _shader);
result_e D3DXFillVolumeTextureTX(d3d9::volume_texture_c* _texture, texture_shader_c* _shader);

}  // namespace d3dx9
