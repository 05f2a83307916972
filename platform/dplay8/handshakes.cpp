/*
 * Tracks unfinished connection attempts by slot in one main table and three indexes: by age, by
 * address and by attempt. Adding and forgetting change all four together, so the other methods can
 * trust any index. Expiry and making room forget the slots they choose and hand them back to the
 * caller.
 */
#include "platform/dplay8/handshakes.h"

#include <algorithm>

namespace dplay8 {

void handshakes_c::clear() {
  entries.clear();
  byAge.clear();
  byHost.clear();
  byAttempt.clear();
}

// The slot must hold no entry yet, or its old index entries would stay behind; note() forgets
// first.
void handshakes_c::add(slot_t _slot, const entry_c& _entry) {
  entries[_slot] = _entry;
  byAge.insert({_entry.since, _slot});
  byHost[_entry.host].push_back(_slot);
  byAttempt[attempt_t(_entry.host, _entry.port, _entry.connectId)] = _slot;
}

void handshakes_c::forget(slot_t _slot) {
  auto found = entries.find(_slot);
  if (found == entries.end()) return;
  const entry_c& e = found->second;
  byAge.erase({e.since, _slot});
  auto host = byHost.find(e.host);
  if (host != byHost.end()) {
    host->second.erase(std::remove(host->second.begin(), host->second.end(), _slot), host->second.end());
    if (host->second.empty()) byHost.erase(host);
  }
  auto attempt = byAttempt.find(attempt_t(e.host, e.port, e.connectId));
  // The same attempt may since have been added under another slot, which then owns this index
  // entry.
  if (attempt != byAttempt.end() && attempt->second == _slot) byAttempt.erase(attempt);
  // Last, because e refers into this entry.
  entries.erase(found);
}

void handshakes_c::note(slot_t _slot, uint32_t _host, uint16_t _port, uint32_t _connectId, uint64_t _now) {
  auto found = entries.find(_slot);
  if (found != entries.end()) {
    // A repeated note keeps the first time, so it cannot prolong an attempt's life.
    if (found->second.connectId == _connectId && found->second.host == _host && found->second.port == _port) return;
    forget(_slot);
  }
  add(_slot, entry_c{_connectId, _host, _port, _now});
}

bool handshakes_c::knows(uint32_t _host, uint16_t _port, uint32_t _connectId) const {
  return byAttempt.count(attempt_t(_host, _port, _connectId)) != 0;
}

std::vector<handshakes_c::slot_t> handshakes_c::expire(uint64_t _now, uint64_t _timeoutMs) {
  std::vector<slot_t> gone;
  // The first comparison keeps the unsigned subtraction from wrapping when the clock reads
  // earlier. With a timeout of 2000, an attempt from 1000 stays at 3000 and goes at 3001.
  while (!byAge.empty() && _now > byAge.begin()->first && _now - byAge.begin()->first > _timeoutMs) {
    gone.push_back(byAge.begin()->second);
    forget(byAge.begin()->second);
  }
  return gone;
}

bool handshakes_c::makeRoom(uint32_t _host, uint64_t _now, std::vector<slot_t>& _drop) {
  // The address's own attempts make room for its newest: forged senders of other addresses cannot
  // push an honest joiner's handshake out this way.
  auto host = byHost.find(_host);
  while (host != byHost.end() && host->second.size() >= perAddress) {
    const slot_t oldest = host->second.front();
    _drop.push_back(oldest);
    forget(oldest);
    // Looked up again because forget() erases an address's list once it is empty.
    host = byHost.find(_host);
  }
  if (entries.size() < inAll) return true;
  if (byAge.empty() || _now < byAge.begin()->first || _now - byAge.begin()->first < handshake_keep_ms) return false;
  const slot_t oldest = byAge.begin()->second;
  _drop.push_back(oldest);
  forget(oldest);
  return true;
}

}  // namespace dplay8
