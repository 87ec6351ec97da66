#pragma once
// The Holy Forge's two animated drawings: the fire that rises while an item
// is forged, with its cinders, progress circle, spark and white-heat flash,
// and the power ring of eight runes that tells how strong the offering
// forges. Both are stateless: the screen passes the progress and the pulse.
#include <QColor>
#include <QPainter>
#include <QRectF>
#include <string>

#include "sim/forge/forge_crucible_plan.h"

namespace quill::client {

// The stage the forging has reached, for the line under the fire.
[[nodiscard]] std::string forgingStageText(double progress);
// The fire in `box` at progress p of a forging that lasts `lengthSeconds`.
void paintForgingFire(QPainter& p, const QRectF& box, double progress, double lengthSeconds);

// The colour of a forge strength step's band: orange, pale gold, ice blue, violet.
[[nodiscard]] QColor powerRingStepColor(std::int64_t step);
// How many eighths the ring's arc sweeps: 0, or steps − 1 + fill.
[[nodiscard]] double powerRingLit(const sim::ForgePower& power);
// The ring in the square `box`; `pulse` is 0 to 1.
void paintPowerRing(QPainter& p, const QRectF& box, const sim::ForgePower& power, double pulse);

// The picture of a forging's answer that left no item to show: a gold
// sparkle for a rite that succeeded, a smouldering grey fire for one the
// flame consumed, filling the square `box`.
void paintOutcomeMark(QPainter& p, const QRectF& box, bool success);

}  // namespace quill::client
