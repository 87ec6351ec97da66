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

class PresenceOnRelay : public ::testing::Test {
 protected:
  quill::testing::LiveServer server{"presence-server"};
  quill::testing::Player ada = quill::testing::signUp(server.http(), "presada", "Ada");
  quill::testing::Player bea = quill::testing::signUp(server.http(), "presbea", "Bea");
  RelayAddress at{.host = QStringLiteral("127.0.0.1"), .tcpPort = server.relayTcp(), .wsPort = server.relayWs()};

  std::optional<std::string> start(PresenceService& presence, const std::string& code, const std::string& name) {
    std::optional<std::optional<std::string>> answer;
    presence.start(code, name, [&](std::optional<std::string> error) { answer = error; });
    EXPECT_TRUE(waitForWithDeletes([&] { return answer.has_value(); }));
    return answer.value_or(std::string("no answer"));
  }
  FriendAddResult add(const std::optional<std::string>& token, const std::string& code) {
    std::optional<FriendAddResult> result;
    addFriendThroughRelay(at, token, code, "cd34", "Bea", [&](FriendAddResult r) { result = r; });
    EXPECT_TRUE(waitForWithDeletes([&] { return result.has_value(); }));
    return result.value_or(FriendAddResult{.message = "no answer"});
  }
};

TEST(FriendCodes, AreFourLettersOrDigitsInUpperCase) {
  EXPECT_EQ(normaliseFriendCode("ab-12"), "AB12");
  EXPECT_EQ(normaliseFriendCode(" Zz9 9 "), "ZZ99");
  EXPECT_EQ(normaliseFriendCode("abc"), "");
  EXPECT_EQ(normaliseFriendCode("abcde"), "");
}

TEST_F(PresenceOnRelay, AFriendRequestReachesTheCodeHolderAndTheAnswerComesBack) {
  PresenceService holder([this] { return at; }, [this]() -> std::optional<std::string> { return ada.token; });
  std::vector<FriendRequest> requests;
  holder.onFriendRequest = [&](const FriendRequest& r) {
    requests.push_back(r);
    holder.answer(r.requestId, true);
  };
  ASSERT_EQ(start(holder, "ab12", "Ada"), std::nullopt);
  EXPECT_TRUE(holder.online());
  const FriendAddResult accepted = add(bea.token, "AB-12");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].fromName, "Bea");
  EXPECT_EQ(requests[0].fromCode, "CD34");
  EXPECT_TRUE(accepted.ok) << accepted.message;
  EXPECT_EQ(accepted.name, "Ada");
  EXPECT_EQ(accepted.friendCode, "AB12");

  holder.onFriendRequest = [&](const FriendRequest& r) { holder.answer(r.requestId, false); };
  const FriendAddResult declined = add(bea.token, "AB12");
  EXPECT_FALSE(declined.ok);
  const FriendAddResult nobody = add(bea.token, "ZZ99");
  EXPECT_FALSE(nobody.ok);
  EXPECT_EQ(nobody.message, "That player is not online");
  // Stopped, the code is free again and no ping is sent for it.
  holder.stop();
  EXPECT_FALSE(holder.online());
  ASSERT_TRUE(waitForWithDeletes([&] { return add(bea.token, "AB12").message == "That player is not online"; }));
}

TEST_F(PresenceOnRelay, WithoutAGoodTokenNoPresenceStarts) {
  PresenceService none([this] { return at; }, []() -> std::optional<std::string> { return std::nullopt; });
  EXPECT_EQ(start(none, "ab12", "Ada"), "Sign in to your account to see your friends online");
  bool signedOut = false;
  PresenceService forged([this] { return at; }, [this]() -> std::optional<std::string> { return ada.token + "x"; });
  forged.onUnauthorized = [&] { signedOut = true; };
  EXPECT_EQ(start(forged, "ab12", "Ada"), "The relay refused this account: sign in again");
  EXPECT_TRUE(signedOut);
  EXPECT_FALSE(forged.online());
  EXPECT_EQ(add(std::nullopt, "AB12").message, "Sign in to your account to see your friends online");
  EXPECT_EQ(add(bea.token + "x", "AB12").message, "The relay refused this account: sign in again");
}

}  // namespace
}  // namespace quill::client
