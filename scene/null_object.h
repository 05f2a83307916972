#pragma once
// The drawable node: an entity that a group can hold and draw. It adds the render flag word, a
// dissolve value with an optional fade by camera distance, and the operations every drawable
// class overrides (resources, bounds, render collection, change notices to the owning group). A
// plain null object draws nothing and is never visible: a placeholder or pivot.

#include <cstdint>
#include <string>

#include "scene/box.h"
#include "scene/entity.h"

class render_layers_c;
class render_options_c;

class null_object_c : public entity_c {
 public:
  // Bits of the render flag word; subclasses give the bits from 0x10000 up their own meanings.
  static constexpr uint32_t VISIBLE = 0x1;
  static constexpr uint32_t DEPTH_TEST = 0x4;
  static constexpr uint32_t DISTANCE_DISSOLVE = 0x8;
  static constexpr uint32_t FOG = 0x10;
  static constexpr uint32_t SHADOW_CASTING = 0x40;
  static constexpr uint32_t LIGHTING = 0x100;
  static constexpr uint32_t BOUNDS_DIRTY = 0x10000;

  explicit null_object_c(const char* _name = nullptr);
  // The entity copy and the dissolve fields and flags.
  null_object_c(const null_object_c& _other);
  // Leaves the owning group's object list first.
  ~null_object_c() override;

  void write(ofs_file_c& _out, int _version) const override;
  void read(ifs_file_c& _in, int _version) override;
  const char* getClassName() const override { return "null_object_c"; }
  uint32_t getClassId() const override { return fourCC("NULL"); }
  null_object_c* clone() const override { return new null_object_c(*this); }
  // The entity's invalidation, then a change notice to the owning group.
  void invalidate() override;

  virtual void uploadResources() {}
  virtual void freeResources() {}
  // A plain null object keeps its visible bit clear.
  virtual void enableFlags(uint32_t _bits);
  virtual void disableFlags(uint32_t _bits);
  // Bounds in the node's own space; the shared empty box here.
  virtual const aa_box_c& getBoundingBox();
  virtual void setBoundingBox(const aa_box_c& _box) {}
  // Appends the node to the list of each layer it draws in; nothing here.
  virtual void collectRenderItems(entity_c* _camera, const vec4_c* _clipPlane, const render_options_c* _options,
                                  render_layers_c& _layers) {}
  // Tells the owning group that something inside changed.
  virtual void childChanged();
  // Called by a member being destroyed: a group takes it out of its object list. Nothing here.
  virtual void releaseMember(null_object_c* _member) {}

  uint32_t getRenderFlags() const { return renderFlags_; }
  void setFlags(uint32_t _bits, bool _on);
  bool isVisible() const { return (renderFlags_ & VISIBLE) != 0; }
  void setVisibility(bool _on) { setFlags(VISIBLE, _on); }
  bool isDepthTestEnabled() const { return (renderFlags_ & DEPTH_TEST) != 0; }
  void enableDepthTest(bool _on) { setFlags(DEPTH_TEST, _on); }
  bool isDistanceDissolveEnabled() const { return (renderFlags_ & DISTANCE_DISSOLVE) != 0; }
  void enableDistanceDissolve(bool _on) { setFlags(DISTANCE_DISSOLVE, _on); }
  bool isAffectedByFog() const { return (renderFlags_ & FOG) != 0; }
  void enableAffectionByFog(bool _on) { setFlags(FOG, _on); }
  bool isShadowCastingEnabled() const { return (renderFlags_ & SHADOW_CASTING) != 0; }
  void enableShadowCasting(bool _on) { setFlags(SHADOW_CASTING, _on); }
  bool isLightingEnabled() const { return (renderFlags_ & LIGHTING) != 0; }
  void enableLighting(bool _on) { setFlags(LIGHTING, _on); }

  float getDissolve() const { return dissolve_; }
  void setDissolve(float _dissolve) { dissolve_ = _dissolve; }
  void getDissolveDistance(float& _near, float& _far) const {
    _near = nearDistance_;
    _far = farDistance_;
  }
  // Negative distances are stored as 0.
  void setDissolveDistance(float _near, float _far);
  // 0..1 from the distance between the bounds' centre and the camera; 0 without a camera or with
  // the distance-dissolve bit clear.
  float getDistanceDissolve(entity_c* _camera, float _scale);
  // The dissolve combined with the distance dissolve when that is enabled.
  float getCompleteDissolve(entity_c* _camera, float _scale);
  // Visible and not dissolved.
  bool isRenderable() const { return isVisible() && dissolve_ < 1.0f; }

  // The owning group as a drawable node, or null.
  null_object_c* getOwnerObject() const;

  // Reads a node file through the current file system.
  static null_object_c* load(const std::string& _path);
  // A model file dispatched by its content; null for content nobody recognises.
  static null_object_c* import(const std::string& _path);

  float* getChannelMember(int _channel) override;
  // The dissolve; no other member of a node gets a channel from its address.
  int findChannel(const float* _member) override;

 private:
  bool isPlainNullObject() const { return getClassId() == fourCC("NULL"); }

  float dissolve_ = 0.0f;
  float nearDistance_;
  float farDistance_;
  uint32_t renderFlags_ = 0;
};
