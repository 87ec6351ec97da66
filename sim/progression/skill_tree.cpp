/*
 * Answers questions about a class's skill tree and the points a character has put into it: what a
 * node gives, whether another point may be spent, what a reset costs, and how an allocation is
 * repaired. Trees are built once and looked up by class id; an allocation is a separate map from
 * node id to points, which the rules take as an argument and never change in place. Repair runs in
 * a fixed order: unknown nodes and excess ranks go first, then the weaker exclusive paths, then
 * nodes cut off from a root, and last the points beyond what the level has earned.
 */
#include "sim/progression/skill_tree.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <unordered_set>

#include "sim/core/numbers.h"
#include "sim/items/unique_weapon_ability.h"
#include "sim/progression/hunter_class.h"
#include "sim/progression/skill_tree_catalog.h"

namespace quill::sim {
namespace {

constexpr std::string_view kKindNames[] = {"core", "minor", "notable", "keystone"};
constexpr std::string_view kIconNames[] = {"heart", "mana",  "sword", "axe",   "dagger", "fist",    "bow",
                                           "shield", "thorns", "boot", "speed", "regen",  "blood",   "skull",
                                           "fire",  "ice",   "bolt",  "leaf",  "star",   "eye",     "summon",
                                           "spell", "rage",  "wall",  "phoenix", "moon"};

// An entry with zero or negative points counts the same as no entry.
bool holds(const SkillPointMap& allocation, const std::string& id) {
  const std::int64_t* p = allocation.get(id);
  return p != nullptr && *p > 0;
}

// Repeated passes in allocation order: a key joins once its node is a root
// or hangs from a joined key. `skip` leaves one key out.
std::unordered_set<std::string> connectedKeys(const SkillTree& tree, const SkillPointMap& allocation,
                                              const std::string* skip) {
  std::unordered_set<std::string> connected;
  // One pass is not enough when a child comes before its parent in the allocation: the first pass
  // joins the parent, the second the child, and a third that adds nothing ends the loop. Points
  // are not looked at here, only keys.
  bool grew = true;
  while (grew) {
    grew = false;
    for (const auto& [id, points] : allocation) {
      if ((skip != nullptr && id == *skip) || connected.contains(id)) continue;
      const SkillNode* node = tree.node(id);
      // An id the tree does not know never joins, so it cannot hold up the nodes below it either.
      if (node == nullptr) continue;
      const bool joins = node->hangsFrom.empty() || std::any_of(node->hangsFrom.begin(), node->hangsFrom.end(),
                                                                [&](const std::string& p) { return connected.contains(p); });
      if (joins) {
        connected.insert(id);
        grew = true;
      }
    }
  }
  return connected;
}

}  // namespace

// Lists each stat once, in node order with per-point stats first, even when a stat appears in both
// lists.
std::vector<SkillStat> SkillNode::stats() const {
  std::vector<SkillStat> out;
  out.reserve(perPoint.size() + perRank.size());
  for (const auto& [stat, v] : perPoint) {
    if (std::find(out.begin(), out.end(), stat) == out.end()) out.push_back(stat);
  }
  for (const auto& [stat, v] : perRank) {
    if (std::find(out.begin(), out.end(), stat) == out.end()) out.push_back(stat);
  }
  return out;
}

// Adds a looked-up rank value to a linear per-point value. With ranks {5, 8, 12} and 2 per point,
// 2 points give 8 + 4 = 12. Points above maxRank add nothing, and only the first entry for the
// stat in each list counts.
double SkillNode::valueAt(SkillStat stat, std::int64_t points) const {
  if (points < 1) return 0.0;
  const std::int64_t p = maxRank ? std::min(points, *maxRank) : points;
  double rankPart = 0.0;
  for (const auto& [s, ranks] : perRank) {
    if (s == stat && !ranks.empty()) {
      // Ranks are cumulative totals, not steps, so one entry is read rather than summed. Points
      // beyond the list keep its last entry; the lower clamp below keeps the index valid if
      // maxRank is 0.
      const auto at = std::min<std::int64_t>(p, static_cast<std::int64_t>(ranks.size())) - 1;
      rankPart = ranks[static_cast<std::size_t>(std::max<std::int64_t>(at, 0))];
      break;
    }
  }
  double pointPart = 0.0;
  for (const auto& [s, v] : perPoint) {
    if (s == stat) {
      pointPart = v * static_cast<double>(p);
      break;
    }
  }
  return rankPart + pointPart;
}

// Describes the node as it is with a single point, whatever its maxRank; the ability's own lines
// follow the stats.
std::vector<std::string> SkillNode::effectLines() const {
  std::vector<std::string> lines;
  for (const SkillStat stat : stats()) lines.push_back(describeSkillStat(stat, valueAt(stat, 1)));
  if (ability) lines.insert(lines.end(), ability->lines.begin(), ability->lines.end());
  return lines;
}

// The indexes hold positions, not pointers, so they stay right when the tree is copied or moved.
// They are filled only here: reordering or removing nodes or branches later would leave them
// pointing at the wrong entries.
SkillTree::SkillTree(std::string cls, std::string name, std::vector<SkillBranch> b, std::vector<SkillNode> n)
    : classId(std::move(cls)), className(std::move(name)), branches(std::move(b)), nodes(std::move(n)) {
  // A later duplicate replaces an earlier one, as the builders' maps would.
  for (std::size_t i = 0; i < nodes.size(); ++i) _nodeIndex[nodes[i].id] = i;
  for (std::size_t i = 0; i < branches.size(); ++i) _branchIndex[branches[i].id] = i;
}

// The pointer refers into this tree's own node list and lives no longer than that list; an unknown
// id gives null.
const SkillNode* SkillTree::node(const std::string& id) const {
  const auto it = _nodeIndex.find(id);
  return it == _nodeIndex.end() ? nullptr : &nodes[it->second];
}

const SkillBranch* SkillTree::branch(const std::string& id) const {
  const auto it = _branchIndex.find(id);
  return it == _branchIndex.end() ? nullptr : &branches[it->second];
}

// The first node without a branch. The fallback needs a tree with at least one node.
const SkillNode& SkillTree::root() const {
  for (const SkillNode& n : nodes) {
    if (!n.branchId) return n;
  }
  return nodes.front();
}

const SkillBranch* SkillTree::branchOf(const SkillNode& n) const { return n.branchId ? branch(*n.branchId) : nullptr; }

bool SkillTree::isExclusive(const SkillNode& n) const {
  const SkillBranch* b = branchOf(n);
  return b != nullptr && b->exclusive;
}

// The choice is not stored anywhere; it follows from the first held node, in allocation order,
// that lies on an exclusive branch. Null means both paths are still open.
const SkillBranch* SkillTree::chosenExclusiveBranch(const SkillPointMap& allocation) const {
  for (const auto& [id, points] : allocation) {
    if (points <= 0) continue;
    const SkillNode* n = node(id);
    if (n == nullptr) continue;
    const SkillBranch* b = branchOf(*n);
    if (b != nullptr && b->exclusive) return b;
  }
  return nullptr;
}

std::string_view skillBlockMessage(SkillBlock block) noexcept {
  switch (block) {
    case SkillBlock::noTree: return "Your class has no skill tree yet.";
    case SkillBlock::unknownNode: return "That skill does not exist.";
    case SkillBlock::noPoints: return "You have no skill points left.";
    case SkillBlock::maxed: return "That skill is already at its limit.";
    case SkillBlock::locked: return "Learn a skill connected to this one first.";
    case SkillBlock::otherBranch: return "You already follow the other path. Reset your skills to change it.";
  }
  return {};
}

std::string_view skillResetBlockMessage(SkillResetBlock block) noexcept {
  return block == SkillResetBlock::nothingSpent ? "You have no skill points spent." : "You cannot afford that.";
}

// The enum value is the index into kNames, so a new SkillBlock value needs its name at the same
// position.
std::string skillBlockName(SkillBlock block) {
  constexpr std::string_view kNames[] = {"noTree", "unknownNode", "noPoints", "maxed", "locked", "otherBranch"};
  return "SkillBlock." + std::string(kNames[static_cast<std::size_t>(block)]);
}

std::string skillResetBlockName(SkillResetBlock block) {
  return block == SkillResetBlock::nothingSpent ? "SkillResetBlock.nothingSpent" : "SkillResetBlock.notEnoughGold";
}

// Tree store.

const std::vector<SkillTree>& SkillTrees::all() {
  // Built on the first call and kept until the program ends, which is why the tree, branch and
  // node pointers handed out from here can be held without copying.
  static const std::vector<SkillTree> trees = SkillTreeCatalog::build();
  return trees;
}

const SkillTree* SkillTrees::forClassId(std::optional<std::string_view> classId) {
  if (!classId) return nullptr;
  const auto& trees = all();
  for (const SkillTree& t : trees) {
    if (t.classId == *classId) return &t;
  }
  // Only an id that matches no tree directly is translated to its canonical form and tried again.
  const std::string canonical = hunterClassCanonicalId(*classId);
  for (const SkillTree& t : trees) {
    if (t.classId == canonical) return &t;
  }
  return nullptr;
}

// Gives every branchless node its full rank (1 if uncapped) and one point to each node that
// unlocks a spell. Level, budget and connections are not checked.
SkillPointMap SkillTrees::trunkPoints(std::optional<std::string_view> classId) {
  SkillPointMap out;
  const SkillTree* tree = forClassId(classId);
  if (tree == nullptr) return out;
  const SkillBranch* exclusivePath = nullptr;
  for (const SkillNode& n : tree->nodes) {
    if (!n.branchId) {
      out.insert_or_assign(n.id, n.maxRank.value_or(1));
      continue;
    }
    const auto s = n.stats();
    if (std::none_of(s.begin(), s.end(), skillStatUnlocksSpell)) continue;
    const SkillBranch* b = tree->branchOf(n);
    if (b != nullptr && b->exclusive) {
      // The first exclusive path with a spell node, in node order, is taken; spell nodes of other
      // exclusive paths are skipped, so the result never mixes two.
      if (exclusivePath == nullptr) exclusivePath = b;
      if (exclusivePath != b) continue;
    }
    out.insert_or_assign(n.id, 1);
  }
  return out;
}

// Rules.

std::int64_t SkillTreeRules::earnedPoints(std::int64_t level) noexcept { return level >= 1 ? level / 5 : 0; }

// Negative entries are ignored, so they cannot lower the sum and free up points, and the sum
// saturates instead of overflowing.
std::int64_t SkillTreeRules::spentPoints(const SkillPointMap& allocation) noexcept {
  std::int64_t sum = 0;
  for (const auto& [id, points] : allocation) {
    if (points > 0) sum = saturatingAdd(sum, points);
  }
  return sum;
}

// Level 23 earns 23 / 5 = 4 points; with 3 spent 1 is left, and with 6 spent the result is 0, not
// -2.
std::int64_t SkillTreeRules::availablePoints(std::int64_t level, const SkillPointMap& allocation) noexcept {
  return std::max<std::int64_t>(0, saturatingSub(earnedPoints(level), spentPoints(allocation)));
}

// One held parent is enough, even if the node hangs from several.
bool SkillTreeRules::reachable(const SkillPointMap& allocation, const SkillNode& node) {
  if (node.hangsFrom.empty()) return true;
  return std::any_of(node.hangsFrom.begin(), node.hangsFrom.end(),
                     [&](const std::string& parent) { return holds(allocation, parent); });
}

// The order of the checks decides which reason the player sees: a locked node reports locked even
// when no points are left. An empty result means the point may be spent.
std::optional<SkillBlock> SkillTreeRules::blockFor(std::optional<std::string_view> classId, std::int64_t level,
                                                   const std::string& nodeId, const SkillPointMap& allocation) {
  const SkillTree* tree = SkillTrees::forClassId(classId);
  if (tree == nullptr) return SkillBlock::noTree;
  const SkillNode* n = tree->node(nodeId);
  if (n == nullptr) return SkillBlock::unknownNode;
  const std::int64_t* held = allocation.get(nodeId);
  if (n->maxRank && held != nullptr && *held >= *n->maxRank) return SkillBlock::maxed;
  if (tree->isExclusive(*n)) {
    const SkillBranch* chosen = tree->chosenExclusiveBranch(allocation);
    if (chosen != nullptr && chosen->id != n->branchId) return SkillBlock::otherBranch;
  }
  if (!reachable(allocation, *n)) return SkillBlock::locked;
  if (availablePoints(level, allocation) <= 0) return SkillBlock::noPoints;
  return std::nullopt;
}

std::int64_t SkillTreeRules::resetCostGold(const SkillPointMap& allocation) noexcept {
  return saturatingMul(spentPoints(allocation), kResetGoldPerPoint);
}

// Nothing spent is tested first, since its cost of 0 would otherwise pass the gold check.
std::optional<SkillResetBlock> SkillTreeRules::resetBlockFor(std::int64_t gold,
                                                             const SkillPointMap& allocation) noexcept {
  if (spentPoints(allocation) < 1) return SkillResetBlock::nothingSpent;
  if (gold < resetCostGold(allocation)) return SkillResetBlock::notEnoughGold;
  return std::nullopt;
}

// Drops empty entries and sorts by id, so two allocations with the same points encode alike
// whatever order they were learned in.
SkillPointMap SkillTreeRules::encode(const SkillPointMap& allocation) {
  std::vector<const SkillPointMap::value_type*> entries;
  entries.reserve(allocation.size());
  for (const auto& e : allocation) {
    if (e.second > 0) entries.push_back(&e);
  }
  // Node ids are ASCII, where byte order is UTF-16 code-unit order.
  std::sort(entries.begin(), entries.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
  SkillPointMap out;
  out.reserve(entries.size());
  for (const auto* e : entries) out.insert_or_assign(e->first, e->second);
  return out;
}

nlohmann::ordered_json SkillTreeRules::encodeJson(const SkillPointMap& allocation) {
  // The ordered object keeps insertion order, which carries the sorting of encode into the JSON.
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  for (const auto& [id, points] : encode(allocation)) out[id] = points;
  return out;
}

namespace {

// Steps 3 to 5 of the repair over a clean copy (known nodes, capped, positive).
SkillPointMap repairClean(const SkillTree& tree, std::int64_t level, SkillPointMap clean) {
  // One exclusive path: the one with the most points, the first met on a tie.
  std::vector<std::pair<const SkillBranch*, std::int64_t>> sums;
  // The node lookups here are used without a null check; they rely on addClean having let only
  // known ids through.
  for (const auto& [id, points] : clean) {
    const SkillNode* n = tree.node(id);
    const SkillBranch* b = tree.branchOf(*n);
    if (b == nullptr || !b->exclusive) continue;
    auto it = std::find_if(sums.begin(), sums.end(), [&](const auto& s) { return s.first == b; });
    if (it == sums.end()) {
      sums.emplace_back(b, points);
    } else {
      it->second = saturatingAdd(it->second, points);
    }
  }
  if (sums.size() >= 2) {
    const SkillBranch* keep = sums.front().first;
    std::int64_t best = sums.front().second;
    for (const auto& [b, sum] : sums) {
      // Strictly greater keeps the first path on a tie: sums of 3 and 3 keep the first, 3 and 5
      // the second.
      if (sum > best) {
        keep = b;
        best = sum;
      }
    }
    SkillPointMap kept;
    for (const auto& [id, points] : clean) {
      const SkillBranch* b = tree.branchOf(*tree.node(id));
      if (b != nullptr && b->exclusive && b != keep) continue;
      kept.insert_or_assign(id, points);
    }
    clean = std::move(kept);
  }
  // Runs after the path choice, so nodes that hung only from a dropped path fall away too.
  // Trimming comes last so that points on removed nodes do not count against the budget.
  const auto connected = connectedKeys(tree, clean, nullptr);
  SkillPointMap linked;
  for (const auto& [id, points] : clean) {
    if (connected.contains(id)) linked.insert_or_assign(id, points);
  }
  return SkillTreeRules::_trimToBudget(tree, linked, SkillTreeRules::earnedPoints(level));
}

// Shared by both sanitize overloads. A value above maxRank is lowered rather than rejected, while
// unknown nodes and values that end at zero or below are left out.
void addClean(const SkillTree& tree, SkillPointMap& clean, const std::string& id, std::int64_t value) {
  const SkillNode* n = tree.node(id);
  if (n == nullptr) return;
  if (n->maxRank) value = std::min(value, *n->maxRank);
  if (value > 0) clean.insert_or_assign(id, value);
}

}  // namespace

SkillPointMap SkillTreeRules::sanitize(std::optional<std::string_view> classId, std::int64_t level,
                                       const nlohmann::ordered_json& raw) {
  const SkillTree* tree = SkillTrees::forClassId(classId);
  if (tree == nullptr || !raw.is_object()) return {};
  SkillPointMap clean;
  for (auto it = raw.begin(); it != raw.end(); ++it) {
    if (!it.value().is_number()) continue;
    // Unsigned numbers go through double because one beyond the signed 64-bit range would turn
    // negative if read directly, and the entry would then be dropped instead of capped.
    const std::int64_t value = it.value().is_number_integer()
                                   ? (it.value().is_number_unsigned() ? saturatingInt(it.value().get<double>())
                                                                      : it.value().get<std::int64_t>())
                                   : saturatingInt(it.value().get<double>());
    addClean(*tree, clean, it.key(), value);
  }
  return repairClean(*tree, level, std::move(clean));
}

SkillPointMap SkillTreeRules::sanitize(std::optional<std::string_view> classId, std::int64_t level,
                                       const SkillPointMap& raw) {
  const SkillTree* tree = SkillTrees::forClassId(classId);
  if (tree == nullptr) return {};
  SkillPointMap clean;
  for (const auto& [id, value] : raw) addClean(*tree, clean, id, value);
  return repairClean(*tree, level, std::move(clean));
}

// Removes points from the last node of the tree backwards until the budget is met. A node's final
// point goes only if every other held node stays connected without it.
SkillPointMap SkillTreeRules::_trimToBudget(const SkillTree& tree, const SkillPointMap& allocation,
                                            std::int64_t budget) {
  SkillPointMap copy = allocation;
  // Bounded by the points to remove; each round removes one point or ends.
  while (spentPoints(copy) > budget) {
    const SkillNode* picked = nullptr;
    for (auto it = tree.nodes.rbegin(); it != tree.nodes.rend(); ++it) {
      const std::int64_t* held = copy.get(it->id);
      if (held == nullptr || *held <= 0) continue;
      if (*held > 1 || _connectedWithout(tree, copy, it->id)) {
        picked = &*it;
        break;
      }
    }
    // No single removal keeps the rest connected, for example with two separate one-point nodes
    // that both lack a held parent. The whole allocation is given up, which also ends the loop.
    if (picked == nullptr) return {};
    std::int64_t& held = copy[picked->id];
    // Over-budget runs of points on one node leave in one step, not one at a time.
    const std::int64_t excess = saturatingSub(spentPoints(copy), budget);
    // With 9 spent, a budget of 5 and 3 points on the node, the excess is 4 but only 2 are taken.
    // The last point stays for a later round, where the connection check decides.
    const std::int64_t take = held > 1 ? std::min(held - 1, excess) : 1;
    held -= take;
    // The reference `held` is dead after the erase, so nothing may read it past this line.
    if (held <= 0) copy.erase(picked->id);
  }
  return copy;
}

// A child with two parents survives the loss of one as long as the other is still connected to a
// root.
bool SkillTreeRules::_connectedWithout(const SkillTree& tree, const SkillPointMap& allocation, const std::string& id) {
  const auto connected = connectedKeys(tree, allocation, &id);
  for (const auto& [key, points] : allocation) {
    if (key != id && !connected.contains(key)) return false;
  }
  return true;
}

}  // namespace quill::sim
