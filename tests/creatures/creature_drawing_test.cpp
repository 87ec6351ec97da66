/*
 * Renders creatures, their names, bars and speech bubbles onto a canvas that records its commands,
 * then checks the geometry, colours and order of what was recorded. The overlay tests put
 * snapshots into a CreatureManager, render a CreatureHudOverlay over a fixed view and read the
 * text and rect commands back. Tiles are 16 world pixels wide and y grows downward, so a lifted
 * name has smaller y values. Bubble taps are matched against the hits of the latest render, so a
 * frame must be rendered before a tap and again before its effect on the hits can be seen. Sprite
 * tests check layers, blend modes and vertical offsets the same way, and the motion tests step
 * creatures by hand with update.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/l10n/l10n.h"
#include "components/game/creatures/creature_hud_overlay.h"
#include "components/game/creatures/creature_manager.h"
#include "components/game/creatures/creature_sprite.h"
#include "components/game/hud/hud_views.h"
#include "appearance/character_sheets.h"
#include "engine/rendering/recording_canvas.h"
#include "imports/creature_catalog.h"
#include "sim/npc/npc_catalog.h"

namespace quill::client {
namespace {

using engine::RecordingCanvas;

// Packs an opaque colour with alpha in the top byte, then red, green and blue, so rgb(244, 67, 0)
// is 0xFFF44300. Each part must lie in 0 to 255, since a larger one would spill into its
// neighbour's bits.
std::uint32_t rgb(int r, int g, int b) {
  return 0xFF000000u | static_cast<std::uint32_t>(r) << 16 | static_cast<std::uint32_t>(g) << 8 |
         static_cast<std::uint32_t>(b);
}

TEST(HealthRamp, GreenThroughYellowAndRedToBlack) {
  struct Case {
    double ratio;
    std::uint32_t colour;
  };
  // The ramp has a step in it: red is 50 at a ratio of 0.5 but 255 at 0.49, so both sides of the
  // half are pinned. Near the bottom it fades evenly to black, with 0.1 giving half the parts of
  // 0.2: 244 and 67 become 122 and 34.
  const Case cases[] = {{1.0, rgb(0, 255, 0)},    {0.51, rgb(46, 255, 0)}, {0.5, rgb(50, 255, 0)},
                        {0.49, rgb(255, 255, 0)}, {0.3, rgb(252, 193, 0)}, {0.2, rgb(244, 67, 0)},
                        {0.1, rgb(122, 34, 0)},   {0.0, rgb(0, 0, 0)}};
  for (const Case& c : cases) EXPECT_EQ(interpolateHpColor(c.ratio), c.colour) << c.ratio;
  // A maximum of zero gives an empty bar instead of a division by zero. Health below zero counts
  // as 0, and health above the maximum counts as 1.
  EXPECT_EQ(combatHpHudRatio(5, 0), 0);
  EXPECT_EQ(combatHpHudRatio(-5, 10), 0);
  EXPECT_EQ(combatHpHudRatio(50, 10), 1);
}

// Builds a monster with net id 5 whose tile starts at world pixel (32, 48). The bar coordinates
// expected below follow from that position, and sprite tests look the creature up by that id, so
// changing either breaks them.
CreatureSnapshot rat(std::int64_t hp, std::int64_t maxHp, std::string name = "Moss Rat") {
  return CreatureSnapshot{.netId = 5,
                          .kind = CreatureKind::monster,
                          .creatureId = 1128,
                          .name = std::move(name),
                          .x = 32,
                          .y = 48,
                          .hp = hp,
                          .maxHp = maxHp};
}

// Keeps the rect commands in the order they were drawn. The bar tests index into this list, so a
// rect added or moved in the bar drawing shifts what each index means.
std::vector<RecordingCanvas::Command> rects(const RecordingCanvas& canvas) {
  std::vector<RecordingCanvas::Command> out;
  for (const auto& c : canvas.commands()) {
    if (c.op == RecordingCanvas::Op::drawRect) out.push_back(c);
  }
  return out;
}

TEST(CreatureHud, TheHealthBarFillsTwelvePixelsByHealthAboveTheTile) {
  struct Case {
    std::int64_t hp, maxHp;
    double fill;
  };
  // The fill is twelve pixels times the health ratio: 5 of 10 gives 6. Negative health and a
  // maximum of zero both give an empty fill, but the bar itself is still drawn.
  const Case cases[] = {{10, 10, 12}, {5, 10, 6}, {-3, 10, 0}, {4, 0, 0}};
  for (const Case& c : cases) {
    RecordingCanvas canvas;
    Creature creature(rat(c.hp, c.maxHp));
    CreatureHudOverlay::renderHealthBar(canvas, creature);
    const auto drawn = rects(canvas);
    // Three rects make a bar: the back, the fill and the stroked rim, in that order. The back
    // starts 2 pixels inside the 16-pixel tile, at 32 + 2 = 34, and stands 4 pixels above its top,
    // at 48 - 4 = 44.
    ASSERT_EQ(drawn.size(), 3u);
    EXPECT_EQ(drawn[0].rect, engine::Rect::fromLTRB(34, 44, 46, 45));
    EXPECT_DOUBLE_EQ(drawn[1].rect.width(), c.fill) << c.hp << "/" << c.maxHp;
    EXPECT_EQ(drawn[1].paint.color.toArgb32(), combatHpHudColor(c.hp, c.maxHp));
    EXPECT_EQ(drawn[2].paint.style, engine::PaintingStyle::stroke);
  }
}

TEST(CreatureHud, AnOverhealShieldFillsABarJustAboveTheHealthBarByItsShareOfTheMaximum) {
  struct Case {
    std::int64_t shield, maxHp;
    double fill;  // 0: no bar at all
  };
  // The fill is the shield's share of maximum health on a twelve-pixel scale, capped at full: 5 of
  // 10 gives 6, 1 of 12 gives 1, and 40 of 10 still gives 12. A shield of zero or less, or a
  // maximum of zero, draws nothing.
  const Case cases[] = {{0, 10, 0}, {-4, 10, 0}, {5, 0, 0}, {5, 10, 6}, {10, 10, 12}, {40, 10, 12}, {1, 12, 1}};
  for (const Case& c : cases) {
    RecordingCanvas canvas;
    Creature creature(rat(c.maxHp, c.maxHp));
    // The shield is set on the creature after it is built; health is left full, so the three
    // health rects are the same kind of list in every row.
    creature.setOverhealShield(c.shield);
    CreatureHudOverlay::renderHealthBar(canvas, creature);
    const auto drawn = rects(canvas);
    if (c.fill == 0) {
      EXPECT_EQ(drawn.size(), 3u) << "the health bar alone, shield " << c.shield << " of " << c.maxHp;
      continue;
    }
    // The shield's back, fill and rim come after the three rects of the health bar, so they sit at
    // indexes 3, 4 and 5.
    ASSERT_EQ(drawn.size(), 6u) << c.shield;
    // One pixel high, one pixel above the health bar's 44..45, over the same twelve pixels.
    EXPECT_EQ(drawn[3].deviceRect(), engine::Rect::fromLTRB(34, 43, 46, 44));
    EXPECT_EQ(drawn[3].paint.color.toArgb32(), OverheadOverhealShieldBar::kBackArgb);
    EXPECT_DOUBLE_EQ(drawn[4].deviceRect().width(), c.fill) << c.shield << " of " << c.maxHp;
    EXPECT_EQ(drawn[4].paint.color.toArgb32(), OverheadOverhealShieldBar::kFillArgb);
    EXPECT_EQ(drawn[5].paint.style, engine::PaintingStyle::stroke);
  }
}

TEST(GameUiTheme, TypographicSignsBecomePlainOnesAndEverythingElseStays) {
  struct Case {
    const char* in;
    const char* out;
  };
  // Markup and entities pass through untouched, because names are shown as text and not read as
  // markup. A sign can grow into several characters, as the ellipsis does. The last row holds the
  // two bytes that the dashes, the bullet and the ellipsis share as their start, so a match must
  // check that the third byte exists.
  const Case cases[] = {
      {"Rat \u00D72", "Rat x2"},
      {"Ada \u00B7 Bram \u2014 Cy \u2013 Di \u2022 Ed", "Ada - Bram - Cy - Di - Ed"},
      {"Wait\u2026", "Wait..."},
      {"\u2190 back \u2192", "<- back ->"},
      {"\u2605Star\u2605", "*Star*"},
      {"<b>plain</b> &amp;", "<b>plain</b> &amp;"},
      {"\u00C5sa \u6771\u4EAC", "\u00C5sa \u6771\u4EAC"},  // other letters are kept whole
      {"", ""},
      {"\xE2\x80", "\xE2\x80"},  // a cut sequence is left as it is
  };
  for (const Case& c : cases) EXPECT_EQ(GameUiTheme::sanitizeDisplayText(c.in), c.out) << c.in;
  // A name label shows the cleaned text.
  CreatureManager manager;
  // Cleaning happens on the way to the canvas: the snapshot carries the star, and the first text
  // drawn carries the asterisk.
  manager.upsert(rat(10, 10, "Ratking \u2605"));
  CreatureHudOverlay hud(manager, [] { return engine::Rect::fromLTRB(0, 0, 640, 360); });
  RecordingCanvas canvas;
  hud.render(canvas);
  std::vector<std::string> texts;
  for (const auto& c : canvas.commands()) {
    if (c.op == RecordingCanvas::Op::drawText) texts.push_back(c.text);
  }
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.front(), "Ratking *");
}

// Covers two rules: a name that looks like markup is drawn letter for letter, and a label lays its
// text out again only when something about it has changed.
TEST(CreatureHud, NamesAreDrawnAsTheirPlainTextAndLaidOutOnlyWhenTheyChange) {
  CreatureManager manager;
  manager.upsert(rat(10, 10, "<b>Rat</b> &amp;"));
  CreatureHudOverlay hud(manager, [] { return engine::Rect::fromLTRB(0, 0, 640, 360); });
  RecordingCanvas canvas;
  hud.render(canvas);
  hud.render(canvas);
  std::vector<std::string> texts;
  for (const auto& c : canvas.commands()) {
    if (c.op == RecordingCanvas::Op::drawText) texts.push_back(c.text);
  }
  // all_of is true for an empty list, so the check that something was drawn has to come first.
  ASSERT_FALSE(texts.empty());
  EXPECT_TRUE(std::all_of(texts.begin(), texts.end(), [](const std::string& t) { return t == "<b>Rat</b> &amp;"; }));
  // The colour takes part in the label's cache as well as the text: the repeated call with the
  // same pair reuses the layout, and the same text in red counts as a second one. A name is
  // therefore laid out again when its health colour changes.
  CombatHudNameLabel label;
  label.layout("Rat", 0xFF00FF00);
  label.layout("Rat", 0xFF00FF00);
  EXPECT_EQ(label.layouts(), 1);
  label.layout("Rat", 0xFFFF0000);
  EXPECT_EQ(label.layouts(), 2);
}


TEST(SpeechBubbleText, WordsWrapWithinTheWidthAndABubbleKeepsFourLines) {
  // One unit a byte, so the widths are plain to count.
  const auto bytes = [](const std::string& s) { return static_cast<double>(s.size()); };
  struct Case {
    const char* what;
    std::string text;
    double width;
    std::optional<int> maxLines;
    std::vector<std::string> lines;
    bool truncated;
  };
  // With one unit a byte and a width of 9, "one two" takes 7 units and adding " three" would take
  // 13, so the line ends there. The truncated flag tells whether words were left over, not whether
  // the limit was reached: four lines that hold the whole text are not truncated. A word wider
  // than the line is broken into pieces, and its last piece is closed when the next word no longer
  // fits beside it: "gh ij" is 5 units against 3.
  const std::vector<Case> cases = {
      {"fits on one line", "hello there", 20, 4, {"hello there"}, false},
      {"wraps between words", "one two three four", 9, 4, {"one two", "three", "four"}, false},
      {"blanks collapse", "  one \t two\nthree ", 9, 4, {"one two", "three"}, false},
      {"four lines exactly", "aa bb cc dd", 2, 4, {"aa", "bb", "cc", "dd"}, false},
      {"a fifth line is cut", "aa bb cc dd ee", 2, 4, {"aa", "bb", "cc", "dd"}, true},
      {"widened: no limit", "aa bb cc dd ee", 2, std::nullopt, {"aa", "bb", "cc", "dd", "ee"}, false},
      {"a long word breaks", "abcdefgh ij", 3, 4, {"abc", "def", "gh", "ij"}, false},
      {"a character stays whole", "\xC3\xA9\xC3\xA9\xC3\xA9", 4, 4, {"\xC3\xA9\xC3\xA9", "\xC3\xA9"}, false},
      {"nothing to say", "   ", 10, 4, {}, false},
  };
  for (const Case& c : cases) {
    // Measuring is passed in as a function, so the wrapping can be checked without a font. An
    // empty limit means any number of lines.
    const WrappedLines got = wrapWords(c.text, c.width, c.maxLines, bytes);
    EXPECT_EQ(got.lines, c.lines) << c.what;
    EXPECT_EQ(got.truncated, c.truncated) << c.what;
  }
}

// The centre of a rect, used both as the point to tap and as the point that decides whether a text
// lies in a bubble.
engine::Vector2 middle(const engine::Rect& r) { return (r.topLeft() + r.bottomRight()) / 2; }

// The lines a frame drew inside the one bubble it drew.
std::vector<std::string> bubbleLines(const RecordingCanvas& canvas, const CreatureHudOverlay& hud) {
  std::vector<std::string> out;
  // The hits belong to the overlay's latest render, so the canvas passed in must come from that
  // same frame. With no bubble there is no box to search, and the list is empty.
  if (hud.bubbleHits().empty()) return out;
  const engine::Rect box = hud.bubbleHits().front().rect;
  for (const auto& c : canvas.commands()) {
    if (c.op != RecordingCanvas::Op::drawText) continue;
    const engine::Vector2 at = middle(c.deviceRect());
    // A text counts by its centre, so a line whose glyph box reaches slightly past the bubble's
    // edge is still found, while a name standing outside the box is left out.
    if (at.x >= box.left && at.x < box.right && at.y >= box.top && at.y < box.bottom) out.push_back(c.text);
  }
  return out;
}

TEST(CreatureHud, NoBubbleIsDrawnWhileItIsHiddenAndTheWordsShowAgainAfter) {
  CreatureManager manager;
  const CreatureSnapshot smith = rat(10, 10, "Brokk");
  manager.upsert(smith);
  Creature* speaker = manager.find(smith.netId);
  ASSERT_NE(speaker, nullptr);
  CreatureHudOverlay hud(manager, [] { return engine::Rect::fromLTRB(0, 0, 640, 360); });
  bool talking = true;
  // The overlay asks this function again at each render. The flag is captured by reference, so
  // changing it below takes effect in the next frame without installing anything anew.
  hud.setBubblesHiddenWhile([&] { return talking; });
  // The words are stored on the creature and not in the overlay, which is why hiding the bubble
  // does not lose them.
  speaker->say("Hammer's warm, anvil's cold.");
  RecordingCanvas hidden;
  hud.render(hidden);
  EXPECT_TRUE(hud.bubbleHits().empty()) << "a dialogue shows these words; no bubble behind it";
  for (const auto& c : hidden.commands()) {
    EXPECT_EQ(c.text.find("anvil"), std::string::npos) << "the words are not drawn in the world either";
  }
  EXPECT_FALSE(hud.tapBubble(engine::Vector2(10 * 16 + 8, 10 * 16 - 20))) << "a hidden bubble takes no tap";
  // Nothing is said again here: the same speech must show as soon as the condition turns false,
  // with no update needed in between.
  talking = false;
  RecordingCanvas shown;
  hud.render(shown);
  ASSERT_EQ(hud.bubbleHits().size(), 1u) << "the words were kept";
  EXPECT_EQ(bubbleLines(shown, hud), std::vector<std::string>{"Hammer's warm, anvil's cold."});
}

// Walks one speaker through the whole life of a bubble: cut, widened, dismissed, short, run out,
// and widened in a narrow view. The steps share the speaker and the overlay, so each relies on the
// state the step before it left.
TEST(CreatureHud, ACutBubbleWidensAtATapAndASecondTapOrAWholeOnesFirstDismissesIt) {
  CreatureManager manager;
  CreatureSnapshot ada = rat(10, 10, "Ada");
  ada.kind = CreatureKind::remotePlayer;
  ada.peerId = "peer-ada";
  manager.upsert(ada);
  Creature* speaker = manager.find(ada.netId);
  ASSERT_NE(speaker, nullptr);
  CreatureHudOverlay hud(manager, [] { return engine::Rect::fromLTRB(0, 0, 640, 360); });
  std::string longLine;
  // Thirty words are far more than four lines hold, so the bubble must be cut. The text ends in a
  // space, which the comparison of the joined lines below depends on.
  for (int i = 0; i < 30; ++i) longLine += "word" + std::to_string(i) + " ";
  speaker->say(longLine);
  RecordingCanvas canvas;
  hud.render(canvas);
  ASSERT_EQ(hud.bubbleHits().size(), 1u);
  EXPECT_TRUE(hud.bubbleHits().front().truncated);
  const auto cut = bubbleLines(canvas, hud);
  ASSERT_EQ(cut.size(), 4u) << "a bubble keeps four lines: " << ::testing::PrintToString(cut);
  EXPECT_TRUE(cut.back().ends_with("\u2026")) << cut.back();
  EXPECT_LE(hud.bubbleHits().front().rect.width(), CreatureHudOverlay::kBubbleWidth + 4 + 3);
  // A tap beside it is not the bubble's.
  const engine::Rect first = hud.bubbleHits().front().rect;
  EXPECT_FALSE(hud.tapBubble(engine::Vector2(first.right + 1, first.top + 1)));
  // The first tap widens it to the whole text.
  ASSERT_TRUE(hud.tapBubble(middle(first)));
  ASSERT_TRUE(speaker->speech().has_value());
  // The widened state is kept in the speech itself. The overlay's hits still describe the old
  // frame until the next render, so the bubble is drawn again before its new box is read.
  EXPECT_TRUE(speaker->speech()->expanded);
  RecordingCanvas wide;
  hud.render(wide);
  ASSERT_EQ(hud.bubbleHits().size(), 1u);
  EXPECT_FALSE(hud.bubbleHits().front().truncated);
  const auto whole = bubbleLines(wide, hud);
  ASSERT_FALSE(whole.empty());
  // Each line gets one space after it, and the spoken text also ends in one, so the two are equal
  // only if no word was lost, repeated or broken across lines.
  std::string joined;
  for (const std::string& l : whole) joined += l + " ";
  EXPECT_EQ(joined, longLine) << "every word is shown";
  // The whole text takes fewer lines than the cut one did, so the bubble must really have grown in
  // width and not only in height.
  EXPECT_LT(whole.size(), cut.size());
  // The second tap dismisses it.
  EXPECT_TRUE(hud.tapBubble(middle(hud.bubbleHits().front().rect)));
  EXPECT_FALSE(speaker->speech().has_value());
  // The tap removed the speech, but the list of hits is rebuilt only by a render, so an empty list
  // can be expected only after this frame.
  RecordingCanvas gone;
  hud.render(gone);
  EXPECT_TRUE(hud.bubbleHits().empty());
  // A line that fits goes at the first tap; one that has run out takes no tap.
  speaker->say("hello there");
  RecordingCanvas shortOne;
  hud.render(shortOne);
  ASSERT_EQ(hud.bubbleHits().size(), 1u);
  EXPECT_FALSE(hud.bubbleHits().front().truncated);
  EXPECT_EQ(bubbleLines(shortOne, hud), std::vector<std::string>{"hello there"});
  EXPECT_TRUE(hud.tapBubble(middle(hud.bubbleHits().front().rect)));
  EXPECT_FALSE(speaker->speech().has_value());
  speaker->say(longLine);
  RecordingCanvas again;
  hud.render(again);
  // Five seconds pass in steps of a sixtieth, enough for the speech to run out. No frame is
  // rendered after that, so the hit list still holds the old box, and the tap must be refused
  // because the speech itself has ended.
  for (int i = 0; i < 5 * 60; ++i) speaker->update(1.0 / 60);
  EXPECT_FALSE(hud.tapBubble(middle(hud.bubbleHits().front().rect))) << "an ended bubble lets the tap through";
  // In a narrow view the widened bubble keeps inside it, so every word can be read.
  const engine::Rect narrow = engine::Rect::fromLTRB(0, 0, 200, 200);
  // A second overlay over the same manager, with its own view and its own hits. The view is
  // captured by reference, so it must outlive the overlay.
  CreatureHudOverlay close(manager, [&] { return narrow; });
  speaker->say(longLine);
  RecordingCanvas before;
  // Saying the line again starts a new speech that is not widened, so this frame draws the cut
  // bubble, and the tap after it is a first tap.
  close.render(before);
  ASSERT_TRUE(close.tapBubble(middle(close.bubbleHits().front().rect)));
  RecordingCanvas inView;
  close.render(inView);
  ASSERT_EQ(close.bubbleHits().size(), 1u);
  const engine::Rect widened = close.bubbleHits().front().rect;
  EXPECT_GE(widened.left, narrow.left);
  EXPECT_LE(widened.right, narrow.right);
  // Staying inside the 200-pixel view must not be achieved by falling back to the cut width.
  EXPECT_GT(widened.width(), CreatureHudOverlay::kBubbleWidth);
}

// A speaker at the view's edge is read whole: its bubble, cut or widened,
// lies inside the view, and so does every word drawn in it.
TEST(CreatureHud, ABubbleOfASpeakerAtTheViewsEdgeStaysInsideTheView) {
  struct Case {
    const char* where;
    std::int64_t tileX;
    std::int64_t tileY;
  };
  const engine::Rect view = engine::Rect::fromLTRB(0, 0, 640, 360);
  // The view is 40 tiles wide, so column 39 starts at pixel 624 and is the last one inside. Row 0
  // leaves no room above the speaker's head, so a bubble there cannot take its usual place over
  // the name.
  const Case cases[] = {{"top left", 0, 0}, {"top middle", 20, 0}, {"top right", 39, 0},
                        {"left", 0, 10},    {"right", 39, 10},     {"middle", 20, 10}};
  std::string longLine;
  for (int i = 0; i < 30; ++i) longLine += "word" + std::to_string(i) + " ";
  for (const Case& c : cases) {
    // Each place is tried with the bubble cut and widened, from a fresh manager and overlay, so no
    // speech or hit carries over from one run to the next.
    for (const bool widened : {false, true}) {
      SCOPED_TRACE(std::string(c.where) + (widened ? ", widened" : ", cut"));
      CreatureManager manager;
      CreatureSnapshot ada = rat(10, 10, "Ada");
      ada.x = c.tileX * 16;
      ada.y = c.tileY * 16;
      ada.kind = CreatureKind::remotePlayer;
      ada.peerId = "peer-ada";
      manager.upsert(ada);
      Creature* speaker = manager.find(ada.netId);
      ASSERT_NE(speaker, nullptr);
      speaker->say(longLine);
      CreatureHudOverlay hud(manager, [&] { return view; });
      RecordingCanvas first;
      // The first frame exists to produce the hit that the tap needs; the frame that is measured
      // comes after it.
      hud.render(first);
      ASSERT_EQ(hud.bubbleHits().size(), 1u);
      if (widened) {
        ASSERT_TRUE(hud.tapBubble(middle(hud.bubbleHits().front().rect)));
      }
      RecordingCanvas canvas;
      hud.render(canvas);
      ASSERT_EQ(hud.bubbleHits().size(), 1u);
      const engine::Rect bubble = hud.bubbleHits().front().rect;
      EXPECT_GE(bubble.left, view.left);
      EXPECT_LE(bubble.right, view.right);
      EXPECT_GE(bubble.top, view.top);
      EXPECT_LE(bubble.bottom, view.bottom);
      // Clear of the speaker's name, which stays readable over its head.
      for (const auto& command : canvas.commands()) {
        if (command.op == RecordingCanvas::Op::drawText && command.text == "Ada") {
          EXPECT_FALSE(command.deviceRect().overlaps(bubble)) << "the bubble covers the name";
        }
      }
      const auto words = bubbleLines(canvas, hud);
      ASSERT_FALSE(words.empty());
      // The words are checked one by one because a box inside the view does not prove that the
      // text drawn for it is inside too.
      for (const auto& command : canvas.commands()) {
        if (command.op != RecordingCanvas::Op::drawText) continue;
        if (std::find(words.begin(), words.end(), command.text) == words.end()) continue;
        EXPECT_GE(command.deviceRect().left, view.left) << command.text;
        EXPECT_LE(command.deviceRect().right, view.right) << command.text;
        EXPECT_GE(command.deviceRect().top, view.top) << command.text;
      }
    }
  }
}

// The box each name takes on the screen: the union of its fill and its rim.
std::map<std::string, engine::Rect> nameBoxes(const RecordingCanvas& canvas) {
  std::map<std::string, engine::Rect> boxes;
  for (const auto& c : canvas.commands()) {
    if (c.op != RecordingCanvas::Op::drawText) continue;
    const engine::Rect r = c.deviceRect();
    // Boxes are keyed by the text drawn, so a second draw of the same text widens the first box.
    // Two figures that show the same name therefore share one box that spans both, and any other
    // text on the canvas, such as a banner, gets an entry as well.
    const auto [it, fresh] = boxes.emplace(c.text, r);
    if (!fresh) it->second = it->second.expandToInclude(r);
  }
  return boxes;
}

// Where each name was drawn, and in which order the names were first drawn.
struct DrawnNames {
  std::map<std::string, engine::Rect> boxes;
  std::vector<std::string> order;
};
// The order lists only the names asked for, while the boxes cover every text on the canvas.
DrawnNames drawnNames(const RecordingCanvas& canvas, const std::vector<std::string>& names) {
  DrawnNames drawn;
  for (const auto& c : canvas.commands()) {
    if (c.op != RecordingCanvas::Op::drawText) continue;
    if (std::find(names.begin(), names.end(), c.text) == names.end()) continue;
    // A name is drawn more than once, as fill and rim, and only its first draw decides its place
    // in the order.
    if (std::find(drawn.order.begin(), drawn.order.end(), c.text) == drawn.order.end()) drawn.order.push_back(c.text);
  }
  drawn.boxes = nameBoxes(canvas);
  return drawn;
}

// Fixes two things for each scene: where a name stands relative to its figure, and which name
// prints over which when they meet.
TEST(CreatureHud, EachNameStandsCentredOverItsOwnFigureBesideOthersAndJustOffTheView) {
  struct Standing {
    CreatureKind kind;
    const char* name;
    double x, y;
    std::int64_t shield = 0;
  };
  struct Case {
    const char* what;
    std::vector<Standing> creatures;
    // The names in the order they are drawn, each over those before it.
    std::vector<std::string> order;
  };
  // What is drawn later lies on top, so each order lists the uppermost name last. The beetle at y
  // 48 stands in front of the wolf at y 44 and its name comes last. A player's name comes last
  // even when a monster and the hero stand in front of it at y 64.
  const Case cases[] = {
      {"two monsters side by side",
       {{CreatureKind::monster, "Burrow Beetle", 32, 48}, {CreatureKind::monster, "Thistle Wolf", 48, 48}},
       {"Thistle Wolf", "Burrow Beetle"}},
      {"the one in front over the one behind",
       {{CreatureKind::monster, "Burrow Beetle", 32, 48}, {CreatureKind::monster, "Thistle Wolf", 36, 44}},
       {"Thistle Wolf", "Burrow Beetle"}},
      {"two players side by side",
       {{CreatureKind::remotePlayer, "Brennagh", 96, 80}, {CreatureKind::remotePlayer, "Osric Vane", 112, 80}},
       {"Osric Vane", "Brennagh"}},
      {"a player's name over a monster in front of it and the hero's",
       {{CreatureKind::remotePlayer, "Brennagh", 32, 48},
        {CreatureKind::monster, "Thistle Wolf", 32, 64},
        {CreatureKind::hero, "Aldric", 48, 64}},
       {"Thistle Wolf", "Aldric", "Brennagh"}},
      {"a shield lifts the name a pixel",
       {{CreatureKind::remotePlayer, "Brennagh", 32, 48, 20}, {CreatureKind::remotePlayer, "Osric Vane", 96, 48}},
       {"Osric Vane", "Brennagh"}},
      {"just outside the view, its name still reaching in",
       {{CreatureKind::monster, "Fen Wolf Alpha", 644, 100}},
       {"Fen Wolf Alpha"}},
  };
  const engine::Rect view = engine::Rect::fromLTRB(0, 0, 640, 360);
  for (const Case& c : cases) {
    CreatureManager manager;
    std::int64_t id = 1;
    for (const Standing& k : c.creatures) {
      // The manager tells creatures apart by net id, so each figure in a scene needs its own; a
      // repeated id would update the earlier figure instead of adding one.
      manager.upsert(CreatureSnapshot{.netId = id++,
                                      .kind = k.kind,
                                      .creatureId = 1128,
                                      .name = k.name,
                                      .x = k.x,
                                      .y = k.y,
                                      .hp = 10,
                                      .maxHp = 10,
                                      .overhealShield = k.shield});
    }
    CreatureHudOverlay hud(manager, [view] { return view; });
    RecordingCanvas canvas;
    hud.render(canvas);
    std::vector<std::string> names;
    for (const Standing& k : c.creatures) names.emplace_back(k.name);
    const DrawnNames drawn = drawnNames(canvas, names);
    EXPECT_EQ(drawn.order, c.order) << c.what;
    for (const Standing& k : c.creatures) {
      ASSERT_TRUE(drawn.boxes.contains(k.name)) << c.what << ": " << k.name;
      const engine::Rect box = drawn.boxes.at(k.name);
      // Centred on the figure's tile, however wide the name and wherever the view ends.
      EXPECT_NEAR((box.left + box.right) / 2, k.x + 8, 0.01) << c.what << ": " << k.name;
      // Just over the bar: a humanoid's stands over its two-tile figure. The
      // rim and the face's descent below a line one size high reach under a
      // pixel lower.
      const double figureTop = k.kind == CreatureKind::monster ? k.y : k.y - 16;
      // A shield bar takes one more pixel above the health bar, and the name moves up by that
      // pixel so the two do not touch.
      const double shieldLift = k.shield >= 1 ? 1 : 0;
      // Adding 0.5 with a tolerance of 0.5 accepts a bottom edge from the exact line to one pixel
      // below it. For the shielded player at y 48 the figure's top is 48 - 16 = 32, so the line is
      // 31 less kNameAboveTile.
      EXPECT_NEAR(box.bottom, figureTop - CreatureHudOverlay::kNameAboveTile - shieldLift + 0.5, 0.5)
          << c.what << ": " << k.name;
    }
  }
}

// Each scene is rendered twice: every figure alone, to learn where its name would stand, and then
// together, to see which name moved and by how much.
TEST(CreatureHud, ANameThatWouldPrintIntoTheNameOfAnotherKindGoesUpOverIt) {
  struct Standing {
    CreatureKind kind;
    const char* name;
    double x, y;
  };
  struct Case {
    const char* what;
    std::vector<Standing> creatures;
    // The name that keeps its place, then the one lifted over it.
    const char* kept;
    const char* lifted;
  };
  // In every pair the monster's or NPC's name keeps its place and the hero's or player's goes up.
  // The rows vary how they collide: one tile apart vertically, on one tile, 6 pixels off the
  // column, and side by side where only the long name reaches over.
  const Case cases[] = {
      {"a monster on the tile north of the hero",
       {{CreatureKind::monster, "CryptWarden", 96, 64}, {CreatureKind::hero, "Pyra", 96, 80}},
       "CryptWarden",
       "Pyra"},
      {"a player on an NPC's tile",
       {{CreatureKind::npc, "Hearthwarden Bodvar", 160, 96}, {CreatureKind::remotePlayer, "Morta", 160, 96}},
       "Hearthwarden Bodvar",
       "Morta"},
      {"a player half a tile off an NPC's column",
       {{CreatureKind::npc, "Hearthwarden Bodvar", 160, 96}, {CreatureKind::remotePlayer, "Morta", 166, 96}},
       "Hearthwarden Bodvar",
       "Morta"},
      {"the hero a tile west of an NPC with a long name",
       {{CreatureKind::npc, "Hearthwarden Bodvar", 160, 96}, {CreatureKind::hero, "Morta", 144, 96}},
       "Hearthwarden Bodvar",
       "Morta"},
  };
  for (const Case& c : cases) {
    CreatureManager manager;
    std::int64_t id = 1;
    for (const Standing& k : c.creatures) {
      manager.upsert(CreatureSnapshot{.netId = id++,
                                      .kind = k.kind,
                                      .creatureId = 1128,
                                      .name = k.name,
                                      .x = k.x,
                                      .y = k.y,
                                      .hp = 10,
                                      .maxHp = 10});
    }
    // Where each name stands alone.
    std::map<std::string, engine::Rect> alone;
    // A manager of its own for each figure keeps the others from pushing its name, so these boxes
    // are the undisturbed places.
    for (const Standing& k : c.creatures) {
      CreatureManager single;
      single.upsert(CreatureSnapshot{
          .netId = 1, .kind = k.kind, .creatureId = 1128, .name = k.name, .x = k.x, .y = k.y, .hp = 10, .maxHp = 10});
      CreatureHudOverlay hud(single, [] { return engine::Rect::fromLTRB(0, 0, 640, 360); });
      RecordingCanvas canvas;
      hud.render(canvas);
      alone[k.name] = nameBoxes(canvas).at(k.name);
    }
    // If the names did not collide when placed alone, the checks below would pass without any
    // lifting, so the scene is tested first.
    ASSERT_TRUE(alone.at(c.kept).overlaps(alone.at(c.lifted))) << c.what << ": alone they print into each other";
    CreatureHudOverlay hud(manager, [] { return engine::Rect::fromLTRB(0, 0, 640, 360); });
    RecordingCanvas canvas;
    hud.render(canvas);
    const auto boxes = nameBoxes(canvas);
    const engine::Rect kept = boxes.at(c.kept);
    const engine::Rect lifted = boxes.at(c.lifted);
    // The kept name must not move at all, hence exact equality; the lifted one may change only its
    // height, so its left edge is compared.
    EXPECT_EQ(kept, alone.at(c.kept)) << c.what;
    EXPECT_NEAR(lifted.left, alone.at(c.lifted).left, 1e-9) << c.what << ": still centred over its figure";
    // The two limits leave a band of 5.5 pixels for the lifted name's bottom edge: high enough for
    // its own bar to fit between the names, but not floating far above.
    EXPECT_LE(lifted.bottom, kept.top + 2.5 - CreatureHudOverlay::kNameAboveTile)
        << c.what << ": over the other with the room of its bar";
    EXPECT_GT(lifted.bottom, kept.top - 3 - CreatureHudOverlay::kNameAboveTile) << c.what << ": and no higher";
    // The lifted name's bar goes up with it: no bar crosses the kept name.
    for (const auto& d : canvas.draws()) {
      // Looks at each bar drawn, since a lifted name whose bar stayed behind would strike through
      // the letters of the kept one. A bar starting in the lower half of the kept name or below is
      // passed over as that name's own.
      if (d.op != RecordingCanvas::Op::drawRect) continue;
      const engine::Rect bar = d.deviceRect();
      if (bar.top >= kept.top + kept.height() / 2) continue;  // the kept one's own bar, under its name
      const engine::Rect letters = engine::Rect::fromLTRB(kept.left + 1.5, kept.top + 1.5, kept.right - 1.5, kept.bottom - 1.5);
      EXPECT_FALSE(bar.overlaps(letters)) << c.what << ": a bar over " << c.kept;
    }
  }
}

// Townsfolk standing a few tiles apart, a long name beside another: each
// name reads on its own, never run into its neighbour's, and still stands
// centred over its own figure. Names far apart keep their places.
TEST(CreatureHud, NamesOfNpcsStandingNearEachOtherReadAsTwoNames) {
  struct Standing {
    const char* name;
    double x, y;
  };
  struct Case {
    const char* what;
    std::vector<Standing> npcs;
    bool meetAlone;  // whether, each placed as if alone, two names run into each other
  };
  // The flag says whether the names would collide without any correction. Rows where they would
  // not are there to show that a name is left alone when it has room.
  const Case cases[] = {
      {"a rune trader two tiles west of a goblin, a little lower",
       {{"Sigvor Runecarver", 160, 100}, {"Greedy Goblin", 192, 96}},
       true},
      {"a rune trader three tiles west of a goblin, a tile lower",
       {{"Sigvor Runecarver", 160, 112}, {"Greedy Goblin", 208, 96}},
       false},
      {"two on neighbouring tiles of a row", {{"Hearthwarden Bodvar", 160, 96}, {"Greedy Goblin", 176, 96}}, true},
      {"three in a row",
       {{"Hearthwarden Bodvar", 160, 96}, {"Greedy Goblin", 176, 96}, {"Sigvor Runecarver", 192, 96}},
       true},
      {"two on one tile", {{"Sigvor Runecarver", 160, 96}, {"Greedy Goblin", 160, 96}}, true},
      {"two far apart", {{"Sigvor Runecarver", 96, 96}, {"Greedy Goblin", 320, 96}}, false},
  };
  // The letters' box: the drawn box less the rim, which reaches 0.55 each way.
  const auto text = [](const engine::Rect& box) {
    // Removing the rim lets the letters themselves be compared, so rims that touch do not count as
    // a collision.
    return engine::Rect::fromLTRB(box.left + 0.55, box.top + 0.55, box.right - 0.55, box.bottom - 0.55);
  };
  // Whether two names come closer side by side than a pixel, or lie over each other.
  const auto runTogether = [&](const engine::Rect& a, const engine::Rect& b) {
    // Only the sides are widened, by one pixel each, so names on one line need a pixel of gap
    // while names stacked above each other may stand closer.
    const engine::Rect ta = text(a);
    return engine::Rect::fromLTRB(ta.left - 1, ta.top, ta.right + 1, ta.bottom).overlaps(text(b));
  };
  const engine::Rect view = engine::Rect::fromLTRB(0, 0, 640, 360);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::map<std::string, engine::Rect> alone;
    for (const Standing& k : c.npcs) {
      CreatureManager single;
      single.upsert(CreatureSnapshot{
          .netId = 1, .kind = CreatureKind::npc, .creatureId = 1128, .name = k.name, .x = k.x, .y = k.y});
      CreatureHudOverlay hud(single, [view] { return view; });
      RecordingCanvas canvas;
      hud.render(canvas);
      alone[k.name] = nameBoxes(canvas).at(k.name);
    }
    // The expected flag is checked against measured boxes, so a change of font or placement that
    // makes a row pointless fails here instead of passing quietly.
    bool metAlone = false;
    for (std::size_t i = 0; i < c.npcs.size(); ++i) {
      for (std::size_t j = i + 1; j < c.npcs.size(); ++j)
        metAlone = metAlone || runTogether(alone.at(c.npcs[i].name), alone.at(c.npcs[j].name));
    }
    ASSERT_EQ(metAlone, c.meetAlone);
    CreatureManager manager;
    std::int64_t id = 1;
    for (const Standing& k : c.npcs) {
      manager.upsert(CreatureSnapshot{
          .netId = id++, .kind = CreatureKind::npc, .creatureId = 1128, .name = k.name, .x = k.x, .y = k.y});
    }
    CreatureHudOverlay hud(manager, [view] { return view; });
    RecordingCanvas canvas;
    hud.render(canvas);
    const auto boxes = nameBoxes(canvas);
    // Counts the names whose box is exactly the one they have alone. A cluster must leave at least
    // one in place, so it cannot drift upward as a whole, and a scene without a collision must
    // leave all of them.
    int kept = 0;
    for (std::size_t i = 0; i < c.npcs.size(); ++i) {
      const Standing& k = c.npcs[i];
      ASSERT_TRUE(boxes.contains(k.name)) << k.name;
      const engine::Rect box = boxes.at(k.name);
      EXPECT_NEAR((box.left + box.right) / 2, k.x + 8, 0.01) << k.name << ": centred over its own figure";
      // Names give way upward only. A smaller y is higher, so the bottom edge may shrink but not
      // grow.
      EXPECT_LE(box.bottom, alone.at(k.name).bottom + 1e-9) << k.name << ": never lower than over its figure alone";
      if (box == alone.at(k.name)) ++kept;
      for (std::size_t j = i + 1; j < c.npcs.size(); ++j)
        EXPECT_FALSE(runTogether(box, boxes.at(c.npcs[j].name))) << k.name << " and " << c.npcs[j].name;
    }
    EXPECT_GE(kept, 1) << "the first drawn keeps its place";
    if (!c.meetAlone) {
      EXPECT_EQ(kept, static_cast<int>(c.npcs.size()));
    }
  }
}

// Monsters and NPCs are named in the interface language where the language
// has a word for them, and as their content names them where it has none; a
// player's name is the player's own and is never translated.
TEST(CreatureHud, NpcAndMonsterNamesShowInTheInterfaceLanguageAndPlayersKeepTheirOwn) {
  struct Standing {
    CreatureKind kind;
    const char* name;
    double x;
  };
  struct Case {
    const char* code;
    // What each of the figures below shows, in order.
    std::vector<std::string> shown;
  };
  // The figures stand 128 pixels apart on one row. Two names appear twice under different kinds:
  // the goblin as NPC and as player, the rat as monster and as hero. That shows the translation
  // depends on the kind of figure and not on the text alone.
  const std::vector<Standing> figures = {{CreatureKind::npc, "Greedy Goblin", 32},
                                         {CreatureKind::monster, "Moss Rat", 160},
                                         {CreatureKind::npc, "Sigvor Runecarver", 288},
                                         {CreatureKind::remotePlayer, "Greedy Goblin", 416},
                                         {CreatureKind::hero, "Moss Rat", 544}};
  // The runecarver has no entry in the German table and so falls back to the name in its snapshot.
  const Case cases[] = {
      {"de", {"Gieriger Kobold", "Moosratte", "Sigvor Runecarver", "Greedy Goblin", "Moss Rat"}},
      {"en", {"Greedy Goblin", "Moss Rat", "Sigvor Runecarver", "Greedy Goblin", "Moss Rat"}},
  };
  CreatureManager manager;
  std::int64_t id = 1;
  for (const Standing& k : figures) {
    manager.upsert(CreatureSnapshot{.netId = id++,
                                    .kind = k.kind,
                                    .creatureId = 1128,
                                    .name = k.name,
                                    .x = k.x,
                                    .y = 96,
                                    .hp = 10,
                                    .maxHp = 10});
  }
  // One overlay and one set of creatures serve both languages, so a label kept from the German
  // frame must not survive into the English one.
  CreatureHudOverlay hud(manager, [] { return engine::Rect::fromLTRB(0, 0, 640, 360); });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    // The language is installed for the whole process. English gets an empty table, which leaves
    // each name as its snapshot gives it.
    L10n::install(QString::fromLatin1(c.code),
                  std::string_view(c.code) == "en"
                      ? L10nTable{}
                      : L10nTable{{QStringLiteral("Greedy Goblin"), QStringLiteral("Gieriger Kobold")},
                                  {QStringLiteral("Moss Rat"), QStringLiteral("Moosratte")}});
    RecordingCanvas canvas;
    hud.render(canvas);
    const auto boxes = nameBoxes(canvas);
    for (std::size_t i = 0; i < figures.size(); ++i) {
      ASSERT_TRUE(boxes.contains(c.shown[i])) << figures[i].name;
      // In English the goblin's name is drawn at x 32 and again at x 416, and its single box spans
      // both, so the test is that the figure's centre lies within the box and not that the box is
      // centred on it.
      const engine::Rect box = boxes.at(c.shown[i]);
      // The one drawn there is over this figure (a name shown twice spans both).
      EXPECT_LE(box.left, figures[i].x + 8) << c.shown[i];
      EXPECT_GE(box.right, figures[i].x + 8) << c.shown[i];
    }
    if (std::string_view(c.code) == "de") {
      // In German only the player at x 416 may still read "Greedy Goblin". A box reaching left of
      // 160 would mean that the NPC at x 32 had kept the English name.
      EXPECT_FALSE(boxes.contains("Greedy Goblin") && boxes.at("Greedy Goblin").left < 160)
          << "the NPC is not named in English";
    }
  }
  // Puts English with no translations back, because later tests in the same process read names
  // through the same table.
  L10n::install(QStringLiteral("en"), {});
}

// The letters of a drawn name: its box without the rim and the face's
// leading round them.
engine::Rect lettersOf(const engine::Rect& box) {
  // The inset is larger than the rim alone, so two names may touch at their rims or in the empty
  // space of the face without counting as struck.
  return engine::Rect::fromLTRB(box.left + 1.5, box.top + 1.5, box.right - 1.5, box.bottom - 1.5);
}

// Sweeps a monster around a hero fixed at (200, 200) and gathers each place where the hero's name
// is crossed by letters or a bar, or is drawn first. Collecting the places instead of failing at
// once keeps the output to one message for each pair.
TEST(CreatureHud, TheHerosNameStaysClearOfTheNameAndBarsOfAMonsterStandingAnywhereBesideIt) {
  struct Case {
    const char* hero;
    const char* monster;
  };
  // Short and long names are paired both ways, since the width decides how far off a monster can
  // stand and still reach the hero's name.
  const Case cases[] = {
      {"Aldricson", "Rat"},
      {"Brennagh Longname", "Rat"},
      {"Aldricson", "Thistle Wolf Alpha"},
      {"Brennagh Longname", "Ancient Crypt Warden"},
  };
  for (const Case& c : cases) {
    // Every place round the hero, two pixels apart, as the monster walks
    // from tile to tile about it.
    std::vector<std::string> struck;
    // With steps of 2 this gives 21 rows of 41 places, 861 frames for each pair of names. The
    // range reaches 24 pixels above the hero and 16 below, and 40 to either side.
    for (int dy = -24; dy <= 16; dy += 2) {
      for (int dx = -40; dx <= 40; dx += 2) {
        CreatureManager manager;
        manager.upsert(CreatureSnapshot{.netId = 1, .kind = CreatureKind::hero, .creatureId = 1128, .name = c.hero,
                                        .x = 200, .y = 200, .hp = 10, .maxHp = 10});
        manager.upsert(CreatureSnapshot{.netId = 2, .kind = CreatureKind::monster, .creatureId = 1128,
                                        .name = c.monster, .x = 200.0 + dx, .y = 200.0 + dy, .hp = 10, .maxHp = 10});
        CreatureHudOverlay hud(manager, [] { return engine::Rect::fromLTRB(0, 0, 640, 360); });
        RecordingCanvas canvas;
        hud.render(canvas);
        const DrawnNames drawn = drawnNames(canvas, {c.hero, c.monster});
        // The lookup throws if the hero's name was not drawn, so a missing name fails the test and
        // cannot pass as one that is clear.
        const engine::Rect hero = lettersOf(drawn.boxes.at(c.hero));
        const std::string at = std::to_string(dx) + "," + std::to_string(dy);
        if (lettersOf(drawn.boxes.at(c.monster)).overlaps(hero)) struck.push_back(at + " by its name");
        for (const auto& d : canvas.commands()) {
          // No bar is exempt, so the hero's own bar may not cross its name either. The loop stops
          // at the first bar found, and a place is listed once for bars however many cross it.
          if (d.op == RecordingCanvas::Op::drawRect && d.deviceRect().overlaps(hero)) {
            struck.push_back(at + " by a bar");
            break;
          }
        }
        // The exact order is required: the monster's name first and the hero's over it, wherever
        // the monster stands.
        if (drawn.order != std::vector<std::string>{c.monster, c.hero}) struck.push_back(at + " drawn under it");
      }
    }
    EXPECT_TRUE(struck.empty()) << c.hero << " beside " << c.monster << ", struck at " << struck.size()
                                << " places, first " << (struck.empty() ? "" : struck.front());
  }
}

// The figures here stand at least partly inside the view, and their names are moved in from the
// edge. The monster at x 644 beside a view ending at 640, in an earlier test, is wholly outside
// and keeps its name centred on itself instead.
TEST(CreatureHud, ANameOverAFigureAtTheViewsEdgeIsShownWholeInsideTheView) {
  struct Case {
    const char* what;
    CreatureKind kind;
    const char* name;
    double x, y;
  };
  // A view that does not start at the world's corner, narrower than it is
  // wide, as the online game shows.
  const engine::Rect view = engine::Rect::fromLTRB(96, 48, 416, 288);
  // The player at x 404 has its centre at 412, 4 pixels from the right edge at 416, so a centred
  // name would run far out. The player at y 56 has its head at 40, above the view's top at 48, so
  // its name has to come down.
  const Case cases[] = {
      {"a player at the right edge", CreatureKind::remotePlayer, "Brennagh Longname", 404, 160},
      {"an NPC at the right edge", CreatureKind::npc, "Hearthwarden Osric", 398, 120},
      {"a monster half out at the left edge", CreatureKind::monster, "Fen Wolf Alpha", 88, 200},
      {"the hero at the left edge", CreatureKind::hero, "Aldricson", 96, 200},
      {"a player at the top edge", CreatureKind::remotePlayer, "Osric Vane", 240, 56},
      {"a monster in the top left corner", CreatureKind::monster, "Fen Wolf Alpha", 92, 44},
  };
  for (const Case& c : cases) {
    CreatureManager manager;
    manager.upsert(CreatureSnapshot{
        .netId = 1, .kind = c.kind, .creatureId = 1128, .name = c.name, .x = c.x, .y = c.y, .hp = 10, .maxHp = 10});
    CreatureHudOverlay hud(manager, [view] { return view; });
    RecordingCanvas canvas;
    hud.render(canvas);
    const auto boxes = nameBoxes(canvas);
    ASSERT_TRUE(boxes.contains(c.name)) << c.what;
    // The box takes the rim too, which reaches half a pixel past the letters.
    const engine::Rect box = boxes.at(c.name);
    // The inset of 0.55 takes the rim off the box: the letters must be inside the view, while the
    // rim may cross its edge.
    EXPECT_GE(box.left + 0.55, view.left) << c.what;
    EXPECT_LE(box.right - 0.55, view.right) << c.what;
    EXPECT_GE(box.top + 0.55, view.top) << c.what;
    // The bar stays over its own figure, just under the name.
    if (c.kind == CreatureKind::npc) continue;
    // The flag makes a missing bar a failure, since the checks inside the loop run only for a bar
    // that is found.
    bool barOverFigure = false;
    for (const auto& d : canvas.commands()) {
      if (d.op != RecordingCanvas::Op::drawRect) continue;
      const engine::Rect bar = d.deviceRect();
      // A health bar is recognised by its width of 12 and its start 2 pixels into the tile.
      // Matching on the figure's own x proves that the bar did not slide sideways with the name.
      if (std::abs(bar.width() - 12) < 0.01 && std::abs(bar.left - (c.x + 2)) < 0.01) {
        barOverFigure = true;
        // The name's box includes its rim, so the bar may start up to 1.5 pixels above or below
        // the box's bottom edge.
        EXPECT_GE(bar.top, box.bottom - 1.5) << c.what << ": the bar under its name";
        EXPECT_LE(bar.top, box.bottom + 1.5) << c.what << ": the bar under its name";
      }
    }
    EXPECT_TRUE(barOverFigure) << c.what;
  }
}

TEST(CreatureHud, AnNpcWhollyOffTheViewShowsNoNameWhileAMonsterThereShowsWhatReachesIn) {
  struct Case {
    const char* what;
    CreatureKind kind;
    double x, y;
    bool shown;
  };
  // The online game's window: a view that does not start at the world's corner.
  const engine::Rect view = engine::Rect::fromLTRB(96, 48, 416, 288);
  const char* name = "Tobin the Bagwright";
  // Touching an edge does not count as being inside: a tile starting at 416, or one running from
  // 80 to 96, is wholly outside the view from 96 to 416. At 415 one pixel column is inside, and
  // that is enough for the NPC's name.
  const Case cases[] = {
      {"an NPC just past the right edge", CreatureKind::npc, 416, 160, false},
      {"an NPC just past the left edge", CreatureKind::npc, 80, 160, false},
      {"an NPC a pixel into the view", CreatureKind::npc, 415, 160, true},
      {"a monster just past the right edge", CreatureKind::monster, 416, 160, true},
  };
  for (const Case& c : cases) {
    CreatureManager manager;
    manager.upsert(CreatureSnapshot{
        .netId = 1, .kind = c.kind, .creatureId = 1128, .name = name, .x = c.x, .y = c.y, .hp = 10, .maxHp = 10});
    CreatureHudOverlay hud(manager, [view] { return view; });
    RecordingCanvas canvas;
    hud.render(canvas);
    const auto boxes = nameBoxes(canvas);
    ASSERT_EQ(boxes.contains(name), c.shown) << c.what;
    // The monster outside the view is skipped because its name is only partly visible there.
    if (!c.shown || c.kind != CreatureKind::npc) continue;
    // Shown, it is whole inside the view.
    EXPECT_GE(boxes.at(name).left + 0.55, view.left) << c.what;
    EXPECT_LE(boxes.at(name).right - 0.55, view.right) << c.what;
  }
}

// Places the hero's refusal banner among names, bubbles and bars that compete for the space over
// its head, and checks that it stays above the hero's name and clear of the other words.
TEST(CreatureHud, TheHerosRefusalStandsOverItsNameWhereverTheNameGoesAndCoversNoOtherWords) {
  struct Other {
    CreatureKind kind;
    const char* name;
    double x, y;
  };
  struct Case {
    const char* what;
    std::vector<Other> others;
    const char* says = nullptr;
    std::int64_t shield = 0;
  };
  // The hero stands at y 200, so 184 is one tile north and 176 a tile and a half. The rows move
  // the hero's name, fill the banner's usual place with another name, or put a bubble there.
  const Case cases[] = {
      {"alone", {}},
      {"a monster on the tile north, the hero's name lifted over its",
       {{CreatureKind::monster, "Thistle Wolf", 200, 184}}},
      {"a monster on the tile north-east", {{CreatureKind::monster, "Thistle Wolf", 216, 184}}},
      {"a monster a tile and a half up, its name where the refusal would stand",
       {{CreatureKind::monster, "Thistle Wolf", 200, 176}}},
      {"another player on the tile north", {{CreatureKind::remotePlayer, "Osric Vane", 200, 184}}},
      {"speaking two lines", {}, "A good morning to every one of you standing about in the square today"},
      {"speaking with a monster on the tile north", {{CreatureKind::monster, "Thistle Wolf", 200, 184}}, "Back, beast"},
      {"with a shield", {}, nullptr, 20},
  };
  const char* kRefusal = "Not enough mana";
  for (const Case& c : cases) {
    CreatureManager manager;
    manager.upsert(CreatureSnapshot{.netId = 1, .kind = CreatureKind::hero, .creatureId = 1128, .name = "Aldricson",
                                    .x = 200, .y = 200, .hp = 10, .maxHp = 10, .overhealShield = c.shield});
    std::int64_t id = 2;
    std::vector<std::string> names{"Aldricson"};
    for (const Other& o : c.others) {
      manager.upsert(CreatureSnapshot{.netId = id++,
                                      .kind = o.kind,
                                      .creatureId = 1128,
                                      .name = o.name,
                                      .x = o.x,
                                      .y = o.y,
                                      .hp = 10,
                                      .maxHp = 10});
      names.emplace_back(o.name);
    }
    Creature* hero = manager.find(1);
    // The banner and the speech are both set before the only frame, so the overlay has to find
    // room for them together.
    hero->showBanner(kRefusal);
    if (c.says != nullptr) hero->say(c.says);
    CreatureHudOverlay hud(manager, [] { return engine::Rect::fromLTRB(0, 0, 640, 360); });
    RecordingCanvas canvas;
    hud.render(canvas);
    const auto boxes = nameBoxes(canvas);
    ASSERT_TRUE(boxes.contains(kRefusal)) << c.what;
    // Its letters: the box without the half-pixel rim.
    const engine::Rect banner = boxes.at(kRefusal);
    const engine::Rect refusal =
        engine::Rect::fromLTRB(banner.left + 0.3, banner.top + 0.3, banner.right - 0.3, banner.bottom - 0.3);
    for (const std::string& name : names) {
      EXPECT_FALSE(refusal.overlaps(lettersOf(boxes.at(name)))) << c.what << ": over " << name;
    }
    // The whole bubble is kept free, its frame as well as its words.
    for (const auto& bubble : hud.bubbleHits()) {
      EXPECT_FALSE(refusal.overlaps(bubble.rect)) << c.what << ": over the bubble";
    }
    const engine::Rect heroName = boxes.at("Aldricson");
    EXPECT_LE(refusal.bottom, heroName.top + 1.5) << c.what << ": over the hero's name";
    EXPECT_NEAR((banner.left + banner.right) / 2, 208, 0.01) << c.what << ": centred over the hero";
    // Only the rows with no other figure and no speech must have the banner directly over the
    // name, within a pixel. In the others it may go higher to find room.
    if (c.others.empty() && c.says == nullptr) {
      EXPECT_GT(refusal.bottom, heroName.top - 1) << c.what << ": just over it";
    }
    // Drawn after every name, so nothing is printed over it.
    std::size_t lastName = 0;
    // Starting at the number of commands lets min find the first draw. A banner that was never
    // drawn would leave that value and pass, which the lookup of its box above rules out.
    std::size_t firstRefusal = canvas.commands().size();
    for (std::size_t i = 0; i < canvas.commands().size(); ++i) {
      const auto& d = canvas.commands()[i];
      if (d.op != RecordingCanvas::Op::drawText) continue;
      if (d.text == kRefusal) firstRefusal = std::min(firstRefusal, i);
      if (std::find(names.begin(), names.end(), d.text) != names.end()) lastName = i;
    }
    EXPECT_LT(lastName, firstRefusal) << c.what;
  }
}

// A name takes its colour from health, and the dark end of that ramp would be hard to read, so
// only colours below a brightness limit are changed.
TEST(CreatureHud, ANameIsLiftedTowardWhiteOnlyWhenItIsTooDarkToRead) {
  struct Case {
    std::uint32_t health;
    bool kept;
  };
  // Weighted brightness explains the split: rgb(244, 67, 0) comes to (0.2126 × 244 + 0.7152 × 67)
  // / 255, about 0.39, which is under the 0.445 checked below and has to be raised. Yellow comes
  // to about 0.93 and stays as it is.
  const Case cases[] = {{rgb(0, 255, 0), true},
                        {rgb(255, 255, 0), true},
                        {rgb(244, 67, 0), false},
                        {rgb(122, 34, 0), false},
                        {rgb(0, 0, 0), false}};
  for (const Case& c : cases) {
    const std::uint32_t shown = readableNameArgb(c.health);
    const auto ch = [](std::uint32_t argb, int shift) { return static_cast<int>((argb >> shift) & 0xFF); };
    // The weights are applied to the stored 0 to 255 parts directly, with no gamma conversion, so
    // the limit holds on that scale only.
    const double l = (0.2126 * ch(shown, 16) + 0.7152 * ch(shown, 8) + 0.0722 * ch(shown, 0)) / 255;
    EXPECT_GE(l, 0.445) << std::hex << c.health;
    EXPECT_EQ(shown == c.health, c.kept) << std::hex << c.health;
    // Still the health's hue: its red stays at least its green and blue.
    if (ch(c.health, 16) > ch(c.health, 8)) {
      EXPECT_GE(ch(shown, 16), ch(shown, 8)) << std::hex << c.health;
    }
  }
}

TEST(CreatureHud, OnlyActorsNearTheViewAreVisited) {
  CreatureManager manager;
  manager.upsert(rat(10, 10));
  CreatureSnapshot far = rat(10, 10, "Far");
  // The second creature needs an id of its own, or its upsert would replace the first one and
  // leave nothing near the view.
  far.netId = 6;
  far.x = 5000;
  manager.upsert(far);
  CreatureHudOverlay hud(manager, [] { return engine::Rect::fromLTRB(0, 0, 200, 200); });
  RecordingCanvas canvas;
  hud.render(canvas);
  // Without this flag an overlay that drew nothing at all would pass the check on the far name.
  bool near = false;
  for (const auto& c : canvas.commands()) {
    if (c.op != RecordingCanvas::Op::drawText) continue;
    EXPECT_NE(c.text, "Far");
    near = near || c.text == "Moss Rat";
  }
  EXPECT_TRUE(near);
}

TEST(CreatureSprite, DrawsNothingOnceItsCreatureIsGone) {
  CreatureManager manager;
  manager.upsert(rat(10, 10));
  // The sprite holds a handle and not the creature, so it may outlive it. The frame drawn before
  // the removal shows that the sprite does draw while the creature lives, which gives the empty
  // frame after it a meaning.
  CreatureSprite sprite(manager.handle(5), CreatureLook{});
  {
    RecordingCanvas canvas;
    sprite.render(canvas);
    EXPECT_FALSE(canvas.commands().empty());
  }
  manager.remove(5);
  RecordingCanvas after;
  sprite.render(after);
  EXPECT_TRUE(after.commands().empty());
}

TEST(CreatureSprite, AStunnedBodyIsTintedInItsOwnLayer) {
  CreatureSnapshot s = rat(10, 10);
  // Any stun time left on the snapshot is enough for the tint; no update runs here to count it
  // down.
  s.stunSeconds = 2;
  Creature c(s);
  CreatureLook look;
  RecordingCanvas canvas;
  CreatureSprite::paintCreature(canvas, c, look);
  bool layer = false, tint = false;
  for (const auto& cmd : canvas.commands()) {
    layer = layer || cmd.op == RecordingCanvas::Op::saveLayer;
    // srcATop colours only where something is already painted. In a layer of its own that is the
    // body alone; drawn straight onto the scene, the tint would colour the ground behind it too.
    tint = tint || (cmd.op == RecordingCanvas::Op::drawRect && cmd.paint.blendMode == engine::BlendMode::srcATop);
  }
  EXPECT_TRUE(layer);
  EXPECT_TRUE(tint);
}

TEST(NpcLooks, EachNpcIsDrawnAsItsRowSays) {
  sim::CreatureImport::load();
  // The looks below dereference what the catalog returns, so the test stops here with the loader's
  // message if the import failed.
  ASSERT_TRUE(sim::CreatureImport::isLoaded()) << sim::CreatureImport::lastError();
  // A human NPC wears its outfit's sheets; no two outfits share one.
  const CreatureLook ulf = CreatureLook::forNpc(*sim::NpcCatalog::byId("ulf"));
  ASSERT_NE(ulf.sheets, nullptr);
  EXPECT_NE(ulf.sheets->paths().front().find("dwarf_outfit"), std::string::npos) << ulf.sheets->paths().front();
  const CreatureLook sigrid = CreatureLook::forNpc(*sim::NpcCatalog::byId("sigrid"));
  ASSERT_NE(sigrid.sheets, nullptr);
  EXPECT_NE(sigrid.sheets->paths().front().find("female_warrior"), std::string::npos);
  // The goblins, envoys and rats are their creatures' strips, never a person.
  struct Case {
    const char* id;
    const char* strip;
    std::optional<std::uint32_t> tint;
  };
  // A tint is written as 0xRRGGBB with no alpha, and an empty one means the strip is drawn in its
  // own colours.
  const Case cases[] = {
      {"salvage_goblin", "animations/greedy_goblin_animation.png", std::nullopt},
      {"envoy_caelis", "animations/envoy_animation.png", std::nullopt},
      {"nib_greywhisker", "animations/burrow_beetle_animation.png", 0xB8B8C8},
      {"wick", "animations/lantern_wisp_animation.png", 0xFFD890},
  };
  for (const Case& c : cases) {
    const CreatureLook look = CreatureLook::forNpc(*sim::NpcCatalog::byId(c.id));
    // A look is drawn either from character sheets or from a strip, so an NPC with a strip must
    // have no sheets.
    EXPECT_EQ(look.sheets, nullptr) << c.id;
    EXPECT_EQ(look.strip, c.strip) << c.id;
    EXPECT_EQ(look.multiplyTint, c.tint) << c.id;
  }
  // Every NPC drawn from a sprite has that sprite in the creature catalog.
  for (const sim::NpcCatalogEntry& e : sim::NpcCatalog::all()) {
    // An entry without an appearance is drawn through its sprite id, so an id the creature catalog
    // does not know would leave that NPC without a picture.
    if (!e.appearance) {
      EXPECT_NE(sim::CreatureImport::byId(e.spriteId), nullptr) << e.id;
    }
  }
}

TEST(NpcLooks, ATintIsMultipliedIntoTheBodysOwnPixelsOnly) {
  CreatureSnapshot s = rat(10, 10);
  s.kind = CreatureKind::npc;
  Creature c(s);
  CreatureLook look;
  // The tint carries no alpha here, and the recorded colour below must be the same value with full
  // alpha in front.
  look.multiplyTint = 0xB8B8C8;
  RecordingCanvas canvas;
  CreatureSprite::paintCreature(canvas, c, look);
  // Gathers the blend mode of each rect in drawing order, because the result depends on the
  // sequence and not only on which modes occur.
  std::vector<engine::BlendMode> order;
  bool layer = false;
  for (const auto& cmd : canvas.commands()) {
    layer = layer || cmd.op == RecordingCanvas::Op::saveLayer;
    if (cmd.op != RecordingCanvas::Op::drawRect) continue;
    if (cmd.paint.blendMode == engine::BlendMode::multiply) {
      EXPECT_EQ(cmd.paint.color.toArgb32(), 0xFFB8B8C8u);
    }
    order.push_back(cmd.paint.blendMode);
  }
  EXPECT_TRUE(layer);
  // The body, the tint over it, then the body again as the mask that keeps
  // the clear pixels around it clear.
  const std::vector<engine::BlendMode> tail = {engine::BlendMode::srcOver, engine::BlendMode::multiply,
                                               engine::BlendMode::dstIn};
  // Stepping back three places from the end is valid only if there are at least three entries.
  ASSERT_GE(order.size(), tail.size());
  EXPECT_TRUE(std::equal(tail.begin(), tail.end(), order.end() - static_cast<std::ptrdiff_t>(tail.size())));
  // An untinted body is drawn once, with no layer.
  RecordingCanvas plain;
  // The same creature with a default look shows that the layer and the second drawing of the body
  // belong to the tint alone.
  CreatureLook untinted;
  CreatureSprite::paintCreature(plain, c, untinted);
  for (const auto& cmd : plain.commands()) {
    EXPECT_NE(cmd.op, RecordingCanvas::Op::saveLayer);
    EXPECT_NE(cmd.paint.blendMode, engine::BlendMode::multiply);
  }
}

// The shade is laid only where the body is: the mask that follows it keeps
// clear only what it covers, so a wider shade stood as a pale square over a
// one-tile NPC's head.
TEST(NpcLooks, ATintedBodysShadeCoversNoMoreThanTheBody) {
  // The sizes cover a one-tile figure, a tall one and a two-tile square one, so a shade of fixed
  // size would stick out of at least one of them.
  for (const auto& [frameWidth, frameHeight] : {std::pair{16, 16}, std::pair{16, 32}, std::pair{32, 32}}) {
    CreatureSnapshot s = rat(10, 10);
    s.kind = CreatureKind::npc;
    Creature c(s);
    CreatureLook look;
    look.frameWidth = frameWidth;
    look.frameHeight = frameHeight;
    look.multiplyTint = 0xD0A888;
    RecordingCanvas canvas;
    CreatureSprite::paintCreature(canvas, c, look);
    // Optionals tell a rect that was never drawn from one at the origin, and both must be present
    // before their edges are compared.
    std::optional<engine::Rect> shade;
    std::optional<engine::Rect> mask;
    for (const auto& cmd : canvas.commands()) {
      if (cmd.op != RecordingCanvas::Op::drawRect) continue;
      if (cmd.paint.blendMode == engine::BlendMode::multiply) shade = cmd.rect;
      if (cmd.paint.blendMode == engine::BlendMode::dstIn) mask = cmd.rect;
    }
    ASSERT_TRUE(shade.has_value()) << frameWidth << "x" << frameHeight;
    ASSERT_TRUE(mask.has_value()) << frameWidth << "x" << frameHeight;
    EXPECT_GE(shade->left, mask->left) << frameWidth << "x" << frameHeight;
    EXPECT_GE(shade->top, mask->top) << frameWidth << "x" << frameHeight;
    EXPECT_LE(shade->right, mask->right) << frameWidth << "x" << frameHeight;
    EXPECT_LE(shade->bottom, mask->bottom) << frameWidth << "x" << frameHeight;
  }
}

// Another player in stealth: a stalker is a faint shape with nothing over
// its head, a night dasher is not drawn at all; a shield shows its bar.
TEST(RemotePlayerStealth, AStalkerIsFaintANightDasherUnseenAndNeitherShowsANameOrBar) {
  struct Case {
    const char* what;
    bool stalk, nightDash;
    double opacity;
    bool bodyDrawn, nameDrawn;
  };
  // The two kinds of stealth work differently: a stalker's body is drawn at kStalkOpacity, while a
  // night dasher keeps an opacity of 1 and is skipped entirely. Opacity alone therefore does not
  // tell whether a figure can be seen.
  const Case cases[] = {
      {"in the open", false, false, 1.0, true, true},
      {"stalking", true, false, Creature::kStalkOpacity, true, false},
      {"night-dashing", false, true, 1.0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CreatureManager manager;
    manager.upsert(CreatureSnapshot{.netId = -1'000'000,
                                    .kind = CreatureKind::remotePlayer,
                                    .name = "Bram",
                                    .x = 32,
                                    .y = 48,
                                    .hp = 80,
                                    .maxHp = 100,
                                    .peerId = "chr-bram",
                                    .stalk = c.stalk,
                                    .nightDash = c.nightDash,
                                    .overhealShield = 30});
    const Creature* bram = manager.find(-1'000'000);
    ASSERT_NE(bram, nullptr);
    EXPECT_DOUBLE_EQ(bram->opacity(), c.opacity);
    // The shield value is kept in stealth, though neither hidden row shows the name.
    EXPECT_EQ(bram->overhealShield(), 30);
    CreatureSprite sprite(manager.handle(-1'000'000), CreatureLook{});
    RecordingCanvas body;
    sprite.render(body);
    EXPECT_EQ(!body.draws().empty(), c.bodyDrawn);
    CreatureHudOverlay hud(manager, [] { return engine::Rect::fromLTWH(0, 0, 400, 300); }, 0);
    RecordingCanvas over;
    hud.render(over);
    bool named = false;
    // Commands that draw no text cannot match the name, so all of them may be searched.
    for (const auto& cmd : over.commands()) named = named || cmd.text == "Bram";
    EXPECT_EQ(named, c.nameDrawn);
  }
  // Out of stealth again, the figure is whole.
  CreatureManager manager;
  CreatureSnapshot s{.netId = 7, .kind = CreatureKind::remotePlayer, .name = "Bram", .hp = 5, .maxHp = 5};
  s.stalk = true;
  manager.upsert(s);
  // A second upsert with the same id updates the existing figure, and the cleared flag has to
  // restore its opacity at once, without an update.
  s.stalk = false;
  manager.upsert(s);
  EXPECT_DOUBLE_EQ(manager.find(7)->opacity(), 1.0);
}

// Another player's figure glides to a pose up to three tiles off and jumps
// only past that; a monster jumps past two tiles.
TEST(RemotePlayerMotion, AFigureGlidesToAPoseWithinFortyEightPixelsAndJumpsBeyond) {
  struct Case {
    CreatureKind kind;
    double dx;
    bool jumps;
  };
  // A player's figure glides up to 48 pixels, so 40 glides and 50 jumps. A monster's limit is 32,
  // so the same 40 pixels make it jump while 30 do not.
  const Case cases[] = {{CreatureKind::remotePlayer, 40, false}, {CreatureKind::remotePlayer, 50, true},
                        {CreatureKind::monster, 40, true}, {CreatureKind::monster, 30, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.kind)) + " moved " + std::to_string(c.dx));
    CreatureSnapshot s{.netId = 3, .kind = c.kind, .name = "Bram", .x = 64, .y = 64, .hp = 5, .maxHp = 5};
    Creature figure(s);
    s.x += c.dx;
    figure.applySnapshot(s);
    // No time passes after the snapshot, so a gliding figure has not reached its target yet and
    // only a jump can stand there exactly. For a move of 40 pixels the target is 64 + 40 = 104.
    EXPECT_EQ(figure.position().x == s.x, c.jumps) << figure.position().x;
  }
}

// Another player's leap carries its figure in an arc drawn raised over the
// ground, its hop lifts it in place and lands once; the authority's word on
// where it stands while in the air is taken when it comes down.
TEST(RemotePlayerMotion, ALeapArcsTheFigureToItsLandingAndAHopLandsOnce) {
  // One figure goes through a leap, a hop and a change of floor in turn. Each part starts from the
  // position the part before it ended on, so the order matters.
  CreatureManager manager;
  manager.upsert(CreatureSnapshot{
      .netId = 9, .kind = CreatureKind::remotePlayer, .name = "Bram", .x = 64, .y = 64, .hp = 5, .maxHp = 5});
  Creature& bram = *manager.find(9);
  CreatureSprite sprite(manager.handle(9), CreatureLook{});
  const auto lowestDraw = [&] {
    RecordingCanvas canvas;
    sprite.render(canvas);
    double top = 1e9;
    // Despite the lambda's name this takes the smallest vertical offset of any draw, which is the
    // highest point on the screen. If nothing was drawn it stays at 1e9.
    for (const auto& cmd : canvas.draws()) top = std::min(top, cmd.matrix.m13);
    return top;
  };
  // Measured before the leap, so the height of the arc can be checked as a difference without
  // knowing where the body is normally drawn.
  const double grounded = lowestDraw();
  // The leap runs 48 pixels to the right, so the figure must face right.
  bram.playLeapArc(engine::Vector2(64, 64), engine::Vector2(112, 64));
  EXPECT_FALSE(bram.faceLeft());
  // Half way: 48 px up, half way along.
  for (int i = 0; i < 9; ++i) bram.update(0.025);
  // Nine steps of 0.025 s make 0.225 s, half of the leap: the height is at its peak of 48, and x
  // is 64 + 48 / 2 = 88.
  EXPECT_NEAR(bram.jumpHeight(), 48.0, 1e-6);
  EXPECT_NEAR(bram.position().x, 88.0, 1e-6);
  EXPECT_NEAR(lowestDraw(), grounded - 48.0, 1e-6) << "the body is drawn raised by the arc";
  // A pose mid-air leaves the figure on its arc.
  CreatureSnapshot moved{.netId = 9, .kind = CreatureKind::remotePlayer, .name = "Bram", .x = 128, .y = 64, .hp = 5,
                         .maxHp = 5};
  // The new pose at x 128 is remembered but not applied, so the arc is neither bent nor cut short
  // by it.
  bram.applySnapshot(moved);
  EXPECT_NEAR(bram.position().x, 88.0, 1e-6);
  // Another 0.225 s completes the leap. The figure must stand exactly at 112, the leap's own end,
  // before it turns to the remembered pose.
  for (int i = 0; i < 9; ++i) bram.update(0.025);
  EXPECT_DOUBLE_EQ(bram.jumpHeight(), 0.0);
  EXPECT_EQ(bram.position(), engine::Vector2(112, 64)) << "it lands where the leap ends";
  EXPECT_DOUBLE_EQ(bram.jumpHeight(), 0.0);
  // Then it goes where the authority put it meanwhile.
  for (int i = 0; i < 60; ++i) bram.update(1.0 / 60);
  // A second of updates covers the remaining 16 pixels. The exact comparison means that the glide
  // settles on its target and does not merely come near it.
  EXPECT_EQ(bram.position(), engine::Vector2(128, 64));

  // A hop counts at most 0.14 s of a frame: at 5 frames a second it lands
  // on its second frame, once.
  int landed = 0;
  // The callback runs when the hop lands, and it counts through a reference so that a repeated
  // landing would show.
  bram.playHopArc(bram.position(), [&] { ++landed; });
  bram.update(0.2);
  // The frame of 0.2 s is counted as 0.14 s, which is half of the hop, so the height is 76.8 × 0.5
  // × 0.5 = 19.2. The next frame adds the other half and brings the figure down.
  EXPECT_NEAR(bram.jumpHeight(), 76.8 * 0.5 * 0.5, 1e-6);
  bram.update(0.2);
  EXPECT_DOUBLE_EQ(bram.jumpHeight(), 0.0);
  // One more frame after the landing must not run the callback again.
  bram.update(0.2);
  EXPECT_EQ(landed, 1);
  EXPECT_EQ(bram.position(), engine::Vector2(128, 64));

  // Taken to another floor in the air, the figure is there at once and the
  // slam that waited on its landing never falls.
  bram.playHopArc(bram.position(), [&] { ++landed; });
  // Only 0.1 s has gone by, so the hop is still in the air when the snapshot from the other floor
  // arrives.
  bram.update(0.1);
  CreatureSnapshot away = moved;
  away.floorId = 7;
  away.x = 400;
  bram.applySnapshot(away);
  // Unlike the pose sent during the leap, a change of floor is not held back until landing:
  // position and height are right before any update runs.
  EXPECT_EQ(bram.position(), engine::Vector2(400, 64));
  EXPECT_DOUBLE_EQ(bram.jumpHeight(), 0.0);
  // A full second is more than the rest of the hop would have taken, so a callback that was still
  // waiting would have run by now and raised the count to 2.
  for (int i = 0; i < 10; ++i) bram.update(0.1);
  EXPECT_EQ(landed, 1);
}

}  // namespace
}  // namespace quill::client
