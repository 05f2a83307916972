// Render and sampler state names with the value names each accepts.
#include "platform/d3dx9/state_table.h"

#include <cstring>

#include "platform/d3d9/d3d9_types.h"

namespace d3dx9 {

using namespace d3d9;

namespace {

// Each message ends in an open quote; the throwing code appends the state or parameter name and
// the closing quote.
const char* const errState = "unknown state '";
const char* const errValue = "unsupported value of state '";
const char* const errTexture = "texture state needs a texture parameter: '";
const char* const errStage = "state index out of range: '";

// Tells valueOf how to convert a value: which name table applies, and whether a number is stored
// as an integer, as float bits or as 0 or 1. V_NUMBER, V_FLOAT and V_BOOL have no table.
enum value_kind_e { V_NUMBER, V_FLOAT, V_BOOL, V_BLEND, V_CMP, V_CULL, V_FILL, V_SHADE, V_BLENDOP, V_STENCILOP, V_FOG, V_ZENABLE, V_ADDRESS, V_FILTER };

// Table names are in lower case because valueOf lowers the effect's text before comparing. An
// entry with a null name ends each table, so new entries must go in front of it.
struct named_value_c {
  const char* name;
  uint32_t value;
};

const named_value_c blendNames[] = {{"zero", BLEND_ZERO}, {"one", BLEND_ONE}, {"srccolor", BLEND_SRCCOLOR}, {"invsrccolor", BLEND_INVSRCCOLOR},
                                    {"srcalpha", BLEND_SRCALPHA}, {"invsrcalpha", BLEND_INVSRCALPHA}, {"destalpha", BLEND_DESTALPHA},
                                    {"invdestalpha", BLEND_INVDESTALPHA}, {"destcolor", BLEND_DESTCOLOR}, {"invdestcolor", BLEND_INVDESTCOLOR},
                                    {"srcalphasat", BLEND_SRCALPHASAT}, {"bothsrcalpha", BLEND_BOTHSRCALPHA},
                                    {"bothinvsrcalpha", BLEND_BOTHINVSRCALPHA}, {"blendfactor", BLEND_BLENDFACTOR},
                                    {"invblendfactor", BLEND_INVBLENDFACTOR}, {nullptr, 0}};
const named_value_c cmpNames[] = {{"never", CMP_NEVER}, {"less", CMP_LESS}, {"equal", CMP_EQUAL}, {"lessequal", CMP_LESSEQUAL},
                                  {"greater", CMP_GREATER}, {"notequal", CMP_NOTEQUAL}, {"greaterequal", CMP_GREATEREQUAL},
                                  {"always", CMP_ALWAYS}, {nullptr, 0}};
const named_value_c cullNames[] = {{"none", CULL_NONE}, {"cw", CULL_CW}, {"ccw", CULL_CCW}, {nullptr, 0}};
const named_value_c fillNames[] = {{"point", FILL_POINT}, {"wireframe", FILL_WIREFRAME}, {"solid", FILL_SOLID}, {nullptr, 0}};
const named_value_c shadeNames[] = {{"flat", SHADE_FLAT}, {"gouraud", SHADE_GOURAUD}, {nullptr, 0}};
const named_value_c blendOpNames[] = {{"add", BLENDOP_ADD}, {"subtract", BLENDOP_SUBTRACT}, {"revsubtract", BLENDOP_REVSUBTRACT},
                                      {"min", BLENDOP_MIN}, {"max", BLENDOP_MAX}, {nullptr, 0}};
const named_value_c stencilOpNames[] = {{"keep", STENCILOP_KEEP}, {"zero", STENCILOP_ZERO}, {"replace", STENCILOP_REPLACE},
                                        {"incrsat", STENCILOP_INCRSAT}, {"decrsat", STENCILOP_DECRSAT}, {"invert", STENCILOP_INVERT},
                                        {"incr", STENCILOP_INCR}, {"decr", STENCILOP_DECR}, {nullptr, 0}};
const named_value_c fogNames[] = {{"none", FOG_NONE}, {"exp", FOG_EXP}, {"exp2", FOG_EXP2}, {"linear", FOG_LINEAR}, {nullptr, 0}};
// Names work here as they do for V_BOOL, but numbers differ: valueOf reduces a V_BOOL number to 0
// or 1, while a V_ZENABLE number such as 2 passes through unchanged.
const named_value_c zNames[] = {{"true", 1}, {"false", 0}, {nullptr, 0}};
const named_value_c addressNames[] = {{"wrap", TADDRESS_WRAP}, {"mirror", TADDRESS_MIRROR}, {"clamp", TADDRESS_CLAMP},
                                      {"border", TADDRESS_BORDER}, {"mirroronce", TADDRESS_MIRRORONCE}, {nullptr, 0}};
const named_value_c filterNames[] = {{"none", TEXF_NONE}, {"point", TEXF_POINT}, {"linear", TEXF_LINEAR}, {"anisotropic", TEXF_ANISOTROPIC},
                                     {nullptr, 0}};

// A null result means the kind has no named values; valueOf then skips its search and rejects the
// name.
const named_value_c* namesOf(value_kind_e _kind) {
  switch (_kind) {
    case V_BLEND: return blendNames;
    case V_CMP: return cmpNames;
    case V_CULL: return cullNames;
    case V_FILL: return fillNames;
    case V_SHADE: return shadeNames;
    case V_BLENDOP: return blendOpNames;
    case V_STENCILOP: return stencilOpNames;
    case V_FOG: return fogNames;
    case V_ZENABLE: return zNames;
    case V_ADDRESS: return addressNames;
    case V_FILTER: return filterNames;
    default: return nullptr;
  }
}

// Ties a state name to its device number and to the kind that decides how its value is read. A
// wrong kind would still resolve, but would store the wrong bits: a V_FLOAT state given 1 holds
// 0x3F800000, a V_NUMBER state holds 1.
struct state_name_c {
  const char* name;
  uint32_t state;
  value_kind_e kind;
};

// States allowed in passes only, and without an index. The search is linear and stops at the null
// name.
const state_name_c renderStates[] = {
    {"zenable", RS_ZENABLE, V_ZENABLE}, {"fillmode", RS_FILLMODE, V_FILL}, {"shademode", RS_SHADEMODE, V_SHADE},
    {"zwriteenable", RS_ZWRITEENABLE, V_BOOL}, {"alphatestenable", RS_ALPHATESTENABLE, V_BOOL}, {"lastpixel", RS_LASTPIXEL, V_BOOL},
    {"srcblend", RS_SRCBLEND, V_BLEND}, {"destblend", RS_DESTBLEND, V_BLEND}, {"cullmode", RS_CULLMODE, V_CULL},
    {"zfunc", RS_ZFUNC, V_CMP}, {"alpharef", RS_ALPHAREF, V_NUMBER}, {"alphafunc", RS_ALPHAFUNC, V_CMP},
    {"ditherenable", RS_DITHERENABLE, V_BOOL}, {"alphablendenable", RS_ALPHABLENDENABLE, V_BOOL}, {"fogenable", RS_FOGENABLE, V_BOOL},
    {"specularenable", RS_SPECULARENABLE, V_BOOL}, {"fogcolor", RS_FOGCOLOR, V_NUMBER}, {"fogtablemode", RS_FOGTABLEMODE, V_FOG},
    {"fogstart", RS_FOGSTART, V_FLOAT}, {"fogend", RS_FOGEND, V_FLOAT}, {"fogdensity", RS_FOGDENSITY, V_FLOAT},
    {"rangefogenable", RS_RANGEFOGENABLE, V_BOOL}, {"stencilenable", RS_STENCILENABLE, V_BOOL}, {"stencilfail", RS_STENCILFAIL, V_STENCILOP},
    {"stencilzfail", RS_STENCILZFAIL, V_STENCILOP}, {"stencilpass", RS_STENCILPASS, V_STENCILOP}, {"stencilfunc", RS_STENCILFUNC, V_CMP},
    {"stencilref", RS_STENCILREF, V_NUMBER}, {"stencilmask", RS_STENCILMASK, V_NUMBER}, {"stencilwritemask", RS_STENCILWRITEMASK, V_NUMBER},
    {"texturefactor", RS_TEXTUREFACTOR, V_NUMBER}, {"clipping", RS_CLIPPING, V_BOOL}, {"lighting", RS_LIGHTING, V_BOOL},
    {"ambient", RS_AMBIENT, V_NUMBER}, {"fogvertexmode", RS_FOGVERTEXMODE, V_FOG}, {"colorvertex", RS_COLORVERTEX, V_BOOL},
    {"localviewer", RS_LOCALVIEWER, V_BOOL}, {"normalizenormals", RS_NORMALIZENORMALS, V_BOOL}, {"vertexblend", RS_VERTEXBLEND, V_NUMBER},
    {"clipplaneenable", RS_CLIPPLANEENABLE, V_NUMBER}, {"pointsize", RS_POINTSIZE, V_FLOAT},
    {"indexedvertexblendenable", RS_INDEXEDVERTEXBLENDENABLE, V_BOOL}, {"colorwriteenable", RS_COLORWRITEENABLE, V_NUMBER},
    {"blendop", RS_BLENDOP, V_BLENDOP}, {"scissortestenable", RS_SCISSORTESTENABLE, V_BOOL},
    {"slopescaledepthbias", RS_SLOPESCALEDEPTHBIAS, V_FLOAT}, {"twosidedstencilmode", RS_TWOSIDEDSTENCILMODE, V_BOOL},
    {"ccw_stencilfail", RS_CCW_STENCILFAIL, V_STENCILOP}, {"ccw_stencilzfail", RS_CCW_STENCILZFAIL, V_STENCILOP},
    {"ccw_stencilpass", RS_CCW_STENCILPASS, V_STENCILOP}, {"ccw_stencilfunc", RS_CCW_STENCILFUNC, V_CMP},
    {"blendfactor", RS_BLENDFACTOR, V_NUMBER}, {"depthbias", RS_DEPTHBIAS, V_FLOAT},
    {"separatealphablendenable", RS_SEPARATEALPHABLENDENABLE, V_BOOL}, {"srcblendalpha", RS_SRCBLENDALPHA, V_BLEND},
    {"destblendalpha", RS_DESTBLENDALPHA, V_BLEND}, {"blendopalpha", RS_BLENDOPALPHA, V_BLENDOP}, {nullptr, 0, V_NUMBER}};

// States allowed both in sampler blocks and, with a stage index, in passes. resolveState searches
// this table before renderStates, so a name present in both would resolve as a sampler state.
const state_name_c samplerStates[] = {
    {"addressu", SAMP_ADDRESSU, V_ADDRESS}, {"addressv", SAMP_ADDRESSV, V_ADDRESS}, {"addressw", SAMP_ADDRESSW, V_ADDRESS},
    {"bordercolor", SAMP_BORDERCOLOR, V_NUMBER}, {"magfilter", SAMP_MAGFILTER, V_FILTER}, {"minfilter", SAMP_MINFILTER, V_FILTER},
    {"mipfilter", SAMP_MIPFILTER, V_FILTER}, {"mipmaplodbias", SAMP_MIPMAPLODBIAS, V_FLOAT}, {"maxmiplevel", SAMP_MAXMIPLEVEL, V_NUMBER},
    {"maxanisotropy", SAMP_MAXANISOTROPY, V_NUMBER}, {nullptr, 0, V_NUMBER}};

// The comparison is exact, so the caller must lower the name first. The result points into the
// static table and is null for an unknown name.
const state_name_c* find(const state_name_c* _table, const std::string& _name) {
  for (; _table->name; ++_table) {
    if (_name == _table->name) return _table;
  }
  return nullptr;
}

// Turns the right-hand side of an assignment into the 32-bit value the device takes. Names go
// through the table of the kind and numbers are converted by kind; whatever doesn't fit throws an
// error with the line and the state name.
uint32_t valueOf(const fx_assignment_c& _a, value_kind_e _kind, const fx_file_c& _file) {
  // Throws on each call; the uint32_t return type is there only so that the branches below can
  // write return fail().
  auto fail = [&]() -> uint32_t { throw fx_error_c(_file.fileName, _a.line, errValue + _a.state + "'"); };
  if (_a.kind == fx_assignment_c::NAME) {
    const named_value_c* names = namesOf(_kind);
    std::string n = lowerCase(_a.name);
    // V_BOOL has no name table, so its two names are handled here and give 1 or 0. Any other name
    // falls through to the failure below.
    if (_kind == V_BOOL && (n == "true" || n == "false")) return n == "true";
    for (; names && names->name; ++names) {
      if (n == names->name) return names->value;
    }
    return fail();
  }
  // What is left besides numbers, such as a compile expression or a reference, has no meaning as a
  // plain state value.
  if (_a.kind != fx_assignment_c::NUMBER) return fail();
  if (_kind == V_FLOAT) {
    // Float states travel as the bit pattern of a 32-bit float, not as a rounded integer: 0.5
    // becomes 0x3F000000. memcpy copies the bits without breaking the aliasing rules.
    float f = float(_a.number);
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
  }
  if (_kind == V_BOOL) return _a.number != 0;
  // The step through int64_t drops any fraction and gives negative numbers a defined wrap: -1
  // becomes 0xFFFFFFFF, and 0x80000000 is kept as it is.
  return uint32_t(int64_t(_a.number));
}

}  // namespace

// The name is tested in a fixed order: texture, then shaders, then sampler states, then render
// states. State names match in any letter case, but error messages quote them as written.
state_setting_c resolveState(const fx_assignment_c& _a, bool _inSampler, const fx_file_c& _file) {
  state_setting_c s;
  s.index = _a.index;
  std::string name = lowerCase(_a.state);
  if (name == "texture") {
    s.kind = state_setting_c::TEXTURE;
    // The parameter may be given as a reference or as a bare name; any other kind of value counts
    // as not found.
    s.parameter = (_a.kind == fx_assignment_c::REFERENCE || _a.kind == fx_assignment_c::NAME) ? _file.findParameter(_a.name) : -1;
    // The range test relies on the texture types lying together in their enum, from FX_TEXTURE to
    // FX_TEXTURECUBE. A parameter of another type is rejected like a missing one.
    bool isTexture = s.parameter >= 0 && _file.parameters[size_t(s.parameter)].type.base >= FX_TEXTURE &&
                     _file.parameters[size_t(s.parameter)].type.base <= FX_TEXTURECUBE;
    bool isNull = _a.kind == fx_assignment_c::NAME && lowerCase(_a.name) == "null";
    if (!isTexture && !isNull) throw fx_error_c(_file.fileName, _a.line, errTexture + _a.name + "'");
    // The word null wins even if a parameter of that name was found, so -1 here means that no
    // texture is set.
    if (isNull) s.parameter = -1;
    // In a pass the index selects the stage and must be 0 to 15: Texture[15] passes, Texture[16]
    // throws. In a sampler block the index is not checked.
    if (!_inSampler && (s.index < 0 || s.index >= 16)) throw fx_error_c(_file.fileName, _a.line, errStage + _a.state + "'");
    return s;
  }
  // Inside a sampler block these two names skip this branch, match no sampler state and end as
  // unknown states.
  if (!_inSampler && (name == "vertexshader" || name == "pixelshader")) {
    s.kind = name == "vertexshader" ? state_setting_c::VERTEX_SHADER : state_setting_c::PIXEL_SHADER;
    bool isNull = _a.kind == fx_assignment_c::NAME && lowerCase(_a.name) == "null";
    bool isZero = _a.kind == fx_assignment_c::NUMBER && _a.number == 0;
    // A shader can be a compile expression, null or the number 0. All three return with shader -1,
    // so the caller has to look at the assignment's kind to tell a function to compile from no
    // shader.
    if (_a.kind != fx_assignment_c::COMPILE && !isNull && !isZero) throw fx_error_c(_file.fileName, _a.line, errValue + _a.state + "'");
    return s;
  }
  if (const state_name_c* sampler = find(samplerStates, name)) {
    // The stage is checked before the value is converted, so an assignment wrong in both reports
    // its index.
    if (!_inSampler && (s.index < 0 || s.index >= 16)) throw fx_error_c(_file.fileName, _a.line, errStage + _a.state + "'");
    s.kind = state_setting_c::SAMPLER;
    s.state = sampler->state;
    s.value = valueOf(_a, sampler->kind, _file);
    return s;
  }
  // Render states don't exist for sampler blocks, so the lookup is skipped there. An index on a
  // render state, as in ZEnable[0], is reported as an unknown state too.
  const state_name_c* render = _inSampler ? nullptr : find(renderStates, name);
  if (!render || _a.index >= 0) throw fx_error_c(_file.fileName, _a.line, errState + _a.state + "'");
  s.kind = state_setting_c::RENDER;
  s.state = render->state;
  s.value = valueOf(_a, render->kind, _file);
  return s;
}

}  // namespace d3dx9
