// The twelve trees as built: node counts, roots, parents, positions and the shared data.
#include "sim/progression/skill_tree_catalog.h"

#include <gtest/gtest.h>

#include <set>

#include "sim/items/unique_weapon_ability.h"

namespace quill::sim {
namespace {

// Pins the built skill trees against fixed tables: their sizes, roots, parent links, positions and
// selected node data. The two lookup helpers fetch a tree by class and a node by id within it, and
// the tests compare what they find with literal values. Other tests walk the whole catalog and
// check rules that hold for every tree, such as unique ids and parents that exist. A deliberate
// change to a tree therefore usually needs a matching change in these tables.
const SkillTree& tree(std::string_view classId) {
  const SkillTree* t = SkillTrees::forClassId(classId);
  EXPECT_NE(t, nullptr) << classId;
  return *t;
}

// The class is needed as well as the id, because ids repeat between trees: "warded" has a
// different position or parent depending on the class.
const SkillNode& node(std::string_view classId, const std::string& id) {
  const SkillNode* n = tree(classId).node(id);
  EXPECT_NE(n, nullptr) << classId << " " << id;
  return *n;
}

TEST(SkillTreeCatalog, NodeCountsPerTreeInCatalogOrder) {
  // The order counts too, since the loop compares entry by entry: swapping two trees fails even
  // when their sizes are right.
  const std::pair<const char*, std::size_t> expected[] = {
      {"brawler", 62}, {"swordsman", 65}, {"axeman", 62},    {"stalker", 61},     {"archer", 55},
      {"fireMage", 17}, {"iceMage", 48},  {"deathMage", 42}, {"natureMage", 50}, {"energyMage", 40},
      {"necromancer", 52}, {"vampire", 18}};
  const auto& trees = SkillTrees::all();
  ASSERT_EQ(trees.size(), 12u);
  for (std::size_t i = 0; i < trees.size(); ++i) {
    EXPECT_EQ(trees[i].classId, expected[i].first);
    EXPECT_EQ(trees[i].nodes.size(), expected[i].second) << trees[i].classId;
    EXPECT_EQ(trees[i].branches.size(), 5u);
    // The first two branches are the paths that shut each other out; the remaining three are open
    // alongside either. Code that relies on this order would break if the branches were
    // rearranged.
    EXPECT_TRUE(trees[i].branches[0].exclusive && trees[i].branches[1].exclusive);
    EXPECT_FALSE(trees[i].branches[2].exclusive || trees[i].branches[3].exclusive || trees[i].branches[4].exclusive);
  }
  EXPECT_EQ(tree("fireMage").className, "Fire Mage");
  EXPECT_EQ(SkillTrees::forClassId("none"), nullptr);
  EXPECT_EQ(SkillTrees::forClassId(std::nullopt), nullptr);
  // "tank" is a second name for the brawler. The pointers are compared, so it has to be the very
  // same tree and not a copy.
  EXPECT_EQ(SkillTrees::forClassId("tank"), SkillTrees::forClassId("brawler"));
}

TEST(SkillTreeCatalog, IdsAreUniqueAndParentsExist) {
  for (const SkillTree& t : SkillTrees::all()) {
    std::set<std::string> ids;
    for (const SkillNode& n : t.nodes) {
      // insert reports false for an id that is already in the set. The set is created anew for
      // each tree, so ids may repeat across trees but not within one.
      EXPECT_TRUE(ids.insert(n.id).second) << t.classId << " " << n.id;
      // Parents are looked up in the node's own tree; a link into another class's tree fails.
      for (const std::string& p : n.hangsFrom) EXPECT_NE(t.node(p), nullptr) << t.classId << " " << n.id;
      if (n.branchId) {
        EXPECT_NE(t.branch(*n.branchId), nullptr);
      } else {
        // Only core nodes may go without a branch.
        EXPECT_EQ(n.kind, SkillNodeKind::core) << n.id;
      }
    }
  }
}

TEST(SkillTreeCatalog, RootsAreTheWarriorEntriesOrTheFirstTrunkNode) {
  for (const SkillTree& t : SkillTrees::all()) {
    std::vector<std::string> roots;
    for (const SkillNode& n : t.nodes) {
      if (n.hangsFrom.empty()) roots.push_back(n.id);
    }
    // The three warrior classes start with a choice between two entry nodes, so they have two
    // nodes without a parent. root() then returns the node that hangs from both entries, which
    // means that a tree's root can have parents of its own.
    const bool warrior = t.classId == "brawler" || t.classId == "swordsman" || t.classId == "axeman";
    if (warrior) {
      EXPECT_EQ(roots, (std::vector<std::string>{"ground_slam", "leap"})) << t.classId;
      EXPECT_EQ(t.root().hangsFrom, (std::vector<std::string>{"ground_slam", "leap"})) << t.classId;
    } else {
      // Comparing the whole list proves two things: there is exactly one parentless node, and it
      // stands first in the tree.
      EXPECT_EQ(roots, std::vector<std::string>{t.nodes.front().id}) << t.classId;
    }
    EXPECT_FALSE(t.root().branchId.has_value());
  }
  EXPECT_EQ(tree("brawler").root().id, "iron_hide");
}

TEST(SkillTreeCatalog, ForkedPathsHangFromTheForkNode) {
  // Each row gives class, node and parent. The full parent list is compared, so an additional
  // parent fails as well as a wrong one.
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"stalker", "fleetfoot_1", "steady_pulse"}, {"stalker", "vital_strike_1", "steady_pulse"},
      {"archer", "keen_eye_1", "steady_pulse"},   {"archer", "arrowstorm_1", "steady_pulse"},
      {"natureMage", "tree_bark_skin", "breath_of_the_forest"},
      {"natureMage", "kindred_touch_1", "breath_of_the_forest"},
      {"necromancer", "bone_legion_1", "bone_bargain"}, {"necromancer", "reaping_1", "bone_bargain"},
      {"fireMage", "flame_mastery", "attunement"},      {"fireMage", "warded", "attunement"},
      {"fireMage", "toughness", "arcane_wellspring"},   {"vampire", "deep_bite", "nocturne"},
      {"vampire", "blood_magic", "nocturne"},           {"vampire", "predator", "nocturne"},
      {"vampire", "warded", "predator"},                {"vampire", "clarity", "sanguine_thirst"},
      {"stalker", "fleet_shadow", "steady_pulse"},      {"necromancer", "warded", "grave_bond"},
  };
  for (const auto& [cls, id, parent] : cases) {
    EXPECT_EQ(node(cls, id).hangsFrom, std::vector<std::string>{parent}) << cls << " " << id;
  }
}

TEST(SkillTreeCatalog, Positions) {
  struct Case {
    const char* cls;
    const char* id;
    double x, y;
  };
  // Side paths mirror each other around x = 50: the stalker's columns stand at 20 and 80, and at 6
  // and 94. In most trees listed here "unshakable" sits 13 below "warded", for example 102 and 115
  // for the stalker. The vampire tree follows neither pattern, with 54, 59 and 45, 69.
  const Case cases[] = {
      {"stalker", "warded", 50, 102},       {"stalker", "unshakable", 50, 115}, {"stalker", "shadow_arts", 47.5, 89},
      {"stalker", "fleetfoot_1", 20, 44},   {"stalker", "long_night_1", 6, 53.5}, {"stalker", "vital_strike_1", 80, 44},
      {"stalker", "patience_1", 94, 53.5},  {"archer", "warded", 50, 89},       {"archer", "unshakable", 50, 102},
      {"iceMage", "biting_cold_1", 30, 44}, {"iceMage", "hoarfrost_1", 14, 53.5}, {"iceMage", "frost_mastery", 70, 44},
      {"iceMage", "warded", 50, 50},        {"iceMage", "unshakable", 50, 63},  {"natureMage", "tree_bark_skin", 20, 161},
      {"natureMage", "warded", 50, 245},    {"natureMage", "unshakable", 50, 258},
      {"necromancer", "warded", 50, 63},    {"necromancer", "unshakable", 50, 76},
      {"vampire", "sanguine_thirst", 62, 6}, {"vampire", "predator", 62.5, 46}, {"vampire", "deep_bite", 72, 46},
      {"vampire", "crimson_echo", 16, 71},  {"vampire", "toughness", 76, 11},   {"vampire", "clarity", 44, 9},
      {"vampire", "warded", 54, 59},        {"vampire", "unshakable", 45, 69},  {"fireMage", "warded", 50, 49},
      {"brawler", "ground_slam", 27, 0},    {"brawler", "leap", 73, 0},         {"brawler", "stoneblood", 8, 10},
      {"brawler", "quake_1", 22, 19.5},     {"brawler", "iron_hide", 50, 11},   {"brawler", "mending_flesh", 52.5, 24},
      {"brawler", "toughness", 37, 16},     {"brawler", "thick_blood", 30, 30}, {"brawler", "clarity", 63, 16},
  };
  for (const Case& c : cases) {
    const SkillNode& n = node(c.cls, c.id);
    EXPECT_DOUBLE_EQ(n.x, c.x) << c.cls << " " << c.id;
    EXPECT_DOUBLE_EQ(n.y, c.y) << c.cls << " " << c.id;
  }
}

TEST(SkillTreeCatalog, WarriorRoutes) {
  const SkillTree& b = tree("brawler");
  EXPECT_EQ(b.branchOf(*b.node("enemy_pull"))->id, "juggernaut");
  EXPECT_EQ(b.branchOf(*b.node("crater_1"))->id, "pit_fighter");
  EXPECT_EQ(b.node("perseverance")->hangsFrom, std::vector<std::string>{"tremor_1"});
  // The brawler's quakes are scaled by a third to the nearest half.
  EXPECT_DOUBLE_EQ(node("brawler", "quake_1").valueAt(SkillStat::groundSlamDamagePercent, 1), 8.5);
  EXPECT_DOUBLE_EQ(node("brawler", "quake_3").valueAt(SkillStat::groundSlamDamagePercent, 1), 16.5);
  // This is the unscaled figure behind the brawler's first quake: 25 / 3 = 8.33, and the nearest
  // half is 8.5.
  EXPECT_DOUBLE_EQ(node("swordsman", "quake_1").valueAt(SkillStat::groundSlamDamagePercent, 1), 25);
  EXPECT_DOUBLE_EQ(node("axeman", "quake_4").valueAt(SkillStat::groundSlamDamagePercent, 1), 50);
  EXPECT_DOUBLE_EQ(node("brawler", "tremor_2").valueAt(SkillStat::groundSlamSlowPercent, 1), 20);
  // An empty maxRank means the node has no rank limit of its own.
  EXPECT_FALSE(node("swordsman", "soldiers_constitution").maxRank.has_value());
  // The two nodes have different ids but must grant equal abilities, so a change to one has to be
  // made to the other.
  EXPECT_EQ(node("swordsman", "second_wind").ability, node("brawler", "last_bastion").ability);
  EXPECT_DOUBLE_EQ(node("axeman", "stormcaller").ability->thunderclapChainTargets, 3);
  EXPECT_EQ(node("brawler", "ground_slam").kind, SkillNodeKind::keystone);
  // The promise in this text is kept by the allocation rules, which refuse ground_slam to an actor
  // that holds leap.
  EXPECT_EQ(node("brawler", "ground_slam").note, "Your first point: this or Leap. You never have both.");
}

TEST(SkillTreeCatalog, NodeData) {
  // The title is display text and can differ completely from the id. Lookups and saved points use
  // the id, so a node can be retitled without touching it.
  EXPECT_EQ(node("archer", "pinning_shot_1").title, "Frostbite I");
  EXPECT_EQ(node("fireMage", "flame_mastery").title, "Pyromancy");
  EXPECT_DOUBLE_EQ(node("archer", "quiver_craft_1").valueAt(SkillStat::rainOfArrowsCooldownSeconds, 1), 0.25);
  const SkillNode& bramble = node("natureMage", "bramble_fury");
  EXPECT_DOUBLE_EQ(bramble.valueAt(SkillStat::forceOfNatureDamagePercent, 1), 10);
  EXPECT_DOUBLE_EQ(bramble.valueAt(SkillStat::forceOfNatureDamagePercent, 3), 30);
  // The value grows by 10 per point and stops at 30: asking for rank 9 gives the same as rank 3.
  EXPECT_DOUBLE_EQ(bramble.valueAt(SkillStat::forceOfNatureDamagePercent, 9), 30);
  EXPECT_DOUBLE_EQ(node("vampire", "night_blood").valueAt(SkillStat::regenManaPercentPerTick, 2), 1);
  EXPECT_EQ(node("natureMage", "deep_roots_1").stats(),
            (std::vector<SkillStat>{SkillStat::maxHpPercent, SkillStat::maxManaPercent}));
  EXPECT_EQ(node("natureMage", "grasping_roots_4").kind, SkillNodeKind::notable);
  EXPECT_EQ(node("natureMage", "verdant_touch_1").kind, SkillNodeKind::core);
  EXPECT_EQ(node("iceMage", "ice_shield").note, "Renames Magic Shield and gives it a new icon.");
  // Two classes share this node's per-point values, so they have to stay equal in both trees.
  EXPECT_EQ(node("deathMage", "soul_burn_1").perPoint, node("necromancer", "soul_burn_1").perPoint);
  // A node that grants an ability describes it through the same call as one with plain stats, here
  // as a single line.
  EXPECT_EQ(node("stalker", "relentless").effectLines(),
            std::vector<std::string>{"Momentum: +4% damage per consecutive hit on the same target (max 10 stacks)"});
  EXPECT_EQ(node("vampire", "sanguine_thirst").effectLines(), std::vector<std::string>{"+12% life steal"});
}

}  // namespace
}  // namespace quill::sim
