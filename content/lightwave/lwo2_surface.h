#pragma once
// The LightWave reader's surface: a surface_c named by its tag with the texture-coordinate slots,
// the vertex colour map and the counts the layer builder needs. It keeps surface_c's class name,
// so scripts see it as a plain surface.

#include <cstdint>
#include <string>

#include "content/lightwave/lwo2_projection.h"
#include "scene/material.h"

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
