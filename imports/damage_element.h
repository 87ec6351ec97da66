#pragma once
// Damage elements by name, as content files write them.
#include <optional>
#include <string_view>

namespace quill::sim {

enum class DamageElement { physical, blood, fire, ice, lightning, earth, death };

[[nodiscard]] std::string_view damageElementName(DamageElement element) noexcept;
// The element of exactly that name; none, empty and unknown names give physical.
[[nodiscard]] DamageElement damageElementFromName(std::optional<std::string_view> name) noexcept;

}  // namespace quill::sim
