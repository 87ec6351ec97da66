// Parties through the world simulation: invitations, joining, leaving,
// kicking, the lead, the member limit, detaching, and the chat commands.
#include <gtest/gtest.h>

#include "party/party_fixture.h"
#include "sim/party/party_authority.h"
#include "sim/protocol/messages_combat.h"
#include "sim/protocol/messages_status.h"

namespace quill::sim::testing {
namespace {

// Keeps the ids in the order of the event. The tests compare that order, since it decides who
// leads next.
std::vector<std::string> memberIds(const PartyUpdatedEvent& e) {
  std::vector<std::string> ids;
  for (const PartyMemberView& m : e.members) ids.push_back(m.actorId);
  return ids;
}

TEST(PartyRules, AnAcceptedInviteFormsTheFirstPartyWithTheInviterAsLeader) {
  PartyWorld w;
  w.player("a", 2, 2, 1, "  Ann ");
  w.player("b", 3, 2, 1, "Bo");
  // No id is given, so the name alone finds the player, and case does not matter: "BO" reaches Bo.
  const auto invited = eventsOf<PartyInviteReceivedEvent>(w.submit(InvitePartyIntent{"a", std::nullopt, "BO"}));
  ASSERT_EQ(invited.size(), 1u);
  // The inviter's name arrives without the blanks it was registered with.
  EXPECT_EQ(invited[0], (PartyInviteReceivedEvent{"a", "Ann", "b", "Bo"}));
  const auto joined = eventsOf<PartyUpdatedEvent>(w.submit(AcceptPartyInviteIntent{"b"}));
  ASSERT_EQ(joined.size(), 1u);
  EXPECT_EQ(joined[0].partyId, "party-1");
  EXPECT_EQ(joined[0].leaderActorId, "a");
  EXPECT_EQ(joined[0].reason, "joined");
  EXPECT_EQ(joined[0].members, (std::vector<PartyMemberView>{{"a", "Ann"}, {"b", "Bo"}}));
  // The world asks the same authority who belongs together.
  EXPECT_EQ(w.t.world->ports().partyMemberIdsFor(*w.t.world, "b"), (std::vector<std::string>{"a", "b"}));
  // Someone without a party, even an id that is not in the world, is answered as a group of one,
  // so callers need no special case for an empty list.
  EXPECT_EQ(w.t.world->ports().partyMemberIdsFor(*w.t.world, "zed"), (std::vector<std::string>{"zed"}));
}

TEST(PartyRules, PartyNumbersAreNeverReused) {
  PartyWorld w;
  for (const char* id : {"a", "b", "c", "d"}) w.player(id, 2, 2);
  w.join("a", "b");
  const auto gone = eventsOf<PartyUpdatedEvent>(w.submit(LeavePartyIntent{"b"}));
  ASSERT_EQ(gone.size(), 1u);
  // A party of one does not exist: when one of two leaves, the other is released too. The event
  // keeps the old party id but has no leader and no members.
  EXPECT_EQ(gone[0].reason, "disbanded");
  EXPECT_EQ(gone[0].partyId, "party-1");
  EXPECT_TRUE(gone[0].members.empty());
  EXPECT_EQ(gone[0].leaderActorId, "");
  (void)w.submit(InvitePartyIntent{"c", "d", std::nullopt});
  const auto second = eventsOf<PartyUpdatedEvent>(w.submit(AcceptPartyInviteIntent{"d"}));
  ASSERT_EQ(second.size(), 1u);
  // The number moves on although no party is left by then.
  EXPECT_EQ(second[0].partyId, "party-2");
}

TEST(PartyRules, RefusalsCarryTheirReasons) {
  PartyWorld w;
  for (const char* id : {"a", "b", "c"}) w.player(id, 2, 2);
  // a leads b, and c stands alone; the rows below rest on this arrangement.
  w.join("a", "b");
  struct Case {
    const char* name;
    SimIntent intent;
    const char* reason;
  };
  // The rows run one after another in the same world, so each refusal must leave the parties as
  // they were, or the rows after it would meet a different state. Oneself counts as an unknown
  // player, whether named by id or by name in another case.
  const std::vector<Case> cases = {
      {"invite nobody", SimIntent(InvitePartyIntent{"c", std::nullopt, "nobody"}), "unknown_player"},
      {"invite oneself by id", SimIntent(InvitePartyIntent{"c", "c", std::nullopt}), "unknown_player"},
      {"invite oneself by name", SimIntent(InvitePartyIntent{"c", std::nullopt, "C"}), "unknown_player"},
      {"invite a member", SimIntent(InvitePartyIntent{"c", "a", std::nullopt}), "already_in_party"},
      {"invite one's own member", SimIntent(InvitePartyIntent{"a", "b", std::nullopt}), "already_in_party"},
      {"accept nothing", SimIntent(AcceptPartyInviteIntent{"c"}), "no_invite"},
      {"decline nothing", SimIntent(DeclinePartyInviteIntent{"c"}), "no_invite"},
      {"leave no party", SimIntent(LeavePartyIntent{"c"}), "not_in_party"},
      {"kick from no party", SimIntent(KickPartyMemberIntent{"c", "a", std::nullopt}), "not_in_party"},
      {"kick as a member", SimIntent(KickPartyMemberIntent{"b", "a", std::nullopt}), "not_leader"},
      {"kick a stranger", SimIntent(KickPartyMemberIntent{"a", "c", std::nullopt}), "unknown_player"},
      {"kick oneself", SimIntent(KickPartyMemberIntent{"a", std::nullopt, "a"}), "unknown_player"},
  };
  for (const Case& c : cases) {
    const auto events = w.submit(c.intent);
    EXPECT_EQ(rejection(events), c.reason) << c.name;
    // The refusal is addressed to the one who asked, not to the player the request was about.
    EXPECT_EQ(eventsOf<PartyActionRejectedEvent>(events).front().actorId, c.intent.actorId()) << c.name;
  }
  // Nothing changed: a and b are still together, c alone.
  EXPECT_EQ(w.sim->party().memberIdsFor("b"), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(w.sim->party().partyFor("c"), nullptr);
  // An actor not in the world gets no answer at all.
  EXPECT_TRUE(w.submit(InvitePartyIntent{"ghost", "c", std::nullopt}).empty());
  EXPECT_TRUE(w.submit(AcceptPartyInviteIntent{"ghost"}).empty());
}

TEST(PartyRules, AFifthMemberFillsThePartyAndLateAcceptsAreRefusedAndConsumed) {
  PartyWorld w;
  for (const char* id : {"a", "b", "c", "d", "e", "f"}) w.player(id, 2, 2);
  w.join("a", "b");
  w.join("a", "c");
  // An invitation sent while the party had four members...
  w.join("b", "d");
  (void)w.submit(InvitePartyIntent{"a", "f", std::nullopt});
  // ...and a fifth member joins before it is accepted.
  w.join("c", "e");
  // The order is that of joining, whoever sent the invitation: b and c also invited, and the
  // newcomers still go to the end.
  EXPECT_EQ(w.sim->party().memberIdsFor("a"), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
  // The limit is checked again on acceptance, since the party had room when the invitation was
  // sent. The failed attempt uses the invitation up, so the same request right after finds none.
  EXPECT_EQ(rejection(w.submit(AcceptPartyInviteIntent{"f"})), "party_full");
  EXPECT_EQ(rejection(w.submit(AcceptPartyInviteIntent{"f"})), "no_invite");
  // With the party full, a new invitation is refused when it is sent, and d gets that answer
  // without being the leader.
  EXPECT_EQ(rejection(w.submit(InvitePartyIntent{"d", "f", std::nullopt})), "party_full");
}

TEST(PartyRules, ANewerInviteReplacesTheOlderAndAMemberMayInvite) {
  PartyWorld w;
  for (const char* id : {"a", "b", "c", "x"}) w.player(id, 2, 2);
  w.join("a", "c");
  // A member who does not lead invites: the newcomer joins under the leader.
  (void)w.submit(InvitePartyIntent{"x", "b", std::nullopt});
  (void)w.submit(InvitePartyIntent{"c", "b", std::nullopt});
  const auto joined = eventsOf<PartyUpdatedEvent>(w.submit(AcceptPartyInviteIntent{"b"}));
  ASSERT_EQ(joined.size(), 1u);
  EXPECT_EQ(joined[0].leaderActorId, "a");
  // b holds one invitation at a time, so c's has taken the place of x's. b goes to the end of c's
  // party, and x is left without one.
  EXPECT_EQ(memberIds(joined[0]), (std::vector<std::string>{"a", "c", "b"}));
  EXPECT_EQ(w.sim->party().partyFor("x"), nullptr);
}

TEST(PartyRules, AnInviteFromADepartedPlayerHasExpired) {
  PartyWorld w;
  w.player("a", 2, 2);
  w.player("b", 3, 2);
  (void)w.submit(InvitePartyIntent{"a", "b", std::nullopt});
  // Takes a out of the world without detaching it from the party side, so its invitation stays
  // pending until b answers it.
  w.t.world->removeActor("a");
  // Only the acceptance finds out that the inviter is gone. That uses the invitation up, hence the
  // other reason on the second try.
  EXPECT_EQ(rejection(w.submit(AcceptPartyInviteIntent{"b"})), "invite_expired");
  EXPECT_EQ(rejection(w.submit(AcceptPartyInviteIntent{"b"})), "no_invite");
}

TEST(PartyRules, TheEarliestJoinerLeadsWhenTheLeaderLeaves) {
  PartyWorld w;
  for (const char* id : {"a", "b", "c"}) w.player(id, 2, 2);
  w.join("a", "b");
  w.join("a", "c");
  const auto left = eventsOf<PartyUpdatedEvent>(w.submit(LeavePartyIntent{"a"}));
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].reason, "left");
  // b joined before c and so inherits the lead; the rest keep their order.
  EXPECT_EQ(left[0].leaderActorId, "b");
  EXPECT_EQ(memberIds(left[0]), (std::vector<std::string>{"b", "c"}));
  // The new leader kicks the last other member: the party is gone.
  const auto kicked = eventsOf<PartyUpdatedEvent>(w.submit(KickPartyMemberIntent{"b", std::nullopt, "C"}));
  ASSERT_EQ(kicked.size(), 1u);
  // A kick that leaves one member is reported as the end of the party, not as a kick.
  EXPECT_EQ(kicked[0].reason, "disbanded");
  EXPECT_EQ(w.sim->party().partyFor("b"), nullptr);
  EXPECT_EQ(w.sim->party().partyFor("c"), nullptr);
}

TEST(PartyRules, ADissolvedPartyDropsTheInvitationsItsMembersSent) {
  PartyWorld w;
  for (const char* id : {"a", "b", "c"}) w.player(id, 2, 2);
  w.join("a", "b");
  (void)w.submit(InvitePartyIntent{"b", "c", std::nullopt});
  (void)w.submit(LeavePartyIntent{"a"});
  // When a left, the party of two dissolved and b's invitation went with it. b is still in the
  // world, so without that clean-up c could accept it and form a new party.
  EXPECT_EQ(rejection(w.submit(AcceptPartyInviteIntent{"c"})), "no_invite");
}

TEST(PartyRules, DeclineAndStateAndDetach) {
  PartyWorld w;
  for (const char* id : {"a", "b", "c"}) w.player(id, 2, 2, 1, std::string("N") + id);
  (void)w.submit(InvitePartyIntent{"a", "c", std::nullopt});
  const auto declined = eventsOf<PartyInviteDeclinedEvent>(w.submit(DeclinePartyInviteIntent{"c"}));
  ASSERT_EQ(declined.size(), 1u);
  EXPECT_EQ(declined[0], (PartyInviteDeclinedEvent{"a", "c", "Nc"}));
  const auto none = eventsOf<PartyUpdatedEvent>(w.submit(RequestPartyStateIntent{"a"}));
  ASSERT_EQ(none.size(), 1u);
  // A request outside any party is still answered, with empty ids and no members, so the asker can
  // tell that it has none.
  EXPECT_EQ(none[0], (PartyUpdatedEvent{"", "", {}, "sync"}));
  w.join("a", "b");
  const auto sync = eventsOf<PartyUpdatedEvent>(w.submit(RequestPartyStateIntent{"b"}));
  ASSERT_EQ(sync.size(), 1u);
  EXPECT_EQ(sync[0].reason, "sync");
  EXPECT_EQ(memberIds(sync[0]), (std::vector<std::string>{"a", "b"}));
  // b's connection goes while an invitation to c is pending from it.
  (void)w.submit(InvitePartyIntent{"b", "c", std::nullopt});
  const auto detached = eventsOf<PartyUpdatedEvent>(w.sim->detachActorFromParty("b"));
  ASSERT_EQ(detached.size(), 1u);
  EXPECT_EQ(detached[0].reason, "disbanded");
  // Detaching drops the pending invitation at once, so c hears "no_invite" and not the
  // "invite_expired" of a player simply removed from the world.
  EXPECT_EQ(rejection(w.submit(AcceptPartyInviteIntent{"c"})), "no_invite");
  // Detaching someone without a party produces no events.
  EXPECT_TRUE(w.sim->detachActorFromParty("c").empty());
}

TEST(PartyRules, NearbyMembersShareAFloorWithinFiveTiles) {
  PartyWorld w;
  w.player("a", 10, 10);
  w.player("b", 15, 5);
  w.player("c", 16, 10);
  w.player("d", 10, 10, 2);
  w.join("a", "b");
  w.join("a", "c");
  w.join("a", "d");
  // The distance is the larger of the two differences: b is 5 off both ways and counts, c is 6 off
  // in x and does not. d shares the tile but not the floor. a itself is not listed.
  EXPECT_EQ(w.sim->party().nearbyMembersOf("a", *w.t.world), (std::vector<std::string>{"b"}));
  EXPECT_TRUE(w.sim->party().nearbyMembersOf("zed", *w.t.world).empty());
}

TEST(PartyExperience, EvenSplitTable) {
  struct Case {
    std::int64_t total;
    std::vector<std::string> recipients;
    std::vector<std::pair<std::string, std::int64_t>> expected;
  };
  // The remainder goes out one by one from the front: 10 among three is 3 each with 1 over, so 4,
  // 3, 3. With 2 among three the base is 0, and the third is left out instead of being listed with
  // 0. A total of 0 or less, or no recipients, gives an empty result.
  const std::vector<Case> cases = {
      {10, {"k", "m", "n"}, {{"k", 4}, {"m", 3}, {"n", 3}}},
      {2, {"k", "m", "n"}, {{"k", 1}, {"m", 1}}},
      {0, {"k"}, {}},
      {-5, {"k"}, {}},
      {7, {}, {}},
      {9, {"a", "b", "c"}, {{"a", 3}, {"b", 3}, {"c", 3}}},
  };
  for (const Case& c : cases) {
    const ExperienceShares shares = PartyRules::splitExperienceEvenly(c.total, c.recipients);
    // Copied to a list so that the order of the shares is compared along with the amounts.
    std::vector<std::pair<std::string, std::int64_t>> got(shares.begin(), shares.end());
    EXPECT_EQ(got, c.expected) << c.total;
  }
}

TEST(PartyExperience, APartysPoolGoesToContributorsAndTheMembersNearThem) {
  PartyWorld w;
  w.player("k", 10, 10);
  w.player("m", 20, 10);
  w.player("n", 25, 10);
  w.player("p", 31, 18);
  w.player("q", 3, 3, 2);
  w.player("solo", 5, 5);
  w.join("k", "m");
  w.join("k", "n");
  w.join("k", "p");
  ExperienceShares shares;
  // solo belongs to no party, so its 6 must come through untouched; m's 3 and k's 7 form a pool of
  // 10.
  shares.insert_or_assign("solo", 6);
  shares.insert_or_assign("m", 3);
  shares.insert_or_assign("k", 7);
  PartyAuthority::applyExperienceShares("k", w.sim->party(), shares, *w.t.world);
  std::vector<std::pair<std::string, std::int64_t>> got(shares.begin(), shares.end());
  // n did nothing but is 5 tiles from m, so it shares; p is 11 from m and gets nothing, though it
  // is just 6 from n. The 10 splits into 4, 3 and 3 in party order, which puts k ahead of m
  // although m was entered first.
  EXPECT_EQ(got, (std::vector<std::pair<std::string, std::int64_t>>{{"solo", 6}, {"k", 4}, {"m", 3}, {"n", 3}}));

  // A contributor on another floor still shares; a pool of 0 gives nothing.
  w.join("k", "q");
  ExperienceShares far;
  far.insert_or_assign("q", 5);
  far.insert_or_assign("k", 5);
  PartyAuthority::applyExperienceShares("k", w.sim->party(), far, *w.t.world);
  // q is far from k and on another floor; having contributed is enough to keep it among the
  // recipients.
  EXPECT_EQ(far.get("q") != nullptr, true);
  ExperienceShares zero;
  zero.insert_or_assign("k", 0);
  PartyAuthority::applyExperienceShares("k", w.sim->party(), zero, *w.t.world);
  // The entry is removed altogether and does not stay behind with a share of 0.
  EXPECT_TRUE(zero.empty());
}

TEST(PartyExperience, AKillThroughTheWorldIsSharedWithTheMembersNearTheKiller) {
  PartyWorld w;
  w.player("k", 10, 10);
  w.player("m", 14, 10);
  w.player("n", 12, 12);
  w.player("far", 30, 10);
  w.player("solo", 9, 9);
  w.join("k", "m");
  w.join("k", "n");
  w.join("k", "far");
  HeadlessMonsterSnapshot rat;
  rat.floorId = 1;
  // Positions are in units of 16 to a tile, so the rat stands on tile 11,10, right beside k.
  rat.x = 11 * 16;
  rat.y = 10 * 16;
  // A single point of hp, so the one attack below is the kill.
  rat.hp = rat.maxHp = 1;
  rat.experienceReward = 100;
  rat.spriteId = 77;
  const std::int64_t id = w.t.world->spawnMonster(rat).entityId;
  w.t.waitForSteps(5);
  AttackEntityIntent hit;
  hit.actorId = "k";
  hit.entityId = id;
  hit.attackKind = "melee";
  // Kill, split and grants all happen within this call. m and n are 4 and 2 tiles from k and
  // share; far is 20 off, and solo is close by but in no party.
  const auto grants = eventsOf<ExperienceGrantedEvent>(w.submit(hit));
  std::vector<std::pair<std::string, std::int64_t>> got;
  for (const auto& g : grants) got.emplace_back(g.actorId, g.baseExperience);
  // Granted in ascending id order: the killer's share holds the remainder.
  EXPECT_EQ(got, (std::vector<std::pair<std::string, std::int64_t>>{{"k", 34}, {"m", 33}, {"n", 33}}));
}

TEST(PartyChat, CommandTable) {
  struct Case {
    const char* text;
    // Empty means that the text is not a party command at all.
    std::optional<PartyChatCommand> expected;
  };
  using K = PartyChatCommandKind;
  // The command word is matched in any case, and blanks around it, even after the slash, are
  // ignored. A name keeps its case, but runs of blanks inside it shrink to one. Invite and kick
  // need a name, and without one there is no command; leave, accept and decline drop whatever
  // follows. Text without the slash is ordinary chat.
  const std::vector<Case> cases = {
      {"/p invite Big  Bob", PartyChatCommand{K::invite, "Big Bob"}},
      {"  /invite Ann ", PartyChatCommand{K::invite, "Ann"}},
      {"/PARTY KICK Zed", PartyChatCommand{K::kick, "Zed"}},
      {"/ party leave", PartyChatCommand{K::leave, ""}},
      {"/leave now", PartyChatCommand{K::leave, ""}},
      {"/accept", PartyChatCommand{K::accept, ""}},
      {"/deny", PartyChatCommand{K::decline, ""}},
      {"/decline it please", PartyChatCommand{K::decline, ""}},
      {"/invite", std::nullopt},
      {"/party", std::nullopt},
      {"/kick    ", std::nullopt},
      {"/dance", std::nullopt},
      {"invite Ann", std::nullopt},
      {"/", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parsePartyChatCommand(c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace quill::sim::testing
