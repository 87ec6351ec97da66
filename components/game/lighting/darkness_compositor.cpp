#include "components/game/lighting/darkness_compositor.h"

#include <algorithm>
#include <cmath>

#include <bit>
#include <cstring>
#include <utility>

#include <QImage>
#include <QTransform>

#include "engine/cache/images.h"
#include "engine/game/quarry_game.h"
#include "engine/qt/qpainter_canvas.h"
#include "engine/qt/smooth_enlarge.h"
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

namespace {

// The gradients are drawn into pictures this many pixels across and smoothed
// up to the light's circle: soft enough that no texel shows.
constexpr int kGradientPixels = 64;

// Premultiplied 0xAARRGGBB of a colour at `alpha` (0 .. 1) of full.
std::uint32_t premultiplied(std::uint32_t rgb, double alpha) {
  const auto a = static_cast<std::uint32_t>(std::lround(std::clamp(alpha, 0.0, 1.0) * 255));
  const auto part = [a](std::uint32_t c) { return (c * a + 127) / 255; };
  return (a << 24) | (part((rgb >> 16) & 0xFFu) << 16) | (part((rgb >> 8) & 0xFFu) << 8) | part(rgb & 0xFFu);
}

// A picture of a disc whose opacity at each distance from the middle (0 at
// the middle, 1 at the rim) `alphaAt` gives, in `rgb`.
template <typename AlphaAt>
std::shared_ptr<engine::Image> radialPicture(std::uint32_t rgb, AlphaAt alphaAt) {
  QImage image(kGradientPixels, kGradientPixels, QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) return nullptr;
  for (int y = 0; y < kGradientPixels; ++y) {
    auto* line = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
    const double v = (y + 0.5) * 2 / kGradientPixels - 1;
    for (int x = 0; x < kGradientPixels; ++x) {
      const double u = (x + 0.5) * 2 / kGradientPixels - 1;
      const double t = std::sqrt(u * u + v * v);
      line[x] = t >= 1 ? 0u : premultiplied(rgb, alphaAt(t));
    }
  }
  return std::make_shared<engine::QtImage>(std::move(image));
}

}  // namespace

double LightEffect::holeStrength() const {
  // A coloured light clears its core all but wholly; a plain one by its
  // colour's own opacity.
  const double a = hue ? 0.92 : static_cast<double>(baseColor >> 24) / 255.0;
  return std::clamp(a * (std::isfinite(intensity) ? intensity : 0.0), 0.0, 1.0);
}

void LightEffect::render(engine::Canvas& canvas) const {
  if (!(radius > 0) || !std::isfinite(radius)) return;
  const double r = radius * 16;
  const double core = std::clamp(std::isfinite(coreStop) ? coreStop : 0.28, 0.0, 1.0);
  if (_gradients == nullptr || _gradients->baseColor != baseColor || _gradients->hue != hue ||
      _gradients->coreStop != core || _gradients->intensity != intensity) {
    auto g = std::make_shared<Gradients>();
    g->baseColor = baseColor;
    g->hue = hue;
    g->coreStop = core;
    g->intensity = intensity;
    // The hole: whole strength out to the core, then falling to nothing at the rim.
    const double strength = holeStrength();
    g->hole = radialPicture(0xFFFFFF, [strength, core](double t) {
      return t <= core ? strength : strength * (1 - t) / std::max(1e-9, 1 - core);
    });
    if (hue) {
      // The tint: the colour in the middle, a third of it by nearly half
      // way, none at the rim.
      const double a = static_cast<double>(baseColor >> 24) / 255.0;
      g->tint = radialPicture(baseColor & 0xFFFFFFu, [a](double t) {
        return t <= 0.45 ? a * (1 - (1 - 0.35) * t / 0.45) : a * 0.35 * (1 - t) / 0.55;
      });
    }
    _gradients = std::move(g);
  }
  // On whole pixels of the darkness's picture (a world pixel each), so the
  // picture is smoothed up in one straight pass rather than the painter's
  // general one: half a pixel of the light's place is not seen.
  const engine::Vector2 c = centre();
  const double half = std::ceil(r);
  const engine::Rect square =
      engine::Rect::fromLTWH(std::round(c.x) - half, std::round(c.y) - half, 2 * half, 2 * half);
  engine::Paint paint;
  paint.color = engine::Color::white();
  paint.filterQuality = engine::FilterQuality::low;
  // The pictures are clear at their edges: a hard edge there looks as a smoothed one.
  paint.isAntiAlias = false;
  if (_gradients->hole != nullptr) {
    paint.blendMode = engine::BlendMode::dstOut;
    canvas.drawImageRect(*_gradients->hole, _gradients->hole->getBoundingRect(), square, paint);
  }
  if (hue && _gradients->tint != nullptr) {
    paint.blendMode = engine::BlendMode::srcOver;
    canvas.drawImageRect(*_gradients->tint, _gradients->tint->getBoundingRect(), square, paint);
  }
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
  setFloorLighting(darkness, FloorLook{});
}

void Sfx::setFloorLighting(double darkness, const FloorLook& look) {
  _look = look;
  _look.ambientTintAlpha = std::isfinite(look.ambientTintAlpha) ? std::clamp(look.ambientTintAlpha, 0.0, 1.0) : 0.0;
  if (_look.underwaterNavyShadow) {
    // The navy shadow covers the whole sea floor; murk would only darken it twice.
    _underwater.clear();
    _darkness = 0.95;
    return;
  }
  _darkness = std::isfinite(darkness) ? std::clamp(darkness, 0.0, 1.0) : 0.0;
  if (_darkness > 0) {
    _look.ambientTint.reset();
    _look.ambientTintAlpha = 0;
  }
}

void Sfx::setNightOverlay(bool snap, double target) {
  _nightTarget = std::isfinite(target) ? std::clamp(target, 0.0, 0.92) : 0.0;
  if (snap) _night = _nightTarget;
}

void Sfx::update(double dt) {
  if (!std::isfinite(dt) || dt <= 0 || _night == _nightTarget) return;
  // Dusk and dawn come on as the eye adjusts: quickly at first, then slower.
  _night += (_nightTarget - _night) * (1 - std::exp(-dt / kNightEaseSeconds));
  if (std::fabs(_nightTarget - _night) < 0.0001) _night = _nightTarget;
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

Sfx::Look Sfx::look() const {
  Look l;
  // A shadow's level and its clearing are whole steps of 252, so a full
  // shadow keeps a glimmer and its picture is not redrawn for steps the
  // eye cannot see.
  const auto level = [](double v) { return static_cast<std::uint32_t>(std::clamp(std::round(v * 252), 0.0, 252.0)); };
  if (_look.underwaterNavyShadow) {
    l.shadowArgb = (level(0.95) << 24) | (kNavyShadow & 0xFFFFFFu);
    l.environment = true;
    return l;
  }
  if (_darkness > 0) {
    if (const std::uint32_t a = level(_darkness); a > 0) l.shadowArgb = (a << 24) | (kShadowColor & 0xFFFFFFu);
    l.clear = level(_shadowRelief) / 255.0;
    l.environment = true;
  }
  if (_night > 0.001) {
    const auto a = static_cast<std::uint32_t>(std::lround(std::clamp(_night, 0.0, 1.0) * 255));
    if (a > 0) l.nightArgb = (a << 24) | (_nightColor & 0xFFFFFFu);
  }
  return l;
}

std::uint64_t Sfx::maskSignature(const engine::Rect& area, const Look& look) const {
  std::uint64_t h = mix(0, look.shadowArgb ? *look.shadowArgb : 1);
  h = mix(h, bitsOf(look.clear));
  h = mix(h, look.nightArgb ? *look.nightArgb : 1);
  h = mix(h, look.environment ? 1 : 0);
  for (const std::weak_ptr<LightEffect>& w : _lights) {
    const std::shared_ptr<LightEffect> light = w.lock();
    if (light == nullptr || !light->affectsRect(area)) continue;
    h = mix(h, bitsOf(light->position.x));
    h = mix(h, bitsOf(light->position.y));
    h = mix(h, bitsOf(light->radius));
    h = mix(h, (static_cast<std::uint64_t>(light->baseColor) << 1) | (light->hue ? 1u : 0u));
    h = mix(h, bitsOf(light->coreStop));
    h = mix(h, bitsOf(light->intensity));
  }
  if (look.environment && _environmentSignature) h = mix(h, _environmentSignature(area));
  if (_holePiercingSignature) h = mix(h, _holePiercingSignature(area));
  if (look.shadowArgb) {
    for (const engine::Rect& r : _underwater) {
      if (!r.overlaps(area)) continue;
      h = mix(mix(h, bitsOf(r.left)), bitsOf(r.top));
      h = mix(mix(h, bitsOf(r.right)), bitsOf(r.bottom));
    }
  }
  for (const DarknessMask& m : _darknessMasks) {
    if (m.signature) h = mix(h, m.signature(area));
  }
  return h;
}

void Sfx::composeDarkness(engine::Canvas& canvas, const engine::Rect& area, const Look& look) {
  engine::Paint fill;
  fill.isAntiAlias = false;
  if (look.shadowArgb) {
    fill.color = engine::Color::fromArgb32(*look.shadowArgb);
    canvas.drawRect(area, fill);
  }
  if (look.clear > 0) {
    // The biome's mood lifts part of a dark floor's shadow.
    engine::Paint lift;
    lift.isAntiAlias = false;
    lift.blendMode = engine::BlendMode::dstOut;
    lift.color = engine::Color{0, 0, 0, static_cast<float>(look.clear)};
    canvas.drawRect(area, lift);
  }
  if (look.nightArgb) {
    fill.color = engine::Color::fromArgb32(*look.nightArgb);
    canvas.drawRect(area, fill);
  }
  _drawn = 0;
  for (const std::weak_ptr<LightEffect>& w : _lights) {
    const std::shared_ptr<LightEffect> light = w.lock();
    if (light == nullptr || !light->affectsRect(area)) continue;
    light->render(canvas);
    ++_drawn;
  }
  // The enhanced lighting's grid lights a shadowed floor; the open night is
  // pierced by the listed lights alone.
  if (look.environment && _environmentPaint) _environmentPaint(canvas, area);
  if (_paintHolePiercingLights) _paintHolePiercingLights(canvas, area);
  if (look.shadowArgb && !_look.underwaterNavyShadow) {
    // Murky water under a floor's shadow shows its own navy murk instead.
    engine::Paint cut;
    cut.isAntiAlias = false;
    cut.blendMode = engine::BlendMode::dstOut;
    cut.color = engine::Color{0, 0, 0, 1};
    for (const engine::Rect& r : _underwater) {
      if (r.overlaps(area)) canvas.drawRect(r, cut);
    }
  }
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

void Sfx::setHolePiercingLights(EnvironmentPainter paint, EnvironmentSignature signature) {
  _paintHolePiercingLights = std::move(paint);
  _holePiercingSignature = std::move(signature);
}

void Sfx::setUnderwaterRegions(std::vector<engine::Rect> regions) {
  _underwater = std::move(regions);
}

void Sfx::render(engine::Canvas& canvas) {
  renderTint(canvas);
  renderDarkness(canvas);
  renderMurk(canvas);
}

void Sfx::renderTint(engine::Canvas& canvas) {
  // A sea floor's water lies over all of it; a floor with murky patches
  // tints only those.
  if (!_look.ambientTint || !(_look.ambientTintAlpha > 0) || !_underwater.empty()) return;
  engine::QuarryGame* game = findGame();
  if (game == nullptr) return;
  engine::Paint tint;
  tint.isAntiAlias = false;
  tint.color = engine::Color::fromArgb32(*_look.ambientTint).withAlpha(_look.ambientTintAlpha);
  canvas.drawRect(game->camera().visibleWorldRect(), tint);
}

void Sfx::renderMurk(engine::Canvas& canvas) {
  _drawnMurk = 0;
  if (_underwater.empty() || _look.underwaterNavyShadow) return;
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
  tint.color = engine::Color::fromArgb32(kMurkTint).withAlpha(0.3);
  tint.isAntiAlias = false;
  engine::Paint navy;
  navy.color = engine::Color::fromArgb32(kNavyShadow).withAlpha(0.95);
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
  const Look dark = look();
  if (dark.empty()) {
    _mask.reset();
    _onScreen.reset();
    return;
  }
  engine::QuarryGame* game = findGame();
  if (game == nullptr) return;
  ++_frames;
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
  const auto* painted = dynamic_cast<const engine::QPainterCanvas*>(&canvas);
  const std::optional<engine::Affine> device = painted != nullptr ? painted->deviceTransform() : std::nullopt;
  // A torch breathing under a still view changes a few of the picture's
  // pixels: only those are smoothed up again into the screen picture kept.
  const bool stillView = device && _shownDevice && *device == *_shownDevice && view == _shownView;
  _shownDevice = device;
  _shownView = view;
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
    std::optional<Mask> before = std::move(_mask);
    _mask = Mask{.image = f.value(), .area = area, .signature = maskSignature(area, dark), .lights = _drawn};
    ++_maskRebuilds;
    if (_patchPause > 0) --_patchPause;
    const bool steady = _frames - _builtAt > 1;
    _builtAt = _frames;
    if (stillView && before && before->area == area && !patchScreen(*device, view, *before, steady) && _patchPause == 0)
      _onScreen.keepNext();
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

namespace {

// Rows of the picture compared together: the pixels changed in a band are
// laid again as one window.
constexpr int kDarknessPatchBand = 8;
// Changed pixels over more than a third of the screen picture are not
// patched, and for this many rebuilds after no picture is kept for it.
constexpr qsizetype kDarknessPatchShare = 3;
constexpr int kDarknessPatchPause = 30;
// Unchanged columns that still join two changed runs of a band into one window.
constexpr int kDarknessPatchGap = 8;

const QImage* darknessPixelsOf(const engine::Image& image) {
  const auto* qt = dynamic_cast<const engine::QtImage*>(&image);
  if (qt == nullptr || qt->image().format() != QImage::Format_ARGB32_Premultiplied) return nullptr;
  return &qt->image();
}

}  // namespace

bool Sfx::patchScreen(const engine::Affine& device, const engine::Rect& view, const Mask& before, bool steady) {
  const std::optional<engine::DevicePicture::Patch> patch = _onScreen.patchFor(device, view, _maskRebuilds - 1);
  if (!patch) return false;
  const QImage* then = darknessPixelsOf(*before.image);
  const QImage* now = darknessPixelsOf(*_mask->image);
  QImage& screen = patch->picture->ownImage();
  if (then == nullptr || now == nullptr || then->size() != now->size()) {
    _onScreen.reset();
    return true;
  }
  // The screen pixels that sample a changed pixel of the picture: a screen
  // pixel blends the two columns and rows its centre falls between, so a
  // changed run reaches a column or row further each way, and two pixels
  // more for the steps' rounding.
  const engine::Rect& area = _mask->area;
  const auto onScreen = [&](double world, double scale, double offset, int origin) {
    return scale * world + offset - origin;
  };
  std::vector<QRect> windows;
  const int width = now->width();
  _changedColumns.assign(static_cast<std::size_t>(width), 0);
  for (int band = 0; band < now->height(); band += kDarknessPatchBand) {
    int firstRow = -1;
    int lastRow = -1;
    int firstColumn = width;
    int lastColumn = -1;
    for (int y = band; y < std::min(now->height(), band + kDarknessPatchBand); ++y) {
      const auto* a = reinterpret_cast<const std::uint32_t*>(then->constScanLine(y));
      const auto* b = reinterpret_cast<const std::uint32_t*>(now->constScanLine(y));
      if (std::memcmp(a, b, static_cast<std::size_t>(width) * 4) == 0) continue;
      int from = 0;
      while (a[from] == b[from]) ++from;
      int to = width - 1;
      while (a[to] == b[to]) --to;
      for (int x = from; x <= to; ++x) _changedColumns[static_cast<std::size_t>(x)] |= a[x] != b[x] ? 1 : 0;
      firstColumn = std::min(firstColumn, from);
      lastColumn = std::max(lastColumn, to);
      if (firstRow < 0) firstRow = y;
      lastRow = y;
    }
    if (firstRow < 0) continue;
    const double y0 = std::floor(onScreen(area.top + firstRow - 1, device.m5, device.m13, patch->y)) - 2;
    const double y1 = std::ceil(onScreen(area.top + lastRow + 2, device.m5, device.m13, patch->y)) + 2;
    // Lights apart along the band (torches down a street breathing
    // together) change runs of columns with still ones between: each run
    // is a window of its own, so the still darkness between is not laid
    // again. Runs closer than a few columns go together.
    for (int x = firstColumn; x <= lastColumn;) {
      const int runFrom = x;
      int runTo = x;
      for (int gap = 0; x <= lastColumn && gap <= kDarknessPatchGap; ++x) {
        if (_changedColumns[static_cast<std::size_t>(x)] != 0) {
          runTo = x;
          gap = 0;
        } else {
          ++gap;
        }
      }
      while (x <= lastColumn && _changedColumns[static_cast<std::size_t>(x)] == 0) ++x;
      const double x0 = std::floor(onScreen(area.left + runFrom - 1, device.m0, device.m12, patch->x)) - 2;
      const double x1 = std::ceil(onScreen(area.left + runTo + 2, device.m0, device.m12, patch->x)) + 2;
      const QRect window = QRect(QPoint(static_cast<int>(std::clamp(x0, -1.0, screen.width() + 1.0)),
                                        static_cast<int>(std::clamp(y0, -1.0, screen.height() + 1.0))),
                                 QPoint(static_cast<int>(std::clamp(x1, -1.0, screen.width() + 1.0)),
                                        static_cast<int>(std::clamp(y1, -1.0, screen.height() + 1.0))))
                               .intersected(screen.rect());
      if (!window.isEmpty()) windows.push_back(window);
    }
    std::fill(_changedColumns.begin() + firstColumn, _changedColumns.begin() + lastColumn + 1, std::uint8_t{0});
  }
  // Laid onto clear pixels, a pixel must be laid once: the bands' windows
  // overlap, so each row takes the spans of all the windows crossing it,
  // those that meet joined, and rows of the same spans go together.
  std::vector<QRect>& pieces = _patchPieces;
  pieces.clear();
  _lastRowSpans.clear();
  _openPieces.clear();
  const auto close = [&] {
    for (const QRect& r : _openPieces) pieces.push_back(r);
    _openPieces.clear();
  };
  for (int y = 0; y < screen.height(); ++y) {
    _rowSpans.clear();
    for (const QRect& w : windows) {
      if (w.top() <= y && y <= w.bottom()) _rowSpans.emplace_back(w.left(), w.right());
    }
    std::sort(_rowSpans.begin(), _rowSpans.end());
    std::size_t joined = 0;
    for (std::size_t i = 0; i < _rowSpans.size(); ++i) {
      if (joined > 0 && _rowSpans[i].first <= _rowSpans[joined - 1].second + 1) {
        _rowSpans[joined - 1].second = std::max(_rowSpans[joined - 1].second, _rowSpans[i].second);
      } else {
        _rowSpans[joined++] = _rowSpans[i];
      }
    }
    _rowSpans.resize(joined);
    if (_rowSpans == _lastRowSpans) {
      for (QRect& r : _openPieces) r.setBottom(y);
      continue;
    }
    close();
    for (const auto& [from, to] : _rowSpans) _openPieces.emplace_back(QPoint(from, y), QPoint(to, y));
    std::swap(_rowSpans, _lastRowSpans);
  }
  close();
  windows.swap(pieces);
  // A change over much of the view (the whole darkness breathing) costs
  // more laid again and then copied than smoothed up straight: the picture
  // is let go, and not kept again for a while.
  qsizetype changed = 0;
  for (const QRect& w : windows) changed += static_cast<qsizetype>(w.width()) * w.height();
  if (!steady && changed * kDarknessPatchShare > static_cast<qsizetype>(screen.width()) * screen.height()) {
    _onScreen.reset();
    _patchPause = kDarknessPatchPause;
    return true;
  }
  if (!windows.empty()) {
    // Laid as the screen picture was first drawn: onto clear pixels, under
    // the same transform built the same way, so each pixel comes out as a
    // whole new picture would have it.
    auto* pixels = reinterpret_cast<std::uint32_t*>(screen.bits());
    const qsizetype stride = screen.bytesPerLine() / 4;
    for (const QRect& w : windows) {
      for (int y = w.top(); y <= w.bottom(); ++y) {
        std::fill_n(pixels + y * stride + w.left(), w.width(), 0u);
      }
    }
    QTransform toPicture;
    toPicture.translate(-patch->x, -patch->y);
    toPicture = QTransform(device.m0, device.m1, device.m4, device.m5, device.m12, device.m13) * toPicture;
    const engine::Rect dst = engine::Rect::fromLTWH(area.left, area.top, now->width(), now->height());
    if (_patcher == nullptr) _patcher = std::make_shared<engine::SmoothEnlarger>();
    const engine::HardFillTarget target{.pixels = pixels, .stride = stride, .clip = screen.rect()};
    if (!_patcher->layWithin(target, *now, now->rect(), QRectF(dst.left, dst.top, dst.width(), dst.height()), toPicture,
                             QPainter::CompositionMode_SourceOver, windows)) {
      // The enlarger cannot take this picture: it is drawn whole next.
      _onScreen.reset();
      return true;
    }
  }
  // Only the windows changed: the screen picture's map of what it holds
  // elsewhere stands.
  _onScreen.nowShows(_maskRebuilds, windows);
  return true;
}

}  // namespace quill::client
