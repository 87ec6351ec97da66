/*
 * Routes each connection's messages to one shard and steps the shards. A connection starts as a
 * route without a shard; its sim_hello picks one, and from then on receive hands the raw text
 * straight through. When a shard throws in tick, replace evacuates it, unbinds its routes and puts
 * a fresh shard under the same id. The registry owns the shards while routes hold plain pointers,
 * so routes must be cleared before a shard is destroyed.
 */
#include "sim/server/sim_shard_registry.h"

#include <nlohmann/json.hpp>

#include "sim/protocol/client_frame.h"
#include "sim/protocol/envelope.h"
#include "sim/protocol/wire_parse.h"
#include "sim/server/world_sim_log.h"

namespace quill::sim {

SimShardRegistry::SimShardRegistry(ShardFactory factory, WorldSimLog& log, std::string defaultShardId)
    : _factory(std::move(factory)), _log(&log), _defaultShardId(std::move(defaultShardId)) {}

SimShard& SimShardRegistry::open(const std::string& shardId) {
  auto& slot = _shards[shardId];
  if (!slot) slot = _factory(shardId);
  return *slot;
}

SimShard* SimShardRegistry::find(const std::string& shardId) {
  const auto it = _shards.find(shardId);
  return it == _shards.end() ? nullptr : it->second.get();
}

// The pointers stay owned by the registry and go stale when tick replaces a shard, so take the
// list anew after a step.
std::vector<SimShard*> SimShardRegistry::shards() {
  std::vector<SimShard*> out;
  for (auto& [id, s] : _shards) out.push_back(s.get());
  return out;
}

SimShardRegistry::ClientId SimShardRegistry::attach(std::shared_ptr<SimClientLink> link,
                                                    std::optional<std::string> worldFromAddress) {
  const ClientId id = _next++;
  _routes.emplace(id, Route{std::move(link), std::move(worldFromAddress)});
  return id;
}

void SimShardRegistry::receive(ClientId client, std::string_view text) {
  const auto it = _routes.find(client);
  if (it == _routes.end()) return;
  Route& r = it->second;
  if (r.shard != nullptr) {
    r.shard->receive(r.inShard, text);
    return;
  }
  ClientFrame frame;
  try {
    frame = readClientFrame(text, std::string());
  } catch (const wire::WireDecodeError&) {
    r.link->sendText(wire::dumpWireJson(SimErrorMessage{.message = "malformed message"}.toJson()));
    return;
  }
  // Answered without closing or binding, so the client may still send its hello on this
  // connection.
  if (frame.type != SimHelloMessage::kType) {
    r.link->sendText(wire::dumpWireJson(SimErrorMessage{.message = "send sim_hello first"}.toJson()));
    return;
  }
  // The shard is picked from the hello even when the rest of it is faulty:
  // that shard then refuses it as the player's fault.
  std::string shardId = r.world.value_or("");
  // An address naming "a" wins over a hello naming "b"; an empty address leaves "b", and with both
  // empty the default is used.
  if (shardId.empty()) shardId = std::get<SimHelloMessage>(frame.payload).shardId;
  if (shardId.empty()) shardId = _defaultShardId;
  SimShard* shard = find(shardId);
  if (shard == nullptr) {
    // Worlds are made by the operator, never by a client's choice of name.
    _log->writeLimited(
        kHelloRefusedKind, LogLevel::warn, "hello refused",
        {{"reason", "unknown world"}, {"peer", r.link->peer()}, {"world", std::string_view(shardId).substr(0, 64)}});
    r.link->sendText(wire::dumpWireJson(SimErrorMessage{.message = "unknown world", .fatal = true}.toJson()));
    r.link->close();
    return;
  }
  r.shard = shard;
  // inShard is the shard's own number for the connection, not the registry's. The frame already
  // read is passed on, so the hello is not parsed twice.
  r.inShard = shard->attach(r.link);
  shard->receiveFrame(r.inShard, frame);
}

void SimShardRegistry::detach(ClientId client, double silentSeconds) {
  const auto it = _routes.find(client);
  if (it == _routes.end()) return;
  if (it->second.shard != nullptr) it->second.shard->detach(it->second.inShard, silentSeconds);
  _routes.erase(it);
}

// Turns false again when the connection's shard is replaced, until a new hello binds it.
bool SimShardRegistry::introduced(ClientId client) const {
  const auto it = _routes.find(client);
  return it != _routes.end() && it->second.shard != nullptr;
}

void SimShardRegistry::replace(const std::string& shardId, const std::string& cause) {
  _log->error("shard fault; replacing the shard", {{"shard", shardId}, {"cause", cause}});
  auto& slot = _shards[shardId];
  SimShard* old = slot.get();
  try {
    old->evacuate();
  } catch (const std::exception& e) {
    _log->error("shard evacuation failed", {{"shard", shardId}, {"cause", e.what()}});
  }
  // The old shard's connections are closing; they reconnect with a new hello.
  for (auto& [id, r] : _routes) {
    // Must come before the assignment below, which destroys the old shard and would leave these
    // pointers dangling.
    if (r.shard == old) r.shard = nullptr, r.inShard = 0;
  }
  slot = _factory(shardId);
  ++_replaced;
}

StepPhases SimShardRegistry::lastStepPhases() const {
  StepPhases sum;
  for (const auto& [id, s] : _shards) sum += s->lastStepPhases();
  return sum;
}

void SimShardRegistry::tick() {
  std::vector<std::string> ids;
  for (const auto& [id, s] : _shards) ids.push_back(id);
  // A replaced shard takes its first step on the next tick; the shards after it still take theirs
  // in this one.
  for (const std::string& id : ids) {
    try {
      _shards.at(id)->tick();
    } catch (const std::exception& e) {
      replace(id, e.what());
    }
  }
}

}  // namespace quill::sim
