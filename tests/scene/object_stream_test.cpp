#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "scene/controller.h"
#include "scene/entity.h"
#include "scene/object_stream.h"
#include "tests/scene/stream_fixture.h"

namespace {

// A class without virtual stream operations, streamed through the typed variants.
class record_c : public stream_entry_c {
public:
  int32_t value = 0;
  void write(ofs_file_c& _out, int) const { _out << value; }
  void read(ifs_file_c& _in, int) { _in >> value; }
};

const uint32_t recordId = fourCC("RECD");
void* createRecord() { return static_cast<stream_entry_c*>(new record_c); }

envelope_c* ramp(int _channel) {
  auto* e = new envelope_c("ramp", _channel);
  e->insertKey(envelope_key_c(0, 0, envelope_key_c::linear));
  envelope_key_c k(10, 4, envelope_key_c::bezier2);
  k.parameters[0] = -1;
  k.parameters[3] = 0.5f;
  e->insertKey(k);
  e->setPreBehaviour(envelope_c::oscillate);
  e->setPostBehaviour(envelope_c::offset_repeat);
  return e;
}

// A root with two children that point back to it; the root and one child carry envelopes.
struct graph_t {
  entity_c group{"group"};
  entity_c* root = new entity_c("root");
  entity_c* left = new entity_c("left");
  entity_c* right = new entity_c("right");

  graph_t() {
    for (entity_c* e : {root, left, right}) e->setOwner(&group);
    left->setParent(root);
    right->setParent(root);
    root->addController(ramp(channel_position_x));
    left->addController(ramp(channel_heading));
    left->setTranslation(vec3_c(123.5f, -77.25f, 9.5f));
    right->setQuaternion(quat_c(0.5f, 0.5f, 0.5f, 0.5f));
    root->setScale(vec3_c(2, 2, 2));
    root->setTime(3);
    left->setTime(3);
    root->flush();
    left->flush();
    // Written without the stand-in group, which is no group class.
    for (entity_c* e : {root, left, right}) e->setOwner(nullptr);
  }
  ~graph_t() {
    delete left;
    delete right;
    delete root;
  }
};

// Loads a whole file, then runs every entity read and frees everything read.
void loadAndUse(const std::string& _path, vfs_c* _fs) {
  ifs_file_c in(_path, _fs);
  stream_object_c* root = loadObject(in);
  (void)root;
  for (void* p : in.getReadTable()) {
    if (auto* e = dynamic_cast<entity_c*>(static_cast<stream_entry_c*>(p))) {
      e->setTime(1.5f);
      e->flush();
      e->getWorldTransformation();
    } else if (auto* c = dynamic_cast<controller_c*>(static_cast<stream_entry_c*>(p))) {
      c->getValue(2);
    }
  }
  discardReadObjects(in);
}

}  // namespace

class ObjectStream : public stream_files_c {};

TEST_F(ObjectStream, ControllerAloneLeavesItsOwnerOut) {
  animation_c owner("owner");
  auto* c = new controller_c("c", 13);
  owner.addController(c);
  {
    ofs_file_c out(path("controller.bin"), fs());
    c->writeAlone(out);
    out.close();
  }
  EXPECT_EQ(c->getOwner(), &owner);
  const std::vector<uint8_t> expected = {'C', 'T', 'R', 'L', 0, 0, 0, 0, 1, 0, 0, 0, 'c', 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 13};
  EXPECT_EQ(readBytes(path("controller.bin")), expected);

  std::unique_ptr<controller_c> back(loadObjectFile<controller_c>(path("controller.bin"), fs()));
  EXPECT_EQ(back->getName(), "c");
  EXPECT_EQ(back->getChannel(), 13);
  EXPECT_EQ(back->getOwner(), nullptr);
}

TEST_F(ObjectStream, GraphWithSharedAndSelfReferencesReadsBackEqual) {
  graph_t g;
  const std::vector<uint8_t> bytes = writeFile("graph.bin", g.root);

  ifs_file_c in(path("graph.bin"), fs());
  std::unique_ptr<entity_c> root(loadObjectAs<entity_c>(in));
  ASSERT_TRUE(root);
  ASSERT_EQ(root->countChildren(), 2);
  std::unique_ptr<entity_c> left(root->getChild(0)), right(root->getChild(1));
  EXPECT_EQ(left->getName(), "left");
  EXPECT_EQ(right->getName(), "right");
  // Both children hold the one root: their parent references are back-references to it.
  EXPECT_EQ(left->getParent(), root.get());
  EXPECT_EQ(right->getParent(), root.get());
  ASSERT_EQ(root->countControllers(), 1);
  EXPECT_EQ(root->getController(0)->getOwner(), root.get());
  EXPECT_EQ(left->getController(0)->getOwner(), left.get());
  // Root, its envelope, left, left's envelope, right: five objects, each once.
  EXPECT_EQ(in.getReadTable().size(), 5u);

  // Written again, the graph gives the same bytes.
  EXPECT_EQ(writeFile("graph2.bin", root.get()), bytes);

  EXPECT_EQ(left->getTranslation(), g.left->getTranslation());
  EXPECT_EQ(left->getWorldTransformation(), g.left->getWorldTransformation());
  const auto* envelope = dynamic_cast<const envelope_c*>(left->getController(0));
  ASSERT_TRUE(envelope);
  EXPECT_EQ(envelope->getPreBehaviour(), envelope_c::oscillate);
  EXPECT_EQ(envelope->getPostBehaviour(), envelope_c::offset_repeat);
  EXPECT_EQ(envelope->getKey(1).parameters[3], 0.5f);
  EXPECT_EQ(envelope->getValue(17), g.left->getController(0)->getValue(17));
}

TEST_F(ObjectStream, SmallFiles) {
  std::vector<uint8_t> bytes;
  put32(bytes, -1);
  writeBytes(path("null.bin"), bytes);
  {
    ifs_file_c in(path("null.bin"), fs());
    EXPECT_EQ(loadObject(in), nullptr);
  }
  EXPECT_EQ(loadObjectFile<entity_c>(path("null.bin"), fs()), nullptr);

  struct case_t {
    const char* name;
    std::vector<int32_t> words;
    const char* message;
  };
  const case_t errors[] = {
      {"empty", {}, badIndexError},                 // reads as a reference to index 0
      {"index0", {0}, badIndexError},
      {"index5", {5}, badIndexError},
      // 0xFFFFFF is the largest index, 0x1000000 the smallest class id (followed by its version).
      {"lastindex", {0xFFFFFF}, badIndexError},
      {"firstclassid", {0x1000000, 0}, unknownClassError},
      {"unknown", {int32_t(fourCC("XXXX")), 0}, unknownClassError},
      {"terrain", {int32_t(fourCC("TERN")), 0}, unknownClassError},
      {"negative", {-2, 0}, unknownClassError},
      // An animation whose controller list holds a reference to itself.
      {"selfcontroller", {int32_t(fourCC("ANIM")), 0, 0, 1, 0}, wrongClassError},
      // An animation with a huge controller count.
      {"hugecount", {int32_t(fourCC("ANIM")), 0, 0, 0x7FFFFFFF}, countPastEndError},
      {"negativecount", {int32_t(fourCC("ANIM")), 0, 0, -4}, countPastEndError},
      // An animation without controllers whose count, 0, is cut off: it would read as 0.
      {"cutcount", {int32_t(fourCC("ANIM")), 0, 0}, cutShortError},
  };
  for (const case_t& c : errors) {
    bytes.clear();
    for (int32_t w : c.words) put32(bytes, w);
    writeBytes(path(c.name), bytes);
    ifs_file_c in(path(c.name), fs());
    try {
      loadObject(in);
      ADD_FAILURE() << c.name << " loaded";
    } catch (const std::exception& e) {
      EXPECT_STREQ(e.what(), c.message) << c.name;
      EXPECT_EQ(dynamic_cast<const std::out_of_range*>(&e) != nullptr, c.message == badIndexError) << c.name;
    }
  }
}

TEST_F(ObjectStream, LoaderChecksTheClassOfTheRoot) {
  std::unique_ptr<envelope_c> e(ramp(3));
  writeFile("envelope.bin", e.get());
  EXPECT_THROW(loadObjectFile<entity_c>(path("envelope.bin"), fs()), stream_error_c);
  std::unique_ptr<controller_c> asBase(loadObjectFile<controller_c>(path("envelope.bin"), fs()));
  EXPECT_STREQ(asBase->getClassName(), "envelope_c");
}

TEST_F(ObjectStream, LinksThatDisagreeAreErrors) {
  graph_t g;
  const std::vector<uint8_t> bytes = writeFile("links.bin", g.root);
  // Left's position, and later its local translation row, then its children count 0 and its
  // parent reference 0.
  const size_t position = findFloats(bytes, {123.5f, -77.25f, 9.5f});
  ASSERT_NE(position, std::string::npos);
  const size_t at = findFloats(bytes, {123.5f, -77.25f, 9.5f}, position + 1);
  ASSERT_NE(at, std::string::npos);
  const size_t parentRef = at + 12 + 4;
  ASSERT_EQ(bytes[parentRef], 0);

  for (int32_t parent : {-1, 1, 2}) {  // none, the root's envelope, left itself
    std::vector<uint8_t> patched = bytes;
    for (int i = 0; i < 4; ++i) patched[parentRef + i] = uint8_t(uint32_t(parent) >> (8 * i));
    writeBytes(path("links2.bin"), patched);
    ifs_file_c in(path("links2.bin"), fs());
    EXPECT_THROW(loadObject(in), stream_error_c) << parent;
    EXPECT_TRUE(in.getReadTable().empty());
  }
}

TEST_F(ObjectStream, DeepNestingIsAnErrorNotACrash) {
  std::vector<uint8_t> bytes;
  for (int i = 0; i < 5000; ++i) {
    put32(bytes, int32_t(fourCC("CTRL")));
    put32(bytes, 0);
    put32(bytes, 0);  // empty name
    put32(bytes, int32_t(fourCC("ANIM")));  // the owner, a new animation
    put32(bytes, 0);
    put32(bytes, 0);
    put32(bytes, 1);  // one controller, the next level
  }
  writeBytes(path("deep.bin"), bytes);
  ifs_file_c in(path("deep.bin"), fs());
  try {
    loadObject(in);
    ADD_FAILURE() << "loaded";
  } catch (const stream_error_c& e) {
    EXPECT_STREQ(e.what(), nestingTooDeepError);
  }
}

TEST_F(ObjectStream, TruncatedAndCorruptedFilesNeverCrash) {
  graph_t g;
  const std::vector<uint8_t> bytes = writeFile("whole.bin", g.root);
  const std::string name = path("damaged.bin");
  int loaded = 0, failed = 0;
  auto attempt = [&](const std::vector<uint8_t>& _damaged) {
    writeBytes(name, _damaged);
    try {
      loadAndUse(name, fs());
      ++loaded;
    } catch (const std::exception&) {
      ++failed;
    }
  };
  for (size_t n = 0; n < bytes.size(); ++n) attempt(std::vector<uint8_t>(bytes.begin(), bytes.begin() + n));
  for (size_t i = 0; i < bytes.size(); ++i) {
    for (uint8_t v : {uint8_t(0), uint8_t(0xFF), uint8_t(bytes[i] ^ 1), uint8_t(bytes[i] + 2)}) {
      std::vector<uint8_t> damaged = bytes;
      damaged[i] = v;
      attempt(damaged);
    }
  }
  std::mt19937 random(7);
  for (int round = 0; round < 300; ++round) {
    std::vector<uint8_t> damaged = bytes;
    for (int k = 0; k < 6; ++k) damaged[random() % damaged.size()] = uint8_t(random() % 5 == 0 ? random() : random() % 4);
    attempt(damaged);
  }
  EXPECT_GT(loaded, 0);
  EXPECT_GT(failed, 0);
}

// Reading past the end of a file yields zeros, so a file cut inside records that hold zeros (or
// whose zeros read as empty lists) would load as a smaller graph. The loader refuses every cut.
TEST_F(ObjectStream, EveryCutOfAFileIsAnError) {
  graph_t g;
  const std::vector<uint8_t> bytes = writeFile("whole.bin", g.root);
  const std::string name = path("cut.bin");
  for (size_t n = 0; n < bytes.size(); ++n) {
    writeBytes(name, std::vector<uint8_t>(bytes.begin(), bytes.begin() + n));
    ifs_file_c in(name, fs());
    try {
      loadObject(in);
      discardReadObjects(in);
      ADD_FAILURE() << "cut to " << n << " of " << bytes.size() << " bytes loaded";
    } catch (const std::exception& e) {
    }
  }
}

TEST_F(ObjectStream, TypedAndSharedVariants) {
  auto shared = boost::shared_ptr<record_c>(new record_c);
  shared->value = 42;
  record_c plain;
  plain.value = 7;
  {
    ofs_file_c out(path("typed.bin"), fs());
    writeSharedObject(out, shared, recordId);
    writeTypedObject(out, &plain, recordId);
    writeSharedObject(out, shared, recordId);  // a back-reference to index 0
    writeTypedObject<record_c>(out, nullptr, recordId);
    writeTypedObject(out, &plain, recordId);  // index 1
    out.close();
  }
  {
    ifs_file_c in(path("typed.bin"), fs());
    in.registerClass(recordId, &createRecord);
    boost::shared_ptr<record_c> a = readSharedObject<record_c>(in, recordId);
    record_c* b = readTypedObject<record_c>(in, recordId);
    boost::shared_ptr<record_c> c = readSharedObject<record_c>(in, recordId);
    EXPECT_EQ(readTypedObject<record_c>(in, recordId), nullptr);
    EXPECT_EQ(readTypedObject<record_c>(in, recordId), b);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->value, 42);
    EXPECT_EQ(b->value, 7);
    EXPECT_EQ(a, c);
    delete b;
  }
  {
    // A shared read of index 1, read as a plain typed object, has no shared handle.
    ifs_file_c in(path("typed.bin"), fs());
    in.registerClass(recordId, &createRecord);
    readSharedObject<record_c>(in, recordId);
    readTypedObject<record_c>(in, recordId);
    try {
      EXPECT_TRUE(readSharedObject<record_c>(in, recordId));  // index 0
      EXPECT_FALSE(readSharedObject<record_c>(in, recordId));  // null
      readSharedObject<record_c>(in, recordId);  // index 1
      ADD_FAILURE() << "read";
    } catch (const std::out_of_range& e) {
      EXPECT_STREQ(e.what(), invalidKeyError);
    }
    discardReadObjects(in);
  }
  {
    // An index past the read table is an invalid key as well.
    std::vector<uint8_t> bytes;
    put32(bytes, 3);
    writeBytes(path("sharedindex.bin"), bytes);
    ifs_file_c in(path("sharedindex.bin"), fs());
    try {
      readSharedObject<record_c>(in, recordId);
      ADD_FAILURE() << "read";
    } catch (const std::out_of_range& e) {
      EXPECT_STREQ(e.what(), invalidKeyError);
    }
  }
  {
    // A typed read of a generic class, and a generic read of a record, are class errors.
    std::unique_ptr<envelope_c> e(ramp(0));
    writeFile("envelope2.bin", e.get());
    ifs_file_c in(path("envelope2.bin"), fs());
    registerObjectClasses(in);
    in.registerClass(recordId, &createRecord);
    EXPECT_THROW(readTypedObject<record_c>(in, recordId), stream_error_c);
    ifs_file_c in2(path("typed.bin"), fs());
    in2.registerClass(recordId, &createRecord);
    EXPECT_THROW(readObject(in2), stream_error_c);
    discardReadObjects(in2);
  }
}
