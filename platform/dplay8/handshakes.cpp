#include "platform/dplay8/handshakes.h"

namespace dplay8 {

void handshakes_c::note(slot_t _slot, uint32_t _host, uint16_t _port, uint32_t _connectId, uint64_t _now) {
  auto found = entries.find(_slot);
  if (found != entries.end() && found->second.connectId == _connectId && found->second.host == _host &&
      found->second.port == _port)
    return;
  entries[_slot] = entry_c{_connectId, _host, _port, _now};
}

bool handshakes_c::knows(uint32_t _host, uint16_t _port, uint32_t _connectId) const {
  for (const auto& e : entries)
    if (e.second.host == _host && e.second.port == _port && e.second.connectId == _connectId) return true;
  return false;
}

std::vector<handshakes_c::slot_t> handshakes_c::expire(uint64_t _now, uint64_t _timeoutMs) {
  std::vector<slot_t> gone;
  for (auto it = entries.begin(); it != entries.end();) {
    if (_now > it->second.since && _now - it->second.since > _timeoutMs) {
      gone.push_back(it->first);
      it = entries.erase(it);
    } else {
      ++it;
    }
  }
  return gone;
}

std::map<handshakes_c::slot_t, handshakes_c::entry_c>::iterator handshakes_c::oldest(const uint32_t* _host) {
  auto found = entries.end();
  for (auto it = entries.begin(); it != entries.end(); ++it)
    if ((!_host || it->second.host == *_host) && (found == entries.end() || it->second.since < found->second.since))
      found = it;
  return found;
}

bool handshakes_c::makeRoom(uint32_t _host, uint64_t _now, std::vector<slot_t>& _drop) {
  size_t fromHost = 0;
  for (const auto& e : entries) fromHost += e.second.host == _host;
  // The address's own attempts make room for its newest: forged senders of other addresses cannot
  // push an honest joiner's handshake out this way.
  while (fromHost >= perAddress && fromHost > 0) {
    auto it = oldest(&_host);
    _drop.push_back(it->first);
    entries.erase(it);
    --fromHost;
  }
  if (entries.size() < inAll) return true;
  auto it = oldest(nullptr);
  if (it == entries.end() || _now < it->second.since || _now - it->second.since < handshake_keep_ms) return false;
  _drop.push_back(it->first);
  entries.erase(it);
  return true;
}

}  // namespace dplay8
