#pragma once
// The shards of one server, and the connections not yet in one. A
// connection's first message must be its hello, which names the shard (the
// "world" of the address wins over the hello's "shardId"). A shard whose
// world fails is replaced by a fresh one; its players reconnect to it.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/server/sim_shard.h"

namespace quill::sim {

class SimShardRegistry {
 public:
  using ClientId = std::uint64_t;
  using ShardFactory = std::function<std::unique_ptr<SimShard>(const std::string& shardId)>;

  SimShardRegistry(ShardFactory factory, WorldSimLog& log, std::string defaultShardId = "world-1");

  // Makes the shard now (the server makes its shards at start).
  SimShard& open(const std::string& shardId);
  [[nodiscard]] SimShard* find(const std::string& shardId);
  [[nodiscard]] std::vector<SimShard*> shards();

  ClientId attach(std::shared_ptr<SimClientLink> link, std::optional<std::string> worldFromAddress = std::nullopt);
  void receive(ClientId client, std::string_view text);
  void detach(ClientId client, double silentSeconds = 0);
  // The connection's hello was taken by a shard.
  [[nodiscard]] bool introduced(ClientId client) const;

  // One step of every shard in turn; a failing shard is replaced.
  void tick();
  // The last step's phases, over every shard.
  [[nodiscard]] StepPhases lastStepPhases() const;

  // Tests look inside through these.
  // Read only: tests count the replaced shards through it.
  [[nodiscard]] std::size_t replacedShards() const noexcept { return _replaced; }

 private:
  struct Route {
    std::shared_ptr<SimClientLink> link;
    std::optional<std::string> world;
    SimShard* shard = nullptr;
    SimShard::ClientId inShard = 0;
  };
  void replace(const std::string& shardId, const std::string& cause);

  ShardFactory _factory;
  WorldSimLog* _log;
  std::string _defaultShardId;
  std::map<std::string, std::unique_ptr<SimShard>> _shards;
  std::map<ClientId, Route> _routes;
  ClientId _next = 1;
  std::size_t _replaced = 0;
};

}  // namespace quill::sim
