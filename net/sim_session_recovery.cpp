// The simulation session's heartbeat, its reconnects and its moves to another world.
#include "net/sim_session.h"

#include <QDateTime>
#include <QDebug>
#include <QObject>
#include <algorithm>
#include <nlohmann/json.hpp>

#include "client/core/preferences.h"
#include "client/core/host_policy.h"
#include "client/core/logout_rules.h"
#include "sim/protocol/codec.h"
#include "sim/protocol/messages_combat.h"
#include "sim/protocol/messages_session.h"
#include "sim/protocol/replication_delta.h"
#include "sim/protocol/wire_parse.h"
#include "sim/protocol/wire_read.h"
#include "sim/server/world_services.h"

namespace quill::client {

using sim::wire::Json;

namespace {

// Measured from the last inbound message with a strict comparison, so at exactly 30,000 ms of
// silence the actor no longer counts as held.
constexpr std::int64_t kServerHoldsActorMs = 30'000;

// An unknown release ranks with the same one, so a world is put behind the others only when it is
// known to be older or newer.
int releaseRank(ReleaseMatch m) { return m == ReleaseMatch::same || m == ReleaseMatch::unknown ? 0 : 1; }

}  // namespace

std::vector<WorldSummary> selectDrainDestinations(const QString& current, const std::vector<WorldSummary>& worlds) {
  std::vector<WorldSummary> out;
  for (const auto& w : worlds) {
    // A world with a limit of 0 is dropped here too, since 0 < 0 is false.
    if (!w.shardId.isEmpty() && w.shardId != current && w.playerCount < w.maxPlayers) out.push_back(w);
  }
  std::stable_sort(out.begin(), out.end(), [](const WorldSummary& a, const WorldSummary& b) {
    if (releaseRank(a.releaseMatch) != releaseRank(b.releaseMatch)) {
      return releaseRank(a.releaseMatch) < releaseRank(b.releaseMatch);
    }
    // Compares places, not how full a world is: 60 of 70 leaves 10 and 40 of 100 leaves 60, so the
    // second goes first. An older world with 70 free still comes after both, because the rank was
    // compared before.
    const auto freeA = a.maxPlayers - a.playerCount, freeB = b.maxPlayers - b.playerCount;
    if (freeA != freeB) return freeA > freeB;
    return a.shardId < b.shardId;
  });
  return out;
}

std::vector<WorldSummary> selectMoveDestinations(const QString& current, const std::optional<QString>& destination,
                                                 const std::vector<WorldSummary>& worlds) {
  if (!destination || destination->isEmpty() || *destination == current) return selectDrainDestinations(current, worlds);
  std::vector<WorldSummary> out;
  // The world that asked is still open: it is the way back.
  for (const QString& wanted : {*destination, current}) {
    // Neither capacity nor release is checked here, unlike in the drain's choice; a full world is
    // tried and may refuse. A world missing from the list is skipped, so the result can be empty,
    // which ends the failover.
    const auto it = std::find_if(worlds.begin(), worlds.end(), [&](const WorldSummary& w) { return w.shardId == wanted; });
    if (it != worlds.end()) out.push_back(*it);
  }
  return out;
}

// ---------------------------------------------------------------------------
// Heartbeat and recovery

void SimSession::startHeartbeat() {
  stopHeartbeat();
  _heartbeat = std::make_unique<SimHeartbeatMonitor>(
      SimHeartbeatMonitor::Callbacks{
          .onPing =
              [this] {
                if (actorId) sendIntent(sim::SimIntent(sim::HeartbeatIntent{.actorId = *actorId}));
              },
          .onFrozenChanged =
              [this](bool f) {
                frozen = f;
                // Completes a recovery that kept its transport: scheduleReconnectAttempt leaves a
                // connected but frozen link waiting, and the thaw reported here is what ends that
                // wait.
                if (!f && recovering && isConnected() && !linkLost) onReconnectSuccess(_recoveryEpoch);
                notifyListeners();
              },
          .onDead = [this] { beginRecovery("sim server unreachable", true); },
          .onRecover = [this] { beginRecovery("no response from server", true); },
          .onRtt =
              [this](std::int64_t ms) {
                rttMs = ms;
                notifyListeners();
              },
      },
      [this] { return nowMs(); });
  _heartbeat->start();
  _pingTimer.start();
  _checkTimer.start();
}

void SimSession::stopHeartbeat() {
  _pingTimer.stop();
  _checkTimer.stop();
  if (_heartbeat) {
    // Stopped after it is forgotten, so its callbacks cannot reach a half-stopped link.
    auto monitor = std::move(_heartbeat);
    monitor->stop();
  }
  frozen = false;
  rttMs.reset();
}

// An attempt counts only while the recovery that started it is still running. Each new or
// cancelled recovery raises the epoch, so an answer carrying an older number is recognised even if
// another recovery has begun since.
bool SimSession::attemptIsStale(int epoch) const {
  return _suppressRecovery || linkLost || !recovering || _recoveryEpoch != epoch;
}

int SimSession::reconnectBackoffMs(int attempt, int unitMs) {
  // The attempt is the number already made. With a unit of 1000, attempt 1 gives 1 s, attempt 5
  // clamps to a shift of 3 and gives 8 s, and attempt 6 gives 15 s. Over all 16 attempts the
  // pauses add up to 23 + 10 × 15 = 173 s, plus the time the attempts take.
  if (attempt >= kQuickReconnectAttempts) return unitMs * kReconnectBackoffCapUnits;
  const int n = std::clamp(attempt - 1, 0, 3);
  return unitMs * (1 << n);
}

bool SimSession::serverStillHoldsActor() const {
  return _lastMessageAt && nowMs() - *_lastMessageAt < kServerHoldsActorMs;
}

void SimSession::beginRecovery(const std::string& reason, bool forceTransportTeardown) {
  if (!sessionActive || _suppressRecovery || linkLost) return;
  if (forceTransportTeardown) {
    stopHeartbeat();
    detachTransport();
  }
  lastError = reason;
  qInfo("SimSession recovery: %s", reason.c_str());
  // A second call during a recovery may still tear the transport down and replace the error, but
  // it neither restarts the count nor starts a second chain of attempts.
  if (!recovering) {
    ++_recoveryEpoch;
    recovering = true;
    reconnectAttempt = 0;
    // Deferred to the event loop so that the caller, which may be a heartbeat callback, returns
    // before an attempt starts. The shared flag is tested before the session is touched, as it may
    // be gone by then.
    QTimer::singleShot(0, [this, alive = _alive] {
      if (*alive) scheduleReconnectAttempt();
    });
  }
  notifyListeners();
}

void SimSession::scheduleReconnectAttempt() {
  if (!recovering || linkLost || _attemptInFlight) return;
  if (isConnected()) {
    // A frozen link is left alone here; the heartbeat finishes the recovery on the thaw or tears
    // the link down.
    if (!frozen) onReconnectSuccess(_recoveryEpoch);
    return;
  }
  if (reconnectAttempt >= kMaxReconnectAttempts) {
    onRecoveryExpired();
    return;
  }
  const int epoch = _recoveryEpoch;
  ++reconnectAttempt;
  // Must come before the request is built, because the request copies the last acknowledged batch
  // and tick.
  if (!serverStillHoldsActor()) forgetReplicationState();
  _attemptInFlight = true;
  _inFlightEpoch = epoch;
  notifyListeners();
  OpenRequest request{_session.characterId,
                      _session.name.isEmpty() ? QStringLiteral("Adventurer") : _session.name,
                      _session.shardId.isEmpty() ? QStringLiteral("world-1") : _session.shardId,
                      _session.token,
                      _session.endpoint,
                      _lastAckedBatchSeq,
                      _lastAckedTick,
                      epoch};
  openTransport(std::move(request), [this, alive = _alive, epoch](HelloResult r) {
    if (!*alive) return;
    // Only the attempt that set the in-flight mark may clear it; a late answer from an older epoch
    // would otherwise let two attempts run at once.
    if (_inFlightEpoch == epoch) {
      _attemptInFlight = false;
      _inFlightEpoch.reset();
    }
    if (r.outcome == SimConnectOutcome::connected) {
      if (attemptIsStale(epoch)) {
        detachTransport();
      } else {
        onReconnectSuccess(epoch);
      }
      return;
    }
    // A stale failure must stop here, or it would queue attempts for a recovery that has ended.
    if (attemptIsStale(epoch)) return;
    stopHeartbeat();
    detachTransport();
    lastError = r.error.toStdString();
    queueNextReconnectAttempt();
    notifyListeners();
  });
}

void SimSession::queueNextReconnectAttempt() {
  _reconnectTimer.stop();
  // After the sixteenth failure the recovery expires at once, without a last pause.
  if (reconnectAttempt < kMaxReconnectAttempts) {
    _reconnectTimer.start(reconnectBackoffMs(reconnectAttempt, _timings.backoffUnitMs));
  } else {
    onRecoveryExpired();
  }
}

void SimSession::onReconnectSuccess(int epoch) {
  // Tested before the recovering flag is cleared, since the test itself depends on that flag.
  if (attemptIsStale(epoch)) {
    detachTransport();
    return;
  }
  recovering = false;
  reconnectAttempt = 0;
  _reconnectTimer.stop();
  frozen = false;
  lastError.reset();
  requestSnapshotRefresh();
  sendReadyIfNeeded();
  notifyListeners();
}

void SimSession::onRecoveryExpired() {
  if (!recovering && !sessionActive) return;
  recovering = false;
  // Final for this link: with this set, beginRecovery, scheduleReconnectAttempt and
  // checkConnectionNow all return early.
  linkLost = true;
  invalidateRecoveryAttempts();
  _reconnectTimer.stop();
  stopHeartbeat();
  detachTransport();
  if (onDisconnected) onDisconnected();
  notifyListeners();
}

void SimSession::cancelRecovery() {
  recovering = false;
  reconnectAttempt = 0;
  _reconnectTimer.stop();
  invalidateRecoveryAttempts();
}

void SimSession::invalidateRecoveryAttempts() {
  // Raised before the hello wait is ended, so an attempt answered with this failure finds itself
  // stale and queues nothing.
  ++_recoveryEpoch;
  endHelloWait({SimConnectOutcome::failed, QStringLiteral("recovery invalidated"), {}});
  _attemptInFlight = false;
  _inFlightEpoch.reset();
}

void SimSession::checkConnectionNow() {
  if (!sessionActive || linkLost) return;
  if (_heartbeat) {
    _heartbeat->checkNow();
  } else if (recovering && _reconnectTimer.isActive()) {
    _reconnectTimer.stop();
    scheduleReconnectAttempt();
  }
}

// ---------------------------------------------------------------------------
// World failover

void SimSession::beginWorldFailover(std::optional<QString> destination) {
  if (_failingOver || linkLost) return;
  _failingOver = true;
  // Set before the transport is detached, so that beginRecovery ignores the loss of the old link
  // while another world is sought.
  _suppressRecovery = true;
  cancelRecovery();
  // Acknowledgements belong to the world being left; the base request below likewise keeps its
  // defaults of zero.
  _lastAckedTick = 0;
  _lastAckedBatchSeq = 0;
  _batchConsumer.reset();
  lastSnapshot.reset();
  stopHeartbeat();
  // A link made by a handed-in connector is not moved through the world list, so its failover ends
  // at once.
  if (_session.connector) {
    exhaustWorldFailover("The world closed");
    return;
  }
  const QString current = !_session.shardId.isEmpty() ? _session.shardId : QString::fromStdString(shardId.value_or(""));
  OpenRequest base{_session.characterId, _session.name.isEmpty() ? QStringLiteral("Adventurer") : _session.name,
                   current, _session.token};
  detachTransport();
  if (!listWorlds) {
    exhaustWorldFailover("No other world is available");
    return;
  }
  listWorlds([this, alive = _alive, current, base, destination](std::optional<std::vector<WorldSummary>> worlds) {
    if (!*alive || !_failingOver) return;
    if (!worlds) {
      exhaustWorldFailover("No other world is available");
      return;
    }
    tryFailoverDestination(selectMoveDestinations(current, destination, *worlds), 0, base);
  });
}

// Tries one world at a time, each failure moving to the next index. The base request is passed on
// unchanged, so its shard id stays that of the world left and tells a real move from a return.
void SimSession::tryFailoverDestination(std::vector<WorldSummary> worlds, std::size_t index, OpenRequest base) {
  if (index >= worlds.size()) {
    exhaustWorldFailover("No other world is available");
    return;
  }
  const WorldSummary world = worlds[index];
  setSimHost(world.host);
  OpenRequest request = base;
  request.shardId = world.shardId;
  request.endpoint = SimEndpoint{world.shardId, world.host, world.tcpPort, world.wsPort};
  openTransport(request, [this, alive = _alive, worlds = std::move(worlds), index, base, request](HelloResult r) {
    if (!*alive || !_failingOver) return;
    if (r.outcome != SimConnectOutcome::connected) {
      detachTransport();
      tryFailoverDestination(worlds, index + 1, base);
      return;
    }
    // Stored only after a successful connection, so later reconnects go to the world that took the
    // player.
    _session.shardId = request.shardId;
    _session.endpoint = request.endpoint;
    sessionActive = true;
    recovering = false;
    linkLost = false;
    lastError.reset();
    // Both flags are cleared before the listeners and the move callback run, so these find an
    // ordinary session in which recovery and a further move are possible again.
    _suppressRecovery = false;
    _failingOver = false;
    const bool moved = request.shardId != base.shardId;
    notifyListeners();
    // Back in its own world (the one it was sent to would not take it), the
    // player has moved nowhere.
    if (const auto tell = onWorldMoved; tell && moved) tell(request.shardId.toStdString());
  });
}

void SimSession::exhaustWorldFailover(const std::string& text) {
  _suppressRecovery = false;
  _failingOver = false;
  lastError = text;
  recovering = false;
  linkLost = true;
  // Ends in the state an expired recovery leaves: a session still marked active, with its link
  // lost.
  sessionActive = true;
  stopHeartbeat();
  detachTransport();
  if (onDisconnected) onDisconnected();
  notifyListeners();
}

}  // namespace quill::client
