#pragma once
// The enhanced lighting's glow sprites: one small picture of five white
// shapes (a soft disc, a hot core, a ring, a streak and a pixel) and a batch
// of sprites cut from it, each placed, sized and coloured, drawn together
// through one paint (added light, or multiplied shade).
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <QRect>

#include "components/game/lighting/glow_particles.h"
#include "engine/rendering/canvas.h"

class QImage;


namespace quill::engine {
class QtImage;
}

namespace quill::client {

enum class GlowCell : std::uint8_t { soft, core, ring, streak, pixel };

class GlowAtlas {
 public:
  static constexpr int kCell = 64;
  GlowAtlas();
  ~GlowAtlas();
  GlowAtlas(const GlowAtlas&) = delete;
  GlowAtlas& operator=(const GlowAtlas&) = delete;
  // Paints the shapes on first use; false (now and for good) when they
  // could not be painted.
  bool ensure();
  [[nodiscard]] bool failed() const { return _failed; }
  // The whole picture, none before `ensure` or after a failure.
  [[nodiscard]] const engine::QtImage* image() const { return _image.get(); }
  // One shape in one colour (its alpha unused), made once and kept; the
  // kept colours are forgotten together when there are too many.
  [[nodiscard]] const engine::QtImage* tinted(GlowCell cell, std::uint32_t argb);

  // Tests look inside through these.
  [[nodiscard]] std::size_t tintsKept() const { return _tints.size(); }

 private:
  std::unique_ptr<engine::QtImage> _image;
  bool _failed = false;
  std::map<std::pair<std::uint8_t, std::uint32_t>, std::unique_ptr<engine::QtImage>> _tints;
};

struct GlowSprite {
  GlowCell cell = GlowCell::soft;
  // Colour; its opacity is kept apart, as a fraction.
  std::uint32_t rgb = 0;
  double opacity = 0;
  double x = 0;
  double y = 0;
  // Half the side of the square the cell is drawn in, world pixels.
  double radius = 0;
};

class GlowBatch {
 public:
  // Adds a sprite; one of no size, a faint one (opacity at most 0.002) or
  // one outside the numbers is left out.
  void push(std::uint32_t argb, double opacity, double x, double y, double radius, GlowCell cell = GlowCell::soft);
  // A ring whose brightest line lies `ringRadius` from the point.
  void pushRing(std::uint32_t argb, double opacity, double x, double y, double ringRadius);
  void push(const GlowColor& color, double x, double y, double radius, GlowCell cell = GlowCell::soft) {
    push(color.argb, color.alpha, x, y, radius, cell);
  }
  void pushRing(const GlowColor& color, double x, double y, double ringRadius) {
    pushRing(color.argb, color.alpha, x, y, ringRadius);
  }
  // A solid square of side `size`, its corner on whole pixels.
  void pushPixel(const GlowColor& color, double x, double y, double size = 1);
  void clear() { _sprites.clear(); }
  [[nodiscard]] bool isEmpty() const { return _sprites.empty(); }
  [[nodiscard]] const std::vector<GlowSprite>& sprites() const { return _sprites; }
  // The rectangle all sprites cover; none when empty.
  [[nodiscard]] std::optional<engine::Rect> bounds() const;
  // Draws every sprite that meets `cull` through `paint` (its blend mode;
  // each sprite brings its own opacity). Nothing without sprites or atlas.
  // Answers how many were drawn.
  std::size_t flush(engine::Canvas& canvas, GlowAtlas& atlas, const engine::Paint& paint,
                    const engine::Rect& cull) const;
  // Draws the solid squares (`pushPixel`) that meet `cull` sharp, each a
  // filled rectangle through `paint`'s blend mode. Answers how many.
  std::size_t flushPixels(engine::Canvas& canvas, const engine::Paint& paint, const engine::Rect& cull) const;
  // Adds every sprite but the solid squares that meets `area` into a picture of it (the picture's
  // pixels spread evenly over the area): soft light needs few pixels, and
  // the picture is then laid over the world in one draw.
  std::size_t addInto(QImage& picture, GlowAtlas& atlas, const engine::Rect& area) const;

 private:
  std::vector<GlowSprite> _sprites;
};

// Adds a blurred copy of the picture under it (boxes of `radius` texels each
// side, `passes` times over, near a Gaussian), so its light bleeds softly
// past its edges. False when there was nothing to blur.
// Only the texels of `within` (all of the picture without one) are read and
// written: the caller keeps everything to blur, and its spread, inside it.
bool addBloom(QImage& picture, int radius, int passes, const std::optional<QRect>& within = std::nullopt);

}  // namespace quill::client
