/*
 * Saves and loads a vertex format field by field; both functions must keep the same order.
 */
#include "render/vertex_format.h"

#include "foundation/fs/fs_file.h"

void vertex_format_c::write(ofs_file_c& _out) const {
  _out << position << tangent << binormal << normal << weights << colors << uvSets;
}

void vertex_format_c::read(ifs_file_c& _in) {
  _in >> position >> tangent >> binormal >> normal >> weights >> colors >> uvSets;
}
