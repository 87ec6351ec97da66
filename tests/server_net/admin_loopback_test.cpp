// Every administrator command through the real server: a player without the
// right is refused each one and nobody sees it take effect; the
// administrator is answered, and what the command does reaches whom it
// concerns over the wire.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "live_server.h"
#include "loopback_players.h"
#include "net_clients.h"
#include "sim/items/item_instance_ids.h"

namespace quill::testing {
namespace {

using namespace std::chrono_literals;

// The events of the batches that arrive until one that `last` accepts (that
// batch included), or all that came before the wait ran out.
std::vector<Json> eventsThrough(SimTestClient& c, const std::function<bool(const Json&)>& last,
                                std::chrono::milliseconds wait = 4000ms) {
  std::vector<Json> out;
  const auto end = std::chrono::steady_clock::now() + wait;
  while (std::chrono::steady_clock::now() < end) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    const auto batch = c.until("sim_events", left);
    if (!batch) break;
    bool done = false;
    for (const Json& e : (*batch)["events"]) {
      out.push_back(e);
      done = done || last(e);
    }
    if (done) break;
  }
  return out;
}

std::function<bool(const Json&)> ofType(const std::string& type) {
  return [type](const Json& e) { return e.value("type", "") == type; };
}

const Json* find(const std::vector<Json>& events, const std::string& type) {
  const auto it = std::find_if(events.begin(), events.end(), ofType(type));
  return it == events.end() ? nullptr : &*it;
}

// The administrator's answer to a line: the command's own answer, a
// refusal, or the event a clear command answers with.
bool answers(const Json& e) {
  const std::string type = e.value("type", "");
  return type == "admin_command_applied" || type == "chat_rejected" || type == "arena_cooldown_cleared" ||
         type == "activity_cooldown_cleared";
}

// What a served command may change; a refused command shows none of it to
// anyone.
constexpr const char* kEffects[] = {"quest_reward",
                                    "quest_accepted",
                                    "travel",
                                    "experience_granted",
                                    "forge_codex",
                                    "teleport_stone_state",
                                    "day_night_clock",
                                    "land_weather",
                                    "loot_granted",
                                    "arena_cooldown_cleared",
                                    "activity_cooldown_cleared",
                                    "admin_command_applied"};

TEST(AdminLoopback, EveryCommandIsRefusedToAPlayerAndServedToTheAdministrator) {
  const auto dir = freshDir("admin-every");
  const auto [ada, bram] = signUpBeforeTheAdministratorIsNamed(dir);
  LiveServer s({.dataDir = dir.string(), .admins = {"ada_lovelace"}});
  TcpLineClient a(s.tcp());
  TcpLineClient b(s.tcp());
  a.send(hello(ada));
  ASSERT_TRUE(a.until("sim_welcome"));
  const auto snapA = a.until("sim_snapshot");
  ASSERT_TRUE(snapA);
  a.send(Json{{"t", "sim_ready"}});
  b.send(hello(bram));
  ASSERT_TRUE(b.until("sim_welcome"));
  const auto snapB = b.until("sim_snapshot");
  ASSERT_TRUE(snapB);
  b.send(Json{{"t", "sim_ready"}});
  ASSERT_TRUE(a.untilEvent("actor_joined"));
  const std::string ax = (*snapA)["actor"]["tileX"].dump(), ay = (*snapA)["actor"]["tileY"].dump();
  const std::string bx = (*snapB)["actor"]["tileX"].dump(), by = (*snapB)["actor"]["tileY"].dump();

  // Bram tries every command the server runs for administrators.
  const std::vector<std::string> attempts = {"/where",
                                             "/tp " + ax + " " + ay + " 101",
                                             "/tpplayer Ada " + bx + " " + by + " 101",
                                             "/tpto Ada",
                                             "/levelup 3",
                                             "/levelup Ada 3",
                                             "/nightreign",
                                             "/invisible",
                                             "/item 288 3",
                                             "/rites",
                                             "/monster 1121",
                                             "/unlockwarps",
                                             "/time night",
                                             "/rain start quill",
                                             "/arenaclear",
                                             "/activityclear",
                                             "  /ITEM 288 3",
                                             "/questline mainland 2"};
  for (const std::string& line : attempts) {
    b.send(chatLine(line));
    const std::vector<Json> seen = eventsThrough(b, ofType("chat_rejected"));
    const Json* refused = find(seen, "chat_rejected");
    ASSERT_NE(refused, nullptr) << line;
    EXPECT_EQ((*refused)["reason"], "admin_only") << line;
    for (const char* effect : kEffects) EXPECT_EQ(find(seen, effect), nullptr) << line << ": " << effect;
  }
  // Nothing of it reached Ada: not as chat, not as a change.
  const std::vector<Json> adaSaw = eventsThrough(
      a, [](const Json&) { return false; }, 600ms);
  // A busy server may introduce Bram to her once more in a later turn, as
  // it takes in the two players' readiness: his arrival followed by a travel
  // to where he stands. That is no change of anything; a travel a command
  // made would name another tile or Ada.
  std::vector<Json> changes;
  for (std::size_t i = 0; i < adaSaw.size(); ++i) {
    const Json& e = adaSaw[i];
    const bool introduction = i > 0 && e.value("type", "") == "travel" &&
                              adaSaw[i - 1].value("type", "") == "actor_joined" &&
                              adaSaw[i - 1].value("actorId", "") == e.value("actorId", "") &&
                              adaSaw[i - 1].value("floorId", -1) == e.value("floorId", -2) &&
                              adaSaw[i - 1].value("toX", -1) == e.value("toX", -2) &&
                              adaSaw[i - 1].value("toY", -1) == e.value("toY", -2);
    if (!introduction) changes.push_back(e);
  }
  for (const char* effect : {"chat", "actor_left", "travel", "experience_granted", "day_night_clock", "land_weather"}) {
    const Json* got = find(changes, effect);
    EXPECT_EQ(got, nullptr) << effect << ": " << (got != nullptr ? got->dump() : std::string());
  }
  // "/commands" is the one line a player is answered, with a player's list.
  b.send(chatLine("/commands"));
  const std::vector<Json> listed = eventsThrough(b, ofType("admin_command_applied"));
  const Json* playerList = find(listed, "admin_command_applied");
  ASSERT_NE(playerList, nullptr);
  const std::string playerText = (*playerList)["message"];
  EXPECT_NE(playerText.find("administrators"), std::string::npos) << playerText;
  EXPECT_EQ(playerText.find("/monster"), std::string::npos) << playerText;

  struct Case {
    std::string line;
    std::string answer;   // the answer's event type
    std::string message;  // its message (or, for a refusal, its reason); empty: not checked
    std::string effect;   // an event the command causes; empty: none to check
    SimTestClient* on;    // who receives the effect
  };
  const std::vector<Case> cases = {
      {"/where", "admin_command_applied", "Floor 101 at " + ax + ", " + ay + ".", "", nullptr},
      {"/tp " + ax + " " + ay + " 101", "admin_command_applied", "Teleported to " + ax + ", " + ay + " on floor 101.",
       "travel", &a},
      {"/tpplayer Bram " + bx + " " + by + " 101", "admin_command_applied",
       "Teleported Bram to " + bx + ", " + by + " on floor 101.", "travel", &b},
      {"/tpto Bram Ada", "admin_command_applied", "Teleported Bram next to Ada.", "travel", &b},
      {"/tpto Bram", "admin_command_applied", "Teleported next to Bram.", "travel", &a},
      {"/levelup 2", "admin_command_applied", "Ada is now level 3.", "experience_granted", &a},
      {"/levelup Bram 1", "admin_command_applied", "Bram is now level 2.", "experience_granted", &b},
      {"/invisible", "admin_command_applied", "You are invisible.", "actor_left", &b},
      {"/invisible off", "admin_command_applied", "You are visible again.", "actor_joined", &b},
      {"/nightreign", "admin_command_applied", "", "", nullptr},
      {"/item 288 1", "admin_command_applied", "Granted 1 x Small Healing Draught.", "loot_granted", &a},
      {"/rites", "admin_command_applied", "", "forge_codex", &a},
      {"/monster 1121", "admin_command_applied", "", "entity_snapshot", &a},
      {"/unlockwarps", "admin_command_applied", "", "teleport_stone_state", &a},
      {"/time day", "admin_command_applied", "World time set to 12:00.", "day_night_clock", &b},
      {"/rain start quill", "admin_command_applied", "", "land_weather", &b},
      {"/questline mainland 2", "admin_command_applied", "", "quest_reward", &a},
      // The right is granted; the place is not: only beside the arena master.
      {"/arenaclear", "chat_rejected", "arena_clear_need_master", "", nullptr},
      {"/activityclear", "activity_cooldown_cleared", "", "", nullptr},
  };
  for (const Case& c : cases) {
    a.send(chatLine(c.line));
    std::vector<Json> seen = eventsThrough(a, answers);
    const auto at = std::find_if(seen.begin(), seen.end(), answers);
    ASSERT_NE(at, seen.end()) << c.line;
    const Json& answer = *at;
    EXPECT_EQ(answer["type"], c.answer) << c.line << ": " << answer.dump();
    if (c.answer == "admin_command_applied") {
      const std::string word = c.line.substr(0, c.line.find(' '));
      EXPECT_EQ(answer["command"], word) << c.line;
      if (!c.message.empty()) {
        EXPECT_EQ(answer["message"], c.message) << c.line;
      }
    } else if (c.answer == "chat_rejected") {
      EXPECT_EQ(answer["reason"], c.message) << c.line;
    }
    if (c.on == nullptr) continue;
    if (c.on == &a) {
      if (find(seen, c.effect) == nullptr) seen = eventsThrough(a, ofType(c.effect), 2000ms);
      EXPECT_NE(find(seen, c.effect), nullptr) << c.line << ": " << c.effect;
    } else {
      const std::vector<Json> there = eventsThrough(b, ofType(c.effect));
      EXPECT_NE(find(there, c.effect), nullptr) << c.line << ": " << c.effect;
    }
  }
  // The administrator's list names what this server runs for it.
  a.send(chatLine("/commands"));
  const std::vector<Json> adminListed = eventsThrough(a, ofType("admin_command_applied"));
  const Json* adminList = find(adminListed, "admin_command_applied");
  ASSERT_NE(adminList, nullptr);
  const std::string adminText = (*adminList)["message"];
  for (const char* word : {"/monster", "/tpplayer", "/unlockwarps", "/activityclear", "/questline"}) {
    EXPECT_NE(adminText.find(word), std::string::npos) << word << " in " << adminText;
  }
}

// A name the server was started with gets the role when its account is
// registered later, whatever the letter case it is signed up in; a name it
// was not started with stays a player.
TEST(AdminLoopback, AnAdministratorNamedBeforeTheAccountExistsGetsTheRoleAtRegistration) {
  LiveServer s("admin-later", {.admins = {" Gm_Tester "}});
  const Player gm = signUp(s.http(), "GM_tester", "Gwen");
  const Player bram = signUp(s.http(), "bram_stoker", "Bram");
  EXPECT_EQ(httpCall(s.http(), "GET", "/account/compliance", nullptr, gm.token).body.value("role", ""), "admin");
  EXPECT_EQ(httpCall(s.http(), "GET", "/account/compliance", nullptr, bram.token).body.value("role", ""), "player");

  // The world takes the role from the account: the administrator is answered, the player refused.
  TcpLineClient g(s.tcp());
  TcpLineClient b(s.tcp());
  for (const auto& [client, player] : {std::pair{&g, &gm}, std::pair{&b, &bram}}) {
    client->send(hello(*player));
    ASSERT_TRUE(client->until("sim_welcome"));
    ASSERT_TRUE(client->until("sim_snapshot"));
    client->send(Json{{"t", "sim_ready"}});
  }
  g.send(chatLine("/where"));
  const std::vector<Json> gmSaw = eventsThrough(g, answers);
  const auto gmAnswer = std::find_if(gmSaw.begin(), gmSaw.end(), answers);
  ASSERT_NE(gmAnswer, gmSaw.end());
  EXPECT_EQ((*gmAnswer)["type"], "admin_command_applied") << gmAnswer->dump();
  b.send(chatLine("/where"));
  const std::vector<Json> bramSaw = eventsThrough(b, answers);
  const Json* refused = find(bramSaw, "chat_rejected");
  ASSERT_NE(refused, nullptr);
  EXPECT_EQ((*refused)["reason"], "admin_only");
}

// An administrator's grant names the rows it makes and is followed by the
// bag as the server holds it, so the client knows each new row by the
// server's own id: a later action naming that id is the server's row.
TEST(AdminLoopback, AGrantedItemsRowsCarryTheServersIdsAndTheBagFollows) {
  const auto dir = freshDir("admin-grant-ids");
  const auto [ada, bram] = signUpBeforeTheAdministratorIsNamed(dir);
  LiveServer s({.dataDir = dir.string(), .admins = {"ada_lovelace"}});
  TcpLineClient a(s.tcp());
  a.send(hello(ada));
  ASSERT_TRUE(a.until("sim_welcome"));
  ASSERT_TRUE(a.until("sim_snapshot"));
  a.send(Json{{"t", "sim_ready"}});

  a.send(chatLine("/item 8700 2"));
  const std::vector<Json> seen = eventsThrough(a, answers);
  std::vector<std::string> granted;
  for (const Json& e : seen) {
    if (e.value("type", "") == "loot_granted") granted.push_back(e.value("itemInstanceId", ""));
  }
  std::string told;
  for (const Json& e : seen) told += e.value("type", "") + " ";
  ASSERT_EQ(granted.size(), 2u) << told;
  EXPECT_NE(granted[0], granted[1]);
  for (const std::string& id : granted) EXPECT_TRUE(sim::ItemInstanceIds::isValid(id)) << id;
  // The bag follows the grants, holding the rows by those ids.
  const auto bag = std::find_if(seen.rbegin(), seen.rend(), ofType("equipment_changed"));
  ASSERT_NE(bag, seen.rend());
  std::vector<std::string> held;
  for (const Json& row : (*bag)["inventory"]) held.push_back(row.value("itemInstanceId", ""));
  for (const std::string& id : granted) EXPECT_NE(std::find(held.begin(), held.end(), id), held.end()) << id;
  const auto loot = std::find_if(seen.begin(), seen.end(), ofType("loot_granted"));
  EXPECT_LT(std::distance(seen.begin(), loot), std::distance(seen.begin(), bag.base() - 1))
      << "the bag comes after the grants it holds";

  // The second sword, named only by the id the client was told, is the
  // server's row: it leaves the bag.
  a.send(Json{{"t", "sim_intent"},
              {"intent",
               {{"type", "drop_item"},
                {"itemClassId", (*loot)["itemClassId"]},
                {"itemInstanceId", granted[1]},
                {"count", 1}}}});
  const std::vector<Json> dropped = eventsThrough(a, ofType("equipment_changed"));
  const Json* after = find(dropped, "equipment_changed");
  ASSERT_NE(after, nullptr);
  std::vector<std::string> left;
  for (const Json& row : (*after)["inventory"]) left.push_back(row.value("itemInstanceId", ""));
  EXPECT_EQ(std::find(left.begin(), left.end(), granted[1]), left.end());
  EXPECT_NE(std::find(left.begin(), left.end(), granted[0]), left.end());
}

}  // namespace
}  // namespace quill::testing
