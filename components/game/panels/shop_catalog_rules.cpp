/*
 * Turns the imported vendor lists into what a counter shows and matches submitted carts to their
 * answers. An offer list is built in stages: the vendor's offers are cut to the land and sorted by
 * price, then cut to a category, then to the overlay's item filter, and the later stages keep the
 * order of the earlier one. Description and count label come from the item definition, with stat
 * parts joined into one line. For a cart, the correlator needs its id registered before the send
 * and finished after it; an answer that comes between the two is stored in the slot, a later one
 * goes to the callback.
 */
#include "components/game/panels/shop_catalog_rules.h"

#include "components/game/panels/panel_phrase.h"

#include <algorithm>
#include <set>

#include "dungeon/dungeon_class.h"
#include "imports/damage_element.h"
#include "imports/item_catalog.h"
#include "imports/item_display.h"
#include "sim/combat/attack_rules.h"
#include "sim/combat/regen_rules.h"
#include "sim/core/text.h"
#include "sim/protocol/messages_market.h"
#include "sim/spells/spell_access.h"

namespace quill::client {
namespace {

// The separator goes in once something stands before it, so "Heavy Armor" and "Arm 12" give "Heavy
// Armor - Arm 12" with no dash at either end.
void join(std::string& into, const std::string& part) {
  if (!into.empty()) into += " - ";
  into += part;
}

std::string regenPart(double value, double multiplier, bool percent, const char* label) {
  const std::string amount = sim::formatRegenAmount(sim::effectiveRegenPerTick(value, multiplier));
  return phrase(percent ? "+{amount}% {stat}/tick" : "+{amount} {stat}/tick", {{"amount", amount}, {"stat", label}});
}

// The first flag that matches decides the text, so a scroll carrying several flags gets one
// sentence and the order of the tests is part of the result. A scroll with none of them has no
// description.
std::optional<std::string> scrollDescription(const sim::ItemData& item) {
  if (item.revealsHunterRank) return phrase("Reveals your hidden hunter rank");
  if (item.godEnhance) return phrase("Guaranteed +1 up to +20");
  if (item.blessedEnhance) return phrase("Chance upgrade +0\u2026+9");
  if (item.enhancesWeapon) return phrase("75% upgrade to +6, no level loss");
  if (item.opensInstance) {
    const auto cls = sim::DungeonClasses::byId(*item.opensInstance);
    // A dungeon id without a definition is shown as the raw id, so the line still names a place.
    const std::string name = cls != nullptr ? cls->name : *item.opensInstance;
    return phrase(item.opensAtBoss ? "Teleports to {place} boss" : "Opens {place}", {{"place", name}});
  }
  return std::nullopt;
}

// Each part is added when its stat says something: a zero stat is left out, and so is an
// experience multiplier of 1, which changes nothing. The order of the tests is the order in the
// line.
std::optional<std::string> gearDescription(const sim::ItemData& item, double multiplier) {
  std::string out;
  const bool body = item.kind == sim::ItemKind::armor || item.kind == sim::ItemKind::helmet ||
                    item.kind == sim::ItemKind::trousers || item.kind == sim::ItemKind::boots;
  if (body && item.armorSubclass) {
    switch (*item.armorSubclass) {
      case sim::ArmorSubclass::light:
        join(out, phrase("Light Armor"));
        break;
      case sim::ArmorSubclass::armor:
        join(out, phrase("Armor"));
        break;
      case sim::ArmorSubclass::heavy:
        join(out, phrase("Heavy Armor"));
        break;
    }
  }
  const auto part = [](std::string_view english, std::int64_t value) {
    return phrase(english, {{"value", std::to_string(value)}});
  };
  if (item.damage > 0) join(out, part("Atk {value}", item.damage));
  if (item.armor > 0) join(out, part("Arm {value}", item.armor));
  if (item.speedBonus > 0) join(out, part("Speed +{value}", item.speedBonus));
  if (item.damageBonus > 0) join(out, part("Atk +{value}", item.damageBonus));
  if (item.elementResistancePercent > 0) join(out, part("All resist +{value}%", item.elementResistancePercent));
  if (item.expMultiplier > 1) join(out, part("{value}x exp", item.expMultiplier));
  if (item.regenHpPercentPerTick > 0) join(out, regenPart(item.regenHpPercentPerTick, multiplier, true, "HP"));
  if (item.regenHpPerTick > 0) join(out, regenPart(static_cast<double>(item.regenHpPerTick), multiplier, false, "HP"));
  if (item.regenManaPercentPerTick > 0) join(out, regenPart(item.regenManaPercentPerTick, multiplier, true, "MP"));
  if (item.regenManaPerTick > 0) {
    join(out, regenPart(static_cast<double>(item.regenManaPerTick), multiplier, false, "MP"));
  }
  // Under a minute the time is given in seconds, from there in whole minutes rounded down: 45
  // gives "45s wear", 150 gives "2m wear".
  if (item.wearDurationSeconds > 0) {
    join(out, item.wearDurationSeconds < 60 ? part("{value}s wear", item.wearDurationSeconds)
                                            : part("{value}m wear", item.wearDurationSeconds / 60));
  }
  // A wand leaves the counter infused with the element the buyer picks, so
  // its line says how far its bolt flies, as its card will.
  if (const std::int64_t range = sim::AttackRules::weaponStrikeRangeTiles(item.range, item.manaPerShot > 0);
      range > 1) {
    // A reach of one tile is left unsaid; the line starts to mention range at 2.
    join(out, part("Range {value}", range));
  }
  if (item.armorPenetration > 0) join(out, part("Armor pen {value}%", item.armorPenetration));
  if (item.twoHanded) join(out, phrase("2H"));
  // Gear without a single part gives none rather than an empty string, so a caller can tell that
  // there is nothing to show.
  if (out.empty()) return std::nullopt;
  return out;
}

// Null when the import has no entry under the vendor's id; each caller here has its own answer for
// that.
const sim::ShopVendorDef* vendorDef(sim::ShopVendor vendor) {
  return sim::ShopImport::vendors().get(std::string(shopVendorId(vendor)));
}

// Registering, finishing and answering all pass their id through here, so " a " and "a" reach the
// same slot. An id that is blank after trimming counts as no id.
std::optional<std::string> trimmedId(std::string_view id) {
  const std::string_view t = sim::trimAscii(id);
  if (t.empty()) return std::nullopt;
  return std::string(t);
}

}  // namespace

// The test for all stands before the null test, so an offer whose item has no definition still
// shows there. The switch names all again to cover each enumerator.
bool ShopCategories::matches(ShopCategory category, const sim::ItemData* item) {
  if (category == ShopCategory::all) return true;
  if (item == nullptr) return false;
  switch (category) {
    case ShopCategory::all:
      return true;
    case ShopCategory::potions:
      return item->kind == sim::ItemKind::healing;
    case ShopCategory::gems:
      return item->kind == sim::ItemKind::scroll;
    case ShopCategory::weapons:
      // Weapons and bows split one item kind by usesAmmo, so a weapon falls into exactly one of
      // the two.
      return item->kind == sim::ItemKind::weapon && !item->usesAmmo;
    case ShopCategory::bows:
      return item->kind == sim::ItemKind::weapon && item->usesAmmo;
    case ShopCategory::armor:
      return item->kind == sim::ItemKind::armor || item->kind == sim::ItemKind::helmet ||
             item->kind == sim::ItemKind::trousers || item->kind == sim::ItemKind::boots ||
             item->kind == sim::ItemKind::necklace;
    case ShopCategory::rings:
      return item->kind == sim::ItemKind::ring;
    case ShopCategory::ammo:
      return item->kind == sim::ItemKind::ammo;
    case ShopCategory::runes:
      return item->kind == sim::ItemKind::rune;
  }
  return false;
}

// These strings are the keys vendorDef looks up in the imported vendors, so they must match the
// keys used there.
std::string_view shopVendorId(sim::ShopVendor vendor) {
  return vendor == sim::ShopVendor::ulf ? "ulf" : "personal";
}

std::vector<sim::ShopOffer> ShopCatalog::offers() {
  std::vector<sim::ShopOffer> out;
  std::set<std::int64_t> seen;
  for (const auto& [id, def] : sim::ShopImport::vendors()) {
    (void)id;
    for (const sim::ShopOffer& offer : def.offers) {
      // The insert reports true the first time an id is met, which keeps the first vendor's offer:
      // with 7 and 8 at one vendor and 8 and 9 at the next, the result is 7, 8, 9 and the first
      // vendor's price for 8.
      if (seen.insert(offer.itemId).second) out.push_back(offer);
    }
  }
  return out;
}

std::vector<sim::ShopOffer> ShopCatalog::offersForVendor(sim::ShopVendor vendor,
                                                         const std::optional<std::string>& landId) {
  std::vector<sim::ShopOffer> out;
  const sim::ShopVendorDef* def = vendorDef(vendor);
  if (def == nullptr) return out;
  for (const sim::ShopOffer& offer : def->offers) {
    if (offer.soldInLand(landId)) out.push_back(offer);
  }
  // Price decides, then item id: item 5 at 30, item 9 at 10 and item 2 at 30 come out as 9, 2, 5.
  // Two offers equal in both keep the vendor's order.
  std::stable_sort(out.begin(), out.end(), [](const sim::ShopOffer& a, const sim::ShopOffer& b) {
    return a.price != b.price ? a.price < b.price : a.itemId < b.itemId;
  });
  return out;
}

// Filters the list already sorted by offersForVendor, so no second sort is needed.
std::vector<sim::ShopOffer> ShopCatalog::offersFor(sim::ShopVendor vendor, ShopCategory category,
                                                   const std::optional<std::string>& landId) {
  std::vector<sim::ShopOffer> out;
  for (const sim::ShopOffer& offer : offersForVendor(vendor, landId)) {
    if (ShopCategories::matches(category, sim::ItemImport::importedItems().get(offer.itemId))) out.push_back(offer);
  }
  return out;
}

// A missing vendor entry and an entry with an empty title both fall back to the built-in name.
std::string ShopCatalog::vendorTitle(sim::ShopVendor vendor) {
  if (const sim::ShopVendorDef* def = vendorDef(vendor); def != nullptr && !def->title.empty()) return def->title;
  return vendor == sim::ShopVendor::ulf ? "Ulf" : "Shop";
}

bool ShopCatalog::vendorUsesCategories(sim::ShopVendor vendor) {
  if (const sim::ShopVendorDef* def = vendorDef(vendor)) return def->categories;
  return vendor == sim::ShopVendor::ulf;
}

std::optional<std::string> shopOfferDescription(const sim::ItemData* item, double worldRegenMultiplier) {
  if (item == nullptr) return std::nullopt;
  switch (item->kind) {
    case sim::ItemKind::healing: {
      const std::vector<std::string> labels = sim::potionRestoreLabels(*item);
      // A potion that restores nothing gets no line at all, even when it has a required level.
      if (labels.empty()) return std::nullopt;
      std::string out;
      for (const std::string& l : labels) join(out, l);
      if (item->requiredLevel >= 1) join(out, phrase("Lv {level}", {{"level", std::to_string(item->requiredLevel)}}));
      return out;
    }
    case sim::ItemKind::scroll:
      return scrollDescription(*item);
    case sim::ItemKind::rune:
      return phrase(sim::RuneSpells::isMagicWallRune(item->id) ? "Magic Wall - no mana - aim a tile"
                                                               : "Heavy missile - no mana - needs target");
    default:
      break;
  }
  // Both ends of the id range belong to it. The test stands before the gear line, so these items
  // show this text instead of their stats.
  if (item->id >= 9600 && item->id <= 9617) return phrase("Holy Forge socket");
  return gearDescription(*item, worldRegenMultiplier);
}

// Runes count charges and are labelled even for one: a count of 0 or 1 gives "1 charge", 5 gives
// "5 charges". Other goods, and items without a definition, get "x5" for 5 and no label below 2.
std::optional<std::string> shopOfferCountLabel(std::int64_t count, const sim::ItemData* item) {
  if (item == nullptr || item->kind != sim::ItemKind::rune) {
    if (count < 2) return std::nullopt;
    return "x" + std::to_string(count);
  }
  const std::int64_t charges = std::max<std::int64_t>(1, count);
  return charges == 1 ? phrase("1 charge") : phrase("{count} charges", {{"count", std::to_string(charges)}});
}

void ShopOverlayStateManager::open(std::optional<std::string> landId, std::string vendorName,
                                   std::optional<std::vector<std::int64_t>> onlyItemIds) {
  _vendorName = std::move(vendorName);
  _landId = std::move(landId);
  _onlyItemIds = std::move(onlyItemIds);
  _isOpen = true;
  // Listeners are told last, when name, land, filter and open flag already belong to the new
  // opening.
  notifyListeners();
}

std::vector<sim::ShopOffer> ShopOverlayStateManager::shownOffers(sim::ShopVendor vendor, ShopCategory category) const {
  std::vector<sim::ShopOffer> out = ShopCatalog::offersFor(vendor, category, _landId);
  // No filter shows everything; a filter that is present but empty matches no item and shows
  // nothing.
  if (_onlyItemIds) {
    std::erase_if(out, [&](const sim::ShopOffer& o) {
      return std::find(_onlyItemIds->begin(), _onlyItemIds->end(), o.itemId) == _onlyItemIds->end();
    });
  }
  return out;
}

std::optional<ShopBuySubmitStatus> shopBuySubmitStatusFromResult(const sim::SimEvent& event) {
  if (event.is<sim::ShopPurchaseEvent>()) return ShopBuySubmitStatus::accepted;
  if (event.is<sim::ShopPurchaseRejectedEvent>()) return ShopBuySubmitStatus::rejected;
  return std::nullopt;
}

void ShopPurchaseRequestCorrelator::registerRequest(std::string_view requestId) {
  const auto id = trimmedId(requestId);
  if (!id) return;
  // An id registered again loses its old slot first. It then starts without an answer, counts as
  // the newest, and does not push another cart out of a full list: 16 slots drop to 15 and return
  // to 16.
  _slots.erase(*id);
  if (_slots.size() >= kMaxSlots) {
    const auto oldest = std::min_element(_slots.begin(), _slots.end(),
                                         [](const auto& a, const auto& b) { return a.second.order < b.second.order; });
    _slots.erase(oldest);
  }
  _slots.emplace(*id, Slot{.order = _nextOrder++});
}

// Finishing an answered cart removes its slot, so the answer itself is gone after this call. Use
// finishSubmitWithResult when its wording is needed.
ShopBuySubmitStatus ShopPurchaseRequestCorrelator::finishSubmit(std::string_view requestId) {
  return finishSubmitWithResult(requestId).status;
}

// Pending covers a cart still waiting as well as a blank or unknown id.
ShopPurchaseRequestCorrelator::Finished ShopPurchaseRequestCorrelator::finishSubmitWithResult(
    std::string_view requestId) {
  const auto id = trimmedId(requestId);
  if (!id) return {};
  const auto it = _slots.find(*id);
  if (it == _slots.end()) return {};
  if (it->second.status) {
    // This program's own world answered during the submit.
    Finished done;
    done.status = *it->second.status;
    if (it->second.result) done.result.emplace(*it->second.result);
    _slots.erase(it);
    return done;
  }
  // The slot stays and now says the submit is over, which makes the next answer go to the
  // callback.
  it->second.submitFinished = true;
  return {};
}

void ShopPurchaseRequestCorrelator::onAuthoritativeResult(const sim::SimEvent& result, const Callback& callback) {
  const auto status = shopBuySubmitStatusFromResult(result);
  if (!status) return;
  const std::optional<std::string>* requestId = sim::shopPurchaseResultRequestId(result);
  if (requestId == nullptr || !*requestId) return;
  const auto id = trimmedId(**requestId);
  if (!id) return;
  const auto it = _slots.find(*id);
  // An id without a slot is ignored, so a repeated answer to a settled cart has no effect.
  if (it == _slots.end()) return;
  it->second.status = *status;
  // The submit is still running, so the answer is kept in the slot and the callback is not called;
  // finishSubmitWithResult hands it out. Calling back here as well would report the purchase
  // twice.
  if (!it->second.submitFinished) {
    it->second.result = result;
    return;
  }
  // The slot goes before the callback runs, so a callback that looks at the pending ids or
  // registers a new cart finds this one settled.
  _slots.erase(it);
  if (callback) callback(result);
}

// The map is sorted by id text, so the ids are paired with their registration number and sorted by
// that. The numbers are unique, so the id never decides.
std::vector<std::string> ShopPurchaseRequestCorrelator::pendingIds() const {
  std::vector<std::pair<std::uint64_t, std::string>> byOrder;
  byOrder.reserve(_slots.size());
  for (const auto& [id, slot] : _slots) byOrder.emplace_back(slot.order, id);
  std::sort(byOrder.begin(), byOrder.end());
  std::vector<std::string> ids;
  ids.reserve(byOrder.size());
  for (auto& [order, id] : byOrder) ids.push_back(std::move(id));
  return ids;
}

}  // namespace quill::client
