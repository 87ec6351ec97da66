#include "components/game/panels/item_details.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "components/game/bridge/forge_texts.h"
#include "components/game/panels/inventory_rules.h"
#include "imports/item_catalog.h"
#include "imports/item_display.h"
#include "sim/forge/forge_crafting.h"
#include "sim/items/equip_authority.h"
#include "sim/items/item_bindings.h"
#include "sim/items/unique_item_rules.h"
#include "sim/items/unique_weapon_ability.h"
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

std::vector<ItemStatLine> statLinesOf(const sim::HeadlessInventoryEntry& e, const sim::ItemData* def) {
  std::vector<ItemStatLine> lines;
  const sim::CraftedItemData* craft = e.craft ? &*e.craft : nullptr;
  if (def == nullptr) {
    pushCount(lines, e.count);
    return lines;
  }
  if (def->kind == sim::ItemKind::weapon) {
    lines.push_back(
        {"Atk", std::to_string(sim::ItemDisplay::combatStatValueForId(e.itemClassId, craft, e.enhanceLevel))});
    if (e.materialTier > 0) {
      lines.push_back({"Material", sim::ItemDisplay::materialLabelForId(e.itemClassId, e.materialTier)});
    }
    if (e.enhanceLevel > 0) lines.push_back({"Enhance", "+" + std::to_string(e.enhanceLevel)});
    lines.push_back({"Range", std::to_string(def->range), false});
    if (def->armorPenetration > 0) lines.push_back({"Armor ignored", std::to_string(def->armorPenetration) + "%"});
    if (def->twoHanded) lines.push_back({"Hands", "2H", false});
    if (def->usesAmmo) lines.push_back({"Ammo", "Arrows", false});
    if (def->manaPerShot > 0) lines.push_back({"Mana", std::to_string(def->manaPerShot) + "/shot"});
  } else if (def->kind == sim::ItemKind::healing) {
    for (const std::string& label : sim::potionRestoreLabels(*def)) {
      lines.push_back({label.find("mana") != std::string::npos ? "Restore" : "Heal", label});
    }
  } else if (def->kind == sim::ItemKind::ammo) {
    lines.push_back({"Atk", std::to_string(def->damage)});
    lines.push_back({"Count", std::to_string(e.count), false});
  }
  if (isBodyPiece(*def)) {
    if (def->armorSubclass) lines.push_back({"Class", subclassLabel(*def->armorSubclass)});
    if (e.enhanceLevel > 0) lines.push_back({"Enhance", "+" + std::to_string(e.enhanceLevel)});
    const std::int64_t armor = sim::ItemDisplay::combatStatValueForId(e.itemClassId, craft, e.enhanceLevel);
    if (armor > 0) lines.push_back({"Armor", std::to_string(armor)});
  } else if (def->kind != sim::ItemKind::weapon && def->armor > 0) {
    lines.push_back({"Armor", std::to_string(def->armor)});
  }
  if (def->speedBonus > 0 && (def->kind == sim::ItemKind::boots || def->wearDurationSeconds >= 1)) {
    lines.push_back({"Speed", "+" + std::to_string(def->speedBonus)});
  }
  if (def->damageBonus > 0) lines.push_back({"Atk", "+" + std::to_string(def->damageBonus)});
  if (!craft && def->elementResistancePercent > 0) {
    lines.push_back({"Resist", "+" + std::to_string(def->elementResistancePercent) + "% all elements"});
  }
  if (def->expMultiplier > 1) lines.push_back({"Exp", std::to_string(def->expMultiplier) + "x"});
  if (def->maxDeathLevelsLost > 0) {
    lines.push_back({"Death loss", "Max " + std::to_string(def->maxDeathLevelsLost) + " levels"});
  }
  const double regen = sim::ItemDisplay::necklaceRegenPercentForId(e.itemClassId, e.enhanceLevel);
  if (regen > 0) {
    char text[32];
    std::snprintf(text, sizeof text, "+%g%% HP & MP/tick", regen);
    lines.push_back({"Regen", text});
  }
  pushCount(lines, e.count);
  if (def->wearDurationSeconds > 0) {
    lines.push_back(
        {"Left", wearTimeLabel(e.wearRemainingSeconds.value_or(static_cast<double>(def->wearDurationSeconds)))});
  }
  if (def->requiredLevel > 0) lines.push_back({"Requires level", std::to_string(def->requiredLevel), false});
  return lines;
}

// Against the piece worn where this one would go: its name, then the main
// stat's change ("+3" better, "-2" worse).
std::vector<ItemStatLine> comparisonOf(const sim::HeadlessInventoryEntry& e, const sim::ItemData* def,
                                       const sim::HeadlessActor* hero) {
  if (hero == nullptr || def == nullptr || !isEquippableClass(e.itemClassId)) return {};
  sim::HeadlessActor probe = *hero;
  const std::int64_t slot = sim::EquipAuthority::quickEquipSlot(probe, e.itemClassId);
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

// An ability says its own lines, else its text, else its name.
std::vector<std::string> abilityLinesOf(const sim::HeadlessInventoryEntry& e) {
  std::vector<std::string> out;
  for (const auto& ability : abilitiesOf(e)) {
    if (ability == nullptr) continue;
    if (!ability->lines.empty()) {
      out.insert(out.end(), ability->lines.begin(), ability->lines.end());
    } else if (!ability->text.empty()) {
      out.push_back(ability->text);
    } else if (!ability->label.empty()) {
      out.push_back(ability->label);
    }
  }
  return out;
}

ItemDetailsViewData common(const sim::HeadlessInventoryEntry& e) {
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
  d.artClassId = e.craft && e.craft->look > 0 ? e.craft->look : e.itemClassId;
  d.enhanceLevel = e.enhanceLevel;
  d.materialTier = e.materialTier;
  d.statLines = statLinesOf(e, def);
  d.abilityLines = abilityLinesOf(e);
  d.passiveLines = ShardForgeUi::passiveLinesFor(e.appliedShardClassIds, e.itemClassId);
  d.unique = e.craft ? !e.craft->passives.empty() : (def != nullptr && def->unique);
  return d;
}

}  // namespace

std::string wearTimeLabel(double seconds) {
  const auto whole = static_cast<std::int64_t>(std::llround(std::max(0.0, seconds)));
  if (whole < 60) return std::to_string(whole) + "s";
  return std::to_string(whole / 60) + "m " + std::to_string(whole % 60) + "s";
}

ItemDetailsViewData ItemDetailsViewData::fromItem(const sim::HeadlessInventoryEntry& item,
                                                  const sim::HeadlessActor* hero, const Options& options) {
  ItemDetailsViewData d = common(item);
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
  ItemDetailsViewData d = common(entry);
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

std::vector<ItemDetailsAction> itemDetailsActions(const sim::HeadlessInventoryEntry& item,
                                                  const ItemDetailsHandlers& h) {
  std::vector<ItemDetailsAction> out;
  if (h.equipped) {
    if (h.onUnequip) out.push_back({"Unequip", ItemActionIcon::unequip, h.onUnequip, true, false});
  } else if (isEnhanceGem(item.itemClassId)) {
    if (h.onGemHint) out.push_back({"Drag to item", ItemActionIcon::gemHint, h.onGemHint, true, false});
  } else if (isReadableChartClass(item.itemClassId)) {
    if (h.onRead) out.push_back({"Read", ItemActionIcon::use, h.onRead, true, false});
  } else if (isUsableClass(item.itemClassId)) {
    if (h.onUse) out.push_back({"Use", ItemActionIcon::use, h.onUse, true, false});
  } else if (isEquippableClass(item.itemClassId) && h.onEquip) {
    out.push_back({"Equip", ItemActionIcon::equip, h.onEquip, true, false});
  }
  if (h.onDeposit) out.push_back({"Deposit", ItemActionIcon::deposit, h.onDeposit, true, false});
  if (h.onWithdraw) out.push_back({"Withdraw", ItemActionIcon::withdraw, h.onWithdraw, true, false});
  if (h.onBind) out.push_back({"Bind", ItemActionIcon::bind, h.onBind, false, false});
  if (!h.equipped && h.onDrop && canDropInventoryItem(item)) {
    out.push_back({"Drop", ItemActionIcon::drop, h.onDrop, false, true});
  }
  return out;
}

}  // namespace quill::client
