#include "content/script/item_script.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <new>
#include <string>

#include "scene/aggregate.h"
#include "scene/emitter.h"
#include "scene/geom_object.h"
#include "scene/material.h"
#include "scene/null_object.h"
#include "scene/sprite.h"

namespace {

std::string text(const char* _message) { return _message ? _message : "(ran)"; }

bool contains(const char* _message, const std::string& _part)
{
  return _message && std::string(_message).find(_part) != std::string::npos;
}

TEST(ItemScript, TheThisPrefix)
{
  null_object_c item("item");
  EXPECT_EQ(nullptr, runItemScript("setDissolve(0.5)", &item));
  EXPECT_EQ(0.5f, item.getDissolve());
  EXPECT_EQ(nullptr, runItemScript("this:setDissolve(0.25)", &item));  // not prefixed again
  EXPECT_EQ(0.25f, item.getDissolve());

  // Prefixed, or run unchanged and failing; the message begins with the chunk as it ran.
  struct failing_s {
    const char* chunk;
    const char* part;
  } const failing[] = {
      {"THIS:setDissolve(1)", "[string \"THIS:setDissolve(1)\"]"},  // the test ignores case, the global's
      {"tHiS:setDissolve(1)", "[string \"tHiS:setDissolve(1)\"]"},  // name does not: run as they stand
      {"  this:setDissolve(1)", "this:  this"},  // blanks come first: prefixed, a syntax error
      {"", "[string \"this:\"]"},
      {"thi", "[string \"this:thi\"]"},
      {"\x1bLua\x51", "this:"},  // the binary chunk signature is never loaded as one
  };
  for (const failing_s& f : failing) {
    SCOPED_TRACE(f.chunk);
    const char* message = runItemScript(f.chunk, &item);
    EXPECT_TRUE(contains(message, f.part)) << text(message);
    EXPECT_EQ(0.25f, item.getDissolve());
  }
  EXPECT_TRUE(contains(runItemScript(nullptr, &item), "[string \"this:\"]"));

  // A chunk that begins with the four letters in another case and is valid as it stands runs.
  EXPECT_EQ(nullptr, runItemScript("ThisChunksGlobal = 1 this:setDissolve(0.75)", &item));
  EXPECT_EQ(0.75f, item.getDissolve());
}

TEST(ItemScript, EachChunkHasAStateOfItsOwnWithOnlyThePackages)
{
  null_object_c item("item");
  EXPECT_EQ(nullptr, runItemScript("this:setDissolve(0) leaked = 1", &item));
  EXPECT_EQ(nullptr, runItemScript("this:setDissolve(leaked or 3)", &item));
  EXPECT_EQ(3.0f, item.getDissolve());
  EXPECT_TRUE(contains(runItemScript("this:setDissolve(0) print('x')", &item), "print"));
  EXPECT_TRUE(contains(runItemScript("this:setDissolve(#string.rep('x', 2))", &item), "string"));
  EXPECT_EQ(nullptr, runItemScript("this:setDissolve(vec3_c(1, 2, 3).y + color_c(1, 1, 1).r + (entity_c and 1 or 0))",
                                   &item));
  EXPECT_EQ(4.0f, item.getDissolve());
}

TEST(ItemScript, EachRunnerKeepsItsMessageUntilItFailsAgain)
{
  null_object_c item("item");
  surface_c surface("surface");
  const char* first = runItemScript("this:first()", &item);
  ASSERT_TRUE(contains(first, "first"));
  const std::string kept = first;
  const char* other = runSurfaceScript("this:other()", &surface);
  EXPECT_TRUE(contains(other, "other"));
  EXPECT_EQ(nullptr, runItemScript("this:setDissolve(0)", &item));
  EXPECT_EQ(kept, first);
  EXPECT_TRUE(contains(runSurfaceScript("this:again()", &surface), "again"));
  EXPECT_EQ(kept, first);
  EXPECT_TRUE(contains(runItemScript("this:second()", &item), "second"));
}

// A subclass the package does not know is pushed as the most derived class it knows.
class reader_flare_c : public flare_c {
public:
  const char* getClassName() const override { return "reader_flare_c"; }
};

TEST(ItemScript, ThisIsPushedByItsClass)
{
  surface_c surface("surface");
  surface.enableSmoothing(true);
  EXPECT_EQ(nullptr, runSurfaceScript("enableSmoothing(false)", &surface));
  EXPECT_FALSE(surface.isSmoothingEnabled());
  reader_flare_c flare;
  EXPECT_EQ(nullptr, runItemScript("setIntensity(3)", &flare));
  EXPECT_EQ(3.0f, flare.getIntensity());
  geom_object_c geometry("g");
  EXPECT_EQ(nullptr, runItemScript("setVisibility(true)", &geometry));
  EXPECT_TRUE(geometry.isVisible());
}

// A null object whose resource upload runs out of memory.
class starving_null_c : public null_object_c {
public:
  void uploadResources() override { throw std::bad_alloc(); }
};

// A chunk's state holds at most 64 MiB: strings of 1 MiB and their number kept (each 1,048,577
// or 1,048,578 bytes, beside the 1 MiB they are made of and the interpreter's buffer of as much)
// fit 56 times, about 58 MiB, and not 72 times, about 74 MiB, where the chunk fails with the
// interpreter's memory error.
TEST(ItemScript, AChunksStateHoldsAtMostSixtyFourMebibytes)
{
  EXPECT_EQ(itemScriptMemoryLimit, size_t(67108864));
  null_object_c item("item");
  const char* const keep =
      "this:getName() local m = 'x' for i = 1, 20 do m = m .. m end\n"
      "local kept = {} for i = 1, %d do kept[i] = m .. i end\n";
  char chunk[256];
  std::snprintf(chunk, sizeof chunk, keep, 56);
  EXPECT_EQ(nullptr, runItemScript(chunk, &item)) << text(runItemScript(chunk, &item));
  std::snprintf(chunk, sizeof chunk, keep, 72);
  const char* message = runItemScript(chunk, &item);
  EXPECT_TRUE(contains(message, "not enough memory")) << text(message);
}

TEST(ItemScript, BoundsAndFailuresEndTheChunkWithAMessageAndCloseTheState)
{
  emitter_c item("item");
  aggregate_c group("group");
  group.addObject(&item);
  struct failing_s {
    const char* chunk;
    const char* part;
  } const failing[] = {
      // Each chunk begins with a call on this, so that it runs without the prefix.
      {"this:getName() while true do end", itemScriptTooLongText},
      {"this:getName() local n = 0 while true do n = n + 1 end", itemScriptTooLongText},
      {"this:getName() local s = 'x' while true do s = s .. s end", "not enough memory"},
      // Engine exceptions, with objects made before them.
      {"this:getName() local g = aggregate_c('g') g:addObject(null_object_c('n')) this:setParticleCount(1e9)", "setParticleCount"},
      {"this:getName() local n = null_object_c:new('n') this:save('/etc/x')", "/etc/x"},
      {"this:delete()", "not made by this script"},
  };
  for (const failing_s& f : failing) {
    SCOPED_TRACE(f.chunk);
    const char* message = runItemScript(f.chunk, &item);
    EXPECT_TRUE(contains(message, f.part)) << text(message);
  }
  EXPECT_EQ(&group, item.getOwner());
  EXPECT_EQ(nullptr, runItemScript("this:setParticleCount(5)", &item));
  EXPECT_EQ(5u, item.countParticles());

  starving_null_c starving;
  EXPECT_EQ("bad allocation", text(runItemScript("this:uploadResources()", &starving)));
  group.removeObject(&item);
}

}  // namespace
