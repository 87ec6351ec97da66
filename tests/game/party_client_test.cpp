// The client's party: the state the world's party events feed, the texts
// those events are told with, the HUD's rows and sampling, the invitation's
// prompt, and the inspection state and panel.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <optional>
#include <string>
#include <vector>

#include "components/game/overlays/kept_look_button.h"
#include "components/game/party/party_hud_model.h"
#include "components/game/party/party_state.h"
#include "components/game/party/player_inspect_state.h"
#include "components/game/world/party_views.h"
#include "components/game/world/player_inspect_panel.h"
#include "imports/item_catalog.h"
#include "sim/protocol/messages_instance.h"
#include "sim/protocol/messages_market.h"
#include "sim/protocol/messages_party.h"

namespace quill::client {
namespace {

// The tests drive the client's party and inspection states with no world behind them: two fixtures
// bind each state to lambdas that record the intents, banners, chat lines and friend-heal calls it
// makes. Events go in through applyUpdated, applyPartyEvent or apply, and what comes out is
// compared with the recorded lists. The HUD, prompt and panel tests hang real widgets on the same
// states, so a click runs from widget to state to recorded intent, and a state change runs back to
// what the widget shows. Those tests build QWidgets, so a QApplication must exist before they run.
sim::PartyMemberView member(const std::string& id, const std::string& name) {
  return sim::PartyMemberView{id, name};
}

// An empty party id with no members and the reason "sync" is how the tests write the answer "you
// have no party". The arguments are taken by value and moved into the event in the order of its
// fields.
sim::PartyUpdatedEvent update(std::string partyId, std::string leader, std::vector<sim::PartyMemberView> members,
                              std::string reason) {
  return sim::PartyUpdatedEvent{std::move(partyId), std::move(leader), std::move(members), std::move(reason)};
}

// A party state bound to a recording world, the local player being "me".
struct BoundParty {
  PartyState state;
  std::vector<sim::SimIntent> sent;
  // One entry for each retainFriendHeal call, so back() is the list the state last asked to keep.
  // The ids are copied out because the span handed to the port does not own them.
  std::vector<std::vector<std::string>> retained;
  std::vector<std::pair<std::string, double>> banners;
  std::vector<std::string> chat;
  BoundParty() {
    // The lambdas capture this, so a BoundParty has to stay at the address it was built at: the
    // tests make it a local and never copy or move it. The submit port returns true for every
    // intent, as a world that takes them all would.
    state.attach(PartyState::Ports{
        .localActorId = [] { return std::string("me"); },
        .isLocalActor = [](const std::string& id) { return id == "me"; },
        .submit =
            [this](const sim::SimIntent& i) {
              sent.push_back(i);
              return true;
            },
        .retainFriendHeal =
            [this](std::span<const std::string> ids) { retained.emplace_back(ids.begin(), ids.end()); }});
  }
  // Leaves bannerPostsToChat at its default, under which a text shown as a banner is written to
  // the chat as well. A test that wants the other behaviour sets the flag on its own copy of the
  // sink.
  PartyEventSink sink() {
    return PartyEventSink{.showBanner = [this](const std::string& t, double s) { banners.emplace_back(t, s); },
                          .addChatSystem = [this](const std::string& t) { chat.push_back(t); }};
  }
  // The result tells whether the event was a party event, not whether the player saw anything:
  // another player's refusal gives true with nothing recorded, an arena timer gives false.
  bool apply(const sim::SimEvent& e) { return applyPartyEvent(e, state, sink()); }
  // Feeds the state directly and drops the returned line, so joining this way records no banner
  // and no "Party formed." in the chat. Tests that compare those lists exactly rely on it.
  void joinTwo() { (void)state.applyUpdated(update("p1", "me", {member("me", "Ada"), member("b", "Bo")}, "joined")); }
};

TEST(PartyState, UpdatesFillAndEmptyThePartyWithTheirLines) {
  struct Step {
    sim::PartyUpdatedEvent event;
    // The line applyUpdated returns for the player to read, with nullopt when the change is
    // silent.
    std::optional<std::string> message;
    std::optional<std::string> partyId;
    std::size_t members;
  };
  // The rows run in order on one state, each building on the last. A list without "me" is ignored
  // while no party is held; "joined" speaks both when the party forms and when it grows to 3; the
  // third member leaving is silent. The update for p2 leaves p1 as it was, but one for p1 that no
  // longer lists "me" empties the party.
  const std::vector<Step> steps = {
      {update("p9", "x", {member("x", "X"), member("y", "Y")}, "joined"), std::nullopt, std::nullopt, 0},
      {update("", "", {}, "sync"), std::nullopt, std::nullopt, 0},
      {update("p1", "b", {member("b", "Bo"), member("me", "Ada")}, "joined"), "Party formed.", "p1", 2},
      {update("p1", "b", {member("b", "Bo"), member("me", "Ada"), member("c", "Cy")}, "joined"), "Party formed.", "p1",
       3},
      {update("p1", "b", {member("b", "Bo"), member("me", "Ada")}, "left"), std::nullopt, "p1", 2},
      {update("p2", "z", {member("z", "Z")}, "kicked"), std::nullopt, "p1", 2},
      {update("p1", "b", {member("b", "Bo")}, "kicked"), "You were removed from the party.", std::nullopt, 0},
  };
  BoundParty p;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    EXPECT_EQ(p.state.applyUpdated(steps[i].event), steps[i].message) << i;
    EXPECT_EQ(p.state.partyId(), steps[i].partyId) << i;
    EXPECT_EQ(p.state.members().size(), steps[i].members) << i;
  }
  EXPECT_FALSE(p.state.hasParty());
}

// After a lost link the client asks which party stands; a server that
// restarted holds none and answers so: the party shown goes without a word.
// An answer that lists the player keeps (or takes) its party.
TEST(PartyState, AnAnswerToWhichPartyStandsReplacesThePartyShown) {
  BoundParty p;
  p.joinTwo();
  p.state.requestSync();
  ASSERT_EQ(p.sent.size(), 1u);
  // The typed accessor gives null when the intent is of another kind, so this has to be an ASSERT:
  // the next line dereferences the result.
  ASSERT_NE(p.sent[0].as<sim::RequestPartyStateIntent>(), nullptr);
  EXPECT_EQ(p.sent[0].as<sim::RequestPartyStateIntent>()->actorId, "me");
  // The same list with the reason "joined" would return "Party formed."; with "sync" the party is
  // kept and nothing is said.
  EXPECT_EQ(p.state.applyUpdated(update("p1", "me", {member("me", "Ada"), member("b", "Bo")}, "sync")), std::nullopt);
  EXPECT_EQ(p.state.partyId(), std::string("p1"));
  EXPECT_TRUE(p.state.hasParty());
  EXPECT_EQ(p.state.applyUpdated(update("", "", {}, "sync")), std::nullopt) << "nothing is said";
  EXPECT_EQ(p.state.partyId(), std::nullopt);
  EXPECT_EQ(p.state.leaderActorId(), std::nullopt);
  EXPECT_TRUE(p.state.members().empty());
  EXPECT_FALSE(p.state.hasParty());
  ASSERT_FALSE(p.retained.empty());
  // Emptying the party also calls retainFriendHeal with an empty list. Without that call a pin on
  // "b" would outlive the party it was allowed by.
  EXPECT_TRUE(p.retained.back().empty()) << "the friend-heal pin lets the old members go";
  // Through the event path no banner nor chat line tells of it.
  p.joinTwo();
  p.banners.clear();
  p.chat.clear();
  // The event still counts as handled although it shows nothing.
  EXPECT_TRUE(p.apply(sim::SimEvent(update("", "", {}, "sync"))));
  EXPECT_FALSE(p.state.hasParty());
  EXPECT_TRUE(p.banners.empty());
  EXPECT_TRUE(p.chat.empty());
}

TEST(PartyState, LeavingTheOwnPartyReadsByItsReason) {
  struct Case {
    const char* reason;
    const char* text;
  };
  // Each case starts from a fresh party p1 and sends an update for p1 that lists only "b". The
  // reason only picks the sentence: one the state does not know, such as "anything", reads as
  // having left, and the party is emptied in all four cases.
  for (const Case& c : std::vector<Case>{{"kicked", "You were removed from the party."},
                                         {"disbanded", "The party disbanded."},
                                         {"left", "You left the party."},
                                         {"anything", "You left the party."}}) {
    BoundParty p;
    p.joinTwo();
    EXPECT_EQ(p.state.applyUpdated(update("p1", "b", {member("b", "Bo")}, c.reason)), std::string(c.text)) << c.reason;
    EXPECT_EQ(p.state.leaderActorId(), std::nullopt);
    EXPECT_TRUE(p.state.members().empty());
  }
}

TEST(PartyState, RequestsGoOutAsIntentsOfTheLocalActor) {
  BoundParty p;
  // Names are trimmed before they are sent, so "  Bo  " goes out as "Bo", and a name that is blank
  // after trimming sends nothing.
  p.state.invite("  Bo  ");
  p.state.invite("   ");
  p.state.invite("", std::string("  "));
  // With a blank name the actor id alone identifies the player, and the intent then carries no
  // name. The call before it has both blank and sends nothing.
  p.state.invite("", std::string("actor-7"));
  p.state.inviteByName(" ");
  p.state.inviteByName(" Cy ");
  p.state.kickByName("  ");
  p.state.kickByName(" Bo ");
  // No party is held at this point, yet both the kick above and this leave go out: the state does
  // not check membership for them.
  p.state.leave();
  // Teleporting is checked against the member list. The same call for "b" is dropped here, before
  // the party exists, and sent once joinTwo has listed him.
  p.state.teleportTo("b");
  p.joinTwo();
  p.state.teleportTo("");
  p.state.teleportTo("stranger");
  p.state.teleportTo("b");
  // Of the thirteen requests above these six are sent, and the comparison also fixes their order.
  // The blank names, the empty id, the stranger and the early teleport leave no trace.
  const std::vector<sim::SimIntent> expected = {
      sim::SimIntent(sim::InvitePartyIntent{"me", std::nullopt, "Bo"}),
      sim::SimIntent(sim::InvitePartyIntent{"me", std::string("actor-7"), std::nullopt}),
      sim::SimIntent(sim::InvitePartyIntent{"me", std::nullopt, "Cy"}),
      sim::SimIntent(sim::KickPartyMemberIntent{"me", std::nullopt, "Bo"}),
      sim::SimIntent(sim::LeavePartyIntent{"me"}),
      sim::SimIntent(sim::TeleportToPartyMemberIntent{"me", "b"}),
  };
  EXPECT_EQ(p.sent, expected);
  EXPECT_TRUE(p.state.contains("b"));
  EXPECT_FALSE(p.state.contains("stranger"));
}

TEST(PartyState, BeforeAWorldExistsRequestsAreDroppedAndTheLocalIdIsLocal) {
  PartyState state;
  // With no ports attached the state falls back to the id "local" instead of failing.
  EXPECT_EQ(state.localActorId(), "local");
  state.invite("Bo");
  state.leave();
  state.applyInviteReceived("Bo");
  state.acceptInvite();
  EXPECT_EQ(state.pendingInvite(), std::nullopt) << "answering clears the prompt even with nowhere to send";
  // Bound later, nothing sent before is delivered.
  std::vector<sim::SimIntent> sent;
  // Only the submit port is given and the others keep their defaults, which is why the leave sent
  // below still carries the id "local".
  state.attach(PartyState::Ports{.submit = [&](const sim::SimIntent& i) {
    sent.push_back(i);
    return true;
  }});
  EXPECT_TRUE(sent.empty());
  state.leave();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent.front(), sim::SimIntent(sim::LeavePartyIntent{"local"}));
}

TEST(PartyState, AnsweringAnInviteClearsItAtOnceAndTellsTheListeners) {
  for (const bool accept : {true, false}) {
    BoundParty p;
    int heard = 0;
    const auto id = p.state.addListener([&] { ++heard; });
    p.state.applyInviteReceived("Old");
    p.state.applyInviteReceived("Bo");
    EXPECT_EQ(p.state.pendingInvite(), (PendingPartyInvite{"Bo"})) << "only the latest is kept";
    accept ? p.state.acceptInvite() : p.state.declineInvite();
    EXPECT_EQ(p.state.pendingInvite(), std::nullopt);
    // Two invitations received and one answer make three calls. Replacing "Old" with "Bo" notifies
    // just as the first invitation did.
    EXPECT_EQ(heard, 3);
    ASSERT_EQ(p.sent.size(), 1u);
    EXPECT_EQ(p.sent.front(), accept ? sim::SimIntent(sim::AcceptPartyInviteIntent{"me"})
                                     : sim::SimIntent(sim::DeclinePartyInviteIntent{"me"}));
    // The listener refers to heard, which is declared after p and so destroyed before it. Removing
    // the listener first keeps the state from holding a reference to a counter that is gone.
    p.state.removeListener(id);
  }
  BoundParty p;
  p.state.applyInviteReceived("Bo");
  p.joinTwo();
  EXPECT_EQ(p.state.pendingInvite(), std::nullopt) << "an update listing the player clears the invitation";
}

TEST(PartyState, TheFriendHealPinKeepsOnlyMembersAndAResetForgetsEverything) {
  BoundParty p;
  p.joinTwo();
  ASSERT_FALSE(p.retained.empty());
  // The list follows the order of the members and includes the local player's own id.
  EXPECT_EQ(p.retained.back(), (std::vector<std::string>{"me", "b"}));
  (void)p.state.applyUpdated(update("p1", "b", {member("b", "Bo")}, "left"));
  EXPECT_TRUE(p.retained.back().empty());
  p.joinTwo();
  // The invitation has to come after joinTwo, since an update listing the player clears it; in the
  // other order the check on pendingInvite below would hold even if reset left invitations alone.
  p.state.applyInviteReceived("Cy");
  p.state.reset();
  EXPECT_EQ(p.state.partyId(), std::nullopt);
  EXPECT_EQ(p.state.leaderActorId(), std::nullopt);
  EXPECT_TRUE(p.state.members().empty());
  EXPECT_EQ(p.state.pendingInvite(), std::nullopt);
  EXPECT_TRUE(p.retained.back().empty());
}

TEST(PartyState, RefusalCodesReadAsSentences) {
  struct Case {
    const char* code;
    const char* text;
  };
  // The last two rows pin the fallback: an empty code and one the client does not know both read
  // as the general sentence, so a new code from the server still tells the player something.
  for (const Case& c : std::vector<Case>{{"unknown_player", "Player not found."},
                                         {"already_in_party", "That player is already in a party."},
                                         {"party_full", "The party is full."},
                                         {"no_invite", "No party invite pending."},
                                         {"invite_expired", "That party invite expired."},
                                         {"not_in_party", "You are not in a party."},
                                         {"not_leader", "Only the party leader can do that."},
                                         {"", "Party request failed."},
                                         {"new_reason", "Party request failed."}}) {
    EXPECT_EQ(PartyState::_rejectMessage(c.code), c.text) << c.code;
  }
}

TEST(PartyEvents, EachEventIsToldWhereThePlayerSeesIt) {
  BoundParty p;
  EXPECT_TRUE(p.apply(sim::PartyActionRejectedEvent{"other", "party_full"}));
  EXPECT_TRUE(p.banners.empty()) << "another player's refusal is not ours";
  EXPECT_TRUE(p.apply(sim::PartyActionRejectedEvent{"me", "not_leader"}));
  // The invitation is addressed to "someone", so it is handled but neither stored nor told. Only
  // the next one, addressed to "me", becomes the pending invitation.
  EXPECT_TRUE(p.apply(sim::PartyInviteReceivedEvent{"b", "Bo", "someone", "Sy"}));
  EXPECT_EQ(p.state.pendingInvite(), std::nullopt);
  EXPECT_TRUE(p.apply(sim::PartyInviteReceivedEvent{"b", "Bo", "me", "Ada"}));
  EXPECT_EQ(p.state.pendingInvite(), (PendingPartyInvite{"Bo"}));
  EXPECT_TRUE(p.apply(update("p1", "b", {member("b", "Bo"), member("me", "Ada")}, "joined")));
  // The first id is the player whose invitation was declined, so this one is ours to hear. A blank
  // name becomes "A player" in the sentence, and the decline of an invitation sent by "b" further
  // down stays silent.
  EXPECT_TRUE(p.apply(sim::PartyInviteDeclinedEvent{"me", "c", "  "}));
  EXPECT_TRUE(p.apply(sim::PartyInviteDeclinedEvent{"me", "c", "Cy"}));
  EXPECT_TRUE(p.apply(sim::PartyInviteDeclinedEvent{"b", "d", "Di"}));
  EXPECT_TRUE(p.apply(update("p1", "b", {member("b", "Bo")}, "kicked")));
  EXPECT_FALSE(p.apply(sim::ArenaTimerEvent{"me", 3}));
  const std::vector<std::string> chat = {
      "Only the party leader can do that.",   "Bo invited you to a party.",     "Party formed.",
      "A player declined your party invite.", "Cy declined your party invite.", "You were removed from the party."};
  EXPECT_EQ(p.chat, chat);
  // Four of the six chat lines are also banners. The invitation and "Party formed." are the two
  // told in the chat alone.
  const std::vector<std::pair<std::string, double>> banners = {{"Only the party leader can do that.", 3.0},
                                                               {"A player declined your party invite.", 3.0},
                                                               {"Cy declined your party invite.", 3.0},
                                                               {"You were removed from the party.", 3.0}};
  EXPECT_EQ(p.banners, banners) << "\"Party formed.\" goes to the chat only";
}

// An invitation from a player of another world says that accepting it
// moves this player there, in the chat line and in the pending invitation
// the prompt shows; a newer one from this world (a blank world id) is plain.
TEST(PartyEvents, AnInvitationFromAnotherWorldSaysAcceptingMovesThePlayer) {
  BoundParty p;
  // The last field is the inviter's world. It sets the flag of the pending invitation and picks
  // the longer chat line; the inviter's id is blank here, and the name alone is enough for both.
  EXPECT_TRUE(p.apply(sim::PartyInviteReceivedEvent{"", "Bo", "me", "Ada", "world-5"}));
  EXPECT_EQ(p.state.pendingInvite(), (PendingPartyInvite{"Bo", true}));
  EXPECT_TRUE(p.apply(sim::PartyInviteReceivedEvent{"c", "Cy", "me", "Ada", " "}));
  // The newer invitation replaces the flag together with the name, so the earlier "another world"
  // does not carry over to Cy.
  EXPECT_EQ(p.state.pendingInvite(), (PendingPartyInvite{"Cy", false})) << "a blank world is this one";
  EXPECT_EQ(p.chat, (std::vector<std::string>{
                        "Bo invited you to a party in another world. Accepting takes you there.",
                        "Cy invited you to a party."}));
}

TEST(PartyEvents, ABannerThatWritesIntoTheChatIsNotEchoed) {
  BoundParty p;
  PartyEventSink sink = p.sink();
  // Such a banner puts its own text into the chat. If the sink's chat were written too, the player
  // would read each of those lines twice.
  sink.bannerPostsToChat = true;
  EXPECT_TRUE(applyPartyEvent(sim::PartyActionRejectedEvent{"me", "party_full"}, p.state, sink));
  p.joinTwo();
  EXPECT_TRUE(applyPartyEvent(update("p1", "b", {member("b", "Bo")}, "left"), p.state, sink));
  // This is the only join that passes through the sink, since joinTwo goes round it, so the one
  // "Party formed." in the chat comes from here. It has no banner and must reach the chat whatever
  // the flag says.
  EXPECT_TRUE(applyPartyEvent(update("p2", "me", {member("me", "Ada"), member("c", "Cy")}, "joined"), p.state, sink));
  EXPECT_EQ(p.chat, std::vector<std::string>{"Party formed."}) << "only what the banner does not show";
  ASSERT_EQ(p.banners.size(), 2u);
  EXPECT_EQ(p.banners[0].first, "The party is full.");
  EXPECT_EQ(p.banners[1].first, "You left the party.");
}

TEST(PartyHud, HealthBarsFillAndColourByTheShareLeft) {
  struct Case {
    std::int64_t hp, max;
    double fill;
    PartyHealthTone tone;
  };
  // The low tone includes its upper edge: 25 of 100 is still low, 26 of 100 is healthy. The fill
  // is held between 0 and 1, so -5 gives 0 and 150 of 100 gives 1. A maximum of 0 must not divide
  // by zero: 1 of 0 counts as full and 0 of 0 as empty.
  for (const Case& c : std::vector<Case>{{0, 100, 0, PartyHealthTone::empty},
                                         {-5, 100, 0, PartyHealthTone::empty},
                                         {25, 100, 0.25, PartyHealthTone::low},
                                         {26, 100, 0.26, PartyHealthTone::healthy},
                                         {1, 0, 1, PartyHealthTone::healthy},
                                         {0, 0, 0, PartyHealthTone::empty},
                                         {150, 100, 1, PartyHealthTone::healthy}}) {
    EXPECT_DOUBLE_EQ(partyHealthFill(c.hp, c.max), c.fill) << c.hp << "/" << c.max;
    EXPECT_EQ(partyHealthTone(c.hp, c.max), c.tone) << c.hp << "/" << c.max;
  }
}

PartyHudInputs statsInputs(std::map<std::string, PartyMemberStats>& stats, std::optional<std::string> pinned,
                           bool friendHealing) {
  PartyHudInputs in;
  in.friendHealPinned = std::move(pinned);
  in.friendHealingVisible = friendHealing;
  // The map is held by reference, so a test can change a figure and the same inputs report it at
  // the next call; the map has to outlive them. The pinned id, by contrast, is a copy taken when
  // the inputs are made.
  in.statsOf = [&stats](const std::string& id, bool) -> std::optional<PartyMemberStats> {
    const auto it = stats.find(id);
    if (it == stats.end()) return std::nullopt;
    return it->second;
  };
  return in;
}

TEST(PartyHud, RowsStarTheLeaderAndGiveActionsOnlyToOthers) {
  BoundParty p;
  // No figures are given for "c" on purpose: that row must fall back to {1, 0, 1, 0} rather than
  // be left out.
  std::map<std::string, PartyMemberStats> stats{{"me", {7, 40, 50, 5}}, {"b", {3, 10, 20, 0}}};
  (void)p.state.applyUpdated(update("p1", "me", {member("me", "Ada")}, "joined"));
  EXPECT_TRUE(PartyHudModel::rows(p.state, statsInputs(stats, std::nullopt, true)).empty()) << "a party of one";
  (void)p.state.applyUpdated(update("p1", "me", {member("me", "Ada"), member("b", "Bo"), member("c", "Cy")}, "joined"));
  const auto rows = PartyHudModel::rows(p.state, statsInputs(stats, std::string("c"), true));
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].label, "\u2605 Ada");
  EXPECT_TRUE(rows[0].isLocal);
  // The local player leads this party, and even so the row has neither teleport nor heart: those
  // depend on whose row it is, not on who leads.
  EXPECT_FALSE(rows[0].canTeleport);
  EXPECT_FALSE(rows[0].canToggleFriendHeal);
  EXPECT_EQ(rows[0].stats, (PartyMemberStats{7, 40, 50, 5}));
  EXPECT_EQ(rows[1].label, "Bo");
  EXPECT_TRUE(rows[1].canTeleport);
  EXPECT_TRUE(rows[1].canToggleFriendHeal);
  EXPECT_FALSE(rows[1].friendHealPinned);
  EXPECT_EQ(rows[2].stats, (PartyMemberStats{1, 0, 1, 0})) << "a member this client does not see";
  EXPECT_TRUE(rows[2].friendHealPinned);
  for (const PartyMemberRow& r : PartyHudModel::rows(p.state, statsInputs(stats, std::nullopt, false))) {
    EXPECT_FALSE(r.canToggleFriendHeal) << "no heart without the Friend Healing spell";
  }
}

TEST(PartyHud, SamplingRedrawsOnlyWhenSomeFigureChangedAndNotWhileFolded) {
  BoundParty p;
  std::map<std::string, PartyMemberStats> stats{{"me", {7, 40, 50, 0}}, {"b", {3, 10, 20, 0}}};
  const PartyHudInputs in = statsInputs(stats, std::nullopt, false);
  PartyHudModel model;
  EXPECT_FALSE(model.refreshTick(p.state, in)) << "no party, no sampling";
  p.joinTwo();
  // The signature joins each member's id and figures with colons and the members with bars.
  // Comparing this text with the previous one is how a sample finds out whether a redraw is
  // needed.
  EXPECT_EQ(PartyHudModel::statsSignature(p.state, in), "me:7:40:50:0|b:3:10:20:0");
  // The first sample with a party has no earlier signature to match, so it asks for a redraw; the
  // second finds the same text and does not.
  EXPECT_TRUE(model.refreshTick(p.state, in));
  EXPECT_FALSE(model.refreshTick(p.state, in));
  stats["b"].shield = 4;
  EXPECT_TRUE(model.refreshTick(p.state, in)) << "a shield alone changes the signature";
  EXPECT_FALSE(model.refreshTick(p.state, in));
  // While folded, a tick returns false although Bo's hit points fell from 10 to 2. The change is
  // not lost: the first tick after expanding reports it.
  model.collapse();
  stats["b"].hitPoints = 2;
  EXPECT_FALSE(model.refreshTick(p.state, in));
  model.expand();
  EXPECT_TRUE(model.refreshTick(p.state, in));
  model.expand();
  EXPECT_TRUE(model.refreshTick(p.state, in)) << "expanding always redraws at the next sample";
}

// Sends only the press, with no release, so the view has to act on the press itself. The point is
// in the widget's own coordinates, and sendEvent delivers at once, which lets the event live on
// the stack and the caller check the effect on the next line.
void clickAt(QWidget* w, QPoint at) {
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(w, &press);
}

TEST(PartyHudView, TheListShowsFromTwoMembersAndItsButtonsAct) {
  QWidget host;
  host.resize(800, 600);
  BoundParty p;
  std::map<std::string, PartyMemberStats> stats{{"me", {7, 40, 50, 0}}, {"b", {3, 10, 20, 0}}};
  std::optional<std::string> pinned;
  int clicks = 0;
  // The view is a child of host but lives on the stack, so it must be declared after host: it is
  // then destroyed first and leaves its parent. In the other order host would delete an object it
  // did not allocate. The inputs port builds its answer anew at each call and so picks up the
  // current pinned id.
  PartyHudView hud(p.state,
                   PartyHudView::Ports{.inputs = [&] { return statsInputs(stats, pinned, true); },
                                       .toggleFriendHeal =
                                           [&](const std::string& id) {
                                             // Works as a toggle: the id already pinned is
                                             // cleared, and any other id takes the pin, so at most
                                             // one member holds it.
                                             pinned = pinned == id ? std::nullopt : std::optional<std::string>(id);
                                           },
                                       .click = [&] { ++clicks; }},
                   &host);
  // A child widget counts as visible only while its parent is shown, so without this the isVisible
  // check after joining would fail.
  host.show();
  EXPECT_TRUE(hud.isHidden());
  p.joinTwo();
  // No sample is taken in between: the change of the party's state alone brings the list up.
  EXPECT_TRUE(hud.isVisible());
  EXPECT_EQ(hud.width(), PartyHudView::kWidth);
  ASSERT_EQ(hud.shownRows().size(), 2u);
  EXPECT_FALSE(hud.teleportBox(0).has_value()) << "the local row has no teleport";
  EXPECT_FALSE(hud.friendHealBox(0).has_value());
  ASSERT_TRUE(hud.teleportBox(1).has_value());
  ASSERT_TRUE(hud.friendHealBox(1).has_value());
  EXPECT_EQ(hud.tooltipAt(hud.teleportBox(1)->center()), QStringLiteral("Teleport to party member"));
  EXPECT_EQ(hud.tooltipAt(hud.friendHealBox(1)->center()), QStringLiteral("Auto Friend Healing on this member"));
  EXPECT_EQ(hud.tooltipAt(hud.leaveBox().center()), QStringLiteral("Leave party"));
  EXPECT_EQ(hud.tooltipAt(hud.foldBox().center()), QStringLiteral("Minimize party list"));

  clickAt(&hud, hud.teleportBox(1)->center());
  clickAt(&hud, hud.friendHealBox(1)->center());
  EXPECT_EQ(pinned, std::optional<std::string>("b"));
  // The row shows the new pin straight after the click, without waiting for a sample.
  EXPECT_TRUE(hud.shownRows()[1].friendHealPinned);
  EXPECT_EQ(hud.tooltipAt(hud.friendHealBox(1)->center()), QStringLiteral("Stop auto Friend Healing on this member"));
  clickAt(&hud, hud.friendHealBox(1)->center());
  EXPECT_EQ(pinned, std::nullopt);

  clickAt(&hud, hud.foldBox().center());
  EXPECT_TRUE(hud.model().collapsed());
  EXPECT_LT(hud.width(), PartyHudView::kWidth);
  // The count is taken after folding, because folding may itself rebuild the list; only the sample
  // that follows is being measured.
  const int before = hud.rebuildCount();
  stats["b"].hitPoints = 1;
  hud.sample();
  EXPECT_EQ(hud.rebuildCount(), before) << "a folded list does not sample";
  clickAt(&hud, hud.expandBox().center());
  EXPECT_FALSE(hud.model().collapsed());
  clickAt(&hud, hud.leaveBox().center());
  const std::vector<sim::SimIntent> sent = {sim::SimIntent(sim::TeleportToPartyMemberIntent{"me", "b"}),
                                            sim::SimIntent(sim::LeavePartyIntent{"me"})};
  // Pinning and folding are the client's own affair and send nothing, so two intents are all that
  // six clicks produce.
  EXPECT_EQ(p.sent, sent);
  // Teleport, pin, unpin, fold, expand and leave: each press on a button reports exactly one
  // click.
  EXPECT_EQ(clicks, 6);
  (void)p.state.applyUpdated(update("p1", "b", {member("b", "Bo")}, "left"));
  EXPECT_TRUE(hud.isHidden());
}

TEST(PartyInvitePrompt, TheCardShowsTheInviterAndEitherAnswerHidesItAtOnce) {
  for (const bool accept : {true, false}) {
    QWidget host;
    host.resize(800, 600);
    BoundParty p;
    int answered = 0;
    PartyInviteOverlay overlay(
        p.state, nullptr, [&] { ++answered; }, &host);
    host.show();
    EXPECT_TRUE(overlay.isHidden());
    p.state.applyInviteReceived("Bo <b>");
    ASSERT_TRUE(overlay.isVisible());
    EXPECT_EQ(overlay.geometry(), host.rect()) << "the scrim covers the view";
    EXPECT_EQ(overlay.message()->text(), QStringLiteral("Bo <b> invited you to their party."));
    // A player's name is shown as typed. Left to detect the format itself, a Qt label could take
    // "<b>" in the name for markup and swallow it.
    EXPECT_EQ(overlay.message()->textFormat(), Qt::PlainText);
    (accept ? overlay.acceptButton() : overlay.declineButton())->click();
    // No event has been fed back at this point. The answer clears the pending invitation in the
    // state at once, and that is what hides the card.
    EXPECT_TRUE(overlay.isHidden()) << "before the world answers";
    EXPECT_EQ(answered, 1);
    ASSERT_EQ(p.sent.size(), 1u);
    EXPECT_EQ(p.sent.front().is<sim::AcceptPartyInviteIntent>(), accept);
  }
}

struct BoundInspect {
  PlayerInspectState state;
  std::vector<sim::SimIntent> sent;
  std::vector<std::string> banners;
  // What the local check reads at each request. While it is nullopt there is nothing to check
  // against, and the request goes out.
  std::optional<PlayerInspectState::LocalStatus> status;
  BoundInspect() {
    state.attach(PlayerInspectState::Ports{.localActorId = [] { return std::string("me"); },
                                           .isLocalActor = [](const std::string& id) { return id == "me"; },
                                           .submit =
                                               [this](const sim::SimIntent& i) {
                                                 sent.push_back(i);
                                                 return true;
                                               },
                                           .localStatus = [this] { return status; },
                                           .showBanner = [this](const std::string& t) { banners.push_back(t); }});
  }
};

// Builds the answer about the target "b", named Bo. Each pair in gear is a slot and an item class
// id; when a slot is given twice the last pair wins.
sim::PlayerInspectedEvent answer(std::string viewer, sim::PlayerInspectResult result,
                                 std::vector<std::pair<std::int64_t, std::int64_t>> gear = {}) {
  sim::PlayerInspectedEvent e;
  e.actorId = std::move(viewer);
  e.targetActorId = "b";
  e.targetName = "Bo";
  e.result = result;
  for (const auto& [slot, cls] : gear) {
    sim::InventoryEntrySnapshot s;
    s.itemClassId = cls;
    e.equipment.insert_or_assign(slot, s);
  }
  return e;
}

TEST(PlayerInspectClient, TheLocalCheckSpeaksFirstAndOnlyAPassingOneAsks) {
  struct Case {
    std::optional<PlayerInspectState::LocalStatus> status;
    bool targetMoving;
    std::optional<std::string> banner;
  };
  // The checks have a fixed order: own combat, then own walking, then the target's moving. The
  // second row has all three true and gets the combat line alone. A missing status and a clear one
  // both let the request through.
  const std::vector<Case> cases = {
      {std::nullopt, false, std::nullopt},
      {PlayerInspectState::LocalStatus{.inCombat = true, .walking = true}, true,
       "You cannot inspect players while in combat."},
      {PlayerInspectState::LocalStatus{.inCombat = false, .walking = true}, true,
       "Stand still to inspect another player."},
      {PlayerInspectState::LocalStatus{}, true, "That player must stand still to be inspected."},
      {PlayerInspectState::LocalStatus{}, false, std::nullopt},
  };
  for (const Case& c : cases) {
    BoundInspect i;
    i.status = c.status;
    // The name passed is blank, so the refusal for a moving target speaks of "That player".
    i.state.request("b", c.targetMoving, c.targetMoving && !c.banner ? "Bo" : "  ");
    if (c.banner) {
      EXPECT_EQ(i.banners, std::vector<std::string>{*c.banner});
      EXPECT_TRUE(i.sent.empty());
    } else {
      EXPECT_TRUE(i.banners.empty());
      ASSERT_EQ(i.sent.size(), 1u);
      EXPECT_EQ(i.sent.front(), sim::SimIntent(sim::InspectPlayerIntent{"me", "b"}));
    }
  }
}

TEST(PlayerInspectClient, AnswersFillTheStateRefusalsOnlySpeak) {
  BoundInspect i;
  int heard = 0;
  const auto id = i.state.addListener([&] { ++heard; });
  // An answer meant for another viewer is dropped whole: no gear, no banner, no call to the
  // listeners.
  i.state.apply(answer("someone-else", sim::PlayerInspectResult::ok, {{8, 1}}));
  EXPECT_EQ(i.state.equipment(), std::nullopt);
  i.state.apply(answer("me", sim::PlayerInspectResult::wrongFloor));
  EXPECT_EQ(i.banners, std::vector<std::string>{"Bo is not on this floor."});
  EXPECT_EQ(i.state.equipment(), std::nullopt);
  // A refusal speaks through the banner only; since the state did not change, the listeners are
  // not called.
  EXPECT_EQ(heard, 0);
  i.state.apply(answer("me", sim::PlayerInspectResult::ok));
  ASSERT_TRUE(i.state.equipment().has_value());
  EXPECT_TRUE(i.state.equipment()->empty()) << "nothing worn still opens the panel";
  EXPECT_EQ(i.state.targetName(), std::optional<std::string>("Bo"));
  i.state.apply(answer("me", sim::PlayerInspectResult::ok, {{99, 1}, {8, -4}}));
  // The two bad entries are dropped one by one and the answer still counts, so the gear is an
  // empty map rather than nullopt and the panel stays open.
  EXPECT_TRUE(i.state.equipment()->empty()) << "a slot off the grid or an unknown item makes no item";
  i.state.close();
  i.state.close();
  EXPECT_EQ(i.state.equipment(), std::nullopt);
  // The two accepted answers and the first close make three. The second close finds nothing open
  // and tells no one.
  EXPECT_EQ(heard, 3);
  i.state.removeListener(id);
}

TEST(PlayerInspectPanel, TitleAndSlotTooltipsReadAsTheyShould) {
  struct Case {
    std::optional<std::string> name;
    const char* title;
  };
  // The name is trimmed before it becomes the title, and a missing or blank one falls back to
  // "Inspect".
  for (const Case& c : std::vector<Case>{{std::nullopt, "Inspect"}, {"   ", "Inspect"}, {"  Bo ", "Bo"}}) {
    EXPECT_EQ(playerInspectTitle(c.name), c.title);
  }
  EXPECT_EQ(playerInspectSlotTooltip(1, std::nullopt), "Empty Main hand slot");
  EXPECT_EQ(playerInspectSlotTooltip(8, std::string("Iron Cap")), "Helmet: Iron Cap");
}

TEST(PlayerInspectPanel, EmptySlotsDoNotReactAndAClickOutsideClosesEverything) {
  QWidget host;
  host.resize(900, 700);
  BoundInspect i;
  PlayerInspectPanel panel(i.state, ".", nullptr, &host);
  host.show();
  EXPECT_TRUE(panel.isHidden());
  i.state.apply(answer("me", sim::PlayerInspectResult::ok));
  ASSERT_TRUE(panel.isVisible());
  EXPECT_FALSE(panel.slotRect(7).has_value()) << "the utility slot has no cell";
  for (std::int64_t slot : {0, 1, 2, 3, 4, 5, 6, 8, 9, 10}) EXPECT_TRUE(panel.slotRect(slot).has_value()) << slot;
  EXPECT_EQ(panel.tooltipAt(panel.slotRect(1)->center()), QStringLiteral("Empty Main hand slot"));
  // A press on an empty cell is still inside the card, so it neither selects the slot nor closes
  // the panel.
  panel.clickAt(panel.slotRect(1)->center());
  EXPECT_EQ(panel.selectedSlot(), std::nullopt);
  EXPECT_TRUE(panel.isVisible());
  // Five pixels up and left of the card's corner is just outside it. The click closes the
  // inspection state, and the panel hides because of that.
  panel.clickAt(panel.cardRect().topLeft() - QPointF(5, 5));
  EXPECT_EQ(i.state.equipment(), std::nullopt);
  EXPECT_TRUE(panel.isHidden());
}

// At the program's smallest window the whole card stays on screen: its
// lowest row (boots, ammunition) was drawn below the view's edge, where
// nothing scrolls, so another player's boots and arrows could not be seen.
TEST(PlayerInspectPanel, EverySlotStaysInViewAndTappableInTheSmallestWindow) {
  struct Case {
    int width, height;
  };
  // The gear worn below is looked up by class id, and an unknown item makes no item, so the
  // catalog has to be loaded before the answer is applied.
  sim::ItemImport::load();
  for (const Case& c : std::vector<Case>{{640, 360}, {900, 700}, {1280, 720}}) {
    QWidget host;
    host.resize(c.width, c.height);
    BoundInspect i;
    PlayerInspectPanel panel(i.state, ".", nullptr, &host);
    host.show();
    i.state.apply(answer("me", sim::PlayerInspectResult::ok, {{8, 1}, {10, 603}, {6, 436}}));
    ASSERT_TRUE(panel.isVisible());
    ASSERT_EQ(panel.size(), host.size());
    ASSERT_EQ(i.state.equipment()->count(10), 1u) << "the boots are worn";
    // The card and the slots are given in the panel's own coordinates, so the view to compare with
    // starts at 0,0 and not at the panel's place in host.
    const QRectF view(QPointF(0, 0), QSizeF(panel.size()));
    EXPECT_TRUE(view.contains(panel.cardRect())) << c.width << "x" << c.height;
    for (std::int64_t slot : {0, 1, 2, 3, 4, 5, 6, 8, 9, 10}) {
      ASSERT_TRUE(panel.slotRect(slot).has_value()) << slot;
      EXPECT_TRUE(panel.cardRect().contains(*panel.slotRect(slot))) << c.width << "x" << c.height << " slot " << slot;
      EXPECT_GE(panel.slotRect(slot)->height(), 40) << "a cell still big enough to tap";
    }
    // Comparing the two truths checks both directions: at a height of 360 the gear area must
    // differ from 360, and at 700 and 720 it must be exactly 360.
    EXPECT_EQ(panel.gearHeight() == 360, c.height >= 700) << "full height wherever the view has room";
    // The boots' slot is worn here, so the click selects it, where an empty cell would not react.
    // It proves that the lowest row can be reached as well as seen.
    panel.clickAt(panel.slotRect(10)->center());
    EXPECT_EQ(panel.selectedSlot(), std::optional<std::int64_t>(10)) << c.width << "x" << c.height;
  }
}

}  // namespace
}  // namespace quill::client
