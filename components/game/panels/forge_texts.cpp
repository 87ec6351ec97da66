/*
 * Builds the texts shown for the forge, its rites and its skins: refusals, item cards, captions,
 * cost lines and footnotes. Nothing is kept between calls but constants; the answers come from the
 * arguments and the sim's tables, so no order of calls is needed. Rite texts are layered: itemName
 * gives the table's name, passiveName translates and shortens it, passiveTitle adds the exclusive
 * mark, and passiveCardText joins that title to the lines of the ability. Refusals from a result
 * event and from a block check both end in reasonMessage. The skin texts start from one number
 * that packs a gear group and an item id together.
 */
#include "components/game/panels/forge_texts.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>
#include <utility>
#include <vector>

#include "components/game/panels/panel_phrase.h"
#include "imports/item_balance.h"
#include "imports/item_display.h"
#include "sim/combat/regen_rules.h"
#include "sim/forge/elemental_runes.h"
#include "sim/forge/elemental_shard_catalog.h"
#include "sim/forge/forge_costs.h"
#include "sim/forge/forge_crafting.h"
#include "sim/forge/forge_crucible_plan.h"
#include "sim/forge/forge_pvp_rite.h"
#include "sim/forge/forge_skins.h"
#include "sim/items/crafted_item_data.h"
#include "sim/items/item_class_lookups.h"
#include "sim/items/unique_item_rules.h"
#include "sim/map/floor_ids.h"
#include "sim/progression/weapon_upgrade.h"
#include "sim/protocol/messages_forge.h"
#include "sim/spells/spell_cast_gate.h"
#include "sim/spells/spell_rule_ports.h"

namespace quill::client {
namespace {

// Shared by the passiveLimit refusal and by the rite footnotes in itemFootnote, so both state the
// same limits. It goes to phrase as one whole sentence.
constexpr const char* kRiteLimit =
    "A one-handed weapon holds 3 rites, a two-handed weapon 6, an armor piece, ring or necklace 3.";

// Pairs a refusal code with the sentence for it. The null sentence of passiveLimit is a marker:
// reasonMessage builds that answer from two phrases, so another null entry here would also come
// out as the rite limit text.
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

// Searches the table from the top and takes the first key with the same text. An unknown code, the
// empty one included, falls through to the general refusal, so a caller may pass whatever code it
// was given.
std::string ForgeCraftingUi::reasonMessage(const std::string& code) {
  for (const auto& [key, sentence] : kReasons) {
    if (code != key) continue;
    // Must come before the phrase call below, which would otherwise be handed a null pointer. The
    // two sentences are translated apart and joined with a space.
    if (sentence == nullptr) return phrase("This item holds no more rites.") + " " + phrase(kRiteLimit);
    return phrase(sentence);
  }
  return phrase("The forge refused");
}

// Gives the table's name without passing it through phrase; passiveName and englishRiteName need
// it that way to find the English prefix. An item with no entry, or with an empty name, becomes
// "Item 123" for id 123.
std::string ForgeCraftingUi::itemName(std::int64_t itemClassId) {
  const sim::ItemBalanceEntry* entry = sim::ItemBalanceData::entryFor(itemClassId);
  if (entry != nullptr && !entry->name.empty()) return entry->name;
  return phrase("Item {id}", {{"id", std::to_string(itemClassId)}});
}

namespace {

// The label as it stands in the table's names. englishRiteName and passiveName cut it off by its
// length, so the trailing space belongs to it.
constexpr std::string_view kRitePrefix = "Rite: ";

// A translated rite name keeps its own label ("Ritus: ", "儀式："): everything
// up to the first colon, ASCII or full-width, and the spaces after it go.
std::string withoutLabel(const std::string& text) {
  // The full-width colon takes three bytes in UTF-8. It is written as bytes because find works on
  // byte offsets, and the cut below must step over all three.
  static constexpr std::string_view kWide = "\xEF\xBC\x9A";  // U+FF1A
  const std::size_t ascii = text.find(':');
  const std::size_t wide = text.find(kWide);
  std::size_t end = std::string::npos;
  // The earlier of the two colons ends the label, so a later colon in the name itself is kept. In
  // "Ritus: Glut" the colon is at 5, end becomes 6, the loop skips the space and "Glut" remains.
  if (ascii != std::string::npos && (wide == std::string::npos || ascii < wide)) {
    end = ascii + 1;
  } else if (wide != std::string::npos) {
    end = wide + kWide.size();
  }
  // Without a colon there is no label to cut, and the text goes back unchanged.
  if (end == std::string::npos) return text;
  // ASCII white space, the no-break space and the ideographic space.
  for (;;) {
    // end grows just by the bytes that matched, so it can reach text.size() but not pass it. That
    // matters because compare and substr throw for a start beyond the size; at the size itself
    // they see an empty rest, and a text that is all label gives an empty string. The cast keeps
    // bytes above 127 from reaching isspace as negative values.
    if (end < text.size() && std::isspace(static_cast<unsigned char>(text[end])) != 0) {
      ++end;
    } else if (text.compare(end, 2, "\xC2\xA0") == 0) {
      end += 2;
    } else if (text.compare(end, 3, "\xE3\x80\x80") == 0) {
      end += 3;
    } else {
      break;
    }
  }
  return text.substr(end);
}

}  // namespace

// Does not translate, because the result is compared with the English ability lines in
// forgeTextsRiteCard and searched as a second name in riteMatches. A name without the prefix is
// returned whole.
std::string ForgeCraftingUi::englishRiteName(std::int64_t recipeItemId) {
  const std::string name = ForgeCraftingUi::itemName(recipeItemId);
  return name.starts_with(kRitePrefix) ? name.substr(kRitePrefix.size()) : name;
}

// The prefix is tested on the English name, since a translation may word its label differently. If
// phrase gave the text back unchanged, the known prefix is cut by length; otherwise the label is
// cut at its colon. A name that lacks the prefix keeps its full translation, colon or not.
std::string ForgeCraftingUi::passiveName(std::int64_t recipeItemId) {
  const std::string name = itemName(recipeItemId);
  const std::string translated = phrase(name);
  if (!name.starts_with(kRitePrefix)) return translated;
  if (translated == name) return name.substr(kRitePrefix.size());
  return withoutLabel(translated);
}

// The lines are returned before translation; forgeTextsRiteCard and passiveDescription pass each
// one through phrase. A recipe without an ability gives an empty list, which those callers handle
// on their own.
std::vector<std::string> ForgeCraftingUi::passiveLines(std::int64_t recipeItemId) {
  const auto ability = sim::ForgeCrafting::passiveAbility(recipeItemId);
  if (ability == nullptr) return {};
  return sim::SpellPowerMana::abilityLines(sim::surchargeAbilityOf(*ability));
}

namespace {

// A rite card: the title, then the translated lines. A line that already
// opens with the rite's English name says the title itself.
std::string forgeTextsRiteCard(const std::string& title, const std::string& englishName,
                               const std::vector<std::string>& lines, bool exclusive) {
  // A card has four shapes. No lines gives the bare title. Lines that open with the English name
  // and a colon stand alone, and a single line without ": " follows the title on the same row.
  // Anything else goes below the title, one line to a row.
  if (lines.empty()) return title;
  std::string body;
  for (const std::string& line : lines) body += (body.empty() ? "" : "\n") + phrase(line);
  // The check reads the untranslated line, because englishName would not be found in a translated
  // one. An exclusive ability skips this shortcut: its title from passiveTitle carries
  // "(exclusive)", and that mark would be lost if the body stood alone.
  if (!exclusive && lines.front().starts_with(englishName + ":")) return body;
  if (lines.size() == 1 && lines.front().find(": ") == std::string::npos) return title + ": " + body;
  return title + ":\n" + body;
}

}  // namespace

// A missing ability counts as not exclusive and yields no lines, so the card shrinks to the title.
std::string ForgeCraftingUi::passiveCardText(std::int64_t recipeItemId) {
  const auto ability = sim::ForgeCrafting::passiveAbility(recipeItemId);
  const bool exclusive = ability != nullptr && sim::PassiveFamilies::isExclusive(*ability);
  return forgeTextsRiteCard(passiveTitle(recipeItemId), englishRiteName(recipeItemId), passiveLines(recipeItemId),
                            exclusive);
}

// Keeps the order of crafted.passives. A rite that has nothing to say adds no entry, so the result
// can be shorter than the list of passives and its indexes need not match it.
std::vector<std::string> ForgeCraftingUi::craftedAbilityLines(const sim::CraftedItemData& crafted) {
  std::vector<std::string> out;
  out.reserve(crafted.passives.size());
  for (const std::int64_t rite : crafted.passives) {
    // A rite the forge has a recipe for speaks as its card in the codex does.
    const sim::ForgeRecipeDef* recipe = sim::ForgeCrafting::recipeFor(rite);
    // The type is checked as well as the recipe, so an id that belongs to another kind of recipe
    // goes on to the lookup by ability below.
    if (recipe != nullptr && recipe->type == sim::ForgeRecipeType::passive) {
      out.push_back(passiveCardText(rite));
      continue;
    }
    // One it has no recipe for is the ability registered under the rite's
    // own id, named by that ability; a rite known to neither says nothing
    // rather than show a bare id.
    const auto ability = sim::UniqueAbilityCatalog::abilityFor(rite);
    if (ability == nullptr) continue;
    sim::ManaSurchargeAbility spoken = sim::surchargeAbilityOf(*ability);
    // An ability with plain text but no description lines still gets a line to show. The text is
    // put into the local copy, so the registered ability stays as it is.
    if (spoken.descriptionLines.empty() && !ability->text.empty()) spoken.descriptionLines = {ability->text};
    const std::vector<std::string> lines = sim::SpellPowerMana::abilityLines(spoken);
    // Without a label there is no title to put on a card, so the translated lines stand alone. If
    // there are no lines either, nothing is added, which avoids an empty row.
    if (ability->label.empty()) {
      std::string body;
      for (const std::string& line : lines) body += (body.empty() ? "" : "\n") + phrase(line);
      if (!body.empty()) out.push_back(std::move(body));
      continue;
    }
    out.push_back(forgeTextsRiteCard(phrase(ability->label), ability->label, lines,
                                     sim::PassiveFamilies::isExclusive(*ability)));
  }
  return out;
}

// Filters the sim's rite ids by what the codex knows and returns them ascending, each id once.
std::vector<std::int64_t> ForgeCraftingUi::knownRites(const std::set<std::int64_t>& codex) {
  std::vector<std::int64_t> out;
  for (const std::int64_t id : sim::ForgeCrafting::passiveRecipeIds()) {
    if (sim::ForgeCrafting::knowsRecipe(codex, id)) out.push_back(id);
  }
  // The sort has to come first: unique drops equal neighbours and nothing else, so 7, 3, 7 must
  // become 3, 7, 7 before the second 7 can go.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// A crafted item with at least one passive is called "Unique crafted". An id with no craft class
// reads "Item", and a group below 1 leaves the tier off, so the shortest result is "Crafted Item".
std::string ForgeCraftingUi::craftedKindLabel(std::int64_t itemClassId, const sim::CraftedItemData& crafted) {
  const sim::ForgeCraftClass* craftClass = sim::ForgeCrafting::craftClassOf(itemClassId);
  std::string out = crafted.passives.empty() ? "Crafted" : "Unique crafted";
  out += " ";
  out += craftClass != nullptr ? std::string(craftClass->label) : std::string("Item");
  const std::int64_t group = sim::GearTiers::groupOf(itemClassId);
  if (group >= 1) out += " · Tier " + std::to_string(group);
  return out;
}

// Failure is handled before the action is looked at, so a failed learn, craft or infuse gives its
// reason and no success text. A failure without a reason passes an empty code, which reasonMessage
// answers with its general refusal.
std::string ForgeCraftingUi::resultMessage(const sim::ForgeCraftResultEvent& event) {
  if (!event.success) return reasonMessage(event.reason.value_or(std::string()));
  // A name that is present but empty counts as no name. A craft then falls back to the item's
  // table name, and an infusion to "The item".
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

namespace {

// Works byte by byte, so a letter that UTF-8 spells with several bytes is not folded as a letter.
// The unsigned char parameter keeps such bytes from reaching tolower as negative values.
std::string lowered(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The early return for a text of nothing but white space is needed: first would be npos, and
// substr throws for a start beyond the end.
std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

std::string classLabel(const sim::ForgeCraftClass* craftClass) {
  return craftClass != nullptr ? phrase(std::string(craftClass->label)) : phrase("items");
}

// Bands 1 and 2 are tested by value and every other number gives the last text, so the caller must
// pass a valid band.
std::string bandText(std::int64_t band) {
  return band == 1 ? phrase("groups 1-3") : band == 2 ? phrase("groups 4-6") : phrase("groups 7-9");
}

// Turns homeLand round: it looks for the category whose home is the given land. If two categories
// shared a land, the earlier one in the list would win. A land that is home to none of the three
// gives "items".
std::string categoryNoun(sim::ForgeLand land) {
  for (const auto c :
       {sim::ForgeCraftCategory::weapon, sim::ForgeCraftCategory::armor, sim::ForgeCraftCategory::jewelry}) {
    if (sim::ForgeCraftClass::homeLand(c) != land) continue;
    return c == sim::ForgeCraftCategory::weapon  ? phrase("weapons")
           : c == sim::ForgeCraftCategory::armor ? phrase("armor")
                                                 : phrase("rings and necklaces");
  }
  return phrase("items");
}

std::string riteLandName(std::int64_t recipeId) {
  return ForgeCraftingUi::riteLandName(recipeId);
}

// "An Offensive rite of Kemet: goes on crafted weapons of tier 3 or higher."
std::string riteFitsNote(std::int64_t recipeId) {
  // A rite without a category gets a short note with just its land, since the gear it fits is
  // worded from the category.
  const std::optional<sim::RiteCategory> c = sim::ForgeCrafting::riteCategory(recipeId);
  const std::string land = riteLandName(recipeId);
  if (!c) return phrase("A rite of {land}.", {{"land", land}});
  const std::string label(sim::RiteCategories::label(*c));
  // The article is chosen from the first letter of the English label: "Offensive" starts with O
  // and takes "An", "Defensive" takes "A". An empty label counts as 'x', so label[0] is not used
  // as a letter there. Both forms are whole sentences, which lets a translation order the words
  // its own way.
  const char first = static_cast<char>(std::toupper(static_cast<unsigned char>(label.empty() ? 'x' : label[0])));
  const bool vowel = first == 'A' || first == 'E' || first == 'I' || first == 'O' || first == 'U';
  return phrase(vowel ? "An {category} rite of {land}: goes on crafted {gear} of tier {tier} or higher."
                      : "A {category} rite of {land}: goes on crafted {gear} of tier {tier} or higher.",
                {{"category", phrase(label)},
                 {"land", land},
                 {"gear", phrase(std::string(sim::RiteCategories::gear(*c)))},
                 {"tier", std::to_string(sim::ForgeCrafting::riteGearGroup(recipeId))}});
}

// A unique necklace's stat is the regeneration its group gives when worn,
// not a field of its entry.
double necklaceRegenOf(const sim::ItemBalanceEntry& e) {
  return sim::NecklaceRegen::percentForItem(0, e.group, e.kind, e.unique);
}

// Rolls the value at 80 and at 120 through the sim's own rolledStat, so the rounding shown is the
// rounding used there. When both ends come out equal, as can happen with small values, one number
// is shown instead of a range such as "5-5".
std::string rangeOf(std::int64_t value) {
  sim::CraftedItemData low;
  low.roll = 80;
  sim::CraftedItemData high;
  high.roll = 120;
  const std::int64_t a = sim::CraftedItemData::rolledStat(value, low);
  const std::int64_t b = sim::CraftedItemData::rolledStat(value, high);
  return a == b ? std::to_string(a) : std::to_string(a) + "-" + std::to_string(b);
}

}  // namespace

std::string ForgeCraftingUi::riteLandName(std::int64_t recipeItemId) {
  return phrase(sim::ForgeCrafting::riteLand(recipeItemId).name);
}

// A PvP rite is named by its kind, not by recipe->source. An id with no recipe gives its own item
// name, and that check must stay ahead of the last line, which reads the recipe.
std::string ForgeCraftingUi::passiveSourceName(std::int64_t recipeId) {
  const sim::ForgeRecipeDef* recipe = sim::ForgeCrafting::recipeFor(recipeId);
  if (recipe == nullptr) return itemName(recipeId);
  if (const sim::ForgePvpRite* rite = sim::ForgeCrafting::pvpRite(recipeId)) {
    if (rite->necromancerOnly()) return phrase("Holy Forge rite · Necromancer only");
    if (sim::ForgeCrafting::isPact(recipeId)) return phrase("Holy Forge pact · one per item");
    return phrase("Holy Forge rite");
  }
  return itemName(recipe->source);
}

// Takes the first template of the lowest group from 1 to 8 that has one. The result is 0 when no
// group has a template, so the caller must be ready for an id that names no item.
std::int64_t ForgeCraftingUi::classIconItemId(const sim::ForgeCraftClass& craftClass) {
  for (std::int64_t g = 1; g <= 8; ++g) {
    const std::vector<std::int64_t> templates = sim::ForgeCrafting::templatesFor(craftClass, g);
    if (!templates.empty()) return templates.front();
  }
  return 0;
}

// Prices the pattern by the first template of the class and group, or by template id 0 when there
// is none. The cost shown is therefore that of one base item, not a sum or a range over all of
// them.
sim::ForgeCost ForgeCraftingUi::patternCost(const sim::ForgeCraftClass& craftClass, std::int64_t gearGroup,
                                            const std::optional<std::string>& element) {
  const std::vector<std::int64_t> templates = sim::ForgeCrafting::templatesFor(craftClass, gearGroup);
  return sim::ForgeCrafting::baseCraftCost(craftClass, gearGroup, element, templates.empty() ? 0 : templates.front());
}

std::optional<std::string> ForgeCraftingUi::elementCaption(const sim::ForgeCraftClass& craftClass,
                                                           std::int64_t gearGroup) {
  // Wands are the one class here with an element; others get no caption at all, which is different
  // from an empty one.
  if (craftClass.key != "wand") return std::nullopt;
  std::optional<std::string> element;
  std::int64_t runeId = 0;
  // The first element that has a rune stands in for whichever the player picks: its cost supplies
  // the counts, and the caption names no element. This holds as long as the elements cost the same
  // number of runes and the same size of shard.
  for (const std::string& e : sim::ElementalRunes::elements()) {
    if (const auto rune = sim::ElementalRunes::runeIdFor(e)) {
      element = e;
      runeId = *rune;
      break;
    }
  }
  if (!element) return std::nullopt;
  const sim::ForgeCost cost = patternCost(craftClass, gearGroup, element);
  std::int64_t runes = 0;
  // The crystal shards run small, medium, large for each element; the last one asked for is named.
  std::optional<std::pair<std::int64_t, std::int64_t>> shard;
  // Runes and shards are picked out of one mixed cost list by id. A shard entry with a count of 0
  // is passed over, so the caption does not speak of shards that are not asked for.
  for (const auto& [id, count] : cost.items()) {
    if (id == runeId) runes = count;
    if (sim::ElementalShardCatalog::isSalvageableShardId(id) && count > 0) shard = {{id, count}};
  }
  const std::string runeCount = std::to_string(runes);
  if (!shard) return phrase("Element: {runes} runes of the element you pick", {{"runes", runeCount}});
  static constexpr const char* kSizes[] = {"small", "medium", "large"};
  // The remainder picks the size: shard id 9604 gives 4 % 3 = 1, "medium". This needs ids of 9600
  // or more, because a lower id can leave a negative remainder, which is no valid index.
  const std::string size = phrase(kSizes[(shard->first - 9600) % 3]);
  // One shard has its own sentence, since singular and plural cannot be made from one pattern in
  // every language.
  if (shard->second == 1) {
    return phrase("Element: {runes} runes and 1 {size} crystal shard of the element you pick",
                  {{"runes", runeCount}, {"size", size}});
  }
  return phrase("Element: {runes} runes and {count} {size} crystal shards of the element you pick",
                {{"runes", runeCount}, {"count", std::to_string(shard->second)}, {"size", size}});
}

// The base recipe check comes first, so a rite's recipe id gives null even if the class lookup
// would answer for it.
const sim::ForgeCraftClass* ForgeCraftingUi::patternClass(std::int64_t recipeItemId) {
  if (!sim::ForgeCrafting::isBaseRecipe(recipeItemId)) return nullptr;
  return sim::ForgeCrafting::craftClassOfRecipe(recipeItemId);
}

// The block's name is used as a code in kReasons, so a block whose name has no entry there reads
// "The forge refused".
std::string ForgeCraftingUi::blockMessage(sim::ForgeCraftBlock block) {
  return reasonMessage(std::string(sim::ForgeCosts::blockName(block)));
}

// Gives the blocks that depend on the offering a wording that fits the crucible, with the class
// named where it helps. The other blocks keep the general text of blockMessage. A null class is
// allowed and reads "items".
std::string ForgeCraftingUi::crucibleBlockMessage(sim::ForgeCraftBlock block, const sim::ForgeCraftClass* craftClass) {
  const std::string label = classLabel(craftClass);
  switch (block) {
    case sim::ForgeCraftBlock::recipeNotLearned:
      return phrase("Pattern not learned: {class} of this tier.", {{"class", label}});
    case sim::ForgeCraftBlock::missingMaterials:
      return phrase("Not enough material for a {class}.", {{"class", label}});
    case sim::ForgeCraftBlock::elementRequired:
      return phrase("A wand needs runes of one element.");
    case sim::ForgeCraftBlock::unknownRecipe:
      return phrase("No {class} can be forged at this strength.", {{"class", label}});
    default:
      return blockMessage(block);
  }
}

// The order of the checks matters: group is judged after the minerals are known to be of one kind,
// so a group of 0 can be blamed on the gear and not on a missing or mixed mineral.
std::string ForgeCraftingUi::powerLine(const sim::ForgePower& power) {
  if (power.mineralKinds == 0) return phrase("The flame needs a tier mineral.");
  if (power.mineralKinds > 1) return phrase("These minerals are of different tiers.");
  if (power.group == 0) return phrase("This mineral does not forge this gear.");
  const std::int64_t tier = sim::GearTiers::tierOfGroup(power.group);
  // Weapons have their own material names; armor and jewelry share the other set. The group is
  // turned into a tier first, because the labels are looked up by tier.
  const std::string material(power.category == sim::ForgeCraftCategory::weapon
                                 ? sim::WeaponUpgrade::materialLabel(tier)
                                 : sim::WeaponUpgrade::armorMaterialLabel(tier));
  return power.fill >= 1
             ? phrase("{material} tier. The runes burn steady.", {{"material", phrase(material)}})
             : phrase("{material} tier. The flame needs more material to shape it.", {{"material", phrase(material)}});
}

std::string ForgeCraftingUi::successChanceLine() {
  return phrase("Success chance: {percent}%", {{"percent", "50"}});
}

// Folds the three body armor classes into one filter entry and returns other classes as they came.
// kBody is static because a reference to it is returned. In the other case the reference is to the
// caller's own object, which has to outlive its use.
const sim::ForgeCraftClass& ForgeCraftingUi::filterClassOf(const sim::ForgeCraftClass& craftClass) {
  static const sim::ForgeCraftClass kBody{"body", "Body Armor", sim::ForgeCraftCategory::armor};
  return bodyArmorSubclassOf(craftClass) ? kBody : craftClass;
}

// The category is checked before the key, so a class outside armor is not taken for body armor
// even if it has one of these keys.
std::optional<sim::ArmorSubclass> ForgeCraftingUi::bodyArmorSubclassOf(const sim::ForgeCraftClass& craftClass) {
  if (craftClass.category != sim::ForgeCraftCategory::armor) return std::nullopt;
  if (craftClass.key == "light") return sim::ArmorSubclass::light;
  if (craftClass.key == "armor") return sim::ArmorSubclass::armor;
  if (craftClass.key == "heavy") return sim::ArmorSubclass::heavy;
  return std::nullopt;
}

// Shows one stat, the first above zero in the order damage, armor, regeneration. An item with none
// of them, or without an entry, gives an empty string.
std::string ForgeCraftingUi::baseStatLabel(std::int64_t itemClassId) {
  const sim::ItemBalanceEntry* e = sim::ItemBalanceData::entryFor(itemClassId);
  if (e == nullptr) return {};
  if (e->damage > 0) return phrase("Atk") + " " + std::to_string(e->damage);
  if (e->armor > 0) return phrase("Armor") + " " + std::to_string(e->armor);
  const double regen = necklaceRegenOf(*e);
  if (regen > 0) return phrase("Regen") + " " + sim::NecklaceRegen::formatPercent(regen) + "%";
  return {};
}

// Picks the stat in the same order as baseStatLabel, but shows what forging can make of it.
// Regeneration is a fraction with its own rolling and formatting, so it does not go through
// rangeOf and shows both ends even when they are equal.
std::string ForgeCraftingUi::forgedStatRange(std::int64_t itemClassId) {
  const sim::ItemBalanceEntry* e = sim::ItemBalanceData::entryFor(itemClassId);
  if (e == nullptr) return {};
  if (e->damage >= 1) return phrase("Atk") + " " + rangeOf(e->damage);
  if (e->armor >= 1) return phrase("Armor") + " " + rangeOf(e->armor);
  if (const double regen = necklaceRegenOf(*e); regen > 0) {
    const sim::CraftedItemData low{.roll = 80};
    const sim::CraftedItemData high{.roll = 120};
    return phrase("Regen") + " " + sim::NecklaceRegen::formatPercent(sim::NecklaceRegen::rolled(low, regen)) + "-" +
           sim::NecklaceRegen::formatPercent(sim::NecklaceRegen::rolled(high, regen)) + "%";
  }
  return {};
}

// Swaps each pair: the cost holds id then count, the result holds count then id. Both are the same
// integer type, so the compiler will not notice a caller that reads them the wrong way round.
std::vector<std::pair<std::int64_t, std::int64_t>> ForgeCraftingUi::costItems(const sim::ForgeCost& cost) {
  std::vector<std::pair<std::int64_t, std::int64_t>> out;
  for (const auto& [id, count] : cost.items()) out.emplace_back(count, id);
  return out;
}

std::string ForgeCraftingUi::passiveTitle(std::int64_t recipeItemId) {
  const std::string name = passiveName(recipeItemId);
  const auto ability = sim::ForgeCrafting::passiveAbility(recipeItemId);
  if (ability != nullptr && sim::PassiveFamilies::isExclusive(*ability)) return name + " " + phrase("(exclusive)");
  return name;
}

// One row of text for lists and footnotes, with the lines joined by "; ". When the ability has no
// lines its plain text is used; with no ability the result is empty.
std::string ForgeCraftingUi::passiveDescription(std::int64_t recipeItemId) {
  const auto ability = sim::ForgeCrafting::passiveAbility(recipeItemId);
  if (ability == nullptr) return {};
  const std::vector<std::string> lines = passiveLines(recipeItemId);
  if (lines.empty()) return phrase(ability->text);
  std::string out;
  for (const std::string& line : lines) out += (out.empty() ? "" : "; ") + phrase(line);
  return out;
}

// A blank query matches every rite. Otherwise the query may be found in the translated name or
// description, the English name or the untranslated lines, so a player can search by the English
// words while playing in another language.
bool ForgeCraftingUi::riteMatches(std::int64_t recipeItemId, const std::string& query) {
  const std::string q = lowered(trimmed(query));
  if (q.empty()) return true;
  const auto has = [&](const std::string& text) { return lowered(text).find(q) != std::string::npos; };
  if (has(passiveName(recipeItemId)) || has(passiveDescription(recipeItemId))) return true;
  if (has(englishRiteName(recipeItemId))) return true;
  const std::vector<std::string> lines = passiveLines(recipeItemId);
  return std::any_of(lines.begin(), lines.end(), has);
}

std::vector<std::int64_t> ForgeCraftingUi::ritesOfLand(const std::vector<std::int64_t>& ids, const sim::Land& land) {
  std::vector<std::int64_t> out;
  for (const std::int64_t id : ids) {
    if (sim::ForgeCrafting::riteLand(id) == land) out.push_back(id);
  }
  return out;
}

// Keeps the wanted land while it has rites to show, else moves to the first land in the sim's
// order that has some. If no land has any, the wanted one is returned, by reference, so the
// argument has to outlive the result.
const sim::Land& ForgeCraftingUi::landTabFor(const std::vector<std::int64_t>& ids, const sim::Land& land) {
  if (!ritesOfLand(ids, land).empty()) return land;
  for (const sim::Land& other : sim::Lands::all()) {
    if (!ritesOfLand(ids, other).empty()) return other;
  }
  return land;
}

bool ForgeCraftingUi::resultBelongsTo(const sim::ForgeCraftResultEvent& event, const std::string& instanceId,
                                      std::optional<std::int64_t> recipeId) {
  // An instance id in the event settles the matter, even when the recipe matches: two items may be
  // taking the same rite. The recipe is compared just when the event names no item, and without a
  // recipe to compare the answer is no.
  if (event.action != "infuse") return false;
  if (event.itemInstanceId && !event.itemInstanceId->empty()) return *event.itemInstanceId == instanceId;
  return recipeId && event.recipeItemId == *recipeId;
}

std::string ForgeCraftingUi::infuseItemSubtitle(const sim::CraftedItemData& crafted, std::int64_t itemClassId) {
  const std::string count =
      phrase("{count} / {limit} rites", {{"count", std::to_string(crafted.passives.size())},
                                         {"limit", std::to_string(sim::ForgeCrafting::maxPassivesFor(itemClassId))}});
  // Items without tiers show the rite count alone, such as "1 / 3 rites"; the others have the
  // material of their forged tier in front.
  if (!sim::GearTiers::hasTiers(itemClassId)) return count;
  const sim::ItemBalanceEntry* e = sim::ItemBalanceData::entryFor(itemClassId);
  const bool weapon = e != nullptr && e->kind == sim::ItemKind::weapon;
  const std::int64_t tier = sim::GearTiers::forgedTier(itemClassId);
  const std::string material(weapon ? sim::WeaponUpgrade::materialLabel(tier)
                                    : sim::WeaponUpgrade::armorMaterialLabel(tier));
  return phrase(material) + " · " + count;
}

std::string ForgeCraftingUi::landName(sim::ForgeLand land) {
  switch (land) {
    case sim::ForgeLand::mainland:
      return phrase("Quill Watch");
    case sim::ForgeLand::kemet:
      return phrase("Kemet");
    case sim::ForgeLand::niflheim:
      return phrase("Niflheim");
  }
  // Reached when the value is none of the listed lands; the switch has no default, so a compiler
  // can warn when a land is added and not handled.
  return phrase("Quill Watch");
}

// A null class is treated like armor, so the result is a material name in that case too.
std::string ForgeCraftingUi::tierName(const sim::ForgeCraftClass* craftClass, std::int64_t gearGroup) {
  const std::int64_t tier = sim::GearTiers::tierOfGroup(gearGroup);
  const bool weapon = craftClass != nullptr && craftClass->category == sim::ForgeCraftCategory::weapon;
  return phrase(
      std::string(weapon ? sim::WeaponUpgrade::materialLabel(tier) : sim::WeaponUpgrade::armorMaterialLabel(tier)));
}

// Recipes are checked first, then forge materials, then minerals, and the first match names the
// kind. itemFootnote asks in the same order, so label and footnote agree on what an item is.
std::optional<std::string> ForgeCraftingUi::forgeKindLabel(std::int64_t itemClassId) {
  if (const sim::ForgeRecipeDef* recipe = sim::ForgeCrafting::recipeFor(itemClassId)) {
    return recipe->type == sim::ForgeRecipeType::base ? phrase("Forge Pattern") : phrase("Forge Rite");
  }
  const sim::ItemBalanceEntry* e = sim::ItemBalanceData::entryFor(itemClassId);
  if (e != nullptr && e->forgeMaterial) {
    return e->forgeMaterial->isEssence ? phrase("Forge Essence") : phrase("Crafting Material");
  }
  if (sim::GearTiers::isMineral(itemClassId)) return phrase("Tier Mineral");
  return std::nullopt;
}

std::optional<std::string> ForgeCraftingUi::mineralFootnote(std::int64_t itemClassId) {
  if (!sim::GearTiers::isMineral(itemClassId)) return std::nullopt;
  std::vector<std::string> parts;
  // One mineral can serve a different group in each set, so both are asked and both may add a
  // part. With weapon group 2 and armor group 3, the two parts name tiers 2 and 3 and are joined
  // by "and". A group of 0 adds nothing.
  const std::int64_t weapon = sim::GearTiers::groupOfMineral(sim::GearMineralSet::weapon, itemClassId);
  const std::int64_t armor = sim::GearTiers::groupOfMineral(sim::GearMineralSet::armor, itemClassId);
  if (weapon > 0) {
    parts.push_back(phrase(
        "{material} weapons (tier {tier})",
        {{"material", phrase(std::string(sim::WeaponUpgrade::materialLabel(sim::GearTiers::tierOfGroup(weapon))))},
         {"tier", std::to_string(weapon)}}));
  }
  if (armor > 0) {
    parts.push_back(phrase(
        "{material} armor and jewelry (tier {tier})",
        {{"material", phrase(std::string(sim::WeaponUpgrade::armorMaterialLabel(sim::GearTiers::tierOfGroup(armor))))},
         {"tier", std::to_string(armor)}}));
  }
  std::string joined;
  for (const std::string& p : parts) joined += (joined.empty() ? "" : " " + phrase("and") + " ") + p;
  return phrase("Tier mineral. In the Holy Forge crucible it forges {what}. An item keeps the tier it is forged at.",
                {{"what", joined}});
}

// Goes from the narrowest case to the widest, and the first that fits returns: pattern, old rite,
// ordinary rite, PvP rite, then essence, material and mineral. An item that is none of these gets
// what mineralFootnote returns for it, which is no footnote.
std::optional<std::string> ForgeCraftingUi::itemFootnote(std::int64_t itemClassId) {
  const std::string bound = phrase("Bound to your account; learned once.");
  const std::string limit = phrase(kRiteLimit);
  if (const sim::ForgeRecipeDef* recipe = sim::ForgeCrafting::recipeFor(itemClassId)) {
    if (recipe->type == sim::ForgeRecipeType::base) {
      const sim::ForgeCraftClass* c = sim::ForgeCrafting::craftClassOfRecipe(itemClassId);
      // The tier a pattern forges is its gear group, not its progression group.
      const std::int64_t tier = sim::ForgeCrafting::patternGearGroup(itemClassId);
      return phrase(
                 "Learn to forge custom {class} of the {material} tier (tier {tier}) at the Holy Forge, wearing any "
                 "look of that tier or below.",
                 {{"class", classLabel(c)}, {"material", tierName(c, tier)}, {"tier", std::to_string(tier)}}) +
             " " + bound;
    }
    // Has to come before the rite cases below, so that an old rite is described by what it teaches
    // and not by the gear it fits.
    if (recipe->legacy) {
      return phrase("An old rite of {source}. Learning it teaches every rite of that passive.",
                    {{"source", passiveSourceName(itemClassId)}}) +
             " " + bound;
    }
    if (sim::ForgeCrafting::pvpRite(itemClassId) == nullptr) {
      const auto ability = sim::ForgeCrafting::passiveAbility(itemClassId);
      const std::string what = ability != nullptr
                                   ? sim::PassiveFamilies::tagged(passiveDescription(itemClassId), *ability)
                                   : passiveDescription(itemClassId);
      return phrase("Learn to infuse crafted items with {what} (from {source}).",
                    {{"what", what}, {"source", passiveSourceName(itemClassId)}}) +
             " " + riteFitsNote(itemClassId) + " " + limit + " " + bound;
    }
    // The branch above returned when pvpRite was null, so the pointer can be read here. A rite
    // that is both a pact and for Necromancers gets the pact sentence.
    std::string pact;
    if (sim::ForgeCrafting::isPact(itemClassId)) {
      pact = " " + phrase("A pact: one per item.");
    } else if (sim::ForgeCrafting::pvpRite(itemClassId)->necromancerOnly()) {
      pact = " " + phrase("Works for Necromancers only.");
    }
    return phrase("Learn the Holy Forge rite {title}: {description}.",
                  {{"title", passiveTitle(itemClassId)}, {"description", passiveDescription(itemClassId)}}) +
           pact + " " + riteFitsNote(itemClassId) + " " + limit + " " + bound;
  }
  const sim::ItemBalanceEntry* e = sim::ItemBalanceData::entryFor(itemClassId);
  if (e != nullptr && e->forgeMaterial) {
    const sim::ForgeMaterialDef& m = *e->forgeMaterial;
    if (m.isEssence) {
      return phrase("Forge essence from {land} ({band}). Infusing a unique rite burns essences of two lands.",
                    {{"land", landName(m.land)}, {"band", bandText(m.band)}});
    }
    return phrase("Crafting material from {land} ({band}). Main material for {category}.",
                  {{"land", landName(m.land)}, {"band", bandText(m.band)}, {"category", categoryNoun(m.land)}});
  }
  return mineralFootnote(itemClassId);
}

// A skin key is the group times 100000 plus the item id: 312345 is item 12345 in group 3.
// itemIdOfKey takes the other half, so the two must keep using the same factor.
std::int64_t ForgeSkinsUi::groupOfKey(std::int64_t key) {
  return key / 100000;
}

std::int64_t ForgeSkinsUi::itemIdOfKey(std::int64_t key) {
  // The remainder of a negative key is negative in C++; adding 100000 brings the id back into 0 to
  // 99999.
  const std::int64_t id = key % 100000;
  return id < 0 ? id + 100000 : id;
}

std::string ForgeSkinsUi::unlockedMessage(std::int64_t key) {
  return phrase("Forge skin unlocked: {item} ({rarity}, tier {tier})",
                {{"item", ForgeCraftingUi::itemName(itemIdOfKey(key))},
                 {"rarity", rarityLabel(rarityOfKey(key))},
                 {"tier", std::to_string(groupOfKey(key))}});
}

// A key holds no rarity, so it is found by looking the item up in the skin lines of its group. The
// first line that ranks the item decides, and an item in none of them counts as common.
sim::ForgeSkinRarity ForgeSkinsUi::rarityOfKey(std::int64_t key) {
  const std::int64_t id = itemIdOfKey(key);
  for (const sim::ForgeSkinLine* line : sim::ForgeSkins::linesOfGroup(groupOfKey(key))) {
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
  return phrase("Common");
}

// The weight in brackets is added just for lines that have a subclass. The subclass named armor is
// shown as "Medium", to set it apart from armor as a whole.
std::string ForgeSkinsUi::lineClassLabel(const sim::ForgeSkinLine& line) {
  std::string out = line.craftClass != nullptr ? phrase(std::string(line.craftClass->label)) : phrase("Item");
  if (line.subclass) {
    const char* weight = *line.subclass == sim::ArmorSubclass::light   ? "Light"
                         : *line.subclass == sim::ArmorSubclass::armor ? "Medium"
                                                                       : "Heavy";
    out += " (" + phrase(weight) + ")";
  }
  return out;
}

std::string ForgeSkinsUi::countLine(std::int64_t unlocked, std::int64_t total) {
  return phrase("SKINS UNLOCKED  {n}", {{"n", std::to_string(unlocked) + " / " + std::to_string(total)}});
}

std::string ForgeSkinsUi::chanceLine(sim::ForgeSkinRarity rarity) {
  // Rounds to the nearest whole percent. A plain cast would cut off instead, and a chance of 0.29
  // times 100 can land just below 29 in floating point and show as 28.
  const auto percent = static_cast<long long>(std::llround(sim::ForgeSkins::chanceFor(rarity, 1) * 100));
  return phrase("{percent}% per boss roll", {{"percent", std::to_string(percent)}});
}

std::string ForgeSkinsUi::bonusLine(sim::ForgeSkinRarity rarity) {
  const std::int64_t bonus = sim::ForgeSkins::bonusPercent(rarity);
  if (bonus <= 0) return phrase("Default look: no bonus");
  return phrase("+{bonus}% main stat", {{"bonus", std::to_string(bonus)}});
}

std::string ForgeSkinsUi::detailLine(const sim::ForgeSkinLine& line, sim::ForgeSkinRarity rarity) {
  return joined(
      {lineClassLabel(line), phrase("Tier {tier}", {{"tier", std::to_string(line.group)}}), rarityLabel(rarity)});
}

// The separator depends on the text so far, not on the position, so empty texts at the front leave
// no stray dot.
std::string ForgeSkinsUi::joined(const std::vector<std::string>& texts) {
  std::string out;
  for (const std::string& t : texts) {
    if (!out.empty()) out += " · ";
    out += phrase(t);
  }
  return out;
}

std::string ForgeSkinsUi::pickCaption(std::int64_t lookClassId, sim::ForgeSkinRarity rarity) {
  return joined({ForgeCraftingUi::itemName(lookClassId), rarityLabel(rarity), bonusLine(rarity)});
}

std::string ForgeSkinsUi::extraCostLine(const sim::ForgeCraftClass& craftClass, std::int64_t gearGroup,
                                        sim::ForgeSkinRarity rarity, const std::optional<std::string>& element,
                                        std::int64_t templateClassId) {
  // A common look has no line, so the result is empty and not a sentence with an empty list.
  if (rarity == sim::ForgeSkinRarity::common) return {};
  // Computes the price without the skin and the price with it, then reports the difference. Both
  // start from the same class, group, element and template, so what remains is due to the skin.
  const sim::ForgeCost base = sim::ForgeCrafting::baseCraftCost(craftClass, gearGroup, element, templateClassId);
  const sim::ForgeCost skin = sim::ForgeSkins::cost(base, gearGroup, rarity);
  // A named copy, so that the pointers get returns below stay valid throughout the loop.
  const sim::OrderedMap<std::int64_t, std::int64_t> had = base.items();
  std::vector<std::string> parts;
  if (skin.gold() > base.gold()) {
    parts.push_back(phrase("+{count} gold", {{"count", std::to_string(skin.gold() - base.gold())}}));
  }
  for (const auto& [id, count] : skin.items()) {
    const std::int64_t* before = had.get(id);
    // An item the base price lacks counts as 0 before, so all of it is extra. With 5 in the base
    // and 8 with the skin, the part reads "+3"; an unchanged or lower count is skipped.
    const std::int64_t more = count - (before != nullptr ? *before : 0);
    if (more < 1) continue;
    // Soul shards are named here by hand, as their id is a constant of the cost class; other ids
    // take their name from the item table.
    const std::string name =
        id == sim::ForgeCost::kSoulShardItemClassId ? phrase("Soul Shard") : ForgeCraftingUi::itemName(id);
    parts.push_back("+" + std::to_string(more) + " " + name);
  }
  std::string list;
  for (const std::string& p : parts) list += (list.empty() ? "" : ", ") + p;
  return phrase("Skin cost: {parts}", {{"parts", list}});
}

}  // namespace quill::client
