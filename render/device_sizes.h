#pragma once
// The bytes a geometry takes in the device's buffers, for the renderer that fills them and for the
// owners that count what their geometry will cost before they make it.

#include <cstdint>

#include "render/vertex_format.h"

// Blend weights stored per vertex for a format with _weights weights: 0 without skinning, 1 for a
// single weight, else one less than the weights (the last is implied).
int storedBlendWeights(int _weights);
// Bytes of one vertex of the format in the device's vertex buffer, before and after padding.
int rawVertexSize(const vertex_format_c& _format);
int paddedVertexSize(int _rawSize);
// Bytes of one index in the device's index buffer of a geometry of _vertices vertices: 16-bit
// indices reach 65535 vertices, 32-bit ones the rest.
int deviceIndexSize(uint64_t _vertices);
