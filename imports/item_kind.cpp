/*
 * Converts item kinds to and from their names through one table indexed by the enum's position,
 * and answers two membership questions about kinds.
 */
#include "imports/item_kind.h"

#include <array>

namespace quill::sim {
namespace {

// Must list the names in the exact order of ItemKind, since both conversions cast between index
// and kind; a swapped pair would silently rename both.
constexpr std::array<std::string_view, 14> kNames = {"weapon", "healing", "chest",    "ammo",   "gold",
                                                     "helmet", "armor",   "trousers", "boots",  "necklace",
                                                     "ring",   "scroll",  "rune",     "generic"};

}  // namespace

std::string_view itemKindName(ItemKind kind) noexcept {
  return kNames[static_cast<std::size_t>(kind)];
}

std::string toString(ItemKind kind) {
  return "ItemKind." + std::string(itemKindName(kind));
}

// Unknown or empty text and the text "generic" give the same result, so callers cannot tell them
// apart.
ItemKind itemKindFromString(std::string_view text) noexcept {
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    if (kNames[i] == text) return static_cast<ItemKind>(i);
  }
  return ItemKind::generic;
}

bool itemKindSupportsGroup(ItemKind kind) noexcept {
  switch (kind) {
    case ItemKind::weapon:
    case ItemKind::armor:
    case ItemKind::helmet:
    case ItemKind::trousers:
    case ItemKind::boots:
    case ItemKind::ring:
    case ItemKind::necklace:
      return true;
    default:
      return false;
  }
}

bool isBodyKind(ItemKind kind) noexcept {
  return kind == ItemKind::armor || kind == ItemKind::helmet || kind == ItemKind::trousers || kind == ItemKind::boots;
}

}  // namespace quill::sim
