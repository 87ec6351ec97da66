#pragma once
// The twelve skill trees, built in code: a trunk every build walks, two
// exclusive class paths and three open branches, laid out by the shape or
// route rules.
#include <vector>

#include "sim/progression/skill_tree.h"

namespace quill::sim {

class SkillTreeCatalog {
 public:
  // New trees in catalog order: brawler, swordsman, axeman, stalker, archer,
  // fire, ice, death, nature and energy mage, necromancer, vampire.
  [[nodiscard]] static std::vector<SkillTree> build();
};

}  // namespace quill::sim
