#include "components/game/net_sync/net_presence_layer.h"

#include <algorithm>

#include "components/game/creatures/creature_sprite.h"
#include "net/net_combat_sheet.h"
#include "net/net_session.h"
#include "sim/map/move_rules.h"
#include "sim/party/arena_authority.h"

namespace quill::client {

NetPresenceLayer::NetPresenceLayer(NetSession& session, Ports ports) : _session(session), _ports(std::move(ports)) {}

NetPresenceLayer::~NetPresenceLayer() {
  // A layer dropped without its removal must not be called back.
  _unwire();
}

void NetPresenceLayer::_unwire() {
  if (!_wired) return;
  _session.onPeerJoined = nullptr;
  _session.onPeerLeft = nullptr;
  _session.onPose = nullptr;
  _session.onHostLeft = nullptr;
  _session.onDisconnected = nullptr;
  _wired = false;
}

engine::Future<void> NetPresenceLayer::onLoad() {
  _session.onPeerJoined = [this](const NetPeerInfo& peer) { _ensurePeer(peer); };
  _session.onPeerLeft = [this](const std::string& peerId) { _removePeer(peerId); };
  _session.onPose = [this](const NetPose& pose) { _onPose(pose); };
  _session.onHostLeft = [this] { _clearAll(); };
  _session.onDisconnected = [this] { _clearAll(); };
  _wired = true;
  // Peers the relay announced before this world was loaded.
  for (const NetPeerInfo& peer : std::vector<NetPeerInfo>(_session.peers())) _ensurePeer(peer);
  std::vector<NetPose> stored;
  for (const auto& [id, pose] : _session.poses()) stored.push_back(pose);
  for (const NetPose& pose : stored) _onPose(pose);
  return engine::Future<void>::ready();
}

void NetPresenceLayer::onRemove() {
  _unwire();
  _clearAll();
}

void NetPresenceLayer::update(double dt) {
  // Silence is counted only while this client hears the world at all.
  if (!(_ports.linkConnected && _ports.linkConnected())) return;
  if (!(dt > 0)) return;
  std::vector<std::string> ids;
  ids.reserve(_proxies.size());
  for (const NetPresenceProxy& p : _proxies) ids.push_back(p.peerId);
  for (const std::string& id : ids) {
    NetPresenceProxy* proxy = find(id);
    if (proxy == nullptr) continue;
    // A player the server drives is placed by the server, never timed out.
    if (_ports.simActorFloor && _ports.simActorFloor(id)) continue;
    proxy->silenceSeconds += dt;
    if (proxy->silenceSeconds < kSilenceHideSeconds) continue;
    proxy->silenceSeconds = kSilenceHideSeconds;
    if (proxy->onViewedFloor) hide(*proxy);
  }
}

void NetPresenceLayer::refreshLocalFloorVisibility() {
  const std::int64_t floor = _ports.currentFloorId ? _ports.currentFloorId() : 0;
  std::vector<std::string> hidden;
  for (NetPresenceProxy& p : _proxies) {
    const bool viewed = p.floorId == floor;
    const bool wasViewed = p.onViewedFloor;
    p.onViewedFloor = viewed;
    // A fallen arena body stays out of view on its own floor too.
    syncProxyCorpseLayer(p);
    if (wasViewed && !p.onViewedFloor) hidden.push_back(p.peerId);
  }
  for (const std::string& id : hidden) {
    if (const auto told = _ports.proxyHidden) told(id);
  }
}

void NetPresenceLayer::hideAllRemoteProxies() {
  std::vector<std::string> hidden;
  for (NetPresenceProxy& p : _proxies) {
    if (!p.onViewedFloor) continue;
    p.onViewedFloor = false;
    hidden.push_back(p.peerId);
  }
  for (const std::string& id : hidden) {
    if (const auto told = _ports.proxyHidden) told(id);
  }
}

void NetPresenceLayer::hideRemotesOutsideFloors(const std::set<std::int64_t>& floorIds) {
  std::vector<std::string> hidden;
  for (NetPresenceProxy& p : _proxies) {
    if (!p.onViewedFloor || floorIds.contains(p.floorId)) continue;
    p.onViewedFloor = false;
    hidden.push_back(p.peerId);
  }
  for (const std::string& id : hidden) {
    if (const auto told = _ports.proxyHidden) told(id);
  }
}

const NetPresenceProxy* NetPresenceLayer::proxyForPeer(const std::string& peerId) const {
  const auto it =
      std::find_if(_proxies.begin(), _proxies.end(), [&](const NetPresenceProxy& p) { return p.peerId == peerId; });
  return it == _proxies.end() ? nullptr : &*it;
}

void NetPresenceLayer::syncProxyCorpseLayer(NetPresenceProxy& proxy) {
  // Before its first pose a peer's vitals are unknown: it counts as standing.
  const std::int64_t hp = proxy.hasPose ? proxy.pose.hp : 1;
  const bool inMatch = _ports.inArenaMatch && _ports.inArenaMatch(proxy.peerId);
  const bool bodyHidden = hp <= 0 && sim::ArenaAuthority::hideDeadBody(proxy.floorId, inMatch);
  if (bodyHidden) proxy.onViewedFloor = false;
  proxy.corpseElsewhere = bodyHidden;
  proxy.onCorpseLayer = !bodyHidden && CreatureSprite::showsPlayerCorpse(proxy.floorId, hp, inMatch);
}

NetPresenceProxy* NetPresenceLayer::find(const std::string& peerId) {
  const auto it =
      std::find_if(_proxies.begin(), _proxies.end(), [&](const NetPresenceProxy& p) { return p.peerId == peerId; });
  return it == _proxies.end() ? nullptr : &*it;
}

void NetPresenceLayer::hide(NetPresenceProxy& proxy) {
  proxy.onViewedFloor = false;
  const std::string id = proxy.peerId;
  if (const auto told = _ports.proxyHidden) told(id);
}

void NetPresenceLayer::_onPose(const NetPose& pose) {
  if (pose.peerId.empty()) return;
  const bool simActor = _ports.simActorFloor && _ports.simActorFloor(pose.peerId).has_value();
  // Only peers the relay announced, and players the server drives, have poses here.
  if (_session.peer(pose.peerId) == nullptr && !simActor) return;
  if (_isStaleAuthorityPose(pose)) return;
  // The figure the world population makes of a relay proxy is that
  // player's body for aiming, following and revives, link or no link.
  if (simActor) {
    if (const auto apply = _ports.applySimActorPose) apply(pose);
  } else {
    _applyRemotePose(pose);
  }
}

bool NetPresenceLayer::_isStaleAuthorityPose(const NetPose& pose) const {
  // The server placed this player: a relay pose must not move it to another floor.
  if (!_ports.simActorFloor) return false;
  const std::optional<std::int64_t> held = _ports.simActorFloor(pose.peerId);
  return held && *held != pose.floorId;
}

void NetPresenceLayer::_applyRemotePose(const NetPose& pose) {
  if (find(pose.peerId) == nullptr) {
    _ensurePeer(NetPeerInfo{
        .peerId = pose.peerId, .name = retainRemotePlayerName(pose.name, pose.nameOmitted), .role = "guest"});
  }
  NetPresenceProxy* proxy = find(pose.peerId);
  if (proxy == nullptr) return;
  proxy->floorId = pose.floorId;
  const bool viewed = _ports.currentFloorId && pose.floorId == _ports.currentFloorId();
  const bool wasViewed = proxy->onViewedFloor;
  proxy->onViewedFloor = viewed;
  proxy->name = retainRemotePlayerName(pose.name, pose.nameOmitted, proxy->name);
  // A pose far from where the proxy stands is a stray (a late or garbled
  // message) until the peer says it again: then it went there, by a
  // teleport on the same floor, and the proxy follows.
  const auto heldBack = [&pose](const NetPose& before) {
    const NetPose clamped = sim::MovementAuthority::clampPose(pose, before);
    return clamped.x != pose.x || clamped.y != pose.y;
  };
  const bool repeated = proxy->heard && !heldBack(*proxy->heard);
  const NetPose shown = proxy->hasPose && !repeated ? sim::MovementAuthority::clampPose(pose, proxy->pose) : pose;
  proxy->heard = pose;
  proxy->pose = shown;
  proxy->hasPose = true;
  proxy->silenceSeconds = 0;
  syncProxyCorpseLayer(*proxy);
  if (wasViewed && !proxy->onViewedFloor) {
    if (const auto told = _ports.proxyHidden) told(pose.peerId);
  }
}

void NetPresenceLayer::_ensurePeer(const NetPeerInfo& peer) {
  if (peer.peerId.empty() || find(peer.peerId) != nullptr) return;
  if (_proxies.size() >= kMaxProxies) return;
  _proxies.push_back(NetPresenceProxy{.peerId = peer.peerId, .name = peer.name});
  syncProxyCorpseLayer(_proxies.back());
}

void NetPresenceLayer::_removePeer(const std::string& peerId) {
  const auto it =
      std::find_if(_proxies.begin(), _proxies.end(), [&](const NetPresenceProxy& p) { return p.peerId == peerId; });
  if (it != _proxies.end()) {
    _proxies.erase(it);
    if (const auto told = _ports.proxyHidden) told(peerId);
  }
  // Told also without a proxy: the world may hold something of a peer it
  // never drew (a pose it kept, a figure made from it).
  if (const auto told = _ports.peerRemoved) told(peerId);
}

void NetPresenceLayer::_clearAll() {
  std::vector<std::string> ids;
  ids.reserve(_proxies.size());
  for (const NetPresenceProxy& p : _proxies) ids.push_back(p.peerId);
  for (const std::string& id : ids) _removePeer(id);
}

}  // namespace quill::client
