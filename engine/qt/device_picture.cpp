#include "engine/qt/device_picture.h"

#include <QImage>
#include <algorithm>
#include <bit>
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

// Whether every pixel of `image` within `area` (all of it when none) is opaque.
bool isOpaque(const Image& image, const std::optional<QRect>& area = std::nullopt) {
  const auto* qt = dynamic_cast<const QtImage*>(&image);
  if (qt == nullptr || qt->image().format() != QImage::Format_ARGB32_Premultiplied) return false;
  const QImage& pixels = qt->image();
  const QRect within = area ? *area & pixels.rect() : pixels.rect();
  for (int y = within.top(); y <= within.bottom(); ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(pixels.constScanLine(y));
    std::uint32_t alphas = 0xFF000000u;
    for (int x = within.left(); x <= within.right(); ++x) alphas &= row[x];
    if (alphas != 0xFF000000u) return false;
  }
  return true;
}

// Rows a band of the picture's map of clear blocks spans.
constexpr int kBandRows = 8;

}  // namespace

void DevicePicture::reset() {
  _keepNext = false;
  _picture.reset();
  _key.reset();
  _last.reset();
  _opaque = false;
  _shownSinceDrawn = 0;
  _bands.clear();
}

void DevicePicture::mapClearBlocks() {
  _bands.clear();
  const auto* qt = dynamic_cast<const QtImage*>(_picture.get());
  if (qt == nullptr || qt->image().format() != QImage::Format_ARGB32_Premultiplied) return;
  const QImage& pixels = qt->image();
  const int w = pixels.width();
  const int h = pixels.height();
  // At most 64 blocks a row, each at least 64 pixels wide.
  _blockWidth = std::max(64, (w + 63) / 64);
  _bands.assign(static_cast<std::size_t>((h + kBandRows - 1) / kBandRows), 0);
  for (int y = 0; y < h; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(pixels.constScanLine(y));
    std::uint64_t& band = _bands[static_cast<std::size_t>(y / kBandRows)];
    for (int block = 0, x = 0; x < w; ++block, x += _blockWidth) {
      if ((band >> block) & 1u) continue;
      const int end = std::min(w, x + _blockWidth);
      if (std::any_of(row + x, row + end, [](std::uint32_t p) { return p != 0; })) band |= std::uint64_t{1} << block;
    }
  }
}

void DevicePicture::setKeeping(bool on) {
  _keeping = on;
  if (!on) reset();
}

std::optional<DevicePicture::Key> DevicePicture::keyFor(const std::optional<Affine>& device, const Rect& area,
                                                       std::uint64_t signature) const {
  // Only a transform that keeps rows and columns apart keeps the picture on
  // the device's pixel grid.
  if (!_keeping || !device || device->m1 != 0 || device->m4 != 0 || !(device->m0 > 0) || !(device->m5 > 0) ||
      !std::isfinite(device->m12) || !std::isfinite(device->m13)) {
    return std::nullopt;
  }
  const Vector2 a = device->map(Vector2(area.left, area.top));
  const Vector2 b = device->map(Vector2(area.right, area.bottom));
  const double left = std::floor(std::min(a.x, b.x));
  const double top = std::floor(std::min(a.y, b.y));
  const double right = std::ceil(std::max(a.x, b.x));
  const double bottom = std::ceil(std::max(a.y, b.y));
  if (!(right > left) || !(bottom > top) || (right - left) * (bottom - top) > static_cast<double>(kMaxPixels) ||
      std::fabs(left) > 1e9 || std::fabs(top) > 1e9) {
    return std::nullopt;
  }
  return Key{.transform = *device,
             .x = static_cast<int>(left),
             .y = static_cast<int>(top),
             .width = static_cast<int>(right - left),
             .height = static_cast<int>(bottom - top),
             .signature = signature};
}

void DevicePicture::countReuse() {
  ++_reuses;
  // A picture shown a third time is likely to stand a while: its clear
  // blocks are mapped once, and from then on only the blocks that hold
  // anything are laid (a layer over a few roofs is almost all clear). A
  // clear pixel laid over another leaves it as it was, so the view's
  // pixels are the same.
  if (++_shownSinceDrawn == 2 && !_opaque) mapClearBlocks();
}

std::optional<DevicePicture::Kept> DevicePicture::keptFor(const Affine& device, const Rect& area,
                                                          std::uint64_t signature) {
  const std::optional<Key> key = keyFor(device, area, signature);
  if (!key || !_picture || _key != key) return std::nullopt;
  countReuse();
  return Kept{.picture = _picture.get(), .x = key->x, .y = key->y};
}

std::optional<DevicePicture::Kept> DevicePicture::opaqueKeptFor(const Affine& device, const Rect& area,
                                                                std::uint64_t signature) const {
  const std::optional<Key> key = keyFor(device, area, signature);
  if (!key || !_picture || _key != key || !_opaque) return std::nullopt;
  return Kept{.picture = _picture.get(), .x = key->x, .y = key->y};
}

std::optional<DevicePicture::Patch> DevicePicture::patchFor(const Affine& device, const Rect& area,
                                                            std::uint64_t signature) {
  const std::optional<Key> key = keyFor(device, area, signature);
  auto* qt = dynamic_cast<QtImage*>(_picture.get());
  if (!key || qt == nullptr || _key != key || qt->image().format() != QImage::Format_ARGB32_Premultiplied)
    return std::nullopt;
  return Patch{.picture = qt, .x = key->x, .y = key->y};
}

void DevicePicture::nowShows(std::uint64_t signature) {
  if (!_key) return;
  _key->signature = signature;
  // What it holds changed: its clear blocks and whether it covers are seen anew.
  _opaque = _picture != nullptr && isOpaque(*_picture);
  _shownSinceDrawn = 0;
  _bands.clear();
}

void DevicePicture::nowShows(std::uint64_t signature, std::span<const QRect> changed) {
  if (!_key) return;
  if (!_opaque || _picture == nullptr) {
    nowShows(signature);
    return;
  }
  _key->signature = signature;
  // The pixels outside `changed` were opaque and are as they were.
  _opaque = std::all_of(changed.begin(), changed.end(), [&](const QRect& r) { return isOpaque(*_picture, r); });
  _shownSinceDrawn = 0;
  _bands.clear();
}

void DevicePicture::draw(Canvas& canvas, RasterBackend& raster, const Rect& area, std::uint64_t signature,
                         const std::function<void(Canvas&)>& draw) {
  const auto* painted = dynamic_cast<const QPainterCanvas*>(&canvas);
  const std::optional<Affine> device = painted != nullptr ? painted->deviceTransform() : std::nullopt;
  const std::optional<Key> found = keyFor(device, area, signature);
  if (!found) {
    reset();
    draw(canvas);
    return;
  }
  const Key& key = *found;
  if (!(_picture && _key == key)) {
    _picture.reset();
    _key.reset();
    if (_last != key && !_keepNext) {
      // Changed since the last frame: most likely it changes again by the next.
      _last = key;
      draw(canvas);
      return;
    }
    _keepNext = false;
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
    _shownSinceDrawn = 0;
    _bands.clear();
    ++_redraws;
  } else {
    countReuse();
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
  const auto lay = [&](int x, int y, int w, int h) {
    canvas.drawImageRect(*_picture, Rect::fromLTWH(x, y, w, h), Rect::fromLTWH(key.x + x, key.y + y, w, h), plain);
  };
  if (_bands.empty()) {
    lay(0, 0, key.width, key.height);
    return;
  }
  // Bands alike in a row are laid together, each run of blocks as one piece.
  for (std::size_t first = 0; first < _bands.size();) {
    std::size_t end = first + 1;
    while (end < _bands.size() && _bands[end] == _bands[first]) ++end;
    const int y = static_cast<int>(first) * kBandRows;
    const int h = std::min(key.height, static_cast<int>(end) * kBandRows) - y;
    for (std::uint64_t blocks = _bands[first]; blocks != 0;) {
      const int from = std::countr_zero(blocks);
      const int run = std::countr_one(blocks >> from);
      const int x = from * _blockWidth;
      lay(x, y, std::min(key.width, (from + run) * _blockWidth) - x, h);
      blocks = run + from >= 64 ? 0 : blocks & ~((std::uint64_t{1} << (from + run)) - 1);
    }
    first = end;
  }
}

}  // namespace quill::engine
