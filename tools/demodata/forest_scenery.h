#pragma once
// The generated forest scenery, shared by its generator and the tests and benchmarks that draw
// it: a terrain of rolling hills with a forest, a grass forest and a garden on it
// ("levels/forest/forest.sce"), the tree models (high and low detail), the grass tuft, the garden's
// plant and their maps. The models are built here, so that a test can make the same ones in memory.

#include <boost/shared_ptr.hpp>
#include <cmath>
#include <string>

#include "foundation/math/vector.h"
#include "render/geometry_source.h"
#include "scene/geom_object.h"
#include "scene/material.h"
#include "scene/mesh.h"
#include "scene/model.h"

namespace forest_scenery {

constexpr const char* SCENE = "levels/forest/forest.sce";
constexpr const char* HEIGHT_MAP = "levels/forest/height.png";
constexpr const char* DENSITY_MAP = "levels/forest/density.png";
constexpr const char* GRASS_MAP = "levels/forest/grass.png";
constexpr const char* GARDEN_HEIGHT_MAP = "levels/forest/garden_height.png";
constexpr const char* GARDEN_DENSITY_MAP = "levels/forest/garden_density.png";
constexpr const char* TREE_MODEL = "models/forest_tree.ent";
constexpr const char* TREE_LOW_MODEL = "models/forest_tree_low.ent";
constexpr const char* GRASS_MODEL = "models/forest_grass.ent";
constexpr const char* PLANT_MODEL = "models/garden_plant.ent";
constexpr const char* TREE_EFFECT = "shaders/tree.fx";
constexpr const char* PLANT_EFFECT = "shaders/plant.fx";

constexpr float TERRAIN_SIZE = 2048.0f;
constexpr float TERRAIN_HEIGHT = 120.0f;
constexpr float GARDEN_SIZE = 160.0f;
// Where the garden lies, at the southern edge of the forest's clearing.
const vec3_c GARDEN_POSITION(0.0f, 0.0f, -300.0f);

// A tree of _sides around: a trunk (first texture coordinate v 0) of _trunkHeight under a crown
// (v 1) of two cones stacked, _height tall and _radius wide, standing on its origin. Each cone is
// closed by a disc under it and every triangle faces outwards, so the tree is drawn with its back
// faces culled and looks the same from every side, below included. The surface draws with the
// tree effect.
inline geom_object_c* makeTree(const char* _name, int _sides, float _height, float _radius, float _trunkHeight)
{
  auto mesh = boost::shared_ptr<q7e::mesh_c>(new q7e::mesh_c(PRIMITIVE_TRIANGLES));
  auto corner = [&](float _x, float _y, float _z, float _v) {
    mesh->positions.push_back(vec3_c(_x, _y, _z));
    mesh->uvs[0].push_back(vec2_c(0.0f, _v));
  };
  const float pi = 3.14159265f;
  const float trunk = _radius * 0.12f;
  // The cones of the crown, the upper one narrower: base height, base radius, tip height.
  const float tiers[2][3] = {{_trunkHeight, _radius, _trunkHeight + (_height - _trunkHeight) * 0.7f},
                             {_trunkHeight + (_height - _trunkHeight) * 0.4f, _radius * 0.7f, _height}};
  for (int s = 0; s < _sides; ++s) {
    const float a0 = 2 * pi * float(s) / float(_sides), a1 = 2 * pi * float(s + 1) / float(_sides);
    const float c0 = std::cos(a0), s0 = std::sin(a0), c1 = std::cos(a1), s1 = std::sin(a1);
    // The trunk's side: two triangles.
    corner(trunk * c0, 0, trunk * s0, 0);
    corner(trunk * c1, _trunkHeight, trunk * s1, 0);
    corner(trunk * c1, 0, trunk * s1, 0);
    corner(trunk * c0, 0, trunk * s0, 0);
    corner(trunk * c0, _trunkHeight, trunk * s0, 0);
    corner(trunk * c1, _trunkHeight, trunk * s1, 0);
    for (const auto& tier : tiers) {
      corner(tier[1] * c0, tier[0], tier[1] * s0, 1);
      corner(0, tier[2], 0, 1);
      corner(tier[1] * c1, tier[0], tier[1] * s1, 1);
    }
  }
  // The discs under the cones, facing down: fans from the first corner of the ring.
  for (const auto& tier : tiers) {
    auto ring = [&](int _s, float* _x, float* _z) {
      const float a = 2 * pi * float(_s) / float(_sides);
      *_x = tier[1] * std::cos(a);
      *_z = tier[1] * std::sin(a);
    };
    float x0, z0, x1, z1, x2, z2;
    ring(0, &x0, &z0);
    for (int s = 1; s + 1 < _sides; ++s) {
      ring(s, &x1, &z1);
      ring(s + 1, &x2, &z2);
      corner(x0, tier[0], z0, 1);
      corner(x1, tier[0], z1, 1);
      corner(x2, tier[0], z2, 1);
    }
  }
  geometry_source_c source(std::string(_name) + " mesh");
  source.setFormat(vertex_format_c(1, 0, 0, 0, 1));
  source.addMesh(mesh);
  auto* tree = new geom_object_c(_name);
  model_c* model = tree->addModel(new model_c(_name, source, false, false));
  surface_c* surface = tree->addSurface(new surface_c(_name));
  surface->setShader(TREE_EFFECT);
  model->setSurface(0, surface);
  return tree;
}

// A small plant of _blades crossed blades, _height tall, with no effect of its own (a garden
// gives its template the garden's effect).
inline geom_object_c* makePlant(const char* _name, int _blades, float _height)
{
  auto mesh = boost::shared_ptr<q7e::mesh_c>(new q7e::mesh_c(PRIMITIVE_TRIANGLES));
  const float pi = 3.14159265f;
  for (int b = 0; b < _blades; ++b) {
    const float a = pi * float(b) / float(_blades);
    const vec3_c side(std::cos(a) * 0.4f, 0.0f, std::sin(a) * 0.4f);
    const vec3_c corners[4] = {-side, side, side * 0.3f + vec3_c(0, _height, 0), -side * 0.3f + vec3_c(0, _height, 0)};
    const int order[6] = {0, 1, 2, 0, 2, 3};
    for (int k : order) {
      mesh->positions.push_back(corners[k]);
      mesh->normals.push_back(vec3_c(-std::sin(a), 0.0f, std::cos(a)));
      mesh->uvs[0].push_back(vec2_c(k == 1 || k == 2 ? 1.0f : 0.0f, k >= 2 ? 1.0f : 0.0f));
    }
  }
  geometry_source_c source(std::string(_name) + " mesh");
  source.setFormat(vertex_format_c(1, 0, 1, 0, 1));
  source.addMesh(mesh);
  auto* plant = new geom_object_c(_name);
  model_c* model = plant->addModel(new model_c(_name, source, false, false));
  surface_c* surface = plant->addSurface(new surface_c(_name));
  model->setSurface(0, surface);
  return plant;
}

}  // namespace forest_scenery
