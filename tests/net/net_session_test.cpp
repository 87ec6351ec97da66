// The co-op peer session's table of relay messages: peers in the order they
// came, poses only of announced peers, the host's messages only from the
// host, and the lenient reading of each kind.
#include "net/net_session.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "net/sim_session.h"
#include "tests/net/qt_event_loop.h"

namespace quill::client {
namespace {

using sim::wire::Json;

// Feeds relay messages as JSON straight into a NetSession, with no network between, and checks
// what it reports and what it keeps. The tests announce peers with joined, then send further kinds
// whose acceptance depends on who is already known. Recorder turns the session's callbacks into
// short strings in one vector, so a single comparison covers which callbacks fired, with what
// values and in what order. Whether a test wires it before or after the joins decides whether
// those joins appear in the list. The last test sends no messages and instead flips the state of a
// bound link.
Json joined(const std::string& id, const std::string& role) {
  return Json{{"t", "peer_joined"}, {"peer", {{"peerId", id}, {"name", id + "-name"}, {"role", role}}}};
}

// The callbacks capture this recorder's address, so it must stay in place for as long as the
// session may call them. A kind that is refused shows up only as a missing string, which is why
// the tests compare the whole vector and not single entries.
struct Recorder {
  std::vector<std::string> events;
  void wire(NetSession& s) {
    s.onPeerJoined = [this](const NetPeerInfo& p) { events.push_back("joined " + p.peerId + " " + p.role); };
    s.onPeerLeft = [this](const std::string& id) { events.push_back("left " + id); };
    s.onHostLeft = [this] { events.push_back("host left"); };
    s.onPose = [this](const NetPose& p) { events.push_back("pose " + p.peerId + " " + std::to_string(p.floorId)); };
    // Writes removed ids with a minus and entity ids with a plus, in the order they were
    // delivered: sequence 3 with 1 and 4 removed and entity 6 present becomes "delta 3 -1 -4 +6".
    s.onEntityDelta = [this](std::int64_t seq, const std::vector<std::int64_t>& removed,
                             const std::vector<NetEntityPose>& entities, bool full) {
      std::string line = "delta " + std::to_string(seq) + (full ? " full" : "");
      for (auto id : removed) line += " -" + std::to_string(id);
      for (const auto& e : entities) line += " +" + std::to_string(e.id);
      events.push_back(line);
    };
    s.onKillReward = [this](const Json&) { events.push_back("kill reward"); };
    s.onLootGrant = [this](const Json&) { events.push_back("loot grant"); };
    s.onLootSpawn = [this](const NetLootSpawn& l) { events.push_back("loot " + l.lootId); };
    s.onLootDespawn = [this](const std::string& id) { events.push_back("despawn " + id); };
    s.onPvpEnabledAck = [this](const std::string& id, bool on) {
      events.push_back("pvp " + id + (on ? " on" : " off"));
    };
    s.onChat = [this](const NetChat& c, const std::string& from) { events.push_back("chat " + from + " " + c.text); };
  }
};

// The same pose for g1 is sent before and after g1 is announced. Only the second leaves an event,
// so an early pose is dropped and not kept until its peer arrives.
TEST(NetSession, PeersComeInOrderAndPosesCountOnlyAfterTheirPeerJoined) {
  NetSession session;
  Recorder r;
  r.wire(session);
  int told = 0;
  session.addListener([&] { ++told; });
  session.handleMessage(Json{{"t", "pose"}, {"pose", {{"peerId", "g1"}, {"floorId", 3}}}});
  EXPECT_TRUE(session.poses().empty());
  session.handleMessage(joined("h0", "host"));
  session.handleMessage(joined("g1", "guest"));
  session.handleMessage(Json{{"t", "pose"}, {"pose", {{"peerId", "g1"}, {"floorId", 3}}}});
  // One bad entry must not cost the rest of the batch: h0 is applied, the bare 7 is no object and
  // is skipped, and the unknown stranger is skipped too.
  session.handleMessage(Json{{"t", "poses"},
                             {"poses", Json::array({Json{{"peerId", "h0"}, {"floorId", 4}}, 7,
                                                    Json{{"peerId", "stranger"}}})}});
  // Stops the test here on a wrong count, since the next check indexes the first peer.
  ASSERT_EQ(session.peers().size(), 2u);
  EXPECT_EQ(session.peers()[0].peerId, "h0");
  EXPECT_EQ(session.hostPeerId(), "h0");
  EXPECT_EQ(session.poses().at("g1").floorId, 3);
  EXPECT_EQ(session.poses().at("h0").floorId, 4);
  // A peer that was never announced still leaves, and the session tells.
  session.handleMessage(Json{{"t", "peer_left"}, {"peerId", "nobody"}});
  session.handleMessage(Json{{"t", "peer_left"}, {"peerId", "g1"}});
  EXPECT_EQ(session.poses().count("g1"), 0u);
  EXPECT_EQ(r.events, (std::vector<std::string>{"joined h0 host", "joined g1 guest", "pose g1 3", "pose h0 4",
                                                "left nobody", "left g1"}));
  // Six events were recorded but the listener ran four times, so it is not called once per
  // callback.
  EXPECT_EQ(told, 4);
  // A peer without an id is no peer.
  session.handleMessage(Json{{"t", "peer_joined"}, {"peer", {{"name", "x"}}}});
  // g1 has left by now, so the one remaining peer is h0.
  EXPECT_EQ(session.peers().size(), 1u);
}

// The same grant is sent before and after h0 joins as host, yet "loot grant" is expected once.
// Messages from guest g1, or with no sender at all, leave nothing in the list.
TEST(NetSession, TheHostsMessagesCountOnlyFromTheHost) {
  NetSession session;
  Recorder r;
  r.wire(session);
  const Json grant{{"t", "loot_grant"}, {"from", "h0"}};
  // No host known yet: refused from anyone.
  session.handleMessage(grant);
  session.handleMessage(joined("h0", "host"));
  session.handleMessage(joined("g1", "guest"));
  session.handleMessage(Json{{"t", "loot_grant"}, {"from", "g1"}});
  session.handleMessage(Json{{"t", "loot_spawn"}, {"from", "g1"}, {"loot", {{"lootId", "forged"}}}});
  session.handleMessage(Json{{"t", "loot_despawn"}, {"lootId", "no-sender"}});
  session.handleMessage(grant);
  session.handleMessage(Json{{"t", "loot_spawn"}, {"from", "h0"}, {"loot", {{"lootId", "l1"}}}});
  session.handleMessage(Json{{"t", "loot_despawn"}, {"from", "h0"}, {"lootId", "l1"}});
  // A reward or grant that names its receiver is not this client's.
  session.handleMessage(Json{{"t", "kill_reward"}, {"from", "h0"}, {"to", "g1"}});
  // A null receiver counts as no receiver, so this reward is delivered while the one addressed to
  // g1 is not.
  session.handleMessage(Json{{"t", "kill_reward"}, {"from", "h0"}, {"to", nullptr}});
  EXPECT_EQ(r.events, (std::vector<std::string>{"joined h0 host", "joined g1 guest", "loot grant", "loot l1",
                                                "despawn l1", "kill reward"}));
}

// The recorder is wired after the host joins, so the expected list holds deltas only.
TEST(NetSession, EntityDeltasNeedASequenceUnlessTheyAreAFullRecovery) {
  NetSession session;
  Recorder r;
  session.handleMessage(joined("h0", "host"));
  r.wire(session);
  // Starts from a delta sent by the host and merges the given fields over it, so the cases differ
  // only in what they pass.
  const auto delta = [](Json extra) {
    Json m{{"t", "entity_delta"}, {"from", "h0"}};
    m.update(extra);
    return m;
  };
  // Without a batchSeq a full recovery is still taken and reported as sequence 0; the string among
  // its entities is skipped.
  session.handleMessage(delta(Json{{"fullRecovery", true}, {"entities", Json::array({Json{{"id", 5}}, "x"})}}));
  // Sequence 0 without the full recovery flag is refused and leaves no event.
  session.handleMessage(delta(Json{{"batchSeq", 0}}));
  // The string "2" is not read as an id, while 4.0 is taken as 4. The entity without an id is
  // dropped and the rest of the delta still applies.
  session.handleMessage(delta(Json{{"batchSeq", 3}, {"removed", Json::array({1, "2", 4.0})},
                                   {"entities", Json::array({Json{{"id", 6}}, Json{{"name", "no id"}}})}}));
  EXPECT_EQ(r.events, (std::vector<std::string>{"delta 0 full +5", "delta 3 -1 -4 +6"}));
}

TEST(NetSession, LenientKindsAndTheHostLeaving) {
  NetSession session;
  Recorder r;
  r.wire(session);
  int disconnects = 0;
  // Puts a counter in place of the real action, so the peer list found empty at the end was
  // cleared by the message handling itself.
  session.disconnect = [&] { ++disconnects; };
  session.handleMessage(joined("h0", "host"));
  session.handleMessage(joined("g1", "guest"));
  // A missing pvpEnabled reads as on. The next message lacks the peer id instead and is still
  // reported, with an empty id, hence the two spaces in "pvp  off".
  session.handleMessage(Json{{"t", "pvp_enabled_ack"}, {"peerId", "g1"}});
  session.handleMessage(Json{{"t", "pvp_enabled_ack"}, {"pvpEnabled", false}});
  session.handleMessage(Json{{"t", "chat"}, {"text", "no sender"}});
  session.handleMessage(Json{{"t", "chat"}, {"from", "g1"}, {"text", "hello"}});
  // A text that is not a string drops the chat message; the number is not converted.
  session.handleMessage(Json{{"t", "chat"}, {"from", "g1"}, {"text", 5}});
  session.handleMessage(Json{{"t", "no_such_kind"}, {"from", "g1"}});
  // The host is reported as left first, then the host's leaving itself. g1 goes from the list as
  // well, but without a "left g1" event.
  session.handleMessage(Json{{"t", "host_left"}, {"peerId", "h0"}});
  EXPECT_EQ(r.events, (std::vector<std::string>{"joined h0 host", "joined g1 guest", "pvp g1 on", "pvp  off",
                                                "chat g1 hello", "left h0", "host left"}));
  EXPECT_TRUE(session.peers().empty());
  EXPECT_EQ(disconnects, 1);
}

// The simulation's and the co-op world's own kinds cross the room too; this
// session takes none of them as a peer, pose or reward, from host or guest.
TEST(NetSession, TheWorldsOwnKindsChangeNothingHere) {
  NetSession session;
  Recorder r;
  session.handleMessage(joined("h0", "host"));
  session.handleMessage(joined("g1", "guest"));
  // Recorder and listener are attached only after both joins, so both start from nothing and a
  // single reaction to the kinds below would show.
  r.wire(session);
  int told = 0;
  session.addListener([&] { ++told; });
  for (const char* kind : {"combat_state_request",
                           "pvp_enabled",
                           "entities",
                           "sim_intent",
                           "sim_events",
                           "guest_equipment_snapshot",
                           "intent_hit",
                           "intent_player_hit",
                           "player_hit",
                           "player_hit_result",
                           "player_status",
                           "player_heal",
                           "player_revive",
                           "player_taunt",
                           "intent_loot",
                           "world_request",
                           "player_pulled",
                           "travel",
                           "instance_open",
                           "instance_capacity",
                           "instance_completion",
                           "instance_close",
                           "instance_wipe_check",
                           "instance_boss_killed",
                           "instance_boss_fight_started"}) {
    // Every message carries fields that would do harm if the kind were ignored: x9 could join as a
    // second host, g1 could get a pose on floor 8, or g1 could be removed. With 25 kinds and two
    // senders, 50 messages must leave no trace.
    for (const char* from : {"h0", "g1"}) {
      session.handleMessage(Json{{"t", kind},
                                 {"from", from},
                                 {"peer", {{"peerId", "x9"}, {"role", "host"}}},
                                 {"pose", {{"peerId", "g1"}, {"floorId", 8}}},
                                 {"peerId", "g1"}});
    }
  }
  EXPECT_TRUE(r.events.empty());
  EXPECT_EQ(told, 0);
  ASSERT_EQ(session.peers().size(), 2u);
  EXPECT_TRUE(session.poses().empty());
}

TEST(NetSession, TheLocalWorldDecidesOnlyWithoutALinkAndWithoutAServerPlaySession) {
  // Creates the application object before the link is built; later calls return the same one.
  nettest::qtApp();
  NetSession session;
  // Nothing bound: solo play.
  EXPECT_TRUE(session.isSimAuthority());
  SimSession link;
  bool serverPlay = false;
  // The function captures serverPlay by reference, so the changes below take effect without
  // binding again.
  session.bindSimulationLink(&link, [&] { return serverPlay; });
  EXPECT_TRUE(session.isSimAuthority());
  // A link set to connect (or recovering) holds the world elsewhere.
  link.sessionActive = true;
  EXPECT_FALSE(session.isSimAuthority());
  link.sessionActive = false;
  // A server's or a co-op world's character is played, also while its link is down.
  serverPlay = true;
  EXPECT_FALSE(session.isSimAuthority());
  serverPlay = false;
  EXPECT_TRUE(session.isSimAuthority());
  // With both arguments null the session must answer as in solo play again.
  session.bindSimulationLink(nullptr, nullptr);
  EXPECT_TRUE(session.isSimAuthority());
}

}  // namespace
}  // namespace quill::client
