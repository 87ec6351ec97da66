/*
 * Tracks who contributed to a boss fight and turns the kill into a chest holding a separate share
 * of loot for each eligible actor. Damage and healing feed the contribution ledger while the boss
 * lives; onBossKilled consumes that ledger, rolls the shares and stores the chest in the world.
 * From then on tick announces the chest to newcomers, warns of its end and expires it, while
 * applyOpen lets one owner empty their own share. Both hand items over through grantShare, and
 * what does not fit stays in the share. All timing is measured against world.elapsedSeconds.
 */
#include "sim/items/boss_chest_authority.h"

#include <cmath>

#include "imports/creature_balance.h"
#include "sim/core/numbers.h"
#include "sim/items/inventory_grant.h"
#include "sim/items/item_bindings.h"
#include "sim/items/item_stacking.h"
#include "sim/items/loot_authority.h"
#include "sim/items/monster_death_loot.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::sim {
namespace {

// Positions are 16 units to a tile, so x = 47 lies in tile 2.
TileXY tileOf(const HeadlessMonsterSnapshot& m) {
  return {floorDiv(saturatingInt(m.x), 16), floorDiv(saturatingInt(m.y), 16)};
}

// Distance is Chebyshev, so a diagonal step counts as one tile. The range is cast to unsigned and
// must not be negative.
bool inRange(const HeadlessActor& a, std::int64_t floorId, TileXY tile, std::int64_t range) {
  return a.floorId == floorId &&
         LootAuthority::chebyshevTiles(a.tileX(), a.tileY(), tile.x, tile.y) <= static_cast<std::uint64_t>(range);
}

// Grants what fits of a share, in order, taking the granted records out of it.
std::vector<SimEvent> grantShare(HeadlessDungeonState& world, const HeadlessActor& actor,
                                 std::vector<GroundLootSnapshot>& share) {
  std::vector<const GroundLootSnapshot*> piles;
  piles.reserve(share.size());
  std::vector<GroundLootSnapshot> pending;
  std::vector<SimEvent> events;
  // Planning runs on copies of the bag and equipment, updated after each grant, so that a later
  // record sees the stacks and slots taken by earlier ones. The actor is not written here; the
  // grants leave as events.
  std::vector<HeadlessInventoryEntry> bag = actor.inventory;
  std::map<std::int64_t, HeadlessInventoryEntry> worn = actor.equipment;
  std::vector<GroundLootSnapshot> kept;
  for (GroundLootSnapshot& record : share) {
    // Pending carries the records already accepted, so that room is not promised twice. A record
    // that does not fit is kept without ending the loop, as a later one may still fit.
    if (!world.canAcceptItem(actor.id, record, pending)) {
      kept.push_back(std::move(record));
      continue;
    }
    // Stays unset for currency, which takes no part in the bag planning.
    std::optional<std::string> planned;
    if (!record.currency()) {
      planned = planLootGrantInstanceId(bag, worn, &headlessStackableItem, record.itemClassId, record.itemInstanceId);
      // The ammo slot is tried first; the bag copy takes the item only when that slot did not.
      if (!applyAmmoSlotGrant(worn, record.count, record.itemClassId, planned)) {
        applyBagItemGrant(bag, record.count, &headlessStackableItem, record.itemClassId,
                          {.itemInstanceId = planned, .bindUniqueTo = bindingAccountKey(actor)});
      }
    }
    events.emplace_back(LootAuthority::_grantEvent(actor.id, record, planned));
    // Moving the record must come last, because the event above still reads it.
    pending.push_back(std::move(record));
  }
  share = std::move(kept);
  return events;
}

bool chestEmpty(const BossLootChest& chest) {
  for (const auto& [_, share] : chest.shares) {
    if (!share.empty()) return false;
  }
  return true;
}

}  // namespace

// Rounds up, so a fractional threshold is never met by the whole number below it. The floor of 1
// means that even a boss with 0 hp asks for some contribution.
std::int64_t BossLootRules::eligibilityThreshold(std::int64_t maxHp) noexcept {
  const double raw = std::ceil(static_cast<double>(maxHp) * static_cast<double>(kEligibleDamagePercent) / 100.0);
  return std::max<std::int64_t>(1, saturatingInt(raw));
}

std::vector<std::string> BossLootRules::eligibleActors(const HeadlessDungeonState& world,
                                                       const HeadlessMonsterSnapshot& boss,
                                                       const std::map<std::string, BossContribution>& ledger,
                                                       const std::optional<BossSummonRecord>& summon) {
  // The hp from the balance table takes precedence over the live maxHp, which serves only for
  // creatures without an entry.
  const CreatureBalanceEntry* entry = CreatureBalanceData::entryFor(boss.spriteId);
  const std::int64_t threshold = eligibilityThreshold(entry != nullptr ? entry->hp : boss.maxHp);
  // A party is one side against a boss: two members dealing 20 each to a
  // 1,000-hp boss have earned the chest together, though neither alone has.
  const auto partyDamage = [&](const std::string& actorId) {
    const std::vector<std::string> members =
        world.partyMembership != nullptr ? world.partyMembership->memberIdsFor(actorId) : std::vector<std::string>{};
    // The lookup with at() cannot miss, as the lambda is only called with ids taken from the
    // ledger.
    if (members.empty()) return ledger.at(actorId).damage;
    std::int64_t sum = 0;
    for (const std::string& member : members) {
      if (const auto it = ledger.find(member); it != ledger.end()) sum = saturatingAdd(sum, it->second.damage);
    }
    return sum;
  };
  // The set removes duplicates and sorts by id, so a summoner who also fought appears once and the
  // result order is stable.
  std::set<std::string> eligible;
  for (const auto& [actorId, c] : ledger) {
    // Party damage does not carry an idle member: each actor needs at least 1 point of their own
    // before the party sum is compared with the threshold.
    if (c.damage < 1) continue;
    if (partyDamage(actorId) < threshold) continue;
    // A contributor marked dead keeps the claim only while still on the boss's floor and within
    // the time window since their last contribution.
    if (c.dead) {
      const HeadlessActor* a = world.actorState(actorId);
      if (a == nullptr || a->floorId != boss.floorId) continue;
      if (world.elapsedSeconds - c.lastAtSeconds > kDeadContributorWindowSeconds) continue;
    }
    eligible.insert(actorId);
  }
  // The summoner qualifies without any damage, but still has to pass the final filter, which drops
  // absent actors and virtual players.
  if (summon && !summon->summonerActorId.empty()) eligible.insert(summon->summonerActorId);
  std::vector<std::string> out;
  for (const std::string& id : eligible) {
    if (world.actorState(id) != nullptr && !world.virtualPlayerIds.contains(id)) out.push_back(id);
  }
  return out;
}

// Takes the first usable row without rolling its chance, and raises a minimum count below 1 to 1.
// Row order therefore decides the trophy.
std::optional<LootDrop> BossLootRules::summonerTrophy(const std::vector<LootTableRow>& rows) {
  for (const LootTableRow& r : rows) {
    if (r.itemId >= 1 && r.chance >= 1) return LootDrop{r.itemId, std::max<std::int64_t>(r.minCount, 1), 0};
  }
  return std::nullopt;
}

// Only a list of four or more ids yields a token: {1, 2, 3, 4} gives 4, while {1, 2, 3} gives
// nothing.
std::optional<std::int64_t> BossLootRules::summonerTokenItemId(const std::vector<std::int64_t>& itemIds) {
  if (itemIds.size() > 3) return itemIds.back();
  return std::nullopt;
}

std::string BossLootRules::summonLine(const std::string& name, const std::string& place) {
  return name + " stirs " + place;
}

// An owned monster is never a boss, whatever its sprite or entity id. After that, the world's own
// list of boss ids wins over the role in the balance table.
bool BossChestAuthority::isBoss(const HeadlessDungeonState& world, const HeadlessMonsterSnapshot& monster) {
  if (monster.disposition.ownerActorId) return false;
  if (world.bossEntityIds.contains(monster.entityId)) return true;
  const CreatureBalanceEntry* entry = CreatureBalanceData::entryFor(monster.spriteId);
  return entry != nullptr && entry->role == CreatureProgressionRole::boss;
}

// Range is judged at the moment of the hit, so damage dealt from too far away is not recorded,
// even if the actor comes closer later. The boss must still be in the world when this is called.
void BossChestAuthority::noteMonsterDamage(HeadlessDungeonState& world, std::int64_t entityId,
                                           const std::string& actorId, std::int64_t amount) {
  if (amount <= 0) return;
  const HeadlessMonsterSnapshot* boss = world.monster(entityId);
  if (boss == nullptr || !isBoss(world, *boss)) return;
  const HeadlessActor* a = world.actorState(actorId);
  if (a == nullptr || !inRange(*a, boss->floorId, tileOf(*boss), kContributionRangeTiles)) return;
  world.bossContributions.record(entityId, actorId, amount, world.elapsedSeconds);
}

// Healing earns credit in each boss fight that the healed actor has already contributed to. Only
// the healer's range is checked, and the amount goes through the same record call as damage.
void BossChestAuthority::noteSupport(HeadlessDungeonState& world, std::int64_t amount, const std::string& healerId,
                                     const std::string& healedId) {
  if (amount <= 0 || world.bossContributions.empty()) return;
  const HeadlessActor* healer = world.actorState(healerId);
  if (healer == nullptr) return;
  for (const std::int64_t bossId : world.bossContributions.bossIds()) {
    const HeadlessMonsterSnapshot* boss = world.monster(bossId);
    if (boss == nullptr || !inRange(*healer, boss->floorId, tileOf(*boss), kContributionRangeTiles)) continue;
    const auto* byActor = world.bossContributions.contributionsTo(bossId);
    if (byActor == nullptr || !byActor->contains(healedId)) continue;
    world.bossContributions.record(bossId, healerId, amount, world.elapsedSeconds);
  }
}

// The remaining time is clamped at zero for a chest past its end. The share flag stays true for an
// owner whose share is already empty, with an item count of 0.
BossChestEvent BossChestAuthority::chestEventFor(const HeadlessDungeonState& world, const BossLootChest& chest,
                                                 const std::string& actorId) {
  return BossChestEvent{actorId,
                        chest.chestKey,
                        chest.floorId,
                        chest.tileX,
                        chest.tileY,
                        chest.creatureId,
                        std::max(0.0, chest.expiresAtSeconds - world.elapsedSeconds),
                        chest.shares.contains(actorId),
                        chest.itemCountFor(actorId)};
}

std::optional<std::vector<SimEvent>> BossChestAuthority::onBossKilled(HeadlessDungeonState& world,
                                                                      const HeadlessMonsterSnapshot& monster,
                                                                      const ShareExtras& extras) {
  if (!isBoss(world, monster)) return std::nullopt;
  std::optional<BossSummonRecord> summon;
  // The record is copied before the erase, since the pointer refers to the stored entry. Both this
  // and the ledger are consumed before eligibility is known, so they are spent even when no chest
  // results.
  if (const BossSummonRecord* r = world.bossSummons.get(monster.entityId)) {
    summon = *r;
    world.bossSummons.erase(monster.entityId);
  }
  const std::map<std::string, BossContribution> ledger = world.bossContributions.take(monster.entityId);
  const std::vector<std::string> eligible = BossLootRules::eligibleActors(world, monster, ledger, summon);
  if (eligible.empty()) return std::nullopt;
  const TileXY tile = tileOf(monster);
  BossLootChest chest;
  chest.chestKey = world.nextBossChestKey();
  chest.floorId = monster.floorId;
  chest.tileX = tile.x;
  chest.tileY = tile.y;
  chest.creatureId = monster.spriteId;
  chest.expiresAtSeconds = world.elapsedSeconds + kChestLifetimeSeconds;
  std::vector<SimEvent> events;
  for (const std::string& id : eligible) {
    // Cannot be null here, as eligibleActors returns only ids that the world knows.
    const HeadlessActor* a = world.actorState(id);
    chest.shares[id] = rollBossLootFor(world, *a, monster, events, summon, tile.x, tile.y);
  }
  // Extras run before the emptiness test, so they can fill a chest whose rolls gave nothing.
  // Additions for an actor without a share, or with an item id below 1, are ignored.
  if (extras) {
    const AddToShare add = [&](const std::string& actorId, std::int64_t itemClassId) {
      auto share = chest.shares.find(actorId);
      if (share == chest.shares.end() || itemClassId <= 0) return;
      share->second.push_back(_itemDropSnapshot(world, LootDrop{itemClassId, 1, 0}, chest.floorId, "", tile.x, tile.y));
    };
    std::vector<SimEvent> more = extras(eligible, add);
    events.insert(events.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
  }
  // An empty chest is neither announced nor stored, yet the events gathered so far are still
  // returned.
  if (chestEmpty(chest)) return events;
  std::vector<SimEvent> told = _informFloor(world, chest);
  events.insert(events.end(), std::make_move_iterator(told.begin()), std::make_move_iterator(told.end()));
  // The key is copied out first because the chest, key included, is moved in the next call.
  const std::string key = chest.chestKey;
  world.bossChests.insert_or_assign(key, std::move(chest));
  return events;
}

// Tells each actor on the floor about the chest once, with the informed set as memory. Repeating
// the call on every tick reaches late arrivals without telling the others again. Sorting the ids
// keeps the event order stable.
std::vector<SimEvent> BossChestAuthority::_informFloor(HeadlessDungeonState& world, BossLootChest& chest) {
  std::vector<SimEvent> events;
  std::vector<std::string> ids;
  for (const ActorSnapshot& a : world.actorsOnFloor(chest.floorId)) ids.push_back(a.actorId);
  std::sort(ids.begin(), ids.end());
  for (const std::string& id : ids) {
    if (chest.informed.insert(id).second) events.emplace_back(chestEventFor(world, chest, id));
  }
  return events;
}

// Hands each remaining share to its owner with no range check, so an owner on another floor still
// receives it. The caller erases the chest afterwards, and whatever did not fit goes with it.
std::vector<SimEvent> BossChestAuthority::_expire(HeadlessDungeonState& world, BossLootChest& chest) {
  std::vector<SimEvent> events;
  for (auto& [actorId, share] : chest.shares) {
    const HeadlessActor* a = world.actorState(actorId);
    if (a == nullptr || share.empty()) continue;
    const auto before = static_cast<std::int64_t>(share.size());
    std::vector<SimEvent> grants = grantShare(world, *a, share);
    events.insert(events.end(), std::make_move_iterator(grants.begin()), std::make_move_iterator(grants.end()));
    const auto left = static_cast<std::int64_t>(share.size());
    // With 5 records before and 2 left, this reports success with 3 granted and 2 remaining; if
    // none fit, it reports failure with "bag_full".
    events.emplace_back(BossChestOpenedEvent{actorId, chest.chestKey, before > left, before > left ? "" : "bag_full",
                                             before - left, left, true});
  }
  events.emplace_back(BossChestRemovedEvent{chest.chestKey, chest.floorId});
  return events;
}

std::vector<SimEvent> BossChestAuthority::tick(HeadlessDungeonState& world) {
  std::vector<SimEvent> events;
  for (const std::string& key : world.bossChests.keys()) {
    BossLootChest* chest = world.bossChests.get(key);
    if (chest == nullptr) continue;
    // Newcomers are informed first, so they learn of the chest before any notice of its expiry or
    // removal.
    std::vector<SimEvent> told = _informFloor(world, *chest);
    events.insert(events.end(), std::make_move_iterator(told.begin()), std::make_move_iterator(told.end()));
    const double remaining = chest->expiresAtSeconds - world.elapsedSeconds;
    // The flag limits the notice to one per chest. If a long step jumps past the end, the notice
    // still goes out with 0 seconds, followed by the removal in the same tick.
    if (remaining <= kExpiringNoticeSeconds && !chest->expiringAnnounced) {
      chest->expiringAnnounced = true;
      events.emplace_back(BossChestExpiringEvent{key, chest->floorId, std::max(0.0, remaining)});
    }
    if (remaining <= 0) {
      std::vector<SimEvent> gone = _expire(world, *chest);
      events.insert(events.end(), std::make_move_iterator(gone.begin()), std::make_move_iterator(gone.end()));
      world.bossChests.erase(key);
    }
  }
  return events;
}

// An unknown or dead actor gets no answer at all, whereas the later refusals name a reason. A
// missing chest is checked first, then the right to a share, then distance; being on another floor
// also reads as "too_far".
std::vector<SimEvent> BossChestAuthority::applyOpen(HeadlessDungeonState& world, const OpenBossChestIntent& intent) {
  const HeadlessActor* a = world.actorState(intent.actorId);
  if (a == nullptr || a->hp < 1) return {};
  const auto refuse = [&](const char* reason) {
    return std::vector<SimEvent>{SimEvent(BossChestOpenedEvent{a->id, intent.chestKey, false, reason, 0, 0, false})};
  };
  BossLootChest* chest = world.bossChests.get(intent.chestKey);
  if (chest == nullptr) return refuse("gone");
  const auto share = chest->shares.find(a->id);
  if (share == chest->shares.end()) return refuse("sealed");
  if (!inRange(*a, chest->floorId, TileXY{chest->tileX, chest->tileY}, kOpenRangeTiles)) return refuse("too_far");
  const auto before = static_cast<std::int64_t>(share->second.size());
  std::vector<SimEvent> events = grantShare(world, *a, share->second);
  const auto left = static_cast<std::int64_t>(share->second.size());
  // Opening a share that is already empty counts as success with 0 items. Only a share that had
  // records and lost none is refused as "bag_full".
  const bool nothingFit = before > 0 && left == before;
  events.emplace_back(BossChestOpenedEvent{a->id, intent.chestKey, !nothingFit, nothingFit ? "bag_full" : "",
                                           before - left, left, false});
  // The chest goes as soon as the last share is empty. The removal event has to be built before
  // the erase, since it reads the chest's fields.
  if (chestEmpty(*chest)) {
    events.emplace_back(BossChestRemovedEvent{chest->chestKey, chest->floorId});
    world.bossChests.erase(intent.chestKey);
  } else {
    // The opener gets a fresh chest event, so their item count matches what is left.
    events.emplace_back(chestEventFor(world, *chest, a->id));
  }
  return events;
}

}  // namespace quill::sim
