/*
 * Separates the state-setting part of a Direct3D 9 device from the device itself. A call on
 * device_calls_c is virtual; layer_device_calls_c passes it to the device pointer it was given,
 * with the arguments unchanged, and hands back the device's result. Nothing is cached, filtered or
 * checked at this level, so noticing a failed call is up to the caller. Draw calls, locks and the
 * creation of textures and buffers are not in the interface and need the device itself.
 */
#pragma once
// The device calls the state cache makes, behind an interface so that the cache can be driven by
// the real device layer or by a recording stand-in. Signatures follow d3d9::device_c.

#include <memory>

#include "platform/d3d9/d3d9.h"

class device_calls_c {
public:
  // Lets an implementation be destroyed through a pointer to this interface.
  virtual ~device_calls_c() = default;

  virtual d3d9::result_e GetDeviceCaps(d3d9::caps_c* _caps) const = 0;
  virtual d3d9::result_e SetRenderTarget(uint32_t _index, const std::shared_ptr<d3d9::surface_c>& _surface) = 0;
  // A depth surface made by d3d_texture_c is found in its surface 0, and getBaseTexture returns
  // null for it.
  virtual d3d9::result_e SetDepthStencilSurface(const std::shared_ptr<d3d9::surface_c>& _surface) = 0;
  virtual d3d9::result_e SetViewport(const d3d9::viewport_c* _viewport) = 0;
  // The state is a plain integer rather than an enum because Direct3D numbers world matrices from
  // a base: world matrix i is state 256 + i.
  virtual d3d9::result_e SetTransform(uint32_t _state, const d3d9::matrix_c* _matrix) = 0;
  // The plane is four floats. Setting it does not turn it on; a render state holds the mask of
  // enabled planes.
  virtual d3d9::result_e SetClipPlane(uint32_t _index, const float* _plane) = 0;
  virtual d3d9::result_e SetLight(uint32_t _index, const d3d9::light_c* _light) = 0;
  // Separate from SetLight: describing a light does not switch it on, and switching it off keeps
  // its description.
  virtual d3d9::result_e LightEnable(uint32_t _index, bool _enable) = 0;
  virtual d3d9::result_e SetMaterial(const d3d9::material_c* _material) = 0;
  // Values travel as 32-bit integers. A state that Direct3D defines as a float, such as the fog
  // start, needs the bits of the float here and not a converted number.
  virtual d3d9::result_e SetRenderState(d3d9::render_state_e _state, uint32_t _value) = 0;
  virtual d3d9::result_e SetSamplerState(uint32_t _sampler, d3d9::sampler_state_e _state, uint32_t _value) = 0;
  virtual d3d9::result_e SetTextureStageState(uint32_t _stage, d3d9::texture_stage_state_e _state, uint32_t _value) = 0;
  // Takes the common base type, so two-dimensional, cube and volume textures share one call;
  // d3d_texture_c::getBaseTexture returns this type.
  virtual d3d9::result_e SetTexture(uint32_t _stage, const std::shared_ptr<d3d9::base_texture_c>& _texture) = 0;
  virtual d3d9::result_e SetStreamSource(uint32_t _stream, const std::shared_ptr<d3d9::vertex_buffer_c>& _buffer,
                                         uint32_t _offset, uint32_t _stride) = 0;
  // For instancing, the setting combines a flag in the high bits with a count in the low bits. It
  // stays in force for later draws until it is set back to 1.
  virtual d3d9::result_e SetStreamSourceFreq(uint32_t _stream, uint32_t _setting) = 0;
  virtual d3d9::result_e SetIndices(const std::shared_ptr<d3d9::index_buffer_c>& _buffer) = 0;
  // No element count is passed, so the array has to finish with the end marker of Direct3D
  // declarations.
  virtual d3d9::result_e CreateVertexDeclaration(const d3d9::vertex_element_c* _elements,
                                                 std::shared_ptr<d3d9::vertex_declaration_c>* _declaration) = 0;
  virtual d3d9::result_e SetVertexDeclaration(const std::shared_ptr<d3d9::vertex_declaration_c>& _declaration) = 0;
  // Shares one slot with SetVertexDeclaration: whichever of the two was called last describes the
  // vertices.
  virtual d3d9::result_e SetFVF(uint32_t _fvf) = 0;
  // The shader is given as a C string without a length, so it must be null-terminated. The new
  // object is returned through _shader, and the result code tells whether it was made.
  virtual d3d9::result_e CreateVertexShader(const char* _source, std::shared_ptr<d3d9::vertex_shader_c>* _shader) = 0;
  virtual d3d9::result_e CreatePixelShader(const char* _source, std::shared_ptr<d3d9::pixel_shader_c>* _shader) = 0;
  virtual d3d9::result_e SetVertexShader(const std::shared_ptr<d3d9::vertex_shader_c>& _shader) = 0;
  virtual d3d9::result_e SetPixelShader(const std::shared_ptr<d3d9::pixel_shader_c>& _shader) = 0;
  // _count is in registers of four floats, so _data must hold 4 * _count values: 3 registers read
  // 12 floats.
  virtual d3d9::result_e SetVertexShaderConstantF(uint32_t _register, const float* _data, uint32_t _count) = 0;
  virtual d3d9::result_e SetSoftwareVertexProcessing(bool _software) = 0;
};

// The calls forwarded to a device of the layer, which must outlive this object.
class layer_device_calls_c : public device_calls_c {
public:
  // Stores the pointer without a check or a reference; since every call goes through it, it must
  // not be null.
  explicit layer_device_calls_c(d3d9::device_c* _device) : device_(_device) {}
  // State set directly on this pointer bypasses the interface, so a cache built on the interface
  // does not learn of it.
  d3d9::device_c* getDevice() const { return device_; }

  d3d9::result_e GetDeviceCaps(d3d9::caps_c* _caps) const override { return device_->GetDeviceCaps(_caps); }
  d3d9::result_e SetRenderTarget(uint32_t _index, const std::shared_ptr<d3d9::surface_c>& _surface) override {
    return device_->SetRenderTarget(_index, _surface);
  }
  d3d9::result_e SetDepthStencilSurface(const std::shared_ptr<d3d9::surface_c>& _surface) override {
    return device_->SetDepthStencilSurface(_surface);
  }
  d3d9::result_e SetViewport(const d3d9::viewport_c* _viewport) override { return device_->SetViewport(_viewport); }
  d3d9::result_e SetTransform(uint32_t _state, const d3d9::matrix_c* _matrix) override {
    return device_->SetTransform(_state, _matrix);
  }
  d3d9::result_e SetClipPlane(uint32_t _index, const float* _plane) override { return device_->SetClipPlane(_index, _plane); }
  d3d9::result_e SetLight(uint32_t _index, const d3d9::light_c* _light) override { return device_->SetLight(_index, _light); }
  d3d9::result_e LightEnable(uint32_t _index, bool _enable) override { return device_->LightEnable(_index, _enable); }
  d3d9::result_e SetMaterial(const d3d9::material_c* _material) override { return device_->SetMaterial(_material); }
  d3d9::result_e SetRenderState(d3d9::render_state_e _state, uint32_t _value) override {
    return device_->SetRenderState(_state, _value);
  }
  d3d9::result_e SetSamplerState(uint32_t _sampler, d3d9::sampler_state_e _state, uint32_t _value) override {
    return device_->SetSamplerState(_sampler, _state, _value);
  }
  d3d9::result_e SetTextureStageState(uint32_t _stage, d3d9::texture_stage_state_e _state, uint32_t _value) override {
    return device_->SetTextureStageState(_stage, _state, _value);
  }
  d3d9::result_e SetTexture(uint32_t _stage, const std::shared_ptr<d3d9::base_texture_c>& _texture) override {
    return device_->SetTexture(_stage, _texture);
  }
  d3d9::result_e SetStreamSource(uint32_t _stream, const std::shared_ptr<d3d9::vertex_buffer_c>& _buffer,
                                 uint32_t _offset, uint32_t _stride) override {
    return device_->SetStreamSource(_stream, _buffer, _offset, _stride);
  }
  d3d9::result_e SetStreamSourceFreq(uint32_t _stream, uint32_t _setting) override {
    return device_->SetStreamSourceFreq(_stream, _setting);
  }
  d3d9::result_e SetIndices(const std::shared_ptr<d3d9::index_buffer_c>& _buffer) override {
    return device_->SetIndices(_buffer);
  }
  d3d9::result_e CreateVertexDeclaration(const d3d9::vertex_element_c* _elements,
                                         std::shared_ptr<d3d9::vertex_declaration_c>* _declaration) override {
    return device_->CreateVertexDeclaration(_elements, _declaration);
  }
  d3d9::result_e SetVertexDeclaration(const std::shared_ptr<d3d9::vertex_declaration_c>& _declaration) override {
    return device_->SetVertexDeclaration(_declaration);
  }
  d3d9::result_e SetFVF(uint32_t _fvf) override { return device_->SetFVF(_fvf); }
  d3d9::result_e CreateVertexShader(const char* _source, std::shared_ptr<d3d9::vertex_shader_c>* _shader) override {
    return device_->CreateVertexShader(_source, _shader);
  }
  d3d9::result_e CreatePixelShader(const char* _source, std::shared_ptr<d3d9::pixel_shader_c>* _shader) override {
    return device_->CreatePixelShader(_source, _shader);
  }
  d3d9::result_e SetVertexShader(const std::shared_ptr<d3d9::vertex_shader_c>& _shader) override {
    return device_->SetVertexShader(_shader);
  }
  d3d9::result_e SetPixelShader(const std::shared_ptr<d3d9::pixel_shader_c>& _shader) override {
    return device_->SetPixelShader(_shader);
  }
  // The data pointer is handed straight on, with no copy made here.
  d3d9::result_e SetVertexShaderConstantF(uint32_t _register, const float* _data, uint32_t _count) override {
    return device_->SetVertexShaderConstantF(_register, _data, _count);
  }
  d3d9::result_e SetSoftwareVertexProcessing(bool _software) override {
    return device_->SetSoftwareVertexProcessing(_software);
  }

private:
  // Not owned: this class has no destructor that releases it, and the pointer is never changed
  // after construction.
  d3d9::device_c* device_;
};
