#pragma once
// Where the story tab draws the story graph: one column per land path, the
// crossings centred across all columns between the path bands, and the
// gate's path centred below everything. Each path spreads the nodes of a band
// evenly over the band and sways them a little, out of phase with its
// neighbours. A pure computation over the graph and a width.
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/math/vector2.h"
#include "sim/quests/story_graph.h"

namespace quill::client {

struct StoryGraphLayout {
  double width = 0;
  double height = 0;
  std::map<std::string, engine::Vector2> positions;  // by quest id
  std::vector<std::pair<double, double>> columns;    // left, width
  bool wide = false;

  [[nodiscard]] static StoryGraphLayout compute(const sim::StoryGraph& graph, double width);
  // 24 for the ending, 15 for a crossing, else 12.
  [[nodiscard]] static double radiusOf(const sim::StoryNode& node);
  [[nodiscard]] static double labelOffset(const sim::StoryNode& node) { return radiusOf(node) + 8; }
  [[nodiscard]] const engine::Vector2* positionOf(const std::string& questId) const;
};

// The colour of a path (and of its header and card): a land's own, the
// crossings' pink, gold for the gate and any other line.
[[nodiscard]] std::uint32_t storyPathArgb(const std::string& line);

// What the node card says of a node.
[[nodiscard]] std::string storyNodeStatusText(const sim::StoryNode& node);
[[nodiscard]] const char* storyObjectiveText(sim::QuestObjective objective);
[[nodiscard]] std::string storyNodeSubtitle(const sim::StoryGraph& graph, const sim::StoryNode& node);
// Where an investigation under way still has lore to read, a line a spot;
// empty for any other node or none.
[[nodiscard]] std::vector<std::string> storyNodeWhereLines(const sim::StoryNode* node,
                                                           const std::function<bool(const std::string&)>& flagSet);

// A cubic link from a to b, its controls straight below a and above b,
// flattened into points.
[[nodiscard]] std::vector<engine::Vector2> storyLinkCurve(engine::Vector2 a, engine::Vector2 b);

}  // namespace quill::client
