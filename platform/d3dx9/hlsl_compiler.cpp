// HLSL to GLSL in the device's convention, through glslang and SPIRV-Cross.
#include "platform/d3dx9/hlsl_compiler.h"

#ifndef ENABLE_HLSL
// Has to be set before the glslang headers below, so that they are read with HLSL support on; the
// guard keeps a value that the build already gives.
#define ENABLE_HLSL 1
#endif
#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>
#include <spirv_cross/spirv_cross_c.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>
#include <regex>
#include <sstream>

namespace d3dx9 {

namespace {

// Texts that end in an open quote are finished where they are reported, by appending the offending
// name and the closing quote.
const char* const errProfile = "unknown shader profile '";
const char* const errLink = "shader link failed";
const char* const errCross = "shader translation failed: ";
const char* const errSemantic = "unsupported semantic '";
const char* const errRegisters = "too many constant registers for profile ";
const char* const errSamplers = "too many samplers for profile ";
const char* const errVertexSampler = "vertex shaders cannot read textures";
const char* const errGlobalType = "unsupported type of global '";
const char* const errSeparate = "separate textures and samplers are not supported";

// The once flag makes a second thread wait until glslang's process-wide tables are ready, so
// compiles may start from several threads.
void initialiseGlslang() {
  static std::once_flag once;
  std::call_once(once, [] { glslang::InitializeProcess(); });
}

// Owns the SPIRV-Cross context, and with it the compiler, the resource lists and the strings
// obtained through it. Destroying the context releases them together, which is why the early
// returns in run() need no cleanup and why none of those pointers may outlive the translator.
struct cross_context_c {
  spvc_context context = nullptr;
  ~cross_context_c() {
    if (context) spvc_context_destroy(context);
  }
};

// A GLSL type of n components: its base ("float", "int", "uint", "bool") and n.
struct glsl_type_c {
  std::string base;
  int size = 1;
};

// Reads a GLSL type name: "vec3" gives float and 3, "ivec2" gives int and 2. A name that is not a
// vector becomes the base itself with size 1.
glsl_type_c parseType(const std::string& _type) {
  glsl_type_c t;
  if (_type.compare(0, 3, "vec") == 0) {
    t.base = "float";
    t.size = _type[3] - '0';
  } else if (_type.size() == 5 && _type.compare(1, 3, "vec") == 0) {
    t.base = _type[0] == 'i' ? "int" : _type[0] == 'u' ? "uint" : "bool";
    t.size = _type[4] - '0';
  } else {
    t.base = _type;
  }
  return t;
}

// _n indexes the table unchecked, so it must lie within 0 to 4; globals() rejects other sizes
// before it gets here.
const char* swizzle(int _n) {
  static const char* const s[] = {"", ".x", ".xy", ".xyz", ".xyzw"};
  return s[_n];
}

// _expression (a vec4) as a value of _type.
std::string fromVec4(const glsl_type_c& _type, const std::string& _expression) {
  // Registers and attributes hold floats, so other bases need a conversion: an ivec3 read from
  // c[5] becomes "ivec3(c[5].xyz)", and a bvec2 becomes "notEqual(c[5].xy, vec2(0.0))". The
  // function is needed there because != on GLSL vectors yields a single bool.
  std::string part = _expression + swizzle(_type.size);
  if (_type.base == "float") return part;
  if (_type.base == "bool") {
    return _type.size == 1 ? "(" + part + " != 0.0)" : "notEqual(" + part + ", vec" + std::to_string(_type.size) + "(0.0))";
  }
  std::string name = _type.size == 1 ? _type.base : std::string(_type.base == "int" ? "ivec" : "uvec") + std::to_string(_type.size);
  return name + "(" + part + ")";
}

// A value of _type widened to a vec4 padded with (0, 0, 0, 1).
std::string toVec4(const glsl_type_c& _type, const std::string& _expression) {
  // Non-float values are converted first, then padded by size; the pad text also closes the outer
  // parenthesis. A float v gives "vec4(v, 0.0, 0.0, 1.0)", an ivec2 v gives "vec4(vec2(v), 0.0,
  // 1.0)".
  std::string v = _type.base == "float" ? _expression : (_type.size == 1 ? "float(" : "vec" + std::to_string(_type.size) + "(") + _expression + ")";
  static const char* const pad[] = {"", ", 0.0, 0.0, 1.0)", ", 0.0, 1.0)", ", 1.0)", ")"};
  return "vec4(" + v + pad[_type.size];
}

// Splits "TEXCOORD3" into "TEXCOORD" and 3; the name is upper-cased.
void splitSemantic(const std::string& _semantic, std::string* _name, int* _index) {
  // Scans digits from the end only, so digits inside the name stay in it. Without a trailing
  // number the index is 0, which makes "COLOR" and "COLOR0" the same semantic.
  size_t end = _semantic.size();
  while (end > 0 && std::isdigit(static_cast<unsigned char>(_semantic[end - 1]))) --end;
  *_name = _semantic.substr(0, end);
  for (char& c : *_name) c = char(std::toupper(static_cast<unsigned char>(c)));
  *_index = end < _semantic.size() ? std::atoi(_semantic.c_str() + end) : 0;
}

// The device's vec4 that feeds an input of the given semantic, or "" when there is none.
std::string inputSource(compiled_shader_c::stage_e _stage, const std::string& _semantic, std::string* _extraDeclaration) {
  // The result is a GLSL expression of type vec4 that wrap() passes to fromVec4(), so it can be a
  // variable or a constant. An empty result makes interfaces() reject the shader.
  std::string name;
  int index = 0;
  splitSemantic(_semantic, &name, &index);
  if (_stage == compiled_shader_c::VERTEX) {
    // These semantics exist with index 0 only; "NORMAL1" passes the table and the tests below it
    // and ends as unsupported.
    static const struct { const char* semantic; const char* attribute; } plain[] = {
        {"POSITION", "a_position"}, {"NORMAL", "a_normal"}, {"BLENDWEIGHT", "a_blendweight"}, {"BLENDINDICES", "a_blendindices"},
        {"TANGENT", "a_tangent"}, {"BINORMAL", "a_binormal"}, {"PSIZE", "a_psize"}};
    for (const auto& p : plain) {
      if (name == p.semantic && index == 0) return p.attribute;
    }
    if (name == "COLOR" && index < 2) return "a_color" + std::to_string(index);
    if (name == "TEXCOORD" && index < 8) return "a_texcoord" + std::to_string(index);
    // Sets 8 to 15 bring their own declaration, which wrap() writes at the top of the text. The
    // other attributes are used without one, so the code placed around the result must declare
    // them.
    if (name == "TEXCOORD" && index < 16) {
      *_extraDeclaration += "in vec4 a_texcoord" + std::to_string(index) + ";\n";
      return "a_texcoord" + std::to_string(index);
    }
    return "";
  }
  // In a D3DX texture shader POSITION is the coordinate of the texel being filled and PSIZE the
  // texel size; here they arrive through the first two texture coordinate varyings.
  if (_stage == compiled_shader_c::TEXTURE) {
    if (name == "POSITION" && index == 0) return "v_T0";
    if (name == "PSIZE" && index == 0) return "v_T1";
    return "";
  }
  if (name == "COLOR" && index < 2) return "v_D" + std::to_string(index);
  if (name == "TEXCOORD" && index < 8) return "v_T" + std::to_string(index);
  // A pixel shader often takes the vertex shader's output structure whole; its position cannot
  // be read at this shader model and reads as zero.
  if (name == "POSITION" && index == 0) return "vec4(0.0, 0.0, 0.0, 1.0)";
  return "";
}

// The device's output variable for an output of the given semantic, or "" when there is none.
std::string outputTarget(compiled_shader_c::stage_e _stage, const std::string& _semantic) {
  std::string name;
  int index = 0;
  splitSemantic(_semantic, &name, &index);
  if (_stage == compiled_shader_c::VERTEX) {
    if ((name == "POSITION" || name == "SV_POSITION") && index == 0) return "oPos";
    if (name == "COLOR" && index < 2) return "oD" + std::to_string(index);
    if (name == "TEXCOORD" && index < 8) return "oT" + std::to_string(index);
    if (name == "FOG" && index == 0) return "oFog";
    // The dash is a marker and not a variable: wrap() skips such an output. It cannot be empty,
    // because an empty target is reported as an unsupported semantic.
    if (name == "PSIZE" && index == 0) return "-";  // the device's point size state serves
    return "";
  }
  // Pixel and texture shaders share this single target, so a second colour output such as COLOR1
  // fails the compile.
  if ((name == "COLOR" || name == "SV_TARGET") && index == 0) return "oC0";
  return "";
}

// One input or output of the entry function. interfaces() sets the names and the device side; the
// type stays at its default until wrap() finds the declaration in the generated GLSL.
struct interface_c {
  std::string variable, semantic, device;
  glsl_type_c type;
};

// Translates one SPIR-V module and is used once, since its lists and text buffers only grow. run()
// gives globals, samplers and interface variables fixed names, generates the GLSL, and wrap() then
// finds those names in the text and builds the entry function around them.
class translator_c {
public:
  // Keeps references to the result and the messages, so both must outlive the translator.
  translator_c(compiled_shader_c* _result, std::string* _messages, const std::string& _fileName)
      : result(*_result), messages(*_messages), fileName(_fileName) {}

  bool run(const std::vector<uint32_t>& _spirv) {
    if (spvc_context_create(&holder.context) != SPVC_SUCCESS) return failure("context");
    spvc_parsed_ir ir = nullptr;
    if (spvc_context_parse_spirv(holder.context, _spirv.data(), _spirv.size(), &ir) != SPVC_SUCCESS) return failure("parse");
    // Ownership of the parsed module passes to the compiler here, so ir must not be used
    // afterwards.
    if (spvc_context_create_compiler(holder.context, SPVC_BACKEND_GLSL, ir, SPVC_CAPTURE_MODE_TAKE_OWNERSHIP, &compiler) != SPVC_SUCCESS) {
      return failure("compiler");
    }
    spvc_compiler_options options = nullptr;
    spvc_compiler_create_compiler_options(compiler, &options);
    spvc_compiler_options_set_uint(options, SPVC_COMPILER_OPTION_GLSL_VERSION, 330);
    spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_ES, SPVC_FALSE);
    // GLSL 330 has no binding qualifiers of its own; with the extension off the output does not
    // depend on it.
    spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_ENABLE_420PACK_EXTENSION, SPVC_FALSE);
    // Makes the globals block come out as a struct type with a plain uniform "vo_g", the form that
    // wrap() recognises and turns into an ordinary variable.
    spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_EMIT_UNIFORM_BUFFER_AS_PLAIN_UNIFORMS, SPVC_TRUE);
    spvc_compiler_install_compiler_options(compiler, options);

    // Only what the function uses: the effect declares globals and samplers for all its functions.
    spvc_set active = nullptr;
    spvc_resources resources = nullptr;
    spvc_compiler_get_active_interface_variables(compiler, &active);
    spvc_compiler_set_enabled_interface_variables(compiler, active);
    spvc_compiler_create_shader_resources_for_active_variables(compiler, &resources, active);
    const spvc_reflected_resource* list = nullptr;
    size_t count = 0;
    // Only combined samplers can be given a unit below, so a texture object declared apart from
    // its sampler state ends the translation.
    for (spvc_resource_type separate : {SPVC_RESOURCE_TYPE_SEPARATE_IMAGE, SPVC_RESOURCE_TYPE_SEPARATE_SAMPLERS}) {
      spvc_resources_get_resource_list_for_type(resources, separate, &list, &count);
      if (count > 0) return error(errSeparate);
    }
    spvc_resources_get_resource_list_for_type(resources, SPVC_RESOURCE_TYPE_UNIFORM_BUFFER, &list, &count);
    for (size_t i = 0; i < count; ++i) {
      if (!globals(list[i])) return false;
    }
    spvc_resources_get_resource_list_for_type(resources, SPVC_RESOURCE_TYPE_SAMPLED_IMAGE, &list, &count);
    if (count > 0 && result.stage == compiled_shader_c::VERTEX) return error(errVertexSampler);
    if (count > 16) return error(errSamplers + result.profile);
    for (size_t i = 0; i < count; ++i) {
      // The unit is the position in the list of active samplers, and the GLSL name follows it: the
      // third one becomes "s2". The source name is stored beside the unit, so the caller can match
      // it to an effect parameter.
      std::string name = "s" + std::to_string(i);
      result.samplers.push_back(compiled_shader_c::sampler_c{list[i].name, uint32_t(i)});
      spvc_compiler_set_name(compiler, list[i].id, name.c_str());
    }
    if (!interfaces(resources, SPVC_RESOURCE_TYPE_STAGE_INPUT, "vo_in_", &inputs)) return false;
    if (!interfaces(resources, SPVC_RESOURCE_TYPE_STAGE_OUTPUT, "vo_out_", &outputs)) return false;

    const char* glsl = nullptr;
    // All renaming has to be done before this call, because the names go into the text it
    // generates. That text belongs to the context; wrap() works on a copy.
    if (spvc_compiler_compile(compiler, &glsl) != SPVC_SUCCESS) return failure(spvc_context_get_last_error_string(holder.context));
    result.glsl = wrap(glsl);
    return true;
  }

private:
  // For SPIRV-Cross calls that did not succeed, while error() is for constructs this translation
  // does not accept and names the entry function. Both return false so that callers can return the
  // call directly.
  bool failure(const std::string& _what) {
    messages += fileName + ": error: " + errCross + _what + "\n";
    return false;
  }
  bool error(const std::string& _text) {
    messages += fileName + ": error: " + result.entry + ": " + _text + "\n";
    return false;
  }

  // The globals block: its active members get registers and are filled from them.
  bool globals(const spvc_reflected_resource& _block) {
    // The instance and type names must stay in step with the patterns in wrap() and with the
    // access text stored for register arrays.
    spvc_compiler_set_name(compiler, _block.id, "vo_g");
    spvc_compiler_set_name(compiler, _block.base_type_id, "vo_globals_t");
    const spvc_buffer_range* ranges = nullptr;
    size_t count = 0;
    spvc_compiler_get_active_buffer_ranges(compiler, _block.id, &ranges, &count);
    std::vector<unsigned> members;
    for (size_t i = 0; i < count; ++i) members.push_back(ranges[i].index);
    // Sorting and removing repeats gives each used member one run of registers, in declaration
    // order. Unused members take none, so the layout depends on the entry function and must be
    // read from result.constants.
    std::sort(members.begin(), members.end());
    members.erase(std::unique(members.begin(), members.end()), members.end());
    spvc_type block = spvc_compiler_get_type_handle(compiler, _block.base_type_id);
    bool vertex = result.stage == compiled_shader_c::VERTEX;
    // Vertex shaders read the array "c", pixel and texture shaders "pc", each with its own limit.
    const char* file = vertex ? "c" : "pc";
    uint32_t limit = vertex ? vertexConstantRegisters : pixelConstantRegisters;
    uint32_t next = 0;
    for (unsigned m : members) {
      // The source name must be fetched before the member is renamed, as it is what
      // result.constants reports. The new name comes from the member index, so it is unique and
      // cannot clash with a GLSL keyword.
      std::string original = spvc_compiler_get_member_name(compiler, _block.base_type_id, m);
      std::string member = "m" + std::to_string(m);
      spvc_compiler_set_member_name(compiler, _block.base_type_id, m, member.c_str());
      spvc_type type = spvc_compiler_get_type_handle(compiler, spvc_type_get_member_type(block, m));
      glsl_type_c t;
      switch (spvc_type_get_basetype(type)) {
        case SPVC_BASETYPE_FP32: t.base = "float"; break;
        case SPVC_BASETYPE_INT32: t.base = "int"; break;
        case SPVC_BASETYPE_UINT32: t.base = "uint"; break;
        case SPVC_BASETYPE_BOOLEAN: t.base = "bool"; break;
        default: return error(errGlobalType + original + "'");
      }
      t.size = int(spvc_type_get_vector_size(type));
      uint32_t columns = spvc_type_get_columns(type);
      uint32_t elements = 1;
      bool array = spvc_type_get_num_array_dimensions(type) > 0;
      // Accepts scalars, vectors and float matrices up to four columns, alone or in an array of
      // one dimension. Later code relies on these bounds for swizzle() and the register count.
      if (spvc_type_get_num_array_dimensions(type) > 1 || t.size < 1 || t.size > 4 || columns > 4 || (columns > 1 && t.base != "float")) {
        return error(errGlobalType + original + "'");
      }
      if (array) elements = spvc_type_get_array_dimension(type, 0);
      uint32_t first = next;
      // Every column takes a whole register, even for a scalar. An array of two four-column
      // matrices that starts at register 4 takes 8 registers, 4 to 11, and the next member starts
      // at 12. Filling the limit exactly is allowed.
      next += columns * elements;
      if (next > limit) return error(errRegisters + result.profile);
      result.constants.push_back(compiled_shader_c::constant_c{original, first, columns * elements});
      // One element: its value built from registers r .. r + columns - 1.
      auto element = [&](const std::string& _register) {
        // _register is GLSL text and not a number, because in the array case it contains the loop
        // variable.
        if (columns == 1) return fromVec4(t, std::string(file) + "[" + _register + "]");
        // Builds the matrix column by column. For four columns of three components at register 5
        // the text begins "mat4x3(c[5 + 0].xyz, c[5 + 1].xyz".
        std::string e = "mat" + std::to_string(columns) + "x" + std::to_string(t.size) + "(";
        for (uint32_t col = 0; col < columns; ++col) {
          e += (col ? ", " : "") + std::string(file) + "[" + _register + " + " + std::to_string(col) + "]" + swizzle(t.size);
        }
        return e + ")";
      };
      // Only a vec4 array of floats qualifies, since its elements equal the registers without
      // conversion. Whether it can really be read in place is decided in wrap(), once the
      // generated text is there.
      if (array && columns == 1 && t.size == 4 && t.base == "float") {
        // Read in place where every use is indexed: a copy of the whole array into the globals
        // would run for every vertex or pixel, however few elements the shader reads.
        registerArrays.push_back(register_array_c{"vo_g." + member, file, first, elements});
      } else if (array) {
        // Copies the array element by element at the start of the entry function. A float array of
        // 3 at register 10 becomes a loop to 3 that assigns "c[10 + i * 1].x".
        fill << "  for (int i = 0; i < " << elements << "; ++i) vo_g." << member << "[i] = "
             << element(std::to_string(first) + " + i * " + std::to_string(columns)) << ";\n";
      } else {
        fill << "  vo_g." << member << " = " << element(std::to_string(first)) << ";\n";
      }
    }
    return true;
  }

  bool interfaces(spvc_resources _resources, spvc_resource_type _type, const char* _prefix, std::vector<interface_c>* _list) {
    const spvc_reflected_resource* list = nullptr;
    size_t count = 0;
    spvc_resources_get_resource_list_for_type(_resources, _type, &list, &count);
    bool input = _type == SPVC_RESOURCE_TYPE_STAGE_INPUT;
    for (size_t i = 0; i < count; ++i) {
      interface_c item;
      // The semantic reaches the SPIR-V as a decoration only because compileHlsl() turns on the
      // HLSL functionality extension. Without it the string would be empty and the variable would
      // be rejected below.
      const char* semantic = spvc_compiler_get_decoration_string(compiler, list[i].id, SpvDecorationHlslSemanticGOOGLE);
      item.semantic = semantic ? semantic : "";
      // Prefix and number must fit the interface pattern in wrap(), which finds the declaration by
      // this name and reads the type from it.
      item.variable = _prefix + std::to_string(i);
      item.device = input ? inputSource(result.stage, item.semantic, &extraDeclarations) : outputTarget(result.stage, item.semantic);
      if (item.device.empty()) return error(errSemantic + item.semantic + "'");
      spvc_compiler_set_name(compiler, list[i].id, item.variable.c_str());
      _list->push_back(item);
    }
    return true;
  }

  // An array of four-component floats that can be read straight from its registers.
  struct register_array_c {
    std::string access;  // "vo_g.m<index>"
    const char* file;
    uint32_t first;
    uint32_t elements;
  };

  // Turns every indexed read of the array in _text into a read of its register, "access[e]" into
  // "file[first + (e)]"; false, with _text unchanged, when the array is also used whole.
  static bool readFromRegisters(std::string& _text, const register_array_c& _array) {
    // Used to match whole names: a search for "vo_g.m1" also hits "vo_g.m12", which must be passed
    // over.
    auto isName = [](char _c) { return std::isalnum(static_cast<unsigned char>(_c)) || _c == '_'; };
    std::string out;
    size_t from = 0;
    for (size_t p = _text.find(_array.access); p != std::string::npos; p = _text.find(_array.access, p + 1)) {
      const size_t end = p + _array.access.size();
      if ((p > 0 && isName(_text[p - 1])) || (end < _text.size() && isName(_text[end]))) continue;
      // The name without an index means the whole array is used, for example passed to a function.
      // Since the result is built in a separate string, returning here leaves the text as it was.
      if (end >= _text.size() || _text[end] != '[') return false;
      size_t close = end + 1;
      // Counts brackets so that an index which itself reads an array, such as
      // "vo_g.m1[int(vo_g.m2[0].x)]", ends at its own closing bracket and not at the inner one.
      for (int depth = 1; close < _text.size(); ++close) {
        if (_text[close] == '[') ++depth;
        if (_text[close] == ']' && --depth == 0) break;
      }
      if (close >= _text.size()) return false;
      out.append(_text, from, p - from);
      // The parentheses keep the index together. With first 8 and index "i << 1" the read is "c[8
      // + (i << 1)]", register 12 for i = 2; without them the addition would bind first and give
      // 20.
      out += std::string(_array.file) + "[" + std::to_string(_array.first) + " + (";
      out.append(_text, end + 1, close - end - 1);
      out += ")]";
      from = close + 1;
      p = close;
    }
    out.append(_text, from, std::string::npos);
    _text.swap(out);
    return true;
  }

  // The translated text turned into the device's convention.
  std::string wrap(const std::string& _glsl) {
    std::string glsl = _glsl;
    for (const register_array_c& array : registerArrays) {
      // Runs before the entry function is written, because an array that cannot be read in place
      // still adds its copy loop to fill.
      if (!readFromRegisters(glsl, array)) {
        fill << "  for (int i = 0; i < " << array.elements << "; ++i) " << array.access << "[i] = " << array.file
             << "[" << array.first << " + i];\n";
      }
    }
    // Matches a line like "layout(location = 0) in vec4 vo_in_0;". Group 5 is the type and group 6
    // the variable.
    static const std::regex interfaceLine(R"(^\s*(layout\([^)]*\)\s*)?((flat|noperspective|centroid|smooth)\s+)*(in|out)\s+(\w+)\s+(vo_(in|out)_\d+)\s*;\s*$)");
    static const std::regex uniformLine(R"(^\s*uniform\s+vo_globals_t\s+vo_g\s*;\s*$)");
    std::istringstream in(glsl);
    std::ostringstream out;
    out << extraDeclarations;
    std::string line;
    std::smatch m;
    while (std::getline(in, line)) {
      if (line.compare(0, 1, "#") == 0) continue;  // version and extension lines: the device writes its own
      if (std::regex_match(line, m, interfaceLine)) {
        std::string name = m[6];
        for (auto* list : {&inputs, &outputs}) {
          for (interface_c& item : *list) {
            if (item.variable == name) item.type = parseType(m[5]);
          }
        }
        // Without its qualifiers the variable becomes an ordinary global. That lets the entry
        // function assign the inputs, which GLSL forbids for an "in" variable, and read the
        // outputs back after the shader has run.
        out << m[5] << " " << name << ";\n";
        continue;
      }
      if (std::regex_match(line, uniformLine)) {
        // Dropping "uniform" makes the struct writable, so that the fill statements can load it
        // from the constant registers.
        out << "vo_globals_t vo_g;\n";
        continue;
      }
      // The translated body becomes a function that the new entry calls between loading its inputs
      // and storing its outputs.
      if (line == "void main()") line = "void vo_main()";
      // A position that SPIR-V marks as built-in is written as gl_Position and is not among the
      // outputs list, so it is renamed in the text. The loop ends because "oPos" does not contain
      // the name searched for.
      size_t p;
      while ((p = line.find("gl_Position")) != std::string::npos) line.replace(p, 11, "oPos");
      out << line << "\n";
    }
    // The text defines vs_main or ps_main and no main(), so whatever embeds it must call that
    // function. Texture shaders use ps_main too.
    out << (result.stage == compiled_shader_c::VERTEX ? "void vs_main()\n{\n" : "void ps_main()\n{\n");
    out << fill.str();
    // Inputs and globals must be set before vo_main() runs, and the outputs are copied only after
    // it. A two-component input from the first coordinate set gives "vo_in_0 = v_T0.xy;".
    for (const interface_c& i : inputs) out << "  " << i.variable << " = " << fromVec4(i.type, i.device) << ";\n";
    out << "  vo_main();\n";
    for (const interface_c& o : outputs) {
      if (o.device == "-") continue;
      if (o.device == "oFog") {
        // Fog is a single float, so it takes the first component instead of the vec4 that toVec4()
        // would build.
        out << "  oFog = float(" << o.variable << (o.type.size > 1 ? ".x" : "") << ");\n";
      } else {
        // Short outputs are widened: a vec3 for the second coordinate set gives "oT1 =
        // vec4(vo_out_1, 1.0);".
        out << "  " << o.device << " = " << toVec4(o.type, o.variable) << ";\n";
      }
    }
    out << "}\n";
    return out.str();
  }

  compiled_shader_c& result;
  std::string& messages;
  std::string fileName;
  cross_context_c holder;
  // Belongs to the context in holder and is not freed separately.
  spvc_compiler compiler = nullptr;
  // GLSL statements that load the globals from registers, collected by globals() and wrap() and
  // written at the start of the entry function.
  std::ostringstream fill;
  std::vector<register_array_c> registerArrays;
  std::string extraDeclarations;
  std::vector<interface_c> inputs, outputs;
};

}  // namespace

// Returns true and assigns _result only when every stage succeeds; on failure _result keeps its
// old value. _messages is appended to and can hold compiler output after a success as well, so the
// return value is the test for failure.
bool compileHlsl(const std::string& _source, const std::string& _fileName, const std::string& _entry, const std::string& _profile,
                 compiled_shader_c* _result, std::string* _messages) {
  initialiseGlslang();
  compiled_shader_c result;
  result.profile = _profile;
  result.entry = _entry;
  // The fragment language serves both the ps_ and tx_ profiles; only vs_ changes it.
  EShLanguage language = EShLangFragment;
  if (_profile.compare(0, 3, "vs_") == 0) {
    result.stage = compiled_shader_c::VERTEX;
    language = EShLangVertex;
  } else if (_profile.compare(0, 3, "ps_") == 0) {
    result.stage = compiled_shader_c::PIXEL;
  } else if (_profile.compare(0, 3, "tx_") == 0) {
    result.stage = compiled_shader_c::TEXTURE;
  } else {
    *_messages += _fileName + ": error: " + errProfile + _profile + "'\n";
    return false;
  }
  // Must be declared before the program, which keeps a pointer to it: locals are destroyed in
  // reverse order, so the program goes first.
  glslang::TShader shader(language);
  const char* strings[] = {_source.c_str()};
  const int lengths[] = {int(_source.size())};
  // The name given here appears in glslang's messages, so they point to the effect file.
  const char* names[] = {_fileName.c_str()};
  shader.setStringsWithLengthsAndNames(strings, lengths, names, 1);
  shader.setEntryPoint(_entry.c_str());
  shader.setEnvInput(glslang::EShSourceHlsl, language, glslang::EShClientOpenGL, 100);
  shader.setEnvClient(glslang::EShClientOpenGL, glslang::EShTargetOpenGL_450);
  shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
  // Adds the HLSL semantics to the SPIR-V as decorations, which interfaces() needs to connect
  // variables to the device.
  shader.setEnvTargetHlslFunctionality1();
  shader.setHlslIoMapping(true);
  // HLSL source normally gives no locations or bindings, but SPIR-V needs them, so the mapIO()
  // call below assigns them.
  shader.setAutoMapLocations(true);
  shader.setAutoMapBindings(true);
  // The DX9 flag makes glslang accept Direct3D 9 style sampler declarations and semantics.
  EShMessages flags = EShMessages(EShMsgReadHlsl | EShMsgHlslDX9Compatible | EShMsgSpvRules);
  bool parsed = shader.parse(GetDefaultResources(), 100, false, flags);
  if (shader.getInfoLog() && *shader.getInfoLog()) *_messages += shader.getInfoLog();
  if (!parsed) return false;
  glslang::TProgram program;
  program.addShader(&shader);
  // mapIO() works on the linked program, so it runs second and is skipped when linking fails.
  if (!program.link(flags) || !program.mapIO()) {
    *_messages += _fileName + ": error: " + errLink + ": " + program.getInfoLog() + "\n";
    return false;
  }
  std::vector<uint32_t> spirv;
  glslang::SpvOptions spvOptions;
  spvOptions.validate = false;
  // The intermediate tree belongs to the program, so the SPIR-V is generated while the program is
  // alive.
  glslang::GlslangToSpv(*program.getIntermediate(language), spirv, &spvOptions);
  // The translator fills the local result step by step and may stop halfway, which is why the
  // caller's object is assigned only afterwards.
  if (!translator_c(&result, _messages, _fileName).run(spirv)) return false;
  *_result = result;
  return true;
}

}  // namespace d3dx9
