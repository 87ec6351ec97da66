// Where a character's quests point on the map: the spots that stand for a
// creature's spawn nodes, its boss altars, the signs that tell a lore, the
// givers and talk targets, the forge and the dungeon gate, and the lore spots
// a quest master sensed, all from the content pack's own catalogs.
#include <gtest/gtest.h>

#include "content_world.h"

#include <cstdlib>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "imports/catalog_bootstrap.h"
#include "imports/coop_world_content.h"
#include "imports/quest_content.h"
#include "sim/core/asset_bundle.h"
#include "sim/quests/chronicle.h"
#include "sim/quests/quest_catalog.h"
#include "sim/quests/quest_markers.h"
#include "sim/quests/quest_master_catalog.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::sim {
namespace {

// The atlases below place this id by hand, while the quests name the creature by its class name
// "moss_rat". The two must belong to the same creature in the loaded pack, or a hunt would find
// none of the placed nodes.
constexpr std::int64_t kMossRat = 1128;        // spawns on the town's floors
constexpr std::int64_t kCaveMatriarch = 1702;  // a dungeon's boss, on no static floor

// The pack is loaded once for the suite and shared by its tests, since name lookups, NPC tiles and
// lore spots come from it. Most tests still build a small atlas by hand, so the expected tiles are
// plain in the test and do not move when the pack's maps change.
class QuestMarkers : public ::testing::Test {
 protected:
  // The pack is loaded first and the quest catalog synced after it, because the catalog is filled
  // from that content. Without QUILL_SOURCE_DIR the pack is looked for in the working directory,
  // so the tests must then run from the source root. The bundle lives only for this call.
  static void SetUpTestSuite() {
    const char* root = std::getenv("QUILL_SOURCE_DIR");
    FolderAssetBundle bundle(root != nullptr ? root : ".");
    content = std::make_unique<CoopWorldContent>(testing::loadPackAfresh(&bundle));
    QuestCatalog::syncFromContent();
  }
  // Frees the content when the suite ends rather than at static destruction, whose order against
  // other statics is hard to rely on.
  static void TearDownTestSuite() { content.reset(); }

  // A quest handed straight to questMarkersFor, without being in the catalog. Its count of 3
  // leaves it open until the entry holds 3 kills, and its giver must be an NPC with a tile in the
  // pack, as the hand-in test looks that tile up.
  static QuestBalanceEntry quest(QuestObjective objective) {
    QuestBalanceEntry q;
    q.id = "test_quest";
    q.title = "A Test";
    q.objective = objective;
    q.giver = "ulf";
    q.count = 3;
    return q;
  }
  // Accepted with no progress yet, so a quest from the helper above counts as taken but unmet.
  static QuestProgressEntry accepted() {
    QuestProgressEntry e;
    e.accepted = true;
    return e;
  }
  // Keeps the order of the markers, so comparing the result with a list also checks the order.
  // Markers of other kinds drop out unseen; a test that must rule those out checks the size of the
  // full list as well.
  static std::vector<QuestPlace> placesOf(const std::vector<QuestMarker>& markers, QuestMarkerKind kind) {
    std::vector<QuestPlace> out;
    for (const QuestMarker& m : markers) {
      if (m.kind == kind) out.push_back({m.floorId, m.x, m.y});
    }
    return out;
  }

  // Null outside the suite's run. Being inline, it needs no definition outside the class.
  static inline std::unique_ptr<CoopWorldContent> content;
};

// The rule needs no content, so this stands outside the fixture and does not load the pack.
TEST(ClusterSpawnTiles, JoinsTilesWithinTwelveOnBothAxesAndPicksTheOneNearestTheMiddle) {
  struct Case {
    const char* name;
    std::vector<QuestTile> tiles;
    std::vector<QuestTile> picked;
  };
  // In the joined row the ends are 20 apart, too far to join directly, but both lie within 12 of
  // (10, 0), so all three make one spot and the middle tile stands for it. For (0, 0) and (12, 12)
  // the middle is (6, 6), equally far from both, and the earlier tile is picked. Sorting goes by y
  // before x: (50, 3) precedes (2, 9).
  const std::vector<Case> cases = {
      {"nothing", {}, {}},
      {"twelve apart is one spot", {{0, 0}, {12, 12}}, {{0, 0}}},
      {"thirteen apart in x is two", {{0, 0}, {13, 0}}, {{0, 0}, {13, 0}}},
      {"thirteen apart in y is two", {{0, 0}, {0, 13}}, {{0, 0}, {0, 13}}},
      {"a row joined through its middle", {{0, 0}, {10, 0}, {20, 0}}, {{10, 0}}},
      {"sorted by row first", {{2, 9}, {50, 3}}, {{50, 3}, {2, 9}}},
  };
  for (const Case& c : cases) {
    // The name is printed on failure, as the loop alone would not tell which row broke.
    EXPECT_EQ(clusterSpawnTiles(c.tiles), c.picked) << c.name;
  }
}

TEST_F(QuestMarkers, AHuntPointsAtEachSpawnClusterThenAtTheCreaturesAltars) {
  // The second argument holds spawn nodes by floor, the third the boss altars. On floor 100 the
  // nodes at (10, 10) and (12, 11) are 2 and 1 apart and merge, while (80, 40) is 70 columns away
  // and stays a spot of its own.
  const QuestMarkerAtlas atlas({},
                               {{100,
                                 {{.x = 10, .y = 10, .creatureId = kMossRat},
                                  {.x = 12, .y = 11, .creatureId = kMossRat},
                                  {.x = 80, .y = 40, .creatureId = kMossRat}}},
                                {101, {{.x = 5, .y = 6, .creatureId = kMossRat}}}},
                               {{101, {{.x = 30, .y = 31, .creatureId = kMossRat}}}});
  QuestBalanceEntry q = quest(QuestObjective::kill);
  q.targetClassNames = {"moss_rat"};
  const QuestProgressEntry entry = accepted();
  const std::vector<QuestMarker> markers = questMarkersFor(atlas, {}, &entry, q, {});
  // The order is part of the check: the spawn spots floor by floor, then the altar at (30, 31),
  // which stays apart from the spawn spot on its own floor.
  EXPECT_EQ(placesOf(markers, QuestMarkerKind::hunt),
            (std::vector<QuestPlace>{{100, 10, 10}, {100, 80, 40}, {101, 5, 6}, {101, 30, 31}}));
  // Stops the test here when there are no markers, since front() on an empty vector is undefined.
  ASSERT_FALSE(markers.empty());
  EXPECT_EQ(markers.front().questId, "test_quest");
  EXPECT_EQ(markers.front().label, "A Test");
}

TEST_F(QuestMarkers, AQuarryFoundOnlyInDungeonsIsMarkedOnceAtTheDungeonGate) {
  // With no nodes and no altars, neither quarry has a tile to point at, which is what sends the
  // marker to the gate.
  const QuestMarkerAtlas atlas({}, {}, {});
  QuestBalanceEntry q = quest(QuestObjective::kill);
  q.targetClassNames = {"cave_matriarch", "crypt_warden"};
  const QuestProgressEntry entry = accepted();
  const std::vector<QuestMarker> markers = questMarkersFor(atlas, {}, &entry, q, {});
  // Two target classes give one marker: both would fall on the same gate tile, so the pin is not
  // repeated per creature.
  ASSERT_EQ(markers.size(), 1u);
  EXPECT_EQ(markers.front().kind, QuestMarkerKind::dungeon);
  EXPECT_EQ((QuestPlace{markers.front().floorId, markers.front().x, markers.front().y}),
            QuestMarkerAtlas::kDungeonPlace);
  (void)kCaveMatriarch;
}

TEST_F(QuestMarkers, AnInvestigationPointsAtTheSignsOfEachLoreNotReadYet) {
  MapSign told;
  told.x = 40;
  told.y = 41;
  told.lore = "watch_founding";
  // Copied from the first sign, so it keeps y = 41 and differs in x and lore. The two stand 4
  // tiles apart, near enough to merge if they were spawn nodes, yet both are expected below: signs
  // are not clustered, as they tell different lore.
  MapSign other = told;
  other.x = 44;
  other.lore = "crypt_seal";
  // A sign without a lore. It sits on the same floor to show that it draws no marker.
  MapSign plain;
  plain.x = 2;
  plain.y = 2;
  const QuestMarkerAtlas atlas({{100, {told, other, plain}}}, {}, {});
  QuestBalanceEntry q = quest(QuestObjective::investigate);
  q.targetLoreIds = {"watch_founding", "crypt_seal"};
  const QuestProgressEntry entry = accepted();
  // Stands in for the hero's flags: a lore counts as read when the flag "lore." plus its id is
  // set. Here crypt_seal is read, which leaves the sign at (40, 41).
  const auto read = [](std::string_view flag) { return flag == "lore.crypt_seal"; };
  EXPECT_EQ(placesOf(questMarkersFor(atlas, {}, &entry, q, read), QuestMarkerKind::investigate),
            (std::vector<QuestPlace>{{100, 40, 41}}));
  // An empty flag reader is allowed and counts both lores as unread.
  EXPECT_EQ(placesOf(questMarkersFor(atlas, {}, &entry, q, {}), QuestMarkerKind::investigate),
            (std::vector<QuestPlace>{{100, 40, 41}, {100, 44, 41}}));
}

TEST_F(QuestMarkers, ACollectionPointsAtWhereTheItemsDroppersSpawnAndNowhereForAnItemNoneDrops) {
  const QuestMarkerAtlas atlas({}, {{100, {{.x = 20, .y = 20, .creatureId = kMossRat}}}}, {});
  QuestBalanceEntry q = quest(QuestObjective::collect);
  const QuestProgressEntry entry = accepted();
  // The path runs from item to droppers to their spawn nodes, so the marker is of kind hunt
  // although the objective is collect. It depends on the pack's loot giving this item to the
  // creature placed above.
  q.collectItemId = 10301;  // the moss rat's tail
  EXPECT_EQ(placesOf(questMarkersFor(atlas, {}, &entry, q, {}), QuestMarkerKind::hunt),
            (std::vector<QuestPlace>{{100, 20, 20}}));
  q.collectItemId = 999999;
  // The whole list is empty, not just the hunt markers: an item without droppers does not fall
  // back to the dungeon gate, unlike a kill target without spawn nodes.
  EXPECT_TRUE(questMarkersFor(atlas, {}, &entry, q, {}).empty());
}

TEST_F(QuestMarkers, OnlyAnAcceptedQuestMarksAndAMetOneMarksWhereItIsHandedIn) {
  const QuestMarkerAtlas atlas({}, {{100, {{.x = 20, .y = 20, .creatureId = kMossRat}}}}, {});
  QuestBalanceEntry q = quest(QuestObjective::kill);
  q.targetClassNames = {"moss_rat"};
  QuestProgressEntry entry;
  // No entry at all and an entry that is not accepted are separate cases, and both must yield
  // nothing.
  EXPECT_TRUE(questMarkersFor(atlas, {}, nullptr, q, {}).empty());
  EXPECT_TRUE(questMarkersFor(atlas, {}, &entry, q, {}).empty());
  entry.accepted = true;
  // Equal to the quest's count of 3, so the objective is met while the quest is not yet turned in.
  entry.kills = 3;
  const std::vector<QuestMarker> done = questMarkersFor(atlas, {}, &entry, q, {});
  const std::optional<QuestPlace> giver = catalogNpcTile("ulf");
  ASSERT_TRUE(giver.has_value());
  EXPECT_EQ(placesOf(done, QuestMarkerKind::turnIn), std::vector<QuestPlace>{*giver});
  // The turn-in pin replaces the hunt pins: the node at (20, 20) is still in the atlas but is no
  // longer marked.
  EXPECT_EQ(done.size(), 1u);
}

TEST_F(QuestMarkers, AMetTalkOrDeliveryIsHandedInAtItsTargetOnlyWhereTheTargetKeepsABoard) {
  const QuestMarkerAtlas atlas({}, {}, {});
  struct Case {
    QuestObjective objective;
    std::string giver;
    std::string target;
    std::string handedInAt;
  };
  // Each row gives the objective, the giver, the target and the NPC expected to take the quest in.
  // Rows whose target keeps no board expect the giver again.
  const Case cases[] = {
      // A quest master down in the burrows takes in the talk that finds him.
      {QuestObjective::talk, "dezodu", "nib_greywhisker", "nib_greywhisker"},
      // A ship's captain is handed the letter but keeps no board: back to its giver.
      {QuestObjective::deliver, "dezodu", "captain_brann", "dezodu"},
      {QuestObjective::talk, "dezodu", "ulf", "dezodu"},
      {QuestObjective::talk, "grizzle_ashtooth", "captain_brann", "grizzle_ashtooth"},
      // A target that is the giver turns in at the giver.
      {QuestObjective::deliver, "dezodu", "dezodu", "dezodu"},
  };
  for (const Case& c : cases) {
    QuestBalanceEntry q = quest(c.objective);
    q.giver = c.giver;
    q.targetNpcId = c.target;
    q.count = 1;
    QuestProgressEntry entry = accepted();
    // The kills field also counts progress for talks and deliveries, so 1 of 1 means met.
    entry.kills = 1;
    // Checks the rule by itself first; the marker below must then stand on the tile of that same
    // NPC. A failure here points at the choice of NPC, one further down at the placing.
    EXPECT_EQ(turnInNpcIds(q), std::vector<std::string>{c.handedInAt}) << c.target;
    const std::optional<QuestPlace> there = catalogNpcTile(c.handedInAt);
    ASSERT_TRUE(there.has_value()) << c.handedInAt;
    EXPECT_EQ(placesOf(questMarkersFor(atlas, {}, &entry, q, {}), QuestMarkerKind::turnIn),
              std::vector<QuestPlace>{*there})
        << c.target;
  }
}

TEST_F(QuestMarkers, ACraftPointsAtTheForge) {
  // The forge is a fixed place, so an empty atlas is enough.
  const QuestMarkerAtlas atlas({}, {}, {});
  const QuestProgressEntry entry = accepted();
  EXPECT_EQ(placesOf(questMarkersFor(atlas, {}, &entry, quest(QuestObjective::craft), {}), QuestMarkerKind::forge),
            std::vector<QuestPlace>{QuestMarkerAtlas::kForgePlace});
}

TEST_F(QuestMarkers, ASensedLoreSpotIsMarkedUntilItIsReadAndAnUnknownOneNever) {
  // Two ids go in and one marker comes out: an id that the lore catalog lacks is skipped without
  // an error.
  const std::vector<QuestMarker> unread = senseLoreMarkers({"watch_founding", "no_such_lore"}, {});
  ASSERT_EQ(unread.size(), 1u);
  // Where the pack's lore file puts the spot.
  const auto* spot = QuestContent::lore().get("watch_founding");
  ASSERT_NE(spot, nullptr);
  // Compares the whole marker. Its quest id is "sense." plus the lore id rather than the id of a
  // catalog quest. The expected place is read from the pack, so moving the spot there does not
  // break the test; a missing key would read as 0.
  EXPECT_EQ(unread.front(), (QuestMarker{.questId = "sense.watch_founding",
                                         .label = "Something unread",
                                         .kind = QuestMarkerKind::investigate,
                                         .floorId = spot->value("floor", std::int64_t{0}),
                                         .x = spot->value("x", std::int64_t{0}),
                                         .y = spot->value("y", std::int64_t{0})}));
  EXPECT_TRUE(senseLoreMarkers({"watch_founding"}, [](std::string_view flag) {
                return flag == "lore.watch_founding";
              }).empty());
}

TEST_F(QuestMarkers, TheWorldsOwnSpawnNodesPointARatHuntAtTheTownsFloors) {
  const auto world = HeadlessDungeonState::fromContent(*content);
  // Here the atlas is built from the world's real spawn nodes instead of a handmade list, which
  // ties the pack's data to the marker code.
  const QuestMarkerAtlas atlas = QuestMarkerAtlas::fromWorld(*world);
  const std::vector<QuestPlace>& spots = atlas.huntTiles("moss_rat");
  ASSERT_FALSE(spots.empty());
  std::set<std::int64_t> floors;
  for (const QuestPlace& p : spots) floors.insert(p.floorId);
  // The town's floors and the burrows under them.
  EXPECT_EQ(floors, (std::set<std::int64_t>{-1, 100, 101}));
  // Seven nodes on the town's floor stand for fewer spots.
  EXPECT_LT(std::count_if(spots.begin(), spots.end(), [](const QuestPlace& p) { return p.floorId == 100; }), 7);

  QuestLog log;
  QuestProgressEntry entry = accepted();
  log.insert_or_assign("rat_trouble", entry);
  const std::vector<QuestMarker> markers = activeQuestMarkers(atlas, {}, log, {});
  // Goes through the quest log and the catalog rather than a quest built in the test. The result
  // must equal huntTiles exactly, order included, so the quest may add no spots beyond those of
  // this creature.
  EXPECT_EQ(placesOf(markers, QuestMarkerKind::hunt), spots);
}

// A log that has done the giver's story chapter by chapter until the next
// one is a quest master's; none when the story never reaches one.
std::optional<QuestLog> logUntilAMasterGivesNext(const std::string& giver) {
  QuestLog log;
  // The bound ends the walk if marking a chapter as completed ever fails to move the story on; the
  // result is then nullopt instead of an endless loop.
  for (int chapter = 0; chapter < 500; ++chapter) {
    const QuestBalanceEntry* next = Chronicle::nextStoryQuest(giver, log);
    if (next == nullptr) return std::nullopt;
    // Returns before the master's quest is written to the log, so the caller gets a log in which
    // that quest is next and still untaken.
    if (QuestMasterCatalog::byNpcId(next->giver) != nullptr) return log;
    QuestProgressEntry done;
    done.completed = true;
    log.insert_or_assign(next->id, done);
  }
  return std::nullopt;
}

// Story pins can belong to several quests at once, so the tests narrow the list to the quest they
// are about.
std::vector<QuestMarker> markersOf(const std::vector<QuestMarker>& markers, const std::string& questId) {
  std::vector<QuestMarker> out;
  std::copy_if(markers.begin(), markers.end(), std::back_inserter(out),
               [&questId](const QuestMarker& m) { return m.questId == questId; });
  return out;
}

TEST_F(QuestMarkers, TheChroniclesNextStoryQuestIsPinnedAtItsQuestMasterUntilItIsTaken) {
  std::optional<QuestLog> reached = logUntilAMasterGivesNext("dezodu");
  ASSERT_TRUE(reached.has_value());
  QuestLog log = *reached;
  // The dereference relies on the helper, which returns a log only after finding a next quest for
  // this same giver and log.
  const QuestBalanceEntry& next = *Chronicle::nextStoryQuest("dezodu", log);
  const QuestPlace master = catalogNpcTile(next.giver).value();
  // The pin stands at the quest's own giver, here the master, and not at dezodu, whose story it
  // continues.
  EXPECT_EQ(markersOf(nextStoryGiverMarkers(log), next.id), (std::vector<QuestMarker>{{.questId = next.id,
                                                                                       .label = next.title,
                                                                                       .kind = QuestMarkerKind::talk,
                                                                                       .floorId = master.floorId,
                                                                                       .x = master.x,
                                                                                       .y = master.y}}));
  // Holds for the pins of other stories in the list too: whatever is pinned must be a catalog
  // quest whose giver is a quest master.
  for (const QuestMarker& pin : nextStoryGiverMarkers(log)) {
    const QuestBalanceEntry* quest = QuestCatalog::questById(pin.questId);
    ASSERT_NE(quest, nullptr) << pin.toString();
    EXPECT_NE(QuestMasterCatalog::byNpcId(quest->giver), nullptr) << pin.toString();
  }
  QuestProgressEntry taken = accepted();
  // Taking the quest is enough to remove its pin; it need not be completed.
  log.insert_or_assign(next.id, taken);
  EXPECT_TRUE(markersOf(nextStoryGiverMarkers(log), next.id).empty());
}

TEST_F(QuestMarkers, AStoryQuestTheMainGiverHandsOutHimselfIsNoStoryPin) {
  const QuestBalanceEntry* first = Chronicle::nextStoryQuest("dezodu", {});
  ASSERT_NE(first, nullptr);
  // The premise of the test: with an empty log the first chapter comes from a giver who is no
  // quest master. If the pack changed that, the test stops here rather than failing on a
  // misleading pin.
  ASSERT_EQ(QuestMasterCatalog::byNpcId(first->giver), nullptr);
  EXPECT_TRUE(markersOf(nextStoryGiverMarkers({}), first->id).empty());
}

TEST_F(QuestMarkers, AMarkerReadsAsItsQuestKindFloorAndTileAndMarkersDifferingInTitleStayApart) {
  const QuestMarker a{
      .questId = "rat_trouble", .label = "Rats", .kind = QuestMarkerKind::turnIn, .floorId = 100, .x = 7, .y = -2};
  // Differs in the label alone, which toString leaves out. The two would therefore print the same
  // text, yet equality and hash must tell them apart.
  QuestMarker b = a;
  b.label = "Other rats";
  EXPECT_EQ(a.toString(), "QuestMarker(rat_trouble, turnIn, floor 100 @ 7,-2)");
  EXPECT_NE(a, b);
  EXPECT_EQ(QuestMarkerHash{}(a), QuestMarkerHash{}(QuestMarker(a)));
  EXPECT_NE(QuestMarkerHash{}(a), QuestMarkerHash{}(b));
  // Lists compare by position and length: the same markers in another order, or a shorter list,
  // count as a change.
  EXPECT_TRUE(questMarkersEqual({a, b}, {a, b}));
  EXPECT_FALSE(questMarkersEqual({a, b}, {b, a}));
  EXPECT_FALSE(questMarkersEqual({a}, {a, b}));
  // The kinds keep the order the maps sort their pins by.
  EXPECT_LT(static_cast<int>(QuestMarkerKind::hunt), static_cast<int>(QuestMarkerKind::turnIn));
  // The numeric values matter, so a new kind must be inserted where its pins should sort, not
  // simply appended.
  EXPECT_LT(static_cast<int>(QuestMarkerKind::forge), static_cast<int>(QuestMarkerKind::offer));
}

TEST_F(QuestMarkers, TheDroppersOfAnItemAreTheCreaturesWhoseLootHoldsItEachOnce) {
  const std::map<std::int64_t, std::vector<std::string>> droppers = catalogDroppersByItem();
  ASSERT_FALSE(droppers.empty());
  for (const auto& [itemId, names] : droppers) {
    EXPECT_GE(itemId, 1);
    // A set drops repeats, so the sizes differ when a creature is listed twice: {a, a} gives 1
    // against 2.
    const std::set<std::string> once(names.begin(), names.end());
    EXPECT_EQ(once.size(), names.size()) << itemId;
  }
}

}  // namespace
}  // namespace quill::sim
