#pragma once
// Sounds of the generated data that the game streams: mono Ogg Vorbis.

#include <cstdint>
#include <vector>

// Mono Ogg Vorbis at a low variable bit rate, the same bytes on every build.
std::vector<uint8_t> encodeVorbis(const std::vector<float>& _samples, int _rate);
