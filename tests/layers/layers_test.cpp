// The include check: the real tree keeps the layer order, and a back-include
// planted in a small tree of its own is caught and named.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "layers/include_layers.h"
#include "support/temp_dir.h"

namespace quill::layers {
namespace {

// These tests run the include check over two kinds of tree: the real one, found through
// QUILL_SOURCE_DIR or else the working directory, and small ones that FixtureTree writes to a
// temporary folder. Over the real tree they expect no violation, no exception that has gone stale,
// and a game folder order that matches the folders on disk. Over the planted trees they control
// each include and compare the reported file, line and layers with a table. The table for layerOf
// needs no files, since that function judges a path by its text.
std::filesystem::path sourceRoot() {
  const char* dir = std::getenv("QUILL_SOURCE_DIR");
  return dir != nullptr ? std::filesystem::path(dir) : std::filesystem::current_path();
}

// Gives one indented line per violation and an empty string for none. It is streamed into the
// assertions, so a failed run shows the whole list and not just a wrong count.
std::string describeAll(const std::vector<Violation>& found) {
  std::string text;
  for (const Violation& v : found) text += "  " + v.describe() + "\n";
  return text;
}

// A small source tree of its own, gone with the test, passed or failed.
class FixtureTree {
 public:
  void write(const std::string& path, const std::vector<std::string>& includes) {
    // An ofstream creates no folders; without this step the open would fail silently and the tree
    // would lack the file.
    std::filesystem::create_directories((_dir / path).parent_path());
    std::ofstream out(_dir / path);
    out << "#pragma once\n";
    for (const std::string& include : includes) out << "#include \"" << include << "\"\n";
    // A bracketed include stands in every planted file and must never add to the violations, which
    // the tests count exactly.
    out << "#include <vector>\n";
  }
  [[nodiscard]] const std::filesystem::path& root() const { return _dir.path(); }

 private:
  // The folder lives as long as the fixture, so a path copied out of root() is only a name once
  // the fixture is destroyed.
  quill::testing::TempDir _dir{"layers"};
};

TEST(IncludeLayers, TheSourceTreeKeepsTheOrder) {
  const std::filesystem::path root = sourceRoot();
  // A wrong root without any sources would yield no violations and pass, so the test stops here
  // unless the root looks like the source tree.
  ASSERT_TRUE(std::filesystem::exists(root / "sim" / "core")) << root;
  const std::vector<Violation> found = checkIncludeLayers(root, projectRules());
  EXPECT_TRUE(found.empty()) << "includes against the layer order:\n" << describeAll(found);
}

TEST(IncludeLayers, EveryListedExceptionIsStillNeeded) {
  // ADD_FAILURE does not end the test, so one run lists all stale exceptions.
  for (const AllowedInclude& e : unusedExceptions(sourceRoot(), projectRules())) {
    ADD_FAILURE() << e.file << " no longer includes \"" << e.include << "\": remove its exception";
  }
}

// A new folder of the game screen would otherwise fall to the screens'
// layer, which may use every game folder: each must be given its place.
TEST(IncludeLayers, EveryGameFolderHasItsPlaceInTheFrameOrder) {
  const std::filesystem::path game = sourceRoot() / "components" / "game";
  ASSERT_TRUE(std::filesystem::is_directory(game)) << game;
  const std::vector<std::string>& order = gameFolderOrder();
  // Filled by the first loop for the second: the first finds folders on disk that the order lacks,
  // the second finds names in the order that have no folder.
  std::vector<std::string> present;
  for (const auto& entry : std::filesystem::directory_iterator(game)) {
    // Only folders take a place in the order; loose files directly under components/game are
    // passed over.
    if (!entry.is_directory()) continue;
    const std::string name = entry.path().filename().string();
    present.push_back(name);
    EXPECT_NE(std::find(order.begin(), order.end(), name), order.end()) << "components/game/" << name;
  }
  for (const std::string& name : order) {
    EXPECT_NE(std::find(present.begin(), present.end(), name), present.end()) << "no folder " << name;
  }
}

TEST(IncludeLayers, EachPathFallsInItsLayer) {
  struct Case {
    const char* path;
    const char* layer;
  };
  // Several rows are near misses that a careless prefix would get wrong: currency.h and
  // currency_sweep.h share a folder and a stem but belong to records and rules, and character and
  // character_panel are separate layers although one name begins the other. The last row matches
  // no prefix and gives the empty name.
  const Case cases[] = {
      {"sim/core/numbers.h", "sim/core"},
      {"sim/protocol/codec.h", "sim/protocol"},
      {"sim/items/currency.h", "records"},
      {"sim/items/currency_sweep.h", "rules"},
      {"sim/map/floor_map.h", "records"},
      {"sim/map/floor_map_reader.cpp", "records"},
      {"sim/map/move_rules.h", "rules"},
      {"sim/appearance/character_piece_colors.h", "records"},
      {"imports/item_catalog.h", "content"},
      {"dungeon/tile_matrix.h", "content"},
      {"sim/progression/hunter_class.h", "rules"},
      {"sim/server/sim_shard.h", "sim/server"},
      {"server/main.cpp", "server"},
      {"engine/core/clock.h", "engine"},
      {"client/ui/theme.h", "client services"},
      {"net/sim_session.h", "net, save"},
      {"save/character_save.h", "net, save"},
      {"components/game/world/world_root.h", "game/world"},
      {"components/game/effects/spell_effects.h", "game/effects"},
      {"components/game/character_panel/character_panel_view.cpp", "game/character_panel"},
      {"components/game/character/character.h", "game/character"},
      {"components/ui/welcome/welcome_page.h", "components"},
      {"audio/game_audio.h", "appearance, audio"},
      {"appearance/character_sheets.h", "appearance, audio"},
      {"app/root_view.h", "app"},
      {"runner/main.cpp", "runner"},
      {"nlohmann/json.hpp", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(layerOf(projectRules(), c.path), c.layer) << c.path;
}

// One file planted in a small tree that is otherwise in order: whether the
// check objects, and to which layer pair.
TEST(IncludeLayers, APlantedIncludeIsJudgedByTheOrder) {
  struct Case {
    const char* file;
    const char* include;
    const char* forbiddenLayer;  // empty: the include is allowed
  };
  // The included headers mostly do not exist in the planted tree, so an include has to be judged
  // by its path alone and not by opening its target.
  const Case cases[] = {
      // Back-includes: a folder using one above it.
      {"components/ui/welcome/welcome_page.cpp", "app/app_shell.h", "app"},
      {"client/ui/theme.cpp", "components/game/world/game_view.h", "game/world"},
      {"client/core/preferences.cpp", "net/sim_session.h", "net, save"},
      {"imports/spell_level_scale.cpp", "sim/progression/hunter_class.h", "rules"},
      {"dungeon/dungeon_generator.cpp", "sim/world/world_sim.h", "rules"},
      {"sim/core/random.h", "sim/protocol/codec.h", "sim/protocol"},
      {"sim/items/currency.h", "imports/item_catalog.h", "content"},
      {"sim/world/world_sim.h", "sim/server/sim_shard.h", "sim/server"},
      {"sim/server/sim_shard.cpp", "net/sim_session.h", "net, save"},
      // Beside, not below: the engine knows no game code, the server no client.
      {"engine/rendering/sprite_batch.cpp", "sim/core/numbers.h", "sim/core"},
      {"server/main.cpp", "client/core/preferences.h", "client services"},
      {"runner/main.cpp", "client/ui/theme.h", "client services"},
      // Inside the game screen: a folder lower in the frame order reaching up.
      {"components/game/hud/hud_views.cpp", "components/game/world/world_root.h", "game/world"},
      {"components/game/effects/buff_marks.cpp", "components/game/hud/hud_state.h", "game/hud"},
      {"components/game/map/minimap_view.cpp", "components/game/panels/panel_phrase.h", "game/panels"},
      {"components/game/bridge/solo_world.cpp", "components/game/character/character.h", "game/character"},
      {"components/game/panels/shop_panel.cpp", "components/game/story/chronicle_view.h", "game/story"},
      // The game screen knows nothing of the screens around it, nor the sheets of it.
      {"components/game/world/game_view.cpp", "components/ui/welcome/welcome_page.h", "components"},
      {"appearance/character_sheets.cpp", "components/game/character/character.h", "game/character"},
      // Includes the order allows.
      {"components/game/world/world_root.cpp", "components/game/hud/hud_views.h", ""},
      {"components/game/panels/shop_panel.cpp", "components/game/bridge/solo_world.h", ""},
      {"components/game/character/character.cpp", "components/game/effects/buff_marks.h", ""},
      {"components/game/story/chronicle_view.cpp", "components/game/panels/panel_phrase.h", ""},
      {"components/game/hud/hud_views.cpp", "appearance/character_sheets.h", ""},
      {"components/ui/welcome/welcome_page.cpp", "components/game/world/game_view.h", ""},
      {"app/app_shell.cpp", "components/ui/welcome/welcome_page.h", ""},
      {"components/game/hud/hud_views.cpp", "client/l10n/l10n.h", ""},
      {"save/save_repository.cpp", "client/core/preferences.h", ""},
      {"imports/dungeon_floors.cpp", "sim/map/floor_map.h", ""},
      {"imports/item_catalog.cpp", "sim/items/item_category.h", ""},
      {"sim/world/world_sim.cpp", "imports/item_catalog.h", ""},
      {"server/main.cpp", "sim/server/sim_shard.h", ""},
      {"client/ui/theme.cpp", "client/core/notifier.h", ""},
      {"components/ui/welcome/welcome_page.cpp", "third_party/not_ours.h", ""},
  };
  // Each row gets a fresh tree; in a shared one the violations of earlier rows would add up and
  // break the exact counts below.
  for (const Case& c : cases) {
    FixtureTree tree;
    tree.write("sim/core/numbers.h", {});
    tree.write("app/app_shell.h", {"sim/core/numbers.h"});
    tree.write(c.file, {"third_party/judged_by_none.h", c.include});
    const std::vector<Violation> found = checkIncludeLayers(tree.root(), projectRules());
    if (std::string(c.forbiddenLayer).empty()) {
      EXPECT_TRUE(found.empty()) << c.file << " -> " << c.include << "\n" << describeAll(found);
      continue;
    }
    // Must be an ASSERT, since found[0] is read below and would be out of bounds on an empty
    // result. It ends the whole test, so later rows do not run after a failure here.
    ASSERT_EQ(found.size(), 1u) << c.file << " -> " << c.include << "\n" << describeAll(found);
    EXPECT_EQ(found[0].file, c.file);
    EXPECT_EQ(found[0].include, c.include);
    EXPECT_EQ(found[0].line, 3) << "the pragma, an include of no layer, then the planted one";
    // The table carries only the include's layer; the file's own layer comes from layerOf, which
    // the path table above pins down.
    EXPECT_EQ(found[0].fileLayer, layerOf(projectRules(), c.file));
    EXPECT_EQ(found[0].includeLayer, c.forbiddenLayer);
    const std::string message = found[0].describe();
    // Only the two paths are required in the message, so its wording can change freely.
    EXPECT_NE(message.find(c.file), std::string::npos) << message;
    EXPECT_NE(message.find(c.include), std::string::npos) << message;
  }
}

TEST(IncludeLayers, AFileOutsideEveryLayerIsNamed) {
  FixtureTree tree;
  tree.write("sim/core/numbers.h", {});
  tree.write("gadgets/widget.cpp", {"sim/core/numbers.h"});
  // Tests, benchmarks and tools may include anything; build folders are not read.
  tree.write("tests/app/shell_test.cpp", {"app/app_shell.h"});
  tree.write("tools/maker/maker.cpp", {"app/app_shell.h"});
  tree.write("build/CMakeCache.txt", {});
  tree.write("build/generated/moc_shell.cpp", {"app/app_shell.h"});
  // A build folder nested in a checked layer. If gen.cpp were read, it would count as a sim/core
  // file that includes the app, and the result would hold two violations instead of one.
  tree.write("sim/core/build-asan/CMakeCache.txt", {});
  tree.write("sim/core/build-asan/gen.cpp", {"app/app_shell.h"});
  const std::vector<Violation> found = checkIncludeLayers(tree.root(), projectRules());
  ASSERT_EQ(found.size(), 1u) << describeAll(found);
  EXPECT_EQ(found[0].file, "gadgets/widget.cpp");
  EXPECT_TRUE(found[0].fileLayer.empty());
  EXPECT_NE(found[0].describe().find("no layer"), std::string::npos);
}

TEST(IncludeLayers, AnExceptionExcusesOnlyItsOwnPair) {
  // A copy, because projectRules() returns a const reference to rules that the other tests use
  // too.
  LayerRules rules = projectRules();
  // Replaces the whole list, so that no project exception shows up as unused in this small tree.
  rules.exceptions = {{"client/ui/theme.cpp", "app/root_view.h", "kept for this test"}};
  FixtureTree tree;
  // Together with the next file this makes three crossings, of which one is excused: theme.cpp
  // keeps its second include as a fault, and modal_host.cpp gains nothing from an exception
  // written for another file.
  tree.write("client/ui/theme.cpp", {"app/root_view.h", "app/app_shell.h"});
  tree.write("client/ui/modal_host.cpp", {"app/root_view.h"});
  const std::vector<Violation> found = checkIncludeLayers(tree.root(), rules);
  ASSERT_EQ(found.size(), 2u) << describeAll(found);
  // The fixed indices expect results in path order, modal_host.cpp before theme.cpp, although
  // theme.cpp was written first.
  EXPECT_EQ(found[0].file, "client/ui/modal_host.cpp");
  EXPECT_EQ(found[0].include, "app/root_view.h");
  EXPECT_EQ(found[1].file, "client/ui/theme.cpp");
  EXPECT_EQ(found[1].include, "app/app_shell.h");
  EXPECT_TRUE(unusedExceptions(tree.root(), rules).empty());

  // Overwrites theme.cpp without the excused include, so the same exception now has nothing left
  // to excuse.
  tree.write("client/ui/theme.cpp", {"client/core/notifier.h"});
  const std::vector<AllowedInclude> unused = unusedExceptions(tree.root(), rules);
  ASSERT_EQ(unused.size(), 1u);
  EXPECT_EQ(unused[0].file, "client/ui/theme.cpp");
}

TEST(IncludeLayers, TheFixtureTreeLeavesNothingBehind) {
  // Declared outside the block so that the path outlives the fixture whose destructor is under
  // test.
  std::filesystem::path root;
  {
    FixtureTree tree;
    tree.write("client/ui/theme.cpp", {"app/root_view.h"});
    // root() returns a reference into the fixture, so the path is copied before the block ends.
    root = tree.root();
    // Without this, a folder that was never created would satisfy the final check.
    ASSERT_TRUE(std::filesystem::exists(root));
  }
  EXPECT_FALSE(std::filesystem::exists(root));
}

}  // namespace
}  // namespace quill::layers
