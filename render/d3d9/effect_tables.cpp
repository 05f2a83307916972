// Semantic, format and layer name tables of the effects.
#include "render/d3d9/effect_tables.h"

#include "foundation/text/string.h"
#include "render/render_layers.h"

using namespace d3d9;
using namespace d3dx9;

namespace {

// One bit for each parameter kind, so that a table row can accept several kinds at once.
enum kind_bits_e : uint32_t { S = 1u << PARAMETER_SCALAR, V = 1u << PARAMETER_VECTOR, M = 1u << PARAMETER_MATRIX, T = 1u << PARAMETER_TEXTURE };

struct semantic_name_c {
  const char* name;
  int32_t id;
  uint32_t kinds;
};

// Ids start at 24 because matchSemantic gives 0 to 23 to the matrix semantics. Rows that share an
// id are synonyms, such as "cameraposition" and "viewposition". The kinds limit where a name
// applies: "diffuse" fits a vector or a texture, "materialdiffuse" only a vector, and both give id
// 36.
const semantic_name_c semanticNames[] = {
    {"cameraposition", 24, V}, {"viewposition", 24, V}, {"viewsidevector", 25, V}, {"viewupvector", 26, V},
    {"viewdirection", 27, V}, {"viewportpixelsize", 28, V}, {"rendertargetdimensions", 28, V}, {"viewportclipping", 29, V},
    {"rendertargetclipping", 29, V}, {"position", 30, V}, {"direction", 31, V}, {"attenuation", 32, V}, {"lightfalloff", 33, V},
    {"emissive", 34, V | T}, {"ambient", 35, V | T}, {"materialambient", 35, V}, {"diffuse", 36, V | T}, {"materialdiffuse", 36, V},
    {"specular", 37, V | T}, {"materialspecular", 37, V}, {"specularpower", 38, V | S}, {"materialpower", 38, S},
    {"reflection", 39, V | S | T}, {"opacity", 40, V | S | T}, {"fresnel", 41, V}, {"normal", 42, V | T},
    {"refraction", 43, V | S | T}, {"viewportwidth", 44, S}, {"viewportheight", 45, S}, {"viewportwidthinverse", 46, S},
    {"viewportheightinverse", 47, S}, {"nearclipplane", 48, S}, {"farclipplane", 49, S}, {"fov", 50, S}, {"fps", 51, S},
    {"time", 52, S}, {"lasttime", 53, S}, {"elapsedtime", 54, S}, {"timeelapsed", 54, S}, {"lightumbra", 55, S},
    {"lightpenumbra", 56, S}, {"lightrange", 57, S}, {"height", 58, S | T}, {"random", 59, V | S}, {"unitsscale", 60, S},
    {"standardsglobal", 61, S}, {"diffusecount", 62, S}, {"normalcount", 63, S}, {"environment", 64, T},
    {"environmentnormal", 65, T}, {"rendercolortarget", 66, T}, {"renderdepthstenciltarget", 67, T},
    {"boundingsphereradius", 68, V | S}, {"meshradius", 68, S}, {"boundingspheresize", 68, S}, {"modelboundingsphereradius", 68, S},
    {"boundingcenter", 69, V}, {"modelboundingspherecenter", 69, V}, {"boundingboxsize", 70, V}, {"boundingboxmin", 71, V},
    {"boundingboxmax", 72, V}, {"fogstart", 73, S}, {"fogend", 74, S}, {"fogdensity", 75, S}, {"fogmode", 76, S},
    {"fogcolor", 77, V}};

struct format_name_c {
  const char* name;
  // A plain integer, since the rows mix format constants with four-character codes and bare
  // numbers; formatFromName casts it back.
  uint32_t format;
};

const format_name_c formatNames[] = {
    {"UNKNOWN", FMT_UNKNOWN}, {"D16_LOCKABLE", FMT_D16_LOCKABLE}, {"D32", FMT_D32}, {"D15S1", FMT_D15S1}, {"D24S8", FMT_D24S8},
    {"D24X8", FMT_D24X8}, {"D24X4S4", FMT_D24X4S4}, {"D32F_LOCKABLE", FMT_D32F_LOCKABLE}, {"D24FS8", FMT_D24FS8}, {"D16", FMT_D16},
    {"VERTEXDATA", 100}, {"INDEX16", FMT_INDEX16}, {"INDEX32", FMT_INDEX32}, {"DXT1", FMT_DXT1}, {"DXT2", FMT_DXT2},
    {"DXT3", FMT_DXT3}, {"DXT4", FMT_DXT4}, {"DXT5", FMT_DXT5}, {"R16F", FMT_R16F}, {"G16R16F", FMT_G16R16F},
    {"A16B16G16R16F", FMT_A16B16G16R16F}, {"MULTI2_ARGB8", makeFourCC('M', 'E', 'T', '1')}, {"G8R8_G8B8", makeFourCC('G', 'R', 'G', 'B')},
    {"R8G8_B8G8", makeFourCC('R', 'G', 'B', 'G')}, {"UYVY", makeFourCC('U', 'Y', 'V', 'Y')}, {"YUY2", makeFourCC('Y', 'U', 'Y', '2')},
    {"R32F", FMT_R32F}, {"G32R32F", FMT_G32R32F}, {"A32B32G32R32F", FMT_A32B32G32R32F}, {"L6V5U5", FMT_L6V5U5},
    {"X8L8V8U8", FMT_X8L8V8U8}, {"A2W10V10U10", FMT_A2W10V10U10}, {"V8U8", FMT_V8U8}, {"Q8W8V8U8", FMT_Q8W8V8U8},
    {"V16U16", FMT_V16U16}, {"Q16W16V16U16", FMT_Q16W16V16U16}, {"CXV8U8", 117}, {"R8G8B8", FMT_R8G8B8},
    {"A8R8G8B8", FMT_A8R8G8B8}, {"X8R8G8B8", FMT_X8R8G8B8}, {"R5G6B5", FMT_R5G6B5}, {"X1R5G5B5", FMT_X1R5G5B5},
    {"A1R5G5B5", FMT_A1R5G5B5}, {"A4R4G4B4", FMT_A4R4G4B4}, {"R3G3B2", FMT_R3G3B2}, {"A8", FMT_A8}, {"A8R3G3B2", FMT_A8R3G3B2},
    {"X4R4G4B4", FMT_X4R4G4B4}, {"A2B10G10R10", FMT_A2B10G10R10}, {"A8B8G8R8", FMT_A8B8G8R8}, {"X8B8G8R8", FMT_X8B8G8R8},
    {"G16R16", FMT_G16R16}, {"A2R10G10B10", FMT_A2R10G10B10}, {"A16B16G16R16", FMT_A16B16G16R16}, {"A8P8", FMT_A8P8}, {"P8", FMT_P8},
    {"L8", FMT_L8}, {"L16", FMT_L16}, {"A8L8", FMT_A8L8}, {"A4L4", FMT_A4L4}};

}  // namespace

bool parameterKindOf(parameter_class_e _class, parameter_type_e _type, parameter_kind_e* _kind) {
  switch (_class) {
    case PC_SCALAR: *_kind = PARAMETER_SCALAR; return true;
    case PC_VECTOR: *_kind = PARAMETER_VECTOR; return true;
    case PC_MATRIX_ROWS:
    // Row and column matrices give the same kind, so a caller that cares about the storage order
    // must look at the class itself.
    case PC_MATRIX_COLUMNS: *_kind = PARAMETER_MATRIX; return true;
    // The object class covers more than textures, strings and samplers among them, so the type has
    // to decide. On false, _kind is left unwritten.
    case PC_OBJECT:
      if (_type == PT_TEXTURE || _type == PT_TEXTURE2D || _type == PT_TEXTURE3D || _type == PT_TEXTURECUBE) {
        *_kind = PARAMETER_TEXTURE;
        return true;
      }
      return false;
    default: return false;
  }
}

std::vector<semantic_match_c> matchSemantic(const std::string& _semantic, parameter_class_e _class, parameter_type_e _type) {
  std::vector<semantic_match_c> matches;
  parameter_kind_e kind;
  // kind has no value until parameterKindOf succeeds, so the early return also protects every
  // later use of it.
  if (_semantic.empty() || !parameterKindOf(_class, _type, &kind)) return matches;
  if (kind == PARAMETER_MATRIX) {
    static const char* const bases[] = {"world", "view", "projection", "worldview", "viewprojection", "worldviewprojection"};
    static const char* const modifiers[] = {"", "transpose", "inverse", "inversetranspose"};
    for (int b = 0; b < 6; ++b) {
      for (int m = 0; m < 4; ++m) {
        // The id is the base's position times four plus the modifier's: "WorldViewInverse" is base
        // 3 and modifier 2, giving 14. Reordering either array therefore changes the ids. The 24
        // names are all different, so at most one matches.
        if (equalsNoCase(_semantic, std::string(bases[b]) + modifiers[m])) matches.push_back({b * 4 + m, kind});
      }
    }
    return matches;
  }
  for (const semantic_name_c& row : semanticNames) {
    // The kind is tested along with the name: "SpecularPower" gives id 38 on a scalar or a vector
    // parameter, and nothing on a texture. The search does not stop at a hit, so a name entered in
    // two rows for the same kind would give two matches.
    if ((row.kinds & (1u << kind)) && equalsNoCase(_semantic, row.name)) matches.push_back({row.id, kind});
  }
  return matches;
}

// A name that is not in the table gives the same result as the name "UNKNOWN", so the caller
// cannot tell the two apart.
format_e formatFromName(const std::string& _name) {
  for (const format_name_c& f : formatNames) {
    if (equalsNoCase(_name, f.name)) return format_e(f.format);
  }
  return FMT_UNKNOWN;
}

// Case is ignored and the first matching layer wins. An empty or misspelled name is not reported
// as an error unless a layer bears it; it falls back to the opaque layer.
int effectLayerFromName(const std::string& _name) {
  for (int layer = 0; layer < RENDER_LAYER_COUNT; ++layer) {
    if (equalsNoCase(_name, getRenderLayerName(layer))) return layer;
  }
  return RENDER_LAYER_OPAQUE;
}
