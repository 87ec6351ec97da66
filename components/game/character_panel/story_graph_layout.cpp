/*
 * Turns a story graph and a width into drawing positions, and a single node into its colour and
 * card texts. `compute` carries one running `y` downwards through a band of path nodes, a
 * crossing, the next band and last the `quill` path, so each part starts where the one before it
 * ended. `positionOf` then reads the finished map by quest id. The text functions need no layout:
 * they work from the node, and `storyNodeSubtitle` also searches the graph for the node's path.
 */
#include "components/game/character_panel/story_graph_layout.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "components/game/panels/panel_phrase.h"
#include "components/game/panels/quest_board.h"
#include "sim/map/floor_ids.h"
#include "sim/quests/quest_catalog.h"

namespace quill::client {
namespace {

constexpr double kRow = 44;
constexpr double kCrossingGap = 70;

}  // namespace

double StoryGraphLayout::radiusOf(const sim::StoryNode& node) {
  // Tested before the line, so an ending keeps 24 even on "shared".
  if (node.ending) return 24;
  return node.line == "shared" ? 15 : 12;
}

// The pointer leads into `positions`, so it must not outlive this layout; an id that was not
// placed gives null.
const engine::Vector2* StoryGraphLayout::positionOf(const std::string& questId) const {
  const auto it = positions.find(questId);
  return it != positions.end() ? &it->second : nullptr;
}

StoryGraphLayout StoryGraphLayout::compute(const sim::StoryGraph& graph, double w) {
  StoryGraphLayout l;
  l.width = w;
  // An empty graph counts as one column: `n - 1` cannot wrap round and the division below is never
  // by zero.
  const std::size_t n = std::max<std::size_t>(1, graph.paths.size());
  // Three paths in 500 pixels get (500 - 20) / 3 = 160 each, at lefts 0, 170 and 340.
  const double column = (w - 10.0 * static_cast<double>(n - 1)) / static_cast<double>(n);
  for (std::size_t j = 0; j < n; ++j) l.columns.emplace_back(static_cast<double>(j) * (column + 10), column);
  l.wide = column >= 150;
  // In a narrow column the sway shrinks with the width: at 60 pixels it is 12, so a node of radius
  // 12 stays 6 pixels inside the column's edge.
  const double sway = l.wide ? 9 : std::min(column / 2 - 18, 16.0);
  const auto baseX = [&](std::size_t j) {
    return l.wide ? l.columns[j].first + 12 + sway + 4 : l.columns[j].first + column / 2;
  };
  double y = 10;
  const std::size_t crossings = graph.crossings.size();
  // A crossing's index on a path, or the fallback when the path is not in it.
  const auto indexOn = [&](std::size_t c, const std::string& line, std::int64_t fallback) {
    const auto it = graph.crossings[c].before.find(line);
    return it != graph.crossings[c].before.end() ? it->second : fallback;
  };
  // There is one band more than there are crossings. Band s runs on each path from the index
  // stored for crossing s - 1 up to, but not including, the index for crossing s.
  for (std::size_t s = 0; s <= crossings; ++s) {
    std::vector<std::pair<std::int64_t, std::int64_t>> ranges;
    std::int64_t rows = 0;
    for (const sim::StoryPath& p : graph.paths) {
      const auto count = static_cast<std::int64_t>(p.nodes.size());
      const std::int64_t start = s == 0 ? 0 : indexOn(s - 1, p.line, 0);
      const std::int64_t end = s == crossings ? count : indexOn(s, p.line, count);
      ranges.emplace_back(start, end);
      rows = std::max(rows, end - start);
    }
    // The path with the most nodes sets the height. With 4 rows the band is 176, and a path with
    // two nodes in it gets slots of 88, its nodes 44 and 132 below the band's top.
    const double band = static_cast<double>(rows) * kRow;
    for (std::size_t j = 0; j < graph.paths.size(); ++j) {
      const auto [start, end] = ranges[j];
      // Must come before the division by the path's node count in this band.
      if (end <= start) continue;
      const double slot = band / static_cast<double>(end - start);
      // The second test stops an index from a crossing that lies past the path's last node.
      for (std::int64_t i = start; i < end && i < static_cast<std::int64_t>(graph.paths[j].nodes.size()); ++i) {
        // `i` counts along the whole path, so the sway carries on from band to band instead of
        // starting over.
        const double x = baseX(j) + std::sin(static_cast<double>(i) * 0.85 + static_cast<double>(j) * 1.7) * sway;
        l.positions[graph.paths[j].nodes[static_cast<std::size_t>(i)].questId] =
            engine::Vector2(x, y + slot * (static_cast<double>(i - start) + 0.5));
      }
    }
    y += band;
    if (s < crossings) {
      y += kCrossingGap;
      l.positions[graph.crossings[s].node.questId] = engine::Vector2(w / 2, y);
      y += kCrossingGap;
    }
  }
  y += kCrossingGap;
  for (const sim::StoryNode& node : graph.quill.nodes) {
    if (node.ending) y += 24;
    l.positions[node.questId] = engine::Vector2(l.wide ? w / 2 : w / 2 - 30, y);
    y += 48;
  }
  // After a last `quill` node the loop has already stepped 48 down, so 72 pixels remain below its
  // centre.
  l.height = y + 24;
  return l;
}

std::uint32_t storyPathArgb(const std::string& line) {
  if (line == "mainland") return 0xFFE5813F;
  if (line == "niflheim") return 0xFF7DB8EA;
  if (line == "kemet") return 0xFF5FC9A8;
  if (line == "shared") return 0xFFE87BA8;
  return 0xFFFFD27A;
}

std::vector<std::string> storyNodeWhereLines(const sim::StoryNode* node,
                                             const std::function<bool(const std::string&)>& flagSet) {
  // An unset objective compares unequal to `investigate`, so such a node also ends here.
  if (node == nullptr || node->status != sim::StoryNodeStatus::active ||
      node->objective != sim::QuestObjective::investigate) {
    return {};
  }
  const sim::QuestBalanceEntry* quest = sim::QuestCatalog::questById(node->questId);
  return quest == nullptr ? std::vector<std::string>{} : unreadLoreLines(*quest, flagSet);
}

std::string storyNodeStatusText(const sim::StoryNode& node) {
  using S = sim::StoryNodeStatus;
  switch (node.status) {
    case S::undiscovered:
      return phrase("Undiscovered");
    case S::available:
      if (node.levelNeeded > 0) return phrase("Needs level {level}", {{"level", std::to_string(node.levelNeeded)}});
      return phrase("Waiting to be picked up");
    case S::active:
      // A counter is shown from two upwards; a single-step quest just reads as in progress.
      if (node.count >= 2) {
        return phrase("In progress {progress} / {count}",
                      {{"progress", std::to_string(node.progress)}, {"count", std::to_string(node.count)}});
      }
      return phrase("In progress");
    case S::ready:
      return phrase("Ready to hand in");
    case S::done:
      return phrase("Completed");
  }
  return {};
}

const char* storyObjectiveText(sim::QuestObjective objective) {
  using O = sim::QuestObjective;
  switch (objective) {
    case O::kill:
      return "Hunt";
    case O::talk:
      return "Talk";
    case O::deliver:
      return "Delivery";
    case O::investigate:
      return "Investigation";
    case O::collect:
      return "Gathering";
    case O::craft:
      return "Forging";
  }
  return "";
}

std::string storyNodeSubtitle(const sim::StoryGraph& graph, const sim::StoryNode& node) {
  std::string head;
  if (node.line == "shared") {
    head = phrase("All paths · every hero passes here");
  } else {
    const sim::StoryPath* path = node.line == graph.quill.line ? &graph.quill : nullptr;
    for (const sim::StoryPath& p : graph.paths) {
      // The first match wins, and the `quill` path goes before the others. With no match the raw
      // line name stands in for the land and the total is 0.
      if (path == nullptr && p.line == node.line) path = &p;
    }
    const std::string land = path != nullptr ? phrase(path->title) : node.line;
    const std::string total = std::to_string(path != nullptr ? path->nodes.size() : 0);
    const PhraseValues values{{"land", land}, {"number", std::to_string(node.index + 1)}, {"total", total}};
    head = phrase(node.ending ? "{land} · {number} of {total} · the ending" : "{land} · {number} of {total}", values);
  }
  std::string place;
  if (node.giverFloorId) {
    if (const auto located = sim::Lands::locate(*node.giverFloorId); located && located->land != nullptr) {
      place = phrase(located->land->name) + " " + sim::Lands::offsetLabel(located->offset);
    }
  }
  // The node's own place is the fallback when the giver's floor is unset or lies in no known land.
  // Either one is shown only behind a giver's name.
  if (place.empty() && !node.place.empty()) place = phrase(node.place);
  std::vector<std::string> parts;
  if (node.objective) parts.push_back(phrase(storyObjectiveText(*node.objective)));
  if (!node.giverName.empty()) parts.push_back(phrase(node.giverName) + (place.empty() ? "" : ", " + place));
  std::string out = head;
  for (const std::string& part : parts) out += " · " + part;
  return out;
}

std::vector<engine::Vector2> storyLinkCurve(engine::Vector2 a, engine::Vector2 b) {
  // Both controls end up at the same middle height, so the link leaves and arrives vertically.
  // From (0, 0) to (40, 100) they are (0, 50) and (40, 50), and the curve passes (20, 50) halfway.
  const double h = (b.y - a.y) / 2;
  const engine::Vector2 c1(a.x, a.y + h);
  const engine::Vector2 c2(b.x, b.y - h);
  std::vector<engine::Vector2> out;
  constexpr int kSteps = 16;
  // Both ends are included, giving 17 points that start at `a` and finish at `b`.
  for (int i = 0; i <= kSteps; ++i) {
    const double t = static_cast<double>(i) / kSteps;
    const double u = 1 - t;
    const double k0 = u * u * u;
    const double k1 = 3 * u * u * t;
    const double k2 = 3 * u * t * t;
    const double k3 = t * t * t;
    out.emplace_back(k0 * a.x + k1 * c1.x + k2 * c2.x + k3 * b.x, k0 * a.y + k1 * c1.y + k2 * c2.y + k3 * b.y);
  }
  return out;
}

}  // namespace quill::client
