/*
 * Paints a quest giver's board over the game view and turns clicks and scroll steps on it into
 * actions on QuestBoardState. Everything hangs on render(): each frame it clears and refills the
 * list of clickable targets, the card boxes and the board's own box, so what can be clicked is
 * what was last drawn. Input then looks a point up in that list, passes the target through
 * activate(), and lands in run(), which calls the board state or a port. Card heights are worked
 * out before painting, so contractCardHeight() and paintContractCard() have to agree on every
 * spacing. Scrolling moves by whole cards through the index _firstCard, which render() resets and
 * clamps.
 */
#include "components/game/panels/quest_board_view.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <utility>

#include "client/core/game_sfx.h"
#include "components/game/hud/creature_portrait.h"
#include "components/game/items/ground_loot_layer.h"
#include "components/game/panels/panel_phrase.h"
#include "engine/cache/images.h"
#include "engine/game/quarry.h"
#include "engine/rendering/canvas.h"
#include "engine/rendering/paints.h"
#include "imports/item_catalog.h"
#include "sim/map/story_dungeons.h"
#include "sim/npc/npc_catalog.h"
#include "sim/quests/quest_catalog.h"
#include "sim/server/world_services.h"

namespace quill::client {
namespace {

// Colours are written as ARGB and are opaque here; where a translucent fill is wanted, the alpha
// is given apart in the call to fillOf() or frame().
constexpr std::uint32_t kScrim = 0xFF0C0908;
constexpr std::uint32_t kQuestBoardSurface = 0xFF1F1814;
constexpr std::uint32_t kQuestBoardHeaderStrip = 0xFF16110E;
constexpr std::uint32_t kBorder = 0xFF6B5340;
constexpr std::uint32_t kQuestBoardGold = 0xFFD4A84B;
constexpr std::uint32_t kGoldText = 0xFFFFD27A;
constexpr std::uint32_t kQuestBoardText = 0xFFEDE3D0;
constexpr std::uint32_t kQuestBoardLight = 0xFFC4B49A;
constexpr std::uint32_t kQuestBoardMuted = 0xFF8A7A66;
constexpr std::uint32_t kDark = 0xFF342A22;
constexpr std::uint32_t kCell = 0xFF181310;
constexpr std::uint32_t kStory = 0xFFFF8C2A;
constexpr std::uint32_t kLore = 0xFFB89A6A;
constexpr double kPad = 14;
constexpr double kPaneBarHeight = 40;
// The measures from here on are shared by the height calculation and the painting, so a column or
// chip resized here moves both together. The bare numbers inside those methods (10, 20, 18, 6, 15)
// have no such link and must be changed in both places.
constexpr double kActionColumn = 116;
constexpr double kActivityColumn = 220;
constexpr double kPortrait = 52;
constexpr double kChip = 34;
constexpr double kChipGap = 6;
constexpr double kCardGap = 8;
constexpr double kPortraitScale = 2.75;

// True means the item catalog knows the id, not that its picture is loaded yet; itemIcon() can
// still return null for such an item.
bool itemHasIcon(std::int64_t itemClassId) {
  return sim::ItemImport::byId(itemClassId) != nullptr;
}

// Never waits for a picture. The first request for a path starts the load and returns null unless
// the cache already holds the image; later frames ask again and get it once it is there. Callers
// therefore have to cope with null, and the pointer they get does not own the image.
const engine::Image* itemIcon(std::int64_t itemClassId) {
  if (!itemHasIcon(itemClassId)) return nullptr;
  const std::string path = itemIconPath(itemClassId);
  auto& images = engine::Quarry::images();
  auto image = images.fromCache(path);
  // containsKey() keeps a path the cache already knows from being loaded again on every frame
  // while its image is still null.
  if (image == nullptr && !images.containsKey(path)) (void)images.load(path);
  return image.get();
}

// fillAlpha affects the fill alone, and the border is drawn second so that the fill does not cover
// it.
void frame(engine::Canvas& canvas, const engine::Rect& r, std::uint32_t fill, double fillAlpha, std::uint32_t border,
           double width) {
  canvas.drawRect(r, engine::fillOf(fill, fillAlpha));
  canvas.drawRect(r, engine::strokeOf(border, width));
}

// Where a cut at or before `at` keeps a UTF-8 sequence whole.
std::size_t utf8Boundary(const std::string& text, std::size_t at) {
  while (at > 0 && at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
  // Bytes of the form 10xxxxxx continue a character, so the cut steps back to the byte that starts
  // it. In "aé" (bytes 61 C3 A9) a cut at 2 moves to 1. A cut at or past the end is returned
  // unchanged.
  return at;
}

// Lines of at most `perLine` bytes, broken at spaces and kept line breaks; a
// word longer than a line (a sentence of a script without spaces) runs on
// over as many lines as it takes, cut between characters.
std::vector<std::string> wrapWords(const std::string& text, std::size_t perLine) {
  std::vector<std::string> lines;
  std::string line;
  std::size_t start = 0;
  // The bound is inclusive so that an empty text, or one ending in a space, takes a last pass with
  // an empty word; start then becomes size + 1 and the loop ends. Empty words add nothing, so runs
  // of spaces shrink to one. With perLine 7, "one two three" gives "one two" (3 + 1 + 3 fits
  // exactly) and "three".
  while (start <= text.size()) {
    std::size_t end = text.find_first_of(" \n", start);
    if (end == std::string::npos) end = text.size();
    std::string word = text.substr(start, end - start);
    if (!line.empty() && line.size() + 1 + word.size() > perLine) {
      lines.push_back(line);
      line.clear();
    }
    while (word.size() > perLine) {
      // At least one byte is always removed. Were perLine smaller than the first character, the
      // boundary would fall back to 0 and the loop would never end.
      const std::size_t cut = std::max<std::size_t>(1, utf8Boundary(word, perLine));
      lines.push_back(word.substr(0, cut));
      word.erase(0, cut);
    }
    if (!word.empty()) line += (line.empty() ? "" : " ") + word;
    // A line break pushes the line even when it is empty, which is how blank lines between
    // paragraphs survive.
    if (end < text.size() && text[end] == '\n') {
      lines.push_back(line);
      line.clear();
    }
    start = end + 1;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// Estimates how much text fits by taking an average character as 0.52 of the font size: 300 pixels
// at size 12 give 300 / 6.24, so 48. The floor of 8 keeps very narrow or negative widths usable.
// wrapWords() counts bytes against this figure, so text with multi-byte characters breaks earlier
// than its look would require.
std::size_t charsFor(double width, double size) {
  return static_cast<std::size_t>(std::max(8.0, width / (size * 0.52)));
}

// The reward tiles that fit side by side in `width`; never fewer than one.
std::size_t rewardChipsPerRow(double width) {
  // The last tile needs no gap after it, so one gap is added to the width before dividing. For 200
  // pixels, 206 / 40 gives 5 tiles, which take 5 * 34 + 4 * 6 = 194.
  return static_cast<std::size_t>(std::max(1.0, std::floor((width + kChipGap) / (kChip + kChipGap))));
}

}  // namespace

bool questBoardCompact(const engine::Rect& view) {
  return view.right - view.left < QuestBoardView::kWidth;
}

// Centres the board in the view. A compact view gets fixed shares of both sides; otherwise the
// width is kWidth and only the height yields, to 96% of a low view. A view exactly kWidth wide
// still counts as wide, so there the board touches both sides.
engine::Rect placeQuestBoard(const engine::Rect& view) {
  const double vw = view.right - view.left;
  const double vh = view.bottom - view.top;
  const bool compact = questBoardCompact(view);
  const double w = compact ? vw * 0.94 : QuestBoardView::kWidth;
  const double h = compact ? vh * 0.88 : std::min(QuestBoardView::kHeight, vh * 0.96);
  return engine::Rect::fromLTWH(view.left + (vw - w) / 2, view.top + (vh - h) / 2, w, h);
}

QuestBoardView::QuestBoardView(QuestBoardState& board, Ports ports) : _board(board), _ports(std::move(ports)) {}

void QuestBoardView::update(double dt) {
  // The clock only drives the portrait animations. Wrapping it each hour keeps the value small,
  // and a zero or negative step leaves it alone.
  if (dt > 0) _seconds = std::fmod(_seconds + dt, 3600.0);
}

bool QuestBoardView::containsLocalPoint(engine::Vector2 point) const {
  (void)point;
  // The scrim covers the view: a click beside the board never walks the hero.
  return !_box.isEmpty() && _ports.shown && _ports.shown();
}

// Hands out text objects in the order they are asked for. render() sets both counters back to
// zero, so the same request on the next frame usually meets the same object, and the pools grow
// only when a frame needs more than any before it. The pools are deques because adding at the end
// leaves references already handed out valid.
HudText& QuestBoardView::text(double size, bool bold) {
  // Weight is fixed at a text's making, so bold and plain texts keep pools
  // of their own: a slot made bold for a title never draws a plain line.
  std::deque<HudText>& pool = bold ? _boldTexts : _texts;
  std::size_t& next = bold ? _nextBold : _nextText;
  if (next >= pool.size()) pool.emplace_back(size, bold, false, HudTextFace::panel);
  HudText& t = pool[next++];
  t.setSize(size);
  return t;
}

void QuestBoardView::paintText(engine::Canvas& canvas, const std::string& shown, double size, bool bold,
                               std::uint32_t argb, engine::Vector2 at, std::optional<double> maxWidth) {
  // Returning before text() means an empty string uses up no pool slot.
  if (shown.empty()) return;
  HudText& t = text(size, bold);
  t.set(shown, argb);
  t.paintWithin(canvas, at, maxWidth);
}

// Returns the height it used, which callers add to their own y; an empty text uses none. maxLines
// must be at least 1, because the ellipsis goes on the last line that is kept.
double QuestBoardView::paintWrapped(engine::Canvas& canvas, const std::string& shown, double size, std::uint32_t argb,
                                    engine::Vector2 at, double width, std::size_t maxLines) {
  std::vector<std::string> lines = wrapWords(shown, charsFor(width, size));
  if (lines.size() > maxLines) {
    lines.resize(maxLines);
    lines.back() += "…";
  }
  const double lineHeight = size * 1.3;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    paintText(canvas, lines[i], size, false, argb, engine::Vector2(at.x, at.y + lineHeight * static_cast<double>(i)),
              width);
  }
  return lineHeight * static_cast<double>(lines.size());
}

// Predicts what paintContractCard() will use, step by step and in the same order, so that render()
// can tell whether a card fits before drawing it. Any line, gap or limit changed there must be
// changed here too, or content will run under the next card or leave a hole.
double QuestBoardView::contractCardHeight(const ContractCard& card, double width, bool compact) const {
  // The same span as right - left in the painting. A wide card of 700 pixels with a portrait
  // leaves 700 - 20 - 126 - 62 = 492 for text.
  const double textWidth = width - 2 * 10 - (compact ? 0 : kActionColumn + 10) -
                           (card.portraitClassName.empty() && !card.portraitItemId ? 0 : kPortrait + 10);
  double h = 10 + 20 + 20;
  if (!card.description.empty()) {
    const auto lines = std::min<std::size_t>(6, wrapWords(phrase(card.description), charsFor(textWidth, 12)).size());
    h += 12 * 1.3 * static_cast<double>(lines) + 2;
  }
  if (card.showsObjective) {
    h += 18 + 6;
    if (card.status == DezoduContractStatus::hunting) h += 15 * static_cast<double>(card.loreLines.size());
  }
  if (!card.rewardLabel.empty()) {
    if (!card.rewardChips.empty()) {
      const double rows = std::ceil(static_cast<double>(card.rewardChips.size()) /
                                    static_cast<double>(rewardChipsPerRow(textWidth)));
      // Rows of tiles with a gap between them but none after the last, then 4 pixels before the
      // label. Seven tiles at five to a row make two rows: 68 + 6 + 4 = 78.
      h += rows * kChip + (rows - 1) * kChipGap + 4;
    }
    const auto lines = std::min<std::size_t>(2, wrapWords(card.rewardLabel, charsFor(textWidth, 11)).size());
    h += 11 * 1.3 * static_cast<double>(lines) + 2;
  }
  // On a compact card the action button sits below the text, so its height (40 at most) and a
  // little air are added here.
  if (compact) h += 44;
  h += 10;
  // A wide card with little text still has to hold the 52 pixel portrait with 10 pixels above and
  // below it. A compact card needs no floor, since heading, title, button and margins already come
  // to 94.
  return std::max(h, compact ? 0.0 : kPortrait + 20);
}

// Draws one card from the top down with a running y, and records the button as a click target at
// the end. The box must have the height contractCardHeight() gave for the same width and compact
// flag, because the button is placed from the box's bottom or middle and not from y.
void QuestBoardView::paintContractCard(engine::Canvas& canvas, const ContractCard& card, const engine::Rect& box,
                                       bool compact) {
  // The giver's next story step stands out in orange.
  if (card.isStoryQuest) {
    canvas.drawRect(engine::Rect::fromLTRB(box.left - 4, box.top - 4, box.right + 4, box.bottom + 4),
                    engine::fillOf(kStory, 0.12));
    canvas.drawRect(engine::Rect::fromLTRB(box.left - 1, box.top - 1, box.right + 1, box.bottom + 1),
                    engine::strokeOf(kStory, 2));
  }
  if (card.status == DezoduContractStatus::ready) {
    frame(canvas, box, kCell, 1, kBorder, 1);
    canvas.drawRect(box, engine::fillOf(kQuestBoardGold, 0.18));
    canvas.drawRect(box, engine::strokeOf(kQuestBoardLight, 1.5));
  } else if (card.status == DezoduContractStatus::hunting) {
    frame(canvas, box, kCell, 1, kBorder, 1);
    canvas.drawRect(box, engine::fillOf(kQuestBoardGold, 0.10));
    canvas.drawRect(box, engine::strokeOf(kQuestBoardLight, 1.5));
  } else {
    frame(canvas, box, kCell, 1, kBorder, 1);
  }
  double left = box.left + 10;
  // On a wide card the text stops short of the action column; on a compact one it may use the full
  // width, as the button lies beneath it.
  const double right = compact ? box.right - 10 : box.right - 10 - kActionColumn - 10;
  // Portrait: the hunted creature, or the item a collection asks for.
  if (!card.portraitClassName.empty() || card.portraitItemId) {
    const engine::Rect p = engine::Rect::fromLTWH(left, box.top + 10, kPortrait, kPortrait);
    frame(canvas, p, kScrim, 0.8, kBorder, 1);
    if (!card.portraitClassName.empty()) {
      // A fresh animation is built every frame and moved forward by the shared clock, so no state
      // is kept for each card and all portraits run on the same time.
      CreaturePortraitAnimation preview =
          CreaturePortraitAnimation::ofClassName(card.portraitClassName, kPortraitScale);
      preview.advance(_seconds);
      (void)preview.paint(canvas, p);
    } else if (const engine::Image* icon = itemIcon(*card.portraitItemId)) {
      const engine::Rect dst = engine::Rect::fromLTWH(p.left + 8, p.top + 8, 36, 36);
      engine::Paint plain;
      plain.isAntiAlias = false;
      canvas.drawImageRect(*icon, icon->getBoundingRect(), dst, plain);
    }
    left += kPortrait + 10;
  }
  double y = box.top + 10;
  // Heading: the status chip, then what kind of quest it is.
  {
    const std::string word = phrase(contractStatusLabel(card.status));
    HudText& t = text(11, true);
    const bool ready = card.status == DezoduContractStatus::ready;
    // The text is set before the chip is laid out, because the chip's width is the measured word
    // plus 6 pixels on each side.
    t.set(word, ready ? 0xFF1A140C : kQuestBoardLight);
    const engine::Rect chip = engine::Rect::fromLTWH(left, y, t.width() + 12, 17);
    frame(canvas, chip, ready ? kGoldText : kDark, 1, ready ? kQuestBoardGold : kBorder, 1);
    t.paint(canvas, engine::Vector2(left + 6, y + 1));
    double x = chip.right + 8;
    for (const std::string& w : card.headingWords) {
      HudText& h = text(11, false);
      // The comparison uses the raw word, before phrase() turns it into display text, so the
      // colour does not depend on what is shown.
      h.set(phrase(w), w == "Story" ? kStory : kQuestBoardMuted);
      h.paint(canvas, engine::Vector2(x, y + 1));
      x += h.width() + 8;
    }
    y += 20;
  }
  paintText(canvas, phrase(card.title), 15, true, kQuestBoardText, engine::Vector2(left, y), right - left);
  y += 20;
  if (!card.description.empty()) {
    y += paintWrapped(canvas, phrase(card.description), 12, kQuestBoardLight, engine::Vector2(left, y), right - left, 6) + 2;
  }
  if (card.showsObjective) {
    paintText(canvas, phrase(card.objectiveLabel), 12, true, kGoldText, engine::Vector2(left, y), right - left);
    y += 18;
    const engine::Rect bar = engine::Rect::fromLTWH(left, y, right - left, 3);
    canvas.drawRect(bar, engine::fillOf(kDark));
    // Clamping keeps the fill inside its track: on a bar 400 wide, progress 0.25 fills 100 pixels
    // and 1.5 fills 400.
    canvas.drawRect(engine::Rect::fromLTWH(left, y, (right - left) * std::clamp(card.progress, 0.0, 1.0), 3),
                    engine::fillOf(kQuestBoardGold));
    y += 6;
    if (card.status == DezoduContractStatus::hunting) {
      for (const std::string& line : card.loreLines) {
        paintText(canvas, line, 11, false, kLore, engine::Vector2(left + 6, y), right - left - 6);
        y += 15;
      }
    }
  }
  if (!card.rewardLabel.empty()) {
    if (!card.rewardChips.empty()) {
      // A wrapping row: a tile that would pass the right edge starts the next row.
      double x = left;
      for (const RewardIconChip& chip : card.rewardChips) {
        // The x > left test lets the first tile of a row be drawn even where the column is
        // narrower than a tile, matching the minimum of one in rewardChipsPerRow(). Without it
        // such a column would skip a row before its first tile.
        if (x > left && x + kChip > right) {
          x = left;
          y += kChip + kChipGap;
        }
        const engine::Rect tile = engine::Rect::fromLTWH(x, y, kChip, kChip);
        frame(canvas, tile, kScrim, 0.9, kBorder, 1);
        const engine::Rect inner = engine::Rect::fromLTWH(x + 5, y + 5, 24, 24);
        if (chip.itemClassId) {
          if (const engine::Image* icon = itemIcon(*chip.itemClassId)) {
            engine::Paint paint;
            paint.isAntiAlias = false;
            paint.color = engine::Color::white().withAlpha(chip.opacity);
            // A faded icon is drawn into a layer that is then blended at the chip's opacity; a
            // fully opaque one skips that cost. The restore below carries the same test so that
            // the canvas stack stays balanced.
            if (chip.opacity < 1) canvas.saveLayer(inner, paint);
            engine::Paint plain;
            plain.isAntiAlias = false;
            canvas.drawImageRect(*icon, icon->getBoundingRect(), inner, plain);
            if (chip.opacity < 1) canvas.restore();
          }
        } else {
          // Rewards without an item id have no picture and show their short text, centred in the
          // tile.
          HudText& t = text(12, true);
          t.set(phrase(chip.iconText), kGoldText);
          t.paint(canvas, engine::Vector2(x + (kChip - t.width()) / 2, y + (kChip - t.height()) / 2));
        }
        if (chip.isRandom) {
          HudText& t = text(9, true);
          t.set("?", kGoldText);
          t.paint(canvas, engine::Vector2(tile.right - t.width() - 2, tile.bottom - t.height()));
        }
        if (chip.count) {
          HudText& t = text(10, true);
          t.set(std::to_string(*chip.count), 0xFFFFFFFF);
          t.paint(canvas, engine::Vector2(tile.right - t.width() - 3, tile.bottom - t.height() - 1));
        }
        x += kChip + kChipGap;
      }
      y += kChip + 4;
    }
    y += paintWrapped(canvas, card.rewardLabel, 11, kQuestBoardLight, engine::Vector2(left, y), right - left, 2) + 2;
  }
  // The action: at the right, or under everything on a narrow screen.
  const ContractAction& a = card.action;
  const double bh = a.accent ? 40 : 36;
  const engine::Rect button =
      compact ? engine::Rect::fromLTWH(box.left + 10, box.bottom - 10 - bh, box.right - box.left - 20, bh)
              : engine::Rect::fromLTWH(box.right - 10 - kActionColumn, box.top + (box.bottom - box.top - bh) / 2,
                                       kActionColumn, bh);
  // Gold marks a main action that can be taken now. An enabled button without accent keeps the
  // dark fill with bright text, and a disabled one is dark with muted text.
  const bool gold = a.accent && a.enabled;
  frame(canvas, button, gold ? kQuestBoardGold : kDark, gold ? 0.85 : 1, gold ? kGoldText : kBorder, 1);
  HudText& label = text(13, true);
  label.set(phrase(a.label), gold ? 0xFF1A140C : (a.enabled ? kQuestBoardText : kQuestBoardMuted));
  label.paint(canvas, engine::Vector2(button.left + (button.right - button.left - label.width()) / 2,
                                      button.top + (bh - label.height()) / 2));
  if (!a.enabled && !a.tooltip.empty() && a.kind == ContractAction::Kind::accept) {
    // Why it cannot be taken, under the button rather than in a hover tip.
    HudText& why = text(10, false);
    why.set(phrase(a.tooltip), kQuestBoardMuted);
    const double ww = std::min(why.width(), compact ? box.right - box.left - 20 : kActionColumn + 10);
    why.paintWithin(canvas, engine::Vector2(button.right - ww, button.bottom + 2), ww);
  }
  // Only the button takes clicks, not the whole card. A disabled one is recorded too and turned
  // away in activate(). The pane value is a filler, since run() reads it for pane targets alone.
  _targets.push_back(Target{Target::Kind::action, button, BoardPane::tasks, card.questId, a.enabled});
}

void QuestBoardView::paintActivityCard(engine::Canvas& canvas, const ActivityCard& card, const engine::Rect& box,
                                       bool compact) {
  frame(canvas, box, kCell, 1, kBorder, 1);
  const double left = box.left + 10;
  const double right = compact ? box.right - 10 : box.right - 20 - kActivityColumn;
  double y = box.top + 10;
  paintText(canvas, phrase(card.title), 15, true, kQuestBoardText, engine::Vector2(left, y), right - left);
  y += 20;
  if (!card.description.empty()) {
    y += paintWrapped(canvas, phrase(card.description), 12, kQuestBoardLight, engine::Vector2(left, y), right - left, 3);
  }
  if (card.requirement) paintText(canvas, *card.requirement, 11, false, kLore, engine::Vector2(left, y), right - left);
  const engine::Rect button =
      compact ? engine::Rect::fromLTWH(left, box.bottom - 54, box.right - box.left - 20, 44)
              : engine::Rect::fromLTWH(box.right - 10 - kActivityColumn, box.top + (box.bottom - box.top - 44) / 2,
                                       kActivityColumn, 44);
  frame(canvas, button, card.enabled ? kQuestBoardGold : kDark, card.enabled ? 0.85 : 1, card.enabled ? kGoldText : kBorder, 1);
  HudText& label = text(13, true);
  label.set(phrase(card.buttonLabel), card.enabled ? 0xFF1A140C : kQuestBoardMuted);
  label.paintWithin(canvas,
                    engine::Vector2(button.left + std::max(4.0, (button.right - button.left - label.width()) / 2),
                                    button.top + (44 - label.height()) / 2),
                    button.right - button.left - 8);
  _targets.push_back(Target{Target::Kind::activity, button, BoardPane::activities, card.classId, card.enabled});
}

void QuestBoardView::render(engine::Canvas& canvas) {
  // Cleared before the visibility test, so a hidden board leaves no box and no targets behind and
  // neither clicks nor scrolling can reach it.
  _box = engine::Rect{};
  _targets.clear();
  _cards.clear();
  _nextText = 0;
  _nextBold = 0;
  if (!_ports.shown || !_ports.shown() || !_ports.viewRect) {
    _shownLastFrame = false;
    return;
  }
  const engine::Rect view = _ports.viewRect();
  if (view.right - view.left <= 0 || view.bottom - view.top <= 0) return;
  // Each opening lays the board out afresh, from its first contract.
  if (!_shownLastFrame || _scrolledPane != _board.pane() || _scrolledGiver != _board.giverNpcId()) {
    _shownLastFrame = true;
    _firstCard = 0;
    _scrolledPane = _board.pane();
    _scrolledGiver = _board.giverNpcId();
  }
  const bool compact = questBoardCompact(view);
  // The scrim has to be the first target added: targetAt() searches from the back, so everything
  // added later is asked before it.
  _targets.push_back(Target{Target::Kind::scrim, view});
  canvas.drawRect(view, engine::fillOf(kScrim, 0.55));
  const engine::Rect box = placeQuestBoard(view);
  _box = box;
  frame(canvas, box, kQuestBoardSurface, 0.97, kBorder, 1.5);

  // Header: the giver and its title, and the close control.
  const engine::Rect header = engine::Rect::fromLTWH(box.left, box.top, box.right - box.left, 50);
  canvas.drawRect(header, engine::fillOf(kQuestBoardHeaderStrip));
  // The giver the manager stands for: Dezodu's entry, name and title alike,
  // for an id the catalog lacks.
  const sim::NpcCatalogEntry* giver = _board.manager().giver();
  paintText(canvas, _board.giverName(), 17, true, kGoldText, engine::Vector2(box.left + kPad, box.top + 7),
            box.right - box.left - 80);
  if (giver != nullptr && !giver->title.empty()) {
    paintText(canvas, phrase(std::string(giver->title)), 11, false, kQuestBoardLight,
              engine::Vector2(box.left + kPad, box.top + 29), box.right - box.left - 80);
  }
  const engine::Rect closeBox = engine::Rect::fromLTWH(box.right - 40, box.top + 9, 30, 30);
  frame(canvas, closeBox, kDark, 1, kBorder, 1);
  {
    // A drawn cross, 16 pixels: a letter would pass through the display
    // text's plain forms and come out as a small "x".
    const engine::Paint cross = engine::strokeOf(kQuestBoardText, 2);
    const double cx = closeBox.left + 15;
    const double cy = closeBox.top + 15;
    canvas.drawLine(engine::Vector2(cx - 5.5, cy - 5.5), engine::Vector2(cx + 5.5, cy + 5.5), cross);
    canvas.drawLine(engine::Vector2(cx + 5.5, cy - 5.5), engine::Vector2(cx - 5.5, cy + 5.5), cross);
  }
  _targets.push_back(Target{Target::Kind::close, closeBox});

  // Pane chips, then the chronicle's.
  double y = header.bottom + 8;
  // Four equal chips share the width left by two margins and three gaps. A box 600 wide gives (600
  // - 28 - 24) / 4 = 137 each.
  const double chipWidth = (box.right - box.left - 2 * kPad - 3 * 8) / 4;
  const bool storyHere = _board.storyQuestHere() != nullptr;
  for (int i = 0; i < 4; ++i) {
    const engine::Rect chip =
        engine::Rect::fromLTWH(box.left + kPad + (chipWidth + 8) * i, y, chipWidth, kPaneBarHeight - 6);
    const bool isPane = i < 3;
    // The index doubles as the BoardPane value, so the order of that enum sets the order of the
    // chips. The fourth chip is no pane: it is never shown as selected, and its pane value is a
    // filler.
    const BoardPane pane = isPane ? static_cast<BoardPane>(i) : BoardPane::tasks;
    const bool selected = isPane && pane == _board.pane();
    frame(canvas, chip, selected ? kQuestBoardGold : kDark, selected ? 0.3 : 1, selected ? kGoldText : kBorder,
          selected ? 1.5 : 1);
    // The story's chip carries the story's icon beside its orange outline:
    // the outline alone read as a second selected chip.
    const bool storyChip = isPane && pane == BoardPane::quests && storyHere;
    if (storyChip) canvas.drawRect(chip, engine::strokeOf(kStory, 2));
    HudText& t = text(13, true);
    const std::string label = phrase(isPane ? boardPaneLabel(pane) : "Chronicle");
    t.set(storyChip ? "\u25C6 " + label : label, selected ? kGoldText : kQuestBoardText);
    t.paint(canvas, engine::Vector2(chip.left + (chipWidth - t.width()) / 2,
                                    chip.top + (chip.bottom - chip.top - t.height()) / 2));
    _targets.push_back(Target{isPane ? Target::Kind::pane : Target::Kind::chronicle, chip, pane});
  }
  y += kPaneBarHeight;

  // The pointer line takes 20 pixels from the list only when there is something to point to.
  if (const std::string elsewhere = _board.storyPointer(); !elsewhere.empty()) {
    paintText(canvas, "\u25C6 " + elsewhere, 12, false, kStory, engine::Vector2(box.left + kPad, y),
              box.right - box.left - 2 * kPad);
    y += 20;
  }

  const double listLeft = box.left + kPad;
  // Keeps a column free for the scroll arrows, which are 18 wide, with 4 pixels between them and
  // the cards.
  const double listRight = box.right - kPad - 22;
  const double footer = 22;
  const std::optional<std::string> message = _board.message();
  // A message takes its line from the bottom of the list, so fewer cards may fit while one is
  // shown.
  const double listBottom = box.bottom - footer - (message ? 22 : 0);
  std::size_t count = 0;
  std::size_t drawn = 0;
  if (_board.pane() == BoardPane::activities) {
    paintText(canvas, phrase("Private hunts {name} can send you on.", {{"name", _board.giverName()}}), 12, false,
              kQuestBoardLight, engine::Vector2(listLeft, y), listRight - listLeft);
    y += 18;
    if (const double cd = _board.activityCooldownRemaining(); cd > 0) {
      paintText(canvas, phrase("Next activity in {time}.", {{"time", sim::AccountPlayCooldown::formatRemaining(cd)}}),
                12, false, kGoldText, engine::Vector2(listLeft, y), listRight - listLeft);
      y += 18;
    }
    paintText(canvas, phrase("Activities"), 13, true, kQuestBoardGold, engine::Vector2(listLeft, y));
    y += 22;
    const std::vector<ActivityCard> cards = _board.activityCards();
    count = cards.size();
    // The list can shrink between frames, so the index is pulled back to the last card: with
    // _firstCard at 4 and three cards left it becomes 2. An empty list gives 0, which also avoids
    // count - 1 wrapping round.
    _firstCard = std::min(_firstCard, count == 0 ? 0 : count - 1);
    if (cards.empty()) {
      paintText(canvas, phrase("No activities available."), 13, false, kQuestBoardMuted,
                engine::Vector2(listLeft + (listRight - listLeft) / 2 - 80, y + 20));
    }
    for (std::size_t i = _firstCard; i < cards.size(); ++i) {
      const double h = compact ? 130 : 92;
      // The first card is drawn even when it is too tall for the list; otherwise the list would
      // stay blank at that position.
      if (y + h > listBottom && drawn > 0) break;
      const engine::Rect card = engine::Rect::fromLTWH(listLeft, y, listRight - listLeft, h);
      paintActivityCard(canvas, cards[i], card, compact);
      _cards.emplace_back(cards[i].classId, card);
      y += h + kCardGap;
      ++drawn;
    }
  } else {
    paintText(canvas, phrase("Contracts for those who would become Hunters."), 12, false, kQuestBoardLight,
              engine::Vector2(listLeft, y), listRight - listLeft);
    y += 18;
    paintText(canvas, phrase("Contracts"), 13, true, kQuestBoardGold, engine::Vector2(listLeft, y));
    y += 22;
    const std::vector<ContractCard> cards = _board.contractCards(_board.pane(), &itemHasIcon);
    count = cards.size();
    _firstCard = std::min(_firstCard, count == 0 ? 0 : count - 1);
    if (cards.empty()) {
      paintText(canvas, phrase(_board.pane() == BoardPane::tasks ? "No tasks posted." : "No quests posted."), 13, false,
                kQuestBoardMuted, engine::Vector2(listLeft + (listRight - listLeft) / 2 - 60, y + 20));
    }
    for (std::size_t i = _firstCard; i < cards.size(); ++i) {
      const double h = contractCardHeight(cards[i], listRight - listLeft, compact);
      if (y + h > listBottom && drawn > 0) break;
      const engine::Rect card = engine::Rect::fromLTWH(listLeft, y, listRight - listLeft, h);
      canvas.save();
      // The top of the clip lies 6 pixels above the card, so that the story glow, 4 pixels outside
      // the box, is not cut. The bottom keeps a card taller than the list from painting over the
      // message and footer.
      canvas.clipRect(engine::Rect::fromLTRB(box.left, card.top - 6, box.right, listBottom));
      paintContractCard(canvas, cards[i], card, compact);
      canvas.restore();
      _cards.emplace_back(cards[i].questId, card);
      y += h + kCardGap;
      ++drawn;
    }
  }
  // The list scrolls a card at a time by the arrows at its right.
  const double arrowsLeft = box.right - kPad - 18;
  const double listTop = header.bottom + 8 + kPaneBarHeight;
  if (_firstCard > 0) {
    const engine::Rect up = engine::Rect::fromLTWH(arrowsLeft, listTop, 18, 30);
    frame(canvas, up, kDark, 1, kBorder, 1);
    paintText(canvas, "▲", 11, true, kQuestBoardText, engine::Vector2(up.left + 3, up.top + 8));
    _targets.push_back(Target{Target::Kind::scrollUp, up});
  }
  // Shown while cards remain below the last one drawn: starting at 2 with 3 drawn out of 6, 5 < 6
  // shows the arrow. Since the arrows are targets only when there is somewhere to go, scrolling
  // stops at both ends without further checks.
  if (_firstCard + drawn < count) {
    const engine::Rect down = engine::Rect::fromLTWH(arrowsLeft, listBottom - 30, 18, 30);
    frame(canvas, down, kDark, 1, kBorder, 1);
    paintText(canvas, "▼", 11, true, kQuestBoardText, engine::Vector2(down.left + 3, down.top + 8));
    _targets.push_back(Target{Target::Kind::scrollDown, down});
  }
  if (message) {
    paintText(canvas, *message, 13, true, kGoldText, engine::Vector2(listLeft, listBottom + 2), listRight - listLeft);
  }
  paintText(canvas, phrase("Click a button   1-9 pick   Tab pane   J chronicle   Esc leave"), 11, false, kQuestBoardMuted,
            engine::Vector2(listLeft, box.bottom - footer + 3), listRight - listLeft);
}

const QuestBoardView::Target* QuestBoardView::targetAt(engine::Vector2 point) const {
  // The last drawn lies on top; the scrim, drawn first, answers last.
  for (auto it = _targets.rbegin(); it != _targets.rend(); ++it) {
    if (it->kind == Target::Kind::scrim) {
      // The scrim answers only outside the board. A click on an empty part of the board finds no
      // target, so it does not close the window.
      if (!_box.contains(point)) return &*it;
      continue;
    }
    if (it->box.contains(point)) return &*it;
  }
  return nullptr;
}

// Remembers the pressed target by its place in the list, because render() refills the list every
// frame and a pointer into it would not last from press to release.
void QuestBoardView::onTapDown(engine::TapDownEvent& event) {
  const Target* t = targetAt(event.localPosition());
  _pressed = t == nullptr ? std::nullopt : std::optional<std::size_t>(static_cast<std::size_t>(t - _targets.data()));
}

void QuestBoardView::onTapUp(engine::TapUpEvent& event) {
  // The press is used up whatever happens next, so a release elsewhere cancels it. An action runs
  // only when press and release give the same index.
  const std::optional<std::size_t> pressed = std::exchange(_pressed, std::nullopt);
  const Target* t = targetAt(event.localPosition());
  if (!pressed || t == nullptr || static_cast<std::size_t>(t - _targets.data()) != *pressed) return;
  // A copy is passed on, so the action does not depend on _targets staying unchanged while it
  // runs.
  const Target copy = *t;
  (void)activate(copy);
}

// The common gate for clicks and scroll steps. Scrolling is dealt with here, without the click
// sound; the rest goes through run(). The result tells whether something was done.
bool QuestBoardView::activate(const Target& target) {
  if (!target.enabled) return false;
  if (target.kind == Target::Kind::scrollUp || target.kind == Target::Kind::scrollDown) {
    if (target.kind == Target::Kind::scrollDown) {
      ++_firstCard;
    } else if (_firstCard > 0) {
      --_firstCard;
    }
    return true;
  }
  bool done = false;
  // withClick() returns a callable that is invoked at once, so the lambda can fill the local
  // variable by reference before it is returned.
  GameSfx::withClick([&] { done = run(target); })();
  return done;
}

// Moves one card for each call, by the sign of step alone, and works by pressing the arrow drawn
// in that direction. Where that arrow is absent nothing moves, but the result is still true
// because the point was over the board. A step of 0 is likewise accepted without moving.
bool QuestBoardView::scrollAt(engine::Vector2 point, int step) {
  if (_box.isEmpty() || !_box.contains(point)) return false;
  const Target::Kind way = step > 0 ? Target::Kind::scrollDown : Target::Kind::scrollUp;
  for (const Target& t : _targets) {
    if (step != 0 && t.kind == way) {
      const Target copy = t;
      (void)activate(copy);
      break;
    }
  }
  return true;
}

bool QuestBoardView::run(const Target& target) {
  switch (target.kind) {
    case Target::Kind::scrim:
    case Target::Kind::close:
      if (_ports.close) _ports.close();
      return true;
    case Target::Kind::pane:
      _board.setPane(target.pane);
      return true;
    case Target::Kind::chronicle:
      if (_ports.openChronicle) _ports.openChronicle();
      return true;
    case Target::Kind::action: {
      const sim::QuestBalanceEntry* quest = sim::QuestCatalog::questById(target.id);
      if (quest == nullptr) return false;
      // The status is read again at the moment of the click, so the action follows the contract's
      // present state and not the label that was painted.
      switch (_board.status(*quest)) {
        case DezoduContractStatus::available:
          return _board.accept(target.id);
        case DezoduContractStatus::hunting:
          return _board.cancel(target.id);
        case DezoduContractStatus::ready:
          return _board.complete(target.id);
        case DezoduContractStatus::completed:
          return false;
      }
      return false;
    }
    case Target::Kind::activity:
      // The activity is looked up afresh by id; one that has left the board's list since it was
      // drawn gives false.
      for (const sim::StoryDungeon* a : _board.activities()) {
        if (a->classId == target.id) return _board.openStoryActivity(*a);
      }
      return false;
    // activate() handles these before run() is called; the cases are here to complete the switch.
    case Target::Kind::scrollUp:
    case Target::Kind::scrollDown:
      return false;
  }
  return false;
}

}  // namespace quill::client
