/*
 * Draws the hero as two concentric discs centred on its tile, asking the world root for the drawn
 * position at each call and keeping none itself.
 */
#include "components/game/character/hero_marker.h"

#include "components/game/world_root.h"
#include "engine/rendering/canvas.h"

namespace quill::client {

double HeroMarker::stageY() const {
  return _root.heroDrawnPosition().y + kTilePixels;
}

void HeroMarker::render(engine::Canvas& canvas) {
  const engine::Vector2 centre = _root.heroDrawnPosition() + engine::Vector2(kTilePixels / 2, kTilePixels / 2);
  engine::Paint paint;
  paint.isAntiAlias = true;
  paint.color = engine::Color::fromArgb32(0xFF1B1410);
  // The dark disc goes first; the smaller gold one leaves a one-pixel rim of it.
  canvas.drawCircle(centre, 6.5, paint);
  paint.color = engine::Color::fromArgb32(0xFFE6B450);
  canvas.drawCircle(centre, 5.5, paint);
}

}  // namespace quill::client
