/*
 * Decides whether a teleport to a friend is refused, turns refusal codes into sentences for the
 * player, and keeps open requests in a map keyed by requester. The codes are plain strings that
 * messageFor matches by text, so renaming one means changing its table row too. Opening and taking
 * a request share the map, and the caller passes in the current time for both.
 */
#include "sim/map/friend_teleport.h"

#include <algorithm>
#include <cctype>
#include <chrono>

#include "sim/map/floor_ids.h"

namespace quill::sim {

// The first matching test wins, so the order picks the answer: a friend in an arena inside an
// instance yields "friend_in_arena". "unavailable" has no row in messageFor and gets its closing
// sentence.
std::optional<std::string> FriendTeleport::rejectionFor(const FriendTeleportContext& c) {
  // A null land counts as "mainland", so two null lands match.
  const auto landId = [](const Land* l) { return l != nullptr ? l->id : std::string("mainland"); };
  if (!c.requesterAlive) return "unavailable";
  if (c.requesterFightStatus) return "fight_status";
  if (c.requesterEngaged) return "in_combat";
  if (!c.friendAlive) return "friend_dead";
  if (c.friendFightStatus) return "friend_in_pvp";
  if (c.friendEngaged) return "friend_in_combat";
  if (c.friendInArena) return "friend_in_arena";
  if (c.friendOnEventFloor) return "friend_in_event";
  if (c.friendInInstance || c.friendInHiddenPocket) return "friend_in_instance";
  if (landId(c.requesterLand) != landId(c.friendLand)) return "other_land";
  return std::nullopt;
}

std::string FriendTeleport::messageFor(std::string_view reason, std::string_view friendName) {
  std::string name(friendName);
  // A blank name would leave a sentence without a subject.
  if (name.find_first_not_of(" \t\r\n") == std::string::npos) name = "Your friend";
  struct Row {
    const char* reason;
    const char* before;  // the name goes between before and after; null: no name
    const char* after;
  };
  static constexpr Row kRows[] = {
      {"not_friends", "", " is not on your friends list."},
      {"friend_offline", "", " is not online."},
      {"friend_other_world", "", " is playing on another world."},
      {"in_combat", nullptr, "You cannot teleport while in combat."},
      {"fight_status", nullptr, "You cannot teleport while fight status is active."},
      {"friend_dead", "", " is dead."},
      {"friend_in_pvp", "", " is in a PvP fight."},
      {"friend_in_combat", "", " is in combat."},
      {"not_in_party", "", " is not in your party."},
      {"friend_in_instance", "", " is inside a private instance."},
      {"friend_in_arena", "", " is in an arena match."},
      {"friend_in_event", "", " is in an event you cannot join this way."},
      {"other_land", "", " is in another land. Sail there first."},
      {"no_landing", "There is no room to land next to ", "."},
      {"no_request", nullptr, "No teleport request is waiting."},
      {"request_expired", nullptr, "That teleport request expired."},
  };
  for (const Row& r : kRows) {
    if (reason != r.reason) continue;
    // Tested first because building a std::string from a null pointer is undefined.
    if (r.before == nullptr) return r.after;
    return std::string(r.before) + name + r.after;
  }
  return "You cannot teleport to " + name + " right now.";
}

std::string FriendTeleport::normalisedName(std::string_view name) {
  const auto begin = name.find_first_not_of(" \t\r\n");
  if (begin == std::string_view::npos) return {};
  const auto end = name.find_last_not_of(" \t\r\n");
  std::string out(name.substr(begin, end - begin + 1));
  // The unsigned char parameter matters: std::tolower is undefined for negative values other than
  // EOF.
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
  return out;
}

bool FriendTeleportRequests::expired(const FriendTeleportRequest& r, Timestamp now) {
  // Strictly greater, so a request aged exactly 60 seconds still stands.
  return now - r.openedAt > std::chrono::seconds(FriendTeleport::kRequestSeconds);
}

const FriendTeleportRequest& FriendTeleportRequests::open(Timestamp now, const std::string& targetActorId,
                                                          const std::string& friendId,
                                                          const std::string& requesterActorId) {
  // Requests nobody answers leave only here, so size() may count expired ones until the next open.
  std::erase_if(_byRequester, [&](const auto& entry) { return expired(entry.second, now); });
  FriendTeleportRequest& r = _byRequester[requesterActorId];
  r = FriendTeleportRequest{requesterActorId, targetActorId, friendId, now};
  // The reference points into the map: it lasts until that entry is erased, and a later open by
  // the same requester overwrites what it shows.
  return r;
}

std::variant<FriendTeleportRequest, std::string> FriendTeleportRequests::take(Timestamp now,
                                                                              const std::string& responderId,
                                                                              const std::string& requesterActorId) {
  const auto it = _byRequester.find(requesterActorId);
  // A wrong responder leaves the request in place for its real target.
  if (it == _byRequester.end() || it->second.targetActorId != responderId) return std::string("no_request");
  FriendTeleportRequest r = it->second;
  // Erased before the age test, so a request taken after 61 seconds answers "request_expired"
  // once, then "no_request".
  _byRequester.erase(it);
  if (expired(r, now)) return std::string("request_expired");
  return r;
}

}  // namespace quill::sim
