// The server's side of friends and chat, without a network: friend codes,
// caps and retries of social requests, whispers between a server's shards,
// and a co-op host that checks its guests' lines as a server does.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <nlohmann/json.hpp>
#include <tuple>

#include "imports/catalog_bootstrap.h"
#include "imports/coop_world_content.h"
#include "sim/core/asset_bundle.h"
#include "sim/core/clock.h"
#include "sim/core/random.h"
#include "sim/protocol/wire_parse.h"
#include "sim/server/chat_authority.h"
#include "sim/server/coop_world_host.h"
#include "sim/server/social_coordinator.h"
#include "sim/server/whisper_directory.h"

namespace quill {
namespace {

using sim::FriendRequestStatus;
using sim::ManualClock;
using sim::MemoryAccountSocialStore;
using sim::SocialCoordinator;
using sim::SocialStoreException;
using sim::wire::Json;

// Runs the action and hands back the text of the store's refusal, so a test can compare the exact
// message. An action that goes through gives "no refusal", which matches no expected message. An
// exception of another type is not caught here and fails the test.
std::string refusalOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const SocialStoreException& e) {
    return e.what();
  }
  return "no refusal";
}

// The members are built in this order: the store holds on to the clock, and the coordinator needs
// all three above it. Keep the coordinator last.
class FriendCodes : public ::testing::Test {
 protected:
  // Time stands still unless a test advances it, so everything a test does before that happens at
  // one instant.
  ManualClock clock{sim::timestampFromMillis(1'000)};
  sim::SeededRandom random{7};
  MemoryAccountSocialStore store{clock};
  SocialCoordinator social{store, clock, random};
};

TEST_F(FriendCodes, EachAccountGetsOneCodeOfEightLettersThatFindsItWhetherOrNotItIsOnline) {
  social.identify("ada", "Ada");
  social.identify("bram", "Bram");
  const std::string adaCode = social.loadSnapshot("ada").friendCode;
  const std::string bramCode = social.loadSnapshot("bram").friendCode;
  ASSERT_EQ(adaCode.size(), 8u);
  EXPECT_NE(adaCode, bramCode);
  for (const char c : adaCode) EXPECT_NE(std::string("ABCDEFGHJKLMNPQRSTUVWXYZ").find(c), std::string::npos) << c;
  social.identify("ada", "Ada Renamed");  // the code stays, the name follows
  EXPECT_EQ(social.loadSnapshot("ada").friendCode, adaCode);
  EXPECT_EQ(social.loadSnapshot("ada").displayName, "Ada Renamed");
  // Typed in lower case, grouped and with the prefix: the same code. Bram is not connected.
  const auto sent = social.sendRequestByCode("c1", "ada", "Ada", " kx-" + bramCode.substr(0, 4) + "-" + bramCode.substr(4));
  EXPECT_EQ(sent.request.toAccountId, "bram");
  EXPECT_EQ(sent.request.toDisplayName, "Bram");
  ASSERT_EQ(social.loadSnapshot("bram").incoming.size(), 1u);
  // The request carries the name given with the send, "Ada", although the account was renamed to
  // "Ada Renamed" just before.
  EXPECT_EQ(social.loadSnapshot("bram").incoming[0].fromDisplayName, "Ada");
}

TEST_F(FriendCodes, UnknownCodesCountAgainstTheSenderUntilItMustWait) {
  social.identify("bram", "Bram");
  const std::string bramCode = social.loadSnapshot("bram").friendCode;
  // Each miss within the allowance still gets the plain answer; only the attempt after the last
  // one is told to wait. The loop uses the ids m0 up to one below the allowance, so the m9 and m10
  // further down have to stay clear of that range.
  for (std::size_t i = 0; i < SocialCoordinator::kCodeMissesAllowed; ++i) {
    EXPECT_EQ(refusalOf([&] { (void)social.sendRequestByCode("m" + std::to_string(i), "eve", "Eve", "ZZZZZZZZ"); }),
              "No player has that friend code");
  }
  // Even the right code waits now: guessing cannot go on.
  EXPECT_EQ(refusalOf([&] { (void)social.sendRequestByCode("m9", "eve", "Eve", bramCode); }),
            "Too many unknown friend codes. Try again later");
  // The refused attempt with the right code left no request behind.
  EXPECT_TRUE(social.loadSnapshot("bram").incoming.empty());
  // The misses all fell at the same instant, so advancing by exactly the window's length shows
  // that a miss of that age no longer counts.
  clock.advanceMillis(SocialCoordinator::kCodeMissWindowMs);
  EXPECT_EQ(social.sendRequestByCode("m10", "eve", "Eve", bramCode).request.toAccountId, "bram");
  // Another sender was never held back by Eve's misses.
  social.identify("cleo", "Cleo");
  // A code of the wrong length gets the same answer as a well-formed one that belongs to nobody.
  EXPECT_EQ(refusalOf([&] { (void)social.sendRequestByCode("x", "cleo", "Cleo", "short"); }),
            "No player has that friend code");
}

TEST_F(FriendCodes, CodesComeFromTheGivenSourceAndATakenOneIsDrawnAgain) {
  // Account a takes the first 5. Account b draws the second 5, finds it taken and draws 6. That
  // makes three draws, and a fourth would throw from at().
  std::vector<std::uint64_t> draws = {5, 5, 6};
  std::size_t next = 0;
  // This coordinator shares the fixture's store, which is why the codes can be read back from the
  // store directly.
  SocialCoordinator picky(store, clock, random, [&] { return draws.at(next++); });
  picky.identify("a", "A");
  picky.identify("b", "B");
  EXPECT_EQ(store.load("a").friendCode, sim::friendCodeFromBits(5));
  EXPECT_EQ(store.load("b").friendCode, sim::friendCodeFromBits(6));
  EXPECT_EQ(next, 3u);
  EXPECT_EQ(store.accountByFriendCode(sim::friendCodeFromBits(6)), "b");
}

TEST_F(FriendCodes, ARetriedSendOrAnswerIsRefusedAndChangesNothingWhileARemovalIsNotGuarded) {
  social.identify("bram", "Bram");
  const std::string code = social.loadSnapshot("bram").friendCode;
  const auto first = social.sendRequestByCode("s1", "ada", "Ada", code);
  // The same account repeats the same id with the same code; the two counts below show that no
  // second request was stored on either side.
  EXPECT_EQ(refusalOf([&] { (void)social.sendRequestByCode("s1", "ada", "Ada", code); }),
            "duplicate client request");
  EXPECT_EQ(social.loadSnapshot("bram").incoming.size(), 1u);
  EXPECT_EQ(social.loadSnapshot("ada").outgoing.size(), 1u);

  // The answer is the snapshot of the account that accepts, so it is Bram's list that now holds
  // Ada.
  EXPECT_TRUE(social.accept("bram", "a1", first.request.id).hasFriend("ada"));
  // The id is refused before the request is looked at, whatever the action.
  EXPECT_EQ(refusalOf([&] { (void)social.accept("bram", "a1", first.request.id); }), "duplicate client request");
  EXPECT_EQ(refusalOf([&] { (void)social.decline("bram", "a1", "no-such-request"); }), "duplicate client request");
  // A fresh id gets past the duplicate check, so this refusal comes from the request itself, which
  // was already accepted.
  EXPECT_EQ(refusalOf([&] { (void)social.decline("bram", "a2", first.request.id); }),
            "Request is no longer pending");
  EXPECT_EQ(social.loadSnapshot("ada").incoming.at(0).status, FriendRequestStatus::accepted);

  // Removal takes no request id. Repeating it gives the same result instead of a refusal, and one
  // side's removal ends the friendship for both.
  EXPECT_FALSE(social.removeFriend("ada", "bram").hasFriend("bram"));
  EXPECT_FALSE(social.removeFriend("ada", "bram").hasFriend("bram"));
  EXPECT_FALSE(social.loadSnapshot("bram").hasFriend("ada"));
  // An id the account used for a send is not spent for another account.
  EXPECT_EQ(social.sendRequestByCode("s1", "cleo", "Cleo", code).request.toAccountId, "bram");
}

TEST_F(FriendCodes, PendingRequestsAreCappedBothWaysAndAnsweredOnesPruned) {
  // Every send has its own id and its own target, so neither the duplicate check nor a target's
  // incoming cap can refuse before the sender's cap does.
  for (std::size_t i = 0; i < MemoryAccountSocialStore::kMaxPendingOutgoing; ++i) {
    (void)social.sendRequest("o" + std::to_string(i), "spam", "Spam", "t" + std::to_string(i), "T");
  }
  EXPECT_EQ(refusalOf([&] { (void)social.sendRequest("over", "spam", "Spam", "tx", "T"); }),
            "Too many requests are waiting for an answer");
  // All senders use the id "i", which works because ids are counted per account. Each sends only
  // once, so only Star's incoming cap fills.
  for (std::size_t i = 0; i < MemoryAccountSocialStore::kMaxPendingIncoming; ++i) {
    (void)social.sendRequest("i", "s" + std::to_string(i), "S", "star", "Star");
  }
  EXPECT_EQ(refusalOf([&] { (void)social.sendRequest("i", "late", "Late", "star", "Star"); }),
            "That player has too many requests waiting");
  // Star declines them all: the snapshot keeps every pending one and only the newest answered ones.
  const auto waiting = social.loadSnapshot("star").incoming;
  // The loop runs over its own copy of the list, so declining does not disturb it, and each answer
  // gets an id of its own from the request's id.
  for (const auto& r : waiting) (void)social.decline("star", "d" + r.id, r.id);
  const auto star = social.loadSnapshot("star");
  // Nothing is pending any more, so the size is the answered ones alone. The last entry is the
  // request sent last, so the list runs from oldest to newest.
  EXPECT_EQ(star.incoming.size(), MemoryAccountSocialStore::kAnsweredKept);
  EXPECT_EQ(star.incoming.back().fromAccountId, "s" + std::to_string(MemoryAccountSocialStore::kMaxPendingIncoming - 1));
  // Declining made room: the sender refused above now gets through.
  EXPECT_NO_THROW((void)social.sendRequest("i2", "late", "Late", "star", "Star"));
}

TEST(WhisperDirectory, AWhisperLeavesItsShardForTheFirstOtherShardPlayingUnderTheName) {
  sim::WhisperDirectory directory;
  // Only the addresses matter: they tell the shards apart, so the equal values do no harm.
  const int shardA = 0, shardB = 0;
  std::vector<sim::ChatEvent> toBram, toAdaOnA;
  directory.listed(&shardA, "p1", "Ada", [&](const sim::ChatEvent& e) { toAdaOnA.push_back(e); });
  directory.listed(&shardB, "p1", "Bram", [&](const sim::ChatEvent& e) { toBram.push_back(e); });
  const sim::ChatEvent line{.actorId = "p1", .channel = "whisper", .text = "hi", .fromName = "Ada"};
  // The name is matched without regard to case or surrounding spaces, and the answer gives it as
  // it was listed.
  const auto to = directory.deliverElsewhere(&shardA, " BRAM ", line);
  ASSERT_TRUE(to);
  EXPECT_EQ(to->name, "Bram");
  ASSERT_EQ(toBram.size(), 1u);
  EXPECT_EQ(toBram[0].toActorId, "p1");  // the same id on two shards is two players
  EXPECT_EQ(toBram[0].toName, "Bram");
  EXPECT_FALSE(directory.deliverElsewhere(&shardA, "Ada", line));  // her own shard is not elsewhere
  EXPECT_FALSE(directory.deliverElsewhere(&shardA, "", line));
  directory.unlisted(&shardA, "p1");  // another shard's listing of p1 stays
  EXPECT_TRUE(directory.deliverElsewhere(&shardA, "bram", line));
  directory.unlisted(&shardB, "p1");
  EXPECT_FALSE(directory.deliverElsewhere(&shardA, "bram", line));
  EXPECT_TRUE(toAdaOnA.empty());
}

// The lines of a type a co-op client was sent, stepping the host until some came.
std::vector<Json> eventsOf(sim::CoopWorldHost& host, std::vector<Json>& seen, const std::string& type) {
  std::vector<Json> out;
  // At most 20 steps of 0.05, one second of the host's time. An expected event ends the loop
  // early; an absent one costs all the steps.
  for (int step = 0; step < 20 && out.empty(); ++step) {
    host.advance(0.05);
    for (Json& m : seen) {
      if (m.value("t", "") != "sim_events") continue;
      for (Json& e : m["events"]) {
        if (e.value("type", "") == type) out.push_back(e);
      }
    }
    // Everything read is dropped, events of other types included, so a later call for another type
    // cannot find them in this list.
    seen.clear();
  }
  return out;
}

TEST(CoopChat, APeersLinesAreCheckedMaskedAndNamedByTheHostLikeTheServersAre) {
  // Loaded once, on first use, from the source folder named by the environment, or from the
  // working directory when that is unset.
  static const sim::CoopWorldContent content = [] {
    const char* root = std::getenv("QUILL_SOURCE_DIR");
    sim::FolderAssetBundle bundle(root != nullptr ? root : ".");
    return sim::loadCoopWorldContent(&bundle);
  }();
  ManualClock clock(sim::timestampFromMillis(1'700'000'000'000));
  std::vector<Json> toHost, toGuest;
  sim::CoopWorldHost host(content, 5, clock);
  // Admission comes first: the hello sent below presents the same token and character id.
  host.admit("t-a", {.accountId = "acc-a", .characterId = "c-a", .sessionId = "s1", .name = "Ada"},
             Json{{"floorId", 100}, {"tileX", 105}, {"tileY", 70}});
  host.admit("t-b", {.accountId = "acc-b", .characterId = "c-b", .sessionId = "s2", .name = "Bram"},
             Json{{"floorId", 100}, {"tileX", 106}, {"tileY", 70}});
  auto a = host.connect([&](std::string text) { toHost.push_back(sim::wire::parseWireJson(text)); }, [] {});
  auto b = host.connect([&](std::string text) { toGuest.push_back(sim::wire::parseWireJson(text)); }, [] {});
  for (const auto& [link, token, id] : {std::tuple{a, "t-a", "c-a"}, std::tuple{b, "t-b", "c-b"}}) {
    link->receive(Json{{"t", "sim_hello"}, {"clientSimVersion", 1}, {"shardId", "coop"}, {"token", token},
                       {"characterId", id}}
                      .dump());
    link->receive(R"({"t":"sim_ready"})");
  }
  // Lets the host work through both handshakes; the lists are then emptied so that only what
  // follows the join is looked at.
  host.advance(0.1);
  toHost.clear();
  toGuest.clear();
  // The guest claims to be an NPC called Ada and swears: the host names him, masks the word, drops the claim.
  b->receive(Json{{"t", "sim_intent"},
                  {"intent", {{"type", "chat"}, {"channel", "say"}, {"text", "well shit"}, {"fromName", "Ada"},
                              {"entityBubbleKey", "npc_mayor"}, {"actorId", "local"}}}}
                 .dump());
  // Read from Ada's connection, so this is what another player hears, not an echo to the speaker.
  const auto heard = eventsOf(host, toHost, "chat");
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0]["fromName"], "Bram");
  EXPECT_EQ(heard[0]["text"], "well ****");
  // A key that is absent and one that is null both count as dropped.
  EXPECT_FALSE(heard[0].contains("entityBubbleKey") && !heard[0]["entityBubbleKey"].is_null());
  // A line past the server's bound is refused to the guest and reaches nobody.
  b->receive(Json{{"t", "sim_intent"},
                  {"intent", {{"type", "chat"}, {"channel", "say"}, {"text", std::string(sim::kMaxChatLength + 1, 'a')}}}}
                 .dump());
  // Bram's list was not emptied since the join, so a refusal of his first line would be counted
  // here too.
  const auto refused = eventsOf(host, toGuest, "chat_rejected");
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0]["reason"], "too_long");
  // Ada's list kept filling while the host was stepped for the refusal, because only the list
  // passed in is cleared. A line that leaked to her then would still be found.
  EXPECT_TRUE(eventsOf(host, toHost, "chat").empty());
}

}  // namespace
}  // namespace quill
