#pragma once
// Parameter objects: the editor-style objects of hand-placed scenery (walk paths, placements,
// control points, terrain, gardens, forests, flares, sprites, emitters). Each has a name, a
// placement, its own settings (held in fields, stored as chunks and offered to a parameter list
// under display names), an owned list of extra parameters, optional animated channels, and one
// scene object of the scene graph that it builds from its settings.

#include <cstdint>
#include <memory>
#include <vector>

#include "content/params/parameter.h"
#include "foundation/math/euler.h"
#include "foundation/math/vector.h"
#include "foundation/text/string.h"

class CChunkSaver;
class aggregate_c;
class animation_c;
class entity_c;
class envelope_c;
class renderer_c;

// One animated member of a parameter object: an envelope whose channel id names the member it
// drives in the scene graph, the channel's name (the object's name and a suffix) and the driven
// float field of the object.
struct parameter_channel_s {
  parameter_channel_s(const string_c& _name, int _channel, float* _member);
  ~parameter_channel_s();
  parameter_channel_s(const parameter_channel_s&) = delete;
  parameter_channel_s& operator=(const parameter_channel_s&) = delete;

  std::unique_ptr<envelope_c> envelope;
  string_c name;
  float* member;
};

class parameter_object_c {
public:
  // The renderer context is not owned; it may be null and is handed on to clones.
  explicit parameter_object_c(renderer_c* _context = nullptr);
  parameter_object_c(const parameter_object_c&) = delete;
  parameter_object_c& operator=(const parameter_object_c&) = delete;

  // Pushes the member of channel _index to the built scene object: position, rotation or scale.
  virtual void applyChannel(int _index);
  // Deletes the channels, the built scene object and the extra parameters.
  virtual ~parameter_object_c();
  // A new object of the same class; null here.
  virtual parameter_object_c* clone();
  // Replaces the channels by the nine of position, rotation and scale, each with one key at time
  // 0 holding the member's current value.
  virtual void createChannels();
  // Adds to the target a clone of the envelope of every exported channel that has two keys or
  // more, keeping its channel id; here the nine base channels.
  virtual void exportChannels(animation_c* _target);
  // The type id of the scene file (0 names no class) and the display name of the class.
  virtual uint32_t getType() const { return 0; }
  virtual const char* getTypeName() const { return "Unknown"; }
  // Moves the local time on and drives every channel with two keys or more; a member whose value
  // changes is applied (applyChannel).
  virtual void advanceTime(float _dt);
  // Writes or reads the object's chunks: "name", "posi", "rota", "scal", "prms". Before writing,
  // the placement is taken back from the built scene object, so that moves made on it are kept.
  virtual void serialize(CChunkSaver& _stream, aggregate_c* _scene, renderer_c* _context);
  // _apply false: the list is emptied, then describes the own settings. _apply true: the settings
  // are read from the list, then rebuilt. Nothing here.
  virtual void exchangeParameters(parameter_list_c& _list, bool _apply);
  // Applies the own settings to the built scene object; nothing here.
  virtual void rebuild() {}
  virtual void resetKeyTimes() {}
  // Per-frame update around a camera; here the statistics counters are cleared.
  virtual void update(entity_c* _camera);
  // Builds an editing aid in the scene; nothing here.
  virtual void buildVisualisation(aggregate_c* _scene) {}
  virtual void setVisible(bool _visible) {}

  renderer_c* getContext() const { return context_; }
  const string_c& getName() const { return name_; }
  void setName(const char* _name) { name_ = _name; }
  const vec3_c& getPosition() const { return position_; }
  void setPosition(const vec3_c& _position) { position_ = _position; }
  const hpb_c& getRotation() const { return rotation_; }
  void setRotation(const hpb_c& _rotation) { rotation_ = _rotation; }
  const vec3_c& getScale() const { return scale_; }
  void setScale(const vec3_c& _scale) { scale_ = _scale; }
  float getLocalTime() const { return localTime_; }
  parameter_list_c& getParameters() { return parameters_; }
  const parameter_list_c& getParameters() const { return parameters_; }
  int getStatistic(int _index) const { return _index == 0 ? statistics_[0] : statistics_[1]; }

  // The built scene object, owned; null until built.
  entity_c* getSceneObject() const { return sceneObject_; }
  // Deletes the current scene object and owns the new one.
  void setSceneObject(entity_c* _object);
  // Hands the scene object over to the caller (the object has none afterwards).
  entity_c* detachSceneObject();

  int countChannels() const { return static_cast<int>(channels_.size()); }
  // Null past the end.
  parameter_channel_s* getChannel(int _index) const;

protected:
  // Appends a channel with one key at time 0 holding the member's value.
  void addChannel(const char* _suffix, int _channel, float* _member);
  // exportChannels for the channel ids that _exported accepts.
  void exportChannelsIf(animation_c* _target, bool (*_exported)(int _channel));
  // "Position", "Rotation#R" (degrees in the list) and, with _scale, "Scale".
  void exchangePlacement(parameter_list_c& _list, bool _apply, bool _scale);
  // The base chunks of serialize, without the take-back from the scene object.
  void serializePlacement(CChunkSaver& _stream);
  // Places a scene object by the object's position, rotation and scale.
  void placeSceneObject(entity_c& _object) const;
  // Gives _clone a clone of the built scene object (none when there is none) and this object's
  // position, rotation and scale.
  void clonePlacementTo(parameter_object_c& _clone) const;
  // The clone of settings: the extra parameters are copied into _clone, then the own settings go
  // through a parameter list into it (which rebuilds it).
  void copySettingsTo(parameter_object_c& _clone);

  int statistics_[2] = {0, 0};
  renderer_c* context_;
  string_c name_;
  entity_c* sceneObject_ = nullptr;
  vec3_c position_{0.0f, 0.0f, 0.0f};
  hpb_c rotation_{0.0f, 0.0f, 0.0f};
  vec3_c scale_{1.0f, 1.0f, 1.0f};
  std::vector<std::unique_ptr<parameter_channel_s>> channels_;
  float localTime_ = 0.0f;
  parameter_list_c parameters_;
};
