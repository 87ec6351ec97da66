// The menu of what to do with another player: its rows by party, friendship
// and the hero's own fight, what each row does, the box on screen, and the
// menu opened on a player standing beside the hero in the world the client
// holds, closed when that player goes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "components/game/bridge/game_world_sim_bridge.h"
#include "components/game/bridge/solo_world.h"
#include "components/game/character/character.h"
#include "components/game/creatures/world_population.h"
#include "components/game/hud/activity_summon_state.h"
#include "components/game/hud/friend_teleport_state.h"
#include "components/game/hud/hud_state.h"
#include "components/game/overlays/kept_look_button.h"
#include "components/game/party/arena_state.h"
#include "components/game/party/party_state.h"
#include "components/game/party/player_action_menu.h"
#include "components/game/party/player_action_menu_view.h"
#include "components/game/party/player_inspect_state.h"
#include "components/game/world/activity_summon_prompt.h"
#include "components/game/world/friend_teleport_prompt.h"
#include "components/game/world/world_root.h"
#include "engine/qt/qt_engine_services.h"
#include "sim/map/floor_ids.h"
#include "sim/party/arena_authority.h"
#include "sim/protocol/messages_party.h"
#include "sim/world/headless_actor.h"
#include "sim/world/headless_dungeon_state.h"
#include "tests/game/game_test_support.h"
#include "tests/net/qt_test_support.h"

namespace quill::client {
namespace {

using testsupport::dataFolder;

// A menu bound to recording ports; the local player is "me".
struct BoundMenu {
  // The menu keeps hold of this state, and its ports point at the party and the inspection below.
  // They are declared before the menu so that they are built first and destroyed after it.
  PlayerActionMenuState state;
  PartyState party;
  PlayerInspectState inspect;
  // Both the party and the inspection submit into this one list, so an intent from either shows up
  // here.
  std::vector<sim::SimIntent> sent;
  std::vector<std::string> banners;
  std::vector<std::string> log;
  // Read through a port at each question, so a test can change it while the menu is open. Empty
  // means that nothing about the hero stands in the way of an inspection.
  std::optional<PlayerInspectState::LocalStatus> status;
  std::optional<sim::SocialFriend> friendOfName;
  // The port that reads this ignores the id it is asked about: the answer is the same for
  // whichever player the menu is open on.
  bool pending = false;
  bool online = false;
  // The answer the friend service gives; none: done.
  std::optional<std::string> friendAnswer;
  // Read when the target's isMoving is called, not copied when the menu opens.
  bool moving = false;
  std::unique_ptr<PlayerActionMenu> menu;

  // The lambdas built here capture this, so a BoundMenu has to stay where it was constructed.
  // Moving one would leave its ports writing into the old object.
  BoundMenu() {
    // Returning true tells the caller that the intent was taken. Nothing answers it afterwards, so
    // a test that needs an answer has to apply the event itself.
    const auto submit = [this](const sim::SimIntent& i) {
      sent.push_back(i);
      return true;
    };
    party.attach(PartyState::Ports{.localActorId = [] { return std::string("me"); },
                                   .isLocalActor = [](const std::string& id) { return id == "me"; },
                                   .submit = submit,
                                   .retainFriendHeal = nullptr});
    inspect.attach(PlayerInspectState::Ports{.localActorId = [] { return std::string("me"); },
                                             .isLocalActor = [](const std::string& id) { return id == "me"; },
                                             .submit = submit,
                                             .localStatus = [this] { return status; },
                                             .showBanner = [this](const std::string& t) { banners.push_back(t); }});
    menu = std::make_unique<PlayerActionMenu>(
        state,
        PlayerActionPorts{
            .friendMatchingName =
                [this](const std::string& name) {
                  // The friend is found by display name and must match exactly. A case that wants
                  // Bo as a friend therefore needs "Bo" as the displayName, whatever the account
                  // id.
                  return friendOfName && friendOfName->displayName == name ? friendOfName : std::nullopt;
                },
            .requestPendingTo = [this](const std::string&) { return pending; },
            .sendFriendRequest =
                [this](const std::string& id, const std::string& name, FriendActionDone done) {
                  log.push_back("send " + id + " " + name);
                  // The answer comes back inside the call, so banners and log can be checked as
                  // soon as run() returns, with no event loop turning.
                  done(friendAnswer);
                },
            .removeFriend =
                [this](const sim::SocialFriend& f, FriendActionDone done) {
                  log.push_back("remove " + f.accountId);
                  done(friendAnswer);
                },
            .party = &party,
            .inspect = &inspect,
            .online = [this] { return online; },
            .requestTrade = [this](const std::string& id) { log.push_back("trade " + id); },
            .message = [this](const std::string& name) { log.push_back("message " + name); },
            .block = [this](const std::string& name) { log.push_back("block " + name); },
            .banner = [this](const std::string& t) { banners.push_back(t); }});
  }
  // Attack, follow and invite travel with the target as callbacks, while trade, message, block and
  // the friend actions go through the menu's ports. The id "b" and the name "Bo" differ on purpose
  // for the checks: the log shows which of the two an action was handed.
  void openForBo() {
    state.openFor(PlayerActionTarget{.actorId = "b",
                                     .name = "Bo",
                                     .onAttack = [this] { log.push_back("attack"); },
                                     .onFollow = [this] { log.push_back("follow"); },
                                     .onInviteToParty = [this] { log.push_back("invite"); },
                                     .isMoving = [this] { return moving; }});
  }
  // The rows are asked for anew on each call, so a change of party, friendship or status shows
  // without opening the menu again.
  [[nodiscard]] std::vector<PlayerAction> actions() const {
    std::vector<PlayerAction> out;
    for (const PlayerActionRow& r : menu->rows()) out.push_back(r.action);
    return out;
  }
  // Empty when the row is not offered at all, which is different from a row that is offered but
  // has enabled set to false.
  [[nodiscard]] std::optional<PlayerActionRow> row(PlayerAction a) const {
    for (const PlayerActionRow& r : menu->rows()) {
      if (r.action == a) return r;
    }
    return std::nullopt;
  }
};

// The members are the one part that varies between tests. The event is applied straight to a
// PartyState, with no world behind it.
sim::PartyUpdatedEvent partyOf(std::vector<sim::PartyMemberView> members) {
  return sim::PartyUpdatedEvent{"p1", "me", std::move(members), "joined"};
}

// One menu stays open on Bo through all the cases. Nothing is run in the loop, so what changes
// between cases is just what the ports answer.
TEST(PlayerActionMenu, RowsFollowThePartyTheFriendshipAndTheHerosOwnFight) {
  BoundMenu m;
  EXPECT_TRUE(m.menu->rows().empty()) << "without a player there is nothing to choose";
  m.openForBo();
  using A = PlayerAction;
  // The comparison covers the order as well as the content. Bo is in no party yet, so the teleport
  // row is missing and eight rows remain.
  EXPECT_EQ(m.actions(),
            (std::vector<A>{A::attack, A::follow, A::inviteToParty, A::addFriend, A::message, A::trade, A::inspect,
                            A::block}));
  // The friendRow is the one row out of add, remove and pending that has to appear. The inspect
  // row has to be there in each case, and inspectEnabled says whether it is dimmed.
  struct Case {
    const char* name;
    bool inParty;
    bool isFriend;
    bool pending;
    std::optional<PlayerInspectState::LocalStatus> status;
    bool teleport;
    A friendRow;
    bool inspectEnabled;
  };
  // Friendship outranks a waiting request: with both isFriend and pending set, the row is
  // removeFriend. Fighting and walking dim the inspect row but leave it in the list.
  const Case cases[] = {
      {"a stranger", false, false, false, std::nullopt, false, A::addFriend, true},
      {"a party member", true, false, false, std::nullopt, true, A::addFriend, true},
      {"asked already", false, false, true, std::nullopt, false, A::requestPending, true},
      {"a friend with a request to the same name", false, true, true, std::nullopt, false, A::removeFriend, true},
      {"the hero fighting", false, false, false, PlayerInspectState::LocalStatus{.inCombat = true}, false,
       A::addFriend, false},
      {"the hero walking", false, false, false, PlayerInspectState::LocalStatus{.walking = true}, false, A::addFriend,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this, Bo's membership from the case before could carry over and bring the teleport
    // row with it.
    m.party.reset();
    // The hero has a party in both branches, with Bo in one and Cy in the other. The teleport row
    // thus has to depend on the target being a member, not on there being a party.
    if (c.inParty) {
      (void)m.party.applyUpdated(partyOf({{"me", "Ada"}, {"b", "Bo"}}));
    } else {
      (void)m.party.applyUpdated(partyOf({{"me", "Ada"}, {"c", "Cy"}}));
    }
    m.friendOfName = c.isFriend ? std::optional(sim::SocialFriend{.accountId = "acc-bo", .displayName = "Bo"})
                                : std::nullopt;
    m.pending = c.pending;
    m.status = c.status;
    EXPECT_EQ(m.row(A::teleportToPartyMember).has_value(), c.teleport);
    EXPECT_TRUE(m.row(c.friendRow).has_value());
    ASSERT_TRUE(m.row(A::inspect).has_value());
    EXPECT_EQ(m.row(A::inspect)->enabled, c.inspectEnabled);
    // Each has_value() counts as 0 or 1, so the sum is the number of friend rows. Checking the
    // expected row alone would let a second one beside it go unnoticed.
    const std::size_t friendRows = m.row(A::addFriend).has_value() + m.row(A::removeFriend).has_value() +
                                   m.row(A::requestPending).has_value();
    EXPECT_EQ(friendRows, 1u) << "one friend row";
  }
  // Without a way to block (no account) the row is not offered.
  BoundMenu noAccount;
  // Setting ports replaces the whole set: a port left out here is an empty function and does not
  // fall back to the one the constructor gave. The block row goes for that reason.
  PlayerActionPorts ports{.party = &noAccount.party, .inspect = &noAccount.inspect};
  noAccount.menu->setPorts(ports);
  noAccount.openForBo();
  EXPECT_FALSE(noAccount.row(A::block).has_value());
  EXPECT_TRUE(noAccount.row(A::addFriend).has_value()) << "the friend row shows even away from a server";
}

TEST(PlayerActionMenu, EachRowClosesTheMenuAndDoesItsPart) {
  using A = PlayerAction;
  // The log holds what the callbacks and ports were handed, banners what the player reads.
  // Comparing both whole also catches an action that does more than its part.
  struct Case {
    A action;
    bool online;
    std::vector<std::string> log;
    std::vector<std::string> banners;
  };
  // Trade stands here twice: online it hands over the actor id "b", offline it gives a banner and
  // the trade port is not called. Message and block get the name "Bo" instead. For addFriend the
  // service answers with no refusal, so the success banner follows the request.
  const Case cases[] = {
      {A::attack, false, {"attack"}, {}},
      {A::follow, false, {"follow"}, {}},
      {A::inviteToParty, false, {"invite"}, {}},
      {A::message, false, {"message Bo"}, {}},
      {A::trade, true, {"trade b"}, {}},
      {A::trade, false, {}, {"Player trading requires an online connection."}},
      {A::block, false, {"block Bo"}, {}},
      {A::addFriend, false, {"send b Bo"}, {"Friend request sent to Bo"}},
  };
  for (const Case& c : cases) {
    // A fresh menu for each case, as the run closes it and the logs would otherwise add up.
    BoundMenu m;
    m.online = c.online;
    m.openForBo();
    m.menu->run(c.action);
    EXPECT_EQ(m.log, c.log);
    EXPECT_EQ(m.banners, c.banners);
    EXPECT_EQ(m.state.target(), std::nullopt) << "every row but a pending request closes the menu";
  }
}

TEST(PlayerActionMenu, FriendsAreAskedRemovedOrLeftAloneAndTheServiceSpeaksItsRefusal) {
  BoundMenu m;
  m.openForBo();
  // A pending request sends nothing and keeps the menu.
  m.pending = true;
  m.menu->run(PlayerAction::requestPending);
  EXPECT_TRUE(m.log.empty());
  // The removal below runs on this same open menu, so the test stops here if the pending row
  // closed it.
  ASSERT_TRUE(m.state.target().has_value());
  // A friend is removed even while a request to the same name waits.
  m.friendOfName = sim::SocialFriend{.accountId = "acc-bo", .displayName = "Bo"};
  // A removal names the account, "acc-bo", and not the actor id "b" that a request is sent to.
  m.menu->run(PlayerAction::removeFriend);
  EXPECT_EQ(m.log, std::vector<std::string>{"remove acc-bo"});
  EXPECT_EQ(m.banners, std::vector<std::string>{"Removed Bo from Friends"});
  EXPECT_EQ(m.state.target(), std::nullopt);
  // The service's own refusal is what the player reads.
  BoundMenu refused;
  // A filled answer is a refusal. It takes the place of "Friend request sent to Bo" and does not
  // come in addition to it.
  refused.friendAnswer = "Connect to the sim server to send friend requests";
  refused.openForBo();
  refused.menu->run(PlayerAction::addFriend);
  EXPECT_EQ(refused.banners, std::vector<std::string>{"Connect to the sim server to send friend requests"});
  // Away from any server the request is not even tried.
  BoundMenu solo;
  // With no sendFriendRequest port the menu has to come up with the text by itself. It matches the
  // refusal above, which there was supplied by the test as the service's answer.
  solo.menu->setPorts(PlayerActionPorts{.banner = [&](const std::string& t) { solo.banners.push_back(t); }});
  solo.openForBo();
  solo.menu->run(PlayerAction::addFriend);
  EXPECT_EQ(solo.banners, std::vector<std::string>{"Connect to the sim server to send friend requests"});
}

TEST(PlayerActionMenu, InspectAsksWithTheTargetsWalkAndADimmedRowStillSaysWhy) {
  BoundMenu m;
  m.openForBo();
  m.menu->run(PlayerAction::inspect);
  ASSERT_EQ(m.sent.size(), 1u);
  // The asker comes first and the player asked about second. The intent leaves through the
  // inspection's submit port, not through the menu.
  EXPECT_EQ(m.sent.front(), sim::SimIntent(sim::InspectPlayerIntent{"me", "b"}));
  // Bo walks: the refusal is the inspection's own, and nothing is asked.
  m.sent.clear();
  m.moving = true;
  // The run before closed the menu, so it has to be opened again before each press.
  m.openForBo();
  m.menu->run(PlayerAction::inspect);
  EXPECT_TRUE(m.sent.empty());
  // The name in the text comes from the target, and the walk is learned from its isMoving
  // callback.
  EXPECT_EQ(m.banners, std::vector<std::string>{"Bo must stand still to be inspected."});
  // The hero fights: the row is dimmed, and chosen anyway it closes the menu and says why.
  m.banners.clear();
  // Bo stands still again, so that the fight is the one reason left to refuse.
  m.moving = false;
  m.status = PlayerInspectState::LocalStatus{.inCombat = true};
  m.openForBo();
  EXPECT_FALSE(m.row(PlayerAction::inspect)->enabled);
  // The enabled flag governs how the row looks; run() does not stop at it. The inspection makes
  // the refusal itself, which is how the reason reaches the player.
  m.menu->run(PlayerAction::inspect);
  EXPECT_EQ(m.state.target(), std::nullopt);
  EXPECT_TRUE(m.sent.empty());
  EXPECT_EQ(m.banners, std::vector<std::string>{"You cannot inspect players while in combat."});
}

TEST(PlayerActionMenuState, OpeningReplacesClosingForAnotherPlayerKeepsIt) {
  PlayerActionMenuState state;
  int heard = 0;
  // The expected count of three comes from opening for Ada, opening for Bo and closing for Bo.
  // Closing with nothing open and closing for a player who is not the target tell the listeners
  // nothing.
  const auto id = state.addListener([&] { ++heard; });
  state.close();
  EXPECT_EQ(heard, 0) << "nothing to close";
  state.openFor(PlayerActionTarget{.actorId = "a", .name = "Ada"});
  // Opening over an open menu counts as one change: the target is swapped without a close being
  // announced in between.
  state.openFor(PlayerActionTarget{.actorId = "b", .name = "Bo"});
  EXPECT_EQ(state.target()->actorId, "b");
  state.closeFor("a");
  ASSERT_TRUE(state.target().has_value()) << "a menu open for another player stays";
  state.closeFor("b");
  EXPECT_EQ(state.target(), std::nullopt);
  EXPECT_EQ(heard, 3);
  // The listener refers to the local counter, which is destroyed before the state, so it is taken
  // off while both still exist.
  state.removeListener(id);
}

TEST(PlayerActionMenuView, TheBoxShowsOnlyWithAPlayerAndItsRowsAndCloseButtonAct) {
  BoundMenu m;
  // The host is not shown, so the checks ask isVisibleTo(&host): whether the box would be seen if
  // the host were.
  QWidget host;
  host.resize(800, 600);
  int clicks = 0;
  // The list in braces names the states the view listens to besides the menu's own. The callback
  // is the click signal, counted for the rows and for the close button alike.
  PlayerActionMenuView view(*m.menu, {&m.party}, [&] { ++clicks; }, &host);
  // The point is the box's top-right corner, and it is given while the box is still hidden. The
  // position has to hold until there is a player to show.
  view.placeAt(QPoint(790, 100));
  EXPECT_FALSE(view.isVisibleTo(&host)) << "no player: no space taken";
  m.openForBo();
  ASSERT_TRUE(view.isVisibleTo(&host));
  EXPECT_EQ(view.width(), PlayerActionMenuView::kWidth);
  // QRect::right() is left plus width minus one, hence the added 1 here and in the later edge
  // checks.
  EXPECT_EQ(view.geometry().right() + 1, 790) << "hung from its top-right corner";
  EXPECT_EQ(view.rows().size(), 8u);
  // A party forming shows the teleport row at once.
  (void)m.party.applyUpdated(partyOf({{"me", "Ada"}, {"b", "Bo"}}));
  // The event was applied to the state directly, so the listeners are told by hand. The view then
  // rebuilds its rows although the menu's target has not changed.
  m.party.notifyListeners();
  ASSERT_EQ(view.rows().size(), 9u);
  // The new row comes in after attack, follow and invite, and pushes the rest down by one.
  EXPECT_EQ(view.rows()[3].action, PlayerAction::teleportToPartyMember);
  const int tall = view.height();
  // A lower bound, not an exact height: the header and nine rows must fit, and padding may come on
  // top.
  EXPECT_GE(tall, PlayerActionMenuView::kHeaderHeight + 9 * PlayerActionMenuView::kRowHeight);
  // A click on "Message" runs it and closes the box.
  std::size_t message = 0;
  // The index is searched for, not written down, because the teleport row has shifted it: Message
  // was at 4 in the list of eight and is at 5 now.
  for (std::size_t i = 0; i < view.rows().size(); ++i) {
    if (view.rows()[i].action == PlayerAction::message) message = i;
  }
  // The click is in the box's own coordinates, as rowRect() gives them, and not in those of the
  // host.
  view.clickAt(view.rowRect(message).center());
  EXPECT_EQ(m.log, std::vector<std::string>{"message Bo"});
  EXPECT_EQ(clicks, 1);
  EXPECT_FALSE(view.isVisibleTo(&host));
  // The close button closes without running anything.
  m.openForBo();
  view.clickAt(view.closeRect().center());
  EXPECT_EQ(m.state.target(), std::nullopt);
  // The log still has just the entry from the first click, so the close button ran no row. The
  // click count below does rise, since closing counts as a click too.
  EXPECT_EQ(m.log, std::vector<std::string>{"message Bo"});
  EXPECT_EQ(clicks, 2);
}

// The box hangs under the players chip; in a short window it rises so that
// its last row ("Block") is still inside, and where it fits it stays put.
TEST(PlayerActionMenuView, TheBoxStaysInsideAShortWindowWithItsLastRowShown) {
  struct Case {
    int hostHeight;
    int hungAt;
    int expectedTop;  // -1: as high as it must, to end inside the window
  };
  // The same 360 pixel window comes twice: hung at 150 the box would run out at the bottom and has
  // to rise, hung at 40 it fits and must not move. The 300 pixel case also limits the box itself:
  // ending at the edge gap with its top at 0 or lower down, nine rows can take no more than 300
  // minus that gap.
  for (const Case c : {Case{720, 150, 150}, Case{360, 150, -1}, Case{360, 40, 40}, Case{300, 150, -1}}) {
    SCOPED_TRACE(c.hostHeight);
    BoundMenu m;
    QWidget host;
    host.resize(640, c.hostHeight);
    PlayerActionMenuView view(*m.menu, {&m.party}, [] {}, &host);
    // The box is placed before it has any rows, so its height is not known yet. Keeping it inside
    // the window has to be worked out again when the rows arrive.
    view.placeAt(QPoint(630, c.hungAt));
    (void)m.party.applyUpdated(partyOf({{"me", "Ada"}, {"b", "Bo"}}));
    m.openForBo();
    m.party.notifyListeners();
    // With Bo in the party the list is at its longest in this test, which is what makes the short
    // windows tight.
    ASSERT_EQ(view.rows().size(), 9u);
    const QRect box = view.geometry();
    EXPECT_EQ(box.right() + 1, 630);
    if (c.expectedTop >= 0) {
      EXPECT_EQ(box.top(), c.expectedTop);
    } else {
      EXPECT_EQ(box.bottom() + 1, c.hostHeight - PlayerActionMenuView::kEdgeGap);
    }
    // rowRect() counts from the box's corner, so the rectangle is moved by that corner before it
    // is compared with the height of the host.
    const QRectF last = view.rowRect(view.rows().size() - 1).translated(box.topLeft());
    EXPECT_LE(last.bottom(), c.hostHeight) << "the bottom row is cut off";
    // Rising to save the last row must not push the header out at the top.
    EXPECT_GE(box.top(), 0);
  }
}

TEST(FriendTeleportPrompt, AFriendsRequestShowsOverTheGameAndEachButtonAnswersIt) {
  FriendTeleportState state;
  QWidget host;
  host.resize(1280, 720);
  // The state hands the answer back and the prompt's callback collects it, so this list holds what
  // would be sent to the world.
  std::vector<sim::RespondFriendTeleportIntent> sent;
  FriendTeleportPrompt prompt(
      state,
      [&](bool accept) {
        const auto answer = accept ? state.accept("me") : state.decline("me");
        // The state returns nothing when no request is waiting. This is what keeps a second press
        // on the same button from being sent.
        if (answer) sent.push_back(*answer);
      },
      &host);
  EXPECT_FALSE(prompt.isVisibleTo(&host)) << "no request: nothing shows";
  // A request for someone else changes nothing.
  (void)state.applyRequested({.fromActorId = "b", .fromName = "Bo", .toActorId = "c", .expiresInSeconds = 30}, false);
  // This wait is expected to run its full 600 ms: the prompt looks at the state on its own, so a
  // check made at once would prove nothing.
  EXPECT_FALSE(testsupport::waitFor([&] { return prompt.isVisibleTo(&host); }, 600));
  // One for the hero shows by itself, with the friend's name.
  (void)state.applyRequested({.fromActorId = "b", .fromName = "Bo", .toActorId = "me", .expiresInSeconds = 30}, true);
  // No refresh() is called here, so the prompt has to notice the request by itself. The later
  // requests call refresh() to save the wait.
  ASSERT_TRUE(testsupport::waitFor([&] { return prompt.isVisibleTo(&host); }, 5000));
  EXPECT_EQ(prompt.text()->text().toStdString(), "Bo wants to teleport to you. Let them come?");
  EXPECT_EQ(prompt.geometry(), host.rect()) << "a veil over the whole game";
  EXPECT_EQ(prompt.titleLabel()->text().toStdString(), "Teleport request");
  EXPECT_FALSE(prompt.noteLabel()->isVisibleTo(&prompt)) << "no small print";
  EXPECT_EQ(prompt.acceptButton()->text().toStdString(), "Accept");
  EXPECT_LE(prompt.card()->width(), TeleportPromptCard::kMaxCardWidth);
  // Two pixels of slack for halving odd widths in whole numbers.
  EXPECT_NEAR(prompt.card()->geometry().center().x(), host.width() / 2, 2) << "in the middle";
  prompt.acceptButton()->click();
  ASSERT_EQ(sent.size(), 1u);
  // The fields are the one who answers, the one who asked, and the answer.
  EXPECT_EQ(sent[0], (sim::RespondFriendTeleportIntent{"me", "b", true}));
  EXPECT_FALSE(prompt.isVisibleTo(&host)) << "answered: gone at once";
  // Declined, the next request is answered no.
  (void)state.applyRequested({.fromActorId = "c", .fromName = "Cy", .toActorId = "me", .expiresInSeconds = 30}, true);
  // The prompt is the same widget that was just answered and hidden, so this also checks that it
  // can come back with another name.
  prompt.refresh();
  ASSERT_TRUE(prompt.isVisibleTo(&host));
  prompt.declineButton()->click();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1], (sim::RespondFriendTeleportIntent{"me", "c", false}));
  // A name of spaces alone still names someone; a second press sends nothing more.
  (void)state.applyRequested({.fromActorId = "d", .fromName = "   ", .toActorId = "me", .expiresInSeconds = 0}, true);
  // The request carries an expiry of 0 seconds and the card must still open for it.
  prompt.refresh();
  EXPECT_EQ(prompt.text()->text().toStdString(), "Your friend wants to teleport to you. Let them come?");
  prompt.acceptButton()->click();
  // The first press used up the request, so this one finds nothing to answer. The count stays at
  // three.
  prompt.acceptButton()->click();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[2], (sim::RespondFriendTeleportIntent{"me", "d", true}));
  // A request that runs out closes the card without an answer.
  (void)state.applyRequested({.fromActorId = "b", .fromName = "Bo", .toActorId = "me", .expiresInSeconds = 5}, true);
  prompt.refresh();
  ASSERT_TRUE(prompt.isVisibleTo(&host));
  // Six seconds pass against an expiry of five. The state drops the request here, and the prompt
  // then hides when it next looks, hence the wait.
  state.update(6.0);
  EXPECT_TRUE(testsupport::waitFor([&] { return !prompt.isVisibleTo(&host); }, 5000));
  EXPECT_EQ(sent.size(), 3u);
}

// A party member's summons asks on the same card: the activity's name as
// the title and in the question, the small print, "Teleport" or "Decline";
// while it shows, a click anywhere on the game lands on the veil.
TEST(ActivitySummonPrompt, ASummonsAsksOverTheWholeGameAndEachButtonAnswersIt) {
  ActivitySummonState state;
  std::vector<sim::RespondActivitySummonIntent> sent;
  // Here the state sends the answer through its own submit hook. The prompt's callback just calls
  // accept or decline and drops the result, unlike the friend prompt above.
  state.setSubmit([&](const sim::RespondActivitySummonIntent& i) { sent.push_back(i); });
  QWidget host;
  host.resize(1280, 720);
  // A stand for the game's widget, as large as the host and created before the prompt. Qt stacks
  // later siblings on top, so the prompt lies over it.
  QWidget world(&host);
  world.resize(host.size());
  ActivitySummonPrompt prompt(
      state, [&](bool accept) { accept ? (void)state.accept("me") : (void)state.decline("me"); }, &host);
  // Set once the prompt exists, since the hook refers to it. Each change of the state refreshes
  // the card at once, which is why this test needs no waiting.
  state.changed = [&] { prompt.refresh(); };
  host.show();
  EXPECT_FALSE(prompt.isVisibleTo(&host)) << "nothing pending: nothing shows";
  (void)state.applyOffered({.fromActorId = "b", .fromName = "Bo", .toActorId = "me", .classId = "arena",
                            .activityTitle = "Arena", .instanceId = "i1", .expiresInSeconds = 30},
                           true);
  ASSERT_TRUE(prompt.isVisibleTo(&host));
  EXPECT_EQ(prompt.titleLabel()->text().toStdString(), "Arena");
  EXPECT_EQ(prompt.text()->text().toStdString(), "Bo started Arena. Teleport to join them?");
  EXPECT_TRUE(prompt.noteLabel()->text().startsWith(QStringLiteral("Joining does not start your own activity cooldown.")));
  // The countdown stands in the small print from the first moment, after the sentence about the
  // cooldown.
  EXPECT_TRUE(prompt.noteLabel()->text().contains(QStringLiteral("30 s left"))) << prompt.noteLabel()->text().toStdString();
  EXPECT_EQ(prompt.joinButton()->text().toStdString(), "Teleport");
  EXPECT_EQ(prompt.geometry(), host.rect());
  // Beside the card a click meets the veil, not the world under it.
  EXPECT_EQ(host.childAt(QPoint(20, 20)), &prompt);
  EXPECT_NE(host.childAt(QPoint(20, 20)), &world);
  prompt.joinButton()->click();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], (sim::RespondActivitySummonIntent{"me", true}));
  EXPECT_FALSE(prompt.isVisibleTo(&host)) << "answered: gone at once";
  // Declined, the next one is answered no; one that runs out goes unanswered.
  (void)state.applyOffered({.fromActorId = "b", .fromName = "Bo", .toActorId = "me", .classId = "arena",
                            .activityTitle = "Arena", .instanceId = "i2", .expiresInSeconds = 30},
                           true);
  prompt.declineButton()->click();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_FALSE(sent[1].accept);
  (void)state.applyOffered({.fromActorId = "b", .fromName = "Bo", .toActorId = "me", .classId = "arena",
                            .activityTitle = "Arena", .instanceId = "i3", .expiresInSeconds = 2},
                           true);
  ASSERT_TRUE(prompt.isVisibleTo(&host));
  // Three seconds against an expiry of two. Running out hides the card through the changed hook
  // and sends no answer, so the count below stays at two.
  state.update(3.0);
  EXPECT_FALSE(prompt.isVisibleTo(&host));
  EXPECT_EQ(sent.size(), 2u);
}

TEST(ArenaMatchMemory, AWorldHeldHereKeepsItsTimeAServersStartTakesItsOwnAndAClearForgets) {
  // Fixed times five minutes apart, so that keeping the old one and taking the new one cannot give
  // the same result.
  const sim::Timestamp written{std::chrono::microseconds(1'700'000'000'000'000)};
  const sim::Timestamp now = written + std::chrono::minutes(5);
  struct Case {
    const char* name;
    std::optional<sim::Timestamp> before;
    bool holdsWorld;
    sim::Timestamp after;
  };
  // The old time survives in just one case: the world is held here and has already written one. A
  // server's world takes the start's time even over an older value, since what is stored on this
  // side is a copy.
  const Case cases[] = {
      {"the world here wrote it", written, true, written},
      {"the world here wrote none", std::nullopt, true, now},
      {"a server's world, an old time in the copy", written, false, now},
      {"a server's world, none", std::nullopt, false, now},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<sim::Timestamp> last = c.before;
    // The time is changed in place, through the optional passed in. The second call then clears it
    // in each case, whichever way it was set.
    rememberArenaMatchStart(last, c.holdsWorld, now);
    EXPECT_EQ(last, c.after);
    forgetArenaMatch(last);
    EXPECT_EQ(last, std::nullopt);
  }
}

// These tests run the real world root over a solo world, with nothing recorded or faked between a
// press and the simulation. Several of the states they touch are shared by the whole process, so a
// test has to leave them closed or reset for the next one.
class PlayerActionPlay : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::installQtEngineServices(dataFolder());
    solo = std::make_shared<SoloWorld>(dataFolder());
    // The hero enters the world before the root is built on it, and the two frames below let the
    // root draw what is there before a test begins.
    solo->enter(sim::kCityFloorId, 100, 100);
    root = std::make_unique<GameWorldRoot>(solo, WorldRootHooks{});
    frames(2);
  }
  // The menu state is shared across tests and holds callbacks that come from this root. It is
  // closed here because TearDown runs before the fixture's members are destroyed.
  void TearDown() override { playerActionMenuState().close(); }
  void frames(int n) {
    // Steps of a twentieth of a second, so frames(20) is one second of play.
    for (int i = 0; i < n; ++i) root->update(1.0 / 20);
  }
  // The hero as the simulation holds it, with its position and flags. The drawn figure that has a
  // target is a different object, root->population().hero().
  sim::HeadlessActor& hero() { return *solo->world().actorState(kLocalActorId); }
  // Brin is put 32 pixels east, which is two tiles, on the hero's own row. The reference points at
  // the actor inside the world and must not be used once that actor is removed.
  sim::HeadlessActor& brinBeside() {
    sim::HeadlessActorArgs args;
    args.name = "Brin";
    return solo->world().addActor(sim::HeadlessActor("brin", hero().floorId, hero().x + 32.0, hero().y, std::move(args)));
  }

  // Declared before the root, so the root is destroyed first while the world it runs on is still
  // held.
  std::shared_ptr<SoloWorld> solo;
  std::unique_ptr<GameWorldRoot> root;
};

TEST_F(PlayerActionPlay, APressOnAnotherPlayerOpensItsMenuWhoseRowsReachTheWorld) {
  sim::HeadlessActor& brin = brinBeside();
  frames(3);
  // An actor's position is the top-left corner of its tile, and 8 pixels in each direction lead to
  // the middle.
  const engine::Vector2 onBrin(brin.x + 8, brin.y + 8);
  // From Brin's middle, 96 pixels west is six tiles, which is four tiles beyond the hero on the
  // other side.
  EXPECT_FALSE(root->openPlayerActionMenuAt(onBrin + engine::Vector2(-96, 0))) << "bare ground";
  EXPECT_FALSE(root->openPlayerActionMenuAt(engine::Vector2(hero().x + 8, hero().y + 8))) << "the hero itself";
  EXPECT_FALSE(root->openPlayerActionMenuAt(onBrin + engine::Vector2(0, -2 * kTilePixels))) << "over Brin's head";
  EXPECT_EQ(playerActionMenuState().target(), std::nullopt);
  // The figure stands up into the tile above its feet: its head is Brin too.
  ASSERT_TRUE(root->openPlayerActionMenuAt(onBrin + engine::Vector2(0, -kTilePixels + 2)));
  EXPECT_EQ(playerActionMenuState().target()->actorId, "brin");
  playerActionMenuState().close();
  ASSERT_TRUE(root->openPlayerActionMenuAt(onBrin));
  ASSERT_TRUE(playerActionMenuState().target().has_value());
  EXPECT_EQ(playerActionMenuState().target()->actorId, "brin");
  EXPECT_EQ(playerActionMenuState().target()->name, "Brin");
  EXPECT_FALSE(playerActionMenuState().target()->isMoving());

  // "Invite to party" asks the world, and Brin holds the invitation.
  PlayerActionMenu menu(playerActionMenuState(), PlayerActionPorts{.party = &partyState(),
                                                                   .inspect = &playerInspectState()});
  menu.run(PlayerAction::inviteToParty);
  frames(1);
  EXPECT_EQ(playerActionMenuState().target(), std::nullopt);
  // Brin accepts from its side; the hero's menu then offers the teleport.
  (void)root->bridge().submitAndApply(sim::AcceptPartyInviteIntent{"brin"});
  frames(2);
  ASSERT_TRUE(partyState().contains("brin")) << "the invitation reached the world";
  // Each run closes the menu, so it is opened again by a press before the next row is tried.
  ASSERT_TRUE(root->openPlayerActionMenuAt(onBrin));
  bool teleport = false;
  for (const PlayerActionRow& r : menu.rows()) teleport = teleport || r.action == PlayerAction::teleportToPartyMember;
  EXPECT_TRUE(teleport);
  // "Inspect" fills the inspection with Brin's gear as the world answers.
  menu.run(PlayerAction::inspect);
  frames(1);
  // The inspection fills when the world's answer is applied, which takes the frame above.
  ASSERT_TRUE(playerInspectState().equipment().has_value());
  EXPECT_EQ(playerInspectState().targetName(), std::optional<std::string>("Brin"));
  // The inspection is shared across tests too, so it is not left open.
  playerInspectState().close();
  // "Follow" makes the hero follow Brin.
  ASSERT_TRUE(root->openPlayerActionMenuAt(onBrin));
  menu.run(PlayerAction::follow);
  ASSERT_NE(root->population().hero().followPeer(), nullptr);
  EXPECT_EQ(root->population().hero().followPeer()->peerId(), "brin");
  // Let go at once, so that the hero does not set off after Brin during the rest of the test.
  root->population().hero().clearFollowPeer();
  // A party member is never fought: "Attack" says so and targets nothing.
  ASSERT_TRUE(root->openPlayerActionMenuAt(onBrin));
  menu.run(PlayerAction::attack);
  EXPECT_EQ(root->population().hero().target(), nullptr);
}

// Cato stands on the tile below Brin, his head over Brin's feet. A short
// press there is a press on a player: it picks the player under it as the
// target (whom the hero then fights), a second press lets it go, and
// without PvP it picks nobody; the hero is never walked onto the tile.
TEST_F(PlayerActionPlay, APressOnOverlappingPlayersPicksOneAndNeverWalksThere) {
  sim::HeadlessActor& brin = brinBeside();
  sim::HeadlessActorArgs args;
  args.name = "Cato";
  solo->world().addActor(sim::HeadlessActor("cato", brin.floorId, brin.x, brin.y + kTilePixels, std::move(args)));
  frames(3);
  // This local hides the fixture's hero(). Below, plain hero is the drawn character with its
  // target, and this->hero() is the simulation's actor with its tile and PvP flag.
  Character& hero = root->population().hero();
  // Low on Brin's tile, where Cato's head is drawn too: Brin's centre is nearer.
  const engine::Vector2 overlap(brin.x + 8, brin.y + 13);
  // Twelve pixels down inside Cato's own tile, where no part of Brin is picked.
  const engine::Vector2 catoFeet(brin.x + 8, brin.y + kTilePixels + 12);
  // These pointers are kept and compared with target() further down. The checks before the first
  // press make sure that the two points pick two different players.
  const Creature* brinDrawn = hero.otherPlayerAt(overlap);
  ASSERT_NE(brinDrawn, nullptr);
  ASSERT_EQ(brinDrawn->peerId(), "brin");
  const Creature* catoDrawn = hero.otherPlayerAt(catoFeet);
  ASSERT_NE(catoDrawn, nullptr);
  ASSERT_EQ(catoDrawn->peerId(), "cato");

  // Without PvP a press on a player picks nobody, and walks nowhere.
  const std::int64_t tileX = this->hero().tileX();
  const std::int64_t tileY = this->hero().tileY();
  // Twenty frames give the hero a full second to take a step, so a walk wrongly begun by the press
  // would show as a changed tile.
  const auto stayed = [&] {
    frames(20);
    return this->hero().tileX() == tileX && this->hero().tileY() == tileY;
  };
  root->tapWorld(overlap);
  EXPECT_EQ(hero.target(), nullptr);
  EXPECT_TRUE(stayed()) << "the hero walked to " << this->hero().tileX() << ", " << this->hero().tileY();
  root->tapWorld(catoFeet);
  EXPECT_EQ(hero.target(), nullptr);
  EXPECT_TRUE(stayed()) << "the hero walked to " << this->hero().tileX() << ", " << this->hero().tileY();

  // With PvP on, the press picks the player under it; a press on Cato's
  // feet turns the target to him; a second lets him go.
  this->hero().pvpEnabled = true;
  root->tapWorld(overlap);
  // The target is the same drawn creature that otherPlayerAt() found, compared by address and not
  // by id.
  EXPECT_EQ(hero.target(), brinDrawn);
  root->tapWorld(catoFeet);
  EXPECT_EQ(hero.target(), catoDrawn);
  root->tapWorld(catoFeet);
  EXPECT_EQ(hero.target(), nullptr);
  frames(3);
  // Pixels are divided by the tile size to get Brin's tile. The hero may now move to fight, so the
  // check is just that it did not end up on that tile.
  EXPECT_NE(std::make_pair(this->hero().tileX(), this->hero().tileY()),
            std::make_pair(static_cast<std::int64_t>(brin.x / kTilePixels), static_cast<std::int64_t>(brin.y / kTilePixels)));
}

TEST_F(PlayerActionPlay, TheMenuGoesWithThePlayerItWasOpenedFor) {
  sim::HeadlessActor& brin = brinBeside();
  frames(3);
  ASSERT_TRUE(root->openPlayerActionMenuAt(engine::Vector2(brin.x + 8, brin.y + 8)));
  frames(2);
  ASSERT_TRUE(playerActionMenuState().target().has_value()) << "the menu stays while Brin stands there";
  // From here on the brin reference points at an actor that is gone. The menu closes during the
  // next frames, not inside this call.
  solo->world().removeActor("brin");
  frames(2);
  EXPECT_EQ(playerActionMenuState().target(), std::nullopt);
}

TEST_F(PlayerActionPlay, AnInvitationItsRefusalAndACancelledTradeAreEachSaidOnceInTheChat) {
  // Counts lines with exactly this text, so a line said twice fails as surely as one that is
  // missing.
  const auto said = [this](const std::string& text) {
    std::size_t n = 0;
    for (const auto& line : root->hudState().chat.lines()) n += line.text == text ? 1 : 0;
    return n;
  };
  // The events are handed straight to the bridge as if the world had sent them. Brin does not have
  // to stand in this world for that.
  root->bridge().applyEvents({sim::SimEvent(sim::PartyInviteReceivedEvent{
      .fromActorId = "brin", .fromName = "Brin", .toActorId = kLocalActorId, .toName = "Ada"})});
  EXPECT_EQ(said("Brin invited you to a party."), 1u);
  EXPECT_TRUE(partyState().pendingInvite().has_value()) << "the party state still takes the invitation";
  // The direction is turned round: here the hero is the one who invited and Brin the one who
  // declined, so the line names the receiver.
  root->bridge().applyEvents({sim::SimEvent(sim::PartyInviteDeclinedEvent{
      .fromActorId = kLocalActorId, .toActorId = "brin", .toName = "Brin"})});
  EXPECT_EQ(said("Brin declined your party invite."), 1u);
  root->bridge().applyEvents({sim::SimEvent(sim::TradeInviteReceivedEvent{
      .fromActorId = "brin", .fromName = "Brin", .toActorId = kLocalActorId, .toName = "Ada"})});
  root->bridge().applyEvents(
      {sim::SimEvent(sim::TradeCancelledEvent{.actorId = kLocalActorId, .reason = "cancelled", .tradeId = std::nullopt})});
  EXPECT_EQ(said("Trade cancelled."), 1u);
  // The invitation was received but not answered, and the party state is shared, so it is cleared
  // for the next test.
  partyState().reset();
}

TEST_F(PlayerActionPlay, AnArenaStartIsRememberedOnTheHeroForItsSave) {
  sim::ArenaMatchStartedEvent start;
  start.actorId = kLocalActorId;
  // The start names the floor and tile where the hero already stands, so the event does not take
  // it anywhere.
  start.floorId = hero().floorId;
  start.playerTileX = hero().tileX();
  start.playerTileY = hero().tileY();
  start.durationSeconds = 100;
  // Emptied first, so that the time found afterwards can have come from this start alone.
  hero().arenaLastMatchAt.reset();
  root->bridge().applyEvents({sim::SimEvent(start)});
  ASSERT_TRUE(hero().arenaLastMatchAt.has_value()) << "a world that wrote no time takes the start's own";
  // Two hours earlier than the time just taken. If the second start overwrote it, the difference
  // would be plain.
  const sim::Timestamp written = *hero().arenaLastMatchAt - std::chrono::hours(2);
  hero().arenaLastMatchAt = written;
  root->bridge().applyEvents({sim::SimEvent(start)});
  EXPECT_EQ(hero().arenaLastMatchAt, written) << "the world held here keeps the time it wrote";
  sim::ArenaCooldownClearedEvent cleared;
  cleared.actorId = kLocalActorId;
  root->bridge().applyEvents({sim::SimEvent(cleared)});
  EXPECT_EQ(hero().arenaLastMatchAt, std::nullopt);
  // The start events also set the arena clock going, and that clock is shared by all the tests.
  arenaTimerState().clear();
}

// The match's clock stands while the hero is on the arena's floor; a hero
// taken anywhere else is out of the match, even when its end was never heard.
TEST_F(PlayerActionPlay, TheArenaClockGoesWhenTheHeroIsTakenOffTheArenaFloor) {
  sim::ArenaMatchStartedEvent start;
  start.actorId = kLocalActorId;
  start.floorId = sim::ArenaConstants::kArenaFloorId;
  start.playerTileX = 77;
  start.playerTileY = 97;
  start.durationSeconds = 100;
  // Changing floors takes an unknown number of frames, so up to 200 are run, ten seconds of play,
  // until the root reports the new floor. Ten more let it settle. The ASSERT after each call
  // catches a journey that did not arrive.
  const auto travel = [&](std::int64_t floor, std::int64_t x, std::int64_t y) {
    root->bridge().applyEvents({sim::SimEvent(
        sim::TravelEvent{.actorId = kLocalActorId, .floorId = floor, .toX = x, .toY = y})});
    for (int i = 0; i < 200 && root->floorId() != floor; ++i) frames(1);
    frames(10);
  };
  travel(sim::ArenaConstants::kArenaFloorId, 77, 97);
  ASSERT_EQ(root->floorId(), sim::ArenaConstants::kArenaFloorId);
  // Sent after the arrival: the clock is dropped when the hero is off the arena's floor, so a
  // start heard in the city would not last.
  root->bridge().applyEvents({sim::SimEvent(start)});
  ASSERT_TRUE(arenaTimerState().running());
  frames(5);
  EXPECT_TRUE(arenaTimerState().running()) << "on the arena's floor the match goes on";
  travel(sim::ArenaConstants::kCityFloorId, 101, 107);
  ASSERT_EQ(root->floorId(), sim::ArenaConstants::kCityFloorId);
  // No end of match was sent, so it is the change of floor alone that took the clock away.
  EXPECT_FALSE(arenaTimerState().remainingSeconds().has_value()) << "no clock over the city";
}

}  // namespace
}  // namespace quill::client

// The tests build widgets, and Qt needs a QApplication before the first of them. It is created
// ahead of the test run and outlives it, since the tests finish before main returns.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
