#pragma once
// The content pack's world for the quest tests: the pack loaded once per
// suite, a fresh world on seeded randomness and a hand-turned clock for each
// test, with the server's routes, driven through the facade.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "imports/catalog_bootstrap.h"
#include "imports/coop_world_content.h"
#include "imports/creature_catalog.h"
#include "sim/core/asset_bundle.h"
#include "sim/core/clock.h"
#include "sim/core/random.h"
#include "sim/server/headless_world_sim_harness.h"
#include "sim/server/shard_world.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::sim::testing {

template <class E>
std::vector<E> eventsOf(const std::vector<SimEvent>& events) {
  std::vector<E> out;
  for (const SimEvent& e : events) {
    if (const E* x = e.as<E>()) out.push_back(*x);
  }
  return out;
}

// The pack's world with its quests, creatures and dungeon classes read afresh: a suite run
// before may have left catalogs of its own in their place, or cleared them
// while their importers still count as loaded.
inline CoopWorldContent loadPackAfresh(AssetBundle* bundle) {
  QuestImport::reset();
  CreatureImport::reset();
  DungeonClassImport::reset();
  return loadCoopWorldContent(bundle);
}

class ContentWorld : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { loadPack(); }
  static void TearDownTestSuite() { content.reset(); }
  static void loadPack() {
    const char* root = std::getenv("QUILL_SOURCE_DIR");
    FolderAssetBundle bundle(root != nullptr ? root : ".");
    content = std::make_unique<CoopWorldContent>(loadPackAfresh(&bundle));
  }

  void SetUp() override {
    h = std::make_unique<HeadlessWorldSimHarness>(HeadlessDungeonState::fromContent(
        *content,
        WorldBuildOptions{.random = &random, .lootRandom = &loot, .weatherRandom = &weather, .clock = &clock}));
    ShardWorld::installServerRoutes(h->sim());
  }

  HeadlessDungeonState& w() { return h->world(); }

  static inline std::unique_ptr<CoopWorldContent> content;
  SeededRandom random{11};
  SeededRandom loot{12};
  SeededRandom weather{13};
  ManualClock clock;
  std::unique_ptr<HeadlessWorldSimHarness> h;
};

}  // namespace quill::sim::testing
