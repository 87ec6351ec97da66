#pragma once
// What the party HUD shows, worked out without a display: a row per member
// (the leader starred, the local player bright and without actions), the
// health bar's fill and tone, and the stats signature by which the HUD's
// 200 ms sampling decides to redraw. Remote members' figures change with no
// notice the HUD hears, so it samples them. Qt-free.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quill::sim {
class HeadlessDungeonState;
}

namespace quill::client {

class PartyState;

struct PartyMemberStats {
  std::int64_t level = 1;
  std::int64_t hitPoints = 0;
  std::int64_t maxHitPoints = 1;
  std::int64_t shield = 0;
  bool operator==(const PartyMemberStats&) const = default;
};

enum class PartyHealthTone { empty, low, healthy };

struct PartyMemberRow {
  std::string actorId;
  std::string label;
  bool isLocal = false;
  PartyMemberStats stats;
  bool canTeleport = false;
  bool friendHealPinned = false;
  bool canToggleFriendHeal = false;
  bool operator==(const PartyMemberRow&) const = default;
};

struct PartyHudInputs {
  // The figures of a member by actor id; none when this client does not see it.
  std::function<std::optional<PartyMemberStats>(const std::string& actorId, bool isLocal)> statsOf;
  std::optional<std::string> friendHealPinned;
  // Whether the local character can see the Friend Healing spell.
  bool friendHealingVisible = false;
};

// A member's figures as the client's world holds them; none when it holds
// no such player. Another player's level is its combat sheet's (as the
// world last sent it), the hero's its own experience's.
[[nodiscard]] std::optional<PartyMemberStats> partyMemberStatsIn(const sim::HeadlessDungeonState& world,
                                                                 const std::string& actorId, bool isLocal);

// The health bar: the maximum at least 1, the value clamped into 0..max.
[[nodiscard]] double partyHealthFill(std::int64_t hitPoints, std::int64_t maxHitPoints);
[[nodiscard]] PartyHealthTone partyHealthTone(std::int64_t hitPoints, std::int64_t maxHitPoints);

class PartyHudModel {
 public:
  static constexpr std::int64_t kFriendHealingSpellId = 9034;
  static constexpr int kRefreshMs = 200;

  [[nodiscard]] bool collapsed() const { return _collapsed; }
  void collapse() { _collapsed = true; }
  // The next sample redraws, whatever it finds.
  void expand() {
    _collapsed = false;
    _lastStatsSignature.reset();
  }

  // Nothing shows for a party of fewer than two.
  [[nodiscard]] static bool shows(const PartyState& party);
  [[nodiscard]] static std::vector<PartyMemberRow> rows(const PartyState& party, const PartyHudInputs& inputs);
  [[nodiscard]] static PartyMemberStats statsFor(const std::string& actorId, bool isLocal,
                                                 const PartyHudInputs& inputs);
  [[nodiscard]] static std::string statsSignature(const PartyState& party, const PartyHudInputs& inputs);

  // One sample: true when the HUD must be drawn again.
  [[nodiscard]] bool refreshTick(const PartyState& party, const PartyHudInputs& inputs);

 private:
  bool _collapsed = false;
  std::optional<std::string> _lastStatsSignature;
};

}  // namespace quill::client
