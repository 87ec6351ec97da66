#pragma once
// This server's place in its cluster: every server of one store writes the
// rows of its worlds there each second, and the world list of any server is
// the rows heard within the last few seconds. A server that stops withdraws
// its rows; one that died drops out when its rows grow old, and the leases it
// held may then be taken over.
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "sim/protocol/wire_json.h"

namespace quill::sim {
class Clock;
class WorldSimLog;
}  // namespace quill::sim

namespace quill::server {

class ClusterStore;

class ClusterDirectory {
 public:
  // A server not heard for this long is taken for dead.
  static constexpr std::int64_t kHeardWithinMs = 5'000;

  ClusterDirectory(ClusterStore& store, const sim::Clock& clock, sim::WorldSimLog& log, std::string serverId);

  [[nodiscard]] const std::string& serverId() const { return _serverId; }
  // This server's rows as they stand now (shard id, row); any thread.
  void publish(const std::vector<std::pair<std::string, sim::wire::Json>>& worlds);
  void withdraw();
  // Every live server's open worlds (the world list) and all of them, the
  // closing ones too (the clusters page). Read at most once a second.
  [[nodiscard]] sim::wire::Json openWorlds();
  [[nodiscard]] sim::wire::Json allWorlds();
  [[nodiscard]] bool alive(const std::string& serverId);

 private:
  [[nodiscard]] std::vector<sim::wire::Json> rows();

  ClusterStore* _store;
  const sim::Clock* _clock;
  sim::WorldSimLog* _log;
  std::string _serverId;
  std::mutex _mutex;
  std::vector<sim::wire::Json> _rows;
  std::int64_t _readAtMs = -1;
  // Ours as last published: the list still holds them when the store fails.
  std::vector<sim::wire::Json> _own;
};

}  // namespace quill::server
