#pragma once
// Envelopes of a LightWave object file ("ENVL"): key-frame curves that surfaces refer to by
// index. Only colour envelopes are used, as controllers of the surface colours; envelopes on other
// surface values are reported as ignored where they are met.

#include <cstdint>
#include <vector>

#include "content/lightwave/lwo2_chunk.h"
#include "scene/controller.h"

extern const char* const LWO2_KEY_NOT_FOUND;  // "Key not found"
// The name every envelope of an object file gets.
extern const char* const LWO2_ENVELOPE_NAME;  // "(envelope)"

class lwo2_envelope_c {
public:
  lwo2_envelope_c() : envelope(LWO2_ENVELOPE_NAME, 0) {}

  uint32_t index = 0;
  envelope_c envelope;
};

typedef std::vector<lwo2_envelope_c> lwo2_envelope_list_t;

// Reads an "ENVL" chunk (U2 index, then "PRE ", "POST", "KEY " and "SPAN" sub-chunks) and appends
// the envelope. "SPAN" before any key gives "Key not found".
const char* readLwo2Envelope(lwo2_chunk_c& _chunk, lwo2_envelope_list_t& _envelopes);

// The first envelope of the index; null when there is none.
const lwo2_envelope_c* findLwo2Envelope(const lwo2_envelope_list_t& _envelopes, uint32_t _index);
