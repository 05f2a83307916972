// Feeds arbitrary packets from the host's connection (and a few others) to a client transport, as
// the session layer would deliver them, and lets the client process them: a hostile host must not
// crash a client or grow its roster without bound.
#include "tests/app/net/fuzz/fuzz_support.h"

#include <cstdlib>

namespace {

GameNetManager* makeClient() {
  GameNetManager* net = makeFuzzNetManager();
  // A client whose connection is gone: what arrives is handled as a client handles its host's
  // messages, and nothing goes on the wire.
  net->connect("127.0.0.1:1");
  net->close();
  return net;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* _data, size_t _size) {
  static GameNetManager* net = makeClient();
  feedFuzzChunks(
      net, _data, _size,
      [](uint8_t _selector) { return (_selector & 3) == 0 ? uint32_t(100) : uint32_t(dplay8::server_player_id); },
      [] {
        if (net->group(0).size() > dplay8::unlimited_session_players) std::abort();
      });

  // Back to an empty roster and queue for the next input.
  directplay_net_c* transport = net->getTransport();
  for (int i = 0; i < 64 && transport->queued() > 0; ++i) net->update(0.0f);
  transport->clearPlayers();
  return 0;
}
