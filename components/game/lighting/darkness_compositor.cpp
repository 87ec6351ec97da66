#include "components/game/lighting/darkness_compositor.h"

#include <algorithm>
#include <cmath>

#include <bit>

#include "engine/cache/images.h"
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
  if (light == nullptr || holds(light)) return;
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

namespace {

std::uint64_t mix(std::uint64_t h, std::uint64_t v) {
  h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
  return h * 0xBF58476D1CE4E5B9ull;
}

std::uint64_t bitsOf(double v) {
  return std::bit_cast<std::uint64_t>(v);
}

bool covers(const engine::Rect& outer, const engine::Rect& inner) {
  return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right &&
         outer.bottom >= inner.bottom;
}

}  // namespace

Sfx::~Sfx() = default;

void Sfx::setRaster(engine::RasterBackend* raster) {
  _raster = raster;
  _mask.reset();
  _onScreen.reset();
}

std::uint64_t Sfx::maskSignature(const engine::Rect& area, double dark) const {
  std::uint64_t h = mix(0, bitsOf(dark));
  for (const std::weak_ptr<LightEffect>& w : _lights) {
    const std::shared_ptr<LightEffect> light = w.lock();
    if (light == nullptr || !light->affectsRect(area)) continue;
    h = mix(h, bitsOf(light->position.x));
    h = mix(h, bitsOf(light->position.y));
    h = mix(h, bitsOf(light->radius));
    h = mix(h, (static_cast<std::uint64_t>(light->baseColor) << 1) | (light->hue ? 1u : 0u));
  }
  if (_environmentSignature) h = mix(h, _environmentSignature(area));
  for (const DarknessMask& m : _darknessMasks) {
    if (m.signature) h = mix(h, m.signature(area));
  }
  return h;
}

void Sfx::composeDarkness(engine::Canvas& canvas, const engine::Rect& area, double dark) {
  engine::Paint fill;
  fill.color = engine::Color::fromArgb32(kNightColor).withAlpha(dark);
  fill.isAntiAlias = false;
  canvas.drawRect(area, fill);
  _drawn = 0;
  for (const std::weak_ptr<LightEffect>& w : _lights) {
    const std::shared_ptr<LightEffect> light = w.lock();
    if (light == nullptr || !light->affectsRect(area)) continue;
    light->render(canvas);
    ++_drawn;
  }
  if (_environmentPaint) _environmentPaint(canvas, area);
  for (const DarknessMask& m : _darknessMasks) {
    if (m.paint) m.paint(canvas, area);
  }
}

void Sfx::addDarknessMask(const void* owner, EnvironmentPainter paint, EnvironmentSignature signature) {
  for (DarknessMask& m : _darknessMasks) {
    if (m.owner == owner) {
      m.paint = std::move(paint);
      m.signature = std::move(signature);
      return;
    }
  }
  _darknessMasks.push_back({owner, std::move(paint), std::move(signature)});
}

void Sfx::removeDarknessMask(const void* owner) {
  std::erase_if(_darknessMasks, [owner](const DarknessMask& m) { return m.owner == owner; });
}

bool Sfx::holdsDarknessMask(const void* owner) const {
  return std::any_of(_darknessMasks.begin(), _darknessMasks.end(),
                     [owner](const DarknessMask& m) { return m.owner == owner; });
}

void Sfx::setEnvironmentLights(EnvironmentPainter paint, EnvironmentSignature signature) {
  _environmentPaint = std::move(paint);
  _environmentSignature = std::move(signature);
}

void Sfx::setUnderwaterRegions(std::vector<engine::Rect> regions) {
  _underwater = std::move(regions);
}

void Sfx::render(engine::Canvas& canvas) {
  renderDarkness(canvas);
  renderMurk(canvas);
}

void Sfx::renderMurk(engine::Canvas& canvas) {
  _drawnMurk = 0;
  if (_underwater.empty()) return;
  engine::QuarryGame* game = findGame();
  if (game == nullptr) return;
  const engine::Rect view = game->camera().visibleWorldRect();
  _visibleMurk.clear();
  for (const engine::Rect& r : _underwater) {
    const engine::Rect cut{std::max(r.left, view.left), std::max(r.top, view.top), std::min(r.right, view.right),
                           std::min(r.bottom, view.bottom)};
    if (cut.left < cut.right && cut.top < cut.bottom) _visibleMurk.push_back(cut);
  }
  if (_visibleMurk.empty()) return;
  _drawnMurk = _visibleMurk.size();
  engine::Paint tint;
  tint.color = engine::Color::fromArgb32(0xFF5EC4D4).withAlpha(0.3);
  tint.isAntiAlias = false;
  engine::Paint navy;
  navy.color = engine::Color::fromArgb32(0xFF0A1833).withAlpha(0.95);
  navy.isAntiAlias = false;
  for (const engine::Rect& r : _visibleMurk) canvas.drawRect(r, tint);
  // The navy murk in one layer, so the lights cut holes in it and not in the world.
  canvas.saveLayer(view, engine::Paint{});
  for (const engine::Rect& r : _visibleMurk) {
    engine::CanvasSave saved(canvas);
    canvas.clipRect(r);
    canvas.drawRect(r, navy);
    for (const std::weak_ptr<LightEffect>& weak : _lights) {
      const std::shared_ptr<LightEffect> light = weak.lock();
      if (light != nullptr && light->affectsRect(r)) light->render(canvas);
    }
  }
  canvas.restore();
}

void Sfx::setShadowRelief(double relief) {
  _shadowRelief = std::isfinite(relief) ? std::clamp(relief, 0.0, 1.0) : 0.0;
}

void Sfx::renderDarkness(engine::Canvas& canvas) {
  _drawn = 0;
  // The lift takes out at most 252 of the darkness's 255 levels, as a cut of
  // the whole floor's shadow would; the lights cut the rest as before.
  const double lift = std::clamp(std::round(_shadowRelief * 252), 0.0, 252.0) / 255;
  double dark = std::max(_darkness * (1 - lift), _night);
  if (dark <= 0) {
    _mask.reset();
    _onScreen.reset();
    return;
  }
  engine::QuarryGame* game = findGame();
  if (game == nullptr) return;
  const engine::Rect view = game->camera().visibleWorldRect();
  std::erase_if(_lights, [](const std::weak_ptr<LightEffect>& w) { return w.expired(); });
  const auto composeHere = [&] {
    _mask.reset();
    _onScreen.reset();
    canvas.saveLayer(view, engine::Paint{});
    composeDarkness(canvas, view, dark);
    canvas.restore();
  };
  if (_raster == nullptr || view.isEmpty()) {
    composeHere();
    return;
  }
  // Steps finer than the picture's alpha can show would redraw it every
  // frame while the night eases in.
  dark = std::round(dark * 255.0) / 255.0;
  if (!_mask || !covers(_mask->area, view) || maskSignature(_mask->area, dark) != _mask->signature) {
    const engine::Rect area = engine::Rect::fromLTRB(std::floor(view.left / kMaskCell) * kMaskCell - kMaskCell,
                                                     std::floor(view.top / kMaskCell) * kMaskCell - kMaskCell,
                                                     std::ceil(view.right / kMaskCell) * kMaskCell + kMaskCell,
                                                     std::ceil(view.bottom / kMaskCell) * kMaskCell + kMaskCell);
    // Composed in world pixels and smoothed up to the screen as it is
    // drawn: the darkness is soft, and a light's rings cost a ninth as much
    // to fill as in screen pixels.
    const int w = static_cast<int>(std::ceil(area.width()));
    const int h = static_cast<int>(std::ceil(area.height()));
    // A view zoomed so far out that the picture would be huge is composed
    // in place instead.
    if (static_cast<std::int64_t>(w) * h > kMaxMaskPixels) {
      composeHere();
      return;
    }
    engine::ImageFuture f = _raster->rasterize(w, h, [&](engine::Canvas& c) {
      c.translate(-area.left, -area.top);
      composeDarkness(c, area, dark);
    });
    if (!f.isDone() || f.hasError() || f.value() == nullptr) {
      // A backend that cannot draw the picture: compose it here, as without one.
      composeHere();
      return;
    }
    _mask = Mask{.image = f.value(), .area = area, .signature = maskSignature(area, dark), .lights = _drawn};
    ++_maskRebuilds;
  }
  _drawn = _mask->lights;
  // Smoothing the picture up to the screen is a full-view filter: it is done
  // once into a picture in screen pixels, kept while the picture and the
  // view stand still (a torch's breath or a step draws it again).
  const Mask& mask = *_mask;
  _onScreen.draw(canvas, *_raster, view, _maskRebuilds, [&mask](engine::Canvas& c) {
    engine::Paint smooth;
    smooth.color = engine::Color::white();
    smooth.filterQuality = engine::FilterQuality::low;
    // It covers the whole view: there is no edge to smooth.
    smooth.isAntiAlias = false;
    c.drawImageRect(*mask.image, mask.image->getBoundingRect(),
                    engine::Rect::fromLTWH(mask.area.left, mask.area.top, mask.image->width(), mask.image->height()),
                    smooth);
  });
}

}  // namespace quill::client
