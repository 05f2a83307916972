/*
 * Builds small scene trees in memory and checks the helpers that search, measure and change them.
 * The searches compare names by prefix, by the part after a colon or by any substring, and differ
 * in how far they walk. The geometry tests use boxes centred on their node, so expected bounds and
 * distances follow from half the box size plus the translations. The last tests replace textures
 * in surfaces and move an entity with its children from one group to another.
 */
#include "game/objects/util/scene_tree.h"

#include <gtest/gtest.h>

#include <memory>

#include "scene/aggregate.h"
#include "scene/geom_object.h"
#include "scene/material.h"
#include "scene/model.h"
#include "scene/texture_map.h"

namespace {

const color_c GREY(0.5f, 0.5f, 0.5f);

// _size is the full edge length and the box is centred on its origin: the default 2 reaches from
// -1 to 1 on each axis.
geom_object_c* box(const char* _name, float _size = 2.0f)
{
  return geom_object_c::createBox(_name, vec3_c(_size, _size, _size), &GREY);
}

// Returns the node in its own type, so that a call can stand inside addObject or initialise a
// geom_object_c pointer.
template <class T>
T* placed(T* _node, const vec3_c& _at)
{
  _node->setTranslation(_at);
  return _node;
}

// Joins the names in list order, so one comparison checks the members, their order and that none
// appears twice.
std::string names(const std::vector<entity_c*>& _list)
{
  std::string text;
  for (entity_c* e : _list) text += (text.empty() ? "" : " ") + e->getName();
  return text;
}

}  // namespace

TEST(NameMatchTest, SliceAndPrefix)
{
  // A negative start counts back from the end: -2 in the six letters of abcdef is index 4, while
  // -10 stops at the beginning. The length is cut at the end of the text, so start 4 with length
  // 10 gives ef. A zero or negative length, or a start past the end, gives an empty string.
  const struct {
    int start, length;
    const char* expected;
  } slices[] = {{2, 3, "cde"}, {-2, 5, "ef"}, {-10, 2, "ab"}, {1, -1, ""}, {10, 2, ""}, {4, 10, "ef"}, {0, 0, ""}};
  for (const auto& s : slices) EXPECT_EQ(sliceString("abcdef", s.start, s.length), s.expected) << s.start;

  // The last argument set to true compares only what follows the colon; false compares the name
  // from its first letter. Case is ignored both ways.
  EXPECT_TRUE(matchNamePrefix("GUN", "turret:gun_left", true));
  EXPECT_FALSE(matchNamePrefix("gun", "turret:gun_left", false));
  EXPECT_TRUE(matchNamePrefix("turret:g", "Turret:gun_left", false));
  EXPECT_TRUE(matchNamePrefix("gun", "gun", true));  // no ':': the whole name
  EXPECT_FALSE(matchNamePrefix("gun_left_x", "turret:gun_left", true));
}

TEST(FindEntityTest, PathsWithAndWithoutPrefix)
{
  aggregate_c root("root");
  entity_c* left = root.addObject(new null_object_c("turret:gun_left"));
  entity_c* plain = root.addObject(new null_object_c("gun"));
  // Both children match gun, one by the part after its colon and one by its whole name; the one
  // added first is returned.
  EXPECT_EQ(findEntityByPath(&root, "gun"), left);
  // A colon in the path makes the comparison cover the full name, so turret:gun is a prefix of
  // turret:gun_left.
  EXPECT_EQ(findEntityByPath(&root, "turret:gun"), left);
  EXPECT_EQ(findEntityByPath(&root, "GUN_L"), left);
  // The starting node is itself a candidate, not just what lies below it.
  EXPECT_EQ(findEntityByPath(&root, "root"), &root);
  EXPECT_EQ(findEntityByPath(&root, "wing"), nullptr);
  EXPECT_EQ(findEntityByPath(nullptr, "gun"), nullptr);

  // "turret:gun" never finds a node named "gun".
  aggregate_c alone("root");
  alone.addObject(new null_object_c("gun"));
  EXPECT_EQ(findEntityByPath(&alone, "turret:gun"), nullptr);
  (void)plain;
}

TEST(FindEntityTest, KindFilter)
{
  aggregate_c root("root");
  root.addObject(new null_object_c("gun"));
  geom_object_c* model = static_cast<geom_object_c*>(root.addObject(box("gun_model")));
  // The null object comes first and its name matches, but its kind does not, so the search goes on
  // to the box.
  EXPECT_EQ(findEntityByPath(&root, "gun", fourCC("GEOM")), model);
  // The root fits by name and is turned down by kind.
  EXPECT_EQ(findEntityByPath(&root, "root", fourCC("GEOM")), nullptr);
}

TEST(FindEntityTest, TheFirstNonMatchingGroupEndsTheSearch)
{
  // Kept as it is: the search goes into the first child group that does not match and returns
  // what it finds there, never trying the children after it.
  aggregate_c root("root");
  auto* part = static_cast<aggregate_c*>(root.addObject(new aggregate_c("part")));
  part->addObject(new null_object_c("bolt"));
  root.addObject(new null_object_c("wanted"));
  // The search enters part, finds only bolt there and gives up, although wanted is the next child
  // of the root.
  EXPECT_EQ(findEntityByPath(&root, "wanted"), nullptr);
  EXPECT_EQ(findEntityByPath(&root, "bolt")->getName(), "bolt");

  // A matching child before the group is found.
  aggregate_c first("root");
  first.addObject(new null_object_c("wanted"));
  first.addObject(new aggregate_c("part"));
  EXPECT_NE(findEntityByPath(&first, "wanted"), nullptr);
}

TEST(FindEntityTest, FindEntitiesByNameWalksTheWholeTree)
{
  aggregate_c root("lamp_root");
  root.addObject(new null_object_c("lamp:1"));
  auto* part = static_cast<aggregate_c*>(root.addObject(new aggregate_c("lamp_group")));
  part->addObject(new null_object_c("x:lamp_2"));
  part->addObject(new null_object_c("other"));
  root.addObject(new null_object_c("LAMP_3"));

  // The list starts with an entry on purpose: with the last argument true it is emptied first,
  // otherwise lamp_root would appear twice.
  std::vector<entity_c*> found{&root};
  findEntitiesByName(found, &root, "lamp", true);
  // Parents come before their children, and the walk goes on after a group. lamp:1 is missing
  // because only the 1 after its colon is compared.
  EXPECT_EQ(names(found), "lamp_root lamp_group x:lamp_2 LAMP_3");
  // With false the earlier results stay and the new one is appended; the colon in the search text
  // again selects the full name.
  findEntitiesByName(found, &root, "lamp:", false);
  EXPECT_EQ(names(found), "lamp_root lamp_group x:lamp_2 LAMP_3 lamp:1");
  // A null root finds nothing, but the list is still emptied.
  findEntitiesByName(found, nullptr, "lamp", true);
  EXPECT_TRUE(found.empty());
}

TEST(FindEntityTest, FindEntitiesContainingMatchesAnywhereInTheName)
{
  aggregate_c root("hull");
  root.addObject(new null_object_c("gun_left"));
  auto* turret = static_cast<aggregate_c*>(root.addObject(new aggregate_c("turret")));
  turret->addObject(new null_object_c("turret:mgun2"));
  turret->addObject(new null_object_c("Gun_upper"));
  root.addObject(new null_object_c("aa_gun"));

  std::vector<entity_c*> found{&root};
  findEntitiesContaining(found, &root, "gun", true);
  // Unlike the prefix searches this one respects case, so Gun_upper is left out. The group turret
  // does not match, yet its children and the sibling after it are visited.
  EXPECT_EQ(names(found), "gun_left turret:mgun2 aa_gun");
  findEntitiesContaining(found, &root, "hull", false);
  EXPECT_EQ(names(found), "gun_left turret:mgun2 aa_gun hull");
  findEntitiesContaining(found, nullptr, "gun", true);
  EXPECT_TRUE(found.empty());
}

TEST(ModelBoundsTest, TrailGeometryIsLeftOutAndChildrenAreMoved)
{
  aggregate_c root("plane");
  root.addObject(placed(box("body", 2.0f), vec3_c(10, 0, 0)));
  // Were this box counted, the bounds would reach from -50 to 50 instead of 9 to 11 along x.
  root.addObject(placed(box("(TRAIL)", 100.0f), vec3_c(0, 0, 0)));
  aa_box_c bounds;
  computeModelBounds(bounds, &root, false);
  ASSERT_TRUE(bounds.isValid());
  EXPECT_EQ(bounds.min, vec3_c(9, -1, -1));
  EXPECT_EQ(bounds.max, vec3_c(11, 1, 1));

  // A geometry object on its own: its transformation only when asked.
  geom_object_c* alone = placed(box("wing", 2.0f), vec3_c(0, 5, 0));
  aa_box_c own;
  computeModelBounds(own, alone, false);
  EXPECT_EQ(own.max, vec3_c(1, 1, 1));
  aa_box_c moved;
  // The translation of 5 along y lifts the top from 1 to 6.
  computeModelBounds(moved, alone, true);
  EXPECT_EQ(moved.max, vec3_c(1, 6, 1));
  // This box was never added to a group, so the test deletes it itself.
  delete alone;
}

TEST(SegmentHitTest, RaysAgainstNestedGeometry)
{
  aggregate_c root("root");
  // The group is moved and the box inside it is not, so a hit depends on the parent's translation
  // being applied: the box spans z from 19 to 21.
  auto* group = static_cast<aggregate_c*>(root.addObject(placed(new aggregate_c("group"), vec3_c(0, 0, 20))));
  geom_object_c* target = static_cast<geom_object_c*>(group->addObject(box("target", 2.0f)));
  root.flush();

  const vec3_c along(0, 0, 1);
  // The vector is one unit long and the box begins 19 units away, so this test has no far end,
  // unlike segmentReachesNode below.
  EXPECT_TRUE(segmentHitsNode(&root, vec3_c(0, 0, 0), along));
  EXPECT_TRUE(segmentHitsNode(&root, vec3_c(0.5f, 0.5f, 0), along));
  EXPECT_FALSE(segmentHitsNode(&root, vec3_c(5, 0, 0), along));
  EXPECT_FALSE(segmentHitsNode(&root, vec3_c(0, 0, 0), vec3_c(0, 0, -1)));
  // Excluded directly or through the list, with what it holds.
  EXPECT_FALSE(segmentHitsNode(&root, vec3_c(0, 0, 0), along, target));
  // The list names the group only; the box is skipped because it lies below it.
  const std::vector<const entity_c*> skip{group};
  EXPECT_FALSE(segmentHitsNode(&root, vec3_c(0, 0, 0), along, nullptr, &skip));
  // The direction's length does not matter.
  EXPECT_TRUE(segmentHitsNode(&root, vec3_c(0, 0, 0), vec3_c(0, 0, 0.01f)));
  // A segment ends at its vector's end: the target's near face is 19 away.
  EXPECT_FALSE(segmentReachesNode(&root, vec3_c(0, 0, 0), vec3_c(0, 0, 18.9f)));
  EXPECT_TRUE(segmentReachesNode(&root, vec3_c(0, 0, 0), vec3_c(0, 0, 19.1f)));
  // Long enough at 40 units, but pointing away from the box.
  EXPECT_FALSE(segmentReachesNode(&root, vec3_c(0, 0, 0), vec3_c(0, 0, -40)));
}

TEST(TextureReplaceTest, SlotsUpToTheFirstEmptyOne)
{
  aggregate_c root("root");
  geom_object_c* model = static_cast<geom_object_c*>(root.addObject(box("hull")));
  surface_c* surface = model->getSurface(0);
  ASSERT_NE(surface, nullptr);
  // The object's surface and the one in its model's slot must be the same, so that a change made
  // through the model shows in the checks below.
  ASSERT_EQ(model->getModel(0)->getSurface(0), surface);
  surface->setColorMap(0, "camo.png");
  surface->setColorMap(1, "Camo.PNG");
  surface->setColorMap(3, "camo.png");  // after the empty slot 2: left alone

  // The old name is compared without regard to case: both camo.png and Camo.PNG match CAMO.png.
  replaceTexture(&root, "CAMO.png", "desert.png");
  EXPECT_EQ(surface->getColorMap(0)->getSource(0).getName(), "desert.png");
  EXPECT_EQ(surface->getColorMap(1)->getSource(0).getName(), "desert.png");
  EXPECT_EQ(surface->getColorMap(2), nullptr);
  EXPECT_EQ(surface->getColorMap(3)->getSource(0).getName(), "camo.png");

  // Every model of the object: a second one with its own surface.
  geom_object_c* donor = box("donor");
  // Surface and model are taken out before the donor is deleted, because both go on to be used in
  // the other object.
  surface_c* second = donor->removeSurface(donor->getSurface(0));
  model_c* extra = donor->removeModel(donor->getModel(0));
  delete donor;
  model->addSurface(second);
  model->addModel(extra);
  extra->setSurface(0, second);
  ASSERT_EQ(model->countModels(), 2);
  second->setColorMap(0, "desert.png");
  replaceTexture(&root, "desert.png", "snow.png");
  EXPECT_EQ(surface->getColorMap(0)->getSource(0).getName(), "snow.png");
  EXPECT_EQ(second->getColorMap(0)->getSource(0).getName(), "snow.png");
  // Puts back the name that the calls below look for; without a match they would change nothing
  // whatever their arguments.
  replaceTexture(&root, "snow.png", "desert.png");

  // Null or empty arguments change nothing.
  replaceSurfaceTexture(surface, "desert.png", "");
  replaceSurfaceTexture(surface, nullptr, "x.png");
  replaceSurfaceTexture(nullptr, "desert.png", "x.png");
  EXPECT_EQ(surface->getColorMap(0)->getSource(0).getName(), "desert.png");
}

TEST(MoveEntityTreeTest, MovesTheEntityWithItsChildren)
{
  aggregate_c from("from"), to("to");
  null_object_c* parent = from.addObject(new null_object_c("parent"));
  null_object_c* child = from.addObject(new null_object_c("child"));
  null_object_c* grandchild = from.addObject(new null_object_c("grandchild"));
  null_object_c* other = from.addObject(new null_object_c("other"));
  // All four entities are direct members of the group; the parent links form a separate hierarchy
  // on top of that flat list.
  child->setParent(parent);
  grandchild->setParent(child);

  // Takes parent, child and grandchild along, so 4 - 3 = 1 entity stays behind, and the links
  // between the moved ones are kept.
  EXPECT_TRUE(moveEntityTree(&from, &to, parent));
  EXPECT_EQ(from.countObjects(), 1);
  EXPECT_EQ(to.countObjects(), 3);
  EXPECT_EQ(child->getParent(), parent);
  EXPECT_EQ(grandchild->getParent(), child);
  EXPECT_EQ(parent->getOwnerNode(), &to);

  EXPECT_FALSE(moveEntityTree(&from, &to, parent));  // not in the first group any more
  // other is still in the first group, so the null group alone makes this call and the next one
  // fail.
  EXPECT_FALSE(moveEntityTree(nullptr, &to, other));
  EXPECT_FALSE(moveEntityTree(&from, nullptr, other));
  EXPECT_FALSE(moveEntityTree(&from, &to, nullptr));
}

TEST(MoveEntityTreeTest, ARefusedMoveKeepsTheEntityWhereItWas)
{
  // The target group lies inside the entity: it cannot take the entity, which stays in its group
  // with its children instead of belonging to nobody.
  aggregate_c from("from");
  auto* holder = static_cast<aggregate_c*>(from.addObject(new aggregate_c("holder")));
  // child is a member of from and hangs on holder only by its parent link, whereas inner is a
  // member of holder itself.
  null_object_c* child = from.addObject(new null_object_c("child"));
  child->setParent(holder);
  auto* inner = static_cast<aggregate_c*>(holder->addObject(new aggregate_c("inner")));

  EXPECT_FALSE(moveEntityTree(&from, inner, holder));
  EXPECT_EQ(holder->getOwnerNode(), &from);
  EXPECT_EQ(child->getParent(), holder);
  // The child must not have been moved ahead of the refusal either.
  EXPECT_EQ(inner->countObjects(), 0);
}
