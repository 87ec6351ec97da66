#pragma once
// Players who sign up over the account service and greet the world over
// its simulation links: what the loopback tests of the real server share.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>

#include "live_server.h"
#include "net_clients.h"

namespace quill::testing {

struct Player {
  std::string token;
  std::string accountId;
  std::string characterId;
};

inline Player signUp(std::uint16_t http, const std::string& user, const std::string& character) {
  const auto reg = httpCall(http, "POST", "/auth/register",
                            Json{{"username", user}, {"password", "correct horse"}, {"email", user + "@example.org"}});
  EXPECT_EQ(reg.status, 201) << reg.body.dump();
  const auto login = httpCall(http, "POST", "/auth/login", Json{{"username", user}, {"password", "correct horse"}});
  EXPECT_EQ(login.status, 200) << login.body.dump();
  Player p{login.body.value("token", ""), login.body.value("accountId", ""), ""};
  const auto made =
      httpCall(http, "POST", "/characters", Json{{"name", character}, {"sheet", Json::object()}}, p.token);
  EXPECT_EQ(made.status, 201) << made.body.dump();
  p.characterId = made.body.value("id", "");
  return p;
}

inline Json hello(const Player& p, std::int64_t lastAcked = 0) {
  Json h{{"t", "sim_hello"},     {"clientSimVersion", 1}, {"name", "Whoever"},
         {"shardId", "world-1"}, {"token", p.token},      {"characterId", p.characterId}};
  if (lastAcked > 0) h["lastAckedBatchSeq"] = lastAcked;
  return h;
}

inline Json chatLine(const std::string& text) {
  return Json{{"t", "sim_intent"}, {"intent", {{"type", "chat"}, {"channel", "say"}, {"text", text}}}};
}

// Ada and Bram sign up on a first run of the server over `dir`, so that the
// run the test starts next names an account that already exists.
inline std::pair<Player, Player> signUpBeforeTheAdministratorIsNamed(const std::filesystem::path& dir) {
  LiveServer first({.dataDir = dir.string()});
  Player ada = signUp(first.app().httpPort(), "ada_lovelace", "Ada");
  Player bram = signUp(first.app().httpPort(), "bram_stoker", "Bram");
  return {std::move(ada), std::move(bram)};
}

}  // namespace quill::testing
