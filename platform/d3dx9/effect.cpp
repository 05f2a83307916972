// The effect: parameters and annotations, techniques and passes, values sent to the device's
// shaders, and the device states a pass sets, saved at Begin and restored at End.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <set>

#include "platform/d3dx9/effect_data.h"

namespace d3dx9 {

using namespace d3d9;

namespace {

// Builds an effect from its text and plays its techniques on a device. D3DXCreateEffect parses the
// text, resolves the assigned states, compiles the shaders and fills an effect_data_c, the state
// that the methods of effect_c share. Setters change stored values alone; commit(), run by
// BeginPass and CommitChanges, carries them to the device. The calls go Begin, then BeginPass and
// EndPass for a pass, then End: Begin saves what the technique's passes touch and End puts it
// back. Callers name objects by handles, which are decoded and range-checked against the parsed
// file's lists.
const char* const errEmpty = "empty effect text";
const char* const errNoFunction = "no function named '";
const char* const errShaderCreate = "the device refused the shader of '";

// The kind sits in the top four bits of a handle, so a handle of one kind is refused where another
// is expected, even when the index would fit.
enum handle_kind_e : uint32_t { H_PARAMETER = 1, H_ANNOTATION = 2, H_TECHNIQUE = 3, H_PASS = 4 };
constexpr uint32_t kindOf(handle_t _h) { return _h >> 28; }
// Gives the stored number, which is one above the index. Callers subtract 1; a field of zero then
// wraps to 0xFFFFFFFF and fails their range checks, so no separate test for it is needed.
constexpr uint32_t indexOf(handle_t _h) { return _h & 0x0FFFFFFFu; }
constexpr handle_t makeHandle(handle_kind_e _kind, uint32_t _index) { return (uint32_t(_kind) << 28) | (_index + 1); }
// Packs both indices into one: technique 2, pass 3 gives 0x2003, stored as 0x40002004. Readers
// undo it with i >> 12 and i & 0xFFF. The pass index must stay below 4096 and the technique index
// below 65536 to fit the 28 bits.
constexpr handle_t makePass(uint32_t _technique, uint32_t _pass) { return makeHandle(H_PASS, (_technique << 12) | _pass); }

// Shader model of a profile such as "vs_2_0", as major << 8 | minor.
uint32_t profileVersion(const std::string& _profile) {
  // A profile too short to hold a version gives 0, which is not above any device version. "vs_3_0"
  // gives 0x300, and "ps_2_a" gives 0x200 because a letter in the minor place counts as 0.
  if (_profile.size() < 6) return 0;
  uint32_t major = uint32_t(_profile[3] - '0');
  uint32_t minor = std::isdigit(static_cast<unsigned char>(_profile[5])) ? uint32_t(_profile[5] - '0') : 0;
  return major << 8 | minor;
}

// Relies on the texture types standing together in fx_base_e, from FX_TEXTURE to FX_TEXTURECUBE.
bool isTextureType(fx_base_e _b) { return _b >= FX_TEXTURE && _b <= FX_TEXTURECUBE; }
bool isNumericType(fx_base_e _b) { return _b == FX_BOOL || _b == FX_INT || _b == FX_FLOAT; }

}  // namespace

// One function compiled for one profile, shared by the passes that name the same pair. Only one of
// the two shader pointers is filled, and commit() tells the stage by which one it is.
struct effect_function_c {
  std::string name, profile;
  compiled_shader_c compiled;
  std::shared_ptr<vertex_shader_c> vertexShader;
  std::shared_ptr<pixel_shader_c> pixelShader;
  // Entry i is the index of the effect parameter that feeds compiled constant i, or -1 when no
  // parameter has its name.
  std::vector<int> constantParameters;  // per compiled constant
  std::vector<int> samplerParameters;  // per compiled sampler
};

// The settings of one pass in the order of the text, which is also the order BeginPass applies
// them in.
struct effect_pass_c {
  std::vector<state_setting_c> states;
};

struct effect_data_c {
  device_c* device = nullptr;
  fx_file_c file;
  // Four floats per register, starting from the declared values. The length is fixed at creation
  // and is the bound setFlat and setRows write within; it stays empty for types that are not
  // numeric.
  std::vector<std::vector<float>> values;  // per parameter
  std::vector<std::shared_ptr<base_texture_c>> textures;  // per parameter
  // Filled for samplers declared with a sampler_state block and empty for other parameters.
  std::vector<std::vector<state_setting_c>> samplerStates;  // per parameter
  std::vector<effect_function_c> functions;
  std::vector<std::vector<effect_pass_c>> passes;  // per technique
  std::vector<bool> valid;  // per technique
  // Index of the current technique, or -1 while none is chosen. It cannot change between Begin and
  // End, so the saved state always belongs to it.
  int technique = -1;
  bool begun = false;
  // Index of the open pass, or -1 outside BeginPass and EndPass. It is never set while begun is
  // false.
  int pass = -1;
  // Not owned. It must outlive its use here or be cleared with a null observer.
  state_observer_c* observer = nullptr;
  // Saved at Begin.
  std::vector<std::pair<render_state_e, uint32_t>> savedRender;
  // Stage, state and the value to restore.
  std::vector<std::tuple<uint32_t, sampler_state_e, uint32_t>> savedSampler;
  std::vector<std::pair<uint32_t, std::shared_ptr<base_texture_c>>> savedTextures;
  // Tells a saved null shader from shaders that were not saved: both leave the pointers below
  // empty, but only the first must be set again at End.
  bool savedShaders = false;
  std::shared_ptr<vertex_shader_c> savedVertexShader;
  std::shared_ptr<pixel_shader_c> savedPixelShader;

  // Finds the declaration behind a parameter or annotation handle, or null for other kinds and for
  // indices out of range. Its numbers are the declared ones; a parameter's current numbers are in
  // values.
  const fx_value_c* value(handle_t _h) const {
    uint32_t i = indexOf(_h) - 1;
    if (kindOf(_h) == H_PARAMETER && i < file.parameters.size()) return &file.parameters[i];
    if (kindOf(_h) == H_ANNOTATION && i < file.annotations.size()) return &file.annotations[i];
    return nullptr;
  }
  // Index into the per-parameter vectors, or -1. Annotations give -1 too, which is how setters
  // refuse them and getters know to read the declared value.
  int parameter(handle_t _h) const {
    uint32_t i = indexOf(_h) - 1;
    return kindOf(_h) == H_PARAMETER && i < file.parameters.size() ? int(i) : -1;
  }
  // The list holds indices into file.annotations, which all objects share. Null means the handle
  // names nothing that can carry annotations; an empty list means it has none.
  const std::vector<size_t>* annotationsOf(handle_t _h) const {
    uint32_t i = indexOf(_h) - 1;
    switch (kindOf(_h)) {
      case H_PARAMETER: return i < file.parameters.size() ? &file.parameters[i].annotations : nullptr;
      case H_TECHNIQUE: return i < file.techniques.size() ? &file.techniques[i].annotations : nullptr;
      case H_PASS: {
        uint32_t t = i >> 12, p = i & 0xFFF;
        if (t < file.techniques.size() && p < file.techniques[t].passes.size()) return &file.techniques[t].passes[p].annotations;
        return nullptr;
      }
      default: return nullptr;
    }
  }

  // Numeric values: _count components laid out row by row, element by element.
  result_e setFlat(handle_t _h, const float* _values, uint32_t _count) {
    int p = parameter(_h);
    // A null array is accepted when the count is zero.
    if (p < 0 || !isNumericType(file.parameters[size_t(p)].type.base) || (_count > 0 && !_values)) return ERR_INVALIDCALL;
    const fx_type_c& t = file.parameters[size_t(p)].type;
    std::vector<float>& v = values[size_t(p)];
    uint32_t perElement = t.rows * t.columns, registers = registersOf(t);
    for (uint32_t k = 0; k < _count; ++k) {
      // The source is packed but the store pads each row to four floats. For a float3x3, value 4
      // is row 1, column 1 and goes to (0 * 3 + 1) * 4 + 1 = 5; value 9 opens the next element at
      // 12.
      uint32_t element = k / perElement, within = k % perElement;
      size_t at = (size_t(element) * registers + within / t.columns) * 4 + within % t.columns;
      // Values beyond the end of the parameter are dropped and the call still succeeds. The
      // positions only grow with k, so the loop can stop here.
      if (at >= v.size()) break;
      float f = _values[k];
      // Keeps the store in the form the type allows: a bool is exactly 0 or 1, and an int loses
      // its fraction, so 2.7 becomes 2.
      if (t.base == FX_BOOL) f = f != 0.0f ? 1.0f : 0.0f;
      if (t.base == FX_INT) f = float(int32_t(f));
      v[at] = f;
    }
    return OK;
  }

  // Rows of elements: _rows values of _stride floats each, per element.
  result_e setRows(handle_t _h, const float* _data, uint32_t _elements, uint32_t _rowsGiven, bool _matrixOnly) {
    int p = parameter(_h);
    if (p < 0 || !isNumericType(file.parameters[size_t(p)].type.base) || (_elements > 0 && !_data)) return ERR_INVALIDCALL;
    const fx_type_c& t = file.parameters[size_t(p)].type;
    // Set by the matrix setters, so that a matrix is refused for a scalar or vector parameter.
    if (_matrixOnly && !t.matrix) return ERR_INVALIDCALL;
    std::vector<float>& v = values[size_t(p)];
    uint32_t registers = registersOf(t);
    for (uint32_t e = 0; e < _elements; ++e) {
      // Source and store have different strides. Each source element takes _rowsGiven * 4 floats,
      // each stored one registers * 4. For an array of float3x3 given as 4x4 matrices, element 1
      // is read from float 16 and written from float 12; the fourth row and column are left out.
      for (uint32_t r = 0; r < registers && r < _rowsGiven; ++r) {
        size_t at = (size_t(e) * registers + r) * 4;
        // Elements past the end of the parameter are ignored, not reported.
        if (at + 4 > v.size()) return OK;
        for (uint32_t c = 0; c < t.columns; ++c) v[at + c] = _data[(size_t(e) * _rowsGiven + r) * 4 + c];
      }
    }
    return OK;
  }

  // This and the three methods below are called after the device has been changed, so an observer
  // that reads the device back sees the new value. Having no observer is normal.
  void tellRender(render_state_e _s) {
    if (observer) observer->renderStateChanged(_s);
  }
  void tellSampler(uint32_t _stage, sampler_state_e _s) {
    if (observer) observer->samplerStateChanged(_stage, _s);
  }
  void tellTexture(uint32_t _stage) {
    if (observer) observer->textureChanged(_stage);
  }
  void tellShaders() {
    if (observer) observer->shadersChanged();
  }

  // Sends the values and textures of the current pass's shaders.
  void commit() {
    // Needs an open pass, since the shaders to feed are found through the pass's own settings.
    if (technique < 0 || pass < 0) return;
    std::vector<float> registers;
    for (const state_setting_c& s : passes[size_t(technique)][size_t(pass)].states) {
      // A negative shader index stands for a setting without a compiled function, which has no
      // constants or samplers to send.
      if ((s.kind != state_setting_c::VERTEX_SHADER && s.kind != state_setting_c::PIXEL_SHADER) || s.shader < 0) continue;
      const effect_function_c& f = functions[size_t(s.shader)];
      gatherConstants(f.compiled, f.constantParameters, values, &registers);
      // A shader that reads no constants leaves the vector empty, and nothing is uploaded.
      if (!registers.empty()) {
        if (f.vertexShader) {
          device->SetVertexShaderConstantF(0, registers.data(), uint32_t(registers.size() / 4));
        } else {
          device->SetPixelShaderConstantF(0, registers.data(), uint32_t(registers.size() / 4));
        }
      }
      for (size_t k = 0; k < f.compiled.samplers.size(); ++k) {
        // The compiler decides the stage and the effect parameter supplies the states, so the same
        // sampler may land on different stages in different shaders.
        int sp = f.samplerParameters[k];
        uint32_t stage = f.compiled.samplers[k].stage;
        // No effect parameter has this sampler's name, so the stage keeps what the pass or the
        // caller set.
        if (sp < 0) continue;
        for (const state_setting_c& st : samplerStates[size_t(sp)]) {
          if (st.kind == state_setting_c::TEXTURE) {
            // The texture is looked up at this moment, so one given to SetTexture during the pass
            // takes effect with CommitChanges. A sampler whose texture names no parameter clears
            // the stage.
            device->SetTexture(stage, st.parameter >= 0 ? textures[size_t(st.parameter)] : nullptr);
            tellTexture(stage);
          } else {
            device->SetSamplerState(stage, sampler_state_e(st.state), st.value);
            tellSampler(stage, sampler_state_e(st.state));
          }
        }
      }
    }
  }

  // Texture and sampler stages the pass or its pixel shader touches, with their sampler states.
  void touched(const effect_pass_c& _pass, std::set<uint32_t>* _stages, std::set<std::pair<uint32_t, uint32_t>>* _samplerStates,
               std::set<uint32_t>* _render, bool* _shaders) const {
    // Adds to the sets and never clears them, so Begin can call this for pass after pass and
    // gather the union. As sets, they hold a state touched by several passes once.
    for (const state_setting_c& s : _pass.states) {
      switch (s.kind) {
        case state_setting_c::RENDER: _render->insert(s.state); break;
        case state_setting_c::SAMPLER: _samplerStates->insert({uint32_t(s.index), s.state}); break;
        case state_setting_c::TEXTURE: _stages->insert(uint32_t(s.index)); break;
        default:
          *_shaders = true;
          if (s.shader < 0) break;
          const effect_function_c& f = functions[size_t(s.shader)];
          for (size_t k = 0; k < f.compiled.samplers.size(); ++k) {
            uint32_t stage = f.compiled.samplers[k].stage;
            // The stage is recorded even when no parameter feeds the sampler, so its texture is
            // still saved and restored.
            _stages->insert(stage);
            int sp = f.samplerParameters[k];
            if (sp < 0) continue;
            for (const state_setting_c& st : samplerStates[size_t(sp)]) {
              // Mirrors the loop in commit(). A kind of state newly sent there must be gathered
              // here as well, or End will not restore it.
              if (st.kind == state_setting_c::SAMPLER) _samplerStates->insert({stage, st.state});
            }
          }
      }
    }
  }
};

// Appends a message and returns false for a name the parser did not record as a function, before
// the compiler is started. The text compiled is shaderText, from which the parser has blanked the
// effect syntax.
bool compileFunction(const fx_file_c& _file, const std::string& _function, const std::string& _profile, compiled_shader_c* _result,
                     std::string* _messages) {
  if (std::find(_file.functions.begin(), _file.functions.end(), _function) == _file.functions.end()) {
    *_messages += _file.fileName + ": error: " + errNoFunction + _function + "'\n";
    return false;
  }
  return compileHlsl(_file.shaderText, _file.fileName, _function, _profile, _result, _messages);
}

void gatherConstants(const compiled_shader_c& _shader, const std::vector<int>& _parameters, const std::vector<std::vector<float>>& _values,
                     std::vector<float>* _registers) {
  uint32_t count = 0;
  // The block must reach the highest register in use: constants at register 0 with count 4 and
  // register 6 with count 1 need 7 registers, or 28 floats.
  for (const auto& c : _shader.constants) count = std::max(count, c.first + c.count);
  // Clears what an earlier shader left in the shared vector. Gaps between constants and constants
  // without a parameter stay zero and are uploaded as zeros.
  _registers->assign(size_t(count) * 4, 0.0f);
  for (size_t i = 0; i < _shader.constants.size(); ++i) {
    if (_parameters[i] < 0) continue;
    const std::vector<float>& v = _values[size_t(_parameters[i])];
    // The shader may use fewer registers than the parameter has, or more. An array of ten float4x4
    // holds 160 floats, but a constant with count 12 takes the first 48.
    size_t floats = std::min(v.size(), size_t(_shader.constants[i].count) * 4);
    std::copy(v.begin(), v.begin() + long(floats), _registers->begin() + long(_shader.constants[i].first) * 4);
  }
}

// Constructor and destructor are defined here, where effect_data_c is a complete type; its layout
// is private to this source.
effect_c::effect_c() : data(new effect_data_c) {}
effect_c::~effect_c() = default;

// Either hands over a finished effect or returns an error with the text appended to _errors, which
// may be null. Once the arguments pass the first check, *_effect is emptied, so a later failure
// never leaves an older effect there.
result_e D3DXCreateEffect(device_c* _device, const char* _text, size_t _length, uint32_t _flags, std::unique_ptr<effect_c>* _effect,
                          std::string* _errors) {
  (void)_flags;  // software processing has no meaning for this device
  std::string ignored;
  std::string& messages = _errors ? *_errors : ignored;
  if (!_device || !_effect) return ERR_INVALIDCALL;
  _effect->reset();
  if (!_text || _length == 0) {
    messages += std::string(errEmpty) + "\n";
    return ERR_INVALIDCALL;
  }
  std::unique_ptr<effect_c> effect(new effect_c);
  effect_data_c& d = *effect->data;
  d.device = _device;
  try {
    // The length is explicit, so the text need not end in a zero. The name "effect" appears in
    // messages unless a #line directive gives another.
    d.file = parseEffect(std::string(_text, _length), "effect");
    // One entry is pushed to each vector per parameter, textures and samplers included, to keep
    // the indices aligned. This must precede the loop over samplers, which indexes samplerStates.
    for (const fx_value_c& p : d.file.parameters) {
      d.values.push_back(p.numbers);
      d.textures.emplace_back();
      d.samplerStates.emplace_back();
    }
    for (const fx_sampler_c& s : d.file.samplers) {
      for (const fx_assignment_c& a : s.states) d.samplerStates[s.parameter].push_back(resolveState(a, true, d.file));
    }
    caps_c caps{};
    _device->GetDeviceCaps(&caps);
    for (const fx_technique_c& t : d.file.techniques) {
      std::vector<effect_pass_c> passes;
      // Stays true while every profile in the technique is within the device's version. A
      // technique that fails is kept and can be described, but FindNextValidTechnique passes over
      // it.
      bool valid = true;
      for (const fx_pass_c& p : t.passes) {
        effect_pass_c pass;
        for (const fx_assignment_c& a : p.states) {
          state_setting_c s = resolveState(a, false, d.file);
          if (a.kind == fx_assignment_c::COMPILE) {
            bool vertex = s.kind == state_setting_c::VERTEX_SHADER;
            std::string wanted = vertex ? "vs_" : "ps_";
            // The state assigned to decides the kind of shader, and the profile must agree: a
            // pixel shader profile given to the vertex shader state is an error in the text.
            if (a.profile.compare(0, 3, wanted) != 0) throw fx_error_c(d.file.fileName, a.line, "profile '" + a.profile + "' for " + a.state);
            // Device versions carry a shader type marker in the high word. Masking it leaves major
            // << 8 | minor, the form profileVersion returns: 0xFFFE0300 becomes 0x300, which
            // admits vs_2_0 at 0x200.
            uint32_t have = (vertex ? caps.VertexShaderVersion : caps.PixelShaderVersion) & 0xFFFF;
            valid = valid && profileVersion(a.profile) <= have;
            // Name and profile together form the key. The same function compiled for two profiles
            // makes two entries.
            auto found = std::find_if(d.functions.begin(), d.functions.end(),
                                      [&](const effect_function_c& _f) { return _f.name == a.name && _f.profile == a.profile; });
            if (found == d.functions.end()) {
              effect_function_c f;
              f.name = a.name;
              f.profile = a.profile;
              if (!compileFunction(d.file, a.name, a.profile, &f.compiled, &messages)) return ERR_INVALIDCALL;
              result_e r = vertex ? _device->CreateVertexShader(f.compiled.glsl.c_str(), &f.vertexShader)
                                  : _device->CreatePixelShader(f.compiled.glsl.c_str(), &f.pixelShader);
              if (r != OK) {
                messages += d.file.fileName + ": error: " + errShaderCreate + a.name + "'\n";
                return r;
              }
              // Names are matched to parameters once here, so commit() works with indices alone. A
              // missing name is stored as -1.
              for (const auto& c : f.compiled.constants) f.constantParameters.push_back(d.file.findParameter(c.name));
              for (const auto& sm : f.compiled.samplers) f.samplerParameters.push_back(d.file.findParameter(sm.name));
              d.functions.push_back(f);
              // Adding to the vector may move its elements and invalidate the old iterator, so it
              // is taken again.
              found = d.functions.end() - 1;
            }
            // An index stays good while the vector grows; a pointer to the element would not.
            s.shader = int(found - d.functions.begin());
          }
          pass.states.push_back(s);
        }
        passes.push_back(pass);
      }
      d.passes.push_back(passes);
      d.valid.push_back(valid);
    }
  } catch (const fx_error_c& e) {
    messages += std::string(e.what()) + "\n";
    return ERR_INVALIDCALL;
  }
  handle_t first = noHandle;
  // The first technique the device can run becomes current. With none, technique stays -1 and
  // Begin refuses until SetTechnique is called.
  if (effect->FindNextValidTechnique(noHandle, &first) == OK) effect->SetTechnique(first);
  *_effect = std::move(effect);
  return OK;
}

result_e effect_c::GetDesc(effect_desc_c* _desc) const {
  if (!_desc) return ERR_INVALIDCALL;
  _desc->Parameters = uint32_t(data->file.parameters.size());
  _desc->Techniques = uint32_t(data->file.techniques.size());
  _desc->Functions = uint32_t(data->file.functions.size());
  return OK;
}

handle_t effect_c::GetParameter(handle_t _parent, uint32_t _index) const {
  // Parameters have no children here, so any parent gives no handle.
  if (_parent != noHandle || _index >= data->file.parameters.size()) return noHandle;
  return makeHandle(H_PARAMETER, _index);
}

handle_t effect_c::GetParameterByName(handle_t _parent, const char* _name) const {
  if (_parent != noHandle || !_name) return noHandle;
  int i = data->file.findParameter(_name);
  return i < 0 ? noHandle : makeHandle(H_PARAMETER, uint32_t(i));
}

handle_t effect_c::GetParameterBySemantic(handle_t _parent, const char* _semantic) const {
  if (_parent != noHandle || !_semantic) return noHandle;
  for (size_t i = 0; i < data->file.parameters.size(); ++i) {
    // Semantics are compared without regard to case, unlike names, and the first match in
    // declaration order wins.
    if (lowerCase(data->file.parameters[i].semantic) == lowerCase(_semantic)) return makeHandle(H_PARAMETER, uint32_t(i));
  }
  return noHandle;
}

handle_t effect_c::GetAnnotation(handle_t _object, uint32_t _index) const {
  const std::vector<size_t>* list = data->annotationsOf(_object);
  if (!list || _index >= list->size()) return noHandle;
  // _index counts within the object, while the handle carries the position in the file-wide list,
  // so the handle can be used without its owner.
  return makeHandle(H_ANNOTATION, uint32_t((*list)[_index]));
}

handle_t effect_c::GetAnnotationByName(handle_t _object, const char* _name) const {
  const std::vector<size_t>* list = data->annotationsOf(_object);
  if (!list || !_name) return noHandle;
  for (size_t a : *list) {
    if (data->file.annotations[a].name == _name) return makeHandle(H_ANNOTATION, uint32_t(a));
  }
  return noHandle;
}

// Accepts annotation handles as well as parameters, since value() resolves both.
result_e effect_c::GetParameterDesc(handle_t _parameter, parameter_desc_c* _desc) const {
  const fx_value_c* v = data->value(_parameter);
  if (!v || !_desc) return ERR_INVALIDCALL;
  *_desc = parameter_desc_c{};
  _desc->Name = v->name;
  _desc->Semantic = v->semantic;
  // A plain cast: parameter_type_e and fx_base_e must keep the same numbering.
  _desc->Type = parameter_type_e(v->type.base);
  _desc->Elements = v->elements;
  _desc->Annotations = uint32_t(v->annotations.size());
  if (isNumericType(v->type.base)) {
    // The matrix flag is tested before the columns, so a float1x1 is reported as a matrix and not
    // as a scalar.
    _desc->Class = v->type.matrix ? (v->type.rowMajor ? PC_MATRIX_ROWS : PC_MATRIX_COLUMNS) : (v->type.columns == 1 ? PC_SCALAR : PC_VECTOR);
    _desc->Rows = v->type.rows;
    _desc->Columns = v->type.columns;
    // This is the packed size, not the padded store. A float3x3 array of 2 is 3 * 3 * 4 * 2 = 72
    // bytes, though its registers take 96. A parameter that is not an array has elements 0 and
    // counts as one.
    _desc->Bytes = v->type.rows * v->type.columns * 4 * std::max<uint32_t>(v->elements, 1);
  } else {
    _desc->Class = PC_OBJECT;
    // The string's size includes its closing zero.
    _desc->Bytes = uint32_t(v->type.base == FX_STRING ? v->text.size() + 1 : 0);
  }
  return OK;
}

handle_t effect_c::GetTechnique(uint32_t _index) const {
  return _index < data->file.techniques.size() ? makeHandle(H_TECHNIQUE, _index) : noHandle;
}

handle_t effect_c::GetTechniqueByName(const char* _name) const {
  // A null name ends the loop at once and gives no handle.
  for (size_t i = 0; _name && i < data->file.techniques.size(); ++i) {
    if (data->file.techniques[i].name == _name) return makeHandle(H_TECHNIQUE, uint32_t(i));
  }
  return noHandle;
}

result_e effect_c::GetTechniqueDesc(handle_t _technique, technique_desc_c* _desc) const {
  uint32_t i = indexOf(_technique) - 1;
  if (kindOf(_technique) != H_TECHNIQUE || i >= data->file.techniques.size() || !_desc) return ERR_INVALIDCALL;
  const fx_technique_c& t = data->file.techniques[i];
  _desc->Name = t.name;
  _desc->Passes = uint32_t(t.passes.size());
  _desc->Annotations = uint32_t(t.annotations.size());
  return OK;
}

handle_t effect_c::GetPass(handle_t _technique, uint32_t _index) const {
  uint32_t i = indexOf(_technique) - 1;
  if (kindOf(_technique) != H_TECHNIQUE || i >= data->file.techniques.size() || _index >= data->file.techniques[i].passes.size()) {
    return noHandle;
  }
  return makePass(i, _index);
}

result_e effect_c::GetPassDesc(handle_t _pass, pass_desc_c* _desc) const {
  uint32_t i = indexOf(_pass) - 1, t = i >> 12, p = i & 0xFFF;
  if (kindOf(_pass) != H_PASS || t >= data->file.techniques.size() || p >= data->file.techniques[t].passes.size() || !_desc) {
    return ERR_INVALIDCALL;
  }
  _desc->Name = data->file.techniques[t].passes[p].name;
  _desc->Annotations = uint32_t(data->file.techniques[t].passes[p].annotations.size());
  return OK;
}

// Walks the valid techniques: start with noHandle, then pass back each handle received. At the end
// *_technique becomes noHandle and the result is ERR_NOTAVAILABLE.
result_e effect_c::FindNextValidTechnique(handle_t _after, handle_t* _technique) const {
  if (!_technique) return ERR_INVALIDCALL;
  uint32_t start = 0;
  if (_after != noHandle) {
    if (kindOf(_after) != H_TECHNIQUE) return ERR_INVALIDCALL;
    // The number in a handle is already one above its index, so it is the index of the next
    // technique without adding 1.
    start = indexOf(_after);
  }
  for (uint32_t i = start; i < data->valid.size(); ++i) {
    if (data->valid[i]) {
      *_technique = makeHandle(H_TECHNIQUE, i);
      return OK;
    }
  }
  *_technique = noHandle;
  return ERR_NOTAVAILABLE;
}

result_e effect_c::ValidateTechnique(handle_t _technique) const {
  uint32_t i = indexOf(_technique) - 1;
  if (kindOf(_technique) != H_TECHNIQUE || i >= data->valid.size()) return ERR_INVALIDCALL;
  return data->valid[i] ? OK : ERR_NOTAVAILABLE;
}

result_e effect_c::SetTechnique(handle_t _technique) {
  uint32_t i = indexOf(_technique) - 1;
  // Refused between Begin and End, because the saved state and the pass indices belong to the
  // current technique. Validity is not consulted here; ValidateTechnique answers that.
  if (kindOf(_technique) != H_TECHNIQUE || i >= data->file.techniques.size() || data->begun) return ERR_INVALIDCALL;
  data->technique = int(i);
  return OK;
}

handle_t effect_c::GetCurrentTechnique() const {
  return data->technique < 0 ? noHandle : makeHandle(H_TECHNIQUE, uint32_t(data->technique));
}

result_e effect_c::GetString(handle_t _parameter, std::string* _value) const {
  const fx_value_c* v = data->value(_parameter);
  if (!v || !_value || v->type.base != FX_STRING) return ERR_INVALIDCALL;
  *_value = v->text;
  return OK;
}

result_e effect_c::GetFloat(handle_t _parameter, float* _value) const {
  const fx_value_c* v = data->value(_parameter);
  if (!v || !_value || !isNumericType(v->type.base)) return ERR_INVALIDCALL;
  int p = data->parameter(_parameter);
  *_value = p >= 0 ? data->values[size_t(p)][0] : v->numbers[0];
  return OK;
}

// Converts what GetFloat reads, so any numeric type is accepted and nonzero means true. The output
// is written only on success.
result_e effect_c::GetBool(handle_t _parameter, bool* _value) const {
  float f = 0;
  result_e r = GetFloat(_parameter, &f);
  if (r == OK) *_value = f != 0.0f;
  return r;
}

result_e effect_c::GetInt(handle_t _parameter, int32_t* _value) const {
  float f = 0;
  result_e r = GetFloat(_parameter, &f);
  if (r == OK) *_value = int32_t(f);
  return r;
}

result_e effect_c::GetVector(handle_t _parameter, float* _xyzw) const {
  const fx_value_c* v = data->value(_parameter);
  if (!v || !_xyzw || !isNumericType(v->type.base)) return ERR_INVALIDCALL;
  int p = data->parameter(_parameter);
  const std::vector<float>& n = p >= 0 ? data->values[size_t(p)] : v->numbers;
  // Components the type does not have read as zero, since the store pads its registers with zeros.
  for (int i = 0; i < 4; ++i) _xyzw[i] = size_t(i) < n.size() ? n[size_t(i)] : 0.0f;
  return OK;
}

result_e effect_c::GetMatrix(handle_t _parameter, matrix_c* _matrix) const { return GetMatrixArray(_parameter, _matrix, 1); }

result_e effect_c::GetMatrixArray(handle_t _parameter, matrix_c* _matrices, uint32_t _count) const {
  int p = data->parameter(_parameter);
  if (p < 0 || (_count > 0 && !_matrices) || !data->file.parameters[size_t(p)].type.matrix) return ERR_INVALIDCALL;
  const fx_value_c& v = data->file.parameters[size_t(p)];
  // Asking for more matrices than the parameter holds is an error, whereas the setters drop the
  // surplus.
  if (_count > std::max<uint32_t>(v.elements, 1)) return ERR_INVALIDCALL;
  for (uint32_t e = 0; e < _count; ++e) {
    // Cells outside the parameter's rows and columns keep the default of matrix_c, because the
    // loops below fill only the declared part.
    _matrices[e] = matrix_c{};
    for (uint32_t r = 0; r < v.type.rows; ++r)
      for (uint32_t c = 0; c < v.type.columns; ++c) _matrices[e].m[r][c] = data->values[size_t(p)][(e * v.type.rows + r) * 4 + c];
  }
  return OK;
}

result_e effect_c::GetTexture(handle_t _parameter, std::shared_ptr<base_texture_c>* _texture) const {
  int p = data->parameter(_parameter);
  if (p < 0 || !_texture || !isTextureType(data->file.parameters[size_t(p)].type.base)) return ERR_INVALIDCALL;
  *_texture = data->textures[size_t(p)];
  return OK;
}

result_e effect_c::SetBool(handle_t _parameter, bool _value) {
  float f = _value ? 1.0f : 0.0f;
  return data->setFlat(_parameter, &f, 1);
}

// Widens to floats first, since setFlat takes the one form in which numbers are stored.
result_e effect_c::SetBoolArray(handle_t _parameter, const bool* _values, uint32_t _count) {
  std::vector<float> f;
  for (uint32_t i = 0; i < _count; ++i) f.push_back(_values[i] ? 1.0f : 0.0f);
  return data->setFlat(_parameter, f.data(), _count);
}

result_e effect_c::SetInt(handle_t _parameter, int32_t _value) {
  float f = float(_value);
  return data->setFlat(_parameter, &f, 1);
}

result_e effect_c::SetIntArray(handle_t _parameter, const int32_t* _values, uint32_t _count) {
  std::vector<float> f;
  for (uint32_t i = 0; i < _count; ++i) f.push_back(float(_values[i]));
  return data->setFlat(_parameter, f.data(), _count);
}

result_e effect_c::SetFloat(handle_t _parameter, float _value) { return data->setFlat(_parameter, &_value, 1); }

result_e effect_c::SetFloatArray(handle_t _parameter, const float* _values, uint32_t _count) {
  return data->setFlat(_parameter, _values, _count);
}

// One row per element: the four floats are read as a row and the parameter's own column count
// decides how many are kept.
result_e effect_c::SetVector(handle_t _parameter, const float* _xyzw) { return data->setRows(_parameter, _xyzw, 1, 1, false); }

result_e effect_c::SetVectorArray(handle_t _parameter, const float* _xyzw, uint32_t _count) {
  return data->setRows(_parameter, _xyzw, _count, 1, false);
}

// A null matrix is passed on as null data, which setRows refuses because one element is asked for.
result_e effect_c::SetMatrix(handle_t _parameter, const matrix_c* _matrix) {
  return data->setRows(_parameter, _matrix ? &_matrix->m[0][0] : nullptr, 1, 4, true);
}

result_e effect_c::SetMatrixArray(handle_t _parameter, const matrix_c* _matrices, uint32_t _count) {
  // The array is read as one run of floats with element e at e * 16, so matrix_c must be exactly
  // sixteen floats without padding.
  return data->setRows(_parameter, _matrices ? &_matrices->m[0][0] : nullptr, _count, 4, true);
}

result_e effect_c::SetTexture(handle_t _parameter, const std::shared_ptr<base_texture_c>& _texture) {
  int p = data->parameter(_parameter);
  if (p < 0 || !isTextureType(data->file.parameters[size_t(p)].type.base)) return ERR_INVALIDCALL;
  // Shares ownership of the texture until it is replaced or the effect is destroyed. The device
  // sees it at the next BeginPass or CommitChanges.
  data->textures[size_t(p)] = _texture;
  return OK;
}

// Saves state and opens the technique, but sets nothing on the device. A second Begin without End
// is refused, as it would replace the caller's saved state with the effect's own.
result_e effect_c::Begin(uint32_t* _passes, uint32_t _flags) {
  effect_data_c& d = *data;
  if (d.technique < 0 || d.begun) return ERR_INVALIDCALL;
  std::set<uint32_t> stages, render;
  std::set<std::pair<uint32_t, uint32_t>> samplerStates;
  bool shaders = false;
  // Gathers over all passes at once, so the passes may run in any order, repeatedly or not at all,
  // and End still restores what was there before the first.
  for (const effect_pass_c& p : d.passes[size_t(d.technique)]) d.touched(p, &stages, &samplerStates, &render, &shaders);
  d.savedRender.clear();
  d.savedSampler.clear();
  d.savedTextures.clear();
  d.savedShaders = false;
  // FX_DONOTSAVESTATE turns off all saving; the other two flags leave out only their own group.
  // What is not saved here is not touched by End.
  if (!(_flags & FX_DONOTSAVESTATE)) {
    for (uint32_t s : render) {
      uint32_t value = 0;
      d.device->GetRenderState(render_state_e(s), &value);
      d.savedRender.push_back({render_state_e(s), value});
    }
    if (!(_flags & FX_DONOTSAVESAMPLERSTATE)) {
      for (const auto& ss : samplerStates) {
        uint32_t value = 0;
        d.device->GetSamplerState(ss.first, sampler_state_e(ss.second), &value);
        d.savedSampler.emplace_back(ss.first, sampler_state_e(ss.second), value);
      }
      for (uint32_t stage : stages) {
        std::shared_ptr<base_texture_c> texture;
        d.device->GetTexture(stage, &texture);
        d.savedTextures.push_back({stage, texture});
      }
    }
    if (!(_flags & FX_DONOTSAVESHADERSTATE) && shaders) {
      // Both shaders are saved even if the passes set one of them, and End sets both again.
      d.savedShaders = true;
      d.device->GetVertexShader(&d.savedVertexShader);
      d.device->GetPixelShader(&d.savedPixelShader);
    }
  }
  d.begun = true;
  if (_passes) *_passes = uint32_t(d.passes[size_t(d.technique)].size());
  return OK;
}

// Opens one pass at a time. It applies the pass's own settings in order and then, through
// commit(), the constants and sampler states of its shaders.
result_e effect_c::BeginPass(uint32_t _pass) {
  effect_data_c& d = *data;
  if (!d.begun || d.pass >= 0 || _pass >= d.passes[size_t(d.technique)].size()) return ERR_INVALIDCALL;
  // Must be set before commit(), which finds its settings through it.
  d.pass = int(_pass);
  for (const state_setting_c& s : d.passes[size_t(d.technique)][_pass].states) {
    switch (s.kind) {
      case state_setting_c::RENDER:
        d.device->SetRenderState(render_state_e(s.state), s.value);
        d.tellRender(render_state_e(s.state));
        break;
      case state_setting_c::SAMPLER:
        d.device->SetSamplerState(uint32_t(s.index), sampler_state_e(s.state), s.value);
        d.tellSampler(uint32_t(s.index), sampler_state_e(s.state));
        break;
      case state_setting_c::TEXTURE:
        d.device->SetTexture(uint32_t(s.index), s.parameter >= 0 ? d.textures[size_t(s.parameter)] : nullptr);
        d.tellTexture(uint32_t(s.index));
        break;
      case state_setting_c::VERTEX_SHADER:
        d.device->SetVertexShader(s.shader >= 0 ? d.functions[size_t(s.shader)].vertexShader : nullptr);
        d.tellShaders();
        break;
      case state_setting_c::PIXEL_SHADER:
        d.device->SetPixelShader(s.shader >= 0 ? d.functions[size_t(s.shader)].pixelShader : nullptr);
        d.tellShaders();
        break;
    }
  }
  // Runs after the loop, so where a shader's sampler parameter and the pass set the same stage,
  // the sampler parameter has the last word.
  d.commit();
  return OK;
}

// Sends values changed since BeginPass. Without an open pass there is nothing to send them to, so
// it is an error; setters used between passes need no such call.
result_e effect_c::CommitChanges() {
  if (data->pass < 0) return ERR_INVALIDCALL;
  data->commit();
  return OK;
}

result_e effect_c::EndPass() {
  if (data->pass < 0) return ERR_INVALIDCALL;
  // The device keeps the pass's states; they last until the next pass overwrites them or End
  // restores them.
  data->pass = -1;
  return OK;
}

result_e effect_c::End() {
  effect_data_c& d = *data;
  if (!d.begun) return ERR_INVALIDCALL;
  // Also closes a pass left open, so End is accepted straight after BeginPass.
  d.pass = -1;
  d.begun = false;
  for (const auto& r : d.savedRender) {
    d.device->SetRenderState(r.first, r.second);
    d.tellRender(r.first);
  }
  for (const auto& s : d.savedSampler) {
    d.device->SetSamplerState(std::get<0>(s), std::get<1>(s), std::get<2>(s));
    d.tellSampler(std::get<0>(s), std::get<1>(s));
  }
  for (const auto& t : d.savedTextures) {
    d.device->SetTexture(t.first, t.second);
    d.tellTexture(t.first);
  }
  if (d.savedShaders) {
    d.device->SetVertexShader(d.savedVertexShader);
    d.device->SetPixelShader(d.savedPixelShader);
    d.tellShaders();
  }
  d.savedRender.clear();
  d.savedSampler.clear();
  d.savedTextures.clear();
  // Drops the references, so that the effect does not keep the caller's shaders and textures alive
  // between uses.
  d.savedVertexShader.reset();
  d.savedPixelShader.reset();
  d.savedShaders = false;
  return OK;
}

// The device keeps shaders and managed textures through a loss; the effect holds nothing else
// in the device's default pool.
result_e effect_c::OnLostDevice() { return OK; }
result_e effect_c::OnResetDevice() { return OK; }

void effect_c::SetStateObserver(state_observer_c* _observer) { data->observer = _observer; }

device_c* effect_c::GetDevice() const { return data->device; }

}  // namespace d3dx9
