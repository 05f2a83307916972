// The save's token form of a placed terrain patch.

#include "foundation/save/text_stream.h"
#include "game/mission/level_scene.h"

// Writes the patch as space-separated tokens without field names, so their order is the format;
// position and rotation sit between the definition's fields. The trailing space keeps the last
// number apart from whatever follows it.
void placed_patch_s::save(std::ostream& _out) const
{
  const patch_definition_s& d = definition;
  _out << makeStreamRef(d.name) << ' ' << makeStreamRef(d.fx) << ' ' << makeStreamRef(d.color1) << ' '
       << makeStreamRef(d.color2) << ' ' << makeStreamRef(d.detail_map) << ' ' << makeStreamRef(position) << ' '
       << makeStreamRef(d.width) << ' ' << makeStreamRef(d.height) << ' ' << makeStreamRef(rotation) << ' '
       << d.alt_lm << ' ' << d.alt_lm2 << ' ' << makeStreamRef(d.detail_scale) << ' ' << d.lod << ' ';
}

// Must read field by field in the order save() writes.
void placed_patch_s::load(std::istream& _in)
{
  patch_definition_s& d = definition;
  readQuotedString(_in, d.name);
  readQuotedString(_in, d.fx);
  readQuotedString(_in, d.color1);
  readQuotedString(_in, d.color2);
  readQuotedString(_in, d.detail_map);
  _in >> position >> d.width >> d.height >> rotation >> d.alt_lm >> d.alt_lm2 >> d.detail_scale >> d.lod;
}
