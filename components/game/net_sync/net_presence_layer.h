#pragma once
// The relay road of other players: the peers the relay session announces
// (peer joined, peer left, host left, their poses) each get a presence
// record here, shown on the local floor while they keep talking. A peer
// that sends nothing for 2.5 s is hidden but kept; its next pose shows it
// again. The world population draws the shown ones as other players, and
// that figure is also the one the hero aims at, follows, taps and revives.
// A fallen peer lies as a corpse under whoever stands on its row; in the
// arena, or while it fights a match, its body is not shown at all.
//
// Players the server drives come by the world's own road (the world sync's
// copy of the server's world): a relay pose of one of them is handed to that
// road, and one that would put it on another floor than the server's is
// dropped, since only the server moves such players between floors.
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/components/core/component.h"
#include "net/net_records.h"

namespace quill::client {

class NetSession;
struct NetPeerInfo;

// One relay peer as the layer shows it.
struct NetPresenceProxy {
  std::string peerId;
  std::string name;
  std::int64_t floorId = 0;
  // Shown on the local floor; only such proxies are drawn.
  bool onViewedFloor = false;
  // At least one pose placed it.
  bool hasPose = false;
  // Fallen where its body is not shown (the arena, a match): no corpse is
  // drawn, and it is neither shown nor aimed at until it rises.
  bool corpseElsewhere = false;
  // Fallen, and lying as a corpse under the living.
  bool onCorpseLayer = false;
  NetPose pose;
  // The last pose as the peer sent it, before the jump guard held it back.
  std::optional<NetPose> heard;
  // Seconds since its last pose.
  double silenceSeconds = 0;
};

class NetPresenceLayer final : public engine::Component {
 public:
  static constexpr double kSilenceHideSeconds = 2.5;
  // A room has a handful of players; the relay's peer bound is the layer's.
  static constexpr std::size_t kMaxProxies = 256;

  struct Ports {
    // The floor the local player is on.
    std::function<std::int64_t()> currentFloorId;
    // Whether the simulation link is connected: silence counts only then.
    std::function<bool()> linkConnected;
    // The floor the server holds a player it drives on; none when it drives
    // no player of that id.
    std::function<std::optional<std::int64_t>(const std::string& actorId)> simActorFloor;
    // A relay pose of a player the server drives, for the world's road.
    std::function<void(const NetPose&)> applySimActorPose;
    // A proxy stopped being shown or went: the hero stops following it.
    std::function<void(const std::string& peerId)> proxyHidden;
    // Whether the player fights an arena match now; absent: never.
    std::function<bool(const std::string& peerId)> inArenaMatch;
    // A peer went (also one never shown): what the world kept of it goes.
    std::function<void(const std::string& peerId)> peerRemoved;
  };

  NetPresenceLayer(NetSession& session, Ports ports);
  ~NetPresenceLayer() override;

  // Takes over the session's peer callbacks and adopts its known peers and poses.
  engine::Future<void> onLoad() override;
  // Gives the callbacks back and removes every peer.
  void onRemove() override;
  // The silence timers, while the link is connected.
  void update(double dt) override;

  // Shows exactly the proxies whose floor is the current one.
  void refreshLocalFloorVisibility();
  // Before a floor change: nobody of the floor being left stays shown.
  void hideAllRemoteProxies();
  // The world's view covers only these floors: the others' players go from view.
  void hideRemotesOutsideFloors(const std::set<std::int64_t>& floorIds);
  // In the order the peers came; hidden ones too.
  [[nodiscard]] const std::vector<NetPresenceProxy>& proxies() const { return _proxies; }
  // Tests look inside through these.
  [[nodiscard]] const NetPresenceProxy* proxyForPeer(const std::string& peerId) const;

 private:
  void _onPose(const NetPose& pose);
  void _ensurePeer(const NetPeerInfo& peer);
  void _removePeer(const std::string& peerId);
  void _clearAll();
  void _unwire();
  void _applyRemotePose(const NetPose& pose);
  [[nodiscard]] bool _isStaleAuthorityPose(const NetPose& pose) const;
  // Whether a fallen proxy shows its body, and where it lies.
  void syncProxyCorpseLayer(NetPresenceProxy& proxy);
  [[nodiscard]] NetPresenceProxy* find(const std::string& peerId);
  void hide(NetPresenceProxy& proxy);

  NetSession& _session;
  Ports _ports;
  // In the order the peers came.
  std::vector<NetPresenceProxy> _proxies;
  bool _wired = false;
};

}  // namespace quill::client
