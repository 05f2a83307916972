// Mounting the data: the folder, the packs "data2" and "data", and their union only when "data"
// opened.

#include "tests/app/startup/startup_fixture.h"

#include "app/startup/file_systems.h"
#include "foundation/fs/vfs.h"
#include "tests/foundation/fs/pack_builder.h"
#include "tests/foundation/stream_capture.h"

namespace {

class file_systems_test : public startup_fixture_c {
protected:
  void pack(const char* _name, const std::string& _content) {
    pack_builder_c builder;
    builder.add("which.txt", _content);
    builder.add("only_" + std::string(_name) + ".txt", _name);
    write(_name, builder.build());
  }
  // The first bytes of a file read through the current file system.
  static std::string read(const char* _name) {
    vfs_c* fs = vfs_c::getCurrent();
    int handle = fs->open(_name, mode_read);
    char buffer[32] = {};
    int count = fs->read(handle, buffer, sizeof(buffer));
    fs->close(handle);
    return std::string(buffer, size_t(count));
  }
};

TEST_F(file_systems_test, MountingTable) {
  write("which.txt", "folder");
  struct case_s {
    bool data2;
    bool data;
    const char* which;
    size_t members;
  };
  const case_s cases[] = {
      {false, false, "folder", 0},
      {true, false, "data2", 0},
      {false, true, "data", 2},
      {true, true, "data2", 3},
  };
  for (const case_s& c : cases) {
    boost::filesystem::remove(folder / "data");
    boost::filesystem::remove(folder / "data2");
    if (c.data2) pack("data2", "data2");
    if (c.data) pack("data", "data");
    startup_file_systems_c mounted;
    EXPECT_EQ(c.data2, mounted.getData2() != nullptr);
    EXPECT_EQ(c.data, mounted.getData() != nullptr);
    EXPECT_EQ(c.members > 0, mounted.getUnion() != nullptr);
    vfs_c* expected = c.members ? mounted.getUnion() : c.data2 ? mounted.getData2() : mounted.getFolder();
    EXPECT_EQ(expected, vfs_c::getCurrent());
    EXPECT_EQ(c.which, read("which.txt")) << c.which;
    if (c.data && c.data2) {
      EXPECT_EQ("data", read("only_data.txt"));
      EXPECT_EQ("data2", read("only_data2.txt"));
    }
  }
  EXPECT_EQ(nullptr, vfs_c::getCurrent());
}

TEST_F(file_systems_test, ADamagedPackIsAbsent) {
  write("which.txt", "folder");
  write("data", "DPK4 but nothing else");
  startup_file_systems_c mounted;
  EXPECT_EQ(nullptr, mounted.getData());
  EXPECT_EQ(mounted.getFolder(), vfs_c::getCurrent());
  EXPECT_EQ("folder", read("which.txt"));
}

// A pack that is there but cannot be used is left out as before, and named once on the error
// stream with what is wrong with it; a pack that is not there at all (the usual case when the data
// ships in folders) is no news.
TEST_F(file_systems_test, ADamagedPackIsNamedWithWhatIsWrong) {
  pack_builder_c builder;
  builder.add("which.txt", "data").add("big.txt", std::string(4000, 'x'));
  const std::string whole = builder.build();
  std::string wrongMagic = whole;
  wrongMagic[3] = '5';
  std::string noDirectory = whole;
  pack_builder_c::putU32(noDirectory, 8, 0);
  std::string badEntry = whole;
  pack_builder_c::putU32(badEntry, 16, 3);  // an entry length shorter than an entry's header
  const struct {
    const char* what;
    std::string content;  // empty: no file
    const char* line;     // empty: no line
  } cases[] = {
      {"missing", "", ""},
      {"cut to half", whole.substr(0, whole.size() / 2),
       "pack \"data\" is damaged and is not used: it is cut short: the file is smaller than its header says\n"},
      {"cut inside the header", whole.substr(0, 10),
       "pack \"data\" is damaged and is not used: it is cut short: the file is smaller than its header says\n"},
      {"header only", "DPK4 but nothing else",
       "pack \"data\" is damaged and is not used: it is cut short: the file is smaller than its header says\n"},
      {"wrong magic", wrongMagic,
       "pack \"data\" is damaged and is not used: it is not a DPK4 pack, or its directory is damaged\n"},
      {"bad entry", badEntry,
       "pack \"data\" is damaged and is not used: it is not a DPK4 pack, or its directory is damaged\n"},
      {"no directory", noDirectory, "pack \"data\" is damaged and is not used: its directory is empty or cut short\n"},
  };
  write("which.txt", "folder");
  for (const auto& c : cases) {
    boost::filesystem::remove(folder / "data");
    if (!c.content.empty()) write("data", c.content);
    error_capture_c errors;
    startup_file_systems_c mounted;
    EXPECT_EQ(nullptr, mounted.getData()) << c.what;
    EXPECT_EQ("folder", read("which.txt")) << c.what;
    EXPECT_EQ(c.line, errors.str()) << c.what;
  }
  // The whole pack opens, and says nothing.
  write("data", whole);
  error_capture_c errors;
  startup_file_systems_c mounted;
  EXPECT_NE(nullptr, mounted.getData());
  EXPECT_EQ("", errors.str());
}

TEST_F(file_systems_test, ConfigurationIsReadFromThePackFirst) {
  pack_builder_c builder;
  builder.add("config.lua", "app_name = \"Packed\" reg_key = \"\"", true);
  write("data", builder.build());
  write("config.lua", "app_name = \"Loose\" reg_key = \"\"");
  EXPECT_EQ(0, run("skipmovies"));
  EXPECT_EQ("Packed", startup_config_c::get().getAppName());
}

}  // namespace
