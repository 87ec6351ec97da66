// Player trade: the session rules, the commit on stored sheets, the
// in-memory stores and the coordinator that joins them, on the small test
// catalog.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "items/item_fixture.h"
#include "sim/core/clock.h"
#include "sim/economy/trade_authority.h"
#include "sim/economy/trade_commit.h"
#include "sim/items/sheet_revision.h"
#include "sim/server/account_stash_store.h"
#include "sim/server/actor_lock_table.h"
#include "sim/server/trade_coordinator.h"
#include "sim/server/trade_transaction_store.h"
#include "sim/world/headless_inventory_sync.h"
#include "sim/world/inventory_sheet_rows.h"
#include "sim/world/record_json.h"

namespace quill::sim::testing {
namespace {

using Json = wire::Json;

// Repeats one digit 32 times behind the prefix, so different digits give different well-formed
// ids. The rules refuse a shorter one such as "itm_XYZ" as a foreign item.
std::string itemId(char digit) {
  return "itm_" + std::string(32, digit);
}

// Drives a TradeAuthority directly, with no locks, stores or coordinator in between. Tests steer
// what the authority is told about the players through the offline and unknown sets, and move time
// through the manual clock. TradeCoordinatorTest builds on the same world, clock and lookup.
class TradeRulesTest : public ItemCatalogTest {
 protected:
  // Two players side by side on floor 1, both connected.
  void SetUp() override {
    ItemCatalogTest::SetUp();
    w.add("a", 3, 3);
    w.add("b", 4, 3);
  }
  // Dereferences the lookup result unchecked, so the id has to belong to an actor already added to
  // the world.
  HeadlessActor& actor(const std::string& id) { return *w.world().actorState(id); }
  // The returned function captures this and reads the two sets when it is called, so a test can
  // mark someone offline or unknown later and still be heard. The "acct-" and "c-" prefixes matter
  // elsewhere: loadSheet cuts the "c-" off again to find the actor.
  TradeParticipantLookup lookup() {
    return [this](const std::string& id) -> std::optional<TradeParticipant> {
      if (w.world().actorState(id) == nullptr || unknown.contains(id)) return std::nullopt;
      return TradeParticipant{"acct-" + id, "c-" + id, !offline.contains(id)};
    };
  }
  // Whether the target is connected goes in as its own argument besides the lookup. Both come from
  // the offline set, so they cannot disagree.
  TradeResultCode request(const std::string& from, const std::string& to, const std::string& requestId = "r1") {
    return trade.requestTrade(RequestTradeIntent{from, requestId, to}, lookup(), !offline.contains(to), w.world());
  }
  TradeResultCode accept(const std::string& who) {
    // The sender is read before accepting, because the authority wants to be told whether that
    // player is still connected. With no pending request the flag is simply false, and the call
    // still goes through so that tests can see noPendingRequest.
    const auto from = trade.pendingRequestFor(who);
    return trade.acceptTrade(from && !offline.contains(*from), AcceptTradeIntent{who, "r2"}, lookup(),
                             !offline.contains(who), w.world());
  }
  // An ASSERT that fails here leaves only this helper, not the calling test, so a test that goes
  // on to use the session pointer may check it first.
  void open() {
    ASSERT_EQ(request("a", "b"), TradeResultCode::ok);
    ASSERT_EQ(accept("b"), TradeResultCode::ok);
  }
  // Fills in the session's current offer revision, so an offer sent this way is not stale. A test
  // that wants an old revision has to call updateOffer itself. Without a session it sends revision
  // 0 and no trade id.
  TradeResultCode offer(const std::string& who, std::int64_t gold, std::vector<TradeOfferLine> lines) {
    const TradeSession* s = trade.sessionFor(who);
    const std::int64_t revision = s != nullptr ? s->offerRevision : 0;
    return trade.updateOffer(UpdateTradeOfferIntent{who, "r3", revision, gold, std::move(lines)},
                             trade.reservedInstanceIds(s != nullptr ? std::optional(s->tradeId) : std::nullopt),
                             w.world());
  }

  ItemWorld w;
  // Has to stand before trade, which is constructed from it; members are initialised in the order
  // they are declared.
  ManualClock clock{timestampFromMillis(5'000'000)};
  TradeAuthority trade{clock};
  std::set<std::string> offline, unknown;
};

// Player a stands at 3,3. The target at 5,5 is two off on both axes and still close enough, while
// the one at 6,3 is three off on a single axis and too far.
TEST_F(TradeRulesTest, ARequestNeedsALivingConnectedTargetCloseByOnTheSameFloor) {
  w.t.addFloor(2, kOpenRoom);
  w.add("far", 6, 3);
  w.add("diagonal", 5, 5);
  w.add("below", 3, 4, 2);
  // A dead actor is still in the world and known to the lookup, yet the request answers
  // unknownTarget, just as for an id that does not exist.
  w.add("dead", 2, 3).hp = 0;
  w.add("away", 2, 4);
  offline.insert("away");
  w.add("stranger", 3, 2);
  // The stranger has an actor in the world but the lookup returns nothing for it, which is a
  // different path to unknownTarget than the missing actor "ghost".
  unknown.insert("stranger");
  struct Case {
    const char* target;
    const char* requestId;
    TradeResultCode code;
  };
  // The one request that succeeds comes last, because from then on its target holds a pending
  // request. The blank id is tried on b, who is otherwise a valid target, so the refusal can only
  // come from the id.
  const Case cases[] = {
      {"b", "  ", TradeResultCode::invalidRequest},
      {"a", "r", TradeResultCode::cannotTradeSelf},
      {"ghost", "r", TradeResultCode::unknownTarget},
      {"dead", "r", TradeResultCode::unknownTarget},
      {"away", "r", TradeResultCode::targetUnavailable},
      {"far", "r", TradeResultCode::tooFar},
      {"below", "r", TradeResultCode::wrongFloor},
      {"stranger", "r", TradeResultCode::unknownTarget},
      {"diagonal", "r", TradeResultCode::ok},
  };
  for (const Case& c : cases) EXPECT_EQ(request("a", c.target, c.requestId), c.code) << c.target;
  // A target holds one request, whoever sends the next.
  EXPECT_EQ(request("a", "diagonal"), TradeResultCode::targetUnavailable);
  // Player b at 4,3 is near enough to 5,5, so it is the request already held that refuses this
  // one, not the distance.
  EXPECT_EQ(request("b", "diagonal"), TradeResultCode::targetUnavailable);
  EXPECT_EQ(trade.pendingRequestFor("diagonal"), "a");
}

// Looks at a session from both ends: one shared object in memory, but a separate view for each
// player when it is written out.
TEST_F(TradeRulesTest, AcceptingOpensOneSessionUnderThePairsId) {
  // Nothing has been requested yet, so this also shows that a failed accept does not stand in the
  // way of the trade opened next.
  EXPECT_EQ(accept("b"), TradeResultCode::noPendingRequest);
  open();
  const TradeSession* s = trade.sessionFor("a");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->tradeId, "trade:a:b");
  // Compares pointers: both players lead to the same session object, so a change made through one
  // is seen through the other.
  EXPECT_EQ(trade.sessionFor("b"), s);
  EXPECT_EQ(s->initiator.characterId, "c-a");
  EXPECT_EQ(s->partner.accountId, "acct-b");
  // The view is turned towards its reader, so b is "self" here although b is the partner in the
  // session. The other player's account and character ids are left out of what b gets to see.
  const Json view = s->toJson("b");
  EXPECT_EQ(view["self"]["actorId"], "b");
  EXPECT_FALSE(view["partner"].contains("accountId"));
  EXPECT_FALSE(view["partner"].contains("characterId"));
  EXPECT_EQ(request("a", "b"), TradeResultCode::notAvailable);
  EXPECT_THROW((void)s->sideFor("c"), std::logic_error);
  // The same two players get the same id again.
  EXPECT_EQ(trade.cancelTrade("b"), TradeResultCode::ok);
  open();
  // The id names the pair and not the single trade, so it cannot tell a later session between the
  // same players from an earlier one.
  EXPECT_EQ(trade.sessionFor("a")->tradeId, "trade:a:b");
}

// The bag holds ten arrows, a coin pile, a recipe and a sword under ids 1 to 4, and each refused
// offer breaks a single rule against them.
TEST_F(TradeRulesTest, OfferedRowsAreCheckedAgainstTheBagAndTheClassComesFromIt) {
  actor("a").gold = 50;
  actor("a").inventory = {entry(kArrows, 10, itemId('1')), entry(2151, 5, itemId('2')), entry(kRecipe, 1, itemId('3')),
                          entry(kSword, 1, itemId('4'))};
  // Bound to the account of a, who also carries it. The recipe is refused all the same, so being
  // bound is enough to keep a row out of a trade, even for its owner.
  actor("a").inventory[2].boundPlayerName = "acct-a";
  open();
  struct Case {
    const char* name;
    std::int64_t gold;
    std::vector<TradeOfferLine> lines;
    TradeResultCode code;
  };
  // The quantity limits are tried just outside their range: 0 and 11 units of a row of ten, and 51
  // gold from a purse of 50. A row that may not be traded at all can answer with either code: the
  // coin pile gives invalidQuantity, the bound recipe foreignItem.
  const Case cases[] = {
      {"negative gold", -1, {}, TradeResultCode::insufficientGold},
      {"more gold than carried", 51, {}, TradeResultCode::insufficientGold},
      {"blank id", 0, {{"", 1, {}}}, TradeResultCode::foreignItem},
      {"malformed id", 0, {{"itm_XYZ", 1, {}}}, TradeResultCode::foreignItem},
      {"repeated id", 0, {{itemId('1'), 1, {}}, {itemId('1'), 1, {}}}, TradeResultCode::duplicateItem},
      {"zero units", 0, {{itemId('1'), 0, {}}}, TradeResultCode::invalidQuantity},
      {"not in the bag", 0, {{itemId('9'), 1, {}}}, TradeResultCode::foreignItem},
      {"more than the row", 0, {{itemId('1'), 11, {}}}, TradeResultCode::invalidQuantity},
      {"a coin pile", 0, {{itemId('2'), 1, {}}}, TradeResultCode::invalidQuantity},
      {"a bound recipe", 0, {{itemId('3'), 1, {}}}, TradeResultCode::foreignItem},
  };
  for (const Case& c : cases) EXPECT_EQ(offer("a", c.gold, c.lines), c.code) << c.name;
  // Ten refused offers have left the revision where it was, so a refusal does not make the other
  // player's view of the offers out of date.
  EXPECT_EQ(trade.sessionFor("a")->offerRevision, 0);
  // Offering the whole purse of 50 is allowed. The first line claims class 9999 for the arrows and
  // the second claims none; neither is a reason to refuse, since the class is taken from the bag.
  ASSERT_EQ(offer("a", 50, {{itemId('1'), 4, 9999}, {itemId('4'), 1, {}}}), TradeResultCode::ok);
  const TradeSession& s = *trade.sessionFor("a");
  EXPECT_EQ(s.offerRevision, 1);
  ASSERT_EQ(s.initiator.items.size(), 2u);
  EXPECT_EQ(s.initiator.items[0].itemClassId, kArrows);  // never the client's 9999
  // Ids on offer in one session are reserved for every other.
  w.add("c", 3, 4);
  w.add("d", 4, 4);
  // Player c really carries a row with this id, so the refusal below cannot come from the bag
  // check. It comes from the ids reserved by the open trade between a and b.
  actor("c").inventory = {entry(kArrows, 1, itemId('1'))};
  ASSERT_EQ(request("c", "d"), TradeResultCode::ok);
  ASSERT_EQ(accept("d"), TradeResultCode::ok);
  EXPECT_EQ(offer("c", 0, {{itemId('1'), 1, {}}}), TradeResultCode::duplicateItem);
}

// The two waits add up to 598 seconds after a's offer, well past the five minute limit. The
// session survives because the refused update in the middle counted as activity, which leaves only
// 299 seconds of idling.
TEST_F(TradeRulesTest, AStaleRevisionIsRefusedButStillKeepsTheSessionAlive) {
  open();
  ASSERT_EQ(offer("a", 0, {}), TradeResultCode::ok);
  clock.advanceMillis(299'000);
  // Calls the authority directly because the offer helper would send the current revision. That is
  // 1 after a's offer, and b still sends 0.
  EXPECT_EQ(trade.updateOffer(UpdateTradeOfferIntent{"b", "r", 0, 0, {}}, {}, w.world()),
            TradeResultCode::staleRevision);
  clock.advanceMillis(299'000);
  EXPECT_TRUE(trade.expireTimedOut(clock.now()).empty());
}

TEST_F(TradeRulesTest, ReadyChangesClearConfirmationsButRepeatingTheValueDoesNot) {
  open();
  TradeSession& s = *trade.sessionFor("a");
  // Sets the flags by hand, which skips the confirm path and its checks; the test is only about
  // what setReady does to them.
  s.initiator.confirmed = s.partner.confirmed = true;
  // Ready starts out false, so this repeats the value already there and both confirmations stay.
  EXPECT_EQ(trade.setReady(SetTradeReadyIntent{"a", "r", false}, w.world()), TradeResultCode::ok);
  EXPECT_TRUE(s.initiator.confirmed && s.partner.confirmed);
  EXPECT_EQ(trade.setReady(SetTradeReadyIntent{"a", "r", true}, w.world()), TradeResultCode::ok);
  EXPECT_TRUE(s.initiator.ready);
  // One player's change of ready clears both confirmations, not just that player's own.
  EXPECT_FALSE(s.initiator.confirmed || s.partner.confirmed);
  // Distance is checked again on a later step, so a trade that was opened side by side can still
  // be refused once a player has walked away.
  actor("b").x = 7 * 16.0;
  EXPECT_EQ(trade.setReady(SetTradeReadyIntent{"b", "r", true}, w.world()), TradeResultCode::tooFar);
}

TEST_F(TradeRulesTest, AnIdleSessionExpiresOnlyAfterMoreThanFiveMinutes) {
  open();
  const Timestamp opened = trade.sessionFor("a")->lastActivityAt;
  // Exactly 300 seconds is still within the limit. This call also has to leave the session in
  // place, or the next one would find nothing to expire.
  EXPECT_TRUE(trade.expireTimedOut(opened + std::chrono::seconds(300)).empty());
  // One microsecond past the limit is enough. The call ends the session and returns the actor ids
  // of both players, so the caller knows whom to tell.
  EXPECT_EQ(trade.expireTimedOut(opened + std::chrono::microseconds(300'000'001)),
            (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(trade.sessionFor("b"), nullptr);
}

TEST_F(TradeRulesTest, ADisconnectDropsOutgoingRequestsAndSparesASessionBeingCommitted) {
  w.add("c", 3, 4);
  ASSERT_EQ(request("a", "c"), TradeResultCode::ok);
  ASSERT_EQ(request("b", "a"), TradeResultCode::ok);
  // Answers notInTrade because no session is open, but has dropped a's request to c all the same.
  // The code speaks of the session only and does not mean that nothing happened.
  EXPECT_EQ(trade.cancelForDisconnected("a"), TradeResultCode::notInTrade);
  EXPECT_FALSE(trade.pendingRequestFor("c"));
  EXPECT_EQ(trade.pendingRequestFor("a"), "b");  // addressed to the one who left: stays
  ASSERT_EQ(accept("a"), TradeResultCode::ok);
  // This time b asked and a accepted, yet the id is again "trade:a:b". It does not depend on who
  // sent the request.
  trade.beginTradeCommit("trade:a:b");
  // While the commit mark is set, the same notInTrade means that the session was spared. A caller
  // that needs to know whether a session exists has to ask sessionFor.
  EXPECT_EQ(trade.cancelForDisconnected("a"), TradeResultCode::notInTrade);
  EXPECT_NE(trade.sessionFor("a"), nullptr);
  // The mark has to be taken off again. As long as it stays, a disconnect cannot end the session,
  // and the partner would remain in it.
  trade.endTradeCommit("trade:a:b");
  EXPECT_EQ(trade.cancelForDisconnected("a"), TradeResultCode::ok);
  EXPECT_EQ(trade.sessionFor("b"), nullptr);
}

TEST_F(TradeRulesTest, ThePreCheckConfirmsOneSideAndThenChecksTheWholeExchange) {
  actor("a").inventory = {entry(kSword, 1, itemId('1'))};
  actor("b").inventory = {entry(kTrinket, 1, itemId('2'))};
  actor("b").gold = 10;
  open();
  ASSERT_EQ(offer("a", 0, {{itemId('1'), 1, {}}}), TradeResultCode::ok);
  ASSERT_EQ(offer("b", 10, {}), TradeResultCode::ok);
  // One sheet carries a revision and the other has none. The candidate reports 4 for a and 0 for
  // b, so a missing revision counts as 0.
  const std::map<std::string, Json> sheets{{"c-a", Json{{"sheetRevision", 4}}}, {"c-b", Json::object()}};
  const auto confirm = [&](const std::string& who, const std::map<std::string, AccountStashSnapshot>& stashes = {}) {
    return trade.buildCommitCandidate(ConfirmTradeIntent{who, "c1"}, sheets, stashes, w.world());
  };
  // The refusal still leaves its mark: a's confirmation is recorded, and that is why b's
  // confirmation alone reaches the checks of the whole exchange further down.
  EXPECT_EQ(confirm("a").code, TradeResultCode::notConfirmed);
  EXPECT_TRUE(trade.sessionFor("a")->initiator.confirmed);
  // A stash holding an id that is also in a bag refuses the exchange.
  AccountStashSnapshot stash = emptyAccountStash();
  // The trinket is in b's bag as well and is not on offer. The check for duplicates therefore
  // covers what the players own and not just the rows that change hands.
  stash.tabs[0].slots[0] = entry(kTrinket, 1, itemId('2'));
  EXPECT_EQ(confirm("b", {{"acct-b", stash}}).code, TradeResultCode::duplicateItem);
  // The stash is left out this time. The duplicate found before did not end the session or undo
  // a's confirmation, so the exchange can pass now.
  const TradeCommitCandidate ok = confirm("b");
  EXPECT_EQ(ok.code, TradeResultCode::ok);
  EXPECT_EQ(ok.initiatorExpectedRevision, 4);
  EXPECT_EQ(ok.partnerExpectedRevision, 0);
  // A full bag cannot take a row that does not stack.
  actor("b").inventory.assign(25, entry(kTrinket, 1));
  actor("b").inventory[0].itemInstanceId = itemId('2');
  // Player b gives only gold, so none of the 25 rows is freed for the incoming sword.
  EXPECT_EQ(confirm("b").code, TradeResultCode::inventoryFull);
}

// Player a already holds the highest balance allowed and would receive one more gold. Each offer
// is fine by itself; only the purse after the exchange goes past the limit.
TEST_F(TradeRulesTest, APurseBeyondTheSafeWholeNumberIsRefused) {
  actor("a").gold = kMaxStashBalance;
  actor("b").gold = 1;
  open();
  ASSERT_EQ(offer("b", 1, {}), TradeResultCode::ok);
  // Left empty, so the amount that overflows can only come from the live actors' gold.
  const std::map<std::string, Json> sheets;
  (void)trade.buildCommitCandidate(ConfirmTradeIntent{"a", "c"}, sheets, {}, w.world());
  EXPECT_EQ(trade.buildCommitCandidate(ConfirmTradeIntent{"b", "c"}, sheets, {}, w.world()).code,
            TradeResultCode::goldOverflow);
}

// The commit on stored sheets.
class TradeCommitTest : public ItemCatalogTest {
 protected:
  // The "look" field has nothing to do with trading. It is there so that a test can see whether
  // the commit carries other fields of the sheet along.
  static Json sheet(std::vector<HeadlessInventoryEntry> bag, std::int64_t gold = 0, std::int64_t revision = 0) {
    Json s = Json::object();
    s["inventory"] = inventoryToSheet(bag);
    s["gold"] = gold;
    s["sheetRevision"] = revision;
    s["look"] = "kept";
    return s;
  }
  // Takes the expected revisions from the sheets themselves, so they match and a revision conflict
  // cannot come up. The test for that conflict calls apply with a number of its own.
  static TradeCommitResult commit(const TradeSideOffer& i, const Json& is, const TradeSideOffer& p, const Json& ps) {
    return TradeCommitLogic::apply(sheetRevisionFrom(is), i, is, emptyAccountStash(), sheetRevisionFrom(ps), p, ps,
                                   emptyAccountStash());
  }
  // Turns the outcome into text so that a refusal and a success can be compared in the same way.
  // An exception of another type is not caught here and fails the test.
  static std::string refusal(const TradeSideOffer& i, const Json& is, const TradeSideOffer& p, const Json& ps) {
    try {
      (void)commit(i, is, p, ps);
    } catch (const TradeCommitValidationException& e) {
      return e.what();
    }
    return "committed";
  }
};

// The initiator gives 40 gold and gets 7, so 100 becomes 67; the partner gives all 7 and gets 40.
// Four of ten arrows leave six behind, and the sword's row is gone from the initiator's bag. Each
// revision goes up by one, from 3 to 4 and from 9 to 10.
TEST_F(TradeCommitTest, AWholeRowKeepsItsIdAPartIsANewItemAndStacksMerge) {
  const Json is = sheet({entry(kArrows, 10, itemId('1')), entry(kSword, 1, itemId('2'))}, 100, 3);
  const Json ps = sheet({entry(kArrows, 5, itemId('3'))}, 7, 9);
  const TradeCommitResult r =
      commit(TradeSideOffer{40, {{itemId('1'), 4, {}}, {itemId('2'), 1, {}}}}, is, TradeSideOffer{7, {}}, ps);
  EXPECT_FALSE(r.replayed);
  EXPECT_EQ(r.initiatorRevision, 4);
  EXPECT_EQ(r.partnerRevision, 10);
  EXPECT_EQ(r.initiatorSheet["gold"], 67);
  EXPECT_EQ(r.partnerSheet["gold"], 40);
  EXPECT_EQ(r.partnerSheet["look"], "kept");
  const auto initBag = inventoryFromSheet(r.initiatorSheet);
  ASSERT_EQ(initBag.size(), 1u);
  EXPECT_EQ(initBag[0].count, 6);
  const auto partBag = inventoryFromSheet(r.partnerSheet);
  ASSERT_EQ(partBag.size(), 2u);
  EXPECT_EQ(partBag[0].count, 9);  // the four arrows joined the stack of five
  // The sword went over as a whole row, so it is the same item in the new bag and keeps its id.
  EXPECT_EQ(partBag[1].itemInstanceId, itemId('2'));
  // The given sheets are untouched.
  EXPECT_EQ(is["gold"], 100);
}

// The message begins with the side that fails the check, which for a rule about receiving is not
// the side that made the offer.
TEST_F(TradeCommitTest, RefusalsNameTheirCheck) {
  const Json is = sheet({entry(kArrows, 10, itemId('1')), entry(kHealthDraught, 6, itemId('4'))}, 10, 2);
  const Json ps = sheet({entry(kHealthDraught, 95, itemId('2'))}, 0, 0);
  const TradeSideOffer none{0, {}};
  EXPECT_EQ(refusal(TradeSideOffer{11, {}}, is, none, ps), "initiator gold offer invalid");
  EXPECT_EQ(refusal(TradeSideOffer{0, {{"bad", 1, {}}}}, is, none, ps), "initiator foreign item id");
  EXPECT_EQ(refusal(TradeSideOffer{0, {{itemId('1'), 1, {}}, {itemId('1'), 1, {}}}}, is, none, ps),
            "initiator duplicate item");
  EXPECT_EQ(refusal(TradeSideOffer{0, {{itemId('9'), 1, {}}}}, is, none, ps), "initiator item not in bag");
  EXPECT_EQ(refusal(TradeSideOffer{0, {{itemId('1'), 11, {}}}}, is, none, ps), "initiator excess quantity");
  // The row with this id lies in the initiator's bag. The partner cannot offer it, since each
  // side's lines are looked up in that side's own bag.
  EXPECT_EQ(refusal(none, is, TradeSideOffer{0, {{itemId('1'), 1, {}}}}, ps), "partner item not in bag");
  // 95 + 5 health draughts is the cap exactly; one more is past it.
  EXPECT_EQ(refusal(TradeSideOffer{0, {{itemId('4'), 5, {}}}}, is, none, ps), "committed");
  // 95 + 6 makes 101. The initiator offers the draughts, but the partner would hold too many, so
  // the message names the partner.
  EXPECT_EQ(refusal(TradeSideOffer{0, {{itemId('4'), 6, {}}}}, is, none, ps), "partner potion cap");
  try {
    (void)TradeCommitLogic::apply(1, none, is, emptyAccountStash(), 0, none, ps, emptyAccountStash());
    FAIL();
  } catch (const TradeCommitValidationException& e) {
    EXPECT_STREQ(e.what(), "initiator revision conflict");
    // A conflict of revisions gets status 409, while the potion cap below gets no status. That
    // lets a caller tell a sheet that has moved on from an exchange that breaks a rule.
    EXPECT_EQ(TradeStoreException::fromValidation(e).statusCode(), 409);
  }
  EXPECT_EQ(TradeStoreException::fromValidation(TradeCommitValidationException("partner potion cap")).statusCode(),
            std::nullopt);
}

TEST_F(TradeCommitTest, TheBagCapacityOfTheSheetHolds) {
  // 24 rows leave space for one more in a bag of 25, the size that applies as long as the sheet
  // does not name one. The sword alone fits; sword and ring would make 26.
  std::vector<HeadlessInventoryEntry> full(24, entry(kTrinket, 1));
  Json ps = sheet(full);
  const Json is = sheet({entry(kSword, 1, itemId('1')), entry(kRing, 1, itemId('2'))});
  EXPECT_EQ(refusal(TradeSideOffer{0, {{itemId('1'), 1, {}}}}, is, TradeSideOffer{0, {}}, ps), "committed");
  EXPECT_EQ(refusal(TradeSideOffer{0, {{itemId('1'), 1, {}}, {itemId('2'), 1, {}}}}, is, TradeSideOffer{0, {}}, ps),
            "partner inventory full");
  // The sheet's own size takes precedence over the default, so the same two rows now fit exactly.
  ps["inventorySize"] = 26;
  EXPECT_EQ(refusal(TradeSideOffer{0, {{itemId('1'), 1, {}}, {itemId('2'), 1, {}}}}, is, TradeSideOffer{0, {}}, ps),
            "committed");
}

// The same id stands on a sword and a ring in the bag and on the equipped sword; another ring has
// no id, and the 7 is no row at all. The 7 is dropped, which leaves three bag rows and one
// equipped item that need four different ids.
TEST_F(TradeCommitTest, MigrationGivesEveryRowAnIdOfItsOwn) {
  Json s = Json::object();
  s["inventory"] =
      Json::array({Json{{"itemClassId", kSword}, {"itemInstanceId", itemId('1')}},
                   Json{{"itemClassId", kRing}, {"itemInstanceId", itemId('1')}}, Json{{"itemClassId", kRing}}, 7});
  s["equipment"] = Json{{"1", Json{{"itemClassId", kSword}, {"itemInstanceId", itemId('1')}}}};
  EXPECT_TRUE(migrateMissingItemInstanceIds(s));
  // The sheet had no revision. It gets 0, and giving out new ids does not count as a step.
  EXPECT_EQ(s["sheetRevision"], 0);
  ASSERT_EQ(s["inventory"].size(), 3u);
  std::set<std::string> ids;
  for (const Json& row : s["inventory"]) ids.insert(row["itemInstanceId"].get<std::string>());
  ids.insert(s["equipment"]["1"]["itemInstanceId"].get<std::string>());
  EXPECT_EQ(ids.size(), 4u);
  // The first bag row with the id keeps it. The ring after it and the equipped sword are the ones
  // that get new ids.
  EXPECT_EQ(s["inventory"][0]["itemInstanceId"], itemId('1'));
  // A sheet whose ids are all there and distinct stays as it is.
  const Json before = s;
  EXPECT_FALSE(migrateMissingItemInstanceIds(s));
  EXPECT_EQ(s, before);
  // An id of the wrong type is an error and is not replaced like a missing one.
  Json bad = Json{{"inventory", Json::array({Json{{"itemInstanceId", 5}}})}};
  EXPECT_THROW(migrateMissingItemInstanceIds(bad), RecordFormatError);
}

TEST_F(TradeCommitTest, TheMemoryStoreReplaysForThePairAndRefusesOthers) {
  MemoryTradeTransactionStore store;
  store.putSheet("acct-a", "c-a", sheet({entry(kSword, 1, itemId('1'))}, 0, 1));
  store.putSheet("acct-b", "c-b", sheet({}, 50, 1));
  store.putSheet("acct-c", "c-c", sheet({}, 0, 1));
  const TradeSideOffer give{0, {{itemId('1'), 1, {}}}}, pay{50, {}};
  // The account does not own this character. The failed attempt does not use up "t1", as the next
  // commit under the same id goes through as a new one.
  EXPECT_THROW((void)store.commitTransaction("acct-x", "c-a", 1, give, "acct-b", "c-b", 1, pay, "t1"),
               TradeStoreException);
  const TradeCommitResult first = store.commitTransaction("acct-a", "c-a", 1, give, "acct-b", "c-b", 1, pay, "t1");
  EXPECT_FALSE(first.replayed);
  // Sends revision 1 again although the first commit has moved both sheets past it. A known
  // transaction id is answered from the record before the revisions are compared, otherwise this
  // repeat would be a conflict.
  const TradeCommitResult again = store.commitTransaction("acct-a", "c-a", 1, give, "acct-b", "c-b", 1, pay, "t1");
  EXPECT_TRUE(again.replayed);
  EXPECT_EQ(again.partnerSheet, first.partnerSheet);
  EXPECT_EQ(store.sheetOf("c-a")->at("gold"), 50);
  try {
    (void)store.commitTransaction("acct-c", "c-c", 1, TradeSideOffer{}, "acct-b", "c-b", 2, TradeSideOffer{}, "t1");
    FAIL();
  } catch (const TradeStoreException& e) {
    EXPECT_EQ(e.statusCode(), std::nullopt);
  }
  // Committing again with the revisions the first commit started from is a conflict.
  try {
    (void)store.commitTransaction("acct-a", "c-a", 1, TradeSideOffer{}, "acct-b", "c-b", 1, TradeSideOffer{}, "t2");
    FAIL();
  } catch (const TradeStoreException& e) {
    EXPECT_EQ(e.statusCode(), 409);
    EXPECT_EQ(e.text(), "TradeStoreException(409): initiator revision conflict");
  }
  // Only the first commit counts. The replay and the refused attempts added nothing.
  EXPECT_EQ(store.committedCount(), 1u);
  std::vector<std::string> saved;
  // The callback is called with each character's sheet after a commit, the initiator's first. It
  // lets a host save the sheets wherever it keeps them.
  CoopTradeTransactionStore coop([&](const std::string& characterId, const Json&) { saved.push_back(characterId); });
  coop.putSheet("acct-a", "c-a", sheet({}, 5));
  coop.putSheet("acct-b", "c-b", sheet({}, 0));
  (void)coop.commitTransaction("acct-a", "c-a", 0, TradeSideOffer{5, {}}, "acct-b", "c-b", 0, TradeSideOffer{}, "t");
  (void)coop.commitTransaction("acct-a", "c-a", 0, TradeSideOffer{5, {}}, "acct-b", "c-b", 0, TradeSideOffer{}, "t");
  EXPECT_EQ(saved, (std::vector<std::string>{"c-a", "c-b"}));  // the replay saved nothing
}

// A store whose stored sheets move on between the pre-check and the commit.
class RacingTradeStore final : public TradeTransactionStore {
 public:
  TradeCommitResult commitTransaction(const std::string& ia, const std::string& ic, std::int64_t ir,
                                      const TradeSideOffer& io, const std::string& pa, const std::string& pc,
                                      std::int64_t pr, const TradeSideOffer& po, const std::string& id) override {
    // Counts calls and not successes, so a commit that is then refused for its revision is
    // included. Tests that expect 0 show that the coordinator did not even ask the store.
    ++commits;
    if (race) {
      // Raises the revision of the second character's stored sheet just before the commit, so the
      // expected revision pr is one the sheet has already left behind. The sheet has to exist,
      // since the result is dereferenced; SetUp stores one for each player.
      Json s = *inner.sheetOf(pc);
      bumpSheetRevision(s);
      inner.putSheet(pa, pc, s);
    }
    return inner.commitTransaction(ia, ic, ir, io, pa, pc, pr, po, id);
  }
  MemoryTradeTransactionStore inner;
  bool race = false;
  int commits = 0;
};

// Sends requests through the coordinator as a connection would and reads the events that come
// back. The coordinator has an authority of its own, so sessions are read through
// coordinator.authority(). The inherited trade member and the helpers that use it, such as open
// and offer, know nothing of them.
class TradeCoordinatorTest : public TradeRulesTest {
 protected:
  void SetUp() override {
    TradeRulesTest::SetUp();
    for (const char* id : {"a", "b"}) store.inner.putSheet(std::string("acct-") + id, std::string("c-") + id, {});
  }
  // Works only when the answer arrives before the call returns, as it does while the locks are
  // free. The callback writes to a local variable, so a request that has to wait needs a result
  // that lives longer, as in the test on locks at the end.
  std::vector<SimEvent> handle(const std::string& actorId, const TradeRequest& r) {
    std::vector<SimEvent> out;
    coordinator.handle(
        "acct-" + actorId, actorId, r, [&](std::vector<SimEvent> e) { out = std::move(e); },
        [](const std::exception_ptr& e) { std::rethrow_exception(e); });
    return out;
  }
  // The sheets as the shard hands them over: the live actor written over
  // the stored sheet, kept by the store.
  std::optional<Json> loadSheet(const std::string& accountId, const std::string& characterId) {
    if (disconnected.contains(characterId)) return std::nullopt;
    // Cuts off the "c-" that lookup puts in front of the actor id.
    const HeadlessActor& a = actor(characterId.substr(2));
    // Starts from the stored sheet so that its revision and other fields survive; only bag and
    // gold come from the live actor. The result is also put back, because the commit works on the
    // sheet in the store and would otherwise trade with old contents.
    Json s = store.inner.sheetOf(characterId).value_or(Json::object());
    s["inventory"] = inventoryToSheet(a.inventory);
    s["gold"] = a.gold;
    store.inner.putSheet(accountId, characterId, s);
    return s;
  }
  // Returns ok when there is no error event, but also when there is more than one. It does not
  // show by itself that a request succeeded.
  static TradeResultCode errorCode(const std::vector<SimEvent>& events) {
    const auto errors = eventsOf<TradeErrorEvent>(events);
    return errors.size() == 1 ? errors[0].code : TradeResultCode::ok;
  }
  // Leaves a trade open at offer revision 2 with nobody confirmed: a offers the sword and four of
  // ten arrows, b offers 250 of 300 gold. The first offer is sent against revision 0 and the
  // second against 1, since each accepted offer moves it on by one.
  void openWithOffers() {
    actor("a").inventory = {entry(kSword, 1, itemId('1')), entry(kArrows, 10, itemId('2'))};
    actor("b").gold = 300;
    ASSERT_EQ(eventsOf<TradeInviteReceivedEvent>(handle("a", RequestTradeIntent{"a", "q1", "b"})).size(), 1u);
    const auto opened = handle("b", AcceptTradeIntent{"b", "q2"});
    ASSERT_EQ(eventsOf<TradeOpenedEvent>(opened).size(), 2u);
    ASSERT_EQ(eventsOf<TradeUpdatedEvent>(
                  handle("a", UpdateTradeOfferIntent{"a", "q3", 0, 0, {{itemId('1'), 1, {}}, {itemId('2'), 4, {}}}}))
                  .size(),
              2u);
    ASSERT_EQ(eventsOf<TradeUpdatedEvent>(handle("b", UpdateTradeOfferIntent{"b", "q4", 1, 250, {}})).size(), 2u);
  }

  ActorLockTable locks;
  MemoryAccountStashStore stashes;
  RacingTradeStore store;
  // Holds character ids such as "c-a", while the offline set holds actor ids. It affects loadSheet
  // alone: the lookup still reports the player as connected.
  std::set<std::string> disconnected;
  // Comes last because it is constructed from the locks and stores above, which have to exist by
  // then and outlive it.
  TradeCoordinator coordinator{
      locks,   w.world(), lookup(), [this](const std::string& a, const std::string& c) { return loadSheet(a, c); },
      stashes, store,     clock};
};

TEST_F(TradeCoordinatorTest, OnlyTheConnectionsOwnActorMayTrade) {
  // The connection belongs to a but the request names b as its sender, so it is refused before any
  // trade rule matters.
  EXPECT_EQ(errorCode(handle("a", RequestTradeIntent{"b", "q", "a"})), TradeResultCode::invalidRequest);
  EXPECT_EQ(errorCode(handle("a", RequestTradeIntent{"a", " ", "b"})), TradeResultCode::invalidRequest);
  EXPECT_EQ(errorCode(handle("a", ConfirmTradeIntent{"a", "q"})), TradeResultCode::notInTrade);
  // Cancelling without a trade is answered with silence, whereas declining without a request is an
  // error.
  EXPECT_TRUE(handle("a", CancelTradeIntent{"a", "q"}).empty());
  EXPECT_EQ(errorCode(handle("b", DeclineTradeIntent{"b", "q"})), TradeResultCode::noPendingRequest);
}

TEST_F(TradeCoordinatorTest, BothConfirmationsTradeOnceAndARepeatGetsTheSameAnswer) {
  openWithOffers();
  const auto first = handle("a", ConfirmTradeIntent{"a", "c1"});
  const auto updated = eventsOf<TradeUpdatedEvent>(first);
  ASSERT_EQ(updated.size(), 2u);  // the other side has not confirmed: both see the flag
  EXPECT_TRUE(updated[0].selfConfirmed);
  EXPECT_TRUE(updated[1].partnerConfirmed);
  EXPECT_EQ(store.commits, 0);

  const auto done = handle("b", ConfirmTradeIntent{"b", "c2"});
  const auto completed = eventsOf<TradeCompletedEvent>(done);
  ASSERT_EQ(completed.size(), 2u);
  EXPECT_EQ(completed[0].actorId, "a");
  EXPECT_EQ(completed[0].gold, 250);
  // Player b paid 250 of 300. The events carry the new balance and not the amount that changed
  // hands.
  EXPECT_EQ(completed[1].gold, 50);
  EXPECT_EQ(actor("a").gold, 250);
  EXPECT_EQ(actor("b").gold, 50);
  ASSERT_EQ(actor("a").inventory.size(), 1u);
  EXPECT_EQ(actor("a").inventory[0].count, 6);
  ASSERT_EQ(actor("b").inventory.size(), 2u);
  EXPECT_EQ(actor("b").inventory[0].itemInstanceId, itemId('1'));
  // Only four of the ten arrows were traded. The six that stay with a keep the old row, so the
  // part that went to b needs an id of its own, or two rows would share one.
  EXPECT_NE(actor("b").inventory[1].itemInstanceId, itemId('2'));
  EXPECT_EQ(coordinator.authority().sessionFor("a"), nullptr);
  EXPECT_EQ(store.inner.sheetOf("c-b")->at("gold"), 50);

  // The repeated request gets the recorded events word for word. The store is not asked a second
  // time and no gold moves.
  EXPECT_EQ(handle("b", ConfirmTradeIntent{"b", "c2"}), done);
  EXPECT_EQ(store.commits, 1);
  EXPECT_EQ(actor("b").gold, 50);
  // Past the coordinator's memory the session is gone: nothing to trade again.
  clock.advanceMillis(601'000);
  EXPECT_EQ(errorCode(handle("b", ConfirmTradeIntent{"b", "c2"})), TradeResultCode::notInTrade);
  // The old answer has been dropped, and the refusal just given was not recorded in its place.
  EXPECT_EQ(coordinator.recordedAnswerCount(), 0u);
  EXPECT_EQ(store.commits, 1);
  EXPECT_EQ(actor("b").gold, 50);
  EXPECT_EQ(actor("a").gold, 250);
  EXPECT_EQ(store.inner.committedCount(), 1u);
}

TEST_F(TradeCoordinatorTest, AConfirmationWithoutThePartnersConnectionCommitsNothing) {
  openWithOffers();
  (void)handle("a", ConfirmTradeIntent{"a", "c1"});
  disconnected.insert("c-a");
  // No sheet can be loaded for a, so the exchange stops before it reaches the store and b keeps
  // all 300 gold.
  EXPECT_EQ(errorCode(handle("b", ConfirmTradeIntent{"b", "c2"})), TradeResultCode::mergeFailed);
  EXPECT_EQ(store.commits, 0);
  EXPECT_EQ(actor("b").gold, 300);
  // The commit mark is gone: the disconnect ends the session and tells the partner.
  const auto gone = coordinator.cancelForDisconnected("a");
  const auto cancelled = eventsOf<TradeCancelledEvent>(gone);
  ASSERT_EQ(cancelled.size(), 1u);
  EXPECT_EQ(cancelled[0].actorId, "b");
  EXPECT_EQ(cancelled[0].reason, "partner_disconnected");
  // The first disconnect already ended the session, so there is nobody left to tell when b goes as
  // well.
  EXPECT_TRUE(coordinator.cancelForDisconnected("b").empty());
}

TEST_F(TradeCoordinatorTest, ASheetThatMovedOnIsAStaleRevisionAndTheSessionStays) {
  openWithOffers();
  (void)handle("a", ConfirmTradeIntent{"a", "c1"});
  store.race = true;
  // The store refuses with its conflict, which reaches the player as staleRevision. The live
  // actors are changed only after a successful commit, so a still has no gold.
  EXPECT_EQ(errorCode(handle("b", ConfirmTradeIntent{"b", "c2"})), TradeResultCode::staleRevision);
  EXPECT_EQ(actor("a").gold, 0);
  ASSERT_NE(coordinator.authority().sessionFor("a"), nullptr);
  store.race = false;
  // Both flags stayed; one more confirmation goes through.
  EXPECT_EQ(eventsOf<TradeCompletedEvent>(handle("b", ConfirmTradeIntent{"b", "c3"})).size(), 2u);
}

TEST_F(TradeCoordinatorTest, AConfirmationOfOffersThatChangedSinceIsRefusedAndConfirmsNothing) {
  openWithOffers();  // revision 2: Ada's sword and four arrows for Bram's 250 gold
  // The last value is the offer revision the player saw when confirming. It is 2 here, the current
  // one, so the flag is set.
  ASSERT_EQ(eventsOf<TradeUpdatedEvent>(handle("a", ConfirmTradeIntent{"a", "c1", 2})).size(), 2u);
  // Bram lowers his gold to 1, and Ada's confirmation of the old terms
  // reaches the world after his change.
  ASSERT_EQ(eventsOf<TradeUpdatedEvent>(handle("b", UpdateTradeOfferIntent{"b", "q5", 2, 1, {}})).size(), 2u);
  EXPECT_EQ(errorCode(handle("a", ConfirmTradeIntent{"a", "c2", 2})), TradeResultCode::staleRevision);
  const TradeSession* s = coordinator.authority().sessionFor("a");
  ASSERT_NE(s, nullptr);
  // The flag from the first confirmation is gone too: b's new offer cleared it when it moved the
  // revision to 3.
  EXPECT_FALSE(s->initiator.confirmed) << "a stale confirmation sets no flag";
  // Bram confirms the new terms: still only one side, nothing traded.
  const auto half = eventsOf<TradeUpdatedEvent>(handle("b", ConfirmTradeIntent{"b", "c3", 3}));
  ASSERT_EQ(half.size(), 2u);
  EXPECT_TRUE(half[0].partnerConfirmed);
  EXPECT_FALSE(half[0].selfConfirmed);
  EXPECT_EQ(store.commits, 0);
  EXPECT_EQ(actor("a").gold, 0);
  // A revision ahead of the world's is as wrong as one behind.
  EXPECT_EQ(errorCode(handle("a", ConfirmTradeIntent{"a", "c4", 4})), TradeResultCode::staleRevision);
  // Only a confirmation of what both now see trades, on those terms.
  const auto done = eventsOf<TradeCompletedEvent>(handle("a", ConfirmTradeIntent{"a", "c5", 3}));
  ASSERT_EQ(done.size(), 2u);
  // The trade follows the new terms: 1 gold goes from b to a, and 300 becomes 299. None of the 250
  // offered earlier is left in it.
  EXPECT_EQ(actor("a").gold, 1);
  EXPECT_EQ(actor("b").gold, 299);
}

TEST_F(TradeCoordinatorTest, AConfirmationWithoutARevisionFromAnOlderPeerTakesTheOffersAsTheyStand) {
  openWithOffers();
  ASSERT_EQ(eventsOf<TradeUpdatedEvent>(handle("b", UpdateTradeOfferIntent{"b", "q5", 2, 100, {}})).size(), 2u);
  // Without a revision there is nothing to compare, so this confirms the 100 gold offered last and
  // not the 250 before it. Both players have to confirm all the same.
  ASSERT_EQ(eventsOf<TradeUpdatedEvent>(handle("a", ConfirmTradeIntent{"a", "c1", std::nullopt})).size(), 2u);
  EXPECT_EQ(eventsOf<TradeCompletedEvent>(handle("b", ConfirmTradeIntent{"b", "c2", std::nullopt})).size(), 2u);
  EXPECT_EQ(actor("a").gold, 100);
}

TEST_F(TradeCoordinatorTest, AnIdleTradeEndsAndBothPlayersAreTold) {
  openWithOffers();
  clock.advanceMillis(300'000);
  EXPECT_TRUE(coordinator.expireIdle().empty()) << "exactly five minutes still stands";
  // One millisecond past the 300,000 is enough to end the trade.
  clock.advanceMillis(1);
  const auto ended = eventsOf<TradeCancelledEvent>(coordinator.expireIdle());
  ASSERT_EQ(ended.size(), 2u);
  EXPECT_EQ(ended[0].actorId, "a");
  EXPECT_EQ(ended[1].actorId, "b");
  for (const auto& e : ended) {
    EXPECT_EQ(e.reason, "expired");
    EXPECT_EQ(e.tradeId, "trade:a:b");
  }
  EXPECT_EQ(coordinator.authority().sessionFor("b"), nullptr);
  EXPECT_TRUE(coordinator.expireIdle().empty()) << "told once";

  // Found by a request instead of the shard's round: the notice comes first,
  // then the answer to the request (here: there is no trade to confirm).
  (void)handle("a", RequestTradeIntent{"a", "q6", "b"});
  (void)handle("b", AcceptTradeIntent{"b", "q7"});
  clock.advanceMillis(300'001);
  const auto answer = handle("b", ConfirmTradeIntent{"b", "c1", 0});
  // Two cancel notices and one error. All three come back in the answer to b's request, the notice
  // for a included.
  ASSERT_EQ(answer.size(), 3u);
  ASSERT_TRUE(answer[0].as<TradeCancelledEvent>());
  EXPECT_EQ(answer[0].as<TradeCancelledEvent>()->reason, "expired");
  EXPECT_EQ(answer[1].as<TradeCancelledEvent>()->actorId, "b");
  EXPECT_EQ(errorCode(answer), TradeResultCode::notInTrade);
}

TEST_F(TradeCoordinatorTest, DecliningAndCancellingTellBothPlayers) {
  (void)handle("a", RequestTradeIntent{"a", "q1", "b"});
  // Declining also clears the request, so a can ask b again right away. Otherwise the next request
  // would find b still holding one.
  const auto declined = eventsOf<TradeCancelledEvent>(handle("b", DeclineTradeIntent{"b", "q2"}));
  ASSERT_EQ(declined.size(), 2u);
  EXPECT_EQ(declined[0].actorId, "a");
  EXPECT_EQ(declined[1].reason, "declined");
  (void)handle("a", RequestTradeIntent{"a", "q3", "b"});
  (void)handle("b", AcceptTradeIntent{"b", "q4"});
  const auto cancelled = eventsOf<TradeCancelledEvent>(handle("b", CancelTradeIntent{"b", "q5"}));
  ASSERT_EQ(cancelled.size(), 2u);
  EXPECT_EQ(cancelled[0].tradeId, "trade:a:b");
  EXPECT_EQ(cancelled[1].actorId, "b");
}

TEST_F(TradeCoordinatorTest, AConfirmationWaitsForAnotherOperationOnEitherActor) {
  openWithOffers();
  (void)handle("a", ConfirmTradeIntent{"a", "c1"});
  std::shared_ptr<ActorLockTable::Hold> held;
  // The lock is free, so the callback runs at once. Keeping the hold in a variable outside keeps
  // the lock on b after withLocks has returned.
  locks.withLocks({"b"}, [&](std::shared_ptr<ActorLockTable::Hold> h) { held = std::move(h); });
  // Declared in the test and not in the handle helper because the answer is written much later,
  // while the lock is being released.
  std::vector<SimEvent> out;
  coordinator.handle(
      "acct-b", "b", ConfirmTradeIntent{"b", "c2"}, [&](std::vector<SimEvent> e) { out = std::move(e); },
      [](const std::exception_ptr& e) { std::rethrow_exception(e); });
  // The request is neither answered nor refused while it waits, and the store has not been
  // touched.
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(store.commits, 0);
  // Runs the waiting confirmation before it returns, so the events are there on the next line.
  held->release();
  EXPECT_EQ(eventsOf<TradeCompletedEvent>(out).size(), 2u);
}

}  // namespace
}  // namespace quill::sim::testing
