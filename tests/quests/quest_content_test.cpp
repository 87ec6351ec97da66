// The pack's quests hold together: every quest a quest master or a passage
// names exists, every lore spot, NPC, creature and item a quest names is in
// its catalog, every prerequisite is a quest, and the floors the masters'
// waygates land on can be stood on.
#include <gtest/gtest.h>

#include "content_world.h"

#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "imports/catalog_bootstrap.h"
#include "imports/coop_world_content.h"
#include "imports/creature_balance.h"
#include "imports/item_balance.h"
#include "sim/core/asset_bundle.h"
#include "sim/core/clock.h"
#include "sim/core/random.h"
#include "sim/monsters/zivuzoz_truce.h"
#include "sim/npc/npc_catalog.h"
#include "sim/quests/dialogue_catalog.h"
#include "sim/quests/lore_catalog.h"
#include "sim/quests/quest_catalog.h"
#include "sim/quests/quest_master_catalog.h"
#include "sim/server/headless_world_sim_harness.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::sim {
namespace {

// Cross-checks the loaded content catalogs against each other through lookups, without playing a
// single quest. The tests walk the quest master, passage, quest and dialogue catalogs and look up
// each id they check in the catalog that should own it. Only the waygate test asks the world built
// by the base fixture about floors and tiles. The dialogue test instead evaluates choices against
// a quest log and story flags it makes up itself. Most checks are EXPECTs that name the offending
// id, so one run lists many broken references.
class QuestContentPack : public testing::ContentWorld {
 protected:
  // Quests target creatures by class name while the balance table is keyed by id, so the names are
  // gathered into a set, which also folds ids that share a class.
  static std::set<std::string> creatureClasses() {
    std::set<std::string> out;
    for (const auto& [id, c] : CreatureBalanceData::byId()) out.insert(c.className);
    return out;
  }
};

TEST_F(QuestContentPack, EveryQuestAMasterOrAPassageNamesExists) {
  std::vector<std::string> named{ZivuzozTruce::kQuestId};
  for (const QuestMasterEntry& m : QuestMasterCatalog::all()) {
    named.push_back(m.metQuestId);
    named.push_back(m.handoffQuestId);
    named.push_back(m.swornQuestIds[0]);
    named.push_back(m.swornQuestIds[1]);
  }
  for (const PassageEntry& p : PassageCatalog::all()) {
    named.push_back(p.chapterQuestId);
    for (const std::string& also : p.alsoChapterQuestIds) named.push_back(also);
  }
  // Counts distinct ids, so a quest named by both a master and a passage counts once: 71 + 5 + 1 =
  // 77. Adding or dropping a named quest changes this total, and the number must move with it.
  EXPECT_EQ(std::set<std::string>(named.begin(), named.end()).size(), 77u) << "71 of the masters, 5 chapters, truce";
  for (const std::string& id : named) EXPECT_NE(QuestCatalog::questById(id), nullptr) << id;
}

TEST_F(QuestContentPack, EveryNameAQuestUsesIsInItsCatalog) {
  const std::set<std::string> classes = creatureClasses();
  const auto item = [](std::int64_t id) { return ItemBalanceData::entryFor(id) != nullptr; };
  for (const auto& [id, q] : QuestCatalog::byId()) {
    EXPECT_NE(NpcCatalog::byId(q.giver), nullptr) << id << " giver " << q.giver;
    for (const std::string& npc : q.talkTargetNpcIds()) EXPECT_NE(NpcCatalog::byId(npc), nullptr) << id << " " << npc;
    for (const std::string& lore : q.targetLoreIds) EXPECT_NE(LoreCatalog::entry(lore), nullptr) << id << " " << lore;
    for (const std::string& c : q.targetClassNames) EXPECT_TRUE(classes.contains(c)) << id << " " << c;
    for (const std::string& pre : q.allPrerequisiteIds()) EXPECT_NE(QuestCatalog::questById(pre), nullptr) << id;
    // These are alternatives read from their own field, so they are looked up separately from the
    // prerequisites above.
    for (const std::string& pre : q.requiresAnyCompletedQuestIds) {
      EXPECT_NE(QuestCatalog::questById(pre), nullptr) << id << " " << pre;
    }
    if (q.questItemId) {
      EXPECT_TRUE(item(*q.questItemId)) << id << " " << *q.questItemId;
    }
    for (const QuestRewardStack& l : q.collectLines()) EXPECT_TRUE(item(l.itemClassId)) << id << " " << l.itemClassId;
    for (const QuestRewardStack& s : q.rewardStacks) EXPECT_TRUE(item(s.itemClassId)) << id << " " << s.itemClassId;
    for (const std::int64_t r : q.rewardItemIds) EXPECT_TRUE(item(r)) << id << " " << r;
    // What each objective needs to be done at all.
    switch (q.objective) {
      case QuestObjective::kill:
        EXPECT_FALSE(q.targetClassNames.empty()) << id;
        break;
      case QuestObjective::talk:
        EXPECT_FALSE(q.talkTargetNpcIds().empty()) << id;
        break;
      case QuestObjective::deliver:
        EXPECT_TRUE(q.questItemId.has_value()) << id;
        // A delivery has exactly one receiver; a second talk target fails here.
        EXPECT_EQ(q.talkTargetNpcIds().size(), 1u) << id;
        break;
      case QuestObjective::investigate:
        // Spare spots are fine, too few are not: a count of 3 with two lore ids could never be
        // finished.
        EXPECT_GE(q.targetLoreIds.size(), static_cast<std::size_t>(q.count)) << id;
        break;
      case QuestObjective::collect:
        EXPECT_FALSE(q.collectLines().empty()) << id;
        break;
      case QuestObjective::craft:
        break;
    }
    // Item ids in rewardItemIds do not count here, so a quest paying only through them fails.
    EXPECT_TRUE(q.rewardExperience > 0 || q.rewardGold > 0 || !q.rewardStacks.empty()) << id << " rewards nothing";
  }
}

// Each land's line of masters opens from its main giver without a gap: a
// master's contracts follow its met quest, and the next master's met quest
// follows the handoff.
TEST_F(QuestContentPack, EachMastersQuestsFollowTheirMetQuest) {
  for (const QuestMasterEntry& m : QuestMasterCatalog::all()) {
    for (const std::string& sworn : m.swornQuestIds) {
      const QuestBalanceEntry* q = QuestCatalog::questById(sworn);
      // Stops the test, because the next lines dereference q.
      ASSERT_NE(q, nullptr) << sworn;
      EXPECT_EQ(q->giver, m.npcId) << sworn;
      const std::vector<std::string> pre = q->allPrerequisiteIds();
      EXPECT_NE(std::find(pre.begin(), pre.end(), m.metQuestId), pre.end())
          << sworn << " opens before " << m.metQuestId;
    }
    const QuestBalanceEntry* met = QuestCatalog::questById(m.metQuestId);
    ASSERT_NE(met, nullptr);
    // Compares the whole list, so the met quest must have this master as its one talk target and
    // no other.
    EXPECT_EQ(met->talkTargetNpcIds(), std::vector<std::string>{m.npcId}) << m.metQuestId << " meets its master";
  }
}

TEST_F(QuestContentPack, TheWaygatesLandOnGroundThatCanBeStoodOn) {
  for (const QuestMasterEntry& m : QuestMasterCatalog::all()) {
    // Masters without a waygate, or whose waygate names no hop floor, have no landing to check;
    // the test order also keeps the optionals below from being read empty.
    if (!m.waygate || !m.waygate->hopFloorId) continue;
    const WaygateSpec& g = *m.waygate;
    EXPECT_TRUE(h->world().authorityHasFloor(*g.hopFloorId)) << m.npcId;
    EXPECT_TRUE(h->world().canWalkTile(*g.hopFloorId, g.hopX, g.hopY, WalkQuery{})) << m.npcId;
  }
  for (const PassageEntry& p : PassageCatalog::all()) {
    // Passages are checked only for the floor being present, since no landing tile is read here.
    for (const std::int64_t floor : p.openFloorIds) EXPECT_TRUE(h->world().authorityHasFloor(floor)) << p.id;
  }
}

TEST_F(QuestContentPack, TheBagwrightAlwaysHasHisBackpackDialogue) {
  const DialogueGraph* tobin = DialogueCatalog::graphFor(BackpackDialogue::kNpcId);
  ASSERT_NE(tobin, nullptr);
  ASSERT_NE(tobin->node("offer"), nullptr);
  EXPECT_EQ(tobin->node("offer")->choices.size(), 9u);
}

// A townsman told his part of a round of questions has nothing more to say
// about it: his line goes once he has been spoken to, though the round goes on
// with the others; choosing it again did nothing.
TEST_F(QuestContentPack, AMultiTalkLineGoesFromEachTargetOnceHeHasBeenToldAndStaysWithTheOthers) {
  std::size_t lines = 0;
  for (const auto& [npcId, graph] : DialogueCatalog::byNpcId()) {
    for (const auto& [key, node] : graph.nodes) {
      for (const DialogueChoice& choice : node.choices) {
        for (const DialogueEffect& effect : choice.effects) {
          // Only choices that complete an objective of a quest with several talk targets are of
          // interest.
          if (effect.kind != DialogueEffectKind::completeObjective) continue;
          const QuestBalanceEntry* q = QuestCatalog::questById(effect.value);
          if (q == nullptr || !q->isMultiTalk()) continue;
          ++lines;
          // A new log for each line, with the quest accepted and progress at 1, as when one target
          // has been told.
          QuestLog log;
          log.insert_or_assign(q->id, QuestProgressEntry::fresh().withAcceptedProgress(1));
          const std::string told = "talk." + q->id + "." + npcId;
          // Ends as the flag of the last target other than this NPC: with targets a, b, c and
          // npcId a, it is c's.
          std::string other;
          for (const std::string& t : q->talkTargetNpcIds()) {
            if (t != npcId) other = "talk." + q->id + "." + t;
          }
          // Another target has been told but not this one, so the line must still show. Both
          // contexts point at the local log and flags, so they must not outlive this pass.
          const StoryContext notYet{.flags = [&](std::string_view f) { return f == other; }, .questLog = &log};
          const StoryContext already{.flags = [&](std::string_view f) { return f == told || f == other; },
                                     .questLog = &log};
          EXPECT_TRUE(choice.visible(notYet)) << npcId << " " << key << " " << choice.id;
          EXPECT_FALSE(choice.visible(already)) << npcId << " " << key << " " << choice.id;
        }
      }
    }
  }
  // Without this the test would pass with nothing checked if no dialogue matched the filters
  // above.
  EXPECT_GT(lines, 0u) << "the pack asks rounds of questions";
}

}  // namespace
}  // namespace quill::sim
