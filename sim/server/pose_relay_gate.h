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
#include <utility>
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
    const auto it = find(slot);
    return it != _taken.end() && it->first == slot && it->second == fingerprint;
  }
  void take(std::uint32_t slot, std::uint64_t fingerprint) {
    const auto it = find(slot);
    if (it != _taken.end() && it->first == slot) {
      it->second = fingerprint;
    } else {
      _taken.insert(it, {slot, fingerprint});
    }
  }
  void forget(std::uint32_t slot) {
    const auto it = find(slot);
    if (it != _taken.end() && it->first == slot) _taken.erase(it);
  }
  void clear() noexcept { _taken.clear(); }

 private:
  using Entry = std::pair<std::uint32_t, std::uint64_t>;
  // By slot: a client holds the few dozen players of its view.
  std::vector<Entry> _taken;
  [[nodiscard]] std::vector<Entry>::iterator find(std::uint32_t slot) {
    return std::lower_bound(_taken.begin(), _taken.end(), slot,
                            [](const Entry& e, std::uint32_t s) { return e.first < s; });
  }
  [[nodiscard]] std::vector<Entry>::const_iterator find(std::uint32_t slot) const {
    return std::lower_bound(_taken.begin(), _taken.end(), slot,
                            [](const Entry& e, std::uint32_t s) { return e.first < s; });
  }
};

}  // namespace quill::sim
