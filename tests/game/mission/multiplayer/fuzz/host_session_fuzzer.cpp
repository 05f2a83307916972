// A host running the arena, fed what joined peers send: up to three connections at once join,
// leave and send game messages 257 to 271 whose layouts are valid and whose fields (players, uids,
// transforms, numbers, object records) come from the input, between frames of the level. Nothing a
// peer sends may end the host, and what it relays and applies must pass its checks.
//
// Input: a list of operations, one byte each (the low five bits the kind, the high three the
// connection) with the fields that kind reads:
//   0 the connection joins; 1 it leaves; 2 frames: a count and a step;
//   3 to 17 a game message of type 257 + kind - 3: a flag byte (bit 0: relayed), then its fields.
#include "tests/game/mission/multiplayer/fuzz/arena_session_fuzz.h"

using namespace arena_fuzz;

namespace {

constexpr uint16_t HOST_ID = 1;

struct peer_s {
  net_player_c* player = nullptr;
  uint32_t block = 0;
  uint32_t lastUid = 0;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* _argc, char*** _argv)
{
  keepArtifactsHere(_argc, _argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* _data, size_t _size)
{
  static arena_world_s* world = new arena_world_s;
  static record_template_s fighterRecord;
  fuzz_net_c net(HOST_ID, true);
  if (!world->start(net, level_network_c::HOST)) {
    world->stop();
    return 0;
  }
  state_game_c& level = *world->level;
  game_object_c* hostFighter = level.getPlayerObject();
  if (fighterRecord.head.empty() && hostFighter) {
    save_archive_c archive;
    const std::vector<uint8_t> image = level_multiplayer_c::objectImage(*hostFighter);
    archive.readImage(image.data(), image.size());
    fighterRecord = templateOf(archive.getText("ala"));
  }
  const uint32_t hostFighterUid = hostFighter ? hostFighter->getUID() : 0;

  reader_c in(_data, _size);
  peer_s peers[3];
  uint16_t nextId = HOST_ID + 1;
  int frames = 0, messages = 0;
  bool running = true;
  while (running && !in.done() && messages < MAX_MESSAGES) {
    const uint8_t op = in.u8();
    const int kind = op & 31;
    const int slot = (op >> 5) % 3;
    peer_s& peer = peers[slot];
    if (kind == 0) {
      if (!peer.player) {
        peer = peer_s();
        // Ids as the transport hands them out; the third connection comes from the first one's address.
        peer.player = net.addPlayer(nextId++);
        if (slot == 2 && peers[0].player) peer.player->remoteHost = peers[0].player->remoteHost;
      }
    } else if (kind == 1) {
      if (peer.player) {
        net_message_c left;
        left.writeShort(peer.player->id);
        const uint16_t id = peer.player->id;
        net.deliver(4, left, peer.player, false);
        net.removePlayer(id);
        peer = peer_s();
      }
    } else if (kind == 2) {
      const int count = 1 + in.u8() % 4;
      const double step = 0.01 + (in.u8() % 25) * 0.01;
      for (int i = 0; i < count && running && frames < MAX_FRAMES; ++i, ++frames) running = world->frame(step);
    } else if (kind >= 3 && kind <= 17) {
      const int type = JOIN_REQUEST + kind - 3;
      const bool relay = in.u8() & 1;
      if (!peer.player) continue;
      cast_s cast;
      cast.self = int16_t(peer.player->id);
      cast.others.push_back(int16_t(HOST_ID));
      for (const peer_s& other : peers)
        if (other.player && &other != &peer) cast.others.push_back(int16_t(other.player->id));
      if (peer.block) cast.ownUids.push_back(peer.block);
      cast.otherUids.push_back(hostFighterUid);
      for (const peer_s& other : peers)
        if (&other != &peer && other.block) cast.otherUids.push_back(other.block);
      cast.lastUid = peer.lastUid;
      cast.objects = level.getObjects();
      net_message_c body;
      uint32_t announced = 0;
      if (!buildBody(type, cast, fighterRecord, in, body, announced)) continue;
      if (announced) peer.lastUid = announced;
      const size_t sentBefore = net.sent().size();
      net.deliver(type, body, peer.player, relay);
      ++messages;
      // The first uid of the block a join answer hands the peer.
      for (size_t i = sentBefore; i < net.sent().size(); ++i) {
        const fuzz_net_c::sent_s& sent = net.sent()[i];
        if (sent.type != JOIN_ANSWER || sent.to != peer.player->id) continue;
        net_message_c answerBody;
        answerBody.appendBytes(sent.body.data(), sent.body.size());
        join_answer_s answer;
        const char* why = nullptr;
        if (read(answerBody, answer, why)) peer.block = multiplayer_session_c::uidCounterOf(answer.image);
      }
    }
  }
  if (running && frames < MAX_FRAMES) world->frame(0.05);
  world->stop();
  return 0;
}
