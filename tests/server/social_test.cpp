// Server friendships: the wire values, the transition rules, the store with
// its replay guard, and the shard's social requests end to end.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "sim/core/clock.h"
#include "sim/core/random.h"
#include "sim/server/friend_models.h"
#include "sim/server/social_coordinator.h"

namespace quill::sim::testing {
namespace {

using wire::Json;

TEST(FriendModels, SnapshotsFriendsAndRequestsReadAndWriteTheirDefaults) {
  const SocialSnapshot empty;
  const Json written = empty.toJson();
  EXPECT_FALSE(written.contains("onlineAccountIds"));
  EXPECT_EQ(SocialSnapshot::fromJson(written), empty);

  const SocialFriend f = SocialFriend::fromJson(Json{{"id", "acc-7"}});
  EXPECT_EQ(f.accountId, "acc-7");
  EXPECT_EQ(f.displayName, "");
  EXPECT_EQ(f.addedAtMs, 0);
  EXPECT_EQ(f.source, SocialFriendSource::mmo);
  const Json again = f.toJson();
  EXPECT_EQ(again["accountId"], "acc-7");
  EXPECT_FALSE(again.contains("friendCode"));
  EXPECT_EQ(again["source"], "mmo");

  const Json odd{{"id", "r1"}, {"fromAccountId", "a"}, {"toAccountId", "b"}, {"status", "exploded"},
                 {"createdAtMs", 12.9}};
  const FriendRequest r = FriendRequest::fromJson(odd);
  EXPECT_EQ(r.status, FriendRequestStatus::pending);
  EXPECT_EQ(r.createdAtMs, 12);
  EXPECT_FALSE(r.respondedAtMs);
  EXPECT_THROW((void)FriendRequest::fromJson(Json{{"id", "r1"}, {"fromAccountId", "a"}}), SocialJsonError);
  EXPECT_THROW((void)SocialSnapshot::fromJson(Json{{"incoming", Json::array({Json{{"id", "x"}}})}}), SocialJsonError);
  EXPECT_THROW((void)SocialSnapshot::fromJson(Json{{"friends", "many"}}), SocialJsonError);

  SocialSnapshot s;
  s.incoming = {r, r.copyWith(FriendRequestStatus::declined, 5)};
  s.onlineAccountIds = {"b", "a"};
  EXPECT_EQ(s.pendingIncomingCount(), 1u);
  const Json listed = s.toJson();
  EXPECT_EQ(listed["onlineAccountIds"], Json::array({"a", "b"}));
  EXPECT_EQ(SocialSnapshot::fromJson(listed), s);
}

class SocialStoreTest : public ::testing::Test {
 protected:
  ManualClock clock{timestampFromMillis(1'000)};
  SeededRandom random{3};
  MemoryAccountSocialStore store{clock};
  SocialCoordinator social{store, clock, random};
};

TEST_F(SocialStoreTest, SendingIsRefusedForSelvesDuplicatesAndReplays) {
  EXPECT_EQ(social.loadSnapshot("nobody"), SocialSnapshot{});
  const auto sent = social.sendRequest("c1", "ada", "Ada", "bram", "Bram");
  EXPECT_EQ(sent.request.id.size(), 16u);
  EXPECT_EQ(sent.snapshot.outgoing.size(), 1u);
  EXPECT_EQ(social.loadSnapshot("bram").incoming.size(), 1u);
  struct Case {
    std::string clientRequestId, from, to, message;
  };
  // A retried send answers what the first one did and sends nothing twice.
  const auto again = social.sendRequest("c1", "ada", "Ada", "bram", "Bram");
  EXPECT_EQ(again.request.id, sent.request.id);
  EXPECT_EQ(again.snapshot.outgoing.size(), 1u);
  const Case cases[] = {
      {"c2", "ada", "bram", "Request already pending"},
      {"c3", "bram", "ada", "They already sent you a request"},
      {"c4", "ada", "ada", "Cannot friend yourself"},
      {"c5", "ada", "", "Missing account"},
  };
  for (const Case& c : cases) {
    try {
      (void)social.sendRequest(c.clientRequestId, c.from, c.from, c.to, c.to);
      ADD_FAILURE() << c.message;
    } catch (const SocialStoreException& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
  // Refusals left the store as it was.
  EXPECT_EQ(social.loadSnapshot("ada").outgoing.size(), 1u);
  EXPECT_EQ(social.loadSnapshot("bram").outgoing.size(), 0u);
}

TEST_F(SocialStoreTest, AnAcceptMakesBothFriendsAndARemovalUndoesItOnBothSides) {
  (void)social.sendRequest("c1", "ada", "Ada", "zed", "Zed");
  const auto sent = social.sendRequest("c2", "ada", "Ada", "bram", "Bram");
  clock.advanceMillis(500);
  EXPECT_THROW((void)social.accept("ada", "x1", sent.request.id), SocialStoreException);  // not hers to answer
  const SocialSnapshot bram = social.accept("bram", "r1", sent.request.id);
  ASSERT_EQ(bram.friends.size(), 1u);
  EXPECT_EQ(bram.friends[0].accountId, "ada");
  EXPECT_EQ(bram.friends[0].displayName, "Ada");
  EXPECT_EQ(bram.friends[0].addedAtMs, 1'500);
  const SocialSnapshot ada = social.loadSnapshot("ada");
  ASSERT_EQ(ada.friends.size(), 1u);
  EXPECT_EQ(ada.friends[0].displayName, "Bram");
  EXPECT_EQ(ada.friends[0].source, SocialFriendSource::mmo);
  for (const SocialSnapshot* s : {&ada, &bram}) {
    for (const auto* list : {&s->incoming, &s->outgoing}) {
      const auto it = std::find_if(list->begin(), list->end(), [&](const auto& r) { return r.id == sent.request.id; });
      ASSERT_NE(it, list->end());
      EXPECT_EQ(it->status, FriendRequestStatus::accepted);
      EXPECT_EQ(it->respondedAtMs, 1'500);
    }
  }
  try {
    (void)social.decline("bram", "r2", sent.request.id);
    ADD_FAILURE();
  } catch (const SocialStoreException& e) {
    EXPECT_EQ(std::string(e.what()), "Request is no longer pending");
  }
  // Zed accepts too: Ada's friends stay sorted by name.
  const std::string zedRequest = social.loadSnapshot("zed").incoming.at(0).id;
  (void)social.accept("zed", "z1", zedRequest);
  EXPECT_EQ(social.loadSnapshot("ada").friends.at(0).displayName, "Bram");
  EXPECT_EQ(social.loadSnapshot("ada").friends.at(1).displayName, "Zed");

  (void)social.removeFriend("ada", "bram");
  EXPECT_FALSE(social.loadSnapshot("ada").hasFriend("bram"));
  EXPECT_FALSE(social.loadSnapshot("bram").hasFriend("ada"));
  EXPECT_EQ(social.loadSnapshot("bram").incoming.size(), 1u);  // the answered request stays
  EXPECT_NO_THROW((void)social.sendRequest("c3", "bram", "Bram", "ada", "Ada"));
}

TEST_F(SocialStoreTest, PresenceFillsTheOnlineFriendsAndPushesOnlyToTheNewestLink) {
  const auto sent = social.sendRequest("c1", "ada", "Ada", "bram", "Bram");
  (void)social.accept("bram", "r1", sent.request.id);
  std::vector<Json> toAda, toOldAda;
  const int oldLink = 0, newLink = 0;
  social.connected("ada", &oldLink, [&](const Json& m) { toOldAda.push_back(m); });
  social.connected("ada", &newLink, [&](const Json& m) { toAda.push_back(m); });
  social.disconnected("ada", &oldLink);  // an older link going away keeps the newer one
  EXPECT_TRUE(social.isConnected("ada"));
  EXPECT_EQ(social.socialJson(social.loadSnapshot("bram"))["onlineAccountIds"], Json::array({"ada"}));
  social.pushFriends("bram");
  ASSERT_EQ(toAda.size(), 1u);
  EXPECT_TRUE(toOldAda.empty());
  EXPECT_EQ(toAda[0]["t"], "sim_social");
  EXPECT_EQ(toAda[0]["kind"], "push");
  EXPECT_EQ(toAda[0]["social"]["friends"][0]["accountId"], "bram");
  social.disconnected("ada", &newLink);
  EXPECT_FALSE(social.socialJson(social.loadSnapshot("bram")).contains("onlineAccountIds"));
}

// A persistence that keeps what it was given and can be made to fail.
class RecordingPersistence final : public AccountSocialPersistence {
 public:
  State loadSocialState() override { return kept; }
  void saveSocialChange(const State& change) override {
    if (fail) throw std::runtime_error("disk full");
    ++writes;
    for (const auto& [k, v] : change.snapshots) kept.snapshots[k] = v;
    for (const auto& [k, v] : change.requests) kept.requests[k] = v;
    for (const auto& [k, v] : change.clientRequests) kept.clientRequests[k] = v;
  }
  State kept;
  bool fail = false;
  int writes = 0;
};

TEST(SocialPersistence, EachChangeIsWrittenWholeBeforeItIsKeptAndReadBackAtStart) {
  ManualClock clock{timestampFromMillis(1000)};
  RecordingPersistence disk;
  {
    MemoryAccountSocialStore store(clock, &disk);
    (void)store.sendRequest("c1", "a", "Ada", "", "r1", "b", "Bram");
    EXPECT_EQ(disk.writes, 1);
    EXPECT_EQ(disk.kept.snapshots.size(), 2u);  // both sides in the one write
    disk.fail = true;
    EXPECT_THROW((void)store.respondRequest(true, "b", "c2", "r1"), std::runtime_error);
    EXPECT_FALSE(store.load("b").hasFriend("a"));  // memory kept what the disk has
    disk.fail = false;
    (void)store.respondRequest(true, "b", "c2", "r1");
  }
  MemoryAccountSocialStore restarted(clock, &disk);
  EXPECT_TRUE(restarted.load("a").hasFriend("b"));
  EXPECT_TRUE(restarted.load("b").hasFriend("a"));
  // The retried answer is known after the restart too: answered as before, written nowhere.
  const int writes = disk.writes;
  EXPECT_TRUE(restarted.respondRequest(true, "b", "c2", "r1").hasFriend("a"));
  EXPECT_EQ(disk.writes, writes);
}

}  // namespace
}  // namespace quill::sim::testing
