#pragma once
// Walk paths: named curves of the scenery along which units move. The curve is three key-frame
// envelopes (x, y, z offsets from the object's position) evaluated at a path parameter. Saving
// re-times the keys by arc length, so that in a file and after loading the parameter runs from 0
// at the first key to 1 at the last; in memory, while a path is edited, key i sits at time i + 1.
//
// Chunks: "name", "posi", "rota", "scal", "vksL", "vkss", "paLe", "sktg", "keIn", then three
// "enve" chunks (x, y, z), each holding one object-stream reference to an envelope.

#include <memory>

#include "content/params/editing_aid.h"
#include "content/params/parameter_object.h"

class envelope_c;

// The texts of "Key interpolation": the key shapes of an envelope, by index.
extern const char* const KEY_INTERPOLATION_ITEMS[];

class walk_path_c : public parameter_object_c {
public:
  explicit walk_path_c(renderer_c* _context = nullptr);
  ~walk_path_c() override;

  // A path with the same context, name, placement (the built scene object's when there is one),
  // clones of the three envelopes, extra parameters and own settings.
  parameter_object_c* clone() override;
  uint32_t getType() const override { return 1; }
  const char* getTypeName() const override { return "Walk Path"; }
  // Writing re-times the keys by arc length first and sets them back to 1, 2, 3 ... after; in
  // both directions the envelopes end with linear extrapolation after the last key.
  void serialize(CChunkSaver& _stream, aggregate_c* _scene, renderer_c* _context) override;
  // "Vis Key Scale", "Vis Key Step Scale", "Snap keys to ground", "Key interpolation".
  void exchangeParameters(parameter_list_c& _list, bool _apply) override;
  // Every key takes the key interpolation as its shape; the editing aid is rebuilt when the built
  // scene object lies in a scene.
  void rebuild() override;
  // Key i of every axis at time i + 1.
  void resetKeyTimes() override;
  // The editing aid in _scene: a group named after the path, becoming the built scene object, with
  // a sphere on every key, ten step spheres after each key but the last and the lines between
  // them. Any earlier aid is deleted first.
  void buildVisualisation(aggregate_c* _scene) override;

  // The object's position, and the position plus the three envelopes at _t.
  using parameter_object_c::getPosition;
  vec3_c getPosition(float _t) const;
  // The envelope of axis 0, 1 or 2 (x, y, z); null for another axis.
  envelope_c* getAxis(int _axis) const;
  // Replaces the envelope of an axis (null leaves an empty one).
  void setAxis(int _axis, envelope_c* _envelope);

  float getLength() const { return length_; }
  float getKeyScale() const { return keyScale_; }
  void setKeyScale(float _scale) { keyScale_ = _scale; }
  float getStepScale() const { return stepScale_; }
  void setStepScale(float _scale) { stepScale_ = _scale; }
  bool getSnapToGround() const { return snapToGround_; }
  void setSnapToGround(bool _snap) { snapToGround_ = _snap; }
  int32_t getKeyInterpolation() const { return keyInterpolation_; }
  void setKeyInterpolation(int32_t _shape) { keyInterpolation_ = _shape; }

  // Sets the path length and the key times of every axis from the arc length of the curve: key d
  // at (length up to key d) / (path length). A path whose keys all lie at one point has all its
  // key times 0.
  void retimeByArcLength();

private:
  uint32_t aidId_ = nextEditingAidId();  // the "%x" of the aid's names
  // Gives key d of every axis the time _times[d].
  void setKeyTimes(const std::vector<float>& _times);

  float keyScale_ = 3.0f;
  float stepScale_ = 1.0f;
  float length_ = 0.0f;
  bool snapToGround_ = false;
  int32_t keyInterpolation_ = 0;
  std::unique_ptr<envelope_c> axes_[3];
};
