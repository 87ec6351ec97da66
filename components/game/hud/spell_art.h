#pragma once
// The pictures of the spells, drawn from discs, lines and polygons in our
// own painter code: a tile in the colour of the spell's element or kind and
// a figure for what it does (a missile's comet, a ball, a wave, a cone, a
// cross, a shield...). Each spell's picture is drawn once into a small image
// of its native side and kept; without an offscreen raster (a headless host)
// it is drawn straight into the box it fills.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/rendering/canvas.h"

namespace quill::sim {
struct SpellDef;
}

namespace quill::client {

// What a spell's picture shows; every player spell has one.
enum class SpellFigure {
  cross,
  twinCross,
  leafSwirl,
  sprouts,
  wall,
  runeWall,
  rising,
  ankh,
  horn,
  heartPlus,
  stonePlates,
  dropUp,
  splash,
  dropMissile,
  dropRing,
  shuriken,
  twinBlades,
  arrow,
  arrowRain,
  leapArc,
  fist,
  pullIn,
  pushOut,
  quiver,
  sharpArrow,
  trapJaws,
  portal,
  comet,
  ball,
  skull,
  wave,
  flames,
  burningGround,
  pillar,
  frozenGround,
  drainDrop,
  cone,
  bubble,
  frostBubble,
  bark,
  moonDash,
  eye,
  chevrons,
  tripleChevrons,
  smallSun,
  sun,
  chainBolt,
  bolt,
  heartDrain,
  wisp,
  tree,
  hail,
  rock,
};

struct SpellArtLook {
  SpellFigure figure = SpellFigure::ball;
  // The tile's colour and the figure's: its element or kind at a glance.
  std::uint32_t tileArgb = 0;
  std::uint32_t figureArgb = 0;
  std::uint32_t glintArgb = 0;
};

// The look of a spell as the player sees it (Magic Shield under the name the
// skills give it draws as that spell).
[[nodiscard]] SpellArtLook spellArtLookOf(const sim::SpellDef& def);
// Draws the spell's picture to fill `box`; nothing into an empty box.
void paintSpellArt(engine::Canvas& canvas, const sim::SpellDef& def, const engine::Rect& box);
// The spell's picture at its native side (16 or 32 pixels), drawn once and
// kept; null when no offscreen raster is installed.
[[nodiscard]] std::shared_ptr<engine::Image> spellArtImage(const sim::SpellDef& def, int sourcePixels);

}  // namespace quill::client
