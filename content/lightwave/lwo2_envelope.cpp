#include "content/lightwave/lwo2_envelope.h"

const char* const LWO2_KEY_NOT_FOUND = "Key not found";
const char* const LWO2_ENVELOPE_NAME = "(envelope)";

namespace {

constexpr uint32_t PRE = lwo2Tag("PRE ");
constexpr uint32_t POST = lwo2Tag("POST");
constexpr uint32_t KEY = lwo2Tag("KEY ");
constexpr uint32_t SPAN = lwo2Tag("SPAN");
constexpr uint32_t TCB = lwo2Tag("TCB ");
constexpr uint32_t BEZI = lwo2Tag("BEZI");
constexpr uint32_t HERM = lwo2Tag("HERM");
constexpr uint32_t BEZ2 = lwo2Tag("BEZ2");
constexpr uint32_t LINE = lwo2Tag("LINE");
constexpr uint32_t STEP = lwo2Tag("STEP");

// Reset, repeat, oscillate, offset repeat and linear are kept; every other value is constant.
int behaviour(unsigned _value) {
  switch (_value) {
    case envelope_c::reset:
    case envelope_c::repeat:
    case envelope_c::oscillate:
    case envelope_c::offset_repeat:
    case envelope_c::linear: return int(_value);
    default: return envelope_c::constant;
  }
}

// Up to four parameters, each only while four bytes are left; the missing ones are 0.
void readParameters(lwo2_chunk_c& _span, envelope_key_c& _key) {
  for (float& p : _key.parameters) p = _span.getLeft() >= 4 ? _span.readF4() : 0.0f;
}

// Changes the shape and parameters of a key by a "SPAN" sub-chunk; false when it ends early.
bool readSpan(lwo2_chunk_c& _span, envelope_key_c& _key) {
  const uint32_t type = _span.readID4();
  if (_span.hasFailed()) return false;
  switch (type) {
    case TCB:
      _key.shape = envelope_key_c::tcb;
      _key.tension = _span.readF4();
      _key.continuity = _span.readF4();
      _key.bias = _span.readF4();
      break;
    case BEZI:
    case HERM:
      _key.shape = envelope_key_c::hermite;
      readParameters(_span, _key);
      break;
    case BEZ2:
      _key.shape = envelope_key_c::bezier2;
      readParameters(_span, _key);
      break;
    case LINE: _key.shape = envelope_key_c::linear; break;
    case STEP: _key.shape = envelope_key_c::stepped; break;
    default:
      _key.shape = envelope_key_c::tcb;
      _key.tension = _key.continuity = _key.bias = 0.0f;
      break;
  }
  return !_span.hasFailed();
}

}  // namespace

const char* readLwo2Envelope(lwo2_chunk_c& _chunk, lwo2_envelope_list_t& _envelopes) {
  lwo2_envelope_c read;
  read.index = _chunk.readU2();
  if (_chunk.hasFailed()) return nullptr;
  envelope_c& envelope = read.envelope;
  const char* message = nullptr;
  // The keys enter the envelope together at the end, in time order. A span shapes the key that is
  // last in time order so far: the latest of those with the largest time.
  std::vector<envelope_key_c> keys;
  size_t last = 0;
  for (lwo2_chunk_c sub = _chunk.nextSubChunk(); sub.getSize() != 0; sub = _chunk.nextSubChunk()) {
    switch (sub.getTag()) {
      case PRE: {
        const unsigned value = sub.readU2();
        if (!sub.hasFailed()) envelope.setPreBehaviour(behaviour(value));
        break;
      }
      case POST: {
        const unsigned value = sub.readU2();
        if (!sub.hasFailed()) envelope.setPostBehaviour(behaviour(value));
        break;
      }
      case KEY: {
        const float time = sub.readF4();
        const float value = sub.readF4();
        if (sub.hasFailed()) break;
        if (keys.empty() || !(time < keys[last].time)) last = keys.size();
        keys.emplace_back(value, time, envelope_key_c::tcb);
        break;
      }
      case SPAN: {
        if (keys.empty()) {
          message = LWO2_KEY_NOT_FOUND;
          break;
        }
        envelope_key_c key = keys[last];
        if (readSpan(sub, key)) keys[last] = key;
        break;
      }
      default: break;
    }
  }
  envelope.insertKeys(keys);
  _envelopes.push_back(read);
  return message;
}

const lwo2_envelope_c* findLwo2Envelope(const lwo2_envelope_list_t& _envelopes, uint32_t _index) {
  for (const lwo2_envelope_c& e : _envelopes)
    if (e.index == _index) return &e;
  return nullptr;
}
