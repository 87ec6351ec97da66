/*
 * Applies an enhancement gem from an actor's bag to an item in the bag or the equipment.
 * applyEnhanceItem resolves the gem row, then the target, then checks ownership, item class and
 * level, and only then rolls and changes state; a failed check returns an empty list with nothing
 * changed. The gem kind text picks both the catalog marker and the level rule, and accepts runs
 * the target-side checks without rolling.
 */
#include "sim/forge/enhance_authority.h"

#include "imports/item_balance.h"
#include "imports/item_catalog.h"
#include "sim/combat/regen_rules.h"
#include "sim/core/random.h"
#include "sim/forge/elemental_shard_catalog.h"
#include "sim/items/inventory_grant.h"
#include "sim/items/inventory_snapshots.h"
#include "sim/items/item_bindings.h"
#include "sim/items/item_instance_ids.h"
#include "sim/progression/weapon_upgrade.h"
#include "sim/world/headless_actor.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::sim {
namespace {

// The catalog marker a gem of the named kind carries; "soul" gems are the
// ones marked blessed, and "blessed" gems the weapon enhancers.
bool carriesMarker(std::int64_t gemClassId, const std::string& gemKind) {
  const ItemData* item = ItemImport::byId(gemClassId);
  if (item == nullptr) return false;
  if (gemKind == "soul") return item->blessedEnhance;
  if (gemKind == "blessed") return item->enhancesWeapon;
  if (gemKind == "god") return item->godEnhance;
  return false;
}

// The kinds that take shards, and the unique necklaces that regenerate.
bool acceptsGems(std::int64_t itemClassId) {
  const auto kind = ItemBalanceData::kindFor(itemClassId);
  // A class with no balance kind is refused, even before the necklace test.
  if (!kind) return false;
  return ElementalShardCatalog::targetKindAcceptsShards(*kind) || NecklaceRegen::supports(itemClassId);
}

struct Roll {
  std::int64_t level = 0;
  bool success = false;
};

// Repeats the level gates of roll() without rolling; the two have to change together, or accepts
// would promise what applyEnhanceItem refuses.
bool levelTakes(const std::string& gemKind, std::int64_t level) {
  if (gemKind == "soul") return WeaponUpgrade::canApplyBlessedGem(level);
  if (gemKind == "blessed") return WeaponUpgrade::canApplySoulGem(level);
  if (gemKind == "god") return level <= 19;
  return false;
}

// None when the gem may not be used on that level.
std::optional<Roll> roll(const std::string& gemKind, std::int64_t level, Random& random) {
  if (gemKind == "soul") {
    if (!WeaponUpgrade::canApplyBlessedGem(level)) return std::nullopt;
    const auto [after, ok] = WeaponUpgrade::rollBlessedGem(level, random);
    return Roll{after, ok};
  }
  if (gemKind == "blessed") {
    if (!WeaponUpgrade::canApplySoulGem(level)) return std::nullopt;
    const auto [after, ok] = WeaponUpgrade::rollJewelOfBless(level, random);
    return Roll{after, ok};
  }
  if (gemKind == "god") {
    if (level > 19) return std::nullopt;
    // Level 19 is the last one taken and goes to 20; no random number is drawn.
    return Roll{WeaponUpgrade::clampEnhance(level + 1), true};
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> EnhanceAuthority::gemKindOf(std::int64_t gemClassId) {
  // The order the client's item kinds take when a record carries more than one marker.
  for (const char* kind : {"god", "soul", "blessed"}) {
    // The first match wins: a gem carrying both the god and soul markers is reported as god.
    if (carriesMarker(gemClassId, kind)) return std::string(kind);
  }
  return std::nullopt;
}

bool EnhanceAuthority::takesGems(std::int64_t itemClassId) { return acceptsGems(itemClassId); }

bool EnhanceAuthority::accepts(const HeadlessActor& actor, std::int64_t gemClassId,
                               const HeadlessInventoryEntry& target) {
  const auto kind = gemKindOf(gemClassId);
  if (!kind) return false;
  return actorOwnsBinding(actor, target) && acceptsGems(target.itemClassId) && levelTakes(*kind, target.enhanceLevel);
}

std::vector<SimEvent> EnhanceAuthority::applyEnhanceItem(const EnhanceItemIntent& intent, HeadlessDungeonState& world) {
  HeadlessActor* actor = world.actorState(intent.actorId);
  if (actor == nullptr) return {};
  std::vector<HeadlessInventoryEntry>& bag = actor->inventory;
  const std::int64_t gemRow = InventoryRowLookup::resolve(bag, intent.gemInventoryIndex, intent.gemItemInstanceId);
  if (gemRow < 0 || bag[static_cast<std::size_t>(gemRow)].count < 1) return {};
  // The kind comes from the intent, so it is checked against the gem's own markers before it may
  // pick a rule.
  if (!carriesMarker(bag[static_cast<std::size_t>(gemRow)].itemClassId, intent.gemKind)) return {};
  HeadlessInventoryEntry* target = nullptr;
  if (intent.targetInventoryIndex) {
    const std::int64_t row =
        InventoryRowLookup::resolve(bag, *intent.targetInventoryIndex, intent.targetItemInstanceId);
    // A gem cannot be its own target; its row may be erased below.
    if (row < 0 || row == gemRow) return {};
    target = &bag[static_cast<std::size_t>(row)];
  } else if (intent.targetSlotIndex) {
    const auto it = actor->equipment.find(*intent.targetSlotIndex);
    if (it == actor->equipment.end()) return {};
    // A valid instance id must match the worn item, which stops a request aimed at an item since
    // replaced. With an absent or invalid id the slot alone decides.
    if (intent.targetItemInstanceId && ItemInstanceIds::isValid(*intent.targetItemInstanceId) &&
        it->second.itemInstanceId != intent.targetItemInstanceId) {
      return {};
    }
    target = &it->second;
  } else {
    return {};
  }
  if (!actorOwnsBinding(*actor, *target) || !acceptsGems(target->itemClassId)) return {};
  const std::int64_t before = target->enhanceLevel;
  // The item and the gem are untouched up to here, and roll() rolls only after its own level gate.
  const auto result = roll(intent.gemKind, before, world.random());
  if (!result) return {};
  target->enhanceLevel = result->level;
  ItemEnhancedEvent e;
  e.actorId = actor->id;
  e.gemKind = intent.gemKind;
  e.success = result->success;
  e.itemClassId = target->itemClassId;
  e.itemInstanceId = target->itemInstanceId;
  e.targetInventoryIndex = intent.targetInventoryIndex;
  e.targetSlotIndex = intent.targetSlotIndex;
  e.enhanceLevelBefore = before;
  e.enhanceLevelAfter = result->level;
  e.materialTier = target->materialTier;
  // The target's fields are read before the gem row can leave the bag.
  HeadlessInventoryEntry& gem = bag[static_cast<std::size_t>(gemRow)];
  // Decided before the count changes: a stack of 3 drops to 2 and reports false, a last gem
  // reports true and its row goes.
  e.gemConsumed = gem.count <= 1;
  if (e.gemConsumed) {
    // Erasing shifts later rows and leaves target unusable when it points into the bag, so nothing
    // may read it from here on. The index in the event is the one from before the erase.
    bag.erase(bag.begin() + gemRow);
  } else {
    --gem.count;
  }
  // Built after the gem is spent and the level written, so the equipment event sees the final
  // state.
  return {SimEvent(std::move(e)), SimEvent(equipmentChangedEventFor(actor->id, *actor))};
}

}  // namespace quill::sim
