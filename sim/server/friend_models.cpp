/*
 * Converts friend requests, friends and whole social snapshots to and from JSON, and makes and
 * cleans up friend codes. A snapshot's conversion hands each list element to the conversion of its
 * own type, so an exception from one request ends the reading of the whole snapshot. Reading goes
 * through small helpers that set how strict a field is: request ids and list kinds throw
 * SocialJsonError, while other fields fall back to a default. Writing leaves out certain empty
 * values, and reading turns their absence back into the same empty value. The functions share no
 * mutable state.
 */
#include "sim/server/friend_models.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "sim/protocol/wire_read.h"

namespace quill::sim {
namespace {

using wire::Json;

// A missing key and a value of another kind both give an empty string, so callers can't tell them
// from text that was sent empty.
std::string optionalText(const Json& j, const char* key) {
  const auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::optional<std::int64_t> optionalTime(const Json& j, const char* key) {
  const auto it = j.find(key);
  if (it == j.end() || !it->is_number()) return std::nullopt;
  if (it->is_number_integer()) return it->get<std::int64_t>();
  const double d = std::trunc(it->get<double>());
  // NaN passes through clamp unchanged, and converting it to an integer is undefined, so it must
  // be caught before the cast.
  if (std::isnan(d)) return 0;
  // The bounds lie just inside the 64-bit range (about 9.223e18), so the cast is defined for huge
  // or infinite values too: 1e300 becomes 9.2e18.
  return static_cast<std::int64_t>(std::clamp(d, -9.2e18, 9.2e18));
}

// Checks presence and kind only; an empty string is accepted.
std::string requiredText(const Json& j, const char* key) {
  const auto it = j.find(key);
  if (it == j.end() || !it->is_string()) throw SocialJsonError(std::string("friend request: \"") + key + "\" must be a string");
  return it->get<std::string>();
}

// Absent or null is an empty list; any other kind than a list fails.
const Json* listAt(const Json& j, const char* key) {
  const auto it = j.find(key);
  if (it == j.end() || it->is_null()) return nullptr;
  if (!it->is_array()) throw SocialJsonError(std::string("social snapshot: \"") + key + "\" must be a list");
  // Points into j, so the result may be used only while j lives and is not changed.
  return &*it;
}

}  // namespace

// Writes the number in base 24, lowest digit first: 25 gives remainder 1, then 1, then zeros, so
// "BBAAAAAA". The same bits always give the same code, and keeping codes unique is left to the
// caller.
std::string friendCodeFromBits(std::uint64_t bits) {
  static constexpr char kAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ";
  std::string code(8, 'A');
  for (char& c : code) {
    // The 24 here and in the division must match the number of letters in kAlphabet, whose array
    // also holds a terminating zero.
    c = kAlphabet[bits % 24];
    bits /= 24;
  }
  return code;
}

// Does not check the result: it may have any length, be empty, or hold digits and letters that no
// issued code contains.
std::string normalizeServerFriendCode(std::string_view typed) {
  std::string out;
  for (const char c : typed) {
    if (c >= 'a' && c <= 'z') out.push_back(static_cast<char>(c - 'a' + 'A'));
    // Tests the character as typed, so a lower-case letter already added above is not added twice.
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) out.push_back(c);
  }
  // K and X are also code letters, so the prefix is dropped only at ten characters: "kx-abcd-efgh"
  // becomes "ABCDEFGH", while the eight letters "KXABCDEF" stay whole.
  if (out.size() == 10 && out.starts_with("KX")) out.erase(0, 2);
  return out;
}

// FriendRequest::fromJson compares against these same words; a status added here but not there
// would be read back as pending.
const char* friendRequestStatusName(FriendRequestStatus s) noexcept {
  switch (s) {
    case FriendRequestStatus::accepted: return "accepted";
    case FriendRequestStatus::declined: return "declined";
    case FriendRequestStatus::cancelled: return "cancelled";
    case FriendRequestStatus::pending: break;
  }
  return "pending";
}

const char* socialFriendSourceName(SocialFriendSource s) noexcept {
  switch (s) {
    case SocialFriendSource::relay: return "relay";
    case SocialFriendSource::legacyNameOnly: return "legacyNameOnly";
    case SocialFriendSource::mmo: break;
  }
  return "mmo";
}

// Replaces the answer time even when `at` is empty, which clears an earlier one. It does not check
// whether the change of status makes sense.
FriendRequest FriendRequest::copyWith(FriendRequestStatus newStatus, std::optional<std::int64_t> at) const {
  FriendRequest r = *this;
  r.status = newStatus;
  r.respondedAtMs = at;
  return r;
}

Json FriendRequest::toJson() const {
  Json j = Json::object();
  j["id"] = wire::writeString(id);
  j["fromAccountId"] = wire::writeString(fromAccountId);
  j["toAccountId"] = wire::writeString(toAccountId);
  j["fromDisplayName"] = wire::writeString(fromDisplayName);
  j["toDisplayName"] = wire::writeString(toDisplayName);
  if (!fromFriendCode.empty()) j["fromFriendCode"] = wire::writeString(fromFriendCode);
  j["status"] = friendRequestStatusName(status);
  j["createdAtMs"] = createdAtMs;
  if (respondedAtMs) j["respondedAtMs"] = *respondedAtMs;
  return j;
}

// Only the three ids are required; names, code, status and times may be missing or of the wrong
// kind.
FriendRequest FriendRequest::fromJson(const Json& j) {
  if (!j.is_object()) throw SocialJsonError("friend request: not an object");
  FriendRequest r;
  r.id = requiredText(j, "id");
  r.fromAccountId = requiredText(j, "fromAccountId");
  r.toAccountId = requiredText(j, "toAccountId");
  r.fromDisplayName = optionalText(j, "fromDisplayName");
  r.toDisplayName = optionalText(j, "toDisplayName");
  r.fromFriendCode = optionalText(j, "fromFriendCode");
  // An absent or unknown status counts as pending.
  const std::string status = optionalText(j, "status");
  r.status = status == "accepted"    ? FriendRequestStatus::accepted
             : status == "declined"  ? FriendRequestStatus::declined
             : status == "cancelled" ? FriendRequestStatus::cancelled
                                     : FriendRequestStatus::pending;
  // A missing creation time becomes 0, but a missing answer time stays empty, so "not answered"
  // remains distinct from time 0.
  r.createdAtMs = optionalTime(j, "createdAtMs").value_or(0);
  r.respondedAtMs = optionalTime(j, "respondedAtMs");
  return r;
}

Json SocialFriend::toJson() const {
  Json j = Json::object();
  j["accountId"] = wire::writeString(accountId);
  j["displayName"] = wire::writeString(displayName);
  if (!friendCode.empty()) j["friendCode"] = wire::writeString(friendCode);
  j["addedAtMs"] = addedAtMs;
  j["source"] = socialFriendSourceName(source);
  return j;
}

// Unlike a request, a friend that lacks fields doesn't throw: a non-object gives a default friend,
// and the account id can end up empty.
SocialFriend SocialFriend::fromJson(const Json& j) {
  SocialFriend f;
  if (!j.is_object()) return f;
  const auto account = j.find("accountId");
  // "id" is tried only when "accountId" is absent or not a string; an empty "accountId" is kept as
  // it is.
  f.accountId = account != j.end() && account->is_string() ? account->get<std::string>() : optionalText(j, "id");
  f.displayName = optionalText(j, "displayName");
  f.friendCode = optionalText(j, "friendCode");
  f.addedAtMs = optionalTime(j, "addedAtMs").value_or(0);
  const std::string source = optionalText(j, "source");
  f.source = source == "relay"            ? SocialFriendSource::relay
             : source == "legacyNameOnly" ? SocialFriendSource::legacyNameOnly
                                          : SocialFriendSource::mmo;
  return f;
}

// Counts by status because the list may also hold requests that were already answered.
std::size_t SocialSnapshot::pendingIncomingCount() const {
  return static_cast<std::size_t>(std::count_if(incoming.begin(), incoming.end(), [](const FriendRequest& r) {
    return r.status == FriendRequestStatus::pending;
  }));
}

bool SocialSnapshot::hasFriend(const std::string& accountId) const {
  return std::any_of(friends.begin(), friends.end(), [&](const SocialFriend& f) { return f.accountId == accountId; });
}

// The three main lists are written even when empty; online ids, code and name appear only when
// they hold something.
Json SocialSnapshot::toJson() const {
  Json j = Json::object();
  Json in = Json::array(), out = Json::array(), fr = Json::array();
  for (const FriendRequest& r : incoming) in.push_back(r.toJson());
  for (const FriendRequest& r : outgoing) out.push_back(r.toJson());
  for (const SocialFriend& f : friends) fr.push_back(f.toJson());
  j["incoming"] = std::move(in);
  j["outgoing"] = std::move(out);
  j["friends"] = std::move(fr);
  if (!onlineAccountIds.empty()) {
    // A std::set of UTF-8 text orders by byte, which is code-unit order here.
    Json ids = Json::array();
    for (const std::string& id : onlineAccountIds) ids.push_back(wire::writeString(id));
    j["onlineAccountIds"] = std::move(ids);
  }
  if (!friendCode.empty()) j["friendCode"] = wire::writeString(friendCode);
  if (!displayName.empty()) j["displayName"] = wire::writeString(displayName);
  return j;
}

SocialSnapshot SocialSnapshot::fromJson(const Json& j) {
  if (!j.is_object()) throw SocialJsonError("social snapshot: not an object");
  SocialSnapshot s;
  if (const Json* list = listAt(j, "incoming")) {
    for (const Json& e : *list) {
      // Elements that aren't objects are skipped, but an object without its ids throws and no
      // snapshot is returned.
      if (e.is_object()) s.incoming.push_back(FriendRequest::fromJson(e));
    }
  }
  if (const Json* list = listAt(j, "outgoing")) {
    for (const Json& e : *list) {
      if (e.is_object()) s.outgoing.push_back(FriendRequest::fromJson(e));
    }
  }
  if (const Json* list = listAt(j, "friends")) {
    for (const Json& e : *list) {
      // Friends keep the order in which they were sent; nothing is sorted here.
      if (e.is_object()) s.friends.push_back(SocialFriend::fromJson(e));
    }
  }
  if (const Json* list = listAt(j, "onlineAccountIds")) {
    for (const Json& e : *list) {
      // The set drops repeated ids, and elements that aren't strings are ignored.
      if (e.is_string()) s.onlineAccountIds.insert(e.get<std::string>());
    }
  }
  s.friendCode = optionalText(j, "friendCode");
  s.displayName = optionalText(j, "displayName");
  return s;
}

}  // namespace quill::sim
