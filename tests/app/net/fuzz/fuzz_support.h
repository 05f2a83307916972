#pragma once
// What the packet fuzzers share: a network facade on 127.0.0.1 whose game callback reads each
// payload the way the game would, and the walk over an input of chunks (a connection selector byte,
// a 16-bit little-endian length and that many packet bytes) handed to the transport as the session
// layer would deliver them.
#include "app/net/directplay_net.h"
#include "app/net/game_net_manager.h"
#include "platform/dplay8/dplay8.h"

#include <cstddef>
#include <cstdint>
#include <string>

// An open facade, not yet hosting or connected.
inline GameNetManager* makeFuzzNetManager() {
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
  return net;
}

// Delivers every chunk of the input to the connection _connectionOf picks for its selector byte,
// with one update of the facade after each; _afterEach runs after every update.
template <class connection_f, class check_f>
void feedFuzzChunks(GameNetManager* _net, const uint8_t* _data, size_t _size, connection_f _connectionOf,
                    check_f _afterEach) {
  directplay_net_c* transport = _net->getTransport();
  size_t at = 0;
  while (at + 3 <= _size) {
    const uint32_t connection = _connectionOf(_data[at]);
    size_t length = size_t(_data[at + 1]) | size_t(_data[at + 2]) << 8;
    at += 3;
    if (length > _size - at) length = _size - at;
    transport->receive(connection, _data + at, length);
    at += length;
    _net->update(0.0f);
    _afterEach();
  }
}
