#include "components/game/world/teleport_props.h"

#include <algorithm>
#include <cmath>

#include "engine/rendering/canvas.h"
#include "sim/map/floor_features.h"

namespace quill::client {

const sim::TeleportStone* nearbyUndiscoveredStone(const std::vector<sim::TeleportStone>& stones,
                                                  const std::vector<std::string>& discovered, std::int64_t tileX,
                                                  std::int64_t tileY) {
  const auto near = [&](std::int64_t x, std::int64_t y) {
    return std::max(std::abs(x - tileX), std::abs(y - tileY)) <= 1;
  };
  for (const sim::TeleportStone& s : stones) {
    if (std::find(discovered.begin(), discovered.end(), s.id) != discovered.end()) continue;
    if (near(s.x, s.y) || near(s.x, s.y + 1)) return &s;
  }
  return nullptr;
}

void TeleportStonePad::render(engine::Canvas& canvas) {
  const double x = static_cast<double>(_x) * 16;
  const double y = static_cast<double>(_y) * 16;
  engine::Paint paint;
  paint.color = engine::Color::fromArgb32(0xFF5E5A66);
  canvas.drawRect(engine::Rect::fromLTWH(x + 3, y + 2, 10, 28), paint);
  paint.color = engine::Color::fromArgb32(active() ? 0xFF7FD8FF : 0xFF3A3742);
  canvas.drawRect(engine::Rect::fromLTWH(x + 6, y + 6, 4, 12), paint);
}

void TeleportPad::render(engine::Canvas& canvas) {
  const engine::Vector2 centre(static_cast<double>(_x) * 16 + 8, static_cast<double>(_y) * 16 + 8);
  engine::Paint ring;
  ring.style = engine::PaintingStyle::stroke;
  ring.strokeWidth = 1.5;
  const double pulse = 0.5 + 0.5 * std::sin(_seconds * 3);
  ring.color = engine::Color::fromArgb32(0xFFB98CFF).withAlpha(0.55 + 0.35 * pulse);
  canvas.drawCircle(centre, 6.5, ring);
}

}  // namespace quill::client
