// The hooks around the game loop: the sound cues of the world's events, the
// spell playback's table and its effects layer, the frame probe with the
// frame rate and debug readout, the world zoom and the threat zoom factor,
// and the automated player driving a hero through the world.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "components/game/bridge/solo_world.h"
#include "components/game/character/character.h"
#include "components/game/creatures/world_population.h"
#include "components/game/map/view_zoom.h"
#include "components/game/world/bot_hooks.h"
#include "components/game/world/frame_probe.h"
#include "components/game/world/spell_playback.h"
#include "components/game/world/world_root.h"
#include "engine/components/fps_component.h"
#include "engine/components/mixins.h"
#include "engine/rendering/recording_canvas.h"
#include "imports/headless_floors.h"
#include "sim/protocol/messages_combat.h"
#include "sim/protocol/messages_items.h"
#include "sim/protocol/messages_movement.h"
#include "sim/spells/spell_catalog.h"
#include "sim/world/headless_actor.h"
#include "sim/world/headless_dungeon_state.h"
#include "tests/net/qt_test_support.h"

namespace quill::client {
namespace {

using engine::Vector2;

using testsupport::dataFolder;

TEST(SpellPlayback, EachSpellHasTheVisualOfItsKind) {
  struct Case {
    std::int64_t spell;
    SpellVisual visual;
  };
  // One or two spells stand for each kind. The unknown id 424242 must give none instead of
  // failing.
  for (const Case& c :
       {Case{sim::spell_ids::groundSlam, SpellVisual::groundSlam}, Case{sim::spell_ids::leap, SpellVisual::leap},
        Case{sim::spell_ids::enemyPush, SpellVisual::pullPush},
        Case{sim::spell_ids::firePillar, SpellVisual::groundField},
        Case{sim::spell_ids::greatFireball, SpellVisual::areaBall},
        Case{sim::spell_ids::lightHealing, SpellVisual::heal},
        Case{sim::spell_ids::heavyMagicMissile, SpellVisual::missile},
        Case{sim::spell_ids::stoneSkin, SpellVisual::buff}, Case{sim::spell_ids::nightDash, SpellVisual::buff},
        Case{sim::spell_ids::consumeSoul, SpellVisual::bond}, Case{424242, SpellVisual::none}}) {
    EXPECT_EQ(spellVisualFor(c.spell), c.visual) << c.spell;
  }
  // Every player spell of the catalog shows something.
  for (const sim::SpellDef* def : sim::Spells::all()) EXPECT_NE(spellVisualFor(def->id), SpellVisual::none) << def->id;
}

TEST(SpellFxLayer, KeepsABoundedNumberOfEffectsAndDropsOnesThatCannotBeDrawn) {
  std::int64_t floor = 101;
  // The layer asks for the floor through this callback, so assigning to the variable later is
  // enough to play a change of floor.
  SpellFxLayer layer([&floor] { return floor; });
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Four effects that must not be kept: a centre that is no number, a radius that is no number, a
  // bolt with a single point, which makes no line, and an aura on an empty handle.
  layer.burst(Vector2(nan, 0), 10, 0xFFFFFFFF, 0xFFFFFFFF, 0.4);
  layer.burst(Vector2(0, 0), nan, 0xFFFFFFFF, 0xFFFFFFFF, 0.4);
  layer.bolt({Vector2(0, 0)}, 0xFFFFFFFF, 0.3);
  layer.aura(CreatureHandle{}, 10, 0xFFFFFFFF, 1);
  EXPECT_TRUE(layer.effects().empty());
  // Overfills the layer by 20, with each burst's x set to its index. The oldest give way, so x 0
  // to 19 are gone and the front is 20. The oversized radius is cut to kMaxRadius, not refused.
  for (std::size_t i = 0; i < SpellFxLayer::kMaxEffects + 20; ++i) {
    layer.burst(Vector2(static_cast<double>(i), 0), 1e9, 0xFFFFFFFF, 0xFFFFFFFF, 0.4);
  }
  ASSERT_EQ(layer.effects().size(), SpellFxLayer::kMaxEffects);
  EXPECT_EQ(layer.effects().front().centre.x, 20);
  EXPECT_EQ(layer.effects().back().radius, SpellFxLayer::kMaxRadius);
  // A delayed burst waits, then shows and ends.
  layer.clear();
  // The last argument delays the burst by 0.5 seconds and its life is 0.4, so it ends at 0.9. The
  // first update reaches 0.6, while it shows, and the second 1.1, when it is gone.
  layer.burst(Vector2(0, 0), 16, 0xFFFFFFFF, 0xFFFFFFFF, 0.4, 8, 0.5);
  // The same canvas serves both renders. It is still empty after the first, so the commands found
  // later come from the second.
  engine::RecordingCanvas canvas;
  layer.render(canvas);
  EXPECT_TRUE(canvas.commands().empty());
  layer.update(0.6);
  layer.render(canvas);
  EXPECT_FALSE(canvas.commands().empty());
  layer.update(0.5);
  EXPECT_TRUE(layer.effects().empty());
  // Another floor shown ends what was shown.
  layer.burst(Vector2(0, 0), 16, 0xFFFFFFFF, 0xFFFFFFFF, 2);
  floor = 102;
  // The burst would live for 2 seconds, so a step of 0.01 cannot have ended it; the change of
  // floor did.
  layer.update(0.01);
  EXPECT_TRUE(layer.effects().empty());
}

TEST(FrameProbe, RunsTheStepAndMeasuresItOnlyWhileARecorderIsInstalled) {
  // The clock is a plain variable, so the time a step takes is set by the test: moving it from 10
  // to 10.004 makes 4 ms.
  double now = 10;
  FrameTimings timings([&now] { return now; });
  // Without a recorder the step still runs and hands back its value, but leaves no sample; the
  // count of 0 below confirms it.
  EXPECT_EQ(FrameProbe::time(FrameStep::update, [] { return 7; }), 7);
  // The recorder is shared by the whole process and is a bare pointer to a local object, so it
  // must be set back to null before the test ends.
  FrameProbe::setRecorder(&timings);
  const int result = FrameProbe::time(FrameStep::render, [&now] {
    now += 0.004;
    return 3;
  });
  FrameProbe::setRecorder(nullptr);
  EXPECT_EQ(result, 3);
  EXPECT_EQ(timings.count(FrameStep::update), 0u);
  ASSERT_EQ(timings.count(FrameStep::render), 1u);
  // Compared with a tolerance because 10.004 minus 10 is not exact in binary floating point.
  EXPECT_NEAR(timings.lastMs(FrameStep::render), 4, 1e-9);
  // The 99th percentile of 200 samples is the second slowest.
  for (int i = 1; i <= 200; ++i) timings.record(FrameStep::update, i);
  // In rising order, 99 percent of 200 samples is the 198th, whose value is 198; two slower ones
  // lie above it.
  EXPECT_EQ(timings.p99Ms(FrameStep::update), 198);
  timings.record(FrameStep::update, -3);  // a clock that stepped back
  // A negative duration counts as 0 ms.
  EXPECT_EQ(timings.lastMs(FrameStep::update), 0);
  EXPECT_NE(timings.summary().find("render 4.0 ms"), std::string::npos) << timings.summary();
}

TEST(ViewZoom, TheWorldZoomIsThePercentsFactorTimesTheLayoutScale) {
  struct Case {
    Vector2 size;
    bool online;
    // When set, this replaces the scale the layout would choose: 3 times 2.0 gives 6 in a 1280 by
    // 720 window.
    std::optional<double> scale;
    double zoom;
    double expected;
  };
  // In the offline rows the factor follows the height over 1080 and does not fall below 1: 2160
  // gives 2, 2000 about 1.85, 720 stays at 1, and a doubled width alone changes nothing. The
  // online row turns 0.75 into 1.8, a factor of 2.4. An empty window counts as factor 1.
  for (const Case& c :
       {Case{{1280, 720}, false, std::nullopt, 3, 3}, Case{{1920, 1080}, false, std::nullopt, 3, 3},
        Case{{3840, 2160}, false, std::nullopt, 3, 6}, Case{{3840, 1080}, false, std::nullopt, 3, 3},
        Case{{800, 2000}, false, std::nullopt, 3, 3 * 2000.0 / 1080}, Case{{1280, 720}, true, std::nullopt, 0.75, 1.8},
        Case{{1280, 720}, true, 2.0, 3, 6}, Case{{0, 0}, false, std::nullopt, 3, 3}}) {
    // Sizes are single-precision vectors: a few parts in ten million.
    EXPECT_NEAR(resolveGameWorldZoom(c.size, c.online, c.scale, c.zoom), c.expected, 1e-6)
        << c.size.x << "x" << c.size.y << " online " << c.online;
  }
  // At scale 2 a layout of 1920 by 1080 fills 3840 by 2160. The 240 rows left over are split
  // evenly, which puts the offset at 120.
  const GameWorldViewLayout wide = GameWorldViewLayout::fromSize(Vector2(3840, 2400));
  EXPECT_EQ(wide.scale, 2);
  EXPECT_EQ(wide.offset.y, 120);
  // A negative size falls back to scale 1, so no zero or negative factor reaches the zoom.
  EXPECT_EQ(GameWorldViewLayout::fromSize(Vector2(-1, 5)).scale, 1);
}

// A solo world with its root, ready to run. The order matters: the hero is on the start floor
// before the root is built, and the root knows its view size before the first frame.
struct SoloRoot {
  std::shared_ptr<SoloWorld> solo = std::make_shared<SoloWorld>(dataFolder());
  std::shared_ptr<GameWorldRoot> root;
  explicit SoloRoot(WorldRootHooks hooks = {}) {
    solo->enterStartFloor();
    root = std::make_shared<GameWorldRoot>(solo, std::move(hooks));
    root->onGameResize(Vector2(1280, 720));
  }
  // Each frame is a sixtieth of a second, so 30 of them are half a second of game time.
  void frames(int n) {
    for (int i = 0; i < n; ++i) root->update(1.0 / 60);
  }
};

TEST(GameWorldRoot, TheFrameRateShowsAtTheWindowsCornerWhenAskedAndDebugModeTimesEachFrame) {
  bool showFps = false;
  SoloRoot s(WorldRootHooks{.showFps = [&showFps] { return showFps; }});
  s.frames(3);
  // The counter does not exist until it is first asked for.
  EXPECT_EQ(s.root->fpsCounter(), nullptr);
  showFps = true;
  s.frames(3);
  ASSERT_NE(s.root->fpsCounter(), nullptr);
  // This reference is used to the end of the test: once made, the counter is hidden when switched
  // off, not removed.
  FpsCounter& fps = *s.root->fpsCounter();
  EXPECT_TRUE(fps.isVisible());
  // Wholly inside the view, in its bottom-left corner, at every window size.
  for (const Vector2 size : {Vector2(1280, 720), Vector2(700, 400), Vector2(1920, 1080)}) {
    s.root->onGameResize(size);
    // The counter's place is read only after frames have run at the new size.
    s.frames(2);
    const double left = fps.position().x();
    const double top = fps.position().y();
    const double right = left + fps.size().x();
    const double bottom = top + fps.size().y();
    EXPECT_GT(fps.size().y(), 0) << toString(size);
    EXPECT_GE(left, 0) << toString(size);
    EXPECT_GE(top, 0) << toString(size);
    EXPECT_LE(right, size.x) << toString(size);
    EXPECT_LE(bottom, size.y) << toString(size);
    // Within 16 pixels of the left edge here, and of the bottom edge in the next check.
    EXPECT_LE(left, 16) << toString(size);
    EXPECT_GE(bottom, size.y - 16) << toString(size);
  }
  s.root->onGameResize(Vector2(1280, 720));
  s.frames(1);
  EXPECT_NE(fps.text().find("FPS"), std::string::npos);
  EXPECT_EQ(fps.text().find("update"), std::string::npos);

  // With the frame rate setting off, debug mode alone must keep the counter visible.
  showFps = false;
  s.root->setDebugMode(true);
  EXPECT_TRUE(s.root->debugMode());
  s.frames(3);
  engine::RecordingCanvas canvas;
  s.root->renderTree(canvas);
  EXPECT_TRUE(fps.isVisible());
  // Three updates and one renderTree have run in debug mode, hence 3 and 1; the frames before it
  // was switched on left no samples.
  EXPECT_EQ(s.root->frameTimings().count(FrameStep::update), 3u);
  EXPECT_EQ(s.root->frameTimings().count(FrameStep::render), 1u);
  EXPECT_NE(fps.text().find("update"), std::string::npos) << fps.text();
  s.root->setDebugMode(false);
  // Leaving debug mode must take the shared recorder out, or later frames would go on adding
  // samples; the count stays at 3 below.
  EXPECT_EQ(FrameProbe::recorder(), nullptr);
  s.frames(1);
  EXPECT_EQ(s.root->frameTimings().count(FrameStep::update), 3u);
  EXPECT_FALSE(fps.isVisible());
}

TEST(GameWorldRoot, AWorldZoomScaleAppliesOnceSetAndTheThreatFactorIsPublished) {
  SoloRoot s;
  EXPECT_EQ(s.root->camera().viewfinder().zoom(), GameWorldRoot::kZoom);
  // The zoom is read back without a frame in between, so the scale has to apply at once. It
  // multiplies kZoom, not the current zoom, which is why clearing it returns to kZoom exactly.
  s.root->setWorldZoomScale(1.5);
  EXPECT_EQ(s.root->camera().viewfinder().zoom(), GameWorldRoot::kZoom * 1.5);
  s.root->setWorldZoomScale(std::nullopt);
  EXPECT_EQ(s.root->camera().viewfinder().zoom(), GameWorldRoot::kZoom);

  // An attacker out of sight eases the camera out; the factor is told to listeners.
  int told = 0;
  // The factor is shared beyond this root and the listener refers to a local counter, so it must
  // be removed before the test ends.
  const auto id = threatZoomFactor().addListener([&told] { ++told; });
  const sim::HeadlessActor* hero = s.solo->hero();
  // 40 tiles are 640 world units. At zoom 3 a view 1280 pixels wide shows about 427, some 213 to
  // each side of its middle, so the attacker is well out of sight.
  s.root->threats().note(77, hero->x + 40 * 16, hero->y);
  s.frames(30);
  EXPECT_LT(threatZoomFactor().value(), 1);
  EXPECT_GT(told, 0);
  EXPECT_EQ(threatZoomFactor().value(), s.root->threatZoom().current);
  threatZoomFactor().removeListener(id);
}

// The settings' view zoom reaches the solo view: lower shows more of the
// map, higher less, at the next frame after it changes.
TEST(GameWorldRoot, TheViewZoomSettingZoomsTheSoloView) {
  int percent = 100;
  SoloRoot s(WorldRootHooks{.viewZoomPercent = [&percent] { return percent; }});
  s.frames(1);
  // The baseline at 100 percent, which the visible sizes below are measured against.
  const engine::Rect atDefault = s.root->camera().visibleWorldRect();
  struct Case {
    int percent;
    double zoom;
  };
  // The expected zoom is 3 times the percentage: 50 gives 1.5 and 200 gives 6. Going back to 100
  // at the end shows that changes do not pile up.
  for (const Case c : {Case{50, 1.5}, Case{25, 0.75}, Case{150, 4.5}, Case{200, 6}, Case{100, 3}}) {
    SCOPED_TRACE(c.percent);
    percent = c.percent;
    s.frames(1);
    EXPECT_NEAR(s.root->camera().viewfinder().zoom(), c.zoom, 1e-6);
    // The whole view stays the world's; the world seen in it grows as the zoom falls.
    const engine::Rect w = s.root->worldWindow();
    EXPECT_EQ(w.right - w.left, 1280);
    EXPECT_EQ(w.bottom - w.top, 720);
    const engine::Rect seen = s.root->camera().visibleWorldRect();
    // What is seen grows as the zoom falls: at zoom 1.5 it is 3 / 1.5, twice the default width.
    EXPECT_NEAR(seen.right - seen.left, (atDefault.right - atDefault.left) * GameWorldRoot::kZoom / c.zoom, 1e-3);
    EXPECT_NEAR(seen.bottom - seen.top, (atDefault.bottom - atDefault.top) * GameWorldRoot::kZoom / c.zoom, 1e-3);
  }
}

TEST(GameWorldRoot, TurningTheThreatZoomOutOffRestoresTheZoomInTheSameFrame) {
  bool on = true;
  SoloRoot s(WorldRootHooks{.threatZoomOut = [&on] { return on; }});
  const sim::HeadlessActor* hero = s.solo->hero();
  s.root->threats().note(77, hero->x + 40 * 16, hero->y);
  s.frames(30);
  // The zoom must have eased out first, or the checks after switching it off would prove nothing.
  ASSERT_LT(s.root->threatZoom().current, 1);
  on = false;
  // A single frame has to bring the factor back to exactly 1, with no easing on the way.
  s.frames(1);
  EXPECT_EQ(s.root->threatZoom().current, 1);
  EXPECT_EQ(s.root->camera().viewfinder().zoom(), GameWorldRoot::kZoom);
  EXPECT_EQ(threatZoomFactor().value(), 1);
}

// A walkable tile a few steps from the hero on its floor.
std::optional<sim::TileXY> openTileNear(SoloWorld& solo) {
  const sim::HeadlessActor* hero = solo.hero();
  // Tries four tiles away first, then three, then two, in four directions, and takes the first
  // walkable one. Only the tile itself is tested, not the way to it.
  for (std::int64_t d = 4; d >= 2; --d) {
    for (auto [dx, dy] : {std::pair<std::int64_t, std::int64_t>{d, 0}, {-d, 0}, {0, d}, {0, -d}}) {
      if (solo.world().canWalkTile(hero->floorId, hero->tileX() + dx, hero->tileY() + dy)) {
        return sim::TileXY{hero->tileX() + dx, hero->tileY() + dy};
      }
    }
  }
  // Reached when all twelve candidates are blocked; the caller must check for it.
  return std::nullopt;
}

TEST(Bot, APlanDrivesTheHeroThroughTheWorldOneOrderAtATime) {
  SoloRoot s;
  Bot& bot = s.root->bot();
  ASSERT_TRUE(bot.api().attached());
  const sim::HeadlessActor* hero = s.solo->hero();
  const auto goal = openTileNear(*s.solo);
  ASSERT_TRUE(goal);
  const sim::HeadlessFloorEntry* floor = s.solo->floor(hero->floorId);
  ASSERT_NE(floor, nullptr);
  std::optional<sim::HeadlessStairLink> stair;
  for (const sim::HeadlessStairLink& link : floor->stairs) {
    // Takes the first stair that leads to a floor the solo world has and does not open an
    // instance, so the floor reached can be compared with toFloor.
    if (!stair && s.solo->floor(link.toFloor) != nullptr && !link.opensInstance) stair = link;
  }
  ASSERT_TRUE(stair);

  // Off, the plan waits.
  ASSERT_TRUE(bot.plan({{"walk_to", {goal->x, goal->y}}, {"wait", {100}}, {"walk_to", {stair->x, stair->y}}}));
  // The plan is accepted while the bot is off, but half a second of frames must not start an
  // order.
  s.frames(30);
  EXPECT_EQ(bot.ordersRun(), 0u);
  bot.setEnabled(true);
  const std::int64_t from = hero->floorId;
  // Runs until the floor changes, for at most 5400 frames or 90 seconds of game time, so a hero
  // that gets stuck fails the checks below instead of hanging the test.
  for (int frame = 0; frame < 60 * 90 && s.root->floorId() == from; ++frame) s.root->update(1.0 / 60);
  EXPECT_EQ(s.root->floorId(), stair->toFloor);
  EXPECT_EQ(hero->floorId, stair->toFloor);
  // The last walk ends on the stair and counts as run although it takes the hero to another floor.
  EXPECT_EQ(bot.ordersRun(), 3u);
  EXPECT_FALSE(bot.refused());
  EXPECT_FALSE(bot.busy());
}

TEST(Bot, APlanStopsAtTheFirstRefusedOrder) {
  SoloRoot s;
  Bot& bot = s.root->bot();
  bot.setEnabled(true);
  const sim::HeadlessActor* hero = s.solo->hero();
  // A copy of the tile, since the hero pointer would show any later move.
  const sim::TileXY at{hero->tileX(), hero->tileY()};
  // Each order fails for its own reason: no stair taken from the start tile, an unknown action, a
  // step of two tiles, a missing coordinate, and a goal at negative tiles.
  for (const BotOrder& bad : {BotOrder{"take_stair", {}}, BotOrder{"dance", {}}, BotOrder{"step", {2, 0}},
                              BotOrder{"walk_to", {1}}, BotOrder{"walk_to", {-50, -50}}}) {
    // The valid step behind the bad order must be dropped with it, which the unchanged tile shows.
    // A new plan is accepted after a refusal, so one bot serves all the cases.
    ASSERT_TRUE(bot.plan({bad, {"step", {1, 0}}}));
    s.frames(20);
    ASSERT_TRUE(bot.refused()) << bad.action;
    EXPECT_EQ(bot.refused()->action, bad.action);
    EXPECT_EQ(bot.ordersLeft(), 0u) << bad.action;
    EXPECT_EQ(hero->tileX(), at.x) << bad.action;
    EXPECT_EQ(hero->tileY(), at.y) << bad.action;
  }
  // One order over the limit turns the whole plan away at once, and nothing of it is queued.
  EXPECT_FALSE(bot.plan(std::vector<BotOrder>(Bot::kMaxOrders + 1, BotOrder{"wait", {1}})));
  EXPECT_FALSE(bot.busy());
}

TEST(Bot, TheNearestMonsterBecomesTheHerosTarget) {
  SoloRoot s;
  const sim::HeadlessActor* hero = s.solo->hero();
  // Places a living monster dx tiles to the side of the hero, in the hero's row and on its floor.
  const auto spawnAt = [&](std::int64_t id, std::int64_t dx) {
    sim::HeadlessMonsterSnapshot m;
    m.entityId = id;
    m.creatureId = m.spriteId = 1128;
    m.floorId = hero->floorId;
    m.x = hero->x + static_cast<double>(dx) * 16;
    m.y = hero->y;
    m.hp = m.maxHp = 20;
    m.alive = true;
    m.name = "Moss Rat";
    (void)s.solo->world().spawnMonster(std::move(m));
  };
  // The farther monster comes first and has the lower id, so neither spawn order nor id order
  // would give the expected answer.
  spawnAt(900011, 5);
  spawnAt(900012, 2);
  // Gives the root a frame to take in the new monsters before they are asked for.
  s.frames(1);
  BotGameApi& api = s.root->bot().api();
  const std::vector<BotCreatureView> seen = api.monsters();
  // At least two, as the floor may hold monsters of its own; the list runs from the nearest
  // outward, so the one two tiles away leads.
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(seen.front().netId, 900012);
  ASSERT_TRUE(actionRegistry().run("target_nearest", api, {}));
  ASSERT_NE(s.root->population().hero().target(), nullptr);
  EXPECT_EQ(s.root->population().hero().target()->netId(), 900012);
  // A target id that no creature has is refused through the return value.
  EXPECT_FALSE(actionRegistry().run("target", api, {123456789}));
  EXPECT_TRUE(actionRegistry().run("clear_target", api, {}));
  EXPECT_EQ(s.root->population().hero().target(), nullptr);
  // Every board action a plan may name is there.
  for (const char* name :
       {"step", "walk_to", "take_stair", "target", "target_nearest", "clear_target", "hotbar", "tap", "wait"}) {
    EXPECT_TRUE(actionRegistry().has(name)) << name;
  }
}

}  // namespace
}  // namespace quill::client
