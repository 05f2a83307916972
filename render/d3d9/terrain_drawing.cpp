// Terrain patches: the precompiled terrain shaders when all four colour maps are in use and the
// device has the pixel shader, else fixed-function stages; lit patches take the two nearest
// diffuse point lights in range.
#include <algorithm>

#include "render/d3d9/d3d_mesh.h"
#include "render/d3d9/d3d_renderer.h"
#include "render/d3d9/frame_targets.h"
#include "render/d3d9/geometry_drawing.h"
#include "render/d3d9/precompiled_shaders.h"
#include "render/geometry_source.h"
#include "scene/camera.h"
#include "scene/mesh.h"
#include "scene/model.h"
#include "scene/scene.h"
#include "scene/terrain.h"
#include "scene/texture_map.h"

namespace {

using op_t = d3d_setup_c::texture_op_c;

constexpr int TERRAIN_PAIR = 8;
constexpr int TERRAIN_PIXEL_SHADER = 1;
constexpr int LIT_TERRAIN_PIXEL_SHADER = 2;

const char* const COORD_MATRICES[4] = {"coord_matrix", "coord_matrix_y", "coord_matrix_x", "coord_matrix_z"};
const char* const SAMPLERS[4] = {"image", "image_y", "image_x", "image_z"};


mat4x4_c mapTransform(map_c* _map) {
  const mat4x3_c* transform = _map ? _map->getTransformation() : nullptr;
  if (transform)
    return mat4x4_c(*transform);
  mat4x4_c identity;
  identity.setIdentity();
  return identity;
}

// The detail maps whose blend weight is zero at the vertices _vertices of the mesh, and so zero
// everywhere between them too. The weights come from the vertex colour (x red, y green, z blue),
// or, for the terrain vertex shader, from the squares of the scaled unit normal, zero where the
// normal's component is zero (a normal of no length gives no weights and leaves out nothing).
template <typename vertices_t>
int unweightedDetailMaps(const q7e::mesh_c& _mesh, bool _fromNormals, const vertices_t& _vertices) {
  bool x = false, y = false, z = false;
  if (_fromNormals) {
    for (uint32_t v : _vertices) {
      const vec3_c& n = _mesh.normals[v];
      if (n.x == 0.0f && n.y == 0.0f && n.z == 0.0f)
        return 0;
      x = x || n.x != 0.0f;
      y = y || n.y != 0.0f;
      z = z || n.z != 0.0f;
    }
  } else {
    uint32_t any = 0;
    for (uint32_t v : _vertices)
      any |= _mesh.colors[v];
    x = (any & 0xFF0000u) != 0;
    y = (any & 0x00FF00u) != 0;
    z = (any & 0x0000FFu) != 0;
  }
  return (x ? 0 : TERRAIN_MAP_X) | (y ? 0 : TERRAIN_MAP_Y) | (z ? 0 : TERRAIN_MAP_Z);
}

// The vertex mesh of batch _mesh when it carries the weights' source for every vertex, else null.
const q7e::mesh_c* weightedMesh(const geometry_source_c& _source, int _mesh, bool _fromNormals) {
  const geometry_source_c::mesh_list_t& meshes = _source.getMeshes();
  if (_mesh < 0 || size_t(_mesh) >= meshes.size() || !meshes[size_t(_mesh)])
    return nullptr;
  const q7e::mesh_c& mesh = *meshes[size_t(_mesh)];
  const size_t count = _fromNormals ? mesh.normals.size() : mesh.colors.size();
  return count != 0 && count == mesh.positions.size() ? &mesh : nullptr;
}

// A counting range over every vertex of a mesh.
struct all_vertices_s {
  struct iterator_s {
    uint32_t v;
    uint32_t operator*() const { return v; }
    iterator_s& operator++() {
      ++v;
      return *this;
    }
    bool operator!=(const iterator_s& _other) const { return v != _other.v; }
  };
  uint32_t count;
  iterator_s begin() const { return {0}; }
  iterator_s end() const { return {count}; }
};

// The terrain vertex shader's fog constant for the fog record _fog (null: none), with the limits
// the fixed-function fog states take: (start, end, density, formula).
vec4_c terrainFog(const fog_c* _fog) {
  if (!_fog || _fog->mode == 0)
    return vec4_c(0.0f, 0.0f, 0.0f, 0.0f);
  if (_fog->mode == 2 || _fog->mode == 3)
    return vec4_c(0.0f, 0.0f, std::max(0.0f, std::min(1.0f, _fog->density)), float(_fog->mode));
  const float start = std::max(_fog->start, 0.0f);
  return vec4_c(start, std::max(_fog->end, start), 0.0f, 1.0f);
}

}  // namespace

void d3d_drawers_c::drawTerrain(scene_c* _scene, camera_c* _camera, const vec4_c* _clipPlane, null_object_c* _node,
                                const render_options_c& _options) {
  terrain_c* terrain = static_cast<terrain_c*>(_node);
  model_c* model = terrain->getModel();
  if (!model)
    return;
  d3d_mesh_c* mesh = dynamic_cast<d3d_mesh_c*>(model->flush().get());
  if (!mesh)
    return;

  // Lights: the two nearest diffuse point lights whose range reaches the patch.
  terrain_light_s lights[2];
  int taken = 0;
  if (terrain->isLightingEnabled() && !frame_.getLights().pointLights.empty()) {
    const aa_box_c& box = terrain->getBoundingBox();
    taken = frame_.getLights().chooseTerrainLights(box.min, box.max, lights);
  }
  const bool lit = taken > 0;
  const bool pixelPath =
      terrain->countColorMaps() == 4 && renderer_.getInfo().supportsPixelShader(1, lit ? 4 : 1);
  // The terrain pixel shaders take their blend weights from the vertex colour. A model built for
  // lighting has normals instead of colours: with no light in range it is drawn through the lit
  // vertex shader, which makes the weights from the normals, with no lights, and the unlit pixel
  // shader, so that it looks as the same ground built unlit, fog included: the vertex shader
  // gives the fog factor the fixed-function stages would.
  const vertex_format_c& format = mesh->getSource().getFormat();
  const bool weightsFromNormals = pixelPath && !lit && !format.colors && format.normal;
  const bool shaded = lit || weightsFromNormals;
  const bool depthTest = _scene->isDepthTestEnabled() && terrain->isDepthTestEnabled();
  const fog_c* fog = terrain->isAffectedByFog() && !lit ? &_scene->getFog() : nullptr;
  const mat4x4_c& viewProjection = _camera->getViewProjectionMatrix();

  d3d_setup_c& setup = beginUnlitDraw(_options);

  mat4x3_c identity;
  identity.setIdentity();
  setup.setWorld(0, identity);
  setup.setNormalize(false);
  setup.setCullMode(_options.mirrored ? d3d9::CULL_CW : d3d9::CULL_CCW);
  setup.setClipping(true);
  setup.setClipPlanes(_clipPlane, _clipPlane ? 1 : 0, shaded ? &viewProjection : nullptr);
  setup.setDepth(depthTest, true, d3d9::CMP_LESSEQUAL);
  setup.setAlphaTest(false);
  setup.setBlend(false);
  setup.setFog(fog, false);
  setup.setStreams(mesh->getIndexBuffer(), mesh->getVertexBuffer(), uint32_t(mesh->getStride()));
  setup.setVertexFormat(shaded ? TERRAIN_PAIR : 0, &format, nullptr, mesh->isSoftware());

  if (shaded) {
    setup.setVertexShaderConstant(TERRAIN_PAIR, "projection", viewProjection);
    setup.setVertexShaderConstant(TERRAIN_PAIR, "detail_strength", terrain->getDetailStrength(), 1.0f);
    for (int slot = 0; slot < 4; ++slot)
      setup.setVertexShaderConstant(TERRAIN_PAIR, COORD_MATRICES[slot], mapTransform(terrain->getColorMap(slot)));
    const char* const names[2][4] = {{"light_pos_1", "light_range_1", "light_atten_1", "light_color_1"},
                                     {"light_pos_2", "light_range_2", "light_atten_2", "light_color_2"}};
    for (int i = 0; i < 2; ++i) {
      const terrain_light_s& l = lights[i];
      setup.setVertexShaderConstant(TERRAIN_PAIR, names[i][0], l.position, 1.0f);
      setup.setVertexShaderConstant(TERRAIN_PAIR, names[i][1], l.range);
      setup.setVertexShaderConstant(TERRAIN_PAIR, names[i][2], l.attenuation, 1.0f);
      setup.setVertexShaderConstant(TERRAIN_PAIR, names[i][3], vec3_c(l.color.r, l.color.g, l.color.b), 1.0f);
    }
    setup.setVertexShaderConstant(TERRAIN_PAIR, "fog_eye", _camera->getWorldPosition(), 1.0f);
    setup.setVertexShaderConstant(TERRAIN_PAIR, "fog", terrainFog(fog));
  }

  // Unlit coordinates come from the camera-space position, carried back to world space and
  // through the map's own transformation.
  const mat4x4_c cameraWorld(_camera->getWorldTransformation());
  const int limit = static_cast<int>(renderer_.getInfo().maxTextureStages());
  auto bindMap = [&](int _stage, map_c* _map, const op_t& _color, const op_t& _alpha) {
    const screen_texture_s texture = screenTextureOf(_map->getTexture(0.0f));
    if (shaded) {
      setup.setTextureStage(_stage, _color, _alpha, texture.texture, _stage);
    } else {
      const mat4x4_c matrix = cameraWorld * mapTransform(_map);
      setup.setTextureStage(_stage, _color, _alpha, texture.texture, d3d9::TSS_TCI_CAMERASPACEPOSITION, &matrix,
                            false);
    }
  };

  // The patch's vertex batch and the index batch of its seam type.
  const std::vector<mesh_batch_c>& batches = mesh->getBatches();
  const int vertexBatch = terrain->meshIndex, indexBatch = terrain->getSeamType();
  const bool drawable = mesh->getVertexBuffer() && mesh->getIndexBuffer() && vertexBatch >= 0 && indexBatch >= 0 &&
                        size_t(vertexBatch) < batches.size() && size_t(indexBatch) < batches.size() &&
                        batches[size_t(vertexBatch)].type != mesh_batch_c::EMPTY &&
                        batches[size_t(indexBatch)].primitiveCount > 0;

  const int pixelShader = lit ? LIT_TERRAIN_PIXEL_SHADER : TERRAIN_PIXEL_SHADER;
  const grouped_triangles_c* grouped = nullptr;
  if (pixelPath) {
    setup.setShading(true);
    setup.setColorVertex(true);
    // The patch's triangles grouped by the detail maps of no weight at their three corners, each
    // group drawn without sampling those maps: a slope beside flat ground samples its side maps
    // only where it rises. Grouped once per patch and seam type, then kept with the mesh.
    const q7e::mesh_c* weighted = weightedMesh(mesh->getSource(), vertexBatch, shaded);
    grouped = weighted && drawable
                  ? mesh->groupTriangles(vertexBatch, indexBatch, shaded ? 1 : 0,
                                         [&](uint32_t _a, uint32_t _b, uint32_t _c) {
                                           const uint32_t corners[3] = {_a, _b, _c};
                                           return unweightedDetailMaps(*weighted, shaded, corners);
                                         })
                  : nullptr;
    // Detail maps of no weight anywhere on the patch are not sampled. Grouped triangles choose
    // the shader per group below: the first group's is taken now, which saves looking through
    // every vertex of the patch each frame.
    int unweighted = 0;
    if (grouped && !grouped->groups.empty())
      unweighted = grouped->groups.front().key;
    else if (weighted)
      unweighted = unweightedDetailMaps(*weighted, shaded, all_vertices_s{uint32_t(weighted->positions.size())});
    setup.setTerrainPixelShader(pixelShader, unweighted);
    for (int slot = 0; slot < 4; ++slot) {
      map_c* map = terrain->getColorMap(slot);
      bindMap(slot, map, op_t::disabled(), op_t::disabled());
      setup.setPixelSampler(TERRAIN_PIXEL_SHADER, SAMPLERS[slot], map->isMipmapping(), map->isLinearFiltering(),
                            map->isWrapping());
    }
    setup.setTextureStage(4, op_t::disabled(), op_t::disabled(), nullptr);
  } else {
    setup.setShading(lit);
    setup.setColorVertex(lit);
    setup.setPixelShader(0);
    int stage = 0;
    map_c* first = terrain->getColorMap(0);
    map_c* second = terrain->getColorMap(1);
    struct entry_s {
      map_c* map;
      op_t color, alpha;
    } entries[3] = {
        {first, op_t::of(d3d9::TOP_SELECTARG1, d3d9::TA_TEXTURE, d3d9::TA_CURRENT),
         op_t::of(d3d9::TOP_SELECTARG1, d3d9::TA_TEXTURE, d3d9::TA_CURRENT)},
        {second, op_t::of(d3d9::TOP_MODULATE2X, d3d9::TA_TEXTURE, d3d9::TA_CURRENT),
         op_t::of(d3d9::TOP_MODULATE2X, d3d9::TA_TEXTURE, d3d9::TA_CURRENT)},
        {lit ? first : nullptr, op_t::of(d3d9::TOP_MULTIPLYADD, d3d9::TA_TEXTURE, d3d9::TA_SPECULAR),
         op_t::of(d3d9::TOP_SELECTARG1, d3d9::TA_CURRENT, d3d9::TA_CURRENT)},
    };
    for (const entry_s& e : entries) {
      if (!e.map || stage >= limit)
        continue;
      bindMap(stage, e.map, e.color, e.alpha);
      setup.setSamplerFilter(stage, e.map->isMipmapping(), e.map->isLinearFiltering(), e.map->isWrapping());
      ++stage;
    }
    if (stage < 8)
      setup.setTextureStage(stage, op_t::disabled(), op_t::disabled(), nullptr);
  }

  if (!drawable)
    return;
  const mesh_batch_c& vertices = batches[size_t(vertexBatch)];
  const mesh_batch_c& indices = batches[size_t(indexBatch)];
  if (grouped) {
    setup.setStreams(grouped->indices, mesh->getVertexBuffer(), uint32_t(mesh->getStride()));
    for (const triangle_group_c& group : grouped->groups) {
      setup.setTerrainPixelShader(pixelShader, group.key);
      renderer_.getDevice()->DrawIndexedPrimitive(d3d9::primitive_e(vertices.type), vertices.firstVertex, 0,
                                                   uint32_t(vertices.vertexCount), uint32_t(group.firstIndex),
                                                   uint32_t(group.primitiveCount));
    }
    return;
  }
  renderer_.getDevice()->DrawIndexedPrimitive(d3d9::primitive_e(vertices.type), vertices.firstVertex, 0,
                                               uint32_t(vertices.vertexCount), uint32_t(indices.firstIndex),
                                               uint32_t(indices.primitiveCount));
}
