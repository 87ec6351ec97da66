/*
 * Keeps a short queue of ground stains and draws the ones on the current floor that fall within
 * the view. Deaths enter through addAt, update ages the stains and drops the expired ones, and
 * render asks its two callbacks for the floor and view on each call.
 */
#include "components/game/effects/blood_stains.h"

#include <algorithm>
#include <cmath>

#include "engine/rendering/canvas.h"
#include "sim/party/arena_authority.h"

namespace quill::client {

double BloodStain::opacity() const {
  // Full strength until 50 seconds old, then a straight fade: at 55 seconds, 5 of the last 10
  // remain, giving 0.5.
  const double left = kSeconds - age;
  return left >= kFadeSeconds ? 1.0 : std::clamp(left / kFadeSeconds, 0.0, 1.0);
}

BloodStainLayer::BloodStainLayer(std::function<std::int64_t()> floorId, std::function<engine::Rect()> visible,
                                 std::int64_t priority)
    : engine::Component(priority), _floorId(std::move(floorId)), _visible(std::move(visible)) {}

void BloodStainLayer::addAt(std::int64_t floorId, engine::Vector2 position, bool inArenaMatch) {
  if (sim::ArenaAuthority::hideDeadBody(floorId, inArenaMatch)) return;
  // render rounds the position to an integer seed, which has no defined result for NaN or
  // infinity.
  if (!std::isfinite(position.x) || !std::isfinite(position.y)) return;
  _stains.push_back(BloodStain{.floorId = floorId, .position = position});
  while (_stains.size() > kMaxStains) _stains.pop_front();
}

void BloodStainLayer::update(double dt) {
  // A NaN added to an age would never compare as expired, so the stain would stay.
  if (!std::isfinite(dt) || dt <= 0) return;
  for (BloodStain& s : _stains) s.age += dt;
  std::erase_if(_stains, [](const BloodStain& s) { return s.age >= BloodStain::kSeconds; });
}

void BloodStainLayer::render(engine::Canvas& canvas) {
  const std::int64_t floor = _floorId ? _floorId() : 0;
  const engine::Rect view = _visible ? _visible() : engine::Rect::fromLTRB(-1e9, -1e9, 1e9, 1e9);
  engine::Paint paint;
  paint.isAntiAlias = true;
  for (const BloodStain& s : _stains) {
    if (s.floorId != floor) continue;
    const engine::Rect box = engine::Rect::fromLTWH(s.position.x, s.position.y, 16, 16);
    if (box.right < view.left || box.left > view.right || box.bottom < view.top || box.top > view.bottom) continue;
    paint.color = engine::Color::fromArgb32(kArgb).withAlpha(0.75 * s.opacity());
    // A blotch of a few drops, laid out by the tile so each stain keeps its shape.
    const auto seed = static_cast<std::uint64_t>(std::llround(s.position.x * 31 + s.position.y * 17));
    const engine::Vector2 centre = s.position + engine::Vector2(8, 10);
    canvas.drawCircle(centre, 4.5, paint);
    for (int i = 0; i < 4; ++i) {
      // Bits of the seed stand in for random numbers. At (16, 32) the seed is 1040, so drop 0 gets
      // 16/32 of a turn and a reach of 3.5 + 2 = 5.5.
      const double angle = static_cast<double>((seed >> (i * 5)) % 32) / 32.0 * 6.2831853 + i * 1.7;
      const double reach = 3.5 + static_cast<double>((seed >> (i * 3)) % 3);
      canvas.drawCircle(centre + engine::Vector2(std::cos(angle) * reach, std::sin(angle) * reach * 0.6),
                        1.2 + 0.4 * static_cast<double>(i % 2), paint);
    }
  }
}

}  // namespace quill::client
