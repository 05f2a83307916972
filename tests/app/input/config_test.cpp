/*
 * Checks how bindings and mouse speed are stored as nested chunks and read back. Small helpers
 * build the expected bytes by hand, so the format is tested independently of the code that writes
 * it. Some tests feed those bytes straight to serialize, others go through the registry, and the
 * last ones let input_actions_c choose between the registry block and actions.accfg. The registry
 * lives in a scratch folder and the file in a memory file system, both put in place before the
 * base fixture is set up.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "app/input/input_actions.h"
#include "foundation/chunk/chunk_saver.h"
#include "foundation/text/registry_key.h"
#include "tests/app/input/input_test_support.h"
#include "tests/foundation/fs/memory_fs.h"
#include "tests/scratch_home.h"

namespace {

const char* const keyPath = "Software\\Test Maker\\Test Game";

// Copies the value's bytes as they lie in memory, so the expected data follows the byte order of
// the machine.
std::string u32(uint32_t _v) {
  std::string out(4, '\0');
  std::memcpy(&out[0], &_v, 4);
  return out;
}
std::string f32(float _v) {
  std::string out(4, '\0');
  std::memcpy(&out[0], &_v, 4);
  return out;
}
// A chunk is a four-character tag, the body's size and the body; the size leaves out the eight
// bytes of tag and size. An objn chunk holding one u32 thus has size 4 and takes 12 bytes.
std::string chunk(const std::string& _tag, const std::string& _body) { return _tag + u32(static_cast<uint32_t>(_body.size())) + _body; }

// The length is given because the bytes end in zeros, where a string built from the pointer alone
// would stop early.
const std::string keyboardGuid("\x61\x2B\x1D\x6F\xA0\xD5\xCF\x11\xBF\xC7\x44\x45\x53\x54\x00\x00", 16);
const std::string mouseGuid("\x60\x2B\x1D\x6F\xA0\xD5\xCF\x11\xBF\xC7\x44\x45\x53\x54\x00\x00", 16);

// One binding in the order saveToRegistry writes it. The name is stored with its terminating zero,
// so "fire" has a body of five bytes. Centring time comes before ramp time here, while bind()
// takes the ramp time first.
std::string bindingChunks(const std::string& _name, const std::string& _guid, uint32_t _key, char _pair, float _cent,
                          float _ramp) {
  return chunk("name", _name + '\0') + chunk("devg", _guid) + chunk("objn", u32(_key)) +
         chunk("conn", std::string(1, _pair)) + chunk("cent", f32(_cent)) + chunk("mmxt", f32(_ramp));
}

// The count is passed separately from the binding chunks, so a test can store a count that
// disagrees with the bindings that follow.
std::string config(float _speed, uint32_t _count, const std::string& _bindings) {
  return chunk("acac", chunk("musS", f32(_speed)) + chunk("nuac", u32(_count)) + _bindings);
}

class ConfigTest : public ControllersTest {
protected:
  memory_fs_c fs;
  input_settings_s settings;

  // The folder is named after the test and emptied first, so no value from another test or an
  // earlier run can be read.
  void SetUp() override {
    std::filesystem::path root = std::filesystem::path(testScratchDir()) / "registry" /
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::remove_all(root);
    setenv("VO_REGISTRY_DIR", root.c_str(), 1);
    vfs_c::setCurrent(&fs);
    // Given without the leading "Software\"; loadActions still has to reach the key that keyPath
    // names in full.
    settings.registryPath = "Test Maker\\Test Game";
    ControllersTest::SetUp();
  }
  // fs is a member of the fixture, so the current file system must not point to it once the test
  // is over.
  void TearDown() override { vfs_c::setCurrent(nullptr); }

  // Writes the three registry values directly, bypassing the controllers. The size is a parameter
  // of its own so that it can contradict the length of the data.
  void storeBlock(const std::string& _data, uint32_t _size, uint32_t _version) {
    registry_writer_c key(hkey_current_user, keyPath);
    key.writeDword("ac_size", _size);
    key.writeDword("ac_version", _version);
    key.writeBinary("ac_data", _data.data(), static_cast<uint32_t>(_data.size()));
  }
  std::string storedBlock() {
    registry_reader_c key(hkey_current_user, keyPath);
    std::vector<uint8_t> data;
    key.readBinary("ac_data", data);
    return std::string(data.begin(), data.end());
  }
  // Feeds the bytes to serialize without the registry, so its size and version checks play no
  // part.
  bool loadBytes(const std::string& _bytes) {
    CChunkSaver stream;
    if (!stream.openBuffer(CChunkSaver::chunk_read, _bytes.data(), static_cast<uint32_t>(_bytes.size()))) return false;
    return controllers->serialize(stream, static_cast<uint32_t>(_bytes.size()));
  }
};

TEST_F(ConfigTest, TwoBindingsAreStoredAsGoldenBytesAndReadBack) {
  controllers->setMouseSpeed(636.0f);
  size_t a = bind(keyboard, keyA, "thrust up", 0.5f, 0.25f, true);
  bind(mouse, 12, "fire");
  binding(a).objectName = "A";
  controllers->saveToRegistry(keyPath, 100);

  // Ramp time 0.5 and centring time 0.25 were bound in that order but are stored the other way
  // round. The object name has no chunk at all.
  const std::string golden = config(636.0f, 2,
                                    bindingChunks("thrust up", keyboardGuid, keyA, 1, 0.25f, 0.5f) +
                                        bindingChunks("fire", mouseGuid, 12, 0, 0.0f, 0.0f));
  EXPECT_EQ(storedBlock(), golden);
  registry_reader_c key(hkey_current_user, keyPath);
  uint32_t size = 0, version = 0;
  EXPECT_TRUE(key.readDword("ac_size", size));
  EXPECT_TRUE(key.readDword("ac_version", version));
  // The stored size covers the whole block, including the tag and size of the outer chunk.
  EXPECT_EQ(size, golden.size());
  EXPECT_EQ(version, 100u);

  // New controllers hold no bindings, so what is checked below can only come from the registry.
  makeControllers();
  ASSERT_TRUE(controllers->loadFromRegistry(keyPath, 100));
  EXPECT_EQ(controllers->getMouseSpeed(), 636.0f);
  ASSERT_EQ(controllers->getBindings().size(), 2u);
  const controller_binding_c& t = binding(0);
  EXPECT_EQ(t.name, "thrust up");
  EXPECT_EQ(t.device, device(keyboard));
  EXPECT_EQ(t.objectKey, keyA);
  // Found by looking up the stored key on the device, as the name itself was not saved.
  EXPECT_EQ(t.objectName, "A");
  EXPECT_EQ(t.pair, 1);
  EXPECT_EQ(t.rampTime, 0.5f);
  EXPECT_EQ(t.centringTime, 0.25f);
  EXPECT_EQ(binding(1).device, device(mouse));
  EXPECT_EQ(binding(1).objectName, "Button 0");
  EXPECT_EQ(binding(1).value, 0.0f);
}

TEST_F(ConfigTest, DeviceAndObjectLookupOnReading) {
  const std::string unknownGuid(16, '\x42');
  // Three lookups: an unknown device with a usable key, a known device with an unknown key, and
  // the stick, whose identifier is copied from the fake so that it matches.
  ASSERT_TRUE(loadBytes(config(500.0f, 3,
                               bindingChunks("a", unknownGuid, keyQ, 0, 0, 0) +
                                   bindingChunks("b", keyboardGuid, 0x7777, 0, 0, 0) +
                                   bindingChunks("c", std::string(reinterpret_cast<const char*>(&stick->info.instanceGuid), 16), 48, 0, 0, 0))));
  // An unknown device falls back to the system keyboard, named after its second key; the key stays.
  EXPECT_EQ(binding(0).device, device(keyboard));
  EXPECT_EQ(binding(0).deviceGuid, diGuidSysKeyboard);
  EXPECT_EQ(binding(0).objectName, "1");
  EXPECT_EQ(binding(0).objectKey, keyQ);
  // An unknown key on a known device takes the device's first object name.
  EXPECT_EQ(binding(1).objectName, "Esc");
  EXPECT_EQ(binding(2).device, device(stick));
  EXPECT_EQ(binding(2).objectName, "Button 0");
}

TEST_F(ConfigTest, AChunkMissingFromALaterBindingLeavesThatFieldAlone) {
  // Three bindings already in memory; the second one's stored form lacks its last three chunks.
  controllers->getBindings().resize(3);
  // Values that the stored data holds for no other binding's matching field, apart from the pair
  // flag, so it shows if the second binding takes over a neighbour's times.
  binding(1).pair = 1;
  binding(1).centringTime = 0.75f;
  binding(1).rampTime = 0.125f;
  const std::string secondWithoutTail =
      chunk("name", std::string("second\0", 7)) + chunk("devg", keyboardGuid) + chunk("objn", u32(keyQ));
  // The chunks after the second binding's key belong to the third, whose name chunk comes first.
  // Its centring time of 2.0 must therefore not end up in the second binding.
  ASSERT_TRUE(loadBytes(config(500.0f, 3,
                               bindingChunks("first", keyboardGuid, keyA, 0, 0.5f, 0.25f) + secondWithoutTail +
                                   bindingChunks("third", mouseGuid, 12, 1, 2.0f, 4.0f))));
  ASSERT_EQ(controllers->getBindings().size(), 3u);
  EXPECT_EQ(binding(0).name, "first");
  EXPECT_EQ(binding(0).centringTime, 0.5f);
  EXPECT_EQ(binding(1).name, "second");
  EXPECT_EQ(binding(1).objectKey, keyQ);
  EXPECT_EQ(binding(1).pair, 1);
  EXPECT_EQ(binding(1).centringTime, 0.75f);
  EXPECT_EQ(binding(1).rampTime, 0.125f);
  EXPECT_EQ(binding(2).name, "third");
  EXPECT_EQ(binding(2).device, device(mouse));
  EXPECT_EQ(binding(2).objectKey, 12u);
  EXPECT_EQ(binding(2).pair, 1);
  EXPECT_EQ(binding(2).centringTime, 2.0f);
  EXPECT_EQ(binding(2).rampTime, 4.0f);

  // Chunks in another order inside one binding are still that binding's.
  const std::string shuffled = chunk("name", std::string("solo\0", 5)) + chunk("mmxt", f32(3.0f)) +
                               chunk("cent", f32(1.5f)) + chunk("objn", u32(keyA)) + chunk("devg", keyboardGuid) +
                               chunk("conn", std::string(1, '\1'));
  ASSERT_TRUE(loadBytes(config(500.0f, 2, bindingChunks("before", keyboardGuid, keyQ, 0, 0, 0) + shuffled)));
  EXPECT_EQ(binding(1).name, "solo");
  EXPECT_EQ(binding(1).objectKey, keyA);
  EXPECT_EQ(binding(1).rampTime, 3.0f);
  EXPECT_EQ(binding(1).centringTime, 1.5f);
  EXPECT_EQ(binding(1).pair, 1);

  // A count above the bindings stored: the binding with nothing stored stays a default binding.
  controllers->getBindings().clear();
  // The list was emptied because a field without a chunk keeps its value in memory: the pair flag
  // and times of "solo" would otherwise show through in the second binding.
  ASSERT_TRUE(loadBytes(config(500.0f, 2, bindingChunks("only", keyboardGuid, keyA, 1, 2.0f, 4.0f))));
  ASSERT_EQ(controllers->getBindings().size(), 2u);
  EXPECT_EQ(binding(0).rampTime, 4.0f);
  EXPECT_EQ(binding(1).name, "");
  EXPECT_EQ(binding(1).objectKey, 0u);
  EXPECT_EQ(binding(1).pair, 0);
  EXPECT_EQ(binding(1).centringTime, 0.0f);
  EXPECT_EQ(binding(1).rampTime, 0.0f);
}

TEST_F(ConfigTest, WithoutDevicesBindingsKeepTheirData) {
  // The factory fails, so no device is listed and there is no keyboard to fall back on. The
  // unknown identifier must then survive reading instead of being replaced by the keyboard's.
  controllers.reset(new advanced_controllers_c(nullptr, fakeFactory({}, true)));
  const std::string unknownGuid(16, '\x42');
  ASSERT_TRUE(loadBytes(config(500.0f, 1, bindingChunks("a", unknownGuid, keyQ, 0, 0, 0))));
  EXPECT_EQ(binding(0).device, nullptr);
  EXPECT_EQ(std::memcmp(&binding(0).deviceGuid, unknownGuid.data(), 16), 0);
  // Updating must cope with a binding whose device is null and leave its value at zero.
  controllers->update(0.1f);
  EXPECT_EQ(binding(0).value, 0.0f);
}

TEST_F(ConfigTest, StreamShapes) {
  bind(keyboard, keyA, "kept");
  // A stream without an acac chunk is accepted and leaves the bindings as they were, while a
  // stored count of zero empties the list. A refused stream leaves the list at its old size. The
  // count 0xFFFFFFFF is -1 when read as signed. A count slightly above the stored bindings is
  // allowed, as the test before last shows with 2 for one binding, but a million is not.
  struct case_s {
    const char* what;
    std::string bytes;
    bool accepted;
    size_t bindings;
  } cases[] = {
      {"no acac chunk", chunk("xxxx", u32(1)), true, 1},
      {"no bindings", config(500.0f, 0, ""), true, 0},
      {"missing chunks keep defaults", config(500.0f, 1, chunk("name", std::string("fire\0", 5))), true, 1},
      {"negative count", config(500.0f, 0xFFFFFFFFu, ""), false, 1},
      {"count beyond the data", config(500.0f, 1000000, bindingChunks("a", keyboardGuid, 1, 0, 0, 0)), false, 1},
  };
  for (const case_s& c : cases) {
    SCOPED_TRACE(c.what);
    // The row with no bindings empties the list, so each row starts again from one.
    controllers->getBindings().resize(1);
    binding(0).name = "kept";
    EXPECT_EQ(loadBytes(c.bytes), c.accepted);
    EXPECT_EQ(controllers->getBindings().size(), c.bindings);
  }
}

TEST_F(ConfigTest, RegistryBlockRules) {
  const std::string good = config(500.0f, 1, bindingChunks("fire", keyboardGuid, keySpace, 0, 0, 0));
  // The version must be at least the one asked for, so 101 loads and 99 does not. The size must
  // equal the length of the data exactly: one byte less is refused just like a far larger value.
  struct case_s {
    const char* what;
    uint32_t size, version;
    bool loaded;
  } cases[] = {{"current", static_cast<uint32_t>(good.size()), 100, true},
               {"newer", static_cast<uint32_t>(good.size()), 101, true},
               {"too old", static_cast<uint32_t>(good.size()), 99, false},
               {"size larger than the data", 0x7FFFFFFFu, 100, false},
               {"size smaller than the data", static_cast<uint32_t>(good.size()) - 1, 100, false}};
  for (const case_s& c : cases) {
    SCOPED_TRACE(c.what);
    makeControllers();
    storeBlock(good, c.size, c.version);
    EXPECT_EQ(controllers->loadFromRegistry(keyPath, 100), c.loaded);
    EXPECT_EQ(controllers->getBindings().size(), c.loaded ? 1u : 0u);
  }
  registry_key_c::deleteTree(hkey_current_user, keyPath);
  EXPECT_FALSE(controllers->loadFromRegistry(keyPath, 100));
  // A key that holds a size but neither version nor data must be refused as well.
  registry_writer_c(hkey_current_user, keyPath).writeDword("ac_size", 4);
  EXPECT_FALSE(controllers->loadFromRegistry(keyPath, 100));
}

TEST_F(ConfigTest, AnOldRegistryBlockFallsBackToTheFileWhichIsWrittenBack) {
  storeBlock(config(500.0f, 1, bindingChunks("fire", keyboardGuid, keySpace, 0, 0, 0)), 0, 99);
  // The file binds another action than the registry block does, so the binding found tells which
  // source was used.
  fs.files["actions.accfg"] = config(500.0f, 1, bindingChunks("bay", keyboardGuid, keyA, 0, 0, 0));
  settings.mouseSensitivity = 0.25f;
  input_actions_c actions(settings);
  actions.setControllers(controllers.get());
  actions.loadActions(true);
  EXPECT_EQ(actions.getBindingIndex(action_bay), 0);
  EXPECT_EQ(actions.getBindingIndex(action_fire), -1);
  // The speed comes from the settings, where a sensitivity of 0.25 gives 700, and not from the 500
  // in the file.
  EXPECT_EQ(controllers->getMouseSpeed(), 700.0f);
  // The block written back is the same as the file, so it keeps the speed 500 although 700 is in
  // use.
  EXPECT_EQ(storedBlock(), fs.files["actions.accfg"]);
  registry_reader_c key(hkey_current_user, keyPath);
  uint32_t version = 0;
  EXPECT_TRUE(key.readDword("ac_version", version));
  EXPECT_EQ(version, 100u);
}

// A block the registry would load (of its size and the current version) is left unread when the
// file is asked for: the file's binding is used and written over the block.
TEST_F(ConfigTest, RegistryIsSkippedWhenNotAskedFor) {
  const std::string stored = config(500.0f, 1, bindingChunks("fire", keyboardGuid, keySpace, 0, 0, 0));
  storeBlock(stored, static_cast<uint32_t>(stored.size()), 100);
  fs.files["actions.accfg"] = config(500.0f, 1, bindingChunks("bay", keyboardGuid, keyA, 0, 0, 0));
  input_actions_c actions(settings);
  actions.setControllers(controllers.get());
  actions.loadActions(false);
  EXPECT_EQ(actions.getBindingIndex(action_bay), 0);
  EXPECT_EQ(actions.getBindingIndex(action_fire), -1);
  EXPECT_EQ(storedBlock(), fs.files["actions.accfg"]);
  // Asked for, the same block is what loads.
  storeBlock(stored, static_cast<uint32_t>(stored.size()), 100);
  // Loading again with the same object must also refresh the action indices: bay had index 0 and
  // now has none.
  actions.loadActions(true);
  EXPECT_EQ(actions.getBindingIndex(action_fire), 0);
  EXPECT_EQ(actions.getBindingIndex(action_bay), -1);
}

TEST_F(ConfigTest, NoBindingsAnywhereStopsWithGameDataCorrupted) {
  // SetUp left the registry empty and fs holds no file, so neither source can supply a binding.
  input_actions_c actions(settings);
  actions.setControllers(controllers.get());
  try {
    actions.loadActions(true);
    FAIL() << "no exception";
  } catch (const std::runtime_error& _e) {
    EXPECT_STREQ(_e.what(), "Game data corrupted.");
  }
  // The negative count makes serialize refuse the file, which has to end the same way as a file
  // that is not there.
  fs.files["actions.accfg"] = config(500.0f, 0xFFFFFFFFu, "");  // damaged file
  EXPECT_THROW(actions.loadActions(true), std::runtime_error);
}

TEST_F(ConfigTest, ShippedActionsFileBindsEveryAction) {
  std::ifstream in(std::string(VO_TEST_SOURCE_DIR) + "/../../../data/actions.accfg", std::ios::binary);
  ASSERT_TRUE(in);
  // The real file is copied into the memory file system because that is the one loadActions reads
  // from during the test.
  fs.files["actions.accfg"] = std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  input_actions_c actions(settings);
  actions.setControllers(controllers.get());
  actions.loadActions(false);
  for (int i = 0; i < input_actions_c::actionCount; ++i) {
    SCOPED_TRACE(input_actions_c::actionNames[i]);
    int j = actions.getBindingIndex(i);
    // Stops here for an action without a binding, since -1 must not be used as an index below.
    ASSERT_GE(j, 0);
    EXPECT_NE(binding(j).device, nullptr);
  }
  // The throttle is a pair of keys.
  int thrust = actions.getBindingIndex(action_thrust_up);
  // The pair flag sits on the first binding, and its partner is the binding directly after it.
  EXPECT_EQ(binding(thrust).pair, 1);
  EXPECT_EQ(binding(thrust + 1).name, "thrust down");
}

}  // namespace
