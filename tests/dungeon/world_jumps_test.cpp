/*
 * Sends intents into a small in-memory world and checks two results together: the events that
 * submit returns and the actor fields it changed. It covers warps between teleport stones, ship
 * voyages, refused travel, respawn and friend teleports, and ends with home rules checked without
 * a world. Actors come back from the fixture as references, so a test arranges a case by writing
 * hp, gold or position straight into the live actor. A position written this way does not pass
 * through the travel code, which is why syncActorOccupancy follows where the world must learn the
 * new tile. Expected tiles and prices rest on the stone list loaded by the shared fixture.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "instance_fixture.h"
#include "sim/map/floor_ids.h"

namespace quill::sim::testing {
namespace {

// The mainland city and home floor plus the surface floors of the other
// lands, each with its harbour.
struct LandsWorld : InstanceWorld {
  // The stone list is static, shared by the whole process, not held by this world. The numbers
  // below lean on it: the market stone costs 20 and stands at 106,104, so changing either shifts
  // the gold and landing tiles expected by the warp tests.
  LandsWorld() {
    t.addFloor(200, openRows(140, 140));
    t.addFloor(300, openRows(140, 140));
    // This floor is larger than the others because the tests use tiles on it as far out as x 183,
    // which 140 would not hold.
    t.addFloor(400, openRows(200, 140));
    TeleportStoneCatalog::loadFromFloorJsonList(nlohmann::ordered_json::parse(R"([
      {"id": 100, "teleportStones": [{"id": "market", "name": "Market", "goldPrice": 20, "x": 106, "y": 104}]},
      {"id": 101, "teleportStones": [{"id": "ward", "name": "Ward", "goldPrice": 0, "x": 101, "y": 100}]},
      {"id": 200, "teleportStones": [{"id": "dunes", "name": "Dunes", "goldPrice": 0, "x": 90, "y": 90}]}])"));
  }
  // Without this the stones would outlive the fixture and leak into whatever test runs next in the
  // same process.
  ~LandsWorld() { TeleportStoneCatalog::clear(); }
};

// Follows one hero with 25 gold through finding a stone, the silent refusals and one paid warp.
// The refusals here return no event at all, so an empty list is the expected answer.
TEST(TeleportStoneWorldTest, DiscoverWarpAndSilentRefusals) {
  LandsWorld w;
  HeadlessActor& p = w.player("p", 100, 105, 106, 25);
  // Diagonally beside the tile below the stone.
  auto events = w.submit(ActivateTeleportStoneIntent{"p", "market"});
  ASSERT_EQ(eventsOf<TeleportStoneDiscoveredEvent>(events).size(), 1u);
  // A stone already known is not discovered twice: the second touch answers with the current state
  // instead.
  events = w.submit(ActivateTeleportStoneIntent{"p", "market"});
  EXPECT_TRUE(eventsOf<TeleportStoneDiscoveredEvent>(events).empty());
  ASSERT_EQ(eventsOf<TeleportStoneStateEvent>(events).size(), 1u);
  // Two tiles away discovers nothing.
  p.x = 100 * 16.0;
  EXPECT_TRUE(w.submit(ActivateTeleportStoneIntent{"p", "ward"}).empty());
  p.discoveredTeleportStoneIds = {"ward", "market", "dunes"};
  // The ids were stored as ward, market, dunes and come back in alphabetical order. The list also
  // keeps dunes, which lies in another land, so it is not narrowed to the stones the hero could
  // warp to now.
  EXPECT_EQ(eventsOf<TeleportStoneStateEvent>(w.submit(RequestTeleportStoneStateIntent{"p"}))[0]->discoveredStoneIds,
            (std::vector<std::string>{"dunes", "market", "ward"}));

  p.floorId = 101;
  p.x = 20 * 16.0;
  p.y = 20 * 16.0;
  // Floor and position were set by hand, at 16 units to a tile, so 20 * 16.0 is tile 20. The
  // occupancy map still holds the old tile until this call.
  w.world().syncActorOccupancy("p");
  // Another land's stone is out of the network; the dead never warp.
  EXPECT_TRUE(w.submit(WarpTeleportStoneIntent{"p", "dunes"}).empty());
  // The hero knows the market stone and can pay for it, and the same warp succeeds below once hp
  // is back, so death alone causes this refusal.
  p.hp = 0;
  EXPECT_TRUE(w.submit(WarpTeleportStoneIntent{"p", "market"}).empty());
  EXPECT_EQ(p.floorId, 101);
  p.hp = 100;
  // A body beside the stone: the arrival lands on its other side (the
  // stone's own tile and the one behind it are never a landing).
  w.player("sitter", 100, 105, 104);
  // The sitter holds 105,104, left of the stone at 106,104, so the landing moves to 107,104. The
  // price of 20 leaves 5 of the 25 gold.
  events = w.submit(WarpTeleportStoneIntent{"p", "market"});
  const auto warp = eventsOf<TeleportStoneWarpEvent>(events);
  ASSERT_EQ(warp.size(), 1u);
  EXPECT_EQ(warp[0]->goldSpent, 20);
  EXPECT_EQ(warp[0]->goldAfter, 5);
  EXPECT_EQ(p.floorId, 100);
  EXPECT_EQ(p.tileX(), 107);
  EXPECT_EQ(p.tileY(), 104);
  EXPECT_EQ(warp[0]->toX, 107);
  EXPECT_EQ(warp[0]->toY, 104);
  // A warp reports itself twice: once as a warp with its cost, and once as the ordinary travel
  // event.
  ASSERT_EQ(eventsOf<TravelEvent>(events).size(), 1u);
  // Five gold left: the market stone is out of reach.
  p.floorId = 101;
  EXPECT_TRUE(w.submit(WarpTeleportStoneIntent{"p", "market"}).empty());
}

// The stone is drawn over its own tile and the one behind it: a warp puts
// the hero beside it, the nearest free tile of the ring around it in the
// landing's order (left, right, then the front row), never inside it.
TEST(TeleportStoneWorldTest, AWarpLandsBesideTheStoneWhereTheHeroIsSeen) {
  // The tiles occupied on floor 100 before the warp, and the tile where the hero must then land.
  struct Case {
    std::vector<std::pair<std::int64_t, std::int64_t>> taken;
    std::int64_t x, y;
  };
  // Each row blocks the landing of the row before it, so together they walk through the order of
  // preference. The last row also blocks 107,103 but leaves 106,103 free: that is the tile behind
  // the stone, so the hero must pass it over and land on 105,105.
  const Case cases[] = {
      {{}, 105, 104},
      {{{105, 104}}, 107, 104},
      {{{105, 104}, {107, 104}}, 106, 105},
      {{{105, 104}, {107, 104}, {106, 105}}, 105, 103},
      {{{105, 104}, {107, 104}, {106, 105}, {105, 103}, {107, 103}}, 105, 105},
  };
  for (const Case& c : cases) {
    // A new world for each row keeps the sitters of one case from blocking tiles in the next. The
    // old one is destroyed at the end of the pass, so its clearing of the stone list comes before
    // the next load.
    LandsWorld w;
    HeadlessActor& p = w.player("p", 101, 20, 20, 25);
    p.discoveredTeleportStoneIds = {"market"};
    int n = 0;
    // The counter gives each sitter its own actor id. The reference p was taken before these
    // actors were added and is read after the warp, so it must stay valid while the fixture adds
    // players.
    for (const auto& [x, y] : c.taken) w.player("sitter" + std::to_string(n++), 100, x, y);
    const auto events = w.submit(WarpTeleportStoneIntent{"p", "market"});
    const auto warp = eventsOf<TeleportStoneWarpEvent>(events);
    // This stops the test on failure because warp[0] is read below; the streamed count tells which
    // row failed.
    ASSERT_EQ(warp.size(), 1u) << c.taken.size();
    EXPECT_EQ(p.floorId, 100);
    EXPECT_EQ(std::make_pair(p.tileX(), p.tileY()), std::make_pair(c.x, c.y)) << c.taken.size() << " taken";
    EXPECT_EQ(std::make_pair(warp[0]->toX, warp[0]->toY), std::make_pair(c.x, c.y));
  }
}

// One world serves the whole table, which works only because a refused voyage leaves its actor
// where it stood.
TEST(ShipWorldTest, RefusalsTable) {
  LandsWorld w;
  HeadlessActor& p = w.player("p", 100, 60, 112, 1000);
  // One gold short of the fare of 150.
  HeadlessActor& poor = w.player("poor", 100, 61, 112, 149);
  HeadlessActor& far = w.player("far", 100, 80, 80, 1000);
  // Stands beside the captain with plenty of gold, so only hp 0 stands in the way. The refusal has
  // no reason of its own and reads not_at_captain.
  HeadlessActor& dead = w.player("dead", 100, 59, 112, 1000);
  dead.hp = 0;
  HeadlessActor& fighter = w.player("fighter", 100, 60, 113, 1000);
  fighter.fightStatusSeconds = 30;
  (void)far;
  (void)poor;
  (void)p;
  // Some rows also fix which check wins. The fighter asks for the land he is already in, yet hears
  // in_combat and not already_here. The locked land is asked for by p, who has 1000 gold, so the
  // fare cannot be the cause.
  const struct {
    const char* actor;
    const char* land;
    const char* reason;
  } cases[] = {
      {"dead", "kemet", "not_at_captain"}, {"far", "kemet", "not_at_captain"},   {"p", "atlantis", "unknown_land"},
      {"p", "", "unknown_land"},           {"fighter", "mainland", "in_combat"}, {"p", "mainland", "already_here"},
      {"p", "vozavuzovo", "story_locked"}, {"poor", "kemet", "not_enough_gold"},
  };
  for (const auto& c : cases) {
    const auto events = w.submit(SailShipIntent{c.actor, c.land});
    const auto refused = eventsOf<ShipVoyageRejectedEvent>(events);
    ASSERT_EQ(refused.size(), 1u) << c.actor << " " << c.land;
    EXPECT_EQ(refused[0]->reason, c.reason) << c.actor << " " << c.land;
    // The land comes back as it was asked for, even when it is unknown or empty.
    EXPECT_EQ(refused[0]->landId, c.land);
    EXPECT_EQ(w.world().actorState(c.actor)->floorId, 100);
  }
  EXPECT_EQ(ShipTravel::rejectMessage("story_locked"), "No captain sails into that fog without orders.");
  EXPECT_EQ(ShipTravel::rejectMessage("unknown_land"), "The ship cannot sail right now.");
}

TEST(ShipWorldTest, AShotStillInFlightHoldsItsTargetInTheFight) {
  LandsWorld w;
  w.player("p", 100, 60, 112, 1000);
  HeadlessMonsterSnapshot& archer =
      w.world().spawnMonster(HeadlessMonsterSnapshot{.floorId = 100, .x = 70 * 16, .y = 112 * 16, .hp = 30});
  archer.alive = true;
  // The baseline: a living monster on the same floor does not count as targeting p by itself, so
  // the change below comes from the pending shot alone.
  EXPECT_FALSE(w.world().monsterTargetsActor("p"));
  // The archer turned away, but its arrow is still on the way to p.
  w.world().pendingMonsterRangedImpacts.push_back({archer.entityId, "p", 0, 5, "physical", 0.3, 70, 112, 0});
  EXPECT_TRUE(w.world().monsterTargetsActor("p"));
  const auto refused = eventsOf<ShipVoyageRejectedEvent>(w.submit(SailShipIntent{"p", "kemet"}));
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0]->reason, "in_combat");
  // A shot from a monster that died, or that stands on another floor, holds nobody.
  archer.alive = false;
  // The shot is still not taken out of the queue by the test; it stops counting because of the
  // state of the monster that fired it.
  EXPECT_FALSE(w.world().monsterTargetsActor("p"));
  archer.alive = true;
  // The archer is alive again, so the floor is now the only thing that differs from the case that
  // held p.
  archer.floorId = 101;
  EXPECT_FALSE(w.world().monsterTargetsActor("p"));
}

// The purse of 300 is two fares of 150, so the second voyage starts with exactly the price and
// must be accepted, leaving 0.
TEST(ShipWorldTest, SailToKemetAndBackWithExactlyTheFare) {
  LandsWorld w;
  HeadlessActor& p = w.player("p", 100, 60, 112, 300);
  auto events = w.submit(SailShipIntent{"p", "kemet"});
  const auto voyage = eventsOf<ShipVoyageEvent>(events);
  ASSERT_EQ(voyage.size(), 1u);
  EXPECT_EQ(voyage[0]->goldSpent, 150);
  EXPECT_EQ(voyage[0]->goldAfter, 150);
  EXPECT_EQ(p.floorId, 200);
  EXPECT_EQ(p.tileX(), 82);
  EXPECT_EQ(p.tileY(), 93);
  ASSERT_EQ(eventsOf<TravelEvent>(events).size(), 1u);
  // The order within the batch matters here: the voyage event comes first, ahead of the travel
  // event.
  EXPECT_EQ(events.front().as<ShipVoyageEvent>() != nullptr, true);
  // Sent from the arrival tile without a step taken, so the landing at 82,93 must itself be within
  // reach of the captain for the way back.
  events = w.submit(SailShipIntent{"p", "mainland"});
  ASSERT_EQ(eventsOf<ShipVoyageEvent>(events).size(), 1u);
  EXPECT_EQ(p.gold, 0);
  EXPECT_EQ(p.floorId, 100);
  EXPECT_EQ(p.tileX(), 60);
  EXPECT_EQ(p.tileY(), 112);
  // The permit opens the fog.
  p.gold = 150;
  // This flag is what lifts the story_locked refusal seen in the table above; the fare is still
  // needed, hence the 150 gold.
  p.storyFlags.insert_or_assign("story.vozavuzovo_permit", StoryFlagValue{true});
  (void)w.submit(SailShipIntent{"p", "vozavuzovo"});
  EXPECT_EQ(p.floorId, 400);
  // Both points lie on row 101, eight tiles apart, with the edge of the sanctuary somewhere
  // between them.
  EXPECT_TRUE(ShipTravel::inHarbourSanctuary(400, 183, 101));
  EXPECT_FALSE(ShipTravel::inHarbourSanctuary(400, 175, 101));
}

TEST(ShipWorldTest, AVoyageIsWrittenToTheServerLog) {
  LandsWorld w;
  std::vector<std::string> lines;
  // The line arrives as a view, so it is copied into a string to be kept after the call returns.
  w.world().infoLog = [&lines](std::string_view line) { lines.emplace_back(line); };
  (void)w.player("p", 100, 60, 112, 300);
  ASSERT_EQ(eventsOf<ShipVoyageEvent>(w.submit(SailShipIntent{"p", "kemet"})).size(), 1u);
  (void)w.submit(SailShipIntent{"p", "kemet"});  // a refusal is not logged
  // Comparing the whole list also proves that the second request, made when p was already in
  // Kemet, added no line. The target reads as floor:x,y.
  EXPECT_EQ(lines, (std::vector<std::string>{"ship voyage actor=p land=kemet to=200:82,93"}));
}

// Travel the rules turn away leaves a warning an operator can trace: where
// the player stood, what it asked for, and why.
TEST(TravelWorldTest, RefusedTravelIsWrittenToTheServerLogAsAWarning) {
  LandsWorld w;
  std::vector<std::string> warnings;
  w.world().warnLog = [&warnings](std::string_view line) { warnings.emplace_back(line); };
  (void)w.player("p", 100, 30, 40);
  EXPECT_EQ(rejectionOf(w.submit(TravelIntent{"p", 55, 2, 3})), "invalid_link");
  // A match player asking for travel out of the arena is refused without a word.
  (void)w.player("q", 100, 31, 41);
  w.ports.inMatch.insert("q");
  // The player gets no event, but the log still gets its warning with the reason arena, as the
  // list below shows.
  EXPECT_TRUE(w.submit(TravelIntent{"q", 200, 7, 8}).empty());
  EXPECT_EQ(warnings, (std::vector<std::string>{"travel rejected actor=p from=100:30,40 to=55:2,3 reason=invalid_link",
                                                "travel rejected actor=q from=100:31,41 to=200:7,8 reason=arena"}));
}

// With no residence flag the hero wakes in the mainland home on floor 101, even after dying in
// another land. The later steps use the teleport home of a living actor, which follows a different
// route.
TEST(RespawnWorldTest, HomeByResidenceAndTheWayHomeFromAbroad) {
  LandsWorld w;
  HeadlessActor& p = w.player("p", 200, 50, 50);
  p.hp = 0;
  p.fightStatusSeconds = 10;
  auto events = w.submit(RespawnIntent{"p"});
  ASSERT_EQ(eventsOf<ActorRevivedEvent>(events).size(), 1u);
  EXPECT_EQ(p.hp, p.maxHp);
  EXPECT_EQ(p.fightStatusSeconds, 0);
  EXPECT_EQ(p.floorId, 101);
  EXPECT_EQ(p.tileX(), 101);
  EXPECT_EQ(p.tileY(), 107);
  // A living actor does not respawn.
  EXPECT_TRUE(w.submit(RespawnIntent{"p"}).empty());
  // A mainland home seen from Kemet is the harbour; a Kemet home is direct.
  p.floorId = 200;
  w.world().syncActorOccupancy("p");
  (void)w.submit(TeleportToRespawnIntent{"p"});
  // The destination is the harbour tile on floor 100, where ships from abroad also land, and not
  // the home at 101,107 on floor 101.
  EXPECT_EQ(p.floorId, 100);
  EXPECT_EQ(p.tileX(), 60);
  EXPECT_EQ(p.tileY(), 112);
  p.storyFlags.insert_or_assign("residence.niflheim", StoryFlagValue{true});
  // Both flags are set on purpose: Kemet takes precedence over Niflheim. The hero now stands on
  // the mainland and is still taken straight to 100,100 on floor 200, with no stop at a harbour.
  p.storyFlags.insert_or_assign("residence.kemet", StoryFlagValue{true});
  (void)w.submit(TeleportToRespawnIntent{"p"});
  EXPECT_EQ(p.floorId, 200);
  EXPECT_EQ(p.tileX(), 100);
  EXPECT_EQ(p.tileY(), 100);
}

TEST(FriendTeleportWorldTest, RequestAcceptAndLandBesideTheFriend) {
  LandsWorld w;
  HeadlessActor& a = w.player("a", 100, 10, 10);
  a.name = "Ada";
  HeadlessActor& b = w.player("b", 101, 30, 30);
  b.name = "Bryn";
  // The padded name in capitals still finds Bryn, so blanks around it and letter case do not
  // matter.
  auto events = w.submit(TeleportToFriendIntent{"a", "f-b", "  BRYN "});
  ASSERT_EQ(eventsOf<FriendTeleportRequestedEvent>(events).size(), 1u);
  EXPECT_EQ(eventsOf<FriendTeleportRequestedEvent>(events)[0]->toActorId, "b");
  EXPECT_EQ(eventsOf<FriendTeleportRequestedEvent>(events)[0]->fromName, "Ada");
  events = w.submit(RespondFriendTeleportIntent{"b", "a", true});
  ASSERT_EQ(eventsOf<FriendTeleportEvent>(events).size(), 1u);
  EXPECT_EQ(a.floorId, 101);
  // Beside Bryn, never on Bryn.
  EXPECT_FALSE(a.tileX() == b.tileX() && a.tileY() == b.tileY());
  EXPECT_LE(tileChebyshev(a.tileX(), a.tileY(), b.tileX(), b.tileY()), 1);
  // The newcomer must not have displaced the friend in the occupancy map either.
  EXPECT_EQ(*w.world().occupancy.occupantAt(101, b.tileX(), b.tileY()), "b");
  // Taken once.
  events = w.submit(RespondFriendTeleportIntent{"b", "a", true});
  ASSERT_EQ(eventsOf<FriendTeleportRejectedEvent>(events).size(), 1u);
  EXPECT_EQ(eventsOf<FriendTeleportRejectedEvent>(events)[0]->reason, "no_request");
  // Expired after 60 seconds, valid at exactly 60.
  (void)w.submit(TeleportToFriendIntent{"a", "f-b", "Bryn"});
  w.t.clock.advanceMillis(60'000);
  // A decline is answered as a decline only while the request still stands, so this shows that it
  // is alive at exactly 60,000 ms.
  EXPECT_EQ(eventsOf<FriendTeleportDeclinedEvent>(w.submit(RespondFriendTeleportIntent{"b", "a", false})).size(), 1u);
  (void)w.submit(TeleportToFriendIntent{"a", "f-b", "Bryn"});
  w.t.clock.advanceMillis(61'000);
  events = w.submit(RespondFriendTeleportIntent{"b", "a", true});
  // An expired request has its own reason, distinct from the no_request given for one already
  // used.
  EXPECT_EQ(eventsOf<FriendTeleportRejectedEvent>(events)[0]->reason, "request_expired");
}

TEST(FriendTeleportWorldTest, RefusalsTable) {
  LandsWorld w;
  // The loner is left out of this list, which is the only thing that keeps a from reaching him.
  w.ports.parties["a"] = {"a", "dead", "abroad", "inside", "hidden", "duelist", "reveller"};
  HeadlessActor& a = w.player("a", 100, 10, 10);
  // A hidden pocket is as closed to a teleport as an instance.
  HiddenPocket nook;
  nook.id = "nook";
  nook.floorId = 100;
  nook.x = nook.y = 40;
  // Starting at 40 with a size of 5, the pocket spans tiles 40 to 44, so the actor at 42,42 is
  // well inside.
  nook.width = nook.height = 5;
  w.world().hiddenPocketsByFloor.insert_or_assign(100, std::vector<HiddenPocket>{nook});
  w.player("hidden", 100, 42, 42);
  w.player("dead", 100, 20, 20).hp = 0;
  w.player("abroad", 200, 20, 20);
  // The negative floor id stands for an instance here, and the refusal is the same one the hidden
  // pocket gives.
  w.player("inside", -1000, 20, 20);
  w.player("loner", 100, 30, 30);
  // In a match: nobody joins a fight by teleport.
  w.player("duelist", 100, 50, 50);
  w.ports.inMatch.insert("duelist");
  w.player("reveller", 104, 20, 20);
  const struct {
    const char* member;
    const char* reason;
  } cases[] = {{"a", "self"},
               {"loner", "not_in_party"},
               {"dead", "friend_dead"},
               {"abroad", "other_land"},
               {"inside", "friend_in_instance"},
               {"hidden", "friend_in_instance"},
               {"duelist", "friend_in_arena"},
               {"reveller", "friend_in_event"}};
  for (const auto& c : cases) {
    const auto events = w.submit(TeleportToPartyMemberIntent{"a", c.member});
    const auto refused = eventsOf<FriendTeleportRejectedEvent>(events);
    ASSERT_EQ(refused.size(), 1u) << c.member;
    EXPECT_EQ(refused[0]->reason, c.reason) << c.member;
    EXPECT_EQ(a.floorId, 100);
  }
  EXPECT_EQ(FriendTeleport::messageFor("other_land", "Bryn"), "Bryn is in another land. Sail there first.");
  // A name made only of blanks is replaced by "Your friend", which keeps its capital even in the
  // middle of a sentence.
  EXPECT_EQ(FriendTeleport::messageFor("no_landing", " "), "There is no room to land next to Your friend.");
  EXPECT_EQ(FriendTeleport::messageFor("self", "Bryn"), "You cannot teleport to Bryn right now.");
}

TEST(ResidenceTest, RulesAndTexts) {
  // Builds a flag lookup over a fixed list. The list is captured by value because the parameter is
  // gone by the time the rules call the lookup.
  const auto flags = [](std::vector<std::string> set) {
    return StoryFlagTest([set](std::string_view f) { return std::find(set.begin(), set.end(), f) != set.end(); });
  };
  EXPECT_EQ(Residence::landOf(flags({"residence.kemet", "residence.niflheim"})).id, "kemet");
  EXPECT_EQ(RespawnDestinationAuthority::home(flags({})), (RespawnDestination{101, 101, 107}));
  EXPECT_EQ(RespawnDestinationAuthority::home(flags({"residence.vozavuzovo"})), (RespawnDestination{400, 168, 117}));
  // Vozavuzovo can be a home, as the line above shows, but it cannot be picked as the starting
  // one.
  EXPECT_EQ(Residence::startingChoiceRejection(flags({}), "vozavuzovo", 1), "Nobody can settle there.");
  EXPECT_EQ(Residence::startingChoiceRejection(flags({}), "kemet", 2),
            "You already have a home. A registrar can move it.");
  EXPECT_EQ(Residence::startingChoiceRejection(flags({}), "kemet", 1), std::nullopt);
  EXPECT_EQ(Residence::settledMessage("niflheim"), "You settled in Kaldvik. You will wake here after death.");
  // The mainland is the home of a hero with no residence flag, so moving there sets nothing and
  // only clears the three flags of the other lands.
  const auto changes = Residence::changesFor("mainland");
  ASSERT_TRUE(changes);
  EXPECT_TRUE(changes->set.empty());
  EXPECT_EQ(changes->clear.size(), 3u);
}

}  // namespace
}  // namespace quill::sim::testing
