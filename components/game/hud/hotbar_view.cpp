#include "components/game/hud/hotbar_view.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <utility>

#include "components/game/character/hero_action_keys.h"
#include "components/game/hud/action_bar_state.h"
#include "components/game/items/ground_loot_layer.h"
#include "components/game/spells/client_spell_clock.h"
#include "engine/cache/images.h"
#include "engine/game/quarry.h"
#include "engine/rendering/canvas.h"
#include "imports/damage_element.h"
#include "imports/item_catalog.h"
#include "imports/item_display.h"
#include "sim/progression/skill_tree.h"
#include "sim/spells/spell_catalog.h"
#include "sim/world/headless_actor.h"

namespace quill::client {
namespace {

using engine::Canvas;
using engine::Color;
using engine::Paint;
using engine::Rect;
using engine::Vector2;

constexpr std::uint32_t kSlotArgb = 0xFF161B26;
constexpr std::uint32_t kRimArgb = 0xFF8C7A52;
constexpr std::uint32_t kPressedRimArgb = 0xFFFFE8A3;
constexpr std::uint32_t kKeyArgb = 0xFFFFE8A3;
constexpr std::uint32_t kNameArgb = 0xFFE8E4DA;
constexpr std::uint32_t kEmptyKeyArgb = 0xFF6E7480;
constexpr std::uint32_t kItemArgb = 0xFF9A7A3A;
constexpr std::uint32_t kHealArgb = 0xFF3FA35A;
constexpr std::uint32_t kBuffArgb = 0xFFB08A2E;
constexpr std::uint32_t kAttackArgb = 0xFF8A4FC0;
constexpr std::uint32_t kGoldArgb = 0xFFD4A84B;

Paint fillOf(std::uint32_t argb, double alpha = 1) {
  Paint p;
  p.color = Color::fromArgb32(argb).withAlpha(alpha);
  return p;
}

// Cuts a name to the slot's width, ending it with a dot when it was cut.
std::string fitName(const std::string& name, std::size_t maxChars) {
  if (name.size() <= maxChars) return name;
  std::size_t cut = maxChars > 1 ? maxChars - 1 : 1;
  // Never inside a multi-byte character.
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
  return name.substr(0, cut) + ".";
}

std::string secondsLabel(double seconds) {
  char buf[16];
  if (seconds >= 10) {
    std::snprintf(buf, sizeof buf, "%d", static_cast<int>(std::ceil(seconds)));
  } else {
    std::snprintf(buf, sizeof buf, "%.1f", seconds);
  }
  return buf;
}

}  // namespace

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

std::string hotbarGlyphOf(const std::string& name) {
  std::string glyph;
  bool atWordStart = true;
  for (const char c : name) {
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

namespace {

std::shared_ptr<const sim::SkillLoadout> loadoutOf(const sim::HeadlessActor& a) {
  return sim::SkillTrees::loadout(a.hunterClassId ? std::optional<std::string_view>(*a.hunterClassId) : std::nullopt,
                                  a.skillPoints);
}

}  // namespace

HotbarSlotView hotbarSlotViewOf(std::int64_t id, const sim::HeadlessActor* hero, const ClientSpellClock* clock) {
  HotbarSlotView slot;
  if (id <= 0) return slot;
  slot.entryId = id;
  if (isHotbarSpellId(id)) {
    slot.spell = true;
    const sim::SpellDef* def = sim::Spells::def(id);
    if (def == nullptr) {
      slot.name = "Unknown spell";
      slot.glyph = "?";
      slot.iconArgb = kAttackArgb;
      return slot;
    }
    // Magic Shield goes by the name its skills give it (Ice Shield, Tree Bark Skin).
    const sim::SpellDef& shown = id == sim::spell_ids::magicShield && hero != nullptr
                                     ? sim::Spells::presentedFor(loadoutOf(*hero).get(), *def)
                                     : *def;
    slot.name = shown.name;
    slot.glyph = hotbarGlyphOf(shown.name);
    slot.iconArgb = spellArgb(*def);
    if (hero == nullptr) return slot;
    if (clock != nullptr) {
      // Online the world's copy of the hero carries no waits; the clock
      // holds what the world reported and counts it down between reports.
      if (const double left = clock->cooldownRemaining(id); left > 0) {
        const double total = clock->cooldownTotal(id, *hero);
        slot.cooldownSeconds = left;
        slot.cooldownFraction = total > 0 ? std::clamp(left / total, 0.0, 1.0) : 1.0;
      }
    } else if (const auto it = hero->spellCooldowns.find(id); it != hero->spellCooldowns.end() && it->second > 0) {
      slot.cooldownSeconds = it->second;
      slot.cooldownFraction = def->cooldownSeconds > 0 ? std::clamp(it->second / def->cooldownSeconds, 0.0, 1.0) : 1.0;
    }
    slot.usable = hero->mana >= def->manaCost;
    return slot;
  }
  slot.name = sim::ItemDisplay::nameForId(id);
  slot.glyph = hotbarGlyphOf(slot.name);
  slot.iconArgb = kItemArgb;
  // Only a class the catalog knows has a picture: an id from a sheet never
  // makes up a path into the image cache.
  if (sim::ItemImport::byId(id) != nullptr) slot.iconPath = itemIconPath(id);
  if (hero == nullptr) return slot;
  slot.count = ActionBarState::countInInventory(*hero, id);
  slot.equipped = ActionBarState::isEquipped(*hero, id);
  slot.usable = slot.count > 0;
  return slot;
}

HotbarRow hotbarRowOf(const sim::HeadlessActor& a, const ClientSpellClock* clock) {
  HotbarRow row;
  for (int i = 0; i < kHotbarSlots; ++i) {
    const auto index = static_cast<std::size_t>(i);
    if (index < a.hotbarItemIds.size() && a.hotbarItemIds[index] && *a.hotbarItemIds[index] > 0) {
      row[index] = hotbarSlotViewOf(*a.hotbarItemIds[index], &a, clock);
    }
    row[index].keyLabel = ActionBarState::hotkeyLabel(i);
  }
  return row;
}

HotbarView::HotbarView(Sources sources) : engine::Component(0), _sources(std::move(sources)) {
  for (int i = 0; i < kHotbarSlots; ++i) _row[static_cast<std::size_t>(i)].keyLabel = ActionBarState::hotkeyLabel(i);
}

std::optional<ActionBarLayout> HotbarView::layoutIn(const Rect& view, double scale) {
  return ActionBarLayout::compute(view, scale, 0, 0, 0, false);
}

std::array<Rect, kHotbarSlots> HotbarView::slotRects(const Rect& view) {
  const auto layout = layoutIn(view);
  return layout ? layout->slots : std::array<Rect, kHotbarSlots>{};
}

std::optional<int> HotbarView::slotAt(const Rect& view, Vector2 point) {
  const auto layout = layoutIn(view);
  return layout ? layout->slotAt(point) : std::nullopt;
}

double HotbarView::reservedHeight(const Rect& view, double scale) {
  const auto layout = layoutIn(view, scale);
  return layout ? layout->reservedHeight : 0;
}

double HotbarView::scale() const {
  const double s = _sources.scale ? _sources.scale() : 1.0;
  return std::isfinite(s) && s > 0 ? s : 1.0;
}

std::optional<ActionBarLayout> HotbarView::currentLayout() const {
  if (_hidden || !_sources.viewRect || !_sources.hero || _sources.hero() == nullptr) return std::nullopt;
  return ActionBarLayout::compute(_sources.viewRect(), scale(), _leftInset, _rightInset, 0, false);
}

HotbarView::Press HotbarView::targetAt(Vector2 point) const {
  const auto layout = currentLayout();
  if (!layout) return {};
  if (const auto slot = layout->slotAt(point)) return {Target::slot, *slot};
  if (layout->healthPotion.contains(point)) return {Target::health, -1};
  if (layout->manaPotion.contains(point)) return {Target::mana, -1};
  return {};
}

bool HotbarView::containsLocalPoint(Vector2 point) const {
  // The panel's padding and the gaps between slots are the bar's too, so a
  // click a little off a slot does not walk the hero under the bar.
  const auto layout = currentLayout();
  return layout && layout->contains(point);
}

void HotbarView::onTapDown(engine::TapDownEvent& event) {
  _pressed = targetAt(event.localPosition());
  _holding = false;
}

void HotbarView::onLongTapDown(engine::TapDownEvent& event) {
  const Press press = targetAt(event.localPosition());
  if (press.target == Target::none || press.target != _pressed.target || press.slot != _pressed.slot) return;
  ActionBarState* bar = _sources.actionBar;
  if (press.target != Target::slot) {
    // A long press on a potion key lets go of its bind.
    if (bar != nullptr) {
      bar->clearPotionBind(press.target == Target::health ? sim::PotionCarryKind::health : sim::PotionCarryKind::mana);
    }
    _pressed = {};
    return;
  }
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

void HotbarView::onTapUp(engine::TapUpEvent& event) {
  const Press pressed = std::exchange(_pressed, Press{});
  if (std::exchange(_holding, false) && _sources.endHold) _sources.endHold(pressed.slot);
  if (pressed.target == Target::none) return;
  // Used only when the press and the release are on the same target.
  const Press released = targetAt(event.localPosition());
  if (released.target != pressed.target || released.slot != pressed.slot) return;
  ActionBarState* bar = _sources.actionBar;
  if (pressed.target == Target::slot) {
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

void HotbarView::onTapCancel(engine::TapCancelEvent&) {
  const Press pressed = std::exchange(_pressed, Press{});
  if (std::exchange(_holding, false) && _sources.endHold) _sources.endHold(pressed.slot);
}

void HotbarView::render(Canvas& canvas) {
  const sim::HeadlessActor* hero = _sources.hero ? _sources.hero() : nullptr;
  if (hero == nullptr || !_sources.viewRect) return;
  _layout = currentLayout();
  if (!_layout) return;
  _row = hotbarRowOf(*hero, _sources.spellClock ? _sources.spellClock() : nullptr);
  if (_sources.actionBar != nullptr) {
    if (const auto selected = _sources.actionBar->selectedSlot())
      _row[static_cast<std::size_t>(*selected)].selected = true;
  }
  const double s = _layout->scale;
  const Rect panel = _layout->panel;
  // The panel: dark, nearly opaque, with a bronze rim.
  canvas.drawRect(Rect::fromLTRB(panel.left - 1.4, panel.top - 1.4, panel.right + 1.4, panel.bottom + 1.4),
                  fillOf(kRimArgb, 0.85));
  canvas.drawRect(panel, fillOf(0xFF120E0B, 0.92));
  for (int i = 0; i < kHotbarSlots; ++i) renderSlot(canvas, i, _layout->slots[static_cast<std::size_t>(i)], s);
  renderPotionKey(canvas, *hero, sim::PotionCarryKind::health, _layout->healthPotion, s);
  renderPotionKey(canvas, *hero, sim::PotionCarryKind::mana, _layout->manaPotion, s);
}

void HotbarView::renderSlot(Canvas& canvas, int i, const Rect& r, double s) {
  const auto index = static_cast<std::size_t>(i);
  const HotbarSlotView& slot = _row[index];
  SlotTexts& texts = _texts[index];
  const bool pressed = _pressed.target == Target::slot && _pressed.slot == i;
  const std::uint32_t rim = pressed ? kPressedRimArgb : (slot.selected || slot.equipped) ? kGoldArgb : kRimArgb;
  const double rimWidth = slot.selected || slot.equipped ? 2 : 1.2;
  canvas.drawRect(Rect::fromLTRB(r.left - rimWidth, r.top - rimWidth, r.right + rimWidth, r.bottom + rimWidth),
                  fillOf(rim, slot.entryId || slot.selected ? 0.9 : 0.55));
  canvas.drawRect(r, fillOf(kSlotArgb, 0.95));
  if (slot.selected) canvas.drawRect(r, fillOf(kGoldArgb, 0.18));
  if (slot.equipped && !slot.selected) canvas.drawRect(r, fillOf(kGoldArgb, 0.10));
  texts.key.setSize(10 * s);
  texts.glyph.setSize(15 * s);
  texts.name.setSize(8 * s);
  texts.count.setSize(9 * s);
  texts.cooldown.setSize(12 * s);
  if (slot.entryId) {
    const double pad = 3 * s;
    // The name keeps a line of its own under the icon, inside the slot.
    texts.name.set(fitName(slot.name, static_cast<std::size_t>(std::max(3.0, r.width() / (5.2 * s)))), kNameArgb);
    const double nameTop = r.bottom - texts.name.height() - 1;
    const Rect icon = Rect::fromLTRB(r.left + pad, r.top + pad, r.right - pad, std::max(r.top + pad + 1, nameTop));
    bool drewPicture = false;
    if (!slot.iconPath.empty()) {
      auto image = engine::Quarry::images().fromCache(slot.iconPath);
      if (image == nullptr && !engine::Quarry::images().containsKey(slot.iconPath)) {
        (void)engine::Quarry::images().load(slot.iconPath);
      }
      if (image != nullptr) {
        // Square art stays square in a slot wider than tall.
        const double side = std::min(icon.width(), icon.height());
        const Rect box =
            Rect::fromLTWH(icon.left + (icon.width() - side) / 2, icon.top + (icon.height() - side) / 2, side, side);
        Paint plain;
        plain.isAntiAlias = false;
        if (!slot.usable) plain.color = Color::fromArgb32(0xFFFFFFFF).withAlpha(0.35);
        canvas.drawImageRect(*image, image->getBoundingRect(), box, plain);
        drewPicture = true;
      }
    }
    if (!drewPicture) canvas.drawRect(icon, fillOf(slot.iconArgb, slot.usable ? 0.95 : 0.45));
    // While the slot waits, its seconds stand where the letters were.
    if (!drewPicture && slot.cooldownFraction <= 0) {
      texts.glyph.set(slot.glyph, 0xFFFFFFFF);
      texts.glyph.paint(canvas, Vector2(icon.left + (icon.width() - texts.glyph.width()) / 2,
                                        icon.top + (icon.height() - texts.glyph.height()) / 2));
    }
    if (!slot.usable) canvas.drawRect(icon, fillOf(0xFF000000, 0.35));
    if (slot.cooldownFraction > 0) {
      // The shade shrinks from the top as the cooldown runs out.
      const double shade = icon.height() * slot.cooldownFraction;
      canvas.drawRect(Rect::fromLTRB(icon.left, icon.bottom - shade, icon.right, icon.bottom), fillOf(0xFF000000, 0.6));
      texts.cooldown.set(secondsLabel(slot.cooldownSeconds), 0xFFFFFFFF);
      texts.cooldown.paint(canvas, Vector2(icon.left + (icon.width() - texts.cooldown.width()) / 2,
                                           icon.top + (icon.height() - texts.cooldown.height()) / 2));
    }
    if (!slot.spell) {
      texts.count.set(std::to_string(slot.count), kNameArgb);
      texts.count.paint(canvas, Vector2(r.right - texts.count.width() - 3 * s, r.top + 2 * s));
    }
    texts.name.paint(canvas, Vector2(r.left + (r.width() - texts.name.width()) / 2, nameTop));
  }
  texts.key.set(slot.keyLabel, slot.selected ? kGoldArgb : slot.entryId ? kKeyArgb : kEmptyKeyArgb);
  texts.key.paint(canvas, Vector2(r.left + 3 * s, r.top + 1 * s));
}

void HotbarView::renderPotionKey(Canvas& canvas, const sim::HeadlessActor& hero, sim::PotionCarryKind kind,
                                 const Rect& r, double s) {
  const std::size_t k = kind == sim::PotionCarryKind::health ? 0 : 1;
  const std::int64_t count = ActionBarState::potionCarriedCount(hero, kind);
  const bool selected = _sources.actionBar != nullptr && _sources.actionBar->selectedPotionBind() == kind;
  const Vector2 centre((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  const double radius = r.width() / 2;
  canvas.drawCircle(centre, radius, fillOf(selected ? kGoldArgb : count > 0 ? kRimArgb : 0xFF5A4632));
  canvas.drawCircle(centre, radius - (selected ? 2 : 1.6), fillOf(0xFF1F1814, 0.95));
  if (selected) canvas.drawCircle(centre, radius - 2, fillOf(kGoldArgb, 0.22));
  if (const auto classId = effectivePotionClassId(hero, kind)) {
    const std::string path = itemIconPath(*classId);
    auto image = engine::Quarry::images().fromCache(path);
    if (image == nullptr && !engine::Quarry::images().containsKey(path)) (void)engine::Quarry::images().load(path);
    if (image != nullptr) {
      const double inset = 0.15 * r.width();
      Paint plain;
      plain.isAntiAlias = false;
      canvas.drawImageRect(*image, image->getBoundingRect(),
                           Rect::fromLTRB(r.left + inset, r.top + inset, r.right - inset, r.bottom - inset), plain);
    }
  }
  _potionKeys[k].setSize(0.26 * r.width());
  _potionKeys[k].set(kind == sim::PotionCarryKind::health ? "R" : "E", kGoldArgb);
  _potionKeys[k].paint(canvas, Vector2(r.left + 4 * s, r.top + 2 * s));
  if (count >= 2) {
    _potionCounts[k].setSize(0.22 * r.width());
    _potionCounts[k].set(std::to_string(count), kNameArgb);
    _potionCounts[k].paint(canvas, Vector2(r.right - 0.11 * r.width() - _potionCounts[k].width(),
                                           r.bottom - 0.07 * r.width() - _potionCounts[k].height()));
  }
}

}  // namespace quill::client
