#include "engine/qt/device_picture.h"

#include <QImage>
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
  _uniform.clear();
}

void DevicePicture::mapClearBlocks() {
  _bands.clear();
  _uniform.clear();
  _colours.clear();
  const auto* qt = dynamic_cast<const QtImage*>(_picture.get());
  if (qt == nullptr || qt->image().format() != QImage::Format_ARGB32_Premultiplied) return;
  const QImage& pixels = qt->image();
  // At most 64 blocks a row, each at least 64 pixels wide.
  _blockWidth = std::max(64, (pixels.width() + 63) / 64);
  const auto bands = static_cast<std::size_t>((pixels.height() + kBandRows - 1) / kBandRows);
  _bands.assign(bands, 0);
  _uniform.assign(bands, 0);
  _colours.assign(bands * 64, 0);
  for (std::size_t band = 0; band < bands; ++band) mapBand(band);
}

void DevicePicture::mapBand(std::size_t band) {
  const auto* qt = dynamic_cast<const QtImage*>(_picture.get());
  if (qt == nullptr || band >= _bands.size()) return;
  const QImage& pixels = qt->image();
  const int w = pixels.width();
  const int top = static_cast<int>(band) * kBandRows;
  const int bottom = std::min(pixels.height(), top + kBandRows);
  std::uint64_t any = 0;
  std::uint64_t uniform = 0;
  for (int block = 0, x = 0; x < w; ++block, x += _blockWidth) {
    const int end = std::min(w, x + _blockWidth);
    const std::uint32_t first = reinterpret_cast<const std::uint32_t*>(pixels.constScanLine(top))[x];
    // Bits that differ from the block's first pixel, and bits set at all.
    std::uint32_t differs = 0;
    std::uint32_t set = 0;
    for (int y = top; y < bottom; ++y) {
      const auto* row = reinterpret_cast<const std::uint32_t*>(pixels.constScanLine(y));
      int i = x;
#if defined(__SSE2__)
      const __m128i like = _mm_set1_epi32(static_cast<int>(first));
      __m128i off = _mm_setzero_si128();
      __m128i on = _mm_setzero_si128();
      for (; i + 4 <= end; i += 4) {
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
        off = _mm_or_si128(off, _mm_xor_si128(p, like));
        on = _mm_or_si128(on, p);
      }
      alignas(16) std::uint32_t lanes[8];
      _mm_store_si128(reinterpret_cast<__m128i*>(lanes), off);
      _mm_store_si128(reinterpret_cast<__m128i*>(lanes + 4), on);
      differs |= lanes[0] | lanes[1] | lanes[2] | lanes[3];
      set |= lanes[4] | lanes[5] | lanes[6] | lanes[7];
#endif
      for (; i < end; ++i) {
        differs |= row[i] ^ first;
        set |= row[i];
      }
    }
    if (set == 0) continue;
    any |= std::uint64_t{1} << block;
    if (differs == 0) {
      uniform |= std::uint64_t{1} << block;
      _colours[band * 64 + static_cast<std::size_t>(block)] = first;
    }
  }
  _bands[band] = any;
  _uniform[band] = uniform;
}

void DevicePicture::mapBandsCrossing(std::span<const QRect> changed) {
  const auto* qt = dynamic_cast<const QtImage*>(_picture.get());
  if (qt == nullptr) return;
  const QRect whole = qt->image().rect();
  _crossed.assign(_bands.size(), 0);
  for (const QRect& r : changed) {
    const QRect cut = r & whole;
    if (cut.isEmpty()) continue;
    for (int band = cut.top() / kBandRows; band <= cut.bottom() / kBandRows; ++band)
      _crossed[static_cast<std::size_t>(band)] = 1;
  }
  for (std::size_t band = 0; band < _crossed.size(); ++band) {
    if (_crossed[band] != 0) mapBand(band);
  }
}

bool DevicePicture::bandsAlike(std::size_t a, std::size_t b) const {
  if (_bands[a] != _bands[b] || _uniform[a] != _uniform[b]) return false;
  for (std::uint64_t blocks = _uniform[a]; blocks != 0; blocks &= blocks - 1) {
    const auto block = static_cast<std::size_t>(std::countr_zero(blocks));
    if (_colours[a * 64 + block] != _colours[b * 64 + block]) return false;
  }
  return true;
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
    const bool mapped = !_bands.empty();
    _key->signature = signature;
    _opaque = _picture != nullptr && isOpaque(*_picture);
    if (_opaque || !mapped) {
      _shownSinceDrawn = 0;
      _bands.clear();
      return;
    }
    // A darkness patched where a torch breathed keeps its map of blocks
    // but for the bands it patched: a picture patched every few frames
    // would otherwise be laid whole while its map waited to be made again.
    mapBandsCrossing(changed);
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
  auto* painter = dynamic_cast<QPainterCanvas*>(&canvas);
  // Bands alike in a row are laid together, each run of blocks as one
  // piece: a run of blocks of one colour as that colour, the rest from the
  // picture. The painter's sums lay a pixel the same either way.
  for (std::size_t first = 0; first < _bands.size();) {
    std::size_t end = first + 1;
    while (end < _bands.size() && bandsAlike(end, first)) ++end;
    const int y = static_cast<int>(first) * kBandRows;
    const int h = std::min(key.height, static_cast<int>(end) * kBandRows) - y;
    const std::uint64_t uniform = _uniform[first];
    const std::uint32_t* colours = _colours.data() + first * 64;
    _runs.clear();
    for (std::uint64_t blocks = _bands[first]; blocks != 0;) {
      const int from = std::countr_zero(blocks);
      int to = from + 1;
      const bool solid = ((uniform >> from) & 1u) != 0;
      // Blocks of one colour go on while the colour does; others while no
      // such block comes.
      while (to < 64 && ((blocks >> to) & 1u) != 0 && (((uniform >> to) & 1u) != 0) == solid &&
             (!solid || colours[to] == colours[from]))
        ++to;
      const int x = from * _blockWidth;
      _runs.push_back({.x = x, .width = std::min(key.width, to * _blockWidth) - x, .solid = solid ? colours[from] : 0u});
      blocks = to >= 64 ? 0 : blocks & ~((std::uint64_t{1} << to) - 1);
    }
    const auto* own = dynamic_cast<const QtImage*>(_picture.get());
    if (painter == nullptr || own == nullptr ||
        !painter->layRunsOnDevicePixels(own->image(), QPoint(key.x, key.y), y, h, _runs)) {
      for (const QPainterCanvas::DeviceRun& run : _runs) lay(run.x, y, run.width, h);
    }
    first = end;
  }
}

}  // namespace quill::engine
