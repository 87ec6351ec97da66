// The built-in NPC table, the placements file that moves its tiles, talk
// range, and the quest masters' table with ranks, sanctuaries and passages.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "imports/quest_content.h"
#include "sim/npc/npc_catalog.h"
#include "sim/quests/quest_catalog.h"
#include "sim/quests/quest_master_catalog.h"

namespace quill::sim {
namespace {

// An unknown id gives a null pointer, not an exception, so callers have to check before they read
// the entry.
TEST(NpcCatalogTest, LooksUpByCaseSensitiveId) {
  EXPECT_EQ(NpcCatalog::all().size(), 65u);
  ASSERT_NE(NpcCatalog::byId("ulf"), nullptr);
  EXPECT_EQ(NpcCatalog::byId("ulf")->capability, NpcCapability::shopUlf);
  EXPECT_EQ(NpcCatalog::byId("Ulf"), nullptr);
  EXPECT_EQ(NpcCatalog::byId("nobody"), nullptr);
}

TEST(NpcCatalogTest, CapabilitiesListInTableOrder) {
  // The result holds pointers to the entries, and front() relies on the table's order: moving a
  // storyteller above the first one in the table changes what this test sees.
  const auto storytellers = NpcCatalog::withCapability(NpcCapability::storyteller);
  ASSERT_EQ(storytellers.size(), 13u);
  EXPECT_EQ(storytellers.front()->id, "bagwright_tobin");
  EXPECT_EQ(NpcCatalog::withCapability(NpcCapability::shopUlf).size(), 4u);
  EXPECT_EQ(NpcCatalog::questGivers().size(), 24u);
  EXPECT_EQ(npcCapabilityName(NpcCapability::runeExchange), "runeExchange");
}

TEST(NpcCatalogTest, PresenceFollowsHidingAndSeasons) {
  // Static, so the lambda can read it without a capture and still see the change made between the
  // two checks of the echo.
  static bool lanternNight = false;
  const auto active = [](const std::string& id) { return lanternNight && id == "lantern_night"; };
  const NpcCatalogEntry& echo = *NpcCatalog::byId("lamplighter_echo");
  EXPECT_FALSE(echo.isPresent(active));
  lanternNight = true;
  EXPECT_TRUE(echo.isPresent(active));
  // The event is on by now and still does not bring this one out, so its absence does not hang on
  // lantern night.
  EXPECT_FALSE(NpcCatalog::byId("thornqueen_zivuzoz")->isPresent(active));
  // With no season check at all, a plain NPC still counts as present, so a null function has to be
  // accepted here.
  EXPECT_TRUE(NpcCatalog::byId("ulf")->isPresent(nullptr));
}

// Each case ties an NPC to its way of being drawn. With an outfit, one id serves as both body and
// hair, and without one the entry has no appearance at all. The animation sprite and the land must
// resolve in both kinds.
TEST(NpcCatalogTest, HumanNpcsWearTheirOutfitAndCreaturesKeepTheirSprite) {
  struct Case {
    const char* id;
    std::optional<std::string> body;  // none: drawn from the sprite alone
    std::int64_t animationSpriteId;
    std::optional<std::string> land;
  };
  const Case cases[] = {
      {"ulf", "dwarf_outfit", 45, "mainland"},
      {"sigrid", "female_warrior", 46, "niflheim"},
      {"brannoc", "hallow_brannoc", 45, "vozavuzovo"},
      {"salvage_goblin", std::nullopt, 1147, "mainland"},
      {"envoy_waset", std::nullopt, 1166, "kemet"},
      {"nib_greywhisker", std::nullopt, 1121, "mainland"},
      {"commander_ithilwen", std::nullopt, 1164, "mainland"},
  };
  for (const Case& c : cases) {
    const NpcCatalogEntry& e = *NpcCatalog::byId(c.id);
    // Stops the test on a mismatch, because the checks below read through the appearance and would
    // otherwise dereference an empty optional.
    ASSERT_EQ(e.appearance.has_value(), c.body.has_value()) << c.id;
    if (c.body) {
      EXPECT_EQ(e.appearance->bodyId, *c.body) << c.id;
      EXPECT_EQ(e.appearance->hairId, *c.body) << c.id;
    }
    EXPECT_EQ(e.animationSpriteId(), c.animationSpriteId) << c.id;
    EXPECT_EQ(e.landId(), c.land) << c.id;
  }
  // Region colours set one keeper apart from another in the same outfit.
  const NpcCatalogEntry& mabry = *NpcCatalog::byId("sexton_mabry");
  // Colours are optional 0xRRGGBB numbers, so comparing with a plain number also fails when the
  // colour is unset.
  EXPECT_EQ(mabry.appearance->hairColor, 0xC8C6BE);
  EXPECT_EQ(mabry.appearance->decalColor, 0x7A6C4E);
  EXPECT_EQ(mabry.appearance->robeColor, 0x34302C);
  const NpcCatalogEntry& ipuwer = *NpcCatalog::byId("ipuwer");
  // An outfit may leave a region uncoloured: the robe has a colour here while the hair stays
  // empty, which is different from black, 0x000000.
  EXPECT_EQ(ipuwer.appearance->hairColor, std::nullopt);
  EXPECT_EQ(ipuwer.appearance->robeColor, 0xE0D8C0);
  // Tints belong to the creature-drawn NPCs alone.
  for (const NpcCatalogEntry& e : NpcCatalog::all()) {
    // Goes through the whole table, so a new entry with both a tint and an outfit fails here under
    // its own id.
    if (e.tint) {
      EXPECT_FALSE(e.appearance.has_value()) << e.id;
    }
  }
  EXPECT_EQ(NpcCatalog::byId("nib_greywhisker")->tint, 0xB8B8C8);
}

// Placements and quest content are static and outlive a test. Both are cleared after each one,
// since a tile left moved would change the spawn tiles that later tests read.
class NpcPlacementsTest : public ::testing::Test {
 protected:
  void TearDown() override {
    NpcPlacements::clear();
    QuestContent::clear();
  }
};

TEST_F(NpcPlacementsTest, APlacementMovesSpawnAndApproachTiles) {
  NpcPlacements::loadFromJsonString(R"({"npcs": {"dezodu": {"x": 3, "y": 4, "approachX": 3, "approachY": 5}}})");
  // The entry in the table is not rewritten. The spawn and approach accessors look for a placement
  // first, while tileX and tileY still hold the built-in 100 and 95, as the last two checks show.
  const NpcCatalogEntry& d = *NpcCatalog::byId("dezodu");
  EXPECT_EQ(d.spawnTileX(), 3);
  EXPECT_EQ(d.spawnTileY(), 4);
  EXPECT_EQ(d.approachTileX(), 3);
  EXPECT_EQ(d.approachTileY(), 5);
  EXPECT_EQ(d.tileX, 100);
  EXPECT_EQ(d.tileY, 95);
}

TEST_F(NpcPlacementsTest, AMalformedPlacementDropsOnlyItsOwnOverride) {
  // One fault per row: a fraction, even a whole one like 3.0, a negative tile, a missing
  // approachY, a number given as text, and a value that is no object. A placement needs all four
  // whole numbers, or none of them is used.
  const char* cases[] = {
      R"({"x": 3.0, "y": 4, "approachX": 3, "approachY": 5})",
      R"({"x": -1, "y": 4, "approachX": 3, "approachY": 5})",
      R"({"x": 3, "y": 4, "approachX": 3})",
      R"({"x": "3", "y": 4, "approachX": 3, "approachY": 5})",
      R"(7)",
  };
  for (const char* bad : cases) {
    // The good entry comes after the bad one, so a parser that stopped at the first fault would
    // lose dezodu and fail the second check.
    const auto map = NpcPlacements::parse(std::string(R"({"npcs": {"ulf": )") + bad +
                                          R"(, "dezodu": {"x": 1, "y": 2, "approachX": 1, "approachY": 3}}})");
    EXPECT_EQ(map.get("ulf"), nullptr) << bad;
    EXPECT_NE(map.get("dezodu"), nullptr) << bad;
    // The same file as the game reads it at start: the content loader, then
    // the tiles the world and the client take from it.
    const std::string file = std::string(R"({"npcs": {"ulf": )") + bad +
                             R"(, "dezodu": {"x": 1, "y": 2, "approachX": 1, "approachY": 3}}})";
    // The loader has to take the file without throwing, since one bad entry must not cost the
    // others. The sync on the next line then fills NpcPlacements from the loaded content, and the
    // catalog's tiles follow from there.
    EXPECT_NO_THROW(QuestContent::loadNpcPlacementsFromJsonString(file)) << bad;
    NpcPlacements::syncFromContent();
    EXPECT_EQ(NpcPlacements::of("ulf"), nullptr) << bad;
    // 110 is ulf's built-in tile, which he falls back to when his override is dropped.
    EXPECT_EQ(NpcCatalog::byId("ulf")->spawnTileX(), 110) << bad;
    ASSERT_NE(NpcPlacements::of("dezodu"), nullptr) << bad;
    EXPECT_EQ(NpcCatalog::byId("dezodu")->spawnTileY(), 2) << bad;
    EXPECT_EQ(NpcCatalog::byId("dezodu")->approachTileY(), 3) << bad;
  }
  // Text that is no JSON, or an array where the object of ids belongs, gives an empty map instead
  // of an error.
  EXPECT_TRUE(NpcPlacements::parse("not json").empty());
  EXPECT_TRUE(NpcPlacements::parse(R"({"npcs": []})").empty());
  // A repeated id keeps the later value.
  const auto twice = NpcPlacements::parse(R"({"npcs": {"ulf": {"x": 1, "y": 1, "approachX": 1, "approachY": 2},
      "ulf": {"x": 5, "y": 5, "approachX": 5, "approachY": 6}}})");
  // The pointer is checked first because a null one would crash the read of x below.
  ASSERT_NE(twice.get("ulf"), nullptr);
  EXPECT_EQ(twice.get("ulf")->x, 5);
}

// The distance is the larger of the two axis distances, so the diagonal (13, 13) is 3 away and in
// range, while 4 along a single axis is out.
TEST(NpcTalkRangeTest, ThreeTilesChebyshev) {
  EXPECT_TRUE(npcWithinTalkRange(10, 10, 13, 13));
  EXPECT_TRUE(npcWithinTalkRange(10, 10, 7, 10));
  EXPECT_FALSE(npcWithinTalkRange(10, 10, 14, 10));
  EXPECT_FALSE(npcWithinTalkRange(10, 10, 10, 6));
  // Plain 64-bit subtraction would overflow here, and a result wrapped to -1 would look like a
  // neighbouring tile. The check has to survive the extremes and answer no.
  EXPECT_FALSE(npcWithinTalkRange(INT64_MAX, 0, INT64_MIN, 0));
}

// Some of these tests load their own quests into the static catalog, so it is emptied after each
// one. The two helpers stand in for a hero's quest log and flags.
class QuestMasterTest : public ::testing::Test {
 protected:
  void TearDown() override { QuestCatalog::clear(); }
  // Sets only the last of the entry's flags, the one that the rank and passage checks below accept
  // as a finished quest. An id need not be in the loaded catalog.
  static QuestLog completed(std::initializer_list<const char*> ids) {
    QuestLog log;
    for (const char* id : ids) log.insert_or_assign(id, QuestProgressEntry{false, 0, false, true});
    return log;
  }
  // A flag lookup for a hero who holds no flags, so what a test sees can come from the log or the
  // place alone.
  static bool none(std::string_view) { return false; }
};

TEST_F(QuestMasterTest, TheTableAndItsLookups) {
  ASSERT_EQ(QuestMasterCatalog::all().size(), 18u);
  EXPECT_EQ(QuestMasterCatalog::all().front().npcId, "nib_greywhisker");
  // A giver may stand for itself or belong to another: dezodu is his own main giver, while
  // ratatosk's is sigrid. The arc is looked up separately, by the giver's own id.
  EXPECT_EQ(QuestMasterCatalog::mainGiverOf("dezodu"), "dezodu");
  EXPECT_EQ(QuestMasterCatalog::mainGiverOf("ratatosk"), "sigrid");
  EXPECT_EQ(QuestMasterCatalog::questArcForGiver("ratatosk"), "niflheim");
  EXPECT_EQ(QuestMasterCatalog::questArcForGiver("wick"), "heartborn");
  EXPECT_EQ(QuestMasterCatalog::questArcForGiver("ulf"), "mainland");
  EXPECT_EQ(QuestMasterCatalog::byNpcId("wick")->landId, "vozavuzovo");
  // Each master's land from the registry, by the table's land id.
  const std::pair<const char*, const char*> lands[] = {
      {"nib_greywhisker", "mainland"}, {"ipuwer", "kemet"}, {"ratatosk", "niflheim"}, {"wick", "vozavuzovo"}};
  for (const auto& [npc, land] : lands) EXPECT_EQ(QuestMasterCatalog::byNpcId(npc)->land().id, land) << npc;
  // A copy, so the broken land id never reaches the shared table. An id that the registry does not
  // know resolves to the mainland instead of failing.
  QuestMasterEntry stray = *QuestMasterCatalog::byNpcId("wick");
  stray.landId = "nowhere";
  EXPECT_EQ(stray.land().id, "mainland");
  EXPECT_EQ(stray.land().name, "Quill Watch");
  EXPECT_EQ(PassageCatalog::all().size(), 4u);
  // A passage can be found by its chapter or by the flag that opens it. Both lookups give pointers
  // into the same table of four.
  EXPECT_EQ(PassageCatalog::byChapter("quill_volvas_account")->id, "warp_rift");
  EXPECT_EQ(PassageCatalog::byFlag("passage.gjallar_bridge")->npcId, "modgud");
  // Kinds are matched by exact case, and an unknown spelling gives an empty optional, not a
  // default kind.
  EXPECT_EQ(parseQuestMasterUtilityKind("respec"), QuestMasterUtilityKind::respec);
  EXPECT_EQ(parseQuestMasterUtilityKind("Respec"), std::nullopt);
}

// The prefix "passage_sealed:" decides whether there is a message at all, and the rest is looked
// up as a passage flag to name its keeper. An unknown or empty flag still gets the general
// sentence, while a flag without the prefix gets none.
TEST_F(QuestMasterTest, ASealedPassageNamesItsKeeperAndAnUnknownOneIsJustSealed) {
  const struct {
    std::string reason;
    std::optional<std::string> message;
  } cases[] = {
      {"passage_sealed:passage.gjallar_bridge", "Modgud has not opened the Gjallar Bridge for you yet."},
      {"passage_sealed:passage.warp_rift", "Moss has not opened the Warp Rift for you yet."},
      {"passage_sealed:passage.nowhere", "This way is sealed."},
      {"passage_sealed:", "This way is sealed."},
      // Other refusals are not a passage's to explain.
      {"level_required:12", std::nullopt},
      {"passage.gjallar_bridge", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(PassageCatalog::sealedMessage(c.reason), c.message) << c.reason;
}

TEST_F(QuestMasterTest, SanctuaryIsTheSquareOfThreeAroundTheMaster) {
  // Nib stands at (125, 64) on floor -1.
  EXPECT_TRUE(QuestMasterCatalog::inSanctuary(-1, 128, 61));
  // 129 - 125 = 4 is one tile too far, though the row is the same. The corner (128, 61) above is
  // in because each axis is measured on its own.
  EXPECT_FALSE(QuestMasterCatalog::inSanctuary(-1, 129, 64));
  EXPECT_FALSE(QuestMasterCatalog::inSanctuary(-1, 125, 60));
  // The master's own tile one floor down is outside, so the floor has to match before any distance
  // counts.
  EXPECT_FALSE(QuestMasterCatalog::inSanctuary(-2, 125, 64));
  // A cache answers on its exact tile only; the neighbour at 143 gives null.
  EXPECT_EQ(QuestMasterCatalog::cacheAt(-2, 142, 25)->npcId, "wren_halloway");
  EXPECT_EQ(QuestMasterCatalog::cacheAt(-2, 143, 25), nullptr);
}

// The rank comes from the hero's log weighed against the contracts loaded here, with a met flag as
// another way to the first step. The catalog has to be loaded before any rank is asked for.
TEST_F(QuestMasterTest, RankRisesWithTheBandsContracts) {
  QuestCatalog::loadFromJsonString(R"({"quests": [
      {"id": "qm_maelis_under_a_white_shell", "giver": "maelis_of_the_tide", "board": "quest"},
      {"id": "c1", "giver": "maelis_of_the_tide", "board": "quest"},
      {"id": "c2", "giver": "maelis_of_the_tide", "board": "quest"},
      {"id": "qm_maelis_what_the_tide_carries", "giver": "maelis_of_the_tide", "board": "quest"},
      {"id": "qm_maelis_the_pearl_count", "giver": "maelis_of_the_tide", "board": "quest"},
      {"id": "side", "giver": "maelis_of_the_tide", "board": "side"}]})");
  const QuestMasterEntry& m = *QuestMasterCatalog::byNpcId("maelis_of_the_tide");
  // Six quests are loaded but four count: the one on the side board is left out, and so is the met
  // quest.
  EXPECT_EQ(m.rankContracts().size(), 4u);
  EXPECT_EQ(QuestMasterRanks::of(m, {}, none), QuestMasterRank::stranger);
  // The flag alone lifts an empty log to met, with no quest done.
  EXPECT_EQ(QuestMasterRanks::of(m, {}, [](std::string_view f) { return f == "story.met_maelis_of_the_tide"; }),
            QuestMasterRank::met);
  // One contract out of four, c1, is not enough to be trusted; the next check adds c2, and two of
  // four are.
  EXPECT_EQ(QuestMasterRanks::of(m, completed({"qm_maelis_under_a_white_shell", "c1"}), none), QuestMasterRank::met);
  EXPECT_EQ(QuestMasterRanks::of(m, completed({"qm_maelis_under_a_white_shell", "c1", "c2"}), none),
            QuestMasterRank::trusted);
  // Sworn with c2 still open: three of the four contracts are done, and the log also holds a quest
  // that the loaded catalog does not have.
  EXPECT_EQ(QuestMasterRanks::of(m,
                                 completed({"qm_maelis_under_a_white_shell", "c1", "qm_maelis_what_the_tide_carries",
                                            "qm_maelis_the_pearl_count", "qm_maelis_what_the_tide_saw"}),
                                 none),
            QuestMasterRank::sworn);
  // A band with nothing but the met quest never rises above met.
  const QuestMasterEntry& nib = *QuestMasterCatalog::byNpcId("nib_greywhisker");
  EXPECT_EQ(QuestMasterRanks::of(nib, completed({"qm_nib_a_talking_rat"}), none), QuestMasterRank::met);
}

// Backfill returns the flags a hero should already hold, judged by where he stands or what his log
// shows, and it leaves out those he has. Floor -5 is proof on its own, while on floor -4 the tile
// decides: x 154 earns the flag and 153 does not.
TEST_F(QuestMasterTest, PassageFlagsAreBackfilledFromPlaceAndProgress) {
  EXPECT_EQ(PassageFlags::backfill(none, -5, {}, 0, 0), (std::vector<std::string>{"passage.warp_rift"}));
  EXPECT_EQ(PassageFlags::backfill(none, -4, {}, 154, 124), (std::vector<std::string>{"passage.warp_rift"}));
  EXPECT_TRUE(PassageFlags::backfill(none, -4, {}, 153, 124).empty());
  EXPECT_TRUE(
      PassageFlags::backfill([](std::string_view f) { return f == "passage.warp_rift"; }, -5, {}, 0, 0).empty());
  // Floor 100 proves nothing by itself here, so this flag comes from the finished quest alone.
  EXPECT_EQ(PassageFlags::backfill(none, 100, completed({"qm_modgud_name_and_lineage"}), 0, 0),
            (std::vector<std::string>{"passage.gjallar_bridge"}));
  QuestCatalog::loadFromJsonString(R"({"quests": [{"id": "after", "board": "quest",
      "requiresCompletedQuestId": "qm_ipuwer_the_count_of_the_judged"}]})");
  // The quest that opens the door is not in the log. An active quest that requires it is enough,
  // which is why the catalog must know the requirement first.
  QuestLog log;
  log.insert_or_assign("after", QuestProgressEntry{true, 0, false, false});
  EXPECT_EQ(PassageFlags::backfill(none, 100, log, 0, 0), (std::vector<std::string>{"passage.door_of_judgment"}));
}

}  // namespace
}  // namespace quill::sim
