#pragma once
// What another player's figure wears, from the pieces the world says it
// wears: the creatures draw it, the server's mirror keeps it up to date.
#include <cstdint>

#include "appearance/armor_layers.h"
#include "sim/combat/gear_auras.h"

namespace quill::client {

// The armour layers another player's figure is dressed in, from the pieces
// the world says it wears, by the same rules as the hero's own.
[[nodiscard]] ArmorLayerSet wornArmorLayers(const sim::GearAuras& auras);
// The level of the aura of a fully enhanced set: the lowest enhancement of
// the four pieces, 0 unless all four are worn.
[[nodiscard]] std::int64_t wornFullSetLevel(const sim::GearAuras& auras);

}  // namespace quill::client
