#include "content/params/walk_path.h"

#include <cmath>
#include <memory>
#include <string>
#include <functional>

#include "content/params/chunk_values.h"
#include "content/params/parameter_exchange.h"
#include "foundation/text/string.h"
#include "render/renderer.h"
#include "scene/geom_object.h"
#include "scene/mesh.h"
#include "scene/aggregate.h"
#include "scene/controller.h"
#include "scene/scene.h"

const char* const KEY_INTERPOLATION_ITEMS[] = {"TCB Spline",    "Hermit Spline",  "Bezier Spline",
                                               "Linear Spline", "Stepped Spline", nullptr};

namespace {

const char* const AXIS_NAMES[3] = {"path0", "path1", "path2"};
const float FLOAT_RANGE = 3.4028235e38f;
// Samples per key interval when the curve is measured.
const int ARC_SAMPLES = 100;

// A copy of the envelope whose key k is _change(k, key); the keys stay in time order, keys of one
// time in their old order.
envelope_c* changedKeys(const envelope_c& _source, const std::function<void(size_t, envelope_key_c&)>& _change) {
  std::unique_ptr<envelope_c> copy(new envelope_c(_source.getName().c_str(), _source.getChannel()));
  copy->setPreBehaviour(_source.getPreBehaviour());
  copy->setPostBehaviour(_source.getPostBehaviour());
  for (size_t k = 0; k < _source.countKeys(); ++k) {
    envelope_key_c key = _source.getKey(k);
    _change(k, key);
    copy->insertKey(key);
  }
  return copy.release();
}

}  // namespace

walk_path_c::walk_path_c(renderer_c* _context) : parameter_object_c(_context) {
  for (int a = 0; a < 3; ++a) axes_[a].reset(new envelope_c(AXIS_NAMES[a], 0));
}

walk_path_c::~walk_path_c() = default;

envelope_c* walk_path_c::getAxis(int _axis) const { return _axis >= 0 && _axis < 3 ? axes_[_axis].get() : nullptr; }

void walk_path_c::setAxis(int _axis, envelope_c* _envelope) {
  if (_axis < 0 || _axis >= 3) {
    delete _envelope;
    return;
  }
  axes_[_axis].reset(_envelope ? _envelope : new envelope_c(AXIS_NAMES[_axis], 0));
}

vec3_c walk_path_c::getPosition(float _t) const {
  // Beyond an end interval of no duration (a path whose keys lie at one point has every key at
  // time 0) there is no slope to go on with: the curve stays at the end key.
  auto at = [_t](const envelope_c& _axis) {
    const size_t n = _axis.countKeys();
    if (n >= 2) {
      const float first = _axis.getKey(0).time, last = _axis.getKey(n - 1).time;
      if (_t > last && last == _axis.getKey(n - 2).time) return _axis.getValue(last);
      if (_t < first && first == _axis.getKey(1).time) return _axis.getValue(first);
    }
    return _axis.getValue(_t);
  };
  return position_ + vec3_c(at(*axes_[0]), at(*axes_[1]), at(*axes_[2]));
}

parameter_object_c* walk_path_c::clone() {
  std::unique_ptr<walk_path_c> path(new walk_path_c(context_));
  path->name_ = name_;
  // The built scene object holds the placement as last moved; without one the object's own.
  path->position_ = sceneObject_ ? sceneObject_->getTranslation() : position_;
  path->rotation_ = sceneObject_ ? sceneObject_->getRotation() : rotation_;
  if (aggregate_c* scene = sceneObject_ ? sceneObject_->getOwner() : nullptr) path->buildVisualisation(scene);
  for (int a = 0; a < 3; ++a) path->axes_[a].reset(axes_[a]->clone());
  copySettingsTo(*path);
  return path.release();
}

void walk_path_c::serialize(CChunkSaver& _stream, aggregate_c* _scene, renderer_c* _context) {
  const bool writing = _stream.getMode() == CChunkSaver::chunk_write;
  if (writing) retimeByArcLength();
  serializePlacement(_stream);
  chunkValue(_stream, "vksL", keyScale_);
  chunkValue(_stream, "vkss", stepScale_);
  chunkValue(_stream, "paLe", length_);
  chunkValue(_stream, "sktg", snapToGround_);
  chunkValue(_stream, "keIn", keyInterpolation_);
  for (int a = 0; a < 3; ++a) {
    // The three chunks share one tag: each is taken after the one before.
    const bool found = a == 0 ? _stream.beginChunk("enve") : _stream.beginNextChunk("enve");
    if (found && writing) {
      if (ofs_file_c* out = _stream.getOutputFile()) {
        // Each chunk holds a stream of its own, with no reference to objects of another chunk.
        out->getWrittenTable().clear();
        axes_[a]->writeAlone(*out);
      }
    } else if (found) {
      // The envelope is read from the chunk's body alone: a count or a length in it cannot reach
      // past the chunk.
      if (std::unique_ptr<ifs_file_c> body = _stream.openChunkBody()) {
        envelope_c* envelope = nullptr;
        try {
          envelope = loadObjectAs<envelope_c>(*body);
        } catch (const std::out_of_range& e) {
          throw stream_error_c(e.what());
        }
        setAxis(a, envelope);
      }
    }
    _stream.endChunk();
  }
  if (writing) resetKeyTimes();
  for (auto& axis : axes_) axis->setPostBehaviour(envelope_c::linear);
}

void walk_path_c::exchangeParameters(parameter_list_c& _list, bool _apply) {
  if (!_apply) _list.clear();
  exchangeFloat(_list, "Vis Key Scale", keyScale_, _apply, -FLOAT_RANGE, FLOAT_RANGE);
  exchangeFloat(_list, "Vis Key Step Scale", stepScale_, _apply, -FLOAT_RANGE, FLOAT_RANGE);
  exchangeBool(_list, "Snap keys to ground", snapToGround_, _apply);
  exchangeEnum(_list, "Key interpolation", keyInterpolation_, _apply, KEY_INTERPOLATION_ITEMS);
  if (_apply) rebuild();
}

void walk_path_c::rebuild() {
  const int shape = keyInterpolation_;
  for (auto& axis : axes_) axis.reset(changedKeys(*axis, [shape](size_t, envelope_key_c& _key) { _key.shape = shape; }));
  if (!sceneObject_) return;
  if (auto* scene = dynamic_cast<scene_c*>(sceneObject_->getOwner())) buildVisualisation(scene);
}

void walk_path_c::resetKeyTimes() {
  for (auto& axis : axes_)
    axis.reset(changedKeys(*axis, [](size_t _k, envelope_key_c& _key) { _key.time = static_cast<float>(_k + 1); }));
}

void walk_path_c::retimeByArcLength() {
  length_ = 0.0f;
  const envelope_c& x = *axes_[0];
  const size_t count = x.countKeys();
  if (count < 2) return;

  auto curve = [this](float _t) { return vec3_c(axes_[0]->getValue(_t), axes_[1]->getValue(_t), axes_[2]->getValue(_t)); };
  std::vector<float> reached(count, 0.0f);
  vec3_c previous(x.getKey(0).value, axes_[1]->getKey(0).value, axes_[2]->getKey(0).value);
  for (size_t d = 0; d + 1 < count; ++d) {
    const float start = x.getKey(d).time;
    const float span = x.getKey(d + 1).time - start;
    // The interval's end is measured only as the next interval's first sample, so the last
    // hundredth of the last interval is never measured; stored key times depend on that.
    float sum = 0.0f;
    for (int i = 0; i < ARC_SAMPLES; ++i) {
      const vec3_c point = curve(start + static_cast<float>(i) * 0.01f * span);
      sum += (point - previous).getMagnitude();
      previous = point;
    }
    length_ += sum;
    reached[d + 1] = length_;
  }

  // A path whose keys lie at one point (or that measures no finite length) has every key at 0.
  const bool measurable = length_ > 0.0f && std::isfinite(length_);
  std::vector<float> times(count, 0.0f);
  if (measurable)
    for (size_t d = 0; d < count; ++d) times[d] = reached[d] / length_;
  setKeyTimes(times);
}

void walk_path_c::setKeyTimes(const std::vector<float>& _times) {
  for (auto& axis : axes_) {
    axis.reset(changedKeys(*axis, [&_times](size_t _k, envelope_key_c& _key) {
      if (_k < _times.size()) _key.time = _times[_k];
    }));
  }
}

void walk_path_c::buildVisualisation(aggregate_c* _scene) {
  if (!_scene) return;
  const std::string name = getName().c_str();
  const std::string id = formatString("%x", aidId_).c_str();
  boost::shared_ptr<q7e::mesh_c> lines(new q7e::mesh_c(PRIMITIVE_LINES));

  setSceneObject(nullptr);
  if (renderer_c* context = getContext()) {
    context->flushFontCache();
    context->flushGeometryCache();
    context->flushTextureCache();
  }
  aggregate_c* aid = new aggregate_c(name.c_str());
  setSceneObject(aid);
  _scene->addObject(aid);

  std::unique_ptr<null_object_c> sphere(loadEditingAidModel("kulka.lwo"));
  // A clone of the sphere at _at scaled by _scale, added to _group; nothing without a sphere.
  auto placeSphere = [&sphere](aggregate_c& _group, const std::string& _name, const vec3_c& _at, float _scale) {
    if (!sphere) return;
    null_object_c* copy = sphere->clone();
    copy->rename(_name.c_str());
    copy->setTranslation(_at);
    copy->setScale(vec3_c(_scale, _scale, _scale));
    _group.addObject(copy);
  };
  auto curve = [this](float _t) { return vec3_c(axes_[0]->getValue(_t), axes_[1]->getValue(_t), axes_[2]->getValue(_t)); };

  const size_t keys = axes_[0]->countKeys();
  for (size_t c = 0; c < keys; ++c) {
    aggregate_c* group = new aggregate_c(formatString("%s_key_aggregate_%d_%s", name.c_str(), int(c), id.c_str()).c_str());
    const vec3_c key(axes_[0]->getKey(c).value, axes_[1]->getKey(c).value, axes_[2]->getKey(c).value);
    placeSphere(*group, formatString("%s_key_%d_%s", name.c_str(), int(c), id.c_str()).c_str(), key, keyScale_);
    if (keys >= 2 && c + 1 < keys) {
      vec3_c previous = key;
      for (int i = 1; i <= 10; ++i) {
        // The steps run from the key's own time, 0.1 apart: one key interval while keys lie 1 apart.
        const vec3_c point = curve(axes_[0]->getKey(c).time + float(i) * 0.1f);
        placeSphere(*group, formatString("%s_key_step_%d_%s", name.c_str(), i, id.c_str()).c_str(), point, stepScale_);
        addEditingAidLine(*lines, previous, point);
        previous = point;
      }
    }
    aid->addObject(group);
  }

  if (!lines->positions.empty())
    aid->addObject(makeEditingAidLines(name, name + "_key_lines_" + id, name + "_key_lines_model_" + id,
                                       name + "_key_lines_mat_" + id, lines, color_c(1, 1, 1), color_c(1, 0, 0)));
}
