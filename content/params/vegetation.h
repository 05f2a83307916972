#pragma once
// What the level asks of a forest or a patch of grass placed by a scene-description file: show or
// hide its tree groups, set the distances over which they fade, update them for the camera every
// frame and report what the last update placed. The forest parameter object implements it; tests
// use a recording one.

class entity_c;

class vegetation_c {
public:
  virtual ~vegetation_c() = default;
  // Shows or hides every tree group.
  virtual void setVisible(bool _visible) = 0;
  // Passes the near and the far fade distance to every tree group.
  virtual void setFadeDistances(float _near, float _far) = 0;
  // Whether the forest holds at least one tree group.
  virtual bool hasTreeGroups() const = 0;
  // Places the trees around the camera; nothing here.
  virtual void update(entity_c* /*_camera*/) {}
  // The trees placed and the tree objects shown by the last update; none here.
  virtual int getInstanceCount() const { return 0; }
  virtual int getBatchCount() const { return 0; }
};
