#pragma once
// The Skills tab's rules without a window: where each node of a class tree
// stands, which of seven looks it has, how the limbs between nodes bow,
// what the header, the detail card and the reset offer say, and where the
// card docks. The view draws from these and nothing else.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "components/game/panels/inventory_rules.h"
#include "engine/math/vector2.h"
#include "sim/progression/skill_tree.h"

namespace quill::client {

inline constexpr std::uint32_t kPanelGold = 0xFFD4A84B;
inline constexpr std::uint32_t kPanelMuted = 0xFF8A7A66;

enum class NodeState { locked, waiting, open, learned, growing, complete, forsaken };

[[nodiscard]] constexpr bool isLit(NodeState s) {
  return s == NodeState::learned || s == NodeState::growing || s == NodeState::complete;
}
[[nodiscard]] double skillNodeRadius(sim::SkillNodeKind kind);
[[nodiscard]] std::uint32_t lightenArgb(std::uint32_t argb, double f);
[[nodiscard]] std::uint32_t darkenArgb(std::uint32_t argb, double f);

// A class tree placed on a content area as wide as the viewport and at
// least as high: x is a percentage of the width between two 40 px margins,
// y grows upwards, 100 px above the bottom for the lowest node.
class SkillTreeLayout {
 public:
  SkillTreeLayout(const sim::SkillTree& tree, double width, double viewportHeight);
  [[nodiscard]] const sim::SkillTree& tree() const { return *_tree; }
  [[nodiscard]] double width() const { return _width; }
  [[nodiscard]] double height() const { return _height; }
  [[nodiscard]] engine::Vector2 positionOf(const sim::SkillNode& node) const;
  [[nodiscard]] std::uint32_t colorOf(const sim::SkillNode& node) const;
  // Another node stands just to the right, where this one's title would go.
  [[nodiscard]] bool crowdedOnRight(const sim::SkillNode& node) const;

 private:
  const sim::SkillTree* _tree;
  double _width;
  double _height;
  double _minY = 0;
  double _spanY = 1;
};

[[nodiscard]] NodeState skillNodeStateOf(const sim::SkillTree& tree, const sim::SkillNode& node,
                                         const sim::SkillPointMap& points, std::int64_t available);

// The control point of a limb's quadratic curve from parent A to child B:
// the limb bows away from the canvas's centre line (to the right within
// 6 px of it, and less). None for two nodes on one spot: nothing is drawn.
[[nodiscard]] std::optional<engine::Vector2> limbControlPoint(engine::Vector2 a, engine::Vector2 b, double canvasWidth);
enum class LimbLook { lit, forsaken, dashedOpen, dashedHeld, plain };
[[nodiscard]] LimbLook limbLookOf(NodeState child, bool parentHeld);

// The level at which the next point comes: every fifth level.
[[nodiscard]] std::int64_t nextSkillPointLevel(std::int64_t level);
[[nodiscard]] std::string pointsToSpendText(std::int64_t available);
[[nodiscard]] std::string pointsSpentText(std::int64_t spent, std::int64_t nextLevel);
inline constexpr const char* kNoClassText =
    "Your class is decided at level 3, and with it your skill tree. You earn one skill point every 5 levels.";

// "Unlearn skills at Maelis (Quill Watch) or ... . Double-tap a skill to
// learn it."; empty when no quest master unlearns.
[[nodiscard]] std::string skillResetHint();

// The detail card of the selected node.
struct SkillEffectLine {
  std::string text;
  bool plain = true;  // false: what the player holds now, in gold
  bool operator==(const SkillEffectLine&) const = default;
};
[[nodiscard]] std::string skillKindLabel(sim::SkillNodeKind kind);
// The kind, the branch and the limit, each a text of its own.
[[nodiscard]] std::vector<std::string> skillDetailSublineParts(const sim::SkillTree& tree, const sim::SkillNode& node);
[[nodiscard]] std::vector<SkillEffectLine> skillEffectLines(const sim::SkillNode& node, std::int64_t points);
[[nodiscard]] std::string skillLearnLabel(std::int64_t points);
// "Mastered." for a full node, else the block's sentence.
[[nodiscard]] std::string skillBlockText(sim::SkillBlock block);
// The card docks to the top when the node stands in the lower half of the
// viewport (its on-screen y past half the height), else to the bottom.
[[nodiscard]] bool skillCardDocksTop(double nodeContentY, double contentHeight, double viewportHeight,
                                     double scrollOffset);

// The bar of a quest master's offer to unlearn every point: two presses, the
// first arms it, the second sends.
class SkillResetOffer {
 public:
  struct View {
    std::string text;
    std::string button;
    bool enabled = false;
    bool armed = false;
  };
  [[nodiscard]] View view(const std::string& npcName, std::int64_t gold, const sim::SkillPointMap& points) const;
  // True when this press confirms (the request is to be sent).
  [[nodiscard]] bool press(std::int64_t gold, const sim::SkillPointMap& points);
  void disarm() { _armed = false; }
  [[nodiscard]] bool armed() const { return _armed; }

 private:
  bool _armed = false;
};

}  // namespace quill::client
