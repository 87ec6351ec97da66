/*
 * Sorts a tapped tile into a typed target and turns an altar's demands into bag rows and readable
 * text. The two altar lookups search the world's per-floor lists and return pointers into them, so
 * a result is good only while that list stays unchanged. resolveTapTarget uses those lookups
 * merely to test for presence; code that needs the altar itself looks it up again by the returned
 * tile.
 */
#include "components/game/character/tap_interactions.h"

#include <algorithm>

#include "imports/item_catalog.h"
#include "sim/items/altar_records.h"
#include "sim/map/floor_ids.h"
#include "sim/map/map_signs.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::client {

const sim::OfferAltair* offerAltarAt(const sim::HeadlessDungeonState& world, std::int64_t floorId, std::int64_t x,
                                     std::int64_t y) {
  // A floor without altars may have no list at all, which reads as no altar here.
  const std::vector<sim::OfferAltair>* altars = world.offerAltairsByFloor.get(floorId);
  if (altars == nullptr) return nullptr;
  const auto it =
      std::find_if(altars->begin(), altars->end(), [&](const sim::OfferAltair& a) { return a.x == x && a.y == y; });
  return it == altars->end() ? nullptr : &*it;
}

const sim::SummonAltair* summonAltarAt(const sim::HeadlessDungeonState& world, std::int64_t floorId, std::int64_t x,
                                       std::int64_t y) {
  const std::vector<sim::SummonAltair>* altars = world.summonAltairsByFloor.get(floorId);
  if (altars == nullptr) return nullptr;
  const auto it =
      std::find_if(altars->begin(), altars->end(), [&](const sim::SummonAltair& a) { return a.x == x && a.y == y; });
  return it == altars->end() ? nullptr : &*it;
}

std::optional<std::vector<std::int64_t>> bagRowsOffering(const std::vector<HeadlessInventoryEntryView>& bag,
                                                         const std::vector<std::int64_t>& asked) {
  // Units taken so far from each row, so a stack can serve several demands while the bag itself
  // stays untouched. With rows (id 5, count 2) and (id 5, count 1), asking 5, 5, 5 gives rows 0,
  // 0, 1; a fourth 5 gives none. Asking for nothing gives an empty list, not none.
  std::vector<std::int64_t> used(bag.size(), 0);
  std::vector<std::int64_t> rows;
  rows.reserve(asked.size());
  for (const std::int64_t id : asked) {
    std::size_t row = 0;
    while (row < bag.size() && (bag[row].itemClassId != id || used[row] >= bag[row].count)) ++row;
    // One demand that cannot be met refuses the whole offer; no partial list is returned.
    if (row == bag.size()) return std::nullopt;
    ++used[row];
    rows.push_back(static_cast<std::int64_t>(row));
  }
  return rows;
}

bool nearHolyForge(std::int64_t floorId, std::int64_t x, std::int64_t y) {
  return floorId == sim::kCityFloorId && sim::CityOutdoors::isNearHolyForge(x, y);
}

TapTarget resolveTapTarget(const sim::HeadlessDungeonState& world, std::int64_t floorId, std::int64_t x,
                           std::int64_t y) {
  // A door is drawn two tiles tall: a tap on its upper half means the door below.
  if (world.doorGidAt(floorId, x, y) != 0) return {TapTargetKind::door, x, y};
  // Comes before the other objects, so a stash or sign on the tile directly above a door gives way
  // to the door. A tap at (10, 4) with a door at (10, 5) yields (10, 5).
  if (world.doorGidAt(floorId, x, y + 1) != 0) return {TapTargetKind::door, x, y + 1};
  if (world.stashGidAt(floorId, x, y) != 0) return {TapTargetKind::stash, x, y};
  if (offerAltarAt(world, floorId, x, y) != nullptr) return {TapTargetKind::offerAltar, x, y};
  if (summonAltarAt(world, floorId, x, y) != nullptr) return {TapTargetKind::summonAltar, x, y};
  if (const std::vector<sim::MapSign>* signs = world.signsByFloor.get(floorId);
      signs != nullptr &&
      std::any_of(signs->begin(), signs->end(), [&](const sim::MapSign& s) { return s.x == x && s.y == y; })) {
    return {TapTargetKind::sign, x, y};
  }
  // Both ends of the block are inclusive, and the target keeps the tapped tile rather than one
  // fixed tile for the forge.
  if (floorId == sim::kCityFloorId && x >= sim::CityOutdoors::kForgeMinX && x <= sim::CityOutdoors::kForgeMaxX &&
      y >= sim::CityOutdoors::kForgeMinY && y <= sim::CityOutdoors::kForgeMaxY) {
    return {TapTargetKind::holyForge, x, y};
  }
  return {TapTargetKind::ground, x, y};
}

std::string altarItemNames(const std::vector<std::int64_t>& offerings, const std::vector<std::int64_t>& keys) {
  std::string out;
  const auto add = [&out](std::int64_t id) {
    // The separator goes before every name but the first, also where the offerings end and the
    // keys begin.
    if (!out.empty()) out += " + ";
    const sim::ItemData* item = sim::ItemImport::byId(id);
    out += item != nullptr && !item->name.empty() ? item->name : "item " + std::to_string(id);
  };
  for (const std::int64_t id : offerings) add(id);
  for (const std::int64_t id : keys) add(id);
  return out;
}

}  // namespace quill::client
