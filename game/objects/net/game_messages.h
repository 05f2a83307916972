#pragma once
// The game messages that the machines of a network game exchange (types 257 to 271): the word
// each is sent with, and every body written and read field by field. The readers take a message
// positioned at the start of its body and check it whole before anything is used: a fixed body
// must have exactly its size, a variable one must hold what its fields say, and every float must
// be finite; a transform must be one a unit can have (peer_transform.h: its rotation is then
// orthonormal). A body that fails is refused and the handler drops the message.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/net/net_message.h"
#include "foundation/math/matrix.h"
#include "foundation/math/vector.h"

namespace game_message {

enum type_e {
  JOIN_REQUEST = 257,
  JOIN_ANSWER = 258,
  OBJECT_ANNOUNCE = 259,
  UNIT_STATE = 260,
  KILL = 261,
  FIRING = 262,
  OBJECT_VALUE = 263,
  SIDE = 264,
  HIT_REQUEST = 265,
  HIT_DELIVERY = 266,
  BULLET_FIRED = 267,
  TIME = 268,
  MATCH_OVER = 269,
  PLAYER_LEFT = 270,
  FLIGHT_STATE = 271,
};

// The word bit that asks the transport to send no time stamp.
constexpr uint16_t NO_TIME = 0x1000;
// The largest save-archive image a join answer or an object announcement carries.
constexpr size_t MAX_IMAGE = 3800;
// The highest flight state a fighter reports in 271 (falling); 0 is flying.
constexpr int32_t LAST_FLIGHT_STATE = 4;
// A bullet type fired from a received 267, so that it is not sent again.
constexpr int REMOTE_BULLET = 0x10000;

// The word a type is sent with (0 for 263, which nothing here sends).
uint16_t wordOf(int _type);
// The exact body size of a fixed body; 0 for 257 (empty), 258, 259 and 269.
size_t fixedSize(int _type);

enum match_end_e { END_PLAYER = 0, END_SIDE = 1, END_TIME = 2 };

struct join_answer_s {
  std::string gameName;
  int32_t gameType = 0;
  int32_t limitType = 0;
  int32_t limit = 0;
  bool side = true;
  vec3_c spawnCentre{0, 500, 0};
  int32_t spawnCounter = -1;
  float startTime = 0.0f;
  std::vector<uint8_t> image;
};

struct object_announce_s {
  int16_t sender = 0;
  int16_t owner = 0;
  uint32_t uid = 0;
  int32_t sideSign = 1;
  int32_t kills = 0;
  int32_t deaths = 0;
  std::vector<uint8_t> image;
};

// A transform starts as the identity: all zeros is no rotation, and no reader takes it.
struct unit_state_s {
  int16_t sender = 0;
  uint32_t uid = 0;
  mat4x3_c transform{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  vec3_c linear{0, 0, 0};
  vec3_c angular{0, 0, 0};
  float energy = 0.0f;
};

struct kill_s {
  int16_t sender = 0;
  uint32_t victim = 0;
  bool victimSide = true;
  int32_t victimKills = 0;
  int32_t victimDeaths = 0;
  uint32_t killer = 0;
  bool killerSide = true;
  int32_t killerKills = 0;
  int32_t killerDeaths = 0;
};

// 262 (value: the trigger as +1/-1), 263 (value), 271 (value: the flight state).
struct unit_value_s {
  int16_t sender = 0;
  uint32_t uid = 0;
  int32_t value = 0;
};

struct side_s {
  int16_t sender = 0;
  uint32_t uid = 0;
  bool side = true;
  int32_t kills = 0;
  int32_t deaths = 0;
};

// 265 and 266.
struct hit_s {
  int16_t owner = 0;
  uint32_t uid = 0;
  float damage = 0.0f;
  uint32_t shooter = 0;
  vec3_c point{0, 0, 0};
};

struct bullet_fired_s {
  int16_t sender = 0;
  int32_t bulletType = 0;
  mat4x3_c transform{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  uint32_t shooter = 0;
};

struct time_s {
  int16_t sender = 0;
  float startTime = 0.0f;
  float networkTime = 0.0f;
};

struct match_over_s {
  int16_t sender = 0;
  int32_t reason = END_TIME;
  int16_t player = 0;  // reason 0
  int32_t side = 0;    // reason 1: 0 for side true, 1 for side false
};

// Writers: a fresh body in _out. An image longer than MAX_IMAGE is not written (false).
bool write(net_message_c& _out, const join_answer_s& _m);
bool write(net_message_c& _out, const object_announce_s& _m);
void write(net_message_c& _out, const unit_state_s& _m);
void write(net_message_c& _out, const kill_s& _m);
void writeFiring(net_message_c& _out, const unit_value_s& _m);
void writeValue(net_message_c& _out, const unit_value_s& _m);
void write(net_message_c& _out, const side_s& _m);
void write(net_message_c& _out, const hit_s& _m);
void write(net_message_c& _out, const bullet_fired_s& _m);
void write(net_message_c& _out, const time_s& _m);
void write(net_message_c& _out, const match_over_s& _m);
void writePlayerLeft(net_message_c& _out, int16_t _id);

// Readers: false when the body is not exactly what its layout asks for (the reason in _why).
bool read(net_message_c& _in, join_answer_s& _m, const char*& _why);
bool read(net_message_c& _in, object_announce_s& _m, const char*& _why);
bool read(net_message_c& _in, unit_state_s& _m, const char*& _why);
bool read(net_message_c& _in, kill_s& _m, const char*& _why);
bool readFiring(net_message_c& _in, unit_value_s& _m, const char*& _why);
// 263 and 271.
bool readValue(net_message_c& _in, int _type, unit_value_s& _m, const char*& _why);
bool read(net_message_c& _in, side_s& _m, const char*& _why);
bool read(net_message_c& _in, hit_s& _m, const char*& _why);
bool read(net_message_c& _in, bullet_fired_s& _m, const char*& _why);
bool read(net_message_c& _in, time_s& _m, const char*& _why);
bool read(net_message_c& _in, match_over_s& _m, const char*& _why);
bool readPlayerLeft(net_message_c& _in, int16_t& _id, const char*& _why);

// The body of a received message _payload read again from its start into _m, the message left as it
// is.
template <class Record>
bool readBody(const net_message_c& _payload, Record& _m, const char*& _why)
{
  net_message_c body = _payload;
  body.readPos = 0;
  body.readBitIndex = 0;
  return read(body, _m, _why);
}
// _m written over the body of a received message _payload, which keeps its stamps: when it was
// sent and when it arrived.
template <class Record>
void rewrite(net_message_c& _payload, const Record& _m)
{
  const auto time = _payload.time;
  const auto arrived = _payload.arrived;
  const auto latest = _payload.latest;
  write(_payload, _m);
  _payload.time = time;
  _payload.arrived = arrived;
  _payload.latest = latest;
}

// A peer's name as it may be shown: one line (control characters as spaces), at most 32 bytes,
// cut at a character boundary.
std::string displayName(const std::string& _name);

}  // namespace game_message
