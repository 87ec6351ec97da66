// The player trade and the boss chests without a window: what each action
// sends and each event changes, the sentences the player reads, and which
// chest a hero standing on a tile asks to open.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "components/game/items/boss_chest_state.h"
#include "components/game/panels/exchange_overlay.h"
#include "components/game/panels/player_trade_state.h"
#include "sim/economy/npc_trade.h"
#include "sim/protocol/sim_message.h"
#include "sim/world/headless_actor.h"

namespace quill::client {
namespace {

using std::chrono::milliseconds;

// The test plays the world here: it calls the apply methods with the events a server would send,
// and reads back the intents and banners that the ports collect. No answer comes unless the test
// gives one, which is how the tests tell what a press changes from what an event changes.
struct Trade : ::testing::Test {
  Trade() {
    hero.gold = 300;
    // The middle entry's instance id is only spaces. It stands for an item that can't be named in
    // an offer, so two of the three can be offered.
    hero.inventory = {{.itemInstanceId = "gem-1", .itemClassId = 8505, .count = 5},
                      {.itemInstanceId = "  ", .itemClassId = 10, .count = 1},
                      {.itemInstanceId = "sword-1", .itemClassId = 20, .count = 1}};
    // Being online and being able to submit are separate switches: a trade request made offline is
    // answered with a banner, while an intent that can't be submitted is dropped. The port isLocal
    // is left empty, and these tests do without it.
    state.setPorts({.hero = [this] { return &hero; },
                    .online = [this] { return online; },
                    .canSubmit = [this] { return ready; },
                    .submit = [this](const sim::SimIntent& i) { sent.push_back(i); },
                    .actorId = [] { return std::string("ada-1"); },
                    .nowMicros = [this] { return micros; },
                    .banner = [this](const std::string& text) { banners.push_back(text); },
                    .isLocal = nullptr});
  }
  // Gives null when nothing has been sent. The pointer leads into the last entry of sent, so it
  // has to be read before the next intent goes out, as adding one may move the list.
  template <class T>
  const T* last() const {
    return sent.empty() ? nullptr : sent.back().template as<T>();
  }
  // Opens at revision 0 for the fixture's own actor, the starting point the revision checks count
  // on.
  void open() {
    state.applyOpened({.actorId = "ada-1", .tradeId = "t", .partnerActorId = "bram-1", .partnerName = "Bram",
                       .offerRevision = 0});
  }
  sim::HeadlessActor hero{"local", 101, 0, 0};
  bool online = true;
  bool ready = true;
  // Moves only if a test moves it, so request ids can be compared with exact values.
  std::int64_t micros = 1'700'000'000'000'000;
  std::vector<sim::SimIntent> sent;
  std::vector<std::string> banners;
  PlayerTradeState state;
};

TEST_F(Trade, AskingNeedsAServerAndEachIntentCarriesItsOwnPrefixedId) {
  online = false;
  state.requestTrade("bram-1");
  EXPECT_TRUE(sent.empty());
  ASSERT_EQ(banners.size(), 1u);
  EXPECT_EQ(banners[0], "Player trading requires an online connection.");
  online = true;
  state.requestTrade("bram-1");
  ASSERT_NE(last<sim::RequestTradeIntent>(), nullptr);
  // The number is the clock's own value, so the request refused while offline has not used one up.
  EXPECT_EQ(last<sim::RequestTradeIntent>()->requestId, "req-1700000000000000");
  EXPECT_EQ(last<sim::RequestTradeIntent>()->targetActorId, "bram-1");
  EXPECT_EQ(last<sim::RequestTradeIntent>()->actorId, "ada-1");
  // Two changes within one tick of the clock still have two ids.
  open();
  state.submitGoldOffer(10);
  state.submitGoldOffer(20);
  // The trade request and the two gold changes; the refused request left nothing here.
  ASSERT_EQ(sent.size(), 3u);
  // The clock has not moved since the trade request, so the ids count on from it by one each time,
  // across different kinds of intent.
  EXPECT_EQ(sent[1].as<sim::UpdateTradeOfferIntent>()->requestId, "off-1700000000000001");
  EXPECT_EQ(sent[2].as<sim::UpdateTradeOfferIntent>()->requestId, "off-1700000000000002");
  state.confirmTrade();
  EXPECT_TRUE(last<sim::ConfirmTradeIntent>()->requestId.starts_with("cfm-"));
  state.cancelTrade();
  EXPECT_TRUE(last<sim::CancelTradeIntent>()->requestId.starts_with("can-"));
  // With the world not set up, nothing leaves.
  ready = false;
  const std::size_t before = sent.size();
  state.confirmTrade();
  EXPECT_EQ(sent.size(), before);
}

TEST_F(Trade, AnInvitationIsAnsweredOnceAndDecliningSendsEvenWithoutOne) {
  state.acceptInvite();
  EXPECT_TRUE(sent.empty()) << "nothing to accept";
  // Unlike accepting, declining doesn't look for an invitation first.
  state.declineInvite();
  ASSERT_NE(last<sim::DeclineTradeIntent>(), nullptr);
  // An invitation is matched by the id it is addressed to, and one for somebody else leaves no
  // trace.
  state.applyInvite({.fromActorId = "bram-1", .fromName = "Bram", .toActorId = "someone-else", .toName = "X"});
  EXPECT_FALSE(state.pendingInvite().has_value()) << "not for this hero";
  state.applyInvite({.fromActorId = "bram-1", .fromName = "Bram", .toActorId = "ada-1", .toName = "Ada"});
  ASSERT_TRUE(state.pendingInvite().has_value());
  EXPECT_EQ(state.pendingInvite()->fromName, "Bram");
  state.acceptInvite();
  // The invitation goes on the press itself, without waiting for an event from the world.
  EXPECT_FALSE(state.pendingInvite().has_value());
  EXPECT_NE(last<sim::AcceptTradeIntent>(), nullptr);
}

TEST_F(Trade, TheOfferChangesOnlyByTheWorldsAnswerAndKeepsItsLinesAndRevision) {
  state.toggleBagOffer("gem-1");
  EXPECT_TRUE(sent.empty()) << "no trade open";
  open();
  EXPECT_TRUE(state.active());
  EXPECT_EQ(state.partnerName(), "Bram");
  EXPECT_EQ(state.bagItemsForOffer().size(), 2u) << "the entry without an instance id cannot be offered";
  // An id that is not in the bag sends nothing, even with a trade open.
  state.toggleBagOffer("no-such-item");
  EXPECT_TRUE(sent.empty());
  state.toggleBagOffer("gem-1");
  const auto* offer = last<sim::UpdateTradeOfferIntent>();
  ASSERT_NE(offer, nullptr);
  // Each change names the revision it was made against, so it can be told apart from one made
  // against older terms.
  EXPECT_EQ(offer->expectedRevision, 0);
  ASSERT_EQ(offer->items.size(), 1u);
  EXPECT_EQ(offer->items[0].itemInstanceId, "gem-1");
  EXPECT_EQ(offer->items[0].quantity, 5) << "a bag entry is offered whole";
  EXPECT_FALSE(state.isOffered("gem-1")) << "until the world answers";
  // The world's answer replaces both sides of the offer at once and brings the new revision. The
  // partner's line has no class id, which an update may leave out.
  state.applyUpdated({.actorId = "ada-1", .offerRevision = 1, .selfGold = 0, .partnerGold = 40,
                      .selfItems = {{"gem-1", 5, 8505}}, .partnerItems = {{"p-1", 2, std::nullopt}},
                      .selfConfirmed = false, .partnerConfirmed = true});
  EXPECT_TRUE(state.isOffered("gem-1"));
  EXPECT_EQ(state.partnerGold(), 40);
  EXPECT_TRUE(state.partnerConfirmed());
  // Gold is held to 0 and the purse; the lines stay.
  state.submitGoldOffer(-5);
  // Each gold change sends the whole offer again, so the gem's line must come along or it would be
  // lost from the offer.
  EXPECT_EQ(last<sim::UpdateTradeOfferIntent>()->gold, 0);
  EXPECT_EQ(last<sim::UpdateTradeOfferIntent>()->expectedRevision, 1);
  EXPECT_EQ(last<sim::UpdateTradeOfferIntent>()->items.size(), 1u);
  state.submitGoldOffer(1'000'000);
  EXPECT_EQ(last<sim::UpdateTradeOfferIntent>()->gold, 300);
  // Toggled again, the line goes.
  state.toggleBagOffer("gem-1");
  EXPECT_TRUE(last<sim::UpdateTradeOfferIntent>()->items.empty());
  // Completed: all is cleared.
  state.reset();
  EXPECT_FALSE(state.active());
  EXPECT_TRUE(state.selfItems().empty());
  EXPECT_EQ(state.offerRevision(), 0);
}

TEST_F(Trade, AConfirmationNamesTheRevisionThePlayerSaw) {
  open();
  state.confirmTrade();
  ASSERT_NE(last<sim::ConfirmTradeIntent>(), nullptr);
  EXPECT_EQ(last<sim::ConfirmTradeIntent>()->expectedRevision, 0);
  // The revision jumps from 0 to 4: the number is taken from the event, not counted up locally.
  state.applyUpdated({.actorId = "ada-1", .offerRevision = 4, .partnerGold = 40});
  state.confirmTrade();
  EXPECT_EQ(last<sim::ConfirmTradeIntent>()->expectedRevision, 4);
  // The partner's change reaches the hero after the press: the confirmation
  // already sent still names 4, the next one the new terms.
  state.applyUpdated({.actorId = "ada-1", .offerRevision = 5, .partnerGold = 1});
  state.confirmTrade();
  EXPECT_EQ(last<sim::ConfirmTradeIntent>()->expectedRevision, 5);
}

TEST_F(Trade, AnUpdateAloneOpensTheTradeWithNoPartnerName) {
  // The name comes with the opening event only, so a trade first seen through an update has none
  // and the window must cope with that.
  state.applyUpdated({.actorId = "ada-1", .offerRevision = 3});
  EXPECT_TRUE(state.active());
  EXPECT_FALSE(state.partnerName().has_value());
  // The event carries the higher revision 9, so it is the actor id that keeps it out.
  state.applyUpdated({.actorId = "bram-1", .offerRevision = 9});
  EXPECT_EQ(state.offerRevision(), 3) << "another hero's event changes nothing";
}

TEST_F(Trade, ACancellationIsWordedOnlyForAPlayerWhoWasInvolved) {
  // The empty reason and "timeout" have no sentence of their own and share the general one.
  struct Case {
    const char* reason;
    const char* sentence;
  };
  for (const Case c : {Case{"declined", "Trade declined."}, {"cancelled", "Trade cancelled."},
                       {"partner_disconnected", "Trade cancelled \u2014 partner disconnected."},
                       {"expired", "Trade closed: nothing changed for five minutes."},
                       {"", "Trade ended."}, {"timeout", "Trade ended."}}) {
    // Each case needs a trade of its own, since the cancellation before it has closed the last
    // one.
    open();
    EXPECT_EQ(state.applyCancelled({.actorId = "ada-1", .reason = c.reason}), std::optional<std::string>(c.sentence));
    EXPECT_FALSE(state.active());
  }
  // The loop has left no trade and no invitation, so the same event that was worded above is now
  // silent.
  EXPECT_EQ(state.applyCancelled({.actorId = "ada-1", .reason = "declined"}), std::nullopt) << "not involved";
  // A waiting invitation is enough to be involved, with no trade open. The cancellation takes it
  // away too.
  state.applyInvite({.fromActorId = "cid", .fromName = "Cid", .toActorId = "ada-1", .toName = "Ada"});
  EXPECT_EQ(state.applyCancelled({.actorId = "ada-1", .reason = "declined"}), "Trade declined.");
  EXPECT_FALSE(state.pendingInvite().has_value());
  open();
  EXPECT_EQ(state.applyCancelled({.actorId = "bram-1", .reason = "declined"}), std::nullopt);
  EXPECT_TRUE(state.active()) << "another hero's cancellation";
}

TEST(TradeErrors, AMessageWinsOverTheCodesSentence) {
  using C = sim::TradeResultCode;
  // The last three codes have no sentence of their own and fall back to the general one, among
  // them ok, which isn't an error.
  struct Case {
    C code;
    const char* sentence;
  };
  for (const Case c : {Case{C::notAvailable, "Player trading is not available right now."},
                       {C::unknownTarget, "Player not found."},
                       {C::cannotTradeSelf, "You cannot trade with yourself."},
                       {C::tooFar, "You are too far away to trade."},
                       {C::foreignItem, "You cannot trade that item."},
                       {C::duplicateItem, "Duplicate item in trade offer."},
                       {C::insufficientGold, "Not enough gold."},
                       {C::inventoryFull, "Not enough bag space."},
                       {C::staleRevision, "Trade offer changed \u2014 try again."},
                       {C::notReady, "Both players must mark ready."},
                       {C::notConfirmed, "Waiting for both confirmations."},
                       {C::ok, "Trade request failed."},
                       {C::wrongFloor, "Trade request failed."},
                       {C::partnerDisconnected, "Trade request failed."}}) {
    EXPECT_EQ(PlayerTradeState::errorMessage(c.code, std::nullopt), c.sentence);
    // An empty message counts as none; otherwise the player would be shown a blank line.
    EXPECT_EQ(PlayerTradeState::errorMessage(c.code, std::string()), c.sentence);
  }
  EXPECT_EQ(PlayerTradeState::errorMessage(C::staleRevision, std::string("Bram changed the offer.")),
            "Bram changed the offer.");
}

// A world that answers "not in a trade" to a shown trade has lost it: the
// window closes with a sentence saying so, where before Confirm, the cross
// and Escape each only drew "Trade request failed." and the window stayed.
TEST_F(Trade, AWorldThatNoLongerKnowsTheShownTradeClosesItAndSaysSo) {
  using C = sim::TradeResultCode;
  // The same code is worded in two ways. It closes the trade and says so only if a trade or an
  // invitation was there to lose; with nothing shown it is an ordinary failed request.
  struct Case {
    const char* what;
    bool opened;
    bool invited;
    C code;
    const char* sentence;
    bool activeAfter;
  };
  for (const Case c :
       {Case{"open trade, not in trade", true, false, C::notInTrade, PlayerTradeState::kForgottenText, false},
        {"invitation, not in trade", false, true, C::notInTrade, PlayerTradeState::kForgottenText, false},
        {"nothing shown, not in trade", false, false, C::notInTrade, "Trade request failed.", false},
        {"open trade, another refusal", true, false, C::tooFar, "You are too far away to trade.", true}}) {
    // The last case leaves its trade open, and each case must start with nothing shown.
    state.reset();
    if (c.opened) open();
    // No sender id is given: the receiver's id is what decides whether the invitation is kept.
    if (c.invited) state.applyInvite({.fromName = "Bram", .toActorId = "ada-1"});
    EXPECT_EQ(state.applyError({.actorId = "ada-1", .code = c.code}), c.sentence) << c.what;
    EXPECT_EQ(state.active(), c.activeAfter) << c.what;
    // Holds for all four cases, as the only one with an invitation loses it to the answer.
    EXPECT_EQ(state.pendingInvite().has_value(), false) << c.what;
  }
  // What a restarted world forgot is closed once: a second call finds nothing open.
  open();
  EXPECT_EQ(state.closeForgotten(), std::optional<std::string>(PlayerTradeState::kForgottenText));
  EXPECT_FALSE(state.active());
  EXPECT_EQ(state.closeForgotten(), std::nullopt);
}

// Time moves only when a test adds to now, which the state reads through the function it is given.
// It is declared before the state, so it has its value by the time the state is built.
struct Chests : ::testing::Test {
  Chests() : state([this] { return now; }) {}
  // By default a chest on floor 7 that the hero may open, with three items and 60 seconds left, so
  // a test spells out only what it is about.
  sim::BossChestEvent chest(std::string key, std::int64_t x, std::int64_t y, bool eligible = true,
                            std::int64_t items = 3, double seconds = 60) const {
    return {.actorId = "ada-1", .chestKey = std::move(key), .floorId = 7, .tileX = x, .tileY = y,
            .creatureId = 1, .secondsRemaining = seconds, .eligible = eligible, .itemCount = items};
  }
  sim::Timestamp now = sim::timestampFromMillis(1'700'000'000'000);
  BossChestState state;
};

TEST_F(Chests, StandingOnAChestAsksAtOnceThenOnceInThreeSeconds) {
  state.apply(chest("C1", 4, 5));
  // This is more than a question: a key that is returned is noted as asked for, and the chest's
  // wait of three seconds starts from it.
  EXPECT_EQ(state.chestToOpen(7, 4, 5), "C1");
  now += milliseconds(2'999);
  // At 2,999 milliseconds the chest is still held back; one more makes 3,000, and the limit itself
  // is enough.
  EXPECT_EQ(state.chestToOpen(7, 4, 5), std::nullopt);
  now += milliseconds(1);
  EXPECT_EQ(state.chestToOpen(7, 4, 5), "C1");
  EXPECT_EQ(state.chestToOpen(7, 4, 6), std::nullopt) << "another tile";
  EXPECT_EQ(state.chestToOpen(8, 4, 5), std::nullopt) << "another floor";
}

TEST_F(Chests, OnlyAChestWithLootForTheHeroWarnsThatItFades) {
  state.apply(chest("C1", 4, 5, true, 3));
  state.apply(chest("C2", 6, 5, false, 3));
  state.apply(chest("C3", 8, 5, true, 0));
  // A warning needs both a chest open to the hero and something in it. C2 lacks the first, C3 the
  // second, and C9 is a key the state has not heard of, which gives false and no failure.
  const struct {
    const char* key;
    bool warns;
  } cases[] = {{"C1", true}, {"C2", false}, {"C3", false}, {"C9", false}};
  for (const auto& c : cases) EXPECT_EQ(state.warnsOfFading(c.key), c.warns) << c.key;
  // The same key again with no items: the warning follows the newest event, not the first.
  state.apply(chest("C1", 4, 5, true, 0));
  EXPECT_FALSE(state.warnsOfFading("C1")) << "emptied since";
  state.remove("C2");
  EXPECT_FALSE(state.warnsOfFading("C2"));
}

TEST_F(Chests, ASealedOrEmptyChestIsNeverAskedForButStillListed) {
  state.apply(chest("C1", 4, 5, false));
  state.apply(chest("C2", 6, 5, true, 0));
  EXPECT_EQ(state.chestToOpen(7, 4, 5), std::nullopt);
  EXPECT_EQ(state.chestToOpen(7, 6, 5), std::nullopt);
  // The list by floor doesn't filter on loot or on who may open, so a sealed chest can still be
  // shown.
  EXPECT_EQ(state.onFloor(7).size(), 2u);
  EXPECT_TRUE(state.onFloor(3).empty());
}

TEST_F(Chests, OnOneTileTheSecondIsAskedForWhileTheFirstWaits) {
  state.apply(chest("C1", 4, 5));
  state.apply(chest("C2", 4, 5));
  EXPECT_EQ(state.chestToOpen(7, 4, 5), "C1");
  // The wait belongs to each chest, not to the tile or the hero. With no time passed, the first is
  // held back and the second is free; the third call finds both waiting.
  EXPECT_EQ(state.chestToOpen(7, 4, 5), "C2");
  EXPECT_EQ(state.chestToOpen(7, 4, 5), std::nullopt);
}

TEST_F(Chests, ANewEventReplacesTheViewButKeepsItsLastAttempt) {
  state.apply(chest("C1", 4, 5, true, 3, 12.3456));
  // 12.3456 seconds are 12,345.6 milliseconds, rounded to the nearest and not cut off, which gives
  // 12,346.
  EXPECT_EQ(state.view("C1")->expiresAt, now + milliseconds(12'346));
  EXPECT_EQ(state.chestToOpen(7, 4, 5), "C1");
  // No time has passed since the attempt. If a new event cleared it, every update from the world
  // would set off another request at once.
  state.apply(chest("C1", 4, 5, true, 1, 5));
  EXPECT_EQ(state.view("C1")->itemCount, 1);
  EXPECT_EQ(state.chestToOpen(7, 4, 5), std::nullopt) << "still waiting out its three seconds";
  state.remove("C1");
  EXPECT_EQ(state.view("C1"), nullptr);
  // Still at the same moment, but removal has dropped the noted attempt along with the view, so
  // the key starts afresh.
  state.apply(chest("C1", 4, 5));
  EXPECT_EQ(state.chestToOpen(7, 4, 5), "C1") << "the attempt went with the view";
}

TEST_F(Chests, AChestWhoseRemovalWasLostIsNoLongerAskedForAndShowsNoNegativeTime) {
  state.apply(chest("C1", 4, 5, true, 3, 2));
  now += milliseconds(5'000);
  // The chest had two seconds and five have passed, so the plain difference would be -3. The view
  // is still there, as running out of time doesn't by itself remove it.
  EXPECT_EQ(state.secondsLeft(*state.view("C1")), 0);
  now += milliseconds(BossChestState::kGraceMs + 1);
  // By now the chest is past its end by more than kGraceMs, and standing on its tile no longer
  // asks for it.
  EXPECT_EQ(state.chestToOpen(7, 4, 5), std::nullopt);
  // Old views are cleared out when another chest arrives, so the list doesn't grow with chests
  // whose removal was not heard.
  state.apply(chest("C2", 1, 1));
  EXPECT_EQ(state.view("C1"), nullptr) << "forgotten once the next chest came";
  state.clear();
  EXPECT_EQ(state.size(), 0u);
}

TEST_F(Chests, ManyChestsFromAPeerAreBounded) {
  // Ten more than the bound, each with its own key and tile, so none replaces another.
  for (std::size_t i = 0; i < BossChestState::kMaxViews + 10; ++i) {
    state.apply(chest("C" + std::to_string(i), static_cast<std::int64_t>(i), 0));
  }
  EXPECT_EQ(state.size(), BossChestState::kMaxViews);
  // The first to arrive makes room, and the newer chests are kept.
  EXPECT_EQ(state.view("C0"), nullptr);
}

TEST(ChestSentences, AnOpeningIsWordedByWhatWasTakenAndWhatIsLeft) {
  // An event is worded by expired first, then by ok, then by reason. No sentence means that the
  // player is told nothing.
  struct Case {
    bool ok;
    std::string reason;
    std::int64_t taken;
    std::int64_t left;
    bool expired;
    std::optional<std::string> sentence;
  };
  // One is written "item" and any other count "items", zero among them. The part about what is
  // left or lost appears only when that count is above zero. A faded chest is worded even with
  // nothing taken, where a plain opening that took nothing stays silent, as do the reasons "gone"
  // and "too_far".
  const std::vector<Case> cases = {
      {true, "", 2, 1, false, "Boss chest: took 2 items, 1 item left (bag full)."},
      {true, "", 1, 0, false, "Boss chest: took 1 item."},
      {true, "", 0, 0, false, std::nullopt},
      {false, "bag_full", 0, 3, false, "Your bag is full. Your loot waits in the boss chest."},
      {false, "sealed", 0, 0, false, "This chest is sealed for you."},
      {false, "gone", 0, 0, false, std::nullopt},
      {false, "too_far", 0, 0, false, std::nullopt},
      {true, "", 0, 0, true, "The boss chest faded: 0 items sent to your bag."},
      {false, "", 3, 2, true, "The boss chest faded: 3 items sent to your bag, 2 items lost (bag full)."},
  };
  for (const Case& c : cases) {
    const sim::BossChestOpenedEvent e{.actorId = "a", .chestKey = "C1", .ok = c.ok, .reason = c.reason,
                                      .takenCount = c.taken, .remainingCount = c.left, .expired = c.expired};
    EXPECT_EQ(BossChestState::openedMessage(e), c.sentence) << c.reason << " " << c.taken;
  }
}

TEST(ExchangeDesk, TheChoicesAndTheAmountStayWithinTheDeskAndItsBounds) {
  ExchangeOverlayState desk;
  std::vector<sim::StoryChoiceIntent> sent;
  // An unknown keeper leaves the desk closed, and an exchange then returns false without needing a
  // handler.
  desk.open("nobody_keeps_a_desk");
  EXPECT_FALSE(desk.isOpen());
  EXPECT_FALSE(desk.exchange()) << "no desk, no handler";
  desk.onSubmit = [&](const sim::StoryChoiceIntent& i) { sent.push_back(i); };
  const sim::ExchangeDesk* rune = sim::NpcExchange::deskFor("rune_trader_quill_watch");
  ASSERT_NE(rune, nullptr);
  ASSERT_FALSE(rune->offers.empty());
  // Set before opening so that the check after it shows the amount being put back to one, not
  // merely starting there.
  desk.setAmount(40);
  desk.open("rune_trader_quill_watch");
  ASSERT_TRUE(desk.isOpen());
  EXPECT_EQ(desk.amount(), 1) << "opening starts at one";
  // Opening picks the first offer and the first thing it gives, so an exchange can be sent without
  // any choice made.
  EXPECT_EQ(desk.giveClassId(), rune->offers.front().giveItemId);
  EXPECT_EQ(desk.getClassId(), rune->offers.front().getItemIds.front());
  // Seven held allow two, which fits three handed over for each exchange. The result stays between
  // 1 and 999: none held still gives 1, and 10,000 held stop at 999.
  for (const auto& [held, most] : std::vector<std::pair<std::int64_t, std::int64_t>>{
           {7, 2}, {0, 1}, {1, 1}, {2, 1}, {10'000, 999}}) {
    EXPECT_EQ(desk.maxAmount(held), most) << held;
  }
  // The amount is held to the same two ends, and a value outside them is moved to the nearer one,
  // not refused.
  desk.setAmount(0);
  EXPECT_EQ(desk.amount(), 1);
  desk.setAmount(5'000);
  EXPECT_EQ(desk.amount(), 999);
  const auto get = desk.getClassId();
  // A choice the current offer doesn't list is ignored, and the earlier one stays.
  desk.selectGet(desk.giveClassId().value());
  EXPECT_EQ(desk.getClassId(), get) << "the offer does not list what it takes";
  desk.setAmount(1);
  ASSERT_TRUE(desk.exchange());
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].npcId, "rune_trader_quill_watch");
  // The node and the choice are named by class id behind a fixed prefix, so the intent says what
  // is given and what is wanted without a separate field for either.
  EXPECT_EQ(sent[0].nodeId, "give_" + std::to_string(*desk.giveClassId()));
  EXPECT_EQ(sent[0].choiceId, "get_" + std::to_string(*get));
  EXPECT_EQ(sent[0].times, 1);
  EXPECT_TRUE(sent[0].actorId.empty()) << "the world's handler binds the hero";
  // A give choice whose offer lists the same get keeps it.
  if (rune->offers.size() > 1) {
    const std::int64_t second = rune->offers[1].giveItemId;
    desk.selectGive(second);
    EXPECT_EQ(desk.giveClassId(), second);
    const auto& gets = rune->offers[1].getItemIds;
    if (std::find(gets.begin(), gets.end(), *get) != gets.end()) {
      EXPECT_EQ(desk.getClassId(), get);
    }
  }
  desk.close();
  EXPECT_FALSE(desk.isOpen());
}

}  // namespace
}  // namespace quill::client
