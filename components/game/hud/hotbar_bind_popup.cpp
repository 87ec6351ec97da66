/*
 * Binds one spell or item id to an action bar slot, or a potion to the key of its kind, through a
 * modal card over the world. HotbarBindPopup holds the rules and writes to the shared
 * ActionBarState; binding or closing raises its closed flag, after which the view counts it as not
 * open though the object stays. HotbarBindPopupLayout::compute feeds both the drawing and the hit
 * tests, so a tap lands on what is seen. The view reports a change of visibility through
 * noticeShown, which open, keys, tap releases and update call.
 */
#include "components/game/hud/hotbar_bind_popup.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "components/game/hud/action_bar_state.h"
#include "components/game/hud/hotbar_view.h"
#include "components/game/spells/hero_action_keys.h"
#include "engine/rendering/canvas.h"
#include "engine/rendering/paints.h"
#include "sim/world/headless_actor.h"

namespace quill::client {
namespace {

using engine::Canvas;
using engine::Color;
using engine::fillOf;
using engine::Paint;
using engine::Rect;
using engine::Vector2;

constexpr std::uint32_t kCardArgb = 0xFF1F1814;
constexpr std::uint32_t kFrameArgb = 0xFFA8885C;
constexpr std::uint32_t kBindGoldArgb = 0xFFD4A84B;
constexpr std::uint32_t kParchmentArgb = 0xFFEDE3D0;
constexpr std::uint32_t kMutedArgb = 0xFF8A7A66;
constexpr std::uint32_t kSoftArgb = 0xFFC4B49A;
constexpr std::uint32_t kCellArgb = 0xFF2A211B;
constexpr std::uint32_t kAccentArgb = 0xFF6E8FD0;
// The header strip's height sets both the rule drawn under the heading and the top of the preview,
// so the two move together.
constexpr double kHeader = 56;
constexpr double kPad = 16;

// Draws the outline as four filled strips laid inside the rectangle. The strips overlap in the
// corners, so a translucent colour would show darker there; the callers here pass opaque ones.
void frame(Canvas& canvas, const Rect& r, std::uint32_t argb, double width) {
  canvas.drawRect(Rect::fromLTRB(r.left, r.top, r.right, r.top + width), fillOf(argb));
  canvas.drawRect(Rect::fromLTRB(r.left, r.bottom - width, r.right, r.bottom), fillOf(argb));
  canvas.drawRect(Rect::fromLTRB(r.left, r.top, r.left + width, r.bottom), fillOf(argb));
  canvas.drawRect(Rect::fromLTRB(r.right - width, r.top, r.right, r.bottom), fillOf(argb));
}

}  // namespace

// The potion kind is settled once, from the id, and steers the wording, the layout and what the
// button does. The bar is held by reference and has to outlive the popup.
HotbarBindPopup::HotbarBindPopup(ActionBarState& bar, std::int64_t id, std::string title, std::string subtitle)
    : _bar(bar),
      _id(id),
      _title(std::move(title)),
      _subtitle(std::move(subtitle)),
      _potionKind(sim::InventoryPotionPolicy::carryKindFor(id)) {}

// Centres the card. A screen of 800 x 600 gives 520 x 380 at (140, 110); one of 400 x 700 is
// narrow and gives 368 x 420 at (16, 140). The outer max keeps a screen under 32 wide or 48 high
// from yielding a negative size.
Rect HotbarBindPopup::cardRect(Vector2 screen) {
  const bool isNarrow = narrow(screen);
  const double sw = screen.x;
  const double sh = screen.y;
  const double w = std::max(0.0, std::min(isNarrow ? sw - 32 : 520.0, sw - 32));
  const double h = std::max(0.0, std::min(isNarrow ? 420.0 : 380.0, sh - 48));
  return Rect::fromLTWH((sw - w) / 2, (sh - h) / 2, w, h);
}

std::string HotbarBindPopup::hint(bool narrowScreen) const {
  // An empty optional equals neither kind, so spells and ordinary items fall through to the slot
  // wording.
  if (_potionKind == sim::PotionCarryKind::mana) return "Bind to mana potion (E)";
  if (_potionKind == sim::PotionCarryKind::health) return "Bind to health potion (R)";
  return narrowScreen ? "Tap a slot to bind" : "Tap a slot - 1-0 - Enter";
}

std::string HotbarBindPopup::sectionTitle() const {
  return _potionKind ? "Potion hotkey" : "Hotbar slots";
}

std::string HotbarBindPopup::buttonText() const {
  if (_potionKind == sim::PotionCarryKind::mana) return "Bind to E (mana)";
  if (_potionKind == sim::PotionCarryKind::health) return "Bind to R (health)";
  // Follows the choice preferredSlot makes for the same press: the picked slot by its label,
  // otherwise the free or first one.
  if (const auto selected = _bar.selectedSlot()) return "Bind to " + ActionBarState::hotkeyLabel(*selected);
  return "Bind to free / first slot";
}

bool HotbarBindPopup::cellHoldsThis(int slot) const {
  // An empty slot compares unequal to the id, so it needs no test of its own.
  return _bar.slot(slot) == _id;
}

bool HotbarBindPopup::cellSelected(int slot) const {
  return _bar.selectedSlot() == slot;
}

// With slots 0 to 2 filled and 3 empty this gives 3. On a full bar it gives 0, so the bind then
// goes to a slot that is already taken.
int HotbarBindPopup::preferredSlot() const {
  if (const auto selected = _bar.selectedSlot()) return *selected;
  // Kept in one local so that begin, end and the subtraction below all refer to the same array.
  const sim::HotbarSlots slots = _bar.slots();
  const auto empty = std::find(slots.begin(), slots.end(), std::nullopt);
  return empty == slots.end() ? 0 : static_cast<int>(empty - slots.begin());
}

void HotbarBindPopup::bindSlot(int slot) {
  _bar.bindItem(_id, slot);
  close();
}

void HotbarBindPopup::bindPotion() {
  // Without a kind there is nothing to dereference in the next call, so the popup stays open and
  // unchanged.
  if (!_potionKind) return;
  _bar.bindPotionItem(_id, *_potionKind);
  close();
}

void HotbarBindPopup::tapCell(int slot) {
  // bindSlot checks nothing itself, so the range is tested here. The closed test keeps a late tap
  // from binding a second time.
  if (_closed || slot < 0 || slot >= ActionBarState::kSlots) return;
  bindSlot(slot);
}

// Unlike a tap this does not close the card, so several slots can be emptied in a row; each one
// overwrites the status line of the one before.
void HotbarBindPopup::longPressCell(int slot) {
  if (_closed || slot < 0 || slot >= ActionBarState::kSlots) return;
  _bar.clearSlot(slot);
  _status = "Cleared slot " + ActionBarState::hotkeyLabel(slot);
}

void HotbarBindPopup::pressButton() {
  if (_closed) return;
  if (_potionKind) {
    bindPotion();
  } else {
    bindSlot(preferredSlot());
  }
}

// Returns false for keys the popup has no use for and for every key once it is closed, which
// leaves them to the caller.
bool HotbarBindPopup::onKey(engine::LogicalKey key) {
  if (_closed) return false;
  if (key == engine::LogicalKey::escape) {
    close();
    return true;
  }
  // The test that kind holds a value matters: for a spell both optionals are empty and would
  // compare equal, and every unrelated key would then be swallowed as a potion bind.
  if (const auto kind = potionKindForKey(key); kind && kind == _potionKind) {
    bindPotion();
    return true;
  }
  if (const auto slot = hotbarSlotForKey(key)) {
    bindSlot(*slot);
    return true;
  }
  if (key == engine::LogicalKey::enter) {
    bindSlot(preferredSlot());
    return true;
  }
  return false;
}

// Works downwards from the card. On 800 x 600 the grid is 488 wide, so ten columns of (488 - 54) /
// 10 = 43.4 by 47.74 start at y 266 and the button at 327.74. On 400 x 700 the grid is 336 wide
// and splits into two rows of five cells, each 62.4 wide.
HotbarBindPopupLayout HotbarBindPopupLayout::compute(Vector2 screen, bool potion) {
  HotbarBindPopupLayout l;
  l.narrow = HotbarBindPopup::narrow(screen);
  l.card = HotbarBindPopup::cardRect(screen);
  // The 36-unit square sits 10 below the card's top, which centres it in the 56-unit header.
  l.close = Rect::fromLTWH(l.card.right - 44, l.card.top + 10, 36, 36);
  l.preview = Rect::fromLTWH(l.card.left + kPad, l.card.top + kHeader + 8, 56, 56);
  const double gridTop = l.preview.bottom + 36;
  const double gridWidth = l.card.width() - 2 * kPad;
  l.columns = HotbarBindPopup::gridColumns(gridWidth);
  const double gap = 6;
  const double cellW = (gridWidth - (l.columns - 1) * gap) / l.columns;
  // A little taller than wide in ten columns, a little wider in five.
  const double cellH = l.columns == 10 ? cellW * 1.1 : cellW / 1.1;
  for (int i = 0; i < 10; ++i) {
    const int row = i / l.columns;
    const int col = i % l.columns;
    // A potion has no grid: its cells get no size and a place far off the screen, so cellAt finds
    // none and a tap cannot reach a slot.
    l.cells[static_cast<std::size_t>(i)] =
        Rect::fromLTWH(potion ? -1e9 : l.card.left + kPad + col * (cellW + gap),
                       potion ? -1e9 : gridTop + row * (cellH + gap), potion ? 0 : cellW, potion ? 0 : cellH);
  }
  // For a potion the button takes the grid's place. It must not be measured from the cells then,
  // since they lie far off the screen.
  const double buttonTop = potion ? gridTop : l.cells[9].bottom + 14;
  const double buttonW = potion ? std::min(260.0, gridWidth) : gridWidth;
  l.button = Rect::fromLTWH(l.card.left + (l.card.width() - buttonW) / 2, buttonTop, buttonW, 40);
  return l;
}

// Gives 0 to 9, or nothing for a point in the gaps; a tap there is still inside the card and
// neither binds nor closes.
std::optional<int> HotbarBindPopupLayout::cellAt(Vector2 point) const {
  for (int i = 0; i < 10; ++i) {
    if (cells[static_cast<std::size_t>(i)].contains(point)) return i;
  }
  return std::nullopt;
}

// Screen and hero are functions asked at each use, so a resized window or a changed hero counts
// from the next call on.
HotbarBindPopupView::HotbarBindPopupView(ActionBarState& bar, std::function<Vector2()> screen,
                                         std::function<const sim::HeadlessActor*()> hero)
    : engine::Component(kPriority), _bar(bar), _screen(std::move(screen)), _hero(std::move(hero)) {}

HotbarBindPopupEntrance HotbarBindPopupEntrance::at(double secondsOpen) {
  // A time that is not finite counts as fully open, so the card cannot get stuck invisible.
  // Halfway, at 0.08 s, the eased value is 1 - 0.125 = 0.875 and the scale 0.995.
  const double t = std::isfinite(secondsOpen) ? std::clamp(secondsOpen / kSeconds, 0.0, 1.0) : 1.0;
  const double eased = 1 - std::pow(1 - t, 3);
  return HotbarBindPopupEntrance{.opacity = eased, .scale = 0.96 + 0.04 * eased};
}

void HotbarBindPopupView::open(std::int64_t id, std::string title, std::string subtitle) {
  // Replacing an open card does not fade it in again.
  if (!isOpen()) _openSeconds = 0;
  // Has to follow the isOpen test above: with the new popup in place that test would be true and
  // the fade would not restart. The previous popup is destroyed here, so pointers taken from
  // popup() end with it.
  _popup = std::make_unique<HotbarBindPopup>(_bar, id, std::move(title), std::move(subtitle));
  // A long press left over from the previous card would otherwise swallow the first release on
  // this one.
  _longPressed = false;
  noticeShown();
}

// Calls the listener only when the state differs from the last one told, so replacing an open card
// is silent. The new state is stored before the call, so a listener that comes back in here finds
// it settled.
void HotbarBindPopupView::noticeShown() {
  const bool shown = isOpen();
  if (shown == _toldShown) return;
  _toldShown = shown;
  if (_shownChanged) _shownChanged(shown);
}

void HotbarBindPopupView::update(double dt) {
  // Steps that are zero, negative or not finite are ignored. The cap at one second lies well past
  // the 0.16 s entrance and stops the count from growing.
  if (isOpen() && dt > 0 && std::isfinite(dt)) _openSeconds = std::min(_openSeconds + dt, 1.0);
  // A close from anywhere is told by the next frame at the latest.
  noticeShown();
}

bool HotbarBindPopupView::onKey(const engine::KeyEvent& event) {
  if (!isOpen()) return false;
  // Only the press is taken; other events of the same key go back to the caller even while the
  // card is open.
  if (event.type != engine::KeyEventType::down) return false;
  const bool handled = _popup->onKey(event.logicalKey);
  noticeShown();
  return handled;
}

bool HotbarBindPopupView::containsLocalPoint(Vector2) const {
  // Open, it is modal: a tap anywhere is its own, outside the card it dismisses.
  return isOpen();
}

void HotbarBindPopupView::onTapDown(engine::TapDownEvent&) {
  _longPressed = false;
}

// The flag is raised only when a cell was hit. A long press elsewhere on the card, or on a
// potion's card, still ends as an ordinary tap on release.
void HotbarBindPopupView::onLongTapDown(engine::TapDownEvent& event) {
  if (!isOpen() || !_screen) return;
  const auto layout = HotbarBindPopupLayout::compute(_screen(), _popup->potionKind().has_value());
  if (const auto cell = layout.cellAt(event.localPosition())) {
    _longPressed = true;
    _popup->longPressCell(*cell);
  }
}

void HotbarBindPopupView::onTapUp(engine::TapUpEvent& event) {
  if (!isOpen() || !_screen) return;
  // Comes before the hit test: lifting the finger would otherwise bind the very slot the long
  // press has just emptied, and close the card. Reading the flag also resets it.
  if (std::exchange(_longPressed, false)) return;
  const Vector2 p = event.localPosition();
  const auto layout = HotbarBindPopupLayout::compute(_screen(), _popup->potionKind().has_value());
  // Outside the card and on the close box come first, so neither can fall through to a bind.
  if (!layout.card.contains(p) || layout.close.contains(p)) {
    _popup->close();
  } else if (const auto cell = layout.cellAt(p)) {
    _popup->tapCell(*cell);
  } else if (layout.button.contains(p)) {
    _popup->pressButton();
  }
  noticeShown();
}

void HotbarBindPopupView::render(Canvas& canvas) {
  if (!isOpen() || !_screen) return;
  const Vector2 screen = _screen();
  const HotbarBindPopup& popup = *_popup;
  const auto l = HotbarBindPopupLayout::compute(screen, popup.potionKind().has_value());
  const HotbarBindPopupEntrance in = entrance();
  const bool entering = in.opacity < 1;
  // While the card comes in, everything is drawn into one layer with the opacity on the layer as a
  // whole; fading each piece alone would let the pieces behind show through.
  if (entering) {
    engine::Paint fade;
    fade.color = engine::Color::fromArgb32(0xFFFFFFFF).withAlpha(in.opacity);
    canvas.saveLayer(std::nullopt, fade);
    const Vector2 c((l.card.left + l.card.right) / 2, (l.card.top + l.card.bottom) / 2);
    // The backdrop is drawn before the scaling, since at 96 % it would leave the edges of the
    // screen uncovered.
    canvas.drawRect(Rect::fromLTWH(0, 0, screen.x, screen.y), fillOf(0xFF000000, 0.45));
    // Moving the card's centre to the origin, scaling and moving back makes the card grow about
    // its own middle.
    canvas.translate(c.x, c.y);
    canvas.scale(in.scale, in.scale);
    canvas.translate(-c.x, -c.y);
  } else {
    canvas.drawRect(Rect::fromLTWH(0, 0, screen.x, screen.y), fillOf(0xFF000000, 0.45));
  }
  canvas.drawRect(l.card, fillOf(kCardArgb, 0.97));
  frame(canvas, l.card, kFrameArgb, 1.4);
  _heading.set("Bind to action bar", kParchmentArgb);
  _heading.paint(canvas, Vector2(l.card.left + kPad, l.card.top + (kHeader - _heading.height()) / 2));
  _close.set("X", kMutedArgb);
  _close.paint(canvas, Vector2(l.close.left + (l.close.width() - _close.width()) / 2,
                               l.close.top + (l.close.height() - _close.height()) / 2));
  canvas.drawRect(Rect::fromLTWH(l.card.left, l.card.top + kHeader, l.card.width(), 1), fillOf(kFrameArgb, 0.6));

  // The preview: the slot face the bar will show for this id.
  const sim::HeadlessActor* hero = _hero ? _hero() : nullptr;
  HotbarSlotView face = hotbarSlotViewOf(popup.id(), hero);
  // The preview shows the art at full strength, whatever the bag holds now.
  face.usable = true;
  canvas.drawRect(l.preview, fillOf(kCellArgb));
  const Rect previewArt =
      Rect::fromLTRB(l.preview.left + 5, l.preview.top + 5, l.preview.right - 5, l.preview.bottom - 5);
  // Without a picture ready the preview falls back to a coloured plate with the name's initials.
  if (!drawHotbarIcon(canvas, face, previewArt)) {
    canvas.drawRect(previewArt, fillOf(face.iconArgb));
    HudText glyph(18, true, false, HudTextFace::panel);
    glyph.set(face.glyph, 0xFFFFFFFF);
    glyph.paint(canvas, Vector2(l.preview.left + (l.preview.width() - glyph.width()) / 2,
                                l.preview.top + (l.preview.height() - glyph.height()) / 2));
  }
  const double textLeft = l.preview.right + 12;
  _name.set(popup.title(), kParchmentArgb);
  _name.paint(canvas, Vector2(textLeft, l.preview.top));
  // The summary under the name is read, not glanced at: the soft parchment
  // of the card's body text, cut at the card's edge.
  _subtitleText.set(popup.subtitle(), kSoftArgb);
  _subtitleText.paintWithin(canvas, Vector2(textLeft, l.preview.top + _name.height() + 2),
                            l.card.right - kPad - textLeft);
  _hintText.set(popup.hint(l.narrow), kBindGoldArgb);
  _hintText.paint(canvas, Vector2(textLeft, l.preview.bottom - _hintText.height()));
  _section.set(popup.sectionTitle(), kParchmentArgb);
  _section.paint(canvas, Vector2(l.card.left + kPad, l.preview.bottom + 12));

  if (!popup.potionKind()) {
    // The icons come from the hero's own bar, the gold and selection marks from ActionBarState.
    // Without a hero the cells are drawn with their marks and keys but no icons.
    const HotbarRow row = hero != nullptr ? hotbarRowOf(*hero) : HotbarRow{};
    for (int i = 0; i < 10; ++i) {
      const auto index = static_cast<std::size_t>(i);
      const Rect cell = l.cells[index];
      const bool holds = popup.cellHoldsThis(i);
      const bool selected = popup.cellSelected(i);
      canvas.drawRect(cell, fillOf(kCellArgb));
      // The two washes are separate tests, so a slot that holds this id and is also picked shows
      // both.
      if (holds) canvas.drawRect(cell, fillOf(kBindGoldArgb, 0.18));
      if (selected) canvas.drawRect(cell, fillOf(kAccentArgb, 0.25));
      frame(canvas, cell, holds || selected ? kBindGoldArgb : kFrameArgb, holds || selected ? 2 : 1);
      const HotbarSlotView& slot = row[index];
      if (slot.entryId) {
        // The larger inset at the top leaves room for the key label. On a very small card the
        // insets can use up the whole cell, hence the isEmpty test before drawing.
        const Rect icon = Rect::fromLTRB(cell.left + 6, cell.top + 14, cell.right - 6, cell.bottom - 6);
        if (!icon.isEmpty() && !drawHotbarIcon(canvas, slot, icon)) {
          canvas.drawRect(icon, fillOf(slot.iconArgb, 0.9));
          _cellNames[index].set(slot.glyph, 0xFFFFFFFF);
          _cellNames[index].paint(canvas, Vector2(icon.left + (icon.width() - _cellNames[index].width()) / 2,
                                                  icon.top + (icon.height() - _cellNames[index].height()) / 2));
        }
      }
      _cellKeys[index].set(ActionBarState::hotkeyLabel(i), selected ? kBindGoldArgb : kMutedArgb);
      _cellKeys[index].paint(canvas, Vector2(cell.left + 4, cell.top + 1));
    }
  }
  canvas.drawRect(l.button, fillOf(kBindGoldArgb, 0.9));
  // Light words over the dark rim every HUD text has, as on the spellbook's
  // gold button: dark words ran together with their rim into a smudge.
  _button.set(popup.buttonText(), kParchmentArgb);
  _button.paint(canvas, Vector2(l.button.left + (l.button.width() - _button.width()) / 2,
                                l.button.top + (l.button.height() - _button.height()) / 2));
  if (popup.status()) {
    _statusText.set(*popup.status(), kParchmentArgb);
    _statusText.paint(canvas, Vector2(l.card.left + (l.card.width() - _statusText.width()) / 2, l.button.bottom + 10));
  }
  // Balances the saveLayer above, using the same constant so the two cannot disagree; it also
  // undoes the scaling for whatever is drawn next.
  if (entering) canvas.restore();
}

}  // namespace quill::client
