#include "components/game/lighting/atmosphere_layers.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <bit>
#include <cmath>

#include "components/game/lighting/atmosphere_paint.h"
#include "components/game/lighting/darkness_compositor.h"
#include "engine/qt/qpainter_canvas.h"
#include "engine/rendering/canvas.h"

// The enhanced lighting layer's drawing: the glows, the bubbles, flakes, veils and caustics, and the frame.

namespace quill::client {
namespace {

using atmosphere_paint::changesPixels;
using atmosphere_paint::fill;

// The heat's veils: their colour, how strong they glow and how fast they drift.
constexpr std::uint32_t kScorchVeilArgb = 0xFFD8A860;
constexpr double kScorchVeilGlow = 0.3;
constexpr double kScorchVeilSpeed = 16;

std::uint64_t glowMix(std::uint64_t h, std::uint64_t v) {
  h ^= v + 0x9E3779B97F4A7C15ULL + (h << 6) + (h >> 2);
  return h * 0xBF58476D1CE4E5B9ULL;
}

std::uint64_t glowBits(double v) {
  return std::bit_cast<std::uint64_t>(v);
}

// What the glow picture holds before anything that moves joins it: its
// place and size, the detail (which blurs it), and every sprite laid.
std::uint64_t keptGlowsKey(const GlowBatch& glows, const GlowBatch& fx, const engine::Rect& area, int w, int h,
                           int level) {
  std::uint64_t k = glowMix(glowMix(0x61, glowBits(area.left)), glowBits(area.top));
  k = glowMix(glowMix(k, glowBits(area.right)), glowBits(area.bottom));
  k = glowMix(glowMix(k, static_cast<std::uint64_t>(w)), static_cast<std::uint64_t>(h));
  k = glowMix(k, static_cast<std::uint64_t>(level));
  for (const GlowBatch* batch : {&glows, &fx}) {
    k = glowMix(k, batch->sprites().size());
    for (const GlowSprite& g : batch->sprites()) {
      k = glowMix(k, (static_cast<std::uint64_t>(g.rgb) << 8) | static_cast<std::uint64_t>(g.cell));
      k = glowMix(glowMix(k, glowBits(g.opacity)), glowBits(g.radius));
      k = glowMix(glowMix(k, glowBits(g.x)), glowBits(g.y));
    }
  }
  return k;
}

}  // namespace

void EnhancedLightingLayer::renderGlows(engine::Canvas& canvas, const engine::Rect& view) {
  _tintLaid = false;
  _glowBatch.clear();
  _glowsDrawn = 0;
  _particlesDrawn = 0;
  _bloomDrawn = false;
  // A picture that cannot be painted leaves the glows out for good.
  if (!_glowAtlas.ensure()) return;
  collectHalos(view);
  collectStains(view);
  collectFlashes();
  GlowBatch auras;
  collectAuras(auras, view);
  GlowBatch dark;
  const std::optional<WanderingLight> drift = mood().wanderer();
  if (drift && drift->dark) {
    // Shadows that drift about the floor, darkening what they pass.
    for (const Wanderer& wd : _wanderers) dark.push(wd.argb, 0.55, wd.x, wd.y, wd.radius * 16);
  }
  // The spells' glows and their particles, with the same clock as the rest.
  _fxBatch.clear();
  _particleGlows.clear();
  _fxDark.clear();
  const double t = _state.clock();
  for (const std::shared_ptr<GlowFx>& fx : _glowFx) {
    fx->collectAdditive(_fxBatch, t);
    fx->collectDark(_fxDark, t);
  }
  _glowParticles.collectAdditive(_particleGlows);
  _glowParticles.collectDark(_fxDark);
  const bool particles = _particles.count() > 0;
  _veils.clear();
  if (_rainLevel > 0) {
    // A snowstorm draws its veils with its climate, over the flakes' light.
    if (!snowShown()) collectVeils(view, 0xFF8EA4D0, 0.2, 60, 0.6);
  }
  if (_glowBatch.isEmpty() && auras.isEmpty() && !particles && dark.isEmpty() && _fxBatch.isEmpty() &&
      _particleGlows.isEmpty() && _fxDark.isEmpty() && !_tintInto && _veils.isEmpty())
    return;
  const BiomeLightMood& m = mood();
  // The glows are soft: a picture of a texel per four world pixels holds
  // them, laid over the world smoothed, where one sprite after another
  // drawn at the screen's scale cost a cave frame several milliseconds.
  constexpr double kTexel = 4;
  // Only the part of the view the glows reach is laid over it (all of it
  // while particles drift there).
  std::optional<engine::Rect> reach = _glowBatch.bounds();
  const auto join = [&reach](const std::optional<engine::Rect>& more) {
    if (!more) return;
    reach = reach ? engine::Rect::fromLTRB(std::min(reach->left, more->left), std::min(reach->top, more->top),
                                           std::max(reach->right, more->right), std::max(reach->bottom, more->bottom))
                  : more;
  };
  join(auras.bounds());
  join(_fxBatch.bounds());
  join(_particleGlows.bounds());
  if (!_veils.isEmpty()) join(view);
  if (_tintInto) join(_tintInto->second);
  if (particles) join(view);
  if (reach && reach->overlaps(view)) {
    // The soft copy spreads the light a little past its sprites.
    const double grow = level() >= 3 ? 21 : 0;
    const double left = std::max(view.left, reach->left - grow);
    const double top = std::max(view.top, reach->top - grow);
    const double right = std::min(view.right, reach->right + grow);
    const double bottom = std::min(view.bottom, reach->bottom + grow);
    const engine::Rect area = engine::Rect::fromLTRB(
        std::floor(left / kTexel) * kTexel - kTexel, std::floor(top / kTexel) * kTexel - kTexel,
        std::ceil(right / kTexel) * kTexel + kTexel, std::ceil(bottom / kTexel) * kTexel + kTexel);
    const int w = static_cast<int>(std::lround(area.width() / kTexel));
    const int h = static_cast<int>(std::lround(area.height() / kTexel));
    if (w > 0 && h > 0 && static_cast<std::int64_t>(w) * h <= 4096LL * 4096) {
      GlowBatch faint;
      const GlowBatch* batch = &_glowBatch;
      if (m.brightGround) {
        // A bright ground would wash out under added light: a quarter of it, screened.
        for (const GlowSprite& g : _glowBatch.sprites())
          faint.push(g.rgb, g.opacity * 0.25, g.x, g.y, g.radius, g.cell);
        batch = &faint;
      }
      const std::uint64_t key = keptGlowsKey(*batch, _fxBatch, area, w, h, level());
      const bool kept = _keptGlows.picture != nullptr && _keptGlows.key == key;
      // Shared with the kept one until the tint or the particles write to it.
      QImage picture = kept ? *_keptGlows.picture : QImage(w, h, QImage::Format_ARGB32_Premultiplied);
      if (kept) {
        _glowsDrawn = _keptGlows.drawn;
        _bloomDrawn = _keptGlows.bloom;
      }
      if (!picture.isNull() && !kept) {
        picture.fill(Qt::transparent);
        _glowsDrawn = batch->addInto(picture, _glowAtlas, area);
        _glowsDrawn += _fxBatch.addInto(picture, _glowAtlas, area);
        // At the full level the glows get a blurred copy under them.
        // Only the texels the glows reach (and the blur's spread round them)
        // are blurred: the picture is the whole view while particles drift.
        if (level() >= 3 && _glowsDrawn > 0) {
          std::optional<engine::Rect> lit = _glowBatch.bounds();
          if (const std::optional<engine::Rect> fx = _fxBatch.bounds()) {
            lit = lit ? engine::Rect::fromLTRB(std::min(lit->left, fx->left), std::min(lit->top, fx->top),
                                               std::max(lit->right, fx->right), std::max(lit->bottom, fx->bottom))
                      : fx;
          }
          if (lit) {
            constexpr int kSpread = 2 * 2 + 1;
            const int x0 = std::max(0, static_cast<int>(std::floor((lit->left - area.left) / kTexel)) - kSpread);
            const int y0 = std::max(0, static_cast<int>(std::floor((lit->top - area.top) / kTexel)) - kSpread);
            const int x1 = std::min(w, static_cast<int>(std::ceil((lit->right - area.left) / kTexel)) + kSpread);
            const int y1 = std::min(h, static_cast<int>(std::ceil((lit->bottom - area.top) / kTexel)) + kSpread);
            if (x1 > x0 && y1 > y0) _bloomDrawn = addBloom(picture, 2, 2, QRect(x0, y0, x1 - x0, y1 - y0));
          }
        }
        // Kept once the same glows come a second frame running.
        if (key == _keptGlows.lastKey) {
          _keptGlows.key = key;
          _keptGlows.picture = std::make_shared<QImage>(picture);
          _keptGlows.drawn = _glowsDrawn;
          _keptGlows.bloom = _bloomDrawn;
        }
      }
      _keptGlows.lastKey = key;
      if (!picture.isNull()) {
        if (_tintInto && _tint != nullptr) {
          // The grid's colour (after the blur, which is the glows' alone): every
          // corner a texel of the tint, smoothed over its cell as drawn direct.
          const auto& [src, dst] = *_tintInto;
          QPainter p(&picture);
          p.setCompositionMode(QPainter::CompositionMode_Plus);
          p.setRenderHint(QPainter::SmoothPixmapTransform, true);
          p.drawImage(QRectF((dst.left - area.left) / kTexel, (dst.top - area.top) / kTexel, dst.width() / kTexel,
                             dst.height() / kTexel),
                      _tint->image(), QRectF(src.left, src.top, src.width(), src.height()));
          _tintLaid = true;
        }
        _glowsDrawn += _particleGlows.addInto(picture, _glowAtlas, area);
        _glowsDrawn += auras.addInto(picture, _glowAtlas, area);
        _glowsDrawn += _veils.addInto(picture, _glowAtlas, area);
        _particlesDrawn = splatParticles(picture, area, dark);
        if (_glowsDrawn + _particlesDrawn > 0 || _tintLaid) {
          const engine::QtImage glows(std::move(picture));
          engine::Paint add;
          // Below ground the grid's cut shows a lit floor at its own colour,
          // so its tint and the halos are screened on: over the dark round a
          // fire they add as much as before, while a bright floor lit by
          // several (sand round a camp's bonfires) takes only the room it has
          // left and keeps its colour rather than going to white.
          add.blendMode = m.brightGround || _caveFloor ? engine::BlendMode::screen : engine::BlendMode::plus;
          add.filterQuality = engine::FilterQuality::low;
          // The picture reaches a texel past its glows, so its rim is all but
          // clear: a hard edge there looks as a smoothed one.
          add.isAntiAlias = false;
          canvas.drawImageRect(glows, engine::Rect::fromLTWH(0, 0, w, h), area, add);
        }
      }
    }
  }
  const engine::Rect cull =
      engine::Rect::fromLTRB(view.left - 128, view.top - 128, view.right + 128, view.bottom + 128);
  if (!_fxBatch.isEmpty() || !_particleGlows.isEmpty()) {
    // The particles' one-pixel cores stay sharp over their soft halos.
    engine::Paint add;
    add.blendMode = engine::BlendMode::plus;
    _glowsDrawn += _fxBatch.flushPixels(canvas, add, view);
    _glowsDrawn += _particleGlows.flushPixels(canvas, add, view);
  }
  if (!dark.isEmpty() || !_fxDark.isEmpty()) {
    engine::Paint shade;
    shade.blendMode = engine::BlendMode::multiply;
    dark.flush(canvas, _glowAtlas, shade, cull);
    _fxDark.flush(canvas, _glowAtlas, shade, cull);
  }
}

std::span<const EnhancedLightingLayer::BubblePixel> EnhancedLightingLayer::bubbleShape(double size) {
  using enum BubbleShade;
  static constexpr BubblePixel kSmall[] = {{0, 0, rim}};
  static constexpr BubblePixel kMedium[] = {{0, -1, rim}, {-1, 0, rim}, {1, 0, rim}, {0, 1, rim}};
  static constexpr BubblePixel kLarge[] = {{-1, -2, rim},   {0, -2, rim}, {-2, -1, rim}, {-1, -1, glint},
                                           {0, -1, inside}, {1, -1, rim}, {-2, 0, rim},  {-1, 0, inside},
                                           {0, 0, inside},  {1, 0, rim},  {-1, 1, rim},  {0, 1, rim}};
  if (!(size >= 1.3)) return kSmall;
  if (size < 1.8) return kMedium;
  return kLarge;
}

namespace {

// An opacity as an alpha byte over a colour's red, green and blue.
std::uint32_t withOpacity(std::uint32_t rgb, double opacity) {
  const auto alpha = static_cast<std::uint32_t>(std::lround(std::clamp(opacity, 0.0, 1.0) * 255));
  return (alpha << 24) | (rgb & 0xFFFFFFu);
}

}  // namespace

void EnhancedLightingLayer::renderBubbles(engine::Canvas& canvas, const engine::Rect& view) {
  _bubblesDrawn = 0;
  _bubblePixels.clear();
  for (std::size_t i = 0; i < _particles.count(); ++i) {
    if (_particles.kind(i) != MoodParticle::bubble) continue;
    const double b = _particles.brightness(i);
    if (!(b > 0.01)) continue;
    const double x = std::floor(_particles.x(i));
    const double y = std::floor(_particles.y(i));
    if (x + 2 < view.left || x - 2 > view.right || y + 2 < view.top || y - 2 > view.bottom) continue;
    const std::uint32_t argb = _particles.argb(i);
    for (const BubblePixel& px : bubbleShape(_particles.size(i))) {
      const std::uint32_t c = px.shade == BubbleShade::glint    ? withOpacity(0xFFFFFF, 0.9 * b)
                              : px.shade == BubbleShade::inside ? withOpacity(argb, 0.18 * b)
                                                                : withOpacity(argb, 0.75 * b);
      _bubblePixels.push_back({engine::Rect::fromLTWH(x + px.dx, y + px.dy, 1, 1), c});
    }
    ++_bubblesDrawn;
  }
  // Every pixel of every bubble in one hard-edged draw.
  canvas.drawColoredRects(_bubblePixels, engine::BlendMode::srcOver);
}

void EnhancedLightingLayer::renderFlakes(engine::Canvas& canvas) {
  _flakePixels.clear();
  for (std::size_t i = 0; i < _particles.count(); ++i) {
    if (_particles.kind(i) != MoodParticle::flake) continue;
    const double b = _particles.brightness(i);
    if (!(b > 0.05)) continue;
    // Snow keeps out from under a roof as rain does.
    if (roofed(_particles.x(i), _particles.y(i))) continue;
    const double side = std::round(std::clamp(_particles.size(i) * 1.4, 1.0, 3.0));
    const double x0 = std::round(_particles.x(i));
    const double y0 = std::round(_particles.y(i));
    _flakePixels.push_back({engine::Rect::fromLTWH(x0, y0 + 1, side, side), withOpacity(0x506A8C, 0.45 * b)});
    _flakePixels.push_back({engine::Rect::fromLTWH(x0, y0, side, side), withOpacity(0xFFFFFF, 0.95 * b)});
    ++_flakesDrawn;
  }
  auto* painted = dynamic_cast<engine::QPainterCanvas*>(&canvas);
  if (painted == nullptr || _flakePixels.empty()) {
    canvas.drawColoredRects(_flakePixels, engine::BlendMode::srcOver);
    return;
  }
  // Each flake and its shadow below it: washes that wait go under them alone.
  _shapePlaces.clear();
  for (std::size_t i = 0; i + 1 < _flakePixels.size(); i += 2) {
    const engine::Rect& shadow = _flakePixels[i].rect;
    _shapePlaces.push_back(engine::Rect::fromLTRB(shadow.left, shadow.top - 1, shadow.right, shadow.bottom));
  }
  painted->drawOverDeferredWashes(_shapePlaces,
                                  [&] { canvas.drawColoredRects(_flakePixels, engine::BlendMode::srcOver); });
}

std::vector<double> climateVeilShape() {
  // A veil is a disc squashed to a quarter of its height; a texel a world
  // pixel across, so it is drawn at its own size.
  constexpr int kWide = kClimateVeilPixelsWide;
  constexpr int kHigh = kClimateVeilPixelsHigh;
  std::vector<double> shape(static_cast<std::size_t>(kWide) * kHigh);
  for (int y = 0; y < kHigh; ++y) {
    for (int x = 0; x < kWide; ++x) {
      const double dx = (x + 0.5 - kWide / 2.0) / (kWide / 2.0);
      const double dy = (y + 0.5 - kHigh / 2.0) / (kHigh / 2.0);
      shape[static_cast<std::size_t>(y) * kWide + x] = std::clamp(1 - std::sqrt(dx * dx + dy * dy), 0.0, 1.0);
    }
  }
  return shape;
}

QImage climateVeilPicture(const std::vector<double>& shape, std::uint32_t rgb, int alpha) {
  constexpr int kWide = kClimateVeilPixelsWide;
  constexpr int kHigh = kClimateVeilPixelsHigh;
  if (shape.size() != static_cast<std::size_t>(kWide) * kHigh) return QImage();
  QImage image(kWide, kHigh, QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) return image;
  const int r = static_cast<int>((rgb >> 16) & 0xFF);
  const int g = static_cast<int>((rgb >> 8) & 0xFF);
  const int bl = static_cast<int>(rgb & 0xFF);
  // Halves away from zero, as std::lround rounds, without a call into the
  // library for each of a picture's fifty thousand channels: every value
  // here lies in [0, 255], where the cast cuts off the fraction exactly.
  const auto rounded = [](double v) {
    const int whole = static_cast<int>(v);
    return v - whole >= 0.5 ? whole + 1 : whole;
  };
  for (int y = 0; y < kHigh; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    const double* along = shape.data() + static_cast<std::size_t>(y) * kWide;
    for (int x = 0; x < kWide; ++x) {
      const double a = along[x] * alpha / 255.0;
      line[x] = qRgba(rounded(r * a), rounded(g * a), rounded(bl * a), rounded(255 * a));
    }
  }
  return image;
}

double EnhancedLightingLayer::climateKeep(double dayFloor) const {
  const double night = _sources.nightFactor ? std::clamp(_sources.nightFactor(), 0.0, 1.0) : 0.0;
  return 1 - night * (1 - dayFloor);
}

const engine::QtImage* EnhancedLightingLayer::veilSprite(std::uint32_t rgb, int alpha) {
  const std::uint64_t key = (static_cast<std::uint64_t>(rgb & 0xFFFFFFu) << 8) | static_cast<std::uint64_t>(alpha);
  if (auto it = _veilSprites.find(key); it != _veilSprites.end()) return it->second.get();
  // The veils' alphas step as they breathe, so a new one is made every few
  // frames: the disc's shape is worked out once, and each picture only
  // scales it.
  static_assert(kClimateVeilPixelsWide == static_cast<int>(2 * kClimateVeilRadius));
  if (_veilShape.empty()) _veilShape = climateVeilShape();
  QImage image = climateVeilPicture(_veilShape, rgb, alpha);
  if (image.isNull()) return nullptr;
  if (_veilSprites.size() >= 96) _veilSprites.clear();
  auto& kept = _veilSprites[key];
  kept = std::make_unique<engine::QtImage>(std::move(image));
  return kept.get();
}

std::vector<EnhancedLightingLayer::VeilPlace> EnhancedLightingLayer::climateVeilPlaces(const engine::Rect& view,
                                                                                       double strength, double keep,
                                                                                       double glowStrength,
                                                                                       double veilSpeed) const {
  std::vector<VeilPlace> places;
  const double w = view.width();
  const double h = view.height();
  if (keep <= 0.01 || !(w > 0) || !(h > 0)) return places;
  const double t = _state.clock();
  const double lane = w + 4 * kClimateVeilRadius;
  for (int i = 0; i < kVeils; ++i) {
    // Each drifts right a little faster than the one before and comes back
    // in from the left once it has passed the right edge.
    double along = std::fmod(211.0 * i + (veilSpeed + 3 * i) * t, lane);
    if (along < 0) along += lane;
    const double cx = view.left - 2 * kClimateVeilRadius + along;
    const double cy = view.top + h * std::fmod(0.37 * i + 0.11, 1.0) + 16 * std::sin(1.7 * i + 0.3 * t);
    const double opacity =
        std::clamp(glowStrength * strength * keep * (0.6 + 0.4 * std::sin(2.3 * i + 0.4 * t)), 0.0, 1.0);
    if (opacity <= 0.002) continue;
    const engine::Rect dst = engine::Rect::fromLTRB(cx - kClimateVeilRadius, cy - kClimateVeilRadius / 4,
                                                    cx + kClimateVeilRadius, cy + kClimateVeilRadius / 4);
    if (!dst.overlaps(view)) continue;
    // The opacity is baked into the kept picture (in steps too fine to
    // see), so it is laid opaque through the canvas's quick enlargement
    // rather than blended at an opacity pixel by pixel.
    const int alpha = static_cast<int>(std::lround(opacity * 127)) * 2 + 1;
    places.push_back({dst, std::min(alpha, 255)});
  }
  return places;
}

void EnhancedLightingLayer::renderClimateVeils(engine::Canvas& canvas, const engine::Rect& view, std::uint32_t glow,
                                               double strength, double keep, double glowStrength, double veilSpeed) {
  const std::vector<VeilPlace> places = climateVeilPlaces(view, strength, keep, glowStrength, veilSpeed);
  const auto draw = [&] {
    for (const VeilPlace& place : places) {
      const engine::QtImage* sprite = veilSprite(glow, place.alpha);
      if (sprite == nullptr) return;
      engine::Paint paint = fill(0xFFFFFFFF, 1);
      paint.filterQuality = engine::FilterQuality::low;
      paint.isAntiAlias = false;
      canvas.drawImageRect(*sprite, engine::Rect::fromLTWH(0, 0, sprite->width(), sprite->height()), place.dst, paint);
    }
  };
  auto* painted = dynamic_cast<engine::QPainterCanvas*>(&canvas);
  if (painted == nullptr || places.empty()) {
    draw();
    return;
  }
  // A few wide veils: washes that wait over the view go under them alone.
  _shapePlaces.clear();
  for (const VeilPlace& place : places) _shapePlaces.push_back(place.dst);
  painted->drawOverDeferredWashes(_shapePlaces, draw);
}

void EnhancedLightingLayer::renderCaustics(engine::Canvas& canvas, const engine::Rect& view, std::uint32_t argb,
                                           double level) {
  const double w = view.width();
  const double h = view.height();
  if (!(w > 0) || !(h > 0)) return;
  constexpr double kHalf = 9.6 / 2;
  constexpr int kPoints = 9;
  const double t = _state.clock();
  std::array<engine::Vector2, kPoints> line;
  for (int i = 0; i < 7; ++i) {
    const double b = 1.3 * i;
    const double opacity = std::clamp(0.06 * level * (0.6 + 0.4 * std::sin(b + 1.9 * t)), 0.0, 1.0);
    if (opacity <= 0.002) continue;
    const double y0 = view.top + h / 7 * (i + 0.5) + 12 * std::sin(0.7 * t + b);
    line[0] = engine::Vector2(view.left, y0);
    for (int j = 1; j < kPoints; ++j)
      line[j] = engine::Vector2(view.left + w * j / 8, y0 + 10 * std::sin(1.1 * t + b + 0.9 * j));
    // The band is a wavy stroke across the whole view, laid as one outline
    // (offset along the line's normal each side) so its joins add no light
    // twice; its rounded ends lie past the view's edges.
    _causticOutline.clear();
    std::array<engine::Vector2, kPoints> normal;
    for (int j = 0; j < kPoints; ++j) {
      const engine::Vector2 a = line[std::max(j - 1, 0)];
      const engine::Vector2 c = line[std::min(j + 1, kPoints - 1)];
      const double dx = c.x - a.x;
      const double dy = c.y - a.y;
      const double len = std::hypot(dx, dy);
      normal[j] = len > 0 ? engine::Vector2(-dy / len, dx / len) : engine::Vector2(0, 1);
    }
    for (int j = 0; j < kPoints; ++j)
      _causticOutline.emplace_back(line[j].x + normal[j].x * kHalf, line[j].y + normal[j].y * kHalf);
    for (int j = kPoints - 1; j >= 0; --j)
      _causticOutline.emplace_back(line[j].x - normal[j].x * kHalf, line[j].y - normal[j].y * kHalf);
    engine::Paint paint = fill(argb, opacity, engine::BlendMode::plus);
    paint.isAntiAlias = false;
    canvas.drawPolygon(_causticOutline, paint);
  }
}

bool EnhancedLightingLayer::pulseDrawsShapes() const {
  const BiomeLightMood& m = mood();
  if (!(level() == 3 || m.keepsParticles) || pulseLevel() <= 0.002) return false;
  // The sea's bands add their light as its wash does: either way round the
  // sum is the same picture, so they keep the wash's pass with the rest.
  return m.pulse == MoodPulse::scorch || m.pulse == MoodPulse::frost;
}

bool EnhancedLightingLayer::renderMoodPulse(engine::Canvas& canvas, const engine::Rect& view) {
  const BiomeLightMood& m = mood();
  if (m.pulse == MoodPulse::none || !(level() == 3 || m.keepsParticles)) return false;
  const double l = pulseLevel();
  if (l <= 0.002) return false;
  // The pulse's flat fills are laid with the mood's wash (one pass over the
  // view); its shapes are drawn here.
  switch (m.pulse) {
    case MoodPulse::caustic:
      renderCaustics(canvas, view, m.pulseArgb, l);
      return false;
    case MoodPulse::scorch:
      renderClimateVeils(canvas, view, kScorchVeilArgb, l, climateKeep(0), kScorchVeilGlow, kScorchVeilSpeed);
      return false;
    case MoodPulse::frost:
      renderClimateVeils(canvas, view, 0xFFF4FAFF, l, climateKeep(0.5), 0.2, 34);
      renderFlakes(canvas);
      return true;
    default:
      return false;
  }
}

std::size_t EnhancedLightingLayer::splatParticles(QImage& picture, const engine::Rect& area, GlowBatch& dark) const {
  const std::size_t n = _particles.count();
  if (n == 0) return 0;
  const int w = picture.width();
  const int h = picture.height();
  const double sx = w / area.width();
  const double sy = h / area.height();
  std::size_t drawn = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double b = _particles.brightness(i);
    if (!(b > 0.01)) continue;
    const std::uint32_t argb = _particles.argb(i);
    // Rain has a painter of its own.
    if (_particles.kind(i) == MoodParticle::rain) continue;
    if (_particles.kind(i) == MoodParticle::bubble) continue;
    // Flakes are drawn sharp by the frost or the snowstorm.
    if (_particles.kind(i) == MoodParticle::flake) continue;
    if (_particles.kind(i) == MoodParticle::voidMote) {
      dark.push(argb, 0.6 * b, _particles.x(i), _particles.y(i), 3 + 3 * _particles.size(i));
      continue;
    }
    // Each particle a point shared among the four texels round it; the
    // smoothed enlargement makes it a soft dot.
    const double fx = (_particles.x(i) - area.left) * sx - 0.5;
    const double fy = (_particles.y(i) - area.top) * sy - 0.5;
    const int x0 = static_cast<int>(std::floor(fx));
    const int y0 = static_cast<int>(std::floor(fy));
    if (x0 < -1 || y0 < -1 || x0 >= w || y0 >= h) continue;
    const double ax = fx - x0;
    const double ay = fy - y0;
    const double amount = std::min(1.0, b * (0.7 + 0.5 * std::min(_particles.size(i), 1.5)));
    const int r = static_cast<int>((argb >> 16) & 0xFF);
    const int g = static_cast<int>((argb >> 8) & 0xFF);
    const int bl = static_cast<int>(argb & 0xFF);
    const double weights[4] = {(1 - ax) * (1 - ay), ax * (1 - ay), (1 - ax) * ay, ax * ay};
    for (int k = 0; k < 4; ++k) {
      const int px = x0 + (k & 1);
      const int py = y0 + (k >> 1);
      if (px < 0 || py < 0 || px >= w || py >= h) continue;
      const double a = amount * weights[k];
      auto* line = reinterpret_cast<QRgb*>(picture.scanLine(py));
      const QRgb was = line[px];
      const auto add = [a](int have, int c) { return std::min(255, have + static_cast<int>(c * a + 0.5)); };
      line[px] = qRgba(add(qRed(was), r), add(qGreen(was), g), add(qBlue(was), bl), add(qAlpha(was), 255));
    }
    ++drawn;
  }
  return drawn;
}

void EnhancedLightingLayer::collectHalos(const engine::Rect& view) {
  const BiomeLightMood& m = mood();
  if (_sources.sfx == nullptr || m.haloStrength <= 0) return;
  const double swell = _state.haloSwell();
  const double t = _state.clock();
  for (const std::weak_ptr<LightEffect>& weak : _sources.sfx->lights()) {
    const std::shared_ptr<LightEffect> light = weak.lock();
    if (light == nullptr || !(light->radius > 0) || !light->affectsRect(view) || replacedByShape(*light)) continue;
    const engine::Vector2 c = light->centre();
    const double baseAlpha = std::clamp(((light->baseColor >> 24) & 0xFF) / 255.0, 0.0, 1.0);
    std::uint32_t argb = m.haloArgb;
    if (light->hue) {
      // The light's own hue, a third of the way to the mood's.
      const auto mixChannel = [&](int shift) {
        const double from = (light->baseColor >> shift) & 0xFF;
        const double to = (m.haloArgb >> shift) & 0xFF;
        return static_cast<std::uint32_t>(std::lround(from + (to - from) * 0.35)) << shift;
      };
      argb = 0xFF000000u | mixChannel(16) | mixChannel(8) | mixChannel(0);
    }
    double k = 1;
    if (m.pulse == MoodPulse::twinkle) {
      const double w = std::sin(5 * t + 97 * (0.013 * c.x + 0.029 * c.y));
      k = 0.75 + 0.25 * w * w * w;
    }
    const double opacity = (light->hue ? 0.16 : 0.1) * k * (0.4 + 0.6 * baseAlpha);
    const double radius = std::min(light->radius, 5.0) * 16 * m.haloStrength * swell;
    _glowBatch.push(argb, opacity, c.x, c.y, radius);
  }
}

void EnhancedLightingLayer::collectAuras(GlowBatch& into, const engine::Rect& view) const {
  if (_sources.sfx == nullptr) return;
  const double s = 0.85 + 0.15 * std::sin(2.2 * _state.clock());
  for (const std::weak_ptr<LightEffect>& weak : _sources.sfx->lights()) {
    const std::shared_ptr<LightEffect> light = weak.lock();
    if (light == nullptr || !(light->auraStrength > 0) || !light->affectsRect(view)) continue;
    const double aura = std::min(light->auraStrength, 1.0);
    const engine::Vector2 c = light->centre();
    const double r = light->radius * 16;
    into.pushRing(kAuraArgb, aura * 0.34 * s, c.x, c.y, 0.45 * r);
    into.pushRing(kAuraArgb, aura * 0.17 * s, c.x, c.y, 0.8 * r);
  }
}

void EnhancedLightingLayer::collectStains(const engine::Rect& view) {
  if (level() < 2) return;
  const double t = _state.clock();
  for (const LightStain& s : _state.stains()) {
    const double r = s.radius * 16;
    if (s.x + r < view.left || s.x - r > view.right || s.y + r < view.top || s.y - r > view.bottom) continue;
    const double p = s.age / s.life;
    const double fade = p >= 1 ? 0 : (1 - p) * (1 - p);
    const double w = std::sin(7 * t + s.x);
    _glowBatch.push(s.argb, fade * 0.32 * (0.85 + 0.15 * w), s.x, s.y, r);
  }
}

void EnhancedLightingLayer::collectFlashes() {
  for (const LightFlash& f : _state.flashes()) {
    const double k = std::clamp(1 - f.age / f.life, 0.0, 1.0);
    _glowBatch.push(f.argb, 0.7 * k, f.x, f.y, f.radius * 16);
    _glowBatch.push(0xFFFFFFFF, 0.5 * k, f.x, f.y, f.radius * 16 * 0.35);
  }
}

void EnhancedLightingLayer::render(engine::Canvas& canvas) {
  _glowsDrawn = 0;
  _particlesDrawn = 0;
  _bloomDrawn = false;
  if (!isEnabled() || !_sources.visibleWorldRect) return;
  const engine::Rect view = _sources.visibleWorldRect();
  if (view.isEmpty()) return;
  const BiomeLightMood& m = mood();
  if (gridShown() && _tintBox[2] >= 0) {
    // The grid's colour, added over the world where its light falls.
    const LightGrid& grid = *_grid;
    const int l0 = std::max(_tintBox[0] - 1, 0);
    const int k0 = std::max(_tintBox[1] - 1, 0);
    const int l1 = std::min(_tintBox[2] + 1, grid.width());
    const int k1 = std::min(_tintBox[3] + 1, grid.height());
    engine::Rect dst = engine::Rect::fromLTWH((grid.originX + l0) * 16.0 - 8, (grid.originY + k0) * 16.0 - 8,
                                              (l1 - l0 + 1) * 16.0, (k1 - k0 + 1) * 16.0);
    const engine::Rect src = engine::Rect::fromLTWH(l0, k0, l1 - l0 + 1, k1 - k0 + 1);
    if (dst.overlaps(view) && !m.brightGround) {
      // Laid into the glow picture, which is drawn over the view anyway
      // while anything glows: a wide tint (a biome's ground all round)
      // then costs no second pass over the view's pixels.
      _tintInto = std::pair{src, dst};
    } else if (dst.overlaps(view)) {
      engine::Paint add;
      add.color = engine::Color::white();
      add.blendMode = engine::BlendMode::plus;
      add.filterQuality = engine::FilterQuality::low;
      // Reaching past the view (a lit town all round), it has no edge to
      // smooth: hard-edged, the canvas smooths it up itself instead of the
      // painter's general path, which cost a sixth of a sunlit frame.
      // Half a tile more each way keeps its edges out of a shaken view.
      if (dst.left <= view.left - 8 && dst.top <= view.top - 8 && dst.right >= view.right + 8 &&
          dst.bottom >= view.bottom + 8)
        add.isAntiAlias = false;
      canvas.drawImageRect(*_tint, src, dst, add);
    }
  }
  renderGlows(canvas, view);
  renderBubbles(canvas, view);
  _tintInto.reset();
  _rainDrawn = 0;
  _flakesDrawn = 0;
  _washes.clear();
  // The mood's wash over the view, faint below ground where the darkness
  // rules, then the pulse's flat fills.
  if (m.ambientStrength > 0) _washes.push_back(fill(m.ambientArgb, moodScale() * 0.1, engine::BlendMode::plus));
  addPulseWashes();
  // A wash too faint to move any pixel by a level costs a pass for nothing.
  std::erase_if(_washes, [](const engine::Paint& p) { return !changesPixels(p); });
  // The pulse's shapes (a climate's veils and flakes) lie over its fills, so a veil keeps its own colour instead of
  // being washed over by the climate's tint: the fills are laid first
  // then, which costs the pass the weather or the screen's grade would
  // otherwise have taken them into.
  // Where the weather's washes follow over the view and the canvas can
  // keep these waiting, they are laid at once under the shapes alone, and
  // wait over the rest of the view to go in the weather's pass after all:
  // one lookup a pixel for both chains. Without weather they are laid at
  // once: a pixel's lookup costs the same in the grade's pass, and the
  // shapes would cut its rows into many short runs.
  auto* painted = dynamic_cast<engine::QPainterCanvas*>(&canvas);
  if (pulseDrawsShapes() && !_washes.empty()) {
    if (!(_rainLevel > 0) || painted == nullptr || !painted->deferWashes(view, _washes))
      layWashes(canvas, view, _washes);
    _washes.clear();
  }
  const bool flakesDrawn = renderMoodPulse(canvas, view);
  if (_rainLevel > 0) {
    // The weather lies over them: they go first in the pass of its own
    // first wash, which costs no pass more (the pulse's shapes, drawn
    // above, then lie under them, as with no weather).
    if (snowShown()) {
      renderSnowstorm(canvas, view, flakesDrawn, std::move(_washes));
    } else {
      renderRain(canvas, view, std::move(_washes));
    }
    _washes.clear();
    return;
  }
  if (_washes.empty()) return;
  // Each wash covers the whole view: laid in one pass over the pixels where
  // the canvas allows it (left to the screen's grade to lay with its own
  // pass when nothing is drawn over them first), else one fill after another.
  if (auto* painted = dynamic_cast<engine::QPainterCanvas*>(&canvas);
      painted != nullptr && painted->deferWashes(view, _washes))
    return;
  for (const engine::Paint& p : _washes) canvas.drawRect(view, p);
}

void EnhancedLightingLayer::addPulseWashes() {
  const BiomeLightMood& m = mood();
  if (m.pulse == MoodPulse::none || !(level() == 3 || m.keepsParticles)) return;
  const double l = pulseLevel();
  if (l <= 0.002) return;
  switch (m.pulse) {
    case MoodPulse::dread:
      _washes.push_back(fill(m.pulseArgb, 0.5 * l, engine::BlendMode::multiply));
      break;
    case MoodPulse::scorch:
    case MoodPulse::frost: {
      // The climate's tint, fading with the night (a frost floor keeps half).
      const double dayFloor = m.pulse == MoodPulse::frost ? 0.5 : 0.0;
      const double night = _sources.nightFactor ? std::clamp(_sources.nightFactor(), 0.0, 1.0) : 0.0;
      const double c = 1 - night * (1 - dayFloor);
      if (c <= 0.01) break;
      _washes.push_back(fill(m.pulseArgb, 0.6 * l * c, engine::BlendMode::softLight));
      _washes.push_back(fill(m.pulseArgb, 0.08 * l * c, engine::BlendMode::plus));
      break;
    }
    case MoodPulse::caustic:
      // Drawn as bands of light, not a fill.
      break;
    default:
      _washes.push_back(fill(m.pulseArgb, 0.18 * l, engine::BlendMode::plus));
      break;
  }
}

}  // namespace quill::client
