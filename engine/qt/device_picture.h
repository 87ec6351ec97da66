#pragma once
// A drawing kept as a picture in the pixels of the device it lands on. A
// layer that draws the same thing frame after frame under a camera that
// scales the world up (the ground of a still view, a darkness picture
// smoothed up to the screen) pays for the scaling once: the drawing goes
// into the picture, and the picture is then copied pixel for pixel. The
// picture is drawn anew when the caller's signature of what it shows, the
// canvas's transform or the area changes; while they change every frame
// (a walking view) the drawing goes straight to the canvas, so a moving
// view costs no more than without the picture. Only a painter's canvas has
// device pixels; on any other canvas (a recording) the drawing goes straight.
#include <QRect>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "engine/math/vector2.h"
#include "engine/qt/qpainter_canvas.h"
#include "engine/rendering/canvas.h"

namespace quill::engine {

class QtImage;
class RasterBackend;

class DevicePicture {
 public:
  // The largest picture kept, in device pixels; a larger area is drawn straight.
  static constexpr std::int64_t kMaxPixels = 4096LL * 4096;

  // Draws what `draw` draws over `area` (in the canvas's coordinates; what
  // `draw` puts outside it may be cut off). `signature` stands for
  // everything `draw` shows: a different one draws it anew.
  void draw(Canvas& canvas, RasterBackend& raster, const Rect& area, std::uint64_t signature,
            const std::function<void(Canvas&)>& draw);
  void reset();
  // The picture draw() would lay again unchanged for `area` on a canvas
  // whose transform to its device is `device`, and where its top-left
  // pixel lies among that device's pixels; none where draw() would draw
  // (no picture yet, another key, a transform that turns). For a caller
  // that lays the picture itself, cut up (the heat haze's bands): it counts
  // as a showing, as draw() would count it.
  struct Kept {
    const Image* picture = nullptr;
    int x = 0;
    int y = 0;
  };
  [[nodiscard]] std::optional<Kept> keptFor(const Affine& device, const Rect& area, std::uint64_t signature);
  // The picture draw() would copy unchanged for `area` under `device`,
  // every pixel of it replacing what lies below (it is opaque); none
  // otherwise. Counts nothing: draw() follows.
  [[nodiscard]] std::optional<Kept> opaqueKeptFor(const Affine& device, const Rect& area,
                                                  std::uint64_t signature) const;
  // The kept picture's own pixels while it shows `signature` for `area`
  // under `device`, for a caller that knows which of them change and draws
  // those again in place (a darkness whose torch breathes); `nowShows`
  // then names what it shows. None where draw() would not copy the picture.
  struct Patch {
    QtImage* picture = nullptr;
    int x = 0;
    int y = 0;
  };
  [[nodiscard]] std::optional<Patch> patchFor(const Affine& device, const Rect& area, std::uint64_t signature);
  void nowShows(std::uint64_t signature);
  // The same, where only the picture's pixels within `changed` were drawn
  // again: an opaque picture stays opaque if they are, so its other
  // pixels are not looked at again.
  void nowShows(std::uint64_t signature, std::span<const QRect> changed);
  // The next draw() keeps its picture at once, though the last frame drew
  // something else: for a caller that patches the picture from then on.
  void keepNext() { _keepNext = true; }
  [[nodiscard]] bool keeping() const { return _keeping; }

  // How often the picture was drawn, and how often it was copied as it was.
  [[nodiscard]] std::size_t redraws() const { return _redraws; }
  [[nodiscard]] std::size_t reuses() const { return _reuses; }

  // Tests look inside through these.
  // For tests and benchmarks, which compare the two: off, everything is
  // drawn straight, as without the picture (on otherwise).
  void setKeeping(bool on);
  [[nodiscard]] bool holdsPicture() const { return _picture != nullptr; }

 private:
  struct Key {
    Affine transform;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    std::uint64_t signature = 0;
    bool operator==(const Key&) const = default;
  };

  // The key of `area` under `device`; none where no picture can be kept.
  [[nodiscard]] std::optional<Key> keyFor(const std::optional<Affine>& device, const Rect& area,
                                          std::uint64_t signature) const;
  // Counts a showing of the picture kept.
  void countReuse();
  // Maps which blocks of the picture hold anything but clear pixels, and
  // which of those hold one colour alone.
  void mapClearBlocks();
  // Maps again the bands of rows that `changed` crosses (picture pixels),
  // the rest kept as they were.
  void mapBandsCrossing(std::span<const QRect> changed);
  void mapBand(std::size_t band);
  // Whether two bands of rows lay alike: the same blocks, alike.
  [[nodiscard]] bool bandsAlike(std::size_t a, std::size_t b) const;

  std::shared_ptr<Image> _picture;
  std::optional<Key> _key;
  // What the last frame drew straight: seen again, it is worth a picture.
  std::optional<Key> _last;
  bool _keeping = true;
  bool _keepNext = false;
  bool _opaque = false;
  // How often the picture was shown again since it was drawn.
  int _shownSinceDrawn = 0;
  // Each band of rows' blocks that hold anything, a bit a block of
  // `_blockWidth` pixels; empty while not mapped (everything is laid).
  std::vector<std::uint64_t> _bands;
  // Of those blocks, the ones whose pixels are all one colour (the open
  // night between a darkness's lights), a bit a block, and each block's
  // colour: they are laid as that colour, so the picture's own pixels
  // there are not read again frame after frame.
  std::vector<std::uint64_t> _uniform;
  std::vector<std::uint32_t> _colours;
  // The bands a patch crossed, and a band's runs of blocks as laid, kept
  // so that neither allocates.
  std::vector<std::uint8_t> _crossed;
  std::vector<QPainterCanvas::DeviceRun> _runs;
  int _blockWidth = 64;
  std::size_t _redraws = 0;
  std::size_t _reuses = 0;
};

}  // namespace quill::engine
