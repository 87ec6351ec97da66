#include "components/game/lighting/heat_haze.h"

#include <QImage>
#include <QPainter>
#include <QTransform>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <span>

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

namespace {

// The canvas's painter where it lays a picture at `scale` one for one onto
// the device's pixels; none where the bands must be resampled.
engine::QPainterCanvas* heatHazeDevicePainter(engine::Canvas& canvas, double scale) {
  auto* painted = dynamic_cast<engine::QPainterCanvas*>(&canvas);
  if (painted == nullptr) return nullptr;
  const std::optional<engine::Affine> device = painted->deviceTransform();
  if (!device || device->m1 != 0 || device->m4 != 0 || !(std::fabs(device->m0 - scale) < 1e-9) ||
      !(std::fabs(device->m5 - scale) < 1e-9)) {
    return nullptr;
  }
  return painted;
}

// The bands of a picture of `covered`, `width` x `height` image pixels,
// each band's rows copied one for one onto the device's pixels, the whole
// picture's corner on the nearest one. The picture is clear but for
// `inner`, whose top-left pixel lies at `at` of it (the whole picture
// itself where `at` is its corner and `inner` as large).
// Calls `band(top, bottom, y)` for each band of a picture of `covered`
// `height` rows at `scale`: its picture rows [top, bottom) and its world
// row `y`; returns the bands.
template <typename Band>
int heatHazeEachBand(const engine::Rect& covered, double scale, int height, Band&& band) {
  int bands = 0;
  int top = 0;
  for (double y = covered.top; y < covered.bottom; y += HeatHaze::kBandPixels) {
    const double h = std::min(HeatHaze::kBandPixels, covered.bottom - y);
    const int bottom = std::min(height, static_cast<int>(std::lround((y + h - covered.top) * scale)));
    band(top, bottom, y);
    top = bottom;
    ++bands;
  }
  return bands;
}

int heatHazeBandsOnDevice(engine::QPainterCanvas& painted, const engine::Image& inner, QPoint at, QSize picture,
                          const engine::Rect& covered, const HeatHaze::Filter& f, const engine::Paint& paint,
                          const HeatHaze::Over& over) {
  const double scale = f.pixelScale;
  const QRect held(at, QSize(inner.width(), inner.height()));
  const std::vector<std::uint8_t>* rows = over.picture != nullptr ? over.rows : nullptr;
  const std::vector<HeatHaze::Span>* columns =
      rows != nullptr && over.columns != nullptr && over.columns->size() == rows->size() ? over.columns : nullptr;
  engine::Paint replacing = paint;
  replacing.blendMode = engine::BlendMode::src;
  const engine::Paint& innerPaint = over.innerOpaque ? replacing : paint;
  // Neighbouring bands moved the same way aside, cut alike (from the inner
  // picture alone, or from the same columns of the whole one), are their
  // rows laid in one go: the same pixels, one lay instead of several.
  struct Run {
    double shift = 0;
    int top = 0;
    int bottom = 0;
    bool over = false;
    int from = 0;
    int to = 0;
  };
  const auto lay = [&](const Run& run) {
    const engine::Vector2 origin(covered.left + run.shift, covered.top);
    const int top = run.top;
    const int bottom = run.bottom;
    if (!run.over) {
      // What of the rows the inner picture holds; the rest is clear, and a
      // clear pixel laid over another leaves it as it was.
      const QRect part = QRect(0, top, picture.width(), bottom - top) & held;
      if (!part.isEmpty()) painted.drawImageOnDevicePixels(inner, origin, innerPaint, part.translated(-at), at);
      return;
    }
    const int from = run.from;
    const int to = run.to;
    if (from == 0 && to == picture.width()) {
      painted.drawImageOnDevicePixels(*over.picture, origin, paint, QRect(0, top, picture.width(), bottom - top),
                                      QPoint(0, 0));
      return;
    }
    // The whole picture's columns that hold more than the inner one, and
    // the inner one's own beside them, each row laid once.
    std::array<engine::QPainterCanvas::DevicePart, 3> parts;
    std::size_t count = 0;
    const QRect before = QRect(0, top, from, bottom - top) & held;
    if (!before.isEmpty()) {
      parts[count++] = {.image = &inner, .part = before.translated(-at), .offset = at, .paint = &innerPaint};
    }
    if (to > from) {
      parts[count++] = {
          .image = over.picture, .part = QRect(from, top, to - from, bottom - top), .offset = QPoint(0, 0), .paint = &paint};
    }
    const QRect after = QRect(to, top, picture.width() - to, bottom - top) & held;
    if (!after.isEmpty()) {
      parts[count++] = {.image = &inner, .part = after.translated(-at), .offset = at, .paint = &innerPaint};
    }
    painted.drawImagePartsOnDevicePixels(origin, std::span(parts.data(), count));
  };
  // Whether a band's rows lie within the inner picture's, so its parts
  // side by side all cover the same rows however many bands they span.
  const auto inside = [&](int top, int bottom) { return top >= held.top() && bottom <= held.bottom() + 1; };
  std::optional<Run> pending;
  const auto layPending = [&] {
    if (pending) lay(*pending);
    pending.reset();
  };
  const int bands = heatHazeEachBand(covered, scale, picture.height(), [&](int top, int bottom, double y) {
    if (bottom <= top) return;
    // Whole image pixels aside, as the resampled bands are.
    Run run{.shift = std::round(HeatHaze::shiftAt(y, f.clock, f.strength) * scale) / scale, .top = top, .bottom = bottom};
    if (rows != nullptr && static_cast<std::size_t>(top) < rows->size() && (*rows)[static_cast<std::size_t>(top)]) {
      run.over = true;
      run.from =
          columns != nullptr ? std::clamp((*columns)[static_cast<std::size_t>(top)].from, 0, picture.width()) : 0;
      run.to = columns != nullptr ? std::clamp((*columns)[static_cast<std::size_t>(top)].to, run.from, picture.width())
                                  : picture.width();
    } else if ((QRect(0, top, picture.width(), bottom - top) & held).isEmpty()) {
      return;
    }
    const bool whole = run.over && run.from == 0 && run.to == picture.width();
    if (pending && pending->shift == run.shift && pending->bottom == top && pending->over == run.over &&
        pending->from == run.from && pending->to == run.to &&
        (!run.over || whole || (inside(pending->top, pending->bottom) && inside(top, bottom)))) {
      pending->bottom = bottom;
      return;
    }
    layPending();
    pending = run;
  });
  layPending();
  return bands;
}

engine::Paint heatHazeBandPaint() {
  engine::Paint paint;
  paint.color = engine::Color::white();
  paint.isAntiAlias = false;
  paint.filterQuality = engine::FilterQuality::none;
  return paint;
}

}  // namespace

int HeatHaze::draw(engine::Canvas& canvas, const engine::Image& image, const engine::Rect& covered, const Filter& f) {
  const double scale = f.pixelScale;
  if (!(scale > 0) || covered.height() <= 0 || covered.width() <= 0) return 0;
  const engine::Paint paint = heatHazeBandPaint();
  // Where the picture is at the device's own scale, each band's rows are
  // copied one for one onto the device's pixels, the whole picture's corner
  // on the nearest one, instead of resampled by the painter band by band.
  if (engine::QPainterCanvas* painted = heatHazeDevicePainter(canvas, scale)) {
    if (dynamic_cast<const engine::QtImage*>(&image) != nullptr) {
      return heatHazeBandsOnDevice(*painted, image, QPoint(0, 0), QSize(image.width(), image.height()), covered, f,
                                   paint, Over{});
    }
  }
  int bands = 0;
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

engine::Affine HeatHaze::pictureTransform(const engine::Rect& covered, double scale) {
  // The steps the picture's canvas takes: scaled, then moved to the corner,
  // on an image whose pixels are its own one for one.
  QTransform t;
  t.scale(scale, scale);
  t.translate(-covered.left, -covered.top);
  t = t * QTransform::fromScale(1.0, 1.0);
  return engine::Affine{t.m11(), t.m12(), t.m21(), t.m22(), t.dx(), t.dy()};
}

std::optional<int> HeatHaze::drawInside(engine::Canvas& canvas, const engine::Image& inner, int x, int y, int width,
                                        int height, const engine::Rect& covered, const Filter& f, const Over& over) {
  const double scale = f.pixelScale;
  if (!(scale > 0) || covered.height() <= 0 || covered.width() <= 0 || width <= 0 || height <= 0) return 0;
  engine::QPainterCanvas* painted = heatHazeDevicePainter(canvas, scale);
  if (painted == nullptr || dynamic_cast<const engine::QtImage*>(&inner) == nullptr) return std::nullopt;
  if (over.picture != nullptr && (dynamic_cast<const engine::QtImage*>(over.picture) == nullptr ||
                                  over.picture->width() != width || over.picture->height() != height ||
                                  over.rows == nullptr || over.rows->size() != static_cast<std::size_t>(height))) {
    return std::nullopt;
  }
  return heatHazeBandsOnDevice(*painted, inner, QPoint(x, y), QSize(width, height), covered, f, heatHazeBandPaint(),
                               over);
}

std::optional<int> HeatHaze::drawInside(engine::Canvas& canvas, const engine::Image& inner, int x, int y, int width,
                                        int height, const engine::Rect& covered, const Filter& f) {
  return drawInside(canvas, inner, x, y, width, height, covered, f, Over{});
}

void HeatHaze::widenToBands(std::vector<std::uint8_t>& rows, const engine::Rect& covered, const Filter& f) {
  const int height = static_cast<int>(rows.size());
  (void)heatHazeEachBand(covered, f.pixelScale, height, [&](int top, int bottom, double) {
    if (bottom <= top) return;
    const auto first = rows.begin() + top;
    const auto last = rows.begin() + bottom;
    if (std::find(first, last, std::uint8_t{1}) != last) std::fill(first, last, std::uint8_t{1});
  });
}

void HeatHaze::widenToBands(std::vector<std::uint8_t>& rows, std::vector<Span>& columns, const engine::Rect& covered,
                            const Filter& f) {
  if (columns.size() != rows.size()) {
    widenToBands(rows, covered, f);
    columns.assign(rows.size(), Span{0, std::numeric_limits<int>::max()});
    return;
  }
  const int height = static_cast<int>(rows.size());
  (void)heatHazeEachBand(covered, f.pixelScale, height, [&](int top, int bottom, double) {
    if (bottom <= top) return;
    bool any = false;
    Span all{std::numeric_limits<int>::max(), std::numeric_limits<int>::min()};
    for (int y = top; y < bottom; ++y) {
      if (!rows[static_cast<std::size_t>(y)]) continue;
      const Span& c = columns[static_cast<std::size_t>(y)];
      if (c.to <= c.from) continue;
      any = true;
      all.from = std::min(all.from, c.from);
      all.to = std::max(all.to, c.to);
    }
    // A flagged row whose span is empty flags nothing more than its band's others.
    if (std::find(rows.begin() + top, rows.begin() + bottom, std::uint8_t{1}) == rows.begin() + bottom) return;
    if (!any) all = Span{0, 0};
    std::fill(rows.begin() + top, rows.begin() + bottom, std::uint8_t{1});
    std::fill(columns.begin() + top, columns.begin() + bottom, all);
  });
}

bool HeatHaze::cutsOnDevice(engine::Canvas& canvas, const Filter& f) {
  return f.pixelScale > 0 && heatHazeDevicePainter(canvas, f.pixelScale) != nullptr;
}

HeatHazePicture::HeatHazePicture() = default;
HeatHazePicture::~HeatHazePicture() = default;

QImage* HeatHazePicture::sized(int width, int height) {
  if (width <= 0 || height <= 0) return nullptr;
  if (_image == nullptr || _image->width() != width || _image->height() != height) {
    _image = std::make_unique<engine::QtImage>(QImage(width, height, QImage::Format_ARGB32_Premultiplied));
    if (_image->image().isNull()) {
      _image.reset();
      return nullptr;
    }
  }
  // The picture is this one's alone, so writing it never copies it.
  return &const_cast<QImage&>(_image->image());
}

bool HeatHazePicture::drawOn(QImage& image, const std::function<void(engine::Canvas&)>& draw) {
  QPainter painter(&image);
  engine::QPainterCanvas canvas(painter);
  try {
    draw(canvas);
  } catch (...) {
    // A frame whose picture failed is drawn still, as without the picture.
    return false;
  }
  return true;
}

const engine::Image* HeatHazePicture::paint(int width, int height,
                                            const std::optional<engine::DevicePicture::Kept>& copied,
                                            const std::function<void(engine::Canvas&)>& draw) {
  QImage* made = sized(width, height);
  if (made == nullptr) return nullptr;
  QImage& image = *made;
  const QRect whole = image.rect();
  const QRect kept = copied && copied->picture != nullptr
                         ? QRect(copied->x, copied->y, copied->picture->width(), copied->picture->height()) & whole
                         : QRect();
  if (kept.isEmpty()) {
    image.fill(Qt::transparent);
  } else {
    // Clear above and below the kept picture, and beside it.
    const auto clearRows = [&](int top, int bottom, int left, int right) {
      for (int y = top; y < bottom; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
        std::fill(row + left, row + right, 0u);
      }
    };
    clearRows(0, kept.top(), 0, width);
    clearRows(kept.bottom() + 1, height, 0, width);
    clearRows(kept.top(), kept.bottom() + 1, 0, kept.left());
    clearRows(kept.top(), kept.bottom() + 1, kept.right() + 1, width);
  }
  if (!drawOn(image, draw)) return nullptr;
  return _image.get();
}

const engine::Image* HeatHazePicture::paintRows(int width, int height, const engine::DevicePicture::Kept& copied,
                                                const std::vector<std::uint8_t>& rows,
                                                const std::vector<HeatHaze::Span>& columns,
                                                const std::function<void(engine::Canvas&)>& draw) {
  if (columns.size() != rows.size()) return nullptr;
  const auto* source = dynamic_cast<const engine::QtImage*>(copied.picture);
  if (source == nullptr || source->image().format() != QImage::Format_ARGB32_Premultiplied ||
      rows.size() != static_cast<std::size_t>(height))
    return nullptr;
  QImage* made = sized(width, height);
  if (made == nullptr) return nullptr;
  QImage& image = *made;
  const QImage& from = source->image();
  const QRect kept = QRect(copied.x, copied.y, from.width(), from.height()) & image.rect();
  for (int y = 0; y < height; ++y) {
    if (!rows[static_cast<std::size_t>(y)]) continue;
    const int left = std::clamp(columns[static_cast<std::size_t>(y)].from, 0, width);
    const int right = std::clamp(columns[static_cast<std::size_t>(y)].to, left, width);
    if (right <= left) continue;
    auto* row = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
    if (kept.isEmpty() || y < kept.top() || y > kept.bottom()) {
      std::fill(row + left, row + right, 0u);
      continue;
    }
    // The kept picture's own pixels, as laid over a clear row.
    const int keptLeft = std::clamp(kept.left(), left, right);
    const int keptRight = std::clamp(kept.right() + 1, keptLeft, right);
    std::fill(row + left, row + keptLeft, 0u);
    const auto* line =
        reinterpret_cast<const std::uint32_t*>(from.constScanLine(y - copied.y)) + (keptLeft - copied.x);
    std::copy(line, line + (keptRight - keptLeft), row + keptLeft);
    std::fill(row + keptRight, row + right, 0u);
  }
  if (!drawOn(image, draw)) return nullptr;
  return _image.get();
}

}  // namespace quill::client
