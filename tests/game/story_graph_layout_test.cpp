// Where the story tab places the story graph: columns that fill the width,
// each path's nodes spread over its bands with a sway out of phase with its
// neighbours, the crossings and the ending centred, and the card's words.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/game/character_panel/story_graph_layout.h"

namespace quill::client {
namespace {

// The id doubles as the title, and unset fields keep their defaults, so a card test sets just what
// its case needs.
sim::StoryNode node(const std::string& id, const std::string& line, std::int64_t index,
                    sim::StoryNodeStatus status = sim::StoryNodeStatus::available) {
  return sim::StoryNode{.questId = id, .line = line, .index = index, .status = status, .title = id};
}

// Ids are the line's name plus a zero-based index, such as "mainland0", and the tests look
// positions up by them. The title equals the line, which is why the expected subtitles begin with
// the bare line name.
sim::StoryPath path(const std::string& line, int count) {
  sim::StoryPath p{.line = line, .title = line};
  for (int i = 0; i < count; ++i) p.nodes.push_back(node(line + std::to_string(i), line, i));
  return p;
}

// Three paths of 4, 5 and 3 steps, one crossing before steps 2, 3 and 1,
// and an ending path of two.
sim::StoryGraph example() {
  sim::StoryGraph g;
  g.paths = {path("mainland", 4), path("niflheim", 5), path("kemet", 3)};
  // Each pair names a line and the index of its first step after the crossing. Above it stand 2, 3
  // and 1 steps, below it 2, 2 and 2, so niflheim's three steps set the height of the upper band.
  g.crossings.push_back({node("cross", "shared", 0), {{"mainland", 2}, {"niflheim", 3}, {"kemet", 1}}});
  g.quill = path("quill", 2);
  g.quill.nodes[1].ending = true;
  return g;
}

// The assertion leaves this helper alone when an id has no position, so the null pointer is never
// read and the calling test goes on to its next check.
void expectAt(const StoryGraphLayout& l, const std::string& id, double x, double y) {
  const engine::Vector2* p = l.positionOf(id);
  ASSERT_NE(p, nullptr) << id;
  EXPECT_NEAR(p->x, x, 0.01) << id;
  EXPECT_NEAR(p->y, y, 0.01) << id;
}

TEST(StoryGraphLayout, TheWorkedExampleFallsWhereTheRulesPutIt) {
  const StoryGraphLayout l = StoryGraphLayout::compute(example(), 600);
  EXPECT_TRUE(l.wide);
  ASSERT_EQ(l.columns.size(), 3u);
  // Two gaps of 10 leave (600 - 20) / 3 = 193.33 for each column. The second therefore starts at
  // 193.33 + 10 = 203.33; a column is a pair of left edge and width.
  EXPECT_NEAR(l.columns[1].first, 203.33, 0.01);
  EXPECT_NEAR(l.columns[2].second, 193.33, 0.01);
  expectAt(l, "mainland0", 25, 43);
  expectAt(l, "mainland1", 31.76, 109);
  // The four expected x values fit 25 + 9 sin(0.85 i), with i the step's index in its path: i = 2
  // gives 33.92 and i = 3 gives 30.02. The index runs on past the crossing, so the sway does not
  // start again in the lower band.
  EXPECT_NEAR(l.positionOf("mainland2")->x, 33.92, 0.01);
  EXPECT_NEAR(l.positionOf("mainland3")->x, 30.02, 0.01);
  // Niflheim's three rows of 44 fill a band from 10 to 142, with nodes at 32, 76 and 120. Mainland
  // shares the same 132 between two nodes, 66 each, which gives the 43 and 109 above.
  EXPECT_NEAR(l.positionOf("niflheim0")->y, 32, 0.01);
  EXPECT_NEAR(l.positionOf("niflheim2")->y, 120, 0.01);
  EXPECT_NEAR(l.positionOf("kemet0")->y, 76, 0.01) << "one node in a band of three rows sits in its middle";
  expectAt(l, "cross", 300, 212);
  // The crossing lies 70 below the upper band (142 + 70 = 212) and the next band starts 70 below
  // it, at 282. Rows of 44 then put the nodes at 304 and 348. The band ends at 370, the ending
  // path starts at 440, and steps of 72 lead to 512 and the height of 584.
  EXPECT_NEAR(l.positionOf("mainland2")->y, 304, 0.01);
  EXPECT_NEAR(l.positionOf("mainland3")->y, 348, 0.01);
  expectAt(l, "quill0", 300, 440);
  expectAt(l, "quill1", 300, 512);
  EXPECT_NEAR(l.height, 584, 0.01);
}

TEST(StoryGraphLayout, AnEmptyGraphIsOneColumnAndAHundredAndFourHigh) {
  const StoryGraphLayout l = StoryGraphLayout::compute(sim::StoryGraph{}, 400);
  ASSERT_EQ(l.columns.size(), 1u);
  EXPECT_EQ(l.columns[0].second, 400);
  EXPECT_TRUE(l.positions.empty());
  EXPECT_EQ(l.height, 104);
}

TEST(StoryGraphLayout, NarrowColumnsCentreTheirNodesAndTheEndingMovesLeft) {
  const StoryGraphLayout l = StoryGraphLayout::compute(example(), 400);
  EXPECT_FALSE(l.wide);
  const double w = (400 - 20) / 3.0;
  EXPECT_NEAR(l.positionOf("mainland0")->x, w / 2, 0.01) << "sin(0) sways nothing";
  // In the wide layout the ending path is centred, at 300 of 600. Here it stands 30 left of the
  // middle of 400.
  EXPECT_NEAR(l.positionOf("quill0")->x, 170, 0.01);
  EXPECT_EQ(StoryGraphLayout::radiusOf(example().quill.nodes[1]), 24);
  EXPECT_EQ(StoryGraphLayout::radiusOf(example().crossings[0].node), 15);
  EXPECT_EQ(StoryGraphLayout::labelOffset(example().paths[0].nodes[0]), 20);
}

TEST(StoryGraphLayout, TheCardSaysWhereANodeStandsAndHowFarItIs) {
  const sim::StoryGraph g = example();
  using S = sim::StoryNodeStatus;
  struct Case {
    sim::StoryNode n;
    const char* status;
  };
  sim::StoryNode active = node("a", "mainland", 1, S::active);
  // A count above one adds "2 / 5" to the status; the case with a count of one gets the bare
  // words.
  active.count = 5;
  active.progress = 2;
  sim::StoryNode single = node("b", "mainland", 1, S::active);
  single.count = 1;
  sim::StoryNode needs = node("c", "mainland", 1, S::available);
  needs.levelNeeded = 12;
  for (const Case& c : {Case{active, "In progress 2 / 5"}, Case{single, "In progress"}, Case{needs, "Needs level 12"},
                        Case{node("d", "mainland", 0, S::ready), "Ready to hand in"},
                        Case{node("e", "mainland", 0, S::undiscovered), "Undiscovered"},
                        Case{node("f", "mainland", 0, S::done), "Completed"}}) {
    EXPECT_EQ(storyNodeStatusText(c.n), c.status);
  }
  // The id "m1" is not in the graph, so "2 of 4" has to come from the line and the index: index 1
  // is shown as 2, and mainland has four steps.
  sim::StoryNode told = node("m1", "mainland", 1, S::done);
  told.objective = sim::QuestObjective::talk;
  told.giverName = "Dezodu";
  told.giverFloorId = 100;
  EXPECT_EQ(storyNodeSubtitle(g, told), "mainland · 2 of 4 · Talk · Dezodu, Quill Watch 0");
  EXPECT_EQ(storyNodeSubtitle(g, g.crossings[0].node), "All paths · every hero passes here");
  EXPECT_EQ(storyNodeSubtitle(g, g.quill.nodes[1]), "quill · 2 of 2 · the ending");
  EXPECT_EQ(storyPathArgb("niflheim"), 0xFF7DB8EAu);
  EXPECT_EQ(storyPathArgb("quill"), 0xFFFFD27Au);
}

TEST(StoryGraphLayout, ALinkLeavesStraightDownAndArrivesStraightDown) {
  const std::vector<engine::Vector2> c = storyLinkCurve({10, 0}, {50, 100});
  EXPECT_FLOAT_EQ(c.front().x, 10);
  EXPECT_FLOAT_EQ(c.back().y, 100);
  EXPECT_NEAR(c[1].x, 10, 0.5) << "its first piece runs nearly straight down";
  // The middle element is the exact halfway point just when the curve has an odd number of evenly
  // spaced points, so a change to the sampling must keep that. Halfway between 10 and 50 is 30.
  EXPECT_NEAR(c[c.size() / 2].x, 30, 0.01) << "and it crosses over halfway";
}

}  // namespace
}  // namespace quill::client
