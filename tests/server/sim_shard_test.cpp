#include "sim/server/sim_shard.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <vector>

#include "imports/catalog_bootstrap.h"
#include "imports/content_versions.h"
#include "imports/coop_world_content.h"
#include "imports/item_balance.h"
#include "imports/item_catalog.h"
#include "imports/item_kind.h"
#include "sim/combat/gear_auras.h"
#include "sim/core/asset_bundle.h"
#include "sim/core/clock.h"
#include "sim/core/random.h"
#include "sim/core/timestamp.h"
#include "sim/forge/forge_crafting.h"
#include "sim/forge/elemental_runes.h"
#include "sim/forge/forge_costs.h"
#include "sim/items/altar_records.h"
#include "sim/items/boss_chest_records.h"
#include "sim/items/hotbar_authority.h"
#include "sim/items/item_bindings.h"
#include "sim/items/map_chest_authority.h"
#include "sim/items/map_chest_records.h"
#include "sim/map/floor_features.h"
#include "sim/map/residence.h"
#include "sim/party/arena_authority.h"
#include "sim/party/night_reign_authority.h"
#include "sim/party/reputation.h"
#include "sim/progression/combat_skill.h"
#include "sim/progression/progress_curves.h"
#include "sim/protocol/envelope.h"
#include "sim/protocol/shared_payloads.h"
#include "sim/protocol/wire_parse.h"
#include "sim/server/account_stash_store.h"
#include "sim/server/intent_log.h"
#include "sim/server/pose_relay_gate.h"
#include "sim/server/server_sheet_codec.h"
#include "sim/server/shard_world.h"
#include "sim/server/sim_shard_registry.h"
#include "sim/server/social_coordinator.h"
#include "sim/server/world_sim_log.h"
#include "sim/world/headless_dungeon_state.h"
#include "sim/world/plain_sight.h"
#include "tests/world/world_fixture.h"

namespace quill::sim::testing {
namespace {

using wire::Json;

// What the shard sent, as parsed messages.
class RecordingLink final : public SimClientLink {
 public:
  void sendText(std::string text) override { sent.push_back(wire::parseWireJson(text)); }
  void close() override { closed = true; }
  [[nodiscard]] std::string peer() const override { return "test"; }

  [[nodiscard]] std::vector<Json> ofType(std::string_view t) const {
    std::vector<Json> out;
    for (const Json& m : sent) {
      if (envelopeType(m) == t) out.push_back(m);
    }
    return out;
  }
  [[nodiscard]] std::vector<std::string> eventTypes() const {
    std::vector<std::string> out;
    for (const Json& m : ofType("sim_events")) {
      for (const Json& e : m["events"]) out.push_back(e["type"].get<std::string>());
    }
    return out;
  }

  std::vector<Json> sent;
  bool closed = false;
};

// Tokens are "tok-<character>"; a lease can be held by a foreign server.
class MemoryServices final : public ShardServices {
 public:
  std::optional<SimPlayerIdentity> authenticate(const std::string& token,
                                                const std::optional<std::string>& characterId) override {
    const auto it = players.find(token);
    if (it == players.end() || !characterId || *characterId != it->second.characterId) return std::nullopt;
    return it->second;
  }
  Json loadSheet(const SimPlayerIdentity& p) override {
    if (failLoad) throw std::runtime_error("disk on fire");
    return sheets.contains(p.characterId) ? sheets[p.characterId] : Json::object();
  }
  bool saveSheet(const SimPlayerIdentity& p, const Json& sheet) override {
    if (failSave) return false;
    sheets[p.characterId] = sheet;
    ++saves;
    return true;
  }
  bool acquireLease(const SimPlayerIdentity& p) override {
    if (foreignLeases.contains(p.characterId)) return false;
    leases[p.characterId] = p.sessionId;
    return true;
  }
  void releaseLease(const SimPlayerIdentity& p) override {
    if (leases[p.characterId] == p.sessionId) leases.erase(p.characterId);
  }

  void add(const std::string& characterId, const std::string& name, bool admin = false,
           const std::string& session = "s1", const std::string& world = "") {
    players["tok-" + characterId + (session == "s1" ? "" : "-" + session)] =
        SimPlayerIdentity{"acc-" + characterId, characterId, session, name, admin, world};
  }
  void grantMigration(const SimPlayerIdentity& p) override {
    releaseLease(p);
    granted.insert(p.characterId);
  }
  bool adoptCharacter(const SimPlayerIdentity& p, const std::string& worldId) override {
    if (!granted.contains(p.characterId)) return false;
    for (auto& [token, who] : players) {
      if (who.characterId == p.characterId) who.worldId = worldId;
    }
    return true;
  }

  AccountStashStore* stashStore() override { return &stashes; }
  SocialCoordinator* social() override { return friendships; }
  void relayBossSummoned(const std::string& worldId, const BossSummonedEvent& notice) override {
    relayedNotices.emplace_back(worldId, notice);
  }
  bool relayParty(const Json& message) override {
    if (!otherWorlds) return false;
    relayedParty.push_back(message);
    return true;
  }
  // Hands the party messages relayed so far to a world, as the cluster would.
  void handParty(SimShard& to) {
    const std::vector<Json> messages = std::move(relayedParty);
    relayedParty.clear();
    for (const Json& m : messages) to.deliverRelayedParty(m);
    to.flush();
  }

  MemoryAccountStashStore stashes;
  SocialCoordinator* friendships = nullptr;
  std::map<std::string, SimPlayerIdentity> players;
  std::map<std::string, Json> sheets;
  std::map<std::string, std::string> leases;
  std::set<std::string> foreignLeases;
  std::set<std::string> granted;
  std::vector<std::pair<std::string, BossSummonedEvent>> relayedNotices;
  bool otherWorlds = false;
  std::vector<Json> relayedParty;
  bool failSave = false;
  bool failLoad = false;
  int saves = 0;
};

class SimShardTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const char* root = std::getenv("QUILL_SOURCE_DIR");
    FolderAssetBundle bundle(root != nullptr ? root : ".");
    content = std::make_unique<CoopWorldContent>(loadCoopWorldContent(&bundle));
  }
  static void TearDownTestSuite() { content.reset(); }

  void SetUp() override {
    log = std::make_unique<WorldSimLog>([this](std::string_view l) { logLines.emplace_back(l); }, &clock, 10'000);
    make({});
  }

  void make(SimShardOptions options, IntentRecorder* recorder = nullptr) {
    shard = std::make_unique<SimShard>(std::make_unique<ShardWorld>(*content, 42, 1'700'000'000'000), services, clock,
                                       *log, std::move(options), recorder);
  }

  struct Client {
    std::shared_ptr<RecordingLink> link;
    SimShard::ClientId id = 0;
  };
  Client connect() {
    Client c{std::make_shared<RecordingLink>()};
    c.id = shard->attach(c.link);
    return c;
  }
  // Each message is followed by the end of a step, which sends the batches.
  void send(const Client& c, const Json& message) {
    shard->receive(c.id, wire::dumpWireJson(message));
    shard->flush();
  }
  Client join(const std::string& characterId, std::int64_t lastAcked = 0, const std::string& token = "") {
    Client c = connect();
    SimHelloMessage hello{.name = "ignored",
                          .shardId = "world-1",
                          .token = token.empty() ? "tok-" + characterId : token,
                          .characterId = characterId,
                          .lastAckedBatchSeq = lastAcked};
    send(c, hello.toJson());
    send(c, SimReadyMessage{}.toJson());
    return c;
  }
  void intent(const Client& c, Json intentJson) { send(c, SimIntentMessage{.intent = std::move(intentJson)}.toJson()); }
  // Ada and Bram in the world at the town's gate, each on a link of its own,
  // with their actors (null when one did not enter).
  struct TwoPlayers {
    Client a, b;
    HeadlessActor* ada = nullptr;
    HeadlessActor* bram = nullptr;
  };
  TwoPlayers adaAndBram() {
    services.add("c1", "Ada");
    services.add("c2", "Bram");
    TwoPlayers p{join("c1"), join("c2")};
    p.ada = shard->shardWorld().world().actorState("chr-c1");
    p.bram = shard->shardWorld().world().actorState("chr-c2");
    return p;
  }

  static std::unique_ptr<CoopWorldContent> content;
  ManualClock clock{timestampFromMillis(1'700'000'000'000)};
  std::vector<std::string> logLines;
  std::unique_ptr<WorldSimLog> log;
  MemoryServices services;
  std::unique_ptr<SimShard> shard;
};
std::unique_ptr<CoopWorldContent> SimShardTest::content;

TEST_F(SimShardTest, HelloIsWelcomedWithTheStoresNameAndAServerChosenActor) {
  services.add("c1", "Ada");
  const Client c = join("c1");
  const auto welcomes = c.link->ofType("sim_welcome");
  ASSERT_EQ(welcomes.size(), 1u);
  const SimWelcomeMessage w = SimWelcomeMessage::fromJson(welcomes[0]);
  EXPECT_EQ(w.actorId, "chr-c1");
  EXPECT_EQ(w.name, "Ada");  // not the hello's "ignored"
  EXPECT_EQ(w.simEpoch, shard->epoch());
  EXPECT_EQ(w.shardId, "world-1");
  // The content this server loaded, which a client compares with its own.
  const ContentVersions& loaded = LoadedContentVersions::current();
  EXPECT_EQ(w.contentVersions,
            (ContentVersionSet{
                .spells = loaded.spells, .items = loaded.items, .monsters = loaded.monsters, .maps = loaded.maps}));
  EXPECT_GT(w.contentVersions.maps, 0);
  const auto snaps = c.link->ofType("sim_snapshot");
  ASSERT_EQ(snaps.size(), 1u);
  EXPECT_EQ(snaps[0]["snapshotReason"], "login");
  EXPECT_EQ(snaps[0]["baselineSeq"], 0);
  EXPECT_EQ(snaps[0]["actor"]["floorId"], 101);
  EXPECT_EQ(services.leases["c1"], "s1");
}

// The events of a type among what a link was sent.
std::vector<Json> eventsOfType(const RecordingLink& link, std::string_view type) {
  std::vector<Json> out;
  for (const Json& m : link.ofType("sim_events")) {
    for (const Json& e : m["events"]) {
      if (e["type"] == type) out.push_back(e);
    }
  }
  return out;
}

// The texts of the "boss_summoned" events a client was sent.
std::vector<std::string> summonNotices(const RecordingLink& link) {
  std::vector<std::string> out;
  for (const Json& m : link.ofType("sim_events")) {
    for (const Json& e : m["events"]) {
      if (e["type"] == "boss_summoned") out.push_back(e["text"].get<std::string>());
    }
  }
  return out;
}

// A boss summon is a notice for every player of the cluster: the world's
// own players hear it, and it goes out for the other worlds; a notice from
// another world reaches every player here and is not sent on again.
TEST_F(SimShardTest, ABossSummonNoticeGoesToTheOtherWorldsAndOneFromThemReachesEveryPlayer) {
  TwoPlayers p = adaAndBram();
  ASSERT_NE(p.ada, nullptr);
  ASSERT_NE(p.bram, nullptr);
  HeadlessDungeonState& world = shard->shardWorld().world();
  constexpr std::int64_t kPit = 9901;
  std::vector<std::string> rows(12, "#..................#");
  rows.front() = rows.back() = std::string(20, '#');
  CachedFloorMap map = drawnFloor(rows);
  map.layers["items"][4][10] = 6115;
  world.collision.registerFloor(kPit, map, {});
  world.authority.registerFloor(kPit, map, {});
  world.summonAltairsByFloor.insert_or_assign(kPit, parseSummonAltairs(Json::parse(R"({"summonAltairs": [
      {"x": 10, "y": 4, "itemIds": [288], "creatureId": 901, "summonPlace": "in the test pit"}]})")));
  p.ada->floorId = kPit;
  p.ada->x = 10 * 16 + 8;
  p.ada->y = 5 * 16 + 8;
  p.ada->inventory.push_back(HeadlessInventoryEntry{.itemClassId = 288, .count = 1});
  const auto index = static_cast<std::int64_t>(p.ada->inventory.size() - 1);

  intent(p.a, Json{{"type", "summon_altair"}, {"tileX", 10}, {"tileY", 4}, {"inventoryIndices", Json::array({index})}});
  ASSERT_EQ(services.relayedNotices.size(), 1u) << ::testing::PrintToString(p.a.link->eventTypes());
  EXPECT_EQ(services.relayedNotices[0].first, "world-1");
  EXPECT_EQ(services.relayedNotices[0].second.creatureId, 901);
  const std::string said = services.relayedNotices[0].second.text;
  EXPECT_NE(said.find("in the test pit"), std::string::npos) << said;
  EXPECT_EQ(summonNotices(*p.b.link), std::vector<std::string>{said});

  shard->deliverRelayedNotice(BossSummonedEvent{.creatureId = 902, .floorId = 5, .text = "The Wyrm stirs far away"});
  shard->flush();
  EXPECT_EQ(summonNotices(*p.a.link).back(), "The Wyrm stirs far away");
  EXPECT_EQ(summonNotices(*p.b.link).back(), "The Wyrm stirs far away");
  EXPECT_EQ(services.relayedNotices.size(), 1u);
}

// A party invitation to a player of another world: it crosses by name, the
// inviter hears that it went out, or that nobody took it; accepting moves the
// invited player, saved, into the inviter's world, which joins the two.
TEST_F(SimShardTest, APartyInvitationCrossesWorldsAndAcceptingMovesThePlayerIntoTheParty) {
  services.otherWorlds = true;
  services.add("c1", "Ada", false, "s1", "world-1");
  services.add("c2", "Bram", false, "s1", "world-2");
  const Client ada = join("c1");
  SimShard other(std::make_unique<ShardWorld>(*content, 43, 1'700'000'000'000), services, clock, *log,
                 {.shardId = "world-2"});
  Client bram{std::make_shared<RecordingLink>()};
  bram.id = other.attach(bram.link);
  const auto toOther = [&](const Json& message) {
    other.receive(bram.id, wire::dumpWireJson(message));
    other.flush();
  };
  toOther(SimHelloMessage{.shardId = "world-2", .token = "tok-c2", .characterId = "c2"}.toJson());
  toOther(SimReadyMessage{}.toJson());
  ASSERT_EQ(bram.link->ofType("sim_welcome").size(), 1u);
  const auto later = [&](std::int64_t ms) {
    clock.advanceMillis(ms);
    shard->tick();
    shard->flush();
  };

  // Nobody anywhere answers: once the wait is over, the inviter is told.
  intent(ada, Json{{"type", "invite_party"}, {"targetName", "Nobody"}});
  ASSERT_EQ(services.relayedParty.size(), 1u);
  EXPECT_EQ(services.relayedParty[0]["step"], "invite");
  services.relayedParty.clear();
  EXPECT_TRUE(eventsOfType(*ada.link, "party_action_rejected").empty());
  later(6'000);
  ASSERT_EQ(eventsOfType(*ada.link, "party_action_rejected").size(), 1u);
  EXPECT_EQ(eventsOfType(*ada.link, "party_action_rejected")[0]["reason"], "unknown_player");

  // Bram's world finds him; its word reaches Ada, and no refusal follows.
  intent(ada, Json{{"type", "invite_party"}, {"targetName", "bram"}});
  services.handParty(other);
  const auto invites = eventsOfType(*bram.link, "party_invite_received");
  ASSERT_EQ(invites.size(), 1u);
  EXPECT_EQ(invites[0]["fromName"], "Ada");
  EXPECT_EQ(invites[0]["fromWorldId"], "world-1");
  services.handParty(*shard);
  const auto sent = eventsOfType(*ada.link, "party_invite_received");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["toName"], "Bram");
  later(6'000);
  EXPECT_EQ(eventsOfType(*ada.link, "party_action_rejected").size(), 1u);

  // He accepts: Ada's world expects him, his is left, saved, and he is told where to go.
  const int savesBefore = services.saves;
  toOther(SimIntentMessage{.intent = Json{{"type", "accept_party_invite"}}}.toJson());
  ASSERT_EQ(services.relayedParty.size(), 1u);
  EXPECT_EQ(services.relayedParty[0]["step"], "accepted");
  services.handParty(*shard);
  const auto moves = bram.link->ofType("sim_world_migrate");
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves[0]["shardId"], "world-1");
  EXPECT_TRUE(bram.link->closed);
  EXPECT_EQ(other.playerCount(), 0u);
  EXPECT_GT(services.saves, savesBefore);
  EXPECT_TRUE(services.granted.contains("c2"));

  // In Ada's world he is taken in, and the two are one party.
  const Client there = join("c2");
  ASSERT_EQ(there.link->ofType("sim_welcome").size(), 1u);
  EXPECT_EQ(services.players["tok-c2"].worldId, "world-1");
  for (const Client* c : {&ada, &there}) {
    const auto updates = eventsOfType(*c->link, "party_updated");
    const auto joined = std::find_if(updates.begin(), updates.end(), [](const Json& e) { return e["reason"] == "joined"; });
    ASSERT_NE(joined, updates.end());
    EXPECT_EQ((*joined)["leaderActorId"], "chr-c1");
    ASSERT_EQ((*joined)["members"].size(), 2u);
    EXPECT_EQ((*joined)["members"][1]["name"], "Bram");
  }
}

// Without other worlds the invitation finds nobody at once, as ever; a
// player who arrives after the inviter left is told the invitation expired,
// and one who arrives before the word of its coming joins when it comes.
TEST_F(SimShardTest, APartyInvitationWithNoOtherWorldOrNoInviterLeftEndsInItsRefusal) {
  services.add("c1", "Ada");
  const Client ada = join("c1");
  intent(ada, Json{{"type", "invite_party"}, {"targetName", "Nobody"}});
  ASSERT_EQ(eventsOfType(*ada.link, "party_action_rejected").size(), 1u);
  EXPECT_EQ(eventsOfType(*ada.link, "party_action_rejected")[0]["reason"], "unknown_player");

  services.add("c2", "Bram");
  shard->deliverRelayedParty(
      Json{{"step", "accepted"}, {"toWorldId", "world-1"}, {"fromCharacterId", "c9"}, {"joinerCharacterId", "c2"}});
  // Bad or foreign messages change nothing.
  for (const char* bad : {R"(5)", R"({"step":"accepted","toWorldId":"world-1"})", R"({"step":"invite","toName":"Ada"})",
                          R"({"step":"invite","fromWorldId":"world-1","fromCharacterId":"c7","toName":"Ada"})"}) {
    shard->deliverRelayedParty(Json::parse(bad));
  }
  const Client bram = join("c2");
  const auto refused = eventsOfType(*bram.link, "party_action_rejected");
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0]["reason"], "invite_expired");
  EXPECT_TRUE(eventsOfType(*ada.link, "party_invite_received").empty());

  // A player who comes in before the word of its coming joins when the word does.
  services.add("c3", "Cai");
  const Client cai = join("c3");
  EXPECT_TRUE(eventsOfType(*cai.link, "party_action_rejected").empty());
  shard->deliverRelayedParty(
      Json{{"step", "accepted"}, {"toWorldId", "world-1"}, {"fromCharacterId", "c1"}, {"joinerCharacterId", "c3"}});
  shard->flush();
  const auto updates = eventsOfType(*cai.link, "party_updated");
  ASSERT_FALSE(updates.empty());
  EXPECT_EQ(updates.back()["reason"], "joined");
  EXPECT_EQ(updates.back()["leaderActorId"], "chr-c1");
}

TEST_F(SimShardTest, ASalvageRefusalIsWrittenToTheServerLog) {
  TwoPlayers p = adaAndBram();
  ASSERT_NE(p.ada, nullptr);
  intent(p.a, Json{{"type", "salvage_item"}, {"inventoryIndex", 0}});
  const auto line = std::find_if(logLines.begin(), logLines.end(), [](const std::string& l) {
    return l.find("[INFO] salvage refused actorId=chr-c1 reason=not_at_salvager index=0 ") != std::string::npos;
  });
  ASSERT_NE(line, logLines.end());
  EXPECT_NE(line->find(" floor=" + std::to_string(p.ada->floorId) + " "), std::string::npos) << *line;
}

TEST_F(SimShardTest, TravelNothingBacksIsAWarningInTheServerLog) {
  TwoPlayers p = adaAndBram();
  ASSERT_NE(p.ada, nullptr);
  const std::string from =
      std::to_string(p.ada->floorId) + ":" + std::to_string(p.ada->tileX()) + "," + std::to_string(p.ada->tileY());
  intent(p.a, Json{{"type", "travel"}, {"floorId", 55}, {"toX", 2}, {"toY", 3}});
  const std::string expected = "[WARN] travel rejected actor=chr-c1 from=" + from + " to=55:2,3 reason=invalid_link";
  EXPECT_TRUE(std::any_of(logLines.begin(), logLines.end(), [&](const std::string& l) {
    return l.find(expected) != std::string::npos;
  })) << expected;
}

// On a server a friend teleport asks the server's friendships: a player of
// the same name who is no friend cannot be reached, a friend can.
TEST_F(SimShardTest, AFriendTeleportReachesOnlyAFriendTheServerKnows) {
  SeededRandom random{7};
  MemoryAccountSocialStore store{clock};
  SocialCoordinator social{store, clock, random};
  services.friendships = &social;
  services.add("c3", "Cai");
  TwoPlayers p = adaAndBram();
  const Client cai = join("c3");
  ASSERT_NE(p.ada, nullptr);
  ASSERT_NE(p.bram, nullptr);
  const auto ask = [&](const std::string& friendId, const std::string& name) {
    p.a.link->sent.clear();
    intent(p.a, Json{{"type", "teleport_to_friend"}, {"friendId", friendId}, {"friendName", name}});
    const auto refused = eventsOfType(*p.a.link, "friend_teleport_rejected");
    if (!refused.empty()) return refused.front()["reason"].get<std::string>();
    return eventsOfType(*p.a.link, "friend_teleport_request_sent").empty() ? std::string("<nothing>")
                                                                           : std::string("<asked>");
  };
  EXPECT_EQ(ask("acc-c3", "Cai"), "not_friends") << "a name in the world is no friendship";
  EXPECT_EQ(ask("", "Cai"), "not_friends");
  EXPECT_TRUE(eventsOfType(*cai.link, "friend_teleport_requested").empty());

  const auto sent = social.sendRequest("r1", "acc-c1", "Ada", "acc-c2", "Bram");
  (void)social.accept("acc-c2", "r2", sent.request.id);
  EXPECT_EQ(ask("acc-c2", "Bram"), "<asked>");
  const auto asked = eventsOfType(*p.b.link, "friend_teleport_requested");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked.front()["fromActorId"], "chr-c1");

  const auto gone = social.sendRequest("r3", "acc-c1", "Ada", "acc-c9", "Dov");
  (void)social.accept("acc-c9", "r4", gone.request.id);
  EXPECT_EQ(ask("acc-c9", "Dov"), "friend_offline");
  // The shard lets go of the friendships it was handed before they go.
  shard.reset();
  services.friendships = nullptr;
}

// The account service's characters are named "chr-..." already: such a
// character plays under that very id, never under a doubled prefix.
TEST_F(SimShardTest, AServiceNamedCharacterPlaysUnderItsOwnId) {
  services.add("chr-5f3a9c01d2e4", "Ada");
  const Client c = join("chr-5f3a9c01d2e4");
  const auto welcomes = c.link->ofType("sim_welcome");
  ASSERT_EQ(welcomes.size(), 1u);
  EXPECT_EQ(SimWelcomeMessage::fromJson(welcomes[0]).actorId, "chr-5f3a9c01d2e4");
  const HeadlessDungeonState& world = shard->shardWorld().world();
  EXPECT_NE(world.actorState("chr-5f3a9c01d2e4"), nullptr);
  EXPECT_EQ(world.actorState("chr-chr-5f3a9c01d2e4"), nullptr);
  // The character's moves are taken under that id.
  const HeadlessActor* ada = world.actorState("chr-5f3a9c01d2e4");
  ASSERT_NE(ada, nullptr);
  const std::int64_t x = ada->tileX();
  c.link->sent.clear();
  for (const int dir : {1, -1}) {
    intent(c, Json{{"type", "move_start"},
                   {"floorId", ada->floorId},
                   {"fromX", ada->tileX()},
                   {"fromY", ada->tileY()},
                   {"dirX", dir},
                   {"dirY", 0},
                   {"moveSeq", dir > 0 ? 1 : 2}});
    for (int k = 0; k < 6; ++k) shard->tick();
    clock.advanceMillis(300);
    if (ada->tileX() != x) break;
  }
  EXPECT_NE(ada->tileX(), x) << "a step either way from the arrival tile is taken";
}

// A character signs in where its player sees it, as a solo hero enters: a
// new one of each starting land beside its town's stone, never on the stone
// (drawn over it) nor just behind a townsperson, and two of one land on tiles
// of their own; the login snapshot tells the client that same tile.
TEST_F(SimShardTest, ANewCharacterEntersOnAFreeTileInPlainSightBesideItsHome) {
  const HeadlessDungeonState& world = shard->shardWorld().world();
  for (const char* land : {"mainland", "niflheim", "kemet"}) {
    const RespawnDestination home = RespawnDestinationAuthority::landHome(*Lands::byId(land));
    std::set<std::pair<std::int64_t, std::int64_t>> taken;
    for (const char* n : {"1", "2"}) {
      const std::string character = std::string(land) + n;
      services.add(character, "Newcomer");
      const Client c = connect();
      SimHelloMessage hello{.shardId = "world-1", .token = "tok-" + character, .characterId = character};
      // The character list names the land chosen at creation with the first entry.
      if (std::string_view(land) != "mainland") hello.startingLandId = land;
      send(c, hello.toJson());
      send(c, SimReadyMessage{}.toJson());
      const HeadlessActor* a = world.actorState("chr-" + character);
      ASSERT_NE(a, nullptr) << character;
      const std::int64_t x = a->tileX(), y = a->tileY();
      EXPECT_EQ(a->floorId, home.floorId) << character;
      EXPECT_LE(std::max(std::llabs(x - home.x), std::llabs(y - home.y)), 3) << character << " far from home";
      EXPECT_TRUE(tileInPlainSight(world, a->floorId, x, y)) << character << " at " << x << "," << y;
      for (const TeleportStone& stone : TeleportStoneCatalog::all()) {
        EXPECT_FALSE(stone.floorId == a->floorId && stone.x == x && stone.y == y) << character << " on " << stone.id;
      }
      world.npcs.forEach([&](const std::string& id, const HeadlessNpcSnapshot& npc) {
        EXPECT_FALSE(npc.floorId == a->floorId && npc.tileX == x && (npc.tileY == y || npc.tileY == y + 1))
            << character << " hidden by " << id;
      });
      EXPECT_TRUE(taken.insert({x, y}).second) << character << " shares a tile";
      const auto snaps = c.link->ofType("sim_snapshot");
      ASSERT_FALSE(snaps.empty()) << character;
      EXPECT_EQ(snaps.back()["actor"]["floorId"], home.floorId) << character;
      EXPECT_EQ(snaps.back()["actor"]["tileX"], x) << character;
      EXPECT_EQ(snaps.back()["actor"]["tileY"], y) << character;
    }
  }
}

// A character that signs in is told the class it holds, after the snapshot
// it is drawn in; one below level 3 has none to be told.
TEST_F(SimShardTest, ASignInTellsTheCharacterItsClassFromLevelThreeOn) {
  struct Case {
    const char* character;
    std::int64_t level;
    bool told;
  };
  for (const Case& c : {Case{"c1", 5, true}, Case{"c2", 2, false}}) {
    services.add(c.character, "Ada");
    services.sheets[c.character] =
        Json{{"experience", CharacterProgress::experienceForLevel(c.level)}, {"hunterClassId", "swordsman"}};
    const Client client = join(c.character);
    std::vector<std::string> classes;
    for (const Json& m : client.link->ofType("sim_events")) {
      for (const Json& e : m["events"]) {
        if (e["type"] == "hunter_class_assigned") classes.push_back(e["hunterClassId"].get<std::string>());
      }
    }
    EXPECT_EQ(classes, c.told ? std::vector<std::string>{"swordsman"} : std::vector<std::string>{}) << c.character;
  }
}

// A delayed spell impact that failed during a step drops its caster alone:
// the log names the fault, the caster's session ends, the others play on.
TEST_F(SimShardTest, AFailedDelayedImpactDropsItsCasterAlone) {
  TwoPlayers p = adaAndBram();
  ASSERT_NE(p.ada, nullptr);
  ASSERT_NE(p.bram, nullptr);
  HeadlessDungeonState& world = shard->shardWorld().world();
  world.spells.impactFaults.push_back(SpellImpactFault{"chr-c1", "deferred_spell:9050", "boom"});
  shard->tick();
  EXPECT_TRUE(p.a.link->closed);
  EXPECT_FALSE(p.b.link->closed);
  EXPECT_EQ(world.actorState("chr-c1"), nullptr);
  EXPECT_NE(world.actorState("chr-c2"), nullptr);
  EXPECT_TRUE(world.spells.impactFaults.empty());
  EXPECT_TRUE(std::any_of(logLines.begin(), logLines.end(), [](const std::string& l) {
    return l.find("player session fault") != std::string::npos &&
           l.find("PlayerSimulationFault(actorId=chr-c1, operation=deferred_spell:9050): boom") != std::string::npos;
  }));
}

// The server log names where a new character settled, and stays for the
// mainland, where it already stands.
TEST_F(SimShardTest, TheLogNamesWhereANewCharacterSettles) {
  for (const char* land : {"kemet", "mainland"}) {
    const std::string character = std::string("new-") + land;
    services.add(character, "Newcomer");
    const Client c = connect();
    SimHelloMessage hello{.shardId = "world-1", .token = "tok-" + character, .characterId = character};
    hello.startingLandId = land;
    send(c, hello.toJson());
  }
  const auto logged = [&](const std::string& text) {
    return std::any_of(logLines.begin(), logLines.end(),
                       [&](const std::string& l) { return l.find(text) != std::string::npos; });
  };
  EXPECT_TRUE(logged("starting residence actor=chr-new-kemet land=kemet to=200:100,100"));
  EXPECT_TRUE(logged("starting residence actor=chr-new-mainland land=mainland to=stay"));
}

TEST_F(SimShardTest, ALoginSnapshotHoldsTheGroundLootOfThePlayersFloor) {
  services.add("c1", "Ada");
  HeadlessDungeonState& world = shard->shardWorld().world();
  // A pile in the ward before she comes, and one on a floor she is not on.
  world.groundLoot.store(GroundLootSnapshot{
      .lootKey = "L900", .floorId = 101, .tileX = 102, .tileY = 107, .itemClassId = 435, .placedAtSimSeconds = 12.5});
  world.groundLoot.store(
      GroundLootSnapshot{.lootKey = "L901", .floorId = 987'654, .tileX = 3, .tileY = 3, .itemClassId = 435});
  const Client c = join("c1");
  const auto snaps = c.link->ofType("sim_snapshot");
  ASSERT_EQ(snaps.size(), 1u);
  const Json& loot = snaps[0]["groundLoot"];
  ASSERT_EQ(loot.size(), 1u);
  EXPECT_EQ(loot[0]["lootKey"], "L900");
  EXPECT_EQ(loot[0]["itemClassId"], 435);
  EXPECT_EQ(loot[0]["placedAtSimSeconds"], 12.5);
  const auto pile = wire::groundLootSpawnedFromJson(loot[0]);
  EXPECT_EQ(pile.tileX, 102);
  EXPECT_EQ(pile.floorId, 101);
}

TEST_F(SimShardTest, ASignInTellsWhereTheCharacterFellWhileTheMarkerLasts) {
  const std::int64_t now = 1'700'000'000'000;
  const struct {
    const char* characterId;
    std::int64_t expiresAt;
    bool told;
  } cases[] = {{"c1", now + 60'000, true}, {"c2", now - 1, false}};
  for (const auto& c : cases) {
    services.add(c.characterId, "Ada");
    services.sheets[c.characterId] =
        Json{{"deathMarker", Json{{"floorId", 101}, {"tileX", 90}, {"tileY", 91}, {"expiresAtEpochMs", c.expiresAt}}}};
    const Client client = join(c.characterId);
    std::vector<Json> markers;
    for (const Json& m : client.link->ofType("sim_events")) {
      for (const Json& e : m["events"]) {
        if (e["type"] == "death_marker") markers.push_back(e);
      }
    }
    ASSERT_EQ(markers.size(), c.told ? 1u : 0u) << c.characterId;
    const HeadlessActor* a = shard->shardWorld().world().actorState(std::string("chr-") + c.characterId);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->deathMarker.has_value(), c.told) << "an expired marker is dropped";
    if (c.told) {
      EXPECT_EQ(markers[0]["marker"]["tileX"], 90);
    }
  }
}

TEST_F(SimShardTest, APassiveSavedRestingRestsOnAfterASignInToANewRunOfTheServer) {
  services.add("c1", "Ada");
  // Saved half a minute before it is ready again, and one past that is forgotten.
  services.sheets["c1"] = Json{
      {"passiveCooldownReadyAt", Json{{"rebirth", formatIsoTimestamp(timestampFromMillis(1'700'000'030'000))},
                                      {"last_stand", formatIsoTimestamp(timestampFromMillis(1'699'999'990'000))}}}};
  const Client c = join("c1");
  std::vector<Json> resting;
  for (const Json& m : c.link->ofType("sim_events")) {
    for (const Json& e : m["events"]) {
      if (e["type"] == "unique_passive_cooldown") resting.push_back(e);
    }
  }
  ASSERT_EQ(resting.size(), 1u);
  EXPECT_EQ(resting[0]["passive"], "rebirth");
  EXPECT_NEAR(resting[0]["remainingSeconds"].get<double>(), 30, 0.5);
  const HeadlessActor* a = shard->shardWorld().world().actorState("chr-c1");
  ASSERT_NE(a, nullptr);
  EXPECT_NE(a->passiveCooldownReadyAt.get("rebirth"), nullptr);
  EXPECT_EQ(a->passiveCooldownReadyAt.get("last_stand"), nullptr);
}

TEST_F(SimShardTest, AChestIsTakenFromAndStoredInThroughTheServerAndOnlyItsPlayerHearsOfIt) {
  TwoPlayers p = adaAndBram();
  ASSERT_NE(p.ada, nullptr);
  ASSERT_NE(p.bram, nullptr);
  HeadlessDungeonState& world = shard->shardWorld().world();
  // A chest on a floor the server has, with its contents.
  std::optional<MapChest> found;
  std::int64_t floor = 0;
  for (const std::int64_t id : world.mapChestsByFloor.keys()) {
    for (const MapChest& c : *world.mapChestsByFloor.get(id)) {
      if (!found && !c.items.empty() && MapChestAuthority::chestAt(world, id, c.x, c.y) != nullptr &&
          ItemImport::byId(c.items.front().itemClassId) != nullptr) {
        found = c;
        floor = id;
      }
    }
  }
  ASSERT_TRUE(found.has_value()) << "the content places chests";
  p.ada->floorId = floor;
  p.ada->x = static_cast<double>(found->x * 16 + 8);
  p.ada->y = static_cast<double>((found->y + 1) * 16 + 8);
  const std::int64_t first = found->items.front().itemClassId;
  const auto held = [&] {
    std::int64_t n = 0;
    for (const HeadlessInventoryEntry& e : p.ada->inventory) n += e.itemClassId == first ? e.count : 0;
    return n;
  };
  const std::int64_t before = held();
  const std::size_t bramHeard = p.b.link->eventTypes().size();
  intent(p.a, Json{{"type", "take_from_map_chest"}, {"tileX", found->x}, {"tileY", found->y}, {"index", 0}});
  EXPECT_EQ(held(), before + found->items.front().count);
  const std::vector<std::string> heard = p.a.link->eventTypes();
  EXPECT_NE(std::find(heard.begin(), heard.end(), "map_chest_contents"), heard.end());
  const std::vector<std::string> bram = p.b.link->eventTypes();
  EXPECT_EQ(std::count(bram.begin() + static_cast<std::ptrdiff_t>(bramHeard), bram.end(), "map_chest_contents"), 0)
      << "another player never hears what a chest of hers holds";

  // Stored back, the item leaves her bag and the chest keeps it in her sheet.
  const std::int64_t bagRow = [&] {
    for (std::size_t i = 0; i < p.ada->inventory.size(); ++i) {
      if (p.ada->inventory[i].itemClassId == first) return static_cast<std::int64_t>(i);
    }
    return std::int64_t{-1};
  }();
  ASSERT_GE(bagRow, 0);
  intent(p.a,
         Json{{"type", "store_in_map_chest"}, {"tileX", found->x}, {"tileY", found->y}, {"inventoryIndex", bagRow}});
  EXPECT_EQ(held(), before);
  const auto* kept = p.ada->openedMapChests.kept(floor, found->x, found->y);
  ASSERT_NE(kept, nullptr);
  EXPECT_TRUE(
      std::any_of(kept->begin(), kept->end(), [&](const HeadlessInventoryEntry& e) { return e.itemClassId == first; }));
  const Json sheet = ServerSheetCodec::sheetFromActor(*p.ada, Json::object());
  ASSERT_TRUE(sheet.contains("openedMapChests"));
  EXPECT_EQ(MapChestLedger::fromJson(sheet["openedMapChests"]), p.ada->openedMapChests);
}

TEST_F(SimShardTest, BadHellosAreRefused) {
  services.add("c1", "Ada");
  services.add("c2", "Bram", false, "s1", "world-2");
  struct Case {
    const char* name;
    Json hello;
    const char* message;
  };
  const Case cases[] = {
      {"forged token", SimHelloMessage{.token = "tok-x", .characterId = "c1"}.toJson(), "invalid token"},
      {"no token", SimHelloMessage{.characterId = "c1"}.toJson(), "invalid token"},
      {"another character", SimHelloMessage{.token = "tok-c1", .characterId = "c2"}.toJson(), "invalid token"},
      {"old client", SimHelloMessage{.clientSimVersion = 0, .token = "tok-c1", .characterId = "c1"}.toJson(),
       "Update the app to join this world."},
      {"another world's character", SimHelloMessage{.token = "tok-c2", .characterId = "c2"}.toJson(),
       "this character belongs to another world"},
  };
  for (const Case& k : cases) {
    const Client c = connect();
    send(c, k.hello);
    const auto errors = c.link->ofType("sim_error");
    ASSERT_EQ(errors.size(), 1u) << k.name;
    EXPECT_EQ(errors[0]["message"], k.message) << k.name;
    EXPECT_EQ(errors[0]["fatal"], true) << k.name;
    EXPECT_TRUE(c.link->closed) << k.name;
    EXPECT_TRUE(c.link->ofType("sim_welcome").empty()) << k.name;
  }
  EXPECT_EQ(shard->playerCount(), 0u);
}

TEST_F(SimShardTest, AClosingWorldHandsItsPlayersOnToAnotherWorld) {
  services.add("c1", "Ada", false, "s1", "world-2");
  EXPECT_EQ(join("c1").link->ofType("sim_error")[0]["message"], "this character belongs to another world");
  // The character's own world closes with the player in it.
  make({.shardId = "world-2"});
  ASSERT_FALSE(join("c1").link->ofType("sim_welcome").empty());
  shard->evacuate();
  EXPECT_TRUE(services.granted.contains("c1"));
  EXPECT_FALSE(services.leases.contains("c1"));
  make({.shardId = "world-1"});
  const Client moved = join("c1");
  ASSERT_EQ(moved.link->ofType("sim_welcome").size(), 1u);
  EXPECT_EQ(services.players["tok-c1"].worldId, "world-1");
  EXPECT_EQ(services.leases["c1"], "s1");
}

TEST_F(SimShardTest, MessagesBeforeHelloAndMalformedTextAreRefusedWithoutHarm) {
  const Client c = connect();
  shard->receive(c.id, "{not json");
  send(c, SimReadyMessage{}.toJson());
  shard->receive(c.id, R"({"t":"sim_hello","token":17})");  // a wrong kind is this player's fault
  const auto errors = c.link->ofType("sim_error");
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_EQ(errors[0]["message"], "malformed message");
  EXPECT_EQ(errors[1]["message"], "send sim_hello first");
  EXPECT_EQ(errors[2]["message"], "server error; your session was logged out");
  // The cause stays in the log; the client never sees it.
  EXPECT_EQ(errors[2].dump().find("wire"), std::string::npos);
  EXPECT_NE(logLines.back().find("player session fault"), std::string::npos);
}

TEST_F(SimShardTest, IntentsBecomeNumberedBatchesForTheirAudiences) {
  services.add("c1", "Ada");
  services.add("c2", "Bram");
  const Client a = join("c1");
  const Client b = join("c2");
  a.link->sent.clear();
  b.link->sent.clear();
  // A step from where she entered onto an open neighbour.
  const HeadlessDungeonState& world = shard->shardWorld().world();
  const HeadlessActor* ada = world.actorState("chr-c1");
  ASSERT_NE(ada, nullptr);
  std::pair<int, int> dir{0, 0};
  for (const auto& [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
    if (world.canWalkTile(ada->floorId, ada->tileX() + dx, ada->tileY() + dy, {.exceptActorId = ada->id})) {
      dir = {dx, dy};
      break;
    }
  }
  ASSERT_NE(dir, std::make_pair(0, 0));
  intent(a, Json{{"type", "heartbeat"}});
  intent(a, Json{{"type", "move_start"},
                 {"floorId", ada->floorId},
                 {"fromX", ada->tileX()},
                 {"fromY", ada->tileY()},
                 {"dirX", dir.first},
                 {"dirY", dir.second},
                 {"moveSeq", 1}});
  const auto batches = a.link->ofType("sim_events");
  ASSERT_GE(batches.size(), 2u);
  // The batch numbers of one player rise by one.
  for (std::size_t i = 1; i < batches.size(); ++i) {
    EXPECT_EQ(batches[i]["batchSeq"].get<int>(), batches[i - 1]["batchSeq"].get<int>() + 1);
  }
  EXPECT_EQ(a.link->eventTypes()[0], "heartbeat_ack");
  const auto seen = b.link->eventTypes();
  EXPECT_EQ(std::count(seen.begin(), seen.end(), "heartbeat_ack"), 0);  // origin only
  EXPECT_EQ(std::count(seen.begin(), seen.end(), "move_started"), 1);   // everyone
}

std::size_t snapshotsOf(const RecordingLink& link, std::int64_t entityId) {
  std::size_t n = 0;
  for (const Json& m : link.ofType("sim_events")) {
    for (const Json& e : m["events"]) n += e["type"] == "entity_snapshot" && e["entityId"] == entityId;
  }
  return n;
}

TEST_F(SimShardTest, MonstersComeIntoAPlayersViewAsItWalksAndOtherFloorsStayOutOfItsSnapshot) {
  services.add("c1", "Ada");
  services.add("c2", "Bram");
  constexpr std::int64_t kNear = 900'001, kElsewhere = 900'002;
  auto& monsters = shard->shardWorld().world().monsters;
  // One monster 60 tiles east of the town's gate, one on a floor nobody is on.
  monsters.insert_or_assign(kNear, std::make_unique<HeadlessMonsterSnapshot>(HeadlessMonsterSnapshot{
                                       .entityId = kNear, .floorId = 101, .x = 161 * 16 + 8, .y = 107 * 16 + 8}));
  monsters.insert_or_assign(kElsewhere, std::make_unique<HeadlessMonsterSnapshot>(HeadlessMonsterSnapshot{
                                            .entityId = kElsewhere, .floorId = 987'654, .x = 8, .y = 8}));
  const Client a = join("c1");
  const Client b = join("c2");
  const Json login = a.link->ofType("sim_snapshot").at(0);
  bool sawNear = false, sawElsewhere = false;
  for (const Json& e : login["entities"]) {
    sawNear |= e["entityId"] == kNear;
    sawElsewhere |= e["entityId"] == kElsewhere;
  }
  EXPECT_TRUE(sawNear);  // the same floor, however far
  EXPECT_FALSE(sawElsewhere);

  // Bram walks (is put) beside the monster; Ada stays at the gate.
  HeadlessActor* bram = shard->shardWorld().world().actorState("chr-c2");
  ASSERT_NE(bram, nullptr);
  a.link->sent.clear();
  b.link->sent.clear();
  bram->x = 150 * 16 + 8;
  shard->tick();
  EXPECT_EQ(snapshotsOf(*b.link, kNear), 1u);
  EXPECT_EQ(snapshotsOf(*a.link, kNear), 0u);
  // Still in view: nothing more until the monster itself changes.
  bram->x = 152 * 16 + 8;
  shard->tick();
  shard->tick();
  EXPECT_EQ(snapshotsOf(*b.link, kNear), 1u);
}

std::vector<Json> joinsOf(const RecordingLink& link, const std::string& actorId) {
  std::vector<Json> out;
  for (const Json& m : link.ofType("sim_events")) {
    for (const Json& e : m["events"]) {
      if (e["type"] == "actor_joined" && e["actorId"] == actorId) out.push_back(e);
    }
  }
  return out;
}

TEST_F(SimShardTest, APlayerStandingStillComesIntoTheViewOfOneWhoWalksUpToIt) {
  auto [a, b, ada, bram] = adaAndBram();
  ASSERT_NE(ada, nullptr);
  ASSERT_NE(bram, nullptr);
  // Bram goes far out of Ada's view and stands there.
  bram->x = (ada->tileX() + 60) * 16;
  shard->tick();
  a.link->sent.clear();
  b.link->sent.clear();
  // Ada comes within view of him without Bram doing anything.
  ada->x = (ada->tileX() + 50) * 16;
  shard->tick();
  const auto seen = joinsOf(*a.link, "chr-c2");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0]["toX"], bram->tileX());
  EXPECT_EQ(seen[0]["toY"], bram->tileY());
  EXPECT_EQ(seen[0]["name"], "Bram");
  // One step further, still in view: nothing is sent again.
  ada->x += 16;
  shard->tick();
  EXPECT_EQ(joinsOf(*a.link, "chr-c2").size(), 1u);
  // Bram did not move: he is told nothing of his own pose.
  EXPECT_TRUE(joinsOf(*b.link, "chr-c2").empty());
}

// The look is the one key of an arrival that may be left out: a player seen
// again with the look its client already holds comes without it, and with it
// after the look changed and after the client took a snapshot (which
// rebuilds its players and forgets the looks it kept).
TEST_F(SimShardTest, APlayerSeenAgainComesWithoutTheLookTheClientHolds) {
  auto [a, b, ada, bram] = adaAndBram();
  ASSERT_NE(ada, nullptr);
  ASSERT_NE(bram, nullptr);
  CharacterPieceAppearance look;
  look.hairColor = 0x336699;
  bram->appearance = look;
  const std::int64_t home = ada->tileX();
  bram->x = (home + 60) * 16;
  shard->tick();
  // Ada walks into Bram's view and out of it again, n times.
  const auto visit = [&] {
    a.link->sent.clear();
    ada->x = (home + 50) * 16;
    shard->tick();
    ada->x = home * 16;
    shard->tick();
    const auto seen = joinsOf(*a.link, "chr-c2");
    EXPECT_EQ(seen.size(), 1u);
    return seen.empty() ? Json() : seen[0];
  };
  const Json first = visit();
  EXPECT_EQ(first["appearance"]["hairColor"], 0x336699);
  const Json again = visit();
  EXPECT_FALSE(again.contains("appearance"));
  EXPECT_EQ(again["name"], "Bram");
  EXPECT_EQ(again["toX"], bram->tileX());

  look.hairColor = 0x112233;
  bram->appearance = look;
  EXPECT_EQ(visit()["appearance"]["hairColor"], 0x112233);
  EXPECT_FALSE(visit().contains("appearance"));

  send(a, SimRefreshMessage{}.toJson());
  EXPECT_TRUE(visit().contains("appearance"));
  EXPECT_FALSE(visit().contains("appearance"));

  // Bram logs out and back in far from Ada (his arrival does not reach her):
  // her client keeps the look of a player who left, so the same look needs
  // no resending, and another one comes whole.
  send(b, Json{{"t", "sim_logout"}});
  b = join("c2");
  bram = shard->shardWorld().world().actorState("chr-c2");
  ASSERT_NE(bram, nullptr);
  bram->appearance = look;
  bram->x = (home + 60) * 16;
  shard->tick();
  EXPECT_FALSE(visit().contains("appearance"));
  send(b, Json{{"t", "sim_logout"}});
  b = join("c2");
  bram = shard->shardWorld().world().actorState("chr-c2");
  ASSERT_NE(bram, nullptr);
  look.hairColor = 0x998877;
  bram->appearance = look;
  bram->x = (home + 60) * 16;
  shard->tick();
  EXPECT_EQ(visit()["appearance"]["hairColor"], 0x998877);
}

// A client keeps each player's sheet by its actor id, and one introduced
// again with the sheet it keeps is not sent it. A player who logs out and
// back in, and whose sheet differs by then, is sent the new one: what the
// client keeps is told apart from it however the sheet was counted before.
TEST_F(SimShardTest, APlayerBackFromALogoutWithAnotherSheetIsSentIt) {
  auto [a, b, ada, bram] = adaAndBram();
  ASSERT_NE(ada, nullptr);
  ASSERT_NE(bram, nullptr);
  const std::int64_t home = ada->tileX();
  bram->x = (home + 60) * 16;
  shard->tick();
  const auto sheetsOf = [&](const RecordingLink& link) {
    std::vector<Json> out;
    for (const Json& m : link.ofType("sim_events")) {
      for (const Json& e : m["events"]) {
        if (e["type"] == "combat_state" && e["actorId"] == "chr-c2") out.push_back(e);
      }
    }
    return out;
  };
  // Ada walks into Bram's view and out of it again.
  const auto visit = [&] {
    a.link->sent.clear();
    ada->x = (home + 50) * 16;
    shard->tick();
    ada->x = home * 16;
    shard->tick();
    EXPECT_EQ(joinsOf(*a.link, "chr-c2").size(), 1u);
    return sheetsOf(*a.link);
  };
  // She keeps his sheet since they met at the gate.
  EXPECT_TRUE(visit().empty());
  const std::int64_t maxMana = bram->maxMana;

  send(b, Json{{"t", "sim_logout"}});
  b = join("c2");
  bram = shard->shardWorld().world().actorState("chr-c2");
  ASSERT_NE(bram, nullptr);
  bram->x = (home + 60) * 16;
  bram->maxMana = maxMana + 25;
  shard->tick();
  const std::vector<Json> again = visit();
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0]["maxMana"], maxMana + 25);
  EXPECT_TRUE(visit().empty());
}

// A move reaches the players whose screen can hold it: the client's widest
// window is 10 tiles each side of its hero, and its hero may be 2 tiles
// ahead of where the server last placed it. A client that holds the mover
// keeps it, and hears its moves, eight tiles farther. Past that a move is
// sent to nobody.
TEST_F(SimShardTest, AMoveReachesThePlayersWithinTwelveTilesOfItAndThoseHoldingTheMoverWithinTwenty) {
  auto [a, b, ada, bram] = adaAndBram();
  ASSERT_NE(ada, nullptr);
  ASSERT_NE(bram, nullptr);
  const std::int64_t home = ada->tileX(), row = ada->tileY();
  struct Case {
    std::int64_t landsAt;  // tiles east of Ada where Bram's step ends
    bool heldBefore;       // Ada's client held Bram before he stood there
    bool seen;
  };
  for (const Case& c : {Case{11, false, true}, Case{12, false, true}, Case{13, false, false}, Case{20, false, false},
                        Case{12, true, true}, Case{13, true, true}, Case{15, true, true}, Case{19, true, true},
                        Case{20, true, false}}) {
    // From far off (Ada drops him), or from within her view (she holds him).
    bram->x = static_cast<double>((home + (c.heldBefore ? 10 : 40)) * 16);
    bram->y = static_cast<double>(row * 16);
    for (int i = 0; i < 3; ++i) shard->tick();
    bram->x = static_cast<double>((home + c.landsAt + 1) * 16);
    bram->y = static_cast<double>(row * 16);
    for (int i = 0; i < 20; ++i) shard->tick();  // the last step's walk has ended
    a.link->sent.clear();
    b.link->sent.clear();
    intent(b, Json{{"type", "move_start"},
                   {"floorId", bram->floorId},
                   {"fromX", home + c.landsAt + 1},
                   {"fromY", row},
                   {"dirX", -1},
                   {"dirY", 0},
                   {"moveSeq", 1}});
    const auto own = b.link->eventTypes();
    ASSERT_EQ(std::count(own.begin(), own.end(), "move_started"), 1) << c.landsAt;
    const auto seen = a.link->eventTypes();
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "move_started"), c.seen ? 1 : 0)
        << c.landsAt << (c.heldBefore ? " held before" : "");
  }
}

// The events about one actor a client was sent, in its batches and catch-ups.
std::vector<Json> eventsAbout(const RecordingLink& link, std::string_view type, const std::string& actorId) {
  std::vector<Json> out;
  for (const Json& m : link.sent) {
    const std::string_view t = envelopeType(m);
    if (t != "sim_events" && t != "sim_catchup") continue;
    for (const Json& e : m["events"]) {
      if ((type.empty() || e["type"] == type) && e.value("actorId", std::string()) == actorId) out.push_back(e);
    }
  }
  return out;
}

// A player pacing to and fro past the edge of another's view, as players
// milling about a square do, stays in that client from the first meeting on:
// it is not told he left and introduced to him again at every turn.
TEST_F(SimShardTest, APlayerPacingToAndFroPastTheViewsEdgeIsIntroducedOnce) {
  auto [a, b, ada, bram] = adaAndBram();
  ASSERT_NE(ada, nullptr);
  ASSERT_NE(bram, nullptr);
  const std::int64_t home = ada->tileX(), row = ada->tileY();
  const auto bramAt = [&](std::int64_t east) {
    bram->x = static_cast<double>((home + east) * 16);
    bram->y = static_cast<double>(row * 16);
    shard->tick();
  };
  bramAt(10);
  a.link->sent.clear();
  for (int lap = 0; lap < 3; ++lap) {
    for (std::int64_t east = 11; east <= 19; ++east) bramAt(east);
    for (std::int64_t east = 18; east >= 10; --east) bramAt(east);
  }
  for (const char* type : {"actor_left", "actor_joined", "travel"}) {
    EXPECT_TRUE(eventsAbout(*a.link, type, "chr-c2").empty()) << type;
  }
}

// A client holds the players in its view, and keeps them eight tiles past its
// edge: one that walks farther is dropped there (not left standing where
// its last move was sent), and one that comes back is introduced where it
// stands, with its name and hit points. A step inside the view sends no
// arrival or leave again.
TEST_F(SimShardTest, APlayerWhoWalksOutOfViewLeavesItAndComesBackWhereItStands) {
  auto [a, b, ada, bram] = adaAndBram();
  ASSERT_NE(ada, nullptr);
  ASSERT_NE(bram, nullptr);
  const std::int64_t home = ada->tileX(), row = ada->tileY();
  const auto bramAt = [&](std::int64_t east) {
    bram->x = static_cast<double>((home + east) * 16);
    bram->y = static_cast<double>(row * 16);
    shard->tick();
  };
  bramAt(12);
  a.link->sent.clear();
  b.link->sent.clear();
  for (std::int64_t east = 13; east <= 20; ++east) bramAt(east);
  EXPECT_TRUE(eventsAbout(*a.link, "actor_left", "chr-c2").empty());
  EXPECT_TRUE(eventsAbout(*b.link, "actor_left", "chr-c1").empty());
  bramAt(21);
  EXPECT_EQ(eventsAbout(*a.link, "actor_left", "chr-c2").size(), 1u);
  // She is out of his view as much as he is out of hers.
  EXPECT_EQ(eventsAbout(*b.link, "actor_left", "chr-c1").size(), 1u);

  a.link->sent.clear();
  bramAt(20);
  bramAt(30);
  EXPECT_TRUE(eventsAbout(*a.link, "", "chr-c2").empty());

  bram->hp = 7;
  bramAt(5);
  const auto joins = eventsAbout(*a.link, "actor_joined", "chr-c2");
  ASSERT_EQ(joins.size(), 1u);
  EXPECT_EQ(joins[0]["toX"], home + 5);
  EXPECT_EQ(joins[0]["toY"], row);
  EXPECT_EQ(joins[0]["name"], "Bram");
  const auto travels = eventsAbout(*a.link, "travel", "chr-c2");
  ASSERT_EQ(travels.size(), 1u);
  EXPECT_EQ(travels[0]["toX"], home + 5);
  EXPECT_EQ(travels[0]["hp"], 7);
  EXPECT_EQ(travels[0]["maxHp"], bram->maxHp);
  EXPECT_EQ(eventsAbout(*b.link, "actor_joined", "chr-c1").size(), 1u);

  a.link->sent.clear();
  b.link->sent.clear();
  bramAt(6);
  bramAt(1);
  bramAt(-12);
  for (const RecordingLink* link : {a.link.get(), b.link.get()}) {
    const auto types = link->eventTypes();
    EXPECT_EQ(std::count(types.begin(), types.end(), "actor_joined"), 0);
    EXPECT_EQ(std::count(types.begin(), types.end(), "actor_left"), 0);
    EXPECT_EQ(std::count(types.begin(), types.end(), "travel"), 0);
  }
}

// The viewer walking away drops the others from its client, and walking
// back finds them where they went meanwhile, not where it last saw them.
TEST_F(SimShardTest, AViewerWhoWalksAwayAndBackFindsTheOthersWhereTheyAreNow) {
  auto [a, b, ada, bram] = adaAndBram();
  ASSERT_NE(ada, nullptr);
  ASSERT_NE(bram, nullptr);
  const std::int64_t home = ada->tileX(), row = ada->tileY();
  bram->x = static_cast<double>((home + 3) * 16);
  bram->y = static_cast<double>(row * 16);
  shard->tick();
  a.link->sent.clear();
  b.link->sent.clear();
  ada->x = static_cast<double>((home - 20) * 16);
  shard->tick();
  EXPECT_EQ(eventsAbout(*a.link, "actor_left", "chr-c2").size(), 1u);
  EXPECT_EQ(eventsAbout(*b.link, "actor_left", "chr-c1").size(), 1u);
  // While she is away he goes on a few tiles; she hears nothing of it.
  bram->x = static_cast<double>((home + 8) * 16);
  shard->tick();
  EXPECT_EQ(eventsAbout(*a.link, "", "chr-c2").size(), 1u);  // the leave alone
  ada->x = static_cast<double>(home * 16);
  shard->tick();
  const auto joins = eventsAbout(*a.link, "actor_joined", "chr-c2");
  ASSERT_EQ(joins.size(), 1u);
  EXPECT_EQ(joins[0]["toX"], home + 8);
  EXPECT_EQ(eventsAbout(*b.link, "actor_joined", "chr-c1").size(), 1u);
}

// A floor's walkable tile other than `floorId`'s, for a jump by command.
std::optional<std::pair<std::int64_t, TileXY>> otherFloorTile(const HeadlessDungeonState& world, std::int64_t floorId) {
  for (std::int64_t z = 100; z < 400; ++z) {
    if (z == floorId || !world.authorityHasFloor(z)) continue;
    for (std::int64_t y = 1; y < 80; ++y) {
      for (std::int64_t x = 1; x < 80; ++x) {
        if (world.canWalkTile(z, x, y, {})) return std::pair{z, TileXY{x, y}};
      }
    }
  }
  return std::nullopt;
}

// A player who travels to another floor leaves the view of those on its
// floor with its travel, and is introduced to those where it arrives.
TEST_F(SimShardTest, APlayerWhoTravelsToAnotherFloorLeavesOneViewForAnother) {
  services.add("c1", "Ada");
  services.add("c2", "Root", true);
  services.add("c3", "Cole");
  const Client a = join("c1");
  const Client root = join("c2");
  const Client c = join("c3");
  HeadlessDungeonState& world = shard->shardWorld().world();
  const auto there = otherFloorTile(world, world.actorState("chr-c1")->floorId);
  ASSERT_TRUE(there.has_value());
  const auto [floor, tile] = *there;
  // Cole is on the other floor already, beside where Root will arrive.
  HeadlessActor* cole = world.actorState("chr-c3");
  cole->floorId = floor;
  cole->x = static_cast<double>((tile.x + 1) * 16);
  cole->y = static_cast<double>(tile.y * 16);
  shard->tick();
  a.link->sent.clear();
  c.link->sent.clear();
  intent(root,
         Json{{"type", "chat"},
              {"channel", "say"},
              {"text", "/tp " + std::to_string(tile.x) + " " + std::to_string(tile.y) + " " + std::to_string(floor)}});
  shard->tick();
  ASSERT_EQ(world.actorState("chr-c2")->floorId, floor);
  // Ada hears the jump (she held Root), then that he left her view.
  ASSERT_EQ(eventsAbout(*a.link, "travel", "chr-c2").size(), 1u);
  EXPECT_EQ(eventsAbout(*a.link, "actor_left", "chr-c2").size(), 1u);
  const auto joins = eventsAbout(*c.link, "actor_joined", "chr-c2");
  ASSERT_EQ(joins.size(), 1u);
  EXPECT_EQ(joins[0]["floorId"], floor);
  EXPECT_EQ(joins[0]["toX"], tile.x);
  EXPECT_EQ(joins[0]["name"], "Root");
  EXPECT_TRUE(eventsAbout(*a.link, "actor_joined", "chr-c2").empty());
}

// The NPCs of a floor are told to the one who comes to it, not to every
// player of the world each time anyone travels.
TEST_F(SimShardTest, TheNpcsOfAFloorGoOnlyToThePlayerWhoArrives) {
  services.add("c1", "Ada");
  services.add("c2", "Root", true);
  const Client a = join("c1");
  const Client root = join("c2");
  HeadlessDungeonState& world = shard->shardWorld().world();
  std::optional<HeadlessNpcSnapshot> npc;
  world.npcs.forEach([&](const std::string&, const HeadlessNpcSnapshot& n) {
    if (!npc && n.floorId != world.actorState("chr-c2")->floorId) npc = n;
  });
  ASSERT_TRUE(npc.has_value()) << "the world has an NPC on another floor";
  shard->tick();
  a.link->sent.clear();
  root.link->sent.clear();
  intent(root, Json{{"type", "chat"},
                    {"channel", "say"},
                    {"text", "/tp " + std::to_string(npc->tileX + 1) + " " + std::to_string(npc->tileY) + " " +
                                 std::to_string(npc->floorId)}});
  shard->tick();
  ASSERT_EQ(world.actorState("chr-c2")->floorId, npc->floorId);
  const auto npcsTo = [](const RecordingLink& link) {
    std::vector<Json> out;
    for (const Json& m : link.sent) {
      if (envelopeType(m) != "sim_events") continue;
      for (const Json& e : m["events"]) {
        // The floor's view stands them; a townsman's own step is everyone's.
        if (e["type"] == "npc_snapshot" && !e.value("moving", false)) out.push_back(e);
      }
    }
    return out;
  };
  const auto told = npcsTo(*root.link);
  ASSERT_FALSE(told.empty());
  for (const Json& e : told) EXPECT_EQ(e["actorId"], "chr-c2");
  EXPECT_TRUE(npcsTo(*a.link).empty());
}

// A townsman's step is nobody's in particular: every player of the shard
// hears it, so each client keeps the NPC where the world has it.
TEST_F(SimShardTest, AnNpcsStepReachesEveryPlayer) {
  services.add("c1", "Ada");
  services.add("c2", "Bram");
  const Client a = join("c1");
  const Client b = join("c2");
  a.link->sent.clear();
  b.link->sent.clear();
  shard->tick();
  const auto stepsTo = [](const RecordingLink& link) {
    std::set<std::string> out;
    for (const Json& m : link.ofType("sim_events")) {
      for (const Json& e : m["events"]) {
        if (e["type"] != "npc_snapshot" || !e.value("moving", false)) continue;
        EXPECT_FALSE(e.contains("actorId"));
        EXPECT_TRUE(e.contains("fromTileX"));
        EXPECT_EQ(e["speed"], 32.0);
        out.insert(e["npcId"].get<std::string>());
      }
    }
    return out;
  };
  const std::set<std::string> toAda = stepsTo(*a.link);
  EXPECT_FALSE(toAda.empty()) << "the townsfolk step as the world begins";
  EXPECT_EQ(toAda, stepsTo(*b.link));
}

// A townsman's step goes to the players of his floor only: one elsewhere is
// handed the floor's townsfolk when it arrives there.
TEST_F(SimShardTest, AnNpcsStepGoesOnlyToThePlayersOfItsFloor) {
  services.add("c1", "Ada");
  services.add("c2", "Bram");
  const Client a = join("c1");
  const Client b = join("c2");
  HeadlessDungeonState& world = shard->shardWorld().world();
  const std::int64_t town = world.actorState("chr-c1")->floorId;
  const auto there = otherFloorTile(world, town);
  ASSERT_TRUE(there.has_value());
  HeadlessActor* bram = world.actorState("chr-c2");
  bram->floorId = there->first;
  bram->x = static_cast<double>(there->second.x * 16);
  bram->y = static_cast<double>(there->second.y * 16);
  shard->tick();
  const auto stepFloors = [](const RecordingLink& link) {
    std::set<std::int64_t> out;
    for (const Json& m : link.ofType("sim_events")) {
      for (const Json& e : m["events"]) {
        if (e["type"] == "npc_snapshot" && e.value("moving", false) && !e.contains("actorId")) {
          out.insert(e["floorId"].get<std::int64_t>());
        }
      }
    }
    return out;
  };
  std::set<std::int64_t> toAda, toBram;
  for (int i = 0; i < 200 && toAda.empty(); ++i) {
    a.link->sent.clear();
    b.link->sent.clear();
    shard->tick();
    toAda = stepFloors(*a.link);
    const std::set<std::int64_t> more = stepFloors(*b.link);
    toBram.insert(more.begin(), more.end());
  }
  EXPECT_EQ(toAda, std::set<std::int64_t>{town}) << "the town's townsfolk step for Ada";
  EXPECT_EQ(toBram.count(town), 0u) << "Bram, elsewhere, hears none of the town's steps";
}

// The townsfolk's steps go to the players whose view holds them: Bram, far
// across the town from every one of them, hears none; once he comes near
// one he is handed it where it stands, and hears its steps from then on.
TEST_F(SimShardTest, ATownsmansStepsGoToTheViewsNearHimAndOneWhoComesNearIsHandedHimAsHeStands) {
  services.add("c1", "Ada");
  services.add("c2", "Bram");
  const Client a = join("c1");
  const Client b = join("c2");
  HeadlessDungeonState& world = shard->shardWorld().world();
  const std::int64_t town = world.actorState("chr-c1")->floorId;
  std::vector<const HeadlessNpcSnapshot*> townsfolk;
  world.npcs.forEach([&](const std::string&, const HeadlessNpcSnapshot& npc) {
    if (npc.floorId == town && npc.roamRadius > 0) townsfolk.push_back(&npc);
  });
  ASSERT_FALSE(townsfolk.empty());
  const auto farFromAll = [&](std::int64_t x, std::int64_t y) {
    return std::all_of(townsfolk.begin(), townsfolk.end(), [&](const HeadlessNpcSnapshot* n) {
      return std::max(std::abs(n->tileX - x), std::abs(n->tileY - y)) > 32;
    });
  };
  std::optional<TileXY> far;
  for (std::int64_t y = 1; y < 200 && !far; ++y) {
    for (std::int64_t x = 1; x < 200 && !far; ++x) {
      if (world.canWalkTile(town, x, y, {}) && farFromAll(x, y)) far = TileXY{x, y};
    }
  }
  ASSERT_TRUE(far.has_value()) << "the town has a corner far from its townsfolk";
  HeadlessActor* bram = world.actorState("chr-c2");
  const auto placeBram = [&](TileXY at) {
    bram->x = static_cast<double>(at.x * 16);
    bram->y = static_cast<double>(at.y * 16);
    shard->tick();
  };
  placeBram(*far);
  const auto snapshotsTo = [](const RecordingLink& link) {
    std::vector<Json> out;
    for (const Json& m : link.ofType("sim_events")) {
      for (const Json& e : m["events"]) {
        if (e["type"] == "npc_snapshot" && !e.contains("actorId")) out.push_back(e);
      }
    }
    return out;
  };
  std::size_t stepsToAda = 0, stepsToBram = 0;
  for (int i = 0; i < 300; ++i) {
    a.link->sent.clear();
    b.link->sent.clear();
    shard->tick();
    stepsToAda += snapshotsTo(*a.link).size();
    stepsToBram += snapshotsTo(*b.link).size();
  }
  EXPECT_GT(stepsToAda, 0u) << "Ada, at the gate, hears the townsfolk near her step";
  EXPECT_EQ(stepsToBram, 0u) << "Bram, far from all of them, hears none";
  // Bram comes near one of them: he is told where it stands now.
  const HeadlessNpcSnapshot& npc = *townsfolk.front();
  std::optional<TileXY> beside;
  for (std::int64_t d = 2; d < 6 && !beside; ++d) {
    for (const auto& [dx, dy] : {std::pair{d, 0L}, std::pair{-d, 0L}, std::pair{0L, d}, std::pair{0L, -d}}) {
      if (!beside && world.canWalkTile(town, npc.tileX + dx, npc.tileY + dy, {})) {
        beside = TileXY{npc.tileX + dx, npc.tileY + dy};
      }
    }
  }
  ASSERT_TRUE(beside.has_value());
  b.link->sent.clear();
  placeBram(*beside);
  std::vector<Json> told;
  for (const Json& e : snapshotsTo(*b.link)) {
    if (e["npcId"] == npc.id) told.push_back(e);
  }
  ASSERT_EQ(told.size(), 1u) << "Bram is handed the townsman as his view comes near";
  EXPECT_EQ(told[0]["tileX"], npc.tileX);
  EXPECT_EQ(told[0]["tileY"], npc.tileY);
  EXPECT_EQ(told[0]["motionSequence"], npc.motionSequence);
  // And hears his next step.
  const std::int64_t sequence = npc.motionSequence;
  bool heard = false;
  for (int i = 0; i < 300 && !heard; ++i) {
    b.link->sent.clear();
    shard->tick();
    for (const Json& e : snapshotsTo(*b.link)) heard = heard || (e["npcId"] == npc.id && e.value("moving", false));
    if (!heard && npc.motionSequence != sequence) break;
  }
  EXPECT_TRUE(heard) << "Bram hears the townsman's next step";
}

// Ada and Bram, out of the town's ward, strike a Plague Bat in turns until
// it falls; answers its chest, or null when the kill left none.
const BossLootChest* killPlagueBatTogether(SimShard& shard, const std::function<void(Json)>& adaSwings,
                                           const std::function<void(Json)>& bramSwings, HeadlessActor& ada,
                                           HeadlessActor& bram) {
  constexpr std::int64_t kPlagueBat = 1710;
  constexpr std::int64_t kBat = 900'010;
  HeadlessDungeonState& world = shard.shardWorld().world();
  const std::int64_t floor = ada.floorId, row = ada.tileY();
  std::int64_t open = ada.tileX();
  while (world.isNonPvpTile(floor, open, row) && open < ada.tileX() + 60) ++open;
  if (world.isNonPvpTile(floor, open, row)) return nullptr;
  ada.x = static_cast<double>((open + 1) * 16 + 8);
  bram.x = static_cast<double>((open + 3) * 16 + 8);
  bram.y = ada.y;
  bram.floorId = floor;
  world.monsters.insert_or_assign(kBat, std::make_unique<HeadlessMonsterSnapshot>(
                                            HeadlessMonsterSnapshot{.entityId = kBat,
                                                                    .creatureId = kPlagueBat,
                                                                    .floorId = floor,
                                                                    .x = static_cast<double>((open + 2) * 16 + 8),
                                                                    .y = ada.y,
                                                                    .hp = 240,
                                                                    .maxHp = 900,
                                                                    .spriteId = kPlagueBat}));
  const Json swing{{"type", "attack_entity"}, {"entityId", kBat}, {"attackKind", "melee"}};
  for (int turn = 0; turn < 400 && world.monster(kBat) != nullptr && world.monster(kBat)->alive; ++turn) {
    ada.meleeSwingSeconds = 0;
    bram.meleeSwingSeconds = 0;
    ada.hp = ada.maxHp;
    bram.hp = bram.maxHp;
    (turn % 2 == 0 ? adaSwings : bramSwings)(swing);
  }
  shard.tick();
  const auto keys = world.bossChests.keys();
  return keys.empty() ? nullptr : world.bossChests.get(keys.front());
}

// Every sharer of a boss's chest finds forge patterns of its own in its
// share, reserved for it, and none lie on the ground for the last striker
// alone: a chest is left even when the coins and drops rolled nothing.
TEST_F(SimShardTest, ABossLeavesEachSharerItsOwnPatternInItsChest) {
  // Swing after swing with no time between them: no flood limit in the way.
  make({.intentsPerSecond = 1000, .intentBurst = 1000, .floodLimit = 10'000});
  const TwoPlayers p = adaAndBram();
  ASSERT_NE(p.ada, nullptr);
  ASSERT_NE(p.bram, nullptr);
  HeadlessDungeonState& world = shard->shardWorld().world();
  const BossLootChest* chest = killPlagueBatTogether(
      *shard, [&](Json j) { intent(p.a, std::move(j)); }, [&](Json j) { intent(p.b, std::move(j)); }, *p.ada, *p.bram);
  ASSERT_NE(chest, nullptr) << "the bat left no chest";
  for (const auto& [who, link] : {std::pair{p.ada, p.a.link}, std::pair{p.bram, p.b.link}}) {
    SCOPED_TRACE(who->id);
    ASSERT_TRUE(chest->shares.contains(who->id)) << "both struck it hard enough to share";
    const std::vector<GroundLootSnapshot>& share = chest->shares.at(who->id);
    const auto pattern = std::find_if(share.begin(), share.end(), [](const GroundLootSnapshot& r) {
      return ForgeCrafting::isBaseRecipe(r.itemClassId);
    });
    ASSERT_NE(pattern, share.end()) << "a boss leaves each sharer a base pattern it does not know";
    EXPECT_EQ(pattern->reservedFor, bindingAccountKey(*who));
    EXPECT_TRUE(pattern->lootKey.empty()) << "the chest keeps it, not the ground";
    const auto told = eventsAbout(*link, "boss_chest", who->id);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0]["chestKey"], chest->chestKey);
    EXPECT_EQ(told[0]["eligible"], true);
    EXPECT_EQ(told[0]["itemCount"], static_cast<std::int64_t>(share.size()));
  }
  for (const GroundLootSnapshot* pile : world.lootOnFloor(p.ada->floorId)) {
    EXPECT_FALSE(ForgeCrafting::isRecipeItem(pile->itemClassId)) << "a pattern lies on the ground: " << pile->lootKey;
  }
}

// A client that starts over from a snapshot (its program restarted, or its
// catch-up was out of reach) is told again of the chests its player was told
// of; the player who stayed is not told twice.
TEST_F(SimShardTest, AClientThatStartsOverIsToldAgainOfItsBossChest) {
  // Swing after swing with no time between them: no flood limit in the way.
  make({.intentsPerSecond = 1000, .intentBurst = 1000, .floodLimit = 10'000});
  TwoPlayers p = adaAndBram();
  ASSERT_NE(p.ada, nullptr);
  ASSERT_NE(p.bram, nullptr);
  const BossLootChest* chest = killPlagueBatTogether(
      *shard, [&](Json j) { intent(p.a, std::move(j)); }, [&](Json j) { intent(p.b, std::move(j)); }, *p.ada, *p.bram);
  ASSERT_NE(chest, nullptr);
  const std::string key = chest->chestKey;
  ASSERT_EQ(eventsAbout(*p.a.link, "boss_chest", "chr-c1").size(), 1u);
  p.b.link->sent.clear();
  shard->detach(p.a.id);
  shard->tick();
  const Client again = join("c1");
  shard->tick();
  ASSERT_EQ(again.link->ofType("sim_snapshot").size(), 1u);
  const auto told = eventsAbout(*again.link, "boss_chest", "chr-c1");
  ASSERT_EQ(told.size(), 1u) << "the chest is told again after the snapshot";
  EXPECT_EQ(told[0]["chestKey"], key);
  EXPECT_EQ(told[0]["eligible"], true);
  EXPECT_GT(told[0]["itemCount"].get<std::int64_t>(), 0);
  EXPECT_GT(told[0]["secondsRemaining"].get<double>(), 0.0);
  // The snapshot comes first: a client that applied the chest before it would drop it.
  std::size_t snapshotAt = again.link->sent.size(), chestAt = 0;
  for (std::size_t i = 0; i < again.link->sent.size(); ++i) {
    const Json& m = again.link->sent[i];
    if (envelopeType(m) == "sim_snapshot" && snapshotAt == again.link->sent.size()) snapshotAt = i;
    if (envelopeType(m) != "sim_events") continue;
    for (const Json& e : m["events"]) {
      if (e["type"] == "boss_chest") chestAt = i;
    }
  }
  EXPECT_LT(snapshotAt, chestAt);
  EXPECT_TRUE(eventsAbout(*p.b.link, "boss_chest", "chr-c2").empty()) << "Bram's client kept its view";
  // Opened through the new client, it gives the share.
  intent(again, Json{{"type", "open_boss_chest"}, {"chestKey", key}});
  const auto opened = eventsAbout(*again.link, "boss_chest_opened", "chr-c1");
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0]["ok"], true);
  EXPECT_GT(opened[0]["takenCount"].get<std::int64_t>(), 0);
}

// A player who attacked another before a client came is told to that
// client with its standing when they meet: in its snapshot, or when it comes
// into view later. A peaceful player's meeting says nothing of it.
TEST_F(SimShardTest, AClientThatMeetsAnAttackerLaterIsToldItsStanding) {
  services.add("c1", "Ada");
  services.add("c2", "Bram");
  services.add("c3", "Cole");
  (void)join("c1");
  (void)join("c2");
  HeadlessDungeonState& world = shard->shardWorld().world();
  HeadlessActor* ada = world.actorState("chr-c1");
  HeadlessActor* bram = world.actorState("chr-c2");
  ASSERT_NE(ada, nullptr);
  ASSERT_NE(bram, nullptr);
  bram->lastPlayerAttackAt = world.clock().now();
  const std::string standing(playerReputationName(ReputationAuthority::ofActor(*bram, world.clock().now())));
  ASSERT_NE(standing, "peaceful");
  shard->tick();

  // In view when Cole signs in: listed in the snapshot, the standing after it.
  Client cole = join("c3");
  shard->tick();
  auto told = eventsAbout(*cole.link, "reputation_changed", "chr-c2");
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0]["reputation"], standing);
  EXPECT_TRUE(told[0].contains("lastPlayerAttackAt"));
  EXPECT_TRUE(eventsAbout(*cole.link, "reputation_changed", "chr-c1").empty()) << "Ada is peaceful";

  // Out of view when Cole signs in again: told when Bram walks up.
  const std::int64_t home = ada->tileX();
  bram->x = static_cast<double>((home + 40) * 16);
  shard->tick();
  shard->detach(cole.id);
  cole = join("c3");
  shard->tick();
  EXPECT_TRUE(eventsAbout(*cole.link, "reputation_changed", "chr-c2").empty()) << "not met yet";
  bram->x = static_cast<double>((home + 3) * 16);
  shard->tick();
  ASSERT_EQ(eventsAbout(*cole.link, "actor_joined", "chr-c2").size(), 1u);
  told = eventsAbout(*cole.link, "reputation_changed", "chr-c2");
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0]["reputation"], standing);
}

// A catch-up keeps what the client holds, as the batches it replays said; a
// snapshot lists the players of its view, with their looks, and starts the
// record over from them.
TEST_F(SimShardTest, AReconnectCatchesUpOnWhoLeftTheViewAndASnapshotStartsItOver) {
  services.add("c1", "Ada");
  services.add("c2", "Bram");
  services.add("c3", "Cole");
  Client a = join("c1");
  (void)join("c2");
  (void)join("c3");
  HeadlessDungeonState& world = shard->shardWorld().world();
  HeadlessActor* bram = world.actorState("chr-c2");
  HeadlessActor* cole = world.actorState("chr-c3");
  const std::int64_t home = world.actorState("chr-c1")->tileX(), row = world.actorState("chr-c1")->tileY();
  CharacterPieceAppearance look;
  look.hairColor = 0x445566;
  cole->appearance = look;
  shard->tick();
  const std::int64_t acked = shard->lastBatchSeqOf("c1");
  send(a, SimAckMessage{.tick = 1, .batchSeq = acked}.toJson());
  shard->detach(a.id);
  bram->x = static_cast<double>((home + 40) * 16);
  bram->y = static_cast<double>(row * 16);
  shard->tick();
  a = join("c1", acked);
  ASSERT_EQ(a.link->ofType("sim_catchup").size(), 1u);
  EXPECT_EQ(eventsAbout(*a.link, "actor_left", "chr-c2").size(), 1u);
  // Back in view after the catch-up: introduced again.
  bram->x = static_cast<double>((home + 4) * 16);
  shard->tick();
  EXPECT_EQ(eventsAbout(*a.link, "actor_joined", "chr-c2").size(), 1u);

  // A new sign-in's snapshot: Bram out of view is not listed; Cole in it
  // is, with his look, and is not introduced again on the next steps.
  bram->x = static_cast<double>((home + 40) * 16);
  shard->tick();
  shard->detach(a.id);
  a = join("c1");
  const auto snaps = a.link->ofType("sim_snapshot");
  ASSERT_EQ(snaps.size(), 1u);
  std::set<std::string> listed;
  for (const Json& p : snaps[0]["players"]) {
    listed.insert(p["actorId"].get<std::string>());
    if (p["actorId"] == "chr-c3") {
      EXPECT_EQ(p["appearance"]["hairColor"], 0x445566);
    }
  }
  EXPECT_EQ(listed, std::set<std::string>{"chr-c3"});
  EXPECT_EQ(snaps[0]["onlinePlayers"].size(), 3u);
  cole->x += 16;
  shard->tick();
  shard->tick();
  EXPECT_TRUE(eventsAbout(*a.link, "actor_joined", "chr-c3").empty());
  bram->x = static_cast<double>((home + 6) * 16);
  shard->tick();
  const auto joins = eventsAbout(*a.link, "actor_joined", "chr-c2");
  ASSERT_EQ(joins.size(), 1u);
  EXPECT_EQ(joins[0]["toX"], home + 6);
}

// A bot (an arena's champion) is held by the client like a player: a
// snapshot that left it out made the client drop it and know it again only
// by its next step, as a nameless "Adventurer" without its look.
TEST_F(SimShardTest, ASnapshotListsTheBotsOfThePlayersFloorWithTheirNamesAndLooks) {
  services.add("c1", "Ada");
  Client a = join("c1");
  HeadlessDungeonState& world = shard->shardWorld().world();
  const HeadlessActor& ada = *world.actorState("chr-c1");
  const auto elsewhere = otherFloorTile(world, ada.floorId);
  ASSERT_TRUE(elsewhere.has_value());
  CharacterPieceAppearance look;
  look.hairColor = 0x223344;
  const auto bot = [&](const std::string& id, std::int64_t floor, double x, double y) {
    HeadlessActorArgs args;
    args.name = "[Bot] Ice Mage";
    args.pvpEnabled = true;
    HeadlessActor& b = world.addActor(HeadlessActor(id, floor, x, y, std::move(args)));
    b.appearance = look;
    world.registerVirtualPlayer(id, "chr-c1", "chr-c1");
  };
  bot("vp-near", ada.floorId, ada.x + 32.0, ada.y);
  bot("vp-far", ada.floorId, ada.x + 16.0 * 60, ada.y);
  bot("vp-below", elsewhere->first, static_cast<double>(elsewhere->second.x * 16),
      static_cast<double>(elsewhere->second.y * 16));
  shard->tick();
  shard->detach(a.id);
  a = join("c1");
  const auto snaps = a.link->ofType("sim_snapshot");
  ASSERT_EQ(snaps.size(), 1u);
  std::set<std::string> listed;
  for (const Json& p : snaps[0]["players"]) {
    const std::string id = p["actorId"].get<std::string>();
    listed.insert(id);
    if (id.starts_with("vp-")) {
      EXPECT_EQ(p["name"], "[Bot] Ice Mage") << id;
      EXPECT_EQ(p["appearance"]["hairColor"], 0x223344) << id;
      EXPECT_EQ(p["floorId"], ada.floorId) << id;
    }
  }
  // A bot far off on the floor is held too: it walks into view on its own,
  // and a bot known only by a step has no name.
  EXPECT_EQ(listed, (std::set<std::string>{"vp-near", "vp-far"}));
  // The world's players are still only the players.
  EXPECT_EQ(snaps[0]["onlinePlayers"].size(), 1u);
}

// The arena's bot is a player of the world, not of a session: a blow at it
// through the server lands, and the client is told what it took.
TEST_F(SimShardTest, ABlowAtTheArenasBotLandsAndItsPlayerIsToldOfIt) {
  services.add("c1", "Ada");
  Client a = join("c1");
  HeadlessDungeonState& world = shard->shardWorld().world();
  HeadlessActor& ada = *world.actorState("chr-c1");
  ada.floorId = ArenaConstants::kLobbyFloorId;
  ada.x = ArenaConstants::kMasterFallbackTile.x * 16.0;
  ada.y = ArenaConstants::kMasterFallbackTile.y * 16.0;
  shard->tick();
  intent(a, Json{{"type", "start_arena_match"}});
  shard->tick();
  const ArenaMatchRecord* match = ArenaAuthority::activeMatchFor(world, "chr-c1");
  ASSERT_NE(match, nullptr);
  ASSERT_EQ(ada.floorId, ArenaConstants::kArenaFloorId);
  const std::string botId = match->botIds.front();
  HeadlessActor& bot = *world.actorState(botId);
  bot.x = ada.x + 16.0;
  bot.y = ada.y;
  clock.advanceMillis(3000);
  a.link->sent.clear();
  intent(a, Json{{"type", "attack_actor"}, {"targetActorId", botId}, {"attackKind", "melee"}});
  const std::vector<Json> hits = eventsAbout(*a.link, "actor_damaged", botId);
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0]["sourceActorId"], "chr-c1");
  EXPECT_GT(hits[0]["damageDealt"].get<std::int64_t>(), 0);
}

// A match ends in a step of the world, which no player's intent began: the
// end is still told to its player (the defeat, and the victory with its
// rewards, went to nobody).
TEST_F(SimShardTest, TheEndOfAnArenaMatchIsToldToItsPlayer) {
  for (const bool won : {false, true}) {
    SCOPED_TRACE(won ? "won" : "lost");
    services.add("c1", "Ada");
    Client a = join("c1");
    HeadlessDungeonState& world = shard->shardWorld().world();
    HeadlessActor& ada = *world.actorState("chr-c1");
    ada.floorId = ArenaConstants::kLobbyFloorId;
    ada.x = ArenaConstants::kMasterFallbackTile.x * 16.0;
    ada.y = ArenaConstants::kMasterFallbackTile.y * 16.0;
    ada.arenaLastMatchAt.reset();
    shard->tick();
    intent(a, Json{{"type", "start_arena_match"}});
    shard->tick();
    const ArenaMatchRecord* match = ArenaAuthority::activeMatchFor(world, "chr-c1");
    ASSERT_NE(match, nullptr);
    // Lost: the bot strikes the hero down. Won: the bot has fallen.
    if (won) world.actorState(match->botIds.front())->hp = 0;
    // Lost: she stands a few blows from her end, so the bot fells her well
    // within the match's time whatever life her level gives her.
    if (!won) ada.hp = std::min<std::int64_t>(ada.hp, 20);
    a.link->sent.clear();
    for (int step = 0; step < 4000 && ArenaAuthority::activeMatchFor(world, "chr-c1") != nullptr; ++step) {
      clock.advanceMillis(50);
      shard->tick();
    }
    ASSERT_EQ(ArenaAuthority::activeMatchFor(world, "chr-c1"), nullptr) << "the match ended";
    EXPECT_EQ(world.actorState("chr-c1")->floorId, ArenaConstants::kCityFloorId);
    const std::vector<Json> victories = eventsAbout(*a.link, "arena_victory", "chr-c1");
    const std::vector<Json> defeats = eventsAbout(*a.link, "arena_defeat", "chr-c1");
    if (won) {
      ASSERT_EQ(victories.size(), 1u);
      EXPECT_GT(victories[0]["gainedExperience"].get<std::int64_t>(), 0);
      EXPECT_TRUE(defeats.empty());
      // The gem won is in the bag the client is sent after the card.
      const std::int64_t gem = victories[0]["gemItemClassId"].get<std::int64_t>();
      const std::vector<Json> bags = eventsAbout(*a.link, "equipment_changed", "chr-c1");
      ASSERT_FALSE(bags.empty());
      const Json& bag = bags.back()["inventory"];
      EXPECT_TRUE(std::any_of(bag.begin(), bag.end(), [&](const Json& e) { return e["itemClassId"] == gem; }))
          << bag.dump();
    } else {
      ASSERT_EQ(defeats.size(), 1u);
      EXPECT_EQ(defeats[0]["reason"], "defeat");
      EXPECT_TRUE(victories.empty());
    }
    shard->detach(a.id);
  }
}

TEST_F(SimShardTest, ARefusedMoveGoesOnlyToItsMover) {
  services.add("c1", "Ada");
  services.add("c2", "Bram");
  const Client a = join("c1");
  const Client b = join("c2");
  a.link->sent.clear();
  b.link->sent.clear();
  // A start far from where the server has Ada is refused.
  intent(a, Json{{"type", "move_start"},
                 {"floorId", 101},
                 {"fromX", 10},
                 {"fromY", 10},
                 {"dirX", 1},
                 {"dirY", 0},
                 {"moveSeq", 1}});
  const auto mine = a.link->eventTypes();
  ASSERT_EQ(std::count(mine.begin(), mine.end(), "move_rejected"), 1);
  const auto theirs = b.link->eventTypes();
  EXPECT_EQ(std::count(theirs.begin(), theirs.end(), "move_rejected"), 0);
}

// A client whose link came back asks which party it is in, and a sign-in
// is told it. The answer is its own: sent to everyone, it made every other
// client (not listed in it) let go of the party it shows.
TEST_F(SimShardTest, TheAnswerToWhichPartyAPlayerIsInGoesToThatPlayerAlone) {
  services.add("c3", "Cole");
  const TwoPlayers p = adaAndBram();
  const auto syncsTo = [&](const Client& c) {
    std::vector<Json> out;
    for (const Json& e : eventsOfType(*c.link, "party_updated")) {
      if (e["reason"] == "sync") out.push_back(e);
    }
    return out;
  };
  intent(p.a, Json{{"type", "invite_party"}, {"targetActorId", "chr-c2"}});
  intent(p.b, Json{{"type", "accept_party_invite"}});
  shard->tick();
  for (const Client* c : {&p.a, &p.b}) c->link->sent.clear();
  // A sign-in is told which party stands (none): a client signing in again
  // to a restarted server lets go of the party it still shows.
  const Client cole = join("c3");
  ASSERT_EQ(syncsTo(cole).size(), 1u);
  EXPECT_TRUE(syncsTo(cole)[0]["members"].empty());
  EXPECT_TRUE(syncsTo(p.a).empty());
  EXPECT_TRUE(syncsTo(p.b).empty());
  for (const Client* asker : {&cole, &p.a}) {
    for (const Client* c : {&p.a, &p.b, &cole}) c->link->sent.clear();
    intent(*asker, Json{{"type", "request_party_state"}});
    shard->tick();
    ASSERT_EQ(syncsTo(*asker).size(), 1u);
    const Json answer = syncsTo(*asker)[0];
    EXPECT_EQ(answer["members"].size(), asker == &cole ? 0u : 2u);
    for (const Client* c : {&p.a, &p.b, &cole}) {
      if (c != asker) {
        EXPECT_TRUE(syncsTo(*c).empty()) << "another client heard the answer";
      }
    }
  }
}

// A swing the world lets land nothing of is told to its attacker alone,
// naming what it swung at; one that lands is told by its hit alone.
// Ada's own timed statuses reach her client alone, though Bram stands
// beside her; what her shield does, every client near draws.
TEST_F(SimShardTest, APlayersOwnStatusesGoToItsClientAloneAndItsShieldToThoseNear) {
  const TwoPlayers p = adaAndBram();
  ASSERT_NE(p.ada, nullptr);
  ASSERT_NE(p.bram, nullptr);
  ASSERT_LE(std::max(std::abs(p.ada->tileX() - p.bram->tileX()), std::abs(p.ada->tileY() - p.bram->tileY())), 3);
  HeadlessDungeonState& world = shard->shardWorld().world();
  world.pendingCombatStatusEvents.emplace_back(CombatStatusEvent{"chr-c1", 3, false, {}});
  world.pendingStunProtectionEvents.emplace_back(StunProtectionEvent{"chr-c1", 2});
  world.pendingUniqueProcEvents.emplace_back(UniquePassiveCooldownEvent{"chr-c1", "guard", 1, 1, std::nullopt});
  world.pendingOverhealShieldEvents.emplace_back(ActorShieldEvent{"chr-c1", 5, 100, 2});
  p.a.link->sent.clear();
  p.b.link->sent.clear();
  shard->tick();
  struct Case {
    const char* type;
    bool toBram;
  };
  for (const Case& c : {Case{"combat_status", false}, Case{"stun_protection", false},
                        Case{"unique_passive_cooldown", false}, Case{"actor_shield", true}}) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(eventsAbout(*p.a.link, c.type, "chr-c1").size(), 1u) << "Ada is told";
    EXPECT_EQ(eventsAbout(*p.b.link, c.type, "chr-c1").size(), c.toBram ? 1u : 0u);
  }
}

TEST_F(SimShardTest, ASwingThatLandsNothingIsToldToItsAttackerAlone) {
  const TwoPlayers p = adaAndBram();
  ASSERT_NE(p.ada, nullptr);
  ASSERT_NE(p.bram, nullptr);
  HeadlessDungeonState& world = shard->shardWorld().world();
  const std::int64_t floor = p.ada->floorId;
  const std::int64_t row = p.ada->tileY();
  const std::int64_t ward = p.ada->tileX();
  ASSERT_TRUE(world.isNonPvpTile(floor, ward, row)) << "players enter the world in a ward";
  std::int64_t open = ward;
  while (world.isNonPvpTile(floor, open, row) && open < ward + 60) ++open;
  ASSERT_FALSE(world.isNonPvpTile(floor, open, row));
  constexpr std::int64_t kFoe = 900'006;
  struct Case {
    const char* name;
    std::int64_t heroX;  // Ada's tile on her row
    std::int64_t foeX;   // the monster's, none: no such monster
    bool lands;
  };
  const Case cases[] = {
      {"beside her in the ward, where no fight starts", ward, ward + 1, false},
      {"out of her reach", open + 1, open + 7, false},
      {"no such monster", open + 1, -1, false},
      {"beside her where fights may start", open + 1, open + 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    p.ada->x = static_cast<double>(c.heroX * 16 + 8);
    p.ada->meleeSwingSeconds = 0;
    world.monsters.erase(kFoe);
    if (c.foeX >= 0) {
      world.monsters.insert_or_assign(kFoe, std::make_unique<HeadlessMonsterSnapshot>(
                                                HeadlessMonsterSnapshot{.entityId = kFoe,
                                                                        .floorId = floor,
                                                                        .x = static_cast<double>(c.foeX * 16 + 8),
                                                                        .y = p.ada->y,
                                                                        .hp = 500,
                                                                        .maxHp = 500}));
    }
    p.a.link->sent.clear();
    p.b.link->sent.clear();
    intent(p.a, Json{{"type", "attack_entity"}, {"entityId", kFoe}, {"attackKind", "melee"}});
    const std::vector<Json> misses = eventsOfType(*p.a.link, "attack_missed");
    const std::vector<Json> hits = eventsOfType(*p.a.link, "entity_damaged");
    if (c.lands) {
      EXPECT_TRUE(misses.empty());
      ASSERT_EQ(hits.size(), 1u);
      EXPECT_LT(world.monster(kFoe)->hp, 500);
    } else {
      EXPECT_TRUE(hits.empty());
      ASSERT_EQ(misses.size(), 1u);
      EXPECT_EQ(misses[0]["actorId"], "chr-c1");
      EXPECT_EQ(misses[0]["entityId"], kFoe);
      EXPECT_EQ(misses[0]["attackKind"], "melee");
      EXPECT_FALSE(misses[0].contains("targetActorId"));
    }
    EXPECT_TRUE(eventsOfType(*p.b.link, "attack_missed").empty()) << "the others saw nothing happen";
  }

  // A swing at a player that PvP keeps from landing names the player.
  p.a.link->sent.clear();
  intent(p.a, Json{{"type", "attack_actor"}, {"targetActorId", "chr-c2"}, {"attackKind", "melee"}});
  const std::vector<Json> misses = eventsOfType(*p.a.link, "attack_missed");
  ASSERT_EQ(misses.size(), 1u);
  EXPECT_EQ(misses[0]["targetActorId"], "chr-c2");
  EXPECT_FALSE(misses[0].contains("entityId"));
  EXPECT_TRUE(eventsOfType(*p.b.link, "attack_missed").empty());
  // What is no swing never reads as a miss, whatever it was answered.
  p.a.link->sent.clear();
  intent(p.a, Json{{"type", "set_combat_target"}, {"entityId", kFoe}});
  EXPECT_TRUE(eventsOfType(*p.a.link, "attack_missed").empty());
}

// A stalker's critical swing goes out to the players as the wire carries it:
// "crit" on that hit alone, so the striker's screen and every onlooker's
// number can show it; a plain hit carries no such key.
TEST_F(SimShardTest, AStalkersCriticalSwingReachesThePlayersMarkedAndAPlainOneUnmarked) {
  const TwoPlayers p = adaAndBram();
  ASSERT_NE(p.ada, nullptr);
  ASSERT_NE(p.bram, nullptr);
  HeadlessDungeonState& world = shard->shardWorld().world();
  const std::int64_t floor = p.ada->floorId;
  const std::int64_t row = p.ada->tileY();
  std::int64_t open = p.ada->tileX();
  while (world.isNonPvpTile(floor, open, row) && open < p.ada->tileX() + 60) ++open;
  ASSERT_FALSE(world.isNonPvpTile(floor, open, row));
  p.ada->x = static_cast<double>((open + 1) * 16 + 8);
  p.bram->x = static_cast<double>((open + 1) * 16 + 8);
  p.bram->y = p.ada->y + 16;
  p.ada->hunterClassId = "stalker";
  p.ada->experience = characterExperienceForLevel(60);
  // Vital Strike I to III: a critical on 15 % of the swings.
  p.ada->skillPoints = SkillPointMap{{"vital_strike_1", 1}, {"vital_strike_2", 1}, {"vital_strike_3", 1}};
  constexpr std::int64_t kFoe = 900'007;
  std::optional<Json> crit;
  std::optional<Json> plain;
  std::optional<Json> seenByBram;
  for (int swing = 0; swing < 400 && !(crit && plain && seenByBram); ++swing) {
    p.ada->meleeSwingSeconds = 0;
    world.monsters.insert_or_assign(kFoe, std::make_unique<HeadlessMonsterSnapshot>(
                                              HeadlessMonsterSnapshot{.entityId = kFoe,
                                                                      .floorId = floor,
                                                                      .x = static_cast<double>((open + 2) * 16 + 8),
                                                                      .y = p.ada->y,
                                                                      .hp = 100000,
                                                                      .maxHp = 100000}));
    p.a.link->sent.clear();
    p.b.link->sent.clear();
    intent(p.a, Json{{"type", "attack_entity"}, {"entityId", kFoe}, {"attackKind", "melee"}});
    const std::vector<Json> hits = eventsOfType(*p.a.link, "entity_damaged");
    ASSERT_EQ(hits.size(), 1u) << "swing " << swing;
    const Json& hit = hits[0];
    EXPECT_EQ(hit["sourceActorId"], "chr-c1");
    if (hit.contains("crit")) {
      EXPECT_EQ(hit["crit"], true) << "the key is written only when true";
      if (!crit) crit = hit;
      for (const Json& other : eventsOfType(*p.b.link, "entity_damaged")) {
        if (other["entityId"] == kFoe) seenByBram = other;
      }
    } else if (!plain) {
      plain = hit;
    }
  }
  ASSERT_TRUE(crit.has_value()) << "no critical in 400 swings at a 15 % chance";
  ASSERT_TRUE(plain.has_value());
  ASSERT_TRUE(seenByBram.has_value()) << "the onlooker never heard of the critical";
  EXPECT_EQ((*seenByBram)["crit"], true);
  EXPECT_EQ((*seenByBram)["damageDealt"], (*crit)["damageDealt"]);
}

// Two players who both turned PvP on, side by side where fights may start:
// a blow at one who has fought lately lands and both are told of it; a
// peaceful one takes no harm, and the attacker learns the blow went nowhere.
TEST_F(SimShardTest, ABlowBetweenTwoPlayersWithPvpOnLandsUnlessTheTargetIsPeaceful) {
  const TwoPlayers p = adaAndBram();
  ASSERT_TRUE(p.ada != nullptr && p.bram != nullptr);
  HeadlessDungeonState& world = shard->shardWorld().world();
  const std::int64_t floor = p.ada->floorId;
  const std::int64_t row = p.ada->tileY();
  std::int64_t open = p.ada->tileX();
  while ((world.isNonPvpTile(floor, open, row) || world.isNonPvpTile(floor, open + 1, row)) &&
         open < p.ada->tileX() + 60) {
    ++open;
  }
  ASSERT_FALSE(world.isNonPvpTile(floor, open + 1, row));
  p.ada->x = static_cast<double>(open * 16 + 8);
  p.bram->floorId = floor;
  p.bram->x = static_cast<double>((open + 1) * 16 + 8);
  p.bram->y = p.ada->y;
  intent(p.a, Json{{"type", "set_pvp_enabled"}, {"pvpEnabled", true}});
  intent(p.b, Json{{"type", "set_pvp_enabled"}, {"pvpEnabled", true}});
  ASSERT_TRUE(p.ada->pvpEnabled && p.bram->pvpEnabled);
  const auto swing = [&] {
    p.ada->meleeSwingSeconds = 0;
    p.a.link->sent.clear();
    p.b.link->sent.clear();
    intent(p.a, Json{{"type", "attack_actor"}, {"targetActorId", "chr-c2"}, {"attackKind", "melee"}});
  };
  const std::int64_t full = p.bram->hp;
  ASSERT_GT(full, 0);

  // Bram has never fought: his peaceful standing keeps him whole. Ada's
  // first try makes her neutral; the next ones change nothing and are misses.
  swing();
  EXPECT_EQ(p.bram->hp, full);
  EXPECT_TRUE(eventsAbout(*p.b.link, "actor_damaged", "chr-c2").empty());
  EXPECT_EQ(eventsAbout(*p.a.link, "reputation_changed", "chr-c1").size(), 1u);
  EXPECT_TRUE(p.ada->lastPlayerAttackAt.has_value());
  swing();
  EXPECT_EQ(p.bram->hp, full);
  EXPECT_EQ(eventsOfType(*p.a.link, "attack_missed").size(), 1u);

  // Once Bram fought an hour ago he is neutral, and her blow lands.
  p.bram->lastPlayerAttackAt = world.clock().now() - std::chrono::hours(1);
  swing();
  EXPECT_LT(p.bram->hp, full);
  EXPECT_TRUE(eventsOfType(*p.a.link, "attack_missed").empty());
  EXPECT_EQ(eventsAbout(*p.a.link, "actor_damaged", "chr-c2").size(), 1u);
  EXPECT_EQ(eventsAbout(*p.b.link, "actor_damaged", "chr-c2").size(), 1u) << "the one struck is told";
}

TEST_F(SimShardTest, ClientsCannotGrantThemselvesExperienceOrSheets) {
  services.add("c1", "Ada");
  const Client a = join("c1");
  a.link->sent.clear();
  intent(a, Json{{"type", "grant_experience"}, {"baseExperience", 1000000}});
  intent(a, Json{{"type", "sync_combat_sheet"}, {"level", 999}});
  intent(a, Json{{"type", "no_such_intent"}});
  const auto errors = a.link->ofType("sim_error");
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_EQ(errors[0]["message"], "intent not allowed");
  EXPECT_EQ(errors[1]["message"], "intent not allowed");
  EXPECT_EQ(errors[2]["message"], "unknown intent");
  EXPECT_EQ(shard->shardWorld().world().actorState("chr-c1")->experience, 0);
}

TEST_F(SimShardTest, ChatReachesListenersInRangeAndWhispersOnlyTheNamedCharacter) {
  services.add("c1", "Ada");
  services.add("c2", "Bram");
  services.add("c3", "Cole");
  const Client a = join("c1");
  const Client b = join("c2");
  const Client c = join("c3");
  // Cole stands far away on the same floor.
  HeadlessActor* cole = shard->shardWorld().world().actorState("chr-c3");
  cole->x += 40 * 16;
  for (const Client* k : {&a, &b, &c}) k->link->sent.clear();
  intent(a, Json{{"type", "chat"}, {"channel", "say"}, {"text", "hello"}});
  intent(a, Json{{"type", "chat"}, {"channel", "whisper"}, {"text", "psst"}, {"whisperTarget", "cole"}});
  const auto texts = [](const RecordingLink& l) {
    std::vector<std::string> out;
    for (const Json& m : l.ofType("sim_events")) {
      for (const Json& e : m["events"]) {
        if (e["type"] == "chat") out.push_back(e["text"].get<std::string>());
      }
    }
    return out;
  };
  EXPECT_EQ(texts(*b.link), (std::vector<std::string>{"hello"}));
  EXPECT_EQ(texts(*c.link), (std::vector<std::string>{"psst"}));
  EXPECT_EQ(texts(*a.link), (std::vector<std::string>{"psst"}));  // the sender's own copy of the whisper
}

TEST_F(SimShardTest, AFloodOfChatLinesIsRefusedToItsSenderAndTheRestReachNobody) {
  services.add("c1", "Ada");
  services.add("c2", "Bram");
  const Client a = join("c1");
  const Client b = join("c2");
  a.link->sent.clear();
  b.link->sent.clear();
  // Twelve yells in six seconds: four at once, then one more a second.
  for (int i = 1; i <= 12; ++i) {
    intent(a, Json{{"type", "chat"}, {"channel", "yell"}, {"text", "spam " + std::to_string(i)}});
    clock.advanceMillis(500);
  }
  const auto eventsOf = [](const RecordingLink& l, std::string_view type, std::string_view field) {
    std::vector<std::string> out;
    for (const Json& m : l.ofType("sim_events")) {
      for (const Json& e : m["events"]) {
        if (e["type"] == type) out.push_back(e[std::string(field)].get<std::string>());
      }
    }
    return out;
  };
  EXPECT_EQ(eventsOf(*b.link, "chat", "text"),
            (std::vector<std::string>{"spam 1", "spam 2", "spam 3", "spam 4", "spam 5", "spam 6", "spam 7", "spam 9",
                                      "spam 11"}));
  EXPECT_EQ(eventsOf(*a.link, "chat_rejected", "reason"),
            (std::vector<std::string>{"too_fast", "too_fast", "too_fast"}));
  EXPECT_TRUE(eventsOf(*b.link, "chat_rejected", "reason").empty());
  // A speaker who waits has its full allowance back.
  clock.advanceMillis(4000);
  b.link->sent.clear();
  for (int i = 1; i <= 4; ++i) intent(a, Json{{"type", "chat"}, {"channel", "say"}, {"text", "calm"}});
  EXPECT_EQ(eventsOf(*b.link, "chat", "text").size(), 4U);
}

// An invitation reaches the one invited, and goes back to its sender as
// the word that it went out; nobody else hears of it.
TEST_F(SimShardTest, AnInvitationGoesToItsAddresseeAndBackToItsSender) {
  services.add("c1", "Ada");
  services.add("c2", "Bram");
  services.add("c3", "Cole");
  const Client a = join("c1");
  const Client b = join("c2");
  const Client c = join("c3");
  for (const Client* k : {&a, &b, &c}) k->link->sent.clear();
  intent(a, Json{{"type", "invite_party"}, {"targetActorId", "chr-c2"}});
  const auto invites = [](const RecordingLink& l) {
    std::vector<std::string> out;
    for (const Json& m : l.ofType("sim_events")) {
      for (const Json& e : m["events"]) {
        if (e["type"] == "party_invite_received") out.push_back(e.value("fromActorId", "") + ">" + e.value("toActorId", ""));
      }
    }
    return out;
  };
  EXPECT_EQ(invites(*b.link), (std::vector<std::string>{"chr-c1>chr-c2"}));
  EXPECT_EQ(invites(*a.link), (std::vector<std::string>{"chr-c1>chr-c2"}));
  EXPECT_TRUE(invites(*c.link).empty());
}

TEST_F(SimShardTest, ReconnectWithinTheLogGetsACatchUpElseARecoverySnapshot) {
  services.add("c1", "Ada");
  Client a = join("c1");
  const std::int64_t acked = shard->lastBatchSeqOf("c1");
  send(a, SimAckMessage{.tick = 1, .batchSeq = acked}.toJson());
  shard->detach(a.id);
  EXPECT_TRUE(shard->shardWorld().world().actorState("chr-c1")->connectionLost);
  // While away, three heartbeats' worth of batches cannot be made, but world
  // events still are: a second player joining.
  services.add("c2", "Bram");
  (void)join("c2");
  const std::int64_t missed = shard->lastBatchSeqOf("c1");
  ASSERT_GT(missed, acked);
  Client back = join("c1", acked);
  const auto catchups = back.link->ofType("sim_catchup");
  ASSERT_EQ(catchups.size(), 1u);
  EXPECT_EQ(catchups[0]["fromBatchSeq"], acked + 1);
  EXPECT_EQ(catchups[0]["toBatchSeq"], missed);
  EXPECT_FALSE(catchups[0]["events"].empty());
  EXPECT_FALSE(shard->shardWorld().world().actorState("chr-c1")->connectionLost);

  // A log that no longer reaches back answers with a snapshot.
  make({.replicationLogDepth = 1});
  a = join("c1");
  shard->detach(a.id);
  (void)join("c2");
  shard->tick();
  services.add("c3", "Cole");
  (void)join("c3");
  Client late = join("c1", 1);
  ASSERT_TRUE(late.link->ofType("sim_catchup").empty());
  const auto snaps = late.link->ofType("sim_snapshot");
  ASSERT_EQ(snaps.size(), 1u);
  EXPECT_EQ(snaps[0]["snapshotReason"], "recovery");
  // The snapshot is the world as it stands: what follows it is only the
  // batch of the combat sheets of the players it lists.
  std::int64_t after = snaps[0]["baselineSeq"].get<std::int64_t>();
  bool past = false;
  for (const Json& m : late.link->sent) {
    if (envelopeType(m) == "sim_snapshot") past = true;
    if (!past || envelopeType(m) != "sim_events") continue;
    EXPECT_EQ(m["batchSeq"].get<std::int64_t>(), after + 1);
    after = m["batchSeq"].get<std::int64_t>();
    for (const Json& e : m["events"]) {
      EXPECT_EQ(e["type"], "combat_state") << e.dump();
      EXPECT_NE(e["actorId"], "chr-c1") << "its own sheet it asks for";
    }
  }
  EXPECT_EQ(after, shard->lastBatchSeqOf("c1"));
}

TEST_F(SimShardTest, AReconnectGetsWhatWasPendingForItOnceInsideItsCatchUp) {
  services.add("c1", "Ada");
  services.add("c2", "Bram");
  const Client a = join("c1");
  const Client b = join("c2");
  const std::int64_t acked = shard->lastBatchSeqOf("c1");
  send(a, SimAckMessage{.tick = 1, .batchSeq = acked}.toJson());
  shard->detach(a.id);
  // Bram speaks and Ada comes back within the same step: his words are still
  // waiting for her batch when her hello arrives.
  shard->receive(
      b.id,
      wire::dumpWireJson(
          SimIntentMessage{.intent = Json{{"type", "chat"}, {"channel", "say"}, {"text", "welcome back"}}}.toJson()));
  Client back = connect();
  shard->receive(
      back.id,
      wire::dumpWireJson(SimHelloMessage{
          .name = "Ada", .shardId = "world-1", .token = "tok-c1", .characterId = "c1", .lastAckedBatchSeq = acked}
                             .toJson()));
  shard->flush();
  int heard = 0;
  for (const char* kind : {"sim_events", "sim_catchup"}) {
    for (const Json& m : back.link->ofType(kind)) {
      for (const Json& e : m["events"]) heard += e["type"] == "chat" && e["text"] == "welcome back";
    }
  }
  EXPECT_EQ(heard, 1);
  ASSERT_EQ(back.link->ofType("sim_catchup").size(), 1u);
  EXPECT_EQ(back.link->ofType("sim_catchup")[0]["toBatchSeq"], shard->lastBatchSeqOf("c1"));
  EXPECT_EQ(back.link->sent.front()["t"], "sim_welcome");
}

// A night reign's enlistments, run status, waves and results are its
// runner's alone, however near another player stands.
TEST_F(SimShardTest, ANightReignEnlistmentReachesOnlyItsPlayer) {
  services.add("c1", "Ada");
  services.add("c2", "Bram");
  const Client a = join("c1");
  const Client b = join("c2");
  a.link->sent.clear();
  b.link->sent.clear();
  intent(a, Json{{"type", "night_reign_enlist"}, {"tierIndex", 0}});
  const auto mine = a.link->eventTypes();
  EXPECT_EQ(std::count(mine.begin(), mine.end(), "night_reign_enlistment"), 1);
  const auto theirs = b.link->eventTypes();
  EXPECT_EQ(std::count(theirs.begin(), theirs.end(), "night_reign_enlistment"), 0);
}

// The night reign's fee leaves the purse at enlistment and is stored with it
// at once: a kill before the start, which the restarted world then no
// longer has, gives the fee back once instead of losing it.
TEST_F(SimShardTest, ANightReignFeeSurvivesAKillThatLosesItsStart) {
  const std::int64_t fee = NightReignRules::tiers[0].goldCost;
  services.add("c1", "Ada", true);
  services.sheets["c1"] = Json{{"gold", 5000}};
  const auto actor = [&] { return shard->shardWorld().world().actorState("chr-c1"); };
  {
    const Client a = join("c1");
    send(a, Json{{"t", "sim_intent"}, {"intent", {{"type", "chat"}, {"channel", "say"}, {"text", "/nightreign 100"}}}});
    intent(a, Json{{"type", "night_reign_enlist"}, {"tierIndex", 0}});
    ASSERT_NE(actor(), nullptr);
    ASSERT_EQ(actor()->gold, 5000 - fee);
    // Stored before the answer went out, fee and enlistment together.
    EXPECT_EQ(services.sheets["c1"]["gold"], 5000 - fee);
    EXPECT_EQ(services.sheets["c1"]["nightReign"]["tierIndex"], 0);
    EXPECT_EQ(services.sheets["c1"]["nightReign"]["goldPaid"], fee);
  }
  // Killed: whatever the closing shard would write is not on disk, and the
  // administrator's start is gone with the world.
  const std::map<std::string, Json> onDisk = services.sheets;
  shard.reset();
  services.sheets = onDisk;
  services.leases.clear();
  make({});
  const Client a = join("c1");
  ASSERT_NE(actor(), nullptr);
  shard->tick();
  EXPECT_EQ(actor()->gold, 5000) << "the fee of the lost start came back";
  send(a, Json{{"t", "sim_checkpoint"}});
  EXPECT_EQ(services.sheets["c1"]["gold"], 5000);
  EXPECT_FALSE(services.sheets["c1"].contains("nightReign")) << services.sheets["c1"].dump();
  // Paid once: a second restart finds nothing more owed.
  const std::map<std::string, Json> again = services.sheets;
  shard.reset();
  services.sheets = again;
  services.leases.clear();
  make({});
  (void)join("c1");
  shard->tick();
  EXPECT_EQ(actor()->gold, 5000);
}

// A sale to a merchant is stored before the player hears of the gold: a
// kill right after it neither hands the gem back nor takes the gold again.
TEST_F(SimShardTest, AMerchantSaleIsStoredBeforeThePlayerIsToldOfTheGold) {
  services.add("c1", "Ada");
  services.sheets["c1"] = Json{{"floorId", 101},
                               {"tileX", 99},
                               {"tileY", 100},
                               {"gold", 10},
                               {"inventory", Json::array({Json{{"itemClassId", 8505}, {"count", 3}}})}};
  const Client a = join("c1");
  const HeadlessActor* ada = shard->shardWorld().world().actorState("chr-c1");
  ASSERT_NE(ada, nullptr);
  ASSERT_EQ(ada->inventory.size(), 1u);
  const std::string gem = ada->inventory[0].itemInstanceId.value_or("");
  a.link->sent.clear();
  intent(a, Json{{"type", "sell_inventory_slot"}, {"inventoryIndex", 0}, {"itemInstanceId", gem}, {"sellAll", false}});
  ASSERT_EQ(ada->inventory.size(), 1u);
  ASSERT_EQ(ada->inventory[0].count, 2) << "one gem sold";
  const std::int64_t gold = ada->gold;
  ASSERT_GT(gold, 10);
  EXPECT_EQ(services.sheets["c1"]["gold"], gold);
  ASSERT_EQ(services.sheets["c1"]["inventory"].size(), 1u);
  EXPECT_EQ(services.sheets["c1"]["inventory"][0]["count"], 2);
  // A sale refused changes nothing and stores nothing new.
  const Json before = services.sheets["c1"];
  intent(a, Json{{"type", "sell_inventory_slot"}, {"inventoryIndex", 5}, {"itemInstanceId", "itm_none"}, {"sellAll", false}});
  EXPECT_EQ(services.sheets["c1"], before);
}

bool holdsSnapshotOf(const Json& message, std::int64_t entityId) {
  for (const Json& e : message["events"]) {
    if (e["type"] == "entity_snapshot" && e["entityId"] == entityId) return true;
  }
  return false;
}

// The event floor's monsters are for the players on it: a catch-up asks
// where the player stands when it comes back, not where it stood then.
TEST_F(SimShardTest, ACatchUpSendsTheEventFloorsMonstersOnlyToAPlayerStillOnIt) {
  services.add("c1", "Ada");
  Client a = join("c1");
  constexpr std::int64_t kMonster = 900'104;
  shard->shardWorld().world().monsters.insert_or_assign(
      kMonster, std::make_unique<HeadlessMonsterSnapshot>(HeadlessMonsterSnapshot{
                    .entityId = kMonster, .floorId = 104, .x = 20 * 16 + 8, .y = 150 * 16 + 8}));
  const std::int64_t acked = shard->lastBatchSeqOf("c1");
  HeadlessActor* ada = shard->shardWorld().world().actorState("chr-c1");
  ASSERT_NE(ada, nullptr);
  a.link->sent.clear();
  ada->floorId = 104;
  ada->x = 24 * 16;
  ada->y = 150 * 16;
  shard->tick();
  ASSERT_EQ(snapshotsOf(*a.link, kMonster), 1u);  // sent as she arrived
  shard->detach(a.id);

  a = join("c1", acked);
  auto catchups = a.link->ofType("sim_catchup");
  ASSERT_EQ(catchups.size(), 1u);
  EXPECT_TRUE(holdsSnapshotOf(catchups[0], kMonster));
  shard->detach(a.id);

  // Gone back to town before she catches up: the same batches come without it.
  ada->floorId = 101;
  ada->x = 101 * 16;
  ada->y = 107 * 16;
  a = join("c1", acked);
  catchups = a.link->ofType("sim_catchup");
  ASSERT_EQ(catchups.size(), 1u);
  EXPECT_FALSE(holdsSnapshotOf(catchups[0], kMonster));
  EXPECT_EQ(catchups[0]["toBatchSeq"], shard->lastBatchSeqOf("c1"));
}

// A client that numbers no batches comes back with the last tick it took:
// it is sent what it may have of the batches after that tick, and nothing
// when there is nothing.
TEST_F(SimShardTest, AReconnectByTickCatchesUpFromTheLogOrSendsNothing) {
  services.add("c1", "Ada");
  services.add("c2", "Bram");
  Client a = join("c1");
  for (int i = 0; i < 3; ++i) shard->tick();
  const std::int64_t tookTick = shard->currentTick();
  shard->detach(a.id);
  shard->tick();
  (void)join("c2");
  const auto helloAt = [&](std::int64_t tick) {
    Client c = connect();
    SimHelloMessage hello{
        .name = "ignored", .shardId = "world-1", .token = "tok-c1", .characterId = "c1", .lastAckedTick = tick};
    send(c, hello.toJson());
    return c;
  };
  a = helloAt(tookTick);
  auto catchups = a.link->ofType("sim_catchup");
  ASSERT_EQ(catchups.size(), 1u);
  EXPECT_TRUE(a.link->ofType("sim_snapshot").empty());
  EXPECT_GT(catchups[0]["fromTick"].get<std::int64_t>(), tookTick);
  EXPECT_EQ(catchups[0]["toBatchSeq"], shard->lastBatchSeqOf("c1"));
  bool sawBram = false;
  for (const Json& e : catchups[0]["events"]) sawBram |= e["type"] == "actor_joined" && e["actorId"] == "chr-c2";
  EXPECT_TRUE(sawBram);
  shard->detach(a.id);

  // Nothing happened to her since: neither a catch-up nor a snapshot.
  a = helloAt(shard->currentTick());
  EXPECT_TRUE(a.link->ofType("sim_catchup").empty());
  EXPECT_TRUE(a.link->ofType("sim_snapshot").empty());
  shard->detach(a.id);

  // A log that no longer reaches back to the tick: a snapshot.
  make({.replicationLogDepth = 1});
  a = join("c1");
  const std::int64_t early = shard->currentTick();
  shard->detach(a.id);
  (void)join("c2");
  shard->tick();
  services.add("c3", "Cole");
  (void)join("c3");
  a = helloAt(early);
  EXPECT_TRUE(a.link->ofType("sim_catchup").empty());
  ASSERT_EQ(a.link->ofType("sim_snapshot").size(), 1u);
}

TEST_F(SimShardTest, RefreshAndRosterSnapshots) {
  services.add("c1", "Ada");
  services.add("c2", "Bram");
  const Client a = join("c1");
  (void)join("c2");
  a.link->sent.clear();
  send(a, SimRefreshMessage{"online_roster"}.toJson());
  send(a, SimRefreshMessage{}.toJson());
  const auto snaps = a.link->ofType("sim_snapshot");
  ASSERT_EQ(snaps.size(), 2u);
  EXPECT_FALSE(snaps[0].contains("players"));
  EXPECT_EQ(snaps[0]["onlinePlayers"].size(), 2u);
  EXPECT_EQ(snaps[1]["snapshotReason"], "manual_refresh");
  EXPECT_EQ(snaps[1]["players"].size(), 1u);
  EXPECT_EQ(snaps[1]["players"][0]["name"], "Bram");
}

TEST_F(SimShardTest, ASecondSignInTakesTheSessionOver) {
  services.add("c1", "Ada");
  services.add("c1", "Ada", false, "s2");
  const Client first = join("c1");
  const Client second = join("c1", 0, "tok-c1-s2");
  const auto errors = first.link->ofType("sim_error");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0]["message"], "signed in on another device or session expired");
  EXPECT_EQ(errors[0]["fatal"], true);
  EXPECT_TRUE(first.link->closed);
  EXPECT_EQ(second.link->ofType("sim_welcome").size(), 1u);
  EXPECT_EQ(services.leases["c1"], "s2");
  EXPECT_EQ(shard->playerCount(), 1u);
  // The older connection's close changes nothing for the new one.
  shard->detach(first.id);
  EXPECT_FALSE(shard->shardWorld().world().actorState("chr-c1")->connectionLost);
}

TEST_F(SimShardTest, ALeaseHeldByAnotherServerRefusesTheLogin) {
  services.add("c1", "Ada");
  services.foreignLeases.insert("c1");
  const Client c = join("c1");
  ASSERT_EQ(c.link->ofType("sim_error").size(), 1u);
  EXPECT_EQ(c.link->ofType("sim_error")[0]["message"], "signed in on another device or session expired");
  EXPECT_EQ(shard->playerCount(), 0u);
}

TEST_F(SimShardTest, AFullWorldQueuesTheLoginInOrder) {
  make({.maxPlayers = 1, .loginQueue = {.capacity = 5, .retryAfterMs = 2000, .holdMs = 30'000}});
  services.add("c1", "Ada");
  services.add("c2", "Bram");
  services.add("c3", "Cole");
  const Client a = join("c1");
  const Client b = join("c2");
  const Client c = join("c3");
  const auto status = [](const Client& k) { return LoginQueueStatus::tryFromWire(k.link->ofType("sim_error").at(0)); };
  EXPECT_EQ(status(b), (LoginQueueStatus{1, 1, 2000}));
  EXPECT_EQ(status(c), (LoginQueueStatus{2, 2, 2000}));
  EXPECT_TRUE(b.link->closed);
  // Ada leaves; Cole retries first but Bram is ahead.
  send(a, SimLogoutMessage{}.toJson());
  EXPECT_EQ(a.link->ofType("sim_logout_ack").size(), 1u);
  const Client c2 = join("c3");
  EXPECT_EQ(status(c2), (LoginQueueStatus{2, 2, 2000}));
  const Client b2 = join("c2");
  EXPECT_EQ(b2.link->ofType("sim_welcome").size(), 1u);
  // Leaving the queue frees the place.
  Client leave = connect();
  send(leave, SimHelloMessage{.token = "tok-c3", .characterId = "c3", .leaveLoginQueue = true}.toJson());
  EXPECT_TRUE(leave.link->closed);
}

TEST_F(SimShardTest, ASavedSheetCarriesTheLeaderboardStatsAndTheWeeksKills) {
  services.add("c1", "Ada");
  const Client a = join("c1");
  HeadlessActor* ada = shard->shardWorld().world().actorState("chr-c1");
  ada->experience = 5'000;
  ada->hunterClassId = "archer";
  ada->combatSkills.setLevel(CombatSkill::fire, 12);
  ada->pvpWeeklyKills = PvpWeeklyKills{.week = std::string("2026-W50"), .kills = 3};
  send(a, SimCheckpointMessage{}.toJson());
  const Json& stats = services.sheets["c1"]["leaderboard"];
  EXPECT_EQ(stats["v"], 1);
  EXPECT_EQ(stats["experience"], 5'000);
  EXPECT_EQ(stats["level"], CharacterProgress::levelFromExperience(5'000));
  EXPECT_EQ(stats["classId"], "archer");
  EXPECT_EQ(stats["proficiency"].size(), 12u);
  EXPECT_EQ(stats["proficiency"]["fire"], 60);
  EXPECT_EQ(stats["proficiency"]["sword"], ElementProgression{}.levelOf(CombatSkill::sword) * 5);
  EXPECT_EQ(stats["pvpWeek"], "2026-W50");
  EXPECT_EQ(stats["pvpKills"], 3);
  EXPECT_EQ(services.sheets["c1"]["pvpWeeklyKills"]["kills"], 3);
  ada->hunterClassId = "no such class";
  send(a, SimCheckpointMessage{}.toJson());
  EXPECT_EQ(services.sheets["c1"]["leaderboard"]["classId"], "none");
}

TEST_F(SimShardTest, LogoutSavesAndAcknowledgesCheckpointAcksOrNacks) {
  services.add("c1", "Ada");
  services.add("c2", "Bram");
  const Client a = join("c1");
  const Client b = join("c2");
  shard->shardWorld().world().actorState("chr-c1")->gold = 77;
  send(a, SimCheckpointMessage{}.toJson());
  EXPECT_EQ(a.link->ofType("sim_checkpoint_ack").size(), 1u);
  EXPECT_EQ(services.sheets["c1"]["gold"], 77);
  EXPECT_EQ(services.sheets["c1"]["sheetRevision"], 1);
  services.failSave = true;
  send(a, SimCheckpointMessage{}.toJson());
  EXPECT_EQ(a.link->ofType("sim_checkpoint_nack").size(), 1u);
  services.failSave = false;
  b.link->sent.clear();
  send(a, SimLogoutMessage{}.toJson());
  EXPECT_EQ(a.link->ofType("sim_logout_ack").size(), 1u);
  EXPECT_EQ(shard->shardWorld().world().actorState("chr-c1"), nullptr);
  EXPECT_FALSE(services.leases.contains("c1"));
  const auto seen = b.link->eventTypes();
  EXPECT_EQ(std::count(seen.begin(), seen.end(), "actor_left"), 1);
  // Back in, the sheet is where it was left.
  const Client again = join("c1");
  EXPECT_EQ(shard->shardWorld().world().actorState("chr-c1")->gold, 77);
  EXPECT_EQ(again.link->ofType("sim_welcome").size(), 1u);
}

TEST_F(SimShardTest, LogoutWaitsOutALiveTargetButNotADeadOne) {
  services.add("c1", "Ada");
  const Client a = join("c1");
  HeadlessDungeonState& world = shard->shardWorld().world();
  // A monster on a floor nobody stands on, so nothing but the target ties Ada to it.
  constexpr std::int64_t kFoe = 900'003;
  world.monsters.insert_or_assign(kFoe, std::make_unique<HeadlessMonsterSnapshot>(HeadlessMonsterSnapshot{
                                            .entityId = kFoe, .floorId = 987'654, .x = 8, .y = 8}));
  HeadlessMonsterSnapshot* m = world.monster(kFoe);
  ASSERT_TRUE(m->alive && m->hp > 0);
  HeadlessActor* ada = world.actorState("chr-c1");
  ada->targetEntityId = m->entityId;
  ada->targetMemorySeconds = 5;
  send(a, SimLogoutMessage{}.toJson());
  EXPECT_TRUE(a.link->ofType("sim_logout_ack").empty());
  ASSERT_NE(world.actorState("chr-c1"), nullptr);
  // The target falls; its memory has seconds left, but the fight is over.
  m->alive = false;
  m->hp = 0;
  send(a, SimLogoutMessage{}.toJson());
  EXPECT_EQ(a.link->ofType("sim_logout_ack").size(), 1u);
  EXPECT_EQ(world.actorState("chr-c1"), nullptr);
}

// The refusals are the texts the client's settings and HUD know, with the
// code every client reads.
TEST_F(SimShardTest, ALogoutUnderAttackIsRefusedWithTheCombatStatusText) {
  services.add("c1", "Ada");
  const Client a = join("c1");
  HeadlessDungeonState& world = shard->shardWorld().world();
  HeadlessActor* ada = world.actorState("chr-c1");
  constexpr std::int64_t kFoe = 900'004;
  world.monsters.insert_or_assign(kFoe, std::make_unique<HeadlessMonsterSnapshot>(HeadlessMonsterSnapshot{
                                            .entityId = kFoe, .floorId = ada->floorId, .x = 8, .y = 8}));
  HeadlessMonsterSnapshot* foe = world.monster(kFoe);
  struct Case {
    const char* name;
    bool targeting;
    bool engaged;
    double combatSeconds;
    const char* refusal;  // none: let go
  };
  const Case cases[] = {
      {"a monster targets her", true, false, 0, "Cannot log out while a monster is targeting you."},
      {"engaged, 3.2 s of combat left", false, true, 3.2,
       "Cannot log out yet. Wait 4s after monsters stop targeting you."},
      {"engaged, no seconds left", false, true, 0,
       "Cannot log out yet. Wait a moment after monsters stop targeting you."},
      {"the fight is over", false, false, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    foe->targetActorId = c.targeting ? std::optional<std::string>("chr-c1") : std::nullopt;
    ada->engagedWithMonsters = c.engaged;
    ada->combatStatusSeconds = c.combatSeconds;
    a.link->sent.clear();
    send(a, SimLogoutMessage{}.toJson());
    if (c.refusal == nullptr) {
      EXPECT_EQ(a.link->ofType("sim_logout_ack").size(), 1u);
      EXPECT_EQ(world.actorState("chr-c1"), nullptr);
      continue;
    }
    const auto errors = a.link->ofType("sim_error");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0]["message"], c.refusal);
    EXPECT_EQ(errors[0]["code"], "logout_rejected");
    EXPECT_EQ(errors[0]["fatal"], false);
    EXPECT_TRUE(a.link->ofType("sim_logout_ack").empty());
  }
}

TEST_F(SimShardTest, AnIdlePlayerIsNotLoggedOutWhileAMonsterTargetsIt) {
  make({.inactivitySeconds = 120});
  services.add("c1", "Ada");
  const Client a = join("c1");
  HeadlessDungeonState& world = shard->shardWorld().world();
  // Out of the ward, where monsters let players be, with a monster a few
  // tiles off, so one step neither reaches nor loses her.
  HeadlessActor* ada = world.actorState("chr-c1");
  std::int64_t tx = ada->tileX();
  while (world.isNonPvpTile(ada->floorId, tx, ada->tileY()) && tx < ada->tileX() + 60) ++tx;
  ASSERT_FALSE(world.isNonPvpTile(ada->floorId, tx, ada->tileY()));
  ada->x = static_cast<double>(tx * 16 + 8);
  constexpr std::int64_t kFoe = 900'005;
  world.monsters.insert_or_assign(
      kFoe, std::make_unique<HeadlessMonsterSnapshot>(
                HeadlessMonsterSnapshot{.entityId = kFoe, .floorId = ada->floorId, .x = ada->x + 4 * 16, .y = ada->y}));
  world.monster(kFoe)->targetActorId = "chr-c1";
  ASSERT_TRUE(world.monsterTargetsActor("chr-c1"));
  clock.advanceMillis(121'000);
  shard->tick();
  EXPECT_NE(world.actorState("chr-c1"), nullptr);
  EXPECT_FALSE(a.link->closed);
  world.monster(kFoe)->alive = false;
  world.monster(kFoe)->hp = 0;
  clock.advanceMillis(1'000);
  shard->tick();
  EXPECT_EQ(a.link->ofType("sim_error").back()["message"], "session expired after inactivity");
  EXPECT_EQ(world.actorState("chr-c1"), nullptr);
}

// A snapshot or a save is a heavy thing to ask for: each spends ten of the
// connection's tokens, so a client cannot make the loop build views or
// write the store as fast as it can send.
TEST_F(SimShardTest, SnapshotsAndSavesSpendTheConnectionsTokensAndAFloodIsClosed) {
  make({.intentsPerSecond = 10, .intentBurst = 20, .floodLimit = 30});
  services.add("c1", "Ada");
  const Client a = join("c1");
  a.link->sent.clear();
  for (int i = 0; i < 5; ++i) send(a, SimRefreshMessage{}.toJson());
  EXPECT_EQ(a.link->ofType("sim_snapshot").size(), 2u);
  send(a, SimCheckpointMessage{}.toJson());
  EXPECT_TRUE(a.link->ofType("sim_checkpoint_ack").empty());
  // A second later there is one request's worth again.
  clock.advanceMillis(1'000);
  send(a, SimCheckpointMessage{}.toJson());
  EXPECT_EQ(a.link->ofType("sim_checkpoint_ack").size(), 1u);
  for (int i = 0; i < 40 && !a.link->closed; ++i) send(a, SimFloorInterestMessage{.floorId = 101}.toJson());
  EXPECT_TRUE(a.link->closed);
  EXPECT_EQ(a.link->ofType("sim_error").back()["message"], "too many intents");
  EXPECT_EQ(a.link->ofType("sim_error").back()["fatal"], true);
}

TEST_F(SimShardTest, AnIntentFloodIsRefusedAndClosedWithoutHarmToOthers) {
  make({.intentsPerSecond = 10, .intentBurst = 10, .floodLimit = 100});
  services.add("c1", "Ada");
  services.add("c2", "Bram");
  const Client flood = join("c1");
  const Client calm = join("c2");
  for (int i = 0; i < 200; ++i) intent(flood, Json{{"type", "heartbeat"}});
  const auto acks = [](const RecordingLink& l) {
    const auto t = l.eventTypes();
    return std::count(t.begin(), t.end(), "heartbeat_ack");
  };
  EXPECT_EQ(acks(*flood.link), 10);
  EXPECT_TRUE(flood.link->closed);
  EXPECT_EQ(flood.link->ofType("sim_error").back()["message"], "too many intents");
  intent(calm, Json{{"type", "heartbeat"}});
  EXPECT_EQ(acks(*calm.link), 1);
  EXPECT_FALSE(calm.link->closed);
}

// A pose goes to the players who can see its sender, stamped with the
// sender's actor, and spends the sender's tokens: a flood of poses is
// refused and closed instead of being written to the whole crowd.
TEST_F(SimShardTest, APoseReachesOnlyThePlayersInViewAndAFloodOfPosesIsClosed) {
  make({.intentsPerSecond = 10, .intentBurst = 10, .floodLimit = 100});
  services.add("c1", "Ada");
  services.add("c2", "Bram");
  services.add("c3", "Cole");
  const Client a = join("c1");
  const Client b = join("c2");
  const Client c = join("c3");
  HeadlessActor* cole = shard->shardWorld().world().actorState("chr-c3");
  ASSERT_NE(cole, nullptr);
  cole->x += 30 * 16;
  shard->tick();
  for (const Client* k : {&a, &b, &c}) k->link->sent.clear();
  send(a, Json{{"t", "sim_pose"}, {"pose", Json{{"x", 1}, {"peerId", "chr-c2"}}}});
  const auto poses = b.link->ofType("sim_pose");
  ASSERT_EQ(poses.size(), 1u);
  EXPECT_EQ(poses[0]["pose"]["peerId"], "chr-c1");
  EXPECT_TRUE(c.link->ofType("sim_pose").empty());
  EXPECT_TRUE(a.link->ofType("sim_pose").empty());

  for (int i = 0; i < 200; ++i) send(a, Json{{"t", "sim_spell_fx"}, {"fx", Json{{"kind", "bolt"}}}});
  EXPECT_EQ(b.link->ofType("sim_spell_fx").size(), 9u);  // the burst's tokens less the pose's one
  EXPECT_TRUE(a.link->closed);
  EXPECT_EQ(a.link->ofType("sim_error").back()["message"], "too many intents");
  EXPECT_FALSE(b.link->closed);
}

// What a pose says of the sender's standing comes from the world: a claimed
// name, level, health or stealth is replaced, a claimed reputation dropped.
TEST_F(SimShardTest, APosesNameLevelHealthAndStealthAreTheWorlds) {
  make({.intentsPerSecond = 1000, .intentBurst = 1000, .floodLimit = 10'000});
  services.add("c1", "Ada");
  services.add("c2", "Bram");
  const Client a = join("c1");
  const Client b = join("c2");
  HeadlessActor* ada = shard->shardWorld().world().actorState("chr-c1");
  ASSERT_NE(ada, nullptr);
  b.link->sent.clear();
  send(a, Json{{"t", "sim_pose"},
               {"pose", Json{{"floorId", 101},
                             {"x", 160.0},
                             {"y", 160.0},
                             {"name", "Administrator"},
                             {"level", 999},
                             {"hp", 99999},
                             {"maxHp", 99999},
                             {"nightDash", true},
                             {"stalk", true},
                             {"reputation", 1000000},
                             {"facingX", 1}}}});
  const auto relayed = b.link->ofType("sim_pose");
  ASSERT_EQ(relayed.size(), 1u);
  const Json& pose = relayed[0]["pose"];
  EXPECT_EQ(pose["name"], ada->name);
  EXPECT_EQ(pose["level"], ada->level());
  EXPECT_EQ(pose["hp"], ada->hp);
  EXPECT_EQ(pose["maxHp"], ada->maxHp);
  EXPECT_FALSE(pose.contains("reputation"));
  for (const char* claim : {"nightDash", "stalk"}) EXPECT_EQ(pose[claim], false) << claim << " is the world's";
  EXPECT_EQ(pose["facingX"], 1) << "what only draws the figure is passed on";

  // A stealth the world holds is told, whatever the pose claims.
  ada->stalk = true;
  ada->nightDashSeconds = 4;
  b.link->sent.clear();
  send(a, Json{{"t", "sim_pose"},
               {"pose", Json{{"floorId", 101}, {"x", 176.0}, {"y", 160.0}, {"nightDash", false}, {"facingX", -1}}}});
  const auto hidden = b.link->ofType("sim_pose");
  ASSERT_EQ(hidden.size(), 1u);
  EXPECT_EQ(hidden[0]["pose"]["stalk"], true);
  EXPECT_EQ(hidden[0]["pose"]["nightDash"], true);
}

// What another player's figure shows of its gear and rage is the world's:
// a claimed unique armour is dropped, the world's own is stamped on.
TEST_F(SimShardTest, APosesGearAurasAreTheWorldsNotTheClaimedOnes) {
  make({.intentsPerSecond = 1000, .intentBurst = 1000, .floodLimit = 10'000});
  services.add("c1", "Ada");
  services.add("c2", "Bram");
  const Client a = join("c1");
  const Client b = join("c2");
  HeadlessActor* ada = shard->shardWorld().world().actorState("chr-c1");
  ASSERT_NE(ada, nullptr);
  std::optional<std::int64_t> uniqueBody;
  for (const auto& [id, def] : ItemBalanceData::byId()) {
    if (isBodyKind(def.kind) && def.unique) {
      uniqueBody = id;
      break;
    }
  }
  ASSERT_TRUE(uniqueBody.has_value()) << "the catalogue holds a unique body piece";
  const auto pose = [](int facingX, Json auras) {
    Json p{{"floorId", 101}, {"x", 160.0}, {"y", 160.0}, {"facingX", facingX}};
    if (!auras.is_null()) p["auras"] = std::move(auras);
    return p;
  };
  b.link->sent.clear();
  send(a, Json{{"t", "sim_pose"}, {"pose", pose(1, Json{{"uniqueArmor", true}, {"rageMax", 900}, {"rage", 900}})}});
  auto relayed = b.link->ofType("sim_pose");
  ASSERT_EQ(relayed.size(), 1u);
  EXPECT_FALSE(relayed[0]["pose"].contains("auras")) << "a claim without the gear is nobody's";
  ada->equipment[0] = HeadlessInventoryEntry{.itemClassId = *uniqueBody};
  b.link->sent.clear();
  send(a, Json{{"t", "sim_pose"}, {"pose", pose(-1, nullptr)}});
  relayed = b.link->ofType("sim_pose");
  ASSERT_EQ(relayed.size(), 1u);
  ASSERT_TRUE(relayed[0]["pose"].contains("auras"));
  EXPECT_EQ(relayed[0]["pose"]["auras"], (Json{{"uniqueArmor", true}}));
  EXPECT_EQ(readGearAuras(relayed[0]["pose"]["auras"]), gearAurasOf(*ada));
}

// What another player's figure holds is the world's too: a claimed weapon
// is dropped, the one in the world's own hand is stamped on, unique or not.
TEST_F(SimShardTest, APosesHeldWeaponsAreTheWorldsNotTheClaimedOnes) {
  make({.intentsPerSecond = 1000, .intentBurst = 1000, .floodLimit = 10'000});
  services.add("c1", "Ada");
  services.add("c2", "Bram");
  const Client a = join("c1");
  const Client b = join("c2");
  HeadlessActor* ada = shard->shardWorld().world().actorState("chr-c1");
  ASSERT_NE(ada, nullptr);
  ada->equipment.erase(1);
  ada->equipment.erase(3);
  std::optional<std::int64_t> uniqueWeapon;
  for (const auto& [id, def] : ItemBalanceData::byId()) {
    if (def.kind == ItemKind::weapon && def.manaPerShot <= 0) {
      uniqueWeapon = id;
      break;
    }
  }
  ASSERT_TRUE(uniqueWeapon.has_value()) << "the catalogue holds a weapon";
  const auto pose = [](int facingX, Json auras) {
    Json p{{"floorId", 101}, {"x", 160.0}, {"y", 160.0}, {"facingX", facingX}};
    if (!auras.is_null()) p["auras"] = std::move(auras);
    return p;
  };
  b.link->sent.clear();
  send(a, Json{{"t", "sim_pose"},
               {"pose", pose(1, Json{{"mainHand", Json{{"item", *uniqueWeapon}, {"unique", true}, {"enhance", 20}}}})}});
  auto relayed = b.link->ofType("sim_pose");
  ASSERT_EQ(relayed.size(), 1u);
  EXPECT_FALSE(relayed[0]["pose"].contains("auras")) << "a weapon claimed but not held is nobody's";
  // Forged with rites of its own, it is unique.
  ada->equipment[1] = HeadlessInventoryEntry{
      .itemClassId = *uniqueWeapon, .enhanceLevel = 4, .craft = CraftedItemData{.name = "Dawnreaver", .passives = {1}}};
  b.link->sent.clear();
  send(a, Json{{"t", "sim_pose"}, {"pose", pose(-1, nullptr)}});
  relayed = b.link->ofType("sim_pose");
  ASSERT_EQ(relayed.size(), 1u);
  ASSERT_TRUE(relayed[0]["pose"].contains("auras"));
  EXPECT_EQ(relayed[0]["pose"]["auras"],
            (Json{{"mainHand", Json{{"item", *uniqueWeapon}, {"unique", true}, {"enhance", 4}}}}));
  const GearAuras read = readGearAuras(relayed[0]["pose"]["auras"]);
  EXPECT_EQ(read, gearAurasOf(*ada));
  EXPECT_FALSE(read.secondHand);
}

// A player signing in is shown how each player in its view last stood and
// what it held: their clients send nothing again while nothing changes.
TEST_F(SimShardTest, APlayerSigningInIsSentTheLastPoseOfEachPlayerInItsView) {
  make({.intentsPerSecond = 1000, .intentBurst = 1000, .floodLimit = 10'000});
  services.add("c1", "Ada");
  services.add("c2", "Bram");
  services.add("c3", "Cara");
  const Client a = join("c1");
  const Client b = join("c2");
  HeadlessActor* ada = shard->shardWorld().world().actorState("chr-c1");
  ASSERT_NE(ada, nullptr);
  send(a, Json{{"t", "sim_pose"}, {"pose", Json{{"floorId", ada->floorId}, {"x", ada->x}, {"y", ada->y}, {"facingX", -1}}}});
  ASSERT_EQ(b.link->ofType("sim_pose").size(), 1u);
  const Json relayed = b.link->ofType("sim_pose")[0];
  const Client c = join("c3");
  const auto told = c.link->ofType("sim_pose");
  ASSERT_EQ(told.size(), 1u) << "Bram sent no pose, so none of his is told";
  EXPECT_EQ(told[0], relayed) << "the pose as it was relayed, the world's stamp on it";
  EXPECT_EQ(told[0]["pose"]["peerId"], "chr-c1");
  EXPECT_EQ(told[0]["pose"]["facingX"], -1);
}

// A player who comes into another's view is sent its last pose once, after
// the batch that brings it (its client drops a pose of a player it does not
// hold), placed where the world holds it now; the others, who held it all
// along, are sent nothing again.
TEST_F(SimShardTest, APlayerWhoComesIntoViewIsSentTheLastPoseOnceAfterItsArrivalWhereItStands) {
  make({.intentsPerSecond = 1000, .intentBurst = 1000, .floodLimit = 10'000});
  services.add("c1", "Ada");
  services.add("c2", "Bram");
  services.add("c3", "Cara");
  const Client a = join("c1");
  const Client b = join("c2");
  const Client c = join("c3");
  HeadlessActor* ada = shard->shardWorld().world().actorState("chr-c1");
  HeadlessActor* cara = shard->shardWorld().world().actorState("chr-c3");
  ASSERT_NE(ada, nullptr);
  ASSERT_NE(cara, nullptr);
  cara->x += 40 * 16;
  for (int i = 0; i < 3; ++i) shard->tick();
  send(a, Json{{"t", "sim_pose"},
               {"pose", Json{{"floorId", ada->floorId}, {"x", ada->x}, {"y", ada->y}, {"facingX", -1}, {"facingY", 0}}}});
  ASSERT_EQ(b.link->ofType("sim_pose").size(), 1u);
  // Ada walks on a tile without a word from her client; Cara comes near.
  ada->x += 16;
  cara->x = ada->x + 2 * 16;
  cara->y = ada->y;
  for (const Client* k : {&a, &b, &c}) k->link->sent.clear();
  for (int i = 0; i < 20; ++i) shard->tick();
  const std::vector<Json>& told = c.link->sent;
  const auto arrival = std::find_if(told.begin(), told.end(), [](const Json& m) {
    if (envelopeType(m) != "sim_events") return false;
    return std::any_of(m["events"].begin(), m["events"].end(), [](const Json& e) {
      return e["type"] == "actor_joined" && e["actorId"] == "chr-c1";
    });
  });
  ASSERT_NE(arrival, told.end()) << "Ada is introduced to Cara";
  const auto pose = std::find_if(told.begin(), told.end(), [](const Json& m) {
    return envelopeType(m) == "sim_pose" && m["pose"]["peerId"] == "chr-c1";
  });
  ASSERT_NE(pose, told.end()) << "and sent how Ada stands";
  EXPECT_LT(arrival - told.begin(), pose - told.begin()) << "after the batch that brings her";
  EXPECT_EQ(c.link->ofType("sim_pose").size(), 1u) << "once";
  EXPECT_EQ((*pose)["pose"]["facingX"], -1);
  EXPECT_EQ((*pose)["pose"]["x"], static_cast<double>(ada->tileX() * 16)) << "where the world holds her";
  EXPECT_EQ((*pose)["pose"]["y"], static_cast<double>(ada->tileY() * 16));
  EXPECT_EQ((*pose)["pose"]["name"], ada->name);
  EXPECT_TRUE(b.link->ofType("sim_pose").empty()) << "Bram held her all along";
}

// A pose goes on only when it differs from the last one relayed in what
// receivers read: the hero drawn elsewhere (the moves place it) is dropped,
// a turn, a hurt or a new look goes out.
TEST_F(SimShardTest, ARepeatedPoseIsDroppedAndAChangedOneIsRelayed) {
  make({.intentsPerSecond = 1000, .intentBurst = 1000, .floodLimit = 10'000});
  services.add("c1", "Ada");
  services.add("c2", "Bram");
  const Client a = join("c1");
  const Client b = join("c2");
  b.link->sent.clear();
  const auto pose = [](double x, int facingX) {
    return Json{{"floorId", 101},     {"x", x},       {"y", 160.0},     {"hp", 50},  {"maxHp", 60},
                {"facingX", facingX}, {"facingY", 0}, {"moving", true}, {"level", 3}};
  };
  struct Step {
    const char* what;
    Json pose;
    bool relayed;
    std::int64_t worldHp = 0;  // the world's health of the sender first; 0: as it was
  };
  Json hurt = pose(176, -1);
  hurt["hp"] = 40;
  Json dressed = hurt;
  dressed["appearance"] = Json{{"body", "lady"}};
  Json drifting = dressed;
  drifting["vx"] = 31.5;
  const std::vector<Step> steps = {
      {"the first", pose(160, 1), true},
      {"the same again", pose(160, 1), false},
      {"drawn seven pixels on", pose(167, 1), false},
      {"turned", pose(167, -1), true},
      {"three tiles on", pose(215, -1), false},
      {"only claiming a hurt", hurt, false},
      {"hurt in the world", hurt, true, 40},
      {"in a new look", dressed, true},
      {"only its velocity changed", drifting, false},
      {"a claimed sender changes nothing",
       [&] {
         Json j = dressed;
         j["peerId"] = "chr-c2";
         return j;
       }(),
       false},
  };
  for (const Step& step : steps) {
    // The budget refills between the steps: only the content decides here.
    clock.advanceMillis(1'000);
    b.link->sent.clear();
    if (step.worldHp > 0) shard->shardWorld().world().actorState("chr-c1")->hp = step.worldHp;
    send(a, Json{{"t", "sim_pose"}, {"pose", step.pose}});
    const auto relayed = b.link->ofType("sim_pose");
    EXPECT_EQ(relayed.size(), step.relayed ? 1u : 0u) << step.what;
    if (!relayed.empty()) {
      EXPECT_EQ(relayed[0]["pose"]["peerId"], "chr-c1") << step.what;
      EXPECT_EQ(relayed[0]["pose"]["facingX"], step.pose["facingX"]) << step.what;
    }
  }
  // Effects are not poses: each one is relayed.
  b.link->sent.clear();
  for (int i = 0; i < 3; ++i) send(a, Json{{"t", "sim_spell_fx"}, {"fx", Json{{"kind", "arrow"}}}});
  EXPECT_EQ(b.link->ofType("sim_spell_fx").size(), 3u);
}

// Bram, beside Ada, is sent her turns at once, but not one she makes while
// she walks: her figure faces its way while it walks, and the turn waits
// with the poses of the far, going out once her step has ended. Her stop
// goes at once, as does a turn as she stands.
TEST_F(SimShardTest, ATurnWhileWalkingWaitsForTheViewersPoseReleaseAndAStopGoesAtOnce) {
  make({.intentsPerSecond = 1000, .intentBurst = 1000, .floodLimit = 10'000});
  const TwoPlayers p = adaAndBram();
  ASSERT_NE(p.ada, nullptr);
  ASSERT_NE(p.bram, nullptr);
  HeadlessDungeonState& world = shard->shardWorld().world();
  const std::int64_t floor = p.ada->floorId;
  std::optional<TileXY> start;
  for (std::int64_t y = p.ada->tileY() - 8; y < p.ada->tileY() + 8 && !start; ++y) {
    for (std::int64_t x = p.ada->tileX() - 8; x < p.ada->tileX() + 8 && !start; ++x) {
      bool open = world.canWalkTile(floor, x, y + 1, {});
      for (std::int64_t dx = -1; dx <= 1; ++dx) open = open && world.canWalkTile(floor, x + dx, y, {});
      if (open) start = TileXY{x, y};
    }
  }
  ASSERT_TRUE(start.has_value()) << "a row with room to walk near the gate";
  p.ada->x = static_cast<double>(start->x * 16);
  p.ada->y = static_cast<double>(start->y * 16);
  p.bram->x = static_cast<double>(start->x * 16);
  p.bram->y = static_cast<double>((start->y + 1) * 16);
  for (int i = 0; i < 30; ++i) {
    clock.advanceMillis(50);
    shard->tick();
  }
  std::int64_t fromX = start->x, moveSeq = 0;
  const auto pose = [&](int facingX, bool moving) {
    return Json{{"floorId", floor}, {"x", p.ada->x},      {"y", p.ada->y},
                {"facingX", facingX}, {"facingY", 0}, {"moving", moving}};
  };
  struct Step {
    const char* what;
    int walkDirX;  // Ada steps this way first; 0: she does not
    int facingX;
    bool moving;
    bool atOnce;
  };
  const Step steps[] = {
      {"her first pose", 0, 1, true, true},
      {"a turn as she walks", -1, -1, true, false},
      {"her stop", 0, -1, false, true},
      {"a turn as she stands", 0, 1, false, true},
      {"she sets off", 1, 1, true, true},
      {"a turn as she walks again", -1, -1, true, false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    // Her last step has ended, and the relay's budget refilled.
    for (int i = 0; i < 20; ++i) {
      clock.advanceMillis(50);
      shard->tick();
    }
    // The shard's millis at which the step she takes ends.
    std::int64_t walkEndsAt = 0;
    if (step.walkDirX != 0) {
      p.a.link->sent.clear();
      intent(p.a, Json{{"type", "move_start"},
                       {"floorId", floor},
                       {"fromX", fromX},
                       {"fromY", start->y},
                       {"dirX", step.walkDirX},
                       {"dirY", 0},
                       {"moveSeq", ++moveSeq}});
      const auto taken = eventsAbout(*p.a.link, "move_started", "chr-c1");
      ASSERT_EQ(taken.size(), 1u) << "her step is taken";
      const double speed = taken[0]["speed"].get<double>();
      ASSERT_GT(speed, 0);
      walkEndsAt = clock.nowMillis() + static_cast<std::int64_t>(std::ceil(16'000 / speed));
      fromX += step.walkDirX;
    }
    p.a.link->sent.clear();
    p.b.link->sent.clear();
    // Read before the step's end, where held poses may be let out.
    shard->receive(p.a.id, wire::dumpWireJson(Json{{"t", "sim_pose"}, {"pose", pose(step.facingX, step.moving)}}));
    const auto relayed = p.b.link->ofType("sim_pose");
    EXPECT_EQ(relayed.size(), step.atOnce ? 1u : 0u);
    shard->flush();
    if (step.atOnce) continue;
    // It goes out at a release of the held poses, as she stands where it says.
    std::vector<Json> later = p.b.link->ofType("sim_pose");
    for (int i = 0; i < 40 && later.empty(); ++i) {
      clock.advanceMillis(50);
      shard->tick();
      later = p.b.link->ofType("sim_pose");
    }
    ASSERT_EQ(later.size(), 1u) << "the turn reaches Bram in a few steps";
    EXPECT_EQ(later[0]["pose"]["facingX"], step.facingX);
    EXPECT_GE(clock.nowMillis(), walkEndsAt) << "and only once her step has ended";
  }
}

// A client that ignores when to publish, sending a changed pose every few
// milliseconds within its intent budget, reaches its viewers at the relay
// rate: the burst at once, then as the budget refills. A change refused for
// the budget goes out with the next pose after it refills.
TEST_F(SimShardTest, AFloodOfChangingPosesReachesTheViewersAtABoundedRate) {
  make({.intentsPerSecond = 1000, .intentBurst = 1000, .floodLimit = 10'000});
  services.add("c1", "Ada");
  services.add("c2", "Bram");
  const Client a = join("c1");
  const Client b = join("c2");
  b.link->sent.clear();
  const auto facing = [](int i) {
    return Json{{"floorId", 101}, {"x", 160.0}, {"y", 160.0}, {"facingX", i % 2 ? 1 : -1}};
  };
  for (int i = 0; i < 200; ++i) {
    clock.advanceMillis(5);  // a second in all
    send(a, Json{{"t", "sim_pose"}, {"pose", facing(i)}});
  }
  const auto relayed = b.link->ofType("sim_pose").size();
  const auto bound = static_cast<std::size_t>(PoseRelayGate::kRelayBurst + PoseRelayGate::kRelaysPerSecond);
  EXPECT_GE(relayed, bound - 1);
  EXPECT_LE(relayed, bound);
  EXPECT_FALSE(a.link->closed);
  EXPECT_FALSE(b.link->closed);

  // With the budget spent, a turn to face down is refused; once it refills,
  // the same pose again is no repeat of what the viewers hold: it goes out.
  const Json down{{"floorId", 101}, {"x", 160.0}, {"y", 160.0}, {"facingY", 1}};
  b.link->sent.clear();
  send(a, Json{{"t", "sim_pose"}, {"pose", down}});
  EXPECT_TRUE(b.link->ofType("sim_pose").empty());
  clock.advanceMillis(1'000);
  send(a, Json{{"t", "sim_pose"}, {"pose", down}});
  const auto after = b.link->ofType("sim_pose");
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0]["pose"]["facingY"], 1);
}

TEST_F(SimShardTest, DroppedPlayersLeaveAfterTheGraceAndIdlePlayersAreWarnedThenLoggedOut) {
  make({.reconnectGraceSeconds = 30, .inactivitySeconds = 120});
  services.add("c1", "Ada");
  services.add("c2", "Bram");
  const Client a = join("c1");
  const Client b = join("c2");
  shard->detach(a.id);
  clock.advanceMillis(29'000);
  shard->tick();
  EXPECT_NE(shard->shardWorld().world().actorState("chr-c1"), nullptr);
  clock.advanceMillis(2'000);
  shard->tick();
  EXPECT_EQ(shard->shardWorld().world().actorState("chr-c1"), nullptr);
  EXPECT_TRUE(services.sheets.contains("c1"));
  clock.advanceMillis(30'000);
  shard->tick();
  ASSERT_FALSE(b.link->ofType("sim_error").empty());
  // The warning names the time really left, not a fixed minute.
  EXPECT_EQ(b.link->ofType("sim_error").back()["message"],
            "You will be kicked for inactivity in 59 seconds unless you move.");
  clock.advanceMillis(60'000);
  shard->tick();
  EXPECT_EQ(b.link->ofType("sim_error").back()["message"], "session expired after inactivity");
  EXPECT_TRUE(b.link->closed);
  EXPECT_EQ(shard->playerCount(), 0u);
}

TEST_F(SimShardTest, ACrowdWhoseGraceRunsOutTogetherLeavesAFewAStepOldestFirst) {
  make({.reconnectGraceSeconds = 30});
  std::vector<Client> crowd;
  for (int i = 0; i < 10; ++i) {
    const std::string id = "c" + std::to_string(i);
    services.add(id, "P" + std::to_string(i));
    crowd.push_back(join(id));
  }
  // c9 dropped first, the rest a moment later, all together.
  shard->detach(crowd[9].id);
  clock.advanceMillis(100);
  for (int i = 0; i < 9; ++i) shard->detach(crowd[i].id);
  clock.advanceMillis(31'000);
  shard->tick();
  std::size_t inWorld = 0;
  for (int i = 0; i < 10; ++i) {
    if (shard->shardWorld().world().actorState("chr-c" + std::to_string(i)) != nullptr) ++inWorld;
  }
  EXPECT_EQ(inWorld, 6u);
  EXPECT_EQ(shard->shardWorld().world().actorState("chr-c9"), nullptr);
  EXPECT_TRUE(services.sheets.contains("c9"));
  for (int step = 0; step < 3; ++step) shard->tick();
  EXPECT_EQ(shard->playerCount(), 0u);
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(services.sheets.contains("c" + std::to_string(i))) << i;
}

TEST_F(SimShardTest, AFailingStoreOnJoinIsThatPlayersFaultOnly) {
  services.add("c1", "Ada");
  services.add("c2", "Bram");
  const Client a = join("c1");
  services.failLoad = true;
  const Client b = join("c2");
  EXPECT_EQ(b.link->ofType("sim_error").at(0)["message"], "server error; your session was logged out");
  EXPECT_TRUE(b.link->closed);
  EXPECT_FALSE(services.leases.contains("c2"));  // not locked out by the failed load
  EXPECT_FALSE(a.link->closed);
  EXPECT_EQ(shard->playerCount(), 1u);
}

TEST_F(SimShardTest, AdministratorCommandsNeedTheStoresRoleAndAreAuditLogged) {
  services.add("c1", "Ada");
  services.add("c2", "Root", true);
  const Client player = join("c1");
  const Client admin = join("c2");
  intent(player, Json{{"type", "chat"}, {"channel", "say"}, {"text", "/levelup 5"}});
  intent(admin, Json{{"type", "chat"}, {"channel", "say"}, {"text", "/levelup 5"}});
  const auto types = [](const RecordingLink& l) { return l.eventTypes(); };
  const auto p = types(*player.link);
  EXPECT_EQ(std::count(p.begin(), p.end(), "chat_rejected"), 1);
  const auto a = types(*admin.link);
  EXPECT_EQ(std::count(a.begin(), a.end(), "admin_command_applied"), 1);
  EXPECT_EQ(shard->shardWorld().world().actorState("chr-c1")->experience, 0);
  EXPECT_GT(shard->shardWorld().world().actorState("chr-c2")->experience, 0);
  int audited = 0;
  for (const std::string& line : logLines) {
    if (line.find("admin command") == std::string::npos) continue;
    ++audited;
    EXPECT_NE(line.find(line.find("characterId=c1") != std::string::npos ? "outcome=admin_only" : "outcome=applied"),
              std::string::npos)
        << line;
  }
  EXPECT_EQ(audited, 2);
}

// The record says what became of each line: run, refused with its code, or
// sent on as chat because this server does not run it.
TEST_F(SimShardTest, TheAuditRecordNamesEachCommandsOutcome) {
  services.add("c1", "Ada");
  services.add("c2", "Root", true);
  const Client player = join("c1");
  const Client admin = join("c2");
  const struct {
    const Client* who;
    const char* line;
    const char* outcome;
  } cases[] = {
      {&admin, "/where", "outcome=applied"},
      {&admin, "/activityclear", "outcome=applied"},
      {&admin, "/tp here", "outcome=admin_tp_usage"},
      {&player, "/activityclear", "outcome=admin_only"},
      {&admin, "/skins", "outcome=applied"},
      {&admin, "/forgekit", "outcome=admin_forgekit_usage"},
  };
  for (const auto& c : cases) {
    logLines.clear();
    intent(*c.who, Json{{"type", "chat"}, {"channel", "say"}, {"text", c.line}});
    const auto audit = std::find_if(logLines.begin(), logLines.end(),
                                    [](const std::string& l) { return l.find("admin command") != std::string::npos; });
    ASSERT_NE(audit, logLines.end()) << c.line;
    EXPECT_NE(audit->find(c.outcome), std::string::npos) << c.line << ": " << *audit;
  }
}

// A forge kit of a tier lets the administrator forge any item of that tier
// and give it its first rite from what it put in the bag; a group kit
// brings every rune; what is no kit is refused with the usage.
TEST_F(SimShardTest, AnAdministratorsForgeKitPaysForTheForgeAtThatTier) {
  services.add("c1", "Ada");
  services.add("c2", "Root", true);
  const Client player = join("c1");
  const Client admin = join("c2");
  HeadlessActor* root = shard->shardWorld().world().actorState("chr-c2");
  ASSERT_NE(root, nullptr);
  const auto eventsOfType = [](const RecordingLink& link, std::string_view type) {
    std::vector<Json> out;
    for (const Json& m : link.ofType("sim_events")) {
      for (const Json& e : m["events"]) {
        if (e["type"] == type) out.push_back(e);
      }
    }
    return out;
  };
  const auto bagCount = [](const void* context, std::int64_t id) {
    std::int64_t n = 0;
    for (const auto& row : static_cast<const HeadlessActor*>(context)->inventory) {
      if (row.itemClassId == id) n += row.count;
    }
    return n;
  };
  for (const std::int64_t tier : {std::int64_t{1}, std::int64_t{3}, std::int64_t{6}, std::int64_t{8}}) {
    root->inventory.clear();
    root->gold = 0;
    admin.link->sent.clear();
    intent(admin, Json{{"type", "chat"}, {"channel", "say"}, {"text", "/forgekit " + std::to_string(tier)}});
    const auto done = eventsOfType(*admin.link, "admin_command_applied");
    ASSERT_EQ(done.size(), 1u) << tier;
    EXPECT_EQ(done[0]["command"], "/forgekit");
    EXPECT_TRUE(done[0]["message"].get<std::string>().starts_with("Granted the tier " + std::to_string(tier)))
        << done[0]["message"];
    for (const ForgeCraftClass& craftClass : ForgeCraftClass::values()) {
      const ForgeCost craft = ForgeCosts::baseCraftCost(craftClass, tier);
      EXPECT_EQ(ForgeCosts::costBlock(craft, root->gold, bagCount, root), std::nullopt)
          << craftClass.key << " at tier " << tier;
      const ForgeCost rite = ForgeCosts::infusionCost(craftClass, tier, 1);
      EXPECT_EQ(ForgeCosts::costBlock(rite, root->gold - craft.gold(), bagCount, root), std::nullopt)
          << craftClass.key << "'s first rite at tier " << tier;
      if (craftClass.key != "wand") continue;
      for (const std::string& element : ElementalRunes::elements()) {
        OrderedMap<std::int64_t, std::int64_t> extra;
        for (const auto& [id, count] : ElementalRunes::wandElementMaterials(tier, element)) {
          extra.insert_or_assign(id, count);
        }
        const ForgeCost wand = ForgeCosts::baseCraftCost(craftClass, tier, {.wandElementMaterials = &extra});
        EXPECT_EQ(ForgeCosts::costBlock(wand, root->gold, bagCount, root), std::nullopt)
            << element << " wand at tier " << tier;
      }
    }
    // Every grant names a class the catalog holds.
    for (const auto& row : root->inventory) EXPECT_NE(ItemBalanceData::entryFor(row.itemClassId), nullptr);
  }
  root->inventory.clear();
  intent(admin, Json{{"type", "chat"}, {"channel", "say"}, {"text", "/ForgeKit Runes"}});
  for (const std::string& element : ElementalRunes::elements()) {
    const auto rune = ElementalRunes::runeIdFor(element);
    ASSERT_TRUE(rune.has_value()) << element;
    EXPECT_GE(bagCount(root, *rune), 1) << element;
  }
  // Not a kit, and not an administrator: nothing is granted.
  root->inventory.clear();
  admin.link->sent.clear();
  for (const char* line : {"/forgekit 9", "/forgekit dust", "/forgekit"}) {
    intent(admin, Json{{"type", "chat"}, {"channel", "say"}, {"text", line}});
  }
  const auto refused = eventsOfType(*admin.link, "chat_rejected");
  ASSERT_EQ(refused.size(), 3u);
  for (const Json& r : refused) EXPECT_EQ(r["reason"], "admin_forgekit_usage");
  EXPECT_TRUE(root->inventory.empty());
  const HeadlessActor* ada = shard->shardWorld().world().actorState("chr-c1");
  const auto bagBefore = ada->inventory.size();
  intent(player, Json{{"type", "chat"}, {"channel", "say"}, {"text", "/forgekit 3"}});
  const auto notAdmin = eventsOfType(*player.link, "chat_rejected");
  ASSERT_FALSE(notAdmin.empty());
  EXPECT_EQ(notAdmin.back()["reason"], "admin_only");
  EXPECT_EQ(ada->inventory.size(), bagBefore);
}

TEST_F(SimShardTest, DrainNoticeThenWorldMigrate) {
  services.add("c1", "Ada");
  const Client a = join("c1");
  shard->announceDrain(60);
  shard->announceDrain(0);
  const auto t = a.link->eventTypes();
  EXPECT_EQ(std::count(t.begin(), t.end(), "world_drain_notice"), 2);
  EXPECT_EQ(a.link->ofType("sim_world_migrate").size(), 1u);
}

TEST_F(SimShardTest, RegistryPicksTheShardAndRefusesUnknownWorlds) {
  SimShardRegistry registry(
      [this](const std::string& id) {
        return std::make_unique<SimShard>(std::make_unique<ShardWorld>(*content, 1, 0), services, clock, *log,
                                          SimShardOptions{.shardId = id});
      },
      *log);
  (void)registry.open("world-1");
  (void)registry.open("world-2");
  services.add("c1", "Ada");
  auto link = std::make_shared<RecordingLink>();
  const auto id = registry.attach(link, std::string("world-2"));
  registry.receive(
      id, wire::dumpWireJson(SimHelloMessage{.shardId = "world-1", .token = "tok-c1", .characterId = "c1"}.toJson()));
  ASSERT_EQ(link->ofType("sim_welcome").size(), 1u);
  EXPECT_EQ(link->ofType("sim_welcome")[0]["shardId"], "world-2");
  auto stray = std::make_shared<RecordingLink>();
  const auto strayId = registry.attach(stray);
  registry.receive(
      strayId,
      wire::dumpWireJson(SimHelloMessage{.shardId = "world-9", .token = "tok-c1", .characterId = "c1"}.toJson()));
  EXPECT_EQ(stray->ofType("sim_error").at(0)["message"], "unknown world");
  EXPECT_TRUE(stray->closed);
}

std::vector<SimEvent> failingStep(MutableWorldSim&, double) {
  throw std::runtime_error("corrupt world");
}

TEST_F(SimShardTest, AFailingShardIsReplacedAndItsPlayersAreSavedAndLetGo) {
  SimShardRegistry registry(
      [this](const std::string& id) {
        return std::make_unique<SimShard>(std::make_unique<ShardWorld>(*content, 1, 0), services, clock, *log,
                                          SimShardOptions{.shardId = id});
      },
      *log);
  SimShard& first = registry.open("world-1");
  const std::string oldEpoch = first.epoch();
  services.add("c1", "Ada");
  auto link = std::make_shared<RecordingLink>();
  const auto id = registry.attach(link);
  registry.receive(id, wire::dumpWireJson(SimHelloMessage{.token = "tok-c1", .characterId = "c1"}.toJson()));
  ASSERT_EQ(link->ofType("sim_welcome").size(), 1u);
  first.shardWorld().harness().sim().setTickStep(TickStage::weather, &failingStep);
  registry.tick();
  EXPECT_EQ(registry.replacedShards(), 1u);
  EXPECT_TRUE(link->closed);
  EXPECT_TRUE(link->ofType("sim_error").empty());  // no fatal error: the client reconnects
  EXPECT_TRUE(services.sheets.contains("c1"));
  EXPECT_FALSE(services.leases.contains("c1"));
  registry.detach(id);
  // The new world takes the player back.
  auto again = std::make_shared<RecordingLink>();
  const auto id2 = registry.attach(again);
  registry.receive(id2, wire::dumpWireJson(SimHelloMessage{.token = "tok-c1", .characterId = "c1"}.toJson()));
  ASSERT_EQ(again->ofType("sim_welcome").size(), 1u);
  EXPECT_NE(again->ofType("sim_welcome")[0]["simEpoch"], oldEpoch);
  registry.tick();
  EXPECT_EQ(registry.replacedShards(), 1u);
}

// The determinism check: a session recorded on a shard replays to the same world.
class StringRecorder final : public IntentRecorder {
 public:
  void write(const Json& entry) override { out << wire::dumpWireJson(entry) << '\n'; }
  std::ostringstream out;
};

TEST_F(SimShardTest, ARecordedSessionReplaysToTheSameWorldHash) {
  StringRecorder record;
  make({}, &record);
  services.add("c1", "Ada");
  services.add("c2", "Bram", true);
  const Client a = join("c1");
  const Client b = join("c2");
  std::int64_t seq = 0;
  for (int step = 0; step < 40; ++step) {
    const HeadlessActor* ada = shard->shardWorld().world().actorState("chr-c1");
    const int dir = (step / 5) % 2 == 0 ? 1 : -1;
    intent(a, Json{{"type", "move_start"},
                   {"floorId", ada->floorId},
                   {"fromX", ada->tileX()},
                   {"fromY", ada->tileY()},
                   {"dirX", dir},
                   {"dirY", 0},
                   {"moveSeq", ++seq}});
    if (step % 7 == 0) intent(b, Json{{"type", "chat"}, {"channel", "say"}, {"text", "/levelup 1"}});
    for (int k = 0; k < 6; ++k) shard->tick();
    clock.advanceMillis(300);
  }
  shard->detach(a.id);
  for (int k = 0; k < 5; ++k) shard->tick();
  send(b, SimLogoutMessage{}.toJson());
  const std::uint64_t live = shard->endRecording();
  std::istringstream in(record.out.str());
  const ReplayResult replay = replayIntentLog(*content, in);
  EXPECT_EQ(replay.hash, live);
  EXPECT_EQ(replay.recordedHash, live);
  EXPECT_GT(replay.intents, 40);
  EXPECT_EQ(replay.tick, shard->currentTick());
  // A changed record gives another world: here one where she never steps
  // aside (a step toward the stone beside her arrival tile may be refused
  // either way, so changing a single step could change nothing).
  std::string text = record.out.str();
  std::size_t changes = 0;
  for (const char* step : {"\"dirX\":1,", "\"dirX\":-1,"}) {
    for (std::size_t at = text.find(step); at != std::string::npos; at = text.find(step, at)) {
      text.replace(at, std::strlen(step), "\"dirX\":0,");
      ++changes;
    }
  }
  ASSERT_GT(changes, 0u);
  std::istringstream changed(text);
  EXPECT_NE(replayIntentLog(*content, changed).hash, live);
}

// The server reads and writes a character's gear with its bag: signing in
// online no longer strips the hero's weapon, and a save keeps it.
TEST_F(SimShardTest, ASheetsGearComesInWithTheBagAndIsSavedBack) {
  services.add("c1", "Ada");
  services.sheets["c1"] = Json::parse(R"({"floorId": 101, "tileX": 101, "tileY": 107,
    "inventory": [{"itemClassId": 288, "count": 3}],
    "equipment": {"0": {"itemClassId": 8700, "count": 1, "enhanceLevel": 2}, "14": {"itemClassId": 8701}}})");
  const Client a = join("c1");
  const HeadlessActor* ada = shard->shardWorld().world().actorState("chr-c1");
  ASSERT_NE(ada, nullptr);
  ASSERT_EQ(ada->inventory.size(), 1u);
  EXPECT_EQ(ada->inventory[0].count, 3);
  ASSERT_EQ(ada->equipment.size(), 1u);  // slot 14 is no gear slot
  EXPECT_EQ(ada->equipment.at(0).itemClassId, 8700);
  EXPECT_EQ(ada->equipment.at(0).enhanceLevel, 2);
  send(a, SimCheckpointMessage{}.toJson());
  const Json& saved = services.sheets["c1"];
  EXPECT_EQ(saved["equipment"]["0"]["itemClassId"], 8700);
  EXPECT_FALSE(saved["equipment"].contains("14"));
  // The parallel lists of the older layout are written beside the rows.
  EXPECT_EQ(saved["equipmentItemIds"]["0"], 8700);
  EXPECT_EQ(saved["inventoryItemIds"], Json::array({288}));
  EXPECT_EQ(saved["inventoryCounts"], Json::array({3}));
}

// The session keeps its last save without the bag's and gear's rows (the
// body holds them): every later save writes them back whole and in their
// places.
TEST_F(SimShardTest, SavesAfterTheFirstWriteTheBagAndGearBackWhole) {
  services.add("c1", "Ada");
  services.sheets["c1"] = Json::parse(R"({"floorId": 101, "tileX": 101, "tileY": 107, "note": "kept",
    "inventory": [{"itemClassId": 288, "count": 3}],
    "equipment": {"0": {"itemClassId": 8700, "count": 1, "enhanceLevel": 2}}})");
  const Client a = join("c1");
  send(a, SimCheckpointMessage{}.toJson());
  Json first = services.sheets["c1"];
  ASSERT_EQ(first["equipment"]["0"]["enhanceLevel"], 2);
  send(a, SimCheckpointMessage{}.toJson());
  send(a, SimCheckpointMessage{}.toJson());
  Json third = services.sheets["c1"];
  EXPECT_EQ(third["sheetRevision"], first["sheetRevision"].get<std::int64_t>() + 2);
  // Alike key for key and in the same order, the revision aside.
  first.erase("sheetRevision");
  third.erase("sheetRevision");
  EXPECT_EQ(third.dump(), first.dump());
  EXPECT_EQ(third["note"], "kept");
  EXPECT_EQ(third["inventoryItemIds"], Json::array({288}));
  EXPECT_EQ(third["equipmentItemIds"]["0"], 8700);
}

// The login snapshot carries the bag and gear as the world holds them, with
// the item ids it gave them, so the client does not show an older copy.
TEST_F(SimShardTest, TheLoginSnapshotCarriesTheBagAndGearTheWorldHolds) {
  services.add("c1", "Ada");
  services.sheets["c1"] = Json::parse(R"({"floorId": 101, "tileX": 101, "tileY": 107,
    "inventory": [{"itemClassId": 288, "count": 3}],
    "equipment": {"0": {"itemClassId": 8700, "count": 1, "enhanceLevel": 2}}})");
  const Client a = join("c1");
  const HeadlessActor* ada = shard->shardWorld().world().actorState("chr-c1");
  ASSERT_NE(ada, nullptr);
  const auto snaps = a.link->ofType("sim_snapshot");
  ASSERT_EQ(snaps.size(), 1u);
  const Json& actor = snaps[0]["actor"];
  ASSERT_EQ(actor["inventory"].size(), 1u);
  EXPECT_EQ(actor["inventory"][0]["itemClassId"], 288);
  EXPECT_EQ(actor["inventory"][0]["count"], 3);
  ASSERT_TRUE(ada->inventory[0].itemInstanceId.has_value());
  EXPECT_EQ(actor["inventory"][0]["itemInstanceId"], *ada->inventory[0].itemInstanceId);
  EXPECT_EQ(actor["equipment"]["0"]["itemClassId"], 8700);
  EXPECT_EQ(actor["equipment"]["0"]["enhanceLevel"], 2);
  // Another player's entry carries no bag.
  services.add("c2", "Bram");
  const Client b = join("c2");
  for (const Json& p : b.link->ofType("sim_snapshot").at(0)["players"]) EXPECT_FALSE(p.contains("inventory"));
}

// The bar a player sets online is the sheet's: saved at a checkpoint, back
// at the next sign-in. What a sheet holds is read as a bar may hold it.
TEST_F(SimShardTest, TheHotbarSetOnlineIsSavedInTheSheetAndComesBack) {
  services.add("c1", "Ada");
  const Client a = join("c1");
  intent(a, Json{{"type", "set_hotbar"},
                 {"slots", Json::array({9002, 2150, Json(), 288})},
                 {"healthPotionItemId", 288},
                 {"manaPotionItemId", 289}});
  send(a, SimCheckpointMessage{}.toJson());
  const Json& saved = services.sheets["c1"];
  ASSERT_TRUE(saved.contains("hotbarItemIds"));
  EXPECT_EQ(saved["hotbarItemIds"], Json::parse("[9002, null, null, 288, null, null, null, null, null, null]"));
  EXPECT_EQ(saved["hotbarHealthPotionItemId"], 288);
  EXPECT_EQ(saved["hotbarManaPotionItemId"], 289);
  send(a, SimLogoutMessage{}.toJson());

  (void)join("c1");
  const HeadlessActor* ada = shard->shardWorld().world().actorState("chr-c1");
  ASSERT_NE(ada, nullptr);
  EXPECT_EQ(ada->hotbarItemIds, (HotbarSlots{9002, {}, {}, 288, {}, {}, {}, {}, {}, {}}));
  EXPECT_EQ(ada->hotbarHealthPotionItemId, 288);
  EXPECT_EQ(ada->hotbarManaPotionItemId, 289);
}

TEST_F(SimShardTest, AStoredHotbarIsReadOnlyAsFarAsTheBarsSlotsAndItsIds) {
  struct Case {
    const char* sheet;
    HotbarSlots slots;
    std::optional<std::int64_t> health;
  };
  const HotbarSlots none(HotbarAuthority::kSlotCount);
  const std::vector<Case> cases = {
      // Only the first ten entries count, however long the list.
      {R"({"hotbarItemIds": [1,2,3,4,5,6,7,8,9,10,11,12,13]})", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, std::nullopt},
      // Entries that are no whole number, coins and ids below 1 are empty slots.
      {R"({"hotbarItemIds": ["9001", 2.5, {"id": 1}, 2150, -4, 0, 9001]})",
       {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, 9001, std::nullopt,
        std::nullopt, std::nullopt},
       std::nullopt},
      // A bind that is not a potion of its kind is dropped.
      {R"({"hotbarItemIds": [], "hotbarHealthPotionItemId": 289, "hotbarManaPotionItemId": "x"})", none, std::nullopt},
      {R"({"hotbarItemIds": [288], "hotbarHealthPotionItemId": 288})",
       {288, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
        std::nullopt, std::nullopt},
       288},
      // No bar, or one of the wrong kind: the actor keeps the default bar, which the save writes.
      {R"({"hotbarItemIds": {"0": 9001}})", HotbarAuthority::defaultSlots(), std::nullopt},
      {R"({})", HotbarAuthority::defaultSlots(), std::nullopt},
  };
  for (const Case& c : cases) {
    const HeadlessActor actor = ServerSheetCodec::actorFromSheet("a", "Ada", Json::parse(c.sheet));
    EXPECT_EQ(actor.hotbarItemIds, c.slots) << c.sheet;
    EXPECT_EQ(actor.hotbarHealthPotionItemId, c.health) << c.sheet;
    EXPECT_EQ(actor.hotbarManaPotionItemId, std::nullopt) << c.sheet;
    const Json saved = ServerSheetCodec::sheetFromActor(actor, Json::parse(c.sheet));
    EXPECT_EQ(saved["hotbarItemIds"].size(), HotbarAuthority::kSlotCount) << c.sheet;
  }
}

TEST_F(SimShardTest, ASheetOfTheOlderLayoutIsReadFromItsParallelLists) {
  services.add("c1", "Ada");
  services.sheets["c1"] = Json::parse(R"({"inventoryItemIds": [288, 435], "inventoryCounts": [4, 1],
    "equipmentItemIds": {"0": 8701}, "equipmentEnhanceLevels": {"0": 3}})");
  (void)join("c1");
  const HeadlessActor* ada = shard->shardWorld().world().actorState("chr-c1");
  ASSERT_NE(ada, nullptr);
  ASSERT_EQ(ada->inventory.size(), 2u);
  EXPECT_EQ(ada->inventory[0].itemClassId, 288);
  EXPECT_EQ(ada->inventory[0].count, 4);
  EXPECT_EQ(ada->inventory[1].itemClassId, 435);
  ASSERT_TRUE(ada->equipment.contains(0));
  EXPECT_EQ(ada->equipment.at(0).itemClassId, 8701);
  EXPECT_EQ(ada->equipment.at(0).enhanceLevel, 3);
}

TEST_F(SimShardTest, ASheetWithBrokenItemRowsIsRefusedAndKeptAsItWas) {
  services.add("c1", "Ada");
  const Json broken = Json::parse(R"({"gold": 50, "inventory": [{"itemClassId": "sword"}]})");
  services.sheets["c1"] = broken;
  const Client a = join("c1");
  ASSERT_FALSE(a.link->ofType("sim_error").empty());
  EXPECT_TRUE(a.link->closed);
  EXPECT_EQ(shard->playerCount(), 0u);
  // Not locked out, and nothing was saved over the stored sheet.
  EXPECT_FALSE(services.leases.contains("c1"));
  EXPECT_EQ(services.sheets["c1"], broken);
  EXPECT_EQ(services.saves, 0);
}

// The Quill Watch stash chest stands at tile (110, 72) of floor 100.
TEST_F(SimShardTest, StashRequestsAreCommittedAndAnsweredToTheirPlayerAndReplay) {
  StringRecorder record;
  make({}, &record);
  services.add("c1", "Ada");
  services.add("c2", "Bram");
  services.sheets["c1"] = Json{{"floorId", 100},
                               {"tileX", 109},
                               {"tileY", 72},
                               {"gold", 500},
                               {"inventory", Json::array({Json{{"itemClassId", 436}, {"count", 20}}})}};
  const Client a = join("c1");
  const Client b = join("c2");
  const HeadlessActor* ada = shard->shardWorld().world().actorState("chr-c1");
  ASSERT_EQ(ada->floorId, 100);
  auto stash = [&](Json intentJson) {
    intentJson["floorId"] = 100;
    intentJson["tileX"] = 110;
    intentJson["tileY"] = 72;
    intent(a, std::move(intentJson));
  };
  stash(Json{{"type", "stash_gold_deposit"}, {"requestId", "q1"}, {"amount", 200}});
  stash(Json{{"type", "stash_deposit"}, {"requestId", "q2"}, {"inventoryIndex", 0}, {"tabId", 0}, {"stashSlot", 3}});
  stash(Json{{"type", "stash_gold_withdraw"}, {"requestId", "q3"}, {"amount", 999}});
  // The same request again is answered from the record; nothing moves twice.
  stash(Json{{"type", "stash_gold_deposit"}, {"requestId", "q1"}, {"amount", 200}});
  EXPECT_EQ(ada->gold, 300);
  EXPECT_TRUE(ada->inventory.empty());

  std::vector<Json> updates, errors;
  for (const Json& m : a.link->ofType("sim_events")) {
    for (const Json& e : m["events"]) {
      if (e["type"] == "stash_updated") updates.push_back(e);
      if (e["type"] == "stash_error") errors.push_back(e);
    }
  }
  ASSERT_EQ(updates.size(), 3u);
  EXPECT_EQ(updates[2], updates[0]);
  EXPECT_EQ(updates[0]["gold"], 300);
  EXPECT_EQ(updates[1]["stash"]["version"], 3);
  EXPECT_EQ(updates[1]["stash"]["tabs"][0]["slots"][3]["itemClassId"], 436);
  ASSERT_GE(errors.size(), 1u);
  EXPECT_EQ(errors[0]["code"], "insufficientGold");
  for (const std::string& t : b.link->eventTypes()) EXPECT_EQ(t.rfind("stash_", 0), std::string::npos) << t;

  // The committed purse is in the record, so a replay reaches the same world.
  const std::uint64_t live = shard->endRecording();
  std::istringstream in(record.out.str());
  EXPECT_EQ(replayIntentLog(*content, in).hash, live);
}

TEST_F(SimShardTest, QuillCoinCartsSpendTheAccountsWalletAndMerchantCartsGoToTheWorld) {
  StringRecorder record;
  make({}, &record);
  services.add("c1", "Ada");
  services.stashes.replaceQuillCoins("acc-c1", 5);
  const Client a = join("c1");
  intent(
      a,
      Json{
          {"type", "shop_buy_cart"}, {"vendorId", "personal"}, {"requestId", "b1"}, {"quantities", Json{{"8504", 2}}}});
  intent(
      a,
      Json{
          {"type", "shop_buy_cart"}, {"vendorId", "personal"}, {"requestId", "b2"}, {"quantities", Json{{"8505", 2}}}});
  intent(a,
         Json{{"type", "shop_buy_cart"}, {"vendorId", "ulf"}, {"requestId", "b3"}, {"quantities", Json{{"288", 1}}}});
  std::vector<Json> bought, refused;
  for (const Json& m : a.link->ofType("sim_events")) {
    for (const Json& e : m["events"]) {
      if (e["type"] == "shop_purchase") bought.push_back(e);
      if (e["type"] == "shop_purchase_rejected") refused.push_back(e);
    }
  }
  ASSERT_EQ(bought.size(), 1u);
  EXPECT_EQ(bought[0]["currencyAfter"], 3);
  ASSERT_EQ(refused.size(), 2u);
  EXPECT_EQ(refused[0]["reason"], "insufficient_quill_coins");
  EXPECT_EQ(refused[0]["currencyAfter"], 3);
  EXPECT_EQ(refused[1]["reason"], "npc_not_in_range");  // no merchant stands by the start
  EXPECT_EQ(services.stashes.load("acc-c1").quillCoins, 3);
  const HeadlessActor* ada = shard->shardWorld().world().actorState("chr-c1");
  ASSERT_EQ(ada->inventory.size(), 1u);
  EXPECT_EQ(ada->inventory[0].itemClassId, 8504);
  EXPECT_EQ(ada->inventory[0].count, 2);
  const std::uint64_t live = shard->endRecording();
  std::istringstream in(record.out.str());
  EXPECT_EQ(replayIntentLog(*content, in).hash, live);
}

// Every sign-in without a saved place enters at the town's gate, and a saved
// place is as shared as the gate when a crowd logged out together: each
// arrival stands on a tile of its own, the floor records every one, and the
// players already there are told the tile it really stands on.
TEST_F(SimShardTest, PlayersLoggingInOnOneTileStandOnDistinctRecordedTiles) {
  constexpr int kCrowd = 14;
  std::vector<Client> clients;
  for (int i = 0; i < kCrowd; ++i) {
    const std::string id = "c" + std::to_string(i);
    services.add(id, "Hero" + std::to_string(i));
    clients.push_back(join(id));
  }
  const HeadlessActor* first = shard->shardWorld().world().actorState("chr-c0");
  ASSERT_NE(first, nullptr);
  // Two more whose saves name the tile the first one stands on.
  for (const char* id : {"s1", "s2"}) {
    services.add(id, std::string("Saved-") + id);
    services.sheets[id] = Json{{"floorId", first->floorId}, {"tileX", first->tileX()}, {"tileY", first->tileY()}};
    clients.push_back(join(id));
  }
  const auto& world = shard->shardWorld().world();
  std::set<std::pair<std::int64_t, std::int64_t>> tiles;
  for (const auto& [characterId, who] : services.players) {
    const std::string actorId = "chr-" + who.characterId;
    const HeadlessActor* a = world.actorState(actorId);
    ASSERT_NE(a, nullptr) << actorId;
    EXPECT_EQ(a->floorId, first->floorId) << actorId;
    EXPECT_TRUE(tiles.emplace(a->tileX(), a->tileY()).second) << actorId << " shares a tile";
    const std::string* holder = world.occupancy.occupantAt(a->floorId, a->tileX(), a->tileY());
    ASSERT_NE(holder, nullptr) << actorId << " stands unrecorded";
    EXPECT_EQ(*holder, actorId);
    if (actorId == "chr-c0") continue;
    const auto seen = joinsOf(*clients.front().link, actorId);
    ASSERT_EQ(seen.size(), 1u) << actorId;
    EXPECT_EQ(seen[0]["toX"], a->tileX()) << actorId;
    EXPECT_EQ(seen[0]["toY"], a->tileY()) << actorId;
  }
  EXPECT_EQ(tiles.size(), static_cast<std::size_t>(kCrowd + 2));
}

// The draughts in an actor's bag.
std::int64_t draughtsOf(const HeadlessActor* a) {
  std::int64_t n = 0;
  for (const HeadlessInventoryEntry& e : a->inventory) n += e.itemClassId == 288 ? e.count : 0;
  return n;
}

std::int64_t draughtsIn(const Json& sheet) {
  std::int64_t n = 0;
  for (const Json& row : sheet.value("inventory", Json::array())) {
    if (row.value("itemClassId", std::int64_t{0}) == 288) n += row.value("count", std::int64_t{1});
  }
  return n;
}

// Ada with six draughts beside Bram.
class GroundDropShardTest : public SimShardTest {
 protected:
  TwoPlayers placed() {
    services.sheets["c1"] = Json{{"floorId", 100},
                                 {"tileX", 105},
                                 {"tileY", 70},
                                 {"inventory", Json::array({Json{{"itemClassId", 288}, {"count", 6}}})}};
    // On one tile: the pile may lie beside it, within reach of both.
    services.sheets["c2"] = Json{{"floorId", 100}, {"tileX", 105}, {"tileY", 70}};
    return adaAndBram();
  }
  void dropAll(const Client& a) { intent(a, Json{{"type", "drop_item"}, {"itemClassId", 288}, {"count", 6}}); }
  // The one pile on the ground, or none.
  std::optional<GroundLootSnapshot> pile() {
    std::optional<GroundLootSnapshot> found;
    shard->shardWorld().world().groundLoot.forEach([&](const GroundLootSnapshot& p) {
      if (p.itemClassId == 288) found = p;
    });
    return found;
  }
  void pickUp(const Client& c, const GroundLootSnapshot& p) {
    intent(c, Json{{"type", "pickup_loot"}, {"tileX", p.tileX}, {"tileY", p.tileY}, {"lootKey", p.lootKey}});
  }
};

// The drop is stored before it is answered: a kill after another player
// stored the pickup finds the draughts in one sheet, never in both.
TEST_F(GroundDropShardTest, ADropIsStoredBeforeAnotherCanPickItUp) {
  TwoPlayers p = placed();
  ASSERT_NE(p.ada, nullptr);
  ASSERT_EQ(draughtsIn(services.sheets["c1"]), 6);
  dropAll(p.a);
  EXPECT_EQ(draughtsOf(p.ada), 0);
  EXPECT_EQ(draughtsIn(services.sheets["c1"]), 0) << services.sheets["c1"].dump();
  const auto lying = pile();
  ASSERT_TRUE(lying);
  pickUp(p.b, *lying);
  EXPECT_EQ(draughtsOf(p.bram), 6);
  send(p.b, SimCheckpointMessage{}.toJson());
  EXPECT_EQ(draughtsIn(services.sheets["c1"]) + draughtsIn(services.sheets["c2"]), 6);
}

// A drop the store could not take off Ada's sheet stays on the ground for
// everybody else while that sheet still holds it: once the store takes
// saves again, a pickup stores her first. After her stay ended with the
// store still failing, nobody takes it, she neither, since her next stay
// loads the sheet that holds it.
struct UnstoredDropCase {
  const char* name;
  bool adaLeaves;
  std::int64_t bramGets;
};

class UnstoredDropTest : public GroundDropShardTest, public ::testing::WithParamInterface<UnstoredDropCase> {};

TEST_P(UnstoredDropTest, APileStillInItsOwnersStoredSheetIsTakenByNobodyElse) {
  const UnstoredDropCase& c = GetParam();
  TwoPlayers p = placed();
  ASSERT_NE(p.ada, nullptr);
  services.failSave = true;
  dropAll(p.a);
  const auto lying = pile();
  ASSERT_TRUE(lying);
  ASSERT_EQ(draughtsIn(services.sheets["c1"]), 6);
  pickUp(p.b, *lying);
  EXPECT_EQ(draughtsOf(p.bram), 0) << "taken while the store still gives them to Ada";
  if (c.adaLeaves) send(p.a, SimLogoutMessage{}.toJson());
  services.failSave = false;
  pickUp(p.b, *lying);
  EXPECT_EQ(draughtsOf(p.bram), c.bramGets);
  if (c.bramGets > 0) {
    EXPECT_EQ(draughtsIn(services.sheets["c1"]), 0) << "Ada is stored before Bram can be";
  }
  if (c.adaLeaves) {
    const Client again = join("c1");
    const HeadlessActor* ada = shard->shardWorld().world().actorState("chr-c1");
    ASSERT_NE(ada, nullptr);
    EXPECT_EQ(draughtsOf(ada), 6);
    pickUp(again, *lying);
    EXPECT_EQ(draughtsOf(ada), 6) << "her own pile again on top of the stored six";
  }
}

INSTANTIATE_TEST_SUITE_P(Owners, UnstoredDropTest,
                         ::testing::Values(UnstoredDropCase{"StillInTheWorld", false, 6},
                                           UnstoredDropCase{"GoneUnstored", true, 0}),
                         [](const ::testing::TestParamInfo<UnstoredDropCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace quill::sim::testing
