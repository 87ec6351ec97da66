/*
 * Sells rolls at a gambling table for gold and pays each prize into the actor's bag. A roll checks
 * level, gold and the daily cap, draws a prize from the world's loot random, and makes sure the
 * prize fits before anything is charged. Two pity counters and the daily count live in the actor's
 * story flags and are read before the draw and written after the grant. A long enough run without
 * the better tiers forces one. Every answer for a known actor, refusals included, carries a line
 * of text for the player.
 */
#include "sim/items/gamble_authority.h"

#include "sim/core/numbers.h"
#include "sim/items/inventory_snapshots.h"
#include "sim/items/item_class_lookups.h"
#include "sim/items/loot_rolls.h"
#include "sim/protocol/messages_quest.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::sim {
namespace {

// A missing flag or one holding another type reads as 0, so a new actor needs no setup.
std::int64_t intFlag(const StoryFlags& flags, const char* name) {
  const StoryFlagValue* v = flags.get(name);
  return v != nullptr && std::holds_alternative<std::int64_t>(*v) ? std::get<std::int64_t>(*v) : 0;
}

// Zero is stored as no flag at all, which intFlag reads back as 0.
void setOrClear(StoryFlags& flags, const char* name, std::int64_t value) {
  if (value > 0) {
    flags.insert_or_assign(name, value);
  } else {
    flags.erase(name);
  }
}

std::int64_t utcDay(const HeadlessDungeonState& world) {
  // Whole days of 86,400,000 milliseconds since the clock's zero, so every actor's count turns
  // over at the same moment.
  return floorDiv(world.clock().nowMillis(), 86'400'000);
}

// Weights of the tiers for a roll without pity, out of 100.
constexpr std::int64_t kWeights[] = {55, 25, 10, 7, 3};

}  // namespace

std::int64_t GambleState::pityMaterials(const StoryFlags& flags) {
  return intFlag(flags, kPityMaterialsFlag);
}
std::int64_t GambleState::pityUnique(const StoryFlags& flags) {
  return intFlag(flags, kPityUniqueFlag);
}

std::int64_t GambleState::rollsOn(const StoryFlags& flags, std::int64_t day) {
  // Nothing resets the count at midnight: a count saved under another day simply reads as 0. Four
  // rolls on day 100 are no rolls on day 101.
  return intFlag(flags, kDayFlag) == day ? intFlag(flags, kRollsFlag) : 0;
}

void GambleState::write(StoryFlags& flags, std::int64_t pityMaterials, std::int64_t pityUnique) {
  setOrClear(flags, kPityMaterialsFlag, pityMaterials);
  setOrClear(flags, kPityUniqueFlag, pityUnique);
}

void GambleState::writeRolls(StoryFlags& flags, std::int64_t day, std::int64_t rolls) {
  // Day and count are written together, since the count means nothing without the day it belongs
  // to.
  flags.insert_or_assign(kDayFlag, day);
  flags.insert_or_assign(kRollsFlag, rolls);
}

const char* GambleAuthority::tierName(GambleTier tier) noexcept {
  // Indexed by the tier's numeric value, so the names must stay in the order of the enum; the
  // labels and weights depend on the same order.
  static constexpr const char* kNames[] = {"consolation", "materials", "passiveScroll", "soulShards", "unique"};
  return kNames[static_cast<std::size_t>(tier)];
}

const char* GambleAuthority::tierLabel(GambleTier tier) noexcept {
  static constexpr const char* kLabels[] = {"Consolation", "Materials", "Passive scroll", "Soul shards", "Unique item"};
  return kLabels[static_cast<std::size_t>(tier)];
}

GamblePrize GambleAuthority::rollPrize(HeadlessDungeonState& world, const GambleSpec& spec, std::int64_t pityMaterials,
                                       std::int64_t pityUnique) {
  Random& random = world.lootRandom();
  GambleTier tier = GambleTier::consolation;
  // The counter holds earlier rolls without a reset, so adding 1 includes this one. At the limit
  // the tier is fixed and no weighted draw is made.
  if (pityUnique + 1 >= kUniquePityRolls) {
    tier = GambleTier::unique;
  } else {
    std::int64_t pick = random.nextInt(100);
    for (std::size_t i = 0; i < std::size(kWeights); ++i) {
      // Each step takes off the weight it passes. A pick of 62 fails against 55, leaves 7, and 7
      // is below 25, so it means materials. The weights sum to 100, so every pick from 0 to 99
      // finds a tier.
      if (pick < kWeights[i]) {
        tier = static_cast<GambleTier>(i);
        break;
      }
      pick -= kWeights[i];
    }
    // Materials pity lifts only a consolation; a better tier already drawn is kept.
    if (tier == GambleTier::consolation && pityMaterials + 1 >= kMaterialsPityRolls) tier = GambleTier::materials;
  }
  const std::int64_t gearGroup = std::max<std::int64_t>(1, GearTiers::groupForProgressionGroup(spec.itemGroup));
  if (tier == GambleTier::unique) {
    const std::vector<std::int64_t> pool = itemIdsInGroupPool(spec.itemGroup, true);
    if (!pool.empty()) {
      return {tier, pool[static_cast<std::size_t>(random.nextInt(static_cast<std::int64_t>(pool.size())))], 1};
    }
    // The prize is then reported as soul shards, so the caller handles its pity as shards and not
    // as a unique.
    tier = GambleTier::soulShards;  // a group without uniques pays in shards
  }
  switch (tier) {
    case GambleTier::consolation: {
      if (spec.consolationItemIds.empty()) return {tier, kUniversalJewelA, 1};
      const auto n = static_cast<std::int64_t>(spec.consolationItemIds.size());
      return {tier, spec.consolationItemIds[static_cast<std::size_t>(random.nextInt(n))], 5};
    }
    case GambleTier::materials: {
      // An even chance between weapon and armour minerals; the gear group sets both which mineral
      // it is and how many units are paid.
      const GearMineralSet set = random.nextInt(2) == 0 ? GearMineralSet::weapon : GearMineralSet::armor;
      return {tier, GearTiers::mineralId(set, gearGroup), GearTiers::mineralUnits(gearGroup)};
    }
    case GambleTier::passiveScroll:
      return {tier, random.nextInt(2) == 0 ? kUniversalJewelA : kUniversalJewelB, 2};
    case GambleTier::soulShards:
    case GambleTier::unique:
      // A unique never reaches this point as such; both labels pay one shard for each item group
      // number, and at least one.
      return {GambleTier::soulShards, kSoulShard, std::max<std::int64_t>(1, spec.itemGroup)};
  }
  return {};
}

std::vector<SimEvent> GambleAuthority::roll(HeadlessDungeonState& world, const std::string& actorId,
                                            const std::string& npcId, const GambleSpec& spec) {
  HeadlessActor* a = world.actorState(actorId);
  if (a == nullptr) return {};
  QuestMasterUtilityEvent e;
  e.actorId = actorId;
  e.npcId = npcId;
  e.kind = "gamble";
  // Answers with the reason and its text. Each use comes before the first change to the actor, so
  // a refusal leaves gold, pity and the daily count alone.
  const auto refuse = [&](const char* reason) {
    e.reason = reason;
    e.lines = {rejectMessage(reason, spec)};
    return std::vector<SimEvent>{SimEvent(e)};
  };
  // Read once and used for both the count and its saving, so a roll across midnight stays on one
  // day.
  const std::int64_t day = utcDay(world);
  const std::int64_t rolledToday = GambleState::rollsOn(a->storyFlags, day);
  if (world.levelOf(*a) < spec.minimumLevel) return refuse("level_required");
  // A negative price is refused too, because subtracting it would add gold.
  if (spec.goldPerRoll < 0 || a->gold < spec.goldPerRoll) return refuse("not_enough_gold");
  if (rolledToday >= kRollsPerDay) return refuse("daily_cap");
  const std::int64_t pityMaterials = GambleState::pityMaterials(a->storyFlags);
  const std::int64_t pityUnique = GambleState::pityUnique(a->storyFlags);
  // Drawn before the bag check, which needs to know the item and its count.
  const GamblePrize prize = rollPrize(world, spec, pityMaterials, pityUnique);
  // The prize must arrive whole, or the roll costs nothing.
  if (!world.canFitRewardQuantities(actorId, {{prize.itemClassId, prize.itemCount}})) return refuse("inventory_full");

  a->gold = saturatingSub(a->gold, spec.goldPerRoll);
  world.grantItemToActor(actorId, prize.itemClassId, prize.itemCount);
  const bool materialsOrBetter = prize.tier != GambleTier::consolation;
  // A passive scroll resets the unique counter as well, but soul shards do not. With counters at 3
  // and 7, materials or shards leave 0 and 8, a scroll leaves 0 and 0, and a consolation leaves 4
  // and 8.
  const bool uniqueOrScroll = prize.tier == GambleTier::unique || prize.tier == GambleTier::passiveScroll;
  const std::int64_t newPityMaterials = materialsOrBetter ? 0 : pityMaterials + 1;
  const std::int64_t newPityUnique = uniqueOrScroll ? 0 : pityUnique + 1;
  GambleState::write(a->storyFlags, newPityMaterials, newPityUnique);
  GambleState::writeRolls(a->storyFlags, day, rolledToday + 1);

  e.goldAfter = a->gold;
  e.tier = tierName(prize.tier);
  e.itemClassId = prize.itemClassId;
  e.itemCount = prize.itemCount;
  e.pityMaterials = newPityMaterials;
  e.pityUnique = newPityUnique;
  // This roll is counted as used, so the last one of the day leaves 0 and gets its own wording.
  const std::int64_t left = kRollsPerDay - (rolledToday + 1);
  e.lines = {std::string(materialsOrBetter ? "A win" : "Not this time") + ": " + tierLabel(prize.tier) + ". " +
             (left <= 0 ? std::string("That was your last roll today.") : std::to_string(left) + " rolls left today.")};
  return {SimEvent(std::move(e)), SimEvent(equipmentChangedEventFor(actorId, *a))};
}

// The reason strings must match those roll passes to refuse; one not listed here falls through to
// the closed table line.
std::string GambleAuthority::rejectMessage(const std::string& reason, const GambleSpec& spec) {
  if (reason == "level_required") return "You need level " + std::to_string(spec.minimumLevel) + " to gamble here.";
  if (reason == "not_enough_gold")
    return "You need " + BackpackUpgrade::formatGold(spec.goldPerRoll) + " gold for a roll.";
  if (reason == "inventory_full") return "Your bag has no room for the prize.";
  if (reason == "daily_cap") return "You have made all ten rolls today. Come back tomorrow.";
  return "The table is closed.";
}

}  // namespace quill::sim
