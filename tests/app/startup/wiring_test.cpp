// The game's wiring of the start-up services: the renderer parameters as device settings, the
// clocks shared with the sound and network layers, the network port, the texture filters, image
// cursors built on first use, and the decal catalogue of the shipped data.

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include "app/object/decal_catalogue.h"
#include "app/sound/sound_system.h"
#include "app/startup/file_systems.h"
#include "app/startup/game_clocks.h"
#include "app/startup/game_platform.h"
#include "app/startup/game_services.h"
#include "platform/dplay8/dplay8.h"
#include "render/d3d9/device_settings.h"
#include "render/image/cursor.h"
#include "render/image/texture_image.h"
#include "tests/app/clock/fake_counter.h"
#include "tests/app/startup/startup_fixture.h"

namespace {

// Each row goes through both conversions, toDeviceSettings for flags and multisampling and
// toDisplayMode for the mode. Row four, for example, sets the multisample flag with type 3 in a
// window: it yields MULTISAMPLE with QUALITY_HIGH, preference 1 and a zero mode.
TEST(game_platform_test, RendererParametersBecomeDeviceSettingsAndMode) {
  struct row_s {
    uint32_t flags;
    int multisampleType;
    bool windowed;
    uint32_t settings;      // the device flags expected
    int multisample;        // the multisample preference expected
    bool zeroMode;          // the desktop's mode
  };
  const uint32_t vsync = renderer_params_s::flagVerticalSync, stencil = renderer_params_s::flagStencilBuffer,
                 multi = renderer_params_s::flagMultisample;
  const row_s rows[] = {
      {0, 0, false, 0, 0, false},
      {vsync | stencil, 0, false, device_settings_c::VSYNC | device_settings_c::STENCIL, 0, false},
      {multi, 0, false, device_settings_c::MULTISAMPLE, 0, false},
      {multi, 3, true, device_settings_c::MULTISAMPLE | device_settings_c::QUALITY_HIGH, 1, true},
      {vsync, 5, true, device_settings_c::VSYNC, 0, true},  // a type without the flag is ignored
  };
  for (const row_s& row : rows) {
    renderer_params_s params;
    params.flags = row.flags;
    params.multisampleType = row.multisampleType;
    params.windowed = row.windowed;
    // The same mode goes in for each row, so a zero mode coming out is due to the windowed flag
    // and not to the input.
    params.mode = display_mode_s{1024, 768, 32, 0};
    const device_settings_c settings = game_platform_c::toDeviceSettings(params);
    EXPECT_EQ(row.settings, settings.flags) << row.flags;
    EXPECT_EQ(row.multisample, settings.getMultisamplePreference()) << row.flags;
    const display_mode_c mode = game_platform_c::toDisplayMode(params);
    const display_mode_c expected = row.zeroMode ? display_mode_c{} : display_mode_c{1024, 768, 32, 0};
    EXPECT_TRUE(expected == mode) << row.flags << ": " << mode.width << "x" << mode.height;
  }
}

TEST(game_clocks_test, SoundAndNetworkReadTheApplicationCounterUntilTheClocksGo) {
  // A nanosecond counter far from zero: the conversion must not overflow.
  fake_counter_c counter(1000000000ull, 9000000000000000000ull);
  {
    // Constructing the object hooks the counter into both layers and the end of this block unhooks
    // it, so the checks after the block see the clocks restored. At 9e18 the count is just under
    // the signed 64-bit limit of about 9.22e18: multiplying by 1000 before dividing by the
    // frequency would overflow, while the right result is 9e12 milliseconds.
    game_clocks_c clocks(counter);
    EXPECT_EQ(&counter, &getSoundCounter());
    EXPECT_EQ(9000000000000LL, getSoundMilliseconds());
    EXPECT_EQ(counter.counter, netClock().counter());
    EXPECT_EQ(1000000000ull, netClock().frequency());
    // The timer counts from the moment it is made, so 2.5e9 further ticks at 1e9 per second read
    // as 2.5 s. The network clock is absolute and shows the same step on top of 9e9 seconds.
    timer_c soundClock(getSoundCounter());
    counter.counter += 2500000000ull;
    EXPECT_DOUBLE_EQ(2.5, soundClock.getSeconds());
    EXPECT_DOUBLE_EQ(9000000002.5, netClock().seconds());
  }
  // Back on their own monotonic clocks.
  EXPECT_NE(counter.counter, netClock().counter());
  EXPECT_EQ(&timer_counter_c::getSystem(), &getSoundCounter());
}

TEST(network_port_test, ConfiguredPortIsWhereSessionsAreSought) {
  // The settings are shared by the whole process, so they are saved first and put back last;
  // otherwise the port would leak into later tests.
  const dplay8::settings_c saved = dplay8::settings();
  setNetworkPort(20400);
  EXPECT_EQ(std::vector<uint16_t>{20400}, dplay8::settings().searchPorts);
  // Values outside 1 to 65535 leave the earlier port in place. Cut to 16 bits, -1 would become
  // 65535 and 65536 would become 0.
  for (int impossible : {0, -1, 65536}) {
    setNetworkPort(impossible);
    EXPECT_EQ(std::vector<uint16_t>{20400}, dplay8::settings().searchPorts) << impossible;
  }
  dplay8::setSettings(saved);
}

TEST(network_port_test, HostsOfTheEnvironmentAreTheOnlyOnesSearchedAndTheFirstIsBound) {
  const dplay8::settings_c saved = dplay8::settings();
  // The variable must be set before setNetworkPort, which reads it during the call. The empty item
  // between the two commas is dropped, so two hosts remain.
  setenv(NETWORK_HOSTS_VARIABLE, "127.0.0.1,,127.0.0.2", 1);
  setNetworkPort(20401);
  EXPECT_EQ((std::vector<std::string>{"127.0.0.1", "127.0.0.2"}), dplay8::settings().searchHosts);
  EXPECT_EQ("127.0.0.1", dplay8::settings().bindHost);
  EXPECT_EQ(std::vector<uint16_t>{20401}, dplay8::settings().searchPorts);
  // Without the variable the hosts stay as they were.
  unsetenv(NETWORK_HOSTS_VARIABLE);
  // The saved hosts go back before the second call, so the comparison below shows that the call
  // itself leaves them alone.
  dplay8::setSettings(saved);
  setNetworkPort(20402);
  EXPECT_EQ(saved.searchHosts, dplay8::settings().searchHosts);
  EXPECT_EQ(saved.bindHost, dplay8::settings().bindHost);
  dplay8::setSettings(saved);
}

TEST(game_core_services_test, TextureFiltersAreTheCoreListsAndClearWithThem) {
  game_core_services_c services;
  std::vector<string_c> excluded{"Sky/Clouds.png"};
  std::vector<string_c> included{"terrain/grass.dds"};
  services.setTextureExcludeFilter(&excluded);
  services.setTextureIncludeFilter(&included);
  services.setTextureReduction(256);
  // Matching ignores case and treats both slashes alike: "Sky/Clouds.png" in the list excludes
  // "sky\clouds.png".
  EXPECT_TRUE(isTextureExcluded("sky\\clouds.png"));
  EXPECT_TRUE(isTextureIncluded("TERRAIN/GRASS.DDS"));
  EXPECT_EQ(256u, getMaxTextureResolution());
  services.clearTextureFilters();
  // A negative reduction becomes 0 instead of wrapping to a huge unsigned resolution.
  services.setTextureReduction(-5);
  EXPECT_FALSE(isTextureExcluded("sky\\clouds.png"));
  EXPECT_FALSE(isTextureIncluded("terrain/grass.dds"));
  EXPECT_EQ(0u, getMaxTextureResolution());
}

TEST(game_core_services_test, NoApplicationObjectWithoutTheMainWindow) {
  game_core_services_c services;
  EXPECT_THROW(services.createAppObject(false), std::logic_error);
}

// Cursors made through a backend of the test's own.
class recording_cursor_backend_c : public cursor_backend_c {
public:
  void getCursorSize(int& _width, int& _height) const override { _width = _height = 32; }
  void* createCursor(const cursor_bits_c&, int, int) override {
    // Counts attempts, refused ones included.
    ++made;
    return refuse ? nullptr : &handle;
  }
  void destroyCursor(void*) override {}
  void setCursor(void* _cursor) override { shown = _cursor; }
  void* getSystemCursor(int) override { return nullptr; }

  bool refuse = false;
  int made = 0;
  int handle = 0;
  void* shown = nullptr;
};

class game_cursor_test : public startup_fixture_c {
protected:
  // The base fixture goes first because it makes the scratch folder the working folder before the
  // file systems are built. TearDown undoes the steps in reverse, and clears the global pointers
  // to the backend and the window while those members still exist.
  void SetUp() override {
    startup_fixture_c::SetUp();
    setCursorBackend(&backend);
    fileSystems.reset(new startup_file_systems_c());
    window_shell_c::setCurrent(&window);
  }
  void TearDown() override {
    window_shell_c::setCurrent(nullptr);
    fileSystems.reset();
    setCursorBackend(nullptr);
    startup_fixture_c::TearDown();
  }
  recording_cursor_backend_c backend;
  // Built on the base fixture's log, which outlives this member, so the entry its destructor
  // writes still has a place to go.
  fake_window_c window{log};
  std::unique_ptr<startup_file_systems_c> fileSystems;
  game_services_c services;
};

TEST_F(game_cursor_test, ImageCursorIsBuiltWhenFirstAppliedAndShown) {
  // Read before the window's video is up: nothing is made yet.
  std::unique_ptr<app_cursor_c> cursor = services.createCursor("arrow.png", 2, 3);
  ASSERT_TRUE(cursor);
  EXPECT_EQ(0, backend.made);
  cursor->apply();
  // The second call must reuse the handle of the first, so the count below stays at 1.
  cursor->apply();
  EXPECT_EQ(1, backend.made);
  EXPECT_EQ(&backend.handle, backend.shown);
  EXPECT_TRUE(calls("system cursor").empty());
}

TEST_F(game_cursor_test, CursorTheWindowCannotMakeHidesThePointer) {
  backend.refuse = true;
  std::unique_ptr<app_cursor_c> cursor = services.createCursor("arrow.png", 2, 3);
  // The field starts as null, so without this line the last check would pass even if apply() never
  // reached the backend.
  backend.shown = &backend.handle;  // some cursor shown before
  cursor->apply();
  // No arrow in its place: the null handle goes to the window layer, which hides the pointer.
  EXPECT_TRUE(calls("system cursor").empty());
  EXPECT_EQ(nullptr, backend.shown);
}

TEST(shipped_data_test, DecalCategoriesOfTheConfigurationWithTheFolderImages) {
  const boost::filesystem::path previous = boost::filesystem::current_path();
  boost::filesystem::current_path(VO_GAME_DATA_DIR);
  decal_catalogue_c decals;
  {
    startup_file_systems_c fileSystems;
    decals.load();
  }
  // The working folder goes back before the first ASSERT, which would leave the test early and
  // strand later tests in the data folder.
  boost::filesystem::current_path(previous);
  ASSERT_EQ(2u, decals.getCategories().size());
  EXPECT_EQ("nose", decals.getCategories()[0].name);
  EXPECT_EQ((std::vector<std::string>{"nose", "nose_art", "decals\\disc.png", "decals\\stripe.png"}),
            decals.getCategories()[0].names);
  EXPECT_EQ("tail", decals.getCategories()[1].name);
  EXPECT_EQ(1, decals.indexOf("squadron_band"));
}

}  // namespace
