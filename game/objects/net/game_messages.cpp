/*
 * Turns the records of the network game into message bodies and back. A writer clears the message
 * and appends the fields in a fixed order; the matching reader takes them in that same order,
 * testing the size before the fixed-length fields and the values afterwards where a body calls for
 * it. The size test has to come first, because the small field readers ignore whether a read
 * succeeded. A false result leaves the reason in _why and may leave the record partly filled, so a
 * record counts only after true.
 */
#include "game/objects/net/game_messages.h"

#include <cmath>

#include "foundation/text/utf.h"
#include "game/objects/net/peer_transform.h"

namespace game_message {

// Each word is the type number itself, with NO_TIME added for the types that go without a time
// stamp: 261 is 0x0105 and is sent as 0x1105, while 260 is sent plainly as 0x0104.
uint16_t wordOf(int _type)
{
  switch (_type) {
    case JOIN_REQUEST: return 0x1101;
    case JOIN_ANSWER: return 0x1102;
    case OBJECT_ANNOUNCE: return 0x1103;
    case UNIT_STATE: return 0x0104;
    case KILL: return 0x1105;
    case FIRING: return 0x0106;
    case SIDE: return 0x1108;
    case HIT_REQUEST: return 0x1109;
    case HIT_DELIVERY: return 0x110A;
    case BULLET_FIRED: return 0x010B;
    case TIME: return 0x110C;
    case MATCH_OVER: return 0x110D;
    case PLAYER_LEFT: return 0x010E;
    case FLIGHT_STATE: return 0x010F;
    default: return 0;
  }
}

// The sizes are the sums of the fields that the writers below append, with a matrix as 48 bytes, a
// vector as 12 and a flag as one whole byte. A field added to a writer must be counted here too,
// or the reader refuses every such body.
size_t fixedSize(int _type)
{
  switch (_type) {
    // 2 sender + 4 uid + 48 transform + 12 linear + 12 angular + 4 energy.
    case UNIT_STATE: return 82;
    // 2 + 4 + 1 + 4 + 4 for the sender and the victim, then 4 + 1 + 4 + 4 for the killer.
    case KILL: return 28;
    case FIRING: return 7;
    case OBJECT_VALUE: return 10;
    case SIDE: return 15;
    case HIT_REQUEST:
    case HIT_DELIVERY: return 26;
    case BULLET_FIRED: return 58;
    case TIME: return 10;
    case PLAYER_LEFT: return 2;
    case FLIGHT_STATE: return 10;
    default: return 0;
  }
}

namespace {

const char* const BAD_SIZE = "wrong body size";
const char* const BAD_NUMBER = "value not finite";
const char* const BAD_IMAGE = "image too long or past the body";
const char* const SHORT_BODY = "body too short";

bool finite(float _v) { return std::isfinite(_v); }
bool finite(const vec3_c& _v) { return finite(_v.x) && finite(_v.y) && finite(_v.z); }
bool finite(const mat4x3_c& _m)
{
  for (int i = 0; i < mat4x3_c::ELEMENTS; ++i)
    if (!finite(_m.data()[i])) return false;
  return true;
}

// Whether a peer's placement of a unit may be taken: finite, and a transform checkTransform takes
// (which may set it right); else _why says why not.
bool placement(mat4x3_c& _m, const char*& _why)
{
  // The finite test goes first, so checkTransform is given finite numbers only; a null reason from
  // it means the transform is taken.
  _why = !finite(_m) ? BAD_NUMBER : checkTransform(_m);
  return _why == nullptr;
}

bool exactly(const net_message_c& _in, size_t _size, const char*& _why)
{
  // Measures from the read position, not from the start of the message, so the match-over reader
  // can use it again for the tail behind its head.
  if (_in.remaining() == _size) return true;
  _why = BAD_SIZE;
  return false;
}

int16_t i16(net_message_c& _in)
{
  uint16_t v = 0;
  _in.readShort(v);
  // Brings back the sign that the writers cast away: -1 travels as 65535 and returns as -1.
  return int16_t(v);
}

int32_t i32(net_message_c& _in)
{
  uint32_t v = 0;
  _in.readInt(v);
  return int32_t(v);
}

uint32_t u32(net_message_c& _in)
{
  uint32_t v = 0;
  _in.readInt(v);
  return v;
}

float f32(net_message_c& _in)
{
  float v = 0.0f;
  _in.readFloat(v);
  return v;
}

bool flag(net_message_c& _in)
{
  bool v = false;
  _in.readBit(v);
  return v;
}

// The image length and bytes that end a 258 or 259: at most MAX_IMAGE, and exactly the rest.
bool readImage(net_message_c& _in, std::vector<uint8_t>& _image, const char*& _why)
{
  uint32_t length = 0;
  if (!_in.readInt(length)) {
    _why = SHORT_BODY;
    return false;
  }
  // Both tests come before the copy, so the copied range ends exactly where the body does. With
  // 100 bytes left, a length of 99 is refused just like 101; a length of 0 with nothing left gives
  // an empty image.
  if (length > MAX_IMAGE || length != _in.remaining()) {
    _why = BAD_IMAGE;
    return false;
  }
  _image.assign(_in.data + _in.readPos, _in.data + _in.readPos + length);
  // The bytes were copied straight from the buffer, so the read position has to be moved past them
  // by hand.
  _in.readPos = uint16_t(_in.readPos + length);
  return true;
}

bool writeImage(net_message_c& _out, const std::vector<uint8_t>& _image)
{
  if (_image.size() > MAX_IMAGE) return false;
  _out.writeInt(uint32_t(_image.size()));
  _out.appendBytes(_image.data(), _image.size());
  return true;
}

void writeHead(net_message_c& _out, int16_t _sender, uint32_t _uid)
{
  _out.clear();
  _out.writeShort(uint16_t(_sender));
  _out.writeInt(_uid);
}

}  // namespace

bool write(net_message_c& _out, const join_answer_s& _m)
{
  _out.clear();
  // Tested before any field goes in, so a refusal leaves the message empty instead of holding
  // fields without their image.
  if (_m.image.size() > MAX_IMAGE) return false;
  _out.writeString(_m.gameName);
  _out.writeInt(uint32_t(_m.gameType));
  _out.writeInt(uint32_t(_m.limitType));
  _out.writeInt(uint32_t(_m.limit));
  _out.writeBit(_m.side);
  _out.writeVec3(_m.spawnCentre);
  _out.writeInt(uint32_t(_m.spawnCounter));
  _out.writeFloat(_m.startTime);
  return writeImage(_out, _m.image);
}

bool write(net_message_c& _out, const object_announce_s& _m)
{
  _out.clear();
  if (_m.image.size() > MAX_IMAGE) return false;
  _out.writeShort(uint16_t(_m.sender));
  _out.writeShort(uint16_t(_m.owner));
  _out.writeInt(_m.uid);
  _out.writeInt(uint32_t(_m.sideSign));
  _out.writeInt(uint32_t(_m.kills));
  _out.writeInt(uint32_t(_m.deaths));
  return writeImage(_out, _m.image);
}

void write(net_message_c& _out, const unit_state_s& _m)
{
  writeHead(_out, _m.sender, _m.uid);
  _out.writeMatrix(_m.transform);
  _out.writeVec3(_m.linear);
  _out.writeVec3(_m.angular);
  _out.writeFloat(_m.energy);
}

void write(net_message_c& _out, const kill_s& _m)
{
  writeHead(_out, _m.sender, _m.victim);
  _out.writeBit(_m.victimSide);
  _out.writeInt(uint32_t(_m.victimKills));
  _out.writeInt(uint32_t(_m.victimDeaths));
  _out.writeInt(_m.killer);
  _out.writeBit(_m.killerSide);
  _out.writeInt(uint32_t(_m.killerKills));
  _out.writeInt(uint32_t(_m.killerDeaths));
}

void writeFiring(net_message_c& _out, const unit_value_s& _m)
{
  writeHead(_out, _m.sender, _m.uid);
  // Only the sign travels: 1 goes as true, 0 and -1 both as false. readFiring gives back 1 or -1,
  // so a value of 0 returns as -1.
  _out.writeBit(_m.value > 0);
}

void writeValue(net_message_c& _out, const unit_value_s& _m)
{
  writeHead(_out, _m.sender, _m.uid);
  _out.writeInt(uint32_t(_m.value));
}

void write(net_message_c& _out, const side_s& _m)
{
  writeHead(_out, _m.sender, _m.uid);
  _out.writeBit(_m.side);
  _out.writeInt(uint32_t(_m.kills));
  _out.writeInt(uint32_t(_m.deaths));
}

void write(net_message_c& _out, const hit_s& _m)
{
  // The first field of a hit is the owner's id, where the other bodies that use this head carry
  // the sender's.
  writeHead(_out, _m.owner, _m.uid);
  _out.writeFloat(_m.damage);
  _out.writeInt(_m.shooter);
  _out.writeVec3(_m.point);
}

void write(net_message_c& _out, const bullet_fired_s& _m)
{
  _out.clear();
  // The bullet type follows the sender directly, with no uid between them, so writeHead does not
  // fit this layout.
  _out.writeShort(uint16_t(_m.sender));
  _out.writeInt(uint32_t(_m.bulletType));
  _out.writeMatrix(_m.transform);
  _out.writeInt(_m.shooter);
}

void write(net_message_c& _out, const time_s& _m)
{
  _out.clear();
  _out.writeShort(uint16_t(_m.sender));
  _out.writeFloat(_m.startTime);
  _out.writeFloat(_m.networkTime);
}

void write(net_message_c& _out, const match_over_s& _m)
{
  _out.clear();
  _out.writeShort(uint16_t(_m.sender));
  _out.writeInt(uint32_t(_m.reason));
  // The reason decides the length: 2 + 4 + 2 = 8 bytes for END_PLAYER, 2 + 4 + 4 = 10 for END_SIDE
  // and 6 for the rest. The reader branches on the reason in the same way.
  if (_m.reason == END_PLAYER) _out.writeShort(uint16_t(_m.player));
  else if (_m.reason == END_SIDE) _out.writeInt(uint32_t(_m.side));
}

void writePlayerLeft(net_message_c& _out, int16_t _id)
{
  _out.clear();
  _out.writeShort(uint16_t(_id));
}

bool read(net_message_c& _in, join_answer_s& _m, const char*& _why)
{
  if (!_in.readString(_m.gameName) || _in.remaining() < 34) {
    _why = SHORT_BODY;
    return false;
  }
  _m.gameType = i32(_in);
  _m.limitType = i32(_in);
  _m.limit = i32(_in);
  _m.side = flag(_in);
  _in.readVec3(_m.spawnCentre);
  _m.spawnCounter = i32(_in);
  _m.startTime = f32(_in);
  // Has to precede checkPlace, which is then given finite coordinates only.
  if (!finite(_m.spawnCentre) || !finite(_m.startTime)) {
    _why = BAD_NUMBER;
    return false;
  }
  // The joiner's fighter starts on the circle about the spawn centre.
  if (const char* why = checkPlace(_m.spawnCentre)) {
    _why = why;
    return false;
  }
  return readImage(_in, _m.image, _why);
}

bool read(net_message_c& _in, object_announce_s& _m, const char*& _why)
{
  // 20 bytes of fields plus the 4 of the image length; the image itself may be empty.
  if (_in.remaining() < 24) {
    _why = SHORT_BODY;
    return false;
  }
  _m.sender = i16(_in);
  _m.owner = i16(_in);
  _m.uid = u32(_in);
  _m.sideSign = i32(_in);
  _m.kills = i32(_in);
  _m.deaths = i32(_in);
  return readImage(_in, _m.image, _why);
}

bool read(net_message_c& _in, unit_state_s& _m, const char*& _why)
{
  if (!exactly(_in, fixedSize(UNIT_STATE), _why)) return false;
  _m.sender = i16(_in);
  _m.uid = u32(_in);
  _in.readMatrix(_m.transform);
  _in.readVec3(_m.linear);
  _in.readVec3(_m.angular);
  _m.energy = f32(_in);
  // The transform is left out of this test because placement checks it below, and may correct it
  // in place.
  if (!finite(_m.linear) || !finite(_m.angular) || !finite(_m.energy)) {
    _why = BAD_NUMBER;
    return false;
  }
  return placement(_m.transform, _why);
}

bool read(net_message_c& _in, kill_s& _m, const char*& _why)
{
  if (!exactly(_in, fixedSize(KILL), _why)) return false;
  _m.sender = i16(_in);
  _m.victim = u32(_in);
  _m.victimSide = flag(_in);
  _m.victimKills = i32(_in);
  _m.victimDeaths = i32(_in);
  _m.killer = u32(_in);
  _m.killerSide = flag(_in);
  _m.killerKills = i32(_in);
  _m.killerDeaths = i32(_in);
  return true;
}

bool readFiring(net_message_c& _in, unit_value_s& _m, const char*& _why)
{
  if (!exactly(_in, fixedSize(FIRING), _why)) return false;
  _m.sender = i16(_in);
  _m.uid = u32(_in);
  _m.value = flag(_in) ? 1 : -1;
  return true;
}

bool readValue(net_message_c& _in, int _type, unit_value_s& _m, const char*& _why)
{
  // The size comes from _type, so callers must pass 263 or 271, both 10 bytes. The value is not
  // tested: whatever 32 bits arrive are handed on.
  if (!exactly(_in, fixedSize(_type), _why)) return false;
  _m.sender = i16(_in);
  _m.uid = u32(_in);
  _m.value = i32(_in);
  return true;
}

bool read(net_message_c& _in, side_s& _m, const char*& _why)
{
  if (!exactly(_in, fixedSize(SIDE), _why)) return false;
  _m.sender = i16(_in);
  _m.uid = u32(_in);
  _m.side = flag(_in);
  _m.kills = i32(_in);
  _m.deaths = i32(_in);
  return true;
}

bool read(net_message_c& _in, hit_s& _m, const char*& _why)
{
  // Stands for HIT_DELIVERY too, which has the same layout and size.
  if (!exactly(_in, fixedSize(HIT_REQUEST), _why)) return false;
  _m.owner = i16(_in);
  _m.uid = u32(_in);
  _m.damage = f32(_in);
  _m.shooter = u32(_in);
  _in.readVec3(_m.point);
  // Damage of 0 passes; negative damage is refused with the same reason as a number that is not
  // finite.
  if (finite(_m.damage) && _m.damage >= 0.0f && finite(_m.point)) return true;
  _why = BAD_NUMBER;
  return false;
}

bool read(net_message_c& _in, bullet_fired_s& _m, const char*& _why)
{
  if (!exactly(_in, fixedSize(BULLET_FIRED), _why)) return false;
  _m.sender = i16(_in);
  _m.bulletType = i32(_in);
  _in.readMatrix(_m.transform);
  _m.shooter = u32(_in);
  return placement(_m.transform, _why);
}

bool read(net_message_c& _in, time_s& _m, const char*& _why)
{
  if (!exactly(_in, fixedSize(TIME), _why)) return false;
  _m.sender = i16(_in);
  _m.startTime = f32(_in);
  _m.networkTime = f32(_in);
  if (finite(_m.networkTime)) return true;
  _why = BAD_NUMBER;
  return false;
}

bool read(net_message_c& _in, match_over_s& _m, const char*& _why)
{
  // Covers just the sender and the reason; the tail can be measured only once the reason is known.
  if (_in.remaining() < 6) {
    _why = SHORT_BODY;
    return false;
  }
  _m.sender = i16(_in);
  _m.reason = i32(_in);
  switch (_m.reason) {
    case END_PLAYER:
      if (!exactly(_in, 2, _why)) return false;
      _m.player = i16(_in);
      return true;
    case END_SIDE:
      if (!exactly(_in, 4, _why)) return false;
      _m.side = i32(_in);
      return true;
    default:
      // END_TIME, and any reason not named above, must have nothing behind it.
      return exactly(_in, 0, _why);
  }
}

bool readPlayerLeft(net_message_c& _in, int16_t& _id, const char*& _why)
{
  if (!exactly(_in, fixedSize(PLAYER_LEFT), _why)) return false;
  _id = i16(_in);
  return true;
}

std::string displayName(const std::string& _name)
{
  const size_t MAX_NAME = 32;
  std::string shown = oneLineUtf8(_name);
  if (shown.size() > MAX_NAME) {
    // shown[cut] is the first byte to be dropped, and it exists because the name is longer than 32
    // bytes. With 31 ASCII letters and then a two-byte character, byte 32 is that character's
    // second byte, so cut moves back to 31 and the whole character goes.
    size_t cut = MAX_NAME;
    // Back to the start of a UTF-8 sequence.
    while (cut > 0 && (static_cast<unsigned char>(shown[cut]) & 0xC0) == 0x80) --cut;
    shown.resize(cut);
  }
  return shown;
}

}  // namespace game_message
