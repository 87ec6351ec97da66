// The device's own friends list and friend code, in the preferences store.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "client/core/preferences.h"
#include "net/friend_social_service.h"
#include "net/friends_repository.h"
#include "tests/support/temp_dir.h"

namespace quill::client {
namespace {

using Json = nlohmann::json;

TEST(FriendCodes, NormaliseToTheirLettersWithoutThePrefix) {
  // The first case shows every step: the blanks and the dash go, the letters become upper case and
  // the leading KX is dropped, leaving ABCD. Digits are kept, so AB12 is a valid result although
  // codes made on the device have letters only. An empty entry stays empty.
  const std::pair<const char*, const char*> cases[] = {
      {"  kx-ab c d ", "ABCD"},  // lower case, prefix, blanks around and inside
      {"kxabcd", "ABCD"},        // the prefix letters run into the code
      {"kxabc", "KXABC"},        // run into three: left as typed
      {"ab-12", "AB12"},
      {"", ""},
  };
  for (const auto& [typed, normal] : cases) EXPECT_EQ(normalizeFriendCode(typed), normal) << typed;
}

TEST(FriendsRepositoryStore, TheOwnCodeIsMadeOnceAndMendedWhenStoredBadly) {
  quill::testing::TempDir home("friends-code");
  const std::string ini = (home / "quillmoor.ini").string();
  std::string made;
  {
    // The preferences object belongs to this block. QSettings writes pending changes when it is
    // destroyed, so the next block reads the code from the file and not from memory.
    QSettingsPreferences prefs(ini);
    FriendsRepository repo(prefs);
    repo.ensureLoaded();
    ASSERT_TRUE(repo.myCode());
    made = *repo.myCode();
    EXPECT_EQ(made.size(), 4u);
    EXPECT_EQ(made.find_first_not_of("ABCDEFGHJKLMNPQRSTUVWXYZ"), std::string::npos) << made;
  }
  {
    // Another run of the program on the same folder keeps it.
    QSettingsPreferences prefs(ini);
    FriendsRepository repo(prefs);
    repo.ensureLoaded();
    EXPECT_EQ(repo.myCode(), made);
  }
  MemoryPreferences prefs;
  // A code that is merely written differently is mended and not replaced: "kx-wxyz" becomes WXYZ,
  // and the mended form is saved back under the same key.
  prefs.setString(kFriendsMyCodeKey, "kx-wxyz");
  FriendsRepository mended(prefs);
  mended.ensureLoaded();
  EXPECT_EQ(mended.myCode(), "WXYZ");
  EXPECT_EQ(prefs.getString(kFriendsMyCodeKey), "WXYZ");
  prefs.setString(kFriendsMyCodeKey, "AB");
  // Reads the store again although the repository is already loaded. "AB" cannot be turned into
  // four letters, so a new code is made and saved in its place; otherwise the code would change on
  // every start.
  mended.load();
  ASSERT_TRUE(mended.myCode());
  EXPECT_EQ(mended.myCode()->size(), 4u);
  EXPECT_NE(mended.myCode(), "AB");
  EXPECT_EQ(prefs.getString(kFriendsMyCodeKey), mended.myCode());
}

TEST(FriendsRepositoryStore, AnOldListIsCopiedForwardAndADamagedOneReadAsFarAsItGoes) {
  MemoryPreferences prefs;
  // Only the legacy key is set, which is what makes the repository look there. The three entries
  // are out of name order and differ in which of code and source they carry.
  prefs.setString(kFriendsListLegacyKey,
                  R"([{"id":"code_AB12","displayName":"Zed","friendCode":"kx-ab12","addedAtMs":5},)"
                  R"({"id":"old","displayName":"Ann"},)"
                  R"({"id":"r","displayName":"Rae","friendCode":"","source":"relay"}])");
  FriendsRepository repo(prefs);
  repo.ensureLoaded();
  ASSERT_EQ(repo.friends().size(), 3u);
  // The friends come back ordered by name, Ann, Rae, Zed, and not in the stored order, which began
  // with Zed.
  EXPECT_EQ(repo.friends()[0].displayName, "Ann");
  // Ann has neither a code nor a source, so only the name is known and the entry is marked as
  // such.
  EXPECT_EQ(repo.friends()[0].source, sim::SocialFriendSource::legacyNameOnly);
  EXPECT_EQ(repo.friends()[1].source, sim::SocialFriendSource::legacyNameOnly);  // "relay" without a code
  EXPECT_EQ(repo.friends()[2].friendCode, "AB12");
  // Zed's entry names no source, but a code is enough to make it a relay friend. The code is
  // normalised on the way in, from "kx-ab12" to AB12.
  EXPECT_EQ(repo.friends()[2].source, sim::SocialFriendSource::relay);
  ASSERT_TRUE(prefs.getString(kFriendsListKey));
  EXPECT_EQ(Json::parse(*prefs.getString(kFriendsListKey)).size(), 3u);
  // The list is copied to the new key, not moved: the old key must still be there afterwards.
  EXPECT_TRUE(prefs.containsKey(kFriendsListLegacyKey));

  MemoryPreferences empty;
  FriendsRepository none(empty);
  none.ensureLoaded();
  // With neither key present an empty list is written, so the new key exists after the first load.
  EXPECT_EQ(empty.getString(kFriendsListKey), "[]");

  MemoryPreferences damaged;
  // The second entry has text where a number belongs. Reading stops there, so Cy is not taken
  // either, although that entry is well formed.
  const std::string text = R"([{"id":"a","displayName":"Ann","friendCode":"ABCD"},{"id":"b","addedAtMs":"soon"},)"
                           R"({"id":"c","displayName":"Cy","friendCode":"CCCC"}])";
  damaged.setString(kFriendsListKey, text);
  FriendsRepository partly(damaged);
  partly.ensureLoaded();
  ASSERT_EQ(partly.friends().size(), 1u);
  EXPECT_EQ(partly.friends()[0].displayName, "Ann");
  // Nothing was mended, so the stored text stays for a later, fixed build.
  EXPECT_EQ(damaged.getString(kFriendsListKey), text);
}

TEST(FriendsRepositoryStore, AddingByCodeRefusesWhatCannotBeAFriend) {
  MemoryPreferences prefs;
  prefs.setString(kFriendsMyCodeKey, "MINE");
  // The clock always says 42, so the time stored with a friend can be compared exactly. The
  // repository is not loaded by hand; the first call that needs the list or the own code has to
  // see to that.
  FriendsRepository repo(prefs, {}, [] { return std::int64_t{42}; });
  // The result is the error text to show, or nullopt when the friend was added. Names are trimmed
  // before the check, so one made of blanks counts as missing.
  EXPECT_EQ(repo.addVerifiedFriend("  ", "ABCD"), "Missing friend name");
  EXPECT_EQ(repo.addVerifiedFriend(std::string(25, 'n'), "ABCD"), "Name is too long");
  EXPECT_EQ(repo.addVerifiedFriend("Bo", "ABC"), "Friend code must be 4 letters");
  // Codes are compared after normalising: "kx-mine" is MINE, the device's own.
  EXPECT_EQ(repo.addVerifiedFriend("Me", "kx-mine"), "That is your own friend code");
  EXPECT_EQ(repo.addVerifiedFriend(" Bo ", "abcd"), std::nullopt);
  // A duplicate is judged by code alone. The name differs from the stored one, and the entry is
  // still refused.
  EXPECT_EQ(repo.addVerifiedFriend("Bob", "KX-ABCD"), "Already on your friends list");
  ASSERT_EQ(repo.friends().size(), 1u);
  // The id is built from the code, "code_" and ABCD, and the name is stored without its blanks.
  EXPECT_EQ(repo.friends()[0], (FriendEntry{"code_ABCD", "Bo", "ABCD", 42, sim::SocialFriendSource::relay}));
  FriendsRepository again(prefs);
  again.ensureLoaded();
  // A second repository over the same store finds the same list, so adding has already saved it
  // without a separate call.
  EXPECT_EQ(again.friends(), repo.friends());
  again.removeLocalEntry("code_ABCD");
  EXPECT_TRUE(again.friends().empty());
}

TEST(FriendsRepositoryStore, ServerFriendsAreReplacedBySnapshotsAndRelayFriendsStay) {
  quill::testing::TempDir home("friends-snapshot");
  const std::string ini = (home / "quillmoor.ini").string();
  // One server friend and one entry known by name only. The second is not taken over from a
  // snapshot, which is why the list below has two entries and not three.
  const sim::SocialSnapshot one{
      .friends = {sim::SocialFriend{.accountId = "acc-1", .displayName = "Sol", .source = sim::SocialFriendSource::mmo},
                  sim::SocialFriend{.accountId = "x", .displayName = "Old", .source = sim::SocialFriendSource::legacyNameOnly}}};
  // Each round opens the same file anew and applies the same snapshot. If server friends were
  // added to the stored ones and not replaced, the list would grow from round to round.
  for (int run = 0; run < 3; ++run) {
    QSettingsPreferences prefs(ini);
    FriendsRepository repo(prefs);
    // Ray is added in the first round only, so in the later ones the entry must come from the file
    // and outlast the snapshot.
    if (run == 0) {
      ASSERT_EQ(repo.addVerifiedFriend("Ray", "RRRR"), std::nullopt);
    }
    repo.applyAuthoritativeSnapshot(one);
    ASSERT_EQ(repo.friends().size(), 2u) << "run " << run;
    EXPECT_EQ(repo.friends()[0].displayName, "Ray");
    EXPECT_EQ(repo.friends()[1].id, "acc-1");
    EXPECT_EQ(repo.friends()[1].source, sim::SocialFriendSource::mmo);
  }
  QSettingsPreferences prefs(ini);
  FriendsRepository repo(prefs);
  // An empty snapshot means that the server knows no friends: Sol goes, while Ray, a relay friend,
  // is not the server's to remove.
  repo.applyAuthoritativeSnapshot({});
  ASSERT_EQ(repo.friends().size(), 1u);
  EXPECT_EQ(repo.friends()[0].displayName, "Ray");
}

// The relay's road of the friend service, with the relay's answers given.
TEST(FriendServiceRelayRoad, RequestsByCodeAndFromOthersEndInTheDeviceList) {
  MemoryPreferences prefs;
  prefs.setString(kFriendsMyCodeKey, "MINE");
  FriendsRepository repo(prefs);
  FriendSocialService service;
  service.setRepository(&repo);
  std::vector<std::string> asked;
  std::vector<std::pair<bool, std::string>> answered;
  // What the pretended relay answers. The handler captures it by reference, so changing it later
  // changes the next answer. Here the name is blank and the code absent, so the service must fill
  // in both from what it was given.
  FriendAddResult next{.ok = true, .name = std::string("  "), .friendCode = std::nullopt};
  // No value means that the relay took the answer to a request; a text is the reason it could not.
  std::optional<std::string> respondError;
  PresenceService presence([] { return RelayAddress{}; }, [] { return std::optional<std::string>(); });
  service.bindRelay(presence, {.addFriend =
                            [&](const std::string& code, const std::string& own, const std::string& name,
                                std::function<void(FriendAddResult)> done) {
                              asked.push_back(code + "/" + own + "/" + name);
                              done(next);
                            },
                        .respond = [&](bool accept, const std::string& id) {
                          answered.emplace_back(accept, id);
                          return respondError;
                        }});
  // Starts with a value that no outcome produces. Success is nullopt, so a callback that never ran
  // could otherwise pass for success.
  std::optional<std::string> answer = std::string("unset");
  // Three letters are too few, and the refusal comes before the relay is asked, so asked stays
  // empty.
  service.sendByFriendCode("kx-abc", "MINE", "Me", "", [&](std::optional<std::string> e) { answer = e; });
  EXPECT_EQ(answer, "Friend code must be 4 letters");
  EXPECT_TRUE(asked.empty());
  // The holder gave no name: the hint names the friend.
  service.sendByFriendCode("abcd", "MINE", "Me", " Pal ", [&](std::optional<std::string> e) { answer = e; });
  EXPECT_EQ(answer, std::nullopt);
  EXPECT_EQ(asked, std::vector<std::string>{"ABCD/MINE/Me"});
  EXPECT_EQ(service.notice(), "Added Pal");
  ASSERT_EQ(repo.friends().size(), 1u);
  EXPECT_EQ(repo.friends()[0].friendCode, "ABCD");
  // The relay would still say yes, so this refusal comes from the device's list.
  service.sendByFriendCode("ABCD", "MINE", "Me", "", [&](std::optional<std::string> e) { answer = e; });
  EXPECT_EQ(answer, "Already on your friends list");
  // The relay fails without giving a reason, so the service supplies its own text, both to the
  // callback and as lastError.
  next = FriendAddResult{.ok = false};
  service.sendByFriendCode("EFGH", "MINE", "Me", "", [&](std::optional<std::string> e) { answer = e; });
  EXPECT_EQ(answer, "Friend not found or offline");
  EXPECT_EQ(service.lastError(), "Friend not found or offline");

  // As the presence connection hands them on.
  presence.onFriendRequest("q1", "Wren", "WXYZ");
  // The request q1 is given twice, and the list must hold it once: with q2 that makes two.
  service.ingestRelayRequest("WXYZ", "Wren", "q1");
  service.ingestRelayRequest(" ", "Nobody", "q2");
  ASSERT_EQ(service.relayRequests().size(), 2u);
  EXPECT_EQ(service.notice(), "Nobody sent a friend request");
  EXPECT_EQ(service.pendingIncomingCount(), 2u);
  // When the relay cannot pass on the answer, the request has to stay in the list, or the player
  // could not try again.
  respondError = "Relay not connected";
  service.acceptRelay(service.relayRequests()[0], [&](std::optional<std::string> e) { answer = e; });
  EXPECT_EQ(answer, "Relay not connected");
  EXPECT_EQ(service.relayRequests().size(), 2u);  // still to answer
  respondError.reset();
  service.acceptRelay(service.relayRequests()[0], [&](std::optional<std::string> e) { answer = e; });
  EXPECT_EQ(answer, std::nullopt);
  EXPECT_EQ(service.notice(), "Added Wren");
  // A sender without a code is answered but cannot be kept.
  service.acceptRelay(service.relayRequests()[0]);
  EXPECT_TRUE(service.relayRequests().empty());
  EXPECT_EQ(service.notice(), "Added Nobody");
  // Pal and Wren. Nobody was answered and named in the notice but has no code to store, so the
  // device's list does not grow for that request.
  ASSERT_EQ(repo.friends().size(), 2u);
  EXPECT_EQ(repo.friends()[1].displayName, "Wren");
  // q1 stands here twice because the first attempt reached the handler and failed there, and the
  // second went through.
  EXPECT_EQ(answered, (std::vector<std::pair<bool, std::string>>{{true, "q1"}, {true, "q1"}, {true, "q2"}}));
  // A relay friend is found by name and removed from the device only.
  const auto wren = service.friendMatchingName(" wren ");
  // The search ignores blanks around the name and its case: " wren " finds Wren.
  ASSERT_TRUE(wren);
  EXPECT_EQ(wren->source, sim::SocialFriendSource::relay);
  service.removeFriend(*wren, [&](std::optional<std::string> e) { answer = e; });
  EXPECT_EQ(answer, std::nullopt);
  EXPECT_EQ(repo.friends().size(), 1u);
  // Declining drops the request even when the answer could not be sent.
  service.ingestRelayRequest("KKKK", "Kit", "q3");
  respondError = "Relay not connected";
  service.declineRelay(service.relayRequests()[0], [&](std::optional<std::string> e) { answer = e; });
  EXPECT_EQ(answer, "Relay not connected");
  EXPECT_TRUE(service.relayRequests().empty());
}

TEST(FriendServiceRelayRoad, AServerFriendRemovedOfflineLeavesOnlyTheDeviceAndTheErrorAlone) {
  MemoryPreferences prefs;
  FriendsRepository repo(prefs);
  FriendSocialService service;
  service.setRepository(&repo);
  // A friend from the server's snapshot also lands in the device's list, since the repository was
  // set before. No relay is bound in this test.
  service.applySnapshot(Json{{"friends", Json::array({Json{{"accountId", "b"}, {"displayName", "Bram"}}})}});
  ASSERT_EQ(repo.friends().size(), 1u);
  // Leaves a recognisable text in lastError, so that a removal which cleared or replaced it would
  // show.
  service.applyError("earlier");
  // The friend is a server friend, but with no server connected only the device's entry goes. No
  // callback is passed, and the missing connection is not reported as a new error.
  service.removeFriend(service.social().friends[0]);
  EXPECT_TRUE(repo.friends().empty());
  EXPECT_EQ(service.lastError(), "earlier");
}

}  // namespace
}  // namespace quill::client
