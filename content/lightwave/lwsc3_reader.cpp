// Reading LightWave scene text into the importer's records and the scene.

#include "content/lightwave/lwsc3_reader.h"

#include <cerrno>
#include <cfloat>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "content/lightwave/lwsc3_import.h"
#include "content/script/item_script.h"
#include "foundation/fs/fs_file.h"
#include "foundation/fs/load_limits.h"
#include "foundation/fs/path.h"
#include "foundation/fs/vfs.h"
#include "foundation/script/scene_services.h"
#include "foundation/text/string.h"
#include "foundation/text/told_line.h"
#include "scene/bone.h"
#include "scene/camera.h"
#include "scene/controller.h"
#include "scene/light.h"
#include "scene/scene.h"

// The first %s of each format takes the native scene path; the script error has a second one for
// the message of the script.
const char* const LWSC3_ENVELOPE_IGNORED = "[%s] Envelope ignored\n";
const char* const LWSC3_UNSUPPORTED_CURVE = "[%s] Unsupported curve\n";
const char* const LWSC3_UNSUPPORTED_BEHAVIOR = "[%s] Unsupported behavior\n";
const char* const LWSC3_UNSUPPORTED_LIGHT = "[%s] Unsupported light type\n";
const char* const LWSC3_UNSUPPORTED_FALLOFF = "[%s] Unsupported intensity falloff type\n";
const char* const LWSC3_SCRIPT_ERROR = "[%s] %s\n";

namespace {

using namespace q7e::import_lwsc3;

// Pi / 180, so 30 degrees become about 0.5236 radians.
const float DEGREES_TO_RADIANS = 0.017453292f;
const char* const ENVELOPE_TOKEN = "(envelope)";

// A direct comparison works for bytes above 127 as well, where std::isspace would need a cast to
// unsigned char first.
bool isWhite(char _c) {
  return _c == ' ' || _c == '\t' || _c == '\n' || _c == '\r' || _c == '\v' || _c == '\f';
}

// The number at the start of _token as atoi reads it, held to the range of int.
int toInt(const std::string& _token) {
  errno = 0;
  // strtoll stops at the first character that is no digit and gives 0 when there is none: "12abc"
  // is 12, "abc" is 0. Numbers too long even for long long come back as its limits and are then
  // cut to those of int.
  const long long value = std::strtoll(_token.c_str(), nullptr, 10);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return int(value);
}

// The number at the start of _token as atof reads it, held to the finite range of float.
float toFloat(const std::string& _token) {
  const double value = std::strtod(_token.c_str(), nullptr);
  // strtod gives infinity for a number such as 1e999, which becomes FLT_MAX here. The test must
  // precede the cast, since converting a double outside the range of float is undefined.
  if (value > FLT_MAX) return FLT_MAX;
  if (value < -FLT_MAX) return -FLT_MAX;
  return float(value);
}

// The hexadecimal number at the start of _token; a number past 32 bits gives 0xFFFFFFFF, which
// names no item.
uint32_t toHex(const std::string& _token) {
  // strtoull sets errno only on failure, so a value left by an earlier call would look like an
  // overflow.
  errno = 0;
  const unsigned long long value = std::strtoull(_token.c_str(), nullptr, 16);
  if (errno == ERANGE || value > 0xFFFFFFFFull) return 0xFFFFFFFFu;
  return uint32_t(value);
}

// The envelope key shape of a curve type of the file; -1 for a type the engine lacks.
int curveShape(int _curve) {
  // Types 1 and 2 share one shape. The caller reports -1 and uses the tcb shape in its place.
  switch (_curve) {
    case 0: return envelope_key_c::tcb;
    case 1: return envelope_key_c::hermite;
    case 2: return envelope_key_c::hermite;
    case 3: return envelope_key_c::linear;
    case 4: return envelope_key_c::stepped;
    case 5: return envelope_key_c::bezier2;
    default: return -1;
  }
}

// What an envelope block after "(envelope)" gave.
enum block_e { block_invalid, block_value, block_envelope };

// Walks the text once, word by word. Each keyword reads its own values and applies them to the
// item created last of its kind; objects, lights and cameras wait in the importer's records, while
// ambient light and fog go straight to the scene.
class scene_reader_c {
public:
  scene_reader_c(const std::string& _text, import_lwsc3_c& _importer, scene_c* _scene)
      : text_(_text), importer_(_importer), scene_(_scene), native_(_importer.getNativeScenePath()) {}

  void read();

private:
  // Tokens and values.
  bool nextToken(std::string& _token);
  void reportEndOfFile() const;
  void reportInvalidData() const;
  void reportError(const char* _format) const;
  bool valueToken(std::string& _token);
  int readInt();
  float readFloat();
  uint32_t readHex();
  vec3_c readVector();
  hpb_c readAngles();
  std::string readRestOfLine();
  float readPlainFloat();
  // Tokens up to the first _token (or the end); false at the end.
  bool skipTo(const char* _token);
  // A "{" ... "}" block whose "{" was just read, nested blocks included.
  void skipBlock();
  int readBehaviour();

  // Reads the block after "(envelope)". block_value sets only _value, block_envelope sets both
  // _value and _envelope, and block_invalid leaves both as the caller passed them.
  block_e readEnvelopeBlock(bool _oneKeyValue, float& _value, std::unique_ptr<envelope_c>& _envelope);
  void readValueOrEnvelope(animation_c& _item, int _channel);
  void readColourOrEnvelope(animation_c& _item, int _firstChannel);
  void readMotion(entity_c& _item, int _channels);
  void runScript();

  bool keyword(const std::string& _token);
  void setUpFog();

  // Held by reference, like the importer: both must outlive the reader.
  const std::string& text_;
  // Index of the first unread character; it only moves forward, so no word is read twice.
  size_t position_ = 0;
  // Set when a line is too long to take; callers of readRestOfLine test it before they use the
  // result.
  bool stopped_ = false;
  import_lwsc3_c& importer_;
  scene_c* scene_;
  const std::string native_;

  // The record that pivot, parent and target keywords apply to, whether object, bone, light or
  // camera. These pointers own nothing: the records are held by shared pointers in the importer's
  // lists, so growing a list does not move them.
  entity_info_c* item_ = nullptr;
  object_info_c* objectRecord_ = nullptr;
  null_object_c* object_ = nullptr;
  light_info_c* lightRecord_ = nullptr;
  light_c* light_ = nullptr;
  camera_c* camera_ = nullptr;
  bone_c* bone_ = nullptr;
  bone_info_c* boneRecord_ = nullptr;
  // Decides what a script line acts on; see runScript.
  entity_c* lastCreated_ = nullptr;

  // Backdrop and fog values are collected here and reach the scene in setUpFog, after the last
  // keyword.
  vec3_c backdrop_{0.0f, 0.0f, 0.0f};
  bool fog_ = false;
  vec3_c fogColour_{0.0f, 0.0f, 0.0f};
  float fogNear_ = 0.0f;
  float fogFar_ = 0.0f;
};

// Words are split at white space alone, so a brace counts as one only when it stands apart: "{
// Key" is two words, "{Key" is one.
bool scene_reader_c::nextToken(std::string& _token) {
  _token.clear();
  while (position_ < text_.size() && isWhite(text_[position_])) ++position_;
  if (position_ >= text_.size()) return false;
  const size_t start = position_;
  while (position_ < text_.size() && !isWhite(text_[position_])) ++position_;
  _token.assign(text_, start, position_ - start);
  return true;
}

void scene_reader_c::reportEndOfFile() const {
  writeLoadLogLine(makeFsError(toldText(importer_.getScenePath()), end_of_file).what());
}

void scene_reader_c::reportInvalidData() const {
  writeLoadLogLine(makeFsError(toldText(importer_.getScenePath()), invalid_data).what());
}

void scene_reader_c::reportError(const char* _format) const {
  writeLoadLine(formatString(_format, toldText(native_).c_str()));
}

// For words that must be there: running out of text is reported here, and the number readers then
// return 0, so their callers go on without a test of their own.
bool scene_reader_c::valueToken(std::string& _token) {
  if (nextToken(_token)) return true;
  reportEndOfFile();
  return false;
}

int scene_reader_c::readInt() {
  std::string token;
  return valueToken(token) ? toInt(token) : 0;
}

float scene_reader_c::readFloat() {
  std::string token;
  return valueToken(token) ? toFloat(token) : 0.0f;
}

uint32_t scene_reader_c::readHex() {
  std::string token;
  return valueToken(token) ? toHex(token) : 0u;
}

vec3_c scene_reader_c::readVector() {
  // Three statements rather than three arguments, because C++ does not fix the order in which
  // arguments are evaluated and the numbers must be taken in file order.
  const float x = readFloat();
  const float y = readFloat();
  const float z = readFloat();
  return vec3_c(x, y, z);
}

hpb_c scene_reader_c::readAngles() {
  const vec3_c degrees = readVector();
  return hpb_c(degrees.x * DEGREES_TO_RADIANS, degrees.y * DEGREES_TO_RADIANS, degrees.z * DEGREES_TO_RADIANS);
}

std::string scene_reader_c::readRestOfLine() {
  while (position_ < text_.size() && isWhite(text_[position_])) ++position_;
  if (position_ >= text_.size()) {
    reportEndOfFile();
    return std::string();
  }
  // Leading white space, line ends included, is already skipped, so the text taken may start on a
  // later line than the keyword. Only '\n' ends it; trailing blanks are kept.
  size_t end = text_.find('\n', position_);
  if (end == std::string::npos) end = text_.size();
  // A line of exactly LWSC3_MAX_LINE characters is still taken.
  if (end - position_ > size_t(LWSC3_MAX_LINE)) {
    // A line the reader cannot hold ends the reading; what was read so far is kept.
    reportEndOfFile();
    stopped_ = true;
    position_ = text_.size();
    return std::string();
  }
  std::string line(text_, position_, end - position_);
  // Stays on the line end, which the next read skips as white space.
  position_ = end;
  return line;
}

// For values that are kept as plain numbers. An envelope gives 0, and its block stays unread; its
// words match no keyword, so read() passes over them.
float scene_reader_c::readPlainFloat() {
  std::string token;
  if (!valueToken(token)) return 0.0f;
  if (token == ENVELOPE_TOKEN) {
    reportError(LWSC3_ENVELOPE_IGNORED);
    return 0.0f;
  }
  return toFloat(token);
}

bool scene_reader_c::skipTo(const char* _token) {
  std::string token;
  while (nextToken(token))
    if (token == _token) return true;
  return false;
}

void scene_reader_c::skipBlock() {
  std::string token;
  // Starts inside the block, at depth 1: for "a { b } c }" the depth goes 1, 2, 1, 0. The end of
  // the text ends the loop too, without a message.
  for (size_t depth = 1; depth > 0 && nextToken(token);) {
    if (token == "{") ++depth;
    else if (token == "}") --depth;
  }
}

int scene_reader_c::readBehaviour() {
  const int behaviour = readInt();
  // The number in the file is used directly as the enumerator, so it must lie between reset and
  // linear; others are reported and become constant.
  if (behaviour >= envelope_c::reset && behaviour <= envelope_c::linear) return behaviour;
  reportError(LWSC3_UNSUPPORTED_BEHAVIOR);
  return envelope_c::constant;
}

block_e scene_reader_c::readEnvelopeBlock(bool _oneKeyValue, float& _value, std::unique_ptr<envelope_c>& _envelope) {
  std::string token;
  // Each header word is a value: the text ending before it is an end of file, and then invalid.
  if (!valueToken(token) || token != "{" || !valueToken(token) || token != "Envelope" || !valueToken(token)) {
    reportInvalidData();
    return block_invalid;
  }
  // The number of keys announced; zero, a negative number or a word that is no number makes the
  // block invalid.
  const int count = toInt(token);
  if (count < 1) {
    reportInvalidData();
    return block_invalid;
  }

  if (count == 1 && _oneKeyValue) {
    // The first number after "Key" is its value; time, curve and parameters are passed over with
    // the rest of the block. Without a "Key" before the end of the text, _value keeps what the
    // caller put in.
    if (skipTo("Key")) _value = readFloat();
    skipTo("}");
    return block_value;
  }

  // Keys are taken as they come: the count only limits them and nothing is set aside for it.
  // They enter the envelope together at the end, in time order.
  _envelope.reset(new envelope_c(ENVELOPE_TOKEN));
  std::vector<envelope_key_c> read;
  int keys = 0;
  while (nextToken(token) && token != "}") {
    // Once count keys are read, a further "Key" and its numbers fall through the loop as unknown
    // words.
    if (token == "Key" && keys < count) {
      envelope_key_c key;
      key.value = readFloat();
      key.time = readFloat();
      const int shape = curveShape(readInt());
      float p[6];
      // All six parameters are read whatever the shape, so that the next word is again a keyword
      // of the block.
      for (float& parameter : p) parameter = readFloat();
      if (shape < 0) reportError(LWSC3_UNSUPPORTED_CURVE);
      // An unknown curve still yields a key, with the first three parameters taken as tension,
      // continuity and bias.
      key.shape = shape < 0 ? envelope_key_c::tcb : shape;
      switch (key.shape) {
        case envelope_key_c::tcb:
          key.tension = p[0];
          key.continuity = p[1];
          key.bias = p[2];
          break;
        case envelope_key_c::hermite:
          // This shape takes its two parameters from the fourth and fifth numbers; the first three
          // belong to tcb alone.
          key.parameters[0] = p[3];
          key.parameters[1] = p[4];
          break;
        case envelope_key_c::bezier2:
          for (int i = 0; i < 4; ++i) key.parameters[i] = p[i];
          break;
        default: break;
      }
      read.push_back(key);
      ++keys;
    } else if (token == "Behaviors") {
      // Two statements keep the file order: the behaviour before the first key, then the one after
      // the last.
      const int pre = readBehaviour();
      const int post = readBehaviour();
      _envelope->setPreBehaviour(pre);
      _envelope->setPostBehaviour(post);
    } else if (token == "{") {
      // Skipped as a whole, or the "}" of the inner block would end this loop early.
      skipBlock();
    }
  }
  _envelope->insertKeys(read);
  // Fewer keys than announced are reported, but the envelope is still used with those it has.
  if (keys < count) reportInvalidData();
  // The first key in time, which need not be the first in the file: value 5 at time 1 followed by
  // value 2 at time 0 gives 2.
  _value = _envelope->getKey(0).value;
  return block_envelope;
}

void scene_reader_c::readValueOrEnvelope(animation_c& _item, int _channel) {
  float* member = _item.getChannelMember(_channel);
  std::string token;
  // The word is taken even when the item has no such channel, so a plain number does not remain in
  // the text.
  if (!valueToken(token) || !member) return;
  if (token != ENVELOPE_TOKEN) {
    *member = toFloat(token);
    return;
  }
  std::unique_ptr<envelope_c> envelope;
  float value = *member;
  const block_e result = readEnvelopeBlock(true, value, envelope);
  if (result == block_invalid) return;
  *member = value;
  // A block with a single key set only the value and left no envelope, so the member stays
  // constant. Otherwise the item takes over the envelope.
  if (envelope) _item.addController(envelope.release(), member);
}

void scene_reader_c::readColourOrEnvelope(animation_c& _item, int _firstChannel) {
  std::string token;
  if (!valueToken(token)) return;
  if (token != ENVELOPE_TOKEN) {
    // The word already read is the first component; only two more follow.
    const float r = toFloat(token);
    const float g = readFloat();
    const float b = readFloat();
    const float values[3] = {r, g, b};
    for (int c = 0; c < 3; ++c)
      if (float* member = _item.getChannelMember(_firstChannel + c)) *member = values[c];
    return;
  }
  for (int c = 0; c < 3; ++c) {
    float* member = _item.getChannelMember(_firstChannel + c);
    std::unique_ptr<envelope_c> envelope;
    float value = member ? *member : 0.0f;
    // The block is read before the member is tested, since all three blocks must leave the text
    // even when a channel is missing. An invalid block costs only its own component.
    if (readEnvelopeBlock(true, value, envelope) == block_invalid || !member) continue;
    *member = value;
    if (envelope) _item.addController(envelope.release(), member);
  }
}

// Reads the motion of an item: channels 0 to 2 are position, 3 to 5 rotation and 6 to 8 scale.
// _channels is 9 for objects and bones and 6 for lights and cameras, which take no scale. The item
// is changed only after every channel was read, so a bad header leaves it as it was.
void scene_reader_c::readMotion(entity_c& _item, int _channels) {
  std::string token;
  if (!valueToken(token) || token != "NumChannels" || !valueToken(token) || toInt(token) < _channels) {
    reportInvalidData();
    return;
  }
  const int count = toInt(token);

  // Empty envelopes stand in for channels whose block turns out invalid, so that the loops below
  // never meet a null pointer.
  std::unique_ptr<envelope_c> envelopes[9];
  for (int c = 0; c < 9; ++c) {
    envelopes[c].reset(new envelope_c(ENVELOPE_TOKEN, channel_position_x + c));
    envelopes[c]->setPreBehaviour(envelope_c::constant);
    envelopes[c]->setPostBehaviour(envelope_c::constant);
  }

  for (int j = 0; j < count; ++j) {
    // Channels must be numbered 0, 1, 2 and so on without a gap, since the number alone decides
    // what a channel drives.
    if (!valueToken(token) || token != "Channel" || !valueToken(token) || toInt(token) != j) {
      reportInvalidData();
      return;
    }
    if (j < _channels) {
      std::unique_ptr<envelope_c> read;
      float value = 0.0f;
      // Passing false keeps a channel with one key as an envelope, so the key counts below cover
      // it too.
      if (readEnvelopeBlock(false, value, read) == block_envelope) {
        // Relies on the position, rotation and scale channels being numbered consecutively from
        // channel_position_x.
        read->setChannel(channel_position_x + j);
        envelopes[j] = std::move(read);
      }
    } else if (nextToken(token) && token == "{") {
      // Channels past those the item uses are passed over, but their blocks must still be consumed
      // to reach the next "Channel".
      skipBlock();
    }
  }

  bool animated = false;
  // One channel with two or more keys is enough to make the whole motion animated; its still
  // channels then become envelopes as well.
  for (int c = 0; c < _channels; ++c) animated = animated || envelopes[c]->countKeys() > 1;
  if (animated) {
    for (int c = 0; c < _channels; ++c) _item.addController(envelopes[c].release());
    return;
  }

  // Values for channels without a key: no move, no turn and a scale of 1, as a scale of 0 would
  // collapse the item.
  float still[9] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f};
  for (int c = 0; c < _channels; ++c)
    if (envelopes[c]->countKeys() > 0) still[c] = envelopes[c]->getKey(0).value;
  if (_channels >= 3) _item.setTranslation(vec3_c(still[0], still[1], still[2]));
  if (_channels >= 6) _item.setRotation(hpb_c(still[3], still[4], still[5]));
  if (_channels >= 9) _item.setScale(vec3_c(still[6], still[7], still[8]));
}

void scene_reader_c::runScript() {
  const std::string chunk = readRestOfLine();
  if (stopped_) return;
  animation_c* target = nullptr;
  // After a camera the script acts on the scene, after an object or null object on that object.
  // After a bone or light there is no target and the line is dropped. Testing lastCreated_ first
  // keeps two null pointers from counting as a match.
  if (lastCreated_ && lastCreated_ == camera_) target = scene_;
  else if (lastCreated_ && lastCreated_ == object_) target = object_;
  if (!target) return;
  const char* message = nullptr;
  // Declared outside the try block because message may point into it when the line is written
  // below.
  std::string thrown;
  try {
    message = runItemScript(chunk.c_str(), target);
  } catch (const std::exception& _error) {
    // An engine operation called by the chunk failed: reported like a script error.
    thrown = _error.what();
    message = thrown.c_str();
  }
  if (message) writeLoadLine(formatString(LWSC3_SCRIPT_ERROR, toldText(native_).c_str(), message));
}

// Returns whether the word is a keyword. One whose item does not exist yet still counts, but its
// values stay in the text, where read() passes over them as unknown words.
bool scene_reader_c::keyword(const std::string& _t) {
  // Items.
  if (_t == "FramesPerSecond") {
    readFloat();
  } else if (_t == "LoadObjectLayer") {
    int layer = readInt();
    // The importer subtracts 1 from the layer, which would overflow for the smallest int.
    if (layer < 0) layer = 0;
    const std::string path = readRestOfLine();
    if (stopped_) return true;
    boost::shared_ptr<object_info_c> record = importer_.loadObjectLayerItem(layer, path);
    objectRecord_ = record.get();
    item_ = record.get();
    object_ = dynamic_cast<null_object_c*>(record->entity);
    lastCreated_ = record->entity;
  } else if (_t == "AddNullObject") {
    const std::string name = readRestOfLine();
    // Leaves before a record is made, so a line that could not be read adds no item.
    if (stopped_) return true;
    boost::shared_ptr<object_info_c> record(new object_info_c());
    object_ = new null_object_c(name.c_str());
    record->entity = object_;
    importer_.objects.push_back(record);
    importer_.items.push_back(record);
    objectRecord_ = record.get();
    item_ = record.get();
    lastCreated_ = object_;
  } else if (_t == "ObjectMotion") {
    if (object_) readMotion(*object_, 9);
  } else if (_t == "PivotPosition") {
    if (item_) item_->pivotPosition = readVector();
  } else if (_t == "PivotRotation") {
    if (item_) item_->pivotRotation = readAngles();
  } else if (_t == "HController" || _t == "PController") {
    if (item_) readInt();
  } else if (_t == "ParentItem") {
    // Only stored: the parent may come later in the file, so it is looked up during the assembly.
    // "40010002" names bone 1 of object 2, both counted from 0.
    if (item_) item_->parent = readHex();
  } else if (_t == "TargetObject") {
    // Decimal here, hexadecimal for "TargetItem"; both fill the same field.
    if (item_) item_->target = uint32_t(readInt());
  } else if (_t == "TargetItem") {
    if (item_) item_->target = readHex();
  // Objects.
  } else if (_t == "ObjectDissolve") {
    if (object_) readValueOrEnvelope(*object_, channel_dissolve);
  } else if (_t == "DistanceDissolve") {
    // Without an object the number is not even read, because && stops at the null pointer.
    if (object_ && readInt() != 0) object_->enableFlags(null_object_c::DISTANCE_DISSOLVE);
  } else if (_t == "MaxDissolveDistance") {
    if (object_) object_->setDissolveDistance(0.0f, readFloat());
  } else if (_t == "UnaffectedByFog") {
    if (object_ && readInt() != 0) object_->disableFlags(null_object_c::FOG);
  } else if (_t == "UnseenByCamera") {
    if (object_ && readInt() != 0) object_->disableFlags(null_object_c::VISIBLE);
  // Bones.
  } else if (_t == "AddBone") {
    // A bone needs an object to belong to; it enters that object's list and not the item list.
    if (!objectRecord_) return true;
    boost::shared_ptr<bone_info_c> record(new bone_info_c());
    bone_ = new bone_c();
    record->entity = bone_;
    objectRecord_->bones.push_back(record);
    boneRecord_ = record.get();
    // From here on pivot and parent keywords describe the bone, until another item is created.
    item_ = record.get();
    lastCreated_ = bone_;
  } else if (_t == "BoneName") {
    if (bone_) {
      const std::string name = readRestOfLine();
      if (!stopped_) bone_->rename(name.c_str());
    }
  } else if (_t == "BoneRestPosition") {
    if (boneRecord_) boneRecord_->restPosition = readVector();
  } else if (_t == "BoneRestDirection") {
    if (boneRecord_) boneRecord_->restDirection = readAngles();
  } else if (_t == "BoneWeightMapName") {
    if (boneRecord_) {
      const std::string name = readRestOfLine();
      if (!stopped_) boneRecord_->weightMap = name;
    }
  } else if (_t == "BoneMotion") {
    if (bone_) readMotion(*bone_, 9);
  // Lights.
  } else if (_t == "AmbientColor") {
    const vec3_c colour = readVector();
    scene_->setAmbientColor(color_c(colour.x, colour.y, colour.z));
  } else if (_t == "AmbientIntensity") {
    readValueOrEnvelope(*scene_, channel_ambient_intensity);
  } else if (_t == "AddLight") {
    boost::shared_ptr<light_info_c> record(new light_info_c());
    light_ = new light_c();
    record->entity = light_;
    importer_.lights.push_back(record);
    importer_.items.push_back(record);
    lightRecord_ = record.get();
    item_ = record.get();
    lastCreated_ = light_;
  } else if (_t == "LightName") {
    if (light_) {
      const std::string name = readRestOfLine();
      if (!stopped_) light_->rename(name.c_str());
    }
  } else if (_t == "LightMotion") {
    if (light_) readMotion(*light_, 6);
  } else if (_t == "LightColor") {
    if (light_) readColourOrEnvelope(*light_, channel_light_r);
  } else if (_t == "LightIntensity") {
    if (light_) readValueOrEnvelope(*light_, channel_light_intensity);
  } else if (_t == "AffectDiffuse") {
    if (light_ && readInt() == 0) light_->disableLightFlags(light_c::DIFFUSE);
  } else if (_t == "AffectSpecular") {
    if (light_ && readInt() == 0) light_->disableLightFlags(light_c::SPECULAR);
  } else if (_t == "LightType") {
    if (!light_) return true;
    // An unknown light type is reported and treated as distant.
    switch (readInt()) {
      case 0: light_->setType(light_c::TYPE_DISTANT); break;
      case 1: light_->setType(light_c::TYPE_POINT); break;
      case 2: light_->setType(light_c::TYPE_SPOT); break;
      default:
        reportError(LWSC3_UNSUPPORTED_LIGHT);
        light_->setType(light_c::TYPE_DISTANT);
        break;
    }
  } else if (_t == "LightFalloffType") {
    if (!light_) return true;
    switch (readInt()) {
      // Type 0 sets no falloff flag; type 1 and those above 3 are reported and set none either.
      case 0: break;
      case 2: light_->enableLightFlags(light_c::FALLOFF_LINEAR); break;
      case 3: light_->enableLightFlags(light_c::FALLOFF_SQUARED); break;
      default: reportError(LWSC3_UNSUPPORTED_FALLOFF); break;
    }
  } else if (_t == "LightRange") {
    if (light_) light_->setFalloffNominalDistance(readPlainFloat());
  } else if (_t == "LightConeAngle") {
    // Kept in the record because cone and edge may come in either order. The assembly combines
    // them: a cone of 30 degrees with an edge of 5 gives an inner angle of 25 and an outer one of
    // 30.
    if (lightRecord_) lightRecord_->coneAngle = readPlainFloat() * DEGREES_TO_RADIANS;
  } else if (_t == "LightEdgeAngle") {
    if (lightRecord_) lightRecord_->edgeAngle = readPlainFloat() * DEGREES_TO_RADIANS;
  // Cameras.
  } else if (_t == "AddCamera") {
    boost::shared_ptr<camera_info_c> record(new camera_info_c());
    camera_ = new camera_c();
    record->entity = camera_;
    importer_.cameras.push_back(record);
    importer_.items.push_back(record);
    item_ = record.get();
    lastCreated_ = camera_;
  } else if (_t == "CameraName") {
    if (camera_) {
      const std::string name = readRestOfLine();
      if (!stopped_) camera_->rename(name.c_str());
    }
  } else if (_t == "CameraMotion") {
    if (camera_) readMotion(*camera_, 6);
  } else if (_t == "ZoomFactor") {
    if (camera_) camera_->setZoom(readPlainFloat());
  // Backdrop and fog.
  } else if (_t == "BackdropColor") {
    backdrop_ = readVector();
  } else if (_t == "FogType") {
    fog_ = readInt() != 0;
  } else if (_t == "FogMinDistance") {
    fogNear_ = readPlainFloat();
  } else if (_t == "FogMaxDistance") {
    fogFar_ = readPlainFloat();
  } else if (_t == "FogColor") {
    fogColour_ = readVector();
  } else if (_t == "BackdropFog") {
    // Copies the backdrop as read so far, so "BackdropColor" has to come first; a later "FogColor"
    // replaces the copy.
    if (readInt() != 0) fogColour_ = backdrop_;
  } else if (_t == "//") {
    runScript();
  } else {
    return false;
  }
  return true;
}

// Writes every fog field, so a file without fog keywords switches off the fog the scene had
// before.
void scene_reader_c::setUpFog() {
  fog_c& fog = scene_->getFog();
  fog.mode = fog_ ? 1 : 0;
  fog.color = color_c(fogColour_.x, fogColour_.y, fogColour_.z);
  fog.start = fogNear_;
  fog.end = fogFar_;
  fog.density = 0.0f;
}

// Unknown words are ignored one at a time, which also passes over the values of keywords the
// importer does not support.
void scene_reader_c::read() {
  std::string token;
  while (!stopped_ && nextToken(token)) keyword(token);
  // Runs even when an overlong line stopped the reading, with the fog values known by then.
  setUpFog();
}

// Removes and deletes every object, light and camera of the scene.
void emptyScene(scene_c& _scene) {
  while (_scene.countObjects() > 0) delete _scene.removeObject(_scene.getObject(_scene.countObjects() - 1));
  while (_scene.countLights() > 0) delete _scene.removeLight(_scene.getLight(_scene.countLights() - 1));
  while (_scene.countCameras() > 0) delete _scene.removeCamera(_scene.getCamera(_scene.countCameras() - 1));
}

}  // namespace

// Replaces the content of the scene with that of the file. The old items go first, since the new
// ones enter the scene only in assemble().
void importLightwaveScene(ifs_file_c& _file, scene_c* _scene) {
  if (!_scene) return;
  // The file may have been read before, for instance to find out its type.
  _file.seek(0, 0);
  std::string text;
  readTextWithoutCr(_file, text);

  // Owns the new engine objects until the assembly; if the reading throws, its destructor deletes
  // them.
  import_lwsc3_c importer(_file.getPath(), _scene);
  _scene->rename(getFileStem(_file.getPath()).c_str());
  emptyScene(*_scene);

  scene_reader_c reader(text, importer, _scene);
  reader.read();
  // Must follow the reading, as parents may refer to later items. It may also replace an object by
  // a skinned one and delete the original, so the reader's pointers are not to be used afterwards.
  importer.assemble();
}

bool isLightwaveScene(const ifs_file_c& _file) {
  const uint8_t* data = _file.data();
  const int size = _file.size();
  // The size is tested first so that memcmp stays inside the data. Both forms of line end are
  // accepted between the "LWSC" line and the "3" that starts the next.
  if (size >= 7 && std::memcmp(data, "LWSC\r\n3", 7) == 0) return true;
  return size >= 6 && std::memcmp(data, "LWSC\n3", 6) == 0;
}
