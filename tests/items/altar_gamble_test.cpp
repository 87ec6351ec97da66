/*
 * Checks three ways of handing over items or gold: offer altars that carry an actor to another
 * floor, summon altars that raise a boss, and a gambling roll at an NPC. Refusals are tried before
 * the accepted request, since a refusal must leave inventory and gold as they were for the next
 * step to work. The altar rules are tested first on plain facts and then through a world, where
 * the returned events are compared with the changed actor and monster state. The gamble tests go
 * the same way through an actor's gold, level and stored pity counters.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "imports/creature_balance.h"
#include "item_fixture.h"
#include "sim/items/altar_authority.h"
#include "sim/items/gamble_authority.h"
#include "sim/protocol/messages_altars.h"
#include "sim/protocol/messages_quest.h"

namespace quill::sim::testing {
namespace {

// Adds one boss, creature 60, to the item catalog. The creature catalog is reached through static
// calls, so it has to be cleared after each test or the wyrm would still be there for later ones.
class AltarTest : public ItemCatalogTest {
 protected:
  void SetUp() override {
    ItemCatalogTest::SetUp();
    CreatureBalanceData::loadFromDecoded(nlohmann::ordered_json::parse(
        R"({"creatures": [{"id": 60, "class_name": "wyrm", "display_name": "The Wyrm", "hp": 900, "role": "boss",
                           "damage": 77, "speed": 55, "armor": 12, "experience": 450, "ai": "kite"}]})"));
  }
  void TearDown() override {
    // Undone in the reverse order of the setup: creatures first, then the items of the base
    // fixture.
    CreatureBalanceData::clear();
    ItemCatalogTest::TearDown();
  }
};

// Floor 1 with an offer altar (gid 6114) at (4, 4) and a summon altar (gid 6115) at (10, 4); floor 2 is open.
struct AltarWorld {
  TestWorld t;
  AltarWorld() {
    CachedFloorMap map = drawnFloor(kOpenRoom);
    // Layers are indexed by row and then column, so [4][10] below is the tile x = 10, y = 4.
    map.layers["items"][4][4] = 6114;
    map.layers["items"][4][10] = 6115;
    // Collision and authority each keep their own registration of a floor, so both receive the
    // same altered map.
    t.world->collision.registerFloor(1, map, {});
    t.world->authority.registerFloor(1, map, {});
    t.addFloor(2, kOpenRoom);
    // Only the first record is usable. The one at (2, 2) has no altar tile drawn beneath it, which
    // gives a request to refuse, and the one at (3, 3) has no destination, so parsing drops it.
    t.world->offerAltairsByFloor.insert_or_assign(1,
                                                  parseOfferAltairs(nlohmann::ordered_json::parse(R"({"offerAltairs": [
          {"x": 4, "y": 4, "itemIds": [800, 800], "keyItemIds": [600], "toX": 6, "toY": 7, "toFloor": 2},
          {"x": 2, "y": 2, "itemIds": [800], "toX": 6, "toY": 7, "toFloor": 2},
          {"x": 3, "y": 3, "itemIds": [800]}
        ]})")));
    t.world->summonAltairsByFloor.insert_or_assign(
        1, parseSummonAltairs(nlohmann::ordered_json::parse(R"({"summonAltairs": [
          {"x": 10, "y": 4, "itemIds": [400, 801, 800, 8504], "creatureId": 60, "summonPlace": "in the old pit",
           "announceToLand": true}
        ]})")));
  }
};

TEST(AltarRecordsTest, EntriesWithoutTileOrDestinationAreSkipped) {
  // The entry with only an x and the bare number 7 are skipped without an exception, leaving one
  // record.
  const auto offers = parseOfferAltairs(nlohmann::ordered_json::parse(
      R"({"offerAltairs": [{"x": 1, "y": 2, "toX": 3, "toY": 4, "toFloor": 5, "pocketId": "p"}, {"x": 1}, 7]})"));
  ASSERT_EQ(offers.size(), 1u);
  EXPECT_EQ(offers[0].pocketId, "p");
  // A record with neither items nor keys does not count as key-only.
  EXPECT_FALSE(offers[0].isKeyOnly());
  // An object where the list belongs, or an array as the whole document, gives no altars rather
  // than an error.
  EXPECT_TRUE(parseSummonAltairs(nlohmann::ordered_json::parse(R"({"summonAltairs": {}})")).empty());
  EXPECT_TRUE(parseOfferAltairs(nlohmann::ordered_json::parse("[]")).empty());
}

TEST_F(AltarTest, OfferRefusalsComeInTheirOrder) {
  const std::vector<std::int64_t> asked = {800, 800};
  // Fixes the altar at (4, 4), asking for two ores and the ring as key, so that a case differs
  // only in its facts.
  const auto decide = [&](OfferAltairFacts f) {
    return offerAltairCodeName(OfferAltairAuthority::consumeConfiguredItem(f, 4, 4, asked, {600}).code);
  };
  // These facts pass every check, and each case below spoils a copy of them. The actor at (5, 5)
  // touches the altar diagonally, which is near enough; x = 6 would be two tiles away.
  OfferAltairFacts ok;
  ok.actorHp = 10;
  ok.actorId = ok.intentActorId = "a";
  ok.actorTileX = 5;
  ok.actorTileY = 5;
  ok.isAltarTile = true;
  ok.inventory = {entry(kOre, 2), entry(kRing), entry(kOre, 1)};
  ok.selectedIndices = {0, 2};
  struct Case {
    const char* expected;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*change)(OfferAltairFacts&);
  };
  const Case cases[] = {
      {"ok", [](OfferAltairFacts&) {}},
      {"wrongActor", [](OfferAltairFacts& f) { f.intentActorId = "b"; }},
      {"dead", [](OfferAltairFacts& f) { f.actorHp = 0; }},
      {"notAltarTile", [](OfferAltairFacts& f) { f.isAltarTile = false; }},
      {"notAdjacent", [](OfferAltairFacts& f) { f.actorTileX = 6; }},
      {"inCombat", [](OfferAltairFacts& f) { f.inFight = true; }},
      {"wrongItem", [](OfferAltairFacts& f) { f.selectedIndices = {0}; }},
      {"missingKey", [](OfferAltairFacts& f) { f.inventory[1].itemClassId = kTrinket; }},
      {"badIndex",
       [](OfferAltairFacts& f) {
         // Row 9 does not exist, which is reported as a bad index and not as a wrong item.
         f.selectedIndices = {0, 9};
       }},
      {"wrongItem",
       [](OfferAltairFacts& f) {
         // Row 1 exists but holds the ring, which is not one of the two ores asked for.
         f.selectedIndices = {0, 1};
       }},
      {"wrongItem",
       [](OfferAltairFacts& f) {
         // Each mention of a row takes one unit. Row 2 holds a single ore, so it cannot be named
         // twice.
         f.selectedIndices = {2, 2};
       }},
      {"ok",
       [](OfferAltairFacts& f) {
         // Row 0 holds two ores, so naming it twice pays for both.
         f.selectedIndices = {0, 0};
       }},
      {"dead",
       [](OfferAltairFacts& f) {
         // Two faults at once show the order: death is reported before the fight.
         f.actorHp = 0;
         f.inFight = true;
       }},
  };
  for (const Case& c : cases) {
    OfferAltairFacts f = ok;
    c.change(f);
    EXPECT_STREQ(decide(f), c.expected);
  }
  // Selecting rows 0 and 2 takes one ore from each: the first goes from 2 to 1, and the last is
  // emptied and removed. The key is required but not spent.
  const auto d = OfferAltairAuthority::consumeConfiguredItem(ok, 4, 4, asked, {600});
  ASSERT_EQ(d.inventoryAfter.size(), 2u) << "the single ore row is used up, the ring key stays";
  EXPECT_EQ(d.inventoryAfter[0].count, 1);
  EXPECT_EQ(d.inventoryAfter[1].itemClassId, kRing);
  // The two selected ores match neither a request for nothing nor, below, one for 26.
  EXPECT_STREQ(offerAltairCodeName(OfferAltairAuthority::consumeConfiguredItem(ok, 4, 4, {}, {}).code), "wrongItem");
  EXPECT_STREQ(offerAltairCodeName(
                   OfferAltairAuthority::consumeConfiguredItem(ok, 4, 4, std::vector<std::int64_t>(26, 800), {}).code),
               "wrongItem");
  // Both faults are set together, so the first answer shows that a closed destination is reported
  // before a full pocket. Each later step clears the fault just reported.
  OfferAltairFacts closed = ok;
  closed.destinationOpen = false;
  closed.pocketRoom = false;
  OfferAltair altar{4, 4, asked, {600}, 1, 1, 2, std::nullopt};
  EXPECT_STREQ(offerAltairCodeName(OfferAltairAuthority::evaluate(closed, &altar).code), "destinationClosed");
  closed.destinationOpen = true;
  EXPECT_STREQ(offerAltairCodeName(OfferAltairAuthority::evaluate(closed, &altar).code), "pocketFull");
  closed.pocketRoom = true;
  closed.destinationWalkable = false;
  EXPECT_STREQ(offerAltairCodeName(OfferAltairAuthority::evaluate(closed, &altar).code), "destinationBlocked");
  EXPECT_STREQ(offerAltairCodeName(OfferAltairAuthority::evaluate(ok, nullptr).code), "noAltar");
}

TEST_F(AltarTest, AnAcceptedOfferCarriesTheActorAndARefusalChangesNothing) {
  AltarWorld w;
  HeadlessActor& a = w.t.addActor("a", 1, 3, 3);
  a.inventory = {entry(kOre, 2), entry(kRing)};
  const auto reasonOf = [](const std::vector<SimEvent>& events) {
    const auto r = eventsOf<OfferAltairResultEvent>(events);
    return r.empty() ? std::string("<none>") : r[0].reason.value_or("ok");
  };
  // There is a record at (2, 2) but no altar tile, and at (7, 7) there is no record, so the two
  // refusals differ. An unknown actor gets no event at all.
  EXPECT_EQ(reasonOf(applyOfferAltair(*w.t.world, OfferAltairIntent{"a", 2, 2, {0}})), "notAltarTile");
  EXPECT_EQ(reasonOf(applyOfferAltair(*w.t.world, OfferAltairIntent{"a", 7, 7, {0}})), "noAltar");
  EXPECT_TRUE(applyOfferAltair(*w.t.world, OfferAltairIntent{"ghost", 4, 4, {0, 0}}).empty());
  EXPECT_EQ(a.inventory.size(), 2u);
  const auto ok = applyOfferAltair(*w.t.world, OfferAltairIntent{"a", 4, 4, {0, 0}});
  EXPECT_EQ(reasonOf(ok), "ok");
  ASSERT_GE(ok.size(), 3u);
  // The inventory change is reported before the journey, so clients see the items leave first.
  EXPECT_TRUE(ok[0].is<EquipmentChangedEvent>());
  EXPECT_TRUE(ok[1].is<TravelEvent>());
  EXPECT_EQ(a.floorId, 2);
  EXPECT_EQ(a.tileX(), 6);
  EXPECT_EQ(a.tileY(), 7);
  ASSERT_EQ(a.inventory.size(), 1u);
  EXPECT_EQ(a.inventory[0].itemClassId, kRing);
}

TEST_F(AltarTest, SummoningSpawnsTheBossBesideTheAltarAndRecordsTheSummoner) {
  AltarWorld w;
  // The actor stands directly below the altar. The second one is far off on the same floor and is
  // there to receive the announcement, which explains the two notices counted later.
  HeadlessActor& a = w.t.addActor("a", 1, 10, 5);
  w.t.addActor("b", 1, 2, 9);
  a.inventory = {entry(kSword), entry(kTrinket), entry(kOre, 3), entry(8504, 1)};
  HeadlessDungeonState& world = *w.t.world;
  // A tile without a summon record is met with silence, whereas an offer altar answers with
  // "noAltar".
  EXPECT_TRUE(applySummonAltair(world, SummonAltairIntent{"a", 3, 3, {}, false}).empty());
  // Row 3, the 8504 item, is left out. The refusal takes nothing, so the same row numbers still
  // fit in the next call.
  const auto wrong = applySummonAltair(world, SummonAltairIntent{"a", 10, 4, {0, 1, 2}, false});
  ASSERT_EQ(wrong.size(), 1u);
  EXPECT_EQ(wrong[0].as<SummonAltairResultEvent>()->reason, "wrongItem");
  const auto events = applySummonAltair(world, SummonAltairIntent{"a", 10, 4, {0, 1, 2, 3}, false});
  const auto result = eventsOf<SummonAltairResultEvent>(events);
  ASSERT_EQ(result.size(), 1u);
  ASSERT_TRUE(result[0].success);
  const auto summoned = eventsOf<BossSummonedEvent>(events);
  ASSERT_EQ(summoned.size(), 1u);
  // The text joins the creature's display name and the altar's summonPlace.
  EXPECT_EQ(summoned[0].text, "The Wyrm stirs in the old pit");
  EXPECT_EQ(eventsOf<LandSummonNoticeEvent>(events).size(), 2u);
  const HeadlessMonsterSnapshot* boss = world.monster(*result[0].entityId);
  ASSERT_NE(boss, nullptr);
  // The cast applies before the division, so this is whole-number division of a world position by
  // the tile size of 16.
  EXPECT_EQ(static_cast<std::int64_t>(boss->x) / 16, 10) << "the first free neighbour is (0, -1)";
  EXPECT_EQ(static_cast<std::int64_t>(boss->y) / 16, 3);
  ASSERT_NE(world.bossSummons.get(boss->entityId), nullptr);
  EXPECT_EQ(world.bossSummons.get(boss->entityId)->summonerActorId, "a");
  // One unit of each item is spent: three rows vanish and the ore goes from 3 to 2.
  EXPECT_EQ(a.inventory.size(), 1u);
  EXPECT_EQ(a.inventory[0].count, 2);
}

// The summoned boss is the catalog's creature, not a bare body: it strikes,
// walks, resists and rewards by its row, and its home is where it rose, so it
// never wanders off towards the floor's corner.
TEST_F(AltarTest, ASummonedBossCarriesItsCatalogValuesAndItsHomeIsWhereItRose) {
  AltarWorld w;
  HeadlessActor& a = w.t.addActor("a", 1, 10, 5);
  a.inventory = {entry(kSword), entry(kTrinket), entry(kOre, 1), entry(8504, 1)};
  const auto events = applySummonAltair(*w.t.world, SummonAltairIntent{"a", 10, 4, {0, 1, 2, 3}, true});
  const auto result = eventsOf<SummonAltairResultEvent>(events);
  ASSERT_EQ(result.size(), 1u);
  ASSERT_TRUE(result[0].success);
  const HeadlessMonsterSnapshot* boss = w.t.world->monster(*result[0].entityId);
  ASSERT_NE(boss, nullptr);
  // The reward is compared with what the catalog builder yields for the same creature and tile,
  // not with the 450 in the data. The check for more than zero keeps two missing rewards from
  // passing as equal.
  const HeadlessMonsterSnapshot expected = HeadlessDungeonState::monsterFromBalance(60, 1, 10, 3);
  EXPECT_EQ(boss->damage, 77);
  EXPECT_EQ(boss->speed, 55);
  EXPECT_EQ(boss->armor, 12);
  EXPECT_EQ(boss->experienceReward, expected.experienceReward);
  EXPECT_GT(boss->experienceReward, 0);
  // The catalog text "kite" is read as the ranged behaviour.
  EXPECT_EQ(boss->aiType, MonsterAiType::ranged);
  EXPECT_EQ(boss->hp, 900);
  EXPECT_EQ(boss->maxHp, 900);
  EXPECT_EQ(boss->name, "The Wyrm");
  // Home is stored in world units: tile 10 gives 160 and tile 3 gives 48.
  EXPECT_EQ(boss->spawnWorldX, 10 * 16.0);
  EXPECT_EQ(boss->spawnWorldY, 3 * 16.0);
}

TEST_F(AltarTest, SpawnBlockedWhenNoNeighbourIsFree) {
  TestWorld t;
  // The only open tile, (2, 1), holds both altar and actor, so all eight neighbours are wall and
  // the boss has nowhere to stand.
  CachedFloorMap map = drawnFloor({"#####", "##.##", "#####"});
  map.layers["items"][1][2] = 6115;
  t.world->collision.registerFloor(1, map, {});
  t.world->authority.registerFloor(1, map, {});
  t.world->summonAltairsByFloor.insert_or_assign(1, std::vector<SummonAltair>{{2, 1, {800}, 60, {}, false}});
  HeadlessActor& a = t.addActor("a", 1, 2, 1);
  a.inventory = {entry(kOre, 1)};
  const auto events = applySummonAltair(*t.world, SummonAltairIntent{"a", 2, 1, {0}, true});
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].as<SummonAltairResultEvent>()->reason, "spawnBlocked");
  // The ore was the right offering, yet it is still there: a summoning that finds no room costs
  // nothing.
  EXPECT_EQ(a.inventory.size(), 1u);
}

using GambleTest = ItemCatalogTest;

TEST_F(GambleTest, RefusalsInOrderThenPaidRollsAndTheDailyCap) {
  ItemWorld w;
  HeadlessActor& a = w.add("a", 5, 5);
  // A roll costs 1000 gold and needs level 2. The steps below remove one obstacle at a time, so
  // the next refusal in order becomes visible.
  const GambleSpec spec{1000, 3, 2, {kHealthDraught, kManaDraught}};
  const auto reasonOf = [&](const std::vector<SimEvent>& events) {
    const auto e = eventsOf<QuestMasterUtilityEvent>(events);
    return e.empty() ? std::string("<none>") : e[0].reason;
  };
  EXPECT_EQ(reasonOf(GambleAuthority::roll(w.world(), "a", "npc", spec)), "level_required");
  a.experience = characterExperienceForLevel(2);
  EXPECT_EQ(reasonOf(GambleAuthority::roll(w.world(), "a", "npc", spec)), "not_enough_gold");
  a.gold = 50'000;
  // The rows are pushed directly, past any limit. With 25 trinkets and both draught stacks at 100
  // there is no room left for a prize, not even a stackable one.
  for (int i = 0; i < 25; ++i) a.inventory.push_back(entry(kTrinket));
  a.inventory.push_back(entry(kHealthDraught, 100));
  a.inventory.push_back(entry(kManaDraught, 100));
  EXPECT_EQ(reasonOf(GambleAuthority::roll(w.world(), "a", "npc", spec)), "inventory_full");
  EXPECT_EQ(a.gold, 50'000) << "a prize that cannot arrive costs nothing";
  a.inventory.clear();
  std::vector<std::string> lines;
  for (int i = 0; i < 10; ++i) {
    const auto events = GambleAuthority::roll(w.world(), "a", "npc", spec);
    const auto e = eventsOf<QuestMasterUtilityEvent>(events);
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].reason, "");
    // The price is taken whether the roll wins or not: 49,000 remain after the first and 40,000
    // after the tenth. The refusal that follows is therefore due to the cap and not to the gold.
    EXPECT_EQ(e[0].goldAfter, 50'000 - 1000 * (i + 1));
    lines.push_back(e[0].lines.at(0));
  }
  EXPECT_NE(lines[0].find("9 rolls left today."), std::string::npos) << lines[0];
  EXPECT_NE(lines[9].find("That was your last roll today."), std::string::npos) << lines[9];
  // The outcome is random, so either opening is accepted.
  EXPECT_TRUE(lines[0].rfind("Not this time: ", 0) == 0 || lines[0].rfind("A win: ", 0) == 0) << lines[0];
  EXPECT_EQ(reasonOf(GambleAuthority::roll(w.world(), "a", "npc", spec)), "daily_cap");
  // This is 24 hours in milliseconds, enough to reach the next day from whatever time the clock
  // started at.
  w.t.clock.advanceMillis(86'400'000);
  EXPECT_EQ(reasonOf(GambleAuthority::roll(w.world(), "a", "npc", spec)), "") << "a new day, new rolls";
}

TEST_F(GambleTest, PityGuaranteesMaterialsAndUniques) {
  ItemWorld w;
  const GambleSpec spec{0, 2, 0, {kHealthDraught}};
  // Four rolls without materials or better: the fifth cannot be a consolation.
  for (int run = 0; run < 50; ++run) {
    // The last two arguments are the misses so far for materials and for uniques. Fifty runs make
    // it unlikely that a broken guarantee passes by luck.
    const GamblePrize p = GambleAuthority::rollPrize(w.world(), spec, 4, 0);
    EXPECT_NE(p.tier, GambleTier::consolation);
  }
  // After 29 misses the thirtieth roll must be unique.
  const GamblePrize unique = GambleAuthority::rollPrize(w.world(), spec, 0, 29);
  EXPECT_EQ(unique.tier, GambleTier::unique);
  EXPECT_EQ(unique.itemClassId, kUniqueNecklace) << "the only unique of group 2";
  HeadlessActor& a = w.add("a", 5, 5);
  // Both guarantees are due at once and the better one wins. It clears both counters, and the
  // unique flag is removed from the story flags rather than kept as zero. The price and level of 0
  // let a fresh actor roll.
  GambleState::write(a.storyFlags, 4, 29);
  const auto e = eventsOf<QuestMasterUtilityEvent>(GambleAuthority::roll(w.world(), "a", "npc", spec));
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].tier, "unique");
  EXPECT_EQ(e[0].pityMaterials, 0);
  EXPECT_EQ(e[0].pityUnique, 0);
  EXPECT_EQ(a.storyFlags.get(GambleState::kPityUniqueFlag), nullptr);
  // The amount comes from the spec's price and is written with a thousands separator.
  EXPECT_EQ(GambleAuthority::rejectMessage("not_enough_gold", GambleSpec{25'000, 3, 25, {}}),
            "You need 25,000 gold for a roll.");
}

}  // namespace
}  // namespace quill::sim::testing
