#pragma once
// A formation of people on foot: the members keep the shape they had when the formation was
// measured and advance together along a named walk path, at a speed regulated from the slowest
// member, on the terrain; they stop at the end of an open path and loop on a closed one. The
// object manager owns formations; the group factory makes them for it.

#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "foundation/math/matrix.h"
#include "foundation/math/vector.h"
#include "game/objects/core/object_groups.h"

class creature_c;
class level_services_c;
class object_manager_c;
class walk_path_c;

class creature_formation_c : public formation_c {
public:
  static constexpr float EPSILON = 1.1920929e-7f;
  // A path whose ends are closer than this (squared) is closed.
  static constexpr float CLOSED_SQUARED = 25.0f;
  static constexpr const char* NO_PATH_NAME = "none";

  explicit creature_formation_c(bool _rigid) : rigid_(_rigid) {}
  // Clears every member's link to the formation.
  ~creature_formation_c() override;
  creature_formation_c(const creature_formation_c&) = delete;
  creature_formation_c& operator=(const creature_formation_c&) = delete;

  bool isRigid() const override { return rigid_; }
  // Appends a creature that is not a member yet, with a zero offset; anything else is ignored.
  void addMember(game_object_c* _object) override;
  bool removeMember(game_object_c* _object) override;
  void update() override { measure(); }
  void followPath(const char* _pathName) override { setPath(_pathName); }
  void step() override;

  // The centre and forward direction from the members, the speed limits from the slowest, and
  // every offset from the centre.
  void measure();
  // Puts the members on the named walk path at the point nearest the centre. Throws the level's
  // missing-path error after the name was taken, keeping everything else.
  void setPath(const char* _pathName);

  // The "FORM" payload: path name, parameter, speed limits, speed, step counter, rigid flag,
  // member count, the member uids and the offsets; each value followed by one space. A path name
  // with white space in it is written quoted.
  void saveRecord(std::ostream& _out) const;
  // The manager's "FORM" record is the payload (the same in every save mode).
  void save(std::ostream& _out, int /*_flags*/) const override { saveRecord(_out); }
  // A formation from that payload: members are looked up in _objects (a uid that names no
  // creature is dropped with its offset), the frame is measured from them keeping the loaded
  // offsets, then the path is set again when there are members. Throws
  // game_object_c::badRecordError for a payload the stream cannot give, and the missing-path
  // error of the level when the path is gone.
  static std::unique_ptr<creature_formation_c> loadRecord(std::istream& _in, const object_manager_c& _objects);

  // --- Read access.
  const std::vector<creature_c*>& getMembers() const { return members_; }
  const std::vector<vec3_c>& getOffsets() const { return offsets_; }
  const walk_path_c* getPath() const { return path_; }
  bool isClosed() const { return closed_; }
  const std::string& getPathName() const { return pathName_; }
  double getPathParam() const { return pathParam_; }
  float getDirection() const { return direction_; }
  float getMaxSpeed() const { return maxSpeed_; }
  float getAcceleration() const { return acceleration_; }
  float getSpeed() const { return speed_; }
  void setSpeed(float _speed) { speed_ = _speed; }
  const mat4x3_c& getFrame() const { return frame_; }
  int getStepCounter() const { return stepCounter_; }

  // The formation frame from a unit forward direction at _centre.
  static mat4x3_c frameFrom(const vec3_c& _forward, const vec3_c& _centre);

private:
  level_services_c* level() const;
  // Appends _member with _offset and links it here, out of any formation it was in.
  void link(creature_c* _member, const vec3_c& _offset);
  // The centre and forward direction of the members as measure takes them.
  void measureFrame();
  // Every alive member on the frame at its offset, on the terrain.
  void placeMembers();
  void regulateSpeed(float _dt);

  std::vector<creature_c*> members_;
  std::vector<vec3_c> offsets_;
  walk_path_c* path_ = nullptr;
  bool closed_ = false;
  std::string pathName_ = NO_PATH_NAME;
  double pathParam_ = 0.0;
  float direction_ = 1.0f;
  float maxSpeed_ = 0.0f;
  float acceleration_ = 0.0f;
  float speed_ = 0.0f;
  mat4x3_c frame_{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  int stepCounter_ = 0;
  bool rigid_;
};

// The object manager's maker of groups: convoys of ground vehicles (vehicle_convoy.h) and
// formations of people on foot.
class unit_group_factory_c : public object_group_factory_c {
public:
  std::unique_ptr<convoy_c> createConvoy() override;
  std::unique_ptr<convoy_c> loadConvoy(std::istream& _in, int _flags, const object_manager_c& _objects) override;
  std::unique_ptr<formation_c> createFormation(bool _rigid) override;
  std::unique_ptr<formation_c> loadFormation(std::istream& _in, int _flags, const object_manager_c& _objects) override;
};
