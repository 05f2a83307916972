// Feeds arbitrary packets from the host's connection (and a few others) to a client transport, as
// the session layer would deliver them, and lets the client process them: a hostile host must not
// crash a client or grow its roster without bound. Input: a sequence of chunks, each a connection
// selector byte, a 16-bit little-endian length and that many packet bytes.
#include "app/net/directplay_net.h"
#include "app/net/game_net_manager.h"
#include "platform/dplay8/dplay8.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

GameNetManager* makeClient() {
  dplay8::settings_c s;
  s.searchHosts = {"127.0.0.1"};
  s.bindHost = "127.0.0.1";
  dplay8::setSettings(s);
  GameNetManager* net = new GameNetManager;
  net->open(1);
  net->setCallback(
      [](int _type, net_message_c& _m, net_player_c*, void*) {
        // Read the payload the way the game would, within its length.
        std::string text;
        uint16_t v16;
        uint32_t v32;
        _m.readString(text);
        _m.readShort(v16);
        _m.readInt(v32);
      },
      nullptr);
  // A client whose connection is gone: what arrives is handled as a client handles its host's
  // messages, and nothing goes on the wire.
  net->connect("127.0.0.1:1");
  net->close();
  return net;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* _data, size_t _size) {
  static GameNetManager* net = makeClient();
  directplay_net_c* transport = net->getTransport();

  size_t at = 0;
  while (at + 3 <= _size) {
    uint32_t connection = (_data[at] & 3) == 0 ? 100 : dplay8::server_player_id;
    size_t length = size_t(_data[at + 1]) | size_t(_data[at + 2]) << 8;
    at += 3;
    if (length > _size - at) length = _size - at;
    transport->receive(connection, _data + at, length);
    at += length;
    net->update(0.0f);
    if (net->group(0).size() > dplay8::unlimited_session_players) std::abort();
  }

  // Back to an empty roster and queue for the next input.
  for (int i = 0; i < 64 && transport->queued() > 0; ++i) net->update(0.0f);
  transport->clearPlayers();
  return 0;
}
