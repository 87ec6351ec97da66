#include "components/game/net_sync/net_peer_presence.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>

#include "appearance/layered_character_sheets.h"
#include "net/json_fields.h"
#include "sim/world/headless_inventory_entry.h"

namespace quill::client {
namespace {

using Json = nlohmann::ordered_json;
using namespace json_fields;

// A peer's poses move a figure by a step at most: past two tiles from where
// the server holds it, the pose is the server's business.
constexpr double kMaxPoseOffsetPixels = 2 * 16.0;

}  // namespace

std::optional<PeerPose> readPeerPose(const Json& j) {
  const std::optional<NetPose> read = NetPose::fromJson(j);
  if (!read) return std::nullopt;
  const auto unit = [](std::int64_t v) { return v > 0 ? 1 : v < 0 ? -1 : 0; };
  PeerPose p{.peerId = read->peerId,
             .name = read->name,
             .floorId = read->floorId,
             .x = read->x,
             .y = read->y,
             .hp = read->hp,
             .maxHp = read->maxHp,
             .facingX = unit(read->facingX),
             .facingY = unit(read->facingY),
             .moving = read->moving,
             .level = read->level,
             .nightDash = read->nightDash,
             .stalk = read->stalk,
             .stealthGiven = !read->nightDashOmitted && !read->stalkOmitted};
  if (const Json* auras = present(j, "auras"); auras != nullptr) p.auras = sim::readGearAuras(*auras);
  return p;
}

Json peerPoseJson(const PeerPose& p, const std::optional<sim::CharacterPieceAppearance>& look) {
  NetPose out;
  out.peerId = p.peerId;
  out.name = p.name;
  out.floorId = p.floorId;
  out.x = p.x;
  out.y = p.y;
  out.hp = p.hp;
  out.maxHp = p.maxHp;
  out.facingX = p.facingX;
  out.facingY = p.facingY;
  out.moving = p.moving;
  out.level = p.level;
  if (look) {
    out.appearance = *look;
    out.spriteId = look->bodyId == "lady" ? NetPose::kFemaleSpriteId : NetPose::kMaleSpriteId;
  }
  out = out.withStealth(p.nightDash, p.stalk);
  Json j = look ? out.toJson() : out.toMovementJson();
  if (!(p.auras == sim::GearAuras{})) j["auras"] = sim::gearAurasJson(p.auras);
  return j;
}

sim::SnapshotPoseVisualKind peerPoseKind(const PeerPose& pose, std::int64_t heldFloorId, double heldX, double heldY) {
  const sim::SnapshotPoseVisualKind kind = sim::snapshotPoseVisualKind(
      heldFloorId, false, std::nullopt, std::nullopt, pose.moving, pose.floorId, heldX, heldY, pose.x, pose.y);
  if (kind != sim::SnapshotPoseVisualKind::vitalsOnly) return kind;
  // A pose far from the held tile asks for a jump the kinds leave to the
  // authority: it is a snap here, which a peer's pose never does.
  if (std::max(std::fabs(pose.x - heldX), std::fabs(pose.y - heldY)) > kMaxPoseOffsetPixels) {
    return sim::SnapshotPoseVisualKind::snap;
  }
  return kind;
}

std::optional<PeerSpellFx> readPeerSpellFx(const Json& j) {
  if (!j.is_object()) return std::nullopt;
  try {
    PeerSpellFx fx;
    fx.kind = textAt(j, "kind").value_or("hmm");
    // Kinds are short names; a long one is no kind the client knows.
    if (fx.kind.size() > PeerSpellFx::kMaxKindLength) return std::nullopt;
    fx.floorId = intAt(j, "floorId", 0);
    fx.fromX = realAt(j, "fromX", 0);
    fx.fromY = realAt(j, "fromY", 0);
    fx.toX = realAt(j, "toX", 0);
    fx.toY = realAt(j, "toY", 0);
    // A peer's radius draws bursts and lights on every screen near it: no
    // wider than any spell of the catalog reaches.
    fx.radius = std::clamp(realAt(j, "radius", 0), 0.0, PeerSpellFx::kMaxRadius);
    if (const Json* points = present(j, "points")) {
      if (!points->is_array()) throw WrongType{};
      for (const Json& v : *points) {
        if (!v.is_number()) throw WrongType{};
        // A chain has a few hops; a peer's list beyond that is cut.
        if (fx.points.size() >= PeerSpellFx::kMaxPoints) continue;
        const double d = v.get<double>();
        fx.points.push_back(std::isfinite(d) ? d : 0);
      }
      // Points come in pairs; a lone last number is no point.
      if (fx.points.size() % 2 != 0) fx.points.pop_back();
    }
    fx.peerId = textAt(j, "peerId");
    // The record's asset path is read (a wrong type still rejects it) and
    // dropped: no peer names a file this client loads.
    (void)textAt(j, "spriteAsset");
    return fx;
  } catch (const WrongType&) {
    return std::nullopt;
  }
}

Json peerSpellFxJson(const PeerSpellFx& fx) {
  Json j = Json::object();
  j["kind"] = fx.kind;
  j["floorId"] = fx.floorId;
  j["fromX"] = fx.fromX;
  j["fromY"] = fx.fromY;
  j["toX"] = fx.toX;
  j["toY"] = fx.toY;
  j["radius"] = fx.radius;
  if (!fx.points.empty()) j["points"] = fx.points;
  if (fx.peerId) j["peerId"] = *fx.peerId;
  return j;
}

bool PeerFxRateGate::admit(const std::string& peerId, double nowSeconds) {
  if (!std::isfinite(nowSeconds)) return false;
  auto it = std::find_if(_peers.begin(), _peers.end(), [&](const Bucket& b) { return b.peerId == peerId; });
  if (it == _peers.end()) {
    // The peers tracked are bounded too: the one heard from longest ago goes.
    if (_peers.size() >= kMaxPeers) {
      _peers.erase(std::min_element(_peers.begin(), _peers.end(),
                                    [](const Bucket& a, const Bucket& b) { return a.lastSeconds < b.lastSeconds; }));
    }
    _peers.push_back(Bucket{.peerId = peerId, .tokens = kBurst, .lastSeconds = nowSeconds});
    it = std::prev(_peers.end());
  }
  const double elapsed = std::max(0.0, nowSeconds - it->lastSeconds);
  it->tokens = std::min(kBurst, it->tokens + elapsed * kPerSecond);
  it->lastSeconds = nowSeconds;
  if (it->tokens < 1) return false;
  it->tokens -= 1;
  return true;
}

bool PosePublisher::sameForViewers(const PeerPose& a, const PeerPose& b) {
  return a.floorId == b.floorId && a.facingX == b.facingX && a.facingY == b.facingY && a.moving == b.moving &&
         a.hp == b.hp && a.maxHp == b.maxHp && a.level == b.level && a.name == b.name && a.auras == b.auras && a.nightDash == b.nightDash &&
         a.stalk == b.stalk;
}

std::optional<PeerPose> PosePublisher::offer(const PeerPose& pose, double dt, bool keepAlive) {
  if (std::isfinite(dt) && dt > 0) _sinceSent += dt;
  if (_sinceSent < kMinIntervalSeconds) return std::nullopt;
  if (_sent && sameForViewers(*_sent, pose) && !(keepAlive && _sinceSent >= kKeepAliveSeconds)) return std::nullopt;
  _sent = pose;
  _sinceSent = 0;
  return pose;
}

}  // namespace quill::client
