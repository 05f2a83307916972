#pragma once
// The group node: owns three lists of members (cameras, lights and drawable objects, nested groups
// included), passes time, flushing, invalidation and resource uploads down to them, keeps its
// bounds as the union of its objects' bounds and culls its objects against the camera before
// letting each append itself to the render layer lists.

#include <functional>
#include <vector>

#include "scene/null_object.h"

class camera_c;
class light_c;

extern const char* const groupLinkError;  // "Group links disagree in object stream"

class aggregate_c : public null_object_c {
public:
  explicit aggregate_c(const char* _name = nullptr);
  // The drawable-node copy and the bounds; copies of every member, owned by the copy, with the
  // parent links between members rebuilt between the copies.
  aggregate_c(const aggregate_c& _other);
  // Deletes every member: cameras, then lights, then objects.
  ~aggregate_c() override;

  void write(ofs_file_c& _out, int _version) const override;
  void read(ifs_file_c& _in, int _version) override;
  const char* getClassName() const override { return "aggregate_c"; }
  uint32_t getClassId() const override { return fourCC("AGGR"); }
  aggregate_c* clone() const override { return new aggregate_c(*this); }
  aggregate_c* asAggregate() override { return this; }
  // The entity's time; every member follows the local time.
  float setTime(float _time) override;
  void flush() override;
  void invalidate() override;
  void uploadResources() override;
  void freeResources() override;
  const aa_box_c& getBoundingBox() override;
  // Culls every object by visibility, dissolve, clip plane and (with a projector as the camera)
  // frustum; the objects left collect themselves.
  void collectRenderItems(entity_c* _camera, const vec4_c* _clipPlane, const render_options_c* _options,
                          render_layers_c& _layers) override;
  void childChanged() override;
  // A member being destroyed leaves the object list.
  void releaseMember(null_object_c* _member) override { removeObject(_member); }

  int countCameras() const { return int(cameras_.size()); }
  int countLights() const { return int(lights_.size()); }
  int countObjects() const { return int(objects_.size()); }
  camera_c* getCamera(int _index) const;
  light_c* getLight(int _index) const;
  null_object_c* getObject(int _index) const;
  // Takes a free member (null for a null or owned one); its clock starts at the group's time.
  camera_c* addCamera(camera_c* _camera);
  light_c* addLight(light_c* _light);
  null_object_c* addObject(null_object_c* _object);
  // Hands back a member of this group, its children and parent detached.
  camera_c* removeCamera(camera_c* _camera);
  light_c* removeLight(light_c* _light);
  null_object_c* removeObject(null_object_c* _object);

  // True when the entity is one of the group's cameras, lights or objects.
  bool holdsMember(const entity_c* _member) const;

  // The object that keeps this group outside every container (a flare keeps its secondaries in
  // one), or null. A kept group joins no container, and takes no object that holds its keeper.
  null_object_c* getKeeper() const { return keeper_; }
  void setKeeper(null_object_c* _keeper) { keeper_ = _keeper; }

  void dropStreamLinks() override;
  void checkStreamLinks() const override;

private:
  template <class T>
  T* addMember(std::vector<T*>& _list, T* _member);
  template <class T>
  T* removeMember(std::vector<T*>& _list, T* _member);
  // Every member in the order cameras, lights, objects.
  std::vector<entity_c*> members() const;

  aa_box_c bounds_;
  std::vector<camera_c*> cameras_;
  std::vector<light_c*> lights_;
  std::vector<null_object_c*> objects_;
  null_object_c* keeper_ = nullptr;  // not copied: a copy is kept by whoever takes it
};

// What holds _entity: its container, or the keeper of a group kept outside any container.
entity_c* holderOf(const entity_c* _entity);
// Calls _visit for _entity and every holder above it (holderOf) until _visit answers true; true
// then, false when the chain ends. A chain that loops ends the walk with true as well.
bool walkHolders(const entity_c* _entity, const std::function<bool(const entity_c*)>& _visit);

// Throws stream_error_c when the entity names an owner (a group, or a skinned object for a bone)
// that does not list it: such an entity would belong to nobody.
void checkOwnerLists(const entity_c* _member);

// The plane (a, b, c, d) through three points, its normal (p2 - p1) x (p3 - p1) of unit length
// (zero for a degenerate triangle).
void setPlaneFromPoints(vec4_c& _plane, const vec3_c& _p1, const vec3_c& _p2, const vec3_c& _p3);
