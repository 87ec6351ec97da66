// Skill points spent and unlearned through the world facade.
#include "sim/progression/skill_tree_authority.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "sim/progression/progress_curves.h"
#include "sim/progression/skill_tree.h"
#include "sim/protocol/messages_combat.h"
#include "sim/protocol/messages_progression.h"
#include "sim/protocol/messages_session.h"
#include "sim/server/mutable_world_sim.h"
#include "world/world_fixture.h"

namespace quill::sim::testing {
namespace {

// A world whose NPC "mira" is a quest master who resets skills.
class QuestMasterPorts : public WorldPorts {
 public:
  // An empty result means the reset may go ahead; a string refuses it and becomes the notice the
  // player sees.
  std::optional<std::string> questMasterRespecRefusal(const HeadlessDungeonState&, const HeadlessActor&,
                                                      const std::string& npcId) const override {
    if (npcId == "mira") return std::nullopt;
    return std::string("Nothing happens.");
  }
};

// Members are built in declaration order, and that order is needed: the world takes the address of
// ports, and the simulation takes the world. Moving ports below t would hand over an object that
// is not built yet.
struct SkillWorld {
  QuestMasterPorts ports;
  TestWorld t{{}, &ports};
  MutableWorldSim sim{*t.world};
  HeadlessActor* actor = nullptr;

  // The level is set through experience, and the number of skill points follows from it. An empty
  // cls makes an actor without a class.
  explicit SkillWorld(std::int64_t level, std::optional<std::string> cls = "brawler", std::int64_t gold = 0) {
    t.addFloor(1, {"#####", "#...#", "#####"});
    actor = &t.addActor("p", 1, 1, 1,
                        {.experience = CharacterProgress::experienceForLevel(level), .gold = gold, .hunterClassId = cls});
  }
  std::vector<SimEvent> allocate(const std::string& node) {
    return sim.submitIntent(SimIntent(AllocateSkillPointIntent{"p", node}));
  }
  std::vector<SimEvent> reset(const std::string& npc = "mira") {
    return sim.submitIntent(SimIntent(ResetSkillTreeIntent{"p", npc}));
  }
};

// Returns the notice only when the tree event is the sole event. An accepted change sends two or
// more events and yields "<not one>", so comparing with a notice also proves that no combat state
// was sent.
std::string noticeOf(const std::vector<SimEvent>& events) {
  return events.size() == 1 && events[0].is<SkillTreeEvent>() ? events[0].as<SkillTreeEvent>()->notice : "<not one>";
}

TEST(SkillTreeAuthority, AllocationEmitsTheTreeBeforeTheCombatState) {
  SkillWorld w(10);
  const auto events = w.allocate("leap");
  // The size has to be asserted, not just expected, because the lines below index into the events.
  ASSERT_EQ(events.size(), 2u);
  const auto* tree = events[0].as<SkillTreeEvent>();
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(tree->learnedNodeId, "leap");
  EXPECT_EQ(tree->points, (SkillPointMap{{"leap", 1}}));
  EXPECT_TRUE(tree->notice.empty());
  // Allocating costs no gold, so the field stays unset; a reset fills it.
  EXPECT_FALSE(tree->goldAfter.has_value());
  ASSERT_TRUE(events[1].is<CombatStateEvent>());
  EXPECT_EQ(events[1].as<CombatStateEvent>()->level, 10);
  EXPECT_EQ(w.actor->skillPoints.pointsOf("leap"), 1);
  // The encoded form is sorted.
  const auto second = w.allocate("iron_hide");
  ASSERT_FALSE(second.empty());
  EXPECT_EQ(second[0].as<SkillTreeEvent>()->points.begin()->first, "iron_hide");
}

TEST(SkillTreeAuthority, RefusalsRepeatTheUnchangedAllocation) {
  struct Case {
    std::int64_t level;
    std::optional<std::string> cls;
    SkillPointMap held;
    const char* node;
    const char* notice;
  };
  // Level 4 has no point to spend, level 5 has one and level 10 has two. The third row meets two
  // refusals at once, no points and no connected skill, and the missing connection wins. A node of
  // another class is reported as not existing, just like an unknown id.
  const Case cases[] = {
      {10, "brawler", {{"leap", 1}}, "leap", "That skill is already at its limit."},
      {4, "brawler", {}, "leap", "You have no skill points left."},
      {4, "brawler", {}, "heavy_hands", "Learn a skill connected to this one first."},
      {50, "brawler", {}, "heavy_hands", "Learn a skill connected to this one first."},
      {50, "brawler", {{"leap", 1}}, "ground_slam", "You already follow the other path. Reset your skills to change it."},
      {50, "brawler", {}, "no_such_skill", "That skill does not exist."},
      {50, "fireMage", {}, "leap", "That skill does not exist."},
      {50, std::nullopt, {}, "leap", "Your class has no skill tree yet."},
      {50, "none", {}, "leap", "Your class has no skill tree yet."},
      {5, "brawler", {{"leap", 1}}, "iron_hide", "You have no skill points left."},
  };
  for (const Case& c : cases) {
    SkillWorld w(c.level, c.cls);
    w.actor->skillPoints = c.held;
    // Read after the held points are set, so the later comparison covers the refused call alone. A
    // refusal must not count as a change to the points.
    const auto version = w.actor->skillPoints.version();
    const auto events = w.allocate(c.node);
    EXPECT_EQ(noticeOf(events), c.notice) << c.node;
    ASSERT_EQ(events.size(), 1u);
    // A refusal still carries the whole allocation, so the client can put its display back to what
    // the server holds.
    EXPECT_EQ(events[0].as<SkillTreeEvent>()->points, SkillTreeRules::encode(c.held)) << c.node;
    EXPECT_TRUE(events[0].as<SkillTreeEvent>()->learnedNodeId.empty());
    EXPECT_EQ(w.actor->skillPoints, c.held) << c.node;
    EXPECT_EQ(w.actor->skillPoints.version(), version) << c.node;
  }
}

TEST(SkillTreeAuthority, AClientCannotSpendPastItsPoints) {
  SkillWorld w(10);  // two points
  EXPECT_EQ(w.allocate("leap").size(), 2u);
  EXPECT_EQ(w.allocate("iron_hide").size(), 2u);
  // iron_hide can take a second point, as the reset test below shows, so it is the budget and not
  // the node's limit that refuses here.
  for (int i = 0; i < 50; ++i) EXPECT_EQ(noticeOf(w.allocate("iron_hide")), "You have no skill points left.");
  EXPECT_EQ(SkillTreeRules::spentPoints(w.actor->skillPoints.points()), 2);
}

TEST(SkillTreeAuthority, UnknownActorGetsNoEvents) {
  SkillWorld w(10);
  // An unknown actor gets no refusal notice either: the event list is simply empty.
  EXPECT_TRUE(w.sim.submitIntent(SimIntent(AllocateSkillPointIntent{"ghost", "leap"})).empty());
  EXPECT_TRUE(w.sim.submitIntent(SimIntent(ResetSkillTreeIntent{"ghost", "mira"})).empty());
}

TEST(SkillTreeAuthority, ResetCostsTenThousandGoldPerPoint) {
  SkillWorld w(50, "brawler", 30500);
  // Three points are held in two nodes, so the price is 3 * 10000 = 30000, and 500 of the 30500
  // gold is left. The cost counts points, not nodes.
  w.actor->skillPoints = SkillPointMap{{"leap", 1}, {"iron_hide", 2}};
  const auto events = w.reset();
  ASSERT_EQ(events.size(), 2u);
  const auto* tree = events[0].as<SkillTreeEvent>();
  ASSERT_NE(tree, nullptr);
  EXPECT_TRUE(tree->reset);
  EXPECT_TRUE(tree->points.empty());
  EXPECT_EQ(tree->goldAfter, 500);
  EXPECT_TRUE(events[1].is<CombatStateEvent>());
  EXPECT_EQ(w.actor->gold, 500);
  EXPECT_TRUE(w.actor->skillPoints.empty());
}

TEST(SkillTreeAuthority, AcceptedChangesAreWrittenToTheServerLog) {
  SkillWorld w(50, "brawler", 30500);
  std::vector<std::string> lines;
  // The line arrives as a view, so it is copied into a string to be kept after the call returns.
  w.t.world->infoLog = [&lines](std::string_view line) { lines.emplace_back(line); };
  ASSERT_EQ(w.allocate("leap").size(), 2u);
  ASSERT_EQ(w.allocate("iron_hide").size(), 2u);
  (void)w.allocate("no_such_node");  // a refusal is not logged
  ASSERT_EQ(w.reset().size(), 2u);
  // The points figure is the rank within that node, not the total spent: iron_hide is the second
  // point overall and still logs 1. The reset line counts both, hence refunded=2 and cost=20000.
  EXPECT_EQ(lines, (std::vector<std::string>{"skill point actor=p node=leap points=1",
                                             "skill point actor=p node=iron_hide points=1",
                                             "skill reset actor=p npc=mira refunded=2 cost=20000"}));
}

TEST(SkillTreeAuthority, ResetRefusals) {
  struct Case {
    std::int64_t gold;
    SkillPointMap held;
    const char* npc;
    const char* notice;
  };
  // The first row is one gold short of the 30000 that three points cost. The other two have plenty
  // of gold, so only the empty allocation or the wrong NPC can be what refuses them.
  const Case cases[] = {
      {29999, {{"leap", 1}, {"iron_hide", 2}}, "mira", "You cannot afford that."},
      {1'000'000, {}, "mira", "You have no skill points spent."},
      {1'000'000, {{"leap", 1}}, "blacksmith", "Nothing happens."},
  };
  for (const Case& c : cases) {
    SkillWorld w(50, "brawler", c.gold);
    w.actor->skillPoints = c.held;
    EXPECT_EQ(noticeOf(w.reset(c.npc)), c.notice);
    EXPECT_EQ(w.actor->gold, c.gold);
    EXPECT_EQ(w.actor->skillPoints, c.held);
  }
}

TEST(SkillTreeAuthority, WithoutQuestMastersEveryResetIsRefused) {
  // No ports are passed, so the world's default answer applies; it refuses whichever NPC is named,
  // with the same text as above.
  TestWorld t;
  t.addFloor(1, {"#####", "#...#", "#####"});
  HeadlessActor& a = t.addActor("p", 1, 1, 1, {.gold = 1'000'000, .hunterClassId = "brawler"});
  a.skillPoints = SkillPointMap{{"leap", 1}};
  MutableWorldSim sim(*t.world);
  EXPECT_EQ(noticeOf(sim.submitIntent(SimIntent(ResetSkillTreeIntent{"p", "anyone"}))), "Nothing happens.");
}

TEST(SkillTreeAuthority, ResetDropsPerseverancesStoneForm) {
  SkillWorld w(200, "brawler", 1'000'000);
  // There has to be at least one spent point, because a reset with nothing to refund is refused
  // and would leave the stone form alone.
  w.actor->skillPoints = SkillPointMap{{"ground_slam", 1}};
  w.actor->perseveranceEnabled = true;
  w.actor->stoneSkinActive = true;
  w.actor->perseveranceHealSeconds = 3;
  const auto events = w.reset();
  // The tree, then the stone form's end as the client sees it, then the state.
  ASSERT_EQ(events.size(), 3u);
  EXPECT_TRUE(events[0].is<SkillTreeEvent>());
  const auto* stone = events[1].as<SpellCastEvent>();
  ASSERT_NE(stone, nullptr);
  EXPECT_EQ(stone->actorId, "p");
  EXPECT_EQ(stone->spellId, 9041);
  EXPECT_EQ(stone->buffKind, "stone_skin");
  EXPECT_EQ(stone->buffActive, false);
  EXPECT_TRUE(events[2].is<CombatStateEvent>());
  EXPECT_FALSE(w.actor->stoneSkinActive);
  EXPECT_EQ(w.actor->perseveranceHealSeconds, 0);
  // The reset ends the form and clears the heal timer but leaves the switch on, so the two flags
  // must not be treated as one.
  EXPECT_TRUE(w.actor->perseveranceEnabled);
}

TEST(SkillTreeAuthority, ResetKeepsPerseveranceWithoutAStoneFormQuiet) {
  // Perseverance on without the stone form: nothing changes form, no event.
  SkillWorld w(200, "brawler", 1'000'000);
  w.actor->skillPoints = SkillPointMap{{"ground_slam", 1}};
  w.actor->perseveranceEnabled = true;
  w.actor->perseveranceHealSeconds = 3;
  const auto events = w.reset();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_TRUE(events[0].is<SkillTreeEvent>());
  EXPECT_TRUE(events[1].is<CombatStateEvent>());
  // The timer is cleared even though no form was active; only the event depends on the form.
  EXPECT_EQ(w.actor->perseveranceHealSeconds, 0);
  EXPECT_TRUE(w.actor->perseveranceEnabled);
}

TEST(SkillTreeAuthority, SyncEventCarriesTheEncodedAllocation) {
  SkillWorld w(50);
  // The node with 0 points is left out of the encoded form, and the rest is sorted by id.
  w.actor->skillPoints = SkillPointMap{{"leap", 1}, {"crater_1", 0}, {"heavy_hands", 2}};
  const SkillTreeEvent e = SkillTreeAuthority::syncEvent(*w.actor);
  EXPECT_EQ(e.points, (SkillPointMap{{"heavy_hands", 2}, {"leap", 1}}));
  EXPECT_TRUE(e.notice.empty());
  // A sync is not marked as a reset, so a client can tell it from a refund.
  EXPECT_FALSE(e.reset);
}

}  // namespace
}  // namespace quill::sim::testing
