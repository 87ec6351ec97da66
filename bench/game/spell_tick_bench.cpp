// The client's spell tick in one frame: the hero's cooldown count and the
// spell effects' own update (the per-frame countdown and the effects that
// run every frame), with 50 effects running, ten of each kind (bursts,
// auras on creatures, chains, ground fields, waves), and 200 creatures in
// view. Goal: the tick under 0.5 ms a frame. The draw of the same 50
// effects, through the QPainter canvas of a 1280 x 720 view at the game's
// own scale (three view pixels a world pixel, so the view shows 427 x 240
// world pixels), is the effects' draw and has a row of its own; a third
// row times the two together, the whole frame as the client spends it.
// The three rows run the same frames (the effects in view change from
// frame to frame as they end and come back); each gives the processor time
// of its part at the 50th, 90th and 99th percentiles, and its Time column
// is the mean of that same time.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <array>
#include <ctime>
#include <memory>
#include <vector>

#include "components/game/creatures/creature_manager.h"
#include "components/game/spells/client_spell_clock.h"
#include "components/game/world/spell_playback.h"
#include "engine/qt/qpainter_canvas.h"

namespace quill::client {
namespace {

constexpr int kCreatures = 200;
// The game's view: 1280 x 720 view pixels at three a world pixel.
constexpr int kViewWidth = 1280;
constexpr int kViewHeight = 720;
constexpr double kGameScale = 3;
constexpr double kWorldWidth = kViewWidth / kGameScale;
constexpr double kWorldHeight = kViewHeight / kGameScale;

double threadMicroseconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}
constexpr int kEffects = 50;
constexpr int kKinds = 5;

// The kind of effect each of the bench's five lays (0 bursts, 1 auras,
// 2 bolts, 3 fields, 4 waves).
int benchKindOf(const SpellFxLayer::Effect& e) {
  switch (e.kind) {
    case SpellFxLayer::Kind::burst:
      return 0;
    case SpellFxLayer::Kind::aura:
      return 1;
    case SpellFxLayer::Kind::bolt:
      return 2;
    case SpellFxLayer::Kind::field:
      return 3;
    default:
      return 4;
  }
}

// Keeps the layer at 50 effects, ten of every kind: an effect of a kind
// comes back as soon as that kind's count falls, so the long-lived fields
// do not crowd out the short bursts and bolts. With `only` (a kind as
// above) all 50 are of that one kind. Every effect lies within the view.
void refill(SpellFxLayer& fx, CreatureManager& creatures, int& next, int only = -1) {
  std::array<int, kKinds> count{};
  for (const SpellFxLayer::Effect& e : fx.effects()) ++count[static_cast<std::size_t>(benchKindOf(e))];
  const int each = only >= 0 ? kEffects : kEffects / kKinds;
  for (int kind = 0; kind < kKinds; ++kind) {
    if (only >= 0 && kind != only) continue;
    for (; count[static_cast<std::size_t>(kind)] < each; ++count[static_cast<std::size_t>(kind)]) {
      const int i = next++;
      const engine::Vector2 at(16 + (i * 37) % static_cast<int>(kWorldWidth - 32),
                               16 + (i * 53) % static_cast<int>(kWorldHeight - 32));
      switch (kind) {
        case 0:
          fx.burst(at, 24 + i % 40, 0xFFFF6A1E, 0xFFFFE0A0, 0.5, 18);
          break;
        case 1:
          fx.aura(creatures.handle(1 + i % kCreatures), 10, 0xFF7CFF9A, 0.8);
          break;
        case 2:
          fx.bolt({at, at + engine::Vector2(40, 10), at + engine::Vector2(80, -12), at + engine::Vector2(120, 6)},
                  0xFF8AB8FF, 0.3);
          break;
        case 4:
          fx.wave(at, 96 + i % 64, *SpellFxLayer::waveLookOf(9026 + 2 * (i % 3)));
          break;
        default:
          fx.field(at, 1 + i % 3, static_cast<SpellFxLayer::FieldLook>(i % 6), 8);
          break;
      }
    }
  }
}

// How many of each kind run, as "bursts auras bolts fields waves".
std::array<int, kKinds> kindCounts(const SpellFxLayer& fx) {
  std::array<int, kKinds> count{};
  for (const SpellFxLayer::Effect& e : fx.effects()) ++count[static_cast<std::size_t>(benchKindOf(e))];
  return count;
}

// 200 monsters on tiles of their own over the view, for the auras to follow.
void populate(CreatureManager& creatures) {
  constexpr int columns = static_cast<int>(kWorldWidth) / 16;
  for (int i = 1; i <= kCreatures; ++i) {
    (void)creatures.upsert(CreatureSnapshot{.netId = i,
                                            .kind = CreatureKind::monster,
                                            .creatureId = 1128,
                                            .name = "Moss Rat",
                                            .x = static_cast<double>((i % columns) * 16),
                                            .y = static_cast<double>((i / columns) * 16),
                                            .hp = 30,
                                            .maxHp = 30});
  }
}

// What of a frame a row times.
enum class FramePart { tick, draw, frame };

// One frame after another: the effects kept at 50, the hero's bar of waits
// running, the tick, then the draw. Only `part` is timed; the rest runs
// paused, so every row sees the same frames.
void runSpellFrames(benchmark::State& state, FramePart part) {
  CreatureManager creatures;
  populate(creatures);
  SpellFxLayer fx;
  ClientSpellClock clock;
  int next = 0;
  QImage image(kViewWidth, kViewHeight, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::black);
  // The frame's painter is the game view's, open before the spells draw.
  QPainter painter(&image);
  // Each frame's processor time for this thread in the part timed, for its percentiles.
  std::vector<double> cpu;
  // How many of each kind ran, summed over the frames.
  std::array<double, kKinds> ran{};
  {
    engine::QPainterCanvas canvas(painter);
    canvas.scale(kGameScale, kGameScale);
    for (auto _ : state) {
      state.PauseTiming();
      refill(fx, creatures, next);
      // A hero with a full bar of waits running.
      for (std::int64_t id = 9001; id < 9011; ++id) {
        if (!clock.isOnCooldown(id)) clock.applyAuthoritativeCooldown(id, 12, 2);
      }
      if (part != FramePart::draw) state.ResumeTiming();
      const double tickStart = threadMicroseconds();
      clock.tick(1.0 / 60);
      fx.update(1.0 / 60);
      const double tickEnd = threadMicroseconds();
      if (part == FramePart::tick) state.PauseTiming();
      if (part == FramePart::draw) state.ResumeTiming();
      const double drawStart = threadMicroseconds();
      fx.render(canvas);
      const double drawEnd = threadMicroseconds();
      const double spent = part == FramePart::tick   ? tickEnd - tickStart
                           : part == FramePart::draw ? drawEnd - drawStart
                                                     : (tickEnd - tickStart) + (drawEnd - drawStart);
      if (part == FramePart::tick) state.ResumeTiming();
      cpu.push_back(spent);
      state.SetIterationTime(spent / 1e6);
      // What this frame drew (an effect that ended in its update is gone).
      const std::array<int, kKinds> counts = kindCounts(fx);
      for (std::size_t k = 0; k < ran.size(); ++k) ran[k] += counts[k];
    }
  }
  painter.end();
  benchmark::DoNotOptimize(image.constBits());
  // The CPU column and the percentiles are this thread's processor time;
  // on a loaded machine a frame's wall time holds waits too.
  if (part == FramePart::tick) state.counters["goal_us"] = 500;
  std::sort(cpu.begin(), cpu.end());
  const auto at = [&cpu](double q) {
    return cpu.empty() ? 0.0
                       : cpu[std::min(cpu.size() - 1, static_cast<std::size_t>(q * static_cast<double>(cpu.size())))];
  };
  state.counters["cpu_p50_us"] = at(0.50);
  state.counters["cpu_p90_us"] = at(0.90);
  state.counters["cpu_p99_us"] = at(0.99);
  // The mix as it ran: effects of each kind drawn a frame, on average.
  const char* const names[kKinds] = {"bursts", "auras", "bolts", "fields", "waves"};
  for (std::size_t k = 0; k < ran.size(); ++k) {
    state.counters[names[k]] = cpu.empty() ? 0.0 : ran[k] / static_cast<double>(cpu.size());
  }
}

// The tick: the cooldown count and the effects' update. Its frames are a
// fixed number: timed by the tick alone, the bench would run the untimed
// draw of tens of thousands of frames to gather its half second.
void BM_ClientSpellTick50Effects200Creatures(benchmark::State& state) {
  runSpellFrames(state, FramePart::tick);
}
BENCHMARK(BM_ClientSpellTick50Effects200Creatures)->Iterations(2000)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The draw of the same 50 effects over the view.
void BM_ClientSpellDraw50Effects200Creatures(benchmark::State& state) {
  runSpellFrames(state, FramePart::draw);
}
BENCHMARK(BM_ClientSpellDraw50Effects200Creatures)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The tick and the draw together, the frame as before.
void BM_ClientSpellFrame50Effects200Creatures(benchmark::State& state) {
  runSpellFrames(state, FramePart::frame);
}
BENCHMARK(BM_ClientSpellFrame50Effects200Creatures)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The draw of 50 effects of one kind (bursts, auras, bolts, fields, waves)
// at the game's scale, to see which kind the frame's time goes to.
void BM_ClientSpellDraw50OfOneKind(benchmark::State& state) {
  CreatureManager creatures;
  populate(creatures);
  SpellFxLayer fx;
  int next = 0;
  QImage image(kViewWidth, kViewHeight, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::black);
  QPainter painter(&image);
  {
    engine::QPainterCanvas canvas(painter);
    canvas.scale(kGameScale, kGameScale);
    const auto kind = static_cast<int>(state.range(0));
    for (auto _ : state) {
      state.PauseTiming();
      refill(fx, creatures, next, kind);
      state.ResumeTiming();
      fx.update(1.0 / 60);
      fx.render(canvas);
    }
  }
  painter.end();
  benchmark::DoNotOptimize(image.constBits());
}
BENCHMARK(BM_ClientSpellDraw50OfOneKind)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);

// The draw of 20 fields of one look (scorching, draining, frozen, the
// pillar, vines, a wall, wild growth's thorns), each two tiles about its
// centre, at the world's own scale and at the game's (three view pixels a
// world pixel), to see which look a field's time goes to.
void BM_ClientSpellDrawFieldsOfOneLook(benchmark::State& state) {
  const auto look = static_cast<SpellFxLayer::FieldLook>(state.range(0));
  const auto scale = static_cast<double>(state.range(1));
  SpellFxLayer fx;
  const auto lay = [&fx, look] {
    fx.clear();
    for (int i = 0; i < 20; ++i) {
      fx.field(engine::Vector2(40 + (i % 5) * 80, 40 + (i / 5) * 80), 2, look, SpellFxLayer::kMaxFieldSeconds);
    }
  };
  lay();
  QImage image(static_cast<int>(1280 * scale / 3), static_cast<int>(720 * scale / 3),
               QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::black);
  QPainter painter(&image);
  {
    engine::QPainterCanvas canvas(painter);
    canvas.scale(scale, scale);
    for (auto _ : state) {
      if (fx.effects().size() < 20) {
        // A field that ended (the pillar's eruption is over in moments) is laid again.
        state.PauseTiming();
        lay();
        state.ResumeTiming();
      }
      fx.update(1.0 / 60);
      fx.render(canvas);
    }
  }
  painter.end();
  benchmark::DoNotOptimize(image.constBits());
}
BENCHMARK(BM_ClientSpellDrawFieldsOfOneLook)
    ->ArgsProduct({benchmark::CreateDenseRange(0, 6, 1), {1, 3}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quill::client

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
