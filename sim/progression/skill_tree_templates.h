#pragma once
// The node templates the skill tree catalog builds from: one list per trunk,
// path and upgrade pool, in the order the trees place them. Built on first
// use and shared by every tree that places them.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sim/progression/skill_tree.h"

namespace quill::sim::skill_templates {

struct N {
  std::string id;
  std::string title;
  SkillNodeKind kind = SkillNodeKind::minor;
  SkillIcon icon = SkillIcon::star;
  std::optional<std::int64_t> maxRank;  // none: without limit
  std::vector<std::pair<SkillStat, double>> perPoint;
  std::vector<std::pair<SkillStat, std::vector<double>>> perRank;
  std::shared_ptr<const UniqueWeaponAbility> ability;
  std::optional<std::string> note;
};

// The trunk templates several trees share.
[[nodiscard]] const N& shared(std::string_view id);
// A keystone's ability; the same object for every tree that places it.
[[nodiscard]] std::shared_ptr<const UniqueWeaponAbility> ability(std::string_view keystoneId);

const std::vector<N>& routeEntries();
const std::vector<N>& skyfall();
const std::vector<N>& earthshaker();
const std::vector<N>& indomitable();
const std::vector<N>& brawlerTrunk();
const std::vector<N>& juggernautClass();
const std::vector<N>& pitFighterClass();
const std::vector<N>& swordsmanTrunk();
const std::vector<N>& vanguardClass();
const std::vector<N>& bladedancerClass();
const std::vector<N>& axemanTrunk();
const std::vector<N>& warlordClass();
const std::vector<N>& executionerClass();
const std::vector<N>& stalkerTrunk();
const std::vector<N>& shadowPath();
const std::vector<N>& assassinPath();
const std::vector<N>& archerTrunk();
const std::vector<N>& marksmanPath();
const std::vector<N>& volleyPath();
const std::vector<N>& mageTrunk();
const std::vector<N>& flamePath();
const std::vector<N>& wardenPath();
const std::vector<N>& rimePath();
const std::vector<N>& shatterPath();
const std::vector<N>& reaperPath();
const std::vector<N>& dreadPath();
const std::vector<N>& natureTrunk();
const std::vector<N>& heartwoodPath();
const std::vector<N>& lifebinderPath();
const std::vector<N>& stormcallerPath();
const std::vector<N>& tempestPath();
const std::vector<N>& necromancerTrunk();
const std::vector<N>& lordOfBonesPath();
const std::vector<N>& soulReaperPath();
const std::vector<N>& vampireTrunk();
const std::vector<N>& bloodlordPath();
const std::vector<N>& nightcallerPath();

}  // namespace quill::sim::skill_templates
