// Feeds arbitrary packets from a few client connections to a hosting transport, as the session
// layer would deliver them, and lets the host process them. Input: a sequence of chunks, each a
// connection selector byte, a 16-bit little-endian length and that many packet bytes.
#include "app/net/directplay_net.h"
#include "app/net/game_net_manager.h"
#include "app/net/net_wire.h"
#include "platform/dplay8/dplay8.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

GameNetManager* makeHost() {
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
  net->host("fuzz", 8, 0, 0);
  net->join("Host");
  net->update(0.0f);
  return net;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* _data, size_t _size) {
  static GameNetManager* net = makeHost();
  directplay_net_c* transport = net->getTransport();

  size_t at = 0;
  while (at + 3 <= _size) {
    uint32_t connection = 100 + (_data[at] & 3);
    size_t length = size_t(_data[at + 1]) | size_t(_data[at + 2]) << 8;
    at += 3;
    if (length > _size - at) length = _size - at;
    transport->receive(connection, _data + at, length);
    at += length;
    net->update(0.0f);
  }

  // Back to the host alone for the next input.
  uint16_t own = net->getOwnId();
  net_group_t players = net->group(0);
  for (net_player_c* p : players)
    if (p->id != own) net->dropPlayer(p->id);
  net->update(0.0f);
  return 0;
}
