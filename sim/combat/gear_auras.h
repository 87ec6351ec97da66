#pragma once
// What another player's figure shows of its gear and temper: a unique body
// piece's ring, the axe rage's aura, what each hand holds and the armour it
// wears (which its figure is dressed in, each piece glowing by how far it is
// enhanced). The world
// works it out from the player's equipment and skills and stamps it on the
// pose it relays, so a client can never dress itself up for the others;
// readers bound it.
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <vector>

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

// One armour piece worn where a figure shows it (legs, body, feet or head):
// the item, how far it is enhanced and its forged tier.
struct WornLook {
  // The equipment slots a figure shows pieces of, in the order it is
  // dressed: trousers, body armour, boots and helmet.
  static constexpr std::int64_t kSlots[] = {9, 2, 10, 8};

  std::int64_t slot = 0;
  std::int64_t itemClassId = 0;
  std::int64_t enhanceLevel = 0;
  std::int64_t materialTier = 0;
  bool operator==(const WornLook&) const = default;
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
  // At most one piece a shown slot, in the order of `WornLook::kSlots`.
  std::vector<WornLook> worn;
  bool operator==(const GearAuras&) const = default;
};

[[nodiscard]] GearAuras gearAurasOf(const HeadlessActor& actor);

// {"uniqueArmor": bool, "rageMax": number, "rage": number, "mainHand": hand,
// "secondHand": hand, "worn": [piece]}, a hand {"item": id, "unique": bool,
// "enhance": level, "element": name}, a piece {"slot": n, "item": id,
// "enhance": level, "tier": n}; the keys are left out at their defaults.
// A reader that knows no "worn" passes over it: such a peer shows the
// figure unarmoured, as before.
[[nodiscard]] nlohmann::ordered_json gearAurasJson(const GearAuras& auras);
// Lenient: a missing key takes its default; a value of another type, not a
// number or below 0 counts as none, and a rage past its bound is the bound;
// a hand whose item the catalogue does not know holds nothing, an enhance
// level is held to the forge's range and an unknown element is none; a worn
// piece of a slot no figure shows, of an unknown item or of a slot already
// read is dropped, its level and tier held to the forge's ranges.
[[nodiscard]] GearAuras readGearAuras(const nlohmann::ordered_json& j);

}  // namespace quill::sim
