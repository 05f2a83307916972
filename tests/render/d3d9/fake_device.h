/*
 * Lets renderer code run without graphics hardware and lets tests inspect what it sent. The
 * recording device counts calls by name and keeps the last values of much of the state set, along
 * with the sources and declarations it was given; the table adapter answers capability questions
 * from public tables that a test edits first. Objects it creates are fake handles whose ids are
 * derived from the position in the recorded lists, so a handle can be traced back to its source.
 * Failure flags make chosen calls return an error.
 */
#pragma once
// Stand-ins for the device and the adapter that record every call the renderer makes.

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "render/d3d9/adapter_calls.h"
#include "render/d3d9/device_calls.h"

namespace d3d9_fake {

using namespace d3d9;

// A distinct non-null handle that owns nothing; the code under test only compares handles.
template <class T>
std::shared_ptr<T> handle(uintptr_t _id) {
  // Shares ownership with an empty pointer, so nothing is ever deleted and the result still
  // compares by address. The factor 16 keeps addresses apart and aligned: id 1000 becomes address
  // 16000. An id of 0 would give null, and the pointer must not be dereferenced.
  return std::shared_ptr<T>(std::shared_ptr<void>(), reinterpret_cast<T*>(_id * 16));
}

// Caps that pass every check of device creation, with vertex and pixel shaders 2.0.
caps_c fullCaps();

class recording_device_c : public device_calls_c {
public:
  caps_c caps = fullCaps();
  bool failCaps = false;
  bool failVertexShaders = false;
  bool failDeclarations = false;

  std::map<std::string, int> calls;  // call name → count
  std::map<uint32_t, uint32_t> renderStates;  // last value of each render state
  // Keeps each write in order, repeats included, so that a test can see redundant or missing
  // writes that the last value alone would hide.
  std::map<uint32_t, std::vector<uint32_t>> renderStateHistory;
  std::map<std::pair<uint32_t, uint32_t>, uint32_t> stageStates, samplerStates;
  std::vector<std::vector<vertex_element_c>> declarations;  // as created
  std::vector<std::string> vertexShaderSources, pixelShaderSources;  // as created
  std::shared_ptr<vertex_shader_c> currentVertexShader;
  std::shared_ptr<pixel_shader_c> currentPixelShader;
  uint32_t fvf = 0;
  struct constant_write_c {
    uint32_t reg;
    std::vector<float> values;
  };
  std::vector<constant_write_c> constants;
  viewport_c viewport{};
  d3d9::light_c lights[8]{};
  bool lightEnabled[8]{};
  material_c material{};
  float clipPlanes[6][4]{};
  uint32_t streamFrequencies[2]{1, 1};

  // Looks the name up with find because operator[] would insert an entry and cannot be used in a
  // const method; a call that was not made counts as 0.
  int count(const std::string& _name) const {
    auto it = calls.find(_name);
    return it == calls.end() ? 0 : it->second;
  }
  // Forgets the counts, the render state history and the constants only. The last state values
  // stay, as on a real device, and the created shaders and declarations stay because new handle
  // ids are derived from the sizes of those lists.
  void clear() {
    calls.clear();
    renderStateHistory.clear();
    constants.clear();
  }
  // The source a shader handle was created from.
  std::string vertexSourceOf(const std::shared_ptr<vertex_shader_c>& _shader) const {
    for (size_t i = 0; i < vertexShaderSources.size(); ++i)
      if (handle<vertex_shader_c>(1000 + i) == _shader) return vertexShaderSources[i];
    return std::string();
  }

  // This query is not counted in calls, and on failure the caller's structure is left untouched.
  result_e GetDeviceCaps(caps_c* _caps) const override {
    if (failCaps) return ERR_INVALIDCALL;
    *_caps = caps;
    return OK;
  }
  // Only the fact of the call is kept here; the arguments are dropped, as in the other setters
  // with unnamed parameters.
  result_e SetRenderTarget(uint32_t, const std::shared_ptr<surface_c>&) override { return note("SetRenderTarget"); }
  result_e SetDepthStencilSurface(const std::shared_ptr<surface_c>&) override { return note("SetDepthStencilSurface"); }
  result_e SetViewport(const viewport_c* _viewport) override {
    viewport = *_viewport;
    return note("SetViewport");
  }
  result_e SetTransform(uint32_t, const matrix_c*) override { return note("SetTransform"); }
  result_e SetClipPlane(uint32_t _index, const float* _plane) override {
    // Copies the four floats of one plane; the index must be below 6, the size of the array.
    std::memcpy(clipPlanes[_index], _plane, sizeof clipPlanes[_index]);
    return note("SetClipPlane");
  }
  result_e SetLight(uint32_t _index, const d3d9::light_c* _light) override {
    lights[_index] = *_light;
    return note("SetLight");
  }
  result_e LightEnable(uint32_t _index, bool _enable) override {
    // Enabling a slot past the eight stored ones is still counted but leaves no trace in
    // lightEnabled.
    if (_index < 8) lightEnabled[_index] = _enable;
    return note("LightEnable");
  }
  result_e SetMaterial(const material_c* _material) override {
    material = *_material;
    return note("SetMaterial");
  }
  result_e SetRenderState(render_state_e _state, uint32_t _value) override {
    renderStates[_state] = _value;
    renderStateHistory[_state].push_back(_value);
    return note("SetRenderState");
  }
  result_e SetSamplerState(uint32_t _sampler, sampler_state_e _state, uint32_t _value) override {
    samplerStates[{_sampler, _state}] = _value;
    return note("SetSamplerState");
  }
  result_e SetTextureStageState(uint32_t _stage, texture_stage_state_e _state, uint32_t _value) override {
    stageStates[{_stage, _state}] = _value;
    return note("SetTextureStageState");
  }
  result_e SetTexture(uint32_t, const std::shared_ptr<base_texture_c>&) override { return note("SetTexture"); }
  result_e SetStreamSource(uint32_t, const std::shared_ptr<vertex_buffer_c>&, uint32_t, uint32_t) override {
    return note("SetStreamSource");
  }
  result_e SetStreamSourceFreq(uint32_t _stream, uint32_t _frequency) override {
    if (_stream < 2) streamFrequencies[_stream] = _frequency;
    return note("SetStreamSourceFreq");
  }
  result_e SetIndices(const std::shared_ptr<index_buffer_c>&) override { return note("SetIndices"); }
  result_e CreateVertexDeclaration(const vertex_element_c* _elements, std::shared_ptr<vertex_declaration_c>* _out) override {
    std::vector<vertex_element_c> e;
    // The element list has no length: it ends at an element with stream 0xFF, which the caller
    // must supply and which is not stored.
    for (; _elements->stream != 0xFF; ++_elements) e.push_back(*_elements);
    // Stored and counted before the failure check, so refused declarations show up in the list
    // too. The id uses the size after the push, so the first handle is 501, and a refused first
    // attempt makes the next one 502.
    declarations.push_back(e);
    note("CreateVertexDeclaration");
    if (failDeclarations) return ERR_INVALIDCALL;
    *_out = handle<vertex_declaration_c>(500 + declarations.size());
    return OK;
  }
  result_e SetVertexDeclaration(const std::shared_ptr<vertex_declaration_c>&) override { return note("SetVertexDeclaration"); }
  result_e SetFVF(uint32_t _fvf) override {
    fvf = _fvf;
    return note("SetFVF");
  }
  result_e CreateVertexShader(const char* _source, std::shared_ptr<vertex_shader_c>* _shader) override {
    note("CreateVertexShader");
    // A refused shader is counted, but its source is not stored. The source list therefore holds
    // successes only and stays in step with the ids, which start at 1000.
    if (failVertexShaders) return ERR_INVALIDCALL;
    *_shader = handle<vertex_shader_c>(1000 + vertexShaderSources.size());
    vertexShaderSources.push_back(_source);
    return OK;
  }
  result_e CreatePixelShader(const char* _source, std::shared_ptr<pixel_shader_c>* _shader) override {
    note("CreatePixelShader");
    *_shader = handle<pixel_shader_c>(2000 + pixelShaderSources.size());
    pixelShaderSources.push_back(_source);
    return OK;
  }
  result_e SetVertexShader(const std::shared_ptr<vertex_shader_c>& _shader) override {
    currentVertexShader = _shader;
    return note("SetVertexShader");
  }
  result_e SetPixelShader(const std::shared_ptr<pixel_shader_c>& _shader) override {
    currentPixelShader = _shader;
    return note("SetPixelShader");
  }
  result_e SetVertexShaderConstantF(uint32_t _register, const float* _data, uint32_t _count) override {
    // The count is in registers of four floats, so two registers copy eight values; copying them
    // lets the caller reuse its buffer.
    constants.push_back({_register, std::vector<float>(_data, _data + 4 * _count)});
    return note("SetVertexShaderConstantF");
  }
  result_e SetSoftwareVertexProcessing(bool) override { return note("SetSoftwareVertexProcessing"); }

private:
  // The first call of a name creates its counter at zero before the increment. The OK returned
  // here is what makes the setters succeed whatever they are given.
  result_e note(const char* _name) {
    ++calls[_name];
    return OK;
  }
};

// An adapter whose answers come from tables: formats it accepts per usage, its display mode,
// its modes and its multisample quality counts.
class table_adapter_c : public adapter_calls_c {
public:
  caps_c caps = fullCaps();
  d3d9::display_mode_c displayMode{1024, 768, 60, FMT_X8R8G8B8};
  std::vector<d3d9::display_mode_c> modes;
  std::vector<format_e> depthFormats{FMT_D24S8, FMT_D24X8, FMT_D16, FMT_D32};
  std::vector<format_e> textureFormats{FMT_L8, FMT_A8R8G8B8};
  bool instancing = false;
  std::map<uint32_t, uint32_t> multisampleQuality;  // type → quality count; absent = refused
  std::map<format_e, std::vector<uint32_t>> multisampleRefusedFor;  // format → types it refuses all the same
  std::vector<std::string> adapterNames{"Main adapter"};

  uint32_t GetAdapterCount() const override { return uint32_t(adapterNames.size()); }
  result_e GetAdapterIdentifier(uint32_t _adapter, uint32_t, adapter_identifier_c* _id) const override {
    if (_adapter >= adapterNames.size()) return ERR_INVALIDCALL;
    *_id = adapter_identifier_c{};
    // At most size - 1 characters are copied into a structure that was just zeroed, so a long name
    // is cut short and still ends in a null character.
    std::strncpy(_id->Description, adapterNames[_adapter].c_str(), sizeof _id->Description - 1);
    return OK;
  }
  result_e GetAdapterDisplayMode(uint32_t, d3d9::display_mode_c* _mode) const override {
    *_mode = displayMode;
    return OK;
  }
  // The format is ignored here and in EnumAdapterModes, so a caller that asks for several formats
  // gets the same list each time.
  uint32_t GetAdapterModeCount(uint32_t, format_e) const override { return uint32_t(modes.size()); }
  result_e EnumAdapterModes(uint32_t, format_e, uint32_t _mode, d3d9::display_mode_c* _result) const override {
    if (_mode >= modes.size()) return ERR_INVALIDCALL;
    *_result = modes[_mode];
    return OK;
  }
  result_e CheckDeviceType(uint32_t, device_type_e, format_e, format_e, bool) const override { return OK; }
  result_e CheckDeviceFormat(uint32_t, device_type_e, format_e, uint32_t _usage, resource_type_e, format_e _format) const override {
    // The order of the tests matters: FMT_INST is a probe for instancing and is answered by the
    // flag whatever the usage. Depth usage then consults its own table, any render target is
    // accepted, and only what remains is checked as a plain texture.
    if (_format == FMT_INST) return instancing ? OK : ERR_NOTAVAILABLE;
    if (_usage & USAGE_DEPTHSTENCIL) return contains(depthFormats, _format);
    if (_usage & USAGE_RENDERTARGET) return OK;
    return contains(textureFormats, _format);
  }
  result_e CheckDepthStencilMatch(uint32_t, device_type_e, format_e, format_e, format_e _depth) const override {
    return contains(depthFormats, _depth);
  }
  result_e CheckDeviceMultiSampleType(uint32_t, device_type_e, format_e _format, bool, uint32_t _type, uint32_t* _quality) const override {
    // The type must have a quality entry and must not be refused for this format. With quality 2
    // stored for type 4 and type 4 refused for FMT_D16, FMT_D16 gets an error and other formats
    // get 2.
    auto it = multisampleQuality.find(_type);
    if (it == multisampleQuality.end()) return ERR_NOTAVAILABLE;
    auto refused = multisampleRefusedFor.find(_format);
    if (refused != multisampleRefusedFor.end() &&
        std::find(refused->second.begin(), refused->second.end(), _type) != refused->second.end())
      return ERR_NOTAVAILABLE;
    // The caller may pass null when it only wants a yes or no; a refusal leaves the value
    // unwritten.
    if (_quality) *_quality = it->second;
    return OK;
  }
  result_e GetDeviceCaps(uint32_t, device_type_e, caps_c* _caps) const override {
    *_caps = caps;
    return OK;
  }

private:
  static result_e contains(const std::vector<format_e>& _list, format_e _f) {
    for (format_e f : _list)
      if (f == _f) return OK;
    return ERR_NOTAVAILABLE;
  }
};

}  // namespace d3d9_fake
