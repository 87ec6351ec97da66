#pragma once
// The engine's canvas over a QPainter. The canvas keeps its own transform
// stack and hands the transform to the painter only when something is drawn,
// so the engine's many save/transform/restore steps per component cost no
// painter state copies; the painter itself is saved only where a clip needs it.
#include <QImage>
#include <QLineF>
#include <QRectF>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QTransform>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "engine/qt/hard_fills.h"
#include "engine/qt/smooth_enlarge.h"
#include "engine/qt/soft_lines.h"
#include "engine/rendering/canvas.h"

namespace quill::engine {

// A decoded image held as a QImage.
class QtImage final : public Image {
 public:
  explicit QtImage(QImage image) : _image(std::move(image)) {}
  [[nodiscard]] int width() const override { return _image.width(); }
  [[nodiscard]] int height() const override { return _image.height(); }
  [[nodiscard]] const QImage& image() const { return _image; }
  // The pixels themselves, for an owner that redraws part of its picture in place.
  [[nodiscard]] QImage& ownImage() { return _image; }

 private:
  QImage _image;
};

[[nodiscard]] QPainter::CompositionMode toCompositionMode(BlendMode mode);

// A chain of solid washes worked out for the pixels of one image: the area
// they cover, a lookup per channel for an opaque pixel (which every wash
// here leaves opaque) and the washes themselves for the rare pixel that is
// not opaque.
struct PixelWashes {
  struct Wash {
    BlendMode mode;
    int a;
    int r;
    int g;
    int b;
  };
  const QImage* image = nullptr;
  QRect area;
  // Red, green and blue of an opaque pixel washed, each in its place in
  // the pixel's word (red shifted by 16, green by 8).
  std::array<std::array<std::uint32_t, 256>, 3> lut{};
  // The same as bytes, red, green and blue, for lookups of many at once.
  std::array<std::array<std::uint8_t, 256>, 3> bytes{};
  std::vector<Wash> washes;
  // Parts of the area that took these washes already, none overlapping
  // another, in order of their top rows: the washes leave them as they are.
  std::vector<QRect> holes;
  // The most rows any of them spans.
  int tallestHole = 0;
};

// Lays the washes on `count` pixels of a row of their image, from `px`.
void washPixels(std::uint32_t* px, int count, const PixelWashes& washes);
// Lays the washes on row `y` of their image (`row` its first pixel) where
// their area crosses it, the holes left out.
void washRow(std::uint32_t* row, int y, const PixelWashes& washes);
[[nodiscard]] QColor toQColor(const Color& color);

class QPainterCanvas final : public Canvas {
 public:
  // The painter must be active; its current transform is the canvas origin.
  explicit QPainterCanvas(QPainter& painter);
  ~QPainterCanvas() override;
  QPainterCanvas(const QPainterCanvas&) = delete;
  QPainterCanvas& operator=(const QPainterCanvas&) = delete;

  void save() override;
  void saveLayer(const std::optional<Rect>& bounds, const Paint& paint) override;
  void restore() override;
  void translate(double dx, double dy) override;
  void scale(double sx, double sy) override;
  void rotate(double radians) override;
  void transform(const Affine& m) override;
  void clipRect(const Rect& rect) override;
  void drawRect(const Rect& rect, const Paint& paint) override;
  void drawCircle(Vector2 center, double radius, const Paint& paint) override;
  void drawLine(Vector2 from, Vector2 to, const Paint& paint) override;
  void drawPolygon(const std::vector<Vector2>& points, const Paint& paint) override;
  // Handed to the painter in one call each; rectangles tall enough to be
  // banded, and outlines, go one by one as drawRect draws them.
  void drawLines(std::span<const Vector2> ends, const Paint& paint) override;
  void drawRects(std::span<const Rect> rects, const Paint& paint) override;
  // Laid straight into the pixels of the image drawn into, with the
  // painter's rounding of their edges, for plus and source-over.
  void drawColoredRects(std::span<const ColoredRect> rects, BlendMode mode) override;
  void drawImageRect(const Image& image, const Rect& src, const Rect& dst, const Paint& paint) override;
  void drawText(const TextLayout& text, Vector2 topLeft) override;
  // Copies `image` onto the device's pixels one for one, at the paint's
  // opacity, its top-left corner on the device pixel nearest to `topLeft`:
  // for a picture already painted at the device's scale, which the painter
  // would otherwise resample (and, past a few dozen rows, on its pool).
  // With `part`, only that part of the picture is copied, where it lies in
  // the whole picture so placed: the clear margin of a text's picture
  // costs nothing. `offset` (device pixels) moves the whole picture's
  // corner from there: a picture that lies inside a larger one is laid as
  // the larger one would lay it.
  void drawImageOnDevicePixels(const Image& image, Vector2 topLeft, const Paint& paint,
                               const std::optional<QRect>& part = std::nullopt, QPoint offset = QPoint());
  // Runs of a row of a premultiplied picture laid over the device pixels
  // one for one, as drawImageOnDevicePixels lays them, or a run of one
  // colour (`solid` not 0) laid as a picture's pixels of it would be.
  struct DeviceRun {
    int x = 0;
    int width = 0;
    std::uint32_t solid = 0;
  };
  // The runs of `rows` rows of `picture` from row `top`, the picture's
  // corner on device pixel `corner`, laid row after row (the runs of each
  // row in turn, cut to the clip): for a kept picture whose blocks of one
  // colour need not be read pixel by pixel. False, with nothing drawn,
  // where the painter does not draw into pixels of its own.
  bool layRunsOnDevicePixels(const QImage& picture, QPoint corner, int top, int rows, std::span<const DeviceRun> runs);
  // A part of a picture for drawImagePartsOnDevicePixels: `part` of
  // `image`, whose whole corner `offset` moves, laid with `paint`.
  struct DevicePart {
    const Image* image = nullptr;
    QRect part;
    QPoint offset;
    const Paint* paint = nullptr;
  };
  // Parts of pictures side by side over the same device rows, none over
  // another, each laid as drawImageOnDevicePixels lays it from `topLeft`:
  // over a waiting first fill each row is laid once, the fill only beside
  // the parts, where one part after another would lay the fill over the
  // whole row first.
  void drawImagePartsOnDevicePixels(Vector2 topLeft, std::span<const DevicePart> parts);
  // Smoothed lines of a solid source-over pen with square ends, or smoothed
  // solid rectangles, laid straight into the pixels of the image drawn into
  // one after another (see SoftLiner): for many small shapes, which the
  // painter strokes or fills one by one through its general path. False,
  // with nothing drawn, where it cannot: a painter on another device than an
  // image of its own, a clip off whole pixels, another blend, a shape too large.
  bool drawSoftLines(std::span<const Vector2> ends, const Paint& paint);
  bool fillSoftRects(std::span<const Rect> rects, const Paint& paint);
  // The transform from the canvas's coordinates to the pixels of what the
  // painter draws into; none for a perspective one.
  [[nodiscard]] std::optional<Affine> deviceTransform() const;
  // Fills `rect` with each solid paint in turn, as drawRect would (plus,
  // overlay, soft light, multiply or a hard-edged source-over), in one pass
  // over the pixels instead of one full pass per paint: a wash over the
  // whole view costs a lookup per pixel rather than the painter's blend of
  // every colour. False, with nothing drawn, where it cannot: a painter on
  // another device than an image, a clip other than one rectangle, a
  // transform that turns, a blend or paint it does not know. Over the area
  // of washes deferred and not laid yet, it lays both chains in one pass.
  bool fillWashes(const Rect& rect, const std::vector<Paint>& paints);
  // As fillWashes, but the pixels are washed only when something is drawn
  // next, or when the canvas ends: whoever composes the canvas's picture
  // afterwards may take the washes (takeDeferredWashes) and lay them in its
  // own pass over the pixels, so a wash over the whole view costs no pass of
  // its own. Over the area of washes that wait already, both chains wait as
  // one (the places shapes were drawn over take these at once). False, with
  // nothing kept, where fillWashes would refuse.
  bool deferWashes(const Rect& rect, const std::vector<Paint>& paints);
  // The most places drawOverDeferredWashes keeps apart.
  static constexpr std::size_t kMostWashedParts = 1024;
  // Runs `draw`, which draws small shapes inside `where` only: over washes
  // that wait, those are laid at once under the places alone (which they
  // then leave out), so the shapes lie over them as over washes laid
  // first, while the rest of the washes keeps waiting. Where nothing
  // waits, or the places are too many, it is `draw` alone.
  void drawOverDeferredWashes(std::span<const Rect> where, const std::function<void()>& draw);
  // The washes deferred and not laid yet, if they lie on the image the
  // canvas began on; they are then the taker's to lay.
  [[nodiscard]] std::optional<PixelWashes> takeDeferredWashes();

  // Fills what the canvas began on with `color` (every pixel of it
  // replaced) before anything is drawn, unless the first
  // drawing is a picture copied over all of it: a frame that begins with
  // the kept picture of its ground then costs no pass to clear it.
  void fillBeforeFirstDrawing(const QColor& color);

  // The pixels under `rect` of the image the painter draws into, `pixels`
  // wide and high, for a caller that replaces every one of them itself as a
  // copy would, without
  // the painter: a post-process that writes its result straight into the
  // window's picture instead of into one of its own that is then copied.
  // `under` is the colour the canvas was to clear to first, when the area
  // is all of the image (the caller lays it under any pixel it blends
  // rather than replaces); for a smaller area the canvas clears first. None
  // where the painter does not draw into an image of 32-bit pixels in
  // place, or with a layer open, an opacity, a transform other than a
  // scale and a shift, an area off whole pixels, or a clip (the painter's
  // or the system's) that leaves part of the area out.
  struct PixelsToReplace {
    QImage* image = nullptr;
    QRect area;
    std::optional<QColor> under;
  };
  [[nodiscard]] std::optional<PixelsToReplace> pixelsToReplace(const Rect& rect, QSize pixels);

  // Tests look inside through these.
  [[nodiscard]] int saveDepth() const { return static_cast<int>(_states.size()) - 1; }

 private:
  struct Layer {
    // Where the layer's picture lies on the painter it composes onto.
    QPoint origin;
    std::unique_ptr<QImage> image;
    std::unique_ptr<QPainter> painter;
    Paint paint;
  };
  struct State {
    QTransform transform;
    bool painterSaved = false;
    std::unique_ptr<Layer> layer;
  };

  [[nodiscard]] QPainter& painter() { return *_painters.back(); }
  // Brings the painter's transform and paint state in line before a draw.
  void prepare(const Paint& paint, bool forImage);
  void fillRectOutline(const Rect& rect, const Paint& paint);
  // Fills with the painter's brush in bands short enough to stay on this thread.
  void fillInBands(const QRectF& rect, bool antialiased);
  // A picture smoothed up with a paint that does not smooth its edges, laid
  // straight into the pixels of the image drawn into, as the painter would
  // lay it; false where it is the painter's to draw.
  bool enlargeSmoothed(const QImage& image, const Rect& src, const Rect& dst, const Paint& paint);
  // The pixels of the image drawn into, where they are its own one for one
  // and the painter's clip (if any) has whole-pixel edges; none elsewhere.
  [[nodiscard]] std::optional<HardFillTarget> ownPixels();
  // Draws a picture the painter scales in bands of device rows, for the same reason.
  void drawImageInBands(const QRectF& dst, const QImage& image, const QRectF& src);
  static constexpr int kFillBandRowsSmoothed = 30;
  static constexpr int kFillBandRowsPlain = 90;
  // The washes worked out for the painter's image; none where it cannot.
  [[nodiscard]] std::optional<PixelWashes> pixelWashes(const Rect& rect, const std::vector<Paint>& paints);
  // Lays the fill and the washes that wait before anything else is drawn
  // over them.
  void layDeferredWashes();
  // Where `paints` over `rect` wash the very pixels of the washes that wait:
  // those taken from the canvas (the fill before them laid) with these
  // chained after them, the waiting ones' holes washed with these alone
  // already. None, with nothing changed, elsewhere.
  [[nodiscard]] std::optional<PixelWashes> chainedOverWaiting(const Rect& rect, const std::vector<Paint>& paints);
  // While the first fill waits: lays `from` of `image` with its corner at
  // device pixel `corner` where it replaces whole rows of the device, as
  // laid over the fill (a copy, or a blend over a clear fill, gives the
  // picture's own pixels), and notes the rows, which the fill then skips.
  // False, with nothing laid, where it cannot.
  bool layRowsOverFirstFill(const QImage& image, QPoint corner, const QRect& from);
  // The same for pictures' parts side by side over the same rows, each
  // replacing or blended as `replacing` says: each row laid once.
  struct FirstFillPiece {
    const QImage* image = nullptr;
    QPoint corner;
    QRect from;
    bool replacing = false;
  };
  bool layRowsOverFirstFill(std::span<const FirstFillPiece> pieces);
  // True when drawing `src` of `image` onto `dst` with `paint` replaces
  // every pixel of what the canvas began on.
  [[nodiscard]] bool replacesEverything(const QImage& image, const Rect& src, const Rect& dst, const Paint& paint);
  void applyBrushAndPen(const Paint& paint);
  // After the painter's state was restored or replaced: nothing is assumed.
  void forgetPainterState();
  void applyTransform(const QTransform& t) {
    _states.back().transform = t;
    _transformApplied = false;
  }

  QTransform _base;
  std::vector<State> _states;
  std::vector<QPainter*> _painters;
  bool _transformApplied = false;
  // What the painter was last given, to skip redundant state changes.
  std::optional<double> _opacity;
  std::optional<QPainter::CompositionMode> _mode;
  std::optional<bool> _smooth;
  std::optional<bool> _antialias;
  struct BrushAndPen {
    bool fill = true;
    Color color;
    double width = 0;
    bool operator==(const BrushAndPen&) const = default;
  };
  std::optional<BrushAndPen> _brushAndPen;
  // Scratch for rectangle outlines, so drawing them allocates nothing.
  QPolygonF _outline;
  // Scratch for the batched lines and rectangles, kept from call to call.
  std::vector<QLineF> _lines;
  std::vector<QRectF> _rects;
  std::optional<PixelWashes> _deferredWashes;
  std::optional<QColor> _firstFill;
  // The rows of the device already laid whole while the first fill waits
  // (one flag a row; empty while none is): the fill leaves them out.
  std::vector<std::uint8_t> _firstFillLaid;
  // Where a hard-edged solid fill may go straight into the pixels of the
  // painter's image, and the colour it lays there; none where the painter
  // would do otherwise (smoothing, another blend, a transform that turns,
  // a clip of the painter's, a device that is not such an image).
  [[nodiscard]] std::optional<HardFillTarget> hardFillTarget(const Paint& paint, std::uint32_t& premultiplied);
  // Thin hard-edged lines stepped straight into the image's pixels as the
  // painter steps them; false when they must go to the painter.
  bool drawHairLines(std::span<const Vector2> ends, const Paint& pen);
  // Fills hard-edged rectangles that lie on whole pixels straight into the
  // image; false, with nothing drawn, where any does not or it cannot.
  bool fillWholeRects(std::span<const Rect> rects, const Paint& paint);
  // A hard-edged line with a pen wider than a pixel, as its band; false,
  // with nothing drawn, where it cannot be drawn so.
  bool drawWideHardLine(Vector2 from, Vector2 to, const Paint& paint);
  // Such lines of one pen, each laid as that one lays it, in their order;
  // false, with nothing drawn, where any cannot be.
  bool drawWideHardLines(std::span<const Vector2> ends, const Paint& paint);
  // Strokes a smoothed see-through outline opaque into a picture and lays
  // it on at the paint's alpha; false, with nothing drawn, where it cannot.
  bool strokeThroughOpaquePicture(const QPolygonF& polygon, const Paint& paint, double reach);
  // The image's pixels where a picture can be laid straight onto them at
  // the painter's opacity (source-over, or also replacing at full opacity
  // where `orReplacing`); none where the painter must lay it on itself.
  std::optional<HardFillTarget> pictureTarget(bool orReplacing = false);
  QImage _strokePicture;
  std::vector<QRect> _wholeRects;
  HardFiller _hardFiller;
  std::optional<std::pair<Color, std::uint32_t>> _premultiplied;
  // Layers laid straight into the pixels (smoothed enlargements, kept
  // pictures' runs) wait until something else is drawn, and are then laid
  // row by row, every waiting layer's row in turn while the row is in the
  // cache: the darkness and the lights' layers over the whole view cost one
  // pass over its pixels instead of one each. A layer changes only its own
  // row's pixels, from them alone, so each pixel takes the layers in their
  // order and comes out as laid one layer after another.
  struct WaitingSegment {
    // Rows of the picture, and the runs (in _waitingRuns) laid on each.
    int from = 0;
    int to = 0;
    std::size_t firstRun = 0;
    std::size_t endRun = 0;
  };
  struct WaitingLay {
    HardFillTarget target;
    // The target's rows it lays.
    int top = 0;
    int bottom = 0;
    // An enlargement's (one of _enlargers), or else a picture's runs.
    SmoothEnlarger* enlarger = nullptr;
    QImage picture;
    QPoint corner;
    std::vector<WaitingSegment> segments;
    std::size_t cursor = 0;
  };
  // The most layers kept waiting: past them the rows are laid.
  static constexpr std::size_t kMostWaitingLays = 8;
  std::vector<WaitingLay> _waiting;
  std::vector<DeviceRun> _waitingRuns;
  std::vector<std::unique_ptr<SmoothEnlarger>> _enlargers;
  std::size_t _enlargersWaiting = 0;
  // Lays the waiting layers' rows; called before anything else touches the pixels.
  void layWaitingRows();
  // Room in the queue for one more layer on `target`: the waiting ones
  // are laid first where they lie on other pixels or are many.
  void makeRoomToWait(const HardFillTarget& target);
  // Lays what waits under what is drawn next but the waiting layers, which
  // a layer that joins them leaves waiting.
  void layUnderWaitingRows() {
    if (_firstFill || _deferredWashes) layDeferredWashes();
  }
  SoftLiner _softLiner;
  // The pixels and colour for drawSoftLines and fillSoftRects; none where they cannot.
  [[nodiscard]] std::optional<HardFillTarget> softTarget(const Paint& paint, std::uint32_t& premultiplied);
  QPolygonF _devicePoints;
  QPainterPath _disc;
  // Small filled circles drawn once as pictures (see drawCircle).
  [[nodiscard]] bool drawKeptCircle(Vector2 center, double radius, const Paint& paint);
  // A smoothed solid source-over rectangle drawn where one was drawn before
  // under the same transform: the coverage the painter gave each of its
  // pixels is kept, and the colour laid over them at it, the inner pixels
  // as a hard fill; the painter's smoothed fill works every rectangle out
  // span by span anew, and a HUD is dozens of them a frame standing still.
  // False, with nothing drawn, where the painter draws it (the first time,
  // a clip, a transform that turns, another blend, one reaching past the
  // pixels it may change).
  [[nodiscard]] bool drawKeptSmoothedRect(const Rect& rect, const Paint& paint);
};

}  // namespace quill::engine
