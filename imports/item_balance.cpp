/*
 * Turns decoded item documents into the entries the rules use and keeps them in one process-wide
 * catalog keyed by id. storeProvisional() puts in a bare entry, then ingestDecoded() builds a full
 * one per element and stores it over the same id; the order matters, since the later write wins.
 * The nested readers return nothing for a shape they do not know, while a mistyped key read
 * through the strict helpers throws and ends the document. Every write and every clear() raises
 * the counter that derived caches compare.
 */
#include "imports/item_balance.h"

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>

#include "imports/content_json.h"
#include "sim/core/numbers.h"

namespace quill::sim {
namespace {

CatalogMap<std::int64_t, ItemBalanceEntry>& catalog() {
  static CatalogMap<std::int64_t, ItemBalanceEntry> entries;
  return entries;
}

// Starts at 1, so a cache that keeps 0 for "nothing built yet" does not match it and builds on
// first use.
std::uint64_t& itemGenerationCounter() {
  static std::uint64_t generation = 1;
  return generation;
}

// Falls back both on a missing key and on a value that is no JSON number, such as text or null. A
// mistyped number in an "onHit" effect therefore takes its default, where readNumberAsInt would
// fail the load.
double numberOr(const Json& object, const char* key, double fallback) {
  const Json* v = member(object, key);
  return v != nullptr && v->is_number() ? v->get<double>() : fallback;
}

}  // namespace

std::optional<AmmoOnHitEffect> AmmoOnHitEffect::fromJson(const Json& value) {
  static constexpr std::array<std::pair<std::string_view, Kind>, 8> kKinds = {{{"splash", Kind::splash},
                                                                               {"ricochet", Kind::ricochet},
                                                                               {"slow", Kind::slow},
                                                                               {"weaken", Kind::weaken},
                                                                               {"manaDrain", Kind::manaDrain},
                                                                               {"lifeSteal", Kind::lifeSteal},
                                                                               {"burn", Kind::burn},
                                                                               {"freeze", Kind::freeze}}};
  if (!value.is_object()) return std::nullopt;
  const Json* kind = member(value, "kind");
  if (kind == nullptr || !kind->is_string()) return std::nullopt;
  const auto it = std::find_if(kKinds.begin(), kKinds.end(),
                               [&](const auto& k) { return k.first == kind->get_ref<const std::string&>(); });
  if (it == kKinds.end()) return std::nullopt;
  AmmoOnHitEffect e;
  e.kind = it->second;
  e.percent = numberOr(value, "percent", 0);
  e.seconds = numberOr(value, "seconds", 0);
  e.radiusTiles = saturatingInt(numberOr(value, "radiusTiles", 1));
  e.targets = saturatingInt(numberOr(value, "targets", 1));
  e.chancePercent = numberOr(value, "chancePercent", 100);
  return e;
}

// Absent for a "type" other than "base" or "passive" and for a group that is missing or below 1; a
// missing "source" becomes 0. For example, {"type": "other", "group": "5"} throws, while {"type":
// "other", "group": 5} only yields no recipe.
std::optional<ForgeRecipeDef> ForgeRecipeDef::fromJson(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  // Kinds are checked before the shape: a mistyped key fails the load.
  const auto group = readNumberAsInt(value, "group");
  const auto source = readNumberAsInt(value, "source");
  ForgeRecipeDef d;
  d.craftClass = readString(value, "class");
  d.quest = readString(value, "quest");
  d.facet = readString(value, "facet");
  d.rite = readString(value, "rite");
  d.land = readString(value, "land");
  const Json* type = member(value, "type");
  if (type == nullptr || !type->is_string()) return std::nullopt;
  if (*type == "base") {
    d.type = ForgeRecipeType::base;
  } else if (*type == "passive") {
    d.type = ForgeRecipeType::passive;
  } else {
    return std::nullopt;
  }
  if (!group || *group < 1) return std::nullopt;
  d.group = *group;
  d.source = source.value_or(0);
  d.legacy = isJsonTrue(value, "legacy");
  return d;
}

std::optional<ForgeMaterialDef> ForgeMaterialDef::fromJson(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  // Read before the land is judged, so a mistyped band throws even when the land is unknown.
  const auto band = readNumberAsInt(value, "band");
  const Json* land = member(value, "land");
  if (land == nullptr || !land->is_string()) return std::nullopt;
  ForgeMaterialDef d;
  if (*land == "mainland") {
    d.land = ForgeLand::mainland;
  } else if (*land == "kemet") {
    d.land = ForgeLand::kemet;
  } else if (*land == "niflheim") {
    d.land = ForgeLand::niflheim;
  } else {
    return std::nullopt;
  }
  // Bands outside the range are refused, not clamped: 0 and 5 both leave the item without a
  // material.
  if (!band || *band < 1 || *band > 4) return std::nullopt;
  d.band = *band;
  const Json* type = member(value, "type");
  // Optional, unlike land and band: a missing or different "type" gives false and keeps the
  // definition.
  d.isEssence = type != nullptr && type->is_string() && *type == "essence";
  return d;
}

std::optional<SigilRecipeDef> SigilRecipeDef::fromJson(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  const Json* inputs = member(value, "inputs");
  if (inputs == nullptr || !inputs->is_array()) return std::nullopt;
  // This pass only looks for type errors, so that a mistyped number throws wherever it stands.
  // With [{"itemId": 0, "count": 1}, {"itemId": "7"}] the loop below alone would return at the
  // first element, as 0 is below 1, and never reach the text.
  for (const Json& e : *inputs) {
    if (!e.is_object()) continue;
    (void)readNumberAsInt(e, "itemId");
    (void)readNumberAsInt(e, "count");
  }
  SigilRecipeDef d;
  for (const Json& e : *inputs) {
    if (!e.is_object()) return std::nullopt;
    const auto id = readNumberAsInt(e, "itemId");
    const auto count = readNumberAsInt(e, "count");
    if (!id || !count || *id < 1 || *count < 1) return std::nullopt;
    // A repeated item id refuses the whole recipe; the counts are not added up, so 2 of item 7 and
    // 3 of item 7 do not become 5.
    if (std::any_of(d.inputs.begin(), d.inputs.end(), [&](const auto& p) { return p.first == *id; })) {
      return std::nullopt;
    }
    d.inputs.emplace_back(*id, *count);
  }
  if (d.inputs.empty()) return std::nullopt;
  return d;
}

// Fields not passed in keep the struct defaults, such as stackSize 1, so an item that
// ingestDecoded() skips still answers lookups.
ItemBalanceEntry ItemBalanceEntry::provisional(std::int64_t id, ItemKind kind, std::int64_t healHp,
                                               std::int64_t healMana, std::int64_t group) {
  ItemBalanceEntry e;
  e.id = id;
  e.kind = kind;
  e.healHp = healHp;
  e.healMana = healMana;
  e.group = group;
  return e;
}

// The kind has to be read early because it decides whether "group" and "armorSubclass" are looked
// at. "requiredLevel" is read and dropped: it has no field here, and only its type check has an
// effect.
ItemBalanceEntry ItemBalanceEntry::fromJson(const Json& o, bool looks) {
  ItemBalanceEntry e;
  e.id = requireNumberAsInt(o, "id");
  e.kind = itemKindFromString(readString(o, "kind").value_or(""));
  e.name = readString(o, "name").value_or("");
  e.healHp = readNumberAsInt(o, "healHp").value_or(0);
  e.healMana = readNumberAsInt(o, "healMana").value_or(0);
  // The four bounds stay optional so that a missing bound can be told from a bound of 0.
  e.healHpMin = readNumberAsInt(o, "healHpMin");
  e.healHpMax = readNumberAsInt(o, "healHpMax");
  e.healManaMin = readNumberAsInt(o, "healManaMin");
  e.healManaMax = readNumberAsInt(o, "healManaMax");
  e.healHpPercentOfMax = readNumberAsInt(o, "healHpPercentOfMax").value_or(0);
  e.healManaPercentOfMax = readNumberAsInt(o, "healManaPercentOfMax").value_or(0);
  // For other kinds the key is ignored and group stays 0, which keeps the item out of
  // idsInGroup().
  if (itemKindSupportsGroup(e.kind)) e.group = readNumberAsInt(o, "group").value_or(0);
  e.damage = readNumberAsInt(o, "damage").value_or(0);
  e.armor = readNumberAsInt(o, "armor").value_or(0);
  e.armorPenetration = readNumberAsInt(o, "armorPenetration").value_or(0);
  e.damageBonus = readNumberAsInt(o, "damageBonus").value_or(0);
  e.elementResistancePercent = readDouble(o, "elementResistancePercent").value_or(0);
  e.regenHpPercentPerTick = readDouble(o, "regenHpPercentPerTick").value_or(0);
  e.regenManaPercentPerTick = readDouble(o, "regenManaPercentPerTick").value_or(0);
  e.regenHpPerTick = readNumberAsInt(o, "regenHpPerTick").value_or(0);
  e.regenManaPerTick = readNumberAsInt(o, "regenManaPerTick").value_or(0);
  e.wearDurationSeconds = readNumberAsInt(o, "wearDurationSeconds").value_or(0);
  e.expMultiplier = readNumberAsInt(o, "expMultiplier").value_or(1);
  e.speedBonus = readNumberAsInt(o, "speedBonus").value_or(0);
  e.usesWeaponSheet = isJsonTrue(o, "usesWeaponSheet");
  e.supportsEnhanceOnly = isJsonTrue(o, "supportsEnhanceOnly");
  e.weaponSheetRow = readNumberAsInt(o, "weaponSheetRow");
  e.weaponSheetCol = readNumberAsInt(o, "weaponSheetCol");
  e.armorSheetRow = readNumberAsInt(o, "armorSheetRow");
  e.armorSheetCol = readNumberAsInt(o, "armorSheetCol");
  e.twoHanded = isJsonTrue(o, "twoHanded");
  e.usesAmmo = isJsonTrue(o, "usesAmmo");
  e.weaponFamily = readString(o, "weaponFamily");
  e.manaPerShot = readNumberAsInt(o, "manaPerShot").value_or(0);
  e.attackElement = readString(o, "attackElement");
  if (isBodyKind(e.kind)) e.armorSubclass = readString(o, "armorSubclass");
  e.unique = isJsonTrue(o, "unique");
  e.maxDeathLevelsLost = readNumberAsInt(o, "maxDeathLevelsLost").value_or(0);
  e.unused = looks || isJsonTrue(o, "unused");
  e.salvageGold = readNumberAsInt(o, "salvageGold").value_or(0);
  e.stackSize = readNumberAsInt(o, "stackSize").value_or(1);
  e.keepOnDeath = isJsonTrue(o, "keepOnDeath");
  (void)readNumberAsInt(o, "requiredLevel");
  // A definition whose shape is refused leaves the field empty, just like a missing key; the item
  // itself is still stored.
  if (const Json* v = member(o, "forgeRecipe")) e.forgeRecipe = ForgeRecipeDef::fromJson(*v);
  if (const Json* v = member(o, "forgeMaterial")) e.forgeMaterial = ForgeMaterialDef::fromJson(*v);
  if (const Json* v = member(o, "sigilRecipe")) e.sigilRecipe = SigilRecipeDef::fromJson(*v);
  e.spriteId = readNumberAsInt(o, "spriteId");
  e.spriteAsset = readString(o, "spriteAsset");
  if (const Json* list = member(o, "onHit"); list != nullptr && list->is_array()) {
    for (const Json& effect : *list) {
      // An effect that cannot be read is dropped alone; the others keep their file order.
      if (auto parsed = AmmoOnHitEffect::fromJson(effect)) e.onHit.push_back(*parsed);
    }
  }
  return e;
}

const CatalogMap<std::int64_t, ItemBalanceEntry>& ItemBalanceData::byId() {
  return catalog();
}

// Null for an unknown id. The pointer leads into the shared catalog, so it must not be kept across
// clear().
const ItemBalanceEntry* ItemBalanceData::entryFor(std::int64_t id) {
  return catalog().get(id);
}

std::optional<ItemKind> ItemBalanceData::kindFor(std::int64_t id) {
  const ItemBalanceEntry* e = entryFor(id);
  return e == nullptr ? std::nullopt : std::optional<ItemKind>(e->kind);
}

bool ItemBalanceData::twoHanded(std::int64_t id) {
  const ItemBalanceEntry* e = entryFor(id);
  return e != nullptr && e->twoHanded;
}

// Walks the whole catalog on each call; a caller that asks often can keep the result and compare
// generation().
std::vector<std::int64_t> ItemBalanceData::idsInGroup(std::int64_t group) {
  std::vector<std::pair<std::int64_t, std::int64_t>> pairs;
  pairs.reserve(catalog().size());
  for (const auto& [id, entry] : catalog()) pairs.emplace_back(id, entry.group);
  return itemIdsInGroup(pairs, group);
}

// Reads "items", or "looks" when there is no usable "items". A top-level list or a "data" list is
// left alone, so items from those keep their provisional entries.
void ItemBalanceData::ingestDecoded(const Json& document, const std::string& path) {
  if (!document.is_object()) return;
  // The presence of the key decides, not which list is read: with both keys, "items" is read and
  // its entries are still marked unused.
  const bool looks = document.contains("looks");
  const Json* items = present(document, "items");
  if (items == nullptr) items = present(document, "looks");
  if (items == nullptr) return;
  if (!items->is_array()) throwWrongType("items", "a list", *items);
  std::size_t index = 0;
  for (const Json& element : *items) {
    // Counted before the skip below, so the position in an error matches the file: if element 0 is
    // skipped, a fault in the next one is reported with 1.
    const std::size_t at = index++;
    if (!element.is_object() || present(element, "id") == nullptr) continue;
    try {
      ItemBalanceEntry entry = ItemBalanceEntry::fromJson(element, looks);
      // Taken out first, as the next call needs the id while it also moves the entry.
      const std::int64_t id = entry.id;
      catalog().insert_or_assign(id, std::move(entry));
      ++itemGenerationCounter();
    } catch (...) {
      // Adds the document and the item to the error. Entries stored before the failing one stay in
      // the catalog.
      rethrowInRecord(path, recordLabel(element, "item", at));
    }
  }
}

void ItemBalanceData::storeProvisional(ItemBalanceEntry entry) {
  const std::int64_t id = entry.id;
  catalog().insert_or_assign(id, std::move(entry));
  ++itemGenerationCounter();
}

// Emptying counts as a change too; without the step, a cache built from the old entries would look
// current.
void ItemBalanceData::clear() {
  catalog().clear();
  ++itemGenerationCounter();
}

std::uint64_t ItemBalanceData::generation() noexcept {
  return itemGenerationCounter();
}

}  // namespace quill::sim
