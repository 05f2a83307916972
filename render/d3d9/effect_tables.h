#pragma once
// Names an effect file uses to reach the engine: parameter semantics, Direct3D format names and
// render layer names.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/d3d9/d3d9_types.h"
#include "platform/d3dx9/d3dx9.h"

// How an engine-bound parameter is set.
enum parameter_kind_e : int32_t { PARAMETER_SCALAR = 0, PARAMETER_VECTOR = 1, PARAMETER_MATRIX = 2, PARAMETER_TEXTURE = 3 };

// Semantic ids (effect_semantic_e) with a name in the code that uses them.
enum effect_semantic_e : int32_t {
  SEMANTIC_WORLD = 0,
  SEMANTIC_WORLDVIEWPROJECTION_INVERSETRANSPOSE = 23,
  SEMANTIC_CAMERAPOSITION = 24,
  SEMANTIC_VIEWSIDEVECTOR = 25,
  SEMANTIC_VIEWUPVECTOR = 26,
  SEMANTIC_VIEWDIRECTION = 27,
  SEMANTIC_VIEWPORTPIXELSIZE = 28,
  SEMANTIC_VIEWPORTCLIPPING = 29,
  SEMANTIC_POSITION = 30,
  SEMANTIC_DIRECTION = 31,
  SEMANTIC_EMISSIVE = 34,
  SEMANTIC_AMBIENT = 35,
  SEMANTIC_DIFFUSE = 36,
  SEMANTIC_SPECULAR = 37,
  SEMANTIC_SPECULARPOWER = 38,
  SEMANTIC_REFLECTION = 39,
  SEMANTIC_OPACITY = 40,
  SEMANTIC_NORMAL = 42,
  SEMANTIC_VIEWPORTWIDTH = 44,
  SEMANTIC_VIEWPORTHEIGHT = 45,
  SEMANTIC_VIEWPORTWIDTHINVERSE = 46,
  SEMANTIC_VIEWPORTHEIGHTINVERSE = 47,
  SEMANTIC_NEARCLIPPLANE = 48,
  SEMANTIC_FARCLIPPLANE = 49,
  SEMANTIC_FOV = 50,
  SEMANTIC_TIME = 52,
  SEMANTIC_HEIGHT = 58,
  SEMANTIC_UNITSSCALE = 60,
  SEMANTIC_STANDARDSGLOBAL = 61,
  SEMANTIC_DIFFUSECOUNT = 62,
  SEMANTIC_NORMALCOUNT = 63,
  SEMANTIC_ENVIRONMENT = 64,
  SEMANTIC_RENDERCOLORTARGET = 66,
  SEMANTIC_BOUNDINGSPHERERADIUS = 68,
  SEMANTIC_BOUNDINGCENTER = 69,
  SEMANTIC_BOUNDINGBOXSIZE = 70,
  SEMANTIC_BOUNDINGBOXMIN = 71,
  SEMANTIC_BOUNDINGBOXMAX = 72,
  SEMANTIC_FOGSTART = 73,
  SEMANTIC_FOGEND = 74,
  SEMANTIC_FOGDENSITY = 75,
  SEMANTIC_FOGMODE = 76,
  SEMANTIC_FOGCOLOR = 77,
};

struct semantic_match_c {
  int32_t id;
  parameter_kind_e kind;
  bool operator==(const semantic_match_c& _o) const { return id == _o.id && kind == _o.kind; }
};

// The kind a parameter of this class and type is bound as; false for classes no row accepts
// (structures, strings, samplers, 1-D textures).
bool parameterKindOf(d3dx9::parameter_class_e _class, d3dx9::parameter_type_e _type, parameter_kind_e* _kind);

// Every row whose name equals the semantic (ignoring case) and that accepts the parameter's
// kind, in id order; empty for unknown semantics.
std::vector<semantic_match_c> matchSemantic(const std::string& _semantic, d3dx9::parameter_class_e _class, d3dx9::parameter_type_e _type);

// The Direct3D 9 format of a name without its prefix, compared upper-cased; FMT_UNKNOWN (0) for
// names not in the list.
d3d9::format_e formatFromName(const std::string& _name);

// The render layer a pass's "layer" annotation names (ignoring case); 3 ("opaque") for other text.
int effectLayerFromName(const std::string& _name);
