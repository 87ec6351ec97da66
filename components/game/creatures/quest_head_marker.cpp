/*
 * Draws the pulsing pixel glyphs over NPCs and answers which NPCs should have one. A text pattern
 * is sorted once, when its sprite is built, into outline, body and highlight squares. For each
 * drawing, paintAt picks the sprite, turns the clock into a palette step and places the result, so
 * no animation state is kept. The functions at the end put their questions to the sim's quest and
 * NPC catalogues.
 */
#include "components/game/creatures/quest_head_marker.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/rendering/canvas.h"
#include "sim/npc/npc_catalog.h"
#include "sim/quests/quest_catalog.h"
#include "sim/quests/quest_log.h"
#include "sim/quests/quest_offers.h"
#include "sim/world/headless_actor.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::client {

QuestGlyphSprite::QuestGlyphSprite(const std::vector<std::string_view>& rows, std::vector<std::uint32_t> palette,
                                   std::uint32_t highlight, std::uint32_t outline)
    : _palette(std::move(palette)), _highlightArgb(highlight), _outlineArgb(outline) {
  const int rowCount = static_cast<int>(rows.size());
  // The first row sets the width, so no row should be longer; a shorter one reads as empty past
  // its end. The border adds two each way: the 2 by 7 offer pattern makes a 4 by 9 sprite.
  const int rowWidth = rows.empty() ? 0 : static_cast<int>(rows.front().size());
  _width = rowWidth + 2;
  _height = rowCount + 2;
  // Cells outside the pattern count as empty, which lets the neighbour search below step over the
  // edges without checks of its own.
  const auto on = [&](int c, int r) {
    return r >= 0 && r < rowCount && c >= 0 && c < static_cast<int>(rows[static_cast<std::size_t>(r)].size()) &&
           rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] != '.';
  };
  // The pattern with a border of one cell: outline where an empty cell
  // touches a filled one, diagonals included.
  for (int r = -1; r <= rowCount; ++r) {
    for (int c = -1; c <= rowWidth; ++c) {
      // Shifted by one so that the border's corner, at -1, becomes 0 and no square has a negative
      // place.
      const Square at{c + 1, r + 1};
      if (on(c, r)) {
        const char ch = rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
        (ch == '+' ? _highlight : _body).push_back(at);
        continue;
      }
      bool touches = false;
      for (int dr = -1; dr <= 1 && !touches; ++dr) {
        for (int dc = -1; dc <= 1 && !touches; ++dc) touches = (dr != 0 || dc != 0) && on(c + dc, r + dr);
      }
      if (touches) _outline.push_back(at);
    }
  }
}

void QuestGlyphSprite::paint(engine::Canvas& canvas, int step, double left, double top) const {
  // Also needed by the clamp below, whose upper bound would be -1 for an empty palette.
  if (_palette.empty()) return;
  const std::size_t s = static_cast<std::size_t>(std::clamp(step, 0, static_cast<int>(_palette.size()) - 1));
  engine::Paint outline, body, highlight;
  outline.isAntiAlias = body.isAntiAlias = highlight.isAntiAlias = false;
  outline.color = engine::Color::fromArgb32(_outlineArgb);
  body.color = engine::Color::fromArgb32(_palette[s]);
  highlight.color = engine::Color::fromArgb32(_highlightArgb);
  engine::CanvasSave save(canvas);
  canvas.translate(left, top);
  const auto fill = [&](const std::vector<Square>& squares, const engine::Paint& paint) {
    for (const Square& q : squares) canvas.drawRect(engine::Rect::fromLTWH(q.x, q.y, 1, 1), paint);
  };
  fill(_outline, outline);
  fill(_body, body);
  fill(_highlight, s > 0 ? highlight : body);
}

const QuestGlyphSprite& QuestHeadMarker::sprite(QuestHeadGlyph glyph) {
  // Built on first use and kept, so the returned reference stays valid. The number of palette
  // colours is also the number of pulse steps.
  static const QuestGlyphSprite offer({"+#", "+#", "+#", "+#", "..", "+#", "##"}, {0xFFE98F8B, 0xFFF4A6A0, 0xFFFDBDB4},
                                      0xFFFFE1DA, 0xFF2E0B0E);
  static const QuestGlyphSprite forge(
      {".++++.", "+#..##", "....##", "...+#.", "..+#..", "..+#..", "......", "..+#..", "..##.."},
      {0xFFD99A1E, 0xFFFFC93C, 0xFFFFDE73}, 0xFFFFF2B8);
  return glyph == QuestHeadGlyph::forge ? forge : offer;
}

int QuestHeadMarker::pulseStep(int steps, double clockSeconds) {
  if (steps <= 0) return 0;
  // With three steps, time 0 gives a wave of 0.5 and step 1, time 0.25 gives 1 and a raw 3 that is
  // held to 2, and time 0.75 gives step 0.
  const double wave = std::sin(2 * std::numbers::pi * clockSeconds / 1.0) * 0.5 + 0.5;
  const double raw = std::floor(wave * steps);
  // A clock that is not finite makes the sine NaN, and converting that to an integer is undefined,
  // so it is tested first and gives step 0.
  return std::isfinite(raw) ? std::clamp(static_cast<int>(raw), 0, steps - 1) : 0;
}

void QuestHeadMarker::paintAt(engine::Canvas& canvas, QuestHeadGlyph glyph, double clockSeconds, double bottomY,
                              double centreX) {
  const QuestGlyphSprite& s = sprite(glyph);
  const int n = static_cast<int>(s.palette().size());
  const int step = pulseStep(n, clockSeconds);
  const double lift = step == n - 1 ? 1 : 0;
  // Rounding keeps the unit squares on whole canvas units. The offer glyph centred on 8 with its
  // bottom at -10 starts at left 6 and top -19, or -20 on the brightest step.
  const double left = std::round(centreX - s.width() / 2.0);
  const double top = std::round(bottomY - s.height() - lift);
  s.paint(canvas, step, left, top);
}

void QuestHeadMarker::paint(engine::Canvas& canvas, QuestHeadGlyph glyph, double clockSeconds) {
  paintAt(canvas, glyph, clockSeconds, -10, 8);
}

std::set<std::string> questOfferNpcIds(const sim::HeadlessDungeonState& world, const sim::HeadlessActor& hero,
                                       QuestOffers offers) {
  // The level comes from the world, while the quest log and story flags come from the hero.
  return sim::npcIdsWithAvailableQuests(world.levelOf(hero), offers == QuestOffers::mainStoryOnly, hero.questLog,
                                        [&hero](std::string_view f) { return hero.storyFlag(f); });
}

bool forgeQuestPending(const sim::HeadlessActor& hero) {
  // The qualifier picks the sim's function, which takes a quest log, over this one, which takes
  // the hero.
  return sim::forgeQuestPending(hero.questLog);
}

const std::set<std::string>& forgeNpcIds() {
  // The catalogue is read once, on the first call, and the ids are copied into strings the set
  // owns.
  static const std::set<std::string> ids = [] {
    std::set<std::string> out;
    for (const sim::NpcCatalogEntry* e : sim::NpcCatalog::withCapability(sim::NpcCapability::holyForge)) {
      out.insert(std::string(e->id));
    }
    return out;
  }();
  return ids;
}

}  // namespace quill::client
