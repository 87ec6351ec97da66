#pragma once
// Draws parts of images into one new image. The output always starts at the
// origin: fragments placed at positive offsets leave transparent space to
// their top and left.
#include <memory>
#include <vector>

#include "engine/cache/images.h"
#include "engine/math/vector2.h"
#include "engine/rendering/canvas.h"

namespace quill::engine {

class ImageComposition {
 public:
  void add(std::shared_ptr<Image> image, Vector2 position, const Rect& source);
  // Renders through `raster`, or the engine's installed backend.
  [[nodiscard]] ImageFuture compose(RasterBackend* raster = nullptr) const;
  // The size of the composed image: the union of the fragments and the origin.
  [[nodiscard]] Rect outputRect() const;

 private:
  struct Fragment {
    std::shared_ptr<Image> image;
    Vector2 position;
    Rect source;
    double angle = 0;
    Vector2 anchor;
    BlendMode blendMode = BlendMode::srcOver;
    bool isAntiAlias = false;
  };
  std::vector<Fragment> _fragments;
};

}  // namespace quill::engine
