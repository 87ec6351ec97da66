#pragma once
// Item kinds. The order is part of the contract: other systems switch on the
// position.
#include <string>
#include <string_view>

namespace quill::sim {

enum class ItemKind {
  weapon,
  healing,
  chest,
  ammo,
  gold,
  helmet,
  armor,
  trousers,
  boots,
  necklace,
  ring,
  scroll,
  rune,
  generic
};

[[nodiscard]] std::string_view itemKindName(ItemKind kind) noexcept;
// "ItemKind.weapon" and so on.
[[nodiscard]] std::string toString(ItemKind kind);
// The kind of exactly that name; any other text (also "Weapon") gives generic.
[[nodiscard]] ItemKind itemKindFromString(std::string_view text) noexcept;
// Kinds that carry an item group: weapon, armor, helmet, trousers, boots, ring, necklace.
[[nodiscard]] bool itemKindSupportsGroup(ItemKind kind) noexcept;
// Body pieces: armor, helmet, trousers, boots.
[[nodiscard]] bool isBodyKind(ItemKind kind) noexcept;

}  // namespace quill::sim
