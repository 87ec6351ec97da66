/*
 * Loads the item documents into a process-wide catalog of ItemData and fills ItemBalanceData
 * alongside it. For each document readBody() stores every item with a provisional balance entry,
 * then passes the same JSON to ItemBalanceData::ingestDecoded() for the full entries. load()
 * clears both catalogs, registers the lookups that other code uses to ask about item ids, and
 * reads the documents in a fixed order. The weapon sheet classifier and the gear table loader act
 * only while items are loading, so they must be set before load(); the gear sprite resolver is
 * consulted at each armorSpriteAt() call.
 */
#include "imports/item_catalog.h"

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <tuple>
#include <unordered_map>

#include "imports/content_json.h"
#include "imports/content_versions.h"
#include "imports/item_balance.h"
#include "imports/memoised_load.h"
#include "sim/core/asset_bundle.h"
#include "sim/items/item_class_lookups.h"
#include "sim/items/item_retirement.h"

namespace quill::sim {
namespace {

// Ids in this range map to sheet cells row by row: 480 ids in 24 columns make 20 full rows. Id
// 8730 is 30 past the first, so it sits in row 1, column 6, both counted from 0.
constexpr std::int64_t kSheetFirstId = 8700;
constexpr std::int64_t kSheetLastId = 9179;
constexpr std::int64_t kSheetColumns = 24;

// Everything the importer shares between calls. The three function pointers are set from outside
// and may be null, so each use tests them first.
struct ItemState {
  CatalogMap<std::int64_t, ItemData> items;
  MemoisedLoad load{LoadFlavour::lenient};
  std::optional<std::unordered_map<std::int64_t, std::int64_t>> variantCache;
  // The item count the cache was built for; -1 can equal no real count.
  std::int64_t variantCacheSize = -1;
  Json gearSprites = Json::object();
  WeaponSheetClassifier classifier = nullptr;
  GearSpriteResolver gearResolver = nullptr;
  GearSpriteTableLoader gearLoader = nullptr;
};

ItemState& state() {
  static ItemState s;
  return s;
}

bool onSheet(std::int64_t id) {
  return id >= kSheetFirstId && id <= kSheetLastId;
}

// Forge recipe items keep the binding of the one who found them.
bool catalogBindsClass(std::int64_t id) {
  const ItemBalanceEntry* e = ItemBalanceData::entryFor(id);
  return e != nullptr && e->forgeRecipe.has_value();
}

// Weapons drawn from the weapon sheet and the four body pieces are forged in
// material tiers; the tier follows the class's progression group.
GearClassFacts catalogGearFacts(std::int64_t id) {
  const ItemBalanceEntry* e = ItemBalanceData::entryFor(id);
  if (e == nullptr) return {};
  // Any one sign of a sheet cell is enough: the explicit flag, a full row and column pair, or an
  // id in the sheet range. A row without a column does not count.
  const bool sheetWeapon = e->kind == ItemKind::weapon &&
                           (e->usesWeaponSheet || (e->weaponSheetRow && e->weaponSheetCol) || onSheet(id));
  return {sheetWeapon || isBodyKind(e->kind), e->group};
}

bool catalogMarksRetired(std::int64_t id) {
  const ItemData* d = state().items.get(id);
  return d != nullptr && d->retired;
}

std::optional<bool> flag(const Json& o, const char* key) {
  return readBool(o, key);
}

void readBody(const std::string& text, const std::string& path, bool armorFile) {
  ItemState& s = state();
  // Dropped before anything is stored, because a document may replace items without changing their
  // number, which the size test in gearVariantIndex() would not notice.
  s.variantCache.reset();
  const Json doc = parseContentJson(text, path);
  const bool looks = doc.is_object() && doc.contains("looks");
  // A document of looks, or one that is a bare list, is not noted as a loaded content version.
  if (doc.is_object() && !looks) {
    armorFile ? LoadedContentVersions::noteArmorItems(doc) : LoadedContentVersions::noteItems(doc);
  }
  const Json* list = nullptr;
  if (doc.is_object()) {
    // The first key present wins and the others are ignored. An object with none of them adds no
    // items and is no error.
    for (const char* key : {"items", "looks", "data"}) {
      if (const Json* v = present(doc, key)) {
        if (!v->is_array()) throw ContentError(path + ": \"" + key + "\" must be a list");
        list = v;
        break;
      }
    }
  } else if (doc.is_array()) {
    list = &doc;
  } else {
    throw ContentError(path + ": the top level must be an object or a list");
  }
  if (list != nullptr) {
    std::size_t index = 0;
    for (const Json& element : *list) {
      const std::size_t at = index++;
      if (!element.is_object()) throw ContentError(path + ": item #" + std::to_string(at) + " is not an object");
      try {
        // ItemData::fromJson() takes no looks argument, so the mark is written into a copy of the
        // element, over any "unused" value it had.
        Json copy = element;
        if (looks) copy["unused"] = true;
        ItemData item = ItemData::fromJson(copy);
        // Stored only after ItemData::fromJson() has succeeded, so a failing element adds nothing
        // to either catalog, and before the move below, which empties the item.
        ItemBalanceData::storeProvisional(
            ItemBalanceEntry::provisional(item.id, item.kind, item.healHp, item.healMana, item.group));
        const std::int64_t id = item.id;
        s.items.insert_or_assign(id, std::move(item));
      } catch (...) {
        rethrowInRecord(path, recordLabel(element, "item", at));
      }
    }
  }
  // Has to follow the loop: run earlier, its full entries would be overwritten by the provisional
  // ones.
  ItemBalanceData::ingestDecoded(doc, path);
}

}  // namespace

// Only a missing or non-text "name" is refused here outright; a missing number takes a default.
// The order of the steps matters towards the end: the sheet cell feeds the classifier, whose
// answer feeds twoHanded, which in turn feeds the weapon family.
ItemData ItemData::fromJson(const Json& o) {
  ItemData d;
  d.id = lenientInt(o, "id").value_or(0);
  const Json* name = member(o, "name");
  if (name == nullptr || !name->is_string()) throw ContentError("\"name\" must be a text");
  d.name = name->get<std::string>();
  d.kind = itemKindFromString(readString(o, "kind").value_or("generic"));
  // Without its own sprite id an item is drawn with the sprite of its item id.
  d.spriteId = lenientInt(o, "spriteId").value_or(d.id);
  d.spriteAsset = readString(o, "spriteAsset");
  d.damage = lenientInt(o, "damage").value_or(0);
  d.armor = lenientInt(o, "armor").value_or(0);
  d.speedBonus = lenientInt(o, "speedBonus").value_or(0);
  d.damageBonus = lenientInt(o, "damageBonus").value_or(0);
  d.elementResistancePercent = lenientInt(o, "elementResistancePercent").value_or(0);
  d.healHp = lenientInt(o, "healHp").value_or(0);
  d.healMana = lenientInt(o, "healMana").value_or(0);
  d.healHpPercentOfMax = lenientInt(o, "healHpPercentOfMax").value_or(0);
  d.healManaPercentOfMax = lenientInt(o, "healManaPercentOfMax").value_or(0);
  d.expMultiplier = lenientInt(o, "expMultiplier").value_or(1);
  d.regenHpPercentPerTick = lenientDouble(o, "regenHpPercentPerTick").value_or(0.0);
  d.regenManaPercentPerTick = lenientDouble(o, "regenManaPercentPerTick").value_or(0.0);
  d.regenHpPerTick = lenientInt(o, "regenHpPerTick").value_or(0);
  d.regenManaPerTick = lenientInt(o, "regenManaPerTick").value_or(0);
  d.wearDurationSeconds = lenientInt(o, "wearDurationSeconds").value_or(0);
  d.range = lenientInt(o, "range").value_or(1);
  d.armorPenetration = lenientInt(o, "armorPenetration").value_or(0);
  d.usesAmmo = flag(o, "usesAmmo").value_or(false);
  d.stackSize = lenientInt(o, "stackSize").value_or(1);
  d.opensInstance = readString(o, "opensInstance");
  d.opensAtBoss = flag(o, "opensAtBoss").value_or(false);
  d.revealsHunterRank = flag(o, "revealsHunterRank").value_or(false);
  d.enhancesWeapon = flag(o, "enhancesWeapon").value_or(false);
  d.blessedEnhance = flag(o, "blessedEnhance").value_or(false);
  d.godEnhance = flag(o, "godEnhance").value_or(false);
  if (itemKindSupportsGroup(d.kind)) d.group = lenientInt(o, "group").value_or(0);
  if (const Json* e = member(o, "attackElement");
      e != nullptr && e->is_string() && !e->get_ref<const std::string&>().empty()) {
    const DamageElement element = damageElementFromName(e->get_ref<const std::string&>());
    // Physical is expressed by leaving attackElement unset, so an explicit physical element and a
    // missing key look the same to readers.
    if (element != DamageElement::physical) d.attackElement = element;
  }
  d.manaPerShot = lenientInt(o, "manaPerShot").value_or(0);
  d.weaponSheetRow = lenientInt(o, "weaponSheetRow");
  d.weaponSheetCol = lenientInt(o, "weaponSheetCol");
  // Row and column are filled in separately, each only if the document gave none: id 8730 with
  // "weaponSheetRow": 5 ends at row 5, column 6.
  if (onSheet(d.id)) {
    if (!d.weaponSheetRow) d.weaponSheetRow = (d.id - kSheetFirstId) / kSheetColumns;
    if (!d.weaponSheetCol) d.weaponSheetCol = (d.id - kSheetFirstId) % kSheetColumns;
  }
  d.armorSheetRow = lenientInt(o, "armorSheetRow");
  d.armorSheetCol = lenientInt(o, "armorSheetCol");
  if (const auto sub = readString(o, "armorSubclass")) d.armorSubclass = parseArmorSubclass(*sub);
  d.requiredLevel = lenientInt(o, "requiredLevel").value_or(0);
  d.unique = isJsonTrue(o, "unique");
  d.maxDeathLevelsLost = lenientInt(o, "maxDeathLevelsLost").value_or(0);
  d.unused = isJsonTrue(o, "unused");
  d.retired = isJsonTrue(o, "retired");

  std::optional<WeaponSheetTileClass> sheetClass;
  // Runs once the sheet cell is settled, and passes the column before the row. Without a
  // classifier the document's own keys and the name have to do.
  if (d.weaponSheetRow && d.weaponSheetCol && state().classifier != nullptr) {
    sheetClass = state().classifier(*d.weaponSheetCol, *d.weaponSheetRow);
  }
  const auto explicitTwoHanded = flag(o, "twoHanded");
  // An explicit false also wins over the sheet, which is why the optional is tested and not its
  // value.
  d.twoHanded = explicitTwoHanded ? *explicitTwoHanded : (sheetClass && sheetClass->twoHanded);
  const auto explicitFamily = readString(o, "weaponFamily");
  if (d.kind == ItemKind::weapon) {
    std::optional<std::string_view> familyName;
    if (explicitFamily) {
      // The view points into explicitFamily, which must stay alive until resolveWeaponFamily()
      // below has returned.
      familyName = *explicitFamily;
    } else if (sheetClass) {
      familyName = weaponFamilyName(sheetClass->family);
    }
    d.weaponFamily = resolveWeaponFamily(d.name, d.twoHanded, d.usesAmmo, familyName);
  }
  return d;
}

std::optional<std::int64_t> ItemData::resolvedWeaponSheetRow() const {
  if (weaponSheetRow) return weaponSheetRow;
  // fromJson() already fills the row for sheet ids; this covers an ItemData put together in
  // another way.
  if (onSheet(id)) return (id - kSheetFirstId) / kSheetColumns;
  return std::nullopt;
}

std::optional<std::int64_t> ItemData::resolvedWeaponSheetCol() const {
  if (weaponSheetCol) return weaponSheetCol;
  if (onSheet(id)) return (id - kSheetFirstId) % kSheetColumns;
  return std::nullopt;
}

bool ItemData::usesWeaponSheet() const {
  return resolvedWeaponSheetRow() && resolvedWeaponSheetCol();
}

bool ItemData::supportsEnhanceOnly() const {
  // A weapon with a sheet cell is ruled out first, even if it is a distance weapon or uses
  // ammunition.
  if (kind != ItemKind::weapon || usesWeaponSheet()) return false;
  return weaponFamily == WeaponFamily::distance || usesAmmo;
}

// Empty without a resolver. The variant index comes from the loaded catalog, so the first call
// after a change may rebuild that cache.
std::optional<GearSpriteCell> ItemData::armorSpriteAt(std::int64_t frame) const {
  const GearSpriteResolver resolver = state().gearResolver;
  if (resolver == nullptr) return std::nullopt;
  return resolver(GearSpriteQuery{kind, armorSubclass, group, armorSheetRow, armorSheetCol, unused, frame,
                                  ItemImport::gearVariantIndex(id)});
}

std::string ItemData::toString() const {
  // The free function needs its full name, because the member toString() hides it in this scope.
  return "ItemData{id: " + std::to_string(id) + ", name: " + name + ", kind: " + quill::sim::toString(kind) + "}";
}

void ItemImport::load() {
  ItemState& s = state();
  s.load.run([&] {
    // Both catalogs are emptied together, so a reload leaves no entry for an item that is gone
    // from the documents.
    s.items.clear();
    ItemBalanceData::clear();
    s.variantCache.reset();
    // The registered functions look into the catalogs at call time, so they follow later changes;
    // after reset() they treat each id as unknown.
    setCatalogRetiredItemLookup(&catalogMarksRetired);
    BoundItemClasses::setCatalogLookup(&catalogBindsClass);
    GearTiers::setGearFactsLookup(&catalogGearFacts);
    AssetBundle& bundle = applicationAssetBundle();
    // An id that occurs again in a later document replaces the earlier item, so looks win over
    // armor and armor over the main list.
    readBody(bundle.readText(path), path, false);
    readBody(bundle.readText(armorPath), armorPath, true);
    readBody(bundle.readText(looksPath), looksPath, false);
    // The gear sprite table is decoration: a missing or broken file keeps the
    // table in use and never fails the items.
    try {
      const std::string& text = bundle.readText(gearSpritesPath);
      // With a loader set, the text goes to it alone and gearSpriteDocument() keeps what it had.
      if (s.gearLoader != nullptr) {
        s.gearLoader(text);
      } else {
        // Parsed into a local first, so a parse error cannot damage the table in use; valid JSON
        // that is no object is ignored as well.
        Json doc = parseContentJson(text, gearSpritesPath);
        if (doc.is_object()) s.gearSprites = std::move(doc);
      }
    } catch (const std::exception&) {
    }
    return true;
  });
}

bool ItemImport::isLoaded() {
  return state().load.loaded();
}
const std::string& ItemImport::lastError() {
  return state().load.lastError();
}
const ItemData* ItemImport::byId(std::int64_t id) {
  return state().items.get(id);
}
const CatalogMap<std::int64_t, ItemData>& ItemImport::importedItems() {
  return state().items;
}

std::vector<std::int64_t> ItemImport::idsInGroup(std::int64_t group) {
  std::vector<std::pair<std::int64_t, std::int64_t>> pairs;
  pairs.reserve(state().items.size());
  for (const auto& [id, item] : state().items) pairs.emplace_back(id, item.group);
  return itemIdsInGroup(pairs, group);
}

// Numbers the body pieces that share kind, subclass and group, so that each can get its own look.
// Plain items come first, then unique ones, by id within both: plain 52 and 47 with unique 40 give
// 47 → 0, 52 → 1, 40 → 2.
std::int64_t ItemImport::gearVariantIndex(std::int64_t id) {
  ItemState& s = state();
  const auto size = static_cast<std::int64_t>(s.items.size());
  if (!s.variantCache || s.variantCacheSize != size) {
    s.variantCacheSize = size;
    using Key = std::tuple<ItemKind, ArmorSubclass, std::int64_t>;
    std::map<Key, std::vector<const ItemData*>> groups;
    for (const auto& [itemId, item] : s.items) {
      // Skipped items take no number, so adding an unused look does not shift the variants of the
      // others.
      if (item.unused || !item.armorSubclass || item.group < 1 || !isBodyKind(item.kind)) continue;
      groups[{item.kind, *item.armorSubclass, item.group}].push_back(&item);
    }
    std::unordered_map<std::int64_t, std::int64_t> indices;
    for (auto& [key, members] : groups) {
      std::stable_sort(members.begin(), members.end(), [](const ItemData* a, const ItemData* b) {
        return std::make_pair(a->unique, a->id) < std::make_pair(b->unique, b->id);
      });
      for (std::size_t i = 0; i < members.size(); ++i) indices[members[i]->id] = static_cast<std::int64_t>(i);
    }
    s.variantCache = std::move(indices);
  }
  const auto it = s.variantCache->find(id);
  // An id without a number gets 0, the same as the first member of a group.
  return it == s.variantCache->end() ? 0 : it->second;
}

// Adds to or replaces the items already there; nothing is cleared first and isLoaded() does not
// change.
void ItemImport::ingestDocument(const std::string& text, const std::string& docPath, bool armorFile) {
  readBody(text, docPath, armorFile);
}

const Json& ItemImport::gearSpriteDocument() {
  return state().gearSprites;
}

void ItemImport::setWeaponSheetClassifier(WeaponSheetClassifier classifier) noexcept {
  state().classifier = classifier;
}
void ItemImport::setGearSpriteResolver(GearSpriteResolver resolver) noexcept {
  state().gearResolver = resolver;
}
void ItemImport::setGearSpriteTableLoader(GearSpriteTableLoader loader) noexcept {
  state().gearLoader = loader;
}

// Drops the data but keeps the classifier, resolver and loader, so a later load() works with the
// same hooks.
void ItemImport::reset() {
  ItemState& s = state();
  s.items.clear();
  s.load.reset();
  s.variantCache.reset();
  s.variantCacheSize = -1;
  s.gearSprites = Json::object();
  ItemBalanceData::clear();
}

}  // namespace quill::sim
