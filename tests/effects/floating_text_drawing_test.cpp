/*
 * Renders floating damage numbers, hero texts and a hit splash into in-memory images and judges
 * them by their pixels: coverage, colour, opacity, rows, or equality with a slower reference. Most
 * tests fill a list of animations, step it with update, hand it to a render function through a
 * QPainterCanvas over a cleared QImage, and then measure that image. Several tests go through
 * FloatingTextSprites::shared(), one cache for the whole process, so they compare its painted
 * count before and after instead of expecting a fixed total. The recolouring test builds caches of
 * its own, because it needs ones that have not seen the text. Tests that lay out text call
 * ensureApplication first.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "components/game/effects/floating_text_painter.h"
#include "components/game/effects/hit_splash.h"
#include "engine/qt/qpainter_canvas.h"

namespace quill::client {
namespace {

// Text is laid out through the font database, which needs an application.
void ensureApplication() {
  // QGuiApplication keeps referring to argc and argv for as long as it lives, so these are static
  // rather than locals that end with the call. The name is a writable array because argv holds
  // plain char pointers.
  static int argc = 1;
  static char name[] = "effects_tests";
  static char* argv[] = {name, nullptr};
  // The static initialiser runs on the first call only, so every test may call this function. An
  // application that exists already is reused, as Qt allows one at a time; one made here is never
  // deleted and lasts until the process ends.
  static QGuiApplication* app = QGuiApplication::instance() == nullptr ? new QGuiApplication(argc, argv) : nullptr;
  (void)app;
}

// A small drawing surface plus the measurements the tests take from it. The translation in draw is
// itself scaled, so world (0, 0) lands on pixel (10 * 4, 20 * 4) = (40, 80), and the image shows
// world x from -10 to 30 and y from -20 to 10. Anything outside that is cut off and not counted.
struct Picture {
  QImage image{160, 120, QImage::Format_ARGB32_Premultiplied};
  // A QImage made from a size has undefined pixels, so without this fill every measurement would
  // read rubbish.
  Picture() { image.fill(Qt::transparent); }
  // Draws in world pixels scaled up four times around (40, 40).
  template <class Paint>
  void draw(Paint&& paint) {
    // Painter and canvas are locals, so painting has ended by the time draw returns and the image
    // can be read.
    QPainter painter(&image);
    engine::QPainterCanvas canvas(painter);
    canvas.scale(4, 4);
    canvas.translate(10, 20);
    paint(canvas);
  }
  // Counts pixels with alpha above 40 of 255, so the faintest antialiased rims and the tail of a
  // glow do not add to a text's size.
  [[nodiscard]] int covered() const {
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) n += qAlpha(image.pixel(x, y)) > 40 ? 1 : 0;
    }
    return n;
  }
  // The most opaque pixel's colour that is not near black (the fill, not the outline).
  [[nodiscard]] QColor brightest() const {
    // Pixels with alpha of 200 or less score -1, which never beats the starting score, so an image
    // without a nearly opaque pixel returns fully transparent black. Opaque black scores 0 and
    // gives way to any lighter pixel; among equals the first in row order wins.
    QColor best(0, 0, 0, 0);
    int bestScore = -1;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        const QColor c = QColor::fromRgba(image.pixel(x, y));
        const int score = c.alpha() > 200 ? c.red() + c.green() + c.blue() : -1;
        if (score > bestScore) {
          bestScore = score;
          best = c;
        }
      }
    }
    return best;
  }
  // The peak alpha stands for the opacity a whole text was drawn at: the middle of a letter is
  // opaque in its picture, so only the fade lowers it, while edges are fainter for other reasons.
  [[nodiscard]] int maxAlpha() const {
    int a = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) a = std::max(a, qAlpha(image.pixel(x, y)));
    }
    return a;
  }
};

DamageNumbers oneNumber(DamageAnimation n) {
  DamageNumbers list;
  list.add(std::move(n));
  return list;
}

TEST(FloatingTextDrawing, ANumberShowsInItsElementsColourOverABlackOutline) {
  ensureApplication();
  struct Case {
    const char* name;
    DamageElement element;
    int strongest;  // 0 red, 1 green, 2 blue
  };
  const Case cases[] = {
      {"fire is orange-red", DamageElement::fire, 0},
      {"ice is pale blue", DamageElement::ice, 2},
      {"earth is green", DamageElement::earth, 1},
  };
  for (const Case& c : cases) {
    Picture picture;
    const DamageNumbers list = oneNumber(DamageAnimation::make(88, 0, {.element = c.element}));
    picture.draw([&](engine::Canvas& canvas) { renderDamageAnimations(canvas, list); });
    // Stops the test before a colour is read from a blank picture, where every channel would be 0
    // and the comparisons below would mislead.
    ASSERT_GT(picture.covered(), 40) << c.name;
    const QColor fill = picture.brightest();
    const int channels[3] = {fill.red(), fill.green(), fill.blue()};
    for (int i = 0; i < 3; ++i) {
      if (i != c.strongest) {
        // Only the order of the channels is checked, not exact values, so a shade may be tuned as
        // long as its leading channel stays in front.
        EXPECT_GT(channels[c.strongest], channels[i]) << c.name << " channel " << i;
      }
    }
    // An outline of black lies round the letters.
    bool dark = false;
    for (int y = 0; y < picture.image.height() && !dark; ++y) {
      for (int x = 0; x < picture.image.width() && !dark; ++x) {
        const QColor p = QColor::fromRgba(picture.image.pixel(x, y));
        // The alpha test is needed because an untouched pixel is also 0 in red, green and blue;
        // without it the clear background would pass for an outline.
        dark = p.alpha() > 200 && p.red() + p.green() + p.blue() < 60;
      }
    }
    EXPECT_TRUE(dark) << c.name;
  }
}

TEST(FloatingTextDrawing, ACritIsLargerAndAFadingNumberFainter) {
  ensureApplication();
  Picture plain;
  Picture crit;
  const DamageNumbers p = oneNumber(DamageAnimation::make(88, 0));
  const DamageNumbers k = oneNumber(DamageAnimation::make(88, 0, {.colorOverride = 0xFFD32F45, .crit = true}));
  plain.draw([&](engine::Canvas& canvas) { renderDamageAnimations(canvas, p); });
  crit.draw([&](engine::Canvas& canvas) { renderDamageAnimations(canvas, k); });
  // Integer arithmetic: a plain number covering 400 pixels asks for more than 400 * 5 / 4 = 500
  // from the crit.
  EXPECT_GT(crit.covered(), plain.covered() * 5 / 4) << "a crit is larger and glows";

  DamageNumbers fading = oneNumber(DamageAnimation::make(88, 0));
  fading.update(1.0);
  Picture half;
  half.draw([&](engine::Canvas& canvas) { renderDamageAnimations(canvas, fading); });
  // One second into its life the number is expected at about half of 255. The margin of 12 leaves
  // room for the exact fade step and for rounding in the blend.
  EXPECT_NEAR(half.maxAlpha(), 128, 12);

  DamageNumbers gone = oneNumber(DamageAnimation::make(88, 0));
  auto copy = gone;
  // After 2.5 seconds the number must have faded or left the list; either way nothing above the
  // threshold of covered may be drawn.
  copy.update(2.5);
  Picture none;
  none.draw([&](engine::Canvas& canvas) { renderDamageAnimations(canvas, copy); });
  EXPECT_EQ(none.covered(), 0);
}

TEST(FloatingTextDrawing, PicturesAreMadeOncePerLookAndTheCacheStaysBounded) {
  ensureApplication();
  FloatingTextSprites& sprites = FloatingTextSprites::shared();
  const DamageNumbers list = oneNumber(DamageAnimation::make(4242, 0, {.element = DamageElement::death}));
  Picture first;
  first.draw([&](engine::Canvas& canvas) { renderDamageAnimations(canvas, list); });
  // Read after the first drawing, so that painting is already in the count, as are pictures other
  // tests left in the shared cache. Thirty more drawings must then leave it unchanged.
  const std::size_t painted = sprites.painted();
  for (int i = 0; i < 30; ++i) {
    Picture again;
    again.draw([&](engine::Canvas& canvas) { renderDamageAnimations(canvas, list); });
  }
  EXPECT_EQ(sprites.painted(), painted) << "the same number is not painted again";
  // The amounts run from 100000 to 100999, so no two requests share a text and none can be
  // answered with the picture of another.
  for (int i = 0; i < 1000; ++i) (void)sprites.damage(DamageAnimation::make(100000 + i, 0));
  EXPECT_LE(sprites.size(), FloatingTextSprites::kMaxSprites);
}

TEST(FloatingTextDrawing, TheHerosGainsShowInTheirColours) {
  ensureApplication();
  HeroFloatingTexts texts;
  texts.addCurrency(GoldGainAnimation(engine::Vector2(8, 8), 25, sim::CurrencyMetal::gold));
  Picture gold;
  gold.draw([&](engine::Canvas& canvas) { renderHeroFloatingTexts(canvas, texts, engine::Vector2(0, 0)); });
  ASSERT_GT(gold.covered(), 20);
  const QColor fill = gold.brightest();
  // A margin of 60 rather than a bare comparison keeps a near-grey fill from passing as gold.
  EXPECT_GT(fill.red(), fill.blue() + 60) << "gold is warm";
  HeroFloatingTexts level;
  level.addLevelUp();
  Picture up;
  up.draw([&](engine::Canvas& canvas) { renderHeroFloatingTexts(canvas, level, engine::Vector2(8, 16)); });
  EXPECT_GT(up.covered(), gold.covered()) << "\"Level Up!\" is a longer, larger text";
}

// The rows of `image` holding pixels of about `fill`'s colour at about the
// text's opacity `alpha`: its letters, not its outline or glow. {-1, -1}
// when there are none.
std::pair<int, int> rowsOf(const QImage& drawn, QColor fill, int alpha = 255) {
  // Premultiplied storage scales colour by alpha: a red of 200 at alpha 128 is held as about 100.
  // Converting divides that out, so a faded letter can still be compared with the full fill
  // colour.
  const QImage image = drawn.convertToFormat(QImage::Format_ARGB32);  // colours apart from their alpha
  int first = -1;
  int last = -1;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = QColor::fromRgba(image.pixel(x, y));
      const int off = std::abs(c.red() - fill.red()) + std::abs(c.green() - fill.green()) +
                      std::abs(c.blue() - fill.blue());
      // The alpha floor follows the fade: for 255 it is 2295 / 10 = 229, for 55 it is 49. That
      // drops soft edges, whose colour mixes with the outline. The colour distance is the sum over
      // three channels, so 45 allows about 15 on each.
      if (c.alpha() < alpha * 9 / 10 || off > 45) continue;
      // Rows are visited from the top down, so the first match is kept and the last is
      // overwritten, which gives an inclusive range.
      if (first < 0) first = y;
      last = y;
    }
  }
  return {first, last};
}

TEST(FloatingTextDrawing, ALevelUpStandsAboveTheExperienceItCameWithAsBothRise) {
  ensureApplication();
  // The two fills must lie further apart than the tolerance in rowsOf, or rows of one text would
  // be counted for the other.
  const QColor levelFill = levelUpTextColors().fill.argb();
  const QColor experienceFill = experienceTextColors().fill.argb();
  // Frames of 60 Hz after the kill that gave the level: at once, midway and
  // near the experience text's end, where it has gained most on the other.
  for (const int frames : {0, 1, 90, 200}) {
    HeroFloatingTexts texts;
    texts.addExperience(120);
    texts.addLevelUp();
    // Stepped frame by frame instead of in one long update, as in play. With 200 frames that is
    // about 3.3 seconds, and the texts are looked for at alpha 255 - 200 = 55.
    for (int i = 0; i < frames; ++i) texts.update(1.0 / 60);
    // Guards the frame counts above: if the experience text had already expired there would be
    // nothing for the level-up to stand over.
    ASSERT_EQ(texts.experience().size(), 1U) << frames;
    QImage image(320, 240, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
      // The inner block ends the painter before rowsOf reads the image.
      QPainter painter(&image);
      engine::QPainterCanvas canvas(painter);
      canvas.scale(6, 6);
      // With a scale of 6 the hero's world (0, 0) falls on pixel (108, 180), which leaves room
      // above for texts that rise.
      canvas.translate(18, 30);
      renderHeroFloatingTexts(canvas, texts, engine::Vector2(0, 0));
    }
    // Both fade one step a frame from full.
    const auto [levelTop, levelBottom] = rowsOf(image, levelFill, 255 - frames);
    const auto [experienceTop, experienceBottom] = rowsOf(image, experienceFill, 255 - frames);
    ASSERT_GE(levelTop, 0) << frames;
    ASSERT_GE(experienceTop, 0) << frames;
    // Rows grow downwards, so "above" means that the level-up's last row comes before the
    // experience text's first. Touching or sharing a row fails.
    EXPECT_LT(levelBottom, experienceTop) << "after " << frames << " frames the letters of \"Level Up!\" reach row "
                                          << levelBottom << ", the experience's begin at row " << experienceTop;
    // 30 * 6 = 180 is the pixel row of the hero's world y of 0, the top edge of the tile.
    EXPECT_LT(experienceBottom, 30 * 6) << "the experience text stays above the hero's tile";
  }
}

// A level-up text with no experience under it stays where it rises.
TEST(FloatingTextDrawing, ALevelUpAloneOrUnderAnOlderExperienceTextKeepsItsPlace) {
  ensureApplication();
  const QColor levelFill = levelUpTextColors().fill.argb();
  const auto draw = [](const HeroFloatingTexts& texts) {
    QImage image(320, 240, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    engine::QPainterCanvas canvas(painter);
    canvas.scale(6, 6);
    // Scale and offset are the same for both drawings, so their row numbers can be compared
    // directly.
    canvas.translate(18, 30);
    renderHeroFloatingTexts(canvas, texts, engine::Vector2(0, 0));
    return image;
  };
  HeroFloatingTexts alone;
  alone.addLevelUp();
  // An experience text that rose for three seconds lies above a fresh level-up.
  HeroFloatingTexts older;
  older.addExperience(40);
  // 180 steps of 1/60 second make the three seconds. The level-up is added only afterwards, so it
  // starts fresh while the older text has already risen.
  for (int i = 0; i < 180; ++i) older.update(1.0 / 60);
  older.addLevelUp();
  const auto aloneRows = rowsOf(draw(alone), levelFill);
  // rowsOf gives {-1, -1} when it finds nothing, and two such results would be equal. Requiring a
  // real row here keeps the next check from passing on two empty drawings.
  ASSERT_GE(aloneRows.first, 0);
  EXPECT_EQ(rowsOf(draw(older), levelFill), aloneRows);
}

// The texts as they were drawn before pictures were painted at the
// device's scale: the picture four times the world size, resampled smoothly
// onto the pixels.
void drawScaledPicture(engine::Canvas& canvas, const FloatingTextSprites::Sprite& sprite, engine::Vector2 centre,
                       double alpha) {
  engine::Paint paint;
  // A white paint leaves the picture's own colours as they are, so only its alpha has an effect.
  // Values above 1 are capped; the callers pass alphas that are not negative.
  paint.color = engine::Color::white().withAlpha(std::min(1.0, alpha));
  paint.filterQuality = engine::FilterQuality::medium;
  // The source rectangle is in picture pixels and the target in world units centred on the given
  // point, so the canvas scale decides how much is resampled.
  canvas.drawImageRect(*sprite.image, sprite.image->getBoundingRect(),
                       engine::Rect::fromLTWH(centre.x - sprite.width / 2, centre.y - sprite.height / 2, sprite.width,
                                              sprite.height),
                       paint);
}

// How far two drawings of one text lie apart, over the pixels either inks.
struct Likeness {
  int inked = 0;        // pixels either drawing inks (alpha over 40)
  int inkedOnce = 0;    // of those, pixels only one of them inks
  double alphaA = 0;    // each drawing's alpha summed
  double alphaB = 0;
  double shiftX = 0;    // how far the alpha's centre moved, in pixels
  double shiftY = 0;
  double softDifference = 0;  // per channel, over the inked pixels each softened by its neighbours
};

// Reads b at a's coordinates, so both images must have the same size. The first pass gathers ink
// counts and alpha-weighted centres; the second compares softened colours, which forgives sharper
// edges but not a wrong shape or shade.
Likeness compare(const QImage& a, const QImage& b) {
  Likeness l;
  double ax = 0, ay = 0, bx = 0, by = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      const QRgb pa = a.pixel(x, y);
      const QRgb pb = b.pixel(x, y);
      const bool inA = qAlpha(pa) > 40;
      const bool inB = qAlpha(pb) > 40;
      l.inked += inA || inB ? 1 : 0;
      l.inkedOnce += inA != inB ? 1 : 0;
      l.alphaA += qAlpha(pa);
      l.alphaB += qAlpha(pb);
      // Coordinates weighted by alpha; divided by the alpha sum below they give the centre of the
      // ink, so faint edge pixels count for little.
      ax += x * qAlpha(pa);
      ay += y * qAlpha(pa);
      bx += x * qAlpha(pb);
      by += y * qAlpha(pb);
    }
  }
  // A centre exists only where there is ink, so with either drawing blank the shifts stay 0. A
  // positive shift means b lies further right or down.
  if (l.alphaA > 0 && l.alphaB > 0) {
    l.shiftX = bx / l.alphaB - ax / l.alphaA;
    l.shiftY = by / l.alphaB - ay / l.alphaA;
  }
  // Seen from a step back: each pixel the mean of the nine about it.
  const auto soft = [](const QImage& image, int x, int y, int c) {
    int sum = 0;
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        // Clamping repeats the border pixels, so nine samples are summed everywhere and the
        // division by 9.0 holds at the edges too.
        const int px = std::clamp(x + dx, 0, image.width() - 1);
        const int py = std::clamp(y + dy, 0, image.height() - 1);
        // In a QRgb, c from 0 to 3 picks blue, green, red and alpha.
        sum += static_cast<int>((image.pixel(px, py) >> (8 * c)) & 0xFF);
      }
    }
    return sum / 9.0;
  };
  double softDiff = 0;
  int n = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      if (qAlpha(a.pixel(x, y)) <= 40 && qAlpha(b.pixel(x, y)) <= 40) continue;
      ++n;
      // Dividing by 4 averages over the channels: a pixel that is off by 8 in one channel and
      // equal in the others adds 2.
      for (int c = 0; c < 4; ++c) softDiff += std::abs(soft(a, x, y, c) - soft(b, x, y, c)) / 4;
    }
  }
  // With no inked pixel the result is 255, the greatest difference there is, so two blank drawings
  // fail the limit instead of looking alike.
  l.softDifference = n > 0 ? softDiff / n : 255;
  return l;
}

TEST(FloatingTextDrawing, TextsPaintedAtTheDevicesScaleLookAsTheScaledPicturesDid) {
  ensureApplication();
  FloatingTextSprites& sprites = FloatingTextSprites::shared();
  struct Case {
    const char* name;
    DamageAnimation number;
  };
  const Case numbers[] = {
      {"plain", DamageAnimation::make(388, 0, {.element = DamageElement::fire})},
      {"crit", DamageAnimation::make(1207, 1, {.crit = true, .element = DamageElement::ice})},
      {"heal", DamageAnimation::heal(42, 0)},
  };
  // The game's zoom, at whole and fractional places of the world.
  for (const double zoom : {3.0, 2.0, 2.5}) {
    // The second shift puts texts between pixels, 20.37 * 3 = 61.11 for one, so rounding to whole
    // pixels is exercised as well.
    for (const engine::Vector2 shift : {engine::Vector2(20, 30), engine::Vector2(20.37, 29.81)}) {
      const auto draw = [&](const auto& paint) {
        QImage image(320, 240, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        engine::QPainterCanvas canvas(painter);
        canvas.scale(zoom, zoom);
        canvas.translate(shift.x, shift.y);
        paint(canvas);
        return image;
      };
      for (const Case& c : numbers) {
        DamageNumbers list = oneNumber(c.number);
        list.update(0.4);
        // Taken after the update, because the list's own number carries the position and opacity
        // now being drawn while c.number is still as it was made. The reference stays good only
        // while the list is left alone.
        const DamageAnimation& n = list.numbers().front();
        const QImage before = draw([&](engine::Canvas& canvas) {
          // No scale is passed, so the sprite comes at its default size and drawScaledPicture
          // stretches it into place.
          drawScaledPicture(canvas, sprites.damage(n), n.position, n.opacity / 255.0);
        });
        const QImage now = draw([&](engine::Canvas& canvas) { renderDamageAnimations(canvas, list); });
        const Likeness l = compare(before, now);
        const std::string at = std::string(c.name) + " at zoom " + std::to_string(zoom) + " shift " +
                               std::to_string(shift.x);
        // Besides ruling out empty drawings, this keeps the ratio of alphas below from dividing by
        // zero.
        ASSERT_GT(l.inked, 200) << at;
        // The letters' edges are sharper now; their shapes, ink and place hold.
        EXPECT_LT(l.inkedOnce, l.inked / 10) << at;
        EXPECT_NEAR(l.alphaB / l.alphaA, 1, 0.03) << at;
        EXPECT_LT(std::abs(l.shiftX), 0.75) << at;
        // Rounding to the nearest pixel can move a picture by up to half a pixel each way, so 0.75
        // permits that but not a whole pixel.
        EXPECT_LT(std::abs(l.shiftY), 0.75) << at;
        EXPECT_LT(l.softDifference, 10) << at;
      }
      HeroFloatingTexts texts;
      texts.addCurrency(GoldGainAnimation(engine::Vector2(30, 20), 125, sim::CurrencyMetal::gold));
      texts.addLevelUp();
      texts.update(0.3);
      const engine::Vector2 hero(10, 30);
      const QImage before = draw([&](engine::Canvas& canvas) {
        // A currency text has a world position of its own, while the level-up's is relative to the
        // hero, which is why the hero is added only for the latter.
        const GoldGainAnimation& g = texts.currency().front();
        drawScaledPicture(canvas, sprites.heroText(g.text(), g.colors, FloatingTextSprites::kHeroTextSize), g.position,
                          std::clamp(g.opacity, 0.0, 255.0) / 255.0);
        const LevelUpAnimation& u = texts.levelUps().front();
        drawScaledPicture(canvas,
                          sprites.heroText("Level Up!", levelUpTextColors(), FloatingTextSprites::kLevelUpSize),
                          hero + u.position, std::clamp(u.opacity, 0.0, 255.0) / 255.0);
      });
      const QImage now = draw([&](engine::Canvas& canvas) { renderHeroFloatingTexts(canvas, texts, hero); });
      const Likeness l = compare(before, now);
      const std::string at = "hero texts at zoom " + std::to_string(zoom) + " shift " + std::to_string(shift.x);
      ASSERT_GT(l.inked, 400) << at;
      // Their outlines are a pixel or two wide: sharpened, they differ more.
      EXPECT_LT(l.inkedOnce, l.inked / 6) << at;
      EXPECT_NEAR(l.alphaB / l.alphaA, 1, 0.03) << at;
      EXPECT_LT(std::abs(l.shiftX), 0.75) << at;
      EXPECT_LT(std::abs(l.shiftY), 0.75) << at;
      EXPECT_LT(l.softDifference, 25) << at;
    }
  }
}

TEST(FloatingTextDrawing, APictureCopiedOntoThePixelsLandsOnTheNearestWholePixelAtItsOpacity) {
  QImage square(4, 3, QImage::Format_ARGB32_Premultiplied);
  // At alpha 255 premultiplied and plain colours are the same numbers, so this value can be filled
  // in directly.
  square.fill(qRgba(200, 40, 40, 255));
  const engine::QtImage picture(square);
  QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter painter(&image);
    engine::QPainterCanvas canvas(painter);
    canvas.scale(3, 3);
    engine::Paint half;
    half.color = engine::Color::white().withAlpha(0.5);
    // (2.9, 4.1) in the world is (8.7, 12.3) on the pixels.
    canvas.drawImageOnDevicePixels(picture, engine::Vector2(2.9, 4.1), half);
  }
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 40; ++x) {
      // (8.7, 12.3) rounds to (9, 12). The 4 by 3 picture is copied pixel for pixel despite the
      // canvas scale of 3, so it covers columns 9 to 12 and rows 12 to 14.
      const bool inside = x >= 9 && x < 13 && y >= 12 && y < 15;
      // Half opacity is 0.5 * 255 = 127.5, so 128 within 1 accepts either way of rounding.
      EXPECT_NEAR(qAlpha(image.pixel(x, y)), inside ? 128 : 0, 1) << x << "," << y;
    }
  }
}

TEST(FloatingTextDrawing, ATextsPictureIsLaidOnThePixelsWholeThoughOnlyItsInkedPartIsCopied) {
  ensureApplication();
  FloatingTextSprites& sprites = FloatingTextSprites::shared();
  DamageNumbers numbers;
  numbers.add(DamageAnimation::make(388, 0, {.element = DamageElement::fire}));
  numbers.add(DamageAnimation::make(9071, 1, {.crit = true, .element = DamageElement::lightning}));
  numbers.add(DamageAnimation::heal(42, 2));
  numbers.update(0.4);
  for (const double zoom : {3.0, 2.0}) {
    for (const engine::Vector2 shift : {engine::Vector2(20, 30), engine::Vector2(20.37, 29.81)}) {
      const std::string at = "zoom " + std::to_string(zoom) + " shift " + std::to_string(shift.x);
      QImage drawn(320, 240, QImage::Format_ARGB32_Premultiplied);
      // An opaque ground shows whether skipping the clear parts of a picture really leaves the
      // pixels beneath untouched. The copy that follows is made before anything is drawn, so both
      // images start equal.
      drawn.fill(qRgba(30, 60, 20, 255));
      QImage painters = drawn.copy();
      {
        QPainter painter(&drawn);
        engine::QPainterCanvas canvas(painter);
        canvas.scale(zoom, zoom);
        canvas.translate(shift.x, shift.y);
        renderDamageAnimations(canvas, numbers);
      }
      // The painter's own copy of each whole picture at the pixel nearest
      // its corner.
      QPainter painter(&painters);
      // Copied in the order of the list, since texts that overlap would blend to other colours the
      // other way round.
      for (const DamageAnimation& n : numbers.numbers()) {
        // The reference is used up before the next request, as a bounded cache may drop pictures
        // to make room.
        const FloatingTextSprites::Sprite& sprite = sprites.damage(n, zoom);
        const QImage& picture = dynamic_cast<const engine::QtImage&>(*sprite.image).image();
        // The inked part holds every pixel that is not clear, and each of
        // its edges touches one.
        const QRect inked = sprite.inked;
        ASSERT_FALSE(inked.isEmpty()) << at;
        bool top = false, bottom = false, left = false, right = false;
        for (int y = 0; y < picture.height(); ++y) {
          for (int x = 0; x < picture.width(); ++x) {
            // Only a pixel of exactly 0 counts as clear, so even ink of alpha 1 must lie inside
            // the rectangle.
            if (picture.pixel(x, y) == 0) continue;
            ASSERT_TRUE(inked.contains(x, y)) << at << " at " << x << "," << y;
            top |= y == inked.top();
            // QRect's bottom and right are the last row and column inside it, not one past them,
            // so they can be compared with pixel coordinates as they are.
            bottom |= y == inked.bottom();
            left |= x == inked.left();
            right |= x == inked.right();
          }
        }
        EXPECT_TRUE(top && bottom && left && right) << at << ": the inked part is the least that holds the ink";
        // A crit's glow may blur out to the picture's edges; a plain number leaves a margin.
        if (!n.crit) {
          EXPECT_LT(inked.width() * inked.height(), picture.width() * picture.height()) << at;
        }
        // A number's position is the centre of its text. Half the sprite's world size is taken off
        // first and the zoom applied after, which gives the corner in device pixels.
        const engine::Vector2 corner((n.position.x + shift.x - sprite.width / 2) * zoom,
                                     (n.position.y + shift.y - sprite.height / 2) * zoom);
        painter.setOpacity(n.opacity / 255.0);
        painter.drawImage(QPoint(static_cast<int>(std::lround(corner.x)), static_cast<int>(std::lround(corner.y))),
                          picture);
      }
      // This painter is still in scope at the comparison, so it has to be ended by hand before the
      // image is read.
      painter.end();
      EXPECT_EQ(drawn, painters) << at;
    }
  }
}

TEST(FloatingTextDrawing, TheGlowsBlurIsTheMeanOfTheBoxAboutEachPixel) {
  // Three passes, across then down, of each pixel's box mean, the box cut
  // at the picture's edges: the blur as first written, pixel by pixel.
  const auto reference = [](QImage image, int radius) {
    const int w = image.width();
    const int h = image.height();
    for (int round = 0; round < 3; ++round) {
      for (const bool across : {true, false}) {
        // Each pass reads from a copy, so a pixel already averaged never feeds into its
        // neighbours.
        const QImage from = image.copy();
        for (int y = 0; y < h; ++y) {
          for (int x = 0; x < w; ++x) {
            int sum[4] = {0, 0, 0, 0};
            int n = 0;
            const int at = across ? x : y;
            const int length = across ? w : h;
            // The box shrinks at the edges and n counts what is left of it: in a row of 37 with
            // radius 3, pixel 0 averages 0 to 3, so n is 4. It is at least 1, as the pixel itself
            // is always inside.
            for (int k = std::max(0, at - radius); k <= std::min(length - 1, at + radius); ++k, ++n) {
              const QRgb px = across ? from.pixel(k, y) : from.pixel(x, k);
              for (int c = 0; c < 4; ++c) sum[c] += static_cast<int>((px >> (8 * c)) & 0xFF);
            }
            std::uint32_t out = 0;
            // Integer division cuts the fraction off, so a sum of 11 over 4 gives 2. This happens
            // in all six passes, and boxBlur must lose the same fractions to match exactly.
            for (int c = 0; c < 4; ++c) out |= static_cast<std::uint32_t>(sum[c] / n) << (8 * c);
            reinterpret_cast<std::uint32_t*>(image.scanLine(y))[x] = out;
          }
        }
      }
    }
    return image;
  };
  // The fixed seed gives the same pictures on every run of a build, so a mismatch can be
  // reproduced.
  std::mt19937 random(77);
  struct Case {
    int width;
    int height;
    int radius;
  };
  // The sizes include boxes wider than the picture, such as radius 9 on 5 by 4, where every
  // pixel's box is cut on both sides.
  for (const Case c : {Case{37, 23, 3}, Case{12, 40, 8}, Case{5, 4, 9}, Case{1, 1, 2}, Case{64, 9, 1},
                       Case{130, 31, 6}, Case{90, 12, 60}}) {
    QImage image(c.width, c.height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        // No colour channel may exceed alpha in premultiplied data, so each is taken modulo a + 1.
        // For an alpha of 0 that is modulo 1, which gives 0.
        const int a = static_cast<int>(random() % 256);
        image.setPixel(x, y, qRgba(static_cast<int>(random() % (a + 1)), static_cast<int>(random() % (a + 1)),
                                   static_cast<int>(random() % (a + 1)), a));
      }
    }
    // The reference takes its image by value, so the original is still unblurred when boxBlur
    // changes it in place.
    const QImage expected = reference(image, c.radius);
    boxBlur(image, c.radius);
    EXPECT_EQ(image, expected) << c.width << "x" << c.height << " radius " << c.radius;
  }
  // Ink on a clear ground, as a glow's picture is: a patch in the middle
  // of a wide margin, patches against each edge, a lone pixel, none.
  struct Patch {
    int width, height, radius;
    QRect ink;
  };
  for (const Patch c : {Patch{90, 60, 6, QRect(30, 20, 25, 12)}, Patch{90, 60, 6, QRect(0, 0, 10, 7)},
                        Patch{90, 60, 4, QRect(70, 45, 20, 15)}, Patch{41, 33, 9, QRect(20, 0, 1, 33)},
                        Patch{50, 50, 5, QRect(24, 24, 1, 1)}, Patch{40, 30, 3, QRect()}}) {
    QImage image(c.width, c.height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // A default QRect has its bottom at -1 and its top at 0, so for the last patch the loops do
    // not run and the picture stays clear.
    for (int y = c.ink.top(); y <= c.ink.bottom(); ++y) {
      for (int x = c.ink.left(); x <= c.ink.right(); ++x) {
        const int a = static_cast<int>(random() % 256);
        image.setPixel(x, y, qRgba(static_cast<int>(random() % (a + 1)), 0, static_cast<int>(random() % (a + 1)), a));
      }
    }
    const QImage expected = reference(image, c.radius);
    boxBlur(image, c.radius);
    EXPECT_EQ(image, expected) << c.width << "x" << c.height << " ink at " << c.ink.x() << "," << c.ink.y();
  }
  // Sums a box's count divides exactly: a plain colour stays itself.
  for (const QRgb plain : {qRgba(255, 255, 255, 255), qRgba(17, 0, 153, 204), qRgba(1, 1, 1, 1)}) {
    QImage image(70, 45, QImage::Format_ARGB32_Premultiplied);
    image.fill(plain);
    const QImage before = image.copy();
    // The sum over n equal pixels is n * v, so the mean is v without any remainder. An inner box
    // here is 2 * 13 + 1 = 27 wide, and a faster division that fell just short would turn 153 into
    // 152.
    boxBlur(image, 13);
    EXPECT_EQ(image, before) << std::hex << plain;
  }
}

TEST(FloatingTextDrawing, AFadeTakesEveryPixelToTheAlphaByThePaintersOwnProduct) {
  // The painter's product of a premultiplied pixel and an alpha, a pixel at
  // a time: the fade as first written.
  const auto reference = [](QImage image, std::uint32_t a) {
    for (int y = 0; y < image.height(); ++y) {
      auto* px = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
      for (int x = 0; x < image.width(); ++x) {
        // Handles blue and red together, each in a 16-bit lane. 255 * 255 = 65025 fits the lane,
        // so neither spills into the other.
        std::uint32_t t = (px[x] & 0xFF00FF) * a;
        // Divides by 255 with rounding, without a real division. For a channel of 200 and an alpha
        // of 128: 25600 + 100 + 128 = 25828, and shifted right by 8 that is 100, as 25600 / 255 is
        // about 100.4.
        t = ((t + ((t >> 8) & 0xFF00FF) + 0x800080) >> 8) & 0xFF00FF;
        std::uint32_t u = ((px[x] >> 8) & 0xFF00FF) * a;
        // Green and alpha are shifted down for the product, and their results already sit in the
        // high bytes, so masking replaces the shift back and the two halves can be joined with an
        // or.
        u = (u + ((u >> 8) & 0xFF00FF) + 0x800080) & 0xFF00FF00;
        px[x] = t | u;
      }
    }
    return image;
  };
  // Every value of every channel, runs of clear pixels among them, and
  // widths that leave one to three pixels past the last four.
  for (const int width : {1, 3, 7, 64, 259}) {
    QImage image(width, 9, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < width; ++x) {
        const int v = (x * 9 + y * 31) % 256;
        const int a = y % 3 == 0 ? 255 : (v + y * 40) % 256;
        // Clear pixels come in runs of five that move with the row: in row 0, columns 5 to 9 are
        // the first.
        const bool clear = (x / 5 + y) % 4 == 1;
        image.setPixel(x, y, clear ? 0u : qRgba(v % (a + 1), (255 - v) % (a + 1), (v * 7) % (a + 1), a));
      }
    }
    for (int alpha = 0; alpha < 256; ++alpha) {
      // fadeTo changes its image in place, so each alpha starts from a fresh copy. The loop
      // includes both ends: 0 must clear everything and 255 must leave each pixel as it was.
      QImage faded = image.copy();
      fadeTo(faded, alpha);
      EXPECT_EQ(faded, reference(image, static_cast<std::uint32_t>(alpha))) << "width " << width << " alpha " << alpha;
    }
  }
}

TEST(FloatingTextDrawing, TheCacheKeepsThePicturesInUseWhenItIsFull) {
  ensureApplication();
  FloatingTextSprites& sprites = FloatingTextSprites::shared();
  const DamageAnimation kept = DamageAnimation::make(777777, 0, {.element = DamageElement::earth});
  (void)sprites.damage(kept, 3);
  // Counted once the kept number has its picture, so from here on only new paintings add to the
  // difference.
  const std::size_t painted = sprites.painted();
  // A long stream of new amounts while the kept number stays on screen.
  for (int i = 0; i < 3 * static_cast<int>(FloatingTextSprites::kMaxSprites); ++i) {
    (void)sprites.damage(DamageAnimation::make(200000 + i, 0), 3);
    (void)sprites.damage(kept, 3);
    // Checked at every step, so the limit may not be passed even for a moment between requests.
    ASSERT_LE(sprites.size(), FloatingTextSprites::kMaxSprites);
  }
  // One painting for each new amount and none for the kept one, which is asked for again after
  // every new picture. The total holds only while no other test has requested these amounts at
  // this scale from the shared cache.
  EXPECT_EQ(sprites.painted(), painted + 3 * FloatingTextSprites::kMaxSprites) << "the kept number was not painted again";
}

TEST(FloatingTextDrawing, ANumberInANewColourIsThePicturePaintedWholeThoughItsOutlineWasKept) {
  ensureApplication();
  // Normal and crit numbers (a crit's blurred glow is kept with its
  // outline), at the game's zoom, the pictures' own scale and a scale off
  // a whole pixel, each first in one colour and then in another.
  struct Case {
    DamageAnimation first;
    DamageAnimation then;
    // Picture pixels per world pixel. 81.0 / 32 is 2.53125, the case off a whole number.
    double scale;
  };
  const auto make = [](std::int64_t v, bool crit, DamageElement e) {
    return DamageAnimation::make(v, 0, {.crit = crit, .element = e});
  };
  const std::vector<Case> cases{
      {make(37, false, DamageElement::fire), make(37, false, DamageElement::ice), 3},
      {make(402, true, DamageElement::earth), DamageAnimation::make(402, 0, {.colorOverride = 0xFF8040E0u, .crit = true}),
       3},
      {make(5, true, DamageElement::physical), DamageAnimation::make(5, 0, {.colorOverride = 0xFF20E060u, .crit = true}),
       4},
      {make(1908, false, DamageElement::blood), make(1908, false, DamageElement::fire), 81.0 / 32},
      {make(64, false, DamageElement::ice),
       DamageAnimation::make(64, 0, {.colorOverride = 0xFF30C0A0u, .element = DamageElement::ice}), 3},
  };
  const auto pixelsOf = [](const FloatingTextSprites::Sprite& sprite) {
    // Copied out so the pixels no longer depend on the cache, which may replace its pictures on a
    // later request.
    return dynamic_cast<const engine::QtImage&>(*sprite.image).image().copy();
  };
  for (const Case& c : cases) {
    // Two separate caches: this one meets the text for the first time in the second colour, so it
    // has to paint everything. The other has painted the first colour before and may reuse what it
    // kept.
    FloatingTextSprites whole;
    const FloatingTextSprites::Sprite& painted = whole.damage(c.then, c.scale);
    const QImage expected = pixelsOf(painted);
    FloatingTextSprites recoloured;
    const QImage firstColour = pixelsOf(recoloured.damage(c.first, c.scale));
    const FloatingTextSprites::Sprite& again = recoloured.damage(c.then, c.scale);
    const QImage got = pixelsOf(again);
    // The loops below read both images at the same coordinates, so a difference in size must end
    // the test here.
    ASSERT_EQ(got.size(), expected.size()) << c.then.text();
    int differ = 0;
    for (int y = 0; y < got.height(); ++y) {
      for (int x = 0; x < got.width(); ++x) differ += got.pixel(x, y) != expected.pixel(x, y) ? 1 : 0;
    }
    EXPECT_EQ(differ, 0) << c.then.text() << " at " << c.scale;
    EXPECT_EQ(again.inked, painted.inked);
    // If both colours gave the same picture, the comparison above would prove nothing about
    // recolouring.
    EXPECT_NE(got, firstColour) << "the colour changed";
  }
}

TEST(FloatingTextDrawing, ASplashPaintsRedOverTheCreature) {
  HitSplashAnimation splash;
  splash.update(0.05);
  Picture picture;
  // The splash draws itself straight onto the canvas rather than through a list and a render
  // function.
  picture.draw([&](engine::Canvas& canvas) { splash.render(canvas); });
  ASSERT_GT(picture.covered(), 30);
  const QColor c = picture.brightest();
  // Red must exceed three times the stronger of the other two channels, which rules out white,
  // pink and orange.
  EXPECT_GT(c.red(), 3 * std::max(c.green(), c.blue()));
}

}  // namespace
}  // namespace quill::client
