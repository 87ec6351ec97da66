// The character panel's rules without a window: the skill tree state, the
// tree's layout and looks, the detail card and the reset offer, the sheet's
// numbers, the rites filter and the appearance colours.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "client/core/game_sfx.h"
#include "components/game/character_panel/appearance_model.h"
#include "components/game/character_panel/character_panel_state.h"
#include "components/game/character_panel/character_sheet_model.h"
#include "components/game/character_panel/skill_tree_model.h"
#include "components/game/character_panel/skill_tree_state.h"
#include "components/game/panels/forge_texts.h"
#include "engine/events/keyboard.h"
#include "imports/catalog_bootstrap.h"
#include "imports/item_catalog.h"
#include "net/net_combat_sheet.h"
#include "sim/combat/combat_sheet_rules.h"
#include "sim/forge/forge_crafting.h"
#include "sim/forge/forge_skins.h"
#include "sim/progression/outfit_wardrobe.h"
#include "sim/progression/skill_tree.h"
#include "sim/protocol/messages_progression.h"
#include "sim/world/headless_actor.h"

namespace quill::client {
namespace {

using sim::SkillNode;
using sim::SkillNodeKind;

// Everything a state under test sent and showed.
struct Sent {
  // Kept in the order they were submitted, so tests can address the first and second request by
  // index.
  std::vector<sim::SimIntent> intents;
  // Text and seconds on screen, in the order shown, because the order of two banners is itself a
  // rule under test.
  std::vector<std::pair<std::string, double>> banners;
  bool link = true;
  // The ports capture this, so a Sent has to stay in place and outlive every state built from it.
  // Flipping link later takes effect at once, since submit reads it on each call.
  SkillTreeState::Ports ports() {
    return {.actorId = [] { return std::string("local"); },
            .submit =
                [this](const sim::SimIntent& i) {
                  // Refusing before the push keeps intents a list of what really left. The false
                  // return is how the state learns that it must not wait for an answer.
                  if (!link) return false;
                  intents.push_back(i);
                  return true;
                },
            .banner = [this](const std::string& t, double s) { banners.emplace_back(t, s); }};
  }
};

// Builds a node with just the fields the rules read. The default is a root of one rank on no
// branch; a maxRank of nullopt means the node has no limit, which is different from leaving the
// argument out.
SkillNode node(std::string id, double x, double y, std::vector<std::string> parents = {},
               std::optional<std::int64_t> max = 1, std::optional<std::string> branch = std::nullopt) {
  SkillNode n;
  n.id = std::move(id);
  // Reads n.id and not the parameter, which was moved from on the line before.
  n.title = n.id;
  n.x = x;
  n.y = y;
  n.hangsFrom = std::move(parents);
  n.maxRank = max;
  n.branchId = std::move(branch);
  return n;
}

// A root, a trunk node, and two exclusive paths of one node each.
sim::SkillTree smallTree() {
  // The heights span 0 to 20, which the layout numbers below rely on, and the limits of 1, 3 and 2
  // let a node be tried part filled and full. The branch colours carry no alpha byte.
  return sim::SkillTree("test", "Tester",
                        {{"left", "Left", "", 0x3366CC, true}, {"right", "Right", "", 0xCC3333, true}},
                        {node("root", 50, 0), node("trunk", 50, 10, {"root"}, 3),
                         node("l1", 20, 20, {"trunk"}, 2, "left"), node("r1", 80, 20, {"trunk"}, 2, "right")});
}

// Spells out a spent-points map in one line. If a key is given twice, the later value wins.
sim::SkillPointMap points(std::initializer_list<std::pair<const char*, std::int64_t>> entries) {
  sim::SkillPointMap m;
  for (const auto& [k, v] : entries) m.insert_or_assign(k, v);
  return m;
}

TEST(SkillTreeState, AnEventWithNothingInItStillNotifiesOnce) {
  Sent sent;
  SkillTreeState state(sent.ports());
  int heard = 0;
  state.addListener([&] { ++heard; });
  // No field of the event is set, so this tells the bare notification apart from any effect:
  // listeners hear it once and no banner goes up.
  state.applyEvent(sim::SkillTreeEvent{});
  EXPECT_EQ(heard, 1);
  EXPECT_TRUE(sent.banners.empty());
}

TEST(SkillTreeState, ConfirmedLearnsCountAndTheLastOneIsRemembered) {
  Sent sent;
  SkillTreeState state(sent.ports());
  state.applyEvent(sim::SkillTreeEvent{.learnedNodeId = "a"});
  state.applyEvent(sim::SkillTreeEvent{.learnedNodeId = "b"});
  // The count rises by one for each confirmed learn, while the id is overwritten, so after "a" and
  // then "b" the pair is 2 and "b".
  EXPECT_EQ(state.learnCount(), 2);
  EXPECT_EQ(state.lastLearnedNodeId(), "b");
}

TEST(SkillTreeState, AResetClearsTheSelectionAndTheOfferKeepsTheCountAndShowsTheNoticeFirst) {
  Sent sent;
  SkillTreeState state(sent.ports());
  state.applyEvent(sim::SkillTreeEvent{.learnedNodeId = "a"});
  // A selection, an offer and one counted learn are all set up first. Without them the checks for
  // cleared values would pass on a fresh state too.
  state.setSelectedNodeId("a");
  state.openReset("maelis", "Maelis");
  state.applyEvent(sim::SkillTreeEvent{.reset = true, .notice = "Paid."});
  EXPECT_FALSE(state.selectedNodeId());
  EXPECT_FALSE(state.resetNpcId());
  EXPECT_EQ(state.resetNpcName(), "");
  // The count tallies confirmations received and not skills held, so giving every point back does
  // not lower it.
  EXPECT_EQ(state.learnCount(), 1);
  // One event raises two banners. The size is asserted before indexing, then the order: the
  // event's own notice for 4 seconds, followed by the fixed reset text for 5.
  ASSERT_EQ(sent.banners.size(), 2u);
  EXPECT_EQ(sent.banners[0], std::make_pair(std::string("Paid."), 4.0));
  EXPECT_EQ(sent.banners[1], std::make_pair(std::string(SkillTreeState::kResetBanner), 5.0));
}

TEST(SkillTreeState, TheOpenRequestIsTakenOnceAndClosingNoOfferSaysNothing) {
  Sent sent;
  SkillTreeState state(sent.ports());
  // Counts notifications over the whole test. Closing an offer that is not there and clearing a
  // selection that is already empty must leave it at 0, so listeners are not woken for nothing.
  int heard = 0;
  state.addListener([&] { ++heard; });
  state.closeReset();
  EXPECT_EQ(heard, 0);
  state.setSelectedNodeId(std::nullopt);
  EXPECT_EQ(heard, 0);
  state.openReset("maelis", "Maelis");
  // Taking the request reads and clears it in one step, so a second reader gets false and the
  // panel is not opened twice for one offer.
  EXPECT_TRUE(state.takeOpenRequest());
  EXPECT_FALSE(state.takeOpenRequest());
  state.closeReset();
  // The two are openReset and the closeReset that really withdrew an offer. Taking the open
  // request in between added none.
  EXPECT_EQ(heard, 2);
}

TEST(SkillTreeState, RequestsLeaveOnlyWithAnOfferAndALinkAndADroppedOneIsNotWaitedFor) {
  Sent sent;
  SkillTreeState state(sent.ports());
  // With no offer there is no quest master to name in the intent, so the request is refused before
  // it reaches the submitter.
  EXPECT_FALSE(state.confirmReset());
  EXPECT_TRUE(sent.intents.empty());
  EXPECT_TRUE(state.allocate("trunk"));
  // A request that was accepted marks the state busy until an event comes back. The learned event
  // below is what releases it.
  EXPECT_TRUE(state.busy());
  ASSERT_EQ(sent.intents.size(), 1u);
  EXPECT_EQ(*sent.intents[0].as<sim::AllocateSkillPointIntent>(), (sim::AllocateSkillPointIntent{"local", "trunk"}));
  state.applyEvent(sim::SkillTreeEvent{.learnedNodeId = "trunk"});
  EXPECT_FALSE(state.busy());
  state.openReset("maelis", "Maelis");
  EXPECT_TRUE(state.confirmReset());
  // The reset intent carries the id of the quest master given to openReset and not the display
  // name. It is the second one sent, after the allocate.
  EXPECT_EQ(*sent.intents[1].as<sim::ResetSkillTreeIntent>(), (sim::ResetSkillTreeIntent{"local", "maelis"}));
  // The link is down: nothing leaves, nothing is awaited, the player is told.
  sent.link = false;
  // The submitter answers false here. Had the state gone busy anyway, no event would ever arrive
  // to release it.
  EXPECT_FALSE(state.allocate("trunk"));
  EXPECT_FALSE(state.busy());
  EXPECT_EQ(sent.banners.back().first, SkillTreeState::kNotSentBanner);
  // Without any submitter, likewise, and nothing is thrown.
  SkillTreeState bare;
  // A default-built state has empty ports, and calling an empty std::function throws
  // std::bad_function_call. The submitter therefore has to be tested before the call, and its
  // absence counts as a failed send.
  EXPECT_FALSE(bare.allocate("trunk"));
  EXPECT_FALSE(bare.busy());
}

TEST(SkillNoticeSentence, ACodeFromThePeerIsShownAsItsSentence) {
  // The rows cover the forms a notice may take: a bare code, a code with the "SkillBlock." prefix,
  // one in snake case, and a finished sentence, which passes through unchanged.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"noPoints", "You have no skill points left."},
      {"SkillBlock.otherBranch", "You already follow the other path. Reset your skills to change it."},
      {"notEnoughGold", "You cannot afford that."},
      {"not_at_quest_master", "Move closer to talk."},
      {"You cannot afford that.", "You cannot afford that."},
  };
  for (const auto& [notice, sentence] : cases) EXPECT_EQ(skillNoticeSentence(notice), sentence) << notice;
}

TEST(UnspentSkillPoints, OnePointEveryFifthLevelLessWhatIsSpentAndNeverBelowZero) {
  // Class and node come from the real trees, so the cases hold whichever class stands first in the
  // data.
  const std::string cls = sim::SkillTrees::all().front().classId;
  const std::string node = sim::SkillTrees::all().front().nodes.front().id;
  struct Case {
    // Without a class, or with an id that no tree has, the answer is 0 at any level, although
    // level 50 would otherwise have earned 10 points.
    std::optional<std::string> cls;
    std::int64_t level;
    sim::SkillPointMap points;
    std::int64_t unspent;
  };
  // Two of these overflow a signed 64-bit sum, which is undefined behaviour in C++, so the total
  // has to be formed with a guard.
  const std::int64_t huge = std::numeric_limits<std::int64_t>::max();
  // Earned points are the level divided by 5, rounded down. Level 23 earns 4, and 3 spent leave 1;
  // level 5 earns 1, and 9 spent would give -8, which is shown as 0. In the last row 200 points
  // are earned, but the true total spent is still the largest 64-bit number, so nothing is left.
  const std::vector<Case> cases{
      {std::nullopt, 50, {}, 0},
      {"no_such_class", 50, {}, 0},
      {cls, 4, {}, 0},
      {cls, 5, {}, 1},
      {cls, 23, points({{node.c_str(), 3}}), 1},
      {cls, 5, points({{node.c_str(), 9}}), 0},
      // A peer's map whose sum would overflow: the sum saturates.
      {cls, 1000, points({{"a", huge}, {"b", huge}, {"c", -huge}}), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(unspentSkillPoints(c.cls, c.level, c.points), c.unspent) << c.level;
}

TEST(SkillPointsGlow, PulsesFromDimToBrightAndBackWithoutAJump) {
  // The argument is the phase of one pulse, from 0 to 1, and the brightness peaks halfway.
  EXPECT_NEAR(SkillPointsGlow::level(0), 0, 1e-9);
  EXPECT_NEAR(SkillPointsGlow::level(0.5), 1, 1e-9);
  // The end has to meet the start or the glow would jump when the phase wraps. The tolerance also
  // asks for a smooth turn: a straight up-and-down ramp would still stand at 0.002 here and fail.
  EXPECT_NEAR(SkillPointsGlow::level(0.999), 0, 1e-3);
  // The two ends of the blend, both with full alpha: the pulse changes the border's colour and not
  // its opacity.
  EXPECT_EQ(SkillPointsGlow::borderArgb(0), 0xFF9A7A3Au);
  EXPECT_EQ(SkillPointsGlow::borderArgb(1), 0xFFFFE08Au);
}

// The halo is full strength up to its spread edge, half at it, and fades
// to nothing over about two and a half deviations of its blur; a brighter
// pulse reaches further.
TEST(SkillPointsGlow, TheHaloFadesOutPastItsSpreadAndReachesFurtherWhenBright) {
  // Spread and blur both depend on the pulse, so the shape is checked at its dim end, in the
  // middle and at its bright end.
  for (const double g : {0.0, 0.5, 1.0}) {
    SCOPED_TRACE(g);
    EXPECT_GT(SkillPointsGlow::haloShare(g, 0), 0.5);
    EXPECT_NEAR(SkillPointsGlow::haloShare(g, SkillPointsGlow::haloSpread(g)), 0.5, 1e-9);
    // Starting from 1 with a strict comparison means that even at distance 0 the share must lie
    // below full strength.
    double before = 1;
    // The fall must be strict over 30 steps of one pixel. A tail cut off to exactly zero would
    // fail, because two zeros in a row are not a decrease.
    for (double d = 0; d < 30; d += 1) {
      const double share = SkillPointsGlow::haloShare(g, d);
      EXPECT_LT(share, before) << d;
      before = share;
    }
    const double reach = SkillPointsGlow::haloSpread(g) + 2.5 * SkillPointsGlow::haloSigma(g);
    // At two and a half deviations beyond the edge a Gaussian blur has about 0.006 left, so 0.01
    // bounds it with little room to spare.
    EXPECT_LT(SkillPointsGlow::haloShare(g, reach), 0.01);
  }
  // The distance is the same for both, so the factor of two comes from the wider reach of the
  // bright pulse alone.
  EXPECT_GT(SkillPointsGlow::haloShare(1, 8), 2 * SkillPointsGlow::haloShare(0, 8));
}

TEST(SkillTreeLayout, PlacesNodesBetweenTheMarginsAndGrowsOnlyForAShortViewport) {
  const sim::SkillTree tree = smallTree();
  // The viewport is tall enough to be used as it is. Of 400 pixels 166 are margin, 100 below and
  // 66 above, and the remaining 234 are shared by the 20 units of height in the tree, or 11.7
  // pixels per unit.
  const SkillTreeLayout tall(tree, 500, 400);
  EXPECT_DOUBLE_EQ(tall.height(), 400);
  EXPECT_FLOAT_EQ(tall.positionOf(*tree.node("root")).y, 300);  // 100 above the bottom
  EXPECT_FLOAT_EQ(tall.positionOf(*tree.node("l1")).y, 66);     // 66 below the top
  const SkillTreeLayout shortView(tree, 500, 100);
  // 100 pixels cannot hold the tree, so each unit gets its minimum of 5.2 pixels and the margins
  // are added: 104 + 166 = 270. The view then has to scroll.
  EXPECT_DOUBLE_EQ(shortView.height(), 20 * 5.2 + 166);
  // Both nodes have the same y, so the tree's height span is zero. The layout must not divide by
  // it, and the nodes land on the bottom margin line.
  const sim::SkillTree edges("e", "E", {}, {node("a", 0, 5), node("b", 100, 5)});
  const SkillTreeLayout flat(edges, 300, 200);
  // x runs from 0 to 100 between side margins of 40 pixels. At a width of 300 that leaves 220, so
  // 0 falls on 40 and 100 on 260.
  EXPECT_FLOAT_EQ(flat.positionOf(*edges.node("a")).x, 40);
  EXPECT_FLOAT_EQ(flat.positionOf(*edges.node("b")).x, 260);
  EXPECT_FLOAT_EQ(flat.positionOf(*edges.node("a")).y, flat.height() - 100);
  // A node on no branch is drawn in the panel's gold.
  EXPECT_EQ(flat.colorOf(*edges.node("a")), kPanelGold);
  // A branch gives its colour as plain RGB, and the layout adds the full alpha byte.
  EXPECT_EQ(tall.colorOf(*tree.node("l1")), 0xFF3366CCu);
}

TEST(SkillTreeLayout, ANodeIsCrowdedOnlyByANeighbourStrictlyWithinTheBoxToItsRight) {
  // W = 180 gives one pixel per unit of x; a short viewport gives 5.2 pixels
  // per unit of y, y growing upwards in the tree and downwards on screen.
  struct Case {
    double dx, dy;  // on screen
    bool crowded;
  };
  // The box is open at its edges and uneven in height. To the right, 109 counts and 110 does not,
  // nor does a node in the same column. Upwards it still holds at 33 pixels and no longer at 35;
  // downwards it holds at 21 and no longer at 23.
  for (const Case c : {Case{50, 0, true}, Case{0, 0, false}, Case{110, 0, false}, Case{109, 0, true},
                       Case{50, -33, true}, Case{50, -35, false}, Case{50, 21, true}, Case{50, 23, false}}) {
    // The nodes "low" and "high" stretch the tree to a span of 300, so that the short viewport
    // forces the 5.2 scale whatever the case moves. They stand 780 pixels above and below "a", far
    // outside its box. Dividing dy by 5.2 and subtracting turns a screen offset into tree units,
    // so -33 becomes a y of about 156.3.
    const sim::SkillTree t(
        "c", "C", {},
        {node("a", 0, 150), node("b", c.dx, 150 - c.dy / 5.2), node("low", 90, 0), node("high", 90, 300)});
    const SkillTreeLayout layout(t, 180, 100);
    EXPECT_EQ(layout.crowdedOnRight(*t.node("a")), c.crowded) << c.dx << "," << c.dy;
  }
}

TEST(SkillNodeState, EachOfTheSevenLooks) {
  const sim::SkillTree tree = smallTree();
  // One row fixes the points spent, the points still free, and the look expected from the two
  // together.
  struct Case {
    const char* node;
    sim::SkillPointMap points;
    std::int64_t available;
    NodeState state;
  };
  // The free points decide between waiting and open on an unlearned node, and between learned and
  // growing on one that is partly filled. A full trunk at 3 of 3 is complete even with points to
  // spend. Once "l1" holds a point, "r1" is forsaken although its parent is learned, while "l1"
  // itself can still grow.
  const std::vector<Case> cases{
      {"trunk", {}, 1, NodeState::locked},
      {"root", {}, 0, NodeState::waiting},
      {"root", {}, 1, NodeState::open},
      {"trunk", points({{"root", 1}, {"trunk", 1}}), 0, NodeState::learned},
      {"trunk", points({{"root", 1}, {"trunk", 1}}), 2, NodeState::growing},
      {"trunk", points({{"root", 1}, {"trunk", 3}}), 2, NodeState::complete},
      {"r1", points({{"root", 1}, {"trunk", 1}, {"l1", 1}}), 2, NodeState::forsaken},
      {"l1", points({{"root", 1}, {"trunk", 1}, {"l1", 1}}), 2, NodeState::growing},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(skillNodeStateOf(tree, *tree.node(c.node), c.points, c.available), c.state) << c.node;
  }
}

TEST(LimbControlPoint, BowsAwayFromTheCentreLineAndLessNearIt) {
  const double w = 400;
  // A vertical limb 100 long whose middle stands 5 px left of the centre.
  const auto near = limbControlPoint({195, 200}, {195, 100}, w);
  ASSERT_TRUE(near);
  EXPECT_NEAR(near->x, 195 + 100 * 0.06, 1e-3);
  const auto far = limbControlPoint({194, 200}, {194, 100}, w);
  ASSERT_TRUE(far);
  EXPECT_NEAR(far->x, 194 - 100 * 0.16, 1e-3);
  // These ends are half a pixel apart, too short for a bow, so the result is empty and callers
  // must be ready for that.
  EXPECT_FALSE(limbControlPoint({50, 50}, {50.5, 50}, w));
  // The flag decides between lit and plain for a growing node. The open, locked and forsaken cases
  // pass it as true as well and still keep their own looks, so there the node's state comes first.
  EXPECT_EQ(limbLookOf(NodeState::growing, true), LimbLook::lit);
  EXPECT_EQ(limbLookOf(NodeState::growing, false), LimbLook::plain);
  EXPECT_EQ(limbLookOf(NodeState::open, true), LimbLook::dashedOpen);
  EXPECT_EQ(limbLookOf(NodeState::locked, true), LimbLook::dashedHeld);
  EXPECT_EQ(limbLookOf(NodeState::forsaken, true), LimbLook::forsaken);
}

TEST(SkillsHeader, TheNextPointAndThePointsToSpend) {
  // The answer is the next multiple of five strictly above the level: at 10 that point is already
  // earned, so the next one comes at 15.
  for (const auto& [level, next] : std::vector<std::pair<int, int>>{{0, 5}, {4, 5}, {9, 10}, {10, 15}}) {
    EXPECT_EQ(nextSkillPointLevel(level), next) << level;
  }
  // Only 1 takes the singular here; zero reads as a plural.
  EXPECT_EQ(pointsToSpendText(1), "1 point to spend");
  EXPECT_EQ(pointsToSpendText(0), "0 points to spend");
  EXPECT_EQ(pointsSpentText(3, 25), "3 spent. Next point at level 25.");
  EXPECT_EQ(formatExactCurrency(30000), "30,000");
  EXPECT_EQ(formatExactCurrency(999), "999");
  // The lowest 64-bit number has no positive counterpart in the same type, so the formatter cannot
  // simply negate and print it.
  EXPECT_EQ(formatExactCurrency(std::numeric_limits<std::int64_t>::min()), "-9,223,372,036,854,775,808");
}

TEST(SkillResetHint, NamesEveryQuestMasterWhoUnlearnsWithTheirLand) {
  // The names come from the game's data, so the test holds the fixed start and end of the sentence
  // and leaves the names open.
  const std::string hint = skillResetHint();
  ASSERT_FALSE(hint.empty());
  EXPECT_TRUE(hint.starts_with("Unlearn skills at ")) << hint;
  EXPECT_TRUE(hint.ends_with(". Double-tap a skill to learn it.")) << hint;
  // A joining "or" appears when at least two places are named, so a list that shrank to one would
  // be noticed here.
  EXPECT_NE(hint.find(" or "), std::string::npos) << hint;
}

TEST(SkillDetailCard, EffectLinesFollowTheNodesKindOfTable) {
  // With a limit of one rank there is nothing to count up, so the card shows the node's own effect
  // lines unchanged.
  SkillNode single = node("s", 0, 0, {}, 1);
  single.perPoint = {{sim::SkillStat::thornsPercent, 5}};
  ASSERT_EQ(skillEffectLines(single, 0).size(), single.effectLines().size());
  EXPECT_EQ(skillEffectLines(single, 0)[0].text, single.effectLines()[0]);

  // A table with one value per point is summed up in two lines: what a point gives, and what the
  // hero has now. At rank 3 with 2 per point the second line reads 6.
  SkillNode even = node("e", 0, 0, {}, 5);
  even.perPoint = {{sim::SkillStat::thornsPercent, 2}};
  const auto evenLines = skillEffectLines(even, 3);
  ASSERT_EQ(evenLines.size(), 2u);
  EXPECT_EQ(evenLines[0].text, "Each point: " + sim::describeSkillStat(sim::SkillStat::thornsPercent, 2));
  EXPECT_TRUE(evenLines[0].plain);
  EXPECT_EQ(evenLines[1].text, "Yours now: " + sim::describeSkillStat(sim::SkillStat::thornsPercent, 6));
  // The hero's current total is the line that is set apart, which is what a false plain flag
  // stands for here.
  EXPECT_FALSE(evenLines[1].plain);
  // At rank 0 there is no total to speak of, so the second line is left out.
  EXPECT_EQ(skillEffectLines(even, 0).size(), 1u);

  // A table with its own value for each rank cannot be put as one step, so every level gets a
  // line.
  SkillNode levels = node("l", 0, 0, {}, 5);
  levels.perRank = {{sim::SkillStat::thornsPercent, {1, 2, 3, 4, 5}}};
  const auto levelLines = skillEffectLines(levels, 2);
  ASSERT_EQ(levelLines.size(), 5u);
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_TRUE(levelLines[i].text.starts_with("Level " + std::to_string(i + 1) + ": "));
    // Ranks count from 1 and lines from 0, so rank 2 lights the line with index 1.
    EXPECT_EQ(levelLines[i].plain, i != 1) << i;
  }
  // Without a limit there is no last level to list up to, so even a table by rank is folded into a
  // single line.
  SkillNode unlimited = node("u", 0, 0, {}, std::nullopt);
  unlimited.perRank = {{sim::SkillStat::thornsPercent, {1, 2}}};
  EXPECT_EQ(skillEffectLines(unlimited, 0).size(), 1u);
}

TEST(SkillDetailCard, SublineLearnLabelAndBlock) {
  const sim::SkillTree tree = smallTree();
  using Parts = std::vector<std::string>;
  // A node of one rank on no branch shows just its kind. The path and the point limit are added
  // when they say something.
  EXPECT_EQ(skillDetailSublineParts(tree, *tree.node("root")), Parts{"Skill"});
  EXPECT_EQ(skillDetailSublineParts(tree, *tree.node("l1")),
            (Parts{"Skill", "Left (exclusive path)", "up to 2 points"}));
  const sim::SkillTree open("o", "O", {}, {node("n", 0, 0, {}, std::nullopt)});
  // No limit is worth telling the player, so it gets a part of its own, unlike a limit of 1.
  EXPECT_EQ(skillDetailSublineParts(open, open.nodes[0]), (Parts{"Skill", "no limit"}));
  // The argument is the rank already held: 0 offers to learn the skill, while a higher rank offers
  // another point.
  EXPECT_EQ(skillLearnLabel(0), "Learn  (1 point)");
  EXPECT_EQ(skillLearnLabel(2), "Add a point");
  EXPECT_EQ(skillBlockText(sim::SkillBlock::maxed), "Mastered.");
  EXPECT_EQ(skillBlockText(sim::SkillBlock::locked), "Learn a skill connected to this one first.");
  EXPECT_EQ(skillKindLabel(SkillNodeKind::keystone), "Keystone");
}

TEST(SkillDetailCard, DocksAboveANodeInTheLowerHalf) {
  // No scroll, content as high as the viewport: on-screen y is content y.
  EXPECT_FALSE(skillCardDocksTop(200, 400, 400, 0));
  EXPECT_TRUE(skillCardDocksTop(201, 400, 400, 0));
  // Scrolled up by 100 in a content of 600: the node stands 100 px lower on screen than at the top.
  EXPECT_FALSE(skillCardDocksTop(300, 600, 400, 100));
  EXPECT_TRUE(skillCardDocksTop(301, 600, 400, 100));
}

TEST(SkillResetOffer, StatesThePriceAndAsksTwiceBeforeItSends) {
  // Three points spent in all, across two nodes. This map costs 30,000 gold, so 29,999 is the
  // largest purse that cannot pay.
  const sim::SkillPointMap three = points({{"root", 1}, {"trunk", 2}});
  SkillResetOffer offer;
  auto v = offer.view("Maelis", 29999, three);
  EXPECT_FALSE(v.enabled);
  EXPECT_EQ(v.text, "Maelis: You cannot afford that. Unlearning costs 30,000 gold.");
  // A press that cannot be paid for neither confirms nor arms. Otherwise gold arriving later would
  // turn the next single press into a confirmation.
  EXPECT_FALSE(offer.press(29999, three));
  EXPECT_FALSE(offer.armed());
  v = offer.view("Maelis", 30000, three);
  EXPECT_TRUE(v.enabled);
  EXPECT_EQ(v.text, "Maelis will unlearn all your skills for 30,000 gold.");
  EXPECT_EQ(v.button, "Unlearn all");
  // The first valid press only arms the offer. It returns false, because true is the signal that
  // the request may go out.
  EXPECT_FALSE(offer.press(30000, three));
  v = offer.view("Maelis", 30000, three);
  EXPECT_EQ(v.button, "Confirm");
  EXPECT_EQ(v.text, "Every point comes back and 30,000 gold is gone for good. Press again to confirm.");
  // The second press confirms and disarms, so another reset would again need two presses.
  EXPECT_TRUE(offer.press(30000, three));
  EXPECT_FALSE(offer.armed());
  // With nothing spent the price is 0 and an empty purse could pay it, so the text names the lack
  // of spent points as the reason and not the lack of gold.
  EXPECT_EQ(offer.view("Maelis", 0, {}).text, "Maelis: You have no skill points spent. Unlearning costs 0 gold.");
}

TEST(CharacterSheet, PercentsTileWidthsAndTheShownWeaponSkill) {
  // One decimal is kept, and dropped when the number is whole.
  for (const auto& [v, text] :
       std::vector<std::pair<double, std::string>>{{12.3, "12.3"}, {30, "30"}, {30.24, "30.2"}, {-8, "-8"}}) {
    EXPECT_EQ(formatSheetPercent(v), text) << v;
  }
  // Two columns with a gap of 8 give (400 - 8) / 2 = 196. The fifth tile stands alone in its row
  // and takes the full width.
  const std::vector<double> five = statTileWidths(5, 400);
  EXPECT_EQ(five, (std::vector<double>{196, 196, 196, 196, 400}));
  // At 500 there are three columns and two gaps: (500 - 16) / 3 is about 161.333. Again the tile
  // left over fills its row.
  const std::vector<double> four = statTileWidths(4, 500);
  ASSERT_EQ(four.size(), 4u);
  EXPECT_NEAR(four[0], 161.333, 1e-3);
  EXPECT_DOUBLE_EQ(four[3], 500);
  // Some families train a skill of another name: a staff goes by the club skill, and a two-handed
  // axe by the same skill as a one-handed one. A wand trains no weapon skill and gets none.
  EXPECT_EQ(weaponSkillShownFor(sim::WeaponFamily::staff), sim::CombatSkill::club);
  EXPECT_EQ(weaponSkillShownFor(sim::WeaponFamily::axe2h), sim::CombatSkill::axe);
  EXPECT_EQ(weaponSkillShownFor(sim::WeaponFamily::wand), std::nullopt);
}

// The chip of that label among the vitals, or none.
const SheetChip* chipOf(const CharacterSheet& sheet, const std::string& label) {
  // The search is by exact label and stops at the first match. The result points into the sheet's
  // own list and is null when no chip has that label.
  const auto it =
      std::find_if(sheet.vitals.begin(), sheet.vitals.end(), [&](const SheetChip& c) { return c.label == label; });
  return it == sheet.vitals.end() ? nullptr : &*it;
}

// The sheet names the class as the top bar and the save card do: a hero with
// no class yet is a "Hunter".
TEST(CharacterSheet, TheClassNameIsHunterWithoutAClassAndTheClassesNameWithOne) {
  sim::HeadlessActor hero("local", 101, 0, 0);
  // The actor starts without a class, so this is the fallback name.
  EXPECT_EQ(characterSheetOf(hero, sim::Timestamp{}).className, "Hunter");
  hero.hunterClassId = "stalker";
  EXPECT_EQ(characterSheetOf(hero, sim::Timestamp{}).className, "Stalker");
  hero.hunterClassId = "fireMage";
  // The id is written in camel case and the name in two words, so printing the id with a capital
  // letter would not be enough.
  EXPECT_EQ(characterSheetOf(hero, sim::Timestamp{}).className, "Fire Mage");
}

// The Gold chip writes the purse as every other gold figure does: in full
// below ten thousand, shortened only above it; the tooltip keeps it exact.
TEST(CharacterSheet, TheGoldChipIsWrittenInFullBelowTenThousand) {
  sim::HeadlessActor hero("local", 101, 0, 0);
  struct Case {
    std::int64_t gold;
    const char* value;
    const char* tooltip;
  };
  // The rows stand on both sides of the limit: 9,999 is still written out and 12,345 becomes
  // 12.3k. The chip has no thousands separator below the limit, while the tooltip always has one
  // where it applies.
  for (const Case c : {Case{1'950, "1950", "1,950 gold"}, Case{9'999, "9999", "9,999 gold"},
                       Case{12'345, "12.3k", "12,345 gold"}, Case{0, "0", "0 gold"}}) {
    hero.gold = c.gold;
    const SheetChip* chip = chipOf(characterSheetOf(hero, sim::Timestamp{}), "Gold");
    ASSERT_NE(chip, nullptr) << c.gold;
    EXPECT_EQ(chip->value, c.value) << c.gold;
    EXPECT_EQ(chip->tooltip, c.tooltip) << c.gold;
  }
}

TEST(CharacterSheet, TheCombatSheetsFourChipsShowOnlyOnceOneCameAndEveryFigureExplainsItself) {
  sim::HeadlessActor hero("local", 101, 0, 0);
  // Called without the combat figures, which is the state of the sheet before any have arrived.
  const CharacterSheet before = characterSheetOf(hero, sim::Timestamp{});
  for (const char* label : {"Life Steal", "Mana Leech", "Healing Received", "Stun Resistance"}) {
    // Absent and zero are kept apart: a chip reading 0% would claim a figure that nobody has
    // supplied yet.
    EXPECT_EQ(chipOf(before, label), nullptr) << label << " before any combat sheet";
  }
  // These two need no combat sheet, so they are present from the start, with their explanation.
  for (const char* label : {"Attack Speed", "Cooldown Reduction"}) {
    const SheetChip* chip = chipOf(before, label);
    ASSERT_NE(chip, nullptr) << label;
    EXPECT_FALSE(chip->tooltip.empty()) << label;
  }
  // Attack speed is written with a sign even at zero, and cooldown reduction without one.
  EXPECT_EQ(chipOf(before, "Attack Speed")->value, "+0%");
  EXPECT_EQ(chipOf(before, "Cooldown Reduction")->value, "0%");
  EXPECT_EQ(chipOf(before, "Thorns"), nullptr) << "no thorns, no chip";
  EXPECT_TRUE(before.passives.empty()) << "without a class there are no class passives";

  // The figures are chosen for their edges: a fraction, an exact zero, a negative number and one
  // that has to be rounded.
  const CharacterSheet after = characterSheetOf(hero, sim::Timestamp{},
                                                CombatSheetFigures{.lifeStealPercent = 4.5,
                                                                   .manaLeechPercent = 0,
                                                                   .healingReceivedPercent = -8,
                                                                   .stunResistancePercent = 30.24});
  struct Case {
    const char* label;
    const char* value;
  };
  // Once the figures are there, zero is a fact and gets its chip: the mana leech shows as 0% where
  // it was absent before.
  for (const Case c : {Case{"Life Steal", "4.5%"}, Case{"Mana Leech", "0%"}, Case{"Healing Received", "-8%"},
                       Case{"Stun Resistance", "30.2%"}}) {
    const SheetChip* chip = chipOf(after, c.label);
    ASSERT_NE(chip, nullptr) << c.label;
    EXPECT_EQ(chip->value, c.value) << c.label;
    EXPECT_FALSE(chip->tooltip.empty()) << c.label;
  }
  // Zero takes the plus sign; a negative number brings its own.
  for (const auto& [v, text] : std::vector<std::pair<double, std::string>>{{0, "+0%"}, {12.5, "+12.5%"}, {-8, "-8%"}}) {
    EXPECT_EQ(signedSheetPercent(v), text) << v;
  }
}

// The class passives read as the class words them, in its order: the
// reflected share, the regeneration with its interval, the distance shield
// against a foe 5 tiles off; stats that are no passive (max HP) stay out.
TEST(CharacterSheet, ClassPassivesAreTheClassLinesInTheirOrder) {
  struct Case {
    const char* cls;
    sim::SkillPointMap points;
    // The lines are compared as a whole vector, so a changed order fails just as a changed word
    // does.
    std::vector<std::string> lines;
  };
  // The distance shield's two numbers belong together: 10% per tile over the 5 tiles assumed gives
  // the 50% in its line. In the last row the class has no tree, so a point spent in "leap" yields
  // no line.
  const Case cases[] = {
      {"brawler",
       {{"leap", 1}, {"iron_hide", 2}, {"mending_flesh", 1}, {"steady_pulse", 1}, {"briar_skin", 1}},
       {"34% thorns \u2014 reflect damage to attackers", "+1% HP every 2 s",
        "Health regenerates twice as often (every 2 s)"}},
      {"swordsman",
       {{"leap", 1}, {"soldiers_constitution", 1}, {"mending_flesh", 3}, {"steady_pulse", 1},
        {"shield_discipline", 1}, {"barbed_mail", 1}, {"resolve", 1}},
       {"Up to 50% damage reduction vs distant attackers (10% per sqm)",
        "17% thorns \u2014 reflect damage to attackers",
        "Valor: +0.2% damage reduction per 1% HP missing (up to +20%)", "+4% HP every 2 s",
        "Health regenerates twice as often (every 2 s)"}},
      {"necromancer",
       {{"soul_siphon", 1}, {"hungering_dark", 1}, {"bone_bargain", 1}},
       {"7.5% of damage dealt restores mana", "Mana leech from items, rites and shards x2",
        "50% of incoming damage paid from mana first"}},
      {"none", {{"leap", 1}}, {}},
  };
  for (const Case& c : cases) {
    sim::HeadlessActor hero("local", 101, 0, 0);
    hero.hunterClassId = c.cls;
    hero.skillPoints = c.points;
    EXPECT_EQ(characterSheetOf(hero, sim::Timestamp{}).passives, c.lines) << c.cls;
  }
}

TEST(CharacterSheet, OpeningThePanelAsksForAFreshCombatSheet) {
  sim::HeadlessActor hero("local", 101, 0, 0);
  SkillTreeState skills;
  int asked = 0;
  // Only the hero and the request are supplied; the other ports stay empty, and the panel has to
  // manage without them.
  CharacterPanelState panel(skills, {.hero = [&] { return &hero; }, .requestCombatSheet = [&] { ++asked; }});
  panel.open();
  EXPECT_EQ(asked, 1);
  // Just the step from closed to open asks for a sheet. Repeated open calls would otherwise send a
  // request each time.
  panel.open();
  EXPECT_EQ(asked, 1) << "an open panel is not opened again";
  panel.close();
  panel.open();
  EXPECT_EQ(asked, 2);
  // A tap on a chip shows its words, a second tap hides them.
  panel.tapChip("Attack Speed");
  // The tip is remembered by the chip's label, so the same label on the next tap is what closes
  // it.
  EXPECT_EQ(panel.shownTip(), std::optional<std::string>("Attack Speed"));
  panel.tapChip("Attack Speed");
  EXPECT_EQ(panel.shownTip(), std::nullopt);
}

TEST(RitesTab, ARitesCategoryComesFromWhatItsNameSaysItDoes) {
  struct Case {
    const char* id;
    const char* name;
    // 0, 1 and 2 are the groups of the rites tab, and nullopt is a rite whose words give no clue.
    std::optional<int> category;
  };
  // Two rows have an empty id, which proves that the name alone is enough. "Quiet Hour" matches
  // nothing and stays without a category, since a wrong group would mislead more than none.
  for (const Case& c : {Case{"ember_kiss", "Rite: Ember Kiss", 0}, Case{"", "Rite: Thorns of Dusk", 1},
                        Case{"swift_feet", "Rite: Swift Feet", 2}, Case{"iron_hide", "Rite: Iron Hide", 1},
                        Case{"", "Rite: Cooldown Whisper", 2}, Case{"quiet_hour", "Rite: Quiet Hour", std::nullopt}}) {
    EXPECT_EQ(riteCategoryFromWords(c.id, c.name), c.category) << c.name;
  }
}

TEST(OffenseCard, ShowsTheWieldedSkillEvenAtZeroAndNothingForAWandWithoutRatings) {
  const sim::ElementProgression fresh;
  // An untrained hero still sees the skill in use, as a row with rating 0, so the card is not
  // blank for a beginner.
  const auto bare = offenseCardOf(fresh, sim::WeaponFamily::bareHanded, std::nullopt);
  ASSERT_TRUE(bare);
  ASSERT_EQ(bare->weaponRows.size(), 1u);
  EXPECT_EQ(bare->weaponRows[0].label, "Bare handed");
  EXPECT_EQ(bare->weaponRows[0].rating, 0);
  EXPECT_TRUE(bare->elementTiles.empty());
  // A wand has no weapon skill, and here there is neither a trained element nor an attack element,
  // so no card is built at all.
  EXPECT_FALSE(offenseCardOf(fresh, sim::WeaponFamily::wand, std::nullopt));
  // The attack element alone is enough to bring the card back, with a tile for an element that has
  // never been trained.
  const auto attack = offenseCardOf(fresh, sim::WeaponFamily::wand, sim::DamageElement::fire);
  ASSERT_TRUE(attack);
  ASSERT_EQ(attack->elementTiles.size(), 1u);
  EXPECT_EQ(attack->elementTiles[0].label, "Fire");
  sim::ElementProgression trained;
  trained.setLevel(sim::CombatSkill::ice, 4);
  const auto ice = offenseCardOf(trained, sim::WeaponFamily::wand, std::nullopt);
  ASSERT_TRUE(ice);
  // Each level is worth 5 points of rating here: level 4 gives 20.
  EXPECT_EQ(ice->elementTiles[0].rating, 20);
}

// While the server runs the world the card reads the server's sheet: the
// shown weapon skill at its physical rating, the elements it rates, its progress.
TEST(OffenseCard, ANetworkedCardReadsTheServersSheet) {
  // A local card would show a row at 0 for the sword. The networked one stays away until a sheet
  // has come, so that no made-up zero is shown.
  EXPECT_FALSE(offenseCardOf(std::optional<NetCombatSheet>{}, sim::WeaponFamily::sword, std::nullopt))
      << "no sheet yet: no ratings";
  NetCombatSheet sheet;
  sheet.physicalDamageRating = 40;
  sheet.elementProficiency.insert_or_assign("fire", 15);
  // An element rated 0 is listed on purpose. It must not get a tile, which the count of two below
  // confirms.
  sheet.elementProficiency.insert_or_assign("earth", 0);
  // Progress is keyed by skill name, and the two-handed sword wielded below has to find the entry
  // "sword".
  sheet.proficiencyProgress.insert_or_assign("sword", 0.25);
  sheet.proficiencyProgress.insert_or_assign("fire", 0.5);
  const auto card =
      offenseCardOf(std::optional<NetCombatSheet>(sheet), sim::WeaponFamily::sword2h, sim::DamageElement::ice);
  ASSERT_TRUE(card);
  ASSERT_EQ(card->weaponRows.size(), 1u);
  EXPECT_EQ(card->weaponRows[0].label, "Sword");
  // The 40 is the sheet's physical damage rating, since a networked weapon row does not work out a
  // rating from skill levels.
  EXPECT_EQ(card->weaponRows[0].rating, 40);
  EXPECT_EQ(card->weaponRows[0].progress, 0.25);
  ASSERT_EQ(card->elementTiles.size(), 2u) << "fire for its rating, ice for the weapon's element";
  EXPECT_EQ(card->elementTiles[0].label, "Fire");
  EXPECT_EQ(card->elementTiles[0].rating, 15);
  EXPECT_EQ(card->elementTiles[0].progress, 0.5);
  EXPECT_EQ(card->elementTiles[1].label, "Ice");
  // The sheet holds no progress for ice, so the tile has none. That is different from a progress
  // of 0, which would draw an empty bar.
  EXPECT_EQ(card->elementTiles[1].progress, std::nullopt);

  // The Stats tab takes the server's sheet only while the link is up.
  sim::HeadlessActor hero("local", 101, 0, 0);
  // The hero's own skills differ from the server's sheet, so the tiles tell which source was read:
  // Fire for the server, Death for the hero.
  hero.combatSkills.setLevel(sim::CombatSkill::death, 3);
  AuthoritativeCombatDisplayState display;
  display.sheet = sheet;
  bool up = true;
  // Captured by reference, so changing the flag below switches the same display between the two
  // sources.
  display.networked = [&up] { return up; };
  const CharacterSheet online = characterSheetOf(hero, sim::Timestamp{}, std::nullopt, &display);
  ASSERT_TRUE(online.offense);
  ASSERT_EQ(online.offense->weaponRows.size(), 1u);
  EXPECT_EQ(online.offense->weaponRows[0].rating, 40);
  // This hero wields nothing and so has no attack element. Fire is left as the one element with a
  // rating.
  EXPECT_EQ(online.offense->elementTiles.size(), 1u);
  // The sheet is still stored in the display. Losing the link alone has to be enough to set it
  // aside.
  up = false;
  const CharacterSheet local = characterSheetOf(hero, sim::Timestamp{}, std::nullopt, &display);
  ASSERT_TRUE(local.offense);
  ASSERT_EQ(local.offense->elementTiles.size(), 1u);
  EXPECT_EQ(local.offense->elementTiles[0].label, "Death");
  // Level 3 at 5 per level, worked out from the hero's own skills.
  EXPECT_EQ(local.offense->elementTiles[0].rating, 15);
}

// A wielded weapon that pays mana per shot names its element to the card.
TEST(OffenseCard, TheWieldedWandsElementIsTheAttackElement) {
  // The catalogue has to be loaded before it is searched, and the pointers below refer to items
  // held in it.
  sim::ItemImport::load();
  const sim::ItemData* wand = nullptr;
  const sim::ItemData* blade = nullptr;
  for (const auto& [id, item] : sim::ItemImport::importedItems()) {
    if (item.unused || item.kind != sim::ItemKind::weapon) continue;
    // The wand must name no element of its own, or the check of an uninfused one would find that
    // element instead of none.
    if (wand == nullptr && item.manaPerShot >= 1 && !item.attackElement) wand = &item;
    if (blade == nullptr && item.manaPerShot < 1) blade = &item;
  }
  ASSERT_NE(wand, nullptr) << "the pack has a wand";
  ASSERT_NE(blade, nullptr);
  sim::HeadlessActor hero("local", 101, 0, 0);
  EXPECT_EQ(offenseAttackElementOf(hero), std::nullopt);
  // Slot 1 holds the wielded weapon. The blade is given an element on purpose: its mana cost is
  // below 1, so the element has to be ignored.
  hero.equipment[1] = sim::HeadlessInventoryEntry{.itemClassId = blade->id, .count = 1, .attackElement = "fire"};
  EXPECT_EQ(offenseAttackElementOf(hero), std::nullopt) << "a weapon that pays no mana strikes with no element";
  hero.equipment[1] = sim::HeadlessInventoryEntry{.itemClassId = wand->id, .count = 1};
  EXPECT_EQ(offenseAttackElementOf(hero), std::nullopt) << "an uninfused wand names none";
  hero.equipment[1].attackElement = "lightning";
  // The entry stores the element as text, and the rule turns it into the enum value.
  EXPECT_EQ(offenseAttackElementOf(hero), sim::DamageElement::lightning);
  const CharacterSheet sheet = characterSheetOf(hero, sim::Timestamp{});
  ASSERT_TRUE(sheet.offense);
  EXPECT_TRUE(std::any_of(sheet.offense->elementTiles.begin(), sheet.offense->elementTiles.end(),
                          [](const OffenseRow& r) { return r.label == "Lightning" && r.rating == 0; }))
      << "an unrated element still shows for the wielded wand";
}

// Progress is the share of the current level's step already earned. Half is reached at 87,500 for
// levels 19 and 20, a step of 175,000, and at 106,000 for level 25, a step of 212,000.
TEST(OffenseCard, ProgressStepsAreFlatBelowLevelTwentyThenGrow) {
  struct Case {
    std::int64_t level;
    std::int64_t into;
    double progress;
  };
  for (const Case c : {Case{19, 87500, 0.5}, Case{20, 87500, 0.5}, Case{25, 106000, 0.5}}) {
    sim::ElementProgression p;
    p.setLevel(sim::CombatSkill::sword, c.level);
    (void)p.addXp(sim::CombatSkill::sword, c.into);
    // The experience added must not lift the level. If it did, the share would be measured against
    // a different step and the number would mean nothing.
    ASSERT_EQ(p.levelOf(sim::CombatSkill::sword), c.level);
    EXPECT_NEAR(proficiencyProgress(p, sim::CombatSkill::sword), c.progress, 1e-9) << c.level;
  }
}

TEST(RitesTab, TheFilterIgnoresCaseAndBlanksAndFindsEffects) {
  // One rite for each category and one without. Only the first mentions fire, and just in its
  // effect line.
  const std::vector<RiteEntry> known{{1, "Ember Vow", "Burns on hit", {"+5% fire damage"}, 0},
                                     {2, "Stone Skin", "Hardens you", {}, 1},
                                     {3, "Far Sight", "See farther", {}, 2},
                                     {4, "Odd Rite", "No category", {}, std::nullopt}};
  // The query is trimmed and compared without regard to case, so stray blanks around a word do no
  // harm.
  EXPECT_TRUE(riteMatches(known[0], "  EMBER "));
  EXPECT_TRUE(riteMatches(known[0], "fire dam"));
  EXPECT_FALSE(riteMatches(known[1], "fire"));
  // A query of blanks alone counts as no query and matches everything.
  EXPECT_TRUE(riteMatches(known[1], "   "));
  const RitesView all = ritesViewOf(known, 10, "   ");
  EXPECT_EQ(all.count, "RITES YOU KNOW  4 / 10");
  EXPECT_TRUE(all.showFilter);
  // One group per category that has rites. The fourth rite is not lost: it goes into a separate
  // list.
  ASSERT_EQ(all.groups.size(), 3u);
  EXPECT_EQ(all.groups[0].heading, "OFFENSIVE RITES · weapons");
  EXPECT_EQ(all.groups[2].category, 2);
  EXPECT_EQ(all.uncategorised.size(), 1u);
  const RitesView none = ritesViewOf(known, 10, " zzz ");
  // Groups without a match are dropped, headings included, and the message takes their place. It
  // quotes the query in its trimmed form.
  EXPECT_TRUE(none.groups.empty());
  EXPECT_EQ(none.noMatch, "No rite you know matches \"zzz\".");
  const RitesView empty = ritesViewOf({}, 10, "");
  EXPECT_EQ(empty.count, "RITES YOU KNOW  0 / 10");
  // With no rite known there is nothing to filter, and the hint tells how rites are found.
  EXPECT_FALSE(empty.showFilter);
  EXPECT_TRUE(empty.hint.starts_with("No rites yet. Bosses drop \"Rite: ...\" recipes"));
}

TEST(AppearanceColors, TheDialogStartsRedKeepsAColourAndHighlightsOnlyAnExactPreset) {
  AppearanceColorDialogState fresh(sim::OutfitColorRegion::hair, std::nullopt);
  // With no colour chosen the dialog starts at full red, which is hue 0 with full saturation and
  // value.
  EXPECT_EQ(fresh.rgb(), 0xFF0000);
  AppearanceColorDialogState kept(sim::OutfitColorRegion::hair, 0x4A2F1B);
  // The dialog works in hue, saturation and value, yet the colour it was given must come back
  // exactly, or opening and confirming would alter it.
  EXPECT_EQ(kept.rgb(), 0x4A2F1B);
  EXPECT_TRUE(kept.highlights(0x4A2F1B));
  // Component 2 is the value. It starts at about 0.29, so taking 0.1 away stays within range and
  // gives a different colour.
  kept.setComponent(2, kept.hsv().v - 0.1);
  EXPECT_FALSE(kept.highlights(0x4A2F1B));
  kept.pickPreset(0xE8DCB0);
  EXPECT_EQ(kept.rgb(), 0xE8DCB0);
  EXPECT_EQ(fresh.sliderText(0), "Hue: 0 deg");
  EXPECT_EQ(fresh.sliderText(1), "Saturation: 100%");
  EXPECT_EQ(colorRowText(std::nullopt), "Original");
  EXPECT_EQ(colorRowText(0xFF0000), "H 0 deg  S 100%  V 100%");
  // The addresses are compared, not the contents: robe and shoes share one and the same palette,
  // while hair and eyes have their own.
  EXPECT_EQ(&regionPalette(sim::OutfitColorRegion::robe), &regionPalette(sim::OutfitColorRegion::shoes));
  EXPECT_NE(&regionPalette(sim::OutfitColorRegion::hair), &regionPalette(sim::OutfitColorRegion::eyes));
  // The labels follow what the player sees and not the enum names: decal is shown as trousers and
  // robe as shirt.
  EXPECT_EQ(regionRowLabel(sim::OutfitColorRegion::decal), "Trousers");
  EXPECT_EQ(regionDialogTitle(sim::OutfitColorRegion::robe), "Shirt color");
}

TEST(ApplyAppearance, AWearableLookGoesToTheWorldOnceAndIntoTheSaveAnUnwearableOneNowhere) {
  sim::HeadlessActor hero("local", 101, 0, 0);
  // The starter look and the recorded sex have to agree, because whether a look may be worn is
  // judged by the hero's outfit progress.
  hero.appearance = sim::OutfitWardrobe::starterAppearance(sim::CharacterSex::male);
  hero.outfitProgress.sex = sim::CharacterSex::male;
  int intents = 0;
  int shown = 0;
  int saves = 0;
  // The lambdas count calls by reference, so one tuple can show that the three effects happened
  // together or not at all.
  AppearancePorts ports{.outfits = [&] { return &hero.outfitProgress; },
                        .submit =
                            [&](const sim::SimIntent& i) {
                              EXPECT_TRUE(i.as<sim::SetAppearanceIntent>() != nullptr);
                              ++intents;
                              return true;
                            },
                        .actorId = [] { return std::string("local"); },
                        .showLocally = [&](const sim::CharacterPieceAppearance&) { ++shown; },
                        .persist = [&] { ++saves; }};
  // A precondition for what follows: if the starter look itself were not wearable, the first apply
  // would fail for that reason alone.
  ASSERT_TRUE(sim::OutfitWardrobe::canWear(hero.outfitProgress, hero.appearance));
  const auto red = sim::appearanceWithRegionColor(hero.appearance, sim::OutfitColorRegion::hair, 0xB8361E);
  EXPECT_TRUE(applyAppearance(ports, hero.appearance, red));
  // One change sends one intent, updates the local view once and saves once.
  EXPECT_EQ((std::tuple{intents, shown, saves}), (std::tuple{1, 1, 1}));
  // The same look again changes nothing and sends nothing.
  EXPECT_FALSE(applyAppearance(ports, red, red));
  EXPECT_EQ(intents, 1);
  // Reset all keeps the pieces and clears every colour in one change.
  const auto plain = withoutColors(red);
  // The body piece is compared to show that only the colours were removed and not the outfit.
  EXPECT_EQ(plain.bodyId, red.bodyId);
  EXPECT_FALSE(anyOutfitColorSet(plain));
  EXPECT_TRUE(applyAppearance(ports, red, plain));
  EXPECT_EQ(intents, 2);
  // An outfit the hero does not own: nothing is sent, shown or saved.
  sim::OutfitProgress none;
  // The port is replaced and not the hero, so the rule has to ask for the outfits on each call.
  // The empty progress owns nothing, and the red look differs from the plain one, so ownership is
  // what stops it.
  ports.outfits = [&] { return &none; };
  EXPECT_FALSE(applyAppearance(ports, plain, red));
  // Still the totals of the two successful changes before this call.
  EXPECT_EQ((std::tuple{intents, shown, saves}), (std::tuple{2, 2, 2}));
}

// The panel's tab rules, against a hero in a world of the test's own.
class PanelFixture : public ::testing::Test {
 protected:
  PanelFixture() : hero("local", 101, 0, 0) {
    hero.hunterClassId = tree().classId;
    // Level 10 earns two skill points, enough to learn a root in the tests that follow.
    hero.experience = sim::characterExperienceForLevel(10);
  }
  static const sim::SkillTree& tree() { return sim::SkillTrees::all().front(); }
  // Where the tree starts: the first node that hangs from nothing.
  static const sim::SkillNode& start() {
    const auto& nodes = tree().nodes;
    // The result is used without a check against the end, so the first tree in the data must have
    // a node with no parents.
    return *std::find_if(nodes.begin(), nodes.end(), [](const sim::SkillNode& n) { return n.hangsFrom.empty(); });
  }
  CharacterPanelState::Ports ports() {
    // The hero and the spotlight are read at each call, so a test can change them while the panel
    // is open. The clock is left empty.
    return {.hero = [this] { return &hero; }, .tutorialSpotlight = [this] { return spotlight; }, .now = nullptr};
  }
  sim::HeadlessActor hero;
  bool spotlight = false;
  // Declared before skills because members are built in order and the ports handed to skills point
  // into this object.
  Sent sent;
  SkillTreeState skills{sent.ports()};
};

TEST_F(PanelFixture, OpensOnStatsOrOnSkillsWhileAQuestMasterOffersToUnlearn) {
  CharacterPanelState panel(skills, ports());
  panel.open();
  EXPECT_EQ(panel.tab(), CharacterPanelTab::stats);
  panel.select(CharacterPanelTab::rites);
  panel.close();
  panel.open();
  // The tab last used is not remembered: closing on rites and opening again leads back to stats.
  EXPECT_EQ(panel.tab(), CharacterPanelTab::stats);
  panel.close();
  // Made while the panel is closed, so it is the next open that has to notice the offer and choose
  // the skills tab.
  skills.openReset("maelis", "Maelis");
  panel.open();
  EXPECT_EQ(panel.tab(), CharacterPanelTab::skills);
  // Leaving the tab withdraws the offer.
  panel.select(CharacterPanelTab::stats);
  EXPECT_FALSE(skills.resetNpcId());
  // The training doll's spotlight keeps the Stats tab until the next notification.
  panel.close();
  // The offer below would normally lead to skills. The spotlight holds the panel on stats at the
  // moment of opening.
  spotlight = true;
  skills.openReset("maelis", "Maelis");
  panel.open();
  EXPECT_EQ(panel.tab(), CharacterPanelTab::stats);
  // Which node is selected does not matter here. The call serves to make the skill state notify,
  // and the panel then follows the pending offer although the spotlight is still on.
  skills.setSelectedNodeId(tree().nodes.front().id);
  EXPECT_EQ(panel.tab(), CharacterPanelTab::skills);
}

TEST_F(PanelFixture, ATabSwitchSoundsOnceAndTheSameTabClicks) {
  std::vector<std::string> sounds;
  // The player is shared by the whole program and writes into a local vector, so it has to be
  // taken away again before the test ends.
  GameSfx::setPlayer([&](std::string_view key) { sounds.emplace_back(key); });
  CharacterPanelState panel(skills, ports());
  panel.open();
  panel.select(CharacterPanelTab::rites);
  panel.select(CharacterPanelTab::rites);
  GameSfx::setPlayer(nullptr);
  // Opening the panel adds no sound of its own to this list. The switch to rites gives the first,
  // and tapping the same tab again gives the plain click.
  EXPECT_EQ(sounds, (std::vector<std::string>{"ui/tab_switch", "ui/click"}));
}

TEST_F(PanelFixture, ADoubleTapLearnsOnceASingleTapSelectsAfterTheIntervalABlockedNodeSendsNothing) {
  CharacterPanelState panel(skills, ports());
  panel.open();
  panel.select(CharacterPanelTab::skills);
  const std::string root = start().id;
  panel.tapNode(root);
  // A tenth of a second is within the double-tap interval, so the next tap belongs to the first.
  panel.update(0.1);
  panel.tapNode(root);
  EXPECT_EQ(skills.selectedNodeId(), root);
  // The double tap selects the node and sends one request. No answer is applied in this test, so
  // the hero's own points stay empty.
  ASSERT_EQ(sent.intents.size(), 1u);
  EXPECT_EQ(sent.intents[0].as<sim::AllocateSkillPointIntent>()->nodeId, root);
  // A single tap on another node: selected only once the interval is over.
  const sim::SkillNode* locked = nullptr;
  for (const sim::SkillNode& n : tree().nodes) {
    // Looks for a node that hangs from something, but not from this root. It therefore stays
    // locked whatever becomes of the request just sent.
    if (!n.hangsFrom.empty() && std::find(n.hangsFrom.begin(), n.hangsFrom.end(), root) == n.hangsFrom.end()) {
      locked = &n;
      break;
    }
  }
  ASSERT_NE(locked, nullptr);
  panel.tapNode(locked->id);
  // The first tap is held back because a second one may still follow, so the old selection stays
  // for now.
  EXPECT_EQ(skills.selectedNodeId(), root);
  // Waiting exactly the interval is enough to settle the tap as a single one.
  panel.update(CharacterPanelState::kDoubleTapSeconds);
  EXPECT_EQ(skills.selectedNodeId(), locked->id);
  // Its parents hold nothing: a double tap selects it and sends nothing.
  panel.tapNode(locked->id);
  panel.tapNode(locked->id);
  EXPECT_EQ(sent.intents.size(), 1u);
}

TEST_F(PanelFixture, KeysSwitchTabsWalkTheTreeAndLearnAndEscapeCloses) {
  // The recipe list used on the next line comes from the catalogues, so they have to be loaded
  // first.
  sim::CatalogBootstrap::ensureLoaded();
  // One known rite is needed for the filter field to exist. Without it the letter typed below
  // would not go into a filter.
  hero.forgeCodex.insert(sim::ForgeCrafting::passiveRecipeIds().front());
  CharacterPanelState panel(skills, ports());
  panel.open();
  EXPECT_TRUE(panel.onKey(engine::LogicalKey::digit2));
  EXPECT_EQ(panel.tab(), CharacterPanelTab::skills);
  // Enter does two things: with nothing selected it picks the first node, and with a node selected
  // it tries to learn it.
  EXPECT_TRUE(panel.onKey(engine::LogicalKey::enter));  // selects the first node
  EXPECT_EQ(skills.selectedNodeId(), tree().nodes.front().id);
  EXPECT_TRUE(panel.onKey(engine::LogicalKey::arrowRight));
  EXPECT_EQ(skills.selectedNodeId(), tree().nodes[1].id);
  // The first node in the list need not be a root, so the test selects one that can certainly be
  // learned at this level.
  skills.setSelectedNodeId(start().id);
  EXPECT_TRUE(panel.onKey(engine::LogicalKey::enter));  // learns it
  ASSERT_EQ(sent.intents.size(), 1u);
  EXPECT_EQ(sent.intents[0].as<sim::AllocateSkillPointIntent>()->nodeId, start().id);
  EXPECT_TRUE(panel.onKey(engine::LogicalKey::tab));
  EXPECT_EQ(panel.tab(), CharacterPanelTab::rites);
  EXPECT_TRUE(panel.onKey(engine::LogicalKey::keyC, "c"));  // the filter has the keyboard
  EXPECT_EQ(panel.riteFilter(), "c");
  // Escape works in two steps, so a player clearing a search does not lose the whole panel.
  EXPECT_TRUE(panel.onKey(engine::LogicalKey::escape));  // clears the filter first
  EXPECT_TRUE(panel.isOpen());
  EXPECT_TRUE(panel.onKey(engine::LogicalKey::escape));
  EXPECT_FALSE(panel.isOpen());
  // A closed panel leaves the key unhandled, so it stays free for others.
  EXPECT_FALSE(panel.onKey(engine::LogicalKey::escape));
}

// The rites filter is a text field: once it is shown it takes digits and
// letters of any script, and backspace takes back a whole letter.
TEST_F(PanelFixture, TheRiteFilterTakesDigitsAndAnyScriptOnceARiteIsKnown) {
  sim::CatalogBootstrap::ensureLoaded();
  CharacterPanelState panel(skills, ports());
  panel.open();
  panel.select(CharacterPanelTab::rites);
  // Knowing no rite there is no field: a digit is the tab's key.
  EXPECT_TRUE(panel.onKey(engine::LogicalKey::digit1, "1"));
  EXPECT_EQ(panel.tab(), CharacterPanelTab::stats);
  // The digit was spent on the tab switch and must not turn up as text as well.
  EXPECT_EQ(panel.riteFilter(), "");

  // From now on the field is shown, and the same key that switched tabs above has to end up in the
  // text.
  hero.forgeCodex.insert(sim::ForgeCrafting::passiveRecipeIds().front());
  panel.select(CharacterPanelTab::rites);
  EXPECT_TRUE(panel.onKey(engine::LogicalKey::digit1, "1"));
  EXPECT_EQ(panel.tab(), CharacterPanelTab::rites);
  EXPECT_EQ(panel.riteFilter(), "1");
  // Letters outside the keyboard's named keys arrive as text with no key code. This one takes two
  // bytes in UTF-8, as does the next.
  EXPECT_TRUE(panel.onKey(engine::LogicalKey::none, "\xD0\x96"));
  EXPECT_TRUE(panel.onKey(engine::LogicalKey::none, "\xC3\xA9"));
  EXPECT_EQ(panel.riteFilter(), "1\xD0\x96\xC3\xA9");
  EXPECT_TRUE(panel.onKey(engine::LogicalKey::backspace));
  // Backspace removes two bytes at once. Removing one would leave half a letter and an invalid
  // string.
  EXPECT_EQ(panel.riteFilter(), "1\xD0\x96");
  EXPECT_TRUE(panel.onKey(engine::LogicalKey::backspace));
  EXPECT_EQ(panel.riteFilter(), "1");
  // A long paste is cut at a whole letter.
  panel.setRiteFilter(std::string(63, 'a') + "\xD0\x96");
  EXPECT_EQ(panel.riteFilter(), std::string(63, 'a'));
}

TEST(SkinsTab, TheCollectionCountsListsAndDescribesTheLooksOfTheChosenClass) {
  sim::ItemImport::load();
  const std::vector<sim::ForgeSkinLine>& lines = sim::ForgeSkins::lines();
  ASSERT_FALSE(lines.empty());
  // Taken from the catalogue and not written as a number, so the test survives new looks being
  // added.
  const std::int64_t total = sim::ForgeSkins::unlockableCount();
  const std::set<std::int64_t> none;

  // Nothing unlocked: the first class, every default look lit, the rest dark.
  const SkinsView first = skinsViewOf(none, {});
  EXPECT_EQ(first.count, "SKINS UNLOCKED  0 / " + std::to_string(total));
  ASSERT_FALSE(first.classes.empty());
  EXPECT_TRUE(first.classes.front().selected);
  // Exactly one chip is selected, so the fallback does not mark a second one.
  EXPECT_EQ(std::count_if(first.classes.begin(), first.classes.end(), [](const auto& c) { return c.selected; }), 1);
  ASSERT_FALSE(first.rows.empty());
  for (const SkinRowView& row : first.rows) {
    ASSERT_FALSE(row.tiles.empty());
    // The default look is free and is not counted, so a row of five tiles reads 0 / 4.
    EXPECT_EQ(row.counter, "0 / " + std::to_string(row.tiles.size() - 1)) << row.lineKey;
    for (const SkinTileView& tile : row.tiles) EXPECT_EQ(tile.unlocked, tile.index == 0) << row.lineKey;
    EXPECT_EQ(row.tiles.front().rarity, sim::ForgeSkinRarity::common);
  }
  // The detail card needs a chosen look. Falling back to the first class does not choose one.
  EXPECT_FALSE(first.detail.has_value());

  // Piece classes have a chip per armour weight, in brackets.
  for (const sim::ForgeSkinLine& line : lines) {
    // The class key joins piece and weight with a dot, while the chip puts the weight in brackets.
    // One line of this class is enough, so the loop stops after it; a pack without such a line
    // skips the check.
    if (line.classKey() != "helmet.light") continue;
    const bool chip = std::any_of(first.classes.begin(), first.classes.end(), [](const auto& c) {
      return c.classKey == "helmet.light" && c.label == "Helmet (Light)";
    });
    EXPECT_TRUE(chip);
    break;
  }

  // A line with one look to unlock shows it rare; locked, then unlocked.
  const auto two = std::find_if(lines.begin(), lines.end(), [](const auto& l) { return l.itemIds.size() == 2; });
  // Asserted before the iterator is used below. Two looks mean the default at index 0 and one to
  // unlock at index 1.
  ASSERT_NE(two, lines.end()) << "the pack has a line of two looks";
  // A look is chosen by its line's key and the index of its tile, and the class has to be that of
  // the same line for its row to be shown.
  ForgeSkinsChoice choice{.selectedClass = two->classKey(), .selectedSkin = std::pair(two->key(), std::int64_t{1})};
  SkinsView chosen = skinsViewOf(none, choice);
  ASSERT_TRUE(chosen.detail.has_value());
  EXPECT_EQ(chosen.detail->rarity, sim::ForgeSkinRarity::rare);
  EXPECT_EQ(forgeSkinRarityColor(chosen.detail->rarity), 0xFF4A90E2U);
  EXPECT_EQ(chosen.detail->bonusLine, "+10% main stat");
  EXPECT_EQ(chosen.detail->unlockLine, std::optional<std::string>("Locked. Unlock chance: 30% per boss roll."));
  EXPECT_EQ(chosen.detail->detailLine,
            ForgeSkinsUi::lineClassLabel(*two) + " · Tier " + std::to_string(two->group) + " · Rare");
  // Unlocks are stored under the line's skin key for an item and not under the item's id, so the
  // key has to be asked from the line.
  const std::set<std::int64_t> unlocked{two->skinKeyOf(two->itemIds[1])};
  chosen = skinsViewOf(unlocked, choice);
  // The head count covers all classes, while the counter in the row below covers one line.
  EXPECT_EQ(chosen.count, "SKINS UNLOCKED  1 / " + std::to_string(total));
  EXPECT_EQ(chosen.detail->unlockLine, std::optional<std::string>("Unlocked. Pick it in the Holy Forge crucible."));
  const auto row =
      std::find_if(chosen.rows.begin(), chosen.rows.end(), [&](const auto& r) { return r.lineKey == two->key(); });
  ASSERT_NE(row, chosen.rows.end());
  EXPECT_EQ(row->counter, "1 / 1");
  EXPECT_TRUE(row->tiles[1].unlocked);
  EXPECT_TRUE(row->tiles[1].selected);

  // The default look: no bonus and no unlock line.
  choice.selectedSkin = std::pair(two->key(), std::int64_t{0});
  chosen = skinsViewOf(none, choice);
  ASSERT_TRUE(chosen.detail.has_value());
  EXPECT_EQ(chosen.detail->bonusLine, "Default look: no bonus");
  // The default look is owned from the start, so there is nothing to say about unlocking, even
  // with no look unlocked at all.
  EXPECT_FALSE(chosen.detail->unlockLine.has_value());

  // A look or class the catalogue no longer has: no card, the first class.
  const SkinsView gone = skinsViewOf(
      none, {.selectedClass = "no-such-class", .selectedSkin = std::pair(std::string("no-such:1"), std::int64_t{1})});
  // A choice can outlive the catalogue it was made from, so an unknown key has to lead to no card
  // and not to a failed lookup.
  EXPECT_FALSE(gone.detail.has_value());
  EXPECT_TRUE(gone.classes.front().selected);
}

TEST(SkinsTab, AChipForgetsTheChosenLookAndLeavingTheTabForgetsBoth) {
  sim::HeadlessActor hero("local", 101, 0, 0);
  SkillTreeState skills;
  CharacterPanelState panel(skills, {.hero = [&] { return &hero; }});
  panel.open();
  panel.select(CharacterPanelTab::skins);
  panel.tapSkinClass("sword");
  panel.tapSkin("sword:2", 1);
  EXPECT_EQ(panel.skinsChoice().selectedClass, std::optional<std::string>("sword"));
  ASSERT_TRUE(panel.skinsChoice().selectedSkin.has_value());
  panel.tapSkin("sword:2", 1);
  // Unlike the tips on the stats tab, tapping a look again does not put it away.
  EXPECT_EQ(panel.skinsChoice().selectedSkin->second, 1) << "a second tap keeps the choice";
  panel.tapSkinClass("sword");
  EXPECT_TRUE(panel.skinsChoice().selectedSkin.has_value()) << "the chosen class's own chip does nothing";
  panel.tapSkinClass("axe");
  // A look belongs to a line of one class, so it cannot stay chosen when another class is shown.
  EXPECT_FALSE(panel.skinsChoice().selectedSkin.has_value());
  panel.select(CharacterPanelTab::stats);
  // Leaving for another tab clears the class too, so the next visit starts at the first class
  // again.
  EXPECT_FALSE(panel.skinsChoice().selectedClass.has_value());
  panel.select(CharacterPanelTab::skins);
  panel.tapSkinClass("axe");
  panel.close();
  EXPECT_FALSE(panel.skinsChoice().selectedClass.has_value()) << "closing leaves the tab too";
}

// The sheet's armour is every worn piece once, as the gear panel shows it: a
// middle-weight body piece, which also resists the elements, is not counted
// twice, and the hero's own armour fields (a linked copy has none) are not read.
TEST(CharacterSheet, TheArmourChipCountsEveryWornPieceOnceAsTheGearPanelDoes) {
  // Real items are used, so the catalogue has to be in place before the search.
  sim::ItemImport::load();
  const auto piece = [](sim::ItemKind kind, sim::ArmorSubclass subclass) -> const sim::ItemData* {
    for (const auto& [id, item] : sim::ItemImport::importedItems()) {
      // Wants an ordinary piece of the given kind and weight with some armour. A piece with 0
      // armour would not show whether it was counted once or twice.
      if (!item.unused && !item.unique && item.kind == kind && item.armor > 0 && item.armorSubclass == subclass) {
        return &item;
      }
    }
    return nullptr;
  };
  const sim::ItemData* trousers = piece(sim::ItemKind::trousers, sim::ArmorSubclass::heavy);
  const sim::ItemData* body = piece(sim::ItemKind::armor, sim::ArmorSubclass::armor);
  const sim::ItemData* boots = piece(sim::ItemKind::boots, sim::ArmorSubclass::light);
  ASSERT_NE(trousers, nullptr);
  ASSERT_NE(body, nullptr);
  ASSERT_NE(boots, nullptr);
  sim::HeadlessActor hero("local", 101, 0, 0);
  hero.hunterClassId = "swordsman";
  // The slot numbers matter: 9 takes the trousers, 2 the body piece and 10 the boots.
  hero.equipment[9] = sim::HeadlessInventoryEntry{.itemClassId = trousers->id, .count = 1};
  hero.equipment[2] = sim::HeadlessInventoryEntry{.itemClassId = body->id, .count = 1};
  hero.equipment[10] = sim::HeadlessInventoryEntry{.itemClassId = boots->id, .count = 1};
  // The expected sum is taken straight from the items, independent of the defence rules that the
  // sheet could go through.
  const std::int64_t worn = trousers->armor + body->armor + boots->armor;
  const auto armourChip = [&] {
    const CharacterSheet sheet = characterSheetOf(hero, sim::Timestamp{});
    const auto chip = std::find_if(sheet.vitals.begin(), sheet.vitals.end(),
                                   [](const SheetChip& c) { return c.label == "Armor"; });
    // The value is returned as a copy, since the sheet ends with the lambda. The word "missing"
    // makes an absent chip readable in a failed comparison.
    return chip != sheet.vitals.end() ? chip->value : std::string("missing");
  };
  struct Case {
    const char* what;
    std::int64_t armor;
    std::int64_t elementalArmor;
  };
  // Built after the equipment is in place, because the first row asks the world's own rules about
  // this hero as dressed. Together the two rows would expose a chip that adds these fields to the
  // worn pieces, or reads them instead.
  const Case cases[] = {
      {"the figures the world works out for its own hero", sim::EquippedDefense::physicalArmor(hero),
       sim::EquippedDefense::elementalResistanceArmor(hero)},
      {"a linked copy given no armour", 0, 0},
  };
  for (const Case& c : cases) {
    // Both fields are overwritten while the equipment stays the same, so the chip has to stay the
    // same too.
    hero.armor = c.armor;
    hero.elementalArmor = c.elementalArmor;
    EXPECT_EQ(armourChip(), std::to_string(worn)) << c.what;
  }
  // Takes the body piece out of slot 2. The chip follows the equipment at once, although the
  // armour fields still hold what the last case set.
  hero.equipment.erase(2);
  EXPECT_EQ(armourChip(), std::to_string(trousers->armor + boots->armor)) << "a piece taken off no longer counts";
}

}  // namespace
}  // namespace quill::client
