#pragma once
// What players show each other beside the server's world: the pose a client
// publishes of its hero (where it is drawn, which way it faces, whether it
// walks) and the spell effects it plays. The server relays both as they
// came, stamped with the sender's actor id; neither changes the world, so a
// peer's word here only ever changes how its own figure and shots look.
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "appearance/armor_layers.h"
#include "components/game/creatures/creature.h"
#include "components/game/creatures/worn_armor.h"
#include "net/net_records.h"
#include "sim/combat/gear_auras.h"
#include "sim/monsters/monster_presentation.h"
#include "sim/server/pose_relay_gate.h"

namespace quill::client {

// One player's pose as a peer sends it. Readers are lenient: missing values
// take defaults, a present value of the wrong type fails the whole record.
struct PeerPose {
  std::string peerId;
  std::string name;
  std::int64_t floorId = 0;
  double x = 0;  // world pixels
  double y = 0;
  std::int64_t hp = 0;
  std::int64_t maxHp = 1;
  int facingX = 0;
  int facingY = 0;
  bool moving = false;
  std::int64_t level = 1;
  // Night dash and stalk, which hide a player from others' eyes; the server
  // puts the world's own word in their place.
  bool nightDash = false;
  bool stalk = false;
  // Whether the pose said both (a server before this word left them out).
  bool stealthGiven = false;
  // The world's word of the player's gear and rage (stamped by the server over
  // what the client claimed); a hero publishes its own so a change is sent.
  sim::GearAuras auras;
};

[[nodiscard]] std::optional<PeerPose> readPeerPose(const nlohmann::ordered_json& j);
// The hero's pose as the link sends it: the full form with the look when one
// is given (it changed, or the link is new), else the movement form.
[[nodiscard]] nlohmann::ordered_json peerPoseJson(const PeerPose& pose,
                                                  const std::optional<sim::CharacterPieceAppearance>& look = std::nullopt);

// How a peer's pose is shown against where the server holds that player: a
// pose of another floor, or one that would move the figure more than a step,
// is the pose kinds' snap or slide, which only the server may do; it is
// dropped. The others are shown: their facing and walking flag.
[[nodiscard]] sim::SnapshotPoseVisualKind peerPoseKind(const PeerPose& pose, std::int64_t heldFloorId, double heldX,
                                                       double heldY);


// One spell effect as a peer sends it. What a peer can make every receiver
// draw is bounded on reading: a chain of at most 16 hops, a radius no wider
// than twelve tiles, a short kind, and no asset path at all.
struct PeerSpellFx {
  static constexpr std::size_t kMaxPoints = 32;
  static constexpr double kMaxRadius = 16.0 * 12;
  static constexpr std::size_t kMaxKindLength = 32;

  std::string kind = "hmm";
  std::int64_t floorId = 0;
  double fromX = 0, fromY = 0, toX = 0, toY = 0;  // world pixels
  double radius = 0;
  std::vector<double> points;
  std::optional<std::string> peerId;
};

[[nodiscard]] std::optional<PeerSpellFx> readPeerSpellFx(const nlohmann::ordered_json& j);
[[nodiscard]] nlohmann::ordered_json peerSpellFxJson(const PeerSpellFx& fx);

// How many spell effects of one peer are played: a burst of 24, then 12 a
// second; the rest are dropped unseen. A flood from one peer cannot fill
// every screen near it with effects.
class PeerFxRateGate {
 public:
  static constexpr double kBurst = 24;
  static constexpr double kPerSecond = 12;
  static constexpr std::size_t kMaxPeers = 256;
  // True when the record may be played; `nowSeconds` only grows.
  [[nodiscard]] bool admit(const std::string& peerId, double nowSeconds);
  // Tests look inside through these.
  [[nodiscard]] std::size_t peersTracked() const { return _peers.size(); }

 private:
  struct Bucket {
    std::string peerId;
    double tokens = 0;
    double lastSeconds = 0;
  };
  std::vector<Bucket> _peers;
};

// When the hero's pose is sent: when what the other players read of it
// changed (its floor, facing, walking flag, vitals, level or name). Not for
// where it is drawn: the server's moves place every player's figure, and
// receivers read a pose's position only to drop one that strays from where
// the moves put it, which a pose sent when the hero turned or stopped never
// does; a pose each tile (let alone each frame of the glide) would cost a
// crowd as much again as the moves themselves. At most as often as the
// server relays a player's poses, so none it would refuse for the rate is
// sent. Nothing is sent while nothing changed: the server drives every
// player's figure, so a quiet one is not taken for gone.
//
// Where the others hide a player whose poses stop (a co-op world, whose
// players' clients are other machines behind a relay), an unchanged pose is
// sent again each keep-alive interval: a player at rest is then never taken
// for one whose client stopped.
class PosePublisher {
 public:
  static constexpr double kMinIntervalSeconds = 1.0 / sim::PoseRelayGate::kRelaysPerSecond;
  static constexpr double kKeepAliveSeconds = 1.0;

  // The pose to send now, or none.
  [[nodiscard]] std::optional<PeerPose> offer(const PeerPose& pose, double dt, bool keepAlive = false);
  // The next offer is sent whatever it holds (a new connection's first pose).
  void reset() { *this = PosePublisher{}; }
  // The next offer the rate allows is sent whatever it holds: a player who
  // just came has heard none of this hero's poses, so knows nothing of its
  // facing or of what it wears and holds.
  void resend() { _sent.reset(); }
  // Whether two poses differ in what the other players read of them.
  [[nodiscard]] static bool sameForViewers(const PeerPose& a, const PeerPose& b);

 private:
  std::optional<PeerPose> _sent;
  double _sinceSent = kMinIntervalSeconds;
};

}  // namespace quill::client
