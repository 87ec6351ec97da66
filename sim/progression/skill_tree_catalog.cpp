#include "sim/progression/skill_tree_catalog.h"

namespace quill::sim {

std::vector<SkillTree> SkillTreeCatalog::build() { return {}; }

}  // namespace quill::sim
