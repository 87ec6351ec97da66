/*
 * Copies a live hero into the save's world state and back. The bag is stored as parallel lists,
 * where one index describes one item across all of them, and the equipment as maps keyed by the
 * slot number as text. A restore tolerates short lists and missing keys, leaves out retired items,
 * and sends worn items that no longer fit their slot to the bag before potions are trimmed, arrows
 * supplied and item ids given out. Settling the world is a separate step that finds the hero by
 * id, so he must already be in that world.
 */
#include "save/character_capture.h"

#include <algorithm>
#include <cmath>

#include "imports/item_balance.h"
#include "sim/combat/death_marker.h"
#include "sim/combat/passive_cooldowns.h"
#include "sim/core/clock.h"
#include "sim/core/numbers.h"
#include "sim/items/crafted_item_data.h"
#include "sim/items/gear_rules.h"
#include "sim/items/hotbar_authority.h"
#include "sim/items/inventory_potion_policy.h"
#include "sim/items/item_retirement.h"
#include "sim/progression/combat_skill.h"
#include "sim/progression/hunter_class.h"
#include "sim/quests/quest_catalog.h"
#include "sim/world/headless_actor.h"
#include "sim/world/headless_dungeon_state.h"
#include "sim/world/headless_inventory_sync.h"

namespace quill::client {
namespace {

using Json = SheetJson;

constexpr std::int64_t kBowItemId = 435;
constexpr std::int64_t kAmmoSlot = 6;

// Each alternative of the variant becomes the matching JSON kind, which flagsFrom tells apart
// again on the way back.
Json flagJson(const sim::StoryFlagValue& v) {
  return std::visit([](const auto& x) { return Json(x); }, v);
}

// The integer test must come before the general number test, which integers also pass: otherwise a
// flag of 3 would return as 3.0. Nulls, arrays and objects are skipped, and anything but an object
// gives no flags.
sim::OrderedMap<std::string, sim::StoryFlagValue> flagsFrom(const Json& flags) {
  sim::OrderedMap<std::string, sim::StoryFlagValue> out;
  if (!flags.is_object()) return out;
  for (const auto& [k, v] : flags.items()) {
    if (v.is_boolean()) {
      out.insert_or_assign(k, v.get<bool>());
    } else if (v.is_number_integer()) {
      out.insert_or_assign(k, v.get<std::int64_t>());
    } else if (v.is_number()) {
      out.insert_or_assign(k, v.get<double>());
    } else if (v.is_string()) {
      out.insert_or_assign(k, v.get<std::string>());
    }
  }
  return out;
}

// Whole seconds are saved, rounded up so that a timer still running never becomes 0: 12.3 is saved
// as 13 and 0.2 as 1. The value -1 means the item has no timer, which differs from 0, a timer that
// has run out.
std::int64_t wearSecondsOf(const sim::HeadlessInventoryEntry& e) {
  if (!e.wearRemainingSeconds) return -1;
  return static_cast<std::int64_t>(std::ceil(std::max(0.0, *e.wearRemainingSeconds)));
}

std::optional<Json> craftJson(const sim::HeadlessInventoryEntry& e) {
  if (!e.craft) return std::nullopt;
  return sim::CraftedItemData::toJson(*e.craft);
}

// Builds an entry from saved values, forcing them into range: a count of 0 becomes 1, a tier of 9
// becomes 7 and an enhancement of 25 becomes 20. A negative wear time leaves the timer unset, the
// counterpart of wearSecondsOf.
sim::HeadlessInventoryEntry makeItem(std::int64_t classId, std::int64_t count, std::int64_t tier, std::int64_t enhance,
                                     std::optional<std::string> element, std::vector<std::int64_t> shards,
                                     std::int64_t wearSeconds, const std::optional<Json>& crafted) {
  sim::HeadlessInventoryEntry e;
  e.itemClassId = classId;
  e.count = std::max<std::int64_t>(1, count);
  e.materialTier = std::clamp<std::int64_t>(tier, 0, 7);
  e.enhanceLevel = std::clamp<std::int64_t>(enhance, 0, 20);
  e.attackElement = std::move(element);
  e.appliedShardClassIds = std::move(shards);
  if (wearSeconds >= 0) e.wearRemainingSeconds = static_cast<double>(wearSeconds);
  if (crafted) e.craft = sim::CraftedItemData::fromJson(*crafted);
  return e;
}

// A saved slot is only a hint: the item is worn there only when the slot takes its kind and is
// free, and a two-handed weapon only beside an empty hand. Anything else goes back to the bag.
// A class the item rows do not know keeps its slot: nothing says it does not belong there.
bool wearableThere(const sim::HeadlessActor& hero, std::int64_t slot, std::int64_t classId) {
  if (!sim::GearSlots::isSlot(slot) || hero.equipment.contains(slot)) return false;
  const auto kind = sim::ItemBalanceData::kindFor(classId);
  if (kind && !sim::GearSlots::acceptsKind(slot, *kind)) return false;
  // From here on only the two hand slots matter, since a two-handed weapon restricts no other
  // slot.
  if (slot != sim::kSlotMainHand && slot != sim::kSlotSecondHand) return true;
  const std::int64_t other = slot == sim::kSlotMainHand ? sim::kSlotSecondHand : sim::kSlotMainHand;
  const auto held = hero.equipment.find(other);
  if (held == hero.equipment.end()) return true;
  // Both directions are tested because the saved slots may arrive in either order: the newcomer
  // may be two-handed, or the weapon already held in the other hand.
  return !sim::ItemBalanceData::twoHanded(classId) && !sim::ItemBalanceData::twoHanded(held->second.itemClassId);
}

template <class V>
std::optional<V> slotValue(const SlotMap<V>& map, const std::string& key) {
  if (const V* v = map.get(key)) return *v;
  return std::nullopt;
}

// A bow counts whether it is worn or in the bag. Arrows go into an empty ammunition slot or refill
// an arrow stack below 1; any other ammunition in the slot is left alone.
void ensureAmmoIfBow(sim::HeadlessActor& hero) {
  const auto isBow = [](const sim::HeadlessInventoryEntry& e) { return e.itemClassId == kBowItemId; };
  const bool hasBow =
      std::any_of(hero.inventory.begin(), hero.inventory.end(), isBow) ||
      std::any_of(hero.equipment.begin(), hero.equipment.end(), [&](const auto& slot) { return isBow(slot.second); });
  if (!hasBow) return;
  const auto ammo = hero.equipment.find(kAmmoSlot);
  if (ammo == hero.equipment.end()) {
    hero.equipment[kAmmoSlot] = makeItem(kArrowItemId, kArrowStartCount, 0, 0, std::nullopt, {}, -1, std::nullopt);
  } else if (ammo->second.itemClassId == kArrowItemId && ammo->second.count < 1) {
    ammo->second.count = kArrowStartCount;
  }
}

}  // namespace

// Besides the shared list of retired items, three ids are refused here. A restore skips such items
// in the bag and in the equipment alike.
bool _isRetiredItem(std::int64_t itemClassId) {
  return itemClassId == 702 || itemClassId == 703 || itemClassId == 710 || sim::RetiredItems::isRetired(itemClassId);
}

CharacterWorldState captureFromCharacter(const sim::HeadlessActor& hero, const CharacterWorldState& previous,
                                         const CaptureContext& context) {
  // Starting from the previous state keeps what this function does not write. It also means that
  // each list or map filled below has to be emptied first, or old entries would survive.
  CharacterWorldState s = previous;
  clearBag(s);
  for (const sim::HeadlessInventoryEntry& e : hero.inventory) {
    // Every item adds one element to each list, even when it has no timer, element or crafting
    // data. Skipping one would shift the values of all later items onto the wrong entries.
    s.inventoryItemIds.push_back(e.itemClassId);
    s.inventoryCounts.push_back(e.count);
    s.inventoryWearSeconds.push_back(wearSecondsOf(e));
    s.inventoryMaterialTiers.push_back(e.materialTier);
    // The material tier is written under both names. A restore prefers the material tier list and
    // turns to the upgrade levels when the former is too short.
    s.inventoryUpgradeLevels.push_back(e.materialTier);
    s.inventoryEnhanceLevels.push_back(e.enhanceLevel);
    s.inventoryAttackElements.push_back(e.attackElement);
    s.inventoryAppliedShardClassIds.push_back(e.appliedShardClassIds);
    s.inventoryCrafted.push_back(craftJson(e));
  }
  // Without this, a slot the hero has emptied since the last capture would still hold its old
  // item, as the loop below touches occupied slots alone.
  s.equipmentItemIds.clear();
  s.equipmentCounts.clear();
  s.equipmentWearSeconds.clear();
  s.equipmentUpgradeLevels.clear();
  s.equipmentMaterialTiers.clear();
  s.equipmentEnhanceLevels.clear();
  s.equipmentAttackElements.clear();
  s.equipmentAppliedShardClassIds.clear();
  s.equipmentCrafted.clear();
  for (const auto& [slot, e] : hero.equipment) {
    const std::string key = std::to_string(slot);
    s.equipmentItemIds.insert_or_assign(key, e.itemClassId);
    // Values equal to the restore's defaults are left out: a missing count reads as 1, and a
    // missing tier or enhancement as 0. The ammunition slot is the exception and has its count
    // written even at 1.
    if (slot == kAmmoSlot || e.count > 1) s.equipmentCounts.insert_or_assign(key, e.count);
    if (e.wearRemainingSeconds) s.equipmentWearSeconds.insert_or_assign(key, wearSecondsOf(e));
    if (e.materialTier > 0) {
      s.equipmentMaterialTiers.insert_or_assign(key, e.materialTier);
      s.equipmentUpgradeLevels.insert_or_assign(key, e.materialTier);
    }
    if (e.enhanceLevel > 0) s.equipmentEnhanceLevels.insert_or_assign(key, e.enhanceLevel);
    if (e.attackElement) s.equipmentAttackElements.insert_or_assign(key, *e.attackElement);
    if (!e.appliedShardClassIds.empty()) s.equipmentAppliedShardClassIds.insert_or_assign(key, e.appliedShardClassIds);
    if (auto craft = craftJson(e)) s.equipmentCrafted.insert_or_assign(key, *craft);
  }
  // Tells the restore which slot numbering the keys follow; resolveSavedSlot is given it with each
  // key.
  s.equipmentSlotSchemaVersion = 1;

  s.maxHitPoints = std::max<std::int64_t>(1, hero.maxHp);
  // A hero saved while dead comes back with full health: 0 of 80 is saved as 80. A living one is
  // held to the maximum, so 95 of 80 is also saved as 80.
  s.hitPoints = hero.hp < 1 ? s.maxHitPoints : std::clamp<std::int64_t>(hero.hp, 1, s.maxHitPoints);
  s.maxMana = std::max<std::int64_t>(0, hero.maxMana);
  s.mana = std::clamp<std::int64_t>(hero.mana, 0, s.maxMana);
  s.experience = std::max<std::int64_t>(0, hero.experience);
  // The position is saved as a tile, so an offset within the tile is lost; the restore multiplies
  // the tile by 16.
  s.gridX = hero.tileX();
  s.gridY = hero.tileY();
  s.floorId = hero.floorId;
  s.gold = std::max<std::int64_t>(0, hero.gold);
  s.hotbarItemIds = sim::HotbarAuthority::sanitize(hero.hotbarItemIds, true);
  s.hotbarHealthPotionItemId = hero.hotbarHealthPotionItemId;
  s.hotbarManaPotionItemId = hero.hotbarManaPotionItemId;
  s.storyFlags = Json::object();
  for (const auto& [k, v] : hero.storyFlags) s.storyFlags[k] = flagJson(v);
  s.questLog = sim::QuestCatalog::questLogToJson(hero.questLog);
  s.playTimeSeconds = context.playTimeSeconds;
  s.combatSkills = hero.combatSkills.toJson();
  s.hunterClassId = hero.hunterClassId;
  s.hunterRankId = hero.hunterRankId;
  s.capturedSummonCreatureId = hero.capturedSummonCreatureId;
  // These ids come from the previous state, not from the hero; sorting gives the same set the same
  // order in each capture.
  std::sort(s.celebratedSpellUnlockIds.begin(), s.celebratedSpellUnlockIds.end());
  // Online, the multiplier of the previous state stays in the save; the hero's own is written for
  // offline play only.
  if (!context.online) {
    s.xpMultiplier = std::max<std::int64_t>(1, hero.expMultiplier);
  }
  s.discoveredTeleportStoneIds = hero.discoveredTeleportStoneIds;
  std::sort(s.discoveredTeleportStoneIds.begin(), s.discoveredTeleportStoneIds.end());
  s.openedMapChests = hero.openedMapChests;
  s.arenaLastMatchAt = hero.arenaLastMatchAt;
  // The marker copied from the previous state must go first, or a hero without one would keep the
  // old marker in his save.
  s.deathMarker.reset();
  if (hero.deathMarker) s.deathMarker = sim::DeathMarker::toJson(*hero.deathMarker);
  s.activityStartedAtByGiver = Json::object();
  for (const auto& [k, t] : hero.activityStartedAtByGiver) s.activityStartedAtByGiver[k] = sim::formatIsoTimestamp(t);
  s.dezoduTaskStartTimes = Json::array();
  for (const auto& t : hero.dezoduTaskStartTimes) s.dezoduTaskStartTimes.push_back(sim::formatIsoTimestamp(t));
  s.lastPlayerAttackAt = hero.lastPlayerAttackAt;
  s.lastPlayerKillAt = hero.lastPlayerKillAt;
  s.passiveCooldownReadyAt = sim::PassiveCooldownSave::encode(hero.passiveCooldownReadyAt);
  s.pvpWeeklyKills = hero.pvpWeeklyKills;
  s.outfits = hero.outfitProgress;
  s.forgeCodex.assign(hero.forgeCodex.begin(), hero.forgeCodex.end());
  s.forgeSkins.assign(hero.forgeSkins.begin(), hero.forgeSkins.end());
  s.skillPoints.clear();
  for (const auto& [k, v] : hero.skillPoints.points()) s.skillPoints.insert_or_assign(k, v);
  return s;
}

// A layout matches only when its ids fill the first slots in order and every later slot is empty.
// So 288, 289 and then nothing matches, while 288, 289 and any third item is the player's own
// choice. The empty layout matches a completely empty bar.
bool isLegacyDefaultHotbar(const std::vector<std::optional<std::int64_t>>& slots) {
  if (slots.size() != sim::HotbarAuthority::kSlotCount) return false;
  using Prefix = std::vector<std::int64_t>;
  static const std::vector<Prefix> kLayouts = {
      {}, {288, 289}, {288}, {9001, 288, 289}, {9001}, {9001, 9002, 9003, 9004}, {9001, 9003, 9002, 9004}};
  for (const Prefix& layout : kLayouts) {
    bool matches = true;
    for (std::size_t i = 0; i < slots.size() && matches; ++i) {
      matches = i < layout.size() ? slots[i] == layout[i] : !slots[i].has_value();
    }
    if (matches) return true;
  }
  return false;
}

void settleRestoredWorld(sim::HeadlessDungeonState& world, const std::string& heroId, const RestoreContext& context) {
  if (context.online) return;
  // The clock is set to half past four before the hero is looked up, so this happens even when he
  // is not in the world.
  world.dayNight().alignNowToHour(4.5);
  sim::HeadlessActor* hero = world.actorState(heroId);
  if (hero == nullptr) return;
  // The passives that were resting when the character was saved rest on.
  sim::UniquePassiveCooldowns::restoreSaved(world, *hero);
  // A hero who already has a class keeps it; the unlock is tried only for one whose saved id
  // stands for none.
  if (sim::hunterClassFromId(hero->hunterClassId) != sim::HunterClass::none) return;
  // The class comes without its announcement: the events are dropped.
  (void)world.maybeUnlockHunterIdentity(heroId);
}

void applyToCharacter(const CharacterSave& save, sim::HeadlessActor& hero, const RestoreContext& context) {
  const CharacterWorldState& s = save.world;
  hero.name = save.name;
  hero.appearance = save.appearance;
  hero.experience = std::max<std::int64_t>(0, s.experience);
  // The maximum is set before the current value, which is clamped against it. Keeping it at 1 or
  // more also keeps the clamp's bounds in order, which std::clamp requires.
  hero.maxHp = std::max<std::int64_t>(1, s.maxHitPoints);
  hero.maxMana = std::max<std::int64_t>(0, s.maxMana);
  hero.hp = std::clamp<std::int64_t>(s.hitPoints, 1, hero.maxHp);
  hero.mana = std::clamp<std::int64_t>(s.mana, 0, hero.maxMana);
  try {
    hero.combatSkills = sim::ElementProgression::fromJson(&s.combatSkills);
  } catch (const sim::CombatSkillReadError&) {
    // Unreadable skills start afresh instead of failing the load. Just this error type is caught,
    // so any other exception reaches the caller.
    hero.combatSkills = {};
  }
  hero.hunterClassId = s.hunterClassId;
  // Unlike the class, a rank missing from the save does not clear the one the hero already has.
  if (s.hunterRankId) hero.hunterRankId = s.hunterRankId;
  sim::SkillPointMap points;
  for (const auto& [k, v] : s.skillPoints) points.insert_or_assign(k, v);
  hero.skillPoints = sim::SkillAllocation(std::move(points));
  hero.capturedSummonCreatureId = s.capturedSummonCreatureId;
  hero.floorId = s.floorId;
  hero.x = static_cast<double>(s.gridX) * 16.0;
  hero.y = static_cast<double>(s.gridY) * 16.0;
  hero.gold = std::max<std::int64_t>(0, s.gold);
  hero.expMultiplier = std::max<std::int64_t>(1, s.xpMultiplier);
  hero.storyFlags = flagsFrom(s.storyFlags);
  // A damaged log entry leaves the log empty rather than the save unreadable.
  try {
    hero.questLog = sim::QuestCatalog::questLogFromJson(&s.questLog);
  } catch (const std::exception&) {
    hero.questLog.clear();
  }
  hero.discoveredTeleportStoneIds = s.discoveredTeleportStoneIds;
  hero.openedMapChests = s.openedMapChests;
  hero.arenaLastMatchAt = s.arenaLastMatchAt;
  hero.deathMarker.reset();
  if (s.deathMarker) {
    // The caller may supply the time; otherwise the system clock is read. A marker that cannot be
    // parsed is treated as no marker.
    try {
      // A marker whose time ran out while the game was closed is not brought back.
      const std::int64_t now = context.nowEpochMs ? *context.nowEpochMs : sim::SystemClock().nowMillis();
      hero.deathMarker = sim::DeathMarker::activeOrNull(sim::DeathMarker::fromJson(*s.deathMarker), now);
    } catch (const std::exception&) {
      hero.deathMarker.reset();
    }
  }
  hero.activityStartedAtByGiver.clear();
  for (const auto& [k, v] : s.activityStartedAtByGiver.items()) {
    if (v.is_string()) {
      // A time that cannot be parsed is skipped by itself, and the other entries still load.
      if (auto t = sim::parseIsoTimestamp(v.get<std::string>())) hero.activityStartedAtByGiver.insert_or_assign(k, *t);
    }
  }
  hero.dezoduTaskStartTimes.clear();
  for (const Json& v : s.dezoduTaskStartTimes) {
    if (v.is_string()) {
      if (auto t = sim::parseIsoTimestamp(v.get<std::string>())) hero.dezoduTaskStartTimes.push_back(*t);
    }
  }
  hero.lastPlayerAttackAt = s.lastPlayerAttackAt;
  hero.lastPlayerKillAt = s.lastPlayerKillAt;
  // The saved ready times join the hero's own, the later of each kept:
  // taking up a save never cuts a running cooldown short.
  sim::PassiveCooldownSave::mergeLater(hero.passiveCooldownReadyAt,
                                       sim::PassiveCooldownSave::decode(s.passiveCooldownReadyAt));
  hero.pvpWeeklyKills = s.pvpWeeklyKills;
  hero.outfitProgress = s.outfits;
  hero.forgeCodex = {s.forgeCodex.begin(), s.forgeCodex.end()};
  hero.forgeSkins = {s.forgeSkins.begin(), s.forgeSkins.end()};

  // The slots must be empty before the items are placed, because wearableThere refuses an occupied
  // one.
  hero.inventory.clear();
  hero.equipment.clear();
  // A list may be shorter than the list of item ids; the missing tail then takes the given
  // default.
  auto at = [](const auto& list, std::size_t i, auto fallback) { return i < list.size() ? list[i] : fallback; };
  for (std::size_t i = 0; i < s.inventoryItemIds.size(); ++i) {
    std::int64_t classId = s.inventoryItemIds[i];
    std::int64_t count = at(s.inventoryCounts, i, std::int64_t{1});
    // An item class that was split in two: each old unit is two new ones.
    if (classId == 8534) {
      // Three old units become six new ones, and a missing count of 1 becomes 2. The
      // multiplication stops at the type's limit instead of overflowing. The change comes before
      // the retirement test, which therefore judges the new class.
      classId = 8505;
      count = sim::saturatingMul(count, 2);
    }
    if (_isRetiredItem(classId)) continue;
    // The choice depends on the list's length, not on the value: a stored tier of 0 stands even if
    // the upgrade level says 3.
    const std::int64_t tier = i < s.inventoryMaterialTiers.size() ? s.inventoryMaterialTiers[i]
                                                                  : at(s.inventoryUpgradeLevels, i, std::int64_t{0});
    hero.inventory.push_back(makeItem(classId, count, tier, at(s.inventoryEnhanceLevels, i, std::int64_t{0}),
                                      at(s.inventoryAttackElements, i, std::optional<std::string>{}),
                                      at(s.inventoryAppliedShardClassIds, i, std::vector<std::int64_t>{}),
                                      at(s.inventoryWearSeconds, i, std::int64_t{-1}),
                                      at(s.inventoryCrafted, i, std::optional<Json>{})));
  }
  // Worn items that find no slot wait here, so they end up behind the saved bag in the order they
  // were read.
  std::vector<sim::HeadlessInventoryEntry> setAside;
  for (const auto& [key, id] : s.equipmentItemIds) {
    if (!id || _isRetiredItem(*id)) continue;
    std::optional<std::int64_t> slot;
    try {
      // A key that is no number, or one too large, makes std::stoll throw. The item then has no
      // slot and goes to the bag instead of being lost.
      slot = sim::GearSlots::resolveSavedSlot(std::stoll(key), s.equipmentSlotSchemaVersion);
    } catch (const std::exception&) {
      slot.reset();
    }
    auto item = makeItem(
        *id, slotValue(s.equipmentCounts, key).value_or(1),
        slotValue(s.equipmentMaterialTiers, key).value_or(slotValue(s.equipmentUpgradeLevels, key).value_or(0)),
        slotValue(s.equipmentEnhanceLevels, key).value_or(0), slotValue(s.equipmentAttackElements, key),
        slotValue(s.equipmentAppliedShardClassIds, key).value_or(std::vector<std::int64_t>{}),
        slotValue(s.equipmentWearSeconds, key).value_or(-1), slotValue(s.equipmentCrafted, key));
    // The other half of a two-handed weapon already worn is no second item.
    if (slot && sim::GearSlots::isTwoHandedMirror(hero.equipment, *slot, item)) continue;
    // The first item to claim a slot keeps it: if two saved keys resolve to the same slot, the
    // second item goes to the bag.
    if (!slot || !wearableThere(hero, *slot, item.itemClassId)) {
      setAside.push_back(std::move(item));
    } else {
      hero.equipment[*slot] = std::move(item);
    }
  }
  // This comes before the potion trim, so that items returned to the bag count towards its limits
  // too.
  for (auto& item : setAside) hero.inventory.push_back(std::move(item));
  // An older save may carry more potions than a bag takes now.
  hero.inventory = sim::InventoryPotionPolicy::trimInventoryToCaps(hero.inventory);
  // Arrows are supplied once bag and equipment are final, and before ids are given out, so a new
  // stack gets its id with the rest.
  ensureAmmoIfBow(hero);
  // The local sheet keeps no item ids: each item the world holds takes one.
  (void)sim::backfillActorItemInstanceIds(hero.inventory, hero.equipment);

  // An old default layout gives way to today's, unless the device's own hotbar was loaded.
  std::vector<std::optional<std::int64_t>> slots = s.hotbarItemIds;
  if (!context.localHotbarLoaded && isLegacyDefaultHotbar(slots)) {
    const sim::HotbarSlots defaults = sim::HotbarAuthority::defaultSlots();
    // The loop is bounded by both lengths, so the hotbar keeps its size whatever the number of
    // defaults.
    for (std::size_t i = 0; i < slots.size() && i < defaults.size(); ++i) slots[i] = defaults[i];
  }
  hero.hotbarItemIds = sim::HotbarAuthority::sanitize(slots, true);
  hero.hotbarHealthPotionItemId = sim::HotbarAuthority::sanitizeHealthPotionBind(s.hotbarHealthPotionItemId);
  hero.hotbarManaPotionItemId = sim::HotbarAuthority::sanitizeManaPotionBind(s.hotbarManaPotionItemId);
}

}  // namespace quill::client
