// A client's attack and rune intents keep only what the client may decide.
#include "sim/combat/combat_intent_authority.h"

#include <gtest/gtest.h>

#include <string>

namespace quill::sim {
namespace {

struct KindCase {
  const char* claimed;
  const char* applied;
};
// The match is exact: capitals or a trailing space make a kind unknown, and an unknown kind falls
// back to "melee". So do "spell" and "rune", which a client may not claim for a plain attack.
constexpr KindCase kKindCases[] = {
    {"melee", "melee"},
    {"melee_left", "melee_left"},
    {"melee_right", "melee_right"},
    {"ranged", "ranged"},
    {"wand", "wand"},
    {"spell", "melee"},
    {"rune", "melee"},
    {"bow", "melee"},
    {"", "melee"},
    {"MELEE", "melee"},
    {"melee ", "melee"},
};

TEST(CombatIntentAuthority, ClientAttackOnAMonsterKeepsOnlyActorTargetAndAllowedKind) {
  for (const auto& c : kKindCases) {
    // Every field after the kind carries a claim to be dropped: 9012 and "sword" become empty,
    // "ice" becomes "physical" and 40 becomes 0.
    const AttackEntityIntent claimed{"p1", 77, c.claimed, 9012, "ice", 40, "sword"};
    const AttackEntityIntent applied = CombatIntentAuthority::sanitizeClientAttackEntity(claimed);
    EXPECT_EQ(applied, (AttackEntityIntent{"p1", 77, c.applied, std::nullopt, "physical", 0, std::nullopt}))
        << c.claimed;
  }
}

TEST(CombatIntentAuthority, ClientAttackOnAPlayerKeepsOnlyActorTargetAndAllowedKind) {
  for (const auto& c : kKindCases) {
    // The negative number is reset to 0 just like the positive one above.
    const AttackActorIntent claimed{"p1", "p2", c.claimed, 9012, "ice", -3, "axe"};
    const AttackActorIntent applied = CombatIntentAuthority::sanitizeClientAttackActor(claimed);
    EXPECT_EQ(applied, (AttackActorIntent{"p1", "p2", c.applied, std::nullopt, "physical", 0, std::nullopt}))
        << c.claimed;
  }
}

TEST(CombatIntentAuthority, ClientRuneKeepsItsTargetsButNotItsElement) {
  // Apart from the element, all values pass through, including the -2, so this step does no range
  // check on them.
  const UseRuneIntent claimed{"p1", 3150, 12, std::string("p2"), "death", 40, -2};
  EXPECT_EQ(CombatIntentAuthority::sanitizeClientUseRune(claimed),
            (UseRuneIntent{"p1", 3150, 12, std::string("p2"), "physical", 40, -2}));
  // Absent targets stay absent and are not filled in.
  const UseRuneIntent untargeted{"p1", 3151, std::nullopt, std::nullopt, "fire", std::nullopt, std::nullopt};
  EXPECT_EQ(CombatIntentAuthority::sanitizeClientUseRune(untargeted),
            (UseRuneIntent{"p1", 3151, std::nullopt, std::nullopt, "physical", std::nullopt, std::nullopt}));
}

TEST(CombatIntentAuthority, AnAlreadyCleanHitIsUnchanged) {
  // An intent already in the reset form passes unchanged, so applying the step twice does no harm.
  const AttackEntityIntent clean{"p1", 5, "ranged", std::nullopt, "physical", 0, std::nullopt};
  EXPECT_EQ(CombatIntentAuthority::sanitizeClientAttackEntity(clean), clean);
}

}  // namespace
}  // namespace quill::sim
