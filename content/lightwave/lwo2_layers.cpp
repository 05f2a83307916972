/*
 * Answers questions about a LightWave object from its bytes without building anything: whether the
 * data is such a file, what its layers are called and which weight maps it names. Each listing
 * opens a fresh cursor through openTopLevel() and walks the top-level chunks until one of size 0
 * comes back, so no state lasts between calls. The overloads taking a file object only pass on its
 * bytes, size and path.
 */
#include "content/lightwave/lwo2_layers.h"

#include "foundation/fs/fs_file.h"
#include "foundation/text/string.h"

namespace {

constexpr uint32_t FORM = lwo2Tag("FORM");
constexpr uint32_t LWO2 = lwo2Tag("LWO2");
using lwo2_tag::LAYR;
using lwo2_tag::VMAP;
using lwo2_tag::VMAD;
using lwo2_tag::WGHT;

// The cursor over the top-level chunks: the file chunk past its form type. An empty file chunk
// (too short, or a size that overruns the file) gives an empty cursor without a message.
lwo2_chunk_c openTopLevel(const uint8_t* _data, size_t _size, const std::string& _fileName) {
  lwo2_chunk_c file = lwo2_chunk_c::openFile(_data, _size, _fileName);
  if (file.getSize() == 0) return lwo2_chunk_c();
  // The form type is stepped over without a comparison; a caller that cares has to ask
  // isLwo2File() first.
  file.skip(4);
  return file;
}

}  // namespace

bool isLwo2File(const uint8_t* _data, size_t _size, const std::string& _fileName) {
  lwo2_chunk_c file = lwo2_chunk_c::openFile(_data, _size, _fileName);
  if (file.getTag() != FORM || file.getLeft() < 4) return false;
  return file.readID4() == LWO2;
}

bool isLwo2File(const ifs_file_c& _file) { return isLwo2File(_file.data(), lwo2FileSize(_file), _file.getPath()); }

int readLwo2Layer(lwo2_chunk_c& _chunk, std::string& _name, vec3_c& _pivot) {
  const unsigned number = _chunk.readU2();
  _chunk.skip(2);  // flags
  const vec3_c pivot = _chunk.readVEC12();
  std::string name = _chunk.readS0();
  // The optional parent number that may follow is not used.
  if (_chunk.hasFailed()) return -1;
  // Everything is read into locals and checked once, so the outputs change only for a complete
  // record. An unnamed layer 0 becomes "Layer1". A layer that was read thus never has an empty
  // name, which lets an empty entry mean a number without a record.
  if (name.empty()) name = formatString("Layer%u", number + 1);
  _name = name;
  _pivot = pivot;
  return static_cast<int>(number);
}

unsigned listLwo2Layers(const uint8_t* _data, size_t _size, const std::string& _fileName,
                        std::vector<std::string>& _names) {
  _names.clear();
  lwo2_chunk_c top = openTopLevel(_data, _size, _fileName);
  unsigned count = 0;
  for (lwo2_chunk_c chunk = top.nextChunk(); chunk.getSize() != 0; chunk = top.nextChunk()) {
    if (chunk.getTag() != LAYR) continue;
    std::string name;
    vec3_c pivot;
    const int number = readLwo2Layer(chunk, name, pivot);
    if (number < 0) continue;
    // Numbers may come in any order and with gaps: a first number of 3 makes four entries, of
    // which 0 to 2 stay empty.
    if (_names.size() < size_t(number) + 1) _names.resize(size_t(number) + 1);
    _names[size_t(number)] = name;
    // Counts records, not entries: numbers 0, 5 and 5 give 3 here but six names.
    ++count;
  }
  return count;
}

unsigned listLwo2Layers(const ifs_file_c& _file, std::vector<std::string>& _names) {
  return listLwo2Layers(_file.data(), lwo2FileSize(_file), _file.getPath(), _names);
}

void listLwo2WeightMaps(const uint8_t* _data, size_t _size, const std::string& _fileName,
                        std::vector<std::string>& _names) {
  _names.clear();
  lwo2_chunk_c top = openTopLevel(_data, _size, _fileName);
  for (lwo2_chunk_c chunk = top.nextChunk(); chunk.getSize() != 0; chunk = top.nextChunk()) {
    if (chunk.getTag() != VMAP && chunk.getTag() != VMAD) continue;
    const uint32_t type = chunk.readID4();
    const unsigned dimension = chunk.readU2();
    if (type != WGHT || dimension != 1) continue;
    const std::string name = chunk.readS0();
    if (chunk.hasFailed() || name.empty()) continue;
    bool known = false;
    for (const std::string& n : _names)
      if (equalsNoCase(n, name)) {
        known = true;
        break;
      }
    if (!known) _names.push_back(name);
  }
}

void listLwo2WeightMaps(const ifs_file_c& _file, std::vector<std::string>& _names) {
  listLwo2WeightMaps(_file.data(), lwo2FileSize(_file), _file.getPath(), _names);
}

std::string objectBaseName(const std::string& _fileName) {
  const std::string::size_type slash = _fileName.rfind('\\');
  std::string name = slash == std::string::npos ? _fileName : _fileName.substr(slash + 1);
  // The directory is already gone, so a dot in its name cannot cut the result; "ship.v2.lwo" gives
  // "ship.v2".
  const std::string::size_type dot = name.rfind('.');
  if (dot != std::string::npos) name.erase(dot);
  return name;
}
