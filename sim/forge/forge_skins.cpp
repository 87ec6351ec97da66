/*
 * Sorts item looks into lines, one per craft class, armour subclass and gear group, and lets boss
 * kills unlock them. A look's position in its line is its rank; rank 0 is free, and higher ranks
 * map to a rarity that sets unlock chance, bonus and crafting cost. A kill picks one line that
 * still has a locked look and tries its lowest locked rank. Lines and boss health medians are
 * built on first need and cached until the item or creature catalog's generation changes, so
 * pointers to lines must not be kept across a catalog change.
 */
#include "sim/forge/forge_skins.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "imports/creature_balance.h"
#include "imports/item_balance.h"
#include "sim/core/numbers.h"
#include "sim/core/random.h"
#include "sim/forge/forge_costs.h"
#include "sim/forge/forge_crafting.h"
#include "sim/items/item_class_lookups.h"
#include "sim/protocol/messages_forge.h"
#include "sim/world/headless_actor.h"

namespace quill::sim {
namespace {

// This table and the ones down to `kGoldFactor` are indexed by the numeric value of the rarity, so
// a new or reordered rarity needs all of them changed together.
constexpr double kUnlockChance[] = {0, 0.5, 0.3, 0.15, 0.06};
constexpr std::int64_t kBonusPercent[] = {0, 5, 10, 15, 30};
constexpr double kMaterialFactor[] = {1.0, 1.25, 1.5, 2.0, 2.5};
constexpr std::int64_t kEssences[] = {0, 1, 2, 3, 5};
constexpr std::int64_t kSoulShardFactor[] = {0, 0, 1, 2, 3};
constexpr double kGoldFactor[] = {1.0, 1.5, 2.0, 3.0, 4.0};


std::size_t ordinal(ForgeSkinRarity r) {
  return static_cast<std::size_t>(r);
}

// Rounding up means a fraction is charged as a whole unit: 3 times 1.25 is 3.75 and costs 4.
std::int64_t ceilToInt(double v) {
  return saturatingInt(std::ceil(v));
}

// Lines whose looks the table holds exactly take its order.
const std::map<std::string, std::vector<std::int64_t>>& curatedOrders() {
  // Keys have the form that `ForgeSkinLine::key` builds. A row counts only while its ids are the
  // same set as the built line, so a catalog change that alters the line brings back the order by
  // strength.
  static const std::map<std::string, std::vector<std::int64_t>> rows = {
      {"light:1", {9427, 9404, 9410}},
      {"light:7", {9421, 9422, 9426, 9431, 11019}},
      {"armor:8", {9522, 9513, 9507, 9496, 9497, 9499, 9498, 9501, 9500, 11040}},
      {"heavy:2", {9537, 9536, 9530}},
      {"helmet.light:7", {12010, 12009, 12008}},
      {"helmet.heavy:4", {12044, 12046, 12045}},
      {"trousers.heavy:7", {12150, 12149, 12148}},
      {"boots.armor:7", {12228, 12230, 12229}},
  };
  return rows;
}

// Weaker first: real items before look-only ones, then by progression
// group, by the sum of their stats, by id.
bool weaker(std::int64_t a, std::int64_t b) {
  const ItemBalanceEntry* x = ItemBalanceData::entryFor(a);
  const ItemBalanceEntry* y = ItemBalanceData::entryFor(b);
  if (x == nullptr || y == nullptr) return a < b;
  if (x->unused != y->unused) return !x->unused;
  if (x->group != y->group) return x->group < y->group;
  const std::int64_t sx = x->damage + x->armor + x->regenHpPerTick + x->regenManaPerTick;
  const std::int64_t sy = y->damage + y->armor + y->regenHpPerTick + y->regenManaPerTick;
  if (sx != sy) return sx < sy;
  // The id settles ties, so looks with equal stats get the same ranks whatever order they arrived
  // in.
  return a < b;
}

// Rebuilt whenever the item catalog changed, whatever its entry count.
struct LineCache {
  std::uint64_t generation = 0;
  std::vector<ForgeSkinLine> lines;
  // Holds positions in `lines`, so the two must be rebuilt together and the lines must not be
  // reordered afterwards.
  std::map<std::string, std::size_t> byKey;
};

LineCache& lineCache() {
  static LineCache c;
  return c;
}

// These classes get a separate line for each armour subclass; the others have one line per group.
bool isPieceClass(const ForgeCraftClass& c) {
  return c.key == "helmet" || c.key == "trousers" || c.key == "boots";
}

std::vector<std::int64_t> looksOfGroup(const std::vector<std::pair<std::int64_t, std::int64_t>>& map,
                                       std::int64_t group, std::optional<ArmorSubclass> subclass) {
  std::vector<std::int64_t> out;
  for (const auto& [id, g] : map) {
    if (g != group) continue;
    if (subclass) {
      const std::optional<ArmorSubclass> own = ForgeCrafting::pieceSubclassOf(id);
      // A look with no subclass of its own passes the filter, so it can stand in the light, armor
      // and heavy lines alike.
      if (own && *own != *subclass) continue;
    }
    out.push_back(id);
  }
  return out;
}

// Both containers are emptied first, since a rebuild reuses the same cache object.
void build(LineCache& c) {
  c.lines.clear();
  c.byKey.clear();
  for (const ForgeCraftClass& craftClass : ForgeCraftClass::values()) {
    const auto& map = ForgeCrafting::lookGroups(craftClass);
    std::vector<std::optional<ArmorSubclass>> subclasses;
    if (isPieceClass(craftClass)) {
      subclasses = {ArmorSubclass::light, ArmorSubclass::armor, ArmorSubclass::heavy};
    } else {
      subclasses = {std::nullopt};
    }
    for (const std::optional<ArmorSubclass> subclass : subclasses) {
      for (std::int64_t group = 1; group <= 8; ++group) {
        std::vector<std::int64_t> looks = looksOfGroup(map, group, subclass);
        // A group without looks of its own gets no line, even where lower groups would have some
        // to lend.
        if (looks.empty()) continue;
        // A piece line short of three looks borrows the strongest of the
        // groups below.
        for (std::int64_t below = group - 1; subclass && looks.size() < 3 && below >= 1; --below) {
          // Goes down one group at a time and stops at three. A line with one look in group 4
          // takes the two strongest of group 3, and reaches group 2 only if group 3 had fewer than
          // two.
          std::vector<std::int64_t> more = looksOfGroup(map, below, subclass);
          // The swapped arguments sort strongest first, so the looks borrowed are the best of that
          // group.
          std::sort(more.begin(), more.end(), [](std::int64_t a, std::int64_t b) { return weaker(b, a); });
          for (const std::int64_t id : more) {
            if (looks.size() >= 3) break;
            looks.push_back(id);
          }
        }
        // Borrowed looks are ranked together with the line's own, so one of them can become rank
        // 0, the free look.
        std::sort(looks.begin(), looks.end(), weaker);
        ForgeSkinLine line{.craftClass = &craftClass, .subclass = subclass, .group = group, .itemIds = looks};
        if (const auto it = curatedOrders().find(line.key()); it != curatedOrders().end()) {
          std::vector<std::int64_t> a = it->second;
          std::vector<std::int64_t> b = looks;
          std::sort(a.begin(), a.end());
          std::sort(b.begin(), b.end());
          // Sorted copies are compared, so the curated row may differ in order but not in content.
          // If it differs in content, the order by strength stays.
          if (a == b) line.itemIds = it->second;
        }
        c.lines.push_back(std::move(line));
      }
    }
  }
  // The index is filled after the last line is in place, when positions and keys are final.
  for (std::size_t i = 0; i < c.lines.size(); ++i) c.byKey.emplace(c.lines[i].key(), i);
}

struct MedianCache {
  std::uint64_t generation = 0;
  std::map<std::int64_t, double> byGroup;
};

MedianCache& medianCache() {
  static MedianCache c;
  return c;
}

}  // namespace

// Gives the class key alone, or class and subclass as in "helmet.light". A line without a class
// contributes an empty class part.
std::string ForgeSkinLine::classKey() const {
  std::string out = craftClass != nullptr ? std::string(craftClass->key) : std::string();
  if (subclass) out += "." + std::string(armorSubclassName(*subclass));
  return out;
}

std::string ForgeSkinLine::key() const {
  return classKey() + ":" + std::to_string(group);
}

// Ranks count from 0, and -1 means the look is not in this line. Callers must tell the two apart,
// because rank 0 is the free look.
std::int64_t ForgeSkinLine::rankOf(std::int64_t itemClassId) const {
  const auto it = std::find(itemIds.begin(), itemIds.end(), itemClassId);
  return it == itemIds.end() ? -1 : static_cast<std::int64_t>(it - itemIds.begin());
}

ForgeSkinRarity ForgeSkinLine::rarityAt(std::int64_t rank) const {
  // The highest rank is one less than the number of looks: four looks have ranks 0 to 3.
  return ForgeSkins::rarityFor(rank, static_cast<std::int64_t>(itemIds.size()) - 1);
}

const std::vector<ForgeSkinLine>& ForgeSkins::lines() {
  LineCache& c = lineCache();
  // The generation is compared rather than the entry count, so replaced items also cause a
  // rebuild. The same vector is refilled, which leaves earlier pointers into it stale.
  if (const std::uint64_t generation = ItemBalanceData::generation(); c.generation != generation) {
    c.generation = generation;
    build(c);
  }
  return c.lines;
}

const ForgeSkinLine* ForgeSkins::lineByKey(const std::string& key) {
  // `lines()` must run before `byKey` is read, because it is what brings the cache up to date.
  const std::vector<ForgeSkinLine>& all = lines();
  const LineCache& c = lineCache();
  const auto it = c.byKey.find(key);
  return it == c.byKey.end() ? nullptr : &all[it->second];
}

std::vector<const ForgeSkinLine*> ForgeSkins::linesOfGroup(std::int64_t gearGroup) {
  std::vector<const ForgeSkinLine*> out;
  for (const ForgeSkinLine& line : lines()) {
    if (line.group == gearGroup) out.push_back(&line);
  }
  return out;
}

// Has to compose the key exactly as `ForgeSkinLine::key` does. A helmet, trousers or boots item
// without a subclass yields a key like "helmet:4", which matches no line and gives null.
const ForgeSkinLine* ForgeSkins::lineFor(std::int64_t itemClassId) {
  const ForgeCraftClass* craftClass = ForgeCrafting::craftClassOf(itemClassId);
  const std::int64_t group = GearTiers::groupOf(itemClassId);
  if (craftClass == nullptr || group < 1) return nullptr;
  std::string key(craftClass->key);
  if (isPieceClass(*craftClass)) {
    const std::optional<ArmorSubclass> subclass = ForgeCrafting::pieceSubclassOf(itemClassId);
    if (subclass) key += "." + std::string(armorSubclassName(*subclass));
  }
  return lineByKey(key + ":" + std::to_string(group));
}

// Returns 0 when the item has no line.
std::int64_t ForgeSkins::defaultLook(std::int64_t itemClassId) {
  const ForgeSkinLine* line = lineFor(itemClassId);
  return line != nullptr && !line->itemIds.empty() ? line->itemIds.front() : 0;
}

ForgeSkinRarity ForgeSkins::rarityOf(std::int64_t templateClassId, std::int64_t lookId) {
  const ForgeSkinLine* line = lineFor(templateClassId);
  if (line == nullptr) return ForgeSkinRarity::common;
  const std::int64_t rank = line->rankOf(lookId);
  // Both the free look at rank 0 and a look outside the line, at -1, count as common.
  return rank > 0 ? line->rarityAt(rank) : ForgeSkinRarity::common;
}

ForgeSkinRarity ForgeSkins::rarityFor(std::int64_t rank, std::int64_t highestRank) {
  if (rank < 1 || highestRank < 1) return ForgeSkinRarity::common;
  // With a single unlockable look the formula below would give ceil(4 * 1 / 1) = 4, the top step,
  // so this case is set to rare instead.
  if (highestRank == 1) return ForgeSkinRarity::rare;
  // Spreads the ranks over steps 1 to 4, with the last rank on step 4. For a highest rank of 9,
  // rank 1 gives ceil(0.44) = 1, rank 3 gives ceil(1.33) = 2 and rank 9 gives 4. For a highest
  // rank of 2, the steps are 2 and 4.
  const auto step =
      static_cast<std::int64_t>(std::ceil(4.0 * static_cast<double>(rank) / static_cast<double>(highestRank)));
  return static_cast<ForgeSkinRarity>(std::clamp<std::int64_t>(step, 1, 4));
}

// A look outside the line is locked whatever the set holds, while rank 0 is open without an entry
// in the set.
bool ForgeSkins::isUnlocked(const std::set<std::int64_t>& unlocked, const ForgeSkinLine& line, std::int64_t lookId) {
  const std::int64_t rank = line.rankOf(lookId);
  if (rank < 0) return false;
  return rank == 0 || unlocked.contains(line.skinKeyOf(lookId));
}

std::int64_t ForgeSkins::unlockableCount() {
  std::int64_t n = 0;
  // One is taken off for the free look. `build` stores no empty line, so the difference stays at 0
  // or above.
  for (const ForgeSkinLine& line : lines()) n += static_cast<std::int64_t>(line.itemIds.size()) - 1;
  return n;
}

std::int64_t ForgeSkins::unlockedIn(const ForgeSkinLine& line, const std::set<std::int64_t>& unlocked) {
  std::int64_t n = 0;
  // Starts at 1 so that the free look is not counted, in step with `unlockableCount`.
  for (std::size_t i = 1; i < line.itemIds.size(); ++i) n += unlocked.contains(line.skinKeyOf(line.itemIds[i]));
  return n;
}

double ForgeSkins::chanceFor(ForgeSkinRarity rarity, double multiplier) {
  const double c = kUnlockChance[static_cast<std::size_t>(rarity)] * multiplier;
  // A chance of 0.5 times 2.5 is 1.25 and becomes 1. An infinite product also counts as 1, while
  // NaN, as from 0 times infinity, fails the comparison and gives 0.
  return std::isfinite(c) ? std::clamp(c, 0.0, 1.0) : (c > 0 ? 1.0 : 0.0);
}

std::int64_t ForgeSkins::bonusPercent(ForgeSkinRarity rarity) {
  return kBonusPercent[static_cast<std::size_t>(rarity)];
}

// Raises a base recipe by rarity. At rarity value 2, 10 minerals become 15, 1000 gold becomes
// 2000, and each of the three lands adds 2 essences.
ForgeCost ForgeSkins::cost(const ForgeCost& base, std::int64_t gearGroup, ForgeSkinRarity rarity) {
  if (rarity == ForgeSkinRarity::common) return base;
  const std::size_t r = ordinal(rarity);
  const std::int64_t group = std::clamp<std::int64_t>(gearGroup, 1, 8);
  // Two neighbouring groups share a band: 1 and 2 give 1, 5 and 6 give 3, 7 and 8 give 4.
  const std::int64_t band = (group + 1) / 2;
  OrderedMap<std::int64_t, std::int64_t> materials;
  for (const auto& [id, count] : base.materials()) {
    // Only minerals and common materials grow with rarity; other ingredients keep their base
    // count.
    const bool grows = GearTiers::isMineral(id) || ForgeCosts::isCommonMaterialId(id);
    materials.insert_or_assign(id, grows ? ceilToInt(static_cast<double>(count) * kMaterialFactor[r]) : count);
  }
  for (const ForgeLand land : {ForgeLand::mainland, ForgeLand::kemet, ForgeLand::niflheim}) {
    const std::int64_t essence = ForgeCosts::essenceId(land, band);
    const std::int64_t* had = materials.get(essence);
    // Essences come on top of any the recipe already asks for, so the old count is read before it
    // is overwritten.
    materials.insert_or_assign(essence, saturatingAdd(had != nullptr ? *had : 0, kEssences[r]));
  }
  const std::int64_t shards = GearTiers::topProgressionGroupOf(group) * kSoulShardFactor[r];
  // The shard count replaces the one from the base recipe. Where the factor is 0, the base count
  // is left as it was.
  if (shards > 0) materials.insert_or_assign(ForgeCost::kSoulShardItemClassId, shards);
  const std::int64_t gold = ceilToInt(static_cast<double>(base.gold()) * kGoldFactor[r]);
  return ForgeCost(gold, 0, std::move(materials));
}

// Returns a rank, not an item id. The first gap counts, so a locked rank 1 comes before rank 3
// even when rank 2 is already open.
std::optional<std::int64_t> ForgeSkins::nextLocked(const ForgeSkinLine& line, const std::set<std::int64_t>& unlocked) {
  for (std::size_t rank = 1; rank < line.itemIds.size(); ++rank) {
    if (!unlocked.contains(line.skinKeyOf(line.itemIds[rank]))) return static_cast<std::int64_t>(rank);
  }
  return std::nullopt;
}

// Only reports the key that was won; the caller has to add it to the unlocked set.
std::optional<std::int64_t> ForgeSkins::rollUnlock(std::int64_t creatureGroup, Random& random,
                                                   const std::set<std::int64_t>& unlocked, double multiplier) {
  const std::int64_t gearGroup = GearTiers::groupForProgressionGroup(creatureGroup);
  if (gearGroup <= 0) return std::nullopt;
  std::vector<const ForgeSkinLine*> candidates;
  for (const ForgeSkinLine* line : linesOfGroup(gearGroup)) {
    // Completed lines are left out, so a pick does not fall on a line with nothing left to win.
    if (nextLocked(*line, unlocked)) candidates.push_back(line);
  }
  // Leaves before a random number is drawn, so a player with everything unlocked does not advance
  // the random sequence.
  if (candidates.empty()) return std::nullopt;
  const std::int64_t pick = std::clamp<std::int64_t>(random.nextInt(static_cast<std::int64_t>(candidates.size())), 0,
                                                     static_cast<std::int64_t>(candidates.size()) - 1);
  const ForgeSkinLine& line = *candidates[static_cast<std::size_t>(pick)];
  // The value is present, because only lines with a locked look became candidates and the set has
  // not changed since.
  const std::int64_t rank = *nextLocked(line, unlocked);
  // A draw equal to the chance loses, so a chance of 0 fails even on a draw of 0.
  if (random.nextDouble() >= chanceFor(line.rarityAt(rank), multiplier)) return std::nullopt;
  return line.skinKeyOf(line.itemIds[static_cast<std::size_t>(rank)]);
}

double ForgeSkins::bossMultiplier(const CreatureBalanceEntry* creature, bool summoned) {
  if (creature == nullptr || !creature->group || *creature->group <= 0) return 1;
  double m = 1;
  for (const auto& [id, value] : ForgeSkins::kBossMultiplierOverrides) {
    // An override can only raise the multiplier; values of 1 or less are ignored.
    if (id == creature->id && value > 1) m = value;
  }
  // Champions keep just their override and skip the boosts below.
  if (creature->champion) return m;
  // The boosts do not multiply, the largest one wins: a summoned named boss gets 2.5, not 5.
  if (summoned || !creature->riteGroups.empty()) m = std::max(m, 2.5);
  if (creature->namedBoss) m = std::max(m, 2.0);
  const double median = medianBossHp(*creature->group);
  // With a median of 40000, a boss of 60000 hp or more qualifies. A median of 0 means the group
  // has no known bosses, and the test is skipped.
  if (median > 0 && static_cast<double>(creature->hp) >= 1.5 * median) m = std::max(m, 2.0);
  return m;
}

double ForgeSkins::medianBossHp(std::int64_t creatureGroup) {
  MedianCache& c = medianCache();
  if (const std::uint64_t generation = CreatureBalanceData::generation(); c.generation != generation) {
    c.generation = generation;
    c.byGroup.clear();
    std::map<std::int64_t, std::vector<std::int64_t>> health;
    for (const auto& [id, entry] : CreatureBalanceData::byId()) {
      // Only bosses with a group enter the median, so ordinary creatures do not pull it down.
      if (entry.role == CreatureProgressionRole::boss && entry.group) health[*entry.group].push_back(entry.hp);
    }
    for (auto& [group, hp] : health) {
      std::sort(hp.begin(), hp.end());
      const std::size_t n = hp.size();
      // An even count takes the mean of the middle two: 100, 200, 400 and 500 give 300. Each list
      // has at least one value, since a group appears here only when a boss is added.
      c.byGroup[group] = n % 2 == 1 ? static_cast<double>(hp[n / 2])
                                    : (static_cast<double>(hp[n / 2 - 1]) + static_cast<double>(hp[n / 2])) / 2.0;
    }
  }
  const auto it = c.byGroup.find(creatureGroup);
  return it == c.byGroup.end() ? 0.0 : it->second;
}

std::vector<ForgeSkinsEvent> ForgeSkinAuthority::rollBossKill(HeadlessActor& actor,
                                                              const CreatureBalanceEntry* creature, Random& random,
                                                              bool summoned) {
  std::vector<ForgeSkinsEvent> events;
  if (creature == nullptr || !creature->group || *creature->group < 1) return events;
  const double multiplier = ForgeSkins::bossMultiplier(creature, summoned);
  for (int roll = 0; roll < 2; ++roll) {
    const std::optional<std::int64_t> key =
        ForgeSkins::rollUnlock(*creature->group, random, actor.forgeSkins, multiplier);
    if (!key) continue;
    // The key goes in before the next roll, so the second roll cannot win the same look and may
    // reach the next rank of the same line.
    actor.forgeSkins.insert(*key);
    // Built after the insert, so each event lists the unlocked looks as they stand after its own
    // win.
    events.push_back(skinsEvent(actor, *key));
  }
  return events;
}

ForgeSkinsEvent ForgeSkinAuthority::skinsEvent(const HeadlessActor& actor, std::int64_t unlocked) {
  // A set is kept in ascending order already.
  return ForgeSkinsEvent{actor.id, {actor.forgeSkins.begin(), actor.forgeSkins.end()}, unlocked};
}

}  // namespace quill::sim
