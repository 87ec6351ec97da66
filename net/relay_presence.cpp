/*
 * Keeps a standing relay connection that announces this client under its friend code, and sends
 * single friend requests over short connections of their own. A start connects, sends the first
 * frame and waits; finishStart settles it on the first of answer, error, close or time-out. Each
 * drop raises _epoch, which lets a connection that arrives for an abandoned start be recognised
 * and discarded. Transports are let go through retire, because that often happens inside one of
 * their own handlers.
 */
#include "net/relay_presence.h"

#include <QTimer>
#include <exception>
#include <nlohmann/json.hpp>
#include <random>

#include "client/core/diagnostics.h"
#include "net/friends_repository.h"
#include "sim/protocol/wire_parse.h"

namespace quill::client {

using sim::wire::Json;

namespace {

constexpr const char* kPresenceTimedOut = "Presence timed out \u2014 is the relay running?";

std::optional<std::string> textOf(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// Text that does not parse and JSON that is no object both give none, so the handlers can look up
// keys without further checks.
std::optional<Json> parsed(std::string_view text) {
  try {
    Json message = sim::wire::parseWireJson(text);
    if (message.is_object()) return message;
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

// Used in messages and the log only; with an origin the host field is not what gets connected to,
// so the origin is shown.
std::string hostText(const RelayAddress& address) {
  return address.origin ? address.origin->toString().toStdString() : address.host.toStdString();
}

// Six random lower-case hexadecimal digits.
std::string newPeerId() {
  static constexpr char kHex[] = "0123456789abcdef";
  thread_local std::mt19937 random{std::random_device{}()};
  std::string id(6, '0');
  // The mask keeps the low four bits, 0 to 15, which is exactly the range of the sixteen digits.
  // Ids are not checked for being unique.
  for (char& c : id) c = kHex[random() & 15];
  return id;
}

// A transport let go of from inside its own callback is deleted later.
void retire(std::unique_ptr<RelayTransport>& transport) {
  if (!transport) return;
  // Often called from within one of the transport's own handlers: cleared
  // in place, the running one would be destroyed under itself. They are
  // moved out whole instead and let go once the loop comes back.
  auto handlers = std::make_shared<std::pair<std::function<void(std::string_view)>, std::function<void()>>>(
      std::move(transport->onMessage), std::move(transport->onClosed));
  // A moved-from std::function has no defined content, so both are cleared outright. This also
  // keeps the disconnect below from calling back into the owner.
  transport->onMessage = nullptr;
  transport->onClosed = nullptr;
  // The empty lambda does nothing but hold the handlers until the event loop runs it.
  QTimer::singleShot(0, [handlers] {});
  transport->disconnect();
  // A QObject transport is handed to deleteLater, which leaves the pointer null and the reset
  // below without effect; any other transport is destroyed right there.
  if (auto* object = dynamic_cast<QObject*>(transport.get())) {
    transport.release();
    object->deleteLater();
  }
  transport.reset();
}

}  // namespace

PresenceService::PresenceService(std::function<RelayAddress()> address,
                                 std::function<std::optional<std::string>()> token, PresenceOptions options)
    : _address(std::move(address)), _token(std::move(token)), _options(options) {
  _ping.setInterval(_options.pingMs);
  // The ping timer runs from the moment a start succeeds; the check covers ticks that come while
  // there is no transport.
  connect(&_ping, &QTimer::timeout, this, [this] {
    if (_transport) _transport->send(sim::wire::dumpWireJson(Json{{"t", "presence_ping"}}));
  });
  _answer.setSingleShot(true);
  connect(&_answer, &QTimer::timeout, this, [this] { finishStart(std::string(kPresenceTimedOut)); });
}

PresenceService::~PresenceService() {
  // A start still pending is forgotten here: its callback is not called, unlike in stop.
  _started = nullptr;
  ++_epoch;
  _ping.stop();
  _answer.stop();
  retire(_transport);
}

// Resets the connection state without telling listeners or touching _lastError and _started; stop
// and finishStart do that around it.
void PresenceService::drop() {
  ++_epoch;
  _ping.stop();
  _answer.stop();
  _online = false;
  _starting = false;
  retire(_transport);
}

void PresenceService::stop() {
  // The callback is taken out first and called last, so a start cut short still gets its end, and
  // the callback finds a stopped service from which it may start anew.
  auto started = std::move(_started);
  _started = nullptr;
  drop();
  notifyListeners();
  if (started) started();
}

// The first of the answer, an error, the close and the time-out ends a start.
void PresenceService::finishStart(std::optional<std::string> error) {
  if (!_starting) return;
  _starting = false;
  _answer.stop();
  auto started = std::move(_started);
  _started = nullptr;
  if (error) {
    _lastError = std::move(error);
    // Raising the epoch matters for a time-out during connecting: if the start noted epoch 5, it
    // is now 6, and the transport that arrives later is discarded.
    drop();
  } else {
    _lastError.reset();
    _online = true;
    _ping.start();
  }
  notifyListeners();
  if (started) started();
}

void PresenceService::start(const std::string& friendCode, const std::string& name, std::function<void()> done) {
  const std::string code = normalizeFriendCode(friendCode);
  // A code that is not four characters after normalising leaves a running presence as it is and
  // sets no error; only `done` is called.
  if (code.size() != 4) {
    if (done) done();
    return;
  }
  // Ends the earlier presence before the token is read, so a start without a token also takes the
  // client offline.
  stop();
  const std::optional<std::string> token = _token ? _token() : std::nullopt;
  if (!token || token->empty()) {
    _lastError = "Log in for relay presence";
    notifyListeners();
    if (done) done();
    return;
  }
  _started = std::move(done);
  _starting = true;
  // Must be read after stop, which raises the epoch; an earlier value would make this start
  // discard its own connection.
  const std::uint64_t epoch = _epoch;
  const RelayAddress address = _address ? _address() : RelayAddress{};
  // Started before connecting, so the one limit covers both reaching the relay and its answer.
  _answer.start(_options.answerMs);
  connectRelayTransport(address, kRelayConnectTimeoutMs, [this, epoch, code, name, token,
                                                          host = hostText(address)](SimTransportResult connected) {
    if (epoch != _epoch) return;
    if (!connected.transport) {
      const std::string error = connected.error.toStdString();
      diagnosticPrint()("PresenceService.start failed host=" + host + ": " + error);
      return finishStart("Presence failed: " + error);
    }
    _transport = std::move(connected.transport);
    _transport->onMessage = [this](std::string_view text) {
      const auto message = parsed(text);
      if (!message) return;
      const std::string t = textOf(*message, "t").value_or("");
      if (t == "presence_ok") {
        // A presence_ok that comes when no start is pending only clears the last error.
        if (_starting) return finishStart(std::nullopt);
        _lastError.reset();
        notifyListeners();
      } else if (t == "error") {
        const std::string error = textOf(*message, "message").value_or("Presence failed");
        // The refusal is reported before the start is settled, so onUnauthorized runs ahead of the
        // `done` callback.
        if (isRelayUnauthorizedMessage(*message) && onUnauthorized) onUnauthorized();
        if (_starting) return finishStart(error);
        // Once the presence stands, an error leaves it standing.
        _lastError = error;
        notifyListeners();
      } else if (t == "friend_request") {
        const std::optional<std::string> id = textOf(*message, "requestId");
        // Without an id the request could not be answered through respondRelayRequest, so it is
        // not shown at all.
        if (!id) return;
        const std::string from = textOf(*message, "fromName").value_or("Someone");
        const std::string fromCode = textOf(*message, "fromCode").value_or("");
        if (onFriendRequest) onFriendRequest(*id, from, fromCode);
        if (onFriendRequestNotice) onFriendRequestNotice(from, fromCode);
      }
    };
    _transport->onClosed = [this] {
      if (_starting) return finishStart(std::string("Presence failed: the relay closed the connection"));
      // A close of a standing presence takes it offline without setting an error, and nothing here
      // connects again; that takes a new start.
      ++_epoch;
      _online = false;
      retire(_transport);
      notifyListeners();
    };
    // Sent only after both handlers are in place, so an answer or a close finds them. Each start
    // announces itself with a fresh peer id.
    _transport->send(sim::wire::dumpWireJson(relayFirstFrame(
        Json{{"t", "presence"}, {"friendCode", code}, {"name", name}, {"peerId", newPeerId()}}, *token)));
  });
}

// None means the answer was handed to the transport, not that the relay accepted it; a text is the
// reason it was not sent.
std::optional<std::string> PresenceService::respondRelayRequest(bool accept, const std::string& requestId) {
  if (!_transport) return std::string("Relay not connected");
  _transport->send(
      sim::wire::dumpWireJson(Json{{"t", accept ? "friend_accept" : "friend_reject"}, {"requestId", requestId}}));
  return std::nullopt;
}

void PresenceService::clearLastError() {
  if (!_lastError) return;
  _lastError.reset();
  notifyListeners();
}

// `done` is called once: at once for a bad code or a missing token, else by whichever comes first
// of result, error, close, failed connection and time-out.
void addFriendThroughRelay(const RelayAddress& address, const std::optional<std::string>& token,
                           const std::string& friendCode, const std::string& fromCode, const std::string& fromName,
                           std::function<void(FriendAddResult)> done, PresenceOptions options,
                           std::function<void()> unauthorized) {
  const std::string code = normalizeFriendCode(friendCode);
  if (code.size() != 4) return done(FriendAddResult{.message = "Friend code must be 4 letters"});
  if (!token || token->empty()) return done(FriendAddResult{.message = "Log in to add friends via relay"});
  // Held jointly by the closures below, which keep it alive after this function has returned.
  struct Wait {
    std::function<void(FriendAddResult)> done;
    std::unique_ptr<RelayTransport> transport;
    QTimer timer;
  };
  auto wait = std::make_shared<Wait>();
  wait->done = std::move(done);
  auto finish = [wait](FriendAddResult result) {
    // An empty `done` marks the wait as settled, so later events fall through here.
    if (!wait->done) return;
    auto answer = std::move(wait->done);
    wait->done = nullptr;
    wait->timer.stop();
    // The timer's connection holds this wait: it goes with the answer.
    wait->timer.disconnect();
    // The transport's handlers hold `finish`, which holds the wait, which owns the transport.
    // Retiring it breaks that circle, and since it clears onClosed, our own disconnect does not
    // report "Disconnected".
    retire(wait->transport);
    answer(std::move(result));
  };
  wait->timer.setSingleShot(true);
  QObject::connect(&wait->timer, &QTimer::timeout,
                   [finish] { finish(FriendAddResult{.message = "Timed out waiting for friend"}); });
  wait->timer.start(options.friendAddMs);
  const std::string host = hostText(address);
  connectRelayTransport(address, kRelayConnectTimeoutMs, [wait, finish, code, fromCode, fromName, token, host,
                                                          unauthorized](SimTransportResult connected) {
    // The time-out may have answered while the connection was being made; the new transport is
    // then dropped with the result.
    if (!wait->done) return;
    if (!connected.transport) return finish(FriendAddResult{.message = "Could not reach relay at " + host});
    wait->transport = std::move(connected.transport);
    wait->transport->onMessage = [finish, code, unauthorized](std::string_view text) {
      const auto message = parsed(text);
      if (!message) return;
      const std::string t = textOf(*message, "t").value_or("");
      if (t == "friend_add_result") {
        const auto ok = message->find("ok");
        const std::optional<std::string> answered = textOf(*message, "friendCode");
        // Only a boolean true is success. When the relay names no friend code, the one that was
        // asked for is reported.
        finish(FriendAddResult{.ok = ok != message->end() && ok->is_boolean() && ok->get<bool>(),
                               .name = textOf(*message, "name"),
                               .friendCode = normalizeFriendCode(answered.value_or(code)),
                               .message = textOf(*message, "message")});
      } else if (t == "error") {
        if (isRelayUnauthorizedMessage(*message) && unauthorized) unauthorized();
        finish(FriendAddResult{.message = textOf(*message, "message").value_or("Relay error")});
      }
    };
    wait->transport->onClosed = [finish] { finish(FriendAddResult{.message = "Disconnected"}); };
    wait->transport->send(sim::wire::dumpWireJson(
        relayFirstFrame(Json{{"t", "friend_add"},
                             {"friendCode", code},
                             {"fromCode", normalizeFriendCode(fromCode)},
                             {"fromName", fromName}},
                        *token)));
  });
}

}  // namespace quill::client
