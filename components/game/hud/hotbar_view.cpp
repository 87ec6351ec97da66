#include "components/game/hud/hotbar_view.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <utility>

#include "components/game/character/hero_action_keys.h"
#include "components/game/items/ground_loot_layer.h"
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

Paint fillOf(std::uint32_t argb, double alpha = 1) {
  Paint p;
  p.color = Color::fromArgb32(argb).withAlpha(alpha);
  return p;
}

// The icon's colour tells a spell's kind, and an attack's element, at a glance.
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

HotbarRow hotbarRowOf(const sim::HeadlessActor& a) {
  HotbarRow row;
  for (int i = 0; i < kHotbarSlots; ++i) {
    HotbarSlotView& slot = row[static_cast<std::size_t>(i)];
    slot.keyLabel = std::to_string((i + 1) % 10);
    const auto index = static_cast<std::size_t>(i);
    if (index >= a.hotbarItemIds.size() || !a.hotbarItemIds[index] || *a.hotbarItemIds[index] <= 0) continue;
    const std::int64_t id = *a.hotbarItemIds[index];
    slot.entryId = id;
    if (isHotbarSpellId(id)) {
      slot.spell = true;
      const sim::SpellDef* def = sim::Spells::def(id);
      if (def == nullptr) {
        slot.name = "Unknown spell";
        slot.glyph = "?";
        slot.iconArgb = kAttackArgb;
        continue;
      }
      // Magic Shield goes by the name its skills give it (Ice Shield, Tree Bark Skin).
      const sim::SpellDef& shown =
          id == sim::spell_ids::magicShield ? sim::Spells::presentedFor(loadoutOf(a).get(), *def) : *def;
      slot.name = shown.name;
      slot.glyph = hotbarGlyphOf(shown.name);
      slot.iconArgb = spellArgb(*def);
      if (const auto it = a.spellCooldowns.find(id); it != a.spellCooldowns.end() && it->second > 0) {
        slot.cooldownSeconds = it->second;
        slot.cooldownFraction =
            def->cooldownSeconds > 0 ? std::clamp(it->second / def->cooldownSeconds, 0.0, 1.0) : 1.0;
      }
      slot.usable = a.mana >= def->manaCost;
      continue;
    }
    slot.name = sim::ItemDisplay::nameForId(id);
    slot.glyph = hotbarGlyphOf(slot.name);
    slot.iconArgb = kItemArgb;
    // Only a class the catalog knows has a picture: an id from a sheet never
    // makes up a path into the image cache.
    if (sim::ItemImport::byId(id) != nullptr) slot.iconPath = itemIconPath(id);
    for (const auto& entry : a.inventory) {
      if (entry.itemClassId == id && entry.count > 0) slot.count += entry.count;
    }
    slot.usable = slot.count > 0;
  }
  return row;
}

HotbarView::HotbarView(Sources sources) : engine::Component(0), _sources(std::move(sources)) {
  for (int i = 0; i < kHotbarSlots; ++i) _row[static_cast<std::size_t>(i)].keyLabel = std::to_string((i + 1) % 10);
}

std::array<Rect, kHotbarSlots> HotbarView::slotRects(const Rect& view) {
  std::array<Rect, kHotbarSlots> rects{};
  const double available = view.width() - 16 - (kHotbarSlots - 1) * kGap;
  const double size = std::clamp(available / kHotbarSlots, 20.0, kSlotSize);
  const double total = kHotbarSlots * size + (kHotbarSlots - 1) * kGap;
  const double left = view.left + (view.width() - total) / 2;
  const double top = view.bottom - kBottomMargin - size;
  for (int i = 0; i < kHotbarSlots; ++i) {
    rects[static_cast<std::size_t>(i)] = Rect::fromLTWH(left + i * (size + kGap), top, size, size);
  }
  return rects;
}

std::optional<int> HotbarView::slotAt(const Rect& view, Vector2 point) {
  const auto rects = slotRects(view);
  for (int i = 0; i < kHotbarSlots; ++i) {
    if (rects[static_cast<std::size_t>(i)].contains(point)) return i;
  }
  return std::nullopt;
}

bool HotbarView::containsLocalPoint(Vector2 point) const {
  if (!_sources.viewRect || !_sources.hero || _sources.hero() == nullptr) return false;
  const Rect view = _sources.viewRect();
  if (!shownIn(view)) return false;
  // The gaps between slots are the bar's too, so a click a little off a
  // slot does not walk the hero under the bar.
  const auto rects = slotRects(view);
  return Rect::fromLTRB(rects.front().left, rects.front().top, rects.back().right, rects.back().bottom).contains(point);
}

void HotbarView::onTapDown(engine::TapDownEvent& event) {
  _pressed = _sources.viewRect ? slotAt(_sources.viewRect(), event.localPosition()) : std::nullopt;
}

void HotbarView::onTapUp(engine::TapUpEvent& event) {
  const std::optional<int> pressed = std::exchange(_pressed, std::nullopt);
  if (!pressed || !_sources.viewRect || !_sources.activate) return;
  // Used only when the press and the release are on the same slot.
  if (slotAt(_sources.viewRect(), event.localPosition()) == pressed) _sources.activate(*pressed);
}

void HotbarView::render(Canvas& canvas) {
  const sim::HeadlessActor* hero = _sources.hero ? _sources.hero() : nullptr;
  if (hero == nullptr || !_sources.viewRect) return;
  const Rect view = _sources.viewRect();
  if (!shownIn(view)) return;
  _row = hotbarRowOf(*hero);
  const auto rects = slotRects(view);
  for (int i = 0; i < kHotbarSlots; ++i) {
    const auto index = static_cast<std::size_t>(i);
    const HotbarSlotView& slot = _row[index];
    SlotTexts& texts = _texts[index];
    const Rect r = rects[index];
    canvas.drawRect(Rect::fromLTRB(r.left - 1, r.top - 1, r.right + 1, r.bottom + 1),
                    fillOf(_pressed == i ? kPressedRimArgb : kRimArgb, 0.9));
    canvas.drawRect(r, fillOf(kSlotArgb, 0.85));
    if (slot.entryId) {
      const Rect icon = Rect::fromLTRB(r.left + 3, r.top + 3, r.right - 3, r.bottom - 3);
      bool drewPicture = false;
      if (!slot.iconPath.empty()) {
        auto image = engine::Quarry::images().fromCache(slot.iconPath);
        if (image == nullptr && !engine::Quarry::images().containsKey(slot.iconPath)) {
          (void)engine::Quarry::images().load(slot.iconPath);
        }
        if (image != nullptr) {
          Paint plain;
          plain.isAntiAlias = false;
          canvas.drawImageRect(*image, image->getBoundingRect(), icon, plain);
          drewPicture = true;
        }
      }
      if (!drewPicture) {
        canvas.drawRect(icon, fillOf(slot.iconArgb, slot.usable ? 0.95 : 0.45));
      }
      // While the slot waits, its seconds stand where the letters were.
      if (!drewPicture && slot.cooldownFraction <= 0) {
        texts.glyph.set(slot.glyph, 0xFFFFFFFF);
        texts.glyph.paint(canvas, Vector2(icon.left + (icon.width() - texts.glyph.width()) / 2,
                                          icon.top + (icon.height() - texts.glyph.height()) / 2 - 3));
      }
      if (!slot.usable) canvas.drawRect(icon, fillOf(0xFF000000, 0.35));
      if (slot.cooldownFraction > 0) {
        // The shade shrinks from the top as the cooldown runs out.
        const double shade = icon.height() * slot.cooldownFraction;
        canvas.drawRect(Rect::fromLTRB(icon.left, icon.bottom - shade, icon.right, icon.bottom),
                        fillOf(0xFF000000, 0.6));
        texts.cooldown.set(secondsLabel(slot.cooldownSeconds), 0xFFFFFFFF);
        texts.cooldown.paint(canvas, Vector2(icon.left + (icon.width() - texts.cooldown.width()) / 2,
                                             icon.top + (icon.height() - texts.cooldown.height()) / 2));
      }
      if (!slot.spell) {
        texts.count.set(std::to_string(slot.count), kNameArgb);
        texts.count.paint(canvas, Vector2(r.right - texts.count.width() - 3, r.top + 2));
      }
      const auto maxChars = static_cast<std::size_t>(std::max(3.0, r.width() / 5.2));
      texts.name.set(fitName(slot.name, maxChars), kNameArgb);
      texts.name.paint(canvas, Vector2(r.left + (r.width() - texts.name.width()) / 2, r.bottom - texts.name.height()));
    }
    texts.key.set(slot.keyLabel, slot.entryId ? kKeyArgb : kEmptyKeyArgb);
    texts.key.paint(canvas, Vector2(r.left + 3, r.top + 1));
  }
}

}  // namespace quill::client
