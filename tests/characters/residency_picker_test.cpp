// The residency picker: its default, its two layouts, the monster strips
// from the content pack, the map of a town and its failure.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>

#include "components/game/map/minimap_cache.h"
#include "components/ui/characters/creature_animation_preview.h"
#include "components/ui/characters/residency_picker.h"
#include "dungeon/outdoor_tiles.h"
#include "imports/dungeon_floors.h"
#include "sim/core/asset_bundle.h"
#include "sim/map/floor_map.h"
#include "sim/map/tile_collision.h"
#include "tests/net/qt_test_support.h"

namespace quill::client {
namespace {

// Tests the picker page together with the parts it draws from: the snapshot that turns floor
// layers into colours, the cache that builds pictures on a worker, the hunting ground catalog and
// the animated creature strips. Content is read from the folder in QUILL_SOURCE_DIR, or from the
// working directory when that is unset. Results of the worker and deferred deletes arrive through
// the event loop, so tests drain the cache, settle the events and then look. The cache instance
// and the application's asset bundle outlive a single test, which is why several tests first clear
// the towns from the cache.
std::string sourceFolder() {
  const char* root = std::getenv("QUILL_SOURCE_DIR");
  return root != nullptr ? root : ".";
}

// Qt leaves deferred deletes alone when processEvents() is called outside a running event loop, so
// they are sent explicitly. They come second so that objects given up while the events were
// handled go in the same call.
void residencySettle() {
  QApplication::processEvents();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Every answer is collected in a list, so the test can tell "no answer" from "an answer without a
// land", which would be an entry holding nullopt.
TEST(ResidencyPicker, WithoutATapTheConfirmNamesKaldvikAndTheBackKeyDoesNothing) {
  std::vector<std::optional<std::string>> answers;
  ResidencyPickerPage page([&](std::optional<std::string> land) { answers.push_back(land); });
  page.resize(1280, 720);
  page.show();
  auto* confirm = page.findChild<QAbstractButton*>(QStringLiteral("residency-confirm"));
  ASSERT_NE(confirm, nullptr);
  EXPECT_EQ(confirm->text(), QStringLiteral("Live in Kaldvik"));
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(&page, &escape);
  EXPECT_TRUE(answers.empty());
  // Tapping a card selects it, and the confirm follows.
  page.findChild<QAbstractButton*>(QStringLiteral("residency-card-kemet"))->click();
  // The card is found by its land id, kemet, while the button shows the name of the town, Waset.
  // The callback gets the id, as the last check shows.
  EXPECT_EQ(confirm->text(), QStringLiteral("Live in Waset"));
  EXPECT_TRUE(page.findChild<QAbstractButton*>(QStringLiteral("residency-card-kemet"))->isChecked());
  EXPECT_FALSE(page.findChild<QAbstractButton*>(QStringLiteral("residency-card-niflheim"))->isChecked());
  // Goes back to the first card before confirming, so the answer must come from the latest
  // selection and not from the card that was tapped.
  page.select(0);
  confirm->click();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0], "niflheim");
}

// The limit itself counts as wide: 900 gives a row and 899 a column. It is checked on the bare
// function and then on a real page, so the page cannot use a limit of its own.
TEST(ResidencyPicker, TheCardsStandSideBySideFrom900PixelsUp) {
  EXPECT_TRUE(residencyWideLayout(900));
  EXPECT_FALSE(residencyWideLayout(899));
  ResidencyPickerPage page([](auto) {});
  page.resize(900, 700);
  page.show();
  residencySettle();
  EXPECT_TRUE(page.wide());
  // These pointers are used again after the resize, so changing the layout has to move the
  // existing cards and not build new ones.
  const auto* kald = page.findChild<QWidget*>(QStringLiteral("residency-card-niflheim"));
  const auto* waset = page.findChild<QWidget*>(QStringLiteral("residency-card-kemet"));
  EXPECT_EQ(kald->y(), waset->y());
  page.resize(899, 700);
  residencySettle();
  EXPECT_FALSE(page.wide());
  EXPECT_LT(kald->y(), waset->y());
}

// A wide page that has room for the cards shows no scroll bar, and a scroll
// bar, where one is needed, never pushes the third card out of sight.
TEST(ResidencyPicker, WideCardsShowWhollyAndScrollOnlyWhenTooTall) {
  struct Case {
    int width;
    int height;
    bool scrolls;
  };
  // The first three sizes must fit without scrolling. The last two are wide enough for a row but
  // only 360 and 380 pixels high, so the cards have to scroll.
  for (const Case& c : {Case{1280, 720, false}, Case{1920, 1080, false}, Case{900, 700, false}, Case{900, 360, true},
                        Case{1280, 380, true}}) {
    // Each size is tried empty and filled, since pictures and monsters could make a card taller or
    // wider than its bare text.
    for (const bool withContent : {false, true}) {
      ResidencyPickerPage page([](auto) {});
      // With the content pack the cards hold their pictures and monsters.
      if (withContent) {
        // The bundle is set for the whole program and stays set in later rounds. What keeps a page
        // empty there is that it is given no data folder.
        sim::setApplicationAssetBundle(std::make_shared<sim::FolderAssetBundle>(sourceFolder()));
        page.setDataFolder(sourceFolder());
      }
      page.resize(c.width, c.height);
      page.show();
      residencySettle();
      const auto* scroll = page.findChild<QScrollArea*>(QStringLiteral("residency-scroll"));
      ASSERT_NE(scroll, nullptr);
      EXPECT_EQ(scroll->verticalScrollBar()->isVisible(), c.scrolls) << c.width << " x " << c.height;
      const QWidget* viewport = scroll->viewport();
      for (const char* land : {"niflheim", "kemet", "mainland"}) {
        const auto* card = page.findChild<QWidget*>(QStringLiteral("residency-card-") + QString::fromLatin1(land));
        ASSERT_NE(card, nullptr);
        // The card's place is converted into the viewport's coordinates, so an ancestor's offset
        // or a scrolled position is included. QRect::right() is the last column inside the
        // rectangle, so in a viewport 900 wide it may be 899 at most.
        const QRect shown(card->mapTo(viewport, QPoint(0, 0)), card->size());
        EXPECT_GE(shown.left(), 0) << land << " at " << c.width << " x " << c.height;
        EXPECT_LE(shown.right(), viewport->width() - 1) << land << " at " << c.width << " x " << c.height;
        // The lower edge counts only where no scrolling is expected. Left and right must fit in
        // every case, because the page is not meant to need sideways scrolling.
        if (!c.scrolls) {
          EXPECT_LE(shown.bottom(), viewport->height() - 1) << land << " at " << c.width << " x " << c.height;
        }
      }
    }
  }
}

// The side is the given length less 120, held between 240 and 720. So 300 would give 180 and is
// raised to 240, 600 gives 480, 840 just reaches 720, and 2160 is cut to 720.
TEST(ResidencyPicker, TheMapSquareKeepsWithinItsBounds) {
  EXPECT_EQ(residencyMapSide(300), 240);
  EXPECT_EQ(residencyMapSide(600), 480);
  EXPECT_EQ(residencyMapSide(840), 720);
  EXPECT_EQ(residencyMapSide(2160), 720);
}

// Five cells in one row, each meant for a different rule. Several of them satisfy more than one,
// so the expected colours also fix the order in which the rules are tried.
TEST(MinimapSnapshot, EachTileTakesTheColourOfTheFirstRuleItMeets) {
  const sim::TileCollision table =
      sim::TileCollision::fromJson(nlohmann::ordered_json::parse(R"({"gids": {"5": "walk", "9": "collide"}})"));
  sim::CachedFloorMap map;
  map.width = 5;
  map.height = 1;
  // water, closed door, walkable ground, a wall, and a cell with nothing to
  // stand on, which the client bake marks as a blocking void like a wall
  map.layers.emplace("ground", sim::TileMatrix{sim::TileRow{5, 5, 5, 5, 0}});
  // The first cell has walkable ground as well, so water must be asked about before the ground is.
  map.layers.emplace("water", sim::TileMatrix{sim::TileRow{7, 0, 0, 0, 0}});
  map.layers.emplace("obstacles", sim::TileMatrix{sim::TileRow{0, sim::WorldGids::kDoorClosed, 0, 9, 0}});
  const auto snapshot = MinimapSnapshot::fromCachedFloorMap(map, std::string("Test"), &table);
  ASSERT_EQ(snapshot->width(), 5);
  // Read from the left: water over walkable ground, the closed door, plain ground, the obstacle 9
  // that the table calls "collide", and the cell without ground. The last two share one colour.
  EXPECT_EQ(snapshot->colors(),
            (std::vector<std::uint32_t>{MinimapColors::kWater, MinimapColors::kDoor, MinimapColors::kFloor,
                                        MinimapColors::kOffMap, MinimapColors::kOffMap}));
  EXPECT_EQ(snapshot->floorName(), std::optional<std::string>("Test"));
  // The snapshot copies the layers: the map it came from is untouched.
  EXPECT_EQ(map.layer("obstacles")->front()[1], sim::WorldGids::kDoorClosed);

  // The colours are worked out when the snapshot is made, the image only by rasterize(). That
  // split lets the slow part run later.
  EXPECT_FALSE(snapshot->hasImage());
  snapshot->rasterize();
  ASSERT_EQ(snapshot->image().size(), QSize(5, 1));
  EXPECT_EQ(snapshot->image().pixel(0, 0), MinimapColors::kWater);
  EXPECT_EQ(snapshot->image().pixel(2, 0), MinimapColors::kFloor);
  // Disposal is final: rasterising afterwards must not bring an image back, so a build that
  // finishes late cannot revive a picture already given up.
  snapshot->dispose();
  snapshot->rasterize();
  EXPECT_FALSE(snapshot->hasImage());

  // Without an obstacle layer every cell is off the map.
  map.layers.erase("obstacles");
  // The water layer is still in the map, yet even the first cell comes out as off the map. The
  // missing obstacle layer is therefore decided before any rule for a single cell.
  const auto bare = MinimapSnapshot::fromCachedFloorMap(map, std::nullopt, &table);
  EXPECT_EQ(bare->colors(), std::vector<std::uint32_t>(5, MinimapColors::kOffMap));
}

TEST(HuntingGroundCatalog, ReadsEveryKeyAndFailsTheWholeFileOnOneBadEntry) {
  const auto catalog = HuntingGroundCatalog::fromJson(nlohmann::json::parse(R"({"huntingGrounds": [
      {"floor": 100, "name": "  Meadow ", "level": 3.9, "x": 4, "y": 5},
      {"floor": 200, "name": "Dunes", "level": 7, "x": 1, "y": 1},
      {"floor": 100, "name": "Wilds", "level": -2.5, "x": 10, "y": 5}]})"));
  ASSERT_EQ(catalog.all().size(), 3u);
  // The blanks around "Meadow" are trimmed and the level 3.9 becomes 3.
  EXPECT_EQ(catalog.all()[0], (HuntingGround{.floor = 100, .name = "Meadow", .level = 3, .x = 4, .y = 5}));
  // From -2.5, so the fraction is cut towards zero; rounding down would give -3.
  EXPECT_EQ(catalog.all()[2].level, -2);
  EXPECT_EQ(catalog.all()[0].toJson(), nlohmann::json::parse(R"({"floor":100,"name":"Meadow","level":3,"x":4,"y":5})"));
  // Two of the three entries are on this floor and they keep the order of the file, which also
  // settles ties in nearest().
  const auto city = catalog.onFloor(100);
  ASSERT_EQ(city.size(), 2u);
  EXPECT_EQ(city[1].name, "Wilds");
  EXPECT_TRUE(catalog.onFloor(300).empty());
  // (7, 5) is as far from both: the earlier one in the file wins.
  EXPECT_EQ(catalog.nearest(100, 7, 5)->name, "Meadow");
  // From (9, 0) Wilds at (10, 5) is one column and five rows away, Meadow at (4, 5) five of each.
  // Dunes lies on another floor and does not take part.
  EXPECT_EQ(catalog.nearest(100, 9, 0)->name, "Wilds");
  EXPECT_FALSE(catalog.nearest(300, 0, 0).has_value());
  // A null list and a missing key both mean that there are no grounds. They are not errors, unlike
  // the wrong types tried below.
  EXPECT_TRUE(HuntingGroundCatalog::fromJson(nlohmann::json::parse(R"({"huntingGrounds": null})")).all().empty());
  EXPECT_TRUE(HuntingGroundCatalog::fromJson(nlohmann::json::object()).all().empty());

  // In order: no object at the top, an object in place of the list, an entry without "y", a floor
  // given as text, a name given as a number, and a sound entry followed by a bare 3. The last
  // shows that good entries are not kept when a later one fails.
  for (const char* bad :
       {R"([])", R"({"huntingGrounds": {}})", R"({"huntingGrounds": [{"floor": 1, "name": "A", "level": 1, "x": 1}]})",
        R"({"huntingGrounds": [{"floor": "1", "name": "A", "level": 1, "x": 1, "y": 1}]})",
        R"({"huntingGrounds": [{"floor": 1, "name": 5, "level": 1, "x": 1, "y": 1}]})",
        R"({"huntingGrounds": [{"floor": 1, "name": "A", "level": 1, "x": 1, "y": 1}, 3]})"}) {
    // All these texts are valid JSON, so the failure has to come from fromJson(). The exceptions
    // of the JSON library do not derive from std::runtime_error, so letting one of them through
    // would not pass either.
    EXPECT_THROW((void)HuntingGroundCatalog::fromJson(nlohmann::json::parse(bad)), std::runtime_error) << bad;
  }
}

// Registers one floor twice before the first picture is handed over, the case in which a late
// result could overwrite or announce the wrong snapshot.
TEST(MinimapCache, RasterisesAfterRegisteringAndNotifiesOnlyForTheNewestSnapshot) {
  MinimapCache cache;
  int notified = 0;
  struct Counter {
    int* count;
    void bump() { ++*count; }
  } counter{&notified};
  // The listener is a member function paired with a bare pointer to its object. The cache does not
  // own the counter, so the same pair has to be removed again before the counter goes.
  cache.addListener<&Counter::bump>(&counter);
  sim::CachedFloorMap map;
  map.width = 2;
  map.height = 2;
  map.layers.emplace("ground", sim::TileMatrix{sim::TileRow{5, 5}, sim::TileRow{5, 5}});
  map.layers.emplace("obstacles", sim::TileMatrix{sim::TileRow{0, 0}, sim::TileRow{0, 0}});
  cache.registerFloor(7, map, std::string("First"));
  const auto first = cache.snapshotFor(7);
  ASSERT_NE(first, nullptr);
  // The hand-over needs this thread's event loop, which has not run since the floor was
  // registered, so no image can be there yet.
  EXPECT_FALSE(first->hasImage());
  cache.registerFloor(7, map, std::string("Second"));
  const auto second = cache.snapshotFor(7);
  EXPECT_TRUE(first->disposed());
  bool waited = false;
  QObject context;
  // Stores whether the image existed at the moment of the call, not just that the call came. A
  // notice sent before the picture was ready would leave the flag false.
  cache.waitForFloor(7, &context, [&] { waited = second->hasImage(); });
  // The picture is built on the cache's worker and handed over on this thread.
  cache.drain();
  // drain() finishes the work on the other thread, and the results still wait in this thread's
  // queue until the events are processed.
  residencySettle();
  EXPECT_TRUE(waited);
  EXPECT_TRUE(second->hasImage());
  EXPECT_FALSE(first->hasImage());
  // Two floors were registered but one notice came: the disposed first snapshot neither gets an
  // image nor wakes the listeners.
  EXPECT_EQ(notified, 1);

  // A floor never registered completes at once; one unregistered is disposed.
  bool never = false;
  cache.waitForFloor(8, &context, [&] { never = true; });
  residencySettle();
  EXPECT_TRUE(never);
  cache.setCurrentFloor(7);
  cache.setCurrentFloor(7);
  // Setting the same current floor twice is a single change, so the count goes from 1 to 2 and not
  // to 3.
  EXPECT_EQ(notified, 2);
  cache.unregisterFloor(7);
  EXPECT_TRUE(second->disposed());
  EXPECT_EQ(cache.snapshotFor(7), nullptr);
  EXPECT_FALSE(cache.currentFloorId().has_value());
  // Taking away the floor that was current clears the current floor as well, and both together
  // give one notice.
  EXPECT_EQ(notified, 3);
  // The counter is declared after the cache and so is destroyed before it. Without this line the
  // cache would be left holding a pointer to a dead object.
  cache.removeListener<&Counter::bump>(&counter);
}

TEST(CreatureAnimationPreview, ShowsEachFrameForItsTimeAndLoops) {
  struct Case {
    std::int64_t elapsedMs;
    int frames;
    int shown;
  };
  // A frame lasts 120 ms, so five frames loop after 600. At 599 the fifth frame, index 4, is still
  // shown, and at 600 the strip is back at 0. A negative time gives the first frame, and a strip
  // of no frames gives 0 instead of dividing by zero.
  for (const Case c : {Case{0, 5, 0},
                       {119, 5, 0},
                       {120, 5, 1},
                       {599, 5, 4},
                       {600, 5, 0},
                       {-50, 5, 0},
                       {10'000, 1, 0},
                       {10'000, 0, 0}}) {
    EXPECT_EQ(CreatureAnimationPreview::frameAt(c.elapsedMs, c.frames), c.shown) << c.elapsedMs << " " << c.frames;
  }
  // A creature the catalog does not know is its plain body, one still frame.
  CreatureAnimationPreview unknown(sourceFolder(), 987654321, 56);
  // An unknown id still yields one frame with something in it, so callers may ask for frame 0
  // without checking whether the creature exists.
  EXPECT_EQ(unknown.frameCount(), 1);
  EXPECT_FALSE(unknown.frame(0).isNull());
}

// The towns' pictures as the picker builds them itself: a game shown earlier
// in this run leaves its pictures in the run's cache, which the picker uses.
void forgetCachedTowns() {
  MinimapCache& cache = MinimapCache::instance();
  (void)testsupport::waitFor([&] { return !cache.preloading(); });
  // The order matters: preloading has to end and the worker has to run dry before the floors are
  // removed, or a floor still on its way could be registered again after the loop.
  cache.drain();
  for (const ResidencyCard& card : kResidencyCards) cache.unregisterFloor(card.floorId);
}

TEST(ResidencyPicker, TheCardsShowTheTownsMonstersAndItsMapOrSayItIsUnavailable) {
  forgetCachedTowns();
  // This page is given no data folder, which is what makes its map fail, even if an earlier test
  // has already set a bundle for the program.
  ResidencyPickerPage bare([](auto) {});
  bare.show();
  // Without its files the map says so, and the picker stays usable.
  QDialog* missing = bare.openMap(0);
  ASSERT_NE(missing, nullptr);
  auto* square = missing->findChild<ResidencyMinimapView*>(QStringLiteral("residency-minimap-niflheim"));
  ASSERT_NE(square, nullptr);
  // The failure is known as soon as openMap() returns, with no events processed in between.
  EXPECT_EQ(square->state(), ResidencyMinimapView::State::failed);
  EXPECT_EQ(square->text(), QStringLiteral("Map unavailable."));
  missing->findChild<QAbstractButton*>(QStringLiteral("residency-map-close"))->click();
  residencySettle();

  sim::setApplicationAssetBundle(std::make_shared<sim::FolderAssetBundle>(sourceFolder()));
  ResidencyPickerPage page([](auto) {});
  page.setDataFolder(sourceFolder());
  page.resize(1280, 720);
  page.show();
  // The third card is the mainland one, whose town is floor 100. Its monsters are checked against
  // that floor's own list of creatures.
  const std::vector<std::int64_t> ids = residencyMonsterIds(kResidencyCards[2]);
  ASSERT_EQ(ids.size(), 3u);
  const sim::DungeonFloor* city = sim::DungeonFloors::byId(100);
  ASSERT_NE(city, nullptr);
  CreatureAnimationPreview* animated = nullptr;
  for (const std::int64_t id : ids) {
    EXPECT_NE(std::find(city->creatures.begin(), city->creatures.end(), id), city->creatures.end()) << id;
    auto* monster = page.findChild<CreatureAnimationPreview*>(QStringLiteral("residency-monster-mainland-%1").arg(id));
    ASSERT_NE(monster, nullptr) << id;
    ASSERT_GE(monster->frameCount(), 1) << id;
    EXPECT_FALSE(monster->frame(0).isNull()) << id;
    EXPECT_EQ(monster->size(), QSize(56, 56));
    // Remembers one creature that has a strip of several frames. Single-frame creatures are
    // accepted here, but at least one must move.
    if (monster->frameCount() > 1) animated = monster;
  }
  // The town's monsters move: a strip of frames loops at 120 ms a frame.
  ASSERT_NE(animated, nullptr);
  EXPECT_EQ(animated->periodMs(), animated->frameCount() * 120);
  EXPECT_NE(animated->frame(0), animated->frame(1));
  // The frame is noted and then waited on until it changes, so the test does not depend on which
  // frame is showing when it looks.
  const int first = animated->shownFrame();
  EXPECT_TRUE(testsupport::waitFor([&] { return animated->shownFrame() != first; }));
  QDialog* map = page.openMap(2);
  auto* picture = map->findChild<ResidencyMinimapView*>(QStringLiteral("residency-minimap-mainland"));
  ASSERT_NE(picture, nullptr);
  // Has to be read before any events run, since the finished picture is delivered through the
  // event loop and the next settle turns the state to ready.
  EXPECT_EQ(picture->state(), ResidencyMinimapView::State::pending);
  EXPECT_GE(picture->width(), 240);
  EXPECT_LE(picture->width(), 720);
  residencySettle();
  ASSERT_EQ(picture->state(), ResidencyMinimapView::State::ready);
  EXPECT_TRUE(picture->text().isEmpty());
  // Holding a share keeps the snapshot object alive past the dialog, so its disposal can be
  // checked at the end without touching freed memory.
  const std::shared_ptr<MinimapSnapshot> built = picture->snapshot();
  ASSERT_NE(built, nullptr);
  // The town was cleared from the cache at the start, so the view had to build the picture itself
  // and is the one responsible for disposing of it.
  EXPECT_EQ(picture->ownPicture(), built);
  EXPECT_EQ(built->floorName(), std::optional<std::string>("Quill Watch"));
  // The town's floor is labelled with the hunting grounds the content pack names for it.
  EXPECT_FALSE(picture->huntingGrounds().empty());
  EXPECT_EQ(picture->huntingGrounds(), HuntingGroundCatalog::instance().onFloor(100));
  for (const HuntingGround& ground : picture->huntingGrounds()) {
    // A ground outside the picture could not be labelled. The coordinates start at 0, so the width
    // and the height themselves are already outside.
    EXPECT_TRUE(ground.x >= 0 && ground.x < built->width() && ground.y >= 0 && ground.y < built->height())
        << ground.name;
  }
  // The map is drawn from the floor's layers: its walkable tiles are floor green.
  EXPECT_NE(std::count(built->colors().begin(), built->colors().end(), MinimapColors::kFloor), 0);
  // Draws the widget itself rather than trusting its state, and takes the pixel in the middle: a
  // square that says ready but paints nothing would show the plain dark colour there.
  const QImage shown = picture->grab().toImage();
  EXPECT_NE(shown.pixel(shown.width() / 2, shown.height() / 2), QColor(0x18, 0x13, 0x10).rgb());
  map->reject();
  residencySettle();
  // The picture it built goes with the dialog.
  EXPECT_TRUE(built->disposed());
  EXPECT_FALSE(built->hasImage());
}

// Every card: three real creatures of its own floor (never the card's
// fallback ids drawn as plain circles) and a picture of the town, not a dark
// box.
TEST(ResidencyPicker, EveryCardShowsItsTownAndThreeCreaturesOfItsFloor) {
  sim::setApplicationAssetBundle(std::make_shared<sim::FolderAssetBundle>(sourceFolder()));
  ResidencyPickerPage page([](auto) {});
  page.setDataFolder(sourceFolder());
  page.resize(1280, 720);
  page.show();
  for (const ResidencyCard& card : kResidencyCards) {
    const QString land = QString::fromUtf8(card.landId);
    SCOPED_TRACE(card.landId);
    const sim::DungeonFloor* floor = sim::DungeonFloors::byId(card.floorId);
    ASSERT_NE(floor, nullptr);
    // The ids come from the same function the page uses, and the widget for each is then looked up
    // by land and id. A monster on the wrong card would not be found.
    const std::vector<std::int64_t> ids = residencyMonsterIds(card);
    ASSERT_EQ(ids.size(), 3u);
    for (const std::int64_t id : ids) {
      EXPECT_NE(std::find(floor->creatures.begin(), floor->creatures.end(), id), floor->creatures.end()) << id;
      auto* monster =
          page.findChild<CreatureAnimationPreview*>(QStringLiteral("residency-monster-%1-%2").arg(land).arg(id));
      ASSERT_NE(monster, nullptr) << id;
      // A creature without its strip is one still circle of its colour.
      EXPECT_GT(monster->frameCount(), 1) << id << " is drawn without its sprite";
      EXPECT_FALSE(monster->frame(0).isNull()) << id;
    }
    auto* area = page.findChild<QLabel*>(QStringLiteral("residency-area-") + land);
    ASSERT_NE(area, nullptr);
    const QPixmap picture = area->pixmap();
    ASSERT_FALSE(picture.isNull()) << "the town's picture is missing";
    // Not one colour: the picture shows ground, walls and things of the town.
    const QImage image = picture.toImage();
    // Every fifth pixel in both directions is enough to tell a drawn town from a flat or nearly
    // flat box, and keeps the scan short.
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); y += 5) {
      for (int x = 0; x < image.width(); x += 5) colours.insert(image.pixel(x, y));
    }
    EXPECT_GT(colours.size(), 20u);
  }
}

// The square is measured on the window the game is drawn in, so the dialog
// stays inside it however large the desktop screen is.
TEST(ResidencyPicker, TheMapSquareIsTheWindowsShorterSideLessAHundredAndTwentyAndFitsInIt) {
  forgetCachedTowns();
  sim::setApplicationAssetBundle(std::make_shared<sim::FolderAssetBundle>(sourceFolder()));
  struct Case {
    QSize window;
    int side;
  };
  // The shorter side counts: 720 less 120 is 600, and the tall window gives 700 less 120, which is
  // 580. For the height of 320 the result would be 200, so the lower bound of 240 applies.
  for (const Case c : {Case{QSize(1280, 720), 600}, Case{QSize(700, 1000), 580}, Case{QSize(1000, 320), 240}}) {
    SCOPED_TRACE(c.window.width());
    ResidencyPickerPage page([](auto) {});
    page.setDataFolder(sourceFolder());
    page.resize(c.window);
    page.show();
    QDialog* map = page.openMap(1);
    auto* picture = map->findChild<ResidencyMinimapView*>(QStringLiteral("residency-minimap-kemet"));
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->size(), QSize(c.side, c.side));
    // The dialog is held to the window only where the square and its 120 pixels fit at all. In the
    // third case 240 and 120 make 360, more than the 320 there are.
    if (c.side + 120 <= c.window.height()) {
      EXPECT_LE(map->sizeHint().height(), c.window.height());
    }
    delete map;
    residencySettle();
  }
}

TEST(ResidencyPicker, AMapClosedBeforeItsPictureIsReadyLeavesNoPictureBehind) {
  forgetCachedTowns();
  sim::setApplicationAssetBundle(std::make_shared<sim::FolderAssetBundle>(sourceFolder()));
  ResidencyPickerPage page([](auto) {});
  page.setDataFolder(sourceFolder());
  page.show();
  QDialog* map = page.openMap(1);
  auto* picture = map->findChild<ResidencyMinimapView*>(QStringLiteral("residency-minimap-kemet"));
  ASSERT_NE(picture, nullptr);
  // The view has its snapshot from the moment the dialog opens, before there is an image in it.
  // The share taken here lets the test look at it after the view is gone.
  const std::shared_ptr<MinimapSnapshot> late = picture->ownPicture();
  ASSERT_NE(late, nullptr);
  // Deleted before any event has run, so the finished picture cannot have been delivered yet. When
  // the events are processed afterwards, a late result must find nothing to fill.
  delete map;
  residencySettle();
  EXPECT_TRUE(late->disposed());
  EXPECT_FALSE(late->hasImage());
}

TEST(ResidencyPicker, ATownSeenInThisRunShowsTheCachedPictureAndLeavesItToTheCache) {
  MinimapCache& cache = MinimapCache::instance();
  // A map of two cells is registered in place of the real town. It makes the cached picture a
  // known object, and the view must show that one even though it could load the town from the data
  // folder.
  sim::CachedFloorMap map;
  map.width = 2;
  map.height = 1;
  map.layers.emplace("ground", sim::TileMatrix{sim::TileRow{5, 5}});
  map.layers.emplace("obstacles", sim::TileMatrix{sim::TileRow{0, 0}});
  cache.registerFloor(kResidencyCards[0].floorId, map, std::string("Kaldvik"));
  const auto cached = cache.snapshotFor(kResidencyCards[0].floorId);
  ResidencyPickerPage page([](auto) {});
  page.setDataFolder(sourceFolder());
  page.show();
  QDialog* dialog = page.openMap(0);
  auto* picture = dialog->findChild<ResidencyMinimapView*>(QStringLiteral("residency-minimap-niflheim"));
  ASSERT_NE(picture, nullptr);
  cache.drain();
  residencySettle();
  ASSERT_EQ(picture->state(), ResidencyMinimapView::State::ready);
  // The very same snapshot, not an equal one, and the view holds no picture of its own. That
  // difference decides who may dispose of it.
  EXPECT_EQ(picture->snapshot(), cached);
  EXPECT_EQ(picture->ownPicture(), nullptr);
  dialog->reject();
  residencySettle();
  // Closing the dialog disposes of pictures the view built. This one belongs to the cache, which
  // may hand it to others, so it must survive with its image.
  EXPECT_FALSE(cached->disposed());
  EXPECT_TRUE(cached->hasImage());
  // The cache is shared by the whole run, so the two-cell map is taken out again before another
  // test asks for this town.
  cache.unregisterFloor(kResidencyCards[0].floorId);
}

}  // namespace
}  // namespace quill::client
