#include "net/relay_presence.h"

#include <QTimer>
#include <cctype>
#include <exception>
#include <nlohmann/json.hpp>

#include "sim/protocol/wire_parse.h"

namespace quill::client {

using sim::wire::Json;

namespace {

constexpr const char* kNoToken = "Sign in to your account to see your friends online";
constexpr const char* kPresenceTimedOut = "Presence timed out \u2014 is the relay running?";

std::string textOf(const Json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::optional<Json> parsed(std::string_view text) {
  try {
    Json message = sim::wire::parseWireJson(text);
    if (message.is_object()) return message;
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

// A transport let go of from inside its own callback is deleted later.
void retire(std::unique_ptr<RelayTransport>& transport) {
  if (!transport) return;
  // Often called from within one of the transport's own handlers: cleared
  // in place, the running one would be destroyed under itself. They are
  // moved out whole instead and let go once the loop comes back.
  auto handlers = std::make_shared<std::pair<std::function<void(std::string_view)>, std::function<void()>>>(
      std::move(transport->onMessage), std::move(transport->onClosed));
  transport->onMessage = nullptr;
  transport->onClosed = nullptr;
  QTimer::singleShot(0, [handlers] {});
  transport->disconnect();
  if (auto* object = dynamic_cast<QObject*>(transport.get())) {
    transport.release();
    object->deleteLater();
  }
  transport.reset();
}

}  // namespace

std::string normaliseFriendCode(const std::string& text) {
  std::string code;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (std::isalnum(c)) code += static_cast<char>(std::toupper(c));
  }
  return code.size() == 4 ? code : std::string();
}

PresenceService::PresenceService(std::function<RelayAddress()> address,
                                 std::function<std::optional<std::string>()> token, PresenceOptions options)
    : _address(std::move(address)), _token(std::move(token)), _options(options) {
  _ping.setInterval(_options.pingMs);
  connect(&_ping, &QTimer::timeout, this, [this] {
    if (_transport && _online) _transport->send(sim::wire::dumpWireJson(Json{{"t", "presence_ping"}}));
  });
  _answer.setSingleShot(true);
  connect(&_answer, &QTimer::timeout, this, [this] {
    auto started = std::move(_started);
    _started = nullptr;
    drop();
    if (started) started(std::string(kPresenceTimedOut));
  });
}

PresenceService::~PresenceService() {
  _started = nullptr;
  drop();
}

void PresenceService::drop() {
  ++_epoch;
  // No pings for a connection that is gone.
  _ping.stop();
  _answer.stop();
  _online = false;
  retire(_transport);
}

void PresenceService::stop() {
  auto started = std::move(_started);
  _started = nullptr;
  drop();
  if (started) started(std::string("Presence stopped"));
}

void PresenceService::start(const std::string& friendCode, const std::string& name,
                            std::function<void(std::optional<std::string>)> done) {
  stop();
  const std::optional<std::string> token = _token ? _token() : std::nullopt;
  if (!token || token->empty()) return done(std::string(kNoToken));
  const std::string code = normaliseFriendCode(friendCode);
  if (code.empty()) return done(std::string("A friend code is four letters or digits"));
  _started = std::move(done);
  const std::uint64_t epoch = _epoch;
  _answer.start(_options.answerMs);
  connectRelayTransport(_address ? _address() : RelayAddress{}, kRelayConnectTimeoutMs,
                        [this, epoch, code, name, token](SimTransportResult connected) {
                          if (epoch != _epoch) return;
                          if (!connected.transport) {
                            auto started = std::move(_started);
                            _started = nullptr;
                            drop();
                            if (started) started(connected.error.toStdString());
                            return;
                          }
                          _transport = std::move(connected.transport);
                          _transport->onMessage = [this](std::string_view text) {
                            const auto message = parsed(text);
                            if (!message) return;
                            const std::string t = textOf(*message, "t");
                            if (t == "presence_ok" && _started) {
                              _answer.stop();
                              _online = true;
                              _ping.start();
                              auto started = std::move(_started);
                              _started = nullptr;
                              started(std::nullopt);
                            } else if (t == "friend_request") {
                              const FriendRequest request{textOf(*message, "requestId"), textOf(*message, "fromName"),
                                                          textOf(*message, "fromCode")};
                              if (!request.requestId.empty() && onFriendRequest) onFriendRequest(request);
                            } else if (t == "error") {
                              const bool unauthorized = isRelayUnauthorizedMessage(*message);
                              auto started = std::move(_started);
                              _started = nullptr;
                              drop();
                              if (started) started(unauthorized ? std::string("The relay refused this account: sign in again")
                                                                : textOf(*message, "message"));
                              if (unauthorized && onUnauthorized) onUnauthorized();
                            }
                          };
                          _transport->onClosed = [this] {
                            const bool wasOnline = _online;
                            auto started = std::move(_started);
                            _started = nullptr;
                            drop();
                            if (started) started(std::string("Lost the connection to the relay"));
                            if (wasOnline && onLost) onLost();
                          };
                          _transport->send(sim::wire::dumpWireJson(relayFirstFrame(
                              Json{{"t", "presence"}, {"friendCode", code}, {"name", name}}, *token)));
                        });
}

void PresenceService::answer(const std::string& requestId, bool accept) {
  if (!_transport || !_online || requestId.empty()) return;
  _transport->send(
      sim::wire::dumpWireJson(Json{{"t", accept ? "friend_accept" : "friend_reject"}, {"requestId", requestId}}));
}

void addFriendThroughRelay(const RelayAddress& address, const std::optional<std::string>& token,
                           const std::string& friendCode, const std::string& fromCode, const std::string& fromName,
                           std::function<void(FriendAddResult)> done, PresenceOptions options) {
  if (!token || token->empty()) return done(FriendAddResult{.message = kNoToken});
  const std::string code = normaliseFriendCode(friendCode);
  if (code.empty()) return done(FriendAddResult{.message = "A friend code is four letters or digits"});
  struct Wait {
    std::function<void(FriendAddResult)> done;
    std::unique_ptr<RelayTransport> transport;
    QTimer timer;
  };
  auto wait = std::make_shared<Wait>();
  wait->done = std::move(done);
  auto finish = [wait](FriendAddResult result) {
    if (!wait->done) return;
    auto answer = std::move(wait->done);
    wait->done = nullptr;
    wait->timer.stop();
    // The timer's connection holds this wait: it goes with the answer.
    wait->timer.disconnect();
    retire(wait->transport);
    answer(std::move(result));
  };
  wait->timer.setSingleShot(true);
  QObject::connect(&wait->timer, &QTimer::timeout, [finish] {
    finish(FriendAddResult{.message = "No answer from the relay"});
  });
  wait->timer.start(options.friendAddMs);
  connectRelayTransport(address, kRelayConnectTimeoutMs,
                        [wait, finish, code, fromCode, fromName, token](SimTransportResult connected) {
                          if (!wait->done) return;
                          if (!connected.transport) return finish(FriendAddResult{.message = connected.error.toStdString()});
                          wait->transport = std::move(connected.transport);
                          wait->transport->onMessage = [finish](std::string_view text) {
                            const auto message = parsed(text);
                            if (!message) return;
                            const std::string t = textOf(*message, "t");
                            if (t == "friend_add_result") {
                              const auto ok = message->find("ok");
                              finish(FriendAddResult{.ok = ok != message->end() && ok->is_boolean() && ok->get<bool>(),
                                                     .name = textOf(*message, "name"),
                                                     .friendCode = textOf(*message, "friendCode"),
                                                     .message = textOf(*message, "message")});
                            } else if (t == "error") {
                              finish(FriendAddResult{.message = isRelayUnauthorizedMessage(*message)
                                                                    ? "The relay refused this account: sign in again"
                                                                    : textOf(*message, "message")});
                            }
                          };
                          wait->transport->onClosed = [finish] {
                            finish(FriendAddResult{.message = "Lost the connection to the relay"});
                          };
                          wait->transport->send(sim::wire::dumpWireJson(relayFirstFrame(
                              Json{{"t", "friend_add"},
                                   {"friendCode", code},
                                   {"fromCode", normaliseFriendCode(fromCode)},
                                   {"fromName", fromName}},
                              *token)));
                        });
}

}  // namespace quill::client
