#pragma once
// The projector scenes are rendered through, set up by zoom, aspect (height over width) and the
// two clip distances. Every setter rebuilds the projection from them.

#include "foundation/math/vector.h"
#include "scene/projector.h"

class camera_c : public projector_c {
public:
  // The smallest zoom, aspect or clip distance a setter stores (2^-23).
  static constexpr float minimumValue = 1.1920929e-7f;

  explicit camera_c(const char* _name = nullptr);
  camera_c(const camera_c& _other) = default;
  // Leaves the owning group first.
  ~camera_c() override;

  void write(ofs_file_c& _out, int _version) const override;
  void read(ifs_file_c& _in, int _version) override;
  const char* getClassName() const override { return "camera_c"; }
  uint32_t getClassId() const override { return fourCC("CMRA"); }
  camera_c* clone() const override { return new camera_c(*this); }

  float getZoom() const { return zoom_; }
  void setZoom(float _zoom);
  float getAspect() const { return aspect_; }
  void setAspect(float _aspect);
  float getNearClipPlane() const { return near_; }
  void setNearClipPlane(float _near);
  float getFarClipPlane() const { return far_; }
  void setFarClipPlane(float _far);
  void getClipPlanes(float& _near, float& _far) const { _near = near_; _far = far_; }
  void setClipPlanes(float _near, float _far);
  // (horizontal, vertical) field of view in radians.
  vec2_c getFOV() const;
  // The vertical angle: zoom = 1 / tan(angle / 2), not clamped.
  void setFOV(float _vertical);
  // Both angles: the zoom from the vertical one, the aspect from their ratio.
  void setFOV(const vec2_c& _angles);

private:
  void updateProjection();

  float zoom_ = 3.2f;
  float aspect_ = 0.75f;
  float near_ = 1.0f;
  float far_ = 1000.0f;
};
