#pragma once
// The ribbons that stream behind units from the "[Trail" nulls of their models. Each null becomes
// one managed trail of the level's trail manager; while the camera is near, the trail draws two
// crossed ribbon meshes that follow the null, one cross-section (sample) for every stretch of the
// sample distance it moved. The trail's shader fades the samples by age. A trail whose unit is gone
// stays where it was in the world until it has faded.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/math/vector.h"
#include "game/mission/services/service_bridges.h"

class entity_c;
class geom_object_c;

extern const char* const TRAIL_WITHOUT_PARENT_ERROR;  // "Attempt to create 'managed_trail_c' without parent"
extern const char* const BAD_TRAIL_PARAMETERS_ERROR;  // "Bad trail parameters in object: %s (%s)"

// The two meshes of a visible trail. Per ribbon, two vertices per sample (sample k uses vertices 2k
// and 2k + 1), at most n + 1 samples: the world positions of the sample's two edge points; the
// sample data (x birth time, y role: 0 settled, 1 and 2 the two vertices of the moving head; z 1,
// or 0 for the first sample of an empty trail), carried in the normal stream; texture coordinates
// (across: 0 and 1; along: the parity of the index at which the sample was written).
class trail_ribbons_c {
public:
  static constexpr const char* OBJECT_NAME = "(trail)";
  static constexpr const char* MODEL_NAME = "[Trail] s:%d)";
  static constexpr float MIN_VALUE = 1.1920929e-7f;
  static constexpr float RESET_TIME = -3.4028235e38f;
  static constexpr int RIBBONS = 2;

  // Adds both ribbon objects to the parent's scene container, as children of the parent. The
  // count is raised to at least 1, the other values to at least MIN_VALUE.
  trail_ribbons_c(entity_c& _parent, int _samples, float _width, float _lifetime, float _distance,
                  const std::string& _texture, const std::string& _shader);
  // Deletes both objects, which leave their container and parent.
  ~trail_ribbons_c();
  trail_ribbons_c(const trail_ribbons_c&) = delete;
  trail_ribbons_c& operator=(const trail_ribbons_c&) = delete;

  void update(float _time);
  // Unparents both objects at their world placement and moves them to the topmost container above
  // theirs, so they stay where they are when the unit goes.
  void detach();

  int getSampleCount() const { return samples_; }
  float getWidth() const { return width_; }
  float getLifetime() const { return lifetime_; }
  float getSampleDistance() const { return distance_; }
  int getHead() const { return head_; }
  float getCurrentTime() const { return currentTime_; }
  geom_object_c* getObject(int _ribbon) const { return objects_[_ribbon].get(); }

private:
  struct sample_s {
    vec3_c edges[RIBBONS][2];
    float birth = 0.0f;
    float z = 1.0f;
    float along = 0.0f;
    bool moving = false;
  };

  void computeCrossSection();
  void addSample();
  void setParameters();
  // Removes the first _count samples, moving the later ones down with all their values.
  void dropLeading(int _count);
  // Writes every ribbon's mesh from the samples 0..head.
  void writeMeshes();

  std::unique_ptr<geom_object_c> objects_[RIBBONS];
  int samples_;
  float width_, lifetime_, distance_;
  float currentTime_ = 0.0f;
  float lastUpdate_ = 0.0f;
  float lastSampleTime_ = RESET_TIME;
  int head_ = -1;
  vec3_c lastSamplePosition_{0, 0, 0};
  bool takePosition_ = true;
  vec3_c edges_[RIBBONS][2];
  std::vector<sample_s> sampleList_;
};

// One trail: the parameters read from its null's name and the ribbons while the camera is near.
class managed_trail_c {
public:
  static constexpr float NEAR_DISTANCE_SQUARED = 250000.0f;  // within 500 units
  static constexpr float NEVER_NEAR = -1000000.0f;
  static constexpr size_t MAX_NAME = 260;
  // Sample counts above this (far beyond what models use) are refused like unreadable
  // parameters: the ribbons would allocate their samples for it when the camera comes near.
  static constexpr int MAX_SAMPLES = 65536;

  // Throws std::runtime_error without a null or a scene container for it, or when the name's
  // parameters do not read as "Trail count width lifetime distance texture shader".
  explicit managed_trail_c(entity_c* _parent);
  ~managed_trail_c();
  managed_trail_c(const managed_trail_c&) = delete;
  managed_trail_c& operator=(const managed_trail_c&) = delete;

  // The parameter text of a null's name: without its first character, cut before its last ']'.
  static std::string paramsOf(const std::string& _name);
  // Reads the parameters; false when any of the six is missing, a file name is too long or the
  // sample count is above MAX_SAMPLES.
  bool parseParams(const std::string& _text);

  // One frame: near test, ribbons made or deleted, ribbons updated. False once the trail has
  // neither parent nor ribbons and can go.
  bool update(float _time, const vec3_c& _camera);
  // The unit is gone: the ribbons stay in the world, the trail no longer follows anything.
  void detach();

  entity_c* getParent() const { return parent_; }
  int getSampleCount() const { return samples_; }
  float getWidth() const { return width_; }
  float getLifetime() const { return lifetime_; }
  float getSampleDistance() const { return distance_; }
  const std::string& getTexture() const { return texture_; }
  const std::string& getShader() const { return shader_; }
  trail_ribbons_c* getRibbons() const { return ribbons_.get(); }
  float getLastTimeNear() const { return lastNear_; }

private:
  entity_c* parent_;
  int samples_ = 0;
  float width_ = 0.0f, lifetime_ = 0.0f, distance_ = 0.0f;
  std::string texture_, shader_;
  std::unique_ptr<trail_ribbons_c> ribbons_;
  float lastNear_ = NEVER_NEAR;
};

// The level's trails by id; the ids start at 7.
class trail_manager_c : public level_trails_c {
public:
  static constexpr int FIRST_ID = 7;

  trail_manager_c();
  ~trail_manager_c() override;

  int addTrail(entity_c* _null) override;
  void removeTrail(int _id) override;
  // Every trail in id order; the ones that can go are deleted.
  void update(float _time, const vec3_c& _camera) override;
  // Deletes every trail (before the level's scene goes).
  void clear() override;

  const std::map<int, std::unique_ptr<managed_trail_c>>& getTrails() const { return trails_; }

private:
  std::map<int, std::unique_ptr<managed_trail_c>> trails_;
  int nextId_ = FIRST_ID;
};
