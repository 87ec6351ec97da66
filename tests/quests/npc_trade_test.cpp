// Trades with NPCs: the exchange desks through their own dialogue answers at
// the desk, the echo's lantern-night carvings with their order and season,
// the priest's weekly exchanges, and the bag's rows as a trade leaves them.
#include <gtest/gtest.h>

#include "content_world.h"

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "imports/item_catalog.h"
#include "imports/quest_content.h"
#include "sim/economy/npc_trade.h"
#include "sim/protocol/messages_items.h"
#include "sim/protocol/messages_quest.h"
#include "sim/quests/dialogue_catalog.h"
#include "sim/quests/quest_catalog.h"
#include "sim/quests/quest_master_utility_authority.h"
#include "sim/world/headless_actor.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::sim {
namespace {

using testing::eventsOf;

// Item ids of the pack. 8602 is "Frost Rune" in the pack's catalog but "Ice Rune" in the desk's
// own names, so the text a test expects depends on whether the catalog is loaded.
constexpr std::int64_t kFire = 8601;
constexpr std::int64_t kIce = 8602;
constexpr std::int64_t kCandle = 11450;

// Adds up every row of the class, since one class can lie in several rows of the bag.
std::int64_t held(const HeadlessActor& a, std::int64_t itemClassId) {
  std::int64_t n = 0;
  for (const HeadlessInventoryEntry& row : a.inventory) {
    if (row.itemClassId == itemClassId) n += row.count;
  }
  return n;
}

// A bare row with nothing but class and count set. Tests use it to lay out an exact bag without
// the stacking or size rules of a normal grant.
HeadlessInventoryEntry row(std::int64_t itemClassId, std::int64_t count) {
  HeadlessInventoryEntry e;
  e.itemClassId = itemClassId;
  e.count = count;
  return e;
}

// Picks out the texts of the story flag events and drops every other event. An empty result
// therefore means that nothing was said, which is how the silent refusals below are told from
// those with a reason.
std::vector<std::string> messagesOf(const std::vector<SimEvent>& events) {
  std::vector<std::string> out;
  for (const StoryFlagsEvent& e : eventsOf<StoryFlagsEvent>(events)) out.push_back(e.message);
  return out;
}

// A free function, because the tests hand its address to the world as the season check.
bool lanternNight(const std::string& eventId) {
  return eventId == "lantern_night";
}

class NpcTrades : public testing::ContentWorld {
 protected:
  // Puts a hero within talking distance of the NPC and opens the talk, so that the exchange tests
  // can answer at once. A missing NPC fails the expectation but not the program: the pointer is
  // checked at each use, and the hero then stays on floor 100.
  HeadlessActor& heroBy(const std::string& npcId) {
    const HeadlessNpcSnapshot* npc = w().npcs.get(npcId);
    EXPECT_NE(npc, nullptr) << npcId;
    const std::int64_t floor = npc != nullptr ? npc->floorId : 100;
    HeadlessActor& a = w().addActor(HeadlessActor("hero", floor, 0, 0));
    // Nearest tiles first, and the first walkable one wins. The farthest are two tiles away, still
    // inside the talk range of three. The hero is left out of the walk check so that his own body
    // cannot block a tile.
    for (const auto& [dx, dy] : {std::pair{1, 0}, {0, 1}, {-1, 0}, {0, -1}, {1, 1}, {-1, 1}, {2, 0}, {0, 2}}) {
      if (npc != nullptr && w().canWalkTile(npc->floorId, npc->tileX + dx, npc->tileY + dy,
                                            WalkQuery{.allowStairs = false, .exceptActorId = "hero"})) {
        (void)w().relocateActorTo("hero", npc->floorId, npc->tileX + dx, npc->tileY + dy);
        break;
      }
    }
    // The occupancy is brought in line with the hero's final tile before any intent is sent.
    w().syncActorOccupancy("hero");
    // Talking to the NPC first, as the client does, grants its services.
    (void)h->submit(InteractNpcIntent{"hero", npcId, "talk-" + npcId});
    return a;
  }

  // Answers the desk the way a player does, by node and choice id, not by calling the trade
  // directly: fire for ice is choice "get_8602" on node "give_8601". The talk and distance checks
  // therefore run as well.
  std::vector<SimEvent> exchange(const std::string& npcId, std::int64_t give, std::int64_t get, std::int64_t times) {
    return h->submit(StoryChoiceIntent{"hero", npcId, ExchangeDesk::nodeIdFor(give), ExchangeDesk::choiceIdFor(get),
                                       times});
  }
};

// The desks name their items as the bag does, from the pack's item catalog.
class ExchangeDesks : public testing::ContentWorld {};

// The pack's item catalog loaded again however the test ends.
struct PackItemsAfterwards {
  PackItemsAfterwards() = default;
  // Copying is deleted, as each copy would reload the catalog once more when it ended.
  PackItemsAfterwards(const PackItemsAfterwards&) = delete;
  PackItemsAfterwards& operator=(const PackItemsAfterwards&) = delete;
  // Runs on every way out of the test, a failed ASSERT included, because that only returns from
  // the function. Reset comes before load so that renamed items do not linger.
  ~PackItemsAfterwards() {
    ItemImport::reset();
    ItemImport::load();
  }
};

// A trade read before the item catalog loaded, or before a pack renamed an
// item, names what the catalog names now, and a trade held from before
// stays readable.
TEST(NpcTradeNames, TheDesksTradesNameTheirItemsAsTheCatalogDoesWhenAsked) {
  // Declared before the first reset, so there is no point in the test where a return could leave
  // the catalog empty or renamed.
  const PackItemsAfterwards restore;
  const std::string fireToIce = "exchange.rune_trader_waset.8601.8602";
  // Empties the item catalog, so the first trade has to fall back on the names the desk carries
  // itself.
  ItemImport::reset();
  const NpcTrade* before = NpcTradeCatalog::trade(fireToIce);
  ASSERT_NE(before, nullptr);
  EXPECT_EQ(before->textFor(before->doneText, 1), "You trade 3 Fire Rune for 1 Ice Rune.")
      << "without a catalog the desk's own names";

  // Only two items are named, and the second has spaces around its name: the text below must show
  // "Frost Rune" without them.
  ItemImport::ingestDocument(R"({"configVersion": 1, "items": [
      {"id": 8601, "name": "Ember Rune", "kind": "rune"},
      {"id": 8602, "name": " Frost Rune ", "kind": "rune"}]})",
                             "renamed.json", false);
  // Asked for again instead of reusing the first pointer, since the trades are made anew once the
  // names differ.
  const NpcTrade* after = NpcTradeCatalog::trade(fireToIce);
  ASSERT_NE(after, nullptr);
  // The cost in the text grows with the number of trades: 3 runes each, 2 times, 6 in all.
  EXPECT_EQ(after->textFor(after->needText, 2), "You need 6 Ember Rune.");
  EXPECT_EQ(after->textFor(after->doneText, 1), "You trade 3 Ember Rune for 1 Frost Rune.");
  EXPECT_EQ(NpcTradeCatalog::byId().size(), 6u + 4u + 36u + 120u);
  // Compares addresses: a second call with the same names must return the very same object, not an
  // equal one built again.
  EXPECT_EQ(NpcTradeCatalog::trade(fireToIce), after) << "unchanged names, the same trades";
  // The stored text is a pattern, and {cost} is filled in only by textFor. Reading it here shows
  // that rebuilding the trades did not destroy the older one.
  EXPECT_EQ(before->needText, "You need {cost} Fire Rune.") << "the trade held from before is still whole";
  // The desk's menu and the trades say the same names.
  const ExchangeDesk* desk = NpcExchange::deskFor("rune_trader_waset");
  ASSERT_NE(desk, nullptr);
  // Menu and trades take their names on separate paths, so a rename has to be checked on both.
  EXPECT_EQ(desk->nameOf(kFire), "Ember Rune");
  EXPECT_EQ(desk->nameOf(kIce), "Frost Rune");
}

TEST_F(ExchangeDesks, SevenDesksHoldTheirTradesAndAGraphWhoseAnswersNameThem) {
  ASSERT_EQ(NpcExchange::desks().size(), 7u);
  // The counts follow from the offers: 36 fits three desks with six offers of two answers each,
  // and 120 fits four desks with six runes of five answers each, which also makes up the seven.
  std::size_t material = 0;
  for (const ExchangeDesk& d : MaterialExchange::desks()) material += d.trades().size();
  std::size_t runes = 0;
  for (const ExchangeDesk& d : RuneExchange::desks()) runes += d.trades().size();
  EXPECT_EQ(material, 36u);
  EXPECT_EQ(runes, 120u);
  EXPECT_EQ(NpcTradeCatalog::byId().size(), 6u + 4u + 36u + 120u);

  const ExchangeDesk* mainland = NpcExchange::deskFor("material_factor_quill_watch");
  ASSERT_NE(mainland, nullptr);
  // The summary is put together from the desk's land and the other two, so each desk names itself
  // as the source and never as a target.
  EXPECT_EQ(mainland->summary, "3 forge materials of Quill Watch for 1 of the same tier from Kemet or Niflheim");
  const ExchangeDesk* kemet = NpcExchange::deskFor("material_factor_waset");
  ASSERT_NE(kemet, nullptr);
  EXPECT_EQ(kemet->summary, "3 forge materials of Kemet for 1 of the same tier from Quill Watch or Niflheim");
  // Kemet's second-tier essence goes for the mainland's or Niflheim's.
  ASSERT_EQ(kemet->offers.size(), 6u);
  // In this tier the three lands' ids lie three apart, 10012, 10015 and 10018, and the desk offers
  // the two that are not its own.
  EXPECT_EQ(kemet->offers[4].giveItemId, 10015);
  EXPECT_EQ(kemet->offers[4].getItemIds, (std::vector<std::int64_t>{10012, 10018}));
  EXPECT_EQ(kemet->nameOf(10015), "Sunclay Essence II");
  // An id the desk has no name for gets a plain placeholder instead of an empty text.
  EXPECT_EQ(kemet->nameOf(4), "item 4");

  const NpcTrade* t = NpcTradeCatalog::trade("exchange.rune_trader_waset.8601.8602");
  ASSERT_NE(t, nullptr);
  // Bulk trades accept a count above one, unlike the lantern carvings further down, which refuse
  // it.
  EXPECT_TRUE(t->bulk);
  EXPECT_EQ(t->give, (std::vector<std::pair<std::int64_t, std::int64_t>>{{kFire, 3}}));
  EXPECT_EQ(t->textFor(t->doneText, 2), "You trade 6 Fire Rune for 2 Frost Rune.");

  const ExchangeDesk* runesDesk = NpcExchange::deskFor("rune_trader_waset");
  ASSERT_NE(runesDesk, nullptr);
  // The graph is made from the desk's offers: a menu with one choice for each of six runes, then a
  // node per rune with the five others to get.
  const DialogueGraph g = runesDesk->graph();
  EXPECT_FALSE(g.alwaysTalk);
  ASSERT_NE(g.node("menu"), nullptr);
  EXPECT_EQ(g.node("menu")->choices.size(), 6u);
  const DialogueNode* fire = g.node("give_8601");
  ASSERT_NE(fire, nullptr);
  ASSERT_EQ(fire->choices.size(), 5u);
  EXPECT_EQ(fire->choices[0].id, "get_8602");
  // The answer leads back to its own node, so the player can trade the same rune again without
  // going through the menu.
  EXPECT_EQ(fire->choices[0].next, std::optional<std::string>("give_8601"));
  // The effect carries only the trade's id, so this text must match a key in NpcTradeCatalog or
  // the answer would lead to no trade.
  EXPECT_EQ(fire->choices[0].effects,
            (std::vector<DialogueEffect>{{DialogueEffectKind::trade, "exchange.rune_trader_waset.8601.8602"}}));
  // The graph never opens a talk, yet its screen's answers are within reach.
  EXPECT_EQ(g.openingNode(StoryContext{}), nullptr);
  EXPECT_TRUE(g.reachable("give_8601", StoryContext{}));
  // Its file form reads back as the same graph.
  const DialogueGraph back = DialogueGraph::fromJson(g.toJson());
  // Compared as JSON, so a field that is written but not read back would show up as a difference.
  EXPECT_EQ(back.toJson(), g.toJson());
  EXPECT_FALSE(back.alwaysTalk);
}

TEST_F(NpcTrades, ARuneDeskTradesByItsOwnAnswersAndSaysWhatIsShort) {
  HeadlessActor& a = heroBy("rune_trader_waset");
  // Seven is two trades of three and one rune over, which leaves the remainder that the second
  // case needs.
  w().grantItemToActor("hero", kFire, 7);
  struct Case {
    std::int64_t times;
    std::vector<std::string> messages;
    std::int64_t fireAfter;
    std::int64_t iceAfter;
  };
  // The cases share one hero and run in order, each starting from the bag the last one left: 7 - 6
  // = 1 rune, then three refusals that change nothing. Reordering them changes the numbers
  // expected.
  const Case cases[] = {
      {2, {"You trade 6 Fire Rune for 2 Frost Rune."}, 1, 2},
      // One left: short of even one unit.
      {1, {"You need 3 Fire Rune."}, 1, 2},
      // Out of range for a desk: nothing at all.
      {1000, {}, 1, 2},
      {0, {}, 1, 2},
  };
  for (const Case& c : cases) {
    const std::vector<SimEvent> events = exchange("rune_trader_waset", kFire, kIce, c.times);
    EXPECT_EQ(messagesOf(events), c.messages) << c.times;
    EXPECT_EQ(held(a, kFire), c.fireAfter) << c.times;
    EXPECT_EQ(held(a, kIce), c.iceAfter) << c.times;
  }
  // The bag the client shows follows a trade that was made.
  w().grantItemToActor("hero", kFire, 5);
  // The lone rune and the five granted make exactly six, so the trade has to work when it uses up
  // the last one. The ice grows from 2 to 4.
  const std::vector<SimEvent> made = exchange("rune_trader_waset", kFire, kIce, 2);
  EXPECT_EQ(messagesOf(made), (std::vector<std::string>{"You trade 6 Fire Rune for 2 Frost Rune."}));
  // One event for the whole trade, not one for each unit or row.
  EXPECT_EQ(eventsOf<EquipmentChangedEvent>(made).size(), 1u);
  EXPECT_EQ(held(a, kFire), 0);
  EXPECT_EQ(held(a, kIce), 4);
}

TEST_F(NpcTrades, ADeskTradeNeedsTheDeskItNamesAndTheHeroBesideIt) {
  HeadlessActor& a = heroBy("rune_trader_waset");
  w().grantItemToActor("hero", kFire, 9);
  // The same answer at a desk in another town is out of reach.
  EXPECT_EQ(messagesOf(exchange("rune_trader_kaldvik", kFire, kIce, 1)),
            (std::vector<std::string>{"Move closer to talk."}));
  // A refusal must leave the cost in the bag, not only hold back the reward.
  EXPECT_EQ(held(a, kFire), 9);
  // The authority refuses a trade of another NPC without a word.
  EXPECT_TRUE(NpcTradeAuthority::apply(w(), "hero", "rune_trader_kaldvik", 1, "exchange.rune_trader_waset.8601.8602")
                  .empty());
  // Walked away: the desk is too far to talk to.
  (void)w().relocateActorTo("hero", a.floorId, a.tileX() + 12, a.tileY());
  // Twelve tiles are far beyond the talk range of three, and the earlier talk does not help: the
  // distance is checked again at every answer.
  EXPECT_EQ(messagesOf(exchange("rune_trader_waset", kFire, kIce, 1)),
            (std::vector<std::string>{"Move closer to talk."}));
  EXPECT_EQ(held(a, kFire), 9);
}

TEST_F(NpcTrades, CostRowsGoFromTheLastRowsAndAFullBagTakesARewardTheCostMadeRoomFor) {
  HeadlessActor& a = heroBy("rune_trader_waset");
  // Two trades cost six: the last row of 5 goes entirely and the first gives 1, leaving 3. The
  // 8700 row between them keeps its place, and the ice comes in at the end.
  a.inventory = {row(kFire, 4), row(8700, 1), row(kFire, 5)};
  (void)NpcTradeAuthority::apply(w(), "hero", "rune_trader_waset", 2, "exchange.rune_trader_waset.8601.8602");
  ASSERT_EQ(a.inventory.size(), 3u);
  EXPECT_EQ(a.inventory[0].itemClassId, kFire);
  EXPECT_EQ(a.inventory[0].count, 3);
  EXPECT_EQ(a.inventory[1].itemClassId, 8700);
  EXPECT_EQ(a.inventory[2].itemClassId, kIce);
  EXPECT_EQ(a.inventory[2].count, 2);

  // A full bag: the three runes paid are a whole row, whose slot the reward takes.
  a.inventory = {row(kFire, 3)};
  while (w().canFitRewardItem("hero", 8700)) a.inventory.push_back(row(8700, 1));
  // The bag was filled by asking the world whether another 8700 fits, so the test holds whatever
  // size the bag has. The size is kept to compare after the trade.
  const std::size_t full = a.inventory.size();
  EXPECT_EQ(messagesOf(NpcTradeAuthority::apply(w(), "hero", "rune_trader_waset", 1,
                                                "exchange.rune_trader_waset.8601.8602")),
            (std::vector<std::string>{"You trade 3 Fire Rune for 1 Frost Rune."}));
  // One row left and one came in, so the bag is as full as before. Checking for room before taking
  // the cost would have refused this trade.
  EXPECT_EQ(a.inventory.size(), full);
  EXPECT_EQ(held(a, kIce), 1);

  // Four runes leave a row behind: no room, and the bag is as it was.
  a.inventory[0] = row(kFire, 4);
  // Turns the ice row from the trade before into a filler, so there is no ice stack that could
  // take the new rune without a free slot.
  for (HeadlessInventoryEntry& e : a.inventory) {
    if (e.itemClassId == kIce) e = row(8700, 1);
  }
  // A full copy, so the comparison below covers every row and its order. A cost taken and put back
  // in another place would fail.
  const std::vector<HeadlessInventoryEntry> before = a.inventory;
  EXPECT_EQ(messagesOf(NpcTradeAuthority::apply(w(), "hero", "rune_trader_waset", 1,
                                                "exchange.rune_trader_waset.8601.8602")),
            (std::vector<std::string>{"Your bag is too full to take it."}));
  EXPECT_EQ(a.inventory, before);
}

TEST_F(NpcTrades, LanternCarvingsGoInOrderOnceEachAndOnlyOnLanternNight) {
  HeadlessActor& a = w().addActor(HeadlessActor("hero", 100, 60 * 16.0, 111 * 16.0));
  // The candles are no item of the pack: one row holds them all.
  a.inventory.push_back(row(kCandle, 100));
  // Goes straight to the trade authority without a talk, so only the trade's own rules decide:
  // season, order, count and cost.
  const auto carve = [&](const char* id, std::int64_t times = 1) {
    return messagesOf(NpcTradeAuthority::apply(w(), "hero", "lamplighter_echo", times, id));
  };
  // With no season check set, the offer counts as over; a null function must not be called.
  w().seasonalEventActive = nullptr;
  EXPECT_EQ(carve("lantern_night.carve_grinning"),
            (std::vector<std::string>{"This offer has ended for the season."}));
  w().seasonalEventActive = &lanternNight;
  struct Case {
    const char* id;
    std::int64_t times;
    std::vector<std::string> messages;
    std::int64_t candlesAfter;
  };
  // One bag runs through all the cases: 100 - 15 = 85 after the first lantern, 85 - 30 = 55 after
  // the second. The third needs 60 and takes nothing, and the potions cost 5, leaving 50. Trying a
  // finished carving again is refused without a message.
  const Case cases[] = {
      // The weeping lantern waits for the grinning one.
      {"lantern_night.carve_weeping", 1, {}, 100},
      // A carving is one at a time.
      {"lantern_night.carve_grinning", 2, {}, 100},
      {"lantern_night.carve_grinning", 1, {"You carved a Grinning Hollow Lantern."}, 85},
      {"lantern_night.carve_grinning", 1, {}, 85},
      {"lantern_night.carve_weeping", 1, {"You carved a Weeping Hollow Lantern."}, 55},
      {"lantern_night.carve_hollow_king", 1, {"The echo needs 60 Wisp Candles for this lantern."}, 55},
      {"lantern_night.health_potions", 1, {"The echo gives you 10 Greater Health Potions."}, 50},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(carve(c.id, c.times), c.messages) << c.id;
    EXPECT_EQ(held(a, kCandle), c.candlesAfter) << c.id;
  }
  // These flags are what a carving leaves behind on the hero, one for each lantern item.
  EXPECT_TRUE(a.storyFlag("event.lantern_night.carved.11451"));
  EXPECT_TRUE(a.storyFlag("event.lantern_night.carved.11452"));
  // One lantern even though the grinning carving was asked for three times: the double order and
  // the repeat gave nothing.
  EXPECT_EQ(held(a, 11451), 1);
  EXPECT_EQ(held(a, 290), 10);
  // Each carving counts toward the lanterns carved.
  EXPECT_EQ(a.outfitProgress.stat(OutfitStat::lanternsCarved), 2);
  // Three trades count, though only two were made here: the refused third adds nothing to the
  // hero's stat, and neither do the potions.
  EXPECT_EQ(NpcTradeCatalog::countingToward().size(), 3u);
}

TEST(QuestMasterExchanges, WeeksStartOnMondayAndCountTheirFlags) {
  using namespace std::chrono;
  // Builds a time point in UTC from a calendar day and an hour, so the week borders do not depend
  // on the machine's time zone.
  const auto at = [](int y, unsigned m, unsigned d, int hour) {
    return time_point_cast<microseconds>(sys_days{year{y} / month{m} / day{d}} + hours{hour});
  };
  // 2026-12-14 is a Monday.
  const std::int64_t week = QuestMasterExchange::weekOf(at(2026, 12, 14, 0));
  // Sunday at 23:00 still belongs to the week that began on Monday, while the Sunday before it
  // falls in the previous one.
  EXPECT_EQ(QuestMasterExchange::weekOf(at(2026, 12, 20, 23)), week);
  EXPECT_EQ(QuestMasterExchange::weekOf(at(2026, 12, 13, 23)), week - 1);
  // The epoch began on a Thursday, so week 0 starts four days later, on the first Monday.
  EXPECT_EQ(QuestMasterExchange::weekOf(at(1970, 1, 5, 0)), 0);
  EXPECT_EQ(QuestMasterExchange::flag(7, 2), "exchange.7.2");
  // Makes a flag lookup for a hero who holds the flags of exchanges 1 to n of week 9, so madeIn
  // can be tried without an actor.
  const auto upTo = [](std::int64_t n) {
    return [n](std::string_view f) {
      for (std::int64_t i = 1; i <= n; ++i) {
        if (f == QuestMasterExchange::flag(9, i)) return true;
      }
      return false;
    };
  };
  // The count stops at the weekly limit: six flags still give 5, so the number left, five less the
  // count, cannot fall below zero.
  for (const std::int64_t n : {0, 1, 4, 5, 6}) {
    EXPECT_EQ(QuestMasterExchange::madeIn(9, upTo(n)), std::min<std::int64_t>(n, 5)) << n;
  }
  // The two kinds of trade are told apart by id; a desk's trade must not fall under the weekly
  // limit.
  EXPECT_TRUE(QuestMasterExchange::isExchange("qm_exchange_fangs_for_ankh"));
  EXPECT_FALSE(QuestMasterExchange::isExchange("exchange.rune_trader_waset.8601.8602"));
}

TEST_F(NpcTrades, ThePriestTradesFiveTimesAWeekWithTheSwornAndClearsOlderWeeks) {
  HeadlessActor& a = heroBy("ipuwer");
  // Forty is more than the five weekly trades can use up at 4 apiece, so a refusal later on comes
  // from the limit and not from a short bag.
  a.inventory.push_back(row(9764, 40));
  const auto trade = [&] {
    return messagesOf(NpcTradeAuthority::apply(w(), "hero", "ipuwer", 1, "qm_exchange_fangs_for_ankh"));
  };
  // The rank is checked before anything is taken, as the untouched 40 below confirms.
  EXPECT_EQ(trade(), (std::vector<std::string>{
                         "Ipuwer does not trust you with that yet. Turn in more of the band's contracts."}));
  EXPECT_EQ(held(a, 9764), 40);
  // Sworn: every quest the master gives done, and the met flag.
  const QuestMasterEntry* master = QuestMasterCatalog::byNpcId("ipuwer");
  ASSERT_NE(master, nullptr);
  // Fills the log with the whole catalog, not just this master's quests, so the rank is reached
  // whichever contracts he gives.
  for (const auto& [id, q] : QuestCatalog::byId()) {
    a.questLog.insert_or_assign(id, QuestProgressEntry{false, q.count, false, true});
  }
  a.storyFlags.insert_or_assign(master->metFlag(), true);
  // A flag left from week 1, long past by the clock set next, which the first trade has to clear
  // away.
  a.storyFlags.insert_or_assign("exchange.1.1", true);
  // A fixed time keeps all five trades in one week. It falls on day 20428 after the epoch, and
  // (20428 - 4) / 7 rounds down to 2917, so the first flag is "exchange.2917.1".
  clock.set(timestampFromMillis(1'765'000'000'000));
  const std::int64_t week = QuestMasterExchange::weekOf(clock.now());
  // Called without the helper because the whole event is needed: it reports the message, the flag
  // set and the old flags removed together.
  const std::vector<SimEvent> first = NpcTradeAuthority::apply(w(), "hero", "ipuwer", 1, "qm_exchange_fangs_for_ankh");
  const auto flags = eventsOf<StoryFlagsEvent>(first);
  ASSERT_EQ(flags.size(), 1u);
  EXPECT_EQ(flags[0].message, "Ipuwer weighs them, sighs, and makes the trade. 4 more this week.");
  EXPECT_EQ(flags[0].flags, (std::vector<std::string>{QuestMasterExchange::flag(week, 1)}));
  EXPECT_EQ(flags[0].clearedFlags, (std::vector<std::string>{"exchange.1.1"}));
  // The actor itself has to lose the flag too, not only the event that reports it.
  EXPECT_FALSE(a.storyFlag("exchange.1.1"));
  // Four trades and then a refusal, in order. The fifth trade of the week has its own wording
  // instead of "0 more", and the sixth try names the limit.
  const std::vector<std::string> expected[] = {
      {"Ipuwer weighs them, sighs, and makes the trade. 3 more this week."},
      {"Ipuwer weighs them, sighs, and makes the trade. 2 more this week."},
      {"Ipuwer weighs them, sighs, and makes the trade. 1 more this week."},
      {"Ipuwer weighs them, sighs, and makes the trade. That was the last one this week."},
      {"Ipuwer has traded enough with you this week (5 exchanges). Come back next week."},
  };
  for (const auto& e : expected) EXPECT_EQ(trade(), e);
  // Five trades at 4 each take 20; the refused sixth one took nothing.
  EXPECT_EQ(held(a, 9764), 40 - 5 * 4);
  EXPECT_EQ(held(a, 9767), 5);
  // A new week opens five more.
  clock.advanceMillis(7LL * 24 * 3600 * 1000);
  EXPECT_EQ(trade(), (std::vector<std::string>{"Ipuwer weighs them, sighs, and makes the trade. 4 more this week."}));
}

TEST_F(NpcTrades, ADeskWithADialogueInTheFileTalksThroughItsOwnGraph) {
  nlohmann::ordered_json npcs = nlohmann::ordered_json::object();
  // Keeps a copy of the loaded dialogues in the shape the loader reads, an object of graphs by NPC
  // id under "npcs", so they can be put back at the end.
  for (const auto& [id, graph] : QuestContent::dialogues()) npcs[id] = graph;
  const std::string before = nlohmann::ordered_json{{"npcs", npcs}}.dump();
  // A file entry for a desk, with a node and an effect of its own that must not show up in the
  // desk's graph.
  DialogueCatalog::loadFromJsonString(R"({"npcs": {"rune_trader_waset": {"entries": [{"node": "hi"}],
    "nodes": {"hi": {"text": "Hello.", "choices": [{"id": "x", "label": "x", "effects": [{"setFlag": "f"}]}]}}}}})");
  const DialogueGraph* g = DialogueCatalog::graphFor("rune_trader_waset");
  ASSERT_NE(g, nullptr);
  // The file's node is gone and the rune nodes are there, so the desk's graph replaces the entry
  // and is not merged with it.
  EXPECT_EQ(g->node("hi"), nullptr);
  EXPECT_NE(g->node("give_8606"), nullptr);
  EXPECT_FALSE(g->alwaysTalk);
  // The dialogue catalog is shared by the whole run, so the earlier content goes back for the
  // tests that follow.
  DialogueCatalog::loadFromJsonString(before);
}

}  // namespace
}  // namespace quill::sim
