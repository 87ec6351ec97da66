/*
 * Applies what a death costs a player and keeps the marker of where it happened. The main path
 * asks whether the actor pays at all, then takes experience, gold, bag items and possibly one worn
 * piece, changing the actor in place and returning the events that report it. The loss must be
 * worked out before the death protection is used up, because both steps read the necklace in
 * equipment slot 0. Dropped things reach the ground through the world's spawn calls, whose events
 * join the same list in the order the steps run.
 */
#include "sim/combat/death_consequences.h"

#include <algorithm>

#include "imports/item_balance.h"
#include "sim/combat/combat_math.h"
#include "sim/combat/combat_sheet_rules.h"
#include "sim/core/numbers.h"
#include "sim/items/inventory_snapshots.h"
#include "sim/items/item_bindings.h"
#include "sim/items/loot_rolls.h"
#include "sim/items/unique_item_rules.h"
#include "sim/party/arena_authority.h"
#include "sim/party/night_reign_authority.h"
#include "sim/party/reputation.h"
#include "sim/protocol/messages_items.h"
#include "sim/protocol/messages_status.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::sim {
namespace {

// The result 0 means no cap: an empty slot 0, an unknown item class, another kind of item and a
// negative table value all end there.
std::int64_t necklaceDeathCap(const HeadlessActor& actor) {
  const auto it = actor.equipment.find(0);
  if (it == actor.equipment.end()) return 0;
  const ItemBalanceEntry* def = ItemBalanceData::entryFor(it->second.itemClassId);
  if (def == nullptr || def->kind != ItemKind::necklace) return 0;
  return std::max<std::int64_t>(0, def->maxDeathLevelsLost);
}

// The smallest positive cap on levels lost among the actor's equipped rite
// abilities (a death ward).
std::int64_t riteDeathCap(const HeadlessActor& actor) {
  return UniqueItemRules::deathLevelCapForActor(actor);
}

bool consumeDeathProtection(HeadlessActor& actor) {
  const std::int64_t necklace = necklaceDeathCap(actor);
  const std::int64_t rite = riteDeathCap(actor);
  // The necklace is spent only when it gives the tighter cap. With necklace 2 and rite 3 it is
  // erased; with 2 and 2, or 2 and 1, the rite protects just as well or better and the necklace
  // stays.
  if (necklace > 0 && (rite < 1 || necklace < rite)) {
    actor.equipment.erase(0);
    return true;
  }
  return false;
}

}  // namespace

std::vector<SimEvent> DeathMarkerAuthority::recordDeath(HeadlessDungeonState& world, HeadlessActor& actor) {
  if (!DeathConsequencesAuthority::paysForDeath(world, actor)) return {};
  // A death on this floor leaves an earlier marker as it was.
  if (actor.floorId == kNightEventFloorId) return {};
  const DeathMarker marker{actor.floorId, actor.tileX(), actor.tileY(),
                           saturatingAdd(world.clock().nowMillis(), kDeathMarkerLifetimeMs)};
  actor.deathMarker = marker;
  return {SimEvent(DeathMarkerEvent{actor.id, marker})};
}

std::vector<SimEvent> DeathMarkerAuthority::loginEvents(HeadlessActor& actor, std::int64_t nowEpochMs) {
  actor.deathMarker = DeathMarker::activeOrNull(actor.deathMarker, nowEpochMs);
  if (!actor.deathMarker) return {};
  return {SimEvent(DeathMarkerEvent{actor.id, *actor.deathMarker})};
}

bool DeathConsequencesAuthority::paysForDeath(const HeadlessDungeonState& world, const HeadlessActor& actor) {
  if (!actor.ready) return false;
  if (world.virtualPlayerIds.get(actor.id) != nullptr) return false;
  // A null match means the actor is not fighting in an arena, so the death costs something.
  return ArenaAuthority::activeMatchFor(world, actor.id) == nullptr;
}

std::vector<std::pair<std::int64_t, HeadlessInventoryEntry>> DeathConsequencesAuthority::eligibleHostileDrops(
    const HeadlessActor& actor) {
  std::vector<std::pair<std::int64_t, HeadlessInventoryEntry>> out;
  std::vector<std::string> seen;
  // Slots 1 and 3 are the hands. The order fixes the index of each candidate, so changing it
  // changes which piece a given random number picks, and a weapon held in both hands is listed
  // under slot 1.
  for (const std::int64_t slot : {1, 3, 2, 8, 9, 10}) {
    const auto it = actor.equipment.find(slot);
    if (it == actor.equipment.end() || it->second.itemClassId <= 0) continue;
    const ItemBalanceEntry* def = ItemBalanceData::entryFor(it->second.itemClassId);
    if (def == nullptr) continue;
    const ItemKind k = def->kind;
    if (k != ItemKind::weapon && k != ItemKind::armor && k != ItemKind::helmet && k != ItemKind::trousers &&
        k != ItemKind::boots) {
      continue;
    }
    // A two-handed weapon held in both hands is one piece.
    const std::string id = it->second.itemInstanceId.value_or("");
    if (!id.empty()) {
      if (std::find(seen.begin(), seen.end(), id) != seen.end()) continue;
      seen.push_back(id);
    }
    out.emplace_back(slot, it->second);
  }
  return out;
}

bool DeathConsequencesAuthority::_dropRandomHostileEquipment(HeadlessDungeonState& world, HeadlessActor& actor,
                                                             std::int64_t tileX, std::int64_t tileY,
                                                             std::vector<SimEvent>& events) {
  const auto candidates = eligibleHostileDrops(actor);
  if (candidates.empty()) return false;
  const auto n = static_cast<std::int64_t>(candidates.size());
  // The clamp keeps the index inside the list whatever the generator returns. The entry refers to
  // the local candidate copy, so it stays valid after the slot is erased below.
  const auto& [slot, entry] =
      candidates[static_cast<std::size_t>(std::clamp<std::int64_t>(world.random().nextInt(n), 0, n - 1))];
  actor.equipment.erase(slot);
  // The other hand is emptied too, or the weapon would lie on the ground and still be worn. A
  // match is the same instance id or, failing that, the same item class.
  if ((slot == 1 || slot == 3) && ItemBalanceData::twoHanded(entry.itemClassId)) {
    const std::int64_t other = slot == 1 ? 3 : 1;
    const auto it = actor.equipment.find(other);
    const bool sameInstance = entry.itemInstanceId && !entry.itemInstanceId->empty() && it != actor.equipment.end() &&
                              it->second.itemInstanceId == entry.itemInstanceId;
    if (it != actor.equipment.end() && (sameInstance || it->second.itemClassId == entry.itemClassId)) {
      actor.equipment.erase(it);
    }
  }
  for (SimEvent& e : world.spawnGroundLootFromStack(actor.floorId, tileX, tileY, entry)) events.push_back(std::move(e));
  return true;
}

std::int64_t DeathConsequencesAuthority::xpLossForExperience(const HeadlessDungeonState& world, std::int64_t experience,
                                                             std::int64_t reductionPercent,
                                                             std::int64_t maxLevelsLost) {
  if (experience < 1) return 0;
  // A reduction of 1 leaves 3 percent, 4 or more leaves nothing, and a negative one counts as 0,
  // so the rate stays within 0 to 4.
  const std::int64_t percent = std::max<std::int64_t>(0, 4 - std::max<std::int64_t>(0, reductionPercent));
  // percent * experience div 100, split so the product cannot overflow:
  // with e = 100q + r it is exactly p*q + (p*r) div 100.
  std::int64_t loss = std::clamp<std::int64_t>(
      saturatingAdd(saturatingMul(percent, experience / 100), percent * (experience % 100) / 100), 0, experience);
  // A cap of 0 means no limit. At level 10 with a cap of 2 the loss stops at the experience level
  // 8 needs, and the floor is never below level 1.
  if (maxLevelsLost > 0 && loss > 0) {
    const std::int64_t level = world.ports().levelFromExperience(experience);
    const std::int64_t floorLevel = std::max<std::int64_t>(saturatingSub(level, maxLevelsLost), 1);
    const std::int64_t floorXp = world.ports().experienceForLevel(floorLevel);
    loss = std::min(loss, std::max<std::int64_t>(0, saturatingSub(experience, floorXp)));
  }
  return loss;
}

std::int64_t DeathConsequencesAuthority::deathXpLossReductionFor(const HeadlessActor& actor) {
  // Rounded to whole percentage points, because the result is subtracted from the 4 percent rate.
  return nearestInt(UniqueItemRules::soulAnchorStrengthForActor(actor));
}

std::int64_t DeathConsequencesAuthority::maxDeathLevelsLostFor(const HeadlessActor& actor) {
  const std::int64_t a = necklaceDeathCap(actor);
  const std::int64_t b = riteDeathCap(actor);
  // The smaller cap protects more, but 0 stands for no cap, so the minimum is taken only when both
  // are positive. Caps of 2 and 0 give 2.
  if (a > 0 && b > 0) return std::min(a, b);
  return std::max<std::int64_t>({a, b, 0});
}

std::int64_t DeathConsequencesAuthority::goldDropForPurse(std::int64_t gold) noexcept {
  if (gold < 1) return 0;
  // Whole division rounds down: a purse of 95 drops 9, and one below 10 drops nothing.
  return std::clamp<std::int64_t>(gold / 10, 0, gold);
}

std::int64_t DeathConsequencesAuthority::killerXpForLoss(std::int64_t xpLost) noexcept {
  if (xpLost < 1) return 0;
  // 40 % without the product overflowing for a huge loss.
  const std::int64_t share = xpLost / 100 * 40 + (xpLost % 100) * 40 / 100;
  return std::clamp<std::int64_t>(share, 0, xpLost);
}

std::vector<SimEvent> DeathConsequencesAuthority::applyNormalPlayerDeath(HeadlessDungeonState& world,
                                                                         HeadlessActor& actor,
                                                                         const std::string& killerId) {
  if (!paysForDeath(world, actor) || NightReignAuthority::isLosslessDeath(actor)) return {};
  std::vector<SimEvent> events;
  // Computed while the necklace is still worn; after the next statement its cap could be gone.
  const std::int64_t loss =
      xpLossForExperience(world, actor.experience, deathXpLossReductionFor(actor), maxDeathLevelsLostFor(actor));
  bool changed = !actor.isAdmin && consumeDeathProtection(actor);
  if (loss > 0) {
    const std::int64_t before = actor.experience;
    actor.experience = std::max<std::int64_t>(0, saturatingSub(actor.experience, loss));
    events.emplace_back(ExperienceLostEvent{actor.id, before, actor.experience, loss});
    // The lost experience may lower the level the sheet is built from.
    CombatSheetAuthority::applyToActor(world, actor);
    events.emplace_back(CombatSheetAuthority::combatStateEventFor(world, actor));
    if (!killerId.empty() && isOpenWorldPlayerPair(world, killerId, actor.id)) {
      // The share comes from the loss after reduction and cap, so a well protected victim yields
      // less.
      const std::int64_t share = killerXpForLoss(loss);
      if (share > 0) {
        for (SimEvent& e : world.grantExperience(killerId, share, share)) events.push_back(std::move(e));
      }
    }
  }
  // Gold, bag and worn gear all land on this one tile.
  const std::int64_t tileX = actor.tileX();
  const std::int64_t tileY = actor.tileY();
  const std::int64_t drop = goldDropForPurse(actor.gold);
  if (drop >= 1) {
    const std::int64_t before = actor.gold;
    actor.gold = saturatingSub(actor.gold, drop);
    events.emplace_back(GoldDroppedOnDeathEvent{actor.id, before, actor.gold, drop});
    for (const CurrencyDrop& pile : decomposeGoldValue(drop)) {
      for (SimEvent& e : world.spawnGroundCurrencyPile(pile.metal, pile.coins, actor.floorId, tileX, tileY)) {
        events.push_back(std::move(e));
      }
    }
  }
  // Admins lose experience and gold like others but keep their bag and worn gear.
  if (!actor.isAdmin) {
    const auto kept = [](const HeadlessInventoryEntry& e) {
      const ItemBalanceEntry* def = ItemBalanceData::entryFor(e.itemClassId);
      // A bound item never goes onto the ground: it stays with its owner.
      return (def != nullptr && def->keepOnDeath) || !canDropEntry(e);
    };
    // When everything is kept the bag is left alone and no change is reported for it.
    if (std::any_of(actor.inventory.begin(), actor.inventory.end(), [&](const auto& e) { return !kept(e); })) {
      std::vector<HeadlessInventoryEntry> bag;
      // The bag is emptied first, so kept entries can go back in their old order while the rest
      // are spawned.
      bag.swap(actor.inventory);
      for (HeadlessInventoryEntry& entry : bag) {
        if (kept(entry)) {
          // An entry that is not kept and has no valid class or count is neither put back nor
          // spawned.
          actor.inventory.push_back(std::move(entry));
        } else if (entry.itemClassId > 0 && entry.count > 0) {
          for (SimEvent& e : world.spawnGroundLootFromStack(actor.floorId, tileX, tileY, entry)) {
            events.push_back(std::move(e));
          }
        }
      }
      changed = true;
    }
    // The random draw happens only after the reputation rule agrees.
    if (ReputationAuthority::shouldDropHostileEquipment(killerId, actor, world) &&
        _dropRandomHostileEquipment(world, actor, tileX, tileY, events)) {
      changed = true;
    }
  }
  // Sent once, after the last change, so it covers necklace, bag and worn gear together.
  if (changed) events.push_back(equipmentChangedEventFor(actor.id, actor));
  return events;
}

double tickDeathRevivalRemaining(double remaining, double elapsed) noexcept {
  double out = remaining;
  // An elapsed time of zero or less changes nothing here. The clamp then bounds the result: 70
  // remaining with 5 elapsed gives 65, returned as 60.
  if (remaining > 0 && elapsed > 0) out = elapsed >= remaining ? 0.0 : remaining - elapsed;
  return std::clamp(out, 0.0, 60.0);
}

bool isOpenWorldPlayerPair(const HeadlessDungeonState& world, const std::string& a, const std::string& b) {
  return ReputationAuthority::isOpenWorldPlayerPair(world, a, b);
}

}  // namespace quill::sim
