// The sound objects' own maths and bookkeeping, on a sound system without audio output and a
// clock that the tests move by hand.

#include "app/sound/pcm_decoders.h"
#include "app/sound/room.h"
#include "app/sound/sound_listener.h"
#include "app/sound/sound_source.h"
#include "app/sound/sound_system.h"

#include "tests/app/sound/sound_fixtures.h"
#include "tests/foundation/fs/memory_fs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <mutex>
#include <sstream>

using namespace sound_fixtures;

namespace {

int64_t fakeNow = 1000000;
// The sound counter of the tests: microseconds moved by hand.
class fake_counter_c : public timer_counter_c {
public:
  uint64_t getFrequency() const override { return 1000000; }
  uint64_t getCounter() const override { return uint64_t(fakeNow); }
};
const fake_counter_c fakeClock;
void advanceSeconds(double _seconds) { fakeNow += int64_t(_seconds * 1e6); }

class quiet_sound_system_c : public sound_system_c {
public:
  void lock() override { mutex.lock(); }
  void unlock() override { mutex.unlock(); }
  void pause() override {}
  void resume() override {}
  void update() override {}
  void flushBuffers() override {}

private:
  std::recursive_mutex mutex;
};

// A mono decoder of the given length at 1000 frames per second.
std::unique_ptr<audio_decoder_c> monoSeconds(double _seconds, unsigned _channels = 1) {
  const size_t frames = size_t(_seconds * 1000);
  return std::unique_ptr<audio_decoder_c>(
      new wav_decoder_c(asData(wavFile(_channels, 1000, 16, bytes_t(frames * 2 * _channels, 0)))));
}

// One system, environment and listener; sources are made in the environment.
class SoundObjects : public ::testing::Test {
protected:
  void SetUp() override {
    setSoundCounter(&fakeClock);
    system.reset(new quiet_sound_system_c());
    environment = new environment_c("world");
    listener = new sound_listener_c();
    environment->addListener(listener);
  }
  void TearDown() override {
    delete environment;
    system.reset();
    setSoundCounter(nullptr);
  }

  sound_source_c* positional(const vec3_c& _at, float _reference = 50.0f) {
    sound_source_c* source = new sound_source_c(monoSeconds(1.0), false, false);
    environment->addSource(source);
    source->setReferenceDistance(_reference);
    source->setPosition(_at);
    return source;
  }

  std::unique_ptr<quiet_sound_system_c> system;
  environment_c* environment = nullptr;
  sound_listener_c* listener = nullptr;
};

}  // namespace

TEST_F(SoundObjects, SettersClamp) {
  sound_source_c* source = positional(vec3_c(0, 0, 0));
  source->setPitch(0.0f);
  EXPECT_EQ(1.1920929e-7f, source->getPitch());
  source->setGain(1.5f);
  EXPECT_EQ(1.0f, source->getGain());
  source->setGain(-0.5f);
  EXPECT_EQ(0.0f, source->getGain());
  source->setPriority(-1.0f);
  EXPECT_EQ(0.0f, source->getPriority());
  source->setPriority(3.0f);
  EXPECT_EQ(1.0f, source->getPriority());
  source->setReferenceDistance(-4.0f);
  EXPECT_EQ(0.0f, source->getReferenceDistance());

  environment->setRollOff(-1.0f);
  EXPECT_EQ(0.0f, environment->getRollOff());
  environment->setDopplerFactor(-2.0f);
  EXPECT_EQ(0.0f, environment->getDopplerFactor());
  environment->setCutoffGain(1.5f);
  EXPECT_EQ(1.0f, environment->getCutoffGain());

  const sound_cone_c cone = source->getCone();
  EXPECT_FLOAT_EQ(2.0f * float(M_PI), cone.innerAngle);
  EXPECT_FLOAT_EQ(2.0f * float(M_PI), cone.outerAngle);
  EXPECT_EQ(1.0f, cone.outerGain);
}

TEST_F(SoundObjects, CutoffDistanceAndAudibleGain) {
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    float reference, rollOff, cutoffGain, distance, gain;
    float cutoff, audible;
  } cases[] = {
      {50, 1, 0.1f, 100, 1, 500, 0.5f},
      // Between r and 2r, and beyond: gain / (1 + (d - r) / r x roll-off).
      {50, 1, 0.1f, 75, 1, 500, 2.0f / 3},
      {50, 2, 0.1f, 60, 0.9f, 275, 0.9f / 1.4f},
      {40, 0.5f, 0.1f, 50, 1, 760, 1.0f / 1.125f},
      {50, 1, 0.1f, 250, 1, 500, 0.2f},
      {50, 1, 0.1f, 50, 0.7f, 500, 0.7f},     // at the reference distance itself
      {50, 1, 0.1f, 100, 0.5f, 500, 0.25f},
      {50, 1, 0.1f, 30, 0.8f, 500, 0.8f},     // inside the reference distance
      {50, 1, 0.1f, 500, 1, 500, 0},          // at the cut-off: silent
      {50, 1, 0.1f, 600, 1, 500, 0},
      {50, 2, 0.1f, 100, 1, 275, 1.0f / 3},
      {50, 1, 1.0f, 60, 1, 50, 0},            // cut-off gain 1: nothing beyond the reference
      {0, 1, 0.1f, 1, 1, 0, 0},               // no reference distance: never audible
      {50, 0, 0.1f, 1e6f, 1, inf, 1},         // no roll-off: no cut-off, no attenuation
      {50, 1, 0.0f, 1e6f, 1, inf, 50.0f / (1e6f)},  // cut-off gain 0: no cut-off
  };
  for (const auto& c : cases) {
    environment->setRollOff(c.rollOff);
    environment->setCutoffGain(c.cutoffGain);
    sound_source_c* source = positional(vec3_c(c.distance, 0, 0), c.reference);
    source->setGain(c.gain);
    const float cutoff = source->getCutoffDistance();
    if (std::isinf(c.cutoff)) {
      EXPECT_TRUE(std::isinf(cutoff)) << c.reference << " " << c.rollOff << " " << c.cutoffGain;
    } else {
      EXPECT_NEAR(c.cutoff, cutoff, 1e-3f) << c.reference << " " << c.rollOff << " " << c.cutoffGain;
    }
    EXPECT_NEAR(c.audible, source->getAudibleGain(), 1e-4f) << "distance " << c.distance;
    delete source;
  }
}

TEST_F(SoundObjects, AudibilityNeedsRoomListenerAndEnvironment) {
  sound_source_c* inWorld = positional(vec3_c(10, 0, 0));
  EXPECT_FLOAT_EQ(1.0f, inWorld->getAudibleGain());

  // A positional source in no room is never heard; a two-dimensional one always at its gain.
  sound_source_c loose(monoSeconds(1.0), false, false);
  loose.setReferenceDistance(50.0f);
  EXPECT_EQ(0.0f, loose.getAudibleGain());
  EXPECT_EQ(0.0f, loose.getCutoffDistance());
  sound_source_c flat(monoSeconds(1.0), true, false);
  flat.setGain(0.3f);
  EXPECT_FLOAT_EQ(0.3f, flat.getAudibleGain());

  // A stereo file plays as a two-dimensional source.
  sound_source_c stereo(monoSeconds(1.0, 2), false, false);
  EXPECT_TRUE(stereo.isTwoDimensional());

  system->setListener(nullptr);
  EXPECT_EQ(0.0f, inWorld->getAudibleGain());
  listener->makeCurrent();
  EXPECT_FLOAT_EQ(1.0f, inWorld->getAudibleGain());
}

TEST_F(SoundObjects, DopplerFactorTable) {
  const float c = environment_c::speed_of_sound;
  const struct {
    const char* what;
    float factor;
    vec3_c listenerVelocity, sourceVelocity;
    float expected;
  } cases[] = {
      {"at rest", 1, {0, 0, 0}, {0, 0, 0}, 1.0f},
      {"listener away at the speed of sound", 1, {c, 0, 0}, {0, 0, 0}, 0.0f},
      {"listener away faster: clamped", 1, {3 * c, 0, 0}, {0, 0, 0}, 0.0f},
      {"listener away at half the limit, factor 2", 2, {c / 4, 0, 0}, {0, 0, 0}, 0.5f},
      {"listener towards at half speed", 1, {-c / 2, 0, 0}, {0, 0, 0}, 1.5f},
      {"source towards at half speed", 1, {0, 0, 0}, {c / 2, 0, 0}, 2.0f},
      {"source away at half speed", 1, {0, 0, 0}, {-c / 2, 0, 0}, 2.0f / 3.0f},
      {"sideways motion", 1, {0, 50, 0}, {0, 0, 30}, 1.0f},
      {"factor 0: no Doppler", 0, {c, 0, 0}, {c, 0, 0}, 1.0f},
      // Both speeds are clamped to plus or minus the speed of sound divided by the factor.
      {"listener away at c, factor 2: clamped to c/2", 2, {c, 0, 0}, {0, 0, 0}, 0.0f},
      {"listener towards at 3c: clamped to -c", 1, {-3 * c, 0, 0}, {0, 0, 0}, 2.0f},
      {"listener towards at c, factor 2: clamped to -c/2", 2, {-c, 0, 0}, {0, 0, 0}, 2.0f},
      {"source away at 3c: clamped to -c", 1, {0, 0, 0}, {-3 * c, 0, 0}, 0.5f},
      {"source away at c, factor 2: clamped to -c/2", 2, {0, 0, 0}, {-c, 0, 0}, 0.5f},
      {"source towards at c/4, factor 2", 2, {0, 0, 0}, {c / 4, 0, 0}, 2.0f},
  };
  for (const auto& t : cases) {
    environment->setDopplerFactor(t.factor);
    sound_source_c* source = positional(vec3_c(0, 0, 0));
    listener->setPosition(vec3_c(100, 0, 0));
    listener->setVelocity(t.listenerVelocity);
    source->setVelocity(t.sourceVelocity);
    EXPECT_NEAR(t.expected, source->getDopplerFactor(), 1e-4f) << t.what;
    source->setPitch(2.0f);
    EXPECT_NEAR(2.0f * t.expected, source->getDopplerFactor(), 2e-4f) << t.what;
    delete source;
  }

  // A source approaching at the speed of sound gives a large but finite factor.
  environment->setDopplerFactor(1.0f);
  sound_source_c* supersonic = positional(vec3_c(0, 0, 0));
  listener->setVelocity(vec3_c(0, 0, 0));
  supersonic->setVelocity(vec3_c(2 * c, 0, 0));
  EXPECT_TRUE(std::isfinite(supersonic->getDopplerFactor()));
  EXPECT_GT(supersonic->getDopplerFactor(), 1000.0f);

  // The listener at the source's place: the pitch.
  listener->setPosition(vec3_c(0, 0, 0));
  EXPECT_EQ(1.0f, supersonic->getDopplerFactor());
}

TEST_F(SoundObjects, PlayClock) {
  sound_source_c* source = new sound_source_c(monoSeconds(3.0), true, false);
  environment->addSource(source);
  EXPECT_FALSE(source->isPlaying());

  source->play();
  advanceSeconds(1.0);
  EXPECT_TRUE(source->isPlaying());
  source->play();  // already playing: keeps its position
  EXPECT_NEAR(1.0, source->getPlayPosition(), 1e-6);

  source->pause();
  EXPECT_FALSE(source->isPlaying());
  advanceSeconds(10.0);  // no reading while paused: the pause still does not count
  source->resume();
  advanceSeconds(0.5);
  EXPECT_TRUE(source->isPlaying());
  EXPECT_NEAR(1.5, source->getPlayPosition(), 1e-6);

  advanceSeconds(1.6);
  EXPECT_FALSE(source->isPlaying());  // past the end of a 3-second sound
  EXPECT_TRUE(source->isPlaying(0.2));  // the update's view, one offset back
  source->play();                     // after the end: from the start
  EXPECT_NEAR(0.0, source->getPlayPosition(), 1e-6);
  EXPECT_TRUE(source->isPlaying());

  source->stop();
  EXPECT_EQ(0.0, source->getStartTime());
  EXPECT_FALSE(source->isPlaying());

  // Looping never ends; pitch 2 ends a 3-second sound after 1.5 seconds.
  source->setLooping(true);
  source->play();
  advanceSeconds(30.0);
  EXPECT_TRUE(source->isPlaying());
  source->setLooping(false);
  source->stop();
  source->setPitch(2.0f);
  source->play();
  advanceSeconds(1.45);
  EXPECT_TRUE(source->isPlaying());
  advanceSeconds(0.1);
  EXPECT_FALSE(source->isPlaying());

  // Without a decoder a sound ends at once unless it loops.
  sound_source_c silent(std::unique_ptr<audio_decoder_c>(), true, false);
  silent.play();
  advanceSeconds(0.01);
  EXPECT_FALSE(silent.isPlaying());
  silent.setLooping(true);
  silent.play();
  EXPECT_TRUE(silent.isPlaying());
}

// Pausing reads the clock first: the time played since the last reading is kept, only the pause
// itself does not count.
TEST_F(SoundObjects, PauseKeepsTheTimePlayedSinceTheLastReading) {
  sound_source_c* source = new sound_source_c(monoSeconds(5.0), true, false);
  environment->addSource(source);
  source->play();
  advanceSeconds(2.0);
  source->pause();
  advanceSeconds(10.0);
  source->pause();  // a second pause reads nothing more
  advanceSeconds(1.0);
  source->resume();
  advanceSeconds(0.5);
  EXPECT_TRUE(source->isPlaying());
  EXPECT_NEAR(2.5, source->getPlayPosition(), 1e-9);
}

// Each reading adds pitch x (elapsed microseconds x 1e-6) to the position, the time converted to
// seconds before the pitch scales it; compared exactly over readings of odd lengths.
TEST_F(SoundObjects, PlayPositionScalesSecondsByThePitch) {
  const float pitches[] = {0.7f, 1.3f, 1.1f, 0.9f, 1.7f, 0.35f};
  const int64_t steps[] = {333333, 16667, 123457, 999999, 70001, 4321};
  for (float pitch : pitches) {
    sound_source_c* source = new sound_source_c(monoSeconds(100.0), true, false);
    environment->addSource(source);
    source->setPitch(pitch);
    source->play();
    double expected = 0.0;
    for (int64_t step : steps) {
      fakeNow += step;
      source->isPlaying();
      expected += double(pitch) * (double(step) * 1e-6);
      EXPECT_EQ(expected, source->getPlayPosition()) << pitch << " after " << step;
    }
    delete source;
  }
}

// The play clock is the system's clock: a read after the counter stepped back adds nothing (the
// position never runs backwards), and counting goes on from the new counter value.
TEST_F(SoundObjects, ACounterSteppingBackAddsNothing) {
  sound_source_c* source = new sound_source_c(monoSeconds(5.0), true, false);
  environment->addSource(source);
  source->play();
  advanceSeconds(1.0);
  EXPECT_TRUE(source->isPlaying());
  advanceSeconds(-0.5);
  EXPECT_TRUE(source->isPlaying());
  EXPECT_NEAR(1.0, source->getPlayPosition(), 1e-9);
  advanceSeconds(0.25);
  source->isPlaying();
  EXPECT_NEAR(1.25, source->getPlayPosition(), 1e-9);
}

// `play` on a paused source starts it again from 0 but leaves it paused: its position does not
// move until it is resumed.
TEST_F(SoundObjects, PlayOnAPausedSourceKeepsItPaused) {
  sound_source_c* source = new sound_source_c(monoSeconds(5.0), true, false);
  environment->addSource(source);
  source->play();
  advanceSeconds(2.0);
  source->pause();
  source->play();
  EXPECT_NEAR(0.0, source->getPlayPosition(), 1e-9);
  advanceSeconds(1.0);
  EXPECT_TRUE(source->isPlaying());
  EXPECT_NEAR(0.0, source->getPlayPosition(), 1e-9);
  source->resume();
  advanceSeconds(0.5);
  EXPECT_TRUE(source->isPlaying());
  EXPECT_NEAR(0.5, source->getPlayPosition(), 1e-9);
}

TEST_F(SoundObjects, RoomsOwnTheirSourcesAndListeners) {
  sound_source_c* source = new sound_source_c(monoSeconds(1.0), false, false);
  ASSERT_EQ(1u, system->getSources().size());
  EXPECT_EQ(source, system->getSources().front());
  EXPECT_TRUE(source->isLive());

  EXPECT_EQ(source, environment->addSource(source));
  EXPECT_TRUE(system->getSources().empty());
  EXPECT_EQ(environment, source->getRoom());
  EXPECT_EQ(nullptr, environment->addSource(source));  // already in a room

  environment->removeSource(source);
  EXPECT_EQ(nullptr, source->getRoom());
  EXPECT_EQ(1u, system->getSources().size());
  delete source;
  EXPECT_TRUE(system->getSources().empty());

  // The listener and environment made first are current; deleting them clears that.
  EXPECT_EQ(listener, system->getListener());
  EXPECT_EQ(environment, system->getEnvironment());
  EXPECT_TRUE(environment->isActive());
  EXPECT_EQ("(unnamed)", listener->getName());
  sound_listener_c* second = new sound_listener_c("second");
  EXPECT_EQ(listener, system->getListener());
  second->makeCurrent();
  EXPECT_EQ(second, system->getListener());
  delete second;
  EXPECT_EQ(nullptr, system->getListener());

  // A source left in the environment is deleted with it.
  environment->addSource(new sound_source_c(monoSeconds(1.0), false, false));
  EXPECT_EQ(1u, environment->getSources().size());
  delete environment;
  environment = nullptr;
  EXPECT_EQ(nullptr, system->getEnvironment());
}

// A room takes only a source of its own system: a source whose system went away is refused by a
// room of a new system, and a source of the new system by a room whose system went away.
TEST_F(SoundObjects, RoomsRefuseSourcesOfAnotherSystem) {
  sound_source_c* orphan = new sound_source_c(monoSeconds(1.0), false, false);
  system.reset();  // the source and the environment lose their system
  quiet_sound_system_c second;
  environment_c* room = new environment_c("second");
  sound_source_c* fresh = new sound_source_c(monoSeconds(1.0), false, false);
  ASSERT_EQ(&second, room->getSystem());
  ASSERT_EQ(&second, fresh->getSystem());
  ASSERT_EQ(nullptr, orphan->getSystem());
  ASSERT_EQ(nullptr, environment->getSystem());

  EXPECT_EQ(nullptr, room->addSource(orphan));
  EXPECT_EQ(nullptr, orphan->getRoom());
  EXPECT_EQ(nullptr, environment->addSource(fresh));
  EXPECT_EQ(nullptr, fresh->getRoom());
  EXPECT_TRUE(room->getSources().empty());
  EXPECT_TRUE(environment->getSources().empty());
  EXPECT_EQ(1u, second.getSources().size());
  // Of its own system, taken.
  if (!fresh->getRoom()) EXPECT_EQ(fresh, room->addSource(fresh));
  if (!orphan->getRoom()) delete orphan;
  delete room;
}

TEST_F(SoundObjects, SourcesOutliveTheirSystemSafely) {
  sound_source_c* source = new sound_source_c(monoSeconds(1.0), true, false);
  sound_source_c* inWorld = positional(vec3_c(5, 0, 0));
  inWorld->play();
  // The system goes first: the environment, its listener and sources forget it.
  system.reset();
  EXPECT_EQ(nullptr, environment->getSystem());
  EXPECT_EQ(nullptr, listener->getSystem());
  EXPECT_EQ(nullptr, inWorld->getSystem());
  EXPECT_FALSE(environment->isActive());
  EXPECT_EQ(0.0f, inWorld->getAudibleGain());
  inWorld->setGain(0.5f);
  delete environment;
  environment = nullptr;
  EXPECT_EQ(nullptr, source->getSystem());
  source->play();
  EXPECT_TRUE(source->isPlaying());
  delete source;
}

// Every sound of the game is made from a file name; a file that cannot be had makes a silent
// source and one log line naming it, never an exception.
TEST_F(SoundObjects, FilesThatCannotBeHadGiveSilentSources) {
  memory_fs_c files;
  files.files["snd\\junk.wav"] = std::string(64, 'j');
  const bytes_t wav = wavFile(1, 1000, 16, bytes_t(2000, 0));
  files.files["snd\\good.wav"] = std::string(wav.begin(), wav.end());
  struct current_fs_c {
    vfs_c* previous = vfs_c::getCurrent();
    explicit current_fs_c(vfs_c* _fs) { vfs_c::setCurrent(_fs); }
    ~current_fs_c() {
      purgeAudioCache();
      vfs_c::setCurrent(previous);
    }
  } current(&files);
  struct case_s {
    const char* what;
    const char* name;
    bool unreadable;  // the file system fails with something other than its own error
  } cases[] = {
      {"missing", "snd/missing.wav", false},
      {"unreadable", "snd/locked.wav", true},
      {"not a sound", "snd/junk.wav", false},
  };
  for (const case_s& c : cases) {
    SCOPED_TRACE(c.what);
    files.throwForeign = c.unreadable;
    std::ostringstream log;
    std::streambuf* saved = std::clog.rdbuf(log.rdbuf());
    sound_source_c* source = nullptr;
    EXPECT_NO_THROW(source = new sound_source_c(c.name, false, true));
    std::clog.rdbuf(saved);
    files.throwForeign = false;
    ASSERT_NE(nullptr, source);
    EXPECT_EQ(nullptr, source->getDecoder());
    const std::string line = log.str();
    EXPECT_EQ(1, std::count(line.begin(), line.end(), '\n')) << line;
    EXPECT_NE(std::string::npos, line.find(std::string(c.name).substr(4))) << line;

    // It joins the environment and plays nothing: its length is 0.
    EXPECT_EQ(source, environment->addSource(source));
    source->play();
    advanceSeconds(0.01);
    EXPECT_FALSE(source->isPlaying());
  }
  // A readable file still gives a sound, without a word in the log.
  std::ostringstream log;
  std::streambuf* saved = std::clog.rdbuf(log.rdbuf());
  sound_source_c* good = new sound_source_c("snd/good.wav", false, false);
  std::clog.rdbuf(saved);
  EXPECT_NE(nullptr, good->getDecoder());
  EXPECT_EQ("", log.str());
  delete good;
}
