/*
 * Defines the vocabulary shared by the device and its callers: result codes, state numbers with
 * their legal values, and the plain records passed in and out of calls. The device keeps render,
 * sampler and stage states as 32-bit words in arrays indexed by these numbers, so renumbering one
 * moves its slot. The records own nothing; the pointers inside them refer to memory held
 * elsewhere. Several fields pack flags and small numbers together, so such values must be masked
 * before they are compared.
 */
#pragma once
// Values, records and enumerations of the Direct3D 9 style device layer. Numeric values follow
// the classic device interface so that values stored in data (render-state numbers, format codes,
// four-character codes) keep their meaning.

#include <cstdint>

namespace d3d9 {

// Results of every call.
enum result_e : int32_t {
  OK = 0,
  ERR_WASSTILLDRAWING = 1,
  // After a loss, Present keeps returning this until a successful Reset. TestCooperativeLevel
  // returns it once and then moves on to ERR_DEVICENOTRESET; Reset itself is refused until one of
  // those two calls has reported the loss.
  ERR_DEVICELOST = 2,
  ERR_DEVICENOTRESET = 3,
  ERR_INVALIDCALL = 4,
  ERR_NOTAVAILABLE = 5,
  ERR_OUTOFVIDEOMEMORY = 6,
};

constexpr uint32_t makeFourCC(char _a, char _b, char _c, char _d) {
  // Each char goes through uint8_t first: where char is signed, a value above 127 would otherwise
  // sign-extend and set all the higher bytes. The first character lands in the lowest byte, so
  // 'D','X','T','1' gives 0x31545844, which reads "DXT1" in little-endian memory.
  return uint32_t(uint8_t(_a)) | uint32_t(uint8_t(_b)) << 8 | uint32_t(uint8_t(_c)) << 16 | uint32_t(uint8_t(_d)) << 24;
}

// Channel names run from the highest bits to the lowest: FMT_A8R8G8B8 is the word 0xAARRGGBB,
// stored as the bytes B, G, R, A on a little-endian machine.
enum format_e : uint32_t {
  FMT_UNKNOWN = 0,
  FMT_R8G8B8 = 20,
  FMT_A8R8G8B8 = 21,
  FMT_X8R8G8B8 = 22,
  FMT_R5G6B5 = 23,
  FMT_X1R5G5B5 = 24,
  FMT_A1R5G5B5 = 25,
  FMT_A4R4G4B4 = 26,
  FMT_R3G3B2 = 27,
  FMT_A8 = 28,
  FMT_A8R3G3B2 = 29,
  FMT_X4R4G4B4 = 30,
  FMT_A2B10G10R10 = 31,
  FMT_A8B8G8R8 = 32,
  FMT_X8B8G8R8 = 33,
  FMT_G16R16 = 34,
  FMT_A2R10G10B10 = 35,
  FMT_A16B16G16R16 = 36,
  FMT_A8P8 = 40,
  FMT_P8 = 41,
  FMT_L8 = 50,
  FMT_A8L8 = 51,
  FMT_A4L4 = 52,
  FMT_V8U8 = 60,
  FMT_L6V5U5 = 61,
  FMT_X8L8V8U8 = 62,
  FMT_Q8W8V8U8 = 63,
  FMT_V16U16 = 64,
  FMT_A2W10V10U10 = 67,
  FMT_D16_LOCKABLE = 70,
  FMT_D32 = 71,
  FMT_D15S1 = 73,
  // The one automatic depth format that lets a frame be drawn straight into the window; with
  // another one the frame stays in the back buffer's image.
  FMT_D24S8 = 75,
  FMT_D24X8 = 77,
  FMT_D24X4S4 = 79,
  FMT_D16 = 80,
  FMT_L16 = 81,
  FMT_D32F_LOCKABLE = 82,
  FMT_D24FS8 = 83,
  FMT_INDEX16 = 101,
  FMT_INDEX32 = 102,
  FMT_Q16W16V16U16 = 110,
  FMT_R16F = 111,
  FMT_G16R16F = 112,
  FMT_A16B16G16R16F = 113,
  FMT_R32F = 114,
  FMT_G32R32F = 115,
  FMT_A32B32G32R32F = 116,
  FMT_DXT1 = makeFourCC('D', 'X', 'T', '1'),
  FMT_DXT2 = makeFourCC('D', 'X', 'T', '2'),
  FMT_DXT3 = makeFourCC('D', 'X', 'T', '3'),
  FMT_DXT4 = makeFourCC('D', 'X', 'T', '4'),
  FMT_DXT5 = makeFourCC('D', 'X', 'T', '5'),
  // The probe answered by devices that draw several instances of a stream.
  FMT_INST = makeFourCC('I', 'N', 'S', 'T'),
};

enum device_type_e : uint32_t { DEVTYPE_HAL = 1, DEVTYPE_REF = 2, DEVTYPE_SW = 3 };

// Numbering starts at 1, which leaves 0 free: SetTexture uses it as the type of an empty slot when
// it checks whether the kind of texture changed.
enum resource_type_e : uint32_t {
  RTYPE_SURFACE = 1,
  RTYPE_VOLUME = 2,
  RTYPE_TEXTURE = 3,
  RTYPE_VOLUMETEXTURE = 4,
  RTYPE_CUBETEXTURE = 5,
  RTYPE_VERTEXBUFFER = 6,
  RTYPE_INDEXBUFFER = 7,
};

// A plain surface in POOL_DEFAULT gets an OpenGL image, in the other pools a block of system
// memory. Live default-pool resources counted by the device make Reset fail, so they must be
// released first.
enum pool_e : uint32_t { POOL_DEFAULT = 0, POOL_MANAGED = 1, POOL_SYSTEMMEM = 2, POOL_SCRATCH = 3 };

enum usage_e : uint32_t {
  USAGE_RENDERTARGET = 0x1,
  USAGE_DEPTHSTENCIL = 0x2,
  USAGE_WRITEONLY = 0x8,
  USAGE_SOFTWAREPROCESSING = 0x10,
  USAGE_DONOTCLIP = 0x20,
  USAGE_POINTS = 0x40,
  USAGE_DYNAMIC = 0x200,
  // makeTexture then asks for a single level, whatever level count the caller passed.
  USAGE_AUTOGENMIPMAP = 0x400,
};

enum lock_e : uint32_t {
  LOCK_READONLY = 0x10,
  LOCK_NOSYSLOCK = 0x800,
  LOCK_NOOVERWRITE = 0x1000,
  LOCK_DISCARD = 0x2000,
};

enum multisample_e : uint32_t { MULTISAMPLE_NONE = 0, MULTISAMPLE_NONMASKABLE = 1 };  // 2..16 = sample count

enum swap_effect_e : uint32_t { SWAPEFFECT_DISCARD = 1, SWAPEFFECT_FLIP = 2, SWAPEFFECT_COPY = 3 };

// These values belong to three different fields, so equal numbers do not clash: 1 is an interval
// in PresentationInterval, "do not wait" in the argument of Present, and a lockable back buffer in
// Flags.
enum present_e : uint32_t {
  PRESENT_INTERVAL_DEFAULT = 0,
  PRESENT_INTERVAL_ONE = 0x1,
  PRESENT_INTERVAL_TWO = 0x2,
  // Only this interval turns vertical sync off; the other three turn it on alike.
  PRESENT_INTERVAL_IMMEDIATE = 0x80000000u,
  PRESENT_DONOTWAIT = 0x1,               // flag of Present
  PRESENTFLAG_LOCKABLE_BACKBUFFER = 0x1,  // flag of the present parameters
};

enum create_e : uint32_t {
  CREATE_SOFTWARE_VERTEXPROCESSING = 0x20,
  CREATE_HARDWARE_VERTEXPROCESSING = 0x40,
  // SetSoftwareVertexProcessing can switch modes only on a device created with this bit; otherwise
  // it accepts just the mode already in force.
  CREATE_MIXED_VERTEXPROCESSING = 0x80,
};

// Bits that combine. Clear fails as a whole, clearing nothing, when depth is asked for without a
// depth surface or stencil without stencil bits in its format.
enum clear_e : uint32_t { CLEAR_TARGET = 1, CLEAR_ZBUFFER = 2, CLEAR_STENCIL = 4 };

enum primitive_e : uint32_t {
  PT_POINTLIST = 1,
  PT_LINELIST = 2,
  PT_LINESTRIP = 3,
  PT_TRIANGLELIST = 4,
  PT_TRIANGLESTRIP = 5,
  PT_TRIANGLEFAN = 6,
};

// The order matters: applySamplers tests for TEXF_LINEAR or above, so anisotropic filtering counts
// as linear there.
enum texture_filter_e : uint32_t { TEXF_NONE = 0, TEXF_POINT = 1, TEXF_LINEAR = 2, TEXF_ANISOTROPIC = 3 };

enum cube_face_e : uint32_t {
  CUBEMAP_FACE_POSITIVE_X = 0,
  CUBEMAP_FACE_NEGATIVE_X = 1,
  CUBEMAP_FACE_POSITIVE_Y = 2,
  CUBEMAP_FACE_NEGATIVE_Y = 3,
  CUBEMAP_FACE_POSITIVE_Z = 4,
  CUBEMAP_FACE_NEGATIVE_Z = 5,
};

enum transform_e : uint32_t {
  TS_VIEW = 2,
  TS_PROJECTION = 3,
  TS_TEXTURE0 = 16,  // TS_TEXTURE0 + stage, stages 0..7
  TS_WORLD = 256,    // TS_WORLD + n is world matrix n, n = 0..255
};
// The index is not checked here: worldMatrix(3) is 259, while worldMatrix(256) is 512, which
// SetTransform rejects.
constexpr uint32_t worldMatrix(uint32_t _index) { return TS_WORLD + _index; }

// SetRenderState sorts these by what a change must refresh: uniforms, raster state or the shader
// program. A state it does not list marks the program dirty, so a new raster state has to be added
// there to take effect.
enum render_state_e : uint32_t {
  RS_ZENABLE = 7,
  RS_FILLMODE = 8,
  RS_SHADEMODE = 9,
  RS_ZWRITEENABLE = 14,
  RS_ALPHATESTENABLE = 15,
  RS_LASTPIXEL = 16,
  RS_SRCBLEND = 19,
  RS_DESTBLEND = 20,
  RS_CULLMODE = 22,
  RS_ZFUNC = 23,
  RS_ALPHAREF = 24,
  RS_ALPHAFUNC = 25,
  RS_DITHERENABLE = 26,
  RS_ALPHABLENDENABLE = 27,
  RS_FOGENABLE = 28,
  RS_SPECULARENABLE = 29,
  RS_FOGCOLOR = 34,
  RS_FOGTABLEMODE = 35,
  // Fog distances and density, point sizes and depth biases are floats stored by their bits: 1.0f
  // is passed as 0x3F800000, not as the integer 1.
  RS_FOGSTART = 36,
  RS_FOGEND = 37,
  RS_FOGDENSITY = 38,
  RS_RANGEFOGENABLE = 48,
  RS_STENCILENABLE = 52,
  RS_STENCILFAIL = 53,
  RS_STENCILZFAIL = 54,
  RS_STENCILPASS = 55,
  RS_STENCILFUNC = 56,
  RS_STENCILREF = 57,
  RS_STENCILMASK = 58,
  RS_STENCILWRITEMASK = 59,
  RS_TEXTUREFACTOR = 60,
  RS_CLIPPING = 136,
  RS_LIGHTING = 137,
  RS_AMBIENT = 139,
  RS_FOGVERTEXMODE = 140,
  RS_COLORVERTEX = 141,
  RS_LOCALVIEWER = 142,
  RS_NORMALIZENORMALS = 143,
  RS_DIFFUSEMATERIALSOURCE = 145,
  RS_SPECULARMATERIALSOURCE = 146,
  RS_AMBIENTMATERIALSOURCE = 147,
  RS_EMISSIVEMATERIALSOURCE = 148,
  RS_VERTEXBLEND = 151,
  // Bit i switches on clip plane i, for i = 0..5. The mask is ignored while RS_CLIPPING is 0.
  RS_CLIPPLANEENABLE = 152,
  RS_POINTSIZE = 154,
  RS_POINTSIZE_MIN = 155,
  RS_POINTSPRITEENABLE = 156,
  RS_MULTISAMPLEANTIALIAS = 161,
  RS_MULTISAMPLEMASK = 162,
  RS_POINTSIZE_MAX = 166,
  RS_INDEXEDVERTEXBLENDENABLE = 167,
  RS_COLORWRITEENABLE = 168,
  RS_BLENDOP = 171,
  RS_SCISSORTESTENABLE = 174,
  RS_SLOPESCALEDEPTHBIAS = 175,
  RS_TWOSIDEDSTENCILMODE = 185,
  RS_CCW_STENCILFAIL = 186,
  RS_CCW_STENCILZFAIL = 187,
  RS_CCW_STENCILPASS = 188,
  RS_CCW_STENCILFUNC = 189,
  RS_BLENDFACTOR = 193,
  // In units of the whole depth range; applyRasterState multiplies it by 2^24 - 1 for OpenGL, so
  // 0.001 becomes about 16777 offset units.
  RS_DEPTHBIAS = 195,
  // While this is 0, alpha blends with the colour factors and operation, and the three states
  // after it have no effect.
  RS_SEPARATEALPHABLENDENABLE = 206,
  RS_SRCBLENDALPHA = 207,
  RS_DESTBLENDALPHA = 208,
  RS_BLENDOPALPHA = 209,
  // One past the highest state number. The numbers skipped above have no name here.
  RS_COUNT = 210,
};

enum fill_mode_e : uint32_t { FILL_POINT = 1, FILL_WIREFRAME = 2, FILL_SOLID = 3 };
enum shade_mode_e : uint32_t { SHADE_FLAT = 1, SHADE_GOURAUD = 2 };
// Names the winding that is thrown away, not the one that is kept.
enum cull_e : uint32_t { CULL_NONE = 1, CULL_CW = 2, CULL_CCW = 3 };
enum cmp_e : uint32_t {
  CMP_NEVER = 1,
  CMP_LESS = 2,
  CMP_EQUAL = 3,
  CMP_LESSEQUAL = 4,
  CMP_GREATER = 5,
  CMP_NOTEQUAL = 6,
  CMP_GREATEREQUAL = 7,
  CMP_ALWAYS = 8,
};
enum blend_e : uint32_t {
  BLEND_ZERO = 1,
  BLEND_ONE = 2,
  BLEND_SRCCOLOR = 3,
  BLEND_INVSRCCOLOR = 4,
  BLEND_SRCALPHA = 5,
  BLEND_INVSRCALPHA = 6,
  BLEND_DESTALPHA = 7,
  BLEND_INVDESTALPHA = 8,
  BLEND_DESTCOLOR = 9,
  BLEND_INVDESTCOLOR = 10,
  BLEND_SRCALPHASAT = 11,
  // As the source factor this sets both sides: source alpha for the source and its inverse for the
  // destination, whatever RS_DESTBLEND holds. The next value does the reverse.
  BLEND_BOTHSRCALPHA = 12,
  BLEND_BOTHINVSRCALPHA = 13,
  BLEND_BLENDFACTOR = 14,
  BLEND_INVBLENDFACTOR = 15,
};
enum blend_op_e : uint32_t { BLENDOP_ADD = 1, BLENDOP_SUBTRACT = 2, BLENDOP_REVSUBTRACT = 3, BLENDOP_MIN = 4, BLENDOP_MAX = 5 };
enum stencil_op_e : uint32_t {
  STENCILOP_KEEP = 1,
  STENCILOP_ZERO = 2,
  STENCILOP_REPLACE = 3,
  // Stops at 255, which is OpenGL's GL_INCR; STENCILOP_INCR below is GL_INCR_WRAP, despite the
  // similar names.
  STENCILOP_INCRSAT = 4,
  STENCILOP_DECRSAT = 5,
  STENCILOP_INVERT = 6,
  STENCILOP_INCR = 7,  // wraps
  STENCILOP_DECR = 8,  // wraps
};
enum fog_mode_e : uint32_t { FOG_NONE = 0, FOG_EXP = 1, FOG_EXP2 = 2, FOG_LINEAR = 3 };
// With n weights, n + 1 matrices are blended and the last weight is 1 minus the sum of the others.
// VBF_0WEIGHTS uses a single matrix at full weight, chosen by index.
enum vertex_blend_e : uint32_t { VBF_DISABLE = 0, VBF_1WEIGHTS = 1, VBF_2WEIGHTS = 2, VBF_3WEIGHTS = 3, VBF_TWEENING = 255, VBF_0WEIGHTS = 256 };
enum material_source_e : uint32_t { MCS_MATERIAL = 0, MCS_COLOR1 = 1, MCS_COLOR2 = 2 };
enum color_write_e : uint32_t { COLORWRITEENABLE_RED = 1, COLORWRITEENABLE_GREEN = 2, COLORWRITEENABLE_BLUE = 4, COLORWRITEENABLE_ALPHA = 8 };

enum sampler_state_e : uint32_t {
  SAMP_ADDRESSU = 1,
  SAMP_ADDRESSV = 2,
  SAMP_ADDRESSW = 3,
  SAMP_BORDERCOLOR = 4,
  SAMP_MAGFILTER = 5,
  SAMP_MINFILTER = 6,
  SAMP_MIPFILTER = 7,
  SAMP_MIPMAPLODBIAS = 8,
  // The index of the most detailed level allowed, so it becomes the sampler's minimum LOD: 2 keeps
  // levels 0 and 1 from being used.
  SAMP_MAXMIPLEVEL = 9,
  SAMP_MAXANISOTROPY = 10,
  SAMP_COUNT = 14,
};
enum texture_address_e : uint32_t { TADDRESS_WRAP = 1, TADDRESS_MIRROR = 2, TADDRESS_CLAMP = 3, TADDRESS_BORDER = 4, TADDRESS_MIRRORONCE = 5 };

enum texture_stage_state_e : uint32_t {
  TSS_COLOROP = 1,
  TSS_COLORARG1 = 2,
  TSS_COLORARG2 = 3,
  TSS_ALPHAOP = 4,
  TSS_ALPHAARG1 = 5,
  TSS_ALPHAARG2 = 6,
  TSS_BUMPENVMAT00 = 7,
  TSS_BUMPENVMAT01 = 8,
  TSS_BUMPENVMAT10 = 9,
  TSS_BUMPENVMAT11 = 10,
  // The low 16 bits name a texture coordinate set and the high bits a TSS_TCI_ generator, so
  // 0x20001 is set 1 with the camera-space position.
  TSS_TEXCOORDINDEX = 11,
  TSS_BUMPENVLSCALE = 22,
  TSS_BUMPENVLOFFSET = 23,
  TSS_TEXTURETRANSFORMFLAGS = 24,
  TSS_COLORARG0 = 26,
  TSS_ALPHAARG0 = 27,
  TSS_RESULTARG = 28,
  TSS_CONSTANT = 32,
  TSS_COUNT = 33,
};
enum texture_op_e : uint32_t {
  // Ends the cascade: this stage and those after it do nothing. By default stage 0 modulates and
  // the others are disabled.
  TOP_DISABLE = 1,
  TOP_SELECTARG1 = 2,
  TOP_SELECTARG2 = 3,
  TOP_MODULATE = 4,
  TOP_MODULATE2X = 5,
  TOP_MODULATE4X = 6,
  TOP_ADD = 7,
  TOP_ADDSIGNED = 8,
  TOP_ADDSIGNED2X = 9,
  TOP_SUBTRACT = 10,
  TOP_ADDSMOOTH = 11,
  TOP_BLENDDIFFUSEALPHA = 12,
  TOP_BLENDTEXTUREALPHA = 13,
  TOP_BLENDFACTORALPHA = 14,
  TOP_BLENDTEXTUREALPHAPM = 15,
  TOP_BLENDCURRENTALPHA = 16,
  TOP_PREMODULATE = 17,
  TOP_MODULATEALPHA_ADDCOLOR = 18,
  TOP_MODULATECOLOR_ADDALPHA = 19,
  TOP_MODULATEINVALPHA_ADDCOLOR = 20,
  TOP_MODULATEINVCOLOR_ADDALPHA = 21,
  TOP_BUMPENVMAP = 22,
  TOP_BUMPENVMAPLUMINANCE = 23,
  TOP_DOTPRODUCT3 = 24,
  TOP_MULTIPLYADD = 25,
  TOP_LERP = 26,
};
enum texture_arg_e : uint32_t {
  TA_DIFFUSE = 0,
  TA_CURRENT = 1,
  TA_TEXTURE = 2,
  TA_TFACTOR = 3,
  TA_SPECULAR = 4,
  TA_TEMP = 5,
  TA_CONSTANT = 6,
  // Separates the source from the modifier bits: 0x12 & 0xf is 2, TA_TEXTURE, and the remaining
  // 0x10 asks for one minus its value.
  TA_SELECTMASK = 0xf,
  TA_COMPLEMENT = 0x10,
  TA_ALPHAREPLICATE = 0x20,
};
enum texcoord_gen_e : uint32_t {
  TSS_TCI_PASSTHRU = 0,
  TSS_TCI_CAMERASPACENORMAL = 0x10000,
  TSS_TCI_CAMERASPACEPOSITION = 0x20000,
  TSS_TCI_CAMERASPACEREFLECTIONVECTOR = 0x30000,
  TSS_TCI_SPHEREMAP = 0x40000,
};
enum texture_transform_e : uint32_t {
  TTFF_DISABLE = 0,
  TTFF_COUNT1 = 1,
  TTFF_COUNT2 = 2,
  TTFF_COUNT3 = 3,
  TTFF_COUNT4 = 4,
  // A flag added to a count: 259 is three coordinates with the first two divided by the third.
  TTFF_PROJECTED = 256,
};

// SetLight accepts the range from the first to the last of these, so the values must stay
// contiguous.
enum light_type_e : uint32_t { LIGHT_POINT = 1, LIGHT_SPOT = 2, LIGHT_DIRECTIONAL = 3 };

// Vertex declarations.
enum decl_type_e : uint8_t {
  DECLTYPE_FLOAT1 = 0,
  DECLTYPE_FLOAT2 = 1,
  DECLTYPE_FLOAT3 = 2,
  DECLTYPE_FLOAT4 = 3,
  DECLTYPE_D3DCOLOR = 4,
  DECLTYPE_UBYTE4 = 5,
  DECLTYPE_SHORT2 = 6,
  DECLTYPE_SHORT4 = 7,
  DECLTYPE_UBYTE4N = 8,
  DECLTYPE_SHORT2N = 9,
  DECLTYPE_SHORT4N = 10,
  DECLTYPE_USHORT2N = 11,
  DECLTYPE_USHORT4N = 12,
  DECLTYPE_UNUSED = 17,
};
enum decl_usage_e : uint8_t {
  DECLUSAGE_POSITION = 0,
  DECLUSAGE_BLENDWEIGHT = 1,
  DECLUSAGE_BLENDINDICES = 2,
  DECLUSAGE_NORMAL = 3,
  DECLUSAGE_PSIZE = 4,
  DECLUSAGE_TEXCOORD = 5,
  DECLUSAGE_TANGENT = 6,
  DECLUSAGE_BINORMAL = 7,
  DECLUSAGE_POSITIONT = 9,
  DECLUSAGE_COLOR = 10,
  DECLUSAGE_FOG = 11,
};
enum decl_method_e : uint8_t { DECLMETHOD_DEFAULT = 0 };

// CreateVertexDeclaration accepts streams 0 and 1 only, types below DECLTYPE_UNUSED and at most 64
// elements before the end marker.
struct vertex_element_c {
  uint16_t stream;  // 0xFF ends a declaration
  uint16_t offset;
  uint8_t type;
  uint8_t method;
  uint8_t usage;
  uint8_t usageIndex;
};
// Every element array must finish with this: no length is passed along, and the reader stops only
// at stream 0xFF.
constexpr vertex_element_c declEnd() { return vertex_element_c{0xFF, 0, DECLTYPE_UNUSED, 0, 0, 0}; }

// Flexible vertex format bits.
enum fvf_e : uint32_t {
  // The position kinds form a number, not independent bits: FVF_XYZB1 (6) contains both FVF_XYZ
  // (2) and FVF_XYZRHW (4). Mask with FVF_POSITION_MASK and compare for equality.
  FVF_XYZ = 0x002,
  FVF_XYZRHW = 0x004,
  FVF_XYZB1 = 0x006,
  FVF_XYZB2 = 0x008,
  FVF_XYZB3 = 0x00a,
  FVF_XYZB4 = 0x00c,
  FVF_XYZB5 = 0x00e,
  FVF_POSITION_MASK = 0x400e,
  FVF_NORMAL = 0x010,
  FVF_PSIZE = 0x020,
  FVF_DIFFUSE = 0x040,
  FVF_SPECULAR = 0x080,
  // The number of texture sets is (fvf & mask) >> FVF_TEXCOUNT_SHIFT, so 0x200 means two sets.
  FVF_TEXCOUNT_MASK = 0xf00,
  FVF_TEXCOUNT_SHIFT = 8,
  FVF_TEX0 = 0x000,
  FVF_TEX1 = 0x100,
  FVF_TEX2 = 0x200,
  FVF_TEX3 = 0x300,
  FVF_TEX4 = 0x400,
  FVF_TEX5 = 0x500,
  FVF_TEX6 = 0x600,
  FVF_TEX7 = 0x700,
  FVF_TEX8 = 0x800,
  FVF_LASTBETA_UBYTE4 = 0x1000,
  FVF_LASTBETA_D3DCOLOR = 0x8000,
};
// Size code of texture set _set in an FVF: 0 two floats, 1 three, 2 four, 3 one.
constexpr uint32_t fvfTexCoordSize3(uint32_t _set) { return 1u << (_set * 2 + 16); }
// Two bits per set starting at bit 16: set 1 with four floats is 2 << 18, or 0x80000. Sets run
// from 0 to 7; a larger one would shift past the word.
constexpr uint32_t fvfTexCoordSize4(uint32_t _set) { return 2u << (_set * 2 + 16); }
constexpr uint32_t fvfTexCoordSize1(uint32_t _set) { return 3u << (_set * 2 + 16); }

// Stream frequency flags.
enum stream_source_e : uint32_t { STREAMSOURCE_INDEXEDDATA = 1u << 30, STREAMSOURCE_INSTANCEDATA = 2u << 30 };

// Records.
struct rect_c {
  // Right and bottom are exclusive, so the width is right - left. StretchRect rejects an empty
  // rectangle, and Clear skips one that is empty after clipping to the viewport.
  int32_t left, top, right, bottom;
};

struct color_value_c {
  float r, g, b, a;
};

struct vector_c {
  float x, y, z;
};

// Row-major 4x4 matrix; vectors are rows multiplied on the left, translation in the last row.
struct matrix_c {
  float m[4][4];
  static matrix_c identity() {
    // The braces zero all sixteen elements, so only the diagonal needs setting.
    matrix_c r{};
    r.m[0][0] = r.m[1][1] = r.m[2][2] = r.m[3][3] = 1.0f;
    return r;
  }
};

struct viewport_c {
  // Y counts from the top. When drawing into the window, rows count from the bottom: for a height
  // of 600, Y = 100 and Height = 200 become an OpenGL y of 300.
  uint32_t X, Y, Width, Height;
  float MinZ, MaxZ;
};

struct light_c {
  uint32_t Type;
  color_value_c Diffuse, Specular, Ambient;
  vector_c Position, Direction;
  // Attenuation divides the light by A0 + A1*d + A2*d*d at distance d. Theta and Phi are the full
  // inner and outer cone angles of a spotlight, in radians.
  float Range, Falloff, Attenuation0, Attenuation1, Attenuation2, Theta, Phi;
};

struct material_c {
  color_value_c Diffuse, Ambient, Specular, Emissive;
  float Power;
};

struct locked_rect_c {
  // Bytes from the start of one row to the next. Step by this rather than by the width, since rows
  // may be padded; for block-compressed formats a row is a row of blocks.
  int32_t Pitch;
  void* pBits;
};

struct locked_box_c {
  int32_t RowPitch;
  int32_t SlicePitch;
  void* pBits;
};

struct box_c {
  // Right, Bottom and Back are exclusive. Front and Back come last, which matters when the record
  // is filled with braces.
  uint32_t Left, Top, Right, Bottom, Front, Back;
};

struct display_mode_c {
  uint32_t Width, Height, RefreshRate;
  format_e Format;
};

struct surface_desc_c {
  format_e Format;
  resource_type_e Type;
  uint32_t Usage;
  pool_e Pool;
  uint32_t MultiSampleType, MultiSampleQuality;
  uint32_t Width, Height;
};

struct volume_desc_c {
  format_e Format;
  resource_type_e Type;
  uint32_t Usage;
  pool_e Pool;
  uint32_t Width, Height, Depth;
};

struct adapter_identifier_c {
  char Driver[512];
  char Description[512];
  char DeviceName[32];
  uint32_t VendorId, DeviceId, SubSysId, Revision;
};


struct present_parameters_c {
  // Zero takes the window's size at creation and at Reset; a successful Reset writes the sizes it
  // used back to the caller.
  uint32_t BackBufferWidth = 0, BackBufferHeight = 0;
  format_e BackBufferFormat = FMT_UNKNOWN;
  uint32_t BackBufferCount = 1;
  uint32_t MultiSampleType = MULTISAMPLE_NONE, MultiSampleQuality = 0;
  uint32_t SwapEffect = SWAPEFFECT_DISCARD;
  void* hDeviceWindow = nullptr;  // the window_c that shows the frames
  bool Windowed = true;
  // Also decides the default of RS_ZENABLE: depth testing starts on only when the device makes its
  // own depth surface.
  bool EnableAutoDepthStencil = false;
  format_e AutoDepthStencilFormat = FMT_UNKNOWN;
  uint32_t Flags = 0;
  uint32_t FullScreen_RefreshRateInHz = 0;
  uint32_t PresentationInterval = PRESENT_INTERVAL_DEFAULT;
};

// One entry of the gamma ramp: 256 16-bit levels per channel.
struct gamma_ramp_c {
  // An entry of i * 257 leaves level i unchanged, as 255 * 257 is 65535. Entries are rounded to 8
  // bits for display: 32896 gives 128.
  uint16_t red[256], green[256], blue[256];
};

}  // namespace d3d9
