/*
 * Checks text measuring, layout caching and drawing, the frame-rate meter with its text display,
 * and the lookup of the game from a component. Layouts come from small classes with fixed metrics,
 * so expected sizes follow from the number of characters rather than from a font. A counting
 * engine shows when a text is really laid out and when a cached layout is used again. The
 * component tests step a mounted game by hand, since mounting and removal take effect during an
 * update.
 */
#include <gtest/gtest.h>

#include "engine/components/fps_component.h"
#include "engine/components/mixins.h"
#include "engine/components/text_component.h"
#include "engine_test_support.h"

namespace quill::engine {
namespace {

// Metrics set by the test: ascent 10, height 14, width 4 per character.
class FixedLayout : public TextLayout {
 public:
  explicit FixedLayout(std::string t) : _text(std::move(t)) {}
  const std::string& text() const override { return _text; }
  double width() const override { return 4.0 * static_cast<double>(_text.size()); }
  double height() const override { return 14; }
  double alphabeticBaseline() const override { return 10; }

 private:
  std::string _text;
};

class CountingEngine : public TextLayoutEngine {
 public:
  // Ignores style and direction and counts each request. A text served from a cache never gets
  // here, so the count tells hits from misses.
  std::shared_ptr<TextLayout> layout(const std::string& text, const TextStyle&, TextDirection) override {
    ++layouts;
    return std::make_shared<FixedLayout>(text);
  }
  int layouts = 0;
};

TEST(LineMetrics, DerivesDescentHeightAndTop) {
  // The arguments are ascent, height and width: the descent is 14 - 10 = 4. Moving by (2, 30) puts
  // the baseline at 30, and the top is baseline minus ascent, 30 - 10 = 20.
  LineMetrics m(10, 14, 40);
  EXPECT_EQ(m.descent, 4);
  EXPECT_EQ(m.height(), 14);
  EXPECT_EQ(m.size, Vector2(40, 14));
  m.translate(2, 30);
  EXPECT_EQ(m.top(), 20);
  EXPECT_EQ(m.toString(), "LineMetrics(left: 2, baseline: 30, width: 40, ascent: 10, descent: 4)");
}

TEST(TextComponent, SizeFollowsTheTextWhichIsLaidOutOnlyWhenItChanges) {
  auto engine = std::make_shared<CountingEngine>();
  TextComponent text({.position = Vector2(3, 4)}, std::make_shared<TextPaint>(TextStyle{}, TextDirection::ltr, engine));
  // Five characters of width 4 give a size of 20 by 14. The element's top is at 0, so the baseline
  // lies one ascent below the component's upper edge.
  text.setText("hello");
  EXPECT_EQ(text.sizeVector().value(), Vector2(20, 14));
  EXPECT_EQ(text.element().metrics().top(), 0);
  // The count is taken after the first layout, so construction may lay out text too without
  // upsetting the check that an equal text causes no further one.
  const int before = engine->layouts;
  text.setText("hello");
  EXPECT_EQ(engine->layouts, before);
  RecordingCanvas canvas;
  text.renderTree(canvas);
  const auto draws = canvas.draws();
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].text, "hello");
  EXPECT_EQ(draws[0].deviceRect(), Rect::fromLTWH(3, 4, 20, 14));
}

TEST(TextPaint, KeepsItsLastTenLayouts) {
  auto engine = std::make_shared<CountingEngine>();
  TextPaint paint({}, TextDirection::ltr, engine);
  // Eleven texts pass through a cache of ten, which drops "0". Asking for "10" is then a hit and
  // leaves the count at 11, while "0" must be laid out again as the twelfth.
  for (int i = 0; i < 11; ++i) (void)paint.toTextPainter(std::to_string(i));
  EXPECT_EQ(paint.cache().size(), 10u);
  (void)paint.toTextPainter("10");
  EXPECT_EQ(engine->layouts, 11);
  (void)paint.toTextPainter("0");
  EXPECT_EQ(engine->layouts, 12) << "the oldest text was evicted";
  EXPECT_EQ(paint.style().fontFamily, "Arial");
  EXPECT_EQ(paint.style().fontSize, 24.0);
}

TEST(TextPainterTextElement, RenderCentresTheTextOnAPoint) {
  class Wide : public TextLayout {
   public:
    const std::string& text() const override { return _t; }
    double width() const override { return 40; }
    double height() const override { return 12; }
    double alphabeticBaseline() const override { return 9; }

   private:
    std::string _t = "x";
  };
  TextPainterTextElement element(std::make_shared<Wide>());
  RecordingCanvas canvas;
  // The given point is the middle of the text box, and the recorded point is its upper left
  // corner: 100 - 40 / 2 = 80 and 50 - 12 / 2 = 44.
  element.render(canvas, {100, 50});
  ASSERT_EQ(canvas.draws().size(), 1u);
  EXPECT_EQ(canvas.draws()[0].points[0], Vector2(80, 44));
}

TEST(TextRendererFactory, MakesTheRegisteredRenderersAndRefusesOthers) {
  EXPECT_NE(std::dynamic_pointer_cast<TextPaint>(TextRendererFactory::createDefault<TextRenderer>()), nullptr);
  try {
    (void)TextRendererFactory::createDefault<int>();
    FAIL();
  } catch (const std::invalid_argument& e) {
    // A search from the end limited to position 0 matches only at the start, so this is a test for
    // a prefix. The type's name follows it and depends on the compiler, which is why the whole
    // message isn't compared.
    EXPECT_EQ(std::string(e.what()).rfind("Unknown implementation of TextRenderer: ", 0), 0u);
    EXPECT_NE(std::string(e.what()).find("Please register it under [TextRendererFactory.defaultRegistry]."),
              std::string::npos);
  }
}

TEST(FpsComponent, AveragesTheLastSixtySteps) {
  FpsComponent fps;
  EXPECT_EQ(fps.fps(), 0) << "an empty window";
  // One step of no time leaves a total of 0, and the rate is given as 0 rather than as a division
  // by zero.
  fps.update(0);
  EXPECT_EQ(fps.fps(), 0) << "steps of no time";
  // The sixtieth of these steps pushes the earlier step of 0 out of the window, leaving 60 / (60 *
  // 0.02) = 50.
  for (int i = 0; i < 60; ++i) fps.update(0.02);
  EXPECT_EQ(fps.windowLength(), 60u);
  EXPECT_NEAR(fps.fps(), 50, 1e-9);
}

TEST(FpsTextComponent, ShowsTheRateOneFrameBehindAndKeepsMeasuringWhileHidden) {
  auto game = testing::makeMountedGame();
  using HiddenFps = HasVisibility<FpsTextComponent>;
  auto text = std::make_shared<HiddenFps>(Vector2(0, 0));
  EXPECT_EQ(text->priority(), std::numeric_limits<std::int64_t>::max());
  game->add(text);
  game->update(0);
  // Hiding stops the drawing but not the updates, so the meter and the text go on changing during
  // the five steps below.
  text->setVisible(false);
  for (int i = 0; i < 5; ++i) game->update(0.025);
  // The meter holds the mount frame's step of 0 and five of 0.025: 6 / 0.125.
  EXPECT_NEAR(text->fpsComponent().fps(), 48, 1e-9);
  // The text updates before its meter child: it shows the rate of one frame
  // earlier, 5 / 0.1.
  EXPECT_EQ(text->text(), "50 FPS");
  RecordingCanvas canvas;
  text->renderTree(canvas);
  EXPECT_TRUE(canvas.draws().empty()) << "a hidden component draws nothing";
  text->setVisible(true);
  text->renderTree(canvas);
  ASSERT_EQ(canvas.draws().size(), 1u);
  EXPECT_EQ(canvas.draws()[0].text, "50 FPS");
}

TEST(HasGameReference, FindsAndKeepsTheGameAndFailsWithoutOne) {
  auto lone = std::make_shared<HasGameReference<Component>>();
  // A component outside any tree finds no game, and game() throws instead of returning a reference
  // to nothing.
  EXPECT_THROW((void)lone->game(), std::logic_error);
  auto game = testing::makeMountedGame();
  auto c = std::make_shared<HasGameReference<Component>>();
  game->world().add(c);
  game->update(0);
  // The first successful lookup is kept. Removal doesn't clear it, so after leaving the tree a
  // component still answers with the game it once had.
  EXPECT_EQ(&c->game(), game.get());
  c->removeFromParent();
  game->update(0);
  EXPECT_EQ(c->findGame(), game.get()) << "cached also after removal";
}

}  // namespace
}  // namespace quill::engine
