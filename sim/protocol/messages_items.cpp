/*
 * Binds the loot, drop, equipment and backpack messages to their wire form, and decides when a
 * granted item counts as currency. The schemas fix key names, key order and the conditions under
 * which a key is left out. The loot filter is the special case: it is one struct member spread
 * over several flat keys, each handled by an adapter that touches a single field, and the whole is
 * sanitised once the keys are read. The family macro at the end comes after the schemas it relies
 * on.
 */
#include "sim/protocol/messages_items.h"

#include "sim/items/currency.h"
#include "sim/protocol/shared_codecs.h"
#include "sim/protocol/wire_registry.h"

namespace quill::sim {

using wire::Json;

// Any one of three signs is enough: at least 1 gold, a currency class id that is present whatever
// its value, or an item class that is itself a currency. With gold 0 and no currency id,
// itemClassId alone decides. The schema has no isCurrency key for this event, but the fields
// tested here do travel, so a receiver can work out the answer again.
bool LootGrantedEvent::isCurrency() const noexcept {
  return gold >= 1 || currencyItemClassId.has_value() || isCurrencyClassId(itemClassId);
}

}  // namespace quill::sim

namespace quill::sim::wire {

namespace {

// Presence is tested before the key is looked into, and a missing key and an empty one are both
// left off the wire.
bool pickupHasLootKey(const PickupLootIntent& i) {
  return i.lootKey && !i.lootKey->empty();
}
// Row 0 is the first row and has to travel, which a Positive condition would prevent; a negative
// index means no row and is left out.
bool dropHasInventoryIndex(const DropItemIntent& i) {
  return i.inventoryIndex >= 0;
}

}  // namespace

template <>
inline constexpr auto wireSchema<PickupLootIntent> =
    schema<PickupLootIntent>(field("tileX", &PickupLootIntent::tileX), field("tileY", &PickupLootIntent::tileY),
                             fieldIf("lootKey", &PickupLootIntent::lootKey, pickupHasLootKey));

// The intent has no keys to carry, but it still gets a schema, empty as it is, like every other
// message here.
template <>
inline constexpr auto wireSchema<PickupNearbyLootIntent> = schema<PickupNearbyLootIntent>();

template <>
inline constexpr auto wireSchema<PullLootIntent> = schema<PullLootIntent>();

template <>
inline constexpr auto wireSchema<DropItemIntent> = schema<DropItemIntent>(
    field("itemClassId", &DropItemIntent::itemClassId), field("count", &DropItemIntent::count, kWholeNumber),
    field("itemInstanceId", &DropItemIntent::itemInstanceId, When::NotNull),
    fieldIf("inventoryIndex", &DropItemIntent::inventoryIndex, dropHasInventoryIndex));

template <>
inline constexpr auto wireSchema<DropEquippedItemIntent> = schema<DropEquippedItemIntent>(
    field("slotIndex", &DropEquippedItemIntent::slotIndex), field("itemClassId", &DropEquippedItemIntent::itemClassId),
    field("itemInstanceId", &DropEquippedItemIntent::itemInstanceId, When::NotNull));

template <>
inline constexpr auto wireSchema<EquipItemIntent> = schema<EquipItemIntent>(
    field("inventoryIndex", &EquipItemIntent::inventoryIndex), field("slotIndex", &EquipItemIntent::slotIndex),
    field("itemInstanceId", &EquipItemIntent::itemInstanceId, When::NotNull));

template <>
inline constexpr auto wireSchema<UnequipItemIntent> = schema<UnequipItemIntent>(field("slotIndex",
                                                                                      &UnequipItemIntent::slotIndex));

template <>
inline constexpr auto wireSchema<MoveEquipmentIntent> = schema<MoveEquipmentIntent>(
    field("fromSlot", &MoveEquipmentIntent::fromSlot), field("toSlot", &MoveEquipmentIntent::toSlot));

// Both indices are unconditional, so a move to or from row 0 is spelled out.
template <>
inline constexpr auto wireSchema<ReorderInventoryIntent> = schema<ReorderInventoryIntent>(
    field("fromIndex", &ReorderInventoryIntent::fromIndex), field("toIndex", &ReorderInventoryIntent::toIndex));

namespace {

// One key of the flattened loot filter: the inner codec reads and writes the
// filter's own field. Samples stay inside the bounds that reading applies.
template <auto Sub, class C>
struct LootFilterKeyCodec {
  C inner{};
  // Only the one field is touched, so keys read one after another into the same filter add up
  // instead of overwriting each other.
  void read(const Json& v, LootFilterConfig& f, std::string_view key) const { inner.read(v, f.*Sub, key); }
  [[nodiscard]] Json write(const LootFilterConfig& f) const { return inner.write(f.*Sub); }
  // Starts from the filter passed in and replaces one field. Sampling key after key therefore
  // fills the filter step by step, where returning a fresh sample would throw away what earlier
  // keys had set.
  [[nodiscard]] LootFilterConfig sample(const LootFilterConfig& f, int seed) const {
    LootFilterConfig s = f;
    s.*Sub = LootFilterConfig::sample(seed).*Sub;
    return s;
  }
};

// Of the elements only strings are kept here; the filter's own sanitising
// then drops unknown names and duplicates.
constexpr StringListCodec kWandElements{.elems = Elems::SkipNonStringsAndEmpty, .nonArray = NonArray::TypeError};

// The filter keys are all bound to the same member, so a condition on that member could not tell
// one key from another. Predicates like this one get the whole intent and look at the single field
// that matters.
bool filterHasExcludedElements(const SetLootFilterIntent& i) {
  return !i.filter.excludedWandElements.empty();
}
// Written only when true, so on the wire false and a missing key are the same.
bool filterAutoReadsRecipes(const SetLootFilterIntent& i) {
  return i.filter.autoReadRecipes;
}
bool filterSkipsKnownRecipes(const SetLootFilterIntent& i) {
  return i.filter.skipKnownRecipes;
}

// Runs on the finished filter, not per key, so its rules can weigh fields against each other and
// the order of keys does not matter. It ignores the JSON and has no path that returns false: a
// filter with odd values is put right, not refused.
bool sanitizeLootFilter(const Json&, SetLootFilterIntent& i) {
  i.filter = i.filter.sanitized();
  return true;
}

}  // namespace

// Eight keys share the member filter. The first five are always written, so a pick flag that is
// off travels as false; the last three appear only when they have something to say.
template <>
inline constexpr auto wireSchema<SetLootFilterIntent> =
    schema<SetLootFilterIntent>(
        field("minGroup", &SetLootFilterIntent::filter, LootFilterKeyCodec<&LootFilterConfig::minGroup, IntCodec>{}),
        field("minMaterialTier", &SetLootFilterIntent::filter,
              LootFilterKeyCodec<&LootFilterConfig::minMaterialTier, IntCodec>{}),
        field("pickConsumables", &SetLootFilterIntent::filter,
              LootFilterKeyCodec<&LootFilterConfig::pickConsumables, BoolCodec>{}),
        field("pickGold", &SetLootFilterIntent::filter, LootFilterKeyCodec<&LootFilterConfig::pickGold, BoolCodec>{}),
        field("pickUniques", &SetLootFilterIntent::filter,
              LootFilterKeyCodec<&LootFilterConfig::pickUniques, BoolCodec>{}),
        fieldIf("excludedWandElements", &SetLootFilterIntent::filter,
                LootFilterKeyCodec<&LootFilterConfig::excludedWandElements, StringListCodec>{kWandElements},
                filterHasExcludedElements),
        fieldIf("autoReadRecipes", &SetLootFilterIntent::filter,
                LootFilterKeyCodec<&LootFilterConfig::autoReadRecipes, BoolCodec>{}, filterAutoReadsRecipes),
        fieldIf("skipKnownRecipes", &SetLootFilterIntent::filter,
                LootFilterKeyCodec<&LootFilterConfig::skipKnownRecipes, BoolCodec>{}, filterSkipsKnownRecipes))
        .withAfterRead(sanitizeLootFilter);

namespace {

// Lenient by its options: elements that are no numbers are skipped and a value that is no array
// counts as an empty list. Granted loot and ground loot share it so that both treat shard ids
// alike.
constexpr IntListCodec kShardIds{.elems = Elems::SkipNonNumbers, .nonArray = NonArray::Empty};

}  // namespace

// Two kinds of condition meet here. Level and tier are plain numbers whose 0 means nothing to
// tell, so they travel only above 0. Wear is optional, so 0 seconds remaining is a real value and
// is still sent.
template <>
inline constexpr auto wireSchema<LootGrantedEvent> = schema<LootGrantedEvent>(
    field("actorId", &LootGrantedEvent::actorId), field("itemClassId", &LootGrantedEvent::itemClassId),
    field("count", &LootGrantedEvent::count), field("gold", &LootGrantedEvent::gold),
    field("currencyItemClassId", &LootGrantedEvent::currencyItemClassId, When::NotNull),
    field("currencyAmount", &LootGrantedEvent::currencyAmount),
    field("attackElement", &LootGrantedEvent::attackElement, When::NotNull),
    field("enhanceLevel", &LootGrantedEvent::enhanceLevel, When::Positive),
    field("materialTier", &LootGrantedEvent::materialTier, When::Positive),
    field("itemInstanceId", &LootGrantedEvent::itemInstanceId, When::NotNull),
    field("boundPlayerName", &LootGrantedEvent::boundPlayerName, When::NotNull),
    field("craft", &LootGrantedEvent::craft, When::NotNull),
    field("wearRemainingSeconds", &LootGrantedEvent::wearRemainingSeconds, When::NotNull),
    field("appliedShardClassIds", &LootGrantedEvent::appliedShardClassIds, kShardIds, When::NotEmpty));

template <>
inline constexpr auto wireSchema<LootRemovedFromGroundEvent> = schema<LootRemovedFromGroundEvent>(
    field("lootKey", &LootRemovedFromGroundEvent::lootKey), field("floorId", &LootRemovedFromGroundEvent::floorId),
    field("tileX", &LootRemovedFromGroundEvent::tileX), field("tileY", &LootRemovedFromGroundEvent::tileY));

// Written and read as groundLootSpawnedToJson and groundLootSpawnedFromJson
// do (the world snapshot's form of a pile), straight from the text.
template <>
inline constexpr auto wireSchema<GroundLootSpawnedEvent> = schema<GroundLootSpawnedEvent>(
    field("lootKey", &GroundLootSpawnedEvent::lootKey), field("floorId", &GroundLootSpawnedEvent::floorId),
    field("tileX", &GroundLootSpawnedEvent::tileX), field("tileY", &GroundLootSpawnedEvent::tileY),
    field("itemClassId", &GroundLootSpawnedEvent::itemClassId), field("gold", &GroundLootSpawnedEvent::gold),
    field("currencyAmount", &GroundLootSpawnedEvent::currencyAmount), field("count", &GroundLootSpawnedEvent::count),
    field("isCurrency", &GroundLootSpawnedEvent::isCurrency),
    field("attackElement", &GroundLootSpawnedEvent::attackElement, When::NotNull),
    field("enhanceLevel", &GroundLootSpawnedEvent::enhanceLevel, When::Positive),
    field("materialTier", &GroundLootSpawnedEvent::materialTier, When::Positive),
    field("boundPlayerName", &GroundLootSpawnedEvent::boundPlayerName, When::NotNull),
    field("reservedFor", &GroundLootSpawnedEvent::reservedFor, When::NotNull),
    field("craft", &GroundLootSpawnedEvent::craft, When::NotNull),
    field("itemInstanceId", &GroundLootSpawnedEvent::itemInstanceId, When::NotNull),
    field("wearRemainingSeconds", &GroundLootSpawnedEvent::wearRemainingSeconds, When::NotNull),
    field("appliedShardClassIds", &GroundLootSpawnedEvent::appliedShardClassIds, kShardIds, When::NotEmpty));

// Carries both the old place and the new one, so a receiver can clear the first without having
// remembered it. Instance id, craft, bound name, reservation, wear and shards are not among the
// keys, unlike in the spawn event.
template <>
inline constexpr auto wireSchema<GroundLootRelocatedEvent> = schema<GroundLootRelocatedEvent>(
    field("lootKey", &GroundLootRelocatedEvent::lootKey), field("fromFloorId", &GroundLootRelocatedEvent::fromFloorId),
    field("fromTileX", &GroundLootRelocatedEvent::fromTileX), field("fromTileY", &GroundLootRelocatedEvent::fromTileY),
    field("floorId", &GroundLootRelocatedEvent::floorId), field("tileX", &GroundLootRelocatedEvent::tileX),
    field("tileY", &GroundLootRelocatedEvent::tileY), field("itemClassId", &GroundLootRelocatedEvent::itemClassId),
    field("gold", &GroundLootRelocatedEvent::gold), field("currencyAmount", &GroundLootRelocatedEvent::currencyAmount),
    field("count", &GroundLootRelocatedEvent::count), field("isCurrency", &GroundLootRelocatedEvent::isCurrency),
    field("attackElement", &GroundLootRelocatedEvent::attackElement, When::NotNull),
    field("enhanceLevel", &GroundLootRelocatedEvent::enhanceLevel, When::Positive),
    field("materialTier", &GroundLootRelocatedEvent::materialTier, When::Positive),
    field("placedAtSimSeconds", &GroundLootRelocatedEvent::placedAtSimSeconds, When::NotNull));

// Sends the inventory and the equipment whole instead of a difference, and without conditions, so
// an emptied bag arrives as an empty list rather than as a missing key.
template <>
inline constexpr auto wireSchema<EquipmentChangedEvent> = schema<EquipmentChangedEvent>(
    field("actorId", &EquipmentChangedEvent::actorId),
    field("inventory", &EquipmentChangedEvent::inventory, InventoryRowsCodec{.nonArray = NonArray::Empty}),
    field("equipment", &EquipmentChangedEvent::equipment, EquipmentSnapshotsCodec{}));

template <>
inline constexpr auto wireSchema<BackpackUpgradedEvent> = schema<BackpackUpgradedEvent>(
    field("actorId", &BackpackUpgradedEvent::actorId), field("inventorySize", &BackpackUpgradedEvent::inventorySize),
    field("goldSpent", &BackpackUpgradedEvent::goldSpent), field("goldAfter", &BackpackUpgradedEvent::goldAfter));

// Sent by the hundred every step: written and read without a tree.
static_assert(detail::writesTextDirectly<GroundLootSpawnedEvent>() && direct::readsDirectly<GroundLootSpawnedEvent>());

QUILL_WIRE_FAMILY(Items, QUILL_INTENTS_ITEMS, QUILL_EVENTS_ITEMS)

}  // namespace quill::sim::wire
