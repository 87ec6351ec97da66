#pragma once
// Friend and party teleports: who may jump to whom, the open requests of a
// world (one per requester, 60 seconds each) and the client's sentences.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "sim/core/timestamp.h"

namespace quill::sim {

struct Land;

enum class FriendPresenceStatus : std::uint8_t { notFriends, offline, otherWorld, online };

struct FriendPresence {
  FriendPresenceStatus status = FriendPresenceStatus::offline;
  std::optional<std::string> actorId;
};

struct FriendTeleportContext {
  bool requesterAlive = false;
  bool requesterEngaged = false;
  bool requesterFightStatus = false;
  const Land* requesterLand = nullptr;
  bool friendAlive = false;
  bool friendFightStatus = false;
  bool friendEngaged = false;
  const Land* friendLand = nullptr;
  bool friendInInstance = false;
  bool friendInArena = false;
  bool friendOnEventFloor = false;
  bool friendInHiddenPocket = false;
};

class FriendTeleport {
 public:
  static constexpr std::int64_t kRequestSeconds = 60;
  [[nodiscard]] static std::optional<std::string> rejectionFor(const FriendTeleportContext& context);
  [[nodiscard]] static std::string messageFor(std::string_view reason, std::string_view friendName);
  // Trimmed and lower-cased for matching names.
  [[nodiscard]] static std::string normalisedName(std::string_view name);
};

struct FriendTeleportRequest {
  std::string requesterActorId;
  std::string targetActorId;
  std::string friendId;
  Timestamp openedAt;
};

class FriendTeleportRequests {
 public:
  // Drops expired requests, then replaces any open request of the requester.
  const FriendTeleportRequest& open(Timestamp now, const std::string& targetActorId, const std::string& friendId,
                                    const std::string& requesterActorId);
  // The requester's request aimed at the responder, removed; else
  // "no_request", or "request_expired" when older than 60 seconds.
  [[nodiscard]] std::variant<FriendTeleportRequest, std::string> take(Timestamp now, const std::string& responderId,
                                                                      const std::string& requesterActorId);
  [[nodiscard]] std::size_t size() const noexcept { return _byRequester.size(); }

 private:
  [[nodiscard]] static bool expired(const FriendTeleportRequest& r, Timestamp now);
  std::map<std::string, FriendTeleportRequest> _byRequester;
};

}  // namespace quill::sim
