#pragma once
// Texture blocks of LightWave surfaces ("BLOK"): image maps with their projection, wrapping,
// filtering and blending, and the normal-map shader block whose images are kept apart from the
// file's clips. Procedural and gradient blocks are read no further than their header.

#include <cstdint>
#include <string>

#include "content/lightwave/lwo2_chunk.h"
#include "content/lightwave/lwo2_clip.h"
#include "content/lightwave/lwo2_projection.h"

extern const char* const LWO2_AMPLITUDE_ENVELOPE_IGNORED;  // "Texture amplitude envelope ignored"
extern const char* const LWO2_UNSUPPORTED_PROJECTION;      // "Unsupported projection mode"
extern const char* const LWO2_INVALID_AXIS;                // "Invalid axis"
// The shader server whose blocks give a surface its normal map.
extern const char* const LWO2_NORMAL_MAP_SHADER;  // "NormalMapShader"

// Bit of an image index that marks the images of the normal-map shader; clip indices of the file
// have at most 24 bits, so the two never meet.
constexpr uint32_t LWO2_SHADER_IMAGE_BIT = 0x01000000u;

class lwo2_texture_layer_c {
public:
  enum blend_e { BLEND_NORMAL = 0, BLEND_MULTIPLY = 1, BLEND_DIVIDE = 2, BLEND_ADDITIVE = 3 };

  uint32_t imageIndex = 0;  // the "CLIP" index, 0 for none
  lwo2_projection_c projection;
  std::string uvMapName;
  uint8_t filtering = 0;  // antialiasing or pixel blending
  uint8_t clamping = 0;   // both wrap types reset (0) or edge (3)
  int blendMode = BLEND_NORMAL;
  float amplitude = 0.0f;
  std::string referenceObject;
};

// Reads a texture block: the header (kind, "CHAN" into _channel, "OPAC", "ENAB"), then for an
// enabled "IMAP" the image-map attributes, for "SHDR" the normal-map shader's data. The message is
// the last one raised.
const char* readLwo2Block(uint32_t& _channel, lwo2_texture_layer_c& _layer, lwo2_chunk_c& _chunk,
                          lwo2_clip_list_c& _clips);

// The rest of a "NormalMapShader" server block: its texture blocks are read into _layer (their
// image index marked with LWO2_SHADER_IMAGE_BIT) and its clips appended under the layer's image
// index.
const char* readNormalMapShaderData(uint32_t& _channel, lwo2_texture_layer_c& _layer, lwo2_chunk_c& _chunk,
                                    lwo2_clip_list_c& _clips);
