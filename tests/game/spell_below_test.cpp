// Spells cast on a floor seen below: what is thrown or sent out there shows
// through the holes of the shown floor, over that floor's own effects.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "components/game/creatures/creature_manager.h"
#include "components/game/creatures/projectile_layer.h"
#include "components/game/effects/body_spark_bursts.h"
#include "components/game/net_sync/net_peer_presence.h"
#include "components/game/world/spell_playback.h"
#include "sim/protocol/messages_combat.h"

namespace quill::client {
namespace {

using engine::Vector2;

// Only the difference between the two ids matters: the ports below compare a cast's floor with
// them to choose between the shown floor's layers and the layer of the floor below.
constexpr std::int64_t kShown = 100;
constexpr std::int64_t kBelow = 99;

// The shown floor with a hole over tiles (10..13, 10..13) of the floor below,
// where the caster stands on tile (11, 11). The creature manager keeps the
// effects of the floor below with that floor's layer, as the world does.
struct BelowStage {
  // Member order counts here: playback is built from projectiles and fx, and ghost reads caster,
  // so those must be declared first. The port lambdas capture this, so a stage has to stay at the
  // address where it was built.
  ProjectileLayer projectiles;
  SpellFxLayer fx;
  SpellFxLayer below;
  // In world pixels at 16 to a tile: 160 / 16 = 10 is the first open tile, and 160 + 64 = 224 is
  // the first pixel past tile 13.
  engine::Rect hole = engine::Rect::fromLTWH(160, 160, 64, 64);
  // The corner of the caster's tile, not its middle: 176 / 16 = 11. Effects start half a tile
  // further in, at (184, 184).
  Vector2 caster{176, 176};
  // Built by a lambda called on the spot, so the hosts are set before any test can add an effect.
  CreatureManager manager = [this] {
    CreatureManager m;
    m.setFxHosts(CreatureManager::FxHosts{.viewFloorId = []() -> std::optional<std::int64_t> { return kShown; },
                                          .lowerGhostFloorIds = [] { return std::vector<std::int64_t>{kBelow}; },
                                          .addGhostFloorFx =
                                              [this](std::int64_t floor, std::shared_ptr<engine::Component> effect) {
                                                // The floor is tested first, so an effect for any
                                                // other floor is refused without being handed to a
                                                // layer. The result tells the manager whether the
                                                // effect was taken.
                                                return floor == kBelow && addBoundedEffect(below, std::move(effect));
                                              }});
    return m;
  }();
  // The delver as a hole shows it on the floor below.
  std::shared_ptr<Creature> ghost = std::make_shared<Creature>(
      CreatureSnapshot{.kind = CreatureKind::remotePlayer, .floorId = kBelow, .x = caster.x, .y = caster.y});
  SpellPlayback playback{
      projectiles, fx,
      SpellPlayback::Ports{
          .shownFloor = [] { return kShown; },
          .floorPositionOf = [this](const std::string& id, std::int64_t floor) -> std::optional<Vector2> {
            // One figure is known, on one floor. Any other id or floor has no position, which is
            // how an unseen caster looks to the playback.
            if (id != "delver" || floor != kBelow) return std::nullopt;
            return caster;
          },
          .floorBelowFx = [this](std::int64_t floor, Vector2 at) -> SpellFxLayer* {
            // Left and top edges count as open, right and bottom do not: 160 and 184 are in the
            // hole, 224 and 480 are not.
            const bool open = at.x >= hole.left && at.x < hole.right && at.y >= hole.top && at.y < hole.bottom;
            return floor == kBelow && open ? &below : nullptr;
          },
          .addFx = [this](std::shared_ptr<engine::Component> effect) { return manager.addFx(std::move(effect)); },
          .onFloor = [this](std::int64_t floor,
                            const std::function<void()>& play) { manager.runFxOnFloor(floor, play); },
          .figureOnFloor =
              [this](const std::string& id, std::int64_t floor) {
                // An empty handle stands for a figure that no hole shows; the peer test's
                // "stranger" gets one.
                return id == "delver" && floor == kBelow ? CreatureHandle(ghost) : CreatureHandle{};
              }}};
  // Sends an already accepted cast by "delver" on the floor below. The aim is in tiles while the
  // caster's position is in pixels, and the result tells whether anything was shown.
  bool cast(std::int64_t spellId, std::int64_t tileX, std::int64_t tileY) {
    return playback.playCast(sim::SpellCastEvent{.actorId = "delver",
                                                 .spellId = spellId,
                                                 .accepted = true,
                                                 .floorId = kBelow,
                                                 .toTileX = tileX,
                                                 .toTileY = tileY});
  }
};

TEST(SpellsBelow, AWaveCastOnAFloorSeenBelowRunsOverThatFloorFromItsCaster) {
  BelowStage s;
  ASSERT_TRUE(s.cast(9028, 11, 11));  // the ice wave
  ASSERT_EQ(s.below.effects().size(), 1u);
  const SpellFxLayer::Effect& wave = s.below.effects().front();
  EXPECT_EQ(wave.kind, SpellFxLayer::Kind::wave);
  EXPECT_EQ(wave.centre, s.caster + Vector2(8, 8));
  EXPECT_EQ(wave.flashArgb, SpellFxLayer::waveLookOf(9028)->flash);
  // Each spoke must get further than 16 pixels, one tile, so a wave cut short around its caster's
  // own tile would fail.
  for (const double reach : wave.spokeReach) EXPECT_GT(reach, 16) << "the floor over it stops none of its spokes";
  EXPECT_TRUE(s.fx.effects().empty()) << "nothing of it on the shown floor";
  EXPECT_TRUE(s.projectiles.flights().empty());
}

TEST(SpellsBelow, AMissileFliesOverTheFloorBelowWhenAHoleShowsItsStartOrItsEnd) {
  // Pixel 480 is tile 30, outside the hole. Aim tile (12, 12) has its middle at (200, 200), inside
  // it, and tile (30, 11) at (488, 184), outside. One end in the hole is enough to show the
  // flight.
  const struct {
    const char* what;
    Vector2 caster;
    std::int64_t toX, toY;
    bool shown;
  } cases[] = {{"from a hole out under the floor", {176, 176}, 30, 11, true},
               {"from under the floor into a hole", {480, 480}, 12, 12, true},
               {"wholly under the floor", {480, 480}, 30, 11, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    BelowStage s;
    // Moving the caster after the stage is built works because floorPositionOf reads this field at
    // each call. The ghost keeps the place it was made with.
    s.caster = c.caster;
    EXPECT_EQ(s.cast(9002, c.toX, c.toY), c.shown);
    EXPECT_TRUE(s.projectiles.flights().empty()) << "never on the shown floor's flights";
    EXPECT_TRUE(s.fx.effects().empty());
    if (!c.shown) {
      EXPECT_TRUE(s.below.children().empty());
      continue;
    }
    ASSERT_EQ(s.below.flights().flights().size(), 1u);
    EXPECT_EQ(s.below.flights().flights().front().position, c.caster + Vector2(8, 8));
    // Stepped with the floor's effects, it lands there and bursts.
    for (int i = 0; i < 240 && !s.below.flights().flights().empty(); ++i) s.below.updateTree(1.0 / 60);
    // The loop gives up after 240 steps, four seconds, so a missile that never lands fails here
    // instead of hanging the test. It also stops on the step that empties the flights, before
    // later steps could age the burst away.
    EXPECT_TRUE(s.below.flights().flights().empty()) << "it landed";
    bool burst = false;
    for (const auto& e : s.below.effects()) {
      // The blast belongs in the middle of the aimed tile, give or take a pixel: for tile 12, (12
      // + 0.5) * 16 = 200.
      burst = burst || (e.kind == SpellFxLayer::Kind::burst && std::abs(e.centre.x - (c.toX + 0.5) * 16) < 1 &&
                        std::abs(e.centre.y - (c.toY + 0.5) * 16) < 1);
    }
    EXPECT_TRUE(burst) << "its blast where it landed, on the floor below";
  }
}

TEST(SpellsBelow, WhatStaysOnItsCasterOrIsNotThrownIsNotShownFromBelow) {
  BelowStage s;
  EXPECT_FALSE(s.cast(9005, 11, 11));  // haste, on the caster
  EXPECT_TRUE(s.below.effects().empty());
  EXPECT_TRUE(s.below.children().empty());
  // A wave whose caster and aim both lie under the floor over them.
  s.caster = Vector2(480, 480);
  // Tile (30, 30) has its middle at (488, 488), so neither end is in the hole.
  EXPECT_FALSE(s.cast(9028, 30, 30));
  EXPECT_TRUE(s.below.effects().empty());
}

TEST(SpellsBelow, AMonsterCastOnAFloorSeenBelowFliesThereWhereAHoleShowsIt) {
  // Monster casts carry both ends in world pixels. The last row's points would both lie in the
  // hole, so its floor id alone keeps it hidden.
  const struct {
    const char* what;
    std::int64_t floor;
    Vector2 from, to;
    bool below;
  } cases[] = {{"into the hole", kBelow, {480, 480}, {184, 184}, true},
               {"out of the hole", kBelow, {184, 184}, {480, 184}, true},
               {"wholly under the floor", kBelow, {480, 480}, {520, 480}, false},
               {"on a floor not seen", 55, {184, 184}, {200, 200}, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    BelowStage s;
    s.playback.playMonsterCast(sim::MonsterRangedCastEvent{.spellId = 9002,
                                                           .floorId = c.floor,
                                                           .fromWorldX = c.from.x,
                                                           .fromWorldY = c.from.y,
                                                           .toWorldX = c.to.x,
                                                           .toWorldY = c.to.y});
    EXPECT_TRUE(s.projectiles.flights().empty()) << "never on the shown floor's flights";
    EXPECT_TRUE(s.fx.effects().empty());
    if (!c.below) {
      EXPECT_TRUE(s.below.children().empty());
      continue;
    }
    ASSERT_EQ(s.below.flights().flights().size(), 1u);
    // The flight starts exactly at the event's point, without the half tile added for a caster
    // known by its tile corner.
    EXPECT_EQ(s.below.flights().flights().front().position, c.from);
  }
  // The floor shown keeps its own.
  BelowStage s;
  // The same path as the "out of the hole" row, with only the floor changed, so the floor id alone
  // decides which flights take it.
  s.playback.playMonsterCast(sim::MonsterRangedCastEvent{
      .spellId = 9002, .floorId = kShown, .fromWorldX = 184, .fromWorldY = 184, .toWorldX = 480, .toWorldY = 184});
  EXPECT_EQ(s.projectiles.flights().size(), 1u);
  EXPECT_TRUE(s.below.children().empty());
}

TEST(SpellsBelow, APeerRecordOfAFloorSeenBelowShowsThereAndItsSparksFollowItsFigureThere) {
  BelowStage s;
  // Another player's missile on the floor below, landing in the hole.
  s.playback.playPeerFx(PeerSpellFx{
      .kind = "hmm", .floorId = kBelow, .fromX = 480, .fromY = 480, .toX = 184, .toY = 184, .peerId = "delver"});
  EXPECT_TRUE(s.projectiles.flights().empty());
  ASSERT_EQ(s.below.flights().flights().size(), 1u);
  // Its heal, on its figure under the hole: the sparks are the floor below's.
  s.playback.playPeerFx(PeerSpellFx{
      .kind = "exura", .floorId = kBelow, .fromX = 184, .fromY = 184, .toX = 184, .toY = 184, .peerId = "delver"});
  std::size_t sparks = 0;
  // Counted by type, because the layer's children need not all be sparks.
  for (const auto& child : s.below.children().toList()) sparks += dynamic_cast<ExuraEffect*>(child.get()) != nullptr;
  EXPECT_EQ(sparks, 1u) << "the heal's sparks are kept with the floor below";
  // A probe added outside any record. Had playPeerFx left the manager set to the floor below, the
  // probe would be taken there and gain a parent.
  const auto later = std::make_shared<ExuraEffect>(CreatureHandle{});
  ASSERT_FALSE(s.manager.addFx(later)) << "after the record an effect of no floor is the shown floor's (none here)";
  EXPECT_EQ(later->parent(), nullptr);
  // One whose figure no hole shows plays only its sound.
  s.playback.playPeerFx(PeerSpellFx{
      .kind = "exura", .floorId = kBelow, .fromX = 184, .fromY = 184, .toX = 184, .toY = 184, .peerId = "stranger"});
  sparks = 0;
  for (const auto& child : s.below.children().toList()) sparks += dynamic_cast<ExuraEffect*>(child.get()) != nullptr;
  // Still the one from the delver's heal: no time has been stepped since, and the stranger's
  // record added none.
  EXPECT_EQ(sparks, 1u);
  EXPECT_TRUE(s.fx.effects().empty());
}

}  // namespace
}  // namespace quill::client
