/*
 * Checks script scene helpers: reading text without carriage returns, triangle normals, and the
 * replaceable model loader and progress sink. File tests mount a pack through script_pack_c before
 * opening names from it. Loader and sink outlive a call, so the last test puts both back to null.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <string>

#include "foundation/fs/buf_file.h"
#include "foundation/fs/fs_file.h"
#include "foundation/script/loading_progress.h"
#include "foundation/script/scene_services.h"
#include "tests/foundation/script/script_fixture.h"

TEST(SceneServices, TextWithoutCarriageReturnsFromTheReadPosition)
{
  pack_builder_c pack;
  // The explicit length 9 keeps the embedded NUL, which is read back as a space.
  pack.add("text.txt", std::string("ab\r\ncd\0e\r", 9));
  pack.add("empty.txt", "");
  script_pack_c files(pack);

  ibuf_file_c file("text.txt");
  std::string text = "old";
  readTextWithoutCr(file, text);
  EXPECT_EQ(std::string("ab\ncd e"), text);

  // Offset 4 counts raw bytes (a, b, CR, LF), so reading resumes at c.
  file.seek(4, 0);
  readTextWithoutCr(file, text);
  EXPECT_EQ(std::string("cd e"), text);

  file.seek(0, 2);
  readTextWithoutCr(file, text);  // nothing left: unchanged
  EXPECT_EQ(std::string("cd e"), text);

  ibuf_file_c empty("empty.txt");
  readTextWithoutCr(empty, text);
  EXPECT_EQ(std::string("cd e"), text);
}

TEST(SceneServices, TriangleNormalsAreUnitAndOriented)
{
  const vec3_c n = computeTriangleNormal(vec3_c(0, 0, 0), vec3_c(2, 0, 0), vec3_c(0, 3, 0));
  EXPECT_EQ(vec3_c(0, 0, 1), n);
  const vec3_c flipped = computeTriangleNormal(vec3_c(0, 0, 0), vec3_c(0, 3, 0), vec3_c(2, 0, 0));
  EXPECT_EQ(vec3_c(0, 0, -1), flipped);
  // Edges (1,0,0) and (0,1,1) cross to (0,-1,1), hence y and z opposite at unit length.
  const vec3_c tilted = computeTriangleNormal(vec3_c(1, 1, 1), vec3_c(2, 1, 1), vec3_c(1, 2, 2));
  EXPECT_NEAR(1.0f, tilted.getMagnitude(), 1e-6f);
  EXPECT_NEAR(-tilted.y, tilted.z, 1e-6f);

  // Collinear corners have a zero cross product; the result must be zero, not NaN.
  const vec3_c degenerate = computeTriangleNormal(vec3_c(1, 1, 1), vec3_c(2, 2, 2), vec3_c(3, 3, 3));
  EXPECT_EQ(0.0f, degenerate.x);
  EXPECT_EQ(0.0f, degenerate.y);
  EXPECT_EQ(0.0f, degenerate.z);
}

namespace {
// Only compared as an address here, so no object has to exist.
null_object_c* const fakeNode = reinterpret_cast<null_object_c*>(0x1234);
null_object_c* fakeLoader(ifs_file_c&) { return fakeNode; }
}  // namespace

TEST(SceneServices, ModelLoaderAndProgressSinkDefaultToNothing)
{
  pack_builder_c pack;
  pack.add("model.lwo", "FORM....LWO2");
  script_pack_c files(pack);
  ifs_file_c model("model.lwo");
  EXPECT_EQ(nullptr, loadModel(model));
  setModelLoader(fakeLoader);
  EXPECT_EQ(fakeNode, loadModel(model));
  setModelLoader(nullptr);
  EXPECT_EQ(nullptr, loadModel(model));

  EXPECT_EQ(nullptr, loading_progress_c::getCurrent());
  addLoadingProgress(1.0f);  // no sink: nothing happens
  {
    // Installs itself until the closing brace; the 1.0 sent earlier is not counted.
    progress_counter_c sink;
    addLoadingProgress(0.25f);
    EXPECT_EQ(1, sink.calls);
  }
  EXPECT_EQ(nullptr, loading_progress_c::getCurrent());
}
