#pragma once
// The client's one notifier of the skill tree screens: the selected node, the
// node the world last confirmed as learned, the count of confirmed learns and
// a quest master's offer to unlearn the tree. It is the only place the
// interface sends the two skill tree intents from; the world's answers come
// back through `applyEvent`, so nothing here changes the sheet itself.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "client/core/notifier.h"
#include "sim/progression/skill_allocation.h"
#include "sim/protocol/sim_message.h"

namespace quill::sim {
class HeadlessActor;
struct SkillTreeEvent;
}  // namespace quill::sim

namespace quill::client {

class SkillTreeState final : public Notifier {
 public:
  struct Ports {
    // The actor id the intents carry: the signed-in actor, or "local".
    std::function<std::string()> actorId;
    // Hands an intent to the world; false when it was not sent (no link
    // yet, or the link is down), so the request is not awaited.
    std::function<bool(const sim::SimIntent&)> submit;
    // A banner over the game for the given seconds.
    std::function<void(const std::string& text, double seconds)> banner;
  };

  static constexpr double kNoticeSeconds = 4;
  static constexpr double kResetSeconds = 5;
  static constexpr const char* kResetBanner = "Your skills are unlearned. Every point is yours to spend again.";
  static constexpr const char* kNotSentBanner = "Not connected to the world. Nothing was changed.";

  SkillTreeState() = default;
  explicit SkillTreeState(Ports ports) : _ports(std::move(ports)) {}
  void setPorts(Ports ports) { _ports = std::move(ports); }

  [[nodiscard]] const std::optional<std::string>& selectedNodeId() const { return _selectedNodeId; }
  // Notifies only on a change.
  void setSelectedNodeId(std::optional<std::string> id);
  [[nodiscard]] const std::optional<std::string>& lastLearnedNodeId() const { return _lastLearnedNodeId; }
  [[nodiscard]] std::int64_t learnCount() const { return _learnCount; }
  [[nodiscard]] const std::optional<std::string>& resetNpcId() const { return _resetNpcId; }
  [[nodiscard]] const std::string& resetNpcName() const { return _resetNpcName; }
  // A request was sent and its answer has not come back yet.
  [[nodiscard]] bool busy() const { return _busy; }

  // A skill tree event addressed to the local actor, after the bridge has
  // copied its points into the hero. Always notifies.
  void applyEvent(const sim::SkillTreeEvent& event);
  void openReset(std::string npcId, std::string npcName);
  void closeReset();
  // True once after each `openReset`.
  [[nodiscard]] bool takeOpenRequest();

  // Each answers whether the request left.
  bool allocate(const std::string& nodeId);
  bool confirmReset();

 private:
  bool submit(const sim::SimIntent& intent);
  void banner(const std::string& text, double seconds) const;

  Ports _ports;
  std::optional<std::string> _selectedNodeId;
  std::optional<std::string> _lastLearnedNodeId;
  std::int64_t _learnCount = 0;
  std::optional<std::string> _resetNpcId;
  std::string _resetNpcName;
  bool _openRequested = false;
  bool _busy = false;
};

// What a refusal from the world says to the player: a reason code (a skill
// block, a reset block or a quest master's code) becomes its sentence; any
// other text is already one and passes as it is.
[[nodiscard]] std::string skillNoticeSentence(const std::string& notice);

// The points the hero may still spend: none without a class or a tree for it.
[[nodiscard]] std::int64_t unspentSkillPoints(const sim::HeadlessActor& hero);
[[nodiscard]] std::int64_t unspentSkillPoints(const std::optional<std::string>& classId, std::int64_t level,
                                              const sim::SkillPointMap& points);

// The pulse of the unspent-points glow: t in [0, 1) runs once per 1.6 s, and
// the level g rises smoothly from 0 to 1 at t = 0.5 and back, with no jump
// where t wraps.
struct SkillPointsGlow {
  static constexpr double kPeriodSeconds = 1.6;
  [[nodiscard]] static double level(double t);
  // The outline's colour, from dim bronze at g = 0 to pale gold at g = 1.
  [[nodiscard]] static std::uint32_t borderArgb(double g);
  // The gold halo behind the control: how strong, how far its edge is
  // pushed out, and how far it blurs beyond that.
  [[nodiscard]] static double haloOpacity(double g) { return 0.25 + 0.45 * g; }
  [[nodiscard]] static double haloSpread(double g) { return 0.5 + 2 * g; }
  [[nodiscard]] static double haloBlur(double g) { return 6 + 10 * g; }
  // A blur radius r spreads an edge over a normal curve of this deviation.
  [[nodiscard]] static double haloSigma(double g) { return 0.57735 * haloBlur(g) + 0.5; }
  // The share of the halo's strength at `outside` pixels beyond the
  // control's edge, for the pulse level g: a blurred edge that falls off
  // smoothly to nothing.
  [[nodiscard]] static double haloShare(double g, double outside);
};

// A linear blend of two colours, each of the four channels.
[[nodiscard]] std::uint32_t lerpArgb(std::uint32_t from, std::uint32_t to, double f);

}  // namespace quill::client
