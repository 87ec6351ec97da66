#pragma once
// Draws the floating texts. A number is drawn as a shadow, a glow for a
// crit, a black outline and a fill running from light to dark down its
// letters. Each look is painted once into a picture at the scale of the
// device's pixels and copied onto them while the text lives: a fight with
// dozens of numbers then costs a copy per number and frame, not a text
// layout and four strokes, nor a resampling of a larger picture. Where the
// canvas turns or stretches, a picture four times the world size is drawn
// scaled instead.
#include <QImage>
#include <QPainterPath>
#include <QRect>
#include <QRectF>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "components/game/effects/floating_texts.h"

namespace quill::engine {
class Canvas;
class Image;
}  // namespace quill::engine

namespace quill::client {

// The texts' type: "DamageNumbers" bold italic for damage, "Awesome Font"
// for the hero's gains; the system's own face stands in where the family is
// not installed.
inline constexpr const char* kDamageNumbersFamily = "DamageNumbers";
inline constexpr const char* kHeroTextFamily = "Awesome Font";

class FloatingTextSprites {
 public:
  // Pictures drawn scaled are painted this many times larger than the
  // world pixels.
  static constexpr double kScale = 4;
  // Bounded: a stream of distinct amounts drops the pictures used longest
  // ago, never grows the cache; the numbers on screen keep theirs.
  static constexpr std::size_t kMaxSprites = 384;
  // A number's picture up to its letters' fill (its shadow, a crit's glow
  // and the outline) is the same whatever the element's colour: a fight's
  // amounts of the last minutes, each kept so, cost a new colour of one
  // only the fill of its letters, not a blurred glow and three fills.
  static constexpr std::size_t kMaxUncoloured = 512;
  static constexpr double kDamageSize = 6.3;
  static constexpr double kCritFactor = 1.25;
  static constexpr std::uint32_t kCritGlowArgb = 0xFFFF9628;
  static constexpr double kHeroTextSize = 5.5;
  static constexpr double kLevelUpSize = 7.5;

  struct Sprite {
    std::shared_ptr<engine::Image> image;
    double width = 0;  // world pixels
    double height = 0;
    // The picture's pixels that are not clear: its margin, room for a
    // glow and a shadow, is most of it.
    QRect inked;
  };
  // The picture of a damage number, centred on its text, painted `scale`
  // picture pixels to the world pixel.
  const Sprite& damage(const DamageAnimation& number, double scale = kScale);
  // The picture of a hero's text in its three colours.
  const Sprite& heroText(const std::string& text, const CurrencyPickupHudColors& colors, double size,
                         double scale = kScale);
  // The scale a picture is painted at to be copied one for one onto pixels
  // `deviceScale` to the world pixel; none where that scale is out of the
  // pictures' range.
  [[nodiscard]] static std::optional<double> pictureScaleFor(double deviceScale);
  [[nodiscard]] std::size_t size() const { return _sprites.size(); }
  [[nodiscard]] std::size_t painted() const { return _painted; }
  static FloatingTextSprites& shared();

 private:
  struct Kept {
    Sprite sprite;
    std::uint64_t used = 0;
  };
  struct Uncoloured {
    QImage picture;        // the shadow, a crit's glow and the outline
    QPainterPath letters;  // where the letters' fill goes on it
    QRectF box;            // the text's box, which the fill's gradient spans
    std::uint64_t used = 0;
  };
  const Sprite& found(Kept& kept);
  const Sprite& remember(std::string key, Sprite sprite);
  void keepUncoloured(std::string key, Uncoloured uncoloured);
  std::unordered_map<std::string, Kept> _sprites;
  std::unordered_map<std::string, Uncoloured> _uncoloured;
  std::size_t _painted = 0;
  std::uint64_t _uses = 0;
};

// Blurs a picture's four channels with three passes of a box `radius`
// pixels either side (narrower at the edges, where the box holds fewer
// pixels); three boxes approach a Gaussian of the same spread.
void boxBlur(QImage& image, int radius);

// Fades every pixel of a premultiplied picture to `alpha` (a byte) of
// itself, by the painter's own product of a pixel and an alpha.
void fadeTo(QImage& image, int alpha);

// Draws a list of numbers on a canvas already moved to the owner's origin.
void renderDamageAnimations(engine::Canvas& canvas, const DamageNumbers& list);
// Draws the hero's texts; `hero` is the hero's top-left in world pixels and
// the canvas is in world pixels.
void renderHeroFloatingTexts(engine::Canvas& canvas, const HeroFloatingTexts& texts, engine::Vector2 hero);

// The colours the hero's experience and level texts are drawn in.
[[nodiscard]] CurrencyPickupHudColors experienceTextColors();
[[nodiscard]] CurrencyPickupHudColors levelUpTextColors();

}  // namespace quill::client
