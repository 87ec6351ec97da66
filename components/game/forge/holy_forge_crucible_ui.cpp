/*
 * Turns an offering in the crucible into the states and sentences its screen shows. evaluate()
 * comes first: it asks the simulation's matcher about the offering and returns either the matched
 * recipe, with a reason when it cannot be cooked yet, or hints towards a recipe. The result,
 * success, failure and consumption lines word a match, while the requirement and problem lines
 * word a hint. riteOutcomeMessage() words the world's answer afterwards. Nothing is kept between
 * calls.
 */
#include "components/game/forge/holy_forge_crucible_ui.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "components/game/panels/inventory_rules.h"
#include "components/game/panels/shard_texts.h"
#include "imports/item_balance.h"
#include "imports/item_display.h"
#include "sim/forge/elemental_runes.h"
#include "sim/forge/elemental_shard_catalog.h"
#include "sim/items/gear_rules.h"
#include "sim/items/item_instance_ids.h"
#include "sim/protocol/messages_forge.h"
#include "sim/world/headless_inventory_entry.h"

namespace quill::client {
namespace {

using sim::HolyForgeRecipeId;
using sim::RiteMaterial;

std::string nameOf(std::int64_t id, std::int64_t level = 0) {
  return sim::ItemDisplay::nameForId(id, level);
}

}  // namespace

std::string toString(CrucibleOmen omen) {
  switch (omen) {
    case CrucibleOmen::cold:
      return "CrucibleOmen.cold";
    case CrucibleOmen::dormant:
      return "CrucibleOmen.dormant";
    case CrucibleOmen::blocked:
      return "CrucibleOmen.blocked";
    case CrucibleOmen::ready:
      return "CrucibleOmen.ready";
  }
  return "CrucibleOmen.cold";
}

CruciblePreview HolyForgeCrucibleUi::evaluate(std::int64_t gold, const std::vector<sim::ForgeIngredient>& ingredients) {
  // An empty crucible returns the preview's defaults, without asking for a match or for hints.
  if (ingredients.empty()) return {};
  std::optional<sim::HolyForgeRecipeMatch> match = sim::HolyForgeCrucible::match(ingredients);
  // Hints are gathered only when no recipe matches, so a preview built here carries either a match
  // or hints, not both.
  if (!match) return {.omen = CrucibleOmen::dormant, .hints = sim::HolyForgeHints::forOffering(ingredients)};
  std::optional<std::string> reason;
  // A row whose id has not come back from the world cannot be named in the
  // cook, so the gold is not the first thing to say.
  const bool synced = std::all_of(ingredients.begin(), ingredients.end(), [](const sim::ForgeIngredient& i) {
    return sim::ItemInstanceIds::isValid(i.itemInstanceId);
  });
  if (!synced) {
    reason = "Waiting for your satchel to sync";
  } else if (gold < match->goldCost) {
    reason = ShardForgeUi::insufficientGoldMessage(gold, match->goldCost);
  }
  // Settled before the reason is moved into the result below. A blocked preview keeps its match,
  // so the screen can still show the recipe beside the reason.
  const CrucibleOmen omen = reason ? CrucibleOmen::blocked : CrucibleOmen::ready;
  return {.omen = omen, .match = std::move(match), .blockedReason = std::move(reason)};
}

// Suggests how many units of an item to add: the shortfall of the first requirement, in hint
// order, that accepts the item and is not yet covered by the others. With 10 needed and 4 covered
// it answers 6; with all 10 covered the search goes on to the next requirement. `others` should
// leave out the item being asked about, or its own units would count as covered.
std::optional<std::int64_t> HolyForgeCrucibleUi::suggestedCount(const std::vector<sim::RiteHint>& hints,
                                                                std::int64_t itemClassId,
                                                                const std::vector<sim::ForgeIngredient>& others) {
  for (const sim::RiteHint& hint : hints) {
    for (const sim::RiteRequirement& r : hint.requirements) {
      // A need below 1 stands for an amount that depends on the item's group, so there is no
      // number to suggest from it.
      if (r.need < 1 || !r.accepts(itemClassId)) continue;
      std::int64_t covered = 0;
      for (const sim::ForgeIngredient& i : others) {
        if (r.accepts(i.itemClassId)) covered += i.count;
      }
      if (r.need - covered > 0) return r.need - covered;
    }
  }
  return std::nullopt;
}

sim::ForgeIngredient HolyForgeCrucibleUi::ingredientFor(std::int64_t bagRow, const sim::HeadlessInventoryEntry& item,
                                                        std::int64_t count) {
  sim::ForgeIngredient i;
  // The bag row ties the ingredient to the match later: consumptionLine() looks up what is used by
  // this index, so it must be the row in the same bag.
  i.inventoryIndex = bagRow;
  i.itemClassId = item.itemClassId;
  // A row without an instance id gets an empty one; evaluate() tests the ids before it calls an
  // offering ready.
  i.itemInstanceId = item.itemInstanceId.value_or(std::string());
  // The amount offered, which the caller chooses; the row's own count is not read here.
  i.count = count;
  i.enhanceLevel = item.enhanceLevel;
  i.materialTier = item.materialTier;
  i.appliedShardClassIds = item.appliedShardClassIds;
  i.wearRemainingSeconds = item.wearRemainingSeconds;
  i.crafted = item.craft.has_value();
  i.attackElement = item.attackElement;
  return i;
}

std::optional<std::string> HolyForgeCrucibleUi::consumptionLine(const sim::HolyForgeRecipeMatch& match,
                                                                const std::vector<sim::ForgeIngredient>& ingredients) {
  if (match.consumes.empty()) return std::nullopt;
  // Units are summed per item class, so two rows of one class using 2 and 5 read as a single "7"
  // entry. The map also orders the entries by class id, whatever order they were offered in.
  std::map<std::int64_t, std::int64_t> byClass;
  for (const sim::ForgeIngredient& i : ingredients) {
    if (const auto it = match.consumes.find(i.inventoryIndex); it != match.consumes.end()) {
      byClass[i.itemClassId] += it->second;
    }
  }
  std::string out;
  for (const auto& [id, units] : byClass) {
    if (!out.empty()) out += " · ";
    out += std::to_string(units) + " " + nameOf(id);
  }
  return out;
}

std::string HolyForgeCrucibleUi::resultName(const sim::HolyForgeRecipeMatch& match) {
  // A filled pool means the result is drawn at random, so no item can be named. The group is read
  // from the pool's first entry, which relies on the whole pool sharing one group; an entry
  // without balance data reads as group 0.
  if (!match.reforgePool.empty()) {
    const sim::ItemBalanceEntry* first = sim::ItemBalanceData::entryFor(match.reforgePool.front());
    return "A random group " + std::to_string(first != nullptr ? first->group : 0) + " " +
           (match.recipe == HolyForgeRecipeId::soulReforge ? "unique" : "item");
  }
  return nameOf(match.resultClassId, match.resultEnhanceLevel);
}

std::string HolyForgeCrucibleUi::successLine(const sim::HolyForgeRecipeMatch& match) {
  switch (match.recipe) {
    case HolyForgeRecipeId::shardSocketing: {
      // Empty sockets are left out here, and the last filled one is taken as the shard being
      // bound.
      const std::vector<std::int64_t> filled = sim::ElementalShardCatalog::filledShards(match.resultShards);
      const std::int64_t last = filled.empty() ? 0 : filled.back();
      return "Binds " + ShardForgeUi::effectPreviewForShardId(last) + " into the gear.";
    }
    case HolyForgeRecipeId::lifeRingFusion:
      return "Both rings are reforged into " + resultName(match) + ".";
    case HolyForgeRecipeId::tempering:
    case HolyForgeRecipeId::soulTempering:
      return "The flame tempers it to +" + std::to_string(match.resultEnhanceLevel) + ".";
    case HolyForgeRecipeId::reforge:
    case HolyForgeRecipeId::soulReforge:
      return "Reborn as one of " + std::to_string(match.reforgePool.size()) +
             " others of its group. Its +level, tier and sockets carry over.";
    case HolyForgeRecipeId::soulSocket:
      // Here every socket counts, empty ones too, and the list already includes the new one: two
      // entries on an item with three slots read "Opens socket 2 of 3".
      return "Opens socket " + std::to_string(match.resultShards.size()) + " of " +
             std::to_string(sim::CrystalSlotRules::slotCountFor(match.resultClassId)) + ". Bind a shard into it next.";
    case HolyForgeRecipeId::elementalAttunement:
      return "The wand is attuned to " + elementLabel(match.element) + ". Its +level, tier and sockets stay.";
    case HolyForgeRecipeId::sigilBinding:
      return "The relics are bound into " + resultName(match) + ". Offer it at its Summon Altar to call its guardian.";
  }
  return {};
}

std::optional<std::string> HolyForgeCrucibleUi::failureLine(const sim::HolyForgeRecipeMatch& match) {
  // A certain recipe has nothing to warn about. Below that, only the recipes listed here have a
  // warning; the others return none even when they can fail.
  if (match.chance >= 1) return std::nullopt;
  switch (match.recipe) {
    case HolyForgeRecipeId::shardSocketing:
      return "On failure the shard is lost.";
    case HolyForgeRecipeId::lifeRingFusion:
      return "On failure both rings are consumed.";
    case HolyForgeRecipeId::tempering:
    case HolyForgeRecipeId::soulTempering:
      return "On failure the offering is consumed and the item falls to +" +
             std::to_string(match.failureEnhanceLevel.value_or(0)) + ".";
    default:
      return std::nullopt;
  }
}

std::string HolyForgeCrucibleUi::chanceLabel(double chance) {
  // NaN is replaced first because clamp would let it through, and turning it into an integer is
  // undefined. Values outside 0 to 1 are pulled to the nearest end, so 1.2 reads "100%" and 0.756
  // reads "76%".
  const double c = std::isnan(chance) ? 0.0 : std::clamp(chance, 0.0, 1.0);
  return std::to_string(static_cast<long long>(std::round(c * 100))) + "%";
}

// Only the same-element case reads the hint, for the wand's present element; the other sentences
// are fixed. The +9 to +19 range is plain text here and in requirementLabel(), so a change to the
// tempering range has to reach both.
std::string HolyForgeCrucibleUi::problemLine(sim::RiteProblem problem, const sim::RiteHint& hint) {
  using P = sim::RiteProblem;
  switch (problem) {
    case P::tooManyPieces:
      return "The forge works on one item at a time.";
    case P::levelOutOfRange:
      return "Only gear at +9 to +19 can be tempered.";
    case P::socketsFull:
      return "This item holds no more shards or sockets.";
    case P::noOpenSocket:
      return "This unique has no open socket. Open one with Soul Socket first.";
    case P::crafted:
      return "Crafted items keep their identity: they cannot be reforged.";
    case P::noReforgeResult:
      return "No other item of its group can hold its upgrades.";
    case P::sameElement:
      return "The wand is already " + elementLabel(hint.currentElement) + ". Offer runes of another element.";
    case P::mixedElements:
      return "Offer runes of one element only.";
    case P::wornRing:
      return "Only rings that were never worn can be fused.";
  }
  return {};
}

std::string HolyForgeCrucibleUi::requirementLabel(const sim::RiteRequirement& r, const sim::RiteHint& hint) {
  switch (r.material) {
    case RiteMaterial::piece:
      if (!r.piece) return "An item";
      switch (*r.piece) {
        case sim::RitePiece::wand:
          return "A wand";
        case sim::RitePiece::regularGear:
          return "A regular weapon or armor";
        case sim::RitePiece::uniqueGear:
          return "A unique item";
        case sim::RitePiece::temperableGear:
          return "Gear at +9 to +19";
        case sim::RitePiece::socketableGear:
          return "A weapon, armor or helmet";
        case sim::RitePiece::unusedRing:
          // With a class set the ring is named; without one any unused rings are meant.
          return r.itemClassId ? "Unused " + nameOf(*r.itemClassId) : "Unused rings";
      }
      return "An item";
    case RiteMaterial::blessedGem:
      // The blessed gem is kEnhanceJewelB and the soul gem kEnhanceJewelA; mind the letters, which
      // run against the order of the cases.
      return nameOf(sim::kEnhanceJewelB);
    case RiteMaterial::soulGem:
      return nameOf(sim::kEnhanceJewelA);
    case RiteMaterial::anyGem:
      return "Gems (Blessed or Soul, any mix)";
    case RiteMaterial::soulShard:
      return "Soul Shard";
    case RiteMaterial::rune: {
      // A required element is named by its rune when it has one. Otherwise the label falls back to
      // the general wording, which rules out the element the wand already has.
      if (r.element) {
        if (const std::optional<std::int64_t> rune = sim::ElementalRunes::runeIdFor(*r.element)) return nameOf(*rune);
      }
      if (!hint.currentElement) return "Runes of one element";
      return "Runes of one element (not " + elementLabel(hint.currentElement) + ")";
    }
    case RiteMaterial::crystalShard:
      if (!r.tier) return "Elemental crystal shard (any)";
      // Tiers at or below 0 read as Small, 1 as Medium and anything higher as Large.
      return std::string(*r.tier <= 0   ? "Small"
                         : *r.tier == 1 ? "Medium"
                                        : "Large") +
             " elemental crystal shard (any element)";
    case RiteMaterial::relic:
      return nameOf(r.itemClassId.value_or(0));
  }
  return "An item";
}

// Words the count so far. A piece that is absent reads "missing" rather than "0 / 1". A need of 0
// marks an amount set by the item's group: 3 units offered then read "3 · amount by group", and
// none read "by group".
std::string HolyForgeCrucibleUi::requirementProgress(const sim::RiteRequirement& r) {
  if (r.material == RiteMaterial::piece) {
    if (r.have < r.need) return "missing";
    return std::to_string(r.have) + " / " + std::to_string(r.need);
  }
  if (r.need > 0) return formatExactCurrency(r.have) + " / " + formatExactCurrency(r.need);
  if (r.have < 1) return "by group";
  return std::to_string(r.have) + " · amount by group";
}

std::string HolyForgeCrucibleUi::requirementStatus(const sim::RiteRequirement& r) {
  // The order matters: a met requirement gets its tick before the need is looked at, and one
  // without a fixed need stays blank instead of claiming a shortage.
  if (r.met()) return "✓";
  if (r.need < 1) return {};
  if (r.excess() > 0) return formatExactCurrency(r.excess()) + " too many";
  // With 4 of 10 offered this reads "need 6 more"; the lower bound keeps a negative number out of
  // the text.
  return "need " + formatExactCurrency(std::max<std::int64_t>(0, r.need - r.have)) + " more";
}

std::string HolyForgeCrucibleUi::elementLabel(const std::optional<std::string>& element) {
  if (!element) return "no element";
  static constexpr std::pair<const char*, const char*> kLabels[] = {
      {"physical", "Physical"},   {"blood", "Blood"}, {"fire", "Fire"},   {"ice", "Ice"},
      {"lightning", "Lightning"}, {"earth", "Earth"}, {"death", "Death"},
  };
  for (const auto& [name, label] : kLabels) {
    // The left side is a std::string, so this compares the text and not the pointers. An element
    // missing from the table is shown by its raw name.
    if (*element == name) return label;
  }
  return *element;
}

std::string HolyForgeCrucibleUi::riteOutcomeMessage(const sim::HolyForgeRiteEvent& e) {
  if (!e.success) return "The forge refused the offering";
  const std::string name = nameOf(e.itemClassId, e.enhanceLevel);
  // The rite arrives as text, so these names must match the world's spelling exactly. Any other
  // successful rite falls through to the last line and is worded as one item reforged into
  // another.
  if (e.rite == "soulSocket") {
    return "A socket opens in " + name + " (" + std::to_string(e.socketCount) + "/" +
           std::to_string(sim::CrystalSlotRules::slotCountFor(e.itemClassId)) + ")";
  }
  if (e.rite == "sigilBinding") return "The relics are bound into " + name;
  if (e.rite == "elementalAttunement") return name + " is now attuned to " + elementLabel(e.attackElement);
  return nameOf(e.itemClassIdBefore) + " was reforged into " + name;
}

}  // namespace quill::client
