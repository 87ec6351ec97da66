#pragma once
// The skill tree records, the store that finds a class's tree and the point
// rules: what a level earns, whether one more point may go on a node and why
// not, what unlearning costs, the save and wire form of an allocation, and
// the repair of an allocation read from a save or a peer.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "sim/progression/skill_allocation.h"
#include "sim/progression/skill_stat.h"

namespace quill::sim {

struct UniqueWeaponAbility;
class SkillLoadout;

enum class SkillNodeKind { core, minor, notable, keystone };

enum class SkillIcon {
  heart, mana, sword, axe, dagger, fist, bow, shield, thorns, boot, speed, regen, blood,
  skull, fire, ice, bolt, leaf, star, eye, summon, spell, rage, wall, phoenix, moon,
};

struct SkillBranch {
  std::string id;
  std::string title;
  std::string blurb;
  std::uint32_t color = 0;
  bool exclusive = false;
};

struct SkillNode {
  std::string id;
  std::string title;
  double x = 0;
  double y = 0;
  SkillNodeKind kind = SkillNodeKind::minor;
  SkillIcon icon = SkillIcon::star;
  std::vector<std::string> hangsFrom;
  std::optional<std::int64_t> maxRank;
  std::vector<std::pair<SkillStat, double>> perPoint;
  std::vector<std::pair<SkillStat, std::vector<double>>> perRank;
  // Shared by every tree that places the keystone, so its identity is stable.
  std::shared_ptr<const UniqueWeaponAbility> ability;
  std::optional<std::string> branchId;
  std::optional<std::string> note;

  // perPoint stats first, then perRank stats not already named.
  [[nodiscard]] std::vector<SkillStat> stats() const;
  [[nodiscard]] double valueAt(SkillStat stat, std::int64_t points) const;
  [[nodiscard]] bool even() const noexcept { return perRank.empty(); }
  [[nodiscard]] std::vector<std::string> effectLines() const;
};

class SkillTree {
 public:
  SkillTree(std::string classId, std::string className, std::vector<SkillBranch> branches,
            std::vector<SkillNode> nodes);

  std::string classId;
  std::string className;
  std::vector<SkillBranch> branches;
  std::vector<SkillNode> nodes;  // placement order

  [[nodiscard]] const SkillNode* node(const std::string& id) const;
  [[nodiscard]] const SkillBranch* branch(const std::string& id) const;
  // The first node without a branch.
  [[nodiscard]] const SkillNode& root() const;
  [[nodiscard]] const SkillBranch* branchOf(const SkillNode& node) const;
  [[nodiscard]] bool isExclusive(const SkillNode& node) const;
  [[nodiscard]] const SkillBranch* chosenExclusiveBranch(const SkillPointMap& allocation) const;
  [[nodiscard]] std::size_t indexOf(const SkillNode& node) const noexcept {
    return static_cast<std::size_t>(&node - nodes.data());
  }

 private:
  std::unordered_map<std::string, std::size_t> _nodeIndex;
  std::unordered_map<std::string, std::size_t> _branchIndex;
};

enum class SkillBlock { noTree, unknownNode, noPoints, maxed, locked, otherBranch };
enum class SkillResetBlock { nothingSpent, notEnoughGold };

[[nodiscard]] std::string_view skillBlockMessage(SkillBlock block) noexcept;
[[nodiscard]] std::string_view skillResetBlockMessage(SkillResetBlock block) noexcept;
// "SkillBlock.maxed" and the like.
[[nodiscard]] std::string skillBlockName(SkillBlock block);
[[nodiscard]] std::string skillResetBlockName(SkillResetBlock block);

class SkillTrees {
 public:
  // Every tree, built once, in catalog order.
  [[nodiscard]] static const std::vector<SkillTree>& all();
  // The tree stored under the id, else under its canonical id; none for none.
  [[nodiscard]] static const SkillTree* forClassId(std::optional<std::string_view> classId);
  // A bot's allocation: every trunk and spire node at its limit (1 when it
  // has none), and one point on each spell node of the first exclusive path
  // and of every open branch. Unlike a naive fill it never walks both
  // exclusive paths, so it survives the repair of a save unchanged in shape.
  [[nodiscard]] static SkillPointMap trunkPoints(std::optional<std::string_view> classId);
  // The derived effect, cached on the allocation by its version.
  [[nodiscard]] static std::shared_ptr<const SkillLoadout> loadout(std::optional<std::string_view> classId,
                                                                   const SkillAllocation& allocation);
  // Built afresh, without the cache (bots' throwaway maps, benchmarks).
  [[nodiscard]] static std::shared_ptr<const SkillLoadout> buildLoadout(const SkillTree& tree,
                                                                        const SkillPointMap& allocation);
};

class SkillTreeRules {
 public:
  static constexpr std::int64_t kResetGoldPerPoint = 10000;

  [[nodiscard]] static std::int64_t earnedPoints(std::int64_t level) noexcept;
  // Saturates: a save cannot overflow the sum.
  [[nodiscard]] static std::int64_t spentPoints(const SkillPointMap& allocation) noexcept;
  [[nodiscard]] static std::int64_t availablePoints(std::int64_t level, const SkillPointMap& allocation) noexcept;
  [[nodiscard]] static bool reachable(const SkillPointMap& allocation, const SkillNode& node);
  [[nodiscard]] static std::optional<SkillBlock> blockFor(std::optional<std::string_view> classId, std::int64_t level,
                                                          const std::string& nodeId, const SkillPointMap& allocation);
  [[nodiscard]] static std::int64_t resetCostGold(const SkillPointMap& allocation) noexcept;
  [[nodiscard]] static std::optional<SkillResetBlock> resetBlockFor(std::int64_t gold,
                                                                    const SkillPointMap& allocation) noexcept;
  // Positive entries only, keys in ascending order.
  [[nodiscard]] static SkillPointMap encode(const SkillPointMap& allocation);
  [[nodiscard]] static nlohmann::ordered_json encodeJson(const SkillPointMap& allocation);
  // Whatever a save, a sheet or a peer holds, repaired to the rules: known
  // nodes, positive whole points within each node's limit, one exclusive
  // path, every node connected to a root, and within the level's budget.
  [[nodiscard]] static SkillPointMap sanitize(std::optional<std::string_view> classId, std::int64_t level,
                                              const nlohmann::ordered_json& raw);
  [[nodiscard]] static SkillPointMap sanitize(std::optional<std::string_view> classId, std::int64_t level,
                                              const SkillPointMap& raw);

  [[nodiscard]] static SkillPointMap _trimToBudget(const SkillTree& tree, const SkillPointMap& allocation,
                                                   std::int64_t budget);
  [[nodiscard]] static bool _connectedWithout(const SkillTree& tree, const SkillPointMap& allocation,
                                              const std::string& id);
};

}  // namespace quill::sim
