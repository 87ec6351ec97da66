#pragma once
// A client's session with the other players' clients of a co-op room, as the
// relay announces them: the peers in the order they came (each with its
// role), the last pose of each, and the table of the relay's peer messages
// with the callbacks they reach. Messages that only the room's host may send
// (its world's monsters, loot, rewards and events) count only when their
// sender, which the relay stamps into "from", is the known host; anything
// else of those kinds is dropped unseen.
//
// The co-op room link feeds every relay message it does not carry itself
// into its session and reads its peers and host from it. All calls come on
// the interface thread.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "client/core/notifier.h"
#include "net/net_combat_sheet.h"
#include "net/net_records.h"
#include "sim/protocol/wire_json.h"

namespace quill::client {

struct NetPeerInfo {
  std::string peerId;
  std::string name;
  std::string role;  // "host" or "guest"
  // None without a "peerId" text.
  [[nodiscard]] static std::optional<NetPeerInfo> fromJson(const sim::wire::Json& j);
};

class NetSession final : public Notifier {
 public:
  // A room has a handful of players; a relay that names more is not believed.
  static constexpr std::size_t kMaxPeers = 256;

  [[nodiscard]] const std::vector<NetPeerInfo>& peers() const { return _peers; }
  [[nodiscard]] const NetPeerInfo* peer(const std::string& peerId) const;
  [[nodiscard]] const std::map<std::string, NetPose>& poses() const { return _poses; }
  // The first peer whose role is "host"; none when there is none.
  [[nodiscard]] std::optional<std::string> hostPeerId() const;

  // One message of the relay; unknown kinds and malformed ones are dropped.
  void handleMessage(const sim::wire::Json& message);
  // Forgets every peer and pose; `disconnect` (when set) ends the relay
  // connection first. The callback slots keep their values.
  void leave();

  std::function<void()> disconnect;
  std::function<void(const NetPeerInfo&)> onPeerJoined;
  std::function<void(const std::string& peerId)> onPeerLeft;
  std::function<void()> onHostLeft;
  std::function<void(const std::string& message)> onError;
  std::function<void(const NetPose&)> onPose;
  std::function<void(const NetCombatSheet&)> onCombatSheet;
  std::function<void(const std::string& peerId, bool enabled)> onPvpEnabledAck;
  std::function<void(std::int64_t batchSeq, const std::vector<std::int64_t>& removed,
                     const std::vector<NetEntityPose>& entities, bool fullRecovery)>
      onEntityDelta;
  std::function<void(const sim::wire::Json&)> onKillReward;
  std::function<void(const NetLootSpawn&)> onLootSpawn;
  std::function<void(const std::string& lootId)> onLootDespawn;
  std::function<void(const sim::wire::Json&)> onLootGrant;
  std::function<void(const sim::wire::Json& fx)> onSpellFx;
  std::function<void(const NetChat&, const std::string& fromPeerId)> onChat;
  std::function<void(const std::string& requestId, const std::string& fromName, const std::string& fromCode)>
      onFriendRequest;

 private:
  void removePeer(const std::string& peerId);
  void takePose(const sim::wire::Json& pose);

  std::vector<NetPeerInfo> _peers;
  std::map<std::string, NetPose> _poses;
};

}  // namespace quill::client
