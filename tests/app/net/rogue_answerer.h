// A search answerer on 127.0.0.1 that answers one query with many sessions, each twice: what a
// rogue machine on the network could do to a search.
#pragma once

#include "app/net/directplay_net.h"
#include "platform/dplay8/enet_service.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

class rogue_answerer_c {
 public:
  rogue_answerer_c() {
    socket = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    local.sin_port = 0;
    bound = socket >= 0 && bind(socket, reinterpret_cast<sockaddr*>(&local), sizeof(local)) == 0;
    socklen_t size = sizeof(local);
    if (bound && getsockname(socket, reinterpret_cast<sockaddr*>(&local), &size) == 0) port = ntohs(local.sin_port);
  }
  ~rogue_answerer_c() {
    if (socket >= 0) ::close(socket);
  }

  // Waits (bounded) for a query, then answers it; false when none came.
  bool answer(size_t _sessions) {
    pollfd wait{socket, POLLIN, 0};
    if (poll(&wait, 1, 3000) != 1) return false;
    uint8_t query[64];
    sockaddr_in from{};
    socklen_t size = sizeof(from);
    ssize_t got = recvfrom(socket, query, sizeof(query), 0, reinterpret_cast<sockaddr*>(&from), &size);
    if (got <= 0 || from.sin_addr.s_addr != htonl(INADDR_LOOPBACK)) return false;
    for (size_t i = 0; i < _sessions; ++i) {
      dplay8::guid_c instance;
      instance.bytes[0] = uint8_t(i);
      instance.bytes[1] = uint8_t(i >> 8);
      std::vector<uint8_t> reply =
          dplay8::makeAnswer(directplay_net_c::application, instance, 1, 8, "rogue " + std::to_string(i));
      for (int copy = 0; copy < 2; ++copy)
        sendto(socket, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), size);
      if (i % 16 == 15) usleep(1000);  // paced, so that the searcher's socket buffer keeps up
    }
    return true;
  }

  int socket = -1;
  bool bound = false;
  uint16_t port = 0;
};
