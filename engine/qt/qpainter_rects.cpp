// The canvas's rectangles: one, a batch, and a batch each of its own colour.
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>

#include "engine/qt/qpainter_canvas.h"

namespace quill::engine {

void QPainterCanvas::drawRect(const Rect& rect, const Paint& paint) {
  layDeferredWashes();
  prepare(paint, false);
  // Aliased strokes keep the painter's own pixel rules.
  if (paint.style == PaintingStyle::stroke && paint.isAntiAlias && paint.strokeWidth > 0 &&
      std::isfinite(paint.strokeWidth)) {
    fillRectOutline(rect, paint);
    return;
  }
  if (paint.style == PaintingStyle::fill && fillWholeRects(std::span<const Rect>(&rect, 1), paint)) return;
  if (drawKeptSmoothedRect(rect, paint)) return;
  applyBrushAndPen(paint);
  const QRectF r(rect.left, rect.top, rect.width(), rect.height());
  // Only a fill may be cut into bands: an outline drawn band by band would
  // be an outline round every band, a ladder of rungs across a tall box.
  if (paint.style == PaintingStyle::stroke) {
    painter().drawRect(r);
    return;
  }
  fillInBands(r, paint.isAntiAlias);
}

bool QPainterCanvas::fillWholeRects(std::span<const Rect> rects, const Paint& paint) {
  std::uint32_t colour = 0;
  // A smoothed rectangle whose edges all fall on whole pixels covers each
  // pixel wholly or not at all, so the painter's smoothing lays the very
  // pixels its hard fill lays, only after working out every row's coverage
  // (the HUD's strips, bars and their backs are dozens of these a frame).
  Paint hard = paint;
  hard.isAntiAlias = false;
  const std::optional<HardFillTarget> target = hardFillTarget(hard, colour);
  if (!target) return false;
  // Only rectangles whose edges fall on whole pixels: there the pixels are
  // beyond doubt, where an edge between two pixel centres the painter
  // rounds by its own rules.
  const QTransform t = painter().deviceTransform();
  // The nearest whole number, a half added away from zero and then cut,
  // without the library's call (a frame's fields are dozens of these).
  const auto near = [](double v) { return static_cast<int>(v + (v >= 0 ? 0.5 : -0.5)); };
  const auto whole = [&](double v) { return std::abs(v) < 1e7 && std::abs(v - near(v)) < 1e-9; };
  // A smoothed edge a hair off a whole pixel shades that pixel a unit short
  // of full, and the painter works its edges out in its own order (from a
  // corner and a size): only whole numbers, scaled and moved by whole
  // numbers, come out the same whichever way they are worked.
  const auto exact = [&](double v) { return std::abs(v) < 1e7 && v == near(v); };
  if (paint.isAntiAlias && !(exact(t.m11()) && exact(t.m22()) && exact(t.dx()) && exact(t.dy()))) return false;
  _wholeRects.clear();
  for (const Rect& r : rects) {
    if (paint.isAntiAlias && !(exact(r.left) && exact(r.top) && exact(r.right) && exact(r.bottom))) return false;
    const double left = std::min(r.left, r.right) * t.m11() + t.dx();
    const double right = std::max(r.left, r.right) * t.m11() + t.dx();
    const double top = std::min(r.top, r.bottom) * t.m22() + t.dy();
    const double bottom = std::max(r.top, r.bottom) * t.m22() + t.dy();
    if (!whole(left) || !whole(right) || !whole(top) || !whole(bottom)) return false;
    _wholeRects.push_back(QRect(QPoint(near(left), near(top)), QPoint(near(right) - 1, near(bottom) - 1)));
  }
  _hardFiller.rects(*target, _wholeRects, colour);
  return true;
}

void QPainterCanvas::drawRects(std::span<const Rect> rects, const Paint& paint) {
  if (rects.empty()) return;
  // Outlines keep drawRect's own ways (a smoothed one is filled as a band).
  if (paint.style != PaintingStyle::fill) {
    Canvas::drawRects(rects, paint);
    return;
  }
  layDeferredWashes();
  prepare(paint, false);
  if (fillWholeRects(rects, paint)) return;
  // A fill over more rows than a band goes to Qt's pool; drawRect cuts it.
  const QTransform device = painter().deviceTransform();
  const double bandRows = paint.isAntiAlias ? kFillBandRowsSmoothed : kFillBandRowsPlain;
  const bool plain = device.type() <= QTransform::TxScale && device.m22() > 0;
  _rects.resize(rects.size());
  for (std::size_t i = 0; i < rects.size(); ++i) {
    const Rect& r = rects[i];
    if (!plain || !(std::abs(r.height()) * device.m22() <= bandRows)) {
      Canvas::drawRects(rects, paint);
      return;
    }
    _rects[i] = QRectF(r.left, r.top, r.width(), r.height());
  }
  applyBrushAndPen(paint);
  painter().drawRects(_rects.data(), static_cast<int>(_rects.size()));
}

void QPainterCanvas::drawColoredRects(std::span<const ColoredRect> rects, BlendMode mode) {
  if (rects.empty()) return;
  layDeferredWashes();
  Paint paint;
  paint.blendMode = mode;
  paint.isAntiAlias = false;
  prepare(paint, false);
  const QTransform t = painter().deviceTransform();
  const std::optional<HardFillTarget> pixels = (mode == BlendMode::plus || mode == BlendMode::srcOver) &&
                                                       t.type() <= QTransform::TxScale && t.m11() > 0 && t.m22() > 0
                                                   ? ownPixels()
                                                   : std::nullopt;
  if (!pixels) {
    Canvas::drawColoredRects(rects, mode);
    return;
  }
  const QRect& clip = pixels->clip;
  std::uint32_t lastArgb = 0;
  std::uint32_t colour = 0;
  for (const ColoredRect& r : rects) {
    if ((r.argb >> 24) == 0) continue;
    // The painter fills a rectangle it does not smooth from its rounded
    // left edge to its rounded right one, and likewise down.
    const double l = std::min(r.rect.left, r.rect.right) * t.m11() + t.dx();
    const double rr = std::max(r.rect.left, r.rect.right) * t.m11() + t.dx();
    const double tp = std::min(r.rect.top, r.rect.bottom) * t.m22() + t.dy();
    const double b = std::max(r.rect.top, r.rect.bottom) * t.m22() + t.dy();
    if (!(std::fabs(l) < 1e7 && std::fabs(rr) < 1e7 && std::fabs(tp) < 1e7 && std::fabs(b) < 1e7)) continue;
    const int x0 = std::max(static_cast<int>(std::floor(l + 0.5)), clip.left());
    const int x1 = std::min(static_cast<int>(std::floor(rr + 0.5)), clip.right() + 1);
    const int y0 = std::max(static_cast<int>(std::floor(tp + 0.5)), clip.top());
    const int y1 = std::min(static_cast<int>(std::floor(b + 0.5)), clip.bottom() + 1);
    if (x0 >= x1 || y0 >= y1) continue;
    if (colour == 0 || r.argb != lastArgb) {
      // Premultiplied in sixteen bits a channel, as the painter does a brush.
      colour = toQColor(Color::fromArgb32(r.argb)).rgba64().premultiplied().toArgb32();
      lastArgb = r.argb;
    }
    for (int y = y0; y < y1; ++y) {
      std::uint32_t* px = pixels->pixels + static_cast<qsizetype>(y) * pixels->stride + x0;
      if (mode == BlendMode::plus) {
        addSolidSpan(px, x1 - x0, colour);
      } else {
        blendSolidSpan(px, x1 - x0, colour);
      }
    }
  }
}

bool QPainterCanvas::layRunsOnDevicePixels(const QImage& picture, QPoint corner, int top, int rows,
                                          std::span<const DeviceRun> runs) {
  if (picture.format() != QImage::Format_ARGB32_Premultiplied) return false;
  layUnderWaitingRows();
  // A picture is laid at full opacity: the painter's is brought in line.
  Paint plain;
  plain.color = Color::white();
  plain.isAntiAlias = false;
  plain.filterQuality = FilterQuality::none;
  prepare(plain, true);
  const std::optional<HardFillTarget> pixels = ownPixels();
  if (!pixels) return false;
  const QRect& clip = pixels->clip;
  const int from = std::max({top, 0, clip.top() - corner.y()});
  const int to = std::min({top + rows, picture.height(), clip.bottom() + 1 - corner.y()});
  if (from >= to || runs.empty()) return true;
  const std::size_t firstRun = _waitingRuns.size();
  // The runs cut to the picture and the clip, as each row lays them.
  for (const DeviceRun& run : runs) {
    const int x0 = std::max({run.x, 0, clip.left() - corner.x()});
    const int x1 = std::min({run.x + run.width, picture.width(), clip.right() + 1 - corner.x()});
    if (x0 < x1) _waitingRuns.push_back({.x = x0, .width = x1 - x0, .solid = run.solid});
  }
  if (_waitingRuns.size() == firstRun) return true;
  const WaitingSegment segment{.from = from, .to = to, .firstRun = firstRun, .endRun = _waitingRuns.size()};
  // The next bands of the picture laid last join its lay.
  if (!_waiting.empty()) {
    WaitingLay& last = _waiting.back();
    if (last.enlarger == nullptr && last.target.pixels == pixels->pixels && last.target.stride == pixels->stride &&
        last.target.clip == clip && last.corner == corner && last.picture.constBits() == picture.constBits() &&
        last.picture.size() == picture.size() && last.segments.back().to <= from) {
      last.segments.push_back(segment);
      last.bottom = corner.y() + to;
      return true;
    }
  }
  makeRoomToWait(*pixels);
  _waiting.push_back(WaitingLay{.target = *pixels,
                                .top = corner.y() + from,
                                .bottom = corner.y() + to,
                                .enlarger = nullptr,
                                .picture = picture,
                                .corner = corner,
                                .segments = {segment},
                                .cursor = 0});
  return true;
}

void QPainterCanvas::makeRoomToWait(const HardFillTarget& target) {
  if (_waiting.empty()) return;
  const HardFillTarget& on = _waiting.front().target;
  if (_waiting.size() >= kMostWaitingLays || on.pixels != target.pixels || on.stride != target.stride)
    layWaitingRows();
}

void QPainterCanvas::layWaitingRows() {
  if (_waiting.empty()) return;
  int top = _waiting.front().top;
  int bottom = _waiting.front().bottom;
  for (const WaitingLay& lay : _waiting) {
    top = std::min(top, lay.top);
    bottom = std::max(bottom, lay.bottom);
  }
  for (int y = top; y < bottom; ++y) {
    for (WaitingLay& lay : _waiting) {
      if (y < lay.top || y >= lay.bottom) continue;
      if (lay.enlarger != nullptr) {
        lay.enlarger->layRow(y);
        continue;
      }
      // The picture's segments go down the rows as the rows are laid.
      const int row = y - lay.corner.y();
      while (lay.cursor < lay.segments.size() && lay.segments[lay.cursor].to <= row) ++lay.cursor;
      if (lay.cursor == lay.segments.size()) continue;
      const WaitingSegment& segment = lay.segments[lay.cursor];
      if (row < segment.from) continue;
      const auto* line = reinterpret_cast<const std::uint32_t*>(lay.picture.constScanLine(row));
      std::uint32_t* out = lay.target.pixels + static_cast<qsizetype>(y) * lay.target.stride + lay.corner.x();
      for (std::size_t r = segment.firstRun; r < segment.endRun; ++r) {
        const DeviceRun& run = _waitingRuns[r];
        // The painter lays a solid colour and a picture's pixel of it by the
        // same sums (the colour, and what its alpha leaves of the pixel under it).
        if (run.solid != 0) {
          blendSolidSpan(out + run.x, run.width, run.solid);
        } else {
          blendImageRow(out + run.x, line + run.x, run.width);
        }
      }
    }
  }
  // The pictures are let go, so whoever keeps them writes into them without a copy.
  _waiting.clear();
  _waitingRuns.clear();
  for (std::size_t i = 0; i < _enlargersWaiting; ++i) _enlargers[i]->release();
  _enlargersWaiting = 0;
}

}  // namespace quill::engine
