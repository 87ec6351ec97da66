#pragma once
// The values of server friendships that travel in "sim_social" messages: a
// request between two accounts, a friend, and an account's social snapshot.
// All are plain values; a change is a new copy.
#include <cstdint>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "sim/protocol/wire_json.h"

namespace quill::sim {

enum class FriendRequestStatus { pending, accepted, declined, cancelled };
enum class SocialFriendSource { mmo, relay, legacyNameOnly };

// A social value whose JSON lacks what it needs.
class SocialJsonError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct FriendRequest {
  std::string id;
  std::string fromAccountId;
  std::string toAccountId;
  std::string fromDisplayName;
  std::string toDisplayName;
  std::string fromFriendCode;
  FriendRequestStatus status = FriendRequestStatus::pending;
  std::int64_t createdAtMs = 0;
  std::optional<std::int64_t> respondedAtMs;

  [[nodiscard]] FriendRequest copyWith(FriendRequestStatus newStatus, std::optional<std::int64_t> at) const;
  [[nodiscard]] wire::Json toJson() const;
  // Throws SocialJsonError when an id is missing.
  [[nodiscard]] static FriendRequest fromJson(const wire::Json& json);
  bool operator==(const FriendRequest&) const = default;
};

struct SocialFriend {
  std::string accountId;
  std::string displayName;
  std::string friendCode;
  std::int64_t addedAtMs = 0;
  SocialFriendSource source = SocialFriendSource::mmo;

  [[nodiscard]] wire::Json toJson() const;
  [[nodiscard]] static SocialFriend fromJson(const wire::Json& json);
  bool operator==(const SocialFriend&) const = default;
};

struct SocialSnapshot {
  std::vector<FriendRequest> incoming;
  std::vector<FriendRequest> outgoing;
  std::vector<SocialFriend> friends;  // sorted by display name
  std::set<std::string> onlineAccountIds;
  // What the server issued this account to be found by, and the name it last
  // played under; empty until the account first connects.
  std::string friendCode;
  std::string displayName;

  [[nodiscard]] bool isOnline(const std::string& accountId) const { return onlineAccountIds.contains(accountId); }
  [[nodiscard]] std::size_t pendingIncomingCount() const;
  [[nodiscard]] bool hasFriend(const std::string& accountId) const;
  [[nodiscard]] wire::Json toJson() const;
  // Throws SocialJsonError for a list of the wrong kind or a request without its ids.
  [[nodiscard]] static SocialSnapshot fromJson(const wire::Json& json);
  bool operator==(const SocialSnapshot&) const = default;
};

// Eight letters of the friend-code alphabet (A to Z without I and O) from 64
// random bits: 24^8 codes, too many to find one by trying.
[[nodiscard]] std::string friendCodeFromBits(std::uint64_t bits);
// Upper case, without separators or a leading "KX" prefix.
[[nodiscard]] std::string normalizeServerFriendCode(std::string_view typed);

[[nodiscard]] const char* friendRequestStatusName(FriendRequestStatus status) noexcept;
[[nodiscard]] const char* socialFriendSourceName(SocialFriendSource source) noexcept;

}  // namespace quill::sim
