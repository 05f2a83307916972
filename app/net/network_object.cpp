#include "app/net/network_object.h"

#include <cstdlib>
#include <iostream>
#include <string>

#include "foundation/text/told_line.h"

namespace {

// The transport's progress (0) and error (2) lines always reach the log; its trace of every
// session notification (3) and of addresses and welcomes (4) only when VO_NET_TRACE is set to
// something other than "0": a player reads them as errors, a developer of network code needs them.
bool traceWanted()
{
  const char* value = std::getenv(game_network_object_c::TRACE_VARIABLE);
  return value && *value && std::string(value) != "0";
}

void logLine(int _level, const char* _text, void* _user)
{
  const bool trace = _user != nullptr;
  if (_level >= game_network_object_c::FIRST_TRACE_LEVEL && !trace) return;
  // The session's progress names peers and what they sent: each line is told as it comes (a peer
  // that joins twice is told twice), a few a second.
  static told_lines_c lines("network session", std::clog, [] {
    told_lines_c::rules_s rules;
    rules.once = false;
    return rules;
  }());
  lines.tell(_text ? _text : "");
}

}  // namespace

game_network_object_c::game_network_object_c()
{
  // The user data only says whether trace lines are wanted: read once, at creation.
  static int traceMark = 0;
  manager_.setLogCallback(logLine, traceWanted() ? &traceMark : nullptr);
}

game_network_object_c::~game_network_object_c() = default;

int game_network_object_c::open(int _kind) { return manager_.open(_kind); }

void game_network_object_c::clearMessageCallback() { manager_.setCallback(nullptr, nullptr); }

void game_network_object_c::close()
{
  if (manager_.isOpen()) manager_.close();
}

void game_network_object_c::update(double _step)
{
  if (manager_.isOpen()) manager_.update(float(_step));
}
