/*
 * Draws the boss chests of the current floor and, on each update, asks to open the one the state
 * picks for the hero's position. BossChestState chooses the chests for both jobs; the ports supply
 * the hero's place and floor and carry out the opening, and a missing port skips its job.
 */
#include "components/game/items/boss_chest_marker.h"

#include <cmath>

#include "components/game/creatures/creature.h"
#include "components/game/items/boss_chest_state.h"
#include "engine/rendering/canvas.h"

namespace quill::client {

BossChestMarker::BossChestMarker(BossChestState& state, Ports ports, std::int64_t priority)
    : engine::Component(priority), _state(state), _ports(std::move(ports)) {}

void BossChestMarker::update(double dt) {
  // A NaN let in here would stay in the clock for good; the wrap at 1000 keeps it small.
  if (std::isfinite(dt) && dt > 0) _seconds = std::fmod(_seconds + dt, 1000.0);
  if (!_ports.heroAt || !_ports.open) return;
  const auto at = _ports.heroAt();
  if (!at) return;
  if (const auto key = _state.chestToOpen((*at)[0], (*at)[1], (*at)[2])) _ports.open(*key);
}

void BossChestMarker::render(engine::Canvas& canvas) {
  _drawn = 0;
  if (!_ports.floorId) return;
  engine::Paint paint;
  paint.isAntiAlias = false;
  for (const BossChestView* v : _state.onFloor(_ports.floorId())) {
    const double x = static_cast<double>(v->tileX) * kTileSize;
    const double y = static_cast<double>(v->tileY) * kTileSize;
    const bool loot = v->eligible && v->itemCount > 0;
    // A gentle pulse draws the eye to a chest that waits for the hero.
    const double glow = loot ? 0.35 + 0.25 * std::sin(_seconds * 3.0) : 0.0;
    if (loot) {
      // A ring, so the chest inside it stays in view.
      engine::Paint ring;
      ring.style = engine::PaintingStyle::stroke;
      ring.strokeWidth = 1.5;
      // The glow swings between 0.10 and 0.60 about every 2.1 seconds, so the opacity runs from
      // 0.30 to 0.80.
      ring.color = engine::Color::fromArgb32(0xFFF2CB6B).withAlpha(glow + 0.2);
      // The ring's inner edge is 8.75 from its centre, just beyond the chest's farthest corner at
      // 8.49.
      canvas.drawCircle({x + 8, y + 8}, 9.5, ring);
    }
    const double a = loot ? 1.0 : 0.55;
    paint.color = engine::Color::fromArgb32(0xFF5A3A1E).withAlpha(a);
    canvas.drawRect(engine::Rect::fromLTWH(x + 2, y + 6, 12, 8), paint);
    paint.color = engine::Color::fromArgb32(0xFF7A5230).withAlpha(a);
    canvas.drawRect(engine::Rect::fromLTWH(x + 2, y + 3, 12, 4), paint);
    paint.color = engine::Color::fromArgb32(loot ? 0xFFD4A84B : 0xFF8A7A66).withAlpha(a);
    canvas.drawRect(engine::Rect::fromLTWH(x + 2, y + 7, 12, 1), paint);
    canvas.drawRect(engine::Rect::fromLTWH(x + 7, y + 6, 2, 3), paint);
    ++_drawn;
  }
}

}  // namespace quill::client
