#pragma once
// Internals shared by the effect and the texture shader: the parsed file, compiled functions and
// parameter values.

#include <memory>
#include <string>
#include <vector>

#include "platform/d3dx9/d3dx9.h"
#include "platform/d3dx9/fx_syntax.h"
#include "platform/d3dx9/hlsl_compiler.h"
#include "platform/d3dx9/state_table.h"

namespace d3dx9 {

struct compiled_function_c {
  compiled_shader_c shader;
  std::vector<fx_value_c> parameters;  // of the text it came from: their declared values
};

// Parses effect text and compiles one of its functions; false with messages on failure.
bool compileFunction(const fx_file_c& _file, const std::string& _function, const std::string& _profile, compiled_shader_c* _result,
                     std::string* _messages);

// Copies the registers of the parameters a shader reads into _registers (count x 4 floats from
// register 0), from each parameter's values.
void gatherConstants(const compiled_shader_c& _shader, const std::vector<int>& _parameters, const std::vector<std::vector<float>>& _values,
                     std::vector<float>* _registers);

}  // namespace d3dx9
