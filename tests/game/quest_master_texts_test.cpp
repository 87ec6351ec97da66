/*
 * Checks the banner that questMasterUtilityBanner makes from a quest master's answer, first in
 * English and then as drawn in German. The tests look masters up in the catalog by the service
 * they offer, so no npc id is written here. Each case starts from answer(), fills in loreIds,
 * lines or reason, and compares the banner's text and sometimes its seconds. Names and refusals
 * are expected in the words the sim itself gives for them.
 */
#include <gtest/gtest.h>

#include <string>

#include "components/game/panels/quest_master_texts.h"
#include "sim/items/gamble_authority.h"
#include "sim/npc/npc_catalog.h"
#include "sim/protocol/messages_quest.h"
#include "sim/quests/quest_master_catalog.h"
#include "sim/quests/quest_master_utility_authority.h"
#include "tests/game/game_test_support.h"
#include "tests/net/qt_test_support.h"

namespace quill::client {
namespace {

// Gives the first master in catalog order, or null when none offers the kind, so callers assert
// before they use it. The result points into the catalog's own list, not to a copy, and relies on
// that list outliving the call.
const sim::QuestMasterEntry* masterWith(sim::QuestMasterUtilityKind kind) {
  for (const sim::QuestMasterEntry& m : sim::QuestMasterCatalog::all()) {
    if (m.utility == kind) return &m;
  }
  return nullptr;
}

// An id the catalog doesn't know gives an empty name instead of a null access.
std::string nameOf(const std::string& npcId) {
  const sim::NpcCatalogEntry* e = sim::NpcCatalog::byId(npcId);
  return e != nullptr ? std::string(e->name) : std::string();
}

// Leaves loreIds, lines and reason at their defaults, which the tests use as a granted service
// that found nothing.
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
  // Assigned, not appended, so the count is 2 and not 3. One place and several are worded apart.
  e.loreIds = {"lore_a", "lore_b"};
  EXPECT_EQ(questMasterUtilityBanner(e)->text, name + " marked 2 unread places on your map.");
}

TEST(QuestMasterBanners, WhispersGambleAndRefusals) {
  const sim::QuestMasterEntry* whisper = masterWith(sim::QuestMasterUtilityKind::whisper);
  ASSERT_NE(whisper, nullptr);
  auto e = answer(whisper->npcId, "whisper");
  EXPECT_EQ(questMasterUtilityBanner(e)->text, nameOf(whisper->npcId) + " has heard nothing.");
  EXPECT_EQ(questMasterUtilityBanner(e)->seconds, 8);
  // Lines are joined by a line break, with none after the last.
  e.lines = {"First.", "Second."};
  EXPECT_EQ(questMasterUtilityBanner(e)->text, "First.\nSecond.");

  // Any refused service speaks in the master's name.
  e.reason = "rank_required";
  // The event still holds its two lines, so this also shows that a reason wins over them; the time
  // falls from 8 seconds to 5 with it.
  EXPECT_EQ(questMasterUtilityBanner(e)->text,
            sim::QuestMasterUtilityAuthority::rejectMessage("rank_required", nameOf(whisper->npcId)));
  EXPECT_EQ(questMasterUtilityBanner(e)->seconds, 5);

  // A service that opens a screen says nothing.
  const sim::QuestMasterEntry* cache = masterWith(sim::QuestMasterUtilityKind::cache);
  ASSERT_NE(cache, nullptr);
  // No banner at all, unlike the gamble below, whose banner exists but has empty text.
  EXPECT_FALSE(questMasterUtilityBanner(answer(cache->npcId, "cache")).has_value());

  for (const sim::QuestMasterEntry& m : sim::QuestMasterCatalog::all()) {
    if (!m.gamble) continue;
    auto g = answer(m.npcId, "gamble");
    // A result without lines is an empty banner, shown for its 6 seconds.
    EXPECT_EQ(questMasterUtilityBanner(g)->text, "");
    EXPECT_EQ(questMasterUtilityBanner(g)->seconds, 6);
    g.reason = "not_enough_gold";
    // Gamble refusals are worded by GambleAuthority from the master's own gamble, which the check
    // at the top of the loop has shown to be there.
    EXPECT_EQ(questMasterUtilityBanner(g)->text, sim::GambleAuthority::rejectMessage("not_enough_gold", *m.gamble));
    break;
  }
}

// The masters' banners are drawn in the player's language, whether the client
// words them or the world sends them worded; the master's name stays as written.
TEST(QuestMasterBanners, BannersAreDrawnInThePlayersLanguage) {
  const sim::QuestMasterEntry* sense = masterWith(sim::QuestMasterUtilityKind::sense);
  const sim::QuestMasterEntry* whisper = masterWith(sim::QuestMasterUtilityKind::whisper);
  const sim::QuestMasterEntry* gambler = nullptr;
  for (const sim::QuestMasterEntry& m : sim::QuestMasterCatalog::all()) {
    if (m.gamble) gambler = &m;
  }
  ASSERT_NE(sense, nullptr);
  ASSERT_NE(whisper, nullptr);
  ASSERT_NE(gambler, nullptr);
  const std::string name = nameOf(sense->npcId);
  auto marked = answer(sense->npcId, "sense");
  marked.loreIds = {"lore_a", "lore_b"};
  auto refused = answer(whisper->npcId, "whisper");
  refused.reason = "rank_required";
  // Sentences as the sim words them, gathered before the language is switched.
  std::vector<std::string> worldLines;
  for (const char* reason : {"level_required", "not_enough_gold", "inventory_full", "daily_cap", "closed"}) {
    worldLines.push_back(sim::GambleAuthority::rejectMessage(reason, *gambler->gamble));
  }
  for (const char* reason : {"not_at_quest_master", "rank_required", "not_offered", "other"}) {
    worldLines.push_back(sim::QuestMasterUtilityAuthority::rejectMessage(reason, ""));
  }
  // Has to stay the last one added: worldLines.back() is compared with its exact German below.
  worldLines.push_back(std::string("A win: ") + sim::GambleAuthority::tierLabel(sim::GambleTier::unique) +
                       ". 3 rolls left today.");
  // The language is looked up when this is called, not when it is defined. Both conversions use
  // UTF-8, so umlauts compare byte for byte.
  const auto drawn = [](const std::string& text) { return L10n::render(QString::fromStdString(text)).toStdString(); };

  // Named so that it lives to the end of the test; a temporary would be gone before the first text
  // is drawn.
  const testsupport::ShippedLanguage german(testsupport::dataFolder(), "de");
  EXPECT_EQ(drawn(questMasterUtilityBanner(marked)->text), name + " hat 2 ungelesene Orte auf deiner Karte markiert.");
  EXPECT_EQ(drawn(questMasterUtilityBanner(answer(whisper->npcId, "whisper"))->text),
            nameOf(whisper->npcId) + " hat nichts gehört.");
  EXPECT_EQ(drawn(questMasterUtilityBanner(refused)->text),
            nameOf(whisper->npcId) + " traut dir das noch nicht zu. Gib mehr Aufträge der Bande ab.");
  EXPECT_EQ(drawn(worldLines.back()), "Gewonnen: Einzigartiger Gegenstand. Heute noch 3 Würfe.");
  EXPECT_EQ(drawn(sim::QuestMasterUtilityAuthority::rejectMessage("not_offered", "")),
            "Der Questmeister bietet das nicht an.");
  // Asks only that each sentence changes, not for its exact German.
  for (const std::string& line : worldLines) EXPECT_NE(drawn(line), line) << "stays English";

  // What a whisper master has heard comes worded by the world, a line a creature.
  auto heard = answer(whisper->npcId, "whisper");
  // Four sentences in one banner: each must be found on its own, with the creature's name and the
  // 3 minutes carried over and the line breaks kept.
  heard.lines = {"Old Tusk is awake.", "Old Tusk is dead. It returns in about 3 min.",
                 "Old Tusk is dead. Nobody knows the hour it returns.", "Old Tusk has been called to its altar."};
  EXPECT_EQ(drawn(questMasterUtilityBanner(heard)->text),
            "Old Tusk ist wach.\nOld Tusk ist tot. Es kehrt in etwa 3 Min. zurück.\n"
            "Old Tusk ist tot. Niemand weiß, wann es zurückkehrt.\nOld Tusk wurde an seinen Altar gerufen.");
}

}  // namespace
}  // namespace quill::client
