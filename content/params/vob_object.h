#pragma once
// Object placements: an engine asset file placed in the level under a name, with extra
// parameters that level loading reads by name ("static", "terrain", "player", "energy" ...).
// Nothing is loaded by reading a scene file; loadObject reads the asset once on demand.
//
// Chunks: the base chunks "name", "posi", "rota", "scal", "prms", then "fnam" and "viRa".

#include "content/params/parameter_object.h"

class null_object_c;

class vob_object_c : public parameter_object_c {
public:
  // The line logged when the asset's first object is null or not drawable (the file name).
  static constexpr const char* NOT_DRAWABLE_LOG = "Placement file %s holds no drawable object; left empty\n";

  explicit vob_object_c(renderer_c* _context = nullptr);

  // A placement of the same file and context with the extra parameters copied, at this one's
  // position and rotation; its scene object is a clone of this one's, so placed (none when this
  // one has none). Name, visible-to-rays and scale keep their defaults.
  parameter_object_c* clone() override;
  uint32_t getType() const override { return 6; }
  const char* getTypeName() const override { return "VOB"; }
  // The base chunks, "fnam", "viRa". Reading leaves no scene object.
  void serialize(CChunkSaver& _stream, aggregate_c* _scene, renderer_c* _context) override;
  // "Filename", "Visible to rays"; applying rebuilds nothing.
  void exchangeParameters(parameter_list_c& _list, bool _apply) override;

  // Reads the asset file through the current file system once: its first object becomes the
  // built scene object, named and placed as the placement and made visible. A first object that
  // is null or not drawable leaves the placement empty (one log line). Throws the file system's
  // error when the file cannot be opened and the object stream's when it is damaged.
  void loadObject();
  // The loaded asset (null until loadObject found one).
  null_object_c* getLoadedObject() const;

  const string_c& getFileName() const { return fileName_; }
  void setFileName(const char* _name) { fileName_ = _name; }
  bool isVisibleToRays() const { return visibleToRays_; }
  void setVisibleToRays(bool _visible) { visibleToRays_ = _visible; }

private:
  string_c fileName_;
  bool visibleToRays_ = true;
};
