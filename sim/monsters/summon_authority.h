#pragma once
// Player summons: a captured creature called to fight beside its owner. Each
// step it fights the owner's target, follows the owner, or is brought back
// beside an owner who left it behind.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/map/grid_path_search.h"
#include "sim/map/tile_key.h"
#include "sim/protocol/sim_message.h"

namespace quill::sim {

class HeadlessActor;
class HeadlessDungeonState;
struct HeadlessMonsterSnapshot;

struct SummonDefinition {
  std::string summonId;
  std::int64_t creatureId = 0;
  std::int64_t leashTiles = 9;
};

struct SummonDefinitions {
  // "goblin_fighter", "goblin_occultist" and "creature_<n>" for n above 0.
  [[nodiscard]] static std::optional<SummonDefinition> byId(const std::string& summonId);
  // The id a call gives: "goblin_fighter" for 1148, else "creature_<id>".
  [[nodiscard]] static std::string summonIdFor(std::int64_t creatureId);
};

struct SummonLifecycleResult {
  bool despawn = false;  // the summon's turn is over for this step
  std::vector<SimEvent> events;
  bool follow = false;
};

class SummonAuthority {
 public:
  [[nodiscard]] static std::vector<SimEvent> castCapturedSummon(HeadlessDungeonState& world, HeadlessActor& owner);
  [[nodiscard]] static bool canSpawnGoblin(const HeadlessDungeonState& world, const std::string& actorId);
  [[nodiscard]] static std::vector<SimEvent> revokeSummon(HeadlessDungeonState& world, const std::string& actorId);
  // A monster that died under the actor's consume soul, all of whose damage
  // came from that actor alone, becomes its captured creature instead of a
  // kill: no experience, no loot. Empty when there is no capture.
  [[nodiscard]] static std::vector<SimEvent> captureMonster(HeadlessDungeonState& world, const std::string& actorId,
                                                            std::int64_t entityId);
  [[nodiscard]] static SummonLifecycleResult tickLifecycle(HeadlessDungeonState& world,
                                                           HeadlessMonsterSnapshot& summon, double dt);
  [[nodiscard]] static std::vector<SimEvent> followOwner(HeadlessDungeonState& world, HeadlessMonsterSnapshot& summon,
                                                         PathFrameBudget& budget, std::int64_t share);
  [[nodiscard]] static std::optional<TileXY> _spawnTile(const HeadlessDungeonState& world, const HeadlessActor& actor,
                                                        std::optional<std::int64_t> exceptMonsterId, bool returning);
  [[nodiscard]] static EntitySnapshotEvent _snapshot(const HeadlessMonsterSnapshot& summon,
                                                     std::optional<double> fromX = std::nullopt,
                                                     std::optional<double> fromY = std::nullopt, bool moving = false,
                                                     std::optional<double> speed = std::nullopt);
};

}  // namespace quill::sim
