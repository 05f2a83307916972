// Sounds played whole on OpenAL-soft's silent output: a forged length in a file's header, and a
// sound longer than a whole sound may be.

#include "app/sound/openal_sound_system.h"
#include "app/sound/sound_listener.h"
#include "app/sound/sound_source.h"

#include "tests/app/sound/ogg_fixture.h"
#include "tests/app/sound/sound_fixtures.h"
#include "tests/peak_memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <sstream>

using namespace sound_fixtures;

namespace {

// Lines written to the log stream while one lives.
class log_capture_c {
public:
  log_capture_c() : old_(std::clog.rdbuf(text_.rdbuf())) {}
  ~log_capture_c() { std::clog.rdbuf(old_); }
  std::string text() const { return text_.str(); }

private:
  std::ostringstream text_;
  std::streambuf* old_;
};

class WholeSound : public ::testing::Test {
protected:
  void SetUp() override {
    setenv("ALSOFT_DRIVERS", "null", 1);
    openal_params_c p;
    p.maxVoices = 4;
    p.refresh = 1;  // a slow thread: the test drives the updates
    p.library = openal_primary_library;
    p.fallbackLibrary = "";
    system.reset(new openal_sound_system_c(p));
    environment = new environment_c();
    listener = new sound_listener_c();
    environment->addListener(listener);
  }
  void TearDown() override {
    delete environment;
    system.reset();
  }

  sound_source_c* playing(const audio_data_ptr_t& _data, bool _looping) {
    std::unique_ptr<audio_decoder_c> decoder = chooseAudioDecoder(_data);
    EXPECT_TRUE(decoder);
    sound_source_c* source = new sound_source_c(std::move(decoder), true, false);
    environment->addSource(source);
    source->setLooping(_looping);
    source->play();
    return source;
  }

  bool held(const sound_source_c* _source) {
    sound_lock_c guard(system.get());
    const std::vector<sound_source_c*>& holders = system->getHolders();
    return std::find(holders.begin(), holders.end(), _source) != holders.end();
  }

  std::unique_ptr<openal_sound_system_c> system;
  environment_c* environment = nullptr;
  sound_listener_c* listener = nullptr;
};

}  // namespace

// The fighter's engine loop as a one-second Ogg file whose last page claims 2^40 frames (or 2^31,
// 2^28): it loads as the second it holds and plays, with a few megabytes of memory.
TEST_F(WholeSound, AForgedOggLengthLoadsWhatTheFileHolds) {
  const bytes_t silence = oggFile(std::vector<int16_t>(8000, 0), 1, 8000, 1234, true);
  for (int64_t claim : {int64_t(1) << 40, int64_t(1) << 31, int64_t(1) << 28}) {
    SCOPED_TRACE(claim);
    const peak_memory_c peak;
    sound_source_c* engine = playing(asData(withLastGranule(silence, claim), "sounds/engine.wav"), true);
    system->update();
    EXPECT_TRUE(held(engine));
    EXPECT_LT(peak.used(), 64L << 20);
    delete engine;
    system->update();
    system->flushBuffers();
    EXPECT_EQ(0u, system->getCachedBufferCount());
  }
}

// A WAV file of 64 MiB of samples and one frame more, played whole: refused with one line naming
// it, once however often it is chosen, and its source stays silent; a short sound beside it plays.
TEST_F(WholeSound, ALongerSoundIsRefusedWithALineNamingIt) {
  const size_t frames = max_whole_sound_bytes / 2 + 1;
  const audio_data_ptr_t data = asData(wavFile(1, 8000, 16, bytes_t(frames * 2, 0)), "sounds/long.wav");
  log_capture_c log;
  sound_source_c* longOne = playing(data, false);
  sound_source_c* shortOne = playing(asData(monoWav(sine(440.0, 8000, 800, 0.5), 8000)), true);
  system->update();
  system->update();
  EXPECT_FALSE(held(longOne));
  EXPECT_TRUE(held(shortOne));
  EXPECT_EQ(
      "sounds/long.wav: a sound played whole may decode to at most 67108864 bytes and this one holds "
      "more; it is not played\n",
      log.text());
  // Once the cache is flushed (no voice held), the file is tried again.
  delete shortOne;
  system->update();
  system->flushBuffers();
  EXPECT_EQ(0u, system->getCachedBufferCount());
  system->update();
  EXPECT_FALSE(held(longOne));
  const std::string text = log.text();
  EXPECT_EQ(2, std::count(text.begin(), text.end(), '\n'));
  delete longOne;
}
