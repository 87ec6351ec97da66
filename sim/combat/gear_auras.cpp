/*
 * Works out what a player's figure displays of its gear and rage, and carries that through JSON.
 * One path builds the record from an actor's equipment and skills, one writes it with default
 * values left out, and one reads it back. The reader applies its bounds again instead of relying
 * on the builder: a bad value falls back to its default or is dropped, and the rest is still read.
 * A new field therefore has to be added to all three paths, with its bound in both the builder and
 * the reader.
 */
#include "sim/combat/gear_auras.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "imports/item_balance.h"
#include "imports/item_kind.h"
#include "sim/combat/combat_sheet_rules.h"
#include "sim/combat/on_hit_effects.h"
#include "sim/progression/skill_loadout.h"
#include "sim/progression/weapon_upgrade.h"
#include "sim/world/headless_actor.h"

namespace quill::sim {

namespace {

using Json = nlohmann::ordered_json;

// Missing, non-numeric, infinite and negative values all give 0, while 1500 comes back as 1000.
double percentAt(const Json& j, const char* key) {
  const auto it = j.find(key);
  if (it == j.end() || !it->is_number()) return 0;
  const double v = it->get<double>();
  if (!std::isfinite(v) || v <= 0) return 0;
  return std::min(v, GearAuras::kMaxRagePercent);
}

// The slots of the hands, as the equipment numbers them.
constexpr std::int64_t kMainHandSlot = 1;
constexpr std::int64_t kAuraSecondHandSlot = 3;

std::optional<HeldLook> heldIn(const HeadlessActor& a, std::int64_t slot) {
  const auto it = a.equipment.find(slot);
  if (it == a.equipment.end() || it->second.itemClassId <= 0) return std::nullopt;
  const HeadlessInventoryEntry& entry = it->second;
  const ItemBalanceEntry* def = ItemBalanceData::entryFor(entry.itemClassId);
  if (def == nullptr) return std::nullopt;
  HeldLook held{.itemClassId = entry.itemClassId,
                .unique = EquippedDefense::isUniqueGear(def->unique, entry.craft),
                .enhanceLevel = std::clamp<std::int64_t>(entry.enhanceLevel, 0, WeaponUpgrade::kMaxEnhance)};
  // A wand glows in the element rolled on it, else its class's.
  if (def->manaPerShot > 0) {
    // With neither element set, wandElement stays empty, and heldJson then writes no element.
    const std::optional<std::string>& element = entry.attackElement ? entry.attackElement : def->attackElement;
    if (element) held.wandElement = damageElementFromName(*element);
  }
  return held;
}

// The item id is written every time, because readHeld drops a hand without one; the rest appears
// only when it differs from its default.
Json heldJson(const HeldLook& held) {
  Json j{{"item", held.itemClassId}};
  if (held.unique) j["unique"] = true;
  if (held.enhanceLevel > 0) j["enhance"] = held.enhanceLevel;
  if (held.wandElement) j["element"] = std::string(damageElementName(*held.wandElement));
  return j;
}

std::optional<HeldLook> readHeld(const Json& j, const char* key) {
  const auto it = j.find(key);
  if (it == j.end() || !it->is_object()) return std::nullopt;
  const auto item = it->find("item");
  // An id written as 5.0 is a floating-point value to the library, not an integer, so the hand
  // reads as empty.
  if (item == it->end() || !item->is_number_integer()) return std::nullopt;
  const std::int64_t id = item->get<std::int64_t>();
  // Only the item can void the whole hand. The fields after it are optional, and one of the wrong
  // type keeps its default.
  if (id <= 0 || ItemBalanceData::entryFor(id) == nullptr) return std::nullopt;
  HeldLook held{.itemClassId = id};
  if (const auto u = it->find("unique"); u != it->end() && u->is_boolean()) held.unique = u->get<bool>();
  if (const auto e = it->find("enhance"); e != it->end() && e->is_number_integer()) {
    held.enhanceLevel = std::clamp<std::int64_t>(e->get<std::int64_t>(), 0, WeaponUpgrade::kMaxEnhance);
  }
  if (const auto e = it->find("element"); e != it->end() && e->is_string()) {
    const std::string name = e->get<std::string>();
    const DamageElement element = damageElementFromName(name);
    // Only an element's own name: anything else would read as physical.
    if (damageElementName(element) == name) held.wandElement = element;
  }
  return held;
}

// Reads a whole number and holds it between 0 and the given limit: with a limit of 10, -3 gives 0
// and 25 gives 10. A missing or fractional value gives 0.
std::int64_t boundedAt(const Json& j, const char* key, std::int64_t most) {
  const auto it = j.find(key);
  if (it == j.end() || !it->is_number_integer()) return 0;
  return std::clamp<std::int64_t>(it->get<std::int64_t>(), 0, most);
}

std::vector<WornLook> readWorn(const Json& j) {
  std::vector<WornLook> worn;
  const auto list = j.find("worn");
  if (list == j.end() || !list->is_array()) return worn;
  for (const Json& piece : *list) {
    // A figure shows four pieces: a longer list is a peer's noise.
    if (worn.size() >= std::size(WornLook::kSlots)) break;
    if (!piece.is_object()) continue;
    const auto slot = piece.find("slot");
    const auto item = piece.find("item");
    if (slot == piece.end() || !slot->is_number_integer() || item == piece.end() || !item->is_number_integer())
      continue;
    const std::int64_t s = slot->get<std::int64_t>();
    const std::int64_t id = item->get<std::int64_t>();
    if (std::find(std::begin(WornLook::kSlots), std::end(WornLook::kSlots), s) == std::end(WornLook::kSlots)) continue;
    // The first accepted piece of a slot wins. A piece refused for its item is not in the list, so
    // a later good one for the same slot is still taken.
    if (std::any_of(worn.begin(), worn.end(), [s](const WornLook& w) { return w.slot == s; })) continue;
    if (id <= 0 || ItemBalanceData::entryFor(id) == nullptr) continue;
    worn.push_back(WornLook{.slot = s,
                            .itemClassId = id,
                            .enhanceLevel = boundedAt(piece, "enhance", WeaponUpgrade::kMaxEnhance),
                            .materialTier = boundedAt(piece, "tier", WeaponUpgrade::kMaxTier)});
  }
  // In the slots' own order, whatever order the peer sent them in.
  const auto rank = [](const WornLook& w) {
    // The position in kSlots is the rank, so slots 8 and 9 get ranks 3 and 0 and come out as 9, 8.
    // The slot check above guarantees that the search finds each one.
    return std::find(std::begin(WornLook::kSlots), std::end(WornLook::kSlots), w.slot) - std::begin(WornLook::kSlots);
  };
  std::sort(worn.begin(), worn.end(), [&](const WornLook& a, const WornLook& b) { return rank(a) < rank(b); });
  return worn;
}

}  // namespace

GearAuras gearAurasOf(const HeadlessActor& a) {
  GearAuras auras;
  // Goes over the whole equipment rather than a fixed slot: the item's kind decides, and one
  // unique body piece is enough.
  for (const auto& [slot, entry] : a.equipment) {
    const ItemBalanceEntry* def = ItemBalanceData::entryFor(entry.itemClassId);
    if (def != nullptr && isBodyKind(def->kind) && EquippedDefense::isUniqueGear(def->unique, entry.craft)) {
      auras.uniqueArmor = true;
      break;
    }
  }
  auras.mainHand = heldIn(a, kMainHandSlot);
  auras.secondHand = heldIn(a, kAuraSecondHandSlot);
  // Walking kSlots rather than the equipment gives the same slot order that readWorn restores by
  // sorting.
  for (const std::int64_t slot : WornLook::kSlots) {
    const auto it = a.equipment.find(slot);
    if (it == a.equipment.end() || it->second.itemClassId <= 0) continue;
    // readWorn drops items the catalogue lacks, so they are not put in here either.
    if (ItemBalanceData::entryFor(it->second.itemClassId) == nullptr) continue;
    auras.worn.push_back(
        WornLook{.slot = slot,
                 .itemClassId = it->second.itemClassId,
                 .enhanceLevel = std::clamp<std::int64_t>(it->second.enhanceLevel, 0, WeaponUpgrade::kMaxEnhance),
                 .materialTier = std::clamp<std::int64_t>(it->second.materialTier, 0, WeaponUpgrade::kMaxTier)});
  }
  if (a.hunterClassId) {
    const auto loadout = loadoutFor(a);
    if (loadout != nullptr) {
      auras.rageMaximum = std::clamp(loadout->axeRageMaxBonusPercent(), 0.0, GearAuras::kMaxRagePercent);
      auras.rage = std::clamp(loadout->axeRageBonusPercent(static_cast<double>(a.hp), static_cast<double>(a.maxHp)),
                              0.0, GearAuras::kMaxRagePercent);
      // The clamp lets NaN through, since comparisons with it are false, so it is cleared here; a
      // bonus of positive infinity has already become 1000.
      if (!std::isfinite(auras.rageMaximum)) auras.rageMaximum = 0;
      if (!std::isfinite(auras.rage)) auras.rage = 0;
    }
  }
  return auras;
}

Json gearAurasJson(const GearAuras& auras) {
  Json j = Json::object();
  if (auras.uniqueArmor) j["uniqueArmor"] = true;
  if (auras.rageMaximum > 0) j["rageMax"] = auras.rageMaximum;
  if (auras.rage > 0) j["rage"] = auras.rage;
  if (auras.mainHand) j["mainHand"] = heldJson(*auras.mainHand);
  if (auras.secondHand) j["secondHand"] = heldJson(*auras.secondHand);
  if (!auras.worn.empty()) {
    Json worn = Json::array();
    for (const WornLook& piece : auras.worn) {
      Json p{{"slot", piece.slot}, {"item", piece.itemClassId}};
      if (piece.enhanceLevel > 0) p["enhance"] = piece.enhanceLevel;
      if (piece.materialTier > 0) p["tier"] = piece.materialTier;
      worn.push_back(std::move(p));
    }
    j["worn"] = std::move(worn);
  }
  return j;
}

GearAuras readGearAuras(const Json& j) {
  GearAuras auras;
  // Anything but an object gives the plain defaults, so the lookups below run only on a value that
  // has keys.
  if (!j.is_object()) return auras;
  if (const auto it = j.find("uniqueArmor"); it != j.end() && it->is_boolean()) auras.uniqueArmor = it->get<bool>();
  auras.rageMaximum = percentAt(j, "rageMax");
  auras.rage = percentAt(j, "rage");
  auras.mainHand = readHeld(j, "mainHand");
  auras.secondHand = readHeld(j, "secondHand");
  auras.worn = readWorn(j);
  return auras;
}

}  // namespace quill::sim
