/*
 * Checks the marks that buffs draw: the shield's footstep pattern, the perseverance pulse and the
 * two deny death effects. Most tests mount an effect under a parent component, step it by hand and
 * record its draws, so that they see both that it ended and that it left its parent. Where looks
 * are random, a fixed seed or the tile itself makes the layout repeatable. Several checks pick
 * draws by index, so they also pin the order in which the layers are painted.
 */
#include "components/game/effects/buff_marks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

#include "components/game/creatures/creature.h"
#include "engine/rendering/recording_canvas.h"

namespace quill::client {
namespace {

using engine::RecordingCanvas;

// A parent to mount effects on and a hero for them to follow. The scene holds the only owning
// pointer to the hero, so resetting that field makes the hero leave the world.
struct Scene {
  std::shared_ptr<engine::Component> parent = std::make_shared<engine::Component>();
  std::shared_ptr<Creature> hero =
      std::make_shared<Creature>(CreatureSnapshot{.netId = 1, .kind = CreatureKind::hero, .x = 160, .y = 96});

  template <class T>
  std::shared_ptr<T> add(std::shared_ptr<T> effect) {
    (void)parent->add(effect);
    return effect;
  }
  [[nodiscard]] std::size_t children() const {
    // The child set may be null, which counts as no children.
    const engine::ComponentSet* set = parent->childrenOrNull();
    return set != nullptr ? set->size() : 0;
  }
};

// The colours (rgb, no alpha) of every draw, in order.
std::vector<std::uint32_t> rgbs(const RecordingCanvas& canvas) {
  std::vector<std::uint32_t> out;
  // The alpha is masked off because it changes as an effect fades, while the colour tells which
  // layer was drawn.
  for (const auto& c : canvas.draws()) out.push_back(c.paint.color.toArgb32() & 0xFFFFFF);
  return out;
}

TEST(BuffMarks, AStepUnderTheShieldShowsOnePatternPerTileAndEndsAfterItsLife) {
  // Tiles are 16 px wide and the centre lies 8 px in: 10 * 16 + 8 = 168 and 6 * 16 + 8 = 104.
  const engine::Vector2 tile = MagicShieldFootStompEffect::tileCentre(10, 6);
  EXPECT_DOUBLE_EQ(tile.x, 168);
  EXPECT_DOUBLE_EQ(tile.y, 104);
  const MagicShieldFootStompEffect a(tile);
  const MagicShieldFootStompEffect again(tile);
  const MagicShieldFootStompEffect elsewhere(MagicShieldFootStompEffect::tileCentre(11, 6));
  bool differs = false;
  for (std::size_t k = 0; k < a.stars().size(); ++k) {
    EXPECT_EQ(a.stars()[k].angle, again.stars()[k].angle) << k;
    EXPECT_EQ(a.stars()[k].hue, again.stars()[k].hue) << k;
    differs = differs || a.stars()[k].hue != elsewhere.stars()[k].hue;
    // Each of the six stars has its own sixth of the circle and strays less than 0.4 rad from its
    // start. Star 1 starts at about 1.047, so its angle lies below 1.447 and cannot reach star 2
    // at about 2.094.
    const double base = static_cast<double>(k) / 6 * 2 * std::numbers::pi;
    EXPECT_GE(a.stars()[k].angle, base) << k;
    EXPECT_LT(a.stars()[k].angle, base + 0.4) << k;
    EXPECT_GE(a.stars()[k].distance, 2.5) << k;
    EXPECT_LT(a.stars()[k].distance, 5.0) << k;
  }
  EXPECT_TRUE(differs) << "another tile, another pattern";

  Scene scene;
  const auto stomp = scene.add(std::make_shared<MagicShieldFootStompEffect>(tile));
  RecordingCanvas canvas;
  stomp->render(canvas);
  int rings = 0;
  int stars = 0;
  for (const auto& c : canvas.draws()) {
    rings += c.op == RecordingCanvas::Op::drawCircle ? 1 : 0;
    if (c.op == RecordingCanvas::Op::drawPolygon) {
      ++stars;
      EXPECT_EQ(c.points.size(), 8U);
    }
  }
  EXPECT_EQ(rings, 2);
  EXPECT_EQ(stars, 6);
  // The two steps add up to 0.39 s, which puts the end of its life after 0.2 s and no later than
  // 0.39 s. Once ended, the effect must also have left its parent.
  stomp->update(0.2);
  EXPECT_FALSE(stomp->ended());
  stomp->update(0.19);
  EXPECT_TRUE(stomp->ended());
  EXPECT_EQ(scene.children(), 0U);
}

TEST(BuffMarks, StarColoursRunFromPaleBlueToPink) {
  struct Case {
    double hue, strength;
    std::uint32_t argb;
  };
  // Strength scales the alpha from 0x5F, so 2 gives 0xBE and 9 is capped at 0xFF. The hue blends
  // each channel and is not clamped itself: at 0.5 red is halfway from 0x96 to 0xFF, rounded to
  // 0xCB, while at 2 it runs on past pink, where red stops at 0xFF and green falls to 0x2D.
  for (const Case& c : {Case{0, 1, 0x5F96D7FF}, Case{1, 1, 0x5FFF82D2}, Case{0, 0, 0x0096D7FF},
                        Case{0.5, 2, 0xBECBADE9}, Case{2, 9, 0xFFFF2DA5}}) {
    EXPECT_EQ(MagicShieldFootStompEffect::starColor(c.hue, c.strength), c.argb) << c.hue << " " << c.strength;
  }
}

TEST(BuffMarks, APerseverancePulseEndsTheFrameTheBuffDropsAndItsMotesRiseEverFaster) {
  Scene scene;
  // The pulse asks this flag through a lambda that captures it by reference, so clearing it later
  // is how the test drops the buff.
  bool on = true;
  const auto pulse = scene.add(
      std::make_shared<PerseverancePulseEffect>(CreatureHandle(scene.hero), [&on] { return on; }, EffectRandom(3)));
  const double y0 = pulse->motes()[0].y;
  pulse->update(0.1);
  // The y axis points down, so a rising mote loses y and the difference is positive. Both steps
  // last 0.1 s, so the two rises compare directly as speeds.
  const double rise1 = y0 - pulse->motes()[0].y;
  const double y1 = pulse->motes()[0].y;
  pulse->update(0.1);
  const double rise2 = y1 - pulse->motes()[0].y;
  EXPECT_GT(rise1, 0);
  EXPECT_GT(rise2, rise1);
  RecordingCanvas canvas;
  pulse->render(canvas);
  const std::vector<std::uint32_t> colours = rgbs(canvas);
  ASSERT_EQ(colours.size(), 8U);
  EXPECT_EQ(colours[0], 0x78D282U);
  EXPECT_EQ(colours[2], 0x64DC78U);
  EXPECT_EQ(colours[7], 0xAAFFB9U);
  EXPECT_DOUBLE_EQ(pulse->position().x, 160);
  on = false;
  pulse->update(0.01);
  EXPECT_TRUE(pulse->ended());
  EXPECT_EQ(scene.children(), 0U);

  // The buff stays on here, so only the hero's death can end the pulse.
  Scene dying;
  const auto onDying = dying.add(
      std::make_shared<PerseverancePulseEffect>(CreatureHandle(dying.hero), [] { return true; }, EffectRandom(3)));
  dying.hero->beginDeath();
  onDying->update(0.01);
  EXPECT_TRUE(onDying->ended()) << "a dying hero ends its pulse";
}

TEST(BuffMarks, DenyDeathMarksRunTheirLifeWhateverTheFrameRateAndEndWhenTheHeroLeaves) {
  struct Case {
    const char* name;
    double dt;
    int frames;
  };
  // Each case runs just past 1.05 s: 32 / 30 is about 1.067 s, one frame is 1.1 s, and 152 / 144
  // is about 1.056 s. The end must not depend on how that time is cut into frames.
  for (const Case& c : {Case{"thirty frames a second", 1.0 / 30, 32}, Case{"one long frame", 1.1, 1},
                        Case{"a hundred and forty four", 1.0 / 144, 152}}) {
    Scene scene;
    const auto rise = scene.add(std::make_shared<DenyDeathActivateEffect>(CreatureHandle(scene.hero)));
    const auto proc = scene.add(std::make_shared<DenyDeathProcEffect>(CreatureHandle(scene.hero)));
    for (int i = 0; i < c.frames; ++i) {
      rise->update(c.dt);
      proc->update(c.dt);
    }
    EXPECT_TRUE(proc->ended()) << c.name;
    // The tolerance allows for the rounding that builds up when many small steps are added.
    EXPECT_GE(rise->elapsed(), 1.05 - 1e-9) << c.name;
    EXPECT_TRUE(rise->ended()) << c.name;
  }
  Scene leaving;
  const auto rise = leaving.add(std::make_shared<DenyDeathActivateEffect>(CreatureHandle(leaving.hero)));
  const auto proc = leaving.add(std::make_shared<DenyDeathProcEffect>(CreatureHandle(leaving.hero)));
  rise->update(0.1);
  proc->update(0.1);
  EXPECT_FALSE(rise->ended());
  EXPECT_FALSE(proc->ended());
  // Only 0.1 s has passed and both effects were still running, so the end seen below comes from
  // the missing hero and not from time.
  leaving.hero.reset();
  rise->update(0.01);
  proc->update(0.01);
  EXPECT_TRUE(rise->ended());
  EXPECT_TRUE(proc->ended());
  EXPECT_EQ(leaving.children(), 0U);
}

TEST(BuffMarks, ALateActivationSparkStillReachesTheEndOfItsPathWithTheOthers) {
  Scene scene;
  const auto rise = scene.add(std::make_shared<DenyDeathActivateEffect>(CreatureHandle(scene.hero), EffectRandom(11)));
  for (const auto& s : rise->sparks()) {
    EXPECT_GE(s.delay, 0);
    EXPECT_LT(s.delay, 0.08);
    EXPECT_GE(s.speed, 22);
    EXPECT_LT(s.speed, 50);
  }
  // Before any delay has passed only the ring, disc, plate and chevron draw.
  RecordingCanvas first;
  rise->render(first);
  EXPECT_EQ(first.draws().size(), 5U);
  // 1.04 s is past the longest delay of 0.08 s and still short of the 1.05 s life, so every spark
  // has started and the effect has not ended.
  rise->update(1.04);
  RecordingCanvas late;
  rise->render(late);
  // Each spark, however late it started, is still on its path: two discs.
  EXPECT_EQ(late.draws().size(), 5U + 2 * rise->sparks().size());

  const auto proc = scene.add(std::make_shared<DenyDeathProcEffect>(CreatureHandle(scene.hero)));
  RecordingCanvas flash;
  proc->render(flash);
  // The flash is drawn without any update, so this is its very first frame. The third draw has to
  // be a line in the cross colour.
  ASSERT_EQ(flash.draws().size(), 4U);
  EXPECT_EQ(flash.draws()[2].paint.color.toArgb32() & 0xFFFFFF, DenyDeathProcEffect::kCrossArgb & 0xFFFFFF);
  EXPECT_EQ(flash.draws()[2].op, RecordingCanvas::Op::drawLine);
}

}  // namespace
}  // namespace quill::client
