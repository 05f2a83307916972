#pragma once
// A guided or unguided missile: a body flown by a missile tracker that an AI brain of its own
// steers toward a target object or a target point. It destroys itself when its time to live has
// run out, explodes once its energy is gone, damages everything around the explosion point and
// tells the level script about each object in the blast. In a network game it sends its state to
// the other peers.

#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>

#include "game/ai/ai.h"
#include "game/ai/ordnance.h"
#include "game/ai/tracker_missile.h"
#include "game/objects/body/object_body.h"
#include "game/objects/core/game_object.h"
#include "game/objects/object_children.h"
#include "game/objects/object_sound_set.h"
#include "game/objects/weapons/projectile_links.h"

class level_services_c;
class light_c;

class missile_c : public game_object_c, public missile_target_c {
public:
  static constexpr float DEFAULT_TIME_TO_LIVE = 5.0f;
  static constexpr float DEFAULT_ROT_SPEED = 1.0f;
  static constexpr float DEFAULT_AGILITY = 20.0f;
  // Steering and the brain run only while the agility is above this.
  static constexpr float MIN_AGILITY = 0.1f;
  // The tracker steps, the homing and the network messages run at most this often (game seconds).
  static constexpr double TRACKER_PERIOD = 0.05;
  static constexpr double HOMING_PERIOD = 0.1;
  static constexpr double NETWORK_PERIOD = ordnance::NETWORK_PERIOD;
  // The blast (see ordnance.h): reach beyond the range, the shooter's side's share, the least
  // damage dealt; a blast or a fragile body needs more power than MIN_POWER.
  static constexpr float BLAST_REACH = ordnance::BLAST_REACH;
  static constexpr float SAME_SIDE_SHARE = ordnance::SAME_SIDE_SHARE;
  static constexpr float MIN_BLAST_DAMAGE = ordnance::MIN_BLAST_DAMAGE;
  static constexpr float MIN_POWER = ordnance::MIN_POWER;
  // A homing missile goes this much faster than its target.
  static constexpr float CHASE_SPEED = 15.0f;
  // The order flag of a target order: finished when the target is gone.
  static constexpr uint32_t TARGET_ORDER_FLAGS = 0x800;
  // The order flag of a point order: finished at the point.
  static constexpr uint32_t POINT_ORDER_FLAGS = 0x1;
  static constexpr int MSG_SHOW_WRECK = 100;
  static constexpr const char* HIT_CALLBACK = ordnance::HIT_CALLBACK;

  missile_c(uint32_t _uid, uint32_t _type, const char* _name, script_c* _script, std::istream* _in, int _flags,
            object_manager_c* _manager);
  ~missile_c() override;

  void applyTransformation() override;
  void syncTransform() override;
  void kill() override;
  entity_c* getEntity() override;
  void update(double _gameTime, int _tickCount) override;
  bool hit(float _damage, game_object_c* _shooter, const vec3_c* _point) override;
  void attachCamera(unit_camera_c* _camera) override;
  int onMessage(int _code, float _value, game_object_c* _data) override;
  void saveState(std::ostream& _out, int _flags) override;
  void saveLinks(std::ostream& _out, int _flags) override;
  void loadLinks(std::istream& _in, int _flags) override;

  // --- What the launcher and the scripts hand over.
  // Homes on _target; _clear drops the brain's orders first. Ignored by a dead missile.
  void setTargetObject(game_object_c* _target, bool _clear);
  void setTargetObject(game_object_c* _target) override { setTargetObject(_target, true); }
  // Flies to _point. Ignored by a dead missile.
  void setTargetPoint(const vec3_c& _point) override;
  // A factor of at most 1 shortens the time to live (true); a larger one changes nothing (false).
  bool scaleTimeToLive(float _factor) override;

  // One homing step: the brain's current order becomes the tracker's.
  void steer();

  // --- Read access.
  object_body_c& getBody() { return body_; }
  object_sound_set_c& getSounds() { return sounds_; }
  tracker_missile_c* getTracker() const { return tracker_.get(); }
  ai_c* getAI() const { return ai_.get(); }
  light_c* getLight() const { return light_.get(); }
  double getLastTrackerTime() const { return lastTrackerTime_; }
  double getLastHomingTime() const { return lastHomingTime_; }
  double getLastNetworkTime() const { return lastNetworkTime_; }
  float getTimeToLive() const { return timeToLive_; }
  float getCameraRotationSpeed() const { return cameraRotSpeed_; }
  const vec3_c& getCameraShift() const { return cameraShift_; }
  float getAgility() const { return agility_; }
  double getLaunchTime() const { return launchTime_; }

private:
  level_services_c* level() const;
  double now() const;
  void reset();
  void readScript(script_c& _script);
  void load(std::istream& _in, int _flags);
  void setupLight();
  void removeLight();
  // Damage and the level's callback for every object around the explosion point.
  void blast();

  object_body_c body_;
  object_sound_set_c sounds_;
  std::unique_ptr<tracker_missile_c> tracker_;
  double lastTrackerTime_ = 0.0;
  double lastHomingTime_ = 0.0;
  double lastNetworkTime_ = 0.0;
  float timeToLive_ = DEFAULT_TIME_TO_LIVE;
  float cameraRotSpeed_ = DEFAULT_ROT_SPEED;
  vec3_c cameraShift_{0, 6, -15};
  float agility_ = DEFAULT_AGILITY;
  std::unique_ptr<ai_c> ai_;
  double launchTime_ = 0.0;
  std::unique_ptr<light_c> light_;
  // A missile has no children; the shared placement step updates this empty set.
  object_children_c children_;
};
