// The minimap's rules without a game: floor pictures built off the interface
// thread, the preload, the canvas geometry and repaint tests, the markers,
// the floor queries and the two view models.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "client/l10n/l10n.h"
#include "components/game/map/minimap_cache.h"
#include "components/game/map/minimap_canvas.h"
#include "components/game/map/minimap_markers.h"
#include "components/game/map/minimap_queries.h"
#include "components/game/map/minimap_view.h"
#include "components/game/map/online_players.h"
#include "components/game/map/world_map_screen.h"
#include "components/game/party/party_state.h"
#include "dungeon/outdoor_tiles.h"
#include "imports/dungeon_floors.h"
#include "sim/map/floor_map.h"
#include "sim/map/floor_stacks.h"
#include "sim/map/tile_collision.h"
#include "sim/protocol/messages_party.h"
#include "sim/world/headless_actor.h"
#include "sim/world/headless_dungeon_state.h"
#include "tests/net/qt_test_support.h"

namespace quill::client {
namespace {

// Stands in as a listener: bump is bound as a template argument together with the object's
// address. Each test declares its counter after the notifier, so the counter is destroyed first
// and has to be removed from the notifier before the test ends.
struct Counter {
  int count = 0;
  void bump() { ++count; }
};

// A w x h floor of walkable ground with an obstacle layer.
sim::CachedFloorMap openFloor(int w, int h) {
  // Matrices are stored row first: h rows of w gids. Ground is gid 5 throughout and the obstacle
  // layer is all 0, which stands for no obstacle.
  sim::CachedFloorMap map;
  map.width = w;
  map.height = h;
  map.layers.emplace("ground",
                     sim::TileMatrix(static_cast<std::size_t>(h), sim::TileRow(static_cast<std::size_t>(w), 5)));
  map.layers.emplace("obstacles",
                     sim::TileMatrix(static_cast<std::size_t>(h), sim::TileRow(static_cast<std::size_t>(w), 0)));
  return map;
}

// Gives a snapshot that already has its picture, without a cache or a worker: it is created
// waiting, then the colours and the image are attached at once. One colour fills the floor, so any
// other colour in a drawn picture comes from a mark.
std::shared_ptr<MinimapSnapshot> readySnapshot(int w, int h, std::uint32_t color = MinimapColors::kFloor) {
  auto snapshot = MinimapSnapshot::awaiting(w, h, std::string("Test"));
  std::vector<std::uint32_t> colors(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), color);
  // The image is made while the colours are still here; the attach below moves them away.
  QImage image = MinimapSnapshot::imageOf(colors, w, h);
  snapshot->attach(std::move(colors), std::move(image));
  return snapshot;
}

TEST(MinimapSnapshot, WaterWinsOverADoorAndADoorNeedsNoGround) {
  // Gid 5 counts as walkable. Ground, items and overlay all use it below, so the four cells differ
  // only in which layer holds what.
  const sim::TileCollision table =
      sim::TileCollision::fromJson(nlohmann::ordered_json::parse(R"({"gids": {"5": "walk", "9": "collide"}})"));
  sim::CachedFloorMap map;
  map.width = 4;
  map.height = 1;
  // water over a door; a door with no ground; items and overlay on no
  // ground, which the client bake turns into a blocker; plain ground.
  map.layers.emplace("ground", sim::TileMatrix{sim::TileRow{5, 0, 0, 5}});
  map.layers.emplace("water", sim::TileMatrix{sim::TileRow{7, 0, 0, 0}});
  map.layers.emplace("items", sim::TileMatrix{sim::TileRow{0, 0, 5, 0}});
  map.layers.emplace("overlay", sim::TileMatrix{sim::TileRow{0, 0, 5, 0}});
  map.layers.emplace("obstacles",
                     sim::TileMatrix{sim::TileRow{sim::WorldGids::kDoorClosed, sim::WorldGids::kDoorClosed, 0, 0}});
  const auto snapshot = MinimapSnapshot::fromCachedFloorMap(map, std::nullopt, &table);
  // Column by column: 0 has ground, water and a door, and water wins; 1 has a door over ground 0
  // and stays a door; 2 has gid 5 only in items and overlay, so it is off the map; 3 has plain
  // ground and is floor.
  EXPECT_EQ(snapshot->colors(), (std::vector<std::uint32_t>{MinimapColors::kWater, MinimapColors::kDoor,
                                                            MinimapColors::kOffMap, MinimapColors::kFloor}));
}

// Registers floor 5 twice in a row. The second registration disposes the first snapshot, so of the
// two pictures asked for only the second may arrive, and listeners hear of it once.
TEST(MinimapCache, BuildsThePictureOffTheInterfaceThreadAndNotifiesOnlyForTheNewestSnapshot) {
  MinimapCache cache;
  Counter counter;
  cache.addListener<&Counter::bump>(&counter);
  const sim::CachedFloorMap map = openFloor(3, 2);
  cache.registerFloor(5, map, std::string("First"));
  // Held across the second registration, so that the replaced snapshot can still be examined after
  // the cache has moved on to the new one.
  const auto first = cache.snapshotFor(5);
  ASSERT_NE(first, nullptr);
  // Registering returns before the picture exists.
  EXPECT_EQ(first->width(), 3);
  // Only the size is known at this point. Code that draws a snapshot has to check hasImage and
  // cope with a floor that has none yet.
  EXPECT_FALSE(first->hasImage());
  cache.registerFloor(5, map, std::string("Second"));
  const auto second = cache.snapshotFor(5);
  EXPECT_TRUE(first->disposed());
  bool ready = false;
  QObject context;
  // The callback writes to locals by reference, so it has to run before the test ends; the drain
  // below sees to that. It records hasImage at the moment of the call, which shows that waiters
  // are called after the picture is attached, not before.
  cache.waitForFloor(5, &context, [&] { ready = second->hasImage(); });
  cache.drain();
  EXPECT_TRUE(ready);
  EXPECT_FALSE(first->hasImage());
  ASSERT_TRUE(second->hasImage());
  EXPECT_EQ(second->image().size(), QSize(3, 2));
  EXPECT_EQ(second->colors().size(), 6u);
  // Two registrations, one notification: the disposed first snapshot adds nothing to the count.
  EXPECT_EQ(counter.count, 1);
  cache.removeListener<&Counter::bump>(&counter);
}

// Unregistering comes between the start of the build and its delivery. The finished picture must
// then be dropped instead of being attached to a disposed snapshot.
TEST(MinimapCache, ASnapshotUnregisteredWhileItsPictureIsBuiltNeverGainsIt) {
  MinimapCache cache;
  Counter counter;
  cache.addListener<&Counter::bump>(&counter);
  cache.registerFloor(9, openFloor(4, 4), std::nullopt);
  // Taken before the floor is unregistered, because the checks below look at this very object and
  // not at what the cache holds afterwards.
  const auto snapshot = cache.snapshotFor(9);
  // Makes floor 3 current, so floor 9 is not. This change of floor is the one notification counted
  // at the end.
  cache.setCurrentFloor(3);
  cache.unregisterFloor(9);
  cache.drain();
  EXPECT_TRUE(snapshot->disposed());
  EXPECT_FALSE(snapshot->hasImage());
  // Only the current floor notified: a floor that was not current is forgotten quietly.
  EXPECT_EQ(counter.count, 1);
  cache.removeListener<&Counter::bump>(&counter);
}

TEST(MinimapCache, ThePreloadWalksItsOwnCopyOfTheFloorsAndSkipsAMapThatFails) {
  MinimapCache cache;
  // The loader is asked by map name while snapshots are kept by floor id, so the ids and names
  // differ here to keep the two apart.
  const std::vector<MinimapCache::StaticFloor> floors{{.id = 11, .map = "a", .name = "A"},
                                                      {.id = 12, .map = "broken", .name = "B"},
                                                      {.id = 13, .map = "c", .name = "C"}};
  std::vector<std::string> asked;
  // One small map serves both floors that load. The loader hands it out as a shared pointer to
  // const, so the preload can read it but not change it.
  auto keepAlive = std::make_shared<sim::CachedFloorMap>(openFloor(2, 2));
  bool done = false;
  cache.preloadStaticFloors(
      floors, "/nonexistent",
      [&](const std::string& name) -> std::shared_ptr<const sim::CachedFloorMap> {
        // Records the order of the calls. The registrations below happen during each call, so a
        // preload that walked the live floor list would have that list change under it.
        asked.push_back(name);
        // An instance opening in the middle changes the live floor list.
        sim::DungeonFloor generated;
        generated.id = -1000;
        generated.map = "proc://x";
        sim::DungeonFloors::registerFloor(generated);
        // The exception has to stay inside the preload: floor 12 ends up without a snapshot and
        // the walk goes on to "c".
        if (name == "broken") throw std::runtime_error("unreadable");
        return keepAlive;
      },
      [&] { done = true; });
  // The call returns with work still to do, so the locals captured by reference have to live until
  // done is set. That is why the test waits before it looks at any result.
  EXPECT_TRUE(cache.preloading());
  ASSERT_TRUE(testsupport::waitFor([&] { return done; }));
  // The floor registry is shared by the whole process, so the generated floor is taken out again
  // for the tests that follow.
  sim::DungeonFloors::unregisterFloor(-1000);
  EXPECT_EQ(asked, (std::vector<std::string>{"a", "broken", "c"}));
  ASSERT_NE(cache.snapshotFor(11), nullptr);
  EXPECT_TRUE(cache.snapshotFor(11)->hasImage());
  EXPECT_EQ(cache.snapshotFor(12), nullptr);
  ASSERT_NE(cache.snapshotFor(13), nullptr);
  EXPECT_TRUE(cache.snapshotFor(13)->hasImage());
  EXPECT_FALSE(cache.preloading());
}

// The canvas is 100 by 50 for 10 by 5 tiles, so a tile is 10 pixels wide and high. The point
// (99.9, 49.9) gives 9.99 and 4.99, cut down to tile (9, 4).
TEST(MinimapCanvas, ATapMapsToTheTileUnderItAndTheFarEdgesToTheLastTile) {
  struct Case {
    QPointF at;
    std::int64_t x;
    std::int64_t y;
  };
  for (const Case c :
       {Case{{0, 0}, 0, 0}, {{99.9, 49.9}, 9, 4}, {{100, 50}, 9, 4}, {{10, 10}, 1, 1}, {{-5, 200}, 0, 4}}) {
    // The point (100, 50) would be tile (10, 5), one past the end on both axes, and is held to (9,
    // 4). A point outside is held to the nearest edge in the same way: (-5, 200) becomes (0, 4).
    const auto tile = minimapTapTile(QSizeF(100, 50), c.at, 10, 5);
    ASSERT_TRUE(tile.has_value());
    EXPECT_EQ(tile->first, c.x) << c.at.x();
    EXPECT_EQ(tile->second, c.y) << c.at.y();
  }
  // A floor without columns has no tile to answer with, so the result is empty instead of a
  // division by zero.
  EXPECT_FALSE(minimapTapTile(QSizeF(100, 50), QPointF(1, 1), 0, 5).has_value());
}

TEST(MinimapCanvas, LongNamesAreCutToElevenLettersAndThreeDots) {
  // Blanks at both ends go first, then the length is compared with the limit. The 21 letters
  // exceed 12 and are cut to 11 plus three dots, 14 characters in all; exactly 12 letters stay
  // whole, and a name of blanks only becomes empty.
  EXPECT_EQ(minimapShortLabel(QStringLiteral("  Abcdefghijklmnopqrstu  "), 12), QStringLiteral("Abcdefghijk..."));
  EXPECT_EQ(minimapShortLabel(QStringLiteral("Abcdefghijkl"), 12), QStringLiteral("Abcdefghijkl"));
  EXPECT_EQ(minimapShortLabel(QStringLiteral("   "), 12), QString());
}

TEST(MinimapCanvas, LabelsGoAboveNearTheBottomAndBelowNearTheTop) {
  const QSizeF canvas(100, 100);
  // Both distances, 1 and 3, are kept between anchor and label. Below an anchor at y 95 the label
  // would span 99 to 109 and leave the canvas, so it moves up to 81. Above an anchor at y 4 it
  // would start at -10, so it moves down to 8.
  const QSizeF label(20, 10);
  // Wanted below, but no room under an anchor near the bottom: above.
  EXPECT_DOUBLE_EQ(minimapLabelOffset(true, canvas, QPointF(50, 95), label, 1, 3).y(), 95 - 3 - 1 - 10);
  // Wanted above, but no room over an anchor near the top: below.
  EXPECT_DOUBLE_EQ(minimapLabelOffset(false, canvas, QPointF(50, 4), label, 1, 3).y(), 4 + 3 + 1);
  // Kept inside sideways.
  EXPECT_DOUBLE_EQ(minimapLabelOffset(false, canvas, QPointF(2, 50), label, 1, 3).x(), 0);
  // Centred on x 99 the label would run from 89 to 109, so it is pushed back to 100 - 20 = 80. At
  // x 2 it would start at -8 and is held at 0.
  EXPECT_DOUBLE_EQ(minimapLabelOffset(false, canvas, QPointF(99, 50), label, 1, 3).x(), 80);
}

TEST(MinimapCanvas, StairGlyphsPointTheirWayAndQuestPinsStandOnTheirTip) {
  // With radius 4 the point of the arrow lies the full 4 from the centre and the base only 0.8 of
  // it, 3.2. That makes the top edge 6 for up and the bottom edge 14 for down, so the bounding box
  // alone tells the two apart.
  const QRectF up = minimapStairGlyph(sim::WorldMapStairKind::up, QPointF(10, 10), 4).boundingRect();
  EXPECT_DOUBLE_EQ(up.top(), 6);
  EXPECT_DOUBLE_EQ(up.bottom(), 10 + 3.2);
  const QRectF down = minimapStairGlyph(sim::WorldMapStairKind::down, QPointF(10, 10), 4).boundingRect();
  EXPECT_DOUBLE_EQ(down.top(), 10 - 3.2);
  EXPECT_DOUBLE_EQ(down.bottom(), 14);
  const QRectF diamond = minimapStairGlyph(sim::WorldMapStairKind::teleport, QPointF(10, 10), 4).boundingRect();
  EXPECT_EQ(diamond, QRectF(6, 6, 8, 8));
  // Unlike the stair glyphs, which are centred on their point, the pin is given the place of its
  // tip and grows upwards from there.
  const QPainterPath pin = minimapQuestGlyph(QPointF(20, 40), 4);
  EXPECT_NEAR(pin.boundingRect().bottom(), 40, 1e-9);
  // The head's circle rises one radius above its centre, 1.75 radii over the tip.
  EXPECT_NEAR(pin.boundingRect().top(), 40 - 1.75 * 4 - 4, 0.05);
  // The head's centre lies 1.75 radii above the tip: 40 - 1.75 * 4 = 33.
  EXPECT_EQ(minimapQuestPinHead(QPointF(20, 40), 4), QPointF(20, 33));
}

// What a picture shows, read back from its pixels.
TEST(MinimapPicture, ShowsTheTerrainAndTheMarksButNothingOutsideTheFloor) {
  // Ten tiles on 100 pixels give 10 pixels a tile, so the centre of tile (2, 2) is pixel (25, 25)
  // and that of (7, 7) is (75, 75). Pixel (85, 15) belongs to tile (8, 1), which carries no mark.
  MinimapCanvasInput input;
  input.snapshot = readySnapshot(10, 10);
  input.playerX = 2;
  input.playerY = 2;
  // The first stair lies one column left of the floor. Its centre would fall on (-5, 55), near
  // enough for a glyph to spill over the left edge, which is why pixel (1, 55) is read below.
  input.stairs = {{.x = -1, .y = 5, .kind = sim::WorldMapStairKind::up},
                  {.x = 7, .y = 7, .kind = sim::WorldMapStairKind::teleport}};
  input.markerScale = 0.5;
  MinimapPicture picture;
  ASSERT_TRUE(picture.update(input, QSize(100, 100), QRectF(0, 0, 100, 100)));
  const QImage shown = picture.pixmap().toImage();
  // The floor's colour on a plain tile, gold on the player, violet on the portal.
  EXPECT_EQ(shown.pixel(85, 15), MinimapColors::kFloor);
  EXPECT_EQ(QColor(shown.pixel(25, 25)), QColor::fromRgba(MinimapPalette::kGold));
  EXPECT_EQ(QColor(shown.pixel(75, 75)), QColor::fromRgba(MinimapPalette::kTeleport));
  // The stair at x = -1 is not drawn at the left edge.
  EXPECT_EQ(shown.pixel(1, 55), MinimapColors::kFloor);
}

// How many pixels of the picture lie near a colour.
int pixelsNear(const QImage& image, std::uint32_t argb) {
  const QColor want = QColor::fromRgba(argb);
  int n = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = QColor::fromRgba(image.pixel(x, y));
      // Near means that the differences in red, green and blue add up to less than 40: 10 in each
      // channel makes 30 and counts, 20, 10 and 10 make 40 and do not. This tolerance takes in
      // pixels slightly blended at the edges of letters.
      if (std::abs(c.red() - want.red()) + std::abs(c.green() - want.green()) + std::abs(c.blue() - want.blue()) < 40) {
        ++n;
      }
    }
  }
  return n;
}

TEST(MinimapPicture, AHuntingGroundsLevelIsOrangeForAHeroBelowItAndGreenFromIt) {
  struct Case {
    std::int64_t heroLevel;
    std::uint32_t shown, notShown;
  };
  // The ground is level 5. A hero of level 4 is below it; level 5 is the first that counts as
  // within, and a much higher level changes nothing more.
  const Case cases[] = {{4, MinimapPalette::kGroundAbove, MinimapPalette::kGroundWithin},
                        {5, MinimapPalette::kGroundWithin, MinimapPalette::kGroundAbove},
                        {30, MinimapPalette::kGroundWithin, MinimapPalette::kGroundAbove}};
  for (const Case& c : cases) {
    MinimapCanvasInput input;
    // A dark grey floor, so that the terrain itself is not counted as either of the two label
    // colours.
    input.snapshot = readySnapshot(20, 20, 0xFF202020);
    input.huntingGrounds = {{.floor = 1, .name = "Ward Meadows", .level = 5, .x = 10, .y = 10}};
    input.playerLevel = c.heroLevel;
    input.markerScale = 2;
    MinimapPicture picture;
    ASSERT_TRUE(picture.update(input, QSize(240, 240), QRectF(0, 0, 240, 240)));
    const QImage shown = picture.pixmap().toImage();
    // The count of text pixels depends on the font, so it only has to exceed 5. The other colour
    // must be missing altogether.
    EXPECT_GT(pixelsNear(shown, c.shown), 5) << "hero level " << c.heroLevel;
    EXPECT_EQ(pixelsNear(shown, c.notShown), 0) << "hero level " << c.heroLevel;
  }
}

TEST(MinimapPicture, RedrawsOnlyWhenWhatItShowsChangesByValue) {
  MinimapCanvasInput input;
  input.snapshot = readySnapshot(8, 8);
  input.playerX = 1;
  input.playerY = 1;
  input.partyMarkers = {{.actorId = "p2", .name = "Bryn", .x = 3, .y = 3, .isLeader = true}};
  input.questMarkers = {{.questId = "q", .label = "Hunt", .kind = QuestMarkerKind::hunt, .floorId = 1, .x = 4, .y = 4}};
  MinimapPicture picture;
  EXPECT_TRUE(picture.update(input, QSize(64, 64), QRectF(0, 0, 64, 64)));
  // Lists rebuilt with the same content are the same picture.
  MinimapCanvasInput again = input;
  // Forces new storage with equal elements, so a comparison by address would wrongly see a change
  // here.
  again.partyMarkers = std::vector<MinimapPartyMarker>(input.partyMarkers);
  EXPECT_FALSE(picture.update(again, QSize(64, 64), QRectF(0, 0, 64, 64)));
  struct Change {
    const char* what;
    std::function<void(MinimapCanvasInput&)> apply;
  };
  // Each entry changes one input by itself, so a field left out of the comparison fails under its
  // own name. The snapshot entry supplies a new object with the same size and colours and must
  // still cause a redraw: snapshots are not compared by their content.
  const std::vector<Change> changes{
      {"player", [](MinimapCanvasInput& i) { i.playerX = 2; }},
      {"party", [](MinimapCanvasInput& i) { i.partyMarkers[0].x = 5; }},
      {"quest", [](MinimapCanvasInput& i) { i.questMarkers[0].kind = QuestMarkerKind::turnIn; }},
      {"night",
       [](MinimapCanvasInput& i) {
         // The tiles are a flat list of column and row pairs, so these two numbers are one monster
         // at (2, 2).
         i.nightReign = NightReignMapMarks{.floorId = 1, .tiles = {2, 2}};
       }},
      {"destination", [](MinimapCanvasInput& i) { i.destinationX = 6, i.destinationY = 6; }},
      {"scale", [](MinimapCanvasInput& i) { i.markerScale = 2; }},
      {"snapshot", [](MinimapCanvasInput& i) { i.snapshot = readySnapshot(8, 8); }},
      {"death",
       [](MinimapCanvasInput& i) {
         // In field order: floor 1, tile (2, 2), expiry at 99 milliseconds.
         i.deathMarker = sim::DeathMarker{1, 2, 2, 99};
       }},
  };
  for (const Change& change : changes) {
    // Each change starts from a fresh copy of the input. The second update below goes back to the
    // unchanged input, which proves that removing a mark redraws too and gives the next change the
    // same starting point.
    MinimapCanvasInput changed = input;
    change.apply(changed);
    EXPECT_TRUE(picture.update(changed, QSize(64, 64), QRectF(0, 0, 64, 64))) << change.what;
    EXPECT_TRUE(picture.update(input, QSize(64, 64), QRectF(0, 0, 64, 64))) << change.what;
  }
  // A new size is a new picture too.
  EXPECT_TRUE(picture.update(input, QSize(80, 80), QRectF(0, 0, 80, 80)));
}

TEST(MinimapPartyMarkers, MarkOnlyTheOtherMembersStandingOnTheFloor) {
  // The list is untidy on purpose: it holds the local player twice and a member with an empty id.
  // Neither may produce a marker.
  const std::vector<MinimapPartyMember> party{{"me", "Me"},   {"ann", "Ann"}, {"bob", "Bob"},
                                              {"", "Nobody"}, {"me", "Me"},   {"cid", "Cid"}};
  const auto poseOf = [](const std::string& id) -> std::optional<MinimapPartyPose> {
    // A pose is floor, column and row. The local player also stands on floor 100, so it is left
    // out for who it is and not for where it stands.
    if (id == "ann") return MinimapPartyPose{100, 4, 5};
    if (id == "bob") return MinimapPartyPose{200, 1, 1};
    if (id == "me") return MinimapPartyPose{100, 9, 9};
    return std::nullopt;  // cid has no pose yet
  };
  // Of the six entries only Ann remains: Bob is on floor 200, Cid has no pose, the empty id is
  // skipped and both entries of the local player are dropped.
  const auto markers = minimapPartyMarkers(100, "ann", "me", party, poseOf);
  ASSERT_EQ(markers.size(), 1u);
  EXPECT_EQ(markers[0], (MinimapPartyMarker{"ann", "Ann", 4, 5, true}));
  // The local player leading marks no leader; a party of one marks nobody.
  EXPECT_FALSE(minimapPartyMarkers(100, "me", "me", party, poseOf)[0].isLeader);
  EXPECT_TRUE(minimapPartyMarkers(100, "me", "me", {{"me", "Me"}}, poseOf).empty());
  EXPECT_TRUE(minimapPartyMarkersEqual(markers, std::vector<MinimapPartyMarker>(markers)));
  EXPECT_FALSE(minimapPartyMarkersEqual(markers, {}));
}

// The party of a server (or of a co-op host, for a guest) is not in the
// client's copy of the world: the markers come from the party the client
// was told of, placed where the copy shows each member.
TEST(MinimapPartyMarkers, ComeFromTheToldPartyWhenTheWorldsCopyHoldsNone) {
  PartyState party;
  // The local hero goes by two ids, "chr-me" in the party and "local" in the world. The second
  // port makes both count as the same actor.
  party.attach(PartyState::Ports{.localActorId = [] { return std::string("chr-me"); },
                                 .isLocalActor = [](const std::string& id) { return id == "chr-me" || id == "local"; }});
  (void)party.applyUpdated(sim::PartyUpdatedEvent{
      .partyId = "p1",
      .leaderActorId = "chr-ann",
      .members = {{"chr-me", "Me"}, {"chr-ann", "Ann"}, {"chr-bob", "Bob"}, {"chr-cid", "Cid"}}});
  // This world is given no party data, and the check below confirms it. The markers can then take
  // only positions from it, while names and leader come from the party state.
  sim::HeadlessDungeonState world;
  ASSERT_EQ(world.partyMembership, nullptr);
  // The hero stands in the copy as "local"; Bob is on another floor and
  // Cid is not in view.
  world.addActor(sim::HeadlessActor("local", 101, 9 * 16.0, 9 * 16.0));
  // Actors stand at pixel positions with 16 pixels to a tile, so (64, 80) becomes tile (4, 5) in
  // the marker.
  world.addActor(sim::HeadlessActor("chr-ann", 101, 4 * 16.0, 5 * 16.0));
  world.addActor(sim::HeadlessActor("chr-bob", 100, 1 * 16.0, 1 * 16.0));

  const auto markers = collectMinimapPartyMarkers(party, world, 101);
  ASSERT_EQ(markers.size(), 1u);
  EXPECT_EQ(markers[0], (MinimapPartyMarker{"chr-ann", "Ann", 4, 5, true}));
  // The same party seen from the other floor: now Bob is marked and Ann is not, and Bob is not the
  // leader.
  EXPECT_EQ(collectMinimapPartyMarkers(party, world, 100),
            (std::vector<MinimapPartyMarker>{{"chr-bob", "Bob", 1, 1, false}}));

  // Alone again, nobody is marked.
  (void)party.applyUpdated(sim::PartyUpdatedEvent{.partyId = "p1", .leaderActorId = "", .members = {}, .reason = "left"});
  EXPECT_TRUE(collectMinimapPartyMarkers(party, world, 101).empty());
}

// Floor -3 is not registered anywhere in this test, so each query has to fall back: the name to
// the number, the stairs to none and the stack to the floor alone.
TEST(MinimapFloorQueries, NameAStairlessUnknownFloorByItsNumberAndKeepItsOwnStack) {
  MinimapCache cache;
  EXPECT_EQ(minimapFloorName(-3, cache), "Floor -3");
  EXPECT_TRUE(minimapStairMarkers(-3).empty());
  EXPECT_EQ(minimapFloorStack(-3, cache), (std::vector<std::int64_t>{-3}));
  // A picture registered under a name names the floor.
  cache.registerFloor(-3, openFloor(1, 1), std::string("Lost Cellar"));
  // The name is there at once and does not wait for the picture, which may still be in the making.
  EXPECT_EQ(minimapFloorName(-3, cache), "Lost Cellar");
  // Registering started a picture; it is finished here before the cache goes out of scope.
  cache.drain();
}

// The ward over the town is the only road to the floors above it and to the
// burrows: standing on it, the map pages through the same land as from the town.
TEST(MinimapFloorQueries, ALandsStackIsTheSameFromEveryFloorOfIt) {
  // Each entry is a floor and the floors its stairs lead to. Floor 101 joins the upper floors, the
  // burrows from -1 down and the generated floor -1000; 200 and 201 form a land of their own, and
  // 150 leads nowhere.
  const std::vector<std::pair<std::int64_t, std::vector<std::int64_t>>> graph{
      {100, {101}}, {101, {100, 102, -1000, -1}}, {102, {101, 103}}, {103, {102}}, {-1, {101, -2}}, {-2, {-1}},
      {200, {201}}, {201, {200}}, {150, {}}};
  // Pages run from the highest floor down to the deepest. Floor -1000 is missing although 101
  // leads to it, and so are 200 and 201, which no stair joins to this land.
  const std::vector<std::int64_t> land{103, 102, 101, 100, -1, -2};
  for (const std::int64_t from : {100, 101, 102, 103, -1, -2}) {
    EXPECT_EQ(sim::FloorStacks::worldMapFloorStack(from, graph), land) << "from " << from;
  }
  // A floor of the land that no stair reaches is still its own page.
  EXPECT_EQ(sim::FloorStacks::worldMapFloorStack(105, graph), (std::vector<std::int64_t>{105, 103, 102, 101, 100, -1, -2}));
  // This floor is not in the graph either, but unlike 105 it is not joined to a land: its stack is
  // the floor alone.
  EXPECT_EQ(sim::FloorStacks::worldMapFloorStack(-1016, graph), (std::vector<std::int64_t>{-1016}));
}

TEST(MinimapFloorQueries, ATeleportStairIsAPortalWhateverItsDirection) {
  // The kind comes first and the direction second; a teleport wins even when the direction says
  // up.
  EXPECT_EQ(sim::FloorStacks::worldMapStairKind("teleport", "up"), sim::WorldMapStairKind::teleport);
  sim::DungeonFloor floor;
  floor.id = -1016;
  floor.name = "";
  // Only the first stair has a kind. The other two leave it unset and so take their marker from
  // the direction.
  floor.stairs = {sim::DungeonStair{.x = 1, .y = 2, .dir = "up", .kind = "teleport"},
                  sim::DungeonStair{.x = 3, .y = 4, .dir = "up"}, sim::DungeonStair{.x = 5, .y = 6, .dir = "down"}};
  sim::DungeonFloors::registerFloor(floor);
  // The markers are collected into a list of their own while the floor is registered, so the
  // shared registry can be cleaned up before they are compared.
  const auto stairs = minimapStairMarkers(-1016);
  sim::DungeonFloors::unregisterFloor(-1016);
  EXPECT_EQ(stairs, (std::vector<WorldMapStairMarker>{{1, 2, sim::WorldMapStairKind::teleport},
                                                      {3, 4, sim::WorldMapStairKind::up},
                                                      {5, 6, sim::WorldMapStairKind::down}}));
}

TEST(MinimapFloorQueries, ADeathMarkerShowsOnItsFloorUntilItExpires) {
  sim::HeadlessActor hero("local", 100, 0, 0);
  // The expiry is the first moment at which the marker is gone: at 4999 it still shows, at 5000 it
  // does not.
  hero.deathMarker = sim::DeathMarker{.floorId = 100, .tileX = 3, .tileY = 4, .expiresAtEpochMs = 5000};
  EXPECT_EQ(collectDeathMapMarker(&hero, 100, 4999)->tileX, 3);
  EXPECT_FALSE(collectDeathMapMarker(&hero, 100, 5000).has_value());
  EXPECT_FALSE(collectDeathMapMarker(&hero, 200, 10).has_value());
  // Without a hero the queries still answer: no death marker, level 1 and no tile. Callers may ask
  // before a hero exists.
  EXPECT_FALSE(collectDeathMapMarker(nullptr, 100, 10).has_value());
  EXPECT_EQ(minimapPlayerLevel(nullptr), 1);
  EXPECT_FALSE(minimapPlayerTile(nullptr).has_value());
}

TEST(MinimapDestinationNotifier, TellsOnlyOfAChangeAndShowsOnlyOnItsFloor) {
  // Setting an equal goal again is silent, so the two calls below count once. The goal itself
  // keeps its floor, and asking for another floor gives nothing without clearing it.
  MinimapDestination destination;
  Counter counter;
  destination.addListener<&Counter::bump>(&counter);
  destination.set(MinimapGoal{100, 4, 5});
  destination.set(MinimapGoal{100, 4, 5});
  EXPECT_EQ(counter.count, 1);
  EXPECT_TRUE(destination.on(100).has_value());
  EXPECT_FALSE(destination.on(101).has_value());
  destination.removeListener<&Counter::bump>(&counter);
}

TEST(MinimapViewState, TheEdgeFollowsTheScaleAndSizeAndTheStepperStopsAtItsEnds) {
  // Scale and size are both percentages of an edge of 148: 148 * 1.00 * 0.80 = 118.4, and 148 *
  // 1.00 * 2.00 = 296. Swapping the two factors gives the same edge.
  EXPECT_DOUBLE_EQ(MinimapViewState::floatingEdge(100, 80), 118.4);
  EXPECT_DOUBLE_EQ(MinimapViewState::floatingEdge(100, 200), 296);
  EXPECT_DOUBLE_EQ(MinimapViewState::floatingEdge(200, 100), 296);
  // The stepper runs from 80 to 200. At either end only the way back is open, while 100 can go
  // both ways.
  EXPECT_FALSE(MinimapViewState::canGrow(200));
  EXPECT_TRUE(MinimapViewState::canShrink(200));
  EXPECT_FALSE(MinimapViewState::canShrink(80));
  EXPECT_TRUE(MinimapViewState::canGrow(100));
  EXPECT_TRUE(MinimapViewState::canShrink(100));
}

TEST(MinimapViewState, BrowsingAnotherLevelEndsOnTheHerosFloorOrWhenTheHeroMoves) {
  // Listed from the top down, so a step of +1 goes to a deeper floor and -1 to a higher one. The
  // hero's floor 100 lies in the middle.
  const std::vector<std::int64_t> floors{101, 100, -101};
  MinimapViewState state;
  // The state needs to know the hero's floor before any step, since browsing starts from there.
  state.observeCurrentFloor(100);
  EXPECT_TRUE(state.onMyFloor());
  EXPECT_TRUE(state.canStep(floors, -1));
  ASSERT_TRUE(state.stepFloor(floors, +1));
  EXPECT_EQ(state.shownFloorId(), -101);
  EXPECT_FALSE(state.onMyFloor());
  EXPECT_FALSE(state.canStep(floors, +1));
  // Stepping back onto the hero's floor is the normal state again.
  ASSERT_TRUE(state.stepFloor(floors, -1));
  // No viewed floor means that the map follows the hero. Stepping back onto floor 100 clears the
  // value and does not store 100, so later moves of the hero are followed again.
  EXPECT_FALSE(state.viewedFloorId().has_value());
  EXPECT_TRUE(state.onMyFloor());
  ASSERT_TRUE(state.stepFloor(floors, -1));
  EXPECT_EQ(state.shownFloorId(), 101);
  // The hero changing floors brings the map back to it.
  state.observeCurrentFloor(200);
  // The browsed floor 101 is forgotten as soon as the hero stands on another floor. With nothing
  // left to return from, returnToMyFloor answers false.
  EXPECT_EQ(state.shownFloorId(), 200);
  EXPECT_FALSE(state.returnToMyFloor());
  // A land of one floor has no steps.
  EXPECT_FALSE(state.canStep({200}, -1));
  EXPECT_FALSE(state.canStep({200}, +1));
}

TEST(MinimapViewState, TheGoalIsReachedOnlyOnceNothingIsLeftToWalk) {
  const std::optional<MinimapGoal> goal = MinimapGoal{100, 4, 5};
  // The hero is on the goal's very tile but still has steps to walk, so this does not count as
  // arrival yet.
  EXPECT_FALSE(MinimapViewState::arrived(goal, 100, 4, 5, true));
  EXPECT_TRUE(MinimapViewState::arrived(goal, 100, 4, 5, false));
  EXPECT_FALSE(MinimapViewState::arrived(goal, 101, 4, 5, false));
  EXPECT_FALSE(MinimapViewState::arrived(std::nullopt, 100, 4, 5, false));
}

TEST(MinimapViewState, AFallLetsTheGoalGoWhereverTheHeroLies) {
  const std::optional<MinimapGoal> goal = MinimapGoal{100, 4, 5};
  // The field over is the expected answer: a goal ends by arrival or by a fall, and after a fall
  // neither floor, tile nor walking matters. The last case has no goal, so even a fall ends
  // nothing.
  struct Case {
    std::optional<MinimapGoal> goal;
    std::int64_t floor, x, y;
    bool walking, fallen, over;
  };
  for (const Case& c : std::vector<Case>{
           {goal, 100, 9, 9, true, true, true},       // fell on the way
           {goal, 101, 4, 5, false, true, true},      // fell on another floor
           {goal, 100, 9, 9, true, false, false},     // still on the way
           {goal, 100, 4, 5, false, false, true},     // reached
           {std::nullopt, 100, 4, 5, false, true, false},
       }) {
    EXPECT_EQ(MinimapViewState::goalOver(c.goal, c.floor, c.x, c.y, c.walking, c.fallen), c.over)
        << c.floor << " " << c.x << "," << c.y << " walking " << c.walking << " fallen " << c.fallen;
  }
}

TEST(WorldMapOverlayState, OpensAgainOnItsFloorButNeverSwitchesFloorsWhileClosed) {
  WorldMapOverlayState state;
  Counter counter;
  state.addListener<&Counter::bump>(&counter);
  // While the map is closed, showing a floor and closing again both do nothing and notify nobody,
  // hence the count of 0 below.
  state.showFloor(100);
  state.close();
  EXPECT_FALSE(state.isOpen());
  EXPECT_EQ(counter.count, 0);
  state.open(100);
  state.open(100);
  // Opening notifies each time, even when the map is already open on that floor.
  EXPECT_EQ(counter.count, 2);
  state.showFloor(100);
  // Showing the floor already shown is silent, unlike opening it again.
  EXPECT_EQ(counter.count, 2);
  state.showFloor(101);
  EXPECT_EQ(state.floorId(), 101);
  state.close();
  EXPECT_FALSE(state.isOpen());
  // Two openings, the switch to floor 101 and the closing make four.
  EXPECT_EQ(counter.count, 4);
  state.removeListener<&Counter::bump>(&counter);
}

TEST(WorldMapViewState, ZoomStaysWithinOneToTenAndMarkersFollowInSteps) {
  // The view keeps two values: scale is the exact enlargement used for the map, and zoom is the
  // one the markers follow. Marker size is 1.25 divided by zoom, so 1.25 at the start and 0.625 at
  // zoom 2.
  WorldMapViewState view;
  const QSizeF box(200, 100);
  EXPECT_DOUBLE_EQ(view.markerScale(), 1.25);
  EXPECT_TRUE(view.zoomAbout(2, QPointF(100, 50), box));
  EXPECT_DOUBLE_EQ(view.markerScale(), 0.625);
  // The point under the cursor stays under it.
  EXPECT_EQ(view.canvas(box), QRectF(-100, -50, 400, 200));
  // Below 0.01 the markers keep their size.
  EXPECT_FALSE(view.zoomAbout(1.004, QPointF(100, 50), box));
  // The factor multiplies the present scale: 2 * 1.004 = 2.008. That is only 0.008 more, so zoom
  // stays at 2 and the call answers false, while the scale has moved on.
  EXPECT_DOUBLE_EQ(view.zoom(), 2);
  EXPECT_NE(view.scale(), 2);
  (void)view.zoomAbout(100, QPointF(0, 0), box);
  // A factor of 100 would go far past the upper end and is held at 10; the tiny factor after it is
  // held at 1 in the same way.
  EXPECT_DOUBLE_EQ(view.scale(), 10);
  (void)view.zoomAbout(0.001, QPointF(0, 0), box);
  EXPECT_DOUBLE_EQ(view.scale(), 1);
  // Panning never leaves the box uncovered.
  view.panBy(QPointF(50, 50), box);
  // At scale 1 the map is exactly as large as the box, so there is no room to pan in any
  // direction.
  EXPECT_EQ(view.pan(), QPointF(0, 0));
  (void)view.zoomAbout(2, QPointF(0, 0), box);
  view.panBy(QPointF(-1000, -1000), box);
  // At scale 2 the map measures 400 by 200 in a box of 200 by 100. It can move by the surplus of
  // 200 and 100 at most, where its right and bottom edges meet those of the box.
  EXPECT_EQ(view.pan(), QPointF(-200, -100));
  view.reset();
  EXPECT_DOUBLE_EQ(view.scale(), 1);
  EXPECT_EQ(view.pan(), QPointF());
}

TEST(WorldMapBox, KeepsTheFloorsShapeCentredInTheArea) {
  // A 2 to 1 floor in an area of 400 by 100 is limited by the height: 200 by 100, with (400 - 200)
  // / 2 = 100 left free on each side. The tall area below is limited by its width instead and
  // leaves 150 above and below.
  EXPECT_EQ(worldMapBox(QRectF(0, 0, 400, 100), 2, 1), QRectF(100, 0, 200, 100));
  EXPECT_EQ(worldMapBox(QRectF(0, 0, 100, 400), 1, 1), QRectF(0, 150, 100, 100));
  // A floor without columns has no shape to keep, so the box is empty.
  EXPECT_TRUE(worldMapBox(QRectF(0, 0, 100, 100), 0, 4).isEmpty());
}

TEST(OnlinePlayers, TheRosterNamesEveryoneOnceSortedWithoutRegardToCase) {
  using sim::wire::Json;
  // Entries come from outside and may be malformed. A level of 12.9 is cut to 12, a missing or
  // non-numeric one becomes 1, a blank or missing name becomes "Adventurer", and an entry that is
  // not an object is dropped. Five of the six remain.
  const std::vector<OnlinePlayer> others = OnlinePlayers::fromRoster({
      Json{{"name", "  zora "}, {"level", 12.9}},
      Json{{"name", "Anna"}},
      Json{{"name", "   "}, {"level", 3}},
      Json{{"level", 7}},
      Json("not an entry"),
      Json{{"name", "Bjorn"}, {"level", "high"}},
  });
  // The local player is added to the others here and sorted in with them, so Mira comes between
  // Bjorn and zora and not at the front.
  const std::vector<OnlinePlayer> roster = OnlinePlayers::roster({.name = "Mira", .level = 4}, others);
  std::vector<std::pair<std::string, std::int64_t>> rows;
  for (const OnlinePlayer& p : roster) rows.emplace_back(p.name, p.level);
  EXPECT_EQ(rows, (std::vector<std::pair<std::string, std::int64_t>>{
                      {"Adventurer", 3}, {"Adventurer", 7}, {"Anna", 1}, {"Bjorn", 1}, {"Mira", 4}, {"zora", 12}}));
  EXPECT_TRUE(OnlinePlayers::isHero({.name = "MIRA"}, "mira"));
  EXPECT_FALSE(OnlinePlayers::isHero({.name = "Anna"}, "mira"));
}

// "Lv" and "+" hold too few letters for a filled text to be recognised by its
// template, so these labels are looked up by their own entries.
TEST(MinimapLabels, LevelLabelsOfGroundsAndOnlinePlayersFollowTheLanguage) {
  // The installed language is global, so it is put back by a destructor. That also covers the
  // early return when the ASSERT below fails.
  struct English {
    ~English() { L10n::install(QStringLiteral("en"), {}); }
  } restore;
  struct Case {
    const char* code;
    L10nTable table;
    const char* ground;
    const char* player;
  };
  // English has an empty table, so its texts are the templates themselves with the level filled
  // in. German has one entry with the plus sign and one without, and each label must find its own.
  for (const Case& c : {Case{"en", {}, "Lv 3+", "Lv 4"},
                        Case{"de",
                             {{QStringLiteral("Lv {level}+"), QStringLiteral("St. {level}+")},
                              {QStringLiteral("Lv {level}"), QStringLiteral("St. {level}")}},
                             "St. 3+",
                             "St. 4"}}) {
    SCOPED_TRACE(c.code);
    // Has to come before the labels are made, since both are expected in this language.
    L10n::install(QString::fromLatin1(c.code), c.table);
    EXPECT_EQ(minimapGroundLevelLabel(3).toStdString(), c.ground);
    // Declared before the list, so that the list is destroyed first and its parent widget is still
    // alive then.
    QWidget parent;
    parent.resize(400, 400);
    OnlinePlayersList list(&parent, [](const std::string&) {});
    list.showAt(QPoint(300, 10), {{.name = "Mira", .level = 4}}, "Mira");
    // The label is found by its object name, so renaming it in the list breaks this lookup. The
    // roster has a single player, so the first match is the right one.
    const auto* level = list.panel()->findChild<QLabel*>(QStringLiteral("online-player-level"));
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->text().toStdString(), c.player);
  }
}

TEST(OnlinePlayers, APeersRosterIsBoundedInLengthAndName) {
  using sim::wire::Json;
  // Too many entries, names that are too long and a level far beyond a 64-bit integer, all at
  // once. Only the number of players and the length of the name are checked afterwards.
  std::vector<Json> flood(OnlinePlayers::kMaxPlayers + 50, Json{{"name", std::string(500, 'x')}, {"level", 1e300}});
  const std::vector<OnlinePlayer> others = OnlinePlayers::fromRoster(flood);
  ASSERT_EQ(others.size(), OnlinePlayers::kMaxPlayers);
  EXPECT_EQ(others.front().name.size(), OnlinePlayers::kMaxNameBytes);
  // The local player counts towards the limit, so with a full list of others the roster does not
  // grow by one.
  EXPECT_EQ(OnlinePlayers::roster({.name = "Mira"}, others).size(), OnlinePlayers::kMaxPlayers);
  // A name is cut at a whole character, never inside one.
  std::string wide;
  // Each character takes two bytes in UTF-8, 80 bytes in all. An odd length after the cut would
  // mean that half a character was left at the end.
  for (int i = 0; i < 40; ++i) wide += "\xc3\xa4";
  const std::vector<OnlinePlayer> cut = OnlinePlayers::fromRoster({Json{{"name", wide}}});
  ASSERT_EQ(cut.size(), 1u);
  EXPECT_LE(cut.front().name.size(), OnlinePlayers::kMaxNameBytes);
  EXPECT_EQ(cut.front().name.size() % 2, 0u);
  // Without an actor to take a name from, the local player is called "You".
  EXPECT_EQ(OnlinePlayers::localName(nullptr), "You");
}

TEST(NightReignMarks, DotsStandOnTheirTilesAndTilesOffTheMapOrAnOddTailAreSkipped) {
  QImage image(200, 200, QImage::Format_ARGB32);
  image.fill(Qt::black);
  {
    // The painter lives in its own block so that it has finished with the image before the pixels
    // are read.
    QPainter p(&image);
    // Five values: two monsters and a dangling column; one tile off the map.
    const NightReignMapMarks marks{.floorId = 7, .tiles = {50, 50, 150, 20, 90}, .bossTiles = {0, 0, 100, 3}};
    // A map of 100 by 100 tiles on 200 pixels gives 2 pixels a tile, so tile (50, 50) has its
    // centre at (101, 101). Column 100 is one past the last column, 99, and is skipped instead of
    // being painted at the edge.
    paintNightReignMarks(p, QRectF(0, 0, 200, 200), 100, 100, marks, 1);
  }
  // Red counts as strong above 150 and blue as weak below 120, which leaves room for the exact
  // shade and for soft edges.
  const auto red = [&](int x, int y) { return qRed(image.pixel(x, y)) > 150 && qBlue(image.pixel(x, y)) < 120; };
  EXPECT_TRUE(red(101, 101));                       // the monster at (50, 50)
  EXPECT_TRUE(qRed(image.pixel(1, 1)) > 150);       // the boss at (0, 0): its centre at (1, 1)
  EXPECT_EQ(image.pixel(181, 101), qRgb(0, 0, 0));  // (90, -) has no row
  EXPECT_EQ(image.pixel(199, 7), qRgb(0, 0, 0));    // (100, 3) lies off the map
  NightReignMinimapMarks& global = NightReignMinimapMarks::instance();
  // The list is longer than allowed and is cut to kMaxValues, so a long message cannot make the
  // marks grow without limit.
  global.apply(7, std::vector<std::int64_t>(NightReignMinimapMarks::kMaxValues + 10, 1), {});
  ASSERT_TRUE(global.on(7).has_value());
  EXPECT_EQ(global.on(7)->tiles.size(), NightReignMinimapMarks::kMaxValues);
  EXPECT_FALSE(global.on(8).has_value());
  // Two empty lists remove the marks of floor 7. This also leaves the shared instance without them
  // for other tests.
  global.apply(7, {}, {});
  EXPECT_FALSE(global.on(7).has_value());
}

TEST(MinimapPicture, AMapDrawnBeforeItsFloorsPictureWasReadyDrawsItOnceItIs) {
  auto snapshot = MinimapSnapshot::awaiting(8, 8, std::string("Test"));
  MinimapCanvasInput input;
  input.snapshot = snapshot;
  MinimapPicture picture;
  // The first update counts as a change even without terrain to show. The second, with nothing
  // new, does not, so waiting for a picture does not cause constant redrawing.
  EXPECT_TRUE(picture.update(input, QSize(64, 64), QRectF(0, 0, 64, 64)));
  EXPECT_FALSE(picture.update(input, QSize(64, 64), QRectF(0, 0, 64, 64)));
  // The same snapshot gains its picture in place.
  std::vector<std::uint32_t> colors(64, MinimapColors::kFloor);
  QImage image = MinimapSnapshot::imageOf(colors, 8, 8);
  snapshot->attach(std::move(colors), std::move(image));
  // The input still holds the same snapshot pointer, so comparing pointers alone would miss this.
  // The picture also has to notice that the snapshot now has its image.
  EXPECT_TRUE(picture.update(input, QSize(64, 64), QRectF(0, 0, 64, 64)));
  EXPECT_EQ(picture.pixmap().toImage().pixel(32, 32), MinimapColors::kFloor);
  // Once the terrain has been drawn, the same input is again no reason to redraw.
  EXPECT_FALSE(picture.update(input, QSize(64, 64), QRectF(0, 0, 64, 64)));
}

}  // namespace
}  // namespace quill::client
