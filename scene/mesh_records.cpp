/*
 * Reads and writes skin weights and two-component vectors one record at a time, the reader and
 * writer of each keeping the same field order.
 */
#include "scene/mesh_records.h"

#include "foundation/fs/buf_file.h"
#include "foundation/math/file_stream.h"

void readSkinWeight(ibuf_file_c& _in, skin_weight_c& _record)
{
  _in >> _record.w[0] >> _record.w[1] >> _record.w[2] >> _record.w[3] >> _record.bones;
}

void writeSkinWeight(obuf_file_c& _out, const skin_weight_c& _record)
{
  _out << _record.w[0] << _record.w[1] << _record.w[2] << _record.w[3] << _record.bones;
}

bool skinWeightsEqual(const skin_weight_c& _a, const skin_weight_c& _b)
{
  for (int k = 0; k < 4; ++k)
    if (!nearlyEqual(_a.w[k], _b.w[k])) return false;
  // The word must match exactly; the tolerance is for the weights alone.
  return _a.bones == _b.bones;
}

void readVec2(ibuf_file_c& _in, vec2_c& _v) { _in >> _v; }

void writeVec2(obuf_file_c& _out, const vec2_c& _v) { _out << _v; }
