// The classes an object-stream file may hold, in registration order. Each creator makes a default
// object (name "(unnamed)", channel 0).
#include "scene/animation.h"
#include "scene/controller.h"
#include "scene/entity.h"
#include "scene/material.h"
#include "scene/mesh.h"
#include "scene/null_object.h"
#include "scene/shader.h"
#include "scene/texture_map.h"
#include "scene/object_stream.h"
#include "scene/camera.h"
#include "scene/light.h"
#include "scene/geom_object.h"
#include "scene/rigged_object.h"
#include "scene/scene.h"
#include "scene/emitter.h"
#include "scene/sprite.h"

namespace {

// Instantiated once per registered class, so the table below can hold plain function pointers. T
// must be concrete, constructible without arguments (a defaulted name, as in sprite_c, is enough)
// and derived from stream_entry_c. The object comes from new and nothing here deletes it, so it
// passes to the caller.
template <class T>
void* create() {
  // The inner cast fixes which address the void pointer carries: that of the stream_entry_c base,
  // which may differ from the address of the T. Code that gets the pointer back must therefore
  // cast it to stream_entry_c first, not straight to T.
  return static_cast<void*>(static_cast<stream_entry_c*>(new T()));
}

}  // namespace

void registerObjectClasses(ifs_file_c& _in) {
  _in.registerClass(fourCC("CTRL"), &create<controller_c>);
  _in.registerClass(fourCC("ANIM"), &create<animation_c>);
  _in.registerClass(fourCC("ENVL"), &create<envelope_c>);
  _in.registerClass(fourCC("ENTT"), &create<entity_c>);
  _in.registerClass(meshClassId, &create<q7e::mesh_c>);
  _in.registerClass(fourCC("NULL"), &create<null_object_c>);
  // The trailing space is part of the tag and fills its fourth character.
  _in.registerClass(fourCC("MAP "), &create<map_c>);
  _in.registerClass(fourCC("STIL"), &create<still_map_c>);
  _in.registerClass(fourCC("SQNT"), &create<sequent_map_c>);
  _in.registerClass(fourCC("SHDR"), &create<shader_c>);
  _in.registerClass(fourCC("MTRL"), &create<material_c>);
  _in.registerClass(fourCC("SURF"), &create<surface_c>);
  // Cameras, lights, groups, geometry and skinned objects.
  _in.registerClass(fourCC("PROJ"), &create<projector_c>);
  _in.registerClass(fourCC("CMRA"), &create<camera_c>);
  _in.registerClass(fourCC("LGHT"), &create<light_c>);
  _in.registerClass(fourCC("AGGR"), &create<aggregate_c>);
  _in.registerClass(fourCC("SCNE"), &create<scene_c>);
  _in.registerClass(modelClassId, &create<model_c>);
  _in.registerClass(fourCC("GEOM"), &create<geom_object_c>);
  _in.registerClass(fourCC("BONE"), &create<bone_c>);
  _in.registerClass(fourCC("RIGG"), &create<rigged_object_c>);
  _in.registerClass(rigAnimationClassId, &create<rig_animation_c>);
  _in.registerClass(rigTrackClassId, &create<rig_track_c>);
  // Particle emitters, sprites and flares (terrains are never streamed).
  _in.registerClass(fourCC("EMIT"), &create<emitter_c>);
  // The tag must equal what sprite_c::getClassId returns.
  _in.registerClass(fourCC("SPRT"), &create<sprite_c>);
  // A flare is also a sprite but needs its own entry, since create<sprite_c> would make an object
  // without the flare's members.
  _in.registerClass(fourCC("FLRE"), &create<flare_c>);
}
