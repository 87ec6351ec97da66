// One engine frame (update and render) of 5,000 moving sprites at 1280 x 720,
// through the QPainter canvas onto a QImage and through a canvas that draws
// nothing (the engine's own share).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "engine/components/sprite_component.h"
#include "engine/game/quarry_game.h"
#include "engine/rendering/canvas.h"

#ifdef QUILL_ENGINE_BENCH_QT
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include "engine/qt/qpainter_canvas.h"
#include "engine/qt/smooth_enlarge.h"
#endif

namespace quill::engine {
namespace {

// A small deterministic generator, so every run sees the same scene.
class Lcg {
 public:
  explicit Lcg(std::uint64_t seed) : _state(seed) {}
  // Returns a value from 0 up to but not including 1: the top 53 bits of the state, as many as a
  // double holds exactly, divided by 2^53. The unsigned multiply wraps modulo 2^64, which the
  // generator relies on.
  double next() {
    _state = _state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<double>(_state >> 11) / static_cast<double>(1ull << 53);
  }
  double range(double lo, double hi) { return lo + (hi - lo) * next(); }

 private:
  std::uint64_t _state;
};

// Bounces inside a box around the world origin.
class Mover : public SpriteComponent {
 public:
  Mover(std::shared_ptr<Sprite> sprite, Vector2 position, Vector2 velocity, Vector2 half)
      : SpriteComponent(std::move(sprite), {.position = position, .size = Vector2(16, 16), .anchor = Anchor::center}),
        _velocity(velocity),
        _half(half) {}
  // The position isn't clamped to the box. A step that crosses an edge is kept and the reversed
  // velocity undoes it on the next one: from x = 631.5 at 60 a second and dt = 1/60, x becomes
  // 632.5, past 632, then 631.5 again. This counts on steps of equal length, since a much shorter
  // second step would leave it outside and flip it back outward.
  void update(double dt) override {
    Vector2 p = position().value() + _velocity * dt;
    if (p.x < -_half.x || p.x > _half.x) _velocity.x = -_velocity.x;
    if (p.y < -_half.y || p.y > _half.y) _velocity.y = -_velocity.y;
    position().setFrom(p);
  }

 private:
  Vector2 _velocity;
  Vector2 _half;
};

// Calls still arrive through the Canvas interface, so the engine's own work for each sprite is
// timed while no pixel is touched.
class NullCanvas final : public Canvas {
 public:
  void save() override {}
  void saveLayer(const std::optional<Rect>&, const Paint&) override {}
  void restore() override {}
  void translate(double, double) override {}
  void scale(double, double) override {}
  void rotate(double) override {}
  // Marks the matrix as used, so the compiler can't drop the arithmetic that produced it.
  void transform(const Affine& m) override { benchmark::DoNotOptimize(m); }
  void clipRect(const Rect&) override {}
  void drawRect(const Rect&, const Paint&) override {}
  void drawCircle(Vector2, double, const Paint&) override {}
  void drawLine(Vector2, Vector2, const Paint&) override {}
  void drawPolygon(const std::vector<Vector2>&, const Paint&) override {}
  void drawImageRect(const Image&, const Rect& src, const Rect&, const Paint&) override {
    benchmark::DoNotOptimize(src);
  }
  void drawText(const TextLayout&, Vector2) override {}
};

std::shared_ptr<QuarryGame> mountedGame(std::shared_ptr<World> world, Vector2 size) {
  auto game = std::make_shared<QuarryGame>(std::make_shared<CameraComponent>(), std::move(world));
  game->onGameResize(size);
  (void)game->load();
  game->mount();
  // A zero step moves nothing in time; it runs the game's first update during setup.
  game->update(0);
  return game;
}

std::shared_ptr<QuarryGame> spriteScene(const std::shared_ptr<Image>& sheetImage, int count) {
  auto game = mountedGame(std::make_shared<World>(), {1280, 720});
  SpriteSheet sheet(sheetImage, {16, 16});
  Lcg rng(42);
  // Half of 1280 x 720 less half a 16-pixel sprite: 640 - 8 = 632 and 360 - 8 = 352. A
  // centre-anchored sprite at the limit just touches the edge of the box.
  const Vector2 half(632, 352);
  for (int i = 0; i < count; ++i) {
    // The remainder keeps ids within the sheet's cells, so it needs at least one cell. A 256 x 256
    // sheet of 16-pixel cells has 256, and sprite 256 shows cell 0 again.
    auto sprite = sheet.getSpriteById(i % (sheet.columns() * sheet.rows()));
    game->world().add(std::make_shared<Mover>(sprite, Vector2(rng.range(-half.x, half.x), rng.range(-half.y, half.y)),
                                              Vector2(rng.range(-60, 60), rng.range(-60, 60)), half));
  }
  // Whatever the first update does with the new movers happens here, outside the timed loop, and
  // the zero step leaves them at their starting places.
  game->update(0);
  return game;
}

void BM_UpdateAndRender5000SpritesHeadless(benchmark::State& state) {
  auto game = spriteScene(std::make_shared<SizedImage>(256, 256), 5000);
  NullCanvas canvas;
  for (auto _ : state) {
    game->update(1.0 / 60);
    game->render(canvas);
  }
  // Counts sprites, not frames, so the reported rate is sprites per second.
  state.SetItemsProcessed(state.iterations() * 5000);
}
BENCHMARK(BM_UpdateAndRender5000SpritesHeadless)->Unit(benchmark::kMillisecond);

#ifdef QUILL_ENGINE_BENCH_QT
void BM_UpdateAndRender5000SpritesQPainter(benchmark::State& state) {
  QImage sheet(256, 256, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < 256; ++y) {
    for (int x = 0; x < 256; ++x) sheet.setPixel(x, y, qRgba(x, y, (x ^ y) & 0xFF, (x + y) % 3 == 0 ? 0 : 255));
  }
  auto game = spriteScene(std::make_shared<QtImage>(sheet), 5000);
  QImage frame(1280, 720, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    game->update(1.0 / 60);
    // Clearing the frame is part of the measured time. The painter and canvas of the previous pass
    // are already gone by now, because both live only inside the loop body.
    frame.fill(Qt::black);
    QPainter painter(&frame);
    QPainterCanvas canvas(painter);
    game->render(canvas);
  }
  state.SetItemsProcessed(state.iterations() * 5000);
}
BENCHMARK(BM_UpdateAndRender5000SpritesQPainter)->Unit(benchmark::kMillisecond);

// A sunlit desert's washes (the mood's light, the climate's soft light and
// light) over a whole 1280 x 720 frame of opaque ground, in one pass.
void BM_DesertWashesOverAFrame(benchmark::State& state) {
  QImage frame(1280, 720, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < frame.height(); ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(frame.scanLine(y));
    for (int x = 0; x < frame.width(); ++x) {
      // Alpha is 255, so the premultiplied channels equal the plain ones. At x = 100, y = 10, red
      // is 310 & 255 = 54, green 100 ^ 10 = 110 and blue 150.
      row[x] = 0xFF000000u | (static_cast<std::uint32_t>((x * 3 + y) & 0xFF) << 16) |
               (static_cast<std::uint32_t>((x ^ y) & 0xFF) << 8) | static_cast<std::uint32_t>((x + 5 * y) & 0xFF);
    }
  }
  const auto wash = [](std::uint32_t argb, double alpha, BlendMode mode) {
    Paint p;
    p.color = Color::fromArgb32(argb).withAlpha(alpha);
    p.blendMode = mode;
    p.isAntiAlias = false;
    return p;
  };
  const std::vector<Paint> washes{wash(0xFFFFE2B0, 0.1, BlendMode::plus), wash(0xFFE0A040, 0.54, BlendMode::softLight),
                                  wash(0xFFE0A040, 0.072, BlendMode::plus)};
  // The ground isn't redrawn between passes, so no refill is timed and each pass washes the result
  // of the one before.
  for (auto _ : state) {
    QPainter painter(&frame);
    QPainterCanvas canvas(painter);
    // A false return is reported as an error, so a refusal can't pass for a very fast run.
    if (!canvas.fillWashes(Rect::fromLTWH(0, 0, 1280, 720), washes)) state.SkipWithError("the washes were refused");
  }
  state.SetItemsProcessed(state.iterations() * 1280 * 720);
}
BENCHMARK(BM_DesertWashesOverAFrame)->Unit(benchmark::kMillisecond);

// The light grid's tint over a bright ground: a texel a tile, smoothed up
// 48 times over a whole 1280 x 720 frame, laid as the mode (the range's
// argument) lays it: 12 plus, 14 screen, 0 source-over.
void BM_TintEnlargedOverAFrame(benchmark::State& state) {
  QImage frame(1280, 720, QImage::Format_ARGB32_Premultiplied);
  frame.fill(0xFFC8A060u);
  QImage tint(30, 18, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < tint.height(); ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(tint.scanLine(y));
    for (int x = 0; x < tint.width(); ++x) {
      // Alpha runs from 40 to 129, and the colours are fractions of it, so none exceeds alpha, as
      // the premultiplied format requires. The first texel has alpha 40 and colours 30, 20 and 10.
      const auto a = static_cast<std::uint32_t>(40 + (x * 7 + y * 13) % 90);
      row[x] = (a << 24) | ((a * 3 / 4) << 16) | ((a / 2) << 8) | (a / 4);
    }
  }
  const auto mode = static_cast<QPainter::CompositionMode>(state.range(0));
  SmoothEnlarger enlarger;
  // The stride is in pixels: 5120 bytes a row / 4 = 1280. The target holds a raw pointer into the
  // frame, so the frame must stay alive and keep its buffer throughout the loop.
  const HardFillTarget target{
      .pixels = reinterpret_cast<std::uint32_t*>(frame.bits()), .stride = frame.bytesPerLine() / 4, .clip = frame.rect()};
  // Points are scaled first and then shifted, so x becomes 3x - 21.5. The destination rectangle
  // below spans -45.5 to 1394.5 across and -37.25 to 826.75 down, covering the whole frame; 480 /
  // 30 x 3 gives the 48 times.
  QTransform toDevice;
  toDevice.translate(-21.5, -13.25);
  toDevice.scale(3, 3);
  for (auto _ : state) {
    if (!enlarger.lay(target, tint, tint.rect(), QRectF(-8, -8, 480, 288), toDevice, mode))
      state.SkipWithError("the enlargement was refused");
    // Makes the compiler treat the pixels as read, so the writes to the frame must really happen.
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 1280 * 720);
}
BENCHMARK(BM_TintEnlargedOverAFrame)
    ->Arg(QPainter::CompositionMode_Plus)
    ->Arg(QPainter::CompositionMode_Screen)
    ->Arg(QPainter::CompositionMode_SourceOver)
    ->Unit(benchmark::kMicrosecond);

// A town's night over a whole 1280 x 720 frame: the darkness's kept picture
// laid one for one, the light grid's tint smoothed up and added, and the
// glows' picture smoothed up and screened, each laid through a canvas of
// its own (argument 0: three passes over the frame) or through one canvas,
// which lays them row by row together (1).
void BM_DarknessTintAndGlowsOverAFrame(benchmark::State& state) {
  QImage frame(1280, 720, QImage::Format_ARGB32_Premultiplied);
  frame.fill(0xFFC8A060u);
  QImage darkness(1280, 720, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < darkness.height(); ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(darkness.scanLine(y));
    for (int x = 0; x < darkness.width(); ++x) {
      // Alpha runs from 120 to 219, with each colour well below it, which keeps the pixels validly
      // premultiplied.
      const auto a = static_cast<std::uint32_t>(120 + (x / 7 + y / 5) % 100);
      row[x] = (a << 24) | ((a / 8) << 16) | ((a / 6) << 8) | (a / 4);
    }
  }
  // Builds a small premultiplied picture with alpha from 20 to 109; the step sets how fast alpha
  // changes along a row.
  const auto soft = [](int w, int h, int step) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y) {
      auto* row = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
      for (int x = 0; x < w; ++x) {
        const auto a = static_cast<std::uint32_t>(20 + (x * step + y * 13) % 90);
        row[x] = (a << 24) | ((a * 3 / 4) << 16) | ((a / 2) << 8) | (a / 4);
      }
    }
    return image;
  };
  const QtImage tint(soft(30, 18, 7));
  const QtImage glows(soft(330, 190, 3));
  // A single run as wide as the frame, used for all 720 rows.
  const std::vector<QPainterCanvas::DeviceRun> runs{{.x = 0, .width = 1280, .solid = 0}};
  const auto enlarge = [](QPainterCanvas& canvas, const QtImage& image, const Rect& dst, BlendMode mode) {
    Paint paint;
    paint.color = Color::white();
    paint.filterQuality = FilterQuality::low;
    paint.isAntiAlias = false;
    paint.blendMode = mode;
    canvas.drawImageRect(image, Rect::fromLTWH(0, 0, image.width(), image.height()), dst, paint);
  };
  const bool together = state.range(0) != 0;
  for (auto _ : state) {
    QPainter painter(&frame);
    // Held in an optional so that a canvas can be ended and replaced while the same painter stays
    // open.
    std::optional<QPainterCanvas> canvas(std::in_place, painter);
    if (!canvas->layRunsOnDevicePixels(darkness, QPoint(0, 0), 0, 720, runs))
      state.SkipWithError("the darkness was refused");
    // emplace destroys the old canvas before building the next, which keeps the layers in separate
    // passes when the argument is 0.
    if (!together) canvas.emplace(painter);
    // 1440 / 30 and 864 / 18 are both 48, and the glows below grow 1320 / 330 = 4 times. Both
    // rectangles overhang the frame on every side, so every pixel is covered.
    enlarge(*canvas, tint, Rect::fromLTWH(-24, -24, 1440, 864), BlendMode::plus);
    if (!together) canvas.emplace(painter);
    enlarge(*canvas, glows, Rect::fromLTWH(-8, -8, 1320, 760), BlendMode::screen);
    // Ends the last canvas while its painter is still active and inside the timed pass, so work it
    // finishes on destruction is counted.
    canvas.reset();
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 1280 * 720);
}
BENCHMARK(BM_DarknessTintAndGlowsOverAFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
#endif

}  // namespace
}  // namespace quill::engine

int main(int argc, char** argv) {
#ifdef QUILL_ENGINE_BENCH_QT
  // Must come before the application object, which picks its platform plugin when constructed;
  // offscreen needs no display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
#endif
  benchmark::Initialize(&argc, argv);
  // Checked after Qt and the benchmark library have each taken the arguments they know; anything
  // left over ends the program with 1 before a benchmark runs.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
