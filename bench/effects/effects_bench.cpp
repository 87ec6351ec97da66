// What a fight's effects and floating texts cost a frame at 1280 x 720 and
// the game's zoom: 40 effects alive at once (spell bursts, pulls, chain
// bolts, auras, teleport flashes and the blood of hits) and 60 texts (damage
// numbers, crits and heals over twenty monsters, and the hero's gains).
// Each frame advances them by a sixtieth of a second and draws them; the
// scene is refilled as they end, so the counts hold. The p99 counter is the
// 99th percentile of the frames measured. Run with QT_QPA_PLATFORM=offscreen.
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>
#include <ctime>
#include <memory>
#include <vector>

#include "components/game/ambient/haunted_layers.h"
#include "components/game/ambient/screen_fx.h"
#include "components/game/ambient/screen_overlays.h"
#include "components/game/ambient/wisp_swarm.h"
#include "components/game/creatures/creature_hud_overlay.h"
#include "components/game/creatures/creature_manager.h"
#include "components/game/creatures/creature_sprite.h"
#include "components/game/effects/floating_text_painter.h"
#include "components/game/effects/teleport_burst.h"
#include "components/game/lighting/darkness_compositor.h"
#include "components/game/lighting/glow_batch.h"
#include "components/game/world/spell_playback.h"
#include "engine/qt/qpainter_canvas.h"

namespace {

using namespace quill;
using namespace quill::client;

constexpr double kZoom = 3;
const engine::Rect kView = engine::Rect::fromLTWH(0, 0, 1280 / kZoom, 720 / kZoom);
constexpr int kMonsters = 20;
constexpr std::size_t kLayerEffects = 20;
constexpr std::size_t kTeleportBursts = 4;
constexpr std::size_t kSplashes = 16;
constexpr std::size_t kDamageTexts = 50;
constexpr std::size_t kHeroTexts = 10;

struct Scene {
  std::shared_ptr<engine::Component> root = std::make_shared<engine::Component>();
  CreatureManager manager;
  std::shared_ptr<SpellFxLayer> fx = std::make_shared<SpellFxLayer>();
  std::vector<std::shared_ptr<TeleportBurstEffect>> bursts;
  std::unique_ptr<CreatureHudOverlay> hud;
  std::int64_t heroId = 1000;
  int tick = 0;

  Scene() {
    for (int i = 0; i < kMonsters; ++i) {
      manager.upsert(CreatureSnapshot{.netId = i + 1,
                                      .kind = CreatureKind::monster,
                                      .name = "Gnawer " + std::to_string(i),
                                      .x = 40 + (i % 5) * 56.0,
                                      .y = 40 + (i / 5) * 44.0,
                                      .hp = 40,
                                      .maxHp = 50});
    }
    manager.upsert(CreatureSnapshot{.netId = heroId, .kind = CreatureKind::hero, .x = 200, .y = 120, .hp = 90,
                                    .maxHp = 100});
    hud = std::make_unique<CreatureHudOverlay>(manager, [] { return kView; });
    (void)root->add(fx);
    refill();
  }

  [[nodiscard]] engine::Vector2 spot(int i) const {
    return engine::Vector2(40 + (i % 5) * 56.0 + 8, 40 + ((i / 5) % 4) * 44.0 + 8);
  }

  void refill() {
    while (fx->effects().size() < kLayerEffects) {
      const int i = tick++;
      switch (i % 4) {
        case 0:
          fx->burst(spot(i), 22, 0xFFFF7A30, 0xFFFFE0A0, 0.6, 16);
          break;
        case 1:
          fx->implosion(spot(i), 26, 0xFF9A6CFF, 0xFFE8DCFF, 0.7, 14);
          break;
        case 2:
          fx->bolt({spot(i), spot(i + 1), spot(i + 2), spot(i + 3)}, 0xFF9AD8FF, 0xFFFFFFFF, 0.08, 0.3);
          break;
        default:
          fx->aura(manager.handle(i % kMonsters + 1), 12, 0xFF6CFF8A, 0.9);
          break;
      }
    }
    std::erase_if(bursts, [](const auto& b) { return b->ended(); });
    while (bursts.size() < kTeleportBursts) {
      bursts.push_back(std::make_shared<TeleportBurstEffect>(manager.handle(heroId), nullptr,
                                                             EffectRandom(static_cast<std::uint64_t>(tick++))));
      (void)root->add(bursts.back());
    }
    std::size_t splashes = 0;
    std::size_t numbers = 0;
    for (const auto& c : manager.creatures()) {
      splashes += c->splashes().size();
      numbers += c->numbers().size();
    }
    for (int i = 0; splashes < kSplashes; ++i, ++splashes) manager.find((tick + i) % kMonsters + 1)->splashes().add();
    for (int i = 0; numbers < kDamageTexts; ++i, ++numbers) {
      Creature& c = *manager.find((tick + i) % kMonsters + 1);
      const int k = tick + i;
      c.numbers().add(k % 7 == 0 ? DamageAnimation::heal(12 + k % 30, c.numbers().stackIndex())
                                 : DamageAnimation::make(3 + (k * 37) % 400, c.numbers().stackIndex(),
                                                         {.crit = k % 5 == 0,
                                                          .element = static_cast<DamageElement>(k % 7)}));
    }
    HeroFloatingTexts& hero = manager.find(heroId)->heroTexts();
    while (hero.experience().size() + hero.currency().size() + hero.levelUps().size() < kHeroTexts) {
      const int k = tick++;
      if (k % 3 == 0) hero.addExperience(10 + k % 90);
      else if (k % 3 == 1) hero.addCurrency(GoldGainAnimation(engine::Vector2(208, 128), 1 + k % 60, sim::CurrencyMetal::gold));
      else hero.addLevelUp();
    }
  }

  void frame(QImage& picture) {
    constexpr double dt = 1.0 / 60;
    fx->update(dt);
    for (const auto& b : bursts) b->update(dt);
    manager.update(dt);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.scale(kZoom, kZoom);
    {
      engine::QPainterCanvas canvas(painter);
      fx->render(canvas);
      for (const auto& b : bursts) b->render(canvas);
      for (const auto& c : manager.creatures()) CreatureSprite::paintSplashes(canvas, *c);
      hud->render(canvas);
    }
    painter.end();
    refill();
  }
};

void BM_FightEffectsAndFloatingTexts(benchmark::State& state) {
  static Scene scene;
  QImage picture(1280, 720, QImage::Format_ARGB32_Premultiplied);
  // Warm the text pictures as a fight's first seconds do.
  for (int i = 0; i < 240; ++i) scene.frame(picture);
  // Wall time and this thread's processor time per frame: on a loaded
  // machine the wall time holds the waits for a processor too.
  std::vector<double> wall;
  std::vector<double> cpu;
  QElapsedTimer timer;
  const auto threadMs = [] {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
  };
  const std::size_t paintedBefore = FloatingTextSprites::shared().painted();
  for (auto _ : state) {
    timer.start();
    const double cpuStart = threadMs();
    scene.frame(picture);
    cpu.push_back(threadMs() - cpuStart);
    wall.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    benchmark::DoNotOptimize(picture.bits());
  }
  const auto at = [](std::vector<double>& v, double q) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(q * static_cast<double>(v.size())))];
  };
  // Pictures of texts not seen before, painted a frame on average.
  state.counters["new_texts"] = static_cast<double>(FloatingTextSprites::shared().painted() - paintedBefore) /
                                static_cast<double>(std::max<std::size_t>(1, cpu.size()));
  state.counters["cpu_p50_ms"] = at(cpu, 0.50);
  state.counters["cpu_p90_ms"] = at(cpu, 0.90);
  state.counters["p50_ms"] = at(wall, 0.50);
  state.counters["p99_ms"] = at(wall, 0.99);
  state.counters["p99_cpu_ms"] = at(cpu, 0.99);
  // The goal: the effects and texts within 3 ms of a frame at the 99th percentile.
  state.counters["goal_p99_ms"] = 3;
  std::size_t texts = 0;
  for (const auto& c : scene.manager.creatures()) {
    texts += c->numbers().size() + c->heroTexts().experience().size() + c->heroTexts().currency().size() +
             c->heroTexts().levelUps().size();
  }
  state.counters["texts"] = static_cast<double>(texts);
  state.counters["effects"] = static_cast<double>(scene.fx->effects().size() + scene.bursts.size() + kSplashes);
}
BENCHMARK(BM_FightEffectsAndFloatingTexts)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// The picture of a number never shown before, painted at the game's zoom:
// its layout, shadow, outline and fill (and a crit's glow, every fifth).
void BM_NewDamageNumberPicture(benchmark::State& state) {
  FloatingTextSprites& sprites = FloatingTextSprites::shared();
  std::int64_t value = 1'000'000;
  for (auto _ : state) {
    const std::int64_t v = value++;
    benchmark::DoNotOptimize(
        sprites.damage(DamageAnimation::make(v, 0, {.crit = v % 5 == 0, .element = static_cast<DamageElement>(v % 7)}),
                       kZoom));
  }
}
BENCHMARK(BM_NewDamageNumberPicture)->Unit(benchmark::kMicrosecond);

// What the screen's own effects add to a frame at 1280 x 720 and the game's
// zoom: a full swarm of night wisps with its trail (updated and drawn), and
// over a flat world the heartbeat's rim (arg 1), a crowd-control rim fading
// in and out (arg 2), deny death's rim (arg 3) and night dash's wash (arg 4);
// arg 0 is the world through the screen effects alone, the figure the
// others are read against.
void BM_ScreenOverlaysAndWisps(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  QImage frame(1280, 720, QImage::Format_ARGB32_Premultiplied);
  auto sfx = std::make_shared<Sfx>();
  WispSwarm wisps(9, sfx);
  for (int i = 0; i < 200; ++i) wisps.update(3, engine::Vector2(-999, -999), kView, 1.0 / 60, 1);
  double tick = 0;
  ScreenFx fx(ScreenFx::Sources{.detail = [] { return 3; },
                                .enabled = [] { return true; },
                                .gradeEnabled = [] { return true; },
                                .screenWindow = nullptr,
                                .zoom = [] { return kZoom; },
                                .lowHealth = [which] { return which == 1 ? 0.8 : 0.0; }});
  fx.setGrade(ScreenGrade::forMood("surface", false), true);
  const auto visible = [] { return kView; };
  CrowdControlVignetteOverlay cc(
      visible,
      [&]() -> std::optional<CrowdControlVignetteKind> {
        if (which != 2) return std::nullopt;
        return std::fmod(tick, 1.0) < 0.5 ? std::optional(CrowdControlVignetteKind::stun) : std::nullopt;
      },
      ScreenFx::kHudPassPriority + 3);
  DenyDeathClimateOverlay deny(
      visible, [&] { return DenyDeathLook{.active = which == 3, .flare = 0}; }, ScreenFx::kHudPassPriority + 2);
  NightDashPerceptionOverlay dash(
      visible, [&] { return which == 4 ? 1.0 : 0.0; }, ScreenFx::kHudPassPriority + 1);
  const engine::PostProcess::SubtreeStep world = [&](engine::Canvas& c) {
    c.scale(kZoom, kZoom);
    if (ScreenFx::pass() != ScreenPass::hud) {
      engine::Paint p;
      p.isAntiAlias = false;
      p.color = engine::Color::fromArgb32(0xFF3A5A30);
      c.drawRect(kView, p);
      wisps.render(c, kView);
      return;
    }
    dash.render(c);
    deny.render(c);
    cc.render(c);
  };
  std::vector<double> ms;
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    tick += 1.0 / 60;
    wisps.update(3, engine::Vector2(-999, -999), kView, 1.0 / 60, 1);
    fx.update(1.0 / 60);
    cc.update(1.0 / 60);
    {
      QPainter painter(&frame);
      engine::QPainterCanvas canvas(painter);
      fx.render(canvas, engine::Vector2(1280, 720), world);
    }
    ms.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
  }
  std::sort(ms.begin(), ms.end());
  if (!ms.empty()) state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
}
BENCHMARK(BM_ScreenOverlaysAndWisps)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// What the haunted land's set piece adds to a night frame at 1280 x 720 and
// the game's zoom: soul fires with their lights and sparks, jack-o'-lanterns,
// graves breathing spores, two west lamps' beams, wisps over a bog and the
// sea fog's glow, all updated and drawn (arg 1), over the flat world alone
// (arg 0), the figure it is read against.
void BM_HauntedSetPiece(benchmark::State& state) {
  const bool haunted = state.range(0) == 1;
  QImage frame(1280, 720, QImage::Format_ARGB32_Premultiplied);
  const auto cols = static_cast<std::size_t>(kView.width() / 16) + 8;
  const auto rows = static_cast<std::size_t>(kView.height() / 16) + 8;
  sim::TileMatrix ground(rows, sim::TileRow(cols, 1));
  sim::TileMatrix water(rows, sim::TileRow(cols, 0));
  sim::TileMatrix items(rows, sim::TileRow(cols, 0));
  sim::TileMatrix overlay(rows, sim::TileRow(cols, 0));
  for (std::size_t y = 2; y < 8; ++y) {
    for (std::size_t x = 2; x < 12; ++x) water[y][x] = 13190;
  }
  for (std::size_t y = rows - 6; y < rows; ++y) {
    for (std::size_t x = 0; x < cols; ++x) water[y][x] = 5800;
  }
  for (std::size_t i = 0; i < 8; ++i) items[10][4 + 3 * i] = 13354;
  for (std::size_t i = 0; i < 6; ++i) overlay[14][5 + 3 * i] = 13030;
  for (std::size_t i = 0; i < 30; ++i) items[17 + i % 3][2 + i] = 13043;
  overlay[6][16] = 13035;
  overlay[6][22] = 13035;
  auto sfx = std::make_shared<Sfx>();
  VozavuzovoLayer layer(HauntSources{.visibleWorldRect = [] { return kView; },
                                     .detail = [] { return 3; },
                                     .enabled = [] { return true; },
                                     .nightFactor = [] { return 1.0; },
                                     .ground = [&] { return &ground; },
                                     .water = [&] { return &water; },
                                     .items = [&] { return &items; },
                                     .hero = [] { return engine::Vector2(200, 120); },
                                     .overlay = [&] { return &overlay; },
                                     .sfx = sfx,
                                     .thunder = [] {},
                                     .rainShownHere = [] { return false; }},
                        0);
  layer.setFloor(haunted, false);
  for (int i = 0; i < 300; ++i) layer.update(1.0 / 60);
  std::vector<double> ms;
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    layer.update(1.0 / 60);
    {
      QPainter painter(&frame);
      engine::QPainterCanvas canvas(painter);
      canvas.scale(kZoom, kZoom);
      engine::Paint p;
      p.isAntiAlias = false;
      p.color = engine::Color::fromArgb32(0xFF1A2A24);
      canvas.drawRect(kView, p);
      layer.render(canvas);
    }
    ms.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
  }
  std::sort(ms.begin(), ms.end());
  if (!ms.empty()) state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
  state.counters["particles"] = static_cast<double>(layer.particles().count());
}
BENCHMARK(BM_HauntedSetPiece)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// What the bloom adds to a frame of a 1600 x 1000 view at the game's zoom:
// over a night with forty lamps (scene 0), over snow by day, bright nearly
// all over (scene 1), and over grass with nothing above the threshold
// (scene 2). Frames with the floor's grade and with the same grade without
// bloom take turns, so a machine that speeds up or slows down during the
// run moves both alike; bloom_ms - plain_ms is what the bloom costs.
void BM_ScreenBloom(benchmark::State& state) {
  constexpr int kW = 1600;
  constexpr int kH = 1000;
  const int scene = static_cast<int>(state.range(0));
  QImage world(kW, kH, QImage::Format_ARGB32_Premultiplied);
  std::uint32_t seed = 12345;
  const auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  ScreenGrade grade = ScreenGrade::forMood("surface", false);
  if (scene == 0) {
    world.fill(0xFF0A1020);
    QPainter painter(&world);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < 40; ++i) {
      const QPointF at(static_cast<double>(next() % kW), static_cast<double>(next() % kH));
      QRadialGradient light(at, 36);
      light.setColorAt(0, QColor(255, 240, 200));
      light.setColorAt(0.3, QColor(255, 200, 120));
      light.setColorAt(1, QColor(10, 16, 32, 0));
      painter.setBrush(light);
      painter.drawEllipse(at, 36, 36);
    }
  } else {
    if (scene == 1) grade = ScreenGrade::forMood("niflheim_frost", false);
    for (int y = 0; y < kH; ++y) {
      auto* line = reinterpret_cast<std::uint32_t*>(world.scanLine(y));
      for (int x = 0; x < kW; ++x) {
        const std::uint32_t n = next() % 24;
        line[x] = scene == 1 ? 0xFF000000u | (232 + n) << 16 | (236 + n) << 8 | 255u
                             : 0xFF000000u | (0x30 + n) << 16 | (0x50 + n) << 8 | (0x28 + n);
      }
    }
  }
  const engine::QtImage picture(world);
  ScreenGrade plain = grade;
  plain.bloom = 0;
  ScreenFx fx(ScreenFx::Sources{.detail = [] { return 3; },
                                .enabled = [] { return true; },
                                .gradeEnabled = [] { return true; },
                                .screenWindow = nullptr,
                                .zoom = [] { return kZoom; }});
  const engine::PostProcess::SubtreeStep draw = [&](engine::Canvas& c) {
    if (ScreenFx::pass() == ScreenPass::hud) return;
    engine::Paint p;
    p.filterQuality = engine::FilterQuality::none;
    p.blendMode = engine::BlendMode::src;
    c.drawImageRect(picture, engine::Rect::fromLTWH(0, 0, kW, kH), engine::Rect::fromLTWH(0, 0, kW, kH), p);
  };
  QImage frame(kW, kH, QImage::Format_ARGB32_Premultiplied);
  std::vector<double> bloomMs;
  std::vector<double> plainMs;
  int turn = 0;
  for (auto _ : state) {
    const bool bloom = turn++ % 2 == 0;
    fx.setGrade(bloom ? grade : plain, true);
    QElapsedTimer timer;
    timer.start();
    {
      QPainter painter(&frame);
      engine::QPainterCanvas canvas(painter);
      fx.render(canvas, engine::Vector2(kW, kH), draw);
    }
    (bloom ? bloomMs : plainMs).push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
  }
  const auto at = [](std::vector<double>& ms, std::size_t percent) {
    std::sort(ms.begin(), ms.end());
    return ms.empty() ? 0.0 : ms[std::min(ms.size() - 1, ms.size() * percent / 100)];
  };
  state.counters["bloom_ms"] = at(bloomMs, 50);
  state.counters["plain_ms"] = at(plainMs, 50);
  state.counters["bloom_p99_ms"] = at(bloomMs, 99);
  state.counters["plain_p99_ms"] = at(plainMs, 99);
  state.counters["added_ms"] = at(bloomMs, 50) - at(plainMs, 50);
  state.counters["goal_ms"] = 1.5;
}
BENCHMARK(BM_ScreenBloom)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The blurred copy under the glows of a town's view: its glow picture, a
// texel per four world pixels (1280 x 720 at twice the world), lit all over.
void BM_GlowPictureBloom(benchmark::State& state) {
  QImage lit(160, 90, QImage::Format_ARGB32_Premultiplied);
  lit.fill(Qt::transparent);
  {
    QPainter p(&lit);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 24; ++i) {
      QRadialGradient g(QPointF(7 + (i * 37) % 150, 5 + (i * 23) % 80), 14);
      g.setColorAt(0, QColor(255, 200, 120, 200));
      g.setColorAt(1, QColor(0, 0, 0, 0));
      p.setCompositionMode(QPainter::CompositionMode_Plus);
      p.fillRect(lit.rect(), g);
    }
  }
  for (auto _ : state) {
    QImage picture = lit.copy();
    benchmark::DoNotOptimize(client::addBloom(picture, 2, 2));
  }
}
BENCHMARK(BM_GlowPictureBloom)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
