// The character panel in the solo game, drawn through the real painter: C
// opens it, every tab is shown and pictured, a skill point is spent by two
// taps on a node, reaches the world and comes back from the save.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>

#include "client/core/preferences.h"
#include "client/core/secure_storage.h"
#include "client/l10n/l10n.h"
#include "client/ui/interface_family.h"
#include "components/game/bridge/game_world_sim_bridge.h"
#include "components/game/bridge/solo_world.h"
#include "components/game/character_panel/character_panel_state.h"
#include "components/game/character_panel/character_panel_view.h"
#include "components/game/character_panel/character_sheet_model.h"
#include "components/game/character_panel/skill_tree_model.h"
#include "components/game/character_panel/skill_tree_state.h"
#include "components/game/hud/hud_views.h"
#include "components/game/items/item.h"
#include "components/game/map/held_item_art.h"
#include "components/game/map/tile_set.h"
#include "components/game/overlays/doll_tutorial_state.h"
#include "components/game/overlays/event_overlay_states.h"
#include "components/game/panels/forge_texts.h"
#include "components/game/story/chronicle_overlay.h"
#include "engine/cache/asset_bundle.h"
#include "engine/cache/images.h"
#include "engine/camera/camera_component.h"
#include "engine/camera/world.h"
#include "engine/game/quarry_game.h"
#include "engine/qt/qt_engine_services.h"
#include "engine/rendering/recording_canvas.h"
#include "imports/item_catalog.h"
#include "save/character_capture.h"
#include "save/save_repository.h"
#include "save/save_session.h"
#include "sim/combat/combat_sheet_rules.h"
#include "sim/forge/forge_crafting.h"
#include "sim/forge/forge_skins.h"
#include "sim/items/item_class_lookups.h"
#include "sim/progression/outfit_wardrobe.h"
#include "sim/progression/skill_tree.h"
#include "sim/protocol/messages_quest.h"
#include "sim/protocol/messages_status.h"
#include "sim/quests/chronicle.h"
#include "sim/quests/doll_tutorial.h"
#include "sim/quests/quest_catalog.h"
#include "sim/world/headless_actor.h"
#include "sim/world/headless_dungeon_state.h"
#include "support/laid_text_styles.h"
#include "support/temp_dir.h"
#include "tests/engine/qt/painted_frame.h"
#include "tests/game/game_test_support.h"
#include "tests/net/qt_test_support.h"

namespace quill::client {
namespace {

using testsupport::dataFolder;
using testsupport::press;

std::vector<std::string> textsOf(GameWorldRoot& root) {
  root.updateTree(1.0 / 60);
  engine::RecordingCanvas canvas;
  root.renderTree(canvas);
  std::vector<std::string> texts;
  for (const auto& c : canvas.commands()) {
    if (c.op == engine::RecordingCanvas::Op::drawText) texts.push_back(c.text);
  }
  return texts;
}

bool shows(const std::vector<std::string>& texts, const std::string& needle) {
  return std::any_of(texts.begin(), texts.end(),
                     [&](const std::string& t) { return t.find(needle) != std::string::npos; });
}

// Where the pictures go: QUILL_PANEL_SHOTS when set (to look at them), else
// a folder of the test's own.
struct Shots {
  testing::TempDir temp{"panel-shots"};
  std::filesystem::path dir() const {
    const char* wanted = std::getenv("QUILL_PANEL_SHOTS");
    return wanted != nullptr && *wanted ? std::filesystem::path(wanted) : temp.path();
  }
};

class CharacterPanelScreen : public ::testing::Test {
 protected:
  // The toolkit's fonts and images, as the game has them: the pictures show real text.
  static void SetUpTestSuite() { engine::installQtEngineServices(dataFolder()); }
  void SetUp() override {
    solo = std::make_shared<SoloWorld>(dataFolder());
    solo->enterStartFloor();
    sim::HeadlessActor* hero = solo->world().actorState(kLocalActorId);
    ASSERT_NE(hero, nullptr);
    tree = &sim::SkillTrees::all().front();
    hero->hunterClassId = tree->classId;
    hero->experience = sim::characterExperienceForLevel(12);
    hero->gold = 123456;
    CharacterSave save = CharacterSave::createNew(
        "Mira", sim::OutfitWardrobe::starterAppearance(sim::CharacterSex::male), {}, sim::Timestamp{});
    session.start(save, [](std::optional<std::string>) {});
    root = std::make_shared<GameWorldRoot>(solo, WorldRootHooks{.saveNow = [this] {
                                             ++saves;
                                             session.persist(*solo->hero());
                                           }});
    root->onGameResize({1280, 720});
    (void)root->load();
    root->mount();
  }

  QImage picture(const std::string& name) {
    const QImage image = engine::testing::paintedFrame(*root, QSize(1280, 720), Qt::black);
    const std::filesystem::path file = shots.dir() / ("character-" + name + ".png");
    EXPECT_TRUE(image.save(QString::fromStdString(file.string()))) << file;
    EXPECT_GT(std::filesystem::file_size(file), 1000u) << file;
    return image;
  }

  MemoryPreferences prefs;
  MemorySecureStorage secure;
  HotbarLocalStore hotbars{prefs};
  ServerPlaySession serverPlay;
  SaveRepository repo{prefs, secure, &hotbars};
  SaveSession session{repo, hotbars, serverPlay};
  std::shared_ptr<SoloWorld> solo;
  std::shared_ptr<GameWorldRoot> root;
  const sim::SkillTree* tree = nullptr;
  int saves = 0;
  Shots shots;
};

// A point on the node that teaches a spell puts the spell on the bar, as a
// level that opens one does; a node taken before the spell's level puts it
// there when the level comes.
TEST_F(CharacterPanelScreen, ASpellASkillNodeTeachesGoesToTheHotbarWhenItOpens) {
  sim::HeadlessActor* hero = solo->world().actorState(kLocalActorId);
  const sim::SkillTree* axeman = sim::SkillTrees::forClassId("axeman");
  ASSERT_NE(axeman, nullptr);
  // The nodes from a root down to the leap node, leap last.
  std::vector<std::string> chain{"leap"};
  while (true) {
    const sim::SkillNode* n = axeman->node(chain.back());
    ASSERT_NE(n, nullptr) << chain.back();
    if (n->hangsFrom.empty()) break;
    chain.push_back(n->hangsFrom.front());
  }
  std::reverse(chain.begin(), chain.end());
  const auto onBar = [&](std::int64_t spell) {
    return std::find(hero->hotbarItemIds.begin(), hero->hotbarItemIds.end(), std::optional<std::int64_t>(spell)) !=
           hero->hotbarItemIds.end();
  };
  const auto frames = [&] {
    for (int i = 0; i < 5; ++i) root->update(1.0 / 60);
  };
  struct Case {
    std::int64_t level;
    bool onBarAfterThePoint;
  };
  for (const Case c : {Case{60, true}, Case{11, false}}) {
    SCOPED_TRACE(c.level);
    hero->hunterClassId = "axeman";
    hero->experience = sim::characterExperienceForLevel(c.level);
    sim::SkillPointMap before;
    for (std::size_t i = 0; i + 1 < chain.size(); ++i) before.insert_or_assign(chain[i], 1);
    hero->skillPoints = sim::SkillAllocation(before);
    hero->hotbarItemIds.assign(10, std::nullopt);
    frames();
    ASSERT_FALSE(onBar(9049));
    spellUnlockState().clear();
    ASSERT_TRUE(root->skillTree().allocate("leap"));
    frames();
    ASSERT_EQ(hero->skillPoints.pointsOf("leap"), 1) << "the world took the point";
    EXPECT_EQ(onBar(9049), c.onBarAfterThePoint);
    const auto& told = spellUnlockState().queue();
    EXPECT_EQ(std::any_of(told.begin(), told.end(), [](const sim::SpellDef& s) { return s.id == 9049; }),
              c.onBarAfterThePoint)
        << "a spell the node opens is announced as it opens, one still waiting for its level is not";
    if (c.onBarAfterThePoint) continue;
    // Level 12 opens the leap its node already taught.
    const std::int64_t gained = sim::characterExperienceForLevel(12) - hero->experience;
    hero->experience += gained;
    root->bridge().applyEvents(
        {sim::ExperienceGrantedEvent{.actorId = "local", .baseExperience = gained, .gainedExperience = gained}});
    frames();
    EXPECT_TRUE(onBar(9049));
  }
}

TEST_F(CharacterPanelScreen, CShowsEveryTabAndTwoTapsOnANodeSpendAPointThatTheSaveKeeps) {
  EXPECT_FALSE(root->characterPanel().isOpen());
  EXPECT_EQ(root->onKeyEvent(press(engine::LogicalKey::keyC), {}), engine::KeyEventResult::handled);
  ASSERT_TRUE(root->characterPanel().isOpen());

  struct TabCase {
    engine::LogicalKey key;
    CharacterPanelTab tab;
    const char* shown;
  };
  const std::vector<TabCase> tabs{
      {engine::LogicalKey::digit1, CharacterPanelTab::stats, "Level 12"},
      {engine::LogicalKey::digit2, CharacterPanelTab::skills, "2 points to spend"},
      {engine::LogicalKey::digit3, CharacterPanelTab::rites, "RITES YOU KNOW"},
      {engine::LogicalKey::digit4, CharacterPanelTab::skins, "SKINS UNLOCKED"},
      {engine::LogicalKey::digit5, CharacterPanelTab::appearance, "Reset all colors"},
      {engine::LogicalKey::digit6, CharacterPanelTab::story,
       "Three paths, one ending: walk any one of them to the Quill Gate."},
  };
  for (const TabCase& c : tabs) {
    (void)root->onKeyEvent(press(c.key), {});
    EXPECT_EQ(root->characterPanel().tab(), c.tab);
    const QImage image = picture(characterTabName(c.tab));
    const auto texts = textsOf(*root);
    EXPECT_TRUE(shows(texts, c.shown)) << characterTabName(c.tab);
    EXPECT_TRUE(shows(texts, "Character"));
    // The frame's header stands in the middle of the window, over the dimmed world.
    const engine::Rect frame = root->characterPanelView().frameBox();
    EXPECT_EQ(image.pixelColor(static_cast<int>(frame.left + 4), static_cast<int>(frame.top + 4)).rgb() & 0xFFFFFF,
              0x1E1713u)
        << characterTabName(c.tab);
  }

  // Two taps on the node the tree starts from, within the double-tap interval, learn it.
  (void)root->onKeyEvent(press(engine::LogicalKey::digit2), {});
  (void)textsOf(*root);
  // Where the tree starts: the first node that hangs from nothing.
  const std::string rootId = std::find_if(tree->nodes.begin(), tree->nodes.end(), [](const sim::SkillNode& n) {
                               return n.hangsFrom.empty();
                             })->id;
  const auto& hits = root->characterPanelView().hits();
  const auto node = std::find_if(hits.begin(), hits.end(),
                                 [&](const PanelHit& h) { return h.kind == PanelHit::Kind::node && h.id == rootId; });
  ASSERT_NE(node, hits.end());
  const engine::Vector2 centre((node->box.left + node->box.right) / 2, node->box.top + 32);
  root->characterPanelView().tapAt(centre);
  root->update(0.1);
  root->characterPanelView().tapAt(centre);
  EXPECT_EQ(solo->hero()->skillPoints.pointsOf(rootId), 1);
  EXPECT_EQ(root->skillTree().learnCount(), 1);
  EXPECT_EQ(root->skillTree().selectedNodeId(), rootId);
  EXPECT_GE(saves, 1);
  picture("skills-learned");
  const auto texts = textsOf(*root);
  EXPECT_TRUE(shows(texts, "1 point to spend"));
  EXPECT_TRUE(shows(texts, "Add a point") || shows(texts, "Mastered."));

  // Escape closes, and C again opens on the Stats tab.
  (void)root->onKeyEvent(press(engine::LogicalKey::escape), {});
  EXPECT_FALSE(root->characterPanel().isOpen());
  (void)root->onKeyEvent(press(engine::LogicalKey::keyC), {});
  EXPECT_EQ(root->characterPanel().tab(), CharacterPanelTab::stats);

  // The save the spend wrote, read back by a new store, gives the point again.
  SaveRepository reopened(prefs, secure, &hotbars);
  std::optional<SaveListing> listing;
  reopened.listSaves([&](std::optional<SaveListing> l, SaveError) { listing = std::move(l); });
  ASSERT_TRUE(listing && listing->saves.size() == 1);
  auto again = std::make_shared<SoloWorld>(dataFolder());
  again->enterStartFloor();
  sim::HeadlessActor* restored = again->world().actorState(kLocalActorId);
  ASSERT_NE(restored, nullptr);
  applyToCharacter(listing->saves.front(), *restored);
  EXPECT_EQ(restored->skillPoints.pointsOf(rootId), 1);
  EXPECT_EQ(restored->hunterClassId, tree->classId);
}

TEST_F(CharacterPanelScreen, TheSkinsTabsChipsAndTilesChooseAClassAndALookAndAnUnlockLightsItsTile) {
  (void)root->onKeyEvent(press(engine::LogicalKey::keyC), {});
  (void)root->onKeyEvent(press(engine::LogicalKey::digit4), {});
  ASSERT_EQ(root->characterPanel().tab(), CharacterPanelTab::skins);
  (void)textsOf(*root);
  const auto findHit = [&](PanelHit::Kind kind, const std::function<bool(const PanelHit&)>& pick = {}) {
    const auto& hits = root->characterPanelView().hits();
    const auto it =
        std::find_if(hits.begin(), hits.end(), [&](const PanelHit& h) { return h.kind == kind && (!pick || pick(h)); });
    return it == hits.end() ? std::optional<PanelHit>() : std::optional<PanelHit>(*it);
  };
  const auto tap = [&](const PanelHit& h) {
    root->characterPanelView().tapAt({(h.box.left + h.box.right) / 2, (h.box.top + h.box.bottom) / 2});
    (void)textsOf(*root);
  };
  // Another class's chip, then the second look of its first tier.
  const std::optional<PanelHit> chip = findHit(PanelHit::Kind::skinClass);
  ASSERT_TRUE(chip.has_value()) << "every class but the chosen one takes a tap";
  tap(*chip);
  EXPECT_EQ(root->characterPanel().skinsChoice().selectedClass, std::optional<std::string>(chip->id));
  const std::optional<PanelHit> tile =
      findHit(PanelHit::Kind::skinTile, [](const PanelHit& h) { return h.index == 1; });
  ASSERT_TRUE(tile.has_value()) << chip->id << " has a look to unlock";
  tap(*tile);
  ASSERT_TRUE(root->characterPanel().skinsChoice().selectedSkin.has_value());
  auto texts = textsOf(*root);
  EXPECT_TRUE(shows(texts, "Locked. Unlock chance: ")) << "the card of a look still locked";
  picture("skins-locked-look");
  // A boss unlocks it while the tab is open: the card says so at once.
  const sim::ForgeSkinLine* line = sim::ForgeSkins::lineByKey(tile->id);
  ASSERT_NE(line, nullptr);
  solo->world().actorState(kLocalActorId)->forgeSkins.insert(line->skinKeyOf(line->itemIds[1]));
  texts = textsOf(*root);
  EXPECT_TRUE(shows(texts, "Unlocked. Pick it in the Holy Forge crucible."));
  EXPECT_TRUE(shows(texts, "SKINS UNLOCKED  1 / "));
  EXPECT_EQ(root->characterPanel().skinsChoice().selectedClass, std::optional<std::string>(chip->id));
  picture("skins-unlocked-look");
}

TEST_F(CharacterPanelScreen, ASkinTileIsItsLookOnItsTiersSheetAndThePointerOverItReadsTheLooksName) {
  // The pack's tile set, as a world shown on screen installs it.
  const auto bundle = std::make_shared<engine::FolderAssetBundle>(dataFolder());
  engine::Images images("assets/images/", bundle, std::make_shared<engine::QtImageDecoder>());
  const std::shared_ptr<const TileSet> tiles = TileSet::load(
      images, 2001, 2002, [bundle](const std::string& path) { return bundle->load("assets/images/" + path); });
  ASSERT_NE(tiles, nullptr);
  HeldItemArt::install(tiles);
  struct Uninstall {
    const TileSet* set;
    ~Uninstall() { HeldItemArt::uninstall(set); }
  } const uninstall{tiles.get()};
  // What each line's default look is drawn from at the line's own tier.
  const auto sheetImage = [&](const sim::ForgeSkinLine& line) -> const engine::Image* {
    const sim::ItemData* def = sim::ItemImport::byId(line.itemIds.front());
    if (def == nullptr) return nullptr;
    const auto tier = static_cast<int>(sim::GearTiers::tierOfGroup(line.group));
    if (def->usesWeaponSheet()) {
      const auto cell = tiles->weapons.tileSprite(static_cast<int>(*def->resolvedWeaponSheetCol()), tier,
                                                  static_cast<int>(*def->resolvedWeaponSheetRow()));
      return cell != nullptr ? cell->image().get() : nullptr;
    }
    if (const std::optional<sim::GearSpriteCell> c = def->armorSpriteAt(tier)) {
      const auto cell = tiles->armor.cellSprite(c->sheet, static_cast<int>(c->column), static_cast<int>(c->row),
                                                static_cast<int>(c->cellSize));
      return cell != nullptr ? cell->image().get() : nullptr;
    }
    return nullptr;
  };
  struct Case {
    const char* what;
    std::function<bool(const sim::ItemData&)> pick;
    // Whether some class has such looks in two tiers (each weapon class has one).
    bool tiers;
  };
  const std::vector<Case> cases{
      {"a sheet weapon", [](const sim::ItemData& d) { return d.usesWeaponSheet(); }, false},
      {"a body piece", [](const sim::ItemData& d) { return !d.usesWeaponSheet() && d.usesArmorSheet(); }, true},
  };
  for (const Case& c : cases) {
    // The lowest and the highest tier of the first class with two tiers of
    // such looks, else the first line of such looks.
    std::map<std::string, std::vector<const sim::ForgeSkinLine*>> byClass;
    std::vector<const sim::ForgeSkinLine*> lines;
    const sim::ForgeSkinLine* single = nullptr;
    for (const sim::ForgeSkinLine& line : sim::ForgeSkins::lines()) {
      const sim::ItemData* def = sim::ItemImport::byId(line.itemIds.front());
      if (def == nullptr || !c.pick(*def)) continue;
      if (single == nullptr) single = &line;
      std::vector<const sim::ForgeSkinLine*>& same = byClass[line.classKey()];
      same.push_back(&line);
      if (same.size() >= 2 && (lines.empty() || lines.front()->classKey() == line.classKey())) lines = same;
    }
    ASSERT_NE(single, nullptr) << c.what;
    if (c.tiers) {
      ASSERT_GE(lines.size(), 2u) << c.what;
    } else if (lines.empty()) {
      lines = {single};
    }
    for (const sim::ForgeSkinLine* line : {lines.front(), lines.back()}) {
      const SkinsView view = skinsViewOf({}, ForgeSkinsChoice{.selectedClass = line->classKey()});
      const auto row = std::find_if(view.rows.begin(), view.rows.end(),
                                    [&](const SkinRowView& r) { return r.lineKey == line->key(); });
      ASSERT_NE(row, view.rows.end()) << line->key();
      const engine::Image* expected = sheetImage(*line);
      ASSERT_NE(expected, nullptr) << c.what << " " << line->key();
      const ItemGroundArt art = skinTileArt(row->tiles.front());
      EXPECT_EQ(art.image, expected) << c.what << " " << line->key();
      EXPECT_GT(art.sourceRect.width(), 0) << line->key();
    }
    if (c.tiers) {
      EXPECT_NE(sheetImage(*lines.front()), sheetImage(*lines.back()))
          << c.what << ": each tier has a sheet of its own";
    }
  }

  // In the panel: the first class's first tile is drawn from that picture,
  // and each tile tells the pointer the name of its look.
  (void)root->onKeyEvent(press(engine::LogicalKey::keyC), {});
  (void)root->onKeyEvent(press(engine::LogicalKey::digit4), {});
  root->updateTree(1.0 / 60);
  engine::RecordingCanvas canvas;
  root->renderTree(canvas);
  const sim::ForgeSkinLine& first = sim::ForgeSkins::lines().front();
  if (const engine::Image* expected = sheetImage(first)) {
    EXPECT_TRUE(std::any_of(canvas.commands().begin(), canvas.commands().end(), [&](const auto& cmd) {
      return cmd.op == engine::RecordingCanvas::Op::drawImageRect && cmd.image == expected;
    })) << first.key();
  }
  // Each tile names its own look wherever the page is scrolled, also when
  // the tiles below the page's edge are cut away.
  const auto tellsEachTilesLook = [&](const std::string& where) {
    std::size_t told = 0;
    for (const PanelHit& h : root->characterPanelView().hits()) {
      if (h.kind != PanelHit::Kind::skinTile) continue;
      const sim::ForgeSkinLine* line = sim::ForgeSkins::lineByKey(h.id);
      ASSERT_NE(line, nullptr) << h.id;
      const std::string name = ForgeCraftingUi::itemName(line->itemIds.at(static_cast<std::size_t>(h.index)));
      ASSERT_FALSE(name.empty());
      EXPECT_EQ(
          root->characterPanelView().tooltipAt({(h.box.left + h.box.right) / 2, (h.box.top + h.box.bottom) / 2}),
          L10n::render(QString::fromStdString(name)).toStdString())
          << where << ": " << h.id << " " << h.index;
      ++told;
    }
    EXPECT_GE(told, 2u) << where << ": the tab shows the first class's tiles";
  };
  tellsEachTilesLook("at the top");
  const double extent = root->characterPanel().pageMaxScroll();
  for (const double at : {extent / 2, extent}) {
    root->characterPanel().scrollPageBy(at - root->characterPanel().pageScroll());
    root->updateTree(1.0 / 60);
    engine::RecordingCanvas scrolled;
    root->renderTree(scrolled);
    tellsEachTilesLook("scrolled to " + std::to_string(at));
  }
  root->characterPanel().scrollPageBy(-root->characterPanel().pageScroll());
  root->updateTree(1.0 / 60);
  engine::RecordingCanvas back;
  root->renderTree(back);
  // Nothing is said over the backdrop, nor once the panel is shut.
  EXPECT_EQ(root->characterPanelView().tooltipAt({2, 2}), "");
  const PanelHit tile =
      *std::find_if(root->characterPanelView().hits().begin(), root->characterPanelView().hits().end(),
                    [](const PanelHit& h) { return h.kind == PanelHit::Kind::skinTile; });
  (void)root->onKeyEvent(press(engine::LogicalKey::escape), {});
  EXPECT_EQ(root->characterPanelView().tooltipAt(
                {(tile.box.left + tile.box.right) / 2, (tile.box.top + tile.box.bottom) / 2}),
            "");
}

// Letters typed into the rites filter are the filter's: the walking keys
// among them leave the hero where it stands, held for as long as a player
// holds a key; with the panel closed the same key held walks.
TEST_F(CharacterPanelScreen, WalkingLettersTypedIntoTheRitesFilterLeaveTheHeroStanding) {
  sim::HeadlessActor* hero = solo->world().actorState(kLocalActorId);
  hero->forgeCodex.insert(sim::ForgeCrafting::passiveRecipeIds().front());
  const auto hold = [&](engine::LogicalKey key, int frames) {
    engine::KeySet held{key};
    root->setHeldKeys(&held);
    for (int frame = 0; frame < frames; ++frame) root->update(1.0 / 60);
    root->setHeldKeys(nullptr);
  };
  const std::pair<std::int64_t, std::int64_t> start{hero->tileX(), hero->tileY()};
  (void)root->onKeyEvent(press(engine::LogicalKey::keyC), {});
  (void)root->onKeyEvent(press(engine::LogicalKey::digit3), {});
  ASSERT_EQ(root->characterPanel().tab(), CharacterPanelTab::rites);
  std::string typed;
  for (const auto& [key, letter] : {std::pair{engine::LogicalKey::keyW, "w"}, std::pair{engine::LogicalKey::keyA, "a"},
                                    std::pair{engine::LogicalKey::keyS, "s"}, std::pair{engine::LogicalKey::keyD, "d"}}) {
    SCOPED_TRACE(letter);
    engine::KeySet held{key};
    (void)root->onKeyEvent(engine::KeyEvent{engine::KeyEventType::down, key, letter}, held);
    hold(key, 90);
    (void)root->onKeyEvent(engine::KeyEvent{engine::KeyEventType::up, key, {}}, {});
    typed += letter;
    EXPECT_EQ(root->characterPanel().riteFilter(), typed);
    EXPECT_EQ(std::pair(hero->tileX(), hero->tileY()), start) << "a letter of the filter walked the hero";
  }
  // Escape empties the filter, a second closes the panel; then A walks.
  (void)root->onKeyEvent(press(engine::LogicalKey::escape), {});
  (void)root->onKeyEvent(press(engine::LogicalKey::escape), {});
  ASSERT_FALSE(root->characterPanel().isOpen());
  hold(engine::LogicalKey::keyA, 90);
  EXPECT_NE(std::pair(hero->tileX(), hero->tileY()), start);
}

// Typed into, the rites filter shows its clear cross, which says what it does;
// a digit typed there is a letter of the filter, not another tab.
// Each tab names the pieces a tool looks for, each where it is drawn.
TEST_F(CharacterPanelScreen, EachTabNamesThePiecesItShows) {
  sim::HeadlessActor* hero = solo->world().actorState(kLocalActorId);
  const std::vector<std::int64_t> rites = sim::ForgeCrafting::passiveRecipeIds();
  for (const std::int64_t id : rites) hero->forgeCodex.insert(id);
  const std::string rootId = std::find_if(tree->nodes.begin(), tree->nodes.end(), [](const sim::SkillNode& n) {
                               return n.hangsFrom.empty();
                             })->id;
  const auto named = [&] {
    root->updateTree(1.0 / 60);
    engine::RecordingCanvas canvas;
    root->renderTree(canvas);
    std::map<std::string, engine::Rect> out;
    for (const auto& [key, box] : root->characterPanelView().namedBoxes()) out.emplace(key, box);
    return out;
  };
  const auto hitOf = [&](PanelHit::Kind kind, const std::string& id) -> std::optional<engine::Rect> {
    for (const PanelHit& h : root->characterPanelView().hits()) {
      if (h.kind == kind && (id.empty() || h.id == id)) return h.box;
    }
    return std::nullopt;
  };
  struct Case {
    const char* what;
    std::function<void()> act;
    std::vector<std::string> names;
    std::vector<std::string> absent;
  };
  (void)root->onKeyEvent(press(engine::LogicalKey::keyC), {});
  ASSERT_GT(root->characterPanel().unspentPoints(), 0);
  const Case cases[] = {
      {"the stats tab with points to spend",
       [&] { (void)root->onKeyEvent(press(engine::LogicalKey::digit1), {}); },
       {"character-tab-skills-glow", "skill-points-glow"},
       {"skills-scroll"}},
      {"the skill tree",
       [&] { (void)root->onKeyEvent(press(engine::LogicalKey::digit2), {}); },
       {"skills-scroll", "skill-node-" + rootId},
       {"skill-detail-card"}},
      {"a node's card",
       [&] {
         (void)named();
         const auto node = hitOf(PanelHit::Kind::node, rootId);
         ASSERT_TRUE(node.has_value());
         root->characterPanelView().tapAt({(node->left + node->right) / 2, node->top + 32});
         // A lone tap is told from a double tap once the double-tap time has passed.
         root->update(0.5);
       },
       {"skill-detail-card", "skill-detail-close"},
       {}},
      {"the rites",
       [&] { (void)root->onKeyEvent(press(engine::LogicalKey::digit3), {}); },
       {"character-rites-list"},
       {"character-rites-filter-clear", "skills-scroll"}},
      {"the rites filtered",
       [&] {
         (void)root->onKeyEvent(engine::KeyEvent{engine::KeyEventType::down, engine::LogicalKey::digit2, "2"}, {});
       },
       {"character-rites-list", "character-rites-filter-clear"},
       {}},
      {"the skins",
       [&] { (void)root->onKeyEvent(press(engine::LogicalKey::digit4), {}); },
       {"character-skins-list"},
       {"character-rites-list"}},
      {"the appearance",
       [&] { (void)root->onKeyEvent(press(engine::LogicalKey::digit5), {}); },
       {"appearance-preview"},
       {"character-skins-list"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.act();
    const std::map<std::string, engine::Rect> shown = named();
    for (const std::string& name : c.names) EXPECT_TRUE(shown.contains(name)) << name;
    for (const std::string& name : c.absent) EXPECT_FALSE(shown.contains(name)) << name;
  }
  // Pieces named by what they hold: the filter's clear cross where its tap
  // empties the filter, a rite by its id, a skin tile by its line and rank.
  (void)root->onKeyEvent(press(engine::LogicalKey::digit3), {});
  (void)root->onKeyEvent(engine::KeyEvent{engine::KeyEventType::down, engine::LogicalKey::digit2, "2"}, {});
  ASSERT_EQ(root->characterPanel().riteFilter(), "2");
  std::map<std::string, engine::Rect> shown = named();
  ASSERT_TRUE(shown.contains("character-rites-filter-clear"));
  const engine::Rect cross = shown.at("character-rites-filter-clear");
  root->characterPanelView().tapAt({(cross.left + cross.right) / 2, (cross.top + cross.bottom) / 2});
  EXPECT_EQ(root->characterPanel().riteFilter(), "");
  shown = named();
  EXPECT_FALSE(shown.contains("character-rites-filter-clear"));
  EXPECT_TRUE(std::any_of(rites.begin(), rites.end(),
                          [&](std::int64_t id) { return shown.contains("character-rite-" + std::to_string(id)); }));
  (void)root->onKeyEvent(press(engine::LogicalKey::digit4), {});
  shown = named();
  bool anyTile = false;
  for (const PanelHit& h : root->characterPanelView().hits()) {
    if (h.kind != PanelHit::Kind::skinTile) continue;
    anyTile = true;
    const std::string key = "character-skin-" + h.id + "-" + std::to_string(h.index);
    ASSERT_TRUE(shown.contains(key)) << key;
    EXPECT_EQ(shown.at(key), h.box);
  }
  EXPECT_TRUE(anyTile);
}

TEST_F(CharacterPanelScreen, TheRiteFiltersClearCrossSaysWhatItDoes) {
  sim::HeadlessActor* hero = solo->world().actorState(kLocalActorId);
  for (const std::int64_t id : sim::ForgeCrafting::passiveRecipeIds()) hero->forgeCodex.insert(id);
  (void)root->onKeyEvent(press(engine::LogicalKey::keyC), {});
  (void)root->onKeyEvent(press(engine::LogicalKey::digit3), {});
  ASSERT_EQ(root->characterPanel().tab(), CharacterPanelTab::rites);
  (void)root->onKeyEvent(engine::KeyEvent{engine::KeyEventType::down, engine::LogicalKey::digit2, "2"}, {});
  EXPECT_EQ(root->characterPanel().tab(), CharacterPanelTab::rites);
  EXPECT_EQ(root->characterPanel().riteFilter(), "2");
  root->updateTree(1.0 / 60);
  engine::RecordingCanvas canvas;
  root->renderTree(canvas);
  const auto& hits = root->characterPanelView().hits();
  const auto clear = std::find_if(hits.begin(), hits.end(),
                                  [](const PanelHit& h) { return h.kind == PanelHit::Kind::riteFilterClear; });
  ASSERT_NE(clear, hits.end());
  EXPECT_EQ(root->characterPanelView().tooltipAt(
                {(clear->box.left + clear->box.right) / 2, (clear->box.top + clear->box.bottom) / 2}),
            "Clear filter");
}

// The Rites tab's count line is set in the list's heading style, the one its
// category headings are set in.
TEST_F(CharacterPanelScreen, TheRitesCountIsSetAsTheCategoryHeadingsAre) {
  sim::HeadlessActor* hero = solo->world().actorState(kLocalActorId);
  for (const std::int64_t id : sim::ForgeCrafting::passiveRecipeIds()) hero->forgeCodex.insert(id);
  testing::LaidTextStylesScope styles;
  (void)root->onKeyEvent(press(engine::LogicalKey::keyC), {});
  (void)root->onKeyEvent(press(engine::LogicalKey::digit3), {});
  ASSERT_EQ(root->characterPanel().tab(), CharacterPanelTab::rites);
  root->updateTree(1.0 / 60);
  engine::RecordingCanvas canvas;
  root->characterPanelView().renderTree(canvas);
  std::optional<engine::TextStyle> count;
  std::vector<engine::TextStyle> headings;
  for (const auto& [text, style] : styles.laid()) {
    if (text.starts_with("RITES YOU KNOW")) count = style;
    // "OFFENSIVE RITES · weapons" and the rest, their dot as the face draws it.
    if (text.find(" RITES ") != std::string::npos && !text.starts_with("RITES YOU KNOW")) headings.push_back(style);
  }
  ASSERT_TRUE(count.has_value());
  ASSERT_FALSE(headings.empty());
  for (const engine::TextStyle& h : headings) {
    EXPECT_EQ(count->fontSize, h.fontSize);
    EXPECT_EQ(count->fontWeight, h.fontWeight);
    EXPECT_EQ(count->color, h.color);
  }
}

// The Stats tab says how far the chronicle has come and opens it: the panel
// steps aside for the chronicle.
TEST_F(CharacterPanelScreen, TheStatsTabsChronicleButtonCountsChaptersAndOpensTheChronicle) {
  (void)root->onKeyEvent(press(engine::LogicalKey::keyC), {});
  ASSERT_EQ(root->characterPanel().tab(), CharacterPanelTab::stats);
  root->updateTree(1.0 / 60);
  engine::RecordingCanvas canvas;
  root->renderTree(canvas);
  const sim::HeadlessActor* hero = solo->hero();
  const sim::ChronicleModel model =
      sim::Chronicle::build(sim::ChronicleContext{.flag = [hero](std::string_view f) { return hero->storyFlag(f); },
                                                  .questLog = &hero->questLog,
                                                  .level = hero->level()});
  std::int64_t total = model.quill.total;
  for (const sim::ChronicleArc& arc : model.lands) total += arc.total;
  ASSERT_GT(total, 0);
  // As drawn: the small interface font's stand-in for the middle dot.
  const std::string label =
      GameUiTheme::sanitizeDisplayText("Chronicle  \u00B7  0 / " + std::to_string(total) + " chapters");
  EXPECT_TRUE(std::any_of(canvas.commands().begin(), canvas.commands().end(), [&](const auto& c) {
    return c.op == engine::RecordingCanvas::Op::drawText && c.text == label;
  })) << label;
  const auto& hits = root->characterPanelView().hits();
  const auto button =
      std::find_if(hits.begin(), hits.end(), [](const PanelHit& h) { return h.kind == PanelHit::Kind::chronicle; });
  ASSERT_NE(button, hits.end());
  ASSERT_FALSE(root->chronicle().isOpen());
  root->characterPanelView().tapAt(
      {(button->box.left + button->box.right) / 2, (button->box.top + button->box.bottom) / 2});
  EXPECT_FALSE(root->characterPanel().isOpen());
  EXPECT_TRUE(root->chronicle().isOpen());
}

TEST_F(CharacterPanelScreen, OnlyTheChosenTabsNameIsBoldAndALeftTabLosesItsBold) {
  (void)root->onKeyEvent(press(engine::LogicalKey::keyC), {});
  ASSERT_TRUE(root->characterPanel().isOpen());
  // The width each tab's name is drawn at, in the frame drawn now.
  const auto widths = [&] {
    root->updateTree(1.0 / 60);
    engine::RecordingCanvas canvas;
    root->renderTree(canvas);
    std::map<std::string, double> out;
    for (const auto& c : canvas.commands()) {
      const bool tabName = c.text == "Stats" || c.text == "Skills" || c.text == "Rites" || c.text == "Skins" ||
                           c.text == "Appearance" || c.text == "Story";
      if (c.op == engine::RecordingCanvas::Op::drawText && tabName) out[c.text] = c.rect.width();
    }
    return out;
  };
  struct Case {
    engine::LogicalKey key;
    const char* chosen;
  };
  const std::vector<Case> cases{{engine::LogicalKey::digit1, "Stats"},
                                {engine::LogicalKey::digit2, "Skills"},
                                {engine::LogicalKey::digit3, "Rites"},
                                {engine::LogicalKey::digit1, "Stats"}};
  // Every name drawn plain first, with a tab chosen that none of the cases chose.
  (void)root->onKeyEvent(press(engine::LogicalKey::digit6), {});
  std::map<std::string, double> plain = widths();
  for (const Case& c : cases) {
    (void)root->onKeyEvent(press(c.key), {});
    const std::map<std::string, double> shown = widths();
    for (const auto& [name, width] : plain) {
      if (name == "Story" || !shown.contains(name)) continue;
      if (name == c.chosen) {
        EXPECT_GT(shown.at(name), width) << name << " chosen is bold";
      } else {
        EXPECT_DOUBLE_EQ(shown.at(name), width) << name << " with " << c.chosen << " chosen";
      }
    }
  }
  EXPECT_TRUE(plain.contains("Stats") && plain.contains("Skills") && plain.contains("Rites"));
}

// Points to spend make the Skills tab glow around itself while another tab is
// chosen: the halo reaches out past the tab's edge, and the tab keeps the
// fill of a tab not chosen, so the two never look chosen at once.
TEST_F(CharacterPanelScreen, TheSkillsTabGlowsPastItsEdgeAndKeepsTheLookOfATabNotChosen) {
  (void)root->onKeyEvent(press(engine::LogicalKey::keyC), {});
  ASSERT_TRUE(root->characterPanel().isOpen());
  ASSERT_EQ(root->characterPanel().tab(), CharacterPanelTab::stats);
  ASSERT_GT(root->characterPanel().unspentPoints(), 0);
  const auto tabBox = [&](const char* name) {
    (void)textsOf(*root);
    for (const PanelHit& h : root->characterPanelView().hits()) {
      if (h.kind == PanelHit::Kind::tab && h.id == name) return h.box;
    }
    ADD_FAILURE() << "no tab " << name;
    return engine::Rect{};
  };
  const engine::Rect skills = tabBox("skills");
  const QImage glowing = picture("skills-glowing");
  // Level 4 gives no point to spend: the same window without the glow.
  solo->world().actorState(kLocalActorId)->experience = sim::characterExperienceForLevel(4);
  ASSERT_EQ(root->characterPanel().unspentPoints(), 0);
  const QImage plain = picture("skills-plain");
  ASSERT_EQ(tabBox("skills").left, skills.left);
  const auto at = [](const QImage& image, double x, double y) {
    return image.pixelColor(static_cast<int>(x), static_cast<int>(y));
  };
  const double middle = (skills.left + skills.right) / 2;
  // Two pixels above the tab, over the header: gold light that is not there without points.
  const QColor above = at(glowing, middle, skills.top - 2);
  const QColor aboveWithout = at(plain, middle, skills.top - 2);
  EXPECT_GE(above.red() - aboveWithout.red(), 8) << above.name().toStdString() << " over "
                                                 << aboveWithout.name().toStdString();
  EXPECT_GT(above.red(), above.blue()) << above.name().toStdString();
  // Inside its edge the tab keeps the fill of a tab not chosen.
  for (const double x : {skills.left + 8, middle - 30, skills.right - 8}) {
    SCOPED_TRACE(x);
    EXPECT_EQ(at(glowing, x, skills.top + 8).rgb() & 0xFFFFFF, 0x2A211Bu);
    EXPECT_EQ(at(plain, x, skills.top + 8).rgb() & 0xFFFFFF, 0x2A211Bu);
  }
}

// The tree scrolled under the "Unlearn skills at ..." line along its foot,
// and its nodes and labels were drawn through the words.
// The points pill is a pill: its fill and its rim are rounded outlines over
// its box, in gold with points to spend and dim without.
TEST_F(CharacterPanelScreen, TheSkillPointsPillHasRoundEnds) {
  sim::HeadlessActor* hero = solo->world().actorState(kLocalActorId);
  struct Case {
    std::int64_t level;
    std::uint32_t fill;
    std::uint32_t rim;
  };
  for (const Case& c : {Case{12, 0xFF3A2A12, 0xFFD4A84B}, Case{1, 0xFF2A211B, 0xFF6B5340}}) {
    hero->experience = sim::characterExperienceForLevel(c.level);
    (void)root->onKeyEvent(press(engine::LogicalKey::keyC), {});
    (void)root->onKeyEvent(press(engine::LogicalKey::digit2), {});
    root->updateTree(1.0 / 60);
    engine::RecordingCanvas canvas;
    root->renderTree(canvas);
    std::optional<engine::Rect> pill;
    for (const auto& [key, box] : root->characterPanelView().namedBoxes()) {
      if (key == "skill-points-available") pill = box;
    }
    ASSERT_TRUE(pill.has_value()) << c.level;
    const auto outlines = [&](std::uint32_t argb, engine::PaintingStyle style) {
      return std::any_of(canvas.commands().begin(), canvas.commands().end(), [&](const auto& cmd) {
        if (cmd.op != engine::RecordingCanvas::Op::drawPolygon || cmd.points.size() < 8) return false;
        if (cmd.paint.style != style || cmd.paint.color.toArgb32() != argb) return false;
        double l = 1e9, t = 1e9, r = -1e9, b = -1e9;
        for (const engine::Vector2& p : cmd.points) {
          l = std::min<double>(l, p.x), t = std::min<double>(t, p.y), r = std::max<double>(r, p.x), b = std::max<double>(b, p.y);
        }
        return std::abs(l - pill->left) < 0.01 && std::abs(r - pill->right) < 0.01 && std::abs(t - pill->top) < 0.01 &&
               std::abs(b - pill->bottom) < 0.01;
      });
    };
    EXPECT_TRUE(outlines(c.fill, engine::PaintingStyle::fill)) << c.level;
    EXPECT_TRUE(outlines(c.rim, engine::PaintingStyle::stroke)) << c.level;
    (void)root->onKeyEvent(press(engine::LogicalKey::keyC), {});
  }
}

// The first hit on a training doll opens the sheet with the proficiency card
// in its spotlight: a gold up arrow under the bar, drawn in a dark rim so it
// stands apart from the gold bar it points at.
TEST_F(CharacterPanelScreen, TheDollLessonsArrowIsGoldInADarkRim) {
  sim::HeadlessActor* hero = solo->world().actorState(kLocalActorId);
  hero->storyFlags.insert_or_assign(sim::DollTutorial::kStartedFlag, true);
  hero->storyFlags.insert_or_assign(sim::DollTutorial::kHitFlag, true);
  for (int i = 0; i < 10 && !root->characterPanel().isOpen(); ++i) root->update(1.0 / 60);
  root->updateTree(1.0 / 60);
  ASSERT_TRUE(dollTutorialState().spotlightActive());
  ASSERT_TRUE(root->characterPanel().isOpen());
  engine::RecordingCanvas canvas;
  root->renderTree(canvas);
  const auto arrows = [&](std::uint32_t argb, engine::PaintingStyle style) {
    std::vector<std::vector<engine::Vector2>> found;
    for (const auto& cmd : canvas.commands()) {
      if (cmd.op != engine::RecordingCanvas::Op::drawPolygon || cmd.paint.style != style) continue;
      if (cmd.paint.color.toArgb32() != argb) continue;
      double l = 1e9, t = 1e9, r = -1e9, b = -1e9;
      for (const engine::Vector2& p : cmd.points) {
        l = std::min<double>(l, p.x), t = std::min<double>(t, p.y), r = std::max<double>(r, p.x),
        b = std::max<double>(b, p.y);
      }
      // The arrow's box is 22 by 20.
      if (std::abs(r - l - 22) < 0.5 && std::abs(b - t - 20) < 0.5) found.push_back(cmd.points);
    }
    return found;
  };
  const auto fills = arrows(0xFFFFC93C, engine::PaintingStyle::fill);
  const auto rims = arrows(0xFF2E1A05, engine::PaintingStyle::stroke);
  ASSERT_EQ(fills.size(), 1u);
  ASSERT_EQ(rims.size(), 1u);
  EXPECT_EQ(rims.front(), fills.front()) << "the rim goes round the arrow it outlines";
  for (const auto& cmd : canvas.commands()) {
    if (cmd.op == engine::RecordingCanvas::Op::drawPolygon && cmd.points == rims.front() &&
        cmd.paint.style == engine::PaintingStyle::stroke) {
      EXPECT_DOUBLE_EQ(cmd.paint.strokeWidth, 2);
    }
  }
  // Closing the sheet ends the lesson for the next test.
  (void)root->onKeyEvent(press(engine::LogicalKey::keyC), {});
  root->update(1.0 / 60);
  EXPECT_FALSE(dollTutorialState().spotlightActive());
}

// A skill's note is set in italics on its card, apart from the lines of what
// the skill does, which stay upright.
TEST_F(CharacterPanelScreen, ASkillsNoteIsSetInItalicsOnItsCard) {
  const sim::SkillNode* noted = nullptr;
  for (const sim::SkillNode& n : tree->nodes) {
    if (n.note && !n.note->empty()) {
      noted = &n;
      break;
    }
  }
  ASSERT_NE(noted, nullptr) << "the tree has no node with a note";
  (void)root->onKeyEvent(press(engine::LogicalKey::keyC), {});
  (void)root->onKeyEvent(press(engine::LogicalKey::digit2), {});
  root->skillTree().setSelectedNodeId(noted->id);
  testing::LaidTextStylesScope styles;
  root->updateTree(1.0 / 60);
  engine::RecordingCanvas canvas;
  root->characterPanelView().renderTree(canvas);
  // The note's first word begins one of the lines laid in italics; the title is upright.
  const std::string firstWord = noted->note->substr(0, noted->note->find(' '));
  bool italicNote = false;
  for (const auto& [text, style] : styles.laid()) {
    if (style.italic && style.fontSize == 10 && text.starts_with(firstWord)) italicNote = true;
    if (text == noted->title || text.starts_with("Each point: ") || text.starts_with("Level ")) {
      EXPECT_FALSE(style.italic) << text;
    }
  }
  EXPECT_TRUE(italicNote) << *noted->note;
}

// The shade over the tree's top edge shows at once on a tree just opened with
// more above, and fades in and out over 150 ms as the tree scrolls.
TEST_F(CharacterPanelScreen, TheMoreAboveShadeFadesOverAHundredAndFiftyMilliseconds) {
  (void)root->onKeyEvent(press(engine::LogicalKey::keyC), {});
  (void)root->onKeyEvent(press(engine::LogicalKey::digit2), {});
  const CharacterPanelState& panel = root->characterPanel();
  ASSERT_EQ(panel.tab(), CharacterPanelTab::skills);
  const auto frame = [&](double dt) {
    root->updateTree(dt);
    engine::RecordingCanvas canvas;
    root->renderTree(canvas);
  };
  frame(1.0 / 60);
  ASSERT_GT(panel.maxScroll(), 4) << "the tree must overflow its area";
  ASSERT_TRUE(panel.moreAbove());
  EXPECT_DOUBLE_EQ(panel.moreAboveShade(), 1);
  root->characterPanel().scrollBy(panel.maxScroll());
  ASSERT_FALSE(panel.moreAbove());
  EXPECT_DOUBLE_EQ(panel.moreAboveShade(), 1);
  frame(0.075);
  EXPECT_NEAR(panel.moreAboveShade(), 0.5, 1e-9);
  frame(0.1);
  EXPECT_DOUBLE_EQ(panel.moreAboveShade(), 0);
  root->characterPanel().scrollBy(-panel.maxScroll());
  frame(0.05);
  EXPECT_NEAR(panel.moreAboveShade(), 1.0 / 3, 1e-9);
  frame(0.2);
  EXPECT_DOUBLE_EQ(panel.moreAboveShade(), 1);
}

// The mouse wheel over the panel scrolls what a drag would: a notch toward
// the player shows more of a long page below, the other way back up; on the
// Skills tab it climbs the tree. Over the backdrop it is kept and does nothing.
TEST_F(CharacterPanelScreen, TheWheelScrollsThePageAndTheTreeUnderIt) {
  (void)root->onKeyEvent(press(engine::LogicalKey::keyC), {});
  CharacterPanelState& panel = root->characterPanel();
  CharacterPanelView& view = root->characterPanelView();
  const auto frame = [&] {
    root->updateTree(1.0 / 60);
    engine::RecordingCanvas canvas;
    root->renderTree(canvas);
  };
  constexpr double kNotch = 40;

  (void)root->onKeyEvent(press(engine::LogicalKey::digit4), {});
  ASSERT_EQ(panel.tab(), CharacterPanelTab::skins);
  frame();
  const engine::Rect box = view.frameBox();
  const engine::Vector2 middle((box.left + box.right) / 2, (box.top + box.bottom) / 2);
  ASSERT_GT(panel.pageMaxScroll(), kNotch) << "the skins page must be longer than its area";
  ASSERT_DOUBLE_EQ(panel.pageScroll(), 0);
  EXPECT_TRUE(view.wheel(middle, -kNotch));
  EXPECT_DOUBLE_EQ(panel.pageScroll(), kNotch) << "a notch toward the player shows what lies below";
  EXPECT_TRUE(view.wheel(middle, kNotch));
  EXPECT_DOUBLE_EQ(panel.pageScroll(), 0);
  EXPECT_TRUE(view.wheel(middle, kNotch));
  EXPECT_DOUBLE_EQ(panel.pageScroll(), 0) << "the top is as far as it goes";
  EXPECT_TRUE(view.wheel({2, 2}, -kNotch)) << "the backdrop keeps the wheel";
  EXPECT_DOUBLE_EQ(panel.pageScroll(), 0);

  (void)root->onKeyEvent(press(engine::LogicalKey::digit2), {});
  ASSERT_EQ(panel.tab(), CharacterPanelTab::skills);
  frame();
  ASSERT_GT(panel.maxScroll(), 4) << "the tree must overflow its area";
  const double before = panel.scrollOffset();
  EXPECT_TRUE(view.wheel(middle, kNotch));
  EXPECT_DOUBLE_EQ(panel.scrollOffset(), std::min(panel.maxScroll(), before + kNotch)) << "away from the player climbs";

  (void)root->onKeyEvent(press(engine::LogicalKey::escape), {});
  frame();
  EXPECT_FALSE(view.wheel(middle, kNotch)) << "a shut panel leaves the wheel to the game";
}

TEST_F(CharacterPanelScreen, TheResetHintKeepsAStripNoNodeOfTheScrolledTreeIsDrawnOver) {
  (void)root->onKeyEvent(press(engine::LogicalKey::keyC), {});
  (void)root->onKeyEvent(press(engine::LogicalKey::digit2), {});
  ASSERT_EQ(root->characterPanel().tab(), CharacterPanelTab::skills);
  const std::string hint = skillResetHint();
  ASSERT_FALSE(hint.empty());
  // Where the hint's lines are drawn.
  const auto hintBox = [&] {
    root->updateTree(1.0 / 60);
    engine::RecordingCanvas canvas;
    root->renderTree(canvas);
    std::optional<engine::Rect> box;
    for (const auto& c : canvas.commands()) {
      if (c.op != engine::RecordingCanvas::Op::drawText || c.text.size() < 8 || hint.find(c.text) == std::string::npos) {
        continue;
      }
      const engine::Rect r = c.deviceRect();
      box = box ? engine::Rect::fromLTRB(std::min(box->left, r.left), std::min(box->top, r.top),
                                         std::max(box->right, r.right), std::max(box->bottom, r.bottom))
                : r;
    }
    return box;
  };
  const std::optional<engine::Rect> box = hintBox();
  ASSERT_TRUE(box.has_value()) << "the hint is drawn";
  CharacterPanelState& panel = root->characterPanel();
  ASSERT_GT(panel.maxScroll(), 40) << "the tree is taller than its window here";
  const QRect strip(static_cast<int>(box->left), static_cast<int>(box->top), static_cast<int>(box->width()),
                    static_cast<int>(box->height()));
  // Whatever part of the tree is scrolled into view, the hint's strip shows
  // the same pixels: nothing of the tree reaches it.
  const QImage first = picture("skills-hint-bottom").copy(strip);
  for (double offset = 20; offset <= panel.maxScroll(); offset += 20) {
    SCOPED_TRACE(offset);
    panel.scrollBy(20);
    const std::optional<engine::Rect> moved = hintBox();
    ASSERT_TRUE(moved.has_value());
    EXPECT_EQ(moved->top, box->top);
    const QImage shown = engine::testing::paintedFrame(*root, QSize(1280, 720), Qt::black).copy(strip);
    EXPECT_TRUE(shown == first) << "the tree drew over the hint";
  }
}

// Every tab of the window, as the tutorial card on its first page, is set in
// the interface face the rest of the game's panels are set in.
TEST_F(CharacterPanelScreen, EveryTabsTextsAreSetInTheInterfaceFace) {
  // From before the window opens, so each of its texts is laid out here.
  testing::LaidTextStylesScope styles;
  (void)root->onKeyEvent(press(engine::LogicalKey::keyC), {});
  ASSERT_TRUE(root->characterPanel().isOpen());
  const std::vector<engine::LogicalKey> tabs{engine::LogicalKey::digit1, engine::LogicalKey::digit2,
                                             engine::LogicalKey::digit3, engine::LogicalKey::digit4,
                                             engine::LogicalKey::digit5, engine::LogicalKey::digit6};
  std::set<std::string> drawn;
  for (const engine::LogicalKey tab : tabs) {
    (void)root->onKeyEvent(press(tab), {});
    root->updateTree(1.0 / 60);
    styles.clear();
    // The window alone: the HUD under it keeps a face of its own.
    engine::RecordingCanvas canvas;
    root->characterPanelView().renderTree(canvas);
    ASSERT_FALSE(styles.laid().empty());
    for (const auto& [text, style] : styles.laid()) {
      EXPECT_EQ(style.fontFamily, theme::kCanvasInterfaceFamily) << '"' << text << '"';
    }
    for (const auto& c : canvas.commands()) {
      if (c.op == engine::RecordingCanvas::Op::drawText) drawn.insert(c.text);
    }
  }
  for (const char* name : {"Stats", "Skills", "Rites", "Skins", "Appearance", "Story"}) {
    EXPECT_TRUE(drawn.contains(name)) << name;
  }
}

TEST_F(CharacterPanelScreen, AnAppearanceColourIsSentOnceWornAtOnceAndSaved) {
  sim::HeadlessActor* hero = solo->world().actorState(kLocalActorId);
  hero->appearance = sim::OutfitWardrobe::starterAppearance(sim::CharacterSex::male);
  hero->outfitProgress.sex = sim::CharacterSex::male;
  (void)root->onKeyEvent(press(engine::LogicalKey::keyC), {});
  (void)root->onKeyEvent(press(engine::LogicalKey::digit5), {});
  // Hair: open its dialog, pick a palette colour, apply.
  (void)root->onKeyEvent(press(engine::LogicalKey::enter), {});
  ASSERT_TRUE(root->characterPanel().colorDialog());
  picture("appearance-dialog");
  (void)textsOf(*root);
  const auto& hits = root->characterPanelView().hits();
  const auto preset = std::find_if(hits.begin(), hits.end(), [](const PanelHit& h) {
    return h.kind == PanelHit::Kind::preset && h.id == std::to_string(0x3B5FB0);
  });
  ASSERT_NE(preset, hits.end());
  root->characterPanelView().tapAt(preset->box.topLeft() + engine::Vector2(4, 4));
  const int before = saves;
  (void)root->onKeyEvent(press(engine::LogicalKey::enter), {});
  EXPECT_FALSE(root->characterPanel().colorDialog());
  EXPECT_EQ(solo->hero()->appearance.hairColor, 0x3B5FB0);
  EXPECT_EQ(saves, before + 1);
  EXPECT_TRUE(shows(textsOf(*root), "Reset all colors"));
}

// A colour slider's knob follows the pointer: each step of a drag sets the
// value under the pointer, not the one a step further on.
TEST_F(CharacterPanelScreen, AColourSlidersValueIsTheOneUnderThePointerAtEveryStepOfADrag) {
  sim::HeadlessActor* hero = solo->world().actorState(kLocalActorId);
  hero->appearance = sim::OutfitWardrobe::starterAppearance(sim::CharacterSex::male);
  hero->outfitProgress.sex = sim::CharacterSex::male;
  (void)root->onKeyEvent(press(engine::LogicalKey::keyC), {});
  (void)root->onKeyEvent(press(engine::LogicalKey::digit5), {});
  (void)root->onKeyEvent(press(engine::LogicalKey::enter), {});
  ASSERT_TRUE(root->characterPanel().colorDialog());
  (void)textsOf(*root);
  CharacterPanelView& view = root->characterPanelView();
  engine::QuarryGame game(std::make_shared<engine::CameraComponent>(), std::make_shared<engine::World>());
  struct Case {
    const char* slider;
    double max;
    // The pointer's places along the slider's box, from its left edge (the
    // screen's float coordinates leave a small error).
    std::vector<double> over;
  };
  for (const Case& c : {Case{"outfit-hsv-hue", 360, {0.5}}, Case{"outfit-hsv-saturation", 1, {0.3, 0.6, 0.4}},
                        Case{"outfit-hsv-value", 1, {0.1, 0.2, 0.25}}}) {
    SCOPED_TRACE(c.slider);
    const auto& hits = view.hits();
    const auto slider = std::find_if(hits.begin(), hits.end(), [&](const PanelHit& h) {
      return h.kind == PanelHit::Kind::slider && h.id == c.slider;
    });
    ASSERT_NE(slider, hits.end());
    const engine::Rect box = slider->box;
    const int index = slider->index;
    const auto at = [&](double f) { return engine::Vector2(box.left + f * box.width(), (box.top + box.bottom) / 2); };
    const auto value = [&] {
      const auto& hsv = root->characterPanel().colorDialog()->hsv();
      return index == 0 ? hsv.h : index == 1 ? hsv.s : hsv.v;
    };
    engine::Vector2 last = at(0.05);
    engine::DragStartEvent start(1, game, engine::DragStartDetails{.globalPosition = last});
    view.onDragStart(start);
    EXPECT_NEAR(value(), 0.05 * c.max, 1e-3 * c.max);
    for (const double f : c.over) {
      const engine::Vector2 now = at(f);
      engine::DragUpdateEvent update(1, game, engine::DragUpdateDetails{.globalPosition = now, .delta = now - last});
      view.onDragUpdate(update);
      EXPECT_NEAR(value(), f * c.max, 1e-3 * c.max) << "the knob is not under the pointer at " << f;
      last = now;
    }
    engine::DragEndEvent end(1, engine::DragEndDetails{});
    view.onDragEnd(end);
    (void)textsOf(*root);
  }
}

// A page dragged by the finger moves as far as the finger did, from the
// first step on.
TEST_F(CharacterPanelScreen, APageDraggedMovesAsFarAsThePointerDid) {
  (void)root->onKeyEvent(press(engine::LogicalKey::keyC), {});
  (void)root->onKeyEvent(press(engine::LogicalKey::digit4), {});
  CharacterPanelState& panel = root->characterPanel();
  ASSERT_EQ(panel.tab(), CharacterPanelTab::skins);
  (void)textsOf(*root);
  ASSERT_GT(panel.pageMaxScroll(), 60) << "the skins page must be longer than its area";
  CharacterPanelView& view = root->characterPanelView();
  engine::QuarryGame game(std::make_shared<engine::CameraComponent>(), std::make_shared<engine::World>());
  const engine::Rect box = view.frameBox();
  engine::Vector2 last((box.left + box.right) / 2, (box.top + box.bottom) / 2);
  engine::DragStartEvent start(1, game, engine::DragStartDetails{.globalPosition = last});
  view.onDragStart(start);
  for (const double up : {20.0, 40.0, 50.0}) {
    const engine::Vector2 now(last.x, (box.top + box.bottom) / 2 - up);
    engine::DragUpdateEvent update(1, game, engine::DragUpdateDetails{.globalPosition = now, .delta = now - last});
    view.onDragUpdate(update);
    EXPECT_NEAR(panel.pageScroll(), up, 0.01) << "the page does not follow the finger " << up << " up";
    last = now;
  }
  engine::DragEndEvent end(1, engine::DragEndDetails{});
  view.onDragEnd(end);
}

// The Appearance tab's figure fills its box: the hero's sheets are drawn five
// times their cell of 16 by 32, the 80 by 160 of the frame.
TEST_F(CharacterPanelScreen, TheAppearanceFigureFillsItsBoxAtFiveTimesItsCell) {
  (void)root->onKeyEvent(press(engine::LogicalKey::keyC), {});
  (void)root->onKeyEvent(press(engine::LogicalKey::digit5), {});
  ASSERT_EQ(root->characterPanel().tab(), CharacterPanelTab::appearance);
  std::optional<engine::Rect> box;
  std::vector<engine::Rect> figure;
  // The sheets are read in the background; the frames go on until they come.
  for (int i = 0; i < 400 && figure.empty(); ++i) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    root->updateTree(1.0 / 60);
    engine::RecordingCanvas canvas;
    root->characterPanelView().renderTree(canvas);
    for (const auto& [key, named] : root->characterPanelView().namedBoxes()) {
      if (key == "appearance-preview") box = named;
    }
    if (!box) continue;
    for (const auto& c : canvas.commands()) {
      if (c.op != engine::RecordingCanvas::Op::drawImageRect) continue;
      const engine::Rect at = c.deviceRect();
      if (at.left >= box->left - 0.5 && at.right <= box->right + 0.5 && at.top >= box->top - 0.5 &&
          at.bottom <= box->bottom + 0.5) {
        figure.push_back(at);
      }
    }
  }
  ASSERT_TRUE(box.has_value());
  EXPECT_DOUBLE_EQ(box->width(), 80);
  EXPECT_DOUBLE_EQ(box->height(), 160);
  ASSERT_FALSE(figure.empty()) << "no sheet of the hero was drawn in the box";
  for (const engine::Rect& at : figure) {
    EXPECT_NEAR(at.width(), 80, 0.5);
    EXPECT_NEAR(at.height(), 160, 0.5);
  }
}

TEST_F(CharacterPanelScreen, AQuestMastersOfferOpensTheSkillsTabAndARefusalIsToldInItsSentence) {
  root->bridge().applyEvents(
      {sim::QuestMasterUtilityEvent{.actorId = "local", .npcId = "maelis_of_the_tide", .kind = "respec"}});
  ASSERT_TRUE(root->characterPanel().isOpen());
  EXPECT_EQ(root->characterPanel().tab(), CharacterPanelTab::skills);
  EXPECT_EQ(root->skillTree().resetNpcId(), "maelis_of_the_tide");
  const auto texts = textsOf(*root);
  EXPECT_TRUE(shows(texts, "Unlearn all"));
  EXPECT_FALSE(root->skillTree().resetNpcName().empty());
  // Leaving the tab withdraws the offer.
  (void)root->onKeyEvent(press(engine::LogicalKey::digit1), {});
  EXPECT_FALSE(root->skillTree().resetNpcId());
  root->bridge().applyEvents({sim::QuestMasterUtilityEvent{
      .actorId = "local", .npcId = "maelis_of_the_tide", .kind = "respec", .reason = "rank_required"}});
  ASSERT_TRUE(root->hudState().banner.text());
  EXPECT_NE(root->hudState().banner.text()->find("does not trust you with that yet"), std::string::npos)
      << *root->hudState().banner.text();
  // Told once: one banner for its five seconds, and so one line in the chat.
  EXPECT_DOUBLE_EQ(root->hudState().banner.remainingSeconds(), 5);
  const auto& lines = root->hudState().chat.lines();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [&](const auto& line) { return line.text == *root->hudState().banner.text(); }),
            1);
}

TEST_F(CharacterPanelScreen, WithoutAClassTheSkillsTabSaysWhenOneComes) {
  // Below level 3, where the world gives no class yet.
  sim::HeadlessActor* hero = solo->world().actorState(kLocalActorId);
  hero->hunterClassId.reset();
  hero->experience = 0;
  (void)root->onKeyEvent(press(engine::LogicalKey::keyC), {});
  (void)root->onKeyEvent(press(engine::LogicalKey::digit2), {});
  const auto texts = textsOf(*root);
  ASSERT_FALSE(solo->hero()->hunterClassId);
  EXPECT_TRUE(shows(texts, "Your class is decided at level 3"));
  EXPECT_FALSE(shows(texts, "points to spend"));
}

// The Stats tab's title and its proficiency rows are set in their sizes, and
// every bar is as high as it is meant to be, with rounded ends.
TEST_F(CharacterPanelScreen, TheStatsTabsTitleRowsAndBarsKeepTheirSizes) {
  sim::HeadlessActor* hero = solo->world().actorState(kLocalActorId);
  const std::optional<sim::CombatSkill> shown =
      weaponSkillShownFor(sim::CombatSheetAuthority::equippedWeaponFamily(*hero));
  ASSERT_TRUE(shown.has_value());
  hero->combatSkills.setLevel(*shown, 20);
  hero->combatSkills.setLevel(sim::CombatSkill::fire, 2);
  testing::LaidTextStylesScope styles;
  (void)root->onKeyEvent(press(engine::LogicalKey::keyC), {});
  ASSERT_EQ(root->characterPanel().tab(), CharacterPanelTab::stats);
  const CharacterPanelState& panel = root->characterPanel();
  const CharacterSheet sheet = characterSheetOf(*hero, panel.now(), panel.combatSheet(), &panel.combatDisplay());
  ASSERT_TRUE(sheet.offense.has_value());
  ASSERT_FALSE(sheet.offense->weaponRows.empty());
  ASSERT_FALSE(sheet.offense->elementTiles.empty());
  ASSERT_TRUE(sheet.physicalDefense.has_value());
  root->updateTree(1.0 / 60);
  styles.clear();
  engine::RecordingCanvas canvas;
  root->characterPanelView().renderTree(canvas);
  struct Case {
    std::string text;
    double size;
  };
  const std::vector<Case> cases{
      {sheet.className, 34},
      {"Level " + std::to_string(sheet.level), 16},
      {sheet.offense->weaponRows.front().label, 14},
      {std::to_string(sheet.offense->weaponRows.front().rating), 14},
      {"Physical (best weapon)", 14},
      {sheet.offense->elementTiles.front().label, 12},
  };
  for (const Case& c : cases) {
    std::set<double> sizes;
    for (const auto& [text, style] : styles.laid()) {
      if (text == c.text) sizes.insert(style.fontSize);
    }
    EXPECT_TRUE(sizes.contains(c.size)) << '"' << c.text << "\" wanted at " << c.size << ", laid at "
                                        << (sizes.empty() ? -1.0 : *sizes.begin());
  }
  std::vector<engine::Rect> xpBars;
  std::vector<engine::Rect> bars;
  for (const auto& [key, box] : root->characterPanelView().namedBoxes()) {
    if (key == "character-xp-bar") xpBars.push_back(box);
    if (key == "proficiency-bar") bars.push_back(box);
  }
  ASSERT_EQ(xpBars.size(), 1u);
  EXPECT_DOUBLE_EQ(xpBars.front().height(), 10);
  std::size_t withProgress = 0;
  for (const OffenseRow& row : sheet.offense->weaponRows) withProgress += row.progress.has_value() ? 1 : 0;
  for (const OffenseRow& row : sheet.offense->elementTiles) withProgress += row.progress.has_value() ? 1 : 0;
  ASSERT_EQ(bars.size(), withProgress);
  for (const engine::Rect& bar : bars) EXPECT_DOUBLE_EQ(bar.height(), 6);
  // Rounded ends: the track is a polygon over the bar, not a square box.
  const engine::Rect& first = bars.front();
  EXPECT_TRUE(std::any_of(canvas.commands().begin(), canvas.commands().end(), [&](const auto& c) {
    if (c.op != engine::RecordingCanvas::Op::drawPolygon || c.points.size() < 8) return false;
    const auto [lo, hi] = std::minmax_element(
        c.points.begin(), c.points.end(), [](const engine::Vector2& a, const engine::Vector2& b) { return a.x < b.x; });
    return std::abs(lo->x - first.left) < 0.01 && std::abs(hi->x - first.right) < 0.01;
  }));
}

// The Vitals chips flow in rows 8 px apart, as they stand 8 px apart in a row.
TEST_F(CharacterPanelScreen, TheVitalsChipsRowsStandEightPixelsApart) {
  (void)root->onKeyEvent(press(engine::LogicalKey::keyC), {});
  ASSERT_EQ(root->characterPanel().tab(), CharacterPanelTab::stats);
  root->updateTree(1.0 / 60);
  engine::RecordingCanvas canvas;
  root->renderTree(canvas);
  std::map<std::string, engine::Rect> chips;
  for (const PanelHit& h : root->characterPanelView().hits()) {
    if (h.kind == PanelHit::Kind::chip) chips.emplace(h.id, h.box);
  }
  // Gold opens the second row, Cooldown Reduction, too wide to follow, the third.
  ASSERT_TRUE(chips.contains("Gold"));
  ASSERT_TRUE(chips.contains("Cooldown Reduction"));
  EXPECT_DOUBLE_EQ(chips["Cooldown Reduction"].top - chips["Gold"].bottom, 8);
  EXPECT_DOUBLE_EQ(chips["Gold"].height(), 38);
}

// A proficiency bar says how far toward the next level it is, to the pointer
// resting on it and, on a tap, under the card; a second tap takes the words away.
TEST_F(CharacterPanelScreen, AProficiencyBarTellsHowMuchOfTheNextLevelIsGained) {
  sim::HeadlessActor* hero = solo->world().actorState(kLocalActorId);
  const std::optional<sim::CombatSkill> shown =
      weaponSkillShownFor(sim::CombatSheetAuthority::equippedWeaponFamily(*hero));
  ASSERT_TRUE(shown.has_value());
  hero->combatSkills = {};
  (void)hero->combatSkills.addXp(*shown, 70000);  // 40% of the first level's 175,000
  (void)root->onKeyEvent(press(engine::LogicalKey::keyC), {});
  const auto frame = [&] {
    root->updateTree(1.0 / 60);
    engine::RecordingCanvas canvas;
    root->renderTree(canvas);
    std::vector<std::string> texts;
    for (const auto& c : canvas.commands()) {
      if (c.op == engine::RecordingCanvas::Op::drawText) texts.push_back(c.text);
    }
    return texts;
  };
  (void)frame();
  const auto& hits = root->characterPanelView().hits();
  const auto bar = std::find_if(hits.begin(), hits.end(), [](const PanelHit& h) {
    return h.kind == PanelHit::Kind::chip && h.id == "proficiency-bar-0";
  });
  ASSERT_NE(bar, hits.end());
  const engine::Vector2 centre{(bar->box.left + bar->box.right) / 2, (bar->box.top + bar->box.bottom) / 2};
  const std::string words = "40% gained toward the next proficiency level";
  EXPECT_EQ(root->characterPanelView().tooltipAt(centre), words);
  EXPECT_FALSE(shows(frame(), words));
  root->characterPanelView().tapAt(centre);
  EXPECT_TRUE(shows(frame(), words));
  root->characterPanelView().tapAt(centre);
  EXPECT_FALSE(shows(frame(), words));
}

// The words a tapped chip or bar shows stand inside their gold frame, clear
// of its top and bottom rules.
TEST_F(CharacterPanelScreen, ATappedChipsOrBarsWordsStandInsideTheirFrame) {
  sim::HeadlessActor* hero = solo->world().actorState(kLocalActorId);
  const std::optional<sim::CombatSkill> shown =
      weaponSkillShownFor(sim::CombatSheetAuthority::equippedWeaponFamily(*hero));
  ASSERT_TRUE(shown.has_value());
  hero->combatSkills = {};
  (void)hero->combatSkills.addXp(*shown, 70000);
  (void)root->onKeyEvent(press(engine::LogicalKey::keyC), {});
  const auto frame = [&] {
    root->updateTree(1.0 / 60);
    auto canvas = std::make_unique<engine::RecordingCanvas>();
    root->renderTree(*canvas);
    return canvas;
  };
  struct Case {
    std::string chip;
    std::string words;
  };
  const std::vector<Case> cases = {
      {"Gold", "123,456 gold"},
      {"proficiency-bar-0", "40% gained toward the next proficiency level"},
  };
  for (const Case& c : cases) {
    (void)frame();
    const auto& hits = root->characterPanelView().hits();
    const auto chip = std::find_if(hits.begin(), hits.end(),
                                   [&](const PanelHit& h) { return h.kind == PanelHit::Kind::chip && h.id == c.chip; });
    ASSERT_NE(chip, hits.end()) << c.chip;
    const engine::Vector2 centre{(chip->box.left + chip->box.right) / 2, (chip->box.top + chip->box.bottom) / 2};
    root->characterPanelView().tapAt(centre);
    const auto canvas = frame();
    const auto& commands = canvas->commands();
    const auto text = std::find_if(commands.begin(), commands.end(), [&](const auto& cmd) {
      return cmd.op == engine::RecordingCanvas::Op::drawText && cmd.text == c.words;
    });
    ASSERT_NE(text, commands.end()) << c.chip;
    // The frame's rules: gold strips one pixel high spanning the text's column.
    std::optional<double> above;
    std::optional<double> below;
    for (const auto& cmd : commands) {
      if (cmd.op != engine::RecordingCanvas::Op::drawRect || cmd.paint.color.toArgb32() != kPanelGold) continue;
      if (cmd.rect.height() > 1.01 || cmd.rect.left > text->rect.left || cmd.rect.right < text->rect.right) continue;
      if (cmd.rect.bottom <= text->rect.top + 6 && (!above || cmd.rect.bottom > *above)) above = cmd.rect.bottom;
      if (cmd.rect.top >= text->rect.bottom - 6 && (!below || cmd.rect.top < *below)) below = cmd.rect.top;
    }
    ASSERT_TRUE(above && below) << c.chip;
    EXPECT_GE(text->rect.top - *above, 2) << c.chip << ": the words clear the frame's top rule";
    EXPECT_GE(*below - text->rect.bottom, 2) << c.chip << ": and its bottom rule";
    root->characterPanelView().tapAt(centre);
  }
}

}  // namespace
}  // namespace quill::client

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

namespace quill::client {
namespace {

// A gate opened by either of two roads, each two steps long.
constexpr const char* kTwoRoads = R"({"quests": [
  {"id": "m1", "title": "Rope Stores", "description": "Rats in the rope.", "objective": "kill", "board": "quest", "count": 4},
  {"id": "m2", "title": "The Crypt Stair", "description": "Down the stair.", "objective": "talk", "board": "quest",
   "requiresCompletedQuestId": "m1"},
  {"id": "k1", "title": "Turned Faces", "description": "Paint them back.", "objective": "talk", "board": "quest",
   "giver": "neferkhet"},
  {"id": "k2", "title": "A Jar for the River", "description": "Fill it.", "objective": "talk", "board": "quest",
   "giver": "neferkhet", "requiresCompletedQuestId": "k1"},
  {"id": "g1", "title": "Where the Roads Meet", "description": "The gate.", "objective": "talk", "board": "quest",
   "arc": "quill", "requiresAnyCompletedQuestIds": ["m2", "k2"]}]})";

TEST_F(CharacterPanelScreen, TheStoryTabDrawsTheRoadsToTheGateAndATapTellsOfAStep) {
  sim::QuestCatalog::loadFromJsonString(kTwoRoads);
  sim::HeadlessActor& hero = *solo->world().actorState(kLocalActorId);
  hero.questLog.insert_or_assign("m1", sim::QuestProgressEntry{true, 2, false, false});
  (void)root->onKeyEvent(press(engine::LogicalKey::keyC), {});
  (void)root->onKeyEvent(press(engine::LogicalKey::digit6), {});
  ASSERT_EQ(root->characterPanel().tab(), CharacterPanelTab::story);
  std::vector<std::string> texts = textsOf(*root);
  (void)picture("story-graph");
  EXPECT_TRUE(shows(texts, "Quill Watch"));
  EXPECT_TRUE(shows(texts, "Kemet"));
  EXPECT_TRUE(shows(texts, "finish any one path"));
  // Opened, the card tells of the step under way.
  EXPECT_TRUE(shows(texts, "Rope Stores"));
  EXPECT_TRUE(shows(texts, "In progress 2 / 4"));
  const auto& hits = root->characterPanelView().hits();
  const auto node = std::find_if(hits.begin(), hits.end(),
                                 [](const PanelHit& h) { return h.kind == PanelHit::Kind::storyNode && h.id == "k1"; });
  ASSERT_NE(node, hits.end());
  root->characterPanelView().tapAt(engine::Vector2(node->box.left + 4, (node->box.top + node->box.bottom) / 2));
  EXPECT_EQ(root->characterPanel().storySelection(), std::optional<std::string>("k1"));
  texts = textsOf(*root);
  EXPECT_TRUE(shows(texts, "Paint them back."));
  EXPECT_TRUE(shows(texts, "Waiting to be picked up"));
  // Leaving the tab forgets the choice.
  (void)root->onKeyEvent(press(engine::LogicalKey::digit1), {});
  EXPECT_FALSE(root->characterPanel().storySelection().has_value());
  sim::QuestCatalog::syncFromContent();
}

// The points pill, the reset button, the story's path titles and the quest
// card's title are set at the regular weight, not in bold.
TEST_F(CharacterPanelScreen, ThePillTheResetButtonAndTheStoryTitlesAreSetAtTheRegularWeight) {
  sim::QuestCatalog::loadFromJsonString(kTwoRoads);
  sim::HeadlessActor& hero = *solo->world().actorState(kLocalActorId);
  hero.questLog.insert_or_assign("m1", sim::QuestProgressEntry{true, 2, false, false});
  struct Case {
    const char* what;
    std::function<void()> open;
    // Each text (a part of it) and its size.
    std::vector<std::pair<std::string, double>> texts;
  };
  const std::vector<Case> cases{
      {"points pill", [&] { (void)root->onKeyEvent(press(engine::LogicalKey::digit2), {}); }, {{"to spend", 13}}},
      {"reset button",
       [&] {
         root->bridge().applyEvents(
             {sim::QuestMasterUtilityEvent{.actorId = "local", .npcId = "maelis_of_the_tide", .kind = "respec"}});
       },
       {{"Unlearn all", 12}}},
      // A path's title and the card of the quest under way.
      {"story",
       [&] { (void)root->onKeyEvent(press(engine::LogicalKey::digit6), {}); },
       {{"Kemet", 14}, {"Rope Stores", 15}}},
  };
  (void)root->onKeyEvent(press(engine::LogicalKey::keyC), {});
  ASSERT_TRUE(root->characterPanel().isOpen());
  for (const Case& c : cases) {
    (void)root->onKeyEvent(press(engine::LogicalKey::digit1), {});
    testing::LaidTextStylesScope styles;
    c.open();
    root->updateTree(1.0 / 60);
    engine::RecordingCanvas canvas;
    root->characterPanelView().renderTree(canvas);
    for (const auto& [part, size] : c.texts) {
      std::vector<int> weights;
      for (const auto& [text, style] : styles.laid()) {
        if (text.find(part) != std::string::npos && style.fontSize == size) weights.push_back(style.fontWeight);
      }
      ASSERT_FALSE(weights.empty()) << c.what << ": " << part;
      for (const int w : weights) EXPECT_EQ(w, 500) << c.what << ": " << part;
    }
  }
  sim::QuestCatalog::syncFromContent();
}

}  // namespace
}  // namespace quill::client
