// The OpenAL sound system on OpenAL-soft's silent output: loading, voices, the choice of the most
// audible sources, the buffer cache and the update thread.

#include "app/sound/openal_sound_system.h"
#include "app/sound/pcm_decoders.h"
#include "app/sound/room.h"
#include "app/sound/sound_listener.h"
#include "app/sound/sound_settings.h"
#include "app/sound/sound_source.h"
#include "app/sound/stderr_capture.h"

#include "tests/app/sound/sound_fixtures.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <mutex>
#include <sstream>
#include <thread>

using namespace sound_fixtures;

namespace {

const char* const no_library = "libno-such-openal.so.9";

openal_params_c params(unsigned _voices, int _refresh = 20) {
  openal_params_c p;
  p.maxVoices = _voices;
  p.refresh = _refresh;
  p.library = openal_primary_library;
  p.fallbackLibrary = "";
  return p;
}

std::unique_ptr<audio_decoder_c> tone(double _seconds, double _hertz = 440.0) {
  return std::unique_ptr<audio_decoder_c>(
      new wav_decoder_c(asData(monoWav(sine(_hertz, 8000, size_t(_seconds * 8000), 0.3), 8000))));
}

class OpenalSystem : public ::testing::Test {
protected:
  void SetUp() override { setenv("ALSOFT_DRIVERS", "null", 1); }
  void TearDown() override {
    delete environment;
    system.reset();
  }

  // A system with a slow update thread, so that the tests drive the updates themselves.
  void start(unsigned _voices) {
    system.reset(new openal_sound_system_c(params(_voices, 1)));
    environment = new environment_c();
    listener = new sound_listener_c();
    environment->addListener(listener);
  }

  sound_source_c* playing(float _gain, bool _twoDimensional = true, double _seconds = 5.0) {
    sound_source_c* source = new sound_source_c(tone(_seconds), _twoDimensional, false);
    environment->addSource(source);
    source->setGain(_gain);
    source->setPriority(0.0f);
    source->play();
    return source;
  }

  std::vector<sound_source_c*> holders() {
    sound_lock_c guard(system.get());
    return system->getHolders();
  }

  static bool holds(const std::vector<sound_source_c*>& _holders, const sound_source_c* _source) {
    return std::find(_holders.begin(), _holders.end(), _source) != _holders.end();
  }

  std::unique_ptr<openal_sound_system_c> system;
  environment_c* environment = nullptr;
  sound_listener_c* listener = nullptr;
};

}  // namespace

TEST(OpenalLibrary, ResolvesEveryEntryPointOrNone) {
  EXPECT_EQ(88u, openal_api_c::entryPointCount());
  openal_api_c al;
  EXPECT_TRUE(al.load(""));  // the primary library
  EXPECT_TRUE(al.isLoaded());
  EXPECT_NE(nullptr, al.alSpeedOfSound);
  EXPECT_NE(nullptr, al.alcCreateContext);
  EXPECT_FALSE(al.load(VO_FAKE_OPENAL));
  EXPECT_FALSE(al.isLoaded());
  EXPECT_EQ(nullptr, al.alcCreateContext);
  EXPECT_FALSE(al.load(no_library));
}

TEST(OpenalLibrary, FallbackAndRunningWithoutSound) {
  setenv("ALSOFT_DRIVERS", "null", 1);
  openal_params_c p = params(4);
  p.library = VO_FAKE_OPENAL;  // lacks "alSpeedOfSound": the fallback is used
  p.fallbackLibrary = openal_primary_library;
  {
    openal_sound_system_c system(p);
    EXPECT_EQ(4u, system.getVoiceCount());
    EXPECT_EQ(&system, sound_system_c::getCurrent());
  }
  EXPECT_EQ(nullptr, sound_system_c::getCurrent());

  p.fallbackLibrary = no_library;
  EXPECT_THROW(openal_sound_system_c{p}, openal_error_c);
  try {
    openal_sound_system_c system(p);
  } catch (const openal_error_c& error) {
    EXPECT_STREQ("openal_error_c", error.what());
  }
  EXPECT_EQ(nullptr, sound_system_c::getCurrent());

  // Without any OpenAL library the program goes on without a sound system, and sound objects
  // made then stay silent.
  p.library = no_library;
  EXPECT_EQ(nullptr, createSoundSystem(p));
  environment_c environment;
  sound_source_c source(tone(1.0), false, false);
  source.play();
  EXPECT_EQ(0.0f, source.getAudibleGain());

  // The application's names, in the order system_dll chooses.
  sound_settings_c settings;
  settings.systemDll = true;
  EXPECT_EQ(openal_primary_library, makeOpenalParams(settings).library);
  EXPECT_EQ(openal_fallback_library, makeOpenalParams(settings).fallbackLibrary);
  settings.systemDll = false;
  settings.maxVoices = 12;
  const openal_params_c fromSettings = makeOpenalParams(settings);
  EXPECT_EQ(openal_fallback_library, fromSettings.library);
  EXPECT_EQ(openal_primary_library, fromSettings.fallbackLibrary);
  EXPECT_EQ(12u, fromSettings.maxVoices);
  EXPECT_EQ(0u, fromSettings.reservedVoices);
  EXPECT_EQ(44100, fromSettings.frequency);
  EXPECT_EQ(20, fromSettings.refresh);
}

namespace {

// What is written to descriptor 2 while _run runs, kept from the terminal.
std::string errorStreamDuring(const std::function<void()>& _run) {
  std::fflush(stderr);
  std::FILE* held = std::tmpfile();
  if (held == nullptr) {
    ADD_FAILURE() << "no temporary file";
    return std::string();
  }
  const int saved = dup(STDERR_FILENO);
  dup2(fileno(held), STDERR_FILENO);
  _run();
  std::fflush(stderr);
  dup2(saved, STDERR_FILENO);
  close(saved);
  std::rewind(held);
  std::string text;
  char buffer[1024];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, held)) > 0) text.append(buffer, n);
  std::fclose(held);
  return text;
}

}  // namespace

TEST(OpenalLibrary, NoDeviceIsOneLineOnceInsteadOfTheLibrarysPage) {
  // The library prints a page on the error stream while failing to open a device. Every start of
  // the sound system (one per movie or change of settings) keeps that page back, and the first
  // one says in one line that the game goes on silent.
  openal_params_c p = params(4);
  p.library = VO_FAKE_OPENAL_DEVICELESS;
  for (int start = 0; start < 3; ++start) {
    SCOPED_TRACE(start);
    std::ostringstream log, told;
    std::streambuf* saved = std::clog.rdbuf(log.rdbuf());
    std::streambuf* savedOut = std::cout.rdbuf(told.rdbuf());
    const std::string page = errorStreamDuring([&] { EXPECT_EQ(nullptr, createSoundSystem(p)); });
    std::cout.rdbuf(savedOut);
    std::clog.rdbuf(saved);
    EXPECT_EQ("", page);
    // Information on the standard output, nothing on the log of errors.
    EXPECT_EQ("", log.str());
    EXPECT_EQ(start == 0 ? std::string(openal_sound_system_c::no_device_line) + "\n" : std::string(), told.str());
    EXPECT_EQ(nullptr, sound_system_c::getCurrent());
  }
}

TEST(OpenalLibrary, AWorkingDeviceKeepsEverythingTheLibraryPrinted) {
  // What the library says while it opens a device that works reaches the error stream whole and
  // in order, however long it is, and no line about silence is written.
  std::string expected;
  for (int line = 0; line < 2000; ++line) {
    char text[96];
    std::snprintf(text, sizeof text, "fake audio: (II) probing output %04d of a long list of outputs\n", line);
    expected += text;
    expected += "fake audio: (II) output answered\n";
  }
  ASSERT_GT(expected.size(), stderr_capture_c::maxKept);
  openal_params_c p = params(4);
  p.library = VO_FAKE_OPENAL_CHATTY;
  std::ostringstream log;
  std::streambuf* saved = std::clog.rdbuf(log.rdbuf());
  const std::string page = errorStreamDuring([&] {
    std::unique_ptr<openal_sound_system_c> system = createSoundSystem(p);
    ASSERT_NE(nullptr, system);
    EXPECT_EQ(4u, system->getVoiceCount());
  });
  std::clog.rdbuf(saved);
  EXPECT_TRUE(page == expected) << page.size() << " bytes instead of " << expected.size();
  EXPECT_EQ("", log.str());
  EXPECT_EQ(nullptr, sound_system_c::getCurrent());
}

TEST(StderrCapture, CapturesOnTwoThreadsTakeTurns) {
  // The second capture starts only when the first has ended, so each holds its own thread's text
  // and the error stream is put back where it was. The first thread gives the second a while to
  // start its capture meanwhile (taking turns, it cannot, and the wait simply ends); the second
  // ends its capture only after the first has ended.
  std::string first, second;
  std::mutex stepLock;
  std::condition_variable stepSignal;
  bool begun = false, firstEnded = false;
  const std::string outer = errorStreamDuring([&] {
    stderr_capture_c capture;
    std::thread other([&] {
      stderr_capture_c late;
      std::unique_lock<std::mutex> guard(stepLock);
      begun = true;
      stepSignal.notify_all();
      stepSignal.wait(guard, [&] { return firstEnded; });
      std::fprintf(stderr, "second\n");
      second = late.release();
    });
    std::fprintf(stderr, "first\n");
    {
      std::unique_lock<std::mutex> guard(stepLock);
      stepSignal.wait_for(guard, std::chrono::milliseconds(200), [&] { return begun; });
    }
    first = capture.release();
    {
      std::lock_guard<std::mutex> guard(stepLock);
      firstEnded = true;
    }
    stepSignal.notify_all();
    other.join();
    std::fprintf(stderr, "after\n");
  });
  EXPECT_EQ("first\n", first);
  EXPECT_EQ("second\n", second);
  EXPECT_EQ("after\n", outer);
}

TEST(StderrCapture, HoldsBackThenDropsOrReplays) {
  const std::string outer = errorStreamDuring([] {
    {
      stderr_capture_c dropped;
      std::fprintf(stderr, "through stdio, ");
      EXPECT_EQ(13, write(STDERR_FILENO, "and directly\n", 13));
      EXPECT_EQ("through stdio, and directly\n", dropped.release());
      EXPECT_EQ("", dropped.release());  // released once
    }
    {
      stderr_capture_c never;
      std::fprintf(stderr, "gone with the capture\n");
    }
    stderr_capture_c kept;
    std::fprintf(stderr, "kept\n");
    kept.replay();
    std::fprintf(stderr, "after\n");
  });
  EXPECT_EQ("kept\nafter\n", outer);
}

TEST_F(OpenalSystem, VoicesGoToTheMostAudibleSources) {
  start(4);
  std::vector<sound_source_c*> sources;
  for (float gain : {0.2f, 0.9f, 0.1f, 0.7f, 0.5f, 0.8f}) {
    sources.push_back(playing(gain));
  }
  system->update();
  std::vector<sound_source_c*> held = holders();
  ASSERT_EQ(4u, held.size());
  for (size_t i : {1u, 3u, 4u, 5u}) {
    EXPECT_TRUE(holds(held, sources[i])) << i;
  }

  // A silent one that becomes louder takes a voice in the next update.
  sources[2]->setGain(1.0f);
  system->update();
  held = holders();
  EXPECT_TRUE(holds(held, sources[2]));
  EXPECT_FALSE(holds(held, sources[4]));
  EXPECT_EQ(4u, held.size());

  // Priority counts as well.
  sources[0]->setPriority(1.0f);
  system->update();
  EXPECT_TRUE(holds(holders(), sources[0]));

  // A deleted holder gives its voice back at once.
  delete sources[1];
  EXPECT_FALSE(holds(holders(), sources[1]));
  EXPECT_EQ(3u, holders().size());
}

TEST_F(OpenalSystem, OnlyTheListenersRoomAndTwoDimensionalSourcesAreHeard) {
  start(8);
  sound_source_c* near = playing(1.0f, false);
  near->setReferenceDistance(10.0f);
  near->setPosition(vec3_c(20, 0, 0));
  sound_source_c* beyond = playing(1.0f, false);
  beyond->setReferenceDistance(10.0f);
  beyond->setPosition(vec3_c(200, 0, 0));  // the cut-off is at 100
  sound_source_c* flat = playing(0.5f, true);

  // A positional source in the system's own list, and one in a room the listener is not in.
  sound_source_c loose(tone(5.0), false, false);
  loose.setReferenceDistance(10.0f);
  loose.play();
  room_c* other = new room_c("other");
  sound_source_c* elsewhere = new sound_source_c(tone(5.0), false, false);
  other->addSource(elsewhere);
  elsewhere->setReferenceDistance(10.0f);
  elsewhere->play();
  sound_source_c flatLoose(tone(5.0), true, false);
  flatLoose.play();

  system->update();
  const std::vector<sound_source_c*> held = holders();
  EXPECT_TRUE(holds(held, near));
  EXPECT_TRUE(holds(held, flat));
  EXPECT_TRUE(holds(held, &flatLoose));
  EXPECT_FALSE(holds(held, beyond));
  EXPECT_FALSE(holds(held, &loose));
  EXPECT_FALSE(holds(held, elsewhere));
  EXPECT_EQ(3u, held.size());
  delete other;
}

// The listener hears the positional sources of its room only while that room's environment is
// the current one; made current, it is heard.
TEST_F(OpenalSystem, TheListenersRoomIsHeardWhileItsEnvironmentIsCurrent) {
  start(8);
  environment_c* second = new environment_c("second");
  ASSERT_FALSE(second->isActive());
  sound_source_c* there = new sound_source_c(tone(5.0), false, false);
  second->addSource(there);
  there->setReferenceDistance(10.0f);
  there->setPosition(vec3_c(20, 0, 0));
  there->play();
  environment->removeListener(listener);
  second->addListener(listener);

  system->update();
  EXPECT_FALSE(holds(holders(), there));
  second->makeCurrent();
  system->update();
  EXPECT_TRUE(holds(holders(), there));
  environment->makeCurrent();
  system->update();
  EXPECT_FALSE(holds(holders(), there));
  second->removeListener(listener);
  environment->addListener(listener);
  delete second;
}

TEST_F(OpenalSystem, FlushBuffersOnlyWhenNoVoiceIsHeld) {
  start(4);
  sound_source_c* first = playing(1.0f);
  sound_source_c* same = new sound_source_c(std::unique_ptr<audio_decoder_c>(
                                                first->getDecoder()->clone()),
                                            true, false);
  environment->addSource(same);
  same->play();
  sound_source_c* streamed = new sound_source_c(tone(5.0), true, true);
  environment->addSource(streamed);
  streamed->play();

  system->update();
  EXPECT_EQ(3u, holders().size());
  // Two sources of one file share one buffer; the stream has its own.
  EXPECT_EQ(2u, system->getCachedBufferCount());
  system->flushBuffers();
  EXPECT_EQ(2u, system->getCachedBufferCount());

  // The cached buffer keeps the file bytes alive after its sources are gone, so that the
  // audio-data cache cannot free them and reuse their address for another file.
  const audio_data_ptr_t bytes = first->getDecoder()->getData();
  delete first;
  delete same;
  streamed->stop();
  system->update();
  EXPECT_TRUE(holders().empty());
  EXPECT_EQ(2, bytes.use_count());
  system->flushBuffers();
  EXPECT_EQ(0u, system->getCachedBufferCount());
  EXPECT_EQ(1, bytes.use_count());
}

TEST_F(OpenalSystem, StreamedSoundsGoOnWhereDecodingStopped) {
  start(2);
  sound_source_c* stream = new sound_source_c(tone(5.0), true, true);
  environment->addSource(stream);
  stream->play();
  system->update();
  ASSERT_TRUE(holds(holders(), stream));
  // Two one-second buffers were filled from the start.
  EXPECT_EQ(2u * 8000u, stream->getDecoder()->tell());

  // Losing the voice and getting it back reads on from there.
  stream->pause();
  system->update();
  EXPECT_FALSE(holds(holders(), stream));
  stream->resume();
  system->update();
  EXPECT_TRUE(holds(holders(), stream));
  EXPECT_EQ(4u * 8000u, stream->getDecoder()->tell());
}

// A streamed buffer holds a second of sound, but never more than max_streamed_frames frames: a
// file whose header claims 2^31 frames a second fills its two buffers with 2^18 frames each, not
// gigabytes.
TEST_F(OpenalSystem, AForgedRateDoesNotSizeTheStreamedBuffers) {
  ASSERT_EQ(size_t(1) << 18, openal_sound_system_c::max_streamed_frames);
  start(2);
  const std::vector<int16_t> samples(size_t(3) << 18, 100);
  sound_source_c* stream = new sound_source_c(
      std::unique_ptr<audio_decoder_c>(new wav_decoder_c(asData(monoWav(samples, 1u << 31)))), true, true);
  environment->addSource(stream);
  stream->play();
  system->update();
  EXPECT_EQ(size_t(2) << 18, stream->getDecoder()->tell());
}

TEST_F(OpenalSystem, LoopingStreamsWrapToTheirLoopStart) {
  start(2);
  // Music: a looping stream shorter than one buffer.
  sound_source_c* music = new sound_source_c(tone(0.3), true, true);
  environment->addSource(music);
  music->setLooping(true);
  music->play();
  system->update();
  ASSERT_TRUE(holds(holders(), music));
  // Two seconds read from a 0.3-second sound: six times round and 0.2 seconds on.
  EXPECT_EQ(1600u, music->getDecoder()->tell());

  // A stream that is not looping reads to its end and then uploads silence.
  sound_source_c* once = new sound_source_c(tone(0.3), true, true);
  environment->addSource(once);
  once->play();
  system->update();
  EXPECT_TRUE(holds(holders(), once));
  EXPECT_EQ(2400u, once->getDecoder()->tell());
}

TEST(OpenalThread, SourcesChangeAndDieWhileTheThreadRuns) {
  setenv("ALSOFT_DRIVERS", "null", 1);
  // A fast update thread and three voices for many short-lived sources.
  openal_params_c p = params(3, 200);
  openal_sound_system_c system(p);
  environment_c* environment = new environment_c();
  sound_listener_c* listener = new sound_listener_c();
  environment->addListener(listener);

  std::vector<sound_source_c*> alive;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
  for (int round = 0; std::chrono::steady_clock::now() < deadline; ++round) {
    sound_source_c* source =
        new sound_source_c(tone(0.5, 200.0 + round), round % 3 == 0, round % 2 == 0);
    environment->addSource(source);
    source->setReferenceDistance(5.0f);
    source->setPosition(vec3_c(float(round % 7), 0.0f, 0.0f));
    source->setGain(float(round % 10) / 10.0f);
    source->setLooping(round % 4 == 0);
    source->play();
    alive.push_back(source);
    listener->setPosition(vec3_c(0.0f, float(round % 5), 0.0f));
    if (alive.size() > 8) {
      delete alive.front();
      alive.erase(alive.begin());
    }
    if (round % 5 == 0) {
      alive.back()->pause();
    }
    if (round % 11 == 0) {
      system.flushBuffers();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_GT(system.getUpdateCount(), 10u);
  delete environment;  // deletes the listener and every source still in it
  sound_lock_c guard(&system);
  EXPECT_TRUE(system.getHolders().empty());
}

TEST(OpenalThread, UpdatesEveryPeriodAndNotWhilePaused) {
  setenv("ALSOFT_DRIVERS", "null", 1);
  openal_sound_system_c system(params(2, 20));
  EXPECT_DOUBLE_EQ(0.05, system.getPeriod());
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_GE(system.getUpdateCount(), 2u);

  system.pause();
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  const uint64_t whilePaused = system.getUpdateCount();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(whilePaused, system.getUpdateCount());
  system.resume();
  system.update();
}
