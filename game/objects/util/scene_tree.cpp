/*
 * Walks scene-node trees recursively, telling groups from geometry by cast: groups pass the work
 * on to their objects in order, geometry objects do it. The segment tests share hitsNode, which
 * carries the world-space segment into each node's own space and prunes by bounding box before it
 * tries meshes. The name searches share matchNamePrefix, and the rule for skipping a prefix is
 * settled once at the root and handed down. Moving a node saves its child links first, because the
 * groups and the parent links are separate relations that both have to survive the move.
 */
#include "game/objects/util/scene_tree.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

#include "foundation/text/string.h"
#include "scene/aggregate.h"
#include "scene/geom_object.h"
#include "scene/material.h"
#include "scene/mesh.h"
#include "scene/texture_map.h"

namespace {

geom_object_c* asGeometry(entity_c* _node) { return dynamic_cast<geom_object_c*>(_node); }

bool kindFits(const entity_c* _node, uint32_t _kind) { return _kind == 0 || _node->getClassId() == _kind; }

// The faces count as inside, so a point exactly on the box passes.
bool inside(const aa_box_c& _box, const vec3_c& _p)
{
  return _p.x >= _box.min.x && _p.x <= _box.max.x && _p.y >= _box.min.y && _p.y <= _box.max.y &&
         _p.z >= _box.min.z && _p.z <= _box.max.z;
}

// Whether a mesh of the object's first model is hit within _reach along the unit _direction.
bool firstModelHit(const geom_object_c& _object, const vec3_c& _origin, const vec3_c& _direction, float _reach)
{
  const model_c* model = _object.getModel(0);
  if (!model) return false;
  for (const auto& mesh : model->getGeometrySource().getMeshes())
    if (mesh && mesh->intersectRay(_origin, _direction) <= _reach) return true;
  return false;
}

// segmentHitsNode and segmentReachesNode: with _bounded clear any finite distance along the
// direction is a hit, with it set only one within the direction's own length.
bool hitsNode(entity_c* _node, const vec3_c& _start, const vec3_c& _direction, const entity_c* _excluded,
              const std::vector<const entity_c*>* _exclusions, bool _bounded)
{
  null_object_c* node = dynamic_cast<null_object_c*>(_node);
  if (!node || node == _excluded) return false;
  if (_exclusions && std::find(_exclusions->begin(), _exclusions->end(), node) != _exclusions->end()) return false;

  const mat4x3_c& toLocal = node->getInverseWorldTransformation();
  vec3_c start, end;
  // Both ends are carried into the node's space, so the difference below includes the node's scale
  // and its length is comparable with the mesh hit distances found there.
  start.setProduct(_start, toLocal);
  end.setProduct(_start + _direction, toLocal);
  vec3_c direction = end - start;
  // Measured before normalizing, as it becomes the reach of a bounded test. A zero direction stays
  // zero instead of being divided by its length.
  const float length = direction.getMagnitude();
  if (direction.getSquareMagnitude() > 0.0f) direction.normalize();

  const aa_box_c& bounds = node->getBoundingBox();
  // A start inside the box goes on without the ray test; otherwise a box that the ray misses rules
  // out the node and everything it holds.
  if (!inside(bounds, start) && !bounds.isHitByRay(start, direction)) return false;
  if (aggregate_c* group = node->asAggregate()) {
    // The children get the world-space segment again, not the local one, since each call applies
    // the full inverse world transformation of its own node.
    for (int i = 0; i < group->countObjects(); ++i)
      if (hitsNode(group->getObject(i), _start, _direction, _excluded, _exclusions, _bounded)) return true;
    return false;
  }
  if (geom_object_c* object = asGeometry(node))
    return firstModelHit(*object, start, direction, _bounded ? length : std::numeric_limits<float>::max());
  return false;
}

// Lists a child before its own descendants, so the result is in depth-first order. _skip is passed
// down unchanged and one search matches all levels by the same rule.
void collectByName(std::vector<entity_c*>& _list, aggregate_c& _group, const std::string& _name, bool _skip)
{
  for (int i = 0; i < _group.countObjects(); ++i) {
    null_object_c* child = _group.getObject(i);
    if (matchNamePrefix(_name, child->getName(), _skip)) _list.push_back(child);
    if (aggregate_c* group = child->asAggregate()) collectByName(_list, *group, _name, _skip);
  }
}

void collectContaining(std::vector<entity_c*>& _list, aggregate_c& _group, const std::string& _text)
{
  for (int i = 0; i < _group.countObjects(); ++i) {
    null_object_c* child = _group.getObject(i);
    if (child->getName().find(_text) != std::string::npos) _list.push_back(child);
    if (aggregate_c* group = child->asAggregate()) collectContaining(_list, *group, _text);
  }
}

}  // namespace

// _box is grown, not reset, so the caller starts it off and can gather several trees in one box.
// On a group _applyOwnTransformation has no effect; it matters for a geometry object passed in
// directly.
void computeModelBounds(aa_box_c& _box, entity_c* _node, bool _applyOwnTransformation)
{
  if (!_node) return;
  if (geom_object_c* object = asGeometry(_node)) {
    if (equalsNoCase(object->getName(), TRAIL_GEOMETRY_NAME)) return;
    aa_box_c bounds = object->getBoundingBox();
    // An object without valid bounds must not reach the merge, where it would spoil the box
    // gathered so far.
    if (!bounds.isValid()) return;
    if (_applyOwnTransformation) bounds.transform(object->getLocalTransformation());
    // The merge gets a copy as its source, so it does not read the box it is writing.
    const aa_box_c grown = _box;
    _box.merge(grown, bounds);
    return;
  }
  if (aggregate_c* group = _node->asAggregate())
    for (int i = 0; i < group->countObjects(); ++i) computeModelBounds(_box, group->getObject(i), true);
}

bool segmentHitsNode(entity_c* _node, const vec3_c& _start, const vec3_c& _direction, const entity_c* _excluded,
                     const std::vector<const entity_c*>* _exclusions)
{
  return hitsNode(_node, _start, _direction, _excluded, _exclusions, false);
}

bool segmentReachesNode(entity_c* _node, const vec3_c& _start, const vec3_c& _vector)
{
  return hitsNode(_node, _start, _vector, nullptr, nullptr, true);
}

// Example: "barrel", -3, 2 starts at 6 - 3 = 3 and gives "re"; a start of -10 is raised to 0, and
// a start at or past the end gives "".
std::string sliceString(const std::string& _text, int _start, int _length)
{
  if (_length < 0) return "";
  const int size = static_cast<int>(_text.size());
  if (_start < 0) _start = std::max(0, size + _start);
  if (_start >= size) return "";
  // Limiting by size - _start rather than testing _start + _length keeps a huge _length from
  // overflowing.
  return _text.substr(static_cast<size_t>(_start), static_cast<size_t>(std::min(_length, size - _start)));
}

// Example: "gun" against "tank:Gun_left" with _skipPrefix starts at 5, cuts out "Gun" and matches.
// A name shorter than the pattern yields a shorter slice and fails; an empty pattern matches every
// name.
bool matchNamePrefix(const std::string& _pattern, const std::string& _name, bool _skipPrefix)
{
  int start = 0;
  if (_skipPrefix) {
    const size_t colon = _name.find(':');
    start = colon == std::string::npos ? 0 : static_cast<int>(colon) + 1;
  }
  return equalsNoCase(sliceString(_name, start, static_cast<int>(_pattern.size())), _pattern);
}

// The order of the children matters: with a non-matching group ahead of a node "gun", the search
// for "gun" goes into that group and the later sibling is not looked at.
entity_c* findEntityByPath(entity_c* _node, const std::string& _path, uint32_t _kind)
{
  if (!_node) return nullptr;
  const bool skip = _path.find(':') == std::string::npos;
  if (kindFits(_node, _kind) && matchNamePrefix(_path, _node->getName(), skip)) return _node;
  aggregate_c* group = _node->asAggregate();
  if (!group) return nullptr;
  for (int i = 0; i < group->countObjects(); ++i) {
    null_object_c* child = group->getObject(i);
    if (kindFits(child, _kind) && matchNamePrefix(_path, child->getName(), skip)) return child;
    // The first child group that does not match decides the search, found or not.
    if (child->asAggregate()) return findEntityByPath(child, _path, _kind);
  }
  return nullptr;
}

void findEntitiesByName(std::vector<entity_c*>& _list, entity_c* _node, const std::string& _name, bool _clear)
{
  if (_clear) _list.clear();
  if (!_node) return;
  const bool skip = _name.find(':') == std::string::npos;
  if (matchNamePrefix(_name, _node->getName(), skip)) _list.push_back(_node);
  if (aggregate_c* group = _node->asAggregate()) collectByName(_list, *group, _name, skip);
}

void findEntitiesContaining(std::vector<entity_c*>& _list, entity_c* _node, const std::string& _text, bool _clear)
{
  if (_clear) _list.clear();
  if (!_node) return;
  if (_node->getName().find(_text) != std::string::npos) _list.push_back(_node);
  if (aggregate_c* group = _node->asAggregate()) collectContaining(_list, *group, _text);
}

void replaceSurfaceTexture(surface_c* _surface, const char* _from, const char* _to)
{
  if (!_surface || !_from || !*_from || !_to || !*_to) return;
  for (int slot = 0; slot < material_c::COLOR_MAP_SLOTS; ++slot) {
    map_c* map = _surface->getColorMap(slot);
    // The slots are taken as filled from 0 without gaps, so the first empty one ends the walk.
    if (!map) break;
    if (equalsNoCase(map->getSource(0.0f).getName(), _from)) _surface->setColorMap(slot, _to);
  }
}

void replaceTexture(entity_c* _node, const char* _from, const char* _to)
{
  if (!_node) return;
  if (geom_object_c* object = asGeometry(_node)) {
    for (int m = 0; m < object->countModels(); ++m) {
      model_c* model = object->getModel(m);
      // The highest surface index is itself valid, hence <=. An index without a surface is
      // harmless because replaceSurfaceTexture returns on null.
      for (int s = 0; s <= model->getMaxSurfaceIndex(); ++s) replaceSurfaceTexture(model->getSurface(s), _from, _to);
    }
    return;
  }
  if (aggregate_c* group = _node->asAggregate())
    for (int i = 0; i < group->countObjects(); ++i) replaceTexture(group->getObject(i), _from, _to);
}

// The owner group is checked before anything is touched, so a refusal there leaves both groups as
// they were.
bool moveEntityTree(aggregate_c* _from, aggregate_c* _to, null_object_c* _entity)
{
  if (!_from || !_to || !_entity || _entity->getOwnerNode() != _from) return false;
  std::vector<entity_c*> children;
  // The child list is copied before the entity leaves its group, because the links are set anew
  // below and must not be read from a list that changes meanwhile.
  for (int i = 0; i < _entity->countChildren(); ++i) children.push_back(_entity->getChild(i));
  _from->removeObject(_entity);
  if (!_to->addObject(_entity)) {
    // Refused (the entity holds the target group): back where it was, with its children.
    _from->addObject(_entity);
    for (entity_c* child : children) child->setParent(_entity);
    return false;
  }
  for (entity_c* child : children) {
    // A child that is not an object of _from is refused by the nested call and stays in its group.
    // Its result is ignored, and the parent link is renewed either way.
    if (null_object_c* object = dynamic_cast<null_object_c*>(child)) moveEntityTree(_from, _to, object);
    child->setParent(_entity);
  }
  return true;
}
