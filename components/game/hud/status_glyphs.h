#pragma once
// The small pictures on the status chips, drawn from lines, rings and
// polygons so that they read the same in every language and at any scale.
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "engine/qt/device_picture.h"
#include "engine/rendering/canvas.h"

namespace quill::client {

// The flame's outline in fractions of a unit square: the burning chip and
// the chronicle's forge hints show the same flame.
inline constexpr std::array<std::pair<double, double>, 9> kFlameOutline{{{0.5, 0.04},
                                                                         {0.72, 0.34},
                                                                         {0.82, 0.62},
                                                                         {0.72, 0.86},
                                                                         {0.5, 0.96},
                                                                         {0.28, 0.86},
                                                                         {0.18, 0.62},
                                                                         {0.3, 0.4},
                                                                         {0.4, 0.52}}};

enum class StatusGlyph {
  none,
  shield,         // stun protection
  stunStar,       // stunned
  hourglass,      // slowed, a passive waiting to fire again
  net,            // snared
  chevron,        // shadow step
  moon,           // night dash
  eye,            // stalking
  arrowUp,        // stalk focus
  doubleChevron,  // momentum
  trap,           // final trap
  hammer,         // tempering
  blockShield,    // block
  spike,          // vengeance
  voidRing,       // void mark
  flame,          // kindle
  snowflake,      // frostbite
  waves,          // shockwave
  bolt,           // thunderclap
  ward,           // ward
  sun,            // drought
  wither,         // wither
  bubble,         // magic shield
  ankh,           // deny death
  crossedSwords,  // fight status
  sword,          // combat status
  target,         // a hunt whose quarry has no portrait
  arrow,          // worn arrows without their picture
  ring,           // a worn ring without its picture
};

inline constexpr StatusGlyph kAllStatusGlyphs[] = {
    StatusGlyph::shield,        StatusGlyph::stunStar, StatusGlyph::hourglass, StatusGlyph::net,
    StatusGlyph::chevron,       StatusGlyph::moon,     StatusGlyph::eye,       StatusGlyph::arrowUp,
    StatusGlyph::doubleChevron, StatusGlyph::trap,     StatusGlyph::hammer,    StatusGlyph::blockShield,
    StatusGlyph::spike,         StatusGlyph::voidRing, StatusGlyph::flame,     StatusGlyph::snowflake,
    StatusGlyph::waves,         StatusGlyph::bolt,     StatusGlyph::ward,      StatusGlyph::sun,
    StatusGlyph::wither,        StatusGlyph::bubble,   StatusGlyph::ankh,      StatusGlyph::crossedSwords,
    StatusGlyph::sword,         StatusGlyph::target,   StatusGlyph::arrow,     StatusGlyph::ring,
};

// A tile of the chip's colour with the glyph on it in dark ink; nothing for
// `none` or an empty box. Everything drawn stays inside `box`.
void paintStatusGlyph(engine::Canvas& canvas, StatusGlyph glyph, const engine::Rect& box, std::uint32_t argb);

// A chip's glyph, kept as a picture in the device's pixels while its glyph,
// colour and box stay as they were, and copied instead of drawn: a row of
// chips is a few dozen smoothed strokes and polygons a frame, each worked
// out from its outline anew. The tile is hard-edged and opaque and the ink
// lies on it, so each pixel of the picture is one the ground below never
// shows through: copied over any ground, it is the pixel drawing the glyph
// there would make. A tile that lets the ground through is drawn every time.
class KeptStatusGlyph {
 public:
  void paint(engine::Canvas& canvas, StatusGlyph glyph, const engine::Rect& box, std::uint32_t argb);
  // How often the glyph was copied from its picture.
  [[nodiscard]] std::size_t reuses() const { return _picture.reuses(); }

 private:
  engine::DevicePicture _picture;
};

}  // namespace quill::client
