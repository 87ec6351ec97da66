// The co-op host's trade holds as its save keeps them: what a trade moved in
// and out of the host's bag, the bag without what a hold received, the
// goods of a settled hold put into the bag, and the holds and stored trades
// through the save's own reader (an older save has neither).
#include <gtest/gtest.h>

#include "save/character_world_state.h"
#include "save/coop_trade_holds.h"
#include "save/server_character_mapping.h"

namespace quill::client {
namespace {

// A bag row in the sheet's JSON form. The holds compare rows by itemInstanceId, so the short ids
// used here decide which rows match.
SheetJson row(const std::string& id, std::int64_t classId, std::int64_t count) {
  return SheetJson{{"itemInstanceId", id}, {"itemClassId", classId}, {"count", count}};
}

SheetJson sheet(std::int64_t gold, SheetJson rows) {
  return SheetJson{{"gold", gold}, {"inventory", std::move(rows)}};
}

// Adds up the counts of the rows with this id. An absent id gives 0, so one check covers both a
// row that is gone and one that was never there.
std::int64_t countIn(const SheetJson& rows, const std::string& id) {
  std::int64_t n = 0;
  for (const SheetJson& r : rows) n += r.value("itemInstanceId", "") == id ? r.value("count", 0) : 0;
  return n;
}

// The difference is worked out for each item id, so a row present on both sides still counts by
// its change: a stack from 20 to 15 gave 5, and one from 2 to 9 got 7. Gold ends up on one side
// only, as 40 to 15 is 25 given and none received. A row that did not change, like the 3 draughts
// of the first case, appears in neither list.
TEST(CoopTradeHolds, ATradesDeltaNamesWhatTheSideGotAndGaveByItemAndCount) {
  struct Case {
    const char* name;
    SheetJson before, after;
    std::int64_t gotArrows, gotSword, gaveArrows, gaveDraught, receivedGold, givenGold;
  };
  const std::vector<Case> cases = {
      {"a whole new row in, gold out", sheet(40, {row("d", 290, 3)}), sheet(15, {row("d", 290, 3), row("s", 50, 1)}), 0,
       1, 0, 0, 0, 25},
      {"part of a stack out, gold in", sheet(0, {row("a", 436, 20)}), sheet(30, {row("a", 436, 15)}), 0, 0, 5, 0, 30,
       0},
      {"a stack grew by a merge, a row went", sheet(5, {row("a", 436, 2), row("d", 290, 1)}),
       sheet(5, {row("a", 436, 9)}), 7, 0, 0, 1, 0, 0},
  };
  for (const Case& c : cases) {
    const TradeHoldDelta d = tradeHoldDelta(c.before, c.after);
    EXPECT_EQ(countIn(d.received, "a"), c.gotArrows) << c.name;
    EXPECT_EQ(countIn(d.received, "s"), c.gotSword) << c.name;
    EXPECT_EQ(countIn(d.given, "a"), c.gaveArrows) << c.name;
    EXPECT_EQ(countIn(d.given, "d"), c.gaveDraught) << c.name;
    EXPECT_EQ(d.receivedGold, c.receivedGold) << c.name;
    EXPECT_EQ(d.givenGold, c.givenGold) << c.name;
  }
  EXPECT_TRUE(tradeHoldDelta(sheet(3, {row("d", 290, 1)}), sheet(3, {row("d", 290, 1)})).empty());
}

// Takes away by id and count: 9 arrows less the 7 received leave 2, and the sword's row disappears
// once its count reaches nothing. The received entry "gone" is no longer in the bag and is passed
// over without touching another row. Gold goes from 100 to 70.
TEST(CoopTradeHolds, TheBagWithoutWhatAHoldReceivedKeepsEverythingElse) {
  const SheetJson received = SheetJson::array({row("a", 436, 7), row("s", 50, 1), row("gone", 1, 4)});
  const SheetJson later = sheet(100, {row("a", 436, 9), row("d", 290, 3), row("s", 50, 1)});
  const SheetJson kept = withoutReceived(later, received, 30);
  EXPECT_EQ(countIn(kept["inventory"], "a"), 2);
  EXPECT_EQ(countIn(kept["inventory"], "d"), 3);
  EXPECT_EQ(countIn(kept["inventory"], "s"), 0);
  EXPECT_EQ(kept["inventory"].size(), 2u);
  EXPECT_EQ(kept["gold"], 70);
  // Gold spent since is never taken below nothing.
  EXPECT_EQ(withoutReceived(sheet(10, SheetJson::array()), SheetJson::array(), 30)["gold"], 0);
}

TEST(CoopTradeHolds, ASettledHoldPutsItsSideOfTheGoodsInTheBagAndAnOpenOneStays) {
  CharacterWorldState world = CharacterWorldState::fromJson(sheet(15, {row("x", 290, 1)}));
  // The JSON rows are split into parallel lists on reading, one per property, with the same index
  // for the same row.
  ASSERT_EQ(world.inventoryItemIds, (std::vector<std::int64_t>{290}));
  TradeHoldDelta delta;
  delta.received = SheetJson::array({row("a", 436, 5)});
  delta.receivedGold = 0;
  delta.given = SheetJson::array({row("s", 50, 1)});
  delta.givenGold = 25;
  // The three records share one delta, so the settled field alone decides the outcome: received
  // pays out the 5 arrows and 0 gold, returned gives back the sword and 25 gold, and a record
  // without the field waits.
  SheetJson got = tradeHoldRecord("hold-got", "c-gil", delta);
  got["settled"] = kTradeHoldReceived;
  SheetJson back = tradeHoldRecord("hold-back", "c-gil", delta);
  back["settled"] = kTradeHoldReturned;
  const SheetJson open = tradeHoldRecord("hold-open", "c-gil", delta);
  world.coopTradeHolds = SheetJson::array({got, back, open});

  ASSERT_TRUE(applySettledTradeHolds(world));
  // The goods are appended after the existing row, in the order of the holds. Gold below comes to
  // 15 + 0 + 25 = 40.
  EXPECT_EQ(world.inventoryItemIds, (std::vector<std::int64_t>{290, 436, 50}));
  EXPECT_EQ(world.inventoryCounts, (std::vector<std::int64_t>{1, 5, 1}));
  EXPECT_EQ(world.inventoryUpgradeLevels.size(), world.inventoryItemIds.size()) << "the bag's rows stay aligned";
  EXPECT_EQ(world.gold, 40);
  // A settled hold has to leave the list in the same step that pays it out, or the next call would
  // hand over its goods again. The second call returns false because only the open one remains.
  ASSERT_EQ(world.coopTradeHolds.size(), 1u);
  EXPECT_EQ(world.coopTradeHolds[0]["id"], "hold-open");
  EXPECT_FALSE(applySettledTradeHolds(world)) << "an open hold gives nothing";
}

TEST(CoopTradeHolds, TheSaveKeepsItsHoldsAndStoredTradesAndAnOlderSaveHasNone) {
  CharacterWorldState world = CharacterWorldState::fresh();
  // A hold whose delta is empty is still kept, as it is the record's id that makes it valid when
  // read.
  world.coopTradeHolds = SheetJson::array({tradeHoldRecord("hold-1", "c-gil", TradeHoldDelta{})});
  world.coopStoredTrades = {"hold-7", "hold-9"};
  const CharacterWorldState again = CharacterWorldState::fromJson(world.toJson());
  EXPECT_EQ(again.coopTradeHolds, world.coopTradeHolds);
  EXPECT_EQ(again.coopStoredTrades, world.coopStoredTrades);

  SheetJson older = CharacterWorldState::fresh().toJson();
  // An empty list is not written, so a fresh sheet has the same shape as one saved before holds
  // existed.
  EXPECT_FALSE(older.contains("coopTradeHolds"));
  const CharacterWorldState read = CharacterWorldState::fromJson(older);
  EXPECT_TRUE(read.coopTradeHolds.empty());
  EXPECT_TRUE(read.coopStoredTrades.empty());
  // Lists of the wrong kind, or a record without its id, are passed over.
  older["coopTradeHolds"] = SheetJson::array({SheetJson{{"characterId", "c-gil"}}, 5});
  older["coopStoredTrades"] = "hold-1";
  const CharacterWorldState odd = CharacterWorldState::fromJson(older);
  EXPECT_TRUE(odd.coopTradeHolds.empty());
  EXPECT_TRUE(odd.coopStoredTrades.empty());

  // They never go into a world's sheet, and a world's sheet never replaces them.
  CharacterSave save = CharacterSave::createNew("Hana", {}, {}, utcNow());
  // This world has entries in both lists, so their absence from the world sheet below is a real
  // exclusion and not an empty list left out.
  save.world = world;
  EXPECT_FALSE(worldSheetFromCharacterSave(save).contains("coopTradeHolds"));
  EXPECT_FALSE(worldSheetFromCharacterSave(save).contains("coopStoredTrades"));
  const CharacterSave after =
      applyWorldSheetToSave(save, SheetJson{{"gold", 3}, {"coopStoredTrades", {"forged"}}}, utcNow());
  // The incoming sheet names a stored trade of its own, yet the save's lists stay as they were;
  // otherwise a world could rewrite which trades this save holds as stored.
  EXPECT_EQ(after.world.coopTradeHolds, world.coopTradeHolds);
  EXPECT_EQ(after.world.coopStoredTrades, world.coopStoredTrades);
}

}  // namespace
}  // namespace quill::client
