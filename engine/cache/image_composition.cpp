/*
 * Collects pieces of images and has a raster backend draw them, in the order they were added, into
 * one new image sized by outputRect.
 */
#include "engine/cache/image_composition.h"

#include <cmath>

#include "engine/game/quarry.h"

namespace quill::engine {

void ImageComposition::add(std::shared_ptr<Image> image, Vector2 position, const Rect& source) {
  Fragment f;
  f.image = std::move(image);
  f.position = position;
  f.source = source;
  // The centre of the piece, measured from its own top left corner; compose turns the piece about
  // it.
  f.anchor = {source.width() / 2, source.height() / 2};
  _fragments.push_back(std::move(f));
}

Rect ImageComposition::outputRect() const {
  Rect output;
  for (const auto& f : _fragments) {
    // The piece's angle plays no part here. A 16 x 16 piece at (8, 4) gives a 24 x 20 output.
    output = output.expandToInclude(Rect::fromLTWH(f.position.x, f.position.y, f.source.width(), f.source.height()));
  }
  return output;
}

ImageFuture ImageComposition::compose(RasterBackend* raster) const {
  const Rect output = outputRect();
  const int width = static_cast<int>(std::trunc(output.width()));
  const int height = static_cast<int>(std::trunc(output.height()));
  // The callback owns this copy, so it can run after the composition has changed or gone, and the
  // images stay alive until then.
  const auto fragments = _fragments;
  RasterBackend& backend = raster != nullptr ? *raster : Quarry::raster();
  return backend.rasterize(width, height, [fragments](Canvas& canvas) {
    for (const auto& f : fragments) {
      CanvasSave save(canvas);
      canvas.translate(f.position.x, f.position.y);
      canvas.translate(f.anchor.x, f.anchor.y);
      canvas.rotate(f.angle);
      canvas.translate(-f.anchor.x, -f.anchor.y);
      Paint paint;
      paint.color = Color::white();
      paint.blendMode = f.blendMode;
      paint.isAntiAlias = f.isAntiAlias;
      canvas.drawImageRect(*f.image, f.source, Rect::fromLTWH(0, 0, f.source.width(), f.source.height()), paint);
    }
  });
}

}  // namespace quill::engine
