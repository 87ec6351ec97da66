// The rules of the HUD's bars and chips: how the top bar shares its row,
// what the vital bars, the experience strip and the connection dot say, and
// which status chips stand in which order.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "components/game/hud/hud_rules.h"
#include "engine/rendering/recording_canvas.h"
#include "sim/progression/progress_curves.h"

namespace quill::client {
namespace {

// Text that takes 6 pixels a character on lines of whole words, as a stand-in
// for the badge font: the rule under test is what it does with the widths.
std::optional<double> wordFit(const std::string& text, double maxWidth, int maxLines) {
  // A greedy wrap: words go on the current line until the next would pass maxWidth, then a new
  // line starts. The result is the widest line, or nullopt when a word or the line count does not
  // fit.
  int lines = 1;
  double line = 0;
  double widest = 0;
  std::size_t start = 0;
  // The test is <= so that an empty text still makes one pass, with a word of width 0, and comes
  // back as 0 rather than nullopt. Past the last word, start becomes size + 1 and the loop ends.
  while (start <= text.size()) {
    // find gives npos when no space is left; min turns that into the end of the text, so the last
    // word is measured like the others.
    const std::size_t end = std::min(text.find(' ', start), text.size());
    const double word = 6.0 * static_cast<double>(end - start);
    // A word is never broken, so one wider than a line fails whatever maxLines allows.
    if (word > maxWidth) return std::nullopt;
    // The 6 is the space between two words; the first word on a line has none before it.
    const double next = line == 0 ? word : line + 6 + word;
    if (next > maxWidth) {
      ++lines;
      line = word;
    } else {
      line = next;
    }
    widest = std::max(widest, line);
    start = end + 1;
  }
  if (lines > maxLines) return std::nullopt;
  return widest;
}

// At a width of 500 the first flag costs the slot 40 pixels (176 to 136) and the second 28 (204 to
// 176). The last case is the edge: 500 - 176 = 324, the width at which nothing is left.
TEST(GameTopBar, TheBadgeSlotIsWhatTheButtonsAndInsetsLeave) {
  EXPECT_DOUBLE_EQ(gameTopBarCharacterBadgeSlotWidth(false, true, 500), 176);
  EXPECT_DOUBLE_EQ(gameTopBarCharacterBadgeSlotWidth(false, false, 500), 204);
  EXPECT_DOUBLE_EQ(gameTopBarCharacterBadgeSlotWidth(true, true, 500), 136);
  EXPECT_DOUBLE_EQ(gameTopBarCharacterBadgeSlotWidth(false, true, 324), 0);
}

TEST(GameTopBar, AClassNameNeedingAThirdLineMovesTheBadgeToARowOfItsOwn) {
  // Within 176 - 20 = 156: two lines of 26 characters.
  EXPECT_FALSE(gameTopBarPlacesCharacterOnThirdRow("Ice Mage", false, 12, true, 500, wordFit, wordFit));
  EXPECT_TRUE(gameTopBarPlacesCharacterOnThirdRow("Keeper of the Very Long Winding Roads of the Northern Sea Coast",
                                                  false, 12, true, 500, wordFit, wordFit));
  // No room at all: always the third row.
  EXPECT_TRUE(gameTopBarPlacesCharacterOnThirdRow("Mage", false, 1, true, 324, wordFit, wordFit));
}

TEST(GameTopBar, ASlotThatIsNoWidthFitsNoBadge) {
  // Infinity would pass a plain "is it wide enough" comparison and NaN compares false with
  // everything, so both are tried beside the ordinary small widths. 20 is just the margins, with 0
  // left for the text.
  for (const double slot : {std::numeric_limits<double>::infinity(), std::nan(""), 0.0, -5.0, 20.0}) {
    EXPECT_FALSE(gameTopBarCharacterBadgeFitsInSlot("Mage", 3, slot, wordFit, wordFit)) << slot;
  }
  EXPECT_TRUE(gameTopBarCharacterBadgeFitsInSlot("Mage", 3, 60, wordFit, wordFit));
  // 24 of text and 20 of margins fit 44 exactly, not 43.
  EXPECT_TRUE(gameTopBarCharacterBadgeFitsInSlot("Mage", 3, 44, wordFit, wordFit));
  // 43 - 20 leaves 23 for a single word of 24, and another line cannot help a word that is not
  // broken.
  EXPECT_FALSE(gameTopBarCharacterBadgeFitsInSlot("Mage", 3, 43, wordFit, wordFit));
}

TEST(GameTopBar, TheCompactBadgeShowsFrom616OnTheTouchSchemeOnline) {
  EXPECT_TRUE(gameTopBarCompactShowsCharacterBadge(true, true, 616));
  EXPECT_FALSE(gameTopBarCompactShowsCharacterBadge(true, true, 615));
  // Offline and with the keyboard the buttons take less.
  EXPECT_TRUE(gameTopBarCompactShowsCharacterBadge(false, false, 556));
  EXPECT_FALSE(gameTopBarCompactShowsCharacterBadge(false, false, 555));
}

TEST(GameTopBar, TheCharacterTooltipCountsTheSkillPointsToSpend) {
  EXPECT_EQ(characterTooltip(0), "Character (C)");
  // A negative count reads as none, not as "-2 skill points".
  EXPECT_EQ(characterTooltip(-2), "Character (C)");
  EXPECT_EQ(characterTooltip(1), "Character (C): 1 skill point to spend");
  EXPECT_EQ(characterTooltip(2), "Character (C): 2 skill points to spend");
}

// Below 0 and above 1 the fraction is cut to the range, so 300 of 200 is 1. A maximum of 0 or less
// gives 0 instead of a division's infinity or a negative share.
TEST(VitalBar, TheFillIsClampedAndEmptyWithoutAMaximum) {
  EXPECT_DOUBLE_EQ(vitalFillFraction(50, 200), 0.25);
  EXPECT_DOUBLE_EQ(vitalFillFraction(300, 200), 1.0);
  EXPECT_DOUBLE_EQ(vitalFillFraction(-4, 200), 0.0);
  EXPECT_DOUBLE_EQ(vitalFillFraction(10, 0), 0.0);
  EXPECT_DOUBLE_EQ(vitalFillFraction(10, -3), 0.0);
}

TEST(VitalBar, TheFullLabelComesFirstWithTheShieldOnlyWhenThereIsOne) {
  EXPECT_EQ(vitalLabelCandidates(120, 300, 0).front(), "120 / 300");
  EXPECT_EQ(vitalLabelCandidates(120, 300, 45).front(), "120 +45 / 300");
  EXPECT_EQ(vitalLabelCandidates(0, 1, 0).front(), "0 / 1");
  // Shorter forms follow for big numbers.
  const auto big = vitalLabelCandidates(1234567, 2345678, 0);
  // With a single candidate, front and back would be the same string and the comparison below
  // would say nothing; with none, reading them would be undefined.
  ASSERT_GE(big.size(), 2u);
  EXPECT_LT(big.back().size(), big.front().size());
}

TEST(PingDot, GreenToAmberAbove150AndRedAbove400OrFrozen) {
  struct Case {
    bool frozen;
    std::optional<double> ms;
    PingLevel level;
    const char* label;
  };
  // Both limits belong to the better level: 150 is still good and 400 still fair. A missing time
  // is fair, and frozen outranks the time, so even 20 ms is poor.
  for (const Case& c : {Case{false, 150, PingLevel::good, "150 ms"}, Case{false, 151, PingLevel::fair, "151 ms"},
                        Case{false, 400, PingLevel::fair, "400 ms"}, Case{false, 401, PingLevel::poor, "401 ms"},
                        Case{false, std::nullopt, PingLevel::fair, "Measuring ping\u2026"},
                        Case{true, 20, PingLevel::poor, "Frozen \u2014 no server response"}}) {
    EXPECT_EQ(pingLevelOf(c.frozen, c.ms), c.level) << c.label;
    EXPECT_EQ(pingLabel(c.frozen, c.ms), c.label);
  }
  EXPECT_EQ(pingArgb(PingLevel::good), 0xFF4CAF50u);
  EXPECT_EQ(pingArgb(PingLevel::fair), 0xFFFFC107u);
  EXPECT_EQ(pingArgb(PingLevel::poor), 0xFFE53935u);
}

TEST(ExperienceBar, AtALevelsThresholdItShowsNothingGatheredAndTheWholeSpan) {
  // The bounds are asked of the progress curve rather than written as numbers, so the test holds
  // when the curve is retuned.
  const std::int64_t low = sim::CharacterProgress::experienceForLevel(5);
  const std::int64_t high = sim::CharacterProgress::experienceForLevel(6);
  const ExperienceReading at = experienceReadingOf(low);
  EXPECT_EQ(at.level, 5);
  EXPECT_EQ(at.intoLevel, 0);
  // The span from one threshold to the next, not the total experience that level 6 asks for.
  EXPECT_EQ(at.neededForLevel, high - low);
  EXPECT_DOUBLE_EQ(at.fill, 0);
  EXPECT_EQ(experienceBarPercent(at), 0);
}

TEST(ExperienceBar, NinetyNinePointSixPercentReadsAHundredWhileTheFillStopsShort) {
  const ExperienceReading r{.level = 9, .intoLevel = 996, .neededForLevel = 1000, .fill = 0.996};
  // 99.6 rounds to 100, as 15.4 below rounds to 15; a fill over 1 is held at 100.
  EXPECT_EQ(experienceBarPercent(r), 100);
  // Only the fill is given here, so the percentage has to come from it and not from intoLevel and
  // neededForLevel.
  EXPECT_EQ(experienceBarPercent(ExperienceReading{.fill = 0.154}), 15);
  EXPECT_EQ(experienceBarPercent(ExperienceReading{.fill = 1.7}), 100);
  EXPECT_LT(r.fill, 1.0);
  // A level with nothing above it is full.
  const ExperienceReading top = experienceReadingOf(std::numeric_limits<std::int64_t>::max() / 2);
  EXPECT_DOUBLE_EQ(top.fill, 1.0);
  // Experience below zero still reads as the first level.
  EXPECT_EQ(experienceReadingOf(-40).level, 1);
}

TEST(StatusChips, SecondsAndWearAreRoundedTheWayTheChipsShowThem) {
  // Countdowns round up, so 0.2 seconds left shows "1s" and not "0s".
  EXPECT_EQ(formatStatusSeconds(2.1), "3s");
  EXPECT_EQ(formatStatusSeconds(0.2), "1s");
  EXPECT_EQ(formatWear(3600), "60m");
  // Wear rounds down instead: 119 seconds is one whole minute. Seconds appear only under a minute,
  // and 3600 stays in minutes.
  EXPECT_EQ(formatWear(119), "1m");
  EXPECT_EQ(formatWear(59), "59s");
  EXPECT_EQ(fightStatusClock(130), "2:10");
  EXPECT_EQ(fightStatusClock(120), "2:00");
  EXPECT_EQ(fightStatusClock(45), "45s");
  // Rounding up comes before the choice of form: 59.2 becomes 60, which is then written as "1:00"
  // and not "60s".
  EXPECT_EQ(fightStatusClock(59.2), "1:00");
  EXPECT_EQ(fightStatusTooltip(45), "Fight status \u2014 cannot warp, change zones, or log out (45s)");
}

TEST(StatusChips, CrowdControlChipsStandInTheirFixedOrder) {
  CrowdControlReading r;
  r.snareSeconds = 1.5;
  r.stunSeconds = 0.2;
  r.stunProtectionSeconds = 4;
  r.stalk = true;
  r.finalTrap = true;
  // The trap's chip depends on finalTrap, not on the charges: with none it still stands, as
  // "0/20".
  r.finalTrapCharges = 0;
  r.finalTrapSeconds = 3.2;
  const std::vector<HudChip> chips = crowdControlChips(r, {}, {});
  std::vector<std::string> labels;
  for (const HudChip& c : chips) labels.push_back(c.label);
  // In order: stun protection, stun (0.2 up to 1), snare (1.5 up to 2), the stalk without an end,
  // and the trap. The order does not follow the one the fields were set in above, and the slow,
  // left unset, has no chip.
  EXPECT_EQ(labels, (std::vector<std::string>{"4s", "1s", "2s", "\u221E", "0/20"}));
  EXPECT_EQ(chips.back().tooltip, "Final Trap: 0/20 charges on your most charged target (4s)");
  EXPECT_EQ(chips[1].argb, 0xFFFFD54Fu);
  EXPECT_TRUE(crowdControlChips(CrowdControlReading{}, {}, {}).empty());
}

TEST(StatusChips, EveryChipOfTheHerosOwnStatusesCarriesAPicture) {
  CrowdControlReading r;
  r.stunProtectionSeconds = r.stunSeconds = r.slowSeconds = r.snareSeconds = 1;
  r.shadowStepSeconds = r.nightDashSeconds = 1;
  r.stalk = true;
  r.stalkFocusBonus = 0.5;
  // Momentum needs stacks and seconds together, or its chip would be missing from this check.
  r.momentumStacks = 2;
  r.momentumSeconds = 3;
  r.finalTrap = true;
  std::set<StatusGlyph> glyphs;
  const auto chips = crowdControlChips(r, {}, {});
  for (const HudChip& c : chips) {
    EXPECT_NE(c.glyph, StatusGlyph::none) << c.label;
    glyphs.insert(c.glyph);
  }
  // The set drops duplicates, so equal sizes mean that no two chips carry the same glyph.
  EXPECT_EQ(glyphs.size(), chips.size()) << "two statuses share a picture";
}

// A glyph is a tile of the chip's colour with its picture in dark ink: no
// letter, nothing outside its box, and no two pictures alike.
TEST(StatusGlyphs, EachIsDrawnNotWrittenInsideItsBoxAndUnlikeTheOthers) {
  using Op = engine::RecordingCanvas::Op;
  // The box stands away from the origin, so a glyph painted at 0,0 instead of in its box fails the
  // bounds below.
  const engine::Rect box = engine::Rect::fromLTWH(40, 20, 14, 14);
  std::set<std::vector<double>> pictures;
  for (const StatusGlyph glyph : kAllStatusGlyphs) {
    SCOPED_TRACE(static_cast<int>(glyph));
    engine::RecordingCanvas canvas;
    paintStatusGlyph(canvas, glyph, box, 0xFF80DEEA);
    const auto draws = canvas.draws();
    // The tile and at least one stroke of the picture; it also guards draws[0].
    ASSERT_GE(draws.size(), 2u);
    EXPECT_EQ(draws[0].op, Op::drawRect);
    EXPECT_EQ(draws[0].rect, box);
    EXPECT_EQ(draws[0].paint.color.toArgb32(), 0xFF80DEEAu);
    bool inked = false;
    std::vector<double> picture;
    for (const auto& d : draws) {
      // The picture's signature is its operations, radii, stroke widths and points. Colour is left
      // out, so two glyphs that differ in colour alone count as alike.
      picture.push_back(static_cast<double>(d.op));
      picture.push_back(d.radius);
      picture.push_back(d.paint.strokeWidth);
      for (const engine::Vector2& p : d.points) picture.insert(picture.end(), {p.x, p.y});
      EXPECT_NE(d.op, Op::drawText);
      inked |= d.paint.color.toArgb32() == 0xFF16110Eu;
      std::vector<engine::Vector2> points = d.points;
      for (const engine::Vector2& p : points) {
        // How far ink goes from a point: half the stroke, plus the radius for a circle. A circle
        // of radius 3 with a stroke of 2 reaches 4 from its centre.
        const double reach = d.op == Op::drawCircle ? d.radius + d.paint.strokeWidth / 2 : d.paint.strokeWidth / 2;
        EXPECT_GE(p.x - reach, box.left - 1e-9);
        EXPECT_LE(p.x + reach, box.right + 1e-9);
        EXPECT_GE(p.y - reach, box.top - 1e-9);
        EXPECT_LE(p.y + reach, box.bottom + 1e-9);
      }
    }
    EXPECT_TRUE(inked);
    EXPECT_TRUE(pictures.insert(picture).second) << "drawn like another glyph";
  }
  engine::RecordingCanvas none;
  paintStatusGlyph(none, StatusGlyph::none, box, 0xFF80DEEA);
  // A box without width draws nothing at all, not even the tile.
  paintStatusGlyph(none, StatusGlyph::shield, engine::Rect::fromLTWH(0, 0, 0, 14), 0xFF80DEEA);
  EXPECT_TRUE(none.draws().empty());
}

TEST(StatusChips, MomentumNeedsBothStacksAndTime) {
  CrowdControlReading r;
  r.momentumStacks = 3;
  r.momentumPercent = 12.4;
  // The stacks and the percentage are set, but with no time left there is no chip.
  r.momentumSeconds = 0;
  EXPECT_TRUE(crowdControlChips(r, {}, {}).empty());
  r.momentumStacks = 0;
  r.momentumSeconds = 4;
  EXPECT_TRUE(crowdControlChips(r, {}, {}).empty());
  // The 4 seconds set above still stand, so now both halves are there; 12.4 percent shows as +12%.
  r.momentumStacks = 3;
  const auto chips = crowdControlChips(r, {}, {});
  ASSERT_EQ(chips.size(), 1u);
  EXPECT_EQ(chips[0].tooltip, "Momentum: 3/10 stacks, +12% damage on the same target (4s)");
}

TEST(StatusChips, RitesThenPassivesFollowTheHerosOwnChips) {
  CrowdControlReading r;
  r.slowSeconds = 2;
  RiteStackStatus kindle;
  kindle.rite = sim::RiteStack::kindle;
  kindle.stacks = 3;
  kindle.maxStacks = 5;
  kindle.remainingSeconds = 5;
  PassiveCooldownStatus rebirth;
  rebirth.passive = sim::UniquePassiveCooldown::rebirth;
  rebirth.remainingSeconds = 61;
  rebirth.totalSeconds = 300;
  const auto chips = crowdControlChips(r, {kindle}, {rebirth});
  // One chip from each source, so the indices below are the slow, the rite and the passive.
  ASSERT_EQ(chips.size(), 3u);
  EXPECT_EQ(chips[1].label, kindle.chip());
  EXPECT_EQ(chips[1].argb, 0xFFFFB74Du);
  // 61 seconds in the clock form, one minute and a padded 1.
  EXPECT_EQ(chips[2].label, "1:01");
  EXPECT_EQ(chips[2].argb, 0xFF9E9E9Eu);
  EXPECT_EQ(chips[2].tooltip, rebirth.tooltip());
}

TEST(ActiveBuffHud, TheShieldComesFirstAndAWaitingDenyDeathShowsNoCountdown) {
  using K = ActiveBuffHudKind;
  // The 3 seconds passed in are not shown while the second flag is set; with it off, as below, the
  // time comes through.
  EXPECT_EQ(activeBuffHudEntries(true, true, 3),
            (std::vector<ActiveBuffHudEntry>{{K::magicShield, std::nullopt}, {K::denyDeath, std::nullopt}}));
  EXPECT_EQ(activeBuffHudEntries(false, false, 2.5),
            (std::vector<ActiveBuffHudEntry>{{K::denyDeath, std::optional<double>(2.5)}}));
  // Neither waiting nor any time left: the entry goes instead of standing at 0.
  EXPECT_TRUE(activeBuffHudEntries(false, false, 0).empty());
}

TEST(CombatStatusHud, TheSweepIsFullWhileAMonsterTargetsTheHero) {
  EXPECT_DOUBLE_EQ(combatStatusSweep(true, 0), 1.0);
  // 5 seconds make half a sweep, so the full circle stands for 10.
  EXPECT_DOUBLE_EQ(combatStatusSweep(false, 5), 0.5);
  EXPECT_DOUBLE_EQ(combatStatusSweep(false, 0), 0.0);
  // rfind with position 0 can match only at the start, so this checks the prefix and leaves the
  // rest of the wording open.
  EXPECT_EQ(combatStatusTooltip(false, 5).rfind("Combat status \u2014 ", 0), 0u);
}

}  // namespace
}  // namespace quill::client
