/*
 * Finds the gate on a tile, judges whether an actor may pass, and turns a refusal into text that
 * can be read back. A caller looks up the level and the flag first and hands both to
 * passageRejection, where an empty result means passage. Writers and readers of the text share the
 * two prefixes, so a changed prefix reaches both sides, but text written earlier would no longer
 * parse.
 */
#include "sim/map/level_gates.h"

#include <charconv>

namespace quill::sim {
namespace {

constexpr std::string_view kLevelPrefix = "level_required:";
constexpr std::string_view kSealedPrefix = "passage_sealed:";

// The pointer leads into the caller's vector and is valid only while that vector is unchanged.
const LevelGate* firstGateAt(const std::vector<LevelGate>& gates, std::int64_t x, std::int64_t y) {
  for (const LevelGate& gate : gates) {
    if (gate.x == x && gate.y == y) return &gate;
  }
  return nullptr;
}

}  // namespace

std::optional<std::int64_t> LevelGateRules::requiredLevelAt(const std::vector<LevelGate>& gates, std::int64_t x,
                                                            std::int64_t y) {
  const LevelGate* gate = firstGateAt(gates, x, y);
  // Only the first gate on the tile is asked: one with level 0 listed before one with level 20
  // gives none.
  if (gate == nullptr || gate->requiredLevel < 1) return std::nullopt;
  return gate->requiredLevel;
}

std::optional<std::string> LevelGateRules::requiredFlagAt(const std::vector<LevelGate>& gates, std::int64_t x,
                                                          std::int64_t y) {
  const LevelGate* gate = firstGateAt(gates, x, y);
  if (gate == nullptr) return std::nullopt;
  return gate->requiresFlag;
}

std::optional<std::string> LevelGateRules::passageRejection(std::int64_t actorLevel,
                                                            const std::function<bool(std::string_view)>& hasFlag,
                                                            std::optional<std::int64_t> requiredLevel,
                                                            const std::optional<std::string>& requiredFlag) {
  if (!requiredFlag) return std::nullopt;
  // An actor of level 12 at a gate for 30 gets "level_required:30" whether or not the flag is
  // held; hasFlag is not called.
  if (requiredLevel && actorLevel < *requiredLevel) return rejectionReason(*requiredLevel);
  if (!hasFlag(*requiredFlag)) return passageSealedReason(*requiredFlag);
  return std::nullopt;
}

std::string LevelGateRules::rejectionReason(std::int64_t level) {
  return std::string(kLevelPrefix) + std::to_string(level);
}

std::string LevelGateRules::passageSealedReason(std::string_view flag) {
  return std::string(kSealedPrefix) + std::string(flag);
}

std::optional<std::int64_t> LevelGateRules::requiredLevelFromRejection(std::string_view reason) {
  if (!reason.starts_with(kLevelPrefix)) return std::nullopt;
  const std::string_view rest = reason.substr(kLevelPrefix.size());
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
  // The whole remainder must be a number: "level_required:30" gives 30, while
  // "level_required:30x", a bare prefix and an overflowing value give none.
  if (ec != std::errc{} || end != rest.data() + rest.size() || rest.empty()) return std::nullopt;
  return value;
}

std::optional<std::string> LevelGateRules::passageFlagFromRejection(std::string_view reason) {
  if (!reason.starts_with(kSealedPrefix)) return std::nullopt;
  // Whatever follows the prefix is returned, so a bare prefix gives an empty flag, not none.
  return std::string(reason.substr(kSealedPrefix.size()));
}

std::string WalkedGates::flag(std::int64_t floorId, std::int64_t requiredLevel) {
  // Gates on one floor with the same level share a flag, and a gate whose level changes gets a new
  // one.
  return "gate.walked." + std::to_string(floorId) + "." + std::to_string(requiredLevel);
}

}  // namespace quill::sim
