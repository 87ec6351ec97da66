#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <string>

#include "components/game/effects/floating_text_painter.h"
#include "components/game/effects/hit_splash.h"
#include "engine/qt/qpainter_canvas.h"

namespace quill::client {
namespace {

// Text is laid out through the font database, which needs an application.
void ensureApplication() {
  static int argc = 1;
  static char name[] = "effects_tests";
  static char* argv[] = {name, nullptr};
  static QGuiApplication* app = QGuiApplication::instance() == nullptr ? new QGuiApplication(argc, argv) : nullptr;
  (void)app;
}

struct Picture {
  QImage image{160, 120, QImage::Format_ARGB32_Premultiplied};
  Picture() { image.fill(Qt::transparent); }
  // Draws in world pixels scaled up four times around (40, 40).
  template <class Paint>
  void draw(Paint&& paint) {
    QPainter painter(&image);
    engine::QPainterCanvas canvas(painter);
    canvas.scale(4, 4);
    canvas.translate(10, 20);
    paint(canvas);
  }
  [[nodiscard]] int covered() const {
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) n += qAlpha(image.pixel(x, y)) > 40 ? 1 : 0;
    }
    return n;
  }
  // The most opaque pixel's colour that is not near black (the fill, not the outline).
  [[nodiscard]] QColor brightest() const {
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
    ASSERT_GT(picture.covered(), 40) << c.name;
    const QColor fill = picture.brightest();
    const int channels[3] = {fill.red(), fill.green(), fill.blue()};
    for (int i = 0; i < 3; ++i) {
      if (i != c.strongest) {
        EXPECT_GT(channels[c.strongest], channels[i]) << c.name << " channel " << i;
      }
    }
    // An outline of black lies round the letters.
    bool dark = false;
    for (int y = 0; y < picture.image.height() && !dark; ++y) {
      for (int x = 0; x < picture.image.width() && !dark; ++x) {
        const QColor p = QColor::fromRgba(picture.image.pixel(x, y));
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
  EXPECT_GT(crit.covered(), plain.covered() * 5 / 4) << "a crit is larger and glows";

  DamageNumbers fading = oneNumber(DamageAnimation::make(88, 0));
  fading.update(1.0);
  Picture half;
  half.draw([&](engine::Canvas& canvas) { renderDamageAnimations(canvas, fading); });
  EXPECT_NEAR(half.maxAlpha(), 128, 12);

  DamageNumbers gone = oneNumber(DamageAnimation::make(88, 0));
  auto copy = gone;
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
  const std::size_t painted = sprites.painted();
  for (int i = 0; i < 30; ++i) {
    Picture again;
    again.draw([&](engine::Canvas& canvas) { renderDamageAnimations(canvas, list); });
  }
  EXPECT_EQ(sprites.painted(), painted) << "the same number is not painted again";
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
  EXPECT_GT(fill.red(), fill.blue() + 60) << "gold is warm";
  HeroFloatingTexts level;
  level.addLevelUp();
  Picture up;
  up.draw([&](engine::Canvas& canvas) { renderHeroFloatingTexts(canvas, level, engine::Vector2(8, 16)); });
  EXPECT_GT(up.covered(), gold.covered()) << "\"Level Up!\" is a longer, larger text";
}

TEST(FloatingTextDrawing, ASplashPaintsRedOverTheCreature) {
  HitSplashAnimation splash;
  splash.update(0.05);
  Picture picture;
  picture.draw([&](engine::Canvas& canvas) { splash.render(canvas); });
  ASSERT_GT(picture.covered(), 30);
  const QColor c = picture.brightest();
  EXPECT_GT(c.red(), 3 * std::max(c.green(), c.blue()));
}

}  // namespace
}  // namespace quill::client
