/*
 * Filters loaded text, computes triangle normals and forwards model files through one replaceable
 * function pointer.
 */
#include "foundation/script/scene_services.h"

#include "foundation/fs/buf_file.h"
#include "foundation/fs/fs_file.h"

namespace {
model_loader_t modelLoader = nullptr;
}

void readTextWithoutCr(ibuf_file_c& _file, std::string& _text)
{
  const int position = _file.tell();
  const int remaining = _file.size() - position;
  // Past this return _text is replaced even when nothing survives: input of carriage returns alone
  // leaves it empty.
  if (remaining <= 0 || !_file.data()) return;

  const char* bytes = reinterpret_cast<const char*>(_file.data()) + position;
  std::string text;
  text.reserve(static_cast<size_t>(remaining));
  for (int n = 0; n < remaining; ++n) {
    const char c = bytes[n];
    if (c == '\r') continue;
    text.push_back(c == '\0' ? ' ' : c);
  }
  _text.swap(text);
}

vec3_c computeTriangleNormal(const vec3_c& _a, const vec3_c& _b, const vec3_c& _c)
{
  // Swapping _b and _c flips the result: the winding order picks the side.
  vec3_c n = cross(_b - _a, _c - _a);
  n.normalize();  // a zero-area triangle has no finite factor and stays zero
  return n;
}

void setModelLoader(model_loader_t _loader)
{
  modelLoader = _loader;
}

null_object_c* loadModel(ifs_file_c& _file)
{
  return modelLoader ? modelLoader(_file) : nullptr;
}
