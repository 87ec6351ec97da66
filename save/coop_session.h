#pragma once
// Co-operative play of local saves: one player hosts a world inside their
// own client and friends join it through a room. The session opens the room,
// runs the hosted world on the host and registers each player's character in
// it, and answers the simulation link's connector with the way in: the
// in-process transport on the host, a tunnel through the room on a guest.
// Whenever the hosted world saves a character, its owner's local save gets
// the world's sheet. Everything runs on the interface thread's event loop.
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/core/notifier.h"
#include "net/sim_session.h"
#include "save/character_save.h"
#include "save/coop_launch.h"
#include "sim/core/clock.h"
#include "sim/world/world_rates.h"

namespace quill::sim {
struct CoopTradeCommit;
struct CoopWorldContent;
class CoopWorldHost;
class CoopClientLink;
}  // namespace quill::sim

namespace quill::client {

// The way into a co-op world for the simulation link.
struct CoopLogin {
  QString playerName;
  QString token;
  QString characterId;
  QString shardId = QStringLiteral("coop");
  SimConnector connect;
};

// One client's place in a room: messages addressed to single peers, the
// peers it knows, and the room's end. Callbacks run after the call that
// caused them returned.
class CoopRoom {
 public:
  virtual ~CoopRoom() = default;
  virtual void send(const std::string& peerId, const sim::wire::Json& message) = 0;
  // This player's pose for one peer of the room. Rooms that carry no poses
  // of their own drop it.
  virtual void sendPose(const std::string& /*peerId*/, const sim::wire::Json& /*pose*/) {}
  // Sends what is queued now instead of at the next flush.
  virtual void flush() = 0;
  // On the host its own peer id; on a guest the room's host, if any.
  [[nodiscard]] virtual std::optional<std::string> hostPeerId() const = 0;
  // How many peers the room announced.
  [[nodiscard]] virtual std::size_t peerCount() const = 0;
  [[nodiscard]] virtual bool isOpen() const = 0;
  [[nodiscard]] virtual std::string code() const = 0;
  // Leaves the room; no callback runs afterwards.
  virtual void close() = 0;

  std::function<void(const std::string& from, const sim::wire::Json& message)> onFrame;
  // A room player's own pose, sent beside the world's link by `sendPose`; the
  // pose as it came, from a peer the room knows.
  std::function<void(const std::string& from, const sim::wire::Json& pose)> onPose;
  std::function<void(const std::string& peerId)> onPeerJoined;
  std::function<void(const std::string& peerId)> onPeerLeft;
  std::function<void(const std::string& reason, bool hostLeft)> onClosed;
};

// Opens a room on a relay: the room, or the error text.
using CoopRoomOpener =
    std::function<void(bool isHost, const std::string& playerName, const std::string& relay, const std::string& code,
                       std::function<void(std::unique_ptr<CoopRoom> room, std::optional<std::string> error)>)>;

struct CoopSessionTimings {
  int registerTimeoutMs = 15'000;
  int stepMs = 50;
  // A host whose room went with the relay opens it again after this pause,
  // doubled after each failure up to the longest.
  int reopenFirstMs = 2'000;
  int reopenLongestMs = 15'000;
};

class CoopSession final : public QObject, public Notifier {
 public:
  using ContentLoader = std::function<std::shared_ptr<const sim::CoopWorldContent>()>;
  // The owner's save as the world last saved it; written to the local store.
  using SaveWriter = std::function<void(const CharacterSave& save, std::function<void(std::optional<std::string>)>)>;

  static constexpr std::size_t kMaxPendingAccountRequests = 64;
  static constexpr std::size_t kMaxCharacterIdLength = 64;
  static constexpr std::size_t kMaxCharacterNameLength = 32;  // UTF-16 units, after trimming
  static constexpr std::size_t kMaxSheetCharacters = 524'288;
  // Tokens of guests whose connection went, kept so they can resume.
  static constexpr std::size_t kMaxKeptTokens = 64;
  // The host's trades a guest's save remembers holding.
  static constexpr std::size_t kMaxStoredTrades = 64;
  CoopSession(CoopRoomOpener opener, ContentLoader content, SaveWriter writeSave, CoopSessionTimings timings = {});
  ~CoopSession() override;

  // Leaves any current session first; the error text, none on success.
  void openRoom(const std::string& playerName, const std::string& relay, CoopRole role, const std::string& code,
                std::function<void(std::optional<std::string> error)> done);
  // Starts the hosted world and registers the save's character in it.
  void startHost(const CharacterSave& save, std::function<void(std::optional<CoopLogin>, std::string error)> done);
  // Registers the save's character with the room's host.
  void startGuest(const CharacterSave& save, std::function<void(std::optional<CoopLogin>, std::string error)> done);
  // Stops the hosted world or leaves the room; waits for the save writes.
  void leave(std::function<void()> done = nullptr);
  // Host: its hero's pose goes to each guest by the room as well as through
  // the world, so guests keep hearing of the host while their tunnel to the
  // world lags or is being opened again. A guest sends none: the host's
  // world hears every guest through its tunnel, and holds them.
  void sendRelayPose(const sim::wire::Json& pose);
  // Guest: the host's pose as the room brought it.
  std::function<void(const sim::wire::Json& pose)> onRelayPose;

  [[nodiscard]] std::optional<CoopRole> role() const { return _role; }
  [[nodiscard]] bool active() const { return _room != nullptr || _hosted != nullptr; }
  [[nodiscard]] bool roomOnline() const { return _room && _room->isOpen(); }
  // Host: the room went with the relay and is being opened again under its code.
  [[nodiscard]] bool reopening() const { return _reopenTimer.isActive() || _reopenInFlight; }
  // The room's code as the relay named it; empty outside a room.
  [[nodiscard]] const std::string& roomCode() const { return _roomCode; }
  [[nodiscard]] std::size_t playerCount() const;
  [[nodiscard]] const std::optional<std::string>& lastError() const { return _lastError; }
  // The rates the hosted world runs at, from the host's save.
  [[nodiscard]] static sim::WorldRates hostWorldRatesFor(const CharacterSave& save);
  // Tests look inside through these.
  [[nodiscard]] sim::CoopWorldHost* hostedWorld() const { return _hosted.get(); }
  // Account messages that came before the hosted world, waiting for it.
  [[nodiscard]] std::size_t pendingAccountRequests() const { return _pendingAccountRequests.size(); }

 private:
  struct Registered {
    std::string owner;  // "local" for the host's own character, else the guest's peer id
    std::string token;
  };
  struct GuestConnection {
    std::int64_t key = 0;
    std::shared_ptr<sim::CoopClientLink> link;
  };
  struct Tunnel;

  void onHostFrame(const std::string& peerId, const sim::wire::Json& frame);
  void onGuestFrame(const sim::wire::Json& frame);
  void onGuestAccountMessage(const sim::wire::Json& message);
  void handleAccountRequest(const std::string& peerId, const sim::wire::Json& message);
  [[nodiscard]] std::shared_ptr<sim::CoopClientLink> guestLink(const std::string& peerId, std::int64_t key);
  // Registers a character in the hosted world: its token, or the refusal.
  // A resume names the token the character had: it keeps that token.
  [[nodiscard]] std::optional<std::string> registerCharacter(const std::string& owner, const std::string& characterId,
                                                             const std::string& name, const sim::wire::Json& sheet,
                                                             const std::optional<std::string>& resumeToken,
                                                             std::string& refusal);
  // Guest: registers the save with the host; the token, or the error text.
  void registerWithHost(const CharacterSave& save, bool resume,
                        std::function<void(std::optional<std::string> token, std::string error)> done);
  void openTunnel(int timeoutMs, std::function<void(SimTransportResult)> done);
  void forgetCharacterOf(const std::string& owner);
  void onWorldSheetSaved(const std::string& characterId, const sim::wire::Json& sheet);
  // trades: the host's trades the sheet holds (a guest's), recorded in its save.
  void queuePersist(const std::string& characterId, const sim::wire::Json& sheet,
                    const std::vector<std::string>& trades = {});
  // Host: a trade between its character and a guest's is held in its save.
  void onWorldTradeCommitted(const sim::CoopTradeCommit& commit);
  // Host: the guest's save holds its sheet of this revision; the trades it settles are released.
  void releaseHolds(const std::string& guestCharacterId, std::int64_t revision);
  void releaseHoldIds(const std::vector<std::string>& ids);
  // Host: holds of ended worlds are settled by the trades the guest's save names.
  void settleEarlierHolds(const std::string& guestCharacterId, const sim::wire::Json& storedTrades);
  // Host: a write that recorded these holds is on the disk; sheets waiting on them go.
  void holdsJournaled(const std::vector<std::string>& ids);
  [[nodiscard]] static std::int64_t sheetRevisionOf(const sim::wire::Json& sheet);
  // Guest: tells the host its save now holds the world's sheet of this revision.
  void acknowledgeStored(const std::string& characterId, std::int64_t revision);
  // Host: a guest's machine wrote its character's sheet.
  void onGuestStored(const std::string& peerId, const sim::wire::Json& message);
  // Takes the chosen save as the session's own, migrated where it must be.
  CharacterSave adoptActiveSave(const CharacterSave& chosen);
  void writeNext();
  void onRoomClosed(const std::string& reason, bool hostLeft);
  void scheduleReopen();
  void reopenRoom();
  void stopReopening();
  void onPeerLeft(const std::string& peerId);
  void failAccountWaits(const std::string& reason);
  void attachRoom(std::unique_ptr<CoopRoom> room);
  void hostConnect(int timeoutMs, std::function<void(SimTransportResult)> done);
  void guestConnect(int timeoutMs, std::function<void(SimTransportResult)> done);
  // The login of `save` into the co-op world, connecting by `connectBy` while this session lives.
  CoopLogin loginFor(const CharacterSave& save, const std::string& token,
                     void (CoopSession::*connectBy)(int, std::function<void(SimTransportResult)>));
  void stepWorld();

  CoopRoomOpener _opener;
  ContentLoader _content;
  SaveWriter _writeSave;
  CoopSessionTimings _timings;
  sim::SystemClock _clock;

  std::optional<CoopRole> _role;
  std::string _playerName;
  std::string _relay;
  std::string _roomCode;
  std::unique_ptr<CoopRoom> _room;
  std::shared_ptr<const sim::CoopWorldContent> _worldContent;
  std::unique_ptr<sim::CoopWorldHost> _hosted;
  QTimer _stepTimer;
  QTimer _reopenTimer;
  int _reopenAttempts = 0;
  bool _reopenInFlight = false;
  QElapsedTimer _stepClock;
  std::optional<std::string> _lastError;
  std::optional<CharacterSave> _activeSave;
  bool _hostLeft = false;
  std::map<std::string, Registered> _registered;  // by character id
  // Host: (character id, token) of guests that went, oldest first.
  std::vector<std::pair<std::string, std::string>> _keptTokens;
  // Guest: the token the host gave its character, presented when it resumes.
  std::string _guestToken;
  std::map<std::string, GuestConnection> _guests;
  std::vector<std::pair<std::string, sim::wire::Json>> _pendingAccountRequests;
  // The guest's current tunnel, told when its transport goes.
  std::shared_ptr<Tunnel> _tunnel;
  std::int64_t _tunnelCounter = 0;
  std::int64_t _requestCounter = 0;
  std::map<std::string, std::function<void(const sim::wire::Json&)>> _accountWaits;
  // Writes run one at a time; a newer sheet of the same save replaces one not yet written.
  bool _writing = false;
  bool _writeQueued = false;
  // The world's revision of the sheet the queued write carries; 0: none (a migration).
  std::int64_t _queuedRevision = 0;
  // Host: trades of this world that a guest's machine (guestCharacterId) has
  // not yet said it stored; what the holder received stays out of its save
  // (the host's) or its sheets (another guest's) meanwhile.
  struct LiveHold {
    std::string id;
    std::string guestCharacterId;
    std::int64_t awaitedRevision = 0;
    sim::wire::Json received;
    std::int64_t receivedGold = 0;
    bool journaled = false;  // the host's save records it
    // Whose sheets go without what it received: the host's character, or
    // a guest's in a trade with another guest.
    std::string holderCharacterId;
  };
  // Host: each guest's last sheet from the world, sent again once a hold on it ends.
  std::map<std::string, sim::wire::Json> _lastGuestSheets;
  std::vector<LiveHold> _liveHolds;
  // Host: the last sheet the world saved of its character, as it stands.
  std::optional<sim::wire::Json> _lastHostSheet;
  // Host: a guest's traded sheet waits here until the host's save records the hold.
  std::map<std::string, std::pair<std::string, sim::wire::Json>> _deferredSheets;
  // From the world's stop until the room goes: a registration then finds no
  // world that will come and is refused, rather than queued for one.
  bool _leaving = false;
  std::vector<std::function<void()>> _afterWrites;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace quill::client
