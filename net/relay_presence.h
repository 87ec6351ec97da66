#pragma once
// Friend presence through the relay: the player's friend code stays
// registered while the presence connection lives (pinged every 20 s), the
// relay pushes friend requests to it, and the player's answer goes back.
// Adding a friend is a short connection of its own that waits for the code
// holder's answer.
#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "net/relay_connector.h"

namespace quill::client {

struct FriendRequest {
  std::string requestId;
  std::string fromName;
  std::string fromCode;
};

struct FriendAddResult {
  bool ok = false;
  std::string name;
  std::string friendCode;
  std::string message;
};

// Four letters or digits, upper case; empty when the text holds no such code.
[[nodiscard]] std::string normaliseFriendCode(const std::string& text);

struct PresenceOptions {
  int answerMs = 6'000;
  int pingMs = 20'000;
  int friendAddMs = 10'000;
};

class PresenceService final : public QObject {
 public:
  PresenceService(std::function<RelayAddress()> address, std::function<std::optional<std::string>()> token,
                  PresenceOptions options = {});
  ~PresenceService() override;

  // Registers the code under the name; done with the error text, none once the relay took it.
  void start(const std::string& friendCode, const std::string& name, std::function<void(std::optional<std::string>)> done);
  void stop();
  // The player's answer to a pushed request.
  void answer(const std::string& requestId, bool accept);
  [[nodiscard]] bool online() const { return _online; }

  std::function<void(const FriendRequest&)> onFriendRequest;
  // The relay refused the account's token: the account is signed out.
  std::function<void()> onUnauthorized;
  // The presence connection went after it was up.
  std::function<void()> onLost;

 private:
  void drop();

  std::function<RelayAddress()> _address;
  std::function<std::optional<std::string>()> _token;
  PresenceOptions _options;
  std::unique_ptr<RelayTransport> _transport;
  QTimer _ping;
  QTimer _answer;
  bool _online = false;
  std::uint64_t _epoch = 0;
  std::function<void(std::optional<std::string>)> _started;
};

// Asks the holder of `friendCode` to be friends; done runs once with the
// holder's answer, or a refusal.
void addFriendThroughRelay(const RelayAddress& address, const std::optional<std::string>& token,
                           const std::string& friendCode, const std::string& fromCode, const std::string& fromName,
                           std::function<void(FriendAddResult)> done, PresenceOptions options = {});

}  // namespace quill::client
