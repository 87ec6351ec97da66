/*
 * Turns a death marker into a four-field JSON object and back, and drops one whose time has run
 * out. Reading collects the numbers into an array in the order of the key table and builds the
 * marker only once all of them were found, so a partial object never yields a half-filled marker.
 */
#include "sim/combat/death_marker.h"

#include <array>
#include <limits>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "sim/core/numbers.h"

namespace quill::sim {

using Json = nlohmann::ordered_json;

namespace {

// The order must match the fields of DeathMarker, since fromJson hands its values to the struct by
// position.
constexpr std::array<const char*, 4> kKeys = {"floorId", "tileX", "tileY", "expiresAtEpochMs"};

std::int64_t integerOf(const Json& v) {
  switch (v.type()) {
    case Json::value_t::number_integer:
      return v.get<std::int64_t>();
    case Json::value_t::number_unsigned: {
      const auto u = v.get<std::uint64_t>();
      constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
      // A plain cast of 2^63 would turn negative, so it stops at the largest signed value instead.
      return u > kMax ? std::numeric_limits<std::int64_t>::max() : static_cast<std::int64_t>(u);
    }
    default:
      return saturatingInt(v.get<double>());
  }
}

}  // namespace

std::optional<DeathMarker> DeathMarker::activeOrNull(const std::optional<DeathMarker>& marker,
                                                     std::int64_t nowEpochMs) noexcept {
  // The expiry moment itself is already inactive: a marker expiring at 1000 shows at 999 and is
  // gone at 1000.
  if (marker && marker->isActiveAt(nowEpochMs)) return marker;
  return std::nullopt;
}

Json DeathMarker::toJson(const DeathMarker& m) {
  Json o = Json::object();
  o["floorId"] = m.floorId;
  o["tileX"] = m.tileX;
  o["tileY"] = m.tileY;
  o["expiresAtEpochMs"] = m.expiresAtEpochMs;
  return o;
}

std::optional<DeathMarker> DeathMarker::fromJson(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  std::array<std::int64_t, kKeys.size()> fields{};
  bool complete = true;
  // Every key is looked at, so a mistyped key is reported even when another
  // one is missing.
  for (std::size_t i = 0; i < kKeys.size(); ++i) {
    const auto it = value.find(kKeys[i]);
    if (it == value.end() || it->is_null()) {
      complete = false;
      continue;
    }
    if (!it->is_number()) {
      throw std::invalid_argument(std::string("death marker: \"") + kKeys[i] + "\" expects a number, got " +
                                  it->type_name());
    }
    fields[i] = integerOf(*it);
  }
  if (!complete) return std::nullopt;
  return DeathMarker{fields[0], fields[1], fields[2], fields[3]};
}

DeathMarker DeathMarker::sample(int seed) {
  return DeathMarker{100 + seed, 12 + seed, 14, 1'767'323'045'000LL + seed};
}

}  // namespace quill::sim
