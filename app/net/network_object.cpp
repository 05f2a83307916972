#include "app/net/network_object.h"

#include <iostream>

namespace {

void logLine(int /*_level*/, const char* _text, void* /*_user*/)
{
  std::clog << _text << '\n';
  std::clog.flush();
}

}  // namespace

game_network_object_c::game_network_object_c() { manager_.setLogCallback(logLine, nullptr); }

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
