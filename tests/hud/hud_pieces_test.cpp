// The action bar's cooldown sweep, icon sizes and tooltips, the touch attack
// button's target snapshot, arranging the touch controls and the bind
// popup's entrance, display-free.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "client/core/diagnostics.h"
#include "client/l10n/l10n.h"
#include "components/game/character/consumable_cooldown.h"
#include "components/game/creatures/creature.h"
#include "components/game/creatures/creature_sprite.h"
#include "components/game/hud/action_bar_state.h"
#include "components/game/hud/chat_state.h"
#include "components/game/hud/hotbar_bind_popup.h"
#include "components/game/hud/hotbar_view.h"
#include "components/game/hud/hud_layout_editor.h"
#include "components/game/hud/hud_rules.h"
#include "components/game/hud/hud_state.h"
#include "components/game/hud/hud_views.h"
#include "components/game/hud/spell_art.h"
#include "components/game/hud/target_portrait.h"
#include "components/game/hud/touch_action_arc.h"
#include "components/game/hud/touch_hud_layout.h"
#include "engine/rendering/recording_canvas.h"
#include "imports/creature_catalog.h"
#include "imports/item_catalog.h"
#include "sim/progression/progress_curves.h"
#include "sim/spells/spell_catalog.h"
#include "sim/world/headless_actor.h"

namespace quill::client {
namespace {

using engine::Vector2;

// Exercises the HUD without a display in two ways: plain functions turn a hero or a hand-filled
// slot view into numbers, colours and tooltips, and views render into a RecordingCanvas whose
// commands are read back as rectangles, colours and texts. The views take their sources as
// callables, so a test changes a captured local and renders again to see the next frame. Timed
// parts move by explicit update or tick calls, not by a clock. Catalogs, the language table, the
// layout editing switch, the diagnostics variable and the Qt message handler are shared by the
// whole process, so tests that change the last four put them back.
constexpr std::int64_t kHudPiecesHealthDraught = 288;
constexpr std::int64_t kHatchet = 342;

void expectNear(Vector2 actual, Vector2 expected, const std::string& what) {
  EXPECT_NEAR(actual.x, expected.x, 1e-9) << what;
  EXPECT_NEAR(actual.y, expected.y, 1e-9) << what;
}

TEST(CooldownSweep, TheWedgeStartsAtTwelveAndRunsClockwiseOverWhatIsLeft) {
  const Vector2 c(50, 40);
  const double r = 20;
  // No progress left gives an empty fan rather than a degenerate one, and a negative value counts
  // as none.
  EXPECT_TRUE(cooldownSweepWedge(c, r, 0).empty());
  EXPECT_TRUE(cooldownSweepWedge(c, r, -0.5).empty());
  struct Case {
    double progress;
    Vector2 end;
  };
  // The hub is (50, 40) with radius 20 and y grows downwards, so a quarter ends at the right (70,
  // 40) and a half at the foot (50, 60). Progress above 1 is capped: 3.0 ends where 1.0 does, back
  // at the top.
  for (const Case& k : {Case{0.25, Vector2(70, 40)}, Case{0.5, Vector2(50, 60)}, Case{0.75, Vector2(30, 40)},
                        Case{1.0, Vector2(50, 20)}, Case{3.0, Vector2(50, 20)}}) {
    const auto fan = cooldownSweepWedge(c, r, k.progress);
    // The checks below index up to fan[2], so a shorter fan has to stop the test here.
    ASSERT_GE(fan.size(), 3U) << k.progress;
    const std::string what = "progress " + std::to_string(k.progress);
    expectNear(fan.front(), c, what + ": the fan's hub");
    // The order of points matters: hub first, then the rim from 12 o'clock onwards. At full
    // progress the last point equals this one, so the end point alone would not show which way the
    // wedge ran.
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
  // An id that nothing knows, such as 987654321, still gets a size and falls back to 32 pixels.
  for (const Pixels& k : {Pixels{9001, 16}, Pixels{9059, 16}, Pixels{9002, 32}, Pixels{9999, 32},
                          Pixels{kHudPiecesHealthDraught, 16}, Pixels{kHatchet, 16}, Pixels{987654321, 32}}) {
    EXPECT_EQ(hotbarIconSourcePixelsForId(k.id), k.expected) << k.id;
  }
  // Art is enlarged by the largest whole factor that fits: 16-pixel art goes twice into 40 (32)
  // and three times into 50 (48), while 32-pixel art fits once into 40. In a box of 10 not even
  // one copy fits, so the side shrinks to the box.
  EXPECT_DOUBLE_EQ(hotbarIconDrawnSide(40, 16), 32);
  EXPECT_DOUBLE_EQ(hotbarIconDrawnSide(50, 16), 48);
  EXPECT_DOUBLE_EQ(hotbarIconDrawnSide(40, 32), 32);
  EXPECT_DOUBLE_EQ(hotbarIconDrawnSide(10, 16), 10);
}

// In a box smaller than 32-pixel art (the spellbook's grid, a bar at a small
// HUD size) 16-pixel art fills the box as its neighbours do, not half of it.
TEST(HotbarIcons, InASmallBoxSixteenPixelArtIsAsLargeAsItsNeighbours) {
  for (const double inner : {18.0, 26.0, 31.0}) {
    SCOPED_TRACE(inner);
    // The whole-factor rule would give 16 in each of these boxes, since twice 16 is more than 31.
    // Below 32 the box's own side is used instead, which makes both kinds of art equally large.
    EXPECT_DOUBLE_EQ(hotbarIconDrawnSide(inner, 16), inner);
    EXPECT_DOUBLE_EQ(hotbarIconDrawnSide(inner, 16), hotbarIconDrawnSide(inner, 32));
  }
}

TEST(HotbarIcons, ConjureSummonStandsForTheCapturedCreatureOnlyOnceOneIsCaptured) {
  sim::CreatureImport::load();
  ASSERT_TRUE(sim::CreatureImport::isLoaded()) << sim::CreatureImport::lastError();
  std::int64_t drawn = 0;
  for (const auto& [id, data] : sim::CreatureImport::creatures()) {
    // Takes the first creature whose look has a strip, with 0 meaning none found yet. Picking it
    // from the loaded catalog keeps the test free of a fixed creature id.
    if (drawn == 0 && !CreatureLook::forCreature(id).strip.empty()) drawn = id;
  }
  ASSERT_NE(drawn, 0) << "no creature of the catalog has a strip";
  sim::HeadlessActor hero{"local", 100, 0, 0};
  EXPECT_FALSE(hotbarSlotViewOf(9059, &hero).summonCreatureId) << "nothing is captured yet";
  hero.capturedSummonCreatureId = drawn;
  EXPECT_EQ(hotbarSlotViewOf(9059, &hero).summonCreatureId, drawn);
  // The native size stays that of the spell's own art even while a creature stands in the slot.
  EXPECT_EQ(hotbarSlotViewOf(9059, &hero).sourcePixels, 16);
  // Another spell never borrows it, nor does a creature the catalog lacks.
  EXPECT_FALSE(hotbarSlotViewOf(9001, &hero).summonCreatureId);
  // An id missing from the catalog must leave the field empty, otherwise the slot would try to
  // show a creature that has no look.
  hero.capturedSummonCreatureId = 987654321;
  EXPECT_FALSE(hotbarSlotViewOf(9059, &hero).summonCreatureId);
}

TEST(HotbarIcons, ALastingSpellThatIsUpShowsEngagedAndATapMayTakeItDownWithoutMana) {
  sim::HeadlessActor hero{"local", 100, 0, 0};
  // Without mana, a usable slot below can only come from the spell being up already.
  hero.mana = 0;
  struct Case {
    std::int64_t spellId;
    void (*raise)(sim::HeadlessActor&);
  };
  // Each row sets the one field that marks its spell as up. Most are flags, but 9045 is up while
  // its seconds are above zero and 9006 while the hero's eotSpellId holds its id. The lambdas
  // capture nothing, which lets them convert to the plain function pointer in Case.
  const Case cases[] = {
      {9031, [](sim::HeadlessActor& a) { a.magicShieldActive = true; }},
      {9033, [](sim::HeadlessActor& a) { a.stalk = true; }},
      {9038, [](sim::HeadlessActor& a) { a.denyDeathActive = true; }},
      {9040, [](sim::HeadlessActor& a) { a.perseveranceEnabled = true; }},
      {9041, [](sim::HeadlessActor& a) { a.stoneSkinActive = true; }},
      {9045, [](sim::HeadlessActor& a) { a.bloodAuraSeconds = 3; }},
      {9054, [](sim::HeadlessActor& a) { a.doubleHitArmed = true; }},
      {9006, [](sim::HeadlessActor& a) { a.eotSpellId = 9006; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spellId);
    // A fresh copy for each case, so that a flag raised for one spell cannot make a later one look
    // engaged.
    sim::HeadlessActor a = hero;
    EXPECT_FALSE(hotbarSlotViewOf(c.spellId, &a).engaged);
    c.raise(a);
    const HotbarSlotView up = hotbarSlotViewOf(c.spellId, &a);
    EXPECT_TRUE(up.engaged);
    // A tap on a lasting spell that is up takes it down, which costs nothing; the lack of mana
    // must not disable the slot.
    EXPECT_TRUE(up.usable);
    // What is up for one spell says nothing of another.
    EXPECT_FALSE(hotbarSlotViewOf(c.spellId == 9001 ? 9002 : 9001, &a).engaged);
  }
}

// What a recorded picture is made of: each step's kind, size, colour and points.
std::vector<double> pictureOf(const engine::RecordingCanvas& canvas) {
  std::vector<double> picture;
  for (const auto& d : canvas.draws()) {
    // Flattens each step into doubles so that whole pictures can be compared and used as map keys.
    // A 32-bit colour fits into a double exactly, so no two colours fall together. Text content is
    // not part of the result, which is enough for art that may hold no text.
    picture.insert(picture.end(), {static_cast<double>(d.op), d.radius, d.paint.strokeWidth,
                                   static_cast<double>(d.paint.color.toArgb32())});
    for (const engine::Vector2& p : d.points) picture.insert(picture.end(), {p.x, p.y});
    picture.insert(picture.end(), {d.rect.left, d.rect.top, d.rect.right, d.rect.bottom});
  }
  return picture;
}

TEST(SpellArt, EverySpellIsDrawnNotWrittenInsideItsBoxAndUnlikeEveryOther) {
  using Op = engine::RecordingCanvas::Op;
  const engine::Rect box = engine::Rect::fromLTWH(30, 12, 32, 32);
  std::vector<sim::SpellDef> spells;
  for (const sim::SpellDef* def : sim::Spells::all()) spells.push_back(*def);
  // Magic Shield under the names its skills give it.
  const sim::SpellDef& shield = sim::Spells::spell(sim::spell_ids::magicShield);
  // The same spell under another name has to yield another picture, so the painter must look at
  // the name and not just the id.
  spells.push_back(shield.copyWith({.name = std::string("Ice Shield")}));
  spells.push_back(shield.copyWith({.name = std::string("Tree Bark Skin")}));
  // 64 spells from the catalog plus the two renamed shields. Adding or removing a spell means
  // changing this number, and a new spell then has to pass the uniqueness check below.
  ASSERT_EQ(spells.size(), 66U);
  std::map<std::vector<double>, std::string> pictures;
  for (const sim::SpellDef& def : spells) {
    SCOPED_TRACE(def.name);
    engine::RecordingCanvas canvas;
    paintSpellArt(canvas, def, box);
    const auto draws = canvas.draws();
    ASSERT_GE(draws.size(), 5U) << "a tile and a figure";
    EXPECT_EQ(draws[0].op, Op::drawRect);
    EXPECT_EQ(draws[0].rect, box) << "the tile fills the box";
    const SpellArtLook look = spellArtLookOf(def);
    bool figured = false;
    for (const auto& d : draws) {
      EXPECT_NE(d.op, Op::drawText);
      EXPECT_NE(d.op, Op::drawImageRect);
      // Remembers whether some step used the look's figure colour; one such step is enough, since
      // the tile and shading have colours of their own.
      figured |= d.paint.color.toArgb32() == look.figureArgb;
      for (const engine::Vector2& p : d.points) {
        // Points are centre lines, so what is painted reaches further: a circle by its radius plus
        // half its stroke, anything else by half its stroke. The bounds below allow half a pixel
        // beyond the box for this, while plain rectangles get just rounding slack.
        const double reach = d.op == Op::drawCircle ? d.radius + d.paint.strokeWidth / 2 : d.paint.strokeWidth / 2;
        EXPECT_GE(p.x - reach, box.left - 0.5);
        EXPECT_LE(p.x + reach, box.right + 0.5);
        EXPECT_GE(p.y - reach, box.top - 0.5);
        EXPECT_LE(p.y + reach, box.bottom + 0.5);
      }
      if (d.op == Op::drawRect) {
        EXPECT_GE(d.rect.left, box.left - 1e-9);
        EXPECT_LE(d.rect.right, box.right + 1e-9);
        EXPECT_GE(d.rect.top, box.top - 1e-9);
        EXPECT_LE(d.rect.bottom, box.bottom + 1e-9);
      }
    }
    EXPECT_TRUE(figured) << "the figure is drawn in its own colour";
    // emplace refuses a key that is already there. A refusal means two spells share a picture, and
    // the entry it returns names the earlier one for the message.
    const auto [it, fresh] = pictures.emplace(pictureOf(canvas), def.name);
    EXPECT_TRUE(fresh) << "drawn like " << it->second;
  }
  engine::RecordingCanvas none;
  // A box without width must draw nothing at all, not even the tile.
  paintSpellArt(none, spells.front(), engine::Rect::fromLTWH(0, 0, 0, 32));
  EXPECT_TRUE(none.draws().empty());
}

TEST(SpellArt, ASpellSlotShowsItsPictureAndOnlyAnUnknownSpellKeepsLetters) {
  using Op = engine::RecordingCanvas::Op;
  sim::HeadlessActor hero{"local", 100, 0, 0};
  const engine::Rect icon = engine::Rect::fromLTWH(0, 0, 44, 40);
  struct Case {
    std::int64_t id;
    bool usable;
    bool pictured;
  };
  for (const Case& k : {Case{9002, true, true}, Case{9001, true, true}, Case{9059, true, true}, Case{9031, false, true},
                        Case{9999, true, false}}) {
    SCOPED_TRACE(k.id);
    // Mana is the lever for the usable flag here: 1000 covers the spells expected to be usable,
    // and 0 makes 9031 unaffordable.
    hero.mana = k.usable ? 1000 : 0;
    const HotbarSlotView slot = hotbarSlotViewOf(k.id, &hero);
    engine::RecordingCanvas canvas;
    // The return value tells the caller whether a picture was drawn. On false the canvas must be
    // untouched, so that the caller can put letters there instead.
    EXPECT_EQ(drawHotbarIcon(canvas, slot, icon), k.pictured);
    if (!k.pictured) {
      EXPECT_TRUE(canvas.draws().empty());
      continue;
    }
    const auto draws = canvas.draws();
    ASSERT_FALSE(draws.empty());
    // Drawn at a whole multiple of its native side, centred in the box.
    const double side = hotbarIconDrawnSide(40, slot.sourcePixels);
    // The shorter side, 40, decides the size. Both 16-pixel and 32-pixel art come out at 32 there,
    // so the picture starts at (44 - 32) / 2 = 6 across and (40 - 32) / 2 = 4 down.
    EXPECT_EQ(draws.front().rect, engine::Rect::fromLTWH((44 - side) / 2, (40 - side) / 2, side, side));
    for (const auto& d : draws) EXPECT_NE(d.op, Op::drawText);
    // A spell the hero cannot cast now is shaded over.
    const auto& last = draws.back();
    // The shade is black at alpha 0xA6 over exactly the picture's rectangle, and it has to come
    // last or the picture would cover it. The comparison runs both ways: a usable spell must not
    // end with such a step.
    EXPECT_EQ(last.op == Op::drawRect && last.rect == draws.front().rect && last.paint.color.toArgb32() == 0xA6000000u,
              !k.usable);
  }
}

TEST(HotbarArena, OnlyPotionsAreBlockedWhereTheArenaForbidsThemAndTheirTooltipSaysSo) {
  sim::ItemImport::load();
  ASSERT_TRUE(sim::ItemImport::isLoaded()) << sim::ItemImport::lastError();
  sim::HeadlessActor hero{"local", 100, 0, 0};
  hero.mana = 1000;
  for (const auto& [id, count] : {std::pair{kHudPiecesHealthDraught, 2}, std::pair{kHatchet, 1}}) {
    sim::HeadlessInventoryEntry e;
    e.itemClassId = id;
    e.count = count;
    hero.inventory.push_back(e);
  }
  // Ten empty slots first, because the lines below write by index and need the places to exist.
  hero.hotbarItemIds.assign(10, std::nullopt);
  hero.hotbarItemIds[0] = kHudPiecesHealthDraught;
  hero.hotbarItemIds[1] = kHatchet;
  hero.hotbarItemIds[2] = 9002;
  struct Case {
    bool arena;
    std::size_t slot;
    bool usable;
    std::string lastLine;
  };
  const Case cases[] = {
      {false, 0, true, "2 in bag \u2014 tap to use"},
      {true, 0, false, "Cannot use potions in the arena"},
      {false, 1, true, "1 in bag \u2014 tap to use"},
      {true, 1, true, "1 in bag \u2014 tap to use"},
      {true, 2, true, "Tap to aim"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.slot) + (k.arena ? " in the arena" : " outside"));
    // The row is built anew for each case, since blocking changes it in place and would otherwise
    // carry over from an arena case to the next one.
    HotbarRow row = hotbarRowOf(hero);
    blockPotionsInTheArena(row, k.arena);
    const HotbarSlotView& slot = row[k.slot];
    EXPECT_EQ(slot.usable, k.usable);
    EXPECT_EQ(slot.arenaBlocked, k.arena && k.slot == 0);
    const std::string tip = hotbarSlotTooltip(slot, {});
    // Compares just the last line, the one that says what a tap does. With no line break rfind
    // returns npos, and npos + 1 wraps to 0, so a one-line tooltip would be compared whole.
    EXPECT_EQ(tip.substr(tip.rfind('\n') + 1), k.lastLine) << tip;
  }
}

TEST(PotionWait, RunsTwoSecondsFromADrinkAndIgnoresABadFrameTime) {
  struct Step {
    const char* what;
    double dt;
    double remaining;
    double progress;
  };
  ConsumableCooldown wait;
  EXPECT_FALSE(wait.running());
  EXPECT_EQ(wait.progress(), 0);
  wait.start();
  // The steps build on one another. From 2 seconds, half a second leaves 1.5, a progress of 1.5 /
  // 2 = 0.75. The negative and the not-a-number frame change nothing, and 1.6 is more than the 1.5
  // left, so the wait stops at 0 instead of going below.
  const Step steps[] = {
      {"half a second in", 0.5, 1.5, 0.75},
      {"a negative frame", -1.0, 1.5, 0.75},
      {"a frame that is not a number", std::nan(""), 1.5, 0.75},
      {"past its end", 1.6, 0, 0},
  };
  for (const Step& k : steps) {
    SCOPED_TRACE(k.what);
    wait.tick(k.dt);
    EXPECT_NEAR(wait.remaining(), k.remaining, 1e-9);
    EXPECT_NEAR(wait.progress(), k.progress, 1e-9);
    EXPECT_EQ(wait.running(), k.remaining > 0);
  }
  wait.start();
  // Progress counts down what is left, so it is 1 right after a start and 0 when idle. A finished
  // wait can be started again.
  EXPECT_EQ(wait.progress(), 1);
}

TEST(PotionWait, EveryPotionOnTheBarWaitsInGoldWithItsSweepAndNothingElseDoes) {
  sim::ItemImport::load();
  ASSERT_TRUE(sim::ItemImport::isLoaded()) << sim::ItemImport::lastError();
  sim::HeadlessActor hero{"local", 100, 0, 0};
  hero.mana = 1000;
  for (const auto& [id, count] : {std::pair{kHudPiecesHealthDraught, 2}, std::pair{kHatchet, 1}}) {
    sim::HeadlessInventoryEntry e;
    e.itemClassId = id;
    e.count = count;
    hero.inventory.push_back(e);
  }
  hero.hotbarItemIds.assign(10, std::nullopt);
  hero.hotbarItemIds[0] = kHudPiecesHealthDraught;
  hero.hotbarItemIds[1] = kHatchet;
  hero.hotbarItemIds[2] = 9002;
  // The same potion stands in two slots, to show that the wait belongs to potions as a group and
  // not to one slot.
  hero.hotbarItemIds[3] = kHudPiecesHealthDraught;
  ConsumableCooldown wait;
  wait.start();
  // Leaves 2 - 0.74 = 1.26 seconds, shown with one decimal as 1.3, and a sweep fraction of 1.26 /
  // 2 = 0.63.
  wait.tick(0.74);
  ConsumableCooldown idle;
  constexpr std::uint32_t gold = 0xFFD4A84B;
  constexpr std::uint32_t light = 0xFFE8E4DA;
  struct Case {
    const char* what;
    const ConsumableCooldown* cooldown;
    std::size_t slot;
    bool usable;
    std::optional<HotbarCornerNumber> number;
    std::string lastLine;
    double fraction;
  };
  // A wait replaces the bag count in the corner and in the tooltip's last line. An idle cooldown
  // and a null one must give the same result as no wait, and the hatchet and the spell keep their
  // faces while potions wait.
  const Case cases[] = {
      {"a potion waits", &wait, 0, false, HotbarCornerNumber{"1.3", gold}, "Cooldown 1.3s", 0.63},
      {"the same potion twice", &wait, 3, false, HotbarCornerNumber{"1.3", gold}, "Cooldown 1.3s", 0.63},
      {"a tool does not", &wait, 1, true, HotbarCornerNumber{"1", light}, "1 in bag \u2014 tap to use", 0},
      {"a spell does not", &wait, 2, true, HotbarCornerNumber{"20", 0xFF8CC8FF}, "Tap to aim", 0},
      {"no drink yet", &idle, 0, true, HotbarCornerNumber{"2", light}, "2 in bag \u2014 tap to use", 0},
      {"no wait kept", nullptr, 0, true, HotbarCornerNumber{"2", light}, "2 in bag \u2014 tap to use", 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    HotbarRow row = hotbarRowOf(hero);
    // Applied to the finished row, after the slot views were built. It takes a pointer that may be
    // null, which stands for a bar without a potion wait.
    coolPotions(row, k.cooldown);
    const HotbarSlotView& slot = row[k.slot];
    EXPECT_EQ(slot.usable, k.usable);
    EXPECT_EQ(hotbarSlotReady(slot, {}), k.usable);
    EXPECT_NEAR(slot.cooldownFraction, k.fraction, 1e-9);
    const auto number = hotbarCornerNumber(slot, {});
    // For the spell just the colour is compared, so the test does not depend on what the spell
    // costs; the 20 in its row is not checked.
    if (k.slot == 2) {
      ASSERT_TRUE(number);
      EXPECT_EQ(number->argb, k.number->argb);
    } else {
      EXPECT_EQ(number, k.number);
    }
    const std::string tip = hotbarSlotTooltip(slot, {});
    EXPECT_EQ(tip.substr(tip.rfind('\n') + 1), k.lastLine) << tip;
  }
}

TEST(RuneWait, EveryRuneOnTheBarWaitsAfterOneIsThrownAndAPotionDoesNot) {
  sim::ItemImport::load();
  ASSERT_TRUE(sim::ItemImport::isLoaded()) << sim::ItemImport::lastError();
  constexpr std::int64_t kFireRune = 8601;
  constexpr std::int64_t kWallRune = 8607;
  sim::HeadlessActor hero{"local", 100, 0, 0};
  for (const auto& [id, count] :
       {std::pair{kFireRune, 4}, std::pair{kWallRune, 1}, std::pair{kHudPiecesHealthDraught, 2}}) {
    sim::HeadlessInventoryEntry e;
    e.itemClassId = id;
    e.count = count;
    hero.inventory.push_back(e);
  }
  hero.hotbarItemIds.assign(10, std::nullopt);
  hero.hotbarItemIds[0] = kFireRune;
  hero.hotbarItemIds[1] = kWallRune;
  hero.hotbarItemIds[2] = kHudPiecesHealthDraught;
  ConsumableCooldown runes;
  runes.start();
  // Leaves 0.5 of 2 seconds, a fraction of 0.25. Both runes wait although their ids differ,
  // because one wait covers the whole group.
  runes.tick(1.5);
  struct Case {
    std::size_t slot;
    bool cooling;
  };
  for (const Case& k : {Case{0, true}, Case{1, true}, Case{2, false}}) {
    SCOPED_TRACE(k.slot);
    HotbarRow row = hotbarRowOf(hero);
    coolRunes(row, &runes);
    const HotbarSlotView& slot = row[k.slot];
    EXPECT_EQ(slot.usable, !k.cooling);
    EXPECT_NEAR(slot.cooldownFraction, k.cooling ? 0.25 : 0, 1e-9);
    const auto number = hotbarCornerNumber(slot, {});
    ASSERT_TRUE(number);
    // A waiting rune shows its seconds in place of its count of 4 or 1, while the potion keeps its
    // count of 2.
    EXPECT_EQ(number->text, k.cooling ? "0.5" : "2");
    if (k.cooling) {
      // Aimed at a target, so that a thrown rune's line is its wait.
      const std::string tip = hotbarSlotTooltip(slot, {.hasTarget = true});
      EXPECT_EQ(tip.substr(tip.rfind('\n') + 1), "Cooldown 0.5s");
    }
  }
}

TEST(ActionBarMotion, ANewScaleEasesTheSlotsInOverTheirTimeAndANewWindowPlacesThemAtOnce) {
  sim::HeadlessActor hero{"local", 100, 0, 0};
  double scale = 1;
  engine::Rect view = engine::Rect::fromLTWH(0, 0, 1280, 720);
  // The sources capture by reference, so assigning to scale or view below is enough for the next
  // render to see the change.
  HotbarView bar(HotbarView::Sources{
      .hero = [&] { return &hero; }, .viewRect = [&] { return view; }, .scale = [&] { return scale; }});
  engine::RecordingCanvas canvas;
  // Where slot 3 belongs once nothing moves, asked from the same layout function the bar offers,
  // so the test holds no pixel numbers of its own.
  const auto slotAt = [&](double s) { return HotbarView::layoutIn(view, s)->slots[3]; };
  bar.render(canvas);
  const engine::Rect small = slotAt(1);
  EXPECT_EQ(bar.drawnSlot(3).box, small) << "the first frame shows the bar in place";
  scale = 1.5;
  const engine::Rect big = slotAt(1.5);
  ASSERT_GT(big.width(), small.width());
  bar.render(canvas);
  // The render that first sees the new scale still draws the old box. Time passes in update alone,
  // so without an update call the slot would stay where it is.
  EXPECT_EQ(bar.drawnSlot(3).box, small) << "the change starts from what was drawn";
  bar.update(HotbarView::kMotionSeconds / 2);
  bar.render(canvas);
  const engine::Rect half = bar.drawnSlot(3).box;
  EXPECT_GT(half.width(), small.width());
  EXPECT_LT(half.width(), big.width());
  // Eased out: more than half of the way at half of the time.
  EXPECT_GT(half.width() - small.width(), (big.width() - small.width()) / 2);
  bar.update(HotbarView::kMotionSeconds / 2);
  bar.render(canvas);
  // At the end of its time the slot must stand exactly on its target, not merely close to it,
  // which is why the whole rectangle is compared.
  EXPECT_EQ(bar.drawnSlot(3).box, big);
  // The rim is drawn round the box where it stands.
  bool framed = false;
  for (const auto& d : canvas.draws()) framed |= d.rect == big;
  EXPECT_TRUE(framed);
  view = engine::Rect::fromLTWH(0, 0, 1920, 1080);
  bar.render(canvas);
  // Here the view changes while the scale stays at 1.5. The new place shows without any update, so
  // a resize does not leave the bar sliding across the screen.
  EXPECT_EQ(bar.drawnSlot(3).box, slotAt(1.5)) << "a new window is no motion";
}

// The picked slot is washed in the theme's gold at 18 %, and no other slot.
TEST(ActionBarMotion, ThePickedSlotIsWashedInTheThemesAccentGold) {
  sim::HeadlessActor hero{"local", 100, 0, 0};
  hero.hotbarItemIds = sim::HotbarSlots(10);
  // Just the hero port is set. Picking a slot is a matter of the bar's own state and submits
  // nothing in this test.
  ActionBarState model{ActionBarState::Ports{.hero = [&] { return &hero; }}};
  const engine::Rect view = engine::Rect::fromLTWH(0, 0, 1280, 720);
  HotbarView bar(HotbarView::Sources{
      .hero = [&] { return &hero; }, .viewRect = [&] { return view; }, .actionBar = &model});
  // Renders one frame and lists the slots whose box is filled with exactly this colour. Using a
  // new canvas each time keeps an earlier frame's wash out of the result.
  const auto washes = [&](std::uint32_t argb) {
    engine::RecordingCanvas canvas;
    bar.render(canvas);
    std::vector<int> slots;
    for (const auto& d : canvas.draws()) {
      if (d.op != engine::RecordingCanvas::Op::drawRect || d.paint.color.toArgb32() != argb) continue;
      for (int i = 0; i < 10; ++i) {
        if (d.rect == bar.drawnSlot(i).box) slots.push_back(i);
      }
    }
    return slots;
  };
  // The opacity becomes the alpha byte: 0.18 * 255 = 45.9, rounded to 46 or 0x2E, in front of the
  // gold D4A84B.
  EXPECT_EQ(GameUiTheme::accentWash(0.18), 0x2ED4A84Bu);
  EXPECT_TRUE(washes(GameUiTheme::accentWash(0.18)).empty()) << "nothing picked, nothing washed";
  model.selectSlot(6);
  EXPECT_EQ(washes(GameUiTheme::accentWash(0.18)), std::vector<int>{6});
  model.selectSlot(2);
  // A new pick replaces the old one; slot 6 must no longer be washed.
  EXPECT_EQ(washes(GameUiTheme::accentWash(0.18)), std::vector<int>{2});
}

// The strip lies across the view's top under everything the bar draws; the
// bars lie where the geometry puts them, in a wide view and a tall one; the
// purse line stands under the strip's left end and never reaches past the
// column of buttons under it.
TEST(HeroVitalsPlate, TheStripLiesAcrossTheTopUnderTheBarsAndThePurseStandsUnderItsLeftEnd) {
  struct Case {
    const char* what;
    engine::Rect view;
    std::int64_t gold;
    bool inFight;
  };
  const Case cases[] = {
      {"a new hero, wide", engine::Rect::fromLTWH(0, 0, 1280, 720), 0, false},
      {"a rich hero in a fight, wide", engine::Rect::fromLTWH(0, 0, 1920, 1080), 123456789012, true},
      {"a rich hero in a fight, tall", engine::Rect::fromLTWH(0, 0, 600, 1000), 123456789012, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    HeroVitals vitals;
    vitals.hp = 40;
    vitals.maxHp = 100;
    // An empty pool still needs its track, as the check on the mana rectangle below shows.
    vitals.mana = 0;
    vitals.maxMana = 50;
    vitals.level = 150;
    vitals.gold = k.gold;
    vitals.inFight = k.inFight;
    vitals.overhealShield = 10;
    HeroVitalsBar bar([&] { return std::optional<HeroVitals>(vitals); }, [&] { return k.view; });
    engine::RecordingCanvas canvas;
    bar.render(canvas);
    // Read after render, so the reference describes the frame just drawn.
    const TopBarGeometry& g = bar.geometry();
    EXPECT_EQ(g, HeroVitalsBar::defaultGeometry(k.view));
    EXPECT_EQ(g.portrait, k.view.height() > k.view.width());
    const auto draws = canvas.draws();
    ASSERT_GE(draws.size(), 3U);
    // The strip first, nearly opaque, across the view's whole width.
    EXPECT_EQ(draws[0].op, engine::RecordingCanvas::Op::drawRect);
    EXPECT_EQ(draws[0].rect, g.bar);
    EXPECT_EQ(draws[0].rect.width(), k.view.width());
    EXPECT_GE(draws[0].paint.color.a, 0.9F);
    EXPECT_EQ(draws[0].paint.color.withAlpha(1).toArgb32(), HeroVitalsBar::kPlateArgb);
    // The bars' tracks where the geometry says, the shield's strip over the health bar.
    const auto drawnAt = [&](const engine::Rect& r) {
      return std::any_of(draws.begin(), draws.end(), [&](const auto& d) { return d.rect == r; });
    };
    EXPECT_TRUE(drawnAt(g.health));
    EXPECT_TRUE(drawnAt(g.mana));
    EXPECT_TRUE(drawnAt(g.shield));
    // The shield's strip ends at or above the top of the health bar, so it does not hide the
    // health fill.
    EXPECT_LT(g.shield.bottom, g.health.top + 1e-9);
    bool purse = false;
    bool amount = false;
    for (const auto& d : draws) {
      const engine::Rect r = d.deviceRect();
      // Sorts the texts by content: level, gold and, during a fight, the combat word belong to the
      // purse line. They must stand below the strip, while what is left over must lie in the strip
      // or be the purse line's plate.
      const bool purseText =
          d.text == "Lv 150" || d.text == std::to_string(k.gold) || (k.inFight && d.text == "In combat");
      if (d.op == engine::RecordingCanvas::Op::drawText && purseText) {
        purse = purse || d.text == "Lv 150";
        amount = amount || d.text == std::to_string(k.gold);
        // Text boxes get two pixels of slack above and below, because a font's box can be taller
        // than its visible letters.
        EXPECT_GE(r.top, g.bottom() - 2) << d.text;
        EXPECT_LE(r.bottom, g.bottom() + HeroVitalsBar::kPurseHeight + 2) << d.text;
        EXPECT_LE(r.right, TopBarCorner::kRight + 1) << d.text;
        continue;
      }
      // Everything else lies in the strip, bar the purse line's plate.
      if (r.top >= g.bottom()) {
        EXPECT_LE(r.right, TopBarCorner::kRight) << "the purse line's plate";
        EXPECT_LE(r.bottom, g.bottom() + HeroVitalsBar::kPurseHeight);
      } else {
        EXPECT_LE(r.bottom, g.bottom() + 1e-9) << d.text;
      }
    }
    // The loop only judges texts it meets, so a missing level or gold amount would slip through
    // without these two flags.
    EXPECT_TRUE(purse);
    EXPECT_TRUE(amount) << "the gold is an amount of its own, beside its coin";
  }
}

// A base case for the tests below: a known, affordable spell in the slot labelled 3 that needs a
// target and is not waiting. Tests take a copy and change the one or two fields they are about, so
// altering a default here shifts many expectations at once.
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

TEST(HotbarCornerNumber, WaitsInGoldElseTheManaCostBlueWhenReadyGreyWhenNotAndAnItemsCount) {
  constexpr std::uint32_t gold = 0xFFD4A84B;
  constexpr std::uint32_t blue = 0xFF8CC8FF;
  constexpr std::uint32_t grey = 0xFF8A8F99;
  constexpr std::uint32_t light = 0xFFE8E4DA;
  HotbarSlotView spell = spellSlot();
  spell.manaCost = 8;
  spell.heavyMissile = false;
  HotbarSlotView cooling = spell;
  // Shown with one decimal, 3.26 becomes 3.3.
  cooling.cooldownSeconds = 3.26;
  HotbarSlotView poor = spell;
  poor.usable = false;
  HotbarSlotView heavy = spell;
  heavy.heavyMissile = true;
  HotbarSlotView unknown = spell;
  unknown.known = false;
  HotbarSlotView item;
  item.entryId = kHatchet;
  item.owned = 3;
  HotbarSlotView gone = item;
  gone.owned = 0;
  const HotbarTooltipState aiming{.hasTarget = true};
  const HotbarTooltipState idle{};
  // Arming counts as ready when the armed id equals the slot's entry id, here 9002 in both.
  const HotbarTooltipState armed{.armedSpell = 9002};
  struct Case {
    const char* what;
    HotbarSlotView slot;
    HotbarTooltipState fight;
    std::optional<HotbarCornerNumber> number;
    bool ready;
  };
  // The rows show the order of precedence. A wait hides the mana cost, and an unknown spell has no
  // number although its cost is set to 8. Without a target the cost turns grey, unless the spell
  // is armed or aims itself. The item rows leave usable at its default, so even an owned item is
  // not ready here.
  const Case cases[] = {
      {"waiting", cooling, aiming, HotbarCornerNumber{"3.3", gold}, false},
      {"ready with a target", spell, aiming, HotbarCornerNumber{"8", blue}, true},
      {"no target", spell, idle, HotbarCornerNumber{"8", grey}, false},
      {"armed for the ground", spell, armed, HotbarCornerNumber{"8", blue}, true},
      {"a heavy missile aims itself", heavy, idle, HotbarCornerNumber{"8", blue}, true},
      {"too little mana", poor, aiming, HotbarCornerNumber{"8", grey}, false},
      {"a spell the catalog lacks", unknown, aiming, std::nullopt, false},
      {"an item owned", item, idle, HotbarCornerNumber{"3", light}, false},
      {"an item gone", gone, idle, std::nullopt, false},
      {"an empty slot", HotbarSlotView{}, aiming, std::nullopt, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    EXPECT_EQ(hotbarCornerNumber(k.slot, k.fight), k.number);
    EXPECT_EQ(hotbarSlotReady(k.slot, k.fight), k.ready);
  }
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
    // This one slot is changed step by step and copied into the list each time, so its settings
    // pile up: heavyMissile stays on for the rows after it. Fields that would hide a later line,
    // usable and engaged, are set back before the next row.
    HotbarSlotView s = spellSlot();
    cases.push_back({"ready with a target", s, {.hasTarget = true}, head + "\nTap to cast, hold to repeat"});
    cases.push_back({"no target", s, {}, head + "\nNo target"});
    cases.push_back({"armed", s, {.armedSpell = 9002}, head + "\nTap to cancel\nSelect target or tap ground to fire"});
    s.heavyMissile = true;
    cases.push_back({"a heavy missile aims without a target", s, {}, head + "\nTap to aim"});
    s.usable = false;
    cases.push_back({"short of mana", s, {.hasTarget = true}, head + "\nNot enough mana"});
    s.usable = true;
    s.engaged = true;
    // Being up outranks having a target: the tap cancels and does not cast again.
    cases.push_back({"engaged", s, {.hasTarget = true}, head + "\nTap to cancel"});
    s.engaged = false;
    s.cooldownSeconds = 1.25;
    // 1.25 is exact in binary, so one decimal is a true tie and goes to the even digit, 1.2 and
    // not 1.3.
    cases.push_back({"cooling", s, {.hasTarget = true}, head + "\nCooldown 1.2s"});
  }
  HotbarSlotView unknown = spellSlot();
  unknown.known = false;
  unknown.name = "Unknown spell";
  // Cleared so that the expected text is the title alone; an empty description must not leave a
  // blank line behind.
  unknown.description.clear();
  cases.push_back({"a spell the catalog lacks", unknown, {}, "Unknown spell (3)"});
  HotbarSlotView item;
  item.keyLabel = "5";
  item.entryId = kHatchet;
  item.name = "Hatchet";
  item.count = 0;
  cases.push_back({"gone from the bag", item, {}, "Hatchet (5)\nNone owned"});
  // With none in the bag the worn flag decides between the two wordings. It is cleared again
  // before the count of 3, so the last row tests the bag alone.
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

// Builds a creature from a snapshot with fixed id and name. Just a remote player gets a peer id,
// since that is the key by which its look is asked for.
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
  // A null target is a normal input here and means nothing is selected.
  EXPECT_FALSE(TargetPortraitSnapshot::resolve(nullptr, {}));
  const Creature dead = creatureOf(CreatureKind::monster, 10, 20, false);
  EXPECT_FALSE(TargetPortraitSnapshot::resolve(&dead, {}));
  // Flagged alive but with no health left: either sign is enough to hide the portrait.
  const Creature spent = creatureOf(CreatureKind::monster, 0, 20);
  EXPECT_FALSE(TargetPortraitSnapshot::resolve(&spent, {}));
  const Creature monster = creatureOf(CreatureKind::monster, 15, 20);
  const auto shown = TargetPortraitSnapshot::resolve(&monster, {});
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->spec, TargetPortraitSpec(CreatureTargetPortrait{.creatureId = 31}));
  EXPECT_DOUBLE_EQ(shown->healthFraction, 0.75);
  const Creature noMaximum = creatureOf(CreatureKind::monster, 5, 0);
  ASSERT_TRUE(TargetPortraitSnapshot::resolve(&noMaximum, {}));
  // A maximum of zero must not be divided by. The portrait stays, with an empty health ring
  // fraction of 0.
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
  // The callback records the id it is asked for and reports its own health. 45 of 60 gives 0.75,
  // which must win over the figure's 30 of 60, because the look is what the player itself reports.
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
  // The reported 1 of 0 is unusable, so the value falls back to the figure's 30 / 60 = 0.5 while
  // the look still counts as found.
  EXPECT_DOUBLE_EQ(zero->healthFraction, 0.5);
  // resolve has to catch what the look-up throws; the portrait then equals the plain one from the
  // first call, health included.
  const auto failed = TargetPortraitSnapshot::resolve(
      &player, [](const std::string&) -> std::optional<RemotePlayerLook> { throw std::runtime_error("gone"); });
  ASSERT_TRUE(failed);
  EXPECT_EQ(*failed, *plain);
}

TEST(TargetPortrait, HealthCountsInFiftiethsRoundedUp) {
  const auto at = [](double fraction) {
    return TargetPortraitSnapshot{.spec = CreatureTargetPortrait{.creatureId = 31}, .healthFraction = fraction};
  };
  // 0.985 * 50 = 49.25 rounds up to 50, the same step as full health, while 0.98 gives 49 and is a
  // different portrait. Comparing by steps keeps tiny health changes from counting as a new
  // picture.
  EXPECT_EQ(at(1.0), at(0.985));
  // Equal snapshots need equal hashes, so the hash must use the rounded steps too and not the raw
  // fraction.
  EXPECT_EQ(at(1.0).hash(), at(0.985).hash());
  EXPECT_FALSE(at(1.0) == at(0.98));
  EXPECT_EQ(at(0.98).healthFiftieths(), 49);
  EXPECT_EQ(at(0.0).healthFiftieths(), 0);
  // Rounding up means that a sliver of health still shows as one step; zero is kept for no health
  // at all.
  EXPECT_EQ(at(0.001).healthFiftieths(), 1);
  // Another creature at the same health is another portrait.
  TargetPortraitSnapshot other = at(1.0);
  other.spec = CreatureTargetPortrait{.creatureId = 32};
  EXPECT_FALSE(other == at(1.0));
}

TEST(HudLayoutEditing, TheSwitchTellsItsListenersOfChangesOnly) {
  HudLayoutEditing& flag = HudLayoutEditing::instance();
  // The switch is one object for the whole process, so this relies on earlier tests leaving it
  // off, as this one does at its end.
  ASSERT_FALSE(flag.value());
  std::vector<bool> told;
  const int id = flag.listen([&](bool on) { told.push_back(on); });
  flag.set(true);
  // Setting the value it already has tells nobody, which is why told holds one true and not two.
  flag.set(true);
  flag.set(false);
  // The listener holds a reference to the local vector and must be removed before that vector goes
  // away. The two changes that follow show that it is no longer called.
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
  // An empty optional means the working offsets equal the saved ones and nothing needs writing.
  EXPECT_FALSE(session.toStore()) << "nothing changed yet";
  session.drag(tall, HudControl::walk, HudOffset{60, -80});
  EXPECT_EQ(session.working().of(HudControl::walk, true), (HudOffset{60, -80}));
  EXPECT_EQ(session.working().of(HudControl::actions, false), (HudOffset{-30, 0})) << "landscape moved";
  // The walk control keeps to the left half, however far it is dragged.
  session.drag(tall, HudControl::walk, HudOffset{5000, 0});
  // The view is 600 wide, so the control's right edge may reach 300 at most.
  EXPECT_LE(tall.rect(HudControl::walk, session.working().of(HudControl::walk, true)).right, 300);
  ASSERT_TRUE(session.toStore());
  // Resets portrait alone. The landscape offset of -30 came from the saved settings and has to
  // survive, which brings the session back to exactly what was saved.
  session.reset(true);
  EXPECT_TRUE(session.working().of(HudControl::walk, true).isZero());
  EXPECT_EQ(session.working().of(HudControl::actions, false), (HudOffset{-30, 0}));
  EXPECT_FALSE(session.toStore()) << "back home is no change";
  // Dragged back exactly home, the entry is gone from what is stored.
  session.drag(wide, HudControl::actions, HudOffset{30, 0});
  ASSERT_TRUE(session.toStore());
  // The saved -30 plus 30 is zero, so the entry is dropped. The optional now holds an empty set,
  // which differs from no value: the stored entry must be overwritten.
  EXPECT_TRUE(session.toStore()->empty());
}

TEST(HotbarBindPopupEntrance, TheCardFadesInAndGrowsOverAnEaseOutCubic) {
  const auto start = HotbarBindPopupEntrance::at(0);
  EXPECT_DOUBLE_EQ(start.opacity, 0);
  EXPECT_DOUBLE_EQ(start.scale, 0.96);
  const auto half = HotbarBindPopupEntrance::at(HotbarBindPopupEntrance::kSeconds / 2);
  // At half time the curve gives 1 - (1 - 0.5)^3 = 0.875, and the scale covers the same share of
  // the way from 0.96 to 1, reaching 0.995.
  EXPECT_DOUBLE_EQ(half.opacity, 0.875);
  EXPECT_DOUBLE_EQ(half.scale, 0.96 + 0.04 * 0.875);
  // Past its end the entrance holds its final state instead of running on.
  for (const double t : {HotbarBindPopupEntrance::kSeconds, 5.0}) {
    EXPECT_DOUBLE_EQ(HotbarBindPopupEntrance::at(t).opacity, 1);
    EXPECT_DOUBLE_EQ(HotbarBindPopupEntrance::at(t).scale, 1);
  }
}

}  // namespace
}  // namespace quill::client

namespace quill::client {
namespace {

// The texts a frame drew, each with the union of its boxes (fill and rim).
std::map<std::string, engine::Rect> drawnTexts(const engine::RecordingCanvas& canvas) {
  std::map<std::string, engine::Rect> out;
  for (const auto& d : canvas.commands()) {
    if (d.op != engine::RecordingCanvas::Op::drawText) continue;
    const auto [it, fresh] = out.emplace(d.text, d.deviceRect());
    // Text drawn more than once under the same words merges into one box. Two different rows with
    // equal words would merge as well, so callers that count rows need rows that differ. The map
    // is ordered by text, not by position.
    if (!fresh) it->second = it->second.expandToInclude(d.deviceRect());
  }
  return out;
}

// The experience strip reads its level and progress in the player's
// language: the template is filled, not looked up from the English line.
TEST(ExperienceStrip, TheLabelIsDrawnInThePlayersLanguageOverTheFill) {
  struct English {
    // Restores English in a destructor, so that a failing assertion that leaves the test early
    // does not hand German to the tests after it.
    ~English() { L10n::install(QStringLiteral("en"), {}); }
  } english;
  const engine::Rect view = engine::Rect::fromLTRB(0, 0, 1280, 720);
  const std::int64_t low = sim::CharacterProgress::experienceForLevel(2);
  const std::int64_t span = sim::CharacterProgress::experienceForLevel(3) - low;
  // Half of the way through level 2, which gives the strip a fill to draw and a percentage to
  // print.
  const std::int64_t experience = low + span / 2;
  const ExperienceReading reading = experienceReadingOf(experience);
  const std::string numbers = std::to_string(reading.intoLevel) + "/" + std::to_string(span) + "  (" +
                              std::to_string(experienceBarPercent(reading)) + "%)";
  ExperienceBarView strip([&] { return std::optional<std::int64_t>(experience); }, [&] { return view; });
  struct Case {
    const char* code;
    std::string shown;
  };
  // One strip object lives through all three languages, so a label kept from the previous frame
  // must be rebuilt when the language changes, and changed back in the third case.
  for (const Case& c :
       {Case{"en", "Lv 2  -  " + numbers}, Case{"de", "St. 2  -  " + numbers}, Case{"en", "Lv 2  -  " + numbers}}) {
    SCOPED_TRACE(c.code);
    // The key is the template with its placeholders, not the finished line. English installs an
    // empty table and thereby shows the template's own wording.
    L10n::install(QString::fromLatin1(c.code),
                  std::string_view(c.code) == "en"
                      ? L10nTable{}
                      : L10nTable{{QStringLiteral("Lv {level}  -  {into}/{needed}  ({percent}%)"),
                                   QStringLiteral("St. {level}  -  {into}/{needed}  ({percent}%)")}});
    engine::RecordingCanvas canvas;
    strip.render(canvas);
    EXPECT_EQ(strip.shownLabel(), c.shown);
    const auto texts = drawnTexts(canvas);
    EXPECT_EQ(texts.count(c.shown), 1u) << "the label is drawn as shown";
    // The gold fill from the left at the share gathered, under the label.
    bool filled = false;
    for (const auto& d : canvas.draws()) {
      // Finds the fill by its shape: it starts at the left, ends at the view's foot and is as wide
      // as the share gathered, within a tiny tolerance for the multiplication.
      filled =
          filled || (d.op == engine::RecordingCanvas::Op::drawRect && d.rect.left == 0 &&
                     std::abs(d.rect.width() - view.width() * reading.fill) < 1e-6 && d.rect.bottom == view.bottom);
    }
    EXPECT_TRUE(filled);
  }
}

// The strip is a 6-pixel band at the view's foot: its dark track spans the
// width, the gold fill stays inside the band, and the label stands over the
// band whole, nothing of it past the view's foot.
TEST(ExperienceStrip, TheTrackAndFillAreASixPixelBandUnderAWholeLabel) {
  const std::int64_t low = sim::CharacterProgress::experienceForLevel(2);
  const std::int64_t span = sim::CharacterProgress::experienceForLevel(3) - low;
  struct Case {
    engine::Rect view;
    std::int64_t experience;
  };
  // The first case sits on a level's threshold, where the share is 0 and no fill may be drawn. The
  // second is a third of the way through level 2 in a view of another size.
  for (const Case& c : {Case{engine::Rect::fromLTRB(0, 0, 1280, 720), 0},
                        Case{engine::Rect::fromLTRB(0, 0, 1920, 1000), low + span / 3}}) {
    SCOPED_TRACE(c.view.width());
    ExperienceBarView strip([&] { return std::optional<std::int64_t>(c.experience); }, [&] { return c.view; });
    engine::RecordingCanvas canvas;
    strip.render(canvas);
    const engine::Rect band = engine::Rect::fromLTRB(c.view.left, c.view.bottom - 6, c.view.right, c.view.bottom);
    const auto draws = canvas.draws();
    std::vector<engine::Rect> rects;
    for (const auto& d : draws) {
      if (d.op == engine::RecordingCanvas::Op::drawRect) rects.push_back(d.deviceRect());
    }
    ASSERT_FALSE(rects.empty());
    // The track has to be painted first, or it would cover the fill.
    EXPECT_EQ(rects.front(), band) << "the dark track";
    const double fill = experienceReadingOf(c.experience).fill;
    if (fill > 0) {
      ASSERT_EQ(rects.size(), 2u);
      EXPECT_EQ(rects[1], engine::Rect::fromLTWH(band.left, band.top, band.width() * fill, 6)) << "the gold fill";
    } else {
      // A fill of width zero is left out altogether, so the track is the sole rectangle.
      EXPECT_EQ(rects.size(), 1u) << "no fill at a level's threshold";
    }
    const auto texts = drawnTexts(canvas);
    ASSERT_EQ(texts.count(strip.shownLabel()), 1u);
    if (c.experience == 0) {
      EXPECT_EQ(strip.shownLabel(), "Lv 1  -  0/20  (0%)");
    }
    // The label, rim and all, lies inside the view and over the band.
    const engine::Rect label = texts.at(strip.shownLabel());
    EXPECT_LE(label.bottom, c.view.bottom);
    EXPECT_GT(label.bottom, band.top);
    EXPECT_LT(label.top, band.bottom);
    // The rim widens the text's box by one pixel on each side, so the union of both drawings
    // starts at 8 - 1 = 7 from the view's left edge.
    EXPECT_EQ(label.left, band.left + 8 - 1) << "inset 8, less its one-pixel rim";
  }
}

// A long chat line over the world wraps within the view, every word kept;
// while the chat window is open the window shows the log instead.
TEST(HudMessages, ALongChatLineWrapsInsideTheViewAndGivesWayToTheOpenChatWindow) {
  struct Case {
    const char* what;
    std::string line;
  };
  // Every row differs, so each can be told apart among the drawn texts.
  std::string words;
  for (int i = 0; words.size() < 240; ++i) words += "word" + std::to_string(i) + " ";
  words.pop_back();
  std::string digits;
  // A run of digits without a single space: it can wrap only by being broken inside the word, and
  // no character may be lost on the way.
  for (int i = 0; digits.size() < 240; ++i) digits += std::to_string(i);
  const Case cases[] = {{"words", words}, {"one long word", digits}};
  const auto withoutSpaces = [](std::string text) {
    // Wrapping drops the space at a row's end, and breaking a long word adds none. Comparing
    // without spaces lets one check cover both cases.
    std::erase(text, ' ');
    return text;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const engine::Rect view = engine::Rect::fromLTRB(0, 0, 640, 360);
    GameHudState state;
    HudMessagesView messages(state, [&] { return view; });
    state.chat.receive(ChatChannelType::say, c.line, "Ada");
    engine::RecordingCanvas canvas;
    messages.render(canvas);
    std::vector<std::pair<double, std::string>> rows;
    for (const auto& [text, box] : drawnTexts(canvas)) {
      EXPECT_GE(box.left, view.left) << text;
      EXPECT_LE(box.right, view.right) << text;
      // The top edge goes first in the pair, because drawnTexts returns the rows ordered by their
      // words; sorting by it restores the reading order.
      rows.emplace_back(box.top, text);
    }
    ASSERT_GE(rows.size(), 2u) << "the line runs over more than one row";
    std::sort(rows.begin(), rows.end());
    std::string joined;
    for (const auto& [top, text] : rows) joined += text;
    EXPECT_EQ(withoutSpaces(joined), withoutSpaces("Ada says: " + c.line)) << "every word is shown, in order";

    // Marks the chat window as being looked at. The messages are still in the state but must no
    // longer be drawn over the world.
    state.chat.setLooking(true);
    engine::RecordingCanvas open;
    messages.render(open);
    EXPECT_TRUE(drawnTexts(open).empty());
  }
}

std::vector<std::string>& popupTraceLines() {
  // A function-local static, because a Qt message handler is a plain function pointer: the lambda
  // installed below cannot capture a local vector and reaches this one by name. It outlives a test
  // and has to be cleared before use.
  static std::vector<std::string> lines;
  return lines;
}

// With diagnostics on, the popup corner says what it holds each time that
// changes: nothing, a text of so many characters, nothing again; a frame
// that changes nothing says nothing.
TEST(HudMessages, ThePopupCornerTracesWhatItHoldsWhenThatChanges) {
  GameHudState state;
  const engine::Rect view = engine::Rect::fromLTRB(0, 0, 1280, 720);
  HudMessagesView messages(state, [&] { return view; });
  popupTraceLines().clear();
  ::setenv(kDiagnosticsVariable, "1", 1);
  // The previous handler is kept and put back after the last frame. While this one is installed,
  // messages without the expected prefix are swallowed.
  const QtMessageHandler before = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) {
    if (m.startsWith(QStringLiteral("[QUILL-DIAG] HudInfoPopupCorner"))) popupTraceLines().push_back(m.toStdString());
  });
  const auto frame = [&] {
    engine::RecordingCanvas canvas;
    messages.render(canvas);
  };
  frame();
  // The accented letter takes two bytes in UTF-8, so the string has 10 bytes but 9 characters; the
  // trace is expected to count characters.
  state.popup.show("Caf\xC3\xA9 sign", 2);
  frame();
  frame();
  // Three seconds exceed the two the popup was given, so the next frame finds it gone.
  state.popup.update(3);
  frame();
  qInstallMessageHandler(before);
  ::unsetenv(kDiagnosticsVariable);
  // Four frames give three lines: nothing at first, the text once although it was drawn twice,
  // then nothing again.
  EXPECT_EQ(popupTraceLines(), (std::vector<std::string>{"[QUILL-DIAG] HudInfoPopupCorner build text=null",
                                                         "[QUILL-DIAG] HudInfoPopupCorner build text=9 chars",
                                                         "[QUILL-DIAG] HudInfoPopupCorner build text=null"}));
}

// The information popup (a sign's text, a lore entry's requirement) is a
// parchment card in the lower left corner, its text wrapped inside, its foot
// above the desktop hotbar, above the touch scheme's walk control, or near
// the bottom while the hotbar's spells stand in the right pane.
TEST(HudMessages, TheInformationPopupIsAParchmentCardInTheLowerLeftAboveWhatThePlacementNames) {
  struct Case {
    const char* what;
    HudInfoPopupPlacement placement;
  };
  const Case cases[] = {{"desktop", {}},
                        {"desktop at 140 %", {.hudScale = 1.4}},
                        {"joystick", {.touch = true, .walkOffsetY = -10}},
                        {"arrow pad, portrait", {.touch = true, .portrait = true, .walkArrows = true}},
                        {"spells in the right pane", {.hotbarDocked = true}}};
  const std::string sign =
      "Here the old road to Kaldvik turns north; travellers who keep the river on their left reach the loft by dusk.";
  const engine::Rect view = engine::Rect::fromLTRB(0, 0, 1280, 720);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GameHudState state;
    HudMessagesView messages(state, [&] { return view; });
    // The placement is a callable as well, so a change of scheme or scale can reach the view
    // without rebuilding it.
    messages.setPopupPlacement([&] { return c.placement; });
    engine::RecordingCanvas none;
    messages.render(none);
    // With nothing to show, the card's rectangle is an empty optional; it is filled by the render
    // that draws the popup.
    EXPECT_FALSE(messages.popupCard().has_value()) << "no popup, no card";
    state.popup.show(sign);
    engine::RecordingCanvas canvas;
    messages.render(canvas);
    ASSERT_TRUE(messages.popupCard().has_value());
    const engine::Rect card = *messages.popupCard();
    EXPECT_DOUBLE_EQ(card.left, view.left + 6);
    // The expected height comes from the same rule the HUD uses, so this checks that the card
    // obeys the placement. The offsets themselves are not pinned down here.
    EXPECT_NEAR(card.bottom, view.bottom - hudInfoPopupBottomOffset(c.placement), 1e-9);
    EXPECT_LE(card.width(), HudMessagesView::kPopupMaxWidth);
    // Every word in the card, over more than one row, in order.
    std::vector<std::pair<double, std::string>> rows;
    for (const auto& [text, box] : drawnTexts(canvas)) {
      EXPECT_GE(box.left, card.left) << text;
      EXPECT_LE(box.right, card.right) << text;
      EXPECT_GE(box.top, card.top) << text;
      EXPECT_LE(box.bottom, card.bottom) << text;
      rows.emplace_back(box.top, text);
    }
    ASSERT_GE(rows.size(), 2u);
    std::sort(rows.begin(), rows.end());
    std::string joined;
    // Rows are expected without a trailing space, so one space between them must give back the
    // sign's text exactly.
    for (const auto& [top, text] : rows) joined += (joined.empty() ? "" : " ") + text;
    EXPECT_EQ(joined, sign);
    // The brown border under the parchment.
    std::vector<std::uint32_t> fills;
    for (const auto& d : canvas.commands()) {
      if (d.op == engine::RecordingCanvas::Op::drawPolygon) fills.push_back(d.paint.color.toArgb32());
    }
    // The order is part of the check: the border polygon is drawn first and the parchment over it,
    // leaving the brown visible at the edge.
    EXPECT_EQ(fills, (std::vector<std::uint32_t>{HudMessagesView::kPopupBorderArgb, HudMessagesView::kPopupFillArgb}));
  }
}

// A whisper just received stands where the banner stands, framed in the
// whisper's colour, for its three seconds; a banner shown meanwhile takes the
// place, and the whisper's line is there again once the banner is gone.
TEST(HudMessages, AReceivedWhisperTakesTheBannersPlaceFramedInItsColourWhileNoBannerShows) {
  const engine::Rect view = engine::Rect::fromLTRB(0, 0, 640, 720);
  GameHudState state;
  HudMessagesView messages(state, [&] { return view; });
  // What stands in the banner's place, the upper half of the view (the chat
  // lines, a whisper's too, run along the foot), and the frames drawn there
  // in the whisper's colour.
  struct Top {
    std::set<std::string> texts;
    long frames = 0;
  };
  const auto frame = [&] {
    engine::RecordingCanvas canvas;
    messages.render(canvas);
    Top top;
    for (const auto& d : canvas.commands()) {
      // The banner's place is told from the chat rows by height alone: what starts below 360 in
      // this 720 high view is skipped. A much lower view would bring the two close together and
      // break this split.
      if (d.deviceRect().top > view.height() / 2) continue;
      if (d.op == engine::RecordingCanvas::Op::drawText) top.texts.insert(d.text);
      // Counts outlines, not fills, in this one colour, so the banner's own frame does not add to
      // the number.
      if (d.op == engine::RecordingCanvas::Op::drawPolygon && d.paint.style == engine::PaintingStyle::stroke &&
          d.paint.color.toArgb32() == 0xFFD4A0FFu) {
        ++top.frames;
      }
    }
    return top;
  };
  const std::string notice = "Bram: meet me at the gate";
  // The notice is made by the chat state itself when the whisper arrives; the test shows nothing
  // by hand.
  state.chat.receive(ChatChannelType::whisper, "meet me at the gate", "Bram", std::string("Ada"));
  Top top = frame();
  EXPECT_TRUE(top.texts.contains(notice));
  EXPECT_EQ(top.frames, 1);
  state.banner.show("The gate is open.");
  top = frame();
  EXPECT_TRUE(top.texts.contains("The gate is open."));
  EXPECT_FALSE(top.texts.contains(notice)) << "the banner has the place";
  EXPECT_EQ(top.frames, 0);
  // The whisper's time runs on while the banner covers it. After these 2 of its 3 seconds it shows
  // again once the banner is cleared, and a further 1.5 seconds, 3.5 in total, take it past its
  // end.
  state.update(2);
  state.banner.clear();
  top = frame();
  EXPECT_TRUE(top.texts.contains(notice));
  state.update(1.5);
  top = frame();
  EXPECT_FALSE(top.texts.contains(notice)) << "gone after its three seconds";
  EXPECT_EQ(top.frames, 0);
  // One said aloud is only a chat line.
  state.chat.receive(ChatChannelType::say, "hello", "Wren");
  top = frame();
  EXPECT_TRUE(top.texts.empty());
  EXPECT_EQ(top.frames, 0);
}

// The banner is a rounded dark box with its words at 15 pixels, framed in
// the HUD's gold; a whisper's notice in its place is framed in violet. Both
// fade together with their box, frame and words.
TEST(HudMessages, TheBannerIsARoundedBoxFramedGoldAndAWhispersNoticeIsFramedViolet) {
  const engine::Rect view = engine::Rect::fromLTRB(0, 0, 640, 720);
  struct Case {
    const char* what;
    bool whisper;
    std::string shown;
    std::uint32_t frame;
  };
  const Case cases[] = {
      {"banner", false, "The gate is open.", HudMessagesView::kBannerFrameArgb},
      {"whisper", true, "Bram: meet me at the gate", HudMessagesView::kWhisperNoticeArgb},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GameHudState state;
    HudMessagesView messages(state, [&] { return view; });
    if (c.whisper) {
      state.chat.receive(ChatChannelType::whisper, "meet me at the gate", "Bram", std::string("Ada"));
    } else {
      state.banner.show(c.shown);
    }
    engine::RecordingCanvas canvas;
    messages.render(canvas);
    std::optional<engine::Rect> shownAt;
    for (const auto& d : canvas.commands()) {
      if (d.op != engine::RecordingCanvas::Op::drawText || d.text != c.shown) continue;
      // The whisper also appears among the chat rows near the foot; only the copy in the upper
      // half belongs to the box being measured.
      if (d.deviceRect().top > view.height() / 2) continue;
      shownAt = shownAt ? shownAt->expandToInclude(d.deviceRect()) : d.deviceRect();
    }
    ASSERT_TRUE(shownAt.has_value());
    const engine::Rect words = *shownAt;
    // A reference text with the same size, face and settings, drawn alone at the origin. Matching
    // its width and height proves the font size without naming pixel widths that depend on the
    // installed font.
    HudText expected(HudMessagesView::kBannerFontSize, true, true, HudTextFace::panel);
    expected.set(c.shown, 0xFFFFFFFF);
    engine::RecordingCanvas alone;
    expected.paint(alone, engine::Vector2(0, 0));
    const auto drawnAlone = drawnTexts(alone);
    ASSERT_TRUE(drawnAlone.contains(c.shown));
    EXPECT_NEAR(words.height(), drawnAlone.at(c.shown).height(), 0.01) << "the words are laid out at 15 pixels";
    EXPECT_NEAR(words.width(), drawnAlone.at(c.shown).width(), 0.01);
    // These point into the canvas's own record, so nothing more may be drawn on that canvas while
    // they are in use.
    std::vector<const engine::RecordingCanvas::Command*> fills;
    std::vector<const engine::RecordingCanvas::Command*> frames;
    for (const auto& d : canvas.commands()) {
      if (d.deviceRect().top > view.height() / 2) continue;
      // A rounded box is recorded as a polygon, so a plain rectangle in this area means that
      // square corners came back.
      if (d.op == engine::RecordingCanvas::Op::drawRect) ADD_FAILURE() << "a square box or frame";
      if (d.op != engine::RecordingCanvas::Op::drawPolygon) continue;
      (d.paint.style == engine::PaintingStyle::stroke ? frames : fills).push_back(&d);
    }
    ASSERT_EQ(fills.size(), 1u);
    ASSERT_EQ(frames.size(), 1u);
    // The alpha byte is masked off: the box must be black, while how see-through it is stays open.
    EXPECT_EQ(fills[0]->paint.color.toArgb32() & 0x00FFFFFFu, 0u) << "a dark box";
    EXPECT_EQ(frames[0]->paint.color.toArgb32(), c.frame);
    // Four points would make a plain rectangle; rounded corners need more along their curves.
    EXPECT_GT(fills[0]->points.size(), 4u) << "its corners are rounded";
    const engine::Rect box = fills[0]->deviceRect();
    // Two opposite corners are enough, since both shapes are upright rectangles.
    EXPECT_TRUE(box.contains(engine::Vector2(words.left, words.top)) &&
                box.contains(engine::Vector2(words.right, words.bottom)))
        << "the words stand inside the box";
  }
}

// An ability button of the touch arc says what a tap would do as the bar's
// slot does: a spell that needs a target and has none is dimmed with its
// mana cost in grey, unless it is the one waiting for its target (red-orange,
// clear, blue cost); a spell that is up glows green; a wait shows its
// seconds in gold; an item shows how many the hero owns when more than one,
// and a worn one a soft gold wash.
TEST(ArcSlotLook, EachButtonShowsWhetherATapWouldActAndItsNumber) {
  const auto spell = [](bool needsTarget) {
    HotbarSlotView v;
    v.entryId = 9003;
    v.spell = true;
    v.manaCost = 60;
    v.usable = true;
    v.needsTarget = needsTarget;
    return v;
  };
  const auto item = [](std::int64_t owned, bool equipped) {
    HotbarSlotView v;
    v.entryId = 288;
    v.owned = owned;
    // owned and count differ on purpose: a worn item is still owned but no longer lies in the bag,
    // so its bag count is 0 while it stays usable.
    v.count = equipped ? 0 : owned;
    v.usable = owned > 0;
    v.equipped = equipped;
    return v;
  };
  HotbarSlotView engaged = spell(false);
  engaged.engaged = true;
  HotbarSlotView cooling = spell(false);
  cooling.cooldownSeconds = 1.25;
  cooling.cooldownFraction = 0.5;
  HotbarSlotView poor = spell(false);
  poor.usable = false;
  struct Case {
    const char* what;
    HotbarSlotView face;
    bool selected;
    HotbarTooltipState fight;
    std::uint32_t fill;
    double fillOpacity;
    std::uint32_t rim;
    double rimWidth;
    double iconOpacity;
    std::optional<std::string> corner;
    std::uint32_t cornerRgb;
  };
  // Fill and rim colours carry no alpha; the fill's opacity stands beside them. An icon at 0.35
  // means a tap would not act. The armed id 9003 equals the slot's own, which clears the icon
  // although no target exists. A count appears from two on, so one owned leaves the corner empty,
  // and an empty slot has a darker rim but is not dimmed.
  const Case cases[] = {
      {"needs a target, has none", spell(true), false, {}, 0x1F1814, 0.92, 0xA8885C, 1.6, 0.35, "60", 0x8A7A66},
      {"needs a target, has one", spell(true), false, {.hasTarget = true}, 0x1F1814, 0.92, 0xA8885C, 1.6, 1, "60",
       0x7EB6FF},
      {"waiting for its target", spell(true), false, {.armedSpell = 9003}, 0xE85A3A, 0.32, 0xE85A3A, 2.2, 1, "60",
       0x7EB6FF},
      {"short of mana", poor, false, {}, 0x1F1814, 0.92, 0xA8885C, 1.6, 0.35, "60", 0x8A7A66},
      {"up", engaged, false, {}, 0x3CB371, 0.32, 0x3CB371, 2.2, 1, "60", 0x7EB6FF},
      {"cooling", cooling, false, {}, 0x1F1814, 0.92, 0xA8885C, 1.6, 0.35, "1.2", 0xD4A84B},
      {"picked", spell(false), true, {}, 0xD4A84B, 0.22, 0xD4A84B, 2.2, 1, "60", 0x7EB6FF},
      {"three owned", item(3, false), false, {}, 0x1F1814, 0.92, 0xA8885C, 1.6, 1, "3", 0xEDE3D0},
      {"one owned", item(1, false), false, {}, 0x1F1814, 0.92, 0xA8885C, 1.6, 1, std::nullopt, 0},
      {"worn only", item(1, true), false, {}, 0xD4A84B, 0.12, 0xD4A84B, 2.2, 1, std::nullopt, 0},
      {"empty", HotbarSlotView{}, false, {}, 0x1F1814, 0.92, 0x6B5340, 1.6, 1, std::nullopt, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ArcSlotLook look = arcSlotLookOf(c.face, c.selected, c.fight);
    EXPECT_EQ(look.fillRgb, c.fill);
    EXPECT_DOUBLE_EQ(look.fillOpacity, c.fillOpacity);
    EXPECT_EQ(look.rimRgb, c.rim);
    EXPECT_DOUBLE_EQ(look.rimWidth, c.rimWidth);
    EXPECT_DOUBLE_EQ(look.iconOpacity, c.iconOpacity);
    EXPECT_EQ(look.cornerText, c.corner);
    // Without a corner text its colour means nothing, so the zeros in those rows are fillers and
    // are not compared.
    if (c.corner) {
      EXPECT_EQ(look.cornerRgb, c.cornerRgb);
    }
  }
}

}  // namespace
}  // namespace quill::client
