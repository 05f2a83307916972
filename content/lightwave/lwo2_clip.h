#pragma once
// Image definitions of a LightWave object file ("CLIP"): a still image or a numbered image
// sequence, or a cross-reference to another clip, with the timing of the sequence. Clips are
// found by their index; a cross-reference chain is followed by a loop and a clip met twice ends it
// as not found, so neither a cycle nor a long chain can hang the reader or exhaust the stack.

#include <cfloat>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "content/lightwave/lwo2_chunk.h"
#include "render/resource_source.h"

extern const char* const LWO2_UNSUPPORTED_IMAGE;  // "Unsupported image definition"
// An image sequence whose frames would exceed what one load may list.
extern const char* const LWO2_TOO_MANY_FRAMES;  // "Too many image sequence frames"

// Frames one listing holds at most (the range of I2 frame numbers).
constexpr size_t LWO2_MAX_SEQUENCE_FRAMES = 65536;
// Frames the sequence maps of one load may list together, so a small file cannot make every
// colour layer of many surfaces list the largest sequence.
constexpr size_t LWO2_FRAME_BUDGET = 4 * LWO2_MAX_SEQUENCE_FRAMES;
// Characters of frame names they may list together (four full sequences of names up to 256
// characters), so a sequence cannot give its frames names of many kilobytes each.
constexpr size_t LWO2_FRAME_NAME_BUDGET = LWO2_FRAME_BUDGET * 256;

class lwo2_clip_c {
public:
  uint32_t index = 0;
  std::string stillPath;  // path form of readImageFileName
  uint32_t digits = 0;
  uint32_t loop = 0;  // 0 or 1
  int32_t frameOffset = 0;
  int32_t firstFrame = 0;
  int32_t lastFrame = 0;
  std::string prefix;  // path form
  std::string suffix;
  uint32_t crossReference = 0;  // 0 for none
  float startTime = 0.0f;
  float duration = FLT_MAX;
  float frameRate = 30.0f;

  // A still path, a sequence prefix or a sequence suffix: something that names an image.
  bool namesImage() const { return !stillPath.empty() || !prefix.empty() || !suffix.empty(); }
};

// The clips of a file in reading order, found by index (the first clip of an index wins).
class lwo2_clip_list_c {
public:
  void append(const lwo2_clip_c& _clip);
  // Null when no clip has the index.
  const lwo2_clip_c* find(uint32_t _index) const;
  size_t size() const { return clips_.size(); }
  const lwo2_clip_c& operator[](size_t _position) const { return clips_[_position]; }

  // Takes _count frames and _characters of their names from the load's budget; false, taking
  // nothing, when fewer are left.
  bool takeFrames(size_t _count, size_t _characters);

private:
  std::vector<lwo2_clip_c> clips_;
  size_t framesLeft_ = LWO2_FRAME_BUDGET;
  size_t nameCharactersLeft_ = LWO2_FRAME_NAME_BUDGET;
  std::unordered_map<uint32_t, size_t> first_;
};

// Reads the sub-chunks of a clip ("STIL", "ISEQ", "XREF", "TIME"; others passed over) and appends
// the clip under _index, or returns "Unsupported image definition" when it names no image and no
// other clip. A sub-chunk that ends inside its record is left out.
const char* readLwo2Clip(uint32_t _index, lwo2_clip_list_c& _clips, lwo2_chunk_c& _chunk);

// Fills _clip with the clip of _index: the image of the end of its cross-reference chain and the
// timing (start, duration, rate) of the clip asked for. False, _clip unchanged, when the index or a
// link of the chain is missing or the chain meets a clip twice.
bool resolveLwo2Clip(lwo2_clip_c& _clip, const lwo2_clip_list_c& _clips, uint32_t _index);

// The frames of an image sequence between the clip's first and last frame, narrowed by its timing:
// prefix, the frame number with the clip's digit count, suffix; each looked for by its bare file
// name in the object file's directory. At most 65,536 frames.
std::vector<texture_source_c> listImageSequenceFrames(const lwo2_clip_c& _clip, const std::string& _directory);
// How many frames listImageSequenceFrames gives for the clip.
size_t countImageSequenceFrames(const lwo2_clip_c& _clip);
// At least as many characters as the frame names listImageSequenceFrames gives in _directory.
size_t boundImageSequenceNames(const lwo2_clip_c& _clip, const std::string& _directory);

// The image path of a bare file name in the object file's directory, in native form.
std::string joinModelDirectory(const std::string& _directory, const std::string& _fileName);

// The part of a path after its last backslash (all of it without one).
std::string lwo2BareFileName(const std::string& _path);
