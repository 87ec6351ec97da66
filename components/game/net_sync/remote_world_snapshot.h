#pragma once
// The parts of a server's world snapshot that the game reads, as the link
// decoded them.
#include <cstdint>
#include <nlohmann/json.hpp>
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
};

}  // namespace quill::client
