#pragma once
// The effect file as our parser sees it: tokens, parameters with semantics, annotations and
// initial values, sampler state blocks, techniques and passes with their state assignments, and
// the shader text handed to the HLSL compiler with every effect-only construct blanked out (line
// numbers kept, so compiler messages point into the effect file).

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace d3dx9 {

// A load failure with the file and line it concerns, formatted "file(line): error: text".
class fx_error_c : public std::runtime_error {
public:
  fx_error_c(const std::string& _file, int _line, const std::string& _text);
};

struct fx_token_c {
  enum kind_e { END, IDENTIFIER, NUMBER, STRING, PUNCTUATION };
  kind_e kind = END;
  std::string text;
  int line = 0;
  size_t begin = 0, end = 0;  // byte range in the source
};

// Value types of parameters and annotations.
enum fx_base_e { FX_VOID, FX_BOOL, FX_INT, FX_FLOAT, FX_STRING, FX_TEXTURE, FX_TEXTURE1D, FX_TEXTURE2D, FX_TEXTURE3D, FX_TEXTURECUBE,
                 FX_SAMPLER, FX_SAMPLER1D, FX_SAMPLER2D, FX_SAMPLER3D, FX_SAMPLERCUBE };

struct fx_type_c {
  fx_base_e base = FX_VOID;
  uint32_t rows = 1, columns = 1;  // vectors: rows 1; scalars 1 x 1
  bool matrix = false, rowMajor = false;
};

// An annotation or a parameter: a typed value with its initial data.
struct fx_value_c {
  std::string name, semantic;
  fx_type_c type;
  uint32_t elements = 0;  // 0: not an array
  std::vector<float> numbers;  // rows x 4 floats per element (each register padded to four)
  std::string text;  // string values
  std::vector<size_t> annotations;  // indices into fx_file_c::annotations
  int line = 0;
};

// One `Name[index] = value;` of a pass or a sampler_state block.
struct fx_assignment_c {
  std::string state;  // as written
  int index = -1;  // the [n] suffix, -1 when absent
  enum kind_e { NUMBER, NAME, REFERENCE, COMPILE } kind = NUMBER;
  double number = 0;
  bool isFloat = false;
  std::string name;  // enum value name, referenced parameter, or compiled function
  std::string profile;  // compile target
  int line = 0;
};

struct fx_sampler_c {
  size_t parameter = 0;
  std::vector<fx_assignment_c> states;
};

struct fx_pass_c {
  std::string name;
  std::vector<size_t> annotations;
  std::vector<fx_assignment_c> states;
  int line = 0;
};

struct fx_technique_c {
  std::string name;
  std::vector<size_t> annotations;
  std::vector<fx_pass_c> passes;
  int line = 0;
};

struct fx_file_c {
  std::string fileName;  // from the leading #line directive, else the name given to the parser
  std::vector<fx_value_c> parameters;
  std::vector<fx_value_c> annotations;
  std::vector<fx_sampler_c> samplers;
  std::vector<fx_technique_c> techniques;
  std::string shaderText;  // the source with effect-only syntax replaced by blanks
  std::vector<std::string> functions;  // names of the functions the shader text defines

  // Index of the parameter of that name, or -1.
  int findParameter(const std::string& _name) const;
};

// Parses effect text; throws fx_error_c for anything outside the supported subset.
fx_file_c parseEffect(const std::string& _text, const std::string& _fileName);

// ASCII lower case, for the case-insensitive names of the effect syntax.
std::string lowerCase(const std::string& _text);

// Number of registers one element of the type takes.
uint32_t registersOf(const fx_type_c& _type);

}  // namespace d3dx9
