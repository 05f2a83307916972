#pragma once
// One drawable part of a geometry object: a named geometry source with the GPU geometry made from
// it, a model type, a level-of-detail distance range, and per-mesh tables that bind surfaces and
// bones and limit what is drawn. Models share meshes until one asks to modify them.

#include <boost/shared_ptr.hpp>
#include <string>
#include <vector>

#include "render/geometry_source.h"
#include "scene/box.h"
#include "scene/object_stream.h"

class entity_c;
class geom_object_c;
class geometry_res_c;
class surface_c;

class model_c : public stream_entry_c {
public:
  enum type_e {
    TYPE_GEOMETRY_DATA = 0,
    TYPE_INSTANCE_DATA = 1,
    TYPE_SECONDARY_DATA = 2,
    TYPE_SHADOW_VOLUME = 3,
  };

  explicit model_c(const char* _name = nullptr);
  // Shares the source's meshes.
  model_c(const char* _name, const geometry_source_c& _source, bool _dynamic, bool _secondFlag);
  // Name, type, LOD range, source, flags, start offsets and count limits; no owner, surfaces or
  // bones. A dynamic model's copy gets meshes of its own, any other shares meshes and resource.
  model_c(const model_c& _other);
  model_c& operator=(const model_c&) = delete;
  // Leaves the owning geometry object first.
  ~model_c() override;

  const std::string& getName() const { return name_; }
  // A null name gives an empty one.
  void rename(const char* _name) { name_ = _name ? _name : ""; }
  const char* getClassName() const { return "model_c"; }
  geom_object_c* getOwner() const { return owner_; }

  int getType() const { return type_; }
  // Types outside 0..3 become 0.
  void setType(int _type);
  void getLODDistance(float& _min, float& _max) const { _min = lodMin_; _max = lodMax_; }
  float getLODMinimum() const { return lodMin_; }
  float getLODMaximum() const { return lodMax_; }
  // The range between the two values, both raised to at least 0.
  void setLODDistance(float _a, float _b);

  const geometry_source_c& getGeometrySource() const { return source_; }
  const boost::shared_ptr<geometry_res_c>& getGeometryResource() const { return resource_; }
  bool isDynamic() const { return dynamic_; }
  bool getSecondFlag() const { return secondFlag_; }
  bool isChanged() const { return changed_; }

  // Makes the resource through the current renderer when there is none (or drops one another
  // renderer made).
  void uploadResources();
  void freeResources();
  // uploadResources, then refills a changed resource from the source. Returns the resource.
  boost::shared_ptr<geometry_res_c> flush();

  int countVertices() const;
  int countPrimitives(int _class = 0) const;
  aa_box_c computeBoundingBox() const;

  // Slots the surface, bone and count-limit tables take from a setter (indexes 0 to 65535); a
  // setter past them, like one below 0, does nothing.
  static constexpr int MAX_TABLE_SLOTS = 65536;

  surface_c* getSurface(int _index) const;
  // Binds a surface of the owning geometry object to mesh _index; any other surface empties the slot.
  void setSurface(int _index, surface_c* _surface);
  void clearSurfaces() { surfaces_.clear(); }
  int getMaxSurfaceIndex() const { return int(surfaces_.size()) - 1; }
  entity_c* getBone(int _index) const;
  // Binds an entity the owning geometry object holds to bone slot _index (1 and up).
  void setBone(int _index, entity_c* _bone);
  void clearBones() { bones_.clear(); }
  int getMaxBoneIndex() const { return int(bones_.size()) - 1; }
  int getStartOffset(int _index) const;
  int getCountLimit(int _index) const;
  // -1 means no limit.
  void setCountLimit(int _index, int _count);

  // Copy-on-write access to the meshes: a model that is not dynamic becomes dynamic with meshes
  // of its own (and a new, uncached resource at its next upload).
  geometry_source_c& modifyMeshes();

  // A shadow-volume model of the model's triangles; null for a null model or one without any.
  static model_c* createShadowVolume(const char* _name, const model_c* _model);

  // Object-stream body.
  void write(ofs_file_c& _out, int _version) const;
  void read(ifs_file_c& _in, int _version);
  void dropStreamLinks() override;
  void checkStreamLinks() const override;

private:
  friend class geom_object_c;

  std::string name_;
  geom_object_c* owner_ = nullptr;
  int32_t type_ = TYPE_GEOMETRY_DATA;
  float lodMin_ = 0.0f;
  float lodMax_;
  geometry_source_c source_;
  boost::shared_ptr<geometry_res_c> resource_;
  bool dynamic_ = false;
  bool secondFlag_ = false;
  bool changed_ = false;
  std::vector<int32_t> startOffsets_;
  std::vector<int32_t> countLimits_;
  std::vector<surface_c*> surfaces_;
  std::vector<entity_c*> bones_;
};

constexpr uint32_t modelClassId = fourCC("MODL");
