#pragma once
// An entity with a perspective projection: the view matrix is the inverse world matrix, the
// projection maps depth from the near plane (0) to the far plane (1), and the product of the two
// is kept and rebuilt lazily.

#include "foundation/math/matrix.h"
#include "scene/entity.h"
#include "scene/frustum.h"

class projector_c : public entity_c {
public:
  explicit projector_c(const char* _name = nullptr);
  projector_c(const projector_c& _other) = default;

  void write(ofs_file_c& _out, int _version) const override;
  void read(ifs_file_c& _in, int _version) override;
  const char* getClassName() const override { return "projector_c"; }
  uint32_t getClassId() const override { return fourCC("PROJ"); }
  projector_c* clone() const override { return new projector_c(*this); }
  // The entity flush, then the view-projection matrix when it is out of date.
  void flush() override;
  // The entity invalidation; the view-projection matrix is out of date afterwards.
  void invalidate() override;

  const projection_c& getProjection() const { return projection_; }
  // Stores the window at the near plane and the two distances and builds the matrix from them.
  void setProjection(float _width, float _height, float _near, float _far);
  void setProjection(const projection_c& _p) { setProjection(_p.width, _p.height, _p.nearDistance, _p.farDistance); }
  const mat4x4_c& getProjectionMatrix() const { return projectionMatrix_; }
  // Takes the matrix as it is; the projection parameters become zero.
  void setProjectionMatrix(const mat4x4_c& _m);
  // The inverse world matrix.
  const mat4x3_c& getViewMatrix() { return getInverseWorldTransformation(); }
  // View matrix × projection matrix.
  const mat4x4_c& getViewProjectionMatrix();
  bool isViewProjectionDirty() const { return viewProjectionDirty_; }

  // The entity's checks; the owning group must list the projector.
  void checkStreamLinks() const override;

  // The projection matrix of a window (width, height) at the near plane: depth 0 at the near and
  // 1 at the far plane; a far plane not beyond the near one or at FLT_MAX counts as infinite.
  static mat4x4_c buildProjectionMatrix(float _width, float _height, float _near, float _far);

private:
  projection_c projection_;
  mat4x4_c projectionMatrix_;
  mat4x4_c viewProjection_;
  bool viewProjectionDirty_ = false;
};
