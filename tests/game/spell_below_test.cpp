// Spells cast on a floor seen below: what is thrown or sent out there shows
// through the holes of the shown floor, over that floor's own effects.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "components/game/creatures/projectile_layer.h"
#include "components/game/world/spell_playback.h"
#include "sim/protocol/messages_combat.h"

namespace quill::client {
namespace {

using engine::Vector2;

constexpr std::int64_t kShown = 100;
constexpr std::int64_t kBelow = 99;

// The shown floor with a hole over tiles (10..13, 10..13) of the floor below,
// where the caster stands on tile (11, 11).
struct BelowStage {
  ProjectileLayer projectiles;
  SpellFxLayer fx;
  SpellFxLayer below;
  engine::Rect hole = engine::Rect::fromLTWH(160, 160, 64, 64);
  Vector2 caster{176, 176};
  SpellPlayback playback{
      projectiles, fx,
      SpellPlayback::Ports{
          .shownFloor = [] { return kShown; },
          .floorPositionOf = [this](const std::string& id, std::int64_t floor) -> std::optional<Vector2> {
            if (id != "delver" || floor != kBelow) return std::nullopt;
            return caster;
          },
          .floorBelowFx = [this](std::int64_t floor, Vector2 at) -> SpellFxLayer* {
            const bool open = at.x >= hole.left && at.x < hole.right && at.y >= hole.top && at.y < hole.bottom;
            return floor == kBelow && open ? &below : nullptr;
          }}};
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
  for (const double reach : wave.spokeReach) EXPECT_GT(reach, 16) << "the floor over it stops none of its spokes";
  EXPECT_TRUE(s.fx.effects().empty()) << "nothing of it on the shown floor";
  EXPECT_TRUE(s.projectiles.flights().empty());
}

TEST(SpellsBelow, AMissileFliesOverTheFloorBelowWhenAHoleShowsItsStartOrItsEnd) {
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
    EXPECT_TRUE(s.below.flights().flights().empty()) << "it landed";
    bool burst = false;
    for (const auto& e : s.below.effects()) {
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
  EXPECT_FALSE(s.cast(9028, 30, 30));
  EXPECT_TRUE(s.below.effects().empty());
}

}  // namespace
}  // namespace quill::client
