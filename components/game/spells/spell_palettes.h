#pragma once
// The colours spells fly and land in, by element: a missile's core and
// trail, the two colours its impact throws, and the colour of the glow it
// leaves; the area balls' hotter rows; the shuriken's steel. And the names
// peers' effect records give those flights, which carry their element.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "components/game/creatures/creature.h"

namespace quill::client {

struct MissilePalette {
  std::uint32_t core = 0;
  std::uint32_t impactDark = 0;
  std::uint32_t impactLight = 0;
  std::uint32_t trail = 0;
  // The glow at the impact, its alpha included.
  std::uint32_t light = 0;
  bool operator==(const MissilePalette&) const = default;
};

[[nodiscard]] MissilePalette heavyMissilePalette(DamageElement element);
// The heavy missile rows with a softer glow, and fire hotter still.
[[nodiscard]] MissilePalette areaBallPalette(DamageElement element);
// One palette whatever the element.
[[nodiscard]] MissilePalette shurikenPalette();
// A monster's breath cone by its element.
[[nodiscard]] std::uint32_t coneArgb(DamageElement element);

// The element a heavy missile spell flies in; lightning for any other id.
[[nodiscard]] DamageElement heavyMissileElement(std::int64_t spellId);
// A spell's own element, when the catalog gives it one.
[[nodiscard]] std::optional<DamageElement> spellElement(std::int64_t spellId);

// A peer's flight names its element: "hmm" is the lightning missile's,
// "hmm_fire" and the like the others'.
[[nodiscard]] bool isHeavyMissileNetKind(std::string_view kind);
// Lightning for "hmm" and for anything that names no element after "hmm_";
// an unknown name after it reads as physical.
[[nodiscard]] DamageElement heavyMissileElementFromNetKind(std::string_view kind);
// "gfb" is the fire ball's, "gfb_ice" and the like the others'.
[[nodiscard]] bool isAreaBallNetKind(std::string_view kind);
[[nodiscard]] DamageElement areaBallElementFromNetKind(std::string_view kind);

}  // namespace quill::client
