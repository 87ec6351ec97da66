#pragma once
// This device's own list of friends and its own friend code, kept in the
// preferences store of the client's data folder. It holds friends added by
// code over the relay, the server's friendships (copied from its last
// snapshot so they show while offline) and old name-only entries. The code
// is how other players find this device on the relay: not a secret, so it
// lives with the other preferences, not in the keyring.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "client/core/notifier.h"
#include "sim/server/friend_models.h"

namespace quill::client {

class Preferences;

inline constexpr const char* kFriendsMyCodeKey = "friends_my_code_v1";
inline constexpr const char* kFriendsListKey = "friends_list_v2";
inline constexpr const char* kFriendsListLegacyKey = "friends_list_v1";

struct FriendEntry {
  std::string id;
  std::string displayName;
  std::string friendCode;
  std::int64_t addedAtMs = 0;
  sim::SocialFriendSource source = sim::SocialFriendSource::relay;

  bool operator==(const FriendEntry&) const = default;
};

// Upper case, without the "KX-" prefix and without anything but A-Z and 0-9;
// any length (callers check for four).
[[nodiscard]] std::string normalizeFriendCode(const std::string& text);

class FriendsRepository final : public Notifier {
 public:
  // `random` picks each letter of a new own code; `nowMs` stamps new entries.
  explicit FriendsRepository(Preferences& preferences, std::function<std::uint32_t()> random = {},
                             std::function<std::int64_t()> nowMs = {});

  void ensureLoaded();
  void load();
  // None when added, else why not.
  [[nodiscard]] std::optional<std::string> addVerifiedFriend(const std::string& name, const std::string& code);
  void removeLocalEntry(const std::string& id);
  // The server's friendships replace the server entries held; relay and
  // name-only entries stay.
  void applyAuthoritativeSnapshot(const sim::SocialSnapshot& snapshot);

  [[nodiscard]] const std::vector<FriendEntry>& friends() const { return _entries; }
  [[nodiscard]] const std::optional<std::string>& myCode() const { return _myCode; }
  [[nodiscard]] bool loaded() const { return _loaded; }

 private:
  void sortAndPersist();
  [[nodiscard]] std::string generateFriendCode();

  Preferences& _preferences;
  std::function<std::uint32_t()> _random;
  std::function<std::int64_t()> _nowMs;
  std::vector<FriendEntry> _entries;
  std::optional<std::string> _myCode;
  bool _loaded = false;
};

}  // namespace quill::client
