/*
 * Builds a character's view of the story from the quest catalog and the quest log. lines() derives
 * the paths from the catalog alone, crossingsOf() finds the outside quests those paths share, and
 * build() turns each quest into a node through nodeOf(), which adds the character's state. The
 * queries at the end only read the finished graph. Their node pointers point into it, so they are
 * valid only while the graph lives and its vectors stay unchanged.
 */
#include "sim/quests/story_graph.h"

#include <algorithm>
#include <array>
#include <set>

#include "sim/map/floor_ids.h"
#include "sim/npc/npc_catalog.h"

namespace quill::sim {
namespace {

constexpr std::array<std::string_view, 3> kPathOrder{"mainland", "niflheim", "kemet"};

// An id that is not listed ranks 3, behind all the listed ones. The stable sort in lines() then
// leaves such paths in the order they were first met.
std::size_t pathRank(const std::string& id) {
  const auto it = std::find(kPathOrder.begin(), kPathOrder.end(), id);
  return static_cast<std::size_t>(it - kPathOrder.begin());
}

std::string pathTitle(const std::string& id) {
  if (id == "quill") return Chronicle::arcTitle("quill");
  const Land* land = Lands::byId(id);
  return land != nullptr ? land->name : id;
}

}  // namespace

std::int64_t StoryPath::done() const {
  return std::count_if(nodes.begin(), nodes.end(),
                       [](const StoryNode& n) { return n.status == StoryNodeStatus::done; });
}

bool StoryPath::complete() const {
  // Without the empty check, a path with no nodes would pass as 0 >= 0 and gateOpen() would report
  // an open gate.
  return !nodes.empty() && done() >= static_cast<std::int64_t>(nodes.size());
}

StoryLines StoryGraph::lines() {
  StoryLines out;
  out.gate = Chronicle::chain("quill");
  // front() below needs at least one gate quest.
  if (out.gate.empty()) return out;
  std::vector<std::string> firstSeen;
  std::map<std::string, std::vector<const QuestBalanceEntry*>> byPath;
  for (const std::string& opener : out.gate.front()->requiresAnyCompletedQuestIds) {
    std::vector<const QuestBalanceEntry*> walk;
    std::set<std::string> seen;
    // The walk goes from the opener back through its single required quest. It ends at a quest
    // without one, at an id the catalog lacks, or at a quest already seen, so a loop in the
    // requirements cannot run forever.
    for (const QuestBalanceEntry* q = QuestCatalog::questById(opener); q != nullptr && seen.insert(q->id).second;) {
      walk.push_back(q);
      q = q->requiresCompletedQuestId ? QuestCatalog::questById(*q->requiresCompletedQuestId) : nullptr;
    }
    if (walk.empty()) continue;
    // The arc is read from the opener, which is at the front only until the reversal. Afterwards
    // the oldest quest is first, and the indexes count forward from it.
    const std::string id = Chronicle::questArcOf(*walk.front());
    std::reverse(walk.begin(), walk.end());
    if (!byPath.contains(id)) firstSeen.push_back(id);
    byPath[id] = std::move(walk);  // a later opener of the same path wins
  }
  std::stable_sort(firstSeen.begin(), firstSeen.end(),
                   [](const std::string& a, const std::string& b) { return pathRank(a) < pathRank(b); });
  for (const std::string& id : firstSeen) out.paths.emplace_back(id, byPath[id]);
  return out;
}

// Collects the prerequisites that lie outside each path's own quests and keeps those that every
// path needs. If path A needs quest X at steps 2 and 4 and path B needs it at step 1, X is kept
// with {A: 2, B: 1}.
std::vector<std::pair<std::map<std::string, std::int64_t>, const QuestBalanceEntry*>> StoryGraph::crossingsOf(
    const std::vector<std::pair<std::string, std::vector<const QuestBalanceEntry*>>>& paths) {
  std::vector<std::string> order;
  std::map<std::string, std::map<std::string, std::int64_t>> before;
  for (const auto& [pathId, quests] : paths) {
    std::set<std::string> own;
    for (const QuestBalanceEntry* q : quests) own.insert(q->id);
    for (std::size_t i = 0; i < quests.size(); ++i) {
      for (const std::string& id : quests[i]->allPrerequisiteIds()) {
        if (own.contains(id)) continue;
        if (!before.contains(id)) order.push_back(id);
        // Steps are visited in ascending order and try_emplace never overwrites, so the first step
        // that needs the quest stays recorded.
        before[id].try_emplace(pathId, static_cast<std::int64_t>(i));
      }
    }
  }
  std::vector<std::pair<std::map<std::string, std::int64_t>, const QuestBalanceEntry*>> out;
  for (const std::string& id : order) {
    const auto& map = before[id];
    const bool everyPath =
        std::all_of(paths.begin(), paths.end(), [&](const auto& p) { return map.contains(p.first); });
    const QuestBalanceEntry* q = QuestCatalog::questById(id);
    if (everyPath && q != nullptr) out.emplace_back(map, q);
  }
  const auto smallest = [](const std::map<std::string, std::int64_t>& m) {
    std::int64_t s = INT64_MAX;
    for (const auto& [k, v] : m) s = std::min(s, v);
    return s;
  };
  // Crossings are ordered by the earliest step at which some path needs them. Ties keep the order
  // of discovery.
  std::stable_sort(out.begin(), out.end(),
                   [&](const auto& a, const auto& b) { return smallest(a.first) < smallest(b.first); });
  return out;
}

StoryNode StoryGraph::nodeOf(const QuestBalanceEntry& q, const std::string& line, std::int64_t index,
                             const ChronicleContext& context, const HeldCount& held, bool ending) {
  StoryNode n{.questId = q.id, .line = line, .index = index, .ending = ending};
  const QuestProgressEntry* entry = context.log().get(q.id);
  // Acceptance is tested before completion, so an entry with both marks shows as active or ready,
  // not as done.
  if (entry != nullptr && entry->accepted) {
    n.status = questObjectiveMet(q, entry, held) ? StoryNodeStatus::ready : StoryNodeStatus::active;
  } else if (entry == nullptr || !entry->completed) {
    n.status =
        questPrerequisiteSatisfied(q, context.log()) ? StoryNodeStatus::available : StoryNodeStatus::undiscovered;
  } else {
    n.status = StoryNodeStatus::done;
  }
  // An undiscovered step returns early with its id, line, index and ending mark but no text,
  // giver, objective or level, so nothing about the quest is revealed beyond its place.
  if (n.status == StoryNodeStatus::undiscovered) {
    n.title = "?";
    return n;
  }
  n.title = q.title;
  n.text = n.status == StoryNodeStatus::done && !q.journal.empty() ? q.journal : q.description;
  if (const NpcCatalogEntry* giver = NpcCatalog::byId(q.giver)) {
    n.giverName = std::string(giver->name);
    n.giverFloorId = giver->floorId;
    n.place = Lands::labelFor(giver->floorId).value_or(std::string());
  }
  n.objective = q.objective;
  const bool done = n.status == StoryNodeStatus::done;
  // A finished quest shows its full count whatever progress the log still holds.
  n.progress = done ? q.count : questObjectiveProgress(q, entry, held);
  n.count = q.count;
  // Zero means that level is no obstacle. With a minimum of 15, a level 12 character gets 15 here
  // and a level 15 character gets 0.
  n.levelNeeded = done || context.level >= q.minimumLevel ? 0 : q.minimumLevel;
  return n;
}

StoryGraph StoryGraph::build(const ChronicleContext& context, const HeldCount& held) {
  StoryGraph g;
  const StoryLines l = lines();
  const std::string home = Residence::landOf([&](std::string_view f) { return context.flagSet(f); }).id;
  for (const auto& [id, quests] : l.paths) {
    StoryPath p{.line = id, .title = pathTitle(id), .home = id == home};
    for (std::size_t i = 0; i < quests.size(); ++i) {
      p.nodes.push_back(nodeOf(*quests[i], id, static_cast<std::int64_t>(i), context, held, false));
    }
    g.paths.push_back(std::move(p));
  }
  g.quill = StoryPath{.line = "quill", .title = pathTitle("quill"), .home = home == "quill"};
  for (std::size_t i = 0; i < l.gate.size(); ++i) {
    // Only the last gate step is marked as the ending.
    g.quill.nodes.push_back(
        nodeOf(*l.gate[i], "quill", static_cast<std::int64_t>(i), context, held, i + 1 == l.gate.size()));
  }
  // A crossing belongs to no single path, so its node has the fixed index 0 and its position is
  // told by the before map.
  for (const auto& [before, quest] : crossingsOf(l.paths)) {
    g.crossings.push_back(StoryCrossing{nodeOf(*quest, "shared", 0, context, held, false), before});
  }
  return g;
}

std::vector<const StoryNode*> StoryGraph::nodes() const {
  std::vector<const StoryNode*> out;
  for (const StoryPath& p : paths) {
    for (const StoryNode& n : p.nodes) out.push_back(&n);
  }
  for (const StoryCrossing& c : crossings) out.push_back(&c.node);
  for (const StoryNode& n : quill.nodes) out.push_back(&n);
  return out;
}

// Searches in the order of nodes(), so if a quest appears more than once, the land path's node is
// found first.
const StoryNode* StoryGraph::node(const std::string& questId) const {
  for (const StoryNode* n : nodes()) {
    if (n->questId == questId) return n;
  }
  return nullptr;
}

// Candidates are lined up by priority and scanned twice. A step under way on a foreign path
// therefore beats an available step on the gate, because the second scan runs only when nothing is
// ready or active. Null means that neither scan found a step.
const StoryNode* StoryGraph::current() const {
  std::vector<const StoryNode*> candidates;
  for (const StoryNode& n : quill.nodes) candidates.push_back(&n);
  for (const StoryCrossing& c : crossings) candidates.push_back(&c.node);
  for (const StoryPath& p : paths) {
    if (!p.home) continue;
    for (const StoryNode& n : p.nodes) candidates.push_back(&n);
  }
  for (const StoryPath& p : paths) {
    if (p.home) continue;
    for (const StoryNode& n : p.nodes) candidates.push_back(&n);
  }
  for (const StoryNode* n : candidates) {
    if (n->status == StoryNodeStatus::ready || n->status == StoryNodeStatus::active) return n;
  }
  for (const StoryNode* n : candidates) {
    if (n->status == StoryNodeStatus::available) return n;
  }
  return nullptr;
}

bool StoryGraph::gateOpen() const {
  // One finished land path is enough; crossings and the gate's own steps are not consulted.
  return std::any_of(paths.begin(), paths.end(), [](const StoryPath& p) { return p.complete(); });
}

}  // namespace quill::sim
