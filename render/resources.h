#pragma once
// The GPU resources a renderer makes and its caches share. The renderer only stores them; the
// device implementation gives them their content. Each keeps the source it was made from.

class renderer_c;
class geometry_source_c;
class texture_source_c;
class shader_source_c;
class font_source_c;
// Fonts (with no virtual operations of their own) come with the font subsystem.
class font_res_c;

class geometry_res_c {
 public:
  virtual ~geometry_res_c() = default;
  virtual renderer_c* getRenderer() const = 0;
  virtual const geometry_source_c& getSource() const = 0;
  // Rebuilds the GPU data from the kept source after its data changed.
  virtual bool refresh() = 0;
};

class texture_res_c {
 public:
  virtual ~texture_res_c() = default;
  virtual renderer_c* getRenderer() const = 0;
  virtual const texture_source_c& getSource() const = 0;
  virtual bool refresh() = 0;
};

class shader_res_c {
 public:
  virtual ~shader_res_c() = default;
  virtual renderer_c* getRenderer() const = 0;
  virtual const shader_source_c& getSource() const = 0;
  // Name of the technique the effect chose; null when there is none.
  virtual const char* getTechniqueName() const = 0;
  virtual bool hasLayer(int _layer) const = 0;
};
