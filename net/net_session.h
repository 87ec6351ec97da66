#pragma once
// A client's session with the other players' clients of a co-op room, as the
// relay announces them: the peers in the order they came (each with its
// role), the last pose of each, and the table of the relay's peer messages
// with the callbacks they reach. Messages that only the room's host may send
// (its world's monsters, loot, rewards and events) count only when their
// sender, which the relay stamps into "from", is the known host; anything
// else of those kinds is dropped unseen.
//
// The program has one such session (`netSession`): it keeps the relay host
// from which the presence, the friend requests and the co-op rooms take the
// relay's address, and answers whether this client's own world decides
// (`isSimAuthority`). It opens no relay connection of its own: the presence,
// the friend requests and every co-op room open theirs. A co-op room link
// keeps a session of its own for its room's peers, feeds it every relay
// message it does not carry itself and reads its peers and host from it.
// All calls come on the interface thread.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "client/core/host_policy.h"
#include "client/core/notifier.h"
#include "net/net_combat_sheet.h"
#include "net/net_records.h"
#include "sim/protocol/wire_json.h"

namespace quill::client {

class Preferences;
class SimSession;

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
  static constexpr const char* kRelayHostKey = "net_relay_host_v1";
  // Older clients kept the relay as a whole address; its host is all that counts.
  static constexpr const char* kRelayUrlKey = "net_relay_url_v1";
  // The relay's host while none is stored.
  static constexpr const char* kDefaultRelayHost = "127.0.0.1";

  // A session without a stored relay host (a co-op room's own).
  NetSession() = default;
  // Loads the stored relay host at once; without a store there is nothing
  // to read, and the host stays loopback.
  explicit NetSession(Preferences* preferences);

  // --- the relay host
  // Reads the stored host; an older client's whole address, when no host
  // is stored, is moved once to the host key (the older key stays).
  void loadRelayHost(Preferences& preferences);
  // The host the player chose, as written back ("127.0.0.1" while none).
  [[nodiscard]] std::string relayHost() const;
  // None: no host was stored, and the game server's relay is used.
  [[nodiscard]] const std::optional<RelayHostChoice>& chosenRelayHost() const { return _relayHost; }
  // Runs `then` once the stored host is loaded: at once when it is.
  void whenRelayUrlReady(std::function<void()> then);
  // Stores the relay the player named; blank text forgets it (the older
  // key too, which would bring it back). A text that is no host is
  // refused with false and changes nothing.
  bool setRelayHost(const std::string& text);

  // --- who holds the world
  // The simulation link and whether a server play session is active (a
  // server's or a co-op world's character is being played); unbound: no
  // link and no play session.
  void bindSimulationLink(const SimSession* link, std::function<bool()> serverPlayActive);
  // True when the link is neither connected nor connecting and no server
  // play session is active: this client's own local simulation decides the world.
  [[nodiscard]] bool isSimAuthority() const;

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
  // Set by the world's presence; no relay message calls it.
  std::function<void()> onDisconnected;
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
  Preferences* _preferences = nullptr;
  std::optional<RelayHostChoice> _relayHost;
  bool _relayUrlReady = false;
  std::vector<std::function<void()>> _waitingForRelayUrl;
  const SimSession* _link = nullptr;
  std::function<bool()> _serverPlayActive;
};

// The program's one session, made on first use; the first caller's
// preferences hold its relay host.
NetSession& netSession(Preferences* preferences = nullptr);

}  // namespace quill::client
