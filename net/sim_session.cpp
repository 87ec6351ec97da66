/*
 * Keeps the client's link to a sim server: it opens a transport, says hello, waits for the welcome
 * and then turns inbound messages into state and callbacks. Control runs from connect through
 * openTransport to the hello wait, which handleWelcome, an error, a timeout or a close ends by way
 * of endHelloWait. The actor id exists only between a welcome and detachTransport, and most
 * sending depends on it. Waiting callbacks are moved out of their member before they run, because
 * they may call back into the session. A close that was not asked for goes through
 * handleDisconnect, which either ends the session or begins recovery.
 */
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

// Lets the caller tell an absent value from a number, zero included; a value that is present goes
// through readInt.
std::optional<std::int64_t> optionalInt(const Json& m, std::string_view key) {
  if (const Json* v = sim::wire::presentValue(m, key)) return sim::wire::readInt(*v, key);
  return std::nullopt;
}

}  // namespace

// Sets up the timers without starting any. Their callbacks capture `this` without the `_alive`
// check used elsewhere, because the timers are members and cannot outlive the session.
SimSession::SimSession(Preferences* preferences, SimSessionTimings timings)
    : _preferences(preferences), _timings(timings) {
  if (_preferences) {
    if (auto stored = _preferences->getString(kSimHostPreferenceKey)) simHost = QString::fromStdString(*stored);
  }
  publicOrigin = [] { return configuredPublicGameOrigin(); };
  _helloTimer.setSingleShot(true);
  QObject::connect(&_helloTimer, &QTimer::timeout, [this] {
    endHelloWait({SimConnectOutcome::failed, QStringLiteral("timed out waiting for the sim welcome"), {}});
  });
  _logoutTimer.setSingleShot(true);
  // Silence from the server is reported as nullopt, the same as an accepted logout, so a caller is
  // not held back by a missing answer.
  QObject::connect(&_logoutTimer, &QTimer::timeout, [this] {
    if (!_logoutWait) return;
    auto wait = std::move(_logoutWait);
    _logoutWait = nullptr;
    wait(std::nullopt);
  });
  _reconnectTimer.setSingleShot(true);
  QObject::connect(&_reconnectTimer, &QTimer::timeout, [this] { scheduleReconnectAttempt(); });
  _pingTimer.setInterval(static_cast<int>(SimHeartbeatMonitor::kPingIntervalMs));
  _checkTimer.setInterval(static_cast<int>(SimHeartbeatMonitor::kCheckIntervalMs));
  QObject::connect(&_pingTimer, &QTimer::timeout, [this] {
    if (_heartbeat) _heartbeat->sendPing();
  });
  QObject::connect(&_checkTimer, &QTimer::timeout, [this] {
    if (_heartbeat) _heartbeat->evaluate();
  });
}

// Callbacks that outlive the session, such as a pending connection attempt or the checkpoint
// timer, hold a copy of `_alive` and return once it is false. The transport's hooks make no such
// check, so they are cleared here before the members go.
SimSession::~SimSession() {
  *_alive = false;
  if (_transport) {
    _transport->onMessage = nullptr;
    _transport->onClosed = nullptr;
  }
}

std::int64_t SimSession::nowMs() const { return QDateTime::currentMSecsSinceEpoch(); }

// ---------------------------------------------------------------------------
// Connection

void SimSession::connect(SimConnectOptions options, std::function<void(SimConnectResult)> done) {
  disconnect();
  _session = options;
  _haveSession = true;
  sessionActive = true;
  linkLost = false;
  reconnectAttempt = 0;
  lastError.reset();
  notifyListeners();
  OpenRequest request{options.characterId, options.name, options.shardId, options.token, options.endpoint};
  request.startingLandId = options.startingLandId;
  auto alive = _alive;
  openTransport(std::move(request), [this, alive, done = std::move(done)](HelloResult r) {
    if (!*alive) return;
    if (r.outcome != SimConnectOutcome::connected) {
      lastError = r.error.toStdString();
      // Cleared before disconnect() so that it skips the checkpoint and finishes before returning.
      // When this callback was itself run by disconnect(), the inner call returns at once.
      sessionActive = false;
      disconnect();
      // Set a second time because disconnect() runs listeners and callbacks, which may have
      // changed it; the first setting lets those listeners see the reason.
      lastError = r.error.toStdString();
      notifyListeners();
    } else {
      notifyListeners();
    }
    if (done) done({r.outcome, r.error, r.queue});
  });
}

// Opens a link only to send a hello with the leave flag. Whatever the result, the link is closed,
// the error is cleared and done runs. The session is not marked active here, so a close of this
// link is not a reason to recover it.
void SimSession::leaveLoginQueue(SimConnectOptions options, std::function<void()> done) {
  disconnect();
  _session = options;
  _haveSession = true;
  OpenRequest request{options.characterId, options.name, options.shardId, options.token, options.endpoint};
  request.leaveLoginQueue = true;
  auto alive = _alive;
  openTransport(std::move(request), [this, alive, done = std::move(done)](HelloResult) {
    if (!*alive) return;
    disconnect();
    lastError.reset();
    notifyListeners();
    if (done) done();
  });
}

// Each open takes a new number, and a result that arrives under an old one is discarded. If open 4
// still waits for the network when open 5 starts, 4's transport is retired on arrival and its
// caller hears "recovery invalidated".
void SimSession::openTransport(OpenRequest request, std::function<void(HelloResult)> done) {
  detachTransport();
  const int openEpoch = ++_openEpoch;
  // Only an open that carries an attempt epoch can be stale in this way; connect and
  // leaveLoginQueue set none and pass.
  if (request.attemptEpoch && attemptIsStale(*request.attemptEpoch)) {
    done({SimConnectOutcome::failed, QStringLiteral("recovery invalidated"), {}});
    return;
  }
  auto alive = _alive;
  auto arrived = [this, alive, openEpoch, request, done = std::move(done)](SimTransportResult got) mutable {
    if (!*alive) return;
    if (!got.transport) {
      done({SimConnectOutcome::failed, got.error, {}});
      return;
    }
    // An attempt overtaken while it awaited the network (a newer open, a
    // disconnect, another recovery) unhooks the transport instead of keeping it.
    if (openEpoch != _openEpoch || (request.attemptEpoch && attemptIsStale(*request.attemptEpoch))) {
      retire(std::move(got.transport));
      done({SimConnectOutcome::failed, QStringLiteral("recovery invalidated"), {}});
      return;
    }
    connectedUri = got.connectedUri;
    attach(std::move(got.transport));
    // The wait is in place before the hello is sent, so even an immediate answer finds it. It may
    // run long after openTransport returned, hence its own copies of the request and of `_alive`.
    _helloWait = [this, alive, request, done = std::move(done)](HelloResult r) mutable {
      if (!*alive) return;
      if (r.outcome == SimConnectOutcome::connected) {
        sendReadyIfNeeded();
        // Checked again because the recovery may have been invalidated while the welcome was
        // awaited. The heartbeat starts only for a link that is kept.
        if (request.attemptEpoch && attemptIsStale(*request.attemptEpoch)) {
          detachTransport();
          r = {SimConnectOutcome::failed, QStringLiteral("recovery invalidated"), {}};
        } else {
          startHeartbeat();
        }
      }
      done(r);
    };
    _helloTimer.start(_timings.helloTimeoutMs);
    sim::SimHelloMessage hello;
    hello.name = request.name.toStdString();
    hello.shardId = request.shardId.toStdString();
    // An empty token or character id is left unset in the hello rather than sent as an empty text.
    if (!request.token.isEmpty()) hello.token = request.token.toStdString();
    if (!request.characterId.isEmpty()) hello.characterId = request.characterId.toStdString();
    hello.lastAckedBatchSeq = request.lastAckedBatchSeq;
    hello.lastAckedTick = request.lastAckedTick;
    hello.leaveLoginQueue = request.leaveLoginQueue;
    if (request.startingLandId) hello.startingLandId = request.startingLandId->toStdString();
    sendMessage(hello.toJson());
  };
  // A connector from the options takes over the whole network step. It is given simHost and the
  // time limit, not the request's endpoint.
  if (_session.connector) {
    _session.connector(simHost, _timings.connectTimeoutMs, std::move(arrived));
    return;
  }
  // An endpoint in the request overrides the host, the shard id and both ports together; without
  // one, simHost and the default ports apply.
  const auto& e = request.endpoint;
  connectSimTransport(e ? e->host : simHost, e ? e->shardId : request.shardId, e ? e->tcpPort : kDefaultSimTcpPort,
                      e ? e->wsPort : kDefaultSimWsPort, publicOrigin ? publicOrigin() : std::nullopt,
                      _timings.connectTimeoutMs, std::move(arrived));
}

// The hooks call into the session unguarded, so a transport must go through retire, or have them
// cleared, before it is let go.
void SimSession::attach(std::unique_ptr<RelayTransport> transport) {
  _transport = std::move(transport);
  _transport->onClosed = [this] { handleDisconnect(); };
  _transport->onMessage = [this](std::string_view text) { handleMessageText(text); };
}

void SimSession::retire(std::unique_ptr<RelayTransport> transport) {
  if (!transport) return;
  // Unhooked before it is closed: otherwise closing it ourselves could reach handleDisconnect and
  // be taken for a lost link.
  transport->onMessage = nullptr;
  transport->onClosed = nullptr;
  transport->disconnect();
  // It may be retired from inside its own callback: deleted later, never now.
  if (auto* object = dynamic_cast<QObject*>(transport.get())) {
    transport.release();
    object->deleteLater();
  }
}

// Drops everything that belongs to this one link. The tick, the server epoch and the last
// acknowledged positions stay, because handleWelcome compares them with the next welcome to notice
// a restarted server.
void SimSession::detachTransport() {
  actorId.reset();
  shardId.reset();
  worldRates = {};
  lastSnapshot.reset();
  retire(std::move(_transport));
}

// Ends the wait at most once. The callback is moved out and the member set to null before it runs,
// because connect's failure path calls disconnect, which comes back here and must find nothing.
// The explicit null matters: a moved-from std::function need not be empty.
void SimSession::endHelloWait(HelloResult result) {
  _helloTimer.stop();
  if (!_helloWait) return;
  auto wait = std::move(_helloWait);
  _helloWait = nullptr;
  wait(std::move(result));
}

// True only after a welcome; an open transport still waiting for one does not count.
bool SimSession::isConnected() const { return _transport && _transport->isConnected() && actorId.has_value(); }

// Stores the parsed host, so a port typed with it is dropped: "box:9000" is saved as "box". The
// current link is untouched; the next open reads the new value.
void SimSession::setSimHost(const QString& text) {
  simHost = parseSimHost(text);
  if (_preferences) _preferences->setString(kSimHostPreferenceKey, simHost.toStdString());
  notifyListeners();
}

// Readiness and the welcome may come in either order. The flag is remembered, and whichever comes
// second sends the message. It stays set until disconnect finishes, so a welcome after a reconnect
// sends it again.
void SimSession::markGameplayReady() {
  _gameplayReady = true;
  sendReadyIfNeeded();
}

void SimSession::sendReadyIfNeeded() {
  if (_gameplayReady && isConnected()) sendMessage(sim::SimReadyMessage{}.toJson());
}

// Ends the waits first, then says goodbye to the server if a character is in the world, and only
// then drops the link in `finish`. Without a goodbye it all happens before this returns; with one,
// `finish` runs later.
void SimSession::disconnect(std::function<void()> done) {
  // The callbacks run below may call disconnect again. Such a call does not wait for the close
  // already under way: its done runs at once.
  if (_closing) {
    if (done) done();
    return;
  }
  _closing = true;
  // While set, handleDisconnect ignores the transport closing, which is expected now and must not
  // start a recovery.
  _suppressRecovery = true;
  cancelRecovery();
  stopHeartbeat();
  failPendingSocialWaits();
  endHelloWait({SimConnectOutcome::failed, QStringLiteral("disconnected"), {}});
  // Read now, because detachTransport in `finish` clears the actor id and the question could no
  // longer be answered.
  const bool hadSession = _transport && actorId;
  _logoutTimer.stop();
  if (_logoutWait) {
    auto wait = std::move(_logoutWait);
    _logoutWait = nullptr;
    wait(std::nullopt);
  }
  // After an acknowledged logout the world has already released the character, so neither a
  // checkpoint nor a second logout is sent.
  const bool wasAcked = _logoutAcked;
  _logoutAcked = false;
  const bool wasActive = sessionActive;

  auto alive = _alive;
  auto finish = [this, alive, hadSession, done = std::move(done)] {
    if (!*alive) return;
    _gameplayReady = false;
    _batchConsumer.reset();
    _floorInterestConsumer.reset();
    lastSnapshot.reset();
    sessionActive = false;
    linkLost = false;
    detachTransport();
    // Not called when no welcome was ever received, since there was no session to lose.
    if (hadSession && onDisconnected) onDisconnected();
    notifyListeners();
    // Lowered only after the callbacks above, so a disconnect made from them does nothing more,
    // yet before `done`, which may therefore begin a new connection.
    _closing = false;
    _suppressRecovery = false;
    if (done) done();
  };
  if (hadSession && wasActive && !wasAcked) {
    // The server stores the character before it lets the player go; the
    // wait is short and its failure does not keep the player in.
    auto once = std::make_shared<bool>(false);
    // Both the checkpoint's answer and the timer hold a copy of this step. The shared flag lets
    // the first one through and turns the other into nothing.
    auto logoutThenFinish = [this, alive, once, finish]() mutable {
      if (!*alive || *once) return;
      *once = true;
      sendMessage(sim::SimLogoutMessage{}.toJson());
      finish();
    };
    requestCheckpoint(logoutThenFinish);
    QTimer::singleShot(_timings.checkpointTimeoutMs, [logoutThenFinish]() mutable { logoutThenFinish(); });
    return;
  }
  finish();
}

// ---------------------------------------------------------------------------
// Sending

void SimSession::sendMessage(const Json& m) {
  if (_transport) _transport->send(sim::wire::dumpWireJson(m));
}

// Builds the envelope around the intent's own wire text instead of going through a Json value.
// That text must be a complete JSON value, as it is pasted in unchecked.
void SimSession::sendIntent(const sim::SimIntent& intent) {
  if (!_transport || !actorId) return;
  std::string text = R"({"t":"sim_intent","intent":)";
  text += sim::simIntentToWireText(intent);
  text += '}';
  _transport->send(text);
}

void SimSession::setPvpEnabled(bool enabled) {
  if (!actorId) return;
  sendIntent(sim::SimIntent(sim::SetPvpEnabledIntent{.actorId = *actorId, .pvpEnabled = enabled}));
}

void SimSession::requestCombatState() {
  if (!actorId) return;
  sendIntent(sim::SimIntent(sim::RequestCombatStateIntent{.actorId = *actorId}));
}

void SimSession::publishPose(const Json& pose) {
  if (!isConnected()) return;
  sendMessage(sim::SimPoseMessage{pose}.toJson());
}

void SimSession::publishSpellFx(Json fx) {
  if (!isConnected()) return;
  // The type is tested before the text is read, because get_ref throws on a value of another type.
  // A missing, non-string or empty id becomes our own actor id, which isConnected has just shown
  // to exist.
  if (fx.is_object() && (!fx.contains("peerId") || !fx["peerId"].is_string() ||
                         fx["peerId"].get_ref<const std::string&>().empty())) {
    fx["peerId"] = *actorId;
  }
  sendMessage(sim::SimSpellFxMessage{fx}.toJson());
}

void SimSession::requestSnapshotRefresh(const std::string& reason) {
  // Needs only a transport, not a welcome, unlike the pose and effect messages.
  if (!_transport) return;
  sendMessage(sim::SimRefreshMessage{reason}.toJson());
}

void SimSession::requestFloorInterest(std::int64_t floorId, const std::string& mapPath, std::int64_t runtimeRevision) {
  if (!_transport) return;
  sendMessage(sim::SimFloorInterestMessage{floorId, mapPath, runtimeRevision}.toJson());
}

// The position is recorded even when there is no link to report it on. A missing batch number is
// sent as 0 but does not erase the stored one: after batch 12, an acknowledgement without a number
// leaves 12 in place.
void SimSession::ackEvents(std::int64_t atTick, std::optional<std::int64_t> batchSeq) {
  _lastAckedTick = atTick;
  if (batchSeq && *batchSeq > 0) _lastAckedBatchSeq = *batchSeq;
  if (!_transport) return;
  sendMessage(sim::SimAckMessage{atTick, batchSeq.value_or(0)}.toJson());
}

// ---------------------------------------------------------------------------
// Requests that wait

void SimSession::sendSocialRequest(const std::string& action, const std::string& clientRequestId,
                                   const SocialRequestTargets& targets,
                                   std::function<void(std::optional<std::string>)> done) {
  // done receives an error text, or nullopt for success. These refusals call it before the
  // function returns, so a caller must be ready for that.
  if (!_transport || !actorId) return done("Not connected to sim server");
  if (clientRequestId.empty()) return done("Missing clientRequestId");
  if (_pendingSocial.contains(clientRequestId)) return done("Duplicate clientRequestId");
  PendingSocial pending{std::move(done), std::make_unique<QTimer>()};
  pending.timer->setSingleShot(true);
  QObject::connect(pending.timer.get(), &QTimer::timeout, [this, clientRequestId] {
    auto it = _pendingSocial.find(clientRequestId);
    if (it == _pendingSocial.end()) return;
    auto finish = std::move(it->second.done);
    // The timer is inside its own timeout signal here, so it is handed to the event loop for
    // deletion instead of being destroyed along with the map entry.
    it->second.timer.release()->deleteLater();
    _pendingSocial.erase(it);
    finish("Social request timed out");
  });
  pending.timer->start(_timings.socialTimeoutMs);
  // Entered before the message goes out, so the answer finds its request by id.
  _pendingSocial.emplace(clientRequestId, std::move(pending));
  sim::SimSocialRequestMessage m;
  m.action = action;
  m.targetActorId = targets.targetActorId;
  m.targetAccountId = targets.targetAccountId;
  m.friendCode = targets.friendCode;
  m.requestId = targets.requestId;
  m.clientRequestId = clientRequestId;
  sendMessage(m.toJson());
}

void SimSession::failPendingSocialWaits() {
  // The map is emptied before any callback runs, so one that touches the pending requests does not
  // disturb this loop.
  auto pending = std::move(_pendingSocial);
  _pendingSocial.clear();
  for (auto& [id, p] : pending) {
    p.timer->stop();
    p.done("Disconnected from sim server");
  }
}

void SimSession::requestLogout(std::function<void(std::optional<std::string>)> done) {
  // With no character in an active session there is nothing to refuse, so the caller hears success
  // at once.
  if (!_transport || !actorId || !sessionActive) return done(std::nullopt);
  if (_logoutWait) {
    // A second request shares the open wait: one "sim_logout" goes out.
    _logoutWaiters.push_back(std::move(done));
    return;
  }
  _logoutWaiters.clear();
  _logoutWaiters.push_back(std::move(done));
  // Answers every waiter with the same result: a refusal text, or nullopt for an acknowledgement,
  // a timeout or a disconnect. Those who call it clear `_logoutWait` first, and the list is moved
  // out here, so a waiter may ask for another logout.
  _logoutWait = [this](std::optional<std::string> refusal) {
    _logoutTimer.stop();
    auto waiters = std::move(_logoutWaiters);
    _logoutWaiters.clear();
    for (auto& w : waiters) w(refusal);
  };
  _logoutTimer.start(_timings.logoutTimeoutMs);
  sendMessage(sim::SimLogoutMessage{}.toJson());
}

// Without a welcomed link done runs at once. Otherwise it runs on either answer, stored or not,
// and there is no time limit here: disconnect brings its own timer.
void SimSession::requestCheckpoint(std::function<void()> done) {
  if (!_transport || !actorId) {
    if (done) done();
    return;
  }
  _checkpointWait = std::move(done);
  sendMessage(sim::SimCheckpointMessage{}.toJson());
}

// ---------------------------------------------------------------------------
// Inbound

void SimSession::handleMessageText(std::string_view text) {
  // Event batches, most of what a server sends, are read in one pass straight
  // into events; the server writes their envelope in this fixed form.
  if (text.starts_with(R"({"t":"sim_events",)")) {
    std::optional<sim::SimEventsFrame> frame;
    try {
      frame = sim::simEventsFrameFromWireText(text);
    } catch (const std::exception& e) {
      qWarning("SimSession failed to handle a frame: %s", e.what());
      // Even an unreadable frame proves that the server is still sending, so it counts as a sign
      // of life.
      if (_heartbeat) _heartbeat->recordAlive();
      return;
    }
    // An empty result is not an error: the text then goes through the general parser below and
    // reaches the same kind of handling in dispatch.
    if (frame) {
      try {
        if (noteMessage()) handleEventsFrame(std::move(*frame));
      } catch (const std::exception& e) {
        qWarning("SimSession failed to handle sim_events: %s", e.what());
      }
      return;
    }
  }
  Json parsed;
  try {
    parsed = sim::wire::parseWireJson(text);
  } catch (const std::exception& e) {
    qWarning("SimSession failed to handle a frame: %s", e.what());
    if (_heartbeat) _heartbeat->recordAlive();
    return;
  }
  // A failing message is logged and dropped; it never ends the link.
  try {
    dispatch(parsed);
  } catch (const std::exception& e) {
    qWarning("SimSession failed to handle %s: %s", sim::envelopeType(parsed).c_str(), e.what());
  }
}

// Every message that could be read passes here before it is handled. Once the heartbeat has
// declared the link dead, this returns false and the message is dropped.
bool SimSession::noteMessage() {
  if (_heartbeat) {
    _heartbeat->recordAlive();
    if (_heartbeat->dead()) return false;
  }
  _lastMessageAt = nowMs();
  return true;
}

// Follows the batch numbers: the expected batch is delivered and acknowledged, a gap asks for a
// recovery snapshot, and any other decision drops the frame without an answer. A frame without a
// tick leaves the current one standing.
void SimSession::handleEventsFrame(sim::SimEventsFrame frame) {
  if (frame.hasTick) tick = frame.tick;
  const auto decision = _batchConsumer.decide(frame.batchSeq);
  if (decision == ReplicationBatchDecision::apply) {
    // Marked before delivery, so a listener that throws does not lead to the same batch being
    // delivered twice. The acknowledgement goes out only after delivery.
    if (frame.batchSeq) _batchConsumer.markApplied(*frame.batchSeq);
    deliverDecoded(frame.events);
    ackEvents(tick, frame.batchSeq);
  } else if (decision == ReplicationBatchDecision::gap) {
    requestSnapshotRefresh(std::string(sim::kSnapshotReasonRecovery));
  }
}

// Sorts by the envelope's type; a type that matches no branch is ignored after it has counted as a
// sign of life.
void SimSession::dispatch(const Json& m) {
  if (!noteMessage()) return;
  const std::string type = sim::envelopeType(m);
  if (type == sim::SimWelcomeMessage::kType) {
    handleWelcome(m);
  } else if (type == sim::SimEventsMessage::kType) {
    // The slower twin of handleEventsFrame, for batches not in the fixed form. Both must keep the
    // same rules.
    const auto batch = sim::SimEventsMessage::fromJson(m);
    if (m.contains("tick")) tick = batch.tick;
    const auto decision = _batchConsumer.decide(batch.batchSeq);
    if (decision == ReplicationBatchDecision::apply) {
      if (batch.batchSeq) _batchConsumer.markApplied(*batch.batchSeq);
      deliverEvents(batch.events);
      ackEvents(tick, batch.batchSeq);
    } else if (decision == ReplicationBatchDecision::gap) {
      requestSnapshotRefresh(std::string(sim::kSnapshotReasonRecovery));
    }
  } else if (type == sim::SimCatchupMessage::kType) {
    const auto catchup = sim::SimCatchupMessage::fromJson(m);
    if (m.contains("tick")) tick = catchup.tick;
    // A catch-up is not checked against the batch order: it moves the position straight to its
    // last batch and is always delivered.
    if (catchup.toBatchSeq) _batchConsumer.markApplied(*catchup.toBatchSeq);
    deliverEvents(catchup.events);
    ackEvents(tick, catchup.toBatchSeq);
  } else if (type == sim::SimSnapshotMessage::kType) {
    // Set first, because handleSnapshot builds the snapshot with this member, not with the
    // message's own tick.
    if (auto t = optionalInt(m, "tick")) tick = *t;
    handleSnapshot(m);
  } else if (type == sim::SimPoseMessage::kType) {
    const auto pose = sim::SimPoseMessage::fromJson(m);
    if (pose.pose.is_object() && onPose) onPose(pose.pose);
  } else if (type == sim::SimSpellFxMessage::kType) {
    const auto fx = sim::SimSpellFxMessage::fromJson(m);
    if (fx.fx.is_object() && onSpellFx) onSpellFx(fx.fx);
  } else if (type == sim::SimErrorMessage::kType) {
    handleError(m);
  } else if (type == sim::SimLogoutAckMessage::kType) {
    // Only an awaited acknowledgement counts. One that comes after the timeout leaves the session
    // as it is.
    if (_logoutWait) {
      _logoutAcked = true;
      // The world has let the character go and closes the link next: that
      // close ends the session. Taken for a lost link, it was recovered, and
      // the character stood in the world again, holding its place.
      sessionActive = false;
      auto wait = std::move(_logoutWait);
      _logoutWait = nullptr;
      wait(std::nullopt);
    }
  } else if (type == sim::SimCheckpointAckMessage::kType || type == sim::SimCheckpointNackMessage::kType) {
    if (_checkpointWait) {
      auto wait = std::move(_checkpointWait);
      _checkpointWait = nullptr;
      wait();
    }
  } else if (type == sim::SimSocialMessage::kType) {
    deliverSocial(m);
  } else if (type == sim::SimWorldMigrateMessage::kType) {
    const auto move = sim::SimWorldMigrateMessage::fromJson(m);
    beginWorldFailover(move.shardId ? std::optional<QString>(QString::fromStdString(*move.shardId)) : std::nullopt);
  }
}

void SimSession::handleWelcome(const Json& m) {
  // A fatal error has already given this session up, so a welcome still under way must not revive
  // it.
  if (linkLost) {
    endHelloWait({SimConnectOutcome::failed, QStringLiteral("stale welcome"), {}});
    return;
  }
  const auto welcome = sim::SimWelcomeMessage::fromJson(m);
  // Tested before any state is taken over, so a refused client keeps nothing from this welcome.
  if (welcome.minClientSimVersion > sim::kClientSimVersion) {
    rejectClientUpdate();
    return;
  }
  // Must come before `_simEpoch` is overwritten below, since it compares the old epoch and tick
  // with the new ones. Batch numbers from before a restart say nothing about the new server's, so
  // they are forgotten.
  const bool restarted =
      sim::simWelcomeFromRestartedServer(_lastAckedTick, _simEpoch, welcome.simEpoch, welcome.tick);
  if (restarted) forgetReplicationState();
  const bool restartedSinceLastWelcome = restarted && welcomeCount > 0;
  _simEpoch = welcome.simEpoch;
  contentVersions = welcome.contentVersions;
  // Has to be set before the hello wait ends: the wait's callback sends the ready message, and
  // isConnected is false without an actor id.
  actorId = welcome.actorId;
  ++welcomeCount;
  shardId = welcome.shardId;
  worldRates = sim::worldRatesFromJson(welcome.worldRates);
  dayNightOriginMs = welcome.dayNightOriginMs;
  rainingLands = welcome.rainingLands;
  tick = welcome.tick;
  endHelloWait({SimConnectOutcome::connected, {}, {}});
  sendReadyIfNeeded();
  notifyListeners();
  if (onWelcome) onWelcome();
  if (restartedSinceLastWelcome && onServerRestarted) onServerRestarted();
}

void SimSession::deliverEvents(const Json& events) { deliverDecoded(sim::simEventsFromWire(events)); }

// Picks out heartbeat acknowledgements for the monitor, counting one without an actor id as ours.
// They stay in the list, so onEvents sees them too; an empty list is not passed on.
void SimSession::deliverDecoded(const std::vector<sim::SimEvent>& decoded) {
  if (actorId) {
    for (const auto& e : decoded) {
      if (const auto* ack = e.as<sim::HeartbeatAckEvent>()) {
        if ((ack->actorId.empty() || ack->actorId == *actorId) && _heartbeat) _heartbeat->recordAck();
      }
    }
  }
  if (!decoded.empty() && onEvents) onEvents(decoded);
}

// Handles two kinds, told apart by the reason. A roster snapshot is only merged into lastSnapshot;
// a gameplay one replaces it and may be passed to onSnapshot.
void SimSession::handleSnapshot(const Json& m) {
  const auto message = sim::SimSnapshotMessage::fromJson(m);
  const bool apply = _floorInterestConsumer.shouldApply(message.baselineSeq.value_or(0), message.snapshotReason);
  const bool roster = !sim::snapshotReasonAppliesGameplayProjection(message.snapshotReason);
  // A gameplay snapshot already contains the batches up to its baseline, so the expected position
  // moves with it. A roster snapshot must not move it, or batches never applied would be skipped.
  if (message.baselineSeq && !roster) _batchConsumer.absorbBaseline(*message.baselineSeq);
  const auto snapshot = SimWorldSnapshot::fromMessage(message, tick, actorId.value_or(""));
  if (roster) {
    lastSnapshot = mergeHudRosterSnapshot(lastSnapshot, snapshot);
  } else {
    lastSnapshot = snapshot;
    // When the floor interest check refuses the snapshot, lastSnapshot is still replaced; only the
    // callback is held back.
    if (apply && onSnapshot) onSnapshot(snapshot);
  }
  notifyListeners();
}

// The order of the cases matters: a required update and a full world are recognised first,
// whatever their fatal flag says, and inactivity is taken out before the general fatal case
// because it leads to recovery instead of an end.
void SimSession::handleError(const Json& m) {
  const auto error = sim::SimErrorMessage::fromJson(m);
  const std::string& text = error.message;
  qInfo("SimSession %serror: %s", error.fatal ? "fatal " : "", text.c_str());
  if (error.code == sim::kErrorCodeClientUpdateRequired) {
    rejectClientUpdate();
  } else if (auto queue = sim::LoginQueueStatus::tryFromWire(m)) {
    lastError = text;
    endHelloWait({SimConnectOutcome::loginQueued, QStringLiteral("world is full"), queue});
    notifyListeners();
  } else if (error.fatal && text == sim::kErrorInactivity) {
    _lastMessageAt.reset();
    endHelloWait({SimConnectOutcome::failed, QString::fromStdString(text), {}});
    beginRecovery(text, true);
  } else if (error.fatal) {
    handleFatalServerError(text);
  } else {
    // A refusal is known by its code or, failing that, by its wording. The waiters get the text,
    // and the error is then reported like any other.
    if (_logoutWait && (error.code == sim::kErrorCodeLogoutRejected || isLogoutRefusalText(text))) {
      auto wait = std::move(_logoutWait);
      _logoutWait = nullptr;
      wait(text);
    }
    lastError = text;
    // Before the welcome even a non-fatal error ends the attempt. Later no wait is open and this
    // changes nothing.
    endHelloWait({SimConnectOutcome::failed, QString::fromStdString(text), {}});
    if (onNonFatalError) onNonFatalError(text);
    notifyListeners();
  }
}

// First settles the request whose id the message carries, then treats the rest as news. A result
// whose request has timed out still passes its social state on as an update; a late error is
// dropped.
void SimSession::deliverSocial(const Json& m) {
  const auto social = sim::SimSocialMessage::fromJson(m);
  const std::string& id = social.clientRequestId.value_or("");
  if (!id.empty()) {
    auto it = _pendingSocial.find(id);
    if (it != _pendingSocial.end()) {
      auto pending = std::move(it->second);
      // Removed before its callback runs, so the same id may be used again from there. The timer
      // can be destroyed directly, as this is not its own signal.
      _pendingSocial.erase(it);
      pending.timer->stop();
      if (social.kind == "error") {
        pending.done(social.message.value_or("Social action failed"));
        return;
      }
      if (social.kind == "result") {
        if (!social.social.is_object()) {
          pending.done(std::string("Malformed social response"));
          return;
        }
        // The new state is passed on before done runs, so the requester finds it already in place.
        if (onSocialUpdate) onSocialUpdate(social.social);
        notifyListeners();
        pending.done(std::nullopt);
        return;
      }
    }
  }
  if (social.kind == "error") {
    // An answer to a request that is no longer waited for changes nothing.
    if (!id.empty()) return;
    const std::string text = social.message.value_or("Social action failed");
    lastError = text;
    if (onSocialError) onSocialError(text);
  } else {
    if (!social.social.is_object()) return;
    if (social.kind == "snapshot") {
      if (onSocialSnapshot) onSocialSnapshot(social.social);
    } else if (onSocialUpdate) {
      onSocialUpdate(social.social);
    }
  }
  notifyListeners();
}

void SimSession::forgetReplicationState() {
  _lastAckedTick = 0;
  _lastAckedBatchSeq = 0;
  _batchConsumer.reset();
  _floorInterestConsumer.reset();
  lastSnapshot.reset();
}

void SimSession::handleDisconnect() {
  if (_suppressRecovery) return;
  // Done before sessionActive is read: when a first connect is still waiting, its failure callback
  // clears that flag, and the close is then reported instead of recovered.
  endHelloWait({SimConnectOutcome::failed, QStringLiteral("disconnected"), {}});
  stopHeartbeat();
  detachTransport();
  // A finished or given-up session only reports the close; an active one goes on to recovery.
  if (!sessionActive || linkLost) {
    if (onDisconnected) onDisconnected();
    notifyListeners();
    return;
  }
  beginRecovery("transport closed", false);
}

// Ends the session for good: linkLost keeps handleDisconnect from recovering and makes
// handleWelcome refuse late welcomes. It is set after the hello wait ends, because connect's
// failure callback runs disconnect, which clears it.
void SimSession::handleFatalServerError(const std::string& text) {
  qWarning("SimSession fatal kick: %s", text.c_str());
  lastError = text;
  endHelloWait({SimConnectOutcome::failed, QString::fromStdString(text), {}});
  recovering = false;
  linkLost = true;
  _reconnectTimer.stop();
  stopHeartbeat();
  detachTransport();
  if (onDisconnected) onDisconnected();
  notifyListeners();
}

void SimSession::rejectClientUpdate() {
  lastError = kClientUpdateRequiredText;
  recovering = false;
  linkLost = true;
  _reconnectTimer.stop();
  // The kick runs first, so a connect that fails here leaves the session
  // idle rather than lost; during a reconnect there is no connect waiting.
  _helloTimer.stop();
  // Taken out by hand so that handleFatalServerError finds no wait and cannot report a plain
  // failure; the caller then hears clientUpdateRequired.
  auto wait = std::move(_helloWait);
  _helloWait = nullptr;
  handleFatalServerError(kClientUpdateRequiredText);
  if (wait) wait({SimConnectOutcome::clientUpdateRequired, QString::fromUtf8(kClientUpdateRequiredText), {}});
}

// One session for the whole program. Only the first call's preferences are used; later calls get
// the same session whatever they pass.
SimSession& simSession(Preferences* preferences) {
  // Never destroyed: transports and timers may still call it while the
  // program exits.
  static SimSession* session = new SimSession(preferences);
  return *session;
}

}  // namespace quill::client
