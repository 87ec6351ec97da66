#pragma once
// Writes what a list of events says back into the world: absolute values are
// set, increments added, so the world's records agree with what clients are
// told. Events of other kinds, and events for actors the world does not
// hold, are skipped.
#include <string>
#include <vector>

#include "sim/items/inventory_grant.h"
#include "sim/protocol/sim_message.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::sim {

class HeadlessEventApplier {
 public:
  explicit HeadlessEventApplier(HeadlessDungeonState& world) : _world(&world) {}

  void apply(const std::vector<SimEvent>& events);
  void apply(const SimEvent& event);

  // Events for actor `from` are written into the world's actor `to`: a
  // client's copy of a server's world holds its own player under a fixed id,
  // while the server's events name the player by the id it gave out. An
  // empty `from` ends the aliasing.
  void aliasActor(std::string from, std::string to);

 private:
  [[nodiscard]] HeadlessActor* actorFor(const std::string& actorId) const;

  void moveActor(HeadlessActor& actor, std::int64_t floorId, std::int64_t tileX, std::int64_t tileY);
  // Puts an item into the actor's bag when the potion cap allows it; else the
  // item is dropped without a word.
  void _addItem(HeadlessActor& actor, std::int64_t itemClassId, std::int64_t count,
                const std::optional<std::string>& attackElement, const std::optional<std::string>& itemInstanceId,
                const BagGrantFields& fields = {});

  HeadlessDungeonState* _world;
  std::string _aliasFrom;
  std::string _aliasTo;
};

}  // namespace quill::sim
