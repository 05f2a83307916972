/*
 * Lets callers ask about display adapters through an abstract class, so the answers can come from
 * a real Direct3D 9 style factory or from a substitute. A call made through the base reaches the
 * forwarding class, which hands the same arguments to the factory it points to and returns the
 * factory's answer unchanged. Nothing is cached or checked on the way, so repeated queries reach
 * the factory again and failure codes arrive as they were given. The only state is that one
 * borrowed pointer.
 */
#pragma once
// The adapter queries of device creation and the capability probe, behind an interface so that
// the choices built on them can be tried against made-up adapters. Signatures follow
// d3d9::direct3d_c.

#include "platform/d3d9/d3d9.h"

// Every query is pure virtual, so a substitute adapter has to define all of them before it can be
// instantiated, and a query added here must be added to each implementation too.
class adapter_calls_c {
public:
  // Virtual so that an implementation can be deleted through a pointer to this base.
  virtual ~adapter_calls_c() = default;
  virtual uint32_t GetAdapterCount() const = 0;
  virtual d3d9::result_e GetAdapterIdentifier(uint32_t _adapter, uint32_t _flags, d3d9::adapter_identifier_c* _id) const = 0;
  virtual d3d9::result_e GetAdapterDisplayMode(uint32_t _adapter, d3d9::display_mode_c* _mode) const = 0;
  virtual uint32_t GetAdapterModeCount(uint32_t _adapter, d3d9::format_e _format) const = 0;
  // _mode is an index into the modes counted by GetAdapterModeCount for the same adapter and
  // format: with a count of 3 the valid values are 0, 1 and 2.
  virtual d3d9::result_e EnumAdapterModes(uint32_t _adapter, d3d9::format_e _format, uint32_t _mode,
                                          d3d9::display_mode_c* _result) const = 0;
  virtual d3d9::result_e CheckDeviceType(uint32_t _adapter, d3d9::device_type_e _type, d3d9::format_e _display,
                                         d3d9::format_e _backBuffer, bool _windowed) const = 0;
  virtual d3d9::result_e CheckDeviceFormat(uint32_t _adapter, d3d9::device_type_e _type, d3d9::format_e _adapterFormat,
                                           uint32_t _usage, d3d9::resource_type_e _resource, d3d9::format_e _format) const = 0;
  // Three formats of the same type follow one another, so the compiler does not notice two of them
  // swapped: adapter, render target, then depth.
  virtual d3d9::result_e CheckDepthStencilMatch(uint32_t _adapter, d3d9::device_type_e _type, d3d9::format_e _adapterFormat,
                                                d3d9::format_e _target, d3d9::format_e _depth) const = 0;
  virtual d3d9::result_e CheckDeviceMultiSampleType(uint32_t _adapter, d3d9::device_type_e _type, d3d9::format_e _format,
                                                    bool _windowed, uint32_t _multisample, uint32_t* _quality) const = 0;
  virtual d3d9::result_e GetDeviceCaps(uint32_t _adapter, d3d9::device_type_e _type, d3d9::caps_c* _caps) const = 0;
};

// The queries forwarded to the layer's factory, which must outlive this object.
class layer_adapter_calls_c : public adapter_calls_c {
public:
  // The pointer is stored without a null check, and each query dereferences it, so it must point
  // to a live factory.
  explicit layer_adapter_calls_c(const d3d9::direct3d_c* _d3d) : d3d_(_d3d) {}
  uint32_t GetAdapterCount() const override { return d3d_->GetAdapterCount(); }
  d3d9::result_e GetAdapterIdentifier(uint32_t _adapter, uint32_t _flags, d3d9::adapter_identifier_c* _id) const override {
    return d3d_->GetAdapterIdentifier(_adapter, _flags, _id);
  }
  d3d9::result_e GetAdapterDisplayMode(uint32_t _adapter, d3d9::display_mode_c* _mode) const override {
    return d3d_->GetAdapterDisplayMode(_adapter, _mode);
  }
  uint32_t GetAdapterModeCount(uint32_t _adapter, d3d9::format_e _format) const override {
    return d3d_->GetAdapterModeCount(_adapter, _format);
  }
  d3d9::result_e EnumAdapterModes(uint32_t _adapter, d3d9::format_e _format, uint32_t _mode,
                                  d3d9::display_mode_c* _result) const override {
    return d3d_->EnumAdapterModes(_adapter, _format, _mode, _result);
  }
  d3d9::result_e CheckDeviceType(uint32_t _adapter, d3d9::device_type_e _type, d3d9::format_e _display,
                                 d3d9::format_e _backBuffer, bool _windowed) const override {
    return d3d_->CheckDeviceType(_adapter, _type, _display, _backBuffer, _windowed);
  }
  d3d9::result_e CheckDeviceFormat(uint32_t _adapter, d3d9::device_type_e _type, d3d9::format_e _adapterFormat, uint32_t _usage,
                                   d3d9::resource_type_e _resource, d3d9::format_e _format) const override {
    return d3d_->CheckDeviceFormat(_adapter, _type, _adapterFormat, _usage, _resource, _format);
  }
  d3d9::result_e CheckDepthStencilMatch(uint32_t _adapter, d3d9::device_type_e _type, d3d9::format_e _adapterFormat,
                                        d3d9::format_e _target, d3d9::format_e _depth) const override {
    return d3d_->CheckDepthStencilMatch(_adapter, _type, _adapterFormat, _target, _depth);
  }
  d3d9::result_e CheckDeviceMultiSampleType(uint32_t _adapter, d3d9::device_type_e _type, d3d9::format_e _format,
                                            bool _windowed, uint32_t _multisample, uint32_t* _quality) const override {
    // _quality is handed on as it is, null included; this class neither reads nor writes through
    // it.
    return d3d_->CheckDeviceMultiSampleType(_adapter, _type, _format, _windowed, _multisample, _quality);
  }
  d3d9::result_e GetDeviceCaps(uint32_t _adapter, d3d9::device_type_e _type, d3d9::caps_c* _caps) const override {
    return d3d_->GetDeviceCaps(_adapter, _type, _caps);
  }

private:
  // Not owned: there is no destructor to release it, and a copy of this object shares the same
  // factory. Being a pointer to const, it allows only the factory's const methods to be called.
  const d3d9::direct3d_c* d3d_;
};
