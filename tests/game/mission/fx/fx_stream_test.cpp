// The "fx.txt" stream: which instances a save keeps, the definitions and pool it carries, and
// loading it back, a hostile stream included.

#include "tests/game/mission/fx/fx_fixture.h"

#include <sstream>

#include "app/sound/sound_source.h"
#include "foundation/save/save_archive.h"
#include "foundation/script/script.h"
#include "tests/foundation/save/loaded_archive.h"

// Writes the manager's effects to text and reads them back into a second manager, to check which
// instances are kept, the exact bytes, and what survives damaged input. The text has VFX lines,
// then SFX lines, the uid counter and one CACHE line with the definitions and the pool. saved()
// takes the text from the fixture's manager, and loaded() feeds a text to a new manager over a
// copy of the level. Tests set the level's game time before each start or stop, because those
// times are part of the records.
class fx_stream_test : public fx_fixture_c {
protected:
  std::string saved() const
  {
    std::ostringstream out;
    fx->fx_save(out);
    return out.str();
  }
  // Counts lines that begin with the word and a space. A pooled effect inside the CACHE line is
  // therefore not counted as a VFX record, and a line shorter than the word simply does not match.
  static int countLines(const std::string& _text, const std::string& _word)
  {
    std::istringstream in(_text);
    std::string line;
    int n = 0;
    while (std::getline(in, line))
      if (line.compare(0, _word.size() + 1, _word + " ") == 0) ++n;
    return n;
  }
  // A second manager over the same level, loaded from _text.
  std::unique_ptr<fx_manager_c> loaded(const std::string& _text)
  {
    // The manager takes ownership of its level, so it gets a copy and the fixture's own stays in
    // use.
    auto other = std::make_unique<test_fx_level_c>(*level);
    auto manager = std::make_unique<fx_manager_c>(std::move(other));
    std::istringstream in(_text);
    manager->fx_load(in);
    return manager;
  }
};

TEST_F(fx_stream_test, OnlyLastingInstancesAreWritten)
{
  // A visual is written when its time is 0, when its time is above 100000 s, or when it is kept
  // after finishing. The bound itself is excluded, and a float holds both 100000 and 100001
  // exactly.
  struct case_s {
    const char* what;
    float time;
    bool unload;
    int lines;
  } cases[] = {
      {"a two-second one-shot", 2.0f, true, 0},
      {"a practically endless one", 200000.0f, true, 1},
      {"one of exactly 100000 s", 100000.0f, true, 0},
      {"one just above", 100001.0f, true, 1},
      {"an endless one", 0.0f, true, 1},
      {"one kept when finished", 2.0f, false, 1},
  };
  for (const case_s& c : cases) {
    SCOPED_TRACE(c.what);
    fx->clear();
    vfx_def_c def = visual();
    def.time = c.time;
    def.unload_on_finish = c.unload;
    ASSERT_NE(fx->startVisual(def, 0), 0);
    EXPECT_EQ(countLines(saved(), "VFX"), c.lines);
  }
  fx->clear();
  fx->precache(visual(), 1);
  // Taken from the pool, this two-second visual is written although a plain one with the same
  // lifetime is not.
  fx->takeCached(visual());
  EXPECT_EQ(countLines(saved(), "VFX"), 1);

  fx->clear();
  ASSERT_NE(fx->startSound(sound("shot.wav", false), 0, 1.0f), 0);
  EXPECT_EQ(countLines(saved(), "SFX"), 0);
  // The loop flag is off here despite the file's name, so only auto_delete = false makes this one
  // lasting. It is also written without ever having been played.
  sfx_def_c lasting = sound("loop.wav", false);
  lasting.auto_delete = false;
  ASSERT_NE(fx->createSound(lasting, true, 0), 0);
  ASSERT_NE(fx->startSound(sound("loop.wav", true), 0, 1.0f), 0);
  EXPECT_EQ(countLines(saved(), "SFX"), 2);
}

TEST_F(fx_stream_test, TheStreamHoldsItsLinesByteForByte)
{
  // Neighbouring fields mostly get different values, so that a swapped pair shows in the text. The
  // fractions are exact in binary, such as 0.0625, so they print briefly and read back equal.
  vfx_def_c def;
  def.name = "fx_a";
  def.effect_file = "box.q7e";
  def.material = 3;
  def.impulse = 1.5f;
  def.twist = 0.25f;
  def.water_active = true;
  def.water_splash = "splash.q7e";
  def.time = 0.0f;
  def.shock = 7;
  def.cut_dist = 0.0f;
  def.transformation = at(1, 2, 3);
  def.velocity = vec3_c(0, 0, 0.0625f);
  def.aux_vector = vec3_c(4, 5, 6);
  def.distance_dissolve = true;
  def.min_dissolve = 11.0f;
  def.max_dissolve = 22.0f;
  def.velocity_to_body = 0.625f;
  sfx_def_c loop;
  loop.name = "s1";
  loop.sound_file = "loop.wav";
  loop.loop = true;
  loop.gain = 0.75f;
  loop.pitch = 1.25f;
  loop.nominal = 20.0f;
  loop.snd_cut_dist = 0.0f;
  loop.priority = 0.875f;
  loop.position = vec3_c(7, 8, 9);
  vfx_def_c pooled = visual();
  pooled.name = "fx_p";
  pooled.transformation = at(0, 0, 40);

  level->gameTime = 3.0;
  ASSERT_EQ(fx->startVisual(def, 0), 10);
  level->gameTime = 4.0;
  fx->stopVisual(10, true);
  ASSERT_EQ(fx->startSound(loop, 0, 1.0f), 11);
  // Two are prepared and one is taken, so the stream shows both forms: a VFX line with its pool
  // flag set and an entry in the CACHE line. Pooled visuals use no uid until they are taken, hence
  // 12 right after the sound's 11.
  fx->precache(pooled, 2);
  ASSERT_EQ(fx->takeCached(pooled), 12);
  fx->playVisual(12, nullptr, nullptr, nullptr, nullptr);

  // The transformation is written as a 4x4 matrix row by row, with the translation in the last
  // row: "1 2 3 1" for at(1, 2, 3). The velocity and the auxiliary vector follow it.
  const std::string visualText =
      "\"fx_a\" \"box.q7e\" 3 1.5 0.25 1 \"splash.q7e\" 0 7 0 1 1 0 0 0 0 1 0 0 0 0 1 0 1 2 3 1 0 0 0.0625 4 5 6 1 11 22 0 "
      "0.625 ";
  const std::string pooledText =
      "\"fx_p\" \"box.q7e\" 8 1 1 0 \"\" 2 0 1000 1 1 0 0 0 0 1 0 0 0 0 1 0 0 0 40 1 0 0 0 0 0 0 0 100 400 0 0 ";
  // Orientation and position are joined into one 4x4 matrix here too, ending in "7 8 9 1".
  const std::string soundText = "\"s1\" \"loop.wav\" 0 1 0 0.75 1.25 20 0 0.875 1 1 0 0 0 0 1 0 0 0 0 1 0 7 8 9 1 ";
  // A VFX line starts with uid, start time, stop time and pool flag, where a stop time of -1 means
  // not stopped; an SFX line has only uid and start time. CACHE gives the numbers of visual
  // definitions, sound definitions and pooled visuals before the entries.
  EXPECT_EQ(saved(), "VFX 10 3 4 0 " + visualText + "\n" +
                         "VFX 12 4 -1 1 " + pooledText + "\n" +
                         "SFX 11 4 " + soundText + "\n" +
                         "NEXT_FX_UID 13\n" +
                         "CACHE 0 0 1 " + pooledText + "\n");

  // Read back: the uids, the times, the pool flag, and the loop at its own gain.
  level->gameTime = 5.0;
  std::unique_ptr<fx_manager_c> back = loaded(saved());
  ASSERT_NE(back->findVisual(10), nullptr);
  EXPECT_EQ(back->findVisual(10)->stop_time, 4.0);
  EXPECT_EQ(back->findVisual(10)->shock, 7);
  EXPECT_EQ(back->findVisual(10)->velocity_to_body, 0.625f);
  ASSERT_NE(back->findVisual(12), nullptr);
  EXPECT_TRUE(back->findVisual(12)->precached);
  EXPECT_EQ(back->findVisual(12)->start_time, 4.0);
  ASSERT_NE(back->findSound(11), nullptr);
  EXPECT_EQ(back->findSound(11)->start_time, 4.0);
  EXPECT_FLOAT_EQ(back->findSound(11)->source->getGain(), 0.75f * app->getSoundVolume());
  EXPECT_EQ(back->getCachePool().size(), 1u);
  // Saving the loaded manager has to give the same bytes, which also covers the fields not
  // compared one by one above.
  std::ostringstream again;
  back->fx_save(again);
  EXPECT_EQ(again.str(), saved());
}

TEST_F(fx_stream_test, SaveThenLoadRestoresUidsAndTimes)
{
  vfx_def_c endless = visual();
  endless.time = 0.0f;
  level->gameTime = 3.0;
  const int visualUid = fx->startVisual(endless, 0);
  level->gameTime = 4.0;
  fx->stopVisual(visualUid, true);
  const int loopUid = fx->startSound(sound("loop.wav", true), 0, 1.0f);
  fx->startVisual(visual(), 0);  // a one-shot, not saved
  const std::string text = saved();
  // The one-shot used uid 12 without being written, so the counter is 13 although the highest uid
  // in the text is 11.
  EXPECT_NE(text.find("NEXT_FX_UID 13\n"), std::string::npos) << text;

  std::unique_ptr<fx_manager_c> back = loaded(text);
  ASSERT_NE(back->findVisual(visualUid), nullptr);
  EXPECT_EQ(back->findVisual(visualUid)->start_time, 3.0);
  EXPECT_EQ(back->findVisual(visualUid)->stop_time, 4.0);
  EXPECT_EQ(back->findVisual(visualUid)->time, 0.0f);
  EXPECT_TRUE(back->findVisual(visualUid)->entity->getOwner() == &scene);
  ASSERT_NE(back->findSound(loopUid), nullptr);
  EXPECT_EQ(back->findSound(loopUid)->start_time, 4.0);
  EXPECT_EQ(back->getSoundState(loopUid), 2);
  EXPECT_EQ(back->getNextUid(), 13);
  EXPECT_EQ(back->getVisuals().size(), 1u);
}

TEST_F(fx_stream_test, TheCacheLineRebuildsDefinitionsAndPool)
{
  writeFile("level.lua",
            "vfx_cache = { 'fx_boom', 5, {}, 'fx_smoke' }\n"
            "fx_boom = { q7e = 'box.q7e', precache_count = 2, time = 3 }\n"
            "fx_smoke = { q7e = 'box.q7e' }\n"
            "sfx_list = { 'snd_boom', nil, 'snd_after_a_gap' }\n"
            "snd_boom = { snd = 'shot.wav', gain = 0.5 }\n");
  script_c script;
  script.load("level.lua");
  // The script has to run before loadDefinitions, since its assignments create the lists and
  // tables that are looked up by name.
  script.call(nullptr, 0);
  fx->loadDefinitions(script, "vfx_cache", "sfx_list");
  // Entries that are no names are passed over; the list ends at its first missing entry.
  ASSERT_EQ(fx->getVisualDefinitions().size(), 2u);
  ASSERT_EQ(fx->getSoundDefinitions().size(), 1u);
  EXPECT_EQ(fx->getVisualDefinitions()[0].name, "fx_boom");
  EXPECT_EQ(fx->getVisualDefinitions()[1].name, "fx_smoke");
  EXPECT_EQ(fx->getSoundDefinitions()[0].gain, 0.5f);
  // Both come from fx_boom's precache_count of 2; fx_smoke gives no count and adds nothing to the
  // pool.
  EXPECT_EQ(fx->getCachePool().size(), 2u);
  const std::string text = saved();
  EXPECT_EQ(text.back(), '\n');

  // The line replaces whatever definitions and pool the manager had.
  auto back = std::make_unique<fx_manager_c>(std::make_unique<test_fx_level_c>(*level));
  // Fills the manager with the same definitions and pool first. If loading appended instead of
  // replacing, the sizes below would be 4 visual definitions, 2 sounds and 4 pooled visuals.
  back->loadDefinitions(script, "vfx_cache", "sfx_list");
  std::istringstream in(text);
  back->fx_load(in);
  ASSERT_EQ(back->getVisualDefinitions().size(), 2u);
  EXPECT_EQ(back->getVisualDefinitions()[1].name, "fx_smoke");
  ASSERT_EQ(back->getSoundDefinitions().size(), 1u);
  EXPECT_EQ(back->getSoundDefinitions()[0].sound_file, "shot.wav");
  ASSERT_EQ(back->getCachePool().size(), 2u);
  EXPECT_TRUE(back->hasCached(fx->getVisualDefinitions()[0]));
  EXPECT_EQ(back->getCachePool().front()->time, 3.0f);
  EXPECT_NE(back->takeCachedByName("FX_BOOM"), 0);

  // Without a pool the stream ends after the pool's count.
  fx->clear();
  // No newline follows the pool's count here, unlike the text with a pool above, so the reader has
  // to accept both endings.
  EXPECT_EQ(saved().back(), ' ');
}

TEST_F(fx_stream_test, ADuplicateUidOrALowNextUidLeavesOneInstancePerUid)
{
  vfx_def_c endless = visual();
  endless.time = 0.0f;
  fx->startVisual(endless, 0);                          // 10
  fx->startSound(sound("loop.wav", true), 0, 1.0f);     // 11
  std::string text = saved();
  std::string lines = text.substr(0, text.find("NEXT_FX_UID"));
  // Every record twice, a visual under the sound's uid, and a counter far below them.
  std::string visualUnderSoundUid = lines.substr(0, lines.find('\n') + 1);
  // Overwrites the six characters "VFX 10" with "VFX 11", giving a valid visual record whose uid
  // belongs to the sound.
  visualUnderSoundUid.replace(0, 6, "VFX 11");
  const std::string hostile = lines + lines + visualUnderSoundUid + "NEXT_FX_UID 3\nCACHE 0 0 0 ";

  // The message about duplicates goes to stderr, so the capture has to surround the load and end
  // before the checks.
  testing::internal::CaptureStderr();
  std::unique_ptr<fx_manager_c> back = loaded(hostile);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(back->getVisuals().size(), 1u);
  EXPECT_EQ(back->getSounds().size(), 1u);
  EXPECT_NE(back->findVisual(10), nullptr);
  EXPECT_NE(back->findSound(11), nullptr);
  // The counter is raised to one past the highest uid loaded, 11 + 1 = 12, instead of taking the 3
  // from the text. Otherwise new effects could run into uids already in use.
  EXPECT_EQ(back->getNextUid(), 12);
  EXPECT_NE(log.find(fx_manager_c::DUPLICATE_UID_TEXT), std::string::npos);
  EXPECT_EQ(back->startVisual(endless, 0), 12);
}

TEST_F(fx_stream_test, ACutOrForeignStreamLoadsWhatItCanAndNeverThrows)
{
  vfx_def_c endless = visual();
  endless.time = 0.0f;
  fx->startVisual(endless, 0);
  fx->precache(visual(), 1);
  const std::string text = saved();
  // Steps of 7 characters end the text at many different points, inside numbers and quoted names
  // as well as between records.
  for (size_t cut = 0; cut < text.size(); cut += 7) {
    SCOPED_TRACE(cut);
    EXPECT_NO_THROW(loaded(text.substr(0, cut)));
  }
  // Covers a negative uid, a counter that is no number and a count with no entries behind it.
  EXPECT_NO_THROW(loaded("junk VFX -5 NEXT_FX_UID x CACHE 99999999"));
  EXPECT_NO_THROW(loaded("NEXT_FX_UID 2147483647\n"));
  std::unique_ptr<fx_manager_c> top = loaded("NEXT_FX_UID 2147483647\n");
  EXPECT_EQ(top->startVisual(endless, 0), 2147483647);
  // The previous uid was the largest a 32-bit int can hold, so the counter cannot step past it and
  // begins again at 10, the first uid.
  EXPECT_EQ(top->startVisual(endless, 0), 10);
}

TEST_F(fx_stream_test, TheStreamTravelsInTheArchivesFxEntry)
{
  vfx_def_c endless = visual();
  endless.time = 0.0f;
  const int uid = fx->startVisual(endless, 0);
  save_archive_c archive;
  fx->fx_save(archive);
  EXPECT_TRUE(archive.hasTextEntry("FX.TXT"));
  auto back = std::make_unique<fx_manager_c>(std::make_unique<test_fx_level_c>(*level));
  // Loading from an archive goes through the same entry that fx_save wrote; the uid found
  // afterwards shows that the record arrived.
  back->fx_load(*loadedCopy(archive));
  EXPECT_NE(back->findVisual(uid), nullptr);
  save_archive_c empty;
  // An archive without the entry is an error and throws, whereas a damaged stream loads as far as
  // it can.
  EXPECT_THROW(back->fx_load(empty), std::runtime_error);
}
