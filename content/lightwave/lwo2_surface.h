#pragma once
// The LightWave reader's surface: a surface_c named by its tag with the texture-coordinate slots,
// the vertex colour map and the counts the layer builder needs. It keeps surface_c's class name,
// so scripts see it as a plain surface.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "content/lightwave/lwo2_chunk.h"
#include "content/lightwave/lwo2_clip.h"
#include "content/lightwave/lwo2_envelope.h"
#include "content/lightwave/lwo2_projection.h"
#include "scene/material.h"

// The ten messages of envelopes on surface values the engine keeps constant.
extern const char* const LWO2_LUMINOSITY_ENVELOPE_IGNORED;     // "Luminosity envelope ignored"
extern const char* const LWO2_DIFFUSE_ENVELOPE_IGNORED;        // "Diffuse envelope ignored"
extern const char* const LWO2_SPECULAR_ENVELOPE_IGNORED;       // "Specular envelope ignored"
extern const char* const LWO2_REFLECTION_ENVELOPE_IGNORED;     // "Reflection envelope ignored"
extern const char* const LWO2_TRANSPARENCY_ENVELOPE_IGNORED;   // "Transparency envelope ignored"
extern const char* const LWO2_GLOSSINESS_ENVELOPE_IGNORED;     // "Glossiness envelope ignored"
extern const char* const LWO2_BUMP_ENVELOPE_IGNORED;           // "Bump envelope ignored"
extern const char* const LWO2_ADDITIVE_ENVELOPE_IGNORED;       // "Additive transparency envelope ignored"
extern const char* const LWO2_HIGHLIGHTS_ENVELOPE_IGNORED;     // "Color highlights envelope ignored"
extern const char* const LWO2_VERTEX_COLOR_ENVELOPE_IGNORED;   // "Vertex coloring envelope ignored"
extern const char* const LWO2_UNSUPPORTED_VERTEX_COLOR_TYPE;   // "Unsupported vertex color map type"

class lwo2_surface_c : public surface_c {
public:
  static constexpr int UV_SLOTS = 8;
  // Ambience and diffusion of a surface that no "SURF" chunk describes.
  static constexpr float DEFAULT_GREY = 0.78431f;

  explicit lwo2_surface_c(const char* _name = nullptr) : surface_c(_name) {}
  lwo2_surface_c(const lwo2_surface_c&) = delete;
  lwo2_surface_c& operator=(const lwo2_surface_c&) = delete;

  lwo2_projection_c projections[UV_SLOTS];
  std::string uvMapNames[UV_SLOTS];
  int slotCount = 0;
  std::string colorMapName;
  uint32_t pointCount = 0;
  uint32_t lineCount = 0;
  uint32_t triangleCount = 0;
  float smoothingAngle = 0.0f;
  float smoothingCosine = 1.0f;
};

typedef std::vector<std::unique_ptr<lwo2_surface_c>> lwo2_surface_list_t;

// Reads a "SURF" chunk into the surface record of its name when the requested layer's polygons use
// it (otherwise nothing changes): colours, factors, flags, smoothing, the comment script, up to four
// colour maps, a normal map (from the normal-map shader or the bump channel), colour envelopes as
// controllers, and the texture-coordinate slots. Image paths are looked for by their bare file name
// in _directory; an image (or any frame of a sequence) whose path would lead out of the data root
// gives no map, with the refusal's log line. The message is the last one raised.
const char* readLwo2Surface(const std::string& _directory, lwo2_surface_list_t& _surfaces,
                            const lwo2_envelope_list_t& _envelopes, lwo2_clip_list_c& _clips, lwo2_chunk_c& _chunk);
