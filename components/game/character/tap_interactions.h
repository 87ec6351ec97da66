#pragma once
// What a tap on the world means: the interactive object at the tapped tile
// (a door, a stash, an altar, a sign, the holy forge) or plain ground, and
// what the hero does about it once it has walked there.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quill::sim {
class HeadlessDungeonState;
struct OfferAltair;
struct SummonAltair;
}  // namespace quill::sim

namespace quill::client {

enum class TapTargetKind { door, stash, offerAltar, summonAltar, sign, holyForge, ground };

// One bag row as the altar offer reads it.
struct HeadlessInventoryEntryView {
  std::int64_t itemClassId = 0;
  std::int64_t count = 0;
};

struct TapTarget {
  TapTargetKind kind = TapTargetKind::ground;
  // The object's own tile: a door tapped on its upper half is the tile below.
  std::int64_t x = 0;
  std::int64_t y = 0;
  bool operator==(const TapTarget&) const = default;
};

// The first match in this order: a door at the tile, else at the tile below
// it; a stash; an offer altar and a summon altar of the world's altar lists
// (an altar tile the lists do not hold is no altar); a sign; the forge block
// of the city; else the ground.
[[nodiscard]] TapTarget resolveTapTarget(const sim::HeadlessDungeonState& world, std::int64_t floorId, std::int64_t x,
                                         std::int64_t y);

[[nodiscard]] const sim::OfferAltair* offerAltarAt(const sim::HeadlessDungeonState& world, std::int64_t floorId,
                                                   std::int64_t x, std::int64_t y);
[[nodiscard]] const sim::SummonAltair* summonAltarAt(const sim::HeadlessDungeonState& world, std::int64_t floorId,
                                                     std::int64_t x, std::int64_t y);

// The items an altar asks, offerings first, then keys, by name and joined by
// " + "; an item the catalog does not know is "item " and its id.
[[nodiscard]] std::string altarItemNames(const std::vector<std::int64_t>& offerings,
                                         const std::vector<std::int64_t>& keys);

// The bag positions that give the asked items, one for each (a stack
// gives as many as it holds), first rows first; none when the bag lacks one.
[[nodiscard]] std::optional<std::vector<std::int64_t>> bagRowsOffering(
    const std::vector<HeadlessInventoryEntryView>& bag, const std::vector<std::int64_t>& asked);

// The hero is near the holy forge on the city floor within 3 tiles of its block.
[[nodiscard]] bool nearHolyForge(std::int64_t floorId, std::int64_t x, std::int64_t y);

// The panels a tap opens once the hero stands by the object; the game view
// installs those it has. Without one the hero says what stands there.
struct InteractionPanels {
  std::function<void(std::int64_t floorId, std::int64_t x, std::int64_t y)> openStash;
  std::function<void(const sim::OfferAltair&)> openOfferAltar;
  std::function<void(const sim::SummonAltair&)> openSummonAltar;
  std::function<void()> openHolyForge;
};

}  // namespace quill::client
