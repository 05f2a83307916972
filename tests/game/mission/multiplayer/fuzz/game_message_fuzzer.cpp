// Feeds arbitrary game messages to a host's and a client's multiplayer session, through the
// host's peer check first as the transport does. Nothing may crash, throw or read past a body.
#include <cstddef>
#include <cstdint>

#include "tests/game/mission/multiplayer/session_fakes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* _data, size_t _size)
{
  if (_size < 1) return 0;
  const bool host = (_data[0] & 1) != 0;
  recording_net_c net(host ? 1 : 7);
  net_player_c* peer = net.addPeer(host ? 7 : 1);
  test_level_c level;
  level.add(500, OBJ_SHADOW_FIGHTER, 7);
  level.add(501, OBJ_MISSILE, 1);
  session_settings_s settings;
  settings.mode = host ? 1 : 2;
  settings.gameType = (_data[0] >> 1) & 1;
  settings.limitType = (_data[0] >> 2) & 1;
  settings.limit = 3;
  multiplayer_session_c session(net, level, settings);
  level.session = &session;

  // Records: type offset (0..15 from 257, 16+ transport types), relay flag, length, body.
  size_t at = 1;
  while (at + 3 <= _size) {
    const int type = _data[at] < 16 ? 257 + _data[at] : 1 + (_data[at] % 16);
    const bool relay = (_data[at + 1] & 1) != 0;
    const size_t length = std::min<size_t>(size_t(_data[at + 2]) * 8 + (_data[at + 1] >> 1), _size - at - 3);
    net_message_c message;
    message.appendBytes(_data + at + 3, std::min(length, size_t(net_message_c::capacity)));
    at += 3 + length;
    if (host && type >= 257 && !multiplayer_session_c::peerCheck(type, relay, message, *peer, &session)) continue;
    session.processMessages(type, message, peer);
  }
  session.update(0.1);
  return 0;
}
