/*
 * Answers questions about gear from the item catalog and a few fixed tables, keeping no state
 * between calls. A catalog lookup can find nothing, and the fallback depends on the question:
 * materials for the bag category, a rejection for socketing, zero sockets for migration. The sheet
 * helpers build on each other, from row and column to sheet use to enhance-only support. Socketing
 * and migration share one socket count and one empty-socket marker, so a change to either affects
 * both.
 */
#include "sim/items/gear_rules.h"

#include <algorithm>

#include "imports/item_balance.h"
#include "sim/items/item_class_lookups.h"
#include "sim/items/item_instance_ids.h"
#include "sim/items/item_stacking.h"
#include "sim/progression/hunter_class.h"

namespace quill::sim {
namespace {

// The range holds 480 ids, which at 24 columns makes 20 full rows, numbered 0 to 19.
constexpr std::int64_t kSheetFirstId = 8700;
constexpr std::int64_t kSheetLastId = 9179;
constexpr std::int64_t kSheetColumns = 24;

bool onSheet(std::int64_t id) {
  return id >= kSheetFirstId && id <= kSheetLastId;
}

// A missing id and an id that matches no class both come out as HunterClass::none. The given id is
// made canonical first, because the class ids are compared in that form.
std::optional<HunterClass> classOf(const std::optional<std::string>& id) {
  if (!id) return HunterClass::none;
  const std::string canonical = hunterClassCanonicalId(*id);
  for (const HunterClass c : kHunterClasses) {
    if (hunterClassId(c) == canonical) return c;
  }
  return HunterClass::none;
}

}  // namespace

bool GearSlots::acceptsKind(std::int64_t slot, ItemKind kind) noexcept {
  switch (slot) {
    case kSlotNecklace:
      return kind == ItemKind::necklace;
    case kSlotMainHand:
    case kSlotSecondHand:
      return kind == ItemKind::weapon;
    case kSlotBody:
      return kind == ItemKind::armor;
    case kSlotLeftRing:
    case kSlotRightRing:
      return kind == ItemKind::ring;
    case kSlotAmmo:
      return kind == ItemKind::ammo;
    case kSlotHelmet:
      return kind == ItemKind::helmet;
    case kSlotTrousers:
      return kind == ItemKind::trousers;
    case kSlotBoots:
      return kind == ItemKind::boots;
    default:
      return false;
  }
}

std::optional<std::int64_t> GearSlots::resolveSavedSlot(std::int64_t key, std::int64_t schemaVersion) noexcept {
  if (schemaVersion >= 1) return isSlot(key) ? std::optional<std::int64_t>(key) : std::nullopt;
  // Pairs of old key and present slot: old key 5 becomes 3, the second hand. Old keys not listed,
  // such as 1, 2 or 7, resolve to no slot.
  static constexpr std::int64_t kLegacy[][2] = {{0, 0}, {3, 1}, {4, 2}, {5, 3}, {6, 4}, {8, 5}, {9, 6}, {11, 7}};
  for (const auto& m : kLegacy) {
    if (m[0] == key) return m[1];
  }
  return std::nullopt;
}

// The test works the same from either hand, so when a record is read in, gear should hold only
// what was accepted so far. With both halves already in it, each would count as the mirror of the
// other.
bool GearSlots::isTwoHandedMirror(const std::map<std::int64_t, HeadlessInventoryEntry>& gear, std::int64_t slot,
                                  const HeadlessInventoryEntry& entry) {
  if (slot != kSlotMainHand && slot != kSlotSecondHand) return false;
  const auto other = gear.find(slot == kSlotMainHand ? kSlotSecondHand : kSlotMainHand);
  if (other == gear.end() || other->second.itemClassId != entry.itemClassId) return false;
  if (!ItemBalanceData::twoHanded(entry.itemClassId)) return false;
  const bool bothIds = ItemInstanceIds::hasValid(entry.itemInstanceId) &&
                       ItemInstanceIds::hasValid(other->second.itemInstanceId);
  // One missing or invalid id is enough to treat the pair as a single weapon; it takes two valid
  // ids that differ to make them two.
  return !bothIds || entry.itemInstanceId == other->second.itemInstanceId;
}

bool ArmorEligibility::hunterClassCanWear(const std::optional<std::string>& hunterClassId, ArmorSubclass subclass) {
  if (subclass == ArmorSubclass::light) return true;
  const HunterClass c = classOf(hunterClassId).value_or(HunterClass::none);
  switch (hunterClassRole(c)) {
    case HunterClassRole::warrior:
      return true;
    case HunterClassRole::archer:
      return subclass == ArmorSubclass::armor;
    case HunterClassRole::mage:
    case HunterClassRole::generic:
      return false;
  }
  return false;
}

ArmorSubclass ArmorEligibility::preferredSubclass(const std::optional<std::string>& hunterClassId) {
  if (hunterClassCanWear(hunterClassId, ArmorSubclass::heavy)) return ArmorSubclass::heavy;
  if (hunterClassCanWear(hunterClassId, ArmorSubclass::armor)) return ArmorSubclass::armor;
  return ArmorSubclass::light;
}

std::optional<std::int64_t> ItemBalanceDerivation::resolvedWeaponSheetRow(const ItemBalanceEntry& e) {
  if (e.kind != ItemKind::weapon) return std::nullopt;
  // A row set in the catalog wins over one worked out from the id. Id 8760 lies 60 past the first,
  // giving row 60 / 24 = 2 here and column 60 % 24 = 12 below.
  if (e.weaponSheetRow) return e.weaponSheetRow;
  if (onSheet(e.id)) return (e.id - kSheetFirstId) / kSheetColumns;
  return std::nullopt;
}

std::optional<std::int64_t> ItemBalanceDerivation::resolvedWeaponSheetCol(const ItemBalanceEntry& e) {
  if (e.kind != ItemKind::weapon) return std::nullopt;
  if (e.weaponSheetCol) return e.weaponSheetCol;
  if (onSheet(e.id)) return (e.id - kSheetFirstId) % kSheetColumns;
  return std::nullopt;
}

bool ItemBalanceDerivation::effectiveUsesWeaponSheet(const ItemBalanceEntry& e) {
  if (e.usesWeaponSheet) return true;
  // Row and column resolve separately, so a weapon outside the id range with just one of them set
  // does not count.
  return resolvedWeaponSheetRow(e).has_value() && resolvedWeaponSheetCol(e).has_value();
}

bool ItemBalanceDerivation::effectiveSupportsEnhanceOnly(const ItemBalanceEntry& e) {
  if (e.supportsEnhanceOnly) return true;
  if (e.kind != ItemKind::weapon || effectiveUsesWeaponSheet(e)) return false;
  const std::optional<std::string_view> explicitFamily =
      e.weaponFamily ? std::optional<std::string_view>(*e.weaponFamily) : std::nullopt;
  return e.usesAmmo || resolveWeaponFamily(e.name, e.twoHanded, e.usesAmmo, explicitFamily) == WeaponFamily::distance;
}

ItemCategory itemCategoryForClass(std::int64_t itemClassId) {
  const ItemBalanceEntry* e = ItemBalanceData::entryFor(itemClassId);
  if (e == nullptr) return ItemCategory::materials;
  switch (e->kind) {
    case ItemKind::weapon:
    case ItemKind::ammo:
      return ItemCategory::weapons;
    case ItemKind::armor:
    case ItemKind::helmet:
    case ItemKind::trousers:
    case ItemKind::boots:
    case ItemKind::necklace:
    case ItemKind::ring:
      return ItemCategory::armor;
    case ItemKind::healing:
    case ItemKind::rune:
    case ItemKind::scroll:
      return ItemCategory::consumables;
    default:
      // Bound classes are looked up only for kinds not listed above, so a bound weapon stays under
      // weapons.
      return BoundItemClasses::isBoundClass(itemClassId) ? ItemCategory::consumables : ItemCategory::materials;
  }
}

std::int64_t CrystalSlotRules::slotCountFor(std::int64_t itemClassId) {
  return ItemBalanceData::twoHanded(itemClassId) ? 2 : 1;
}

std::optional<std::string> CrystalSlotRules::rejectionFor(std::int64_t shardClassId,
                                                          const std::vector<std::int64_t>& shards,
                                                          std::int64_t targetClassId) {
  if (!isRegularCrystalShard(shardClassId)) return "not_a_crystal";
  const ItemBalanceEntry* e = ItemBalanceData::entryFor(targetClassId);
  // Weapons and the four body pieces take shards; rings and necklaces have
  // no socket, whatever their group.
  const bool gear = e != nullptr && (e->kind == ItemKind::weapon || isBodyKind(e->kind));
  if (!gear) return "not_socketable";
  // A unique needs an explicit marker in its list. An empty list is refused, and the usual socket
  // count is not consulted.
  if (e->unique) {
    if (std::find(shards.begin(), shards.end(), kEmptySocket) == shards.end()) return "no_open_socket";
    return std::nullopt;
  }
  // Markers do not count as filled: a one-handed weapon holding only a marker still takes a shard,
  // while a two-handed one with two shards is full.
  const auto filled = std::count_if(shards.begin(), shards.end(), [](std::int64_t s) { return s != kEmptySocket; });
  if (filled >= slotCountFor(targetClassId)) return "slots_full";
  return std::nullopt;
}

HeadlessInventoryEntry CrystalSlotMigration::crystalRow(std::int64_t shardClassId) {
  HeadlessInventoryEntry e;
  e.itemInstanceId = ItemInstanceIds::generate();
  e.itemClassId = shardClassId;
  e.count = 1;
  return e;
}

std::optional<std::vector<std::int64_t>> CrystalSlotMigration::migratePiece(const std::vector<std::int64_t>& shards,
                                                                            std::int64_t itemClassId, Offer toBag,
                                                                            Offer toStash, void* context) {
  const ItemBalanceEntry* e = ItemBalanceData::entryFor(itemClassId);
  // Rings and necklaces count here, unlike in rejectionFor, so the first shard already set in one
  // stays there.
  const bool accepts = e != nullptr && (e->kind == ItemKind::weapon || isBodyKind(e->kind) ||
                                        e->kind == ItemKind::ring || e->kind == ItemKind::necklace);
  const bool unique = e != nullptr && e->unique;
  const std::int64_t slots = accepts ? CrystalSlotRules::slotCountFor(itemClassId) : 0;
  std::vector<std::int64_t> kept, overflow;
  for (const std::int64_t shard : shards) {
    const bool marker = shard == CrystalSlotRules::kEmptySocket;
    // A two-handed weapon that is not unique and holds A, marker, B, C keeps A and B, drops the
    // marker without spending a socket on it, and offers C.
    if (static_cast<std::int64_t>(kept.size()) < slots && (!marker || unique)) {
      kept.push_back(shard);
      continue;
    }
    if (marker) continue;
    // The stash is asked only after the bag refuses, so no shard is handed over twice. A null
    // callback counts as a refusal.
    if (toBag != nullptr && toBag(context, shard)) continue;
    if (toStash != nullptr && toStash(context, shard)) continue;
    overflow.push_back(shard);
  }
  kept.insert(kept.end(), overflow.begin(), overflow.end());
  // A shard that was taken makes the list shorter, so an equal list also means that nothing was
  // handed out.
  if (kept == shards) return std::nullopt;
  return kept;
}

}  // namespace quill::sim
