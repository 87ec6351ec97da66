// The pack's dialogues and lore as a player meets them: every NPC that talks
// has a graph of its own whose every node is reached and leads to a goodbye,
// whose answers that change the world cannot be picked out of turn, and whose
// quest masters let a player make themselves known; every lore spot stands on
// open ground of a floor of its land, and the seven heartborn each have their
// chart.
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "imports/catalog_bootstrap.h"
#include "imports/coop_world_content.h"
#include "imports/quest_content.h"
#include "sim/core/asset_bundle.h"
#include "sim/map/floor_ids.h"
#include "sim/map/tile_collision.h"
#include "sim/npc/npc_catalog.h"
#include "sim/quests/quest_master_catalog.h"

namespace quill::sim {
namespace {

using Json = nlohmann::ordered_json;

// The bagwright and the exchange desks speak through graphs built into the
// game, not through the pack.
const std::set<std::string> kBuiltInGraphs = {
    "bagwright_tobin",         "material_factor_quill_watch", "material_factor_waset", "material_factor_kaldvik",
    "rune_trader_quill_watch", "rune_trader_waset",           "rune_trader_kaldvik",   "rune_trader_vozavuzovo",
};

const std::set<std::string> kActions = {"open",   "quests",     "chronicle",  "close",      "utility",
                                        "gamble", "waygateOut", "waygateHop", "waygateBack"};
const std::set<std::string> kConditionKinds = {
    "flag",          "notFlag",          "questCompleted", "questNotCompleted",
    "questAccepted", "objectivePending", "minLevel",       "eventActive"};
const std::set<std::string> kEffectKinds = {"setFlag", "completeObjective", "trade", "residence",
                                            "travel",  "backpackUpgrade"};

std::string text(const Json& o, const char* key) {
  const auto it = o.find(key);
  return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
}

const Json& listAt(const Json& o, const char* key) {
  static const Json kEmpty = Json::array();
  const auto it = o.find(key);
  return it != o.end() && it->is_array() ? *it : kEmpty;
}

class StoryContent : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const char* root = std::getenv("QUILL_SOURCE_DIR");
    setApplicationAssetBundle(std::make_shared<FolderAssetBundle>(root != nullptr ? root : "."));
    CatalogBootstrap::ensureLoaded();
    // Other suites of this program load catalogs of their own: the pack's
    // are read afresh.
    QuestImport::reset();
    QuestImport::load();
    const CoopWorldContent world = loadCoopWorldContent();
    for (const HeadlessFloorEntry& floor : world.floors) {
      const auto map = world.mapFor(floor.map);
      if (!map) continue;
      grids.emplace(floor.id, ObstacleLayer(TileCollision::instance().applyOverridesToObstacleMatrix(
                                  {map->layer("ground"), map->layer("items"), map->layer("obstacles"),
                                   map->layer("overlay"), map->layer("water")})));
    }
  }
  static void TearDownTestSuite() {
    grids.clear();
    setApplicationAssetBundle(std::make_shared<FolderAssetBundle>("."));
  }

  static const Json* graph(const std::string& npcId) {
    const Json* g = QuestContent::dialogues().get(npcId);
    return g != nullptr && g->is_object() ? g : nullptr;
  }

  static std::map<std::int64_t, ObstacleLayer> grids;
};

std::map<std::int64_t, ObstacleLayer> StoryContent::grids;

TEST_F(StoryContent, EveryNpcThatTalksHasAGraphThatAlwaysOpens) {
  std::size_t talkers = 0;
  for (const NpcCatalogEntry& npc : NpcCatalog::all()) {
    const std::string id(npc.id);
    if (kBuiltInGraphs.contains(id)) continue;
    ++talkers;
    SCOPED_TRACE(id);
    const Json* g = graph(id);
    ASSERT_NE(g, nullptr) << "no dialogue";
    const Json& nodes = (*g)["nodes"];
    ASSERT_TRUE(nodes.is_object());
    const Json& entries = listAt(*g, "entries");
    ASSERT_FALSE(entries.empty());
    for (const Json& entry : entries) EXPECT_TRUE(nodes.contains(text(entry, "node"))) << text(entry, "node");
    // Whatever the character has done, the NPC has something to say.
    EXPECT_TRUE(listAt(entries.back(), "when").empty()) << "the last entry has conditions";
  }
  EXPECT_EQ(talkers, NpcCatalog::kSize - kBuiltInGraphs.size());
}

// From every node a goodbye can be reached, every node is reached from an
// opening, and nothing names a node, action, condition or effect that is not
// there.
TEST_F(StoryContent, EveryNodeIsReachedAndEveryNodeReachesAnEnd) {
  for (const auto& [npcId, g] : QuestContent::dialogues()) {
    SCOPED_TRACE(npcId);
    const Json& nodes = g["nodes"];
    std::map<std::string, std::vector<std::string>> nextOf;
    std::set<std::string> ends;
    for (const auto& [key, node] : nodes.items()) {
      EXPECT_FALSE(text(node, "text").empty()) << key << " says nothing";
      for (const Json& choice : listAt(node, "choices")) {
        EXPECT_FALSE(text(choice, "label").empty()) << key;
        const std::string next = text(choice, "next");
        const std::string action = text(choice, "action");
        EXPECT_TRUE(action.empty() || kActions.contains(action)) << key << ": action " << action;
        for (const Json& c : listAt(choice, "when")) {
          ASSERT_EQ(c.size(), 1u) << key;
          EXPECT_TRUE(kConditionKinds.contains(c.begin().key())) << key << ": " << c.dump();
        }
        for (const Json& e : listAt(choice, "effects")) {
          ASSERT_EQ(e.size(), 1u) << key;
          EXPECT_TRUE(kEffectKinds.contains(e.begin().key())) << key << ": " << e.dump();
        }
        if (next.empty()) {
          ends.insert(key);
        } else {
          EXPECT_TRUE(nodes.contains(next)) << key << " leads to a missing node " << next;
          nextOf[key].push_back(next);
        }
      }
    }
    // Which nodes reach an end: grown backwards from the nodes that hold one.
    std::set<std::string> ending = ends;
    for (bool grew = true; grew;) {
      grew = false;
      for (const auto& [from, tos] : nextOf) {
        if (ending.contains(from)) continue;
        for (const std::string& to : tos) {
          if (ending.contains(to)) {
            ending.insert(from);
            grew = true;
            break;
          }
        }
      }
    }
    std::set<std::string> reached;
    std::deque<std::string> open;
    for (const Json& entry : listAt(g, "entries")) open.push_back(text(entry, "node"));
    while (!open.empty()) {
      const std::string at = open.front();
      open.pop_front();
      if (!reached.insert(at).second) continue;
      for (const std::string& to : nextOf[at]) open.push_back(to);
    }
    for (const auto& [key, node] : nodes.items()) {
      EXPECT_TRUE(ending.contains(key)) << key << " never reaches a goodbye";
      EXPECT_TRUE(reached.contains(key)) << key << " is never reached";
    }
  }
}

// The world checks an answer against its node and its own conditions, not
// the road that led to it, so an answer that changes the world either sits
// where a conversation opens or carries its own conditions.
TEST_F(StoryContent, AnAnswerThatChangesTheWorldCannotBePickedOutOfTurn) {
  for (const auto& [npcId, g] : QuestContent::dialogues()) {
    std::set<std::string> openings;
    for (const Json& entry : listAt(g, "entries")) openings.insert(text(entry, "node"));
    for (const auto& [key, node] : g["nodes"].items()) {
      for (const Json& choice : listAt(node, "choices")) {
        if (listAt(choice, "effects").empty()) continue;
        const bool gated = !listAt(choice, "when").empty() || !listAt(node, "when").empty();
        EXPECT_TRUE(gated || openings.contains(key)) << npcId << "." << key << "." << text(choice, "id");
        for (const Json& e : listAt(choice, "effects")) {
          // A flag once set is not asked for again.
          if (!e.contains("setFlag")) continue;
          const Json notFlag = {{"notFlag", e["setFlag"]}};
          bool guarded = false;
          for (const Json& c : listAt(choice, "when")) guarded = guarded || c == notFlag;
          EXPECT_TRUE(guarded) << npcId << "." << key << "." << text(choice, "id");
        }
      }
    }
  }
}

TEST_F(StoryContent, EveryQuestMasterLetsAPlayerMakeThemselvesKnown) {
  for (const QuestMasterEntry& master : QuestMasterCatalog::all()) {
    SCOPED_TRACE(master.npcId);
    const Json* g = graph(master.npcId);
    ASSERT_NE(g, nullptr);
    bool sets = false;
    for (const auto& [key, node] : (*g)["nodes"].items()) {
      for (const Json& choice : listAt(node, "choices")) {
        for (const Json& e : listAt(choice, "effects")) sets = sets || text(e, "setFlag") == master.metFlag();
      }
    }
    EXPECT_TRUE(sets) << "nothing sets " << master.metFlag();
  }
}

TEST_F(StoryContent, EveryLoreSpotStandsOnOpenGroundOfItsLand) {
  ASSERT_GE(QuestContent::lore().size(), 20u);
  for (const auto& [id, entry] : QuestContent::lore()) {
    SCOPED_TRACE(id);
    EXPECT_FALSE(text(entry, "title").empty());
    EXPECT_FALSE(text(entry, "text").empty());
    const std::int64_t floor = entry.value("floor", 0);
    const Land* land = Lands::landOf(floor);
    ASSERT_NE(land, nullptr) << "floor " << floor;
    EXPECT_EQ(land->id, text(entry, "land"));
    const auto grid = grids.find(floor);
    ASSERT_NE(grid, grids.end()) << "floor " << floor << " has no map";
    const std::int64_t x = entry.value("x", 0);
    const std::int64_t y = entry.value("y", 0);
    std::string nearest;
    for (std::int64_t r = 1; r <= 6 && nearest.empty(); ++r) {
      for (std::int64_t dy = -r; dy <= r && nearest.empty(); ++dy) {
        for (std::int64_t dx = -r; dx <= r && nearest.empty(); ++dx) {
          if (grid->second.isWalkable(x + dx, y + dy)) nearest = std::to_string(x + dx) + "," + std::to_string(y + dy);
        }
      }
    }
    EXPECT_TRUE(grid->second.isWalkable(x, y)) << x << "," << y << " is not open ground; nearest open: " << nearest;
  }
}

TEST_F(StoryContent, TheSevenHeartbornEachHaveAChartAndABoss) {
  const std::vector<Json>& heartborn = QuestContent::heartborn();
  ASSERT_EQ(heartborn.size(), 7u);
  EXPECT_EQ(QuestContent::heartbornTotal(), 7);
  std::set<std::int64_t> ordinals;
  std::set<std::int64_t> charts;
  std::set<std::string> bosses;
  for (const Json& h : heartborn) {
    ordinals.insert(h.value("ordinal", 0));
    charts.insert(h.value("chartItemId", 0));
    bosses.insert(text(h, "classId"));
    EXPECT_FALSE(text(h, "name").empty());
    EXPECT_FALSE(text(h, "banner").empty());
    EXPECT_NE(Lands::byId(text(h, "revealsLand")), nullptr) << text(h, "classId");
  }
  EXPECT_EQ(ordinals, (std::set<std::int64_t>{1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(charts.size(), 7u);
  EXPECT_EQ(bosses.size(), 7u);
}

}  // namespace
}  // namespace quill::sim
