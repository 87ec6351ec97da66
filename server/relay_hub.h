#pragma once
// The relay between players' clients: co-op rooms (one host, its guests),
// friend presence by friend code, and friend requests between them. It
// holds no game state: it checks each connection's account token on its
// first frame, names every peer itself, and passes on only what it wrote:
// a chunk of a co-op frame goes to the one peer it is addressed to, with
// the sender's id stamped by the relay. Single-threaded; the listener feeds
// it from one loop.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/protocol/wire_json.h"

namespace quill::sim {
class SimClientLink;
}

namespace quill::server {

struct RelayLimits {
  // Both ways: a chunk of 262,144 characters with its envelope fits.
  std::size_t maxMessageBytes = 2 * 1024 * 1024;
  std::size_t maxChunks = 128;
  // A chunk's "d" in UTF-8 bytes: 262,144 UTF-16 units are at most three bytes each.
  std::size_t maxChunkBytes = 262'144 * 3;
  std::size_t maxPeersPerRoom = 16;
  std::size_t maxRooms = 20'000;
  // A connection quiet this long is closed (rooms ping every 30 s, presence every 20 s).
  std::int64_t idleMs = 90'000;
  // A connection that has not sent its first frame by then is closed.
  std::int64_t firstFrameMs = 10'000;
  // A friend request the code holder leaves unanswered.
  std::int64_t friendRequestMs = 10'000;
};

class RelayHub {
 public:
  using ConnectionId = std::uint64_t;
  // The account a token signs in; none refuses the connection.
  using TokenCheck = std::function<std::optional<std::string>(const std::string& token)>;
  // Random bytes for peer ids, room codes and request ids.
  using RandomHex = std::function<std::string(std::size_t bytes)>;

  RelayHub(TokenCheck check, RandomHex random, RelayLimits limits = {});
  ~RelayHub();
  RelayHub(const RelayHub&) = delete;
  RelayHub& operator=(const RelayHub&) = delete;

  ConnectionId attach(std::shared_ptr<sim::SimClientLink> link, std::int64_t nowMs);
  void receive(ConnectionId id, std::string_view text, std::int64_t nowMs);
  // The connection ended (after a close of ours too): its room and presence go.
  void detach(ConnectionId id);
  // Closes what stayed quiet or never spoke, and answers friend requests nobody did.
  void sweep(std::int64_t nowMs);

  [[nodiscard]] const RelayLimits& limits() const { return _limits; }

 private:
  enum class Kind { fresh, roomHost, roomGuest, presence, friendAdd };
  struct Connection {
    std::shared_ptr<sim::SimClientLink> link;
    Kind kind = Kind::fresh;
    std::string accountId;
    std::string peerId;
    std::string name;
    std::string room;
    std::string friendCode;
    std::int64_t openedMs = 0;
    std::int64_t lastHeardMs = 0;
    bool closing = false;
  };
  struct Room {
    std::string code;
    ConnectionId host = 0;
    std::vector<ConnectionId> members;  // the host first
  };
  struct FriendRequest {
    ConnectionId from = 0;
    ConnectionId holder = 0;
    std::int64_t deadlineMs = 0;
  };

  void first(ConnectionId id, Connection& c, const sim::wire::Json& frame);
  void hello(ConnectionId id, Connection& c, const sim::wire::Json& frame);
  void presence(ConnectionId id, Connection& c, const sim::wire::Json& frame);
  void friendAdd(ConnectionId id, Connection& c, const sim::wire::Json& frame);
  void coopFrames(ConnectionId id, Connection& c, const sim::wire::Json& frame);
  void friendAnswer(ConnectionId id, Connection& c, const sim::wire::Json& frame, bool accepted);
  void leaveRoom(ConnectionId id, Connection& c);
  void send(Connection& c, const sim::wire::Json& message);
  void refuse(Connection& c, const std::string& message);
  void close(Connection& c);
  [[nodiscard]] Connection* find(ConnectionId id);
  [[nodiscard]] std::string uniquePeerId();

  TokenCheck _check;
  RandomHex _random;
  RelayLimits _limits;
  ConnectionId _next = 1;
  std::map<ConnectionId, Connection> _connections;
  std::map<std::string, Room> _rooms;
  std::map<std::string, ConnectionId> _peers;      // peer id -> connection
  std::map<std::string, ConnectionId> _presences;  // friend code -> connection
  std::map<std::string, FriendRequest> _friendRequests;
};

}  // namespace quill::server
