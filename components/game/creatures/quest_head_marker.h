#pragma once
// The glyphs over NPCs: an exclamation mark over one with a quest the hero
// can take, a question mark over a forge master (and over the city's Holy
// Forge) while a forge quest waits. Tiny pixel sprites from text patterns
// with a one-pixel dark outline and a three-step pulse that lifts the glyph a
// pixel at its brightest.
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math/vector2.h"

namespace quill::engine {
class Canvas;
}
namespace quill::sim {
class HeadlessDungeonState;
class HeadlessActor;
}  // namespace quill::sim

namespace quill::client {

enum class QuestHeadGlyph { offer, forge };

// One glyph: unit squares in sprite pixels, the pattern inside a one-pixel border.
class QuestGlyphSprite {
 public:
  struct Square {
    int x = 0;
    int y = 0;
    bool operator==(const Square&) const = default;
  };
  QuestGlyphSprite(const std::vector<std::string_view>& rows, std::vector<std::uint32_t> palette,
                   std::uint32_t highlight, std::uint32_t outline = 0xFF120A08);
  // Outline first, then the body in the step's colour, then the highlight,
  // which lights up only above step 0 (it takes the body's colour there).
  void paint(engine::Canvas& canvas, int step, double left, double top) const;

  [[nodiscard]] int width() const { return _width; }
  [[nodiscard]] int height() const { return _height; }
  [[nodiscard]] const std::vector<std::uint32_t>& palette() const { return _palette; }
  [[nodiscard]] const std::vector<Square>& outline() const { return _outline; }
  [[nodiscard]] const std::vector<Square>& body() const { return _body; }
  [[nodiscard]] const std::vector<Square>& highlight() const { return _highlight; }

 private:
  std::vector<std::uint32_t> _palette;
  std::uint32_t _highlightArgb;
  std::uint32_t _outlineArgb;
  int _width = 0;
  int _height = 0;
  std::vector<Square> _outline;
  std::vector<Square> _body;
  std::vector<Square> _highlight;
};

class QuestHeadMarker {
 public:
  // Over an actor whose tile corner the canvas is at: centred on x 8, its
  // bottom at y -10.
  static void paint(engine::Canvas& canvas, QuestHeadGlyph glyph, double clockSeconds);
  // At any point: centred on `centreX` with its bottom at `bottomY`.
  static void paintAt(engine::Canvas& canvas, QuestHeadGlyph glyph, double clockSeconds, double bottomY,
                      double centreX);
  // floor((sin(2 pi t) / 2 + 1/2) n), held to 0 .. n - 1: one pulse a second.
  [[nodiscard]] static int pulseStep(int steps, double clockSeconds);
  [[nodiscard]] static const QuestGlyphSprite& sprite(QuestHeadGlyph glyph);
};

// Where the city's Holy Forge glyph stands while a forge quest waits.
inline constexpr double kHolyForgeGlyphX = 1456;
inline constexpr double kHolyForgeGlyphY = 1518;

// Whose quests count for an offer: the mark over a giver's head follows the
// main story board alone and waits while a story quest of that giver is
// taken; the map's pins count every board and hold no giver back.
enum class QuestOffers { mainStoryOnly, everyBoard };
// The NPCs that have a quest the hero could take now: it gives it, the hero
// is of its level and flags, has neither taken nor (unless it repeats)
// finished it, and what it follows is done.
[[nodiscard]] std::set<std::string> questOfferNpcIds(const sim::HeadlessDungeonState& world,
                                                     const sim::HeadlessActor& hero, QuestOffers offers);
// A forge quest waits: one the hero took asks for something made at the forge.
[[nodiscard]] bool forgeQuestPending(const sim::HeadlessActor& hero);
// The NPCs that serve the Holy Forge.
[[nodiscard]] const std::set<std::string>& forgeNpcIds();

}  // namespace quill::client
