#pragma once
// The canonical rune of each element: the lowest item class of kind rune
// whose attack element is that element. The crucible and the forge's wand
// costs take these as an element's rune material; a second rune class of the
// same element still fires, but is no material.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quill::sim {

class ElementalRunes {
 public:
  [[nodiscard]] static std::optional<std::int64_t> runeIdFor(const std::string& element);
  [[nodiscard]] static bool isElement(const std::string& element);
  [[nodiscard]] static std::optional<std::string> elementForRune(std::int64_t itemClassId);
  [[nodiscard]] static bool isRune(std::int64_t itemClassId) { return elementForRune(itemClassId).has_value(); }
  // Physical, blood, fire, ice, lightning, earth, death: those with a rune.
  [[nodiscard]] static std::vector<std::string> elements();
  // The runes, and from group 5 on the crystals, that forging a wand of the
  // element adds to its cost; empty for an element without a rune.
  [[nodiscard]] static std::map<std::int64_t, std::int64_t> wandElementMaterials(std::int64_t group,
                                                                                const std::string& element);
};

}  // namespace quill::sim
