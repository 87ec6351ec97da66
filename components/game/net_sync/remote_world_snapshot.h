#pragma once
// The parts of a server's world snapshot that the game reads, as the link
// decoded them.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "sim/protocol/wire_json.h"

namespace quill::client {

struct RemoteWorldSnapshot {
  sim::wire::Json actor;  // an object, or null
  std::vector<sim::wire::Json> players;
  std::vector<sim::wire::Json> entities;
  // The floors whose monsters the snapshot lists in full; empty: every floor.
  std::vector<std::int64_t> scopeFloorIds;
  // The door states of the floors it covers ("floorDynamics" entries).
  std::vector<sim::wire::Json> floorDynamics;
  // The piles lying on those floors, each as its spawn event writes it
  // ("groundLoot" entries).
  std::vector<sim::wire::Json> groundLoot;
  // The dungeon instance the player is in or belongs to; null: none.
  sim::wire::Json instance;
  // Why the server sent it ("login", "teleport", "floor_interest_changed"...);
  // none for a plain full snapshot.
  std::optional<std::string> reason;
};

}  // namespace quill::client
