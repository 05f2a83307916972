/*
 * Plays the highest-ranked sound sources on a limited number of OpenAL voices, driven by a thread
 * of its own. Each update collects the sources in reach, ranks them, takes voices from those that
 * dropped out, gives free voices to newcomers and passes on positions and gains. voices and
 * holders run in parallel: holders[i] plays on voices[i], and the voices from holders.size() on
 * are free. The sound lock covers the buffer cache and the holders, while wakeMutex serves the
 * sleep and the stop of the thread. The thread has to be joined before the OpenAL objects go.
 */
#include "app/sound/openal_sound_system.h"

#include "app/sound/room.h"
#include "app/sound/sound_listener.h"
#include "app/sound/sound_source.h"
#include "app/sound/stderr_capture.h"

#include "foundation/fs/load_limits.h"
#include "foundation/text/string.h"
#include "foundation/text/told_line.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iostream>
#include <limits>

namespace {

constexpr float radians_to_degrees = 57.295779513082320877f;

bool contains(const std::vector<sound_source_c*>& _list, const sound_source_c* _source) {
  return std::find(_list.begin(), _list.end(), _source) != _list.end();
}

// OpenAL's axes: z points the other way.
void setVector(const openal_api_c& _al, ALuint _voice, ALenum _param, const vec3_c& _v) {
  _al.alSource3f(_voice, _param, _v.x, _v.y, -_v.z);
}

int64_t milliseconds() { return getSoundMilliseconds(); }

// A streamed buffer holds one second of sound, and never more frames than max_streamed_frames
// whatever rate a file's header claims.
size_t streamedFrames(const audio_decoder_c& _decoder) {
  return std::min<size_t>(_decoder.getRate(), openal_sound_system_c::max_streamed_frames);
}

// The one line that says why the game is silent, written once per run however often the sound
// system is started again (after every movie, after a change of sound settings). A machine with no
// sound device is no fault: that is told on the standard output; a device that fails goes to the log.
void reportSilence(const char* _line, std::ostream& _stream = std::clog) {
  static std::atomic<bool> told{false};
  // exchange tests and sets in one step, so two threads arriving together still write one line.
  if (told.exchange(true)) return;
  _stream << _line << '\n';
  _stream.flush();
}

}  // namespace

const char* const openal_sound_system_c::no_device_line =
    "No sound device could be opened: the game runs without sound.";
const char* const openal_sound_system_c::no_context_line =
    "The sound device could not be set up: the game runs without sound.";

openal_sound_system_c::openal_sound_system_c(const openal_params_c& _params) {
  // A refresh of 0 (or a negative one from damaged settings) counts as 1.
  period = 1.0 / (_params.refresh <= 0 ? 1 : _params.refresh);

  // An empty library name stands for the primary library, but an empty fallback name means that
  // there is no second try.
  if (!al.load(_params.library) &&
      (_params.fallbackLibrary.empty() || !al.load(_params.fallbackLibrary))) {
    throw openal_error_c();
  }

  // Without a sound device the library and the audio layers under it print a page of errors
  // while the device is opened, at every start of the sound system. Held back here: kept when
  // the device works, replaced by one line of our own when it does not.
  stderr_capture_c chatter;
  device = al.alcOpenDevice(nullptr);
  if (device == nullptr) {
    chatter.release();
    al.unload();
    reportSilence(no_device_line, std::cout);
    throw openal_error_c();
  }
  // The list is made of pairs closed by a single 0: the last 0 is that end, the one before it the
  // value for ALC_SYNC.
  const ALCint attributes[] = {ALC_FREQUENCY, _params.frequency, ALC_REFRESH, _params.refresh,
                               ALC_SYNC, 0, 0};
  context = al.alcCreateContext(device, attributes);
  if (context == nullptr) {
    chatter.release();
    al.alcCloseDevice(device);
    al.unload();
    reportSilence(no_context_line);
    throw openal_error_c();
  }
  if (!al.alcMakeContextCurrent(context)) {
    // Undone in the reverse order of the setup; the library goes last, because unload clears the
    // table these calls go through.
    chatter.release();
    al.alcDestroyContext(context);
    al.alcCloseDevice(device);
    al.unload();
    reportSilence(no_context_line);
    throw openal_error_c();
  }
  chatter.replay();

  // Drops any older error, so that the loop below judges its own calls alone.
  al.alGetError();
  // Voices are asked for one at a time, because the device may offer fewer than maxVoices: the
  // first refusal ends the loop and those already made are kept.
  while (voices.size() < _params.maxVoices) {
    ALuint voice = 0;
    al.alGenSources(1, &voice);
    if (al.alGetError() != AL_NO_ERROR) {
      break;
    }
    voices.push_back(voice);
  }
  // Gives some voices back to OpenAL: of 32 made with 4 reserved, 28 stay for this system.
  for (unsigned i = 0; i < _params.reservedVoices && !voices.empty(); ++i) {
    al.alDeleteSources(1, &voices.back());
    if (al.alGetError() != AL_NO_ERROR) {
      break;
    }
    voices.pop_back();
  }

  bool started = false;
  if (!voices.empty()) {
    startMilliseconds = milliseconds();
    // Set before the thread starts, which would otherwise find it false and end at once.
    running = true;
    try {
      thread = std::thread(&openal_sound_system_c::threadMain, this);
      started = true;
    } catch (const std::system_error&) {
      running = false;
    }
  }
  // A constructor that throws gets no destructor call, so everything built so far has to be undone
  // here.
  if (!started) {
    if (!voices.empty()) {
      al.alDeleteSources(ALsizei(voices.size()), voices.data());
      voices.clear();
    }
    al.alcMakeContextCurrent(nullptr);
    al.alcDestroyContext(context);
    al.alcCloseDevice(device);
    al.unload();
    throw openal_error_c();
  }
}

openal_sound_system_c::~openal_sound_system_c() { shutDown(); }

void openal_sound_system_c::shutDown() {
  {
    // Changed under the mutex the thread sleeps with; otherwise the notification could fall
    // between its test of running and its wait, and be missed.
    std::lock_guard<std::mutex> guard(wakeMutex);
    running = false;
  }
  wake.notify_all();
  // An update may still be under way and uses the voices and buffers deleted below, so the thread
  // has to end first.
  if (thread.joinable()) {
    thread.join();
  }
  // Buffers still queued on a voice cannot be deleted: detach them first.
  for (ALuint voice : voices) {
    al.alSourceStop(voice);
    al.alSourcei(voice, AL_BUFFER, 0);
  }
  for (const buffer_cache_t::value_type& entry : bufferCache) {
    deleteBuffers(entry.second);
  }
  bufferCache.clear();
  if (!voices.empty()) {
    al.alDeleteSources(ALsizei(voices.size()), voices.data());
  }
  voices.clear();
  holders.clear();
  // A context must not be current when it is destroyed, and it goes before its device.
  al.alcMakeContextCurrent(nullptr);
  al.alcDestroyContext(context);
  al.alcCloseDevice(device);
  al.unload();
}

void openal_sound_system_c::threadMain() {
  // Ahead of the game's own work where the system allows it; an ordinary thread otherwise.
  setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), -10);
  // A refresh of 50 gives a period of 0.02 s and so 20 ms; one of 60 is rounded to 17 ms.
  const int64_t periodMs = std::llround(period * 1000.0);
  std::unique_lock<std::mutex> wakeGuard(wakeMutex);
  while (running) {
    int64_t sleepMs = periodMs;
    if (!paused) {
      // Released during the update, so that shutDown can clear running without waiting for it; the
      // wait then happens in the join.
      wakeGuard.unlock();
      const int64_t started = milliseconds();
      update();
      ++updateCount;
      // With a period of 20 ms, an update of 5 ms leaves 15 to sleep and one of 25 ms leaves -5,
      // which skips the wait.
      sleepMs = periodMs - (milliseconds() - started);
      wakeGuard.lock();
    }
    // An update that overran its period is followed at once by the next.
    if (sleepMs >= 1 && running) {
      // The predicate sends a spurious wake-up back to sleep, while shutDown ends the wait at
      // once.
      wake.wait_for(wakeGuard, std::chrono::milliseconds(sleepMs), [this] { return !running; });
    }
  }
}

void openal_sound_system_c::lock() { mutex.lock(); }

void openal_sound_system_c::unlock() { mutex.unlock(); }

void openal_sound_system_c::pause() {
  sound_lock_c guard(this);
  // Holds back further updates only: the voices are not stopped here, so what they already have
  // queued can play on.
  paused = true;
}

void openal_sound_system_c::resume() {
  sound_lock_c guard(this);
  paused = false;
}

void openal_sound_system_c::flushBuffers() {
  // The update thread adds to the cache: emptying it needs the lock as well.
  sound_lock_c guard(this);
  // A buffer still attached to a voice cannot be deleted, so nothing is flushed while any source
  // holds one.
  if (!holders.empty()) {
    return;
  }
  for (const buffer_cache_t::value_type& entry : bufferCache) {
    deleteBuffers(entry.second);
  }
  // This also drops the entries whose sound could not be loaded, which gives those files another
  // try.
  bufferCache.clear();
}

// Has to run before a source is destroyed: firstSeen and holders keep raw pointers from one update
// to the next, and an update would otherwise touch a dead source.
void openal_sound_system_c::forgetSource(sound_source_c* _source) {
  sound_lock_c guard(this);
  firstSeen.erase(_source);
  const std::vector<sound_source_c*>::iterator holder =
      std::find(holders.begin(), holders.end(), _source);
  if (holder != holders.end()) {
    // Detaches the buffers from the voice, without which the deletion below would be refused.
    releaseVoice(size_t(holder - holders.begin()));
  }
  // A streamed source owns its two buffers: nobody else can use them.
  if (_source->isStreamed() && _source->getDecoder() != nullptr) {
    const buffer_cache_t::iterator cached = bufferCache.find(_source->getDecoder());
    if (cached != bufferCache.end()) {
      deleteBuffers(cached->second);
      bufferCache.erase(cached);
    }
  }
  al.alGetError();
}

// A streamed source is keyed by its decoder, whose read position it shares with nobody; a whole
// sound is keyed by its file data, so that all sources playing that file use one buffer. The
// source must have a decoder.
const void* openal_sound_system_c::bufferKey(const sound_source_c& _source) {
  const audio_decoder_c* decoder = _source.getDecoder();
  if (_source.isStreamed()) {
    return decoder;
  }
  return decoder->getData().get();
}

void openal_sound_system_c::update() {
  sound_lock_c guard(this);
  // These lists are members and still hold the result of the last update.
  candidates.clear();
  ranked.clear();
  chosen.clear();

  collectCandidates();
  chooseSources();
  // With no voice to take back and none to give, OpenAL is left alone.
  if (holders.empty() && chosen.empty()) {
    return;
  }

  // Together with alcProcessContext below this lets the library apply the changes of one update as
  // a group.
  al.alcSuspendContext(context);
  // Voices are taken back before new ones are given, so that newcomers find them free. The index
  // stays put after a release, because the next holder has moved into its place.
  for (size_t i = 0; i < holders.size();) {
    if (contains(chosen, holders[i])) {
      ++i;
    } else {
      releaseVoice(i);
    }
  }
  // The order matters: giveVoices skips a source without a cached buffer, and refreshVoices starts
  // the voices that were just given.
  cacheBuffers();
  giveVoices();
  refreshVoices();
  applyGlobals();
  al.alGetError();
  al.alcProcessContext(context);
}

void openal_sound_system_c::collectCandidates() {
  environment_c* environment = getEnvironment();
  sound_listener_c* listener = getListener();
  room_c* room = listener != nullptr ? listener->getRoom() : nullptr;
  // The listener's room counts only if it belongs to the current environment; otherwise just the
  // two-dimensional sources are left.
  if (environment == nullptr || room == nullptr || room->getEnvironment() != environment) {
    room = nullptr;
  }

  const auto take = [this](sound_source_c* _source) {
    if (_source->isPlaying(period)) {
      candidates.push_back(_source);
    }
  };
  // Only two-dimensional sources are taken from this list and from the environment's; the others
  // are heard through the listener's room.
  for (sound_source_c* source : getSources()) {
    if (source->isTwoDimensional()) {
      take(source);
    }
  }
  if (environment != nullptr) {
    for (sound_source_c* source : environment->getSources()) {
      if (source->isTwoDimensional()) {
        take(source);
      }
    }
  }
  if (room != nullptr) {
    // The environment can itself be the listener's room. Its two-dimensional sources were taken
    // above, and a second entry would let one source compete for two voices.
    const bool roomIsEnvironment = room == static_cast<room_c*>(environment);
    for (sound_source_c* source : room->getSources()) {
      if (!roomIsEnvironment || !source->isTwoDimensional()) {
        take(source);
      }
    }
  }

  // A source that stopped being a candidate is forgotten, so its delay is measured afresh when it
  // comes back.
  for (std::map<sound_source_c*, double>::iterator i = firstSeen.begin(); i != firstSeen.end();) {
    if (contains(candidates, i->first)) {
      ++i;
    } else {
      i = firstSeen.erase(i);
    }
  }
}

void openal_sound_system_c::chooseSources() {
  const double now = getSeconds();
  for (sound_source_c* candidate : candidates) {
    std::map<sound_source_c*, double>::iterator seen = firstSeen.find(candidate);
    if (seen == firstSeen.end()) {
      // Remembers how late after its start a source was first seen: started at 10.0 and found at
      // 10.3 gives 0.3, which then stays fixed while it remains a candidate. A start time still
      // ahead counts as 0.
      seen = firstSeen.emplace(candidate, std::max(now - candidate->getStartTime(), 0.0)).first;
    }
    if (!candidate->isPlaying(seen->second)) {
      continue;
    }
    const float audible = candidate->getAudibleGain();
    // A source with no audible gain is left out whatever its priority.
    if (audible > 0.0f) {
      // Priority is added to the gain: 0.5 with priority 1 ranks as 1.5, ahead of a full 1.0 with
      // priority 0.
      ranked.emplace_back(audible + candidate->getPriority(), candidate);
    }
  }
  // Ties keep the order in which the sources were found.
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const std::pair<float, sound_source_c*>& _a,
                      const std::pair<float, sound_source_c*>& _b) { return _a.first > _b.first; });
  // From here on there are no more chosen sources than voices, so each can get one once the others
  // are released.
  if (ranked.size() > voices.size()) {
    ranked.resize(voices.size());
  }
  for (const std::pair<float, sound_source_c*>& entry : ranked) {
    chosen.push_back(entry.second);
  }
}

// Moves the voice to the free end and closes the gap in both lists, so the later pairs stay
// matched: with voices 5, 6, 7 and two holders, releasing the first leaves 6, 7, 5, and the second
// holder still has 6.
void openal_sound_system_c::releaseVoice(size_t _holder) {
  const ALuint voice = voices[_holder];
  al.alSourceStop(voice);
  al.alSourcei(voice, AL_BUFFER, 0);
  voices.erase(voices.begin() + std::ptrdiff_t(_holder));
  voices.push_back(voice);
  holders.erase(holders.begin() + std::ptrdiff_t(_holder));
}

void openal_sound_system_c::cacheBuffers() {
  for (sound_source_c* source : chosen) {
    audio_decoder_c* decoder = source->getDecoder();
    // When two chosen sources play the same whole file, the second finds the entry made for the
    // first.
    if (decoder == nullptr || bufferCache.count(bufferKey(*source)) != 0) {
      continue;
    }
    al.alGetError();
    buffers_c buffers;
    if (source->isStreamed()) {
      ALuint names[2] = {0, 0};
      al.alGenBuffers(2, names);
      if (al.alGetError() != AL_NO_ERROR) {
        // Nothing is stored when no buffer could be made, so the next update tries again.
        continue;
      }
      buffers.first = names[0];
      buffers.second = names[1];
    } else {
      al.alGenBuffers(1, &buffers.first);
      if (al.alGetError() != AL_NO_ERROR) {
        continue;
      }
      // Ties the entry to the file data whose address serves as its key.
      buffers.data = decoder->getData();
      if (!fillWholeBuffer(buffers.first, *source) || al.alGetError() != AL_NO_ERROR) {
        // Not tried again at every update: the file is kept with no buffer, and its sources
        // stay silent until the cache is flushed.
        al.alDeleteBuffers(1, &buffers.first);
        al.alGetError();
        buffers.first = 0;
      }
    }
    bufferCache.emplace(bufferKey(*source), buffers);
  }
}

void openal_sound_system_c::giveVoices() {
  for (sound_source_c* source : chosen) {
    if (source->getDecoder() == nullptr || contains(holders, source) ||
        holders.size() >= voices.size()) {
      continue;
    }
    const buffer_cache_t::const_iterator cached = bufferCache.find(bufferKey(*source));
    // A first buffer of 0 marks a sound that could not be loaded.
    if (cached == bufferCache.end() || cached->second.first == 0) {
      continue;
    }
    // The first free voice. It counts as taken only once the source joins holders, so after a
    // failure the next source tries the same voice.
    const ALuint voice = voices[holders.size()];
    al.alGetError();
    if (source->isStreamed()) {
      const size_t frames = streamedFrames(*source->getDecoder());
      // Both calls read on from the same decoder position, so the buffers have to be filled in the
      // order in which they are queued.
      fillBuffer(cached->second.first, *source, frames);
      fillBuffer(cached->second.second, *source, frames);
      const ALuint queue[2] = {cached->second.first, cached->second.second};
      al.alSourceQueueBuffers(voice, 2, queue);
    } else {
      al.alSourceQueueBuffers(voice, 1, &cached->second.first);
    }
    if (al.alGetError() == AL_NO_ERROR) {
      holders.push_back(source);
    } else {
      al.alSourcei(voice, AL_BUFFER, 0);
      al.alGetError();
    }
  }
}

void openal_sound_system_c::refreshVoices() {
  for (size_t i = 0; i < holders.size(); ++i) {
    sound_source_c& source = *holders[i];
    const ALuint voice = voices[i];
    if (source.isStreamed()) {
      ALint queued = 0;
      ALint processed = 0;
      al.alGetSourcei(voice, AL_BUFFERS_QUEUED, &queued);
      al.alGetSourcei(voice, AL_BUFFERS_PROCESSED, &processed);
      // Played buffers come off the front, are refilled with the sound that follows and go to the
      // back, which keeps the stream in order.
      if (queued == 2 && (processed == 1 || processed == 2)) {
        for (ALint n = 0; n < processed; ++n) {
          ALuint buffer = 0;
          al.alSourceUnqueueBuffers(voice, 1, &buffer);
          fillBuffer(buffer, source, streamedFrames(*source.getDecoder()));
          al.alSourceQueueBuffers(voice, 1, &buffer);
        }
      }
    }
    applySource(source, voice);
    ALint state = 0;
    al.alGetSourcei(voice, AL_SOURCE_STATE, &state);
    // Starts a voice that was just given, and restarts a stream whose two buffers both ran out
    // before this update refilled them.
    if (state != AL_PLAYING) {
      al.alSourcePlay(voice);
    }
  }
}

void openal_sound_system_c::applySource(const sound_source_c& _source, ALuint _voice) {
  // OpenAL's own looping is for whole sounds. On a stream it would repeat the queued buffers;
  // there fillBuffer does the looping.
  al.alSourcei(_voice, AL_LOOPING, _source.isLooping() && !_source.isStreamed() ? 1 : 0);
  al.alSourcef(_voice, AL_PITCH, _source.getPitch());
  al.alSourcef(_voice, AL_GAIN, _source.getGain());
  if (_source.isTwoDimensional()) {
    // Placed at the listener and without roll-off, the sound keeps its gain wherever the listener
    // goes.
    al.alSourcei(_voice, AL_SOURCE_RELATIVE, 1);
    al.alSourcef(_voice, AL_ROLLOFF_FACTOR, 0.0f);
    al.alSource3f(_voice, AL_POSITION, 0.0f, 0.0f, 0.0f);
    return;
  }
  const environment_c* environment = getEnvironment();
  float cutoff = _source.getCutoffDistance();
  if (!std::isfinite(cutoff)) {
    cutoff = std::numeric_limits<float>::max();  // no cut-off: OpenAL's own default
  }
  const sound_cone_c cone = _source.getCone();
  al.alSourcei(_voice, AL_SOURCE_RELATIVE, 0);
  al.alSourcef(_voice, AL_ROLLOFF_FACTOR,
               environment != nullptr ? environment->getRollOff() : 1.0f);
  al.alSourcef(_voice, AL_REFERENCE_DISTANCE, _source.getReferenceDistance());
  al.alSourcef(_voice, AL_MAX_DISTANCE, cutoff);
  // The cone holds radians and OpenAL wants degrees: half of pi becomes 90.
  al.alSourcef(_voice, AL_CONE_INNER_ANGLE, cone.innerAngle * radians_to_degrees);
  al.alSourcef(_voice, AL_CONE_OUTER_ANGLE, cone.outerAngle * radians_to_degrees);
  al.alSourcef(_voice, AL_CONE_OUTER_GAIN, cone.outerGain);
  setVector(al, _voice, AL_POSITION, _source.getPosition());
  setVector(al, _voice, AL_VELOCITY, _source.getVelocity());
  // Row 2 of the orientation serves as the forward direction, as it does for the listener in
  // applyGlobals.
  setVector(al, _voice, AL_DIRECTION, matrixRow(_source.getOrientation(), 2));
}

void openal_sound_system_c::applyGlobals() {
  if (const environment_c* environment = getEnvironment()) {
    // In this clamped model the gain stops rising inside the reference distance and stops falling
    // beyond the maximum distance that applySource sets.
    al.alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    al.alDopplerVelocity(1.0f);
    al.alDopplerFactor(environment->getDopplerFactor());
    al.alSpeedOfSound(environment->getSpeedOfSound());
  }
  if (const sound_listener_c* listener = getListener()) {
    const vec3_c& position = listener->getPosition();
    const vec3_c& velocity = listener->getVelocity();
    const vec3_c facing = matrixRow(listener->getOrientation(), 2);
    const vec3_c up = matrixRow(listener->getOrientation(), 1);
    // AL_ORIENTATION takes the facing vector and then the up vector, both with z turned round like
    // the positions.
    const ALfloat orientation[6] = {facing.x, facing.y, -facing.z, up.x, up.y, -up.z};
    al.alListener3f(AL_POSITION, position.x, position.y, -position.z);
    al.alListener3f(AL_VELOCITY, velocity.x, velocity.y, -velocity.z);
    al.alListenerfv(AL_ORIENTATION, orientation);
  }
}

void openal_sound_system_c::fillBuffer(ALuint _buffer, sound_source_c& _source, size_t _frames) {
  audio_decoder_c& decoder = *_source.getDecoder();
  const unsigned channels = decoder.getChannels();
  const unsigned rate = decoder.getRate();
  const ALenum format = channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;

  size_t read = 0;
  // Any other number of channels is not decoded and ends as silence.
  if ((channels == 1 || channels == 2) && _frames != 0) {
    // Grows only when needed; the buffer is shared by all sources, which are filled one after
    // another under the sound lock.
    if (samples.size() < _frames * channels) {
      samples.resize(_frames * channels);
    }
    // At the end of the data a looping source goes on from its loop start; a read that yields
    // nothing right after going back means there is nothing to loop.
    bool rewound = false;
    while (read < _frames) {
      // With 44100 frames wanted and 10000 left in a looping sound, the reads give 10000, then 0,
      // and after the seek the missing 34100.
      const size_t n = decoder.read(samples.data() + read * channels, _frames - read);
      read += n;
      if (n != 0) {
        rewound = false;
        continue;
      }
      if (!_source.isLooping() || rewound) {
        break;
      }
      // The loop start is in seconds: 1.5 at a rate of 44100 is frame 66150.
      decoder.seek(size_t(_source.getLoopStart() * rate));
      rewound = true;
    }
  }
  if (read == 0) {
    static const int16_t silence[2] = {0, 0};
    // One silent frame, 4 bytes in stereo and 2 in mono, so that the buffer still has something to
    // queue.
    al.alBufferData(_buffer, format, silence, channels == 2 ? 4 : 2, ALsizei(rate));
    return;
  }
  al.alBufferData(_buffer, format, samples.data(), ALsizei(read * channels * 2), ALsizei(rate));
}

bool openal_sound_system_c::fillWholeBuffer(ALuint _buffer, sound_source_c& _source) {
  audio_decoder_c& decoder = *_source.getDecoder();
  const unsigned channels = decoder.getChannels();
  const unsigned rate = decoder.getRate();
  const ALenum format = channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
  whole_sound_e result = whole_sound_e::decoded;
  if (channels == 1 || channels == 2) {
    result = decodeWholeSound(decoder, samples);
  } else {
    samples.clear();
  }
  if (result == whole_sound_e::decoded) {
    // A sound that decodes to nothing counts as a success with one silent frame, so its entry is
    // not marked as failed.
    if (samples.empty()) {
      static const int16_t silence[2] = {0, 0};
      al.alBufferData(_buffer, format, silence, channels == 2 ? 4 : 2, ALsizei(rate));
    } else {
      al.alBufferData(_buffer, format, samples.data(), ALsizei(samples.size() * 2), ALsizei(rate));
    }
  } else {
    const std::string& name = decoder.getData() ? decoder.getData()->getName() : std::string();
    writeLoadLogLine(result == whole_sound_e::too_long
                         ? formatString(WHOLE_SOUND_TOO_LONG_LINE, toldText(name).c_str(), max_whole_sound_bytes)
                         : formatString(WHOLE_SOUND_NO_MEMORY_LINE, toldText(name).c_str()));
  }
  // The samples of a long sound are not held after the upload: streams need a second at most.
  if (samples.capacity() > max_streamed_frames * 2) {
    samples.clear();
    samples.shrink_to_fit();
  }
  return result == whole_sound_e::decoded;
}

// Copes with each kind of entry: a first of 0 is a failed sound with nothing to delete, a second
// of 0 a whole sound with one buffer.
void openal_sound_system_c::deleteBuffers(const buffers_c& _buffers) {
  if (_buffers.first == 0) {
    return;
  }
  al.alDeleteBuffers(1, &_buffers.first);
  if (_buffers.second != 0) {
    al.alDeleteBuffers(1, &_buffers.second);
  }
}
