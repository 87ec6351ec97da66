#include "sim/spells/spell_access.h"

#include <array>
#include <cstddef>

namespace quill::sim {

namespace {

struct ElementSpells {
  std::string_view element;
  std::array<std::int64_t, 6> spellIds;
  std::size_t count;
};

// Consume Soul (9060) is left out on purpose, although the client's damage
// element table lists it as death: here it reads as physical.
constexpr std::array<ElementSpells, 7> kElementTable = {{
    {"lightning", {9002, 9008, 9009, 9021, 9029, 9065}, 6},
    {"fire", {9003, 9014, 9030, 9055, 9057, 9069}, 6},
    {"ice", {9012, 9015, 9020, 9028, 9061, 9063}, 6},
    {"earth", {9011, 9013, 9016, 9019, 9022, 9064}, 6},
    {"blood", {9010, 9017, 9023, 9043, 9044, 9066}, 6},
    {"death", {9004, 9018, 9024, 9026, 9056, 9067}, 6},
    {"physical", {9025, 9050, 9068}, 3},
}};

}  // namespace

std::optional<std::string_view> SpellAccess::elementForSpell(std::int64_t spellId) noexcept {
  for (const auto& row : kElementTable) {
    for (std::size_t i = 0; i < row.count; ++i) {
      if (row.spellIds[i] == spellId) return row.element;
    }
  }
  return std::nullopt;
}

std::string_view SpellAccess::elementForSpellId(std::int64_t spellId) noexcept {
  return elementForSpell(spellId).value_or("physical");
}

}  // namespace quill::sim
