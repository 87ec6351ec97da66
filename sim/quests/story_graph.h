#pragma once
// The roads to the Quill Gate for one character: a path per land story that
// can open the gate (walked back from the gate's openers), the crossing
// quests every path passes through, and the gate's own path whose last step
// is the ending. Each step is a story quest with its state. Built afresh from
// the character and the quest catalog on every draw; never kept or sent.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sim/quests/chronicle.h"
#include "sim/quests/quest_catalog.h"

namespace quill::sim {

enum class StoryNodeStatus : std::uint8_t { undiscovered, available, active, ready, done };

struct StoryNode {
  std::string questId;
  std::string line;  // a path id, or "shared" for a crossing
  std::int64_t index = 0;
  StoryNodeStatus status = StoryNodeStatus::undiscovered;
  std::string title;
  std::string text;
  std::string giverName;
  std::string place;
  std::optional<std::int64_t> giverFloorId;
  std::optional<QuestObjective> objective;
  std::int64_t progress = 0;
  std::int64_t count = 0;
  std::int64_t levelNeeded = 0;
  bool ending = false;

  [[nodiscard]] bool discovered() const noexcept { return status != StoryNodeStatus::undiscovered; }
};

struct StoryPath {
  std::string line;
  std::string title;
  std::vector<StoryNode> nodes;
  bool home = false;

  [[nodiscard]] std::int64_t done() const;
  [[nodiscard]] bool complete() const;
};

struct StoryCrossing {
  StoryNode node;
  // Per path id, the index of the first step on that path that needs it.
  std::map<std::string, std::int64_t> before;
};

struct StoryLines {
  std::vector<const QuestBalanceEntry*> gate;
  // Path id and its quests, oldest first, in path order.
  std::vector<std::pair<std::string, std::vector<const QuestBalanceEntry*>>> paths;
};

class StoryGraph {
 public:
  std::vector<StoryPath> paths;
  StoryPath quill;
  std::vector<StoryCrossing> crossings;

  [[nodiscard]] static StoryGraph build(const ChronicleContext& context, const HeldCount& held = {});
  [[nodiscard]] static StoryLines lines();
  [[nodiscard]] static std::vector<std::pair<std::map<std::string, std::int64_t>, const QuestBalanceEntry*>>
  crossingsOf(const std::vector<std::pair<std::string, std::vector<const QuestBalanceEntry*>>>& paths);

  // Every node: the land paths', then the crossings', then the gate's.
  [[nodiscard]] std::vector<const StoryNode*> nodes() const;
  [[nodiscard]] const StoryNode* node(const std::string& questId) const;
  // The step to point the player at: a step under way first, else one to
  // pick up, searched on the gate, the crossings, home, then the others.
  [[nodiscard]] const StoryNode* current() const;
  [[nodiscard]] bool gateOpen() const;

 private:
  static StoryNode nodeOf(const QuestBalanceEntry& quest, const std::string& line, std::int64_t index,
                          const ChronicleContext& context, const HeldCount& held, bool ending);
};

}  // namespace quill::sim
