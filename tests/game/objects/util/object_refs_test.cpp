/*
 * Checks both directions of an object reference in text: objectUID gives the number to write, and
 * readObjectRef takes the next word from a stream and finds its object in the manager, giving null
 * when there is none.
 */
#include "game/objects/util/object_refs.h"

#include <gtest/gtest.h>

#include <sstream>

#include "game/objects/core/object_manager.h"
#include "tests/game/objects/fakes.h"

TEST(ObjectRefsTest, UidsWrittenAndReadBack)
{
  object_manager_c manager;
  auto* object = new test_object_c(manager.getNextUid(), OBJ_BUILDING, "a", nullptr, nullptr, 0, &manager);
  manager.setNextUid(object->getUID() + 1);
  const uint32_t uid = object->getUID();

  EXPECT_EQ(objectUID(nullptr), 0u);
  EXPECT_EQ(objectUID(object), uid);

  std::istringstream in(std::to_string(uid) + " 0 -3 999 x");
  EXPECT_EQ(readObjectRef(in, manager), object);
  EXPECT_EQ(readObjectRef(in, manager), nullptr);  // 0: none
  EXPECT_EQ(readObjectRef(in, manager), nullptr);  // no such object
  EXPECT_EQ(readObjectRef(in, manager), nullptr);
  EXPECT_EQ(readObjectRef(in, manager), nullptr);  // not a number
  EXPECT_EQ(readObjectRef(in, manager), nullptr);  // past the end

  // After the kill the pointer can still be passed, but it is written as 0 and its old number
  // finds nothing.
  object->kill();
  EXPECT_EQ(objectUID(object), 0u);
  std::istringstream again(std::to_string(uid));
  EXPECT_EQ(readObjectRef(again, manager), nullptr);
}
