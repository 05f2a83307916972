#pragma once
// Searches and edits over scene-node trees: model bounds, segment hits, nodes by name or path,
// texture replacement and moving a node with its children between groups. The children of a group
// are its objects, in order.

#include <cstdint>
#include <string>
#include <vector>

#include "scene/box.h"
#include "foundation/math/vector.h"

class aggregate_c;
class entity_c;
class null_object_c;
class surface_c;

// The name of the geometry objects that carry trails; bounds leave them out (any letter case).
constexpr const char* TRAIL_GEOMETRY_NAME = "(trail)";

// Grows _box by the bounds of the geometry objects under _node, each carried by its local
// transformation when _applyOwnTransformation is set (the children of a group always are).
void computeModelBounds(aa_box_c& _box, entity_c* _node, bool _applyOwnTransformation);

// True when the ray from _start along _direction (world space) hits a mesh of the first model of a
// geometry object under _node; _excluded and the nodes of _exclusions are skipped with what they
// hold.
bool segmentHitsNode(entity_c* _node, const vec3_c& _start, const vec3_c& _direction,
                     const entity_c* _excluded = nullptr, const std::vector<const entity_c*>* _exclusions = nullptr);
// The same test for the segment from _start to _start + _vector: a hit beyond its end is none.
bool segmentReachesNode(entity_c* _node, const vec3_c& _start, const vec3_c& _vector);

// The part of _text from _start (negative: from the end, not below 0) of _length characters, both
// limited to the text; "" for a negative length.
std::string sliceString(const std::string& _text, int _start, int _length);
// True when _name, from just after its first ':' when _skipPrefix is set (else from its start),
// begins with _pattern (any letter case).
bool matchNamePrefix(const std::string& _pattern, const std::string& _name, bool _skipPrefix);

// The first node of class id _kind (0: any) whose name begins with _path: a path without ':' is
// matched after the first ':' of a name. The node itself first, then its children; a child group
// that does not match ends the search with the result of searching it.
entity_c* findEntityByPath(entity_c* _node, const std::string& _path, uint32_t _kind = 0);
// Appends every node of the tree whose name begins with _name (matched as in findEntityByPath),
// the list emptied first when _clear is set.
void findEntitiesByName(std::vector<entity_c*>& _list, entity_c* _node, const std::string& _name, bool _clear);
// Appends every node of the tree, the node itself first and then the children in order, whose
// name contains _text anywhere (letter case counts), the list emptied first when _clear is set.
// Gun barrels and weapon launchers are found this way.
void findEntitiesContaining(std::vector<entity_c*>& _list, entity_c* _node, const std::string& _text, bool _clear);

// Points every colour map of the surface's first slots (up to the first empty one) whose image
// file is _from (any letter case) at the file _to; nothing when an argument is null or empty.
void replaceSurfaceTexture(surface_c* _surface, const char* _from, const char* _to);
// replaceSurfaceTexture on every surface of every model of the geometry objects under _node.
void replaceTexture(entity_c* _node, const char* _from, const char* _to);

// Moves _entity and, the same way, each of its child entities from group _from to group _to,
// keeping the child links. False, changing nothing, when an argument is null, the entity is not an
// object of _from, or _to refuses it.
bool moveEntityTree(aggregate_c* _from, aggregate_c* _to, null_object_c* _entity);
