/*
 * Turns the relay's JSON messages into changes of a peer list and a pose table and into calls of
 * the callback slots, and keeps the relay host setting. A message enters through handleMessage,
 * which drops the inert kinds, asks NetMessageGuard with the sender and the current host, and then
 * branches on the kind. The host is looked up in the peer list, so a peer has to be announced
 * before it can count as host or have its poses taken. Loading the relay host from the preferences
 * also releases the callbacks parked by whenRelayUrlReady.
 */
#include "net/net_session.h"

#include <QUrl>
#include <algorithm>
#include <array>
#include <exception>
#include <nlohmann/json.hpp>

#include "client/core/preferences.h"
#include "net/net_message_guard.h"
#include "net/sim_session.h"

namespace quill::client {

using sim::wire::Json;

namespace {

// A value of another type reads as missing: a "peerId" of 7 gives none, not "7".
std::optional<std::string> textAt(const Json& j, const char* key) {
  const auto it = j.find(key);
  if (it == j.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// The pointer leads into j itself, so it holds only while j lives unchanged.
const Json* objectAt(const Json& j, const char* key) {
  const auto it = j.find(key);
  return it != j.end() && it->is_object() ? &*it : nullptr;
}

// Only a real JSON true counts; 1 and "true" both read as false.
bool isTrue(const Json& j, const char* key) {
  const auto it = j.find(key);
  return it != j.end() && it->is_boolean() && it->get<bool>();
}

// Kinds a peer of the room may send that this session knows and leaves to
// the simulation link and the co-op room: they change no peer, pose or slot
// here, whoever sends them.
constexpr std::array<std::string_view, 25> kInertKinds = {"combat_state_request",
                                                          "pvp_enabled",
                                                          "entities",
                                                          "sim_intent",
                                                          "sim_events",
                                                          "guest_equipment_snapshot",
                                                          "intent_hit",
                                                          "intent_player_hit",
                                                          "player_hit",
                                                          "player_hit_result",
                                                          "player_status",
                                                          "player_heal",
                                                          "player_revive",
                                                          "player_taunt",
                                                          "intent_loot",
                                                          "world_request",
                                                          "player_pulled",
                                                          "travel",
                                                          "instance_open",
                                                          "instance_capacity",
                                                          "instance_completion",
                                                          "instance_close",
                                                          "instance_wipe_check",
                                                          "instance_boss_killed",
                                                          "instance_boss_fight_started"};

// The match is exact, so "pvp_enabled" stops here while "pvp_enabled_ack" goes on to its branch. A
// kind added to the list needs the written count of 25 raised with it, or the array does not
// compile.
bool isInertKind(std::string_view kind) {
  return std::find(kInertKinds.begin(), kInertKinds.end(), kind) != kInertKinds.end();
}

// A reward or grant that names its receiver is someone else's to show.
bool addressedToAll(const Json& j) {
  const auto it = j.find("to");
  return it == j.end() || it->is_null();
}

}  // namespace

std::optional<NetPeerInfo> NetPeerInfo::fromJson(const Json& j) {
  if (!j.is_object()) return std::nullopt;
  auto id = textAt(j, "peerId");
  if (!id) return std::nullopt;
  // A peer without a role becomes a guest, so it can never be taken for the host by omission. Any
  // other role text is kept as sent; hostPeerId looks for exactly "host".
  return NetPeerInfo{.peerId = std::move(*id),
                     .name = textAt(j, "name").value_or(""),
                     .role = textAt(j, "role").value_or("guest")};
}

NetSession::NetSession(Preferences* preferences) {
  if (preferences != nullptr) {
    loadRelayHost(*preferences);
  } else {
    // With nothing to load the session is ready at once, so whenRelayUrlReady does not park its
    // callbacks. A default-constructed session is not ready and parks them until loadRelayHost
    // runs.
    _relayUrlReady = true;
  }
}

void NetSession::loadRelayHost(Preferences& preferences) {
  // Kept as a plain pointer for the later writes of setRelayHost, so the preferences must outlive
  // this session.
  _preferences = &preferences;
  std::string stored = preferences.getString(kRelayHostKey).value_or(std::string());
  if (QString::fromStdString(stored).trimmed().isEmpty()) {
    stored.clear();
    const QString url = QString::fromStdString(preferences.getString(kRelayUrlKey).value_or(std::string())).trimmed();
    if (!url.isEmpty()) {
      const QUrl parsed(url, QUrl::StrictMode);
      // A full URL gives its host alone, dropping scheme, port and path. Text such as "box:9000"
      // parses with "box" as the scheme and no host, so it goes whole to parseRelayHostChoice.
      const QString host = parsed.isValid() && !parsed.host().isEmpty() ? parsed.host() : url;
      // Moved once to the newer key; the older one stays for older clients.
      if (const auto choice = parseRelayHostChoice(host)) {
        stored = choice->text().toStdString();
        preferences.setString(kRelayHostKey, stored);
      }
    }
  }
  // A stored text that is no host (edited by hand) is as good as none.
  _relayHost = stored.empty() ? std::nullopt : parseRelayHostChoice(QString::fromStdString(stored));
  // Set before the parked callbacks run: one that calls whenRelayUrlReady again has its argument
  // run at once instead of being parked with nobody left to release it.
  _relayUrlReady = true;
  notifyListeners();
  // The list is moved out first, so nothing a callback does to the member can disturb the loop.
  // Listeners have already been told by then.
  auto waiting = std::move(_waitingForRelayUrl);
  _waitingForRelayUrl.clear();
  for (auto& then : waiting) then();
}

std::string NetSession::relayHost() const {
  return _relayHost ? _relayHost->text().toStdString() : std::string(kDefaultRelayHost);
}

void NetSession::whenRelayUrlReady(std::function<void()> then) {
  if (!then) return;
  if (_relayUrlReady) return then();
  _waitingForRelayUrl.push_back(std::move(then));
}

// Without preferences the choice lives in memory only. Blank text leaves `next` empty, which means
// no chosen host, whereas text that does not parse returns before anything is touched.
bool NetSession::setRelayHost(const std::string& text) {
  const QString written = QString::fromStdString(text).trimmed();
  std::optional<RelayHostChoice> next;
  if (!written.isEmpty()) {
    next = parseRelayHostChoice(written);
    if (!next) return false;
  }
  // The same choice again counts as success but neither writes nor notifies; blank text while no
  // host is chosen ends here too.
  if (next == _relayHost) return true;
  _relayHost = std::move(next);
  if (_preferences != nullptr) {
    if (_relayHost) {
      _preferences->setString(kRelayHostKey, _relayHost->text().toStdString());
    } else {
      // Cleared by the player: the older key would bring the relay back.
      _preferences->remove(kRelayHostKey);
      _preferences->remove(kRelayUrlKey);
    }
    _preferences->flush();
  }
  notifyListeners();
  return true;
}

// The link is not owned and is read at each isSimAuthority call, so it must outlive this session
// or be unbound with a null pointer first.
void NetSession::bindSimulationLink(const SimSession* link, std::function<bool()> serverPlayActive) {
  _link = link;
  _serverPlayActive = std::move(serverPlayActive);
}

bool NetSession::isSimAuthority() const {
  // A link that is set to connect (also while it recovers) counts as one
  // that holds the world elsewhere.
  if (_link != nullptr && (_link->isConnected() || _link->sessionActive)) return false;
  return !(_serverPlayActive && _serverPlayActive());
}

// The pointer leads into the peer vector: a join, a leave or a replacement can invalidate it or
// change what it shows, so it should not be kept across messages.
const NetPeerInfo* NetSession::peer(const std::string& peerId) const {
  const auto it = std::find_if(_peers.begin(), _peers.end(), [&](const NetPeerInfo& p) { return p.peerId == peerId; });
  return it == _peers.end() ? nullptr : &*it;
}

std::optional<std::string> NetSession::hostPeerId() const {
  for (const NetPeerInfo& p : _peers) {
    if (p.role == "host") return p.peerId;
  }
  return std::nullopt;
}

// The id must not be a reference into _peers: erase_if moves the entries about, and the pose is
// erased by the same id afterwards. The callers here pass their own copy.
void NetSession::removePeer(const std::string& peerId) {
  std::erase_if(_peers, [&](const NetPeerInfo& p) { return p.peerId == peerId; });
  _poses.erase(peerId);
}

// Poses go to onPose alone and do not notify the listeners, unlike joins and leaves.
void NetSession::takePose(const Json& object) {
  const auto pose = NetPose::fromJson(object);
  // Poses count only from peers the relay announced first.
  if (!pose || peer(pose->peerId) == nullptr) return;
  _poses[pose->peerId] = *pose;
  // The slot is copied before the call, here and in most branches of handleMessage, so a callback
  // may replace or clear its own slot while it runs. It gets the local pose, not the map's entry,
  // which it may cause to be erased.
  if (const auto call = onPose) call(*pose);
}

// The connection ends before the tables are cleared, so whatever `disconnect` calls still finds
// the peers and poses.
void NetSession::leave() {
  if (const auto end = disconnect) end();
  _peers.clear();
  _poses.clear();
  notifyListeners();
}

void NetSession::handleMessage(const Json& message) {
  if (!message.is_object()) return;
  const std::string kind = textAt(message, "t").value_or("");
  if (isInertKind(kind)) return;
  // The host is looked up afresh for each message, so the check follows the joins and leaves
  // handled so far.
  if (!NetMessageGuard::acceptHostAuthoritative(textAt(message, "from"), hostPeerId(), kind)) return;

  if (kind == "error") {
    if (const auto call = onError) call(textAt(message, "message").value_or(""));
    notifyListeners();
  } else if (kind == "peer_joined") {
    const Json* object = objectAt(message, "peer");
    const auto info = object != nullptr ? NetPeerInfo::fromJson(*object) : std::nullopt;
    if (!info) return;
    // A peer announced again is replaced in place: it keeps its position, may change name or role,
    // and onPeerJoined is called again. Its last pose stays.
    const auto it =
        std::find_if(_peers.begin(), _peers.end(), [&](const NetPeerInfo& p) { return p.peerId == info->peerId; });
    if (it != _peers.end()) {
      *it = *info;
    } else {
      // The limit holds for new ids only. With 256 peers known, a further one is dropped without a
      // callback, while a known one can still be updated.
      if (_peers.size() >= kMaxPeers) return;
      _peers.push_back(*info);
    }
    if (const auto call = onPeerJoined) call(*info);
    notifyListeners();
  } else if (kind == "peer_left") {
    const auto id = textAt(message, "peerId");
    if (!id) return;
    removePeer(*id);
    if (const auto call = onPeerLeft) call(*id);
    notifyListeners();
  } else if (kind == "host_left") {
    // The id is optional here: without it onPeerLeft is skipped, but the room still ends.
    // onHostLeft comes before leave, so its callback still sees the remaining peers.
    if (const auto id = textAt(message, "peerId")) {
      removePeer(*id);
      if (const auto call = onPeerLeft) call(*id);
    }
    if (const auto call = onHostLeft) call();
    leave();
  } else if (kind == "pose") {
    if (const Json* pose = objectAt(message, "pose")) takePose(*pose);
  } else if (kind == "poses") {
    const auto list = message.find("poses");
    if (list == message.end() || !list->is_array()) return;
    // Each item is judged alone, so a malformed pose or an unknown peer costs only itself and not
    // the rest of the list.
    for (const Json& item : *list) {
      if (item.is_object()) takePose(item);
    }
  } else if (kind == "combat_sheet") {
    const Json* sheet = objectAt(message, "sheet");
    if (sheet == nullptr || !onCombatSheet) return;
    try {
      const NetCombatSheet read = NetCombatSheet::fromJson(*sheet);
      onCombatSheet(read);
    } catch (const std::exception&) {
      // A sheet that does not read is dropped like any malformed message.
    }
  } else if (kind == "pvp_enabled_ack") {
    if (!onPvpEnabledAck) return;
    const auto enabled = message.find("pvpEnabled");
    // Only an explicit false counts as disabled; a missing flag or one of another type reports
    // enabled.
    onPvpEnabledAck(textAt(message, "peerId").value_or(""),
                    !(enabled != message.end() && enabled->is_boolean() && !enabled->get<bool>()));
  } else if (kind == "friend_request") {
    const auto requestId = textAt(message, "requestId");
    // The request id is required because an answer has to name it; the sender's name and code only
    // serve display and have fallbacks.
    if (!requestId || !onFriendRequest) return;
    onFriendRequest(*requestId, textAt(message, "fromName").value_or("Someone"), textAt(message, "fromCode").value_or(""));
  } else if (kind == "entity_delta") {
    const bool fullRecovery = isTrue(message, "fullRecovery");
    // A missing or non-numeric number stays 0 and fails the check below. Fractions are cut: 2.9
    // becomes 2, and 0.9 becomes 0, so that batch is dropped unless it is a full recovery.
    std::int64_t batchSeq = 0;
    if (const auto seq = message.find("batchSeq"); seq != message.end() && seq->is_number()) {
      batchSeq = seq->is_number_integer() ? seq->get<std::int64_t>() : static_cast<std::int64_t>(seq->get<double>());
    }
    if (batchSeq < 1 && !fullRecovery) return;
    std::vector<std::int64_t> removed;
    // Entries that are not numbers are skipped and the others kept. The batch is delivered even if
    // both lists end up empty, so the receiver still sees its number.
    if (const auto list = message.find("removed"); list != message.end() && list->is_array()) {
      for (const Json& id : *list) {
        if (id.is_number()) {
          removed.push_back(id.is_number_integer() ? id.get<std::int64_t>() : static_cast<std::int64_t>(id.get<double>()));
        }
      }
    }
    std::vector<NetEntityPose> entities;
    if (const auto list = message.find("entities"); list != message.end() && list->is_array()) {
      for (const Json& item : *list) {
        if (auto pose = NetEntityPose::fromJson(item)) entities.push_back(std::move(*pose));
      }
    }
    if (const auto call = onEntityDelta) call(batchSeq, removed, entities, fullRecovery);
  } else if (kind == "kill_reward") {
    if (const auto call = onKillReward; call && addressedToAll(message)) call(message);
  } else if (kind == "loot_spawn") {
    const Json* loot = objectAt(message, "loot");
    if (loot == nullptr || !onLootSpawn) return;
    if (const auto spawn = NetLootSpawn::fromJson(*loot)) onLootSpawn(*spawn);
  } else if (kind == "loot_despawn") {
    const auto lootId = textAt(message, "lootId");
    if (const auto call = onLootDespawn; call && lootId) call(*lootId);
  } else if (kind == "loot_grant") {
    if (const auto call = onLootGrant; call && addressedToAll(message)) call(message);
  } else if (kind == "spell_fx") {
    const Json* fx = objectAt(message, "fx");
    if (const auto call = onSpellFx; call && fx != nullptr) call(*fx);
  } else if (kind == "chat") {
    // The sender is handed on beside the text, so a chat line without one is dropped.
    const std::string from = textAt(message, "from").value_or("");
    if (from.empty() || !onChat) return;
    if (const auto chat = NetChat::fromJson(message)) onChat(*chat, from);
  }
}

// The argument matters on the first call only. If that call passes null, the session reports the
// loopback host and stores nothing until loadRelayHost is called on it.
NetSession& netSession(Preferences* preferences) {
  // Never destroyed: the link and the world may still read it while the
  // program exits.
  static NetSession* session = new NetSession(preferences);
  return *session;
}

}  // namespace quill::client
