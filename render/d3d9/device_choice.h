#pragma once
// The choices device creation makes from what the adapter reports: the capability check with its
// fallbacks, display and back-buffer formats, the depth-stencil format, the texture-format probe,
// multisampling, the present parameters and the list of display modes.

#include <vector>

#include "platform/d3d9/d3d9.h"
#include "render/d3d9/device_settings.h"

class adapter_calls_c;

// What the capability check may change.
struct device_choice_c {
  int mode = 2;  // vertex processing: 0 software, 1 mixed, 2 hardware
  bool vsync = false;
  bool stencil = false;
};

// False when the device lacks something the renderer needs; may lower the processing mode and
// switch vertical sync or stencil.
bool checkDeviceCaps(const d3d9::caps_c& _caps, bool _performanceAnalysis, device_choice_c& _choice);

// R5G6B5 for a 16-bit display, else A8R8G8B8.
d3d9::format_e backBufferFormat(d3d9::format_e _display);

// The first depth format that the adapter accepts with the display and back-buffer formats; the
// stencil flag is dropped when no stencil format works. FMT_UNKNOWN when none.
d3d9::format_e chooseDepthFormat(const adapter_calls_c& _adapter, uint32_t _ordinal, d3d9::device_type_e _type,
                                 d3d9::format_e _display, d3d9::format_e _backBuffer, int _depthPreference,
                                 bool& _stencil);

// The first of L8, P8, X8R8G8B8, A8R8G8B8 usable as a texture; FMT_UNKNOWN when none.
d3d9::format_e probeTextureFormat(const adapter_calls_c& _adapter, uint32_t _ordinal, d3d9::device_type_e _type,
                                  d3d9::format_e _display);

struct multisample_choice_c {
  uint32_t type = d3d9::MULTISAMPLE_NONE;
  uint32_t quality = 0;
};

// The multisampling for a quality preference (−1, 0, +1).
multisample_choice_c chooseMultisample(const adapter_calls_c& _adapter, uint32_t _ordinal, d3d9::device_type_e _type,
                                       d3d9::format_e _backBuffer, d3d9::format_e _depth, bool _windowed, int _preference);

// The present parameters a device is created and reset with: one back buffer of the given size and
// format, the multisampling and automatic depth-stencil format chosen, the lockable flag, the
// refresh rate in full screen only (0 windowed) and the interval ONE with vertical sync, else
// IMMEDIATE.
d3d9::present_parameters_c makePresentParameters(int _width, int _height, d3d9::format_e _backBuffer,
                                                 const multisample_choice_c& _multisample, void* _window,
                                                 bool _windowed, d3d9::format_e _depth, bool _lockable,
                                                 uint32_t _refreshRate, bool _vsync);

// The 32-bit modes of adapter 0, sorted by width, height, bits and refresh rate, without repeats.
std::vector<display_mode_c> listDisplayModes(const adapter_calls_c& _adapter);
