// What the sound system hands to OpenAL: read back from a stand-in library that records every
// parameter of every voice, buffer and of the listener (fake/fake_openal_recording.cpp).

#include "app/sound/openal_sound_system.h"
#include "app/sound/pcm_decoders.h"
#include "app/sound/room.h"
#include "app/sound/sound_listener.h"
#include "app/sound/sound_source.h"

#include "tests/app/sound/openal/fake/fake_openal_record.h"
#include "tests/app/sound/sound_fixtures.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <memory>
#include <vector>

using namespace sound_fixtures;

namespace {

const char* const recording_library = VO_FAKE_OPENAL_RECORDING;

// A 5-second 8000 Hz sound of one or two channels.
std::unique_ptr<audio_decoder_c> recordedTone(unsigned _channels) {
  std::vector<int16_t> samples;
  for (int16_t sample : sine(440.0, 8000, 5 * 8000, 0.3)) {
    samples.insert(samples.end(), _channels, sample);
  }
  return std::unique_ptr<audio_decoder_c>(
      new wav_decoder_c(asData(wavFile(_channels, 8000, 16, samples16Le(samples)))));
}

// Rows of a rotation whose every row has a z of its own, so that a wrong row or a z left
// unnegated shows.
const mat3x3_c turned(2.0f / 3, 2.0f / 3, -1.0f / 3,   //
                      -1.0f / 3, 2.0f / 3, 2.0f / 3,   //
                      2.0f / 3, -1.0f / 3, 2.0f / 3);  //

class RecordedVoices : public ::testing::Test {
protected:
  void TearDown() override {
    delete environment;
    system.reset();
  }

  // A system on the recording library with a slow thread: the tests run the updates.
  void start(unsigned _voices, unsigned _reserved = 0) {
    openal_params_c p;
    p.maxVoices = _voices;
    p.reservedVoices = _reserved;
    p.refresh = 1;
    p.library = recording_library;
    system.reset(new openal_sound_system_c(p));
    environment = new environment_c();
    listener = new sound_listener_c();
    environment->addListener(listener);
  }

  sound_source_c* source(room_c* _room, unsigned _channels, bool _twoDimensional, bool _streamed) {
    sound_source_c* made =
        new sound_source_c(recordedTone(_channels), _twoDimensional, _streamed);
    if (_room != nullptr) _room->addSource(made);
    made->play();
    return made;
  }

  // What the library holds now, read under the system's lock.
  fake_openal_record_c record() {
    void* handle = dlopen(recording_library, RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(nullptr, handle);
    const fake_openal_record_fn get =
        reinterpret_cast<fake_openal_record_fn>(dlsym(handle, "fakeOpenalRecord"));
    sound_lock_c guard(system.get());
    fake_openal_record_c copy = *get();
    dlclose(handle);
    return copy;
  }

  // The voice a source plays on; 0 when it holds none.
  ALuint voiceOf(const sound_source_c* _source) {
    sound_lock_c guard(system.get());
    const std::vector<sound_source_c*>& holders = system->getHolders();
    for (size_t i = 0; i < holders.size(); ++i) {
      if (holders[i] == _source) return system->getVoices()[i];
    }
    return 0;
  }

  void setProcessed(ALuint _voice, int _processed) {
    void* handle = dlopen(recording_library, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(nullptr, handle);
    const fake_openal_record_fn get =
        reinterpret_cast<fake_openal_record_fn>(dlsym(handle, "fakeOpenalRecord"));
    {
      sound_lock_c guard(system.get());
      get()->voices[_voice].processed = _processed;
    }
    dlclose(handle);
  }

  std::unique_ptr<openal_sound_system_c> system;
  environment_c* environment = nullptr;
  sound_listener_c* listener = nullptr;
};

}  // namespace

TEST_F(RecordedVoices, ReservedVoicesAreHandedBackFromTheEnd) {
  start(8, 3);
  EXPECT_EQ(5u, system->getVoiceCount());
  const fake_openal_record_c r = record();
  EXPECT_EQ((std::vector<unsigned>{8, 7, 6}), r.deletedVoices);
  EXPECT_EQ(5u, r.voices.size());
  EXPECT_EQ((std::vector<ALuint>{1, 2, 3, 4, 5}), system->getVoices());
}

// Every parameter of a positional source, a flat one, a looping stream, the globals and the
// listener, against values worked out by hand: OpenAL's z points the other way.
TEST_F(RecordedVoices, ParametersHandedToTheVoicesAndTheListener) {
  start(8);
  environment->setRollOff(0.5f);
  environment->setDopplerFactor(2.0f);
  listener->setPosition(vec3_c(7, 8, 9));
  listener->setVelocity(vec3_c(-1, -2, -3));
  listener->setOrientation(turned);

  sound_source_c* positional = source(environment, 1, false, false);
  positional->setReferenceDistance(10.0f);
  positional->setPosition(vec3_c(1, 2, 3));  // 10.39 from the listener, within the cut-off
  positional->setVelocity(vec3_c(4, 5, 6));
  positional->setOrientation(turned);
  positional->setPitch(1.5f);
  positional->setGain(0.75f);
  positional->setLooping(true);
  sound_source_c* flat = source(environment, 1, true, false);
  flat->setPosition(vec3_c(1, 2, 3));
  sound_source_c* music = source(environment, 2, true, true);
  music->setLooping(true);

  system->update();
  const fake_openal_record_c r = record();
  const std::map<int, std::vector<float>>& p = r.voices.at(voiceOf(positional)).params;
  const std::map<int, std::vector<float>>& f = r.voices.at(voiceOf(flat)).params;
  const std::map<int, std::vector<float>>& m = r.voices.at(voiceOf(music)).params;
  const float third = 1.0f / 3, two = 2.0f / 3;
  const struct {
    const char* what;
    const std::map<int, std::vector<float>>& params;
    int param;
    std::vector<float> expected;
  } rows[] = {
      {"positional looping", p, AL_LOOPING, {1}},
      {"positional pitch", p, AL_PITCH, {1.5f}},
      {"positional gain", p, AL_GAIN, {0.75f}},
      {"positional relative", p, AL_SOURCE_RELATIVE, {0}},
      {"positional roll-off: the environment's", p, AL_ROLLOFF_FACTOR, {0.5f}},
      {"positional reference distance", p, AL_REFERENCE_DISTANCE, {10}},
      // 10 x (1 + (1 / 0.1 - 1) / 0.5)
      {"positional maximum distance: the cut-off", p, AL_MAX_DISTANCE, {190}},
      {"positional position", p, AL_POSITION, {1, 2, -3}},
      {"positional velocity", p, AL_VELOCITY, {4, 5, -6}},
      {"positional direction: the third row", p, AL_DIRECTION, {two, -third, -two}},
      {"flat looping", f, AL_LOOPING, {0}},
      {"flat relative", f, AL_SOURCE_RELATIVE, {1}},
      {"flat roll-off", f, AL_ROLLOFF_FACTOR, {0}},
      {"flat position", f, AL_POSITION, {0, 0, 0}},
      {"looping stream: loops by reading", m, AL_LOOPING, {0}},
  };
  for (const auto& row : rows) {
    ASSERT_EQ(1u, row.params.count(row.param)) << row.what;
    const std::vector<float>& got = row.params.at(row.param);
    ASSERT_EQ(row.expected.size(), got.size()) << row.what;
    for (size_t i = 0; i < got.size(); ++i) EXPECT_FLOAT_EQ(row.expected[i], got[i]) << row.what;
  }
  EXPECT_EQ(0u, f.count(AL_MAX_DISTANCE)) << "a flat source sets nothing more";

  EXPECT_EQ(float(AL_INVERSE_DISTANCE_CLAMPED), r.globals.at(AL_DISTANCE_MODEL));
  EXPECT_FLOAT_EQ(2.0f, r.globals.at(AL_DOPPLER_FACTOR));
  EXPECT_FLOAT_EQ(1.0f, r.globals.at(AL_DOPPLER_VELOCITY));
  EXPECT_FLOAT_EQ(343.3f, r.globals.at(AL_SPEED_OF_SOUND));

  const std::vector<float> position = {7, 8, -9}, velocity = {-1, -2, 3};
  // Facing: the third row; up: the second; each with z negated.
  const std::vector<float> orientation = {two, -third, -two, -third, two, -two};
  EXPECT_EQ(position, r.listener.at(AL_POSITION));
  EXPECT_EQ(velocity, r.listener.at(AL_VELOCITY));
  ASSERT_EQ(6u, r.listener.at(AL_ORIENTATION).size());
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_FLOAT_EQ(orientation[i], r.listener.at(AL_ORIENTATION)[i]) << i;
  }
}

// Streams upload one second a buffer in their own format, and a buffer is refilled as soon as it
// has played, not only when both have.
TEST_F(RecordedVoices, StreamsRefillEachBufferThatHasPlayed) {
  start(4);
  sound_source_c* mono = source(environment, 1, true, true);
  sound_source_c* stereo = source(environment, 2, true, true);
  system->update();
  ASSERT_NE(0u, voiceOf(stereo));
  const fake_openal_record_c first = record();
  const fake_openal_voice_c& stereoVoice = first.voices.at(voiceOf(stereo));
  ASSERT_EQ(2u, stereoVoice.queue.size());
  for (unsigned buffer : stereoVoice.queue) {
    EXPECT_EQ(AL_FORMAT_STEREO16, first.buffers.at(buffer).format);
    EXPECT_EQ(8000 * 4, first.buffers.at(buffer).bytes);  // a second of 16-bit stereo
    EXPECT_EQ(8000, first.buffers.at(buffer).rate);
  }
  for (unsigned buffer : first.voices.at(voiceOf(mono)).queue) {
    EXPECT_EQ(AL_FORMAT_MONO16, first.buffers.at(buffer).format);
    EXPECT_EQ(8000 * 2, first.buffers.at(buffer).bytes);
  }
  EXPECT_EQ(2u * 8000u, mono->getDecoder()->tell());

  // Decoded seconds after an update with 0, 1 and then 2 buffers played.
  const struct {
    int processed;
    size_t decoded;
  } steps[] = {{0, 2 * 8000}, {1, 3 * 8000}, {2, 5 * 8000}};
  for (const auto& step : steps) {
    setProcessed(voiceOf(mono), step.processed);
    system->update();
    EXPECT_EQ(step.decoded, mono->getDecoder()->tell()) << step.processed << " played";
    EXPECT_EQ(2u, record().voices.at(voiceOf(mono)).queue.size()) << step.processed << " played";
  }
}

// Which sources are candidates at all: a positional source of the system's own list never; a
// positional source of the current environment not while the listener is in another one; and a
// source that stops being a candidate has its first-seen offset forgotten.
TEST_F(RecordedVoices, CandidatesAndTheirFirstSeenOffsets) {
  start(4);
  sound_source_c loose(recordedTone(1), false, false);
  loose.setReferenceDistance(10.0f);
  loose.play();
  system->update();
  EXPECT_EQ(0u, system->getFirstSeenCount()) << "a positional source of no room";

  environment_c* other = new environment_c("other");
  environment->removeListener(listener);
  other->addListener(listener);
  sound_source_c* near = source(environment, 1, false, false);
  near->setReferenceDistance(10.0f);
  system->update();
  EXPECT_EQ(0u, voiceOf(near)) << "the listener is in another environment";
  EXPECT_EQ(0u, system->getFirstSeenCount());
  other->removeListener(listener);
  environment->addListener(listener);
  delete other;
  system->update();
  EXPECT_NE(0u, voiceOf(near)) << "back in its environment";
  EXPECT_EQ(1u, system->getFirstSeenCount());

  near->stop();
  system->update();
  EXPECT_EQ(0u, system->getFirstSeenCount()) << "no longer a candidate";
}
