#pragma once
// What another player's figure shows of its gear and temper: a unique body
// piece's ring, the axe rage's aura and what each hand holds. The world
// works it out from the player's equipment and skills and stamps it on the
// pose it relays, so a client can never dress itself up for the others;
// readers bound it.
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>

#include "imports/damage_element.h"

namespace quill::sim {

class HeadlessActor;

// What one hand holds, as far as a figure draws it: the item, whether it is
// unique (it crackles), how far it is enhanced (it glows) and the element a
// wand shoots (its glow behind it).
struct HeldLook {
  std::int64_t itemClassId = 0;
  bool unique = false;
  std::int64_t enhanceLevel = 0;
  std::optional<DamageElement> wandElement;
  bool operator==(const HeldLook&) const = default;
};

struct GearAuras {
  // No rage bonus of the skills reaches past this percent; a larger one read
  // from a pose is taken as this.
  static constexpr double kMaxRagePercent = 1000;

  bool uniqueArmor = false;
  // The axe rage bonus percent at its most and as it stands (0 without the rage).
  double rageMaximum = 0;
  double rage = 0;
  // Empty hands hold nothing; a hand's item is one the catalogue knows.
  std::optional<HeldLook> mainHand;
  std::optional<HeldLook> secondHand;
  bool operator==(const GearAuras&) const = default;
};

[[nodiscard]] GearAuras gearAurasOf(const HeadlessActor& actor);

// {"uniqueArmor": bool, "rageMax": number, "rage": number, "mainHand": hand,
// "secondHand": hand}, a hand {"item": id, "unique": bool, "enhance": level,
// "element": name}; the keys are left out at their defaults.
[[nodiscard]] nlohmann::ordered_json gearAurasJson(const GearAuras& auras);
// Lenient: a missing key takes its default; a value of another type, not a
// number or below 0 counts as none, and a rage past its bound is the bound;
// a hand whose item the catalogue does not know holds nothing, an enhance
// level is held to the forge's range and an unknown element is none.
[[nodiscard]] GearAuras readGearAuras(const nlohmann::ordered_json& j);

}  // namespace quill::sim
