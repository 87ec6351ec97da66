#pragma once
// The client's end of the simulation protocol: hello and welcome, intents
// out, gated event batches in with their acknowledgements, snapshots, the
// heartbeat with recovery, world failover, and the requests that wait for an
// answer (logout, checkpoint, social). Everything runs on the interface
// thread's event loop; stale asynchronous work is cancelled by epochs.
#include <QString>
#include <QTimer>
#include <QUrl>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/core/notifier.h"
#include "net/batch_gate.h"
#include "net/heartbeat.h"
#include "net/sim_connector.h"
#include "sim/protocol/codec.h"
#include "sim/protocol/envelope.h"
#include "sim/protocol/sim_message.h"
#include "sim/world/world_rates.h"

namespace quill::client {

class Preferences;

inline constexpr const char* kSimHostPreferenceKey = "net_sim_host_v1";
// The first six attempts come quickly (pauses of 1, 2, 4, 8 and 8 s), for a
// blip; the rest wait the capped pause each, so a world that restarts within
// about three minutes finds its players still trying.
inline constexpr int kQuickReconnectAttempts = 6;
inline constexpr int kMaxReconnectAttempts = 16;
inline constexpr int kReconnectBackoffCapUnits = 15;
inline constexpr const char* kClientUpdateRequiredText = "Update the app to join this world.";

struct SimEndpoint {
  QString shardId;
  QString host;
  int tcpPort = kDefaultSimTcpPort;
  int wsPort = kDefaultSimWsPort;
};

enum class ReleaseMatch { same, older, newer, unknown };

// What failover needs of a world of the account service's list.
struct WorldSummary {
  QString shardId;
  QString host;
  int tcpPort = kDefaultSimTcpPort;
  int wsPort = kDefaultSimWsPort;
  std::int64_t playerCount = 0;
  std::int64_t maxPlayers = 70;
  ReleaseMatch releaseMatch = ReleaseMatch::unknown;
};

// Other, not full worlds: same or unknown release first, then most free
// places, then shard id.
[[nodiscard]] std::vector<WorldSummary> selectDrainDestinations(const QString& currentShardId,
                                                                const std::vector<WorldSummary>& worlds);
// Where a move asked for by the world goes: with a destination (a party
// invitation accepted in another world), that world and then, should it
// not take the player, the world it came from; without one, the drain's.
[[nodiscard]] std::vector<WorldSummary> selectMoveDestinations(const QString& currentShardId,
                                                               const std::optional<QString>& destination,
                                                               const std::vector<WorldSummary>& worlds);

// A connector handed in instead of the network (co-op play): host, time
// limit, and the callback with the connected transport or an error.
using SimConnector = std::function<void(const QString& simHost, int timeoutMs,
                                        std::function<void(SimTransportResult)>)>;
using WorldLister = std::function<void(std::function<void(std::optional<std::vector<WorldSummary>>)>)>;

struct SimConnectOptions {
  QString characterId;
  QString name;
  QString shardId = QStringLiteral("world-1");
  QString token;
  std::optional<SimEndpoint> endpoint;
  std::optional<QString> startingLandId;
  SimConnector connector;
};

enum class SimConnectOutcome { connected, loginQueued, clientUpdateRequired, failed };

struct SimConnectResult {
  SimConnectOutcome outcome = SimConnectOutcome::failed;
  QString error;
  std::optional<sim::LoginQueueStatus> queue;  // with loginQueued
  [[nodiscard]] bool ok() const { return outcome == SimConnectOutcome::connected; }
};

// The waits of the link; the defaults are the protocol's, tests shorten them.
struct SimSessionTimings {
  int helloTimeoutMs = 8000;
  int connectTimeoutMs = kSimConnectTimeoutMs;
  int logoutTimeoutMs = 5000;
  int checkpointTimeoutMs = 2000;
  int socialTimeoutMs = 8000;
  int backoffUnitMs = 1000;
};

struct SocialRequestTargets {
  std::optional<std::string> requestId;
  std::optional<std::string> targetAccountId;
  std::optional<std::string> targetActorId;
  // A "send" to the account the server gave this friend code.
  std::optional<std::string> friendCode;
};

class SimSession final : public Notifier {
 public:
  explicit SimSession(Preferences* preferences = nullptr, SimSessionTimings timings = {});
  ~SimSession() override;

  // --- public state
  QString simHost = QStringLiteral("127.0.0.1");
  // The address the link last connected to (its scheme names the transport).
  QUrl connectedUri;
  std::optional<std::string> actorId;
  std::optional<std::string> shardId;
  sim::WorldRates worldRates;  // the last welcome's, sanitised; the defaults without one
  sim::ContentVersionSet contentVersions;
  std::int64_t welcomeCount = 0;
  std::int64_t tick = 0;
  std::optional<std::string> lastError;
  bool sessionActive = false;
  bool recovering = false;
  bool linkLost = false;
  int reconnectAttempt = 0;
  bool frozen = false;
  std::optional<std::int64_t> rttMs;
  std::optional<SimWorldSnapshot> lastSnapshot;
  std::int64_t dayNightOriginMs = 0;
  std::vector<std::string> rainingLands;

  // --- handler slots
  std::function<void(const std::vector<sim::SimEvent>&)> onEvents;
  std::function<void(const SimWorldSnapshot&)> onSnapshot;
  std::function<void(const sim::wire::Json&)> onPose;
  std::function<void(const sim::wire::Json&)> onSpellFx;
  std::function<void(const sim::wire::Json&)> onSocialSnapshot;
  std::function<void(const sim::wire::Json&)> onSocialUpdate;
  std::function<void(const std::string&)> onSocialError;
  std::function<void(const std::string&)> onNonFatalError;
  std::function<void()> onDisconnected;
  // A welcome came, the first or one after a reconnect or a move: its sky
  // and rates are the world's from now on.
  std::function<void()> onWelcome;
  // A reconnect reached a world that restarted since the last welcome: what
  // lived only in the old process (trades, invitations) is gone.
  std::function<void()> onServerRestarted;
  // Failover took the character to another world, named by its shard id.
  std::function<void(const std::string& shardId)> onWorldMoved;
  // The account service's world list, for failover.
  WorldLister listWorlds;
  // The origin the connector uses; the configured public game origin unless a test sets it.
  std::function<std::optional<QUrl>()> publicOrigin;

  // --- connection
  void connect(SimConnectOptions options, std::function<void(SimConnectResult)> done);
  void leaveLoginQueue(SimConnectOptions options, std::function<void()> done = {});
  void disconnect(std::function<void()> done = {});
  void setSimHost(const QString& text);
  void markGameplayReady();
  void checkConnectionNow();
  [[nodiscard]] bool isConnected() const;

  // --- sending; nothing is sent or queued while not connected
  void sendIntent(const sim::SimIntent& intent);
  void setPvpEnabled(bool enabled);
  void requestCombatState();
  void publishPose(const sim::wire::Json& pose);
  void publishSpellFx(sim::wire::Json fx);
  void requestSnapshotRefresh(const std::string& reason = std::string(sim::kSnapshotReasonManualRefresh));
  void requestOnlineRoster() { requestSnapshotRefresh(std::string(sim::kSnapshotReasonOnlineRoster)); }
  void requestFloorInterest(std::int64_t floorId, const std::string& mapPath, std::int64_t runtimeRevision = 0);
  void ackEvents(std::int64_t tick, std::optional<std::int64_t> batchSeq);

  // --- requests that wait for an answer
  void sendSocialRequest(const std::string& action, const std::string& clientRequestId,
                         const SocialRequestTargets& targets, std::function<void(std::optional<std::string>)> done);
  // The server's refusal text; none when accepted, not asked or unanswered.
  void requestLogout(std::function<void(std::optional<std::string>)> done);
  void requestCheckpoint(std::function<void()> done);

  [[nodiscard]] std::int64_t lastAckedTick() const { return _lastAckedTick; }
  [[nodiscard]] std::int64_t lastAckedBatchSeq() const { return _lastAckedBatchSeq; }
  [[nodiscard]] static int reconnectBackoffMs(int attempt, int unitMs = 1000);

  // Feeds one inbound message's text, as a transport does.
  void handleMessageText(std::string_view text);

 private:
  struct HelloResult {
    SimConnectOutcome outcome = SimConnectOutcome::failed;
    QString error;
    std::optional<sim::LoginQueueStatus> queue;
  };
  struct OpenRequest {
    QString characterId, name, shardId, token;
    std::optional<SimEndpoint> endpoint;
    std::int64_t lastAckedBatchSeq = 0, lastAckedTick = 0;
    std::optional<int> attemptEpoch;
    bool leaveLoginQueue = false;
    std::optional<QString> startingLandId;
  };

  void openTransport(OpenRequest request, std::function<void(HelloResult)> done);
  void attach(std::unique_ptr<RelayTransport> transport);
  void detachTransport();
  static void retire(std::unique_ptr<RelayTransport> transport);
  void endHelloWait(HelloResult result);
  void sendMessage(const sim::wire::Json& message);
  void dispatch(const sim::wire::Json& message);
  void deliverEvents(const sim::wire::Json& events);
  void deliverDecoded(const std::vector<sim::SimEvent>& events);
  // The heartbeat and idle clock of every message; false once the link is dead.
  [[nodiscard]] bool noteMessage();
  void handleEventsFrame(sim::SimEventsFrame frame);
  void handleWelcome(const sim::wire::Json& message);
  void handleError(const sim::wire::Json& message);
  void handleSnapshot(const sim::wire::Json& message);
  void deliverSocial(const sim::wire::Json& message);
  void failPendingSocialWaits();
  void sendReadyIfNeeded();
  void handleDisconnect();
  void handleFatalServerError(const std::string& text);
  void rejectClientUpdate();
  void forgetReplicationState();
  [[nodiscard]] bool attemptIsStale(int epoch) const;

  void startHeartbeat();
  void stopHeartbeat();
  void beginRecovery(const std::string& reason, bool forceTransportTeardown);
  void scheduleReconnectAttempt();
  void queueNextReconnectAttempt();
  void onReconnectSuccess(int epoch);
  void onRecoveryExpired();
  void cancelRecovery();
  void invalidateRecoveryAttempts();
  [[nodiscard]] bool serverStillHoldsActor() const;
  void beginWorldFailover(std::optional<QString> destination = std::nullopt);
  void tryFailoverDestination(std::vector<WorldSummary> worlds, std::size_t index, OpenRequest base);
  void exhaustWorldFailover(const std::string& text);
  [[nodiscard]] std::int64_t nowMs() const;

  Preferences* _preferences;
  SimSessionTimings _timings;
  std::unique_ptr<RelayTransport> _transport;

  std::function<void(HelloResult)> _helloWait;
  QTimer _helloTimer;
  std::function<void(std::optional<std::string>)> _logoutWait;
  std::vector<std::function<void(std::optional<std::string>)>> _logoutWaiters;
  QTimer _logoutTimer;
  std::function<void()> _checkpointWait;
  bool _logoutAcked = false;
  bool _closing = false;
  bool _suppressRecovery = false;
  bool _attemptInFlight = false;
  std::optional<int> _inFlightEpoch;
  bool _failingOver = false;
  std::optional<std::string> _simEpoch;
  bool _gameplayReady = false;
  int _recoveryEpoch = 0;
  int _openEpoch = 0;
  std::int64_t _lastAckedTick = 0;
  std::int64_t _lastAckedBatchSeq = 0;
  ReplicationBatchConsumer _batchConsumer;
  FloorInterestBaselineConsumer _floorInterestConsumer;
  std::unique_ptr<SimHeartbeatMonitor> _heartbeat;
  QTimer _pingTimer;
  QTimer _checkTimer;
  SimConnectOptions _session;
  bool _haveSession = false;
  std::optional<std::int64_t> _lastMessageAt;
  QTimer _reconnectTimer;
  struct PendingSocial {
    std::function<void(std::optional<std::string>)> done;
    std::unique_ptr<QTimer> timer;
  };
  std::map<std::string, PendingSocial> _pendingSocial;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

// The program's one link, made on first use; the first caller's preferences
// keep its host.
SimSession& simSession(Preferences* preferences = nullptr);

}  // namespace quill::client
