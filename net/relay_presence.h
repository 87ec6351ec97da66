#pragma once
// Friend presence through the relay: the player's friend code stays
// registered while the presence connection lives (pinged every 20 s), the
// relay pushes friend requests to it, and the player's answer goes back.
// Adding a friend is a short connection of its own that waits for the code
// holder's answer.
#include <QObject>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "client/core/notifier.h"
#include "net/relay_connector.h"

namespace quill::client {

struct RelayFriendRequest {
  std::string requestId;
  std::string fromName;
  std::string fromCode;
  bool operator==(const RelayFriendRequest&) const = default;
};

struct FriendAddResult {
  bool ok = false;
  std::optional<std::string> name;
  std::optional<std::string> friendCode;
  std::optional<std::string> message;
};

struct PresenceOptions {
  int answerMs = 6'000;
  int pingMs = 20'000;
  int friendAddMs = 10'000;
};

// Listeners hear every change of the connection and of `lastError`.
class PresenceService final : public QObject, public Notifier {
 public:
  PresenceService(std::function<RelayAddress()> address, std::function<std::optional<std::string>()> token,
                  PresenceOptions options = {});
  ~PresenceService() override;

  // Registers the code under the name, stopping any presence first; a code
  // that is not four characters leaves everything as it is. Never fails:
  // what went wrong is in `lastError`. `done` runs once the attempt ended.
  void start(const std::string& friendCode, const std::string& name, std::function<void()> done = {});
  void stop();
  // The player's answer to a pushed request; none when sent.
  [[nodiscard]] std::optional<std::string> respondRelayRequest(bool accept, const std::string& requestId);
  void clearLastError();

  [[nodiscard]] bool online() const { return _online; }
  [[nodiscard]] const std::optional<std::string>& lastError() const { return _lastError; }

  // The friends service records the request (set once).
  std::function<void(const std::string& requestId, const std::string& fromName, const std::string& fromCode)>
      onFriendRequest;
  // The social panel tells the player, while it is open.
  std::function<void(const std::string& fromName, const std::string& fromCode)> onFriendRequestNotice;
  // The relay refused the account's token: the account is signed out.
  std::function<void()> onUnauthorized;

 private:
  void drop();
  void finishStart(std::optional<std::string> error);

  std::function<RelayAddress()> _address;
  std::function<std::optional<std::string>()> _token;
  PresenceOptions _options;
  std::unique_ptr<RelayTransport> _transport;
  QTimer _ping;
  QTimer _answer;
  bool _online = false;
  bool _starting = false;
  std::uint64_t _epoch = 0;
  std::optional<std::string> _lastError;
  std::function<void()> _started;
};

// Asks the holder of `friendCode` to be friends; done runs once with the
// holder's answer, or a refusal. `unauthorized` signs the account out when
// the relay refuses its token.
void addFriendThroughRelay(const RelayAddress& address, const std::optional<std::string>& token,
                           const std::string& friendCode, const std::string& fromCode, const std::string& fromName,
                           std::function<void(FriendAddResult)> done, PresenceOptions options = {},
                           std::function<void()> unauthorized = {});

}  // namespace quill::client
