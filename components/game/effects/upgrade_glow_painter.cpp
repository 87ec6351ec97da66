/*
 * Lays the glow over an item in steps: a tint, then the bands of light, then the sparkles. The
 * item is first scaled into a mask, made once for each call and shared by the tint and all the
 * bands. Each of those is painted on an off-screen layer of the mask's size, cut to the item's
 * shape and then put on the caller's painter. Sparkles skip the mask and go straight to the
 * painter, and the aura is a separate path that needs no item. Changes to the caller's painter are
 * wrapped in save and restore.
 */
#include "components/game/effects/upgrade_glow_painter.h"

#include <QColor>
#include <QConicalGradient>
#include <QLinearGradient>
#include <QPen>
#include <cmath>
#include <numbers>

#include "sim/progression/weapon_upgrade_glow.h"

namespace quill::client {
namespace {

using sim::GlowColor;
using sim::WeaponUpgradeGlow;

QColor toQColor(const GlowColor& c) {
  // Qt wants the hue as a share of a turn from 0 to 1, so 420 degrees becomes 60 and then about
  // 0.167. The remainder keeps its sign, so the hue passed in must not be negative.
  return QColor::fromHsvF(static_cast<float>(std::fmod(c.hue, 360.0) / 360.0), static_cast<float>(c.saturation), 1.0f,
                          static_cast<float>(c.alpha));
}

// The item's pixels at the rectangle's size, the mask every layer is cut to.
QImage itemLayer(const QImage& item, const QRectF& rect) {
  // Sizes round up and are at least 1, as a painter cannot open on an empty image. A rectangle
  // 20.2 wide gets a layer 21 pixels wide.
  const QSize size(std::max(1, static_cast<int>(std::ceil(rect.width()))),
                   std::max(1, static_cast<int>(std::ceil(rect.height()))));
  QImage out(size, QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::transparent);
  QPainter p(&out);
  // Pixel art: no smoothing when the item is scaled up.
  p.setRenderHint(QPainter::SmoothPixmapTransform, false);
  p.drawImage(QRectF(QPointF(0, 0), QSizeF(size)), item);
  return out;
}

void cutToItem(QImage& layer, const QImage& mask) {
  QPainter p(&layer);
  // DestinationIn keeps the layer's own colours and multiplies them by the mask's alpha: clear
  // mask pixels erase, half-clear ones halve. Only the area the mask covers is touched, so the
  // layer must be no larger than the mask.
  p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
  p.drawImage(0, 0, mask);
}

void composite(QPainter& painter, const QRectF& rect, const QImage& layer, QPainter::CompositionMode mode) {
  painter.save();
  painter.setCompositionMode(mode);
  // Drawn at a point and not into the rectangle, so the layer keeps the size that itemLayer
  // rounded up to.
  painter.drawImage(rect.topLeft(), layer);
  painter.restore();
}

void paintTint(QPainter& painter, const QRectF& rect, std::int64_t level, const QImage& mask, double t) {
  QColor c = toQColor(WeaponUpgradeGlow::glowColor(level, t));
  // The pulse sets the strength here, replacing whatever alpha came with the glow colour.
  c.setAlphaF(static_cast<float>(WeaponUpgradeGlow::tintAlpha(WeaponUpgradeGlow::pulseAlpha(level, t))));
  QImage layer(mask.size(), QImage::Format_ARGB32_Premultiplied);
  layer.fill(c);
  cutToItem(layer, mask);
  composite(painter, rect, layer, QPainter::CompositionMode_Plus);
}

void paintWave(QPainter& painter, const QRectF& rect, const QImage& mask, const sim::EnhanceWave& wave,
               double intensity, double t) {
  const auto frame = WeaponUpgradeGlow::waveFrame(wave, intensity, t);
  // The model may give no frame for this moment, and then the band is skipped.
  if (!frame) return;
  const double w = mask.width(), h = mask.height();
  // Maps -1 to 1 across the layer: on a mask 16 wide, -1 is 0, 0 is 8 and 1 is 16. Values beyond
  // that range fall outside the layer, which lets a band enter and leave.
  const auto point = [&](double ax, double ay) { return QPointF((ax + 1.0) / 2.0 * w, (ay + 1.0) / 2.0 * h); };
  QLinearGradient gradient(point(frame->fromX, frame->fromY), point(frame->toX, frame->toY));
  for (const sim::GlowStop& s : frame->stops) gradient.setColorAt(s.position, toQColor(s.color));
  QImage layer(mask.size(), QImage::Format_ARGB32_Premultiplied);
  layer.fill(Qt::transparent);
  {
    // The inner block closes this painter before cutToItem opens its own, because an image takes
    // only one active painter at a time.
    QPainter p(&layer);
    p.setCompositionMode(QPainter::CompositionMode_Plus);
    p.fillRect(QRectF(0, 0, w, h), gradient);
  }
  cutToItem(layer, mask);
  // Bands are blended over the item, unlike the tint, which is added to it.
  composite(painter, rect, layer, QPainter::CompositionMode_SourceOver);
}

void paintSparkles(QPainter& painter, const QRectF& area, std::int64_t level, double t, double pixel) {
  const sim::GlowArea a{area.left(), area.top(), area.width(), area.height()};
  painter.save();
  painter.setCompositionMode(QPainter::CompositionMode_Plus);
  // The model works in the painter's own coordinates and gives each square by its centre, hence
  // the shift by half its size.
  for (const sim::GlowSquare& s : WeaponUpgradeGlow::sparkles(a, level, t, pixel)) {
    painter.fillRect(QRectF(s.centerX - s.size / 2, s.centerY - s.size / 2, s.size, s.size),
                     QColor(255, 255, 255, s.alpha255));
  }
  painter.restore();
}

}  // namespace

void UpgradeGlowPainter::paintWeaponWithGlow(QPainter& painter, const QRectF& rect, std::int64_t level,
                                             const QImage& item, double t, const std::optional<QRectF>& area,
                                             bool overlayOnly) {
  // The item is drawn whatever its level; only the glow depends on it.
  if (!overlayOnly) {
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(rect, item);
    painter.restore();
  }
  if (WeaponUpgradeGlow::showsGlow(level)) paintEnhanceVfx(painter, rect, level, area.value_or(rect), item, t);
}

void UpgradeGlowPainter::paintEnhanceVfx(QPainter& painter, const QRectF& rect, std::int64_t level, const QRectF& area,
                                         const QImage& item, double t) {
  const auto style = WeaponUpgradeGlow::styleOf(level);
  // Checked here as well because this can be called directly. An empty rectangle would otherwise
  // still get a mask one pixel in size.
  if (!style || item.isNull() || rect.isEmpty()) return;
  const QImage mask = itemLayer(item, rect);
  paintTint(painter, rect, level, mask, t);
  const double intensity = WeaponUpgradeGlow::intensity(level);
  for (const sim::EnhanceWave& wave : style->waves) paintWave(painter, rect, mask, wave, intensity, t);
  // One art pixel is a sixteenth of the rectangle's width: 3 units when the item is drawn 48 wide.
  paintSparkles(painter, area, level, t, rect.width() / 16.0);
}

void UpgradeGlowPainter::paintFullSetAura(QPainter& painter, const QRectF& rect, std::int64_t level, double t) {
  const auto aura =
      WeaponUpgradeGlow::fullSetAura(sim::GlowArea{rect.left(), rect.top(), rect.width(), rect.height()}, level, t);
  if (!aura) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setCompositionMode(QPainter::CompositionMode_Plus);
  const QColor g = toQColor(aura->glow);
  for (const sim::AuraRing& ring : aura->rings) {
    // Qt's conical gradient turns counter-clockwise from its angle in degrees.
    QConicalGradient sweep(rect.center(), -ring.startAngle * 180.0 / std::numbers::pi);
    // Both share the glow's hue and differ in alpha alone. The sweep is clear at 0 and at 1, so no
    // seam shows where the turn closes, and its white peak sits at 0.6.
    QColor clear = g, soft = g;
    clear.setAlphaF(0);
    soft.setAlphaF(0.3f);
    sweep.setColorAt(0, clear);
    sweep.setColorAt(0.45, soft);
    sweep.setColorAt(0.6, QColor(255, 255, 255, 0x80));
    sweep.setColorAt(1.0, clear);
    // The gradient is the pen's brush, so the light runs along the outline while the inside of the
    // ring stays open.
    QPen pen(QBrush(sweep), ring.strokeWidth);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QPointF(ring.centerX, ring.centerY), ring.radiusX, ring.radiusY);
  }
  painter.setPen(Qt::NoPen);
  // Motes are drawn before the restore, so they are still added to what lies beneath, as the rings
  // are.
  for (const sim::AuraMote& mote : aura->motes) {
    painter.fillRect(QRectF(mote.centerX - mote.size / 2, mote.centerY - mote.size / 2, mote.size, mote.size),
                     toQColor(mote.color));
  }
  painter.restore();
}

}  // namespace quill::client
