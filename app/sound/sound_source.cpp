#include "app/sound/sound_source.h"

#include "app/sound/room.h"
#include "app/sound/sound_listener.h"
#include "app/sound/sound_system.h"

#include "foundation/fs/load_limits.h"
#include "foundation/fs/vfs.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>

namespace {

constexpr float two_pi = 6.2831853071795864769f;

float clampUnit(float _value) { return std::min(std::max(_value, 0.0f), 1.0f); }

// The decoder of a named file, or none. A file that is missing or cannot be read gives a silent
// source and one line in the log stream, never an exception: every sound of the game (effects,
// unit sounds, music) is made this way, and none of them is worth stopping the game for.
std::unique_ptr<audio_decoder_c> decoderForFile(const std::string& _fileName) {
  if (_fileName.empty()) return nullptr;
  std::string line;
  try {
    return chooseAudioDecoder(_fileName);
  } catch (const boost::filesystem::filesystem_error& e) {
    line = e.what();
  } catch (const std::exception& e) {
    line = makeFsErrorText(_fileName, e.what()).what();
  }
  // A script may play a missing sound at every frame: told once, a few a second.
  writeLoadLogLine(line);
  return nullptr;
}

}  // namespace

sound_source_c::sound_source_c(const std::string& _fileName, bool _twoDimensional, bool _streamed)
    : sound_source_c(decoderForFile(_fileName), _twoDimensional, _streamed) {}

sound_source_c::sound_source_c(std::unique_ptr<audio_decoder_c> _decoder, bool _twoDimensional,
                               bool _streamed)
    : decoder(std::move(_decoder)),
      system(sound_system_c::getCurrent()),
      twoDimensional(_twoDimensional),
      streamed(_streamed),
      orientation(identityMatrix()),
      cone{two_pi, two_pi, 1.0f} {
  if (decoder && decoder->getChannels() > 1) {
    twoDimensional = true;
  }
  if (system != nullptr) {
    system->addSource(this);
  }
}

sound_source_c::~sound_source_c() {
  if (room != nullptr) {
    room->removeSource(this);
  }
  if (system != nullptr) {
    sound_lock_c guard(system);
    system->removeSource(this);
    system->forgetSource(this);
    decoder.reset();
  }
}

bool sound_source_c::isLive() const {
  if (room != nullptr) {
    return room->isActive();
  }
  return system != nullptr && system == sound_system_c::getCurrent();
}

void sound_source_c::setPitch(float _pitch) {
  sound_lock_c guard(system, isLive());
  pitch = std::max(_pitch, min_pitch);
}

void sound_source_c::setGain(float _gain) {
  sound_lock_c guard(system, isLive());
  gain = clampUnit(_gain);
}

void sound_source_c::setReferenceDistance(float _distance) {
  sound_lock_c guard(system, isLive());
  referenceDistance = std::max(_distance, 0.0f);
}

void sound_source_c::setPosition(const vec3_c& _position) {
  sound_lock_c guard(system, isLive());
  position = _position;
}

void sound_source_c::setVelocity(const vec3_c& _velocity) {
  sound_lock_c guard(system, isLive());
  velocity = _velocity;
}

void sound_source_c::setOrientation(const mat3x3_c& _orientation) {
  sound_lock_c guard(system, isLive());
  orientation = _orientation;
}

void sound_source_c::setPriority(float _priority) {
  sound_lock_c guard(system, isLive());
  priority = clampUnit(_priority);
}

void sound_source_c::setLooping(bool _looping) {
  sound_lock_c guard(system, isLive());
  looping = _looping;
}

// The play clock is advanced by the window thread and by the update thread; the system's lock
// keeps both readings consistent.
void sound_source_c::advanceClock() {
  const int64_t now = clock.getMicroseconds();
  const int64_t elapsed = now - lastReading;
  lastReading = now;
  if (!clock.isPaused()) {
    playPosition += double(getDopplerFactor()) * (double(elapsed) * 1e-6);
  }
}

bool sound_source_c::isPlaying(double _offset) {
  sound_lock_c guard(system);
  advanceClock();
  const double length = decoder ? decoder->getLength() : 0.0;
  return playing && (looping || length >= std::max(playPosition - _offset, 0.0));
}

void sound_source_c::play() {
  sound_lock_c guard(system);
  if (!isPlaying()) {
    startTime = system != nullptr ? system->getSeconds() : 0.0;
    playPosition = 0.0;
    // A new clock from 0; a paused source stays paused, from now.
    const bool wasPaused = clock.isPaused();
    clock = timer_c(getSoundCounter());
    lastReading = 0;
    if (wasPaused) clock.pause();
  }
  playing = true;
}

void sound_source_c::stop() {
  sound_lock_c guard(system);
  startTime = 0.0;
  playing = false;
}

void sound_source_c::pause() {
  sound_lock_c guard(system);
  // The time played since the clock was last read counts before the clock stops.
  if (!clock.isPaused()) {
    advanceClock();
    clock.pause();
  }
  playing = false;
}

void sound_source_c::resume() {
  sound_lock_c guard(system);
  playing = true;
  if (clock.isPaused()) {
    clock.resume();
    // The time since the last reading was spent paused and never counts.
    lastReading = clock.getMicroseconds();
  }
}

float sound_source_c::getDopplerFactor() const {
  if (twoDimensional || system == nullptr || room == nullptr) {
    return pitch;
  }
  const sound_listener_c* listener = system->getListener();
  const environment_c* environment = room->getEnvironment();
  if (listener == nullptr || environment == nullptr) {
    return pitch;
  }
  const vec3_c toListener = listener->getPosition() - position;
  const float distance = lengthOf(toListener);
  if (!(distance > 0.0f)) {
    return pitch;
  }
  const float speed = environment->getSpeedOfSound();
  const float factor = environment->getDopplerFactor();
  if (!(factor > 0.0f)) {
    return pitch;  // no Doppler effect: both terms vanish
  }
  const float limit = speed / factor;
  const float listenerSpeed =
      std::min(std::max(dotOf(listener->getVelocity(), toListener) / distance, -limit), limit);
  const float sourceSpeed =
      std::min(std::max(dotOf(velocity, toListener) / distance, -limit), limit);
  // A source approaching at the clamped speed would divide by zero: keep the divisor positive.
  const float divisor =
      std::max(speed - factor * sourceSpeed, speed * std::numeric_limits<float>::epsilon());
  return pitch * (speed - factor * listenerSpeed) / divisor;
}

float sound_source_c::getCutoffDistance() const {
  const environment_c* environment = room != nullptr ? room->getEnvironment() : nullptr;
  if (environment == nullptr) {
    return 0.0f;
  }
  if (!(referenceDistance > 0.0f)) {
    return 0.0f;
  }
  const float cutoffGain = environment->getCutoffGain();
  const float rollOff = environment->getRollOff();
  if (!(cutoffGain > 0.0f) || !(rollOff > 0.0f)) {
    return std::numeric_limits<float>::infinity();
  }
  return referenceDistance * (1.0f + (1.0f / cutoffGain - 1.0f) / rollOff);
}

float sound_source_c::getAudibleGain() const {
  if (twoDimensional) {
    return gain;
  }
  if (system == nullptr || room == nullptr) {
    return 0.0f;
  }
  const sound_listener_c* listener = system->getListener();
  const environment_c* environment = room->getEnvironment();
  if (listener == nullptr || environment == nullptr) {
    return 0.0f;
  }
  const vec3_c toListener = listener->getPosition() - position;
  const float distance = lengthOf(toListener);
  if (!(distance < getCutoffDistance())) {
    return 0.0f;
  }
  float result = gain;
  const float reference = referenceDistance;
  if (distance > reference) {
    result = gain / (1.0f + (distance - reference) / reference * environment->getRollOff());
  }

  if (cone.outerGain < 1.0f && cone.innerAngle < two_pi) {
    const vec3_c facing = normalizedOf(matrixRow(orientation, 2));
    const vec3_c towards = normalizedOf(toListener);
    const float cosine = std::min(std::max(dotOf(facing, towards), -1.0f), 1.0f);
    const float angle = std::acos(cosine);
    const float inner = cone.innerAngle / 2.0f;
    const float outer = cone.outerAngle / 2.0f;
    if (angle > inner) {
      if (angle >= outer) {
        result *= cone.outerGain;
      } else {
        result *= 1.0f - (angle - inner) / (outer - inner) * (1.0f - cone.outerGain);
      }
    }
  }
  return result;
}
