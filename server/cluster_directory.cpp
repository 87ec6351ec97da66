/*
 * Shares this server's world rows through the store and builds world lists from a cached read of
 * the live servers' rows. publish updates both the store and _own, the copy rows() falls back on;
 * openWorlds and allWorlds both draw on rows(). _mutex guards _own, _rows and _readAtMs. A
 * StoreError is logged here and not passed on.
 */
#include "server/cluster_directory.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "server/stores.h"
#include "sim/core/clock.h"
#include "sim/server/world_sim_log.h"

namespace quill::server {

using sim::wire::Json;

ClusterDirectory::ClusterDirectory(ClusterStore& store, const sim::Clock& clock, sim::WorldSimLog& log,
                                   std::string serverId)
    : _store(&store), _clock(&clock), _log(&log), _serverId(std::move(serverId)) {}

void ClusterDirectory::publish(const std::vector<std::pair<std::string, Json>>& worlds) {
  std::vector<Json> own;
  for (const auto& [shardId, row] : worlds) own.push_back(row);
  {
    // Released before the store is written, so a slow write does not hold up the world list.
    const std::lock_guard lock(_mutex);
    _own = own;
  }
  try {
    _store->publishWorlds(_serverId, worlds, _clock->nowMillis());
  } catch (const StoreError& e) {
    _log->error("world rows not published", {{"serverId", _serverId}, {"cause", e.what()}});
  }
}

void ClusterDirectory::withdraw() {
  try {
    _store->withdrawWorlds(_serverId);
  } catch (const StoreError& e) {
    _log->error("world rows not withdrawn", {{"serverId", _serverId}, {"cause", e.what()}});
  }
}

std::vector<Json> ClusterDirectory::rows() {
  const std::lock_guard lock(_mutex);
  const std::int64_t now = _clock->nowMillis();
  // Rows read at 10,000 serve until 10,999 and are read anew at 11,000; a clock set back, say to
  // 9,500, also forces a read instead of freezing the cache.
  if (_readAtMs < 0 || now - _readAtMs >= 1'000 || now < _readAtMs) {
    try {
      _rows = _store->liveWorlds(now - kHeardWithinMs);
    } catch (const StoreError& e) {
      _log->error("world rows not read", {{"cause", e.what()}});
      // Other servers' worlds drop out of the list meanwhile. _readAtMs still moves on below, so
      // requests in the next second do not ask the failing store again.
      _rows = _own;
    }
    // Before the first write of ours lands, this server's worlds are still its own to list.
    const bool listed = std::any_of(_rows.begin(), _rows.end(),
                                    [&](const Json& r) { return r.value("serverId", std::string()) == _serverId; });
    if (!listed) _rows.insert(_rows.end(), _own.begin(), _own.end());
    _readAtMs = now;
  }
  return _rows;
}

Json ClusterDirectory::openWorlds() {
  Json out = Json::array();
  for (const Json& r : rows()) {
    // A row without the field counts as open.
    if (!r.value("draining", false)) out.push_back(r);
  }
  return out;
}

Json ClusterDirectory::allWorlds() {
  Json out = Json::array();
  for (const Json& r : rows()) out.push_back(r);
  return out;
}

bool ClusterDirectory::alive(const std::string& serverId) {
  // Answered without the store, so late rows or a failed read cannot make this server count itself
  // dead.
  if (serverId == _serverId) return true;
  try {
    return _store->serverAlive(serverId, _clock->nowMillis() - kHeardWithinMs);
  } catch (const StoreError& e) {
    _log->error("server liveness not read", {{"serverId", serverId}, {"cause", e.what()}});
    // Unknown is alive: a lease is never taken from a server that may still play it.
    return true;
  }
}

}  // namespace quill::server
