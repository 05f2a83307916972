/*
 * Checks the reader of force-feedback effect files, from text in memory up to the files shipped
 * with the game. Parsing gives a status, a list of effects and an error text that names the line.
 * Values out of range are clamped, while malformed text refuses the whole file and leaves the
 * caller's list as it was. The last tests go through readEffectFile, which adds path handling and
 * a separate status for a file that does not exist.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/dinput8/ff_effect_file.h"
#include "tests/scratch_home.h"

namespace {

TEST(EffectFile, ParsesEffectsWithDefaultsAndClampedValues) {
  // The second effect uses CRLF line ends and no indentation, so both styles must parse within one
  // file. The name of the first one contains a space and must be kept whole.
  const std::string text =
      "# two effects\n"
      "ffe 1\n"
      "\n"
      "effect engine rumble\n"
      "  kind sine\n"
      "  duration infinite\n"
      "  magnitude 12000\n"
      "  period 50000\n"
      "  direction -5\n"
      "end\n"
      "effect hit\r\n"
      "kind constant\r\n"
      "duration 250000\r\n"
      "magnitude -4000\r\n"
      "end\r\n";
  std::vector<di_file_effect_s> effects;
  std::string error;
  ASSERT_EQ(parseEffectFile(text, effects, error), ff_file_ok) << error;
  ASSERT_EQ(effects.size(), 2u);
  EXPECT_EQ(effects[0].name, "engine rumble");
  EXPECT_EQ(effects[0].kind, di_effect_sine);
  EXPECT_EQ(effects[0].guid, effectKindGuid(di_effect_sine));
  // The word infinite is stored as the largest 32-bit value.
  EXPECT_EQ(effects[0].duration, UINT32_MAX);
  EXPECT_EQ(effects[0].magnitude, 10000);  // clamped
  EXPECT_EQ(effects[0].direction, 0);      // clamped
  EXPECT_EQ(effects[0].period, 50000u);
  EXPECT_EQ(effects[0].gain, 10000u);      // default
  EXPECT_EQ(effects[1].name, "hit");
  EXPECT_EQ(effects[1].kind, di_effect_constant);
  // Negative magnitudes within the range keep their sign; only values beyond the limit are cut, as
  // 12000 was to 10000 above.
  EXPECT_EQ(effects[1].magnitude, -4000);
  EXPECT_NE(effectKindGuid(di_effect_sine), effectKindGuid(di_effect_constant));
}

TEST(EffectFile, DamagedFilesAreRefusedWhole) {
  // An effect left open is reported at the last line read, or at the line of the next effect
  // keyword if one follows. A missing kind is noticed only at the end line. Empty text has no line
  // to name and gives 0.
  struct case_s {
    const char* what;
    const char* text;
    const char* error;
  } cases[] = {
      {"empty", "", "line 0: not an effect file of version 1"},
      {"wrong header", "ffe 2\n", "line 1: not an effect file of version 1"},
      {"key outside", "ffe 1\nkind sine\n", "line 2: 'kind' outside an effect"},
      {"no end", "ffe 1\neffect a\nkind sine\n", "line 3: effect without end"},
      {"nested", "ffe 1\neffect a\neffect b\n", "line 3: effect without end"},
      {"no kind", "ffe 1\neffect a\nend\n", "line 3: effect without kind"},
      {"unknown kind", "ffe 1\neffect a\nkind wobble\nend\n", "line 3: unknown kind 'wobble'"},
      {"unknown key", "ffe 1\neffect a\nkind sine\ncolour 3\nend\n", "line 4: unknown key 'colour'"},
      {"bad number", "ffe 1\neffect a\nkind sine\ngain 12x\nend\n", "line 4: bad number '12x'"},
      {"overflow", "ffe 1\neffect a\nkind sine\ngain 99999999999999999999\nend\n", "line 4: bad number '99999999999999999999'"},
      {"no value", "ffe 1\neffect a\nkind sine\ngain\nend\n", "line 4: bad number ''"},
  };
  for (const case_s& c : cases) {
    // The list starts with one element so that both clearing it and appending to it would show in
    // the size check below.
    std::vector<di_file_effect_s> effects(1);
    std::string error;
    EXPECT_EQ(parseEffectFile(c.text, effects, error), ff_file_bad) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
    EXPECT_EQ(effects.size(), 1u) << c.what;  // untouched
  }
}

TEST(EffectFile, TooManyEffectsAreRefused) {
  std::string text = "ffe 1\n";
  // The loop includes ffMaxEffects itself, so the text holds exactly one effect more than the
  // limit.
  for (size_t i = 0; i <= ffMaxEffects; ++i) text += "effect e\nkind damper\nend\n";
  std::vector<di_file_effect_s> effects;
  std::string error;
  EXPECT_EQ(parseEffectFile(text, effects, error), ff_file_bad);
}

TEST(EffectFile, ReadsFilesWithEitherSeparator) {
  namespace fs = std::filesystem;
  fs::path dir = fs::path(testScratchDir()) / "effects";
  fs::create_directories(dir);
  // The temporary stream is closed at the end of this statement, so the file is complete before it
  // is read.
  std::ofstream(dir / "a.ffe") << "ffe 1\neffect spring\nkind spring\ncoefficient 5000\nend\n";
  std::vector<di_file_effect_s> effects;
  std::string error;
  // The backslash is joined on by hand so that the reader has to accept it even where the system
  // separates paths with a slash.
  std::string path = dir.string() + "\\a.ffe";
  ASSERT_EQ(readEffectFile(path, effects, error), ff_file_ok) << error;
  ASSERT_EQ(effects.size(), 1u);
  EXPECT_EQ(effects[0].coefficient, 5000);
  EXPECT_EQ(readEffectFile((dir / "missing.ffe").string(), effects, error), ff_file_missing);
}

TEST(EffectFile, ShippedEffectsParse) {
  namespace fs = std::filesystem;
  fs::path dir = fs::path(VO_TEST_SOURCE_DIR) / "../../../data/FFEffects";
  int files = 0;
  // Each entry of the directory is read as an effect file, so anything else placed there fails the
  // test.
  for (const auto& entry : fs::directory_iterator(dir)) {
    std::vector<di_file_effect_s> effects;
    std::string error;
    EXPECT_EQ(readEffectFile(entry.path().string(), effects, error), ff_file_ok) << entry.path() << ": " << error;
    EXPECT_FALSE(effects.empty());
    ++files;
  }
  // Without this check an empty directory would pass, as the loop would test nothing.
  EXPECT_GT(files, 0);
}

}  // namespace
