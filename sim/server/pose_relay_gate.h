#pragma once
// Which of a player's poses the shard relays to the players who can see it.
// Receivers read a pose for what the server's moves do not carry (facing,
// the walking flag, vitals, level, name, a look) and take its position only
// to drop a pose that strays from where the moves put the figure; the moves
// place it. So a pose that differs from the last one relayed only in where
// the sender's hero is drawn, or in its velocity, tells them nothing, and is
// not written to a whole crowd. A sender's relayed poses are also bounded a
// second, so a client that sends every change it can make up reaches its
// viewers at that rate at most.
#include <algorithm>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <vector>

namespace quill::sim {

class PoseRelayGate {
 public:
  // A client publishes a pose when what it shows changed: a turn, a start
  // or a stop, a hurt; a few a second at the most.
  static constexpr double kRelaysPerSecond = 5;
  static constexpr double kRelayBurst = 5;

  // True when `pose` is to be relayed now: it differs from the last relayed
  // one in what receivers read, and the sender's budget has a relay left. A
  // pose refused for the budget leaves the last relayed one standing, so the
  // change it carried goes out with the sender's next pose.
  [[nodiscard]] bool admit(const nlohmann::ordered_json& pose, double nowSeconds);
  // An unchanged pose is relayed again once this long has passed since the
  // last relay; 0 (the default): never.
  void setKeepAliveSeconds(double seconds) { _keepAliveSeconds = seconds > 0 ? seconds : 0; }

  // What receivers read of a pose, hashed: every key but the sender's id,
  // its position and its velocity.
  [[nodiscard]] static std::uint64_t fingerprint(const nlohmann::ordered_json& pose);
  // The fingerprint of the last pose admitted.
  [[nodiscard]] std::uint64_t lastFingerprint() const noexcept { return _last; }

 private:
  bool _relayed = false;
  std::uint64_t _last = 0;
  double _tokens = kRelayBurst;
  double _refilledAt = 0;
  bool _clockSet = false;
  double _keepAliveSeconds = 0;
  double _relayedAt = 0;
};

// What one client took of each other player's poses, by that player's
// slot: the fingerprint of the last pose it was sent and kept. A client keeps
// a player's latest pose as it stands until it is told the player left, and
// reads of it only what the fingerprint covers; so a pose that says the same
// again (a far viewer's budget let out a later pose that undid the one it
// held back, a walk back and forth turned the figure the way it faced)
// changes nothing there, and is not sent.
class PosesTaken {
 public:
  [[nodiscard]] bool holds(std::uint32_t slot, std::uint64_t fingerprint) const noexcept {
    if (slot >= kSlots) return false;
    const auto it = std::lower_bound(_taken.begin(), _taken.end(), keyOf(slot));
    return it != _taken.end() && slotOf(*it) == slot && (*it & kPrint) == (fingerprint & kPrint);
  }
  void take(std::uint32_t slot, std::uint64_t fingerprint) {
    if (slot >= kSlots) return;
    const auto it = std::lower_bound(_taken.begin(), _taken.end(), keyOf(slot));
    const std::uint64_t entry = keyOf(slot) | (fingerprint & kPrint);
    if (it != _taken.end() && slotOf(*it) == slot) {
      *it = entry;
    } else {
      _taken.insert(it, entry);
    }
  }
  void forget(std::uint32_t slot) {
    if (slot >= kSlots) return;
    const auto it = std::lower_bound(_taken.begin(), _taken.end(), keyOf(slot));
    if (it != _taken.end() && slotOf(*it) == slot) _taken.erase(it);
  }
  void clear() noexcept { _taken.clear(); }

 private:
  // A viewer at a crowded gate holds hundreds of players: an entry is one
  // word, the slot in its top 16 bits and 48 bits of the fingerprint below
  // (two poses telling apart on 48 bits alone is as unlikely as it gets),
  // kept in order of slot. A slot past 16 bits is not kept: its poses are
  // always sent.
  static constexpr std::uint32_t kSlots = 0xFFFF;
  static constexpr std::uint64_t kPrint = (std::uint64_t{1} << 48) - 1;
  static constexpr std::uint64_t keyOf(std::uint32_t slot) noexcept { return std::uint64_t{slot} << 48; }
  static constexpr std::uint32_t slotOf(std::uint64_t entry) noexcept { return static_cast<std::uint32_t>(entry >> 48); }
  std::vector<std::uint64_t> _taken;
};

}  // namespace quill::sim
