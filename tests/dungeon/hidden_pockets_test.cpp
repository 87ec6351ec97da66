/*
 * Tests hidden pockets, rectangles on a floor that a player may visit for a limited time, from
 * reading their JSON to the altar that leads in and the experience bonus inside. PocketWorld puts
 * one pocket on floor 100 of the instance world, and AltarWorld adds an altar that sends its user
 * there. A visit starts by a direct call or by an offer at the altar, and simulation ticks then
 * warn, expire or end it. Where a test writes an actor's coordinates, it calls syncActorOccupancy
 * before going on.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "imports/content_json.h"
#include "instance_fixture.h"
#include "sim/items/altar_authority.h"
#include "sim/protocol/messages_altars.h"
#include "sim/world/hidden_pockets.h"

namespace quill::sim::testing {
namespace {

// Wraps the bare list in an object and reads it for floor 7, which becomes the return floor of an
// entry that names none.
std::vector<HiddenPocket> parse(const std::string& list) {
  return parseHiddenPockets(nlohmann::ordered_json::parse(std::string(R"({"hiddenPockets": )") + list + "}"), 7);
}

// The rectangle is x, y, width, height: it covers x 10 to 14 and y 10 to 13, so the exit is its
// last tile. The optional numbers are left out, so this entry reads back their defaults.
constexpr const char* kSound =
    R"({"id": "nook", "rect": [10, 10, 5, 4], "landing": [11, 11], "exit": [14, 13], "returnTo": {"x": 3, "y": 4}})";

TEST(HiddenPocketReading, MalformedEntriesAreSkippedAndNumbersClamped) {
  // Seven entries fall away: a bare number, a missing id, an empty id, a zero width, a rectangle
  // of three numbers, no landing, and a return point without y. A skipped entry does not cost the
  // others their place, so "short" and "far" remain in list order.
  const auto pockets = parse(
      R"([7, {"rect": [1, 1, 2, 2], "landing": [1, 1], "exit": [1, 1], "returnTo": {"x": 0, "y": 0}},
          {"id": "", "rect": [1, 1, 2, 2], "landing": [1, 1], "exit": [1, 1], "returnTo": {"x": 0, "y": 0}},
          {"id": "flat", "rect": [1, 1, 0, 2], "landing": [1, 1], "exit": [1, 1], "returnTo": {"x": 0, "y": 0}},
          {"id": "three", "rect": [1, 1, 2], "landing": [1, 1], "exit": [1, 1], "returnTo": {"x": 0, "y": 0}},
          {"id": "nolanding", "rect": [1, 1, 2, 2], "exit": [1, 1], "returnTo": {"x": 0, "y": 0}},
          {"id": "noy", "rect": [1, 1, 2, 2], "landing": [1, 1], "exit": [1, 1], "returnTo": {"x": 0}},
          {"id": "short", "rect": [1, 1, 2, 2], "landing": [1, 1], "exit": [1, 1], "returnTo": {"x": 0, "y": 0},
           "durationSeconds": 10, "maxOccupants": 0, "xpBonusPct": 250},
          {"id": "far", "name": "Far Nook", "rect": [1, 1, 2.9, 2], "landing": [1, 1], "exit": [1, 1],
           "returnTo": {"x": 5, "y": 6, "floor": 100}, "durationSeconds": 100000}])");
  ASSERT_EQ(pockets.size(), 2u);
  EXPECT_EQ(pockets[0].id, "short");
  EXPECT_EQ(pockets[0].name, "short");
  // Numbers out of range are pulled to the nearest bound, not refused: 10 seconds becomes 60, 0
  // occupants becomes 1, and a bonus of 250 becomes 100.
  EXPECT_EQ(pockets[0].durationSeconds, 60);
  EXPECT_EQ(pockets[0].maxOccupants, 1);
  EXPECT_EQ(pockets[0].xpBonusPct, 100);
  EXPECT_EQ(pockets[0].returnFloorId, 7);
  EXPECT_EQ(pockets[1].name, "Far Nook");
  EXPECT_EQ(pockets[1].width, 2);
  EXPECT_EQ(pockets[1].durationSeconds, 86400);
  EXPECT_EQ(pockets[1].returnFloorId, 100);
  EXPECT_EQ(parse(R"([)" + std::string(kSound) + "]")[0].durationSeconds, 1800);
  EXPECT_EQ(parse(R"([)" + std::string(kSound) + "]")[0].maxOccupants, 8);
  // A wrong type in an otherwise sound entry fails the whole list.
  EXPECT_THROW(
      parse(R"([{"id": "x", "rect": [1, 1, 2, 2], "landing": [1, 1], "exit": [1, 1], "returnTo": {"x": 0, "y": 0},
                 "durationSeconds": "long"}])"),
      ContentError);
  EXPECT_THROW(
      parse(R"([{"id": "x", "name": 4, "rect": [1, 1, 2, 2], "landing": [1, 1], "exit": [1, 1],
                 "returnTo": {"x": 0, "y": 0}}])"),
      ContentError);
}

struct PocketWorld {
  InstanceWorld iw;
  HiddenPocket pocket;
  PocketWorld() {
    pocket = parse(R"([{"id": "nook", "name": "Quiet Nook", "rect": [10, 10, 5, 4], "landing": [11, 11],
                        "exit": [14, 13], "returnTo": {"x": 30, "y": 31}, "durationSeconds": 120,
                        "maxOccupants": 1, "xpBonusPct": 25}])")[0];
    // The pocket was read for floor 7, which this world does not have, so both of its floors are
    // moved to 100 before it is stored.
    pocket.floorId = pocket.returnFloorId = 100;
    // The world holds its own copy: a later change to the pocket member must be inserted again to
    // reach it, as the experience test does.
    iw.world().hiddenPocketsByFloor.insert_or_assign(100, std::vector<HiddenPocket>{pocket});
  }
  std::vector<SimEvent> tick(double dt = 0.05) { return iw.sim.tick(dt); }
  // Runs the world for the given simulated seconds and keeps the pocket events.
  std::vector<HiddenPocketEvent> run(double seconds) {
    std::vector<HiddenPocketEvent> out;
    // Adding 0.05 over and over gathers rounding error, and the small margin keeps that from
    // causing an extra tick: 2.0 seconds is 40 ticks.
    for (double t = 0; t < seconds - 1e-9; t += 0.05) {
      for (const auto& e : eventsOf<HiddenPocketEvent>(tick())) out.push_back(*e);
    }
    return out;
  }
};

TEST(HiddenPocketVisits, AVisitWarnsOnceAndEndsAtTheReturnPoint) {
  PocketWorld pw;
  HeadlessActor& p = pw.iw.player("p", 100, 11, 11);
  const auto entered = HiddenPocketAuthority::startVisit(pw.iw.world(), "p", pw.pocket);
  ASSERT_EQ(entered.size(), 1u);
  EXPECT_EQ(entered[0].as<HiddenPocketEvent>()->phase, HiddenPocketPhase::entered);
  EXPECT_EQ(entered[0].as<HiddenPocketEvent>()->remainingSeconds, 120);
  // 61.5 seconds left: no warning yet.
  EXPECT_TRUE(pw.run(58.5).empty());
  // This run leaves 59.5 seconds, so the 60-second mark is crossed within it. The next run goes
  // past the end and must bring the expiry without a second warning.
  auto events = pw.run(2.0);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].phase, HiddenPocketPhase::warning);
  EXPECT_EQ(events[0].remainingSeconds, 60);
  EXPECT_EQ(events[0].xpBonusPct, 25);
  events = pw.run(60.0);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].phase, HiddenPocketPhase::expired);
  EXPECT_EQ(events[0].floorId, 100);
  EXPECT_EQ(p.floorId, 100);
  EXPECT_LE(tileChebyshev(p.tileX(), p.tileY(), 30, 31), 1);
  EXPECT_TRUE(pw.iw.world().hiddenPocketVisits.empty());
}

TEST(HiddenPocketVisits, TheExitTileEndsTheVisitAtTheNextStep) {
  PocketWorld pw;
  HeadlessActor& p = pw.iw.player("p", 100, 14, 13);
  (void)HiddenPocketAuthority::startVisit(pw.iw.world(), "p", pw.pocket);
  const auto events = eventsOf<HiddenPocketEvent>(pw.tick());
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]->phase, HiddenPocketPhase::left);
  EXPECT_FALSE(pw.pocket.contains(p.tileX(), p.tileY()));
}

TEST(HiddenPocketVisits, WalkingOutEndsTheVisitSilentlyAndComingBackInIsStraying) {
  PocketWorld pw;
  HeadlessActor& p = pw.iw.player("p", 100, 11, 11);
  (void)HiddenPocketAuthority::startVisit(pw.iw.world(), "p", pw.pocket);
  // Tiles are 16 units wide, so this is tile 20, beyond the pocket's last column, 14.
  p.x = 20 * 16.0;
  pw.iw.world().syncActorOccupancy("p");
  EXPECT_TRUE(eventsOf<HiddenPocketEvent>(pw.tick()).empty());
  EXPECT_TRUE(pw.iw.world().hiddenPocketVisits.empty());
  p.x = 12 * 16.0;
  pw.iw.world().syncActorOccupancy("p");
  // Standing inside without a visit is enough to be sent to the return point, with an expired
  // event although the 120 seconds have not passed.
  const auto events = pw.run(1.0);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].phase, HiddenPocketPhase::expired);
  EXPECT_LE(tileChebyshev(p.tileX(), p.tileY(), 30, 31), 1);
}

TEST(HiddenPocketVisits, TheDeadStayUntilTheyRiseAndRoomIgnoresTheAskerAndBots) {
  PocketWorld pw;
  HeadlessActor& p = pw.iw.player("p", 100, 11, 11);
  (void)HiddenPocketAuthority::startVisit(pw.iw.world(), "p", pw.pocket);
  p.hp = 0;
  // 130 seconds is past the 120 allowed, yet the dead visitor is neither warned nor moved, and the
  // visit stays on record.
  EXPECT_TRUE(pw.run(130).empty());
  EXPECT_EQ(p.tileX(), 11);
  EXPECT_FALSE(pw.iw.world().hiddenPocketVisits.empty());

  // The pocket holds one, but the asker is left out of the count, so p has room while lying
  // inside.
  EXPECT_TRUE(HiddenPocketAuthority::hasRoomFor(pw.iw.world(), pw.pocket, "p"));
  pw.iw.player("bot", 100, 12, 12);
  pw.iw.world().virtualPlayerIds.insert_or_assign("bot", true);
  EXPECT_EQ(HiddenPocketAuthority::occupants(pw.iw.world(), pw.pocket, "p"), 0);
  // The dead visitor counts as one inside.
  EXPECT_EQ(HiddenPocketAuthority::occupants(pw.iw.world(), pw.pocket, "other"), 1);
  EXPECT_FALSE(HiddenPocketAuthority::hasRoomFor(pw.iw.world(), pw.pocket, "other"));
}

// An offer altar at (5, 5) of floor 100 that carries the bearer of item 600
// into the pocket.
struct AltarWorld : PocketWorld {
  // Floor 100 is drawn again with the altar's tile set, and the same map goes to collision and
  // authority so that the two agree.
  explicit AltarWorld(std::string pocketId = "nook") {
    CachedFloorMap map = drawnFloor(openRows(140, 140));
    map.layers["items"][5][5] = 6114;
    iw.world().collision.registerFloor(100, map, {});
    iw.world().authority.registerFloor(100, map, {});
    OfferAltair altar{5, 5, {}, {600}, 11, 11, 100, std::move(pocketId)};
    iw.world().offerAltairsByFloor.insert_or_assign(100, std::vector<OfferAltair>{altar});
  }
  HeadlessActor& bearer(const std::string& id) {
    HeadlessActor& a = iw.player(id, 100, 5, 6);
    a.inventory.push_back(HeadlessInventoryEntry{.itemClassId = 600});
    return a;
  }
  std::vector<SimEvent> offer(const std::string& id) { return iw.submit(OfferAltairIntent{id, 5, 5, {}}); }
};

std::string offerReason(const std::vector<SimEvent>& events) {
  for (const auto& r : eventsOf<OfferAltairResultEvent>(events)) return r->success ? "ok" : r->reason.value_or("?");
  return "<none>";
}

TEST(HiddenPocketAltars, AnAltarCarriesIntoThePocketAndStartsTheVisit) {
  AltarWorld aw;
  HeadlessActor& p = aw.bearer("p");
  const auto events = aw.offer("p");
  ASSERT_EQ(offerReason(events), "ok");
  EXPECT_EQ(p.tileX(), 11);
  // Both indexes start at 0, so a missing pocket event fails the order check below.
  std::size_t result = 0, pocket = 0;
  for (std::size_t i = 0; i < events.size(); ++i) {
    if (events[i].is<OfferAltairResultEvent>()) result = i;
    if (events[i].is<HiddenPocketEvent>()) pocket = i;
  }
  EXPECT_GT(pocket, result);
  EXPECT_EQ(events[pocket].as<HiddenPocketEvent>()->phase, HiddenPocketPhase::entered);
  ASSERT_NE(aw.iw.world().hiddenPocketVisits.get("p"), nullptr);
  // The one place is taken now.
  HeadlessActor& q = aw.bearer("q");
  q.x = 4 * 16.0;
  aw.iw.world().syncActorOccupancy("q");
  EXPECT_EQ(offerReason(aw.offer("q")), "pocketFull");
}

TEST(HiddenPocketAltars, AnAltarNamingNoPocketOfItsFloorIsClosed) {
  AltarWorld aw("elsewhere");
  aw.bearer("p");
  EXPECT_EQ(offerReason(aw.offer("p")), "destinationClosed");
}

}  // namespace
}  // namespace quill::sim::testing

namespace quill::sim::testing {
namespace {

// The bonus is a percentage added as the monster is spawned: 100 at 25 percent becomes 125, and 10
// at 33 percent comes to 13.3 and counts as 13. The last two cases mark the edge: x 14 is still
// inside and turns 8 into 10, while x 15 is outside and leaves 8.
TEST(HiddenPocketExperience, AMonsterBornInsideIsWorthThePocketsBonus) {
  struct Case {
    std::int64_t x, y, bonus, experience, worth;
  };
  for (const Case& c : {Case{11, 11, 25, 100, 125}, Case{11, 11, 33, 10, 13}, Case{11, 11, 0, 100, 100},
                        Case{20, 20, 25, 100, 100}, Case{14, 13, 25, 8, 10}, Case{15, 13, 25, 8, 8}}) {
    PocketWorld pw;
    pw.pocket.xpBonusPct = c.bonus;
    pw.iw.world().hiddenPocketsByFloor.insert_or_assign(100, std::vector<HiddenPocket>{pw.pocket});
    HeadlessMonsterSnapshot record = HeadlessDungeonState::monsterFromBalance(1121, 100, c.x, c.y);
    record.experienceReward = c.experience;
    EXPECT_EQ(pw.iw.world().spawnMonster(std::move(record)).experienceReward, c.worth)
        << c.x << "," << c.y << " bonus " << c.bonus;
  }
}

}  // namespace
}  // namespace quill::sim::testing
