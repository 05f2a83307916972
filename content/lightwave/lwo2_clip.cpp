/*
 * Reads image definitions into a list, resolves references between them and expands numbered
 * sequences into frame sources. readLwo2Clip builds and appends one clip; resolveLwo2Clip later
 * joins the image at the end of a chain with the timing of the clip asked for. The frame count and
 * the name bound are computed without building any names, so a caller can charge them to
 * takeFrames before listImageSequenceFrames allocates; the listing itself does not consult the
 * budget.
 */
#include "content/lightwave/lwo2_clip.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "foundation/fs/path.h"
#include "foundation/text/string.h"

const char* const LWO2_UNSUPPORTED_IMAGE = "Unsupported image definition";
const char* const LWO2_TOO_MANY_FRAMES = "Too many image sequence frames";

namespace {

constexpr uint32_t STIL = lwo2Tag("STIL");
constexpr uint32_t ISEQ = lwo2Tag("ISEQ");
constexpr uint32_t XREF = lwo2Tag("XREF");
constexpr uint32_t TIME = lwo2Tag("TIME");

// A frame bound computed from the file's floats, held inside a little more than the I2 range so
// that NaN, infinite or huge values convert without overflow; NaN gives _ifNaN.
int32_t frameBound(double _value, double _ifNaN) {
  constexpr double LIMIT = 40000.0;
  // NaN has to go first: it compares false with both limits and would reach the integer
  // conversion.
  if (std::isnan(_value)) _value = _ifNaN;
  if (_value < -LIMIT) _value = -LIMIT;
  if (_value > LIMIT) _value = LIMIT;
  return static_cast<int32_t>(std::trunc(_value));
}

// The first and last frame of a sequence: the clip's bounds narrowed by its timing.
void frameRange(const lwo2_clip_c& _clip, int32_t& _first, int32_t& _last) {
  const double start = _clip.startTime;
  const double rate = _clip.frameRate;
  // Start 1, duration 2 and rate 30 give 30 here and 90 below. The end is exclusive, so the timing
  // allows frames 30 to 89.
  const int32_t fromTime = frameBound(std::trunc(start * rate + 0.5), INT16_MIN);
  // In double the default duration of FLT_MAX times the rate stays finite; it is then held to
  // 40000, leaving an I2 last frame to decide.
  const int32_t untilTime = frameBound(std::trunc((start + double(_clip.duration)) * rate + 0.5), INT16_MAX + 1.0);
  _first = std::max(_clip.firstFrame, fromTime);
  _last = std::min(_clip.lastFrame, untilTime - 1);
}

}  // namespace

void lwo2_clip_list_c::append(const lwo2_clip_c& _clip) {
  // emplace keeps an earlier entry for the same index. It runs before push_back, while size() is
  // still the new clip's position.
  first_.emplace(_clip.index, clips_.size());
  clips_.push_back(_clip);
}

const lwo2_clip_c* lwo2_clip_list_c::find(uint32_t _index) const {
  const auto it = first_.find(_index);
  // The pointer leads into the vector, so a later append may invalidate it.
  return it == first_.end() ? nullptr : &clips_[it->second];
}

const char* readLwo2Clip(uint32_t _index, lwo2_clip_list_c& _clips, lwo2_chunk_c& _chunk) {
  lwo2_clip_c clip;
  clip.index = _index;
  for (lwo2_chunk_c sub = _chunk.nextSubChunk(); sub.getSize() != 0; sub = _chunk.nextSubChunk()) {
    // Each record is read into a copy and kept only if complete, so a truncated one cannot leave
    // half its fields behind.
    lwo2_clip_c read = clip;
    switch (sub.getTag()) {
      case STIL: read.stillPath = sub.readImageFileName(); break;
      case ISEQ:
        read.digits = sub.readU1();
        read.loop = sub.readU1() & 1u;
        read.frameOffset = sub.readI2();
        sub.skip(2);
        read.firstFrame = sub.readI2();
        read.lastFrame = sub.readI2();
        read.prefix = sub.readImageFileName();
        read.suffix = sub.readS0();
        break;
      case XREF: read.crossReference = sub.readU4(); break;
      case TIME:
        read.startTime = sub.readF4();
        read.duration = sub.readF4();
        read.frameRate = sub.readF4();
        break;
      default: continue;
    }
    if (!sub.hasFailed()) clip = read;
  }
  // A clip with only a cross-reference is kept, because its image comes from the clip it names.
  if (!clip.namesImage() && clip.crossReference == 0) return LWO2_UNSUPPORTED_IMAGE;
  _clips.append(clip);
  return nullptr;
}

bool resolveLwo2Clip(lwo2_clip_c& _clip, const lwo2_clip_list_c& _clips, uint32_t _index) {
  const lwo2_clip_c* asked = _clips.find(_index);
  if (!asked) return false;
  const lwo2_clip_c* end = asked;
  std::unordered_set<const lwo2_clip_c*> met{asked};
  while (end->crossReference != 0) {
    end = _clips.find(end->crossReference);
    // With clip 1 referring to 2 and 2 back to 1, the second insertion of clip 1 fails and ends
    // the walk.
    if (!end || !met.insert(end).second) return false;
  }
  // Written only once the whole chain has resolved. The index copied is that of the chain's end,
  // not the one asked for.
  _clip = *end;
  _clip.startTime = asked->startTime;
  _clip.duration = asked->duration;
  _clip.frameRate = asked->frameRate;
  return true;
}

bool lwo2_clip_list_c::takeFrames(size_t _count, size_t _characters) {
  // Both limits are tested before either is reduced, so a refusal takes nothing and the unsigned
  // subtractions cannot wrap.
  if (_count > framesLeft_ || _characters > nameCharactersLeft_) return false;
  framesLeft_ -= _count;
  nameCharactersLeft_ -= _characters;
  return true;
}

size_t countImageSequenceFrames(const lwo2_clip_c& _clip) {
  int32_t first, last;
  frameRange(_clip, first, last);
  return first > last ? 0 : size_t(int64_t(last) - first + 1);
}

size_t boundImageSequenceNames(const lwo2_clip_c& _clip, const std::string& _directory) {
  // The directory and a separator, prefix, suffix and the frame number: its digits or its
  // widest form (sign and ten digits), whichever is longer.
  const size_t name = _directory.size() + 1 + _clip.prefix.size() + _clip.suffix.size() + std::max<size_t>(_clip.digits, 11);
  // An upper bound, since the prefix counts in full although the listing drops its folders. Three
  // frames with 10 directory, 4 prefix and 4 suffix characters and 3 digits give 3 * 30 = 90.
  return countImageSequenceFrames(_clip) * name;
}

std::vector<texture_source_c> listImageSequenceFrames(const lwo2_clip_c& _clip, const std::string& _directory) {
  int32_t first, last;
  frameRange(_clip, first, last);
  std::vector<texture_source_c> frames;
  for (int32_t f = first; f <= last; ++f) {
    // Prefix "img", 3 digits, frame 7 and suffix ".tga" give "img007.tga"; a minus sign counts
    // towards the width.
    const std::string name = formatString("%s%0*d%s", _clip.prefix.c_str(), int(_clip.digits), int(f), _clip.suffix.c_str());
    frames.emplace_back(joinModelDirectory(_directory, lwo2BareFileName(name)));
  }
  return frames;
}

std::string joinModelDirectory(const std::string& _directory, const std::string& _fileName) {
  return joinPath(_directory, _fileName);
}

std::string lwo2BareFileName(const std::string& _path) {
  const std::string::size_type slash = _path.rfind('\\');
  // A path ending in a backslash gives an empty name.
  return slash == std::string::npos ? _path : _path.substr(slash + 1);
}
