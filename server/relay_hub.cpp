/*
 * Routes each incoming message by the kind its connection has taken on: a fresh one must show a
 * token and choose hello, presence or friend_add, and that choice decides which later frames
 * count. Rooms, peer ids, presences and friend requests refer to connections by id and look them
 * up again through find, so a stale id gives null, not a dangling pointer. Closing only marks a
 * connection and closes its link; the entry stays until detach clears what still refers to it. The
 * order for a caller is attach, then receive, then detach, with sweep called regularly to enforce
 * the deadlines.
 */
#include "server/relay_hub.h"

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>

#include "sim/protocol/wire_parse.h"
#include "sim/server/sim_shard.h"

namespace quill::server {
namespace {

using sim::wire::Json;

// A missing key and a value of another type both come back empty, so callers need one test for
// absent and malformed.
std::string textOf(const Json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Codes and ids a client proposes are plain, so they can never smuggle
// anything into another peer's messages or the log.
bool plainCode(const std::string& text, std::size_t max) {
  return !text.empty() && text.size() <= max && std::all_of(text.begin(), text.end(), [](char ch) {
    return std::isalnum(static_cast<unsigned char>(ch)) || ch == '-' || ch == '_';
  });
}

// A shown name: trimmed, control characters out, at most 32 code points.
std::string cleanName(const std::string& raw) {
  std::string out;
  std::size_t points = 0;
  for (std::size_t i = 0; i < raw.size() && points < 32; ++i) {
    const auto byte = static_cast<unsigned char>(raw[i]);
    if (byte < 0x20 || byte == 0x7f) continue;
    if ((byte & 0xC0) != 0x80) ++points;
    if (points > 32) break;
    out += raw[i];
  }
  // Never end inside a multi-byte character.
  while (!out.empty() && (static_cast<unsigned char>(out.back()) & 0x80) != 0) {
    // Steps back over continuation bytes to the lead byte, whose value tells the character's
    // length. A tail of E2 82 has 2 bytes where E2 needs 3, so it is erased and the loop looks at
    // the new end.
    std::size_t lead = out.size() - 1;
    while (lead > 0 && (static_cast<unsigned char>(out[lead]) & 0xC0) == 0x80) --lead;
    const auto first = static_cast<unsigned char>(out[lead]);
    const std::size_t need = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
    if (out.size() - lead == need) break;
    out.erase(lead);
  }
  const auto begin = out.find_first_not_of(' ');
  if (begin == std::string::npos) return "Adventurer";
  return out.substr(begin, out.find_last_not_of(' ') - begin + 1);
}

// Drops separators and ignores case: "ab-1 2" becomes "AB12". With any other count than four
// letters or digits, such as "abcde", the result is empty, which callers take as no valid code.
std::string normalisedFriendCode(const std::string& raw) {
  std::string code;
  for (const char ch : raw) {
    if (std::isalnum(static_cast<unsigned char>(ch))) code += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  }
  return code.size() == 4 ? code : std::string();
}

const char* roleName(bool host) { return host ? "host" : "guest"; }

}  // namespace

RelayHub::RelayHub(TokenCheck check, RandomHex random, RelayLimits limits)
    : _check(std::move(check)), _random(std::move(random)), _limits(limits) {}

RelayHub::~RelayHub() = default;

// Ids count up from 1 and are not reused, so an id kept after its connection has gone cannot reach
// a newer one, and 0 names nobody.
RelayHub::ConnectionId RelayHub::attach(std::shared_ptr<sim::SimClientLink> link, std::int64_t nowMs) {
  const ConnectionId id = _next++;
  Connection& c = _connections[id];
  c.link = std::move(link);
  c.openedMs = c.lastHeardMs = nowMs;
  return id;
}

// The pointer stays good while other connections come and go, since std::map does not move its
// entries; only erasing this id ends it.
RelayHub::Connection* RelayHub::find(ConnectionId id) {
  const auto it = _connections.find(id);
  return it == _connections.end() ? nullptr : &it->second;
}

// Does nothing once the connection is closing, so a last word has to be sent before close. The
// caller is not told when a message is dropped.
void RelayHub::send(Connection& c, const Json& message) {
  if (c.closing || !c.link) return;
  std::string text = sim::wire::dumpWireJson(message);
  // The cap holds outward as well: nothing the relay writes exceeds what a client takes.
  if (text.size() > _limits.maxMessageBytes) return;
  c.link->sendText(std::move(text));
}

void RelayHub::refuse(Connection& c, const std::string& message) { send(c, Json{{"t", "error"}, {"message", message}}); }

void RelayHub::close(Connection& c) {
  if (c.closing) return;
  c.closing = true;
  if (c.link) c.link->close();
}

std::string RelayHub::uniquePeerId() {
  for (;;) {
    std::string id = _random(4);
    if (!_peers.contains(id)) return id;
  }
}

void RelayHub::receive(ConnectionId id, std::string_view text, std::int64_t nowMs) {
  Connection* c = find(id);
  if (c == nullptr || c->closing) return;
  // Set before dispatch: friendAdd takes it as the current time for its deadline. Text that is
  // refused below counts as heard too.
  c->lastHeardMs = nowMs;
  if (text.size() > _limits.maxMessageBytes) {
    refuse(*c, "message too large");
    return close(*c);
  }
  Json frame;
  try {
    frame = sim::wire::parseWireJson(text);
  } catch (const std::exception&) {
    refuse(*c, "bad message");
    return close(*c);
  }
  if (!frame.is_object()) {
    refuse(*c, "bad message");
    return close(*c);
  }
  if (c->kind == Kind::fresh) return first(id, *c, frame);
  const std::string t = textOf(frame, "t");
  switch (c->kind) {
    case Kind::roomHost:
    case Kind::roomGuest:
      if (t == "coop_frames") return coopFrames(id, *c, frame);
      if (t == "leave") {
        leaveRoom(id, *c);
        return close(*c);
      }
      // "room_ping" only keeps the connection; any other kind, the relay's
      // own among them, is never passed on.
      return;
    case Kind::presence:
      if (t == "friend_accept" || t == "friend_reject") return friendAnswer(id, *c, frame, t == "friend_accept");
      return;
    case Kind::friendAdd:
    // friendAdd is also where a connection is parked after it leaves a room or loses its presence,
    // so its frames are ignored. fresh has been handled above.
    case Kind::fresh:
      return;
  }
}

// The token is checked before the frame's kind is even read. There is one try: a bad token or an
// unknown kind closes the connection. The chosen handler must move the kind away from fresh, or
// the next frame would come here again.
void RelayHub::first(ConnectionId id, Connection& c, const Json& frame) {
  const std::string token = textOf(frame, "token");
  const std::optional<std::string> account = token.empty() || !_check ? std::nullopt : _check(token);
  if (!account) {
    refuse(c, "unauthorized");
    return close(c);
  }
  c.accountId = *account;
  const std::string t = textOf(frame, "t");
  if (t == "hello") return hello(id, c, frame);
  if (t == "presence") return presence(id, c, frame);
  if (t == "friend_add") return friendAdd(id, c, frame);
  refuse(c, "expected hello, presence or friend_add");
  close(c);
}

// All refusals come before _rooms or _peers is touched, so a refused connection leaves nothing
// there to undo.
void RelayHub::hello(ConnectionId id, Connection& c, const Json& frame) {
  const std::string role = textOf(frame, "role");
  if (role != "host" && role != "guest") {
    refuse(c, "role must be host or guest");
    return close(c);
  }
  const bool isHost = role == "host";
  std::string code = textOf(frame, "room");
  // Only a host may leave the code out and get a generated one; a guest's empty code fails the
  // plainCode check below.
  if (code.empty() && isHost) {
    do {
      code = _random(3);
    } while (_rooms.contains(code));
  }
  if (!plainCode(code, 32)) {
    refuse(c, "Invalid room code");
    return close(c);
  }
  auto room = _rooms.find(code);
  if (isHost) {
    if (room != _rooms.end()) {
      refuse(c, "That room already has a host");
      return close(c);
    }
    if (_rooms.size() >= _limits.maxRooms) {
      refuse(c, "The relay is full");
      return close(c);
    }
    room = _rooms.emplace(code, Room{code, id, {}}).first;
  } else {
    if (room == _rooms.end()) {
      refuse(c, "No host for that room");
      return close(c);
    }
    // The host is a member too, so the default limit of 16 means a host and 15 guests.
    if (room->second.members.size() >= _limits.maxPeersPerRoom) {
      refuse(c, "That room is full");
      return close(c);
    }
  }
  c.kind = isHost ? Kind::roomHost : Kind::roomGuest;
  c.room = code;
  c.name = cleanName(textOf(frame, "name"));
  // The client's proposal is only that: the relay names every peer, so no
  // one can take another's id.
  c.peerId = uniquePeerId();
  _peers[c.peerId] = id;
  Json peers = Json::array();
  const Json me{{"peerId", c.peerId}, {"name", c.name}, {"role", roleName(isHost)}};
  // The newcomer joins the member list only after this loop, so it neither hears of itself nor
  // appears in its own list. When a guest joins a lone host, the host gets peer_joined and the
  // guest's welcome lists the host.
  for (const ConnectionId other : room->second.members) {
    if (Connection* o = find(other)) {
      peers.push_back(Json{{"peerId", o->peerId}, {"name", o->name}, {"role", roleName(other == room->second.host)}});
      send(*o, Json{{"t", "peer_joined"}, {"peer", me}});
    }
  }
  room->second.members.push_back(id);
  send(c, Json{{"t", "welcome"}, {"peerId", c.peerId}, {"room", code}, {"peers", std::move(peers)}});
}

// Forwards one chunk at a time and stores none. A bad chunk is answered with an error but, unlike
// a bad hello, does not close the connection.
void RelayHub::coopFrames(ConnectionId id, Connection& c, const Json& frame) {
  const auto room = _rooms.find(c.room);
  if (room == _rooms.end()) return;
  const auto i = frame.find("i");
  const auto n = frame.find("n");
  const auto d = frame.find("d");
  const auto frameId = frame.find("id");
  // Unsigned is tested before the signed read, because an id above the int64 maximum would turn
  // negative there and be refused.
  const bool idOk = frameId != frame.end() &&
                    ((frameId->is_string() && plainCode(frameId->get<std::string>(), 32)) ||
                     frameId->is_number_unsigned() || (frameId->is_number_integer() && frameId->get<std::int64_t>() >= 0));
  if (!idOk || i == frame.end() || n == frame.end() || !i->is_number_integer() || !n->is_number_integer() ||
      d == frame.end() || !d->is_string()) {
    return refuse(c, "coop_frames needs id, i, n and d");
  }
  // A number above the int64 maximum turns negative here and fails the range check. Indexes start
  // at 0, so with n = 3 only 0, 1 and 2 pass.
  const std::int64_t count = n->get<std::int64_t>();
  const std::int64_t index = i->get<std::int64_t>();
  if (count < 1 || count > static_cast<std::int64_t>(_limits.maxChunks) || index < 0 || index >= count) {
    return refuse(c, "chunk out of range");
  }
  // get_ref measures the text without copying it, and would throw on anything but a string; the
  // type check above must come first.
  if (d->get_ref<const std::string&>().size() > _limits.maxChunkBytes) return refuse(c, "chunk too large");
  // A guest talks to its host only; the host names the guest each frame is for.
  ConnectionId to = 0;
  if (c.kind == Kind::roomGuest) {
    to = room->second.host;
  } else {
    const std::string addressee = textOf(frame, "to");
    const auto peer = _peers.find(addressee);
    // _peers covers all rooms, so finding the id is not enough: without the membership test a host
    // could address peers of another room.
    const bool member = peer != _peers.end() && std::find(room->second.members.begin(), room->second.members.end(),
                                                          peer->second) != room->second.members.end();
    // The order matters: peer may be the end iterator, and is only read once member is true.
    if (!member || peer->second == id) return refuse(c, "no such peer in the room");
    to = peer->second;
  }
  Connection* target = find(to);
  if (target == nullptr) return;
  // Rebuilt from the checked fields: whatever "from" or other key the
  // sender wrote goes nowhere.
  send(*target, Json{{"t", "coop_frames"}, {"from", c.peerId}, {"id", *frameId}, {"i", index}, {"n", count}, {"d", *d}});
}

void RelayHub::leaveRoom(ConnectionId id, Connection& c) {
  const auto room = _rooms.find(c.room);
  // detach calls this for connections of every kind, and again after a "leave"; the kind set below
  // makes the second call stop here.
  if (c.kind != Kind::roomHost && c.kind != Kind::roomGuest) return;
  const bool wasHost = c.kind == Kind::roomHost;
  c.kind = Kind::friendAdd;  // in no room any more; takes nothing further
  _peers.erase(c.peerId);
  if (room == _rooms.end()) return;
  auto& members = room->second.members;
  std::erase(members, id);
  if (wasHost) {
    // The world was the host's: its guests are told, and the room goes.
    const std::vector<ConnectionId> guests = members;
    // This destroys the member list, so the loop below walks the copy taken above.
    _rooms.erase(room);
    for (const ConnectionId g : guests) {
      if (Connection* guest = find(g)) {
        send(*guest, Json{{"t", "host_left"}, {"peerId", c.peerId}});
        // The guest's own cleanup is finished here, because its new kind makes leaveRoom return
        // early when it detaches.
        _peers.erase(guest->peerId);
        guest->kind = Kind::friendAdd;
        close(*guest);
      }
    }
    return;
  }
  for (const ConnectionId other : members) {
    if (Connection* o = find(other)) send(*o, Json{{"t", "peer_left"}, {"peerId", c.peerId}});
  }
}

void RelayHub::presence(ConnectionId id, Connection& c, const Json& frame) {
  const std::string code = normalisedFriendCode(textOf(frame, "friendCode"));
  if (code.empty()) {
    refuse(c, "Invalid friend code");
    return close(c);
  }
  // A code stays held until its holder detaches, even if that connection is already closing.
  if (const auto held = _presences.find(code); held != _presences.end() && held->second != id) {
    Connection* holder = find(held->second);
    // The same account reconnecting replaces its old presence; another account's code stays its own.
    if (holder != nullptr && holder->accountId != c.accountId) {
      refuse(c, "That friend code is in use");
      return close(c);
    }
    if (holder != nullptr) {
      // With the kind changed, the old connection's detach leaves alone the presence entry that
      // now belongs to the new one.
      holder->kind = Kind::friendAdd;
      close(*holder);
    }
  }
  c.kind = Kind::presence;
  c.friendCode = code;
  c.name = cleanName(textOf(frame, "name"));
  _presences[code] = id;
  send(c, Json{{"t", "presence_ok"}, {"friendCode", code}});
}

void RelayHub::friendAdd(ConnectionId id, Connection& c, const Json& frame) {
  c.kind = Kind::friendAdd;
  const std::string code = normalisedFriendCode(textOf(frame, "friendCode"));
  const auto held = code.empty() ? _presences.end() : _presences.find(code);
  Connection* holder = held == _presences.end() ? nullptr : find(held->second);
  // A closing holder would never be sent the request, so the sender is told at once instead of
  // waiting for the deadline.
  if (holder == nullptr || holder->closing) {
    send(c, Json{{"t", "friend_add_result"}, {"ok", false}, {"friendCode", code}, {"message", "That player is not online"}});
    return close(c);
  }
  if (holder->accountId == c.accountId) {
    send(c, Json{{"t", "friend_add_result"}, {"ok", false}, {"friendCode", code}, {"message", "That is your own code"}});
    return close(c);
  }
  std::string requestId;
  do {
    requestId = _random(8);
  } while (_friendRequests.contains(requestId));
  // The sender's connection stays open for the answer. Heard at 5,000 with the default 10,000 ms,
  // the request expires at the first sweep at or after 15,000.
  _friendRequests[requestId] = FriendRequest{id, held->second, c.lastHeardMs + _limits.friendRequestMs};
  send(*holder, Json{{"t", "friend_request"},
                     {"requestId", requestId},
                     {"fromName", cleanName(textOf(frame, "fromName"))},
                     {"fromCode", normalisedFriendCode(textOf(frame, "fromCode"))}});
}

void RelayHub::friendAnswer(ConnectionId id, Connection& c, const Json& frame, bool accepted) {
  const auto it = _friendRequests.find(textOf(frame, "requestId"));
  // Only the code holder the request went to answers it.
  if (it == _friendRequests.end() || it->second.holder != id) return;
  const ConnectionId from = it->second.from;
  // Erased before the result goes out, so a second answer finds nothing; the sender's id is copied
  // first because the entry goes with it.
  _friendRequests.erase(it);
  if (Connection* sender = find(from)) {
    send(*sender, Json{{"t", "friend_add_result"},
                       {"ok", accepted},
                       {"name", c.name},
                       {"friendCode", c.friendCode},
                       {"message", accepted ? "" : "The player declined"}});
    close(*sender);
  }
}

void RelayHub::detach(ConnectionId id) {
  Connection* c = find(id);
  if (c == nullptr) return;
  leaveRoom(id, *c);
  if (c->kind == Kind::presence) {
    if (const auto held = _presences.find(c->friendCode); held != _presences.end() && held->second == id) {
      _presences.erase(held);
    }
  }
  for (auto it = _friendRequests.begin(); it != _friendRequests.end();) {
    if (it->second.from == id || it->second.holder == id) {
      // A request this connection sent is dropped silently; one it was asked to answer is reported
      // to the waiting sender, whose connection then closes.
      if (Connection* sender = it->second.from == id ? nullptr : find(it->second.from)) {
        send(*sender, Json{{"t", "friend_add_result"}, {"ok", false}, {"message", "That player went offline"}});
        close(*sender);
      }
      it = _friendRequests.erase(it);
    } else {
      ++it;
    }
  }
  // Must come last: c points into this entry and is used until here.
  _connections.erase(id);
}

void RelayHub::sweep(std::int64_t nowMs) {
  for (auto it = _friendRequests.begin(); it != _friendRequests.end();) {
    if (it->second.deadlineMs <= nowMs) {
      if (Connection* sender = find(it->second.from)) {
        send(*sender, Json{{"t", "friend_add_result"}, {"ok", false}, {"message", "No answer from that player"}});
        close(*sender);
      }
      it = _friendRequests.erase(it);
    } else {
      ++it;
    }
  }
  // close leaves the entry in the map, which keeps this loop valid. It relies on the link's
  // close() not calling detach before it returns, since that would erase the entry being visited.
  for (auto& [id, c] : _connections) {
    if (c.closing) continue;
    // Measured from opening, not from the last message: by default a connection opened at 0 that
    // stays fresh is closed from 10,000 on, while the others have 90,000 ms after their last text.
    const bool silent = c.kind == Kind::fresh && nowMs - c.openedMs >= _limits.firstFrameMs;
    if (silent || nowMs - c.lastHeardMs >= _limits.idleMs) close(c);
  }
}

}  // namespace quill::server
