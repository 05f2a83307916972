// Feeds arbitrary packets from a few client connections to a hosting transport, as the session
// layer would deliver them, and lets the host process them.
#include <cstdlib>

#include "tests/app/net/fuzz/fuzz_support.h"

namespace {

GameNetManager* makeHost() {
  GameNetManager* net = makeFuzzNetManager();
  net->host("fuzz", 8, 0, 0);
  net->join("Host");
  net->update(0.0f);
  // The hosted session runs a network thread: it is ended before the statics the session made go
  // (exit handlers run in reverse order), so that the thread never meets a destroyed object when
  // the run exits.
  static GameNetManager* hosted = net;
  std::atexit([] { hosted->close(); });
  return net;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* _data, size_t _size) {
  static GameNetManager* net = makeHost();
  feedFuzzChunks(
      net, _data, _size, [](uint8_t _selector) { return uint32_t(100 + (_selector & 3)); }, [] {});

  // Back to the host alone for the next input.
  uint16_t own = net->getOwnId();
  net_group_t players = net->group(0);
  for (net_player_c* p : players)
    if (p->id != own) net->dropPlayer(p->id);
  net->update(0.0f);
  return 0;
}
