#pragma once
// A level's network that hosts on the caller's transport, as the menus' "Start" makes the game host
// on the core's: the level's session with the given settings, the demo fighter and the pilot
// "Host"; the session's log lines are kept.

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/net/game_net_manager.h"
#include "foundation/save/save_archive.h"
#include "game/mission/level_bridges.h"
#include "game/mission/multiplayer/level_multiplayer.h"
#include "game/objects/core/object_manager.h"
#include "game/objects/net/game_messages.h"
#include "tests/app/net/net_test_support.h"

// The first uid of the block a join answer's body hands its joiner (the uid counter of the level
// image it carries); 0 when there is none.
inline uint32_t uidBlockOfAnswer(const uint8_t* _body, size_t _size)
{
  net_message_c body;
  body.appendBytes(_body, _size);
  game_message::join_answer_s answer;
  const char* why = nullptr;
  if (!game_message::read(body, answer, why)) return 0;
  return multiplayer_session_c::uidCounterOf(answer.image);
}

// _peer connects to the host on 127.0.0.1 at _port, joins as _name and asks for the level, each
// step waited for with _pump; the first uid of the block its join answer gives it, 0 when a step
// did not come.
inline uint32_t enterAsPeer(test_peer_c& _peer, int _port, const char* _name,
                            const std::function<bool(const std::function<bool()>&)>& _pump)
{
  _peer.net.connect("127.0.0.1:" + std::to_string(_port));
  if (!_pump([&] { return _peer.count(7) > 0; })) return 0;
  _peer.net.join(_name);
  if (!_pump([&] { return _peer.net.getOwnId() != 0; })) return 0;
  net_message_c body;
  _peer.net.send(game_message::wordOf(game_message::JOIN_REQUEST), body, false, false, false);
  if (!_pump([&] { return _peer.count(game_message::JOIN_ANSWER) > 0; })) return 0;
  const received_c& answer = *_peer.last(game_message::JOIN_ANSWER);
  return uidBlockOfAnswer(answer.payload.data(), answer.payload.size());
}

class hosting_network_c : public level_network_c {
public:
  hosting_network_c(GameNetManager& _net, const session_settings_s& _settings) : net_(_net), settings_(_settings)
  {
    settings_.mode = HOST;
  }
  int getMode() const override { return HOST; }
  std::unique_ptr<level_session_c> createSession(state_game_c& _level) override
  {
    level_multiplayer_links_s links;
    links.selectedPlane = [] { return std::string("planes/demo_fighter"); };
    links.pilotName = [] { return std::string("Host"); };
    links.localString = [](int) { return std::string(); };
    links.log = [this](const std::string& _line) { lines.push_back(_line); };
    auto made = std::make_unique<level_multiplayer_c>(_level, net_, settings_, std::move(links));
    session = &made->getSession();
    bridge = made.get();
    return made;
  }
  // The session's log lines that hold _text.
  size_t linesWith(const std::string& _text) const
  {
    size_t n = 0;
    for (const std::string& line : lines) n += line.find(_text) != std::string::npos;
    return n;
  }

  multiplayer_session_c* session = nullptr;
  // The level's bridge the session runs on (owned by the level).
  level_multiplayer_c* bridge = nullptr;
  std::vector<std::string> lines;

private:
  GameNetManager& net_;
  session_settings_s settings_;
};
