/*
 * Draws the open spellbook anew each frame and turns taps, long presses and drags into calls on
 * the spellbook state, which holds the selection, the bindings and the status. Drawing and hit
 * testing both take their boxes from layoutFor, so they agree as long as they pass it the same
 * arguments; the list's tiles are instead hit through the rectangles the last render stored. A
 * press is remembered on the way down and acted on at release, and a long press on a slot or a
 * cancel drops it. Texts live in numbered slots that last between frames, and the translated
 * description and status are cached until what they were made from changes.
 */
#include "components/game/hud/spellbook_view.h"

#include <algorithm>
#include <cmath>

#include "client/l10n/l10n.h"
#include "components/game/hud/hotbar_view.h"
#include "components/game/spells/hero_action_keys.h"
#include "engine/rendering/canvas.h"
#include "engine/rendering/paints.h"
#include "sim/spells/spell_catalog.h"
#include "sim/world/headless_actor.h"

namespace quill::client {
namespace {

using engine::Canvas;
using engine::Color;
using engine::fillOf;
using engine::Paint;
using engine::Rect;
using engine::strokeOf;
using engine::Vector2;

// These colours all carry full alpha; where something is see-through, the opacity goes to fillOf
// as its second argument, such as 0.96 for the panel.
constexpr std::uint32_t kBackdropArgb = 0xFF000000;
// The world stays in sight under the book, dimmed.
constexpr double kBackdropAlpha = 0.55;
constexpr std::uint32_t kPanelArgb = 0xFF141924;
constexpr std::uint32_t kRimArgb = 0xFF8C7A52;
constexpr std::uint32_t kTileArgb = 0xFF1E2533;
constexpr std::uint32_t kSelectedArgb = 0xFF3A3322;
constexpr std::uint32_t kTextArgb = 0xFFE8E4DA;
constexpr std::uint32_t kDimArgb = 0xFF7C808A;
constexpr std::uint32_t kGoldArgb = 0xFFFFE8A3;
constexpr std::uint32_t kWarnArgb = 0xFFFF7A6A;
constexpr std::uint32_t kChipArgb = 0xFF2A3142;
constexpr std::uint32_t kChipHotArgb = 0xFF4A3E1E;
constexpr std::uint32_t kChipWarnArgb = 0xFF5A2222;
constexpr std::uint32_t kCastArgb = 0xFF7A5A1E;

// The icon's colour tells the spell's kind, an attack's element at a glance.
std::string fill1(std::string text, const char* name, const std::string& value) {
  // Only the first "{name}" is replaced, and a text without it comes back unchanged. To fill two
  // different placeholders the calls are nested, as the bound tile's line does.
  const std::string key = std::string("{") + name + "}";
  if (const auto at = text.find(key); at != std::string::npos) text.replace(at, key.size(), value);
  return text;
}

}  // namespace

// Computes every box from the view alone and keeps nothing, so render and the tap handlers can
// each call it afresh. A wide 1280 x 720 view at the origin gives a 900 x 560 panel at (190, 80),
// a list from x 204 to 504 and a detail pane from 516 to 1076.
SpellbookView::Layout SpellbookView::layoutFor(const Rect& view, bool touch) {
  Layout l;
  l.narrow = touch || view.width() < SpellbookState::kNarrowBelowWidth;
  const double w = l.narrow ? std::min(kNarrowWidth, view.width() - 8) : std::min(kWideWidth, view.width() - 16);
  const double h = l.narrow ? view.height() * 0.86 : std::min(kWideHeight, view.height() - 16);
  l.panel = Rect::fromLTWH(view.left + (view.width() - w) / 2, view.top + (view.height() - h) / 2, w, h);
  const double inset = l.narrow ? 10 : 14;
  const double top = l.panel.top + 44;
  l.close = Rect::fromLTWH(l.panel.right - 34, l.panel.top + 8, 26, 26);
  if (l.narrow) {
    // Stacked layout: the list is a strip 148 high and the details take what is left below it. The
    // tiles then run sideways, which is why render scrolls by width here and by height in the wide
    // layout.
    l.list = Rect::fromLTRB(l.panel.left + inset, top, l.panel.right - inset, top + 148);
    l.detail = Rect::fromLTRB(l.panel.left + inset, l.list.bottom + 10, l.panel.right - inset, l.panel.bottom - inset);
  } else {
    l.list = Rect::fromLTRB(l.panel.left + inset, top, l.panel.left + inset + kListWidth, l.panel.bottom - inset);
    l.detail = Rect::fromLTRB(l.list.right + 12, top, l.panel.right - inset, l.panel.bottom - inset);
  }
  // Header (icon, description, chips), then the slot grid, then the buttons.
  const double gridTop = l.detail.top + 150;
  const double gridWidth = l.detail.width();
  const double gridHeight = SpellbookState::gridHeight(gridWidth);
  l.grid = Rect::fromLTWH(l.detail.left, gridTop, gridWidth, gridHeight);
  const int columns = SpellbookState::gridColumns(gridWidth);
  // Rounds up, so a last row that is only partly filled still gets its height: ten slots in four
  // columns make (10 + 3) / 4 = 3 rows.
  const int rows = (SpellbookState::kSlots + columns - 1) / columns;
  // The 6 pixel gaps lie only between cells, one fewer than there are columns or rows. A grid 560
  // wide with five columns has cells of (560 - 24) / 5 = 107.2.
  const double cellW = (gridWidth - (columns - 1) * 6.0) / columns;
  const double cellH = (gridHeight - (rows - 1) * 6.0) / rows;
  for (int i = 0; i < SpellbookState::kSlots; ++i) {
    const int c = i % columns;
    const int r = i / columns;
    l.cells[static_cast<std::size_t>(i)] =
        Rect::fromLTWH(l.grid.left + c * (cellW + 6), l.grid.top + r * (cellH + 6), cellW, cellH);
  }
  const double buttonTop = l.grid.bottom + 10;
  // Three buttons with two gaps of 8 fill the pane's width exactly, hence the 16 taken off. The
  // index order is a contract: the labels in render and the actions in onTapUp count on it.
  const double buttonW = (l.detail.width() - 16) / 3;
  for (int i = 0; i < 3; ++i) {
    l.buttons[static_cast<std::size_t>(i)] = Rect::fromLTWH(l.detail.left + i * (buttonW + 8), buttonTop, buttonW, 30);
  }
  return l;
}

SpellbookView::SpellbookView(SpellbookState& state, std::function<Rect()> viewRect, std::int64_t priority)
    : engine::Component(priority), _state(state), _viewRect(std::move(viewRect)) {}

// Hands out the text kept at this index, growing the list with empty places as needed, so high
// indices cost only a null pointer for each unused slot. The returned reference stays good when
// the list grows later, since the texts themselves are held by pointer.
HudText& SpellbookView::text(std::size_t index, double size, bool bold, bool translate) {
  while (_texts.size() <= index) _texts.push_back(nullptr);
  // Only a change of `translate` makes the text anew. Size and boldness count just when it is
  // made, so an index has to be used with the same size and weight in every frame.
  if (_texts[index] == nullptr || _texts[index]->translates() != translate) {
    _texts[index] = std::make_unique<HudText>(size, bold, translate, HudTextFace::panel);
  }
  return *_texts[index];
}

namespace {

// The spell's own picture filling `box`, shaded while it cannot be used;
// false for no spell.
bool paintSpellPicture(Canvas& canvas, const sim::SpellDef* def, const Rect& box, bool usable) {
  if (def == nullptr) return false;
  // The slot view is built without a hero, so its own idea of usable means nothing here and the
  // caller's answer replaces it: not locked in the list and the details, not dragged in the grid.
  HotbarSlotView face = hotbarSlotViewOf(def->id, nullptr);
  face.usable = usable;
  return drawHotbarIcon(canvas, face, box);
}

}  // namespace

// Advances the caller's index by one, so consecutive calls take consecutive slots. The text
// recorded in _shown is the one passed in, before any translation.
void SpellbookView::paintText(Canvas& canvas, std::size_t& index, const std::string& s, Vector2 at, double size,
                              bool bold, std::uint32_t argb, std::optional<double> maxWidth, bool translate) {
  // Each text keeps its slot from frame to frame, so its layout is made
  // only when it changes; the slot's size is fixed by the frame's order.
  HudText& t = text(index++, size, bold, translate);
  t.set(s, argb);
  _shown.push_back(s);
  t.paintWithin(canvas, at, maxWidth);
}

// The cache has one entry, for the last text, width and language revision asked for. The reference
// returned points at it, so the next call with another text overwrites the lines.
const SpellbookView::DescriptionLines& SpellbookView::descriptionLines(const std::string& english, double width) {
  const int revision = L10n::revision();
  if (english == _descriptionSource && width == _descriptionWidth && revision == _descriptionRevision) {
    return _description;
  }
  // Translated as a whole before it is cut in lines: the tables hold whole sentences.
  const std::string shown = GameUiTheme::sanitizeDisplayText(L10n::render(QString::fromStdString(english)).toStdString());
  // The pane's size first; a text too long for its lines at that size takes
  // a size smaller and a line more, and past that ends in "...".
  for (const DescriptionFit fit : {DescriptionFit{12, 16, kDescriptionMaxLines - 1},
                                   DescriptionFit{11, 14.5, kDescriptionMaxLines}}) {
    // Measures with the same face and size the lines are drawn in, or the cuts would not match the
    // pane. Translation is off because the text is already translated.
    HudText probe(fit.size, false, false, HudTextFace::panel);
    WrappedLines wrapped = wrapWords(shown, width, fit.lines, [&](const std::string& piece) {
      probe.set(piece, kTextArgb);
      return probe.width();
    });
    _description = DescriptionLines{.lines = std::move(wrapped.lines), .size = fit.size, .lineHeight = fit.lineHeight};
    // The first fit allows four lines of 16, which is 64 and just the icon's height. Only when
    // words are left over does the second fit run, with five lines of 14.5, or 72.5 in all.
    if (!wrapped.truncated) break;
    if (fit.lines == kDescriptionMaxLines && !_description.lines.empty()) _description.lines.back() += "...";
  }
  _descriptionSource = english;
  _descriptionWidth = width;
  _descriptionRevision = revision;
  return _description;
}

// Passes the time on whether or not the book is open; nothing in the view itself runs on time.
void SpellbookView::update(double dt) {
  _state.update(dt);
}

void SpellbookView::render(Canvas& canvas) {
  // Cleared before the early returns, so a closed book or an empty view reports no texts and
  // leaves no old tiles for tileAt to hit.
  _shown.clear();
  _tileRects.clear();
  if (!_state.isOpen() || !_viewRect) return;
  const Rect view = _viewRect();
  if (view.isEmpty()) return;
  const Layout l = layoutFor(view);
  std::size_t ti = 0;
  canvas.drawRect(view, fillOf(kBackdropArgb, kBackdropAlpha));
  canvas.drawRect(l.panel, fillOf(kPanelArgb, 0.96));
  canvas.drawRect(l.panel, strokeOf(kRimArgb, 2));
  paintText(canvas, ti, "Spellbook", Vector2(l.panel.left + 14, l.panel.top + 10), 18, true, kGoldArgb);
  canvas.drawRect(l.close, strokeOf(kRimArgb, 1.5));
  canvas.drawLine(Vector2(l.close.left + 7, l.close.top + 7), Vector2(l.close.right - 7, l.close.bottom - 7),
                  strokeOf(kTextArgb, 2));
  canvas.drawLine(Vector2(l.close.right - 7, l.close.top + 7), Vector2(l.close.left + 7, l.close.bottom - 7),
                  strokeOf(kTextArgb, 2));
  const std::string hint =
      l.narrow ? "Drag slots to rearrange - Hold 1s bind - Double-tap cast"
               : "Drag slots to rearrange - Hold 1s bind - Double-click cast - C cast - 1-0 bind - Enter bind";
  // The hint may run up to 10 pixels short of the close box. In a panel 900 wide the box starts at
  // 866, so the hint gets 866 - 180 = 686 from its start at 170.
  paintText(canvas, ti, hint, Vector2(l.panel.left + 170, l.panel.top + 16), 10, false, kDimArgb,
            l.close.left - l.panel.left - 180);

  const std::vector<SpellbookEntry> list = _state.entries();
  const SpellbookEntry chosen = _state.selected();

  // The list: "Spells" with its count, then a tile per spell.
  paintText(canvas, ti, "Spells", Vector2(l.list.left, l.list.top - 2), 13, true, kGoldArgb);
  // The count takes a fourth text slot in the wide layout only. The detail pane therefore restarts
  // at slot 8 rather than counting on, which keeps its texts in the same slots in both layouts.
  if (!l.narrow) {
    paintText(canvas, ti, fill1("{count} known", "count", std::to_string(_state.knownCount())),
              Vector2(l.list.right - 70, l.list.top), 10, false, kDimArgb);
  }
  const Rect tiles = Rect::fromLTRB(l.list.left, l.list.top + 22, l.list.right, l.list.bottom);
  const double stepY = kTileHeight + kTileGap;
  const double stepX = 148 + kTileGap;
  // The selected tile is kept in sight.
  const auto sel = std::find_if(list.begin(), list.end(), [&](const auto& e) { return e.id == chosen.id; });
  // When the selected spell is not in the list this is 0, and the scroll goes back to the start.
  const double selAt = sel != list.end() ? static_cast<double>(sel - list.begin()) : 0.0;
  const double span = l.narrow ? tiles.width() : tiles.height();
  const double step = l.narrow ? stepX : stepY;
  // Moves the scroll by the least that shows the whole selected tile. With steps of 56 and 480 in
  // sight, the tile at index 10 ends at 616, so the scroll rises to 136; selecting index 1
  // afterwards brings it back to 56.
  if (selAt * step < _scroll) _scroll = selAt * step;
  if (selAt * step + step > _scroll + span) _scroll = selAt * step + step - span;
  // Holds the scroll at the start, also when the list is shorter than one step and the line above
  // would go below zero.
  _scroll = std::max(0.0, _scroll);
  canvas.save();
  canvas.clipRect(tiles);
  for (std::size_t i = 0; i < list.size(); ++i) {
    const SpellbookEntry& e = list[i];
    const double offset = static_cast<double>(i) * step - _scroll;
    const Rect r = l.narrow ? Rect::fromLTWH(tiles.left + offset, tiles.top, 148, kTileHeight)
                            : Rect::fromLTWH(tiles.left, tiles.top + offset, tiles.width(), kTileHeight);
    // Stored before the visibility test, so tiles() covers the whole list with the scrolled-out
    // spells too. These have rectangles outside the list's box, which is why tileAt checks that
    // box first.
    _tileRects.emplace_back(e.id, r);
    const bool visible = r.overlaps(tiles);
    // Skipping a tile shifts no one else's texts: a tile's slots come from its place in the list,
    // not from how many tiles were drawn before it.
    if (!visible) continue;
    canvas.drawRect(r, fillOf(e.id == chosen.id ? kSelectedArgb : kTileArgb));
    if (e.id == chosen.id) canvas.drawRect(r, strokeOf(kGoldArgb, 1.5));
    const Rect icon = Rect::fromLTWH(r.left + 4, r.top + 4, 40, 40);
    // A spell with no definition, or one whose icon could not be drawn, gets a plain grey square
    // so the tile keeps its shape.
    if (!paintSpellPicture(canvas, e.def, icon, !e.locked)) canvas.drawRect(icon, fillOf(0xFF444444, 0.35));
    const std::string name = e.def != nullptr ? e.def->name : std::string("?");
    // Tile texts take their own fixed slots, after the header's.
    std::size_t slot = 1000 + i * 3;
    paintText(canvas, slot, name, Vector2(icon.right + 6, r.top + 6), 12, true, e.locked ? kDimArgb : kTextArgb,
              r.right - icon.right - 10, false);
    std::string line = fill1("{cost} mana", "cost", std::to_string(e.manaCost));
    // Being locked wins over being bound: a locked spell that still sits on the bar shows its lock
    // line and not its key.
    if (e.locked) {
      line = SpellbookState::lockedLine(e);
    } else if (e.boundSlot) {
      line = fill1(fill1("{cost} mana - {hotkey}", "cost", std::to_string(e.manaCost)), "hotkey",
                   SpellbookState::hotkeyLabel(*e.boundSlot));
    }
    paintText(canvas, slot, line, Vector2(icon.right + 6, r.top + 26), 10, false, e.locked ? kWarnArgb : kDimArgb,
              r.right - icon.right - 10);
  }
  canvas.restore();

  // The detail pane.
  ti = 8;
  const Rect d = l.detail;
  if (chosen.def != nullptr) {
    const sim::SpellDef& def = *chosen.def;
    paintText(canvas, ti, def.name, Vector2(d.left, d.top - 2), 16, true, chosen.locked ? kDimArgb : kGoldArgb,
              std::nullopt, false);
    paintText(canvas, ti, SpellbookState::kindLabel(def.kind), Vector2(d.right - 110, d.top), 11, false, kDimArgb);
    const Rect icon = Rect::fromLTWH(d.left, d.top + 26, 64, 64);
    paintSpellPicture(canvas, &def, icon, !chosen.locked);
    canvas.drawRect(icon, strokeOf(kRimArgb, 1.5));
    // The description wraps within the pane; the chips start under its last line.
    const double textWidth = d.right - icon.right - 10;
    double lineTop = icon.top;
    std::size_t lineSlot = 0;
    const DescriptionLines& description = descriptionLines(SpellbookState::descriptionFor(def), textWidth);
    for (const std::string& line : description.lines) {
      while (_descriptionTexts.size() <= lineSlot) {
        // Description lines have their own texts, apart from the numbered slots, because their
        // size changes with the fit and is set again for each line.
        _descriptionTexts.push_back(std::make_unique<HudText>(12, false, false, HudTextFace::panel));
      }
      HudText& t = *_descriptionTexts[lineSlot++];
      t.setSize(description.size);
      t.set(line, kTextArgb);
      _shown.push_back(line);
      t.paintWithin(canvas, Vector2(icon.right + 10, lineTop), textWidth);
      lineTop += description.lineHeight;
    }
    // Chips in rows, 8 apart, 6 between rows.
    double cx = icon.right + 10;
    // The chips start below the text but never higher than 24 under the icon's top, which matters
    // for a description of one line or none. After five small lines they start 78.5 under the
    // icon's top and end at 124.5 in the pane, just above the grid's heading at 130.
    double cy = std::max(icon.top + 24, lineTop + 6);
    std::size_t chipSlot = 200;
    for (const SpellbookChip& chip : SpellbookState::chipsFor(chosen, _state.heroMana())) {
      // Measures in the slot that paintText uses next; the index moves on only there, so one text
      // serves both for the width and for the drawing.
      HudText& t = text(chipSlot, 10, true);
      t.set(chip.text, kTextArgb);
      const double w = t.width() + 12;
      // The first chip of a row stays even if it is too wide, or it would leave an empty row
      // behind. In a pane 560 wide, chips of 112 start at 74, 194, 314 and 434; a fifth would end
      // at 666 and wraps.
      if (cx + w > d.right && cx > icon.right + 10) {
        cx = icon.right + 10;
        cy += 20 + 6;
      }
      const Rect r = Rect::fromLTWH(cx, cy, w, 20);
      canvas.drawRect(r, fillOf(chip.warning ? kChipWarnArgb : chip.highlighted ? kChipHotArgb : kChipArgb));
      paintText(canvas, chipSlot, chip.text, Vector2(r.left + 6, r.top + 3), 10, true,
                chip.warning ? kWarnArgb : kTextArgb);
      cx += w + 8;
    }
  }
  paintText(canvas, ti, "Bind to action bar", Vector2(l.grid.left, l.grid.top - 20), 11, true, kGoldArgb);
  const auto slots = _state.slots();
  // The slot picked on the action bar, which the Bind button binds to.
  const std::optional<int> picked = _state.pickedBarSlot();
  // Each of the ten cells uses at most two texts, its key and perhaps the mark, so the cells stay
  // within 240 to 259 and clear of the buttons' slots from 280.
  std::size_t cellSlot = 240;
  for (int i = 0; i < SpellbookState::kSlots; ++i) {
    const Rect c = l.cells[static_cast<std::size_t>(i)];
    const auto& held = slots[static_cast<std::size_t>(i)];
    const bool isChosen = held && *held == chosen.id;
    const bool dragged = _state.draggedSlot() == i;
    const bool hovered = _state.dragHoverSlot() == i;
    const bool isPicked = picked == i;
    const double opacity = dragged ? 0.25 : 1;
    // One fill per cell, the strongest reason first: under the drag, then holding the selected
    // spell, then picked on the bar. The cell being dragged from keeps its fill but fades to a
    // quarter.
    canvas.drawRect(c, hovered    ? fillOf(kChipHotArgb, opacity)
                       : isChosen ? fillOf(kSelectedArgb, opacity)
                       : isPicked ? fillOf(kSelectedArgb, opacity * 0.5)
                                  : fillOf(kTileArgb, opacity));
    const bool strong = hovered || isChosen || isPicked;
    canvas.drawRect(c, strokeOf(strong ? kGoldArgb : kRimArgb, strong ? 2 : 1));
    paintText(canvas, cellSlot, SpellbookState::hotkeyLabel(i), Vector2(c.left + 3, c.top + 2), 10, true, kGoldArgb);
    if (held) {
      const Rect icon = Rect::fromLTWH(c.left + c.width() / 2 - 13, c.top + c.height() / 2 - 10, 26, 26);
      // A potion or another item shows its own picture, as on the bar; a
      // spell the catalog lacks (an old stored bar) keeps a mark.
      bool painted = false;
      if (isHotbarSpellId(*held)) {
        painted = paintSpellPicture(canvas, sim::Spells::def(*held), icon, !dragged);
      } else {
        // Items are looked up with the hero, unlike spells, and keep the usable state found there;
        // being dragged can only take it away.
        HotbarSlotView face = hotbarSlotViewOf(*held, _state.hero());
        face.usable = face.usable && !dragged;
        painted = drawHotbarIcon(canvas, face, icon);
      }
      if (!painted) {
        paintText(canvas, cellSlot, "*", Vector2(c.left + c.width() / 2 - 4, c.top + c.height() / 2 - 4), 12, true,
                  kTextArgb);
      }
    }
  }
  // The dragged slot's spell follows the pointer, as large as the detail icon.
  if (const auto from = _state.draggedSlot(); from && _dragAt) {
    if (const auto& held = slots[static_cast<std::size_t>(*from)]) {
      if (const sim::SpellDef* def = sim::Spells::def(*held)) {
        const Rect icon = Rect::fromLTWH(_dragAt->x - 32, _dragAt->y - 32, 64, 64);
        paintSpellPicture(canvas, def, icon, true);
        canvas.drawRect(icon, strokeOf(kGoldArgb, 1.5));
      }
    }
  }
  // The button names the picked slot too.
  const std::array<std::string, 3> labels = {
      "Cast", picked ? "Bind " + SpellbookState::hotkeyLabel(*picked) : std::string("Bind"), "Clear"};
  std::size_t buttonSlot = 280;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const Rect b = l.buttons[i];
    canvas.drawRect(b, fillOf(i == 0 ? kCastArgb : kChipArgb));
    canvas.drawRect(b, strokeOf(kRimArgb, 1));
    HudText& t = text(buttonSlot, 12, true);
    t.set(labels[i], kTextArgb);
    paintText(canvas, buttonSlot, labels[i], Vector2(b.left + (b.width() - t.width()) / 2, b.top + 7), 12, true,
              kTextArgb);
  }
  if (!_state.status().empty()) {
    // Bypasses paintText because two texts are needed: the translated one is measured and drawn,
    // while the English one is recorded. Translation is off in the slot, as shownStatus has
    // already done it.
    HudText& t = text(290, 11, false, false);
    t.set(shownStatus(), kGoldArgb);
    _shown.push_back(_state.status());
    t.paintWithin(canvas, Vector2(d.left + (d.width() - t.width()) / 2, l.buttons[0].bottom + 10), std::nullopt);
  }
}

const std::string& SpellbookView::shownStatus() {
  const std::string& english = _state.status();
  const int revision = L10n::revision();
  // Searching the catalog and translating happen only when the sentence or the language changes,
  // not in every frame.
  if (english == _statusSource && revision == _statusRevision) return _statusShown;
  _statusSource = english;
  _statusRevision = revision;
  // The sentence is translated through its template with the spell's name
  // held out: a table line that starts like the name ("Light {lightRadius}")
  // would otherwise translate the name too.
  const std::string* held = nullptr;
  for (const sim::SpellDef* def : sim::Spells::all()) {
    if (def->name.empty() || english.find(def->name) == std::string::npos) continue;
    // The longest name found wins. When one spell's name is part of another's, the shorter one
    // also matches, and holding that out would leave the rest of the longer name to be translated.
    if (held == nullptr || def->name.size() > held->size()) held = &def->name;
  }
  if (held == nullptr) {
    _statusShown = L10n::render(QString::fromStdString(english)).toStdString();
    return _statusShown;
  }
  const std::string mark = "{name}";
  std::string masked = english;
  masked.replace(masked.find(*held), held->size(), mark);
  _statusShown = L10n::render(QString::fromStdString(masked)).toStdString();
  // The name goes back wherever the translation put the mark. A translation that has no mark is
  // shown as it is, without the name.
  if (const std::size_t at = _statusShown.find(mark); at != std::string::npos) {
    _statusShown.replace(at, mark.size(), *held);
  }
  return _statusShown;
}

bool SpellbookView::containsLocalPoint(Vector2) const {
  // While open the book takes every tap: the world under it is dimmed.
  return _state.isOpen();
}

// Relies on the rectangles of the last render, so it finds nothing before the first frame or once
// a frame has been drawn with the book closed.
std::optional<std::int64_t> SpellbookView::tileAt(Vector2 point) const {
  if (!_viewRect) return std::nullopt;
  const Layout l = layoutFor(_viewRect());
  if (!l.list.contains(point)) return std::nullopt;
  for (const auto& [id, r] : _tileRects) {
    if (r.contains(point)) return id;
  }
  return std::nullopt;
}

void SpellbookView::onTapDown(engine::TapDownEvent& event) {
  if (!_state.isOpen() || !_viewRect) return;
  const Vector2 p = event.localPosition();
  const Layout l = layoutFor(_viewRect());
  // Forgets whatever an earlier press left, so that a release can act only on what this press hit.
  _pressedTile.reset();
  _pressedCell.reset();
  _pressedButton.reset();
  _pressedClose = l.close.contains(p);
  _pressedBackdrop = !l.panel.contains(p);
  // Tiles are reported to the state at the press already, unlike cells and buttons, which do
  // nothing until release.
  if (const auto tile = tileAt(p)) {
    _pressedTile = tile;
    _state.tilePressed(*tile);
    return;
  }
  for (int i = 0; i < SpellbookState::kSlots; ++i) {
    if (l.cells[static_cast<std::size_t>(i)].contains(p)) _pressedCell = i;
  }
  for (int i = 0; i < 3; ++i) {
    if (l.buttons[static_cast<std::size_t>(i)].contains(p)) _pressedButton = i;
  }
}

void SpellbookView::onTapUp(engine::TapUpEvent& event) {
  if (!_state.isOpen() || !_viewRect) return;
  const Vector2 p = event.localPosition();
  const Layout l = layoutFor(_viewRect());
  if (_pressedTile) {
    // The release is reported wherever the pointer is by now; the state was told of the press and
    // has to hear how it ended.
    _state.tileReleased(*std::exchange(_pressedTile, std::nullopt));
    return;
  }
  // The exchange comes first in the test so that the press is used up even when the release
  // misses. Press and release must both be in the box, and likewise both outside the panel for the
  // backdrop, so sliding off the panel's edge does not close the book.
  if (std::exchange(_pressedClose, false) && l.close.contains(p)) {
    _state.close();
    return;
  }
  if (std::exchange(_pressedBackdrop, false) && !l.panel.contains(p)) {
    _state.close();
    return;
  }
  if (const auto cell = std::exchange(_pressedCell, std::nullopt);
      cell && l.cells[static_cast<std::size_t>(*cell)].contains(p)) {
    _state.click();
    (void)_state.bindToSlot(*cell);
    return;
  }
  if (const auto button = std::exchange(_pressedButton, std::nullopt);
      button && l.buttons[static_cast<std::size_t>(*button)].contains(p)) {
    _state.click();
    if (*button == 0) (void)_state.castSelected();
    if (*button == 1) (void)_state.bindPreferred();
    if (*button == 2) (void)_state.clearBinding();
  }
}

std::optional<int> SpellbookView::cellAt(Vector2 point) const {
  if (!_viewRect) return std::nullopt;
  const Layout l = layoutFor(_viewRect());
  for (int i = 0; i < SpellbookState::kSlots; ++i) {
    if (l.cells[static_cast<std::size_t>(i)].contains(point)) return i;
  }
  return std::nullopt;
}

void SpellbookView::onLongTapDown(engine::TapDownEvent& event) {
  if (!_state.isOpen() || !_pressedCell) return;
  const auto cell = cellAt(event.localPosition());
  // Also true when the pointer is off the grid, as an empty result differs from the pressed cell;
  // past this line `cell` has a value.
  if (cell != _pressedCell) return;
  (void)_state.clearSlot(*cell);
  // The release after a long press binds nothing.
  _pressedCell.reset();
}

void SpellbookView::onDragStart(engine::DragStartEvent& event) {
  _dragAt.reset();
  if (!_state.isOpen()) return;
  const auto cell = cellAt(event.localPosition());
  // The state may refuse the drag; then no position is kept, no icon follows the pointer, and
  // updates stop at draggedSlot.
  if (cell && _state.beginSlotDrag(*cell)) _dragAt = event.localPosition();
}

void SpellbookView::onDragUpdate(engine::DragUpdateEvent& event) {
  if (!_state.draggedSlot()) return;
  // Where the pointer is now: the event's end lies one step further on.
  _dragAt = event.localStartPosition();
  // Off the grid cellAt gives nothing, and that is passed on too, so the state hears when the
  // pointer leaves the cells.
  _state.hoverSlotDrag(cellAt(*_dragAt));
}

void SpellbookView::onDragEnd(engine::DragEndEvent&) {
  _dragAt.reset();
  (void)_state.dropSlotDrag();
}

// Drops the press only. A slot drag has its own end in onDragEnd, so its position is left alone
// here.
void SpellbookView::onTapCancel(engine::TapCancelEvent&) {
  _state.tileCancelled();
  _pressedTile.reset();
  _pressedCell.reset();
  _pressedButton.reset();
  _pressedClose = false;
  _pressedBackdrop = false;
}

}  // namespace quill::client
