#pragma once
// Lookups over the spell ids of the catalog that both the client and the
// simulation use; plain values in, plain values out.
#include <cstdint>
#include <optional>
#include <string_view>

namespace quill::sim {

class SpellAccess {
 public:
  // The element name of a spell, or none for a spell the element table lacks.
  [[nodiscard]] static std::optional<std::string_view> elementForSpell(std::int64_t spellId) noexcept;
  // The same name, "physical" for a spell the table lacks.
  [[nodiscard]] static std::string_view elementForSpellId(std::int64_t spellId) noexcept;
};

}  // namespace quill::sim
