/*
 * Matches an offering of relics to a sigil recipe and carries out the binding on the actor's bag.
 * Both steps read lookup tables derived from the item catalog and shared behind a lock. Matching
 * adds up the relics by class but remembers what each row gives, and that row map is what apply
 * later spends. Since the bag is a separate input there, apply checks the rows and the room again
 * before its first change.
 */
#include "sim/forge/holy_forge_sigils.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <set>

#include "sim/items/inventory_grant.h"
#include "sim/items/inventory_snapshots.h"
#include "sim/items/item_stacking.h"
#include "sim/world/headless_actor.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::sim {
namespace {

struct SigilTables {
  std::map<std::int64_t, SigilRecipeDef> recipes;
  // The union of the inputs of all recipes, so a relic test need not walk them.
  std::set<std::int64_t> relics;
};

struct SigilCache {
  std::mutex lock;
  // Rebuilt when the catalog's generation moves, so a reload that keeps the
  // record count is read again too.
  std::uint64_t generation = 0;
  // Const and shared: a caller that holds the pointer keeps one consistent set while a rebuild
  // puts another in its place.
  std::shared_ptr<const SigilTables> tables;
};

// Returns the current tables, building them on first use or after a generation change. The lock is
// held through the build, so threads arriving together wait for one rebuild instead of each doing
// their own.
std::shared_ptr<const SigilTables> tables() {
  static SigilCache cache;
  const std::lock_guard guard(cache.lock);
  const std::uint64_t now = ItemBalanceData::generation();
  if (!cache.tables || cache.generation != now) {
    auto t = std::make_shared<SigilTables>();
    for (const auto& [id, entry] : ItemBalanceData::byId()) {
      // A recipe without inputs is left out, so no sigil can be bound from nothing.
      if (!entry.sigilRecipe || entry.sigilRecipe->inputs.empty()) continue;
      t->recipes.emplace(id, *entry.sigilRecipe);
      for (const auto& [relic, count] : entry.sigilRecipe->inputs) t->relics.insert(relic);
    }
    // Swapped in only when complete; if the build throws, the previous tables and generation stay.
    cache.tables = std::move(t);
    cache.generation = now;
  }
  return cache.tables;
}

}  // namespace

std::map<std::int64_t, SigilRecipeDef> HolyForgeSigils::recipes() {
  return tables()->recipes;
}

bool HolyForgeSigils::isRelic(std::int64_t classId) {
  return tables()->relics.contains(classId);
}

// Finds the sigil whose recipe equals these counts. Ids are tried in ascending order, so the
// lowest wins if two recipes ask for the same relics.
std::optional<std::int64_t> HolyForgeSigils::sigilFor(const std::map<std::int64_t, std::int64_t>& relicCounts) {
  if (relicCounts.empty()) return std::nullopt;
  for (const auto& [sigil, recipe] : tables()->recipes) {
    // Equal sizes plus every input found mean an exact match. For a recipe of two of relic 10 and
    // one of relic 11, an added relic 12 fails here, and three of relic 10 fail on the count
    // below.
    if (recipe.inputs.size() != relicCounts.size()) continue;
    const bool exact = std::all_of(recipe.inputs.begin(), recipe.inputs.end(), [&](const auto& input) {
      const auto it = relicCounts.find(input.first);
      return it != relicCounts.end() && it->second == input.second;
    });
    if (exact) return sigil;
  }
  return std::nullopt;
}

std::optional<HolyForgeRecipeMatch> HolyForgeSigils::match(const std::vector<ForgeIngredient>& ingredients) {
  const auto t = tables();
  if (t->recipes.empty()) return std::nullopt;
  std::map<std::int64_t, std::int64_t> counts;
  std::map<std::int64_t, std::int64_t> consumes;
  for (const ForgeIngredient& i : ingredients) {
    // One crafted item or non-relic rules out the whole offering, even if the rest would match.
    if (i.crafted || !t->relics.contains(i.itemClassId)) return std::nullopt;
    // Relics of one class may lie in several rows: 1 in row 3 and 2 in row 7 count as 3 for the
    // recipe, while each row keeps its own amount to spend.
    counts[i.itemClassId] += i.count;
    consumes[i.inventoryIndex] = i.count;
  }
  const auto sigil = sigilFor(counts);
  if (!sigil) return std::nullopt;
  HolyForgeRecipeMatch m;
  m.recipe = HolyForgeRecipeId::sigilBinding;
  m.resultClassId = *sigil;
  m.consumes = std::move(consumes);
  return m;
}

std::vector<SimEvent> HolyForgeSigils::apply(const std::string& actorId, HeadlessActor& actor,
                                             HeadlessDungeonState& world, const HolyForgeRecipeMatch& match) {
  const auto t = tables();
  if (match.recipe != HolyForgeRecipeId::sigilBinding || !t->recipes.contains(match.resultClassId)) return {};
  std::vector<HeadlessInventoryEntry>& bag = actor.inventory;
  std::int64_t emptied = 0;
  for (const auto& [row, units] : match.consumes) {
    if (row < 0 || row >= static_cast<std::int64_t>(bag.size()) || units < 1) return {};
    const HeadlessInventoryEntry& e = bag[static_cast<std::size_t>(row)];
    if (!t->relics.contains(e.itemClassId) || e.count < units) return {};
    // Rows that will be used up free their place for the sigil.
    if (e.count == units) ++emptied;
  }
  const std::int64_t sigil = match.resultClassId;
  bool room = false;
  if (headlessStackableItem(sigil)) {
    for (std::size_t i = 0; i < bag.size() && !room; ++i) {
      // A row about to be spent is no home for the sigil, as it may be gone by the time of the
      // grant.
      room = bag[i].itemClassId == sigil && !match.consumes.contains(static_cast<std::int64_t>(i));
    }
  }
  // With 20 of 20 rows taken and one emptied, 19 is below the capacity and the sigil fits.
  if (!room) room = static_cast<std::int64_t>(bag.size()) - emptied < world.bagCapacity(actor);
  if (!room) return {};
  // Highest row first, so an erase does not move the rows still to be spent.
  for (auto it = match.consumes.rbegin(); it != match.consumes.rend(); ++it) {
    HeadlessInventoryEntry& e = bag[static_cast<std::size_t>(it->first)];
    e.count -= it->second;
    if (e.count < 1) bag.erase(bag.begin() + it->first);
  }
  // Granted after spending, because the room found above may be a row that the relics have just
  // left.
  applyBagItemGrant(bag, 1, &headlessStackableItem, sigil, BagGrantFields{.random = &world.random()});
  HolyForgeRiteEvent e;
  e.actorId = actorId;
  e.rite = std::string(holyForgeRecipeName(HolyForgeRecipeId::sigilBinding));
  e.success = true;
  e.itemClassId = sigil;
  // Searched from the end, so with several rows of this sigil the event carries the last one's
  // instance id.
  for (auto row = bag.rbegin(); row != bag.rend(); ++row) {
    if (row->itemClassId == sigil) {
      e.itemInstanceId = row->itemInstanceId;
      break;
    }
  }
  return {SimEvent(std::move(e)), SimEvent(equipmentChangedEventFor(actorId, actor))};
}

}  // namespace quill::sim
