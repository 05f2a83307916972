#pragma once
// Names of the device states that effect passes and sampler_state blocks may assign, and the
// names of their values.

#include <cstdint>
#include <string>

#include "platform/d3dx9/fx_syntax.h"

namespace d3dx9 {

// A resolved state assignment.
struct state_setting_c {
  enum kind_e { RENDER, SAMPLER, TEXTURE, VERTEX_SHADER, PIXEL_SHADER } kind = RENDER;
  uint32_t state = 0;  // render_state_e or sampler_state_e
  int index = -1;  // sampler or texture stage; -1: the sampler of the block
  uint32_t value = 0;
  int parameter = -1;  // textures: the parameter named
  int shader = -1;  // shaders: index into the effect's compiled functions, -1 for none
};

// Resolves a pass assignment (_inSampler false) or a sampler_state assignment (true). Texture
// references resolve against _file's parameters; shader assignments are left with shader -1 and
// resolved by the caller. Throws fx_error_c naming the file and line.
state_setting_c resolveState(const fx_assignment_c& _assignment, bool _inSampler, const fx_file_c& _file);

}  // namespace d3dx9
