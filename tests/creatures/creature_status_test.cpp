/*
 * Checks what a creature shows and suffers beyond its place in the world: stuns and other timed
 * statuses, the marks painted for them, banners over its head, and steps sent by the authority.
 * Hit reports and authority records go in, and the timers and flags read back show how they were
 * shortened, capped, refused or ended. Drawing is checked through a recording canvas, whose list
 * of commands is searched by operation and colour. Other cases settle who counts as the attacker,
 * whom a revive aims at, and when a stun earns protection. The motion cases feed snapshots one
 * step at a time and watch the position over small updates.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "components/game/creatures/authoritative_statuses.h"
#include "components/game/creatures/creature.h"
#include "components/game/creatures/creature_hud_overlay.h"
#include "components/game/creatures/creature_manager.h"
#include "components/game/creatures/creature_sprite.h"
#include "components/game/creatures/status_effect_painter.h"
#include "engine/rendering/recording_canvas.h"
#include "sim/protocol/messages_combat.h"

namespace quill::client {
namespace {

using engine::RecordingCanvas;

// Stands at pixel 32, 48 with full life. The drawing cases measure from that y of 48 when they ask
// whether something lies above the head.
CreatureSnapshot wolf() {
  return CreatureSnapshot{
      .netId = 7, .kind = CreatureKind::monster, .name = "Wolf", .x = 32, .y = 48, .hp = 20, .maxHp = 20};
}

// Half of 2 seconds is 1. A passive of 100 or 150 percent would leave nothing, so 0.1 remains. The
// floor never lengthens a stun: 0.05 with no passive stays 0.05. A negative passive counts as
// none, so 3 stays 3.
TEST(StunDuration, PassivesShortenButNeverBelowATenthOfASecond) {
  struct Case {
    double passive, seconds, expected;
  };
  const Case cases[] = {{50, 2, 1}, {100, 2, 0.1}, {0, 0.05, 0.05}, {150, 4, 0.1}, {-20, 3, 3}};
  for (const Case& c : cases) {
    Creature hero(wolf());
    hero.setPassiveStunReductionPercent(c.passive);
    hero.applyStun(c.seconds);
    EXPECT_DOUBLE_EQ(hero.statuses().stunTimer(), c.expected) << c.passive << "% of " << c.seconds;
  }
}

// The world's report is already shortened by the monster's resistance: the
// copy takes it whole, and a freeze after it ends the confusion.
TEST(StunDuration, AReportedConfusionIsTakenWholeAndAFreezeEndsIt) {
  Creature c(wolf());
  c.applyConfusionStun(4);
  EXPECT_DOUBLE_EQ(c.statuses().stunTimer(), 4);
  EXPECT_TRUE(c.statuses().isConfused());
  c.applyFreeze(4);
  // Freeze and confusion share the stun timer and differ only in their flags, which is why one has
  // to clear the other's.
  EXPECT_DOUBLE_EQ(c.statuses().stunTimer(), 4);
  EXPECT_TRUE(c.statuses().isFrozen());
  EXPECT_FALSE(c.statuses().isConfused());
}

// The report comes first, then what the creature should hold afterwards. The stun column also
// covers freeze and confusion, which run on the same timer, and a factor of 0.85 is what a
// creature shows when no hit gave another.
struct HitCase {
  const char* name;
  std::optional<std::string> kind;
  double seconds, slowSeconds, slowFactor;
  double stun;
  bool frozen, confused;
  double slow, factor, snare, bleed, burn;
};

// The kind picks the status, but a slow can come along with a stun or with no kind at all, taken
// from its own seconds and factor. A plain slow and the ice shard use the status seconds instead.
// A stun of 0.05 is dropped, one of 45 is held at 30, and an unknown kind changes nothing.
TEST(CrowdControlFromHit, EachKindBecomesItsLocalStatus) {
  const HitCase cases[] = {
      {"stun", "stun", 2, 0, 0, 2, false, false, 0, 0.85, 0, 0, 0},
      {"too short to show", "stun", 0.05, 0, 0, 0, false, false, 0, 0.85, 0, 0, 0},
      {"capped at thirty seconds", "stun", 45, 0, 0, 30, false, false, 0, 0.85, 0, 0, 0},
      {"a stun that carries a slow", "stun", 1, 2, 0.5, 1, false, false, 2, 0.5, 0, 0, 0},
      {"freeze", "freeze", 3, 0, 0, 3, true, false, 0, 0.85, 0, 0, 0},
      {"confusion", "confusion", 2, 0, 0, 2, false, true, 0, 0.85, 0, 0, 0},
      {"slow without a factor", "slow", 2, 0, 0, 0, false, false, 2, 0.85, 0, 0, 0},
      {"slow with its factor", "slow", 2, 0, 0.4, 0, false, false, 2, 0.4, 0, 0, 0},
      {"ice shard slows by the status seconds", "shard_ice_slow", 3, 0, 0.6, 0, false, false, 3, 0.6, 0, 0, 0},
      {"a hit without a kind still slows", std::nullopt, 0, 1.5, 0.7, 0, false, false, 1.5, 0.7, 0, 0, 0},
      {"snare", "snare", 2.5, 0, 0, 0, false, false, 0, 0.85, 2.5, 0, 0},
      {"bleeding", "bleeding", 6, 0, 0, 0, false, false, 0, 0.85, 0, 6, 0},
      {"burning", "burning", 4, 0, 0, 0, false, false, 0, 0.85, 0, 0, 4},
      {"an unknown kind", "damage_over_time", 5, 0, 0, 0, false, false, 0, 0.85, 0, 0, 0},
  };
  for (const HitCase& h : cases) {
    // A new creature for each row, so that no status of one row carries over into the next.
    Creature c(wolf());
    applyCrowdControlFromHit(c, HitStatusReport{h.kind, h.seconds, h.slowSeconds, h.slowFactor});
    const CreatureStatuses& s = c.statuses();
    EXPECT_DOUBLE_EQ(s.stunTimer(), h.stun) << h.name;
    EXPECT_EQ(s.isFrozen(), h.frozen) << h.name;
    EXPECT_EQ(s.isConfused(), h.confused) << h.name;
    EXPECT_DOUBLE_EQ(s.slowTimer(), h.slow) << h.name;
    EXPECT_NEAR(s.slowFactor(), h.factor, 1e-9) << h.name;
    EXPECT_DOUBLE_EQ(s.snareTimer(), h.snare) << h.name;
    EXPECT_DOUBLE_EQ(s.bleedTimer(), h.bleed) << h.name;
    EXPECT_DOUBLE_EQ(s.burnTimer(), h.burn) << h.name;
  }
}

// A hit report comes from outside, so its numbers are checked before they reach a timer. Death is
// a reason to refuse even a proper report.
TEST(CrowdControlFromHit, ADeadCreatureTakesNoStatusAndAPeersNonsenseIsRefused) {
  Creature dead(wolf());
  dead.beginDeath();
  applyCrowdControlFromHit(dead, HitStatusReport{"stun", 3, 0, 0});
  EXPECT_FALSE(dead.statuses().any());

  Creature c(wolf());
  // Any ordered comparison with NaN is false, so a check that only asks whether the value is too
  // small would let it through. An infinite timer would never count down to its end.
  applyCrowdControlFromHit(c, HitStatusReport{"stun", std::numeric_limits<double>::quiet_NaN(), 0, 0});
  applyCrowdControlFromHit(c, HitStatusReport{"burning", std::numeric_limits<double>::infinity(), 0, 0});
  applyCrowdControlFromHit(c, HitStatusReport{"slow", 2, 0, -3});
  EXPECT_FALSE(c.statuses().isStunned());
  EXPECT_DOUBLE_EQ(c.statuses().burnTimer(), 0);
  EXPECT_DOUBLE_EQ(c.statuses().slowFactor(), 0.85) << "a factor not above zero takes the default";
}

// All timers run side by side. After 0.6 the snare of 0.5 is over and 0.4 of the freeze is left.
// After 1.1 the freeze has ended and taken its flag with it, and 0.9 of the burning is left, which
// the last second uses up.
TEST(CreatureStatuses, CountDownAndEndWithTheirFlags) {
  Creature c(wolf());
  c.applyFreeze(1);
  c.applySnare(0.5);
  c.applyBurning(2);
  c.update(0.6);
  EXPECT_TRUE(c.statuses().isFrozen());
  EXPECT_FALSE(c.statuses().isSnared());
  c.update(0.5);
  EXPECT_FALSE(c.statuses().isStunned());
  EXPECT_FALSE(c.statuses().isFrozen());
  EXPECT_TRUE(c.statuses().isBurning());
  c.update(1);
  EXPECT_FALSE(c.statuses().any());
}

TEST(CreatureStatuses, TheAuthoritysRecordEndsWhatItNoLongerHoldsAndStartsWhatWasMissed) {
  Creature c(wolf());
  c.applyStun(5);
  c.applyBleeding(5);
  // The record is complete, so a status missing from it is over: the stun and the bleeding end at
  // once, long before their five seconds. The snare and the burning were not known here and start
  // with the record's times.
  c.reconcileStatuses(AuthorityStatuses{.snare = 1, .burning = 2});
  EXPECT_FALSE(c.statuses().isStunned());
  EXPECT_FALSE(c.statuses().isBleeding());
  EXPECT_DOUBLE_EQ(c.statuses().burnTimer(), 2);
  EXPECT_DOUBLE_EQ(c.statuses().snareTimer(), 1);
  // A running timer keeps its own count rather than the record's every frame.
  c.update(0.5);
  // The record still says 2 but the local count of 1.5 stands. Taking the record's figure again
  // each time would hold the timer up as long as the same record kept coming.
  c.reconcileStatuses(AuthorityStatuses{.snare = 1, .burning = 2});
  EXPECT_DOUBLE_EQ(c.statuses().burnTimer(), 1.5);
  // The confused flag travels with the stun time, so this starts a confusion and not a plain stun.
  c.reconcileStatuses(AuthorityStatuses{.stun = 2, .confused = true});
  EXPECT_TRUE(c.statuses().isConfused());
}

TEST(AuthoritativeStatuses, StunProtectionComesOnlyFromAPlayersStunOfTheLocalHero) {
  const auto event = [](std::string actor, std::int64_t sourceEntity, std::optional<std::string> sourceActor,
                        std::optional<std::string> kind, double seconds) {
    sim::ActorDamagedEvent e;
    e.actorId = std::move(actor);
    e.sourceEntityId = sourceEntity;
    e.sourceActorId = std::move(sourceActor);
    e.statusKind = std::move(kind);
    e.statusSeconds = seconds;
    return e;
  };
  EXPECT_TRUE(shouldApplyStunProtectionFromActorDamage(event("p1", 0, "p2", "stun", 3), "p1"));
  EXPECT_TRUE(shouldApplyStunProtectionFromActorDamage(event("p1", 0, "p2", "freeze", 0.1), "p1"));
  EXPECT_TRUE(shouldApplyStunProtectionFromActorDamage(event("p1", 0, "p2", "confusion", 1), "p1"));
  // A source entity other than 0 settles it, even though an actor is named as well.
  EXPECT_FALSE(shouldApplyStunProtectionFromActorDamage(event("p1", 12, "p2", "stun", 3), "p1")) << "a monster";
  EXPECT_FALSE(shouldApplyStunProtectionFromActorDamage(event("p1", 0, "", "stun", 3), "p1"));
  EXPECT_FALSE(shouldApplyStunProtectionFromActorDamage(event("p1", 0, "p2", "stun", 0.05), "p1"));
  EXPECT_FALSE(shouldApplyStunProtectionFromActorDamage(event("p1", 0, "p2", "slow", 3), "p1"));
  EXPECT_FALSE(shouldApplyStunProtectionFromActorDamage(event("p3", 0, "p2", "stun", 3), "p1"));
  // Two empty ids are equal, but they name nobody and must not count as a match.
  EXPECT_FALSE(shouldApplyMmoStunProtection("", ""));
  // Four seconds are added to the length of the stun: 3 gives 7. A negative length counts as 0 and
  // gives 4, and 40 would give 44 but is held at 30.
  EXPECT_DOUBLE_EQ(stunProtectionArmSeconds(3), 7);
  EXPECT_DOUBLE_EQ(stunProtectionArmSeconds(40), 30);
  EXPECT_DOUBLE_EQ(stunProtectionArmSeconds(-2), 4);
}

// Compares the whole colour with its alpha, so a faded mark is not counted here.
int countPolygons(const RecordingCanvas& canvas, std::uint32_t argb) {
  return static_cast<int>(std::count_if(canvas.commands().begin(), canvas.commands().end(), [&](const auto& cmd) {
    return cmd.op == RecordingCanvas::Op::drawPolygon && cmd.paint.color.toArgb32() == argb;
  }));
}

// Marks fade with their status, so only the colour is compared, not its alpha.
int countOf(const RecordingCanvas& canvas, RecordingCanvas::Op op, std::uint32_t argb) {
  return static_cast<int>(std::count_if(canvas.commands().begin(), canvas.commands().end(), [&](const auto& cmd) {
    return cmd.op == op && (cmd.paint.color.toArgb32() & 0xFFFFFFu) == (argb & 0xFFFFFFu);
  }));
}

// srcATop paints only where something is already drawn, so such a rectangle colours the body
// without filling the space around it. That blend mode is what tells a tint from other rectangles.
bool tinted(const RecordingCanvas& canvas) {
  return std::any_of(canvas.commands().begin(), canvas.commands().end(), [](const auto& cmd) {
    return cmd.op == RecordingCanvas::Op::drawRect && cmd.paint.blendMode == engine::BlendMode::srcATop;
  });
}

// Each status is known by one pair of operation and colour. Freeze and stun tint the body too.
// Confusion runs on the stun timer but must show neither the tint nor the stars.
TEST(StatusMarks, EachStatusDrawsItsMarkOnTheBodyAndStopsWhenItEnds) {
  using Op = RecordingCanvas::Op;
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*apply)(Creature&);
    Op op;
    std::uint32_t argb;
    bool tint;
  };
  const Case cases[] = {
      {"freeze", [](Creature& c) { c.applyFreeze(2); }, Op::drawPolygon, StatusMarkColors::kIce, true},
      {"stun", [](Creature& c) { c.applyStun(2); }, Op::drawPolygon, StatusMarkColors::kStar, true},
      {"confusion", [](Creature& c) { c.applyConfusionStun(2); }, Op::drawCircle, StatusMarkColors::kConfusion, false},
      {"burning", [](Creature& c) { c.applyBurning(2); }, Op::drawPolygon, StatusMarkColors::kFlame, false},
      {"bleeding", [](Creature& c) { c.applyBleeding(2); }, Op::drawCircle, StatusMarkColors::kBlood, false},
      {"snare", [](Creature& c) { c.applySnare(2); }, Op::drawLine, StatusMarkColors::kRoot, false},
      {"slow", [](Creature& c) { c.applySlow(2); }, Op::drawCircle, StatusMarkColors::kSlow, false},
  };
  for (const Case& k : cases) {
    Creature c(wolf());
    k.apply(c);
    CreatureLook look;
    RecordingCanvas during;
    CreatureSprite::paintCreature(during, c, look);
    // Asks only for at least one mark, so the number drawn for each status may change without
    // breaking the case.
    EXPECT_GT(countOf(during, k.op, k.argb), 0) << k.name;
    EXPECT_EQ(tinted(during), k.tint) << k.name;
    // The statuses last 2 seconds, so 2.5 takes each one past its end before the second painting.
    c.update(2.5);
    RecordingCanvas after;
    CreatureSprite::paintCreature(after, c, look);
    EXPECT_EQ(countOf(after, k.op, k.argb), 0) << k.name << " after it ended";
    EXPECT_FALSE(tinted(after)) << k.name << " after it ended";
  }
}

TEST(StatusMarks, StarsCircleAStunnedHeadAboveATallBody) {
  Creature c(wolf());
  c.applyStun(1);
  RecordingCanvas canvas;
  StatusEffectPainter::paintOver(canvas, c.statuses(), c.position(), 16);
  // The stars are counted with their alpha, so right after the stun begins they must be drawn in
  // the full colour.
  ASSERT_EQ(countPolygons(canvas, StatusMarkColors::kStar), 3);
  for (const auto& cmd : canvas.commands()) {
    // Y grows downwards, so a smaller value is higher up. With the wolf at 48, each corner has to
    // lie above 36.
    for (const engine::Vector2& p : cmd.points) EXPECT_LT(p.y, c.position().y - 12) << "over the head";
  }
}

}  // namespace
}  // namespace quill::client

namespace quill::client {
namespace {

// A creature holds one banner at a time. A new text takes the place of the old one and is not
// queued behind it, while an empty text leaves the old one standing.
TEST(CreatureBanner, TheNewestReplacesTheShownOneIsCutWholeAndFades) {
  Creature c(wolf());
  c.showBanner("Inventory full");
  c.showBanner("Too far away");
  ASSERT_TRUE(c.banner());
  EXPECT_EQ(c.banner()->text, "Too far away");
  // 40 two-byte letters: cut at 64 bytes, between letters.
  std::string longText;
  for (int i = 0; i < 40; ++i) longText += "\xC3\xA9";
  c.showBanner(longText);
  // The 40 letters are 80 bytes, and 64 bytes hold exactly 32 of them.
  EXPECT_EQ(c.banner()->text.size(), 64u);
  EXPECT_EQ(c.banner()->text, longText.substr(0, 64));
  c.showBanner("");
  EXPECT_EQ(c.banner()->text.size(), 64u) << "an empty text shows nothing new";
  // The fade has begun by 1.8 seconds, and at 2.1 in all the banner is gone.
  c.update(1.8);
  EXPECT_LT(c.banner()->opacity(), 1);
  c.update(0.3);
  EXPECT_FALSE(c.banner());
}

// The text carries markup on purpose. It has to reach the canvas letter for letter, since a banner
// that read the tags would drop or style them.
TEST(CreatureBanner, IsDrawnOverTheActorAsPlainText) {
  CreatureManager manager;
  auto c = manager.upsert(wolf());
  c->showBanner("<i>Not</i> ready");
  CreatureHudOverlay hud(manager, [] { return engine::Rect::fromLTRB(0, 0, 640, 360); });
  RecordingCanvas canvas;
  hud.render(canvas);
  int shown = 0;
  for (const auto& cmd : canvas.commands()) {
    if (cmd.op != RecordingCanvas::Op::drawText || cmd.text != "<i>Not</i> ready") continue;
    ++shown;
    ASSERT_FALSE(cmd.points.empty());
    // The recorded point is in the text's own coordinates. The command's matrix has to be applied
    // before it can be compared with the creature's place.
    EXPECT_LT(cmd.matrix.map(cmd.points[0]).y, c->position().y) << "over the head";
  }
  EXPECT_EQ(shown, 5) << "four outline copies and the fill";
}

}  // namespace
}  // namespace quill::client

namespace quill::client {
namespace {

// The source is tried in a fixed order. Entity 12 is known and wins even with "p2" beside it.
// Entity 13 is unknown, so "p2" is used. With "p9", an empty id or none at all, the hero is left.
TEST(AuthoritativeDamage, TheAttackerIsTheKnownMonsterElseTheShownPlayerElseTheHero) {
  Creature monster(CreatureSnapshot{.netId = 12, .kind = CreatureKind::monster});
  Creature player(CreatureSnapshot{.netId = -1'000'000, .kind = CreatureKind::remotePlayer, .peerId = "p2"});
  Creature hero(CreatureSnapshot{.netId = -1, .kind = CreatureKind::hero});
  const MonsterLookup monsters = [&](std::int64_t id) { return id == 12 ? &monster : nullptr; };
  const RemotePlayerLookup players = [&](const std::string& id) { return id == "p2" ? &player : nullptr; };
  struct Case {
    std::int64_t sourceEntityId;
    std::optional<std::string> sourceActorId;
    const Creature* expected;
  };
  for (const Case& c :
       {Case{12, std::nullopt, &monster}, Case{12, "p2", &monster}, Case{13, "p2", &player}, Case{0, "p2", &player},
        Case{13, "p9", &hero}, Case{0, "", &hero}, Case{0, std::nullopt, &hero}}) {
    sim::ActorDamagedEvent e;
    e.sourceEntityId = c.sourceEntityId;
    e.sourceActorId = c.sourceActorId;
    EXPECT_EQ(resolveActorDamageAttacker(e, monsters, players, &hero), c.expected)
        << c.sourceEntityId << " " << c.sourceActorId.value_or("-");
  }
  // The entity names the monster, but without a lookup it cannot be found, and missing lookups
  // must be passed over, not called.
  sim::ActorDamagedEvent unknown;
  unknown.sourceEntityId = 12;
  EXPECT_EQ(resolveActorDamageAttacker(unknown, nullptr, nullptr, &hero), &hero) << "no lookups, the hero";
}

// The id depends on the kind of creature: a remote player gives its own peer id, and the hero
// gives the local id passed in. A monster gives none, and an empty id becomes no target instead of
// an empty string.
TEST(AuthoritativeDamage, AReviveAimsAtAnotherPlayerOrTheHeroAndNeverAtAnEmptyId) {
  const Creature player(CreatureSnapshot{.netId = -1'000'000, .kind = CreatureKind::remotePlayer, .peerId = "p2"});
  const Creature nameless(CreatureSnapshot{.netId = -1'000'001, .kind = CreatureKind::remotePlayer});
  const Creature hero(CreatureSnapshot{.netId = -1, .kind = CreatureKind::hero});
  const Creature monster(CreatureSnapshot{.netId = 5, .kind = CreatureKind::monster});
  EXPECT_EQ(reviveTargetActorIdFrom(player, "local"), "p2");
  EXPECT_EQ(reviveTargetActorIdFrom(nameless, "local"), std::nullopt);
  EXPECT_EQ(reviveTargetActorIdFrom(hero, "local"), "local");
  EXPECT_EQ(reviveTargetActorIdFrom(hero, ""), std::nullopt);
  EXPECT_EQ(reviveTargetActorIdFrom(monster, "local"), std::nullopt);
}

}  // namespace
}  // namespace quill::client

namespace quill::client {
namespace {

// The speed of 64 pixels a second is what the timings below rest on: one tile of 16 takes a
// quarter of a second.
CreatureSnapshot walkerAt(double x, double y) {
  return CreatureSnapshot{.netId = 40, .kind = CreatureKind::monster, .floorId = 2, .x = x, .y = y, .speed = 64};
}

void run(Creature& c, double seconds) {
  for (double t = 0; t < seconds; t += 1.0 / 60) c.update(1.0 / 60);
}

// The motion buffer does not exist until a snapshot brings a step. From then on it moves the
// creature, and target already names the end of the step while position is still on its way.
TEST(AuthoritativeMotion, AStepOfTheAuthorityPlaysThroughTheBufferAtItsSpeed) {
  Creature c(walkerAt(32, 32));
  EXPECT_FALSE(c.hasAuthoritativeMotion());
  c.applySnapshot(walkerAt(48, 32));
  ASSERT_TRUE(c.hasAuthoritativeMotion()) << "made on the first step";
  EXPECT_TRUE(c.moving());
  EXPECT_EQ(c.target(), engine::Vector2(48, 32));
  // 16 pixels at 64 a second: a quarter of a second.
  run(c, 0.125);
  EXPECT_GT(c.position().x, 32);
  EXPECT_LT(c.position().x, 48);
  // More than 0.6 seconds have now run for a step that needs 0.25, so the creature must have
  // arrived. Pixel 48 is tile 3.
  run(c, 0.5);
  EXPECT_NEAR(c.position().x, 48, 1e-6);
  EXPECT_EQ(c.position().y, 32);
  EXPECT_FALSE(c.moving());
  EXPECT_EQ(c.tileX(), 3);
}

// Three steps of 16 pixels need 0.75 seconds at this speed, even when they arrive together. The
// creature must spend that time walking, not skip ahead to the newest place.
TEST(AuthoritativeMotion, AFlushOfStepsWalksThemInTurnWithoutAJump) {
  Creature c(walkerAt(32, 32));
  // A server's batch late by three steps brings them in one frame.
  for (const double x : {48.0, 64.0, 80.0}) c.applySnapshot(walkerAt(x, 32));
  c.update(1.0 / 60);
  EXPECT_LT(c.position().x, 48) << "the first step still plays";
  double last = c.position().x;
  bool backwards = false;
  for (int frame = 0; frame < 90; ++frame) {
    c.update(1.0 / 60);
    // The small allowance keeps rounding from being taken for a step back.
    backwards = backwards || c.position().x < last - 1e-9;
    last = c.position().x;
  }
  EXPECT_FALSE(backwards);
  EXPECT_NEAR(c.position().x, 80, 1e-6) << "all three walked by 1.5 s";
  EXPECT_FALSE(c.authoritativeMotionActive());
}

TEST(AuthoritativeMotion, AJumpOrAClientGlideDropsTheBuffer) {
  Creature c(walkerAt(32, 32));
  c.applySnapshot(walkerAt(48, 32));
  ASSERT_TRUE(c.hasAuthoritativeMotion());
  // Far more than a step away from 48, 32, so the place is set at once and the buffer is dropped.
  // Kept, it would pull the creature back to its old path.
  c.applySnapshot(walkerAt(480, 320));
  EXPECT_FALSE(c.hasAuthoritativeMotion());
  EXPECT_EQ(c.position(), engine::Vector2(480, 320)) << "a teleport jumps";
  // One tile on from the new place counts as a step again and makes a new buffer.
  c.applySnapshot(walkerAt(496, 320));
  ASSERT_TRUE(c.hasAuthoritativeMotion());
  // A glide started by the client takes over the movement. The buffer has to go, or two sources
  // would set the same position.
  c.glideTo(engine::Vector2(512, 320), 0.2);
  EXPECT_FALSE(c.hasAuthoritativeMotion());
  c.clearMovementState();
  EXPECT_FALSE(c.moving());
  // With no buffer left the call still gives an answer: the creature's present place, not moving.
  const sim::AuthoritativeMotionPose still = c.advanceAuthoritativeMotion(0.1);
  EXPECT_EQ(still.x, c.position().x);
  EXPECT_FALSE(still.moving);
}

}  // namespace
}  // namespace quill::client
