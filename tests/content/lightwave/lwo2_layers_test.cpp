// The probe, the layer record and the two listings, and the object name of a file name.

#include <gtest/gtest.h>

#include "content/lightwave/lwo2_layers.h"
#include "foundation/fs/fs_file.h"
#include "foundation/fs/vfs.h"
#include "tests/foundation/fs/memory_fs.h"
#include "tests/content/lightwave/lwo2_writer.h"
#include "tests/foundation/stream_capture.h"

namespace {
namespace lwo2_layers_cases {

// Checks the light functions that look into an object file without building geometry: the probe,
// the reader of one layer record, the listings of layer and weight map names, and the cutting of a
// file name to its base. Small helpers write single chunks, and the tests join them into a form
// and compare the resulting lists. The probe stays silent on files it rejects, whereas a layer
// record cut short is reported on std::cerr.
const char* const FILE_NAME = "objects/jet.lwo";

// A "LAYR" chunk: number, flags, pivot, name.
std::string layer(unsigned _number, const std::string& _name, float _pivotX = 0.0f) {
  lwo2_writer_c w;
  w.chunk("LAYR").u2(_number).u2(0).vec12(_pivotX, 2.0f, 3.0f).s0(_name).end();
  return w.str();
}

// A "VMAP" (or "VMAD") chunk of a type, a dimension and a name, without entries.
std::string vertexMap(const char* _tag, const char* _type, unsigned _dimension, const std::string& _name) {
  // The listing needs the header fields alone, so the map is written without entries.
  lwo2_writer_c w;
  w.chunk(_tag).id4(_type).u2(_dimension).s0(_name).end();
  return w.str();
}

std::string emptyChunk(const char* _tag) {
  lwo2_writer_c w;
  w.chunk(_tag).end();
  return w.str();
}

// The return value counts the layer records read, while _names is sized by the highest layer
// number, so the two can differ.
unsigned listLayers(const std::string& _file, std::vector<std::string>& _names) {
  return listLwo2Layers(reinterpret_cast<const uint8_t*>(_file.data()), _file.size(), FILE_NAME, _names);
}

std::vector<std::string> listWeightMaps(const std::string& _file) {
  // Starts with an entry that must vanish, so a listing that appended to the caller's vector
  // instead of replacing its content would show up.
  std::vector<std::string> names{"stale"};
  listLwo2WeightMaps(reinterpret_cast<const uint8_t*>(_file.data()), _file.size(), FILE_NAME, names);
  return names;
}

bool isObject(const std::string& _file) {
  return isLwo2File(reinterpret_cast<const uint8_t*>(_file.data()), _file.size(), FILE_NAME);
}

TEST(Lwo2LayersTest, ProbeWantsAFormOfTypeLwo2ThatFitsTheFile) {
  const std::string minimal = lwo2_writer_c::form("");
  // Pins the writer's smallest form byte for byte, since the other cases here vary these 12 bytes.
  ASSERT_EQ(minimal, std::string("FORM\0\0\0\x04LWO2", 12));
  EXPECT_TRUE(isObject(minimal));
  std::vector<std::string> names{"stale"};
  EXPECT_EQ(listLayers(minimal, names), 0u);
  EXPECT_TRUE(names.empty());
  EXPECT_TRUE(listWeightMaps(minimal).empty());

  // The form with the 2-byte body does fit its file, so opening it succeeds. The probe still has
  // to notice that four bytes of type are missing before it reads them, or the failed read would
  // write a line.
  struct case_c {
    const char* what;
    std::string bytes;
  } notObjects[] = {
      {"size one byte too large", std::string("FORM\0\0\0\x05LWO2", 12)},
      {"other form type", std::string("FORM\0\0\0\x04LWOB", 12)},
      {"other file tag", std::string("FOR4\0\0\0\x04LWO2", 12)},
      {"body shorter than the type", std::string("FORM\0\0\0\x02LW", 10)},
      {"too short", "FORM"},
      {"empty", ""},
  };
  for (const case_c& c : notObjects) {
    stream_capture_c err(std::cerr);
    EXPECT_FALSE(isObject(c.bytes)) << c.what;
    EXPECT_EQ(err.str(), "") << c.what;
  }
  // Bytes after the form do not matter.
  EXPECT_TRUE(isObject(minimal + "trailing"));
}

TEST(Lwo2LayersTest, ReadsTheLayerRecord) {
  lwo2_writer_c w;
  // The number after the name stands for the extra field a record may carry. The reader takes what
  // it needs and ignores the rest.
  w.chunk("LAYR").u2(3).u2(1).vec12(1.0f, -2.0f, 0.5f).s0("Wing").u2(7).end();
  const std::string bytes = w.str();
  lwo2_chunk_c chunk = lwo2_chunk_c::openFile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), FILE_NAME);
  std::string name;
  vec3_c pivot(0.0f, 0.0f, 0.0f);
  EXPECT_EQ(readLwo2Layer(chunk, name, pivot), 3);
  EXPECT_EQ(name, "Wing");
  EXPECT_EQ(pivot.x, 1.0f);
  EXPECT_EQ(pivot.y, -2.0f);
  EXPECT_EQ(pivot.z, 0.5f);

  // A record cut inside the pivot gives -1 and leaves the outputs.
  stream_capture_c err(std::cerr);
  // The record holds 8 bytes: number 1, flags 0 and 4 of the pivot's 12. Name and pivot keep the
  // values of the previous read, so the outputs are written only once the whole record has been
  // read.
  const std::string cut("LAYR\0\0\0\x08\0\x01\0\0\0\0\0\0", 16);
  lwo2_chunk_c cutChunk = lwo2_chunk_c::openFile(reinterpret_cast<const uint8_t*>(cut.data()), cut.size(), FILE_NAME);
  EXPECT_EQ(readLwo2Layer(cutChunk, name, pivot), -1);
  EXPECT_EQ(name, "Wing");
  EXPECT_EQ(pivot.x, 1.0f);
  EXPECT_NE(err.str(), "");
}

TEST(Lwo2LayersTest, ListsLayerNamesByNumber) {
  std::vector<std::string> names;
  // The number is the index: layers 0 and 2 give three entries, with an empty one at 1 that no
  // layer claims, while the result counts the 2 records.
  EXPECT_EQ(listLayers(lwo2_writer_c::form(layer(0, "Body") + layer(2, "Gear")), names), 2u);
  EXPECT_EQ(names, (std::vector<std::string>{"Body", "", "Gear"}));

  // Both records count, but they share entry 1, where the later name replaces the earlier one.
  EXPECT_EQ(listLayers(lwo2_writer_c::form(layer(1, "First") + layer(1, "Second")), names), 2u);
  EXPECT_EQ(names, (std::vector<std::string>{"", "Second"}));

  // A layer stored without a name is listed as "Layer" and its number plus one, so layer 4 becomes
  // "Layer5". The numbers between keep empty strings, which marks them as not present in the file.
  EXPECT_EQ(listLayers(lwo2_writer_c::form(layer(4, "") + layer(0, "")), names), 2u);
  EXPECT_EQ(names, (std::vector<std::string>{"Layer1", "", "", "", "Layer5"}));

  // Other chunks between layers are passed over by their size, pad byte included.
  lwo2_writer_c odd;
  // One byte of content makes the chunk 8 + 1 + 1 = 10 bytes. Without the pad byte the walk would
  // read the next header one byte early.
  odd.chunk("XTRA").u1(1).end();
  EXPECT_EQ(listLayers(lwo2_writer_c::form(odd.str() + layer(0, "A") + odd.str() + layer(1, "B")), names), 2u);
  EXPECT_EQ(names, (std::vector<std::string>{"A", "B"}));
}

TEST(Lwo2LayersTest, AnEmptyChunkEndsTheWalk) {
  std::vector<std::string> names;
  // A child of size 0 looks like the end of the parent to a loop that tests the size, so the layer
  // after it is not found. The listing gives no sign of this.
  EXPECT_EQ(listLayers(lwo2_writer_c::form(layer(0, "Seen") + emptyChunk("PNTS") + layer(1, "Hidden")), names), 1u);
  EXPECT_EQ(names, (std::vector<std::string>{"Seen"}));

  const std::string maps = vertexMap("VMAP", "WGHT", 1, "seen") + emptyChunk("ABCD") + vertexMap("VMAP", "WGHT", 1, "hidden");
  EXPECT_EQ(listWeightMaps(lwo2_writer_c::form(maps)), (std::vector<std::string>{"seen"}));
}

TEST(Lwo2LayersTest, ListingsWalkWhateverChunkTheFileBeginsWith) {
  // Only the probe looks at "FORM" and "LWO2".
  lwo2_writer_c w;
  // The four bytes of "XXXX" stand where a form has its type. The listing passes over them
  // unchecked and then walks the children.
  w.chunk("CAT ").id4("XXXX").bytes(layer(0, "Any")).end();
  std::vector<std::string> names;
  EXPECT_FALSE(isObject(w.str()));
  EXPECT_EQ(listLayers(w.str(), names), 1u);
  EXPECT_EQ(names, (std::vector<std::string>{"Any"}));
}

TEST(Lwo2LayersTest, ListsDistinctWeightMapsOfAllLayers) {
  // A map is listed when its type is "WGHT", its dimension is 1 and its name is not empty,
  // whichever of the two chunk tags it has. "SPINE" matches "Spine" regardless of case and is
  // dropped, and "TwoD" fails on its dimension, which leaves "Spine" and "Arm".
  const std::string maps = layer(0, "A") + vertexMap("VMAP", "WGHT", 1, "Spine") + vertexMap("VMAP", "TXUV", 2, "uv") +
                           layer(1, "B") + vertexMap("VMAD", "WGHT", 1, "SPINE") + vertexMap("VMAD", "WGHT", 1, "Arm") +
                           vertexMap("VMAP", "WGHT", 2, "TwoD") + vertexMap("VMAP", "WGHT", 1, "") +
                           vertexMap("VMAP", "MORF", 3, "Smile");
  EXPECT_EQ(listWeightMaps(lwo2_writer_c::form(maps)), (std::vector<std::string>{"Spine", "Arm"}));
}

TEST(Lwo2LayersTest, ReadsTheInMemoryFileItIsGiven) {
  memory_fs_c fs;
  fs.files["models\\jet.lwo"] = lwo2_writer_c::form(layer(1, "Wing") + vertexMap("VMAP", "WGHT", 1, "Tip"));
  // Two bytes hold the layer's number and nothing more. The record therefore fails at the next
  // field, and the layer is not counted.
  fs.files["models\\cut.lwo"] = lwo2_writer_c::form(std::string("LAYR\0\0\0\x02\0\0", 10));
  const ifs_file_c jet("models/jet.lwo", &fs);
  EXPECT_TRUE(isLwo2File(jet));
  std::vector<std::string> names;
  EXPECT_EQ(listLwo2Layers(jet, names), 1u);
  EXPECT_EQ(names, (std::vector<std::string>{"", "Wing"}));
  // The vector still holds the layer names from the call above; they have to be replaced, not
  // added to.
  listLwo2WeightMaps(jet, names);
  EXPECT_EQ(names, (std::vector<std::string>{"Tip"}));

  // Messages name the file as it was opened.
  const ifs_file_c cut("models/cut.lwo", &fs);
  stream_capture_c err(std::cerr);
  EXPECT_EQ(listLwo2Layers(cut, names), 0u);
  EXPECT_EQ(err.str(), std::string(makeFsError("models/cut.lwo", end_of_file).what()) + "\n");
}

TEST(Lwo2LayersTest, ObjectBaseName) {
  // Only a backslash separates folders here, so a path with forward slashes keeps them and loses
  // just its extension. The last dot after the last backslash starts the extension: "jet.v2.lwo"
  // gives "jet.v2", and the dot in "dir.d" is left out of account.
  struct case_c {
    const char* file;
    const char* base;
  } cases[] = {
      {"data\\models\\jet.lwo", "jet"},
      {"data/models/jet.lwo", "data/models/jet"},
      {"jet", "jet"},
      {"jet.v2.lwo", "jet.v2"},
      {"dir.d\\jet", "jet"},
      {"models\\", ""},
      {"", ""},
  };
  for (const case_c& c : cases) EXPECT_EQ(objectBaseName(c.file), c.base) << c.file;
}

}  // namespace lwo2_layers_cases
}  // namespace
