// The action bar's cooldown sweep, icon sizes and tooltips, the touch attack
// button's target snapshot, arranging the touch controls and the bind
// popup's entrance, display-free.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "components/game/creatures/creature.h"
#include "components/game/creatures/creature_sprite.h"
#include "components/game/hud/hotbar_bind_popup.h"
#include "components/game/hud/hotbar_view.h"
#include "components/game/hud/hud_layout_editor.h"
#include "components/game/hud/target_portrait.h"
#include "components/game/hud/touch_hud_layout.h"
#include "imports/creature_catalog.h"
#include "imports/item_catalog.h"
#include "sim/world/headless_actor.h"

namespace quill::client {
namespace {

using engine::Vector2;

constexpr std::int64_t kHealthDraught = 288;
constexpr std::int64_t kHatchet = 342;

void expectNear(Vector2 actual, Vector2 expected, const std::string& what) {
  EXPECT_NEAR(actual.x, expected.x, 1e-9) << what;
  EXPECT_NEAR(actual.y, expected.y, 1e-9) << what;
}

TEST(CooldownSweep, TheWedgeStartsAtTwelveAndRunsClockwiseOverWhatIsLeft) {
  const Vector2 c(50, 40);
  const double r = 20;
  EXPECT_TRUE(cooldownSweepWedge(c, r, 0).empty());
  EXPECT_TRUE(cooldownSweepWedge(c, r, -0.5).empty());
  struct Case {
    double progress;
    Vector2 end;
  };
  for (const Case& k : {Case{0.25, Vector2(70, 40)}, Case{0.5, Vector2(50, 60)}, Case{0.75, Vector2(30, 40)},
                        Case{1.0, Vector2(50, 20)}, Case{3.0, Vector2(50, 20)}}) {
    const auto fan = cooldownSweepWedge(c, r, k.progress);
    ASSERT_GE(fan.size(), 3U) << k.progress;
    const std::string what = "progress " + std::to_string(k.progress);
    expectNear(fan.front(), c, what + ": the fan's hub");
    expectNear(fan[1], Vector2(50, 20), what + ": the wedge starts at 12 o'clock");
    expectNear(fan.back(), k.end, what + ": where the wedge ends");
    // Clockwise on screen: the second rim point lies right of 12 o'clock.
    EXPECT_GT(fan[2].x, c.x) << what;
  }
}

TEST(HotbarIcons, SmallArtDoublesCrisplyAndTheBoxNeverLeavesTheSlot) {
  sim::ItemImport::load();
  ASSERT_TRUE(sim::ItemImport::isLoaded()) << sim::ItemImport::lastError();
  struct Pixels {
    std::int64_t id;
    int expected;
  };
  for (const Pixels& k : {Pixels{9001, 16}, Pixels{9059, 16}, Pixels{9002, 32}, Pixels{9999, 32},
                          Pixels{kHealthDraught, 16}, Pixels{kHatchet, 16}, Pixels{987654321, 32}}) {
    EXPECT_EQ(hotbarIconSourcePixelsForId(k.id), k.expected) << k.id;
  }
  EXPECT_DOUBLE_EQ(hotbarIconInner(20, 6), 8);
  EXPECT_DOUBLE_EQ(hotbarIconInner(20, 12), 1);
  // Unbounded or broken sides draw at 32.
  EXPECT_DOUBLE_EQ(hotbarIconInner(0, 6), 20);
  EXPECT_DOUBLE_EQ(hotbarIconInner(std::nan(""), 6), 20);
  EXPECT_DOUBLE_EQ(hotbarIconDrawnSide(40, 16), 32);
  EXPECT_DOUBLE_EQ(hotbarIconDrawnSide(50, 16), 48);
  EXPECT_DOUBLE_EQ(hotbarIconDrawnSide(40, 32), 32);
  EXPECT_DOUBLE_EQ(hotbarIconDrawnSide(10, 16), 10);
}

TEST(HotbarIcons, ConjureSummonStandsForTheCapturedCreatureOnlyOnceOneIsCaptured) {
  sim::CreatureImport::load();
  ASSERT_TRUE(sim::CreatureImport::isLoaded()) << sim::CreatureImport::lastError();
  std::int64_t drawn = 0;
  for (const auto& [id, data] : sim::CreatureImport::creatures()) {
    if (drawn == 0 && !CreatureLook::forCreature(id).strip.empty()) drawn = id;
  }
  ASSERT_NE(drawn, 0) << "no creature of the catalog has a strip";
  sim::HeadlessActor hero{"local", 100, 0, 0};
  EXPECT_FALSE(hotbarSlotViewOf(9059, &hero).summonCreatureId) << "nothing is captured yet";
  hero.capturedSummonCreatureId = drawn;
  EXPECT_EQ(hotbarSlotViewOf(9059, &hero).summonCreatureId, drawn);
  EXPECT_EQ(hotbarSlotViewOf(9059, &hero).sourcePixels, 16);
  // Another spell never borrows it, nor does a creature the catalog lacks.
  EXPECT_FALSE(hotbarSlotViewOf(9001, &hero).summonCreatureId);
  hero.capturedSummonCreatureId = 987654321;
  EXPECT_FALSE(hotbarSlotViewOf(9059, &hero).summonCreatureId);
}

HotbarSlotView spellSlot() {
  HotbarSlotView s;
  s.keyLabel = "3";
  s.entryId = 9002;
  s.spell = true;
  s.name = "Heavy Magic Missile";
  s.description = "Strike a target.";
  s.usable = true;
  s.needsTarget = true;
  return s;
}

TEST(HotbarTooltip, EachSlotSaysItsKeyAndWhatATapDoesOrWhyItCannot) {
  HotbarSlotView empty;
  empty.keyLabel = "0";
  EXPECT_EQ(hotbarSlotTooltip(empty, {}), "Empty slot (0)\nTap to select, bind from inventory");

  const std::string head = "Heavy Magic Missile (3)\nStrike a target.";
  struct Case {
    const char* what;
    HotbarSlotView slot;
    HotbarTooltipState state;
    std::string expected;
  };
  std::vector<Case> cases;
  {
    HotbarSlotView s = spellSlot();
    cases.push_back({"ready with a target", s, {.hasTarget = true}, head + "\nTap to cast, hold to repeat"});
    cases.push_back({"no target", s, {}, head + "\nNo target"});
    cases.push_back({"armed", s, {.armedSpell = 9002}, head + "\nTap to cancel\nSelect target or tap ground to fire"});
    s.heavyMissile = true;
    cases.push_back({"a heavy missile aims without a target", s, {}, head + "\nTap to aim"});
    s.usable = false;
    cases.push_back({"short of mana", s, {.hasTarget = true}, head + "\nNot enough mana"});
    s.usable = true;
    s.cooldownSeconds = 1.25;
    cases.push_back({"cooling", s, {.hasTarget = true}, head + "\nCooldown 1.2s"});
  }
  HotbarSlotView unknown = spellSlot();
  unknown.known = false;
  unknown.name = "Unknown spell";
  unknown.description.clear();
  cases.push_back({"a spell the catalog lacks", unknown, {}, "Unknown spell (3)"});
  HotbarSlotView item;
  item.keyLabel = "5";
  item.entryId = kHatchet;
  item.name = "Hatchet";
  item.count = 0;
  cases.push_back({"gone from the bag", item, {}, "Hatchet (5)\nNone owned"});
  item.equipped = true;
  cases.push_back({"only worn", item, {}, "Hatchet (5)\nEquipped"});
  item.equipped = false;
  item.count = 3;
  cases.push_back({"carried", item, {}, "Hatchet (5)\n3 in bag \u2014 tap to use"});
  for (const Case& k : cases) EXPECT_EQ(hotbarSlotTooltip(k.slot, k.state), k.expected) << k.what;

  EXPECT_EQ(potionKeyTooltip(sim::PotionCarryKind::health), "Health potion (R)");
  EXPECT_EQ(potionKeyTooltip(sim::PotionCarryKind::mana), "Mana potion (E)");
  EXPECT_EQ(pullLootTooltip(), "Pull loot within 3 squares (Q). Hold 1s for filter.");
}

Creature creatureOf(CreatureKind kind, std::int64_t hp, std::int64_t maxHp, bool alive = true) {
  return Creature(CreatureSnapshot{.netId = 7,
                                   .kind = kind,
                                   .creatureId = 31,
                                   .name = "Mossback",
                                   .hp = hp,
                                   .maxHp = maxHp,
                                   .alive = alive,
                                   .peerId = kind == CreatureKind::remotePlayer ? "chr-ines" : ""});
}

TEST(TargetPortrait, NoPortraitForNoTargetADeadOneOrOneWithoutHealth) {
  EXPECT_FALSE(TargetPortraitSnapshot::resolve(nullptr, {}));
  const Creature dead = creatureOf(CreatureKind::monster, 10, 20, false);
  EXPECT_FALSE(TargetPortraitSnapshot::resolve(&dead, {}));
  const Creature spent = creatureOf(CreatureKind::monster, 0, 20);
  EXPECT_FALSE(TargetPortraitSnapshot::resolve(&spent, {}));
  const Creature monster = creatureOf(CreatureKind::monster, 15, 20);
  const auto shown = TargetPortraitSnapshot::resolve(&monster, {});
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->spec, TargetPortraitSpec(CreatureTargetPortrait{.creatureId = 31}));
  EXPECT_DOUBLE_EQ(shown->healthFraction, 0.75);
  const Creature noMaximum = creatureOf(CreatureKind::monster, 5, 0);
  ASSERT_TRUE(TargetPortraitSnapshot::resolve(&noMaximum, {}));
  EXPECT_DOUBLE_EQ(TargetPortraitSnapshot::resolve(&noMaximum, {})->healthFraction, 0);
  // An NPC is shown by its creature animation.
  const Creature npc = creatureOf(CreatureKind::npc, 5, 5);
  EXPECT_TRUE(std::holds_alternative<CreatureTargetPortrait>(TargetPortraitSnapshot::resolve(&npc, {})->spec));
}

TEST(TargetPortrait, AnotherPlayerWearsItsLookOnceKnownAndItsFiguresHealthUntilThen) {
  const Creature player = creatureOf(CreatureKind::remotePlayer, 30, 60);
  // No figure yet: the plain warrior look with the figure's own health.
  const auto plain = TargetPortraitSnapshot::resolve(&player, [](const std::string&) { return std::nullopt; });
  ASSERT_TRUE(plain);
  const auto& plainSpec = std::get<PlayerTargetPortrait>(plain->spec);
  EXPECT_EQ(plainSpec.appearance.bodyId, "warrior");
  EXPECT_EQ(plainSpec.appearance.faceId, "warrior");
  EXPECT_EQ(plainSpec.appearance.hairId, "warrior");
  EXPECT_FALSE(plainSpec.weaponItemId);
  EXPECT_DOUBLE_EQ(plain->healthFraction, 0.5);

  sim::CharacterPieceAppearance look;
  look.bodyId = "ranger";
  std::string asked;
  const auto known = TargetPortraitSnapshot::resolve(&player, [&](const std::string& peer) {
    asked = peer;
    return std::optional<RemotePlayerLook>(
        RemotePlayerLook{.appearance = look, .weaponItemId = 342, .hp = 45, .maxHp = 60});
  });
  EXPECT_EQ(asked, "chr-ines");
  ASSERT_TRUE(known);
  EXPECT_EQ(std::get<PlayerTargetPortrait>(known->spec).appearance.bodyId, "ranger");
  EXPECT_EQ(std::get<PlayerTargetPortrait>(known->spec).weaponItemId, 342);
  EXPECT_DOUBLE_EQ(known->healthFraction, 0.75);
  EXPECT_FALSE(*known == *plain);

  // A look reporting no maximum keeps the figure's own health; a look-up
  // that fails is no look at all.
  const auto zero = TargetPortraitSnapshot::resolve(&player, [&](const std::string&) {
    return std::optional<RemotePlayerLook>(RemotePlayerLook{.appearance = look, .hp = 1, .maxHp = 0});
  });
  EXPECT_DOUBLE_EQ(zero->healthFraction, 0.5);
  const auto failed = TargetPortraitSnapshot::resolve(
      &player, [](const std::string&) -> std::optional<RemotePlayerLook> { throw std::runtime_error("gone"); });
  ASSERT_TRUE(failed);
  EXPECT_EQ(*failed, *plain);
}

TEST(TargetPortrait, HealthCountsInFiftiethsRoundedUp) {
  const auto at = [](double fraction) {
    return TargetPortraitSnapshot{.spec = CreatureTargetPortrait{.creatureId = 31}, .healthFraction = fraction};
  };
  EXPECT_EQ(at(1.0), at(0.985));
  EXPECT_EQ(at(1.0).hash(), at(0.985).hash());
  EXPECT_FALSE(at(1.0) == at(0.98));
  EXPECT_EQ(at(0.98).healthFiftieths(), 49);
  EXPECT_EQ(at(0.0).healthFiftieths(), 0);
  EXPECT_EQ(at(0.001).healthFiftieths(), 1);
  // Another creature at the same health is another portrait.
  TargetPortraitSnapshot other = at(1.0);
  other.spec = CreatureTargetPortrait{.creatureId = 32};
  EXPECT_FALSE(other == at(1.0));
}

TEST(HudLayoutEditing, TheSwitchTellsItsListenersOfChangesOnly) {
  HudLayoutEditing& flag = HudLayoutEditing::instance();
  ASSERT_FALSE(flag.value());
  std::vector<bool> told;
  const int id = flag.listen([&](bool on) { told.push_back(on); });
  flag.set(true);
  flag.set(true);
  flag.set(false);
  flag.unlisten(id);
  flag.set(true);
  flag.set(false);
  EXPECT_EQ(told, (std::vector<bool>{true, false}));
}

TEST(HudLayoutEditing, ASessionDragsPerOrientationResetsOneAndStoresOnlyAChange) {
  const auto tall = HudLayoutGeometry::compute(SafeInsets{}, Vector2(600, 960), true, 282, 1);
  const auto wide = HudLayoutGeometry::compute(SafeInsets{}, Vector2(1280, 720), true, 282, 1);
  HudLayoutOffsets saved = HudLayoutOffsets().withOffset(HudControl::actions, HudOffset{-30, 0}, false);
  HudLayoutEditSession session(saved);
  EXPECT_FALSE(session.toStore()) << "nothing changed yet";
  session.drag(tall, HudControl::walk, HudOffset{60, -80});
  EXPECT_EQ(session.working().of(HudControl::walk, true), (HudOffset{60, -80}));
  EXPECT_EQ(session.working().of(HudControl::actions, false), (HudOffset{-30, 0})) << "landscape moved";
  // The walk control keeps to the left half, however far it is dragged.
  session.drag(tall, HudControl::walk, HudOffset{5000, 0});
  EXPECT_LE(tall.rect(HudControl::walk, session.working().of(HudControl::walk, true)).right, 300);
  ASSERT_TRUE(session.toStore());
  session.reset(true);
  EXPECT_TRUE(session.working().of(HudControl::walk, true).isZero());
  EXPECT_EQ(session.working().of(HudControl::actions, false), (HudOffset{-30, 0}));
  EXPECT_FALSE(session.toStore()) << "back home is no change";
  // Dragged back exactly home, the entry is gone from what is stored.
  session.drag(wide, HudControl::actions, HudOffset{30, 0});
  ASSERT_TRUE(session.toStore());
  EXPECT_TRUE(session.toStore()->empty());
}

TEST(HotbarBindPopupEntrance, TheCardFadesInAndGrowsOverAnEaseOutCubic) {
  const auto start = HotbarBindPopupEntrance::at(0);
  EXPECT_DOUBLE_EQ(start.opacity, 0);
  EXPECT_DOUBLE_EQ(start.scale, 0.96);
  const auto half = HotbarBindPopupEntrance::at(HotbarBindPopupEntrance::kSeconds / 2);
  EXPECT_DOUBLE_EQ(half.opacity, 0.875);
  EXPECT_DOUBLE_EQ(half.scale, 0.96 + 0.04 * 0.875);
  for (const double t : {HotbarBindPopupEntrance::kSeconds, 5.0}) {
    EXPECT_DOUBLE_EQ(HotbarBindPopupEntrance::at(t).opacity, 1);
    EXPECT_DOUBLE_EQ(HotbarBindPopupEntrance::at(t).scale, 1);
  }
}

}  // namespace
}  // namespace quill::client
