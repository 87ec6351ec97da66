#include "engine/qt/device_picture.h"

#include <QImage>
#include <cmath>
#include <cstdint>

#include "engine/cache/images.h"
#include "engine/qt/qpainter_canvas.h"

namespace quill::engine {
namespace {

// The inverse of an axis-aligned scale and translation.
Affine inverseOf(const Affine& m) {
  return Affine{1 / m.m0, 0, 0, 1 / m.m5, -m.m12 / m.m0, -m.m13 / m.m5};
}

bool isOpaque(const Image& image) {
  const auto* qt = dynamic_cast<const QtImage*>(&image);
  if (qt == nullptr || qt->image().format() != QImage::Format_ARGB32_Premultiplied) return false;
  const QImage& pixels = qt->image();
  for (int y = 0; y < pixels.height(); ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(pixels.constScanLine(y));
    std::uint32_t alphas = 0xFF000000u;
    for (int x = 0; x < pixels.width(); ++x) alphas &= row[x];
    if (alphas != 0xFF000000u) return false;
  }
  return true;
}

}  // namespace

void DevicePicture::reset() {
  _picture.reset();
  _key.reset();
  _last.reset();
  _opaque = false;
}

void DevicePicture::setKeeping(bool on) {
  _keeping = on;
  if (!on) reset();
}

void DevicePicture::draw(Canvas& canvas, RasterBackend& raster, const Rect& area, std::uint64_t signature,
                         const std::function<void(Canvas&)>& draw) {
  const auto* painted = dynamic_cast<const QPainterCanvas*>(&canvas);
  const std::optional<Affine> device = painted != nullptr ? painted->deviceTransform() : std::nullopt;
  // Only a transform that keeps rows and columns apart keeps the picture on
  // the device's pixel grid.
  if (!_keeping || !device || device->m1 != 0 || device->m4 != 0 || !(device->m0 > 0) || !(device->m5 > 0) ||
      !std::isfinite(device->m12) || !std::isfinite(device->m13)) {
    reset();
    draw(canvas);
    return;
  }
  const Vector2 a = device->map(Vector2(area.left, area.top));
  const Vector2 b = device->map(Vector2(area.right, area.bottom));
  const double left = std::floor(std::min(a.x, b.x));
  const double top = std::floor(std::min(a.y, b.y));
  const double right = std::ceil(std::max(a.x, b.x));
  const double bottom = std::ceil(std::max(a.y, b.y));
  if (!(right > left) || !(bottom > top) || (right - left) * (bottom - top) > static_cast<double>(kMaxPixels) ||
      std::fabs(left) > 1e9 || std::fabs(top) > 1e9) {
    reset();
    draw(canvas);
    return;
  }
  const Key key{.transform = *device,
                .x = static_cast<int>(left),
                .y = static_cast<int>(top),
                .width = static_cast<int>(right - left),
                .height = static_cast<int>(bottom - top),
                .signature = signature};
  if (!(_picture && _key == key)) {
    _picture.reset();
    _key.reset();
    if (_last != key) {
      // Changed since the last frame: most likely it changes again by the next.
      _last = key;
      draw(canvas);
      return;
    }
    ImageFuture f = raster.rasterize(key.width, key.height, [&](Canvas& c) {
      c.translate(-key.x, -key.y);
      c.transform(*device);
      draw(c);
    });
    if (!f.isDone() || f.hasError() || f.value() == nullptr) {
      draw(canvas);
      return;
    }
    _picture = f.value();
    _key = key;
    _opaque = isOpaque(*_picture);
    ++_redraws;
  } else {
    ++_reuses;
  }
  CanvasSave saved(canvas);
  canvas.transform(inverseOf(*device));
  Paint plain;
  plain.isAntiAlias = false;
  plain.filterQuality = FilterQuality::none;
  plain.color = Color::white();
  // Over an opaque picture the blend keeps nothing of what lies below: the
  // rows are copied instead of blended pixel by pixel.
  if (_opaque) plain.blendMode = BlendMode::src;
  canvas.drawImageRect(*_picture, Rect::fromLTWH(0, 0, key.width, key.height),
                       Rect::fromLTWH(key.x, key.y, key.width, key.height), plain);
}

}  // namespace quill::engine
