#pragma once
// What the level asks of a forest or a patch of grass placed by a scene-description file: show or
// hide its tree groups and set the distances over which they fade. The forest parameter object
// implements it; tests use a recording one.

class vegetation_c {
public:
  virtual ~vegetation_c() = default;
  // Shows or hides every tree group.
  virtual void setVisible(bool _visible) = 0;
  // Passes the near and the far fade distance to every tree group.
  virtual void setFadeDistances(float _near, float _far) = 0;
  // Whether the forest holds at least one tree group.
  virtual bool hasTreeGroups() const = 0;
};
