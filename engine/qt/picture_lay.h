#pragma once

#include <QImage>
#include <QTransform>

#include "engine/qt/hard_fills.h"
#include "engine/rendering/canvas.h"

namespace quill::engine {

// A picture drawn unscaled onto whole device pixels, source-over or
// replacing, laid straight into `pixels` (the image's own, under `world`)
// as the painter would lay it. False, with nothing drawn, where the picture
// does not land one for one on whole pixels.
bool layUnscaled(const HardFillTarget& pixels, const QTransform& world, const QImage& image, const Rect& src,
                 const Rect& dst, BlendMode mode);

// A picture scaled up unsmoothed, laid so that pictures side by side meet
// without a seam. False, with nothing drawn, where the transform turns,
// flips or does not fit.
bool layNearestScaled(const HardFillTarget& pixels, const QTransform& world, const QImage& image, const Rect& src,
                      const Rect& dst, BlendMode mode);

}  // namespace quill::engine
