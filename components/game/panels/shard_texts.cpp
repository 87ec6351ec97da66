/*
 * Builds the sentences about elemental shards from one table of wording and the percentages the
 * shard effects report. A shard id is resolved to its element, the element picks the table row,
 * and the number comes from asking the effects about a bare item that holds just that shard.
 * linesFor chooses between a shard item's two blessings and the sockets of a weapon or armour
 * piece, while the forge's short preview pairs the same weapon percentage with its own wording.
 */
#include "components/game/panels/shard_texts.h"

#include <cmath>
#include <cstdio>

#include "components/game/panels/inventory_rules.h"
#include "imports/damage_element.h"
#include "imports/item_catalog.h"
#include "sim/forge/elemental_shard_catalog.h"
#include "sim/forge/shard_effects.h"
#include "sim/world/headless_inventory_entry.h"

namespace quill::client {
namespace {

// One element's wording. A weapon body is weaponBefore, the number and weaponAfter joined with
// nothing between them, so spaces, plus signs and percent signs have to be in the strings
// themselves.
struct Blessing {
  sim::DamageElement element;
  const char* weaponTitle;
  const char* weaponBefore;  // the sentence up to the percent
  const char* weaponAfter;   // what follows the percent
  const char* armorTitle;
  // Has to end in a space, because the plus sign of the resistance follows it directly.
  const char* armorOpening;
};

// Rows are found by element, so their order is free. Lightning and ice state a chance and a slow
// without a plus sign. Physical has no row and therefore no blessing.
constexpr Blessing kBlessings[] = {
    {sim::DamageElement::blood, "Crimson Thirst", "The shard drinks every wound. +", "% life steal.", "Sanguine Aegis",
     "Blood turns aside blood. "},
    {sim::DamageElement::death, "Soul Siphon", "It hungers for essence. +", "% mana steal.", "Gravecall",
     "Death's whisper is muted. "},
    {sim::DamageElement::earth, "Living Stone", "The earth knits flesh. +", "% healing received.", "Stonebound",
     "The mountain shares its hide. "},
    {sim::DamageElement::fire, "Quillheart", "Flame lives in the blade. +", "% damage.", "Cinder Veil",
     "Heat cannot easily take hold. "},
    {sim::DamageElement::lightning, "Stormbrand", "Thunder waits in every strike. ", "% chance to stun on hit.",
     "Stormhide", "The charge finds no path. "},
    {sim::DamageElement::ice, "Winter's Grasp", "Frost clings to the wound. ", "% slow on hit for 2 seconds.",
     "Winter Aegis", "Cold breaks on this ward. "},
};

const Blessing* blessingOf(sim::DamageElement element) {
  for (const Blessing& b : kBlessings) {
    if (b.element == element) return &b;
  }
  return nullptr;
}

// A weapon or armour piece holding just this one shard, for the effects.
sim::HeadlessInventoryEntry holding(std::int64_t shardClassId) {
  sim::HeadlessInventoryEntry e;
  e.appliedShardClassIds = {shardClassId};
  return e;
}

// Reads just the one bonus that the element's sentence talks about. The entry is a named local
// because the effects take its address, which a temporary would not allow.
double weaponPercent(sim::DamageElement element, std::int64_t shardClassId) {
  const sim::HeadlessInventoryEntry e = holding(shardClassId);
  const sim::WeaponShardBonuses b = sim::ShardEffects::bonusesForEntry(&e);
  switch (element) {
    case sim::DamageElement::blood:
      return b.lifeStealPercent;
    case sim::DamageElement::death:
      return b.manaStealPercent;
    case sim::DamageElement::earth:
      return b.healingReceivedPercent;
    case sim::DamageElement::fire:
      return b.damagePercent;
    case sim::DamageElement::lightning:
      return b.stunChancePercent;
    case sim::DamageElement::ice:
      return b.slowPercent;
    case sim::DamageElement::physical:
      break;
  }
  return 0;
}

// The armour counterpart: the resistance against the shard's own element, 0 for physical.
double armorPercent(sim::DamageElement element, std::int64_t shardClassId) {
  const sim::ArmorShardResistanceBonuses b = sim::ShardEffects::armorBonusesForEntry(holding(shardClassId));
  switch (element) {
    case sim::DamageElement::blood:
      return b.blood;
    case sim::DamageElement::death:
      return b.death;
    case sim::DamageElement::earth:
      return b.earth;
    case sim::DamageElement::fire:
      return b.fire;
    case sim::DamageElement::lightning:
      return b.lightning;
    case sim::DamageElement::ice:
      return b.ice;
    case sim::DamageElement::physical:
      break;
  }
  return 0;
}

// Built on the first call and shared afterwards; linesFor copies it for each empty socket.
const ShardPassiveDisplay& openSocket() {
  static const ShardPassiveDisplay line{
      "Open socket", "Unbound Socket",
      "A hollow in the soul of the item. Bind an elemental shard here at the Holy Forge."};
  return line;
}

}  // namespace

std::string ShardPassiveCopy::_pct(double percent) {
  // Converting NaN or infinity to an integer is undefined, so both are answered before the cast
  // below.
  if (!std::isfinite(percent)) return "0";
  // The bound keeps the cast within the range of long long. 7.0 gives "7" and 2.5 gives "2.5",
  // while 6.96 is not whole and is rounded to "7.0".
  if (percent == std::floor(percent) && std::fabs(percent) < 1e15) {
    return std::to_string(static_cast<long long>(percent));
  }
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.1f", percent);
  return buffer;
}

// Tier indexes start at 0, so index 1 reads II. Any index outside 0 to 2, negative ones included,
// leaves the name bare.
std::string ShardPassiveCopy::_title(const std::string& name, std::int64_t tierIndex) {
  switch (tierIndex) {
    case 0:
      return name + " I";
    case 1:
      return name + " II";
    case 2:
      return name + " III";
    default:
      return name;
  }
}

std::optional<ShardPassiveDisplay> ShardPassiveCopy::weaponBlessing(std::int64_t shardClassId, bool awakened) {
  const std::optional<sim::DamageElement> element = sim::ElementalShardCatalog::elementForRegularId(shardClassId);
  const Blessing* b = element ? blessingOf(*element) : nullptr;
  // b is null both when the id has no element and when the element has no row, so past this check
  // element holds a value and can be dereferenced.
  if (b == nullptr) return std::nullopt;
  const std::int64_t tier = sim::ElementalShardCatalog::tierIndexForRegularId(shardClassId);
  // If a fire shard of tier index 1 gives 7 percent, the title is "Quillheart II" and the body
  // "Flame lives in the blade. +7% damage."
  return ShardPassiveDisplay{awakened ? "Awakened shard" : "Weapon blessing", _title(b->weaponTitle, tier),
                             b->weaponBefore + _pct(weaponPercent(*element, shardClassId)) + b->weaponAfter};
}

std::optional<ShardPassiveDisplay> ShardPassiveCopy::armorBlessing(std::int64_t shardClassId, bool awakened) {
  const std::optional<sim::DamageElement> element = sim::ElementalShardCatalog::elementForRegularId(shardClassId);
  const Blessing* b = element ? blessingOf(*element) : nullptr;
  if (b == nullptr) return std::nullopt;
  const std::int64_t tier = sim::ElementalShardCatalog::tierIndexForRegularId(shardClassId);
  // The opening is made a std::string first, since a character pointer and a literal cannot be
  // added.
  return ShardPassiveDisplay{awakened ? "Awakened shard" : "Armor blessing", _title(b->armorTitle, tier),
                             std::string(b->armorOpening) + "+" + _pct(armorPercent(*element, shardClassId)) + "% " +
                                 std::string(sim::damageElementName(*element)) + " resistance."};
}

std::vector<ShardPassiveDisplay> ShardPassiveCopy::linesFor(const std::vector<std::int64_t>& shards,
                                                            std::int64_t itemClassId,
                                                            std::optional<sim::ItemKind> kind) {
  std::vector<ShardPassiveDisplay> out;
  // Comes before the kind check, so a shard item gets its blessings even when kind is empty; the
  // shards argument is not read for it.
  if (ShardForgeUi::isRegularShard(itemClassId)) {
    if (auto w = weaponBlessing(itemClassId, false)) out.push_back(std::move(*w));
    if (auto a = armorBlessing(itemClassId, false)) out.push_back(std::move(*a));
    return out;
  }
  if (!kind || !sim::ElementalShardCatalog::targetKindAcceptsShards(*kind)) return out;
  // Every accepted kind other than weapon takes the armour wording.
  const bool weapon = *kind == sim::ItemKind::weapon;
  for (const std::int64_t id : shards) {
    if (sim::ElementalShardCatalog::isEmptySocket(id)) {
      out.push_back(openSocket());
      continue;
    }
    // An id that yields no blessing adds no line, so the result can be shorter than shards.
    auto line = weapon ? weaponBlessing(id, true) : armorBlessing(id, true);
    if (line) out.push_back(std::move(*line));
  }
  return out;
}

std::vector<ShardPassiveDisplay> ShardForgeUi::passiveLinesFor(const std::vector<std::int64_t>& shards,
                                                               std::int64_t itemClassId) {
  const sim::ItemData* def = sim::ItemImport::byId(itemClassId);
  // An id the catalog lacks passes on an empty kind, which gives no socket lines.
  return ShardPassiveCopy::linesFor(shards, itemClassId,
                                    def != nullptr ? std::optional<sim::ItemKind>(def->kind) : std::nullopt);
}

std::string ShardForgeUi::effectPreviewForShardId(std::int64_t shardClassId) {
  // The id range is tested first and the catalog's element second, so the two refusals differ:
  // outside the range is "Unavailable", inside it but without an element is "Unknown shard".
  if (!isRegularShard(shardClassId)) return "Unavailable";
  const std::optional<sim::DamageElement> element = sim::ElementalShardCatalog::elementForRegularId(shardClassId);
  if (!element) return "Unknown shard";
  // The plus sign is added here for all elements, so lightning and ice carry one in the preview
  // though their blessings do not.
  const std::string percent = "+" + ShardPassiveCopy::_pct(weaponPercent(*element, shardClassId));
  switch (*element) {
    case sim::DamageElement::blood:
      return percent + "% life steal";
    case sim::DamageElement::death:
      return percent + "% mana steal";
    case sim::DamageElement::earth:
      return percent + "% healing received";
    case sim::DamageElement::fire:
      return percent + "% damage";
    case sim::DamageElement::lightning:
      return percent + "% stun on hit";
    case sim::DamageElement::ice:
      return percent + "% slow on hit";
    case sim::DamageElement::physical:
      break;
  }
  return "Shard effect";
}

std::string ShardForgeUi::priceChangedMessage(std::int64_t goldNow) {
  return "The forge now asks " + formatExactCurrency(goldNow) +
         " gold for this. Nothing was spent; kindle again to pay it.";
}

// The parameters run have, then need, the reverse of the sentence. Both are the same type, so
// swapped arguments would compile and misstate the amounts.
std::string ShardForgeUi::insufficientGoldMessage(std::int64_t have, std::int64_t need) {
  return "You need " + formatExactCurrency(need) + " gold (you have " + formatExactCurrency(have) + ").";
}

}  // namespace quill::client
