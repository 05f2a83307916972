/*
 * Sends become entries in one list, in call order and with their bodies copied, so a test can
 * inspect them after the session has run. The constructor makes the own player through addPeer, as
 * tests do the remote ones, so groups[0] holds both.
 */
#pragma once
// A network manager that records what is sent instead of opening a transport, and a level of
// plain objects (session_level_fake.h), for the multiplayer session's tests and its fuzz target.

#include <memory>
#include <string>
#include <vector>

#include "app/net/game_net_manager.h"
#include "tests/game/mission/multiplayer/session_level_fake.h"

class recording_net_c : public GameNetManager {
public:
  struct sent_s {
    uint16_t word;
    bool relay;
    int to;  // -1: to the host or relayed
    std::vector<uint8_t> body;
  };

  explicit recording_net_c(uint16_t _own)
  {
    init();
    ownId = _own;
    self = addPeer(_own);
  }
  net_player_c* addPeer(uint16_t _id)
  {
    // Each player has its own allocation, so the raw pointers in groups[0] and those returned stay
    // valid as peers grows.
    peers.push_back(std::make_unique<net_player_c>());
    peers.back()->id = _id;
    groups[0].push_back(peers.back().get());
    return peers.back().get();
  }
  void host(const std::string&, int, int, int) override { state = net_state::host; }
  void connect(const std::string&) override { state = net_state::client; }
  // Only counted: isOpen still answers true afterwards.
  void close() override { ++closes; }
  bool isOpen() const override { return true; }
  uint8_t sessionEnd() const override { return ended; }
  void update(float _elapsed) override { time += _elapsed; }
  void send(uint16_t _word, const net_message_c& _m, bool _relay, bool, bool) override
  {
    sent.push_back({_word, _relay, -1, std::vector<uint8_t>(_m.data, _m.data + _m.length)});
  }
  void sendTo(net_player_c* _p, uint16_t _word, const net_message_c& _m, bool, bool) override
  {
    // A null player leaves no entry.
    if (_p) sent.push_back({_word, false, _p->id, std::vector<uint8_t>(_m.data, _m.data + _m.length)});
  }
  void sendToGroup(int, uint16_t _word, const net_message_c& _m, net_player_c* _a, net_player_c* _b, bool,
                   bool) override
  {
    // The group number is ignored and the own player is in the list too: with players 1 and 7,
    // passing player 1 as _a leaves one entry, to 7.
    for (net_player_c* p : groups[0])
      if (p != _a && p != _b) sendTo(p, _word, _m, false, false);
  }
  // The player stays in groups[0], so later group sends still record entries for it.
  void dropPlayer(uint16_t _id) override { dropped.push_back(_id); }
  net_peer_check_t installedCheck() const { return peerCheck; }
  void* installedCheckUser() const { return peerCheckUser; }
  bool hasCallback() const { return messageCallback != nullptr; }

  std::vector<std::unique_ptr<net_player_c>> peers;
  net_player_c* self = nullptr;
  std::vector<sent_s> sent;
  std::vector<uint16_t> dropped;
  int closes = 0;
  uint8_t ended = 0;  // what sessionEnd answers
};

