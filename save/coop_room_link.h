#pragma once
// A co-op room through the relay: the "hello"/"welcome" handshake, then
// messages for single peers gathered in an outbox that is flushed every
// 50 ms as "coop_frames" chunks, one frame per addressee, and put together
// again on the other side. The host takes frames only from the room's
// guests, a guest only from its host; the sender is the "from" the relay
// stamped, and a message of a kind only a host may send counts only from
// the room's host. What a peer can make this client hold is bounded: chunks per
// frame, open frames and bytes per sender and in all, each kept a while.
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/net_session.h"
#include "net/relay_connector.h"
#include "save/coop_session.h"

namespace quill::client {

struct CoopRoomLinkOptions {
  int handshakeMs = 8'000;
  int flushMs = 50;
  int pingMs = 30'000;
  // An incomplete frame is dropped when its last chunk is this old.
  int chunkExpiryMs = 30'000;
  // What incomplete frames may hold, of one sender and of all.
  std::size_t maxBufferedBytesPerSender = 24u * 1024 * 1024;
  std::size_t maxBufferedBytes = 64u * 1024 * 1024;
};

struct CoopRoomHello {
  bool isHost = false;
  std::string room;  // a host may leave it empty: the relay names the room
  std::string name;
  std::string token;
};

class CoopRoomLink final : public QObject, public CoopRoom {
 public:
  // UTF-16 units of one chunk's "d", and the chunks of one frame.
  static constexpr std::size_t kChunkUnits = 262'144;
  static constexpr std::size_t kMaxChunks = 128;
  static constexpr std::size_t kMaxOpenFramesPerSender = 4;

  using Opened = std::function<void(std::unique_ptr<CoopRoomLink> room, std::optional<std::string> error)>;
  // Sends the hello over the connected transport and waits for the welcome.
  static void open(std::unique_ptr<RelayTransport> transport, const CoopRoomHello& hello, CoopRoomLinkOptions options,
                   Opened done);

  ~CoopRoomLink() override;

  void send(const std::string& peerId, const sim::wire::Json& message) override;
  void sendPose(const std::string& peerId, const sim::wire::Json& pose) override;
  void flush() override;
  [[nodiscard]] std::optional<std::string> hostPeerId() const override;
  [[nodiscard]] std::size_t peerCount() const override;
  [[nodiscard]] bool isOpen() const override { return !_closed; }
  [[nodiscard]] std::string code() const override { return _room; }
  void close() override;

  [[nodiscard]] const std::string& peerId() const { return _peerId; }
  // The room's players as the relay announced them, this client included.
  [[nodiscard]] const NetSession& session() const { return _session; }
  // Tests look inside through these.
  [[nodiscard]] std::size_t bufferedBytes() const { return _bufferedBytes; }
  [[nodiscard]] std::size_t openFrames() const;

  // A text of at most `units` UTF-16 units per piece, cut between code points.
  [[nodiscard]] static std::vector<std::string> splitUtf16Units(const std::string& text, std::size_t units);

 private:
  struct Pending {
    std::int64_t n = 0;
    std::vector<std::optional<std::string>> chunks;
    std::size_t have = 0;
    std::size_t bytes = 0;
    std::int64_t touchedMs = 0;
  };

  CoopRoomLink(std::unique_ptr<RelayTransport> transport, CoopRoomLinkOptions options);
  void onWelcome(const sim::wire::Json& welcome);
  void onMessage(const sim::wire::Json& message);
  void feedSession(const sim::wire::Json& message);
  void onChunk(const sim::wire::Json& message);
  void deliver(const std::string& from, const std::string& text);
  void deliverPose(const std::string& from, const sim::wire::Json& message);
  void dropBuffersOf(const std::string& from);
  void dropBuffer(std::map<std::string, Pending>::iterator it);
  void expireBuffers();
  void closeFromRelay(const std::string& reason, bool hostLeft);
  [[nodiscard]] bool accepts(const std::string& from) const;

  std::unique_ptr<RelayTransport> _transport;
  CoopRoomLinkOptions _options;
  std::string _peerId;
  std::string _room;
  bool _isHost = false;
  bool _closed = false;
  NetSession _session;
  // What the session reported while it handled a message, told once it returned.
  std::vector<std::function<void()>> _sessionNews;
  // Whether the session took the pose it was just handed.
  bool _poseTaken = false;
  std::map<std::string, std::vector<sim::wire::Json>> _outbox;
  std::int64_t _nextFrameId = 0;
  std::map<std::string, Pending> _pending;  // by from + ":" + id
  std::size_t _bufferedBytes = 0;
  QTimer _flushTimer;
  QTimer _pingTimer;
  QTimer _expiryTimer;
  QElapsedTimer _clock;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

// The refusal of a room to a player who is not signed in.
inline constexpr const char* kCoopSignInRefusal = "Log in to use co-op";

// Rooms through the relay at the address, signed in by the account's token
// (none: the player must sign in first, `kCoopSignInRefusal`).
[[nodiscard]] CoopRoomOpener relayCoopRoomOpener(std::function<RelayAddress()> address,
                                                 std::function<std::optional<std::string>()> token,
                                                 CoopRoomLinkOptions options = {});

}  // namespace quill::client
