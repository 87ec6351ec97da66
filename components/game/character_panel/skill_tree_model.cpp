/*
 * Works out positions, node states, limb curves and wording from a class tree and a player's
 * points, and draws nothing itself. SkillTreeLayout measures the tree's vertical extent once in
 * its constructor; positionOf scales each node from those figures, and crowdedOnRight compares the
 * results. The state from skillNodeStateOf is what limbLookOf takes for a limb's child.
 * SkillResetOffer alone carries a flag that changes from press to press.
 */
#include "components/game/character_panel/skill_tree_model.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "components/game/character_panel/skill_tree_state.h"
#include "sim/map/floor_ids.h"
#include "sim/npc/npc_catalog.h"
#include "sim/progression/skill_stat.h"
#include "sim/quests/quest_master_catalog.h"

namespace quill::client {
namespace {

std::int64_t pointsIn(const sim::SkillPointMap& points, const std::string& id) {
  const std::int64_t* p = points.get(id);
  return p != nullptr ? *p : 0;
}

}  // namespace

double skillNodeRadius(sim::SkillNodeKind kind) {
  switch (kind) {
    case sim::SkillNodeKind::core:
      return 21;
    case sim::SkillNodeKind::minor:
      return 15;
    case sim::SkillNodeKind::notable:
      return 19;
    case sim::SkillNodeKind::keystone:
      return 25;
  }
  return 15;
}

std::uint32_t lightenArgb(std::uint32_t argb, double f) {
  return lerpArgb(argb, 0xFFFFFFFF, f);
}

std::uint32_t darkenArgb(std::uint32_t argb, double f) {
  return lerpArgb(argb, 0xFF000000, f);
}

// Keeps a pointer to the tree, not a copy, so the tree must outlive the layout.
SkillTreeLayout::SkillTreeLayout(const sim::SkillTree& tree, double width, double viewportHeight)
    : _tree(&tree), _width(width) {
  if (!tree.nodes.empty()) {
    double lo = std::numeric_limits<double>::infinity();
    double hi = -std::numeric_limits<double>::infinity();
    for (const sim::SkillNode& n : tree.nodes) {
      lo = std::min(lo, n.y);
      hi = std::max(hi, n.y);
    }
    _minY = lo;
    // At least 1, so a tree whose nodes share one height does not make positionOf divide by zero.
    _spanY = std::max(hi - lo, 1.0);
  }
  // 5.2 px for each unit of tree height plus 166 px of margins: a span of 100 needs 686 px, and a
  // taller viewport stretches the tree to fill it.
  _height = std::max(viewportHeight, _spanY * 5.2 + 166);
}

engine::Vector2 SkillTreeLayout::positionOf(const sim::SkillNode& node) const {
  // The lowest node lands at _height - 100 and the highest at 66, which together make the 166.
  // Across a width of 480, x = 50 gives 50 / 100 * 400 + 40 = 240.
  return {node.x / 100 * (_width - 80) + 40, _height - 100 - (node.y - _minY) / _spanY * (_height - 166)};
}

std::uint32_t SkillTreeLayout::colorOf(const sim::SkillNode& node) const {
  const sim::SkillBranch* branch = _tree->branchOf(node);
  return branch != nullptr ? (0xFF000000u | (branch->color & 0xFFFFFFu)) : kPanelGold;
}

bool SkillTreeLayout::crowdedOnRight(const sim::SkillNode& node) const {
  const engine::Vector2 p = positionOf(node);
  for (const sim::SkillNode& other : _tree->nodes) {
    if (&other == &node) continue;
    const engine::Vector2 o = positionOf(other);
    const double dx = o.x - p.x;
    const double dy = o.y - p.y;
    // The window reaches further up than down: a node 60 px to the right counts when 30 px higher,
    // but not when 30 px lower.
    if (dx > 0 && dx < 110 && dy > -34 && dy < 22) return true;
  }
  return false;
}

NodeState skillNodeStateOf(const sim::SkillTree& tree, const sim::SkillNode& node, const sim::SkillPointMap& points,
                           std::int64_t available) {
  const std::int64_t held = pointsIn(points, node.id);
  // Tested before the points held, so once a branch is chosen, a node on another exclusive branch
  // is forsaken whatever it holds.
  if (tree.isExclusive(node)) {
    const sim::SkillBranch* chosen = tree.chosenExclusiveBranch(points);
    const sim::SkillBranch* mine = tree.branchOf(node);
    if (chosen != nullptr && chosen != mine) return NodeState::forsaken;
  }
  if (held < 1) {
    if (!sim::SkillTreeRules::reachable(points, node)) return NodeState::locked;
    return available >= 1 ? NodeState::open : NodeState::waiting;
  }
  // Fullness comes before spare points: 3 of 3 is complete even with points left. A node without
  // maxRank is never complete.
  if (node.maxRank && held >= *node.maxRank) return NodeState::complete;
  return available >= 1 ? NodeState::growing : NodeState::learned;
}

std::optional<engine::Vector2> limbControlPoint(engine::Vector2 a, engine::Vector2 b, double canvasWidth) {
  const engine::Vector2 mid = (a + b) / 2;
  const engine::Vector2 d = b - a;
  const double len = d.length();
  if (len < 1) return std::nullopt;
  double nx = -d.y / len;
  double ny = d.x / len;
  const double c = mid.x - canvasWidth / 2;
  // Of the two normals, take the one pointing away from the centre line. On a canvas 400 wide, a
  // limb from (100, 200) to (100, 100) has c = -100 and nx = 1, so it flips and the control point
  // is (84, 150).
  if (nx * c < 0) {
    nx = -nx;
    ny = -ny;
  }
  if (std::fabs(c) < 6) nx = std::fabs(nx);
  const double bow = std::fabs(c) >= 6 ? 0.16 : 0.06;
  return engine::Vector2(mid.x + nx * len * bow, mid.y + ny * len * bow);
}

// A lit child without a held parent ends as plain, while a forsaken one stays forsaken under any
// parent. A waiting child of a held parent gets dashedHeld.
LimbLook limbLookOf(NodeState child, bool parentHeld) {
  if (isLit(child) && parentHeld) return LimbLook::lit;
  if (child == NodeState::forsaken) return LimbLook::forsaken;
  if (parentHeld) return child == NodeState::open ? LimbLook::dashedOpen : LimbLook::dashedHeld;
  return LimbLook::plain;
}

std::int64_t nextSkillPointLevel(std::int64_t level) {
  // Integer division rounds down to a multiple of five first: 7 gives 10, and 10 itself gives 15.
  // Negative levels count as 0 and give 5.
  return std::max<std::int64_t>(level, 0) / 5 * 5 + 5;
}

std::string pointsToSpendText(std::int64_t available) {
  return available == 1 ? std::string("1 point to spend") : std::to_string(available) + " points to spend";
}

std::string pointsSpentText(std::int64_t spent, std::int64_t nextLevel) {
  return std::to_string(spent) + " spent. Next point at level " + std::to_string(nextLevel) + ".";
}

std::string skillResetHint() {
  std::string items;
  for (const sim::QuestMasterEntry& master : sim::QuestMasterCatalog::all()) {
    if (master.utility != sim::QuestMasterUtilityKind::respec) continue;
    const sim::NpcCatalogEntry* npc = sim::NpcCatalog::byId(master.npcId);
    const std::string name = npc != nullptr ? std::string(npc->name) : master.npcId;
    if (!items.empty()) items += " or ";
    items += name + " (" + master.land().name + ")";
  }
  if (items.empty()) return {};
  return "Unlearn skills at " + items + ". Double-tap a skill to learn it.";
}

std::string skillKindLabel(sim::SkillNodeKind kind) {
  switch (kind) {
    case sim::SkillNodeKind::core:
      return "Class passive";
    case sim::SkillNodeKind::minor:
      return "Skill";
    case sim::SkillNodeKind::notable:
      return "Notable skill";
    case sim::SkillNodeKind::keystone:
      return "Keystone";
  }
  return "Skill";
}

std::vector<std::string> skillDetailSublineParts(const sim::SkillTree& tree, const sim::SkillNode& node) {
  std::vector<std::string> items{skillKindLabel(node.kind)};
  if (const sim::SkillBranch* branch = tree.branchOf(node)) {
    items.push_back(branch->exclusive ? branch->title + " (exclusive path)" : branch->title);
  }
  if (!node.maxRank) {
    items.emplace_back("no limit");
  } else if (*node.maxRank > 1) {
    items.push_back("up to " + std::to_string(*node.maxRank) + " points");
  }
  return items;
}

std::vector<SkillEffectLine> skillEffectLines(const sim::SkillNode& node, std::int64_t points) {
  std::vector<SkillEffectLine> lines;
  const bool single = node.maxRank && *node.maxRank == 1;
  // An even node is told per point and, once points are held, as a total: 2 per point with 3 held
  // shows 6. A single rank or an empty perPoint uses effectLines instead, without a total.
  if (node.even()) {
    if (single || node.perPoint.empty()) {
      for (const std::string& line : node.effectLines()) lines.push_back({line, true});
      return lines;
    }
    for (const auto& [stat, value] : node.perPoint) {
      lines.push_back({"Each point: " + sim::describeSkillStat(stat, value), true});
    }
    if (points > 0) {
      for (const auto& [stat, value] : node.perPoint) {
        lines.push_back({"Yours now: " + sim::describeSkillStat(stat, value * static_cast<double>(points)), false});
      }
    }
    return lines;
  }
  const std::int64_t top = node.maxRank ? std::max<std::int64_t>(*node.maxRank, 1) : 1;
  // A node's limit comes from the catalog; the card lists at most a page of levels.
  const std::int64_t shown = std::min<std::int64_t>(top, 20);
  const std::vector<sim::SkillStat> stats = node.stats();
  for (std::int64_t i = 1; i <= shown; ++i) {
    for (const sim::SkillStat stat : stats) {
      // Lines of the level equal to the points held are the ones marked not plain; with 0 points,
      // or more than the levels listed, there are none.
      lines.push_back(
          {"Level " + std::to_string(i) + ": " + sim::describeSkillStat(stat, node.valueAt(stat, i)), i != points});
    }
  }
  return lines;
}

std::string skillLearnLabel(std::int64_t points) {
  return points > 0 ? std::string("Add a point") : std::string("Learn  (1 point)");
}

std::string skillBlockText(sim::SkillBlock block) {
  if (block == sim::SkillBlock::maxed) return "Mastered.";
  return std::string(sim::skillBlockMessage(block));
}

bool skillCardDocksTop(double nodeContentY, double contentHeight, double viewportHeight, double scrollOffset) {
  // scrollOffset counts from the bottom of the content. With content 1000, viewport 600 and a node
  // at 500, offset 0 puts it at 100 and the card at the bottom; offset 300 puts it at 400, past
  // 300, and the card at the top.
  const double onScreenY = nodeContentY - (contentHeight - viewportHeight - scrollOffset);
  return onScreenY > viewportHeight / 2;
}

SkillResetOffer::View SkillResetOffer::view(const std::string& npcName, std::int64_t gold,
                                            const sim::SkillPointMap& points) const {
  const std::int64_t cost = sim::SkillTreeRules::resetCostGold(points);
  const std::string price = formatExactCurrency(cost);
  const std::optional<sim::SkillResetBlock> block = sim::SkillTreeRules::resetBlockFor(gold, points);
  View v;
  v.armed = _armed && !block;
  v.enabled = !block;
  if (block) {
    v.text =
        npcName + ": " + std::string(sim::skillResetBlockMessage(*block)) + " Unlearning costs " + price + " gold.";
  } else if (_armed) {
    v.text = "Every point comes back and " + price + " gold is gone for good. Press again to confirm.";
  } else {
    v.text = npcName + " will unlearn all your skills for " + price + " gold.";
  }
  v.button = v.armed ? "Confirm" : "Unlearn all";
  return v;
}

// The first allowed press arms and returns false; the second disarms and returns true, so a later
// press starts over. A blocked press leaves the flag as it was.
bool SkillResetOffer::press(std::int64_t gold, const sim::SkillPointMap& points) {
  if (sim::SkillTreeRules::resetBlockFor(gold, points)) return false;
  _armed = !_armed;
  return !_armed;
}

}  // namespace quill::client
