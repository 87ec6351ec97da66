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
#include <cstdint>
#include <nlohmann/json_fwd.hpp>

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

  // Whether the pose admitted last is the one before it but for its facing,
  // and says its hero walks: the turn of a walker, which its viewers draw
  // from its moves as long as it walks (a walking figure faces its way).
  [[nodiscard]] bool lastTurnedAWalker() const noexcept { return _turnedAWalker; }

 private:
  bool _relayed = false;
  std::uint64_t _last = 0;
  // The last relayed one's print without its facing.
  std::uint64_t _lastFacingless = 0;
  bool _turnedAWalker = false;
  double _tokens = kRelayBurst;
  double _refilledAt = 0;
  bool _clockSet = false;
  double _keepAliveSeconds = 0;
  double _relayedAt = 0;
};

}  // namespace quill::sim
