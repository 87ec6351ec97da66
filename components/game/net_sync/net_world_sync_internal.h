// What the world mirror's own source files share (reading a server's
// numbers, texts and poses, and the actor fields taken from them), and
// nothing outside them includes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "components/game/net_sync/net_world_sync.h"
#include "components/game/world/world_root.h"
#include "sim/core/text.h"
#include "sim/protocol/wire_json.h"
#include "sim/world/headless_actor.h"

namespace quill::client {
namespace {

using sim::wire::Json;

inline std::optional<std::int64_t> syncIntAt(const Json& j, const char* key) {
  const auto it = j.find(key);
  if (it == j.end()) return std::nullopt;
  if (it->is_number_integer()) return it->get<std::int64_t>();
  if (it->is_number_float()) {
    // A peer's number outside the integer range saturates rather than wraps.
    const double d = it->get<double>();
    if (!(d == d)) return std::nullopt;
    if (d >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
    if (d <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(d);
  }
  return std::nullopt;
}

inline std::optional<double> numberAt(const Json& j, const char* key) {
  const auto it = j.find(key);
  if (it == j.end() || !it->is_number()) return std::nullopt;
  const double d = it->get<double>();
  return d == d ? std::optional<double>(d) : std::nullopt;
}

inline std::string syncTextAt(const Json& j, const char* key) {
  const auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A pose of a snapshot entry: pixels when given, else its tile.
inline std::optional<RemotePose> poseOf(const Json& j) {
  if (!j.is_object()) return std::nullopt;
  const auto floor = syncIntAt(j, "floorId");
  if (!floor) return std::nullopt;
  std::optional<double> x = numberAt(j, "x");
  std::optional<double> y = numberAt(j, "y");
  if (!x || !y) {
    const auto tx = syncIntAt(j, "tileX");
    const auto ty = syncIntAt(j, "tileY");
    if (!tx || !ty) return std::nullopt;
    x = static_cast<double>(*tx) * kTilePixels;
    y = static_cast<double>(*ty) * kTilePixels;
  }
  return RemotePose{*floor, *x, *y};
}

// The server's mana of an actor, its pool first so the mana fits in it.
inline void setMana(sim::HeadlessActor& a, std::optional<std::int64_t> mana, std::optional<std::int64_t> maxMana) {
  if (maxMana && *maxMana > 0) a.maxMana = *maxMana;
  if (mana) a.mana = std::clamp<std::int64_t>(*mana, 0, std::max<std::int64_t>(a.maxMana, 0));
}

// A player's name as a report gives it: one without a name, or with only
// the placeholder a server writes for an unknown one, never replaces a name
// the client knows.
inline void takeReportedName(sim::HeadlessActor& a, std::string_view reported) {
  constexpr std::string_view kPlaceholder = "Adventurer";
  const std::string_view name = sim::trimAscii(reported);
  if (name.empty()) return;
  const std::string_view known = sim::trimAscii(a.name);
  if (name == kPlaceholder && !known.empty() && known != kPlaceholder) return;
  a.name = std::string(name);
}

inline double tilePixels(std::int64_t tile) {
  return static_cast<double>(tile) * kTilePixels;
}

}  // namespace
}  // namespace quill::client
