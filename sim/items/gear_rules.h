#pragma once
// What gear goes where: the slots of the equipment map and the item kinds
// they take, which armour weights a hunter class may wear, the derived
// sheet facts of a catalog entry, the bag category of a class and the
// crystal sockets of an item.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "imports/item_kind.h"
#include "imports/weapon_family.h"
#include "sim/items/item_category.h"
#include "sim/world/headless_inventory_entry.h"

namespace quill::sim {

struct ItemBalanceEntry;

// Equipment slot numbers: 11 in all; slot 7 takes nothing.
enum GearSlot : std::int64_t {
  kSlotNecklace = 0,
  kSlotMainHand = 1,
  kSlotBody = 2,
  kSlotSecondHand = 3,
  kSlotLeftRing = 4,
  kSlotRightRing = 5,
  kSlotAmmo = 6,
  kSlotMisc = 7,
  kSlotHelmet = 8,
  kSlotTrousers = 9,
  kSlotBoots = 10,
};
inline constexpr std::int64_t kGearSlotCount = 11;

struct GearSlots {
  [[nodiscard]] static constexpr bool isSlot(std::int64_t slot) noexcept { return slot >= 0 && slot < kGearSlotCount; }
  [[nodiscard]] static bool acceptsKind(std::int64_t slot, ItemKind kind) noexcept;
  // Old saves numbered the slots differently (schema version below 1).
  [[nodiscard]] static std::optional<std::int64_t> resolveSavedSlot(std::int64_t key,
                                                                    std::int64_t schemaVersion) noexcept;
  // Whether `entry`, read for a hand `slot`, is only the other half of the
  // two-handed weapon already held in the other hand: the same class, and
  // the same id or no id to tell them apart. Older records show such a
  // weapon in both hands; read as two items it would double on the way in.
  [[nodiscard]] static bool isTwoHandedMirror(const std::map<std::int64_t, HeadlessInventoryEntry>& gear,
                                              std::int64_t slot, const HeadlessInventoryEntry& entry);
};

struct ArmorEligibility {
  // Mages wear light armour, archers light and medium, warriors every
  // weight; a character without a class wears light armour only.
  [[nodiscard]] static bool hunterClassCanWear(const std::optional<std::string>& hunterClassId, ArmorSubclass subclass);
  [[nodiscard]] static ArmorSubclass preferredSubclass(const std::optional<std::string>& hunterClassId);
};

struct ItemBalanceDerivation {
  [[nodiscard]] static std::optional<std::int64_t> resolvedWeaponSheetRow(const ItemBalanceEntry& entry);
  [[nodiscard]] static std::optional<std::int64_t> resolvedWeaponSheetCol(const ItemBalanceEntry& entry);
  [[nodiscard]] static bool effectiveUsesWeaponSheet(const ItemBalanceEntry& entry);
  [[nodiscard]] static bool effectiveSupportsEnhanceOnly(const ItemBalanceEntry& entry);
};

[[nodiscard]] ItemCategory itemCategoryForClass(std::int64_t itemClassId);

struct CrystalSlotRules {
  static constexpr std::int64_t kEmptySocket = 9599;
  [[nodiscard]] static std::int64_t slotCountFor(std::int64_t itemClassId);
  // "not_a_crystal", "not_socketable", "slots_full" or "no_open_socket"; none when it fits.
  [[nodiscard]] static std::optional<std::string> rejectionFor(std::int64_t shardClassId,
                                                               const std::vector<std::int64_t>& shards,
                                                               std::int64_t targetClassId);
  [[nodiscard]] static bool canSocket(std::int64_t shardClassId, const std::vector<std::int64_t>& shards,
                                      std::int64_t targetClassId) {
    return !rejectionFor(shardClassId, shards, targetClassId);
  }
};

// Old saves could hold more shards on an item than it has sockets.
struct CrystalSlotMigration {
  using Offer = bool (*)(void* context, std::int64_t shardClassId);
  // A bag row of one shard with a new instance id.
  [[nodiscard]] static HeadlessInventoryEntry crystalRow(std::int64_t shardClassId);
  // The item keeps, in order, as many shards as it has sockets (empty-socket
  // markers only on uniques); each other shard past them is offered to the
  // bag, then to the stash, and stays on the item after the kept ones when
  // neither takes it. None when the list does not change.
  [[nodiscard]] static std::optional<std::vector<std::int64_t>> migratePiece(const std::vector<std::int64_t>& shards,
                                                                             std::int64_t itemClassId, Offer toBag,
                                                                             Offer toStash, void* context);
};

}  // namespace quill::sim
