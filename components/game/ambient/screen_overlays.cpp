/*
 * Draws the tints laid over the visible world while certain game states last: coloured rims round
 * its edge, and flat washes over all of it. The rim overlays ask their callbacks for the current
 * state, turn it into a few colour stops and hand those to a RimPicture, which paints a small
 * radial gradient once and stretches it over the area until something it depends on changes. The
 * crowd-control rim also keeps levels that its update moves and its render only reads, so it fades
 * after its state has ended. The flat washes need no picture and follow their callback directly.
 */
#include "components/game/ambient/screen_overlays.h"

#include <QImage>
#include <algorithm>
#include <cmath>

#include "engine/qt/qpainter_canvas.h"

namespace quill::client {
namespace {

// Replaces the alpha rather than scaling it, so a caller that wants to fade a colour multiplies by
// alphaOf first. Opacity above 1 is held at 255.
std::uint32_t withOpacity(std::uint32_t argb, double opacity) {
  const auto a = static_cast<std::uint32_t>(std::lround(std::clamp(opacity, 0.0, 1.0) * 255));
  return (argb & 0x00FFFFFFu) | (a << 24);
}

double alphaOf(std::uint32_t argb) { return static_cast<double>(argb >> 24) / 255.0; }

// Channel by channel, opacity too.
std::uint32_t overlayLerpArgb(std::uint32_t a, std::uint32_t b, double t) {
  std::uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const double x = static_cast<double>((a >> shift) & 0xFF);
    const double y = static_cast<double>((b >> shift) & 0xFF);
    // Works on colours that are not premultiplied, so a blend from transparent black darkens as
    // well as fades: halfway from 0 to 0x30C8A020 is 0x18645010.
    out |= static_cast<std::uint32_t>(std::clamp(std::lround(x + (y - x) * t), 0L, 255L)) << shift;
  }
  return out;
}

engine::Rect shownArea(const std::function<engine::Rect()>& visible) {
  return visible ? visible() : engine::Rect{};
}

// Strict comparisons refuse an empty or inverted area, and also one with a NaN edge.
bool hasArea(const engine::Rect& r) { return r.left < r.right && r.top < r.bottom; }

}  // namespace

RimPicture::RimPicture() = default;
RimPicture::~RimPicture() = default;

// The stops must be in ascending order of their position. A place before the first or past the
// last takes that stop's colour, and two stops at one position make a hard edge.
std::uint32_t RimPicture::colourAt(std::span<const RimStop> stops, double t) {
  if (stops.empty()) return 0;
  if (t <= stops.front().at) return stops.front().argb;
  for (std::size_t i = 1; i < stops.size(); ++i) {
    if (t <= stops[i].at) {
      const double span = stops[i].at - stops[i - 1].at;
      return overlayLerpArgb(stops[i - 1].argb, stops[i].argb, span > 0 ? (t - stops[i - 1].at) / span : 1);
    }
  }
  return stops.back().argb;
}

void RimPicture::draw(engine::Canvas& canvas, const engine::Rect& area, double reach, std::span<const RimStop> stops,
                      double opacity, bool fitted) {
  // Also keeps the division by the area's width below from meeting zero.
  if (!hasArea(area) || !(opacity > 0) || stops.empty()) return;
  // The opacity goes into the picture's own colours: laid whole, it is
  // enlarged straight into the window's pixels, far cheaper than a blend
  // of a scaled picture at part strength.
  std::array<RimStop, 8> faded{};
  // Up to eight stops fit the local array, which must outlive the span pointed at it. Since the
  // faded colours become part of the cache key, a change of opacity rebuilds the picture, but only
  // when it moves some alpha by a whole step of 255.
  if (opacity < 1 && stops.size() <= faded.size()) {
    for (std::size_t i = 0; i < stops.size(); ++i) {
      faded[i] = {stops[i].at, withOpacity(stops[i].argb, alphaOf(stops[i].argb) * opacity)};
    }
    stops = std::span<const RimStop>(faded.data(), stops.size());
    opacity = 1;
  }
  const int w = kWidth;
  // A fitted picture is a circle in a square, stretched to the area.
  const int h =
      fitted ? w : std::clamp(static_cast<int>(std::lround(kWidth * area.height() / area.width())), 8, 4 * kWidth);
  // The area itself is no part of the key: moving it, or resizing it under a fitted picture,
  // reuses the image.
  const bool same = _image != nullptr && _w == w && _h == h && _reach == reach && _fitted == fitted &&
                    std::equal(_stops.begin(), _stops.end(), stops.begin(), stops.end(),
                               [](const RimStop& a, const RimStop& b) { return a.at == b.at && a.argb == b.argb; });
  if (!same) {
    _w = w;
    _h = h;
    _reach = reach;
    _fitted = fitted;
    _stops.assign(stops.begin(), stops.end());
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    // Reach counts from the centre in whole shorter sides, or in half sides when fitted. At a
    // fitted reach of 1.05 the middle of an edge lies at about 0.95 and a corner at about 1.35,
    // which takes the last stop's colour.
    const double radius = reach * std::min(w, h) * (fitted ? 0.5 : 1.0);
    const double cx = w / 2.0;
    const double cy = h / 2.0;
    for (int y = 0; y < h; ++y) {
      auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
      const double dy = y + 0.5 - cy;
      for (int x = 0; x < w; ++x) {
        const double dx = x + 0.5 - cx;
        const double t = radius > 0 ? std::sqrt(dx * dx + dy * dy) / radius : 1;
        row[x] = qPremultiply(colourAt(stops, t));
      }
    }
    _image = std::make_unique<engine::QtImage>(std::move(image));
    ++_builds;
  }
  engine::Paint paint;
  paint.filterQuality = engine::FilterQuality::low;
  paint.isAntiAlias = false;
  // The opacity is still below 1 here only when there were too many stops to fade one by one.
  paint.color = engine::Color::fromArgb32(withOpacity(0xFFFFFFFF, opacity));
  canvas.drawImageRect(*_image, engine::Rect::fromLTWH(0, 0, w, h), area, paint);
}

const CrowdControlVignettePalette& CrowdControlVignettePalette::of(CrowdControlVignetteKind kind) {
  static constexpr std::array<CrowdControlVignettePalette, 3> kPalettes{{
      {0x30C8A020, 0x60E8C030, 0x99FFE070},
      {0x3060A8D8, 0x6080D0F0, 0xA0D8F4FF},
      {0x28407828, 0x5558A030, 0x8890C850},
  }};
  // Indexed by the enum's value, so the rows must stay in the enum's order.
  return kPalettes[static_cast<std::size_t>(kind)];
}

// One kind at a time: a stun hides a snare, and a dead target or one below 1 hp shows none.
std::optional<CrowdControlVignetteKind> crowdControlVignetteKindFor(bool dead, std::int64_t hp, double stunSeconds,
                                                                     bool stunIsFreeze, double snareSeconds) {
  if (dead || hp < 1) return std::nullopt;
  if (stunSeconds > 0) return stunIsFreeze ? CrowdControlVignetteKind::freeze : CrowdControlVignetteKind::stun;
  if (snareSeconds > 0) return CrowdControlVignetteKind::snare;
  return std::nullopt;
}

void CrowdControlVignetteState::update(std::optional<CrowdControlVignetteKind> kind, double dt) {
  if (!std::isfinite(dt) || dt < 0) dt = 0;
  // A kind that begins throbs once; the same kind again does not.
  if (kind && kind != _lastKind) _pulses[static_cast<std::size_t>(*kind)] = 1;
  // Forgetting the kind when it ends lets the same one throb again on its return.
  _lastKind = kind;
  for (std::size_t k = 0; k < kKinds; ++k) {
    const bool current = kind && static_cast<std::size_t>(*kind) == k;
    // A level fills in 0.125 s and empties in a third of a second, so when one kind replaces
    // another both show for a moment.
    _levels[k] = std::clamp(_levels[k] + (current ? 8 * dt : -3 * dt), 0.0, 1.0);
    // A throb lasts 0.4 s and loses its first share in the update that starts it: with a dt of 0.1
    // it is drawn at 0.75.
    if (_pulses[k] > 0) _pulses[k] = std::clamp(_pulses[k] - 2.5 * dt, 0.0, 1.0);
  }
}

bool CrowdControlVignetteState::isVisible() const {
  return std::any_of(_levels.begin(), _levels.end(), [](double l) { return l > 0; });
}

CrowdControlVignetteOverlay::CrowdControlVignetteOverlay(std::function<engine::Rect()> visibleWorldRect,
                                                         std::function<std::optional<CrowdControlVignetteKind>()> kind,
                                                         std::int64_t priority)
    : engine::Component(priority), _visible(std::move(visibleWorldRect)), _kind(std::move(kind)) {}

void CrowdControlVignetteOverlay::update(double dt) { _state.update(_kind ? _kind() : std::nullopt, dt); }

void CrowdControlVignetteOverlay::render(engine::Canvas& canvas) {
  if (!_state.isVisible()) return;
  const engine::Rect view = shownArea(_visible);
  for (std::size_t k = 0; k < CrowdControlVignetteState::kKinds; ++k) {
    const auto kind = static_cast<CrowdControlVignetteKind>(k);
    const double l = _state.level(kind);
    if (!(l > 0)) continue;
    const double p = _state.pulse(kind);
    // At full level and pulse an outer alpha of 153 becomes 222, while the clear centre shrinks
    // from 0.6 to 0.54.
    const double boost = 1 + 0.45 * p;
    const CrowdControlVignettePalette& palette = CrowdControlVignettePalette::of(kind);
    const auto tinted = [&](std::uint32_t argb) { return withOpacity(argb, alphaOf(argb) * l * boost); };
    const std::array<RimStop, 5> stops{{{0, 0},
                                        {0.6 - 0.06 * p, 0},
                                        {0.78, tinted(palette.inner)},
                                        {0.92, tinted(palette.middle)},
                                        {1.0, tinted(palette.outer)}}};
    // Fitted: the online world's window is near square, and a circle over
    // its shorter side left the rim beyond its edges.
    _rims[k].draw(canvas, view, 1.05, stops, 1, true);
  }
}

DenyDeathClimateOverlay::DenyDeathClimateOverlay(std::function<engine::Rect()> visibleWorldRect,
                                                 std::function<DenyDeathLook()> look, std::int64_t priority)
    : engine::Component(priority), _visible(std::move(visibleWorldRect)), _look(std::move(look)) {}

std::array<RimStop, 5> DenyDeathClimateOverlay::stopsFor(const DenyDeathLook& look) {
  const double a = std::clamp(look.flare, 0.0, 1.0);
  // Being active strengthens only the outermost stop; the inner ones depend on the flare alone.
  const std::uint32_t outer = look.active ? 0x88E070C8 : 0x55E070C8;
  return {{{0, 0},
           {0.58, 0},
           {0.78, overlayLerpArgb(0x288060A8, 0x558060C8, a)},
           {0.92, overlayLerpArgb(0x55B050B0, 0x88D060C8, a)},
           {1.0, overlayLerpArgb(outer, 0xAAFF90D8, 0.75 * a)}}};
}

void DenyDeathClimateOverlay::render(engine::Canvas& canvas) {
  if (!_look) return;
  const DenyDeathLook look = _look();
  // A flare still running after the state has ended keeps the rim drawn.
  if (!look.active && !(look.flare > 0)) return;
  const std::array<RimStop, 5> stops = stopsFor(look);
  // Fitted for the same reason as the crowd-control rim: a circle over the
  // shorter side left the online window's edges clear.
  _rim.draw(canvas, shownArea(_visible), 1.05, stops, 1, true);
}

NightDashPerceptionOverlay::NightDashPerceptionOverlay(std::function<engine::Rect()> visibleWorldRect,
                                                       std::function<double()> nightDashLeft, std::int64_t priority)
    : engine::Component(priority), _visible(std::move(visibleWorldRect)), _left(std::move(nightDashLeft)) {}

void NightDashPerceptionOverlay::render(engine::Canvas& canvas) {
  // There is no fade: both washes appear at full strength and vanish once the time left reaches
  // zero.
  if (!_left || !(_left() > 0)) return;
  const engine::Rect view = shownArea(_visible);
  if (!hasArea(view)) return;
  engine::Paint paint;
  paint.isAntiAlias = false;
  paint.color = engine::Color::fromArgb32(kGreyArgb);
  canvas.drawRect(view, paint);
  paint.color = engine::Color::fromArgb32(kCoolArgb);
  canvas.drawRect(view, paint);
}

}  // namespace quill::client
