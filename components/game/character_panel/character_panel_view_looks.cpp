/*
 * Paints four parts of the character panel: the gallery of forged looks, the hero's colours beside
 * a walking figure, the colour dialog and the quest graph with its card. The painters run down the
 * area with a running y, read what to show from the panel state, and record hit boxes as they
 * draw, so the order of drawing is also the order in which the boxes lie over one another. The
 * three tab painters leave the end of their content in _contentBottom, while the dialog covers the
 * view and leaves that value alone. Texts are fetched by slot name, so names must differ between
 * texts shown together. The tabs need a hero, and the dialog painter needs an open dialog.
 */
#include "components/game/character_panel/character_panel_view.h"

#include <QString>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "client/l10n/l10n.h"
#include "components/game/character/layered_preview_model.h"
#include "components/game/character_panel/character_panel_paint.h"
#include "components/game/character_panel/character_panel_state.h"
#include "components/game/character_panel/character_sheet_model.h"
#include "components/game/character_panel/skill_glyphs.h"
#include "components/game/character_panel/skill_node_painter.h"
#include "components/game/character_panel/story_graph_layout.h"
#include "components/game/forge/forge_view_blocks.h"
#include "components/game/hud/hotbar_view.h"
#include "components/game/hud/hud_views.h"
#include "components/game/items/item.h"
#include "components/game/panels/panel_phrase.h"
#include "engine/rendering/canvas.h"
#include "engine/text/text_paint.h"
#include "sim/items/gear_rules.h"
#include "sim/items/item_class_lookups.h"
#include "sim/progression/outfit_wardrobe.h"
#include "sim/progression/skill_tree.h"
#include "sim/quests/story_graph.h"
#include "sim/world/headless_actor.h"

namespace quill::client {
namespace {

using namespace character_panel_paint;

}  // namespace

// Works downward from the count and explanation to the class chips, the tier rows and, when
// view.detail is set, the chosen look's card. The view is built anew on each call from the hero's
// forge skins and the choice held by the panel state, so nothing about the selection is stored
// here.
void CharacterPanelView::paintSkins(Canvas& canvas, const Rect& area) {
  const SkinsView view = skinsViewOf(_state.hero()->forgeSkins, _state.skinsChoice());
  const double left = area.left + kCharacterPanelPad;
  const double width = area.width() - 2 * kCharacterPanelPad;
  double y = area.top + 10;
  // Set before the early return, so that a view without classes still reports a content end of its
  // own instead of leaving the value of whatever was drawn earlier.
  _contentBottom = y;
  if (view.classes.empty()) return;
  Text& count = text("character-skins-count", 12, true, view.count, 0xFF9A7A3A, false);
  count.paint(canvas, Vector2(left, y));
  y += count.height() + 6;
  drawWrapped(canvas, "character-skins-explain", kSkinsExplanation, 11, false, kPanelMuted, Vector2(left, y), width, y);
  y += 8;
  // The class chips, wrapping.
  double x = left;
  constexpr double kChipH = 24;
  for (const SkinClassChip& chip : view.classes) {
    // A text keeps the weight it was made with: the chosen chip's bold one is a slot of its own.
    Text& label = text("character-skins-class-" + chip.classKey + (chip.selected ? "-chosen" : ""), 11, chip.selected,
                       chip.label, chip.selected ? kSkinHighlight : kCharacterPanelText, false);
    const double w = label.width() + 18;
    // The test x > left keeps a chip wider than the whole row on the line it is on: moving it down
    // would gain no room and would leave an empty line above it.
    if (x + w > left + width && x > left) {
      x = left;
      y += kChipH + 6;
    }
    const Rect box = Rect::fromLTWH(x, y, w, kChipH);
    canvas.drawRect(box, characterPanelFill(chip.selected ? 0xFF3A2A12 : kCharacterPanelCardFill));
    characterPanelFrame(canvas, box, chip.selected ? kSkinHighlight : kCharacterPanelFrameRim, chip.selected ? 1.5 : 1);
    label.paint(canvas, Vector2(box.left + 9, box.top + (kChipH - label.height()) / 2));
    // The chosen chip gets no box of its own, so a tap on it cannot ask for the class that is
    // already shown.
    if (!chip.selected) hit(box, PanelHit::Kind::skinClass, chip.classKey);
    x += w + 6;
  }
  y += kChipH + 12;
  // A row per tier: its counter, then a tile per look.
  constexpr double kTile = 40 + 8;
  for (const SkinRowView& row : view.rows) {
    Text& tier = text("character-skins-row-" + row.lineKey, 12, true, row.tier, kCharacterPanelText, false);
    tier.paint(canvas, Vector2(left, y + 4));
    text("character-skins-row-count-" + row.lineKey, 10, false, row.counter, kPanelMuted, false)
        .paint(canvas, Vector2(left, y + 6 + tier.height()));
    const double tilesLeft = left + 52;
    double tx = tilesLeft;
    double ty = y;
    for (const SkinTileView& tile : row.tiles) {
      // Tiles are 48 wide and 54 apart, starting 52 in to leave room for the tier text. With a
      // width of 500 the eighth tile starts at 52 + 7 * 54 = 430 and ends at 478; a ninth would
      // end at 532, so it moves to the next line. The second test keeps the first tile of a line
      // in place however narrow the area is.
      if (tx + kTile > left + width && tx > tilesLeft) {
        tx = tilesLeft;
        ty += kTile + 6;
      }
      const Rect box = Rect::fromLTWH(tx, ty, kTile, kTile);
      paintSkinTile(canvas, box, tile);
      // A look is identified by two values together, the row's lineKey as id and the tile's own
      // index, because the index alone does not say which row it belongs to. The index comes from
      // the tile and not from its place in the loop.
      hit(box, PanelHit::Kind::skinTile, row.lineKey, static_cast<int>(tile.index), tile.tooltip);
      this->name("character-skin-" + row.lineKey + "-" + std::to_string(tile.index), box);
      tx += kTile + 6;
    }
    // The next row starts below whichever reaches further down, the last line of tiles or the two
    // lines of tier text. Since ty starts at y, a row without tiles still takes at least 48 pixels
    // plus the gap of 10.
    y = std::max(ty + kTile, y + tier.height() * 2 + 8) + 10;
  }
  // The chosen look's card.
  if (view.detail) {
    const SkinDetailView& d = *view.detail;
    const std::uint32_t frame = forgeSkinRarityColor(d.rarity);
    const double top = y;
    double cy = y + 10;
    Text& name = text("character-skins-detail-name", 14, true, d.name, kCharacterPanelText, false);
    // The lines are cut here just to count them: the card's fill must go down before its text, so
    // its height has to be known first. Size, width and the translate flag must match the
    // drawWrapped calls below, or the count would belong to a different layout.
    const std::vector<std::string> bonus = wrap(d.bonusLine, 12, false, width - 24, false);
    const std::vector<std::string> unlock =
        d.unlockLine ? wrap(*d.unlockLine, 11, false, width - 24, false) : std::vector<std::string>{};
    // The sum follows the drawing steps below: margin, name, gap, the detail line, gap, 16 per
    // bonus line, gap, 15 per unlock line, margin. A name 18 high with two bonus lines and one
    // unlock line gives 10 + 18 + 4 + 16 + 4 + 32 + 4 + 15 + 10 = 113. A change to a step below
    // needs the same change here.
    const double height = 10 + name.height() + 4 + 16 + 4 + 16.0 * static_cast<double>(bonus.size()) + 4 +
                          15.0 * static_cast<double>(unlock.size()) + 10;
    const Rect card = Rect::fromLTWH(left, top, width, height);
    canvas.drawRect(card, characterPanelFill(kCharacterPanelCardFill));
    characterPanelFrame(canvas, card, frame, 1.5);
    hit(card, PanelHit::Kind::card);
    name.paint(canvas, Vector2(left + 12, cy));
    cy += name.height() + 4;
    Text& line = text("character-skins-detail-line", 11, true, d.detailLine, frame, false);
    line.paint(canvas, Vector2(left + 12, cy));
    cy += 16 + 4;
    drawWrapped(canvas, "character-skins-detail-bonus", d.bonusLine, 12, false, kSkinHighlight, Vector2(left + 12, cy),
                width - 24, cy, false);
    cy += 4;
    if (d.unlockLine) {
      drawWrapped(canvas, "character-skins-detail-unlock", *d.unlockLine, 11, false, kCharacterPanelSoft,
                  Vector2(left + 12, cy), width - 24, cy, false);
    }
    // Goes on from the card's own bottom and not from cy, so the content ends at the drawn frame
    // with its margin included.
    y = card.bottom + 10;
  }
  _contentBottom = y;
}

// Builds a throwaway item of the tile's class at the tier that belongs to the tile's tier group,
// and asks it for its ground picture. Position and the other arguments are placeholders, as the
// item never enters a world.
ItemGroundArt skinTileArt(const SkinTileView& tile) {
  const Item look(tile.itemId, false, Vector2(0, 0), 0, sim::GearTiers::tierOfGroup(tile.tier));
  ItemGroundArt art = look.groundArt();
  // Pictures from other sources are turned down, so the caller sees no image and can pick its own
  // fallback.
  if (art.source != ItemArtSource::weaponSheet && art.source != ItemArtSource::armorAtlas) return {};
  return art;
}

// Draws the tile in layers: fill, frame, then the look's picture, and for a locked look a shade
// and a lock on top. The picture comes from one lambda used by both the unlocked and the locked
// branch, so the silhouette has exactly the outline of the look it hides.
void CharacterPanelView::paintSkinTile(Canvas& canvas, const Rect& box, const SkinTileView& tile) {
  const std::uint32_t rarity = forgeSkinRarityColor(tile.rarity);
  canvas.drawRect(box, characterPanelFill(tile.selected ? 0xFF3A2E22 : 0xFF15100D));
  // Being chosen outranks rarity: the highlight frame replaces the rarity colour, even on a locked
  // tile. Otherwise the rarity frame stays, faded to 0.45 while the look is locked.
  if (tile.selected) {
    characterPanelFrame(canvas, box, kSkinHighlight, 2);
  } else {
    characterPanelFrame(canvas, box, rarity, 1.5, tile.unlocked ? 1.0 : 0.45);
  }
  const Rect art = Rect::fromLTRB(box.left + 4, box.top + 4, box.right - 4, box.bottom - 4);
  // The look as its line's tier forges it: the cell of that tier's material
  // sheet (or atlas band), as it would lie on the ground; the class's own
  // icon only when no sheet has the look.
  const ItemGroundArt sheet = skinTileArt(tile);
  const auto drawFace = [&]() {
    if (sheet.image != nullptr) {
      const Rect& src = sheet.sourceRect;
      // One factor for both sides keeps the proportions, and the smaller one makes the whole cell
      // fit. A cell of 32 by 64 in the 40 by 40 space gives min(1.25, 0.625) = 0.625, so it is
      // drawn 20 by 40 with 10 pixels free on either side. The floor of 1.0 prevents a division by
      // zero for an empty source rectangle.
      const double k = std::min(art.width() / std::max(1.0, src.width()), art.height() / std::max(1.0, src.height()));
      const double w = src.width() * k;
      const double h = src.height() * k;
      engine::Paint plain;
      plain.isAntiAlias = false;
      canvas.drawImageRect(*sheet.image, src,
                           Rect::fromLTWH(art.left + (art.width() - w) / 2, art.top + (art.height() - h) / 2, w, h),
                           plain);
      return true;
    }
    // Reached when no sheet picture exists. The result of drawHotbarIcon is passed on, because the
    // locked branch has to know whether there are any pixels to shade.
    HotbarSlotView face = hotbarSlotViewOf(tile.itemId, nullptr);
    face.usable = true;
    return drawHotbarIcon(canvas, face, art);
  };
  if (tile.unlocked) {
    (void)drawFace();
    return;
  }
  // A look still locked shows as a dark shape of itself under a lock.
  engine::Paint silhouette;
  silhouette.color = engine::Color::white().withAlpha(0.85);
  // The picture goes into a layer of its own so that the shade below meets the picture's pixels
  // and not the tile's fill. restore() then lays the result over the tile at 85 % opacity; without
  // the layer the shade would cover the whole square.
  canvas.saveLayer(art, silhouette);
  if (drawFace()) {
    engine::Paint shade = characterPanelFill(0xFF2E2A26);
    // srcATop keeps the alpha of what is already in the layer and swaps its colour for the opaque
    // shade, so transparent parts stay transparent and the outline survives.
    shade.blendMode = engine::BlendMode::srcATop;
    canvas.drawRect(art, shade);
  } else {
    // With no picture at all there is no outline to keep, so the whole inner square is darkened
    // instead.
    canvas.drawRect(art, characterPanelFill(0xFF141210));
  }
  canvas.restore();
  // The lock: a shackle over a body, white at 54 %.
  const Vector2 c(box.right - 10, box.bottom - 10);
  // The ring reaches from 6.7 above c to 0.3 above it, while the body starts 2.5 above it. The
  // upper 4.2 pixels of the ring stand free as the shackle and the rest runs into the body.
  canvas.drawCircle(c + Vector2(0, -3.5), 3.2, characterPanelStroke(0xFFFFFFFF, 1.4, 0.54));
  canvas.drawRect(Rect::fromLTWH(c.x - 4.5, c.y - 2.5, 9, 7), characterPanelFill(0xFFFFFFFF, 0.54));
}

// Draws the figure on the left, a row per colour region beside or below it, then the reset button
// and a note. The figure's state lives in _preview across frames: this painter hands it the
// current look each time, starts a load when needed and draws a simple figure until the sheets are
// ready.
void CharacterPanelView::paintAppearance(Canvas& canvas, const Rect& area) {
  const sim::HeadlessActor& hero = *_state.hero();
  const sim::CharacterPieceAppearance& look = hero.appearance;
  const double left = area.left + kCharacterPanelPad;
  const double width = area.width() - 2 * kCharacterPanelPad;
  double y = area.top + 8;
  text("appearance-title", 13, true, "Appearance", kPanelGold).paint(canvas, Vector2(left, y));
  Text& sex =
      text("appearance-sex", 12, false,
           sim::OutfitWardrobe::sexOfAppearance(look) == sim::CharacterSex::female ? "Female" : "Male", kPanelMuted);
  sex.paint(canvas, Vector2(left + width - sex.width(), y));
  y += 22;
  // Until the sheets are read, a figure drawn in code in the outfit's colours.
  const auto colourOr = [&](sim::OutfitColorRegion region, std::uint32_t own) {
    const std::optional<std::int64_t> c = regionColorOf(look, region);
    return c ? 0xFF000000u | static_cast<std::uint32_t>(*c & 0xFFFFFF) : own;
  };
  // A wide area puts the colour rows to the right of the figure; below 460 they go underneath and
  // take the full width.
  const bool twoColumns = area.width() >= 460;
  const Rect preview = Rect::fromLTWH(left, y, 80, 160);
  this->name("appearance-preview", preview);
  canvas.drawRect(preview, characterPanelFill(kCharacterPanelCardFill));
  characterPanelFrame(canvas, preview, kCharacterPanelFrameRim);
  // The figure the world draws: the hero's layered sheets in its colours,
  // with the weapon it holds, walking.
  // Five times the sheet's cell of 16 by 32 fills the 80 by 160 box.
  LayeredPreviewFields fields{.appearance = look, .scale = 5, .animate = true};
  // With an empty main hand the weapon fields keep their defaults, and the figure is shown
  // unarmed.
  if (const auto weapon = hero.equipment.find(sim::kSlotMainHand); weapon != hero.equipment.end()) {
    fields.weaponItemId = weapon->second.itemClassId;
    fields.weaponElement = weapon->second.attackElement;
  }
  // A state made here already holds these fields, so setFields right after it may find nothing to
  // reload. The test for empty layers below is what gets the very first load going.
  if (_preview == nullptr) _preview = std::make_shared<LayeredPreviewState>(fields);
  const LayeredPreviewChange change = _preview->setFields(fields);
  if (change.reload || _preview->images().layers.empty()) {
    // A change of look or weapon starts a load even while another is running. Without a change,
    // _previewLoading lets the empty layers start one load and not a new one on every frame while
    // the sheets are still being read.
    if (change.reload || !_previewLoading) {
      _previewLoading = true;
      const std::uint64_t token = _preview->beginLoad();
      // The callback holds a weak pointer and no pointer to the view, so the panel may be
      // destroyed while a load is pending: the lock then fails and the result is dropped. The
      // token tells applyLoad which request the pictures answer, since an older load may finish
      // after a newer one. A load without pictures changes nothing.
      std::weak_ptr<LayeredPreviewState> weak = _preview;
      loadLayeredPreviewImages(_preview->fields(), [weak, token](std::optional<LayeredPreviewImages> images) {
        if (const auto state = weak.lock(); state != nullptr && images)
          (void)state->applyLoad(token, std::move(*images));
      });
    }
  }
  if (_preview->ready()) {
    // Panel time is cut into cells of kCellMs and wrapped round the frame count. With cells of 100
    // ms and 8 frames, for example, 2.55 s would give cell 25 and frame 25 % 8 = 1. A count of
    // zero is handled first, as the remainder would divide by it.
    const int frame =
        _preview->frameCount() > 0
            ? static_cast<int>(_state.elapsedSeconds() * 1000 / LayeredPreviewState::kCellMs) % _preview->frameCount()
            : 0;
    canvas.save();
    canvas.translate(preview.left + (preview.width() - _preview->width()) / 2,
                     preview.top + (preview.height() - _preview->height()) / 2);
    _preview->paint(canvas, frame);
    canvas.restore();
  } else {
    const double cx = preview.left + 40;
    const double bob = std::sin(_state.elapsedSeconds() * 2 * std::numbers::pi / 1.2) * 1.5;
    const double py = preview.top + 18 + bob;
    canvas.drawRect(Rect::fromLTWH(cx - 16, py + 78, 12, 40),
                    characterPanelFill(colourOr(sim::OutfitColorRegion::decal, 0xFF4A3A2A)));
    canvas.drawRect(Rect::fromLTWH(cx + 4, py + 78, 12, 40),
                    characterPanelFill(colourOr(sim::OutfitColorRegion::decal, 0xFF4A3A2A)));
    canvas.drawRect(Rect::fromLTWH(cx - 18, py + 116, 16, 8),
                    characterPanelFill(colourOr(sim::OutfitColorRegion::shoes, 0xFF2A211B)));
    canvas.drawRect(Rect::fromLTWH(cx + 2, py + 116, 16, 8),
                    characterPanelFill(colourOr(sim::OutfitColorRegion::shoes, 0xFF2A211B)));
    // Drawn after the legs and overlapping them by 2 pixels, so no gap shows at the waist. Hair
    // and eyes follow the head for the same reason of cover.
    canvas.drawRect(Rect::fromLTWH(cx - 20, py + 34, 40, 46),
                    characterPanelFill(colourOr(sim::OutfitColorRegion::robe, 0xFF7A4E26)));
    canvas.drawRect(Rect::fromLTWH(cx - 27, py + 36, 7, 36),
                    characterPanelFill(colourOr(sim::OutfitColorRegion::skin, 0xFFECBE96)));
    canvas.drawRect(Rect::fromLTWH(cx + 20, py + 36, 7, 36),
                    characterPanelFill(colourOr(sim::OutfitColorRegion::skin, 0xFFECBE96)));
    canvas.drawCircle(Vector2(cx, py + 18), 15, characterPanelFill(colourOr(sim::OutfitColorRegion::skin, 0xFFECBE96)));
    canvas.drawRect(Rect::fromLTWH(cx - 16, py, 32, 10),
                    characterPanelFill(colourOr(sim::OutfitColorRegion::hair, 0xFF4A2F1B)));
    canvas.drawCircle(Vector2(cx - 5, py + 18), 2,
                      characterPanelFill(colourOr(sim::OutfitColorRegion::eyes, 0xFF18121A)));
    canvas.drawCircle(Vector2(cx + 5, py + 18), 2,
                      characterPanelFill(colourOr(sim::OutfitColorRegion::eyes, 0xFF18121A)));
  }
  const double rowsLeft = twoColumns ? preview.right + 12 : left;
  double ry = twoColumns ? y : preview.bottom + 8;
  const double rowW = left + width - rowsLeft;
  for (std::size_t i = 0; i < kAppearanceRows.size(); ++i) {
    const sim::OutfitColorRegion region = kAppearanceRows[i];
    const Rect row = Rect::fromLTWH(rowsLeft, ry, rowW, 34);
    // The row number in the state counts through kAppearanceRows, and the number just past the
    // last row stands for the reset button further down. Adding a region therefore moves the
    // button's number along with it.
    const bool focused = _state.appearanceRow() == static_cast<int>(i);
    canvas.drawRect(row, characterPanelFill(focused ? 0xFF2A211B : kCharacterPanelCardFill));
    if (focused) characterPanelFrame(canvas, row, kPanelGold);
    std::string label = regionRowLabel(region);
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a plain char can hold. The upper-case label is what text() then translates.
    for (char& c : label) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    Text& l = text("appearance-row-" + std::to_string(i), 11, true, label, kCharacterPanelSoft);
    l.paint(canvas, Vector2(row.left + 8, row.top + (34 - l.height()) / 2));
    const std::optional<std::int64_t> colour = regionColorOf(look, region);
    const Rect swatch = Rect::fromLTWH(row.left + 92, row.top + 3, 28, 28);
    canvas.drawRect(
        swatch, characterPanelFill(colour ? 0xFF000000u | static_cast<std::uint32_t>(*colour & 0xFFFFFF) : 0xFF120D0A));
    if (!colour)
      canvas.drawLine(swatch.topLeft() + Vector2(6, 22), swatch.topLeft() + Vector2(22, 6),
                      characterPanelStroke(kCharacterPanelFrameRim, 1.5));
    characterPanelFrame(canvas, swatch, colour ? 0xFFFFFFFF : 0xFF8A6A50);
    // wrap() has already translated the text, so text() below is told not to do it again. Just the
    // first line is shown, as the row has one line of room: in a row 400 wide it gets 400 - 156 =
    // 244 pixels, starts at 130 and ends by 374, clear of the arrow that begins at 382.
    const std::vector<std::string> shown = wrap(colorRowText(colour), 12, false, rowW - 92 - 28 - 12 - 24);
    Text& value = text("appearance-color-" + regionKeyName(region), 12, false, shown.empty() ? "" : shown.front(),
                       kCharacterPanelText, false);
    value.paint(canvas, Vector2(swatch.right + 10, row.top + (34 - value.height()) / 2));
    const Vector2 chev(row.right - 14, row.top + 17);
    canvas.drawLine(chev + Vector2(-4, -6), chev, characterPanelStroke(kPanelGold, 2));
    canvas.drawLine(chev + Vector2(-4, 6), chev, characterPanelStroke(kPanelGold, 2));
    hit(row, PanelHit::Kind::colorRow, regionKeyName(region), static_cast<int>(i));
    ry += 38;
  }
  // Side by side, either column can be the longer one. Four rows end at 4 * 38 = 152, above the
  // figure's 160, so the figure decides; five end at 190 and the rows decide.
  y = std::max(ry, preview.bottom) + 8;
  const bool enabled = _state.canResetColors();
  Text& reset = text("appearance-reset", 12, true, "Reset all colors", enabled ? kPanelGold : kPanelMuted);
  const Rect button = Rect::fromLTWH(area.left + (area.width() - reset.width() - 24) / 2, y, reset.width() + 24, 28);
  const bool focused = _state.appearanceRow() == static_cast<int>(kAppearanceRows.size());
  canvas.drawRect(button, characterPanelFill(focused ? 0xFF2A211B : kCharacterPanelCardFill));
  characterPanelFrame(canvas, button, focused ? kPanelGold : kCharacterPanelFrameRim);
  reset.paint(canvas, Vector2(button.left + 12, button.top + (28 - reset.height()) / 2));
  // While there is nothing to reset, the button is still drawn in the muted colour and can show
  // the focus frame, but it has no box to tap.
  if (enabled) hit(button, PanelHit::Kind::resetColors);
  y = button.bottom + 6;
  const std::vector<std::string> note = wrap("Armor you equip is drawn over these colors.", 11, false, width);
  for (std::size_t i = 0; i < note.size(); ++i) {
    Text& n = text("appearance-note-" + std::to_string(i), 11, false, note[i], kPanelMuted, false);
    n.paint(canvas, Vector2(area.left + (area.width() - n.width()) / 2, y));
    y += n.height();
  }
  _contentBottom = y;
}

// Lays a scrim over the view and centres the dialog on it, then draws the current colour, the
// preset swatches, three sliders and two buttons. Boxes go from back to front: the scrim's first,
// then the dialog's, then those of the controls, so a tap on a bare part of the dialog does not
// count as a tap on the scrim.
void CharacterPanelView::paintColorDialog(Canvas& canvas, const Rect& view) {
  const AppearanceColorDialogState& dialog = *_state.colorDialog();
  canvas.drawRect(view, characterPanelFill(kCharacterPanelScrim));
  hit(view, PanelHit::Kind::dialogScrim);
  const double w = std::clamp(view.width() - 32, 320.0, 380.0);
  const std::vector<std::int64_t>& palette = regionPalette(dialog.region());
  // A swatch takes 28 pixels plus a gap of 6, and the added 6 accounts for the last one in a row
  // needing no gap. At w = 380 that is floor(362 / 34) = 10 per row, so 24 colours need 3 rows.
  const double swatchRows = std::ceil(static_cast<double>(palette.size()) / std::floor((w - 24 + 6) / 34));
  const double h = std::min(view.height() * 0.9, 14 + 24 + 64 + 10 + swatchRows * 34 + 3 * 34 + 44 + 10);
  const Rect box = Rect::fromLTWH(view.left + (view.width() - w) / 2, view.top + (view.height() - h) / 2, w, h);
  canvas.drawRect(box, characterPanelFill(kCharacterPanelFrameFill));
  characterPanelFrame(canvas, box, kPanelGold);
  hit(box, PanelHit::Kind::dialog);
  double y = box.top + 12;
  Text& title = text("outfit-hsv-title", 15, true, regionDialogTitle(dialog.region()), kPanelGold);
  title.paint(canvas, Vector2(box.left + 12, y));
  y += title.height() + 6;
  const std::uint32_t current = 0xFF000000u | static_cast<std::uint32_t>(dialog.rgb());
  canvas.drawRect(Rect::fromLTWH(box.left + 12, y, w - 24, 64), characterPanelFill(current));
  y += 72;
  // Must stay the same formula as in swatchRows, or the grid would take more or fewer rows than
  // were reserved. As w is at least 320, the result is at least 8 and the divisions below cannot
  // meet zero.
  const int perRow = static_cast<int>(std::floor((w - 24 + 6) / 34));
  for (std::size_t i = 0; i < palette.size(); ++i) {
    const double x = box.left + 12 + static_cast<double>(static_cast<int>(i) % perRow) * 34;
    const double sy = y + static_cast<double>(static_cast<int>(i) / perRow) * 34;
    const Rect swatch = Rect::fromLTWH(x, sy, 28, 28);
    canvas.drawRect(swatch, characterPanelFill(0xFF000000u | static_cast<std::uint32_t>(palette[i])));
    characterPanelFrame(canvas, swatch, dialog.highlights(palette[i]) ? 0xFFFFFFFF : 0xFF8A6A50,
                        dialog.highlights(palette[i]) ? 2 : 1);
    // The id carries the colour itself as a decimal number, so whoever handles the tap needs no
    // look at the palette.
    hit(swatch, PanelHit::Kind::preset, std::to_string(palette[i]));
  }
  y += swatchRows * 34 + 4;
  // Hue comes in degrees and is divided by 360, so that all three values are shares of the track.
  // A hue of 90 gives 0.25, which on the 252 wide track of a 380 wide dialog puts the knob 63
  // pixels in.
  const double values[3] = {dialog.hsv().h / 360, dialog.hsv().s, dialog.hsv().v};
  for (int i = 0; i < 3; ++i) {
    Text& caption = text("outfit-hsv-caption-" + std::to_string(i), 11, _state.dialogSlider() == i,
                         dialog.sliderText(i), _state.dialogSlider() == i ? kPanelGold : kCharacterPanelSoft);
    caption.paint(canvas, Vector2(box.left + 12, y + (28 - caption.height()) / 2));
    const Rect track = Rect::fromLTWH(box.left + 12 + 104, y + 12, w - 24 - 104, 4);
    canvas.drawRect(track, characterPanelFill(0xFF3A2E24));
    canvas.drawRect(Rect::fromLTWH(track.left, track.top, track.width() * values[i], 4),
                    characterPanelFill(kPanelGold));
    canvas.drawCircle(Vector2(track.left + track.width() * values[i], track.top + 2), 7,
                      characterPanelFill(0xFFEDE3D0));
    // The box is taller than the 4 pixel track and sticks out 8 pixels at both ends, enough to
    // cover the knob's radius of 7 at its extremes. Code that turns a pointer's place into a value
    // must allow for those 8 pixels. The index tells which of the three values is moved.
    hit(Rect::fromLTWH(track.left - 8, y, track.width() + 16, 28), PanelHit::Kind::slider,
        i == 0   ? "outfit-hsv-hue"
        : i == 1 ? "outfit-hsv-saturation"
                 : "outfit-hsv-value",
        i);
    y += 34;
  }
  Text& apply = text("outfit-hsv-apply", 13, true, "Apply", 0xFF1E1713);
  // The buttons are placed from the dialog's lower right corner, not from y. Apply comes first
  // because the other button is set to the left of it and their widths depend on the translated
  // words.
  const Rect applyBox = Rect::fromLTWH(box.right - 12 - apply.width() - 28, box.bottom - 40, apply.width() + 28, 30);
  canvas.drawRect(applyBox, characterPanelFill(kPanelGold));
  apply.paint(canvas, Vector2(applyBox.left + 14, applyBox.top + (30 - apply.height()) / 2));
  hit(applyBox, PanelHit::Kind::apply);
  Text& original = text("outfit-hsv-original", 13, false, "Use original", kCharacterPanelSoft);
  const Rect originalBox =
      Rect::fromLTWH(applyBox.left - 12 - original.width() - 16, applyBox.top, original.width() + 16, 30);
  original.paint(canvas, Vector2(originalBox.left + 8, originalBox.top + (30 - original.height()) / 2));
  hit(originalBox, PanelHit::Kind::useOriginal);
}

// Builds the quest graph from the hero's flags, quest log, level and items on each call, then
// draws path headers, links, nodes and the card of the selected step. The context refers to the
// hero's own data instead of holding copies, so it is good just as long as the hero is.
void CharacterPanelView::paintStory(Canvas& canvas, const Rect& area) {
  const sim::HeadlessActor& hero = *_state.hero();
  const sim::ChronicleContext context{.flag = [&hero](std::string_view f) { return hero.storyFlag(f); },
                                      .questLog = &hero.questLog,
                                      .level = hero.level()};
  const sim::StoryGraph graph = sim::StoryGraph::build(context, [&hero](std::int64_t id) {
    std::int64_t n = 0;
    for (const sim::HeadlessInventoryEntry& e : hero.inventory) {
      // An item may lie in several stacks, so the counts are added up: stacks of 3, 0 and 5 make
      // 8. An item the hero lacks gives 0.
      if (e.itemClassId == id && e.count > 0) n += e.count;
    }
    return n;
  });
  const double left = area.left + 14;
  const double width = area.width() - 28;
  double y = area.top + 6;
  drawWrapped(canvas, "story-intro", "Three paths, one ending: walk any one of them to the Quill Gate.", 12, false,
              kCharacterPanelSoft, Vector2(left, y), width, y);
  y += 6;

  // A header per path, each over its column of the graph.
  const bool compact = width < 440;
  const double headerHeight = compact ? 46 : 32;
  const std::size_t n = graph.paths.size();
  // The paths share what is left after the gaps of 10 between them: three paths in 532 get (532 -
  // 20) / 3, about 170.7 each. The test for n > 0 also matters for n - 1, which is unsigned and
  // would wrap round at zero.
  const double headerWidth = n > 0 ? (width - 10.0 * static_cast<double>(n - 1)) / static_cast<double>(n) : width;
  for (std::size_t j = 0; j < n; ++j) {
    const sim::StoryPath& path = graph.paths[j];
    const std::uint32_t c = storyPathArgb(path.line);
    const Rect box = Rect::fromLTWH(left + static_cast<double>(j) * (headerWidth + 10), y, headerWidth, headerHeight);
    canvas.drawRect(box, characterPanelFill(c, 0.10));
    canvas.drawRect(Rect::fromLTWH(box.left, box.bottom - 2, box.width(), 2), characterPanelFill(c));
    Text& title = text("story-path-" + path.line, 14, false, path.title, c);
    const std::string count = std::to_string(path.done()) + "/" + std::to_string(path.nodes.size());
    Text& progress = path.home ? text("story-path-progress-" + path.line, 11, false,
                                      phrase("Home  {done}/{total}", {{"done", std::to_string(path.done())},
                                                                      {"total", std::to_string(path.nodes.size())}}),
                                      kCharacterPanelSoft, false)
                               : text("story-path-progress-" + path.line, 11, false, count, kCharacterPanelSoft, false);
    if (compact) {
      const double top = box.top + (headerHeight - title.height() - progress.height()) / 2;
      title.paint(canvas, Vector2(box.left + 8, top));
      progress.paint(canvas, Vector2(box.left + 8, top + title.height()));
    } else {
      title.paint(canvas, Vector2(box.left + 8, box.top + (headerHeight - title.height()) / 2));
      progress.paint(canvas,
                     Vector2(box.right - 8 - progress.width(), box.top + (headerHeight - progress.height()) / 2));
    }
  }
  y += headerHeight + 6;

  // The graph: links first, then the nodes over them, then labels and taps.
  const StoryGraphLayout layout = StoryGraphLayout::compute(graph, width);
  // The layout counts from its own corner, so origin is added to each position by the lambda at().
  const Vector2 origin(left, y);
  const sim::StoryNode* current = graph.current();
  // The player's choice comes first, then the graph's current quest, so the card has something to
  // show before any tap. With neither, nothing is ringed and the card asks for a tap.
  const std::optional<std::string> selected =
      _state.storySelection() ? _state.storySelection()
                              : (current != nullptr ? std::optional<std::string>(current->questId) : std::nullopt);
  const auto at = [&](const sim::StoryNode& node) -> std::optional<Vector2> {
    const Vector2* p = layout.positionOf(node.questId);
    if (p == nullptr) return std::nullopt;
    return *p + origin;
  };
  const auto link = [&](const sim::StoryNode& a, const sim::StoryNode& b, std::uint32_t c, bool done) {
    const auto pa = at(a);
    const auto pb = at(b);
    // A node the layout gave no place has no link drawn to or from it; the node loop skips it in
    // the same way.
    if (!pa || !pb) return;
    const std::vector<Vector2> curve = storyLinkCurve(*pa, *pb);
    for (std::size_t i = 1; i < curve.size(); ++i) {
      canvas.drawLine(curve[i - 1], curve[i],
                      done ? characterPanelStroke(c, 2.5) : characterPanelStroke(0xFF4A3B2F, 1.5));
    }
  };
  using S = sim::StoryNodeStatus;
  for (const sim::StoryPath& path : graph.paths) {
    const std::uint32_t c = storyPathArgb(path.line);
    for (std::size_t a = 1; a < path.nodes.size(); ++a) {
      const sim::StoryNode& from = path.nodes[a - 1];
      // A crossing is a node shared between paths, and its before map gives, per path, the
      // position it stands in front of. If that is 2 for this path, the link from node 1 to node 2
      // is replaced by two, from node 1 to the crossing and from there to node 2.
      const auto crossing = std::find_if(graph.crossings.begin(), graph.crossings.end(), [&](const auto& x) {
        const auto it = x.before.find(path.line);
        return it != x.before.end() && it->second == static_cast<std::int64_t>(a);
      });
      if (crossing != graph.crossings.end()) {
        link(from, crossing->node, c, from.status == S::done);
        // The second half lights up once both the step before the crossing and the crossing itself
        // are done; the first half needs just the step before.
        link(crossing->node, path.nodes[a], c, from.status == S::done && crossing->node.status == S::done);
      } else {
        link(from, path.nodes[a], c, from.status == S::done);
      }
    }
    if (!path.nodes.empty() && !graph.quill.nodes.empty()) {
      link(path.nodes.back(), graph.quill.nodes.front(), c, path.complete());
    }
  }
  for (std::size_t j = 1; j < graph.quill.nodes.size(); ++j) {
    link(graph.quill.nodes[j - 1], graph.quill.nodes[j], 0xFFFFD27A, graph.quill.nodes[j - 1].status == S::done);
  }
  for (const sim::StoryNode* node : graph.nodes()) {
    const auto p = at(*node);
    if (!p) continue;
    const double r = StoryGraphLayout::radiusOf(*node);
    const std::uint32_t c = storyPathArgb(node->line);
    if (node->ending) {
      canvas.drawCircle(*p, r + 9, characterPanelFill(0xFFFF5A36, 0.3));
      std::vector<Vector2> burst;
      // Sixteen points, 22.5 degrees apart and starting at the top, alternate between r + 6 and r
      // + 1, which makes a star of eight rays. The node's disc is drawn over its middle
      // afterwards.
      for (int i = 0; i < 16; ++i) {
        const double angle = i * std::numbers::pi / 8 - std::numbers::pi / 2;
        const double d = i % 2 == 0 ? r + 6 : r + 1;
        burst.emplace_back(p->x + std::cos(angle) * d, p->y + std::sin(angle) * d);
      }
      canvas.drawPolygon(burst, characterPanelFill(0xFFFF5A36));
    }
    // Active and available steps share the last fill and are told apart by their mark below: a dot
    // for active, an exclamation mark for available.
    const std::uint32_t body = node->status == S::done           ? c
                               : node->status == S::ready        ? 0xFFF4E38A
                               : node->status == S::undiscovered ? 0xFF181310
                                                                 : 0xFF2A211B;
    canvas.drawCircle(*p, r, characterPanelFill(body));
    const std::uint32_t ring = node->ending ? 0xFFFFD27A : node->status == S::undiscovered ? 0xFF4A3B2F : c;
    canvas.drawCircle(*p, r, characterPanelStroke(ring, node->status == S::undiscovered ? 1.2 : 2));
    const auto glyph = [&](const char* mark, std::uint32_t argb) {
      Text& g = text("story-glyph-" + node->questId, 1.25 * r, true, mark, argb, false);
      g.paint(canvas, Vector2(p->x - g.width() / 2, p->y - g.height() / 2));
    };
    switch (node->status) {
      case S::done: {
        // The points are shares of the radius, so the tick grows with the node. Its stroke has a
        // floor of 2 pixels: a radius of 8 would give 1.6.
        const std::vector<Vector2> tick{*p + Vector2(-0.45 * r, 0.02 * r), *p + Vector2(-0.12 * r, 0.36 * r),
                                        *p + Vector2(0.48 * r, -0.34 * r)};
        const double w = std::max(0.2 * r, 2.0);
        canvas.drawLine(tick[0], tick[1], characterPanelStroke(0xFF16110E, w));
        canvas.drawLine(tick[1], tick[2], characterPanelStroke(0xFF16110E, w));
        break;
      }
      case S::ready:
        glyph("!", 0xFF16110E);
        break;
      case S::active:
        canvas.drawCircle(*p, 0.42 * r, characterPanelFill(c));
        break;
      case S::available:
        glyph("!", c);
        break;
      case S::undiscovered:
        glyph("?", node->ending ? 0xFFFFD27A : 0xFF8A7A66);
        break;
    }
    if (selected && *selected == node->questId) canvas.drawCircle(*p, r + 3.5, characterPanelStroke(0xFFEDE3D0, 1.6));
    // The tap target, and the title beside the node where there is room.
    const bool labelled = node->discovered() && (layout.wide || node->line == "shared" || node->line == "quill");
    // Titles may run to the right edge of the graph, unless the node belongs to a path, in which
    // case its column's left edge plus width is the limit. Shared and quill nodes match no path
    // and keep the full width.
    double right = origin.x + layout.width;
    for (std::size_t j = 0; j < graph.paths.size() && j < layout.columns.size(); ++j) {
      if (graph.paths[j].line == node->line) right = origin.x + layout.columns[j].first + layout.columns[j].second;
    }
    // A labelled node can be tapped along its title as well. With p->x = 100, r = 12 and right =
    // 270 the box starts at 84 and is 186 wide; without a title it is 32. The larger of the two is
    // taken, so the node itself is covered even when it lies close to the edge.
    const Rect box = Rect::fromLTWH(p->x - r - 4, p->y - r - 4,
                                    labelled ? std::max(2 * r + 8, right - (p->x - r - 4)) : 2 * r + 8, 2 * r + 8);
    hit(box, PanelHit::Kind::storyNode, node->questId);
    if (labelled) {
      Text& label = text("story-label-" + node->questId, 11, false, node->title,
                         node->status == S::done ? kCharacterPanelSoft : kCharacterPanelText);
      const double labelLeft = p->x + StoryGraphLayout::labelOffset(*node);
      canvas.save();
      // Cuts a long title at its column's edge so it does not run into the next path. The max
      // keeps the rectangle from having a negative width when the label starts beyond that edge,
      // and save and restore confine the clip to this one label.
      canvas.clipRect(Rect::fromLTRB(labelLeft, p->y - 16, std::max(labelLeft, right), p->y + 16));
      label.paint(canvas, Vector2(labelLeft, p->y - label.height() / 2));
      canvas.restore();
    }
  }
  if (!graph.quill.nodes.empty()) {
    if (const auto gate = at(graph.quill.nodes.front())) {
      Text& g = text("story-gate-label", 12, true,
                     graph.gateOpen() ? "THE QUILL GATE" : "THE QUILL GATE  ·  finish any one path", 0xFFFFD27A);
      g.paint(canvas, Vector2(origin.x + (layout.width - g.width()) / 2, gate->y - 38));
    }
  }
  y += layout.height;
  canvas.drawRect(Rect::fromLTWH(area.left, y, area.width(), 1), characterPanelFill(0xFF6B5340));
  y += 1;

  // The card of the selected step.
  const sim::StoryNode* shown = selected ? graph.node(*selected) : nullptr;
  // Fetched before the card is drawn because each line adds 14 to its height: two lines make it
  // 140 high instead of 112. The call is also made when no step is shown, so storyNodeWhereLines
  // must accept null.
  const std::vector<std::string> where =
      storyNodeWhereLines(shown, [&hero](const std::string& f) { return hero.storyFlag(f); });
  const Rect card = Rect::fromLTWH(area.left, y, area.width(), 112 + 14 * static_cast<double>(where.size()));
  canvas.drawRect(card, characterPanelFill(0xFF2A211B));
  if (shown == nullptr) {
    Text& empty = text("story-node-card", 14, false, "Tap a quest to read about it.", kCharacterPanelSoft);
    empty.paint(canvas, Vector2(card.left + (card.width() - empty.width()) / 2, card.top + (112 - empty.height()) / 2));
  } else {
    const bool undiscovered = shown->status == S::undiscovered;
    const std::uint32_t c = shown->ending ? 0xFFFFD27A : storyPathArgb(shown->line);
    double cy = card.top + 8;
    Text& title = text("story-node-title", 15, false, undiscovered ? "Undiscovered quest" : shown->title, c);
    title.paint(canvas, Vector2(card.left + 14, cy));
    Text& status = text("story-node-status", 12, false, storyNodeStatusText(*shown),
                        shown->status == S::ready ? 0xFFF4E38A : kCharacterPanelSoft, false);
    status.paint(canvas, Vector2(card.left + 14 + title.width() + 8, cy + 2));
    cy += title.height() + 2;
    Text& subtitle = text("story-node-subtitle", 11, false, storyNodeSubtitle(graph, *shown), 0xFF8A7A66, false);
    subtitle.paint(canvas, Vector2(card.left + 14, cy));
    cy += subtitle.height() + 4;
    // An undiscovered step does not give away its text. The ending is tested before the shared
    // line, so an ending on that line would still get its own words.
    const std::string summary =
        !undiscovered             ? shown->text
        : shown->ending           ? "Where every path ends. Nobody who walked that far has told what waits there."
        : shown->line == "shared" ? "Whichever path you walk, it leads through here before it goes on."
                                  : "Finish the quest before it to learn what comes next.";
    drawWrapped(canvas, "story-node-summary", summary, 13, false, kCharacterPanelSoft, Vector2(card.left + 14, cy),
                card.width() - 28, cy);
    // Where the lore still to be read lies, under the summary at the card's foot.
    double wy = card.bottom - 8 - 14 * static_cast<double>(where.size());
    // These lines are placed up from the card's bottom, independent of where the summary ends.
    // With two of them the first starts 36 above the bottom. Each is clipped to the card's inner
    // width, so a long one is cut off and not wrapped, which would break the height reserved
    // above.
    for (std::size_t i = 0; i < where.size(); ++i) {
      Text& line = text("story-node-where-" + std::to_string(i), 11, false, where[i], 0xFF8A7A66, false);
      canvas.save();
      canvas.clipRect(Rect::fromLTWH(card.left + 14, wy - 1, card.width() - 28, 16));
      line.paint(canvas, Vector2(card.left + 14, wy));
      canvas.restore();
      wy += 14;
    }
  }
  y = card.bottom + 8;
  _contentBottom = y;
}

}  // namespace quill::client
