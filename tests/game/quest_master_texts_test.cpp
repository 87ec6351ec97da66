#include <gtest/gtest.h>

#include <string>

#include "components/game/panels/quest_master_texts.h"
#include "sim/npc/npc_catalog.h"
#include "sim/protocol/messages_quest.h"
#include "sim/quests/quest_master_catalog.h"
#include "sim/quests/quest_master_utility_authority.h"

namespace quill::client {
namespace {

const sim::QuestMasterEntry* masterWith(sim::QuestMasterUtilityKind kind) {
  for (const sim::QuestMasterEntry& m : sim::QuestMasterCatalog::all()) {
    if (m.utility == kind) return &m;
  }
  return nullptr;
}

std::string nameOf(const std::string& npcId) {
  const sim::NpcCatalogEntry* e = sim::NpcCatalog::byId(npcId);
  return e != nullptr ? std::string(e->name) : std::string();
}

sim::QuestMasterUtilityEvent answer(const std::string& npcId, const std::string& kind) {
  sim::QuestMasterUtilityEvent e;
  e.actorId = "local";
  e.npcId = npcId;
  e.kind = kind;
  return e;
}

TEST(QuestMasterBanners, SensingCountsTheMarkedPlaces) {
  const sim::QuestMasterEntry* m = masterWith(sim::QuestMasterUtilityKind::sense);
  ASSERT_NE(m, nullptr);
  const std::string name = nameOf(m->npcId);
  auto e = answer(m->npcId, "sense");
  auto b = questMasterUtilityBanner(e);
  ASSERT_TRUE(b.has_value());
  EXPECT_EQ(b->text, name + " knows of nothing here you have not read.");
  EXPECT_EQ(b->seconds, 5);
  e.loreIds = {"lore_a"};
  EXPECT_EQ(questMasterUtilityBanner(e)->text, name + " marked 1 unread place on your map.");
  e.loreIds = {"lore_a", "lore_b"};
  EXPECT_EQ(questMasterUtilityBanner(e)->text, name + " marked 2 unread places on your map.");
}

TEST(QuestMasterBanners, WhispersGambleAndRefusals) {
  const sim::QuestMasterEntry* whisper = masterWith(sim::QuestMasterUtilityKind::whisper);
  ASSERT_NE(whisper, nullptr);
  auto e = answer(whisper->npcId, "whisper");
  EXPECT_EQ(questMasterUtilityBanner(e)->text, nameOf(whisper->npcId) + " has heard nothing.");
  EXPECT_EQ(questMasterUtilityBanner(e)->seconds, 8);
  e.lines = {"First.", "Second."};
  EXPECT_EQ(questMasterUtilityBanner(e)->text, "First.\nSecond.");

  // Any refused service speaks in the master's name.
  e.reason = "rank_required";
  EXPECT_EQ(questMasterUtilityBanner(e)->text,
            sim::QuestMasterUtilityAuthority::rejectMessage("rank_required", nameOf(whisper->npcId)));
  EXPECT_EQ(questMasterUtilityBanner(e)->seconds, 5);

  // A service that opens a screen says nothing.
  const sim::QuestMasterEntry* cache = masterWith(sim::QuestMasterUtilityKind::cache);
  ASSERT_NE(cache, nullptr);
  EXPECT_FALSE(questMasterUtilityBanner(answer(cache->npcId, "cache")).has_value());

  for (const sim::QuestMasterEntry& m : sim::QuestMasterCatalog::all()) {
    if (!m.gamble) continue;
    auto g = answer(m.npcId, "gamble");
    // A result without lines is an empty banner, shown for its 6 seconds.
    EXPECT_EQ(questMasterUtilityBanner(g)->text, "");
    EXPECT_EQ(questMasterUtilityBanner(g)->seconds, 6);
    g.reason = "not_enough_gold";
    EXPECT_EQ(questMasterUtilityBanner(g)->text, sim::GambleAuthority::rejectMessage("not_enough_gold", *m.gamble));
    break;
  }
}

}  // namespace
}  // namespace quill::client
