/*
 * Turns the ids bound on the hero's bar into slot descriptions, draws them, and turns taps and
 * holds into calls on ActionBarState or the source callbacks. Each drawn frame renderBar rebuilds
 * the row from the hero, lays potion blocks, cooldowns and selection over it, and stores layout,
 * row and fight state for the drawing helpers to read. Pointer events pass from pressAt through
 * longPressAt to releaseAt or cancelPress, which share _pressed and _holding. The slot and icon
 * functions are free of the view, so the bind popup draws its slots with them too.
 */
#include "components/game/hud/hotbar_view.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <utility>

#include "client/l10n/l10n.h"
#include "components/game/spells/hero_action_keys.h"
#include "components/game/creatures/creature_sprite.h"
#include "components/game/hud/action_bar_state.h"
#include "components/game/character/consumable_cooldown.h"
#include "components/game/hud/hud_views.h"
#include "components/game/hud/spell_art.h"
#include "components/game/items/ground_loot_layer.h"
#include "components/game/spells/client_spell_clock.h"
#include "components/game/spells/spellbook_state.h"
#include "engine/cache/images.h"
#include "engine/game/quarry.h"
#include "engine/rendering/canvas.h"
#include "engine/rendering/paints.h"
#include "imports/damage_element.h"
#include "imports/item_catalog.h"
#include "imports/item_display.h"
#include "sim/progression/skill_tree.h"
#include "sim/spells/spell_access.h"
#include "sim/spells/spell_cast_gate.h"
#include "sim/spells/spell_catalog.h"
#include "sim/spells/spell_rule_ports.h"
#include "sim/world/headless_actor.h"

namespace quill::client {
namespace {

using engine::Canvas;
using engine::Color;
using engine::fillOf;
using engine::Paint;
using engine::Rect;
using engine::Vector2;

constexpr std::uint32_t kSlotArgb = 0xFF161B26;
constexpr std::uint32_t kRimArgb = 0xFF8C7A52;
constexpr std::uint32_t kPressedRimArgb = 0xFFFFE8A3;
constexpr std::uint32_t kNameArgb = 0xFFE8E4DA;
constexpr std::uint32_t kEmptyKeyArgb = 0xFF6E7480;
constexpr std::uint32_t kItemArgb = 0xFF9A7A3A;
constexpr std::uint32_t kHealArgb = 0xFF3FA35A;
constexpr std::uint32_t kBuffArgb = 0xFFB08A2E;
constexpr std::uint32_t kAttackArgb = 0xFF8A4FC0;
constexpr std::uint32_t kGoldArgb = 0xFFD4A84B;
constexpr std::uint32_t kSweepArgb = 0xFF0A0806;
constexpr std::uint32_t kManaCostArgb = 0xFF8CC8FF;
// Marks the mana cost of a spell that a tap would not cast now; kManaCostArgb stands for the ready
// one.
constexpr std::uint32_t kSpentNumberArgb = 0xFF8A8F99;

// The theme's selection wash, its opacity kept in the colour itself.
Paint hotbarAccentWash(double opacity) {
  Paint p;
  p.color = Color::fromArgb32(GameUiTheme::accentWash(opacity));
  return p;
}

}  // namespace

// The tests narrow down: healing first, then whatever is not offensive, then the element. An
// offensive spell with no element, or with one not listed, keeps the general attack colour.
std::uint32_t spellArgb(const sim::SpellDef& def) {
  if (def.kind == sim::SpellKind::heal) return kHealArgb;
  if (!sim::Spells::isOffensive(def)) return kBuffArgb;
  const std::optional<sim::DamageElement> element = sim::Spells::elementForSpell(def.id);
  if (!element) return kAttackArgb;
  switch (*element) {
    case sim::DamageElement::fire:
      return 0xFFC8452C;
    case sim::DamageElement::ice:
      return 0xFF3C8FC8;
    case sim::DamageElement::lightning:
      return 0xFF6A5CD8;
    case sim::DamageElement::earth:
      return 0xFF6C8A2E;
    case sim::DamageElement::death:
      return 0xFF5A3A78;
    default:
      return kAttackArgb;
  }
}

// Takes the first letters of up to two words: "Magic Shield" gives "MS", "Heal" gives "H". Spaces,
// hyphens and apostrophes start a new word. A word that opens with any other sign gives nothing,
// and a name with no usable word gives "?".
std::string hotbarGlyphOf(const std::string& name) {
  std::string glyph;
  bool atWordStart = true;
  for (const char c : name) {
    // The character functions of the C library are undefined for negative values, which a plain
    // char can hold for bytes above 0x7F.
    const auto u = static_cast<unsigned char>(c);
    if (c == ' ' || c == '-' || c == '\'') {
      atWordStart = true;
      continue;
    }
    // Letters and digits of plain ASCII only: a first letter outside it
    // would be cut inside its code point.
    if (atWordStart && u < 0x80 && std::isalnum(u)) {
      glyph += static_cast<char>(std::toupper(u));
      if (glyph.size() == 2) break;
    }
    atWordStart = false;
  }
  return glyph.empty() ? std::string("?") : glyph;
}

// Gives the pixel grid the art is drawn on, which hotbarIconDrawnSide needs for whole multiples.
// An id the item catalog lacks gets 32.
int hotbarIconSourcePixelsForId(std::int64_t id) {
  if (isHotbarSpellId(id)) return id == sim::spell_ids::lightHealing || id == sim::spell_ids::conjureSummon ? 16 : 32;
  const sim::ItemData* item = sim::ItemImport::byId(id);
  // Every item of the catalog has a picture of its own, drawn on a 16-pixel grid.
  return item != nullptr ? 16 : 32;
}

// For a box of 40, 16-pixel art is drawn at floor(2.5) * 16 = 32 and so matches 32-pixel art
// beside it; a box of 70 gives 64 for both. A box of 28 is filled at 28, giving up the whole
// multiple.
double hotbarIconDrawnSide(double inner, int sourcePixels) {
  // A box too small for 32-pixel art to be drawn whole is filled by it; the
  // 16-pixel art beside it fills the box as well, rather than standing at half
  // the size of its neighbours (the spellbook's grid, a bar at a small scale).
  if (sourcePixels <= 0 || inner < std::max(sourcePixels, 32)) return inner;
  return std::floor(inner / sourcePixels) * sourcePixels;
}

// Returns a fan: the centre, then points along the rim from 12 o'clock. A progress of 0.25 takes
// ceil(22.5) = 23 steps, so 24 rim points ending at 3 o'clock. Zero, negative and NaN input gives
// an empty list, as NaN fails the negated comparisons too.
std::vector<Vector2> cooldownSweepWedge(Vector2 centre, double radius, double progress) {
  std::vector<Vector2> fan;
  if (!(progress > 0) || !(radius > 0)) return fan;
  progress = std::min(progress, 1.0);
  // One point each few degrees keeps the edge round at any slot size.
  const int steps = std::max(2, static_cast<int>(std::ceil(progress * 90)));
  fan.reserve(static_cast<std::size_t>(steps) + 2);
  fan.push_back(centre);
  for (int i = 0; i <= steps; ++i) {
    // Screen y grows downwards: -pi/2 is 12 o'clock, rising angles run clockwise.
    const double a = -std::numbers::pi / 2 + 2 * std::numbers::pi * progress * i / steps;
    fan.emplace_back(centre.x + radius * std::cos(a), centre.y + radius * std::sin(a));
  }
  return fan;
}

// The order of the tests is the order of importance: the first reason that applies is the one
// shown, and the lines that invite a tap come last.
std::string hotbarSlotTooltip(const HotbarSlotView& slot, const HotbarTooltipState& state) {
  const std::string key = " (" + slot.keyLabel + ")";
  if (!slot.entryId) return "Empty slot" + key + "\nTap to select, bind from inventory";
  if (slot.spell) {
    std::string text = slot.name + key;
    if (!slot.description.empty()) text += "\n" + slot.description;
    if (slot.cooldownSeconds > 0) {
      char seconds[16];
      std::snprintf(seconds, sizeof seconds, "%.1f", slot.cooldownSeconds);
      return text + "\nCooldown " + seconds + "s";
    }
    // A spell the catalog lacks (an old stored bar) has nothing more to say.
    if (!slot.known) return text;
    const bool armed = state.armedSpell && slot.entryId == state.armedSpell;
    // A spell that is already armed, or a heavy missile, which can be aimed by hand, stands in for
    // a target here.
    const bool ready = slot.usable && (!slot.needsTarget || state.hasTarget || armed || slot.heavyMissile);
    // Tested before ready: a blocked floor also makes the slot unusable, and the text would
    // otherwise speak of missing mana.
    if (slot.blockedOnFloor) return text + "\nLight spells do not work in the Night Reign darkness.";
    if (!ready) {
      return text + (slot.needsTarget && !state.hasTarget && !slot.heavyMissile ? "\nNo target" : "\nNot enough mana");
    }
    if (armed) return text + "\nTap to cancel\nSelect target or tap ground to fire";
    if (slot.engaged) return text + "\nTap to cancel";
    if (slot.heavyMissile && !state.hasTarget) return text + "\nTap to aim";
    return text + "\nTap to cast, hold to repeat";
  }
  std::string text = slot.name + key;
  if (slot.equipped) text += "\nEquipped";
  // The count covers the bag alone, so something worn with no spare in the bag reads as equipped
  // and not as missing.
  if (slot.count < 1) return slot.equipped ? text : text + "\nNone owned";
  if (slot.needsTarget && !state.hasTarget) return text + "\nNo target";
  if (slot.arenaBlocked) return text + "\nCannot use potions in the arena";
  if (slot.cooldownSeconds > 0) {
    char seconds[16];
    std::snprintf(seconds, sizeof seconds, "%.1f", slot.cooldownSeconds);
    return text + "\nCooldown " + seconds + "s";
  }
  return text + "\n" + std::to_string(slot.count) + " in bag \u2014 tap to use";
}

// Decides whether the picture is drawn at full strength and which colour the mana cost takes.
// Items have no cooldown test here because coolPotionSlot and coolRuneSlot clear usable while a
// wait runs.
bool hotbarSlotReady(const HotbarSlotView& slot, const HotbarTooltipState& fight) {
  if (!slot.entryId) return false;
  if (!slot.spell) return slot.usable && (!slot.needsTarget || fight.hasTarget);
  if (!slot.known || !slot.usable || slot.cooldownSeconds > 0) return false;
  const bool armed = fight.armedSpell && slot.entryId == fight.armedSpell;
  return !slot.needsTarget || fight.hasTarget || armed || slot.heavyMissile;
}

// One number per slot at most, and a running wait goes before the rest: a spell 2.34 s from ready
// shows "2.3" instead of its cost, and a potion shows its wait instead of its number owned. An
// item of which none is owned shows nothing.
std::optional<HotbarCornerNumber> hotbarCornerNumber(const HotbarSlotView& slot, const HotbarTooltipState& fight) {
  if (!slot.entryId) return std::nullopt;
  if (slot.spell) {
    if (!slot.known) return std::nullopt;
    if (slot.cooldownSeconds > 0) {
      char seconds[16];
      std::snprintf(seconds, sizeof seconds, "%.1f", slot.cooldownSeconds);
      return HotbarCornerNumber{seconds, kGoldArgb};
    }
    return HotbarCornerNumber{std::to_string(slot.manaCost),
                              hotbarSlotReady(slot, fight) ? kManaCostArgb : kSpentNumberArgb};
  }
  if (slot.cooldownSeconds > 0) {
    char seconds[16];
    std::snprintf(seconds, sizeof seconds, "%.1f", slot.cooldownSeconds);
    return HotbarCornerNumber{seconds, kGoldArgb};
  }
  if (slot.owned >= 1) return HotbarCornerNumber{std::to_string(slot.owned), kNameArgb};
  return std::nullopt;
}

std::string potionKeyTooltip(sim::PotionCarryKind kind) {
  return kind == sim::PotionCarryKind::health ? "Health potion (R)" : "Mana potion (E)";
}

std::string pullLootTooltip() {
  return std::string("Pull loot within 3 squares (Q). Hold ") + LootFilterHoldHandler::kHoldLabel + " for filter.";
}

namespace {

std::shared_ptr<const sim::SkillLoadout> loadoutOf(const sim::HeadlessActor& a) {
  // A hero without a class passes on no class at all rather than an empty name. The view points
  // into the actor's own string, so no copy is made for the call.
  return sim::SkillTrees::loadout(a.hunterClassId ? std::optional<std::string_view>(*a.hunterClassId) : std::nullopt,
                                  a.skillPoints);
}

}  // namespace

// The listed spells each have a flag or timer of their own on the hero. Any other spell counts as
// engaged only while its id is the one held in eotSpellId.
bool hotbarSpellEngaged(const sim::HeadlessActor& hero, std::int64_t spellId) {
  namespace ids = sim::spell_ids;
  switch (spellId) {
    case ids::magicShield:
      return hero.magicShieldActive;
    case ids::stalk:
      return hero.stalk;
    case ids::denyDeath:
      return hero.denyDeathActive;
    case ids::perseverance:
      return hero.perseveranceEnabled;
    case ids::stoneSkin:
      return hero.stoneSkinActive;
    case ids::bloodAura:
      return hero.bloodAuraSeconds > 0;
    case ids::doubleHit:
      return hero.doubleHitArmed;
    default:
      return hero.eotSpellId == spellId;
  }
}

// Fills the slot in stages and returns as soon as nothing more is known. Without a hero it holds
// the catalog's facts only, such as name, colour and base cost, which is enough for a preview;
// waits, counts and usability need the hero.
HotbarSlotView hotbarSlotViewOf(std::int64_t id, const sim::HeadlessActor* hero, const ClientSpellClock* clock) {
  HotbarSlotView slot;
  // Zero and negative ids mean no entry, so the slot keeps its defaults and reads as empty.
  if (id <= 0) return slot;
  slot.entryId = id;
  if (isHotbarSpellId(id)) {
    slot.spell = true;
    const sim::SpellDef* def = sim::Spells::def(id);
    // The entry id stays set, so the slot still counts as occupied and can be cleared; known =
    // false keeps it from ever being ready.
    if (def == nullptr) {
      slot.name = "Unknown spell";
      slot.known = false;
      slot.glyph = "?";
      slot.iconArgb = kAttackArgb;
      return slot;
    }
    // Magic Shield goes by the name its skills give it (Ice Shield, Tree Bark Skin).
    const sim::SpellDef& shown = id == sim::spell_ids::magicShield && hero != nullptr
                                     ? sim::Spells::presentedFor(loadoutOf(*hero).get(), *def)
                                     : *def;
    slot.name = shown.name;
    slot.spellDef = &shown;
    slot.glyph = hotbarGlyphOf(shown.name);
    // Colour, description and cost stay with the catalog's entry; only the name, the initials and
    // the art definition follow the renamed spell.
    slot.iconArgb = spellArgb(*def);
    slot.description = SpellbookState::descriptionFor(*def);
    slot.needsTarget = def->needsTarget;
    slot.manaCost = def->manaCost;
    slot.heavyMissile = sim::SpellAccess::isHeavyMissileSpell(id);
    slot.sourcePixels = hotbarIconSourcePixelsForId(id);
    if (hero == nullptr) return slot;
    // Conjure Summon shows the creature it would call, once one is captured.
    if (id == sim::spell_ids::conjureSummon && hero->capturedSummonCreatureId &&
        !CreatureLook::forCreature(*hero->capturedSummonCreatureId).strip.empty()) {
      slot.summonCreatureId = hero->capturedSummonCreatureId;
    }
    // A clock replaces the hero's own table of waits completely: if it reports nothing left for
    // this spell, the table is not consulted.
    if (clock != nullptr) {
      // Online the world's copy of the hero carries no waits; the clock
      // holds what the world reported and counts it down between reports.
      if (const double left = clock->cooldownRemaining(id); left > 0) {
        const double total = clock->cooldownTotal(id, *hero);
        slot.cooldownSeconds = left;
        // Without a whole to measure it against a wait has no sweep; its
        // seconds still count down in the corner.
        slot.cooldownFraction = total > 0 ? std::clamp(left / total, 0.0, 1.0) : 0.0;
      }
    } else if (const auto it = hero->spellCooldowns.find(id); it != hero->spellCooldowns.end() && it->second > 0) {
      slot.cooldownSeconds = it->second;
      // A spell 1.5 s from ready with a 6 s cooldown gives 0.25, the share still to run. The clamp
      // covers a wait longer than the catalog's figure, and a catalog cooldown of zero is kept out
      // of the division.
      slot.cooldownFraction = def->cooldownSeconds > 0 ? std::clamp(it->second / def->cooldownSeconds, 0.0, 1.0) : 0.0;
    }
    slot.engaged = hotbarSpellEngaged(*hero, id) || (clock != nullptr && clock->engaged(id));
    // What a cast takes of this hero: the cost grows with the level and the
    // gear's surcharges, as the cast itself and the spellbook count it.
    sim::SpellRulePorts rules;
    // Replaces the base cost stored further up. It has to come before usable is worked out, since
    // the hero's mana is compared with this figure.
    slot.manaCost = sim::SpellPowerMana::castCostForActor(rules, id, def->manaCost, *hero);
    slot.blockedOnFloor = sim::NightReignSpellGate::blocksLightSpell(hero->floorId, id);
    // An engaged spell is taken down by a tap, whatever the mana.
    slot.usable = !slot.blockedOnFloor && (slot.engaged || hero->mana >= slot.manaCost);
    return slot;
  }
  slot.name = sim::ItemDisplay::nameForId(id);
  slot.glyph = hotbarGlyphOf(slot.name);
  slot.iconArgb = kItemArgb;
  // Only a class the catalog knows has a picture: an id from a sheet never
  // makes up a path into the image cache.
  if (sim::ItemImport::byId(id) != nullptr) slot.iconPath = itemIconPath(id);
  slot.sourcePixels = hotbarIconSourcePixelsForId(id);
  // A rune is thrown at the target; a spell rune (the Magic Wall's) is laid
  // on the ground and needs none.
  if (const sim::ItemData* item = sim::ItemImport::byId(id); item != nullptr && item->kind == sim::ItemKind::rune) {
    slot.needsTarget = !sim::RuneSpells::isSpellRune(id);
  }
  if (hero == nullptr) return slot;
  // The three figures serve different readers: count decides usable and the tooltip's bag line,
  // owned is the corner number, and equipped colours the rim.
  slot.count = ActionBarState::countInInventory(*hero, id);
  slot.owned = ActionBarState::ownedCount(*hero, id);
  slot.equipped = ActionBarState::isEquipped(*hero, id);
  slot.usable = slot.count > 0;
  return slot;
}

// Builds the whole row anew. A list shorter than the bar, an empty entry or an id of zero or less
// leaves a default slot that still carries its key label.
HotbarRow hotbarRowOf(const sim::HeadlessActor& a, const ClientSpellClock* clock) {
  HotbarRow row;
  for (int i = 0; i < kHotbarSlots; ++i) {
    const auto index = static_cast<std::size_t>(i);
    if (index < a.hotbarItemIds.size() && a.hotbarItemIds[index] && *a.hotbarItemIds[index] > 0) {
      row[index] = hotbarSlotViewOf(*a.hotbarItemIds[index], &a, clock);
    }
    // Set after the slot is filled, because the assignment above replaces the whole slot and
    // hotbarSlotViewOf knows nothing of positions.
    row[index].keyLabel = ActionBarState::hotkeyLabel(i);
  }
  return row;
}

// Touches only items that have a potion kind; spells, empty slots and other items pass through
// unchanged. The separate arenaBlocked mark lets the tooltip name the arena as the reason.
void blockPotionSlotInTheArena(HotbarSlotView& slot, bool arenaBlocks) {
  if (!arenaBlocks || slot.spell || !slot.entryId || !sim::InventoryPotionPolicy::carryKindFor(*slot.entryId)) return;
  slot.arenaBlocked = true;
  slot.usable = false;
}

void blockPotionsInTheArena(HotbarRow& row, bool arenaBlocks) {
  for (HotbarSlotView& slot : row) blockPotionSlotInTheArena(slot, arenaBlocks);
}

// Lays the wait shared by all potions over one slot. It only ever takes usable away, so it cannot
// undo an arena block set before it.
void coolPotionSlot(HotbarSlotView& slot, const ConsumableCooldown* potions) {
  if (potions == nullptr || !potions->running()) return;
  if (slot.spell || !slot.entryId || !sim::InventoryPotionPolicy::carryKindFor(*slot.entryId)) return;
  slot.cooldownSeconds = potions->remaining();
  slot.cooldownFraction = potions->progress();
  slot.usable = false;
}

void coolPotions(HotbarRow& row, const ConsumableCooldown* potions) {
  for (HotbarSlotView& slot : row) coolPotionSlot(slot, potions);
}

// The same for runes, which are told by the catalog's item kind; an id the catalog lacks is left
// alone.
void coolRuneSlot(HotbarSlotView& slot, const ConsumableCooldown* runes) {
  if (runes == nullptr || !runes->running() || slot.spell || !slot.entryId) return;
  const sim::ItemData* def = sim::ItemImport::byId(*slot.entryId);
  if (def == nullptr || def->kind != sim::ItemKind::rune) return;
  slot.cooldownSeconds = runes->remaining();
  slot.cooldownFraction = runes->progress();
  slot.usable = false;
}

void coolRunes(HotbarRow& row, const ConsumableCooldown* runes) {
  for (HotbarSlotView& slot : row) coolRuneSlot(slot, runes);
}

// The labels are set here so that the row already has its keys before the first frame fills it
// from a hero.
HotbarView::HotbarView(Sources sources) : engine::Component(0), _sources(std::move(sources)) {
  for (SlotTexts& texts : _texts) texts.corner.setOutlinedNumber(true);
  for (HudText& count : _potionCounts) count.setOutlinedNumber(true);
  for (int i = 0; i < kHotbarSlots; ++i) _row[static_cast<std::size_t>(i)].keyLabel = ActionBarState::hotkeyLabel(i);
}

// Lays out the plain bar with no insets and no loot key. slotAt and reservedHeight build on it, so
// their answers leave out a view's insets and its docking; currentLayout takes those into account.
std::optional<ActionBarLayout> HotbarView::layoutIn(const Rect& view, double scale) {
  return ActionBarLayout::compute(view, scale, 0, 0, 0, false);
}

std::optional<int> HotbarView::slotAt(const Rect& view, Vector2 point) {
  const auto layout = layoutIn(view);
  return layout ? layout->slotAt(point) : std::nullopt;
}

double HotbarView::reservedHeight(const Rect& view, double scale) {
  const auto layout = layoutIn(view, scale);
  return layout ? layout->reservedHeight : 0;
}

// No source, zero, a negative value or one that is not finite all give 1, so the sizes derived
// from it stay positive.
double HotbarView::scale() const {
  const double s = _sources.scale ? _sources.scale() : 1.0;
  return std::isfinite(s) && s > 0 ? s : 1.0;
}

// The one gate for drawing, hit tests and named boxes: while the bar is hidden or has no view or
// hero there is no layout, and so nothing is drawn and nothing can be hit.
std::optional<ActionBarLayout> HotbarView::currentLayout() const {
  if (_hidden || !_sources.viewRect || !_sources.hero || _sources.hero() == nullptr) return std::nullopt;
  if (_dockGrid) {
    // The pane's cells are its own size; the texts still follow the interface scale.
    return ActionBarLayout::grid(_dockGrid->area, _dockGrid->columns, _dockGrid->slotSize, _dockGrid->gap, scale());
  }
  // The loot key gets its place only when it is wanted and something listens to its press.
  return ActionBarLayout::compute(_sources.viewRect(), scale(), _leftInset, _rightInset, 0,
                                  _showPullLoot && _sources.pullLootDown != nullptr);
}

// Lists the boxes that are really on screen, by name. While a potion wait runs, each potion key
// appears a second time under a cooldown name with the same box.
std::vector<std::pair<std::string, Rect>> HotbarView::namedBoxes() const {
  std::vector<std::pair<std::string, Rect>> out;
  const auto layout = currentLayout();
  if (!layout) return out;
  const std::string slotName = _dockGrid ? "action-grid-slot-" : "action-bar-slot-";
  for (std::size_t i = 0; i < layout->slots.size(); ++i) {
    if (!layout->slots[i].isEmpty()) out.emplace_back(slotName + std::to_string(i), layout->slots[i]);
  }
  const ConsumableCooldown* wait = _sources.potionCooldown ? _sources.potionCooldown() : nullptr;
  for (const auto& [kind, box] : {std::pair{"health", layout->healthPotion}, std::pair{"mana", layout->manaPotion}}) {
    if (box.isEmpty()) continue;
    out.emplace_back(std::string("potion-hotkey-") + kind, box);
    if (wait != nullptr && wait->running()) out.emplace_back(std::string("potion-hotkey-cooldown-") + kind, box);
  }
  return out;
}

// Tries the slots, then the two potion keys, then the loot key. A target other than a slot carries
// -1, so the slot number must not be used as an index without checking the target.
HotbarView::Press HotbarView::targetAt(Vector2 point) const {
  const auto layout = currentLayout();
  if (!layout) return {};
  if (const auto slot = layout->slotAt(point)) return {Target::slot, *slot};
  if (layout->healthPotion.contains(point)) return {Target::health, -1};
  if (layout->manaPotion.contains(point)) return {Target::mana, -1};
  if (layout->pullLoot && layout->pullLoot->contains(point)) return {Target::pullLoot, -1};
  return {};
}

std::string HotbarView::tooltipAt(Vector2 point) const {
  const Press at = targetAt(point);
  switch (at.target) {
    case Target::slot: {
      // The row from the last drawn frame serves as a fallback when there is no hero to read from.
      HotbarSlotView slot = _row[static_cast<std::size_t>(at.slot)];
      if (const sim::HeadlessActor* hero = _sources.hero ? _sources.hero() : nullptr) {
        // Read afresh: the shown row may be a frame old.
        HotbarRow row = hotbarRowOf(*hero);
        blockPotionsInTheArena(row, _sources.arenaBlocksPotions && _sources.arenaBlocksPotions());
        coolPotions(row, _sources.potionCooldown ? _sources.potionCooldown() : nullptr);
        coolRunes(row, _sources.runeCooldown ? _sources.runeCooldown() : nullptr);
        slot = row[static_cast<std::size_t>(at.slot)];
      }
      return hotbarSlotTooltip(slot, _sources.tooltipState ? _sources.tooltipState() : HotbarTooltipState{});
    }
    case Target::health:
      return potionKeyTooltip(sim::PotionCarryKind::health);
    case Target::mana:
      return potionKeyTooltip(sim::PotionCarryKind::mana);
    case Target::pullLoot:
      return pullLootTooltip();
    default:
      return {};
  }
}

// Translates the tooltip for display but leaves a spell's first line, its name and key, as it is.
// With "Heal (1)" on the first line and a cooldown on the second, only the second goes through
// L10n; a spell text of a single line is returned untouched.
std::string HotbarView::shownTooltipAt(Vector2 point) const {
  const std::string english = tooltipAt(point);
  if (english.empty()) return english;
  const auto translated = [](const std::string& text) {
    return L10n::render(QString::fromStdString(text)).toStdString();
  };
  const Press at = targetAt(point);
  const bool spellSlot = at.target == Target::slot && at.slot >= 0 &&
                         static_cast<std::size_t>(at.slot) < _row.size() &&
                         _row[static_cast<std::size_t>(at.slot)].spell &&
                         _row[static_cast<std::size_t>(at.slot)].entryId.has_value();
  if (!spellSlot) return translated(english);
  // The first line is the name and its key: a table line that starts like
  // the name ("Light {lightRadius}") must not take it for a sentence.
  const std::size_t nameEnd = english.find('\n');
  if (nameEnd == std::string::npos) return english;
  // The + 1 keeps the line break with the name, so the translated part starts cleanly on its own
  // line.
  return english.substr(0, nameEnd + 1) + translated(english.substr(nameEnd + 1));
}

bool HotbarView::containsLocalPoint(Vector2 point) const {
  // Docked, the bar is the pane's and takes nothing of the world's taps.
  if (_dockGrid) return false;
  // The panel's padding and the gaps between slots are the bar's too, so a
  // click a little off a slot does not walk the hero under the bar.
  const auto layout = currentLayout();
  return layout && layout->contains(point);
}

void HotbarView::onTapDown(engine::TapDownEvent& event) {
  pressAt(event.localPosition());
}

void HotbarView::onLongTapDown(engine::TapDownEvent& event) {
  longPressAt(event.localPosition());
}

void HotbarView::onTapUp(engine::TapUpEvent& event) {
  releaseAt(event.localPosition());
}

void HotbarView::onTapCancel(engine::TapCancelEvent&) {
  cancelPress();
}

// Remembers what was hit and otherwise does nothing until the release, except for the loot key,
// which has to hear the press itself so its hold can be timed.
void HotbarView::pressAt(Vector2 point) {
  _pressed = targetAt(point);
  _holding = false;
  if (_pressed.target == Target::pullLoot && _sources.pullLootDown) _sources.pullLootDown();
}

// Acts only if the finger is still on what it first pressed; after sliding to a neighbouring slot
// the long press does nothing. What follows depends on the slot: a spell starts repeating, an
// empty slot is selected, an item is cleared.
void HotbarView::longPressAt(Vector2 point) {
  const Press press = targetAt(point);
  if (press.target == Target::none || press.target != _pressed.target || press.slot != _pressed.slot) return;
  // The loot key's own hold opens the filter after a second.
  if (press.target == Target::pullLoot) return;
  ActionBarState* bar = _sources.actionBar;
  if (press.target != Target::slot) {
    // A long press on a potion key lets go of its bind.
    if (bar != nullptr) {
      bar->clearPotionBind(press.target == Target::health ? sim::PotionCarryKind::health : sim::PotionCarryKind::mana);
    }
    // Forgets the press, so the release that follows does not also count as a tap on the potion
    // key.
    _pressed = {};
    return;
  }
  // The action bar is the authority on what is bound; the row last drawn answers only for a view
  // that has no such bar.
  const std::optional<std::int64_t> id =
      bar != nullptr ? bar->slot(press.slot) : _row[static_cast<std::size_t>(press.slot)].entryId;
  if (id && isHotbarSpellId(*id)) {
    // Held down, a spell repeats each time it is ready until the finger lifts.
    if (_sources.beginHold) _sources.beginHold(press.slot);
    _holding = true;
  } else if (bar != nullptr && !id) {
    bar->selectSlot(press.slot);
  } else if (bar != nullptr) {
    bar->clearSlot(press.slot);
  }
  // The release after a long press is not also a tap.
  _pressed = {Target::none, press.slot};
}

void HotbarView::releaseAt(Vector2 point) {
  // Taken out and reset in one step, so each way out of this function leaves no press behind and
  // the handlers called below already see the bar as released.
  const Press pressed = std::exchange(_pressed, Press{});
  // Stands before the target tests: after a long press the target is none, but the slot number was
  // kept so that endHold names the same slot as beginHold.
  if (std::exchange(_holding, false) && _sources.endHold) _sources.endHold(pressed.slot);
  if (pressed.target == Target::pullLoot) {
    // Released off the key, the press pulls nothing.
    const bool on = targetAt(point).target == Target::pullLoot;
    if (on && _sources.pullLootUp) _sources.pullLootUp();
    if (!on && _sources.pullLootCancel) _sources.pullLootCancel();
    return;
  }
  if (pressed.target == Target::none) return;
  // Used only when the press and the release are on the same target.
  const Press released = targetAt(point);
  if (released.target != pressed.target || released.slot != pressed.slot) return;
  ActionBarState* bar = _sources.actionBar;
  if (pressed.target == Target::slot) {
    // With an action bar the tap goes to it alone; the activate callback serves a view without
    // one.
    if (bar != nullptr) {
      bar->tapSlot(pressed.slot);
    } else if (_sources.activate) {
      _sources.activate(pressed.slot);
    }
    return;
  }
  if (bar != nullptr) {
    bar->tapPotionSlot(pressed.target == Target::health ? sim::PotionCarryKind::health : sim::PotionCarryKind::mana);
  }
}

// The gesture was taken away, so nothing is used. A started loot press and a running spell hold
// are still ended, or they would go on without a finger on them.
void HotbarView::cancelPress() {
  const Press pressed = std::exchange(_pressed, Press{});
  if (pressed.target == Target::pullLoot && _sources.pullLootCancel) _sources.pullLootCancel();
  if (std::exchange(_holding, false) && _sources.endHold) _sources.endHold(pressed.slot);
}

namespace {

// Blends each of the four bytes by itself. From 0x00 to 0xFF at 0.5 gives 127.5, rounded to 0x80.
// With t between 0 and 1 a result stays within its byte and cannot spill into the next channel.
std::uint32_t mixArgb(std::uint32_t a, std::uint32_t b, double t) {
  std::uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const double x = (a >> shift) & 0xFF;
    const double y = (b >> shift) & 0xFF;
    out |= static_cast<std::uint32_t>(std::lround(x + (y - x) * t)) << shift;
  }
  return out;
}

double mix(double a, double b, double t) {
  return a + (b - a) * t;
}

}  // namespace

// Only moves the clocks of the slot animations forward, stopping at their full length; drawnSlot
// works out the positions from them.
void HotbarView::update(double dt) {
  if (!(dt > 0) || !std::isfinite(dt)) return;
  for (SlotMotion& m : _motion) m.elapsed = std::min(kMotionSeconds, m.elapsed + dt);
}

// Gives the look between start and goal for the time passed. Halfway through, t is 1 - 0.25 =
// 0.75, so an edge going from 100 to 200 stands at 175. A finished motion returns the goal itself,
// free of rounding.
HotbarView::SlotLook HotbarView::drawnSlot(int index) const {
  const SlotMotion& m = _motion[static_cast<std::size_t>(std::clamp(index, 0, kHotbarSlots - 1))];
  if (m.elapsed >= kMotionSeconds) return m.to;
  // Eased out: quick at first, settling into place.
  const double x = m.elapsed / kMotionSeconds;
  const double t = 1 - (1 - x) * (1 - x);
  return {.box = Rect::fromLTRB(mix(m.from.box.left, m.to.box.left, t), mix(m.from.box.top, m.to.box.top, t),
                                mix(m.from.box.right, m.to.box.right, t), mix(m.from.box.bottom, m.to.box.bottom, t)),
          .rimArgb = mixArgb(m.from.rimArgb, m.to.rimArgb, t),
          .rimWidth = mix(m.from.rimWidth, m.to.rimWidth, t)};
}

void HotbarView::aim(int index, const SlotLook& look, bool snap) {
  SlotMotion& m = _motion[static_cast<std::size_t>(index)];
  // The first look of a slot has nothing to start from, so it is placed at once, as if its motion
  // had already ended.
  if (snap || !m.started) {
    m = {.from = look, .to = look, .elapsed = kMotionSeconds, .started = true};
    return;
  }
  // Called on every frame with the same goal; restarting then would keep the motion from ever
  // arriving.
  if (look == m.to) return;
  // Has to be read before the goal and the time change, since drawnSlot works from both. Starting
  // from what is on screen lets a slot turn round in mid-motion without a jump.
  m.from = drawnSlot(index);
  m.to = look;
  m.elapsed = 0;
}

void HotbarView::render(Canvas& canvas) {
  // Docked, the pane draws the bar in its own card.
  if (!_dockGrid) renderBar(canvas);
}

void HotbarView::renderDocked(Canvas& canvas) {
  if (_dockGrid) renderBar(canvas);
}

// Order matters here: the row is rebuilt first, which wipes last frame's marks, then blocks and
// waits take usability away, then armed and selected marks go on, and only then are the slots
// drawn from it.
void HotbarView::renderBar(Canvas& canvas) {
  const sim::HeadlessActor* hero = _sources.hero ? _sources.hero() : nullptr;
  if (hero == nullptr || !_sources.viewRect) return;
  // Stored in the view because renderPullLootKey reads its scale from there; that helper relies on
  // this having run.
  _layout = currentLayout();
  if (!_layout) return;
  _row = hotbarRowOf(*hero, _sources.spellClock ? _sources.spellClock() : nullptr);
  blockPotionsInTheArena(_row, _sources.arenaBlocksPotions && _sources.arenaBlocksPotions());
  coolPotions(_row, _sources.potionCooldown ? _sources.potionCooldown() : nullptr);
  coolRunes(_row, _sources.runeCooldown ? _sources.runeCooldown() : nullptr);
  _fight = _sources.tooltipState ? _sources.tooltipState() : HotbarTooltipState{};
  // A spell or rune waiting for its place shows engaged until it is laid or let go.
  for (HotbarSlotView& slot : _row) {
    if (_fight.armedSpell && slot.entryId == *_fight.armedSpell) slot.engaged = true;
  }
  if (_sources.actionBar != nullptr) {
    if (const auto selected = _sources.actionBar->selectedSlot())
      _row[static_cast<std::size_t>(*selected)].selected = true;
  }
  const double s = _layout->scale;
  const Rect panel = _layout->panel;
  // The panel: dark, nearly opaque, with a bronze rim.
  if (_framed) {
    canvas.drawRect(Rect::fromLTRB(panel.left - 1.4, panel.top - 1.4, panel.right + 1.4, panel.bottom + 1.4),
                    fillOf(kRimArgb, 0.85));
    canvas.drawRect(panel, fillOf(0xFF120E0B, 0.92));
  }
  // A new window or a move to and from the dock puts the slots in place at once.
  const Rect view = _dockGrid ? _dockGrid->area : _sources.viewRect();
  // Compares only the surrounding rectangle. A layout change that leaves it alone, such as a new
  // inset, makes the slots glide to their places instead of jumping.
  const bool snap = !(view == _motionView);
  _motionView = view;
  for (int i = 0; i < kHotbarSlots; ++i) renderSlot(canvas, i, _layout->slots[static_cast<std::size_t>(i)], s, snap);
  renderPotionKey(canvas, *hero, sim::PotionCarryKind::health, _layout->healthPotion, s);
  renderPotionKey(canvas, *hero, sim::PotionCarryKind::mana, _layout->manaPotion, s);
  if (_layout->pullLoot) renderPullLootKey(canvas, *_layout->pullLoot);
}

void HotbarView::renderSlot(Canvas& canvas, int i, const Rect& target, double s, bool snap) {
  const auto index = static_cast<std::size_t>(i);
  const HotbarSlotView& slot = _row[index];
  SlotTexts& texts = _texts[index];
  const bool pressed = _pressed.target == Target::slot && _pressed.slot == i;
  // The first state that applies gives the rim its colour: pressed, then engaged, then selected or
  // equipped. A pressed slot that is also engaged therefore shows the press.
  const std::uint32_t rimTo = pressed                            ? kPressedRimArgb
                              : slot.engaged                     ? kEngagedSlotArgb
                              : (slot.selected || slot.equipped) ? kGoldArgb
                                                                 : kRimArgb;
  // A press answers at once; everything else eases in.
  aim(i, {.box = target, .rimArgb = rimTo, .rimWidth = slot.engaged || slot.selected || slot.equipped ? 2 : 1.2},
      snap || pressed);
  const SlotLook look = drawnSlot(i);
  const Rect r = look.box;
  const std::uint32_t rim = look.rimArgb;
  const double rimWidth = look.rimWidth;
  // The rim is a larger rectangle with the slot drawn over it, so it extends outside the slot's
  // box. Empty slots get a fainter one unless they are selected.
  canvas.drawRect(Rect::fromLTRB(r.left - rimWidth, r.top - rimWidth, r.right + rimWidth, r.bottom + rimWidth),
                  fillOf(rim, slot.entryId || slot.selected ? 0.9 : 0.55));
  canvas.drawRect(r, fillOf(kSlotArgb, 0.95));
  if (slot.engaged) {
    canvas.drawRect(r, fillOf(kEngagedSlotArgb, 0.28));
  } else if (slot.selected) {
    canvas.drawRect(r, hotbarAccentWash(0.18));
  } else if (slot.equipped) {
    canvas.drawRect(r, hotbarAccentWash(0.10));
  }
  texts.key.setSize(11 * s);
  texts.glyph.setSize(15 * s);
  texts.corner.setSize(11 * s);
  if (slot.entryId) {
    // The picture at full strength only while a tap would do something now.
    HotbarSlotView face = slot;
    face.usable = hotbarSlotReady(slot, _fight);
    const double pad = 6 * s;
    // A slot of 48 at scale 1 leaves a box of 36, in which the art is drawn at 32. The max keeps
    // the box at least one unit wide and high when the padding would use up a tiny slot.
    const Rect icon = Rect::fromLTRB(r.left + pad, r.top + pad, std::max(r.left + pad + 1, r.right - pad),
                                     std::max(r.top + pad + 1, r.bottom - pad));
    const bool drewPicture = drawHotbarIcon(canvas, face, icon);
    // An item whose picture is not in the cache shows its coloured plate and initials until a
    // later frame finds the image.
    if (!drewPicture) {
      canvas.drawRect(icon, fillOf(slot.iconArgb, face.usable ? 0.95 : 0.45));
      texts.glyph.set(slot.glyph, 0xFFFFFFFF);
      texts.glyph.paint(canvas, Vector2(icon.left + (icon.width() - texts.glyph.width()) / 2,
                                        icon.top + (icon.height() - texts.glyph.height()) / 2));
    }
    if (slot.cooldownFraction > 0) {
      // The shade is the part of the wait still to run, a wedge from 12
      // o'clock that sweeps back clockwise as the cooldown runs out; its
      // radius is the slot's longer side, so the corners are covered too.
      canvas.save();
      canvas.clipRect(r);
      canvas.drawPolygon(cooldownSweepWedge(Vector2((r.left + r.right) / 2, (r.top + r.bottom) / 2),
                                            std::max(r.width(), r.height()), slot.cooldownFraction),
                         fillOf(kSweepArgb, 0.67));
      canvas.restore();
    }
    // Drawn after the sweep so that the shade does not cover the number.
    if (const std::optional<HotbarCornerNumber> number = hotbarCornerNumber(slot, _fight)) {
      texts.corner.set(number->text, number->argb);
      texts.corner.paint(canvas,
                         Vector2(r.right - 3 * s - texts.corner.width(), r.bottom - 2 * s - texts.corner.height()));
    }
  }
  texts.key.set(slot.keyLabel, slot.selected ? kGoldArgb : kEmptyKeyArgb);
  texts.key.paint(canvas, Vector2(r.left + 3 * s, r.top + 2 * s));
}

std::optional<HotbarIconArt> hotbarIconArt(const HotbarSlotView& slot) {
  std::string path = slot.iconPath;
  Rect source;
  if (slot.summonCreatureId) {
    const CreatureLook look = CreatureLook::forCreature(*slot.summonCreatureId);
    path = look.strip;
    // Only the strip's first frame is shown, so the creature stands still in the slot.
    source = Rect::fromLTWH(0, 0, look.frameWidth, look.frameHeight);
  }
  if (path.empty() && slot.spell && slot.spellDef != nullptr) {
    auto picture = spellArtImage(*slot.spellDef, slot.sourcePixels);
    if (picture == nullptr) return std::nullopt;
    return HotbarIconArt{.image = picture, .source = picture->getBoundingRect()};
  }
  if (path.empty()) return std::nullopt;
  auto image = engine::Quarry::images().fromCache(path);
  // The check of the key keeps each frame from asking again for a path the cache already lists.
  // The result of the load is not awaited; a later frame picks the image up from the cache.
  if (image == nullptr && !engine::Quarry::images().containsKey(path)) (void)engine::Quarry::images().load(path);
  if (image == nullptr) return std::nullopt;
  // No source was set unless a creature gave one, so the whole picture is used.
  if (source.width() <= 0) source = image->getBoundingRect();
  return HotbarIconArt{.image = std::move(image), .source = source};
}

// Returns false only when nothing was drawn, which tells the caller to put the plate and initials
// there. A box of 60 x 40 with 16-pixel art gives a side of 32, placed 14 in from the left and 4
// from the top.
bool drawHotbarIcon(Canvas& canvas, const HotbarSlotView& slot, const Rect& icon) {
  // Square art stays square in a slot wider than tall, and small art is
  // drawn at a whole multiple of its pixels.
  const double side = hotbarIconDrawnSide(std::min(icon.width(), icon.height()), slot.sourcePixels);
  const Rect box =
      Rect::fromLTWH(icon.left + (icon.width() - side) / 2, icon.top + (icon.height() - side) / 2, side, side);
  const std::optional<HotbarIconArt> art = hotbarIconArt(slot);
  // A spell with no picture ready is painted by code instead, so a known spell does not need the
  // initials. It is dimmed with a dark cover, whereas an image is dimmed through its own alpha.
  if (!art && slot.spell && slot.spellDef != nullptr) {
    paintSpellArt(canvas, *slot.spellDef, box);
    if (!slot.usable) canvas.drawRect(box, fillOf(0xFF000000, 0.65));
    return true;
  }
  if (!art) return false;
  Paint plain;
  plain.isAntiAlias = false;
  if (!slot.usable) plain.color = Color::fromArgb32(0xFFFFFFFF).withAlpha(0.35);
  canvas.drawImageRect(*art->image, art->source, box, plain);
  return true;
}

// Expects _layout to be set, which renderBar has checked before calling. The circles are stacked
// from the largest to the smallest, so the outermost shows only as a rim.
void HotbarView::renderPullLootKey(Canvas& canvas, const Rect& r) {
  const bool pressed = _pressed.target == Target::pullLoot;
  const Vector2 c((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  const double radius = r.width() / 2;
  canvas.drawCircle(c, radius, fillOf(pressed ? kPressedRimArgb : kRimArgb));
  canvas.drawCircle(c, radius - 2, fillOf(0xFF2A211B, 0.95));
  canvas.drawCircle(c, radius * 0.55, fillOf(0xFF342A22, 0.9));
  // A grabbing hand: the palm and four fingers.
  const double h = 0.48 * r.width();
  const Paint hand = fillOf(0xFFC4B49A);
  canvas.drawRect(Rect::fromLTWH(c.x - h * 0.35, c.y - h * 0.05, h * 0.7, h * 0.5), hand);
  // Fingers 0.14 h wide stand 0.18 h apart, so the last one ends at 0.33 h, just inside the palm's
  // edge at 0.35 h.
  for (int f = 0; f < 4; ++f) {
    canvas.drawRect(Rect::fromLTWH(c.x - h * 0.35 + f * h * 0.18, c.y - h * 0.45, h * 0.14, h * 0.45), hand);
  }
  _pullLootKey.setSize(0.26 * r.width());
  _pullLootKey.set("Q", kGoldArgb);
  _pullLootKey.paint(canvas, Vector2(r.left + 4 * _layout->scale, r.top + 2 * _layout->scale));
}

// The key is drawn even when no potion is carried, with a duller rim and no number. The picture
// follows effectivePotionClassId and is left out when that gives nothing or the image is not
// loaded yet.
void HotbarView::renderPotionKey(Canvas& canvas, const sim::HeadlessActor& hero, sim::PotionCarryKind kind,
                                 const Rect& r, double s) {
  const std::size_t k = kind == sim::PotionCarryKind::health ? 0 : 1;
  const std::int64_t count = ActionBarState::potionCarriedCount(hero, kind);
  const bool selected = _sources.actionBar != nullptr && _sources.actionBar->selectedPotionBind() == kind;
  const ConsumableCooldown* wait = _sources.potionCooldown ? _sources.potionCooldown() : nullptr;
  const bool cooling = wait != nullptr && wait->running();
  // Carried, not cooling and not blocked by the arena: the same three conditions the slots apply
  // to potions, checked here directly because these keys have no slot view.
  const bool usable = count > 0 && !cooling && !(_sources.arenaBlocksPotions && _sources.arenaBlocksPotions());
  const Vector2 centre((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  const double radius = r.width() / 2;
  canvas.drawCircle(centre, radius, fillOf(selected ? kGoldArgb : usable ? kRimArgb : 0xFF5A4632));
  canvas.drawCircle(centre, radius - (selected ? 2 : 1.6), fillOf(0xFF1F1814, 0.95));
  if (selected) canvas.drawCircle(centre, radius - 2, hotbarAccentWash(0.22));
  if (const auto classId = effectivePotionClassId(hero, kind)) {
    const std::string path = itemIconPath(*classId);
    auto image = engine::Quarry::images().fromCache(path);
    if (image == nullptr && !engine::Quarry::images().containsKey(path)) (void)engine::Quarry::images().load(path);
    if (image != nullptr) {
      const double inset = 0.15 * r.width();
      Paint plain;
      plain.isAntiAlias = false;
      if (!usable) plain.color = Color::fromArgb32(0xFFFFFFFF).withAlpha(0.35);
      canvas.drawImageRect(*image, image->getBoundingRect(),
                           Rect::fromLTRB(r.left + inset, r.top + inset, r.right - inset, r.bottom - inset), plain);
    }
  }
  _potionKeys[k].setSize(0.26 * r.width());
  _potionKeys[k].set(kind == sim::PotionCarryKind::health ? "R" : "E", kGoldArgb);
  _potionKeys[k].paint(canvas, Vector2(r.left + 4 * s, r.top + 2 * s));
  if (cooling) {
    // The wait sweeps the round key as it does a square slot.
    canvas.save();
    canvas.clipRect(r);
    canvas.drawPolygon(cooldownSweepWedge(centre, radius, wait->progress()), fillOf(kSweepArgb, 0.67));
    canvas.restore();
  }
  // The wait goes before the count, and a single potion shows no number. The buffer is filled only
  // while cooling, and it is read only then.
  if (cooling || count >= 2) {
    char seconds[16];
    if (cooling) std::snprintf(seconds, sizeof seconds, "%.1f", wait->remaining());
    _potionCounts[k].setSize(0.22 * r.width());
    _potionCounts[k].set(cooling ? std::string(seconds) : std::to_string(count), cooling ? kGoldArgb : kNameArgb);
    _potionCounts[k].paint(canvas, Vector2(r.right - 0.11 * r.width() - _potionCounts[k].width(),
                                           r.bottom - 0.07 * r.width() - _potionCounts[k].height()));
  }
}

// Looks through the direct children only and returns the first bar, or null when there is none.
// The pointer carries no ownership and is good only as long as the bar itself lives.
HotbarView* hotbarIn(const engine::Component& hud) {
  const engine::ComponentSet* children = hud.childrenOrNull();
  if (children == nullptr) return nullptr;
  for (const auto& child : children->toList()) {
    if (auto* bar = dynamic_cast<HotbarView*>(child.get())) return bar;
  }
  return nullptr;
}

}  // namespace quill::client
