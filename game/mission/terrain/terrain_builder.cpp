/*
 * Turns placed patches and roads into geometry objects cut from the terrain's own triangles. For a
 * registered part that has a model, a terrain_cut_c collects the triangles under the patch or road
 * once per level of detail; addObject() then reduces these meshes, wraps them in models and hands
 * the object to the scene. Parts must be registered before building, since only those in the table
 * at that time are cut. Objects stay in built_ until clear() takes them out of the scene and
 * deletes them, while counter_ keeps on numbering.
 */
#include "game/mission/terrain/terrain_builder.h"

#include <algorithm>
#include <iostream>
#include <memory>

#include <boost/shared_ptr.hpp>

#include "app/object/app_object.h"
#include "content/params/walk_path.h"
#include "foundation/script/loading_progress.h"
#include "foundation/text/string.h"
#include "game/mission/state_game.h"
#include "game/mission/terrain/mesh_reducer.h"
#include "render/geometry_source.h"
#include "scene/geom_object.h"
#include "scene/material.h"
#include "scene/model.h"
#include "scene/scene.h"
#include "scene/shader.h"
#include "scene/terrain.h"

namespace {

bool staticsHidden()
{
  const app_c* app = app_c::getInstance();
  return app && app->getSettings().debug.noStatics;
}

}  // namespace

size_t terrain_builder_c::reducedVertices(size_t _vertices, int _lod)
{
  // With a lod of 4, 2000 vertices become 500, while 600 would give 150 and are held at 300.
  // Returning early for a lod of 1 or less also keeps zero and negative values out of the
  // division.
  if (_lod <= 1 || _vertices <= REDUCE_ABOVE) return _vertices;
  return std::min(_vertices, std::max(_vertices / size_t(_lod), size_t(MIN_REDUCED)));
}

// Looked up on each call, not stored; the result can be null, so callers test it.
state_game_c* terrain_builder_c::level() const { return level_ ? level_ : state_game_c::instance; }

void terrain_builder_c::buildPatch(const placed_patch_s& _patch)
{
  const patch_definition_s& d = _patch.definition;
  // Written as a negated comparison so that NaN is refused along with zero and negative sizes; the
  // projection divides by both.
  if (!(d.width > 0.0f) || !(d.height > 0.0f)) {
    std::clog << formatString(BAD_PATCH_LOG, d.name.c_str());
    return;
  }
  const vec3_c& c = _patch.position;
  // A patch lying across two parts becomes two objects, each with its own number and meshes.
  for (terrain_c* part : parts_.getBuildParts()) {
    if (!part->getModel()) continue;
    terrain_cut_c cut;
    cut.setPatch(c, d.width, d.height, _patch.rotation, d.alt_lm, d.detail_scale);
    if (!cut.meetsRegion(part->getBoundingBox())) continue;
    terrain_output_s meshes[LEVELS_OF_DETAIL];
    for (int lod = 0; lod < LEVELS_OF_DETAIL; ++lod) {
      cut.collect(*part, lod, meshes[lod]);
      addLoadingProgress(PROGRESS_PER_LOD);
    }
    object_s object;
    object.name = formatString(PATCH_NAME, counter_, d.name.c_str(), double(c.x), double(c.y), double(c.z),
                               double(d.width), double(d.height));
    for (int lod = 0; lod < LEVELS_OF_DETAIL; ++lod)
      object.modelNames.push_back(formatString(PATCH_LOD_NAME, counter_, lod, d.name.c_str(), double(c.x), double(c.y),
                                               double(c.z), double(d.width), double(d.height)));
    object.effect = d.fx;
    object.maps = {d.color1, d.color2, d.detail_map};
    // alt_lm has already gone into the cut, where it selects the texture projection; alt_lm2 is
    // the one that picks the light map.
    object.alternativeLightMap = d.alt_lm2;
    object.lod = d.lod;
    addObject(object, meshes);
  }
}

void terrain_builder_c::buildRoad(const road_definition_s& _road, const walk_path_c& _path)
{
  if (!(_road.width > 0.0f) || !(_road.v_scale > 0.0f)) {
    std::clog << formatString(BAD_ROAD_LOG, _road.name.c_str());
    return;
  }
  const float length = _path.getLength();
  for (terrain_c* part : parts_.getBuildParts()) {
    if (!part->getModel()) continue;
    // Made anew for each part but kept over all its chunks, because it carries the last corners
    // and direction from one chunk to the next.
    road_strip_s strip;
    strip.pointAt = [&_path, length](float _distance) {
      return _path.getPosition(length > 0.0f ? _distance / length : 0.0f);
    };
    strip.length = length;
    strip.width = _road.width;
    strip.vScale = _road.v_scale;
    strip.ccw = _road.ccw;
    terrain_cut_c cut;
    const aa_box_c partBox = part->getBoundingBox();
    float start = 0.0f;
    // On a straight road 5000 long the chunks run 0 to 1999, 1999 to 3998 and 3998 to 5000. A bend
    // may carry a chunk past its nominal end, so the next one starts at the distance returned.
    while (start < length) {
      terrain_output_s meshes[LEVELS_OF_DETAIL];
      const float end = strip.buildChunk(start, cut, [&](terrain_cut_c& _quad) {
        // A quad beside the part collects nothing, but its levels of detail count as loaded.
        const bool meets = _quad.meetsRegion(partBox);
        for (int lod = 0; lod < LEVELS_OF_DETAIL; ++lod) {
          if (meets) _quad.collect(*part, lod, meshes[lod]);
          addLoadingProgress(PROGRESS_PER_LOD);
        }
      });
      // Has to come before addObject(), which reduces the meshes and moves them away.
      for (terrain_output_s& mesh : meshes) fadeRoadEnds(mesh.mesh, _road.fadeout, length, _road.v_scale);
      object_s object;
      object.name = formatString(ROAD_NAME, counter_, _road.name.c_str(), double(_road.width), double(_road.v_scale));
      for (int lod = 0; lod < LEVELS_OF_DETAIL; ++lod)
        object.modelNames.push_back(formatString(ROAD_LOD_NAME, counter_, lod, _road.name.c_str(), double(_road.width),
                                                 double(_road.v_scale)));
      object.effect = _road.fx;
      object.maps = {_road.color1, _road.color2};
      object.alternativeLightMap = _road.alt_lm;
      object.lod = _road.lod;
      object.road = &_road;
      object.roadLength = length;
      addObject(object, meshes);
      // A chunk that made no headway would otherwise repeat forever.
      if (!(end > start)) break;
      start = end;
    }
  }
}

void terrain_builder_c::addObject(const object_s& _object, terrain_output_s (&_meshes)[LEVELS_OF_DETAIL])
{
  std::unique_ptr<geom_object_c> object(new geom_object_c(_object.name.c_str()));
  // The unique_ptr owns the surface until addSurface() has returned, so an exception on the way
  // doesn't leak it; the models below are handled the same way.
  std::unique_ptr<surface_c> made(new surface_c(_object.name.c_str()));
  surface_c* surface = object->addSurface(made.get());
  made.release();
  // The surface stays lit as it is made. The object keeps its depth test like every object of the
  // scene, so that a hill hides a road behind it; the patch effect pulls the patch toward the eye
  // to win over the ground it lies on.
  if (!_object.effect.empty()) surface->setShader(_object.effect.c_str());
  // Colour map 1 in slot 0; the others, when named, in the next free slots.
  int slot = 0;
  // With the second name empty and the third set, the third map lands in slot 1, not 2.
  for (size_t i = 0; i < _object.maps.size(); ++i)
    if (i == 0 || !_object.maps[i].empty()) surface->setColorMap(slot++, _object.maps[i].c_str());

  for (int lod = 0; lod < LEVELS_OF_DETAIL; ++lod) {
    q7e::mesh_c& mesh = _meshes[lod].mesh;
    const size_t vertices = mesh.positions.size();
    const size_t target = reducedVertices(vertices, _object.lod);
    if (target < vertices) mesh_reducer_c().reduce(mesh, int(target));
    geometry_source_c source(_object.modelNames[size_t(lod)]);
    source.setFormat(vertex_format_c(1, 0, 0, 1, 2));
    // Moves the geometry out, so the caller's meshes can't be used after this call.
    source.addMesh(boost::shared_ptr<q7e::mesh_c>(new q7e::mesh_c(std::move(mesh))));
    std::unique_ptr<model_c> model(new model_c(_object.modelNames[size_t(lod)].c_str(), source, false, false));
    // The ranges join end to end: 0 to 2000, 2000 to 4000 and 4000 to 6000.
    model->setLODDistance(LOD_DISTANCE * float(lod), LOD_DISTANCE * float(lod + 1));
    model_c* held = object->addModel(model.get());
    model.release();
    held->setSurface(0, surface);
  }

  state_game_c* game = level();
  if (shader_c* shader = surface->getShader()) {
    if (game) {
      const light_map_s& light = game->getContent().lightMap;
      if (!light.name.empty()) {
        shader->setParameter("trn_minimum", vec3_c(light.minX, 0, light.minZ));
        shader->setParameter("trn_maximum", vec3_c(light.maxX, 1, light.maxZ));
        // Holds the reciprocal of the light map's extent: a map from x = -1000 to 3000 gives 1 /
        // 4000 = 0.00025.
        shader->setParameter("trn_scale", vec3_c(1.0f / (light.maxX - light.minX), 1, 1.0f / (light.maxZ - light.minZ)));
        // Falls back to the first light map when the level names no second one.
        const bool second = _object.alternativeLightMap && !light.secondName.empty();
        shader->setParameter("light_map", (second ? light.secondName : light.name).c_str());
      }
    }
    if (const road_definition_s* road = _object.road) {
      // The reciprocal of v at the road's end: length 1000 with v_scale 50 ends at v = 20 and
      // gives 0.05. The length is above 0 here, as buildRoad() makes no chunk otherwise.
      shader->setParameter("max_vscale", road->v_scale / _object.roadLength);
      shader->setParameter("waves_speed", road->waves_speed);
      shader->setParameter("waves_speed2", road->waves_speed2);
      shader->setParameter("waves_phase", road->waves_phase);
      shader->setParameter("waves_offset", road->waves_offset);
      shader->setParameter("waves_scaling", road->waves_scaling);
      shader->setParameter("waves_scale_factor", road->waves_scale_factor);
      shader->setParameter("threshold", road->threshold);
    }
  }
  // The setting is read once per object, while it is being built.
  object->setVisibility(!staticsHidden());
  ++counter_;
  geom_object_c* built = object.release();
  // Listed even when there is no scene, so that clear() still deletes it.
  built_.push_back(built);
  if (game && game->getScene()) game->getScene()->addObject(built);
}

void terrain_builder_c::clear() noexcept
{
  parts_.clear();
  if (built_.empty()) return;
  state_game_c* game = level();
  scene_c* scene = game ? game->getScene() : nullptr;
  for (geom_object_c* object : built_) {
    // Removal comes before the delete, so the scene isn't left holding a pointer to a dead object.
    if (scene) scene->removeObject(object);
    delete object;
  }
  built_.clear();
}
