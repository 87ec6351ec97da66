#include "components/game/panels/item_details.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "components/game/effects/floating_texts.h"
#include "components/game/items/item.h"
#include "components/game/panels/forge_texts.h"
#include "components/game/panels/inventory_rules.h"
#include "components/game/spells/hero_action_keys.h"
#include "dungeon/dungeon_class.h"
#include "imports/damage_element.h"
#include "imports/item_catalog.h"
#include "imports/item_display.h"
#include "sim/combat/ammo_on_hit.h"
#include "sim/combat/attack_rules.h"
#include "sim/combat/combat_sheet_rules.h"
#include "sim/combat/regen_rules.h"
#include "sim/forge/forge_cost.h"
#include "sim/forge/forge_crafting.h"
#include "sim/items/gear_speed.h"
#include "sim/items/hotbar_authority.h"
#include "sim/items/item_bindings.h"
#include "sim/items/unique_item_rules.h"
#include "sim/items/unique_weapon_ability.h"
#include "sim/progression/wearable_enhance.h"
#include "sim/spells/spell_access.h"
#include "sim/spells/spell_cast_gate.h"
#include "sim/spells/spell_rule_ports.h"
#include "sim/world/headless_actor.h"

namespace quill::client {
namespace {

std::string kindFromDef(const sim::ItemData* def) {
  if (def == nullptr) return "Item";
  switch (def->kind) {
    case sim::ItemKind::weapon:
      if (def->manaPerShot > 0) return "Wand";
      if (def->usesAmmo) return "Distance weapon";
      return def->twoHanded ? "Two-handed weapon" : "One-handed weapon";
    case sim::ItemKind::ammo:
      return "Ammunition";
    case sim::ItemKind::healing:
      return "Potion";
    case sim::ItemKind::helmet:
      return "Helmet";
    case sim::ItemKind::armor:
      return "Armor";
    case sim::ItemKind::trousers:
      return "Trousers";
    case sim::ItemKind::boots:
      return "Boots";
    case sim::ItemKind::necklace:
      return "Necklace";
    case sim::ItemKind::ring:
      return "Ring";
    case sim::ItemKind::scroll:
      return "Gem";
    case sim::ItemKind::rune:
      return "Rune";
    default:
      return "Item";
  }
}

bool isBodyPiece(const sim::ItemData& def) {
  return def.kind == sim::ItemKind::armor || def.kind == sim::ItemKind::helmet || def.kind == sim::ItemKind::trousers ||
         def.kind == sim::ItemKind::boots;
}

std::string subclassLabel(sim::ArmorSubclass subclass) {
  switch (subclass) {
    case sim::ArmorSubclass::light:
      return "Light Armor";
    case sim::ArmorSubclass::armor:
      return "Armor";
    case sim::ArmorSubclass::heavy:
      return "Heavy Armor";
  }
  return "Armor";
}

void pushCount(std::vector<ItemStatLine>& lines, std::int64_t count) {
  if (count < 2) return;
  for (const ItemStatLine& l : lines) {
    if (l.label == "Count") return;
  }
  lines.push_back({"Count", "x" + std::to_string(count), false});
}

// The one line a gem, scroll, rune or shard has for what it does, read from
// the record's flags in the order the client item reads them (a record with
// several is the first), whatever kind the record names; the count line
// follows where it stacks.
void pushUseLines(std::vector<ItemStatLine>& lines, const sim::HeadlessInventoryEntry& e, const sim::ItemData& def) {
  if (def.godEnhance) {
    lines.push_back({"Effect", "Guaranteed +1 up to +20"});
  } else if (def.blessedEnhance) {
    lines.push_back({"Effect", "Upgrades items +0\u2026+9: 70% below +6, 65% from +6. Failure loses 1 level"});
  } else if (def.enhancesWeapon) {
    lines.push_back({"Effect", "75% chance to upgrade items +0\u2026+6. Failure keeps the item level"});
  } else if (def.revealsHunterRank) {
    lines.push_back({"Effect", "Reveals your hunter rank"});
  } else if (e.itemClassId == sim::ForgeCost::kSoulShardItemClassId) {
    // A shard's count is said with every other item's, after its stats.
    lines.push_back({"Description", "Crafting material obtained from unique items"});
    return;
  } else if (def.kind == sim::ItemKind::rune) {
    const bool wall = sim::RuneSpells::isMagicWallRune(e.itemClassId);
    lines.push_back({"Effect", wall ? "Magic Wall" : "Heavy missile"});
    lines.push_back({"Mana", "None", false});
    if (wall) lines.push_back({"Charges", std::to_string(e.count), false});
  } else if (def.kind == sim::ItemKind::scroll && def.opensInstance && !def.opensInstance->empty()) {
    const auto cls = sim::DungeonClasses::byId(*def.opensInstance);
    const std::string place = cls != nullptr ? cls->name : *def.opensInstance;
    if (def.opensAtBoss) {
      lines.push_back({"Teleports to", place + " boss"});
    } else {
      lines.push_back({"Opens", place});
    }
  } else {
    return;
  }
  pushCount(lines, e.count);
}

std::string elementLabel(sim::DamageElement element) {
  std::string name(sim::damageElementName(element));
  if (!name.empty()) name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
  return name;
}

// The element a weapon strikes with: its own, else its row's; none when neither says.
std::optional<sim::DamageElement> attackElementOf(const sim::HeadlessInventoryEntry& e, const sim::ItemData& def) {
  if (e.attackElement) return sim::damageElementFromName(*e.attackElement);
  return def.attackElement;
}

std::string regenLine(double amount, double multiplier, bool percent, const char* resource) {
  return "+" + sim::formatRegenAmount(sim::effectiveRegenPerTick(amount, multiplier)) + (percent ? "% " : " ") +
         resource + "/tick";
}

std::optional<ItemStatLine> necklaceRegenLine(const sim::ItemData* def, std::int64_t enhanceLevel,
                                              const std::optional<sim::CraftedItemData>& craft) {
  if (def == nullptr) return std::nullopt;
  const double p = sim::NecklaceRegen::rolled(
      craft, sim::NecklaceRegen::percentForItem(enhanceLevel, def->group, def->kind, def->unique));
  if (!(p > 0)) return std::nullopt;
  return ItemStatLine{"Regen", sim::NecklaceRegen::label(p)};
}

std::vector<ItemStatLine> statLinesOf(const sim::HeadlessInventoryEntry& e, const sim::ItemData* def,
                                      double regenMultiplier) {
  std::vector<ItemStatLine> lines;
  const sim::CraftedItemData* craft = e.craft ? &*e.craft : nullptr;
  if (def == nullptr) {
    pushCount(lines, e.count);
    return lines;
  }
  const std::int64_t forgedTier = forgedTierOfClass(e.itemClassId);
  if (def->kind == sim::ItemKind::weapon) {
    lines.push_back(
        {"Atk", std::to_string(sim::ItemDisplay::combatStatValueForId(e.itemClassId, craft, e.enhanceLevel))});
    if (e.materialTier > 0) {
      lines.push_back({"Material", sim::ItemDisplay::materialLabelForId(e.itemClassId, e.materialTier)});
    }
    if (e.enhanceLevel > 0) lines.push_back({"Enhance", "+" + std::to_string(e.enhanceLevel)});
    // A wand's record names no range of its own, yet its bolt flies as far
    // as any shot: the card says how far it strikes, not the record's
    // default of one tile.
    const bool shootsBolts = attackElementOf(e, *def) && def->manaPerShot > 0;
    lines.push_back(
        {"Range", std::to_string(sim::AttackRules::weaponStrikeRangeTiles(def->range, shootsBolts)), false});
    if (def->armorPenetration > 0) lines.push_back({"Armor ignored", std::to_string(def->armorPenetration) + "%"});
    if (def->twoHanded) lines.push_back({"Hands", "2H", false});
    if (def->usesAmmo) lines.push_back({"Ammo", "Arrows", false});
    // Only a weapon that strikes with an element pays mana for it.
    if (const auto element = attackElementOf(e, *def); element && def->manaPerShot > 0) {
      lines.push_back({"Mana", std::to_string(def->manaPerShot) + "/shot"});
      lines.push_back({"Element", elementLabel(*element)});
    }
  } else if (def->kind == sim::ItemKind::healing) {
    for (const std::string& label : sim::potionRestoreLabels(*def)) {
      lines.push_back({label.find("mana") != std::string::npos ? "Restore" : "Heal", label});
    }
  } else if (def->kind == sim::ItemKind::ammo) {
    lines.push_back({"Atk", std::to_string(def->damage)});
    lines.push_back({"Count", std::to_string(e.count), false});
  } else {
    pushUseLines(lines, e, *def);
  }
  const std::optional<sim::ArmorSubclass> subclass = isBodyPiece(*def) ? def->armorSubclass : std::nullopt;
  if (isBodyPiece(*def)) {
    if (subclass) lines.push_back({"Class", subclassLabel(*subclass)});
    if (forgedTier > 0) lines.push_back({"Material", sim::ItemStatRules::materialLabelFor(def->kind, forgedTier)});
  }
  const bool enhanceable = sim::WearableEnhance::supports(def);
  if (enhanceable && e.enhanceLevel > 0) lines.push_back({"Enhance", "+" + std::to_string(e.enhanceLevel)});
  const std::int64_t armor =
      enhanceable ? sim::WearableEnhance::effectiveArmor(def, e.enhanceLevel, e.craft) : def->armor;
  if (armor > 0) {
    // Light pieces ward off elements instead of blows; heavy ones only blows.
    const bool light = subclass == sim::ArmorSubclass::light;
    if (!light) lines.push_back({"Armor", std::to_string(armor)});
    const auto [hpBonus, manaBonus] = sim::EquippedDefense::vitalBonusFor(
        armor, def->kind, subclass, sim::EquippedDefense::isUniqueGear(def->unique, e.craft));
    if (hpBonus > 0) lines.push_back({"Max HP", "+" + std::to_string(hpBonus)});
    if (manaBonus > 0) lines.push_back({"Max mana", "+" + std::to_string(manaBonus)});
    if (light || subclass == sim::ArmorSubclass::armor) lines.push_back({"Elemental resist", std::to_string(armor)});
  }
  const double speed = sim::GearSpeed::bonusFor(static_cast<double>(def->speedBonus), e.enhanceLevel, def->kind,
                                                forgedTier, static_cast<double>(def->wearDurationSeconds));
  if (speed > 0) lines.push_back({"Speed", "+" + sim::GearSpeed::label(speed)});
  if (def->damageBonus > 0) lines.push_back({"Atk", "+" + std::to_string(def->damageBonus)});
  if (!craft && def->elementResistancePercent > 0) {
    lines.push_back({"Resist", "+" + std::to_string(def->elementResistancePercent) + "% all elements"});
  }
  if (def->expMultiplier > 1) lines.push_back({"Exp", std::to_string(def->expMultiplier) + "x"});
  if (def->maxDeathLevelsLost > 0) {
    lines.push_back({"Death loss", "Max " + std::to_string(def->maxDeathLevelsLost) + " levels"});
  }
  if (auto regen = necklaceRegenLine(def, e.enhanceLevel, e.craft)) lines.push_back(std::move(*regen));
  const double hpPercent = sim::CraftedItemData::rolledRate(e.craft, def->regenHpPercentPerTick);
  const std::int64_t hpFlat = sim::CraftedItemData::rolledStat(def->regenHpPerTick, e.craft);
  const double manaPercent = sim::CraftedItemData::rolledRate(e.craft, def->regenManaPercentPerTick);
  const std::int64_t manaFlat = sim::CraftedItemData::rolledStat(def->regenManaPerTick, e.craft);
  if (hpPercent > 0) lines.push_back({"Regen", regenLine(hpPercent, regenMultiplier, true, "HP")});
  if (hpFlat > 0) lines.push_back({"Regen", regenLine(static_cast<double>(hpFlat), regenMultiplier, false, "HP")});
  if (manaPercent > 0) lines.push_back({"Regen", regenLine(manaPercent, regenMultiplier, true, "MP")});
  if (manaFlat > 0) {
    lines.push_back({"Regen", regenLine(static_cast<double>(manaFlat), regenMultiplier, false, "MP")});
  }
  pushCount(lines, e.count);
  if (def->wearDurationSeconds > 0) {
    lines.push_back(
        {"Left", wearTimeLabel(e.wearRemainingSeconds.value_or(static_cast<double>(def->wearDurationSeconds)))});
  }
  if (def->requiredLevel > 0) lines.push_back({"Requires level", std::to_string(def->requiredLevel), false});
  return lines;
}

// A stash slot or a listing says less than a carried item: its main stat,
// a necklace's regeneration, its material, enhancement and count.
std::vector<ItemStatLine> stashStatLinesOf(const sim::HeadlessInventoryEntry& e, const sim::ItemData* def) {
  std::vector<ItemStatLine> lines;
  const sim::CraftedItemData* craft = e.craft ? &*e.craft : nullptr;
  const std::int64_t value = sim::ItemDisplay::combatStatValueForId(e.itemClassId, craft, e.enhanceLevel);
  if (value > 0) lines.push_back({sim::ItemDisplay::combatStatLabelForId(e.itemClassId), std::to_string(value)});
  if (auto regen = necklaceRegenLine(def, e.enhanceLevel, e.craft)) lines.push_back(std::move(*regen));
  const std::int64_t tier = forgedTierOfClass(e.itemClassId);
  if (tier > 0) lines.push_back({"Material", sim::ItemDisplay::materialLabelForId(e.itemClassId, tier)});
  if (e.enhanceLevel > 0) lines.push_back({"Enhance", "+" + std::to_string(e.enhanceLevel)});
  if (e.count > 1) lines.push_back({"Count", "x" + std::to_string(e.count), false});
  return lines;
}

// Against the piece worn where this one would go: its name, then the main
// stat's change ("+3" better, "-2" worse).
std::vector<ItemStatLine> comparisonOf(const sim::HeadlessInventoryEntry& e, const sim::ItemData* def,
                                       const sim::HeadlessActor* hero) {
  if (hero == nullptr || def == nullptr || !isEquippableClass(e.itemClassId)) return {};
  const std::int64_t slot = quickEquipSlotFor(*hero, e.itemClassId);
  const auto worn = hero->equipment.find(slot);
  const std::string label = sim::ItemDisplay::combatStatLabelForId(e.itemClassId);
  const std::int64_t mine =
      sim::ItemDisplay::combatStatValueForId(e.itemClassId, e.craft ? &*e.craft : nullptr, e.enhanceLevel);
  if (worn == hero->equipment.end()) {
    return {{"Worn", "Nothing", false}};
  }
  const sim::HeadlessInventoryEntry& w = worn->second;
  const std::int64_t theirs =
      sim::ItemDisplay::combatStatValueForId(w.itemClassId, w.craft ? &*w.craft : nullptr, w.enhanceLevel);
  const std::int64_t change = mine - theirs;
  std::vector<ItemStatLine> out;
  out.push_back({"Worn", sim::ItemDisplay::nameForId(w.itemClassId, w.enhanceLevel), false});
  out.push_back({label, (change > 0 ? "+" : "") + std::to_string(change), change != 0});
  return out;
}

// A crafted item's abilities are its rites', in their order; any other's the
// one its class grants.
sim::AbilityList abilitiesOf(const sim::HeadlessInventoryEntry& e) {
  sim::AbilityList out;
  // A rite is a forge recipe: the forge knows its ability; an ability registered
  // under the rite's own id stands in for one the forge does not know.
  if (e.craft) {
    for (const std::int64_t rite : e.craft->passives) {
      auto ability = sim::ForgeCrafting::passiveAbility(rite);
      out.push_back(ability != nullptr ? ability : sim::UniqueAbilityCatalog::abilityFor(rite));
    }
  } else {
    out.push_back(sim::UniqueAbilityCatalog::abilityFor(e.itemClassId));
  }
  return out;
}

// A crafted item says each of its rites as the forge's card does. Another
// item's ability says its own lines (else its text, else its name), then what
// it adds to the mana cost of spells and the notes on its requirement and
// stacking; an item without one says what its ammunition does on a hit.
std::vector<std::string> abilityLinesOf(const sim::HeadlessInventoryEntry& e) {
  if (e.craft) return ForgeCraftingUi::craftedAbilityLines(*e.craft);
  std::vector<std::string> out;
  const sim::AbilityList abilities = abilitiesOf(e);
  bool any = false;
  for (const auto& ability : abilities) {
    if (ability == nullptr) continue;
    any = true;
    sim::ManaSurchargeAbility spoken = sim::surchargeAbilityOf(*ability);
    if (spoken.descriptionLines.empty() && !ability->text.empty()) spoken.descriptionLines = {ability->text};
    if (spoken.descriptionLines.empty() && !ability->label.empty()) spoken.descriptionLines = {ability->label};
    for (std::string& line : sim::SpellPowerMana::abilityLines(spoken)) out.push_back(std::move(line));
  }
  if (!any) out = sim::AmmoOnHit::linesFor(e.itemClassId);
  return out;
}

// What a bag or gear item is, told by the client item it makes: a weapon by
// how it is held and whether it shoots (an infused wand, ammunition or a
// reach past one tile), the other kinds by their own names.
std::string itemDetailsBagKindLabel(const sim::HeadlessInventoryEntry& e) {
  if (ShardForgeUi::isRegularShard(e.itemClassId) || ShardForgeUi::isClusterShard(e.itemClassId)) {
    return "Elemental Shard";
  }
  ItemCreateOptions options{.enhanceLevel = e.enhanceLevel};
  if (e.attackElement) options.attackElement = damageElementFromName(*e.attackElement);
  const std::unique_ptr<Item> item = ItemFactory::create(e.itemClassId, false, options);
  switch (item != nullptr ? item->kind() : ClientItemKind::plain) {
    case ClientItemKind::weapon: {
      const auto& weapon = static_cast<const Weapon&>(*item);
      if (weapon.attackElement && weapon.manaPerShot > 0) return "Wand";
      if (weapon.isDistance()) return "Distance weapon";
      return weapon.twoHanded ? "Two-handed weapon" : "One-handed weapon";
    }
    case ClientItemKind::weaponEnhanceScroll:
      return "Soul Gem";
    case ClientItemKind::rankRevealScroll:
    case ClientItemKind::dungeonScroll:
      return "Scroll";
    case ClientItemKind::jewelOfGod:
      return "Jewel of God";
    case ClientItemKind::healing:
      return "Potion";
    case ClientItemKind::elementalRune:
      return "Rune";
    case ClientItemKind::soulShard:
      return "Jewel";
    case ClientItemKind::blessedGem:
      return "Blessed Gem";
    case ClientItemKind::ammunition:
      return "Ammunition";
    default:
      break;
  }
  if (auto kind = ForgeCraftingUi::forgeKindLabel(e.itemClassId)) return std::move(*kind);
  return kindFromDef(sim::ItemImport::byId(e.itemClassId));
}

ItemDetailsViewData common(const sim::HeadlessInventoryEntry& e, double regenMultiplier) {
  ItemDetailsViewData d;
  const sim::ItemData* def = sim::ItemImport::byId(e.itemClassId);
  d.name =
      e.craft && !e.craft->name.empty() ? e.craft->name : sim::ItemDisplay::nameForId(e.itemClassId, e.enhanceLevel);
  if (e.craft) {
    d.kindLabel = ForgeCraftingUi::craftedKindLabel(e.itemClassId, *e.craft);
  } else if (ShardForgeUi::isRegularShard(e.itemClassId) || ShardForgeUi::isClusterShard(e.itemClassId)) {
    d.kindLabel = "Elemental Shard";
  } else {
    d.kindLabel = kindFromDef(def);
  }
  // Forge patterns, rites, materials and minerals say what the forge makes of them.
  if (!e.craft) {
    if (auto kind = ForgeCraftingUi::forgeKindLabel(e.itemClassId)) d.kindLabel = std::move(*kind);
    d.footnote = ForgeCraftingUi::itemFootnote(e.itemClassId);
  }
  d.artClassId = e.artClassId();
  d.enhanceLevel = e.enhanceLevel;
  d.materialTier = e.materialTier;
  d.statLines = statLinesOf(e, def, regenMultiplier);
  d.abilityLines = abilityLinesOf(e);
  d.passiveLines = ShardForgeUi::passiveLinesFor(e.appliedShardClassIds, e.itemClassId);
  d.unique = e.craft ? !e.craft->passives.empty() : (def != nullptr && def->unique);
  return d;
}

}  // namespace

std::string wearTimeLabel(double seconds) {
  // A part of a second left still counts as a second.
  const auto whole = static_cast<std::int64_t>(std::ceil(std::max(0.0, seconds)));
  if (whole < 60) return std::to_string(whole) + "s";
  return std::to_string(whole / 60) + "m " + std::to_string(whole % 60) + "s";
}

ItemDetailsViewData ItemDetailsViewData::fromItem(const sim::HeadlessInventoryEntry& item,
                                                  const sim::HeadlessActor* hero, const Options& options) {
  ItemDetailsViewData d = common(item, options.regenMultiplier);
  if (!item.craft) d.kindLabel = itemDetailsBagKindLabel(item);
  d.equipped = options.equipped;
  // Worn, a cleave item says when the gear around it leaves its cleave idle.
  if (options.equipped && hero != nullptr) {
    std::vector<std::int64_t> worn;
    for (const auto& [slot, entry] : hero->equipment) worn.push_back(entry.itemClassId);
    if (auto notice = sim::UniqueItemRules::cleaveInactiveNotice(abilitiesOf(item), worn)) {
      d.abilityLines.push_back(std::move(*notice));
    }
  }
  if (options.footnote) d.footnote = options.footnote;
  if (!options.equipped) d.comparisonLines = comparisonOf(item, sim::ItemImport::byId(item.itemClassId), hero);
  return d;
}

ItemDetailsViewData ItemDetailsViewData::fromStashEntry(const sim::HeadlessInventoryEntry& entry,
                                                        const sim::HeadlessActor* hero) {
  ItemDetailsViewData d = common(entry, 1.0);
  d.statLines = stashStatLinesOf(entry, sim::ItemImport::byId(entry.itemClassId));
  // A stash slot is named by its catalog kind alone, shards included.
  if (!entry.craft) d.kindLabel = kindFromDef(sim::ItemImport::byId(entry.itemClassId));
  d.comparisonLines = comparisonOf(entry, sim::ItemImport::byId(entry.itemClassId), hero);
  d.boundAccountName = sim::bindingOf(entry);
  return d;
}

std::string ItemDetailsViewData::bindSubtitle() const {
  std::string out;
  for (const ItemStatLine& l : statLines) {
    if (!out.empty()) out += " - ";
    out += l.label + " " + l.value;
  }
  for (const ShardPassiveDisplay& p : passiveLines) {
    if (!out.empty()) out += " - ";
    out += p.title;
  }
  return out.empty() ? kindLabel : out;
}

bool hotbarHoldsItemClass(std::int64_t itemClassId) {
  // A class id in the spells' range stands on the bar as a spell nobody
  // learned (the elemental crystals are such ids): its slot showed an
  // unknown icon and said "You have not learned that". Coins the world's
  // bar drops again.
  return !isHotbarSpellId(itemClassId) && sim::HotbarAuthority::sanitizeId(itemClassId).has_value();
}

char16_t itemActionGlyph(ItemActionIcon icon) {
  switch (icon) {
    case ItemActionIcon::unequip:
    case ItemActionIcon::equip:
      return 0xF19E;  // a coat hanger
    case ItemActionIcon::deposit:
      return 0xE5DB;  // an arrow down
    case ItemActionIcon::withdraw:
      return 0xE5D8;  // an arrow up
    case ItemActionIcon::bind:
      return 0xE9B0;  // four squares
    case ItemActionIcon::drop:
      return 0xE872;  // a waste bin
    case ItemActionIcon::gemHint:
      return 0xE89F;  // arrows four ways
    case ItemActionIcon::learn:
      return 0xEA19;  // an open book
    case ItemActionIcon::read:
      return 0xE55B;  // a folded map
    case ItemActionIcon::scroll:
      return 0xE666;  // an open story book
    case ItemActionIcon::rune:
      return 0xEA0B;  // a bolt
    case ItemActionIcon::use:
      break;
  }
  return 0xE544;  // a drinking glass
}

ItemActionIcon itemUseIcon(const sim::HeadlessInventoryEntry& item) {
  if (sim::ForgeCrafting::isRecipeItem(item.itemClassId)) return ItemActionIcon::learn;
  if (isReadableChartClass(item.itemClassId)) return ItemActionIcon::read;
  const sim::ItemData* def = sim::ItemImport::byId(item.itemClassId);
  if (def != nullptr && (def->revealsHunterRank || def->opensDungeon())) return ItemActionIcon::scroll;
  if (def != nullptr && def->kind == sim::ItemKind::rune) return ItemActionIcon::rune;
  return ItemActionIcon::use;
}

std::vector<ItemDetailsAction> itemDetailsActions(const sim::HeadlessInventoryEntry& item,
                                                  const ItemDetailsHandlers& h) {
  std::vector<ItemDetailsAction> out;
  if (h.equipped) {
    if (h.onUnequip) out.push_back({"Unequip", ItemActionIcon::unequip, h.onUnequip, true, false});
  } else if (isEnhanceGem(item.itemClassId)) {
    if (h.onGemHint) out.push_back({"Drag to item", ItemActionIcon::gemHint, h.onGemHint, true, false});
  } else if (sim::ForgeCrafting::isRecipeItem(item.itemClassId)) {
    if (h.onUse) out.push_back({"Learn", itemUseIcon(item), h.onUse, true, false});
  } else if (isReadableChartClass(item.itemClassId)) {
    if (h.onRead) out.push_back({"Read", itemUseIcon(item), h.onRead, true, false});
  } else if (isUsableClass(item.itemClassId)) {
    if (h.onUse) out.push_back({"Use", itemUseIcon(item), h.onUse, true, false});
  } else if (isEquippableClass(item.itemClassId) && h.onEquip) {
    out.push_back({"Equip", ItemActionIcon::equip, h.onEquip, true, false});
  }
  if (h.onDeposit) out.push_back({"Deposit", ItemActionIcon::deposit, h.onDeposit, true, false});
  if (h.onWithdraw) out.push_back({"Withdraw", ItemActionIcon::withdraw, h.onWithdraw, true, false});
  if (h.onBind && hotbarHoldsItemClass(item.itemClassId)) {
    out.push_back({"Bind", ItemActionIcon::bind, h.onBind, false, false});
  }
  if (!h.equipped && h.onDrop && canDropInventoryItem(item)) {
    out.push_back({"Drop", ItemActionIcon::drop, h.onDrop, false, true});
  }
  return out;
}

}  // namespace quill::client
