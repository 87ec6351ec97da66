#pragma once
// What the minimap and the world map ask about a floor and the hero before
// they draw: a floor's stairs, name and the floors of its land they browse,
// where the hero stands, its level and its last death, where a click-to-walk
// is heading, and the one action, walking the hero to a tapped tile. Every
// query copes with a floor or a hero that is not there.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "components/game/map/minimap_markers.h"
#include "engine/core/change_notifier.h"
#include "sim/combat/death_marker.h"

namespace quill::sim {
class HeadlessActor;
class HeadlessDungeonState;
}  // namespace quill::sim

namespace quill::client {

class GameWorldRoot;
class MinimapCache;
class PartyState;
class SoloWorld;

// The floor and tile a click-to-walk is heading for.
struct MinimapGoal {
  std::int64_t floorId = 0;
  std::int64_t x = 0;
  std::int64_t y = 0;
  bool operator==(const MinimapGoal&) const = default;
};

// The run's click-to-walk goal; both maps mark it and repaint when it changes.
class MinimapDestination : public engine::ChangeNotifier {
 public:
  [[nodiscard]] static MinimapDestination& instance();
  [[nodiscard]] const std::optional<MinimapGoal>& value() const { return _value; }
  // Notifies only on a change.
  void set(std::optional<MinimapGoal> goal);
  // The goal when it lies on that floor.
  [[nodiscard]] std::optional<MinimapGoal> on(std::int64_t floorId) const;

 private:
  std::optional<MinimapGoal> _value;
};

// The night event's monsters and bosses as the world last marked them for
// the hero, on one floor; tiles are flat pairs (column, row, ...). The lists
// come from the world, so they are bounded.
struct NightReignMapMarks {
  std::int64_t floorId = 0;
  std::vector<std::int64_t> tiles;
  std::vector<std::int64_t> bossTiles;
  bool operator==(const NightReignMapMarks&) const = default;
};
class NightReignMinimapMarks {
 public:
  static constexpr std::size_t kMaxValues = 4096;
  [[nodiscard]] static NightReignMinimapMarks& instance();
  void apply(std::int64_t floorId, std::vector<std::int64_t> tiles, std::vector<std::int64_t> bossTiles);
  void clear() { _marks.reset(); }
  // The marks on that floor; none when it has none.
  [[nodiscard]] std::optional<NightReignMapMarks> on(std::int64_t floorId) const;

 private:
  std::optional<NightReignMapMarks> _marks;
};

// One marker per stair of the floor's definition, in its order: a teleport
// for kind "teleport", else up or down by its direction.
[[nodiscard]] std::vector<WorldMapStairMarker> minimapStairMarkers(std::int64_t floorId);
// The same for a floor the world may have made for one run: a dungeon's
// floors stand in no definition, so their stairs are the world's own, read
// afresh (the boss floor's way up closes in the fight and its exit opens at
// the boss's death).
[[nodiscard]] std::vector<WorldMapStairMarker> minimapStairMarkers(std::int64_t floorId, const SoloWorld& world);
// The definition's name, else the snapshot's, else "Floor " and the id.
[[nodiscard]] std::string minimapFloorName(std::int64_t floorId, const MinimapCache& cache);
// The floors of the floor's land that stairs join to its surface, highest
// first, keeping the floor itself and those the cache has a picture of.
[[nodiscard]] std::vector<std::int64_t> minimapFloorStack(std::int64_t floorId, const MinimapCache& cache);

// The hero's tile; none without a hero.
[[nodiscard]] std::optional<std::pair<std::int64_t, std::int64_t>> minimapPlayerTile(const sim::HeadlessActor* hero);
[[nodiscard]] std::int64_t minimapPlayerLevel(const sim::HeadlessActor* hero);
// The hero's death marker while it lasts and lies on the floor.
[[nodiscard]] std::optional<sim::DeathMarker> collectDeathMapMarker(const sim::HeadlessActor* hero,
                                                                    std::int64_t floorId, std::int64_t nowEpochMs);
// The other members of the hero's party standing on the floor. Who belongs
// and who leads is the client's party state, which every road of play fills
// (a server's party is not in the client's copy of the world); where each
// stands is that copy, which holds the players the client sees.
[[nodiscard]] std::vector<MinimapPartyMarker> collectMinimapPartyMarkers(const PartyState& party,
                                                                         const sim::HeadlessDungeonState& world,
                                                                         std::int64_t floorId);

// Walks the hero to the tile of the shown floor: a hero that cannot (dead,
// in the air) or finds no way there gets the banner "There is no way", and
// the goal of a walk that this ended is forgotten. A walk started records
// the goal when the cache knows the current floor. True when a walk started.
bool minimapWalkTo(GameWorldRoot& root, std::int64_t x, std::int64_t y, const MinimapCache& cache,
                   MinimapDestination& destination);
inline constexpr const char* kNoWayText = "There is no way";

}  // namespace quill::client
