#pragma once
// Hot air over sunlit sand. What the map drew of the ground is shown again
// in thin horizontal bands, each moved a fraction of a pixel aside by slow
// waves rising through the view, so the land seems to shimmer; the bands
// are cut from one picture of the view, so the cost is one raster a frame.
// The strength follows the sun: nothing in shade, at night or switched off;
// and the air shimmers in bouts, about 24 seconds in every 75.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "engine/math/vector2.h"
#include "engine/qt/device_picture.h"

class QImage;

namespace quill::engine {
class Canvas;
class Image;
class QtImage;
}  // namespace quill::engine

namespace quill::client {

class HeatHaze {
 public:
  static constexpr double kBandPixels = 2;  // world pixels of one band
  static constexpr double kMaxShift = 0.9;  // world pixels aside at full strength
  static constexpr double kMargin = 32;     // world pixels past the view where the bands start
  // World pixels past the view a picture of it must reach: a band moves at
  // most kMaxShift aside, rounded to whole image pixels, off a view's edge
  // that may fall inside a pixel.
  static constexpr double kReach = 3;

  static constexpr double kBoutSeconds = 75;

  // 0 unless the effect is on and the floor's light mood pulses with
  // scorching heat; else the daylight, taken in [0, 1].
  [[nodiscard]] static double strengthFor(bool scorchMood, bool settingOn, double daylight);

  struct Filter {
    double strength = 0;
    double pixelScale = 1;
    double clock = 0;
  };
  // How far into its bout the shimmer is at `clock` (seconds), 0 .. 1: it
  // rises over 5 s, holds 14, falls over 5 and rests the rest of 75.
  [[nodiscard]] static double spell(double clock);
  // What the haze is drawn with, its strength that of the bout; none when
  // that is 0.01 or less (or not a number), so a faint or resting haze
  // costs nothing.
  [[nodiscard]] static std::optional<Filter> filter(double strength, double pixelScale, double clock);
  // How far aside (world pixels, either way) the band whose top is at world
  // row `y` is shown at the clock.
  [[nodiscard]] static double shiftAt(double y, double clock, double strength);
  // Draws `image`, a picture of the world rectangle `covered` at `scale`
  // image pixels per world pixel, band by band moved by its shift; returns
  // the bands drawn.
  static int draw(engine::Canvas& canvas, const engine::Image& image, const engine::Rect& covered, const Filter& f);
  // The transform from the world to the pixels of a picture of `covered`
  // at `scale`, as the picture's own canvas has it.
  [[nodiscard]] static engine::Affine pictureTransform(const engine::Rect& covered, double scale);
  // As draw() would draw a picture of `covered` `width` x `height` image
  // pixels that is clear but for `inner`, whose top-left pixel lies at
  // (`x`, `y`) of it: the bands are cut from `inner` itself, so the larger
  // picture is never made (a kept picture of the ground needs no copy).
  // None, with nothing drawn, where draw() would resample the bands rather
  // than copy them onto the device's pixels.
  // Where the whole picture holds more than `inner` on some rows (water,
  // items), `over` names it and those rows (one flag a row of it, widened
  // to whole bands): the bands over them are cut from it, the others from
  // `inner`.
  // With `innerOpaque` (every pixel of `inner` opaque) its bands are
  // copied onto the device's pixels rather than blended: the same pixels.
  // With `columns` (one a row of the picture), of each of those rows only
  // the columns [from, to) hold more than `inner`: the rest of the band is
  // cut from `inner`, so a narrow pond at the view's side costs its own
  // width of the whole picture, not the view's.
  struct Span {
    int from = 0;
    int to = 0;
  };
  struct Over {
    const engine::Image* picture = nullptr;
    const std::vector<std::uint8_t>* rows = nullptr;
    bool innerOpaque = false;
    const std::vector<Span>* columns = nullptr;
  };
  [[nodiscard]] static std::optional<int> drawInside(engine::Canvas& canvas, const engine::Image& inner, int x, int y,
                                                     int width, int height, const engine::Rect& covered,
                                                     const Filter& f, const Over& over);
  [[nodiscard]] static std::optional<int> drawInside(engine::Canvas& canvas, const engine::Image& inner, int x, int y,
                                                     int width, int height, const engine::Rect& covered,
                                                     const Filter& f);
  // Flags every row of each band of a picture of `covered` (one flag a
  // row) that holds a flagged row, so a band is cut from one picture whole.
  static void widenToBands(std::vector<std::uint8_t>& rows, const engine::Rect& covered, const Filter& f);
  // The same, and each band's flagged rows take the columns of all of them.
  static void widenToBands(std::vector<std::uint8_t>& rows, std::vector<Span>& columns, const engine::Rect& covered,
                           const Filter& f);
  // Whether the bands are copied onto the device's pixels of `canvas` as
  // they stand (drawInside() cuts them), rather than resampled.
  [[nodiscard]] static bool cutsOnDevice(engine::Canvas& canvas, const Filter& f);
};

// The picture of the view the haze's bands are cut from, kept from frame
// to frame so a frame costs no new picture; it is cleared before each
// drawing, but for where a kept opaque picture will be copied first.
class HeatHazePicture {
 public:
  HeatHazePicture();
  ~HeatHazePicture();
  HeatHazePicture(const HeatHazePicture&) = delete;
  HeatHazePicture& operator=(const HeatHazePicture&) = delete;
  // What `draw` draws into a `width` x `height` picture; `copied`, when
  // given, is a picture the drawing begins by copying at its place (every
  // pixel of it replaced). None where no picture can be made.
  [[nodiscard]] const engine::Image* paint(int width, int height,
                                           const std::optional<engine::DevicePicture::Kept>& copied,
                                           const std::function<void(engine::Canvas&)>& draw);
  // As paint(), but only the flagged `rows` are made ready, and of each
  // only the columns [from, to) its span in `columns` gives (the kept
  // picture copied where it lies, cleared elsewhere) before `draw` draws;
  // the rest keeps whatever it held and is not to be shown.
  [[nodiscard]] const engine::Image* paintRows(int width, int height, const engine::DevicePicture::Kept& copied,
                                               const std::vector<std::uint8_t>& rows,
                                               const std::vector<HeatHaze::Span>& columns,
                                               const std::function<void(engine::Canvas&)>& draw);

 private:
  // The picture at `width` x `height`; none where it cannot be made.
  QImage* sized(int width, int height);
  // Runs `draw` on the picture's own canvas; false where it threw.
  bool drawOn(QImage& image, const std::function<void(engine::Canvas&)>& draw);
  std::unique_ptr<engine::QtImage> _image;
};

}  // namespace quill::client
