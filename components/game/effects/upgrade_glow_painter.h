#pragma once
// Paints the glow of enhanced gear over the item's own pixels: the pulsing
// tint, the sweeping bands of light and the sparkles, all additive and
// masked to the item so its silhouette stays; and the aura of rings and
// motes around a figure whose four armour pieces are all enhanced. The
// numbers come from the simulation's glow model; this only draws them.
#include <QImage>
#include <QPainter>
#include <QRectF>
#include <cstdint>
#include <optional>

namespace quill::client {

class UpgradeGlowPainter {
 public:
  // Draws `item` into `rect` (unless the caller has drawn it already), then
  // the glow of the level; sparkles stay inside `area`, `rect` by default.
  static void paintWeaponWithGlow(QPainter& painter, const QRectF& rect, std::int64_t level, const QImage& item,
                                  double t, const std::optional<QRectF>& area = std::nullopt, bool overlayOnly = false);
  static void paintEnhanceVfx(QPainter& painter, const QRectF& rect, std::int64_t level, const QRectF& area,
                              const QImage& item, double t);
  // `level` is the lowest enhance level among the four worn armour pieces.
  static void paintFullSetAura(QPainter& painter, const QRectF& rect, std::int64_t level, double t);
};

}  // namespace quill::client
