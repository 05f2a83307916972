#pragma once
// The application core's network object over the game's network manager. Its transport's log
// lines go to the log; the trace levels only when the environment variable VO_NET_TRACE asks.

#include "app/core/core_services.h"
#include "app/net/game_net_manager.h"

class game_network_object_c : public network_object_c {
public:
  static constexpr const char* TRACE_VARIABLE = "VO_NET_TRACE";
  // The transport's log levels from this one up are traces.
  static constexpr int FIRST_TRACE_LEVEL = 3;

  game_network_object_c();
  ~game_network_object_c() override;

  int open(int _kind) override;
  void clearMessageCallback() override;
  // Closes a transport that is open; nothing otherwise.
  void close() override;
  // Nothing until a transport is open.
  void update(double _step) override;
  GameNetManager* getNetManager() override { return &manager_; }

private:
  GameNetManager manager_;
};
