#pragma once
// What another player's figure shows of its gear and temper: a unique body
// piece's ring and the axe rage's aura. The world works it out from the
// player's equipment and skills and stamps it on the pose it relays, so a
// client can never dress itself up for the others; readers bound it.
#include <nlohmann/json_fwd.hpp>
#include <optional>

namespace quill::sim {

class HeadlessActor;

struct GearAuras {
  // No rage bonus of the skills reaches past this percent; a larger one read
  // from a pose is taken as this.
  static constexpr double kMaxRagePercent = 1000;

  bool uniqueArmor = false;
  // The axe rage bonus percent at its most and as it stands (0 without the rage).
  double rageMaximum = 0;
  double rage = 0;
  bool operator==(const GearAuras&) const = default;
};

[[nodiscard]] GearAuras gearAurasOf(const HeadlessActor& actor);

// {"uniqueArmor": bool, "rageMax": number, "rage": number}, the keys left out at their defaults.
[[nodiscard]] nlohmann::ordered_json gearAurasJson(const GearAuras& auras);
// Lenient: a missing key takes its default; a value of another type, not a
// number or below 0 counts as none, and a rage past its bound is the bound.
[[nodiscard]] GearAuras readGearAuras(const nlohmann::ordered_json& j);

}  // namespace quill::sim
