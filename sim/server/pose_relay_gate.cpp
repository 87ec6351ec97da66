#include "sim/server/pose_relay_gate.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string_view>

namespace quill::sim {
namespace {

using Json = nlohmann::ordered_json;

// FNV-1a over the bytes, with a separator between fields so that "ab","c"
// and "a","bc" differ.
struct Fnv {
  std::uint64_t h = 1469598103934665603ULL;
  void bytes(std::string_view s) {
    for (const char c : s) {
      h ^= static_cast<unsigned char>(c);
      h *= 1099511628211ULL;
    }
    h ^= 0xFF;
    h *= 1099511628211ULL;
  }
};

}  // namespace

namespace {

std::uint64_t printOf(const Json& pose, bool withFacing) {
  Fnv f;
  if (!pose.is_object()) {
    f.bytes(pose.dump());
    return f.h;
  }
  for (auto it = pose.begin(); it != pose.end(); ++it) {
    const std::string& key = it.key();
    // The id is the server's to stamp; where the hero is drawn and how fast
    // it goes, the moves already show.
    if (key == "peerId" || key == "x" || key == "y" || key == "vx" || key == "vy") continue;
    if (!withFacing && (key == "facingX" || key == "facingY")) continue;
    f.bytes(key);
    f.bytes(it.value().dump());
  }
  return f.h;
}

bool saysWalking(const Json& pose) {
  if (!pose.is_object()) return false;
  const auto it = pose.find("moving");
  return it != pose.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace

std::uint64_t PoseRelayGate::fingerprint(const Json& pose) {
  return printOf(pose, true);
}

bool PoseRelayGate::admit(const Json& pose, double nowSeconds) {
  const std::uint64_t print = fingerprint(pose);
  const bool keepAliveDue = _keepAliveSeconds > 0 && nowSeconds - _relayedAt >= _keepAliveSeconds;
  if (_relayed && print == _last && !keepAliveDue) return false;
  if (!_clockSet) {
    _clockSet = true;
    _refilledAt = nowSeconds;
  }
  // A clock that went back refills nothing.
  if (nowSeconds > _refilledAt) {
    _tokens = std::min(kRelayBurst, _tokens + (nowSeconds - _refilledAt) * kRelaysPerSecond);
    _refilledAt = nowSeconds;
  }
  if (_tokens < 1) return false;
  _tokens -= 1;
  const std::uint64_t facingless = printOf(pose, false);
  _turnedAWalker = _relayed && facingless == _lastFacingless && saysWalking(pose);
  _lastFacingless = facingless;
  _relayed = true;
  _last = print;
  _relayedAt = nowSeconds;
  return true;
}

}  // namespace quill::sim
