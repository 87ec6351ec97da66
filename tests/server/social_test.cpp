// Server friendships: the wire values, the transition rules, the store with
// its guard against retried requests, and the shard's social requests end to end.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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
  // A retried send with the first one's client request id is refused before
  // any other check, and sends nothing twice.
  const Case cases[] = {
      {"c1", "ada", "bram", "duplicate client request"},
      {"c1", "ada", "cleo", "duplicate client request"},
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
  EXPECT_EQ(social.loadSnapshot("bram").incoming.size(), 1u);
  EXPECT_TRUE(social.loadSnapshot("cleo").incoming.empty());
  // The guard is the sender's own: another account may use the same id.
  EXPECT_EQ(social.sendRequest("c1", "cleo", "Cleo", "bram", "Bram").snapshot.outgoing.size(), 1u);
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
  std::optional<SocialSnapshot> loadSocialSnapshot(const std::string& accountId) override {
    const auto it = kept.snapshots.find(accountId);
    if (it == kept.snapshots.end()) return std::nullopt;
    return it->second;
  }
  std::optional<FriendRequest> loadFriendRequest(const std::string& requestId) override {
    const auto it = kept.requests.find(requestId);
    if (it == kept.requests.end()) return std::nullopt;
    return it->second;
  }
  std::optional<std::string> accountOfFriendCode(const std::string& code) override {
    for (const auto& [id, snapshot] : kept.snapshots) {
      if (snapshot.friendCode == code) return id;
    }
    return std::nullopt;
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
  // The retried answer is known after the restart too: refused, written nowhere.
  const int writes = disk.writes;
  try {
    (void)restarted.respondRequest(true, "b", "c2", "r1");
    ADD_FAILURE() << "a retried answer was taken";
  } catch (const SocialStoreException& e) {
    EXPECT_EQ(std::string(e.what()), "duplicate client request");
  }
  EXPECT_EQ(disk.writes, writes);
}


// Two servers on one database, each with the copy it read at its start.
TEST(SocialCluster, AServerReadsTheDatabaseAgainBeforeItChangesAFriendshipAnotherServerMade) {
  ManualClock clock{timestampFromMillis(1000)};
  RecordingPersistence database;
  MemoryAccountSocialStore first(clock, &database), second(clock, &database);
  int codes = 0;
  const auto makeCode = [&codes] { return std::string("CODE000") + std::to_string(codes++); };
  (void)first.identify("bram", "Bram", makeCode);
  (void)first.sendRequest("c1", "ada", "Ada", "", "r1", "bram", "Bram");
  (void)first.respondRequest(true, "bram", "c2", "r1");
  (void)first.identify("cara", "Cara", makeCode);

  // Bram signs in on the second server, which never saw him: his code and
  // his friend are what the database has, not a fresh empty copy.
  const SocialSnapshot signedIn = second.identify("bram", "Bram", makeCode);
  EXPECT_TRUE(signedIn.hasFriend("ada"));
  EXPECT_EQ(signedIn.friendCode, "CODE0000");
  EXPECT_TRUE(database.kept.snapshots["bram"].hasFriend("ada"));
  // A code handed out by the first server is found by the second.
  EXPECT_EQ(second.accountByFriendCode(database.kept.snapshots["cara"].friendCode), "cara");
  EXPECT_FALSE(second.accountByFriendCode("NOSUCH00"));

  // Ada, never seen by the second server, takes a request there: her
  // friendship with Bram, made on the first server, is kept beside it.
  (void)second.sendRequest("c3", "cara", "Cara", "", "r2", "ada", "Ada");
  EXPECT_TRUE(database.kept.snapshots["ada"].hasFriend("bram"));
  EXPECT_EQ(database.kept.snapshots["ada"].pendingIncomingCount(), 1u);
  // The first server answers a request the second one made.
  EXPECT_TRUE(first.respondRequest(true, "ada", "c4", "r2").hasFriend("cara"));
  EXPECT_TRUE(database.kept.snapshots["ada"].hasFriend("bram"));
  EXPECT_TRUE(database.kept.snapshots["cara"].hasFriend("ada"));
  // And a removal on the second leaves the friend made on the first alone.
  (void)second.removeFriend("ada", "cara");
  EXPECT_TRUE(database.kept.snapshots["ada"].hasFriend("bram"));
  EXPECT_FALSE(database.kept.snapshots["ada"].hasFriend("cara"));
}

// Coordinators of three servers joined as their bus joins them: every
// message one publishes reaches the others, named by its sender.
class SocialClusterTest : public ::testing::Test {
 protected:
  struct Server {
    std::string id;
    MemoryAccountSocialStore store;
    SeededRandom random;
    SocialCoordinator social;
    Server(std::string name, const Clock& clock, RecordingPersistence& database, std::uint64_t seed)
        : id(std::move(name)), store(clock, &database), random(seed), social(store, clock, random) {}
  };

  Server& start(const std::string& id) {
    servers.push_back(std::make_unique<Server>(id, clock, database, servers.size() + 7));
    Server& s = *servers.back();
    s.social.joinCluster([this, from = id](Json message) {
      for (auto& other : servers) {
        if (other->id != from) other->social.clusterMessage(message, from);
      }
    });
    return s;
  }

  // Connects the account on the server and keeps what it is pushed.
  std::vector<Json>& link(Server& s, const std::string& account, const std::string& name) {
    std::vector<Json>& got = pushed[account];
    s.social.connected(account, &got, [&got](const Json& m) { got.push_back(m); });
    s.social.identify(account, name);
    return got;
  }

  static Json online(const std::vector<Json>& got) {
    return got.empty() ? Json() : got.back()["social"].value("onlineAccountIds", Json::array());
  }

  ManualClock clock{timestampFromMillis(1000)};
  RecordingPersistence database;
  std::vector<std::unique_ptr<Server>> servers;
  std::map<std::string, std::vector<Json>> pushed;
};

TEST_F(SocialClusterTest, FriendshipsAndPresenceCrossToTheServersOfTheDatabase) {
  Server& a = start("server-a");
  Server& b = start("server-b");
  std::vector<Json>& toAda = link(a, "ada", "Ada");
  std::vector<Json>& toBram = link(b, "bram", "Bram");

  // A request made on one server shows at once to its target on the other.
  const auto sent = a.social.sendRequestByCode("c1", "ada", "Ada", database.kept.snapshots["bram"].friendCode);
  ASSERT_FALSE(toBram.empty());
  EXPECT_EQ(toBram.back()["kind"], "push");
  EXPECT_EQ(toBram.back()["social"]["incoming"][0]["id"], sent.request.id);
  // Answered there, both see the friendship, and each sees the other online.
  (void)b.social.accept("bram", "c2", sent.request.id);
  ASSERT_FALSE(toAda.empty());
  EXPECT_EQ(toAda.back()["social"]["friends"][0]["accountId"], "bram");
  EXPECT_EQ(online(toAda), Json::array({"bram"}));
  EXPECT_EQ(b.social.socialJson(b.social.loadSnapshot("bram"))["onlineAccountIds"], Json::array({"ada"}));

  // A server that starts later asks who is online and is told.
  Server& c = start("server-c");
  EXPECT_TRUE(c.social.isConnected("ada"));
  EXPECT_TRUE(c.social.isConnected("bram"));
  EXPECT_EQ(c.social.serversHeardOf(), (std::vector<std::string>{"server-a", "server-b"}));

  // Bram leaves: Ada is told he is offline.
  b.social.disconnected("bram", &toBram);
  EXPECT_EQ(online(toAda), Json::array());
  EXPECT_FALSE(c.social.isConnected("bram"));
  // He comes back, then his server dies without a word: once it is known
  // gone, the others show him offline.
  (void)link(b, "bram", "Bram");
  EXPECT_EQ(online(toAda), Json::array({"bram"}));
  a.social.serverGone("server-b");
  EXPECT_EQ(online(toAda), Json::array());
  EXPECT_TRUE(c.social.isConnected("bram"));  // until that server notices too
}

TEST_F(SocialClusterTest, MessagesThatAreNotWhatTheySeemChangeNothing) {
  Server& a = start("server-a");
  const Json wrong[] = {
      Json::array({1, 2}),
      Json{{"kind", "presence"}, {"accountId", 5}, {"online", true}},
      Json{{"kind", "presence"}, {"accountId", "ada"}, {"online", "yes"}},
      Json{{"kind", "presence"}, {"accountId", ""}, {"online", true}},
      Json{{"kind", "presence_list"}, {"accounts", "ada"}},
      Json{{"kind", "social"}, {"accounts", Json::array({7, nullptr})}, {"requests", 3}},
      Json{{"kind", "something else"}},
  };
  for (const Json& m : wrong) EXPECT_NO_THROW(a.social.clusterMessage(m, "server-x")) << m.dump();
  EXPECT_FALSE(a.social.isConnected("ada"));
  EXPECT_TRUE(a.social.serversHeardOf().empty());
  // Nor is a message that names no sender taken.
  a.social.clusterMessage(Json{{"kind", "presence"}, {"accountId", "ada"}, {"online", true}}, "");
  EXPECT_FALSE(a.social.isConnected("ada"));
}

}  // namespace
}  // namespace quill::sim::testing
