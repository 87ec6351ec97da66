#include "components/game/lighting/darkness_compositor.h"

#include <algorithm>
#include <cmath>

#include "engine/game/quarry_game.h"
#include "sim/spells/spell_access.h"

namespace quill::client {

bool LightEffect::affectsRect(const engine::Rect& rect) const {
  if (!(radius > 0)) return false;
  const double r = radius * 16;
  const engine::Vector2 c = centre();
  // The nearest point of the rectangle to the centre.
  const double nx =
      std::clamp(static_cast<double>(c.x), static_cast<double>(rect.left), static_cast<double>(rect.right));
  const double ny =
      std::clamp(static_cast<double>(c.y), static_cast<double>(rect.top), static_cast<double>(rect.bottom));
  const double dx = c.x - nx;
  const double dy = c.y - ny;
  return dx * dx + dy * dy <= r * r;
}

void LightEffect::render(engine::Canvas& canvas) const {
  if (!(radius > 0)) return;
  const double r = radius * 16;
  // Rings of falling strength make a soft edge without gradients: the
  // middle is cut almost clear, the rim only a little.
  engine::Paint cut;
  cut.blendMode = engine::BlendMode::dstOut;
  cut.color = engine::Color{0, 0, 0, 0.24f};
  for (const double f : {1.0, 0.85, 0.7, 0.55, 0.4, 0.25}) canvas.drawCircle(centre(), r * f, cut);
  if (!hue) return;
  // The tint gathers toward the middle the same way.
  engine::Paint tint;
  const engine::Color base = engine::Color::fromArgb32(baseColor);
  tint.color = base.withAlpha(base.a / 3.0);
  for (const double f : {0.9, 0.6, 0.3}) canvas.drawCircle(centre(), r * f, tint);
}

double defaultFloorDarkness(std::int64_t floorId, bool catalogFloor) {
  // Negative ids are the catalog's floors under the lands.
  if (!catalogFloor || floorId < 0) return 0.62;
  if (floorId == sim::NightReignSpellGate::kNightReignFloorId) return 0.5;
  return 0;
}

void Sfx::addLight(const std::shared_ptr<LightEffect>& light) {
  if (light == nullptr) return;
  std::erase_if(_lights, [](const std::weak_ptr<LightEffect>& w) { return w.expired(); });
  if (_lights.size() >= kMaxLights) _lights.erase(_lights.begin());
  _lights.push_back(light);
}

void Sfx::removeLightSource(const std::shared_ptr<LightEffect>& light) {
  const auto it = std::find_if(_lights.begin(), _lights.end(),
                               [&](const std::weak_ptr<LightEffect>& w) { return w.lock() == light; });
  if (it != _lights.end()) _lights.erase(it);
}

std::size_t Sfx::lightCount() const {
  return static_cast<std::size_t>(
      std::count_if(_lights.begin(), _lights.end(), [](const std::weak_ptr<LightEffect>& w) { return !w.expired(); }));
}

bool Sfx::holds(const std::shared_ptr<LightEffect>& light) const {
  return std::any_of(_lights.begin(), _lights.end(),
                     [&](const std::weak_ptr<LightEffect>& w) { return w.lock() == light; });
}

void Sfx::setFloorLighting(double darkness) {
  _darkness = std::isfinite(darkness) ? std::clamp(darkness, 0.0, 1.0) : 0.0;
}

void Sfx::setNightOverlay(bool snap, double target) {
  _nightTarget = std::isfinite(target) ? std::clamp(target, 0.0, 0.92) : 0.0;
  if (snap) _night = _nightTarget;
}

void Sfx::update(double dt) {
  if (!std::isfinite(dt) || dt <= 0 || _night == _nightTarget) return;
  const double step = 0.5 * dt;
  _night = _night < _nightTarget ? std::min(_nightTarget, _night + step) : std::max(_nightTarget, _night - step);
}

void Sfx::render(engine::Canvas& canvas) {
  _drawn = 0;
  const double dark = std::max(_darkness, _night);
  if (dark <= 0) return;
  engine::QuarryGame* game = findGame();
  if (game == nullptr) return;
  const engine::Rect view = game->camera().visibleWorldRect();
  canvas.saveLayer(view, engine::Paint{});
  engine::Paint fill;
  fill.color = engine::Color::fromArgb32(kNightColor).withAlpha(dark);
  fill.isAntiAlias = false;
  canvas.drawRect(view, fill);
  std::erase_if(_lights, [](const std::weak_ptr<LightEffect>& w) { return w.expired(); });
  for (const std::weak_ptr<LightEffect>& w : _lights) {
    const std::shared_ptr<LightEffect> light = w.lock();
    if (light == nullptr || !light->affectsRect(view)) continue;
    light->render(canvas);
    ++_drawn;
  }
  canvas.restore();
}

}  // namespace quill::client
