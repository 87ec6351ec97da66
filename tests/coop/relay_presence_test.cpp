// Friend presence and friend requests through the relay the server serves,
// from the client's side.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "net/relay_presence.h"
#include "server_net/loopback_players.h"
#include "tests/net/qt_test_support.h"

namespace quill::client {
namespace {

using testsupport::waitForWithDeletes;

struct Heard {
  std::string id, name, code;
};

// Each test gets its own live server, and the members are built in order: the two sign-ups and the
// relay address need the server's ports, so server must stay the first member.
class PresenceOnRelay : public ::testing::Test {
 protected:
  quill::testing::LiveServer server{"presence-server"};
  quill::testing::Player ada = quill::testing::signUp(server.http(), "presada", "Ada");
  quill::testing::Player bea = quill::testing::signUp(server.http(), "presbea", "Bea");
  RelayAddress at{.host = QStringLiteral("127.0.0.1"), .tcpPort = server.relayTcp(), .wsPort = server.relayWs()};

  // The presence's last error once the start ended; none when it stands.
  std::optional<std::string> start(PresenceService& presence, const std::string& code, const std::string& name) {
    bool ended = false;
    // start reports its end through the callback for refusals too, so waiting on ended covers both
    // outcomes and lastError tells them apart.
    presence.start(code, name, [&] { ended = true; });
    EXPECT_TRUE(waitForWithDeletes([&] { return ended; }));
    return presence.lastError();
  }
  FriendAddResult add(const std::optional<std::string>& token, const std::string& code,
                      std::function<void()> unauthorized = {}) {
    std::optional<FriendAddResult> result;
    addFriendThroughRelay(at, token, code, "cd34", "Bea", [&](FriendAddResult r) { result = r; }, {},
                          std::move(unauthorized));
    // ASSERT cannot be used in a function that returns a value, so a wait that runs out goes on to
    // the next line, where "no answer" is returned instead of reading an empty optional.
    EXPECT_TRUE(waitForWithDeletes([&] { return result.has_value(); }));
    return result.value_or(FriendAddResult{.message = "no answer"});
  }
};

TEST_F(PresenceOnRelay, AFriendRequestReachesTheCodeHolderAndTheAnswerComesBack) {
  PresenceService holder([this] { return at; }, [this]() -> std::optional<std::string> { return ada.token; });
  std::vector<Heard> requests;
  std::vector<Heard> notices;
  // The answer is sent from inside the callback, so the request is settled while add is still
  // waiting for its result.
  holder.onFriendRequest = [&](const std::string& id, const std::string& name, const std::string& code) {
    requests.push_back({id, name, code});
    EXPECT_EQ(holder.respondRelayRequest(true, id), std::nullopt);
  };
  holder.onFriendRequestNotice = [&](const std::string& name, const std::string& code) {
    notices.push_back({"", name, code});
  };
  // The holder gives kx-ab12 and the sender AB-12: prefix, dash and case fall away, and both mean
  // AB12. The sender's own cd34 likewise arrives as CD34.
  ASSERT_EQ(start(holder, "kx-ab12", "Ada"), std::nullopt);
  EXPECT_TRUE(holder.online());
  const FriendAddResult accepted = add(bea.token, "AB-12");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].name, "Bea");
  EXPECT_EQ(requests[0].code, "CD34");
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].name, "Bea");
  EXPECT_TRUE(accepted.ok) << accepted.message.value_or("");
  EXPECT_EQ(accepted.name, "Ada");
  EXPECT_EQ(accepted.friendCode, "AB12");

  holder.onFriendRequest = [&](const std::string& id, const std::string&, const std::string&) {
    EXPECT_EQ(holder.respondRelayRequest(false, id), std::nullopt);
  };
  EXPECT_FALSE(add(bea.token, "AB12").ok);
  const FriendAddResult nobody = add(bea.token, "ZZ99");
  EXPECT_FALSE(nobody.ok);
  EXPECT_EQ(nobody.message, "That player is not online");
  // Stopped, the code is free again and no answer can be sent.
  holder.stop();
  EXPECT_FALSE(holder.online());
  // The answer is refused for the missing connection, whatever id it names; r1 was never handed
  // out here.
  EXPECT_EQ(holder.respondRelayRequest(true, "r1"), "Relay not connected");
  // The relay notices the closed connection in its own time, so the request is repeated until the
  // code counts as free; each round is a whole friend request with its own wait.
  ASSERT_TRUE(waitForWithDeletes([&] { return add(bea.token, "AB12").message == "That player is not online"; }));
}

TEST_F(PresenceOnRelay, AStartWithABadCodeLeavesThePresenceAndAGoodOneReplacesIt) {
  PresenceService presence([this] { return at; }, [this]() -> std::optional<std::string> { return ada.token; });
  ASSERT_EQ(start(presence, "AB12", "Ada"), std::nullopt);
  int told = 0;
  // Subscribed after the first start, so told counts only what the calls below cause.
  Subscription counting(presence, [&] { ++told; });
  // Three letters: nothing happens at all.
  EXPECT_EQ(start(presence, "ABC", "Ada"), std::nullopt);
  EXPECT_TRUE(presence.online());
  EXPECT_EQ(told, 0);
  // No error set: clearing it tells nobody.
  presence.clearLastError();
  EXPECT_EQ(told, 0);
  // A second start stops the first connection: the old code is free.
  ASSERT_EQ(start(presence, "EF56", "Ada"), std::nullopt);
  EXPECT_TRUE(presence.online());
  EXPECT_EQ(add(bea.token, "AB12").message, "That player is not online");
}

TEST_F(PresenceOnRelay, AnAnswerThatNeverComesAndAHolderThatLeavesEndTheRequest) {
  PresenceService holder([this] { return at; }, [this]() -> std::optional<std::string> { return ada.token; });
  ASSERT_EQ(start(holder, "AB12", "Ada"), std::nullopt);
  // The holder goes while the request waits: the relay's answer names no
  // code, and the result keeps the one asked for.
  holder.onFriendRequest = [&](const std::string&, const std::string&, const std::string&) { holder.stop(); };
  const FriendAddResult gone = add(bea.token, "ab12");
  EXPECT_FALSE(gone.ok);
  EXPECT_EQ(gone.message, "That player went offline");
  EXPECT_EQ(gone.friendCode, "AB12");
}

TEST_F(PresenceOnRelay, RefusalsSayWhyAndARefusedTokenSignsTheAccountOut) {
  PresenceService none([this] { return at; }, []() -> std::optional<std::string> { return std::nullopt; });
  EXPECT_EQ(start(none, "ab12", "Ada"), "Log in for relay presence");
  bool signedOut = false;
  // One added character is enough to turn a real token into a bad one.
  PresenceService forged([this] { return at; }, [this]() -> std::optional<std::string> { return ada.token + "x"; });
  forged.onUnauthorized = [&] { signedOut = true; };
  const std::optional<std::string> refused = start(forged, "ab12", "Ada");
  ASSERT_TRUE(refused.has_value());
  // The first letter is left out so that both "Unauthorized" and "unauthorized" match.
  EXPECT_NE(refused->find("nauthorized"), std::string::npos) << *refused;
  EXPECT_TRUE(signedOut);
  EXPECT_FALSE(forged.online());

  EXPECT_EQ(add(std::nullopt, "AB12").message, "Log in to add friends via relay");
  // Without its prefix kx-abc leaves three characters, one short of a code.
  EXPECT_EQ(add(bea.token, "kx-abc").message, "Friend code must be 4 letters");
  bool addSignedOut = false;
  EXPECT_NE(add(bea.token + "x", "AB12", [&] { addSignedOut = true; }).message, std::nullopt);
  EXPECT_TRUE(addSignedOut);

  // Nothing listens where the relay should be.
  const RelayAddress nowhere{.host = QStringLiteral("127.0.0.1"), .tcpPort = 1, .wsPort = 1};
  PresenceService lost([&] { return nowhere; }, [this]() -> std::optional<std::string> { return ada.token; });
  const std::optional<std::string> failed = start(lost, "AB12", "Ada");
  ASSERT_TRUE(failed.has_value());
  // Only the start of the message is fixed; what follows it is left open.
  EXPECT_TRUE(failed->starts_with("Presence failed: ")) << *failed;
  std::optional<FriendAddResult> unreachable;
  addFriendThroughRelay(nowhere, bea.token, "AB12", "CD34", "Bea", [&](FriendAddResult r) { unreachable = r; });
  ASSERT_TRUE(waitForWithDeletes([&] { return unreachable.has_value(); }));
  EXPECT_EQ(unreachable->message, "Could not reach relay at 127.0.0.1");
}

}  // namespace
}  // namespace quill::client
