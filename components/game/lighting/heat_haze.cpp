#include "components/game/lighting/heat_haze.h"

#include <algorithm>
#include <cmath>

#include "engine/qt/qpainter_canvas.h"
#include "engine/rendering/canvas.h"

namespace quill::client {

double HeatHaze::strengthFor(bool scorchMood, bool settingOn, double daylight) {
  if (!scorchMood || !settingOn || !std::isfinite(daylight)) return 0;
  return std::clamp(daylight, 0.0, 1.0);
}

double HeatHaze::spell(double clock) {
  if (!std::isfinite(clock)) return 0;
  double t = std::fmod(clock, kBoutSeconds);
  if (t < 0) t += kBoutSeconds;
  const auto smooth = [](double u) { return u * u * (3 - 2 * u); };
  if (t < 5) return smooth(t / 5);
  if (t < 19) return 1;
  if (t < 24) return smooth(1 - (t - 19) / 5);
  return 0;
}

std::optional<HeatHaze::Filter> HeatHaze::filter(double strength, double pixelScale, double clock) {
  if (!std::isfinite(strength) || !std::isfinite(pixelScale) || !(pixelScale > 0)) return std::nullopt;
  const double at = std::isfinite(clock) ? clock : 0.0;
  const double s = std::clamp(strength, 0.0, 1.0) * spell(at);
  if (!(s > 0.01)) return std::nullopt;
  return Filter{.strength = s, .pixelScale = pixelScale, .clock = at};
}

double HeatHaze::shiftAt(double y, double clock, double strength) {
  // A fast ripple climbing the view, under a slow swell that keeps it from
  // reading as a regular pattern.
  const double ripple = std::sin(0.42 * y + 4.6 * clock);
  const double swell = 0.65 + 0.35 * std::sin(0.045 * y - 0.8 * clock);
  return kMaxShift * std::clamp(strength, 0.0, 1.0) * ripple * swell;
}

int HeatHaze::draw(engine::Canvas& canvas, const engine::Image& image, const engine::Rect& covered, const Filter& f) {
  const double scale = f.pixelScale;
  if (!(scale > 0) || covered.height() <= 0 || covered.width() <= 0) return 0;
  engine::Paint paint;
  paint.color = engine::Color::white();
  paint.isAntiAlias = false;
  paint.filterQuality = engine::FilterQuality::none;
  int bands = 0;
  // Where the picture is at the device's own scale, each band's rows are
  // copied one for one onto the device's pixels, the whole picture's corner
  // on the nearest one, instead of resampled by the painter band by band.
  if (auto* painted = dynamic_cast<engine::QPainterCanvas*>(&canvas)) {
    const std::optional<engine::Affine> device = painted->deviceTransform();
    const auto* qt = dynamic_cast<const engine::QtImage*>(&image);
    if (device && qt != nullptr && device->m1 == 0 && device->m4 == 0 && std::fabs(device->m0 - scale) < 1e-9 &&
        std::fabs(device->m5 - scale) < 1e-9) {
      const int width = image.width();
      int top = 0;
      for (double y = covered.top; y < covered.bottom; y += kBandPixels) {
        const double h = std::min(kBandPixels, covered.bottom - y);
        const int bottom = std::min(image.height(), static_cast<int>(std::lround((y + h - covered.top) * scale)));
        // Whole image pixels aside, as the resampled bands are.
        const double shift = std::round(shiftAt(y, f.clock, f.strength) * scale) / scale;
        if (bottom > top) {
          painted->drawImageOnDevicePixels(image, engine::Vector2(covered.left + shift, covered.top), paint,
                                           QRect(0, top, width, bottom - top));
        }
        top = bottom;
        ++bands;
      }
      return bands;
    }
  }
  for (double y = covered.top; y < covered.bottom; y += kBandPixels) {
    const double h = std::min(kBandPixels, covered.bottom - y);
    // Whole image pixels, so neighbouring bands neither overlap nor part.
    const double shift = std::round(shiftAt(y, f.clock, f.strength) * scale) / scale;
    const engine::Rect src = engine::Rect::fromLTWH(0, (y - covered.top) * scale, covered.width() * scale, h * scale);
    canvas.drawImageRect(image, src, engine::Rect::fromLTWH(covered.left + shift, y, covered.width(), h), paint);
    ++bands;
  }
  return bands;
}

}  // namespace quill::client
