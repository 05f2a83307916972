// The loading bar with its learned weights, loading screens and the texture filter lists.

#include <sstream>

#include "foundation/fs/vfs.h"
#include "tests/app/core/fakes.h"
#include "tests/foundation/fs/memory_fs.h"

namespace {

// Replaces the current file system with one in memory, so the scripts a core reads are exactly
// those a test puts into files.
class Loading : public core_fixture_c {
protected:
  void SetUp() override {
    core_fixture_c::SetUp();
    previousFs = vfs_c::getCurrent();
    vfs_c::setCurrent(&files);
  }
  void TearDown() override {
    // The base class destroys the core while the memory files are still current; only then is the
    // previous file system put back.
    core_fixture_c::TearDown();
    vfs_c::setCurrent(previousFs);
  }

  memory_fs_c files;
  vfs_c* previousFs = nullptr;
};

TEST_F(Loading, MissingWeightCountsToOneHundredAndRedrawsAtMostEvery100ms) {
  makeCore();
  core->beginLoading("Level01", true);
  EXPECT_FLOAT_EQ(core->getLoadingTotal(), 100.0f);
  log.clear();
  // 50 of the default total 100 gives 0.5. Progress always counts even when the bar is not
  // redrawn: the 10 added after 99 ms appear with the next 10 at exactly 100 ms, as 0.7.
  core->addLoadingProgress(50);  // 5000 ms since the last redraw at 0
  EXPECT_EQ(log, call_log_t{"bar 0.500000"});
  log.clear();
  shell.milliseconds += 99;
  core->addLoadingProgress(10);
  EXPECT_TRUE(log.empty());
  shell.milliseconds += 1;
  core->addLoadingProgress(10);
  EXPECT_EQ(log, call_log_t{"bar 0.700000"});
  log.clear();
  addLoadingStep();  // 0.2 more, too soon to draw
  EXPECT_TRUE(log.empty());
  EXPECT_FLOAT_EQ(core->getLoadingProgress(), 70.2f);

  // Learned for the rest of the run, until the weights are read again.
  core->endLoading("level01", true);
  EXPECT_FALSE(core->isLoading());
  // The learned weight is the progress reached, 50 + 10 + 10 + 0.2, not the total of 100. It is
  // found under any case of the name.
  EXPECT_FLOAT_EQ(core->getLoaderWeights().at("LEVEL01"), 70.2f);
  EXPECT_FLOAT_EQ(core->getLoadingProgress(), 0.0f);
  log.clear();
  core->addLoadingProgress(1);  // no bar: nothing
  EXPECT_TRUE(log.empty());
}

TEST_F(Loading, WeightsComeFromTheLoadersScript) {
  // The third entry is stored as Intro with 60. A weight of 0, an entry without a name and an
  // entry with a text key are all left out.
  files.files["levels\\loaders.lua"] =
      "cnt = {\n"
      "  { 'Level01', 250 },\n"
      "  { 40, 'menu_screen', 'Intro', 60 },\n"  // last string and last number win
      "  { 'zero', 0 },\n"
      "  { 12 },\n"
      "  named = { 'Skipped', 10 },\n"            // a key that is not a number
      "  'not a table',\n"
      "}\n";
  makeCore();
  core->beginLoading("LEVEL01", false);
  EXPECT_FLOAT_EQ(core->getLoadingTotal(), 250.0f);
  const auto& weights = core->getLoaderWeights();
  EXPECT_FLOAT_EQ(weights.at("intro"), 60.0f);
  EXPECT_EQ(weights.count("menu_screen"), 0u);
  EXPECT_EQ(weights.count("Skipped"), 0u);
  EXPECT_EQ(weights.count("zero"), 0u);
  // With false as second argument nothing is learned, so the 250 from the script stays.
  core->endLoading("LEVEL01", false);
  EXPECT_FLOAT_EQ(core->getLoaderWeights().at("Level01"), 250.0f);

  // A learned weight is forgotten when the script is read again at the next loading.
  core->beginLoading("Intro", true);
  core->addLoadingProgress(5);
  core->endLoading("Intro", true);
  EXPECT_FLOAT_EQ(core->getLoaderWeights().at("Intro"), 5.0f);
  // Beginning a loading reads the script anew, so the learned 5 gives way to the script's 60.
  core->beginLoading("Intro", true);
  EXPECT_FLOAT_EQ(core->getLoadingTotal(), 60.0f);
}

TEST_F(Loading, BrokenLoadersScriptLeavesNoWeights) {
  // A runtime error, a syntax error and a wrong type. In the first, cnt was already complete when
  // the error came, yet none of it is used and the total falls back to 100.
  for (const char* text : {"cnt = { { 'Level01', 250 } }\nerror('late failure')\n",
                           "cnt = { { 'Level01', 250 ",
                           "cnt = 'not a table'"}) {
    files.files["levels\\loaders.lua"] = text;
    makeCore();
    core->beginLoading("Level01", true);
    EXPECT_FLOAT_EQ(core->getLoadingTotal(), 100.0f) << text;
    core.reset();
  }
}

TEST_F(Loading, LevelWithoutLoadingScreenLogsAndUsesTheFirst) {
  startup_values_c& startup = startup_values_c::get();
  startup.loadingScreens = {"loading/default", "loading/desert"};
  startup.loadingScreensMap["Desert"] = 1;
  startup.loadingScreensMap["Broken"] = 7;
  makeCore();
  std::ostringstream captured;
  // The log stream is captured to count the messages: only the unknown level and the null name
  // give one. It is restored before the local buffer goes away.
  std::streambuf* previous = std::clog.rdbuf(captured.rdbuf());
  EXPECT_EQ(core->getLoadingScreen("DESERT"), "loading/desert");
  EXPECT_EQ(core->getLoadingScreen("m07"), "loading/default");
  EXPECT_EQ(core->getLoadingScreen(nullptr), "loading/default");
  EXPECT_EQ(core->getLoadingScreen("Broken"), "");  // an index past the list gives no text
  std::clog.rdbuf(previous);
  EXPECT_EQ(captured.str(),
            "error: no loading screen for level 'm07'\nerror: no loading screen for level ''\n");
}

TEST_F(Loading, TextureFilterIsReadOnlyAtQualityZero) {
  files.files["levels\\textures.lua"] =
      "exclude_tex = { 'sky.dds', 'hud.png' }\n"
      "include_tex = { 'terrain.dds' }\n"
      "max_resolution = 512\n";
  makeCore();
  EXPECT_TRUE(calls("reduction").empty());
  EXPECT_TRUE(core->getTextureExcludeList().empty());
  core.reset();

  // Set before the core is built, because the application object copies the quality when it is
  // created. The core is then made directly, as makeCore would clear the "reduction" entry.
  services.textureQuality = 0;
  core = std::make_unique<application_c>(services, false);
  EXPECT_EQ(calls("reduction"), call_log_t{"reduction 512"});
  EXPECT_EQ(core->getTextureExcludeList(), (std::vector<string_c>{"sky.dds", "hud.png"}));
  // The core hands over the addresses of its own lists, so the filters have to be cleared before
  // those lists are destroyed.
  EXPECT_EQ(services.exclude, &core->getTextureExcludeList());
  EXPECT_EQ(services.include, &core->getTextureIncludeList());
  core.reset();
  EXPECT_EQ(services.exclude, nullptr);
}

TEST_F(Loading, TextureFilterKeepsWhatWasReadBeforeAFailure) {
  services.textureQuality = 0;
  // Unlike the loaders script, what was assigned before the error stays in use.
  files.files["levels\\textures.lua"] = "exclude_tex = { 'sky.dds' }\nerror('stop')\n";
  makeCore();
  EXPECT_EQ(core->getTextureExcludeList(), std::vector<string_c>{"sky.dds"});
  EXPECT_EQ(services.include, nullptr);  // an empty list is not handed over
  core.reset();

  log.clear();
  files.files.clear();
  core = std::make_unique<application_c>(services, false);
  // Without a script the reduction is still set, to 65536, and no filter list is handed over.
  EXPECT_EQ(calls("reduction"), call_log_t{"reduction 65536"});
  EXPECT_EQ(services.exclude, nullptr);
}

}  // namespace
