#pragma once
// The little pictures inside skill nodes, one per skill icon, drawn in code
// in a glyph square from -1 to 1 (y downwards) that the caller centres and
// scales. Curves are laid as fine polygons; holes (the eye, the ghost's
// eyes, the skull's sockets, the crescent) are cut out of the glyph alone,
// so whatever lies under it shows through.
#include <cstdint>
#include <vector>

#include "engine/math/vector2.h"
#include "sim/progression/skill_tree.h"

namespace quill::engine {
class Canvas;
}

namespace quill::client {

// Draws the glyph of `icon` with its origin on `center`, `scale` canvas
// pixels to a glyph unit, every part in `color` (its alpha included). The
// canvas's transform and save depth are as they were.
void paintSkillGlyph(engine::Canvas& canvas, engine::Vector2 center, sim::SkillIcon icon, std::uint32_t color,
                     double scale);

// An outline in glyph units, its curves already laid as points.
using GlyphContour = std::vector<engine::Vector2>;

// The shared shapes of several glyphs, in glyph units.
[[nodiscard]] GlyphContour _sparkle(double r);
[[nodiscard]] GlyphContour _burst(int points, double inner);
[[nodiscard]] GlyphContour _drop();
[[nodiscard]] GlyphContour _heart();

// The small painter of one glyph in a box (the Skills tab header's).
struct GlyphPainter {
  sim::SkillIcon icon = sim::SkillIcon::spell;
  std::uint32_t color = 0;
  // The glyph centred in the box, half its shorter side to a glyph unit.
  void paint(engine::Canvas& canvas, engine::Vector2 topLeft, engine::Vector2 size) const;
};

}  // namespace quill::client
