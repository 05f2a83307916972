#pragma once
// The demo fighter of data/ as a LightWave scene written by the tests' own writers: each geometry
// object of the object-stream model becomes an object file of one layer, each other node a null,
// every node with a still motion at its position, rotation and scale (the flaps rest turned
// down).

#include <fstream>
#include <iomanip>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>

#include "scene/aggregate.h"
#include "scene/geom_object.h"
#include "scene/mesh.h"
#include "scene/model.h"
#include "scene/object_stream.h"
#include "tests/content/lightwave/lwo2_writer.h"
#include "tests/foundation/fs/memory_fs.h"

namespace fighter_scene {

typedef lwo2_writer_c W;

// One layer named after the object holding every triangle of its meshes, one surface.
inline std::string lightwaveObject(const geom_object_c& _object) {
  W points, polygons, tags;
  points.chunk("PNTS");
  polygons.chunk("POLS").id4("FACE");
  uint32_t base = 0;
  int faces = 0;
  for (int m = 0; m < _object.countModels(); ++m)
    for (const auto& mesh : _object.getModel(unsigned(m))->getGeometrySource().getMeshes()) {
      for (const vec3_c& p : mesh->positions) points.vec12(p);
      for (int t = 0; t < mesh->countPrimitives(); ++t) {
        polygons.u2(3);
        for (int c = 0; c < 3; ++c) polygons.vx(base + mesh->getVertexIndex(t, c));
        ++faces;
      }
      base += uint32_t(mesh->positions.size());
    }
  W ptag;
  ptag.chunk("PTAG").id4("SURF");
  for (int f = 0; f < faces; ++f) ptag.vx(uint32_t(f)).u2(0);
  std::string chunks = W().chunk("TAGS").s0("Skin").end().str();
  chunks += W().chunk("LAYR").u2(0).u2(0).vec12(0, 0, 0).s0(_object.getName()).end().str();
  chunks += points.end().str() + polygons.end().str() + ptag.end().str();
  return W::form(chunks);
}

// One key per channel: position, heading, pitch and bank in radians, scale. Nine significant
// digits, so that every float reads back as itself.
inline std::string stillMotion(const entity_c& _node) {
  const vec3_c& p = _node.getTranslation();
  const hpb_c& r = _node.getRotation();
  const vec3_c& s = _node.getScale();
  const float values[9] = {p.x, p.y, p.z, r.h, r.p, r.b, s.x, s.y, s.z};
  std::ostringstream text;
  text << std::setprecision(9) << "ObjectMotion\nNumChannels 9\n";
  for (int j = 0; j < 9; ++j)
    text << "Channel " << j << "\n{ Envelope\n  1\n  Key " << values[j] << " 0 0 0 0 0 0 0 0\n  Behaviors 1 1\n}\n";
  return text.str();
}

// Loads the demo fighter from data/ into _fs as "fighter.ent" and returns it; writes its
// LightWave twin into _fs as "demo_fighter.lws" with its object files. Null when data/ lacks it.
inline aggregate_c* writeFighterScene(memory_fs_c& _fs) {
  std::ifstream in(std::string(VO_GAME_DATA_DIR) + "/models/demo_fighter.ent", std::ios::binary);
  if (!in.good()) return nullptr;
  _fs.files["fighter.ent"] = std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  std::unique_ptr<aggregate_c> twin(loadObjectFile<aggregate_c>("fighter.ent", &_fs));
  if (!twin) return nullptr;
  std::string scene = "LWSC\n3\n\nFirstFrame 1\n";
  for (int i = 0; i < twin->countObjects(); ++i) {
    null_object_c* node = twin->getObject(i);
    if (auto* geometry = dynamic_cast<geom_object_c*>(node)) {
      _fs.files[node->getName() + ".lwo"] = lightwaveObject(*geometry);
      scene += "LoadObjectLayer 1 Objects/" + node->getName() + ".lwo\n";
    } else {
      scene += "AddNullObject " + node->getName() + "\n";
    }
    scene += stillMotion(*node);
  }
  _fs.files["demo_fighter.lws"] = scene;
  return twin.release();
}

}  // namespace fighter_scene
