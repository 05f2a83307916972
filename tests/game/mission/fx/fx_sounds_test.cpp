// Sound effects: the one-shot gap, loops that follow the range, and silent files.

#include "tests/game/mission/fx/fx_fixture.h"

#include "app/sound/room.h"
#include "app/sound/sound_source.h"
#include "tests/foundation/stream_capture.h"

// Drives the sound side of the fx manager through the fixture: a test builds a definition with
// sound(), starts it with startSound or with createSound and then playSound, moves game time with
// advance and asks by uid what became of it. A returned uid of 0 means that nothing was made.
// State 0 stands for no instance under the uid, 1 for one that exists but is not running, 2 for a
// running one, which may still be silent when it is a loop out of range. A camera move shows its
// effect at the next advance.
class fx_sounds_test : public fx_fixture_c {};

TEST_F(fx_sounds_test, ASecondOneShotOfAFileWithinTheGapIsRefusedAndStartsAgainLater)
{
  const sfx_def_c shot = sound("shot.wav", false);
  const int first = fx->startSound(shot, 0, 1.0f);
  ASSERT_NE(first, 0);
  EXPECT_EQ(fx->getSoundState(first), 2);
  // The file was started as "shot.wav", so the lookup by name has to ignore case.
  EXPECT_TRUE(fx->isNamePlaying("SHOT.WAV"));

  advance(0.05);
  EXPECT_EQ(fx->startSound(shot, 0, 1.0f), 0);
  // Forced, it is made but cannot start, and deletes itself.
  const int forced = fx->createSound(shot, true, 0);
  ASSERT_NE(forced, 0);
  EXPECT_EQ(fx->getSoundState(forced), 1);
  fx->playSound(forced, nullptr, 1.0f);
  EXPECT_EQ(fx->getSoundState(forced), 0);
  // Kept when it does not delete itself.
  sfx_def_c kept = shot;
  kept.auto_delete = false;
  const int waiting = fx->createSound(kept, true, 0);
  fx->playSound(waiting, nullptr, 1.0f);
  EXPECT_EQ(fx->getSoundState(waiting), 1);

  // This makes 0.10 s since the first start, but only 0.05 s since the refused tries. The start
  // below succeeds only if a refused try does not restart the gap.
  advance(0.05);
  EXPECT_FALSE(fx->isNamePlaying("shot.wav"));
  const int again = fx->startSound(shot, 0, 1.0f);
  EXPECT_NE(again, 0);
  EXPECT_EQ(fx->getSoundState(again), 2);
  EXPECT_TRUE(fx->findSound(again)->source->isPlaying());
}

TEST_F(fx_sounds_test, TheGapIsEightHundredthsOfASecondOfGameTime)
{
  const sfx_def_c shot = sound("shot.wav", false);
  // The two delays lie 0.005 s on either side of 0.08 s, so a gap that is slightly too long or too
  // short fails one of them.
  struct case_s {
    double after;
    bool again;
  } cases[] = {{0.075, false}, {0.085, true}};
  for (const case_s& c : cases) {
    SCOPED_TRACE(c.after);
    // Has to forget the file's last start as well as its instance: the second case begins only
    // 0.075 s after the first one's start and would otherwise be refused.
    fx->clear();
    ASSERT_NE(fx->startSound(shot, 0, 1.0f), 0);
    advance(c.after);
    EXPECT_EQ(fx->isNamePlaying("shot.wav"), !c.again);
    EXPECT_EQ(fx->startSound(shot, 0, 1.0f) != 0, c.again);
  }
}

TEST_F(fx_sounds_test, AOneShotEndsWhenItsSourceStopsPlaying)
{
  const int uid = fx->startSound(sound("shot.wav", false), 0, 0.5f);
  ASSERT_NE(uid, 0);
  // The volume passed to startSound is multiplied by the application's sound volume, so the
  // expectation holds for whatever volume is set.
  EXPECT_FLOAT_EQ(fx->findSound(uid)->source->getGain(), 0.5f * app->getSoundVolume());
  advance(0.5);
  EXPECT_EQ(fx->getSoundState(uid), 2);
  advance(0.6);  // past its one second
  EXPECT_EQ(fx->getSoundState(uid), 0);
}

TEST_F(fx_sounds_test, TheSourceTakesEveryFieldOfTheDefinition)
{
  sfx_def_c def = sound("loop.wav", true);
  def.ambient = true;
  def.stream = true;
  def.gain = 0.8f;
  def.pitch = 1.5f;
  def.nominal = 30.0f;
  def.priority = 0.25f;
  // A quarter turn about z rather than the identity, so that the identity placement further down
  // visibly replaces it.
  def.orientation = mat3x3_c(0, 1, 0, -1, 0, 0, 0, 0, 1);
  const int uid = fx->createSound(def, false, 0);
  ASSERT_NE(uid, 0);
  // The source carries the definition as soon as createSound returns; playSound has not been
  // called yet. The reference stays in use after playing, which works because playSound keeps the
  // same source.
  const sound_source_c& source = *fx->findSound(uid)->source;
  EXPECT_TRUE(source.isTwoDimensional());
  EXPECT_TRUE(source.isStreamed());
  EXPECT_TRUE(source.isLooping());
  EXPECT_FLOAT_EQ(source.getGain(), 0.8f * app->getSoundVolume());
  EXPECT_FLOAT_EQ(source.getPitch(), 1.5f);
  EXPECT_FLOAT_EQ(source.getReferenceDistance(), 30.0f);
  EXPECT_FLOAT_EQ(source.getPriority(), 0.25f);
  EXPECT_TRUE(source.getPosition() == vec3_c(0, 0, 10));
  EXPECT_TRUE(source.getOrientation() == def.orientation);
  // Playing places it and scales the gain by the volume given.
  const mat4x3_c placement(1, 0, 0, 0, 1, 0, 0, 0, 1, 4, 5, 6);
  fx->playSound(uid, &placement, 0.5f);
  EXPECT_TRUE(source.getPosition() == vec3_c(4, 5, 6));
  EXPECT_TRUE(source.getOrientation() == mat3x3_c(1, 0, 0, 0, 1, 0, 0, 0, 1));
  // The volume scales the definition's gain: 0.8 * 0.5 = 0.4 of the application's volume.
  EXPECT_FLOAT_EQ(source.getGain(), 0.8f * 0.5f * app->getSoundVolume());
}

TEST_F(fx_sounds_test, AOneShotEndsWhenTheCameraLeavesAndAStoppedOneFreesItsFile)
{
  sfx_def_c shot = sound("shot.wav", false);
  shot.snd_cut_dist = 100.0f;
  const int dropped = fx->startSound(shot, 0, 1.0f);
  ASSERT_EQ(fx->getSoundState(dropped), 2);
  // Also carries the clock past the 0.08 s gap, so that the later start of the same file is not
  // refused on account of this one.
  advance(0.1);
  // The sound sits at z = 10, so the camera is now 210 away, beyond the cut distance of 100.
  camera.setTranslation(vec3_c(0, 0, -200));
  advance(0.01);
  EXPECT_EQ(fx->getSoundState(dropped), 0);

  // Kept when it does not delete itself: stopped, taken back, and its file free at once.
  camera.setTranslation(vec3_c(0, 0, 0));
  shot.auto_delete = false;
  const int kept = fx->startSound(shot, 0, 1.0f);
  ASSERT_EQ(fx->getSoundState(kept), 2);
  EXPECT_TRUE(fx->isNamePlaying("shot.wav"));
  fx->stopSound(kept);
  EXPECT_EQ(fx->getSoundState(kept), 1);
  EXPECT_FALSE(fx->isNamePlaying("shot.wav"));
  // No time has passed since the kept sound started, so the gap alone would refuse this start. It
  // succeeds because stopSound released the file name.
  EXPECT_NE(fx->startSound(sound("shot.wav", false), 0, 1.0f), 0);
}

TEST_F(fx_sounds_test, ALoopMadeOutOfRangeFollowsTheCamera)
{
  // At z = 800 with a cut distance of 500 the loop starts out of range of a camera at the origin.
  // The camera's later places give distances of 400 (heard) and 900 (silent).
  sfx_def_c loop = sound("loop.wav", true, 800.0f);
  loop.snd_cut_dist = 500.0f;
  const int uid = fx->startSound(loop, 0, 1.0f);
  ASSERT_NE(uid, 0);
  sfx_instance_c* instance = fx->findSound(uid);
  EXPECT_EQ(fx->getSoundState(uid), 2);
  // A waiting loop already belongs to the room; being out of range only keeps its source from
  // playing.
  EXPECT_EQ(instance->source->getRoom(), app->getEnvironment());
  EXPECT_FALSE(instance->source->isPlaying());
  advance(0.1);  // still out of range: it waits silent
  EXPECT_FALSE(instance->source->isPlaying());

  camera.setTranslation(vec3_c(0, 0, 400));
  advance(0.1);
  EXPECT_TRUE(instance->source->isPlaying());
  advance(2.0);  // a loop plays on past its length
  EXPECT_TRUE(instance->source->isPlaying());

  camera.setTranslation(vec3_c(0, 0, -100));
  advance(0.1);
  EXPECT_FALSE(instance->source->isPlaying());
  advance(0.1);  // and stays silent while out of range
  EXPECT_FALSE(instance->source->isPlaying());
  // The state stays 2 through the silence, so it cannot tell a heard loop from a waiting one;
  // isPlaying on the source and isNamePlaying can.
  EXPECT_EQ(fx->getSoundState(uid), 2);
  EXPECT_FALSE(fx->isNamePlaying("loop.wav"));
}

TEST_F(fx_sounds_test, OneShotsOutOfRangeOrWithoutAFileMakeNothing)
{
  EXPECT_EQ(fx->startSound(sound("shot.wav", false, 600.0f), 0, 1.0f), 0);
  EXPECT_EQ(fx->startSound(sound("", false), 0, 1.0f), 0);
  sfx_def_c everywhere = sound("shot.wav", false, 600.0f);
  // A cut distance of zero switches the range check off, so the same place 600 away is now
  // accepted.
  everywhere.snd_cut_dist = 0.0f;
  EXPECT_NE(fx->startSound(everywhere, 0, 1.0f), 0);
}

TEST_F(fx_sounds_test, AMissingOrRefusedSoundFileMakesASilentInstance)
{
  // One file does not exist, the other name climbs out of its directory. Both have to end in the
  // same silent instance instead of an exception.
  for (const char* file : {"missing.wav", "../outside.wav"}) {
    SCOPED_TRACE(file);
    int uid = 0;
    EXPECT_NO_THROW(uid = fx->startSound(sound(file, true), 0, 1.0f));
    ASSERT_NE(uid, 0);
    // The source exists even without a file; only its decoder is null. Code that reaches the
    // decoder through a source has to allow for that.
    ASSERT_NE(fx->findSound(uid)->source, nullptr);
    EXPECT_EQ(fx->findSound(uid)->source->getDecoder(), nullptr);
    EXPECT_NO_THROW(advance(0.1));
  }
}

TEST_F(fx_sounds_test, StoppingKeepsOrDeletesByTheDefinition)
{
  sfx_def_c lasting = sound("loop.wav", true);
  lasting.auto_delete = false;
  const int kept = fx->startSound(lasting, 0, 1.0f);
  const int dropped = fx->startSound(sound("loop.wav", true), 0, 1.0f);
  fx->stopSound(kept);
  fx->stopSound(dropped);
  EXPECT_EQ(fx->getSoundState(kept), 1);
  // Stopping takes a kept sound out of its room without deleting its source, and the playSound
  // below puts it back.
  EXPECT_EQ(fx->findSound(kept)->source->getRoom(), nullptr);
  EXPECT_EQ(fx->getSoundState(dropped), 0);
  fx->playSound(kept, nullptr, 1.0f);
  EXPECT_EQ(fx->getSoundState(kept), 2);
  EXPECT_EQ(fx->findSound(kept)->source->getRoom(), app->getEnvironment());
  // An explicit removal deletes the instance even though its definition says to keep it.
  fx->removeSound(kept);
  EXPECT_EQ(fx->getSoundState(kept), 0);
}

TEST_F(fx_sounds_test, WithoutASoundSystemNoSoundIsMade)
{
  // The manager goes first, then the flag is set, and only then does start() run, so that it meets
  // the missing sound system. The level went to the old manager, so a new one is built.
  fx.reset();
  platform.soundMissing = true;
  start();
  auto made = std::make_unique<test_fx_level_c>();
  made->camera = &camera;
  fx = std::make_unique<fx_manager_c>(std::move(made));
  EXPECT_EQ(fx->startSound(sound("loop.wav", true), 0, 1.0f), 0);
}

TEST_F(fx_sounds_test, TheScriptHoldsAtMost256SoundsAndTheGameKeepsItsOwn)
{
  log_capture_c log;
  // Loops never end by themselves: the script's 256 stay, one more is refused with one line.
  std::vector<int> loops;
  for (int i = 0; i < 256; ++i) {
    // All of these start the same file at the same game time, so the one-shot gap does not apply
    // to loops.
    loops.push_back(fx->startScriptSound(sound("loop.wav", true)));
    ASSERT_NE(loops.back(), 0) << "script sound " << i;
  }
  EXPECT_EQ(fx->countScriptSounds(), 256u);
  EXPECT_EQ(log.lines(), 0);
  EXPECT_EQ(fx->startScriptSound(sound("loop.wav", true)), 0);
  // Refused as well, but without a line of its own: the log below names only the first file
  // refused.
  EXPECT_EQ(fx->startScriptSound(sound("shot.wav", false)), 0);
  EXPECT_EQ(fx->getSounds().size(), 256u);
  EXPECT_EQ(log.str(),
            "fx: sound \"loop.wav\" is not started: the level's script already holds 256 sound effects, the most it "
            "may\n");

  // The game's own sounds still start.
  EXPECT_NE(fx->startSound(sound("shot.wav", false), 0, 1.0f), 0);
  EXPECT_NE(fx->startSound(sound("loop.wav", true), 0, 1.0f), 0);
  EXPECT_EQ(fx->countScriptSounds(), 256u);

  // A removed one makes room for the script again; a one-shot that ends leaves the count.
  fx->removeSound(loops.front());
  EXPECT_EQ(fx->countScriptSounds(), 255u);
  advance(0.1);  // past the game's shot's gap
  const int shot = fx->startScriptSound(sound("shot.wav", false));
  ASSERT_NE(shot, 0);
  EXPECT_EQ(fx->countScriptSounds(), 256u);
  // Stops the source behind the manager's back, as if the file had run out. The next advance
  // notices it, deletes the instance and lowers the script's count.
  fx->findSound(shot)->source->stop();
  advance(0.1);
  EXPECT_EQ(fx->getSoundState(shot), 0);
  EXPECT_EQ(fx->countScriptSounds(), 255u);
  EXPECT_EQ(log.lines(), 1);

  // A new level starts afresh.
  fx->clear();
  EXPECT_EQ(fx->countScriptSounds(), 0u);
  EXPECT_NE(fx->startScriptSound(sound("loop.wav", true)), 0);
}
