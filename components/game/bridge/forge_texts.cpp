/*
 * Turns forge results, skin keys and craft prices into short texts for the player. A result is
 * split first by success: a refusal goes through the reason table, a success by its action word.
 * Skin texts that start from a packed key split it into group and item id before the rarity is
 * looked up in that group's lines. Both classes share one item name lookup, and nothing here keeps
 * state between calls.
 */
#include "components/game/bridge/forge_texts.h"

#include <cmath>
#include <utility>
#include <vector>

#include "components/game/panels/panel_phrase.h"
#include "imports/item_balance.h"
#include "imports/item_display.h"
#include "sim/forge/forge_costs.h"
#include "sim/forge/forge_crafting.h"
#include "sim/forge/forge_skins.h"
#include "sim/items/crafted_item_data.h"
#include "sim/items/item_class_lookups.h"
#include "sim/protocol/messages_forge.h"

namespace quill::client {
namespace {

// These limits are fixed words, not read from the forge rules, so a change to the rules has to be
// made here as well.
constexpr const char* kRiteLimit =
    "A one-handed weapon holds 3 rites, a two-handed weapon 6, an armor piece, ring or necklace 3.";

// Codes must match the refusal's text exactly, case included. A null sentence marks the one entry
// whose message is put together in reasonMessage.
constexpr std::pair<const char*, const char*> kReasons[] = {
    {"already_known", "You already know that recipe"},
    {"not_at_forge", "You are too far from the forge. Step up to it and try again."},
    {"stale_offering", "Your satchel changed. Empty the crucible and offer the items again."},
    {"forge_failed", "The forging failed. The flame consumed the offering."},
    {"already_forging", "The forge is still working on your last offering."},
    {"not_a_forging", "The forge cannot make gear from this offering. Offer only forge materials."},
    {"unknownRecipe", "The forge does not know that recipe"},
    {"recipeNotLearned", "Learn that recipe first"},
    {"badTemplate", "Pick a base item for the stats"},
    {"badLook", "That look is not available for this group"},
    {"badElement", "Only wands can be forged with an element"},
    {"elementRequired", "Pick an element for the wand"},
    {"badName", "Names need 3-32 letters, digits, spaces, ' or -"},
    {"notCrafted", "Only crafted items take unique passives"},
    {"notOwner", "That item is bound to another account"},
    {"passiveLimit", nullptr},
    {"duplicatePassive", "The item already has that rite"},
    {"familyTaken", "The item already has a rite of that kind"},
    {"pactLimit", "An item holds only one pact"},
    {"wrongCategory",
     "That rite does not go on this item. Offensive rites go on weapons, Defensive rites on armor, helmets, "
     "trousers and boots, Utility rites on rings and necklaces."},
    {"recipeGroupTooHigh", "The rite is stronger than the item can hold"},
    {"notEnoughGold", "Not enough gold"},
    {"missingMaterials", "Missing materials"},
    {"badOffering", "Part of the offering does not belong in this forging"},
    {"bagFull", "Your satchel is full"},
    {"skinLocked", "That skin is not unlocked yet. Bosses unlock skins."},
};

}  // namespace

std::string ForgeCraftingUi::reasonMessage(const std::string& code) {
  for (const auto& [key, sentence] : kReasons) {
    if (code != key) continue;
    // The null must be caught before the plain lookup below; the refusal and the limits are two
    // separate phrases joined by a space.
    if (sentence == nullptr) return phrase("This item holds no more rites.") + " " + phrase(kRiteLimit);
    return phrase(sentence);
  }
  return phrase("The forge refused");
}

std::string ForgeCraftingUi::itemName(std::int64_t itemClassId) {
  const sim::ItemBalanceEntry* entry = sim::ItemBalanceData::entryFor(itemClassId);
  // An unknown id and an entry with an empty name are treated alike, so the player sees "Item 12"
  // rather than a blank.
  if (entry != nullptr && !entry->name.empty()) return entry->name;
  return phrase("Item {id}", {{"id", std::to_string(itemClassId)}});
}

std::string ForgeCraftingUi::passiveName(std::int64_t recipeItemId) {
  const std::string name = itemName(recipeItemId);
  constexpr std::string_view kPrefix = "Rite: ";
  // Only a leading prefix is cut, so the "Item 12" fallback from itemName passes through whole.
  return name.starts_with(kPrefix) ? name.substr(kPrefix.size()) : name;
}

std::string ForgeCraftingUi::craftedKindLabel(std::int64_t itemClassId, const sim::CraftedItemData& crafted) {
  const sim::ForgeCraftClass* craftClass = sim::ForgeCrafting::craftClassOf(itemClassId);
  std::string out = crafted.passives.empty() ? "Crafted" : "Unique crafted";
  out += " ";
  out += craftClass != nullptr ? std::string(craftClass->label) : std::string("Item");
  const std::int64_t group = sim::GearTiers::groupOf(itemClassId);
  // A group of 0 or less leaves the tier off; a plain crafted piece of group 3 ends in " · Tier
  // 3".
  if (group >= 1) out += " · Tier " + std::to_string(group);
  return out;
}

std::string ForgeCraftingUi::resultMessage(const sim::ForgeCraftResultEvent& event) {
  // Success is tested before the action is read, so a refusal never reads as a finished forging. A
  // missing reason becomes an empty code, which matches no table entry and gets the general
  // refusal.
  if (!event.success) return reasonMessage(event.reason.value_or(std::string()));
  // An absent name and an empty one count the same. Forging then falls back to the catalog name,
  // while a rite falls back to "The item".
  const bool named = event.name && !event.name->empty();
  if (event.action == "learn") return phrase("Learned: {recipe}", {{"recipe", itemName(event.recipeItemId)}});
  if (event.action == "craft") {
    return phrase("Forged {item}", {{"item", named ? *event.name : itemName(event.itemClassId)}});
  }
  if (event.action == "infuse") {
    return phrase("{item} takes the rite {rite}",
                  {{"item", named ? *event.name : phrase("The item")}, {"rite", passiveName(event.recipeItemId)}});
  }
  return phrase("The forge answers");
}

std::int64_t ForgeSkinsUi::groupOfKey(std::int64_t key) {
  // For key 300045 the division gives group 3 and itemIdOfKey gives item 45.
  return key / 100000;
}

std::int64_t ForgeSkinsUi::itemIdOfKey(std::int64_t key) {
  const std::int64_t id = key % 100000;
  // The remainder takes the sign of the key in C++, so a negative one is lifted into 0 to 99999:
  // -1 becomes 99999.
  return id < 0 ? id + 100000 : id;
}

std::string ForgeSkinsUi::unlockedMessage(std::int64_t key) {
  return phrase("Forge skin unlocked: {item} ({rarity}, tier {tier})",
                {{"item", ForgeCraftingUi::itemName(itemIdOfKey(key))},
                 {"rarity", rarityLabel(rarityOfKey(key))},
                 {"tier", std::to_string(groupOfKey(key))}});
}

sim::ForgeSkinRarity ForgeSkinsUi::rarityOfKey(std::int64_t key) {
  const std::int64_t id = itemIdOfKey(key);
  for (const sim::ForgeSkinLine* line : sim::ForgeSkins::linesOfGroup(groupOfKey(key))) {
    // A rank of 0 or less moves on to the next line, so a look that is the default in one line can
    // still get its rarity from a later one.
    if (const std::int64_t rank = line->rankOf(id); rank > 0) return line->rarityAt(rank);
  }
  return sim::ForgeSkinRarity::common;
}

std::string ForgeSkinsUi::rarityLabel(sim::ForgeSkinRarity rarity) {
  switch (rarity) {
    case sim::ForgeSkinRarity::common:
      return phrase("Common");
    case sim::ForgeSkinRarity::uncommon:
      return phrase("Uncommon");
    case sim::ForgeSkinRarity::rare:
      return phrase("Rare");
    case sim::ForgeSkinRarity::epic:
      return phrase("Epic");
    case sim::ForgeSkinRarity::legendary:
      return phrase("Legendary");
  }
  // Reached only by a value outside the named rarities. With no default case in the switch, a
  // compiler can warn when a new rarity has no label.
  return phrase("Common");
}

std::string ForgeSkinsUi::lineClassLabel(const sim::ForgeSkinLine& line) {
  std::string out = line.craftClass != nullptr ? phrase(std::string(line.craftClass->label)) : phrase("Item");
  if (line.subclass) {
    // Every subclass other than light and armor reads "Heavy", so a new one needs its own case
    // here.
    const char* weight = *line.subclass == sim::ArmorSubclass::light   ? "Light"
                         : *line.subclass == sim::ArmorSubclass::armor ? "Medium"
                                                                       : "Heavy";
    out += " (" + phrase(weight) + ")";
  }
  return out;
}

std::string ForgeSkinsUi::countLine(std::int64_t unlocked, std::int64_t total) {
  return phrase("SKINS UNLOCKED  ") + std::to_string(unlocked) + " / " + std::to_string(total);
}

std::string ForgeSkinsUi::chanceLine(sim::ForgeSkinRarity rarity) {
  // Rounds to a whole percent, halves away from zero: 0.125 shows as 13, and a chance below 0.005
  // shows as 0.
  const auto percent = static_cast<long long>(std::llround(sim::ForgeSkins::chanceFor(rarity, 1) * 100));
  return std::to_string(percent) + phrase("% per boss roll");
}

std::string ForgeSkinsUi::bonusLine(sim::ForgeSkinRarity rarity) {
  const std::int64_t bonus = sim::ForgeSkins::bonusPercent(rarity);
  if (bonus <= 0) return phrase("Default look: no bonus");
  return "+" + std::to_string(bonus) + phrase("% main stat");
}

std::string ForgeSkinsUi::detailLine(const sim::ForgeSkinLine& line, sim::ForgeSkinRarity rarity) {
  return joined({lineClassLabel(line), phrase("Tier ") + std::to_string(line.group), rarityLabel(rarity)});
}

std::string ForgeSkinsUi::joined(const std::vector<std::string>& texts) {
  std::string out;
  for (const std::string& t : texts) {
    // The separator depends on the text gathered so far, not on the position, so an opening part
    // that comes out empty leaves no stray dot.
    if (!out.empty()) out += " · ";
    out += phrase(t);
  }
  return out;
}

std::string ForgeSkinsUi::pickCaption(std::int64_t lookClassId, sim::ForgeSkinRarity rarity) {
  return joined({ForgeCraftingUi::itemName(lookClassId), rarityLabel(rarity), bonusLine(rarity)});
}

// Prices the same forging with and without the skin and lists only the differences. With 400 gold
// and 5 ore as the base and 1000 gold and 8 ore with the skin, the parts are "+600 gold" and "+3"
// ore.
std::string ForgeSkinsUi::extraCostLine(const sim::ForgeCraftClass& craftClass, std::int64_t gearGroup,
                                        sim::ForgeSkinRarity rarity, const std::optional<std::string>& element,
                                        std::int64_t templateClassId) {
  if (rarity == sim::ForgeSkinRarity::common) return {};
  const sim::ForgeCost base = sim::ForgeCrafting::baseCraftCost(craftClass, gearGroup, element, templateClassId);
  const sim::ForgeCost skin = sim::ForgeSkins::cost(base, gearGroup, rarity);
  // Kept as a local for the whole loop, because get hands back pointers that are read there.
  const sim::OrderedMap<std::int64_t, std::int64_t> had = base.items();
  std::vector<std::string> parts;
  if (skin.gold() > base.gold()) {
    parts.push_back(phrase("+{count} gold", {{"count", std::to_string(skin.gold() - base.gold())}}));
  }
  for (const auto& [id, count] : skin.items()) {
    const std::int64_t* before = had.get(id);
    // An item the base price lacks counts as 0 before, so its full count is listed.
    const std::int64_t more = count - (before != nullptr ? *before : 0);
    // Amounts the skin leaves equal or lowers are skipped, so no "+0" or negative part appears.
    if (more < 1) continue;
    const std::string name =
        id == sim::ForgeCost::kSoulShardItemClassId ? phrase("Soul Shard") : ForgeCraftingUi::itemName(id);
    parts.push_back("+" + std::to_string(more) + " " + name);
  }
  std::string list;
  for (const std::string& p : parts) list += (list.empty() ? "" : ", ") + p;
  return phrase("Skin cost: {parts}", {{"parts", list}});
}

}  // namespace quill::client
