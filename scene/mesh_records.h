#pragma once
// The small per-vertex records of the mesh streams in the aligned typed file form: read, written
// and compared one at a time.

#include "foundation/math/vector.h"
#include "scene/mesh.h"

class ibuf_file_c;
class obuf_file_c;

// Four float32 weights in order, then the int32 word.
void readSkinWeight(ibuf_file_c& _in, skin_weight_c& _record);
void writeSkinWeight(obuf_file_c& _out, const skin_weight_c& _record);
// True when every weight differs by less than 2^-23 and the words are equal.
bool skinWeightsEqual(const skin_weight_c& _a, const skin_weight_c& _b);

// x then y as float32.
void readVec2(ibuf_file_c& _in, vec2_c& _v);
void writeVec2(obuf_file_c& _out, const vec2_c& _v);
