// A client joining the arena, fed what a hostile host sends: a join answer whose level image is the
// arena's as a host saves it with streams changed, left out or replaced by the input, then game
// messages 257 to 271 with valid layouts and fields from the input (as the host's own or relayed
// from other players), between frames of the level. Nothing the host sends may end the client.
//
// Input: for each stream of the host's level image a mode byte (0 kept, 1 numbers changed: a count
// and that many places and numbers, 2 replaced by a text of the input: a length and its bytes,
// 3 left out); the join answer's fields; then a list of operations, one byte each (the low five bits
// the kind, the high three the player the message speaks for) with their fields:
//   1 the player leaves; 2 frames: a count and a step;
//   3 to 17 a game message of type 257 + kind - 3, then its fields.
#include "tests/game/mission/multiplayer/fuzz/arena_session_fuzz.h"

using namespace arena_fuzz;

namespace {

constexpr uint16_t HOST_ID = 1, OWN_ID = 7;
// The players the host speaks for: itself and two others.
const int16_t SPEAKERS[3] = {int16_t(HOST_ID), 2, 3};

struct host_image_s {
  std::vector<std::pair<std::string, std::string>> streams;
  record_template_s fighter;
};

// The arena's level image and its fighter's record, as a host sends them.
host_image_s hostImage(arena_world_s& _world)
{
  host_image_s made;
  fuzz_net_c net(HOST_ID, true);
  if (_world.start(net, level_network_c::HOST)) {
    save_archive_c archive;
    const std::vector<uint8_t> image = level_multiplayer_c::levelImage(*_world.level);
    archive.readImage(image.data(), image.size());
    for (const std::string& name : archive.getTextNames()) made.streams.emplace_back(name, archive.getText(name));
    if (game_object_c* fighter = _world.level->getPlayerObject()) {
      save_archive_c record;
      const std::vector<uint8_t> bytes = level_multiplayer_c::objectImage(*fighter);
      record.readImage(bytes.data(), bytes.size());
      made.fighter = templateOf(record.getText("ala"));
    }
  }
  _world.stop();
  if (std::getenv("ARENA_FUZZ_LOG"))
    for (const auto& stream : made.streams) std::clog << "level image stream " << stream.first << ": " << stream.second.size() << " bytes\n";
  return made;
}

// _text with some of its words replaced by numbers of the input.
void changeNumbers(std::string& _text, reader_c& _in)
{
  for (int changes = 1 + _in.u8() % 4; changes > 0; --changes) {
    std::vector<std::pair<size_t, size_t>> words;
    for (size_t i = 0; i < _text.size();) {
      while (i < _text.size() && std::isspace(uint8_t(_text[i]))) ++i;
      const size_t start = i;
      while (i < _text.size() && !std::isspace(uint8_t(_text[i]))) ++i;
      if (i > start) words.emplace_back(start, i - start);
    }
    if (words.empty()) return;
    const auto& word = words[_in.u16() % words.size()];
    _text.replace(word.first, word.second, numberText(_in.number()));
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* _argc, char*** _argv)
{
  keepArtifactsHere(_argc, _argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* _data, size_t _size)
{
  static arena_world_s* world = new arena_world_s;
  static const host_image_s host = hostImage(*world);
  reader_c in(_data, _size);

  // The join answer, with the level image the input makes of the host's.
  save_archive_c archive;
  for (const auto& stream : host.streams) {
    std::string text = stream.second;
    switch (in.u8() % 4) {
      case 1:
        changeNumbers(text, in);
        break;
      case 2: {
        text.clear();
        for (int n = in.u8(); n > 0; --n) text += char(in.u8());
        break;
      }
      case 3:
        continue;
      default:
        break;
    }
    archive.setText(stream.first, text);
  }
  join_answer_s answer;
  answer.gameName = "arena";
  answer.gameType = in.u8() % 3;
  answer.limitType = in.u8() % 3;
  answer.limit = in.u8();
  answer.side = in.u8() & 1;
  answer.spawnCentre = in.vec3();
  answer.spawnCounter = int8_t(in.u8());
  answer.startTime = in.number();
  answer.image.resize(archive.getImageSize());
  answer.image.resize(archive.writeImage(answer.image.data()));

  fuzz_net_c net(OWN_ID, false);
  net_player_c* hostPlayer = net.addPlayer(HOST_ID);
  net.addPlayer(SPEAKERS[1]);
  net.addPlayer(SPEAKERS[2]);
  if (!world->start(net, level_network_c::CLIENT)) {
    world->stop();
    return 0;
  }
  state_game_c& level = *world->level;
  net_message_c body;
  net.deliver(3, body, hostPlayer, false);
  if (write(body, answer)) net.deliver(JOIN_ANSWER, body, hostPlayer, false);

  // The players' blocks as a host hands them out: a lane each from the first lane on.
  const uint32_t lane = multiplayer_session_c::UID_LANE_BLOCKS * object_manager_c::NETWORK_UID_STEP;
  uint32_t lastUid[3] = {0, 0, 0};
  int frames = 0, messages = 0;
  bool running = true;
  while (running && !in.done() && messages < MAX_MESSAGES) {
    const uint8_t op = in.u8();
    const int kind = op & 31;
    const int speaker = (op >> 5) % 3;
    if (kind == 1) {
      net_message_c left;
      left.writeShort(uint16_t(SPEAKERS[speaker]));
      net.deliver(4, left, hostPlayer, false);
    } else if (kind == 2) {
      const int count = 1 + in.u8() % 4;
      const double step = 0.01 + (in.u8() % 25) * 0.01;
      for (int i = 0; i < count && running && frames < MAX_FRAMES; ++i, ++frames) running = world->frame(step);
    } else if (kind >= 3 && kind <= 17) {
      const int type = JOIN_REQUEST + kind - 3;
      cast_s cast;
      cast.self = SPEAKERS[speaker];
      for (int16_t other : SPEAKERS)
        if (other != cast.self) cast.others.push_back(other);
      cast.others.push_back(int16_t(OWN_ID));
      cast.ownUids.push_back(multiplayer_session_c::UID_LANES_BASE + uint32_t(speaker) * lane);
      for (int other = 0; other < 3; ++other)
        if (other != speaker) cast.otherUids.push_back(multiplayer_session_c::UID_LANES_BASE + uint32_t(other) * lane);
      if (game_object_c* own = level.getPlayerObject()) cast.otherUids.push_back(own->getUID());
      cast.lastUid = lastUid[speaker];
      cast.objects = level.getObjects();
      uint32_t announced = 0;
      if (!buildBody(type, cast, host.fighter, in, body, announced)) continue;
      if (announced) lastUid[speaker] = announced;
      net.deliver(type, body, hostPlayer, false);
      ++messages;
    }
  }
  if (running && frames < MAX_FRAMES) world->frame(0.05);
  world->stop();
  return 0;
}
